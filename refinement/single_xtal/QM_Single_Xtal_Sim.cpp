// qm_single_xtal::calc_integ_intens_ndev: the simulated integrated
// intensities of a pattern (a simulation run), with the fast nuclear kernels
// over the scattering factors computed once per phase (qm_sim_anl) and the
// kernels without derivatives of the other phase types; see
// QM_Single_Xtal.h.
#include "single_xtal/QM_Single_Xtal.h"
#include "single_xtal/QM_Single_Xtal_Magnetic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/QM_Globals.h"
#include "model/QM_Cellx.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Extinction_Correction.h"
#include "reflections/QM_Reflections_Integ.h"
#include "sfac/QM_Structure_Factors.h"
#include "rigid_body/QM_Rigid_Body.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "magnetic/QM_Flipr_Ratio.h"
#include "magnetic/QM_MagModes.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "magnetic/QM_Sim_Anl_Fast.h"
#include "calc/QM_Iterate_Calc_CW.h"

namespace qm_single_xtal {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ms = qm_magnetic_stf;

namespace dt = detail;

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
    if (jbt == 0 && !flipping && rhigh >= rlow) {
        // The nuclear kernel over the terms kept from the evaluation before
        // (the atoms that did not move are read back), reflection by
        // reflection on the thread team: each writes only its own F^2 and
        // structure factor.  The correction reads the F^2 of its reflection
        // alone; an extinction model may raise Ext1 to its least value and
        // set the error pair, so that with one the corrections follow, in
        // the order of the reflections, on the calling thread, from the
        // vectors kept by the team (without derivatives: none is taken).
        const bool extinction = qp::iextinc(ph) >= 1 && qp::iextinc(ph) <= 4;
        const int count = rhigh - rlow + 1;
        thread_local std::vector<std::array<float, 4>> vectors; // h and s^2 of reflection rlow + c
        thread_local std::vector<char> beyond; // the correction of reflection rlow + c deferred
        if (extinction) vectors.resize(static_cast<std::size_t>(count)), beyond.assign(static_cast<std::size_t>(count), 0);
        auto lambda_of = [&](int r) { return qp::jtyp(ph, n) == -1 ? qp::refs(r, 5, n) : qp::r_lambda(ph, n); };
        qm_sim_anl::begin_kept_terms(n, ph, offset, nat, nops, icet, last, rlow);
        std::vector<std::array<float, 4>>& kept_vectors = vectors;
        std::vector<char>& deferred = beyond;
        qm_iterate_calc_cw::for_each_index_in_place(count, [&](int c) {
            const int r = rlow + c;
            m3d::vec3_i ihh;
            m3d::vec3_sp hnn;
            reflection_vector(n, ph, r, ihh, hnn);
            const float s2 = s_squared(hnn);
            float f2 = 0.0f;
            qm_sim_anl::stfac_nd_kept(n, last, r, ph, nops, nat, offset, icet, hnn, s2, f2);
            qp::ff(r, n) = f2;
            const float lambda = lambda_of(r);
            // A reflection beyond the sphere sets the error pair: its
            // correction waits for the caller, in the reflections' order.
            if (extinction && !(std::abs(std::sqrt(s2) * lambda) < 1.0f))
                kept_vectors[static_cast<std::size_t>(c)] = {hnn(1), hnn(2), hnn(3), s2};
            else reflections_mod::correct_int(n, r, ph, hnn, s2, lambda, false);
            if (extinction) deferred[static_cast<std::size_t>(c)] = !(std::abs(std::sqrt(s2) * lambda) < 1.0f);
        });
        if (extinction)
            for (int r = rhigh; r >= rlow; --r) {
                if (!beyond[static_cast<std::size_t>(r - rlow)]) continue;
                const std::array<float, 4>& v = vectors[static_cast<std::size_t>(r - rlow)];
                reflections_mod::correct_int(n, r, ph, m3d::vec3_sp{v[0], v[1], v[2]}, v[3], lambda_of(r), false);
            }
        return;
    }
    for (int r = rhigh; r >= rlow; --r) {
        m3d::vec3_i ihh;
        m3d::vec3_sp hnn;
        reflection_vector(n, ph, r, ihh, hnn);
        const float s2 = s_squared(hnn);
        // The magnetic model of the phase without derivatives: helix,
        // basis functions or Fourier coefficients (reduced: never the helix).
        auto model = [&](bool reduced) {
            return dt::magnetic_model(n, last, r, ph, nops, nat, offset, icet, hnn, s2, reduced, false);
        };
        float f2 = 0.0f, fm = 0.0f;
        bool magnetic = false, domain_kernel = false;
        switch (jbt) {
        case 0: qm_sim_anl::stfac_nd(n, last, r, ph, nops, nat, offset, icet, hnn, s2, f2); break;
        case 4: qm_rigid_body::strmod_nd(n, r, ph, nops, nat, offset, icet, hnn, s2, f2); break;
        case 6: qm_sim_anl::stfac_modes_nd(n, last, r, ph, nops, nat, offset, icet, hnn, s2, f2); break;
        case -6: {
            // Structural and magnetic modes: both parts, the magnetic one
            // weighted over the domains of the phase's set; the magnetic
            // part is not kept apart for this kind.
            float fn = 0.0f;
            fm = dt::group_part(
                ph,
                [&](const qm_structure_factors::shubnikov_options& o, float& a, float& b) {
                    qm_magmodes::stfac_mag_modes_nd(n, last, r, ph, nat, offset, icet, hnn, s2, a, b, o);
                },
                fn, false);
            f2 = fn + fm;
            domain_kernel = has_set;
            break;
        }
        case 7:
        case -7: {
            float fn = 0.0f;
            qm_superspacegroups::stfac_superspace_nodev(n, last, r, ph, nat, offset, icet, hnn, s2, fn, fm,
                                                        qm_sim_anl::sf_table);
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
            fm = dt::magnetic_part(ph, n, model(false), true, false);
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
            if (qp::isym(ph) == 2) {
                // A magnetic space group: summed over the domains of the set.
                fm = dt::group_part(
                    ph,
                    [&](const qm_structure_factors::shubnikov_options& o, float& a, float& b) {
                        qm_structure_factors::stfac_shub_nd(n, r, ph, nat, offset, icet, hnn, s2, a, b, o);
                    },
                    fn, false);
                domain_kernel = has_set;
            } else if (qp::ihkl(r, n) == 0) {
                // A nuclear reflection: its nuclear part whatever its scale
                // code, and the reduced magnetic calculation of a phase with
                // magnetic matrices and no propagation vector, or with a
                // magnetic group.
                qm_sim_anl::stfac_nd(n, last, r, ph, nops, nat, offset, icet, hnn, s2, fn);
                if ((qp::nmagr(ph) >= 1 && qp::nvk(ph) == 0) || qp::mag_grp(ph)) {
                    fm = dt::magnetic_part(ph, n, model(true), false, false);
                    domain_kernel = has_set;
                }
            } else {
                fm = dt::magnetic_part(ph, n, model(false), true, false);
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
        if (domain_kernel && qp::jlkh(n) == 10 && qp::icycle_c == 1) dt::domain_record(ph, hnn, fm);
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
