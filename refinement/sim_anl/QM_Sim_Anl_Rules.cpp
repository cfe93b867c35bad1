// qm_sim_anl: the rules of one annealing move and of one temperature, and
// the settings an annealing refuses (see QM_Sim_Anl.h).
#include "sim_anl/QM_Sim_Anl.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr_Sections.h"

namespace qm_sim_anl {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

float bounded_trial(int condition, float t, float lo, float hi, float u, float u_fresh) {
    const float w = hi - lo;
    switch (condition) {
    case 0:
        if (t < lo || t > hi) return lo + w * u_fresh;
        return t;
    case 2: {
        // A point within a tenth of the bound that was crossed, on its inner
        // side: (1 + 0.1 u) lo and (1 - 0.1 u) hi for positive bounds, the
        // factors exchanged for negative ones (the plain (1 + 0.1 u) lo would
        // lie below a negative lower bound); kept inside the bounds.
        const float g = 0.1f * u;
        if (t < lo) t = lo * (lo < 0.0f ? 1.0f - g : 1.0f + g);
        if (t > hi) t = hi * (hi < 0.0f ? 1.0f + g : 1.0f - g);
        return std::clamp(t, lo, hi);
    }
    default: {
        const float v = t < lo ? t + w : t;
        return v > hi ? v - w : v;
    }
    }
}

float start_within_bounds(int condition, float x, float lo, float hi) {
    if (std::isnan(x)) return lo;
    if (x >= lo && x <= hi) return x;
    const float w = hi - lo;
    if (condition == 0 || condition == 2 || !(w > 0.0f) || !std::isfinite(x)) return std::clamp(x, lo, hi);
    // Periodic: the point of the box that lies a whole number of widths
    // from x (the remainder in double precision, exact for any float x).
    const double r = std::fmod(static_cast<double>(x) - lo, static_cast<double>(w));
    const float v = static_cast<float>(lo + (r < 0.0 ? r + w : r));
    return std::clamp(v, lo, hi);
}

bool metropolis(float delta, float temperature, float u) {
    if (delta <= 0.0f) return true;
    const float x = delta / temperature;
    if (!(x <= 88.7228f)) return false; // exp(-x) underflows single precision
    return u < std::exp(-x);
}

float adapted_step(float step, float ratio, float c, float width) {
    float s = step;
    if (ratio > 0.6f)
        s = step * (1.0f + c * (ratio - 0.6f) / 0.4f);
    else if (ratio < 0.4f)
        s = step / (1.0f + c * (0.4f - ratio) / 0.4f);
    return std::min(s, width);
}

float temperature_of_step(float t_ini, float anneal, int nt) {
    float t = t_ini / anneal;
    for (int k = 1; k <= nt; ++k) t *= anneal;
    return t;
}

float precision_of(std::string_view name) {
    auto has = [name](std::string_view s) { return name.find(s) != std::string_view::npos; };
    if (has("Mom")) return 2.0f;
    if (has("Theta") || has("Phi")) return 4.0f;
    if (has("X_") || has("Y_") || has("Z_")) return 1.0f;
    return 3.0f;
}

std::string annealing_settings_refusal(int ipat) {
    if (qp::nrell < 1)
        return ktr::format("(2a,i0,a)", ktr::trim(qi::filenam), ".pcr, line ", read_pcr_mod::job_line(1),
                           ": the job line gives Nre = 0: the simulated annealing has no parameter to move (the "
                           "limits block is empty)");
    // The file and the line the reader took the sweeps from (the record's
    // name alone when the settings did not come from a control file).
    const std::string sweeps_line =
        read_pcr_mod::annealing_sweeps_line > 0
            ? ktr::format("(2a,i0)", ktr::trim(qi::filenam), ".pcr, line ", read_pcr_mod::annealing_sweeps_line) +
                  ": the second annealing line gives "
            : std::string(ktr::trim(qi::filenam)) + ".pcr, second annealing line: ";
    // T = T_ini Anneal^(n-1) must stay a positive finite temperature: T_ini
    // or Anneal of 0 or below would make every uphill move impossible (or
    // the Metropolis ratio NaN) and the search a silent descent.
    const std::string schedule_line =
        read_pcr_mod::annealing_schedule_line > 0
            ? ktr::format("(2a,i0)", ktr::trim(qi::filenam), ".pcr, line ", read_pcr_mod::annealing_schedule_line) +
                  ": the first annealing line gives "
            : std::string(ktr::trim(qi::filenam)) + ".pcr, first annealing line: ";
    if (!(qp::t_ini > 0.0f) || !(qp::anneal > 0.0f) || !std::isfinite(qp::t_ini) || !std::isfinite(qp::anneal)) {
        return schedule_line + "T_ini = " + std::string(ktr::trim(ktr::adjustl(ktr::format("(f12.3)", qp::t_ini)))) + " with Anneal = " +
               std::string(ktr::trim(ktr::adjustl(ktr::format("(f12.3)", qp::anneal)))) +
               ": the temperatures T_ini Anneal^(n-1) of the annealing must be positive";
    }
    // The search forms its first temperature as (T_ini / Anneal) Anneal,
    // and divides the specific heat of a temperature by its square: both
    // must be reals, the square within the normal range (a T_ini of
    // 1.0842E-19 or below is no temperature of a cost in percent or of a chi-square).
    if (!std::isfinite(qp::t_ini / qp::anneal))
        return schedule_line + ktr::format("(a,g0.6,a,g0.6,a)", "T_ini = ", qp::t_ini, " with Anneal = ", qp::anneal,
                                           ": T_ini / Anneal, from which the first temperature is formed, is beyond "
                                           "the range of a real");
    if (!(qp::t_ini * qp::t_ini >= std::numeric_limits<float>::min()))
        return schedule_line + ktr::format("(a,g0.6,a)", "T_ini = ", qp::t_ini,
                                           ": the square of the temperature, by which its specific heat is divided, "
                                           "is below the range of a real (T_ini must be above 1.0842E-19)");
    if (qp::nconfg < 2 || qp::nconfg <= qp::num_therm)
        return ktr::format("(2a,i0,a,i0,a)", sweeps_line,
                           "NCyclM = ", qp::nconfg, " with NumThCyc = ", qp::num_therm,
                           ": the annealing needs at least two sweeps per temperature and more sweeps than "
                           "thermalisation sweeps (their means and deviations are taken over NCyclM - NumThCyc)");
    if (qp::nsolu < 1 || qp::nsolu > qp::NSOL)
        return ktr::format("(2a,i0,a,i0)", sweeps_line, "Nsolu = ", qp::nsolu, ": the store keeps 1 to ", qp::NSOL);
    if (qi::cry_pat(ipat))
        for (int iph = 1; iph <= qp::nphase; ++iph)
            if (!cost_kernel_available(qp::jbt(iph)))
                return ktr::format("(a,i0,a,i0,a)", "phase ", iph, " is of kind Jbt = ", qp::jbt(iph),
                                   ": the annealing cost of that kind is not available (kinds 0, 4, +-1, +-5, +-6, +-7, +-10)");
    return {};
}

} // namespace qm_sim_anl
