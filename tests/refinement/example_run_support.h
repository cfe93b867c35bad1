// A refinement run of a control file and its data in the program's own
// process: the files copied into the test's folder, the command line of the
// run, the control-file reader, the run set-up and the cycle loop with the
// real per-reflection calculation; the update of the items of the phase in
// its pattern (scale, profile, cell) stood in for by the update rule of the
// cycles applied to every refined slot, the Bragg R-factors by nothing, and
// the final calculation by the test's own record (`final_record`).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles.h"
#include "driver/Quelmark_Sub.h"
#include "refinement/test_refinement_support.h"

namespace quelmark_test {

// A refined value and its standard deviation at the end of the run.
struct refined_estimate {
    float value = 0.0f;
    float sigma = 0.0f;
};

class example_run_test : public run_folder_test {
protected:
    // Copies the files of `from` and takes `command` as the run's command line.
    void prepare_run(const std::filesystem::path& from, std::initializer_list<const char*> files,
                     const char* command) {
        namespace qp = quelmark_params;
        namespace qoc = qm_output_cycles;
        namespace qs = quelmark_sub;
        for (const char* f : files) std::filesystem::copy_file(from / f, dir / f);
        krsl_text_records::fstring<512> line(command);
        quelmark_inout::take_command_tokens(line);
        quelmark_inout::file_error = false;
        catch_messages();
        qs::run_stages = qs::built_stages();
        qs::run_stages.final_calcn_output = [this](int) {
            if (final_record) final_record();
        };
        qoc::report_stages = qoc::built_report_stages();
        quelmark_sub::install_stages(); // the members the program installs
        qoc::report_stages.profilen_further_params = [](int n, int iph, qoc::cycle_state_type& st) {
            for (int j = 1; j <= qp::MPAR; ++j)
                if (const int ip = qp::lpar(iph, j, n); ip > 0)
                    qoc::update_value(qp::par(iph, j, n), qp::apar(iph, j, n), ip, qoc::relax_class::profile, j, st);
        };
        qoc::report_stages.bragg = [](bool, int) {};
    }
    // The refined values by parameter name, at the final calculation.
    void record_named_values() {
        namespace qp = quelmark_params;
        for (int k = 1; k <= qp::maxs; ++k) refined[qp::nampar(k).trimmed()] = {qp::valx(k), qp::svalx(k)};
        final_chi2 = qp::t_chi2;
    }
    // Each generating value reached within three standard deviations (the
    // run must have come to its final calculation).
    void expect_within_three_sigma(const std::map<std::string, float>& generated) const {
        ASSERT_FALSE(refined.empty()) << "the run did not reach its final calculation";
        std::string names;
        for (const auto& r : refined) names += " " + r.first;
        for (const auto& [name, g] : generated) {
            SCOPED_TRACE(name);
            const auto it = refined.find(name);
            ASSERT_NE(it, refined.end()) << "refined:" << names;
            EXPECT_GT(it->second.sigma, 0.0f);
            EXPECT_LE(std::fabs(it->second.value - g), 3.0f * it->second.sigma)
                << "refined " << it->second.value << " +- " << it->second.sigma << ", generated " << g;
        }
    }
    std::function<void()> final_record;
    std::map<std::string, refined_estimate> refined;
    float final_chi2 = 0.0f;

private:
    decltype(krsl_test::scoped_value(qm_output_cycles::report_stages)) keep_report_ =
        krsl_test::scoped_value(qm_output_cycles::report_stages);
};

} // namespace quelmark_test
