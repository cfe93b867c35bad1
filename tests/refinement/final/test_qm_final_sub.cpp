// The per-phase profile files (.sub), the report of array dimensions and
// the counting-time rescaling, on patterns built in the data model: the
// contribution of a Gaussian peak against its closed form (Gaussian of
// FWHM H normalised to unit area: 2 sqrt(ln 2 / pi) / H exp(-4 ln 2 d^2 / H^2)),
// the scale steps of a large pattern, the background of Ipr 3, the
// magnetic intensities taken from their copy, and the report as exact text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "final/QM_Final_Calc_Out.h"
#include "final/QM_Final_Calc_Out_Sub.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/test_refinement_support.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace fco = qm_final_calc_out;

// A Gaussian peak of unit area and FWHM h at distance d.
double sub_gauss(double d, double h) {
    const double ln2 = std::log(2.0);
    return 2.0 * std::sqrt(ln2 / 3.14159265358979) / h * std::exp(-4.0 * ln2 * d * d / (h * h));
}

// A count written for the value want, computed in single precision: the
// nearest integer within the rounding of float arithmetic.
::testing::AssertionResult sub_count(long got, double want) {
    if (std::fabs(static_cast<double>(got) - want) <= 0.5 + 5.0e-6 * std::fabs(want) + 1e-9)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " for " << want;
}

class FinalSub : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = 200;
        qp::maxreflx = 10;
        qp::maxparam = 20;
        qp::maxoverl = 10;
        qp::allocate_arrays();
        qi::filenam = "run";
        qi::filedat(1) = "sample";
        qp::nphase = 2;
        ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
    }
    // Pattern 1: 2theta 20 to 30 in steps of 0.1 (101 points), Gaussian
    // peaks (Npr 5 with eta 0) of FWHM 0.3, cut off at 10 widths, no
    // asymmetry; reflection r of phase ph at position pos with F^2 ff.
    struct peak {
        int phase;
        float pos, ff;
    };
    void pattern(const std::vector<peak>& peaks, int iconstep = 1) {
        qp::npts(1) = 101;
        qp::iconstep(1) = iconstep;
        qp::thmin(1) = 20.0f;
        qp::step(1) = 0.1f;
        qp::thmax(1) = 30.0f;
        qp::ixunit(1) = 0;
        for (int k = 1; k <= 3; ++k) qp::glb(k, 1) = 0.0f;
        qp::zero_i(1) = 0.0f;
        qp::disp_ds(1) = false;
        qp::nexcrg(1) = 0;
        qp::wdt(1) = 10.0f;
        qp::rlim(1) = 0.0f;
        for (int j = 1; j <= 101; ++j) {
            qp::txv(j, 1) = 20.0f + 0.1f * static_cast<float>(j - 1);
            qp::kr(j, 1) = qp::pack_kr(1, static_cast<int>(peaks.size()));
        }
        for (int p = 1; p <= 2; ++p) {
            qp::npro(p, 1) = 5;
            for (int k : {14, 15, 16, 17, 33, 35, 36, 37, 95, 96, 97}) qp::par(p, k, 1) = 0.0f;
            qp::par(p, 1, 1) = 2.0f; // scale
            qp::jcontr(p, 1) = 1;
            qp::num_refl(p, 1) = 0;
        }
        for (std::size_t k = 0; k < peaks.size(); ++k) {
            const int r = static_cast<int>(k) + 1;
            qp::irefs(r, 1) = peaks[k].phase * (1 << 27) + r;
            qp::refs(r, 1, 1) = 0.3f;
            qp::refs(r, 2, 1) = peaks[k].pos;
            qp::refs(r, 3, 1) = 1.5f;
            qp::ff(r, 1) = peaks[k].ff;
            qp::corr(r, 1) = 1.0f;
            ++qp::num_refl(peaks[k].phase, 1);
        }
    }
    // The expected contribution of the peaks of phase ph at point j.
    double expected(const std::vector<peak>& peaks, int ph, int j, bool magnetic = false) const {
        double c = 0.0;
        for (std::size_t k = 0; k < peaks.size(); ++k)
            if (peaks[k].phase == ph)
                c += 2.0 * 1.5 * (magnetic ? 7.0 * (k + 1) : peaks[k].ff) *
                     sub_gauss(static_cast<double>(qp::txv(j, 1)) - static_cast<double>(peaks[k].pos + qp::glb(1, 1)), 0.3);
        return c;
    }
    // The integers of a constant-step file after its header.
    std::vector<long> counts(const std::string& name) const {
        std::vector<long> v;
        const std::vector<std::string> lines = file_lines(name);
        for (std::size_t k = 1; k < lines.size(); ++k)
            for (std::size_t at = 0; at + 8 <= lines[k].size(); at += 8) v.push_back(std::stol(lines[k].substr(at, 8)));
        return v;
    }
};

TEST_F(FinalSub, ScaleFallsByOneDecadePerStepWhileTheMaximumFallsFaster) {
    EXPECT_FLOAT_EQ(fco::sub_scale(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(fco::sub_scale(999999.0f), 1.0f);
    EXPECT_FLOAT_EQ(fco::sub_scale(1.0e6f), 0.1f);
    EXPECT_FLOAT_EQ(fco::sub_scale(5.0e7f), 0.01f); // 5e6 after one step, 5e4 after two
    EXPECT_FLOAT_EQ(fco::sub_scale(std::nanf("")), 1.0f);
}

TEST_F(FinalSub, EachPhaseFileHoldsItsOwnPeaksAsCountsOfTheClosedForm) {
    const std::vector<peak> peaks = {{1, 22.0f, 400.0f}, {2, 24.5f, 900.0f}, {1, 27.0f, 250.0f}};
    pattern(peaks);
    qp::iot(1) = 2;
    qp::phsnm(1) = "Phase one with a name longer than thirty characters";
    qp::phsnm(2) = "SiC";
    fco::sub_profile(1, 1, false, 5000.0f);
    fco::sub_profile(1, 2, false, 5000.0f);
    const std::vector<std::string> one = file_lines("run1.sub");
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one[0], "   20.0000  0.100000   30.0000   ! Phase No:   1 Phase one with a name longer t");
    EXPECT_EQ(file_lines("run2.sub")[0], "   20.0000  0.100000   30.0000   ! Phase No:   2 SiC                           ");
    for (int ph = 1; ph <= 2; ++ph) {
        const std::vector<long> v = counts("run" + std::to_string(ph) + ".sub");
        ASSERT_EQ(v.size(), 101u);
        for (int j = 1; j <= 101; ++j)
            EXPECT_TRUE(sub_count(v[static_cast<std::size_t>(j - 1)], expected(peaks, ph, j)))
                << "phase " << ph << " point " << j;
    }
    // Ten counts to a line.
    EXPECT_EQ(one.size(), 1u + 11u);
    EXPECT_EQ(one[1].size(), 80u);
}

TEST_F(FinalSub, LargePatternIsDividedByOneHundredAndIpr3AddsTheBackground) {
    const std::vector<peak> peaks = {{1, 25.0f, 3.0e6f}};
    pattern(peaks);
    qp::iot(1) = 2;
    fco::sub_profile(1, 1, false, 5.0e7f);
    const std::vector<long> scaled = counts("run1.sub");
    ASSERT_EQ(scaled.size(), 101u);
    for (int j = 1; j <= 101; ++j) EXPECT_TRUE(sub_count(scaled[static_cast<std::size_t>(j - 1)], 0.01 * expected(peaks, 1, j))) << j;
    // Ipr 3: the background of every point under the contribution.
    for (int j = 1; j <= 101; ++j) qp::bk(j, 1) = 1000.0f + 10.0f * static_cast<float>(j);
    qp::iot(1) = 3;
    fco::sub_profile(1, 1, false, 5.0e3f);
    const std::vector<long> with = counts("run1.sub");
    for (int j = 1; j <= 101; ++j)
        EXPECT_TRUE(sub_count(with[static_cast<std::size_t>(j - 1)], 1000.0 + 10.0 * j + expected(peaks, 1, j))) << j;
}

// A background read as a curve and refined by a scale and a shift: the
// final calculation has already stored the scaled curve in bk, so the file
// adds those values, not the scale and shift applied to them once more.
TEST_F(FinalSub, Ipr3AddsTheStoredBackgroundOfAScaledBackgroundCurveOnce) {
    const std::vector<peak> peaks = {{1, 25.0f, 2000.0f}};
    pattern(peaks);
    qp::iot(1) = 3;
    qp::nbckgd(1) = 1;
    qp::isbac(1) = 1;
    qp::glb(14, 1) = 2.0f;
    qp::glb(15, 1) = 5.0f;
    for (int j = 1; j <= 101; ++j) qp::bk(j, 1) = 300.0f + 2.0f * static_cast<float>(j);
    fco::sub_profile(1, 1, false, 5.0e3f);
    qp::nbckgd(1) = 0;
    qp::isbac(1) = 0;
    qp::glb(14, 1) = qp::glb(15, 1) = 0.0f;
    const std::vector<long> v = counts("run1.sub");
    ASSERT_EQ(v.size(), 101u);
    for (int j = 1; j <= 101; ++j)
        EXPECT_TRUE(sub_count(v[static_cast<std::size_t>(j - 1)], 300.0 + 2.0 * j + expected(peaks, 1, j))) << j;
}

TEST_F(FinalSub, PointsWithoutReflectionsAndPeaksBeyondTheCutOffGiveZero) {
    const std::vector<peak> peaks = {{1, 25.0f, 1000.0f}};
    pattern(peaks);
    qp::iot(1) = 2;
    qp::wdt(1) = 2.0f; // 0.6 degrees either side
    for (int j = 1; j <= 40; ++j) qp::kr(j, 1) = qp::maxreflx; // an empty range
    fco::sub_profile(1, 1, false, 100.0f);
    const std::vector<long> v = counts("run1.sub");
    ASSERT_EQ(v.size(), 101u);
    for (int j = 1; j <= 101; ++j) {
        const double d = std::fabs(20.0 + 0.1 * (j - 1) - 25.0);
        const double want = j <= 40 || d > 0.6 + 1e-4 ? 0.0 : expected(peaks, 1, j);
        EXPECT_TRUE(sub_count(v[static_cast<std::size_t>(j - 1)], want)) << j;
    }
}

TEST_F(FinalSub, MagneticContributionIsReadFromTheKeptCopyNotFromTheBackgroundRows) {
    const std::vector<peak> peaks = {{1, 23.0f, 500.0f}, {1, 26.0f, 800.0f}};
    pattern(peaks);
    qp::iot(1) = 2;
    fco::mag_f2.allocate(1, qp::maxreflx, 1, 1);
    fco::mag_f2(1, 1) = 7.0f;
    fco::mag_f2(2, 1) = 14.0f;
    // The rows above the points now hold the background, not the magnetic F^2.
    for (int r = 1; r <= qp::maxreflx; ++r) qp::bk(qp::maxpoint - qp::maxreflx + r, 1) = 12345.0f;
    fco::sub_profile(1, 1, true, 100.0f);
    const std::vector<long> v = counts("run1.sub");
    ASSERT_EQ(v.size(), 101u);
    for (int j = 1; j <= 101; ++j) EXPECT_TRUE(sub_count(v[static_cast<std::size_t>(j - 1)], expected(peaks, 1, j, true))) << j;
    fco::mag_f2.deallocate();
}

TEST_F(FinalSub, VariableStepFileGivesTheShiftCorrectedAbscissaOfEachPoint) {
    const std::vector<peak> peaks = {{1, 25.0f, 1000.0f}};
    pattern(peaks, 0);
    qp::iot(1) = 2;
    qp::phsnm(1) = "";
    qp::glb(1, 1) = 0.05f; // zero: the peak sits at 25.0 + 0.05
    fco::sub_profile(1, 1, false, 100.0f);
    const std::vector<std::string> lines = file_lines("run1.sub");
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[0], "! Phase No.:   1                               ");
    for (int j = 1; j <= 101; ++j) {
        const std::string& l = lines[static_cast<std::size_t>(j)];
        ASSERT_EQ(l.size(), 28u);
        EXPECT_EQ(l.substr(0, 14), ktr::format("(f14.6)", qp::txv(j, 1) - 0.05f)) << j;
        const double want = expected(peaks, 1, j);
        EXPECT_NEAR(std::stod(l.substr(14)), want, 5e-5 + 5e-6 * want) << j;
    }
}

TEST_F(FinalSub, DimensionReportAsExactText) {
    qp::memo = 123456789;
    ASSERT_EQ(ktr::open_unit(30, path("dims.txt"), "replace"), 0);
    fco::print_dimensions(30);
    ktr::close_unit(30);
    const std::string rule66 = " " + std::string(66, '-'), rule58 = " " + std::string(58, '-');
    const std::vector<std::string> want = {
        "",
        rule66,
        " => Number of bytes for floating point variables: 4",
        " => Dimensions of dynamic allocated arrays in this run of Quelmark:",
        rule66,
        "",
        " => Total approximate array memory (dynamic + static): 123456789 bytes",
        "",
        "    MaxPOINT=      200 Max.num. of points(+int. Inten.)/diffraction pattern       ",
        "    MaxREFLT=       10 Max.num. of reflections/diffraction pattern               ",
        "    MaxPARAM=       20 Max.num. of refinable parameters                          ",
        "    MaxOVERL=       10 Max.num. of overlapping reflections                       ",
        "",
        rule58,
        " => Number of bytes for floating point arrays: 4",
        " => Dimensions of fixed arrays in this release of Quelmark:",
        rule58,
        "",
        "    NPATT   =       80 Max.num. of powder diffraction patterns                    ",
        "    NATS    =      830 Max.num. of atoms (all kind) in asymmetric unit            ",
        "    MPAR    =     1800 Max.num. of non atomic parameters/phase                    ",
        "    IEXCL   =       30 Max.num. of excluded regions                               ",
        "    IBACP   =      377 Max.num. of background points for interpolation            ",
        "    NPHT    =       16 Max.num. of phases                                         ",
        "    NMAGM   =        8 Max.num. of rotation-matrices sets for magnetic structure  ",
        "    NBASIS  =       12 Max.num. of basis functions associated to a single atom    ",
        "    NIREPS  =        9 Max.num. of irreducible representations to be combined     ",
        "    N_EQ    =      384 Max.num. of user-supplied symmetry operators/propagation vectors",
        "    NGL     =      400 Max.num. of global parameters/diffraction pattern          ",
        "    N_LINC  =       50 Max.num. of global linear restraints                        ",
        "    NAT_P   =       80 Max.num. of atomic parameters per atom                     ",
        "    NCONST  =     3500 Max.num. of slack constraints per phase                    ",
        "    N_SPE   =       30 Max.num. of different chemical species                     ",
        "    N_FORM  =       60 Max.num. of scattering factor values in a table            ",
        "    NPR     =      150 Max.num. of points defining a numerical profile            ",
        "    INPR    =       25 Max.num. of different numerical peak shapes                ",
        "    NPRC    =      150 Max.num. of terms in the table for correcting intensities  ",
        "    NSOL    =       10 Max.num. of solutions to be stored in Montecarlo searchs   ",
    };
    EXPECT_EQ(file_lines("dims.txt"), want);
    // A total beyond the nine digits of its field is written as asterisks.
    qp::memo = 1234567890;
    ASSERT_EQ(ktr::open_unit(30, path("dims.txt"), "replace"), 0);
    fco::print_dimensions(30);
    ktr::close_unit(30);
    EXPECT_EQ(file_lines("dims.txt").at(6), " => Total approximate array memory (dynamic + static): ********* bytes");
}

// ---- the counting-time rescaling ------------------------------------------------------------

class FinalCountingTime : public FinalSub {
protected:
    // (the profiles a rescaling kept put back, as the final report does
    // after its plot files: kept, they would go to the next test's pattern 1)
    void TearDown() override {
        fco::counting_time_restore(1);
        FinalSub::TearDown();
    }
    // sample.dat: four header lines, the range, then pairs of a time and a
    // count, five to a line.
    void data_file(const std::string& range, const std::vector<std::pair<float, float>>& pairs) {
        std::string text = "h1\nh2\nh3\nh4\n" + range + "\n";
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            text += ktr::format("(f6.0,f10.0)", pairs[k].first, pairs[k].second);
            if (k % 5 == 4 || k + 1 == pairs.size()) text += "\n";
        }
        krsl_test::spit(dir / "sample.dat", text);
    }
    void profiles(int n) {
        qp::npts(1) = n;
        qp::instr(1) = -11;
        for (int j = 1; j <= n; ++j) {
            qp::y(j, 1) = 50.0f;
            qp::yc(j, 1) = 100.0f + static_cast<float>(j);
            qp::var(j, 1) = 9.0f;
        }
    }
};

TEST_F(FinalCountingTime, RawCountsAndCalculatedProfileScaledByEachPointsTime) {
    profiles(7);
    data_file("10.0 1.0 16.0", {{1, 11}, {2, 12}, {3, 13}, {1, 14}, {3, 15}, {2, 16}, {2, 17}});
    EXPECT_TRUE(fco::counting_time_rescale(1));
    const float mean = 14.0f / 7.0f;
    const float t[7] = {1, 2, 3, 1, 3, 2, 2};
    for (int j = 1; j <= 7; ++j) {
        EXPECT_FLOAT_EQ(qp::y(j, 1), 10.0f + static_cast<float>(j));
        EXPECT_FLOAT_EQ(qp::var(j, 1), t[j - 1]);
        EXPECT_FLOAT_EQ(qp::yc(j, 1), (100.0f + static_cast<float>(j)) * t[j - 1] / mean);
    }
}

TEST_F(FinalCountingTime, ConstantTimeLeavesTheCalculatedProfileUnchanged) {
    profiles(6);
    data_file("1 1 6", {{5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}});
    EXPECT_TRUE(fco::counting_time_rescale(1));
    for (int j = 1; j <= 6; ++j) EXPECT_FLOAT_EQ(qp::yc(j, 1), 100.0f + static_cast<float>(j));
}

TEST_F(FinalCountingTime, HeaderCountBeyondThePatternOrTheFileReadsOnlyWhatExists) {
    // The header promises 1000 points; the pattern holds 8 (the arrays hold
    // 200): at most 8 are read, and here the file holds 4 of them, whose
    // mean time (2) alone scales them; the other points keep their values.
    profiles(8);
    data_file("1 1 1000", {{1, 21}, {3, 22}, {1, 23}, {3, 24}});
    EXPECT_TRUE(fco::counting_time_rescale(1));
    const float t[4] = {1, 3, 1, 3};
    for (int j = 1; j <= 4; ++j) {
        EXPECT_FLOAT_EQ(qp::y(j, 1), 20.0f + static_cast<float>(j));
        EXPECT_FLOAT_EQ(qp::yc(j, 1), (100.0f + static_cast<float>(j)) * t[j - 1] / 2.0f);
    }
    for (int j = 5; j <= 8; ++j) {
        EXPECT_FLOAT_EQ(qp::y(j, 1), 50.0f);
        EXPECT_FLOAT_EQ(qp::yc(j, 1), 100.0f + static_cast<float>(j));
        EXPECT_FLOAT_EQ(qp::var(j, 1), 9.0f);
    }
    // More points in the file than in the pattern: the pattern's alone.
    profiles(8);
    qp::npts(1) = 3;
    data_file("1 1 6", {{2, 1}, {2, 2}, {2, 3}, {8, 4}, {8, 5}, {8, 6}});
    EXPECT_TRUE(fco::counting_time_rescale(1));
    for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(qp::yc(j, 1), 100.0f + static_cast<float>(j));
    EXPECT_FLOAT_EQ(qp::y(4, 1), 50.0f);
}

// The pattern was read from sample.xy: that file is read again, not a
// sample.dat that happens to lie beside it.
TEST_F(FinalCountingTime, TheFileReadAgainIsTheDataFileOfThePatternWithItsExtension) {
    profiles(3);
    data_file("1 1 3", {{9, 1}, {9, 2}, {9, 3}});
    std::filesystem::rename(dir / "sample.dat", dir / "sample.xy");
    data_file("1 1 3", {{1, 31}, {2, 32}, {3, 33}}); // another file of the same name
    qi::extdat(1) = ".xy";
    const bool done = fco::counting_time_rescale(1);
    qi::extdat(1) = "";
    EXPECT_TRUE(done);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_FLOAT_EQ(qp::y(j, 1), static_cast<float>(j));
        EXPECT_FLOAT_EQ(qp::var(j, 1), 9.0f);
        EXPECT_FLOAT_EQ(qp::yc(j, 1), 100.0f + static_cast<float>(j));
    }
}

TEST_F(FinalCountingTime, FileThatCannotBeReadLeavesTheProfilesAndSaysSoInTheListing) {
    profiles(3);
    EXPECT_FALSE(fco::counting_time_rescale(1)); // no sample.dat
    data_file("1 1 3", {{0, 1}, {0, 2}, {0, 3}}); // times of zero: no mean to divide by
    EXPECT_FALSE(fco::counting_time_rescale(1));
    for (int j = 1; j <= 3; ++j) {
        EXPECT_FLOAT_EQ(qp::y(j, 1), 50.0f);
        EXPECT_FLOAT_EQ(qp::yc(j, 1), 100.0f + static_cast<float>(j));
    }
    ktr::close_unit(7);
    const std::vector<std::string> out = file_lines("run.out");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], " => The counting times of pattern 1 could not be read again from sample.dat (the file cannot be "
                      "opened): its plot files show the profiles normalised to a common time");
    EXPECT_EQ(out[1], " => The counting times of pattern 1 could not be read again from sample.dat (no counting time "
                      "was read): its plot files show the profiles normalised to a common time");
}

} // namespace

namespace {

// Time of flight, profile 7 (the pseudo-Voigt without rise and decay): the
// profile of a phase is the pseudo-Voigt the summation takes, here with
// mixing 0 the Gaussian of FWHM H at the peak position with the zero; the
// rise and decay stored for the reflection are not taken.
TEST_F(FinalSub, TimeOfFlightProfileSevenIsThePseudoVoigtOfTheSummation) {
    const std::vector<peak> peaks = {{1, 25.0f, 1000.0f}};
    pattern(peaks);
    qp::ixunit(1) = 1;
    qp::npro(1, 1) = 7;
    qp::glb(1, 1) = 0.05f;
    qp::dtt2(1) = 0.0f;
    qp::dtt_1overd(1) = 0.0f;
    qp::beta1_i(1) = 0.0f;
    qp::refs(1, 4, 1) = 2.0f;
    qp::refs(1, 5, 1) = 0.5f; // rise and decay that profile 7 does not take
    qp::refs(1, 6, 1) = 0.5f;
    qp::halfl(1, 1) = 0.0f;
    qp::gam(1, 1) = 0.0f;
    const std::vector<float> c = fco::phase_profile(1, 1, [](int r) { return qp::ff(r, 1); });
    ASSERT_EQ(c.size(), 101u);
    for (int j = 1; j <= 101; ++j) {
        const double want = expected(peaks, 1, j);
        EXPECT_NEAR(c[static_cast<std::size_t>(j - 1)], want, 1e-4 + 1e-5 * want) << j;
    }
}

} // namespace
