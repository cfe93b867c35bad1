// Settings of a simulated annealing that the control-file reader refuses,
// naming the file and the line: a multiphase list (Int = 2), which would
// otherwise turn the run silently into least squares; Nsolu outside the
// 1 .. 10 slots of the store.  (NCyclM below 2 or not above NumThCyc is
// refused by the annealing's set-up, tests/refinement/sim_anl.)
#include <gtest/gtest.h>

#include <string>

#include "pcr/QM_Pcr_Sections.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

class PcrAnnealingRefusals : public pcr_test {};

TEST_F(PcrAnnealingRefusals, AMultiphaseListIsNotAnnealed) {
    const std::string text = "COMM t\nNPATT 1 1\nW_PAT 1\n  2 0 0 0 3 0 0\n"
                             "   0   5   0   0   0   0   0   0   0   0   0   0   0   2\n";
    EXPECT_FALSE(read(text));
    EXPECT_EQ(su::ierr_fmt, 100);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{" => xx.pcr, line 5: the job line of pattern 1 gives Int = 2 "
                                                       "with Cry = 3: a multiphase list is not annealed"}));
    EXPECT_EQ(qp::icryg, 3); // not turned into least squares
}

TEST_F(PcrAnnealingRefusals, StoreSlotsOfTheSecondAnnealingLine) {
    auto run_block = [&](const std::string& lines) {
        write("tail.pcr", lines);
        EXPECT_EQ(krsl_text_records::open_unit(1, "tail.pcr", "old", "rewind", "formatted", "read"), 0);
        su::init_findfmt(0);
        su::ierr_fmt = 0;
        rp::read_closing_blocks();
        krsl_text_records::close_unit(1);
        return su::ierr_fmt == 0;
    };
    const int saved_cry = qp::icryg, saved_nre = qp::nrell, saved_nli = qp::nlinc;
    qp::icryg = 3;
    qp::nrell = 0;
    qp::nlinc = 0;
    qp::iot(1) = 0;
    struct row {
        const char* second;
        const char* message; // empty: read
    } rows[] = {
        {"  30 3 100 1 1", ""},
        {"   6 1 0 1 0", ""},
        {"  30 0 0 1 0", "Nsolu = 0; the configurations kept are 1 to 10"},
        {"  30 11 0 1 0", "Nsolu = 11; the configurations kept are 1 to 10"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.second);
        const bool ok = run_block(std::string("  2 0.9 0.02 10 5 1\n") + r.second + "\n  0 0\n");
        if (std::string(r.message).empty()) {
            EXPECT_TRUE(ok);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(krsl_text_records::trim(su::mess_findfmt.txt(1).view()),
                  std::string(" => tail.pcr, line 2: the second annealing line gives ") + r.message);
    }
    // Sweeps the annealing's set-up refuses (NCyclM not above NumThCyc) are
    // read; the line they came from is kept for its message, headers counted.
    EXPECT_TRUE(run_block("!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf  Seed_Random\n"
                          "  2 0.9 0.02 10 5 1\n! NCyclM   Nsolu Num_Ref Nscalef  NAlgor\n   5 3 0 1 0\n  0 0\n"));
    EXPECT_EQ(rp::annealing_sweeps_line, 4);
    qp::icryg = saved_cry;
    qp::nrell = saved_nre;
    qp::nlinc = saved_nli;
    su::ierr_fmt = 0;
}

} // namespace
