// The report of a multiphase single-crystal pattern against the sections
// that tools/gen_mphas_report_gfortran.f90 writes with gfortran for the same
// list (tests/fixtures/sxtal_mphas/report.txt): the final line listing with
// the R-factor records and each phase's RF2, the summary, and the
// "sx_multiphase" profile file sorted by sin(theta)/lambda; the cycle
// report's log lines; the silent mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sxtal_mphas/QM_SXtal_Mphas.h"
#include "refinement/engine_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qmp = qm_sxtal_mphas;
namespace ktr = krsl_text_records;

// Compares the reports of integ_output_mp with stored reference text and with expected factors.
// SetUp fills the program's global arrays with one pattern of two phases, using line() to append
// the reflections, and opens units 7 and 8 for the listing and the summary. Each test then calls
// integ_output_mp in a given mode and reads back files, messages and global results. The state is
// global, so counters and parameters have to be reset before the reflections are added.
class MpReport : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(80, 10.0f, 0.1f, 10);
        qp::maxreflx = 60;
        qp::hkl_obs.allocate(1, 3, 1, 60, 1, 1, 0);
        qp::phas_obs.allocate(1, 60, 1, 1, 0);
        qi::cry_pat(1) = true;
        qi::cry_mphas(1) = true;
        qp::nphase = 2;
        qp::icryg = 0;
        qp::iwgt(1) = 0;
        qp::lst2(1) = 0;
        qp::pl_prf(1) = 1;
        qp::iot(1) = 0;
        qp::maxs = 1;
        qp::domains = false;
        qi::filenam = "mp";
        qp::title = "COMM Two phases";
        for (int ph = 1; ph <= 2; ++ph) {
            // The parameters are globals that outlast a test, so all are cleared before the few
            // non-zero ones are set below.
            for (int k = 1; k <= qp::MPAR; ++k) {
                qp::par(ph, k, 1) = 0.0f;
                qp::lpar(ph, k, 1) = 0;
            }
            qp::n_domains(ph) = qp::nvk(ph) = 0;
            qp::gshubnikov(ph) = qp::mag_only(ph) = qp::merg_mag(ph) = false;
            qp::jbt(ph) = 0;
            qp::rmub(ph, 1) = 1.0f;
            qp::rmuc(ph, 1) = 0.0f;
            qp::q_i2(ph, 1) = 0.0f;
            qp::jcontr(ph, 1) = 1;
        }
        qp::par(1, 1, 1) = 2.0f;
        qp::par(1, 2, 1) = 1.5f;
        qp::par(1, 35, 1) = 0.1f;
        qp::par(2, 1, 1) = 3.0f;
        // line() increments this count before storing, so it must start at 0 for the first
        // reflection to land at index 1.
        qp::npts(1) = 0;
        line(1, 1, 0, 0, 100.0f, 1.0f, 1, 1, -1.0f, 1.0f, 0.10f);
        line(2, 1, 1, 0, 50.0f, 0.9f, 1, 0, 250.0f, 10.0f, 0.15f);
        line(1, 2, 0, 0, 30.0f, 1.0f, 2, 0, 70.0f, 4.0f, 0.20f);
        // The one observation below its sigma, 2 against 3; the others lie between 5 and 25 sigma.
        line(2, 2, 1, 0, 10.0f, 1.0f, 1, 0, 2.0f, 3.0f, 0.22f);
        // Its 0.12 follows 0.22, so the lines are not already in order of sin(theta)/lambda and
        // the sorting of the profile file is exercised.
        line(1, 1, 1, 1, 0.0f, 1.0f, 0, 0, 5.0f, 1.0f, 0.12f);
        line(2, 3, 0, 0, 40.0f, 0.8f, 1, 0, 60.0f, 3.0f, 0.30f);
        // The lambda/2 reflection of line 1 (2 0 0 of phase 1) after the lines.
        qp::ff(7, 1) = 20.0f;
        qp::corr(7, 1) = 1.0f;
        const char* info[5] = {"(   1   0   0 1  1)(   1   1   0 2  1)", "(   2   0   0 1  2)", "(   2   1   0 2  1)",
                               "(   1   1   1 1  0)", "(   3   0   0 2  1)"};
        for (int j = 0; j < 5; ++j) qp::extrasxinfo(j + 1, 1) = info[j];
        // Six lines give five observations because the first two overlap; the count matches the
        // five info strings.
        qmp::n_calc = 5;
        qmp::n_lamb = 1;
        ASSERT_EQ(ktr::open_unit(7, path("mp.out"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("mp.sum"), "replace"), 0);
    }
    void TearDown() override {
        // These arrays are global and SetUp allocates them anew for each test.
        qp::hkl_obs.deallocate();
        qp::phas_obs.deallocate();
        engine_test::TearDown();
    }
    static void line(int ph, int h, int k, int l, float ff, float corr, int code, int half, float obs, float sigma,
                     float stl) {
        const int i = ++qp::npts(1);
        qp::hkl_obs(1, i, 1) = static_cast<std::int8_t>(h);
        qp::hkl_obs(2, i, 1) = static_cast<std::int8_t>(k);
        qp::hkl_obs(3, i, 1) = static_cast<std::int8_t>(l);
        qp::phas_obs(i, 1) = static_cast<std::int8_t>(ph);
        qp::ff(i, 1) = ff;
        qp::corr(i, 1) = corr;
        qp::icod(i, 1) = code;
        qp::iww(i, 1) = half;
        qp::ihkl(i, 1) = 0;
        qp::fobs(i, 1) = obs;
        qp::sigm(i, 1) = sigma;
        qp::refs(i, 4, 1) = stl;
        // The backgrounds occupy the last maxreflx places of bk, so maxreflx must be set before
        // the first call.
        qp::bk(qp::maxpoint - qp::maxreflx + i, 1) = 0.0f;
        for (int j = 1; j <= 3; ++j) qp::mhv(j, i, 1) = {0.0f, 0.0f};
    }
    std::vector<std::string> lines(const std::string& f) {
        // Both units are still open here, and text left in their buffers would be missing from the
        // file read.
        ktr::flush_unit(7);
        ktr::flush_unit(8);
        return file_lines(f);
    }
};

TEST_F(MpReport, FinalListingSummaryAndProfileFileAgreeWithGfortran) {
    const auto fx = fixture_blocks("sxtal_mphas/report.txt");
    // A missing block stops the test here, before fx.at would throw.
    for (const char* b : {"listing", "summary", "prf"}) ASSERT_TRUE(fx.count(b)) << b;
    qmp::integ_output_mp(1, 1, 1);
    EXPECT_EQ(lines("mp.out"), fx.at("listing")) << dump(lines("mp.out"));
    EXPECT_EQ(lines("mp.sum"), fx.at("summary")) << dump(lines("mp.sum"));
    EXPECT_EQ(file_lines("mp.prf"), fx.at("prf")) << dump(file_lines("mp.prf"));
    // The results the next cycle reads.
    EXPECT_NEAR(qp::r_braggs(1, 1), 35.6f, 0.05f);
    EXPECT_NEAR(qp::r_braggs(2, 1), 61.6f, 0.05f);
    EXPECT_NEAR(qp::chi2(1), 131.0f, 0.5f);
}

TEST_F(MpReport, CycleModeLogsAndSilentModeWritesNothing) {
    qmp::integ_output_mp(1, 2, 1);
    // Checked before the cycle report, which writes to mp.out.
    EXPECT_TRUE(lines("mp.out").empty());
    EXPECT_TRUE(lines("mp.sum").empty());
    // The silent mode still computes the factors; the cycle report below prints this value rounded
    // to 39.5.
    EXPECT_NEAR(qmp::mp_factors.rf2, 39.47f, 0.01f);
    catch_messages();
    qmp::integ_output_mp(1, 0, 3);
    const auto log = messages();
    EXPECT_TRUE(has_text(log, "RF2 -factor  :")) << dump(log);
    EXPECT_TRUE(has_text(log, "Num Observations:")) << dump(log);
    EXPECT_TRUE(has_text(log, "* sigma < Int")) << dump(log);
    const auto out = lines("mp.out");
    EXPECT_TRUE(has_line(out, " =>    RF2 -factor :   39.5    ")) << dump(out);
    EXPECT_TRUE(has_line(out, " => Phase:  2:  'RF2'-factor:   61.6    ")) << dump(out);
    EXPECT_TRUE(lines("mp.sum").empty());
    // pl_prf is 1 here as well, so it is the mode that keeps the profile file from being written.
    EXPECT_FALSE(std::filesystem::exists(dir / "mp.prf"));
}

} // namespace
