// The settings of a Monte Carlo run refused where the control file gives
// them, naming the file and the line: the configurations kept (1 to 10, the
// room of the store), the configurations drawn (at least 2 to rank), the
// reflections of the ranking (0 for all, or more), the store of the annealing
// line as well, and a multiphase list (Int = 2), which the search cannot
// rank, with Cry = 2.
#include <gtest/gtest.h>

#include <string>

#include "pcr/QM_Pcr_Sections.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

class MonteCarloSetup : public pcr_test {
protected:
    // The closing blocks alone, read from a file on unit 1 as the reader
    // reads them after the last phase.
    bool closing(int cry, const std::string& lines) {
        write("tail.pcr", lines);
        EXPECT_EQ(krsl_text_records::open_unit(1, "tail.pcr", "old", "rewind", "formatted", "read"), 0);
        su::init_findfmt(0);
        su::ierr_fmt = 0;
        qp::icryg = cry;
        qp::nrell = 1;
        qp::nlinc = 0;
        qp::iot(1) = 0;
        qp::isym(1) = 0;
        rp::read_closing_blocks();
        krsl_text_records::close_unit(1);
        return su::ierr_fmt == 0;
    }
    static std::string message() { return krsl_text_records::trim(su::mess_findfmt.txt(su::mess_findfmt.nlines).view()); }
};

TEST_F(MonteCarloSetup, CountsOutsideTheirRangesAreRefusedNamingTheLine) {
    // A dimension of the run for the limit line's parameter.
    qp::deallocate_all();
    qp::n_patt = 1;
    qp::maxpoint = 40;
    qp::maxparam = 10;
    qp::maxoverl = 4;
    qp::maxreflx = 20;
    qp::allocate_arrays();
    const std::string limit = "   6  0 1 0.1 0 x\n";
    ASSERT_TRUE(closing(2, limit + "  500 10 80 1\n")) << message();
    EXPECT_EQ(qp::nsolu, 10);
    struct row {
        int cry;
        std::string lines, message;
    };
    const row rows[] = {
        {2, "  500 0 80 1\n", " => tail.pcr, line 2: the Monte Carlo line gives Nsolu = 0; the configurations kept are 1 to 10"},
        {2, "  500 11 80 1\n", " => tail.pcr, line 2: the Monte Carlo line gives Nsolu = 11; the configurations kept are 1 to 10"},
        {2, "  1 3 80 1\n", " => tail.pcr, line 2: the Monte Carlo line gives Nconfg = 1; a search draws at least 2 configurations"},
        {2, "  500 3 -4 1\n",
         " => tail.pcr, line 2: the Monte Carlo line gives Num_Ref = -4; the reflections of the ranking are 0 (all) or more"},
        {3, "  2 0.9 0.02 10 5 1\n  30 12 100 1 1\n  0 0\n",
         " => tail.pcr, line 3: the second annealing line gives Nsolu = 12; the configurations kept are 1 to 10"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.lines);
        EXPECT_FALSE(closing(r.cry, limit + r.lines));
        EXPECT_EQ(message(), r.message);
    }
}

TEST_F(MonteCarloSetup, MultiphaseListWithCryTwoIsRefusedAtItsJobLine) {
    const std::string head = "COMM t\nNPATT 1 1\nW_PAT 1\n";
    EXPECT_FALSE(read(head + "  2 0 0 0 2 0 0\n   0   5   0   0   0   0   0   0   0   0   0   0   0   2\n"));
    EXPECT_EQ(position(), " => xx.pcr, line 5: the job line of pattern 1 gives Int = 2 with Cry = 2: the Monte Carlo "
                          "search takes no multiphase list");
}

} // namespace
