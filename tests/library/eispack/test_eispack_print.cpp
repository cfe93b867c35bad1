// The printers of vectors and matrices, the uniform random matrix (Park and
// Miller's minimal standard generator) and the time-stamp line, as exact
// text.
#include <cstdint>

#include "test_eispack_support.h"
#include "text_records/KRSL_Text_Records_Units.h"

namespace {

using namespace krsl_test;
namespace ktr = krsl_text_records;

// What a printer writes, through a unit connected to a file of the test.
std::string printed(const std::function<void(int unit)>& print) {
    scoped_folder folder;
    scoped_units units(77, 77);
    const std::string file = folder.path("printed.txt");
    EXPECT_EQ(ktr::open_unit(77, file, "replace"), 0);
    print(77);
    ktr::close_unit(77);
    return slurp(file);
}

std::string lines(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v) s += l + "\n";
    return s;
}

TEST(EispackPrint, IntegerVector) {
    const std::vector<int> v{1, -20, 300};
    EXPECT_EQ(printed([&](int u) { eis::i4vec_print(3, v, "Title  ", u); }),
              lines({" ", "Title", " ", "  " "       1" ":" "  " "           1",
                     "  " "       2" ":" "  " "         -20", "  " "       3" ":" "  " "         300"}));
    // A blank title: a single one-blank line before the elements.
    EXPECT_EQ(printed([&](int u) { eis::i4vec_print(1, v, "   ", u); }),
              lines({" ", "  " "       1" ":" "  " "           1"}));
}

TEST(EispackPrint, RealVector) {
    const std::vector<double> v{1.5, -2.25e-7};
    EXPECT_EQ(printed([&](int u) { eis::r8vec_print(2, v, "V ", u); }),
              lines({"", "V", "", "  " "       1" "  " "   1.5000000    ", "  " "       2" "  " " -0.22500000E-06"}));
    EXPECT_EQ(printed([&](int u) { eis::r8vec_print(0, v, "", u); }), lines({"", "", ""}));
}

// The three layouts of r8vec2_print, chosen from all values; a whole number
// beyond the 4-byte range, or a NaN, is not printed as an integer.
TEST(EispackPrint, TwoVectorLayouts) {
    struct layout_case {
        const char* name;
        std::vector<double> a, b;
        std::vector<std::string> rows;
    };
    const std::vector<layout_case> cases = {
        {"integer", {1.0, 2.0}, {3.0, -4.0}, {"       1       1       3", "       2       2      -4"}},
        {"fixed", {1.5, 2.0}, {3.0, 4.0}, {"       1      1.500000      3.000000", "       2      2.000000      4.000000"}},
        {"general", {1000000.5, 2.0}, {3.0, 4.0},
         {"       1  0.100000E+07   3.00000    ", "       2   2.00000       4.00000    "}},
        {"beyond 32 bits", {3.0e9, 2.0}, {1.0, 4.0},
         {"       1  0.300000E+10   1.00000    ", "       2   2.00000       4.00000    "}},
        {"NaN", {std::nan(""), 2.0}, {1.0, 4.0},
         {"       1           NaN   1.00000    ", "       2   2.00000       4.00000    "}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected{"", "Pairs", ""};
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(printed([&](int u) { eis::r8vec2_print(2, c.a, c.b, "Pairs", u); }), lines(expected)) << c.name;
    }
    EXPECT_EQ(printed([&](int u) { eis::r8vec2_print(0, cases[0].a, cases[0].b, "Pairs", u); }),
              lines({"", "Pairs", ""}));
}

// A 3 x 7 matrix prints in two blocks, columns 1-5 and 6-7; whole numbers
// as f8.0 and six blanks, 0.5 in g14.6; r8mat_print_some cuts rows and
// columns to the matrix.
TEST(EispackPrint, MatrixBlocks) {
    array2<double> a("a", 1, 3, 1, 7);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 7; ++j) a(i, j) = static_cast<double>(i + j);
    a(2, 3) = 0.5;
    const std::string w6 = "      ";
    auto f = [&](const char* x) { return std::string(x) + w6; };  // an f8.0 field and its blanks
    const std::string expected = lines({
        "", "M",
        "", "  Col   " + f("       1") + f("       2") + f("       3") + f("       4") + f("       5"),
        "  Row", "",
        "    1 " + f("      2.") + f("      3.") + f("      4.") + f("      5.") + f("      6."),
        "    2 " + f("      3.") + f("      4.") + "  0.500000    " + f("      6.") + f("      7."),
        "    3 " + f("      4.") + f("      5.") + f("      6.") + f("      7.") + f("      8."),
        "", "  Col   " + f("       6") + f("       7"),
        "  Row", "",
        "    1 " + f("      7.") + f("      8."),
        "    2 " + f("      8.") + f("      9."),
        "    3 " + f("      9.") + f("     10."),
    });
    EXPECT_EQ(printed([&](int u) { eis::r8mat_print(3, 7, a, "M", u); }), expected);
    EXPECT_EQ(printed([&](int u) { eis::r8mat_print_some(3, 7, a, 0, 6, 9, 99, "", u); }),
              lines({"", "", "", "  Col   " + f("       6") + f("       7"), "  Row", "",
                     "    1 " + f("      7.") + f("      8."), "    2 " + f("      8.") + f("      9."),
                     "    3 " + f("      9.") + f("     10.")}));
    // An empty column range prints the title only; an empty row range the
    // headers of each block.
    EXPECT_EQ(printed([&](int u) { eis::r8mat_print_some(3, 7, a, 1, 8, 3, 9, "M", u); }), lines({"", "M"}));
    EXPECT_EQ(printed([&](int u) { eis::r8mat_print_some(3, 7, a, 3, 1, 2, 2, "M", u); }),
              lines({"", "M", "", "  Col   " + f("       1") + f("       2"), "  Row", ""}));
}

// Park and Miller: from seed 1 the first state is 16807 and the 10 000th is
// 1043618065; a 2 x 2 matrix takes the first four states column by column;
// the values are state * 4.656612875e-10.
TEST(EispackPrint, UniformMatrix) {
    int seed = 1;
    array2<double> r("r", 1, 1, 1, 10000);
    eis::r8mat_uniform_01(1, 10000, seed, r);
    EXPECT_EQ(seed, 1043618065);
    EXPECT_EQ(r(1, 1), 16807 * 4.656612875e-10);
    EXPECT_EQ(r(1, 10000), 1043618065 * 4.656612875e-10);
    seed = 1;
    array2<double> q("q", 1, 2, 1, 2);
    eis::r8mat_uniform_01(2, 2, seed, q);
    std::int64_t s = 1;
    const long order[4][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    for (const auto& ij : order) {
        s = s * 16807 % 2147483647;
        EXPECT_EQ(q(ij[0], ij[1]), static_cast<double>(s) * 4.656612875e-10);
    }
    EXPECT_EQ(seed, s);
    // A negative seed turns positive at the first step.
    seed = -1;
    array2<double> one("one", 1, 1, 1, 1);
    eis::r8mat_uniform_01(1, 1, seed, one);
    EXPECT_EQ(seed, 2147483647 - 16807);
    // Empty shapes change neither the matrix nor the seed.
    seed = 5;
    one(1, 1) = 7.0;
    eis::r8mat_uniform_01(0, 1, seed, one);
    eis::r8mat_uniform_01(1, -2, seed, one);
    EXPECT_EQ(seed, 5);
    EXPECT_EQ(one(1, 1), 7.0);
}

// A seed that is a multiple of 2^31 - 1 (0 among them) would give zeros for
// ever: it is replaced by the fixed default seed.
TEST(EispackPrint, FixedPointSeedsReplaced) {
    array2<double> ref("ref", 1, 3, 1, 1), r("r", 1, 3, 1, 1);
    int s0 = eis::park_miller_default_seed;
    eis::r8mat_uniform_01(3, 1, s0, ref);
    for (int bad : {0, 2147483647, -2147483647}) {
        int seed = bad;
        eis::r8mat_uniform_01(3, 1, seed, r);
        EXPECT_EQ(seed, s0) << bad;
        for (long i = 1; i <= 3; ++i) {
            EXPECT_GT(r(i, 1), 0.0) << bad;
            EXPECT_EQ(r(i, 1), ref(i, 1)) << bad;
        }
    }
}

// The time-stamp line of fixed clock readings.
TEST(EispackPrint, TimestampLine) {
    struct stamp {
        eis::clock_reading at;
        const char* line;
    };
    const stamp cases[] = {
        {{2024, 3, 5, 14, 7, 9, 42}, " 5 March 2024   2:07:09.042 PM"},
        {{2025, 1, 1, 12, 0, 0, 0}, " 1 January 2025  12:00:00.000 Noon"},
        {{2025, 1, 1, 12, 0, 0, 500}, " 1 January 2025  12:00:00.500 Noon"},
        {{2025, 1, 1, 12, 0, 1, 0}, " 1 January 2025  12:00:01.000 PM"},
        {{2023, 5, 31, 0, 30, 5, 120}, "31 May 2023   0:30:05.120 AM"},
        {{2023, 9, 10, 0, 0, 0, 0}, "10 September 2023   0:00:00.000 AM"},
        {{2023, 12, 24, 23, 59, 59, 999}, "24 December 2023  11:59:59.999 PM"},
        {{2023, 12, 24, 24, 0, 0, 0}, "24 December 2023  12:00:00.000 Midnight"},
    };
    for (const auto& c : cases) EXPECT_EQ(eis::timestamp_line(c.at), c.line);
    EXPECT_EQ(eis::timestamp_line(std::nullopt), "Date and time not available");
    // The line of the clock: one record, a month name and a marker.
    const std::string out = printed([](int u) { eis::timestamp(u); });
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    const auto reading = eis::read_clock();
    ASSERT_TRUE(reading.has_value());
    const std::string w = eis::timestamp_line(reading);
    EXPECT_EQ(out.substr(0, 16).find_first_of("JFMASOND") != std::string::npos, true);
    EXPECT_TRUE(out.find(" AM\n") != std::string::npos || out.find(" PM\n") != std::string::npos ||
                out.find(" Noon\n") != std::string::npos)
        << out;
    EXPECT_EQ(words(out).size(), words(w).size());
}

} // namespace
