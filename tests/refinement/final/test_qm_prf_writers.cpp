// The pattern files for plotting programs, record by record against the
// files that gfortran writes with the same layouts and data
// (tests/fixtures/prf_writers/, made by tools/gen_prf_writers_gfortran.f90):
// the column profile file (standard, merged, special profile), the IGOR
// waves, the Grace project, the point and reflection files of Prf 4, 5 and
// 6, the calculated-pattern files and the line-printer pages; the rules of
// scaling, tick spacing, file names and excluded regions; and every file
// read by Grace where it is installed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "final/QM_Prf.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/grace_support.h"
#include "refinement/test_refinement_support.h"

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

int packed(int phase, int s, int h, int k, int l) {
    const int q = phase <= 8 ? phase : 8 - phase;
    const int a = s * (1 << 24) + (h + 128) * 65536 + (k + 128) * 256 + (l + 128);
    return q >= 0 ? q * (1 << 27) + a : q * (1 << 27) - a;
}

std::string fixture(const std::string& name) {
    return krsl_test::slurp(std::filesystem::path(KRSL_FIXTURE_DIR) / "prf_writers" / name);
}

// The instant of the fixtures: 05/03/2026 14:07:09.250.
krsl_platform::date_time_type fixed_instant() {
    krsl_platform::date_time_type t;
    t.year = 2026;
    t.month = 3;
    t.day = 5;
    t.hour = 14;
    t.minute = 7;
    t.second = 9;
    t.millisecond = 250;
    return t;
}

class PatternWriters : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = 700;
        qp::maxreflx = 16;
        qp::maxparam = qp::maxoverl = 4;
        qp::allocate_arrays();
        qi::filenam = "runa";
        qm_prf::clock = fixed_instant;
    }
    void TearDown() override {
        qm_prf::clock = krsl_platform::current_date_time;
        run_folder_test::TearDown();
    }
    // Set A: 2theta, 12 points from 10 to 15.5 degrees, two phases, five
    // reflections, one propagation vector, an excluded region 11 to 12.
    static void set_a() {
        qp::title = "COMM Test pattern A";
        auto& c = qp::cellp(1);
        for (int j = 1; j <= 3; ++j) {
            c.cell_par(j) = 5.4309f;
            c.cell_ang(j) = 90.0f;
        }
        qp::symb(1) = "F d -3 m";
        qp::tsamp(1) = 295.5f;
        qp::chi2(1) = 1.25f;
        qp::ixunit(1) = 0;
        qp::jobtyp(1) = 0;
        qp::iconstep(1) = 1;
        qp::npts(1) = 12;
        qp::thmin(1) = 10.0f;
        qp::thmax(1) = 15.5f;
        qp::step(1) = 0.5f;
        qp::lamda(1, 1) = 1.5406f;
        qp::lamda(2, 1) = 1.5444f;
        qp::glb(1, 1) = 0.02f;
        qp::glb(2, 1) = 0.01f;
        qp::glb(3, 1) = -0.005f;
        qp::zero_i(1) = 0.0f;
        qp::disp_ds(1) = false;
        qp::nphase = 2;
        for (int p = 1; p <= qp::NPHT; ++p) qp::num_refl(p, 1) = 0;
        qp::phsnm(1) = "Silicon";
        qp::phsnm(2) = "Zinc";
        qp::num_refl(1, 1) = 3;
        qp::num_refl(2, 1) = 2;
        qp::nvk(1) = 1;
        qp::nvk(2) = 0;
        qp::pvk(1, 1, 1) = 0.5f;
        qp::pvk(1, 1, 2) = 0.0f;
        qp::pvk(1, 1, 3) = 0.25f;
        qp::par(2, 95, 1) = 0.015f;
        qp::par(2, 96, 1) = 0.002f;
        qp::par(2, 97, 1) = 0.001f;
        for (int i = 1; i <= 12; ++i) {
            const float fi = static_cast<float>(i);
            qp::txv(i, 1) = 10.0f + 0.5f * static_cast<float>(i - 1);
            qp::y(i, 1) = 100.0f + 25.0f * fi - 3.5f * static_cast<float>(i % 3);
            qp::yc(i, 1) = 95.0f + 24.5f * fi;
            qp::bk(i, 1) = 40.0f + 0.5f * fi;
        }
        for (int r = 1; r <= 5; ++r) {
            qp::irefs(r, 1) = packed(r <= 3 ? 1 : 2, 2 - r % 2, r, 2 - r, 3);
            qp::refs(r, 2, 1) = 10.25f + 1.125f * static_cast<float>(r);
            qp::refs(r, 4, 1) = 2.5f - 0.25f * static_cast<float>(r);
            qp::ihkl(r, 1) = r % 2;
        }
        qp::nexcrg(1) = 1;
        qp::alow(1, 1) = 11.0f;
        qp::ahigh(1, 1) = 12.0f;
    }
    // Set B: time of flight, 6 points from 5000 microseconds, one phase of
    // four reflections, no region.
    static void set_b() {
        set_a();
        qp::ixunit(1) = 1;
        qp::iconstep(1) = 0;
        qp::npts(1) = 6;
        qp::thmin(1) = 5000.0f;
        qp::thmax(1) = 6250.0f;
        qp::lamda(1, 1) = qp::lamda(2, 1) = 0.0f;
        qp::glb(1, 1) = -3.5f;
        qp::zero_i(1) = 1.25f;
        qp::dtt1(1) = 4567.5f;
        qp::dtt2(1) = -0.75f;
        qp::dtt_1overd(1) = 2.5f;
        qp::nprof(1) = 9;
        qp::nphase = 1;
        qp::num_refl(1, 1) = 4;
        qp::num_refl(2, 1) = 0;
        qp::nvk(1) = 0;
        qp::nexcrg(1) = 0;
        qp::tsamp(1) = 10.0f;
        for (int i = 1; i <= 6; ++i) {
            qp::txv(i, 1) = 5000.0f + 250.0f * static_cast<float>(i - 1);
            qp::y(i, 1) = 1.25f * static_cast<float>(i) + 0.5f;
            qp::yc(i, 1) = 1.25f * static_cast<float>(i);
            qp::bk(i, 1) = 2.25f;
        }
        for (int r = 1; r <= 4; ++r) {
            qp::irefs(r, 1) = packed(1, 1, r, 0, -r);
            qp::refs(r, 2, 1) = 5100.0f + 300.0f * static_cast<float>(r);
            qp::refs(r, 4, 1) = 1.5f - 0.25f * static_cast<float>(r);
            qp::ihkl(r, 1) = 0;
        }
    }
    std::string column_file(int nrefl, int vectors, float ymin, float ymax) {
        EXPECT_EQ(ktr::open_unit(qm_prf::prf_unit, path("x.prf"), "replace"), 0);
        qm_prf::kaleida(1, nrefl, vectors, ymin, ymax);
        ktr::close_unit(qm_prf::prf_unit);
        return krsl_test::slurp(path("x.prf"));
    }
    std::string file(const std::string& name) { return krsl_test::slurp(path(name)); }
};

// ---- the column profile file ----------------------------------------------------------------

TEST_F(PatternWriters, ColumnFileOfATwoThetaPatternWithRegionAndVector) {
    set_a();
    qp::pl_prf(1) = 3;
    EXPECT_EQ(column_file(5, 1, 40.5f, 400.0f), fixture("column_2theta.prf"));
    EXPECT_EQ(qp::pl_prf(1), 3);
}

// The chi2 of the first line keeps its value in its eight columns: F8.4
// while it fits, then fewer decimals, then the exponent form; the cell
// stands where it stood.
TEST_F(PatternWriters, ColumnFileHeadingKeepsEveryChiSquare) {
    struct row {
        float chi2;
        const char* written;
    };
    const row rows[] = {{1.25f, "  1.2500"},   {999.9f, "999.9000"}, {1722.54f, "1722.540"},
                        {4.5e6f, "4500000."}, {1.5e9f, "1.50E+09"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.chi2);
        set_a();
        qp::pl_prf(1) = 3;
        qp::chi2(1) = r.chi2;
        const std::string first = krsl_test::lines_of(column_file(5, 1, 40.5f, 400.0f)).front();
        EXPECT_EQ(first.substr(first.find(" Chi2:"), 22), std::string(" Chi2:") + r.written + "  CELL: ");
    }
}

TEST_F(PatternWriters, MergedColumnFileOfATimeOfFlightPattern) {
    // Four reflections beside the first four of six points; a largest
    // intensity of 10 scales every intensity by 1.61 with four decimals.
    set_b();
    qp::pl_prf(1) = -3;
    EXPECT_EQ(column_file(4, 0, 2.25f, 10.0f), fixture("merged_tof.prf"));
    EXPECT_EQ(qp::pl_prf(1), -3);
}

TEST_F(PatternWriters, MergedFileWithMoreReflectionsThanPointsIsWrittenStandard) {
    set_b();
    qp::npts(1) = 3;
    qp::pl_prf(1) = -3;
    const std::vector<std::string> l = krsl_test::lines_of(column_file(4, 0, 2.25f, 10.0f));
    // Header of four records (title, constants, counts, titles), three
    // points, four reflections; the column titles of the standard variant.
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[3], " T.O.F.\tYobs\tYcal\tYobs-Ycal\tBackg\tPosr\t(hkl)\tK");
    EXPECT_EQ(l[10].substr(l[10].size() - 11), "  0  1 :  1");
    EXPECT_EQ(qp::pl_prf(1), 3); // and it stays 3
    // The standard time-of-flight position carries the 1/d term.
    const float d = 0.5f;
    const float p = 5100.0f + 1200.0f + -3.5f + 1.25f + -0.75f * d * d + 2.5f / d;
    EXPECT_EQ(l[10].substr(0, 12), ktr::format("(f12.4)", p));
}

TEST_F(PatternWriters, ColumnFileOfAnotherUnitHasNoColumnTitlesAndTwoThetaPositions) {
    set_a();
    qp::ixunit(1) = 3;
    qp::pl_prf(1) = 3;
    const std::vector<std::string> l = krsl_test::lines_of(column_file(5, 1, 40.5f, 400.0f));
    // Title, constants, counts, vector, region, then the 12 points at once.
    ASSERT_EQ(l.size(), 5u + 12u + 5u);
    EXPECT_EQ(l[5].substr(0, 13), "     10.0000\t");
    set_a();
    const std::vector<std::string> t = krsl_test::lines_of(column_file(5, 1, 40.5f, 400.0f));
    for (std::size_t r = 0; r < 5; ++r) EXPECT_EQ(l[17 + r], t[18 + r]) << r; // the reflection lines
}

TEST_F(PatternWriters, SpecialProfileOfAnAnnealingRun) {
    set_a();
    qp::icryg = 3;
    qp::iot(1) = -2;
    qp::pl_prf(1) = 0;
    qp::num_refl(1, 1) = 2;
    qp::num_refl(2, 1) = 2;
    auto& sp = qp::sprof;
    // The observed and calculated intensities hold their backgrounds (the
    // pattern's counts as the profile run wrote them, and the cost's scale
    // times the sum plus the background), and are written as they are.
    const float x[] = {20.0f, 20.5f, 23.0f, 23.5f, 24.0f}, o[] = {40.0f, 43.0f, 61.0f, 53.5f, 40.0f},
                c[] = {39.5f, 43.5f, 59.0f, 52.5f, 40.5f}, g[] = {30.0f, 30.5f, 31.0f, 31.5f, 32.0f};
    sp.npoints = 5;
    sp.points = ktr::array1<qp::profile_point_type>("points", 1, 5);
    for (int i = 1; i <= 5; ++i) {
        sp.points(i).xpos = x[i - 1];
        sp.points(i).yobs = o[i - 1];
        sp.points(i).ycal = c[i - 1];
        sp.points(i).backg = g[i - 1];
    }
    sp.refl_values.allocate(1, 2);
    sp.refl_values(1) = 20.75f;
    sp.refl_values(2) = 23.25f;
    qp::nobs(1, 1) = 2;
    // The special reflections from the last slot backwards: a code below
    // 2^27 is phase 1 at height 0.
    qp::irefs(16, 1) = packed(0, 1, 1, 1, 0);
    qp::irefs(15, 1) = packed(2, 1, 2, 0, -1);
    qp::ihkl(16, 1) = 1;
    qp::ihkl(15, 1) = 2;
    EXPECT_EQ(column_file(4, 1, 30.0f, 400.0f), fixture("special_profile.prf"));
    EXPECT_EQ(qp::pl_prf(1), 3);

    // Profiles of one point and of none: that point alone, or no point line.
    for (int n : {1, 0}) {
        sp.npoints = n;
        const std::vector<std::string> l = krsl_test::lines_of(column_file(4, 1, 30.0f, 400.0f));
        ASSERT_EQ(l.size(), 6u + static_cast<std::size_t>(n) + 2u) << n;
        if (n == 1) {
            EXPECT_EQ(l[6].substr(0, 12), "     20.0000");
        }
    }
    qp::icryg = 0;
    qp::iot(1) = 0;
}

// The special profile of an annealing, which reads no pattern (its step 0):
// a point lies beside a gap when one neighbour is more than three times as
// far as the other, so that only the points beside a gap are drawn on the
// baseline, not every point, nor the points of a time-of-flight profile
// whose spacing grows along it.
TEST_F(PatternWriters, SpecialProfileWithoutAPatternStepFindsItsGapsFromItsOwnSpacings) {
    struct row {
        const char* what;
        float x[7];
        const char* drawn[7]; // the observed field of points 2 to 6 ("50." the baseline)
    } rows[] = {
        {"two runs of points", {20.0f, 20.025f, 20.05f, 20.075f, 21.0f, 21.025f, 21.05f},
         {"", "102.", "103.", "50.", "50.", "106.", ""}},
        {"spacing growing by a tenth", {1000.0f, 1010.0f, 1021.0f, 1033.1f, 1046.41f, 1061.05f, 1077.16f},
         {"", "102.", "103.", "104.", "105.", "106.", ""}},
    };
    // The observed field of a point line: the text between its first two tabs.
    auto observed = [](const std::string& line) {
        const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
        const std::vector<std::string> w = krsl_test::words(line.substr(a + 1, b - a - 1));
        return w.empty() ? std::string() : w[0];
    };
    for (const row& r : rows) {
        set_a();
        qp::icryg = 3;
        qp::iot(1) = -2;
        qp::pl_prf(1) = 0;
        qp::step(1) = 0.0f;
        qp::num_refl(1, 1) = 0;
        qp::num_refl(2, 1) = 0;
        qp::nobs(1, 1) = 0;
        auto& sp = qp::sprof;
        sp.npoints = 7;
        sp.points = ktr::array1<qp::profile_point_type>("points", 1, 7);
        for (int i = 1; i <= 7; ++i) {
            sp.points(i).xpos = r.x[i - 1];
            sp.points(i).yobs = 100.0f + static_cast<float>(i);
            sp.points(i).ycal = 99.0f + static_cast<float>(i);
            sp.points(i).backg = 50.0f;
        }
        sp.refl_values.allocate(1, 1);
        const std::vector<std::string> l = krsl_test::lines_of(column_file(4, 1, 50.0f, 400.0f));
        ASSERT_GE(l.size(), 6u + 7u) << r.what;
        for (int i = 2; i <= 6; ++i) {
            const std::string want = r.drawn[i - 1];
            EXPECT_EQ(observed(l[5 + static_cast<std::size_t>(i)]).substr(0, want.size()), want) << r.what << ", point " << i;
        }
    }
    qp::icryg = 0;
    qp::iot(1) = 0;
}

// The special profile of an annealing of a superspace phase: after the
// points, each entry of the phase's satellite list at the position of the
// special profile's list, with its four indices and its character; an
// entry beyond the positions is not written.
TEST_F(PatternWriters, SpecialProfileOfASuperspacePhaseListsItsSatellites) {
    set_a();
    qp::icryg = 3;
    qp::iot(1) = -2;
    qp::pl_prf(1) = 0;
    qp::sup_spc(1) = true;
    qp::kinfo(1).nk = 1;
    qp::pvk(1, 1, 1) = 0.0f;
    qp::pvk(1, 1, 3) = 0.3f;
    auto& sp = qp::sprof;
    // The observed and calculated intensities hold their backgrounds (the
    // pattern's counts as the profile run wrote them, and the cost's scale
    // times the sum plus the background), and are written as they are.
    const float x[] = {20.0f, 20.5f, 23.0f, 23.5f, 24.0f}, o[] = {40.0f, 43.0f, 61.0f, 53.5f, 40.0f},
                c[] = {39.5f, 43.5f, 59.0f, 52.5f, 40.5f}, g[] = {30.0f, 30.5f, 31.0f, 31.5f, 32.0f};
    sp.npoints = 5;
    sp.points = ktr::array1<qp::profile_point_type>("points", 1, 5);
    for (int i = 1; i <= 5; ++i) {
        sp.points(i).xpos = x[i - 1];
        sp.points(i).yobs = o[i - 1];
        sp.points(i).ycal = c[i - 1];
        sp.points(i).backg = g[i - 1];
    }
    sp.refl_values.allocate(1, 2);
    sp.refl_values(1) = 20.75f;
    sp.refl_values(2) = 23.25f;
    auto& list = qp::supref(1, 1);
    list.nref = 3;
    list.ref.allocate(1, 3);
    const int h[3][4] = {{0, 0, 1, -1}, {1, 0, 0, 1}, {1, 1, 0, 0}};
    const int character[3] = {1, 2, 0};
    for (int e = 1; e <= 3; ++e) {
        list.ref(e).h.allocate(1, 4, 0);
        for (int a = 1; a <= 4; ++a) list.ref(e).h(a) = h[e - 1][a - 1];
        list.ref(e).character = character[e - 1];
    }
    EXPECT_EQ(column_file(4, 1, 30.0f, 400.0f), fixture("special_profile_ssg.prf"));
    qp::sup_spc(1) = false;
    qp::icryg = 0;
    qp::iot(1) = 0;
}

TEST(ColumnScale, FactorTickStepAndDecimalsFollowTheLargestIntensity) {
    struct scale_case {
        float m, e, b;
        int y, decimals;
    };
    const float nan = std::nanf("");
    const scale_case cases[] = {
        {10.0f, 16.1f / 10.0f, 16.1f, 1, 4},
        {16.0f, 16.1f / 16.0f, 16.1f, 1, 4},
        {400.0f, 1.0f, 400.0f, 25, 3},
        {2.5e6f, 0.1f, 250000.0f, 15625, 0},
        {2.5e7f, 0.1f * 0.1f, 2.5e7f * (0.1f * 0.1f), 15625, 0},
        {99999.0f, 1.0f, 99999.0f, 6249, 1},
        // A pattern without intensity keeps its values: e = 1.
        {0.0f, 1.0f, 0.0f, 0, 4},
        {-5.0f, 1.0f, -5.0f, 0, 4},
    };
    for (const scale_case& c : cases) {
        const qm_prf::column_scale_type s = qm_prf::column_scale(c.m);
        EXPECT_FLOAT_EQ(s.e, c.e) << c.m;
        EXPECT_FLOAT_EQ(s.b, c.b) << c.m;
        EXPECT_EQ(s.y, c.y) << c.m;
        EXPECT_EQ(s.decimals, c.decimals) << c.m;
    }
    EXPECT_NEAR(qm_prf::column_scale(10.0f).e, 1.61f, 1.0e-6f);
    const qm_prf::column_scale_type s = qm_prf::column_scale(nan);
    EXPECT_EQ(s.e, 1.0f);
    EXPECT_EQ(s.y, 0);
}

TEST(PackedReflectionCode, PhaseIndicesAndWavelengthField) {
    struct code_case {
        int phase, s, h, k, l;
    };
    for (const code_case& c : {code_case{1, 1, 1, -2, 3}, code_case{3, 2, -128, 127, 0}, code_case{9, 1, 4, 4, -4},
                               code_case{10, 2, 0, 0, 1}, code_case{16, 0, -5, 6, -7}, code_case{0, 1, 2, 0, 0}}) {
        const qm_prf::reflection_code_type r = qm_prf::decode_reflection(packed(c.phase, c.s, c.h, c.k, c.l));
        EXPECT_EQ(r.phase, c.phase);
        EXPECT_EQ(r.s, c.s);
        EXPECT_EQ(r.h, c.h);
        EXPECT_EQ(r.k, c.k);
        EXPECT_EQ(r.l, c.l);
    }
    // A negative code with q = -2 is phase 10.
    EXPECT_EQ(qm_prf::decode_reflection(-2 * (1 << 27) - 5).phase, 10);
}

// ---- IGOR ---------------------------------------------------------------------------------------

TEST_F(PatternWriters, IgorWavesOfATwoThetaRefinement) {
    set_a();
    ASSERT_EQ(ktr::open_unit(qm_prf::prf_unit, path("x.prf"), "replace"), 0);
    qm_prf::wigor(1, 5, 2, 12);
    EXPECT_FALSE(ktr::unit_opened(qm_prf::prf_unit));
    EXPECT_EQ(file("x.prf"), fixture("igor_2theta.prf"));
}

TEST_F(PatternWriters, IgorWaveNamesOfPhasesFromTenOnAreTheirOwn) {
    set_a();
    qp::nphase = 12;
    for (int p = 3; p <= 12; ++p) qp::phsnm(p) = "Phase number " + std::to_string(p);
    qp::irefs(5, 1) = packed(11, 1, 1, 1, 1);
    ASSERT_EQ(ktr::open_unit(qm_prf::prf_unit, path("x.prf"), "replace"), 0);
    qm_prf::wigor(1, 5, 12, 12);
    const std::string f = file("x.prf");
    EXPECT_EQ(f.find('*'), std::string::npos);
    for (const char* line : {"WAVES     Phase10, tik10\n", "WAVES     Phase11, tik11\n", "X Append tik12 vs Phase12\n",
                             "X Modify mode(tik11)=1\n"})
        EXPECT_NE(f.find(line), std::string::npos) << line;
    // The reflection of phase 11 is the one tick of its wave.
    const std::size_t at = f.find("WAVES     Phase11, tik11\nBEGIN\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(f.substr(at + 31, 12), ktr::format("(f12.3)", qm_prf::plot_position(5, 1)));
}

TEST_F(PatternWriters, IgorExcludedRegionsAreClippedToThePattern) {
    set_a();
    qp::nexcrg(1) = 10;
    for (int k = 1; k <= 10; ++k) {
        qp::alow(k, 1) = 10.0f + 0.5f * static_cast<float>(k);
        qp::ahigh(k, 1) = qp::alow(k, 1) + 0.25f;
    }
    qp::alow(1, 1) = 5.0f;
    qp::ahigh(1, 1) = 10.75f;
    qp::alow(10, 1) = 15.0f;
    qp::ahigh(10, 1) = 25.0f;
    ASSERT_EQ(ktr::open_unit(qm_prf::prf_unit, path("x.prf"), "replace"), 0);
    qm_prf::wigor(1, 5, 2, 12);
    const std::vector<std::string> l = krsl_test::lines_of(file("x.prf"));
    auto after = [&](const std::string& head) {
        const auto at = std::find(l.begin(), l.end(), head);
        return at == l.end() || at + 3 >= l.end() ? std::string() : *(at + 2) + "|" + *(at + 3);
    };
    // The level of the regions is -(2 T + G) = -29; the first region starts
    // below the pattern, the tenth ends beyond it.
    EXPECT_EQ(after("WAVES Excrg1, excl1"), "       10.00        -29|       10.75        -29");
    EXPECT_EQ(after("WAVES Excrg10, excl10"), "       15.00        -29|       15.50        -29");
    EXPECT_NE(std::find(l.begin(), l.end(), "X Modify mode(excl10)=7, hbFill(excl10)=4"), l.end());
}

TEST_F(PatternWriters, IgorTimeOfFlightAndCalculationLabels) {
    set_b();
    struct job_case {
        int job;
        int idum;
        const char* waves;
        const char* display;
        const char* legend_start;
    };
    const job_case cases[] = {
        {-1, 0, "WAVES     TOF,       Iobs,   Icalc,  Diff", "X Display Iobs, Icalc, Diff vs TOF",
         "X TextBox /F=2/S=3/A=RT \"Files: runa\\rDate of fit: \\Z09 05/03/2026/ 14:07:09.2\\Z12\\rSilicon\\rChi2 =    1.25\""},
        {-2, 0, "WAVES     TOF,       Icalc", "X Display Icalc vs TwoTheta",
         "X TextBox /F=2/S=3/A=RT \"File:runa   \\rPattern calculation: \\Z09 05/03/2026/ 14:07:09.2\\Z12\\rSilicon\""},
        {2, 7, "WAVES     TwoTheta,       Icalc", "X Display Icalc vs TwoTheta",
         "X TextBox /F=2/S=3/A=RT \"File:runa\\rPattern calculation: \\Z09 05/03/2026/ 14:07:09.2\\Z12\\rRandomized with "
         "Poisson noise\\rSilicon\""},
    };
    for (const job_case& c : cases) {
        qp::jobtyp(1) = c.job;
        qp::idum = c.idum;
        ASSERT_EQ(ktr::open_unit(qm_prf::prf_unit, path("x.prf"), "replace"), 0);
        qm_prf::wigor(1, 4, 1, 6);
        const std::vector<std::string> l = krsl_test::lines_of(file("x.prf"));
        ASSERT_GT(l.size(), 3u);
        EXPECT_EQ(l[1], c.waves) << c.job;
        EXPECT_NE(std::find(l.begin(), l.end(), c.display), l.end()) << c.job;
        EXPECT_NE(std::find(l.begin(), l.end(), c.legend_start), l.end()) << c.job;
        const bool tof_label =
            std::find(l.begin(), l.end(), "X Label bottom \"\\Z14 TOF(in micro-seconds)\"") != l.end();
        EXPECT_EQ(tof_label, c.job < 0) << c.job;
    }
    qp::idum = 0;
}

// The chi2 of the legend keeps its value in its seven columns where F7.2
// would give asterisks (a chi2 of 10000 or more).
TEST_F(PatternWriters, IgorLegendKeepsALargeChiSquare) {
    set_b();
    qp::jobtyp(1) = -1;
    for (const auto& [chi2, written] : {std::pair{12345.6f, "12345.6"}, std::pair{3.0e7f, "3.0E+07"}}) {
        SCOPED_TRACE(chi2);
        qp::chi2(1) = chi2;
        ASSERT_EQ(ktr::open_unit(qm_prf::prf_unit, path("x.prf"), "replace"), 0);
        qm_prf::wigor(1, 4, 1, 6);
        const std::string legend = "X TextBox /F=2/S=3/A=RT \"Files: runa\\rDate of fit: \\Z09 05/03/2026/ "
                                   "14:07:09.2\\Z12\\rSilicon\\rChi2 = " + std::string(written) + "\"";
        const std::vector<std::string> l = krsl_test::lines_of(file("x.prf"));
        EXPECT_NE(std::find(l.begin(), l.end(), legend), l.end()) << legend;
    }
}

TEST_F(PatternWriters, IgorLegendKeepsItsQuotedTextWhole) {
    // The legend is one quoted IGOR string: a quote of a phase name is
    // escaped, and the names cut at 240 characters leave no backslash of a
    // split "\r" to escape the closing quote.
    set_a();
    const std::string name30(30, 'N');
    struct legend_case {
        int job, phases;
        std::vector<std::string> names;
        std::string text; // between the opening quote and the closing one
    };
    const legend_case cases[] = {
        {0, 2, {"Fe3O4 \"magnetite\"", "Zinc"},
         "Files: runa\\rDate of fit: \\Z09 05/03/2026/ 14:07:09.2\\Z12\\rFe3O4 \\\"magnetite\\\"\\rZinc\\rChi2 =    1.25"},
        // 15 + 7 x 32 characters end with the backslash of the separator
        // before the ninth name.
        {2, 9, {"Fifteen letters", name30, name30, name30, name30, name30, name30, name30, name30},
         "File:runa   \\rPattern calculation: \\Z09 05/03/2026/ 14:07:09.2\\Z12\\rFifteen letters" +
             [&] {
                 std::string t;
                 for (int k = 0; k < 7; ++k) t += "\\r" + name30;
                 return t;
             }()},
    };
    for (const legend_case& c : cases) {
        SCOPED_TRACE(c.phases);
        qp::jobtyp(1) = c.job;
        qp::idum = 0;
        qp::nphase = c.phases;
        for (int p = 1; p <= c.phases; ++p) qp::phsnm(p) = c.names[static_cast<std::size_t>(p - 1)];
        ASSERT_EQ(ktr::open_unit(qm_prf::prf_unit, path("x.prf"), "replace"), 0);
        qm_prf::wigor(1, 5, c.phases, 12);
        const std::vector<std::string> l = krsl_test::lines_of(file("x.prf"));
        const std::string head = "X TextBox /F=2/S=3/A=RT \"";
        const auto legend = std::find_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(head, 0) == 0; });
        ASSERT_NE(legend, l.end());
        EXPECT_EQ(*legend, head + c.text + "\"");
    }
}

// IGOR reads the legend with C's escapes: a backslash of a phase name or of
// the file's name is written \\ (before, "C:\runs" gave "\r", a new line,
// and a name ending in a backslash escaped the separator after it), while
// the separators "\r" of the names stay escapes.
TEST_F(PatternWriters, IgorLegendEscapesTheBackslashesOfNamesAndFiles) {
    set_a();
    qp::jobtyp(1) = 0;
    qp::idum = 0;
    qp::nphase = 2;
    qp::phsnm(1) = "C:\\runs\\";
    qp::phsnm(2) = "Zn \\Z24big";
    qi::filenam = "D:\\rietveld\\x";
    ASSERT_EQ(ktr::open_unit(qm_prf::prf_unit, path("x.prf"), "replace"), 0);
    qm_prf::wigor(1, 5, 2, 12);
    const std::vector<std::string> l = krsl_test::lines_of(file("x.prf"));
    const std::string head = "X TextBox /F=2/S=3/A=RT \"";
    const auto legend = std::find_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(head, 0) == 0; });
    ASSERT_NE(legend, l.end());
    EXPECT_EQ(*legend, head +
                           "Files: D:\\\\rietveld\\\\x\\rDate of fit: \\Z09 05/03/2026/ 14:07:09.2\\Z12\\r"
                           "C:\\\\runs\\\\\\rZn \\\\Z24big\\rChi2 =    1.25\"");
    qi::filenam = "runa";
}

// ---- Grace ----------------------------------------------------------------------------------------

TEST_F(PatternWriters, GraceProjectOfATwoThetaPattern) {
    set_a();
    qm_prf::plot_agr(1, 5, 400.0f, 12);
    EXPECT_EQ(file("runa.agr"), fixture("grace_2theta.agr"));
}

TEST_F(PatternWriters, GraceTickSpacingsAndDecimals) {
    struct spacing_case {
        int unit;
        float x1, x2, ymax, lowest_difference; // y - yc of one point
        const char* xmajor;
        const char* ymajor;
        const char* point; // the S0 record of the first point
    };
    // dmin = lowest difference - ymax / 4.
    const spacing_case cases[] = {
        {0, 10.0f, 80.0f, 5000.0f, 0.0f, "      10", "    1000", "    10.00000    5000.000"},
        {0, 10.0f, 80.0f, 5000.0f, -3750.0f, "      10", "    2000", "    10.00000    5000.000"},
        // 1249.875 / 100 rounds to 12, / 200 to 6.
        {1, 1000.0f, 20000.0f, 999.9f, 0.0f, "    4000", "     200", "    1000.000    999.9000"},
        {2, 5.0f, 60.0f, 1000.0f, 0.0f, "      10", "    1000", "     5.00000    1000.000"},
        {0, 10.0f, 80.0f, 2.0e6f, 0.0f, "      10", " 1000000", "    10.00000    2000000."},
    };
    for (const spacing_case& c : cases) {
        SCOPED_TRACE(c.ymax);
        set_a();
        qp::ixunit(1) = c.unit;
        qp::nexcrg(1) = 0;
        qp::npts(1) = 2;
        qp::txv(1, 1) = c.x1;
        qp::txv(2, 1) = c.x2;
        qp::y(1, 1) = qp::yc(1, 1) = c.ymax;
        qp::y(2, 1) = 0.0f;
        qp::yc(2, 1) = -c.lowest_difference;
        qm_prf::plot_agr(1, 0, c.ymax, 2);
        const std::vector<std::string> l = krsl_test::lines_of(file("runa.agr"));
        auto has = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
        EXPECT_TRUE(has(std::string("@    xaxis  tick major") + c.xmajor));
        EXPECT_TRUE(has(std::string("@    yaxis  tick major") + c.ymajor));
        const auto s0 = std::find(l.begin(), l.end(), "@target G0.S0");
        ASSERT_NE(s0, l.end());
        EXPECT_EQ(*(s0 + 2), c.point);
    }
}

TEST_F(PatternWriters, GraceFileNamesTicksAndExcludedPoints) {
    set_a();
    qi::filenam = "abc";
    struct name_case {
        int patterns, pattern;
        const char* name;
    };
    for (const name_case& c : {name_case{1, 1, "abc.agr"}, name_case{12, 3, "abc_3.agr"}, name_case{12, 12, "abc_12.agr"}}) {
        qp::n_patt = c.patterns;
        if (c.pattern != 1) {
            qp::npts(c.pattern) = 0;
            qp::nexcrg(c.pattern) = 0;
        }
        qm_prf::plot_agr(c.pattern, 0, 400.0f, qp::npts(c.pattern));
        EXPECT_TRUE(std::filesystem::exists(path(c.name))) << c.name;
    }
    qp::n_patt = 1;
    // The title loses "COMM" in upper case only; a double quote of the
    // title is escaped, so that it does not end Grace's string, and a
    // backslash doubled, so that Grace does not take it for a control
    // sequence of its text.
    struct title_case {
        const char* title;
        const char* line;
    };
    for (const title_case& c : {title_case{"COMM Test run", "@    title \"  Test run \" "},
                                title_case{"comm Test run", "@    title \" comm Test run \" "},
                                title_case{"COMM Sample \"5\" at 10 K", "@    title \"  Sample \\\"5\\\" at 10 K \" "},
                                title_case{"\"quoted\"", "@    title \" \\\"quoted\\\" \" "},
                                title_case{"C:\\data\\", "@    title \" C:\\\\data\\\\ \" "},
                                title_case{"a\\\"b", "@    title \" a\\\\\\\"b \" "}}) {
        qp::title = c.title;
        qm_prf::plot_agr(1, 0, 400.0f, 12);
        const std::vector<std::string> l = krsl_test::lines_of(file("abc.agr"));
        EXPECT_NE(std::find(l.begin(), l.end(), c.line), l.end()) << c.title;
    }
    // A point on a region limit has no record but its difference counts for
    // the lowest point (the other points lie above the difference baseline
    // -100); a tick of phase 2 sits one tick height lower.
    qp::y(2, 1) = qp::yc(2, 1) + 5.0f;
    qm_prf::plot_agr(1, 5, 400.0f, 12);
    const std::string f = file("abc.agr");
    EXPECT_EQ(f.find("    11.00000"), std::string::npos);
    EXPECT_EQ(f.find("    12.00000"), std::string::npos);
    EXPECT_NE(f.find("@    world ymin        -100.00\n"), std::string::npos);
    EXPECT_NE(f.find(ktr::format("(f12.5,i10)", qm_prf::plot_position(4, 1), -25)), std::string::npos);
}

// ---- plot files of simple plotting programs ------------------------------------------------------

TEST_F(PatternWriters, PointAndReflectionFilesOfEachVariant) {
    set_a();
    const std::vector<float> y0(&qp::y(1, 1), &qp::y(1, 1) + 12), yc0(&qp::yc(1, 1), &qp::yc(1, 1) + 12);
    qm_prf::picsure(1, 5, 40.5f, 400.0f);
    for (const char* ext : {".pl1", ".pl2"}) EXPECT_EQ(file(std::string("runa") + ext), fixture(std::string("prf4") + ext));
    // The blanked regions are the file's: the profiles of the run stay.
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ(qp::y(i, 1), y0[static_cast<std::size_t>(i - 1)]) << i;
        EXPECT_EQ(qp::yc(i, 1), yc0[static_cast<std::size_t>(i - 1)]) << i;
    }
    qm_prf::plot_xvgr(1, 5, 40.5f, 400.0f);
    for (const char* ext : {".pl1", ".pl2"}) EXPECT_EQ(file(std::string("runa") + ext), fixture(std::string("prf5") + ext));
    qm_prf::plot_xy(1, 5, 40.5f, 400.0f);
    for (const char* ext : {".pl1", ".pl2"}) EXPECT_EQ(file(std::string("runa") + ext), fixture(std::string("prf6") + ext));
}

TEST_F(PatternWriters, PlotFileNamesTickHeightsAndEmptyPatterns) {
    set_a();
    qi::filenam = "abc";
    qp::n_patt = 3;
    qp::npts(3) = 0;
    qm_prf::plot_xy(3, 0, 1.0e20f, 0.0f);
    EXPECT_TRUE(std::filesystem::exists(path("abc_3.pl1")));
    EXPECT_TRUE(std::filesystem::exists(path("abc_3.pl2")));
    // Without intensity above the background the Prf 4 variant writes nothing.
    qp::npts(2) = 0;
    qm_prf::picsure(2, 0, 1.0e20f, 0.0f);
    EXPECT_FALSE(std::filesystem::exists(path("abc_2.pl1")));
    EXPECT_FALSE(std::filesystem::exists(path("abc_2.pl2")));
    qp::n_patt = 1;

    // ymax = 10: Prf 5 ticks at 0, -1, -2; Prf 6 at 0, 0, -1.
    qp::nphase = 3;
    qp::irefs(1, 1) = packed(1, 1, 1, -2, 3);
    qp::irefs(2, 1) = packed(2, 1, 1, -2, 3);
    qp::irefs(3, 1) = packed(3, 1, 1, -2, 3);
    struct tick_case {
        void (*writer)(const int&, const int&, const float&, const float&);
        int heights[3];
    };
    for (const tick_case& c : {tick_case{qm_prf::plot_xvgr, {0, -1, -2}}, tick_case{qm_prf::plot_xy, {0, 0, -1}}}) {
        c.writer(1, 3, 0.0f, 10.0f);
        const std::vector<std::string> l = krsl_test::lines_of(file("abc.pl2"));
        ASSERT_EQ(l.size(), 3u);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(l[static_cast<std::size_t>(r)].substr(14, 8), ktr::format("(i8)", c.heights[r]));
            EXPECT_EQ(l[static_cast<std::size_t>(r)].substr(22), " (  1 -2  3)   " + std::to_string(qp::ihkl(r + 1, 1)));
        }
    }
}

TEST_F(PatternWriters, PlotFileTicksOfTimeOfFlightAndEnergyAtTheirPositions) {
    set_b();
    struct unit_case {
        int unit, nprof;
        float expected; // reflection 2: refs 5700, d 1.0
    };
    const float d = 1.0f;
    const unit_case cases[] = {
        {1, 9, 5700.0f + -0.75f * d * d + -3.5f + 1.25f},
        {1, 10, 5700.0f},
        // Energy: the zeros too (the refined and the instrumental one), as
        // the summation places the peak on the uncorrected abscissae.
        {2, 9, 5700.0f + -0.75f / (d * d) + -3.5f + 1.25f},
    };
    for (const unit_case& c : cases) {
        qp::ixunit(1) = c.unit;
        qp::nprof(1) = c.nprof;
        qm_prf::plot_xy(1, 4, 2.25f, 10.0f);
        const std::vector<std::string> l = krsl_test::lines_of(file("runa.pl2"));
        ASSERT_EQ(l.size(), 4u);
        EXPECT_EQ(l[1].substr(0, 14), ktr::format("(f14.4)", c.expected)) << c.unit << " " << c.nprof;
        qm_prf::picsure(1, 4, 2.25f, 10.0f);
        float p = 0, h = 0, w = 0;
        ASSERT_EQ(ktr::read_free(krsl_test::lines_of(file("runa.pl2"))[1], p, h, w), 0);
        EXPECT_FLOAT_EQ(p, c.expected);
    }
}

// A 2theta tick stands where the summation puts the peak: with the
// instrumental zero of the resolution file as well as the refined zero; the
// IGOR ticks too (they stood at the stored position plus the refined zero).
TEST_F(PatternWriters, TwoThetaTicksTakeTheInstrumentalZero) {
    set_a();
    std::vector<float> without;
    for (int r = 1; r <= 5; ++r) without.push_back(qm_prf::plot_position(r, 1));
    qp::zero_i(1) = 0.05f;
    for (int r = 1; r <= 5; ++r)
        EXPECT_NEAR(qm_prf::plot_position(r, 1), without[static_cast<std::size_t>(r - 1)] + 0.05f, 2.0e-5f)
            << "reflection " << r;
    ASSERT_EQ(ktr::open_unit(qm_prf::prf_unit, path("x.prf"), "replace"), 0);
    qm_prf::wigor(1, 5, 2, 12);
    const std::string f = file("x.prf");
    const std::size_t at = f.find("WAVES     Phase1, tik1\nBEGIN\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(f.substr(at + 29, 12), ktr::format("(f12.3)", without[0] + 0.05f));
}

TEST_F(PatternWriters, TickHeightsOfHugeIntensitiesAreAsterisksNotWrappedNumbers) {
    // A largest intensity of 4e10 makes tick heights and offsets beyond 32
    // bits: they are too wide for their fields and read as asterisks, never
    // as the small numbers of an integer that wrapped round.
    set_a();
    const float ymax = 4.0e10f;
    qp::nphase = 3;
    qp::irefs(1, 1) = packed(3, 1, 1, 1, 1);
    qp::refs(1, 2, 1) = 14.0f; // outside the excluded region
    qp::nexcrg(1) = 1;
    for (int i = 1; i <= 12; ++i) qp::yc(i, 1) = qp::y(i, 1) = ymax;
    // Grace: the tick of phase 3 is -2 x int(ymax / 16) in I10.
    qm_prf::plot_agr(1, 1, ymax, 12);
    const std::vector<std::string> agr = krsl_test::lines_of(file("runa.agr"));
    ASSERT_FALSE(agr.empty());
    EXPECT_EQ(agr.back().substr(12), "**********");
    // Prf 5: the same height in I8.
    qm_prf::plot_xvgr(1, 1, 0.0f, ymax);
    const std::vector<std::string> pl2 = krsl_test::lines_of(file("runa.pl2"));
    ASSERT_EQ(pl2.size(), 1u);
    EXPECT_EQ(pl2[0].substr(14, 8), "********");
    // IGOR: the level of the excluded region, -(3 T + 2 G), in I10.
    ASSERT_EQ(ktr::open_unit(qm_prf::prf_unit, path("x.prf"), "replace"), 0);
    qm_prf::wigor(1, 1, 3, 12);
    const std::vector<std::string> igor = krsl_test::lines_of(file("x.prf"));
    const auto region = std::find(igor.begin(), igor.end(), "WAVES Excrg1, excl1");
    ASSERT_TRUE(region != igor.end() && region + 2 < igor.end());
    EXPECT_EQ((region + 2)->substr(13), "**********");
}

// ---- calculated pattern ------------------------------------------------------------------------

TEST_F(PatternWriters, CalculatedPatternFilesOfConstantAndVariableStep) {
    set_a();
    qp::def_system = "LIN";
    qi::filedat(1) = "runs/set2/sample";
    qp::t1_lim(1) = 10.5f;
    qp::t2_lim(1) = 15.0f;
    qm_prf::save_calc_pattern(1, 400.0f);
    EXPECT_EQ(file("sample.calc"), fixture("sample.calc"));

    set_b();
    qi::filedat(1) = "tof_sample";
    qp::t1_lim(1) = 4000.0f;
    qp::t2_lim(1) = 9.0e9f;
    qm_prf::save_calc_pattern(1, 10.0f);
    EXPECT_EQ(file("tof_sample.calc"), fixture("tof_sample.calc"));
}

TEST_F(PatternWriters, CalculatedPatternNeverReplacesTheDataFileOfTheRun) {
    // A run that reads an earlier prev.calc as its data keeps it; one that
    // reads a prev.calc of another folder writes its own in the working one.
    set_a();
    qp::def_system = "LIN";
    qp::t1_lim(1) = 10.5f;
    qp::t2_lim(1) = 15.0f;
    std::filesystem::create_directories(dir / "runs");
    struct data_case {
        const char* filedat;
        const char* extdat;
        bool written;
    };
    for (const data_case& c : {data_case{"prev", ".calc", false}, data_case{"prev.calc", "", false},
                               data_case{"runs/prev", ".calc", true}}) {
        SCOPED_TRACE(c.filedat);
        krsl_test::spit(dir / "prev.calc", "the data of the run\n");
        krsl_test::spit(dir / "runs" / "prev.calc", "the data of another run\n");
        qi::filedat(1) = c.filedat;
        qi::extdat(1) = c.extdat;
        qm_prf::save_calc_pattern(1, 400.0f);
        if (c.written)
            EXPECT_EQ(file("prev.calc").substr(0, 25), "! Calculated Pattern for ");
        else
            EXPECT_EQ(file("prev.calc"), "the data of the run\n");
        EXPECT_EQ(file("runs/prev.calc"), "the data of another run\n");
    }
    qi::extdat(1) = "";
}

TEST_F(PatternWriters, CalculatedPatternRangeIsKeptWithinThePoints) {
    set_a();
    qp::def_system = "LIN";
    qi::filedat(1) = "a";
    struct range_case {
        float t1, t2, ymax;
        std::size_t lines; // of intensities
        const char* first;
    };
    const std::string first = ktr::format("(f9.0,1x)", qp::yc(1, 1)); // the wide field without decimals
    for (const range_case& c : {range_case{0.0f, 99.0f, 250000.0f, 2, first.c_str()}, range_case{14.0f, 11.0f, 400.0f, 1, ""}}) {
        qp::t1_lim(1) = c.t1;
        qp::t2_lim(1) = c.t2;
        qm_prf::save_calc_pattern(1, c.ymax);
        const std::vector<std::string> l = krsl_test::lines_of(file("a.calc"));
        ASSERT_EQ(l.size(), 3 + c.lines) << c.t1;
        EXPECT_EQ(l[3].substr(0, std::string(c.first).size()), c.first);
    }
}

// ---- line-printer pages -----------------------------------------------------------------------

class PrinterPages : public PatternWriters {
protected:
    std::string pages(int n, int unit) {
        qp::npts(1) = n;
        qp::ixunit(1) = unit;
        for (int i = 1; i <= n; ++i) {
            const float fi = static_cast<float>(i);
            qp::txv(i, 1) = 5.0f + 0.125f * fi;
            qp::y(i, 1) = 3.0f * fi;
            qp::yc(i, 1) = 3.0f * fi + 1.0f;
            qp::var(i, 1) = fi + 0.25f;
        }
        EXPECT_EQ(ktr::open_unit(7, path("pages.txt"), "replace"), 0);
        qm_prf::lp_pattern(1);
        ktr::close_unit(7);
        return file("pages.txt");
    }
};

TEST_F(PrinterPages, FullPagesAndTheLastPage) {
    EXPECT_EQ(pages(500, 0), fixture("lp_500.txt"));
    EXPECT_EQ(pages(600, 0), fixture("lp_600.txt"));
    // 480 points: two full pages and nothing more.
    const std::vector<std::string> l = krsl_test::lines_of(pages(480, 0));
    EXPECT_EQ(l.size(), 122u);
    EXPECT_EQ(l[61], l[0]);
}

TEST_F(PrinterPages, FewPointsAndEnergyUnits) {
    const std::vector<std::string> l = krsl_test::lines_of(pages(3, 2));
    const std::string col = "Energy   YOBS    YCALC VARIANCE ";
    const std::string head = "1 " + col + col + col + col;
    ASSERT_EQ(l.size(), 64u);
    EXPECT_EQ(l[0], head);
    EXPECT_EQ(l[1], " ");
    EXPECT_EQ(l[2], "");
    EXPECT_EQ(l[3], head);
    EXPECT_EQ(l[4], ktr::format("(1x,f7.0,3f8.0)", 5.125f, 3.0f, 4.0f, 1.25f));
    EXPECT_EQ(l[4], "      5.      3.      4.      1.");
    EXPECT_EQ(l[7], "");
    EXPECT_EQ(l[63], "");
}

// ---- Grace reads the files -------------------------------------------------------------------

TEST_F(PatternWriters, GraceReadsEveryPlotFile) {
    SKIP_WITHOUT_GRACE();
    set_a();
    qm_prf::plot_agr(1, 5, 400.0f, 12);
    EXPECT_EQ(grace_test::grace_output(dir, {"runa.agr"}), std::vector<std::string>{});
    // Titles with double quotes and backslashes: Grace reads the file and
    // draws each title as it was given (between the blanks the writer puts
    // around it; the blank after COMM stays).  Before, a backslash was
    // taken for a control sequence of Grace's text: C:\data\run1 was drawn
    // "C:atarun1", "ends in \" without its backslash, \S2\N as a
    // superscript 2.
    struct drawn_case {
        const char* title;
        const char* drawn;
    };
    for (const drawn_case& c : {drawn_case{"COMM Sample \"5\" at 10 K", " Sample \"5\" at 10 K"},
                                drawn_case{"C:\\data\\run1", "C:\\data\\run1"}, drawn_case{"ends in \\", "ends in \\"},
                                drawn_case{"a\\\"b\\\\c", "a\\\"b\\\\c"}, drawn_case{"\\S2\\N", "\\S2\\N"}}) {
        SCOPED_TRACE(c.title);
        qp::title = c.title;
        qm_prf::plot_agr(1, 5, 400.0f, 12);
        EXPECT_EQ(grace_test::grace_output(dir, {"runa.agr"}), std::vector<std::string>{});
        const std::vector<std::string> texts = grace_test::grace_drawn_texts(dir, "runa.agr");
        const std::string drawn = " " + std::string(c.drawn) + " ";
        EXPECT_NE(std::find(texts.begin(), texts.end(), drawn), texts.end()) << ::testing::PrintToString(texts);
    }
    // Long titles fit the page: at the size 1.5 Grace cut the title of the
    // corundum example (82 characters) at both edges and warned "Output is
    // truncated - tune device dimensions"; the size now shrinks with the
    // width of the text, down to the longest title (150 characters) of the
    // widest letter.
    for (const std::string& title :
         {std::string("COMM Corundum alpha-Al2O3: X-ray Rietveld refinement of the simulated pattern al2o3.xy"),
          std::string(150, 'W'), std::string(80, 'm'),
          std::string("Sine-modulated Fe3+ moment, k = (0, 0, 0.3), in superspace: neutron refinement")}) {
        SCOPED_TRACE(title);
        qp::title = title;
        qm_prf::plot_agr(1, 5, 400.0f, 12);
        EXPECT_EQ(grace_test::grace_output(dir, {"runa.agr"}), std::vector<std::string>{});
        const std::string shown = title.rfind("COMM", 0) == 0 ? title.substr(4) : title;
        const std::vector<std::string> texts = grace_test::grace_drawn_texts(dir, "runa.agr");
        EXPECT_NE(std::find(texts.begin(), texts.end(), " " + shown + " "), texts.end())
            << ::testing::PrintToString(texts);
    }
    // A time-of-flight pattern, a pattern without points, one without intensity.
    set_b();
    qm_prf::plot_agr(1, 4, 10.0f, 6);
    EXPECT_EQ(grace_test::grace_output(dir, {"runa.agr"}), std::vector<std::string>{});
    for (float ymax : {400.0f, 0.0f}) {
        qp::npts(1) = 0;
        qm_prf::plot_agr(1, 4, ymax, 0);
        const std::string f = file("runa.agr");
        EXPECT_EQ(f.find('*', f.find("@with g0")), std::string::npos) << ymax;
        EXPECT_EQ(grace_test::grace_output(dir, {"runa.agr"}), std::vector<std::string>{}) << ymax;
    }
    set_a();
    for (auto writer : {qm_prf::picsure, qm_prf::plot_xvgr, qm_prf::plot_xy}) {
        writer(1, 5, 40.5f, 400.0f);
        EXPECT_EQ(grace_test::grace_output(dir, {"-nxy", "runa.pl1"}), std::vector<std::string>{});
        EXPECT_EQ(grace_test::grace_output(dir, {"runa.pl2"}), std::vector<std::string>{});
    }
}

} // namespace
