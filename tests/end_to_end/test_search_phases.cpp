// The searches of two phases in one pattern of integrated intensities
// (tests/fixtures/search_two_phases: Fe and Ni in P 21 21 21 twice, the Ni
// position searched in both): phase 1 reads the first 30 reflections of
// mc_p212121.int (hkl1.hkl), phase 2 all 126 (hkl2.hkl).  Each phase is
// ranked on the reflections its own Num_Ref selects: the lowering of Num_Ref
// 0 (or of one above the count) to the 30 reflections of phase 1 once
// carried to phase 2, which was then ranked on 30 of its 126.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

class SearchOfTwoPhases : public krsl_test::folder_test {
protected:
    // The control file of the fixture with Num_Ref given as num_ref, and the
    // two reflection files.
    void prepare(const std::string& code, const std::string& search_line, const std::string& with_num_ref) {
        std::string pcr = krsl_test::slurp(fs::path(KRSL_FIXTURE_DIR) / "search_two_phases" / (code + ".pcr"));
        const std::size_t at = pcr.find(search_line);
        ASSERT_NE(at, std::string::npos);
        pcr.replace(at, search_line.size(), with_num_ref);
        krsl_test::spit(dir / (code + ".pcr"), pcr);
        const std::vector<std::string> lines =
            krsl_test::lines_of(krsl_test::slurp(fs::path(QUELMARK_EXAMPLES) / "mc_p212121.int"));
        ASSERT_GT(lines.size(), 33u);
        std::string first, all;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (k < 33) first += lines[k] + "\n";
            all += lines[k] + "\n";
        }
        krsl_test::spit(dir / "hkl1.hkl", first);
        krsl_test::spit(dir / "hkl2.hkl", all);
    }
    // The reflection counts of the " -> Configuration parameters (n
    // reflections):" lines of the console, phase by phase.
    static std::vector<int> ranked_on(const krsl_test::program_outcome& o) {
        std::vector<int> counts;
        const std::string head = " -> Configuration parameters (";
        for (const std::string& l : o.console)
            if (const std::size_t at = l.find(head); at != std::string::npos)
                counts.push_back(std::stoi(l.substr(at + head.size(), 6)));
        return counts;
    }
};

struct selection_case {
    const char* num_ref; // Num_Ref, in the field of the line
    int phase1, phase2;  // the reflections each phase is ranked on
};
const selection_case selections[] = {
    {"       0", 30, 126}, // all of each phase's reflections
    {"     500", 30, 126}, // more than either has: all of each
    {"      50", 30, 50},  // 50 where phase 2 has them
    {"      20", 20, 20},
};

TEST_F(SearchOfTwoPhases, EachPhaseOfTheMonteCarloSearchIsRankedOnItsOwnSelection) {
    for (const selection_case& c : selections) {
        SCOPED_TRACE(c.num_ref);
        prepare("mc_two", "    2000       3        0        1", std::string("    2000       3") + c.num_ref + "        1");
        ASSERT_FALSE(HasFatalFailure());
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"mc_two"});
        ASSERT_EQ(o.status, 0) << krsl_test::slurp(dir / "console.out");
        EXPECT_EQ(ranked_on(o), (std::vector<int>{c.phase1, c.phase2})) << krsl_test::slurp(dir / "console.out");
    }
}

TEST_F(SearchOfTwoPhases, EachPhaseOfTheAnnealingIsCostedOnItsOwnSelection) {
    for (const selection_case& c : selections) {
        SCOPED_TRACE(c.num_ref);
        prepare("sa_two", "      20       3       0       1       0",
                std::string("      20       3") + c.num_ref + "       1       0");
        ASSERT_FALSE(HasFatalFailure());
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"sa_two"});
        ASSERT_EQ(o.status, 0) << krsl_test::slurp(dir / "console.out");
        EXPECT_EQ(ranked_on(o), (std::vector<int>{c.phase1, c.phase2})) << krsl_test::slurp(dir / "console.out");
    }
}

} // namespace
