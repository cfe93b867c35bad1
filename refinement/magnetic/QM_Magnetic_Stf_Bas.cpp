// qm_magnetic_stf::calmag_bas and calmag_basnd: the magnetic structure
// factor of a phase whose moments are combinations of the basis functions of
// irreducible representations (Bertaut, Acta Cryst. A24 (1968) 217): the
// Fourier component of the moment at the position operator g generates is
//   m_g = sum_j gamma_j b_j(g),  gamma_j = c C_j (real) or -i sigma c C_j (imaginary),
//   b_j(g) = basr_j(g) - i sigma sigma_c basi_j(g),
// and M(h) = p sum_atoms w sum_g m_g e^{i phi_g}, phi_g = 2 pi (H_g.x + h.t_g + sigma MagPh).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "magnetic/QM_Magnetic_Stf_Common.h"
#include "model/QM_Globals.h"
#include "sfac/QM_Look_Scatt.h"

namespace qm_magnetic_stf {

namespace {

namespace qp = quelmark_params;
using namespace detail;
using cd = std::complex<double>;

// Column of coefficient C_j (j = 1 .. 9).
constexpr int coefficient_column(int j) { return j <= 6 ? 5 + j : 6 + j; }

// Sums of one contributing atom, held until the second pass because the gradient of |M_perp|^2
// exists only once all atoms are in M. They leave out the weights, and dcoef also the factor c, so
// the second pass only scales them and never repeats the operator loop.
struct bas_terms {
    int g = 0;
    double w = 0.0, w0 = 0.0;
    cvec3 v{};                       // sum_g V_g
    std::array<cvec3, 3> dpos{};     // sum_g 2 pi i H_gj V_g
    std::array<cvec3, 9> dcoef{};    // sum_g D eps_j b_j(g) e^{i phi_g}
};

cvec3 rotate(const mat3d& d, const cvec3& v) {
    cvec3 r{};
    for (std::size_t i = 0; i < 3; ++i) r[i] = d[i][0] * v[0] + d[i][1] * v[1] + d[i][2] * v[2];
    return r;
}

// The first pass builds M atom by atom, perpendicular_square turns it into an intensity and a
// gradient, and the second pass projects the derivative of each atom on that gradient. Derivs also
// selects the form factor: computed here when true, read from the table when false, in which case
// the table must already hold the rows of this reflection.
template <bool Derivs>
void basis_kernel(int n, int first, int nr, int iph, int nsym, int natom, int offset, int icent,
                  const krsl_math_3d::vec3_sp& h, float s2, float& f2m, const magnetic_options& opt,
                  std::optional<int> k_number) {
    int ic = icent;
    // The bound on nsym + 1 is tested before inv_temp is indexed with it. When the operator after
    // the nsym first ones carries -1, ic drops to 1, which keeps the imaginary part of M and
    // selects the full prefactor.
    if (anti_centre_kind(iph, !Derivs) && icent == 2 && nsym + 1 <= qp::N_EQ && qp::inv_temp(iph, nsym + 1) == -1)
        ic = 1;
    reflection_frame f;
    make_frame(f, n, nr, iph, nsym, ic, h, s2, opt, k_number);
    f2m = 0.0f;
    // The first call of a cycle: the refined magnetic phases reduced to their fractional part.
    if (qp::ifirst(2, iph) == 0) {
        // MagPh enters as a phase in cycles, so removing whole cycles leaves M unchanged: 1.25
        // becomes 0.25 and -1.25 becomes -0.25. The flag set afterwards keeps later calls from
        // repeating this until it is zero again.
        for (int i = 1; i <= natom; ++i)
            if (qp::lp(offset + i, 12) != 0) qp::xl(offset + i, 12) -= std::trunc(qp::xl(offset + i, 12));
        qp::ifirst(2, iph) = 1;
    }
    const bool wants = Derivs && derivatives_wanted(iph);
    // The arrays for the coefficients hold nine entries, hence the upper limit.
    const int nb = std::clamp(qp::n_bas(iph), 0, 9);
    const double p = prefactor(iph, ic);
    const double sig = f.sigma, ss = static_cast<double>(f.sigma) * f.sigc;
    int set0 = 0;
    // imagr counts the sets within one phase while basr and basi count them over all phases, so
    // the sets of the earlier phases are skipped: with nmagr 2 and -1 before it, set 1 of phase 3
    // is set 4.
    for (int q = 1; q < iph; ++q) set0 += std::abs(qp::nmagr(q));
    const mat3d ident{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    const mat3d dm = unit_matrix(ident, f.side, opt); // the domain rotation of the moments, or 1
    std::array<cd, 9> eps{};
    for (int j = 1; j <= nb; ++j)
        eps[static_cast<std::size_t>(j - 1)] = qp::icompl(j, iph) == 1 ? cd(0.0, -sig) : cd(1.0, 0.0);

    // The basis vectors b_j(g) of each set the atoms use, rotated by the
    // domain, once per call.
    static std::vector<std::vector<cvec3>> bcache;
    // Emptied at each call because the stored vectors depend on the domain, the cell and the signs
    // sigma and sigma_c of this reflection.
    bcache.assign(static_cast<std::size_t>(qp::NIREPS) + 1, {});
    auto basis_of = [&](int set) -> const std::vector<cvec3>& {
        auto& v = bcache[static_cast<std::size_t>(set)];
        if (v.empty()) {
            // At least one element, so that a set without basis functions does not look unfilled
            // at the next atom.
            v.resize(static_cast<std::size_t>(std::max(f.nops * nb, 1)));
            for (int op = 1; op <= f.nops; ++op)
                for (int j = 1; j <= nb; ++j) {
                    cvec3 b{};
                    for (int k = 1; k <= 3; ++k)
                        b[static_cast<std::size_t>(k - 1)] = cd(qp::basr(k, j, set, op), -ss * qp::basi(k, j, set, op));
                    v[static_cast<std::size_t>((op - 1) * nb + j - 1)] = rotate(dm, b);
                }
        }
        return v;
    };
    static std::vector<bas_terms> terms;
    terms.clear();
    cvec3 fsum{};
    for (int i = 1; i <= natom; ++i) {
        const int g = offset + i;
        if (!atom_contributes(iph, g, f.kr)) continue;
        const int set = set0 + qp::imagr(g);
        // An atom without a set, or with one beyond the tables, adds nothing; the test must
        // precede basis_of, which indexes by set.
        if (qp::imagr(g) < 1 || set > qp::NIREPS) continue;
        const vec3d x = atom_position(g, opt);
        std::array<cd, 9> gam{};
        for (int j = 1; j <= nb; ++j)
            gam[static_cast<std::size_t>(j - 1)] = f.c * qp::xl(g, coefficient_column(j)) * eps[static_cast<std::size_t>(j - 1)];
        const double phi0 = qp::xl(g, 12);
        bas_terms at;
        at.g = g;
        for (int op = 1; op <= f.nops; ++op) {
            const vec3d& hh = f.hg[static_cast<std::size_t>(op - 1)];
            const double arg =
                twopi * (hh[0] * x[0] + hh[1] * x[1] + hh[2] * x[2] + f.ht[static_cast<std::size_t>(op - 1)] + sig * phi0);
            const cd ph(std::cos(arg), std::sin(arg));
            cvec3 mg{};
            const std::vector<cvec3>& bs = basis_of(set);
            for (int j = 1; j <= nb; ++j) {
                const cvec3& db = bs[static_cast<std::size_t>((op - 1) * nb + j - 1)];
                const cd gj = gam[static_cast<std::size_t>(j - 1)];
                for (std::size_t k = 0; k < 3; ++k) mg[k] += gj * db[k];
                if (wants) {
                    // The coefficient itself is left out, so the derivative stays available when
                    // C_j is zero.
                    const cd e = eps[static_cast<std::size_t>(j - 1)] * ph;
                    for (std::size_t k = 0; k < 3; ++k) at.dcoef[static_cast<std::size_t>(j - 1)][k] += db[k] * e;
                }
            }
            for (std::size_t k = 0; k < 3; ++k) {
                const cd vg = mg[k] * ph;
                at.v[k] += vg;
                if (wants) {
                    const vec3d& hx = f.hpos[static_cast<std::size_t>(op - 1)];
                    // The phase depends on x_j through 2 pi H_j x_j, so the derivative is V_g
                    // times 2 pi i H_j. hpos rather than hg is used because the refined
                    // coordinates may be those before the domain operation.
                    for (std::size_t j = 0; j < 3; ++j) at.dpos[j][k] += cd(0.0, twopi * hx[j]) * vg;
                }
            }
        }
        const float fm = Derivs ? look_scatt::magnetic_form_factor(n, g, s2) : table_form_factor(first, nr, natom, i);
        // w0 stops short of the occupation factor in column 5, so its derivative needs no division
        // and survives an occupation of zero.
        at.w0 = p * std::exp(-static_cast<double>(qp::xl(g, 4)) * s2) * fm;
        at.w = at.w0 * qp::xl(g, 5);
        for (std::size_t k = 0; k < 3; ++k) fsum[k] += at.w * at.v[k];
        if (wants) terms.push_back(at);
    }
    // With ic other than 1 only the real part of M counts in the intensity and in the gradient.
    const bool with_im = ic == 1;
    vec3d dre{}, dim{};
    const double perp = perpendicular_square(f, fsum, with_im, dre, dim);
    f2m = finish(n, nr, iph, fsum, perp);
    if (!wants) return;

    const double nl = qp::nlatti(iph);
    for (const bas_terms& at : terms) {
        const int g = at.g;
        for (int col = 1; col <= 15; ++col) {
            const int num = qp::lp(g, col);
            if (num == 0) continue;
            cvec3 df{};
            if (col <= 3) {
                // Columns 1 to 3 are the coordinates.
                for (std::size_t k = 0; k < 3; ++k) df[k] = at.w * at.dpos[static_cast<std::size_t>(col - 1)][k];
            } else if (col == 4) {
                // Column 4 stands in exp(-B s^2), which brings down -s^2.
                for (std::size_t k = 0; k < 3; ++k) df[k] = -static_cast<double>(s2) * at.w * at.v[k];
            } else if (col == 5) {
                for (std::size_t k = 0; k < 3; ++k) df[k] = at.w0 * at.v[k];
            } else if (col == 12) {
                for (std::size_t k = 0; k < 3; ++k) df[k] = cd(0.0, twopi * sig) * at.w * at.v[k];
            } else {
                // Inverse of coefficient_column: columns 6 to 11 give j = 1 to 6, and 13 to 15
                // give 7 to 9. Beyond nb no sum was formed, so the column is skipped.
                const int j = col <= 11 ? col - 5 : col - 6;
                if (j > nb) continue;
                for (std::size_t k = 0; k < 3; ++k) df[k] = f.c * at.w * at.dcoef[static_cast<std::size_t>(j - 1)][k];
            }
            double d = 0.0;
            for (std::size_t k = 0; k < 3; ++k) d += dre[k] * df[k].real() + dim[k] * df[k].imag();
            // Added, not assigned, so atoms that share a parameter number sum their parts, each
            // with its own multiplier a. The factor nlatti matches the one finish puts on the
            // intensity.
            qp::deriv(num) += static_cast<float>(nl * qp::a(g, col) * d);
        }
    }
}

} // namespace

void calmag_bas(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h,
                float s2, float& f2m, const magnetic_options& opt) {
    // The zero for first is never read, since this instance computes its form factors directly.
    basis_kernel<true>(n, 0, nr, iph, nsym, natom, offset, icent, h, s2, f2m, opt, opt.k_number);
}

void calmag_basnd(int n, int first, int nr, int iph, int nsym, int natom, int offset, int icent,
                  const krsl_math_3d::vec3_sp& h, float s2, float& f2m, const magnetic_options& opt) {
    basis_kernel<false>(n, first, nr, iph, nsym, natom, offset, icent, h, s2, f2m, opt, std::nullopt);
}

} // namespace qm_magnetic_stf
