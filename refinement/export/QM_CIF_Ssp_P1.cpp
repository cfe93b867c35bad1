// quelmark_to_cif: the superspace magnetic CIF in P1 and its site table
// (see QM_CIF_Ssp_P1.h).
#include "export/QM_CIF_Ssp_P1.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "cif/QM_CIF.h"
#include "cif/QM_CIF_Mcif.h"
#include "cif/QM_CIF_Ssp.h"
#include "export/QM_Output_Files.h"
#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "rational/KRSL_Rational_Arithmetic.h"
#include "io/QM_InOut.h"
#include "strings/KRSL_GlobalDeps.h"
#include "strings/KRSL_String_Utilities.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "text_records/KRSL_Text_Records.h"
#include "io/QM_InOut_Outputs.h"

namespace quelmark_to_cif {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace mg = krsl_math_general;
namespace qp = quelmark_params;
namespace ra = krsl_rational_arithmetic;

namespace {

constexpr double twopi = 6.283185307179586;
// Largest number of sets of modulation coefficients a superspace phase may have here.
// p1_site_table clamps its columns to it, and write_mcif_ssp_p1 refuses a phase with more sets, so
// that no harmonic is dropped silently from the file.
constexpr int max_sets = 6;
using cf = std::complex<float>;
using c3 = std::array<cf, 3>;
using v3 = std::array<float, 3>;

// True when the three components are whole numbers within the tolerance of krsl_math_general. That
// tolerance is shared state: write_mcif_ssp_p1 sets it before it builds the table and puts it back
// afterwards.
bool integral(const v3& v) {
    const ktr::fixed_array1<float, 1, 3> a{v[0], v[1], v[2]};
    return mg::zbelongv(a);
}
v3 minus(const v3& a, const v3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
v3 plus(const v3& a, const v3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
float dot(const v3& a, const v3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// e^{2 pi i cycles}: phases are kept in cycles, not radians, so 0.25 gives i and 0.5 gives -1. The
// product with 2 pi is formed in double precision and then rounded to single.
cf phase_factor(double cycles) {
    const float a = static_cast<float>(twopi * cycles);
    return {std::cos(a), std::sin(a)};
}
c3 scaled(const c3& v, cf f) { return {v[0] * f, v[1] * f, v[2] * f}; }

// Propagation vector j of phase n. The index is clamped to the extent of the array, so an index of
// 0 reads vector 1 and one beyond the end reads the last, instead of reading outside it.
v3 vector_k(int n, int j) {
    j = std::clamp(j, 1, static_cast<int>(qp::pvk.ubound(2)));
    return {qp::pvk(n, j, 1), qp::pvk(n, j, 2), qp::pvk(n, j, 3)};
}

// Lattice translations of the phase. The callers place the untranslated image themselves and then
// add one more copy for each vector of this list.
std::vector<v3> centrings(int n) { return qm_output_files::p1_centrings(n); }

// Image of r by operator s (counted from 1): rotation times r plus translation. The result is not
// brought back into the cell. The phases computed from k.x need the position as it stands, and
// merge compares positions modulo whole cells.
v3 image(int n, int s, const v3& r) {
    const auto& op = qp::spgr(n).operators(s);
    v3 p{};
    for (int a = 1; a <= 3; ++a) {
        float t = op.tr(a);
        for (int b = 1; b <= 3; ++b) t += static_cast<float>(op.rot(a, b)) * r[static_cast<std::size_t>(b - 1)];
        p[static_cast<std::size_t>(a - 1)] = t;
    }
    return p;
}

template <class M, class V>
V rotate(const M& m, const V& v) {
    V r{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) r[static_cast<std::size_t>(a)] += static_cast<float>(m[a][b]) * v[static_cast<std::size_t>(b)];
    return r;
}

using imat = std::array<std::array<int, 3>, 3>;
v3 single(const std::array<double, 3>& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// Collects the sites of one phase in the order of creation. A site has one complex vector per
// column, and term() writes to the site created last, so a site must be created before its terms
// are set.
struct table_builder {
    int n;
    int columns;
    std::vector<p1_site_type> sites;
    // Appends a site with zeroed terms. At least one column is allocated, even for a superspace
    // phase without modulation sets. The returned reference holds until the next create, which may
    // move the vector's storage.
    p1_site_type& create(int g, const v3& x, const v3& moment = {}) {
        p1_site_type s;
        s.x = x;
        s.moment = moment;
        s.label = qp::atext(g).trimmed();
        // The species as the other CIFs of the run name it (O-2 -> O2-).
        s.type = atom_type_symbol(g, n);
        s.terms.assign(static_cast<std::size_t>(std::max(columns, 1)), c3{});
        sites.push_back(std::move(s));
        return sites.back();
    }
    // Columns count from 1. A column out of range, or a call before the first site, is ignored.
    void term(int column, const c3& t) {
        if (sites.empty() || column < 1 || column > columns) return;
        sites.back().terms[static_cast<std::size_t>(column - 1)] = t;
    }
};

// Number of representations used by the phases before n, since the third index of basr and basi
// runs on through all phases. With nmagr of 2 and -1 for phases 1 and 2, the representations of
// phase 3 start after 3; the sign of nmagr does not count.
int representation_offset(int n) {
    int r = 0;
    for (int p = 1; p < n; ++p) r += std::abs(qp::nmagr(p));
    return r;
}

// Fills the table for moments given as combinations of basis functions. For each operator the sum
// of coefficient times basis vector gives the complex amplitude, which is placed at the image, at
// its partner by the centre and at their lattice copies.
void basis_functions(table_builder& tb, int offset) {
    const int n = tb.n;
    const std::vector<v3> lat = centrings(n);
    const int nat = qp::natom(n);
    std::vector<bool> repeat(static_cast<std::size_t>(std::max(nat, 0)), false);
    // Marks the atoms listed again at the position of an earlier one. Atoms already marked are
    // skipped, so each is compared with first occurrences. The coordinates are compared directly:
    // x = 0 and x = 1 do not count as a repeat here.
    for (int i = 2; i <= nat; ++i)
        for (int j = 1; j < i; ++j) {
            if (repeat[static_cast<std::size_t>(j - 1)]) continue;
            float d = 0.0f;
            for (int c = 1; c <= 3; ++c) d += std::fabs(qp::xl(offset + i, c) - qp::xl(offset + j, c));
            if (d < 0.001f) {
                repeat[static_cast<std::size_t>(i - 1)] = true;
                break;
            }
        }
    // At most 9 coefficients, the size of cols below, and no more than basr holds.
    const int nb = std::clamp(qp::n_bas(n), 0, std::min(9, static_cast<int>(qp::basr.ubound(2))));
    for (int i = 1; i <= nat; ++i) {
        const int g = offset + i;
        if (qp::n_t(g) == 0 || qp::n_t(g) == 2) continue;
        // The sign of ikv is dropped and 0 means the first vector, so j is a valid column number
        // from 1 up.
        const int j = std::max(std::abs(qp::ikv(g)), 1);
        const v3 k = vector_k(n, j);
        const bool kint = integral(k);
        const int rep = std::max(qp::imagr(g), 1) + representation_offset(n);
        if (rep > qp::basr.ubound(3)) continue;
        // Columns of xl with the coefficients of basis functions 1 to 9. The list jumps over 12
        // because that column holds the magnetic phase phi0, read just below.
        static constexpr int cols[9] = {6, 7, 8, 9, 10, 11, 13, 14, 15};
        const v3 r = {qp::xl(g, 1), qp::xl(g, 2), qp::xl(g, 3)};
        const float phi0 = qp::xl(g, 12);
        const bool rep_atom = repeat[static_cast<std::size_t>(i - 1)];
        for (int s = 1; s <= qp::mltg(n); ++s) {
            const v3 rp = image(n, s, r);
            c3 sum{};
            for (int b = 1; b <= nb; ++b) {
                const float cb = qp::xl(g, cols[b - 1]);
                // icompl of 1 makes the coefficient purely imaginary: 2 times a basis component of
                // 1 then gives 2i instead of 2, a shift of a quarter of a cycle.
                const cf coef = qp::icompl(b, n) == 1 ? cf(0.0f, cb) : cf(cb, 0.0f);
                for (int c = 1; c <= 3; ++c) sum[static_cast<std::size_t>(c - 1)] += coef * cf(qp::basr(c, b, rep, s), qp::basi(c, b, rep, s));
            }
            // The partner of the centre carries the inverted image of the
            // copies (the centric structure factor of basis functions is
            // the real part of the sum over the operators): the conjugate
            // term at the opposite magnetic phase.
            c3 conj_sum{};
            for (std::size_t c = 0; c < 3; ++c) conj_sum[c] = std::conj(sum[c]);
            auto place = [&](const v3& x, float static_factor, bool partner) {
                v3 st{};
                if (kint)
                    for (std::size_t c = 0; c < 3; ++c) st[c] = static_factor * sum[c].real();
                if (!rep_atom) tb.create(g, x, st);
                tb.term(j, partner ? scaled(conj_sum, phase_factor(dot(k, x) + phi0))
                                   : scaled(sum, phase_factor(dot(k, x) - phi0)));
            };
            // The centre is taken at the origin, so the partner of an image is at minus its
            // position. It is placed only when icet is 2.
            const v3 mr = {-rp[0], -rp[1], -rp[2]};
            place(rp, 1.0f, false);
            if (qp::icet(n) == 2) place(mr, 1.0f, true);
            for (const v3& t : lat) {
                // Sign of the static moment in the copy moved by a centring vector. For k =
                // (1,0,0) and t = (1/2,1/2,0), k.t = 1/2 and the factor is -1: the moment is
                // reversed. It matters only for an integral k, as other vectors leave the static
                // part at zero.
                const float f = std::cos(static_cast<float>(twopi * dot(k, t)));
                place(plus(rp, t), f, false);
                if (qp::icet(n) == 2) place(plus(mr, t), f, true);
            }
        }
    }
}

// Fills the table from Fourier amplitudes. With jbt of 5 or -5 these describe a cone, set directly
// from its axes; otherwise p1_amplitudes gives them and p1_image_moment turns them for every
// operator.
void fourier(table_builder& tb, int offset) {
    const int n = tb.n;
    const std::vector<v3> lat = centrings(n);
    const int jbt = qp::jbt(n);
    v3 cu{}, cv{}, cw{};
    const double deg = twopi / 360.0;
    // The cone axes are fetched once, for the first atom of the phase, and serve all its atoms. A
    // phase without atoms has none to ask for.
    if (std::abs(jbt) == 5 && qp::natom(n) >= 1) {
        const qm_output_files::p1_cone_axes_type c = qm_output_files::p1_cone_axes(n, offset + 1);
        cu = single(c.u);
        cv = single(c.v);
        cw = single(c.w);
    }
    for (int i = 1; i <= qp::natom(n); ++i) {
        const int g = offset + i;
        const int j = std::max(std::abs(qp::ikv(g)), 1);
        const v3 k = vector_k(n, j);
        // When 2k is whole, k is zero or a zone-boundary vector up to lattice vectors: the moment
        // can be given as a static vector and no modulation term is needed.
        const bool k2int = integral({2.0f * k[0], 2.0f * k[1], 2.0f * k[2]});
        const v3 r = {qp::xl(g, 1), qp::xl(g, 2), qp::xl(g, 3)};
        const float phi0 = qp::xl(g, 12);
        v3 re{}, im{};
        if (qp::jhelix(n) == 2 && std::abs(jbt) == 5) continue;
        if (std::abs(jbt) == 5) {
            // Cone of moment m0 (column 6) and half-angle beta (column 7, in degrees). The part m0
            // sin beta turns in the plane of u and v, and m0 cos beta stays along w. For m0 = 4
            // and beta = 30 these are 2 and 3.46; beta = 90 leaves a flat helix.
            const float m0 = qp::xl(g, 6), beta = static_cast<float>(qp::xl(g, 7) * deg);
            v3 f{};
            for (std::size_t c = 0; c < 3; ++c) {
                re[c] = m0 * std::sin(beta) * cu[c];
                im[c] = m0 * std::sin(beta) * cv[c];
                if (qp::irf(n, 1) == 0) f[c] = m0 * std::cos(beta) * cw[c];
            }
            const c3 t = {cf(re[0], im[0]), cf(re[1], im[1]), cf(re[2], im[2])};
            tb.create(g, r, f);
            // Column 8 is the atom's own phase in cycles, subtracted together with phi0. The cone
            // branch places the atom and its lattice copies without applying the symmetry
            // operators.
            tb.term(j, scaled(t, phase_factor(dot(k, r) - phi0 - qp::xl(g, 8))));
            for (const v3& tm : lat) {
                tb.create(g, plus(r, tm), f);
                tb.term(j, scaled(t, phase_factor(dot(k, plus(r, tm)) - phi0 - qp::xl(g, 8))));
            }
            continue;
        }
        {
            std::array<double, 3> r8{}, i8{};
            qm_output_files::p1_amplitudes(n, g, r8, i8);
            re = single(r8);
            im = single(i8);
        }
        std::array<double, 3> r8{}, i8{};
        for (std::size_t c = 0; c < 3; ++c) {
            r8[c] = re[c];
            i8[c] = im[c];
        }
        for (int s = 1; s <= qp::mltg(n); ++s) {
            const v3 rp = image(n, s, r);
            // The term of a site x is (A + iB) e^{2 pi i (k.x - phase)}: with
            // the amplitudes cos 2 pi k.(x + l) and sin 2 pi k.(x + l) it
            // gives the copy in cell l the moment the structure factor sums,
            // A cos 2 pi (k.l + phase) + B sin 2 pi (k.l + phase)
            // (qm_output_files::p1_image_moment, for the image and for its
            // partner by the centre).
            auto place = [&](const v3& x, const qm_output_files::p1_image_moment_type& m) {
                const v3 a = single(m.a), b = single(m.b);
                // A static moment goes into the site itself. Otherwise the site is created without
                // one, and cosine and sine amplitudes become the real and imaginary parts of the
                // term.
                if (k2int) {
                    tb.create(g, x, a);
                } else {
                    tb.create(g, x);
                    const c3 ab = {cf(a[0], b[0]), cf(a[1], b[1]), cf(a[2], b[2])};
                    tb.term(j, scaled(ab, phase_factor(dot(k, x) - static_cast<float>(m.phase))));
                }
            };
            const auto own = qm_output_files::p1_image_moment(n, g, s, r8, i8, false);
            // The partner's moment is computed only for a centric phase; else the copy of own just
            // gives the variable a value and is not placed.
            const auto partner = qp::icet(n) == 2 ? qm_output_files::p1_image_moment(n, g, s, r8, i8, true) : own;
            const v3 mr = {-rp[0], -rp[1], -rp[2]};
            place(rp, own);
            if (qp::icet(n) == 2) place(mr, partner);
            for (const v3& t : lat) {
                place(plus(rp, t), own);
                if (qp::icet(n) == 2) place(plus(mr, t), partner);
            }
        }
    }
}

// Fills the table of a superspace phase. Every operator of the group is applied to the position,
// the static moment and the modulation amplitudes of each atom, and images that fall on an
// existing site are skipped.
void superspace(table_builder& tb, int offset) {
    const int n = tb.n;
    const auto& grp = qp::ssg(n);
    const auto& kinfo = qp::kinfo(n);
    // The operator matrices have 3 rows for space, nk for the internal coordinates and a last one
    // for the translation, so d = 5 means one modulation vector and the translations are in column
    // 5.
    const int nk = std::max(static_cast<int>(grp.d) - 4, 0);
    const int nq = tb.columns;
    const long dd = grp.d;
    // Coefficient of vector p in modulation set m. The stored array has the indices the other way
    // round, and anything outside it counts as 0.
    auto qc = [&](int m, int p) {
        return p >= 1 && m >= 1 && p <= kinfo.q_coeff.ubound(1) && m <= kinfo.q_coeff.ubound(2) ? kinfo.q_coeff(p, m) : 0;
    };
    for (int i = 1; i <= qp::natom(n); ++i) {
        const int g = offset + i;
        const bool magnetic = qp::n_t(g) == 1 || qp::n_t(g) == 3;
        std::vector<c3> f(static_cast<std::size_t>(nq) + 1);
        if (magnetic) {
            for (int q = 0; q <= nq; ++q) {
                // First column of the six components of set q. The static moment (q = 0) starts at
                // 6 and uses three of them; set 1 starts at 21, set 2 at 27.
                const int c0 = q == 0 ? 6 : 21 + 6 * (q - 1);
                ktr::fixed_array1<float, 1, 6> m{};
                if (qp::jbt(n) == 7)
                    for (int c = 1; c <= 6; ++c) m(c) = qp::xl(g, c0 + c - 1);
                else qm_superspacegroups::get_magmom_cryst(n, g, c0, m);
                for (std::size_t c = 0; c < 3; ++c)
                    f[static_cast<std::size_t>(q)][c] = cf(m(static_cast<int>(c) + 1), q == 0 ? 0.0f : m(static_cast<int>(c) + 4));
            }
        }
        const v3 r = {qp::xl(g, 1), qp::xl(g, 2), qp::xl(g, 3)};
        for (long s = 1; s <= grp.multip; ++s) {
            const auto& w = grp.op(s).mat;
            imat gm{};
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) gm[a][b] = ra::assign_int_rational(w(a + 1, b + 1));
            const int det = gm[0][0] * (gm[1][1] * gm[2][2] - gm[1][2] * gm[2][1]) -
                            gm[0][1] * (gm[1][0] * gm[2][2] - gm[1][2] * gm[2][0]) +
                            gm[0][2] * (gm[1][0] * gm[2][1] - gm[1][1] * gm[2][0]);
            // Moments are axial vectors: the rotation is multiplied by the sign of its determinant
            // and by the time inversion. Inversion without time reversal has det = -1 and rotation
            // -1, so the product is +1 and the moment is unchanged.
            imat pm{};
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) pm[a][b] = grp.op(s).time_inv * (det < 0 ? -1 : 1) * gm[a][b];
            v3 xp = rotate(gm, r);
            for (int a = 0; a < 3; ++a) xp[static_cast<std::size_t>(a)] += ra::assign_real_rational_sp(w(a + 1, dd));
            bool taken = false;
            // Compares with all sites so far, those of earlier atoms included, modulo lattice
            // translations. This drops operators that leave the atom in place, and of two atoms on
            // one position the first one keeps it.
            for (const p1_site_type& st : tb.sites) taken = taken || integral(minus(xp, st.x));
            if (taken) continue;
            if (!magnetic) {
                tb.create(g, xp);
                continue;
            }
            v3 m0 = {f[0][0].real(), f[0][1].real(), f[0][2].real()};
            p1_site_type& site = tb.create(g, xp, rotate(pm, m0));
            // Internal coordinates of the image at zero phase: the internal translation of the
            // operator plus its mixed internal-space row times r.
            std::vector<double> x4(static_cast<std::size_t>(nk));
            for (int p = 1; p <= nk; ++p) {
                double v = ra::assign_real_rational_sp(w(3 + p, dd));
                for (int c = 1; c <= 3; ++c) v += ra::assign_int_rational(w(3 + p, c)) * r[static_cast<std::size_t>(c - 1)];
                x4[static_cast<std::size_t>(p - 1)] = v;
            }
            for (int h = 1; h <= nq; ++h) {
                double phi = 0.0;
                for (int p = 1; p <= nk; ++p) phi += qc(h, p) * x4[static_cast<std::size_t>(p - 1)];
                int found = 0;
                bool conjugate = false;
                // Looks for the set m that the operator carries into set h: the coefficients of h
                // times the internal block of the operator must equal those of m or their
                // opposites. With sets k and 2k and an internal element -1, h = 2 gives e = -2,
                // which fails for m = 1 and matches m = 2 with the sign changed.
                for (int m = 1; m <= nq && found == 0; ++m) {
                    bool pl = true, mi = true;
                    for (int q = 1; q <= nk; ++q) {
                        int e = 0;
                        for (int p = 1; p <= nk; ++p) e += qc(h, p) * ra::assign_int_rational(w(3 + p, 3 + q));
                        pl = pl && e == qc(m, q);
                        mi = mi && e == -qc(m, q);
                    }
                    if (pl || mi) {
                        found = m;
                        conjugate = !pl;
                    }
                }
                // No set corresponds to h under this operator, so its term stays zero.
                if (found == 0) continue;
                c3 t = f[static_cast<std::size_t>(found)];
                // The set was reached with the opposite wave vector, and the term of -Q is the
                // complex conjugate of that of Q.
                if (conjugate)
                    for (cf& c : t) c = std::conj(c);
                c3 rot{};
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) rot[static_cast<std::size_t>(a)] += static_cast<float>(pm[a][b]) * t[static_cast<std::size_t>(b)];
                site.terms[static_cast<std::size_t>(h - 1)] = scaled(rot, phase_factor(phi));
            }
        }
    }
}

// Exact comparison: it recognises columns left as they were created, not small amplitudes.
bool zero_term(const c3& t) { return t[0] == cf{} && t[1] == cf{} && t[2] == cf{}; }

// Joins sites that coincide modulo lattice translations. The first one stays with its label and
// takes from the later ones what it lacks: the static moment if its own is below 0.001, and each
// column that is zero. Two atoms on one position with vectors 1 and 2 thus become one site with
// both terms. Later sites are only flagged, so positions in the vector do not change.
void merge(std::vector<p1_site_type>& sites) {
    for (std::size_t a = 0; a < sites.size(); ++a) {
        if (!sites[a].keep) continue;
        for (std::size_t b = a + 1; b < sites.size(); ++b) {
            if (!sites[b].keep || !integral(minus(sites[a].x, sites[b].x))) continue;
            sites[b].keep = false;
            if (std::fabs(sites[a].moment[0]) + std::fabs(sites[a].moment[1]) + std::fabs(sites[a].moment[2]) < 0.001f)
                sites[a].moment = sites[b].moment;
            for (std::size_t c = 0; c < sites[a].terms.size() && c < sites[b].terms.size(); ++c)
                if (zero_term(sites[a].terms[c])) sites[a].terms[c] = sites[b].terms[c];
        }
    }
}

// Element symbol from a species name: a leading M or J is removed when the name ends in a digit,
// together with that digit, and the case is set. MMN3 gives Mn, JTB3 gives Tb, and O2- stays as it
// is. M3 gives an empty text, printed as a question mark.
std::string type_symbol(std::string t) {
    t = ktr::trim(t);
    if (t.size() >= 2 && (t[0] == 'M' || t[0] == 'J') && t.back() >= '0' && t.back() <= '9') t = t.substr(1, t.size() - 2);
    if (t.empty()) return t;
    return su::u_case(t.substr(0, 1)) + (t.size() > 1 ? su::l_case(t.substr(1, 1)) + t.substr(2) : std::string());
}

} // namespace

// Builds the table with the model of the phase; basis functions are tested first and take
// precedence over superspace. The result still contains the merged sites, so a caller must skip
// those with keep false.
std::vector<p1_site_type> p1_site_table(int n, int offset) {
    table_builder tb{n, 0, {}};
    if (qp::basis_function_moments(n)) {
        tb.columns = std::max(used_vector_count(n), 1);
        basis_functions(tb, offset);
    } else if (qp::sup_spc(n)) {
        tb.columns = std::clamp(qp::kinfo(n).nq, 0, max_sets);
        superspace(tb, offset);
    } else {
        tb.columns = std::max(used_vector_count(n), 1);
        fourier(tb, offset);
    }
    merge(tb.sites);
    return tb.sites;
}

// Writes the file of phase n for pattern p, whose index selects the cell. Nothing is written when
// the phase has no propagation vector in use or when none of them needs a modulation.
void write_mcif_ssp_p1(int n, int offset, int p) {
    const int nk = used_vector_count(n);
    if (qp::nvk(n) == 0 || nk <= 0) return;
    if (qp::sup_spc(n) && qp::kinfo(n).nq > max_sets) {
        qm_output_files::p1_refused(" => The superspace magnetic CIF in P1 of phase " + phase_number_text(n) +
                                    " is not written: its " + ktr::format("(i0)", qp::kinfo(n).nq) +
                                    " sets of modulation coefficients are more than the 6 it takes");
        return;
    }
    // The tolerance for whole numbers is global, so it is saved here and must be restored on every
    // return after this point. The site table below is built under the looser or tighter value set
    // here.
    const float tolerance = mg::epss;
    mg::set_epsg_sp(0.0003f);
    std::vector<int> modulated;
    for (int j = 1; j <= nk; ++j) {
        const v3 k = vector_k(n, j);
        // k = (0,0,0.5) has a whole 2k and is left out; k = (0,0,0.25) gives 0.5 and counts as a
        // modulation.
        if (!integral({2.0f * k[0], 2.0f * k[1], 2.0f * k[2]})) modulated.push_back(j);
    }
    const int d = static_cast<int>(modulated.size());
    if (d == 0) {
        mg::set_epsg_sp(tolerance);
        return;
    }
    const std::string file = quelmark_inout::output_name(quelmark_inout::output_kind::superspace_p1_cif, 0, n);
    std::vector<p1_site_type> sites = p1_site_table(n, offset);
    // The Fourier terms of the sites: one per propagation vector k_j (its
    // column j, the wave vector j), or for a superspace phase one per set of
    // modulation coefficients Q_q (its column q), every harmonic of the
    // phase (k, 2k, k1 + k2, ...): the wave vector Q_q = sum_j q_j k_j,
    // listed with its coefficients as Fourier wave vector q.
    const bool harmonics = qp::sup_spc(n);
    const int nsets = harmonics ? std::clamp(qp::kinfo(n).nq, 0, max_sets) : 0;
    // Same array as in superspace, with 0 when it is not allocated or the indices exceed it.
    auto coefficient = [&](int j, int q) {
        const auto& qc = qp::kinfo(n).q_coeff;
        return qc.allocated() && j <= qc.ubound(1) && q <= qc.ubound(2) ? qc(j, q) : 0;
    };
    // (wave-vector id, column of the table) of every Fourier term.
    std::vector<std::pair<int, int>> terms;
    if (harmonics)
        for (int q = 1; q <= nsets; ++q) terms.emplace_back(q, q);
    else
        for (const int j : modulated) terms.emplace_back(j, j);

    const int unit = open_output(file, 0, "superspace magnetic CIF file in P1");
    auto put = [unit](std::string_view r) { ktr::write_line(unit, r); };
    const std::string hashes(72, '#');
    put(hashes);
    put("###      Quelmark-generated Simple CIF (version: October 2025)       ###");
    put("###      Simple CIF for structure visualization and exchange         ###");
    put(hashes);
    put("# This is a simple mCIF in P1");
    put("# MagCIF file for: " + ktr::trim(krsl_io_formats::cif_text(qp::phsnm(n).view())));
    std::string dt(80, ' ');
    krsl_globaldeps::write_date_time(dt);
    put(ktr::trim(dt));
    put(" ");
    put("data_" + cif_block_name(file));
    put("");
    put("_Neel_temperature  ?");
    put("_magn_diffrn_temperature  ?");
    put("_exptl_crystal_magnetic_properties_details");
    put(";");
    put(";");
    put(" ");
    static const char* numbers[3] = {"1.1.1.1", "1.2.1.1", "1.3.1.1"};
    static const char* names[3] = {"P1(abg)0", "P1(a1,b1,g1)0(a2,b2,g2)0", "P1(a1,b1,g1)0(a2,b2,g2)0(a3,b3,g3)0"};
    // Names exist for one to three modulation vectors; beyond that the two items are omitted,
    // which also keeps the index within the tables.
    if (d <= 3) {
        put(std::string("_space_group_magn.ssg_number       \"  ") + numbers[d - 1] + " \"");
        put(std::string("_space_group_magn.ssg_name         \"  ") + names[d - 1] + " \" ");
    }
    put("_space_group_magn.point_group_name \"    1 \"");
    put("_parent_space_group.IT_number          1 ");
    put("");
    put(" ");
    put(" ");
    // Identity in 3 + d dimensions, such as x1,x2,x3,x4,x5 for d = 2. It is the one operation and
    // the one centring listed, because the images and the lattice copies are written as separate
    // sites.
    std::string identity = "   x1,x2,x3";
    for (int a = 4; a <= 3 + d; ++a) identity += ",x" + ktr::format("(i0)", a);
    put("loop_");
    put("    _space_group_symop_magn_ssg_operation.id");
    put("    _space_group_symop_magn_ssg_operation.algebraic");
    put(ktr::format("(i4,a)", 1, identity + ",+1"));
    put("");
    put("loop_");
    put("    _space_group_symop_magn_ssg_centering.id");
    put("    _space_group_symop_magn_ssg_centering.algebraic");
    put(ktr::format("(i4,a)", 1, identity + ",+1"));
    put("");
    put("");
    static const char* cell_names[6] = {"_cell_length_a    ", "_cell_length_b    ", "_cell_length_c    ",
                                        "_cell_angle_alpha ", "_cell_angle_beta  ", "_cell_angle_gamma "};
    std::string t[6];
    // A cell constant tied to a refined parameter is printed with its value and standard
    // deviation, any other from the stored cell of pattern p without one.
    auto refined = [&](int c) {
        const int m = qp::cell_parameter(n, c, p);
        return m != 0 ? cif_number(qp::valx(m), qp::svalx(m)) : cif_number(qp::savec(n, c, p), 0.0f);
    };
    for (int c = 1; c <= 6; ++c) t[c - 1] = refined(c);
    // For these values of numspg b repeats the text of a, deviation included, and the angles are
    // printed from the stored cell without deviations.
    if (qp::numspg(n) >= 8 && qp::numspg(n) <= 12) {
        t[1] = t[0];
        for (int c = 4; c <= 6; ++c) t[c - 1] = cif_number(qp::savec(n, c, p), 0.0f);
    }
    for (int c = 0; c < 6; ++c) put(cell_names[c] + t[c]);
    put("");
    put(ktr::format("(a,i4)", "_cell_modulation_dimension ", d));
    put(" ");
    put("loop_");
    put("_cell_wave_vector_seq_id");
    put("_cell_wave_vector_x");
    put("_cell_wave_vector_y");
    put("_cell_wave_vector_z");
    // The identifier is the number of the vector in the phase, so it can have gaps: if only vector
    // 2 is modulated, the single row is numbered 2. The Fourier terms of a phase that is not
    // superspace refer to the same number.
    for (const int j : modulated) {
        std::string row;
        for (int c = 1; c <= 3; ++c) {
            const int l = qp::lvk(n, j, c);
            row += "  " + cif_number(qp::pvk(n, j, c), l != 0 ? qp::svalx(l) : 0.0f);
        }
        put(ktr::format("(i3,a)", j, row));
    }
    if (harmonics && nsets > 0) {
        put("");
        put("loop_");
        put("    _atom_site_Fourier_wave_vector.seq_id");
        for (int m = 1; m <= d; ++m) put("    _atom_site_Fourier_wave_vector.q" + ktr::format("(i0)", m) + "_coeff");
        for (int q = 1; q <= nsets; ++q) {
            std::string row = ktr::format("(i3)", q);
            // One column per listed vector, in the order of the loop above. With a single vector
            // k, the harmonic 2k is written with the coefficient 2.
            for (const int j : modulated) row += ktr::format("(i4)", coefficient(j, q));
            put(row);
        }
    }

    // Labels and types of the kept sites.
    std::string reference = sites.empty() ? std::string() : sites.front().label.substr(0, 8);
    // The copies of an atom are numbered from 1, as in Fe1_1, Fe1_2, and the count restarts when
    // the label changes. Sites dropped by merge are skipped first, so they leave no gap.
    int counter = 0;
    for (p1_site_type& s : sites) {
        if (!s.keep) continue;
        if (s.label != reference) {
            reference = s.label;
            counter = 0;
        }
        s.label = su::pack_string(ktr::trim(s.label) + "_" + ktr::format("(i5)", ++counter));
        s.type = type_symbol(s.type);
    }
    // Without a kept site the loops of atoms, moments and Fourier terms are omitted, since a loop
    // with headings and no rows is not valid CIF.
    const bool any = std::any_of(sites.begin(), sites.end(), [](const p1_site_type& s) { return s.keep; });
    if (any) {
        put("loop_");
        for (const char* h : {"_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
                              "_atom_site_fract_z", "_atom_site_occupancy"})
            put(h);
        // The occupancy is written as 1.0 for every site, not taken from the model.
        for (const p1_site_type& s : sites)
            if (s.keep)
                put(ktr::format("(a15,a6,3f14.5,f8.4)", ktr::padded(krsl_io_formats::cif_value(s.label), 15), s.type.empty() ? "?" : s.type, s.x[0],
                                s.x[1], s.x[2], 1.0f));
        put("");
        put("loop_");
        for (const char* h : {"_atom_site_moment.id", "_atom_site_moment.label", "_atom_site_moment.crystalaxis_x",
                              "_atom_site_moment.crystalaxis_y", "_atom_site_moment.crystalaxis_z"})
            put(h);
        for (std::size_t i = 0; i < sites.size(); ++i) {
            const p1_site_type& s = sites[i];
            if (!s.keep) continue;
            std::string text = " ";
            for (std::size_t c = 0; c < 3; ++c) append_item(text, cif_number(s.moment[c], 0.0f));
            // The identifier is the position in the full table, so merged sites leave gaps in the
            // numbering.
            put(ktr::format("(i5,a)", static_cast<int>(i) + 1, " " + ktr::padded(krsl_io_formats::cif_value(s.label), 15) + "   " + ktr::trim(text)));
        }
        // The Fourier terms in two loops joined by their identifiers: the
        // term (site, axis, wave vector) and its cosine and sine amplitudes,
        // since readers take one category per loop.
        struct fourier_row {
            std::string term, amplitudes;
        };
        std::vector<fourier_row> rows;
        static const char* axes[3] = {" x", " y", " z"};
        for (const p1_site_type& s : sites) {
            if (!s.keep) continue;
            // Three rows per site and term, one for each axis: two kept sites with one vector give
            // 6 rows. Zero amplitudes are listed too, and a column outside the site's table reads
            // as zero.
            for (const auto& [j, col] : terms) {
                for (std::size_t c = 0; c < 3; ++c) {
                    const cf v = col >= 1 && col <= static_cast<int>(s.terms.size()) ? s.terms[static_cast<std::size_t>(col - 1)][c] : cf{};
                    // Number shared by the two loops below; both texts are stored in one row so
                    // that they cannot get out of step.
                    const int id = static_cast<int>(rows.size()) + 1;
                    const std::string text = " " + ktr::format("(a,i3)", krsl_io_formats::cif_value(s.label) + axes[c] + " ", j);
                    std::string amp;
                    append_item(amp, cif_number(v.real(), 0.0f));
                    append_item(amp, cif_number(v.imag(), 0.0f));
                    rows.push_back({ktr::format("(i5,a)", id, "  " + ktr::trim(text)), ktr::format("(i5,a)", id, " " + amp)});
                }
            }
        }
        // Empty for a superspace phase without modulation sets; the two loops are then left out.
        if (!rows.empty()) {
            put("");
            put("loop_");
            for (const char* h : {"    _atom_site_moment_Fourier.id", "    _atom_site_moment_Fourier.atom_site_label",
                                  "    _atom_site_moment_Fourier.axis", "    _atom_site_moment_Fourier.wave_vector_seq_id"})
                put(h);
            for (const fourier_row& r : rows) put(r.term);
            put("");
            put("loop_");
            for (const char* h : {"    _atom_site_moment_Fourier_param.id", "    _atom_site_moment_Fourier_param.cos",
                                  "    _atom_site_moment_Fourier_param.sin"})
                put(h);
            for (const fourier_row& r : rows) put(r.amplitudes);
        }
    }
    put("");
    ktr::close_unit(unit);
    mg::set_epsg_sp(tolerance);
}

} // namespace quelmark_to_cif
