// The molecule blocks (MOLE, MOLEX) read from lines in memory and from a
// file, and the free-atom block (ATOM).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/molecular_crystals/molecular_crystals_support.h"
#include "library/test_support.h"

namespace {

using namespace molc_test;
using lines_type = std::vector<std::string>;

// The block read from lines; the index the reader leaves.
int read_var(const lines_type& lines, mc::molecule_type& m, int start = 1) {
    // The reader takes the index by reference and moves it, so a local copy of the start goes in
    // and comes back as the result. Indices count from 1 and the last line is included, hence the
    // plain size as upper bound.
    int i = start;
    mc::read_molecule_in_var(lines, i, static_cast<int>(lines.size()), m);
    return i;
}

// One molecule object takes all three blocks in turn, so the later checks also show that a read
// replaces what the previous block left, such as the water's three atoms and its blank angle kind.
TEST(MolcBlocks, WaterAndMolex) {
    const scoped_err_molec keep;
    mc::molecule_type m;
    const lines_type water_lines = {"! a water", "MOLE 3 water C", "O1 O 0 0 0", "H1 H 0.96 0 0", "H2 H -0.24 0.93 0"};
    // The index stays on the last line consumed: comment on 1, instruction on 2, atoms on 3 to 5,
    // so 5 and not 6.
    EXPECT_EQ(read_var(water_lines, m), 5);
    ASSERT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
    EXPECT_EQ(m.mol_name.trimmed(), "water");
    EXPECT_EQ(m.coord_kind.str(), "C");
    EXPECT_EQ(m.n_atoms, 3);
    // A plain MOLE block has no position line, and these atoms name no references, so all three
    // flags must stay down.
    EXPECT_FALSE(m.positioned || m.euler_set || m.links_complete);
    EXPECT_EQ(m.angle_kind.str(), " ");
    EXPECT_EQ(m.tls_kind.str(), "   ");
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(m.atom_biso(k), 0.5f);
        EXPECT_EQ(m.atom_occ(k), 1.0f);
        EXPECT_EQ(m.atom_links(1, k), 0);
    }
    EXPECT_EQ(m.atom_coords(2, 3), 0.93f);

    const lines_type molex = {"molex 2 m1 f", "0.5 0.5 0.5 10 20 30 e tl", "1 1 1 0 0 0",
                              "0.01 0.02 0.03 0 0 0", "1 1 1 0 0 0", "0.1 0.2 0.3 0 0 0", "0 0 0 1 1 1",
                              "C1 C 0.1 0.2 0.3", "C2 C 0.2 0.2 0.3 1 0 0 1.5 0.5"};
    EXPECT_EQ(read_var(molex, m), 9);
    ASSERT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
    EXPECT_EQ(m.coord_kind.str(), "F");
    EXPECT_EQ(m.angle_kind.str(), "E");
    // The field is three characters wide, so the two letters come back padded with a blank.
    EXPECT_EQ(m.tls_kind.str(), "TL ");
    EXPECT_TRUE(m.positioned && m.euler_set);
    EXPECT_EQ(m.tls_t(3), 0.03f);
    EXPECT_EQ(m.tls_l_mult(6), 1.0f);
    EXPECT_EQ(m.centre_mult(1), 1.0f);
    // Exact equality holds only if the reader builds its matrix from the same three angles and the
    // same upper-case letter. A lower-case 'e' would be taken as polar by set_euler_matrix.
    mc::mat3_sp e;
    mc::set_euler_matrix('E', 10, 20, 30, e);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(m.euler_matrix(i, j), e(i, j));
    // After the coordinates of C2 come three links (1 0 0), then B (1.5) and occupancy (0.5). C1
    // stops after its coordinates.
    EXPECT_EQ(m.atom_links(1, 2), 1);
    EXPECT_EQ(m.atom_biso(2), 1.5f);
    EXPECT_EQ(m.atom_occ(2), 0.5f);
    // TLS with the S tensor row by row; polar and unknown angle words give P.
    const lines_type tls = {"MOLEX 1 s c", "0 0 0 0 0 0 polar TLS", "0 0 0 0 0 0", "1 2 3 4 5 6", "0 0 0 0 0 0",
                            "1 2 3 4 5 6", "0 0 0 0 0 0", "11 12 13 21 22 23 31 32 33", "0 0 0 0 0 0 0 0 1",
                            "A C 0 0 0"};
    read_var(tls, m);
    ASSERT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
    EXPECT_EQ(m.angle_kind.str(), "P");
    // The values spell their row and column. The sixth number, 23, belongs to row 2, column 3;
    // filling by columns would put 32 there.
    EXPECT_EQ(m.tls_s(2, 3), 23.0f);
    EXPECT_EQ(m.tls_s_mult(3, 3), 1.0f);
}

TEST(MolcBlocks, AtomLinesAndMessages) {
    const scoped_err_molec keep;
    struct block_case {
        lines_type lines;
        std::string message;  // empty: reads
        int index;            // where the reader leaves the start index
    };
    // A start index of 1 is used throughout. On success the index ends on the last atom line, on a
    // refusal at the offending line, and when the lines run out one past the end: "MOLE 2" with a
    // single atom has two lines and gives 3. Connectivity depends on the atom's place: atom 3 may
    // have links 2 1 0, but atom 4 with 3 2 0 is refused, as is atom 1 with any link. "MOLECULE"
    // passes as the instruction, since its message is about the coordinate type.
    const std::vector<block_case> cases = {
        {{"MOLE 3 z Z", "A C", "B C 1.5", "C C 1.4 110 0 2 1 0"}, "", 4},
        {{"MOLE 2 z Z", "A C 0 0 0 1", "B C 1.5"}, "The Z-matrix connectivity is wrong: 0 0 0 1", 2},
        {{"MOLE 4 z Z", "A C", "B C 1.5", "C C 1.4 110 0 2 1", "D C 1.4 110 60 3 2 0"},
         "The Z-matrix connectivity is wrong: 1.4 110 60 3 2 0", 5},
        {{"MOLE 3 z Z", "A C", "B C 1.5", "C C 1.4 110 0 5 1"}, "The Z-matrix connectivity is wrong: 1.4 110 0 5 1", 4},
        {{"MOLE 2 x C", "C5 C VARY"}, "Error reading Molecule information (II)! ", 2},
        {{"MOLE 1 x C", "C5 C 1 2 3 4 5 6 7 8 9"}, "Error reading the atoms in the molecule: x", 2},
        {{"MOLE 1 x C", "C5 C 1 2 3 vary", "! codes", "1 1"}, "Error reading the refinement codes of atoms in the molecule: x", 4},
        {{"MOLE 1 x C", "C5 C 1 2 3 vary"}, "Error reading the refinement codes of atoms in the molecule: x", 3},
        {{"MOLE 2 x C", "C5 C 1 2 3"}, "Error reading Molecule information! ", 3},
        {{"MOLECULE 4 x Q"}, "Coordinates Type for Molecule Unknown! ", 1},
        {{"MOLE 0 x C"}, "Error reading the number of atoms in a molecule: MOLE 0 x C", 1},
        {{"MOLE two x C ! a comment"}, "Error reading the number of atoms in a molecule: MOLE two x C", 1},
        {{"MOLE 2.5 x C"}, "Error reading the number of atoms in a molecule: MOLE 2.5 x C", 1},
        {{"MOLE 3 x"}, "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found! ", 1},
        {{"Atom O1 O 0 0 0", "  "}, "Not found Molecule", 3},
        {{"MOLEX 1 x C", "0 0 0 10 20 e n"}, "Error reading the position and angles of the molecule: x", 2},
        {{"MOLEX 1 x C", "0 0 a 10 20 30 e n"}, "Error reading the position and angles of the molecule: x", 2},
        {{"MOLEX 1 x C", "0 0 0 10 20 30 e n", "1 1 1"}, "Error reading the position and angles of the molecule: x", 3},
        {{"MOLEX 1 x C", "0 0 0 10 20 30 e t", "0 0 0 0 0 0", "1 2 3"}, "Error reading the tensor T of the molecule: x", 4},
        {{"MOLEX 1 x C", "0 0 0 10 20 30 e nns", "0 0 0 0 0 0", "1 2 3"}, "Error reading the tensor S of the molecule: x", 4},
        {{"MOLEX 1 x C", "0 0 0 10 20 30 e s", "0 0 0 0 0 0", "1 2 3"}, "", 4},  // S first: no tensor
        {{"MOLEX 1 x C", "0 0 0 10 20 30 e t", "0 0 0 0 0 0"}, "Error reading Molecule information! ", 4},
        {{"MOLEX 1 x C", "0 0 0 10 20 30 e tls", "0 0 0 0 0 0", "1 2 3 4 5 6", "0 0 0 0 0 0", "1 2 3 4 5 6",
          "0 0 0 0 0 0", "1 2 3 4 5 6 7 8 9", "1 2"},
         "Error reading the code of tensor S of the molecule: x", 9},
    };
    for (const auto& c : cases) {
        // A new molecule for each case keeps atoms and links of one block out of the next.
        mc::molecule_type m;
        const int index = read_var(c.lines, m);
        if (c.message.empty()) {
            // The pair is not cleared between cases, so a block that reads after a refused one
            // also proves that the reader resets the error itself.
            EXPECT_FALSE(mc::err_molec) << c.lines[0] << ": " << mc::err_molec_mess.trimmed();
        } else {
            EXPECT_TRUE(mc::err_molec) << c.lines[0];
            // Both sides are trimmed because the stored text has a fixed width and some expected
            // messages end in a blank.
            EXPECT_EQ(mc::err_molec_mess.trimmed(), krsl_text_records::trim(c.message)) << c.lines[0];
        }
        EXPECT_EQ(index, c.index) << c.lines[0] << " / " << c.message;
    }
    // MOLE 4 x Q is sized before its type is refused.
    mc::molecule_type m;
    read_var({"MOLE 4 x Q"}, m);
    // No atom line follows the instruction, yet the molecule has its four atoms: a small count is
    // not checked against the lines ahead.
    EXPECT_EQ(m.n_atoms, 4);
    // A Z-matrix atom 2 without links refers to atom 1; atom 3 with 2 1 0 reads.
    read_var({"MOLE 3 z Z", "A C", "B C 1.5", "C C 1.4 110 0 2 1 0"}, m);
    EXPECT_EQ(m.atom_links(1, 2), 1);
    EXPECT_TRUE(m.links_complete);
    // Count 4 with VARY, numbers up to the first word that is no number, a
    // comment line passed over, a blank line read as an atom.
    read_var({"MOLE 4 c C", "C5 C 1.0 2.0 3.0 4 vary", "1 1 1 0 2", "C6 C 0.1 0.2 abc 0.4", "! comment", "", "C8 C 1 1 1"}, m);
    ASSERT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
    // The number after the three coordinates is the first link, even in a Cartesian molecule, and
    // it may name a later atom. VARY then makes the next line the codes: x, y, z, B, occupancy, so
    // the occupancy gets 2.
    EXPECT_EQ(m.atom_links(1, 1), 4);
    EXPECT_FALSE(m.links_complete);
    EXPECT_EQ(m.atom_occ_mult(1), 2.0f);
    EXPECT_EQ(m.atom_coords(2, 2), 0.2f);
    // Reading stops at "abc", so the 0.4 behind it does not slip into the third coordinate, which
    // stays zero.
    EXPECT_EQ(m.atom_coords(3, 2), 0.0f);
    EXPECT_EQ(m.atom_label(3).trimmed(), "");
    EXPECT_EQ(m.atom_label(4).trimmed(), "C8");
    // A start beyond the last line: not found, the index kept.
    EXPECT_EQ(read_var({"MOLE 1 x C", "A C"}, m, 3), 3);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "Not found Molecule");
    // Torsions kept as read from memory.
    read_var({"MOLE 4 z Z", "A C", "B C 1.5", "C C 1.4 110 0 2 1", "D C 1.4 110 200 3 2 1"}, m);
    // The reader from memory does not fold torsions into the range around zero; the file reader
    // would turn this 200 into -160.
    EXPECT_EQ(m.atom_coords(3, 4), 200.0f);
}

// A huge atom count beyond the lines that follow the instruction is
// refused before the molecule is sized (2000000000 atoms would ask for
// hundreds of gigabytes); a short block of a small count still runs out
// of lines with the block's own message, sized for its count.
TEST(MolcBlocks, AtomCountBeyondTheLines) {
    const scoped_err_molec keep;
    mc::molecule_type m;
    const int index = read_var({"! huge", "MOLE 2000000000 big C", "A C 0 0 0", "B C 1 0 0"}, m);
    EXPECT_TRUE(mc::err_molec);
    EXPECT_EQ(mc::err_molec_mess.trimmed(),
              "Error reading the number of atoms in a molecule: MOLE 2000000000 big C (2000000000 atoms, 2 lines follow)");
    EXPECT_EQ(m.n_atoms, 0);
    EXPECT_FALSE(m.atom_label.allocated());
    EXPECT_EQ(index, 2);
    // The same molecule is used again, still empty after the refusal above.
    read_var({"MOLE 100001 big C", "A C 0 0 0"}, m);
    EXPECT_EQ(mc::err_molec_mess.trimmed(),
              "Error reading the number of atoms in a molecule: MOLE 100001 big C (100001 atoms, 1 lines follow)");
    EXPECT_EQ(m.n_atoms, 0);
    // From a file: the lines are counted ahead, and the file is left just
    // after the instruction line.
    krsl_test::scoped_folder dir;
    const std::string file = dir.path("big.txt");
    krsl_test::spit(file, "MOLE 100005 big C\nA C 0 0 0\nB C 1 0 0\n");
    const int lun = krsl_text_records::find_free_unit();
    ASSERT_EQ(krsl_text_records::open_unit(lun, file, "old"), 0);
    mc::read_molecule_in_file(lun, m);
    EXPECT_EQ(mc::err_molec_mess.trimmed(),
              "Error reading the number of atoms in a molecule: MOLE 100005 big C (100005 atoms, 2 lines follow)");
    EXPECT_EQ(m.n_atoms, 0);
    std::string next;
    ASSERT_EQ(krsl_text_records::read_line(lun, next), 0);
    // Getting the first atom line here shows that counting ahead restored the reading position.
    EXPECT_EQ(next, "A C 0 0 0");
    krsl_text_records::close_unit(lun);
    read_var({"MOLE 5 short C", "A C 0 0 0", "B C 1 0 0"}, m);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "Error reading Molecule information!");
    EXPECT_EQ(m.n_atoms, 5);
    // An atom read before the lines ran out stays in the molecule, so the error flag, not the atom
    // count, tells whether a block is complete.
    EXPECT_EQ(m.atom_label(2).trimmed(), "B");
}

TEST(MolcBlocks, FileReaderNormalisesTorsions) {
    const scoped_err_molec keep;
    krsl_test::scoped_folder dir;
    const std::string file = dir.path("z.txt");
    krsl_test::spit(file, "title\nMOLE 5 z Z\nA C\nB C 1.5\nC C 1.4 110 0 2 1\nD C 1.4 110 200 3 2 1\n"
                          "E C 1.4 110 -190 3 2 1\nnext line\n");
    const int lun = krsl_text_records::find_free_unit();
    ASSERT_EQ(krsl_text_records::open_unit(lun, file, "old"), 0);
    mc::molecule_type m;
    mc::read_molecule_in_file(lun, m);
    ASSERT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
    // Torsions are shifted by a full turn: 200 - 360 = -160, and for the next atom -190 + 360 =
    // 170.
    EXPECT_EQ(m.atom_coords(3, 4), -160.0f);
    EXPECT_EQ(m.atom_coords(3, 5), 170.0f);
    std::string next;
    ASSERT_EQ(krsl_text_records::read_line(lun, next), 0);
    EXPECT_EQ(next, "next line");  // the file is left after the block
    // The second call goes on from the current position, where no block is left, and does not
    // return to the one already read.
    mc::read_molecule_in_file(lun, m);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "Molecule not found in file!");
    krsl_text_records::close_unit(lun);
    krsl_test::spit(file, "MOLE 3 x\n");
    ASSERT_EQ(krsl_text_records::open_unit(lun, file, "old"), 0);
    mc::read_molecule_in_file(lun, m);
    EXPECT_EQ(mc::err_molec_mess.trimmed(),
              "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found in file!");
    krsl_text_records::close_unit(lun);
}

TEST(MolcBlocks, FreeAtoms) {
    const scoped_err_molec keep;
    krsl_test::scoped_folder dir;
    const std::string file = dir.path("atoms.txt");
    const int lun = krsl_text_records::find_free_unit();
    mc::molecular_crystal_type c;
    // The list holds four atoms; this size is the limit that the "ATOM 5" case at the end runs
    // into.
    mc::init_mol_crys(c, 4);
    const auto read = [&](const std::string& text, int& n) {
        krsl_test::spit(file, text);
        EXPECT_EQ(krsl_text_records::open_unit(lun, file, "old"), 0);
        mc::read_free_atoms(lun, c.free_atoms, n);
        krsl_text_records::close_unit(lun);
    };
    // A value no case expects, so the 4 below must come from the reader.
    int n = 99;
    read("cell\n atom 4\nFe1 FE2+ 0.1 0.2 0.3\nO1 O 0.5\nLongLabel O 0.1 0.2 0.3 1.5 0.5 vary\n! comment\n1 1 1\n"
         "! read as an atom\n",
         n);
    ASSERT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
    EXPECT_EQ(n, 4);
    EXPECT_EQ(c.free_atoms(1).label.trimmed(), "Fe1");
    // The symbol keeps two characters, so the charge in "FE2+" is dropped.
    EXPECT_EQ(c.free_atoms(1).chem_symbol.str(), "FE");
    EXPECT_EQ(c.free_atoms(1).x(3), 0.3f);
    EXPECT_EQ(c.free_atoms(1).occ, 1.0f);
    // Free atoms without further numbers get B 0, unlike the 0.5 of atoms in a molecule block.
    EXPECT_EQ(c.free_atoms(1).biso, 0.0f);
    EXPECT_EQ(c.free_atoms(2).x(1), 0.0f);  // fewer than three numbers: all zero
    // The label is cut to six characters.
    EXPECT_EQ(c.free_atoms(3).label.trimmed(), "LongLa");
    EXPECT_EQ(c.free_atoms(3).x_mlt(2), 1.0f);
    EXPECT_EQ(c.free_atoms(3).occ, 0.5f);
    // The code line has only three numbers, for the coordinates; the code of B stays zero.
    EXPECT_EQ(c.free_atoms(3).biso_mlt, 0.0f);
    // A comment line is passed over before the codes, but where an atom is expected it counts as
    // one, with "!" as its label.
    EXPECT_EQ(c.free_atoms(4).label.trimmed(), "!");
    struct count_case {
        std::string text, message;
        int n;
    };
    // The count returned is that of the atoms actually read: 1 when two of three are missing, and
    // still 1 when only the codes fail. Codes are refused with too few numbers (2) as well as too
    // many (6). After the atom count a word is ignored, but a second number is refused.
    const std::vector<count_case> cases = {
        {"ATOM 0\n", "", 0},
        {"ATOM 2 abc\nA C 0 0 0\nB C 0 0 0\n", "", 2},
        {"ATOM 2 12\n", "Number of Free atoms not found in file!", 0},
        {"no atoms here\n", "Atoms Information not found in file!", 0},
        {"ATOM 3\nA C 0 0 0\n", "Free atoms Information was incomplete", 1},
        {"ATOM 1\nA C 0 0 0 vary\n1 1\n", "Error reading the refinement codes of free atoms", 1},
        {"ATOM 1\nA C 0 0 0 vary\n1 1 1 1 1 1\n", "Error reading the refinement codes of free atoms", 1},
    };
    for (const auto& cc : cases) {
        read(cc.text, n);
        EXPECT_EQ(mc::err_molec, !cc.message.empty()) << cc.text;
        EXPECT_EQ(mc::err_molec_mess.trimmed(), cc.message) << cc.text;
        EXPECT_EQ(n, cc.n) << cc.text;
    }
    // A negative count and a count beyond the list are refused, naming the line.
    read("ATOM -2\n", n);
    EXPECT_TRUE(mc::err_molec);
    EXPECT_EQ(n, 0);
    EXPECT_NE(mc::err_molec_mess.trimmed().find("line 1"), std::string::npos);
    read("\nATOM 5\n", n);
    EXPECT_TRUE(mc::err_molec);
    EXPECT_NE(mc::err_molec_mess.trimmed().find("5 > 4"), std::string::npos);
    EXPECT_NE(mc::err_molec_mess.trimmed().find("line 2"), std::string::npos);
}

} // namespace
