// qm_structure_factors::stfac: per atom the scattering factor (Gaussian
// coefficients plus f', a tabulated curve, a neutron scattering length, or
// the Mott-Bethe electron factor), the isotropic factor, then per operator
// the anisotropic factor and the phase; the complex atom sum in double
// precision; the derivatives assembled per atom after the loop.  An atom of
// negative species is an object: its form factor (shaped object, "ANOM",
// or the aspherical "SASH" atom) multiplies each operator term, and the
// derivatives of the form factor by the atom's slots 19..80 join those of
// the operator sums.
#include "sfac/QM_Structure_Factors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "sfac/QM_Look_Scatt.h"
#include "sfac/QM_Structure_Factors_Modes.h"
#include "sfac/QM_Structure_Factors_Objects.h"

namespace qm_structure_factors {

namespace {

namespace qp = quelmark_params;
namespace m3d = krsl_math_3d;

constexpr float twopi = 6.2831855f;
constexpr double fourpi = 12.566370614359172;

// Slots that carry per-operator derivative sums: the coordinates and the
// six anisotropic coefficients.
constexpr std::array<int, 9> dslots{1, 2, 3, 13, 14, 15, 16, 17, 18};

// Per atom: the four operator sums, the weights, and the derivative sums of
// each slot of dslots (D_Cr, D_Ci, D_Sr, D_Si).
struct atom_sums {
    float cr = 0, ci = 0, sr = 0, si = 0;
    float fp = 0, fpp = 0;  // F' and F'': f o T_iso and f'' o T_iso
    float fp1 = 0, fpp1 = 0; // the same without the occupancy
    std::array<std::array<float, 4>, dslots.size()> d{};
    int obj = -1; // the atom's entry in the object store, when it is an object with refined slots
};

using detail::first_object_slot;
using detail::object_sums;
constexpr int last_slot = detail::last_object_slot;
// One store a thread: reflections may be computed by several at once.
std::vector<object_sums>& object_store() {
    thread_local std::vector<object_sums> w;
    return w;
}

// Working storage, reused between calls and cleared for each one (without
// derivatives only the operator sums and the object entry, the rest being
// set before it is read or not read at all).
std::vector<atom_sums>& work(int natom, bool derivatives) {
    thread_local std::vector<atom_sums> w;
    const auto count = static_cast<std::size_t>(std::max(natom, 0));
    if (derivatives) {
        w.assign(count, atom_sums{});
    } else {
        w.resize(count);
        for (atom_sums& a : w) {
            a.cr = a.ci = a.sr = a.si = 0.0f;
            a.obj = -1;
        }
    }
    return w;
}

} // namespace

namespace detail {

void fixed_part(int n, int nr, int iph, double& aa, double& bb, double& a1, double& b1) {
    const int irf = qp::irf(iph, n);
    if (irf == 3 || irf == -4) {
        const double fl = qp::flat(iph);
        const double as = qp::asfa(nr, n) / fl, bs = qp::bsfa(nr, n) / fl;
        aa += as;
        bb += bs;
        a1 += as;
        b1 += bs;
    } else {
        qp::asfa(nr, n) = static_cast<float>(qp::flat(iph) * aa);
        qp::bsfa(nr, n) = static_cast<float>(qp::flat(iph) * bb);
    }
}

object_sums* object_entry(std::vector<object_sums>& store, std::size_t& used, int g) {
    std::vector<int> slots;
    for (int slot = first_object_slot; slot <= last_object_slot; ++slot)
        if (qp::lp(g, slot) != 0) slots.push_back(slot);
    if (slots.empty()) return nullptr;
    if (store.size() <= used) store.emplace_back();
    object_sums* e = &store[used++];
    e->d.fill({0.0f, 0.0f, 0.0f, 0.0f});
    e->slots = std::move(slots);
    return e;
}

std::array<double, 6> atom_betas(int g) {
    return {qp::xl(g, 13), qp::xl(g, 14), qp::xl(g, 15), qp::xl(g, 16), qp::xl(g, 17), qp::xl(g, 18)};
}

bool betas_refined(int g) {
    for (int slot = 13; slot <= 18; ++slot)
        if (qp::lp(g, slot) != 0) return true;
    return false;
}

// Scattering factor and anomalous term of global atom g in pattern n.
void scattering_factor(int n, int iph, int g, float s2, bool final_calc, float& f, float& fpp) {
    const int k = qp::ptr(g, 1, n);
    if (k <= 0) {
        f = 1.0f;
        fpp = 0.0f;
        return;
    }
    const int nsc = qp::nscat(n);
    if (nsc < 0 && k <= -nsc && qp::npsc(k, n) > 0) {
        float v = 1.0f;
        look_scatt::sfint(n, 2000.0f * std::sqrt(s2), k, v);
        f = v + qp::dfp(k, n);
    } else {
        // Coefficients 1..9 of the species (the two ends checked).
        (void)qp::ac(1, k, n), (void)qp::ac(9, k, n);
        const auto ac = [&](int c) { return qp::ac.u(c, k, n); };
        // A Gaussian of coefficient 0 adds 0 (the species of neutrons, whose
        // coefficients are all 0 and whose length is f'): its exponential
        // is not taken.
        const auto gaussian = [&](int c) { return ac(c) == 0.0f ? 0.0f : ac(c) * std::exp(-ac(c + 1) * s2); };
        f = ac(9) + gaussian(1) + gaussian(3) + gaussian(5) + gaussian(7) + qp::dfp(k, n);
        if (std::abs(qp::jtyp(iph, n)) == 4 && s2 > 0.0f) f = 0.023934f * (qp::ac(11, k, n) - f) / s2;
    }
    fpp = final_calc ? 0.0f : qp::dfpp(k, n);
}

} // namespace detail

void stfac(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const m3d::vec3_sp& h, float s2,
           float& f2, bool final_calc) {
    detail::nuclear_kernel(n, nr, iph, nsym, natom, offset, icent, h, s2, f2, final_calc, false);
}

void detail::nuclear_kernel(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const m3d::vec3_sp& h,
                            float s2, float& f2, bool final_calc, bool modes) {
    const bool wants = qp::maxs != 0 && std::abs(qp::icryg) < 2 && !qp::stfac_nref(iph) && !final_calc;
    std::vector<atom_sums>& w = work(natom, wants);
    const bool acentric = icent != 2;
    double a1 = 0, a2 = 0, b1 = 0, b2 = 0, c1 = 0, c2 = 0, d1 = 0, d2 = 0;
    const auto& group = qp::spgr(iph);
    std::vector<object_sums>& objects = object_store();
    std::size_t nobj = 0;
    // The derivatives of an object's form factor (cleared by the form
    // factor routines at each use).
    thread_local slot_table dxir, dxii;
    struct species_factor {
        int species;
        float f, fpp;
    };
    thread_local std::vector<species_factor> factors;
    factors.clear();
    // What every atom reads of operator m: h R_m (the indices rotated) and
    // h . t_m, formed once a call (in the order the phase sums them).
    struct operator_terms {
        float h1, h2, h3, ht;
    };
    thread_local std::vector<operator_terms> ops;
    ops.clear();
    for (int m = 1; natom > 0 && m <= nsym; ++m) {
        const auto& op = group.operators(m);
        m3d::mat3_i rot;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) rot(r, c) = op.rot(r, c);
        const m3d::vec3_sp hh = m3d::matvec(m3d::transpose(rot), h);
        ops.push_back({hh(1), hh(2), hh(3), h(1) * op.tr(1) + h(2) * op.tr(2) + h(3) * op.tr(3)});
    }
    // The atoms' records read below: the corners checked once, every element
    // between them read unchecked (atoms offset + 1 .. offset + natom, slots
    // 1 .. 18, In and Fin).
    if (natom > 0) {
        (void)qp::xl(offset + 1, 1), (void)qp::xl(offset + natom, 18);
        (void)qp::ptr(offset + 1, 1, n), (void)qp::ptr(offset + natom, 1, n);
        (void)qp::isap(1, offset + 1), (void)qp::isap(2, offset + natom);
    }
    for (int i = 1; i <= natom; ++i) {
        const int g = i + offset;
        atom_sums& at = w[static_cast<std::size_t>(i - 1)];
        const mode_atom_type* ma = modes ? &mode_atom(g) : nullptr;
        const float x = ma ? ma->x[0] : qp::xl.u(g, 1), y = ma ? ma->x[1] : qp::xl.u(g, 2),
                    z = ma ? ma->x[2] : qp::xl.u(g, 3);
        const float tiso = std::exp(-qp::xl.u(g, 4) * s2);
        const int species = qp::ptr.u(g, 1, n);
        // The scattering factor depends on the atom only through its
        // species: atoms of a species met before in this call take its value.
        float f = 1.0f, fpp = 0.0f;
        std::size_t known = 0;
        while (known < factors.size() && factors[known].species != species) ++known;
        if (known < factors.size()) {
            f = factors[known].f;
            fpp = factors[known].fpp;
        } else {
            detail::scattering_factor(n, iph, g, s2, final_calc, f, fpp);
            factors.push_back({species, f, fpp});
        }
        const float b11 = qp::xl.u(g, 13), b22 = qp::xl.u(g, 14), b33 = qp::xl.u(g, 15);
        const float b12 = qp::xl.u(g, 16), b13 = qp::xl.u(g, 17), b23 = qp::xl.u(g, 18);
        // exp(-0) is 1 exactly: an atom without anisotropic terms needs no
        // exponential per operator.
        const bool aniso = b11 != 0.0f || b22 != 0.0f || b33 != 0.0f || b12 != 0.0f || b13 != 0.0f || b23 != 0.0f;
        // The derivative sums of the coordinates and of the betas are formed
        // only when a parameter reads them (refined, or passed to the
        // amplitudes of modes).
        bool coords_read = false, betas_read = false;
        if (wants) {
            const bool mode_moves = ma && !ma->dx.empty();
            const bool betas = qp::n_t(g) >= 2;
            for (int slot = 1; slot <= 3; ++slot) coords_read = coords_read || qp::lp(g, slot) != 0 || mode_moves;
            for (int slot = 13; slot <= 18; ++slot) betas_read = betas_read || (betas && qp::lp(g, slot) != 0);
        }
        const bool object = species < 0;
        const bool sash = object && qp::ntyp(g) == "SASH";
        object_sums* os = nullptr;
        if (object && wants) { // N_t 4 or 5, or -4 and -5 (objects without betas)
            os = detail::object_entry(objects, nobj, g);
            if (os) at.obj = static_cast<int>(nobj - 1);
        }
        int m1 = qp::isap.u(1, g), m2 = qp::isap.u(2, g);
        if (m1 == 0 || m2 == 0) {
            m1 = 1;
            m2 = nsym;
        }
        // In and Fin come from the atom line: only operators of the reduced
        // list take part (a range beyond it keeps the operators it holds).
        m1 = std::max(m1, 1);
        m2 = std::min(m2, nsym);
        // The anisotropic temperature factor and the phase of operator om.
        const auto temperature = [&](const operator_terms& om) {
            const float h1 = om.h1, h2 = om.h2, h3 = om.h3;
            return aniso ? std::exp(-(b11 * h1 * h1 + b22 * h2 * h2 + b33 * h3 * h3 + 2.0f * b12 * h1 * h2 +
                                      2.0f * b13 * h1 * h3 + 2.0f * b23 * h2 * h3))
                         : 1.0f;
        };
        const auto phase = [&](const operator_terms& om) {
            return twopi * (om.ht + om.h1 * x + om.h2 * y + om.h3 * z);
        };
        const bool plain = !wants && !object;
        if (plain) {
            // An atom without derivatives or form factor (fr = 1, fi = 0):
            // the real sums alone (the imaginary ones stay +0, as cleared),
            // and with the inversion at the origin only the cosines.
            // (The sums in locals, which the calls of cos and sin cannot
            // reach, rather than in the atom's record re-read after each.)
            float cr = at.cr, sr = at.sr;
            for (int m = m1; m <= m2; ++m) {
                const operator_terms& om = ops[static_cast<std::size_t>(m - 1)];
                const float ta = temperature(om), psi = phase(om);
                if (acentric) {
                    const float cs = std::cos(psi), sn = std::sin(psi);
                    cr += ta * cs;
                    sr += ta * sn;
                } else {
                    cr += ta * std::cos(psi);
                }
            }
            at.cr = cr;
            at.sr = sr;
        }
        for (int m = m1; !plain && m <= m2; ++m) {
            const operator_terms& om = ops[static_cast<std::size_t>(m - 1)];
            const float h1 = om.h1, h2 = om.h2, h3 = om.h3;
            const m3d::vec3_sp hh{h1, h2, h3};
            const float ta = temperature(om);
            float fr = 1.0f, fi = 0.0f;
            if (object) {
                slot_table* tr = wants ? &dxir : nullptr;
                slot_table* ti = wants ? &dxii : nullptr;
                if (sash) spher_ffactor(n, iph, species, g, s2, hh, fr, fi, tr, ti, !final_calc);
                else form_factor(n, iph, species, g, s2, hh, fr, fi, tr, ti, !final_calc);
            }
            const float psi = phase(om);
            const float cs = std::cos(psi), sn = std::sin(psi);
            const float cr = ta * fr * cs, ci = ta * fi * cs, sr = ta * fr * sn, si = ta * fi * sn;
            at.cr += cr;
            at.ci += ci;
            if (acentric) {
                at.sr += sr;
                at.si += si;
            }
            if (!wants) continue;
            if (os) {
                // D = -(derivative of the operator sums): -dF_r T_a cos(psi), ...
                const float tc = ta * cs, ts = ta * sn;
                for (int slot : os->slots) {
                    auto& d = os->d[static_cast<std::size_t>(slot - first_object_slot)];
                    const float dr = dxir(slot), di = dxii(slot);
                    d[0] -= dr * tc;
                    d[1] -= di * tc;
                    if (acentric) {
                        d[2] -= dr * ts;
                        d[3] -= di * ts;
                    }
                }
            }
            const std::array<float, 9> q{h1, h2, h3, h1 * h1, h2 * h2, h3 * h3, h1 * h2, h1 * h3, h2 * h3};
            for (std::size_t s = coords_read ? 0 : 3; s < (betas_read ? dslots.size() : 3); ++s) {
                auto& d = at.d[s];
                if (s < 3) {
                    d[0] += sr * q[s];
                    d[1] += si * q[s];
                    if (acentric) {
                        d[2] += cr * q[s];
                        d[3] += ci * q[s];
                    }
                } else {
                    d[0] += cr * q[s];
                    d[1] += ci * q[s];
                    if (acentric) {
                        d[2] += sr * q[s];
                        d[3] += si * q[s];
                    }
                }
            }
        }
        const float o = ma ? ma->occ : qp::xl.u(g, 5);
        at.fp1 = f * tiso;
        at.fpp1 = fpp * tiso;
        at.fp = at.fp1 * o;
        at.fpp = at.fpp1 * o;
        a1 += static_cast<double>(at.fp) * at.cr;
        a2 += static_cast<double>(at.fpp) * at.ci;
        b1 += static_cast<double>(at.fpp) * at.cr;
        b2 += static_cast<double>(at.fp) * at.ci;
        c1 += static_cast<double>(at.fp) * at.si;
        c2 += static_cast<double>(at.fpp) * at.sr;
        d1 += static_cast<double>(at.fpp) * at.si;
        d2 += static_cast<double>(at.fp) * at.sr;
    }

    double aa = a1 - a2 - c1 - c2;
    double bb = b1 + b2 + d2 - d1;
    const int irf = qp::irf(iph, n);
    detail::fixed_part(n, nr, iph, aa, bb, a1, b1);
    const bool exact = (qp::magnitude(irf) == 4 || quelmark_inout::cry_pat(n)) && qp::magnitude(qp::ipow(iph, n)) < 2;
    double fsq;
    if (exact) fsq = aa * aa + bb * bb;
    else fsq = (a1 - a2) * (a1 - a2) + (c1 + c2) * (c1 + c2) + (b1 + b2) * (b1 + b2) + (d2 - d1) * (d2 - d1);
    const double nl = qp::nlatti(iph);
    f2 = static_cast<float>(nl * fsq);
    if (qp::structure_factor_phase_stored(n, iph)) {
        double ph = std::atan2(bb, aa);
        if (ph < 0.0) ph += 2.0 * 3.14159265358979323846;
        qp::phasen(nr, n) = static_cast<float>(ph);
    }
    if (!wants) return;

    const int occupational = qp::n_modes(iph) + qp::nm_modes(iph);
    for (int i = 1; i <= natom; ++i) {
        const int g = i + offset;
        const atom_sums& at = w[static_cast<std::size_t>(i - 1)];
        const double fp = at.fp, fpp = at.fpp;
        const bool betas = qp::n_t(g) >= 2;
        const int last = at.obj >= 0 ? last_slot : betas ? 18 : 5;
        const mode_atom_type* ma = modes ? &mode_atom(g) : nullptr;
        for (int slot = 1; slot <= last; ++slot) {
            if (slot > 5 && slot < 13) continue;
            if (!betas && slot >= 13 && slot <= 18) continue;
            const int num = qp::lp(g, slot);
            // A coordinate or occupancy that is not refined itself passes its
            // derivative to the amplitudes that move it.
            const bool to_modes = num == 0 && ma && (slot <= 3 ? !ma->dx.empty() : slot == 5 && !ma->docc.empty());
            if (num == 0 && !to_modes) continue;
            // The value moves by its multiplier times the parameter's shift:
            // the derivative by the parameter is the multiplier times the
            // derivative by the value (a tie y = 2x, b12 = b11/2 of a site).
            const double sg = to_modes ? 1.0 : qp::a(g, slot);
            const double wgt = slot >= 16 && slot <= 18 ? 2.0 : 1.0;
            float bracket = 0.0f;
            double scale = 0.0;
            if (slot == 4 || slot == 5) {
                // The occupancy derivative is taken from the weights without the
                // occupancy, so that it holds at o = 0 as well.
                const double w1 = slot == 4 ? fp : at.fp1, w2 = slot == 4 ? fpp : at.fpp1;
                if (!exact) {
                    bracket = static_cast<float>(w1 * (a1 * at.cr + c1 * at.si + d2 * at.sr + b2 * at.ci) +
                                                 w2 * (b1 * at.cr + d1 * at.si + c2 * at.sr + a2 * at.ci));
                    scale = slot == 4 ? -2.0 * s2 * nl * sg : 2.0 * nl * sg;
                } else {
                    const double cmr = at.cr - at.si, spc = at.sr + at.ci;
                    bracket = static_cast<float>(aa * (w1 * cmr - w2 * spc) + bb * (w2 * cmr + w1 * spc));
                    scale = slot == 4 ? -2.0 * s2 * nl * sg : 2.0 * nl * sg;
                }
            } else {
                const std::size_t s = slot <= 3    ? static_cast<std::size_t>(slot - 1)
                                      : slot <= 18 ? static_cast<std::size_t>(slot - 10)
                                                   : static_cast<std::size_t>(slot - first_object_slot);
                const auto& d = slot <= 18 ? at.d[s] : objects[static_cast<std::size_t>(at.obj)].d[s];
                const double dcr = d[0], dci = d[1], dsr = d[2], dsi = d[3];
                if (slot <= 3) {
                    if (!exact)
                        bracket = static_cast<float>(fp * (-a1 * dcr + c1 * dsi + d2 * dsr - b2 * dci) +
                                                     fpp * (-b1 * dcr + d1 * dsi + c2 * dsr - a2 * dci));
                    else
                        bracket = static_cast<float>(-aa * (fp * (dcr + dsi) + fpp * (dsr - dci)) -
                                                     bb * (fpp * (dcr + dsi) - fp * (dsr - dci)));
                    scale = fourpi * nl * sg;
                } else {
                    if (!exact) {
                        bracket = static_cast<float>(fp * (a1 * dcr + c1 * dsi + d2 * dsr + b2 * dci) +
                                                     fpp * (b1 * dcr + d1 * dsi + c2 * dsr + a2 * dci));
                        scale = -2.0 * nl * sg * wgt;
                    } else {
                        bracket = static_cast<float>(-aa * (fp * (dcr - dsi) - fpp * (dci + dsr)) -
                                                     bb * (fpp * (dcr - dsi) + fp * (dci + dsr)));
                        scale = 2.0 * nl * sg * wgt;
                    }
                }
            }
            if (!to_modes) {
                qp::deriv(num) += static_cast<float>(scale * bracket);
            } else if (slot <= 3) {
                for (const mode_term_type& t : ma->dx)
                    add_amplitude_derivative(iph, 0, t.k, t.d[static_cast<std::size_t>(slot - 1)] * scale * bracket);
            } else {
                for (const mode_term_type& t : ma->docc)
                    add_amplitude_derivative(iph, occupational, t.k, t.d[0] * scale * bracket);
            }
        }
    }
}

} // namespace qm_structure_factors
