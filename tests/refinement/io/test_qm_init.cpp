// The start values of a run, and what carries over from one run to the next
// in one process.
#include <gtest/gtest.h>

#include "model/QM_Cellx.h"
#include "model/QM_Form_Fac_Var.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_Init.h"
#include "model/QM_Prfx.h"
#include "refinement/test_refinement_support.h"

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
using quelmark_test::run_folder_test;

namespace {

class StartValues : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::n_patt = 2;
        quelmark_init::rebuild_model(); // no dimension file: the standard sizes
    }
};

// The correction tables of the first run of a process take their start
// value without being made: a run that reads none of them touches none of
// their memory, and one that reads them finds 1.
TEST(StartValuesOfTheProcess, CorrectionTablesAreMadeWhenRead) {
    const krsl_test::scoped_fresh_process fresh;
    EXPECT_EXIT(
        {
            qp::n_patt = 1;
            quelmark_init::rebuild_model();
            const bool untouched = !qp::corrp.elements_made() && !qp::corrv.elements_made();
            const bool ones = qp::corrp(1, 1) == 1.0f && qp::corrv(150, 80) == 1.0f && qp::corrv.elements_made();
            std::exit(untouched && ones ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StartValuesOfTheProcess, ValuesBeforeTheFirstRun) {
    // Checked in a fresh process (the test program started anew): the
    // variables as the program starts.
    const krsl_test::scoped_fresh_process fresh;
    EXPECT_EXIT(
        {
            const bool ok = qp::memo == qp::MEMO_FIXED && !qp::arrays_allocated && qp::def_system == "WIN" &&
                            qp::ocf(1) == 1.0f && qp::ocf(16) == 1.0f && qp::nphase == 0 && !qp::y.allocated() &&
                            qi::seq_positive && !qi::multi_pattern && qi::logfil == 0;
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartValues, PatternInstrumentAndPhaseDefaults) {
    EXPECT_EQ(qp::nphase, 1);
    EXPECT_EQ(qp::mcycle, 1);
    EXPECT_EQ(qp::nxt, 1);
    EXPECT_EQ(qp::eps, 0.1f);
    // Wavelengths and ratio for pattern 1 only.
    EXPECT_EQ(qp::lamda(1, 1), 1.54056f);
    EXPECT_EQ(qp::lamda(2, 1), 1.54439f);
    EXPECT_EQ(qp::ratio(1, 1), 1.0f);
    EXPECT_EQ(qp::ratio(2, 1), 0.5f);
    for (long p = 2; p <= qp::NPATT; ++p) {
        ASSERT_EQ(qp::lamda(1, p), 0.0f);
        ASSERT_EQ(qp::ratio(2, p), 0.0f);
    }
    for (long p : {1L, 2L, 80L}) {
        EXPECT_EQ(qp::jobtyp(p), 2);
        EXPECT_EQ(qp::nprof(p), 7);
        EXPECT_EQ(qp::ipc(p), 1);
        EXPECT_EQ(qp::iabscor(p), 2);
        EXPECT_EQ(qp::thmin(p), 1.0f);
        EXPECT_EQ(qp::step(p), 0.02f);
        EXPECT_EQ(qp::thmax(p), 150.0f);
        EXPECT_EQ(qp::wdt(p), 8.0f);
        EXPECT_EQ(qp::cthm(p), 0.91f);
        EXPECT_EQ(qp::corrp(150, p), 1.0f);
        EXPECT_EQ(qp::ityfunc(p), 1);
    }
    for (long k : {1L, 16L}) {
        EXPECT_EQ(qp::lastused(k), 109);
        EXPECT_EQ(qp::p_ph(k), 1);
        EXPECT_EQ(qp::dis_max(k), 2.5f);
        EXPECT_EQ(qp::max_amplitude(k), 2.0f);
    }
    // Phase 1 in pattern 1 alone starts with profile values.
    EXPECT_EQ(qp::par(1, 1, 1), 0.001f);
    EXPECT_EQ(qp::par(1, 3, 1), 0.004133f);
    EXPECT_EQ(qp::par(1, 4, 1), -0.007618f);
    EXPECT_EQ(qp::par(1, 5, 1), 0.006255f);
    EXPECT_EQ(qp::par(1, 15, 1), 0.018961f);
    EXPECT_EQ(qp::par(2, 1, 1), 0.0f);
    EXPECT_EQ(qp::par(1, 1, 2), 0.0f);
    EXPECT_EQ(qp::jtyp(1, 1), 2);
    EXPECT_EQ(qp::jtyp(2, 1), 0);
    EXPECT_EQ(qp::jtyp(1, 2), 0);
    // The run-time arrays start cleared; code_ph with 1.
    EXPECT_EQ(qp::code_ph(1, 80), 1);
    EXPECT_EQ(qp::code_ph(qp::maxreflx, 1), 1);
    EXPECT_TRUE(qp::nampar(0).blank());
    EXPECT_EQ(qp::y(qp::maxpoint, 2), 0.0f);
}

TEST_F(StartValues, WhatIsResetAndWhatCarriesOverToTheNextRun) {
    // The values that carry over, and those of the modules of the current
    // point, cell and form factors, are put back for the next test.
    const krsl_test::scoped_value keep(qp::den_nlm, prfx::twotheta, prfx::tof_alfa, cellx::aa, cellx::al,
                                       form_fac_var::xph, qp::t_chi2, qp::t_ini, qp::seed_sa, qp::nangc, qp::angl,
                                       qp::refer_cell, qp::lin_coef, qp::ocf, qp::affpat, qp::npts);
    // The first run changes everything it reads.
    qp::nphase = 3;
    qp::mcycle = 20;
    qp::nxt = 0;
    qp::icryg = 3;
    qp::lamda(1, 2) = 0.7f;
    qp::par(2, 7, 2) = 5.4f;
    qp::corrp(3, 2) = 25.0f;
    qp::corrv(150, 80) = 0.5f;
    qp::ndic(2) = 40;
    qp::nmagc(2) = 3;
    // The switches of a phase that a run only sets, never clears.
    qp::sym_fix(2) = true;
    qp::limit_cell(3) = true;
    qp::mom_spher_calc(1) = true;
    qi::file_error = true;
    qi::file_error_mess = "failed";
    qi::cry_pat(2) = true;
    qp::page_text(7680, 16) = "a kept line of text";
    qp::y(5, 1) = 7.0f;
    qp::aux_arr(1, 1, 1) = 4.0f;
    qp::wght(1).a = 0.5f;
    qp::den_nlm(3).ind = 7;
    qp::den_nlm(3).rval(2) = 1.25f;
    prfx::twotheta = 30.0f;
    prfx::tof_alfa = 0.3f;
    cellx::aa = 5.4f;
    cellx::al(1, 2) = 0.1f;
    form_fac_var::xph(100) = 1.0f;
    // ... and what the start values leave alone.
    qp::title = "first run";
    qp::t_chi2 = 1.7f;
    qp::t_ini = 300.0f;
    qp::seed_sa(1) = 12345;
    qp::nangc(2) = 5;
    qp::angl(5, 2) = 109.5f;
    qp::refer_cell(1, 2) = 5.43f;
    qp::lin_coef(1, 1) = 0.5f;
    qp::ocf(3) = 0.25f;
    qp::affpat(2) = 0;
    qp::npts(1) = 4000;
    qi::multi_pattern = true;

    quelmark_init::init_val(); // the start of the next run

    EXPECT_EQ(qp::nphase, 1);
    EXPECT_EQ(qp::mcycle, 1);
    EXPECT_EQ(qp::nxt, 1);
    EXPECT_EQ(qp::icryg, 0);
    EXPECT_EQ(qp::lamda(1, 2), 0.0f);
    EXPECT_EQ(qp::par(2, 7, 2), 0.0f);
    EXPECT_EQ(qp::corrp(3, 2), 1.0f);
    EXPECT_EQ(qp::corrv(150, 80), 1.0f);
    EXPECT_EQ(qp::corrv(149, 80), 1.0f);
    EXPECT_EQ(qp::ndic(2), 0);
    EXPECT_EQ(qp::nmagc(2), 0);
    EXPECT_FALSE(qp::sym_fix(2));
    EXPECT_FALSE(qp::limit_cell(3));
    EXPECT_FALSE(qp::mom_spher_calc(1));
    EXPECT_FALSE(qi::file_error);
    EXPECT_TRUE(qi::file_error_mess.blank());
    EXPECT_FALSE(qi::cry_pat(2));
    EXPECT_TRUE(qp::page_text(7680, 16).blank());
    EXPECT_EQ(qp::y(5, 1), 0.0f);
    EXPECT_EQ(prfx::twotheta, 0.0f);
    EXPECT_EQ(cellx::aa, 0.0f);
    EXPECT_EQ(cellx::al(1, 2), 0.0f);
    EXPECT_EQ(form_fac_var::xph(100), 0.0f);
    EXPECT_EQ(qp::den_nlm(3).ind, 0);

    EXPECT_EQ(qp::aux_arr(1, 1, 1), 4.0f);   // given its values at allocation only
    EXPECT_EQ(qp::wght(1).a, 0.5f);       // likewise
    EXPECT_EQ(qp::den_nlm(3).rval(2), 1.25f);
    EXPECT_EQ(prfx::tof_alfa, 0.3f);
    EXPECT_EQ(qp::title.trimmed(), "first run");
    EXPECT_EQ(qp::t_chi2, 1.7f);
    EXPECT_EQ(qp::t_ini, 300.0f);
    EXPECT_EQ(qp::seed_sa(1), 12345);
    EXPECT_EQ(qp::nangc(2), 5);
    EXPECT_EQ(qp::angl(5, 2), 109.5f);
    EXPECT_EQ(qp::refer_cell(1, 2), 5.43f);
    EXPECT_EQ(qp::lin_coef(1, 1), 0.5f);
    EXPECT_EQ(qp::ocf(3), 0.25f);
    EXPECT_EQ(qp::affpat(2), 0);
    EXPECT_EQ(qp::npts(1), 4000);
    EXPECT_TRUE(qi::multi_pattern);
}

TEST_F(StartValues, RebuildForTheNextRunFollowsTheNewSizes) {
    write("quelmark.dim", "MaxPOINT = 300 !\nMaxREFLX = 40 !\nMaxPARAM = 6 !\nMaxOVERL = 5 !\n");
    qp::aux_arr(1, 1, 1) = 4.0f;
    qp::n_patt = 4;
    quelmark_init::rebuild_model();
    EXPECT_EQ(qp::y.size(1), 300);
    EXPECT_EQ(qp::y.size(2), 4);
    EXPECT_EQ(qp::aux_arr.size(2), 40);
    EXPECT_EQ(qp::aux_arr(1, 1, 1), 0.0f); // a new allocation
    EXPECT_EQ(qp::code_ph(40, 80), 1);
    EXPECT_EQ(qp::nampar.ubound(), 6);
}

} // namespace
