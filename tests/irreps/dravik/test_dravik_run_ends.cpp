// How a run of dravik ends, run as a user runs it: a run that fails, on a
// line of its input or in the analysis of a site, keeps the listing and the
// block file of the last good run and leaves no file of its own beside
// them; a SUBL site that the group does not map onto itself is no normal
// end; the prompt names the files that the code stands for.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "irreps/dravik/dravik_runs.h"

namespace {

using dravik_runs::console_text;
using dravik_runs::said;
using krsl_test::program_outcome;

class RunEnds : public krsl_test::folder_test {
protected:
    program_outcome run(const std::vector<std::string>& args, const std::string& typed = "") const {
        return dravik_runs::run_dravik(dir, args, typed);
    }
    std::string text(const std::string& name) const { return krsl_test::slurp(dir / name); }
    void remove_job_files() const {
        for (const std::string& name : files()) std::filesystem::remove_all(dir / name);
    }
    // The names of the files in the folder (the console file of the runs aside).
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != "console.out" && e.path().filename() != "console.in")
                names.insert(e.path().filename().string());
        return names;
    }
};

const std::string good_run = "TITLE the last good run\nSPGR P 2 2 2\nKVEC 0 0 0 GM\nDRAVI AXI\nATOM Fe Fe 0.1 0.2 0.3\n";
const std::set<std::string> job_files{"job.krl", "job.dvk", "job.qm"};

// A line of the input found bad once the listing and the block file are
// being written (the fault of a KVEC or ATOM line, generators that build no
// group): the run ends with status 1, and the files of the last good run
// are as they were, with no new version of them left beside.
TEST_F(RunEnds, BadLineKeepsTheOutputsOfTheLastGoodRun) {
    krsl_test::spit(dir / "job.krl", good_run);
    const program_outcome good = run({"job"});
    ASSERT_EQ(good.status, 0) << console_text(good);
    const std::string dvk = text("job.dvk"), qm = text("job.qm");
    ASSERT_NE(dvk.find(" => Title: the last good run"), std::string::npos);
    struct row {
        const char* what;
        const char* input;
        const char* message;
        bool kept_said;  // the run says that the outputs are kept (a stop of the library's own ends silently)
    };
    const row rows[] = {
        {"k unreadable", "TITLE x\nSPGR P 2 2 2\nKVEC a b c\nDRAVI AXI\nATOM Fe Fe 0.1 0.2 0.3\n",
         " => job.krl, line 3: the three components of k cannot be read", true},
        {"atom without coordinates", "TITLE x\nSPGR P 2 2 2\nKVEC 0 0 0 GM\nATOM Fe Fe x\n",
         " => job.krl, line 4: an ATOM line needs a code, a second word and three coordinates", true},
        {"SUBL position unreadable", "TITLE x\nSPGR P 2 2 2\nKVEC 0 0 0 GM\nSUBL Fe 2\nPOS  0.1 0.2 0.3\nPOS  0.1 x 0.3\n",
         " => job.krl, line 6: the position of atom 2 of 2 of the SUBL site cannot be read", true},
        {"generators that are no operators", "TITLE x\nGEN  q,r,s\nKVEC 0 0 0 GM\nATOM Fe Fe 0.1 0.2 0.3\n",
         " => job.krl, line 2: the generators q,r,s make no space group: the generator q,r,s cannot be read", true},
        {"a generator cut short", "TITLE x\nGEN  -x,-y,z; x,y\nKVEC 0 0 0 GM\nATOM Fe Fe 0.1 0.2 0.3\n",
         " => job.krl, line 2: the generators -x,-y,z; x,y make no space group: the generator x,y cannot be read", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        krsl_test::spit(dir / "job.krl", r.input);
        const program_outcome o = run({"job"});
        EXPECT_EQ(o.status, 1) << console_text(o);
        EXPECT_TRUE(said(o, r.message)) << console_text(o);
        EXPECT_FALSE(said(o, "Normal End")) << console_text(o);
        if (r.kept_said) {
            EXPECT_TRUE(said(o, " => The files job.dvk and job.qm of the last run are left as they were"))
                << console_text(o);
        }
        // (compared whole, said briefly)
        EXPECT_TRUE(text("job.dvk") == dvk) << "job.dvk is not the listing of the last good run";
        EXPECT_TRUE(text("job.qm") == qm) << "job.qm is not the block file of the last good run";
        EXPECT_EQ(files(), job_files);
    }
    // A good run afterwards replaces both.
    krsl_test::spit(dir / "job.krl", "TITLE the next good run\nSPGR P 2 2 2\nKVEC 0 0 0 GM\nDRAVI AXI\n"
                                     "ATOM Fe Fe 0.1 0.2 0.3\n");
    const program_outcome next = run({"job"});
    EXPECT_EQ(next.status, 0) << console_text(next);
    EXPECT_NE(text("job.dvk").find(" => Title: the next good run"), std::string::npos);
    EXPECT_EQ(text("job.dvk").find("the last good run"), std::string::npos);
    EXPECT_TRUE(text("job.qm") == qm);  // the same sites: the same block
    EXPECT_EQ(files(), job_files);
}

// A SUBL site whose atoms the operators of the group of k carry onto
// positions that are none of its atoms (here 0.1 0.2 0.3 and 0.9 0.8 0.3,
// which the twofold axis along z relates, but those along x and y do not)
// has tables that cannot be right: the run ends with the error of the site,
// naming it and the way out, status 1; the last good outputs stay.
TEST_F(RunEnds, SublatticeNotMappedOntoItselfEndsTheRunWithAnError) {
    krsl_test::spit(dir / "job.krl", good_run);
    ASSERT_EQ(run({"job"}).status, 0);
    const std::string dvk = text("job.dvk"), qm = text("job.qm");
    const std::string open_site = "KVEC 0 0 0 GM\nDRAVI AXI\nSUBL Fe 2\nPOS  0.1 0.2 0.3\nPOS  0.9 0.8 0.3\n";
    for (const char* group : {"GEN  -x,-y,z; -x,y,-z\n", "SPGR P 2 2 2\n"}) {
        SCOPED_TRACE(group);
        krsl_test::spit(dir / "job.krl", "TITLE an open site\n" + std::string(group) + open_site);
        const program_outcome o = run({"job"});
        EXPECT_EQ(o.status, 1) << console_text(o);
        // (-0.1, 0.2, -0.3) differs from 0.1 0.2 0.3 by (0.2, 0, 0.6), from 0.9 0.8 0.3 by (1, 0.6, 0.6).
        EXPECT_TRUE(said(o, " => The operator -x,y,-z carries the atom Fe_1 at (  0.1000  0.2000  0.3000) to "
                            "( -0.1000  0.2000 -0.3000), which is no atom of the site\n"
                            " => job.krl, line 5: Site 1 (SUBL Fe) is not closed under the operators: give every atom of its orbit "
                            "in the SUBL lines, or an ATOM line instead\n"
                            " => The program has finished with errors!\n"))
            << console_text(o);
        EXPECT_FALSE(said(o, "no returning vector found")) << console_text(o);
        EXPECT_FALSE(said(o, "Non-integer N_nu")) << console_text(o);
        EXPECT_FALSE(said(o, "Normal End")) << console_text(o);
        // (compared whole, said briefly)
        EXPECT_TRUE(text("job.dvk") == dvk) << "job.dvk is not the listing of the last good run";
        EXPECT_TRUE(text("job.qm") == qm) << "job.qm is not the block file of the last good run";
        EXPECT_EQ(files(), job_files);
    }
    // Without the outputs of a good run the listing of the failed run is
    // there, and names the site; it leaves no block file.
    std::filesystem::remove(dir / "job.dvk");
    std::filesystem::remove(dir / "job.qm");
    const program_outcome first = run({"job"});
    EXPECT_EQ(first.status, 1) << console_text(first);
    EXPECT_FALSE(said(first, "of the last run are left as they were")) << console_text(first);
    EXPECT_NE(text("job.dvk").find(" Fatal error: analysis for site  1"), std::string::npos);
    EXPECT_EQ(files(), (std::set<std::string>{"job.krl", "job.dvk"}));
}

// The image of an atom of a SUBL site some tens of cells from the origin
// under a hexagonal operator (-y,x-y,z doubles a coordinate) reaches
// -197.8, which the message of the open site wrote as asterisks, and
// 197.8, which ran into the component before it: each keeps a blank or its
// sign before it.
TEST_F(RunEnds, ImageOfAnOpenSiteFarFromTheOriginIsSaidWhole) {
    struct row {
        const char* positions;
        const char* said_text;
    };
    const row rows[] = {
        {"POS  -98.9 98.9 0.1\nPOS  98.9 -98.9 0.1\n",
         " => The operator -y,x-y,z carries the atom Fe_1 at (-98.9000 98.9000  0.1000) to (-98.9000 -197.80  0.1000), "
         "which is no atom of the site\n"},
        {"POS  98.9 -98.9 0.1\nPOS  -98.9 98.9 0.1\n",
         " => The operator -y,x-y,z carries the atom Fe_1 at ( 98.9000-98.9000  0.1000) to ( 98.9000 197.800  0.1000), "
         "which is no atom of the site\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.positions);
        krsl_test::spit(dir / "job.krl", "SPGR P 6\nKVEC 0 0 0 GM\nDRAVI AXI\nSUBL Fe 2\n" + std::string(r.positions));
        const program_outcome o = run({"job"});
        EXPECT_EQ(o.status, 1) << console_text(o);
        EXPECT_TRUE(said(o, r.said_text)) << console_text(o);
        EXPECT_FALSE(said(o, "**")) << console_text(o);
    }
}

// An output whose name a folder holds: the run stops before it opens
// either output, names the folder and what to do, and leaves the other
// output of an earlier run as it was.  Before, a folder job.qm stopped the
// run only once the new listing was open, and that listing, which held the
// one line of the stop, replaced the job.dvk of the last run.
TEST_F(RunEnds, FolderInThePlaceOfAnOutputKeepsTheOtherOutputOfTheLastRun) {
    struct row {
        const char* folder;
        const char* file;
        const char* message;
    };
    const row rows[] = {
        {"job.qm", "job.dvk",
         " => Error opening the output file: job.qm (the name is that of a folder: a file of that name cannot be "
         "written in its place)\n"
         " => Nothing has been written: remove or rename the folder job.qm and run again; the file job.dvk of the "
         "last run is left as it was\n"},
        {"job.dvk", "job.qm",
         " => Error opening the output file: job.dvk (the name is that of a folder: a file of that name cannot be "
         "written in its place)\n"
         " => Nothing has been written: remove or rename the folder job.dvk and run again; the file job.qm of the "
         "last run is left as it was\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.folder);
        remove_job_files();
        krsl_test::spit(dir / "job.krl", good_run);
        const std::string earlier = "the file of an earlier run\n";
        krsl_test::spit(dir / r.file, earlier);
        std::filesystem::create_directory(dir / r.folder);
        const program_outcome o = run({"job"});
        EXPECT_EQ(o.status, 1) << console_text(o);
        EXPECT_TRUE(said(o, r.message)) << console_text(o);
        EXPECT_FALSE(said(o, "Normal End")) << console_text(o);
        EXPECT_EQ(text(r.file), earlier);
        EXPECT_TRUE(std::filesystem::is_empty(dir / r.folder));
        EXPECT_EQ(files(), (std::set<std::string>{"job.krl", r.file, r.folder}));
    }
    // With no earlier file the stop says only what to do, and writes nothing.
    remove_job_files();
    krsl_test::spit(dir / "job.krl", good_run);
    std::filesystem::create_directory(dir / "job.qm");
    const program_outcome alone = run({"job"});
    EXPECT_EQ(alone.status, 1) << console_text(alone);
    EXPECT_TRUE(said(alone, " => Nothing has been written: remove or rename the folder job.qm and run again\n"))
        << console_text(alone);
    EXPECT_EQ(files(), (std::set<std::string>{"job.krl", "job.qm"}));
}

// Without an argument the prompt names the files that the code stands for,
// in the order they are tried.
TEST_F(RunEnds, PromptNamesTheExtensionsTriedInTheirOrder) {
    krsl_test::spit(dir / "k0.smb", "SPGR P 2 2 2\nKVEC 0 0 0 GM\n");
    const program_outcome o = run({}, "k0\n");
    EXPECT_EQ(o.status, 0) << console_text(o);
    EXPECT_TRUE(said(o, " => Code of the Input file (XX for XX.krl, else XX.smb): ")) << console_text(o);
    EXPECT_FALSE(said(o, "XX.opr")) << console_text(o);
}

} // namespace
