// The Laue data: the Chebyshev terms against numpy's, the flux and the
// efficiency at lambda_norm, the relative derivatives of the flux, the
// efficiency and the extinction by central differences, the Lorentz factor
// 4 (d/lambda)^2, the packed code through the reader, the refusals of the
// intensity and histogram files naming file and line, the clearing between
// runs, and the independent reflections and the assignment of the
// measurements against cctbx's unique set.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "reflections/QM_Reflections_Integ_Shared.h"
#include "laue/QM_Laue.h"
#include "io/QM_InOut.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "refinement/test_refinement_support.h"
#include "refinement/superspace_phase_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ql = qm_laue;
namespace ktr = krsl_text_records;
using hkl_t = std::tuple<int, int, int>;

class LaueData : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        size(600, 500);
        catch_messages();
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    }
    void TearDown() override {
        qp::deriv.deallocate();
        for (int f = 1; f <= qp::NPHT; ++f) qp::sup_spc(f) = false; // a modulated phase of a test
        ql::start_laue_run();
        run_folder_test::TearDown();
    }
    static void size(int maxpoint, int maxreflx) {
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = maxpoint;
        qp::maxreflx = maxreflx;
        qp::maxparam = 40;
        qp::maxoverl = 4;
        qp::allocate_arrays();
        qp::deriv.deallocate();
        qp::deriv.allocate(1, 40, 0.0f);
        qp::nphase = 1;
        qp::ixunit(1) = 10;
        qp::jcontr(1, 1) = 1;
        qi::cry_pat(1) = true;
        qp::n_lsets(1) = 1;
        qp::n_lambd(1) = 1;
        qp::n_labs(1) = 0;
        qp::n_leff(1) = 1;
        qp::lambda_min(1) = 0.8f;
        qp::lambda_max(1) = 3.2f;
        qp::lambda_norm(1) = 1.6f;
        qp::delta_sintl(1) = 0.01f;
        qp::thmin(1) = 0.05f;
        qp::thmax(1) = 0.6f;
        qp::multi_phase(1) = false;
        for (int f = 1; f <= qp::NPHT; ++f) {
            qp::nvk(f) = 0;
            qp::jbt(f) = 0;
            qp::mag_grp(f) = false;
            qp::nmagr(f) = 0;
            qp::iextinc(f) = 0;
            qp::dlim(f, 1) = 0.0f;
            qp::rmub(f, 1) = 0.0f;
        }
        ql::start_laue_run();
        phase(1, "F m -3 m", {5.6402f, 5.6402f, 5.6402f}, {90.0f, 90.0f, 90.0f});
    }
    static void phase(int f, const std::string& symbol, std::array<float, 3> a, std::array<float, 3> b) {
        krsl_crystallographic_symmetry::set_spacegroup(symbol, qp::spgr(f));
        ql::vec3_sp l, g;
        for (int i = 1; i <= 3; ++i) {
            l(i) = a[i - 1];
            g(i) = b[i - 1];
        }
        krsl_crystal_metrics::set_crystal_cell(l, g, qp::cellp(f));
    }
    void files(const std::vector<std::string>& texts) {
        qp::n_lsets(1) = static_cast<int>(texts.size());
        qp::laue_files.deallocate();
        qp::laue_files.allocate(1, std::max<long>(1, texts.size()), 1, qp::NPATT);
        for (std::size_t k = 0; k < texts.size(); ++k) {
            const std::string name = "set" + std::to_string(k + 1) + ".int";
            write(name, texts[k]);
            qp::laue_files(static_cast<long>(k + 1), 1) = name;
        }
    }
    // The run stops (exit status 1) with a message holding the text.
    template <class F>
    void stops_with(F&& f, const std::string& text) {
        EXPECT_EXIT(
            {
                f();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "");
        bool found = false;
        for (const std::string& l : messages()) found = found || l.find(text) != std::string::npos;
        EXPECT_TRUE(found) << text << [&] { std::string all; for (const std::string& l : messages()) all += "\n" + l; return all; }();
    }
    static std::string fixture(const std::string& name) { return std::string(KRSL_FIXTURE_DIR) + "/laue/" + name; }
    // A file text and the message that refuses it.
    struct refusal {
        std::string text, message;
    };
    // Each text read as the one intensity file of a new run stops the run
    // with its message.
    template <class Rows>
    void each_refused(const Rows& rows) {
        for (const refusal& r : rows) {
            SCOPED_TRACE(r.message);
            files({r.text});
            catch_messages();
            ql::start_laue_run();
            stops_with([] { ql::read_laue_intensities(1, 1); }, r.message);
        }
    }
};

// numpy's T_k(x) - T_k(xn), k = 1 .. 12.
TEST_F(LaueData, ChebyshevTermsAgainstNumpy) {
    std::ifstream in(fixture("chebyshev_terms.txt"));
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        float lmin, lmax, lnorm, lambda;
        s >> lmin >> lmax >> lnorm >> lambda;
        qp::lambda_min(1) = lmin;
        qp::lambda_max(1) = lmax;
        qp::lambda_norm(1) = lnorm;
        float u[12];
        ql::chebyshev_terms(1, lambda, 12, u);
        for (int k = 0; k < 12; ++k) {
            double ref;
            s >> ref;
            EXPECT_NEAR(u[k], ref, 2e-5) << line << " k=" << k + 1;
        }
        ++rows;
    }
    EXPECT_EQ(rows, 21);
}

// At lambda_norm the flux and the efficiency are 1 whatever the
// coefficients, with zero derivatives; efficiency kind 0 at beta = 60
// degrees is 2; a first Chebyshev coefficient 0 leaves the flux at 1.
TEST_F(LaueData, FluxAndEfficiencyAreOneAtTheNormalisationWavelength) {
    for (int k = 1; k <= 60; ++k) qp::glb(40 + k, 1) = 0.3f / k;
    for (int k = 1; k <= 12; ++k) {
        qp::glb(k, 1) = 0.2f - 0.03f * k;
        qp::lglb(k, 1) = k;
    }
    for (int k = 1; k <= 10; ++k) qp::lglb(40 + k, 1) = 12 + k;
    qp::deriv.fill(7.0f);
    EXPECT_NEAR(ql::incident_flux(1, 1.6f), 1.0f, 1e-5);
    EXPECT_NEAR(ql::detector_efficiency(1, 1.6f, 0.7f), 1.0f, 1e-5);
    for (int n = 1; n <= 22; ++n) EXPECT_NEAR(qp::deriv(n), 0.0f, 1e-5) << n;
    EXPECT_NEAR(qp::deriv(23), 7.0f, 0.0f); // not a parameter of the two
    EXPECT_GT(std::fabs(ql::incident_flux(1, 2.5f) - 1.0f), 0.01f);
    // A first coefficient of 0 ends the series of coefficients that are
    // not refined; a refined one at 0 keeps its term and its derivative,
    // and so do the refined ones after it.
    qp::glb(41, 1) = 0.0f;
    for (int k = 1; k <= 10; ++k) qp::lglb(40 + k, 1) = 0;
    EXPECT_FLOAT_EQ(ql::incident_flux(1, 2.5f), 1.0f);
    qp::lglb(41, 1) = 13;
    qp::deriv.fill(0.0f);
    const float phi = ql::incident_flux(1, 2.5f);
    EXPECT_FLOAT_EQ(phi, 1.0f);
    EXPECT_GT(std::fabs(qp::deriv(13)), 0.1f);
    qp::lglb(43, 1) = 15;
    qp::deriv.fill(0.0f);
    float u[3];
    ql::chebyshev_terms(1, 2.5f, 3, u);
    EXPECT_NEAR(ql::incident_flux(1, 2.5f), std::exp(-(qp::glb(42, 1) * u[1] + qp::glb(43, 1) * u[2])), 1e-5);
    EXPECT_NEAR(qp::deriv(13), -u[0], 1e-5);
    EXPECT_NEAR(qp::deriv(15), -u[2], 1e-5);
    for (int k = 1; k <= 10; ++k) qp::lglb(40 + k, 1) = 0;
    qp::n_leff(1) = 0;
    EXPECT_NEAR(ql::detector_efficiency(1, 2.0f, std::cos(60.0f * 3.14159265f / 180.0f)), 2.0f, 1e-5);
    qp::n_leff(1) = 3;
    EXPECT_FLOAT_EQ(ql::detector_efficiency(1, 2.0f, 0.5f), 1.0f);
}

// The relative derivatives against central differences of the logarithm.
TEST_F(LaueData, RelativeDerivativesByCentralDifferences) {
    const float lambda = 2.3f, cosb = 0.8f;
    for (int k = 1; k <= 5; ++k) {
        qp::glb(40 + k, 1) = 0.2f * (k % 2 ? 1.0f : -1.0f) / k;
        qp::lglb(40 + k, 1) = k;
    }
    for (int k = 1; k <= 12; ++k) {
        qp::glb(k, 1) = 0.05f * k;
        qp::lglb(k, 1) = 10 + k;
    }
    auto check = [&](auto value, float& slot, int n) {
        qp::deriv.fill(0.0f);
        value();
        const float analytic = qp::deriv(n);
        const float keep = slot, h = 1e-3f;
        slot = keep + h;
        const double up = std::log(double(value()));
        slot = keep - h;
        const double down = std::log(double(value()));
        slot = keep;
        EXPECT_NEAR(analytic, (up - down) / (2.0 * h), 2e-3) << "parameter " << n;
    };
    auto flux = [&] { return ql::incident_flux(1, lambda); };
    auto eff = [&] { return ql::detector_efficiency(1, lambda, cosb); };
    for (int k = 1; k <= 5; ++k) check(flux, qp::glb(40 + k, 1), k);
    for (int k = 1; k <= 12; ++k) check(eff, qp::glb(k, 1), 10 + k);
    // A table of four points; at the first point all goes to its parameter.
    qp::n_lambd(1) = 4;
    const float w[4] = {0.8f, 1.5f, 2.4f, 3.2f}, g[4] = {1.0f, 2.0f, 1.5f, 0.7f};
    for (int i = 1; i <= 4; ++i) {
        qp::pos(i, 1) = w[i - 1];
        qp::glb(40 + i, 1) = g[i - 1];
        qp::lglb(40 + i, 1) = i;
    }
    for (int i = 2; i <= 3; ++i) check(flux, qp::glb(40 + i, 1), i);
    float phi, w1, w2;
    int n1, n2;
    bool ok;
    ql::incident_spectrum_interpolate(1, 0.8f, phi, n1, w1, n2, w2, ok);
    EXPECT_TRUE(ok);
    EXPECT_FLOAT_EQ(phi, 1.0f);
    EXPECT_EQ(n1, 1);
    EXPECT_FLOAT_EQ(w1, 1.0f);
    EXPECT_FLOAT_EQ(w2, 0.0f);
    ql::incident_spectrum_interpolate(1, 3.2f, phi, n1, w1, n2, w2, ok);
    EXPECT_FLOAT_EQ(phi, 0.7f);
    EXPECT_EQ(n2, 4);
    EXPECT_FLOAT_EQ(w2, 1.0f);
    ql::incident_spectrum_interpolate(1, 3.3f, phi, n1, w1, n2, w2, ok);
    EXPECT_FALSE(ok);
    EXPECT_FLOAT_EQ(phi, 1.0f);
}

// A refined Chebyshev coefficient that is still 0 (a spectrum refined from
// a flat start) leaves the flux as it is and keeps its derivative; one that
// is 0 and not refined still ends the series.
TEST_F(LaueData, RefinedZeroCoefficientKeepsItsDerivative) {
    const float lambda = 2.3f;
    for (int k = 41; k <= 100; ++k) {
        qp::glb(k, 1) = 0.0f;
        qp::lglb(k, 1) = 0;
    }
    qp::glb(41, 1) = 0.3f;
    qp::glb(42, 1) = -0.1f;
    const float flat = ql::incident_flux(1, lambda);
    qp::lglb(43, 1) = 3;
    qp::lglb(44, 1) = 4;
    qp::deriv.fill(0.0f);
    EXPECT_FLOAT_EQ(ql::incident_flux(1, lambda), flat);
    float u[3];
    ql::chebyshev_terms(1, lambda, 3, u);
    EXPECT_NE(u[2], 0.0f);
    EXPECT_FLOAT_EQ(qp::deriv(3), -u[2]);
    float u4[4];
    ql::chebyshev_terms(1, lambda, 4, u4);
    EXPECT_FLOAT_EQ(qp::deriv(4), -u4[3]);
    // The derivative of the logarithm by central differences around 0.
    const float h = 1e-3f;
    qp::glb(43, 1) = h;
    const double up = std::log(double(ql::incident_flux(1, lambda)));
    qp::glb(43, 1) = -h;
    const double down = std::log(double(ql::incident_flux(1, lambda)));
    qp::glb(43, 1) = 0.0f;
    EXPECT_NEAR(qp::deriv(3), (up - down) / (2.0 * h), 2e-3);
    // glb(41) 0 and not refined: the flux is 1 whatever follows.
    qp::glb(41, 1) = 0.0f;
    qp::lglb(41, 1) = 0;
    EXPECT_FLOAT_EQ(ql::incident_flux(1, lambda), 1.0f);
}

// A pattern without a spectrum model (kind 0, here monochromatic data) has
// no wavelength range: no measurement is excluded by it, and the histogram
// of the wavelengths spans the measured ones.  Blank lines are passed over.
TEST_F(LaueData, PatternWithoutSpectrumKeepsEveryWavelength) {
    qp::n_lambd(1) = 0;
    qp::n_leff(1) = 0;
    qp::lambda_min(1) = 0.0f; // as the control-file block leaves them
    qp::lambda_max(1) = 0.0f;
    files({"title\n"
           " 2 0 0 100 5 0 2.8201 0 20 0.84 0 0\n"
           "\n"
           " 1 1 1 50 4 0 3.2563 0 0 0.90 0 0\n"
           "   \n"
           " 2 2 0 30 3 0 1.9941 0 0 0.87 0 0\n"
           "\n"});
    ql::read_laue_intensities(1, 1);
    ASSERT_EQ(qp::nobs(1, 1), 3);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(qp::icod(qp::maxreflx - n, 1), 1) << n;
    EXPECT_EQ(qp::nobserv(1, 1), 3);
    ::testing::internal::CaptureStdout();
    ql::gen_independent_laue_reflect();
    ktr::flush_unit(6);
    ::testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(ql::wavelength_histogram.w(1), 0.84f);
    EXPECT_NEAR(ql::wavelength_histogram.w(100), 0.90f, 1e-6);
    EXPECT_EQ(ql::wavelength_histogram.n(1), 1);
    EXPECT_EQ(ql::wavelength_histogram.n(100), 1);
    const std::vector<std::string> hist = file_lines(ql::wavelength_histogram_file(1));
    ASSERT_FALSE(hist.empty());
    EXPECT_EQ(hist[0].rfind("     0.84000", 0), 0u) << hist[0];
}

// The single-phase intensity file of a Laue phase that is not phase 1 (a
// powder phase before it, in no Laue pattern): its measurements carry its
// phase and are assigned to its independent reflections.
TEST_F(LaueData, SinglePhaseFileOfALaterPhaseIsAssigned) {
    qp::nphase = 2;
    qp::jcontr(1, 1) = 0;
    qp::jcontr(2, 1) = 1;
    qp::nobs(1, 1) = 0;
    qp::num_refl(1, 1) = 0;
    qp::num_refl(2, 1) = 0;
    phase(1, "P 1", {4, 5, 6}, {90, 90, 90});
    phase(2, "F m -3 m", {5.6402f, 5.6402f, 5.6402f}, {90.0f, 90.0f, 90.0f});
    files({"title\n 2 0 0 100 5 0 2.8201 0 20 1.2 0 0\n 1 1 1 50 4 0 3.2563 0 0 2.5 0 0\n"
           " 0 2 2 30 3 0 1.9941 0 0 0.9 0 0\n"});
    ql::read_laue_intensities(1, 2);
    ASSERT_EQ(qp::nobs(2, 1), 3);
    ::testing::internal::CaptureStdout();
    ql::gen_independent_laue_reflect();
    ktr::flush_unit(6);
    ::testing::internal::GetCapturedStdout();
    ASSERT_GT(ql::n_ind_ref(2), 0);
    EXPECT_EQ(ql::l_column(2), 1);
    for (int n = 0; n < 3; ++n) {
        const int r = qp::maxreflx - n;
        EXPECT_EQ(qp::code_ph(r, 1), 2) << n;
        EXPECT_EQ(ql::laue_phase(qp::irefs(r, 1)), 2) << n;
        EXPECT_GT(qp::kr(r, 1), 0) << n;
    }
    EXPECT_EQ(ql::n_assigned, 3);
}

// The Lorentz factor 4 (d/lambda)^2 of every stored measurement, and the
// correction of a pattern with flux and efficiency 1 equal to it; the
// extinction derivatives by central differences and the anisotropic form
// clamped at 0.
TEST_F(LaueData, LorentzFactorAndExtinction) {
    files({"title\n 2 0 0 100 5 0 2.8201 0 20 1.2 0 0\n 1 1 1 50 4 0 3.2563 0 0 2.5 0 0\n"
           "! comment\n 2 2 0 30 3 0 1.9941 0 45 0.9 0 0\n 0 0 0 0 0 0 0 0 0 0 0 0\n 4 0 0 1 1 0 1 0 0 1 0 0\n"});
    ql::read_laue_intensities(1, 1);
    ASSERT_EQ(qp::nobs(1, 1), 3);
    const float d[3] = {2.8201f, 3.2563f, 1.9941f}, l[3] = {1.2f, 2.5f, 0.9f};
    for (int n = 0; n < 3; ++n) {
        const int r = qp::maxreflx - n;
        EXPECT_NEAR(qp::refs(r, 3, 1), 4.0 * std::pow(double(d[n]) / l[n], 2), 1e-4 * qp::refs(r, 3, 1));
        EXPECT_FLOAT_EQ(qp::refs(r, 4, 1), 0.5f / d[n]);
        EXPECT_EQ(qp::iww(r, 1), 1);
        EXPECT_EQ(qp::icod(r, 1), 1);
    }
    // No spectrum, efficiency kind 2 (1), absorption model 1 (not monochromatic).
    qp::n_lambd(1) = 0;
    qp::n_leff(1) = 2;
    qp::n_labs(1) = 1;
    ql::vec3_sp h;
    h(1) = 2;
    h(2) = 0;
    h(3) = 0;
    ql::i_dim = 3;
    for (auto* a : {&ql::d_flux, &ql::d_eff, &ql::d_ext, &ql::d_abs, &ql::d_wave}) {
        a->deallocate();
        a->allocate(1, 3, 1.0f);
    }
    ql::d_ihkl.deallocate();
    ql::d_ihkl.allocate(1, 3, 1, 3, 0);
    const int r = qp::maxreflx;
    ql::correct_int_laue(1, r, 1, h, 0.5f / d[0], l[0], 100.0f, 1);
    EXPECT_FLOAT_EQ(qp::corr(r, 1), qp::refs(r, 3, 1));
    EXPECT_EQ(ql::d_ihkl(1, 1), 2);
    // Isotropic extinction, derivative by central differences; a negative
    // coefficient becomes 1e-5.
    qp::iextinc(1) = 1;
    qp::par(1, 13, 1) = 0.4f;
    qp::lpar(1, 13, 1) = 5;
    auto ext = [&] {
        ql::correct_int_laue(1, r, 1, h, 0.5f / d[0], l[0], 1000.0f, 1);
        return qp::corr(r, 1);
    };
    qp::deriv.fill(0.0f);
    ext();
    const float a = qp::deriv(5);
    float& e = qp::par(1, 13, 1);
    e = 0.401f;
    const double up = std::log(double(ext()));
    e = 0.399f;
    const double down = std::log(double(ext()));
    EXPECT_NEAR(a, (up - down) / 0.002, 1e-3);
    EXPECT_LT(ql::d_ext(1), 1.0f);
    e = -0.5f;
    ext();
    EXPECT_FLOAT_EQ(qp::par(1, 13, 1), 1.0e-5f);
    // Anisotropic with a negative quadratic form: no extinction, no NaN.
    qp::iextinc(1) = 4;
    for (int j = 13; j <= 18; ++j) qp::par(1, j, 1) = j == 13 ? -2.0f : 0.0f;
    ext();
    EXPECT_FALSE(std::isnan(qp::corr(r, 1)));
    EXPECT_FLOAT_EQ(qp::corr(r, 1), qp::refs(r, 3, 1));
    EXPECT_FLOAT_EQ(ql::d_ext(1), 1.0f);
}

// The tags: forbidden (excluded, with its listing line), outside the
// wavelength range (excluded, limits inside), magnetic only (kept); sigma 0
// becomes 2; d below dmin takes no slot; the sums count observations only.
TEST_F(LaueData, TagsAndStatistics) {
    qp::lambda_min(1) = 1.0f;
    qp::lambda_max(1) = 2.0f;
    qp::dlim(1, 1) = 1.0f;
    files({"title\n"
           " 1 0 0 9 1 0 5.6402 0 0 1.5 0 0\n"   // forbidden in F m -3 m
           " 2 0 0 16 0 0 2.8201 0 0 1.0 0 0\n"  // at lambda_min, sigma 0
           " 2 2 0 25 1 0 1.9941 0 0 2.5 0 0\n"  // beyond lambda_max
           " 4 4 4 36 1 0 0.8141 0 0 1.5 0 0\n"  // d below dmin: skipped
           " 1 1 1 49 1 0 3.2563 0 0 2.0 0 0\n"}); // at lambda_max
    ql::read_laue_intensities(1, 1);
    ASSERT_EQ(qp::nobs(1, 1), 4);
    const int r = qp::maxreflx;
    EXPECT_EQ(qp::icod(r, 1), 0);
    EXPECT_EQ(qp::icod(r - 1, 1), 1);
    EXPECT_FLOAT_EQ(qp::sigm(r - 1, 1), 2.0f);
    EXPECT_EQ(qp::icod(r - 2, 1), 0);
    EXPECT_EQ(qp::icod(r - 3, 1), 1);
    EXPECT_EQ(qp::nobserv(1, 1), 2);
    EXPECT_FLOAT_EQ(qp::sumif2(1, 1), 16.0f + 49.0f);
    EXPECT_FLOAT_EQ(qp::sumif(1, 1), 4.0f + 7.0f);
    EXPECT_FLOAT_EQ(qp::meanvar(1, 1), (4.0f + 1.0f) / 2.0f);
    ktr::close_unit(7);
    const std::vector<std::string> l = file_lines("listing.txt");
    bool forbidden = false, outside = false;
    for (const std::string& x : l) {
        forbidden = forbidden || x.find(" -> Reflection: (   1   0   0) with intensity:        9.00(        1.00)  of set "
                                        " 1 is forbidden (excluded)") != std::string::npos;
        outside = outside || x.find("outside then considered wavelength range. Observed Lambda = 2.50000") !=
                                 std::string::npos;
    }
    EXPECT_TRUE(forbidden);
    EXPECT_TRUE(outside);
    // The same forbidden reflection of a phase with a magnetic group: kept.
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    qp::mag_grp(1) = true;
    ql::start_laue_run();
    ql::read_laue_intensities(1, 1);
    EXPECT_EQ(qp::icod(r, 1), -1);
    EXPECT_EQ(qp::nobserv(1, 1), 3);
}

// Each set is a scale group: a used measurement of set j is tagged j, one
// kept for a magnetic contribution only -j, an excluded one 0.
TEST_F(LaueData, TagsCarryTheScaleGroupOfTheSet) {
    qp::lambda_min(1) = 1.0f;
    qp::lambda_max(1) = 2.0f;
    files({"title\n 2 0 0 16 1 0 2.8201 0 0 1.2 0 0\n",
           "title\n 1 1 1 49 1 0 3.2563 0 0 1.5 0 0\n"
           " 1 0 0 9 1 0 5.6402 0 0 1.5 0 0\n"     // forbidden in F m -3 m
           " 2 2 0 25 1 0 1.9941 0 0 2.5 0 0\n"}); // beyond lambda_max
    ql::read_laue_intensities(1, 1);
    ASSERT_EQ(qp::nobs(1, 1), 4);
    const int r = qp::maxreflx;
    const int want[4] = {1, 2, 0, 0};
    for (int n = 0; n < 4; ++n) EXPECT_EQ(qp::icod(r - n, 1), want[n]) << n;
    qp::mag_grp(1) = true;
    ql::start_laue_run();
    ql::read_laue_intensities(1, 1);
    EXPECT_EQ(qp::icod(r - 2, 1), -2);
    EXPECT_EQ(qp::iww(r - 2, 1), 2);
}

// The packed code of h, k, l in -128 .. 127 and of phases 1 to 16, through
// the reader of a multiphase pattern; set numbers continue across files.
TEST_F(LaueData, PackedCodeOfIndicesAndPhasesThroughTheReader) {
    qp::nphase = 16;
    for (int f = 2; f <= 16; ++f) phase(f, "P 1", {5, 6, 7}, {90, 90, 90});
    qp::multi_phase(1) = true;
    qp::n_lambd(1) = 0;
    std::string a = "title\n", b = "title\n";
    std::vector<std::tuple<int, int, int, int>> want;
    for (int f = 1; f <= 16; ++f) {
        const int h = f % 2 ? -128 : 127, k = f % 3 ? 127 : -128, l = f - 9;
        (f <= 8 ? a : b) += ktr::format("(3i5,a,i3,a)", h, k, l, " 10 1 0 2.0 0 0 1.5 0 0 ", f, ".0\n");
        want.emplace_back(h, k, l, f);
    }
    files({a, b});
    qp::lambda_min(1) = 0.5f;
    qp::lambda_max(1) = 3.0f;
    ql::read_laue_intensities(1, 1);
    ASSERT_EQ(qp::nobs(1, 1), 16);
    for (int n = 0; n < 16; ++n) {
        const int r = qp::maxreflx - n;
        const auto [h, k, l, f] = want[n];
        const ql::vec3_i v = ql::laue_indices(qp::irefs(r, 1));
        EXPECT_EQ(std::make_tuple(v(1), v(2), v(3)), std::make_tuple(h, k, l)) << n;
        EXPECT_EQ(ql::laue_phase(qp::irefs(r, 1)), f);
        EXPECT_EQ(qp::irefs(r, 1) < 0, f > 8);
        EXPECT_EQ(qp::code_ph(r, 1), f);
        EXPECT_EQ(qp::iww(r, 1), n < 8 ? 1 : 2);
    }
    // A later phase of the pattern stores nothing; a new run reads the files again.
    ql::read_laue_intensities(1, 2);
    EXPECT_EQ(qp::nobs(2, 1), 0);
    ql::start_laue_run();
    ql::read_laue_intensities(1, 1);
    EXPECT_EQ(qp::nobs(1, 1), 16);
}

TEST_F(LaueData, RefusalsNameTheFileAndTheLine) {
    const std::string good = " 2 0 0 100 5 0 2.8201 0 20 1.2 0 0\n";
    const refusal rows[] = {
        {"title\n" + good + " 1 1 1 50 4 zero 3.2 0 0 2.5 0 0\n", "set1.int, line 3: the line does not read"},
        {"title\n" + good + " 1 1\n", "set1.int, line 3: the line does not read"},
        {"title\n 200 0 0 100 5 0 2.8201 0 20 1.2 0 0\n", "set1.int, line 2: the indices h, k, l must lie in -128 .. 127"},
        {"", "set1.int: the Laue intensity file has no title line"},
        {"title\n! nothing\n", "set1.int, line 2: Zero reflections!! The Laue intensity files give no measurement"},
        // A line 0 0 0 ends the list: one before the measurements leaves none.
        {"title\n 0 0 0 100 5 0 2.8201 0 20 1.2 0 0\n" + good,
         "set1.int, line 2: Zero reflections!! The Laue intensity files give no measurement; the list of this one "
         "ends at this line"},
        // Numbers that are not finite (NaN in every agreement factor, a
        // wavelength of Inf): refused with the item.
        {"title\n 1 1 1 nan 4 0 3.2 0 0 2.5 0 0\n", "set1.int, line 2: the F2 NaN is not a finite number"},
        {"title\n 1 1 1 50 1e39 0 3.2 0 0 2.5 0 0\n", "set1.int, line 2: the sigma Inf is not a finite number"},
        {"title\n 1 1 1 50 4 0 3.2 0 0 inf 0 0\n", "set1.int, line 2: the wavelength Inf is not a finite number"},
        {"title\n 1 1 1 50 4 0 1e39 0 0 2.5 0 0\n", "set1.int, line 2: the d-spacing Inf is not a finite number"},
    };
    each_refused(rows);
    // More lines than the slots above the lists: refused at the line.
    size(600, 3);
    std::string many = "title\n";
    for (int k = 0; k < 4; ++k) many += good;
    files({many});
    catch_messages();
    stops_with([] { ql::read_laue_intensities(1, 1); }, "set1.int, line 5: more reflections than the 3");
    // Slots beyond the profile points of the run.
    size(2, 5);
    files({"title\n" + good});
    catch_messages();
    stops_with([] { ql::read_laue_intensities(1, 1); }, "beyond the 2 points of the run");
}

// A decimal comma ("5,37949" for a d-spacing) reads in free form as two
// numbers and shifts every value after it: a d-spacing so read was refused
// as one that must be positive or that Bragg's law gives no angle for, and
// a wavelength so read (2 for 2.36425, the digits after the comma taken as
// an auxiliary value) was kept.  Each is named as a decimal comma at its
// column.  A line whose values are all separated by commas reads.
TEST_F(LaueData, ADecimalCommaIsNamedAtItsColumn) {
    const std::string good = " 2 0 0 100 5 0 2.8201 0 20 1.2 0 0\n";
    const refusal rows[] = {
        {"title\n" + good + " 1 0 1 37.531 1.651 0 5,37949 0 44.992 2.36425 0 0\n",
         "set1.int, line 3: the line holds a decimal comma in column 24 (5,37949, write 5.37949)"},
        {"title\n 1 0 1 37.531 1.651 0 0,537949 0 44.992 0.36425 0 0\n",
         "set1.int, line 2: the line holds a decimal comma in column 24 (0,537949, write 0.537949)"},
        {"title\n 1 0 1 37.531 1.651 0 5.37949 0 44.992 2,36425 0 0\n",
         "set1.int, line 2: the line holds a decimal comma in column 41 (2,36425, write 2.36425)"},
        {"title\n 1 0 1 -37,5 1.651 0 5.37949 0 44.992 2.36425 0 0\n",
         "set1.int, line 2: the line holds a decimal comma in column 11 (-37,5, write -37.5)"},
    };
    each_refused(rows);
    files({"title\n2,0,0,100,5,0,2.8201,0,20,1.2,0,0\n1,1,1,50,4,0,3.2563,0,0,2.5,0,0\n"});
    ql::start_laue_run();
    ql::read_laue_intensities(1, 1);
    EXPECT_EQ(qp::nobs(1, 1), 2);
    // The first line's Lorentz factor 4 (d/lambda)^2, of d 2.8201 and lambda 1.2.
    EXPECT_NEAR(qp::refs(qp::maxreflx, 3, 1), 4.0f * (2.8201f / 1.2f) * (2.8201f / 1.2f), 1.0e-4f);
}

// A comma after a number with an exponent ends that number's field (free
// form reads 1.0E+02,5 as 100 and 5): no decimal comma, though the digits
// before the comma stand alone after the exponent's sign.  A decimal comma
// is still one with an exponent after it.
TEST(DecimalComma, ACommaAfterAnExponentEndsItsField) {
    const struct {
        const char* line;
        int column;
    } rows[] = {
        {" 2 0 0 1.0E+02,5 0 2.8201 0 20 1.2 0 0", 0},
        {" 2 0 0 100 5 0 2.8201 0 20 1.2e0,0 0", 0},
        {" 2 0 0 100 5 0 2.8201 0 20 1.2 0 1.D-3,0", 0},
        {" 1 0 1 37.531 1.651 0 5,37949 0 44.992 2.36425 0 0", 24},
        {" 1 0 1 37.531 1.651 0 5,379E-1 0", 24},
    };
    for (const auto& r : rows)
        EXPECT_EQ(reflections_mod::detail::decimal_comma(r.line, std::string_view(r.line).size()).column, r.column)
            << r.line;
}

// An F2 or a sigma whose square leaves single precision (a "1e38" typed
// into a field) is refused at its line: it used to be stored, and the run
// stopped on a divergence of the refinement that named no file.
TEST_F(LaueData, ObservationsWhoseSquaresOverflowAreRefusedWithTheirLine) {
    const std::string good = " 2 0 0 100 5 0 2.8201 0 20 1.2 0 0\n";
    const refusal rows[] = {
        {"title\n" + good + " 1 1 1 1e38 4 0 3.2 0 0 2.5 0 0\n",
         "set1.int, line 3: the F2 0.100000E+39 lies beyond 1.0E+15 in magnitude"},
        {"title\n 1 1 1 50 1e20 0 3.2 0 0 2.5 0 0\n", "set1.int, line 2: the sigma 0.100000E+21 lies above 1.0E+15"},
    };
    each_refused(rows);
}

// A d-spacing that no reflection can have: one that Bragg's law gives no
// angle for (d < lambda/2), one far beyond the longest cell edge (a
// d-spacing of 2147483648 A gave the measurement a Lorentz factor of 1e18,
// and the run ended normally with an RF2w of Inf), or one whose Lorentz
// factor leaves single precision; and an angle beta of 90 degrees or more
// from the detector normal, by whose cosine the detector efficiency divides
// (beta = 90 made the efficiency 1e15, and the run ended normally with a
// negative scale and an RF2w of 56800 %). Each is refused at its line. A
// d-spacing up to twice the longest edge (a start cell far from the
// refined one) is kept, made-up values of the other tests with it, and so
// is any beta where the efficiency does not use it.
TEST_F(LaueData, SpacingsAndAnglesOfNoMeasurementAreRefusedWithTheirLine) {
    const std::string good = " 2 0 0 100 5 0 2.8201 0 20 1.2 0 0\n";
    const refusal rows[] = {
        {"title\n" + good + " 1 1 1 50 4 0 2147483648 0 0 2.4 0 0\n",
         "set1.int, line 3: the d-spacing 0.214748E+10 is more than twice the longest cell edge of phase 1 "
         "(5.6402 A)"},
        {"title\n 1 1 1 50 4 0 11.3 0 0 2.4 0 0\n", "set1.int, line 2: the d-spacing 11.3000 is more than twice"},
        {"title\n 1 1 1 50 4 0 1.0 0 0 2.5 0 0\n",
         "set1.int, line 2: the d-spacing 1.00000 and the wavelength 2.50000 give sin(theta) = lambda/(2d) = "
         "1.25000, above 1"},
        {"title\n 1 1 1 50 4 0 1e-30 0 0 1.0 0 0\n", "set1.int, line 2: the d-spacing 0.100000E-29 and the"},
        {"title\n 1 1 1 50 4 0 5.0 0 0 1e-19 0 0\n",
         "set1.int, line 2: the d-spacing 5.00000 and the wavelength 0.100000E-18 give a Lorentz factor"},
        {"title\n" + good + " 1 1 1 50 4 0 3.2563 0 90 2.5 0 0\n",
         "set1.int, line 3: the angle beta 90.0000 lies 90 degrees or more from the detector normal"},
        {"title\n 1 1 1 50 4 0 3.2563 0 120 2.5 0 0\n",
         "set1.int, line 2: the angle beta 120.000 lies 90 degrees or more from the detector normal: the detector "
         "efficiency divides by cos(beta)"},
        {"title\n 1 1 1 50 4 0 3.2563 0 -270 2.5 0 0\n", "set1.int, line 2: the angle beta -270.000 lies 90"},
    };
    each_refused(rows);
    // At the limits: d = lambda/2 (theta 90 degrees), twice the edge, beta
    // just inside 90 degrees; and beta = 90 in a pattern whose efficiency is
    // 1 (kind 2) or that is monochromatic.
    qp::n_lambd(1) = 0;
    const std::string kept = "title\n 2 0 0 100 5 0 1.25 0 0 2.5 0 0\n 1 0 0 9 1 0 11.28 0 89.9 1.5 0 0\n";
    files({kept});
    ql::read_laue_intensities(1, 1);
    ASSERT_EQ(qp::nobs(1, 1), 2);
    EXPECT_FLOAT_EQ(qp::refs(qp::maxreflx, 3, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::refs(qp::maxreflx - 1, 4, 1), 0.5f / 11.28f);
    for (int kind : {2, 0}) {
        SCOPED_TRACE(kind);
        qp::n_leff(1) = kind;
        qp::n_labs(1) = 0;
        files({"title\n 1 1 1 50 4 0 3.2563 0 90 2.5 0 0\n"});
        ql::start_laue_run();
        ql::read_laue_intensities(1, 1);
        EXPECT_EQ(qp::nobs(1, 1), 1);
    }
}

// A modulated phase (P-1(00g), q = (0, 0, 0.3), the first-order set): its
// lines give h k l m, each an entry of its satellite list in reading order,
// the satellites apart in the sums; a satellite of no set of the phase, a
// line without its satellite index and a multiphase line of a modulated
// phase in the layout of an ordinary one are refused at their line.
TEST_F(LaueData, ModulatedPhaseMeasurementsAreEntriesOfItsSatelliteList) {
    superspace_phase("-x1,-x2,-x3,-x4", {{0.0f, 0.0f, 0.3f}}, {{1}}, {});
    qp::lambda_min(1) = 1.0f;
    qp::lambda_max(1) = 2.0f;
    files({"title\n"
           " 0 0 1 0 50 2 0 6.0 0 0 1.2 0 0\n"
           " 0 0 1 1 9 1 0 4.61538 0 0 1.5 0 0\n"
           " 0 0 -1 1 4 1 0 8.57143 0 0 1.5 0 0\n"});
    ql::read_laue_intensities(1, 1);
    ASSERT_EQ(qp::nobs(1, 1), 3);
    const auto& list = qp::supref(1, 1);
    ASSERT_EQ(list.nref, 3);
    const int r = qp::maxreflx;
    for (int e = 1; e <= 3; ++e) EXPECT_EQ(qp::ihkl(r - e + 1, 1), e) << e;
    EXPECT_EQ(list.ref(2).h(3), 1);
    EXPECT_EQ(list.ref(3).h(3), -1);
    EXPECT_EQ(list.ref(3).h(4), 1);
    EXPECT_FALSE(ql::laue_satellite(r, 1));
    EXPECT_TRUE(ql::laue_satellite(r - 1, 1));
    EXPECT_EQ(qp::nobserv_f(1, 1), 1);
    EXPECT_EQ(qp::nobserv_s(1, 1), 2);
    EXPECT_FLOAT_EQ(qp::sumif_s(1, 1), 3.0f + 2.0f);
    const refusal rows[] = {
        {"title\n 0 0 1 0 50 2 0 6.0 0 0 1.2 0 0\n 0 0 1 2 1 1 0 3.0 0 0 1.5 0 0\n",
         "set1.int, line 3:  The satellite reflection:    0   0   1   2 cannot be treated with the provided Q_coeff !"},
        {"title\n 0 0 1 50 2 0 6.0 0 0 1.2 0 0\n",
         "set1.int, line 2: the line does not read as h k l m1 F2 sigma aux d aux beta lambda aux aux"},
    };
    each_refused(rows);
    // Phase 2 modulated in a multiphase pattern of an ordinary phase 1: its
    // lines have no satellite index.
    superspace_phase("-x1,-x2,-x3,-x4", {{0.0f, 0.0f, 0.3f}}, {{1}}, {});
    qp::sup_spc(2) = true;
    qp::nvk(2) = 1;
    qp::sup_spc(1) = false;
    qp::nvk(1) = 0;
    qp::nphase = 2;
    qp::multi_phase(1) = true;
    phase(1, "F m -3 m", {5.6402f, 5.6402f, 5.6402f}, {90.0f, 90.0f, 90.0f});
    files({"title\n 2 0 0 16 1 0 2.8201 0 0 1.2 0 0 1.0\n 0 0 1 9 1 0 4.6 0 0 1.5 0 0 2.0\n"});
    catch_messages();
    ql::start_laue_run();
    stops_with([] { ql::read_laue_intensities(1, 1); },
               "set1.int, line 3: phase 2 is described in superspace with 1 modulation vectors; the lines of the file "
               "give 0 satellite indices");
}

TEST_F(LaueData, HistogramFileReadAndRefused) {
    size(1100, 500); // room for 600 fluxes below the 500 reflections
    qp::n_lsets(1) = 0;
    qp::n_lambd(1) = 2;
    qp::laue_histogram(1) = "flux.dat";
    std::string text = "TITLE of the spectrum\n! lambda flux\n";
    for (int i = 0; i < 500; ++i) text += ktr::format("(2f10.5)", 0.6f + 0.005f * i, 1.0f + 0.001f * i) + "\n";
    write("flux.dat", text);
    ql::laue_setup_report(1);
    EXPECT_EQ(qp::npoint_h(1), 500);
    EXPECT_FLOAT_EQ(qp::lambda_min(1), 0.6f);
    EXPECT_NEAR(qp::lambda_max(1), 0.6f + 0.005f * 499, 1e-5);
    EXPECT_NEAR(ql::incident_flux(1, 0.6025f), 1.0005f, 1e-4);
    write("flux.dat", "TIT\n 0.6 1.0\n 0.7 x\n");
    catch_messages();
    stops_with([] { ql::laue_setup_report(1); }, "flux.dat, line 3: this record of the histogram does not read");
    qp::laue_histogram(1) = "absent.dat";
    catch_messages();
    stops_with([] { ql::laue_setup_report(1); }, "absent.dat: the flux-versus-wavelength histogram file cannot be opened");
    // The fluxes share the background array with the magnetic F^2 of the
    // reflections, kept from slot MaxPOINT - MaxREFLX + 1 on: 12 points in
    // an array of 20 points of which the last 10 hold the reflections would
    // overwrite the first two; 10 points fit.
    for (int points : {12, 10}) {
        SCOPED_TRACE(points);
        size(20, 10);
        qp::n_lsets(1) = 0;
        qp::n_lambd(1) = 2;
        qp::laue_histogram(1) = "flux.dat";
        std::string h;
        for (int i = 0; i < points; ++i) h += ktr::format("(2f10.5)", 0.6f + 0.05f * i, 1.0f) + "\n";
        write("flux.dat", h);
        catch_messages();
        if (points == 12) {
            stops_with([] { ql::laue_setup_report(1); }, "flux.dat, line 12: the histogram holds 12 points, more than the 10");
        } else {
            ql::laue_setup_report(1);
            EXPECT_EQ(qp::npoint_h(1), 10);
        }
    }
}

// cctbx's unique set of a group and cell: orbits (all equivalents and
// Friedel mates) and measured equivalents with their orbit.
struct unique_reference {
    std::string symbol;
    std::array<float, 6> cell{};
    float smin = 0, smax = 0;
    std::vector<std::set<hkl_t>> orbits;
    std::vector<float> stl;
    std::vector<std::pair<hkl_t, int>> measured;
};

unique_reference load_unique(const std::string& file) {
    unique_reference u;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "G") {
            std::getline(s, u.symbol);
            u.symbol.erase(0, u.symbol.find_first_not_of(' '));
        } else if (tag == "C") {
            for (float& c : u.cell) s >> c;
        } else if (tag == "S") {
            s >> u.smin >> u.smax;
        } else if (tag == "U") {
            int h, k, l, n;
            float st;
            s >> h >> k >> l >> st >> n;
            std::set<hkl_t> o;
            for (int i = 0; i < n; ++i) {
                s >> h >> k >> l;
                o.insert({h, k, l});
            }
            u.orbits.push_back(o);
            u.stl.push_back(st);
        } else if (tag == "M") {
            int h, k, l, o;
            s >> h >> k >> l >> o;
            u.measured.push_back({{h, k, l}, o - 1});
        }
    }
    return u;
}

TEST_F(LaueData, IndependentReflectionsAndAssignmentsAgainstCctbx) {
    struct row {
        std::string file, symbol;
    } rows[] = {{"unique_r3.txt", "R -3"}, {"unique_p43212.txt", "P 43 21 2"}, {"unique_p21c.txt", "P 1 21/c 1"}};
    // In this order each set is larger than the one before: the arrays of a
    // run are sized by that run, not by the first one of the process.
    for (const row& rw : rows) {
        SCOPED_TRACE(rw.file);
        const unique_reference u = load_unique(fixture(rw.file));
        ASSERT_FALSE(u.orbits.empty());
        phase(1, rw.symbol, {u.cell[0], u.cell[1], u.cell[2]}, {u.cell[3], u.cell[4], u.cell[5]});
        qp::thmin(1) = u.smin;
        qp::thmax(1) = u.smax;
        qp::lambda_min(1) = 0.5f;
        qp::lambda_max(1) = 3.0f;
        qp::n_lambd(1) = 0;
        // The measurements, each twice (as itself and as its Friedel mate), in one file.
        std::string text = "title\n";
        for (const auto& [h, o] : u.measured) {
            const auto [a, b, c] = h;
            const float d = 0.5f / u.stl[o];
            for (int sgn : {1, -1})
                text += ktr::format("(3i5,a,f10.5,a)", sgn * a, sgn * b, sgn * c, " 10 1 0 ", d, " 0 0 1.5 0 0\n");
        }
        files({text});
        ql::start_laue_run();
        ql::read_laue_intensities(1, 1);
        ASSERT_EQ(qp::nobs(1, 1), static_cast<int>(2 * u.measured.size()));
        ::testing::internal::CaptureStdout();
        ql::gen_independent_laue_reflect();
        ktr::flush_unit(6);
        const std::string console = ::testing::internal::GetCapturedStdout();
        // The same number of independent reflections, one in each orbit.
        ASSERT_EQ(ql::n_ind_ref(1), static_cast<int>(u.orbits.size()));
        std::map<hkl_t, int> orbit_of;
        for (std::size_t o = 0; o < u.orbits.size(); ++o)
            for (const hkl_t& h : u.orbits[o]) orbit_of[h] = static_cast<int>(o);
        std::set<int> hit;
        std::vector<int> orbit_of_j(ql::n_ind_ref(1) + 1, -1);
        for (int j = 1; j <= ql::n_ind_ref(1); ++j) {
            const hkl_t h{ql::l_hkl(1, j, 1), ql::l_hkl(2, j, 1), ql::l_hkl(3, j, 1)};
            ASSERT_TRUE(orbit_of.count(h)) << std::get<0>(h) << " " << std::get<1>(h) << " " << std::get<2>(h);
            orbit_of_j[j] = orbit_of[h];
            hit.insert(orbit_of[h]);
            EXPECT_NEAR(ql::l_sintl(j, 1), u.stl[orbit_of[h]], 1e-4);
            if (j > 1) { EXPECT_GE(ql::l_sintl(j, 1), ql::l_sintl(j - 1, 1)); }
        }
        EXPECT_EQ(hit.size(), u.orbits.size());
        // Every measurement (and its Friedel mate) points to its orbit.
        std::set<int> measured;
        for (std::size_t n = 0; n < 2 * u.measured.size(); ++n) {
            const int r = qp::maxreflx - static_cast<int>(n);
            const int j = static_cast<int>(qp::kr(r, 1));
            ASSERT_GT(j, 0) << n;
            EXPECT_EQ(orbit_of_j[j], u.measured[n / 2].second) << n;
            EXPECT_TRUE(ql::l_meas(j, 1));
            measured.insert(j);
        }
        EXPECT_EQ(ql::n_assigned, static_cast<int>(2 * u.measured.size()));
        EXPECT_EQ(ql::n_unassigned, 0);
        int marked = 0;
        for (int j = 1; j <= ql::n_ind_ref(1); ++j) marked += ql::l_meas(j, 1) ? 1 : 0;
        EXPECT_EQ(marked, static_cast<int>(measured.size()));
        // The non-measured count is that of the independent reflections
        // without a measurement, however often the others were measured.
        EXPECT_NE(console.find(ktr::format("(a,i5)", " => Non measured reflections: ",
                                           ql::n_ind_ref(1) - static_cast<int>(measured.size()))),
                  std::string::npos)
            << console;
        // The histogram file of the run and pattern: all measurements at 1.5.
        const std::vector<std::string> hist = file_lines(ql::wavelength_histogram_file(1));
        ASSERT_EQ(hist.size(), 11u);
        EXPECT_NE(hist[0].find("!  Histogram of observed wavelengths"), std::string::npos);
        int total = 0;
        for (int b = 1; b <= 100; ++b) total += ql::wavelength_histogram.n(b);
        EXPECT_EQ(total, static_cast<int>(2 * u.measured.size()));
    }
}

} // namespace
