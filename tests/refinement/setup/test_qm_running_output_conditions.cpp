// The conditions of the run of a pattern in the listing and the summary:
// the whole block of a constant-wavelength X-ray, a neutron and a
// time-of-flight pattern as exact lines, every row of the geometry,
// abscissa, weighting, background and profile tables, the data-file and
// title lines, the stops, and the numerical peak-shape and
// intensity-correction files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "profiles/KRSL_PowderProfiles_Finger.h"
#include "pcr/QM_Pcr_Sections.h"
#include "refinement/run_setup_support.h"

using namespace quelmark_test; // has_line, run_setup_test and the aliases qp, qi, qro
namespace ktr = krsl_text_records;

namespace {

// Adds nothing to run_setup_test; it just gives these tests a suite name. The helpers used below,
// such as path(), neutral_patterns(), listing(), summary(), stop_lines() and write_file(), come
// with the included support.
class Conditions : public run_setup_test {};

// Expected lines built with this carry trailing blanks up to column 132. Whole-line comparisons
// fail without them, and the lines not wrapped in it are expected without such padding.
std::string p132(const std::string& s) { return ktr::padded(s, 132); }

// The head of the line of weighting coefficients: "WGHT" in a field of 36.
const std::string wght_head = "    WGHT" + std::string(28, ' ');

// Text that closes the blocks of profiles 7 and 12. The blank line that follows it is not part of
// the list, so users add {""} themselves; the blank at the end of the first line counts in exact
// comparisons.
const std::vector<std::string> axial = {
    "    This function is convoluted with asymmetry due to axial ",
    "    divergence as formulated by: ",
    "    B. van Laar and W.B. Yelon, J. Appl. Cryst. 17, 47 (1984),",
    "    and using the method of:",
    "    L.W. Finger, D.E. Cox and A.P. Jephcoat, J. Appl. Cryst. 27, 892 (1994),",
    "    with the Gauss-Legendre quadrature of the routine PROFVAL of",
    "    L.W. Finger, J. Appl. Cryst. 31, 111 (1998).",
};

// Takes a by value and appends to that copy, so a shared list such as axial stays unchanged and
// calls can be nested.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One full scenario: settings, then the exact content expected on unit 7 (listing) and on unit 8
// (summary).
struct block_case {
    const char* name;
    // Run after neutral_patterns(), so it holds just the settings that differ from the neutral
    // state.
    std::function<void()> set;
    std::vector<std::string> listing;
    // Shorter than the listing: heading, radiation, correction, geometry or abscissa, and the
    // number of the profile function, without title, counts, weights or background.
    std::vector<std::string> summary;
};

// Compares complete vectors, so an extra, missing or moved line fails here. The table of single
// rows further down checks presence alone and would not notice it.
TEST_F(Conditions, WholeBlocksOfAnXrayANeutronAndATimeOfFlightPattern) {
    const std::string head = " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1";
    const std::vector<block_case> cases = {
        {"constant-wavelength X-rays",
         [] {
             qp::nphase = 2;
             qp::nexcrg(1) = 1;
             // The sign is dropped in print: -2 is listed as 2 scattering factors supplied.
             qp::nscat(1) = -2;
             // 1 selects the March-Dollase line and 3, in the time-of-flight case, the multi-axial
             // one; the neutron case leaves the neutral value and expects no orientation line.
             qp::nori(1) = 1;
             qp::nprof(1) = 7;
         },
         joined({"", head, "", p132(" => Global Refinement of X-ray powder diffraction data"),
                 "    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)", " => Title:A title", "",
                 " => Number of phases:    2", " => Number of excluded regions:    1",
                 " => Number of scattering factors supplied:    2",
                 " => March-Dollase model for preferred orientation", " => Conventional weights: w=1.0/Variance(yobs)",
                 " => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)",
                 " => Background refined by polynomial function", " => The    7th default profile function was selected",
                 " => T-C-H Pseudo-Voigt function "},
                joined(axial, {""})),
         {"", head, "", p132(" => Global Refinement of X-ray powder diffraction data"),
          "    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)",
          " => The    7th default profile function was selected"}},
        {"constant-wavelength neutrons",
         [] {
             // Gives the neutron heading and, unlike the X-ray case, no geometry line.
             qp::jobtyp(1) = 1;
             // The corrections line follows the radiation line directly, in both the listing and
             // the summary.
             qp::icorr(1) = 1;
             // For a profile pattern, weighting 3 prints the formula and the four coefficients a,
             // b, d and f. Their values are all different, so two exchanged columns would show.
             qp::iwgt(1) = 3;
             qp::wght(1).a = 0.01f;
             qp::wght(1).b = 0.02f;
             qp::wght(1).d = 0.5f;
             qp::wght(1).f = 0.3333f;
             // With isbac left neutral, 6 is a number of points and gives linear interpolation
             // between them.
             qp::nbckgd(1) = 6;
             qp::nprof(1) = 5;
         },
         {"", head, "", p132(" => Global Refinement of neutron powder data "),
          " => Intensities corrections in file *.cor", " => Title:A title", "", " => Number of phases:    1",
          " => Number of excluded regions:    0", " => Number of scattering factors supplied:    0",
          " => SHELX-like weights: w = 1 / [ variance(yobs) + (a*P)^2 + b*P + d ]",
          "    with P = f*max(0,yobs)+(1-f)*ycal", "",
          "    User=gigen weighting coefficients:   a        b        d        f",
          wght_head + "   0.0100   0.0200   0.5000   0.3333",
          " => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)",
          " => Background linearly interpolated between the    6 points given",
          " => The    5th default profile function was selected", " => Pseudo-Voigt function (ETA variable)",
          "                 X-parameter correspond to: ETA=ETA0+X*2theta",
          "                       pV(x)= ETA*L(x)+(1-ETA)*G(x)"},
         {"", head, "", p132(" => Global Refinement of neutron powder data "),
          " => Intensities corrections in file *.cor", " => The    5th default profile function was selected"}},
        {"neutron time of flight",
         [] {
             // The negative job keeps the neutron heading and adds the time-of-flight line after
             // it; the abscissa line comes from ixunit.
             qp::jobtyp(1) = -1;
             qp::ixunit(1) = 1;
             qp::nori(1) = 3;
             // Means maximum likelihood because the pattern is not integrated; for an integrated
             // pattern the same value gives equal weights from an average variance.
             qp::iwgt(1) = 1;
             qp::nbckgd(1) = 5;
             // Turns nbckgd from a count of points into a model number: 5 now means Chebychev
             // polynomials, not 5 points.
             qp::isbac(1) = -1;
             qp::nprof(1) = 9;
         },
         {"", head, "", p132(" => Global Refinement of neutron powder data "), p132(" => Neutron Time-Of-Flight data"),
          " => Abcisa variable is T.O.F. in microsecs", " => Title:A title", "", " => Number of phases:    1",
          " => Number of excluded regions:    0", " => Number of scattering factors supplied:    0",
          " => Multi-axial March-Dollase-Wright model for preferred orientation",
          " => Maximum Likelihood weighting scheme ( w=1/(calculated variance) )",
          " => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)",
          " => Background adjusted by 24-terms Chebychev polynomials ",
          " => The    9th default profile function was selected", " => T.O.F Profile Function #1 ",
          "    Decay double Exponential convoluted with pseudo-Voigt:",
          "    Omega(DT) = (1-eta)N {Exp(u).Erfc(y)+ Exp(v).Erfc(z)} +  ",
          "                2N eta/pi{-Im[Exp(p)E1(p)]-Im[Exp(q)E1(q)]}  "},
         {"", head, "", p132(" => Global Refinement of neutron powder data "), p132(" => Neutron Time-Of-Flight data"),
          " => Abcisa variable is T.O.F. in microsecs", " => The    9th default profile function was selected"}},
    };
    for (const block_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset, settings of the case before would remain: the X-ray case sets two
        // phases and one excluded region, while the neutron case expects 1 and 0.
        neutral_patterns();
        c.set();
        // Opening with "replace" starts the file afresh, so listing() returns the lines of this
        // case alone. A non-zero status ends the test, since the comparisons below would then mean
        // nothing.
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
        // The argument is the pattern number shown in the heading; one call writes to both units.
        qro::write_conditions(1);
        EXPECT_EQ(listing(), c.listing);
        EXPECT_EQ(summary(), c.summary);
    }
}

// One setting of pattern 1, and the line it must give (in the listing).
struct row_case {
    // Used just in the trace message, to tell which table a failing row belongs to.
    const char* table;
    std::function<void()> set;
    // A part of the written line is enough for has_line(), so this need not include trailing
    // blanks.
    std::string line;
};

// Each row changes one setting, or a pair that acts together, from the neutral state and looks for
// one line typical of the branch chosen.
TEST_F(Conditions, EveryRowOfTheGeometryAbscissaWeightBackgroundAndProfileTables) {
    // The helpers return closures that capture their arguments by value, because the closures run
    // later in the loop, when the parameters no longer exist.
    auto ilor = [](int v) { return [v] { qp::ilor(1) = v; }; };
    auto unit = [](int v) { return [v] { qp::ixunit(1) = v; }; };
    // Both numbers matter: (2, 1) interpolates linearly between 2 points while (2, -1) is Fourier
    // filtering, and (12, -1) is again a count of points, this time for cubic splines.
    auto background = [](int nb, int sb) {
        return [nb, sb] {
            qp::nbckgd(1) = nb;
            qp::isbac(1) = sb;
        };
    };
    // The integrated flag changes the meaning of iwgt: 2 gives modified weights with it and unit
    // weights without it.
    auto weights = [](int iwgt, bool integrated) {
        return [iwgt, integrated] {
            qp::iwgt(1) = iwgt;
            qi::cry_pat(1) = integrated;
        };
    };
    // ixunit matters for profile 7: with 1 the pulse-shaping text is expected, whereas the X-ray
    // block above, with the neutral unit, shows the T-C-H line.
    auto profile = [](int npr, int ixunit = 0) {
        return [npr, ixunit] {
            qp::nprof(1) = npr;
            qp::ixunit(1) = ixunit;
        };
    };
    // Some rows cover fall-through values: weighting 7 is listed as conventional weights, and a
    // background of -3 with 1 as a polynomial. Weighting 3 of an integrated pattern shows six
    // coefficients, with 0.2000 first and 0.3333 last, where a profile pattern shows four.
    const std::vector<row_case> rows = {
        {"geometry", ilor(0), "    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)"},
        {"geometry", ilor(-1), "    Lorentz-Polarisation not applied: profile LP-corrected"},
        {"geometry", ilor(1), "    Flat plate with PSD at fixed incident angle"},
        {"geometry", ilor(2), "    Transmission Geometry (Flat Sample, bisecting geometry)"},
        {"geometry", ilor(-2), "    Debye-Scherrer Geometry (Conventional X-rays)"},
        {"geometry", ilor(3), "    Synchrotron Debye-Scherrer Geometry"},
        {"geometry", ilor(4), "    Transmission Geometry (Flat Sample, fixed incident angle)"},
        {"geometry", ilor(5), "    Thin-film corrections (ILO = 5) Bragg-Brentano X-rays"},
        {"geometry", ilor(6), "    Automatic variable slit as in Philips X'Pert (Bragg-Brentano)"},
        {"abscissa", unit(1), " => Abcisa variable is T.O.F. in microsecs"},
        {"abscissa", unit(2), " => Abcisa variable is Energy in Kev"},
        {"abscissa", unit(3), " => Abcisa variable is Q in recipr. Angstr"},
        {"abscissa", unit(4), " => Abcisa variable is S in recipr. Angstr"},
        {"weights", weights(0, false), " => Conventional weights: w=1.0/Variance(yobs)"},
        {"weights", weights(7, true), " => Conventional weights: w=1.0/Variance(yobs)"},
        {"weights", weights(1, true),
         " => Same weights for all reflections will be applied, using average variance"},
        {"weights", weights(2, true), " => Modified weights: w(H)=1.0/(Variance(GobsH)+0.2*(GobsH+2GcalH)/3)"},
        {"weights", weights(2, false), " => Unit weights will be applied"},
        {"weights", weights(3, true), wght_head + "   0.2000   0.0000   0.0000   0.0000   0.0000   0.3333"},
        {"weights", weights(3, true), "    q=1-exp[c*(sin(theta)/lambda)^2] if c is negative"},
        {"background", background(-3, 1), " => Background refined by polynomial function"},
        {"background", background(1, 1), " => Background read from file"},
        {"background", background(1, -1), " => Background refined by Debye-like and Polynomial functions"},
        {"background", background(2, -1), " => Background adjusted by Fourier filtering "},
        {"background", background(3, -1), " => Background adjusted by 12-terms polynomial function "},
        {"background", background(4, -1), " => Background adjusted by 12/18-terms cosine Fourier series "},
        {"background", background(5, -1), " => Background adjusted by 24-terms Chebychev polynomials "},
        {"background", background(12, -1), " => Background interpolated by cubic splines between the   12 points given"},
        {"background", background(2, 1), " => Background linearly interpolated between the    2 points given"},
        {"profile", profile(4), "      p4(x) = X*pV(x-D) + (1-X-Y)*pV(x) + Y*pV(x+D) "},
        {"profile", profile(-4), "                       d= Shape1 * Tan(theta)"},
        {"profile", profile(6), "                m=m0+100*X/2theta+10000*Y/2theta**2 "},
        {"profile", profile(7, 1), "    This function is supposedly appropriate for pulse-shaping TOF machines "},
        {"profile", profile(8), " => Numerical profile provided by user in file GLOBAL.SHP"},
        {"profile", profile(10), " => T.O.F Profile Function #1 "},
        {"profile", profile(11), "   N ={Hl*((pi-a)*ETAl+a)+Hr*((pi-a)*ETAr+a)}; a=sqrt(pi/Ln2)"},
        {"profile", profile(12), "    L.W. Finger, J. Appl. Cryst. 31, 111 (1998)."},
        {"profile", profile(13), "    Omega(DT) =  (1+delta(t)*R) <*> TCH-Pseudo-Voigt  "},
    };
    for (const row_case& r : rows) {
        SCOPED_TRACE(std::string(r.table) + ": " + r.line);
        // Resets the settings of the row before, so that its choice of geometry, unit or weighting
        // cannot supply the line looked for now.
        neutral_patterns();
        r.set();
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        qro::write_conditions(1);
        EXPECT_TRUE(has_line(listing(), r.line));
    }
}

TEST_F(Conditions, ProfileBlocksOfTheTcHFunctionEndInOneBlankLineAndFillThePseudoVoigtTables) {
    qp::nprof(1) = 12;
    // Lives to the end of the test, so the module flag changed below is put back for later tests.
    const auto keep = krsl_test::scoped_value(krsl_powderprofiles_finger::init_profval);
    // Cleared first, so that a true value at the end can come only from the call under test.
    krsl_powderprofiles_finger::init_profval = false;
    qro::write_conditions(1);
    const std::vector<std::string> l = listing();
    // Guards the iterator arithmetic below: l.end() - 11 would lie before the start of a shorter
    // listing.
    ASSERT_GE(l.size(), 11u);
    // Eleven lines are 3 of the pseudo-Voigt text, 7 of axial and 1 blank. A second blank line at
    // the end would shift the window and fail the comparison.
    const std::vector<std::string> tail(l.end() - 11, l.end());
    EXPECT_EQ(tail, joined({" => Pseudo-Voigt function (ETA variable)",
                            "                 X-parameter correspond to: ETA=ETA0+X*2theta",
                            "                       pV(x)= ETA*L(x)+(1-ETA)*G(x)"},
                           joined(axial, {""})));
    EXPECT_TRUE(krsl_powderprofiles_finger::init_profval);
}

// Two switches are tested: qp::icryg makes the whole run one of integrated intensities,
// qi::cry_pat marks a single pattern within a profile run. The first suppresses far more lines
// than the second.
TEST_F(Conditions, IntegratedRunsAndPatternsShowWhatTheyUse) {
    // A run of integrated intensities: heading, radiation and correction lines only.
    qp::icryg = 1;
    qp::jobtyp(1) = -1;
    // 2 gives the same corrections line as 1 does in the neutron block.
    qp::icorr(1) = 2;
    // Set although no profile line is expected, so that the exact comparison shows the line being
    // suppressed and not merely unset.
    qp::nprof(1) = 7;
    qro::write_conditions(1);
    EXPECT_EQ(listing(), (std::vector<std::string>{
                             "", " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1", "",
                             p132(" => Refinement/Calculation of Neutron integrated intensity(Laue or monochromatic) "
                                  "data or Flipping Ratios"),
                             p132(" => Neutron Time-Of-Flight data"), " => Intensities corrections in file *.cor"}));
    // An integrated pattern of a profile run: no asymmetry, background or profile lines.
    neutral_patterns();
    // The geometry and weights lines remain for such a pattern, in contrast to the run with icryg
    // = 1 above.
    qi::cry_pat(1) = true;
    qp::nprof(1) = 7;
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    qro::write_conditions(1);
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, "X-ray integrated intensity data (Laue or Monochromatic)"));
    EXPECT_TRUE(has_line(l, "    Bragg-Brentano(X-rays)"));
    EXPECT_TRUE(has_line(l, " => Conventional weights"));
    // These three fragments stand in the listings of ordinary profile patterns, so their absence
    // shows that the integrated flag removed the lines.
    EXPECT_FALSE(has_line(l, "Asymmetry correction"));
    EXPECT_FALSE(has_line(l, "Background"));
    EXPECT_FALSE(has_line(l, "default profile function"));
}

TEST_F(Conditions, JobsSetTheXrayMarkAndThePlotOptionOfAFilteredBackground) {
    struct job_case {
        int icryg, job, ixunit;
        // Expected mark for X-rays: 1 for jobs 0 and 2 in a profile run, 0 for the neutron and
        // electron jobs and for job 2 in an integrated run.
        int i_ray;          // expected
        bool geometry_line; // expected
        std::vector<std::string> lines;
    };
    // The first two cases differ only in icryg: job 2 sets the mark and prints the geometry line
    // with 0, and does neither with 1. Job 0 with unit 2 must give both the energy-dispersive line
    // and the abscissa line.
    const std::vector<job_case> cases = {
        {0, 2, 0, 1, true, {" => Pattern calculation, X-ray"}},
        {1, 2, 0, 0, false, {}},
        {0, 0, 2, 1, true, {" => Energy Dispersive X-ray data", " => Abcisa variable is Energy in Kev"}},
        {0, -3, 0, 0, false, {" => Pattern calculation, Neutrons"}},
        {0, 4, 0, 0, false, {" => Global Refinement of Electron diffraction data "}},
        {0, -4, 0, 0, false, {" => Calculation of Electron Diffraction structure factors"}},
        {1, 4, 0, 0, false, {" => Refinement/Calculation of Electron Diffraction integrated intensity data"}},
    };
    for (const job_case& c : cases) {
        SCOPED_TRACE(c.job);
        neutral_patterns();
        qp::icryg = c.icryg;
        qp::jobtyp(1) = c.job;
        qp::ixunit(1) = c.ixunit;
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        qro::write_conditions(1);
        const std::vector<std::string> l = listing();
        EXPECT_EQ(read_pcr_mod::i_ray(1), c.i_ray);
        // Comparing with a bool checks both ways: the geometry line must be there for the X-ray
        // cases and must be missing for the others.
        EXPECT_EQ(has_line(l, "Bragg-Brentano"), c.geometry_line);
        for (const std::string& s : c.lines) EXPECT_TRUE(has_line(l, s)) << s;
    }
    neutral_patterns();
    qp::nbckgd(1) = 2;
    // Together with nbckgd = 2 this selects Fourier filtering, for which ipl(1) is expected to be
    // 2 after the call.
    qp::isbac(1) = -1;
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    qro::write_conditions(1);
    EXPECT_EQ(qp::ipl(1), 2);
}

TEST_F(Conditions, AnUnknownJobOfAProfileRunStopsAfterTheAbscissaLine) {
    qp::jobtyp(1) = 5;
    qp::ixunit(1) = 3;
    // stop_lines() runs the call and returns the text of the stop, so the test goes on and can
    // read what the listing held at that moment.
    const std::vector<std::string> m = stop_lines([] { qro::write_conditions(1); });
    EXPECT_TRUE(has_line(m, " Invalid JOBTYP"));
    // The abscissa line, then the message that ends the run.
    const std::vector<std::string> l = listing();
    // size() is unsigned, so size() - 2 would wrap round to a huge index for a listing of fewer
    // than two lines.
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], " => Abcisa variable is Q in recipr. Angstr");
    EXPECT_EQ(l.back(), " =>  Invalid JOBTYP");
    // With integrated intensities the job is not tested.
    qp::icryg = 1;
    // Drops the lines of the stopped run, which would otherwise add to the count below.
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    qro::write_conditions(1);
    // The three lines are blank, heading, blank. Job 5 brings no radiation line, and the abscissa
    // line is missing too although ixunit is still 3.
    EXPECT_EQ(listing().size(), 3u);
}

// One line is written for each of the n_patt patterns, to both units; the title follows in the
// summary alone.
TEST_F(Conditions, DataFileLinesAndTheTitle) {
    qp::n_patt = 2;
    qi::filedat(1) = "short";
    qi::extdat(1) = ".dat";
    qi::filedat(2) = "a_data_file_with_a_long_name_x";
    qp::w_pat(1) = 1.0f;
    qp::w_pat(2) = 0.25f;
    // Shown without its first four letters, COMM, hence "ENT: silicon at 300 K" below; the plain
    // title further down loses just its trailing blanks.
    qp::title = "COMMENT: silicon at 300 K";
    qro::write_data_file_lines();
    // The fixed text takes 19 columns. "short.dat" ends at column 28 and is padded to 39, so the
    // contribution starts at column 40; the name of 30 characters ends at column 49 and gets no
    // padding.
    const std::vector<std::string> first = {
        p132(ktr::padded(" => DAT file code: short.dat", 39) + " -> Relative contribution: 1.0000"),
        // The name reaches column 40: the rest of the line follows it whole.
        p132(" => DAT file code: a_data_file_with_a_long_name_x -> Relative contribution: 0.2500")};
    EXPECT_EQ(listing(), first);
    EXPECT_EQ(summary(), joined(first, {" => Title:ENT: silicon at 300 K"}));
    qp::title = "Plain title   ";
    EXPECT_EQ(qro::shown_title(), "Plain title");
    // A name of 20 characters ends at column 39, the widest the column
    // keeps; a name of 120 makes a line beyond 132 characters, kept whole.
    qp::n_patt = 1;
    // Cleared so that the length of the name alone decides where the line ends.
    qi::extdat(1) = "";
    for (const std::string& name : {std::string(20, 'n'), std::string(120, 'm')}) {
        SCOPED_TRACE(name.size());
        qi::filedat(1) = name;
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
        qro::write_data_file_lines();
        const std::string rest = " -> Relative contribution: 1.0000";
        const std::string whole = " => DAT file code: " + name + rest;
        // The fixed text has 19 characters and the contribution 33. A name of 20 gives 72, padded
        // to 132; a name of 120 gives 172, expected with neither padding nor cutting.
        const std::string line = whole.size() < 132 ? p132(whole) : whole;
        EXPECT_EQ(listing(), std::vector<std::string>{line});
        // Just the first line is compared, because the title line comes after it in the summary.
        EXPECT_EQ(summary().front(), line);
    }
}

TEST_F(Conditions, TheBackgroundIsReadFromAFileForThreeModels) {
    struct flag_case {
        int nb, sb;
        bool from_file;
    };
    // Each of the three true pairs also appears with the sign of sb reversed and is then false, so
    // neither number decides alone; (0, 1) and (4, -1) check the neighbouring models.
    for (const flag_case& c : std::vector<flag_case>{{1, 1, true}, {2, -1, true}, {3, -1, true}, {1, -1, false},
                                                     {2, 1, false}, {3, 1, false}, {0, 1, false}, {4, -1, false}}) {
        qp::nbckgd(1) = c.nb;
        qp::isbac(1) = c.sb;
        EXPECT_EQ(qro::background_from_file(1), c.from_file) << c.nb << " " << c.sb;
    }
}

// ---- the numerical peak-shape file and the intensity-correction file ----------------------------

TEST_F(Conditions, ShapeFileFillsTheTablesAndRefusesWhatDoesNotFit) {
    // The tables are module data that outlive the test; they are held here to be restored at its
    // end.
    const auto keep = krsl_test::scoped_value(qp::np8, qp::nupr, qp::anpr, qp::x_8, qp::p_8, qp::pp_8);
    // Two shapes; the values of the shapes go on over a second line.
    write_file("run.shp", "title\n3 2 0.5\n 1.5\n-1.0 0.1 0.2 0.3 0.4\n0.0 1.0 2.0\n 3.0 4.0\n1.0 0.5 0.6 0.7 0.8\n");
    qro::read_shape_file();
    // The second line "3 2 0.5" gives the number of points, the number of shapes and the first
    // anpr; the second anpr, 1.5, is read from the line after it.
    EXPECT_EQ(qp::np8, 3);
    EXPECT_EQ(qp::nupr, 2);
    EXPECT_FLOAT_EQ(qp::anpr(1), 0.5f);
    EXPECT_FLOAT_EQ(qp::anpr(2), 1.5f);
    EXPECT_FLOAT_EQ(qp::x_8(2), 0.0f);
    // A point is its x followed by a pair p, pp for each shape. Point 2 is 0.0, then 1.0 2.0 for
    // shape 1, then 3.0 4.0 from the next line for shape 2.
    EXPECT_FLOAT_EQ(qp::p_8(2, 2), 3.0f);
    EXPECT_FLOAT_EQ(qp::pp_8(2, 2), 4.0f);
    EXPECT_FLOAT_EQ(qp::pp_8(3, 1), 0.6f);
    // The reader must close its unit itself, as the same routine is called again several times
    // below.
    EXPECT_FALSE(ktr::unit_opened(24));

    struct bad_case {
        const char* text;
        const char* message;
    };
    const std::vector<bad_case> bad = {
        {"t\n151 1 0.5\n", " => Too many points in numerical profile!"},
        {"t\n2 26\n", "run.shp, line 2: too many numerical peak shapes: 26, at most 25"},
        {"t\n2 1 0.5\n0.0 1.0 1.0\n", "the file ends before the values of point 2"},
        {"t\n2 1 0.5\n0.0 x 1.0\n", "run.shp, line 3: cannot read the values of point 1"},
    };
    for (const bad_case& c : bad) {
        SCOPED_TRACE(c.message);
        write_file("run.shp", c.text);
        EXPECT_TRUE(has_line(stop_lines([] { qro::read_shape_file(); }), c.message));
    }
    // With run.shp gone the reader falls back on global.shp; with that gone as well, the stop
    // names this second file.
    std::filesystem::remove(path("run.shp"));
    write_file("global.shp", "t\n1 1 2.5\n0.0 1.0 1.0\n");
    qro::read_shape_file();
    EXPECT_FLOAT_EQ(qp::anpr(1), 2.5f);
    std::filesystem::remove(path("global.shp"));
    EXPECT_TRUE(has_line(stop_lines([] { qro::read_shape_file(); }), "Error opening file: global.shp"));
}

TEST_F(Conditions, CorrectionTablesOfBothLayouts) {
    // Type 1: pairs of position and value, at most 150 of them.
    qp::icorr(1) = 1;
    // 160 pairs for a table of 150: the surplus is left unread without a stop, unlike a declared
    // count of 151 in type 2, which is refused.
    std::string many = "title\n";
    for (int i = 1; i <= 160; ++i) many += std::to_string(i) + " " + std::to_string(2 * i) + "\n";
    write_file("run.cor", many);
    qro::read_correction_file(1);
    EXPECT_EQ(qp::npcorr(1), 150);
    // Line i holds i and 2i, so entry 150 must be position 150 in corrp and value 300 in corrv.
    EXPECT_FLOAT_EQ(qp::corrp(150, 1), 150.0f);
    EXPECT_FLOAT_EQ(qp::corrv(150, 1), 300.0f);
    write_file("run.cor", "title\n 1 2\n 3 x\n");
    EXPECT_TRUE(has_line(stop_lines([] { qro::read_correction_file(1); }), "run.cor, line 3: cannot read entry 2"));
    // Type 1 has no count and ends with the file, so a title alone is valid and gives an empty
    // table.
    write_file("run.cor", "title only\n");
    qro::read_correction_file(1);
    EXPECT_EQ(qp::npcorr(1), 0);
    EXPECT_FALSE(ktr::unit_opened(25));

    // Type 2: the kinds and the count, then the values, or one skipped
    // line and pairs of value and standard deviation.
    qp::icorr(1) = 2;
    // The three numbers are itycorr, ityfunc and the count. The values run on over lines: 1.0 and
    // 0.5 from one, 0.25 from the next.
    write_file("run.cor", "title\n1 1 3\n 1.0 0.5\n 0.25\n");
    qro::read_correction_file(1);
    EXPECT_EQ(qp::itycorr(1), 1);
    EXPECT_EQ(qp::ityfunc(1), 1);
    EXPECT_EQ(qp::npcorr(1), 3);
    EXPECT_FLOAT_EQ(qp::corrv(3, 1), 0.25f);
    // itycorr = 2 selects the layout with a skipped line and pairs. The value comes first and goes
    // to corrv, the deviation second and goes to corrp, the reverse of the order in type 1.
    write_file("run.cor", "title\n2 2 2\nvalue sigma\n 2.0 0.1\n 3.0 0.2\n");
    qro::read_correction_file(1);
    EXPECT_EQ(qp::ityfunc(1), 2);
    EXPECT_FLOAT_EQ(qp::corrv(2, 1), 3.0f);
    EXPECT_FLOAT_EQ(qp::corrp(2, 1), 0.2f);

    // A count that does not fit the table, and a table shorter than its count.
    write_file("run.cor", "title\n2 1 151\n");
    EXPECT_TRUE(has_line(stop_lines([] { qro::read_correction_file(1); }),
                         "run.cor, line 2: the number of values is 151, it must lie in 0 to 150"));
    // Three pairs are declared and one is given. The end of the file, harmless in type 1, is a
    // stop here because the count is fixed beforehand.
    write_file("run.cor", "title\n2 1 3\nskipped\n 2.0 0.1\n");
    EXPECT_TRUE(has_line(stop_lines([] { qro::read_correction_file(1); }), "the file ends before the correction values"));
    std::filesystem::remove(path("run.cor"));
    // Tests the fallback name and, with itycorr 1 and ityfunc 2, that the second number does not
    // bring in the pair layout: 7.0 is read as a value, not skipped as a heading.
    write_file("cor.cor", "title\n1 2 1\n 7.0\n");
    qro::read_correction_file(1);
    EXPECT_FLOAT_EQ(qp::corrv(1, 1), 7.0f);
}

// A correction file that opens under neither name stops the run naming the
// job line whose Cor asked for it and both names tried, then the opener's
// report "Error opening file: cor.cor Unit:25" (the second name), which
// used to stand alone, whatever Cor was (a Cor of -1 or 99999999, a job
// line read one item off, reads the file too).
TEST_F(Conditions, AMissingCorrectionFileNamesTheJobLineAndBothNames) {
    struct row {
        // job_line is the line of the control file to be named in the message; 0 means none is
        // known, and the message then starts without file name and line.
        int cor, job_line;
        std::vector<std::string> lines;
    };
    const std::string opener = " => Error opening file: cor.cor Unit:25";
    const std::string names = "neither run.cor nor cor.cor opens";
    for (const row& r : {row{1, 3, {" => run.pcr, line 3: Cor = 1 on the job line asks for an intensity-correction file: " + names, opener}},
                         row{-1, 7, {" => run.pcr, line 7: Cor = -1 on the job line asks for an intensity-correction file: " + names, opener}},
                         row{2, 0, {" => The intensity-correction file: " + names, opener}}}) {
        SCOPED_TRACE(r.cor);
        qp::icorr(1) = r.cor;
        read_pcr_mod::job_line(1) = r.job_line;
        const std::vector<std::string> said = stop_lines([] { qro::read_correction_file(1); });
        for (const std::string& l : r.lines) EXPECT_TRUE(has_line(said, l)) << l;
        // Matters for the last row, where a job line of 0 must not be printed as if it were a real
        // line number.
        for (const std::string& l : said) EXPECT_EQ(l.find("line 0"), std::string::npos) << l; // none without a control file
    }
    // Module state that this test changed, set back to "no job line" for the tests that follow.
    read_pcr_mod::job_line(1) = 0;
}

} // namespace
