// Irreps given in the input: the heading of each mode, the k-vector line,
// the echo of the block (a second line only for an irrep with a phase at
// that operator) and the labels taken from the first operator's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/test_support.h"
#include "irreps/karep/test_irreps_support.h"

namespace {

namespace ktr = krsl_text_records;
using krsl_math_3d::vec3_sp;

class KarmodInput : public krsl_test::folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        karep_proc::repi.fill(0.0f);
        karep_proc::iso_names.fill(ktr::fstring<10>("old"));
    }
    void TearDown() override {
        karep_proc::repi.fill(0.0f);
        karep_proc::iso_names.fill(ktr::fstring<10>());
        folder_test::TearDown();
    }
    std::string run(const std::vector<std::string>& lines, int nlines) {
        irreps_test::open_listing(path("input.dvk"));
        karep_proc::write_read_irreps(irreps_test::listing_unit, vec3_sp{0.5f, 0.0f, 0.25f}, "X1", "P m m m",
                                      ktr::ctext_array_view(lines), nlines);
        irreps_test::close_listing();
        return krsl_test::slurp(path("input.dvk"));
    }
    const krsl_test::scoped_value<int, int, bool, bool> keep{karep_proc::ngk, karep_proc::nreps,
                                                             karep_proc::full_irreps,
                                                             karep_proc::extended_little_group};
};

const std::vector<std::string> block = {
    "TITLE two operators, two irreps",
    "LITTLE_GROUP  2  2",
    "SYMM x,y,z",
    "IRREP(Gamma1):  1",
    "IRREP(A_long_label_of_more_than_ten) 1",
    "   0.5",
    "SYMM -x,-y,z",
    "IRREP(Gamma1): -1",
    "IRREP(A_long_label_of_more_than_ten) 1",
    "END",
};

TEST_F(KarmodInput, EchoAndLabels) {
    karep_proc::ngk = 2;
    karep_proc::nreps = 2;
    karep_proc::full_irreps = false;
    karep_proc::extended_little_group = false;
    karep_proc::repi(1, 1, 2, 1) = 0.5f; // irrep 2 has a phase at operator 1 only
    const std::string text = run(block, static_cast<int>(block.size()));
    const std::string echo = "LITTLE_GROUP  2  2\nSYMM x,y,z\nIRREP(Gamma1):  1\n"
                             "IRREP(A_long_label_of_more_than_ten) 1\n   0.5\nSYMM -x,-y,z\nIRREP(Gamma1): -1\n"
                             "IRREP(A_long_label_of_more_than_ten) 1\n";
    const std::size_t at = text.find(echo);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("END"), std::string::npos);
    EXPECT_EQ(karep_proc::iso_names(1), "Gamma1");
    EXPECT_EQ(karep_proc::iso_names(2), "A_long_lab");
    EXPECT_EQ(karep_proc::iso_names(3), "old");
    EXPECT_NE(text.find(" => The conventional k-vector is: (  0.50000  0.00000  0.25000 )  with label: X1\n\n"),
              std::string::npos);
    EXPECT_NE(text.find(" => Number of generators of space group: "), std::string::npos);
}

TEST_F(KarmodInput, HeadingOfEachMode) {
    struct row {
        bool full, extended;
        const char* heading;
    };
    const row cases[] = {{false, false, "    LIST  OF  READ  LITTLE GROUP  OPERATORS AND IRREPS"},
                         {true, false, "    LIST OF READ GROUP OPERATORS AND PHYSICALLY IRREPS"},
                         {false, true, "  EXTENDED LITTLE GROUP OPERATORS AND PHYSICALLY IRREPS"},
                         {true, true, "    LIST OF READ GROUP OPERATORS AND PHYSICALLY IRREPS"}};
    karep_proc::ngk = 0;
    karep_proc::nreps = 0;
    const std::string rule = "  " + std::string(54, '-');
    for (const row& c : cases) {
        karep_proc::full_irreps = c.full;
        karep_proc::extended_little_group = c.extended;
        const std::string text = run(block, static_cast<int>(block.size()));
        EXPECT_NE(text.find("\n\n" + rule + "\n" + c.heading + "\n" + rule + "\n\n"), std::string::npos) << c.heading;
    }
}

// Without the keyword (also in lower case) nothing is echoed and the labels stay.
TEST_F(KarmodInput, BlockWithoutKeyword) {
    karep_proc::ngk = 2;
    karep_proc::nreps = 2;
    std::vector<std::string> lower = block;
    lower[1] = "little_group  2  2";
    const std::string text = run(lower, static_cast<int>(lower.size()));
    EXPECT_EQ(text.find("SYMM x,y,z"), std::string::npos);
    EXPECT_EQ(karep_proc::iso_names(1), "old");
}

// A block shorter than its counts ends the echo at the last line held, and
// a count of lines beyond the lines given is cut to them.
TEST_F(KarmodInput, ShortBlockEndsTheEcho) {
    karep_proc::ngk = 5;
    karep_proc::nreps = 2;
    const std::string text = run(block, 1000);
    EXPECT_NE(text.find("IRREP(A_long_label_of_more_than_ten) 1\nEND\n"), std::string::npos);
    const std::string cut = run(block, 4);
    EXPECT_NE(cut.find("SYMM x,y,z\nIRREP(Gamma1):  1\n"), std::string::npos);
    EXPECT_EQ(cut.find("A_long"), std::string::npos);
}

} // namespace
