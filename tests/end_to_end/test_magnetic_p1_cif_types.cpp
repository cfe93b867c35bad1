// The magnetic CIFs in P1 and the superspace magnetic CIFs of every shipped
// example with a magnetic or superspace phase, run as shipped and with the
// CIF template of the run asked for (Rpa -1): gemmi, PyCifRW and cctbx
// (tools/check_cif_readers.py) read each file, and the type symbol of every
// site is a chemical species of gemmi's and cctbx's tables (a magnetic form
// factor such as MFE3 is written as its element, Fe); the P1 file of a
// superspace phase names the phase's group as its parent group, not the
// text of the group line of the control file.  Skipped, naming what is
// missing, where the readers are not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace fs = std::filesystem;

// The kinds Jbt of the phases of a control file: the seventh value of the
// line after each "!Nat Dis ..." comment line.
std::vector<int> phase_kinds(const fs::path& pcr) {
    const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(pcr));
    std::vector<int> kinds;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("!Nat", 0) != 0) continue;
        const std::vector<std::string> w = krsl_test::words(lines[i + 1]);
        if (w.size() >= 7) kinds.push_back(std::atoi(w[6].c_str()));
    }
    return kinds;
}

// The examples with a phase of magnetic moments in propagation vectors
// (|Jbt| 1, 5 or 10) or in superspace (|Jbt| 7).
std::vector<std::string> magnetic_examples() {
    std::vector<std::string> codes;
    for (const fs::directory_entry& e : fs::directory_iterator(QUELMARK_EXAMPLES)) {
        if (e.path().extension() != ".pcr") continue;
        for (const int k : phase_kinds(e.path()))
            if (const int a = std::abs(k); a == 1 || a == 5 || a == 7 || a == 10) {
                codes.push_back(e.path().stem().string());
                break;
            }
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

class MagneticP1CifTypes : public krsl_test::folder_test, public ::testing::WithParamInterface<std::string> {};

TEST_P(MagneticP1CifTypes, SitesAreChemicalSpeciesForEveryReader) {
    const std::string code = GetParam();
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    std::vector<std::string> files;
    for (const bool cif : {false, true}) {
        SCOPED_TRACE(cif ? "Rpa -1" : "as shipped");
        const fs::path run = dir / (cif ? "cif" : "shipped");
        fs::create_directories(run);
        for (const fs::directory_entry& e : fs::directory_iterator(QUELMARK_EXAMPLES))
            if (e.path().stem() == code) fs::copy_file(e.path(), run / e.path().filename());
        if (cif) end_to_end::set_output_flags(run / (code + ".pcr"), {{"Rpa", "-1"}});
        std::vector<std::string> args = {code};
        if (fs::exists(run / (code + ".xy"))) args.push_back(code + ".xy");
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, run, args);
        ASSERT_EQ(o.status, 0) << code << ": " << (o.console.empty() ? std::string() : o.console.back());
        for (const fs::directory_entry& e : fs::directory_iterator(run))
            if (e.path().extension() == ".mcif") files.push_back((run / e.path().filename()).string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << code << " writes no magnetic CIF";
    // A superspace phase's P1 file names a group, never the group line.
    for (const std::string& f : files)
        for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(f)))
            if (l.rfind("_parent_space_group.name_H-M", 0) == 0) {
                EXPECT_EQ(l.find("<--"), std::string::npos) << f << ": " << l;
                EXPECT_EQ(l.find("SSG"), std::string::npos) << f << ": " << l;
            }
    const cif_readers::outcome read = cif_readers::check(dir, files);
    ASSERT_TRUE(read.passed) << read.text();
    if (!read.skip_reason.empty()) GTEST_SKIP() << read.skip_reason;
    EXPECT_TRUE(read.tagged("unknowntype").empty()) << read.text();
    EXPECT_TRUE(read.tagged("badtype").empty()) << read.text();
    // Each reader lists the sites' types of every file.
    for (const char* reader : {"gemmi", "pycifrw", "cctbx"}) {
        EXPECT_EQ(read.tagged("ok", reader).size(), files.size()) << reader << "\n" << read.text();
        EXPECT_FALSE(read.tagged("types", reader).empty()) << reader << "\n" << read.text();
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, MagneticP1CifTypes, ::testing::ValuesIn(magnetic_examples()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
