// The run-parameter records of the cycle results and the Fourier filter of
// backgrounds, which this build does not have yet: each stops the run where
// it would be called.
#include "KRSL_Text_Records.h"
#include "QM_InOut.h"
#include "QM_Math.h"
#include "QM_Output_Cycles_Rpa.h"

namespace qm_output_cycles {

namespace {
[[noreturn]] void records_missing(const char* which) {
    quelmark_inout::not_available(std::string("the run-parameter file records (") + which + ")",
                                  "the final cycle report cannot be written");
}
} // namespace

void rpa_phase_records(int) { records_missing("phase"); }
void rpa_atom_records(int, const krsl_text_records::array1<float>&) { records_missing("atom"); }
void rpa_global_records(int, const krsl_text_records::array1<float>&) { records_missing("global parameters"); }
void rpa_background_records(int, const krsl_text_records::array1<float>&) { records_missing("background"); }

} // namespace qm_output_cycles

namespace qm_math {

void smooft(krsl_text_records::array1<float>&, int, float, int) {
    quelmark_inout::not_available("the Fourier filter of a background (smooft)",
                                  "the Fourier-filtered background cannot be smoothed");
}

} // namespace qm_math
