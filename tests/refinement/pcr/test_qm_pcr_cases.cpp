// The rules of the pattern records, case by case: the job-line rules and
// the settings special runs force, WGHT lines, data-file and resolution-file
// names, instrument and VARY/FIX lines, cycles, background points, excluded
// regions and extra scattering factors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peaks/QM_Irf.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;
namespace ir = instrumental_resolution;

class PcrCases : public pcr_test {};

// n lines "x  100  0" of background points from x0 in steps of 1.
std::string points(int n, double x0 = 10.0) {
    std::string s;
    for (int j = 0; j < n; ++j) s += "  " + std::to_string(x0 + j) + "  100  0\n";
    return s;
}

TEST_F(PcrCases, JobLineRules) {
    // Single layout, Uni = 10 and Cry = 0: an integrated-intensity run, with
    // the Laue block in place of the instrument record.
    std::vector<int> laue;
    rp::pcr_stages.read_laue_global_parameters = [&](int p) { laue.push_back(p); };
    single_file f;
    f.job = {{"Job", "1"}, {"Nph", "1"}, {"Uni", "10"}, {"Npr", "5"}, {"Nba", "3"}};
    f.instrument_record = false;
    f.cycle = "   1 0.1 1 1 1 1   0.05 0.01 0.8 0 0";
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_EQ(qp::icryg, 1);
    EXPECT_TRUE(qi::cry_pat(1));
    EXPECT_EQ(laue, std::vector<int>{1});
    EXPECT_EQ(qp::nprof(1), 0); // a run of integrated intensities has no profile items
    EXPECT_EQ(qp::nbckgd(1), 0);
    EXPECT_FLOAT_EQ(qp::thmax(1), 150.0f); // the range values of a Laue pattern are not taken
    EXPECT_TRUE(qp::disp_ds(1));

    // Multi layout, Int = 2 on any pattern: Cry becomes 0 whatever the global line said.
    for (const char* f2 : {"a.dat", "b.dat"}) write(f2, "x\n");
    const std::string multi = "COMM t\nNPATT 2 1 1\nW_PAT 1 1\n"
                              "   1   0   0   0   1   0   0\n"
                              "   0   5   0   0   0   0   0   0   0   0   0   0   0   0\n"
                              "   0   5   0   0   0   0   0   0   0   0   0   0   0   2\n"
                              "a\nb\n"
                              "   0   1   0   0   0   0\n"
                              "   0   0   1   0   0   0   1   0   0   0   0\n"
                              "   0   0   1   0   0   0   1   0   0   0   0\n"
                              " 1.5406 1.5406 0 40 8 0.8 0 0 0 0\n"
                              "   1 0.1 1 1 1 1\n"
                              "  10 0.02 100 0 0\n" +
                              phase_section;
    ASSERT_TRUE(read(multi)) << position();
    EXPECT_EQ(qp::icryg, 0);
    EXPECT_EQ(qp::n_patt, 2);
    EXPECT_FALSE(qi::cry_pat(1));
    EXPECT_TRUE(qi::cry_pat(2));
    EXPECT_TRUE(qi::cry_mphas(2));
    EXPECT_EQ(refined_count, 7);

    // Nph = 0 reads as one phase.
    f = single_file();
    f.job["Nph"] = "0";
    ASSERT_TRUE(read(f.text()));
    EXPECT_EQ(qp::nphase, 1);
}

TEST_F(PcrCases, SettingsForcedBySpecialRuns) {
    // Monte Carlo (Cry = 2): no instrument record and no background lines,
    // and the output flags of a search, whatever the file says.
    single_file f;
    f.job = {{"Job", "0"}, {"Npr", "5"}, {"Nph", "1"}, {"Nba", "4"}, {"Cry", "2"}, {"Res", "1"}};
    f.flags = {{"Ppl", "1"}, {"Ioc", "0"}, {"Mat", "1"}, {"Ls1", "1"}, {"Ls3", "1"}, {"Hkl", "2"}, {"Sho", "1"},
               {"Ana", "1"}, {"Prf", "1"}};
    f.instrument_record = false;
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_EQ(refined_count, 7);
    EXPECT_EQ(qp::nprof(1), 0);
    EXPECT_EQ(qp::ireso(1), 0);
    for (long p = 1; p <= qp::NPATT; ++p) {
        EXPECT_EQ(qp::ipc(p), 1);
        EXPECT_EQ(qp::ipl(p), 0);
        EXPECT_EQ(qp::lst1(p), 0);
        EXPECT_EQ(qp::lst3(p), 0);
        EXPECT_EQ(qp::jlkh(p), 0);
        EXPECT_EQ(qp::ianaly(p), 0);
        EXPECT_FLOAT_EQ(qp::ratio(1, p), 1.0f);
        EXPECT_FLOAT_EQ(qp::ratio(2, p), 0.0f);
    }
    EXPECT_EQ(qp::mat, 0);
    EXPECT_EQ(qp::ishor, 0);
    EXPECT_TRUE(qi::cry_pat(1));

    // Single-crystal simulation (Cry = 4): one phase, the job a calculation.
    struct row {
        int job, becomes;
    };
    // (Job -1, of time of flight, is refused: test_qm_pcr_errors)
    for (const row r : {row{0, 2}, row{1, 3}, row{4, -4}, row{3, 3}, row{-3, -3}}) {
        SCOPED_TRACE(r.job);
        f = single_file();
        f.job = {{"Job", std::to_string(r.job)}, {"Nph", "3"}, {"Cry", "4"}};
        f.instrument_record = false;
        ASSERT_TRUE(read(f.text())) << position();
        EXPECT_EQ(qp::jobtyp(1), r.becomes);
        EXPECT_EQ(qp::nphase, 1);
    }

    // Sequential mode: short output and the control file rewritten in place.
    struct rpa_row {
        int rpa, becomes;
    };
    qi::l_sequential = true;
    for (const rpa_row r : {rpa_row{0, -2}, rpa_row{-1, -4}, rpa_row{1, 1}, rpa_row{-3, -3}}) {
        SCOPED_TRACE(r.rpa);
        f = single_file();
        f.flags = {{"Ipr", "2"}, {"Ppl", "1"}, {"Ioc", "0"}, {"Mat", "1"}, {"Pcr", "2"}, {"Ls1", "1"},
                   {"Ls3", "1"}, {"Sym", "1"}, {"Hkl", "1"}, {"Fou", "1"}, {"Sho", "0"}, {"Ana", "1"},
                   {"Rpa", std::to_string(r.rpa)}, {"Prf", "1"}};
        ASSERT_TRUE(read(f.text())) << position();
        EXPECT_EQ(qp::jcil, r.becomes);
        EXPECT_EQ(qp::jsy, 0);
        EXPECT_EQ(qp::mat, 0);
        EXPECT_EQ(qp::nxt, 1);
        EXPECT_EQ(qp::ishor, 1);
        EXPECT_EQ(qp::iot(1), 0);
        EXPECT_EQ(qp::ipl(1), 0);
        EXPECT_EQ(qp::ipc(1), 1);
        EXPECT_EQ(qp::lst1(1), 0);
        EXPECT_EQ(qp::lst3(1), 0);
        EXPECT_EQ(qp::jlkh(1), 0);
        EXPECT_EQ(qp::jfou(1), 0);
        EXPECT_EQ(qp::ianaly(1), 0);
    }
}

TEST_F(PcrCases, WghtLines) {
    struct row {
        std::string lines;
        qp::wght_coeff_type expected;
    };
    const row rows[] = {
        {"WGHT 1 2 3 4 5 6 refine\n", {true, 1, 2, 3, 4, 5, 6}},
        // Six numbers without the word do not read: the defaults of the layout.
        {"WGHT 1 2 3 4 5 6\n", {false, 0.1f, 0, 0, 0, 0, 1.0f / 3}},
        {"Wght 1 2 3 4 5 6 fixed\n", {false, 1, 2, 3, 4, 5, 6}},
        // Each line overwrites the coefficients; "fixed" keeps the flag;
        // comment lines between them are passed over.
        {"wght 1 2 3 4 5 6 refine\n! between\nWGHT 6 5 4 3 2 1 fixed\n", {true, 6, 5, 4, 3, 2, 1}},
        // Other spellings are no WGHT line: the record keeps its start values.
        {"", {false, 0.2f, 0, 0, 0, 0, 1.0f / 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.lines);
        single_file f;
        f.job["Iwg"] = "3";
        f.after_job = r.lines;
        ASSERT_TRUE(read(f.text())) << position();
        EXPECT_EQ(refined_count, 7);
        const qp::wght_coeff_type& w = qp::wght(1);
        EXPECT_EQ(bool(w.refine), bool(r.expected.refine));
        for (auto m : {&qp::wght_coeff_type::a, &qp::wght_coeff_type::b, &qp::wght_coeff_type::c,
                       &qp::wght_coeff_type::d, &qp::wght_coeff_type::e, &qp::wght_coeff_type::f})
            EXPECT_FLOAT_EQ(w.*m, r.expected.*m);
    }
    // The defaults of the multi-pattern layout.
    const std::string multi = "COMM t\nNPATT 1 1\nW_PAT 1\n   1   0   0   0   0   0   0\n"
                              "   2   5   0   0   0   0   3   0   0   0   0   0   0   0\n"
                              "WGHT 1 2 3 4 5 6\n"
                              "   0   1   0   0   0   0\n   0   0   1   0   0   0   1   0   0   0   0\n"
                              " 1.5406 1.5406 0 40 8 0.8 0 0 0 0\n   1 0.1 1 1 1 1\n  10 0.02 100 0 0\n" +
                              phase_section;
    ASSERT_TRUE(read(multi)) << position();
    EXPECT_FLOAT_EQ(qp::wght(1).a, 0.2f);
    EXPECT_FLOAT_EQ(qp::wght(1).b, 0.0f);
}

TEST_F(PcrCases, DataFileNamesOfTheMultiPatternLayout) {
    struct row {
        std::vector<std::string> files; // present in the folder
        std::string line;
        std::string data, ext;
        std::string error; // first message line; empty when accepted
    };
    const row rows[] = {
        {{"scan.dat"}, "scan", "scan", ".dat", ""},
        {{"scan.int"}, "scan", "scan", ".int", ""},
        {{"scan.int", "scan.dat"}, "scan", "scan", ".dat", ""},
        {{"a.b.dat"}, "a.b.dat", "a.b", ".dat", ""},
        {{"scan.xye"}, "! the data\nscan.xye", "scan", ".xye", ""},
        {{}, "scan", "", "", " The data file: scan.int does not exist! -> Pattern#  1"},
        {{}, "other.dat", "", "", " The data file: other.dat does not exist! -> Pattern#  1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        for (const char* f : {"scan.dat", "scan.int", "a.b.dat", "scan.xye"}) std::filesystem::remove(dir / f);
        for (const std::string& f : r.files) write(f, "10 100\n");
        const std::string file = "COMM t\nNPATT 1 1\nW_PAT 1\n   1   0   0   0   0   0   0\n"
                                 "   0   5   0   0   0   0   0   0   0   0   0   0   0   0\n" +
                                 r.line +
                                 "\n   0   1   0   0   0   0\n   0   0   1   0   0   0   1   0   0   0   0\n"
                                 " 1.5406 1.5406 0 40 8 0.8 0 0 0 0\n   1 0.1 1 1 1 1\n  10 0.02 100 0 0\n" +
                                 phase_section;
        const bool ok = read(file);
        if (r.error.empty()) {
            ASSERT_TRUE(ok) << position();
            EXPECT_EQ(qi::filedat(1).trimmed(), r.data);
            EXPECT_EQ(qi::extdat(1).trimmed(), r.ext);
        } else {
            ASSERT_FALSE(ok);
            EXPECT_EQ(su::ierr_fmt, 100);
            EXPECT_EQ(error_lines(), (std::vector<std::string>{r.error, " => xx.pcr, line 6: data-file name of pattern 1"}));
        }
    }
    // A count of patterns below the job lines that follow: the job line of
    // the pattern left out is read as the name of the first data file, and
    // the refusal says what the line most often is.
    const std::string one_short = "COMM t\nNPATT 1 1\nW_PAT 1\n   1   0   0   0   0   0   0\n"
                                  "   0   5   0   0   0   0   0   0   0   0   0   0   0   0\n"
                                  "   0   5   0   0   0   0   0   0   0   0   0   0   0   0\nscan.dat\nscan.dat\n";
    ASSERT_FALSE(read(one_short));
    EXPECT_EQ(error_lines(),
              (std::vector<std::string>{" The data file: 0   5   0   0   0   0   0   0   0   0   0   0   0   0.int does "
                                        "not exist! -> Pattern#  1",
                                        " => xx.pcr, line 6: data-file name of pattern 1",
                                        "    the line holds numbers, as a job line does, not a file name: the NPATT line "
                                        "gives 1 pattern; count the job lines above"}));
    // Calculated patterns (Job 2 or more) have no data-file lines.
    for (const char* f : {"scan.dat", "scan.int", "a.b.dat", "scan.xye"}) std::filesystem::remove(dir / f);
    const std::string calc = "COMM t\nNPATT 1 1\nW_PAT 1\n   1   0   0   0   0   0   0\n"
                             "   3   5   0   0   0   0   0   0   0   0   0   0   0   0\n"
                             "   0   1   0   0   0   0\n   0   0   1   0   0   0   1   0   0   0   0\n"
                             " 1.5406 1.5406 0 40 8 0.8 0 0 0 0\n   1 0.1 1 1 1 1\n  10 0.02 100 0 0\n" +
                             phase_section;
    ASSERT_TRUE(read(calc)) << position();
    EXPECT_EQ(refined_count, 7);
}

TEST_F(PcrCases, ResolutionFilesKeepTheValuesTheyGive) {
    write("inst.irf", "irf\n");
    // A resolution file that gives the wavelengths and Cthm, and a range.
    std::vector<int> calls;
    rp::pcr_stages.read_irf = [&](int p) {
        calls.push_back(p);
        ir::wavel_g(p) = true;
        ir::cthm_g(p) = true;
        ir::rkk_g(p) = false;
        qp::lamda(1, p) = 1.2f;
        qp::lamda(2, p) = 1.2f;
        qp::ratio(2, p) = 0.0f;
        qp::cthm(p) = 0.5f;
        if (calls.size() > 1) return; // the range of the file is set at its first reading
        qp::thmin(p) = 20.0f;
        qp::step(p) = 0.01f;
        qp::thmax(p) = 80.0f;
    };
    single_file f;
    f.job["Res"] = "1";
    f.flags["Ioc"] = "0";
    f.after_job = "! the resolution file\ninst.irf\n";
    f.instrument = " 1.5406 1.5406 0.5 40 8 0.8 0 0 0.3 0";
    f.cycle = "   1 0.1 1 1 1 1   10 0.02 100 0 0";
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_EQ(calls, (std::vector<int>{1, 1})); // after the names and after the cycle records
    EXPECT_EQ(qi::fileres(1).trimmed(), "inst.irf");
    EXPECT_FLOAT_EQ(qp::lamda(1, 1), 1.2f);
    EXPECT_FLOAT_EQ(qp::ratio(2, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::cthm(1), 0.5f);
    EXPECT_FLOAT_EQ(qp::rkk(1), 0.3f);
    EXPECT_TRUE(qp::single_wave(1)); // from the values of the line
    EXPECT_EQ(qp::ipc(1), 1);        // a resolution file sets the reflection list on
    // The larger of the value read and that of the file.
    EXPECT_FLOAT_EQ(qp::thmin(1), 20.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.02f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 100.0f);

    // A file the resolution-file reader cannot use: the reading stops with its file error.
    rp::pcr_stages.read_irf = [](int) {
        qi::file_error = true;
        qi::file_error_mess = " => Error opening file: inst.irf Unit:13";
    };
    EXPECT_FALSE(read(f.text()));
    EXPECT_TRUE(qi::file_error);
    EXPECT_EQ(su::ierr_fmt, 0);
    EXPECT_EQ(phase_calls, 0);

    // A name of a file that does not exist.
    rp::pcr_stages.read_irf = [](int) {};
    f.after_job = "missing.irf\n";
    EXPECT_FALSE(read(f.text()));
    EXPECT_EQ(error_lines(), (std::vector<std::string>{" The IRF file: missing.irf does not exist! -> Pattern#  1",
                                                       " => xx.pcr, line 4: resolution-file name of pattern 1, asked for "
                                                       "by Res = 1 on the job line (line 3): no file of this name"}));
    EXPECT_FALSE(read("COMM t\n" + fields_line(single_job_labels, {{"Res", "1"}}) + "\n! only a comment\n"));
    EXPECT_EQ(error_lines(),
              (std::vector<std::string>{" Error reading the name of resolution file of pattern   1",
                                        " => xx.pcr: the file ends after line 3, before the resolution-file name of "
                                        "pattern 1"}));
}

TEST_F(PcrCases, ProfileFileNames) {
    single_file f;
    f.flags["Ipr"] = "-2";
    f.after_flags = "! the file of selected points\n   points.spr\n";
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_EQ(qi::fileprof(1).trimmed(), "points.spr");
    EXPECT_EQ(refined_count, 7);
    f.flags["Ipr"] = "-1";
    f.after_flags.clear();
    qi::filenam = "run_code";
    write("run_code.pcr", "");
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_EQ(qi::fileprof(1).trimmed(), "run_code");
}

TEST_F(PcrCases, InstrumentRecordRules) {
    struct row {
        std::string line;
        int ilo;
        float ratio2, mur, mur2, wdt;
        int iabscor, iuvw;
        bool single;
    };
    const row rows[] = {
        // The ratio given negative; 2nd-muR 0 takes muR.
        {" 1.54 1.544 -0.5 40 8 0.8 0.2 0 0 0", 0, 0.5f, 0.2f, 0.2f, 8, 2, 1, false},
        {" 1.54 1.544 -0.5 40 8 0.8 0.2 0 0 0.7", 0, 0.5f, 0.2f, 0.7f, 8, 2, 1, false},
        // muR given negative: model 4.
        {" 1.54 1.544 0.5 40 8 0.8 -0.3 0 0 0", 0, 0.5f, 0.3f, 0.3f, 8, 4, 0, false},
        {" 1.54 1.544 0.5 40 8 0.8 0.5 0 0 0", 2, 0.5f, 0.5f, 0.5f, 8, 1, 0, false},
        {" 1.54 1.544 0.5 40 8 0.8 0.5 0 0 0", 0, 0.5f, 0.5f, 0.5f, 8, 2, 0, false},
        // muR 0 leaves the model as it stands (its start value 2).
        {" 1.54 1.544 0.5 40 8 0.8 0 0 0 0", 2, 0.5f, 0.0f, 0.0f, 8, 2, 0, false},
        // Wdt at least 3; equal wavelengths; a ratio of 1 is not below 1.
        {" 1.5406 1.5406 1.0 40 2 0.8 0.2 0 0 0", 0, 1.0f, 0.2f, 0.0f, 3, 2, 0, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line + " Ilo " + std::to_string(r.ilo));
        single_file f;
        f.job["Ilo"] = std::to_string(r.ilo);
        f.instrument = r.line;
        ASSERT_TRUE(read(f.text())) << position();
        EXPECT_FLOAT_EQ(qp::ratio(1, 1), 1.0f);
        EXPECT_FLOAT_EQ(qp::ratio(2, 1), r.ratio2);
        EXPECT_FLOAT_EQ(qp::tmv(1, 1), r.mur);
        EXPECT_FLOAT_EQ(qp::tmv(2, 1), r.mur2);
        EXPECT_FLOAT_EQ(qp::wdt(1), r.wdt);
        EXPECT_EQ(qp::iabscor(1), r.iabscor);
        EXPECT_EQ(qp::iuvw(1), r.iuvw);
        EXPECT_EQ(bool(qp::single_wave(1)), r.single);
    }
}

TEST_F(PcrCases, VaryAndFixLines) {
    struct row {
        std::string lines;
        std::string vary, fix;
        float ratio_code;
        std::string error; // the position of the failure, when the reading fails
    };
    const row rows[] = {
        {"", "", "", 0, ""},
        {"VARY xyz ratio\n", "VARY xyz ratio", "", 1, ""},
        {"FIX all\n", "", "FIX all", 0, ""},
        {"! comment\nVARY x\n! comment\nFIX y\n", "VARY x", "FIX y", 0, ""},
        {"  VARY  x   y\n", "VARY  x   y", "", 0, ""},
        // The keywords are in capitals, and a FIX line must follow the VARY
        // line: the line left over is read as the cycle line.
        {"vary x\n", "", "", 0, " => xx.pcr, line 7: error in the cycle line"},
        {"FIX y\nVARY x\n", "", "FIX y", 0, " => xx.pcr, line 8: error in the cycle line"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.lines);
        single_file f;
        f.after_instrument = r.lines;
        if (!r.error.empty()) {
            EXPECT_FALSE(read(f.text()));
            EXPECT_EQ(position(), r.error);
        } else {
            ASSERT_TRUE(read(f.text())) << position();
            EXPECT_EQ(refined_count, 7);
        }
        EXPECT_EQ(bool(rp::vary_comm(1)), !r.vary.empty());
        EXPECT_EQ(rp::vary_command(1).trimmed(), r.vary);
        EXPECT_EQ(bool(rp::fix_comm(1)), !r.fix.empty());
        EXPECT_EQ(rp::fix_command(1).trimmed(), r.fix);
        EXPECT_FLOAT_EQ(qp::aglb(13, 1), r.ratio_code);
    }
}

TEST_F(PcrCases, CycleAndTimeOfFlightRules) {
    struct cycle_row {
        std::string line;
        int ncy;
        float eps;
    };
    for (const cycle_row& r : {cycle_row{"   0 0.0005 1 1 1 1  10 0.02 100 0 0", 1, 0.01f},
                               cycle_row{"  -3 0.001 1 1 1 1  10 0.02 100 0 0", 1, 0.001f},
                               cycle_row{"  15 0.2 1 1 1 1  10 0.02 100 0 0", 15, 0.2f}}) {
        SCOPED_TRACE(r.line);
        single_file f;
        f.cycle = r.line;
        ASSERT_TRUE(read(f.text())) << position();
        EXPECT_EQ(qp::mcycle, r.ncy);
        EXPECT_FLOAT_EQ(qp::eps, r.eps);
    }
    struct tof_row {
        int job, npr, prf, uni;
        int npr_after, prf_after;
    };
    const tof_row rows[] = {
        {-1, 5, 0, 1, 9, 0}, {-1, 13, 0, 1, 13, 0}, {-1, 7, 1, 1, 7, 3}, {-3, 10, 0, 1, 10, 3},
        // Energy-dispersive data keep both.
        {-1, 5, 1, 2, 5, 1},
    };
    for (const tof_row& r : rows) {
        SCOPED_TRACE(std::to_string(r.job) + " " + std::to_string(r.npr) + " " + std::to_string(r.prf));
        single_file f;
        f.job = {{"Job", std::to_string(r.job)}, {"Npr", std::to_string(r.npr)}, {"Uni", std::to_string(r.uni)}};
        f.flags["Prf"] = std::to_string(r.prf);
        f.instrument = "  5000 12 3";
        f.after_instrument = "VARY Dtt1\n";
        ASSERT_TRUE(read(f.text())) << position();
        EXPECT_EQ(qp::nprof(1), r.npr_after);
        EXPECT_EQ(qp::pl_prf(1), r.prf_after);
        EXPECT_FLOAT_EQ(qp::bkpos(1), 5000.0f);
        EXPECT_FLOAT_EQ(qp::wdt(1), 12.0f);
        EXPECT_EQ(qp::iabscor(1), 3);
        EXPECT_FLOAT_EQ(qp::ratio(2, 1), 1.0f);
        EXPECT_FLOAT_EQ(qp::lamda(1, 1), 1.0f);
        EXPECT_TRUE(rp::vary_comm(1));
    }
}

TEST_F(PcrCases, BackgroundPointsAndExcludedRegions) {
    struct row {
        int nba;
        std::string lines;
        int points, isbac;
    };
    const row rows[] = {
        {-7, points(7), 7, -1},
        {-4, "", 4, -1}, // the coefficients are read with the phases
        {1, "", 1, 1},
        {2, points(2), 2, 1},
        {377, points(377), 377, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.nba);
        single_file f;
        f.job["Nba"] = std::to_string(r.nba);
        f.tail = r.lines;
        ASSERT_TRUE(read(f.text())) << position();
        EXPECT_EQ(refined_count, 7);
        EXPECT_EQ(qp::nbckgd(1), r.points);
        EXPECT_EQ(qp::isbac(1), r.isbac);
        if (!r.lines.empty()) {
            EXPECT_FLOAT_EQ(qp::pos(r.points, 1), 10.0f + r.points - 1);
        }
    }

    // "backgd" in both lines: FIX wins.
    single_file f;
    f.job["Nba"] = "3";
    f.job["Nex"] = "1";
    f.after_instrument = "VARY backgd\nFIX backgd\n";
    f.tail = "  10 100 0.0\n  20 100 0.02\n  30 100 21.0\n  25 35\n";
    ASSERT_TRUE(read(f.text())) << position();
    for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(qp::aglb(13 + j, 1), 0.0f);
    EXPECT_FALSE(qp::brefint(1));
    // "backgd" in the VARY line only: points outside the regions with codes
    // below 0.05 become refinable.
    f.after_instrument = "VARY backgd\n";
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_FLOAT_EQ(qp::aglb(14, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::aglb(15, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::aglb(16, 1), 21.0f);
    EXPECT_TRUE(qp::brefint(1));
    f.tail = "  10 100 0.0\n  30 100 0.0\n  50 100 0.0\n  25 35\n";
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_FLOAT_EQ(qp::aglb(14, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::aglb(15, 1), 0.0f); // at 30, inside 25-35
    EXPECT_FLOAT_EQ(qp::aglb(16, 1), 1.0f);

    // Bkpos 0 on a pattern from 10 to 150 becomes 70.
    f = single_file();
    f.instrument = " 1.5406 1.5444 0.5 0 8 0.8 0 0 0 0";
    f.cycle = "   1 0.1 1 1 1 1   10 0.02 150 0 0";
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_FLOAT_EQ(qp::bkpos(1), 70.0f);
}

TEST_F(PcrCases, ExtraScatteringFactors) {
    auto table = [](int pairs, bool end) {
        std::string s;
        for (int i = 1; i <= pairs; ++i) s += "  " + std::to_string(0.01 * i) + "  " + std::to_string(30 - 0.1 * i) + "\n";
        return end ? s + "  -100.0\n" : s;
    };
    // A table of 10 pairs, then a table of 59 pairs whose end line follows
    // the 59th pair, then a species for which nothing follows.
    single_file f;
    f.job["Nsc"] = "-3";
    f.tail = "Ab   0.1 0.2 1\n" + table(10, true) + "Cd   0 0 1\n" + table(59, true) + "Ef   0 0 2\n";
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_EQ(refined_count, 7);
    EXPECT_EQ(qp::npsc(1, 1), 10);
    EXPECT_FLOAT_EQ(qp::star(10, 1, 1), 0.1f);
    EXPECT_EQ(qp::nam(2, 1).trimmed(), "Cd");
    EXPECT_EQ(qp::npsc(2, 1), 59);
    EXPECT_FLOAT_EQ(qp::ac(59, 2, 1), 30.0f - 5.9f);
    EXPECT_EQ(qp::nam(3, 1).trimmed(), "Ef");
    EXPECT_EQ(qp::ity(3, 1), 2);

    // A table longer than its 59 places.
    f.tail = "Ab   0.1 0.2 1\n" + table(60, true) + "Cd   0 0 2\nEf   0 0 2\n";
    EXPECT_FALSE(read(f.text()));
    EXPECT_EQ(su::ierr_fmt, 100);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{" Too many points in the table of a scattering factor",
                                                       " => xx.pcr, line 68: the table of scattering factor 1 of "
                                                       "pattern 1 (Ab) has more than 59 points before its end pair -100"}));

    // Neutrons: type 0 is a scattering length and ends the species.
    f = single_file();
    f.job = {{"Job", "1"}, {"Nsc", "2"}};
    f.tail = "CU1  0.5 0 0\nXx   0 0 1\n 1 2 0 0 0 0 0 0 0\n 4 3 2 1 0 0 0 0 0\n";
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_EQ(qp::nam(1, 1).trimmed(), "CU1");
    EXPECT_FLOAT_EQ(qp::posi(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::scat(1, 1), 2.0f);
    EXPECT_FLOAT_EQ(qp::ac(3, 2, 1), 2.0f);

    // 59 extra entries in a row are taken, the 60th is refused.
    std::string extras;
    for (int n = 1; n <= 59; ++n) extras += " " + std::to_string(n) + " 1 0 0 0 0 0 0 0\n";
    f.tail = "Xx   0 0 1\n" + extras + " 9 8 7 6 5 4 3 2 1\nYy   0 0 2\n";
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_FLOAT_EQ(qp::posi(59, 1), 59.0f);
    EXPECT_FLOAT_EQ(qp::ac(1, 1, 1), 9.0f);
    f.tail = "Xx   0 0 1\n" + extras + " 60 1 0 0 0 0 0 0 0\n";
    EXPECT_FALSE(read(f.text()));
    EXPECT_EQ(error_lines(), (std::vector<std::string>{" Too many scattering factor entries",
                                                       " => xx.pcr, line 68: the scattering factor 1 of pattern 1 "
                                                       "has more than 59 extra entries"}));
}

} // namespace
