// Molecular crystals in KRL files: the molecule blocks of a phase, the
// XYZ_FRAME placement, the front end and the writers, read back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats_Molecules.h"
#include "library/io_formats/io_formats_support.h"
#include "library/molecular_crystals/molecular_crystals_support.h"
#include "library/test_support.h"

namespace {

namespace iof = krsl_io_formats;
namespace mc = krsl_molecular_crystals;
using lines_type = std::vector<std::string>;
using molc_test::v3;

const lines_type iofmol_head = {"Cell 5 6 7 90 90 90", "Spgr P 1"};

lines_type iofmol_with(lines_type tail) {
    lines_type l = iofmol_head;
    l.insert(l.end(), tail.begin(), tail.end());
    return l;
}

// Puts the cell straight into the crystal before the blocks are read, so a frame can be converted
// without relying on the Cell line of the text. The error state is deliberately not reset here: a
// caller that expects a clean result calls init_err_form first, and the failure test relies on an
// earlier error surviving this call.
iof::molecular_crystal_type iofmol_molec(const lines_type& lines, std::optional<int> phase = std::nullopt) {
    iof::molecular_crystal_type c;
    mc::init_mol_crys(c);
    krsl_crystal_metrics::set_crystal_cell(v3(5, 6, 7), v3(90, 90, 90), c.cell);
    iof::readn_set_xtal_krl_molec(lines, static_cast<int>(lines.size()), c, phase);
    return c;
}

TEST(IofMolecBlocks, PhasesCountsAndFrames) {
    // Both error states live at namespace scope and are shared by the tests of the program. The
    // guards are named objects, so they last until the end of the test body; an unnamed temporary
    // would be gone after its own statement.
    const io_test::scoped_err_form keep_form;
    const molc_test::scoped_err_molec keep_molec;
    iof::init_err_form();
    // An atom whose label begins with MOLE inside a block, and a comment
    // naming MOLE, are no molecules.
    auto c = iofmol_molec(iofmol_with({"! MOLE in a comment", "MOLE 2 first C", "MOLE1 C 0 0 0", "C2 C 1.4 0 0",
                                       "XYZ_FRAME 0.1 0 0  0 0.1 0  0 0 0", "XYZ_FRAME 0.3 0 0  0 0.3 0  0.2 0.2 0.2",
                                       "molecule 1 second F", "O1 O 0.1 0.1 0.1", "XYZ_FRAME 1 2 3 4 5 6 7 8"}));
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(c.n_molecules, 2);
    EXPECT_EQ(c.molecules(1).atom_label(1).trimmed(), "MOLE1");
    EXPECT_TRUE(c.molecules(1).positioned && c.molecules(1).euler_set);
    // The centre is the third point of the frame line. The first line gives 0 for it and the
    // second would give 0.2, so a zero here shows that the later line did not overwrite the
    // earlier one.
    EXPECT_EQ(c.molecules(1).centre(1), 0.0f);  // the first frame line only
    EXPECT_FALSE(c.molecules(2).positioned);    // eight numbers change nothing
    EXPECT_EQ(c.molecules(2).mol_name.trimmed(), "second");
    // The frame of the three points, in the molecule's own convention.
    for (const char* kind : {"P", "E"}) {
        // The nine numbers are x1 = (0.3, 0.1, 0.2), x2 = (0.1, 0.4, 0.2) and xo = (0.1, 0.1,
        // 0.2). Hence x1 - xo = (0.2, 0, 0) lies along a and x2 - xo = (0, 0.3, 0) along b. The
        // placement line before them holds only zeros, so whatever is found afterwards comes from
        // the frame; its letter P or E selects the angle convention.
        c = iofmol_molec(iofmol_with({"MOLEX 1 m C", std::string("0 0 0 0 0 0 ") + kind + " n", "0 0 0 0 0 0",
                                      "A C 0 0 0", "XYZ_FRAME 0.3 0.1 0.2  0.1 0.4 0.2  0.1 0.1 0.2"}));
        ASSERT_FALSE(iof::err_form);
        const auto& m = c.molecules(1);
        mc::mat3_sp e;
        // Rebuilds the matrix from the stored angles and compares it with the stored matrix. The
        // two describe the same orientation, and a conversion right for one convention only would
        // fail for the other letter.
        mc::set_euler_matrix(m.angle_kind(1), m.angles(1), m.angles(2), m.angles(3), e);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_NEAR(e(i, j), m.euler_matrix(i, j), 1e-5) << kind;
        // Third axis along x1 - xo: the a axis; second normal to the plane: c.
        EXPECT_NEAR(m.euler_matrix(1, 3), 1.0f, 1e-5) << kind;
        // The normal of a plane has two senses, depending on the order of the cross product, so
        // only the size of the component is checked. The third axis above has a definite direction
        // and is compared with its sign.
        EXPECT_NEAR(std::fabs(m.euler_matrix(3, 2)), 1.0f, 1e-5) << kind;
        // Points x1 and xo share this value 0.1 while x2 has 0.4, so the check rules out x2 as the
        // centre.
        EXPECT_NEAR(m.centre(2), 0.1f, 1e-6);
    }
    // Phases: the block of phase 2 runs from its phase line on.
    const lines_type two = iofmol_with({"Phase_1", "MOLE 1 a C", "A C 0 0 0", "Phase_2", "MOLE 1 b C", "B C 0 0 0"});
    c = iofmol_molec(two, 2);
    ASSERT_EQ(c.n_molecules, 1);
    EXPECT_EQ(c.molecules(1).mol_name.trimmed(), "b");
    c = iofmol_molec(two, 1);
    EXPECT_EQ(c.molecules(1).mol_name.trimmed(), "a");
    // A phase without molecules leaves the crystal as it was.
    mc::init_mol_crys(c, 0, 3);
    // Only the two header lines are passed. The crystal enters with room for three molecules, and
    // the count must come back as 3, not as 0.
    iof::readn_set_xtal_krl_molec(iofmol_head, 2, c);
    EXPECT_EQ(c.n_molecules, 3);
}

TEST(IofMolecBlocks, FailuresKeepTheFirstAndTheMoleculesRead) {
    const io_test::scoped_err_form keep_form;
    const molc_test::scoped_err_molec keep_molec;
    iof::init_err_form();
    // The second block announces two atoms and supplies one, so reading fails after the first
    // molecule is complete. That molecule stays in the crystal and is counted; the broken one is
    // not.
    auto c = iofmol_molec(iofmol_with({"MOLE 1 a C", "A C 0 0 0", "MOLE 2 b C", "B C 0 0 0"}));
    EXPECT_TRUE(iof::err_form);
    EXPECT_NE(iof::err_form_mess.trimmed().find("Error reading Molecule information!"), std::string::npos);
    EXPECT_EQ(c.n_molecules, 1);
    // An earlier failure stays the one reported after a good molecule.
    iof::set_err_form("the first failure");
    c = iofmol_molec(iofmol_with({"MOLE 1 a C", "A C 0 0 0"}));
    EXPECT_EQ(iof::err_form_mess.trimmed(), "the first failure");
    EXPECT_EQ(c.n_molecules, 1);
    // More phase lines than the table holds, phases outside 1..20.
    lines_type many = iofmol_head;
    for (int k = 1; k <= 22; ++k) many.push_back("phase_" + std::to_string(k));
    iof::init_err_form();
    iof::readn_set_xtal_krl_molec(many, static_cast<int>(many.size()), c, 1, "many.krl");
    EXPECT_EQ(iof::err_form_mess.trimmed(), "More than 21 phase lines for the molecule blocks: line 24 of file many.krl");
    // 0 and 21 are the values just outside the permitted range. The error state is cleared in each
    // pass; otherwise the first failure would make the later passes succeed by itself.
    for (int phase : {0, 21, -4}) {
        iof::init_err_form();
        iof::readn_set_xtal_krl_molec(iofmol_head, 2, c, phase);
        EXPECT_TRUE(iof::err_form) << phase;
    }
    // Points of XYZ_FRAME on one line.
    iof::init_err_form();
    c = iofmol_molec(iofmol_with({"MOLE 1 a C", "A C 0 0 0", "XYZ_FRAME 0.1 0 0  0.2 0 0  0 0 0"}));
    EXPECT_TRUE(iof::err_form);
    EXPECT_NE(iof::err_form_mess.trimmed().find("line 5"), std::string::npos);
    // The atoms were read before the frame failed, so the molecule exists and can be inspected,
    // but it must not count as placed.
    EXPECT_FALSE(c.molecules(1).positioned);
}

TEST(IofMolecFrontEnd, FilesListsAndPlacement) {
    const io_test::scoped_err_form keep_form;
    const molc_test::scoped_err_molec keep_molec;
    krsl_test::scoped_folder dir;
    iof::molecular_crystal_type c;
    iof::readn_set_xtal_structure_molcr(dir.path("missing.krl"), c);
    EXPECT_EQ(iof::err_form_mess.trimmed(), "The file " + dir.path("missing.krl") + " contains nothing");
    // The lines of a file list; a free atom and a molecule marked as placed.
    iof::file_list_type fl;
    const lines_type lines = iofmol_with({"Atom Fe1 Fe 0.1 0.2 0.3", "MOLE 1 a C", "A C 0 0 0"});
    // The array is indexed from 1 while the vector starts at 0, hence the shift by one in the
    // copy. The line count is a separate member and has to be set as well.
    fl.line.allocate(1, static_cast<long>(lines.size()));
    for (std::size_t k = 0; k < lines.size(); ++k) fl.line(static_cast<long>(k) + 1) = lines[k];
    fl.nlines = static_cast<int>(lines.size());
    // The name given does not exist as a file: a list that already holds lines is used in its
    // place. No init_err_form stands between this call and the failed one above, so the front end
    // has to drop the old error itself, unlike the block reader, which keeps it.
    iof::readn_set_xtal_structure_molcr("no such file", c, "krl", std::nullopt, nullptr, &fl);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(c.n_free_atoms, 1);
    EXPECT_EQ(c.free_atoms(1).label.trimmed(), "Fe1");
    ASSERT_EQ(c.n_molecules, 1);
    // The block has no frame line. The block reader alone leaves such a molecule unplaced; the
    // front end marks it as positioned.
    EXPECT_TRUE(c.molecules(1).positioned);
    // An empty file list receives the file's lines.
    krsl_test::spit(dir.path("m.krl"), "Cell 5 6 7 90 90 90\nSpgr P 1\nMOLE 1 a C\nA C 0 0 0\n");
    iof::file_list_type empty;
    // The crystal still holds the free atom of the previous read. The count of 0 checked below
    // shows that a new read replaces the contents and does not add to them.
    iof::readn_set_xtal_structure_molcr(dir.path("m.krl"), c, std::nullopt, std::nullopt, nullptr, &empty);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(empty.nlines, 4);
    EXPECT_EQ(c.n_free_atoms, 0);
}

// The atoms of a crystal in fractional coordinates.
mc::atom_list_type iofmol_atoms(const iof::molecular_crystal_type& c) {
    mc::atom_list_type l;
    // Cleared first so that the check after the conversion reports this conversion only. That
    // check is an EXPECT because a fatal ASSERT returns without a value and cannot be used in a
    // function that returns the list.
    mc::init_err_molec();
    mc::molcrys_to_atomlist(c, l);
    EXPECT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
    return l;
}

// The coordinates are fractional, so the distance has to go through the cell; a plain difference
// of coordinates would not be a length. Indices i and j count from 1.
float iofmol_distance(const iof::molecular_crystal_type& c, const mc::atom_list_type& l, int i, int j) {
    return molc_test::cell_distance(c.cell, v3(l.atoms(i).x(1), l.atoms(i).x(2), l.atoms(i).x(3)),
                                    v3(l.atoms(j).x(1), l.atoms(j).x(2), l.atoms(j).x(3)));
}

TEST(IofMolecBenzene, ShippedExampleExpandsAndReadsBack) {
    const io_test::scoped_err_form keep_form;
    const molc_test::scoped_err_molec keep_molec;
    const std::string example = std::string(KRSL_FIXTURE_DIR) + "/../../examples/benzene_molecule.krl";
    iof::molecular_crystal_type c;
    iof::readn_set_xtal_structure_molcr(example, c);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(c.n_molecules, 1);
    const mc::molecule_type& benzene = c.molecules(1);
    EXPECT_EQ(benzene.coord_kind.str(), "Z");
    EXPECT_TRUE(benzene.positioned);
    const mc::atom_list_type l = iofmol_atoms(c);
    ASSERT_EQ(l.natoms, 12);
    // Atoms 1 to 6 are the carbon ring and k + 6 is the hydrogen on carbon k. The remainder closes
    // the ring: k = 6 gives neighbour 1. For the opposite carbon, k = 1 gives 4 and k = 6 gives 3;
    // across a regular hexagon that distance is twice the side, 2 x 1.39 = 2.78.
    for (int k = 1; k <= 6; ++k) {
        EXPECT_NEAR(iofmol_distance(c, l, k, k % 6 + 1), 1.39f, 1e-4) << "C" << k;
        EXPECT_NEAR(iofmol_distance(c, l, k, k + 6), 1.09f, 1e-4) << "H" << k;
        EXPECT_NEAR(iofmol_distance(c, l, k, (k + 2) % 6 + 1), 2.78f, 2e-4) << "para " << k;
    }
    // Atom 1 sits at the centre given.
    EXPECT_NEAR(l.atoms(1).x(1), 0.5f, 1e-6);
    // Written and read back: the same crystal.
    krsl_test::scoped_folder dir;
    const std::string out = dir.path("benzene_out.krl");
    const int lun = krsl_text_records::find_free_unit();
    // The unit must be open before the writer is called and closed before the file is read back,
    // so that the whole text has reached the file.
    ASSERT_EQ(krsl_text_records::open_unit(lun, out, "replace"), 0);
    iof::write_krl_molcrys(lun, c, "benzene written back");
    krsl_text_records::close_unit(lun);
    iof::molecular_crystal_type back;
    iof::readn_set_xtal_structure_molcr(out, back);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed() << "\n" << krsl_test::slurp(out);
    ASSERT_EQ(back.n_molecules, 1);
    const mc::atom_list_type lb = iofmol_atoms(back);
    ASSERT_EQ(lb.natoms, 12);
    for (int k = 1; k <= 12; ++k) {
        EXPECT_EQ(lb.atoms(k).label, l.atoms(k).label);
        // Coordinates pass through decimal text and are expanded again from the molecule, so they
        // agree within a tolerance only. Labels and the biso values must come back exactly.
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(lb.atoms(k).x(i), l.atoms(k).x(i), 2e-5) << k << i;
        EXPECT_EQ(lb.atoms(k).biso, l.atoms(k).biso);
    }
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(back.cell.cell_par(i), c.cell.cell_par(i), 1e-5);
}

TEST(IofMolecWriters, EveryFieldReadsBack) {
    const io_test::scoped_err_form keep_form;
    const molc_test::scoped_err_molec keep_molec;
    iof::molecular_crystal_type c;
    mc::init_mol_crys(c, 1, 2);
    // A beta angle of 100 degrees makes the axes oblique, which the orthogonal cells of the other
    // tests do not cover.
    krsl_crystal_metrics::set_crystal_cell(v3(5, 6, 7), v3(90, 100, 90), c.cell);
    krsl_crystallographic_symmetry::set_spacegroup("P 1 21/c 1", c.space_group);
    c.free_atoms(1).label = "Fe1";
    c.free_atoms(1).chem_symbol = "Fe";
    c.free_atoms(1).scatt_symbol = "Fe3+";
    c.free_atoms(1).x(1) = 0.1f;
    c.free_atoms(1).occ = 1.0f;
    mc::molecule_type m = molc_test::make_molecule("two words", 'C', {{"C1", "C", 0, 0, 0}, {"O1", "O", 1.2f, 0, 0}, {"H1", "H", -0.5f, 0.9f, 0.1f}});
    m.positioned = true;
    m.angle_kind = "E";
    m.tls_kind = "TLS";
    m.centre = v3(0.25f, 0.5f, 0.75f);
    m.centre_mult = v3(1, 0, 1);
    m.angles = v3(10, 20, 30);
    m.angles_mult = v3(0, 1, 0);
    // Each of the six elements gets its own value, for example 0.06 and 0.12 for k = 6, so
    // elements written or read in the wrong order would not match.
    for (int k = 1; k <= 6; ++k) {
        m.tls_t(k) = 0.01f * static_cast<float>(k);
        m.tls_l(k) = 0.02f * static_cast<float>(k);
        m.tls_l_mult(k) = 1.0f;
    }
    // The value at (2,3) and the multiplier at (3,1) have nothing at their mirrored places, so a
    // transposed matrix would be noticed.
    m.tls_s(2, 3) = 0.5f;
    m.tls_s_mult(3, 1) = 1.0f;
    // The atom is the second index here and in the coordinate multipliers: atom 2 is linked to
    // atom 1, and the next line marks coordinate 2 of atom 3.
    m.atom_links(1, 2) = 1;
    m.atom_coords_mult(2, 3) = 1.0f;
    m.atom_occ_mult(3) = 0.5f;
    m.atom_biso(2) = 2.5f;
    c.molecules(1) = m;
    c.molecules(2) = molc_test::make_molecule("bare", 'S', {{"X", "DU", 1, 90, 45}});
    krsl_test::scoped_folder dir;
    const std::string out = dir.path("w.krl");
    const int lun = krsl_text_records::find_free_unit();
    ASSERT_EQ(krsl_text_records::open_unit(lun, out, "replace"), 0);
    iof::write_krl_molcrys(lun, c);
    krsl_text_records::close_unit(lun);
    const std::vector<std::string> text = krsl_test::lines_of(krsl_test::slurp(out));
    bool codes_line = false;
    for (const auto& l : text)
        if (l.find("! Refinemencodes") != std::string::npos) {
            codes_line = true;
            // The position counts from 0, so 62 characters stand before the remark. The flag set
            // above makes the test fail if no such line is written, since the loop alone would
            // then check nothing.
            EXPECT_EQ(l.find(" ! Refinemencodes"), 62u) << l;
        }
    EXPECT_TRUE(codes_line);
    iof::molecular_crystal_type back;
    iof::init_err_form();
    iof::readn_set_xtal_structure_molcr(out, back);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed() << "\n" << krsl_test::slurp(out);
    ASSERT_EQ(back.n_free_atoms, 1);
    EXPECT_EQ(back.free_atoms(1).chem_symbol.str(), "Fe");
    EXPECT_NEAR(back.free_atoms(1).x(1), 0.1f, 1e-6);
    ASSERT_EQ(back.n_molecules, 2);
    const mc::molecule_type& r = back.molecules(1);
    EXPECT_EQ(r.mol_name.trimmed(), "two words");
    EXPECT_EQ(r.coord_kind.str(), "C");
    EXPECT_EQ(r.angle_kind.str(), "E");
    EXPECT_EQ(r.tls_kind.str(), "TLS");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(r.centre(i), m.centre(i), 1e-5);
        EXPECT_EQ(r.centre_mult(i), m.centre_mult(i));
        EXPECT_NEAR(r.angles(i), m.angles(i), 1e-5);
        EXPECT_EQ(r.angles_mult(i), m.angles_mult(i));
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(r.tls_s(i, j), m.tls_s(i, j), 1e-5);
            EXPECT_EQ(r.tls_s_mult(i, j), m.tls_s_mult(i, j));
        }
    }
    mc::mat3_sp e;
    // The angles of m were assigned directly and no matrix was built from them, so the reference
    // is computed here from the same three angles instead of being taken from m.
    mc::set_euler_matrix('E', 10, 20, 30, e);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(r.euler_matrix(i, j), e(i, j), 1e-5);
    for (int k = 1; k <= 6; ++k) {
        EXPECT_NEAR(r.tls_t(k), m.tls_t(k), 1e-5);
        EXPECT_NEAR(r.tls_l(k), m.tls_l(k), 1e-5);
        EXPECT_EQ(r.tls_l_mult(k), m.tls_l_mult(k));
    }
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(r.atom_label(k), m.atom_label(k));
        EXPECT_EQ(r.atom_species(k), m.atom_species(k));
        EXPECT_EQ(r.atom_biso(k), m.atom_biso(k));
        EXPECT_EQ(r.atom_occ(k), m.atom_occ(k));
        EXPECT_EQ(r.atom_occ_mult(k), m.atom_occ_mult(k));
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(r.atom_coords(i, k), m.atom_coords(i, k), 1e-5);
            EXPECT_EQ(r.atom_links(i, k), m.atom_links(i, k));
            EXPECT_EQ(r.atom_coords_mult(i, k), m.atom_coords_mult(i, k));
        }
    }
    // The second molecule had neither angle convention nor thermal word.
    EXPECT_EQ(back.molecules(2).coord_kind.str(), "S");
    EXPECT_EQ(back.molecules(2).angle_kind.str(), "P");
    EXPECT_EQ(back.molecules(2).atom_species(1).trimmed(), "DU");
    // The free atoms alone, and without any.
    iof::molecular_crystal_type none;
    mc::init_mol_crys(none, 0, 1);
    none.molecules(1) = c.molecules(2);
    const std::string o2 = dir.path("o.krl");
    ASSERT_EQ(krsl_text_records::open_unit(lun, o2, "replace"), 0);
    // Both writers append to the same open unit, so the order of the calls fixes the order of the
    // lines checked below. The unit number is free for reuse because the earlier file was closed.
    iof::write_atoms_krl_molx_orig(none, lun);
    iof::write_atoms_krl_molx(none, lun);
    krsl_text_records::close_unit(lun);
    const std::vector<std::string> t2 = krsl_test::lines_of(krsl_test::slurp(o2));
    ASSERT_GE(t2.size(), 3u);
    EXPECT_EQ(t2[0], "!  No atoms ...");
    EXPECT_EQ(t2[1], "");
    EXPECT_EQ(t2[2].substr(0, 5), "MOLEX");
}

} // namespace

namespace {

// A crystal without free atoms: the whole-file writer goes from the group
// line straight to the molecule blocks, with no "No atoms" line between.
TEST(IofMolecWriters, CrystalWithoutFreeAtoms) {
    iof::molecular_crystal_type c;
    mc::init_mol_crys(c, 0, 1);
    krsl_crystal_metrics::set_crystal_cell(v3(5, 6, 7), v3(90, 90, 90), c.cell);
    krsl_crystallographic_symmetry::set_spacegroup("P 1", c.space_group);
    c.molecules(1) = molc_test::make_molecule("one", 'C', {{"C1", "C", 0, 0, 0}});
    krsl_test::scoped_folder dir;
    const std::string out = dir.path("m.krl");
    const int lun = krsl_text_records::find_free_unit();
    ASSERT_EQ(krsl_text_records::open_unit(lun, out, "replace"), 0);
    iof::write_krl_molcrys(lun, c, "no free atoms");
    krsl_text_records::close_unit(lun);
    const std::vector<std::string> text = krsl_test::lines_of(krsl_test::slurp(out));
    // Guards the fixed indices that follow; a short file ends the test here instead of reading
    // past the end of the vector.
    ASSERT_GE(text.size(), 9u);
    EXPECT_EQ(text[0], "TITLE no free atoms");
    EXPECT_EQ(text[5].substr(0, 6), "Spgr  ");
    EXPECT_EQ(text[6], "");
    EXPECT_EQ(text[7].substr(0, 5), "MOLEX");
    for (const auto& l : text) EXPECT_EQ(l.find("No atoms"), std::string::npos) << l;
}

} // namespace

namespace {

// A Z-matrix molecule of more than 999 atoms: the atom count and the links
// outgrow the fields kept for smaller molecules and still read back, each
// atom linked to the three before it.
TEST(IofMolecWriters, MoleculeBeyondNineHundredNinetyNineAtomsReadsBack) {
    const io_test::scoped_err_form keep_form;
    const molc_test::scoped_err_molec keep_molec;
    constexpr int n = 1205;
    std::vector<molc_test::atom_spec> atoms;
    // In a Z-matrix the three numbers are distance, angle and torsion. A torsion needs three
    // earlier atoms, so it is 0 up to atom 3 and 60 from atom 4 on.
    for (int k = 1; k <= n; ++k) atoms.push_back({"C" + std::to_string(k), "C", 1.5f, 109.5f, k > 3 ? 60.0f : 0.0f});
    iof::molecular_crystal_type c;
    mc::init_mol_crys(c, 0, 1);
    krsl_crystal_metrics::set_crystal_cell(v3(50, 60, 70), v3(90, 90, 90), c.cell);
    krsl_crystallographic_symmetry::set_spacegroup("P 1", c.space_group);
    mc::molecule_type m = molc_test::make_molecule("chain", 'Z', atoms);
    // The limit keeps each link on an existing atom: atom 2 links to 1, atom 3 to 2 and 1, and
    // from atom 4 on there are three links, such as 3, 2 and 1.
    for (int k = 2; k <= n; ++k)
        for (int i = 1; i <= std::min(3, k - 1); ++i) m.atom_links(i, k) = k - i;
    // The last atom links to 1204, 1203 and 1202, so this multiplier has to be found again on a
    // line where all three links have four digits.
    m.atom_occ_mult(n) = 1.0f;
    c.molecules(1) = m;
    krsl_test::scoped_folder dir;
    const std::string out = dir.path("chain.krl");
    const int lun = krsl_text_records::find_free_unit();
    ASSERT_EQ(krsl_text_records::open_unit(lun, out, "replace"), 0);
    iof::write_krl_molcrys(lun, c);
    krsl_text_records::close_unit(lun);
    iof::molecular_crystal_type back;
    iof::init_err_form();
    iof::readn_set_xtal_structure_molcr(out, back);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(back.n_molecules, 1);
    const mc::molecule_type& r = back.molecules(1);
    ASSERT_EQ(r.n_atoms, n);
    EXPECT_TRUE(molc_test::same_atoms(r, m));
    // These atoms straddle the change in width. Atom 1000 still links to 999, 998 and 997, while
    // atom 1001 is the first with a four-digit link, 1000.
    for (const int k : {999, 1000, 1001, n})
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.atom_links(i, k), k - i) << k;
    EXPECT_EQ(r.atom_occ_mult(n), 1.0f);
}

} // namespace
