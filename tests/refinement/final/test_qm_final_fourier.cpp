// The Fourier file of a powder pattern: every row layout of Fou -7 to 7, for
// a phase with a structure model and for a profile-matching phase, as exact
// text (tests/fixtures/final_files/fourier_rows.txt, written by gfortran
// with the same layouts from the definitions of the moduli,
// tools/gen_fourier_rows_gfortran.f90), with the maximum-entropy rows of
// Fou 6 and the floors of near-zero values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "final/QM_Final_Calc_Out.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"
#include "refinement/bragg_support.h"
#include "refinement/test_refinement_support.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace fco = qm_final_calc_out;

std::map<std::string, std::vector<std::string>> fixture_blocks() {
    std::map<std::string, std::vector<std::string>> blocks;
    std::string name;
    for (const std::string& line : krsl_test::lines_of(
             krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/final_files/fourier_rows.txt"))) {
        if (!line.empty() && line[0] == '@') {
            name = line.substr(1);
            blocks[name];
        } else {
            blocks[name].push_back(line);
        }
    }
    return blocks;
}

class FinalFourier : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = 40;
        qp::maxreflx = 8;
        qp::maxparam = 70;
        qp::maxoverl = 4;
        qp::allocate_arrays();
        qi::filenam = "run";
        qi::filedat(1) = "sample";
        qp::nphase = 1;
        qp::phsnm(1) = "Test phase with a name longer than thirty chars";
        qp::ocf(1) = 2.0f;
        qp::itypdata(1, 1) = 0;
        qp::jtyp(1, 1) = 1;
        qi::file_error = false;
    }
    void TearDown() override {
        qp::jfou(1) = 0;
        qp::jbt(1) = 0;
        qp::ocf(1) = 1.0f;
        fco::fourier_mem_unit = 0;
        run_folder_test::TearDown();
    }
    // The lines of run.fou of the reflections with Fou fou for a phase
    // with a structure model (empty when the file does not open).
    std::vector<std::string> shelx_rows(int fou, const std::vector<fco::pass_reflection_type>& v) {
        qp::jbt(1) = 0;
        qp::jfou(1) = fou;
        fco::fourier_open(1);
        if (qi::file_error) return {};
        fco::fourier_header(1, 1);
        for (const auto& r : v) fco::fourier_row(1, 1, r);
        fco::fourier_close();
        return file_lines("run.fou");
    }
    // The reflections of the fixture; the second is the K-alpha2 component.
    std::vector<fco::pass_reflection_type> reflections() {
        struct row {
            int code, h, k, l;
            float d, a, b, phi, ff, fcalc, fobs, sigf, q, sigma2;
        };
        const row rows[4] = {
            {1, 1, 0, 2, 3.4797f, 25.0f, -6.5f, -0.2546f, 1234.5f, 35.1f, 36.2f, 0.45f, 0.96f, 0.0125f},
            {2, 1, 0, 2, 3.4797f, 25.0f, -6.5f, -0.2546f, 1234.5f, 35.1f, 36.2f, 0.45f, 0.96f, 0.0125f},
            {1, 1, 0, 4, 2.5508f, -40.0f, 0.000008f, 3.1415927f, 5678.25f, 20.0f, 21.5f, 0.3f, 1.05f, 0.01f},
            {1, 3, -2, 1, 1.2345f, 0.006f, 0.008f, 0.9273f, 0.00002f, 0.005f, 0.004f, 0.002f, 1.0f, 0.01f},
        };
        std::vector<fco::pass_reflection_type> v;
        for (int r = 1; r <= 4; ++r) {
            const row& x = rows[r - 1];
            qp::irefs(r, 1) = reflections_mod::encode_irefs(1, x.code, x.h, x.k, x.l);
            qp::refs(r, 4, 1) = x.d;
            qp::asfa(r, 1) = x.a;
            qp::bsfa(r, 1) = x.b;
            qp::phasen(r, 1) = x.phi;
            qp::ff(r, 1) = x.ff;
            fco::pass_reflection_type t;
            t.r = r;
            t.code = x.code;
            t.h = x.h, t.k = x.k, t.l = x.l;
            t.hh[0] = static_cast<float>(x.h), t.hh[1] = static_cast<float>(x.k), t.hh[2] = static_cast<float>(x.l);
            t.fcalc = x.fcalc;
            t.fobs = x.fobs;
            t.sigma_f = x.sigf;
            t.q = x.q;
            t.sigma2 = x.sigma2;
            v.push_back(t);
        }
        return v;
    }
};

TEST_F(FinalFourier, EveryRowLayoutAsExactText) {
    const auto want = fixture_blocks();
    const auto v = reflections();
    const std::map<int, std::string> names = {{1, "fou1"}, {-1, "foum1"}, {2, "fou2"}, {-2, "foum2"}, {3, "fou3"},
                                              {-3, "foum3"}, {4, "fou4"}, {-4, "foum4"}, {5, "fou5"}, {-5, "foum5"},
                                              {6, "fou6"}, {-6, "foum6"}, {7, "fou7"}};
    for (bool matching : {false, true}) {
        for (const auto& [fou, name] : names) {
            // Fou 6 of a structure phase recomputes the structure factor from
            // the atoms: its rows are left to the end-to-end runs.
            if (fou == 6 && !matching) continue;
            const std::string block = (matching ? "pm_" : "") + name;
            SCOPED_TRACE(block);
            qp::jbt(1) = matching ? 2 : 0;
            qp::jfou(1) = fou;
            fco::fourier_open(1);
            ASSERT_FALSE(qi::file_error);
            ASSERT_EQ(ktr::open_unit(30, path("run.mem"), "replace"), 0);
            fco::fourier_mem_unit = 30;
            fco::fourier_header(1, 1);
            for (const auto& r : v) fco::fourier_row(1, 1, r);
            fco::fourier_close();
            ktr::close_unit(30);
            std::vector<std::string> rows, mem;
            for (const std::string& line : want.at(block)) {
                if (line.rfind("mem:", 0) == 0) mem.push_back(line.substr(4));
                else rows.push_back(line);
            }
            EXPECT_EQ(file_lines("run.fou"), rows);
            EXPECT_EQ(file_lines("run.mem"), mem);
        }
    }
}

// A reflection of the list that no point of the pattern reaches (its peak
// below the first point: mgo_tof's 6 4 0 at 4088 us, its pattern from 5000)
// has no observed value: every layout with rows leaves it out, where it was
// written as an observed 0 (Fou 2: "   1   0   4    0.00    0.00"), which a
// Fourier or charge-flipping program takes for a measured absence.
TEST_F(FinalFourier, ReflectionsThePatternDoesNotReachAreLeftOut) {
    std::vector<fco::pass_reflection_type> v = reflections();
    v[2].measured = false;
    v[2].fobs = v[2].sigma_f = v[2].fcalc = 0.0f;
    for (int fou : {1, -1, 2, -2, 3, -3, 4, -4, -6, 7}) {
        SCOPED_TRACE(fou);
        const std::vector<std::string> rows = shelx_rows(fou, v);
        ASSERT_FALSE(rows.empty());
        const int hkl_width = std::abs(fou) == 1 ? 5 : 4;
        std::vector<std::string> indices;
        for (const std::string& r : rows)
            if (r.rfind(" Phase No.:", 0) != 0) indices.push_back(r.substr(0, static_cast<std::size_t>(3 * hkl_width)));
        const std::string h104 = hkl_width == 5 ? "    1    0    4" : "   1   0   4";
        const std::string h321 = hkl_width == 5 ? "    3   -2    1" : "   3  -2   1";
        EXPECT_EQ(std::count(indices.begin(), indices.end(), h104), 0);
        EXPECT_EQ(std::count(indices.begin(), indices.end(), h321), 1);
    }
}

// The SHELX layout (3i4,2f8.2) of Fou 2 and 7 keeps a modulus or sigma of
// 100000 and more in its eight columns (fewer decimals, then an exponent),
// where f8.2 wrote asterisks; a reflection whose index i4 cannot hold is
// left out, not written as asterisks.
TEST_F(FinalFourier, ShelxRowsKeepLargeValuesInTheirColumns) {
    std::vector<fco::pass_reflection_type> v = reflections();
    v[0].fobs = 123456.7f;
    v[0].sigma_f = 100000.0f;
    v[2].fobs = 2.5e7f;
    v[3].h = -1000;
    for (int fou : {2, 7}) {
        SCOPED_TRACE(fou);
        qp::jbt(1) = 0;
        qp::jfou(1) = fou;
        fco::fourier_open(1);
        ASSERT_FALSE(qi::file_error);
        fco::fourier_header(1, 1);
        for (const auto& r : v) fco::fourier_row(1, 1, r);
        fco::fourier_close();
        std::vector<std::string> want = {"   1   0   2123456.7100000.0", "   1   0   42.50E+07    0.30"};
        if (fou == 2) want.insert(want.begin(), " Phase No.:   1 Test phase with a name longer ");
        EXPECT_EQ(file_lines("run.fou"), want);
    }
}

// A modulus or sigma that is not a finite number gives no SHELX row: f8.2
// wrote "     NaN" or "Infinity", which SHELX does not read as a number.
// The reflection is named on the console, as one of an index beyond i4.
TEST_F(FinalFourier, ShelxRowsLeaveOutValuesThatAreNoNumbers) {
    catch_messages();
    std::vector<fco::pass_reflection_type> v = reflections();
    v[0].fobs = std::nanf("");
    v[2].sigma_f = INFINITY;
    const std::vector<std::string> rows = shelx_rows(7, v);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 12), "   3  -2   1");
    const std::vector<std::string> m = messages();
    for (const char* hkl : {"1 0 2", "1 0 4"}) {
        const std::string head = std::string(" => The reflection ") + hkl + " is left out of the reflection file: its value (";
        EXPECT_EQ(std::count_if(m.begin(), m.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }), 1)
            << hkl;
    }
    EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const std::string& l) { return l.find("NaN") != std::string::npos; }), 1);
}

// The indices 0 0 0 end the data of a SHELX reflection file: a magnetic
// reflection (0,0,0)+k listed by the integer part of its indices (the first
// row of fe_afm.fou with Fou 2) cut off every row after it, and cctbx's
// reader of SHELX reflection files found no data in the rows.  The row is
// left out and named; cctbx reads the other rows.
TEST_F(FinalFourier, ShelxRowsLeaveOutTheEndOfDataIndices) {
    catch_messages();
    std::vector<fco::pass_reflection_type> v = reflections();
    v[0].h = v[0].k = v[0].l = 0;
    const std::vector<std::string> rows = shelx_rows(2, v);
    ASSERT_EQ(rows.size(), 3u); // the header and two of the three rows of the first wavelength
    std::string hkl;
    for (std::size_t n = 1; n < rows.size(); ++n) {
        EXPECT_NE(rows[n].substr(0, 12), "   0   0   0");
        hkl += rows[n] + "\n";
    }
    const std::vector<std::string> m = messages();
    EXPECT_EQ(std::count(m.begin(), m.end(),
                         " => The reflection 0 0 0 is left out of the reflection file: SHELX takes the indices 0 0 0 "
                         "for the end of its data"),
              1);
    // The rows as the reflection file SHELX reads, by cctbx.
    krsl_test::spit(path("run.hkl"), hkl);
    const cif_readers::outcome r = cif_readers::check(dir, {"run.hkl"}, "cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto ok = r.tagged("ok", "cctbx");
    ASSERT_EQ(ok.size(), 1u) << r.text();
    EXPECT_EQ(ok[0][3], "reflections=2") << r.text();
}

// Flipping-ratio data with |Fou| 6 name the file .msf; the moduli of such a
// phase are its stored structure factor, undivided by ocf, with the sigma
// of the amplitude (beti) for Fou 6 only.
TEST_F(FinalFourier, FlippingRatioMagneticAmplitudes) {
    auto v = reflections();
    qp::itypdata(1, 1) = 2;
    qp::beti(1, 1) = 0.75f;
    qp::jfou(1) = 6;
    qp::jtyp(1, 1) = 2;
    const auto f = fco::fourier_values(1, 1, v[0]);
    EXPECT_FLOAT_EQ(f.a, 25.0f);
    EXPECT_FLOAT_EQ(f.fm, std::sqrt(25.0f * 25.0f + 6.5f * 6.5f));
    EXPECT_FLOAT_EQ(f.fo, f.fm / 0.96f);
    EXPECT_FLOAT_EQ(f.so, 0.75f);
    qp::jfou(1) = -6;
    EXPECT_FLOAT_EQ(fco::fourier_values(1, 1, v[0]).so, 0.0f);
    qp::jfou(1) = 6;
    fco::fourier_open(1);
    ASSERT_FALSE(qi::file_error);
    fco::fourier_row(1, 1, v[0]);
    fco::fourier_close();
    EXPECT_EQ(file_lines("run.msf"), std::vector<std::string>{ktr::format("(3i4,2f12.4)", 1, 0, 2, f.fo, 0.75f)});
}

// sigma(F) of the final pass (the Fobs sigma of the rows of Fou 1, 2 and
// 7): from sigma(F^2) = sigma(Iobs) / (refs 3 scale) on the scale of F^2 =
// I / (refs 3 scale), as sqrt(F^2 + sigma(F^2)) - F.  One strong Gaussian
// with counting variances (var = y), its partition written out here in
// double precision: sigma(Iobs)^2 = Icalc^2 sum var (t / g)^2, t = G dx the
// share of a point, g = Ic G its calculated Bragg counts.  To first order
// sigma(F) / F = sigma(I) / 2I, the relative sigma the pass also gives as
// sigma2 (Fou -1 writes sigma2 Fm): the two sigmas of the file agree.  A
// reflection below the calculated-count floor takes the undivided shares.
class FinalPassSigmaF : public quelmark_test::bragg_test {};

TEST_F(FinalPassSigmaF, SigmaOfFFromSigmaOfFSquared) {
    struct case_type {
        float ic, scale, r3;
    };
    const case_type cases[] = {{20000.0f, 0.02f, 5.0f}, {20000.0f, 1.0f, 1.0f}, {500.0f, 3.0f, 40.0f}, {2.0e-3f, 0.02f, 5.0f}};
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.ic);
        const float b = 100.0f;
        make_model(201, 20.0f, 0.02f, b, {{22.0f, 0.2f, c.ic, c.ic}});
        for (int k = 1; k <= qp::npts(1); ++k) qp::var(k, 1) = qp::y(k, 1);
        qp::par(1, 1, 1) = c.scale;
        qp::refs(1, 3, 1) = c.r3;
        qp::ff(1, 1) = c.ic / (c.scale * c.r3);
        double sw = 0.0, sv = 0.0;
        const double ytiny = 1.0e-6 * qp::yo_max(1);
        for (int k = 1; k <= qp::npts(1); ++k) {
            const double t = gauss(qp::txv(k, 1) - 22.0, 0.2, qp::wdt(1)) * 0.02;
            if (t == 0.0) continue;
            const double g = c.ic * t / 0.02;
            sw += t;
            sv += qp::var(k, 1) * (g >= ytiny ? (t / g) * (t / g) : t * t);
        }
        const double den = static_cast<double>(c.scale) * c.r3;
        const double icalc = c.ic * sw;
        const double f = std::sqrt(icalc / den);
        const double sigma_i = icalc * std::sqrt(sv);
        const double want = std::sqrt(f * f + sigma_i / den) - f;
        add_background();
        fco::pass_reflection_type v;
        ASSERT_TRUE(fco::pass_reflection(1, 1, 1, 0.0f, 0.0f, v));
        EXPECT_NEAR(v.sigma_iobs, sigma_i, 1.0e-3 * sigma_i);
        EXPECT_NEAR(v.fcalc, f, 1.0e-4 * f);
        EXPECT_NEAR(v.sigma_f, want, 2.0e-3 * want);
        if (c.ic > 1.0f) {
            // A measured reflection has a sigma that prints in the rows.
            EXPECT_GT(v.sigma_f, 5.0e-3f);
            EXPECT_NEAR(v.sigma_f, v.sigma2 * v.fcalc, 0.02f * v.sigma_f);
        }
    }
}

// With Fou +-6 sigma(Iobs) carries the variance of the refined scale s: to
// first order, Iobs = Ic Sp with Ic proportional to s, so sigma(Iobs)^2 =
// Icalc^2 Sv + (Ic Sp)^2 vs, vs = (sigma(s) / s)^2.  The reference sums the
// partition in double precision.  Both terms are squared intensities: the
// same pattern in counts ten times larger (y, the peak and the background
// times 10, var times 100) has sigma(Iobs) ten times larger, and a scale
// known to 10 % gives a strong reflection a sigma of about 10 % of Iobs.
TEST_F(FinalPassSigmaF, ScaleVarianceEntersAsAnIntensity) {
    struct case_type {
        float ic, scale, vs, unit;
    };
    const case_type cases[] = {{20000.0f, 0.02f, 0.01f, 1.0f},
                               {20000.0f, 0.02f, 0.01f, 10.0f},
                               {500.0f, 3.0f, 4.0e-4f, 1.0f},
                               {500.0f, 3.0f, 4.0e-4f, 10.0f},
                               {20000.0f, 1.0f, 0.0f, 1.0f}};
    float sigma_unit1[2] = {0.0f, 0.0f};
    for (int n = 0; n < 5; ++n) {
        const case_type& c = cases[n];
        SCOPED_TRACE(n);
        const float b = 100.0f * c.unit;
        const float ic = c.ic * c.unit;
        make_model(201, 20.0f, 0.02f, b, {{22.0f, 0.2f, ic, ic}});
        // Counting variances of the pattern in its first unit, scaled with it.
        for (int k = 1; k <= qp::npts(1); ++k) qp::var(k, 1) = qp::y(k, 1) * c.unit;
        qp::par(1, 1, 1) = c.scale;
        qp::refs(1, 3, 1) = 5.0f;
        qp::ff(1, 1) = ic / (c.scale * 5.0f);
        double sw = 0.0, sp = 0.0, sv = 0.0;
        const double ytiny = 1.0e-6 * qp::yo_max(1);
        for (int k = 1; k <= qp::npts(1); ++k) {
            const double t = gauss(qp::txv(k, 1) - 22.0, 0.2, qp::wdt(1)) * 0.02;
            if (t == 0.0) continue;
            const double g = ic * t / 0.02;
            const double o = qp::y(k, 1) - b;
            sw += t;
            sp += g >= ytiny ? t * o / g : t * o;
            sv += qp::var(k, 1) * (g >= ytiny ? (t / g) * (t / g) : t * t);
        }
        const double icalc = ic * sw, iobs = ic * sp;
        const double want = std::sqrt(icalc * icalc * sv + iobs * iobs * c.vs);
        add_background();
        fco::pass_reflection_type v;
        ASSERT_TRUE(fco::pass_reflection(1, 1, 1, 0.0f, c.vs, v));
        EXPECT_NEAR(v.iobs, iobs, 1.0e-4 * iobs);
        EXPECT_NEAR(v.sigma_iobs, want, 2.0e-3 * want);
        if (c.vs >= 0.01f) { EXPECT_GT(v.sigma_iobs, 0.09f * v.iobs); }
        if (n < 4) {
            if (c.unit == 1.0f) sigma_unit1[n / 2] = v.sigma_iobs;
            else EXPECT_NEAR(v.sigma_iobs, 10.0f * sigma_unit1[n / 2], 1.0e-3f * v.sigma_iobs);
        }
    }
}

// sigma2, the relative sigma of F that Fou -1, -2 and 6 multiply by Fm: by
// first-order propagation on F^2 = Iobs / (refs 3 s), half the relative
// sigma of Iobs, 0.5 sqrt((Sw / Sp)^2 Sv + vs), whatever the ratio of
// observed to calculated counts: the rows' sigma of F agrees with the sigma
// of Iobs of the same reflection.  Observed peaks of 1, 2 and 0.5 times the
// calculated one, with and without the scale's variance.
TEST_F(FinalPassSigmaF, RelativeSigmaOfFIsHalfThatOfIobs) {
    struct case_type {
        float obs_ratio, vs;
    };
    const case_type cases[] = {{1.0f, 0.0f}, {2.0f, 0.0f}, {0.5f, 0.0f}, {2.0f, 0.01f}, {0.5f, 4.0e-4f}};
    for (const case_type& c : cases) {
        SCOPED_TRACE(std::to_string(c.obs_ratio) + ", vs " + std::to_string(c.vs));
        const float b = 100.0f, ic = 20000.0f;
        make_model(201, 20.0f, 0.02f, b, {{22.0f, 0.2f, ic, c.obs_ratio * ic}});
        for (int k = 1; k <= qp::npts(1); ++k) qp::var(k, 1) = qp::y(k, 1);
        add_background();
        fco::pass_reflection_type v;
        ASSERT_TRUE(fco::pass_reflection(1, 1, 1, 0.0f, c.vs, v));
        ASSERT_GT(v.sp, 0.4f * c.obs_ratio * v.sw);
        const double rel_i = static_cast<double>(v.sigma_iobs) / v.iobs;
        EXPECT_NEAR(v.sigma2, 0.5 * rel_i, 1.0e-3 * rel_i);
        const double sw = v.sw, sp = v.sp, sv = v.sv;
        EXPECT_NEAR(v.sigma2, 0.5 * std::sqrt((sw / sp) * (sw / sp) * sv + c.vs), 1.0e-3 * rel_i);
    }
}

// A point whose calculated Bragg counts are below ytiny (1e-6 of the
// largest observed count) has no calculated share to divide by: it counts
// as if observed and calculated agreed there (a share t of the fraction 1),
// so that Sp stays a sum of fractions like the points above the floor (t (y
// - b) would add counts to fractions).  A reflection entirely below the
// floor: Sp = Sw whatever the observed counts.
TEST_F(FinalPassSigmaF, BelowTheCountFloorAPointCountsAsAgreeing) {
    for (float observed : {0.0f, 2.0e-3f, 50.0f}) {
        SCOPED_TRACE(observed);
        make_model(201, 20.0f, 0.02f, 100.0f, {{22.0f, 0.2f, 2.0e-3f, observed}});
        for (int k = 1; k <= qp::npts(1); ++k) qp::var(k, 1) = qp::y(k, 1);
        add_background();
        fco::pass_reflection_type v;
        ASSERT_TRUE(fco::pass_reflection(1, 1, 1, 0.0f, 0.0f, v));
        EXPECT_NEAR(v.sp, v.sw, 1.0e-5f * v.sw);
    }
}

// A simulated pattern (Job 2): Fobs = Fcalc is the modulus sqrt|ff| on the
// ocf-normalised scale, not ff itself, with sigma(F) = 0.5 sqrt|ff| on the
// same scale; the relative sigma2 is the same 0.5, so that Fou 1 (the pass
// values) and Fou -1 (the moduli of the structure factor, Fo = Fm / q with
// q = 1) write the same row.  A = 30, B = -16: ff = 1156, |F| = 34, ocf 2.
TEST_F(FinalPassSigmaF, SimulatedPatternWritesModuliNotSquares) {
    make_model(201, 20.0f, 0.02f, 100.0f, {{22.0f, 0.2f, 1156.0f, 1156.0f}});
    add_background();
    qp::jobtyp(1) = 2;
    qp::par(1, 1, 1) = 0.05f; // a scale that must not enter the moduli or their sigmas
    qp::ocf(1) = 2.0f;
    qp::asfa(1, 1) = 30.0f;
    qp::bsfa(1, 1) = -16.0f;
    qp::phasen(1, 1) = -0.49f;
    qp::itypdata(1, 1) = 0; // a structure phase (not flipping ratios)
    qp::jtyp(1, 1) = 1;
    qi::filenam = "run";
    qi::filedat(1) = "sample";
    qi::file_error = false;
    fco::pass_reflection_type v;
    ASSERT_TRUE(fco::pass_reflection(1, 1, 1, 0.0f, 0.0f, v));
    EXPECT_FLOAT_EQ(v.iobs, v.icalc);
    EXPECT_FLOAT_EQ(v.fcalc, 17.0f);
    EXPECT_FLOAT_EQ(v.fobs, 17.0f);
    EXPECT_FLOAT_EQ(v.sigma_f, 8.5f);
    EXPECT_FLOAT_EQ(v.sigma2, 0.5f);
    struct layout {
        int fou;
        const char* row;
    };
    for (const layout& c : {layout{1, "    1    1    0   17.0000   -0.4900   17.0000    8.5000"},
                            layout{-1, "    1    1    0   17.0000   -0.4900   17.0000    8.5000"},
                            layout{2, "   1   1   0   17.00    8.50"}, layout{-2, "   1   1   0   17.00    8.50"},
                            layout{7, "   1   1   0   17.00    8.50"}}) {
        SCOPED_TRACE(c.fou);
        qp::jfou(1) = c.fou;
        fco::fourier_open(1);
        ASSERT_FALSE(qi::file_error);
        fco::fourier_row(1, 1, v);
        fco::fourier_close();
        EXPECT_EQ(file_lines("run.fou"), std::vector<std::string>{c.row});
    }
    qp::jfou(1) = 0;
    // A profile-matching phase of moduli (Jbt -2, ocf 1): the value and its
    // sigma are both on the scale of F.
    qp::ocf(1) = 1.0f;
    qp::jbt(1) = -2;
    ASSERT_TRUE(fco::pass_reflection(1, 1, 1, 0.0f, 0.0f, v));
    EXPECT_FLOAT_EQ(v.pm_value, 34.0f);
    EXPECT_FLOAT_EQ(v.pm_sigma, 17.0f);
    qp::jbt(1) = 0;
}

} // namespace
