// Sequential mode meeting faults of its runs and of its range: a refinement
// that diverges on one data file of the sequence, numbers without a data
// file (in a gap, or a range far beyond the files present), a failure to
// save a result file, and a multi-pattern sequence whose data files end
// before its range.  The stages of a run are stood in for by fakes
// that write the files a run leaves, a chi2 per run and the control file
// with the values of the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "driver/Quelmark_Seq.h"
#include "driver/Quelmark_Sub.h"
#include "pcr/QM_Pcr_Write.h"
#include "refinement/test_refinement_support.h"

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qs = quelmark_sub;
namespace qseq = quelmark_seq;
namespace ktr = krsl_text_records;

namespace {

class SequenceFaults : public quelmark_test::run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::def_system = "LIN";
        qi::multi_pattern = false;
        qi::save_out = false;
        qi::output_failed = false;
        write("ex.pcr", "values 0\n");
        qs::run_stages = qs::run_stages_type{};
        qs::run_stages.read_pcr = [this] {
            qp::n_patt = 1;
            qp::nphase = 1;
            qp::icryg = 0;
            runs.push_back(qi::filedat(1).trimmed());
            // The values each run starts from: the control file as it finds it.
            started_from.push_back(krsl_test::slurp(path("ex.pcr")));
        };
        qs::run_stages.write_out = [] {};
        qs::run_stages.iterate = [this](int& stop_flag, int) {
            qp::chi2(1) = 1.0f + static_cast<float>(runs.size());
            if (std::find(diverging.begin(), diverging.end(), qi::filedat(1).trimmed()) != diverging.end()) stop_flag = 1;
        };
        qs::run_stages.final_calcn_output = [this](int) {
            // The control file rewritten with the values of the run, the profile.
            write("ex.pcr", "values of " + qi::filedat(1).trimmed() + "\n");
            write("ex.prf", "profile of " + qi::filedat(1).trimmed() + "\n");
        };
    }
    std::vector<std::string> run_sequence(const std::string& text) { return quelmark_test::sequence_console(text); }
    std::vector<std::string> log() {
        ktr::close_unit(34);
        return file_lines("ex.log");
    }
    bool exists(const char* name) const { return std::filesystem::exists(dir / name); }
    static std::string text(const std::vector<std::string>& lines) {
        std::string t;
        for (const std::string& l : lines) t += l + "\n";
        return t;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<std::string> runs, started_from, diverging;
    const krsl_test::scoped_value<bool, bool> keep_{qseq::abnormal_end, qi::output_failed};
};

// The refinement of the second data file diverges: the console names it
// after its chi2, no run starts from its values, no result of it is kept
// under its number but its summary, and the end says that the sequence did
// not end normally (the program's status is then 1).
TEST_F(SequenceFaults, DivergedRefinementIsNamedAndItsValuesAreNotCarriedOn) {
    for (const char* f : {"data1.dat", "data2.dat", "data3.dat"}) write(f, "1 2\n");
    diverging = {"data2"};
    const std::vector<std::string> out = run_sequence("ex data 1 3 y");
    EXPECT_EQ(runs, (std::vector<std::string>{"data1", "data2", "data3"}));
    EXPECT_TRUE(qs::run_diverged);
    const std::string diverged =
        " => Unrecoverable divergence of the refinement of data2.dat: its values are not kept; the next data file "
        "starts from the last values refined";
    const auto at = std::find(out.begin(), out.end(), diverged);
    ASSERT_NE(at, out.end()) << text(out);
    ASSERT_NE(at, out.begin());
    EXPECT_EQ(at[-1].rfind("      ## Quelmark processing data2.dat", 0), 0u) << at[-1];
    EXPECT_TRUE(has(log(), diverged));
    // The third run starts from the values of the first.
    ASSERT_EQ(started_from.size(), 3u);
    EXPECT_EQ(started_from[2], "values of data1\n");
    EXPECT_TRUE(exists("ex_1.pcr"));
    EXPECT_FALSE(exists("ex_2.pcr"));
    EXPECT_TRUE(exists("ex_2.sum"));
    EXPECT_EQ(krsl_test::slurp(path("ex_3.pcr")), "values of data3\n");
    // The profile of data1 is not saved as that of data2.
    EXPECT_FALSE(exists("data2.prf"));
    EXPECT_EQ(krsl_test::slurp(path("data3.prf")), "profile of data3\n");
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], " => Number of processed files:     3");
    EXPECT_EQ(out.back(), " => Abnormal end: the refinement of 1 data file diverged (data2.dat)...Details in ex.log file");
    EXPECT_FALSE(has(out, " => Normal end...Details in ex.log file"));
}

// The end of a sequence tells of the result files that its own runs could
// not write, not of one that a problem run before it in the process could
// not write (the console's answer "a" starts a sequence after it); the flag
// of the process is kept for the program's status.
TEST_F(SequenceFaults, EndReportsTheResultFilesOfItsOwnRunsOnly) {
    struct row {
        bool failed_before;   // a result file of an earlier run could not be written
        const char* in_the_way; // a folder where the sequence keeps a summary, or none
        const char* end;
    };
    const std::string normal = " => Normal end...Details in ex.log file";
    const std::string abnormal = " => Abnormal end: a result file could not be written...Details in ex.log file";
    const row rows[] = {
        {true, nullptr, normal.c_str()},
        {false, nullptr, normal.c_str()},
        {false, "ex_2.sum", abnormal.c_str()},
        {true, "ex_2.sum", abnormal.c_str()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.failed_before ? "failed before, " : "") + (r.in_the_way ? r.in_the_way : "none"));
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != "ex.pcr") std::filesystem::remove_all(e.path());
        for (const char* f : {"data1.dat", "data2.dat"}) write(f, "1 2\n");
        if (r.in_the_way) std::filesystem::create_directory(dir / r.in_the_way);
        qi::output_failed = r.failed_before;
        const std::vector<std::string> out = run_sequence("ex data 1 2 n n n n n n");
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), r.end) << text(out);
        EXPECT_EQ(has(log(), " => Error copying file ex.sum to ex_2.sum"), r.in_the_way != nullptr);
        EXPECT_EQ(qi::output_failed, r.failed_before || r.in_the_way != nullptr);
    }
}

// Numbers without a data file are passed over, and said in the log and on
// the console with their count; a range far beyond the files present ends
// with the last file, not after a look-up of every number.  (The test
// process is ended by an alarm when the sequence takes more than its time.)
TEST_F(SequenceFaults, NumbersWithoutADataFileAreSaidAndARangeFarBeyondTheFilesEndsAtOnce) {
    struct row {
        std::vector<const char*> files;
        const char* line;
        std::vector<std::string> runs;
        std::vector<std::string> said;
    };
    const std::vector<row> rows = {
        {{"data1.dat", "data3.dat"}, "ex data 1 3", {"data1", "data3"}, {" => No data file data2.dat: the number 2 is passed over"}},
        {{"data1.dat", "data2.dat", "data3.dat"},
         "ex data 1 999999999",
         {"data1", "data2", "data3"},
         {" => No data files data4.dat to data999999999.dat: the 999999996 numbers 4 to 999999999 are passed over"}},
        // Downwards, in a zero-padded naming: files of other widths and a
        // folder of the name of a number are no data files of the sequence.
        {{"run0012.dat", "run0009.dat", "run0001.dat", "run10.dat", "run00011.dat"},
         "ex run 12 1",
         {"run0012", "run0009", "run0001"},
         {" => No data files run0011.dat to run0010.dat: the 2 numbers 11 to 10 are passed over",
          " => No data files run0008.dat to run0002.dat: the 7 numbers 8 to 2 are passed over"}},
        {{"data5.dat"}, "ex data 5 7", {"data5"}, {" => No data files data6.dat to data7.dat: the 2 numbers 6 to 7 are passed over"}},
        // Zero-padded names whose numbers outgrow their width, both ways:
        // the number of more digits is named with all of them (it was a
        // row of asterisks, and its file was passed over).
        {{"d08.dat", "d100.dat"}, "ex d 8 100", {"d08", "d100"},
         {" => No data files d09.dat to d99.dat: the 91 numbers 9 to 99 are passed over"}},
        {{"d08.dat", "d100.dat"}, "ex d 101 8", {"d100", "d08"},
         {" => No data file d101.dat: the number 101 is passed over",
          " => No data files d99.dat to d09.dat: the 91 numbers 99 to 9 are passed over"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != "ex.pcr") std::filesystem::remove_all(e.path());
        for (const char* f : r.files) write(f, "1 2\n");
        std::filesystem::create_directory(dir / "run0003.dat");
        EXPECT_EXIT(
            {
                ::alarm(20);
                const std::vector<std::string> out = run_sequence(r.line);
                bool ok = runs == r.runs;
                const std::vector<std::string> logged = log();
                for (const std::string& s : r.said) ok = ok && has(out, s) && has(logged, s);
                ok = ok && out.back() == " => Normal end...Details in ex.log file";
                if (!ok) {
                    for (const std::string& l : out) std::fprintf(stderr, "%s\n", l.c_str());
                    std::exit(3);
                }
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A multi-pattern sequence: the control file names the data files of every
// pattern, and each run rewrites them with the next numbered files (the
// writer's own choice of names).  The numbers outgrow the width of the
// names (a_9 then a_10, b_099 then b_100), a name without a number stays
// the same, and when no numbered pattern has a following file the rest of
// the range is not run: it refined the last files once more for every
// number left, each counted as processed.  A refinement that diverged
// leaves the control file, and so its data files, as they were: the
// sequence ends there too.
TEST_F(SequenceFaults, MultiPatternSequenceEndsWhereItsDataFilesEnd) {
    struct row {
        std::vector<const char*> names; // of the control file's patterns at the start
        std::vector<const char*> files;
        const char* line;
        const char* diverging;          // the first data file of the run that diverges, or none
        std::vector<std::string> runs;  // the first data files of the runs
        const char* said;               // the last message of the sequence
        const char* end;
    };
    const std::string normal = " => Normal end...Details in ex.log file";
    const std::vector<row> rows = {
        {{"a_8", "b_098"},
         {"a_8.dat", "a_9.dat", "a_10.dat", "a_11.dat", "b_098.dat", "b_099.dat", "b_100.dat", "b_101.dat"},
         "ex data 1 7 n n n n n n",
         nullptr,
         {"a_8 b_098", "a_9 b_099", "a_10 b_100", "a_11 b_101"},
         " => No data file follows a_11.dat, b_101.dat for the next run: the numbers 5 to 7 are not run",
         normal.c_str()},
        {{"ref", "b_099"},
         {"ref.dat", "b_099.dat", "b_100.dat"},
         "ex data 1 7 n n n n n n",
         nullptr,
         {"ref b_099", "ref b_100"},
         " => No data file follows b_100.dat for the next run: the numbers 3 to 7 are not run",
         normal.c_str()},
        {{"a_10", "b_10"},
         {"a_10.dat", "a_9.dat", "a_8.dat", "b_10.dat", "b_09.dat", "b_08.dat"},
         "ex data 7 1 n n n n n n", // downwards
         nullptr,
         {"a_10 b_10", "a_9 b_09", "a_8 b_08"},
         " => No data file follows a_8.dat, b_08.dat for the next run: the numbers 4 to 1 are not run",
         normal.c_str()},
        {{"a_1", "b_1"},
         {"a_1.dat", "a_2.dat", "a_3.dat", "b_1.dat", "b_2.dat", "b_3.dat"},
         "ex data 1 7 n n n n n n",
         "a_2",
         {"a_1 b_1", "a_2 b_2"},
         " => The control file, which names the data files of the next run, keeps those of the refinement that "
         "diverged: the numbers 3 to 7 are not run",
         " => Abnormal end: the refinement of 1 data file diverged (a_2.dat)...Details in ex.log file"},
    };
    qi::multi_pattern = true;
    // The reader takes the names of the control file; the final output
    // rewrites them with the writer's next data files.
    qs::run_stages.read_pcr = [this] {
        const std::vector<std::string> names = krsl_test::lines_of(krsl_test::slurp(path("ex.pcr")));
        qp::n_patt = static_cast<int>(names.size());
        qp::nphase = 1;
        qp::icryg = 0;
        std::string run;
        for (int j = 1; j <= qp::n_patt; ++j) {
            const std::string& n = names[static_cast<std::size_t>(j - 1)];
            qi::filedat(j) = n.substr(0, n.size() - 4);
            qi::extdat(j) = ".dat";
            run += (j > 1 ? " " : "") + qi::filedat(j).trimmed();
        }
        runs.push_back(run);
    };
    qs::run_stages.final_calcn_output = [this](int) {
        std::string text;
        for (int j = 1; j <= qp::n_patt; ++j) text += read_pcr_mod::next_sequence_file(j) + "\n";
        write("ex.pcr", text);
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.names.front());
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
        std::string names;
        for (const char* n : r.names) names += std::string(n) + ".dat\n";
        write("ex.pcr", names);
        for (const char* f : r.files) write(f, "1 2\n");
        runs.clear();
        diverging.clear();
        if (r.diverging) diverging.push_back(r.diverging);
        qs::run_diverged = false;
        const std::vector<std::string> out = run_sequence(r.line);
        qi::seq_positive = true;
        EXPECT_EQ(runs, r.runs);
        EXPECT_EQ(qp::processed, static_cast<int>(r.runs.size()));
        // (said on the console before the end, and in the log)
        const auto said = std::find(out.begin(), out.end(), r.said);
        const auto count =
            std::find(out.begin(), out.end(), " => Number of processed files:" + ktr::format("(i5)", qp::processed));
        EXPECT_TRUE(said < count) << text(out);
        EXPECT_TRUE(has(log(), r.said));
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), r.end);
    }
    qi::multi_pattern = false;
}

} // namespace
