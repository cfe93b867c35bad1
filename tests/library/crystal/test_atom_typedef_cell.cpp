// The atoms of the whole cell (krsl_atom_typedef): the record and its
// conversions, the expansion of a list to the cell, labels of atom pairs,
// the positions of every atom with their multiplicities, and the lists of
// equivalent positions.  Groups are built from Hall symbols.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crystal/KRSL_Atom_TypeDef.h"
#include "library/crystal/test_crystal_metrics_support.h"
#include "library/test_crystallographic_symmetry_groups.h"
#include "library/test_support.h"

namespace atd = krsl_atom_typedef;
namespace crys = krsl_crystal_metrics;
namespace symm = krsl_crystallographic_symmetry;
namespace ktr = krsl_text_records;

namespace {

struct keep_state {
    krsl_test::scoped_value<bool, ktr::message_text> pair{atd::err_atmd, atd::err_atmd_mess};
    krsl_test::keep_symmetry_state symmetry;
    krsl_test::keep_crys_state cells;
};

symm::space_group_type group_of(const std::string& hall) {
    const krsl_test::built_group b = krsl_test::from_hall(hall);
    EXPECT_FALSE(b.error) << hall << ": " << b.message;
    return b.group;
}

// A list of atoms: label and position of each, occupancy 1.
atd::atom_list_type atoms(std::initializer_list<std::pair<const char*, atd::vec3_sp>> rows) {
    atd::atom_list_type l;
    atd::allocate_atom_list(static_cast<int>(rows.size()), l);
    long i = 0;
    for (const auto& [label, x] : rows) {
        atd::atom_type& a = l.atoms(++i);
        a.label = label;
        a.chem_symbol = std::string(label).substr(0, 2);
        a.x = x;
        a.occ = 1.0f;
        a.charge = static_cast<float>(i);
        a.moment = 0.5f * static_cast<float>(i);
    }
    return l;
}

std::vector<std::string> labels_of(const atd::atom_list_type& l) {
    std::vector<std::string> v;
    for (long i = 1; i <= l.natoms; ++i) v.push_back(l.atoms(i).label.trimmed());
    return v;
}

} // namespace

// ---- the record ---------------------------------------------------------------------------

TEST(AtomsCell, AllocationSizesAndClearing) {
    const keep_state keep;
    atd::atoms_cell_type c;
    atd::allocate_atoms_cell(4, 8, 3.0f, c);
    EXPECT_EQ(c.nat, 32);
    EXPECT_EQ(c.labels.size(), 32);
    EXPECT_EQ(c.neighbours.size(1), 32);  // max(32, nint(0.74048 (3/1.1)^3) = 15)
    EXPECT_EQ(c.translations.size(2), 32);
    EXPECT_EQ(c.distinct_distances.size(), 32 * 32);
    c.distances(3, 7) = 2.5f;
    c.labels(5) = "X";
    c.n_distinct = 11;
    atd::allocate_atoms_cell(4, 8, 6.0f, c);
    EXPECT_EQ(c.neighbours.size(1), 120);  // nint(0.74048 (6/1.1)^3)
    EXPECT_EQ(c.distances(3, 7), 0.0f);
    EXPECT_TRUE(c.labels(5).blank());
    EXPECT_EQ(c.n_distinct, 11);
    // Larger sizes without freeing first: the arrays follow them, so that
    // every atom up to nat has its place.
    atd::allocate_atoms_cell(10, 8, 3.0f, c);
    EXPECT_EQ(c.nat, 80);
    EXPECT_EQ(c.labels.size(), 80);
    EXPECT_EQ(c.xyz.size(2), 80);
    EXPECT_EQ(c.distances.size(1), 80);
    atd::deallocate_atoms_cell(c);
    EXPECT_FALSE(c.xyz.allocated());
    EXPECT_EQ(c.nat, 80);
    // Sizes beyond the record are reported.
    atd::init_err_atmd();
    atd::allocate_atoms_cell(100000, 192, 3.0f, c);
    EXPECT_TRUE(atd::err_atmd);
    EXPECT_EQ(c.nat, 0);
}

TEST(AtomsCell, ConversionsWithAList) {
    const keep_state keep;
    atd::atoms_cell_type c;
    atd::allocate_atoms_cell(2, 1, 1.0f, c);
    c.labels(1) = "O12_3";
    c.labels(2) = "Fe1_1";
    c.xyz(2, 1) = 0.25f;
    c.free_values(10, 2) = 4.0f;
    c.charge(1) = -2.0f;
    c.moment(2) = 3.0f;
    atd::atom_list_type l;
    atd::allocate_atom_list(2, l);
    l.atoms(1).free_values(11) = 9.0f;
    l.atoms(1).biso = 1.5f;
    l.atoms(1).info = "kept";
    atd::atoms_cell_to_list(c, l);
    EXPECT_EQ(l.natoms, 2);
    EXPECT_EQ(l.atoms(1).chem_symbol.view(), "O1");
    EXPECT_EQ(l.atoms(1).occ, 1.0f);
    EXPECT_EQ(l.atoms(1).mult, 1);
    EXPECT_EQ(l.atoms(1).biso, 0.0f);
    EXPECT_EQ(l.atoms(1).x(2), 0.25f);
    EXPECT_EQ(l.atoms(1).charge, -2.0f);
    EXPECT_EQ(l.atoms(1).free_values(11), 9.0f);
    EXPECT_EQ(l.atoms(1).info.trimmed(), "kept");
    EXPECT_EQ(l.atoms(2).free_values(10), 4.0f);
    EXPECT_EQ(l.atoms(2).moment, 3.0f);
    // Back to a record: labels, positions and free values; not the charges.
    l.atoms(1).charge = 7.0f;
    l.atoms(2).x(3) = 0.75f;
    atd::atoms_cell_type d;
    atd::allocate_atoms_cell(2, 1, 1.0f, d);
    d.charge(1) = 5.0f;
    atd::atom_list_to_cell(l, d);
    EXPECT_EQ(d.nat, 2);
    EXPECT_EQ(d.labels(1).trimmed(), "O12_3");
    EXPECT_EQ(d.xyz(3, 2), 0.75f);
    EXPECT_EQ(d.free_values(10, 2), 4.0f);
    EXPECT_EQ(d.charge(1), 5.0f);
    // A target too small is reported and left alone.
    atd::atom_list_type small;
    atd::allocate_atom_list(1, small);
    atd::init_err_atmd();
    atd::atoms_cell_to_list(c, small);
    EXPECT_TRUE(atd::err_atmd);
    EXPECT_EQ(small.natoms, 1);
    atd::atoms_cell_type tiny;
    atd::allocate_atoms_cell(1, 1, 1.0f, tiny);
    atd::init_err_atmd();
    atd::atom_list_to_cell(l, tiny);
    EXPECT_TRUE(atd::err_atmd);
    EXPECT_EQ(tiny.nat, 1);
}

TEST(AtomPairs, LabelsAndTests) {
    EXPECT_EQ(atd::wrt_lab("Fe1_2", "O3_1").view(), "Fe1 O3  ");
    EXPECT_EQ(atd::wrt_lab("Fe1", "O3_1").view(), "Fe1 O3  ");
    EXPECT_EQ(atd::wrt_lab("Cu", "O").view(), "Cu  O   ");
    EXPECT_EQ(atd::wrt_lab("Abcdef_1", "Xy_2").view(), "AbcdXy  ");  // the second part overwrites
    EXPECT_EQ(atd::wrt_lab("Ab_1", "Wxyzuv_3").view(), "Ab  Wxyz");   // cut at 8
    const std::string pair = atd::wrt_lab("Fe1_2", "O3_1").str();
    EXPECT_TRUE(atd::equiv_atm("Fe1_7", "O3_2", pair));
    EXPECT_TRUE(atd::equiv_atm("O3_1", "Fe1_5", pair));
    EXPECT_FALSE(atd::equiv_atm("O3", "Fe1_5", pair));
    EXPECT_FALSE(atd::equiv_atm("O4_1", "Fe1_5", pair));
    EXPECT_TRUE(atd::equiv_atm("_1", "_2", "        "));  // empty parts compare equal
}

// ---- expansion to the cell -------------------------------------------------------------------

TEST(CellExpansion, SitesOccupanciesAndLabels) {
    const keep_state keep;
    atd::atom_list_type out;
    // P-1: the origin is one site of occupancy 2; a general point two atoms.
    const symm::space_group_type p1 = group_of("-P 1");
    atd::atlist1_extencell_atlist2(p1, atoms({{"A", {0, 0, 0}}, {"B", {0.1f, 0.2f, 0.3f}}}), out, false);
    EXPECT_EQ(labels_of(out), (std::vector<std::string>{"A", "B", "B_2"}));
    EXPECT_EQ(out.atoms(1).occ, 2.0f);
    EXPECT_EQ(out.atoms(2).occ, 1.0f);
    EXPECT_NEAR(out.atoms(3).x(1), 0.9f, 1e-6f);
    // Coordinates that reduce to 0.9999995 and 0.0000005 are one site.
    atd::atlist1_extencell_atlist2(p1, atoms({{"E", {5e-7f, 0.5f, 0}}}), out, true);
    EXPECT_EQ(labels_of(out), (std::vector<std::string>{"E"}));
    EXPECT_EQ(out.atoms(1).occ, 2.0f);
    // P 2/m: four copies of a general point, the first unchanged.
    const symm::space_group_type p2m = group_of("-P 2y");
    atd::atom_list_type in = atoms({{"A", {1.1f, 0.2f, 0.3f}}});
    in.atoms(1).mult = 4;
    atd::atlist1_extencell_atlist2(p2m, in, out, true);
    EXPECT_EQ(labels_of(out), (std::vector<std::string>{"A", "A_2", "A_3", "A_4"}));
    EXPECT_NEAR(out.atoms(1).x(1), 0.1f, 1e-6f);
    EXPECT_EQ(out.atoms(1).mult, 4);
    EXPECT_EQ(out.atoms(3).mult, 1);
    // C 2/m: eight positions of a general point in the conventional cell,
    // four in the primitive one; the site 4e (1/4, 1/4, 0) four and two.
    const symm::space_group_type c2m = group_of("-C 2y");
    atd::atlist1_extencell_atlist2(c2m, atoms({{"G", {0.1f, 0.2f, 0.3f}}, {"S", {0.25f, 0.25f, 0}}}), out, true);
    EXPECT_EQ(out.natoms, 12);
    EXPECT_EQ(out.atoms(9).occ, 2.0f);  // S, on a centre of symmetry
    atd::atlist1_extencell_atlist2(c2m, atoms({{"G", {0.1f, 0.2f, 0.3f}}, {"S", {0.25f, 0.25f, 0}}}), out, false);
    EXPECT_EQ(out.natoms, 6);
    EXPECT_EQ(labels_of(out).back(), "S_2");
    // A group built by the constructor whose centre lies off the origin
    // (P n n n, origin choice 1): the primitive set holds the inversion
    // partners too, so a general point has its eight positions in both cells.
    symm::space_group_type pnnn;
    symm::set_spacegroup("48:1", pnnn);
    ASSERT_FALSE(symm::err_symm) << symm::err_symm_mess.trimmed();
    ASSERT_EQ(pnnn.centred, 0);
    atd::atlist1_extencell_atlist2(pnnn, atoms({{"G", {0.1f, 0.2f, 0.3f}}}), out, false);
    EXPECT_EQ(out.natoms, 8);
    atd::atlist1_extencell_atlist2(pnnn, atoms({{"G", {0.1f, 0.2f, 0.3f}}}), out, true);
    EXPECT_EQ(out.natoms, 8);
    // Inactive atoms are left out.
    atd::atom_list_type two = atoms({{"A", {0.1f, 0.2f, 0.3f}}, {"B", {0.3f, 0.1f, 0.2f}}});
    two.atoms(1).active = false;
    atd::atlist1_extencell_atlist2(p1, two, out, true);
    EXPECT_EQ(labels_of(out), (std::vector<std::string>{"B", "B_2"}));
}

// ---- positions of the cell -------------------------------------------------------------------

class CellPositions : public krsl_test::folder_test {};

TEST_F(CellPositions, MultiInBothCells) {
    const keep_state keep;
    atd::atoms_cell_type c;
    atd::allocate_atoms_cell(2, 8, 1.0f, c);
    const symm::space_group_type p2m = group_of("-P 2y");
    atd::atom_list_type l = atoms({{"A", {1.2f, 0.2f, 0.3f}}, {"O", {0, 0, 0}}});
    atd::multi(6, false, false, p2m, l, c);
    EXPECT_EQ(c.nat, 5);
    EXPECT_EQ(c.labels(1).trimmed(), "A_1");
    EXPECT_EQ(c.labels(4).trimmed(), "A_4");
    EXPECT_EQ(c.xyz(1, 1), 1.2f);  // the atom's own position unreduced
    EXPECT_NEAR(c.xyz(1, 2), 0.8f, 1e-6f);
    EXPECT_EQ(c.charge(5), 2.0f);
    EXPECT_EQ(l.atoms(1).mult, 4);
    EXPECT_EQ(l.atoms(2).mult, 1);

    // C 2/m: positions related by the centring are one in the primitive
    // cell and two in the conventional one.
    const symm::space_group_type c2m = group_of("-C 2y");
    atd::atom_list_type g = atoms({{"G", {0.1f, 0.2f, 0.3f}}, {"S", {0.25f, 0.25f, 0}}});
    atd::multi(6, false, false, c2m, g, c);
    EXPECT_EQ(g.atoms(1).mult, 4);
    EXPECT_EQ(g.atoms(2).mult, 2);
    EXPECT_EQ(c.nat, 6);
    const std::string file = path("multi.txt");
    ASSERT_EQ(ktr::open_unit(41, file, "replace"), 0);
    atd::multi(41, true, true, c2m, g, c);
    ktr::close_unit(41);
    EXPECT_EQ(g.atoms(1).mult, 8);
    EXPECT_EQ(g.atoms(2).mult, 4);
    EXPECT_EQ(c.nat, 12);
    const std::string text = krsl_test::slurp(file);
    const std::string head = "\n     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL \n     =============================================== \n\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\n\n => Equivalent positions of atom: S    \n"
                        "       S_1       0.25000   0.25000   0.00000   M =  1.000 Q =  2.000\n"
                        "       S_2       0.75000   0.25000   0.00000   M =  1.000 Q =  2.000\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    // More positions than the record holds: reported, nothing written past it.
    atd::atoms_cell_type small;
    atd::allocate_atoms_cell(1, 3, 1.0f, small);
    atd::init_err_atmd();
    atd::multi(6, false, true, c2m, g, small);
    EXPECT_TRUE(atd::err_atmd);
    EXPECT_EQ(small.nat, 3);
}

TEST_F(CellPositions, LabelsOfManyPositions) {
    const keep_state keep;
    const symm::space_group_type fm3m = group_of("-F 4 2 3");
    ASSERT_EQ(fm3m.multiplicity, 192);
    atd::atoms_cell_type c;
    atd::allocate_atoms_cell(1, 192, 1.0f, c);
    atd::atom_list_type l = atoms({{"O1", {0.11f, 0.23f, 0.37f}}});
    atd::multi(6, false, true, fm3m, l, c);
    EXPECT_EQ(l.atoms(1).mult, 192);
    EXPECT_EQ(c.labels(10).trimmed(), "O1_10");
    EXPECT_EQ(c.labels(100).trimmed(), "O1_100");
    atd::multi(6, false, false, fm3m, l, c);
    EXPECT_EQ(l.atoms(1).mult, 48);
}

TEST_F(CellPositions, EquivalentPositionLists) {
    const keep_state keep;
    const symm::space_group_type p1 = group_of("-P 1");
    crys::crystal_cell_type cell;
    crys::set_crystal_cell({4, 5, 6}, {90, 90, 90}, cell);
    atd::atom_equiv_list_type e;
    // 0.0001 and its image 0.9999 are one position.
    atd::set_atom_equiv_list(p1, cell, atoms({{"Na1", {0.0001f, 0.5f, 0}}, {"Cl1", {0.1f, 0.2f, 0.3f}}}), e);
    ASSERT_EQ(e.n_asym, 2);
    EXPECT_EQ(e.atoms(1).mult, 1);
    EXPECT_EQ(e.atoms(1).chem_symbol.view(), "Na");
    EXPECT_EQ(e.atoms(2).mult, 2);
    EXPECT_EQ(e.atoms(2).labels(2).trimmed(), "Cl1_2");
    EXPECT_NEAR(e.atoms(2).x(3, 2), 0.7f, 1e-6f);
    // The general position of F m -3 m and its listing.
    const symm::space_group_type fm3m = group_of("-F 4 2 3");
    const std::string file = path("equiv.txt");
    ASSERT_EQ(ktr::open_unit(42, file, "replace"), 0);
    atd::set_atom_equiv_list(fm3m, cell, atoms({{"O1", {1.11f, 0.23f, 0.37f}}}), e, 42);
    ktr::close_unit(42);
    EXPECT_EQ(e.atoms(1).mult, 192);
    EXPECT_NEAR(e.atoms(1).x(1, 1), 0.11f, 1e-6f);
    const std::string text = krsl_test::slurp(file);
    EXPECT_NE(text.find("\n => Equivalent positions of atom: O1                  \n"
                        "                                    x         y         z          Xc        Yc        Zc\n"
                        "       O1_1                     0.11000   0.23000   0.37000     0.44000   1.15000   2.22000\n"),
              std::string::npos)
        << text.substr(0, 600);
}

// ---- merging with peaks ------------------------------------------------------------------------

TEST(MergeWithPeaks, AtomsFirstThenPeaks) {
    const keep_state keep;
    crys::crystal_cell_type cell;
    crys::set_crystal_cell({4, 6, 5}, {90, 90, 90}, cell);
    const symm::space_group_type p1 = group_of("P 1");
    atd::atom_list_type none, merged;
    atd::allocate_atom_list(0, none);
    ktr::array2<float> peaks("peaks", 1, 4, 1, 3);
    const float rows[3][4] = {{0.1f, 0.2f, 0.3f, 0.8f}, {0.5f, 0.5f, 0.5f, 0.6f}, {0.7f, 0.1f, 0.9f, 0.4f}};
    for (long k = 1; k <= 3; ++k)
        for (long i = 1; i <= 4; ++i) peaks(i, k) = rows[k - 1][i - 1];
    // No atoms: the peaks become the list.
    atd::merge_atoms_peaks(cell, none, 3, peaks, p1, merged);
    EXPECT_EQ(labels_of(merged), (std::vector<std::string>{"Pk_1", "Pk_2", "Pk_3"}));
    EXPECT_EQ(merged.atoms(2).chem_symbol.view(), "**");
    EXPECT_EQ(merged.atoms(3).occ, 0.4f);
    EXPECT_EQ(merged.atoms(1).mult, 1);
    EXPECT_TRUE(merged.atoms(1).active);
    // An atom 0.1 angstrom from the first peak: it comes first with the
    // number of the peak as its symbol, and the peak is not added; the
    // other atom and the other peaks follow.
    atd::atom_list_type l = atoms({{"Zn1", {0.8f, 0.8f, 0.8f}}, {"Cu1", {0.1f, 0.2f, 0.32f}}});
    atd::merge_atoms_peaks(cell, l, 3, peaks, p1, merged);
    EXPECT_EQ(labels_of(merged), (std::vector<std::string>{"Cu1", "Zn1", "Pk_3", "Pk_4"}));
    EXPECT_EQ(merged.atoms(1).chem_symbol.view(), " 1");
    EXPECT_EQ(merged.atoms(2).chem_symbol.view(), "Zn");
    EXPECT_EQ(merged.atoms(4).occ, 0.4f);
    // Across the cell edge: 0.999 and 0.001 are 0.008 angstrom apart.
    atd::atom_list_type edge = atoms({{"Na1", {0.999f, 0.5f, 0.5f}}});
    peaks(1, 2) = 0.001f;
    atd::merge_atoms_peaks(cell, edge, 3, peaks, p1, merged);
    EXPECT_EQ(merged.atoms(1).chem_symbol.view(), " 2");
    EXPECT_EQ(merged.natoms, 3);
    // Through a symmetry operator, and the multiplicity of a special peak.
    const symm::space_group_type p2m = group_of("-P 2y");
    peaks(1, 2) = 0.5f;
    atd::atom_list_type image = atoms({{"O1", {0.9f, 0.2f, 0.7f}}});  // the first peak turned by the two-fold axis
    atd::merge_atoms_peaks(cell, image, 3, peaks, p2m, merged);
    EXPECT_EQ(merged.atoms(1).chem_symbol.view(), " 1");
    EXPECT_EQ(merged.atoms(2).mult, 1);  // (1/2, 1/2, 1/2): a centre of symmetry
    EXPECT_EQ(merged.atoms(3).mult, 4);
    // A peak array without its fourth row is reported.
    ktr::array2<float> three("three", 1, 3, 1, 3);
    atd::init_err_atmd();
    atd::merge_atoms_peaks(cell, l, 3, three, p1, merged);
    EXPECT_TRUE(atd::err_atmd);
    EXPECT_EQ(merged.natoms, 0);
}

// ---- lists that do not hold the atoms they count -------------------------------------------------

// A freed list keeps its count without atoms.  Every operation that walks
// a list refuses it through the error pair and leaves its results empty,
// where reading atom 1 of the missing array ended the process before.
TEST_F(CellPositions, ListsWithoutTheirAtomsAreRefused) {
    const keep_state keep;
    crys::crystal_cell_type cell;
    crys::set_crystal_cell({4, 5, 6}, {90, 90, 90}, cell);
    const symm::space_group_type p1 = group_of("-P 1");
    atd::atom_list_type freed = atoms({{"A", {0.1f, 0.2f, 0.3f}}, {"B", {0.3f, 0.2f, 0.1f}}});
    atd::deallocate_atom_list(freed);
    ASSERT_EQ(freed.natoms, 2);
    atd::atom_list_type short_list = atoms({{"A", {0.1f, 0.2f, 0.3f}}});
    short_list.natoms = 3;
    ktr::array2<float> peaks("peaks", 1, 4, 1, 1, 0.5f);
    const std::string file = path("refused.txt");
    atd::atoms_cell_type ca;
    atd::allocate_atoms_cell(2, 2, 1.0f, ca);
    const std::int32_t nat_before = ca.nat;

    struct operation {
        const char* routine;
        std::function<bool(const atd::atom_list_type&)> run;  // true: the results are empty
    };
    const operation operations[] = {
        {"Copy_Atom_List",
         [](const atd::atom_list_type& l) {
             atd::atom_list_type target;
             atd::allocate_atom_list(4, target);
             atd::copy_atom_list(l, target);
             return target.natoms == 0 && !target.atoms.allocated();
         }},
        {"Atom_Uequi_List",
         [&cell](const atd::atom_list_type& l) {
             atd::atom_list_type w = l;
             atd::atom_uequi_list(cell, w);
             return true;
         }},
        {"Write_Atom_List",
         [&](const atd::atom_list_type& l) {
             EXPECT_EQ(ktr::open_unit(43, file, "replace"), 0);
             atd::write_atom_list(l, 0, 43, &cell);
             ktr::close_unit(43);
             return krsl_test::slurp(file).empty();
         }},
        {"Write_Bin_Atom_List",
         [&](const atd::atom_list_type& l) {
             EXPECT_EQ(ktr::open_unit(43, file, "replace", "rewind", "unformatted"), 0);
             atd::write_bin_atom_list(l, 43);
             ktr::close_unit(43);
             return krsl_test::slurp(file).empty();
         }},
        {"AtList1_ExtenCell_AtList2",
         [&p1](const atd::atom_list_type& l) {
             atd::atom_list_type out;
             atd::atlist1_extencell_atlist2(p1, l, out, true);
             return out.natoms == 0;
         }},
        {"Multi",
         [&](const atd::atom_list_type& l) {
             atd::atom_list_type w = l;
             atd::multi(6, false, true, p1, w, ca);
             return ca.nat == nat_before;
         }},
        {"Set_Atom_Equiv_List",
         [&](const atd::atom_list_type& l) {
             atd::atom_equiv_list_type e;
             atd::set_atom_equiv_list(p1, cell, l, e);
             return e.n_asym == 0 && !e.atoms.allocated();
         }},
        {"Merge_Atoms_Peaks",
         [&](const atd::atom_list_type& l) {
             atd::atom_list_type merged;
             atd::merge_atoms_peaks(cell, l, 1, peaks, p1, merged);
             return merged.natoms == 0;
         }},
    };
    for (const operation& op : operations)
        for (const atd::atom_list_type* l : {&freed, &short_list}) {
            const long held = l->atoms.allocated() ? l->atoms.size() : 0;
            atd::init_err_atmd();
            EXPECT_TRUE(op.run(*l)) << op.routine;
            EXPECT_TRUE(atd::err_atmd) << op.routine;
            EXPECT_EQ(atd::err_atmd_mess.trimmed(), " " + std::string(op.routine) + ": the list counts " +
                                                        std::to_string(l->natoms) + " atoms and holds " +
                                                        std::to_string(held));
        }
    // A list that holds its atoms is no error.
    atd::init_err_atmd();
    EXPECT_TRUE(atd::atom_list_holds(atoms({{"A", {0, 0, 0}}}), "any"));
    atd::atom_list_type none;
    EXPECT_TRUE(atd::atom_list_holds(none, "any"));
    EXPECT_FALSE(atd::err_atmd);
}
