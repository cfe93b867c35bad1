// The final reflection listing of a small refinement as exact text: the
// banner of the phase, the header and the lines of the layout of a
// Gaussian (the layout of the shapes without their own widths) and of the
// axial-divergence shape (with HwG, HwL, ETA and CORR times the intensity
// factor), the reflections of a second wavelength left out of the count and
// the table with Ioc 1 and listed with Ioc 2, only banners with Ioc 0, and
// the header repeated every 60 reflections.
//
// The fixtures in tests/fixtures/final_listing were written from the
// layouts with the Rietveld partition computed independently in double
// precision (make_fixtures.py, run once; the tests do not need it).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "final/QM_Final_Calc_Out.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "model/QM_Globals.h"
#include "refinement/bragg_support.h"
#include "refinement/test_refinement_support.h"

namespace {

namespace qp = quelmark_params;
namespace fco = qm_final_calc_out;

std::vector<std::string> fixture(const std::string& name) {
    return krsl_test::lines_of(krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/final_listing/" + name));
}

std::string dump(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += "[" + l + "]\n";
    return all;
}

class FinalListing : public quelmark_test::bragg_test {
protected:
    // Two isolated Gaussians, the second with F^2 250 and correction 2.
    void gaussian_model() {
        make_model(201, 20.0f, 0.02f, 10.0f, {{21.005f, 0.2f, 1000.0f, 1200.0f}, {23.005f, 0.2f, 500.0f, 450.0f}});
        qp::ff(2, 1) = 250.0f;
        qp::corr(2, 1) = 2.0f;
    }
    // Three reflections of the axial-divergence shape without asymmetry
    // terms (a Gaussian), the middle one of the second wavelength.
    void axial_model(int ioc) {
        make_model(201, 20.0f, 0.02f, 10.0f,
                   {{21.005f, 0.2f, 1000.0f, 1200.0f}, {22.005f, 0.2f, 300.0f, 300.0f, 2},
                    {23.005f, 0.2f, 500.0f, 450.0f}});
        qp::npro(1, 1) = 7;
        qp::ipc(1) = ioc;
        qp::refs(1, 3, 1) = 2.0f; // intensity factor 2, F^2 500: Ic 1000 and CORR printed as 2
        qp::ff(1, 1) = 500.0f;
        qp::ff(3, 1) = 250.0f;
        qp::corr(3, 1) = 2.0f;
        for (int j = 1; j <= 3; ++j) qp::gam(j, 1) = 0.0f;
    }
    std::vector<std::string> run_pass() {
        add_background();
        fco::final_pass(1, 0.0f);
        return listing();
    }
};

TEST_F(FinalListing, TablesOfASmallRefinementAsExactText) {
    struct case_type {
        const char* fixture;
        int npr, ioc, listed;
    };
    const case_type cases[] = {
        {"gaussian_ioc1.txt", 0, 1, 2},
        {"npr7_ioc1.txt", 7, 1, 2}, // the second-wavelength reflection is neither listed nor counted
        {"npr7_ioc2.txt", 7, 2, 3},
    };
    for (const case_type& c : cases) {
        krsl_text_records::close_unit(7);
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        if (c.npr == 0) gaussian_model();
        else axial_model(c.ioc);
        const auto got = run_pass();
        const auto want = fixture(c.fixture);
        EXPECT_EQ(got, want) << c.fixture << "\n" << dump(got);
        EXPECT_EQ(fco::pass_sums(1).listed, c.listed) << c.fixture;
    }
}

// The R-factors of the same small refinement, from the sums the pass leaves,
// as the block of the listing and of the summary.  The two reflections are
// isolated and the observed peaks have the calculated shape, so the
// partition gives Iobs = Iobs(true) Sw and Icalc = Ic Sw with the same Sw:
// R_B = 100 (|1200 - 1000| + |450 - 500|) / (1200 + 450) = 15.15 %, and with
// F = sqrt(I) (scale and intensity factor 1)
// R_F = 100 (sqrt 1200 - sqrt 1000 + sqrt 500 - sqrt 450) / (sqrt 1200 + sqrt 450)
//     = 7.458 %.
TEST_F(FinalListing, RfactorsOfASmallRefinementAsExactText) {
    ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
    gaussian_model();
    qp::volum(1, 1, 1) = 160.0f;
    qp::volum(2, 1, 1) = 1.0e-4f;
    qp::volum(3, 1, 1) = 1.0e-6f;
    qp::atz(1) = 224.68f;
    qp::brindley(1, 1) = 0.0f;
    quelmark_test::scattering_phase(1);
    add_background();
    fco::weight_fractions(1);
    krsl_text_records::close_unit(7);
    ASSERT_EQ(krsl_text_records::open_unit(7, path("pass.txt"), "replace"), 0);
    fco::final_pass(1, 0.0f);
    krsl_text_records::close_unit(7);
    ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    fco::bragg_rfactors(1, 1, fco::pass_sums(1));
    EXPECT_NEAR(fco::rbrag(1, 1), 15.1515f, 2e-3f);
    EXPECT_NEAR(fco::rf(1, 1), 7.4582f, 2e-3f);
    EXPECT_FLOAT_EQ(qp::r_braggs(1, 1), fco::rbrag(1, 1));
    fco::bragg_report(1);
    // The head of the block is that of every pattern (tested with the
    // report itself); here the lines of the phase.
    const std::vector<std::string> phase_lines = {
        " => Phase:  1     Gaussian test phase",
        " => Bragg R-factor:   15.2       Vol:  160.000( 0.010)  Fract(%):  100.00( 0.00)",
        " => Rf-factor=  7.46             ATZ:         224.680   Brindley:  1.0000",
    };
    const auto got = listing();
    krsl_text_records::close_unit(8);
    for (const auto& text : {got, file_lines("summary.txt")}) {
        ASSERT_EQ(text.size(), 8u) << dump(text);
        EXPECT_EQ(std::vector<std::string>(text.begin() + 5, text.end()), phase_lines) << dump(text);
    }
}

// Layouts of a simulation, where Iobs = Icalc = Ic and sigma is 0: the
// split pseudo-Voigt (mean width, left and right widths and mixings) and a
// magnetic phase of the axial-divergence shape (the note, the magnetic
// character in the Code column, the magnetic intensity).
TEST_F(FinalListing, SplitAndMagneticLayoutsOfASimulation) {
    for (const char* name : {"npr11_simulated.txt", "npr7_magnetic_simulated.txt"}) {
        krsl_text_records::close_unit(7);
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        gaussian_model();
        qp::ff(2, 1) = 500.0f;
        qp::corr(2, 1) = 1.0f;
        qp::jobtyp(1) = 2;
        if (std::string(name) == "npr11_simulated.txt") {
            qp::npro(1, 1) = 11;
            qp::par(1, 17, 1) = 0.4f;
            qp::par(1, 49, 1) = 0.6f;
            qp::halfl(1, 1) = qp::halfl(2, 1) = 0.3f;
        } else {
            qp::npro(1, 1) = 7;
            qp::jbt(1) = 10;
            qp::ihkl(1, 1) = 0;
            qp::ihkl(2, 1) = 2;
            qp::gam(1, 1) = qp::gam(2, 1) = 0.0f;
        }
        const auto got = run_pass();
        EXPECT_EQ(got, fixture(name)) << name << "\n" << dump(got);
    }
}

TEST_F(FinalListing, NoLinesWithIocZero) {
    gaussian_model();
    qp::ipc(1) = 0;
    const auto got = run_pass();
    ASSERT_EQ(got.size(), 4u) << dump(got);
    EXPECT_EQ(got[2], " Pattern#  1 Phase No.:   1 Phase name: Gaussian test phase");
    EXPECT_EQ(fco::pass_sums(1).listed, 2); // counted before the Ioc test
}

TEST_F(FinalListing, HeaderRepeatsEverySixtyReflections) {
    for (const int n : {60, 61}) {
        krsl_text_records::close_unit(7);
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        std::vector<peak> peaks;
        for (int k = 0; k < n; ++k) peaks.push_back({20.5f + 0.05f * static_cast<float>(k), 0.02f, 100.0f, 100.0f});
        make_model(801, 20.0f, 0.005f, 10.0f, peaks);
        qp::jobtyp(1) = 2; // a simulation: no partition needed for the count
        const auto got = run_pass();
        const auto headers = std::count_if(got.begin(), got.end(), [](const std::string& l) {
            return l.rfind("   No.  Code", 0) == 0;
        });
        EXPECT_EQ(headers, n == 60 ? 1 : 2) << n;
        EXPECT_EQ(fco::pass_sums(1).listed, n);
        EXPECT_EQ(got.back().substr(0, 7), " " + std::string(4, ' ') + std::to_string(n)) << n;
    }
}

// The rows the pass hands to the files of a profile-matching phase of
// constant scale (Jbt 2): the reflection file of the phase and the
// extracted-intensity file get the reflections of the first wavelength, the
// latter those inside the plotted range t1_lim .. t2_lim, both ends
// included; the reflection list of the pattern (Hkl 2) gets every
// component, the second-wavelength one too.
TEST_F(FinalListing, RowsOfTheProfileMatchingFilesAndThePlottedRange) {
    struct case_type {
        float t1, t2;
        std::vector<std::string> rows; // of the extracted-intensity file
    };
    const case_type cases[] = {
        {21.005f, 23.005f, {"   1   1   0   6", "   3   1   0   6"}},
        {21.006f, 23.005f, {"   3   1   0   6"}},
        {21.005f, 23.004f, {"   1   1   0   6"}},
        {30.0f, 40.0f, {}},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.t1);
        krsl_text_records::close_unit(7);
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        make_model(201, 20.0f, 0.02f, 10.0f,
                   {{21.005f, 0.2f, 1000.0f, 1200.0f}, {22.005f, 0.2f, 300.0f, 300.0f, 2}, {23.005f, 0.2f, 500.0f, 450.0f}});
        quelmark_inout::filenam = "run";
        qp::jbt(1) = 2;
        qp::jcil = 2;
        qp::jlkh(1) = 2;
        qp::title = "Gaussian test";
        qp::t1_lim(1) = c.t1;
        qp::t2_lim(1) = c.t2;
        std::filesystem::remove(path("run.sav"));
        fco::sav_open(1);
        fco::sav_header(1);
        fco::hkl_open(1);
        add_background();
        fco::final_pass(1, 0.0f);
        fco::hkl_close();
        fco::sav_close();
        qp::jcil = 0;
        const auto sav = file_lines("run.sav");
        ASSERT_EQ(sav.size(), c.rows.size() + 3) << dump(sav);
        EXPECT_EQ(sav.front(), "Gaussian test");
        EXPECT_EQ(sav.back(), "-100");
        for (std::size_t k = 0; k < c.rows.size(); ++k) EXPECT_EQ(sav[k + 2].substr(0, 16), c.rows[k]);
        // The reflection file of the phase: its two header lines and the
        // reflections of the first wavelength.
        const auto phase_file = file_lines("run1.hkl");
        ASSERT_EQ(phase_file.size(), 4u) << dump(phase_file);
        EXPECT_EQ(phase_file[2].substr(0, 17), "   1   1   0    6");
        EXPECT_EQ(phase_file[3].substr(0, 17), "   3   1   0    6");
        // The reflection list of the pattern, Hkl 2: both components.
        const auto hkl = file_lines("run.hkl");
        ASSERT_EQ(hkl.size(), 6u) << dump(hkl);
        EXPECT_EQ(hkl[4].substr(0, 12), "   2   1   0");
    }
}

} // namespace
