// Definitions of the dynamic arrays declared in QM_Globals_PhasePattern.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "model/QM_Globals_PhasePattern.h"

namespace quelmark_params {

// Sets up the tables that hold one value, or one row of values, for each phase in each pattern.
// The phase index comes first (1 to NPHT) and the pattern index, where there is one, comes last (1
// to NPATT). Other code reaches the arrays through the header, so element type and rank must agree
// with the declarations there. Since constinit requires initialisers the compiler can evaluate,
// the bounds must be compile-time constants, and every array object is ready before any run-time
// initialiser of the program starts.
constinit array3<float> par{"par", 1, NPHT, 1, MPAR, 1, NPATT};
constinit array3<float> apar{"apar", 1, NPHT, 1, MPAR, 1, NPATT};
// Has the same three ranges as par and apar, so one (phase, slot, pattern) triple is valid in all
// three; change their bounds together.
constinit array3<int> lpar{"lpar", 1, NPHT, 1, MPAR, 1, NPATT};
// There is no pattern index here: a text stored for a phase and slot serves all patterns.
constinit array2<fstring<14>> namef{"namef", 1, NPHT, 1, MPAR};
// The middle range ends at 20, not MPAR, so a larger slot number that is valid in par is out of
// range here.
constinit array3<float> pref{"pref", 1, NPHT, 1, 20, 1, NPATT};
// From here on an element is (phase, pattern): (2, 1) is phase 2 in pattern 1. Both indices are
// plain integers, so swapping them still compiles.
constinit array2<int> jcontr{"jcontr", 1, NPHT, 1, NPATT};
constinit array2<int> jtyp{"jtyp", 1, NPHT, 1, NPATT};
constinit array2<int> npro{"npro", 1, NPHT, 1, NPATT};
constinit array2<int> irf{"irf", 1, NPHT, 1, NPATT};
constinit array2<int> itypdata{"itypdata", 1, NPHT, 1, NPATT};
constinit array2<int> nref_sp{"nref_sp", 1, NPHT, 1, NPATT};
constinit array2<int> ph_shift{"ph_shift", 1, NPHT, 1, NPATT};
constinit array2<int> ipow{"ipow", 1, NPHT, 1, NPATT};
constinit array2<int> naxes{"naxes", 1, NPHT, 1, NPATT};
constinit array2<int> num_scale{"num_scale", 1, NPHT, 1, NPATT};
constinit array2<int> num_refl{"num_refl", 1, NPHT, 1, NPATT};
constinit array2<int> refl_listed{"refl_listed", 1, NPHT, 1, NPATT};
constinit array2<int> nobserv{"nobserv", 1, NPHT, 1, NPATT};
constinit array2<int> nobs{"nobs", 1, NPHT, 1, NPATT};
constinit array2<int> nobs_f{"nobs_f", 1, NPHT, 1, NPATT};
constinit array2<int> nobs_s{"nobs_s", 1, NPHT, 1, NPATT};
constinit array2<int> nobserv_f{"nobserv_f", 1, NPHT, 1, NPATT};
constinit array2<int> nobserv_s{"nobserv_s", 1, NPHT, 1, NPATT};
constinit array2<float> brindley{"brindley", 1, NPHT, 1, NPATT};
constinit array2<float> rmua{"rmua", 1, NPHT, 1, NPATT};
constinit array2<float> rmub{"rmub", 1, NPHT, 1, NPATT};
constinit array2<float> rmuc{"rmuc", 1, NPHT, 1, NPATT};
constinit array2<float> dlim{"dlim", 1, NPHT, 1, NPATT};
constinit array2<float> dlimag{"dlimag", 1, NPHT, 1, NPATT};
constinit array2<float> r_lambda{"r_lambda", 1, NPHT, 1, NPATT};
constinit array2<float> q_i2{"q_i2", 1, NPHT, 1, NPATT};
constinit array2<int> norstp{"norstp", 1, NPHT, 1, NPATT};
constinit array2<float> meanvar{"meanvar", 1, NPHT, 1, NPATT};
constinit array2<float> r_braggs{"r_braggs", 1, NPHT, 1, NPATT};
constinit array2<float> r_mags{"r_mags", 1, NPHT, 1, NPATT};
constinit array2<float> r_nucs{"r_nucs", 1, NPHT, 1, NPATT};
constinit array2<float> r_pmags{"r_pmags", 1, NPHT, 1, NPATT};
constinit array2<float> sumif{"sumif", 1, NPHT, 1, NPATT};
constinit array2<float> sumif2{"sumif2", 1, NPHT, 1, NPATT};
constinit array2<float> sumif2w{"sumif2w", 1, NPHT, 1, NPATT};
// The three sums above return with the suffixes _f and _s over the same ranges.
constinit array2<float> sumif_f{"sumif_f", 1, NPHT, 1, NPATT};
constinit array2<float> sumif2_f{"sumif2_f", 1, NPHT, 1, NPATT};
constinit array2<float> sumif2w_f{"sumif2w_f", 1, NPHT, 1, NPATT};
constinit array2<float> sumif_s{"sumif_s", 1, NPHT, 1, NPATT};
constinit array2<float> sumif2_s{"sumif2_s", 1, NPHT, 1, NPATT};
constinit array2<float> sumif2w_s{"sumif2w_s", 1, NPHT, 1, NPATT};
constinit array2<float> sumflip{"sumflip", 1, NPHT, 1, NPATT};
constinit array2<float> sumflipw{"sumflipw", 1, NPHT, 1, NPATT};

} // namespace quelmark_params
