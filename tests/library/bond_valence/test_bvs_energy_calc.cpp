// krsl_bvs_energy_calc: species keys and lists, pair tables, bond-valence
// sums with their report and summary file, and the cost functions.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bond_valence/KRSL_BVS_Energy_Calc.h"
#include "bond_valence/KRSL_BVSpar.h"
#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "geometry/KRSL_Geometry_Calc.h"
#include "library/test_support.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"

namespace bvc = krsl_bvs_energy_calc;
namespace bvp = krsl_bvspar;
namespace geo = krsl_geometry_calc;
namespace crys = krsl_crystal_metrics;
namespace symm = krsl_crystallographic_symmetry;
namespace atd = krsl_atom_typedef;
namespace ktr = krsl_text_records;
using krsl_math_3d::vec3_sp;

namespace {

// What a test states about one atom. The two texts are bare pointers, so the strings behind them
// must live until fill_record has run; literals do, built labels need an owner.
struct atom_spec {
    const char* label;
    const char* symbol;
    float charge;
    int mult;
    float occ;
};

// Sizes the record to the given atoms and copies their values in. Species, radii and relative
// occupations are not worked out here: species_on_list has to follow, and after it set_table_d0_b
// where bond valences are needed. Values outside atom_spec, such as occ_sigma, are set by the test
// between these steps.
void fill_record(bvc::atoms_conf_list_type& a, const std::vector<atom_spec>& atoms) {
    bvc::allocate_atoms_conf_list(static_cast<int>(atoms.size()), a);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        // The record counts its atoms from 1, the vector from 0.
        atd::atom_type& at = a.atom(static_cast<long>(i) + 1);
        at.label = atoms[i].label;
        at.chem_symbol = atoms[i].symbol;
        at.charge = atoms[i].charge;
        at.mult = atoms[i].mult;
        at.occ = atoms[i].occ;
    }
}

// coord_info by hand: per atom its (neighbour, distance, deviation) slots.
struct slot {
    // Number of the neighbour in the atom list, counted from 1.
    int atom;
    float d;
    // Bonds without a stated deviation get zero, which the report prints as "(   0)" after the
    // distance.
    float sd = 0.0f;
};

// Replaces the global record that the distance search normally fills, so a test can choose its
// bonds freely. Nothing is mirrored: a bond between atoms 1 and 2 must be entered under both, or
// the sum of one of them misses it. The number of lists sets the number of atoms, and an atom
// without neighbours needs an empty list.
void set_neighbours(const std::vector<std::vector<slot>>& nb) {
    geo::coordination_type& c = geo::coord_info;
    const int n = static_cast<int>(nb.size());
    // Starting from 1 keeps the slot dimension at one or more even when every list is empty.
    int maxc = 1;
    for (const auto& v : nb) maxc = std::max(maxc, static_cast<int>(v.size()));
    c.natoms = n;
    c.max_coord = maxc;
    // The arrays outlive each test and may have other bounds, so they are released and allocated
    // again, filled with zeros.
    c.num_neigh.deallocate();
    c.neigh_atom.deallocate();
    c.neigh_dist.deallocate();
    c.neigh_sdist.deallocate();
    c.num_neigh.allocate(1, n, 0);
    c.neigh_atom.allocate(1, maxc, 1, n, 0);
    c.neigh_dist.allocate(1, maxc, 1, n, 0.0f);
    c.neigh_sdist.allocate(1, maxc, 1, n, 0.0f);
    for (int i = 1; i <= n; ++i) {
        const auto& v = nb[static_cast<std::size_t>(i - 1)];
        // Lists may differ in length; slots past this count keep their zeros and do not stand for
        // neighbours.
        c.num_neigh(i) = static_cast<int>(v.size());
        for (int s = 1; s <= static_cast<int>(v.size()); ++s) {
            c.neigh_atom(s, i) = v[static_cast<std::size_t>(s - 1)].atom;
            c.neigh_dist(s, i) = v[static_cast<std::size_t>(s - 1)].d;
            c.neigh_sdist(s, i) = v[static_cast<std::size_t>(s - 1)].sd;
        }
    }
}

// Runs calc_bvs in the folder of the test and hands its report back as lines. The atom record, the
// pair tables and the neighbour record must be ready beforehand; the last two are global state
// that calc_bvs reads by itself.
class BVSReport : public krsl_test::folder_test {
protected:
    // The report of calc_bvs on a file of the folder, as lines.
    std::vector<std::string> report(const bvc::atoms_conf_list_type& a, std::optional<std::string> code,
                                    std::optional<int> n_user = std::nullopt, std::vector<std::string> user = {},
                                    std::string* gii = nullptr) {
        const int lun = ktr::find_free_unit();
        ktr::open_unit(lun, path("report.out"), "replace", "rewind", "formatted", "write");
        // The index text starts as forty blanks, so callers trim it before comparing.
        std::string g(40, ' ');
        // Declared outside the branch because calc_bvs receives a view into this string, which
        // must live until the call returns.
        const std::string fc = code ? path(*code) : std::string();
        if (code)
            bvc::calc_bvs(a, lun, n_user, user, std::string_view(fc), g);
        else
            bvc::calc_bvs(a, lun, n_user, user, std::nullopt, g);
        // Closing the unit brings the buffered text to the file before it is read back.
        ktr::close_unit(lun);
        if (gii) *gii = g;
        return krsl_test::lines_of(krsl_test::slurp(path("report.out")));
    }
};

// The whole line must agree, blanks included.
bool has_line(const std::vector<std::string>& lines, const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}

// Returns the nth line that begins with head, counted from 1, or an empty string if there are
// fewer. Tests use the empty result to show that a line is absent. The counter goes down on
// matching lines alone, because the prefix test stands first in the condition.
std::string line_starting(const std::vector<std::string>& lines, const std::string& head, int nth = 1) {
    for (const std::string& l : lines)
        if (l.rfind(head, 0) == 0 && --nth == 0) return l;
    return std::string();
}

}  // namespace

// ---- keys and species -----------------------------------------------------------------------

TEST(BVSSpecies, KeysFromSymbolAndCharge) {
    // A key is the symbol in capitals followed by the charge rounded to one signed digit, padded
    // with blanks to four characters. Halves round away from zero: 2.5 gives +3 and -0.5 gives -1.
    // A charge that rounds to 0, such as 0.4 or -0.49, gives no key, nor does one of two digits,
    // such as 12 or -10.
    struct kcase {
        const char* symbol;
        float charge;
        bool ok;
        const char* key;
    } cases[] = {{"fe", 2.5f, true, "FE+3"},  {"O", -2.0f, true, "O-2 "}, {"Cl", -0.5f, true, "CL-1"},
                 {"Se", -1.2f, true, "SE-1"}, {"Nh", 1.0f, true, "NH+1"}, {"O", 2.0f, true, "O+2 "},
                 {"Nb", 9.0f, true, "NB+9"},  {"Fe", 0.4f, false, ""},    {"Fe", -0.49f, false, ""},
                 {"U", 12.0f, false, ""},     {"Cl", -10.0f, false, ""}, {"Fe", -2.5f, true, "FE-3"}};
    for (const kcase& c : cases) {
        ktr::fstring<4> key;
        EXPECT_EQ(bvc::species_key(c.symbol, c.charge, key), c.ok) << c.symbol << " " << c.charge;
        if (c.ok) {
            EXPECT_EQ(key.view(), c.key) << c.symbol << " " << c.charge;
        }
    }
    // The row searches below read global tables, so each table is set up before its search and
    // released at the end.
    bvp::set_bvs_table();
    ktr::fstring<4> key;
    bvc::species_key("Nb", 9.0f, key);
    // The charge is part of the key: the same element finds one row with +9 and another with +5.
    EXPECT_EQ(bvp::find_bvs_row(key.view()), 126);
    bvc::species_key("Nb", 5.0f, key);
    EXPECT_EQ(bvp::find_bvs_row(key.view()), 125);
    // No species key reaches the ammonium row of the landscape set.
    bvp::set_bvel_table();
    bvc::species_key("NH", 1.0f, key);
    EXPECT_NE(bvp::find_bvel_row(key.view()), 9);
    bvp::deallocate_bvel_table();
    bvp::deallocate_bvs_table();
}

// Species are listed with the cations first and the anions after them, each group in alphabetical
// order, whatever the order of the atoms. Fe1, O1 and Ca1 thus give CA+2, FE+3 and O-2, and ind(1)
// leads from each atom to its species: 2, 3 and 1.
TEST(BVSSpecies, ListOrderIndicesAndRadii) {
    bvc::atoms_conf_list_type a;
    fill_record(a, {{"Fe1", "Fe", 3.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}, {"Ca1", "Ca", 2.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    ASSERT_EQ(a.n_species, 3);
    EXPECT_EQ(a.n_cations, 2);
    EXPECT_EQ(a.n_anions, 1);
    EXPECT_EQ(a.species(1).view(), "CA+2");
    EXPECT_EQ(a.species(2).view(), "FE+3");
    EXPECT_EQ(a.species(3).view(), "O-2 ");
    EXPECT_EQ(a.atom(1).ind(1), 2);
    EXPECT_EQ(a.atom(2).ind(1), 3);
    EXPECT_EQ(a.atom(3).ind(1), 1);
    EXPECT_FLOAT_EQ(a.radius(3), 1.40f);
    EXPECT_GT(a.radius(2), 0.01f);

    // Fe with 3 and 2, a charge of 2.5 counts as 3; an untabulated ionic radius becomes 0.8.
    fill_record(a, {{"Fe1", "Fe", 3.0f, 1, 1.0f}, {"Fe2", "Fe", 2.0f, 1, 1.0f}, {"Fe3", "Fe", 2.5f, 1, 1.0f},
                    {"Mn1", "Mn", 9.0f, 1, 1.0f}, {"S1", "S", -1.0f, 1, 1.0f}});
    // Five atoms make four species, since Fe3 with 2.5 rounds to +3 and shares FE+3 with Fe1. The
    // order is FE+2, FE+3, MN+9 and S-1, which is why the radii of manganese and sulphur are read
    // at 3 and 4.
    bvc::species_on_list(a, std::nullopt, 30.0f);
    ASSERT_FALSE(bvc::err_conf);
    EXPECT_EQ(a.n_cations, 3);
    EXPECT_EQ(a.species(1).view(), "FE+2");
    EXPECT_EQ(a.species(2).view(), "FE+3");
    EXPECT_EQ(a.atom(3).ind(1), 2);
    EXPECT_FLOAT_EQ(a.radius(3), 0.8f);  // MN+9
    EXPECT_EQ(a.radius(4), 0.0f);        // S-1: not an anion of the sets
    EXPECT_FLOAT_EQ(a.tol, 30.0f);

    // Covalent radii, the soft ones from the ion table.
    fill_record(a, {{"Fe1", "Fe", 3.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}});
    // The first flag turns from ionic to covalent radii and the second asks for the soft ones.
    // Oxygen is species 2 here and gets 1.33 in place of the ionic 1.40.
    bvc::species_on_list(a, std::nullopt, std::nullopt, true, false);
    EXPECT_FLOAT_EQ(a.radius(2), 1.33f);
    bvc::species_on_list(a, std::nullopt, std::nullopt, true, true);
    EXPECT_FLOAT_EQ(a.radius(1), 1.26f);
    bvp::deallocate_ap_table();

    // An empty record is left untouched.
    bvc::atoms_conf_list_type e;
    bvc::allocate_atoms_conf_list(0, e);
    e.tol = 7.0f;
    // With no atoms the call returns before storing anything: the tolerance passed is 50, yet the
    // earlier 7 stays.
    bvc::species_on_list(e, 8, 50.0f);
    EXPECT_FLOAT_EQ(e.tol, 7.0f);
    EXPECT_EQ(e.n_species, 0);
}

// One atom without a valid key stops the whole list. Fe1 alone would be accepted, but 0.4 on the
// second atom rounds to zero, so no species is kept at all. The message names the atom concerned,
// with its label padded by blanks that belong to the expected text.
TEST(BVSSpecies, ChargesWithoutKeyAreRefused) {
    bvc::atoms_conf_list_type a;
    fill_record(a, {{"Fe1", "Fe", 3.0f, 1, 1.0f}, {"Bad", "Fe", 0.4f, 1, 1.0f}});
    bvc::species_on_list(a);
    ASSERT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), " The Atom Bad                 has not charge");
    EXPECT_EQ(a.n_species, 0);
    // A charge of 12 is not taken as missing; it has its own message, which gives the range that a
    // one-digit key can hold.
    fill_record(a, {{"U1", "U", 12.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    ASSERT_TRUE(bvc::err_conf);
    EXPECT_NE(bvc::err_conf_mess.view().find("U1"), std::string_view::npos);
    EXPECT_NE(bvc::err_conf_mess.view().find("outside -9 to +9"), std::string_view::npos);
}

// The list of species is capped at 50. Further kinds are dropped without an error, and their atoms
// are recognised by the species index 0.
TEST(BVSSpecies, AtMostFiftySpecies) {
    // 6 elements x charges 1..9: 54 distinct cation keys; the first 50 met are held.
    const char* el[] = {"Fe", "Mn", "Co", "Ni", "Cr", "Ti"};
    std::vector<atom_spec> atoms;
    std::vector<std::string> labels;
    for (int e = 0; e < 6; ++e)
        for (int q = 1; q <= 9; ++q) labels.push_back(std::string(el[e]) + std::to_string(q));
    // All labels exist before the first pointer is taken, because a growing vector would move its
    // strings and leave earlier pointers dangling. k / 9 picks the element and k % 9 the charge
    // from 1 to 9.
    for (int k = 0; k < 54; ++k) atoms.push_back({labels[static_cast<std::size_t>(k)].c_str(), el[k / 9], 1.0f + static_cast<float>(k % 9), 1, 1.0f});
    bvc::atoms_conf_list_type a;
    fill_record(a, atoms);
    bvc::species_on_list(a);
    ASSERT_FALSE(bvc::err_conf);
    EXPECT_EQ(a.n_species, 50);
    EXPECT_EQ(a.species.size(), 50);
    for (int i = 1; i <= 50; ++i) EXPECT_GT(a.atom(i).ind(1), 0) << i;
    // Species are accepted in the order of the atoms, so the four left over are titanium with the
    // charges 6 to 9.
    for (int i = 51; i <= 54; ++i) EXPECT_EQ(a.atom(i).ind(1), 0) << i;
}

// free_values(1) is the chemical occupation, occ x gen_mult / mult, taken with the multiplicity of
// the atom itself. For A1 this is 0.5 x 8 / 4 = 1 and for B1 1.0 x 8 / 8 = 1. The cell content
// adds mult times this occupation: 4 + 8 = 12.
TEST(BVSSpecies, RelativeOccupationsAreEachAtomsOwn) {
    bvc::atoms_conf_list_type a;
    // occ in the library's convention: chemical occupation x mult / gen_mult.
    fill_record(a, {{"A1", "Fe", 3.0f, 4, 0.5f}, {"B1", "O", -2.0f, 8, 1.0f}});
    bvc::species_on_list(a, 8);
    EXPECT_FLOAT_EQ(a.atom(1).free_values(1), 1.0f);
    EXPECT_FLOAT_EQ(a.atom(2).free_values(1), 1.0f);
    EXPECT_FLOAT_EQ(a.n_atoms_ucell, 12.0f);
    // A half-occupied first atom stays half occupied; the others keep theirs.
    fill_record(a, {{"A1", "Fe", 3.0f, 8, 0.5f}, {"B1", "O", -2.0f, 4, 0.5f}});
    // The deviation is scaled like the occupation. A1 has mult 8 under gen_mult 8, a factor of 1,
    // so 0.02 arrives unchanged in free_values(2). The cell then holds 8 x 0.5 + 4 x 1 = 8 atoms.
    a.atom(1).occ_sigma = 0.02f;
    bvc::species_on_list(a, 8);
    EXPECT_FLOAT_EQ(a.atom(1).free_values(1), 0.5f);
    EXPECT_FLOAT_EQ(a.atom(1).free_values(2), 0.02f);
    EXPECT_FLOAT_EQ(a.atom(2).free_values(1), 1.0f);
    EXPECT_FLOAT_EQ(a.n_atoms_ucell, 8.0f);
    // Without gen_mult the occupations are taken as they are.
    bvc::species_on_list(a);
    EXPECT_FLOAT_EQ(a.atom(2).free_values(1), 0.5f);
}

// ---- pair tables ----------------------------------------------------------------------------------

TEST(BVSPairTables, TabulatedPairsAndTheirMirror) {
    // Each pair is stored both ways round, so a lookup need not know which species is the cation.
    // AL+3 is species 1 and O-2 species 2. Pairs of a species with itself are no bonds and keep d0
    // = 0, the usual b of 0.37 and reference 0.
    bvc::atoms_conf_list_type a;
    fill_record(a, {{"Al1", "Al", 3.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    bvc::set_table_d0_b(a);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    EXPECT_EQ(bvp::table_d0(1, 2), 1.62f);
    EXPECT_EQ(bvp::table_d0(2, 1), 1.62f);
    EXPECT_EQ(bvp::table_b(1, 2), 0.37f);
    EXPECT_EQ(bvp::table_ref(2, 1), 5);
    EXPECT_EQ(bvp::table_d0(1, 1), 0.0f);
    EXPECT_EQ(bvp::table_b(2, 2), 0.37f);
    EXPECT_EQ(bvp::table_ref(1, 1), 0);
    EXPECT_FALSE(bvp::bvs_table.allocated());  // freed after a complete set-up
}

// A missing pair is an error whose message names the cation and the anion. User lines can supply
// it, and they then count as parameters with reference 0. The message depends on where the search
// fails: at an empty cell, at a cation found in no set, or at a pair that the given lines do not
// cover.
TEST(BVSPairTables, MissingParametersAreErrorsUnlessUserLinesGiveThem) {
    bvc::atoms_conf_list_type a;
    // CU+1 has no TE-2 cell: an empty cell is no parameter.
    fill_record(a, {{"Cu1", "Cu", 1.0f, 1, 1.0f}, {"Te1", "Te", -2.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    bvc::set_table_d0_b(a);
    ASSERT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), " Bond-Valence parameters not found for pair: CU+1-TE-2");
    const std::vector<std::string> cu_te = {"Cu+1 Te-2 2.25 0.37"};
    bvc::set_table_d0_b(a, 1, cu_te);
    // The error flag is global and was raised by the call before, so a successful set-up also has
    // to clear it.
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    EXPECT_EQ(bvp::table_d0(1, 2), 2.25f);
    EXPECT_EQ(bvp::table_ref(1, 2), 0);

    // A cation in neither set.
    fill_record(a, {{"Zn1", "Zn", 1.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    bvc::set_table_d0_b(a);
    ASSERT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), " Cation not found on the internal list: ZN+1");
    // Blank lines are passed over, keys may be written in small letters, and a line that ends
    // after d0 takes b = 0.37.
    const std::vector<std::string> zn = {"", "zn+1 o-2 1.70"};
    bvc::set_table_d0_b(a, 2, zn);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    EXPECT_EQ(bvp::table_d0(2, 1), 1.70f);
    EXPECT_EQ(bvp::table_b(2, 1), 0.37f);  // a line without b
    // Given lines but not for every pair: still missing.
    const std::vector<std::string> none = {""};
    // Once lines are given, even empty ones, the cation missing from the sets is no longer
    // reported as such; the complaint is now about the pair.
    bvc::set_table_d0_b(a, 1, none);
    ASSERT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), " Bond-Valence parameters not found for pair: ZN+1-O-2");
}

// The table of the pairs is filled from the internal sets and from the user's lines, and a line
// wins for its own pair while the others keep their tabulated values. The species numbers are 1
// for AL+3, 2 for CU+1, 3 for ZN+1 and 4 for O-2.
TEST(BVSPairTables, UserLinesWinOverTheTables) {
    bvc::atoms_conf_list_type a;
    fill_record(a, {{"Al1", "Al", 3.0f, 1, 1.0f}, {"Cu1", "Cu", 1.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f},
                    {"Zn1", "Zn", 1.0f, 1, 1.0f}});
    bvc::species_on_list(a);  // AL+3, CU+1, ZN+1, O-2
    // ZN+1 sorts after the other two cations; its turn must not undo the
    // override of AL+3 nor be undone by a later tabulated cation.
    const std::vector<std::string> lines = {"O-2 Al+3 1.651 0.38", "ZN+1 O-2 1.70 0.37"};
    // The two species of a line may come in either order, so "O-2 Al+3" sets the same pair as
    // "Al+3 O-2". Its 1.651 replaces the tabulated 1.62.
    bvc::set_table_d0_b(a, 2, lines);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    EXPECT_EQ(bvp::table_d0(1, 4), 1.651f);
    EXPECT_EQ(bvp::table_b(4, 1), 0.38f);
    EXPECT_EQ(bvp::table_ref(1, 4), 0);
    EXPECT_EQ(bvp::table_d0(2, 4), 1.61f);
    EXPECT_EQ(bvp::table_ref(2, 4), 5);
    EXPECT_EQ(bvp::table_d0(3, 4), 1.70f);
}

// Each bad line must be refused with the message for its own defect: two anions, no parameters, a
// species absent from the list, a d0 that is no number, and a b of zero. Zero is refused because b
// divides in exp((d0-d)/b).
TEST(BVSPairTables, BadUserLinesAndSpecies) {
    bvc::atoms_conf_list_type a;
    fill_record(a, {{"Al1", "Al", 3.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}, {"F1", "F", -1.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    const struct {
        const char* line;
        const char* message;
    } cases[] = {{"O-2 F-1 1.5 0.37", "One of the given cations is not found in the atom list"},
                 {"Al+3 O-2", "Cation-Anion D0,b parameters must be provided"},
                 {"Al+3 N-3 1.8", "The given Cation or Anion cannot be found in the atom list"},
                 {"Al+3 O-2 abc 0.37", "Cation-Anion D0,b parameters must be positive numbers: Al+3 O-2 abc 0.37"},
                 {"Al+3 O-2 1.6 0", "Cation-Anion D0,b parameters must be positive numbers: Al+3 O-2 1.6 0"}};
    for (const auto& c : cases) {
        const std::vector<std::string> l = {c.line};
        bvc::set_table_d0_b(a, 1, l);
        ASSERT_TRUE(bvc::err_conf) << c.line;
        EXPECT_EQ(bvc::err_conf_mess.trimmed(), c.message) << c.line;
    }
    // An anion outside the 14 of the sets.
    fill_record(a, {{"Al1", "Al", 3.0f, 1, 1.0f}, {"C1", "C", -4.0f, 1, 1.0f}});
    // Carbon with -4 has a valid key and becomes a species; the refusal comes later, when the pair
    // tables look for its column.
    bvc::species_on_list(a);
    bvc::set_table_d0_b(a);
    ASSERT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), " Anion not found on the internal list: C-4");
    bvc::atoms_conf_list_type empty;
    // The record was never given atoms, so there are no species to pair.
    bvc::set_table_d0_b(empty);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), " The number of different species is zero, tables cannot be set");
    // The set-ups above ended in errors, while the release of the table belongs to a complete one,
    // so it is done here.
    bvp::deallocate_bvs_table();
}

TEST(BVSPairTables, SoftSetPerPairWithFallback) {
    bvc::atoms_conf_list_type a;
    fill_record(a, {{"Ag1", "Ag", 1.0f, 1, 1.0f}, {"Al1", "Al", 3.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    bvc::set_table_d0_b(a, std::nullopt, {}, true);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    EXPECT_EQ(bvp::table_d0(1, 3), 1.78239f);  // AG+1 from the soft set
    EXPECT_EQ(bvp::table_b(1, 3), 0.394f);
    EXPECT_EQ(bvp::table_ref(1, 3), 33);
    EXPECT_EQ(bvp::table_d0(2, 3), 1.62f);  // AL+3: no soft cell, the bond-valence set's
    EXPECT_EQ(bvp::table_ref(2, 3), 5);
    EXPECT_FALSE(bvp::sbvs_table.allocated());
}

// ---- sums and report ------------------------------------------------------------------------------

TEST_F(BVSReport, FourEqualBondsByHand) {
    // With d0 equal to the distance every bond has s = exp(0) = 1, so the silicon sum is 4 and
    // matches its charge. All deviations are then zero, and the printed numbers can be checked by
    // eye.
    bvc::atoms_conf_list_type a;
    fill_record(a, {{"Si1", "Si", 4.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}, {"O2", "O", -2.0f, 1, 1.0f},
                    {"O3", "O", -2.0f, 1, 1.0f}, {"O4", "O", -2.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    const std::vector<std::string> l = {"Si+4 O-2 2.0 0.37"};
    bvc::set_table_d0_b(a, 1, l);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    // Silicon lists its four oxygens and each oxygen lists silicon back.
    set_neighbours({{{2, 2.0f}, {3, 2.0f}, {4, 2.0f}, {5, 2.0f}}, {{1, 2.0f}}, {{1, 2.0f}}, {{1, 2.0f}}, {{1, 2.0f}}});
    const auto r = report(a, "four");
    EXPECT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    EXPECT_EQ(line_starting(r, " (Si1 )-(O1  ) :"), " (Si1 )-(O1  ) :  2.0000(   0)   1.000(  0)");
    EXPECT_EQ(line_starting(r, " Coordination number:"),
              " Coordination number:     4      Eff.Coor. number:  4.00  for atom: Si1 ");
    EXPECT_EQ(line_starting(r, " Average distance"), " Average distance  :  2.0000(   0)  Distortion:     0.000 xE-04");
    // The predicted distance comes from sharing the charge over the bonds: 4 / 4 = 1 for each, and
    // d0 - b x ln(1) = 2.0.
    EXPECT_EQ(line_starting(r, " Predicted distance"), " Predicted distance:  2.0000        Single bond-valence S= 1.000");
    EXPECT_EQ(line_starting(r, "                                         Sums:"),
              "                                         Sums:    4.000(  0)");
    EXPECT_EQ(line_starting(r, " Deviation from the Valence Sum Rule"),
              " Deviation from the Valence Sum Rule (r1,%dev):   0.000   0.000 {r1=Sumj(sij)-Vi, %dev=100abs(r1)/Vi} ");
    EXPECT_EQ(line_starting(r, " Deviation from the Equal Valence Rule"),
              " Deviation from the Equal Valence Rule    (r2):   0.000 {r2=<sij-<sij>>rms}");
    EXPECT_TRUE(has_line(r, "   Type  1: SI+4 with type  2: O-2  d0= 2.000    B0= 0.370   => Reference: "
                            "Unknown  (provided by the user)"));
    // The heading speaks of the internal table although the pair came from a user line, because
    // that line went to set_table_d0_b and calc_bvs itself received none.
    EXPECT_TRUE(has_line(r, " Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}"
                            "   (data read from internal table)"));
    // The summary is a second file, named after the file code with "_sum.bvs" added. Its fourth
    // line is the first atom: coordination, mean distance, distortion, charge and sum.
    const auto s = krsl_test::lines_of(krsl_test::slurp(path("four_sum.bvs")));
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[1], "  Title: Summary of Bond-Valence calculations for file: " + path("four") + ".krl");
    EXPECT_EQ(s[3], "    Si1       4.00  2.0000(   0)         0.000       4.000       4.000(  0)");
}

// The distortion of a regular polyhedron is zero, and a distorted one gets
// (1/n) sum ((d_k - D)/D)^2 to the printed digit (reference in double).
TEST_F(BVSReport, DistortionOfRegularAndDistortedOctahedra) {
    bvc::atoms_conf_list_type a;
    std::vector<atom_spec> atoms = {{"Al1", "Al", 3.0f, 1, 1.0f}};
    // The six oxygens may share one label, since atoms are told apart by their number.
    for (int k = 1; k <= 6; ++k) atoms.push_back({"O", "O", -2.0f, 1, 1.0f});
    fill_record(a, atoms);
    bvc::species_on_list(a);
    bvc::set_table_d0_b(a);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    struct dcase {
        float d[6];
    } cases[] = {{{2.1f, 2.1f, 2.1f, 2.1f, 2.1f, 2.1f}},
                 {{1.9716f, 1.9716f, 1.9716f, 1.9716f, 1.9716f, 1.9716f}},
                 {{1.8551f, 1.8551f, 1.8551f, 1.9716f, 1.9716f, 1.9716f}},
                 {{1.90f, 1.95f, 2.00f, 2.05f, 1.92f, 2.31f}}};
    // In the third case the mean of 1.8551 and 1.9716 is 1.91335 and each bond lies 0.05825 from
    // it. The square of 0.05825 / 1.91335 is about 9.27E-04, so the report should print about 9.27
    // before its xE-04. The first two cases have six equal distances and must print zero although
    // the values have no exact binary form.
    for (const dcase& c : cases) {
        std::vector<std::vector<slot>> nb(7);
        for (int k = 0; k < 6; ++k) {
            nb[0].push_back({k + 2, c.d[k]});
            nb[static_cast<std::size_t>(k + 1)].push_back({1, c.d[k]});
        }
        set_neighbours(nb);
        const auto r = report(a, "oct");
        double dav = 0.0, dev = 0.0;
        for (float d : c.d) dav += d / 6.0;
        for (float d : c.d) dev += (d - dav) * (d - dav) / 6.0;
        // Scaled by 10000 because the report prints the distortion in units of E-04.
        const float expected = static_cast<float>(dev / (dav * dav) * 1.0e4);
        const std::string line = line_starting(r, " Average distance");
        ASSERT_GE(line.size(), 63u) << line;
        // The number takes 8 columns from position 49 and the unit 6 more, hence the 63 characters
        // asked for just before.
        EXPECT_EQ(line.substr(49, 14), ktr::format("(f8.3,a)", expected, " xE-04")) << line;
        // A sum of squares cannot be negative, so a minus sign from rounding must not show either.
        EXPECT_GE(std::stof(line.substr(49, 8)), 0.0f) << line;
        const auto s = krsl_test::lines_of(krsl_test::slurp(path("oct_sum.bvs")));
        ASSERT_GE(s.size(), 4u);
        EXPECT_EQ(s[3].substr(32, 14), ktr::format("(f14.3)", expected)) << s[3];
    }
}

// Two ions count as bonded if their charges have opposite signs and their distance stays within
// the sum of the radii, raised by the tolerance in per cent. With 20 the limit is 2.46, which lets
// 1.9 pass and stops 2.5; the second tolerance must lead to the same bonds.
TEST_F(BVSReport, BondLimitAndTolerance) {
    bvc::atoms_conf_list_type a;
    fill_record(a, {{"Al1", "Al", 3.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}, {"O2", "O", -2.0f, 1, 1.0f}});
    for (float tol : {20.0f, 0.05f}) {
        bvc::species_on_list(a, std::nullopt, tol);
        bvc::set_table_d0_b(a);
        // The radii are overwritten after the species are set, so the limit does not depend on the
        // tabulated values.
        a.radius(1) = 0.65f;
        a.radius(2) = 1.40f;  // limit (0.65 + 1.40) x 1.2 = 2.46
        set_neighbours({{{2, 1.9f}, {3, 2.5f}}, {{1, 1.9f}, {3, 2.2f}}, {{1, 2.5f}}});
        const auto r = report(a, "lim");
        EXPECT_FALSE(line_starting(r, " (Al1 )-(O1  ) :").empty()) << tol;
        EXPECT_TRUE(line_starting(r, " (Al1 )-(O2  ) :").empty()) << tol;
        EXPECT_TRUE(line_starting(r, " (O1  )-(O2  ) :").empty()) << tol;  // same sign: never a bond
        // O2 has a neighbour in the record, but at 2.5 it is beyond the limit. What counts for the
        // warning is the bonds that are left, not the entries found.
        EXPECT_TRUE(has_line(r, "  => Warning!! atom: O2                   is non-coordinated")) << tol;
        EXPECT_TRUE(has_line(r, "     Increase the tolerance factor for ionic radii"));
    }
}

TEST_F(BVSReport, HalfOccupiedNeighbourAndIndicesOnTwoSites) {
    bvc::atoms_conf_list_type a;
    // Cation (mult 2), an oxide neighbour half occupied (mult 4, occ 0.5 -> 0.5 of gen_mult 4),
    // a full one (mult 4), and an unbonded cation (counts in the old GII only).
    fill_record(a, {{"Al1", "Al", 3.0f, 2, 0.5f}, {"O1", "O", -2.0f, 4, 0.5f}, {"O2", "O", -2.0f, 4, 1.0f},
                    {"Al2", "Al", 3.0f, 2, 0.5f}});
    // With gen_mult 4 the occupations become 0.5 x 4 / 2 = 1 for both aluminium atoms, 0.5 x 4 / 4
    // = 0.5 for O1 and 1 for O2.
    bvc::species_on_list(a, 4);
    ASSERT_FLOAT_EQ(a.atom(2).free_values(1), 0.5f);
    bvc::set_table_d0_b(a);
    ASSERT_FALSE(bvc::err_conf);
    set_neighbours({{{2, 1.8f}, {3, 1.9f}}, {{1, 1.8f}}, {{1, 1.9f}}, {}});
    std::string gii;
    const auto r = report(a, "two", std::nullopt, {}, &gii);
    const float s12 = std::exp((1.62f - 1.8f) / 0.37f), s13 = std::exp((1.62f - 1.9f) / 0.37f);
    // A bond is weighted by the occupation of the neighbour, not of the atom whose sum is taken.
    // Aluminium sees half of O1, so v1 is 0.5 x 0.615 + 0.469, about 0.777, while O1 sees a full
    // aluminium and gets the whole 0.615. The effective coordination of 0.5 + 1 = 1.50 follows the
    // same rule.
    const float v1 = 0.5f * s12 + s13, v2 = s12, v3 = s13;
    EXPECT_EQ(line_starting(r, " Coordination number:"),
              " Coordination number:     2      Eff.Coor. number:  1.50  for atom: Al1 ");
    EXPECT_EQ(line_starting(r, " (Al1 )-(O1  ) :"), ktr::format("(a,f6.3,a)", " (Al1 )-(O1  ) :  1.8000(   0)  ",
                                                               0.5f * s12, "(  0)"));
    EXPECT_EQ(line_starting(r, "                                         Sums:"),
              ktr::format("(a,f8.3,a)", "                                         Sums: ", v1, "(  0)"));
    // Hand forms of the four indices: r1 = V - |q|, w = mult x occupation.
    const float r1[3] = {v1 - 3.0f, v2 - 2.0f, v3 - 2.0f};
    // The weights are the atoms each site puts in the cell: 2 x 1, 4 x 0.5 and 4 x 1.
    const float q[3] = {3.0f, 2.0f, 2.0f}, w[3] = {2.0f, 2.0f, 4.0f};
    // Two atoms of Al1, two of O1, four of O2 and two of Al2 make ten.
    const float nuc = a.n_atoms_ucell;
    ASSERT_FLOAT_EQ(nuc, 2.0f + 2.0f + 4.0f + 2.0f);
    float sq = 0, sa = 0, sb = 0, sc = 0;
    for (int i = 0; i < 3; ++i) {
        sq += r1[i] * r1[i];
        sa += std::fabs(r1[i]) * w[i];
        sb += 100.0f * std::fabs(r1[i] / q[i]) * w[i];
        sc += r1[i] * r1[i] * w[i];
    }
    // The divisor is the number of atoms in the list, 4, and it includes Al2, which has no bonds
    // and adds no term to the sum.
    const std::string old = ktr::format("(f7.2)", 100.0f * std::sqrt(sq / 4.0f));
    EXPECT_EQ(line_starting(r, " =>  Old Global"),
              " =>  Old Global Instability Index (  GII=SQRT{SUM{|BVS-abs(q)|^2}/Num_Atoms} ) =" + old + " /100");
    EXPECT_EQ(line_starting(r, " =>  Normalized   GII(a)"),
              " =>  Normalized   GII(a)=       SUM {|BVS-abs(q)|  *mult}       /N_Atoms_UCell =" +
                  ktr::format("(f7.2)", 100.0f * sa / nuc) + " /100");
    // The factor 100 is already in each term of this index, which is printed as a percentage.
    EXPECT_EQ(line_starting(r, " =>  Normalized   GII(b)"),
              " =>  Normalized   GII(b)=       SUM {|BVS-abs(q)|  *mult/abs(q)}/N_Atoms_UCell =" +
                  ktr::format("(f7.2)", sb / nuc) + " %");
    const std::string c = ktr::format("(f7.2)", 100.0f * std::sqrt(sc / nuc));
    EXPECT_EQ(line_starting(r, " =>  Normalized   GII(c)"),
              " =>  Normalized   GII(c)= SQRT{ SUM {|BVS-abs(q)|^2*mult}       /N_Atoms_UCell}=" + c + " /100");
    // The text handed back to the caller repeats index (c), with the same digits as in the report.
    EXPECT_EQ(ktr::trim(gii), " Normalized   GII(c): " + c);
    EXPECT_TRUE(has_line(r, "  => Warning!! atom: Al2                  is non-coordinated"));
}

// The three normalized indices divide by the cell content. If it is zero they must be given in
// words, both in the report and in the returned text, and no infinity or NaN may be printed.
TEST_F(BVSReport, NoCellContentIsNotComputable) {
    bvc::atoms_conf_list_type a;
    fill_record(a, {{"Al1", "Al", 3.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    bvc::set_table_d0_b(a);
    // Cleared after species_on_list, which would otherwise fill it from the atoms.
    a.n_atoms_ucell = 0.0f;
    set_neighbours({{{2, 1.9f}}, {{1, 1.9f}}});
    std::string gii;
    const auto r = report(a, std::nullopt, std::nullopt, {}, &gii);
    for (const char* head : {" =>  Normalized   GII(a)", " =>  Normalized   GII(b)", " =>  Normalized   GII(c)"}) {
        const std::string l = line_starting(r, head);
        EXPECT_NE(l.find("not computable"), std::string::npos) << l;
        EXPECT_EQ(l.find("Inf"), std::string::npos) << l;
        EXPECT_EQ(l.find("NaN"), std::string::npos) << l;
    }
    EXPECT_EQ(ktr::trim(gii), " Normalized   GII(c): not computable");
    // Without a file code the summary is summary.bvs in the working folder.
    EXPECT_TRUE(std::filesystem::exists("summary.bvs"));
    const auto s = krsl_test::lines_of(krsl_test::slurp("summary.bvs"));
    EXPECT_EQ(s[1], "  Title: Summary of Bond-Valence calculations ");
    // This file lies outside the folder of the test; removing it makes the check for its existence
    // meaningful in the next run.
    std::filesystem::remove("summary.bvs");
}

// Lines passed to calc_bvs itself act on top of pair tables that are already set: the tabulated
// 1.62 is replaced by 1.651 and the heading names external conditions as the source. A line that
// cannot be read raises the error flag, yet the sums are still reported.
TEST_F(BVSReport, UserLinesInTheReportAndTheirErrors) {
    bvc::atoms_conf_list_type a;
    fill_record(a, {{"Al1", "Al", 3.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    bvc::set_table_d0_b(a);
    set_neighbours({{{2, 1.9f}}, {{1, 1.9f}}});
    auto r = report(a, "u", 1, {"Al+3 O-2 1.651 0.37"});
    EXPECT_TRUE(has_line(r, "   Type  1: AL+3 with type  2: O-2  d0= 1.651    B0= 0.370   => Reference: "
                            "Unknown  (provided by the user)"));
    EXPECT_NE(r[5].find("(read from external conditions)"), std::string::npos);
    r = report(a, "u", 1, {"Al+3"});
    EXPECT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), "Cation-Anion D0,b parameters must be provided");
    EXPECT_FALSE(line_starting(r, " =>  Normalized   GII(c)").empty());  // the report is still written
}

// calc_bvs depends on two global records that may belong to another atom list, so it compares them
// with the list it is given. The neighbour record is compared by its number of atoms, here one
// against two.
TEST_F(BVSReport, TablesOrNeighboursOfAnotherListAreRefused) {
    bvc::atoms_conf_list_type a;
    fill_record(a, {{"Al1", "Al", 3.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    bvc::set_table_d0_b(a);
    set_neighbours({{{2, 1.9f}}});  // a search of one atom only
    auto r = report(a, "x");
    EXPECT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), "The coordination record does not hold the atoms of this atom list");
    // Species changed after the pair tables were set.
    fill_record(a, {{"Al1", "Al", 3.0f, 1, 1.0f}, {"Cu1", "Cu", 1.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    // The neighbour record now fits the three atoms, so the check that fails is the one on the
    // pair tables, which still belong to the earlier list of two species.
    set_neighbours({{{3, 1.9f}}, {{3, 1.9f}}, {{1, 1.9f}, {2, 1.9f}}});
    r = report(a, "x");
    EXPECT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), "The bond-valence pair tables are not set for this atom list");
    // Starts from 1 so that the index of 0 expected after the refusal must have been set by the
    // call.
    float gii = 1.0f, erep = 1.0f;
    bvc::cost_bvs(a, gii, &erep);
    EXPECT_EQ(gii, 0.0f);
    EXPECT_TRUE(bvc::err_conf);
}

// Corundum: the neighbours of the library's distance search, the sums over
// the two Al-O distances with the AL+3/O-2 cell, against cctbx's neighbour
// list and numpy (tests/fixtures/bond_valence/corundum_bvs_cctbx.txt, made by
// tools/gen_bvs_corundum_cctbx.py), and the report and summary as text
// (corundum_report.txt, corundum_sum.bvs).
TEST_F(BVSReport, CorundumAgainstCctbxAndAsText) {
    crys::crystal_cell_type cell;
    symm::space_group_type spg;
    crys::set_crystal_cell(vec3_sp{4.7602f, 4.7602f, 12.9933f}, vec3_sp{90.0f, 90.0f, 120.0f}, cell);
    symm::set_spacegroup("R -3 c", spg);
    ASSERT_FALSE(symm::err_symm);
    atd::atom_list_type atoms;
    atd::allocate_atom_list(2, atoms);
    atoms.atoms(1).label = "Al1";
    atoms.atoms(1).x = vec3_sp{0.0f, 0.0f, 0.35216f};
    atoms.atoms(2).label = "O1";
    atoms.atoms(2).x = vec3_sp{0.30624f, 0.0f, 0.25f};
    // The search fills the global neighbour record that the report reads, so set_neighbours is not
    // needed in this test. The record refers to atoms by number, and the list built below must
    // therefore keep aluminium first and oxygen second.
    geo::calc_dist_angle_sigma(3.0f, 0.0f, cell, spg, atoms);
    ASSERT_FALSE(geo::err_geom);

    bvc::atoms_conf_list_type a;
    // The occupations are mult / 36, with 36 the general multiplicity of the space group. Dividing
    // that out again leaves both sites fully occupied.
    fill_record(a, {{"Al1", "Al", 3.0f, 12, 12.0f / 36.0f}, {"O1", "O", -2.0f, 18, 0.5f}});
    bvc::species_on_list(a, spg.multiplicity);
    bvc::set_table_d0_b(a);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    const auto r = report(a, "corundum");
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();

    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/bond_valence/corundum_bvs_cctbx.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    std::getline(in, line);
    std::vector<float> bvs, dav, dist;
    std::vector<std::vector<float>> ds;
    std::string w;
    float gii[4] = {};
    // The reference file is read word by word. "site" starts a record with the label, the number
    // of bonds, three values that each follow a keyword, and then the distances; the keywords are
    // read and dropped. Another word is the name of an index with one value after it.
    while (in >> w) {
        if (w == "site") {
            std::string lab, k1, k2, k3;
            int n;
            float v, d, t;
            in >> lab >> n >> k1 >> v >> k2 >> d >> k3 >> t;
            bvs.push_back(v);
            dav.push_back(d);
            dist.push_back(t);
            ds.emplace_back(n);
            for (float& x : ds.back()) in >> x;
        } else {
            float g;
            in >> g;
            // The positions 0 to 3 follow the order of gheads below, where the indices are
            // compared.
            gii[w == "gii_old" ? 0 : w == "gii_a" ? 1 : w == "gii_b" ? 2 : 3] = g;
        }
    }
    ASSERT_EQ(bvs.size(), 2u);
    // Hand sum over the two Al-O distances: 3 x (s(1.8551) + s(1.9716)).
    const float hand = 3.0f * (std::exp((1.62f - 1.855128f) / 0.37f) + std::exp((1.62f - 1.971561f) / 0.37f));
    // The two exponentials are about 0.530 and 0.387, so the aluminium sum is close to 2.75. This
    // checks the reference itself before the report is held against it.
    EXPECT_NEAR(hand, bvs[0], 1e-4f);
    const char* heads[2] = {" (Al1 )-(O1  ) :", " (O1  )-(Al1 ) :"};
    for (int i = 0; i < 2; ++i) {
        int bonds = 0;
        // The report has one line for each bond, so symmetry-equal neighbours at the same distance
        // are counted one by one.
        for (const std::string& l : r)
            if (l.rfind(heads[i], 0) == 0) ++bonds;
        EXPECT_EQ(bonds, static_cast<int>(ds[static_cast<std::size_t>(i)].size()));
        // Blocks follow the order of the atoms, so the sum of atom i is the occurrence i + 1 of
        // the heading.
        const std::string sums = line_starting(r, "                                         Sums:", i + 1);
        // The margins are a little over half a unit of the last printed digit: 6e-4 for three
        // decimals here and 6e-5 for the four decimals of the mean distance.
        EXPECT_NEAR(std::stof(sums.substr(47, 8)), bvs[static_cast<std::size_t>(i)], 6e-4f) << sums;
        const std::string av = line_starting(r, " Average distance", i + 1);
        EXPECT_NEAR(std::stof(av.substr(20, 8)), dav[static_cast<std::size_t>(i)], 6e-5f) << av;
        EXPECT_NEAR(std::stof(av.substr(49, 8)), dist[static_cast<std::size_t>(i)], 6e-3f) << av;
    }
    // The indices to the last printed digit (the distances of the two searches
    // agree to 1e-5 A, which can move a rounding by one unit).
    const char* gheads[4] = {" =>  Old Global", " =>  Normalized   GII(a)", " =>  Normalized   GII(b)",
                             " =>  Normalized   GII(c)"};
    for (int k = 0; k < 4; ++k) {
        const std::string l = line_starting(r, gheads[k]);
        ASSERT_NE(l.find_last_of('='), std::string::npos) << gheads[k];
        // The value stands after the last equals sign, as the headings contain others. stof stops
        // at the unit that follows the number.
        EXPECT_NEAR(std::stof(l.substr(l.find_last_of('=') + 1)), gii[k], 0.0101f) << l;
    }

    // The whole report and summary as text (the summary's title names the file code).
    const std::string fx = std::string(KRSL_FIXTURE_DIR) + "/bond_valence/";
    EXPECT_EQ(krsl_test::slurp(path("report.out")), krsl_test::slurp(fx + "corundum_report.txt"));
    std::string sum = krsl_test::slurp(path("corundum_sum.bvs"));
    const std::string code = path("corundum");
    const std::size_t at = sum.find(code);
    // The title holds the path of the test folder, which is replaced by the bare file code before
    // comparing. Without this check a missing path would make replace throw.
    ASSERT_NE(at, std::string::npos);
    sum.replace(at, code.size(), "corundum");
    EXPECT_EQ(sum, krsl_test::slurp(fx + "corundum_sum.bvs"));
}

// ---- cost functions -------------------------------------------------------------------------------

TEST(BVSCost, InstabilityIndexAndPenalties) {
    bvc::atoms_conf_list_type a;
    // One cation with V = 4.1 (Delta 0.1, mult 4); the anion left out of cost_bvs.
    fill_record(a, {{"Si1", "Si", 4.0f, 4, 1.0f}, {"O1", "O", -2.0f, 4, 1.0f}});
    bvc::species_on_list(a);
    const std::vector<std::string> l = {"Si+4 O-2 2.0 0.37"};
    bvc::set_table_d0_b(a, 1, l);
    ASSERT_FALSE(bvc::err_conf);
    a.n_atoms_ucell = 8.0f;
    // The bond-valence formula solved for the distance, d = d0 - b x ln(s), so that this single
    // bond carries s = 4.1.
    const float d = 2.0f - 0.37f * std::log(4.1f);
    set_neighbours({{{2, d}}, {{1, d}}});
    // Marks the oxygen so that cost_bvs leaves it out of the index; cost_bvs_coulombrep below
    // counts it all the same.
    a.atom(2).free_values(5) = 0.5f;
    float gii = 0.0f, erep = -1.0f;
    bvc::cost_bvs(a, gii, &erep);
    // 100 x 0.1 x 4 / 8 = 5, with the deviation weighted by mult and divided by the cell content.
    EXPECT_NEAR(gii, 5.0f, 1e-4f);
    EXPECT_EQ(erep, 0.0f);
    EXPECT_FLOAT_EQ(a.atom(1).free_values(3), 1.0f);
    bvc::cost_bvs(a, gii, nullptr, true);
    // The last argument chooses the root mean square form: 0.1 squared x 4 / 8 = 0.005 under the
    // root, about 7.07.
    EXPECT_NEAR(gii, 100.0f * std::sqrt(0.005f), 1e-3f);
    // cost_bvs_coulombrep counts the anion too (V = 4.1 against |q| 2).
    bvc::cost_bvs_coulombrep(a, gii, erep);
    // Silicon deviates by 0.1 and oxygen by 4.1 - 2 = 2.1, each weighted by 4, which gives 110.
    EXPECT_NEAR(gii, 100.0f * (0.1f * 4.0f + 2.1f * 4.0f) / 8.0f, 1e-3f);
    EXPECT_EQ(erep, 0.0f);

    // Two anions of radius 1.40 at 2.24 A: 2 (0.8 x 2.80 / 2.24)^18 = 2.
    fill_record(a, {{"O1", "O", -2.0f, 1, 1.0f}, {"O2", "O", -2.0f, 1, 1.0f}, {"Si1", "Si", 4.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    // The silicon has no neighbours here, but the user line names it and would be refused if it
    // were not in the list.
    bvc::set_table_d0_b(a, 1, l);
    set_neighbours({{{2, 2.24f}}, {{1, 2.24f}}, {}});
    bvc::cost_bvs(a, gii, &erep);
    // Ions of like charge give no bond valence but a repulsion. The ratio is 2.24 / 2.24 = 1, and
    // the pair is met once from each of its atoms, hence 2.
    EXPECT_NEAR(erep, 2.0f, 1e-4f);
    // A structure whose every sum equals its charge gives 0.
    const float d1 = 2.0f;  // s = 1 each way
    fill_record(a, {{"Na1", "Na", 1.0f, 1, 1.0f}, {"F1", "F", -1.0f, 1, 1.0f}});
    bvc::species_on_list(a);
    const std::vector<std::string> nf = {"Na+1 F-1 2.0 0.37"};
    bvc::set_table_d0_b(a, 1, nf);
    // With d0 = 2.0 the bond has s = 1, equal to the charge of both ions, so each form of the
    // index has to vanish.
    set_neighbours({{{2, d1}}, {{1, d1}}});
    bvc::cost_bvs(a, gii);
    EXPECT_NEAR(gii, 0.0f, 1e-5f);
    bvc::cost_bvs(a, gii, nullptr, true);
    EXPECT_NEAR(gii, 0.0f, 1e-5f);
    bvc::cost_bvs_coulombrep(a, gii, erep);
    EXPECT_NEAR(gii, 0.0f, 1e-5f);
}

// Without cell content the index cannot be formed. The call then reports an error and returns 0,
// while the repulsion, which does not need the cell content, is still delivered.
TEST(BVSCost, NoCellContentIsAnErrorNotAnInfiniteIndex) {
    bvc::atoms_conf_list_type a;
    fill_record(a, {{"Si1", "Si", 4.0f, 4, 1.0f}, {"O1", "O", -2.0f, 4, 1.0f}, {"O2", "O", -2.0f, 4, 1.0f}});
    bvc::species_on_list(a);
    const std::vector<std::string> l = {"Si+4 O-2 2.0 0.37"};
    bvc::set_table_d0_b(a, 1, l);
    ASSERT_FALSE(bvc::err_conf);
    const float d = 2.0f - 0.37f * std::log(4.1f);
    // Two anions of radius 1.40 at 2.24 A from each other: the penalty 2.
    set_neighbours({{{2, d}}, {{1, d}, {3, 2.24f}}, {{2, 2.24f}}});
    // Both the plain and the root mean square form divide by the cell content, so both are tried.
    for (const bool rms : {false, true}) {
        // Set to zero in each pass, since the second half of the loop puts in the content of 12,
        // three sites of four atoms.
        a.n_atoms_ucell = 0.0f;
        float gii = -1.0f, erep = -1.0f;
        bvc::cost_bvs(a, gii, &erep, rms);
        EXPECT_TRUE(bvc::err_conf) << rms;
        EXPECT_NE(std::string(bvc::err_conf_mess.view()).find("not computable"), std::string::npos);
        EXPECT_EQ(gii, 0.0f) << rms;
        EXPECT_NEAR(erep, 2.0f, 1e-4f);
        EXPECT_FLOAT_EQ(a.atom(1).free_values(3), 1.0f);
        // The same record with its cell content: no error, a finite index.
        a.n_atoms_ucell = 12.0f;
        bvc::cost_bvs(a, gii, &erep, rms);
        // The same call with valid content has to take the error of the previous one back.
        EXPECT_FALSE(bvc::err_conf);
        EXPECT_GT(gii, 0.0f);
        EXPECT_TRUE(std::isfinite(gii));
    }
    a.n_atoms_ucell = 0.0f;
    float gii = -1.0f, erep = -1.0f;
    // The other cost function must behave alike: index 0 with an error, a positive repulsion, and
    // a finite index once the content is given.
    bvc::cost_bvs_coulombrep(a, gii, erep);
    EXPECT_TRUE(bvc::err_conf);
    EXPECT_EQ(gii, 0.0f);
    EXPECT_GT(erep, 0.0f);
    a.n_atoms_ucell = 12.0f;
    bvc::cost_bvs_coulombrep(a, gii, erep);
    EXPECT_FALSE(bvc::err_conf);
    EXPECT_TRUE(std::isfinite(gii));
}
