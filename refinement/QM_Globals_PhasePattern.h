// quelmark_params, phase-and-pattern values: shape (NPHT, NPATT) with the
// phase index fastest, and the phase-pattern triple par / apar / lpar of
// value, refinement code and parameter number over the MPAR parameter slots
// (slot 1 scale, 3 to 5 U V W, 6 to 11 cell, 15 X, ... up to the last fixed
// slot 109, then the further parameters of the phase).
//
// Written by: the control-file reader (phase profile block, contributions,
// reflection sources, single-crystal data items), the refinement-code
// generation (parameter numbers), the run set-up (reflection counts), the
// least-squares engine, the R-factor and integrated-intensity routines (sums
// and R-factors), the cycle results (values), and the start values of every run.
// Read by: the reflection generation and profile evaluation, the structure
// factors, the single-crystal and Laue routines, the cycle report, the final
// output and the control-file writer.
#pragma once

#include "QM_Globals_Run.h"

namespace quelmark_params {

inline array3<float> par{"par", 1, NPHT, 1, MPAR, 1, NPATT};  // values of the parameter slots
inline array3<float> apar{"apar", 1, NPHT, 1, MPAR, 1, NPATT}; // their refinement codes
inline array3<int> lpar{"lpar", 1, NPHT, 1, MPAR, 1, NPATT};   // their parameter numbers
inline array2<fstring<14>> namef{"namef", 1, NPHT, 1, MPAR};   // names of the slots
inline array3<float> pref{"pref", 1, NPHT, 1, 20, 1, NPATT};   // preferred orientation (Pr1, Pr2, Pr3 first)

inline array2<int> jcontr{"jcontr", 1, NPHT, 1, NPATT};     // 1 when the phase contributes to the pattern
inline array2<int> jtyp{"jtyp", 1, NPHT, 1, NPATT};         // radiation type of the phase in the pattern
inline array2<int> npro{"npro", 1, NPHT, 1, NPATT};         // profile function (Npr)
inline array2<int> irf{"irf", 1, NPHT, 1, NPATT};           // source of the reflection list
inline array2<int> itypdata{"itypdata", 1, NPHT, 1, NPATT}; // kind of data (Itypdata)
inline array2<int> nref_sp{"nref_sp", 1, NPHT, 1, NPATT};   // special reflections
inline array2<int> ph_shift{"ph_shift", 1, NPHT, 1, NPATT};
inline array2<int> ipow{"ipow", 1, NPHT, 1, NPATT};
inline array2<int> naxes{"naxes", 1, NPHT, 1, NPATT};       // preferred-orientation axes, at most 5
inline array2<int> num_scale{"num_scale", 1, NPHT, 1, NPATT};
inline array2<int> num_refl{"num_refl", 1, NPHT, 1, NPATT};
inline array2<int> nobserv{"nobserv", 1, NPHT, 1, NPATT};   // observed integrated intensities read
inline array2<int> nobs{"nobs", 1, NPHT, 1, NPATT};         // observations in the R-factors
inline array2<int> nobs_f{"nobs_f", 1, NPHT, 1, NPATT};     // the same for the two polarised data sets
inline array2<int> nobs_s{"nobs_s", 1, NPHT, 1, NPATT};
inline array2<int> nobserv_f{"nobserv_f", 1, NPHT, 1, NPATT};
inline array2<int> nobserv_s{"nobserv_s", 1, NPHT, 1, NPATT};
inline array2<float> brindley{"brindley", 1, NPHT, 1, NPATT};
inline array2<float> rmua{"rmua", 1, NPHT, 1, NPATT};       // absorption coefficients a, b, c
inline array2<float> rmub{"rmub", 1, NPHT, 1, NPATT};
inline array2<float> rmuc{"rmuc", 1, NPHT, 1, NPATT};
inline array2<float> dlim{"dlim", 1, NPHT, 1, NPATT};       // limit of the reflection list
inline array2<float> dlimag{"dlimag", 1, NPHT, 1, NPATT};   // the same for magnetic reflections
inline array2<float> r_lambda{"r_lambda", 1, NPHT, 1, NPATT}; // wavelength of single-crystal data
inline array2<float> cc4{"cc4", 1, NPHT, 1, NPATT};
inline array2<float> tf1{"tf1", 1, NPHT, 1, NPATT};
inline array2<float> tf2{"tf2", 1, NPHT, 1, NPATT};
inline array2<float> tf4{"tf4", 1, NPHT, 1, NPATT};
inline array2<float> tf6{"tf6", 1, NPHT, 1, NPATT};
inline array2<float> tf8{"tf8", 1, NPHT, 1, NPATT};
inline array2<float> tf9{"tf9", 1, NPHT, 1, NPATT};
inline array2<float> etm1{"etm1", 1, NPHT, 1, NPATT};
inline array2<float> etm2{"etm2", 1, NPHT, 1, NPATT};
inline array2<float> q_i2{"q_i2", 1, NPHT, 1, NPATT};
inline array2<float> norstp{"norstp", 1, NPHT, 1, NPATT};
inline array2<float> meanvar{"meanvar", 1, NPHT, 1, NPATT};
inline array2<float> r_braggs{"r_braggs", 1, NPHT, 1, NPATT}; // Bragg R-factor
inline array2<float> r_mags{"r_mags", 1, NPHT, 1, NPATT};
inline array2<float> r_nucs{"r_nucs", 1, NPHT, 1, NPATT};
inline array2<float> r_pmags{"r_pmags", 1, NPHT, 1, NPATT};
inline array2<float> sumif{"sumif", 1, NPHT, 1, NPATT};
inline array2<float> sumif2{"sumif2", 1, NPHT, 1, NPATT};
inline array2<float> sumif2w{"sumif2w", 1, NPHT, 1, NPATT};
inline array2<float> sumif_f{"sumif_f", 1, NPHT, 1, NPATT};
inline array2<float> sumif2_f{"sumif2_f", 1, NPHT, 1, NPATT};
inline array2<float> sumif2w_f{"sumif2w_f", 1, NPHT, 1, NPATT};
inline array2<float> sumif_s{"sumif_s", 1, NPHT, 1, NPATT};
inline array2<float> sumif2_s{"sumif2_s", 1, NPHT, 1, NPATT};
inline array2<float> sumif2w_s{"sumif2w_s", 1, NPHT, 1, NPATT};
inline array2<float> sumflip{"sumflip", 1, NPHT, 1, NPATT};
inline array2<float> sumflipw{"sumflipw", 1, NPHT, 1, NPATT};

} // namespace quelmark_params
