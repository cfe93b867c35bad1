// The services of the cycle report: the box limits of refined parameters
// while a cycle's shifts are applied (by hand, case by case, and the report
// of the parameters that hit a limit), and the displacement ellipsoid of an
// anisotropic atom against numpy's symmetric eigen-solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "model/QM_Globals.h"
#include "export/QM_Util_Out.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;
namespace uo = qm_util_out;

// Fixture for tests that pass their inputs through the shared qp arrays rather than through
// arguments. Each test therefore sets the entries it depends on before calling into uo.
class UtilOut : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(10, 10.0f, 0.1f, 1200);
        // Unit 8 has to be open before plimite is told that the cycle is the last one, because
        // that output is read back from summary.txt.
        ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
    }
    std::vector<std::string> summary() {
        // The unit is still open while the file is read by name, so buffered records must reach
        // the disk first.
        krsl_text_records::flush_unit(8);
        return file_lines("summary.txt");
    }
};

// ---- limite ------------------------------------------------------------------------------------

struct limit_case {
    const char* what;
    int numpar;
    int iana;       // preset: the parameter was already moved in this update
    float shf;      // preset shift of an earlier value
    // Copied to vlim1 and vlim2. A row may have lo above hi, which is the inverted box.
    float lo, hi;
    // shift already contains the multiplier; mult is passed separately so that a later value can
    // be rebuilt from the stored shift of its parameter.
    float value, shift, mult;
    float value_after;
    int listed;     // expected jplim entry: 0 none, -k or +k
    // The shift really applied, not the one requested: moving 0.9 by 0.3 in a box ending at 1.0
    // leaves 0.1.
    float shf_after;
};

const limit_case limit_cases[] = {
    {"no limits: the plain sum, never listed", 0, 0, 0.0f, 0.0f, 0.1f, 0.5f, 0.3f, 1.0f, 0.8f, 0, 0.0f},
    {"inside the box", 1, 0, 0.0f, 0.0f, 1.0f, 0.5f, 0.25f, 1.0f, 0.75f, 0, 0.25f},
    {"exactly on the upper limit stays and is not listed", 1, 0, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0, 0.5f},
    {"exactly on the lower limit stays and is not listed", 1, 0, 0.0f, 0.0f, 1.0f, 0.5f, -0.5f, 1.0f, 0.0f, 0, -0.5f},
    {"above: clamped to the upper limit", 1, 0, 0.0f, 0.0f, 1.0f, 0.9f, 0.3f, 1.0f, 1.0f, +7, 0.1f},
    {"below: clamped to the lower limit", 1, 0, 0.0f, -1.0f, 1.0f, -0.5f, -0.8f, 1.0f, -1.0f, -7, -0.5f},
    {"second value of a clamped parameter follows with its own multiplier", 1, 1, 0.1f, 0.0f, 1.0f, 2.0f, 0.3f,
     -0.5f, 1.95f, 0, 0.1f},
    {"inverted box, below the lower limit: to the lower limit", 1, 0, 0.0f, 2.0f, 1.0f, 1.5f, 0.2f, 1.0f, 2.0f, -7,
     0.5f},
    {"inverted box, any other value: to the upper limit", 1, 0, 0.0f, 2.0f, 1.0f, 1.5f, 0.6f, 1.0f, 1.0f, +7, -0.5f},
};

TEST_F(UtilOut, LimiteKeepsEveryLimitedParameterInItsBox) {
    // Must match the 7 in the listed column, where the sign tells the limit that was hit: plus for
    // upper, minus for lower.
    constexpr int k = 7;
    for (const limit_case& c : limit_cases) {
        SCOPED_TRACE(c.what);
        qp::numpar(k) = c.numpar;
        qp::iana(k) = c.iana;
        qp::shf(k) = c.shf;
        qp::vlim1(k) = c.lo;
        qp::vlim2(k) = c.hi;
        qp::jplim(1) = 0;
        float v = c.value;
        // Starting from zero puts a listed parameter in jplim(1), the entry checked below.
        int count = 0;
        uo::limite(v, c.shift, c.mult, k, count);
        EXPECT_FLOAT_EQ(v, c.value_after);
        EXPECT_EQ(count, c.listed != 0 ? 1 : 0);
        if (c.listed != 0) {
            EXPECT_EQ(qp::jplim(1), c.listed);
        }
        if (c.numpar != 0) {
            EXPECT_EQ(qp::iana(k), 1);
            // An absolute tolerance, since a clamped shift is a difference of larger numbers and
            // carries their rounding.
            EXPECT_NEAR(qp::shf(k), c.shf_after, 1.0e-6f);
        } else {
            EXPECT_EQ(qp::iana(k), c.iana); // a parameter without limits is not marked
        }
    }
}

// The example of the clamp: the first value decides, the second follows.
TEST_F(UtilOut, TiedValuesFollowTheClampedShiftOfTheirParameter) {
    qp::numpar(3) = 1;
    // Zero marks the parameter as not yet moved; with 1 the first call would follow the stored
    // shift instead of setting it.
    qp::iana(3) = 0;
    qp::vlim1(3) = 0.0f;
    qp::vlim2(3) = 1.0f;
    float first = 0.9f, second = 0.4f;
    int count = 0;
    uo::limite(first, 0.3f * 1.0f, 1.0f, 3, count);
    // Its own shift would give 0.4 - 0.15 = 0.25, which is also inside the box, so the expected
    // 0.35 can only come from the clamped shift of the first call. The order of the two calls
    // matters.
    uo::limite(second, 0.3f * -0.5f, -0.5f, 3, count);
    EXPECT_FLOAT_EQ(first, 1.0f);
    EXPECT_NEAR(qp::shf(3), 0.1f, 1.0e-6f);
    EXPECT_NEAR(second, 0.4f - 0.05f, 1.0e-6f);
    EXPECT_EQ(count, 1); // listed once
    EXPECT_EQ(qp::jplim(1), 3);
}

TEST_F(UtilOut, PlimiteListsTheLimitEachParameterWasFixedTo) {
    // Only the limit that the sign of the jplim entry selects is set: vlim1 for -12, vlim2 for 4
    // and 1001.
    qp::vlim1(12) = -0.25f;
    qp::vlim2(4) = 2.5f;
    // Both numbers overflow their columns: 1001 needs four places of three, and 123456.0000 needs
    // eleven of ten, so asterisks are printed.
    qp::vlim2(1001) = 123456.0f;
    qp::jplim(1) = 4;
    qp::jplim(2) = -12;
    qp::jplim(3) = 1001;
    uo::plimite(false, 3, 1100);
    const std::vector<std::string> expected = {"",
                                               " => WARNING!! the following parameters have gone out of limits!",
                                               "",
                                               "  -> Parameter no.:   4 Fixed to:     2.5000",
                                               "  -> Parameter no.:  12 Fixed to:    -0.2500",
                                               "  -> Parameter no.: *** Fixed to: **********",
                                               " "};
    EXPECT_EQ(listing(), expected);
    EXPECT_TRUE(summary().empty()); // not the last cycle
    // With a count of 1 only jplim(1) is reported, although the two later entries are still
    // filled.
    uo::plimite(true, 1, 1100);
    EXPECT_EQ(summary(), (std::vector<std::string>{"", expected[1], "", expected[3], " "}));
}

// ---- the displacement ellipsoid --------------------------------------------------------------------

struct ellipsoid_case {
    std::string name;
    int negatives = 0;
    std::array<float, 6> cell{}, beta{};
    // In ascending order, the same order as the rows of cosines.
    std::array<double, 3> lambda{};
    std::array<std::array<double, 3>, 3> cosines{}; // per ascending eigenvalue: |cos| with a, b, c
    double uequiv = 0.0;
};

// A "case" line opens a new record and the tagged lines after it fill that record; lines with
// other tags are ignored. A file that cannot be opened gives an empty vector.
std::vector<ellipsoid_case> read_ellipsoids() {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/rms_displacements/ellipsoids_numpy.txt");
    std::vector<ellipsoid_case> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "case") {
            cases.emplace_back();
            s >> cases.back().name >> cases.back().negatives;
            continue;
        }
        // Needs an earlier "case" line, so the fixture must begin with one.
        ellipsoid_case& c = cases.back();
        // The digit after "cos" is the eigenvalue number counted from 1, so "cos2" fills row 1.
        if (tag == "cell") for (float& v : c.cell) s >> v;
        else if (tag == "beta") for (float& v : c.beta) s >> v;
        else if (tag == "lambda") for (double& v : c.lambda) s >> v;
        else if (tag.rfind("cos", 0) == 0) for (double& v : c.cosines[static_cast<std::size_t>(tag[3] - '1')]) s >> v;
        else if (tag == "uequiv") s >> c.uequiv;
    }
    return cases;
}

// Three lengths, then three angles in degrees. It fills the cell of index 1, the index the
// ellipsoid calls pass, and so must run before them.
void set_cell(const std::array<float, 6>& c) {
    krsl_crystal_metrics::set_crystal_cell({c[0], c[1], c[2]}, {c[3], c[4], c[5]}, qp::cellp(1));
}

// Moves the values from 0-based to 1-based indexing.
krsl_text_records::fixed_array1<float, 1, 6> betas_of(const std::array<float, 6>& b) {
    krsl_text_records::fixed_array1<float, 1, 6> out;
    for (int i = 1; i <= 6; ++i) out(i) = b[static_cast<std::size_t>(i - 1)];
    return out;
}

TEST_F(UtilOut, EllipsoidsAgreeWithAnIndependentEigenSolver) {
    const std::vector<ellipsoid_case> cases = read_ellipsoids();
    // Stops here on a missing or shortened fixture; an empty list would otherwise pass without
    // checking anything.
    ASSERT_EQ(cases.size(), 15u);
    for (const ellipsoid_case& c : cases) {
        SCOPED_TRACE(c.name);
        set_cell(c.cell);
        const uo::ellipsoid_type e = uo::displacement_ellipsoid(1, betas_of(c.beta));
        EXPECT_EQ(e.negative, c.negatives);
        // Sorts 1-based indices instead of the values, so that rms and angles can be read for the
        // same eigenvalue and no order is demanded of the routine.
        std::array<int, 3> order{1, 2, 3};
        std::sort(order.begin(), order.end(), [&](int p, int q) { return e.lambda(p) < e.lambda(q); });
        // The reference values ascend, so the largest magnitude is at one of the two ends, also
        // when some are negative.
        const double scale = std::max({std::fabs(c.lambda[0]), std::fabs(c.lambda[2])});
        for (std::size_t r = 0; r < 3; ++r) {
            const int i = order[r];
            EXPECT_NEAR(e.lambda(i), c.lambda[r], 2.0e-5 * scale) << "eigenvalue " << r + 1;
            // A negative eigenvalue has no real square root, so RMS values and angles are compared
            // only for cases without one.
            if (c.negatives > 0) continue;
            EXPECT_NEAR(e.rms(i), std::sqrt(c.lambda[r]), 2.0e-5);
            // The sign of an eigenvector is arbitrary: 30 and 150 degrees describe the same axis,
            // and both give 0.866 once the absolute value is taken.
            for (int j = 1; j <= 3; ++j)
                EXPECT_NEAR(std::fabs(std::cos(e.angles(j, i) * M_PI / 180.0)), c.cosines[r][static_cast<std::size_t>(j - 1)],
                            2.0e-3)
                    << "axis " << r + 1 << " with cell axis " << j;
        }
        EXPECT_NEAR(e.uequiv, c.uequiv, 2.0e-5 * scale);
        // The factor 80 rounds up 8 pi squared, about 78.96, and carries the tolerance from U over
        // to B.
        EXPECT_NEAR(e.bequiv, 8.0 * M_PI * M_PI * c.uequiv, 2.0e-4 * scale * 80.0);
    }
}

TEST_F(UtilOut, RmsReportOfACubicCell) {
    set_cell({5, 5, 5, 90, 90, 90});
    // The betas are in units of 1e-4: 0.0040 * 25 / (2 pi squared) = 0.00507, whose root is the
    // 0.07118 below. With right angles and no cross terms the ellipsoid axes lie along the cell
    // axes, hence angles of 0 and 90 only.
    uo::rms_b(1, betas_of({40, 60, 80, 0, 0, 0}));
    const std::vector<std::string> expected = {
        "",
        "    U-Eigen Value (A**2) ----      Eigen vector(Orth. syst.)",
        "        0.00507          ----    1.00000    0.00000    0.00000",
        "        0.00760          ----    0.00000    1.00000    0.00000",
        "        0.01013          ----    0.00000    0.00000    1.00000",
        "",
        "    Isotropic temperature factor Uequiv(A**2):   0.0076",
        "    Isotropic temperature factor Bequiv(A**2):   0.6000",
        "",
        "     R.M.S. in ANGSTROMS ------       Angles with A, B, C",
        "        0.07118          ----      0.000     90.000     90.000",
        "        0.08717          ----     90.000      0.000     90.000",
        "        0.10066          ----     90.000     90.000      0.000",
        " "};
    EXPECT_EQ(listing(), expected);
}

// One warning per negative eigenvalue, after all eigenvalue lines, and no RMS block.
TEST_F(UtilOut, RmsReportWarnsOncePerNegativeEigenvalue) {
    set_cell({5, 5, 5, 90, 90, 90});
    for (int negatives : {1, 3}) {
        SCOPED_TRACE(negatives);
        // Replacing the listing on each pass keeps the warnings of the first pass out of the
        // second count.
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        // In this cell each eigenvalue takes the sign of its diagonal beta, so -40, 60, 80 gives
        // one negative and -40, -60, -80 gives three.
        uo::rms_b(1, betas_of({-40, negatives == 3 ? -60.0f : 60.0f, negatives == 3 ? -80.0f : 80.0f, 0, 0, 0}));
        const std::vector<std::string> out = listing();
        EXPECT_EQ(std::count(out.begin(), out.end(), "   -> Matrix U non-positive definite! "), negatives);
        // Index 6 follows an empty line, the heading, three eigenvalue lines and another empty
        // line.
        EXPECT_EQ(std::find(out.begin(), out.end(), "   -> Matrix U non-positive definite! ") - out.begin(), 6);
        EXPECT_EQ(std::count(out.begin(), out.end(), "     R.M.S. in ANGSTROMS ------       Angles with A, B, C"), 0);
        EXPECT_EQ(out.back(), "");
        krsl_text_records::close_unit(7);
    }
}

} // namespace
