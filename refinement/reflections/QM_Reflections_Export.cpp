// reflections_mod: what the maximum-entropy export and the intensity
// clusters share (QM_Reflections_Export_Shared.h).
#include <cmath>
#include <string>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Export_Shared.h"
#include "reflections/QM_Reflections_Names.h"

namespace reflections_mod {

namespace {
namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
constexpr float deg_per_rad = 57.2958f;
} // namespace

std::string export_file_name(int phase, int pattern, const std::string& plain, const std::string& extension,
                             name_holds holds) {
    return phase_pattern_name(ktr::trim(qi::filenam) + plain, phase, pattern, holds, extension);
}

namespace detail {

float observed_position(int r, int f, int p) {
    const float x2 = qp::refs(r, 2, p);
    const float z = qp::glb(1, p);
    const float d = qp::refs(r, 4, p);
    switch (qp::ixunit(p)) {
    case 0: {
        const float c = qp::disp_ds(p) ? std::cos(x2 / deg_per_rad) : std::cos(0.5f * x2 / deg_per_rad);
        const float s = std::sin(x2 / deg_per_rad);
        // The zeros with the instrumental one, as the summation places the peak.
        return x2 + z + qp::zero_i(p) + qp::par(f, 95, p) + (qp::glb(2, p) + qp::par(f, 96, p)) * c +
               (qp::glb(3, p) + qp::par(f, 97, p)) * s;
    }
    case 1: return reflections_mod::tof_position(r, p, qp::npro(f, p)); // the summation's position
    case 2: {
        // The zeros with the instrumental one, as the summation places the peak.
        const float zero = z + qp::zero_i(p);
        return d != 0.0f ? x2 + zero + qp::dtt2(p) / (d * d) : x2 + zero;
    }
    default: return x2 + z;
    }
}

bool excluded(float x, int p) {
    for (int j = 1; j <= qp::nexcrg(p) && j <= qp::IEXCL; ++j)
        if (qp::alow(j, p) <= x && x <= qp::ahigh(j, p)) return true;
    return false;
}

int free_unit() { return ktr::find_free_unit(60, 499); }

} // namespace detail

} // namespace reflections_mod
