// The pattern-level sections of the set-up listing read from small control
// files: the output options, instrument conditions and refinement settings,
// the global-search lines, the header of the tagged parameter file, the
// background points and excluded regions (codes cleared inside a region),
// the extra scattering factors (names and unused coefficients), and the
// parameter report of a pattern (a refined wavelength adopted).
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "setup/QM_Running_Output.h"
#include "setup/QM_Setup_Lists.h"
#include "io/QM_Util.h"
#include "refinement/run_setup_support.h"
#include "refinement/test_qm_pcr_support.h"

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qro = qm_running_output;

namespace {

// A control file read as a run reads it (by the reader of the pattern
// records alone, or with the phase section), then the sections written to
// the listing and the summary.
template <class Reader>
class listing_of : public Reader {
protected:
    using Reader::file_lines;
    using Reader::path;
    using Reader::position;
    // Reads the file, then opens the listing and the summary.
    void read_file(const single_file& f) {
        // A failed assertion returns from this helper alone, not from the test that called it; the
        // units are then left unopened and the position reached in the control file is in the
        // message.
        ASSERT_TRUE(this->read(f.text())) << position();
        open_listing();
    }
    // Kept apart from read_file for the tests that read through read_single and open the files
    // afterwards. Opening with "replace" empties both files, so a loop over cases can call it
    // again and find nothing of the case before.
    void open_listing() {
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
    }
    // Closes unit 7 before reading, so that the file holds all its records. Nothing more can be
    // added to the listing after this call until open_listing opens the unit again, so it belongs
    // after the last step under test.
    std::vector<std::string> listing() {
        ktr::close_unit(7);
        return file_lines("listing.txt");
    }
    // The counterpart of listing() for unit 8. The two close their units separately, so a test
    // that looks at one file need not touch the other.
    std::vector<std::string> summary() {
        ktr::close_unit(8);
        return file_lines("summary.txt");
    }
    // Runs the step in a child process that must stop the run; the message lines.
    std::vector<std::string> stop_lines(const std::function<void()>& step) {
        // The stop ends the child and the test goes on. Globals changed by the step stay in the
        // child, but the records it writes to files can be read here afterwards, which the
        // global-search test relies on.
        return stop_lines_in(path("stop.txt"), step);
    }
};

using SetupListing = listing_of<pcr_test>;
using PatternReport = listing_of<phase_test>;

// An X-ray file asking for most outputs, with an absorption value and an
// asymmetry limit.
single_file xray_file() {
    // The base file of most tests here. Callers change fields of the returned copy (cycle, job,
    // tail) before reading it, or change the globals after reading it.
    single_file f;
    f.flags = {{"Ipr", "1"}, {"Ioc", "1"}, {"Mat", "1"}, {"Pcr", "1"}, {"Ls1", "1"},
               {"Ls2", "1"}, {"Ls3", "1"}, {"Prf", "1"}, {"Ana", "1"}};
    // The order of the numbers can be followed in the listings: two wavelengths, their ratio 0.5,
    // the origin 40 of a polynomial background, the peak base 8, the monochromator cosine 0.8, the
    // muR 0.25 and the asymmetry limit 30.
    f.instrument = " 1.5406 1.5444 0.5 40 8 0.8 0.25 30 0 0";
    return f;
}

// Compares both files whole, so an added, lost or moved line fails. The texts are not copies of
// each other: the wavelength ratio and the asymmetry limit go to the listing alone, the line on
// the analysis at the end to the summary alone.
TEST_F(SetupListing, OptionsInstrumentAndSettingsOfAnXrayFile) {
    read_file(xray_file());
    qp::maxs = 2; // the correlation matrix is written for two parameters or more
    qro::output_options();
    EXPECT_EQ(listing(), (std::vector<std::string>{
                             " => Output Obs and Calc intensities on last cycle",
                             " => Generate file *.PRF for plot",
                             " => Output Integrated Intensities",
                             " => Print reflection list",
                             " => Output Correlation Matrix",
                             " => Generate new input file *.PCR",
                             "",
                             " => Data supplied in free format for pattern:  1",
                             " => Print corrected data",
                             " => Wavelengths:  1.54060 1.54440",
                             " => Alpha2/Alpha1 ratio:   0.5000",
                             " => Cos(Monochromator angle)=   0.8000",
                             " => Asymmetry correction for angles lower than   30.000 degrees",
                             " => Absorption correction (AC), muR-eff =   0.2500  0.2500",
                             " => AC : Cylinder Debye-Scherrer (Hewat formula)",
                             " => Base of peaks: 2.0*HW*    8.00",
                             "",
                             " => Number of cycles:    1",
                             " => Relaxation factors ==>    for coordinates:  1.00",
                             " => for anisotropic temperature factors:  1.00",
                             " => for halfwidth/strain/size/further parameters:  1.00",
                             " => for lattice constants and propagation vectors:  1.00",
                             " => EPS-value for convergence:    0.1",
                         }));
    // The summary is read after the listing, but both were written by the one call of
    // output_options; no second run is needed.
    EXPECT_EQ(summary(), (std::vector<std::string>{
                             "",
                             " => Data supplied in free format for pattern:  1",
                             " => Analysis of refinement at the end",
                             " => Wavelengths:  1.54060 1.54440",
                             " => Cos(Monochromator angle)=   0.8000",
                             " => Absorption correction (AC), muR-eff =   0.2500  0.2500",
                             " => AC : Cylinder Debye-Scherrer (Hewat formula)",
                             " => Base of peaks: 2.0*HW*    8.00",
                         }));
    // A single-phase run keeps no merged reflection list.
    EXPECT_EQ(qp::lst3(1), 0);
}

// One line (or its absence) of the instrument section, by a setting made
// after the file was read.
struct instrument_case {
    const char* name;
    std::function<void()> set;
    // Left empty when the case has no line of its own to look for; such a case is judged by the
    // check on instr in the loop.
    std::string line;
    // False asks for the absence of the line, which shows that a setting suppresses it and not
    // merely that another setting prints it.
    bool present;
};

// Each case changes one or two globals on top of the same file and looks for a single line, so a
// case says nothing about the rest of the listing; the exact text is the matter of the test above.
TEST_F(SetupListing, InstrumentLinesBySetting) {
    const std::vector<instrument_case> cases = {
        {"synchrotron format: monochromator and polarisation",
         [] {
             // The polarisation value is set together with the format, as the file read is one of
             // another format and its listing above has no polarisation line.
             qp::instr(1) = 4;
             qp::rkk(1) = 0.95f;
         },
         " => Polarization=   0.9500", true},
        {"absorption model 2 with a muR", [] { qp::iabscor(1) = 2; },
         " => AC : Cylinder Debye-Scherrer (Hewat formula)", true},
        {"absorption model 2 without a muR",
         [] {
             qp::iabscor(1) = 2;
             // The base file gives a muR of 0.25, so it has to be cleared here. With the same
             // model 2 as in the case before, the missing value alone makes the line go.
             qp::tmv(1, 1) = 0.0f;
         },
         " => AC : Cylinder Debye-Scherrer (Hewat formula)", false},
        {"own U, V, W for the second wavelength", [] { qp::iuvw(1) = 1; },
         " => Different U,V,W parameters for Lambda(2) will be read", true},
        {"plot at each cycle", [] { qp::lst2(1) = -4; }, " => Plot pattern at each cycle", true},
        {"bacground file", [] { qp::ipl(1) = 2; }, " => Generate bacground file *.bac", true},
        {"calculated pattern in its own file", [] { qp::lst1(1) = 2; },
         " => Output calculated pattern is separated file *.calc", true},
        {"merged list of a two-phase run",
         [] {
             // The list is merged over phases, so both settings are needed: with the single phase
             // of the base file output_options puts lst3 back to 0, as the test above checks.
             qp::nphase = 2;
             qp::lst3(1) = 1;
         },
         " => Print merged reflection list", true},
        {"one refined parameter: no correlation matrix", [] { qp::maxs = 1; }, " => Output Correlation Matrix",
         false},
        {"a format the listing does not name", [] { qp::instr(1) = 13; }, "", false},
    };
    for (const instrument_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading the file again for each case renews the settings it gives and empties the
        // listing and the summary, so that a case does not build on the one before.
        read_file(xray_file());
        // Set before the case's own changes, because one case lowers it to 1 to make the
        // correlation matrix line disappear.
        qp::maxs = 2;
        c.set();
        qro::output_options();
        const std::vector<std::string> l = listing();
        if (!c.line.empty()) {
            EXPECT_EQ(has_line(l, c.line), c.present);
        }
        // For an unknown format the section of the pattern is left out of the listing, and the
        // summary names the pattern instead. The check is on the value itself, since this case
        // carries no line.
        if (qp::instr(1) == 13) {
            EXPECT_FALSE(has_line(l, "for pattern:"));
            EXPECT_TRUE(has_line(summary(), " => Invalid instr parameter for pattern:  1"));
        }
    }
    read_file(xray_file());
    qp::lst1(1) = 2;
    // Cleared by hand because the case with lst1 = 2 in the loop may already have raised the flag.
    // Only then does the check below show that this call of output_options raises it.
    qi::save_calc = false;
    qro::output_options();
    EXPECT_TRUE(qi::save_calc);
}

// The two lines that must be absent are printed for the X-ray file, so this shows that they depend
// on the kind of pattern. The peak base is common to both kinds.
TEST_F(SetupListing, TimeOfFlightShowsTheAbsorptionTypeAndNoWavelength) {
    read_file(tof_file());
    qro::output_options();
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " => Absorption correction type: 1"));
    EXPECT_TRUE(has_line(l, " => Base of peaks: 2.0*HW*    8.00"));
    EXPECT_FALSE(has_line(l, " => Wavelengths:"));
    EXPECT_FALSE(has_line(l, " => Cos(Monochromator angle)="));
}

// The end of the settings by the kind of run: cycles, relaxation, EPS.
TEST_F(SetupListing, SettingsOfSearchesAndCalculations) {
    struct run_case {
        const char* name;
        // Nonzero for the searches and for integrated intensities; the lines headed by a pattern
        // number are then not written.
        int icryg;
        int job;
        // The value expected in qp::mcycle after the call, against the 7 that the file gives.
        int cycles;
        // The last lines of the listing. Being compared up to its end, they also show which of the
        // relaxation and EPS lines are left out.
        std::vector<std::string> tail;
    };
    const std::string relax2 = " => for anisotropic temperature factors:  1.00";
    // The three tails differ by kind of run. Monte Carlo ends at the second relaxation line,
    // integrated intensities go straight from there to EPS, and a calculation job prints the full
    // set as a refinement does. Cycles drop from 7 to 1 in the first and the last.
    const std::vector<run_case> cases = {
        {"Monte Carlo", 2, 0, 1,
         {"", " => Number of cycles:    1", " => Relaxation factors ==>    for coordinates:  1.00", relax2}},
        {"integrated intensities (cycles kept)", 1, 0, 7,
         {"", " => Number of cycles:    7", " => Relaxation factors ==>    for coordinates:  1.00", relax2,
          " => EPS-value for convergence:    0.1"}},
        {"a calculation job", 0, 2, 1,
         {"", " => Number of cycles:    1", " => Relaxation factors ==>    for coordinates:  1.00", relax2,
          " => for halfwidth/strain/size/further parameters:  1.00",
          " => for lattice constants and propagation vectors:  1.00", " => EPS-value for convergence:    0.1"}},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.name);
        single_file f = xray_file();
        // Seven cycles, a number other than 1, so that a count reduced by output_options can be
        // told from one kept.
        f.cycle = "   7 0.1 1 1 1 1   10 0.02 100 0 0";
        read_file(f);
        // The kind of run is set after the reading and before the call, so the file itself is read
        // in the same way for the three cases.
        qp::icryg = c.icryg;
        qp::jobtyp(1) = c.job;
        qro::output_options();
        const std::vector<std::string> l = listing();
        // The iterator arithmetic below would step before the beginning of a shorter listing, so
        // the length is asserted and not just expected.
        ASSERT_GE(l.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(l.end() - static_cast<long>(c.tail.size()), l.end()), c.tail);
        // The count is changed in the global and not only in the printed line, so the cycles that
        // a later step reads are the reduced ones.
        EXPECT_EQ(qp::mcycle, c.cycles);
        if (c.icryg != 0) {
            EXPECT_FALSE(has_line(l, "for pattern:"));
        }
    }
    // A refinement keeps its cycles.
    single_file f = xray_file();
    // The same seven cycles with the kind of run and the job left as the file gives them; this is
    // the control for the reductions above.
    f.cycle = "   7 0.1 1 1 1 1   10 0.02 100 0 0";
    read_file(f);
    qro::output_options();
    EXPECT_TRUE(has_line(listing(), " => Number of cycles:    7"));
}

TEST_F(SetupListing, GlobalSearchLinesAndTheirStops) {
    read_file(xray_file());
    qp::icryg = 3;
    qp::nrell = 12;
    // The value -1 turns the annealing line into "Profile Simulated Annealing"; the stop cases
    // below use 0 and get the plain wording. The Monte Carlo line does not depend on it, as the
    // second call, made with the same -1, shows.
    qp::iot(1) = -1;
    qro::global_search_lines();
    qp::icryg = 2;
    // Both calls write to the units opened once by read_file, so their lines follow one another
    // and a single comparison covers the two kinds of search.
    qro::global_search_lines();
    const std::vector<std::string> expected = {" => Profile Simulated Annealing for a number of  12 parameters",
                                               " => Montecarlo search for a number of  12 parameters"};
    EXPECT_EQ(listing(), expected);
    EXPECT_EQ(summary(), expected);

    // A search without a limits line stops naming the line that gives Nre
    // (it named neither the file nor the line); a negative Nre, which reads
    // no limits line, stops as 0 does (the Monte Carlo search ran on no
    // parameter).
    struct stop_case {
        int icryg;
        int iot;
        int nrell;
        // The message in the order it is written: line is the usual heading with the count, where
        // names the control file and its job line, stop is the closing line. The heading goes to
        // the listing only and is not among the message lines.
        std::string line, where, stop;
    };
    // The count is printed in the heading as it stands (-3 in the first case), while the closing
    // line says 0 for the negative count too, since both mean that no parameter is searched.
    const std::vector<stop_case> cases = {
        {2, 0, -3, " => Montecarlo search for a number of  -3 parameters",
         " => xx.pcr, line 3: the job line gives Nre = -3: the Monte Carlo search has no parameter (give one limits "
         "line per parameter searched, and their count as Nre)",
         " => Montecarlo search for 0 parameters???"},
        {2, 0, 0, " => Montecarlo search for a number of   0 parameters",
         " => xx.pcr, line 3: the job line gives Nre = 0: the Monte Carlo search has no parameter (give one limits "
         "line per parameter searched, and their count as Nre)",
         " => Montecarlo search for 0 parameters???"},
        {3, 0, 0, " => Simulated Annealing for a number of   0 parameters",
         " => xx.pcr, line 3: the job line gives Nre = 0: the simulated annealing has no parameter (give one limits "
         "line per parameter searched, and their count as Nre)",
         " => Simulated Annealing for 0 parameters???"},
    };
    for (const stop_case& c : cases) {
        read_file(xray_file());
        qp::icryg = c.icryg;
        qp::iot(1) = c.iot;
        qp::nrell = c.nrell;
        // Run in a child, so that a stop in one case leaves the process free for the next.
        EXPECT_EQ(stop_lines([] { qro::global_search_lines(); }), (std::vector<std::string>{c.where, c.stop}));
        // Unit 7 was opened before the child started; the records it wrote before stopping are in
        // the same file, which is read here by the parent.
        EXPECT_EQ(listing(), (std::vector<std::string>{c.line, c.where, c.stop})); // the stop in the listing too
    }
}

// The patterns are given different values so that a row printed for the wrong pattern, or a column
// taken from another array, changes the text. Settings that stay alike, such as MAT, repeat on the
// rows of the three patterns.
TEST_F(SetupListing, HeaderOfTheParameterFileOfThreePatterns) {
    read_file(xray_file());
    qp::n_patt = 3;
    qp::jcil = 1;
    // The first four characters of the title are replaced and the rest kept with its leading
    // blank, hence the two blanks in "TITL  three patterns".
    qp::title = "COMM three patterns";
    // Fixed here because the header prints this text as it stands; a real clock would make the
    // record different at each run.
    quelmark_util::dat_tim = "Date: 19/12/2026  Time: 15:30:00.000";
    for (int p = 1; p <= 3; ++p) {
        qi::filedat(p) = "d" + std::to_string(p);
        // Within a row the numbers identify the pattern: pattern 2 has job 1, iot 2, format 12,
        // profile 6 and istep 1. Only pattern 1 has ipc and pl_prf at 1, so these two columns read
        // 1, 0, 0 downwards.
        qp::jobtyp(p) = p == 2 ? 1 : 0;
        qp::iot(p) = p;
        qp::instr(p) = 10 + p;
        qp::nprof(p) = 4 + p;
        qp::istep(p) = p - 1;
        qp::ipc(p) = qp::pl_prf(p) = p == 1 ? 1 : 0;
    }
    // The header goes to unit 2, which read_file does not open, so the test opens and closes it
    // itself.
    ASSERT_EQ(ktr::open_unit(2, path("xx.rpa"), "replace"), 0);
    qro::parameter_file_header();
    ktr::close_unit(2);
    const std::vector<std::string> l = file_lines("xx.rpa");
    // Four records of names and date and 28 of tables. Asserted first, because the checks below
    // index into the lines.
    ASSERT_EQ(l.size(), 32u);
    EXPECT_EQ(l[0], "TITL  three patterns");
    EXPECT_EQ(l[1], "FILES => PCR-file : xx");
    // Every name in its whole field of 512 characters.
    EXPECT_EQ(l[2], "FILES => DAT-files: " + ktr::padded("d1", 512) + ktr::padded("d2", 512) + ktr::padded("d3", 512));
    // The date has a field of 70 characters; its trailing blanks are part of the record and are
    // compared too.
    EXPECT_EQ(l[3], "DATE & TIME " + ktr::padded("Date: 19/12/2026  Time: 15:30:00.000", 70));
    // The tables hold the same settings twice in different groupings: the OUT1 and OUT2 rows are
    // written first in one layout and then again, with OUT3, in another. A change of one setting
    // therefore shows in several rows.
    const std::vector<std::string> rest(l.begin() + 4, l.end());
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "REM   NPHASE    IDUM   IASG    NRELL   ICRYG ",
                        "GLB1     1       0       0       0       0",
                        "REM   JOBTYP   NPROF  NBCKGD   NEXCRG   NSCAT   NORI",
                        "GLB1     0       5       0       0       0       0",
                        "GLB1     1       6       0       0       0       0",
                        "GLB1     0       7       0       0       0       0",
                        "REM    IWGT    ILOR   IRESO    ISTEP    IXUNIT  ICORR ",
                        "GLB2     0       0       0       0       0       0",
                        "GLB2     0       0       0       1       0       0",
                        "GLB2     0       0       0       2       0       0",
                        "REM   IOT   IPL   IPC   MAT   NXT  lst1  lst2  lst3  NLIN  PL_PRF",
                        "OUT1    1     0     1     1     1     1     1     1     0     1",
                        "OUT1    2     0     0     1     1     0     0     0     0     0",
                        "OUT1    3     0     0     1     1     0     0     0     0     0",
                        "REM   instr  JCIL  JSY  jlkh  jfou ISHOR ianaly",
                        "OUT2   11     1     0     0     0     0     1",
                        "OUT2   12     1     0     0     0     0     0",
                        "OUT2   13     1     0     0     0     0     0",
                        "REM    MAT   NXT   NLIN  JCIL  JSY  ISHOR ",
                        "OUT1    1     1     0     1     0     0",
                        "REM    IOT   IPL   IPC  LST1  LST2  LST3  ",
                        "OUT2    1     0     1     1     1     1",
                        "OUT2    2     0     0     0     0     0",
                        "OUT2    3     0     0     0     0     0",
                        "REM  PL_PRF INSTR  JLKH JFOU  IANALY",
                        "OUT3    1    11     0     0     1",
                        "OUT3    0    12     0     0     0",
                        "OUT3    0    13     0     0     0",
                    }));
}

TEST_F(SetupListing, TwentyOneDataFilesFillTheFirstRecordAndOneMore) {
    read_file(xray_file());
    qp::jcil = 1;
    // Twenty names fill a record, so 22 patterns leave two for the next one, enough to show that
    // the continuation holds more than a single name.
    qp::n_patt = 22;
    for (int p = 1; p <= 22; ++p) qi::filedat(p) = "f" + std::to_string(p);
    ASSERT_EQ(ktr::open_unit(2, path("xx.rpa"), "replace"), 0);
    qro::parameter_file_header();
    ktr::close_unit(2);
    const std::vector<std::string> l = file_lines("xx.rpa");
    ASSERT_GE(l.size(), 4u);
    // The heading "FILES => DAT-files: " takes 20 characters and each of the twenty names 512, so
    // the record is 20 + 10240 = 10260 characters long.
    EXPECT_EQ(l[2].size(), 20u + 20u * 512u);
    // The continuation starts at the first column, without the heading or an indent.
    EXPECT_EQ(l[3], ktr::padded("f21", 512) + ktr::padded("f22", 512));
}

// Six background points with refined heights and one excluded region whose
// limits hold two of them (one exactly on the upper limit).
single_file background_file() {
    single_file f = xray_file();
    // Nba and Nex say how many rows of the tail are points and how many are regions; they have to
    // agree with the rows below, points first.
    f.job = {{"Npr", "5"}, {"Nph", "1"}, {"Nba", "6"}, {"Nex", "1"}};
    // A row is position, height and code. The region 35 to 40 takes in the point at 40, on its
    // limit, and the codes 11 to 61 follow the positions, so a cleared code is easily traced to
    // its point.
    f.tail = "  10.0  120.5  11.0\n  20.0  130.0  21.0\n  30.0  140.25 31.0\n"
             "  40.0  150.0  41.0\n  50.0  160.0   0.0\n  60.0  170.0  61.0\n"
             "  35.0  40.0\n";
    return f;
}

TEST_F(SetupListing, BackgroundPointsAndExcludedRegionsFixTheHeightsInside) {
    read_file(background_file());
    // The clearing of codes is examined on a file whose reading raised this flag; without it the
    // checks at the end would be about another situation.
    ASSERT_TRUE(qp::brefint(1));
    qro::read_background(1) = false;
    qro::pattern_tables();
    // The table comes before the regions are applied, so the point at 40 is still printed with its
    // code 41.00; the line on the fixed height follows, and the code is 0 afterwards.
    EXPECT_EQ(listing(), (std::vector<std::string>{
                             " => Background ==> ",
                             "    Position   Intensity",
                             "       10.00      120.50       11.00",
                             "       20.00      130.00       21.00",
                             "       30.00      140.25       31.00",
                             "       40.00      150.00       41.00",
                             "       50.00      160.00        0.00",
                             "       60.00      170.00       61.00",
                             "",
                             " ",
                             " => Background height fixed to      150.00 at point (in excluded region):        40.00",
                             "",
                             " => Excluded regions for Pattern#  1",
                             "    From     to",
                             "     35.0000     40.0000",
                             "",
                         }));
    // Codes of the points sit in aglb from 14 on, so the point at 40, the fourth, is aglb(17, 1):
    // 41 becomes 0. The fifth is 0 because the file gives 0, not because of a region.
    const float codes[] = {11.0f, 21.0f, 31.0f, 0.0f, 0.0f, 61.0f};
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(qp::aglb(13 + j, 1), codes[j - 1]) << j;
}

// Two regions sharing the point at 40 (the upper limit of the first, the
// lower limit of the second): the point is reported once per region, its
// code cleared; the point at 50 inside the second region is fixed too.
TEST_F(SetupListing, APointInTwoExcludedRegionsIsReportedForEach) {
    single_file f = background_file();
    f.job = {{"Npr", "5"}, {"Nph", "1"}, {"Nba", "6"}, {"Nex", "2"}};
    // The point at 50 now has the code 51, unlike in background_file, so that its clearing by the
    // second region can be seen.
    f.tail = "  10.0  120.5  11.0\n  20.0  130.0  21.0\n  30.0  140.25 31.0\n"
             "  40.0  150.0  41.0\n  50.0  160.0  51.0\n  60.0  170.0  61.0\n"
             "  35.0  40.0\n  40.0  55.0\n";
    read_file(f);
    ASSERT_TRUE(qp::brefint(1));
    // With this flag raised the table of points is left out, which leaves the lines about the
    // regions as the whole listing.
    qro::read_background(1) = true; // only the regions
    qro::pattern_tables();
    EXPECT_EQ(listing(), (std::vector<std::string>{
                             " => Background height fixed to      150.00 at point (in excluded region):        40.00",
                             " => Background height fixed to      150.00 at point (in excluded region):        40.00",
                             " => Background height fixed to      160.00 at point (in excluded region):        50.00",
                             "",
                             " => Excluded regions for Pattern#  1",
                             "    From     to",
                             "     35.0000     40.0000",
                             "     40.0000     55.0000",
                             "",
                         }));
    // Two codes are cleared, 41 and 51. The point at 40 is reported twice but its height stays
    // 150, as only the code is touched.
    const float codes[] = {11.0f, 21.0f, 31.0f, 0.0f, 0.0f, 61.0f};
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(qp::aglb(13 + j, 1), codes[j - 1]) << j;
}

// More background points than the twenty rows of the layout: the layout
// starts again on a new record after an empty one, as a Fortran run writes
// it (the rows below were written so by gfortran).
TEST_F(SetupListing, BackgroundTableBeyondTwentyPointsStartsItsLayoutAgain) {
    single_file f = xray_file();
    // Twenty-two points pass the twenty rows by two, so both the break and the rows after it are
    // seen. No region is asked for.
    f.job = {{"Npr", "5"}, {"Nph", "1"}, {"Nba", "22"}};
    std::vector<std::string> rows;
    for (int j = 1; j <= 22; ++j) {
        f.tail += "  " + std::to_string(j) + ".0  100.0  0.0\n";
        const std::string x = std::to_string(j) + ".00";
        // Rebuilds the position as Fortran's f12.2 would print it: "1.00" gets eight blanks in
        // front and "22.00" seven. The two constant columns are 12 characters wide as well.
        rows.push_back(std::string(12 - x.size(), ' ') + x + "      100.00        0.00");
    }
    read_file(f);
    qro::read_background(1) = false;
    qro::pattern_tables();
    std::vector<std::string> expected = {" => Background ==> ", "    Position   Intensity"};
    // The heading and twenty rows, an empty record at the restart of the layout, then the last two
    // rows. The heading is not repeated, since the layout restarts at its rows.
    expected.insert(expected.end(), rows.begin(), rows.begin() + 20);
    expected.push_back("");
    expected.insert(expected.end(), rows.begin() + 20, rows.end());
    expected.push_back("");
    expected.push_back(" ");
    EXPECT_EQ(listing(), expected);
}

TEST_F(SetupListing, ABackgroundReadFromAFileShowsOnlyItsRegions) {
    read_file(background_file());
    // The file still contains its six points; the flag alone keeps their table out, while the
    // region is listed as usual.
    qro::read_background(1) = true;
    qro::pattern_tables();
    const std::vector<std::string> l = listing();
    EXPECT_FALSE(has_line(l, " => Background ==> "));
    EXPECT_TRUE(has_line(l, " => Excluded regions for Pattern#  1"));
}

TEST_F(SetupListing, ExtraScatteringFactorsByKindOfPattern) {
    struct scatt_case {
        const char* name;
        std::string job; // job of the file
        std::string tail;
        // Applied between the reading and the call, to leave a value that the call is expected to
        // overwrite.
        std::function<void()> set;
        std::vector<std::string> listing;
        // Checks on the globals once the listing has been compared; by default there are none.
        std::function<void()> after = [] {};
    };
    // What decides the layout is the kind of the species together with the job: a neutron species
    // of kind 0 prints its lengths, one of kind 1 the coefficients. Some printed digits go past
    // those of the input, such as 76.880501 for 76.8805, because the values are held in single
    // precision.
    const std::vector<scatt_case> cases = {
        {"X-ray coefficients", "0", "Fe    0.1 3.2 1\n 11.7695 4.7611 7.3573 0.3072 3.5222 15.3535 2.3045 76.8805 1.0369\n",
         [] {},
         {" => Scattering factors ==>", " -> For Fe   Dfp=  0.100000 Dfpp=  3.200000",
          "    Coefficients:  11.769500  4.761100  7.357300  0.307200  3.522200 15.353500  2.304500 76.880501  1.036900"}},
        {"neutron scattering lengths", "1", "O     5.803 0.01 0\n", [] { qp::ac(1, 1, 1) = 7.0f; },
         {" => Scattering lengths (real & imaginary parts) ==>", "    For O      5.803000  0.010000"},
         // The neutron lengths leave the nine coefficients of every species at zero.
         [] {
             for (int k = 1; k <= 9; ++k) EXPECT_EQ(qp::ac(k, 1, 1), 0.0f);
         }},
        {"a neutron species of kind 1 takes the coefficient list", "1",
         "O     5.803 0.01 1\n 1 2 3 4 5 6 7 8 9\n", [] {},
         {" => Scattering factors ==>", " -> For O    Dfp=  5.803000 Dfpp=  0.010000",
          "    Coefficients:   1.000000  2.000000  3.000000  4.000000  5.000000  6.000000  7.000000  8.000000  9.000000"},
         // The coefficients of a species given by them are kept.
         [] { EXPECT_EQ(qp::ac(9, 1, 1), 9.0f); }},
        {"electron coefficients lose their anomalous terms", "4",
         "Si   0.2 0.3 1\n 5.2752 2.6313 3.1913 33.7307 1.5115 0.0812 1.3564 86.2886 1.2556\n", [] {},
         {" => Scattering factors ==>",
          " => Electron diffraction, scattering factors calculated using the Mott formula fe=(Z-fx(s))/s^2",
          "    The coefficients below correspond to the calculation of fx(s)= Sum{a(i)exp(-b(i)*s^2)}+c  ",
          " -> For Si   Dfp=  0.000000 Dfpp=  0.000000",
          "    Coefficients:   5.275200  2.631300  3.191300 33.730701  1.511500  0.081200  1.356400 86.288597  1.255600"}},
    };
    for (const scatt_case& c : cases) {
        SCOPED_TRACE(c.name);
        single_file f = xray_file();
        // Nsc is 1 in each case, so one species is read from the tail; the job is what
        // distinguishes X-rays, neutrons and electrons here.
        f.job = {{"Job", c.job}, {"Npr", "5"}, {"Nph", "1"}, {"Nsc", "1"}};
        f.tail = c.tail;
        read_file(f);
        // For the neutron case this puts 7 into the first coefficient. Without it the zeros
        // checked afterwards could be mere leftovers of the reading.
        c.set();
        qro::pattern_tables();
        EXPECT_EQ(listing(), c.listing);
        // Has to follow pattern_tables, as it checks what that call leaves in the coefficients:
        // nine zeros for lengths, the ninth value 9 kept for a list.
        c.after();
    }
}

TEST_F(SetupListing, TablesOfScatteringFactorsForInterpolation) {
    single_file f = xray_file();
    // The negative count announces tables of pairs instead of coefficients; its size is still the
    // number of species, one here.
    f.job = {{"Npr", "5"}, {"Nph", "1"}, {"Nsc", "-1"}};
    // The row starting with -100 ends the table and is not a point of it: the listing shows the
    // two pairs at 0.0 and 0.5 and nothing of this row.
    f.tail = "CU   0.5 0.25 1\n 0.0 29.0\n 0.5 20.5\n -100 0\n";
    read_file(f);
    qro::pattern_tables();
    EXPECT_EQ(listing(), (std::vector<std::string>{
                             " => Scattering factors ==>",
                             "",
                             "     *(Tables for Linear Interpolation)*",
                             "",
                             " => For CU   Dfp=  0.500000 Dfpp=  0.250000",
                             " =>  R*=1000/d       F(R*)   ",
                             "",
                             "       0.00000      29.00000",
                             "       0.50000      20.50000",
                             " ",
                         }));
}

TEST_F(SetupListing, SpeciesOfAnXrayPatternAreNamedInLowerCaseAndLookedUpByName) {
    read_file(xray_file());
    // The species are put straight into the globals, so no rows for them are needed in the file.
    // The kinds 0 and 2 are the two that this test tells apart.
    qp::nscat(1) = 2;
    qp::nam(1, 1) = "FE";
    qp::ity(1, 1) = 0;
    qp::nam(2, 1) = "MN";
    qp::ity(2, 1) = 2;
    // The hooks are global. They are held here for the length of the test, since the recorder
    // below refers to a local vector and must not be called once the test has ended.
    const auto keep = krsl_test::scoped_value(qro::list_stages);
    std::vector<int> looked;
    // Species and pattern are packed into one number: species 2 of pattern 1 gives 100 * 1 + 2 =
    // 102. Finding that value alone shows that species 1, of kind 0, was not looked up.
    qro::list_stages.species_lookup = [&looked](int i, int p) { looked.push_back(100 * p + i); };
    qro::pattern_tables();
    EXPECT_EQ(qp::nam(1, 1).trimmed(), "fe");
    // The name given for a look-up keeps its capitals; only the species of kind 0 is turned to
    // lower case. The recorder changes nothing, so the name is as pattern_tables left it.
    EXPECT_EQ(qp::nam(2, 1).trimmed(), "MN");
    EXPECT_EQ(looked, std::vector<int>{102});
}

TEST_F(SetupListing, ASpeciesNamedForALookUpStopsWhileTheLookUpIsMissing) {
    read_file(xray_file());
    qp::nscat(1) = 1;
    qp::nam(1, 1) = "MN";
    qp::ity(1, 1) = 2;
    const auto keep = krsl_test::scoped_value(qro::list_stages);
    // An empty hook stands for a look-up that is not there. A species that asks for one then stops
    // the run with a message instead of going on without scattering data.
    qro::list_stages.species_lookup = nullptr;
    // Only one of the message lines is looked for, so other lines around it do not matter to this
    // test.
    EXPECT_TRUE(has_line(stop_lines([] { qro::pattern_tables(); }),
                         " => Not yet available in this build of Quelmark: the look-up of the scattering data of a "
                         "named species"));
}

TEST_F(SetupListing, LowAngleScaleLineOfAPatternThatUsesIt) {
    single_file f = xray_file();
    // The last number of the line, 12.5, is the t0 printed in the listing; it is 0 in the other
    // cycle lines used here.
    f.cycle = "   1 0.1 1 1 1 1   10 0.02 100 0 12.5";
    read_file(f);
    // Set by hand after the reading, together with the angle from the file. With no points,
    // regions or species to list, the line is the whole listing.
    read_pcr_mod::i_ray(1) = 1;
    qro::pattern_tables();
    EXPECT_EQ(listing(), std::vector<std::string>{
                             " => Low angle scale factor multiplied by sin(theta)/sin(t0), where t0=   12.50"});
}

// The report of the global parameters of a pattern read from a control
// file: zero point, a refined wavelength adopted, the polynomial background
// with its origin, the peak shifts.
TEST_F(PatternReport, GlobalParametersOfAnXrayPatternAndItsRefinedWavelength) {
    single_section s;
    // Pairs of value and code: zero point, displacement, transparency, then the wavelength 1.54056
    // with its code 91. The transparency 0.034 prints as 0.03, its line having two decimals.
    s.shift = "  0.0512 11.0  -0.12 21.0  0.034 0.0  1.54056 91.0  0";
    // The first row holds the coefficients and the second their codes. The third coefficient,
    // 0.0125, is below 0.1 and so prints with an exponent, as Fortran's g layout does.
    s.background = "  100.5 -2.25 0.0125 0 0 0\n  31.0 41.0 0 0 0 0\n";
    ASSERT_TRUE(read_single(xray_file(), s)) << position();
    // read_single leaves the units alone, so they are opened here, before the report writes to
    // them.
    open_listing();
    qro::pattern_parameters(1);
    EXPECT_EQ(listing(), (std::vector<std::string>{
                             " => Global parameters and codes ==>",
                             " => Zero-point:     0.0512   11.0000",
                             " => Refined Wavelength (Lambda1):  1.540560   91.00",
                             " => Background parameters and codes ==>",
                             " => Origin of polynomial at 2theta/TOF/E(KeV):   40.000",
                             "  100.50     -2.2500     0.12500E-01  0.0000      0.0000      0.0000    ",
                             "       31.00       41.00        0.00        0.00        0.00        0.00",
                             " => Displacement peak-shift parameter and code:    -0.12   21.00",
                             " => Transparency peak-shift parameter and code:     0.03    0.00",
                         }));
    EXPECT_EQ(summary(), std::vector<std::string>{
                             " => Wavelength Lambda1 is refined (if Lambda2 is different from Lambda1 it is maintained)"});
    // The refined value is the first wavelength from now on; the second stays.
    EXPECT_EQ(qp::lamda(1, 1), 1.54056f);
    // The ratio of two different wavelengths is not kept: 1.5406 becomes 1.54056 while the second
    // remains exactly 1.5444.
    EXPECT_EQ(qp::lamda(2, 1), 1.5444f);
}

// The wavelength is adopted only for a positive code on a 2theta pattern,
// and a single wavelength moves both.
TEST_F(PatternReport, WavelengthAdoptedOnlyForAPositiveCodeOnA2thetaPattern) {
    struct wave_case {
        const char* name;
        // The code is what marks the wavelength as refined. A negative one leaves both wavelengths
        // as they were, though the file gives a new value.
        float code;
        int ixunit;
        // True when both entries stand for one wavelength; they must then move together, so the
        // second becomes 1.54056 too.
        bool single;
        float lambda1, lambda2;
    };
    // Each refusal changes one condition and keeps the other: the negative code comes on a 2theta
    // pattern, the time of flight with a positive code.
    const std::vector<wave_case> cases = {
        {"negative code", -91.0f, 0, false, 1.5406f, 1.5444f},
        {"time of flight", 91.0f, 1, false, 1.5406f, 1.5444f},
        {"single wavelength", 91.0f, 0, true, 1.54056f, 1.54056f},
    };
    for (const wave_case& c : cases) {
        SCOPED_TRACE(c.name);
        single_section s;
        s.shift = "  0.0 0.0  0.0 0.0  0.0 0.0  1.54056 91.0  0";
        ASSERT_TRUE(read_single(xray_file(), s)) << position();
        open_listing();
        // Both wavelengths are set again before the report, so that the expected values start from
        // known numbers whatever the reading left in them.
        qp::lamda(1, 1) = 1.5406f;
        qp::lamda(2, 1) = 1.5444f;
        qp::aglb(9, 1) = c.code;
        qp::ixunit(1) = c.ixunit;
        qp::single_wave(1) = c.single;
        qro::pattern_parameters(1);
        EXPECT_EQ(qp::lamda(1, 1), c.lambda1);
        EXPECT_EQ(qp::lamda(2, 1), c.lambda2);
        // The line is expected exactly where the first wavelength was changed. The comparison of
        // floats is exact on purpose: both sides come from the same literal.
        EXPECT_EQ(has_line(listing(), " => Refined Wavelength (Lambda1):"), c.lambda1 != 1.5406f);
    }
}

// The background blocks by model, the microabsorption and abscissa lines.
TEST_F(PatternReport, BackgroundModelsAndAbscissaLines) {
    struct model_case {
        const char* name;
        // Starts from globals set to zero, so a case writes just the values it wants to see in its
        // lines.
        std::function<void()> set;
        // Compared to the end of the listing, so a block that should be absent makes the case fail
        // as surely as a wrong number.
        std::vector<std::string> after_zero; // the lines after the zero point
    };
    // Six codes in fields of 12 with two decimals, the row that follows the coefficients in most
    // models.
    const std::string zeros6 = "        0.00        0.00        0.00        0.00        0.00        0.00";
    // Six zeros in the g layout, which ends a number printed without an exponent with four blanks;
    // they are part of the line compared.
    const std::string g6 = "  0.0000      0.0000      0.0000      0.0000      0.0000      0.0000    ";
    const std::string disp = " => Displacement peak-shift parameter and code:     0.00    0.00";
    const std::string transp = " => Transparency peak-shift parameter and code:     0.00    0.00";
    // Coefficients start at glb(14): glb(20) opens the second row of the twelve-term polynomial
    // and glb(37) is the last of the 24 Chebychev terms. The origins probe the eight characters of
    // f8.3: 9999.999 and -999.999 just fit, 10000.000 and -1000.000 need nine and take the wider
    // layout, and a NaN fits.
    const std::vector<model_case> cases = {
        {"a polynomial of twelve terms", [] { qp::nbckgd(1) = 3; qp::isbac(1) = -1; qp::glb(20, 1) = 1234.5f; },
         {" => Background parameters and codes ==>", " => Origin of polynomial at 2theta/TOF/E(KeV):   40.000", g6,
          zeros6, "    1234.50        0.00000        0.00000        0.00000        0.00000        0.00000    ", zeros6,
          disp, transp}},
        {"three points read from a file: no block", [] { qp::nbckgd(1) = 3; }, {disp, transp}},
        // An origin in time of flight does not fit f8.3: it takes f12.3.
        {"the origin of a time-of-flight polynomial", [] { qp::nbckgd(1) = 0; qp::bkpos(1) = 10000.0f; },
         {" => Background parameters and codes ==>", " => Origin of polynomial at 2theta/TOF/E(KeV):    10000.000", g6,
          zeros6, disp, transp}},
        {"an origin below -999.999", [] { qp::nbckgd(1) = 0; qp::bkpos(1) = -1500.5f; },
         {" => Background parameters and codes ==>", " => Origin of polynomial at 2theta/TOF/E(KeV):    -1500.500", g6,
          zeros6, disp, transp}},
        {"the widest origin of f8.3", [] { qp::nbckgd(1) = 0; qp::bkpos(1) = 9999.999f; },
         {" => Background parameters and codes ==>", " => Origin of polynomial at 2theta/TOF/E(KeV): 9999.999", g6,
          zeros6, disp, transp}},
        {"the lowest origin of f8.3", [] { qp::nbckgd(1) = 0; qp::bkpos(1) = -999.999f; },
         {" => Background parameters and codes ==>", " => Origin of polynomial at 2theta/TOF/E(KeV): -999.999", g6,
          zeros6, disp, transp}},
        {"an origin of -1000", [] { qp::nbckgd(1) = 0; qp::bkpos(1) = -1000.0f; },
         {" => Background parameters and codes ==>", " => Origin of polynomial at 2theta/TOF/E(KeV):    -1000.000", g6,
          zeros6, disp, transp}},
        {"an origin without a value, which f8.3 holds",
         [] { qp::nbckgd(1) = 0; qp::bkpos(1) = std::numeric_limits<float>::quiet_NaN(); },
         {" => Background parameters and codes ==>", " => Origin of polynomial at 2theta/TOF/E(KeV):      NaN", g6,
          zeros6, disp, transp}},
        {"a Fourier series", [] { qp::nbckgd(1) = 4; qp::isbac(1) = -1; },
         {" => Background parameters and codes for cosine Fourier series ==>", g6, zeros6, g6, zeros6, g6, zeros6,
          disp, transp}},
        {"Chebychev polynomials", [] { qp::nbckgd(1) = 5; qp::isbac(1) = -1; qp::glb(37, 1) = -0.5f; },
         {" => Background parameters and codes for Chebychev polynomials ==>",
          "     0.00000     0.00000     0.00000     0.00000     0.00000     0.00000", zeros6,
          "     0.00000     0.00000     0.00000     0.00000     0.00000     0.00000", zeros6,
          "     0.00000     0.00000     0.00000     0.00000     0.00000     0.00000", zeros6,
          "     0.00000     0.00000     0.00000     0.00000     0.00000    -0.50000", zeros6, disp, transp}},
        {"polynomial, Bc and D terms", [] { qp::nbckgd(1) = 1; qp::isbac(1) = -1; },
         {" => Background Polynomial parameters and codes ==>", "", g6, zeros6,
          " => Background Bc(i) parameters and codes ==>", "", g6, zeros6,
          " => Background D(i) parameters and codes ==>", "", g6, zeros6, disp, transp}},
        {"a file transformed by a, b, c, d",
         [] { qp::nbckgd(1) = 1; qp::isbac(1) = 1; qp::glb(14, 1) = 1.0f; qp::aglb(14, 1) = 51.0f; },
         {"", " => Background read from file and transformed according to:",
          "    Back(2q) = a * BackRead[ (1+c)*2q+d ] + b", "", " => Background coefficients a,b,c,d and codes ==>", "",
          "              1.000000    0.000000    0.000000    0.000000",
          "                 51.00        0.00        0.00        0.00", disp, transp}},
        {"microabsorption and shifts as displacements",
         [] {
             // Model 3 without isbac prints no background block, as the case of three points
             // shows, which leaves the lines of interest alone.
             qp::nbckgd(1) = 3;
             qp::iglmore(1) = 3;
             qp::glb(10, 1) = 0.5f;
             qp::aglb(10, 1) = 61.0f;
             // Changes the wording of the two shift lines from displacement and transparency to
             // perpendicular and parallel displacement; the values still come from the same
             // places.
             qp::disp_ds(1) = true;
             // Prints as 12.35: the float nearest to 12.345 lies slightly above it, so two
             // decimals round upwards.
             qp::glb(2, 1) = 12.345f;
         },
         {" => Microabsorption parameters P0,Cp,Tau:   0.5000   61.00  0.0000    0.00  0.0000    0.00",
          " => Perpendicular Displacement parameter and code:    12.35    0.00",
          " => Parallel      Displacement parameter and code:     0.00    0.00"}},
        {"time of flight",
         [] {
             qp::nbckgd(1) = 3;
             qp::ixunit(1) = 1;
             // The coefficient is kept in an array of its own while its code is in aglb(2, 1), the
             // place that holds the code of a shift in a 2theta pattern. Value and code so have to
             // be set separately.
             qp::dtt1(1) = 7000.25f;
             qp::aglb(2, 1) = 71.0f;
             qp::toftet(1) = 145.0f;
         },
         {" => D-spacing to T.O.F. coefficient dtt1 and code:   7000.250    71.000",
          " => D-spacing to T.O.F. coefficient dtt2 and code:      0.000     0.000",
          " => D-spacing to T.O.F. coefficient dtt_1OverD and code:      0.000     0.000",
          " => T.O.F. 2theta average detector angle      :    145.000"}},
        {"time of flight with the thermal cross-over",
         [] {
             qp::nbckgd(1) = 3;
             qp::ixunit(1) = 1;
             // Profile 10 is what brings the lines on the thermal spectrum and the cross-over in
             // place of the plain time-of-flight ones; the unit is the same as in the case before.
             qp::nprof(1) = 10;
             qp::dtt1t(1) = 6000.0f;
             // The position of the cross-over, 1.500 in the listing; its width is left at zero to
             // tell the two lines apart.
             qp::glb(7, 1) = 1.5f;
         },
         {" => T.O.F. Zero for Thermal spectrum and code :      0.000     0.000",
          " => D-spacing to T.O.F. coefficient 1 and code:   6000.000     0.000",
          " => D-spacing to T.O.F. coefficient 2 and code:      0.000     0.000",
          " => Cross-over position in s=1/d      and code:      1.500     0.000",
          " => Width of the cross-over region    and code:      0.000     0.000"}},
        {"energy dispersive",
         [] {
             qp::nbckgd(1) = 3;
             // Unit 2 keeps the coefficients dtt1 and dtt2 but words them for energy, and the
             // detector angle gets another line. No value of 7000.25 may remain here from the
             // time-of-flight case.
             qp::ixunit(1) = 2;
             qp::toftet(1) = 10.0f;
         },
         {" =>    s=1/d to Energy(Kev) coefficient dtt1 and code:      0.000     0.000",
          " =>    s=1/d to Energy(Kev) coefficient dtt2 and code:      0.000     0.000",
          " => X-rays Energy Dispersive 2theta detector angle:     10.000"}},
    };
    for (const model_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(read_single(xray_file(), single_section())) << position();
        open_listing();
        // Done after the reading, which fills these values, and before the case sets its own. It
        // also clears the code of the wavelength, so no line on a refined wavelength comes among
        // the expected ones.
        for (int k = 1; k <= qp::NGL; ++k) qp::glb(k, 1) = qp::aglb(k, 1) = 0.0f;
        c.set();
        qro::pattern_parameters(1);
        std::vector<std::string> l = listing();
        ASSERT_GE(l.size(), 2u);
        // The first two lines, the title and the zero point, are common to the cases and skipped;
        // the length is asserted above so that begin() + 2 exists.
        EXPECT_EQ(std::vector<std::string>(l.begin() + 2, l.end()), c.after_zero);
    }
}

// A value too wide for its field prints the field's asterisks, the rest of
// the line in place.
TEST_F(PatternReport, AValueTooWideForItsFieldPrintsAsterisks) {
    ASSERT_TRUE(read_single(xray_file(), single_section())) << position();
    open_listing();
    // With four decimals this value needs 13 characters, "10000000.0000", against a field of 10.
    // The code after it is still printed in its own column.
    qp::glb(1, 1) = 1.0e7f;
    qro::pattern_parameters(1);
    const std::vector<std::string> l = listing();
    ASSERT_GE(l.size(), 2u);
    // The ten asterisks fill the field exactly, which is how Fortran shows a number that does not
    // fit; the line is neither widened nor shifted.
    EXPECT_EQ(l[1], " => Zero-point: **********    0.0000");
}

} // namespace
