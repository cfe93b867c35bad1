// qm_magnetic_stf::calmag and calmag_nd: the magnetic structure factor of a
// phase whose moments are given by their Fourier coefficients S = S_R + i S_I
// (one per atom and propagation vector) with a magnetic phase Phi, the
// magnetic symmetry as sets of magnetic matrices on the operators:
//   M(h) = p c sum_atoms w sum_g R_g S e^{i phi_g} (S* for an appended -k or
//   under the conjugation flag), phi_g = 2 pi [H_g.x + h.t_g + sigma (psi_g + Phi)],
// with the anisotropic factor of each operator (Izyumov, Naish and Ozerov,
// Neutron Diffraction of Magnetic Materials, 1991, ch. 2).  The derivatives
// are those of the value as computed: every operator sum is differentiated
// term by term, the centric doubling and the sign sigma included; a beta
// of an atom through the anisotropic factor e_g of each operator,
// de_g/db_ii = -H_i^2 e_g and de_g/db_ij = -2 H_i H_j e_g at H = H_g.
//
// calmag_helix: the same sum for a helix described in real space (Hel = 2):
// the Fourier component of an atom is S = (Mr R e_x + i Mi R e_y) / 2 with
// R = Rz(Phi) Ry(Theta) Rz(Chi) (Goldstein, Classical Mechanics, 1980,
// sec. 4.4, the z-y-z convention), a helix of amplitudes Mr and Mi in the
// plane R(e_x, e_y).  The derivatives by Mr and Mi are those of S by the
// amplitudes, the unit vectors R e_x and R e_y themselves, finite at 0.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "magnetic/QM_Magnetic_Stf_Common.h"
#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "sfac/QM_Look_Scatt.h"
#include "sfac/QM_Structure_Factors.h"

namespace qm_magnetic_stf {

namespace {

namespace qp = quelmark_params;
namespace mg = krsl_math_general;
namespace sfd = qm_structure_factors::detail;
using namespace detail;

// The moment table of the atoms (components along unit vectors of the cell
// axes), rebuilt at the first call of a cycle for a phase: 0 S_R, 1 S_I, and
// the derivatives of the spherical components: 2 dS_R/dRm, 3 dS_R/dphi,
// 4 dS_R/dtheta, 5 dS_I/dIm, 6 dS_I/dphi, 7 dS_I/dtheta (per degree).  One
// table serves both kernels, which test and set the same first-call flag.
// A helix (Hel = 2) keeps 0 S_R, 1 S_I, 2 dS_R/dMr, 3 .. 5 dS_R/d(Chi, Phi,
// Theta), 6 dS_I/dMi, 7 .. 9 dS_I/d(Chi, Phi, Theta) (per degree), without
// the factor 1/2 of the Fourier component, which the sum applies.
std::vector<std::array<vec3d, 10>>& moment_table() {
    static std::vector<std::array<vec3d, 10>> t(static_cast<std::size_t>(qp::NATS) + 1);
    return t;
}

// a_i sum_j cmat(i, j) v_j: Cartesian to unit-vector components.
vec3d to_cell(int iph, const vec3d& side, const vec3d& v) {
    vec3d r{};
    for (int i = 1; i <= 3; ++i) {
        double s = 0.0;
        for (int j = 1; j <= 3; ++j) s += static_cast<double>(qp::cmat(i, j, iph)) * v[static_cast<std::size_t>(j - 1)];
        r[static_cast<std::size_t>(i - 1)] = side[static_cast<std::size_t>(i - 1)] * s;
    }
    return r;
}

void prepare_helix(int iph, int natom, int offset, const vec3d& side) {
    auto& t = moment_table();
    for (int i = 1; i <= natom; ++i) {
        const int g = offset + i;
        if (qp::lp(g, 12) != 0) qp::xl(g, 12) -= std::trunc(qp::xl(g, 12));
        const double mr = qp::xl(g, 6), mi = qp::xl(g, 7);
        const double chi = deg * qp::xl(g, 8), phi = deg * qp::xl(g, 9), th = deg * qp::xl(g, 10);
        const double cc = std::cos(chi), sc = std::sin(chi), cp = std::cos(phi), sp = std::sin(phi);
        const double ct = std::cos(th), st = std::sin(th);
        // R e_x and R e_y, and their derivatives by Chi, Phi and Theta.
        const vec3d ex{cp * ct * cc - sp * sc, sp * ct * cc + cp * sc, -st * cc};
        const vec3d ey{-cp * ct * sc - sp * cc, cp * cc - sp * ct * sc, st * sc};
        const vec3d ex_phi{-sp * ct * cc - cp * sc, cp * ct * cc - sp * sc, 0.0};
        const vec3d ex_th{-cp * st * cc, -sp * st * cc, -ct * cc};
        const vec3d ey_phi{sp * ct * sc - cp * cc, -sp * cc - cp * ct * sc, 0.0};
        const vec3d ey_th{cp * st * sc, sp * st * sc, ct * sc};
        auto& row = t[static_cast<std::size_t>(g)];
        const vec3d cx = to_cell(iph, side, ex), cy = to_cell(iph, side, ey);
        row[2] = cx;
        row[6] = cy;
        const vec3d dx[3] = {cy, to_cell(iph, side, ex_phi), to_cell(iph, side, ex_th)};
        const vec3d dy[3] = {{-cx[0], -cx[1], -cx[2]}, to_cell(iph, side, ey_phi), to_cell(iph, side, ey_th)};
        for (std::size_t k = 0; k < 3; ++k) {
            row[0][k] = mr * cx[k];
            row[1][k] = mi * cy[k];
            for (std::size_t a = 0; a < 3; ++a) {
                row[3 + a][k] = mr * dx[a][k] * deg;
                row[7 + a][k] = mi * dy[a][k] * deg;
            }
        }
    }
}

void prepare_phase(int iph, int natom, int offset, const vec3d& side) {
    if (qp::ifirst(2, iph) != 0) return;
    if (qp::jhelix(iph) == 2) {
        prepare_helix(iph, natom, offset, side);
        qp::ifirst(2, iph) = 1;
        return;
    }
    auto& t = moment_table();
    const bool spherical = qp::jbt(iph) < 1;
    for (int i = 1; i <= natom; ++i) {
        const int g = offset + i;
        if (qp::lp(g, 12) != 0) qp::xl(g, 12) -= std::trunc(qp::xl(g, 12));
        auto& row = t[static_cast<std::size_t>(g)];
        for (int part = 0; part < 2; ++part) {
            const int c0 = part == 0 ? 6 : 9;
            if (!spherical) {
                row[static_cast<std::size_t>(part)] = {qp::xl(g, c0), qp::xl(g, c0 + 1), qp::xl(g, c0 + 2)};
                continue;
            }
            const float rm = qp::xl(g, c0), ph = qp::xl(g, c0 + 1), th = qp::xl(g, c0 + 2);
            const double cf = mg::cosd_sp(ph), sf = mg::sind_sp(ph), ct = mg::cosd_sp(th), st = mg::sind_sp(th);
            const vec3d u{st * cf, st * sf, ct};
            const vec3d dphi{-st * sf * deg, st * cf * deg, 0.0};
            const vec3d dth{ct * cf * deg, ct * sf * deg, -st * deg};
            const vec3d du = to_cell(iph, side, u);
            const std::size_t b = part == 0 ? 2 : 5;
            row[b] = du;
            row[b + 1] = to_cell(iph, side, dphi);
            row[b + 2] = to_cell(iph, side, dth);
            for (std::size_t k = 0; k < 3; ++k) {
                row[static_cast<std::size_t>(part)][k] = rm * du[k];
                row[b + 1][k] *= rm;
                row[b + 2][k] *= rm;
            }
        }
    }
    qp::ifirst(2, iph) = 1;
}

// Per contributing atom, what the derivative pass reads.
struct atom_terms {
    int g = 0;
    double w = 0.0, w0 = 0.0; // weight, and weight without the occupancy
    mat3d ar{}, br{};         // A_R, B_R as they enter the value
    mat3d acos{}, bsin{};     // the plain cosine and sine sums
    std::array<mat3d, 3> dcos{}, dsin{}; // sum e sin(phi) H_j R, sum e cos(phi) H_j R
    bool betas = false;                  // a beta refined: the sums below formed
    std::array<mat3d, 6> dbcos{}, dbsin{}; // sum (de/db) cos(phi) R, sum (de/db) sin(phi) R
};

template <bool Derivs>
void fourier_kernel(int n, int first, int nr, int iph, int nsym, int natom, int offset, int icent,
                    const krsl_math_3d::vec3_sp& h, float s2, float& f2m, const magnetic_options& opt,
                    std::optional<int> k_number, bool helix = false) {
    reflection_frame f;
    int ic = icent;
    double cextra = 1.0;
    if (helix) {
        // A helix of a nuclear-and-magnetic phase whose centre carries time
        // inversion is summed as an acentric phase over the same operators.
        if (std::abs(qp::jbt(iph)) == 10 && nsym >= 0 && nsym <= qp::N_EQ && qp::inv_temp(iph, nsym) == -1) ic = 1;
    } else if (anti_centre_kind(iph, !Derivs) && icent == 2 && nsym + 1 <= qp::N_EQ &&
               qp::inv_temp(iph, nsym + 1) == -1) {
        // A nuclear-and-magnetic phase whose centre of symmetry carries time
        // inversion: the operators and their anti-inversion images (2 nsym,
        // magnetic matrices mltg + 1 .. 2 mltg) are summed as an acentric phase.
        ic = 1;
        f.nops = 2 * nsym;
        cextra = 0.5;
    }
    make_frame(f, n, nr, iph, nsym, ic, h, s2, opt, k_number);
    if (helix) f.c = 0.5; // the Fourier component of a helix is half its amplitude vector
    const double c = f.c * cextra;
    f2m = 0.0f;
    prepare_phase(iph, natom, offset, f.side);
    const bool wants = Derivs && derivatives_wanted(iph);
    const double ss = static_cast<double>(f.sigma) * f.sigc;
    const bool centric = ic == 2;
    const double p = prefactor(iph, ic);

    // The magnetic matrices of the sets the atoms use, on unit-vector components.
    const int nsets = std::clamp(qp::nmagr(iph), 0, qp::NMAGM);
    static std::vector<std::vector<mat3d>> rmag;
    rmag.assign(static_cast<std::size_t>(nsets) + 1, {});
    auto set_of = [&](int s) -> const std::vector<mat3d>& {
        auto& v = rmag[static_cast<std::size_t>(s)];
        if (v.empty()) {
            v.resize(static_cast<std::size_t>(f.nops));
            for (int g = 1; g <= f.nops; ++g)
                v[static_cast<std::size_t>(g - 1)] = unit_matrix(table_matrix(qp::mvec(iph, s, g)), f.side, opt);
        }
        return v;
    };

    static std::vector<atom_terms> terms;
    terms.clear();
    cvec3 m{};
    const auto& table = moment_table();
    for (int i = 1; i <= natom; ++i) {
        const int g = offset + i;
        if (!atom_contributes(iph, g, f.kr)) continue;
        const int s = qp::imagr(g);
        if (s < 1 || s > nsets) continue;
        const std::vector<mat3d>& rs = set_of(s);
        const vec3d x = atom_position(g, opt);
        const double phi0 = qp::xl(g, 12);
        const std::array<double, 6> betas = sfd::atom_betas(g);
        atom_terms at;
        at.g = g;
        at.betas = wants && sfd::betas_refined(g);
        for (int op = 1; op <= f.nops; ++op) {
            const vec3d& hh = f.hg[static_cast<std::size_t>(op - 1)];
            const double arg = twopi * (hh[0] * x[0] + hh[1] * x[1] + hh[2] * x[2] + f.ht[static_cast<std::size_t>(op - 1)] +
                                        f.sigma * (static_cast<double>(qp::pmag(iph, s, op)) + phi0));
            const double e = sfd::anisotropic_factor(betas, hh);
            const double cs = e * std::cos(arg), sn = e * std::sin(arg);
            const mat3d& r = rs[static_cast<std::size_t>(op - 1)];
            add_scaled(at.acos, r, cs);
            add_scaled(at.bsin, r, sn);
            if (wants) {
                const vec3d& hx = f.hpos[static_cast<std::size_t>(op - 1)];
                for (std::size_t j = 0; j < 3; ++j) {
                    add_scaled(at.dcos[j], r, sn * hx[j]);
                    add_scaled(at.dsin[j], r, cs * hx[j]);
                }
            }
            if (at.betas) {
                const std::array<double, 6> db = sfd::anisotropic_gradient(hh);
                for (std::size_t j = 0; j < 6; ++j) {
                    add_scaled(at.dbcos[j], r, cs * db[j]);
                    add_scaled(at.dbsin[j], r, sn * db[j]);
                }
            }
        }
        at.ar = at.acos;
        at.br = at.bsin;
        if (centric) {
            at.ar = mat3d{};
            add_scaled(at.ar, at.acos, 2.0);
            at.br = mat3d{};
        }
        const float fm = Derivs ? look_scatt::magnetic_form_factor(n, g, s2) : table_form_factor(first, nr, natom, i);
        at.w0 = p * std::exp(-static_cast<double>(qp::xl(g, 4)) * s2) * fm;
        at.w = at.w0 * qp::xl(g, 5);
        const vec3d& sr = table[static_cast<std::size_t>(g)][0];
        const vec3d& si = table[static_cast<std::size_t>(g)][1];
        const vec3d asr = matvec(at.ar, sr), asi = matvec(at.ar, si), bsr = matvec(at.br, sr), bsi = matvec(at.br, si);
        for (std::size_t k = 0; k < 3; ++k)
            m[k] += at.w * c * std::complex<double>(asr[k] + ss * bsi[k], bsr[k] - ss * asi[k]);
        if (wants) terms.push_back(at);
    }
    vec3d dre{}, dim{};
    const double perp = perpendicular_square(f, m, !centric, dre, dim);
    f2m = finish(n, nr, iph, m, perp);
    if (!wants) return;

    const double nl = qp::nlatti(iph);
    const bool spherical = qp::jbt(iph) < 1;
    for (const atom_terms& at : terms) {
        const int g = at.g;
        const vec3d& sr = table[static_cast<std::size_t>(g)][0];
        const vec3d& si = table[static_cast<std::size_t>(g)][1];
        // dM from the derivatives of A_R and B_R (positions, MagPh) and of the weight.
        auto through_sums = [&](const mat3d& da, const mat3d& db, double wt, vec3d& mr, vec3d& mi) {
            const vec3d asr = matvec(da, sr), asi = matvec(da, si), bsr = matvec(db, sr), bsi = matvec(db, si);
            for (std::size_t k = 0; k < 3; ++k) {
                mr[k] = wt * c * (asr[k] + ss * bsi[k]);
                mi[k] = wt * c * (bsr[k] - ss * asi[k]);
            }
        };
        // dM from a derivative of the moment: dS of the real or the imaginary part.
        auto through_moment = [&](const vec3d& ds, bool imaginary, vec3d& mr, vec3d& mi) {
            const vec3d a = matvec(at.ar, ds), b = matvec(at.br, ds);
            for (std::size_t k = 0; k < 3; ++k) {
                mr[k] = imaginary ? at.w * c * ss * b[k] : at.w * c * a[k];
                mi[k] = imaginary ? -at.w * c * ss * a[k] : at.w * c * b[k];
            }
        };
        for (int j = 1; j <= 18; ++j) {
            const int num = qp::lp(g, j);
            if (num == 0) continue;
            vec3d mr{}, mi{};
            if (j >= 13) {
                // A beta: the sums of the value with e_g replaced by its derivative.
                if (!at.betas) continue;
                mat3d da{}, db{};
                add_scaled(da, at.dbcos[static_cast<std::size_t>(j - 13)], centric ? 2.0 : 1.0);
                if (!centric) db = at.dbsin[static_cast<std::size_t>(j - 13)];
                through_sums(da, db, at.w, mr, mi);
            } else if (j <= 3) {
                mat3d da{}, db{};
                add_scaled(da, at.dcos[static_cast<std::size_t>(j - 1)], centric ? -2.0 * twopi : -twopi);
                if (!centric) add_scaled(db, at.dsin[static_cast<std::size_t>(j - 1)], twopi);
                through_sums(da, db, at.w, mr, mi);
            } else if (j == 4) {
                through_sums(at.ar, at.br, -static_cast<double>(s2) * at.w, mr, mi);
            } else if (j == 5) {
                through_sums(at.ar, at.br, at.w0, mr, mi);
            } else if (j == 12) {
                mat3d da{}, db{};
                add_scaled(da, at.bsin, (centric ? -2.0 : -1.0) * twopi * f.sigma);
                if (!centric) add_scaled(db, at.acos, twopi * f.sigma);
                through_sums(da, db, at.w, mr, mi);
            } else if (helix) {
                const auto& row = table[static_cast<std::size_t>(g)];
                if (j == 6) {
                    through_moment(row[2], false, mr, mi);
                } else if (j == 7) {
                    through_moment(row[6], true, mr, mi);
                } else if (j <= 10) {
                    // An angle moves both amplitude vectors.
                    vec3d r1{}, i1{}, r2{}, i2{};
                    through_moment(row[static_cast<std::size_t>(j - 5)], false, r1, i1);
                    through_moment(row[static_cast<std::size_t>(j - 1)], true, r2, i2);
                    for (std::size_t k = 0; k < 3; ++k) {
                        mr[k] = r1[k] + r2[k];
                        mi[k] = i1[k] + i2[k];
                    }
                } else {
                    continue; // column 11 has no role in a helix
                }
            } else {
                const bool imaginary = j >= 9;
                const int k = imaginary ? j - 9 : j - 6; // 0, 1, 2
                vec3d ds{};
                if (!spherical) ds[static_cast<std::size_t>(k)] = 1.0;
                else ds = table[static_cast<std::size_t>(g)][(imaginary ? 5u : 2u) + static_cast<std::size_t>(k)];
                through_moment(ds, imaginary, mr, mi);
            }
            double d = 0.0;
            for (std::size_t k = 0; k < 3; ++k) d += dre[k] * mr[k] + dim[k] * mi[k];
            qp::deriv(num) += static_cast<float>(nl * qp::a(g, j) * d);
        }
    }
}

} // namespace

void calmag(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h,
            float s2, float& f2m, const magnetic_options& opt) {
    fourier_kernel<true>(n, 0, nr, iph, nsym, natom, offset, icent, h, s2, f2m, opt, opt.k_number);
}

void calmag_helix(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h,
                  float s2, float& f2m, const magnetic_options& opt, std::array<float, 6>* interaction) {
    fourier_kernel<true>(n, 0, nr, iph, nsym, natom, offset, icent, h, s2, f2m, opt, opt.k_number, true);
    if (interaction == nullptr) return;
    cvec3 m{};
    for (int i = 1; i <= 3; ++i) m[static_cast<std::size_t>(i - 1)] = qp::mhv(i, nr, n);
    const vec3d hp{h(1), h(2), h(3)};
    *interaction = interaction_vector(iph, m, hp, 0.5 / std::sqrt(static_cast<double>(s2)));
}

void calmag_nd(int n, int first, int nr, int iph, int nsym, int natom, int offset, int icent,
               const krsl_math_3d::vec3_sp& h, float s2, float& f2m, const magnetic_options& opt) {
    fourier_kernel<false>(n, first, nr, iph, nsym, natom, offset, icent, h, s2, f2m, opt, std::nullopt);
}

} // namespace qm_magnetic_stf
