// The structure restored from symmetry-mode amplitudes after the last
// cycle: positions, occupancies and their standard deviations by hand
// (two lines of one mode on one atom, a fixed amplitude that still moves
// its atoms), the global amplitudes of the representations by hand (a mode
// of two representations counted in the first, a representation whose
// amplitude is 0), the listing and summary blocks, the keyword file read
// back by the library's reader, the model left with the restored structure,
// and a keyword file that cannot be written reported with its name; the
// listing, summary and keyword file of one phase as text fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "io_formats/KRSL_IO_Formats.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "export/QM_Output_Files.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/mode_support.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace iof = krsl_io_formats;

class RestoreStructure : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "abc";
        qi::output_failed = false;
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
        catch_messages();
        // Phase 1: P m m m in a cell 4 x 5 x 6, Ti1 and O1.
        krsl_crystallographic_symmetry::set_spacegroup("P m m m", qp::spgr(1));
        krsl_crystal_metrics::set_crystal_cell({4, 5, 6}, {90, 90, 90}, qp::cellp(1));
        qp::jbt(1) = 6;
        qp::natom(1) = 2;
        qp::phsnm(1) = "TiO modes";
        qp::gshubnikov(1) = false;
        qp::bvs(1) = "";
        qp::jdist(1) = 0;
        qp::dis_max(1) = 2.5f;
        qp::ang_max(1) = 0.0f;
        qp::tolerance(1) = 10.0f;
        atom(1, "Ti1", "TI", {0.5f, 0.5f, 0.5f}, 0.3f, 1.0f);
        atom(2, "O1", "O", {0.5f, 0.5f, 0.0f}, 0.5f, 0.5f);
        qp::lp(1, 4) = 4;
        qp::svalx(4) = 0.02f;
        set_mode_tables(1,
                        {{1, "Ti1", "GM4-", {0.0f, 0.0f, 0.01f}, 1.0f},
                         {2, "O1", "GM4-", {0.01f, 0.0f, 0.0f}, 1.0f},
                         {2, "O1", "GM4-", {0.0f, 0.01f, 0.0f}, 1.0f},
                         {3, "O1", "GM5-", {0.0f, 0.0f, 0.02f}, 0.5f}},
                        3, {}, 0, {{1, "O1", "GM1+", 1.0f}}, 1);
        set_amplitude(1, 0, 1, 2.0f, 1);
        set_amplitude(1, 0, 2, -1.0f, 2);
        set_amplitude(1, 0, 3, 0.5f); // fixed, still moving O1
        set_amplitude(1, 3, 1, -0.1f, 3);
        qp::svalx(1) = 0.1f;
        qp::svalx(2) = 0.2f;
        qp::svalx(3) = 0.01f;
        qp::ref_occmodes(1) = true;
        for (int k = 1; k <= 3; ++k) qp::p_mode(k, 1) = -1;
    }
    static void atom(int g, const char* label, const char* type, std::array<float, 3> x, float b, float occ) {
        for (int s = 1; s <= qp::NAT_P; ++s) {
            qp::xl(g, s) = qp::a(g, s) = 0.0f;
            qp::lp(g, s) = 0;
        }
        for (int c = 1; c <= 3; ++c) qp::xl(g, c) = x[static_cast<std::size_t>(c - 1)];
        qp::xl(g, 4) = b;
        qp::xl(g, 5) = occ;
        qp::atext(g) = label;
        qp::ntyp(g) = type;
        qp::n_t(g) = 0;
    }
    std::vector<std::string> listing() {
        ktr::flush_unit(7);
        return file_lines("listing.txt");
    }
    // The keyword file of phase 1 as the library's line reader gives it.
    static std::vector<std::string> krl_lines() {
        iof::file_list_type f;
        iof::file_to_filelist("abc_1.krl", f);
        std::vector<std::string> lines;
        for (int k = 1; k <= f.nlines; ++k) lines.push_back(f.line(k).trimmed());
        return lines;
    }
    // The structure of those lines, read by the library's keyword reader.
    static bool read_krl(const std::vector<std::string>& lines, iof::crystal_cell_type& cell, iof::atom_list_type& atoms) {
        iof::space_group_type spg;
        iof::err_form = false;
        iof::readn_set_xtal_krl(lines, static_cast<int>(lines.size()), cell, spg, atoms);
        return !iof::err_form;
    }
    std::vector<std::string> summary() {
        ktr::flush_unit(8);
        return file_lines("summary.txt");
    }
    static std::vector<std::string> fixture(const std::string& name) {
        return lines_of(krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/mode_report/" + name));
    }
    static bool has(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string all(const std::vector<std::string>& lines) {
        std::string s;
        for (const std::string& l : lines) s += l + "\n";
        return s;
    }
};

// The complete structure: Ti1 z = 0.5 + 0.01 x 2 (+- 0.01 x 0.1); O1 x, y
// = 0.5 - 0.01 (+- 0.002) from two lines of mode 2, z = 0.5 x 0.02 x 0.5
// from the fixed mode 3 (no deviation), occupancy 0.5 - 0.1 (+- 0.01).
TEST_F(RestoreStructure, CompleteStructureByHandAndTheKeywordFile) {
    std::vector<std::string> missing;
    qm_output_files::restore_structure(1, 2, &missing);
    EXPECT_NEAR(qp::xl(1, 3), 0.52f, 1e-6f);
    EXPECT_NEAR(qp::xl(2, 1), 0.49f, 1e-6f);
    EXPECT_NEAR(qp::xl(2, 2), 0.49f, 1e-6f);
    EXPECT_NEAR(qp::xl(2, 3), 0.005f, 1e-7f);
    EXPECT_NEAR(qp::xl(2, 5), 0.4f, 1e-6f);
    EXPECT_FALSE(qi::output_failed);

    // The keyword file read by the library's reader.
    const std::vector<std::string> lines = krl_lines();
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "!");
    EXPECT_EQ(lines[1], "Title  KRL-file generated from Quelmark for phase: TiO modes");
    EXPECT_EQ(lines[4], "SpGR  P m m m");
    EXPECT_EQ(lines.back(), "TOL   10.0000");
    EXPECT_EQ(lines[lines.size() - 2], "DMAX   2.5000  0.0000");
    EXPECT_EQ(lines[lines.size() - 4], "DISTANCE");
    iof::crystal_cell_type cell;
    iof::atom_list_type atoms;
    ASSERT_TRUE(read_krl(lines, cell, atoms)) << iof::err_form_mess.trimmed();
    EXPECT_FLOAT_EQ(cell.cell_par(2), 5.0f);
    ASSERT_EQ(atoms.natoms, 2);
    const auto& ti = atoms.atoms(1);
    const auto& o = atoms.atoms(2);
    EXPECT_EQ(ti.label.trimmed(), "Ti1");
    EXPECT_NEAR(ti.x(3), 0.52f, 1e-5f);
    EXPECT_NEAR(ti.x_sigma(3), 0.001f, 1e-6f);
    EXPECT_NEAR(ti.biso, 0.3f, 1e-5f);
    EXPECT_NEAR(ti.biso_sigma, 0.02f, 1e-6f);
    EXPECT_NEAR(o.x(1), 0.49f, 1e-5f);
    EXPECT_NEAR(o.x_sigma(1), 0.002f, 1e-6f);
    EXPECT_NEAR(o.x_sigma(2), 0.002f, 1e-6f);
    EXPECT_EQ(o.x_sigma(3), 0.0f);
    EXPECT_NEAR(o.x(3), 0.005f, 1e-6f);
    EXPECT_NEAR(o.occ, 0.4f, 1e-5f);
    EXPECT_NEAR(o.occ_sigma, 0.01f, 1e-6f);

    // Listing: banner, the single modes (selectors -1: no viewer file), the
    // complete structure with the displacements and their lengths in
    // angstroms (O1: sqrt(0.04^2 + 0.05^2 + 0.03^2)).
    const std::vector<std::string> out = listing();
    EXPECT_TRUE(has(out, "   === FINAL ATOMS POSITIONS CALCULATED FROM SYMMETRY MODES FOR PHASE:   1")) << all(out);
    EXPECT_TRUE(has(out, " => Structure corresponding to the single mode #  3 with amplitude Amp3 :   0.50000"))
        << all(out);
    EXPECT_TRUE(has(out, ktr::format("(3f10.5,f12.5)", -0.01f, -0.01f, 0.005f, std::sqrt(0.0016f + 0.0025f + 0.0009f))))
        << all(out);
    EXPECT_TRUE(has(out, " => Final Complete Structure with contribution of all modes ")) << all(out);
    EXPECT_TRUE(missing.empty());
    const std::vector<std::string> sum = summary();
    // The whole texts, checked by hand against the values above and the
    // record layouts (tests/fixtures/mode_report/restored_tio*).
    EXPECT_EQ(out, fixture("restored_tio_listing.txt")) << all(out);
    EXPECT_EQ(sum, fixture("restored_tio_summary.txt")) << all(sum);
    EXPECT_EQ(file_lines("abc_1.krl"), fixture("restored_tio.krl"));
    EXPECT_FALSE(has(sum, "Preceded by the structures")) << all(sum);
    EXPECT_TRUE(has(sum, "     Atom O1     O")) << all(sum);
}

// The Biso of Ti1 coded on parameter 4 with the multiplier -0.5, the
// covariance holding C(4, 4) = 1e-4: the keyword file and the summary give
// it 0.5 x 0.01, not svalx(4) = 0.02, the deviation of the first value
// coded on the parameter.
TEST_F(RestoreStructure, BisoTakesTheDeviationOfItsOwnCode) {
    qp::maxs = 4;
    for (int k = 1; k <= 3; ++k) qp::rjac(k, k) = qp::svalx(k) * qp::svalx(k);
    qp::rjac(4, 4) = 1.0e-4f;
    qp::a(1, 4) = -0.5f;
    qm_output_files::restore_structure(1, 2, nullptr);
    iof::crystal_cell_type cell;
    iof::atom_list_type atoms;
    ASSERT_TRUE(read_krl(krl_lines(), cell, atoms)) << iof::err_form_mess.trimmed();
    ASSERT_EQ(atoms.natoms, 2);
    EXPECT_NEAR(atoms.atoms(1).biso, 0.3f, 1e-5f);
    EXPECT_NEAR(atoms.atoms(1).biso_sigma, 0.005f, 1e-6f);
    EXPECT_EQ(atoms.atoms(2).biso_sigma, 0.0f);
    EXPECT_TRUE(has(summary(), "0.300(5)")) << all(summary());
}

// Representations (first selector 2): GM4- holds modes 1 and 2 and, after
// them, mode 3 of a later line; GM5- then holds no mode of its own.
//   GM4-: sqrt(4 + 1 + 0.25), deviation sqrt((2 x 0.1)^2 + (1 x 0.2)^2) / that;
//   GM5-: 0 with the deviation sqrt(sum s^2) of no refined mode, 0.
// Each has its viewer and VESTA files; the reference positions are shown
// under first selector 2.
TEST_F(RestoreStructure, GlobalAmplitudesOfTheRepresentations) {
    set_mode_tables(1,
                    {{1, "Ti1", "GM4-", {0.0f, 0.0f, 0.01f}, 1.0f},
                     {2, "O1", "GM4-", {0.01f, 0.0f, 0.0f}, 1.0f},
                     {3, "O1", "GM5-", {0.0f, 0.0f, 0.02f}, 0.5f},
                     {3, "O1", "GM4-", {0.0f, 0.01f, 0.0f}, 1.0f}},
                    3);
    set_amplitude(1, 0, 1, 2.0f, 1);
    set_amplitude(1, 0, 2, -1.0f, 2);
    set_amplitude(1, 0, 3, 0.5f);
    qp::p_mode(1, 1) = 2;
    std::vector<std::string> missing;
    qm_output_files::restore_structure(1, 2, &missing);
    const double a = std::sqrt(5.25), s = std::sqrt(0.08) / a;
    std::string text(40, ' ');
    krsl_string_utilities::setnum_std(static_cast<float>(a), static_cast<float>(s), text);
    const std::vector<std::string> out = listing();
    EXPECT_TRUE(has(out, "   => Global Amplitude of Representation GM4-         : " + ktr::trim(text))) << all(out);
    EXPECT_TRUE(has(out, "   => Global Amplitude of Representation GM5-         :  0.0000")) << all(out);
    EXPECT_TRUE(has(summary(), "   => Global Amplitude of Representation GM4-         : " + ktr::trim(text)));
    EXPECT_TRUE(has(out, " => Structure corresponding to the single Irreducible representation:GM5-")) << all(out);
    // Each representation has its viewer and VESTA files written, none named as missing.
    EXPECT_TRUE(missing.empty());
    for (const char* f : {"abc_1_Irrep_GM4-.qst", "abc_1_Irrep_GM5-.qst", "abc_Irrep_GM4-.vesta", "abc_Irrep_GM5-.vesta"})
        EXPECT_TRUE(std::filesystem::exists(path(f))) << f;
    // An amplitude at most 1e-6 has the deviation of its refined modes.
    set_amplitude(1, 0, 1, 0.0f, 1);
    set_amplitude(1, 0, 2, 0.0f, 2);
    set_amplitude(1, 0, 3, 0.0f);
    ktr::close_unit(7);
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    qm_output_files::restore_structure(1, 2);
    krsl_string_utilities::setnum_std(0.0f, std::sqrt(0.01f + 0.04f), text);
    EXPECT_TRUE(has(listing(), "   => Global Amplitude of Representation GM4-         : " + ktr::trim(text)))
        << all(listing());
}

// Every amplitude 0: the reference structure, distances 0, no deviations.
// A keyword file that cannot be written is named and the run will end with
// a failure status; the model still takes the restored structure.
TEST_F(RestoreStructure, ZeroAmplitudesAndAFileThatCannotBeWritten) {
    for (int k = 1; k <= 4; ++k) qp::par(1, 109 + k, 1) = 0.0f;
    std::filesystem::create_directory(path("abc_1.krl"));
    qm_output_files::restore_structure(1, 2);
    EXPECT_TRUE(qi::output_failed);
    EXPECT_EQ(qp::xl(2, 1), 0.5f);
    EXPECT_EQ(qp::xl(2, 5), 0.5f);
    const std::vector<std::string> out = listing();
    EXPECT_TRUE(has(out, " => The keyword file abc_1.krl of the restored structure of phase 1 cannot be written"))
        << all(out);
    EXPECT_TRUE(has(messages(), " => The keyword file abc_1.krl of the restored structure of phase 1 cannot be written"));
    EXPECT_TRUE(has(out, ktr::format("(3f10.5,f12.5)", 0.0f, 0.0f, 0.0f, 0.0f))) << all(out);
    qi::output_failed = false;
}

} // namespace
