// Empirical formulas, molecules and molecular crystals as atom lists, and
// the listings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "library/molecular_crystals/molecular_crystals_support.h"
#include "library/test_support.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"

namespace {

using namespace molc_test;
namespace sct = krsl_scattering_chemical_tables;

// Checks empirical formulas with their weights, the conversion of molecules and crystals into flat
// atom lists, and the text of the listings. Formulas and lists are read back directly; listings go
// through a unit into a temporary file and are compared line by line, since column positions are
// part of what is checked. The list conversions depend on the shared error state of mc, where a
// failure left standing stops a later conversion until init_err_molec() is called. Formulas count
// the unplaced molecules of a crystal, atom lists leave them out.
mc::atom_list_type free_list(const std::vector<std::string>& symbols) {
    mc::atom_list_type l;
    krsl_atom_typedef::allocate_atom_list(static_cast<int>(symbols.size()), l);
    for (std::size_t k = 0; k < symbols.size(); ++k) l.atoms(static_cast<long>(k) + 1).chem_symbol = symbols[k];
    return l;
}

// Compares symbols exactly, so iron has to be asked for as "FE"; a symbol that is not found gives
// 0. The table is set up and removed within the call, so the tests need not load it themselves.
float weight_of(const std::string& symbol) {
    sct::set_chem_info();
    float w = 0.0f;
    for (long z = 1; z <= 108; ++z)
        if (sct::chem_info(z).symbol.trimmed() == symbol) w = sct::chem_info(z).atomic_weight;
    sct::remove_chem_info();
    return w;
}

TEST(MolcFormula, FreeAtomsMoleculesAndCrystals) {
    // The formula is written into a text of given length, so it is trimmed before each comparison.
    std::string f(40, ' ');
    float w = -1.0f;
    // The formula comes out as O before Fe, by atomic number and not in list order, and a count of
    // 1 is written out.
    mc::empiric_formula_fatom(free_list({"Fe", "O", "O", "O"}), f, &w);
    EXPECT_EQ(krsl_text_records::trim(f), "O3Fe1");
    EXPECT_FLOAT_EQ(w, 3.0f * weight_of("O") + weight_of("FE"));
    // Upper and lower case name the same element, so FE and fe add up to Fe2. The weight is
    // optional.
    mc::empiric_formula_fatom(free_list({"FE", "fe", "O"}), f);
    EXPECT_EQ(krsl_text_records::trim(f), "O1Fe2");
    // An unknown symbol adds nothing, but both results are still overwritten: the old formula is
    // blanked and the old weight becomes 0.
    mc::empiric_formula_fatom(free_list({"Xx"}), f, &w);
    EXPECT_EQ(krsl_text_records::trim(f), "");
    EXPECT_EQ(w, 0.0f);
    // The charges in "O2-" and "H1+" are dropped, and their digits are not taken as counts of
    // atoms.
    mc::molecule_type h2o = make_molecule("w", 'C', {{"O1", "O2-", 0, 0, 0}, {"H1", "H", 1, 0, 0}, {"H2", "H1+", 0, 1, 0}});
    mc::empiric_formula_molec(h2o, f, &w);
    EXPECT_EQ(krsl_text_records::trim(f), "H2O1");
    EXPECT_FLOAT_EQ(w, 2.0f * weight_of("H") + weight_of("O"));
    {
        krsl_text_records::fstring<4> shortf;
        mc::empiric_formula_molec(h2o, shortf);
        EXPECT_EQ(shortf.str(), "H2O1");
        // A text that is too short cuts the formula on the right without an error: the final 1 is
        // lost.
        krsl_text_records::fstring<3> cut;
        mc::empiric_formula_molec(h2o, cut);
        EXPECT_EQ(cut.str(), "H2O");
    }
    // In a crystal, O2- counts as oxygen as in one molecule; unplaced
    // molecules count too.
    mc::molecular_crystal_type c;
    // One free atom and two molecules: the free Fe and the Fe3+ of the second molecule together
    // make Fe2.
    mc::init_mol_crys(c, 1, 2);
    c.free_atoms(1).chem_symbol = "Fe";
    c.molecules(1) = h2o;
    c.molecules(2) = make_molecule("fe", 'C', {{"Fe1", "Fe3+", 0, 0, 0}});
    mc::empiric_formula_molcrys(c, f, &w);
    EXPECT_EQ(krsl_text_records::trim(f), "H2O1Fe2");
    mc::molecule_type big = make_molecule("c", 'C', {});
    // No atoms give a blank formula, which replaces the one left in f by the crystal.
    mc::empiric_formula_molec(big, f, &w);
    EXPECT_EQ(krsl_text_records::trim(f), "");
}

TEST(MolcAtomList, MoleculesAndCrystals) {
    const scoped_err_molec keep;
    const mc::crystal_cell_type cell = monoclinic_cell();
    mc::molecule_type fm = make_molecule("f", 'F', {{"Fe1", "Fe3+", 0.1f, 0.2f, 0.3f}, {"O1", "O", 0.2f, 0.2f, 0.3f}, {"O2", "O", 0.1f, 0.3f, 0.3f}});
    fm.atom_coords_mult(2, 2) = 1.0f;
    fm.atom_occ(3) = 0.5f;
    mc::atom_list_type l;
    mc::init_err_molec();
    // Already fractional, so no cell is needed. Fe3+ is split into the element Fe and the full
    // scattering symbol; multiplicity, sigmas and thermal kind, which the molecule was not given
    // here, get default values.
    mc::molec_to_atomlist(fm, l);
    ASSERT_FALSE(mc::err_molec);
    ASSERT_EQ(l.natoms, 3);
    EXPECT_EQ(l.atoms(1).chem_symbol.str(), "Fe");
    EXPECT_EQ(l.atoms(1).scatt_symbol.trimmed(), "Fe3+");
    EXPECT_EQ(l.atoms(2).x(1), 0.2f);
    EXPECT_EQ(l.atoms(2).x_mlt(2), 1.0f);
    EXPECT_EQ(l.atoms(3).occ, 0.5f);
    EXPECT_EQ(l.atoms(3).mult, 1);
    EXPECT_TRUE(l.atoms(3).active);
    EXPECT_EQ(l.atoms(3).x_sigma(1), 0.0f);
    EXPECT_EQ(l.atoms(3).thermal_kind.trimmed(), "isotr");
    // Cartesian without a cell: refused; lower case: nothing converted; Z.
    mc::molecule_type w = water();
    // The list still holds three atoms from the call before, so a count of 0 shows that a refusal
    // empties it.
    mc::molec_to_atomlist(w, l);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "You need the Cell_Type on this routine");
    EXPECT_EQ(l.natoms, 0);
    mc::init_err_molec();
    mc::molec_to_atomlist(w, l, "f");
    ASSERT_EQ(l.natoms, 3);
    EXPECT_EQ(l.atoms(2).x(1), w.atom_coords(1, 2));
    // The blank before Z is ignored. In this description the second value of the third atom is its
    // bond angle, here H-O-H.
    mc::molec_to_atomlist(w, l, " Z");
    ASSERT_FALSE(mc::err_molec);
    EXPECT_NEAR(l.atoms(3).x(2), 104.52f, 1e-3);
    EXPECT_EQ(w.coord_kind.str(), "C");  // the molecule is left as it was
    // A failure left standing ends a call that converts.
    mc::set_err_molec("earlier");
    // Without init_err_molec() this call gives an empty list, although the same call succeeds
    // right after the reset below.
    mc::molec_to_atomlist(w, l, "S");
    EXPECT_EQ(l.natoms, 0);
    mc::init_err_molec();
    mc::molec_to_atomlist(w, l, "S");
    EXPECT_EQ(l.natoms, 3);
    // A crystal: two free atoms, a placed molecule of three, an unplaced one.
    mc::molecular_crystal_type c;
    mc::init_mol_crys(c, 2, 2);
    c.cell = cell;
    c.free_atoms(1).label = "Na";
    c.free_atoms(2).label = "Cl";
    c.molecules(1) = water();
    c.molecules(1).positioned = true;
    c.molecules(1).centre = v3(0.5f, 0.5f, 0.5f);
    c.molecules(2) = methane();
    // Free atoms come first, so the water starts at atom 3. Methane is not marked as positioned
    // and is skipped, which gives 2 + 3 = 5 atoms.
    mc::molcrys_to_atomlist(c, l);
    ASSERT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
    ASSERT_EQ(l.natoms, 5);
    EXPECT_EQ(l.atoms(2).label.trimmed(), "Cl");
    EXPECT_EQ(l.atoms(3).label.trimmed(), "O1");
    EXPECT_NEAR(l.atoms(3).x(1), 0.5f, 1e-6);
    // The O-H distance does not depend on where the molecule is placed or how it is turned.
    // Measured through the monoclinic cell, it shows that the conversion to fractional coordinates
    // respects the oblique axes.
    EXPECT_NEAR(cell_distance(cell, v3(l.atoms(3).x(1), l.atoms(3).x(2), l.atoms(3).x(3)),
                              v3(l.atoms(4).x(1), l.atoms(4).x(2), l.atoms(4).x(3))),
                0.9572f, 1e-5);
}

// The unit is closed before the file is read, so that buffered lines are in it; the folder lives
// until the lines have been returned.
std::vector<std::string> listing(const std::function<void(int)>& write) {
    krsl_test::scoped_folder dir;
    const std::string file = dir.path("list.txt");
    const int lun = krsl_text_records::find_free_unit();
    krsl_text_records::open_unit(lun, file, "replace");
    write(lun);
    krsl_text_records::close_unit(lun);
    return krsl_test::lines_of(krsl_test::slurp(file));
}

TEST(MolcListing, MoleculeLines) {
    mc::molecule_type m = make_molecule("ring", 'C', {{"ring_carbon1", "C", 0, 0, 0}, {"C2", "C", 1, 0, 0}, {"C3", "C", 0, 1, 0}, {"X", "DU", 4, 4, 4}});
    const std::vector<std::string> a = listing([&](int u) { mc::write_molecule(m, u); });
    // Stops the test before the fixed indices below can run past the end.
    ASSERT_GE(a.size(), 12u);
    EXPECT_EQ(a[0], "");
    EXPECT_EQ(a[2], " =>  MOLECULE of name :  ring");
    EXPECT_EQ(a[3], "            Type of Molecular description: CARTESIAN COORDINATES");
    EXPECT_EQ(a[4], "                          Number of atoms:   4");
    EXPECT_EQ(a[5], std::string(28, ' ') + "Atom    Type        XC          YC          ZC    N1  N2  N3 ");
    EXPECT_EQ(a[6].substr(28, 23), "ring_carbon1          C");
    // The dummy atom is left out of the sum and of the division.
    bool centre = false;
    // The mean over the three carbons is 1/3 in x and y; with the dummy at (4, 4, 4) x would be
    // 5/4. The flag is needed because the comparison inside the loop never runs if the line is
    // absent.
    for (const auto& l : a)
        if (l.find("Geometrical centre") != std::string::npos) {
            centre = true;
            EXPECT_EQ(l, "  => Geometrical centre of molecule ( ring ):   0.33333   0.33333   0.00000");
        }
    EXPECT_TRUE(centre);
    // Placed: angles in degrees and radians, short labels, multiplier lines.
    m.positioned = true;
    m.angle_kind = "P";
    m.angles = v3(90, 0, 0);
    // A single multiplier other than zero is enough to bring out the second line of the atom, and
    // 0.00002 still shows with five decimals.
    m.atom_occ_mult(2) = 0.00002f;
    const std::vector<std::string> b = listing([&](int u) { mc::write_molecule(m, u); });
    bool angles = false, second = false, short_label = false;
    for (std::size_t k = 0; k < b.size(); ++k) {
        if (b[k].find("POLAR") != std::string::npos) {
            angles = true;
            EXPECT_EQ(b[k], "   Orientation POLAR angles (PHI,THE,CHI):    90.00000    0.00000    0.00000 (radians:  1.57080  0.00000  0.00000)");
        }
        // For a placed molecule the label is cut to six characters, "ring_c", to make room for
        // more columns.
        if (b[k].find("ring_c  C") != std::string::npos) {
            short_label = true;
            EXPECT_EQ(b[k].find("ring_ca"), std::string::npos);
        }
        if (b[k].find("C2") != std::string::npos) {
            second = true;
            // The multiplier line directly follows the line of its atom, so there must be a next
            // line to read.
            ASSERT_LT(k + 1, b.size());
            EXPECT_EQ(b[k + 1], std::string(40, ' ') + "     0.00000     0.00000     0.00000" + std::string(12, ' ') +
                                    "     0.00000     0.00002");
        }
    }
    EXPECT_TRUE(angles && second && short_label);
    // Spherical: no centre, the matrix all the same; over 999 atoms: asterisks.
    m.coord_kind = "S";
    const std::vector<std::string> s = listing([&](int u) { mc::write_molecule(m, u); });
    for (const auto& l : s) EXPECT_EQ(l.find("Geometrical"), std::string::npos);
    EXPECT_NE(s.back().find("0.00000"), std::string::npos);
    mc::molecule_type many;
    // The count has a field of three characters, so 999 is the last number that fits.
    mc::init_molecule(many, 1000);
    const std::vector<std::string> n = listing([&](int u) { mc::write_molecule(many, u); });
    EXPECT_EQ(n[4], "                          Number of atoms: ***");
}

TEST(MolcListing, FreeAtomsAndCrystal) {
    mc::molecular_crystal_type c;
    mc::init_mol_crys(c, 1, 1);
    krsl_crystal_metrics::set_crystal_cell(v3(5, 5, 5), v3(90, 90, 90), c.cell);
    krsl_crystallographic_symmetry::set_spacegroup("P 1", c.space_group);
    c.free_atoms(1).label = "Fe1_long_label_x";
    c.free_atoms(1).chem_symbol = "Fe";
    c.free_atoms(1).x(1) = 0.25f;
    c.molecules(1) = water();
    const std::vector<std::string> a = listing([&](int u) { mc::write_free_atoms(c.free_atoms, 1, u); });
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[1], " => Number of Free Atoms:    1");
    EXPECT_EQ(a[4], "    " + std::string(68, '='));
    // The element is written over characters 12 and 13 of a long label: in "Fe1_long_label_x" the
    // "be" becomes "Fe", and the rest of the label stays.
    EXPECT_EQ(a[5].substr(0, 31), "    Fe1_long_laFel_x     0.2500");
    const std::vector<std::string> b = listing([&](int u) { mc::write_molecular_crystal(c, u); });
    bool free_block = false, mol = false;
    // Both blocks are searched for in the whole listing, so their order and exact position are
    // left open.
    for (const auto& l : b) {
        free_block = free_block || l.find("Number of Free Atoms") != std::string::npos;
        mol = mol || l.find("MOLECULE of name :  water") != std::string::npos;
    }
    EXPECT_EQ(b[2], "      Molecular Crystal Information  ");
    EXPECT_TRUE(free_block && mol);
}

} // namespace
