// qm_sim_anl::calc_cost: the cost of a configuration of the annealed phase
// (see QM_Sim_Anl.h).
//
// Every selected reflection's F^2 is recomputed with the fast kernels over
// the scattering-factor table; a reflection of scale group g = |icod| is
// scaled by Scale g and corrected, reflections with a negative observation
// are summed with the following one(s) into one observation (summation
// group), and the observations give
//   R = 100 sum |Fobs - Ic| / sumobs                         (R-factor), or
//   chi2 = sum q (Fobs - Ic)^2 / v  / (Nobs - Npar)          (weighted),
// v and q by the weighting scheme of the pattern, the same rule as the
// least-squares refinement of integrated intensities.
#include "sim_anl/QM_Sim_Anl.h"

#include <cmath>
#include <cstdlib>

#include "model/QM_Globals.h"
#include "reflections/QM_Reflections_Integ.h"
#include "rigid_body/QM_Rigid_Body.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "run/QM_InOut.h"

namespace qm_sim_anl {

namespace m3d = krsl_math_3d;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

// The scale slot of scale group g: the first 25 groups of the scale-group
// table (0 and 1 both the first scale).
int cost_scale_slot(int g) {
    g = std::abs(g);
    return g <= 24 ? qm_single_xtal::cod[g] : qm_single_xtal::cod[1];
}

} // namespace

bool cost_kernel_available(int jbt) { return jbt == 0 || jbt == 4 || jbt == 6; }

void calc_cost(int ipat, int iph, int iat0, int ihigh, int ilow, float sumobs, float& cost, bool plot) {
    qp::ifirst(1, iph) = 0;
    qp::ifirst(2, iph) = 0;
    const int nat = qp::natom(iph), nops = qp::mltg(iph), icen = qp::icet(iph);
    const int jbt = qp::jbt(iph);
    const bool corrected = qp::itypdata(iph, ipat) != 2 && qp::ipow(iph, ipat) == 0;
    for (int irefl = ihigh; irefl >= ilow; --irefl) {
        m3d::vec3_i ihh;
        m3d::vec3_sp h;
        qm_single_xtal::reflection_vector(ipat, iph, irefl, ihh, h);
        const float s = qp::refs(irefl, 4, ipat);
        const float s2 = s * s;
        // Before the new F^2: an extinction term sees the F^2 of the last call.
        if (corrected) reflections_mod::correct_int(ipat, irefl, iph, h, s2, qp::r_lambda(iph, ipat));
        float f2 = 0.0f;
        switch (jbt) {
        case 0: stfac_nd(ipat, ihigh, irefl, iph, nops, nat, iat0, icen, h, s2, f2); break;
        case 4: qm_rigid_body::strmod_nd(ipat, irefl, iph, nops, nat, iat0, icen, h, s2, f2); break;
        case 6: stfac_modes_nd(ipat, ihigh, irefl, iph, nops, nat, iat0, icen, h, s2, f2); break;
        default: break; // refused before the search (annealing_settings_refusal)
        }
        qp::ff(irefl, ipat) = f2;
    }
    auto intensity = [&](int irefl) {
        return qp::par(iph, cost_scale_slot(qp::icod(irefl, ipat)), ipat) * qp::corr(irefl, ipat) * qp::ff(irefl, ipat);
    };
    if (qp::nscalef != 0) {
        float total = 0.0f;
        for (int irefl = ihigh; irefl >= ilow; --irefl)
            if (qp::icod(irefl, ipat) != 0) total += intensity(irefl);
        // A zero (or non-finite) calculated sum gives no factor: the scales
        // stay as they are rather than becoming infinite.
        if (total != 0.0f && std::isfinite(total) && std::isfinite(sumobs / total)) {
            const float g = sumobs / total;
            for (int j = 1; j <= 24; ++j) qp::par(iph, qm_single_xtal::cod[j], ipat) *= g;
        } else {
            ++renormalisations_skipped;
        }
    }
    // The closed summation groups in the order of the walk: fn(slot of the
    // closing reflection, Ic).
    auto groups = [&](auto&& fn) {
        float pending = 0.0f;
        for (int irefl = ihigh; irefl >= ilow; --irefl) {
            if (qp::icod(irefl, ipat) == 0) continue;
            const float i = intensity(irefl);
            if (qp::fobs(irefl, ipat) < 0.0f) {
                pending += i;
                continue;
            }
            fn(irefl, pending + i);
            pending = 0.0f;
        }
    };
    float sum = 0.0f;
    if (qp::weight_sim) {
        groups([&](int irefl, float ic) {
            const float fo = qp::fobs(irefl, ipat), sg = qp::sigm(irefl, ipat);
            float v = 1.0f, q = 1.0f;
            qm_single_xtal::integ_variance(ipat, iph, fo, ic, sg, qp::refs(irefl, 4, ipat), v, q);
            sum += q * (fo - ic) * (fo - ic) / v;
        });
        cost = sum / static_cast<float>(qp::nobserv(iph, ipat) - qp::npari(iph));
    } else {
        groups([&](int irefl, float ic) { sum += std::abs(qp::fobs(irefl, ipat) - ic); });
        cost = 100.0f * sum / sumobs;
    }
    if (ihigh < ilow) cost = 0.0f;
    if (plot) {
        int m = 0;
        groups([&](int irefl, float ic) {
            ++m;
            if (m > qp::yc.ubound(1)) return;
            qp::yc(m, ipat) = ic;
            qp::y(m, ipat) = qp::fobs(irefl, ipat);
            qp::txv(m, ipat) = qp::refs(irefl, 4, ipat);
        });
        qp::npts(ipat) = std::min<long>(m, qp::yc.ubound(1));
    }
}

} // namespace qm_sim_anl
