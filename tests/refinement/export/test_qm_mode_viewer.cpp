// The viewer files of single modes and representations of a phase described
// by symmetry modes, and the VESTA file of a representation: file names,
// the records of a file with arrows (colour instruction, bond record, the
// symmetry texts, the arrow block), a mode whose displacements are all 0,
// the VESTA records of connectivity, polyhedron and vector lines, the texts
// taken from the mode phase, and a file that cannot be created.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "export/QM_Output_Files.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/mode_support.h"
#include "refinement/structure_factor_support.h"
#include "refinement/export/card_words.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace qof = qm_output_files;

// The records of a mode viewer file re-read: a known keyword and the
// numbers its layout gives.
std::string mode_record_fault(const std::string& record) {
    const std::vector<std::string> w = card_words(record);
    if (w.empty() || w[0][0] == '!') return {};
    auto numbers = [&](std::size_t from, std::size_t n) { return card_numbers(w, from, n); };
    const std::string& k = w[0];
    if (k == "CELL") return numbers(1, 6) ? "" : "CELL";
    if (k == "box") return w.size() == 7 && numbers(1, 6) ? "" : "box";
    if (k == "Atom") return numbers(3, 3) ? "" : "Atom";
    if (k == "K") return w.size() == 4 && numbers(1, 3) ? "" : "K";
    if (k == "MATOM") return numbers(3, 3) && w.size() == 8 && w[6] == "Scale" && numbers(7, 1) ? "" : "MATOM";
    if (k == "SKP") return w.size() == 10 && numbers(1, 9) ? "" : "SKP";
    if (k == "SYMM" || k == "MSYM" || k == "SPACEG" || k == "LATTICE" || k == "BOND" || k == "CONN" || k == "POLY")
        return w.size() >= 2 ? "" : k;
    if (k == "{" || k == "}" || k == "arrow_disp") return w.size() == 1 ? "" : k;
    return "unknown keyword " + k;
}

class ModeViewer : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "abc";
        qi::output_failed = false;
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
        for (int p = 1; p <= 2; ++p) {
            krsl_crystallographic_symmetry::set_spacegroup("P m m m", qp::spgr(p));
            krsl_crystal_metrics::set_crystal_cell({4, 5, 6}, {90, 90, 90}, qp::cellp(p));
            const float cell[6] = {4, 5, 6, 90, 90, 90};
            for (int k = 1; k <= 6; ++k) qp::savec(p, k, 1) = cell[k - 1];
            qp::gshubnikov(p) = false;
            qp::bvs(p) = "";
            qp::jdist(p) = 0;
            qp::cel_info(p) = "";
            qp::phsnm(p) = "TiO modes";
        }
        qp::jbt(1) = 6;
        qp::natom(1) = 2;
        atom(1, "Ti1", "TI", {0.5f, 0.5f, 0.5f}, "# COLOR darkgreen BOND Ti O 0 2.2");
        atom(2, "O1", "O", {0.5f, 0.5f, 0.0f}, "");
        set_mode_tables(1,
                        {{1, "Ti1", "GM4-", {0.0f, 0.0f, 0.01f}, 1.0f},
                         {2, "O1", "GM4-", {0.01f, 0.0f, 0.0f}, 1.0f},
                         {3, "O1", "GM5-", {0.0f, 0.0f, 0.02f}, 0.5f}},
                        3);
        set_amplitude(1, 0, 1, 2.0f);
        set_amplitude(1, 0, 2, -1.0f);
        set_amplitude(1, 0, 3, 0.0f);
    }
    static void atom(int g, const char* label, const char* type, std::array<float, 3> x, const char* info) {
        for (int s = 1; s <= qp::NAT_P; ++s) {
            qp::xl(g, s) = qp::a(g, s) = 0.0f;
            qp::lp(g, s) = 0;
        }
        for (int c = 1; c <= 3; ++c) qp::xl(g, c) = x[static_cast<std::size_t>(c - 1)];
        qp::xl(g, 5) = 1.0f;
        qp::atext(g) = label;
        qp::ntyp(g) = type;
        qp::atm_info(g) = info;
        qp::n_t(g) = 0;
    }
    static std::string all(const std::vector<std::string>& lines) {
        std::string s;
        for (const std::string& l : lines) s += l + "\n";
        return s;
    }
    static std::vector<std::string> records_from(const std::vector<std::string>& f, const std::string& first,
                                                 std::size_t n) {
        for (std::size_t k = 0; k < f.size(); ++k)
            if (f[k] == first) return std::vector<std::string>(f.begin() + static_cast<long>(k),
                                                               f.begin() + static_cast<long>(std::min(f.size(), k + n)));
        return {};
    }
};

// Codes 1 (arrows), 0 (displaced atoms) and -1 (no file) of three modes.
TEST_F(ModeViewer, SingleModeFiles) {
    qp::p_mode(1, 1) = 1;
    qp::p_mode(2, 1) = 0;
    qp::p_mode(3, 1) = -1;
    qof::restore_structure(1, 2);
    EXPECT_TRUE(std::filesystem::exists(path("abc_1_mode_1.qst")));
    EXPECT_TRUE(std::filesystem::exists(path("abc_1_mode_2.qst")));
    EXPECT_FALSE(std::filesystem::exists(path("abc_1_mode_3.qst")));
    const std::vector<std::string> f = file_lines("abc_1_mode_1.qst");
    const std::vector<std::string> head = {
        "!Title: Structure corresponding to the single mode #  1 with amplitude Amp1 :   2.00000",
        "SPACEG P m m m",
        "CELL     4.00000    5.00000    6.00000    90.0000    90.0000    90.0000",
        "box -0.29 1.29  -0.31 1.31 -0.25 1.25",
    };
    ASSERT_GE(f.size(), 10u) << all(f);
    EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + 4), head) << all(f);
    // The reference position drawn, the colour replaced by its numbers, the
    // bond instruction to the end of the field.
    EXPECT_EQ(f[4], "Atom Ti1    TI   0.50000     0.50000     0.50000   COLOR  0.00 0.39 0.00 1.00") << all(f);
    EXPECT_EQ(f[5], "BOND Ti O 0 2.2");
    EXPECT_EQ(f[6], "Atom O1     O    0.50000     0.50000     0.00000") << all(f);
    // The arrow block: e = 10 x 6 x 0.02 = 1.2 along c, the scale 1.2 / 1.2.
    const std::vector<std::string> block = records_from(f, "arrow_disp", 5);
    ASSERT_EQ(block.size(), 5u) << all(f);
    EXPECT_EQ(block[2], "LATTICE P");
    EXPECT_EQ(block[3], "K   0.0   0.0   0.0");
    EXPECT_EQ(block[4], "SYMM x,y,z");
    int symm = 0, msym = 0;
    for (const std::string& l : f) {
        symm += l.rfind("SYMM ", 0) == 0;
        msym += l.rfind("MSYM ", 0) == 0;
    }
    EXPECT_EQ(symm, 8); // P m m m: four operators, twice for the centre
    EXPECT_EQ(msym, 8);
    EXPECT_NE(std::find(f.begin(), f.end(), "MSYM -u,-v,w, 0.0"), f.end()) << all(f);
    const std::vector<std::string> ti = records_from(f, "MATOM Ti1    TI     0.50000   0.50000   0.50000   Scale   1.0000", 2);
    ASSERT_EQ(ti.size(), 2u) << all(f);
    EXPECT_EQ(ti[1], "SKP    1   1        0.00000   0.00000   1.20000  0.00000  0.00000  0.00000    0.00000");
    EXPECT_EQ(f.back(), "}");
    for (const std::string& l : f) EXPECT_EQ(mode_record_fault(l), "") << l;
    // Code 0: the displaced atoms, no arrows.
    const std::vector<std::string> g = file_lines("abc_1_mode_2.qst");
    for (const std::string& l : g) EXPECT_EQ(mode_record_fault(l), "") << l;
    EXPECT_EQ(std::find(g.begin(), g.end(), "arrow_disp"), g.end());
    EXPECT_NE(std::find(g.begin(), g.end(), "Atom O1     O    0.49000     0.50000     0.00000"), g.end()) << all(g);
}

// A Shubnikov phase: its operators listed after the title, three symmetry
// lines per operator, "LATTICE  P", and the moments normalised by the
// largest component (all 0 when every moment is 0).
TEST_F(ModeViewer, ShubnikovPhaseMoments) {
    qp::gshubnikov(1) = true;
    auto& mg = qp::mspg(1);
    mg.bns_symbol = "Pm'm'm";
    const int m = qp::spgr(1).multiplicity;
    mg.moment_operator_symbols.allocate(1, m);
    for (int l = 1; l <= m; ++l) mg.moment_operator_symbols(l) = l % 2 == 0 ? "-mx,-my,mz" : "mx,my,mz";
    qp::ntyp(1) = "MFE3";
    qp::n_t(1) = 1;
    qp::size_moment_tables(1);
    qp::mom_ph(1, 1, 1) = 1.0f;
    qp::mom_ph(3, 1, 1) = -2.0f;
    qp::p_mode(1, 1) = 1;
    qp::p_mode(2, 1) = qp::p_mode(3, 1) = -1;
    qof::restore_structure(1, 2);
    std::vector<std::string> f = file_lines("abc_1_mode_1.qst");
    ASSERT_GE(f.size(), 3u);
    EXPECT_EQ(f[1], "! Symmetry operators of the Shubnikov Group Pm'm'm");
    EXPECT_EQ(f[2], "SYMM  x,y,z");
    EXPECT_NE(std::find(f.begin(), f.end(), "LATTICE  P"), f.end());
    const std::vector<std::string> sym = records_from(f, "K   0.0   0.0   0.0", 7);
    ASSERT_EQ(sym.size(), 7u);
    EXPECT_EQ(sym[1], "SYMM x,y,z");
    EXPECT_EQ(sym[2], "MSYM u,v,w, 0.0");
    EXPECT_EQ(sym[3], "MSYM mx,my,mz, 0.0");
    EXPECT_EQ(sym[6], "MSYM -mx,-my,mz, 0.0");
    const std::vector<std::string> fe = records_from(f, "MATOM Ti1    Fe     0.50000   0.50000   0.50000   Scale   1.0000", 3);
    ASSERT_EQ(fe.size(), 3u) << all(f);
    EXPECT_EQ(fe[2], "SKP    1   2        0.50000   0.00000  -1.00000  0.00000  0.00000  0.00000    0.00000");
    EXPECT_EQ(f[f.size() - 2],
              "SKP    1   2        0.00000   0.00000   0.00000  0.00000  0.00000  0.00000    0.00000");
    for (const std::string& l : f) EXPECT_EQ(mode_record_fault(l), "") << l;
    // Every moment 0: the normalised moments are 0, not a division by 0.
    qp::mom_ph(1, 1, 1) = qp::mom_ph(3, 1, 1) = 0.0f;
    for (int c = 1; c <= 3; ++c) qp::xl(1, c) = 0.5f;
    qof::restore_structure(1, 2);
    f = file_lines("abc_1_mode_1.qst");
    const std::vector<std::string> zero = records_from(f, "MATOM Ti1    Fe     0.50000   0.50000   0.50000   Scale   1.0000", 3);
    ASSERT_EQ(zero.size(), 3u) << all(f);
    EXPECT_EQ(zero[2], "SKP    1   2        0.00000   0.00000   0.00000  0.00000  0.00000  0.00000    0.00000");
}

// A mode whose displacements are all 0, drawn with arrows: zero arrows and
// the scale 1 (no division by the largest component, 0).
TEST_F(ModeViewer, ZeroDisplacementsGiveTheScaleOne) {
    for (int k = 1; k <= 3; ++k) qp::p_mode(k, 1) = 1;
    qof::restore_structure(1, 2);
    const std::vector<std::string> f = file_lines("abc_1_mode_3.qst");
    const std::vector<std::string> o = records_from(f, "MATOM O1     O      0.50000   0.50000   0.00000   Scale   1.0000", 2);
    ASSERT_EQ(o.size(), 2u) << all(f);
    EXPECT_EQ(o[1], "SKP    1   1        0.00000   0.00000   0.00000  0.00000  0.00000  0.00000    0.00000");
}

// Representations under first code 2: viewer files with arrows and a VESTA
// file each, its vectors those of the arrow block.
TEST_F(ModeViewer, RepresentationFilesAndTheirVestaFiles) {
    qp::p_mode(1, 1) = 2;
    qp::atm_info(2) = "# CONN O Ti 0.0 2.5 POLY O";
    qof::restore_structure(1, 2);
    const std::vector<std::string> f = file_lines("abc_1_Irrep_GM4-.qst");
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[0], "!Title: Structure corresponding to the single Irreducible representation:GM4-");
    const std::vector<std::string> v = file_lines("abc_Irrep_GM4-.vesta");
    const std::vector<std::string> want = {
        "#VESTA_FORMAT_VERSION 3.1.9", " ", " ", "CRYSTAL", "TITLE", "  Symmetry Modes: abc_Irrep_GM4-", " ",
        "IMPORT_STRUCTURE", "abc_parent.cif", " ", "IMPORT_DENSITY 1", " ", "BOUND",
        "    -0.1      1.1      -0.1      1.1      -0.1     1.1", "  0   0   0   0  0", "SBOND",
        "  1  O   Ti   0.0 2.5  0  1  1  0  1", "  0 0 0 0", " ", "VECTR",
        // Ti1: e = (0, 0, 1.2); O1: e = (10 x 4 x -0.01, 0, 0).
        "  1   0.00000   0.00000   1.20000  1", "  1  0  0  0  0", "  0  0  0  0  0",
        "  2  -0.40000   0.00000   0.00000  1", "  2  0  0  0  0", "  0  0  0  0  0", "  0  0  0  0  0", " ",
        "VECTT", "  1  0.300   0  99   0  2", "  2  0.300   0   0 255  2", "  0  0  0  0  0", " ", "STYLE",
        "MODEL   2  1  0", "SURFS   0  1  1", "SECTS  96  0", "POLYS  1", "VECTS     1.00000"};
    EXPECT_EQ(v, want) << all(v);
}

// The VESTA records of the Part's examples, the texts taken from the mode
// phase (phase 2 here, whose file name carries its number), and the atom
// number of a vector line of atom 12.
TEST_F(ModeViewer, VestaRecordsFromTheModePhase) {
    qp::natom(1) = 1;
    qp::cel_info(1) = "# BOX 0 2 0 2 0 2";
    qp::atm_info(1) = "# CONN Ti Ti 0 3";
    qp::natom(2) = 1;
    qp::cel_info(2) = "# box -0.2 1.2 -0.2 1.2 0 1 MULTCELL 2 2 2";
    atom(2, "Fe1", "FE", {0, 0, 0}, "# CONN Fe O 0.0 2.5");
    const std::vector<std::string> vectors = {ktr::format("(i3,3f10.5,2i3)", 1, 0.5f, 0.0f, -0.25f, 1, 12)};
    const std::vector<std::string> styles = {ktr::format("(i3,f7.3,a,i3)", 1, 0.3f, "   0   0 255", 2)};
    qof::write_vesta_modes_file("abc_Irrep_X1", vectors, styles, 1, 2.4f, 2);
    const std::vector<std::string> v = file_lines("abc_Irrep_X12.vesta");
    ASSERT_GE(v.size(), 30u);
    EXPECT_EQ(v[13], " -0.2 1.2 -0.2 1.2 0 1");
    EXPECT_EQ(v[16], "  1  Fe  O   0.0 2.5  0  1  0  0  1");
    EXPECT_EQ(v[17], "  0 0 0 0");
    EXPECT_EQ(v[20], "  1   0.50000   0.00000  -0.25000  1");
    EXPECT_EQ(v[21], " 12  0  0  0  0");
    EXPECT_EQ(v.back(), "VECTS     2.40000");
    // A POLY instruction anywhere in the phase's texts naming Fe.
    qp::atm_info(2) = "# CONN Fe O 0.0 2.5 POLY Fe";
    qof::write_vesta_modes_file("abc_Irrep_X1", {}, {}, 0, 1.0f, 2);
    const std::vector<std::string> w = file_lines("abc_Irrep_X12.vesta");
    // The bond record stops before the POLY instruction of its text.
    EXPECT_EQ(w[16], "  1  Fe  O   0.0 2.5  0  1  1  0  1");
    EXPECT_EQ(w[19], "VECTR");
    EXPECT_EQ(w[20], "  0  0  0  0  0");
    EXPECT_EQ(w[22], "VECTT");
    EXPECT_EQ(w[23], "  0  0  0  0  0");
    EXPECT_EQ(w[w.size() - 2], "POLYS  1");
}

// Vector and atom numbers beyond the three columns of i3: the number stands
// whole after a blank (VESTA reads the fields by blanks), and the atom of
// the vector is read back from its own field.  Before, atom 1234 was
// "***" in the vector line, read back as atom 0, and vector 1000 was
// asterisks.  Numbers that fit keep the columns.
TEST_F(ModeViewer, NumbersBeyondThreeDigitsStandWholeInTheVestaFile) {
    qp::natom(2) = 1;
    qp::cel_info(2) = "# box -0.2 1.2 -0.2 1.2 0 1";
    atom(2, "Fe1", "FE", {0, 0, 0}, "");
    struct vector_case {
        int number, atom;
        const char *line, *atom_line;
    };
    static const vector_case cases[] = {
        {7, 999, "  7   0.50000   0.00000  -0.25000  1", "999  0  0  0  0"},
        {999, 1234, "999   0.50000   0.00000  -0.25000  1", " 1234  0  0  0  0"},
        {1000, 12, " 1000   0.50000   0.00000  -0.25000  1", " 12  0  0  0  0"},
        {12345, 100000, " 12345   0.50000   0.00000  -0.25000  1", " 100000  0  0  0  0"},
    };
    std::vector<std::string> vectors, styles;
    for (const vector_case& c : cases) {
        // The lines as the mode writer makes them.
        vectors.push_back(krsl_io_formats::cif_integer_field(c.number, 3) +
                          ktr::format("(3f10.5,i3)", 0.5f, 0.0f, -0.25f, 1) + krsl_io_formats::cif_integer_field(c.atom, 3));
        styles.push_back(krsl_io_formats::cif_integer_field(c.number, 3) + ktr::format("(f7.3,a,i3)", 0.3f, "   0   0 255", 2));
    }
    qof::write_vesta_modes_file("abc_Irrep_X1", vectors, styles, static_cast<int>(vectors.size()), 1.0f, 2);
    const std::vector<std::string> v = file_lines("abc_Irrep_X12.vesta");
    std::size_t at = 0;
    while (at < v.size() && v[at] != "VECTR") ++at;
    ASSERT_LT(at + 3 * std::size(cases), v.size());
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(v[at + 1 + 3 * k], cases[k].line);
        EXPECT_EQ(v[at + 2 + 3 * k], cases[k].atom_line);
    }
    while (at < v.size() && v[at] != "VECTT") ++at;
    ASSERT_LT(at + std::size(cases), v.size());
    EXPECT_EQ(v[at + 2], "999  0.300   0   0 255  2");
    EXPECT_EQ(v[at + 3], " 1000  0.300   0   0 255  2");
    for (const std::string& l : v) EXPECT_EQ(l.find('*'), std::string::npos) << l;
}

// A viewer or VESTA file that cannot be created is named in the listing
// and stops the run with a failure status.
TEST_F(ModeViewer, AFileThatCannotBeCreatedStopsTheRunNamingIt) {
    std::filesystem::create_directory(path("abc_Irrep_GM4-.vesta"));
    EXPECT_EXIT(qof::write_vesta_modes_file("abc_Irrep_GM4-", {}, {}, 0, 1.0f), ::testing::ExitedWithCode(1), "");
    const std::string out = krsl_test::slurp(path("listing.txt"));
    EXPECT_NE(out.find(" => The VESTA file abc_Irrep_GM4-.vesta cannot be written"), std::string::npos) << out;
    std::filesystem::create_directory(path("abc_1_mode_1.qst"));
    qp::p_mode(1, 1) = 1;
    EXPECT_EXIT(qof::restore_structure(1, 2), ::testing::ExitedWithCode(1), "");
    const std::string out2 = krsl_test::slurp(path("listing.txt"));
    EXPECT_NE(out2.find(" => The viewer file abc_1_mode_1.qst cannot be written"), std::string::npos) << out2;
    // What was written before the stop is kept: the listing of the phase.
    EXPECT_NE(out2.find("FINAL ATOMS POSITIONS CALCULATED FROM SYMMETRY MODES"), std::string::npos) << out2;
}

} // namespace
