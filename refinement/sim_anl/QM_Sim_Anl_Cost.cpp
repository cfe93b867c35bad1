// qm_sim_anl::calc_cost: the cost of a configuration of the annealed phase
// (see QM_Sim_Anl.h).
//
// Every selected reflection's F^2 is recomputed with the fast kernels over
// the scattering-factor table (the kernel of the phase kind, as in the
// simulation of integrated intensities, its correction after it); a reflection of scale group g = |icod| is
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

bool cost_kernel_available(int jbt) {
    switch (jbt) {
    case 0: case 4: case 6: case -6: case 1: case -1: case 5: case -5: case 7: case -7: case 10: case -10: return true;
    default: return false;
    }
}

void calc_cost(int ipat, int iph, int /*iat0*/, int ihigh, int ilow, float sumobs, float& cost, bool plot) {
    qp::ifirst(1, iph) = 0;
    qp::ifirst(2, iph) = 0;
    // F^2 (or the flipping ratio) and the correction of every reflection of
    // the range, by the kernel of the phase kind, without derivatives: the
    // evaluation the simulation of integrated intensities makes.
    qm_single_xtal::load_metric(iph, ipat);
    if (ihigh >= ilow) qm_single_xtal::phase_values_nd(ipat, iph, ilow, ihigh);
    auto intensity = [&](int irefl) {
        return qp::par(iph, cost_scale_slot(qp::icod(irefl, ipat)), ipat) * qp::corr(irefl, ipat) * qp::ff(irefl, ipat);
    };
    if (qp::nscalef != 0) {
        float total = 0.0f;
        for (int irefl = ihigh; irefl >= ilow; --irefl)
            if (qp::icod(irefl, ipat) != 0) total += intensity(irefl);
        // A zero (or non-finite) calculated sum gives no factor: the scales
        // stay as they are rather than becoming infinite; nor does a zero
        // observed sum (a weighted search over observations all below their
        // threshold), which would set every scale to 0 for good.
        if (total != 0.0f && sumobs > 0.0f && std::isfinite(total) && std::isfinite(sumobs / total)) {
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
