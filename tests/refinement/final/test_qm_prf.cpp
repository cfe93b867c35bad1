// The compact profile file of a pattern, record by record against the
// files that gfortran writes with the same layouts and data
// (tests/fixtures/prf/, made by tools/gen_prf_gfortran.f90); the decimals
// of the intensity blocks; and the on-line plot hook.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_Plot_Stop.h"
#include "final/QM_Prf.h"
#include "refinement/test_refinement_support.h"

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

// A test fills the global arrays of the data model, calls written() and checks the text it
// returns, against a fixture or record by record. write_prf gets only five values as arguments, so
// whatever else a record shows must be in the globals before the call.
class ProfileFile : public run_folder_test {
protected:
    // The four sizes are set between freeing the old arrays and making the new ones, since
    // allocate_arrays takes no arguments. They bound the data of the tests: pattern 2 is the
    // highest used, with at most 17 points against 32 and 12 reflections against 16.
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 2;
        qp::maxpoint = 32;
        qp::maxreflx = 16;
        qp::maxparam = qp::maxoverl = 4;
        qp::allocate_arrays();
    }
    // The file that write_prf writes for pattern l.
    std::string written(int l, int vectors, int nrefl, float zero, float ymax) {
        // EXPECT rather than ASSERT, because a fatal assertion of gtest cannot stand in a function
        // that returns a value. The mode "replace" starts the file afresh, and the unit is closed
        // before the file is read so that the last records are on disk.
        EXPECT_EQ(ktr::open_unit(qm_prf::prf_unit, path("x.prf"), "replace"), 0);
        qm_prf::write_prf(l, vectors, nrefl, zero, ymax);
        ktr::close_unit(qm_prf::prf_unit);
        return krsl_test::slurp(path("x.prf"));
    }
    static std::string fixture(const std::string& name) {
        return krsl_test::slurp(std::filesystem::path(KRSL_FIXTURE_DIR) / "prf" / name);
    }
    static void cell(float a, float b, float c, float al, float be, float ga) {
        auto& k = qp::cellp(1);
        k.cell_par(1) = a;
        k.cell_par(2) = b;
        k.cell_par(3) = c;
        k.cell_ang(1) = al;
        k.cell_ang(2) = be;
        k.cell_ang(3) = ga;
    }
};

// Covers a full file: nine phases, 17 points (two records of eight values and one of a single
// value), propagation vectors and excluded regions. The points agree with the range: 10.0 + 16 x
// 0.05 = 10.8.
TEST_F(ProfileFile, TwoThetaPatternOfNinePhasesWithRegionsAndVectors) {
    qp::title = "comment on sample A";
    cell(5.4309f, 5.4309f, 5.4309f, 90.0f, 90.0f, 90.0f);
    qp::symb(1) = "F d -3 m";
    qp::tsamp(1) = 295.5f;
    qp::thmin(1) = 10.0f;
    qp::thmax(1) = 10.8f;
    qp::step(1) = 0.05f;
    qp::ixunit(1) = 0;
    qp::npts(1) = 17;
    qp::lamda(1, 1) = 1.5406f;
    qp::lamda(2, 1) = 1.5444f;
    qp::glb(1, 1) = -0.0125f;
    qp::glb(2, 1) = 0.0312f;
    qp::glb(3, 1) = -0.0040f;
    qp::zero_i(1) = 0.0f;
    qp::dtt1(1) = 99.0f; // not written for a 2theta pattern
    qp::nphase = 9;
    // The entries must add up to the totals given to written(): the reflections 1 + 2 + 6 x 1 + 3
    // = 12, the vectors 1 + 2 = 3.
    const int nr[] = {1, 2, 1, 1, 1, 1, 1, 1, 3}, nk[] = {0, 1, 0, 0, 0, 0, 0, 0, 2};
    for (int p = 1; p <= 9; ++p) {
        qp::num_refl(p, 1) = nr[p - 1];
        qp::nvk(p) = nk[p - 1];
    }
    // The first row goes to phase 2, the other two to phase 9, so phases without vectors lie
    // before, between and after them.
    const float k[3][3] = {{0.5f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.125f}, {0.25f, -0.25f, 0.0f}};
    for (int j = 1; j <= 3; ++j) {
        qp::pvk(2, 1, j) = k[0][j - 1];
        qp::pvk(9, 1, j) = k[1][j - 1];
        qp::pvk(9, 2, j) = k[2][j - 1];
    }
    // The values are multiples of 1/8, exact in binary and in three decimals, so the text does not
    // depend on how a tie is rounded.
    for (int i = 1; i <= 17; ++i) {
        qp::y(i, 1) = 5.875f * static_cast<float>(i) - 0.5f;
        qp::yc(i, 1) = 5.5f * static_cast<float>(i) + 3.0f;
    }
    // Set after the loop, which would otherwise put 5.375 here. With ymax 99.99 alone the layout
    // would have four decimals, and "-10.2500" needs eight characters.
    qp::y(1, 1) = -10.25f; // too wide for a field of four decimals: both blocks take three
    for (int r = 1; r <= 12; ++r) {
        qp::irefs(r, 1) = 134250000 + 1000 * r;
        qp::refs(r, 2, 1) = 10.0f + 0.0625f * static_cast<float>(r);
        qp::ihkl(r, 1) = r % 3;
    }
    // The two regions reach beyond both ends of the pattern, 10.0 to 10.8.
    qp::nexcrg(1) = 2;
    qp::alow(1, 1) = 0.0f;
    qp::ahigh(1, 1) = 10.1f;
    qp::alow(2, 1) = 10.75f;
    qp::ahigh(2, 1) = 180.0f;
    EXPECT_EQ(written(1, 3, 12, -0.0125f, 99.99f), fixture("twotheta_nine_phases.prf"));
    // FORMA still holds the layout of the last file written, so it is checked after the call.
    EXPECT_EQ(qm_prf::FORMA.trimmed(), "(8(f7.3,1x))");
}

TEST_F(ProfileFile, TimeOfFlightSecondPatternWithoutReflectionsRegionsOrVectors) {
    // Record 1 keeps phase 1 and pattern 1 whatever pattern is written.
    qp::title = "COMM upper case";
    cell(3.9f, 4.1f, 12.25f, 90.0f, 104.5f, 90.0f);
    qp::symb(1) = "P 1 21/c 1";
    qp::tsamp(1) = 10.0f;
    // Differs from the value of pattern 1, so that a record 1 taken from the pattern being written
    // would not match the fixture.
    qp::tsamp(2) = 77.0f;
    qp::thmin(2) = 1000.0f;
    qp::thmax(2) = 1010.0f;
    qp::step(2) = 2.5f;
    qp::ixunit(2) = 1;
    qp::npts(2) = 5;
    qp::lamda(1, 2) = qp::lamda(2, 2) = 0.0f;
    qp::glb(1, 2) = -2.25f;
    qp::glb(2, 2) = 11.0f; // the conversion constants are dtt1, dtt2 for time of flight
    qp::zero_i(2) = 1.5f;
    qp::dtt1(2) = 4567.125f;
    qp::dtt2(2) = -1.5f;
    qp::nphase = 1;
    qp::num_refl(1, 2) = 0;
    qp::nvk(1) = 0;
    for (int i = 1; i <= 5; ++i) {
        qp::y(i, 2) = 20.0f * static_cast<float>(i) - 0.125f;
        qp::yc(i, 2) = 19.5f * static_cast<float>(i);
    }
    qp::nexcrg(2) = 0;
    // The zero argument is glb(1, 2) + zero_i(2) = -0.75, the sum formed by the caller.
    EXPECT_EQ(written(2, 0, 0, -2.25f + 1.5f, 100.0f), fixture("tof_one_phase.prf"));
}

TEST_F(ProfileFile, NoPointsAndNoPhasesGiveEmptyBlocks) {
    qp::title = "";
    qp::nphase = 0;
    qp::npts(1) = 0;
    qp::nexcrg(1) = 0;
    const std::vector<std::string> l = lines_of(written(1, 0, 0, 0.0f, 0.0f));
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[3].substr(0, 10), "  0      0");
    // The index counts from 0, so these are the records 5 to 9: reflection counts, the two
    // intensity blocks, codes and positions. An empty list must still leave its blank line, or a
    // reader that counts records would lose its place.
    for (int r : {4, 5, 6, 7, 8}) EXPECT_EQ(l[static_cast<std::size_t>(r)], "") << "record " << r;
    EXPECT_EQ(l[9], "       0");
}

// Seven characters hold the sign, digits and point, so each further digit before the point costs a
// decimal: 99.9900, then 100.000, down to "100000." with none. A negative maximum takes four
// decimals; NaN and infinity take none.
TEST(ProfileFileDecimals, TheLargestIntensityChoosesTheDecimals) {
    struct decimals_case {
        float ymax;
        const char* layout;
        float value;
        const char* field;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const decimals_case cases[] = {
        {99.99f, "(8(f7.4,1x))", 99.99f, "99.9900"},
        {100.0f, "(8(f7.3,1x))", 100.0f, "100.000"},
        {999.99f, "(8(f7.3,1x))", 999.99f, "999.990"},
        {1000.0f, "(8(f7.2,1x))", 1000.0f, "1000.00"},
        {99999.9f, "(8(f7.1,1x))", 99999.9f, "99999.9"},
        {100000.0f, "(8(f7.0,1x))", 100000.0f, "100000."},
        {3.0e6f, "(8(f7.0,1x))", 12.0f, "    12."},
        {-5.0f, "(8(f7.4,1x))", -5.0f, "-5.0000"},
        {std::nanf(""), "(8(f7.0,1x))", 7.0f, "     7."},
        {inf, "(8(f7.0,1x))", 7.0f, "     7."},
    };
    for (const auto& c : cases) {
        const auto layout = qm_prf::intensity_layout(c.ymax);
        EXPECT_EQ(layout.view(), c.layout) << c.ymax;
        EXPECT_EQ(ktr::format(layout.view(), c.value), c.field) << c.ymax;
    }
}

// The lowest value counts as well, as its sign takes a character: with ymax 50 the layout has four
// decimals, but -15 needs "-15.000" and gets three. Without decimals the field ends at 999999 and
// -99999; 1.0e6 and -1.0e5 would need eight characters and go to es12.5.
TEST(ProfileFileDecimals, EveryIntensityOfTheBlocksFitsItsField) {
    // The layout of the largest intensity where both ends of the blocks
    // fit it; else fewer decimals; else exponent fields, never asterisks.
    struct ends_case {
        float ymax, lo, hi;
        const char* layout;
        float value;
        const char* field;
    };
    const ends_case cases[] = {
        {99.99f, 0.0f, 99.99f, "(8(f7.4,1x))", 99.99f, "99.9900"},
        {99.99f, -9.5f, 99.99f, "(8(f7.4,1x))", -9.5f, "-9.5000"},
        {50.0f, -15.0f, 50.0f, "(8(f7.3,1x))", -15.0f, "-15.000"},
        {50.0f, -1500.0f, 50.0f, "(8(f7.1,1x))", -1500.0f, "-1500.0"},
        {2000.0f, -99999.0f, 2000.0f, "(8(f7.0,1x))", -99999.0f, "-99999."},
        {999999.0f, 0.0f, 999999.0f, "(8(f7.0,1x))", 999999.0f, "999999."},
        {1.0e6f, 0.0f, 1.0e6f, "(8(es12.5,1x))", 1.0e6f, " 1.00000E+06"},
        {2000.0f, -1.0e5f, 2000.0f, "(8(es12.5,1x))", -1.0e5f, "-1.00000E+05"},
        {2.75e38f, 0.0f, 2.75e38f, "(8(es12.5,1x))", 2.75e38f, " 2.75000E+38"},
    };
    for (const auto& c : cases) {
        const auto layout = qm_prf::block_layout(c.ymax, c.lo, c.hi);
        // Compared without trailing blanks: the exponent layout is two characters longer than the
        // fixed ones.
        EXPECT_EQ(layout.trimmed(), c.layout) << c.ymax << " " << c.lo << " " << c.hi;
        EXPECT_EQ(ktr::format(layout.trimmed(), c.value), c.field) << c.ymax << " " << c.lo << " " << c.hi;
    }
}

TEST_F(ProfileFile, CountsOfAMillionAndMoreAreWrittenWhole) {
    // A pattern whose counts pass what seven characters hold (summed
    // synchrotron counts): every count of both blocks stands in the file,
    // to six significant figures, eight to a line.
    qp::title = "large counts";
    qp::npts(1) = 9;
    qp::nphase = 0;
    for (int i = 1; i <= 9; ++i) {
        qp::y(i, 1) = 2.5e6f + 1250.0f * static_cast<float>(i);
        qp::yc(i, 1) = 2.4e6f - 375.0f * static_cast<float>(i);
    }
    const std::string file = written(1, 0, 0, 0.0f, 2.51125e6f);
    EXPECT_EQ(file.find('*'), std::string::npos) << file;
    std::vector<std::string> lines;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(qm_prf::FORMA.trimmed(), "(8(es12.5,1x))");
    // Records 6 and 7 follow the counts of record 5 (an empty line without phases).
    std::vector<float> read;
    // Nine values take two lines in each block, so lines[5] and [6] hold the observed counts and
    // lines[7] and [8] the calculated ones, 18 numbers in all.
    for (std::size_t r = 5; r <= 8; ++r) {
        std::istringstream values(lines[r]);
        for (float v; values >> v;) read.push_back(v);
    }
    ASSERT_EQ(read.size(), 18u);
    for (int i = 1; i <= 9; ++i) {
        // Six significant figures near 2.5e6 leave steps of 10, so rounding moves a value by up to
        // 5. The calculated counts reach this: 2399625 lies midway between two steps.
        EXPECT_NEAR(read[static_cast<std::size_t>(i - 1)], qp::y(i, 1), 5.0f) << i;
        EXPECT_NEAR(read[static_cast<std::size_t>(i + 8)], qp::yc(i, 1), 5.0f) << i;
    }
}

class PlotHook : public run_folder_test {};

// The neighbour 12345677 is among the silent cycles, so the hook must compare the whole number and
// not a range or a sign.
TEST_F(PlotHook, OnlyTheReservedCycleSpeaks) {
    catch_messages();
    for (int cycle : {1, 3, 0, -4, 12345677}) qm_plot_stop::plot_patterns(cycle);
    EXPECT_TRUE(messages().empty());
    catch_messages();
    const int reserved = 12345678;
    qm_plot_stop::plot_patterns(reserved);
    // The number does not fit its three characters; the text starts with
    // " =", so no prefix is added.
    EXPECT_EQ(messages(), std::vector<std::string>{" => Sorry! Plot_Pattern not available, cycle: ***"});
    // TEXT keeps the message after the call, filled with blanks to 60 characters, while the
    // message caught above has none at its end.
    EXPECT_EQ(qm_plot_stop::TEXT.view(), ktr::padded(" => Sorry! Plot_Pattern not available, cycle: ***", 60));
}

} // namespace
