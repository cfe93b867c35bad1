// The files of a run by kind: names, pattern tails, fallbacks, record counts
// and failure reports of quelmark_inout::openfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/KRSL_Platform.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"
#include "refinement/test_refinement_support.h"

namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
using quelmark_test::run_folder_test;

namespace {

class OpenFile : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qi::filenam = "abc";
        qi::filedat(1) = "run";
        qi::extdat(1) = "";
        qi::file_error = false;
        qi::file_error_mess.clear();
        qi::ishkl = 0;
        qi::cry_pat(1) = false;
        qi::multi_pattern = false;
    }
    // The run stops (status 1) in refuse_inputs_that_are_outputs; its
    // message goes to stop.txt.
    void expect_inputs_refused() {
        EXPECT_EXIT(
            {
                ktr::open_unit(78, path("stop.txt"), "replace");
                qi::logfil = 78;
                qi::refuse_inputs_that_are_outputs();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "");
    }
    // The name the opener tried last, after a call.
    std::string name_of(int nopf, int pattern, int phase) {
        qi::openfile(nopf, pattern, phase);
        return qi::namefil.trimmed();
    }
    std::string first_record(int unit) {
        std::string line;
        ktr::read_line(unit, line);
        return line;
    }
};

TEST_F(OpenFile, ControlFileMissingIsReportedWithItsUnit) {
    qi::openfile(1, 0, 0);
    EXPECT_TRUE(qi::file_error);
    EXPECT_EQ(qi::file_error_mess.trimmed(), " => Error opening file: abc.pcr Unit: 1");
    EXPECT_FALSE(ktr::unit_opened(1));
    write("abc.pcr", "COMM test\n");
    qi::openfile(1, 0, 0);
    EXPECT_TRUE(ktr::unit_opened(1));
    EXPECT_EQ(first_record(1), "COMM test");
    // A success does not clear the failure of an earlier call of the run.
    EXPECT_TRUE(qi::file_error);
}

// The files a run only reads are opened for reading only, so that a
// read-only control file or reflection file serves (and no write can reach it).
TEST_F(OpenFile, InputsAreOpenedForReadingOnly) {
    write("abc.pcr", "COMM test\n");
    qi::openfile(1, 0, 0);
    ASSERT_FALSE(qi::file_error);
    EXPECT_EQ(ktr::write_line(1, "x"), ktr::iostat_wrong_action);
    write("abc1.hkl", "1 0 0\n");
    qi::openfile(6, 1, 1);
    ASSERT_FALSE(qi::file_error);
    EXPECT_EQ(ktr::write_line(15, "x"), ktr::iostat_wrong_action);
    ktr::close_all_units();
    EXPECT_EQ(krsl_test::slurp(path("abc.pcr")), "COMM test\n");
}

// The inputs of a run compared with its outputs by identity: a link from an
// output name to the data file counts, another file of the same kind does not.
TEST_F(OpenFile, OutputNamesOfARunAndInputsThatAreOutputs) {
    const std::vector<std::string> names = qi::run_output_names();
    for (const char* n : {"abc.out", "abc.sum", "abc.rpa", "abc.prf", "abc_1.prf", "abc.log", "abc1.qst"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    EXPECT_EQ(std::find(names.begin(), names.end(), "abc.pcr"), names.end());
    write("abc.pcr", "COMM test\n");
    write("run.dat", "1 2\n");
    qi::extdat(1) = ".dat";
    qi::refuse_inputs_that_are_outputs(); // nothing in common: returns
    std::filesystem::create_hard_link(dir / "run.dat", dir / "abc.sum");
    expect_inputs_refused();
    EXPECT_NE(krsl_test::slurp(path("stop.txt")).find("the data file of pattern 1 run.dat is also the output file abc.sum"),
              std::string::npos);
}

// The check files of the variance correction are outputs of the run too: a
// data file of that name would be overwritten by its own correction.
TEST_F(OpenFile, VarianceCheckFilesAreOutputsOfTheRun) {
    const std::vector<std::string> names = qi::run_output_names();
    for (const char* n : {"abc_test_var_1.xy", "abc_test_var2_1.xy"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    write("abc.pcr", "COMM test\n");
    write("abc_test_var_1.xy", "10 100\n");
    qi::filedat(1) = "abc_test_var_1";
    qi::extdat(1) = ".xy";
    expect_inputs_refused();
    EXPECT_NE(krsl_test::slurp(path("stop.txt")).find("abc_test_var_1.xy is also the output file abc_test_var_1.xy"),
              std::string::npos);
    EXPECT_EQ(krsl_test::slurp(path("abc_test_var_1.xy")), "10 100\n");
}

// The files a global search writes are outputs of the run: a data file
// named like the annealing log, the configuration log, the animation file,
// the viewer snapshot or a phase block of the best configurations would be
// overwritten when the search starts.
TEST_F(OpenFile, FilesOfTheGlobalSearchesAreOutputsOfTheRun) {
    const std::vector<std::string> names = qi::run_output_names();
    for (const char* n : {"abc.anl", "abc.cfg", "abc.snl", "abc_simann.qst", "abc.so1", "abc.so9"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    write("abc.pcr", "COMM test\n");
    for (const char* ext : {".cfg", ".so1"}) {
        write(std::string("abc") + ext, "0 0 1 100.0 2.0\n");
        qi::filedat(1) = "abc";
        qi::extdat(1) = ext;
        expect_inputs_refused();
        EXPECT_NE(krsl_test::slurp(path("stop.txt")).find(std::string("abc") + ext + " is also the output file abc" + ext),
                  std::string::npos)
            << ext;
        EXPECT_EQ(krsl_test::slurp(path(std::string("abc") + ext)), "0 0 1 100.0 2.0\n") << ext;
    }
}

// The guard lists the folder of the outputs once and looks up only the
// outputs found there: a link to the data file named as an output is still
// refused, in the folder of the run, in a sub-folder the code names and
// under another spelling of the code's path; a folder that does not exist,
// a file where the code names a folder and a copy of the data hold none.
TEST_F(OpenFile, LinksToTheDataFileNamedAsOutputsAreRefusedInEveryFolder) {
    enum link_kind { hard, symbolic, copy };
    struct row {
        const char* code;
        const char* file;   // made as a link to (or a copy of) run.dat
        link_kind kind;
        const char* named;  // the output the message names; none: nothing refused
    };
    const row rows[] = {
        {"abc", "abc.out", symbolic, "abc.out"},
        {"abc", "abc.sum", hard, "abc.sum"},
        {"abc", "abc.sum", copy, nullptr},
        {"sub/abc", "sub/abc.prf", symbolic, "sub/abc.prf"},
        {"sub/abc", "sub/abc.sum", hard, "sub/abc.sum"},
        {"sub/abc", "sub/abc_1.sim", hard, "sub/abc_1.sim"},
        {"./abc", "abc.sum", hard, "./abc.sum"},
        {"sub/../abc", "abc.out", symbolic, "sub/../abc.out"},
        {"sub/abc", "abc.sum", hard, nullptr}, // not in the folder of the outputs
        {"nosuch/abc", "abc.sum", hard, nullptr},
        {"run.dat/abc", "abc.sum", hard, nullptr},
    };
    qi::extdat(1) = ".dat";
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.code) + " " + r.file);
        std::filesystem::remove_all(dir / "sub");
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
        std::filesystem::create_directory(dir / "sub");
        write("run.dat", "1 2\n");
        const std::filesystem::path file = dir / r.file;
        if (r.kind == hard) std::filesystem::create_hard_link(dir / "run.dat", file);
        if (r.kind == symbolic) std::filesystem::create_symlink(std::filesystem::relative(dir / "run.dat", file.parent_path()), file);
        if (r.kind == copy) std::filesystem::copy_file(dir / "run.dat", file);
        qi::filenam = r.code;
        if (!r.named) {
            qi::refuse_inputs_that_are_outputs(); // returns
            continue;
        }
        expect_inputs_refused();
        EXPECT_NE(krsl_test::slurp(path("stop.txt")).find(std::string("the data file of pattern 1 run.dat is also the output file ") + r.named +
                                                           " of this run"),
                  std::string::npos)
            << krsl_test::slurp(path("stop.txt"));
        EXPECT_EQ(krsl_test::slurp(path("run.dat")), "1 2\n");
    }
}

// A folder that exists but cannot be listed may still hold the outputs: each
// of them is then looked up on its own.  The super-user lists every folder,
// so that a test run as root makes the check as an ordinary user.
TEST_F(OpenFile, LinkInAFolderThatCannotBeListedIsRefused) {
    namespace fs = std::filesystem;
    write("run.dat", "1 2\n");
    qi::extdat(1) = ".dat";
    qi::filenam = "locked/abc";
    fs::create_directory(dir / "locked");
    fs::create_hard_link(dir / "run.dat", dir / "locked" / "abc.sum");
    // Written and searched by everyone, read (listed) by no one.
    fs::permissions(dir / "locked", fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    const auto as_ordinary_user = [] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
    };
    // Whether such a process can list the folder (then no test can be made here).
    const pid_t probe = ::fork();
    if (probe == 0) {
        as_ordinary_user();
        std::vector<std::string> entries;
        krsl_platform::file_identity id;
        std::_Exit(krsl_platform::folder_entries("locked", entries) == EACCES && krsl_platform::identity_of("locked/abc.sum", id) ? 0 : 2);
    }
    int status = -1;
    ::waitpid(probe, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fs::permissions(dir / "locked", fs::perms::owner_all);
        GTEST_SKIP() << "no folder that cannot be listed can be made here (status " << status << ")";
    }
    EXPECT_EXIT(
        {
            ktr::open_unit(78, path("stop.txt"), "replace");
            qi::logfil = 78;
            as_ordinary_user();
            qi::refuse_inputs_that_are_outputs();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    fs::permissions(dir / "locked", fs::perms::owner_all);
    EXPECT_NE(krsl_test::slurp(path("stop.txt")).find("the data file of pattern 1 run.dat is also the output file locked/abc.sum"),
              std::string::npos)
        << krsl_test::slurp(path("stop.txt"));
}

// The refusal by its definition: every existing input, in order, against
// every name of run_output_names, a name with a free part by name and the
// others through the identity of the file of that name (each looked up on
// its own); the message of the first pair.
std::string clash_by_definition() {
    std::vector<std::pair<std::string, std::string>> inputs = {{qi::filenam.trimmed() + ".pcr", "the control file"}};
    for (int p = 1; p <= qi::NPATT; ++p) {
        const std::string d = qi::filedat(p).trimmed();
        if (d.empty()) continue;
        const std::string what = "the data file of pattern " + std::to_string(p);
        if (!qi::extdat(p).blank()) inputs.emplace_back(d + qi::extdat(p).trimmed(), what);
        else
            for (const char* e : {".dat", ".uxd", ".acq", ".csv", ".udf", ".jcp", ".xrdml"}) inputs.emplace_back(d + e, what);
        if (!qi::fileres(p).blank()) inputs.emplace_back(qi::fileres(p).trimmed(), "the resolution file of pattern " + std::to_string(p));
    }
    const std::vector<std::string> outputs = qi::run_output_names();
    for (const auto& [name, what] : inputs) {
        krsl_platform::file_identity in, out;
        if (!krsl_platform::file_exists(name)) continue;
        const bool identified = krsl_platform::identity_of(name, in);
        for (const std::string& o : outputs) {
            const bool free = o.find('*') != std::string::npos;
            if (free ? qi::is_output_name(name, std::string_view(o))
                     : identified && krsl_platform::identity_of(ktr::trim_view(o), out) && out == in)
                return " => " + what + " " + name + " is also the output file " + (free ? name : o) +
                       " of this run: it would be destroyed; nothing has been written";
        }
    }
    return {};
}

// Whether the folder, empty, can be made to fold the case of its names.
bool fold_case(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_CASEFOLD_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// The check looks up only the outputs that may exist and ends at the first
// input found: it refuses what the definition refuses, with the same
// message, through links, other spellings of a path, names with a free
// part (a "*" of the table or of the code itself), names of numbered files
// (phases, patterns, configurations, domains), other folders, letters
// outside ASCII, several inputs (the first input that is an output is
// named, whatever output comes first), and in a folder that folds the case
// of its names where one can be made here.
TEST_F(OpenFile, InputsThatAreOutputsAsByTheirDefinition) {
    namespace fs = std::filesystem;
    enum link_kind { hard, symbolic, copy };
    struct file_made {
        std::string name, of; // made as a link to (or a copy of) `of`
        link_kind kind = hard;
    };
    struct row {
        std::string code, data, ext, resolution, data2;
        std::vector<std::string> plain;  // files made with a line of text
        std::vector<file_made> links;
        std::string refused; // part of the message; empty: nothing refused
        bool folding = false; // the files in a folder "fold" that folds case (the code is fold/...)
    };
    const std::vector<row> rows = {
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {}, ""},
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {{"abc.sum", "run.dat"}}, "run.dat is also the output file abc.sum "},
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {{"abc.out", "run.dat", symbolic}}, "output file abc.out "},
        {"abc", "run", ".dat", "", "", {"abc.pcr", "abc.sum"}, {{"run.dat", "abc.sum", symbolic}}, "run.dat is also the output file abc.sum "},
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {{"abc.sum", "run.dat", copy}, {"abc3.qst", "run.dat", copy}}, ""},
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {{"abc3.qst", "run.dat"}}, "output file abc3.qst "},
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {{"abc16.qst", "run.dat", symbolic}}, "output file abc16.qst "},
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {{"ABC3.QST", "run.dat"}, {"Abc.Sum", "run.dat"}}, ""},
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {{"abc_ph2_dom13.qst", "run.dat"}}, "output file abc_ph2_dom13.qst "},
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {{"abc.so7", "run.dat"}}, "output file abc.so7 "},
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {{"abc_1.prf", "run.dat"}}, "output file abc_1.prf "},
        // Names whose numbered parts are empty (no tail, phase 1, pattern 1).
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {{"abc.fou", "run.dat"}}, "output file abc.fou "},
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {{"abc.cdr", "run.dat"}}, "output file abc.cdr "},
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {{"abc_dys_03_pat2", "run.dat"}}, ""},
        {"abc", "abc_dys_03x", ".y", "", "", {"abc.pcr", "abc_dys_03x.y"}, {}, "abc_dys_03x.y is also the output file abc_dys_03x.y "},
        {"abc", "abc_1_mode_7", ".qst", "", "", {"abc.pcr", "abc_1_mode_7.qst"}, {}, "output file abc_1_mode_7.qst "},
        {"abc", "sub/abc_1_mode_7", ".qst", "", "", {"abc.pcr", "sub/abc_1_mode_7.qst"}, {}, ""},
        {"a*c", "aXYc", ".out", "", "", {"aXYc.out"}, {}, "aXYc.out is also the output file aXYc.out "},
        {"a*c", "aXYc", ".nothing", "", "", {"aXYc.nothing"}, {}, ""},
        {"sub/abc", "run", ".dat", "", "", {"run.dat"}, {{"sub/abc_1.sim", "run.dat"}}, "output file sub/abc_1.sim "},
        {"sub/abc", "run", ".dat", "", "", {"run.dat"}, {{"sub/abc2.hkl", "run.dat"}}, "output file sub/abc2.hkl "},
        {"sub/abc", "run", ".dat", "", "", {"run.dat"}, {{"abc2.hkl", "run.dat"}}, ""},
        {"sub/abc", "d/run", ".dat", "", "", {"d/run.dat"}, {{"sub/run.cif", "d/run.dat"}}, "output file sub/run.cif "},
        {"sub/abc", "d/run", ".dat", "", "", {"d/run.dat"}, {{"d/run.bac", "d/run.dat"}}, "output file d/run.bac "},
        {"abé", "run", ".dat", "", "", {"run.dat"}, {{"abé3.qst", "run.dat"}}, "output file abé3.qst "},
        {"abc", "run", ".dat", "res.irf", "", {"abc.pcr", "run.dat", "res.irf"}, {{"abc_TOF_irf_ShapePar.irf", "res.irf"}},
         "the resolution file of pattern 1 res.irf is also the output file abc_TOF_irf_ShapePar.irf "},
        {"abc", "run", ".dat", "", "run2", {"abc.pcr", "run.dat", "run2.dat"}, {{"abc_2.prf", "run2.dat"}},
         "the data file of pattern 2 run2.dat is also the output file abc_2.prf "},
        // The control file as a late output, the data as an early one: the
        // control file comes first.
        {"abc", "run", ".dat", "", "", {"abc.pcr", "run.dat"}, {{"abc.out", "run.dat"}, {"abc_simann.qst", "abc.pcr"}},
         "the control file abc.pcr is also the output file abc_simann.qst "},
        // No extension: every extension the reader tries is an input.
        {"abc", "run", "", "", "", {"abc.pcr", "run.xrdml"}, {{"abc.sav", "run.xrdml"}}, "run.xrdml is also the output file abc.sav "},
        // Folded, the other spellings are the outputs themselves.
        {"fold/abc", "run", ".dat", "", "", {"run.dat"}, {{"fold/ABC3.QST", "run.dat"}, {"fold/Abc.Sum", "run.dat"}},
         "run.dat is also the output file fold/abc.sum ", true},
        {"fold/abc", "run", ".dat", "", "", {"run.dat"}, {{"fold/ABC3.QST", "run.dat"}}, "run.dat is also the output file fold/abc3.qst ", true},
    };
    int folding_rows = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.code + " " + r.data + r.ext + (r.links.empty() ? std::string() : " " + r.links.front().name));
        for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        for (const char* folder : {"sub", "d", "fold"}) fs::create_directory(dir / folder);
        if (r.folding && !fold_case(dir / "fold")) continue;
        folding_rows += r.folding;
        for (const std::string& f : r.plain) write(f, "1 2\n");
        for (const file_made& l : r.links) {
            const fs::path file = dir / l.name;
            if (l.kind == hard) fs::create_hard_link(dir / l.of, file);
            if (l.kind == symbolic) fs::create_symlink(fs::relative(dir / l.of, file.parent_path()), file);
            if (l.kind == copy) fs::copy_file(dir / l.of, file);
        }
        qi::filenam = r.code;
        qi::filedat(1) = r.data;
        qi::extdat(1) = r.ext;
        qi::fileres(1) = r.resolution;
        qi::filedat(2) = r.data2;
        qi::extdat(2) = r.data2.empty() ? "" : ".dat";
        const std::string clash = qi::input_that_is_an_output();
        EXPECT_EQ(clash, clash_by_definition());
        if (r.refused.empty()) EXPECT_EQ(clash, "");
        else EXPECT_NE(clash.find(r.refused), std::string::npos) << clash;
    }
    qi::filedat(2) = "";
    qi::extdat(2) = "";
    qi::fileres(1) = "";
    if (folding_rows == 0) std::cout << "[ note ] no folder that folds the case of its names can be made here\n";
}

TEST_F(OpenFile, ListingThatCannotBeCreatedIsReportedAndTheSummaryIsNotTried) {
    std::filesystem::create_directory(dir / "abc.out");
    qi::openfile(2, 0, 0);
    EXPECT_TRUE(qi::file_error);
    EXPECT_EQ(qi::file_error_mess.trimmed(), " => Error opening file: abc.out Unit: 7");
    EXPECT_FALSE(std::filesystem::exists(dir / "abc.sum"));

    std::filesystem::remove(dir / "abc.out");
    qi::file_error = false;
    qi::openfile(2, 0, 0);
    EXPECT_FALSE(qi::file_error);
    EXPECT_TRUE(ktr::unit_opened(7));
    EXPECT_TRUE(ktr::unit_opened(8));
    EXPECT_EQ(ktr::unit_name(8), "abc.sum");

    ktr::close_all_units();
    std::filesystem::remove(dir / "abc.sum");
    std::filesystem::create_directory(dir / "abc.sum");
    qi::file_error = false;
    qi::openfile(2, 0, 0);
    EXPECT_EQ(qi::file_error_mess.trimmed(), " => Error opening file: abc.sum Unit: 8");
}

TEST_F(OpenFile, MultiPatternFlagOfTheReaderAlsoGivesTails) {
    qi::multi_pattern = true;
    EXPECT_EQ(name_of(11, 3, 1), "abc_3.prf");
    qi::multi_pattern = false;
    EXPECT_EQ(name_of(11, 3, 1), "abc.prf");
}

TEST_F(OpenFile, ObservedDataSearchAndItsExtension) {
    struct row {
        std::vector<const char*> files;
        const char* given_ext;
        bool opens;
        const char* name;
        const char* ext_after;
    };
    const row rows[] = {
        {{"run.dat"}, "", true, "run.dat", ".dat"},
        {{"run.dat"}, ".dat", true, "run.dat", ".dat"},
        {{"run.csv", "run.xrdml"}, "", true, "run.csv", ".csv"},
        {{"run.xy"}, ".xy", true, "run.xy", ".xy"},
        // A given extension other than .dat goes on with .uxd: run.dat is never tried.
        {{"run.dat"}, ".xy", false, "run.xrdml", ".xrdml"},
        {{"run.xrdml"}, ".xy", true, "run.xrdml", ".xrdml"},
        {{}, "", false, "run.xrdml", ".xrdml"},
    };
    for (const row& r : rows) {
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
        for (const char* f : r.files) write(f, "1 2\n3 4\n5 6\n");
        qi::extdat(1) = r.given_ext;
        qi::file_error = false;
        int count = -1;
        qi::openfile(5, 1, 0, &count);
        SCOPED_TRACE(r.name);
        EXPECT_EQ(!qi::file_error, r.opens);
        EXPECT_EQ(qi::namefil.trimmed(), r.name);
        EXPECT_EQ(qi::extdat(1).trimmed(), r.ext_after);
        if (r.opens) {
            EXPECT_EQ(count, 3);
            EXPECT_EQ(first_record(4), "1 2"); // left at its start
        } else {
            EXPECT_EQ(count, -1);
            // The file the user named (with .dat when no extension is given).
            EXPECT_EQ(qi::file_error_mess.trimmed(),
                      std::string(r.given_ext).empty()
                          ? " ==> Error opening the data file run.dat: it does not exist or cannot be read (nor with "
                            ".uxd, .acq, .csv, .udf, .jcp, .xrdml)"
                          : " ==> Error opening the data file run" + std::string(r.given_ext) +
                                ": it does not exist or cannot be read");
        }
        ktr::close_all_units();
    }
}

// A data file that is there but is no pattern used to be said not to
// exist: the control file of the run (the two names of the command line
// swapped, quelmark abc.xy abc.pcr) and a folder are named for what they are.
// So are, after the refusal, the files of the folder that differ from the
// name given only in the case of their letters (Linux names are
// case-sensitive), which were not named.
TEST_F(OpenFile, DataFileThatIsTheControlFileOrAFolderIsNamedSo) {
    write("abc.pcr", "COMM a control file\n");
    std::filesystem::create_directory(dir / "run.xy");
    write("Al2O3.xy", "1 2\n");
    write("AL2O3.XY", "1 2\n");
    write("other.xy", "1 2\n");
    // The data name, its extension, the refusal.
    const std::string rows[][3] = {
        {"abc", ".pcr",
         " ==> Error opening the data file abc.pcr: it is the control file of the run (the command line gives the code "
         "of the control file, then the data file: quelmark xx yy.ext)"},
        {"run", ".xy", " ==> Error opening the data file run.xy: it is a folder"},
        {"al2o3", ".xy",
         " ==> Error opening the data file al2o3.xy: it does not exist or cannot be read (the folder holds AL2O3.XY, "
         "Al2O3.xy: the case of the letters of a file name counts)"},
        {"OTHER", ".xy",
         " ==> Error opening the data file OTHER.xy: it does not exist or cannot be read (the folder holds other.xy: the "
         "case of the letters of a file name counts)"},
        {"none", ".xy", " ==> Error opening the data file none.xy: it does not exist or cannot be read"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r[2]);
        qi::openfile(1, 0, 0);  // the control file, open as in a run
        ASSERT_FALSE(qi::file_error);
        qi::filedat(1) = r[0];
        qi::extdat(1) = r[1];
        int count = -1;
        qi::openfile(5, 1, 0, &count);
        EXPECT_TRUE(qi::file_error);
        EXPECT_EQ(count, -1);
        EXPECT_EQ(qi::file_error_mess.trimmed(), r[2]);
        ktr::close_all_units();
        qi::file_error = false;
    }
}

TEST_F(OpenFile, RecordCountOfAnEmptyFileIsZero) {
    write("abc.cor", "");
    int count = -1;
    qi::openfile(21, 0, 0, &count);
    EXPECT_FALSE(qi::file_error);
    EXPECT_EQ(count, 0);
    // Kinds without a count leave the argument alone.
    count = -1;
    qi::openfile(3, 0, 0, &count);
    EXPECT_EQ(count, -1);
}

TEST_F(OpenFile, ReflectionListFallbacksAndTheFileWrittenBack) {
    // An integrated-intensity pattern never tries abc1.hkl.
    qi::cry_pat(1) = true;
    qi::extdat(1) = ".int";
    write("abc1.hkl", "wrong\n");
    write("hkl1.hkl", "right\n");
    qi::openfile(6, 1, 1);
    EXPECT_FALSE(qi::file_error);
    EXPECT_EQ(qi::namefil.trimmed(), "hkl1.hkl");
    EXPECT_EQ(qi::ishkl, 1);
    EXPECT_EQ(first_record(15), "right");
    ktr::close_unit(15);
    // The reflection file written back replaces the one found.
    qi::openfile(10, 1, 1);
    EXPECT_EQ(qi::namefil.trimmed(), "hkl1.hkl");
    ktr::write_line(16, "new");
    ktr::close_unit(16);
    EXPECT_EQ(krsl_test::slurp(path("hkl1.hkl")), "new\n");

    // A powder pattern finds its own list first.
    qi::cry_pat(1) = false;
    qi::openfile(6, 1, 1);
    EXPECT_EQ(qi::namefil.trimmed(), "abc1.hkl");
    EXPECT_EQ(qi::ishkl, 0);
    ktr::close_unit(15);
    EXPECT_EQ(name_of(10, 1, 1), "abc1.hkl");

    std::filesystem::remove(dir / "abc1.hkl");
    std::filesystem::remove(dir / "hkl1.hkl");
    qi::openfile(6, 1, 2);
    EXPECT_TRUE(qi::file_error);
    EXPECT_EQ(qi::namefil.trimmed(), "abc2.hkl,hkl2.hkl,run.int");
    EXPECT_EQ(qi::file_error_mess.trimmed(), " => Error opening the reflection file abc2.hkl (the code, the phase number "
                                             "and .hkl; also tried run.int, hkl2.hkl, abc2.int)");
    // A single-crystal job names its intensity file: the data file of the
    // pattern, or without an extension the data name and .int.
    qi::cry_pat(1) = true;
    qi::openfile(6, 1, 2);
    EXPECT_TRUE(qi::file_error);
    EXPECT_EQ(qi::file_error_mess.trimmed(), " => Error opening the intensity file run.int (the data file of the "
                                             "pattern; also tried hkl2.hkl, abc2.int)");
    qi::extdat(1) = "";
    qi::openfile(6, 1, 2);
    EXPECT_EQ(qi::file_error_mess.trimmed(), " => Error opening the intensity file run.int (the data name and .int; "
                                             "also tried run, hkl2.hkl, abc2.int)");
    // An intensity file of the folder named in other capitals is named.
    write("RUN.int", "1 2\n");
    qi::openfile(6, 1, 2);
    EXPECT_EQ(qi::file_error_mess.trimmed(), " => Error opening the intensity file run.int (the data name and .int; "
                                             "also tried run, hkl2.hkl, abc2.int) (the folder holds RUN.int: the case "
                                             "of the letters of a file name counts)");
}

TEST_F(OpenFile, BackgroundFileOfTheCodeIsTheOnlyOneTriedWhenItExists) {
    write("run.bac", "1 2\n");
    std::filesystem::create_directory(dir / "abc.bac"); // exists but cannot be opened
    qi::openfile(12, 1, 0);
    EXPECT_TRUE(qi::file_error);
    EXPECT_EQ(qi::namefil.trimmed(), "abc.bac");
    EXPECT_EQ(qi::file_error_mess.trimmed(), " => Error opening a BAC-file: abc.bac   - or - run.bac");

    std::filesystem::remove(dir / "abc.bac");
    qi::file_error = false;
    int count = 0;
    qi::openfile(12, 1, 0, &count);
    EXPECT_FALSE(qi::file_error);
    EXPECT_EQ(qi::namefil.trimmed(), "run.bac");
    EXPECT_EQ(count, 1);
    ktr::close_all_units();

    std::filesystem::remove(dir / "run.bac");
    qi::openfile(12, 1, 0);
    EXPECT_TRUE(qi::file_error);
    EXPECT_FALSE(ktr::unit_opened(12));

    // Option -12 creates the file of the code.
    qi::file_error = false;
    qi::openfile(-12, 1, 0);
    EXPECT_FALSE(qi::file_error);
    EXPECT_TRUE(std::filesystem::exists(dir / "abc.bac"));
}

TEST_F(OpenFile, SecondNamesOfPeakShapeAndCorrectionFiles) {
    write("global.shp", "shape\n");
    qi::openfile(20, 0, 0);
    EXPECT_FALSE(qi::file_error);
    EXPECT_EQ(qi::namefil.trimmed(), "global.shp");
    ktr::close_all_units();
    std::filesystem::remove(dir / "global.shp");
    qi::openfile(20, 0, 0);
    EXPECT_EQ(qi::file_error_mess.trimmed(), " => Error opening file: global.shp Unit:24");

    write("cor.cor", "1\n");
    qi::file_error = false;
    qi::openfile(21, 0, 0);
    EXPECT_FALSE(qi::file_error);
    EXPECT_EQ(qi::namefil.trimmed(), "cor.cor");
    // Neither name opens: the opener's report of the second name, as for
    // the peak-shape file (the set-up names the first with the job line).
    ktr::close_all_units();
    std::filesystem::remove(dir / "cor.cor");
    qi::openfile(21, 0, 0);
    EXPECT_TRUE(qi::file_error);
    EXPECT_EQ(qi::file_error_mess.trimmed(), " => Error opening file: cor.cor Unit:25");
}

TEST_F(OpenFile, ResolutionFileAndIllegalOptions) {
    qi::fileres(2) = "inst/d1b.irf";
    qi::openfile(13, 2, 0);
    EXPECT_EQ(qi::file_error_mess.trimmed(), "Error opening Instrumental Resolution File: inst/d1b.irf");
    // The file of the control file's line in other capitals is named.
    std::filesystem::create_directory(dir / "inst");
    write("inst/D1B.irf", "! resolution\n");
    qi::openfile(13, 2, 0);
    EXPECT_EQ(qi::file_error_mess.trimmed(), "Error opening Instrumental Resolution File: inst/d1b.irf (the folder holds "
                                             "D1B.irf: the case of the letters of a file name counts)");
    for (int nopf : {0, 23, 27}) {
        qi::file_error = false;
        qi::openfile(nopf, 1, 1);
        EXPECT_TRUE(qi::file_error);
        EXPECT_EQ(qi::file_error_mess.trimmed(), " => Illegal option nopf:" + std::to_string(nopf));
    }
}

TEST_F(OpenFile, ParameterAndSaveFilesAreAppendedToWhenTheyExist) {
    write("abc.rpa", "old record\n");
    qi::openfile(4, 0, 0);
    ktr::write_line(2, "new record");
    qi::openfile(9, 0, 0);
    ktr::write_line(11, "saved");
    ktr::close_all_units();
    EXPECT_EQ(krsl_test::slurp(path("abc.rpa")), "old record\nnew record\n");
    EXPECT_EQ(krsl_test::slurp(path("abc.sav")), "saved\n");
}

// The pattern tail comes with multi-pattern naming and stays for the process
// (the program never switches it off; the fixture's guard puts it back).
TEST_F(OpenFile, PatternTailsOnceMultiPatternNamingIsOn) {
    EXPECT_EQ(name_of(11, 3, 1), "abc.prf");
    EXPECT_EQ(name_of(11, 12, 1), "abc.prf");
    EXPECT_EQ(name_of(17, 2, 0), "abc.inp");
    EXPECT_EQ(name_of(22, 2, 4), "abc4_cltr.int");

    qi::file_error = false;
    qi::openfile(1000, 0, 0); // nothing opened, nothing reported
    EXPECT_FALSE(qi::file_error);

    struct row {
        int nopf, pattern, phase;
        const char* name;
    };
    const row rows[] = {
        {11, 3, 1, "abc_3.prf"},
        {11, 12, 1, "abc_12.prf"},
        {11, 123, 1, "abc_123.prf"},
        {11, 1, -1, "abc_1.prf"},  // the phase is read for its sign only
        {11, 1, 5, "abc_1.prf"},
        {11, 1, -3, "abc_13.prf"}, // below -1: the label of the negated phase after the tail
        {17, 0, 0, "abc.ins"},
        {17, 2, 0, "abc_2.inp"},
        {22, 1, 2, "abc2_cltr.int"}, // pattern 1 never carries a tail
        {22, 2, 2, "abc2_2_cltr.int"},
        {8, 0, 0, "abc_.hkl"},       // pattern 0: the "_" alone
        {7, 2, 0, "abc_2.fou"},
        {10, 3, 16, "abc16_3.hkl"},
        {15, 0, 10, "abc10.sch"},
        {18, 0, 2, "abc2.atm"},
        {19, 4, 2, "abc2_4.sub"},
        {24, 2, 1, "abc1_2.mic"},
        {3, 2, 0, "abc.sym"},
        {14, 2, 0, "abc_2.sim"}, // each simulated pattern has its own file
        {16, 2, 0, "abc.new"},
        {25, 2, 0, "abc.spf"},
        {26, 2, 0, "abc_edma.input"}, // after the run code: another run keeps its own
    };
    for (const row& r : rows) EXPECT_EQ(name_of(r.nopf, r.pattern, r.phase), r.name) << "option " << r.nopf;
    EXPECT_FALSE(qi::file_error);
}

} // namespace

namespace {

// Two patterns of one data file in a sequence each save their profile and
// reflection files under the base name of the data file and their own
// pattern's number (the same name for both replaced pattern 1's by pattern
// 2's), and the guard of the inputs knows those names; patterns of
// different data files keep the names of the data files alone.
TEST_F(OpenFile, SavedFilesOfPatternsOfOneDataFileCarryThePatternNumber) {
    namespace qp = quelmark_params;
    const auto keep = krsl_test::scoped_value(qi::l_sequential, qi::sequence_saves, qp::n_patt, qp::def_system);
    qp::def_system = "LIN"; // (the folders of a name end at "/")
    qi::l_sequential = true;
    qi::sequence_saves.profiles = qi::sequence_saves.reflections = true;
    qp::n_patt = 2;
    struct row {
        const char *data1, *data2;
        bool shared;
        std::vector<std::string> listed, unlisted;
    };
    const row rows[] = {
        {"d_1", "d_1", true, {"d_1_pat1.prf", "d_1_pat2.prf", "d_1_pat1_1.hkl", "d_1_pat2_3.hkl"}, {}},
        {"sub/d_1", "d_1", true, {"d_1_pat1.prf", "d_1_pat2.prf"}, {}},
        {"d_1", "e_1", false, {"d_1.prf", "e_1.prf", "d_1_1.hkl", "e_1_2.hkl"}, {"d_1_pat1.prf", "e_1_pat2.prf"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.data1) + ", " + r.data2);
        qi::filedat(1) = r.data1;
        qi::filedat(2) = r.data2;
        for (int p = 1; p <= 2; ++p) EXPECT_EQ(qi::data_base_shared(p), r.shared) << p;
        const std::vector<std::string> names = qi::run_output_names();
        for (const std::string& n : r.listed) EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
        for (const std::string& n : r.unlisted) EXPECT_EQ(std::find(names.begin(), names.end(), n), names.end()) << n;
    }
    qi::filedat(1) = qi::filedat(2) = "d_1";
    EXPECT_EQ(qi::output_name(qi::output_kind::sequence_shared_profile, 2), "d_1_pat2.prf");
    EXPECT_EQ(qi::output_name(qi::output_kind::sequence_shared_reflections, 1, 3), "d_1_pat1_3.hkl");
    EXPECT_EQ(qi::output_name(qi::output_kind::sequence_profile, 2), "d_1.prf"); // the name of the other cases
    EXPECT_FALSE(qi::data_base_shared(3)); // beyond the patterns of the run
    qi::filedat(2) = "";
}

} // namespace
