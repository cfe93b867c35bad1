// The analysis of the refinement: the block of a small refinement as exact
// text (tests/fixtures/final_files/analysis_block.txt, computed and written
// by gfortran, tools/gen_analysis_block_gfortran.f90), the effective number
// of k overlapping reflections (1/k each), Q, DQ and Delta = 2 pi^2 m /
// (V Q^2) of the sharpest reflection by hand, the items that have no value
// printed as not determined, the expected Rp as the mean absolute Poisson
// deviation of the counts, the correlated parameters and the verdict, and
// the records of the run-parameter file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "final/QM_Sumarize.h"
#include "final/QM_Final_Calc_Out.h"
#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"
#include "refinement/test_refinement_support.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

class Analysis : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = 20000;
        qp::maxreflx = 8;
        qp::maxparam = 70;
        qp::maxoverl = 4;
        qp::allocate_arrays();
        reset();
        ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
    }
    void TearDown() override {
        reset();
        run_folder_test::TearDown();
    }
    static void reset() {
        for (int i = 1; i <= qp::NPATT; ++i) {
            qp::ixunit(i) = qp::jobtyp(i) = qp::nexcrg(i) = qp::npts(i) = 0;
            for (int j = 1; j <= qp::NGL; ++j) qp::lglb(j, i) = 0, qp::glb(j, i) = 0.0f;
            qp::zero_i(i) = 0.0f; // (no instrumental zero left by a test of the plot files)
            qp::bref(i) = false;
            qp::disp_ds(i) = false;
        }
        for (int p = 1; p <= qp::NPHT; ++p) {
            qp::suppress(p) = false;
            qp::nvk(p) = qp::natom(p) = 0;
            for (int i = 1; i <= qp::NPATT; ++i) {
                qp::irf(p, i) = qp::jcontr(p, i) = qp::num_refl(p, i) = 0;
                for (int m = 1; m <= qp::MPAR; ++m) qp::lpar(p, m, i) = 0;
                for (int m = 95; m <= 97; ++m) qp::par(p, m, i) = 0.0f;
            }
        }
        for (int a = 1; a <= qp::NATS; ++a)
            for (int m = 1; m <= qp::NAT_P; ++m) qp::lp(a, m) = 0;
        qp::jcil = 0;
        qp::nphase = 0;
        qp::maxs = 0;
    }
    // The small refinement of the fixture: four reflections of one phase
    // on a 2theta pattern, one alone and three that overlap.
    void small_refinement() {
        qp::nphase = 1;
        qp::nexcrg(1) = 0;
        qp::iconstep(1) = 1;
        qp::thmin(1) = 20.0f;
        qp::step(1) = 0.02f;
        qp::thmax(1) = 50.0f;
        qp::npts(1) = 1501;
        qp::lamda(1, 1) = 1.5406f;
        qp::wdt(1) = 8.0f;
        qp::rmut(1) = 1.0f;
        for (int j = 1; j <= 1501; ++j) {
            qp::txv(j, 1) = 20.0f + 0.02f * static_cast<float>(j - 1);
            qp::y(j, 1) = 0.0f;
            qp::yc(j, 1) = 10.0f;
            qp::var(j, 1) = 1.0f;
            qp::kr(j, 1) = qp::pack_kr(1, 4);
        }
        const float pos[4] = {25.0f, 40.0f, 40.04f, 40.08f}, fwhm[4] = {0.15f, 0.2f, 0.2f, 0.2f};
        for (int r = 1; r <= 4; ++r) {
            qp::irefs(r, 1) = reflections_mod::encode_irefs(1, 1, r, 0, 0);
            qp::refs(r, 1, 1) = fwhm[r - 1];
            qp::refs(r, 2, 1) = pos[r - 1];
            qp::refs(r, 4, 1) = 1.5406f / (2.0f * std::sin(pos[r - 1] * 3.14159265f / 360.0f));
        }
        qp::num_refl(1, 1) = 4;
        qp::jcontr(1, 1) = 1;
        qp::mltg(1) = 12;
        qp::volum(1, 1, 1) = 254.8f;
        qp::natom(1) = 1;
        qp::maxs = 4;
        qp::lglb(1, 1) = 1;    // zero
        qp::lpar(1, 1, 1) = 2; // scale
        qp::lpar(1, 3, 1) = 3; // U
        qp::lp(1, 4) = 4;      // Biso
        qp::r_patt(1) = 8.5f;
        qp::cr_patt(1) = 12.25f;
        qp::d1(1) = 50000.0f;
        qp::qq1(1) = 20000.0f;
        qp::cchi2(1) = 2.5f;
        qp::scor(1) = 1.75f;
        qp::num1(1) = 1400;
        qp::es2(1) = 3.0f;
    }
    std::vector<std::string> analyse(float chi2_sum = 120.0f, float rb = 4.2f, float area = 5000.0f) {
        std::vector<float> c = {chi2_sum}, r = {rb}, f = {3.1f}, a = {area};
        qm_sumarize::summarize(1, qp::nphase, qp::maxs, c, r, f, a);
        EXPECT_FLOAT_EQ(a[0], 1.0f); // the fraction of the only phase
        ktr::close_unit(8);
        return file_lines("run.sum");
    }
    static bool has(const std::vector<std::string>& l, const std::string& s) {
        return std::find(l.begin(), l.end(), s) != l.end();
    }
};

TEST_F(Analysis, BlockOfASmallRefinementAsExactText) {
    small_refinement();
    const auto got = analyse();
    const auto want = krsl_test::lines_of(krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/final_files/analysis_block.txt"));
    EXPECT_EQ(got, want);
}

TEST_F(Analysis, OverlappingReflectionsCountOneOverKAndTheSharpestIsByHand) {
    // Three reflections within each other's windows at p = 1 and 1/2 count
    // 1/3 each; at p = 1/4 the middle one sees both others (1/3) and the
    // outer ones only the middle one (1/2 each).  With the lone reflection:
    // T(1) = T(1/2) = 1 + 3 (1/3) = 2 and T(1/4) = 1 + 1/2 + 1/3 + 1/2.
    small_refinement();
    const auto l = analyse();
    EXPECT_TRUE(has(l, "                      at level p=1.00  :   2.0"));
    EXPECT_TRUE(has(l, "                      at level p=0.25  :   2.3"));
    EXPECT_TRUE(has(l, "     1  100.00       1       2       4    2.00    2.00    2.33"));
    // The sharpest reflection at 2theta = 25, FWHM 0.15, lambda 1.5406:
    // Q = 4 pi sin(12.5 deg) / lambda = 1.76546, DQ = (pi/180)(2 pi/lambda)
    // cos(12.5 deg) FWHM = 0.0104240, Delta = 2 pi^2 12 / (254.8 Q^2) =
    // 0.298258, Dd/d = 100 DQ / Q = 0.59044 %.
    const double th = 12.5 * M_PI / 180.0, lambda = 1.5406;
    const double q = 4.0 * M_PI * std::sin(th) / lambda;
    const double dq = (M_PI / 180.0) * (2.0 * M_PI / lambda) * std::cos(th) * 0.15;
    const double delta = 2.0 * M_PI * M_PI * 12.0 / (254.8 * q * q);
    auto row = std::find_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("       1      25.00", 0) == 0; });
    ASSERT_NE(row, l.end());
    std::vector<double> v;
    for (std::size_t at = 10; at + 9 <= 55; at += 9) v.push_back(std::stod(row->substr(at, 9)));
    v.push_back(std::stod(row->substr(55, 7)));
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[2], q, 1e-4);
    EXPECT_NEAR(v[3], dq, 1e-5);
    EXPECT_NEAR(v[4], delta, 1e-5);
    EXPECT_NEAR(v[5], 100.0 * dq / q, 1e-3);
}

TEST_F(Analysis, ItemsWithoutAValueAreNotDetermined) {
    const std::string nd = " => n.d.: not determined (no reflection counted, an observed sum of zero, an effective number "
                           "equal to the number of intensity parameters, or a reduced chi-square of zero)";
    {
        // Every reflection in an excluded region: no reflection counted.
        small_refinement();
        qp::nexcrg(1) = 1;
        qp::alow(1, 1) = 20.0f;
        qp::ahigh(1, 1) = 50.0f;
        const auto l = analyse();
        EXPECT_TRUE(has(l, "    The average FWHM is:     n.d.  Fwhm(av)/step =     n.d."));
        EXPECT_TRUE(has(l, " -> SCOR =     n.d. {Pawley'S FORMULA}"));
        EXPECT_TRUE(has(l, "    2theta(degrees)/T.O.F(microsecs)/Energy(KeV) =>           n.d.          n.d."));
        EXPECT_TRUE(has(l, " => Total number of \"independent\" reflections:      0"));
        EXPECT_TRUE(has(l, nd));
    }
    {
        // An observed sum of zero.
        ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
        small_refinement();
        qp::d1(1) = 0.0f;
        qp::qq1(1) = 0.0f;
        const auto l = analyse();
        EXPECT_TRUE(has(l, "  Expected Rp (background uncorrected):     n.d. Observed->     8.50"));
        EXPECT_TRUE(has(l, "  Expected cRp(background   corrected):     n.d. Observed->    12.25"));
    }
    {
        // T(1) = T(1/2) = 2 effective reflections and two intensity
        // parameters: Scott's formula has no value at p = 1 and 1/2; at
        // p = 1/4, |(1 - 1400 + 2 + 3) / (7/3 - 2) + 1| = 4181, and
        // sqrt(4181 / 2.5) = 40.895.
        ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
        small_refinement();
        qp::maxs = 5;
        qp::lp(1, 5) = 5; // the occupancy
        const auto l = analyse();
        EXPECT_TRUE(has(l, "              Calculated with Scott'S FORMULA     :     n.d.    n.d. 4181.00"));
        EXPECT_TRUE(has(l, "    SCOR(expected Si) =         n.d.        n.d.     40.8950"));
    }
    {
        // A reduced chi-square of 0.
        ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
        small_refinement();
        qp::cchi2(1) = 0.0f;
        const auto l = analyse();
        EXPECT_TRUE(has(l, "    SCOR(p=1,1/2,1/4) =             n.d.            n.d.            n.d."));
    }
}

TEST_F(Analysis, ReflectionsBeyondTheEndOfThePatternAreNotCounted) {
    // The pattern ends at 40.05: the reflections at 40.08 and beyond are
    // left out, 40.04 still counts (with the one at 40.08 as its neighbour).
    small_refinement();
    qp::thmax(1) = 40.05f;
    const auto l = analyse();
    EXPECT_TRUE(has(l, " => Total number of \"independent\" reflections:      3"));
    EXPECT_TRUE(has(l, "    2theta(degrees)/T.O.F(microsecs)/Energy(KeV) =>         25.000        40.040"));
    // 1 + 1/3 + 1/3 at p = 1; at p = 1/4, 1 + 1/2 + 1/3.
    EXPECT_TRUE(has(l, "                      at level p=1.00  :   1.7"));
    EXPECT_TRUE(has(l, "                      at level p=0.25  :   1.8"));
}

// With f = y / var, every used point adds |y - k / f| for a Poisson count k
// of mean y f: E / N is the mean absolute deviation of k / f from y, for
// y = 100 and var = 100 that of a Poisson count of mean 100 (7.96), for var
// = 50 (f = 2) half that of a count of mean 200 (5.63).  With d1 = 100 N,
// the expected Rp is E / N.
TEST_F(Analysis, ExpectedRpIsTheMeanPoissonDeviationOfTheCounts) {
    constexpr int n = 20000;
    // The mean absolute deviation of a Poisson count of mean m,
    // 2 m^(floor(m)+1) e^(-m) / floor(m)!, from its logarithm.
    auto mad = [](double m) {
        const double fl = std::floor(m);
        return 2.0 * std::exp((fl + 1.0) * std::log(m) - m - std::lgamma(fl + 1.0));
    };
    struct case_type {
        float var;
        double expected;
    };
    for (const case_type c : {case_type{100.0f, mad(100.0)}, case_type{50.0f, mad(200.0) / 2.0}}) {
        SCOPED_TRACE(c.var);
        ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
        qp::nphase = 1;
        qp::irf(1, 1) = 0;
        qp::maxs = 1;
        qp::lglb(1, 1) = 1;
        qp::iconstep(1) = 1;
        qp::thmin(1) = 0.0f;
        qp::step(1) = 1.0f;
        qp::thmax(1) = static_cast<float>(n - 1);
        qp::npts(1) = n;
        qp::lamda(1, 1) = 1.5406f;
        qp::d1(1) = 100.0f * n;
        qp::qq1(1) = 100.0f * n;
        qp::cchi2(1) = 1.0f;
        for (int j = 1; j <= n; ++j) {
            qp::y(j, 1) = 100.0f;
            qp::yc(j, 1) = 100.0f;
            qp::var(j, 1) = c.var;
            qp::kr(j, 1) = qp::pack_kr(1, 1);
        }
        const auto l = analyse();
        auto row = std::find_if(l.begin(), l.end(),
                                [](const std::string& s) { return s.rfind("  Expected Rp (background uncorrected): ", 0) == 0; });
        ASSERT_NE(row, l.end());
        const double got = std::stod(row->substr(40, 8));
        // The standard error of the mean deviation over 20000 points is below 0.05.
        EXPECT_NEAR(got, c.expected, 0.15);
    }
}

TEST_F(Analysis, SharedParametersWarnAndNoFavourableVerdictFollows) {
    // The global zero (1) also refined as an atom parameter: two occurrences,
    // one of another class.
    small_refinement();
    qp::lp(1, 1) = 1;
    const auto l = analyse();
    EXPECT_TRUE(has(l, "  -> The parameter:    1 appears   2 times"));
    EXPECT_TRUE(has(l, "  -> The number of correlated parameters is :   1"));
    EXPECT_TRUE(has(l, " => WARNING!!!  Parameter:    1 -> correlation of distinct kind"));
    EXPECT_TRUE(has(l, " => Please, check carefully what are you doing!"));
    for (const std::string& s : l) EXPECT_EQ(s.find(" => Your refinement"), std::string::npos) << s;
}

TEST_F(Analysis, VerdictByChiSquareAndBraggR) {
    // No intensity parameter and four lone reflections: an eclectic ratio
    // of 4, which adds no warning.
    struct case_type {
        float chi, rb;
        int job;
        bool po;
        std::vector<std::string> lines;
    };
    const case_type cases[] = {
        {2.5f, 4.2f, 0, false, {" => Your refinement seems to be very good!"}},
        {3.0f, 4.2f, 0, false, {" => Your refinement could still be improved!"}},
        {3.5f, 4.2f, 0, false, {" => Your refinement seems to be rather good!"}},
        {2.5f, 6.0f, 0, false, {" => Your refinement could still be improved!"}},
        {2.5f, 9.0f, 0, false,
         {" => Chi-square is LOW but the HIGH R-Bragg factor can be due to",
          "    a bad structural model and/or a rather poor statistic"}},
        {5.0f, 20.0f, 0, false,
         {" => Your Chi-square is NOT HIGH but the model could be improved", "    if the statistic is good enough!"}},
        {12.0f, 6.0f, 0, false,
         {"  Reduced Chi-square  TOO HIGH, the model is probably good but",
          "  the residuals are dominated by systematic errors in profile.", "  Try to improve the peak shape model!"}},
        {12.0f, 9.0f, 0, false, {"  Reduced Chi-square and average R-Bragg are TOO HIGH", "  the model should be improved  "}},
        {0.5f, 4.2f, 0, false, {"  Reduced Chi-square  TOO LOW, probably the standard deviations"}},
        {2.5f, 4.2f, 1, true, {"  Are you really dealing with a preferred orientation problem?"}},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(std::to_string(c.chi) + " " + std::to_string(c.rb));
        ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
        reset();
        small_refinement();
        // Four lone reflections: 4 effective reflections at every level.
        qp::refs(2, 2, 1) = 30.0f;
        qp::refs(3, 2, 1) = 35.0f;
        qp::refs(4, 2, 1) = 45.0f;
        qp::lp(1, 4) = 0;
        qp::maxs = 3;
        qp::cchi2(1) = c.chi;
        qp::jobtyp(1) = c.job;
        if (c.po) {
            qp::maxs = 4;
            qp::lpar(1, 12, 1) = 4; // preferred orientation: intensity-affecting
        }
        const auto l = analyse(120.0f, c.rb);
        auto at = std::search(l.begin(), l.end(), c.lines.begin(), c.lines.end());
        EXPECT_NE(at, l.end()) << c.lines.front();
    }
}

TEST_F(Analysis, RecordsOfTheRunParameterFile) {
    small_refinement();
    qp::jcil = 1;
    ASSERT_EQ(ktr::open_unit(2, path("run.rpa"), "replace"), 0);
    analyse();
    ktr::close_unit(2);
    const auto r = file_lines("run.rpa");
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0], "EXRP    0.000   0.000");
    EXPECT_EQ(r[1], "REFL     4    2.00    2.00    2.33");
    EXPECT_EQ(r[2], "REFP     1    2    1");
    EXPECT_EQ(r[3], "SOLV     2.00    2.00    2.33");
    EXPECT_EQ(r[4], "SCOR       1.7500");
    EXPECT_EQ(r[5], "SCOR1              6.93            6.93            6.00");
    // Rpa 0 writes nothing there.
    ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
    ASSERT_EQ(ktr::open_unit(2, path("run.rpa"), "replace"), 0);
    qp::jcil = 0;
    analyse();
    ktr::close_unit(2);
    EXPECT_TRUE(file_lines("run.rpa").empty());
}

} // namespace
