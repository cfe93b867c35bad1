// The anomalous-difference files on pairs of patterns built in the data
// model: the graphics file of an identical pair as exact text (every
// difference zero), the observed difference of a pair that differs at one
// point against its Lorentz-polarisation-corrected value, the common grid
// of patterns of different lengths, the pairs that give nothing to divide
// by, the resampling, the profile recomputed with another pattern's F^2
// against the closed form of its Gaussian peaks, and the simulated files:
// their records, a zero calculated difference for an identical pair,
// Poisson counts in the simulated difference, the same files from the same
// seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "final/QM_Final_Calc_Out.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "final/QM_Prf.h"
#include "final/QM_Prf_Anomalous.h"
#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/test_refinement_support.h"
#include "driver/Quelmark_Sub.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

double anomalous_gauss(double d, double h) {
    const double ln2 = std::log(2.0);
    return 2.0 * std::sqrt(ln2 / 3.14159265358979) / h * std::exp(-4.0 * ln2 * d * d / (h * h));
}

class PrfAnomalous : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 12;
        qp::maxpoint = 60;
        qp::maxreflx = 10;
        qp::maxparam = 20;
        qp::maxoverl = 10;
        qp::allocate_arrays();
        qi::filenam = "run";
        qp::title = "COMM Resonant test";
        qp::nphase = 1;
        qp::suppress(1) = false;
        qp::nvk(1) = 0;
        // (no reflection counted by another test: the arrays made anew hold
        // none of their codes)
        for (int f = 1; f <= qp::NPHT; ++f)
            for (int p = 1; p <= qp::NPATT; ++p) qp::num_refl(f, p) = 0;
        qm_prf::clock = [] {
            krsl_platform::date_time_type t;
            t.year = 2026;
            t.month = 3;
            t.day = 7;
            t.hour = 9;
            t.minute = 5;
            t.second = 4;
            return t;
        };
        ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
    }
    void TearDown() override {
        qm_prf::clock = krsl_platform::current_date_time;
        run_folder_test::TearDown();
    }
    // Pattern p: n points from x0 in steps dx (2theta), wavelength 1.5406,
    // K = 0; y = background 10 + peak, yc the peak.
    void pattern(int p, int n, float x0, float dx, const std::string& data) {
        qi::filedat(p) = data;
        qp::npts(p) = n;
        qp::thmin(p) = x0;
        qp::step(p) = dx;
        qp::thmax(p) = x0 + dx * static_cast<float>(n - 1);
        qp::lamda(1, p) = 1.5406f;
        qp::lamda(2, p) = 1.5444f;
        qp::rkk(p) = 0.0f;
        qp::ixunit(p) = 0;
        for (int k = 1; k <= 3; ++k) qp::glb(k, p) = 0.0f;
        qp::zero_i(p) = 0.0f;
        qp::nexcrg(p) = 0;
        for (int i = 1; i <= n; ++i) {
            qp::txv(i, p) = x0 + dx * static_cast<float>(i - 1);
            const float peak = 200.0f + 50.0f * static_cast<float>((i * 7) % 5);
            qp::bk(i, p) = 10.0f;
            qp::y(i, p) = 10.0f + peak;
            qp::yc(i, p) = peak;
        }
    }
    std::vector<std::string> lines(const std::string& name) const { return file_lines(name); }
    // The header of a graphics file: records 1 to 25 (the second legend
    // record of the simulated file as given).
    static std::vector<std::string> vgf_header(const std::vector<std::string>& legends, const std::string& x_legend,
                                               const std::string& xrange, const std::string& yrange, int curves) {
        std::vector<std::string> h = {"", "# .VGF (Vistrace Graphics file) created by Quelmark:", "# 07-03-2026  at 09:05:04",
                                      "#", "# X SPACE:           1  0"};
        for (const std::string& l : legends) h.push_back("# MAIN LEGEND TEXT:  " + l);
        h.push_back(x_legend);
        h.push_back("# Y LEGEND TEXT   : Dif-Intensity (a.u.)");
        h.push_back("# XMIN XMAX: " + xrange + "   1   1");
        h.push_back("# YMIN YMAX: " + yrange + "   1   1");
        for (const char* l : {"# X AND Y GRADUATIONS:   6  8  5  5",
                              "# WRITE TEXT (X grad., Y grad. , Yneg. grad. , file_name):   1  1  1  1",
                              "# GRID (X and Y):            0  0",
                              "# FRAME FEATURES:           0.70    3    3    1    4    3",
                              "# DRAW ERROR BARRS       :  N",
                              "# MAIN TITLE COLOR       :  RGB(  0,  0,  0)",
                              "# X LEGEND COLOR         :  RGB(  0,  0,  0)",
                              "# Y LEGEND COLOR         :  RGB(  0,  0,  0)",
                              "# X GRADUATIONS COLOR    :  RGB(  0,  0,  0)",
                              "# Y GRADUATIONS COLOR    :  RGB(  0,  0,  0)",
                              "# BACKGROUND SCREEN COLOR:  RGB(240,202,166)",
                              "# BACKGROUND TEXT COLOR  :  RGB(255,  0,  0)",
                              "# BACKGROUND PLOT COLOR  :  RGB(255,255,255)",
                              "# PLOT FRAME COLOR       :  RGB(  0,  0,  0)"})
            h.push_back(l);
        h.push_back("# NUMBER OF PATTERNS:            " + std::to_string(curves) + "          ");
        return h;
    }
    static std::vector<std::string> block(int number, const std::string& file, const std::string& title, const std::string& size,
                                          const std::string& colour, int style, const std::vector<std::string>& data) {
        std::vector<std::string> b = {"#" + std::string(128, '-'),
                                      ktr::format("(a,i6)", "# >>>>>>>> PATTERN #: ", number),
                                      "#        FILE NAME  : " + file,
                                      "#            TITLE  : " + title,
                                      ktr::format("(a,i10)", "#  NUMBER OF POINTS : ", static_cast<int>(data.size())),
                                      "#            MARKER : 4",
                                      "#              SIZE : " + size,
                                      "#          RGBCOLOR : " + colour,
                                      "#             STYLE : " + std::to_string(style),
                                      "#         PEN WIDTH : 1",
                                      "#        DATA: X Y  "};
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
    static float s_over_lambda(float two_theta) { return 2.0f * krsl_math_general::sind_sp(0.5f * two_theta) / 1.5406f; }
};

TEST_F(PrfAnomalous, IdenticalPairGivesZeroDifferencesAsExactText) {
    pattern(1, 11, 20.0f, 1.0f, "ref_far");
    pattern(2, 11, 20.0f, 1.0f, "res_edge");
    ASSERT_TRUE(qm_prf::anomalous_difference_pattern(2, 1, 11, 11));
    const float lo = s_over_lambda(20.0f), hi = s_over_lambda(30.0f), step = (hi - lo) / 10.0f;
    std::vector<std::string> data;
    for (int i = 0; i < 11; ++i) data.push_back(ktr::format("(f10.6,f14.6)", lo + static_cast<float>(i) * step, 0.0f));
    std::vector<std::string> want =
        vgf_header({"COMM Resonant test"}, "# X LEGEND TEXT   : SinTheta/Lambda (1/Angtr.)",
                   ktr::format("(4f14.6)", lo, hi, lo, hi), ktr::format("(4f14.6)", 0.0f, 0.0f, 0.0f, 0.0f), 3);
    for (const auto& b : {block(1, " Observed: res_edge minus ref_far", " Delta{Yobs(res)-Yobs(nres)} ", "1.0", "RGB(  0,  0,255)", 0, data),
                          block(2, " Calculated: res_edge minus ref_far", " Delta{Ycal(res)-Ycal(nres)}", "0.0", "RGB(  0,  0,  0) ", 1, data),
                          block(3, " Difference: res_edge minus ref_far", " Difference {Delta(obs)-Delta(cal)}", "0.0",
                                "RGB(255,  0,  0) ", 1, data)})
        want.insert(want.end(), b.begin(), b.end());
    want.push_back("# END OF FILE ");
    EXPECT_EQ(lines("run_2_1.vgf"), want);
}

TEST_F(PrfAnomalous, ObservedDifferenceIsTheCorrectedExcessOnTheReferenceScale) {
    pattern(1, 11, 20.0f, 1.0f, "r");
    pattern(2, 11, 20.0f, 1.0f, "n");
    // Pattern 2 on twice the scale of the reference, with 40 more counts at
    // 25 degrees: on the reference's scale the excess is 20 counts, divided
    // by the Lorentz-polarisation factor, with K = 0 1 / (2 sin^2 theta cos theta).
    for (int i = 1; i <= 11; ++i) {
        qp::yc(i, 2) = 2.0f * qp::yc(i, 1);
        qp::y(i, 2) = 10.0f + 2.0f * (qp::y(i, 1) - 10.0f);
    }
    qp::y(6, 2) += 40.0f;
    ASSERT_TRUE(qm_prf::anomalous_difference_pattern(2, 1, 11, 11));
    const std::vector<std::string> f = lines("run_2_1.vgf");
    ASSERT_EQ(f.size(), 25u + 3u * (11u + 11u) + 1u);
    // On the grid, uniform in 2 sin(theta) / lambda, the excess of node 6
    // spreads linearly towards nodes 5 and 7.
    const double pi = 3.14159265358979;
    auto node = [&](int i) { return 2.0 * std::sin((19.0 + i) * 0.5 * pi / 180.0) / 1.5406; };
    const double th = 12.5 * pi / 180.0;
    const double lp = 1.0 / (2.0 * std::sin(th) * std::sin(th) * std::cos(th));
    const double lo = node(1), step = (node(11) - lo) / 10.0;
    for (int i = 1; i <= 11; ++i) {
        const double g = lo + (i - 1) * step;
        const double hat = g < node(6) ? std::max(0.0, (g - node(5)) / (node(6) - node(5)))
                                       : std::max(0.0, (node(7) - g) / (node(7) - node(6)));
        const double d_obs = std::stod(f[25 + 11 + static_cast<std::size_t>(i - 1)].substr(10));
        const double d_cal = std::stod(f[25 + 22 + 11 + static_cast<std::size_t>(i - 1)].substr(10));
        const double curve3 = std::stod(f[25 + 44 + 11 + static_cast<std::size_t>(i - 1)].substr(10));
        EXPECT_NEAR(d_obs, 20.0 / lp * hat, 2e-4 * 20.0 / lp) << i;
        EXPECT_NEAR(d_cal, 0.0, 1e-4) << i;
        EXPECT_NEAR(curve3, d_obs, 1e-5) << i; // offset 1.2 x the smallest difference, 0
    }
    EXPECT_EQ(f[9].substr(13 + 28, 28), ktr::format("(2f14.6)", 0.0f, std::stof(f[25 + 11 + 5].substr(10)))); // ymin, ymax
}

TEST_F(PrfAnomalous, PatternsOfDifferentLengthsShareTheCommonRangeOnTheLongerGrid) {
    pattern(1, 11, 20.0f, 1.0f, "r");
    pattern(2, 21, 22.0f, 0.5f, "n");
    ASSERT_TRUE(qm_prf::anomalous_difference_pattern(2, 1, 21, 11));
    const std::vector<std::string> f = lines("run_2_1.vgf");
    const float lo = s_over_lambda(22.0f), hi = s_over_lambda(30.0f);
    EXPECT_EQ(f[8], "# XMIN XMAX: " + ktr::format("(4f14.6,2i4)", lo, hi, lo, hi, 1, 1));
    EXPECT_EQ(f[29], ktr::format("(a,i10)", "#  NUMBER OF POINTS : ", 21));
    ASSERT_EQ(f.size(), 25u + 3u * (11u + 21u) + 1u);
    // The last grid point is the end of the common range.
    EXPECT_EQ(f[25 + 11 + 20].substr(0, 10), ktr::format("(f10.6)", hi));
}

TEST_F(PrfAnomalous, PairsWithNothingToDivideByWriteNoFileButAListingLine) {
    pattern(1, 11, 20.0f, 1.0f, "r");
    pattern(2, 11, 20.0f, 1.0f, "n");
    for (int i = 1; i <= 11; ++i) qp::yc(i, 2) = 0.0f;
    EXPECT_FALSE(qm_prf::anomalous_difference_pattern(2, 1, 11, 11)); // zero sum
    pattern(2, 11, 40.0f, 1.0f, "n");
    EXPECT_FALSE(qm_prf::anomalous_difference_pattern(2, 1, 11, 11)); // disjoint ranges
    pattern(2, 1, 25.0f, 1.0f, "n");
    pattern(1, 1, 25.0f, 1.0f, "r");
    EXPECT_FALSE(qm_prf::anomalous_difference_pattern(2, 1, 1, 1)); // a one-point grid
    pattern(2, 11, 20.0f, 1.0f, "n");
    pattern(1, 11, 20.0f, 1.0f, "r");
    for (int i = 1; i <= 11; ++i) qp::y(i, 2) = qp::bk(i, 2);
    EXPECT_FALSE(qm_prf::anomalous_difference_simpat(2, 1, 11)); // no peak above background
    EXPECT_FALSE(std::filesystem::exists(dir / "run_2_1.vgf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "run_2_1.prf"));
    ktr::close_unit(7);
    const std::vector<std::string> out = lines("run.out");
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], " => The anomalous-difference graphics file run_2_1.vgf of pattern 2 against pattern 1 not written: the "
                      "corrected calculated intensities of pattern 2 sum to zero, so the two cannot be put on one scale");
    EXPECT_EQ(out[1], " => The anomalous-difference graphics file run_2_1.vgf of pattern 2 against pattern 1 not written: the "
                      "ranges of 2sin(theta)/lambda of the two patterns do not overlap");
    EXPECT_EQ(out[2], " => The anomalous-difference graphics file run_2_1.vgf of pattern 2 against pattern 1 not written: "
                      "fewer than two points to form a grid");
    EXPECT_EQ(out[3], " => The simulated anomalous-difference files run_2_1.prf and run_2_1.vgf of pattern 2 against pattern 1 "
                      "not written: the observed pattern has no point above its background to scale to 100");
}

// A file that cannot be created (here a folder holds its name) is named in
// the listing and the run goes on to its other results.
TEST_F(PrfAnomalous, FileThatCannotBeCreatedIsNamedInTheListingAndTheRunGoesOn) {
    pattern(1, 11, 20.0f, 1.0f, "r");
    pattern(2, 11, 20.0f, 1.0f, "n");
    std::filesystem::create_directory(dir / "run_2_1.vgf");
    EXPECT_FALSE(qm_prf::anomalous_difference_pattern(2, 1, 11, 11));
    EXPECT_FALSE(qm_prf::anomalous_difference_simpat(2, 1, 11)); // its .prf is written, its .vgf is not
    EXPECT_FALSE(lines("run_2_1.prf").empty());
    std::filesystem::create_directory(dir / "run_3_1.prf");
    pattern(3, 11, 20.0f, 1.0f, "m");
    EXPECT_FALSE(qm_prf::anomalous_difference_simpat(3, 1, 11));
    EXPECT_FALSE(std::filesystem::exists(dir / "run_3_1.vgf"));
    ktr::close_unit(7);
    std::vector<std::string> out;
    for (const std::string& l : lines("run.out"))
        if (l.find("Poisson deviates") == std::string::npos) out.push_back(l);
    EXPECT_EQ(out, (std::vector<std::string>{
                       " => The anomalous-difference graphics file run_2_1.vgf of pattern 2 against pattern 1 not written: "
                       "the file cannot be created",
                       " => The simulated anomalous-difference file run_2_1.vgf of pattern 2 against pattern 1 not written: "
                       "the file cannot be created",
                       " => The simulated anomalous-difference file run_3_1.prf of pattern 3 against pattern 1 not written: "
                       "the file cannot be created"}));
}

TEST_F(PrfAnomalous, NumbersFromTenAreWrittenWhole) {
    qi::filenam = "abc";
    EXPECT_EQ(qm_prf::anomalous_file_name(2, 1, ".vgf"), "abc_2_1.vgf");
    EXPECT_EQ(qm_prf::anomalous_file_name(12, 3, ".vgf"), "abc_12_3.vgf");
    EXPECT_EQ(qm_prf::anomalous_file_name(10, 11, ".prf"), "abc_10_11.prf");
    pattern(11, 11, 20.0f, 1.0f, "r");
    pattern(12, 11, 20.0f, 1.0f, "n");
    ASSERT_TRUE(qm_prf::anomalous_difference_pattern(12, 11, 11, 11));
    EXPECT_TRUE(std::filesystem::exists(dir / "abc_12_11.vgf"));
}

TEST_F(PrfAnomalous, ResamplingInterpolatesBetweenBracketingPointsAndClearsTheRest) {
    std::vector<float> x = {0.0f, 1.0f, 2.0f, 4.0f}, y = {0.0f, 10.0f, 30.0f, 50.0f};
    qm_prf::linear_interpol(4, x, y, 0.5f, 0.5f, 7);
    const std::vector<float> want = {5.0f, 10.0f, 20.0f, 30.0f, 35.0f, 40.0f, 45.0f};
    ASSERT_EQ(y.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k) EXPECT_FLOAT_EQ(y[k], want[k]) << k;
    // Fewer outputs than inputs: the tail is cleared; a grid point beyond
    // the curve gets 0.
    std::vector<float> y2 = {1.0f, 2.0f, 3.0f, 4.0f};
    qm_prf::linear_interpol(4, x, y2, 1.0f, 4.0f, 2);
    EXPECT_EQ(y2, (std::vector<float>{2.0f, 0.0f, 0.0f, 0.0f}));
}

// The final calculation compares each pattern of Anm 1 with the last
// pattern of Anm -1, before the background is added to the profiles, and
// says so on the console.
TEST_F(PrfAnomalous, FinalCalculationComparesWithTheLastReferencePattern) {
    for (int i = 1; i <= 3; ++i) {
        pattern(i, 11, 20.0f, 1.0f, "d" + std::to_string(i));
        qp::affpat(i) = 1;
        qp::jcontr(1, i) = 1;
        qp::brindley(1, i) = 1.0f;
    }
    for (int i = 4; i <= 12; ++i) qp::affpat(i) = 0;
    qp::anm(1) = -1;
    qp::anm(2) = 1;
    qp::anm(3) = -1;
    ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
    qm_final_calc_out::final_stages.final_pass = [](int, float) {};
    qm_final_calc_out::final_stages.write_pcr = nullptr;
    catch_messages();
    qm_final_calc_out::final_calcn_output(16);
    qm_final_calc_out::final_stages = qm_final_calc_out::built_final_stages();
    quelmark_sub::install_stages(); // the members the program installs
    for (int i = 1; i <= 3; ++i) qp::anm(i) = 0;
    EXPECT_TRUE(std::filesystem::exists(dir / "run_2_3.vgf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "run_2_1.vgf"));
    const std::vector<std::string> m = messages();
    EXPECT_EQ(std::count(m.begin(), m.end(), " =>  Calculating Anomalous_Difference_Patterns"), 1);
    // Identical patterns with the profiles as the cycles left them (no
    // background yet): no calculated difference.
    const std::vector<std::string> f = lines("run_2_3.vgf");
    ASSERT_EQ(f.size(), 25u + 3u * 22u + 1u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(f[25 + 22 + 11 + static_cast<std::size_t>(i)].substr(10), "      0.000000") << i;
}

// ---- the profile with another pattern's structure factors, and the simulation ---------------

class PrfTransform : public PrfAnomalous {
protected:
    // Gaussian peaks (Npr 5, eta 0, FWHM 0.3) of phase 1 at the positions,
    // on 2theta 20 to 30 by 0.25 (41 points); codes 1000 + k.
    void peaks(int p, const std::vector<int>& codes, const std::vector<float>& pos, const std::vector<float>& ff) {
        pattern(p, 41, 20.0f, 0.25f, p == 1 ? "far" : "edge");
        qp::wdt(p) = 10.0f;
        qp::rlim(p) = 0.0f;
        qp::iconstep(p) = 1;
        qp::disp_ds(p) = false;
        qp::npro(1, p) = 5;
        for (int k : {14, 15, 16, 17, 33, 35, 36, 37, 95, 96, 97}) qp::par(1, k, p) = 0.0f;
        qp::par(1, 1, p) = 0.5f;
        qp::num_refl(1, p) = static_cast<int>(codes.size());
        for (std::size_t k = 0; k < codes.size(); ++k) {
            const int r = static_cast<int>(k) + 1;
            qp::irefs(r, p) = (1 << 27) + codes[k];
            qp::refs(r, 1, p) = 0.3f;
            qp::refs(r, 2, p) = pos[k];
            qp::refs(r, 3, p) = 2.0f;
            qp::corr(r, p) = 1.0f;
            qp::ff(r, p) = ff[k];
            qp::ihkl(r, p) = 0;
        }
        for (int i = 1; i <= 41; ++i) qp::kr(i, p) = qp::pack_kr(1, static_cast<int>(codes.size()));
    }
    double closed(int p, int i, const std::vector<float>& pos, const std::vector<float>& ff) const {
        double c = 0.0;
        for (std::size_t k = 0; k < pos.size(); ++k)
            c += 0.5 * 2.0 * ff[k] * anomalous_gauss(static_cast<double>(qp::txv(i, p)) - pos[k], 0.3);
        return c;
    }
};

TEST_F(PrfTransform, ProfileTakesEachReflectionsF2FromTheOtherPatternByItsCode) {
    peaks(2, {1, 2, 3}, {22.0f, 25.0f, 28.0f}, {100.0f, 200.0f, 300.0f});
    // The reference lacks reflection 2 and holds the others in another order.
    peaks(1, {3, 1}, {28.0f, 22.0f}, {30.0f, 10.0f});
    std::vector<float> out;
    qm_prf::transform_pattern(2, 1, out);
    ASSERT_EQ(out.size(), 41u);
    for (int i = 1; i <= 41; ++i) {
        const double want = closed(2, i, {22.0f, 28.0f}, {10.0f, 30.0f});
        EXPECT_NEAR(out[static_cast<std::size_t>(i - 1)], want, 1e-3 + 2e-5 * want) << i;
    }
    // With itself: its own profile.
    qm_prf::transform_pattern(2, 2, out);
    for (int i = 1; i <= 41; ++i) {
        const double want = closed(2, i, {22.0f, 25.0f, 28.0f}, {100.0f, 200.0f, 300.0f});
        EXPECT_NEAR(out[static_cast<std::size_t>(i - 1)], want, 1e-3 + 2e-5 * want) << i;
    }
}

TEST_F(PrfTransform, SimulatedFilesOfAnIdenticalPairHoldAZeroCalculatedDifferenceAndPoissonCounts) {
    const std::vector<int> codes = {1, 2};
    const std::vector<float> pos = {23.0f, 27.0f}, ff = {4000.0f, 9000.0f};
    peaks(1, codes, pos, ff);
    peaks(2, codes, pos, ff);
    std::vector<float> profile;
    qm_prf::transform_pattern(2, 2, profile);
    float top = 0.0f;
    for (int i = 1; i <= 41; ++i) {
        qp::yc(i, 2) = profile[static_cast<std::size_t>(i - 1)];
        qp::y(i, 2) = std::round(qp::yc(i, 2)) + 10.0f;
        top = std::max(top, qp::y(i, 2) - 10.0f);
    }
    ASSERT_TRUE(qm_prf::anomalous_difference_simpat(2, 1, 41));
    const std::vector<std::string> prf = lines("run_2_1.prf");
    const std::vector<std::string> vgf = lines("run_2_1.vgf");
    // The records of the profile file: 1-5, 6 records of the simulated
    // difference, 6 of the calculated one (41 values, eight a record),
    // the codes, the positions and the count of excluded regions.
    ASSERT_EQ(prf.size(), 5u + 6u + 6u + 1u + 1u + 1u);
    EXPECT_EQ(prf[0], "Anomalous-Difference patterns for :  Resonant test");
    EXPECT_EQ(prf[1], "3111   1.0000   0.0000");
    EXPECT_EQ(prf[2], "  30.000  20.000 0.25000       8       0");
    EXPECT_EQ(prf[3], "  1     41   1.54060   1.54440   0.00000   0.00000   0.00000");
    EXPECT_EQ(prf[4], "    2    0");
    for (std::size_t k = 11; k < 17; ++k) {
        const std::size_t values = k < 16 ? 8u : 1u;
        EXPECT_EQ(prf[k], [&] {
            std::string s;
            for (std::size_t v = 0; v < values; ++v) s += "  0.000 ";
            s.pop_back(); // a blank that ends the record is not written
            return s;
        }()) << k;
    }
    EXPECT_EQ(prf[17], ktr::format("(2i10)", (1 << 27) + 1, (1 << 27) + 2));
    EXPECT_EQ(prf[18], "  23.000  27.000");
    EXPECT_EQ(prf[19], "       0");
    // The simulated difference: Yobs - Ysim = s (y - k) with k a Poisson count.
    const double s = 100.0 / top;
    int zeros = 0;
    for (int i = 1; i <= 41; ++i) {
        const std::string& rec = prf[5 + static_cast<std::size_t>((i - 1) / 8)];
        const double v = std::stod(rec.substr(static_cast<std::size_t>((i - 1) % 8) * 8, 7));
        const double k = qp::y(i, 2) - v / s;
        EXPECT_NEAR(k, std::round(k), 0.0005 / s + 1e-3) << i;
        EXPECT_GE(std::round(k), 0.0) << i;
        if (std::fabs(v) < 1e-9) ++zeros;
    }
    EXPECT_LT(zeros, 41); // the noise is there
    // The graphics file: two legends, 2theta, the range of the pattern,
    // four curves numbered 1, 1, 1, 2, the last the offset alone.
    ASSERT_EQ(vgf.size(), 26u + 4u * (11u + 41u) + 1u);
    EXPECT_EQ(vgf[5], "# MAIN LEGEND TEXT:  COMM Resonant test");
    EXPECT_EQ(vgf[6], "# MAIN LEGEND TEXT:  Anomalous dispersion patterns for :  Resonant test");
    EXPECT_EQ(vgf[7], "# X LEGEND TEXT   : 2Theta (degrees)");
    EXPECT_EQ(vgf[9].substr(0, 13 + 28), "# XMIN XMAX: " + ktr::format("(2f14.6)", 20.0f, 30.0f));
    EXPECT_EQ(vgf[25], "# NUMBER OF PATTERNS:            4          ");
    const int numbers[4] = {1, 1, 1, 2};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(vgf[26 + static_cast<std::size_t>(c) * 52 + 1], ktr::format("(a,i6)", "# >>>>>>>> PATTERN #: ", numbers[c]));
    const double offset = std::stod(vgf[26 + 3 * 52 + 11].substr(10));
    EXPECT_LT(offset, 0.0);
    for (int i = 1; i <= 41; ++i)
        EXPECT_NEAR(std::stod(vgf[26 + 3 * 52 + 10 + static_cast<std::size_t>(i)].substr(10)), offset, 2e-6) << i;
    // The same seed gives the same files.
    const std::string first = krsl_test::slurp(dir / "run_2_1.prf");
    ASSERT_TRUE(qm_prf::anomalous_difference_simpat(2, 1, 41));
    EXPECT_EQ(krsl_test::slurp(dir / "run_2_1.prf"), first);
    ktr::close_unit(7);
    const std::vector<std::string> out = lines("run.out");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].rfind(" => Simulated anomalous-difference pattern run_2_1.prf: Poisson deviates drawn with the random seed ", 0),
              0u)
        << out[0];
}

} // namespace

namespace {

// The simulated profile file of a pair is no file that a run with every
// pattern writes otherwise (the profile of pattern nr, or of phase r in
// pattern n), and no two pairs share one: 2 against 13 and 21 against 3.
TEST_F(PrfAnomalous, SimulatedProfileNamesClashWithNothing) {
    qi::filenam = "abc";
    for (int p = 1; p <= quelmark_params::NPATT; ++p) qi::filedat(p) = "d" + std::to_string(p);
    const std::vector<std::string> outputs = qi::run_output_names();
    std::vector<std::string> seen;
    for (int n = 1; n <= 30; ++n)
        for (int r = 1; r <= 30; ++r) {
            if (n == r) continue;
            const std::string name = qm_prf::anomalous_profile_file_name(n, r);
            EXPECT_EQ(std::find(outputs.begin(), outputs.end(), name), outputs.end()) << name;
            seen.push_back(name);
        }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(qm_prf::anomalous_profile_file_name(2, 1), "abc_2_1.prf");
}

} // namespace
