// A block of representations of the group of k given in the input file
// (LITTLE_GROUP) is checked against the group of k that dravik finds
// itself: its operators are operators of the space group that leave k
// invariant, one of each coset of the lattice translations, and its
// matrices form unitary, irreducible and distinct representations of them,
// D(g) D(h) = exp(2 pi i k.T) D(m) for gh = {E|T} m.  A block that is not
// is refused with the file and the line; a right one passes as it did, also
// when its numbers are rounded as a user writes them, and the
// representations that dravik computes itself pass when they are given back
// to it as a block.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "irreps/dravik/dravik_support.h"
#include "irreps/irreps_spgrep_fixture.h"
#include "irreps/karep/test_irreps_support.h"

namespace {

using dravik_test::outcome;

std::string console_text(const outcome& o) {
    std::string s;
    for (const auto& l : o.console) s += l + "\n";
    return s;
}

class LittleGroupBlock : public dravik_test::dravik_folder_test {};

// P 4 at X, k = (1/2, 0, 0): G_k = {1, 2z}, the block of docs/dravik-input.md.
const std::string p4_x = "SPGR P 4\nKVEC 0.5 0 0 X\n";
std::string p4_block(const std::string& op2, const std::string& g2_at_op2) {
    return p4_x + "LITTLE_GROUP 2 2 1 1\nSYMM_K( 1): x,y,z\nIR(G1): 1\nIR(G2): 1\nSYMM_K( 2): " + op2 +
           "\nIR(G1): 1\nIR(G2): " + g2_at_op2 + "\n";
}
// P 1 21 1 at Z, k = (0, 1/2, 0): the screw axis squared is the translation
// (0, 1, 0), whose phase is exp(2 pi i k.T) = -1, so D(2_1) = +-i.
const std::string p21_z = "SPGR P 1 21 1\nKVEC 0 0.5 0 Z\n";
std::string p21_block(const std::string& z1_phase, const std::string& z2_phase) {
    return p21_z + "LITTLE_GROUP 2 2 -1 -1\nSYMM_K( 1): x,y,z\nIR(Z1): 1\nIR(Z1): 0\nIR(Z2): 1\nIR(Z2): 0\n"
                   "SYMM_K( 2): -x,y+1/2,-z\nIR(Z1): 1\nIR(Z1): " +
           z1_phase + "\nIR(Z2): 1\nIR(Z2): " + z2_phase + "\n";
}

struct refusal {
    const char* name;
    std::string input;
    std::string message; // the whole console line of the stop
};

TEST_F(LittleGroupBlock, EveryFaultOfTheBlockIsRefusedNamingTheFileAndTheLine) {
    const refusal rows[] = {
        // (b) fewer operators than the group of k has.
        {"one operator where G_k has two", p4_x + "LITTLE_GROUP 1 1 1\nSYMM_K( 1): x,y,z\nIR(G1): 1\n",
         " => job.krl, line 3: the block gives 1 operator, and the group of k has 2 (P 4 at k = (0.5,0,0)): a "
         "LITTLE_GROUP block gives one operator of each of its cosets, and -x,-y,z is missing"},
        {"two operators where G_k has four (centred lattice)",
         "SPGR C 2/m\nKVEC 0 0 0 GM\nLITTLE_GROUP 2 1 1\nSYMM_K( 1): x,y,z\nIR(A): 1\nSYMM_K( 2): -x,-y,-z\nIR(A): 1\n",
         " => job.krl, line 3: the block gives 2 operators, and the group of k has 4 (C 2/m at k = (0,0,0)): a "
         "LITTLE_GROUP block gives one operator of each of its cosets, and -x,y,-z; x,-y,z are missing"},
        // (a) an operator that does not leave k invariant, or is none of the group's.
        {"operator that sends k to another arm of its star", p4_block("-y,x,z", "-1"),
         " => job.krl, line 7: the operator -y,x,z does not leave k invariant: k R = (0,-0.5,0) is not k = "
         "(0.5,0,0) plus a vector of the reciprocal lattice, and the operators of a LITTLE_GROUP block are those of "
         "the group of k"},
        {"operator whose translation is none of the group's", p4_block("-x,-y,z+1/2", "-1"),
         " => job.krl, line 7: the operator -x,-y,z+1/2 is not an operator of the space group P 4: the operator of "
         "the group with its rotation is -x,-y,z, and the translations differ by no lattice translation"},
        {"operator whose rotation is none of the group's",
         "SPGR P 2 2 2\nKVEC 0 0 0 GM\nLITTLE_GROUP 4 1 1\nSYMM_K( 1): x,y,z\nIR(A): 1\nSYMM_K( 2): -y,x,z\n"
         "IR(A): 1\nSYMM_K( 3): -x,y,-z\nIR(A): 1\nSYMM_K( 4): x,-y,-z\nIR(A): 1\n",
         " => job.krl, line 6: the operator -y,x,z is not an operator of the space group P 2 2 2: no operator of the "
         "group has its rotation"},
        {"operator given twice", p4_x + "LITTLE_GROUP 2 1 1\nSYMM_K( 1): x,y,z\nIR(G1): 1\nSYMM_K( 2): x+1,y,z\nIR(G1): 1\n",
         " => job.krl, line 6: the operator x+1,y,z is operator 1 (x,y,z, line 4) again up to a lattice translation: "
         "a LITTLE_GROUP block gives one operator of each coset of the group of k"},
        {"operator given twice through a centring translation",
         "SPGR C 2/m\nKVEC 0 0 0 GM\nLITTLE_GROUP 4 1 1\nSYMM_K( 1): x,y,z\nIR(A): 1\nSYMM_K( 2): x+1/2,y+1/2,z\n"
         "IR(A): 1\nSYMM_K( 3): -x,-y,-z\nIR(A): 1\nSYMM_K( 4): x,-y,z\nIR(A): 1\n",
         " => job.krl, line 6: the operator x+1/2,y+1/2,z is operator 1 (x,y,z, line 4) again up to a lattice "
         "translation: a LITTLE_GROUP block gives one operator of each coset of the group of k"},
        // (c) matrices that are no representation of the operators.
        {"matrix of modulus 7", p4_block("-x,-y,z", "7"),
         " => job.krl, line 9: the matrix of representation 2 (G2) for operator 2 (-x,-y,z) is not unitary: D D+ "
         "differs from the unit matrix by 48 (the matrices of a representation of the group of k are unitary; the "
         "tolerance is 0.0218)"},
        {"matrix of modulus 1.05", p4_block("-x,-y,z", "-1.05"),
         " => job.krl, line 9: the matrix of representation 2 (G2) for operator 2 (-x,-y,z) is not unitary: D D+ "
         "differs from the unit matrix by 0.1025"},
        {"matrix of dimension 2 that is not unitary",
         p4_x + "LITTLE_GROUP 2 1 2\nSYMM_K( 1): x,y,z\nIR(E): 1 0 0 1\nSYMM_K( 2): -x,-y,z\nIR(E): 0.9 0.5 -0.5 0.9\n",
         " => job.krl, line 7: the matrix of representation 1 (E) for operator 2 (-x,-y,z) is not unitary: D D+ "
         "differs from the unit matrix by 0.06 (the matrices of a representation of the group of k are unitary; the "
         "tolerance is 0.0279)"},
        {"unitary matrices that do not multiply as the operators",
         p4_x + "LITTLE_GROUP 2 2 1 -1\nSYMM_K( 1): x,y,z\nIR(G1): 1\nIR(G2): 1\nIR(G2): 0\nSYMM_K( 2): -x,-y,z\n"
                "IR(G1): 1\nIR(G2): 1\nIR(G2): 0.25\n",
         " => job.krl, line 10: the matrices of representation 2 (G2) do not multiply as the operators: operator 2 "
         "(-x,-y,z) times operator 2 (-x,-y,z) is operator 1 (x,y,z) plus the lattice translation T = (0,0,0), and "
         "D(2) D(2) differs from exp(2 pi i k.T) D(1) by 2 (k = (0.5,0,0); the tolerance is 0.0218)"},
        {"the phase of the lattice translation left out (non-symmorphic)",
         p21_z + "LITTLE_GROUP 2 2 1 1\nSYMM_K( 1): x,y,z\nIR(Z1): 1\nIR(Z2): 1\nSYMM_K( 2): -x,y+1/2,-z\nIR(Z1): 1\n"
                 "IR(Z2): -1\n",
         " => job.krl, line 8: the matrices of representation 1 (Z1) do not multiply as the operators: operator 2 "
         "(-x,y+1/2,-z) times operator 2 (-x,y+1/2,-z) is operator 1 (x,y,z) plus the lattice translation T = "
         "(0,1,0), and D(2) D(2) differs from exp(2 pi i k.T) D(1) by 2 (k = (0,0.5,0); the tolerance is 0.0218)"},
        {"a real matrix where the screw axis needs +-i", p21_block("0.25", "0.5"),
         " => job.krl, line 12: the matrices of representation 2 (Z2) do not multiply as the operators: operator 2 "
         "(-x,y+1/2,-z) times operator 2 (-x,y+1/2,-z) is operator 1 (x,y,z) plus the lattice translation T = "
         "(0,1,0), and D(2) D(2) differs from exp(2 pi i k.T) D(1) by 2"},
        {"a reducible representation",
         p4_x + "LITTLE_GROUP 2 1 2\nSYMM_K( 1): x,y,z\nIR(E): 1 0 0 1\nSYMM_K( 2): -x,-y,z\nIR(E): 1 0 0 -1\n",
         " => job.krl, line 5: representation 1 (E) is not irreducible: the sum of |chi(g)|^2 over the 2 operators is "
         "4, not 2 (the order of the group of k)"},
        {"one representation given twice", p4_block("-x,-y,z", "1"),
         " => job.krl, line 6: representation 2 (G2) has the characters of representation 1 (G1): it is the same "
         "representation given twice (the sum of chi_1(g)* chi_2(g) is 2, not 0)"},
        {"no propagation vector for the block", "SPGR P 4\nLITTLE_GROUP 1 1 1\nSYMM_K( 1): x,y,z\nIR(G1): 1\n",
         " => job.krl: Calculation of IRreps omitted ... no KVEC keyword given! "},
    };
    for (const refusal& r : rows) {
        SCOPED_TRACE(r.name);
        const outcome o = run_program(r.input);
        EXPECT_EQ(o.status, 1);
        const std::string& want = r.message;
        bool said = false;
        for (const auto& l : o.console) said = said || l.starts_with(want);
        EXPECT_TRUE(said) << want << "\n" << console_text(o);
        EXPECT_FALSE(o.console_has("Normal End"));
        // Nothing of the analysis was done: no site was built.
        EXPECT_FALSE(o.listing_has("LIST  OF  READ  LITTLE GROUP  OPERATORS AND IRREPS"));
    }
}

// A block of the group of k passes as it stands: its lines, and its
// numbers rounded as a user types them (1/3 of a turn as 0.3333, sqrt(3)/2
// as 0.8660), translations other than those of the listing (up to lattice
// translations, centring ones included), operators in any order.
TEST_F(LittleGroupBlock, RightBlocksPassAsTheyStand) {
    struct row {
        const char* name;
        std::string input;
    };
    const row rows[] = {
        {"the block of docs/dravik-input.md", p4_block("-x,-y,z", "-1")},
        {"its complex form",
         p4_x + "LITTLE_GROUP 2 2 1 -1\nSYMM_K( 1): x,y,z\nIR(G1): 1\nIR(G2): 1\nIR(G2): 0\nSYMM_K( 2): -x,-y,z\n"
                "IR(G1): 1\nIR(G2): 1\nIR(G2): 0.5\n"},
        {"a screw axis at the zone boundary", p21_block("0.25", "0.75")},
        {"the same with the operators in the other order and a translated identity",
         p21_z + "LITTLE_GROUP 2 1 -1\nSYMM_K( 1): -x,y-1/2,-z\nIR(Z1): 1\nIR(Z1): 0.75\nSYMM_K( 2): x,y+1,z\n"
                 "IR(Z1): 1\nIR(Z1): 0.5\n"},
        {"phases of a third of a turn in four decimals",
         "SPGR P 3\nKVEC 0 0 0 GM\nLITTLE_GROUP 3 3 1 -1 -1\nSYMM_K( 1): x,y,z\nIR(G1): 1\nIR(G2): 1\nIR(G2): 0\n"
         "IR(G3): 1\nIR(G3): 0\nSYMM_K( 2): -y,x-y,z\nIR(G1): 1\nIR(G2): 1\nIR(G2): 0.3333\nIR(G3): 1\n"
         "IR(G3): 0.6667\nSYMM_K( 3): -x+y,-x,z\nIR(G1): 1\nIR(G2): 1\nIR(G2): 0.6667\nIR(G3): 1\nIR(G3): 0.3333\n"},
        {"a representation of dimension 2 in four decimals (P 3 2 1 at k = 0)",
         "SPGR P 3 2 1\nKVEC 0 0 0 GM\nLITTLE_GROUP 6 1 2\n"
         "SYMM_K( 1): x,y,z\nIR(E): 1 0 0 1\n"
         "SYMM_K( 2): -y,x-y,z\nIR(E): -0.5 -0.8660 0.8660 -0.5\n"
         "SYMM_K( 3): -x+y,-x,z\nIR(E): -0.5 0.8660 -0.8660 -0.5\n"
         "SYMM_K( 4): y,x,-z\nIR(E): -0.5 0.8660 0.8660 0.5\n"
         "SYMM_K( 5): x-y,-y,-z\nIR(E): 1 0 0 -1\n"
         "SYMM_K( 6): -x,-x+y,-z\nIR(E): -0.5 -0.8660 -0.8660 0.5\n"},
        {"a centred group with operators translated by the centring",
         "SPGR C 2/m\nKVEC 0 0 0 GM\nLITTLE_GROUP 4 2 1 1\nSYMM_K( 1): x+1/2,y+1/2,z\nIR(Ag): 1\nIR(Bu): 1\n"
         "SYMM_K( 2): -x+1,y,-z\nIR(Ag): 1\nIR(Bu): -1\nSYMM_K( 3): -x,-y,-z\nIR(Ag): 1\nIR(Bu): -1\n"
         "SYMM_K( 4): x+1/2,-y+1/2,z\nIR(Ag): 1\nIR(Bu): 1\n"},
        {"P 1 at k = 0", "SPGR P 1\nKVEC 0 0 0 GM\nLITTLE_GROUP 1 1 1\nSYMM_K( 1): x,y,z\nIR(A): 1\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const outcome o = run_program(r.input + "DRAVI AXI\nATOM Fe Fe 0.1 0.2 0.3\n");
        EXPECT_EQ(o.status, 0) << console_text(o);
        EXPECT_TRUE(o.console_has(" => Normal End ... Results in file: job.dvk"));
        EXPECT_TRUE(o.listing_has("    LIST  OF  READ  LITTLE GROUP  OPERATORS AND IRREPS"));
        EXPECT_TRUE(o.console_has("projection_operators site 1"));
    }
}

// The representations that dravik computes for a group and k, given back to
// it as a LITTLE_GROUP block with the operators and the matrices of its
// listing (values and phases in five decimals), pass: also of dimensions 2,
// 4 and 6 and of non-symmorphic groups at the zone boundary, where the phase
// of the translations matters, and of centred and hexagonal lattices.
TEST_F(LittleGroupBlock, WhatDravikComputesPassesWhenGivenBackAsABlock) {
    struct row {
        const char* group;
        const char* k;
    };
    const row rows[] = {
        {"P 21 21 21", "0.5 0 0 X"},   {"P 21 21 21", "0.5 0.5 0.5 R"}, {"P 4/m m m", "0.5 0.5 0 M"},
        {"P 42/m n m", "0 0 0.5 Z"},   {"I 41/a m d", "0 0 1 X"},       {"P 63/m m c", "0 0 0.5 A"},
        {"F d -3 m", "0 0 1 X"},       {"R -3 c", "0 0 1.5 T"},         {"P b n m", "0.1 0 0.5 U"},
        {"P 3 2 1", "0 0 0 GM"},      {"I a -3 d", "0.5 0.5 0.5 P"},   {"P n -3 n:2", "0.5 0.5 0.5 R"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.group) + " at " + r.k);
        const std::string computed = "SPGR " + std::string(r.group) + "\nKVEC " + r.k + "\n";
        // The run computes them, and its child writes the block.
        const outcome first = run(
            [&] {
                write("job.krl", computed);
                const int status = mod_dravik::dravik("job");
                namespace kp = karep_proc;
                std::string block = computed + "LITTLE_GROUP " + std::to_string(kp::ngk) + " " +
                                    std::to_string(kp::nreps);
                for (int nu = 1; nu <= kp::nreps; ++nu) block += " -" + std::to_string(kp::idim(nu));
                block += "\n";
                for (int g = 1; g <= kp::ngk; ++g) {
                    block += "SYMM_K(" + std::to_string(g) + "): " + symmetry_var::symm_symb(g).trimmed() + "\n";
                    for (int nu = 1; nu <= kp::nreps; ++nu) {
                        std::string values, phases;
                        for (int i = 1; i <= kp::idim(nu); ++i)
                            for (int j = 1; j <= kp::idim(nu); ++j) {
                                values += krsl_text_records::format("(f9.5)", kp::repr(i, j, nu, g));
                                phases += krsl_text_records::format("(f9.5)", kp::repi(i, j, nu, g));
                            }
                        block += "IR(" + std::to_string(nu) + "):" + values + "\nIR(" + std::to_string(nu) + "):" + phases + "\n";
                    }
                }
                write("block.krl", block);
                return status;
            },
            "job");
        ASSERT_EQ(first.status, 0) << console_text(first);
        const std::string block = krsl_test::slurp(dir / "block.krl");
        const outcome again = run([] { return mod_dravik::dravik("block"); }, "block");
        EXPECT_EQ(again.status, 0) << console_text(again) << block;
        EXPECT_TRUE(again.console_has(" => Normal End ... Results in file: block.dvk"));
        EXPECT_TRUE(again.listing_has(" => The representations of Gk are read from the input file "));
        // The same group of k and the same representations.
        int heads = 0;
        for (const std::string& l : first.listing)
            if (l.starts_with(" => Number of elements of G_k:") || l.starts_with(" => Dimensions of Ir(reps):")) {
                ++heads;
                EXPECT_TRUE(again.listing_has(l)) << l;
            }
        EXPECT_EQ(heads, 2);
    }
}

// The check takes as they are the representations that karep computes for
// the standard setting of every group at k = 0 and at the special points of
// the independent fixture (spgrep), with the translations and phases as
// karep leaves them: the phase convention of the check is the program's.
TEST(LittleGroupCheck, AcceptsWhatKarepComputesForEveryBlockOfTheFixture) {
    const auto f = irreps_spgrep_fixture::read(std::string(KRSL_FIXTURE_DIR) + "/irreps/little_group_irreps_spgrep.txt");
    ASSERT_EQ(f.error, "");
    ASSERT_GT(f.blocks.size(), 230u);
    krsl_test::scoped_folder folder;
    irreps_test::open_listing(folder.path("karep.dvk"));
    for (int g = 1; g <= symmetry_var::max_ops; ++g) symmetry_var::symm_symb(g).clear();
    int checked = 0;
    for (const auto& b : f.blocks) {
        const krsl_math_3d::vec3_sp k{static_cast<float>(b.k[0]), static_cast<float>(b.k[1]), static_cast<float>(b.k[2])};
        karep_proc::karep(irreps_test::listing_unit, k, 0, "SP", std::to_string(b.group), 0, false);
        const auto fault = mod_dravik::little_group_fault(karep_proc::spg, k, {});
        EXPECT_FALSE(fault.has_value()) << "group " << b.group << " at k = (" << b.k[0] << ", " << b.k[1] << ", "
                                        << b.k[2] << "): " << (fault ? fault->what : "");
        ++checked;
    }
    irreps_test::close_listing();
    EXPECT_EQ(checked, static_cast<int>(f.blocks.size()));
}

// The tolerance grows with the dimension: what the products of matrices
// whose elements are each off by 0.001 in value and 0.001 of a turn in phase
// may be off by.
TEST(LittleGroupCheck, ToleranceOfTheProductsFollowsFromThatOfTheElements) {
    const double element = 1e-3 + 2.0 * M_PI * 1e-3;
    struct row {
        int d;
        double tolerance;
    };
    for (const row r : {row{1, 3 * element}, row{4, 5 * element}, row{16, 9 * element}}) {
        EXPECT_NEAR(mod_dravik::block_matrix_tolerance(r.d), r.tolerance, 1e-12) << r.d;
    }
    EXPECT_LT(mod_dravik::block_matrix_tolerance(48), 0.12); // far below the 1 or 2 of a plainly wrong element
}

} // namespace
