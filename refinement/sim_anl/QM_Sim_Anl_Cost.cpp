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
//
// Over selected profile points (Ipr -1 or -2, the special-profile table of
// the pattern) the F^2 of the reflections give each point's intensity
//   yc(i) = Scale sum_j c_j(i) F^2_j + b(i)
// (c_j(i) the contribution of reflection j to point i as the profile run
// wrote it, b(i) its background), and the points give the profile R-factor
//   Rp = 100 sum |yobs - yc| / sum yobs, or
//   chi2 = sum (yobs - yc)^2 / v / (Npoints - Nre).
#include "sim_anl/QM_Sim_Anl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "model/QM_Globals.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "run/QM_InOut.h"
#include "pcr/QM_Pcr.h"

namespace qm_sim_anl {

namespace m3d = krsl_math_3d;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;

namespace {

// The scale slot of scale group g: the first 25 groups of the scale-group
// table (0 and 1 both the first scale).
int cost_scale_slot(int g) {
    g = std::abs(g);
    return g <= 24 ? qm_single_xtal::cod[g] : qm_single_xtal::cod[1];
}

// The factor g = observed / calculated that renormalises the scales to the
// observed sum, false (counted as skipped) where there is none: a zero (or
// non-finite) calculated sum gives no factor, the scales stay as they are
// rather than becoming infinite; nor does a zero observed sum (a weighted
// search over observations all below their threshold), which would set
// every scale to 0 for good.
bool renormalisation(float calculated, float observed, float& g) {
    if (calculated != 0.0f && observed > 0.0f && std::isfinite(calculated) && std::isfinite(observed / calculated)) {
        g = observed / calculated;
        return true;
    }
    ++renormalisations_skipped;
    return false;
}

// The Bragg intensity of special-profile point pt at the F^2 of the
// pattern's reflections before the scale: the sum of the contributions
// times F^2.  The contributions are listed from the lowest reflection
// number on, which the reflection arrays hold at the highest slot: the
// contribution n (the last) goes with the first slot.
float point_peaks(const qp::profile_point_type& pt, int ipat) {
    const int n = std::min(pt.ncontrib, static_cast<int>(pt.contrib.size()));
    float sum = 0.0f;
    for (int j = 0; j < n; ++j) sum += pt.contrib(n - j) * qp::ff(pt.jref_first + j, ipat);
    return sum;
}

// The intensity of the point: the scaled Bragg intensity plus the background.
float point_intensity(const qp::profile_point_type& pt, float scale, int ipat) {
    return scale * point_peaks(pt, ipat) + pt.backg;
}

// The variance of a point of yobs and yc with variance sigma2 in the
// weighting scheme of the pattern (the mean variance of the table, the
// scheme of the weighted profile with 0.04, the coefficients of the WGHT
// line, or sigma2 itself), at least 1e-10 as in the integrated form.
float point_variance(int ipat, float yo, float yc, float sigma2) {
    const auto& w = qp::wght(ipat);
    float v = sigma2;
    switch (qp::iwgt(ipat)) {
    case 1: v = qp::sprof.avg_sigma2; break;
    case 2: {
        const float g = (yo + 2.0f * yc) / 3.0f;
        v = sigma2 + 0.04f * g * g;
        break;
    }
    case 3: {
        const float p = w.f * yo + (1.0f - w.f) * yc;
        v = sigma2 + w.d + (w.a * p) * (w.a * p) + w.b * p;
        break;
    }
    default: break;
    }
    return std::max(v, 1.0e-10f);
}

// The agreement over the points of the special-profile table (the F^2 of
// the reflections as they stand): the scale first fitted to the observed
// sum when nscalef asks for it, the intensity of every point stored in its
// record, the cost, and on request the points for the plot.
//
// The fitted scale is the one whose points sum to the observed sum: the
// scaled Bragg sum equals the observed sum less the backgrounds, which the
// scale does not touch.  It depends on the configuration alone, not on the
// scale the call finds (a factor observed / calculated with the
// backgrounds in both sums would only move the scale part of the way, a
// step that depends on where the scale stands: the cost of the start,
// from the file's scale, would not be that configuration's).
void profile_agreement(int ipat, int iph, float& cost, bool plot) {
    auto& sp = qp::sprof;
    const int np = std::clamp(sp.npoints, 0, static_cast<int>(sp.points.size()));
    if (qp::nscalef != 0) {
        const float scale = qp::par(iph, 1, ipat);
        float peaks = 0.0f, background = 0.0f;
        for (int i = 1; i <= np; ++i) {
            peaks += point_peaks(sp.points(i), ipat);
            background += sp.points(i).backg;
        }
        float g = 1.0f;
        if (renormalisation(scale * peaks, sp.sum_yobs - background, g)) qp::par(iph, 1, ipat) = scale * g;
    }
    const float scale = qp::par(iph, 1, ipat);
    float sum = 0.0f;
    for (int i = 1; i <= np; ++i) {
        auto& pt = sp.points(i);
        pt.ycal = point_intensity(pt, scale, ipat);
        const float d = pt.yobs - pt.ycal;
        if (qp::weight_sim) sum += d * d / point_variance(ipat, pt.yobs, pt.ycal, pt.sigma2);
        else sum += std::abs(d);
    }
    cost = qp::weight_sim ? sum / static_cast<float>(np - qp::nrell) : 100.0f * sum / sp.sum_yobs;
    if (plot) {
        const int m = std::min<int>(np, static_cast<int>(qp::yc.ubound(1)));
        for (int i = 1; i <= m; ++i) {
            const auto& pt = sp.points(i);
            qp::y(i, ipat) = pt.yobs;
            qp::yc(i, ipat) = pt.ycal;
            qp::txv(i, ipat) = pt.xpos;
        }
        qp::npts(ipat) = m;
    }
}

} // namespace

bool profile_cost(int ipat) { return qp::iot(ipat) == -1 || qp::iot(ipat) == -2; }

std::string profile_points_refusal(int ipat, int iph, int ilow, int ihigh) {
    const auto& sp = qp::sprof;
    const std::string file = read_pcr_mod::special_profile_name(qi::fileprof(ipat).view());
    const int np = std::clamp(sp.npoints, 0, static_cast<int>(sp.points.size()));
    if (np < 1)
        return file + ": the file lists no profile point the annealing could fit (Ipr = " +
               std::to_string(qp::iot(ipat)) + ")";
    // The reflection numbers of the file count from the top slot down.
    auto number = [](int slot) { return qp::maxreflx - slot + 1; };
    for (int i = 1; i <= np; ++i) {
        const auto& pt = sp.points(i);
        if (pt.ncontrib <= 0) continue; // the background alone
        const int last = pt.jref_first + pt.ncontrib - 1;
        const bool inside = pt.jref_first >= ilow && last <= ihigh && last == pt.jref_last &&
                            static_cast<int>(pt.contrib.size()) == pt.ncontrib;
        if (!inside)
            return ktr::format("(2a,i0,a,f0.3,a,i0,a,i0,a,i0,a,i0,a,i0)", file, ": point ", i, " (at ", pt.xpos,
                               ") takes reflections ", number(pt.jref_last), " to ",
                               number(pt.jref_last) + pt.ncontrib - 1, "; phase ", iph, " has reflections ",
                               number(ihigh), " to ", number(ilow));
    }
    if (qp::weight_sim && np - qp::nrell <= 0)
        return ktr::format("(2a,i0,a,i0,a)", file, ": ", np, " profile points for ", qp::nrell,
                           " parameters (Nre): the weighted annealing cost has no degree of freedom");
    if (!qp::weight_sim && !(sp.sum_yobs > 0.0f))
        return file + ": the observed intensities of its points sum to 0 or less: the annealing cost (profile "
                      "R-factor) has a zero denominator";
    return {};
}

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
    if (profile_cost(ipat)) {
        profile_agreement(ipat, iph, cost, plot);
        return;
    }
    // A flipping ratio is compared as the refinement fits it: the ratio
    // itself, at scale 1 (its scale is inside the magnetic amplitude).
    const bool flipping = qm_single_xtal::flipping_phase(iph, ipat);
    auto intensity = [&](int irefl) {
        if (flipping) return qp::ff(irefl, ipat);
        return qp::par(iph, cost_scale_slot(qp::icod(irefl, ipat)), ipat) * qp::corr(irefl, ipat) * qp::ff(irefl, ipat);
    };
    if (qp::nscalef != 0) {
        float total = 0.0f;
        for (int irefl = ihigh; irefl >= ilow; --irefl)
            if (qp::icod(irefl, ipat) != 0) total += intensity(irefl);
        float g = 1.0f;
        if (renormalisation(total, sumobs, g))
            for (int j = 1; j <= 24; ++j) qp::par(iph, qm_single_xtal::cod[j], ipat) *= g;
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
