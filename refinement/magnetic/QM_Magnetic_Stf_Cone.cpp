// qm_magnetic_stf::magmod: the conical spiral.  Every atom of the phase
// carries a moment M of fixed length on a cone of half-angle psi about one
// axis u; its ferromagnetic part M cos psi along u scatters into the
// reflections of propagation-vector number 0, its rotating part M sin psi
// into the satellites.  With alpha the angle between the scattering vector
// and the axis, the orientation factor of |M_perp|^2 is sin^2 alpha for the
// axial part and (1 + cos^2 alpha) / 4 for each satellite of the rotating
// part (Izyumov, Naish and Ozerov, Neutron Diffraction of Magnetic
// Materials, 1991, ch. 3; Lyons and Kaplan, Phys. Rev. 126 (1962) 540):
//   I = nlatti G(alpha) (A^2 + B^2),  A + iB = sum_i w_i t_i M_i e^{i phi_i},
// t_i = cos psi_i (k number 0) or sin psi_i, phi_i = 2 pi (H.x_i + sigma Phi_i).
// The derivatives by occupancy and moment are formed from the weights
// without them, finite at 0.
#include <algorithm>
#include <cmath>
#include <vector>

#include "magnetic/QM_Magnetic_Stf_Common.h"
#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "sfac/QM_Look_Scatt.h"

namespace qm_magnetic_stf {

namespace {

namespace qp = quelmark_params;
namespace mg = krsl_math_general;
using namespace detail;

constexpr double pi_180 = 0.017453292519943295;

// The cone axis of the phase at the first call of a cycle: the angles of
// the first atom, cone = cmat u, and the derivative vectors of refined angles.
void prepare_cone(int iph, int natom, int offset) {
    if (qp::ifirst(2, iph) != 0) return;
    const int f = offset + 1;
    const double ph = qp::xl(f, 9) * pi_180, th = qp::xl(f, 10) * pi_180;
    qp::phi_h(iph) = static_cast<float>(ph);
    qp::theta_h(iph) = static_cast<float>(th);
    const double sp = std::sin(ph), cp = std::cos(ph), st = std::sin(th), ct = std::cos(th);
    const vec3d u{st * cp, st * sp, ct};
    const vec3d du_phi{-sp * st * pi_180, cp * st * pi_180, 0.0};
    const vec3d du_th{cp * ct * pi_180, sp * ct * pi_180, -st * pi_180};
    auto by_cmat = [&](const vec3d& v, int i) {
        double s = 0.0;
        for (int j = 1; j <= 3; ++j) s += static_cast<double>(qp::cmat(i, j, iph)) * v[static_cast<std::size_t>(j - 1)];
        return static_cast<float>(s);
    };
    for (int i = 1; i <= 3; ++i) {
        qp::cone(i, iph) = by_cmat(u, i);
        if (qp::lp(f, 9) != 0) qp::dcon1(i, iph) = by_cmat(du_phi, i);
        if (qp::lp(f, 10) != 0) qp::dcon2(i, iph) = by_cmat(du_th, i);
    }
    for (int i = 1; i <= natom; ++i) {
        const int g = offset + i;
        if (qp::lp(g, 8) != 0) qp::xl(g, 8) -= std::trunc(qp::xl(g, 8));
    }
    qp::ifirst(2, iph) = 1;
}

struct cone_atom {
    int g = 0;
    double w0 = 0.0;      // the weight without occupancy
    double t = 0.0, dt = 0.0; // cos psi or sin psi, and its derivative by psi (per radian)
    double c = 0.0, s = 0.0;  // cos phi, sin phi
    double ai = 0.0, bi = 0.0;
};

} // namespace

void magmod(int n, int nr, int iph, int natom, int offset, const krsl_math_3d::vec3_i& hkl,
            const krsl_math_3d::vec3_sp& h, float s2, float& f2m, std::optional<int> k_number) {
    f2m = 0.0f;
    const int kr = k_number ? *k_number : qp::ihkl(nr, n);
    const int nv = std::abs(qp::nvk(iph));
    const bool kin = kr >= 1 && kr <= qp::N_EQ;
    const int sigma = (kin && kr > nv / 2 && qp::ibz(iph, kr) == 0) ? 1 : -1;
    // A phase without atoms has no axis: its first atom would be another
    // phase's.
    if (natom < 1) return;
    prepare_cone(iph, natom, offset);
    if (!(s2 > 0.0f)) return;

    const double hmod = 2.0 * std::sqrt(static_cast<double>(s2));
    double hc = 0.0;
    for (int i = 1; i <= 3; ++i) hc += static_cast<double>(h(i)) * qp::cone(i, iph);
    const double ca = hc / hmod;
    const bool axial = kr == 0;
    const double gfac = axial ? std::fabs(1.0 - ca * ca) : 0.25 * (1.0 + ca * ca);
    const double dg = axial ? -2.0 * ca : 0.5 * ca;

    static std::vector<cone_atom> atoms;
    atoms.clear();
    double a = 0.0, b = 0.0;
    for (int i = 1; i <= natom; ++i) {
        const int g = offset + i;
        cone_atom at;
        at.g = g;
        const float psi = qp::xl(g, 7);
        at.t = axial ? mg::cosd_sp(psi) : mg::sind_sp(psi);
        at.dt = axial ? -mg::sind_sp(psi) : mg::cosd_sp(psi);
        const double delta = axial ? 0.0 : sigma * static_cast<double>(qp::xl(g, 8));
        const double phase = twopi * (hkl(1) * static_cast<double>(qp::xl(g, 1)) + hkl(2) * static_cast<double>(qp::xl(g, 2)) +
                                      hkl(3) * static_cast<double>(qp::xl(g, 3)) + delta);
        at.c = std::cos(phase);
        at.s = std::sin(phase);
        at.w0 = std::exp(-static_cast<double>(qp::xl(g, 4)) * s2) * magnetic_prefactor * look_scatt::magnetic_form_factor(n, g, s2);
        const double wtm = at.w0 * qp::xl(g, 5) * at.t * qp::xl(g, 6);
        at.ai = wtm * at.c;
        at.bi = wtm * at.s;
        a += at.ai;
        b += at.bi;
        atoms.push_back(at);
    }
    const double nl = qp::nlatti(iph);
    f2m = static_cast<float>(gfac * (a * a + b * b) * nl);
    if (!derivatives_wanted(iph)) return;

    const double kk = 2.0 * gfac * nl, ff = nl * (a * a + b * b);
    auto add = [&](int g, int j, double d) {
        const int num = qp::lp(g, j);
        if (num >= 1 && num <= qp::maxs) qp::deriv(num) += static_cast<float>(qp::a(g, j) * d);
    };
    for (std::size_t idx = 0; idx < atoms.size(); ++idx) {
        const cone_atom& at = atoms[idx];
        const int g = at.g;
        const double occ = qp::xl(g, 5), mom = qp::xl(g, 6);
        const double cross = b * at.ai - a * at.bi;
        const double along = a * at.ai + b * at.bi;
        // A + iB per unit of the occupancy, and per unit of the moment.
        const double per = a * at.c + b * at.s;
        for (int j = 1; j <= 3; ++j)
            if (qp::lp(g, j) != 0) add(g, j, kk * twopi * hkl(j) * cross);
        if (qp::lp(g, 4) != 0) add(g, 4, -static_cast<double>(s2) * kk * along);
        if (qp::lp(g, 5) != 0) add(g, 5, kk * at.w0 * at.t * mom * per);
        if (qp::lp(g, 6) != 0) add(g, 6, kk * at.w0 * occ * at.t * per);
        if (qp::lp(g, 7) != 0) add(g, 7, kk * at.w0 * occ * mom * per * at.dt * pi_180);
        // The magnetic phase enters only the satellites.
        if (qp::lp(g, 8) != 0 && !axial) add(g, 8, kk * twopi * sigma * cross);
        if (idx == 0) {
            for (int j = 9; j <= 10; ++j) {
                if (qp::lp(g, j) == 0) continue;
                double hd = 0.0;
                for (int i = 1; i <= 3; ++i)
                    hd += static_cast<double>(h(i)) * (j == 9 ? qp::dcon1(i, iph) : qp::dcon2(i, iph));
                add(g, j, ff * dg * hd / hmod);
            }
        }
    }
}

} // namespace qm_magnetic_stf
