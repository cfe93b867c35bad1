// qm_montecarlo: the Monte Carlo search and the phase-block files.
#include "montecarlo/QM_Montecarlo.h"

#include "text_records/KRSL_Text_Records.h"
#include "run/QM_InOut.h"

namespace qm_montecarlo {

void monte(int) {
    quelmark_inout::not_available("the Monte Carlo search", "no search has been made and nothing has been refined");
}

void write_configs(int) {
    quelmark_inout::not_available("the files of the best configurations", "no configuration file has been written");
}

std::string config_file_name(int k) {
    return krsl_text_records::trim(quelmark_inout::filenam) + ".so" + std::to_string(k);
}

} // namespace qm_montecarlo
