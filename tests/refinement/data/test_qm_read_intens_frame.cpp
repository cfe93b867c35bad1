// The frame of the observed-profile reader: opening the data file, the
// dispatch by the data-format code, and the completion every layout ends
// with (the file kept open or closed, the step reduction, the largest count,
// the cleared calculated column, the abscissa after the last point).
#include <gtest/gtest.h>

#include "refinement/read_intens_support.h"

using quelmark_test::has_line;
using quelmark_test::read_intens_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qr = qm_read_intens;

namespace {

class ReadintFrame : public read_intens_test {
protected:
    // A free-format file of the counts 1..n, except the given ones.
    void counts_file(const std::string& name, int n, std::vector<std::pair<int, float>> special = {}) {
        std::string s = "0.0 1.0 " + std::to_string(n - 1) + "\n";
        for (int i = 1; i <= n; ++i) {
            float c = static_cast<float>(i);
            for (auto [k, v] : special)
                if (k == i) c = v;
            s += krsl_text_records::format("(f0.1)", c) + (i % 10 == 0 ? "\n" : " ");
        }
        write(name, s + "\n");
    }
};

TEST_F(ReadintFrame, FormatsOfTheDispatchThatAreNotBuiltAreNamed) {
    write("p.dat", "0 1 3\n1 2 3 4\n");
    struct row {
        int code;
        const char* name;
    };
    const row rows[] = {{1, "Q5M, Q6N instruments"},
                        {2, "Q5P instrument, fixed step 0.2"},
                        {3, "Q5P, Q74 instruments, sets of data lines"},
                        {4, "synchrotron formats"},
                        {-4, "synchrotron formats"},
                        {5, "general format for two-axis instruments"},
                        {6, "Q5M, Q6N data of the summing program"},
                        {7, "Q9, Q74W instruments"},
                        {8, "DMC format"},
                        {11, "variable counting time"},
                        {-11, "variable counting time"},
                        {13, "PANalytical files"}};
    for (const row& r : rows) {
        data(1, "p.dat", r.code);
        const std::vector<std::string> m = stop_messages(1);
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m.back(), " => Not yet available in this build of Quelmark: the reader of data format INSTR=" +
                                std::to_string(r.code) + " (" + r.name + ")");
    }
    for (int code : {15, -1, 99, -14 - 1}) {
        data(1, "p.dat", code);
        const std::vector<std::string> m = stop_messages(1);
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m.back(), " =>  Invalid INSTR parameter") << code;
    }
}

TEST_F(ReadintFrame, FileThatDoesNotOpenStopsWithTheOpenError) {
    data(1, "missing", 0);
    const std::vector<std::string> m = stop_messages(1);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), " ==> Error opening the data file missing.dat: it does not exist or cannot be read (nor with "
                        ".uxd, .acq, .csv, .udf, .jcp, .xrdml)");
}

TEST_F(ReadintFrame, DataNameWithoutExtensionOpensTheDatFileAndAnEarlierOpenErrorIsKept) {
    counts_file("scan.dat", 5);
    data(1, "scan", 0);
    qi::file_error = true; // a failure of an earlier open of the run
    read(1);
    EXPECT_EQ(qp::npts(1), 5);
    EXPECT_EQ(qi::extdat(1).trimmed(), ".dat");
    EXPECT_TRUE(qi::file_error);
    const std::vector<std::string> l = listing();
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], " => Reading Intensity data  =>>");
    EXPECT_EQ(l[2], "");
}

TEST_F(ReadintFrame, StepReductionKeepsEverySthPointAndTheLargestCountOfAllPointsRead) {
    size_model(1, 2001);
    counts_file("r.dat", 1001, {{2, 5000.0f}});
    data(1, "r.dat", 0);
    qp::istep(1) = 2;
    read(1);
    EXPECT_EQ(qp::npts(1), 500);
    EXPECT_FLOAT_EQ(qp::step(1), 2.0f);
    EXPECT_FLOAT_EQ(qp::thmin(1), 0.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 998.0f); // thmin + 499 x 2 step
    for (int k = 1; k <= 500; ++k) {
        EXPECT_FLOAT_EQ(qp::y(k, 1), static_cast<float>(2 * k - 1)) << k; // points 1, 3, ..., 999
        EXPECT_FLOAT_EQ(qp::txv(k, 1), static_cast<float>(2 * k - 2)) << k;
    }
    EXPECT_FLOAT_EQ(qp::txv(501, 1), 1000.0f);
    EXPECT_FLOAT_EQ(qp::yo_max(1), 5000.0f); // point 2, dropped by the reduction
}

TEST_F(ReadintFrame, LargestCountIsTakenOverThePointsReadOnly) {
    qp::y.fill(1.0e6f); // left from an earlier pattern of the column
    qp::yc.fill(5.0f);
    counts_file("m.dat", 20, {{7, 321.0f}});
    data(1, "m.dat", 0);
    read(1);
    EXPECT_FLOAT_EQ(qp::yo_max(1), 321.0f);
    for (int i = 1; i <= qp::maxpoint; ++i) ASSERT_EQ(qp::yc(i, 1), 0.0f) << i;
    EXPECT_FLOAT_EQ(qp::yc(1, 2), 5.0f); // another pattern's column is not touched
}

TEST_F(ReadintFrame, PatternOfExactlyTheCapacityFillsTheColumnWithItsNextAbscissa) {
    size_model(1, 50);
    counts_file("c.dat", 49);
    data(1, "c.dat", 0);
    read(1);
    EXPECT_EQ(qp::npts(1), 49);
    EXPECT_FLOAT_EQ(qp::txv(50, 1), 49.0f);
    EXPECT_EQ(qr::point_capacity(), 49);
}

TEST_F(ReadintFrame, StepReductionToFewerThanTwoPointsIsRefused) {
    counts_file("s.dat", 3);
    data(1, "s.dat", 0);
    qp::istep(1) = 2;
    const std::vector<std::string> m = stop_messages(1);
    EXPECT_TRUE(has_line(m, "s.dat, line 2: the step reduction by 2 leaves 1 profile point(s): a pattern needs at least two"));
}

TEST_F(ReadintFrame, FileIsKeptOpenOnlyForTheNextBankOfATimeOfFlightFile) {
    counts_file("a.dat", 4);
    counts_file("b.dat", 4);
    struct row {
        const char* second;
        int unit;
        bool kept;
    };
    const row rows[] = {{"a.dat", 1, true}, {"a.dat", 0, false}, {"a.dat", 2, false}, {"b.dat", 1, false}};
    for (const row& r : rows) {
        size_model(3, 100);
        data(1, "a.dat", 0, r.unit);
        data(2, r.second, 0, r.unit);
        read(1);
        EXPECT_EQ(qr::keep_open, r.kept) << r.second << " " << r.unit;
        EXPECT_EQ(krsl_text_records::unit_opened(4), r.kept) << r.second << " " << r.unit;
    }
    // The file kept for pattern 2 is not read on by pattern 3 when pattern 2
    // is not read (a calculation, say): pattern 3 reads its own file.
    counts_file("c.dat", 6, {{1, 77.0f}});
    size_model(3, 100);
    data(1, "a.dat", 0, 1);
    data(2, "a.dat", 0, 1);
    data(3, "c.dat", 0, 1);
    read(1);
    ASSERT_TRUE(qr::keep_open);
    read(3);
    EXPECT_EQ(qp::npts(3), 6);
    EXPECT_EQ(column(qp::y, 3, 1, 3), (std::vector<float>{77, 2, 3}));
    EXPECT_FALSE(qr::keep_open);
    // Nor by a pattern of the next run (start_run closes it).
    size_model(3, 100);
    data(1, "a.dat", 0, 1);
    data(2, "a.dat", 0, 1);
    read(1);
    ASSERT_TRUE(krsl_text_records::unit_opened(4));
    qr::start_run();
    EXPECT_FALSE(qr::keep_open);
    EXPECT_FALSE(krsl_text_records::unit_opened(4));
    // The last pattern of the run always closes the file.
    size_model(2, 100);
    data(1, "a.dat", 0, 1);
    data(2, "a.dat", 0, 1);
    qp::n_patt = 1;
    read(1);
    EXPECT_FALSE(qr::keep_open);
    EXPECT_FALSE(krsl_text_records::unit_opened(4));
}

} // namespace
