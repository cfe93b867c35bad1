// The selected-points profile file: the points at the peak positions of the
// phases of kind 2 (each once, in increasing order, also for several such
// phases), every point with Ipr -2, the contributions of the reflections of
// the listed phase against the closed form of a Gaussian peak, the two
// forms of the point record, the name the special-profile reader opens and
// the file read back by that reader into the same points and contributions.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "export/QM_Output_Files.h"
#include "final/QM_Output_Files_Points.h"
#include "model/QM_Globals.h"
#include "pcr/QM_Pcr.h"
#include "reflections/QM_Reflections.h"
#include "io/QM_InOut.h"
#include "strings/KRSL_String_Utilities.h"
#include "refinement/test_refinement_support.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qof = qm_output_files;

// A Gaussian of unit area and FWHM h at distance d.
double gauss(double d, double h) {
    const double ln2 = std::log(2.0);
    return 2.0 * std::sqrt(ln2 / 3.14159265358979) / h * std::exp(-4.0 * ln2 * d * d / (h * h));
}

struct peak {
    int phase;
    float pos, ff;
    int wavelength = 1;
};

class SelectedPoints : public run_folder_test {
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
        qi::fileprof(1) = "run";
        qi::output_failed = false;
        qp::nselr = 0;
        qp::iot(1) = -1;
    }
    // 2theta 20 to 30 in steps of 0.1 (101 points), Gaussian peaks (Npr 5,
    // eta 0) of FWHM 0.3, refs 3 = 1.5, corr 1, every reflection covering
    // every point; y = 100 + j, var = 10 + j, yc = 50 + j, bk = 5.
    void pattern(int nphase, const std::vector<int>& kinds, const std::vector<peak>& peaks) {
        qp::nphase = nphase;
        qp::npts(1) = 101;
        qp::iconstep(1) = 1;
        qp::thmin(1) = 20.0f;
        qp::step(1) = 0.1f;
        qp::thmax(1) = 30.0f;
        qp::ixunit(1) = 0;
        qp::glb(1, 1) = 0.0f;
        qp::glb(2, 1) = 0.0f;
        qp::glb(3, 1) = 0.0f;
        qp::zero_i(1) = 0.0f;
        qp::disp_ds(1) = false;
        qp::nexcrg(1) = 0;
        qp::wdt(1) = 10.0f;
        qp::rlim(1) = 0.0f;
        for (int j = 1; j <= 101; ++j) {
            qp::txv(j, 1) = 20.0f + 0.1f * static_cast<float>(j - 1);
            qp::kr(j, 1) = qp::pack_kr(1, static_cast<int>(peaks.size()));
            qp::y(j, 1) = 100.0f + j;
            qp::var(j, 1) = 10.0f + j;
            qp::yc(j, 1) = 50.0f + j;
            qp::bk(j, 1) = 5.0f;
        }
        for (int p = 1; p <= nphase; ++p) {
            qp::jbt(p) = kinds[static_cast<std::size_t>(p - 1)];
            qp::jview(p) = 0;
            qp::npro(p, 1) = 5;
            for (int k : {14, 15, 16, 17, 33, 35, 36, 37, 95, 96, 97}) qp::par(p, k, 1) = 0.0f;
            qp::par(p, 1, 1) = 2.0f * p; // scale
            qp::num_refl(p, 1) = 0;
        }
        for (std::size_t k = 0; k < peaks.size(); ++k) {
            const int r = static_cast<int>(k) + 1;
            qp::irefs(r, 1) = reflections_mod::encode_irefs(peaks[k].phase, peaks[k].wavelength, 1, 0, r);
            qp::refs(r, 1, 1) = 0.3f;
            qp::refs(r, 2, 1) = peaks[k].pos;
            qp::refs(r, 3, 1) = 1.5f;
            qp::refs(r, 4, 1) = 2.0f;
            qp::ff(r, 1) = peaks[k].ff;
            qp::corr(r, 1) = 1.0f;
            qp::gam(r, 1) = 0.0f;
            ++qp::num_refl(peaks[k].phase, 1);
        }
    }
    // The contribution of reflection r (1-based) at point j.
    static double contribution(const std::vector<peak>& peaks, int r, int j) {
        return 1.5 * gauss(static_cast<double>(qp::txv(j, 1)) - peaks[static_cast<std::size_t>(r - 1)].pos, 0.3);
    }
    static std::vector<double> numbers(const std::string& line) {
        std::istringstream in(line);
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        return v;
    }
    // The point records of the file (after its four header lines), each
    // with the contributions of its blocks.
    struct point_record {
        std::vector<double> head, contrib;
    };
    std::vector<point_record> records(const std::string& name) {
        const std::vector<std::string> lines = file_lines(name);
        std::vector<point_record> out;
        for (std::size_t k = 4; k < lines.size(); ++k) {
            if (lines[k].substr(0, 24) == std::string(24, ' ')) {
                for (double v : numbers(lines[k])) out.back().contrib.push_back(v);
            } else {
                out.push_back({numbers(lines[k]), {}});
            }
        }
        return out;
    }
};

// One phase of kind 2: the points at its peaks, two peaks on one point
// giving one entry, a peak beyond the range none, a peak of the second
// wavelength none; the plain record form; the contributions of the
// reflections covering the point in their order.
TEST_F(SelectedPoints, PointsAtThePeaksOfOnePhase) {
    const std::vector<peak> peaks = {{1, 22.02f, 10.0f}, {1, 24.5f, 7.0f, 2}, {1, 25.0f, 20.0f}, {1, 25.04f, 30.0f},
                                     {1, 31.0f, 5.0f}};
    pattern(1, {2}, peaks);
    qof::select_points(1, 101);
    const std::vector<std::string> lines = file_lines("run.spr");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "! Npoi  Neff x-unit        zero     SyCos     SySin");
    EXPECT_EQ(lines[1], "     2     5     0     0.00000     0.00000     0.00000");
    EXPECT_EQ(lines[2], "!    N   (i)  NRef1  NRef2   yobs(i)   sigma2(i)     ycal(i)    backg(i)      "
                        "2theta     2theta1     2theta2");
    const std::vector<point_record> r = records("run.spr");
    ASSERT_EQ(r.size(), 2u);
    // Point 21 (22.0) and point 51 (25.0); the four wavelength-1 reflections
    // are numbered 1..4 (the peak beyond the range keeps its number).
    const int point[2] = {21, 51};
    for (int m = 0; m < 2; ++m) {
        const point_record& p = r[static_cast<std::size_t>(m)];
        ASSERT_EQ(p.head.size(), 11u);
        EXPECT_EQ(p.head[0], m + 1);
        EXPECT_EQ(p.head[1], point[m]);
        EXPECT_EQ(p.head[2], 1);
        EXPECT_EQ(p.head[3], 4);
        const int j = point[m];
        EXPECT_NEAR(p.head[4], 100.0 + j, 1e-3);
        EXPECT_NEAR(p.head[5], 10.0 + j, 1e-3);
        EXPECT_NEAR(p.head[6], 50.0 + j, 1e-3);
        EXPECT_NEAR(p.head[7], 5.0, 1e-3);
        EXPECT_NEAR(p.head[8], qp::txv(j, 1), 1e-3);
        EXPECT_NEAR(p.head[9], 22.02, 1e-3);
        EXPECT_NEAR(p.head[10], 31.0, 1e-3);
        ASSERT_EQ(p.contrib.size(), 4u);
        const int listed[4] = {1, 3, 4, 5};
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(p.contrib[static_cast<std::size_t>(c)], contribution(peaks, listed[c], j), 1e-4) << c;
    }
}

// The limits: a peak exactly on the first or the last point of the range
// selects its point, one exactly on a limit of an excluded region selects
// none; a phase numbered above 8 (negative phase field of the code) is
// selected and listed like the others.
TEST_F(SelectedPoints, PeaksOnTheLimitsOfTheRangeAndOfAnExcludedRegion) {
    const std::vector<peak> peaks = {{1, 20.0f, 1.0f}, {1, 23.0f, 1.0f}, {1, 24.0f, 1.0f},
                                     {1, 26.0f, 1.0f}, {1, 30.0f, 1.0f}};
    pattern(1, {2}, peaks);
    qp::nexcrg(1) = 1;
    qp::alow(1, 1) = 23.0f;
    qp::ahigh(1, 1) = 24.0f;
    qof::select_points(1, 101);
    std::vector<point_record> r = records("run.spr");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].head[1], 1);
    EXPECT_EQ(r[1].head[1], 61);
    EXPECT_EQ(r[2].head[1], 101);

    // The same reflections in phase 12 of twelve, the only one of kind 2.
    qp::nexcrg(1) = 0;
    pattern(12, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {});
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        const int n = static_cast<int>(k) + 1;
        qp::irefs(n, 1) = reflections_mod::encode_irefs(12, 1, 1, 0, n);
        ASSERT_EQ(reflections_mod::decode_irefs(qp::irefs(n, 1)).phase, 12);
        qp::refs(n, 1, 1) = 0.3f;
        qp::refs(n, 2, 1) = peaks[k].pos;
        qp::refs(n, 3, 1) = 1.5f;
        qp::ff(n, 1) = 1.0f;
        qp::corr(n, 1) = 1.0f;
        ++qp::num_refl(12, 1);
    }
    for (int j = 1; j <= 101; ++j) qp::kr(j, 1) = qp::pack_kr(1, 5);
    qof::select_points(1, 101);
    r = records("run.spr");
    ASSERT_EQ(r.size(), 5u);
    for (const point_record& p : r) {
        EXPECT_EQ(p.head[2], 1);
        EXPECT_EQ(p.head[3], 5);
        EXPECT_EQ(p.contrib.size(), 5u);
    }
}

// Ipr -2: every point, Neff the largest last reflection; more than eight
// contributions go on in a second block.
TEST_F(SelectedPoints, AllPointsAndBlocksOfEight) {
    std::vector<peak> peaks;
    for (int k = 0; k < 10; ++k) peaks.push_back({1, 24.0f + 0.1f * k, 1.0f});
    pattern(1, {2}, peaks);
    qp::kr(101, 1) = 0; // a point without reflections keeps its place
    qof::select_points(1, 101, -1);
    const std::vector<std::string> lines = file_lines("run.spr");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 12), "   101    10");
    const std::vector<point_record> r = records("run.spr");
    ASSERT_EQ(r.size(), 100u);
    const std::vector<std::string> all = file_lines("run.spr");
    EXPECT_EQ(all[5].size(), 24u + 8u * 12u);
    EXPECT_EQ(all[6].size(), 24u + 2u * 12u);
    for (int j = 1; j <= 100; ++j) {
        ASSERT_EQ(r[static_cast<std::size_t>(j - 1)].contrib.size(), 10u);
        EXPECT_NEAR(r[static_cast<std::size_t>(j - 1)].contrib[9], contribution(peaks, 10, j), 1e-4);
    }
}

// Several phases of kind 2 whose points interleave: each point once, in
// increasing order; the reflections listed are those of the last such
// phase, numbered within it; the record holds its own intensity with the
// background, the variance and the observed counts.
TEST_F(SelectedPoints, SeveralPhasesOfKindTwo) {
    const std::vector<peak> peaks = {{1, 22.0f, 10.0f}, {2, 24.0f, 3.0f}, {1, 26.0f, 10.0f}, {2, 26.0f, 4.0f},
                                     {3, 27.0f, 9.0f},  {2, 28.0f, 5.0f}};
    pattern(3, {2, 2, 0}, peaks);
    qof::select_points(1, 101);
    const std::vector<point_record> r = records("run.spr");
    const int point[5] = {21, 41, 61, 81};
    ASSERT_EQ(r.size(), 4u);
    for (int m = 0; m < 4; ++m) {
        const point_record& p = r[static_cast<std::size_t>(m)];
        EXPECT_EQ(p.head[1], point[m]);
        // Phase 2 reflections 2, 4, 6 numbered 1, 2, 3.
        EXPECT_EQ(p.head[2], 1);
        EXPECT_EQ(p.head[3], 3);
        ASSERT_EQ(p.contrib.size(), 3u);
        double own = 5.0;
        const int listed[3] = {2, 4, 6};
        for (int c = 0; c < 3; ++c) {
            const double ck = contribution(peaks, listed[c], point[m]);
            EXPECT_NEAR(p.contrib[static_cast<std::size_t>(c)], ck, 1e-4);
            own += 4.0 * peaks[static_cast<std::size_t>(listed[c] - 1)].ff * ck;
        }
        EXPECT_NEAR(p.head[4], own, 2e-3 * own);
        EXPECT_NEAR(p.head[5], 10.0 + point[m], 1e-3);
        EXPECT_NEAR(p.head[6], 100.0 + point[m], 1e-3);
    }
}

// The file is named as the special-profile reader names it (the extension
// looked for in the file name only) and read back by it into the points
// and contributions written.
TEST_F(SelectedPoints, ReadBackByTheSpecialProfileReader) {
    std::filesystem::create_directory(path("dir.v2"));
    qi::fileprof(1) = "dir.v2/prof";
    const std::vector<peak> peaks = {{1, 22.02f, 10.0f}, {1, 25.0f, 20.0f}, {1, 25.04f, 30.0f}};
    pattern(1, {2}, peaks);
    qof::select_points(1, 101);
    ASSERT_TRUE(std::filesystem::exists(path("dir.v2/prof.spr")));
    const std::vector<point_record> r = records("dir.v2/prof.spr");
    ASSERT_EQ(r.size(), 2u);
    krsl_string_utilities::ierr_fmt = 0;
    read_pcr_mod::read_profile_type(1);
    ASSERT_EQ(krsl_string_utilities::ierr_fmt, 0);
    const auto& sp = qp::sprof;
    ASSERT_EQ(sp.npoints, 2);
    EXPECT_EQ(sp.nref, 3);
    for (int m = 1; m <= 2; ++m) {
        const auto& pt = sp.points(m);
        const point_record& w = r[static_cast<std::size_t>(m - 1)];
        EXPECT_NEAR(pt.yobs, w.head[4], 1e-3);
        EXPECT_NEAR(pt.sigma2, w.head[5], 1e-3);
        EXPECT_NEAR(pt.ycal, w.head[6], 1e-3);
        EXPECT_NEAR(pt.backg, w.head[7], 1e-3);
        EXPECT_NEAR(pt.xpos, w.head[8], 1e-3);
        ASSERT_EQ(pt.ncontrib, 3);
        for (int c = 1; c <= 3; ++c) {
            EXPECT_NEAR(pt.contrib(c), w.contrib[static_cast<std::size_t>(c - 1)], 1e-5);
            EXPECT_NEAR(pt.contrib(c), contribution(peaks, c, static_cast<int>(w.head[1])), 1e-4);
        }
    }
}

// Time of flight: the header of the conversion constants, the points at the
// peak positions (profile 10: the stored position is the peak) and the
// contributions of the shape of the profile, here without rise and decay,
// so the Gaussian of FWHM H; the second wavelength index counts on time of
// flight.
TEST_F(SelectedPoints, TimeOfFlightPointsAndContributions) {
    const std::vector<peak> peaks = {{1, 22.0f, 10.0f}, {1, 25.0f, 20.0f, 2}};
    pattern(1, {2}, peaks);
    qp::ixunit(1) = 1;
    qp::dtt1(1) = 5000.0f;
    qp::dtt2(1) = -1.5f;
    qp::dtt_1overd(1) = 0.25f;
    qp::npro(1, 1) = 10;
    for (int r = 1; r <= 2; ++r) {
        qp::refs(r, 5, 1) = 0.0f; // no rise
        qp::refs(r, 6, 1) = 0.0f; // no decay
        qp::halfl(r, 1) = 0.0f;   // no Lorentzian part
    }
    qof::select_points(1, 101);
    const std::vector<std::string> lines = file_lines("run.spr");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "! Npoi  Neff x-unit        zero      Dtt1      Dtt2    dtt_1overd");
    EXPECT_EQ(lines[1], "     1     2     1     0.00000  5000.00000    -1.50000     0.25000");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 30), "   TOF        TOF1        TOF2");
    const std::vector<point_record> r = records("run.spr");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].head[1], 21);
    ASSERT_EQ(r[0].contrib.size(), 2u);
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(r[0].contrib[static_cast<std::size_t>(c)], contribution(peaks, c + 1, 21), 1e-4) << c;
}

// No phase of kind 2: no point selected (Npoi 0, Neff 0); with Ipr -2 the
// points are written without contributions (NRef2 = NRef1 - 1).  A pattern
// in energy gets the header alone.  A file that cannot be created is named
// and marks the run.
TEST_F(SelectedPoints, NoListedPhaseOtherUnitsAndAFileThatCannotBeCreated) {
    const std::vector<peak> peaks = {{1, 22.0f, 10.0f}};
    pattern(1, {0}, peaks);
    qof::select_points(1, 101);
    std::vector<std::string> lines = file_lines("run.spr");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].substr(0, 18), "     0     0     0");
    qof::select_points(1, 101, -1);
    const std::vector<point_record> r = records("run.spr");
    ASSERT_EQ(r.size(), 101u);
    EXPECT_EQ(r[0].head[2], 0);
    EXPECT_EQ(r[0].head[3], -1);
    EXPECT_TRUE(r[0].contrib.empty());
    qp::ixunit(1) = 2;
    qof::select_points(1, 101);
    lines = file_lines("run.spr");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "! Npoi  Neff x-unit        zero      Dtt1      Dtt2    dtt_1overd");
    EXPECT_FALSE(qi::output_failed);
    catch_messages();
    qi::fileprof(1) = "no_such_folder/prof";
    qof::select_points(1, 101);
    EXPECT_TRUE(qi::output_failed);
    bool named = false;
    for (const std::string& l : messages()) named = named || l.find("no_such_folder/prof.spr") != std::string::npos;
    EXPECT_TRUE(named);
}

} // namespace
