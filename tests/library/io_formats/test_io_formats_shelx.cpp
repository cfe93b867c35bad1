// The SHELX readers: every fixture file (LATT 1 to 7 and -1 to -7, SYMM,
// FVAR, riding U, continuation lines, Q peaks) read into the structure
// cctbx's SHELX reader makes of it, the instruction readers on the cases
// of instruction words inside other lines, and the refused atom lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "library/io_formats/io_formats_support.h"
#include "library/io_formats/structure_fixtures.h"

namespace {

namespace iof = krsl_io_formats;
using lines_type = std::vector<std::string>;
using krsl_text_records::fstring;

using shx_structure = io_test::structure_records;

shx_structure read_shx(const lines_type& lines) {
    shx_structure s;
    iof::init_err_form();
    iof::readn_set_xtal_shx(lines, static_cast<int>(lines.size()), s.cell, s.spg, s.atoms);
    return s;
}

TEST(ShelxStructure, EveryFixtureReadsIntoTheStructureOfCctbx) {
    const io_test::scoped_err_form keep;
    int files = 0;
    for (const io_test::expected_structure& e : io_test::expected_structures()) {
        const std::string ext = e.file.substr(e.file.size() - 4);
        if (ext != ".ins" && ext != ".res") continue;
        const lines_type lines = io_test::file_lines(io_test::structures_dir() + e.file);
        ASSERT_FALSE(lines.empty()) << e.file;
        const shx_structure s = read_shx(lines);
        ASSERT_FALSE(iof::err_form) << e.file << ": " << iof::err_form_mess.trimmed();
        io_test::expect_structure(e, s.cell, s.spg, s.atoms);
        // The Q peaks of a result file, which cctbx leaves out, follow as atoms.
        const int peaks = ext == ".res" ? 2 : 0;
        ASSERT_EQ(s.atoms.natoms, static_cast<int>(e.atoms.size()) + peaks) << e.file;
        if (peaks) {
            const iof::atom_type& q = s.atoms.atoms(s.atoms.natoms - 1);
            EXPECT_EQ(q.label.trimmed(), "Q1");
            EXPECT_EQ(q.chem_symbol.trimmed(), "C");
            EXPECT_FLOAT_EQ(q.occ, 1.0f);
            EXPECT_NEAR(q.biso, 0.05f * 78.95683f, 1e-5f);
        }
        ++files;
    }
    EXPECT_EQ(files, 16);  // LATT 1 to 7 and -1 to -7, and the two .ins files
}

TEST(ShelxStructure, CodedValuesRidingUAndAnisotropicAtoms) {
    const io_test::scoped_err_form keep;
    const shx_structure s = read_shx(io_test::file_lines(io_test::structures_dir() + "p21c.ins"));
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(s.atoms.natoms, 6);  // the WGHT and FVAR lines are no atoms
    const iof::atom_type& si = s.atoms.atoms(1);
    EXPECT_EQ(si.chem_symbol.trimmed(), "Si");
    EXPECT_EQ(si.thermal_kind.trimmed(), "aniso");
    EXPECT_NEAR(si.biso, si.u_eq * 78.95683f, 1e-6f);
    EXPECT_FLOAT_EQ(s.atoms.atoms(2).x(3), 0.5f);   // 10.5: fixed 0.5
    EXPECT_FLOAT_EQ(s.atoms.atoms(2).occ, 0.7f);    // 21: fv(2)
    EXPECT_NEAR(s.atoms.atoms(3).occ, 0.3f, 1e-6f);  // -21: 1 - fv(2)
    // H1A and H1B ride on C1, an isotropic parent: 1.2 and 1.5 times its U.
    EXPECT_NEAR(s.atoms.atoms(5).u_eq, 1.2f * 0.025f, 1e-7f);
    EXPECT_NEAR(s.atoms.atoms(6).u_eq, 1.5f * 0.025f, 1e-7f);
    // Riding on an anisotropic parent: its equivalent U, in an orthogonal
    // cell the mean of U11, U22, U33; a hydrogen between keeps the parent.
    const lines_type ride = {"CELL 0.71 5 6 7 90 90 90", "LATT -1", "SFAC C H",
                             "C1 1 0.1 0.2 0.3 11.0 0.01 0.02 =", "   0.03 0.001 0.002 0.003",
                             "H1 2 0.2 0.2 0.3 11.0 -1.2", "H2 2 0.3 0.2 0.3 11.0 -1.5", "END"};
    const shx_structure r = read_shx(ride);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(r.atoms.natoms, 3);
    EXPECT_NEAR(r.atoms.atoms(1).u_eq, 0.02f, 1e-7f);
    EXPECT_NEAR(r.atoms.atoms(2).u_eq, 0.024f, 1e-7f);
    EXPECT_NEAR(r.atoms.atoms(3).u_eq, 0.03f, 1e-7f);
    EXPECT_NEAR(s.cell.cell_sig(1), 0.0003f, 1e-8f);
    EXPECT_NEAR(s.cell.ang_sig(2), 0.012f, 1e-7f);
}

TEST(ShelxStructure, RefusedFiles) {
    const io_test::scoped_err_form keep;
    const lines_type base = {"TITL t", "CELL 0.71 5 6 7 90 90 90", "LATT -1", "SFAC C O", "FVAR 1.0 0.6",
                             "C1 1 0.1 0.2 0.3 11.0 0.02", "O1 2 0.2 0.3 0.4 21.0 0.02", "END"};
    struct refused {
        int line;
        const char* text;
        const char* message;
    };
    const refused rows[] = {
        {2, "REM no cell", " => No CELL instruction in the file"},
        {2, "CELL 5 6 7 90 90 90", "Line 2: CELL needs the wavelength and the six cell parameters"},
        {2, "CELL 0.71 5 6 0 90 90 90", " => The cell cannot be built:"},
        {3, "LATT 8", "Line 3: LATT needs one lattice type, 1 to 7 or -1 to -7"},
        {6, "C1 3 0.1 0.2 0.3 11.0 0.02", "Line 6: atom C1: its species is not one of the 2 of SFAC"},
        {7, "O1 2 0.2 0.3 0.4 31.0 0.02", "Line 7: atom O1: free variable 3 is not defined (FVAR gives 2)"},
        // -10 + p would tie the value to free variable 1, the scale (cctbx refuses it too).
        {7, "O1 2 0.2 0.3 0.4 -10.4 0.02", "Line 7: atom O1: a value coded -10 + p would be tied to free variable 1"},
        {7, "O1 2 -9.7 0.3 0.4 11.0 0.02", "Line 7: atom O1: a value coded -10 + p would be tied to free variable 1"},
        {7, "O1 2 0.2 0.3 0.4 11.0 -10.02", "Line 7: atom O1: a value coded -10 + p would be tied to free variable 1"},
        {7, "O1 2 0.2 0.3 abc 21.0 0.02", "Line 7: neither an instruction nor an atom: O1 2 0.2 0.3 abc 21.0 0.02"},
        {7, "XYZW 1 2", "Line 7: neither an instruction nor an atom: XYZW 1 2"},
        {6, "H1 1 0.1 0.2 0.3 11.0 -1.2", "Line 6: atom H1: a riding U without a previous atom that is not a hydrogen"},
        {3, "SYMM", "Line 3: SYMM without an operator"},
        {3, "SYMM X, Y, 2", " => The space group cannot be built from SYMM and LATT:"},
        {5, "PART one", "Line 5: PART needs its part number and an optional site occupation factor: PART one"},
        {5, "PART 1 21 3", "Line 5: PART needs its part number and an optional site occupation factor: PART 1 21 3"},
    };
    for (const refused& r : rows) {
        lines_type l = base;
        l[static_cast<std::size_t>(r.line - 1)] = r.text;
        read_shx(l);
        ASSERT_TRUE(iof::err_form) << r.text;
        EXPECT_EQ(iof::err_form_mess.trimmed().substr(0, std::string(r.message).size()), r.message) << r.text;
    }
    // The base file itself reads: LATT -1 without SYMM is P 1.
    const shx_structure s = read_shx(base);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(s.spg.multiplicity, 1);
    EXPECT_EQ(s.atoms.natoms, 2);
    // An atom of five words has the default site occupation factor of SHELX
    // (11: fixed 1) and no U; LATT 1 without SYMM is P -1.
    lines_type five = base;
    five[2] = "LATT 1";
    five[5] = "C1 1 0.1 0.2 0.3";
    const shx_structure f = read_shx(five);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(f.spg.multiplicity, 2);
    EXPECT_FLOAT_EQ(f.atoms.atoms(1).occ, 1.0f);
    EXPECT_FLOAT_EQ(f.atoms.atoms(1).biso, 0.0f);
    EXPECT_EQ(f.atoms.atoms(1).thermal_kind.trimmed(), "isotr");
}

// PART n sof (n not 0): the site occupation factor, coded as on an atom
// line, of the atoms that follow until the next PART, in place of their
// own; PART without a factor and PART 0 give the atoms their own (11 where
// they give none).  SHELXL and cctbx read the disordered parts of an
// instruction file so (cctbx refuses atoms of five words).
TEST(ShelxStructure, ThePartInstructionGivesItsOccupancyToAtomsWithoutOne) {
    const io_test::scoped_err_form keep;
    const lines_type l = {"TITL p", "CELL 0.71 5 6 7 90 90 90", "LATT -1", "SFAC C", "UNIT 6", "FVAR 1.0 0.6",
                          "C1 1 0.1 0.2 0.3",
                          "PART 1 21", "C2 1 0.2 0.2 0.3", "C3 1 0.3 0.2 0.3 10.25 0.02",
                          "PART 2 -21", "C4 1 0.4 0.2 0.3",
                          "PART 3 =", "  10.5", "C5 1 0.5 0.2 0.3",
                          "PART 0 10.5", "C6 1 0.6 0.2 0.3", "C9 1 0.6 0.2 0.3 10.75 0.02",
                          // PART without numbers is PART 0.
                          "PART 4 21", "C7 1 0.7 0.2 0.3", "PART", "C8 1 0.8 0.2 0.3", "HKLF 4", "END"};
    const shx_structure s = read_shx(l);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(s.atoms.natoms, 9);
    // C3's own 10.25 gives way to its part's 21; C9's own 10.75 stands in PART 0.
    const float occ[9] = {1.0f, 0.6f, 0.6f, 0.4f, 0.5f, 1.0f, 0.75f, 0.6f, 1.0f};
    for (int k = 1; k <= 9; ++k) EXPECT_NEAR(s.atoms.atoms(k).occ, occ[k - 1], 1e-6f) << s.atoms.atoms(k).label.trimmed();
}

TEST(ShelxStructure, InstructionsOfTheSolutionPrograms) {
    const io_test::scoped_err_form keep;
    // The inputs of SHELXS and SHELXD (and the TWST of SHELXL) hold
    // instructions of their own: none of them is an atom.
    const lines_type base = {"TITL s", "CELL 0.71 5 6 7 90 90 90", "LATT -1", "SFAC C O", "UNIT 4 4",
                             "",       "C1 1 0.1 0.2 0.3 11.0 0.02", "HKLF 4", "END"};
    for (const char* line : {"TREF", "TREF 500", "PATT", "ESEL 1.2 5", "INIT", "PHAN", "FIND 3", "PSEE", "VECT",
                             "DSUL 0", "TEXP 5", "SPIN", "TWST 1", "NTRY 100", "MIND 1.0 -0.1", "PATS", "SEED 1",
                             "PLOP 10 20 30", "SKIP 1", "WEED 0.3", "FRES 1.0"}) {
        lines_type l = base;
        l[5] = line;
        const shx_structure s = read_shx(l);
        ASSERT_FALSE(iof::err_form) << line << ": " << iof::err_form_mess.trimmed();
        EXPECT_EQ(s.atoms.natoms, 1) << line;
    }
}

TEST(ShelxStructure, PeaksAfterTheEndOfAResultFile) {
    const io_test::scoped_err_form keep;
    // The layout of a SHELXL result file: remarks after HKLF, then END, the
    // next weights and the difference-map peaks.
    const lines_type res = {
        "TITL r in P-1", "CELL 0.71073 5 6 7 90 90 90", "ZERR 2 0.001 0.001 0.001 0 0 0", "LATT 1", "SFAC C O",
        "UNIT 4 4", "L.S. 4", "FVAR 0.5", "C1 1 0.1 0.2 0.3 11.0 0.02", "O1 2 0.2 0.3 0.4 11.0 0.03", "HKLF 4", "",
        "REM  r in P-1", "REM R1 =  0.0455 for   1038 Fo > 4sig(Fo)  and  0.0990 for all   1806 data", "", "END", "",
        "WGHT      0.0534      0.3514", "",
        "REM Highest difference peak  0.330,  deepest hole -0.210,  1-sigma level  0.046",
        "Q1    1   0.5622  0.2496  0.2006  11.00000  0.05    0.33",
        "Q2    1   0.4189  0.2682  0.0749  11.00000  0.05    0.31", "a note after the end", "Q3 9 0.1 0.1 0.1 11 0.05 0.2"};
    const shx_structure s = read_shx(res);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(s.atoms.natoms, 4);  // the two atoms and the two peaks that read
    EXPECT_EQ(s.atoms.atoms(3).label.trimmed(), "Q1");
    EXPECT_EQ(s.atoms.atoms(4).label.trimmed(), "Q2");
    EXPECT_EQ(s.atoms.atoms(4).chem_symbol.trimmed(), "C");
    EXPECT_FLOAT_EQ(s.atoms.atoms(4).x(3), 0.0749f);
    EXPECT_NEAR(s.atoms.atoms(4).biso, 0.05f * 78.95683f, 1e-5f);
    // Before END a line that is no atom is still refused.
    lines_type bad = res;
    bad[14] = "a note before the end";
    read_shx(bad);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), "Line 15: neither an instruction nor an atom: a note before the end");
}

TEST(ShelxStructure, RemarksAndTitlesAreNotContinued) {
    const io_test::scoped_err_form keep;
    // A remark or a title that ends in " =" is whole on its line: the atom
    // on the next line stays an atom.
    const lines_type l = {"TITL weights w = ", "CELL 0.71 5 6 7 90 90 90", "LATT -1", "SFAC C O",
                          "REM the weights were w =", "C1 1 0.1 0.2 0.3 11.0 0.02", "rem one more =",
                          "O1 2 0.2 0.3 0.4 11.0 0.03", "HKLF 4", "END"};
    const shx_structure s = read_shx(l);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(s.atoms.natoms, 2);
    EXPECT_EQ(s.atoms.atoms(1).label.trimmed(), "C1");
    EXPECT_EQ(s.atoms.atoms(2).label.trimmed(), "O1");
    fstring<80> title;
    int at = 1;
    iof::read_shx_titl(l, at, static_cast<int>(l.size()), title);
    EXPECT_EQ(title.trimmed(), "weights w =");
}

TEST(ShelxInstructions, FirstWordOfItsLine) {
    const io_test::scoped_err_form keep;
    iof::init_err_form();
    const lines_type lines = {
        "TITL Cell refinement, LATT and SYMM in the title",  // 1
        "REM CELL 1 2 3 4 5 6 7",                            // 2
        "cell 1.5406 4 5 6 90 100 90",                       // 3
        "zerr 2 0.001 0.002 0.003 0 0.01 0",                  // 4
        "latt -4",                                            // 5
        "symm -x, y, -z",                                     // 6
        "REM symm x, -y, z",                                  // 7
        "SFAC C H N O",                                       // 8
        "SFAC FE 11.7695 4.7611 7.3573 0.3072 3.5222 15.3535 2.3045 76.8805 =",  // 9
        "  1.0369 0.3463 0.8444 2.6750 0.0 55.845",           // 10
        "UNIT 4 8 2 2 1",                                     // 11
        "FVAR 1.234 0.5",                                     // 12
        "FVAR 0.25",                                          // 13
        "symm 1/2+x, 1/2-y, z",                               // 14
    };
    const int n = static_cast<int>(lines.size());
    int at = 1;
    fstring<80> title;
    iof::read_shx_titl(lines, at, n, title);
    EXPECT_EQ(title.trimmed(), "Cell refinement, LATT and SYMM in the title");
    iof::cell_values cell, sig;
    float lambda = 0;
    int z = 0;
    at = 1;
    iof::read_shx_cell(lines, at, n, cell, &sig, &lambda, &z);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_FLOAT_EQ(lambda, 1.5406f);
    EXPECT_FLOAT_EQ(cell(5), 100.0f);
    EXPECT_EQ(z, 2);
    EXPECT_FLOAT_EQ(sig(3), 0.003f);
    EXPECT_EQ(at, 4);
    int latt = 0;
    iof::read_shx_latt(lines, at, n, latt);
    EXPECT_EQ(latt, -4);
    krsl_text_records::fixed_array1<fstring<60>, 1, 4> ops;
    int n_op = 0;
    iof::read_shx_symm(lines, at, n, n_op, ops);
    ASSERT_EQ(n_op, 2);  // the REM line holds none
    EXPECT_EQ(ops(1).trimmed(), "-x, y, -z");
    EXPECT_EQ(ops(2).trimmed(), "1/2+x, 1/2-y, z");
    EXPECT_EQ(at, 15);
    krsl_text_records::fixed_array1<fstring<4>, 1, 15> species;
    krsl_text_records::fixed_array1<float, 1, 15> units;
    int n_species = 0;
    at = 1;
    iof::read_shx_cont(lines, at, n, n_species, species, krsl_text_records::vec_view<float>(units));
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(n_species, 5);  // the long form gives its one species
    EXPECT_EQ(species(5).trimmed(), "FE");
    EXPECT_FLOAT_EQ(units(5), 1.0f);
    EXPECT_FLOAT_EQ(units(6), 0.0f);
    krsl_text_records::fixed_array1<float, 1, 10> fv;
    int n_fvar = 0;
    at = 1;
    iof::read_shx_fvar(lines, at, n, n_fvar, fv);
    ASSERT_EQ(n_fvar, 3);  // the values of both FVAR lines
    EXPECT_FLOAT_EQ(fv(3), 0.25f);
    EXPECT_FLOAT_EQ(fv(4), 0.0f);
    EXPECT_EQ(at, 12);
    // Lists too short for the file are refused with the line and the limit.
    krsl_text_records::fixed_array1<fstring<4>, 1, 3> three;
    at = 1;
    iof::read_shx_cont(lines, at, n, n_species, three);
    EXPECT_EQ(iof::err_form_mess.trimmed(), "Line 8: more SFAC species than the 3 of the list");
    krsl_text_records::fixed_array1<float, 1, 2> two;
    at = 1;
    iof::init_err_form();
    iof::read_shx_fvar(lines, at, n, n_fvar, two);
    EXPECT_EQ(iof::err_form_mess.trimmed(), "Line 13: more free variables than the 2 of the list");
    // Defaults without the instructions.
    const lines_type none = {"TITL nothing"};
    iof::init_err_form();
    at = 1;
    iof::read_shx_latt(none, at, 1, latt);
    EXPECT_EQ(latt, 1);
    iof::read_shx_fvar(none, at, 1, n_fvar, fv);
    EXPECT_EQ(n_fvar, 1);
    EXPECT_FLOAT_EQ(fv(2), 1.0f);
    iof::read_shx_cell(none, at, 1, cell, &sig);
    EXPECT_FLOAT_EQ(cell(1), 0.0f);
    EXPECT_FALSE(iof::err_form);
}

} // namespace
