// The CIF readers: every fixture file of cctbx and gemmi read into the
// structure cctbx reads from it, the item readers on the cases of the two
// name generations, quotes and text fields, the atom-site loops (wrapped
// rows, columns anywhere, refused values), data blocks and refusals.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "library/io_formats/io_formats_support.h"
#include "library/io_formats/structure_fixtures.h"
#include "library/test_support.h"

namespace {

namespace iof = krsl_io_formats;
namespace symm = krsl_crystallographic_symmetry;
using lines_type = std::vector<std::string>;
using krsl_text_records::fstring;

using cif_structure = io_test::structure_records;

cif_structure read_cif(const lines_type& lines, std::optional<int> block = std::nullopt) {
    cif_structure s;
    iof::init_err_form();
    iof::readn_set_xtal_cif(lines, static_cast<int>(lines.size()), s.cell, s.spg, s.atoms, std::nullopt, block);
    return s;
}

TEST(CifStructure, EveryFixtureReadsIntoTheStructureOfCctbx) {
    const io_test::scoped_err_form keep;
    int files = 0;
    for (const io_test::expected_structure& e : io_test::expected_structures()) {
        if (e.file.size() < 4 || e.file.substr(e.file.size() - 4) != ".cif") continue;
        const lines_type lines = io_test::file_lines(io_test::structures_dir() + e.file);
        ASSERT_FALSE(lines.empty()) << e.file;
        const cif_structure s = read_cif(lines, e.block);
        ASSERT_FALSE(iof::err_form) << e.file << ": " << iof::err_form_mess.trimmed();
        EXPECT_EQ(s.atoms.natoms, static_cast<int>(e.atoms.size())) << e.file;
        io_test::expect_structure(e, s.cell, s.spg, s.atoms);
        ++files;
    }
    EXPECT_EQ(files, 8);  // seven files, one of them of two blocks and a global part
}

TEST(CifStructure, SymbolsTypeSymbolsAndDeviations) {
    const io_test::scoped_err_form keep;
    const lines_type lines = io_test::file_lines(io_test::structures_dir() + "cctbx_p21c.cif");
    const cif_structure s = read_cif(lines);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(s.spg.numspg, 14);
    ASSERT_EQ(s.atoms.natoms, 4);
    EXPECT_EQ(s.atoms.atoms(1).scatt_symbol.trimmed(), "Fe+3");
    EXPECT_EQ(s.atoms.atoms(1).chem_symbol.trimmed(), "Fe");
    EXPECT_EQ(s.atoms.atoms(2).scatt_symbol.trimmed(), "O-2");
    EXPECT_EQ(s.atoms.atoms(2).chem_symbol.trimmed(), "O");
    // Occupancies keep their order and values (0.5 first), on the scale of
    // the general position.
    EXPECT_FLOAT_EQ(s.atoms.atoms(1).occ, 0.5f);
    EXPECT_FLOAT_EQ(s.atoms.atoms(4).occ, 0.75f);

    // Deviations of the gemmi file: cell, coordinates, B and the U that
    // become betas with the same factors.
    const lines_type g = io_test::file_lines(io_test::structures_dir() + "gemmi_pnma.cif");
    const cif_structure p = read_cif(g);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_NEAR(p.cell.cell_sig(1), 0.0003f, 1e-7f);
    EXPECT_NEAR(p.cell.cell_sig(2), 0.0004f, 1e-7f);
    EXPECT_NEAR(p.atoms.atoms(2).x_sigma(1), 0.0002f, 1e-8f);
    EXPECT_NEAR(p.atoms.atoms(2).biso_sigma, 0.02f, 1e-7f);
    EXPECT_NEAR(p.atoms.atoms(2).occ_sigma, 0.01f * 4.0f / 8.0f, 1e-7f);
    const iof::atom_type& o1 = p.atoms.atoms(4);
    ASSERT_EQ(o1.thermal_kind.trimmed(), "aniso");
    for (int k : {1, 2, 3}) EXPECT_NEAR(o1.u_sigma(k) / o1.u(k), k == 1 ? 4.0 / 110.0 : k == 2 ? 4.0 / 90.0 : 5.0 / 120.0, 1e-5);
    EXPECT_NEAR(o1.u_sigma(5) / std::fabs(o1.u(5)), 0.3, 1e-5);
}

TEST(CifStructure, BlocksAndRefusals) {
    const io_test::scoped_err_form keep;
    const lines_type blocks = io_test::file_lines(io_test::structures_dir() + "gemmi_blocks.cif");
    const cif_structure second = read_cif(blocks, 2);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(second.spg.numspg, 62);  // the Hall symbol -P 2ac 2n alone
    read_cif(blocks, 3);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), " => Data block 3 asked, the file holds 2 data blocks");
    read_cif(blocks, 0);
    EXPECT_TRUE(iof::err_form);

    const lines_type base = {"data_x", "_cell_length_a 4", "_cell_length_b 4", "_cell_length_c 4", "_cell_angle_alpha 90",
                             "_cell_angle_beta 90", "_cell_angle_gamma 90", "_symmetry_space_group_name_H-M 'P m -3 m'",
                             "loop_", "_atom_site_label", "_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z",
                             "Cu1 0 0 0"};
    struct refused {
        int line;          // the line of base replaced (0: none)
        const char* text;  // by this text
        const char* message;
        int atoms;  // the atoms left read (a group failure comes after them)
    };
    const refused rows[] = {
        {2, "_cell_length_a ?", " => The cell parameter _cell_length_a is missing or not a number in the block of lines 1 to 14", 0},
        {2, "_cell_length_a 0", " => The cell cannot be built:", 0},
        {8, "_symmetry_space_group_name_H-M 'X 9 9'", " => The space group cannot be built from the symbol X 9 9:", 1},
        {8, "_journal_year 2001", " => No Space Group/No Symmetry information in this file", 1},
        {14, "Cu1 0 ? 0", "Line 14:  Error reading atoms: fract_y of atom Cu1 is not a number: ?", 0},
        {14, "Cu1 0 0", " => Line 9: the loop that begins here holds 3 values, not a multiple of its 4 data names", 0},
        {13, "_atom_site_occupancy", "Line 9:  Error reading atoms: the atom-site loop lacks its label or a fractional coordinate", 0},
        {14, "Cu1 0 0 0 'x", " => Line 14: a quoted value is not closed", 0},
        // A block of reflections or of a report alone names its lines.
        {9, "_refln_index_h", " Error reading atoms: no atom-site loop in the block of lines 1 to 14", 0},
    };
    for (const refused& r : rows) {
        lines_type l = base;
        l[static_cast<std::size_t>(r.line - 1)] = r.text;
        const cif_structure s = read_cif(l);
        ASSERT_TRUE(iof::err_form) << r.text;
        EXPECT_EQ(iof::err_form_mess.trimmed().substr(0, std::string(r.message).size()), r.message) << r.text;
        EXPECT_EQ(s.atoms.natoms, r.atoms) << r.text;
        EXPECT_EQ(s.spg.multiplicity, 0) << r.text;
    }
    // Without any "data_" line the file is one block; asking for a second is refused.
    lines_type no_header(base.begin() + 1, base.end());
    read_cif(no_header);
    EXPECT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    read_cif(no_header, 2);
    EXPECT_TRUE(iof::err_form);
}

TEST(CifStructure, DataLinesInsideATextFieldBeginNoBlock) {
    const io_test::scoped_err_form keep;
    // A journal CIF carries the structure-factor file, itself a CIF, in a
    // text field: its "data_" line is text, not the start of a block.
    const lines_type l = {"data_x", "_cell_length_a 4", "_cell_length_b 4", "_cell_length_c 4", "_cell_angle_alpha 90",
                          "_cell_angle_beta 90", "_cell_angle_gamma 90", "_symmetry_space_group_name_H-M 'P m -3 m'",
                          "_iucr_refine_fcf_details", ";", "data_x_fcf", "_shelx_refln_list_code 4", "loop_",
                          "_refln_index_h", "1", ";", "loop_", "_atom_site_label", "_atom_site_fract_x",
                          "_atom_site_fract_y", "_atom_site_fract_z", "Cu1 0 0 0"};
    const cif_structure s = read_cif(l);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(s.atoms.natoms, 1);
    EXPECT_EQ(s.spg.numspg, 221);
    read_cif(l, 2);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), " => Data block 2 asked, the file holds 1 data block");
}

TEST(CifStructure, SymbolsWrittenWithoutBlanks) {
    const io_test::scoped_err_form keep;
    struct row {
        const char* symbol;
        int number;
        double a, c, gamma;
    };
    const row rows[] = {{"P4212", 90, 5, 6, 90},    {"P63/mmc", 194, 3, 5, 120}, {"I41/amd", 141, 5, 9, 90},
                        {"P212121", 19, 5, 6, 90},  {"R-3c", 167, 4.76, 13, 120}, {"Fm-3m", 225, 4, 4, 90},
                        {"P2_1/c", 0, 5, 6, 90}};
    for (const row& r : rows) {
        const lines_type l = {"data_s", "_cell_length_a " + std::to_string(r.a), "_cell_length_b " + std::to_string(r.a + (r.number == 19 ? 0.5 : 0)),
                              "_cell_length_c " + std::to_string(r.c), "_cell_angle_alpha 90", "_cell_angle_beta 90",
                              "_cell_angle_gamma " + std::to_string(r.gamma), std::string("_symmetry_space_group_name_H-M ") + r.symbol,
                              "loop_", "_atom_site_label", "_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z",
                              "X1 0.1 0.2 0.3"};
        const cif_structure s = read_cif(l);
        if (r.number == 0) {
            EXPECT_TRUE(iof::err_form) << r.symbol;  // no reading of "2_1" is a symbol of the constructor
            continue;
        }
        ASSERT_FALSE(iof::err_form) << r.symbol << ": " << iof::err_form_mess.trimmed();
        EXPECT_EQ(s.spg.numspg, r.number) << r.symbol;
    }
}

// The symbols with the double glide plane e that CIF files of the newer
// tables write, and the group cctbx builds of each (number and order).
TEST(CifStructure, DoubleGlideSymbolsNameTheGroupsOfTheirOlderSymbols) {
    const io_test::scoped_err_form keep;
    struct row {
        const char* symbol;
        const char* older;
        int number, order;
    };
    const row rows[] = {{"A e m 2", "A b m 2", 39, 8},    {"C 2 m e", "C 2 m b", 39, 8}, {"Aea2", "A b a 2", 41, 8},
                        {"C c 2 e", "C c 2 a", 41, 8},    {"C m c e", "C m c a", 64, 16}, {"Bbem", "B b c m", 64, 16},
                        {"C m m e", "C m m a", 67, 16},   {"B m e m", "B m c m", 67, 16}, {"C c c e", "C c c a", 68, 16},
                        {"C c c e :1", "C c c a:1", 68, 16}, {"A e a a", "A b a a", 68, 16}};
    for (const row& r : rows) {
        const lines_type l = {"data_e", "_cell_length_a 6.2", "_cell_length_b 7.3", "_cell_length_c 8.4",
                              "_cell_angle_alpha 90", "_cell_angle_beta 90", "_cell_angle_gamma 90",
                              std::string("_space_group_name_H-M_alt '") + r.symbol + "'", "loop_", "_atom_site_label",
                              "_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z", "S1 0.11 0.23 0.37"};
        const cif_structure s = read_cif(l);
        ASSERT_FALSE(iof::err_form) << r.symbol << ": " << iof::err_form_mess.trimmed();
        EXPECT_EQ(s.spg.numspg, r.number) << r.symbol;
        EXPECT_EQ(s.spg.multiplicity, r.order) << r.symbol;
        // The setting too: the operators of the older symbol, origin and all.
        symm::space_group_type older;
        symm::init_err_symm();
        symm::set_spacegroup(r.older, older);
        ASSERT_FALSE(symm::err_symm) << r.older;
        EXPECT_TRUE(symm::spgr_equal(s.spg, older)) << r.symbol;
        EXPECT_EQ(s.atoms.natoms, 1) << r.symbol;
    }
}

TEST(CifItems, NamesOfBothGenerationsAndAnyCase) {
    const io_test::scoped_err_form keep;
    iof::init_err_form();
    const lines_type lines = {
        "data_items",                                  // 1
        "_CELL.LENGTH_A 5.4307(2)",                    // 2
        "_cell_length_b ?",                            // 3
        "_Cell_Formula_Units_Z 4",                     // 4
        "_diffrn_ambient_pressure 101.3(2)",           // 5
        "_diffrn_radiation_wavelength 1.5406(1)",      // 6
        "_diffrn_ambient_temperature 100(2)",          // 7
        "_space_group.name_H-M_alt 'R -3 :H'",         // 8
        "_space_group_name_Hall '-R 3'",               // 9
        "_chemical_formula_sum 'Fe2 O3 He Ce3 H2.5'",  // 10
        "_chemical_name_common",                       // 11
        ";",                                           // 12
        "  haematite",                                 // 13
        ";",                                           // 14
        "_publ_section_title",                         // 15
        ";",                                           // 16
        "",                                            // 17
        " A title in a text field",                    // 18
        ";",                                           // 19
    };
    const int n = static_cast<int>(lines.size());
    int at = 1;
    iof::cell_values cell, sig;
    iof::read_cif_cell(lines, at, n, cell, &sig);
    EXPECT_FLOAT_EQ(cell(1), 5.4307f);
    EXPECT_NEAR(sig(1), 0.0002f, 1e-8f);
    EXPECT_FLOAT_EQ(cell(2), 1.0f);  // "?" keeps the default
    EXPECT_FLOAT_EQ(cell(6), 90.0f);
    EXPECT_EQ(at, 2);
    at = 1;
    int z = 0;
    iof::read_cif_z(lines, at, n, z);
    EXPECT_EQ(z, 4);
    EXPECT_EQ(at, 4);
    float p = 0, ps = 0, lambda = 0, t = 0, ts = 0;
    at = 1;
    iof::read_cif_pressure(lines, at, n, p, ps);
    EXPECT_NEAR(p, 1.013e-4f, 1e-10f);
    EXPECT_NEAR(ps, 2.0e-7f, 1e-12f);
    at = 1;
    iof::read_cif_lambda(lines, at, n, lambda);
    EXPECT_FLOAT_EQ(lambda, 1.5406f);  // a deviation does not hide the value
    // Values with deviations, two values, absent and unknown ones.
    struct number_row {
        const char* line;
        float lambda;
        int z;
    };
    for (const number_row& r : {number_row{"1.5406(1)", 1.5406f, 2}, number_row{"0.7093", 0.7093f, 1},
                                number_row{"?", 0.71073f, 0}, number_row{"1.54 1.55", 1.54f, 1}}) {
        const lines_type one = {std::string("_diffrn_radiation_wavelength ") + r.line,
                                std::string("_cell_formula_units_Z ") + (r.z == 2 ? "2(0)" : r.z == 1 ? "1" : "?")};
        at = 1;
        iof::read_cif_lambda(one, at, 2, lambda);
        EXPECT_FLOAT_EQ(lambda, r.lambda) << r.line;
        at = 1;
        iof::read_cif_z(one, at, 2, z);
        EXPECT_EQ(z, r.z) << r.line;
    }
    // The dotted names of the newer dictionaries, the wavelength's among them.
    struct dotted_row {
        const char* line;
        float lambda;
    };
    for (const dotted_row& r : {dotted_row{"_diffrn_radiation_wavelength.value 1.5406(1)", 1.5406f},
                                dotted_row{"_diffrn_radiation_wavelength.wavelength 0.7093", 0.7093f},
                                dotted_row{"_Diffrn_Radiation_Wavelength 1.2", 1.2f}}) {
        const lines_type one = {"data_w", r.line};
        at = 1;
        iof::read_cif_lambda(one, at, 2, lambda);
        EXPECT_FLOAT_EQ(lambda, r.lambda) << r.line;
    }
    at = 1;
    iof::read_cif_temp(lines, at, n, t, ts);
    EXPECT_FLOAT_EQ(t, 100.0f);
    EXPECT_FLOAT_EQ(ts, 2.0f);
    fstring<40> text;
    at = 1;
    iof::read_cif_hm(lines, at, n, text);
    EXPECT_EQ(text.trimmed(), "R -3");
    EXPECT_EQ(at, 8);
    at = 1;
    iof::read_cif_hall(lines, at, n, text);
    EXPECT_EQ(text.trimmed(), "-R 3");
    at = 1;
    iof::read_cif_chemicalname(lines, at, n, text);
    EXPECT_EQ(text.trimmed(), "haematite");
    at = 1;
    iof::read_cif_title(lines, at, n, text);
    EXPECT_EQ(text.trimmed(), "A title in a text field");
    // Formula words split at their first character that is not a letter.
    krsl_text_records::fixed_array1<fstring<2>, 1, 15> elem;
    krsl_text_records::fixed_array1<float, 1, 15> count;
    int n_elem = 0;
    at = 1;
    iof::read_cif_cont(lines, at, n, n_elem, elem, krsl_text_records::vec_view<float>(count));
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(n_elem, 5);
    const char* symbols[] = {"Fe", "O", "He", "Ce", "H"};
    const float counts[] = {2.0f, 3.0f, 1.0f, 3.0f, 2.5f};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(elem(k + 1).trimmed(), symbols[k]);
        EXPECT_FLOAT_EQ(count(k + 1), counts[k]);
    }
    // A list too short for the terms is refused naming the line and the limit.
    krsl_text_records::fixed_array1<fstring<2>, 1, 3> short_list;
    at = 1;
    iof::read_cif_cont(lines, at, n, n_elem, short_list);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), "Line 10: the formula holds more terms than the 3 of the lists");
    EXPECT_EQ(n_elem, 3);
}

TEST(CifItems, HermannMauguinSymbolsAndOperators) {
    const io_test::scoped_err_form keep;
    struct row {
        const char* line;
        const char* symbol;
    };
    const row rows[] = {
        {"_symmetry_space_group_name_H-M 'P 21/c'", "P 21/c"},
        {"_symmetry_space_group_name_H-M P21/c", "P21/c"},
        {"_space_group_name_H-M_alt 'F d -3 m :2'", "F d -3 m"},
        {"_space_group_name_H-M_alt 'F d -3 m :1'", "F d -3 m:1"},
        {"_space_group_name_H-M_alt 'F d -3 m S'", "F d -3 m:1"},
        {"_space_group_name_H-M_alt 'R -3 m :H'", "R -3 m"},
        {"_space_group_name_H-M_alt 'R -3 m H'", "R -3 m"},
        {"_space_group_name_H-M_alt 'R 3 :R'", "R 3:R"},
        {"_space_group_name_H-M_alt 'P n m a'", "P n m a"},
        {"_space_group_name_H-M_alt ?", ""},
        {"_SYMMETRY_SPACE_GROUP_NAME_H-M \"P 4/n b m\"", "P 4/n b m"},
        // The double glide plane e in the older symbol the constructor reads.
        {"_space_group_name_H-M_alt 'C m c e'", "C m c a"},
        {"_space_group_name_H-M_alt Cmce", "C m c a"},
        {"_space_group_name_H-M_alt 'C c c e :1'", "C c c a:1"},
        {"_space_group_name_H-M_alt 'B m e b'", "B m a b"},
        {"_space_group_name_H-M_alt 'P b c e'", "P b c e"},  // no group: left to the constructor to refuse
    };
    for (const row& r : rows) {
        const lines_type l = {"data_a", r.line};
        int at = 1;
        fstring<30> s;
        iof::read_cif_hm(l, at, 2, s);
        EXPECT_EQ(s.trimmed(), r.symbol) << r.line;
    }
    // The group constructor takes the origin choices as the reader gives them.
    symm::space_group_type g1, g2;
    symm::set_spacegroup("F d -3 m", g2);
    symm::set_spacegroup("F d -3 m:1", g1);
    EXPECT_EQ(g2.centred, 2);  // origin at the centre
    EXPECT_NE(g1.centred, 2);

    const lines_type ops = {
        "loop_", "_symmetry_equiv_pos_site_id", "_symmetry_equiv_pos_as_xyz", "1 x,y,z", "2 '-x, y+1/2, -z'",
        "3", "-x,-y,-z", "_cell_length_a 5"};
    krsl_text_records::fixed_array1<fstring<60>, 1, 8> op;
    int n_op = 0, at = 1;
    iof::read_cif_symm(ops, at, 8, n_op, op);
    ASSERT_EQ(n_op, 3);
    EXPECT_EQ(op(1).trimmed(), "x,y,z");
    EXPECT_EQ(op(2).trimmed(), "-x, y+1/2, -z");
    EXPECT_EQ(op(3).trimmed(), "-x,-y,-z");
    EXPECT_EQ(at, 3);
    krsl_text_records::fixed_array1<fstring<60>, 1, 2> two;
    iof::init_err_form();
    at = 1;
    iof::read_cif_symm(ops, at, 8, n_op, two);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), "Line 7: more symmetry operators than the 2 of the list");
}

TEST(CifAtoms, WrappedRowsColumnsAndAnisotropicLabels) {
    const io_test::scoped_err_form keep;
    iof::init_err_form();
    // Sixteen columns with the coordinates last, rows wrapped anywhere, two
    // atoms of one label, an anisotropic loop in B values.
    lines_type l = {"loop_"};
    for (int k = 1; k <= 12; ++k) l.push_back("_atom_site_extra_" + std::to_string(k));
    for (const char* c : {"_atom_site_label", "_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z"}) l.push_back(c);
    l.push_back(". . . . . . . . . . . . Ca1 0.1");
    l.push_back("0.2 0.3");
    l.push_back(". . . . . . . . . . . . Ca1 0.4 0.5 0.6 # a remark");
    l.push_back("loop_");
    for (const char* c : {"_atom_site_aniso_label", "_atom_site_aniso_B_11", "_atom_site_aniso_B_22", "_atom_site_aniso_B_33",
                          "_atom_site_aniso_B_12", "_atom_site_aniso_B_13", "_atom_site_aniso_B_23"})
        l.push_back(c);
    l.push_back("Ca1 1 1 1 0 0 0");
    l.push_back("Ca1 2 2 2 0 0 0");
    int at = 1, n = 0;
    iof::atom_list_type atoms;
    iof::read_cif_atom(l, at, static_cast<int>(l.size()), n, atoms);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(atoms.atoms(1).x(3), 0.3f);
    EXPECT_FLOAT_EQ(atoms.atoms(2).x(1), 0.4f);
    EXPECT_FLOAT_EQ(atoms.atoms(1).occ, 1.0f);
    EXPECT_EQ(atoms.atoms(1).chem_symbol.trimmed(), "Ca");
    EXPECT_EQ(atoms.atoms(1).u_kind.trimmed(), "b_ij");
    EXPECT_FLOAT_EQ(atoms.atoms(1).u(1), 1.0f);
    EXPECT_FLOAT_EQ(atoms.atoms(2).u(1), 2.0f);
    EXPECT_EQ(atoms.atoms(2).thermal_kind.trimmed(), "aniso");
}

// An anisotropic loop over all atoms with "?" (or ".") in the six values of
// an atom refined isotropically: that atom keeps its U_iso, as cctbx reads
// it; a row missing only some of its values is refused naming its line.
TEST(CifAtoms, AnisotropicRowsOfUnknownValuesLeaveTheAtomIsotropic) {
    const io_test::scoped_err_form keep;
    const lines_type head = {"loop_", "_atom_site_label", "_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z",
                             "_atom_site_U_iso_or_equiv", "O1 0.1 0.2 0.3 0.021", "H1 0.15 0.25 0.35 0.034",
                             "D1 0.2 0.3 0.4 0.045", "loop_", "_atom_site_aniso_label", "_atom_site_aniso_U_11",
                             "_atom_site_aniso_U_22", "_atom_site_aniso_U_33", "_atom_site_aniso_U_12",
                             "_atom_site_aniso_U_13", "_atom_site_aniso_U_23", "O1 0.02 0.03 0.04 0.001 0.002 0.003"};
    struct row {
        const char* h1;
        const char* d1;
        const char* message;  // blank: read
    };
    const row rows[] = {
        {"H1 ? ? ? ? ? ?", "D1 . . . . . .", ""},
        {"H1 ? ? ? ? ? ?", "D1 . ? . . ? .", ""},
        {"H1 0.01 0.02 ? 0 0 0", "D1 . . . . . .", "Line 19:  Error reading atoms: U_33 of atom H1 is not a number: ?"},
    };
    for (const row& r : rows) {
        lines_type l = head;
        l.push_back(r.h1);
        l.push_back(r.d1);
        int at = 1, n = 0;
        iof::atom_list_type atoms;
        iof::init_err_form();
        iof::read_cif_atom(l, at, static_cast<int>(l.size()), n, atoms);
        if (*r.message != '\0') {
            ASSERT_TRUE(iof::err_form) << r.h1;
            EXPECT_EQ(iof::err_form_mess.trimmed(), r.message);
            EXPECT_EQ(n, 0);
            continue;
        }
        ASSERT_FALSE(iof::err_form) << r.h1 << ": " << iof::err_form_mess.trimmed();
        ASSERT_EQ(n, 3);
        EXPECT_EQ(atoms.atoms(1).thermal_kind.trimmed(), "aniso");
        EXPECT_FLOAT_EQ(atoms.atoms(1).u(3), 0.04f);
        for (int k : {2, 3}) {
            EXPECT_EQ(atoms.atoms(k).thermal_kind.trimmed(), "isotr") << k;
            EXPECT_FLOAT_EQ(atoms.atoms(k).u_eq, k == 2 ? 0.034f : 0.045f);
        }
    }
}

// A file whose only block is data_global holds its structure there: it is
// one phase, which the reader reads (before, the count was 0 while the
// reader read the structure).  Beside another block, data_global is the
// common part and no phase, in any case of its name and with a comment
// after it; a structure in a second block is that block.
TEST(CifBlocks, AFileWhoseOnlyBlockIsGlobalHoldsOnePhase) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    const std::string structure =
        "_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
        "_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n"
        "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nFe1 Fe 0.1 0.2 0.3\n";
    struct blocks_case {
        const char* name;
        std::string text;
        std::vector<std::string> names;
        std::vector<std::array<int, 2>> lines;
    };
    const blocks_case cases[] = {
        {"global.cif", "data_global\n" + structure, {"global"}, {{1, 15}}},
        {"global_comment.cif", "# a journal file\nDATA_Global   # all of it\n" + structure, {"global"}, {{2, 16}}},
        {"second.cif", "data_global\n_journal_name_full 'x'\ndata_fe\n" + structure, {"fe"}, {{3, 17}}},
        {"two.cif", "data_pub\n_journal_name_full 'x'\ndata_fe\n" + structure, {"pub", "fe"}, {{1, 2}, {3, 17}}},
    };
    for (const blocks_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir.dir / c.name).string();
        krsl_test::spit(file, c.text);
        krsl_text_records::fixed_array1<fstring<20>, 1, 4> names;
        krsl_text_records::fixed_array2<int, 2, 4> where;
        int n = -1;
        iof::get_nphases_ciffile(file, n, names, where);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        ASSERT_EQ(n, static_cast<int>(c.names.size()));
        for (int k = 1; k <= n; ++k) {
            EXPECT_EQ(names(k).trimmed(), c.names[static_cast<std::size_t>(k - 1)]);
            EXPECT_EQ(where(1, k), c.lines[static_cast<std::size_t>(k - 1)][0]);
            EXPECT_EQ(where(2, k), c.lines[static_cast<std::size_t>(k - 1)][1]);
        }
        // The structure is the phase the count names last.
        iof::crystal_cell_type cell;
        symm::space_group_type spg;
        iof::atom_list_type atoms;
        iof::readn_set_xtal_structure_split(file, cell, spg, atoms, "CIF", n);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        ASSERT_EQ(atoms.natoms, 1);
        EXPECT_EQ(atoms.atoms(1).label.trimmed(), "Fe1");
    }
}

// The structure-file front end names the file of a fault with the line or
// block the reader names (the readers of lines know no file): before, a
// CIF or SHELX file that did not read gave "Line 6: ..." alone.  A message
// that names the file already stays as it was.
TEST(StructureFileFrontEnd, MessagesNameTheFileAndTheLine) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    const std::string cell = "data_q\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n_cell_angle_alpha 90\n"
                             "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n";
    const std::string head = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                             "_atom_site_fract_y\n_atom_site_fract_z\n";
    const std::string shx = "TITL x\nCELL 1.0 5 5 5 90 90 90\nLATT 1\nSFAC Fe\nUNIT 1\n";
    struct message_case {
        const char *name, *mode;
        std::string text;
        std::string message;
    };
    const message_case cases[] = {
        {"short_row.cif", "CIF", cell + head + "Fe1 Fe 0 0 0\nO1 O 0.5 0.5\n",
         " => File %, line 9: the loop that begins here holds 9 values, not a multiple of its 5 data names"},
        {"not_a_number.cif", "CIF", cell + head + "Fe1 Fe 0 zz 0\n",
         "File %, line 15:  Error reading atoms: fract_y of atom Fe1 is not a number: zz"},
        {"no_cell.cif", "CIF", "data_q\n_cell_length_a 5\n" + head + "Fe1 Fe 0 0 0\n",
         " => File %: The cell parameter _cell_length_b is missing or not a number in the block of lines 1 to 9"},
        {"not_an_atom.ins", "SHX", shx + "Fe1 1 0 0 zz 11 0.01\nEND\n",
         "File %, line 6: neither an instruction nor an atom: Fe1 1 0 0 zz 11 0.01"},
        {"species.ins", "SHX", shx + "Fe1 3 0 0 0 11 0.01\nEND\n",
         "File %, line 6: atom Fe1: its species is not one of the 1 of SFAC"},
        {"long.cif", "CIF", "data_q\n_publ_section_title '" + std::string(300, 'x') + "'\n",
         "Line 2 is longer than 256 characters, in the file %"},
    };
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir.dir / c.name).string();
        krsl_test::spit(file, c.text);
        iof::crystal_cell_type cl;
        symm::space_group_type spg;
        iof::atom_list_type atoms;
        iof::readn_set_xtal_structure_split(file, cl, spg, atoms, c.mode);
        ASSERT_TRUE(iof::err_form);
        // The message with the file (a long path shortened from its left
        // to fit the message, the file's own name kept).
        const std::string got = iof::err_form_mess.trimmed(), want = c.message;
        const std::string before = want.substr(0, want.find('%')), after = want.substr(want.find('%') + 1);
        EXPECT_EQ(got.substr(0, before.size()), before) << got;
        ASSERT_GE(got.size(), after.size()) << got;
        EXPECT_EQ(got.substr(got.size() - after.size()), after) << got;
        EXPECT_NE(got.find(c.name), std::string::npos) << got;
        EXPECT_EQ(atoms.natoms, 0);
    }
}

// A file name that stands inside another word of the message ("a" in
// "atom", "Fe" in "Fe1", "S" in "SFAC") is no mention of the file: before, the
// front end took the message for one that named the file already and left
// it without a file.  Read from the folder by its bare name.
TEST(StructureFileFrontEnd, AShortFileNameIsMatchedAsAWholeToken) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    const std::string shx = "TITL x\nCELL 1.0 5 5 5 90 90 90\nLATT 1\nSFAC Fe\nUNIT 1\n";
    struct short_case {
        const char* name;
        std::string message;
    };
    const short_case cases[] = {
        {"a", "File a, line 6: atom Fe1: its species is not one of the 1 of SFAC"},
        {"Fe", "File Fe, line 6: atom Fe1: its species is not one of the 1 of SFAC"},
        {"S", "File S, line 6: atom Fe1: its species is not one of the 1 of SFAC"},
    };
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(dir.dir);
    for (const short_case& c : cases) {
        SCOPED_TRACE(c.name);
        krsl_test::spit(c.name, shx + "Fe1 3 0 0 0 11 0.01\nEND\n");
        iof::crystal_cell_type cl;
        symm::space_group_type spg;
        iof::atom_list_type atoms;
        iof::readn_set_xtal_structure_split(c.name, cl, spg, atoms, "SHX");
        EXPECT_TRUE(iof::err_form);
        EXPECT_EQ(iof::err_form_mess.trimmed(), c.message);
    }
    std::filesystem::current_path(home);
}

TEST(CifBlocks, DataBlocksOfAFile) {
    const io_test::scoped_err_form keep;
    krsl_text_records::fixed_array1<fstring<20>, 1, 4> names;
    krsl_text_records::fixed_array2<int, 2, 4> where;
    int n = 0;
    iof::get_nphases_ciffile(io_test::structures_dir() + "gemmi_blocks.cif", n, names, where);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(n, 2);
    EXPECT_EQ(names(1).trimmed(), "unquoted_hm");
    EXPECT_EQ(names(2).trimmed(), "hall_only");
    const lines_type lines = io_test::file_lines(io_test::structures_dir() + "gemmi_blocks.cif");
    EXPECT_EQ(lines[static_cast<std::size_t>(where(1, 1) - 1)], "data_unquoted_hm");
    EXPECT_EQ(where(2, 1), where(1, 2) - 1);
    EXPECT_EQ(where(2, 2), static_cast<int>(lines.size()));
    // Upper-case headers count; the global part does not.
    iof::get_phases_file(io_test::structures_dir() + "gemmi_pnma_upper.cif", n, names, where);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(n, 1);
    EXPECT_EQ(names(1).trimmed(), "LSMO");
    // More blocks than the lists hold: named with the file, line and limit.
    krsl_text_records::fixed_array1<fstring<20>, 1, 1> one;
    iof::get_nphases_ciffile(io_test::structures_dir() + "gemmi_blocks.cif", n, one, where);
    EXPECT_TRUE(iof::err_form);
    EXPECT_NE(iof::err_form_mess.trimmed().find("gemmi_blocks.cif, line " + std::to_string(where(2, 1) + 1) +
                                                ": more data blocks than the 1 the lists hold"),
              std::string::npos)
        << iof::err_form_mess.trimmed();
    EXPECT_EQ(n, 1);
    iof::get_nphases_ciffile(io_test::structures_dir() + "no_such_file.cif", n, names, where);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed().substr(0, 23), "No lines were read for ");
    struct ext_row {
        const char* name;
        const char* message;
    };
    for (const ext_row& r : {ext_row{"structure", "No extension was found in the name of the file!"},
                             ext_row{"structure.txt", "Extension for this file not valid!"}}) {
        iof::get_phases_file(r.name, n, names, where);
        EXPECT_TRUE(iof::err_form);
        EXPECT_EQ(iof::err_form_mess.trimmed(), r.message);
    }
}

} // namespace
