// krsl_bvs_energy_calc: the energy-landscape pair tables, the site energy
// and the energy and bond-valence-sum maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bond_valence/KRSL_BVS_Energy_Calc.h"
#include "bond_valence/KRSL_BVSpar.h"
#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "export_vtk/KRSL_Export_Vtk.h"
#include "library/test_support.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"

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
