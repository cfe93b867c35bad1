// quelmark_params, profile points: the points of every powder pattern as
// run-time sized arrays that share one point index i (1 to maxpoint; pattern
// p uses points 1 to npts(p)) and the pattern p, allocated at the start of
// every run; the extra background profiles; and the special-profile table
// of a profile-intensity file (".spr") with its two record types.
//
// Written by: the observed-data readers (txv, y, var, iww), the run set-up
// (bk_pr, and bk for a Laue wavelength histogram), the least-squares engine
// (yc and bk every cycle, kr by its assignment of reflections to points),
// the control-file reader (sprof, from the profile-intensity file), the
// integrated-intensity reader (refl_values), the global optimisation (y as
// work storage; its scattering factors have a table of their own,
// qm_sim_anl::sf_table), and the start values of every run.
// Read by: the least-squares engine and profile evaluation, the R-factors,
// the global optimisation (sprof), the final calculation and the pattern
// output files.
#pragma once

// The dynamic arrays are declared here and defined, with their extents,
// in QM_Globals_Profile_Variables.cpp.

#include <cstdint>

#include "model/QM_Globals_Run.h"

namespace quelmark_params {

extern constinit array2<float> txv;       // abscissa of the point (2theta, time of flight or energy)
extern constinit array2<float> y;         // observed intensity (maxpoint by max(n_patt, 2) in annealing)
extern constinit array2<float> var;       // its variance; maxpoint by max(n_patt, 2)
extern constinit array2<float> yc;        // calculated intensity
extern constinit array2<float> bk;        // background (Laue: the wavelength histogram)
extern constinit array2<std::int64_t> kr; // contributing reflections, packed by pack_kr
extern constinit array2<int> iww;         // counting weight of the point

// The range first..last of the reflections that contribute to a point,
// packed into one kr value as (maxreflx + 1) * last + first, so that every
// reflection number from 1 to maxreflx survives; 0 in either part means that
// no reflection contributes.
inline std::int64_t pack_kr(int first, int last) {
    return (static_cast<std::int64_t>(maxreflx) + 1) * last + first;
}
// The parts of a kr value; returns false (first = last = 0) when no
// reflection contributes.
inline bool unpack_kr(std::int64_t code, int& first, int& last) {
    const std::int64_t base = static_cast<std::int64_t>(maxreflx) + 1;
    first = base > 0 && code > 0 ? static_cast<int>(code % base) : 0;
    last = base > 0 && code > 0 ? static_cast<int>((code / base) % base) : 0;
    if (first == 0 || last == 0) {
        first = last = 0;
        return false;
    }
    return true;
}
// The kr value of a point inside an excluded region (first 0, last 1): it is
// neither summed nor counted, whatever reflections reach it.
inline std::int64_t kr_excluded() { return pack_kr(0, 1); }

// Extra background profiles, reader-sized: (largest npts) by (largest nbk_pr)
// by n_patt; allocated once by the run set-up and counted in memo.
extern constinit array3<float> bk_pr;

// One point of the special-profile table.
struct profile_point_type {
    float yobs = 0.0f;   // observed intensity
    float ycal = 0.0f;   // calculated intensity
    float backg = 0.0f;  // background
    float sigma2 = 0.0f; // variance of yobs
    float xpos = 0.0f;   // abscissa
    int ncontrib = 0;    // contributing reflections NRef2 - NRef1 + 1
    int jref_first = 0;  // max(1, maxreflx - NRef2 + 1)
    int jref_last = 0;   // max(1, maxreflx - NRef1 + 1)
    array1<float> contrib{"contrib"}; // contribution of each reflection NRef1..NRef2
};
// The special-profile table read from a profile-intensity file.
struct special_profile_type {
    int npoints = 0;      // points kept
    int nref = 0;         // reflections of the special profile
    float sum_yobs = 0.0f;
    float avg_sigma2 = 0.0f;
    fstring<6> code;      // taken from the header line
    array1<float> refl_values{"refl_values"};      // one value per reflection
    array1<profile_point_type> points{"points"};   // one record per point
};
inline special_profile_type sprof;

} // namespace quelmark_params
