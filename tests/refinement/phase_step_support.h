// The fixture of the tests of a phase in a pattern of the cycle results:
// pattern 1 of 20 points from 10 in steps of 0.1 (40 parameters), phase 1
// cubic with a = 4 and every parameter 0, nothing refined; the summary on
// unit 8 (summary.txt), and the cycle state the step reads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "cycles/QM_Output_Cycles.h"
#include "refinement/engine_support.h"

namespace quelmark_test {

class PhaseStep : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
        make_pattern(20, 10.0f, 0.1f, 40);
        quelmark_params::nphase = 1;
        quelmark_params::maxs = 0;
        quelmark_params::nrell = 0;
        quelmark_params::jcil = 0;
        quelmark_params::relax(1) = quelmark_params::relax(2) = quelmark_params::relax(3) = quelmark_params::relax(4) = 1.0f;
        for (int k = 1; k <= 40; ++k) {
            quelmark_params::vx(k) = 0.0f;
            for (int j = 1; j <= 40; ++j) quelmark_params::rjac(k, j) = 0.0f;
            quelmark_params::valx(k) = quelmark_params::svalx(k) = quelmark_params::dvx(k) = 0.0f;
        }
        clear_phase(1);
        set_cubic_cell(1, 1, 4.0f);
        st.isdone.assign(41, 0);
    }
    static void clear_phase(int ph) {
        for (int p = 1; p <= quelmark_params::n_patt; ++p)
            for (int k = 1; k <= quelmark_params::MPAR; ++k) {
                quelmark_params::par(ph, k, p) = 0.0f;
                quelmark_params::apar(ph, k, p) = 0.0f;
                quelmark_params::lpar(ph, k, p) = 0;
            }
        quelmark_params::numspg(ph) = quelmark_params::nvk(ph) = quelmark_params::ifurt(ph) = quelmark_params::istr(ph) = quelmark_params::ismo(ph) = quelmark_params::isi(ph) = quelmark_params::jsol(ph) = 0;
        quelmark_params::jbt(ph) = quelmark_params::n_modes(ph) = 0;
        quelmark_params::amplitude_constraint(ph) = quelmark_params::mamplitude_constraint(ph) = false;
        quelmark_params::nori(1) = 0;
        quelmark_params::iabscor(1) = 0;
        quelmark_params::npro(ph, 1) = 5;
        quelmark_params::nref_sp(ph, 1) = quelmark_params::ph_shift(ph, 1) = 0;
    }
    static void set_cubic_cell(int ph, int p, float a) {
        const float A = 1.0f / (a * a);
        for (int k = 6; k <= 8; ++k) quelmark_params::par(ph, k, p) = A;
        for (int j = 1; j <= 3; ++j) {
            quelmark_params::savec(ph, j, p) = a;
            quelmark_params::savec(ph, 3 + j, p) = 90.0f;
        }
    }
    // Slot k of phase ph in pattern p refined as parameter ip with multiplier m.
    static void refine(int ph, int k, int p, int ip, float m, float variance, float solution) {
        quelmark_params::lpar(ph, k, p) = ip;
        quelmark_params::apar(ph, k, p) = m;
        quelmark_params::rjac(ip, ip) = variance;
        quelmark_params::vx(ip) = solution;
        quelmark_params::maxs = std::max(quelmark_params::maxs, ip);
    }
    std::vector<std::string> summary() {
        krsl_text_records::flush_unit(8);
        return file_lines("summary.txt");
    }
    qm_output_cycles::cycle_state_type st;
};

} // namespace quelmark_test
