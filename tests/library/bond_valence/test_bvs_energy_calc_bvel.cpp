// krsl_bvs_energy_calc: the energy-landscape pair tables, the site energy
// and the energy and bond-valence-sum maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bond_valence/KRSL_BVS_Energy_Calc.h"
#include "bond_valence/KRSL_BVSpar.h"
#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "export_vtk/KRSL_Export_Vtk.h"
#include "library/test_support.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records_Units.h"

namespace bvc = krsl_bvs_energy_calc;
namespace bvp = krsl_bvspar;
namespace crys = krsl_crystal_metrics;
namespace symm = krsl_crystallographic_symmetry;
namespace atd = krsl_atom_typedef;
namespace ktr = krsl_text_records;
using krsl_math_3d::vec3_sp;

namespace {

struct bvel_atom {
    const char* label;
    const char* symbol;
    float charge;
    float x, y, z;
    int mult;
};

struct bvel_structure {
    crys::crystal_cell_type cell;
    symm::space_group_type spg;
    bvc::atoms_conf_list_type a;
};

void bvel_make(bvel_structure& s, const char* group, float a, float c, float gamma, const std::vector<bvel_atom>& at) {
    crys::set_crystal_cell(vec3_sp{a, a, c}, vec3_sp{90, 90, gamma}, s.cell);
    symm::set_spacegroup(group, s.spg);
    ASSERT_FALSE(symm::err_symm) << group;
    bvc::allocate_atoms_conf_list(static_cast<int>(at.size()), s.a);
    for (std::size_t i = 0; i < at.size(); ++i) {
        atd::atom_type& t = s.a.atom(static_cast<long>(i) + 1);
        t.label = at[i].label;
        t.chem_symbol = at[i].symbol;
        t.scatt_symbol = at[i].symbol;
        t.charge = at[i].charge;
        t.x = vec3_sp{at[i].x, at[i].y, at[i].z};
        t.mult = at[i].mult;
        t.occ = static_cast<float>(at[i].mult) / static_cast<float>(s.spg.multiplicity);
        t.biso = 0.5f;
    }
    bvc::species_on_list(s.a, s.spg.multiplicity);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
}

// A species list by hand: cations then anions.
void species_only(bvc::atoms_conf_list_type& a, const std::vector<std::string>& cations,
                  const std::vector<std::string>& anions) {
    bvc::allocate_atoms_conf_list(1, a);
    a.n_cations = static_cast<int>(cations.size());
    a.n_anions = static_cast<int>(anions.size());
    a.n_species = a.n_cations + a.n_anions;
    a.species.deallocate();
    a.species.allocate(1, a.n_species);
    a.radius.deallocate();
    a.radius.allocate(1, a.n_species, 1.0f);
    for (int i = 0; i < a.n_cations; ++i) a.species(i + 1) = cations[static_cast<std::size_t>(i)];
    for (int i = 0; i < a.n_anions; ++i) a.species(a.n_cations + i + 1) = anions[static_cast<std::size_t>(i)];
}

}  // namespace

// The derivation from the softness-sensitive set reproduces the tabulated
// landscape rows: Rmin, D0, alpha, R0 and the cut-off.  RE+3 is tabulated
// against its S-2 partner with Nc 6.
TEST(BVELPairTables, SoftDerivationReproducesTheTabulatedRows) {
    bvp::set_bvel_table();
    std::vector<std::string> keys;
    for (int r = 1; r <= bvp::bvel_rows; ++r)
        if (bvp::cell_filled(bvp::bvel_table(r), 1)) keys.push_back(bvp::bvel_table(r).symb.trimmed());
    ASSERT_EQ(keys.size(), 12u);
    int checked = 0;
    for (const std::string& key : keys) {
        if (key == "NH4+1") continue;  // the soft set names it NH+1, with no ion-table row
        const bvp::bvel_par_type row = bvp::bvel_table(bvp::find_bvel_row(key));
        const std::string anion = key == "RE+3" ? "S-2" : "O-2";
        bvc::atoms_conf_list_type a;
        species_only(a, {key}, {anion});
        bvc::init_err_conf();
        bvc::set_table_bvel_params(a, std::nullopt, {}, true);
        ASSERT_FALSE(bvc::err_conf) << key << ": " << bvc::err_conf_mess.view();
        float rmin = bvp::table_rmin(1, 2), d0 = bvp::table_dzero(1, 2);
        if (key == "RE+3") {
            // The tabulated row takes Nc = 6: Rmin moves by b ln(6 / Nc) and D0 goes as 1 / Rmin.
            bvp::set_sbvs_table();
            const bvp::sbvs_par_type& soft = bvp::sbvs_table(bvp::find_sbvs_row(key));
            const int k = bvp::bvs_anion_index(anion);
            ASSERT_NE(soft.cn(k), 6.0f);
            const float r6 = rmin + soft.b_par(k) * std::log(6.0f / soft.cn(k));
            d0 *= rmin / r6;
            rmin = r6;
        }
        EXPECT_NEAR(rmin, row.rmin(1), 6e-5f) << key;
        EXPECT_NEAR(d0, row.dzero(1), 6e-5f) << key;
        EXPECT_NEAR(bvp::table_alpha(1, 2), row.alpha(1), 2e-6f) << key;
        EXPECT_EQ(bvp::table_rzero(1, 2), row.rzero(1)) << key;
        EXPECT_EQ(bvp::table_rmin(2, 1), bvp::table_rmin(1, 2)) << key;
        EXPECT_EQ(bvp::table_dzero(2, 1), bvp::table_dzero(1, 2)) << key;
        EXPECT_EQ(bvp::table_rcutoff(1, 2), std::max(row.rcutoff(1), 4.5f)) << key;
        ++checked;
    }
    EXPECT_EQ(checked, 11);
    bvp::set_bvel_table();
}

// Internal mode: the errors of missing species, and the user lines that
// supply, override or fail.
TEST(BVELPairTables, InternalSetErrorsAndUserLines) {
    struct table_case {
        const char* name;
        std::vector<std::string> cations, anions;
        std::optional<int> n_user;
        std::vector<std::string> lines;
        const char* message;  // "" for success
    } cases[] = {
        {"no species", {}, {}, std::nullopt, {}, " The number of different species is zero, tables cannot be set"},
        {"cation missing", {"LI+1"}, {"O-2"}, std::nullopt, {}, " Cation not found on the internal list: LI+1"},
        {"anion missing", {"FE+3"}, {"F-1"}, std::nullopt, {}, " Anion not found on the internal list: F-1"},
        {"anion by the user", {"FE+3"}, {"F-1"}, 1, {"fe+3 f-1 6 1.7 5 1.5 1.9 2.2"}, ""},
        {"seven words", {"LI+1"}, {"O-2"}, 1, {"LI+1 O-2 4 1.17 5.5 0.99 1.95"},
         "Cation-Anion {Nc,R0,Cutoff,D0,Rmin,alpha} parameters must be provided"},
        {"unknown species", {"LI+1"}, {"O-2"}, 1, {"NA+1 O-2 4 1.17 5.5 0.99 1.95 1.94"},
         "The given Cation or Anion cannot be found in the atom list"},
        {"two anions", {"LI+1"}, {"O-2", "F-1"}, 2, {"LI+1 O-2 4 1.17 5.5 0.99 1.95 1.94", "O-2 F-1 4 1 5 1 2 2"},
         "One of the given cations is not found in the atom list"},
        {"not a number", {"LI+1"}, {"O-2"}, 1, {"LI+1 O-2 4 1.17 5.5 x 1.95 1.94"},
         "Cation-Anion {Nc,R0,Cutoff,D0,Rmin,alpha} parameters must be numbers: LI+1 O-2 4 1.17 5.5 x 1.95 1.94"},
    };
    for (const auto& c : cases) {
        bvc::atoms_conf_list_type a;
        species_only(a, c.cations, c.anions);
        bvc::init_err_conf();
        bvc::set_table_bvel_params(a, c.n_user, c.lines);
        EXPECT_EQ(bvc::err_conf, *c.message != 0) << c.name;
        EXPECT_EQ(bvc::err_conf_mess.trimmed(), c.message) << c.name;
    }
    // The anion named first, in lower case: the same pair, reference 0, and
    // the user's values win over the internal ones.
    bvc::atoms_conf_list_type a;
    species_only(a, {"FE+3", "LI+1"}, {"O-2"});
    bvc::init_err_conf();
    bvc::set_table_bvel_params(a, 2, std::vector<std::string>{"o-2 li+1 4 1.17 5.5 0.99 1.95 1.94 extra words",
                                                              "FE+3 O-2 6 1.7 5 1.234567890123 1.9 2.2"});
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    const int li = 2, o = 3, fe = 1;
    EXPECT_EQ(bvp::table_ref(li, o), 0);
    EXPECT_EQ(bvp::table_ref(o, li), 0);
    EXPECT_FLOAT_EQ(bvp::table_avcoor(o, li), 4.0f);
    EXPECT_FLOAT_EQ(bvp::table_alpha(li, o), 1.94f);
    EXPECT_FLOAT_EQ(bvp::table_dzero(fe, o), 1.23456789012f);  // the first 12 characters
    EXPECT_EQ(bvp::table_ref(fe, o), 0);
    EXPECT_EQ(bvp::table_dzero(fe, li), 0.0f);
    EXPECT_EQ(bvp::table_dzero(o, o), 0.0f);
}

// Soft mode: a pair the soft set leaves empty takes R0, b, Nc from the user's
// bond-valence lines, matched by whole words ("X" is not "BX").
TEST(BVELPairTables, SoftModeUserBondValenceLinesAreWholeWords) {
    bvp::set_sbvs_table();
    bvp::set_atomic_properties();
    std::string empty;
    for (int r = 1; r <= bvp::sbvs_rows && empty.empty(); ++r) {
        const bvp::sbvs_par_type& row = bvp::sbvs_table(r);
        const std::string key = row.symb.trimmed();
        if (row.d0(1) + row.b_par(1) < 0.00001f && bvp::find_ap_row(key) > 0 && key.find('+') != std::string::npos)
            empty = key;
    }
    ASSERT_FALSE(empty.empty());
    bvc::atoms_conf_list_type a;
    species_only(a, {empty}, {"O-2"});
    bvc::init_err_conf();
    bvc::set_table_bvel_params(a, std::nullopt, {}, true);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), " Bond-Valence parameters not found for pair: " + empty + "-O-2");
    const std::vector<std::string> lines = {"B" + empty + " O-2 2.5 0.30 4", empty + " O-2 1.9 0.40 5"};
    bvc::init_err_conf();
    bvc::set_table_bvel_params(a, 0, lines, true, 2);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    EXPECT_FLOAT_EQ(bvp::table_rzero(1, 2), 1.9f);
    EXPECT_FLOAT_EQ(bvp::table_alpha(1, 2), 2.5f);
    EXPECT_FLOAT_EQ(bvp::table_avcoor(1, 2), 5.0f);
    EXPECT_GE(bvp::table_rcutoff(1, 2), 4.5f);
    bvc::init_err_conf();
    bvc::set_table_bvel_params(a, 0, std::vector<std::string>{"B" + empty + " O-2 2.5 0.30 4"}, true, 1);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(),
              " In the user-provided bond-Valence parameters there's no pair: " + empty + "-O-2");
}

// ---- site energy ---------------------------------------------------------------------------------

namespace {

// A test ion (Li) far from the point, an oxide ion 2 A from it and a sodium
// ion at a distance of choice, in a P1 cell of 16 A.
void site_structure(bvel_structure& s, float na_x) {
    bvel_make(s, "P 1", 16.0f, 16.0f, 90,
              {{"Li1", "Li", 1, 0.5f, 0.5f, 0.5f, 1}, {"O1", "O", -2, 0.125f, 0, 0, 1}, {"Na1", "Na", 1, na_x, 0, 0, 1}});
    bvc::init_err_conf();
    bvc::set_table_bvel_params(s.a, 2,
                               std::vector<std::string>{"LI+1 O-2 4 1.17 5.5 0.75 2.0 2.0", "NA+1 O-2 6 1.8 5.5 0.5 2.4 1.9"});
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
}

}  // namespace

TEST(BVELSiteEnergy, MorseMinimumAndCoulombAtTheCutoff) {
    bvel_structure s;
    // Na at x = 0.25: 4 A from the origin, exactly at the cut-off: no Coulomb term.
    site_structure(s, -0.25f);
    float ene = 123.0f;
    bvc::calc_site_ene(s.a, s.spg, s.cell, 0, 0, 0, "li+1", 4.0f, ene);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    EXPECT_FLOAT_EQ(ene, -0.75f);  // -D0 at Rmin
    float upper = 0.0f;
    bvc::calc_site_ene(s.a, s.spg, s.cell, 0, 0, 0, "LI+1", 4.0f, upper);
    EXPECT_EQ(upper, ene);
    // Na at 3 A: the shifted screened Coulomb term.
    bvel_structure t;
    site_structure(t, -0.1875f);
    bvc::calc_site_ene(t.a, t.spg, t.cell, 0, 0, 0, "LI+1", 4.0f, ene);
    const float rho = 0.74f * (t.a.radius(1) + t.a.radius(2));  // LI+1 and NA+1
    const double w = 1.0 / std::sqrt(static_cast<double>(bvp::ap_table(bvp::find_ap_row("LI+1")).principal_quantum_number *
                                                       bvp::ap_table(bvp::find_ap_row("NA+1")).principal_quantum_number));
    const double coul = 14.399645 * w * (std::erfc(3.0 / rho) / 3.0 - std::erfc(4.0 / rho) / 4.0);
    EXPECT_NEAR(ene, -0.75 + coul, 2e-5);
    EXPECT_GT(coul, 0.0);
    // Beyond the cut-off the oxide ion adds nothing.
    bvc::calc_site_ene(s.a, s.spg, s.cell, 0, 0.3f, 0, "LI+1", 4.0f, ene);
    EXPECT_FLOAT_EQ(ene, 0.0f);
}

TEST(BVELSiteEnergy, RefusedTestSpeciesAndSpeciesWithoutQuantumNumber) {
    bvel_structure s;
    site_structure(s, -0.25f);
    float ene = 7.0f;
    bvc::init_err_conf();
    bvc::calc_site_ene(s.a, s.spg, s.cell, 0, 0, 0, "K+1 ", 4.0f, ene);
    EXPECT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), "The point atom K+1  is not in the Species Table");
    EXPECT_EQ(ene, 7.0f);
    // Pu+4 has no row in the ion table: refused, not an infinite weight.
    bvel_structure p;
    bvel_make(p, "P 1", 16.0f, 16.0f, 90, {{"Li1", "Li", 1, 0.5f, 0.5f, 0.5f, 1}, {"Pu1", "Pu", 4, 0.1f, 0, 0, 1},
                                           {"O1", "O", -2, 0.125f, 0, 0, 1}});
    ASSERT_EQ(bvp::find_ap_row("PU+4"), 0);
    bvc::init_err_conf();
    bvc::calc_site_ene(p.a, p.spg, p.cell, 0, 0, 0, "LI+1", 4.0f, ene);
    EXPECT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), "The species PU+4 is not in the ion property table (no principal quantum number)");
    EXPECT_EQ(ene, 7.0f);
}

// Pair tables filled for another, smaller species list (or not at all):
// refused, the energy untouched, no map written.
TEST(BVELSiteEnergy, PairTablesNotSetForTheSpeciesList) {
    bvel_structure small;
    bvel_make(small, "P 1", 16.0f, 16.0f, 90, {{"Li1", "Li", 1, 0.5f, 0.5f, 0.5f, 1}, {"O1", "O", -2, 0.125f, 0, 0, 1}});
    bvc::init_err_conf();
    bvc::set_table_bvel_params(small.a, 1, std::vector<std::string>{"LI+1 O-2 4 1.17 5.5 0.75 2.0 2.0"});
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    bvel_structure s;
    bvel_make(s, "P 1", 16.0f, 16.0f, 90,
              {{"Li1", "Li", 1, 0.5f, 0.5f, 0.5f, 1}, {"O1", "O", -2, 0.125f, 0, 0, 1}, {"Na1", "Na", 1, -0.25f, 0, 0, 1}});
    ASSERT_EQ(s.a.n_species, 3);
    const std::string message = "The energy-landscape pair tables are not set for this atom list";
    float ene = 7.0f;
    bvc::init_err_conf();
    bvc::calc_site_ene(s.a, s.spg, s.cell, 0, 0, 0, "LI+1", 4.0f, ene);
    EXPECT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), message);
    EXPECT_EQ(ene, 7.0f);
    bvp::table_dzero.deallocate();
    bvc::init_err_conf();
    bvc::calc_site_ene(small.a, small.spg, small.cell, 0, 0, 0, "LI+1", 4.0f, ene);
    EXPECT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), message);
    EXPECT_EQ(ene, 7.0f);
    const krsl_test::scoped_folder dir;
    bvc::init_err_conf();
    bvc::calc_map_bvel(small.a, small.spg, small.cell, dir.path("unset"), 2, 2, 2, "LI+1", 4.0f, std::nullopt,
                       nullptr, nullptr, nullptr, false);
    EXPECT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), message);
    EXPECT_FALSE(std::filesystem::exists(dir.path("unset.map")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("unset_bvel.pgrid")));
}

// ---- maps ---------------------------------------------------------------------------------------

namespace {

class BVELMaps : public krsl_test::folder_test {
protected:
    // Lithium oxide (antifluorite): O at 4a, Li at 8c.
    void li2o(bvel_structure& s) {
        bvel_make(s, "F m -3 m", 4.61f, 4.61f, 90, {{"Li1", "Li", 1, 0.25f, 0.25f, 0.25f, 8}, {"O1", "O", -2, 0, 0, 0, 4}});
    }
    std::vector<std::string> map_lines(const std::string& stem) { return krsl_test::lines_of(krsl_test::slurp(path(stem + ".map"))); }
};

}  // namespace

// The bond-valence-sum map of Li+ in Li2O (Li-O from a user line): the map
// and its grid file, with the Li sites among the favourable positions.
TEST_F(BVELMaps, LithiumOxideBondValenceSumMap) {
    bvel_structure s;
    li2o(s);
    // d0 for which the sum at the Li site (4 O at a sqrt(3)/4, 12 at a
    // sqrt(11)/4 within the cut-off) is the valence 1.
    const double b = 0.37, d1 = 4.61 * std::sqrt(3.0) / 4.0, d2 = 4.61 * std::sqrt(11.0) / 4.0;
    const float d0 = static_cast<float>(-b * std::log(4.0 * std::exp(-d1 / b) + 12.0 * std::exp(-d2 / b)));
    bvc::set_table_d0_b(s.a, 1, std::vector<std::string>{ktr::format("(a,f8.5,a)", "LI+1 O-2 ", d0, " 0.37")});
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    bvc::init_err_conf();
    bvc::calc_map_bvs(s.a, s.spg, s.cell, path("li2o"), 20, 20, 20, "li+1", 4.0f);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    const std::vector<std::string> lines = map_lines("li2o");
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[0], "BVS Map Calculations using Bondtally Program");
    EXPECT_EQ(lines[1], "BVS Map for species LI+1");
    EXPECT_EQ(lines[3], "SPGR  " + s.spg.hm_symbol.trimmed());
    EXPECT_EQ(lines[4], " => Global distance cutoff:    4.0000 angstroms");
    const std::vector<std::string> head(lines.begin() + 5, lines.begin() + 12);
    const std::vector<std::string> want = {
        "",
        " Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}",
        "   (data read from internal table or provided by the user)",
        "",
        ktr::format("(a,f6.3,a)", "   Type  1: LI+1 with type  2: O-2  d0=", d0,
                    "    B0= 0.370   => Reference: Unknown  (provided by the user)"),
        ktr::format("(a,a,a,f6.3,a,a,a,a,f6.3,a)", "   Cation (Eff. radius): ", s.a.species(1).view(), "(", s.a.radius(1),
                    ")   ", "   Anion  (Eff. radius): ", s.a.species(2).view(), "(", s.a.radius(2), ")"),
        ""};
    EXPECT_EQ(head, want);
    // The eight Li sites of the cell (8c with the face centrings).
    std::vector<std::string> sites;
    for (float x : {0.25f, 0.75f})
        for (float y : {0.25f, 0.75f})
            for (float z : {0.25f, 0.75f}) sites.push_back(ktr::format("(3f10.5)", x, y, z));
    const auto list = std::find(lines.begin(), lines.end(), "! List ot favourable positions for inserting the species LI+1");
    ASSERT_NE(list, lines.end());
    // The best eight, in order of mismatch, are the Li sites; at most 20 positions.
    int found = 0, listed = 0;
    for (auto it = list + 1; it != lines.end() && it->rfind("#", 0) == 0; ++it, ++listed)
        for (const std::string& site : sites)
            if (listed < 8 && it->find("  Position: (" + site + ")  Valence:    1.000") != std::string::npos) ++found;
    EXPECT_EQ(found, 8) << krsl_test::slurp(path("li2o.map")).substr(0, 3000);
    EXPECT_EQ(listed, 20);
    const auto grid = std::find(lines.begin(), lines.end(), "! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]  ");
    ASSERT_NE(grid, lines.end());
    EXPECT_EQ(*(grid + 1), "GRID     20    20    20     0    19     0    19     0    19");
    EXPECT_EQ(*(grid + 2), "DENSITY_MAP");
    EXPECT_EQ(lines.end() - (grid + 3), 800);
    // The grid file: header and 8000 values after it.
    const std::string g = krsl_test::slurp(path("li2o_bvs.pgrid"));
    ASSERT_EQ(g.size(), 16u + 80u + 4u + 12u + 12u + 4u + 24u + 4u * 8000u);
    std::int32_t kind = 0;
    std::memcpy(&kind, g.data() + 96, 4);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(g.substr(16, 16), "Bond Valence Map");
    // The sum at a Li site (grid point (5, 5, 5)) is the value in the file.
    float at_site = 0.0f;
    const std::size_t index = 5 + 20 * (5 + 20 * 5);
    std::memcpy(&at_site, g.data() + 16 + 80 + 4 + 12 + 12 + 4 + 24 + 4 * index, 4);
    const float d = 4.61f * std::sqrt(3.0f) / 4.0f;
    EXPECT_NEAR(at_site, 4.0f * std::exp((d0 - d) / 0.37f) + 12.0f * std::exp((d0 - 4.61f * std::sqrt(11.0f) / 4.0f) / 0.37f), 1e-4f);
    EXPECT_NEAR(at_site, 1.0f, 1e-4f);
}

// The energy map of a 1 x 1 x 1 grid with the point listing, the mobility
// volume, and the failures.
TEST_F(BVELMaps, EnergyMapOfOnePointAndMobilityVolume) {
    bvel_structure s;
    li2o(s);
    bvc::init_err_conf();
    bvc::set_table_bvel_params(s.a, 1, std::vector<std::string>{"LI+1 O-2 4.0 1.17455 5.5 0.98816 1.94853 1.93798"});
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    float vol = 0, emin = 0;
    int npix = -1;
    bvc::calc_map_bvel(s.a, s.spg, s.cell, path("one"), 1, 1, 1, "LI+1", 4.0f, 0.2f, &vol, &emin, &npix, false);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    EXPECT_EQ(npix, 1);
    float e0 = 0.0f;
    bvc::calc_site_ene(s.a, s.spg, s.cell, 0, 0, 0, "LI+1", 4.0f, e0);
    EXPECT_EQ(emin, e0);
    EXPECT_NEAR(vol, s.cell.cell_vol, 1e-2f);
    const std::vector<std::string> lines = map_lines("one");
    ASSERT_GT(lines.size(), 6u);
    EXPECT_EQ(lines[0], "BVEL Map Calculations using Bondtally Program");
    EXPECT_EQ(lines[1], "BVEL Map for species LI+1");
    const auto grid = std::find(lines.begin(), lines.end(), "GRID      1     1     1     0     0     0     0     0     0");
    ASSERT_NE(grid, lines.end());
    ASSERT_EQ(lines.end() - grid, 3);
    EXPECT_EQ(*(grid + 1), "    X         Y         Z        Energy(eV)   #Contr.Terms");
    EXPECT_EQ((grid + 2)->substr(0, 30), "   0.00000   0.00000   0.00000");
    EXPECT_EQ((grid + 2)->substr(30, 14), ktr::format("(f14.6)", e0));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Volume  fraction for ion mobility in the unit cell:  100.0000%"), lines.end());
    EXPECT_TRUE(krsl_test::slurp(path("one_bvel.pgrid")).rfind("<missing>", 0) != 0);

    // A 10^3 grid: the volume fraction is the fraction of points, the grid is handed back.
    ktr::array3<float> g;
    bvc::calc_map_bvel(s.a, s.spg, s.cell, path("ten"), 10, 10, 10, "LI+1", 4.0f, 0.5f, &vol, &emin, &npix, true, &g);
    ASSERT_FALSE(bvc::err_conf);
    ASSERT_TRUE(g.allocated());
    int count = 0;
    for (long k = 1; k <= 10; ++k)
        for (long j = 1; j <= 10; ++j)
            for (long i = 1; i <= 10; ++i) count += g(i, j, k) <= emin + 0.5f ? 1 : 0;
    EXPECT_EQ(npix, count);
    EXPECT_GE(npix, 1);
    EXPECT_NEAR(100.0f * vol / s.cell.cell_vol, 100.0f * npix / 1000.0f, 1e-3f);
    // Grid point (5, 3, 7) of the 10-point grid is the fractional point (0.5, 0.3, 0.7).
    float e_p = 0.0f;
    bvc::calc_site_ene(s.a, s.spg, s.cell, 0.5f, 0.3f, 0.7f, "LI+1", 4.0f, e_p);
    EXPECT_EQ(g(6, 4, 8), e_p);
    // Only some of the four: no volume, npix 0.
    npix = -1;
    bvc::calc_map_bvel(s.a, s.spg, s.cell, path("part"), 2, 2, 2, "LI+1", 4.0f, 0.5f, nullptr, nullptr, &npix);
    EXPECT_EQ(npix, 0);
    EXPECT_EQ(krsl_test::slurp(path("part.map")), "<missing>");
    // A test species that no atom carries: no file.
    bvc::init_err_conf();
    bvc::calc_map_bvel(s.a, s.spg, s.cell, path("none"), 2, 2, 2, "NA+1", 4.0f, std::nullopt, nullptr, nullptr, nullptr, true);
    EXPECT_TRUE(bvc::err_conf);
    EXPECT_EQ(krsl_test::slurp(path("none_bvel.pgrid")), "<missing>");
    // A folder that does not exist: err_conf, for both maps.
    bvc::init_err_conf();
    bvc::calc_map_bvel(s.a, s.spg, s.cell, path("no/such/dir/x"), 2, 2, 2, "LI+1", 4.0f, std::nullopt, nullptr, nullptr, nullptr, true);
    EXPECT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), "Error opening the file: " + path("no/such/dir/x") + ".map");
    bvc::set_table_d0_b(s.a, 1, std::vector<std::string>{"LI+1 O-2 1.466 0.37"});
    bvc::init_err_conf();
    bvc::calc_map_bvs(s.a, s.spg, s.cell, path("no/such/dir/y"), 2, 2, 2, "LI+1", 4.0f);
    EXPECT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), "Error opening the file: " + path("no/such/dir/y") + ".map");
}

// A map file whose writes the system refuses (a link to a full device) is an
// error of its own; a write refused to another file before the map was
// written is neither taken for the map's nor forgotten by it (the end of the
// program still names that file).
TEST_F(BVELMaps, RefusedWritesOfTheMapAndBeforeIt) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    bvel_structure s;
    li2o(s);
    namespace ktr = krsl_text_records;
    ktr::clear_write_failure();
    std::filesystem::create_symlink("/dev/full", path("full.map"));
    bvc::init_err_conf();
    bvc::set_table_bvel_params(s.a, 1, std::vector<std::string>{"LI+1 O-2 4.0 1.17455 5.5 0.98816 1.94853 1.93798"});
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    bvc::calc_map_bvel(s.a, s.spg, s.cell, path("full"), 2, 2, 2, "LI+1", 4.0f, std::nullopt, nullptr, nullptr, nullptr, true);
    EXPECT_TRUE(bvc::err_conf);
    EXPECT_EQ(bvc::err_conf_mess.trimmed(), "Error writing the file: " + path("full") + ".map");
    EXPECT_EQ(ktr::first_write_failure().file, path("full.map"));
    // The next map is written whole: no error, and the first refused write
    // is still the one the program's end will name.
    bvc::init_err_conf();
    bvc::calc_map_bvel(s.a, s.spg, s.cell, path("good"), 2, 2, 2, "LI+1", 4.0f, std::nullopt, nullptr, nullptr, nullptr, true);
    EXPECT_FALSE(bvc::err_conf) << bvc::err_conf_mess.trimmed();
    EXPECT_NE(krsl_test::slurp(path("good.map")), "<missing>");
    EXPECT_TRUE(ktr::first_write_failure().failed);
    EXPECT_EQ(ktr::first_write_failure().file, path("full.map"));
    ktr::clear_write_failure();
}

// The energy map of a 1 x 1 x 1 grid as exact text, from the title to the
// density block; and the atom list of the bond-valence-sum map.
TEST_F(BVELMaps, MapReportsAsExactText) {
    bvel_structure s;
    li2o(s);
    bvc::init_err_conf();
    bvc::set_table_bvel_params(s.a, 1, std::vector<std::string>{"LI+1 O-2 4.0 1.17455 5.5 0.98816 1.94853 1.93798"});
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    bvc::calc_map_bvel(s.a, s.spg, s.cell, path("rep"), 1, 1, 1, "li+1", 4.0f, std::nullopt, nullptr, nullptr, nullptr,
                       true);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    float e0 = 0.0f;
    bvc::calc_site_ene(s.a, s.spg, s.cell, 0, 0, 0, "LI+1", 4.0f, e0);
    const int n_li = bvp::ap_table(bvp::find_ap_row("LI+1")).principal_quantum_number;
    const int n_o = bvp::ap_table(bvp::find_ap_row("O-2")).principal_quantum_number;
    const std::string nq_li = ktr::format("(i3)", n_li), nq_o = ktr::format("(i3)", n_o);
    const std::vector<std::string> want = {
        "BVEL Map Calculations using Bondtally Program",
        "BVEL Map for species LI+1",
        "CELL       4.6100      4.6100      4.6100     90.000  90.000  90.000",
        "SPGR  " + s.spg.hm_symbol.trimmed(),
        " => Global distance cutoff:    4.0000 angstroms",
        " Bond-Valence Energy parameters (D0,Rmin,alpha) for Morse Potential:  D0*[{exp(alpha(dmin-d))-1}^2-1]",
        "   (data read from internal table or provided by the user)",
        "",
        "   Type  1: LI+1 with type  2: O-2 ",
        "    D0  =  0.98816       Rmin =  1.94853  Alpha =  1.93798",
        "  Av. Coord.=  4.00000    R0  =  1.17455   R-cutoff =  5.50000   => Reference: Unknown  (provided by the user)",
        "   Cation (Eff. radius): LI+1( 0.760)      Anion  (Eff. radius): O-2 ( 1.400)",
        "",
        "   Principal Quantum Number (test ion): " + nq_li + " for species: li+1",
        "   Principal Quantum Number: " + nq_li + " for species: LI+1",
        "   Principal Quantum Number: " + nq_o + " for species: O-2 ",
        " List of atoms  ",
        "      Label  Species       X           Y           Z         Biso     OccFactor    Occupancy ",
        "Atom     O1  O          0.00000     0.00000     0.00000     0.50000     0.02083     1.00000",
        "",
        " Expanded List of atoms  ",
        "    #      Label  Species     X           Y           Z         Biso     OccFactor    Occupancy ",
        "    1 Atom     O1  O       0.00000     0.00000     0.00000     0.50000     1.00000     1.00000",
        "    2 Atom   O1_2  O       0.50000     0.50000     0.00000     0.50000     1.00000     1.00000",
        "    3 Atom   O1_3  O       0.50000     0.00000     0.50000     0.50000     1.00000     1.00000",
        "    4 Atom   O1_4  O       0.00000     0.50000     0.50000     0.50000     1.00000     1.00000",
        "! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]  ",
        "GRID      1     1     1     0     0     0     0     0     0",
        "DENSITY_MAP",
        ktr::format("(e14.5)", e0)};
    EXPECT_EQ(map_lines("rep"), want);
    // The input atoms of the sum map, test ion included: label, two blanks,
    // the scattering symbol in four columns, the numbers from column 20.
    bvc::set_table_d0_b(s.a, 1, std::vector<std::string>{"LI+1 O-2 1.466 0.37"});
    bvc::calc_map_bvs(s.a, s.spg, s.cell, path("rep"), 1, 1, 1, "LI+1", 4.0f);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    const std::vector<std::string> lines = map_lines("rep");
    const auto list = std::find(lines.begin(), lines.end(), "! List ot atoms  ");
    ASSERT_LE(list + 4, lines.end());
    EXPECT_EQ(*(list + 1), "Atom Li1  Li            0.25000     0.25000     0.25000     0.50000     0.04167");
    EXPECT_EQ(*(list + 2), "Atom O1  O              0.00000     0.00000     0.00000     0.50000     0.02083");
    EXPECT_EQ(*(list + 3), "! List ot favourable positions for inserting the species LI+1");
    EXPECT_EQ(*(list + 4), "! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]  ");
}

// By hand: an oxide ion at the origin of a cube of 4 A, the cut-off 2.5 A and
// a 2 x 2 x 2 grid.  Only the three points (1/2,0,0), (0,1/2,0), (0,0,1/2)
// see oxide ions (two, at 2 A), and d0 = 2 - b ln 2 makes their sum 1; the
// origin sits on the ion, the other points see none.  With delta the three
// points count (3 x 64/8 A^3); without it the list holds at most ndimx = 2
// positions, the first two scanned.
TEST_F(BVELMaps, BondValenceSumMapByHandCount) {
    bvel_structure s;
    bvel_make(s, "P 1", 4.0f, 4.0f, 90, {{"Li1", "Li", 1, 0.5f, 0.5f, 0.5f, 1}, {"O1", "O", -2, 0, 0, 0, 1}});
    const float d0 = 2.0f - 0.37f * std::log(2.0f);
    bvc::set_table_d0_b(s.a, 1, std::vector<std::string>{ktr::format("(a,f9.6,a)", "LI+1 O-2 ", d0, " 0.37")});
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    bvc::init_err_conf();
    float vol = -1.0f;
    bvc::calc_map_bvs(s.a, s.spg, s.cell, path("hand"), 2, 2, 2, "LI+1", 2.5f, 0.1f, &vol);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    EXPECT_NEAR(vol, 24.0f, 1e-4f);
    std::vector<std::string> lines = map_lines("hand");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Available volume for ion mobility in the unit cell:   24.0000 angstroms^3"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Volume  fraction for ion mobility in the unit cell:   37.5000%"),
              lines.end());
    // Storage order: i fastest; the accepted points 2, 3 and 5 hold 1, the rest 0.
    ASSERT_GE(lines.size(), 1u);
    std::istringstream values(lines.back());
    std::vector<float> map;
    for (float v; values >> v;) map.push_back(v);
    ASSERT_EQ(map.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) EXPECT_NEAR(map[k], (k == 1 || k == 2 || k == 4) ? 1.0f : 0.0f, 1e-4f) << k;
    bvc::calc_map_bvs(s.a, s.spg, s.cell, path("hand"), 2, 2, 2, "LI+1", 2.5f);
    ASSERT_FALSE(bvc::err_conf) << bvc::err_conf_mess.view();
    lines = map_lines("hand");
    const auto list = std::find(lines.begin(), lines.end(), "! List ot favourable positions for inserting the species LI+1");
    ASSERT_LE(list + 3, lines.end());
    EXPECT_EQ(*(list + 1), "#   1  Position: (   0.50000   0.00000   0.00000)  Valence:    1.000");
    EXPECT_EQ(*(list + 2), "#   2  Position: (   0.00000   0.50000   0.00000)  Valence:    1.000");
    EXPECT_EQ(*(list + 3), "! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]  ");
}

// With delta, the bond-valence-sum map holds only the accepted points and
// counts their volume; a 1 x 1 x 1 grid has its point at the origin.
TEST_F(BVELMaps, BondValenceSumMapVolumeMode) {
    bvel_structure s;
    li2o(s);
    bvc::set_table_d0_b(s.a, 1, std::vector<std::string>{"LI+1 O-2 1.466 0.37"});
    bvc::init_err_conf();
    float vol = -1.0f;
    bvc::calc_map_bvs(s.a, s.spg, s.cell, path("v"), 20, 20, 20, "LI+1", 4.0f, 0.1f, &vol);
    ASSERT_FALSE(bvc::err_conf);
    const std::vector<std::string> lines = map_lines("v");
    // The eight Li sites (mismatch about 0.02) count; every other point of the
    // map is 0 or an accepted sum.
    EXPECT_GE(vol, 8.0f * s.cell.cell_vol / 8000.0f - 1e-4f);
    // The volume is the count of accepted (non-zero) points of the grid file
    // times the volume of one grid cell.
    const std::string g = krsl_test::slurp(path("v_bvs.pgrid"));
    const std::size_t head = 16 + 80 + 4 + 12 + 12 + 4 + 24;
    ASSERT_EQ(g.size(), head + 4u * 8000u);
    int accepted = 0;
    for (std::size_t k = 0; k < 8000; ++k) {
        float x = 0.0f;
        std::memcpy(&x, g.data() + head + 4 * k, 4);
        if (x != 0.0f) {
            ++accepted;
            EXPECT_LE(std::fabs(x - 1.0f), 0.1f);
        }
    }
    EXPECT_GE(accepted, 8);
    EXPECT_NEAR(vol, accepted * s.cell.cell_vol / 8000.0f, 1e-3f);
    EXPECT_NE(std::find(lines.begin(), lines.end(), ktr::format("(a,f10.4)", "Value of delta for volumen calculation:", 0.1f)),
              lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "! List ot favourable positions for inserting the species LI+1"),
              lines.end());
    bvc::calc_map_bvs(s.a, s.spg, s.cell, path("one"), 1, 1, 1, "LI+1", 4.0f);
    const std::vector<std::string> one = map_lines("one");
    ASSERT_GE(one.size(), 3u);
    EXPECT_EQ(one[one.size() - 3], "GRID      1     1     1     0     0     0     0     0     0");
    // The origin is an O site: the like-charge Li sum there is 0 (Li left out,
    // O unlike): only the O ions... of the other sign, none: an anion test
    // ion would see the cations.
    bvc::calc_map_bvs(s.a, s.spg, s.cell, path("o"), 1, 1, 1, "O-2", 4.0f);
    ASSERT_FALSE(bvc::err_conf);
    const std::vector<std::string> o = map_lines("o");
    const float d = 4.61f * std::sqrt(3.0f) / 4.0f;
    float s_o = 8.0f * std::exp((1.466f - d) / 0.37f);
    const float d2 = 4.61f * std::sqrt(11.0f) / 4.0f;
    s_o += 24.0f * std::exp((1.466f - d2) / 0.37f);
    float v = 0.0f;
    ASSERT_EQ(ktr::read_free(o.back(), v), 0);
    EXPECT_NEAR(v, s_o, 1e-4f * s_o);
}
