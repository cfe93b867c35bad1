// Helpers of the tests of the instruction lines of a phase: a run of
// patterns and phases with their COMMANDS blocks, put back at the end.
#pragma once

#include <string>
#include <vector>

#include "model/QM_Cellx.h"
#include "codes/QM_Codes.h"
#include "refinement/codes_support.h"

namespace quelmark_test {

class instructions_test : public codes_test {
protected:
    void SetUp() override {
        codes_test::SetUp();
        namespace qp = quelmark_params;
        qp::dlim.fill(0.0f);
        qp::dlimag.fill(0.0f);
        catch_messages();
    }
    void TearDown() override {
        namespace qp = quelmark_params;
        for (int p = 1; p <= qp::NPHT; ++p) {
            for (int l = 1; l <= qp::N_CMD_LINES; ++l) qp::cmd_text(l, p) = "";
            qp::n_cmd(p) = 0;
            qp::phsnm(p) = "";
            qp::numspg(p) = 0;
        }
        qp::dlim.fill(0.0f);
        qp::dlimag.fill(0.0f);
        quelmark_codes::pequ_pha = quelmark_codes::pequ_pha_type{};
        quelmark_codes::instr_state.clear();
        quelmark_codes::cell_done.fill(false);
        cellx::aa = cellx::b = cellx::c = cellx::alpha = cellx::beta = cellx::gamma = 0.0f;
        codes_test::TearDown();
    }
    // The COMMANDS block of phase iph.
    static void commands(int iph, const std::vector<std::string>& lines) {
        namespace qp = quelmark_params;
        qp::n_cmd(iph) = static_cast<int>(lines.size());
        for (std::size_t l = 0; l < lines.size(); ++l) qp::cmd_text(static_cast<long>(l + 1), iph) = lines[l];
    }
    // The codes of value k of phase iph in patterns 1 .. n_patt.
    static std::vector<float> codes(int iph, int k) {
        std::vector<float> v;
        for (int t = 1; t <= quelmark_params::n_patt; ++t) v.push_back(quelmark_params::apar(iph, k, t));
        return v;
    }
};

} // namespace quelmark_test
