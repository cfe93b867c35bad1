// krsl_standard_settings: a primitive basis of a centred lattice, the axes
// of rotations, their sense, and the lattice vectors perpendicular to them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rational/KRSL_Standard_Settings.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_standard_settings {

namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;
namespace ktr = krsl_text_records;
using ra::operator==;

namespace {

constexpr rational zero{0, 1};
constexpr rational one{1, 1};

bool is_zero(rational r) { return r.numerator == 0; }

// m := -w when det w = -1, w when det w = 1; false for any other determinant.
bool proper_part(cmat_view<rational> w, mat_view<rational> m) {
    const rational det = ra::rational_simplify(ra::rational_determinant(w));
    if (!(det == 1) && !(det == -1)) return false;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) m(i, j) = det.numerator == 1 ? w(i, j) : -w(i, j);
    return true;
}

// Leading zero entries of row i of u (3 for a zero row).
std::int32_t leading_zeros(cmat_view<rational> u, long i) {
    std::int32_t n = 0;
    for (long j = 1; j <= 3 && is_zero(u(i, j)); ++j) ++n;
    return n;
}

// ---- the lattice plane perpendicular to an axis ------------------------------------------------
//
// The lattice vectors x with u . x = 0 (u the integral normal form of the
// plane, made primitive) form a plane lattice of area |u|: two of them are
// a basis of it exactly when their cross product is +-u.

using ivec3 = std::array<std::int64_t, 3>;

ivec3 integral(cvec_view<rational> v) {
    return {v(1).numerator, v(2).numerator, v(3).numerator};
}

ivec3 cross(const ivec3& x, const ivec3& y) {
    return {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
}

ivec3 primitive_normal(cvec_view<rational> u) {
    rvec3 n;
    for (long i = 1; i <= 3; ++i) n(i) = u(i);
    smallest_integral_vector(n);
    return integral(n);
}

bool is_plane_basis(const ivec3& x, const ivec3& y, const ivec3& n) {
    const ivec3 c = cross(x, y);
    return c == n || c == ivec3{-n[0], -n[1], -n[2]};
}

ivec3 rotated(cmat_view<rational> a, const ivec3& x) {
    ivec3 r{0, 0, 0};
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) r[i - 1] += a(i, j).numerator * x[j - 1];
    return r;
}

// The order of the proper rotation a (its first power that is the
// identity, at most 6).
int order_of(cmat_view<rational> a) {
    rmat3 p, next;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) p(i, j) = a(i, j);
    for (int n = 1; n <= 6; ++n) {
        bool identity = true;
        for (long i = 1; i <= 3 && identity; ++i)
            for (long j = 1; j <= 3 && identity; ++j) identity = p(i, j) == (i == j ? 1 : 0);
        if (identity) return n;
        ra::rational_matmul_into(p, a, next);
        p = next;
    }
    return 0;
}

// Whether the columns of v serve the quasi-standard basis: for a twofold
// axis some pair of them spans the plane lattice, for a higher axis some
// column spans it with its image under a.
bool spans_lattice_plane(cmat_view<rational> a, cvec_view<rational> u, cmat_view<rational> v) {
    const ivec3 n = primitive_normal(u);
    const int order = order_of(a);
    for (long k = 1; k <= 4; ++k) {
        const ivec3 x = integral(v.col(k));
        if (order > 2) {
            if (is_plane_basis(x, rotated(a, x), n)) return true;
            continue;
        }
        for (long l = k + 1; l <= 4; ++l)
            if (is_plane_basis(x, integral(v.col(l)), n)) return true;
    }
    return false;
}

// v := b1, b2, b1 + b2, b1 - b2 for a basis (b1, b2) of the plane lattice
// reduced (Lagrange-Gauss) in the metric G = sum of (a^k)^T a^k over the
// powers of a, which a keeps: b1 is a shortest vector, so that (b1, a b1)
// spans the square or hexagonal plane lattice of an axis of order 3, 4 or 6.
void reduced_plane_basis(cmat_view<rational> a, cvec_view<rational> u, mat_view<rational> v) {
    const ivec3 n = primitive_normal(u);
    // Unimodular column operations bring the row n to a single non-zero
    // entry; the columns where it vanishes are a basis of its kernel.
    std::int64_t c[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // c[column][row]
    ivec3 r = n;
    for (;;) {
        int p = -1;
        for (int j = 0; j < 3; ++j)
            if (r[j] != 0 && (p < 0 || std::abs(r[j]) < std::abs(r[p]))) p = j;
        bool single = true;
        for (int j = 0; j < 3; ++j) {
            if (j == p || r[j] == 0) continue;
            single = false;
            const std::int64_t q = r[j] / r[p];
            r[j] -= q * r[p];
            for (int i = 0; i < 3; ++i) c[j][i] -= q * c[p][i];
        }
        if (single) break;
    }
    ivec3 b[2];
    int nb = 0;
    for (int j = 0; j < 3 && nb < 2; ++j)
        if (r[j] == 0) b[nb++] = {c[j][0], c[j][1], c[j][2]};
    // The metric kept by a.
    std::int64_t g[3][3] = {};
    rmat3 p, next;
    ra::rational_identity_matrix(3, p);
    const int order = std::max(1, order_of(a));
    for (int k = 0; k < order; ++k) {
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j)
                for (long l = 1; l <= 3; ++l) g[i - 1][j - 1] += p(l, i).numerator * p(l, j).numerator;
        ra::rational_matmul_into(p, a, next);
        p = next;
    }
    auto dot = [&](const ivec3& x, const ivec3& y) {
        std::int64_t s = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) s += x[i] * g[i][j] * y[j];
        return s;
    };
    // Lagrange-Gauss reduction: b2 less the nearest multiple of b1, while
    // it gets shorter than b1.
    if (dot(b[0], b[0]) > dot(b[1], b[1])) std::swap(b[0], b[1]);
    for (;;) {
        const std::int64_t num = dot(b[0], b[1]), den = dot(b[0], b[0]);
        // The nearest integer to num / den (den > 0), halves rounded down.
        const std::int64_t m = (2 * num + den) >= 0 ? (2 * num + den) / (2 * den)
                                                   : -((-(2 * num + den) + 2 * den - 1) / (2 * den));
        for (int i = 0; i < 3; ++i) b[1][i] -= m * b[0][i];
        if (dot(b[1], b[1]) >= dot(b[0], b[0])) break;
        std::swap(b[0], b[1]);
    }
    for (long i = 1; i <= 3; ++i) {
        v(i, 1) = rational{b[0][i - 1], 1};
        v(i, 2) = rational{b[1][i - 1], 1};
        v(i, 3) = rational{b[0][i - 1] + b[1][i - 1], 1};
        v(i, 4) = rational{b[0][i - 1] - b[1][i - 1], 1};
    }
}

} // namespace

// ---- the primitive basis -----------------------------------------------------------------

void get_p_matrix(const spg_type& g, mat_view<rational> p, bool include_alat, std::optional<bool> printd) {
    err_std = false;
    const bool talk = printd.value_or(false);
    if (talk) {
        ktr::write_line(6, "         => Constructing (P,0) matrix....");
        ktr::write_line(6, "            This matrix transforms the original basis in a primitive basis");
    }
    // The translations whose three-dimensional part is not a lattice vector
    // of the given cell: the centrings, then the anti-translations.  The
    // lattice points of the cell are the distinct such parts modulo the cell
    // and the origin: a superspace centring may have a null part
    // ((0,0,0,1/2)) or repeat that of another ((1/2,1/2,0,0) and
    // (1/2,1/2,0,1/2)), so the counts of the record can exceed them.
    std::vector<rvec3> trans, points;
    auto collect = [&](const array2<rational>& tr, std::int32_t count) {
        const cmat_view<rational> t(tr);
        const std::int32_t n = std::min<std::int32_t>(count, tr.allocated() ? static_cast<std::int32_t>(tr.ubound(2)) : 0);
        for (std::int32_t k = 1; k <= n; ++k) {
            const cvec_view<rational> col = t.col(k);
            rvec3 v, r;
            for (long i = 1; i <= 3; ++i) {
                v(i) = col(i);
                r(i) = ra::rational_simplify(col(i));
                ra::rational_modulo_lat(r(i));
            }
            if (ra::isnullvector(r)) continue;
            trans.push_back(v);
            if (std::none_of(points.begin(), points.end(), [&](const rvec3& q) {
                    return q(1) == r(1) && q(2) == r(2) && q(3) == r(3);
                }))
                points.push_back(r);
        }
    };
    collect(g.lat_tr, g.num_lat);
    if (include_alat) collect(g.alat_tr, g.num_alat);
    if (trans.empty()) {
        if (talk) ktr::write_line(6, "            The basis is already primitive");
        ra::rational_identity_matrix(3, p);
        return;
    }
    const std::int64_t rnumlat = static_cast<std::int64_t>(points.size()) + 1;

    // Candidates: each translation and its shifts by lattice vectors of the
    // given cell, one per direction, the shortest kept.
    struct candidate {
        rvec3 v;
        rational len2;
    };
    std::vector<candidate> cand;
    cand.reserve(trans.size() * 8 + 3);
    for (const rvec3& t : trans) {
        for (int s1 = 0; s1 <= 1; ++s1) {
            if (s1 == 1 && is_zero(t(1))) continue;
            for (int s2 = 0; s2 <= 1; ++s2) {
                if (s2 == 1 && is_zero(t(2))) continue;
                for (int s3 = 0; s3 <= 1; ++s3) {
                    if (s3 == 1 && is_zero(t(3))) continue;
                    candidate c;
                    c.v(1) = t(1) - s1;
                    c.v(2) = t(2) - s2;
                    c.v(3) = t(3) - s3;
                    c.len2 = ra::rational_dot_product(c.v, c.v);
                    bool known = false;
                    for (candidate& k : cand) {
                        if (ra::rational_colinear(c.v, k.v, 3)) {
                            if (c.len2 < k.len2) k = c;
                            known = true;
                            break;
                        }
                    }
                    if (!known) cand.push_back(c);
                }
            }
        }
    }
    std::stable_sort(cand.begin(), cand.end(), [](const candidate& a, const candidate& b) { return a.len2 < b.len2; });
    for (long k = 1; k <= 3; ++k) {
        candidate c;
        for (long i = 1; i <= 3; ++i) c.v(i) = i == k ? one : zero;
        c.len2 = one;
        cand.push_back(c);
    }

    const auto n = cand.size();
    rmat3 pinv, wp, a;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            for (std::size_t k = j + 1; k < n; ++k) {
                for (long r = 1; r <= 3; ++r) {
                    p(r, 1) = cand[i].v(r);
                    p(r, 2) = cand[j].v(r);
                    p(r, 3) = cand[k].v(r);
                }
                const rational det = ra::rational_simplify(ra::rational_determinant(p));
                if (is_zero(det)) continue; // singular: these three are no basis
                if (!(ra::rational_simplify(ra::rational_abs(ra::recip(det))) == rnumlat)) continue;
                if (det.numerator < 0)
                    for (long r = 1; r <= 3; ++r) p(r, 1) = -p(r, 1);
                ra::matinv_rational(p, pinv);
                bool integral = true;
                for (std::int32_t o = 1; o <= g.multip && integral; ++o) {
                    ra::rational_matmul_into(cmat_view<rational>(g.op(o).mat).block(1, 3, 1, 3), p, wp);
                    ra::rational_matmul_into(pinv, wp, a);
                    integral = ra::isinteger_rational_matrix(a);
                }
                if (!integral) continue;
                if (talk) {
                    array2<rational> paux("paux", 1, 4, 1, 4, zero);
                    for (long r = 1; r <= 3; ++r)
                        for (long c = 1; c <= 3; ++c) paux(r, c) = p(r, c);
                    paux(4, 4) = one;
                    ktr::fstring<256> symb;
                    const bool keep = rgr::err_group;
                    rgr::get_symb_op_from_mat(cmat_view<rational>(paux).transposed(), symb, "abc");
                    rgr::err_group = keep;
                    ktr::write_line(6, "            Original setting --> Primitive setting transformation: " +
                                           symb.trimmed());
                }
                return;
            }
        }
    }
    set_err_std("Error in Get_P_Matrix subroutine. A primitive basis cannot be found");
}

// ---- rotation axes ---------------------------------------------------------------------------

void smallest_integral_vector(vec_view<rational> v) {
    const long n = v.size();
    bool null = true;
    for (long i = 1; i <= n; ++i)
        if (!is_zero(v(i))) null = false;
    if (null) {
        set_err_std("Error in Smallest_Integral_Vector. The vector is null");
        return;
    }
    // Multiply by the least common multiple of the denominators, then
    // divide by the greatest common divisor of the numerators.
    std::int64_t l = 1;
    for (long i = 1; i <= n; ++i) {
        const rational r = ra::rational_simplify(v(i));
        const std::int64_t d = r.denominator < 0 ? -r.denominator : r.denominator;
        l = l / std::abs(ra::gcd(l, d)) * d;
    }
    std::int64_t g = 0;
    for (long i = 1; i <= n; ++i) {
        v(i) = ra::rational_simplify(v(i) * l);
        g = std::abs(ra::gcd(v(i).numerator, g));
    }
    if (g > 1)
        for (long i = 1; i <= n; ++i) v(i) = rational{v(i).numerator / g, 1};
}

void get_rotation_axis(cmat_view<rational> w, vec_view<rational> axis) {
    rmat3 u;
    if (!proper_part(w, u)) {
        set_err_std("Error in Get_Rotation_Axis subroutine. Determinant is not +-1");
        return;
    }
    for (long i = 1; i <= 3; ++i) u(i, i) = u(i, i) - 1;
    ra::rowechelonform_rational(u);
    std::int32_t rank = 0;
    ra::rational_rank(u, rank);
    if (rank != 2) {
        set_err_std("Error in Get_Rotation_Axis subroutine. Rank of matrix U is not two");
        return;
    }
    // Rows by their leading zeros, fewest first.
    std::int32_t nzeros[3] = {leading_zeros(u, 1), leading_zeros(u, 2), leading_zeros(u, 3)};
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (long i = 1; i <= 2; ++i) {
            if (nzeros[i] < nzeros[i - 1]) {
                for (long j = 1; j <= 3; ++j) std::swap(u(i, j), u(i + 1, j));
                std::swap(nzeros[i], nzeros[i - 1]);
                swapped = true;
            }
        }
    }
    // Back substitution of U t = 0.
    rvec3 t;
    t(3) = (!is_zero(u(3, 3)) || (!is_zero(u(2, 3)) && is_zero(u(2, 2)))) ? zero : one;
    if (!is_zero(u(2, 2))) {
        t(2) = -(u(2, 3) * t(3)) / u(2, 2);
        t(1) = is_zero(u(1, 1)) ? one : -(u(1, 2) * t(2) + u(1, 3) * t(3)) / u(1, 1);
    } else if (is_zero(u(1, 2))) {
        t(2) = one;
        t(1) = -(u(1, 2) * t(2) + u(1, 3) * t(3)) / u(1, 1);
    } else {
        t(1) = one;
        t(2) = -(u(1, 1) * t(1) + u(1, 3) * t(3)) / u(1, 2);
    }
    smallest_integral_vector(t);
    // The last non-zero component positive.
    for (long i = 3; i >= 1; --i) {
        if (is_zero(t(i))) continue;
        if (t(i).numerator < 0)
            for (long j = 1; j <= 3; ++j) t(j) = -t(j);
        break;
    }
    for (long i = 1; i <= 3; ++i) axis(i) = t(i);
}

bool positive_sense_of_rotation(cmat_view<rational> w, cvec_view<rational> axis) {
    // The sign of det[t, x, U x]: x = (1, 0, 0), or (0, 1, 0) when the
    // axis runs along the first basis vector.
    const rational det = ra::rational_determinant(w);
    rmat3 u;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) u(i, j) = det < 0 ? -w(i, j) : w(i, j);
    if (is_zero(axis(2)) && is_zero(axis(3)) && axis(1) * u(3, 2) > 0) return true;
    return u(2, 1) * axis(3) - u(3, 1) * axis(2) > 0;
}

void get_s_matrix(cmat_view<rational> w, mat_view<rational> s) {
    std::int32_t n = 1;
    get_rotation_order(w, n);
    // An order that cannot be known (err_std set) leaves s = w.
    if (err_std) n = 1;
    rmat3 waux, next;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) s(i, j) = waux(i, j) = w(i, j);
    for (std::int32_t k = 2; k <= n; ++k) {
        ra::rational_matmul_into(waux, w, next);
        waux = next;
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) s(i, j) = s(i, j) + waux(i, j);
    }
}

void get_vectors_perpendicular_to_rotation_axis(cmat_view<rational> w, mat_view<rational> vperp) {
    rmat3 a, s;
    if (!proper_part(w, a)) {
        set_err_std("Error in Get_Vectors_Perpendicular_To_Rotation_Axis subroutine. Determinant is not +-1");
        return;
    }
    get_s_matrix(a, s);
    ra::rowechelonform_rational(s);
    std::int32_t rank = 0;
    ra::rational_rank(s, rank);
    if (rank != 1) {
        set_err_std("Error in Get_Vectors_Perpendicular_To_Rotation_Axis subroutine. Rank of matrix U is not one");
        return;
    }
    // u: the first non-zero row, the linear form whose zeros are the
    // vectors perpendicular to the axis.
    rvec3 u;
    for (long i = 1; i <= 3; ++i) {
        if (ra::isnullvector(cmat_view<rational>(s).row(i))) continue;
        for (long j = 1; j <= 3; ++j) u(j) = s(i, j);
        break;
    }
    std::int32_t zeros = 0;
    for (long j = 1; j <= 3; ++j)
        if (is_zero(u(j))) ++zeros;
    ktr::fixed_array2<rational, 3, 4> v;
    v.fill(zero);
    if (zeros == 0) {
        const std::int32_t x[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
        for (long c = 1; c <= 4; ++c) {
            v(1, c) = rational{x[c - 1][0], 1};
            v(2, c) = rational{x[c - 1][1], 1};
            v(3, c) = -(v(1, c) * u(1) + v(2, c) * u(2)) / u(3);
        }
    } else if (zeros == 1) {
        long k = 1;
        while (!is_zero(u(k))) ++k;
        const long pa = k == 1 ? 2 : 1, pb = k == 3 ? 2 : 3;
        rvec3 vv;
        vv(pa) = one;
        vv(pb) = -u(pa) / u(pb);
        vv(k) = zero;
        for (long i = 1; i <= 3; ++i) {
            const rational ek = i == k ? one : zero;
            v(i, 1) = ek;
            v(i, 2) = vv(i);
            v(i, 3) = vv(i) + ek;
            v(i, 4) = vv(i) - ek;
        }
    } else {
        long pa = 0, pb = 0;
        for (long j = 1; j <= 3; ++j) {
            if (!is_zero(u(j))) continue;
            if (pa == 0) pa = j;
            else pb = j;
        }
        for (long i = 1; i <= 3; ++i) {
            const rational ea = i == pa ? one : zero, eb = i == pb ? one : zero;
            v(i, 1) = ea;
            v(i, 2) = eb;
            v(i, 3) = ea + eb;
            v(i, 4) = ea - eb;
        }
    }
    const mat_view<rational> vv(v);
    for (long c = 1; c <= 4; ++c) smallest_integral_vector(vv.col(c));
    // The four vectors above come from the equation of the plane alone; in
    // a sheared basis none of their pairs (or, for an axis of order 3, 4 or
    // 6, none of them with its image) need span the lattice plane, and the
    // cell built on them is then a supercell whose centring has no letter.
    // Such candidates are replaced by a reduced basis of the plane.
    if (!spans_lattice_plane(a, u, v)) reduced_plane_basis(a, u, v);
    for (long i = 1; i <= 3; ++i)
        for (long c = 1; c <= 4; ++c) vperp(i, c) = v(i, c);
}

void set_right_handedness(mat_view<rational> a) {
    if (ra::rational_determinant(a) < 0)
        for (long i = 1; i <= 3; ++i) std::swap(a(i, 1), a(i, 2));
}

} // namespace krsl_standard_settings
