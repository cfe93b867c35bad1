// krsl_io_formats: symmetry constraints on refinable parameters and on the
// magnetic moment of a site.
//
// The moment m of an atom at x is allowed by its site when every operator g
// of the stabiliser leaves it alone, M_g m = m, M_g the matrix with which g
// acts on moments (det(R) R, negated with time inversion).  The average P of
// the M_g over the stabiliser is the projector onto those moments (the
// Reynolds operator of the site group), so its eigenvectors of eigenvalue 1
// span the allowed moments and P m is the symmetrised moment.  The matrices
// act on the lattice components (moment over cell length), in which the
// operators are integral.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "eispack/KRSL_EisPack.h"
#include "io_formats/KRSL_IO_Formats.h"
#include "math/KRSL_Math_General.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;
namespace eis = krsl_eispack;
namespace su = krsl_string_utilities;
using ktr::array1;
using ktr::array2;

namespace {

constexpr double unit_tol = 1.0e-6;
constexpr double zero_tol = 1.0e-6;

// The rows rows(1..r, 1..n) brought to reduced row echelon form by Gauss-
// Jordan elimination with partial pivoting; returns the rank.  Entries below
// tol (relative to the largest) count as zero.
int reduced_echelon(std::vector<std::vector<double>>& rows, int n, double tol) {
    const int r = static_cast<int>(rows.size());
    double scale = 0.0;
    for (const auto& row : rows)
        for (double v : row) scale = std::max(scale, std::fabs(v));
    if (scale == 0.0) return 0;
    const double eps = tol * scale;
    int rank = 0;
    for (int col = 0; col < n && rank < r; ++col) {
        int piv = rank;
        for (int i = rank + 1; i < r; ++i)
            if (std::fabs(rows[i][col]) > std::fabs(rows[piv][col])) piv = i;
        if (std::fabs(rows[piv][col]) <= eps) continue;
        std::swap(rows[piv], rows[rank]);
        const double p = rows[rank][col];
        for (double& v : rows[rank]) v /= p;
        for (int i = 0; i < r; ++i) {
            if (i == rank) continue;
            const double f = rows[i][col];
            if (f == 0.0) continue;
            for (int c = 0; c < n; ++c) rows[i][c] -= f * rows[rank][c];
        }
        ++rank;
    }
    rows.resize(static_cast<std::size_t>(rank));
    for (auto& row : rows)
        for (double& v : row)
            if (std::fabs(v) <= eps) v = 0.0;
    return rank;
}

// A multiplier within 1e-5 of a whole number is that number.
double cleaned(double v) {
    const double r = std::round(v);
    return std::fabs(v - r) < 1.0e-5 ? r : v;
}

} // namespace

constraint_status get_refinement_codes(int n, vec_view<float> val, mat_view<double> mat, int& nfree,
                                       vec_view<float> mult, text_array_view par_name, vec_view<float> val_ctr) {
    nfree = 0;
    for (long k = 1; k <= n; ++k) {
        par_name.put(k, "0");
        mult(k) = 0.0f;
        val_ctr(k) = val(k);
    }
    if (n < 1) return constraint_status::done;
    // The matrix before the solver destroys it.
    array2<double> a("constraint", 1, n, 1, n), z("eigenvectors", 1, n, 1, n);
    array1<double> wr("wr", 1, n), wi("wi", 1, n);
    std::vector<std::vector<double>> original(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            a(i, j) = mat(i, j);
            original[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = mat(i, j);
        }
    int ierr = 0;
    eis::rg_ort(n, a, wr, wi, true, z, ierr);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) mat(i, j) = a(i, j);
    if (ierr != 0) return constraint_status::solver_failed;

    // The eigenvectors of eigenvalue 1, and the basis of their span in which
    // every parameter has its leading entry in one vector only.
    std::vector<std::vector<double>> span;
    for (long i = 1; i <= n; ++i) {
        if (std::fabs(wr(i) - 1.0) >= unit_tol || std::fabs(wi(i)) >= unit_tol) continue;
        std::vector<double> v(static_cast<std::size_t>(n));
        for (long k = 1; k <= n; ++k) v[static_cast<std::size_t>(k - 1)] = z(k, i);
        span.push_back(std::move(v));
    }
    const int directions = static_cast<int>(span.size());
    if (directions > static_cast<int>(cdd.size())) return constraint_status::too_many_parameters;
    if (directions == 0) {
        for (long k = 1; k <= n; ++k) val_ctr(k) = 0.0f;
        return constraint_status::done;
    }
    int rank = reduced_echelon(span, n, 1.0e-6);
    if (rank < directions) {
        // The solver's vectors of a repeated eigenvalue came out dependent:
        // the eigenspace is the null space of (A - 1), from the rows of A - 1
        // in reduced echelon form.
        std::vector<std::vector<double>> rows = original;
        for (int i = 0; i < n; ++i) rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] -= 1.0;
        const int r = reduced_echelon(rows, n, 1.0e-6);
        std::vector<int> pivot_col;
        for (const auto& row : rows) {
            int c = 0;
            while (c < n && row[static_cast<std::size_t>(c)] == 0.0) ++c;
            pivot_col.push_back(c);
        }
        span.clear();
        for (int f = 0; f < n; ++f) {
            if (std::find(pivot_col.begin(), pivot_col.end(), f) != pivot_col.end()) continue;
            std::vector<double> v(static_cast<std::size_t>(n), 0.0);
            v[static_cast<std::size_t>(f)] = 1.0;
            for (int i = 0; i < r; ++i)
                v[static_cast<std::size_t>(pivot_col[static_cast<std::size_t>(i)])] =
                    -rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(f)];
            span.push_back(std::move(v));
        }
        rank = reduced_echelon(span, n, 1.0e-6);
        if (rank != directions) return constraint_status::solver_failed;
    }
    // One code per parameter: no parameter may follow two directions.
    for (int k = 0; k < n; ++k) {
        int users = 0;
        for (const auto& v : span)
            if (std::fabs(v[static_cast<std::size_t>(k)]) >= zero_tol) ++users;
        if (users > 1) return constraint_status::not_expressible;
    }
    // Each direction scaled so that its smallest component is +1; the value
    // of its parameter is that of the component (the values are already
    // symmetrised, so they lie in the span).
    for (long k = 1; k <= n; ++k) val_ctr(k) = 0.0f;
    for (int d = 0; d < directions; ++d) {
        std::vector<double>& v = span[static_cast<std::size_t>(d)];
        int pivot = -1;
        double smallest = 1.0e6;
        for (int k = 0; k < n; ++k) {
            const double m = std::fabs(v[static_cast<std::size_t>(k)]);
            if (m >= zero_tol && m < smallest) {
                smallest = m;
                pivot = k;
            }
        }
        if (pivot < 0) return constraint_status::solver_failed;
        const double s = v[static_cast<std::size_t>(pivot)] >= 0.0 ? 1.0 : -1.0;
        for (double& c : v) c = cleaned(s * c / smallest);
        const double value = val(pivot + 1);
        const std::string letter(1, cdd[static_cast<std::size_t>(d)]);
        for (int k = 0; k < n; ++k) {
            const double c = v[static_cast<std::size_t>(k)];
            if (std::fabs(c) < zero_tol) continue;
            par_name.put(k + 1, letter);
            mult(k + 1) = static_cast<float>(c);
            val_ctr(k + 1) = static_cast<float>(value * c);
        }
    }
    nfree = directions;
    return constraint_status::done;
}

// ---- the moment of a site ---------------------------------------------------------------------

namespace {

// The stabiliser of the site: the caller's, or that of x in the group, in
// tables sized by the group (a grey group's site may have 96 elements).
struct site_stabiliser {
    int order = 0;
    std::vector<int> ops;
};

site_stabiliser stabiliser_of(const vec3_sp& x, const magnetic_space_group_type& mgp, const int* nss,
                              const int* ss_ptr, const float* atr) {
    site_stabiliser s;
    if (nss != nullptr && ss_ptr != nullptr && atr != nullptr) {
        s.order = std::max(0, *nss);
        s.ops.assign(ss_ptr, ss_ptr + s.order);
        return s;
    }
    if (!mgp.operators.allocated() || mgp.multiplicity < 1) return s;
    const long size = std::max(mgp.multiplicity, 96);
    array1<int> ops("ss_ptr", 1, size);
    array2<float> trans("atr", 1, 3, 1, size);
    symm::get_stabilizerm(x, mgp, s.order, ops, trans);
    for (long k = 1; k <= s.order; ++k) s.ops.push_back(ops(k));
    return s;
}

const krsl_crystallographic_symmetry::msym_oper_type& moment_operator(const magnetic_space_group_type& mgp, int j) {
    return mgp.moment_operators(j);
}

std::string symbol_of(const magnetic_space_group_type& mgp, int j) {
    return mgp.operator_symbols(j).trimmed();
}

void write_text(int unit, std::string_view text) { ktr::write_line(unit, text); }

} // namespace

constraint_status get_moment_ctr(const vec3_sp& x, vec3_sp& moment, const magnetic_space_group_type& mgp, int& maxcode,
                                 vec3_sp& codes, const vec3_sp& side, const int* nss, const int* ss_ptr,
                                 const float* atr, std::optional<int> ipr) {
    if (std::fabs(codes(1)) + std::fabs(codes(2)) + std::fabs(codes(3)) < 1.0e-6f) return constraint_status::done;
    if (ipr) {
        write_text(*ipr, "");
        write_text(*ipr, " => Calculation of symmetry constraints for magnetic moments ");
    }
    const bool given = nss != nullptr && ss_ptr != nullptr && atr != nullptr;
    const site_stabiliser stab = stabiliser_of(x, mgp, nss, ss_ptr, atr);
    if (ipr && !given) ktr::write_fmt(*ipr, "(a,i3)", " => Stabilizer without identity, order:", stab.order);
    vec3_sp momentl;
    for (long i = 1; i <= 3; ++i) momentl(i) = moment(i) / side(i);

    if (stab.order <= 1) {
        for (long i = 1; i <= 3; ++i) codes(i) = static_cast<float>(10 * (maxcode + i) + 1);
        if (ipr) {
            write_text(*ipr, " General position, no constraints in moment ");
            write_text(*ipr, " String with free parameters: ( a, b, c )");
            ktr::write_fmt(*ipr, "(a,24i6)", " Resulting integer codes: ", maxcode + 1, maxcode + 2, maxcode + 3);
            ktr::write_fmt(*ipr, "(a,24f14.6)", " Final codes: ", codes(1), codes(2), codes(3));
            ktr::write_fmt(*ipr, "(a,24f14.6)", " Constrained moment: ", moment(1), moment(2), moment(3));
        }
        maxcode += 3;
        return constraint_status::done;
    }
    array2<double> sctr("sctr", 1, 3, 1, 3, 0.0);
    for (int k = 1; k <= stab.order; ++k) {
        const int j = stab.ops[static_cast<std::size_t>(k - 1)];
        const auto& mo = moment_operator(mgp, j);
        for (long a = 1; a <= 3; ++a)
            for (long b = 1; b <= 3; ++b) sctr(a, b) += static_cast<double>(mo.rotation(a, b));
        if (ipr)
            ktr::write_fmt(*ipr, "(a,i2,a,t20,a,t55,a,t75,9f8.4)", "     Operator ", k, ": ", symbol_of(mgp, j),
                           mgp.moment_operator_symbols(j).trimmed(), sctr(1, 1), sctr(2, 1), sctr(3, 1), sctr(1, 2),
                           sctr(2, 2), sctr(3, 2), sctr(1, 3), sctr(2, 3), sctr(3, 3));
    }
    double total = 0.0;
    for (long a = 1; a <= 3; ++a)
        for (long b = 1; b <= 3; ++b) {
            sctr(a, b) /= static_cast<double>(stab.order);
            total += std::fabs(sctr(a, b));
        }
    if (static_cast<float>(total) < 1.0e-6f || mgp.magnetic_type == 2) {
        moment.fill(0.0f);
        codes.fill(0.0f);
        if (ipr) {
            write_text(*ipr, " Grey point group or symmetry paramagnetic site: the attached moment is zero ");
            ktr::write_fmt(*ipr, "(a,24f14.6)", " Final codes: ", codes(1), codes(2), codes(3));
            ktr::write_fmt(*ipr, "(a,24f14.6)", " Constrained moment: ", moment(1), moment(2), moment(3));
        }
        return constraint_status::done;
    }
    array1<float> totmom("totmom", 1, 3), mult("mult", 1, 3), ml("momentl", 1, 3);
    for (long a = 1; a <= 3; ++a) {
        double s = 0.0;
        for (long b = 1; b <= 3; ++b) s += sctr(a, b) * static_cast<double>(momentl(b));
        totmom(a) = static_cast<float>(s);
    }
    std::vector<std::string> names(3, std::string(1, ' '));
    int nfree = 0;
    const constraint_status status = get_refinement_codes(3, totmom, sctr, nfree, mult, text_array_view(names.data(), 3), ml);
    std::array<int, 3> number{};
    for (long i = 1; i <= 3; ++i) {
        const std::string& nm = names[static_cast<std::size_t>(i - 1)];
        for (int k = 1; k <= nfree && nm != "0"; ++k)
            if (nm[0] == cdd[static_cast<std::size_t>(k - 1)]) {
                number[static_cast<std::size_t>(i - 1)] = maxcode + k;
                break;
            }
    }
    // The multipliers relate lattice components; the codes act on the
    // moments in Bohr magnetons, m_i = side_i l_i.  Parameter k is the moment
    // along the first axis whose multiplier is +1 (the direction's scaled
    // component), so component i follows it with mult_i side_i / side_lead.
    // A multiplier of 10 or more has no code: the relation is refused.
    const std::array<float, 3> lattice_mult = {mult(1), mult(2), mult(3)};
    constraint_status result = status;
    for (long i = 1; i <= 3; ++i) {
        moment(i) = ml(i) * side(i);
        const std::size_t u = static_cast<std::size_t>(i - 1);
        if (std::fabs(lattice_mult[u]) <= 1.0e-6f || number[u] == 0) continue;
        long lead = i;
        for (long j = 1; j <= 3; ++j)
            if (number[static_cast<std::size_t>(j - 1)] == number[u] &&
                std::fabs(lattice_mult[static_cast<std::size_t>(j - 1)] - 1.0f) < 1.0e-6f) {
                lead = j;
                break;
            }
        mult(i) = static_cast<float>(static_cast<double>(lattice_mult[u]) * side(i) / side(lead));
        if (std::fabs(mult(i)) >= 10.0f) result = constraint_status::not_expressible;
    }
    for (long i = 1; i <= 3; ++i) {
        codes(i) = 0.0f;
        const float m = mult(i);
        if (result == constraint_status::done && std::fabs(m) > 1.0e-6f && number[static_cast<std::size_t>(i - 1)] > 0)
            codes(i) = std::copysign(static_cast<float>(10 * number[static_cast<std::size_t>(i - 1)]) + std::fabs(m), m);
    }
    if (result == constraint_status::done) maxcode += nfree;
    if (ipr) {
        ktr::write_fmt(*ipr, "(a,i4)", " Number of free parameters: ", nfree);
        ktr::write_fmt(*ipr, "(a,3f14.6)", " Multipliers: ", mult(1), mult(2), mult(3));
        write_text(*ipr, " String with free parameters: ( " + names[0] + ", " + names[1] + ", " + names[2] + " )");
        ktr::write_fmt(*ipr, "(a,3i6)", " Resulting integer codes: ", number[0], number[1], number[2]);
        ktr::write_fmt(*ipr, "(a,3f14.6)", " Final codes: ", codes(1), codes(2), codes(3));
        ktr::write_fmt(*ipr, "(a,3f14.6)", " Constrained Moment: ", moment(1), moment(2), moment(3));
        ktr::write_fmt(*ipr, "(a,3f14.6)", " Moment(uB/Angstrm): ", ml(1), ml(2), ml(3));
    }
    return result;
}

// ---- the moment from a test vector ------------------------------------------------------------

void get_moment_ctr_wigner(const vec3_sp& x, vec3_sp& moment, const magnetic_space_group_type& mgp, int& maxcode,
                           vec3_sp& codes, std::optional<vec3_sp> side, const int* nss, const int* ss_ptr,
                           const float* atr, std::optional<int> ipr, krsl_text_records::text_out ctr_code) {
    // Parameter numbers and multipliers of the codes on entry.  A component
    // with a multiplier and no number asks for a new parameter; it is given
    // one below only when it stays a refined leader after the relations, so
    // that no number is left that no value follows.
    std::array<int, 3> number{};
    std::array<float, 3> entry{};
    std::array<bool, 3> wants_number{};
    const int maxcode_in = maxcode;
    for (int i = 0; i < 3; ++i) {
        const float c = codes(i + 1);
        entry[static_cast<std::size_t>(i)] = std::fmod(c, 10.0f);
        number[static_cast<std::size_t>(i)] = static_cast<int>(std::fabs(c) / 10.0f);
        wants_number[static_cast<std::size_t>(i)] =
            number[static_cast<std::size_t>(i)] < 1 && std::fabs(entry[static_cast<std::size_t>(i)]) > 0.01f;
    }
    if (std::fabs(codes(1)) + std::fabs(codes(2)) + std::fabs(codes(3)) < 0.01f) return;

    vec3_sp xr;
    for (long i = 1; i <= 3; ++i) xr(i) = krsl_math_general::modulo_lat(x(i));
    const site_stabiliser stab = stabiliser_of(xr, mgp, nss, ss_ptr, atr);
    const int order = std::max(stab.order, 1);
    vec3_sp t{17.0f, 7.0f, 5.0f};
    if (side)
        for (long i = 1; i <= 3; ++i) t(i) /= (*side)(i);
    vec3_sp s = t;
    if (ipr) ktr::write_fmt(*ipr, "(a,i3)", " => Magnetic stabilizer without identity, order:", stab.order);
    for (int k = 2; k <= stab.order; ++k) {
        const int j = stab.ops[static_cast<std::size_t>(k - 1)];
        const auto& mo = moment_operator(mgp, j);
        vec3_sp r;
        for (long a = 1; a <= 3; ++a) {
            float v = 0.0f;
            for (long b = 1; b <= 3; ++b) v += static_cast<float>(mo.rotation(a, b)) * t(b);
            r(a) = v;
            s(a) += v;
        }
        if (ipr)
            ktr::write_fmt(*ipr, "(a,i2,a,t20,a,t55,a,t75,3f8.1)", "     Operator ", k, ": ", symbol_of(mgp, j),
                           mgp.moment_operator_symbols(j).trimmed(), r(1), r(2), r(3));
    }
    for (long i = 1; i <= 3; ++i) {
        s(i) /= static_cast<float>(order);
        if (side) s(i) *= (*side)(i);
    }
    std::array<int, 3> mi{};
    for (int i = 0; i < 3; ++i) mi[static_cast<std::size_t>(i)] = static_cast<int>(std::lround(1000.0f * s(i + 1)));

    // The relations: each component follows a root component (itself when
    // free) with a factor; fixed components have factor 0.
    std::array<std::string, 3> name = {"a", "b", "c"};
    std::array<int, 3> root = {0, 1, 2};
    std::array<float, 3> factor = {1.0f, 1.0f, 1.0f};
    std::array<bool, 3> zero = {false, false, false};
    auto tie = [&](int q, int p, float f) {
        // q = f p; every component that followed q now follows p's root.
        const int rp = root[static_cast<std::size_t>(p)], rq = root[static_cast<std::size_t>(q)];
        const float fp = factor[static_cast<std::size_t>(p)], fq = factor[static_cast<std::size_t>(q)];
        for (int c = 0; c < 3; ++c)
            if (root[static_cast<std::size_t>(c)] == rq) {
                factor[static_cast<std::size_t>(c)] = factor[static_cast<std::size_t>(c)] * f * fp / fq;
                root[static_cast<std::size_t>(c)] = rp;
            }
    };
    auto zeroed = [&](int q) {
        zero[static_cast<std::size_t>(q)] = true;
        name[static_cast<std::size_t>(q)] = "0";
    };
    const int m1 = mi[0], m2 = mi[1], m3 = mi[2];
    if (m1 == m2 && m2 == m3) {
        if (m1 == 0) {
            zeroed(0), zeroed(1), zeroed(2);
        } else {
            tie(1, 0, 1.0f), tie(2, 0, 1.0f);
            name = {"a", "a", "a"};
        }
    } else if (m1 == m2) {
        if (m1 == 0) {
            zeroed(0), zeroed(1);
            name[2] = "c";
        } else if (m3 == 0) {
            tie(1, 0, 1.0f), zeroed(2);
            name[0] = name[1] = "a";
        } else if (m3 == -m1) {
            tie(1, 0, 1.0f), tie(2, 0, -1.0f);
            name = {"a", "a", "-a"};
        } else {
            tie(1, 0, 1.0f);
            name = {"a", "a", "c"};
        }
    } else if (m1 == m3) {
        if (m1 == 0) {
            zeroed(0), zeroed(2);
            name[1] = "b";
        } else if (m2 == 0) {
            tie(2, 0, 1.0f), zeroed(1);
            name[0] = name[2] = "a";
        } else if (m2 == -m1) {
            tie(2, 0, 1.0f), tie(1, 0, -1.0f);
            name = {"a", "-a", "a"};
        } else {
            tie(2, 0, 1.0f);
            name = {"a", "b", "a"};
        }
    } else if (m2 == m3) {
        if (m2 == 0) {
            zeroed(1), zeroed(2);
            name[0] = "a";
        } else if (m1 == 0) {
            tie(2, 1, 1.0f), zeroed(0);
            name[1] = name[2] = "b";
        } else if (m1 == -m2) {
            tie(2, 1, 1.0f), tie(0, 1, -1.0f);
            name = {"-b", "b", "b"};
        } else {
            tie(2, 1, 1.0f);
            name = {"a", "b", "b"};
        }
    } else {
        for (int i = 0; i < 3; ++i)
            if (mi[static_cast<std::size_t>(i)] == 0) zeroed(i);
        static constexpr int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (const auto& pq : pairs) {
            const int p = pq[0], q = pq[1];
            const int vp = mi[static_cast<std::size_t>(p)], vq = mi[static_cast<std::size_t>(q)];
            if (vp == 0 || vq == 0) continue;
            const float P = static_cast<float>(vp) / static_cast<float>(vq);
            if (std::fabs(P) < 1.0f) {
                const int R = vq / vp;
                const float S = 1.0f / P;
                if (std::fabs(S - static_cast<float>(R)) < 0.01f) {
                    tie(q, p, S);
                    name[static_cast<std::size_t>(q)] = ktr::format("(i2)", R) + std::string(1, "abc"[p]);
                }
            } else {
                const int R = vp / vq;
                if (std::fabs(P - static_cast<float>(R)) < 0.01f) {
                    tie(p, q, P);
                    name[static_cast<std::size_t>(p)] = ktr::format("(i2)", R) + std::string(1, "abc"[q]);
                }
            }
        }
    }

    // New numbers, in the order of the components, for the leaders that
    // stay refined; then numbers, moments and codes: a tied component
    // follows its root.
    for (int i = 0; i < 3; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        if (wants_number[u] && !zero[u] && root[u] == i) number[u] = ++maxcode;
    }
    std::array<float, 3> tie_factor{};
    vec3_sp root_moment = moment;
    for (int i = 0; i < 3; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        if (zero[u]) {
            number[u] = 0;
            tie_factor[u] = 0.0f;
            moment(i + 1) = 0.0f;
            continue;
        }
        const std::size_t r = static_cast<std::size_t>(root[u]);
        tie_factor[u] = factor[u];
        if (r != u) {
            number[u] = number[r];
            moment(i + 1) = factor[u] * root_moment(root[u] + 1);
        }
    }
    maxcode = std::max({maxcode_in, number[0], number[1], number[2]});
    for (int i = 0; i < 3; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        const std::size_t r = zero[u] ? u : static_cast<std::size_t>(root[u]);
        // The leader's multiplier: 1 for a positive code on entry, the
        // multiplier itself for a negative one; a tied component takes the
        // tie factor times it, so that it moves with its leader.
        const float e = entry[r];
        float code = 0.0f;
        if (!zero[u] && std::fabs(e) >= 0.01f && number[u] > 0) {
            const float lead = e > 0.0f ? 1.0f : e;
            const float m = r == u ? lead : lead * tie_factor[u];
            code = std::copysign(static_cast<float>(10 * number[u]) + std::fabs(m), m);
        }
        codes(i + 1) = code;
    }
    if (ipr) {
        ktr::write_fmt(*ipr, "(a,3f10.4)", "     Codes on Moments     : ", codes(1), codes(2), codes(3));
        ktr::write_fmt(*ipr, "(a,3(a4,1x),6f7.3)", "     Codes and multipliers: ", name[0], name[1], name[2],
                       tie_factor[0], tie_factor[1], tie_factor[2]);
        ktr::write_fmt(*ipr, "(a,3f12.4)", "     Moment_TOT vector    : ", s(1), s(2), s(3));
    }
    if (ctr_code.present())
        ctr_code.assign(su::pack_string(" ( " + name[0] + ", " + name[1] + ", " + name[2] + " )"));
}

} // namespace krsl_io_formats
