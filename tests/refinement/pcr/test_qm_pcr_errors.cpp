// Every way the reading of the pattern records can fail: each gives its
// message lines, the last of which names the file, the line and the record,
// stops the reading at once (the phase section is never reached), and, in a
// run, stops the program with a failure status.  A block of a later
// subsystem stops the run where the reader would call it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/Quelmark_Sub.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

class PcrErrors : public pcr_test {};

TEST_F(PcrErrors, EveryFailureNamesItsLineAndStopsTheReading) {
    struct row {
        std::string name;
        std::string file;
        int code; // ierr_fmt: 100 for the reader's own checks
        std::vector<std::string> lines;
    };
    auto with = [](std::map<std::string, std::string> job, std::map<std::string, std::string> flags = {},
                   std::string tail = "") {
        single_file f;
        for (auto& [k, v] : job) f.job[k] = v;
        for (auto& [k, v] : flags) f.flags[k] = v;
        f.tail = tail;
        return f.text();
    };
    single_file cut;
    cut.cycle = "";
    cut.phases = "";
    const std::string multi_head = "COMM t\nNPATT 1 1\nW_PAT 1\n";
    single_file no_wave;
    no_wave.instrument = " 0.0 0.0 0.5 40 8 0.8 0 0 0 0";
    single_file cw_under_tof;
    cw_under_tof.job["Uni"] = "1";
    const row rows[] = {
        // Integers far outside the kinds of job and run (up to the most
        // negative int) are refused where they are read.
        {"job kind of the most negative int", with({{"Job", "-2147483648"}}), 100,
         {" => xx.pcr, line 3: the job line gives Job = -2147483648; Job is -4 to 4"}},
        {"run kind outside the table", with({{"Cry", "-2147483648"}}), 100,
         {" => xx.pcr, line 3: the job line gives Cry = -2147483648; Cry is -2 to 4"}},
        {"job kind, multi layout", multi_head + "  1 0 0 0 0 0 0\n   7   5   0   0   0   0   0   0   0   0   0   0   0   0\n",
         100, {" => xx.pcr, line 5: the job line of pattern 1 gives Job = 7; Job is -4 to 4"}},
        // A simulation run cannot take a multiphase list: refused where the
        // pattern's job line says so, not turned into a refinement.
        {"simulation of a multiphase list",
         multi_head + "  2 0 0 0 4 0 0\n   0   5   0   0   0   0   0   0   0   0   0   0   0   2\n", 100,
         {" => xx.pcr, line 5: the job line of pattern 1 gives Int = 2 with Cry = 4: the simulation of a "
          "multiphase list is not available"}},
        // A single-crystal calculation of a time-of-flight job: its
        // reflections had no wavelength, every correction was not finite.
        {"calculation of a time-of-flight job", with({{"Job", "-1"}, {"Cry", "4"}}), 100,
         {" => xx.pcr, line 3: the job line gives Job = -1 with Cry = 4: a single-crystal calculation is made at "
          "the wavelength of its",
          "    single-crystal line, which a time-of-flight job gives no reflection (Job 1 for neutrons)"}},
        {"calculation of a time-of-flight job, multi layout",
         multi_head + "  1 0 0 0 4 0 0\n  -1   5   0   0   0   0   0   0   0   0   0   0   0   1\n", 100,
         {" => xx.pcr, line 5: the job line of pattern 1 gives Job = -1 with Cry = 4: a single-crystal calculation "
          "is made at the wavelength of",
          "    its single-crystal line, which a time-of-flight job gives no reflection (Job 1 for neutrons)"}},
        // A pattern weight that is no finite number, like any other record.
        {"weight nan", "COMM t\nNPATT 1 1\nW_PAT nan\n", 100,
         {" => xx.pcr, line 3: the weight of pattern 1 on the W_PAT line is not a finite number"}},
        {"weight inf", "COMM t\nNPATT 1 1\nW_PAT inf\n", 100,
         {" => xx.pcr, line 3: the weight of pattern 1 on the W_PAT line is not a finite number"}},
        // A profile function no calculation knows, on the job line itself.
        {"profile function of the pattern", with({{"Npr", "15"}}), 100,
         {" => xx.pcr, line 3: the job line gives Npr = 15: no profile function (0 to 14, -4)"}},
        {"profile function of a pattern, multi layout",
         multi_head + "  1 0 0 0 0 0 0\n   0  -7   0   0   0   0   0   0   0   0   0   0   0   0\n", 100,
         {" => xx.pcr, line 5: the job line of pattern 1 gives Npr = -7: no profile function (0 to 14, -4)"}},
        {"phases above 16", with({{"Nph", "17"}}), 100,
         {" => xx.pcr, line 3: the job line gives Nph = 17; a run has 1 to 16 phases (0 reads as 1)"}},
        {"negative phases", with({{"Nph", "-1"}}), 100,
         {" => xx.pcr, line 3: the job line gives Nph = -1; a run has 1 to 16 phases (0 reads as 1)"}},
        {"phases above 16, multi layout", multi_head + "  17 0 0 0 0 0 0\n", 100,
         {" => xx.pcr, line 4: the global job line gives Nph = 17; a run has 1 to 16 phases (0 reads as 1)"}},
        {"scattering factors above 30", with({{"Nsc", "31"}}), 100,
         {" => xx.pcr, line 3: the job line gives Nsc = 31; a pattern has at most 30 extra scattering factors"}},
        {"scattering factors below -30", with({{"Nsc", "-31"}}), 100,
         {" => xx.pcr, line 3: the job line gives Nsc = -31; a pattern has at most 30 extra scattering factors"}},
        {"scattering factors, multi layout",
         multi_head + "  1 0 0 0 0 0 0\n   2   5   0   0 -40   0   0   0   0   0   0   0   0   0\n", 100,
         {" => xx.pcr, line 5: the job line of pattern 1 gives Nsc = -40; a pattern has at most 30 extra "
          "scattering factors"}},
        {"limits above MaxPARAM", with({{"Nre", "41"}}), 100,
         {" => xx.pcr, line 3: the job line gives Nre = 41; the parameters with limits are at most MaxPARAM = 40 "
          "(dimension file)"}},
        {"linear restraints above 50", with({}, {{"NLI", "51"}}), 100,
         {" => xx.pcr, line 5: the output-flag line gives NLI = 51; a run has at most 50 linear restraints"}},
        {"background points above 377", with({{"Nba", "378"}}), 100,
         {"         Number of backg. points/pattern: 378", " Maximum Number of backg. points/pattern: 377",
          " Too many background points", " => xx.pcr, line 3: Nba = 378 in the job line of pattern 1"}},
        {"background points below -377", with({{"Nba", "-378"}}), 100,
         {"         Number of backg. points/pattern: 378", " Maximum Number of backg. points/pattern: 377",
          " Too many background points", " => xx.pcr, line 3: Nba = -378 in the job line of pattern 1"}},
        {"excluded regions above 30", with({{"Nex", "31"}}), 100,
         {"          Number of excl. regions/pattern:   31", "  Maximum number of excl. regions/pattern:   30",
          " Too many excluded regions", " => xx.pcr, line 3: Nex = 31 in the job line of pattern 1"}},
        {"a field of the wrong type", with({{"Nba", "2"}}, {}, "  10.0  abc  0.0\n"), 2,
         {}},
        // An excluded region typed the other way round left out no point.
        {"an excluded region that ends below its start", with({{"Nex", "2"}}, {}, "  0.0  5.0\n  80.0  20.0\n"), 100,
         {" => xx.pcr, line 9: excluded region 2 of pattern 1 runs from 80.0000 to 20.0000: a region is its start and "
          "its end, two finite",
          "    numbers, the end not below the start"}},
        {"a number too large for an integer", with({{"Nph", "99999999999"}}), 100, {}},
        {"the end of the file inside the records", cut.text(), -1,
         {" => Non FATAL End of file !,  logical unit:    1",
          " => xx.pcr: the file ends after line 7, before the cycle line"}},
        {"a data-file name longer than a line",
         multi_head + "  1 0 0 0 0 0 0\n   0   5   0   0   0   0   0   0   0   0   0   0   0   0\n" +
             std::string(600, 'a') + "\n",
         100, {" => xx.pcr, line 6: the data-file name of pattern 1 is longer than 512 characters"}},
        // A wavelength of 0 is named at its line, not met later as a list
        // of reflections that overflows.
        {"a wavelength of 0", no_wave.text(), 100,
         {" => xx.pcr, line 6: the instrument line of pattern 1 gives Lambda1 = 0.0000; the wavelength (angstroms) "
          "must be above 0"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(read(r.file));
        EXPECT_EQ(phase_calls, 0);
        if (r.code == 2) {
            // The line reader's own message, then the record.
            EXPECT_GT(su::ierr_fmt, 0);
            const std::vector<std::string> m = error_lines();
            ASSERT_EQ(m.size(), 5u);
            EXPECT_EQ(m[3], " => Please check your input file at line:      8 !");
            EXPECT_EQ(m[4], " => xx.pcr, line 8: error in the background point 1 of pattern 1");
            continue;
        }
        EXPECT_EQ(su::ierr_fmt, r.code);
        if (r.lines.empty()) {
            // The reason, longer than a message line, goes on over a second.
            const std::vector<std::string> m = error_lines();
            ASSERT_EQ(m.size(), 3u);
            EXPECT_EQ(m[0].substr(0, 25), " Bad value \" 99999999999\"");
            EXPECT_EQ(m[1].rfind("    ", 0), 0u) << m[1];
            EXPECT_EQ(m[2], " => xx.pcr, line 3: a value of the job line cannot be read");
        } else {
            EXPECT_EQ(error_lines(), r.lines);
        }
    }
    // A background-point count that fails the check is refused before any
    // point line is read.
    std::string lines;
    for (int j = 1; j <= 400; ++j) lines += "  " + std::to_string(j) + "  100  0\n";
    EXPECT_FALSE(read(with({{"Nba", "400"}}, {}, lines)));
    EXPECT_EQ(qp::nbckgd(1), 400);
    EXPECT_FLOAT_EQ(qp::pos(1, 1), 0.0f);
}

// A constant-wavelength instrument line under Uni 1 (time of flight): the
// line reader's complaint about a real where an integer stands is followed by
// what the record is under that Uni.
TEST_F(PcrErrors, ConstantWavelengthLineUnderTimeOfFlightSaysWhatUniAsks) {
    single_file f;
    f.job["Uni"] = "1";
    EXPECT_FALSE(read(f.text()));
    const std::vector<std::string> m = error_lines();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2], " => xx.pcr, line 6: error in the instrument line of pattern 1");
    EXPECT_EQ(m.back(), "    Uni = 1 (time of flight) asks for the instrument line Bkpos Wdt Iabscor, not Lambda1 Lambda2 ...");
}

// A run of the control file with the reader of this build: every failure
// of the reader ends the program with status 1 after the message lines, and
// nothing after the reading is called.
class PcrRun : public pcr_test {
protected:
    void SetUp() override {
        pcr_test::SetUp();
        quelmark_sub::run_stages = quelmark_sub::built_stages();
        quelmark_sub::run_stages.write_out = [] { std::exit(7); }; // never reached
    }
};

TEST_F(PcrRun, ReaderFailuresStopTheRunWithTheirLines) {
    single_file f;
    f.job["Nex"] = "31";
    EXPECT_RUN_STOPS(f.text());
    std::vector<std::string> m = file_lines("messages.txt");
    ASSERT_GE(m.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(m.end() - 6, m.end()),
              (std::vector<std::string>{" =>  Error reading the PCR file:",
                                        " =>           Number of excl. regions/pattern:   31",
                                        " =>   Maximum number of excl. regions/pattern:   30",
                                        " =>  Too many excluded regions",
                                        " => xx.pcr, line 3: Nex = 31 in the job line of pattern 1",
                                        " =>  Program interrupted"}));

    f = single_file();
    f.cycle = "   1 0.1 1 1 1 1   10 0.02 x 0 0";
    EXPECT_RUN_STOPS(f.text());
    m = file_lines("messages.txt");
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[m.size() - 2], " => xx.pcr, line 7: error in the cycle line");
    EXPECT_EQ(m.back(), " =>  Program interrupted");
}

TEST_F(PcrRun, BlocksOfLaterSubsystemsStopTheRunWhereTheyWouldBeCalled) {
    write("inst.irf", "irf\n");
    struct row {
        std::string name;
        std::string file;
        std::string what, consequence;
    };
    single_file res;
    res.job["Res"] = "1";
    res.after_job = "inst.irf\n";
    single_file laue;
    laue.job["Uni"] = "10";
    laue.instrument_record = false;
    const row rows[] = {
        {"resolution file", res.text(),
         " => Not yet available in this build of Quelmark: the reader of instrumental resolution files (Res /= 0)",
         " => The run of xx.pcr stops here: the resolution file inst.irf of pattern 1 has not been read; nothing has "
         "been refined"},
        {"Laue block", laue.text(),
         " => Not yet available in this build of Quelmark: the Laue and multiphase single-crystal pattern block (Uni = "
         "10)",
         " => The run of xx.pcr stops here: the control file has been read up to the block of pattern 1 (after line "
         "5); nothing has been refined"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        rp::pcr_stages = rp::pcr_stages_type{};
        EXPECT_RUN_STOPS(r.file);
        const std::vector<std::string> m = file_lines("messages.txt");
        ASSERT_GE(m.size(), 2u);
        EXPECT_EQ(m[m.size() - 2], r.what);
        EXPECT_EQ(m.back(), r.consequence);
        const std::vector<std::string> out = file_lines("xx.out");
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out.back(), r.consequence);
    }
    // After the phase section, the refinement codes.
    rp::pcr_stages = rp::pcr_stages_type{};
    rp::pcr_stages.read_phases = [] { int n = 0; rp::read_record("count", "i", n); };
    EXPECT_RUN_STOPS(single_file().text());
    const std::vector<std::string> m = file_lines("messages.txt");
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2], " => Not yet available in this build of Quelmark: the symmetry constraints of the "
                               "refinement codes (VARY/FIX instructions, instruction lines and site symmetry)");
}

} // namespace
