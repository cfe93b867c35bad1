// qm_final_calc_out: the table of refined parameters at the end of the
// listing, and the names of the end-of-run CIF files.  The CIF files go where
// the other result files of the run go, the folder of the run code: a data
// file given with a folder of its own ("../data/x.dat") lends them only its
// last component, so that the results of a run never land beside the data.
#include <cmath>

#include "final/QM_Final_Calc_Out.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_final_calc_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {
constexpr int listing = 7;

// The last component of a path.
std::string last_component(const std::string& t) {
    const std::size_t k = t.find_last_of('/');
    return k == std::string::npos ? t : t.substr(k + 1);
}
} // namespace

void final_parameter_list() {
    const bool annealing = qp::icryg == 3;
    const std::string dashes(annealing ? 87 : 65, '-');
    ktr::write_fmt(listing, "(/,5x,a)", dashes);
    ktr::write_fmt(listing, "(5x,a)",
                   annealing ? " SYMBOLIC NAMES AND AVERAGE VALUES AND SIGMA OF PARAMETERS USED IN SIMULATED ANNEALING:"
                             : " SYMBOLIC NAMES AND FINAL VALUES AND SIGMA OF REFINED PARAMETERS:");
    ktr::write_fmt(listing, "(5x,a,/)", dashes);
    for (int k = 1; k <= qp::maxs; ++k)
        ktr::write_fmt(listing, "(5x,a,i4,a,a,g18.8,a,g18.8,a)", " ->  Parameter number ", k, " : ",
                       ktr::adjustr(qp::nampar(k).view()), qp::valx(k), "( +/-", qp::svalx(k), " )");
}

std::vector<std::string> end_of_run_cif_names() {
    std::vector<std::string> names;
    const int rpa = qp::jcil;
    if (!(rpa == -1 || rpa == -4 || rpa == -5) || qp::nphase < 1 || qp::mag_only(1)) return names;
    using qi::output_kind;
    if (qp::icryg != 0) {
        names.push_back(qi::output_name(output_kind::structure_cif));
    } else if (qp::n_patt == 1) {
        names.push_back(rpa == -1 ? qi::output_name(output_kind::structure_cif) : qi::output_name(output_kind::data_cif, 1));
    } else {
        for (int i = 1; i <= qp::n_patt; ++i)
            names.push_back(qi::output_name(rpa == -1 ? output_kind::code_pattern_cif : output_kind::data_pattern_cif, i));
    }
    return names;
}

std::string profile_cif_name(int i) {
    // Two patterns of one data file would share one name, and the second
    // file would replace the first: each after the first carries its number.
    const std::string data = last_component(ktr::trim(qi::filedat(i)));
    bool shared = false;
    for (int j = 1; j < i; ++j)
        if (!qi::cry_pat(j) && last_component(ktr::trim(qi::filedat(j))) == data) shared = true;
    return qi::output_name(qi::output_kind::profile_cif, i, 0, 0, shared ? "_" + std::to_string(i) : std::string());
}

} // namespace qm_final_calc_out
