// Every shipped example (each control file of examples/) run as a user runs
// it, with the structure exports switched on: Rpa -1 (the CIF template of
// the run, with the profile CIF of a powder pattern) and Fou 2 (the SHELX
// instruction file of phase 1) in its output flags.  Every CIF, magnetic
// CIF and SHELX file the run writes is read by gemmi, PyCifRW and cctbx
// (tools/check_cif_readers.py), and the rows of every Fourier file by
// cctbx's reader of SHELX reflection files: none fails, cctbx's scattering
// tables know the type symbol of every site of the structures it builds (a
// magnetic form factor such as MFE3 is written as its element), and gemmi
// finds the sites of the cell that cctbx finds in every structure block.
// A test is skipped, naming what is missing, where the readers are not
// installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace fs = std::filesystem;

// The control files of examples/, by code.  Those that the sequential
// example of the README leaves there are no shipped examples: heating.pcr,
// the copy of al2o3_seq.pcr it runs, and the control files heating_<n>.pcr
// it keeps of each pattern (run on their own, they find no data file named
// after them: the suite failed on them once that example had been run).
// Those names alone: an example whose name only begins with "heating" is
// one.
bool left_by_the_sequential_example(const std::string& code) {
    if (code == "heating") return true;
    const std::string numbered = "heating_";
    return code.size() > numbered.size() && code.rfind(numbered, 0) == 0 &&
           std::all_of(code.begin() + static_cast<std::ptrdiff_t>(numbered.size()), code.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::vector<std::string> example_codes() {
    std::vector<std::string> codes;
    for (const fs::directory_entry& e : fs::directory_iterator(QUELMARK_EXAMPLES))
        if (e.path().extension() == ".pcr" && !left_by_the_sequential_example(e.path().stem().string()))
            codes.push_back(e.path().stem().string());
    std::sort(codes.begin(), codes.end());
    return codes;
}

// The runs of an example as the README gives them: the code and the data
// file; an example that reads what another writes runs that one first.
struct example_run {
    std::string code;
    std::vector<std::string> args;
};
std::vector<example_run> runs_of(const std::string& code) {
    static const std::map<std::string, std::vector<example_run>> special = {
        {"al2o3_pm", {{"al2o3_pm", {"al2o3.xy"}}}},
        {"al2o3_restraints", {{"al2o3_restraints", {"al2o3.xy"}}}},
        // The sequential example run on the first pattern of its series.
        {"al2o3_seq", {{"al2o3_seq", {"al2o3_seq_1.xy"}}}},
        {"al2o3_clusters", {{"al2o3_pm", {"al2o3.xy"}}, {"al2o3_clusters", {"al2o3_pm1_cltr.int"}}}},
    };
    if (const auto s = special.find(code); s != special.end()) return s->second;
    if (fs::exists(fs::path(QUELMARK_EXAMPLES) / (code + ".xy"))) return {{code, {code + ".xy"}}};
    return {{code, {}}};
}

// The control file with Rpa -1 and Fou 2.
void switch_exports_on(const fs::path& pcr) { end_to_end::set_output_flags(pcr, {{"Rpa", "-1"}, {"Fou", "2"}}); }

class ExampleExports : public krsl_test::folder_test, public ::testing::WithParamInterface<std::string> {};

TEST_P(ExampleExports, FilesForOtherProgramsAreReadByTheirReaders) {
    const std::string code = GetParam();
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    for (const fs::directory_entry& e : fs::directory_iterator(QUELMARK_EXAMPLES)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && ext != ".cpp" && e.path().filename() != "CMakeLists.txt")
            fs::copy_file(e.path(), dir / e.path().filename());
    }
    for (const example_run& r : runs_of(code)) {
        switch_exports_on(dir / (r.code + ".pcr"));
        std::vector<std::string> args = {r.code};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, args);
        ASSERT_EQ(o.status, 0) << r.code << ": " << (o.console.empty() ? std::string() : o.console.back());
    }
    // The files the run wrote for other programs (the copied inputs hold none).
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".cif" || ext == ".mcif" || ext == ".ins") files.push_back(e.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), code + ".cif"), files.end()) << "no structure CIF written";
    // The rows of each Fourier file (Fou 2: SHELX's records after a header
    // line per phase) as the reflection file SHELX reads, which cctbx reads
    // whole: before, the look-up table of a time-of-flight run went to the
    // end of mgo_tof.fou, and the record 0 0 0 of a magnetic reflection
    // (0,0,0)+k ended fe_afm's data at its first row.
    std::map<std::string, std::size_t> fourier_rows;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".fou") continue;
        std::string rows;
        std::size_t n = 0;
        for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(e.path())))
            if (l.rfind(" Phase No.:", 0) != 0 && !l.empty()) {
                rows += l + "\n";
                ++n;
            }
        if (n == 0) continue;
        const std::string hkl = e.path().stem().string() + "_fou.hkl";
        krsl_test::spit(dir / hkl, rows);
        files.push_back(hkl);
        fourier_rows[hkl] = n;
    }
    const cif_readers::outcome read = cif_readers::check(dir, files);
    ASSERT_TRUE(read.passed) << read.text();
    if (!read.skip_reason.empty()) GTEST_SKIP() << read.skip_reason;
    EXPECT_TRUE(read.tagged("badtype").empty()) << read.text();
    std::size_t fourier_read = 0;
    for (const auto& w : read.tagged("ok", "cctbx")) {
        const auto rows = fourier_rows.find(w.size() > 3 ? w[2] : "");
        if (rows == fourier_rows.end()) continue;
        EXPECT_EQ(w[3], "reflections=" + std::to_string(rows->second)) << w[2];
        ++fourier_read;
    }
    EXPECT_EQ(fourier_read, fourier_rows.size()) << read.text();
    // gemmi builds the structure of a block from its H-M symbol, cctbx from
    // its operators: both find the same sites in the cell.  A group of two
    // origins named by its plain symbol in its second origin was built by
    // gemmi in the first (si_sim: 16 Si in the cell of F d -3 m, not 8).
    std::map<std::string, std::string> cctbx_sites;
    for (const auto& w : read.tagged("structure"))
        if (w.size() >= 7) cctbx_sites[w[1]] = w[6];
    // A block gemmi cannot build a structure of is a failure too.
    EXPECT_TRUE(read.tagged("nogemmistructure").empty()) << read.text();
    for (const auto& w : read.tagged("gemmistructure")) {
        ASSERT_GE(w.size(), 4u);
        const auto c = cctbx_sites.find(w[1]);
        if (c != cctbx_sites.end()) EXPECT_EQ(w[3], c->second) << w[1] << " " << w[2] << "\n" << read.text();
    }
}

// The reflection list of mgo_tof reaches below the first point of its
// pattern (5000 us): 6 4 0, 5 5 1, 7 1 1, 4 4 4, 6 2 2 and 5 3 3 lie at 4088
// to 4495 us, where no point measures them.  Its Fourier file (Fou 2) wrote
// them as observed moduli of 0 ("   6   4   0    0.00    0.00"), which a
// Fourier or charge-flipping program takes for measured absences (MgO's
// 6 4 0 is a strong reflection); it now leaves them out and says so once,
// and keeps the 16 reflections the pattern reaches, 6 2 0 at 4661 us, whose
// peak reaches into the pattern, the first.  With the points 5000 to 5400
// us excluded, the peaks of 6 2 0, 4 4 2, 6 0 0 and 5 3 1 (4661 to 4983 us)
// reach excluded points alone: they were written as observed 0 too ("   6
// 2   0    0.00    0.00") and are left out with those below the pattern,
// 3 3 3 at 5673 us, measured, the first row.
class FourierRows : public krsl_test::folder_test {};

TEST_F(FourierRows, ReflectionsNoPointMeasuresAreLeftOut) {
    struct row {
        const char* name;
        bool excluded; // the points 5000 to 5400 us excluded (Nex 1)
        std::size_t rows;
        const char* first_row;
        std::vector<const char*> absent;
        const char* said;
    };
    const row rows[] = {
        {"below the first point", false, 16, "   6   2   0",
         {"   6   4   0", "   5   5   1", "   7   1   1", "   4   4   4", "   6   2   2", "   5   3   3"},
         " => The Fourier file leaves out 6 reflection(s) of phase 1 in pattern 1 that no point of the "
         "pattern measures (their peaks lie outside its points or in its excluded regions): they have no "
         "observed value (the first: 6 4 0)"},
        {"excluded points alone", true, 11, "   3   3   3",
         {"   6   2   0", "   4   4   2", "   6   0   0", "   5   3   1", "   6   2   2", "   5   3   3"},
         " => The Fourier file leaves out 6 reflection(s) of phase 1 in pattern 1 that no point of the "
         "pattern measures (their peaks lie outside its points or in its excluded regions): they have no "
         "observed value (the first: 6 2 2)"},
    };
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        const fs::path d = dir / (c.excluded ? "excluded" : "whole");
        fs::create_directories(d);
        for (const char* f : {"mgo_tof.pcr", "mgo_tof.xy"}) fs::copy_file(fs::path(QUELMARK_EXAMPLES) / f, d / f);
        end_to_end::set_output_flags(d / "mgo_tof.pcr", {{"Fou", "2"}});
        if (c.excluded) {
            end_to_end::replace_line(d / "mgo_tof.pcr", "  -1   9   1   0   0",
                                     "  -1   9   1   0   1   0   0   0   0   0   0   0   0   0   0   1   0   0   0");
            end_to_end::replace_in(d / "mgo_tof.pcr", "   5000.0000     5.0000  20000.0000   0.000   0.000\n",
                                   "   5000.0000     5.0000  20000.0000   0.000   0.000\n  5000.0  5400.0\n");
        }
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"mgo_tof", "mgo_tof.xy"});
        ASSERT_EQ(o.status, 0) << (o.console.empty() ? std::string() : o.console.back());
        std::vector<std::string> indices;
        for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(d / "mgo_tof.fou")))
            if (!l.empty() && l.rfind(" Phase No.:", 0) != 0) indices.push_back(l.substr(0, 12));
        ASSERT_EQ(indices.size(), c.rows);
        EXPECT_EQ(indices.front(), c.first_row);
        for (const char* absent : c.absent)
            EXPECT_EQ(std::count(indices.begin(), indices.end(), std::string(absent)), 0) << absent;
        EXPECT_EQ(std::count(o.console.begin(), o.console.end(), c.said), 1);
        const std::vector<std::string> listing = krsl_test::lines_of(krsl_test::slurp(d / "mgo_tof.out"));
        EXPECT_EQ(std::count(listing.begin(), listing.end(), c.said), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExampleExports, ::testing::ValuesIn(example_codes()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
