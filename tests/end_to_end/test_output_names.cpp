// Every file a run writes is one of the names of the run's table of outputs:
// the shipped examples (and variants that switch on more outputs) run in a
// child process of this test, which at its end compares the files the
// logical-unit layer opened for writing with the names the table gives for
// that run.  A writer that names its file outside the table makes the
// comparison fail, and the guard that refuses an input named like an output
// would not have known of that file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "library/test_support.h"
#include "end_to_end_support.h"
#include "io/QM_InOut_Outputs.h"
#include "text_records/KRSL_Text_Records.h"
#include "text_records/KRSL_Text_Records_Written.h"

// The main program of quelmark, compiled into this test under this name.
int quelmark_program_main(int argc, char** argv);

namespace {

namespace fs = std::filesystem;

// Written at the end of the child: the files opened for writing that are
// not among the run's names, one a line.
void record_unknown_outputs() {
    const std::vector<std::string> names = quelmark_inout::run_written_names();
    const std::string folder = fs::current_path().string() + "/";
    std::string unknown;
    for (std::string file : krsl_text_records::files_opened_for_writing()) {
        if (file.rfind(folder, 0) == 0) file.erase(0, folder.size());
        // The control file is rewritten through a temporary file beside it:
        // its name followed by ".tmp" and a number.
        if (const std::size_t t = file.rfind(".tmp"); t != std::string::npos &&
                                                       file.find_first_not_of("0123456789", t + 4) == std::string::npos &&
                                                       quelmark_inout::is_output_name(file.substr(0, t), names))
            continue;
        if (!quelmark_inout::is_output_name(file, names)) unknown += file + "\n";
    }
    krsl_test::spit("unknown_outputs.txt", unknown);
}

struct run_result {
    int status = -1;
    std::string unknown;
    std::string console;
};

// The program run in a child process in the folder, as from its command line.
run_result run_in_child(const fs::path& folder, const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(101);
        const int out = ::open("console.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::setenv("QUELMARK", KRSL_QUELMARK_DIR, 1);
        // The list is made when the thread's objects end at the exit of the
        // program: before those of the text layer that the names need (the
        // format cache, made first here, so that it ends after this one).
        (void)krsl_text_records::format("(i0)", 1);
        struct at_end {
            ~at_end() { record_unknown_outputs(); }
        };
        thread_local at_end end;
        (void)end;
        std::vector<std::string> words = {"quelmark"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        std::exit(quelmark_program_main(static_cast<int>(words.size()), argv.data()));
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    run_result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -100 - WTERMSIG(st);
    if (fs::exists(folder / "unknown_outputs.txt")) r.unknown = krsl_test::slurp(folder / "unknown_outputs.txt");
    else r.unknown = "(the run left no list)";
    r.console = krsl_test::slurp(folder / "console.out");
    return r;
}

class OutputNames : public krsl_test::folder_test {};

TEST_F(OutputNames, EveryFileTheExamplesWriteIsInTheTableOfOutputs) {
    struct example {
        std::string name, code;
        std::vector<std::string> files;  // from the examples
        std::vector<std::string> args;   // after the code
        std::vector<std::pair<std::string, std::string>> edits; // of the control file
    };
    const std::string flags = "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0";
    auto al2o3_with = [&](const std::string& name, const std::string& new_flags) {
        return example{name, "al2o3", {"al2o3.pcr", "al2o3.xy"}, {"al2o3.xy"}, {{flags, new_flags}}};
    };
    std::vector<example> examples = {
        {"al2o3", "al2o3", {"al2o3.pcr", "al2o3.xy"}, {"al2o3.xy"}, {}},
        // The CIF and viewer files (Rpa -1) with the control file rewritten
        // (Pcr 1), the Grace plot (Prf 7), the
        // plot files (Prf 4), the calculated pattern (Ls1 2), the Fourier
        // file and the SHELX file (Fou 2).
        al2o3_with("al2o3_rpa", "   0   0   1   0   1   0   0   0   0   1  10  -1   0   0   0   0   0"),
        al2o3_with("al2o3_agr", "   0   0   1   0   0   0   0   0   0   7  10   1   0   0   0   0   0"),
        al2o3_with("al2o3_plots", "   0   0   1   0   0   0   0   0   0   4  10   1   0   0   0   0   0"),
        al2o3_with("al2o3_calc", "   0   0   1   0   0   2   0   0   0   1  10   1   0   0   0   0   0"),
        al2o3_with("al2o3_fou", "   0   0   1   0   0   0   5   0   0   1  10   1   0   1   2   0   0"),
        {"al2o3_pm", "al2o3_pm", {"al2o3_pm.pcr", "al2o3.xy"}, {"al2o3.xy"}, {}},
        {"al2o3_restraints", "al2o3_restraints", {"al2o3_restraints.pcr", "al2o3.xy"}, {"al2o3.xy"}, {}},
    };
    for (const char* code : {"c60_shell", "fe_afm", "fe_afm_mag", "fe_ferro", "fe_modulated", "fe_modulated_q",
                             "fe_modulated_tof", "mgo_tof", "planar_tls", "polar_modes", "sic_zn"})
        examples.push_back({code, code, {std::string(code) + ".pcr", std::string(code) + ".xy"}, {std::string(code) + ".xy"}, {}});
    for (const char* code : {"anneal_p212121", "fe_modulated_sx", "mc_p212121", "ni_flip", "pbso4_laue", "pbso4_sx",
                             "sx_two_phases"})
        examples.push_back({code, code, {std::string(code) + ".pcr", std::string(code) + ".int"}, {std::string(code) + ".int"}, {}});
    for (const char* code : {"pbso4_sx_sim", "si_ed_sim", "si_sim"})
        examples.push_back({code, code, {std::string(code) + ".pcr"}, {}, {}});

    for (const example& e : examples) {
        SCOPED_TRACE(e.name);
        const fs::path d = end_to_end::example_folder(dir, e.name, e.files);
        for (const auto& [from, to] : e.edits) end_to_end::replace_in(d / (e.code + ".pcr"), from, to);
        std::vector<std::string> args = {e.code};
        args.insert(args.end(), e.args.begin(), e.args.end());
        args.push_back("-threads=1");
        const run_result r = run_in_child(d, args);
        EXPECT_EQ(r.status, 0) << r.console;
        EXPECT_EQ(r.unknown, "") << "files written that the table of outputs does not hold";
    }
}

} // namespace

namespace {

// A data file named like one of the run's outputs is refused before
// anything is written, and keeps what it held: the outputs of the results
// (the CIF and viewer files with Rpa -1, the magnetic viewer file, the
// reflection file of a phase, the time-of-flight resolution files, the
// keyword file and the parent structure of a mode refinement, the list of
// bad reflections of a single crystal, the cluster intensities of a profile
// matching) and the plot files (Prf 7 and 4).
TEST_F(OutputNames, DataFileNamedLikeAnOutputIsRefusedAndKept) {
    struct row {
        std::string code, data, edit_from, edit_to;
    };
    const std::string flags = "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0";
    const std::vector<row> rows = {
        {"al2o3x", "al2o3x.cif", flags, "   0   0   1   0   0   0   0   0   0   1  10  -1   0   0   0   0   0"},
        {"al2o3x", "al2o3x.vesta", flags, "   0   0   1   0   0   0   0   0   0   1  10  -1   0   0   0   0   0"},
        {"al2o3x", "al2o3x.agr", flags, "   0   0   1   0   0   0   0   0   0   7  10   1   0   0   0   0   0"},
        {"al2o3x", "al2o3x.pl1", flags, "   0   0   1   0   0   0   0   0   0   4  10   1   0   0   0   0   0"},
        {"al2o3x", "al2o3x.pl2", flags, "   0   0   1   0   0   0   0   0   0   4  10   1   0   0   0   0   0"},
        {"fe_afm_mag", "fe_afm_mag1.vesta", "", ""},
        {"fe_ferro", "fe_ferro1.hkl", "", ""},
        {"mgo_tof", "mgo_tof_TOF_irf_LookUpTable.irf", "", ""},
        {"mgo_tof", "mgo_tof_TOF_irf_ShapePar.irf", "", ""},
        {"polar_modes", "polar_modes_1.krl", "", ""},
        {"polar_modes", "polar_modes_parent.cif", "", ""},
        {"pbso4_sx", "pbso4_sx_bad_refl.hkl", "", ""},
        {"al2o3_pm", "al2o3_pm1_cltr.int", "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.data);
        const fs::path d = dir / r.data;
        fs::create_directories(d);
        // The control file of the example (al2o3x: that of al2o3) and its data
        // under the name of the output.
        const std::string example = r.code == "al2o3x" ? "al2o3" : r.code;
        const std::string data = example == "pbso4_sx" ? "pbso4_sx.int" : example == "al2o3_pm" ? "al2o3.xy" : example + ".xy";
        fs::copy_file(fs::path(QUELMARK_EXAMPLES) / (example + ".pcr"), d / (r.code + ".pcr"));
        fs::copy_file(fs::path(QUELMARK_EXAMPLES) / data, d / r.data);
        if (!r.edit_from.empty()) end_to_end::replace_in(d / (r.code + ".pcr"), r.edit_from, r.edit_to);
        const std::string before = krsl_test::slurp(d / r.data);
        const krsl_test::program_outcome o =
            krsl_test::run_program(QUELMARK_EXE, d, {r.code, r.data}, "", {"QUELMARK=" KRSL_QUELMARK_DIR});
        EXPECT_EQ(o.status, 1);
        bool said = false;
        for (const std::string& l : o.console)
            said = said || l.find("the data file of pattern 1 " + r.data + " is also the output file " + r.data +
                                  " of this run: it would be destroyed; nothing has been written") != std::string::npos;
        EXPECT_TRUE(said) << (o.console.empty() ? std::string() : o.console.back());
        EXPECT_EQ(krsl_test::slurp(d / r.data), before);
        EXPECT_FALSE(fs::exists(d / (r.code + ".out")));
    }
}

} // namespace

namespace {

// A result file that cannot be created (a folder of its name is in the
// way) is named on the console and the run ends with status 1; the run still
// writes its other results.
TEST_F(OutputNames, ResultFileThatCannotBeCreatedEndsTheRunWithAFailure) {
    struct row {
        std::string code, data, blocked, message;
    };
    const std::vector<row> rows = {
        {"pbso4_sx", "pbso4_sx.int", "pbso4_sx_bad_refl.hkl",
         " => The file of bad reflections pbso4_sx_bad_refl.hkl cannot be written: "},
        {"mgo_tof", "mgo_tof.xy", "mgo_tof_TOF_irf_LookUpTable.irf",
         " => The resolution file mgo_tof_TOF_irf_LookUpTable.irf cannot be written"},
        {"mgo_tof", "mgo_tof.xy", "mgo_tof_TOF_irf_ShapePar.irf",
         " => The resolution file mgo_tof_TOF_irf_ShapePar.irf cannot be written"},
        {"pbso4_laue", "pbso4_laue.int", "pbso4_laue_correction_file_1_1.inf",
         " => The correction file pbso4_laue_correction_file_1_1.inf could not be opened"},
        {"pbso4_laue", "pbso4_laue.int", "pbso4_laue_wavelength_histogram_1.dat",
         " => The wavelength histogram file pbso4_laue_wavelength_histogram_1.dat cannot be written"},
        {"planar_tls", "planar_tls.xy", "planar_tls1.ort",
         " => The orientation file planar_tls1.ort cannot be opened: it is not written"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.blocked);
        const fs::path d = end_to_end::example_folder(dir, r.blocked, {r.code + ".pcr", r.data});
        fs::create_directory(d / r.blocked);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {r.code, r.data});
        EXPECT_EQ(o.status, 1);
        bool said = false;
        for (const std::string& l : o.console) said = said || l.find(r.message) != std::string::npos;
        EXPECT_TRUE(said) << (o.console.empty() ? std::string() : o.console.back());
        // The writers that give no reason of their own say that a folder is
        // in the way (they named the file alone before); the others give
        // the reason of the unit, which says so.
        const std::string why = r.message.back() == ' ' ? r.message + "the name is that of a folder"
                                                        : r.message + " (a folder of that name is in the way)";
        bool reason = false;
        for (const std::string& l : o.console) reason = reason || l.find(why) != std::string::npos;
        EXPECT_TRUE(reason) << why;
        EXPECT_NE(krsl_test::slurp(d / (r.code + ".sum")).find(" => Run finished at:"), std::string::npos);
    }
}

} // namespace
