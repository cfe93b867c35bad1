// The end-of-run outputs of magnetic phases: the .mstf file (every
// reflection of the phase, the interaction vector perpendicular to the
// scattering vector), the sorted magnetic reflection list (selection,
// merging of equal lines, exclusion from RF2, RF2 itself, the counting
// weights of the points left alone), and the listings of the Fourier
// coefficients in the description the control file did not use.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>

#include "magnetic/QM_Magnetic_Stf_Listing.h"
#include "io/QM_InOut.h"
#include "refinement/magnetic_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qmag = qm_magnetic_stf;
namespace ktr = krsl_text_records;

class MagneticOutputs : public magnetic_test {
protected:
    void SetUp() override {
        magnetic_test::SetUp();
        magnetic_phase("P 1", {4.0f, 5.0f, 6.0f}, {90.0f, 90.0f, 90.0f}, 1);
        krsl_crystal_metrics::set_crystal_cell({4.0f, 5.0f, 6.0f}, {90.0f, 90.0f, 90.0f}, qp::cellp(1));
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) qp::fmat(i, j, 1) = qp::cellp(1).Cr_Orth_cel(i, j);
        qi::filenam = "run";
        qp::phsnm(1) = "Mag";
        qp::numor(1) = 7;
        qp::tsamp(1) = 1.5f;
        qp::thmin(1) = 10.0f;
        qp::thmax(1) = 100.0f;
        qp::glb(1, 1) = 0.0f;
        qp::nexcrg(1) = 0;
        qp::save_mag_strf(1) = true;
        qp::gshubnikov(1) = false;
        qp::mag_phase(1) = 1;
        qp::mom_spher_calc(1) = false;
    }
    void TearDown() override {
        qp::save_mag_strf(1) = false;
        qp::mag_phase(1) = 0;
        magnetic_test::TearDown();
    }
    static int code(int phase, int h, int k, int l) { return phase * (1 << 27) + (h + 128) * 65536 + (k + 128) * 256 + (l + 128); }
    static void reflection(int r, int h, int k, int l, float pos, float f2c, float f2o, int mult,
                           std::array<std::complex<float>, 3> m = {}) {
        qp::irefs(r, 1) = code(1, h, k, l);
        qp::ihkl(r, 1) = 0;
        qp::refs(r, 2, 1) = pos;
        const double q2 = std::pow(h / 4.0, 2) + std::pow(k / 5.0, 2) + std::pow(l / 6.0, 2);
        qp::refs(r, 4, 1) = static_cast<float>(1.0 / std::sqrt(q2));
        qp::ff(r, 1) = f2c;
        qp::bsfa(r, 1) = f2o;
        qp::mlt(r, 1) = mult;
        for (int i = 1; i <= 3; ++i) qp::mhv(i, r, 1) = m[static_cast<std::size_t>(i - 1)];
    }
    void six_reflections() {
        using c = std::complex<float>;
        reflection(1, 1, 0, 0, 20.0f, 10.000f, 9.0f, 2, {c(1.0f, 0.5f), c(2.0f, 0.0f), c(3.0f, -1.0f)});
        reflection(2, 0, 1, 0, 20.0f, 10.004f, 11.0f, 2, {c(0.3f, 0.1f), c(-1.2f, 0.4f), c(0.7f, 0.2f)});
        reflection(3, 1, 1, 0, 30.0f, 10.0f, 8.0f, 4, {c(1.1f, -0.3f), c(0.6f, 0.9f), c(-0.4f, 0.2f)});
        reflection(4, 0, 0, 1, 30.0f, 10.02f, 12.0f, 2, {c(0.5f, 0.5f), c(0.2f, -0.7f), c(1.3f, 0.1f)});
        reflection(5, 1, 0, 1, 40.0f, 0.0009f, 1.0f, 4, {c(0.01f, 0.0f), c(0.0f, 0.01f), c(0.0f, 0.0f)});
        reflection(6, 2, 0, 0, 100.0f, 5.0f, 4.0f, 2, {c(0.2f, 0.3f), c(0.4f, -0.1f), c(0.9f, 0.5f)});
    }
    static std::vector<double> numbers(const std::string& line) {
        std::istringstream s(line);
        std::vector<double> v;
        double x = 0;
        while (s >> x) v.push_back(x);
        return v;
    }
};

TEST_F(MagneticOutputs, StructureFactorFileHoldsEveryReflectionWithItsInteractionVector) {
    six_reflections();
    qp::gshubnikov(1) = true; // a magnetic group: the .mstf file and no sorted list
    qmag::sortmag(1, 6, 1);
    const auto l = file_lines("run_ph1_pat1.mstf");
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[0], "   Magnetic structure factor and Magnetic Interaction vector from Quelmark  ");
    EXPECT_EQ(l[2], "");
    EXPECT_EQ(l[4].substr(0, 40), "   h   k   l   n      Qx       Qy       ");
    const float side[3] = {4.0f, 5.0f, 6.0f};
    for (int r = 1; r <= 6; ++r) {
        SCOPED_TRACE(r);
        const auto v = numbers(l[static_cast<std::size_t>(4 + r)]);
        ASSERT_EQ(v.size(), 20u);
        EXPECT_NEAR(v[19], qp::refs(r, 4, 1), 1.0e-5);
        double pr = 0.0, pi = 0.0;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(v[7 + static_cast<std::size_t>(c)], qp::mhv(c + 1, r, 1).real(), 1.0e-5);
            pr += v[13 + static_cast<std::size_t>(c)] * v[4 + static_cast<std::size_t>(c)] / side[c];
            pi += v[16 + static_cast<std::size_t>(c)] * v[4 + static_cast<std::size_t>(c)] / side[c];
        }
        EXPECT_NEAR(pr, 0.0, 1.0e-4); // M_perp . Q = 0
        EXPECT_NEAR(pi, 0.0, 1.0e-4);
    }
    // Q along a* of an orthogonal cell: no component along a, the rest kept.
    const auto v = numbers(l[5]);
    EXPECT_NEAR(v[13], 0.0, 1.0e-5);
    EXPECT_NEAR(v[16], 0.0, 1.0e-5);
    EXPECT_NEAR(v[14], 2.0, 1.0e-5);
    EXPECT_NEAR(v[15], 3.0, 1.0e-5);
    EXPECT_NEAR(v[18], -1.0, 1.0e-5);
    EXPECT_FALSE(std::ifstream("run1.hkl").good());
}

TEST_F(MagneticOutputs, SortedListMergesEqualLinesAndLeavesThePointWeightsAlone) {
    six_reflections();
    for (int i = 1; i <= 6; ++i) qp::iww(i, 1) = 100 + i;
    qp::save_mag_strf(1) = false;
    qmag::sortmag(1, 6, 1);
    EXPECT_FALSE(std::ifstream("run_ph1_pat1.mstf").good());
    const auto l = file_lines("run1.hkl");
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[0], "! Phase No.:   1 Mag");
    // 20.004 against 20 and 12 against 10.02 and 8 against 10: 3.984 / 40.
    EXPECT_EQ(l[1], "       4       7    1.50 RF2 = Sum{|F2obs-F2cal|}/Sum{F2obs} =   9.96");
    EXPECT_EQ(l[2], "   h   k   l  Mult       F2(obs)      F2(calc)     d-spacing");
    EXPECT_EQ(l[3], "   1   0   0    4        20.000        20.004     4.00000                    ");
    EXPECT_EQ(l[4], "   0   0   1    2        12.000        10.020     6.00000                    ");
    EXPECT_EQ(l[5], "   1   1   0    4         8.000        10.000     3.12348                    ");
    EXPECT_EQ(l[6], "   2   0   0    2         4.000         5.000     2.00000   Excluded from RF2");
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(qp::iww(i, 1), 100 + i);
    // Nothing counts: RF2 0.
    qp::thmax(1) = 15.0f;
    qmag::sortmag(1, 6, 1);
    EXPECT_EQ(file_lines("run1.hkl")[1], "       4       7    1.50 RF2 = Sum{|F2obs-F2cal|}/Sum{F2obs} =   0.00");
}

TEST_F(MagneticOutputs, SortedListOfAPhaseWithAPropagationVector) {
    reflection(1, 1, 0, 0, 20.0f, 3.0f, 2.5f, 2);
    qp::ihkl(1, 1) = 1;
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 1) = 0.0f;
    qp::pvk(1, 1, 2) = 0.0f;
    qp::pvk(1, 1, 3) = 0.5f;
    qp::save_mag_strf(1) = false;
    qmag::sortmag(1, 1, 1);
    const auto l = file_lines("run1.hkl");
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[2], " Number of propagation vectors:  1");
    EXPECT_EQ(l[3], "          Kx        Ky        Kz ");
    EXPECT_EQ(l[4], "  1     0.00000   0.00000   0.50000");
    EXPECT_EQ(l[6].substr(0, 61), "   1   0   0   1    2         2.500         3.000    1.0000  ");
}

// A moment given in spherical components, listed along the axes with the
// standard deviation of its modulus, and its travelling coefficient.
TEST_F(MagneticOutputs, CrystallographicListingOfASphericalMoment) {
    qp::jbt(1) = -1;
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 1) = qp::pvk(1, 1, 2) = 0.0f;
    qp::pvk(1, 1, 3) = 0.5f;
    mag_atom at;
    at.z = 0.25f;
    at.re[0] = 2.0f;
    at.re[1] = 0.0f;
    at.re[2] = 90.0f;
    add_atom(at);
    mag_atom o;
    o.nt = 0; // no moment: skipped, the counter not advanced
    add_atom(o);
    qp::atext(1) = "Fe1";
    qp::lp(1, 6) = 1;
    qp::maxs = 1;
    qp::svalx(1) = 0.1f;
    ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
    qmag::print_magmom_cryst(1, 0);
    ktr::close_unit(7);
    const auto l = file_lines("run.out");
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[1], " => Crystallographic components of Fourier Coefficients of Magnetic Moments");
    // The fields, read back as numbers (a rounding-level component may print as -0.0000).
    auto expect_fields = [&](const std::string& line, std::size_t from, const std::vector<double>& want) {
        const std::string tail = line.substr(from);
        const auto v = numbers(tail.substr(0, tail.find(']')));
        ASSERT_EQ(v.size(), want.size()) << line;
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(v[i], want[i], 1.0e-4) << line;
    };
    EXPECT_EQ(l[5].substr(0, 12), "      Fe1   ");
    expect_fields(l[5], 12, {2, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(l[6].substr(0, 12), "  T-cryst: [");
    expect_fields(l[6], 12, {1.4142, 0, 0, 1.4142, 0, 0}); // (2, 0, 0) e^{i pi / 4}: k.x = 1/8
    EXPECT_EQ(l[7].substr(0, 12), "  T-spher: [");
    expect_fields(l[7], 12, {1.4142, 0, 90, 1.4142, 0, 90});
    EXPECT_NEAR(qp::mom_ph(1, 1, 1), 2.0f, 1.0e-6f);
    EXPECT_NEAR(qp::smom_ph(1, 1, 1), 0.1f, 1.0e-6f);
    EXPECT_NEAR(qp::smom_ph(2, 1, 1), 0.0f, 1.0e-6f);
}

// The deviations of the axis components of a spherical moment whose values
// are tied by their codes: the modulus on parameter 1, phi on parameter 2
// and theta on it with the multiplier -0.5, with a correlated covariance of
// the two.  Each component's deviation is sqrt(g^T C g), g its derivatives
// by the parameters (a parameter moves every value coded on it by its
// multiplier), here by central differences of the closed form of the
// orthogonal cell.  The listed deviations (svalx of the first value coded,
// uncorrelated) gave theta the deviation of phi.
TEST_F(MagneticOutputs, CrystallographicDeviationsCarryTheCodesAndTheCovariance) {
    qp::jbt(1) = -1;
    mag_atom at;
    at.re[0] = 2.0f;
    at.re[1] = 30.0f;
    at.re[2] = 60.0f;
    add_atom(at);
    qp::atext(1) = "Fe1";
    const int number[3] = {1, 2, 2};
    const float mult[3] = {1.0f, 1.0f, -0.5f};
    for (int c = 0; c < 3; ++c) {
        qp::lp(1, 6 + c) = number[c];
        qp::a(1, 6 + c) = mult[c];
    }
    const double cov[2][2] = {{4.0e-3, 0.03}, {0.03, 0.81}};
    qp::maxs = 2;
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) qp::rjac(i, j) = static_cast<float>(cov[i - 1][j - 1]);
    qp::svalx(1) = std::sqrt(qp::rjac(1, 1));
    qp::svalx(2) = std::sqrt(qp::rjac(2, 2));
    ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
    qmag::print_magmom_cryst(1, 0);
    ktr::close_unit(7);
    // Along the axes of the orthogonal cell: M (sin t cos p, sin t sin p, cos t).
    constexpr double deg = 0.017453292519943295;
    auto comps = [&](double dm, double dang) {
        const double m = 2.0 + dm, p = (30.0 + dang) * deg, t = (60.0 - 0.5 * dang) * deg;
        return std::array<double, 3>{m * std::sin(t) * std::cos(p), m * std::sin(t) * std::sin(p), m * std::cos(t)};
    };
    const std::array<double, 3> m0 = comps(0.0, 0.0);
    const std::array<double, 3> mp = comps(1.0e-4, 0.0), mm = comps(-1.0e-4, 0.0);
    const std::array<double, 3> ap = comps(0.0, 1.0e-3), am = comps(0.0, -1.0e-3);
    for (int c = 0; c < 3; ++c) {
        const std::size_t u = static_cast<std::size_t>(c);
        const double g1 = (mp[u] - mm[u]) / 2.0e-4, g2 = (ap[u] - am[u]) / 2.0e-3;
        const double s = std::sqrt(g1 * g1 * cov[0][0] + 2.0 * g1 * g2 * cov[0][1] + g2 * g2 * cov[1][1]);
        EXPECT_NEAR(qp::mom_ph(c + 1, 1, 1), m0[u], 1.0e-5) << "component " << c;
        EXPECT_NEAR(qp::smom_ph(c + 1, 1, 1), s, 1.0e-4 * s + 1.0e-7) << "component " << c;
    }
}

TEST_F(MagneticOutputs, SphericalListingSkipsPhasesThatAreNotMagnetic) {
    mag_atom at;
    at.re[0] = 0.0f;
    at.re[1] = 3.0f;
    add_atom(at);
    qp::atext(1) = "Fe1";
    ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
    qp::mag_phase(1) = 0;
    qmag::print_magmom_spher(1, 0);
    qp::mag_phase(1) = 1;
    qp::nvk(1) = 0;
    qmag::print_magmom_spher(1, 0);
    ktr::close_unit(7);
    const auto l = file_lines("run.out");
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[1], " => Spherical components of Fourier Coefficients of Magnetic Moments");
    EXPECT_EQ(l[5], "      Fe1       3.0000   90.0000   90.0000    0.0000    0.0000    0.0000    0.0000");
    EXPECT_NEAR(qp::mom_spher(1, 1, 1), 3.0f, 1.0e-6f);
}

} // namespace
