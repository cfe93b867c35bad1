// The symmetry block of a phase with explicit operators: integer matrices
// with magnetic matrices (Isy = 1), SYMM and MSYM lines, Shubnikov operators
// (Isy = 2), basis functions (Isy = -2), the time-reversal line of a
// nuclear-and-magnetic phase; the magnetic matrices stored under the number
// of the operator kept after a dropped centring duplicate (listed by the
// group after the kept ones); the factors flat
// and nlatti; the group of a centred symbol whose lines list only the coset
// representatives; blank lines passed over; and the refusals, each naming the
// file and line: a count beyond the tables, a line that does not read, a
// rotation or magnetic matrix outside the rotation table, too few basis
// functions, a time-reversal sign 0, a time-reversal line too long.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "symmetry/KRSL_Symmetry_Tables.h"
#include "symmetry/KRSL_Symmetry_Tables_Labels.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

class PcrSymmetryBlock : public phase_test {
protected:
    // The header of phase 1 with the control values and the block after its
    // space-group line.
    bool read_block(const std::map<std::string, std::string>& control, const std::string& group,
                    const std::string& block) {
        rp::pcr_stages.read_phases = [] {
            int iph = 1, nat = 0;
            rp::read_phcond(iph, nat);
        };
        single_phase ph;
        for (const auto& [k, v] : control) ph.control[k] = v;
        ph.group = group;
        ph.atoms = block;
        single_file f;
        f.phases = ph.text();
        text = f.text();
        return read(text);
    }
    // A magnetic phase of basis functions (Isy -2) of one atom under group,
    // the operators each with one real basis function, and its propagation
    // vector k (Nvk nvk), read with the messages caught afresh.
    bool read_basis_block(const std::string& group, const std::vector<std::string>& operators,
                          const std::string& k, const std::string& nvk) {
        krsl_text_records::close_unit(message_unit);
        catch_messages();
        single_phase ph;
        ph.control = {{"Nat", "1"}, {"Jbt", "1"}, {"Isy", "-2"}, {"Nvk", nvk}, {"Pr3", "1.0"}, {"Npr", "5"}};
        ph.group = group;
        ph.atoms = "! Nsym   Cen  Laue Ireps N_Bas\n   " + std::to_string(operators.size()) + "   1   1   1   1\n  0\n";
        for (std::size_t m = 0; m < operators.size(); ++m)
            ph.atoms += "SYMM " + operators[m] + (m == 0 ? "\nBASR  1 0 0\n" : "\nBASR -1 0 0\n");
        ph.atoms += "Fe1    MFE3  1  1  0.00000 0.00000 0.00000 0.40000  1.00000   1.500   0.000   0.000\n"
                    "  0 0 0 0 0 0 0 0\n  0 0 0 0 0 0 0\n  0 0 0 0 0 0 0\n";
        ph.tail = "  " + k + "   <-- propagation vector\n  0 0 0\n";
        single_file f;
        f.job["Job"] = "1";
        return read_phase(ph, f);
    }
    // The signed row of the matrix of mvec as the integer matrix r (by rows).
    static bool matrix_is(int signed_row, const std::vector<int>& r) {
        const int k = std::abs(signed_row);
        if (k < 1 || k > 36) return false;
        const int s = signed_row < 0 ? -1 : 1;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                if (s * krsl_symmetry_tables::mod6(k)(i, j) != r[static_cast<std::size_t>(3 * (i - 1) + j - 1)])
                    return false;
        return true;
    }
    // Operators 1..mltg of the phase's group, which the nuclear structure
    // factor sums, are the kept operators of the tables (ivec, tr).
    static void expect_group_starts_with_the_kept_operators() {
        const auto& g = qp::spgr(1);
        ASSERT_GE(g.multiplicity, qp::mltg(1));
        for (int m = 1; m <= qp::mltg(1); ++m) {
            std::vector<int> r;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) r.push_back(g.operators(m).rot(i, j));
            EXPECT_TRUE(matrix_is(qp::ivec(1, m), r)) << "operator " << m;
            for (int i = 1; i <= 3; ++i) {
                const float d = g.operators(m).tr(i) - qp::tr(1, m, i);
                EXPECT_NEAR(d - std::round(d), 0.0f, 1.0e-5f) << "operator " << m << ", translation " << i;
            }
        }
    }
};

// Isy = 1 in a C-centred cell: the centring copy of the second operator is
// dropped with its matrices, so the matrices of the third input operator
// stand under kept number 2; the phases go to pmag; flat and nlatti count
// the centre for a nuclear-and-magnetic phase.
TEST_F(PcrSymmetryBlock, IntegerMatricesWithMagneticMatricesUnderTheKeptNumber) {
    const std::string block =
        "!Nsym Cen Laue MagMat\n"
        "   3   2   3   1\n"
        "!S11 S12 S13     T1        S21 S22 S23     T2    S31 S32 S33       T3\n"
        "  1  0  0  0.0    0  1  0  0.0    0  0  1  0.0\n"
        "  1  0  0  0  1  0  0  0  1   0.0\n"
        "\n"
        "  1  0  0  0.5    0  1  0  0.5    0  0  1  0.0\n"
        " -1  0  0  0 -1  0  0  0 -1   0.5\n"
        " -1  0  0  0.0    0  1  0  0.0    0  0 -1  0.0\n"
        "  1  0  0  0 -1  0  0  0  1   0.25\n";
    ASSERT_TRUE(read_block({{"Jbt", "10"}, {"Isy", "1"}}, "C 1 2/m 1", block)) << position();
    EXPECT_EQ(qp::mltg(1), 2);
    EXPECT_EQ(qp::icet(1), 2);
    EXPECT_EQ(qp::nmagr(1), 1);
    EXPECT_TRUE(matrix_is(qp::ivec(1, 2), {-1, 0, 0, 0, 1, 0, 0, 0, -1}));
    EXPECT_TRUE(matrix_is(qp::mvec(1, 1, 1), {1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_TRUE(matrix_is(qp::mvec(1, 1, 2), {1, 0, 0, 0, -1, 0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(qp::pmag(1, 1, 2), 0.25f);
    // The group lists the dropped copy after the kept operators (it summed
    // the identity and its centring copy in place of x, y, z and -x, y, -z).
    expect_group_starts_with_the_kept_operators();
    EXPECT_FLOAT_EQ(qp::flat(1), 4.0f);  // icet times the two lattice points
    EXPECT_EQ(qp::nlatti(1), 16);
    // A magnetic-only phase: the centric sum doubles its cosines itself.
    ASSERT_TRUE(read_block({{"Jbt", "1"}, {"Isy", "1"}}, "C 1 2/m 1", block)) << position();
    EXPECT_FLOAT_EQ(qp::flat(1), 2.0f);
    EXPECT_EQ(qp::nlatti(1), 4);
}

// A group built from its symbol keeps in its tables the operators without
// centring copies (and, with the inversion at the origin, without the
// inversion partners): these are the group's first mltg operators, which the
// nuclear structure factor sums, in every one of the 612 settings (given by
// their Hall symbols).
TEST_F(PcrSymmetryBlock, TablesOfAGroupBuiltFromItsSymbolAreItsFirstOperators) {
    krsl_symmetry_tables::set_spgr_info();
    int settings = 0;
    for (long r = 1; r <= krsl_symmetry_tables::num_spgr_info; ++r) {
        const std::string hall = krsl_symmetry_tables::spgr_info(r).hall_symbol.trimmed();
        SCOPED_TRACE(hall);
        ASSERT_TRUE(read_block({{"Jbt", "0"}, {"Isy", "0"}}, "HALL " + hall, "")) << position();
        expect_group_starts_with_the_kept_operators();
        ++settings;
    }
    EXPECT_EQ(settings, 612);
}

// A centred symbol whose operator lines list only the coset
// representatives of its lattice: the group of the phase is the general
// position, the listed operators first and then their copies through each
// centring vector of the symbol (reduced into the cell), with the lattice
// of the symbol's letter, and the symbol keeps its letter (reflections are
// generated on the group's lattice).  The structure-factor tables keep the
// listed operators, which flat multiplies by the lattice points.  Without
// the copies the group was primitive, of half (a third) the multiplicity,
// and the symbol's letter became P.
TEST_F(PcrSymmetryBlock, CentredSymbolWithCosetRepresentativesOnly) {
    struct case_type {
        const char* symbol;
        const char* block;
        int listed, cen, multiplicity, points;
        float centring[3];
        const char* copy; // the last operator of the group
        int centred;
    };
    const case_type cases[] = {
        {"C 1 2/c 1", "   4   1   2   0\nSYMM x,y,z\nSYMM -x,y,-z+1/2\nSYMM -x,-y,-z\nSYMM x,-y,z+1/2\n", 4, 1, 8, 2,
         {0.5f, 0.5f, 0.0f}, "x+1/2,-y+1/2,z+1/2", 2},
        {"C 1 2/c 1", "   2   2   2   0\nSYMM x,y,z\nSYMM -x,y,-z+1/2\n", 2, 2, 4, 2, {0.5f, 0.5f, 0.0f},
         "-x+1/2,y+1/2,-z+1/2", 1},
        {"I 2 2 2", "   4   1   3   0\nSYMM x,y,z\nSYMM -x,-y,z\nSYMM -x,y,-z\nSYMM x,-y,-z\n", 4, 1, 8, 2,
         {0.5f, 0.5f, 0.5f}, "x+1/2,-y+1/2,-z+1/2", 1},
        {"R -3", "   3   2   8   0\nSYMM x,y,z\nSYMM -y,x-y,z\nSYMM -x+y,-x,z\n", 3, 2, 9, 3,
         {2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}, "-x+y+1/3,-x+2/3,z+2/3", 1},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + ", Cen " + std::to_string(c.cen));
        ASSERT_TRUE(read_block({{"Isy", "3"}}, c.symbol, c.block)) << position();
        const auto& g = qp::spgr(1);
        EXPECT_EQ(qp::mltg(1), c.listed);
        EXPECT_EQ(qp::icet(1), c.cen);
        EXPECT_FLOAT_EQ(qp::flat(1), static_cast<float>(c.cen * c.points));
        EXPECT_EQ(g.multiplicity, c.multiplicity);
        ASSERT_EQ(g.num_lat, c.points);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(g.lattice_vectors(i, 2), c.centring[i - 1], 1.0e-5f) << i;
        EXPECT_EQ(g.lattice_letter.view(), std::string_view(c.symbol, 1));
        EXPECT_EQ(g.lattice_symbol.view().substr(1, 1), std::string_view(c.symbol, 1));
        EXPECT_EQ(qp::symb(1).trimmed(), c.symbol);
        EXPECT_EQ(g.centred, c.centred);
        ASSERT_EQ(g.op_symbols.size(), static_cast<std::size_t>(c.multiplicity));
        EXPECT_EQ(g.op_symbols(c.multiplicity).trimmed(), c.copy);
        // The listed operators come first, as the tables hold them.
        for (int k = 1; k <= c.listed; ++k) {
            EXPECT_NEAR(g.operators(k).tr(1), qp::tr(1, k, 1), 1.0e-6f) << k;
            EXPECT_NEAR(g.operators(k).tr(3), qp::tr(1, k, 3), 1.0e-6f) << k;
        }
    }
}

// SYMM and MSYM lines (Isy = 3), two magnetic sets, a blank line and a
// comment line passed over; the texts kept in page_text; the group rebuilt
// from the operators.
TEST_F(PcrSymmetryBlock, SymmAndMsymLines) {
    const std::string block =
        "!Nsym Cen Laue MagMat\n"
        "   2   1   2   2\n"
        "SYMM x,y,z\n"
        "MSYM u,v,w,0.0\n"
        "MSYM -u,-v,-w,0.5\n"
        "\n"
        "SYMM -x,-y,z+1/2\n"
        "MSYM -u,-v,w,0.0\n"
        "! a comment line\n"
        "MSYM u,v,-w,0.25\n";
    ASSERT_TRUE(read_block({{"Jbt", "1"}, {"Isy", "3"}}, "P 21", block)) << position();
    EXPECT_EQ(qp::mltg(1), 2);
    EXPECT_EQ(qp::nmagr(1), 2);
    EXPECT_TRUE(matrix_is(qp::mvec(1, 2, 1), {-1, 0, 0, 0, -1, 0, 0, 0, -1}));
    EXPECT_FLOAT_EQ(qp::pmag(1, 2, 1), 0.5f);
    EXPECT_TRUE(matrix_is(qp::mvec(1, 1, 2), {-1, 0, 0, 0, -1, 0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(qp::pmag(1, 2, 2), 0.25f);
    EXPECT_FLOAT_EQ(qp::tr(1, 2, 3), 0.5f);
    EXPECT_EQ(qp::nlines_text(1), 6);
    EXPECT_EQ(qp::page_text(4, 1).trimmed(), "SYMM -x,-y,z+1/2");
    EXPECT_EQ(qp::spgr(1).multiplicity, 2);
}

// Shubnikov operators (Isy = 2): the sign after the last comma, a numeric
// third word that switches the rest of the block, and u, v, w or mx, my, mz.
TEST_F(PcrSymmetryBlock, ShubnikovOperators) {
    const std::string block =
        "!Nsym Cen Laue MagMat\n"
        "   4   1   3   1\n"
        "SHUB x,y,z,+1\n"
        "SHUB -x,y,-z,-1\n"
        "SHUB -x,-y,-z  mx,my,mz\n"
        "SHUB x,-y,z    -u,v,-w\n";
    ASSERT_TRUE(read_block({{"Jbt", "1"}, {"Isy", "2"}}, "P 1 2/m 1", block)) << position();
    EXPECT_EQ(qp::mltg(1), 4);
    EXPECT_TRUE(matrix_is(qp::mvec(1, 1, 2), {1, 0, 0, 0, -1, 0, 0, 0, 1}));   // -1 det(2y) 2y
    EXPECT_TRUE(matrix_is(qp::mvec(1, 1, 3), {1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_TRUE(matrix_is(qp::mvec(1, 1, 4), {-1, 0, 0, 0, 1, 0, 0, 0, -1}));
}

// Basis functions (Isy = -2): Ireps -1 with N_Bas 2, BASR and BASI lines
// under each operator.
TEST_F(PcrSymmetryBlock, BasisFunctions) {
    const std::string block =
        "! Nsym   Cen  Laue Ireps N_Bas\n"
        "   2   1   2  -1   2\n"
        "! Real(0)-Imaginary(1) indicator for Ci\n"
        "  0  1\n"
        "SYMM x,y,z\n"
        "BASR  1 0 0   0 0 1\n"
        "BASI  0 0 0   0 0 0\n"
        "SYMM -x,y+1/2,-z\n"
        "BASR -1 0 0   0 0 -1\n"
        "BASI  0 0.5 0   0 0 0\n";
    ASSERT_TRUE(read_block({{"Jbt", "1"}, {"Isy", "-2"}}, "P 21", block)) << position();
    EXPECT_EQ(qp::n_bas(1), 2);
    EXPECT_EQ(qp::icompl(2, 1), 1);
    EXPECT_EQ(qp::n_ireps, 1);
    EXPECT_FLOAT_EQ(qp::basr(3, 2, 1, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::basr(1, 1, 1, 2), -1.0f);
    EXPECT_FLOAT_EQ(qp::basi(2, 1, 1, 2), 0.5f);
}

// The basis functions (Isy = -2) of the group of k have operators that keep
// k (k R = k modulo a vector of the reciprocal lattice); dravik writes
// blocks of the extended little group (k to -k) and of the whole group (k
// to the other arms of its star) as well, whose operators do not.  Every
// such block is read; an operator that does not keep k is said on the
// console, at its line, with the count of the others.  Under P 1 1 2 the
// twofold axis keeps (0, 0, 1/2) and (1/2, 0, 0) (its image -k differs by
// (1, 0, 0)) but not (1/4, 0, 0); in a C cell (1, 0, 0) is kept by x <-> y,
// as (1, -1, 0) is a lattice vector there, and (1/2, 0, 0) is not; the
// fourfold axis of P 4/m m m carries X (1/2, 0, 0) to the arm (0, -1/2, 0),
// and the centre carries (0, 0, 0.3) to -k (a vector not equivalent to -k
// is given with Nvk -1).
TEST_F(PcrSymmetryBlock, BasisFunctionOperatorsKeepThePropagationVector) {
    struct row {
        const char* name;
        std::string group, second, k, nvk;
        bool warned;
    };
    const std::vector<row> rows = {
        {"2z keeps (0,0,1/2)", "P 1 1 2", "-x,-y,z", "0 0 0.5", "1", false},
        {"2z keeps (1/2,0,0)", "P 1 1 2", "-x,-y,z", "0.5 0 0", "1", false},
        {"2z does not keep (1/4,0,0)", "P 1 1 2", "-x,-y,z", "0.25 0 0", "-1", true},
        {"x<->y keeps (1,0,0) of a C cell", "C m m m", "y,x,z", "1 0 0", "1", false},
        {"x<->y does not keep (1/2,0,0)", "C m m m", "y,x,z", "0.5 0 0", "-1", true},
        {"4z takes X to its other arm (whole group)", "P -1", "-y,x,z", "0.5 0 0", "1", true},
        {"-1 takes k to -k (extended little group)", "P -1", "-x,-y,-z", "0 0 0.3", "-1", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(read_basis_block(r.group, {"x,y,z", r.second}, r.k, r.nvk)) << position();
        EXPECT_EQ(qp::mltg(1), 2);
        int warnings = 0;
        for (const std::string& m : messages()) {
            if (m.find("does not keep its propagation vector") == std::string::npos) continue;
            ++warnings;
            EXPECT_EQ(m.rfind(at("SYMM " + r.second) + "WARNING: the operator " + r.second +
                                  " of phase 1 (and 0 other(s) of its basis-function block) does not keep its "
                                  "propagation vector 1 k = ",
                              0),
                      0u)
                << m;
        }
        EXPECT_EQ(warnings, r.warned ? 1 : 0);
    }
}

// A block whose operators do not keep k is told by what it is: one of the
// extended little group carries k to -k alone and holds the group of k, one
// of the whole group holds every operator of the symbol's group, and any
// other, such as the group of k of another vector (the twofold axis along
// x, the group of (0.3, 0, 0), used for (0, 0.3, 0), whose twofold axis
// along y it lacks), is named as one made for another vector.
TEST_F(PcrSymmetryBlock, BasisFunctionBlockOfAnotherVectorToldApart) {
    struct row {
        const char* name;
        std::string group;
        std::vector<std::string> operators;
        std::string k, nvk, first_off, kind;
    };
    const std::vector<row> rows = {
        {"extended little group of (0,0,0.3) in P -1", "P -1", {"x,y,z", "-x,-y,-z"}, "0 0 0.3", "-1", "-x,-y,-z",
         "; the block is then one of the extended little group G(k,-k)"},
        {"whole group of X in P 4", "P 4", {"x,y,z", "-x,-y,z", "-y,x,z", "y,-x,z"}, "0.5 0 0", "1", "-y,x,z",
         "; the block is then one of the whole group"},
        {"group of (0.3,0,0) used for (0,0.3,0) in P 2 2 2", "P 2 2 2", {"x,y,z", "x,-y,-z"}, "0 0.3 0", "-1",
         "x,-y,-z",
         "; the block is none of the group of k, its extended little group or the whole group of P 2 2 2 (it lacks "
         "-x,y,-z, which keeps k): it is one made for another vector"},
        {"a fourfold axis without the twofold one in P 4", "P 4", {"x,y,z", "-y,x,z"}, "0.5 0 0", "1", "-y,x,z",
         "; the block is none of the group of k, its extended little group or the whole group of P 4 (it lacks "
         "-x,-y,z, which keeps k): it is one made for another vector"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(read_basis_block(r.group, r.operators, r.k, r.nvk)) << position();
        int warnings = 0;
        for (const std::string& m : messages()) {
            if (m.find("does not keep its propagation vector") == std::string::npos) continue;
            ++warnings;
            EXPECT_EQ(m.rfind(at("SYMM " + r.first_off) + "WARNING: the operator " + r.first_off + " of phase 1", 0),
                      0u)
                << m;
            EXPECT_TRUE(m.size() >= r.kind.size() && m.compare(m.size() - r.kind.size(), r.kind.size(), r.kind) == 0)
                << m;
        }
        EXPECT_EQ(warnings, 1);
    }
}

// The time-reversal line of a nuclear-and-magnetic phase with the "Mag"
// tag: one sign per kept operator and the centre; a centre with time
// inversion fills the operators after the kept ones with negated matrices.
TEST_F(PcrSymmetryBlock, TimeReversalLine) {
    const std::string block = "! Time Reversal Operations on Crystal Space Group\n  1 -1 -1  1 -1\n";
    ASSERT_TRUE(read_block({{"Jbt", "10"}}, "P 4/m                Mag", block)) << position();
    ASSERT_EQ(qp::mltg(1), 4);
    EXPECT_EQ(qp::nmagr(1), 1);
    EXPECT_EQ(qp::inv_temp(1, 5), -1);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(std::abs(qp::mvec(1, 1, i)), std::abs(qp::ivec(1, i))) << i;
        EXPECT_EQ(qp::mvec(1, 1, 4 + i), -qp::mvec(1, 1, i)) << i;
    }
    EXPECT_EQ(qp::mvec(1, 1, 2), -qp::ivec(1, 2));
}

// A symbol of a higher Laue class than the operators is named in a warning;
// a symbol of the operators' class gives none.
TEST_F(PcrSymmetryBlock, SymbolOfAHigherLaueClassIsNamed) {
    const std::string block = "  2 1 3 1\nSYMM x,y,z\nMSYM u,v,w,0.0\nSYMM -x,-y,z\nMSYM -u,-v,w,0.0\n";
    for (const auto& [symbol, warned] : {std::pair<std::string, bool>{"P 4/m m m", true}, {"P 1 1 2", false}}) {
        SCOPED_TRACE(symbol);
        krsl_text_records::close_unit(message_unit);
        catch_messages();
        ASSERT_TRUE(read_block({{"Jbt", "1"}, {"Isy", "3"}}, symbol, block)) << position();
        bool said = false;
        for (const std::string& m : messages()) said = said || m.find("has a higher Laue class") != std::string::npos;
        EXPECT_EQ(said, warned);
    }
}

// The group block of a Shubnikov phase passes over a blank line: the group
// is that of the block without it.
TEST_F(PcrSymmetryBlock, BlankLineOfAGroupBlockIsNoOperator) {
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    // The first line of the block stands where the space-group line does.
    const std::string head =
        "Transform to standard: a,b,c;0,0,0   <--Basis transformation from the current setting to the standard\n"
        "Parent Space Group: Pnma  IT_number:   62  <--Parent space group\n"
        "Transform from Parent: a,b,c;0,0,0   <--Basis transformation from the parent\n"
        "   N_Clat  N_Anticlat\n   4  2  0  0\n! Symmetry operators\n"
        "SYMM x,y,z u,v,w +1\nSYMM -x+1/2,-y,z+1/2 u,v,-w -1\n";
    const std::string rest = "SYMM -x,y+1/2,-z -u,v,-w +1\nSYMM x+1/2,-y+1/2,-z+1/2 -u,v,w -1\n";
    for (const std::string& gap : {std::string(), std::string("\n"), std::string("   \n")}) {
        SCOPED_TRACE("gap of " + std::to_string(gap.size()) + " characters");
        ASSERT_TRUE(read_block({{"Jbt", "10"}, {"Isy", "2"}}, "Pn'ma'       number: 62.448      <--Magnetic Space Group (BNS symbol and number)", head + gap + rest)) << ::testing::PrintToString(error_lines());
        EXPECT_EQ(qp::mspg(1).multiplicity, 8);
        EXPECT_EQ(qp::mspg(1).magnetic_type, 3);
    }
}

// A line of a magnetic group block that is refused is named by its line of
// the control file, blank lines above it counted: the messages used to
// give its place among the kept lines of the block ("line 8 of the group
// block"), which no editor shows.
TEST_F(PcrSymmetryBlock, RefusedLineOfAMagneticGroupBlockIsNamedByItsLineOfTheFile) {
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    const std::string symbol = "Pn'ma'       number: 62.448      <--Magnetic Space Group (BNS symbol and number)";
    auto block = [](const std::string& to_standard, const std::string& op) {
        return "\n   \nTransform to standard: " + to_standard + "   <--Basis transformation\n"
               "Parent Space Group: Pnma  IT_number:   62  <--Parent space group\n\n"
               "Transform from Parent: a,b,c;0,0,0   <--Basis transformation from the parent\n"
               "   N_Clat  N_Anticlat\n   4  2  0  0\n\n! Symmetry operators\n"
               "SYMM x,y,z u,v,w +1\n\n" + op + "\nSYMM -x,y+1/2,-z -u,v,-w +1\nSYMM x+1/2,-y+1/2,-z+1/2 -u,v,w -1\n";
    };
    struct row {
        const char* name;
        std::string to_standard, op, line, why;
    };
    const row rows[] = {
        {"an operator that does not read", "a,b,c;0,0,0", "SYMM -x+1/2,-q,z+1/2 u,v,-w -1", "SYMM -x+1/2,-q", " Unreadable operator"},
        {"a moment part that does not read", "a,b,c;0,0,0", "SYMM -x+1/2,-y,z+1/2 u,q,-w -1", "u,q,-w", " Unreadable moment part"},
        {"a setting of negative determinant", "a,b,-c;0,0,0", "SYMM -x+1/2,-y,z+1/2 u,v,-w -1", "Transform to standard:",
         " Transform to standard: a,b,-c;0,0,0 is no change of basis"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(read_block({{"Jbt", "10"}, {"Isy", "2"}}, symbol, block(r.to_standard, r.op)));
        const int line = line_of(r.line);
        ASSERT_GT(line, 0);
        EXPECT_EQ(position().rfind(at(r.line), 0), 0u) << position();
        bool said = false;
        for (const std::string& l : error_lines())
            said = said || (l.find(r.why) != std::string::npos && l.find("(line " + std::to_string(line) + ")") != std::string::npos);
        EXPECT_TRUE(said) << ::testing::PrintToString(error_lines());
    }
}

// Refusals, each with the file and the line.
TEST_F(PcrSymmetryBlock, RefusedBlocksNameTheLine) {
    struct row {
        const char* name;
        std::map<std::string, std::string> control;
        std::string group, block, message, line;
    };
    const std::vector<row> rows = {
        {"operators beyond the table", {{"Jbt", "1"}, {"Isy", "3"}}, "P 1", "  385 1 1 1\n", "Nsym", "385 1 1 1"},
        {"a magnetic matrix outside the table", {{"Jbt", "1"}, {"Isy", "3"}}, "P 1",
         "  1 1 1 1\nSYMM x,y,z\nMSYM u+v,v,w,0.0\n", "not a matrix of the rotation table", "MSYM u+v"},
        {"an operator that does not read", {{"Jbt", "1"}, {"Isy", "3"}}, "P 1", "  1 1 1 1\nSYMM x,q,z\nMSYM u,v,w\n",
         "operator 1 of phase 1", "SYMM x,q"},
        {"the end of the block missing", {{"Jbt", "1"}, {"Isy", "3"}}, "P 1", "  2 1 1 1\nSYMM x,y,z\nMSYM u,v,w\n",
         "", ""},
        {"N_Bas above 9", {{"Jbt", "1"}, {"Isy", "-2"}}, "P 1", "  1 1 1 1 10\n", "N_Bas", "1 1 1 1 10"},
        {"too few basis functions", {{"Jbt", "1"}, {"Isy", "-2"}}, "P 1",
         "  1 1 1 1 2\n  0 0\nSYMM x,y,z\nBASR 1 0 0\n", "less Basis Functions than asked", "BASR 1 0 0"},
        {"too many magnetic sets", {{"Jbt", "1"}, {"Isy", "3"}}, "P 1", "  1 1 1 9\n", "Too many magnetic rotation",
         "1 1 1 9"},
        {"a time-reversal sign 0", {{"Jbt", "10"}}, "P 4/m                Mag", "  1 0 1 1 1\n", "+1 or -1", "1 0 1 1 1"},
        {"a Shubnikov line of one word", {{"Jbt", "1"}, {"Isy", "2"}}, "P 1", "  1 1 1 1\nSHUB\n",
         "Error in Shubnikov operator", "SHUB"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(read_block(r.control, r.group, r.block));
        const std::vector<std::string> m = error_lines();
        ASSERT_FALSE(m.empty());
        bool said = r.message.empty();
        for (const std::string& l : m) said = said || l.find(r.message) != std::string::npos;
        EXPECT_TRUE(said) << position();
        if (!r.line.empty()) { EXPECT_EQ(position().rfind(at(r.line), 0), 0u) << position(); }
    }
}

} // namespace

namespace {

using namespace quelmark_test;

// The first line of each refusal is the system's own text, its numbers in
// their fixed fields (the phase number in two places, or three for the
// representations; the count of time-reversal signs in two).
class PcrSymmetryMessages : public PcrSymmetryBlock {};

TEST_F(PcrSymmetryMessages, RefusalTextsKeepTheirFixedFields) {
    struct row {
        const char* name;
        std::map<std::string, std::string> control;
        std::string group, block, first_line;
    };
    const std::vector<row> rows = {
        {"time-reversal sign 0", {{"Jbt", "10"}}, "P 4/m                Mag", "  1 0 1 1 1\n",
         "Error Reading time reversal symbols! ...please provide +1 or -1 for the first  5 symmetry operators"},
        {"too many representations", {{"Jbt", "1"}, {"Isy", "-2"}}, "P 1", "  1 1 1 10 1\n  0\n",
         "Too many irreducible representations. Phase:   1"},
        {"too many magnetic matrices", {{"Jbt", "1"}, {"Isy", "3"}}, "P 1", "  1 1 1 9\n",
         "Too many magnetic rotation matrices in phase  1"},
        {"a Shubnikov line of five words", {{"Jbt", "1"}, {"Isy", "2"}}, "P 1", "  1 1 1 1\nSHUB x,y,z +1 a b\n",
         "Error in Shubnikov operator: SHUB x,y,z +1 a b, for phase:  1"},
        {"an unreadable time inversion", {{"Jbt", "1"}, {"Isy", "2"}}, "P 1", "  1 1 1 1\nSHUB x,y,z,q\n",
         "Error Reading the time inversion part of the operator: x,y,z,q  for phase:  1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(read_block(r.control, r.group, r.block));
        const std::vector<std::string> m = error_lines();
        ASSERT_FALSE(m.empty());
        bool said = false;
        for (const std::string& l : m) said = said || l.find(r.first_line) != std::string::npos;
        EXPECT_TRUE(said) << ::testing::PrintToString(m);
    }
}

} // namespace

namespace {

// A centred symbol over a list that gives the centring copies itself: the
// lattice keeps the symbol's letter (not Z), and the structure factor, which
// sums the listed copies, gets no second count of the lattice points in
// flat.  Generators under a centred symbol generate with the symbol's
// centring, so the group holds the lattice it names.
TEST_F(PcrSymmetryBlock, CentredSymbolOverItsOwnCopiesAndOverGenerators) {
    const std::string full = "   8   1   2   0\nSYMM x,y,z\nSYMM -x,y,-z+1/2\nSYMM -x,-y,-z\nSYMM x,-y,z+1/2\n"
                             "SYMM x+1/2,y+1/2,z\nSYMM -x+1/2,y+1/2,-z+1/2\nSYMM -x+1/2,-y+1/2,-z\n"
                             "SYMM x+1/2,-y+1/2,z+1/2\n";
    ASSERT_TRUE(read_block({{"Isy", "3"}}, "C 1 2/c 1", full)) << position();
    {
        const auto& g = qp::spgr(1);
        EXPECT_EQ(qp::mltg(1), 8);
        EXPECT_EQ(g.multiplicity, 8);
        EXPECT_EQ(g.num_lat, 2);
        EXPECT_EQ(g.lattice_letter.view(), "C");
        EXPECT_EQ(g.lattice_symbol.view().substr(1, 1), "C");
        EXPECT_EQ(qp::symb(1).trimmed(), "C 1 2/c 1");
        EXPECT_FLOAT_EQ(qp::flat(1), 1.0f); // the eight listed operators, once each
        EXPECT_EQ(qp::nlatti(1), 1);
    }
    // The same group from two generators under the symbol.
    ASSERT_TRUE(read_block({{"Isy", "3"}}, "C 1 2/c 1", "   2   1   2   0\nGEN  -x,y,-z+1/2\nGEN  -x,-y,-z\n"))
        << position();
    {
        const auto& g = qp::spgr(1);
        EXPECT_EQ(g.multiplicity, 8);
        EXPECT_EQ(g.num_lat, 2);
        EXPECT_EQ(g.lattice_letter.view(), "C");
        if (g.num_lat == 2) {
            for (int i = 1; i <= 3; ++i) EXPECT_NEAR(g.lattice_vectors(i, 2), i < 3 ? 0.5f : 0.0f, 1.0e-5f) << i;
        }
    }
}

} // namespace
