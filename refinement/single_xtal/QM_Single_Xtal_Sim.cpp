// qm_single_xtal::calc_integ_intens_ndev: the simulated integrated
// intensities of a pattern (a simulation run), with the fast nuclear kernels
// over the scattering factors computed once per phase (qm_sim_anl) and the
// kernels without derivatives of the other phase types; see
// QM_Single_Xtal.h.
#include "single_xtal/QM_Single_Xtal.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "model/QM_Globals.h"
#include "model/QM_Cellx.h"
#include "run/QM_InOut.h"
#include "peaks/QM_Extinction_Correction.h"
#include "reflections/QM_Reflections_Integ.h"
#include "sfac/QM_Structure_Factors.h"
#include "rigid_body/QM_Rigid_Body.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "magnetic/QM_Flipr_Ratio.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "sim_anl/QM_Sim_Anl.h"

namespace qm_single_xtal {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ms = qm_magnetic_stf;

namespace {

constexpr int mdom_unit = 30;

// The magnetic F2 of each domain and chiral version of the current reflection.
ktr::fixed_array2<float, 2, qp::MAX_MAGDOM> fn_dom_sim{};

using magnetic_call = std::function<void(const ms::magnetic_options&, float&)>;

// The magnetic part M of a reflection with kernel k: without a domain set
// the kernel's value, mixed with the other chirality by the chiral fraction
// when the phase is chiral (and `chiral_mix`); with a set the population-
// weighted sum over its domains (both chiral versions when the set is
// chiral and `chiral_mix`), the translation handed to the kernel when the
// set has translations.
float magnetic_sum(int ph, int n, const magnetic_call& k, bool chiral_mix) {
    if (qp::nph_magdom(ph) == 0) {
        float fa = 0.0f;
        k({}, fa);
        if (!chiral_mix || qp::chiral(ph) == 0) return fa;
        float fb = 0.0f;
        ms::magnetic_options o;
        o.conjugate = true;
        k(o, fb);
        const float c = qp::par(ph, qp::chiral_fraction_slot(false, false), n);
        return (1.0f - c) * fa + c * fb;
    }
    const auto& d = qp::magdom(qp::nph_magdom(ph));
    const int nd = std::min(d.n_domains, qp::MAX_MAGDOM);
    const bool chir = chiral_mix && d.chiral;
    float fm = 0.0f;
    for (int i = 1; i <= nd; ++i) {
        const m3d::mat3_i mdom = d.domain_matrix(i);
        m3d::vec3_sp tdom;
        for (int j = 1; j <= 3; ++j) tdom(j) = d.domain_translation(j, i);
        for (int v = 1; v <= (chir ? 2 : 1); ++v) {
            ms::magnetic_options o;
            o.conjugate = v == 2;
            o.domain = &mdom;
            if (d.translated) o.translation = &tdom;
            o.twin = d.twin ? 'T' : 'N';
            float f = 0.0f;
            k(o, f);
            fn_dom_sim(v, i) = f;
            fm += d.population(v, i) * f;
        }
    }
    return fm;
}

// The unit-30 record of the domains of a reflection: h, M and the domain values.
void domain_record_sim(int ph, const m3d::vec3_sp& hnn, float fm) {
    if (!ktr::unit_opened(mdom_unit)) return;
    const auto& d = qp::magdom(qp::nph_magdom(ph));
    const int nd = std::min(d.n_domains, qp::MAX_MAGDOM);
    std::vector<float> v{hnn(1), hnn(2), hnn(3), fm};
    for (int i = 1; i <= nd; ++i) v.push_back(fn_dom_sim(1, i));
    if (d.chiral)
        for (int i = 1; i <= nd; ++i) v.push_back(fn_dom_sim(2, i));
    ktr::write_fmt(mdom_unit, "(3f7.2,48f10.4)", v);
}

} // namespace

void phase_values_nd(int n, int ph, int rlow, int rhigh) {
    int first = 0, last = 0;
    phase_slots(n, ph, first, last);
    rlow = std::max(rlow, first);
    rhigh = std::min(rhigh, last);
    const int offset = atom_offset(ph);
    const int nat = qp::natom(ph), nops = qp::mltg(ph), icet = qp::icet(ph);
    const int jbt = qp::jbt(ph);
    const bool flipping = flipping_phase(ph, n);
    const bool has_set = qp::nph_magdom(ph) != 0;
    for (int r = rhigh; r >= rlow; --r) {
        m3d::vec3_i ihh;
        m3d::vec3_sp hnn;
        reflection_vector(n, ph, r, ihh, hnn);
        if (qp::sup_spc(ph)) hnn = qm_superspacegroups::scattering_vector(ph, n, qp::ihkl(r, n));
        const float s2 = s_squared(hnn);
        // The magnetic model of the phase without derivatives: helix,
        // basis functions or Fourier coefficients (reduced: never the helix).
        auto model = [&](bool reduced) -> magnetic_call {
            if (!reduced && qp::jhelix(ph) == 2)
                return [&](const ms::magnetic_options& o, float& f) {
                    ms::calmag_helix(n, r, ph, nops, nat, offset, icet, hnn, s2, f, o);
                };
            if (qp::isym(ph) == -2)
                return [&](const ms::magnetic_options& o, float& f) {
                    ms::calmag_basnd(n, last, r, ph, nops, nat, offset, icet, hnn, s2, f, o);
                };
            return [&](const ms::magnetic_options& o, float& f) {
                ms::calmag_nd(n, last, r, ph, nops, nat, offset, icet, hnn, s2, f, o);
            };
        };
        float f2 = 0.0f, fm = 0.0f;
        bool magnetic = false, domain_kernel = false;
        switch (jbt) {
        case 0: qm_sim_anl::stfac_nd(n, last, r, ph, nops, nat, offset, icet, hnn, s2, f2); break;
        case 4: qm_rigid_body::strmod_nd(n, r, ph, nops, nat, offset, icet, hnn, s2, f2); break;
        case 6:
        case -6: qm_sim_anl::stfac_modes_nd(n, last, r, ph, nops, nat, offset, icet, hnn, s2, f2); break;
        case 7:
        case -7: {
            float fn = 0.0f;
            qm_superspacegroups::stfac_superspace(n, r, ph, nat, offset, icet, hnn, s2, fn, fm);
            f2 = fn + fm;
            magnetic = true;
            break;
        }
        case 5:
        case -5:
            ms::magmod(n, r, ph, nat, offset, ihh, hnn, s2, fm);
            f2 = fm;
            magnetic = true;
            break;
        case 1:
        case -1:
            fm = magnetic_sum(ph, n, model(false), true);
            f2 = fm;
            magnetic = true;
            domain_kernel = has_set;
            break;
        case 10:
        case -10: {
            if (qp::itypdata(ph, n) == 2) {
                qm_flipr::flipr(n, r, ph, nops, nat, offset, icet, hnn, s2, f2);
                break;
            }
            float fn = 0.0f;
            if (qp::gshubnikov(ph)) {
                qm_structure_factors::stfac_shub_nd(n, r, ph, nat, offset, icet, hnn, s2, fn, fm);
            } else if (qp::ihkl(r, n) == 0) {
                qm_sim_anl::stfac_nd(n, last, r, ph, nops, nat, offset, icet, hnn, s2, fn);
                if (qp::nmagr(ph) >= 1 && qp::nvk(ph) == 0) {
                    fm = magnetic_sum(ph, n, model(true), false);
                    domain_kernel = has_set;
                }
            } else {
                fm = magnetic_sum(ph, n, model(false), true);
                domain_kernel = has_set;
            }
            f2 = fn + fm;
            magnetic = true;
            break;
        }
        default: break; // no kernel: such a phase has nothing computed (0)
        }
        qp::ff(r, n) = f2;
        if (magnetic) qp::bk(qp::maxpoint - qp::maxreflx + r, n) = fm;
        if (!flipping) {
            const float lambda = qp::jtyp(ph, n) == -1 ? qp::refs(r, 5, n) : qp::r_lambda(ph, n);
            reflections_mod::correct_int(n, r, ph, hnn, s2, lambda);
        }
        if (domain_kernel && qp::jlkh(n) == 10 && qp::icycle_c == 1) domain_record_sim(ph, hnn, fm);
    }
}

void calc_integ_intens_ndev(int n) {
    for (int ph = 1; ph <= qp::nphase; ++ph) {
        if (!qi::cry_pat(n) && qp::icryg != 4) break;
        int first = 0, last = 0;
        phase_slots(n, ph, first, last);
        if (last < first) continue;
        load_metric(ph, n);
        qm_sim_anl::set_formfactors(n, ph, atom_offset(ph), last, first, cellx::al);
        phase_values_nd(n, ph, first, last);
    }
    if (extinction_correction::extinc_error) qi::mess_cons(ktr::trim(extinction_correction::extinc_error_mess));
}

} // namespace qm_single_xtal
