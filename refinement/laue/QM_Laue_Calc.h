// qm_laue, the calculation: the intensities of a Laue pattern with their
// derivatives and their contributions to the normal equations, the same
// for phases with twin or magnetic domains and without derivatives, the
// kernel of one reflection, the cycle report of the pattern's global items
// (spectrum, absorption, efficiency) and the report of a Laue phase with
// its files.
//
// A Laue pattern measures every symmetry-independent reflection many times,
// at different wavelengths and as different equivalents.  Per phase the
// squared structure factor F2 and its derivatives are computed once per
// measured independent reflection (first stage) and kept in this module's
// own stores: F2 in stf, the derivatives in a store of (independent
// reflection, parameter), and what the kernels leave per reflection (the
// parts A and B of the structure factor, its phase, the magnetic vector,
// the magnetic F2).  Each measured reflection (second stage) takes the
// stored values of the independent reflection it is assigned to (low 32
// bits of kr), its scale S and its corrections corr (Lorentz factor,
// extinction, incident flux, detector efficiency):
//     Ical = S corr F2,
// with the derivatives d ln Ical = d ln F2 + d ln corr + d ln S.  Measured
// reflections with a negative observation are summed with the following
// one(s) into one observation, weighted as in the monochromatic
// calculation (qm_single_xtal::integ_variance).
//
// The phase column c of the Laue data of a phase is l_column(phase), the
// one numbering of the generation, the assignment and the calculation.
//
// Reads and writes the global data model; single-threaded, not reentrant.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"
#include "laue/QM_Laue.h"
#include "cycles/QM_Output_Cycles.h"

namespace qm_laue {

// The par slots of the scale factors of scale groups 0 .. 24.
inline constexpr int laue_cod[25] = {1, 1, 2, 3, 4, 5, 12, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};
// The slot of scale group g (groups beyond 24 take that of group 1).
int laue_scale_slot(int g);

// The kernel of one reflection of a Laue phase: qm_single_xtal::integ_seljbt
// with the Laue rules (propagation-vector index kv handed to the magnetic
// kernels; type -6 structural modes only; types +-10 without flipping-ratio
// and magnetic-group branches, kv = 0 always with its nuclear part).
// Arguments as the monochromatic kernel, nr the slot the kernels store at.
void integ_seljbt_laue(int n, int nr, int iph, int mltg, int natom, int offset, int icet,
                       const krsl_math_3d::vec3_i& ihh, const krsl_math_3d::vec3_sp& hnn, float s2, float& f2, int kv);

// The corrections of one measured reflection (pattern, slot, phase, vector,
// sin(theta)/lambda, wavelength, F2, running number): corr(slot) and the
// relative derivatives of its parameters in deriv.  The calculation calls
// it through this hook (a test may put its own).
using correction_fn = std::function<void(int, int, int, const krsl_math_3d::vec3_sp&, float, float, float, int)>;
correction_fn built_correction();
inline correction_fn laue_correction = built_correction();

// The correction factors of the measurements of phase ph in pattern n as
// its last calculation left them (the d_ arrays hold only the last phase
// computed): indices rounded to integers, wavelength, flux, absorption,
// efficiency and extinction, in the order of the calculation.
struct measurement_factor_type {
    int h = 0, k = 0, l = 0;
    float wave = 0, flux = 1, abs = 1, eff = 1, ext = 1;
};
const std::vector<measurement_factor_type>& measurement_factors(int n, int ph);
// Keeps the first count entries of the d_ arrays as those of phase ph in
// pattern n (the calculations call it after each phase).
void keep_measurement_factors(int n, int ph, int count);

// The intensities of Laue pattern n with derivatives and their additions
// to rjac and vx (nsize = maxs).
void calc_integ_intens_laue(int n, int nsize);
// The same for a run with domains: every measured reflection on its own,
// with the monochromatic corrections and the Laue kernel.
void calc_integ_intens_laue_domains(int n, int nsize);
// The walk of the domain calculation without derivatives: ratio(ph) =
// obs / calc of every computed phase (0 when calc is not positive).
void calc_integ_intens_laue_nd(int n, krsl_text_records::array1<float>& ratio);
// The cycle's calculation of Laue pattern n.
void calc_integ_intens_laue_cycle(int n, int maxs);

// The report of phase iph of Laue pattern n: mode 0 the cycle report, 1
// the final report with its files, any other value the results alone.
void integ_output_laue(int n, int iph, int ipr, int icyc);
// The name of the correction file of phase ph of pattern n:
// <code>_correction_file_<n>_<ph>.inf ("exp" for a run without code).
std::string correction_file_name(int n, int ph);

// The report of the global items of Laue pattern k after its update.
void laue_params(int k, qm_output_cycles::cycle_state_type& st);

} // namespace qm_laue
