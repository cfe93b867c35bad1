// The atoms of a site: orbits of positions under hand-made operator sets
// (centring, special positions, reduction into the cell, labels), the rule
// that every operator text maps the generating position exactly onto its
// atom, and the operators of typed sublattices in whole runs of the program,
// including a sublattice that its first atom does not generate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravik/Dravik.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "irreps/dravik/dravik_support.h"
#include "karep/karmod.h"

namespace {

using dravik_test::set_operators;
using dravik_test::v3;

namespace sv = symmetry_var;
namespace kp = karep_proc;
namespace symm = krsl_crystallographic_symmetry;
using krsl_math_3d::vec3_sp;




// One row of the orbit table: the operators and lattice letter to set, the generating position,
// and what genatoms must make of them. Both expected lists need mult entries, because the test
// indexes them up to that count.
struct orbit_case {
    const char* name;
    std::vector<std::string> ops;
    const char* lattice;
    // With 1 the images stay where the operators put them. With 0 each is shifted into the cell
    // and the shift is added to its text: -0.1 -0.2 -0.3 becomes 0.9 0.8 0.7 with "+ (1,1,1)".
    int keep;
    vec3_sp xt;
    int mult;
    std::vector<vec3_sp> positions;     // expected positions, atom order
    std::vector<std::string> symstr;    // expected operator texts
};

TEST(SiteAtoms, OrbitsOfPositions) {
    const std::vector<std::string> p1bar = {"x,y,z", "-x,-y,-z"};
    const std::vector<std::string> icentred = {"x,y,z", "x+1/2,y+1/2,z+1/2"};
    // The last two operators differ by one cell along z, so their images, z = 0.3 and z = 1.3, are
    // the same atom, and the text of the earlier operator stands.
    const std::vector<std::string> p2 = {"x,y,z", "-x,-y,z", "-x,-y,z+1"};
    const orbit_case cases[] = {
        {"general position, positions kept", p1bar, "P", 1, v3(0.1f, 0.2f, 0.3f), 2,
         {v3(0.1f, 0.2f, 0.3f), v3(-0.1f, -0.2f, -0.3f)}, {"(x,y,z)", "(-x,-y,-z)"}},
        {"general position, reduced into the cell", p1bar, "P", 0, v3(0.1f, 0.2f, 0.3f), 2,
         {v3(0.1f, 0.2f, 0.3f), v3(0.9f, 0.8f, 0.7f)}, {"(x,y,z) + (0,0,0)", "(-x,-y,-z) + (1,1,1)"}},
        {"centre of symmetry: one atom", p1bar, "P", 1, v3(0.5f, 0.0f, 0.5f), 1, {v3(0.5f, 0.0f, 0.5f)}, {"(x,y,z)"}},
        {"centring translation of I: one atom", icentred, "I", 1, v3(0.1f, 0.2f, 0.3f), 1,
         {v3(0.1f, 0.2f, 0.3f)}, {"(x,y,z)"}},
        {"the same translation in a primitive lattice: two atoms", icentred, "P", 1, v3(0.1f, 0.2f, 0.3f), 2,
         {v3(0.1f, 0.2f, 0.3f), v3(0.6f, 0.7f, 0.8f)}, {"(x,y,z)", "(x+1/2,y+1/2,z+1/2)"}},
        {"later operator giving a known atom is ignored", p2, "P", 1, v3(0.1f, 0.2f, 0.3f), 2,
         {v3(0.1f, 0.2f, 0.3f), v3(-0.1f, -0.2f, 0.3f)}, {"(x,y,z)", "(-x,-y,z)"}},
        {"coordinate 1 becomes 0", {"x,y,z"}, "P", 0, v3(1.0f, 0.25f, -1.0f), 1, {v3(0.0f, 0.25f, 0.0f)},
         {"(x,y,z) + (-1,0,1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // genatoms is not handed the operators: it works on the set in place, so this call has to
        // come first.
        set_operators(c.ops, c.lattice);
        mod_dravik::genatoms(c.keep, "Fe", c.xt, 3);
        // Fatal on a mismatch, since the entries compared below would otherwise lie beyond the
        // atoms of this orbit.
        ASSERT_EQ(sv::mult(3), c.mult);
        for (int j = 1; j <= c.mult; ++j) {
            SCOPED_TRACE(j);
            for (int i = 1; i <= 3; ++i)
                EXPECT_NEAR(sv::x(i, j, 3), c.positions[static_cast<std::size_t>(j - 1)](i), 1e-6);
            EXPECT_EQ(sv::symstr(j, 3).trimmed(), c.symstr[static_cast<std::size_t>(j - 1)]);
            EXPECT_EQ(sv::atom(j, 3).trimmed(), "Fe_" + std::to_string(j));
            // The Jones-faithful symbol maps the given position exactly onto the atom.
            krsl_math_3d::mat3_i r;
            vec3_sp t;
            symm::read_xsym(sv::symms(j, 3).view(), 1, r, &t);
            for (int i = 1; i <= 3; ++i) {
                // Computes t + R x with no reduction by a cell, so a symbol that is right only up
                // to a lattice vector fails. For the reduced inverted atom x gives 1 - 0.1 = 0.9.
                float s = t(i);
                for (int k = 1; k <= 3; ++k) s += static_cast<float>(r(i, k)) * c.xt(k);
                EXPECT_NEAR(s, sv::x(i, j, 3), 1e-6);
            }
        }
    }
}

TEST(SiteAtoms, LabelsTakeTwoDigitsFromTheTenthAtom) {
    std::vector<std::string> ops;
    // Steps of 1/12 along x from the origin stay below one cell, so in a P lattice the twelve
    // images are twelve different atoms.
    for (int g = 0; g < 12; ++g) ops.push_back("x+" + std::to_string(g) + "/12,y,z");
    ops[0] = "x,y,z";
    set_operators(ops, "P");
    mod_dravik::genatoms(1, "Fe", v3(0.0f, 0.0f, 0.0f), 1);
    ASSERT_EQ(sv::mult(1), 12);
    EXPECT_EQ(sv::atom(9, 1).trimmed(), "Fe_9");
    EXPECT_EQ(sv::atom(10, 1).trimmed(), "Fe_10");
    EXPECT_EQ(sv::atom(12, 1).trimmed(), "Fe_12");
}

TEST(SiteAtoms, NoOperatorsGiveAnEmptySite) {
    // Only the count is cleared. The generating position alone makes no atom: even the identity
    // has to come from the operator set.
    kp::ngk = 0;
    mod_dravik::genatoms(1, "Fe", v3(0.1f, 0.2f, 0.3f), 2);
    EXPECT_EQ(sv::mult(2), 0);
}

// Whole runs: the atom stages of this build, the later stages stood in for.
void real_atom_stages() {
    const mod_dravik::stages_type real = mod_dravik::built_stages();
    dravik_test::fake_site_stages();
    mod_dravik::stages.genatoms = real.genatoms;
    mod_dravik::stages.determ_symmops = real.determ_symmops;
}

class TypedSublattice : public dravik_test::dravik_folder_test {};

TEST_F(TypedSublattice, EveryAtomGetsTheOperatorThatProducesIt) {
    // The second position is the inverted first one moved by (1,1,1): 1 - 0.1 = 0.9, 1 - 0.2 =
    // 0.8, 1 - 0.3 = 0.7.
    const auto o = run_program("SPGR P -1\nKVEC 0 0 0 GM\nDRAVI AXI\nSUBL Fe 2\nPOS 0.1 0.2 0.3\nPOS 0.9 0.8 0.7\n",
                               real_atom_stages);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.listing_has(" -> Fe_1    :   0.1000  0.2000  0.3000  : (x,y,z) + (0,0,0)"));
    EXPECT_TRUE(o.listing_has(" -> Fe_2    :   0.9000  0.8000  0.7000  : (-x,-y,-z) + (1,1,1)"));
}

TEST_F(TypedSublattice, AnAtomNotProducedEndsTheRunWithAnErrorStatus) {
    // Under P -1 the first atom yields only itself and 0.9 0.8 0.7, so the second position is the
    // stray one although the third fits.
    const auto o = run_program("SPGR P -1\nKVEC 0 0 0 GM\nDRAVI AXI\nSUBL Fe 3\nPOS 0.1 0.2 0.3\nPOS 0.5 0.5 0.1\n"
                               "POS 0.9 0.8 0.7\nATOM Co Co 0.1 0.1 0.1\n",
                               real_atom_stages);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.listing_has(" Fatal error: analysis for site  1"));
    EXPECT_TRUE(o.listing_has(" => The atom at (  0.5000  0.5000  0.1000) does not belong to the same sublattice "
                              "as that of (  0.1000  0.2000  0.3000)"));
    EXPECT_TRUE(o.console_has(" => The program has finished with errors!"));
    // No site after the failed one is built, and no per-site stage runs.
    EXPECT_FALSE(o.console_has("trans site"));
    // Co_1 would be the label of the first atom of the ATOM site that follows.
    EXPECT_FALSE(o.listing_has("Co_1"));
}

} // namespace
