// The size and strain surfaces of a phase: an isotropic size model gives
// the same apparent size, that of the Thompson-Cox-Hastings pseudo-Voigt of
// its widths computed here, on all 32 851 direction lines, and a sphere of
// radius 1/1.05 on the 61^3 grid of the binary file; a direction without
// broadening takes the ceiling; an isotropic strain gives the same strain
// everywhere; the files of phase 10 carry two digits; the micro-structure
// unit stays free.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "final/QM_Final_Calc_Out_Special.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace fco = qm_final_calc_out;

constexpr double pi = 3.14159265358979323846;

// Thompson, Cox & Hastings (1987): H and eta of the Voigt of FWHM hg, hl.
void tch_widths(double hg, double hl, double& h, double& eta) {
    h = std::pow(std::pow(hg, 5) + 2.69269 * std::pow(hg, 4) * hl + 2.42843 * std::pow(hg, 3) * hl * hl +
                     4.47163 * hg * hg * std::pow(hl, 3) + 0.07842 * hg * std::pow(hl, 4) + std::pow(hl, 5),
                 0.2);
    const double q = hl / h;
    eta = 1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q;
}
double pv_denominator(double eta) { return eta / pi + (1.0 - eta) / std::sqrt(pi / std::log(2.0)); }

class FinalSurfaces : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(10, 10.0f, 0.1f, 10);
        qi::filenam = "abc";
        qp::title = "Surface test";
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        qp::lamda(1, 1) = 1.54056f;
        qp::ixunit(1) = 0;
        qp::istr(1) = qp::ismo(1) = qp::isi(1) = 0;
        for (int p : {1, 10}) {
            krsl_crystallographic_symmetry::set_spacegroup("P m -3 m", qp::spgr(p));
            krsl_crystal_metrics::set_crystal_cell({4, 4, 4}, {90, 90, 90}, qp::cellp(p));
            qp::istr(p) = qp::ismo(p) = qp::isi(p) = 0;
            for (int k = 1; k <= qp::MPAR; ++k) {
                qp::par(p, k, 1) = 0.0f;
                qp::lpar(p, k, 1) = 0;
            }
            for (int k = 6; k <= 8; ++k) qp::par(p, k, 1) = 1.0f / 16.0f;
            for (int k = 1; k <= 3; ++k) {
                qp::savec(p, k, 1) = 4.0f;
                qp::savec(p, k + 3, 1) = 90.0f;
            }
        }
    }
    void TearDown() override {
        ktr::close_unit(7);
        engine_test::TearDown();
    }
    // The value column of the direction lines (after the heading rule).
    std::vector<std::string> direction_lines(const std::string& name) {
        const std::vector<std::string> l = file_lines(name);
        std::size_t k = 0;
        while (k < l.size() && l[k] != " " + std::string(92, '-')) ++k;
        return std::vector<std::string>(l.begin() + static_cast<long>(std::min(k + 1, l.size())), l.end());
    }
    static std::vector<std::string> words(const std::string& s) {
        std::istringstream is(s);
        std::vector<std::string> w;
        std::string x;
        while (is >> x) w.push_back(x);
        return w;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
};

TEST_F(FinalSurfaces, IsotropicSizeGivesOneValueEverywhereAndASphere) {
    qp::par(1, 34, 1) = 0.002f; // IG
    qp::par(1, 16, 1) = 0.05f;  // Y
    fco::gen_sizef(1, 1, 20000.0f);
    double h = 0, eta = 0;
    tch_widths(std::sqrt(0.002), 0.05, h, eta);
    const double size = 1.0 / (pi / 360.0 / 1.54056 * h / pv_denominator(eta));
    const std::vector<std::string> lines = direction_lines("abc_size_1.siz");
    ASSERT_EQ(lines.size(), 32851u);
    const std::string first = words(lines.front())[2];
    EXPECT_NEAR(std::stod(first), size, 2e-4 * size);
    for (const std::string& l : lines) ASSERT_EQ(words(l)[2], first) << l;
    EXPECT_EQ(words(lines.back())[0], "90.00");
    EXPECT_EQ(words(lines.back())[1], "360.00");

    // The binary file: title, version, and the grid of 61^3 values at its end.
    const std::string bin = krsl_test::slurp(dir / "abc_size_1.bin");
    ASSERT_GT(bin.size(), 85u + 61u * 61u * 61u * 4u);
    EXPECT_EQ(bin.substr(0, 80), "Average-Size Diagram" + std::string(60, ' '));
    EXPECT_EQ(bin.substr(80, 5), "04.06");
    const std::size_t start = bin.size() - 61u * 61u * 61u * 4u;
    long inside = 0, expected_inside = 0;
    for (int i = 1; i <= 61; ++i)
        for (int j = 1; j <= 61; ++j)
            for (int k = 1; k <= 61; ++k) {
                float v = 0;
                std::memcpy(&v, bin.data() + start + 4u * static_cast<std::size_t>(((i - 1) * 61 + (j - 1)) * 61 + (k - 1)), 4);
                ASSERT_TRUE(v == 0.0f || v == 20.0f);
                const double x = (i - 1) / 30.0 - 1, y = (j - 1) / 30.0 - 1, z = (k - 1) / 30.0 - 1;
                const bool in = std::sqrt(x * x + y * y + z * z) <= 1.0 / 1.05 + 1e-6;
                if (std::fabs(std::sqrt(x * x + y * y + z * z) - 1.0 / 1.05) > 1e-4) {
                    EXPECT_EQ(v == 20.0f, in) << i << " " << j << " " << k;
                    expected_inside += in;
                    inside += v == 20.0f;
                }
            }
    EXPECT_EQ(inside, expected_inside);
    EXPECT_NEAR(inside, 4.0 / 3.0 * pi * std::pow(30.0 / 1.05, 3), 500.0); // the volume of the sphere in grid cells
    EXPECT_TRUE(exists("abc_size_1.ggrid"));
    EXPECT_FALSE(ktr::unit_opened(29));
}

TEST_F(FinalSurfaces, NoBroadeningTakesTheCeilingAndPhaseTenHasTwoDigits) {
    fco::gen_sizef(10, 1, 500.0f);
    const std::vector<std::string> lines = direction_lines("abc_size_10.siz");
    ASSERT_EQ(lines.size(), 32851u);
    for (const std::string& l : {lines.front(), lines[12345], lines.back()}) {
        EXPECT_EQ(words(l)[2], "500.0000") << l;
        EXPECT_EQ(words(l)[3], "500.0000") << l;
    }
    EXPECT_TRUE(exists("abc_size_10.bin"));
    EXPECT_TRUE(exists("abc_size_10.ggrid"));
    EXPECT_EQ(fco::size_ceiling(800.0f, 20000.0f), 800.0f);
    EXPECT_EQ(fco::size_ceiling(0.0f, 20000.0f), 20000.0f);
}

TEST_F(FinalSurfaces, IsotropicStrainGivesOneValueEverywhere) {
    qp::par(1, 3, 1) = 0.004f;  // U
    qp::par(1, 15, 1) = 0.02f;  // X
    fco::gen_strainf(1, 1);
    double h = 0, eta = 0;
    tch_widths(std::sqrt(0.004), 0.02, h, eta);
    const double strain = 21.816616 * h / pv_denominator(eta);
    const std::vector<std::string> lines = direction_lines("abc_strain_1.str");
    ASSERT_EQ(lines.size(), 32851u);
    const std::string first = words(lines.front())[2];
    EXPECT_NEAR(std::stod(first), strain, 2e-4 * strain);
    for (const std::string& l : lines) ASSERT_EQ(words(l)[2], first) << l;
    const std::string bin = krsl_test::slurp(dir / "abc_strain_1.bin");
    EXPECT_EQ(bin.substr(0, 80), " Micro-Strain Diagram" + std::string(59, ' '));
}

// The surfaces of a time-of-flight pattern are taken at d = 1 A: under a
// calibration without a linear term (Dtt1 0, Dtt2 3500) the times became
// sizes and strains by 1 / Dtt1, infinite; they now take the slope of the
// calibration there, 2 Dtt2, and are those of Dtt1 = 7000 line for line.
TEST_F(FinalSurfaces, CalibrationWithoutLinearTermGivesTheSurfacesOfItsSlope) {
    qp::ixunit(1) = 1;
    qp::par(1, 50, 1) = 0.5f; // Iso-LorSize
    qp::par(1, 16, 1) = 4.0f; // Iso-GStrain
    auto surfaces = [&](float dtt1, float dtt2) {
        qp::dtt1(1) = dtt1;
        qp::dtt2(1) = dtt2;
        fco::gen_sizef(1, 1, 20000.0f);
        fco::gen_strainf(1, 1);
        return std::pair{direction_lines("abc_size_1.siz"), direction_lines("abc_strain_1.str")};
    };
    const auto linear = surfaces(7000.0f, 0.0f);
    const auto quadratic = surfaces(0.0f, 3500.0f);
    ASSERT_EQ(linear.first.size(), 32851u);
    ASSERT_EQ(linear.second.size(), 32851u);
    EXPECT_EQ(quadratic.first, linear.first);
    EXPECT_EQ(quadratic.second, linear.second);
    const std::vector<std::string> w = words(linear.first.front());
    ASSERT_GE(w.size(), 3u);
    EXPECT_NE(w[2].find_first_not_of("*"), std::string::npos); // a number, not asterisks
    qp::dtt1(1) = qp::dtt2(1) = 0.0f;
    qp::ixunit(1) = 0;
}

// The deviations of the size along a direction from those of the refined
// isotropic Gaussian and Lorentzian size parameters: the widths' deviations
// carried through the TCH formula (its derivatives by central differences
// here) into the integral breadth, and the parameter lines name the
// refined parameters.
TEST_F(FinalSurfaces, SizeDeviationsFollowFromThoseOfTheRefinedParameters) {
    const double ig = 0.002, y = 0.05, s_ig = 0.0004, s_y = 0.006;
    qp::par(1, 34, 1) = static_cast<float>(ig);
    qp::par(1, 16, 1) = static_cast<float>(y);
    qp::lpar(1, 34, 1) = 1;
    qp::lpar(1, 16, 1) = 2;
    qp::lpar(1, 51, 1) = 3; // an anisotropic parameter refined at zero
    qp::svalx(1) = static_cast<float>(s_ig);
    qp::svalx(2) = static_cast<float>(s_y);
    qp::svalx(3) = 0.0f;
    qp::nampar(3) = "Size-Y00_ph1_pat1";
    fco::gen_sizef(1, 1, 20000.0f);
    const double g = std::sqrt(ig), sg = 0.5 * s_ig / g, e0 = pi / 360.0 / 1.54056;
    double h = 0, eta = 0;
    tch_widths(g, y, h, eta);
    const double step = 1e-6;
    double hp = 0, ep = 0, hm = 0, em = 0;
    tch_widths(g + step, y, hp, ep);
    tch_widths(g - step, y, hm, em);
    const double dhg = (hp - hm) / (2 * step), deg_ = (ep - em) / (2 * step);
    tch_widths(g, y + step, hp, ep);
    tch_widths(g, y - step, hm, em);
    const double dhl = (hp - hm) / (2 * step), del = (ep - em) / (2 * step);
    const double vh = std::pow(dhg * sg, 2) + std::pow(dhl * s_y, 2);
    const double veta = std::pow(deg_ * sg, 2) + std::pow(del * s_y, 2);
    const double p = pv_denominator(eta);
    const double sigma = std::sqrt(vh * std::pow(p / (e0 * h * h), 2) + veta * std::pow(0.15140873 / (e0 * h), 2));
    const std::vector<std::string> lines = direction_lines("abc_size_1.siz");
    ASSERT_EQ(lines.size(), 32851u);
    for (const std::string& l : {lines.front(), lines[20000], lines.back()}) {
        EXPECT_NEAR(std::stod(words(l)[2]), 1.0 / (e0 * h / p), 2e-4 / (e0 * h / p)) << l;
        EXPECT_NEAR(std::stod(words(l)[3]), sigma, 2e-3 * sigma) << l;
    }
    const std::vector<std::string> all = file_lines("abc_size_1.siz");
    EXPECT_NE(std::find(all.begin(), all.end(),
                        "        Isotropic   Gaussian size parameter:   0.002000   +/-  0.000400"),
              all.end());
    EXPECT_NE(std::find_if(all.begin(), all.end(),
                           [](const std::string& l) {
                               return l.rfind("             P( 1)  :     0.000000   +/-    0.000000    Size-Y00_ph1_pat1", 0) == 0;
                           }),
              all.end());
}

} // namespace
