// The micro-structure file of a phase: the analysis of single reflections
// checked by hand against the textbook relations it rests on (computed here
// in double precision): the Thompson-Cox-Hastings width and mixing of the
// sample excess, the Gaussian and Lorentzian integral breadths, the Voigt
// breadth of de Keijser et al. (1982), the Scherrer size 1/beta and the
// maximum strain beta d / 2; then the cases of the file (resolution-limited
// lines, reflections with only strain or only size broadening, a Gaussian
// width below the instrumental one, time of flight without Lorentzian
// broadening, satellites), the header and the averages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "peaks/QM_Micro_Structure.h"
#include "final/QM_Final_Calc_Out.h"
#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"
#include "peaks/QM_Irf.h"
#include "refinement/bragg_support.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace fco = qm_final_calc_out;
namespace ktr = krsl_text_records;

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;

// Thompson, Cox & Hastings (1987): H and eta of the Voigt of FWHM hg, hl.
void tch(double hg, double hl, double& h, double& eta) {
    h = std::pow(std::pow(hg, 5) + 2.69269 * std::pow(hg, 4) * hl + 2.42843 * std::pow(hg, 3) * hl * hl +
                     4.47163 * hg * hg * std::pow(hl, 3) + 0.07842 * hg * std::pow(hl, 4) + std::pow(hl, 5),
                 0.2);
    const double q = hl / h;
    eta = 1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q;
}
// The integral breadth of a pseudo-Voigt: eta (pi H / 2) + (1 - eta) (H/2) sqrt(pi / ln 2).
double breadth(double h, double eta) { return 0.5 * h / (eta / pi + (1.0 - eta) / std::sqrt(pi / std::log(2.0))); }
// de Keijser et al., J. Appl. Cryst. 15, 308 (1982), eq. for the Voigt breadth.
double voigt_breadth(double bg, double bl) {
    const double k = bl / (std::sqrt(pi) * bg);
    return bg / (-0.5 * std::sqrt(pi) * k + 0.5 * std::sqrt(pi * k * k + 4.0) - 0.234 * k * std::exp(-2.176 * k));
}

class MicroFile : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(10, 10.0f, 0.1f, 10);
        qp::lamda(1, 1) = 1.54056f;
        qp::phsnm(1) = "A phase whose name is longer than thirty characters";
        qp::istr(1) = qp::ismo(1) = qp::isi(1) = 0;
        // A cubic cell of 4 A: A = B = C = 1/16.
        for (int k = 6; k <= 8; ++k) qp::par(1, k, 1) = 1.0f / 16.0f;
    }
    // Reflection r of phase 1 with indices h k l at 2theta, with its observed
    // and instrumental widths.
    void reflection(int r, int h, int k, int l, float hgo, float hlo, float hgi, float hli, float hpvo = 0.2f,
                    float eta = 0.4f) {
        qp::irefs(r, 1) = reflections_mod::encode_irefs(1, 1, h, k, l);
        qp::ihkl(r, 1) = 0;
        const float d = 4.0f / std::sqrt(static_cast<float>(h * h + k * k + l * l));
        qp::refs(r, 4, 1) = d;
        qp::refs(r, 2, 1) = static_cast<float>(2.0 * std::asin(1.54056 / (2.0 * d)) / deg);
        qp::refs(r, 1, 1) = hpvo;
        qp::gam(r, 1) = eta;
        qp::halfg(r, 1) = hgo;
        qp::halfl(r, 1) = hlo;
        qp::ggi(r, 1) = hgi * hgi;
        qp::cci(r, 1) = hli;
        qp::spec_ref(r, 1) = false;
    }
    // The fields of the last line written to the file.
    static std::vector<std::string> fields(const std::string& line) {
        std::istringstream is(line);
        std::vector<std::string> f;
        std::string w;
        while (is >> w) f.push_back(w);
        return f;
    }
};

TEST_F(MicroFile, TheBreadthsOfAReflectionFollowTheirTextbookRelations) {
    // Observed widths above the instrumental ones, sample strain (U, X) and
    // size (IG, Y) parameters of the phase.
    struct row {
        int h, k, l;
        float u, x, ig, y;
    };
    const row rows[] = {{1, 1, 0, 0.004f, 0.02f, 0.002f, 0.03f}, {2, 2, 2, 0.01f, 0.0f, 0.0f, 0.05f},
                        {4, 2, 0, 0.0f, 0.05f, 0.003f, 0.0f}};
    for (const row& c : rows) {
        SCOPED_TRACE(std::to_string(c.h) + std::to_string(c.k) + std::to_string(c.l));
        qp::par(1, 3, 1) = c.u;
        qp::par(1, 15, 1) = c.x;
        qp::par(1, 34, 1) = c.ig;
        qp::par(1, 16, 1) = c.y;
        reflection(1, c.h, c.k, c.l, 0.12f, 0.06f, 0.08f, 0.02f, 0.15f, 0.35f);
        const fco::micro_reflection_type m = fco::micro_analysis(1, 1);
        const double d = qp::refs(1, 4, 1), theta = 0.5 * qp::refs(1, 2, 1) * deg, lambda = 1.54056;
        const double f = std::cos(theta) / lambda * deg; // degrees of 2theta to 1/angstrom
        EXPECT_NEAR(m.s, 1.0 / d, 1e-6);
        // Sample Gaussian and Lorentzian breadths of the observed excess.
        const double bg = f * std::sqrt(pi / (4.0 * std::log(2.0))) * std::sqrt(0.12 * 0.12 - 0.08 * 0.08);
        const double bl = f * pi / 2.0 * (0.06 - 0.02);
        EXPECT_NEAR(m.beta_g, 1000.0 * bg, 1e-4 * 1000.0 * bg);
        EXPECT_NEAR(m.beta_l, 1000.0 * bl, 1e-4 * 1000.0 * bl);
        EXPECT_NEAR(m.beta, 1000.0 * voigt_breadth(bg, bl), 1e-4 * 1000.0 * voigt_breadth(bg, bl));
        // The TCH pseudo-Voigt of the excess and the whole observed profile.
        double h = 0.0, eta = 0.0;
        tch(std::sqrt(0.12 * 0.12 - 0.08 * 0.08), 0.06 - 0.02, h, eta);
        EXPECT_NEAR(m.beta_tch, 1000.0 * f * breadth(h, eta), 2e-4 * 1000.0 * f * breadth(h, eta));
        EXPECT_NEAR(m.beta_vo, 1000.0 * f * breadth(0.15, 0.35), 1e-4 * 1000.0 * f * breadth(0.15, 0.35));
        // Size: the TCH pseudo-Voigt of Hgz = sqrt(IG)/cos, Hlz = Y/cos; Scherrer 1/beta.
        const double hgz = std::sqrt(c.ig) / std::cos(theta), hlz = c.y / std::cos(theta);
        if (hgz + hlz > 0.0) {
            tch(hgz, hlz, h, eta);
            EXPECT_NEAR(m.size, 1.0 / (f * breadth(h, eta)), 2e-4 / (f * breadth(h, eta)));
        } else {
            EXPECT_EQ(m.size, 99999.0f);
        }
        // Strain: Hgs = sqrt(U) tan, Hls = X tan; beta d / 2 in units of 1e-4.
        const double hgs = std::sqrt(c.u) * std::tan(theta), hls = c.x * std::tan(theta);
        tch(hgs, hls, h, eta);
        const double e = 1.0e4 * 0.5 * f * breadth(h, eta) * d;
        EXPECT_NEAR(m.strain, e, 2e-4 * e);
    }
}

TEST_F(MicroFile, TheStrainModelItsMixingAndTheTermsOfASpecialReflectionEnterTheWidths) {
    // A cubic S_HKL strain model (its squared term DST^2 from the model),
    // the Lorentzian mixing z, and a special reflection whose Del_U joins U
    // and whose Del_Y joins Y (the fourth and fifth of its five slots).
    qp::istr(1) = 1;
    qp::ismo(1) = 13;
    qp::par(1, 18, 1) = 0.8f; // S_400
    qp::par(1, 19, 1) = 0.3f; // S_220
    struct row {
        int h, k, l;
        float z, del_u, del_y;
    };
    const row rows[] = {{2, 1, 1, 0.0f, 0.0f, 0.0f}, {3, 1, 0, 0.4f, 0.0f, 0.0f}, {2, 2, 2, 0.7f, 0.003f, 0.02f}};
    for (const row& c : rows) {
        SCOPED_TRACE(std::to_string(c.h) + std::to_string(c.k) + std::to_string(c.l));
        qp::par(1, 3, 1) = 0.004f;  // U
        qp::par(1, 15, 1) = 0.01f;  // X
        qp::par(1, 34, 1) = 0.001f; // IG
        qp::par(1, 16, 1) = 0.02f;  // Y
        qp::par(1, 33, 1) = c.z;
        reflection(1, c.h, c.k, c.l, 0.12f, 0.06f, 0.08f, 0.02f);
        const bool special = c.del_u != 0.0f || c.del_y != 0.0f;
        qp::spec_ref(1, 1) = special;
        qp::icod(1, 1) = special ? 200 : 0;
        qp::par(1, 203, 1) = c.del_u;
        qp::par(1, 204, 1) = c.del_y;
        const double d = qp::refs(1, 4, 1), theta = 0.5 * qp::refs(1, 2, 1) * deg;
        const double f = std::cos(theta) / 1.54056 * deg;
        const krsl_math_3d::vec3_sp hv{static_cast<float>(c.h), static_cast<float>(c.k), static_cast<float>(c.l)};
        float dst2 = 0.0f;
        qm_micro_structure::strain(1, 1, hv, 1, dst2, static_cast<float>(1.0 / (d * d)),
                                   qm_micro_structure::reciprocal_metric(1, 1));
        ASSERT_GT(dst2, 0.0f);
        const fco::micro_reflection_type m = fco::micro_analysis(1, 1);
        // Strain: Hgs^2 = (Del_U + (1 - z)^2 DST^2 + U) tan^2, Hls = (z DST + X) tan.
        const double z = c.z, t = std::tan(theta);
        const double hgs = t * std::sqrt(c.del_u + (1.0 - z) * (1.0 - z) * dst2 + 0.004);
        const double hls = (z * std::sqrt(static_cast<double>(dst2)) + 0.01) * t;
        double h = 0.0, eta = 0.0;
        tch(hgs, hls, h, eta);
        const double e = 1.0e4 * 0.5 * f * breadth(h, eta) * d;
        EXPECT_NEAR(m.strain, e, 2e-4 * e);
        // Size: Hgz = sqrt(IG)/cos, Hlz = (Del_Y + Y)/cos.
        tch(std::sqrt(0.001) / std::cos(theta), (c.del_y + 0.02) / std::cos(theta), h, eta);
        EXPECT_NEAR(m.size, 1.0 / (f * breadth(h, eta)), 2e-4 / (f * breadth(h, eta)));
    }
    qp::spec_ref(1, 1) = false;
}

TEST_F(MicroFile, TimeOfFlightBreadthsFollowTheirRelationsInD) {
    // d-spacing units: a width w in microseconds of time of flight t = Dtt1 d
    // is w / (Dtt1 d^2) in 1/angstrom.  Sample widths: Hgs = 2.35482 d
    // sqrt(G-Str + Sig-1), Hls = d (LStr + Gam1), Hgz = 2.35482 d^2
    // sqrt(IG + Sig-2), Hlz = d^2 (LSiz + Gam2) (no strain or size model).
    const float dtt1 = 6000.0f;
    qp::ixunit(1) = 1;
    qp::dtt1(1) = dtt1;
    qp::sig0_i(1) = 4.0f;
    qp::sig1_i(1) = 30.0f;
    qp::sig2_i(1) = 2.0f;
    qp::sigq_i(1) = 3.0f; // the Sig-Q d term of the SIGMA line is instrumental too
    qp::gamma0_i(1) = 0.5f;
    qp::gamma1_i(1) = 1.5f;
    qp::gamma2_i(1) = 0.25f;
    struct row {
        double d, sig2, sig1, gstr, ig, gam1, gam2, lstr, lsiz, variance, hlo;
    };
    const row rows[] = {{1.25, 1.0, 20.0, 5.0, 0.5, 0.4, 0.3, 0.6, 0.2, 90.0, 6.0},
                        {2.5, 0.0, 10.0, 0.0, 2.0, 0.0, 0.8, 1.1, 0.0, 200.0, 12.0}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.d);
        qp::par(1, 3, 1) = static_cast<float>(c.sig2);
        qp::par(1, 4, 1) = static_cast<float>(c.sig1);
        qp::par(1, 16, 1) = static_cast<float>(c.gstr);
        qp::par(1, 34, 1) = static_cast<float>(c.ig);
        qp::par(1, 46, 1) = static_cast<float>(c.gam2);
        qp::par(1, 47, 1) = static_cast<float>(c.gam1);
        qp::par(1, 49, 1) = static_cast<float>(c.lstr);
        qp::par(1, 50, 1) = static_cast<float>(c.lsiz);
        reflection(1, 1, 1, 1, 0.0f, 0.0f, 0.0f, 0.0f, 40.0f, 0.3f);
        qp::refs(1, 4, 1) = static_cast<float>(c.d);
        qp::refs(1, 2, 1) = static_cast<float>(dtt1 * c.d);
        qp::halfg(1, 1) = static_cast<float>(c.variance);
        qp::halfl(1, 1) = static_cast<float>(c.hlo);
        const fco::micro_reflection_type m = fco::micro_analysis(1, 1);
        const double d = c.d, f = 1.0 / (dtt1 * d * d), fw = 2.0 * std::sqrt(2.0 * std::log(2.0));
        const double hgo = fw * std::sqrt(c.variance), hgi = fw * std::sqrt((2.0 * d * d + 30.0) * d * d + 3.0 * d + 4.0);
        const double hli = 0.5 + 1.5 * d + 0.25 * d * d;
        EXPECT_NEAR(m.hgo, hgo, 1e-4 * hgo);
        EXPECT_NEAR(m.hgi, hgi, 1e-4 * hgi);
        EXPECT_NEAR(m.hli, hli, 1e-4 * hli);
        const double bg = f * std::sqrt(pi / (4.0 * std::log(2.0))) * std::sqrt(std::fabs(hgo * hgo - hgi * hgi));
        const double bl = f * pi / 2.0 * std::max(0.0, c.hlo - hli);
        EXPECT_NEAR(m.beta_g, 1000.0 * bg, 2e-4 * 1000.0 * bg);
        EXPECT_NEAR(m.beta_l, 1000.0 * bl, 2e-4 * 1000.0 * bl);
        EXPECT_NEAR(m.beta, 1000.0 * voigt_breadth(bg, bl), 2e-4 * 1000.0 * voigt_breadth(bg, bl));
        EXPECT_NEAR(m.beta_vo, 1000.0 * f * breadth(40.0, 0.3), 1e-4 * 1000.0 * f * breadth(40.0, 0.3));
        double h = 0.0, eta = 0.0;
        tch(fw * d * std::sqrt(c.gstr + c.sig1), d * (c.lstr + c.gam1), h, eta);
        const double e = 1.0e4 * 0.5 * f * breadth(h, eta) * d;
        EXPECT_NEAR(m.strain, e, 2e-4 * e);
        tch(fw * d * d * std::sqrt(c.ig + c.sig2), d * d * (c.lsiz + c.gam2), h, eta);
        EXPECT_NEAR(m.size, 1.0 / (f * breadth(h, eta)), 2e-4 / (f * breadth(h, eta)));
        // The line: eleven widths and breadths, three indices, two blanks,
        // the time of flight in F14.4, HpVo and eta in F10.4, the two
        // intensities and Beta_TCH.
        ASSERT_EQ(ktr::open_unit(29, path("t.mic"), "replace"), 0);
        double sums[4] = {0, 0, 0, 0};
        int ns = 0, ne = 0;
        fco::micro_structure(1, 1, 10.0f, 11.0f, sums[0], sums[1], sums[2], sums[3], ns, ne);
        ktr::close_unit(29);
        const std::vector<std::string> l = file_lines("t.mic");
        ASSERT_EQ(l.size(), 1u);
        ASSERT_EQ(l[0].size(), 194u) << l[0];
        EXPECT_EQ(l[0].substr(110, 34), std::string("     1     1     1") + (c.d < 2.0 ? "       7500.0000" : "      15000.0000"));
        EXPECT_EQ(l[0].substr(144, 20), "   40.0000    0.3000");
    }
    qp::ixunit(1) = 0;
    qp::sigq_i(1) = 0.0f;
}

// A time-of-flight resolution file may give the instrumental sigma^2 and
// gamma of each reflection by a table (LIST_SIG_GAM_ALF_BET_SHIFT), which
// the refinement adds to the widths as it adds the SIGMA and GAMMA lines:
// HGi and HLi left the table out (0 with a table alone), and the sample's
// widths took the instrument's.  Both are instrumental.
TEST_F(MicroFile, TimeOfFlightInstrumentalWidthsTakeTheTableOfTheResolutionFile) {
    qp::ixunit(1) = 1;
    qp::dtt1(1) = 6000.0f;
    const struct {
        float sig0, gamma0; // of the SIGMA and GAMMA lines
        double hgi, hli;    // variance 4 and gamma 0.5 from the table
    } rows[] = {{0.0f, 0.0f, 2.35482 * 2.0, 0.5}, {5.0f, 0.25f, 2.35482 * 3.0, 0.75}};
    for (const auto& c : rows) {
        SCOPED_TRACE(c.sig0);
        qp::sig1_i(1) = qp::sig2_i(1) = qp::sigq_i(1) = qp::gamma1_i(1) = qp::gamma2_i(1) = 0.0f;
        qp::sig0_i(1) = c.sig0;
        qp::gamma0_i(1) = c.gamma0;
        reflection(1, 1, 1, 1, 0.0f, 0.0f, 2.0f, 0.5f, 40.0f, 0.3f); // ggi = 4, cci = 0.5
        qp::refs(1, 4, 1) = 1.25f;
        qp::refs(1, 2, 1) = 7500.0f;
        qp::halfg(1, 1) = 90.0f;
        qp::halfl(1, 1) = 6.0f;
        const fco::micro_reflection_type m = fco::micro_analysis(1, 1);
        EXPECT_NEAR(m.hgi, c.hgi, 1e-4 * c.hgi);
        EXPECT_NEAR(m.hli, c.hli, 1e-5);
        EXPECT_NEAR(m.hl, 6.0 - c.hli, 1e-5);
    }
    qp::ixunit(1) = 0;
    qp::sig0_i(1) = 0.0f;
    qp::gamma0_i(1) = 0.0f;
}

TEST_F(MicroFile, ScherrerSizeAndMaximumStrainDoNotDependOnTheAngle) {
    // A Lorentzian size width Y/cos(theta) alone: size = 360 lambda / (pi^2 Y).
    // A Gaussian strain width sqrt(U) tan(theta) alone: e = beta(2theta) cot(theta) / 4
    // = (pi/180) sqrt(pi / (4 ln 2)) sqrt(U) / 4, here times 1e4.
    qp::par(1, 16, 1) = 0.05f;
    for (int hkl : {1, 3, 5}) {
        reflection(1, hkl, 0, 0, 0.12f, 0.06f, 0.08f, 0.02f);
        const fco::micro_reflection_type m = fco::micro_analysis(1, 1);
        EXPECT_NEAR(m.size, 360.0 * 1.54056 / (pi * pi * 0.05), 0.05) << hkl;
        EXPECT_TRUE(m.no_strain);
    }
    qp::par(1, 16, 1) = 0.0f;
    qp::par(1, 3, 1) = 0.01f;
    for (int hkl : {1, 3, 5}) {
        reflection(1, hkl, 0, 0, 0.12f, 0.06f, 0.08f, 0.02f);
        const fco::micro_reflection_type m = fco::micro_analysis(1, 1);
        EXPECT_NEAR(m.strain, 1.0e4 * deg * std::sqrt(pi / (4.0 * std::log(2.0))) * 0.1 / 4.0, 2e-3) << hkl;
        EXPECT_TRUE(m.no_size);
        EXPECT_EQ(m.size, 99999.0f);
    }
}

// A refined size (strain) parameter gone negative gives a negative
// Lorentzian width: no TCH width, so no size (strain) at all; the line
// shows NaN, not the 99999 (0) that means no broadening, and the reflection
// stays out of the averages.
TEST_F(MicroFile, ANegativeLorentzianWidthIsNotTakenForNoBroadening) {
    struct width_case {
        const char* what;
        int slot;
        float value;
        std::size_t field;
    };
    const width_case cases[] = {{"size: Y < 0", 16, -0.05f, 9}, {"strain: X < 0", 15, -0.05f, 10}};
    for (const width_case& c : cases) {
        SCOPED_TRACE(c.what);
        qp::par(1, c.slot, 1) = c.value;
        qp::par(1, 3, 1) = c.slot == 16 ? 0.01f : 0.0f; // a Gaussian strain width beside the size
        reflection(1, 2, 0, 0, 0.12f, 0.06f, 0.08f, 0.02f);
        const fco::micro_reflection_type m = fco::micro_analysis(1, 1);
        EXPECT_TRUE(c.field == 9 ? std::isnan(m.size) && m.no_size : std::isnan(m.strain) && m.no_strain);
        ASSERT_EQ(ktr::open_unit(29, path("n.mic"), "replace"), 0);
        fco::micro_sums_type sums;
        fco::micro_add(1, 1, 1.0f, 1.0f, sums);
        ktr::close_unit(29);
        const std::vector<std::string> l = file_lines("n.mic");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(fields(l[0]).at(c.field), "NaN") << l[0];
        EXPECT_EQ(c.field == 9 ? sums.n_size : sums.n_strain, 0);
        qp::par(1, c.slot, 1) = 0.0f;
        qp::par(1, 3, 1) = 0.0f;
    }
}

// Many reflections of one apparent size: the spread of the average is 0,
// which single-precision sums of the squares (about 2.5e8 here) lose.
TEST_F(MicroFile, TheSpreadOfEqualSizesIsZero) {
    qp::par(1, 16, 1) = 0.05f;
    qp::npro(1, 1) = 7;
    reflection(1, 1, 0, 0, 0.12f, 0.06f, 0.08f, 0.02f);
    ASSERT_EQ(ktr::open_unit(29, path("c.mic"), "replace"), 0);
    fco::micro_sums_type sums;
    for (int k = 0; k < 200; ++k) fco::micro_add(1, 1, 1.0f, 1.0f, sums);
    const float size = fco::micro_analysis(1, 1).size;
    fco::micro_close(1, 1, sums);
    const std::vector<std::string> l = file_lines("c.mic");
    const std::string average = "  Average apparent size   and standard deviation (anisotropy): ";
    std::string line;
    for (const std::string& x : l)
        if (x.rfind(average, 0) == 0) line = x;
    EXPECT_EQ(line, average + ktr::format("(f9.2)", size) + " (     0.00)");
    qp::par(1, 16, 1) = 0.0f;
}

TEST_F(MicroFile, TheCasesOfTheFileAsTheyAreWritten) {
    ASSERT_EQ(ktr::open_unit(29, path("x.mic"), "replace"), 0);
    double ss = 0, se = 0, ss2 = 0, se2 = 0;
    int no_size = 0, no_strain = 0;
    auto write = [&](int r) {
        fco::micro_structure(1, r, 123.456f, 120.5f, ss, se, ss2, se2, no_size, no_strain);
        ktr::flush_unit(29);
        return file_lines("x.mic").back();
    };
    // Observed widths equal to the instrumental ones: the resolution-limited
    // line, seven values, four integers and the remark; nothing summed.
    reflection(1, 1, 1, 1, 0.08f, 0.02f, 0.08f, 0.02f);
    EXPECT_EQ(write(1), "  0.4330  0.0800  0.0800  0.0200  0.0200  0.0000  0.0000     1     1     1     0 <- Resolution limited");
    EXPECT_EQ(no_size, 1);
    EXPECT_EQ(no_strain, 1);
    EXPECT_EQ(ss + se + ss2 + se2, 0.0f);
    // Strain broadening only: App-size 99999.00, out of the size sums.
    qp::par(1, 3, 1) = 0.01f;
    reflection(2, 2, 0, 0, 0.12f, 0.06f, 0.08f, 0.02f);
    std::vector<std::string> f = fields(write(2));
    EXPECT_EQ(f[9], "99999.00");
    EXPECT_EQ(no_size, 1);
    EXPECT_EQ(no_strain, 0);
    EXPECT_EQ(ss, 0.0f);
    const float e1 = std::stof(f[10]);
    EXPECT_NEAR(se, e1, 1e-3f);
    EXPECT_NEAR(se2, e1 * e1, 1e-2f);
    EXPECT_EQ((std::vector<std::string>(f.begin() + 11, f.begin() + 14)), (std::vector<std::string>{"2", "0", "0"}));
    EXPECT_EQ(f[17], "123.46");
    EXPECT_EQ(f[18], "120.50");
    // Size broadening only: Max-strain 0.0000, out of the strain sums.
    qp::par(1, 3, 1) = 0.0f;
    qp::par(1, 16, 1) = 0.04f;
    reflection(3, 2, 2, 0, 0.12f, 0.06f, 0.08f, 0.02f);
    f = fields(write(3));
    EXPECT_EQ(f[10], "0.0000");
    EXPECT_EQ(no_size, 0);
    EXPECT_EQ(no_strain, 1);
    EXPECT_NEAR(ss, std::stof(f[9]), 0.01f);
    EXPECT_NEAR(se, e1, 1e-3f);
    // A Gaussian width below the instrumental one with a Lorentzian excess:
    // analysed, betaG 0 and beta = betaL.
    reflection(4, 3, 1, 1, 0.07f, 0.06f, 0.08f, 0.02f);
    f = fields(write(4));
    EXPECT_EQ(f[5], "0.0000");
    EXPECT_EQ(f[7], f[6]);
    EXPECT_NE(f[6], "0.0000");
    // A satellite of a phase with a propagation vector: three real indices.
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 1) = 0.5f;
    qp::pvk(1, 1, 3) = 0.25f;
    reflection(5, 1, 0, 0, 0.12f, 0.06f, 0.08f, 0.02f);
    qp::ihkl(5, 1) = 1;
    const std::string sat = write(5);
    EXPECT_NE(sat.find("  1.50  0.00  0.25  "), std::string::npos) << sat;
    // The satellite -k.
    qp::ihkl(5, 1) = -1;
    EXPECT_NE(write(5).find("  0.50  0.00 -0.25  "), std::string::npos);
    // A superspace phase, q = (0, 0, 0.3): ihkl is the entry of its
    // satellite list, not a vector number; the satellite (0 0 1 -1) is
    // written at (0, 0, 0.7), the main reflection (1 0 0 0) with its integer
    // indices.
    qp::sup_spc(1) = qp::gshubnikov(1) = true;
    qp::kinfo(1).nk = 1;
    qp::pvk(1, 1, 1) = 0.0f;
    qp::pvk(1, 1, 3) = 0.3f;
    auto& list = qp::supref(1, 1);
    list.ref.allocate(1, 2);
    list.nref = 2;
    const int entries[2][4] = {{1, 0, 0, 0}, {0, 0, 1, -1}};
    for (int e = 1; e <= 2; ++e) {
        list.ref(e).h.allocate(1, 4, 0);
        for (int a = 1; a <= 4; ++a) list.ref(e).h(a) = entries[e - 1][a - 1];
    }
    reflection(6, 0, 0, 1, 0.12f, 0.06f, 0.08f, 0.02f);
    qp::ihkl(6, 1) = 2;
    const std::string ss_sat = write(6);
    EXPECT_NE(ss_sat.find("  0.00  0.00  0.70  "), std::string::npos) << ss_sat;
    reflection(7, 1, 0, 0, 0.12f, 0.06f, 0.08f, 0.02f);
    qp::ihkl(7, 1) = 1;
    f = fields(write(7));
    EXPECT_EQ((std::vector<std::string>(f.begin() + 11, f.begin() + 14)), (std::vector<std::string>{"1", "0", "0"}));
    qp::sup_spc(1) = qp::gshubnikov(1) = false;
    qp::kinfo(1).nk = 0;
}

// U, V and W of a resolution file may give a negative instrumental H^2 in
// part of the range, which the file does not know when it is read: the
// micro-structure file wrote NaN for HGi there (and in beta_g and beta).
// HGi is now -sqrt(-H^2), the sample HG^2 takes the H^2 as it is (HGo^2 -
// H^2, the larger), and the first such reflection of the file is named at
// the resolution line of the file, once.
TEST_F(MicroFile, ANegativeInstrumentalGaussianH2IsWrittenAsANumberAndSaid) {
    reflection(1, 1, 1, 0, 0.12f, 0.06f, 0.08f, 0.02f);
    qp::ggi(1, 1) = -0.0064f;
    const fco::micro_reflection_type m = fco::micro_analysis(1, 1);
    EXPECT_TRUE(m.negative_instrumental);
    EXPECT_FLOAT_EQ(m.hgi, -0.08f);
    EXPECT_FLOAT_EQ(m.hg2, 0.12f * 0.12f + 0.0064f);
    const double theta = 0.5 * qp::refs(1, 2, 1) * deg, f = std::cos(theta) / 1.54056 * deg;
    const double bg = f * std::sqrt(pi / (4.0 * std::log(2.0))) * std::sqrt(0.12 * 0.12 + 0.0064);
    EXPECT_NEAR(m.beta_g, 1000.0 * bg, 1e-4 * 1000.0 * bg);
    for (float v : {m.beta, m.beta_tch, m.size, m.strain}) EXPECT_TRUE(std::isfinite(v));
    // A positive H^2 as before.
    qp::ggi(1, 1) = 0.0064f;
    EXPECT_FALSE(fco::micro_analysis(1, 1).negative_instrumental);
    EXPECT_FLOAT_EQ(fco::micro_analysis(1, 1).hgi, 0.08f);
    // Time of flight: sigma^2 = (sig2 d^2 + sig1) d^2 + sig0 below 0 (no
    // table in the file: its ggi is 0).
    qp::ixunit(1) = 1;
    qp::ggi(1, 1) = 0.0f;
    qp::dtt1(1) = 6000.0f;
    qp::sig0_i(1) = -40.0f;
    qp::sig1_i(1) = 4.0f;
    qp::sig2_i(1) = 0.0f;
    qp::halfg(1, 1) = 100.0f;
    const fco::micro_reflection_type t = fco::micro_analysis(1, 1);
    EXPECT_TRUE(t.negative_instrumental);
    const double d = qp::refs(1, 4, 1), s2 = 4.0 * d * d - 40.0;
    ASSERT_LT(s2, 0.0);
    EXPECT_NEAR(t.hgi, -2.35482 * std::sqrt(-s2), 1e-4);
    for (float v : {t.hg2, t.beta_g, t.beta, t.size, t.strain}) EXPECT_TRUE(std::isfinite(v));
    qp::ixunit(1) = 0;

    // The file of the phase: no NaN, and one warning for two such reflections.
    qi::fileres(1) = "inst.irf";
    instrumental_resolution::gauss_line(1) = 5;
    catch_messages();
    fco::micro_sums_type sums;
    fco::micro_open(1, 1, sums);
    for (int r = 1; r <= 2; ++r) {
        reflection(r, r, 1, 0, 0.12f, 0.06f, 0.08f, 0.02f);
        qp::ggi(r, 1) = -0.0064f;
        fco::micro_add(1, r, 100.0f, 100.0f, sums);
    }
    fco::micro_close(1, 1, sums);
    const std::string mic = qi::output_name(qi::output_kind::microstructure, 1, 1);
    for (const std::string& line : file_lines(mic)) {
        EXPECT_EQ(line.find("NaN"), std::string::npos) << line;
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
    }
    EXPECT_EQ(fields(file_lines(mic).back())[2], "-0.0800");
    const std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].find(" => inst.irf, line 5: WARNING: the instrumental Gaussian width it gives is no number at the "
                           "reflection 1 1 0 of phase 1 (2theta = "),
              0u)
        << said[0];
    EXPECT_NE(said[0].find(", HGi^2 = -0.6400E-2): " + mic +
                           " writes HGi = -sqrt(-HGi^2) for it and the reflections like it (check U, V and W)"),
              std::string::npos)
        << said[0];
}

TEST_F(MicroFile, TimeOfFlightWithoutLorentzianBroadeningHasNoTotalBreadth) {
    // At constant wavelength the same case gives beta = betaG.
    reflection(1, 2, 1, 0, 0.12f, 0.02f, 0.08f, 0.02f);
    fco::micro_reflection_type m = fco::micro_analysis(1, 1);
    EXPECT_EQ(m.beta_l, 0.0f);
    EXPECT_GT(m.beta_g, 0.0f);
    EXPECT_EQ(m.beta, m.beta_g);
    qp::ixunit(1) = 1;
    qp::dtt1(1) = 5000.0f;
    qp::ggi(1, 1) = qp::cci(1, 1) = 0.0f; // no table in the file
    qp::sig0_i(1) = qp::sig1_i(1) = qp::sig2_i(1) = 0.0f;
    qp::gamma0_i(1) = 2.0f;
    qp::gamma1_i(1) = qp::gamma2_i(1) = 0.0f;
    qp::halfg(1, 1) = 9.0f; // variance: HGo = 2.35482 x 3
    qp::halfl(1, 1) = 2.0f;
    m = fco::micro_analysis(1, 1);
    EXPECT_NEAR(m.hgo, 2.35482f * 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(m.hli, 2.0f);
    EXPECT_EQ(m.beta_l, 0.0f);
    EXPECT_GT(m.beta_g, 0.0f);
    EXPECT_EQ(m.beta, 0.0f);
    // Another abscissa: nothing written, no flag.
    qp::ixunit(1) = 2;
    ASSERT_EQ(ktr::open_unit(29, path("e.mic"), "replace"), 0);
    double s[4] = {0, 0, 0, 0};
    int ns = 7, ne = 7;
    fco::micro_structure(1, 1, 1.0f, 1.0f, s[0], s[1], s[2], s[3], ns, ne);
    ktr::flush_unit(29);
    EXPECT_TRUE(file_lines("e.mic").empty());
    EXPECT_EQ(ns + ne, 0);
}

TEST_F(MicroFile, TheHeaderNamesThePhaseWithinThirtyCharactersAndItsUnit) {
    for (int unit : {0, 1, 2}) {
        SCOPED_TRACE(unit);
        qp::ixunit(1) = unit;
        ASSERT_EQ(ktr::open_unit(29, path("h.mic"), "replace"), 0);
        fco::micro_comment(1, 1);
        ktr::close_unit(29);
        const std::vector<std::string> h = file_lines("h.mic");
        EXPECT_EQ(h[0], unit == 1 ? "!  MICRO-STRUCTURAL ANALYSIS FROM QUELMARK (Time of Flight)"
                                   : "!  MICRO-STRUCTURAL ANALYSIS FROM QUELMARK (Constant Wavelength)");
        EXPECT_EQ(h[1], "!  " + std::string(h[0].size() - 3, '='));
        EXPECT_EQ(h[2], "!  Pattern No:  1 Phase No.:   1 A phase whose name is longer t");
        EXPECT_EQ(h.back(), "!    s=1/d     HGo       HGi       HLo       HLi       betaG     betaL      beta    betaVo"
                            "  App-size Max-strain    h     k     l  twtet/TOF   HpVo     eta     Icalc     Iobs   Beta_TCH");
        // The model lines of the unit: six for 2theta and time of flight, none otherwise.
        EXPECT_EQ(h.size(), unit == 2 ? 45u : 51u);
        if (unit == 1) {
            EXPECT_EQ(h[37], "!              FWHM^2 (G-size) = Hgz^2 = Iso_gsiz d^4");
        }
    }
}

TEST_F(MicroFile, TheAveragesOrWhyTheyCannotBeCalculated) {
    struct row {
        int npro, unit;
        fco::micro_sums_type sums;
        std::vector<std::string> tail;
    };
    fco::micro_sums_type both;
    // Two sizes 1460 and 1540: mean 1500, sd 40; two strains 10 and 14: mean 12, sd 2.
    both.size = 3000.0f;
    both.n_size = 2;
    both.size2 = 1460.0f * 1460.0f + 1540.0f * 1540.0f;
    both.strain = 24.0f;
    both.strain2 = 100.0f + 196.0f;
    both.n_strain = 2;
    fco::micro_sums_type strain_only = both;
    strain_only.n_size = 0;
    const row rows[] = {
        {7, 0, both,
         {"", "  Average apparent size   and standard deviation (anisotropy):   1500.00 (    40.00)",
          "  Average maximum strain and standard deviation (anisotropy):   12.0000 (   2.0000)"}},
        {5, 1, strain_only,
         {"", "  Average apparent size cannot be calculated (no size broadening)! ",
          "  Possible reasons: (1) The broadening of reflections is resolution limited",
          "                    (2) No size parameter has been refined",
          "                    (3) The resolution function is not properly given",
          "  Average maximum strain and standard deviation (anisotropy):   12.0000 (   2.0000)"}},
        {7, 0, fco::micro_sums_type{},
         {"", "  Average apparent size cannot be calculated (no size broadening)! ",
          "  Possible reasons: (1) The broadening of reflections is resolution limited",
          "                    (2) No size parameter has been refined",
          "                    (3) The resolution function is not properly given", "",
          "  Average apparent strain cannot be calculated! ",
          "  Possible reasons: (1) The broadening of reflections is resolution limited",
          "                    (2) No strain parameter has been refined",
          "                    (3) The resolution function is not properly given"}},
        {5, 0, both, {}}, // profile 5 at constant wavelength: no averages
    };
    for (const row& c : rows) {
        qp::npro(1, 1) = c.npro;
        qp::ixunit(1) = c.unit;
        ASSERT_EQ(ktr::open_unit(29, path("a.mic"), "replace"), 0);
        ktr::write_line(29, "first");
        fco::micro_close(1, 1, c.sums);
        EXPECT_FALSE(ktr::unit_opened(29));
        const std::vector<std::string> l = file_lines("a.mic");
        EXPECT_EQ(std::vector<std::string>(l.begin() + 1, l.end()), c.tail);
    }
}

TEST_F(MicroFile, AViewerPhaseDrawsTheSurfacesItsReflectionsGive) {
    qp::jview(1) = 5;
    qp::npro(1, 1) = 7;
    qi::filenam = "v";
    krsl_crystallographic_symmetry::set_spacegroup("P m -3 m", qp::spgr(1));
    krsl_crystal_metrics::set_crystal_cell({4, 4, 4}, {90, 90, 90}, qp::cellp(1));
    fco::micro_sums_type s;
    s.n_size = 1;
    s.size = s.size2 = 1.0f;
    s.size_largest = s.size_below = 800.0f;
    ASSERT_EQ(ktr::open_unit(29, path("v.mic"), "replace"), 0);
    fco::micro_close(1, 1, s);
    // A size from one reflection, no strain: the size surface only.
    EXPECT_TRUE(std::filesystem::exists(dir / "v_size_1.siz"));
    EXPECT_TRUE(std::filesystem::exists(dir / "v_size_1.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir / "v_strain_1.str"));
    for (const std::string& l : listing()) EXPECT_EQ(l.find("Not written"), std::string::npos) << l;
    qp::jview(1) = 0;
}

} // namespace

// ---- the file of each phase in the final pass ------------------------------------------------

namespace {

class MicroPass : public quelmark_test::bragg_test {
protected:
    // Two isolated Gaussians; with two phases the second belongs to phase 2.
    void model(bool two_phases) {
        make_model(201, 20.0f, 0.02f, 10.0f, {{21.005f, 0.2f, 1000.0f, 1200.0f}, {23.005f, 0.2f, 500.0f, 450.0f}});
        qi::filenam = "run";
        qp::npro(1, 1) = 7;
        qp::par(1, 3, 1) = 0.01f;  // U: strain
        qp::par(1, 16, 1) = 0.03f; // Y: size
        for (int j = 1; j <= 2; ++j) {
            qp::ggi(j, 1) = 0.01f;
            qp::cci(j, 1) = 0.05f;
            qp::gam(j, 1) = 0.3f;
        }
        if (!two_phases) return;
        qp::nphase = 2;
        for (int k = 1; k <= qp::MPAR; ++k) qp::par(2, k, 1) = qp::par(1, k, 1);
        qp::npro(2, 1) = 7;
        qp::jcontr(2, 1) = 1;
        qp::jbt(2) = qp::isym(2) = qp::nvk(2) = 0;
        qp::gshubnikov(2) = qp::suppress(2) = qp::sup_spc(2) = qp::mag_only(2) = false;
        qp::ocf(2) = 1.0f;
        qp::ipc(2) = 1;
        qp::phsnm(2) = "Second phase";
        qp::num_refl(1, 1) = qp::num_refl(2, 1) = 1;
        qp::irefs(2, 1) = reflections_mod::encode_irefs(2, 1, 2, 1, 0);
    }
};

TEST_F(MicroPass, OneFilePerPhaseOfAPatternWithAResolutionFile) {
    for (bool two : {false, true}) {
        for (int res : {0, 1}) {
            SCOPED_TRACE(std::string(two ? "two phases" : "one phase") + ", Res " + std::to_string(res));
            for (const char* f : {"run1.mic", "run2.mic"}) std::filesystem::remove(dir / f);
            model(two);
            qp::ireso(1) = res;
            add_background();
            qm_final_calc_out::final_pass(1, 0.0f);
            EXPECT_EQ(std::filesystem::exists(dir / "run1.mic"), res == 1);
            EXPECT_EQ(std::filesystem::exists(dir / "run2.mic"), res == 1 && two);
            if (res == 0) continue;
            EXPECT_FALSE(krsl_text_records::unit_opened(29));
            // Header, one line per listed reflection of the phase, the averages.
            for (int p = 1; p <= (two ? 2 : 1); ++p) {
                const std::vector<std::string> l = file_lines("run" + std::to_string(p) + ".mic");
                ASSERT_GT(l.size(), 51u);
                const std::string head = p == 1 ? "!  Pattern No:  1 Phase No.:   1 Gaussian test phase"
                                                : "!  Pattern No:  1 Phase No.:   2 Second phase";
                EXPECT_EQ(l[2].rfind(head, 0), 0u) << l[2];
                const std::size_t rows = (two ? 1u : 2u);
                EXPECT_EQ(l.size(), 51u + rows + 3u); // the averages: an empty line and two lines
                EXPECT_EQ(l[51].rfind("    0.", 0), 0u) << l[51];
            }
        }
    }
}

} // namespace
