// qm_output_files: the atoms and moments of the supercell of a superspace
// phase for its magnetic CIF in P1 (see QM_Output_Files.h).
#include "export/QM_Output_Files.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>

#include "cif/QM_CIF.h"
#include "model/QM_Globals.h"
#include "rational/KRSL_Rational_Arithmetic.h"
#include "io/QM_InOut.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_output_files {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ra = krsl_rational_arithmetic;

namespace {

constexpr double twopi = 6.283185307179586;
constexpr int listing = 7;

using cplx = std::complex<double>;
using c3 = std::array<cplx, 3>;
using d3 = std::array<double, 3>;

// The Fourier terms of a magnetic atom: term 0 the average moment, terms
// 1..nq the sets, F = C + iS, with the standard deviations of C and S.
struct atom_terms_type {
    // Entry h belongs to set h and entry 0 to the average. All entries start at zero, so an atom
    // without magnetic terms can carry a default object. The length is fixed by
    // max_superspace_sets, so an index above that bound runs off the arrays.
    std::array<c3, max_superspace_sets + 1> f{};
    std::array<d3, max_superspace_sets + 1> sc{}, ss{};
};

// The deviation of value `column` of atom g: its parameter's from the
// covariance times the multiplier of its code.
float sigma_of(int g, int column) { return quelmark_to_cif::atom_sigma(g, column); }

// Collects the terms of atom g of phase n, where g counts through all phases. nq must already be
// limited to max_superspace_sets, since the loop writes entries 0 to nq without a check.
atom_terms_type terms_of(int n, int g, int nq) {
    atom_terms_type t;
    for (int h = 0; h <= nq; ++h) {
        // The average moment starts at column 6. Each set then takes six columns from 21 on, three
        // for C and three for S: set 1 has C at 21 to 23 and S at 24 to 26, and set 2 starts at
        // 27.
        const int c0 = h == 0 ? 6 : 21 + 6 * (h - 1);
        // For this value of jbt the columns are taken as the components themselves. For other
        // values get_magmom_cryst supplies components and deviations, C in places 1 to 3 and S in
        // places 4 to 6. The average has no S part, so its imaginary part and ss stay zero in both
        // branches.
        if (qp::jbt(n) == 7) {
            for (int c = 0; c < 3; ++c) {
                t.f[h][c] = h == 0 ? cplx(qp::xl(g, c0 + c), 0.0) : cplx(qp::xl(g, c0 + c), qp::xl(g, c0 + 3 + c));
                t.sc[h][c] = sigma_of(g, c0 + c);
                t.ss[h][c] = h == 0 ? 0.0 : sigma_of(g, c0 + 3 + c);
            }
        } else {
            krsl_text_records::fixed_array1<float, 1, 6> m{}, s{};
            qm_superspacegroups::get_magmom_cryst(n, g, c0, m, &s);
            for (int c = 0; c < 3; ++c) {
                t.f[h][c] = h == 0 ? cplx(m(c + 1), 0.0) : cplx(m(c + 1), m(c + 4));
                t.sc[h][c] = s(c + 1);
                t.ss[h][c] = h == 0 ? 0.0 : s(c + 4);
            }
        }
    }
    return t;
}

// One operator of the superspace group as integers and reals.
struct ss_operator_type {
    // r acts on positions and mag on moments. The internal coordinates transform as H x + E x4 +
    // ti, with h and e stored by rows, so element (p, c) of h is at p * 3 + c and element (p, q)
    // of e at p * nk + q.
    int r[3][3]{}, mag[3][3]{};
    std::vector<int> e, h; // nk x nk and nk x 3, row major
    d3 te{};
    std::vector<double> ti;
};

ss_operator_type operator_of(const krsl_rational_groups::symm_oper_type& op, int nk) {
    ss_operator_type o;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) o.r[a][b] = ra::assign_int_rational(op.mat(a + 1, b + 1));
    // Expanded along the first row in integers, so the sign test below has no rounding to allow
    // for.
    const int det = o.r[0][0] * (o.r[1][1] * o.r[2][2] - o.r[1][2] * o.r[2][1]) -
                    o.r[0][1] * (o.r[1][0] * o.r[2][2] - o.r[1][2] * o.r[2][0]) +
                    o.r[0][2] * (o.r[1][0] * o.r[2][1] - o.r[1][1] * o.r[2][0]);
    // A moment is an axial vector: it turns with det(R) R and changes sign under time reversal.
    // For the inversion without time reversal R is -1, det is -1 and f is -1, so mag is the
    // identity and the moment is kept.
    const int f = op.time_inv * (det < 0 ? -1 : 1);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) o.mag[a][b] = f * o.r[a][b];
    // The operator matrix has 3 + nk rows of rotation followed by one homogeneous row, so its last
    // column, 4 + nk, holds the translations. With nk = 1, row 4 has H in columns 1 to 3, E in
    // column 4 and the internal translation in column 5.
    const long d = 4 + nk;
    for (int a = 0; a < 3; ++a) o.te[static_cast<std::size_t>(a)] = ra::assign_real_rational_sp(op.mat(a + 1, d));
    o.e.assign(static_cast<std::size_t>(nk * nk), 0);
    o.h.assign(static_cast<std::size_t>(nk * 3), 0);
    o.ti.assign(static_cast<std::size_t>(nk), 0.0);
    for (int p = 0; p < nk; ++p) {
        for (int q = 0; q < nk; ++q) o.e[static_cast<std::size_t>(p * nk + q)] = ra::assign_int_rational(op.mat(4 + p, 4 + q));
        for (int c = 0; c < 3; ++c) o.h[static_cast<std::size_t>(p * 3 + c)] = ra::assign_int_rational(op.mat(4 + p, c + 1));
        o.ti[static_cast<std::size_t>(p)] = ra::assign_real_rational_sp(op.mat(4 + p, d));
    }
    return o;
}

template <class V>
V times(const int m[3][3], const V& v) {
    // The sum starts from a value-initialised vector, so the template serves real and complex
    // triples alike. The matrix is real, and therefore rotates C and S of a complex term in the
    // same way without mixing them.
    V r{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) r[static_cast<std::size_t>(a)] += static_cast<double>(m[a][b]) * v[static_cast<std::size_t>(b)];
    return r;
}

} // namespace

void p1_refused(const std::string& line) {
    // The listing gets the line only if its unit is open; the console gets it in either case.
    if (ktr::unit_opened(listing)) ktr::write_line(listing, line);
    qi::mess_cons(line);
}

void p1_superspace_atoms(int n, int n_before, const std::vector<std::array<float, 3>>& translations,
                         std::vector<p1_atom_type>& out) {
    // The copies are appended to out, operator by operator and within each operator cell by cell.
    // An atom on a special position is reached by several operators, and coincident copies are not
    // merged here.
    const auto& grp = qp::ssg(n);
    const auto& kinfo = qp::kinfo(n);
    const int nk = std::max(grp.d - 4, 0);
    // The clamp keeps every set index within the fixed arrays of atom_terms_type.
    const int nq = std::clamp(kinfo.nq, 0, max_superspace_sets);
    auto qc = [&](int m, int p) { // component p (0-based) of set m (1-based)
        // Set m is the integer combination of the basic wave vectors given by column m of q_coeff.
        // An entry outside the table counts as 0, so nk may exceed the number of rows stored.
        return p + 1 <= kinfo.q_coeff.ubound(1) && m <= kinfo.q_coeff.ubound(2) ? kinfo.q_coeff(p + 1, m) : 0;
    };
    // The operators are converted once, before the loop over atoms, because both the centring test
    // and the generation of copies read them repeatedly.
    std::vector<ss_operator_type> ops;
    for (long s = 1; s <= grp.multip; ++s) ops.push_back(operator_of(grp.op(s), nk));
    // A centring vector of the lattice letter that the group holds as a
    // pure translation of its own is left to that operator: its internal
    // part shifts the modulation of the copies it makes (a copy made by
    // the letter's vector alone would carry the unshifted one and, made
    // first, would keep it).
    auto is_centring_of_group = [&](const std::array<float, 3>& tl) {
        auto near_int = [](double v) { return std::fabs(v - std::nearbyint(v)) < 0.0005; };
        // Whole-cell translations, zero included, must stay in the list: they build the supercell,
        // and the identity operator would otherwise match them.
        if (near_int(tl[0]) && near_int(tl[1]) && near_int(tl[2])) return false;
        for (const ss_operator_type& o : ops) {
            bool pure = true;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) pure = pure && o.r[a][b] == (a == b ? 1 : 0);
            // The operator must also leave the internal coordinates alone, with E the identity and
            // H zero. Its internal translation is not tested, because that shift is the reason for
            // leaving the vector to the operator.
            for (int p = 0; p < nk; ++p) {
                for (int q = 0; q < nk; ++q) pure = pure && o.e[static_cast<std::size_t>(p * nk + q)] == (p == q ? 1 : 0);
                for (int c = 0; c < 3; ++c) pure = pure && o.h[static_cast<std::size_t>(p * 3 + c)] == 0;
            }
            // The comparison is modulo whole cells. A translation (1.5, 0.5, 0.5) matches a
            // centring of (0.5, 0.5, 0.5), since the difference is (-1, 0, 0); the operator
            // combined with the cell (1, 0, 0) gives that copy.
            for (std::size_t a = 0; a < 3 && pure; ++a) pure = near_int(o.te[a] - tl[a]);
            if (pure) return true;
        }
        return false;
    };
    std::vector<std::array<float, 3>> cells;
    for (const auto& tl : translations)
        if (!is_centring_of_group(tl)) cells.push_back(tl);
    for (int i = 1; i <= qp::natom(n); ++i) {
        const int g = n_before + i;
        const bool magnetic = qp::n_t(g) == 1 || qp::n_t(g) == 3;
        const atom_terms_type t = magnetic ? terms_of(n, g, nq) : atom_terms_type{};
        const d3 r = {qp::xl(g, 1), qp::xl(g, 2), qp::xl(g, 3)};
        for (const ss_operator_type& o : ops) {
            // The position is not brought back into the cell. The modulation phase further down is
            // taken at the actual coordinates, so a reduction by a cell vector here would change
            // the moment.
            d3 rp = times(o.r, r);
            for (std::size_t a = 0; a < 3; ++a) rp[a] += o.te[a];
            std::vector<double> x4(static_cast<std::size_t>(nk));
            for (int p = 0; p < nk; ++p) {
                // Internal shift H r + t_i of this operator, computed from the original position r
                // and not from the rotated one.
                double s = o.ti[static_cast<std::size_t>(p)];
                for (int c = 0; c < 3; ++c) s += o.h[static_cast<std::size_t>(p * 3 + c)] * r[static_cast<std::size_t>(c)];
                x4[static_cast<std::size_t>(p)] = s;
            }
            // Per set h: the rotated term M_g T e^{i phi} (the halves of
            // C + iS) and the rotated deviations of the set it comes from.
            std::vector<c3> a(static_cast<std::size_t>(nq) + 1);
            std::vector<d3> sc(static_cast<std::size_t>(nq) + 1), ss(static_cast<std::size_t>(nq) + 1);
            std::vector<double> phase(static_cast<std::size_t>(nq) + 1, 0.0);
            for (int h = 1; h <= nq && magnetic; ++h) {
                std::vector<int> qe(static_cast<std::size_t>(nk), 0);
                double phi = 0.0;
                // Q_h E as a row vector, summed over the rows of E. With one wave vector, sets 1
                // and 2 of coefficients 1 and 2, and E = -1, set 2 gives -2, which matches the
                // negative of set 2.
                for (int q = 0; q < nk; ++q)
                    for (int p = 0; p < nk; ++p) qe[static_cast<std::size_t>(q)] += qc(h, p) * o.e[static_cast<std::size_t>(p * nk + q)];
                // phi is in cycles and is turned into radians where it is used. A coefficient of 2
                // and an internal shift of 0.25 give 0.5, a factor of -1.
                for (int p = 0; p < nk; ++p) phi += qc(h, p) * x4[static_cast<std::size_t>(p)];
                phase[static_cast<std::size_t>(h)] = twopi * phi;
                int found = 0;
                bool conjugate = false;
                for (int m = 1; m <= nq && found == 0; ++m) {
                    bool plus = true, minus = true;
                    for (int q = 0; q < nk; ++q) {
                        plus = plus && qe[static_cast<std::size_t>(q)] == qc(m, q);
                        minus = minus && qe[static_cast<std::size_t>(q)] == -qc(m, q);
                    }
                    // Plus has priority, so a combination equal to its own negative is not
                    // conjugated. The conjugate turns C + iS into C - iS, the term of the opposite
                    // wave vector, and leaves the deviations unchanged.
                    if (plus || minus) {
                        found = m;
                        conjugate = !plus;
                    }
                }
                // Without a matching set the amplitude and variances of h stay zero and it adds
                // nothing to the moment.
                if (found == 0) continue;
                c3 f = t.f[static_cast<std::size_t>(found)];
                if (conjugate)
                    for (cplx& v : f) v = std::conj(v);
                const c3 rot = times(o.mag, f);
                const cplx e = std::polar(1.0, twopi * phi);
                // Only one of the pair Q and -Q is kept, with half the amplitude; the factor 2 on
                // the real part further down brings in the other.
                for (std::size_t c = 0; c < 3; ++c) a[static_cast<std::size_t>(h)][c] = 0.5 * rot[c] * e;
                // The deviations of a rotated vector: sqrt(sum (M_ab s_b)^2).
                for (int c = 0; c < 3; ++c) {
                    double vc = 0.0, vs = 0.0;
                    for (int b = 0; b < 3; ++b) {
                        vc += std::pow(o.mag[c][b] * t.sc[static_cast<std::size_t>(found)][static_cast<std::size_t>(b)], 2);
                        vs += std::pow(o.mag[c][b] * t.ss[static_cast<std::size_t>(found)][static_cast<std::size_t>(b)], 2);
                    }
                    // These are variances, not deviations, until the square root at the end.
                    sc[static_cast<std::size_t>(h)][static_cast<std::size_t>(c)] = vc;
                    ss[static_cast<std::size_t>(h)][static_cast<std::size_t>(c)] = vs;
                }
            }
            d3 m0{}, v0{};
            if (magnetic) {
                d3 f0{};
                for (std::size_t c = 0; c < 3; ++c) f0[c] = t.f[0][c].real();
                m0 = times(o.mag, f0);
                // The variances add without covariances between components. A matrix row (1, -1,
                // 0) with deviations 0.03 and 0.04 gives 0.0009 + 0.0016 = 0.0025, that is a
                // deviation of 0.05.
                for (int c = 0; c < 3; ++c)
                    for (int b = 0; b < 3; ++b) v0[static_cast<std::size_t>(c)] += std::pow(o.mag[c][b] * t.sc[0][static_cast<std::size_t>(b)], 2);
            }
            for (const auto& tl : cells) {
                const d3 p = {rp[0] + tl[0], rp[1] + tl[1], rp[2] + tl[2]};
                p1_atom_type c;
                c.x = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
                c.label = qp::atext(g).trimmed();
                c.type = quelmark_to_cif::atom_type_symbol(g, n);
                c.vector = 1;
                if (magnetic) {
                    d3 m = m0, v = v0;
                    for (int h = 1; h <= nq; ++h) {
                        double xbar = 0.0;
                        for (int q = 0; q < nk; ++q) {
                            double km = 0.0;
                            // The dot product uses the full position with the cell translation,
                            // which is what makes the copies differ. For a wave vector (0, 0,
                            // 0.25), one cell along the third axis advances theta by 90 degrees.
                            for (int e = 1; e <= 3; ++e) km += qp::pvk(n, q + 1, e) * p[static_cast<std::size_t>(e - 1)];
                            xbar += qc(h, q) * km;
                        }
                        const double theta = twopi * xbar;
                        // With the factor e^{-i theta}, twice the real part is C cos(theta -
                        // phase) + S sin(theta - phase) for the rotated C and S. At a difference
                        // of 90 degrees only S is left, and dc and ds weight the variances in the
                        // same way.
                        const cplx w = std::polar(1.0, -theta);
                        const double dc = std::cos(theta - phase[static_cast<std::size_t>(h)]),
                                     ds = std::sin(theta - phase[static_cast<std::size_t>(h)]);
                        for (std::size_t e = 0; e < 3; ++e) {
                            m[e] += 2.0 * (a[static_cast<std::size_t>(h)][e] * w).real();
                            v[e] += dc * dc * sc[static_cast<std::size_t>(h)][e] + ds * ds * ss[static_cast<std::size_t>(h)][e];
                        }
                    }
                    for (std::size_t e = 0; e < 3; ++e) {
                        c.moment[e] = static_cast<float>(m[e]);
                        c.sigma[e] = static_cast<float>(std::sqrt(v[e]));
                    }
                    c.modulus = p1_modulus(n, c.moment);
                    c.smodulus = p1_modulus(n, c.sigma);
                }
                out.push_back(std::move(c));
            }
        }
    }
}

} // namespace qm_output_files
