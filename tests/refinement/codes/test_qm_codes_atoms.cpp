// The atom pass of a phase: the atom instructions (VARY and FIX switches,
// label lists, FIX_ species, SAME pairs), the isotropic to anisotropic
// conversion, the numbering of displacement and occupancy parameters, the
// atoms that share a site, and the site constraints of each atom's
// stabiliser, on small phases of P 1 and P m -3 m.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_General.h"
#include "io_formats/KRSL_IO_Formats.h"
#include "rational/KRSL_Rational_Groups.h"
#include "refinement/codes_support.h"

namespace {

namespace qp = quelmark_params;
namespace qc = quelmark_codes;
namespace symm = krsl_crystallographic_symmetry;

struct atom_entry {
    const char* label;
    const char* type;
    std::array<float, 3> x;
    int n_t;
    std::array<float, 5> codes; // x, y, z, Biso, Occ
    float biso = 0.5f;
};

class AtomPass : public quelmark_test::codes_test {
protected:
    void SetUp() override {
        codes_test::SetUp();
        krsl_math_general::set_epsg_sp(0.001f);
    }
    void TearDown() override {
        krsl_math_general::set_epsg_default();
        qp::ntyp.fill(krsl_text_records::fstring<4>{});
        qp::spgr(1) = symm::space_group_type{};
        qp::cellp(1) = krsl_crystal_metrics::crystal_cell_type{};
        qp::gshubnikov.fill(false);
        qp::sup_spc.fill(false);
        qp::imagr.fill(0);
        qp::ssg(1) = quelmark_params::superspacegroup_type{};
        qp::kinfo(1) = quelmark_params::kvect_info_type{};
        quelmark_inout::logfil = 0;
        codes_test::TearDown();
    }
    // Phase 1 of the group, a cubic cell of edge 4, and its atoms.
    void make_phase(const char* group, const std::vector<atom_entry>& atoms) {
        const int iph = phase(static_cast<int>(atoms.size()));
        symm::set_spacegroup(group, qp::spgr(iph));
        ASSERT_FALSE(symm::err_symm) << group;
        krsl_crystal_metrics::set_crystal_cell({4, 4, 4}, {90, 90, 90}, qp::cellp(iph));
        int g = 0;
        for (const atom_entry& s : atoms) {
            ++g;
            qp::atext(g) = s.label;
            qp::ntyp(g) = s.type;
            qp::n_t(g) = s.n_t;
            for (int i = 1; i <= 3; ++i) qp::xl(g, i) = s.x[static_cast<std::size_t>(i - 1)];
            qp::xl(g, 4) = s.biso;
            qp::xl(g, 5) = 1.0f;
            for (int i = 1; i <= 5; ++i) qp::a(g, i) = s.codes[static_cast<std::size_t>(i - 1)];
        }
        qp::automatic = true;
    }
    // Phase 1 in superspace (not magnetic): one Mn atom at a general position
    // of P 1, the group x1,x2,x3,x4 of one vector and the harmonic sets 1, 2.
    void two_harmonic_superspace_phase() { superspace_phase({0.1f, 0.2f, 0.3f}, "x1,x2,x3,x4", {{1}, {2}}); }
    // Phase 1 in superspace (not magnetic): one Mn atom at x in P 1, the
    // group of the generators and the harmonic sets (one coefficient per
    // vector each).
    void superspace_phase(const std::array<float, 3>& x, const char* generators,
                          const std::vector<std::vector<int>>& sets) {
        make_phase("P 1", {{"Mn1", "Mn", x, 1, {0, 0, 0, 0, 0}}});
        krsl_rational_groups::group_constructor_string(generators, qp::ssg(1));
        ASSERT_FALSE(krsl_rational_groups::err_group);
        const int nk = static_cast<int>(sets.front().size()), nq = static_cast<int>(sets.size());
        qp::ssg(1).nk = nk;
        qp::sup_spc(1) = true;
        qp::jbt(1) = 7;
        qp::kinfo(1) = quelmark_params::kvect_info_type{};
        qp::kinfo(1).nk = nk;
        qp::kinfo(1).nq = nq;
        qp::kinfo(1).q_coeff.allocate(1, nk, 1, nq, 0);
        for (int l = 1; l <= nq; ++l)
            for (int c = 1; c <= nk; ++c)
                qp::kinfo(1).q_coeff(c, l) = sets[static_cast<std::size_t>(l - 1)][static_cast<std::size_t>(c - 1)];
    }
    static std::array<float, 6> betas_codes(int g) {
        std::array<float, 6> c{};
        for (int k = 0; k < 6; ++k) c[static_cast<std::size_t>(k)] = qp::a(g, 13 + k);
        return c;
    }
    qc::instruction_state_type state;
};

TEST_F(AtomPass, InstructionsOnCoordinates) {
    struct row {
        const char* what;
        void (*instruct)(qc::instruction_state_type&);
        std::array<float, 3> codes; // x, y, z before
        std::array<float, 3> expected;
    };
    // P 1, general position, maximum_lcode 5: new numbers 6, 7, ...
    const row rows[] = {
        {"VARY xyz: x numbered, y keeps its number",
         [](qc::instruction_state_type& s) { s.vary_xyz = true; s.mult_xyz = 1.0f; }, {0, 21, 0}, {61, 21, 71}},
        {"VARY xyz 0.5", [](qc::instruction_state_type& s) { s.vary_xyz = true; s.mult_xyz = 0.5f; }, {0, 0, 0},
         {60.5f, 70.5f, 80.5f}},
        {"VARY x_ of the atom", [](qc::instruction_state_type& s) { s.var_x.add("O1"); }, {0, 0, 0}, {61, 0, 0}},
        {"VARY  z_ of another atom", [](qc::instruction_state_type& s) { s.var_z.add("O10"); }, {0, 0, 0},
         {0, 0, 0}},
        {"VARY xyz_ and FIX xyz_ of the atom",
         [](qc::instruction_state_type& s) { s.var_xyz.add("O1"); s.fixa_xyz.add("O1"); }, {0, 0, 0}, {0, 0, 0}},
        {"FIX y_ after VARY xyz",
         [](qc::instruction_state_type& s) { s.vary_xyz = true; s.mult_xyz = 1.0f; s.fix_y.add("O1"); },
         {0, 31, 0}, {61, 0, 71}},
        {"FIX xyz", [](qc::instruction_state_type& s) { s.fix_xyz = true; }, {21, 31, 41}, {0, 0, 0}},
        {"FIX_ species after VARY xyz",
         [](qc::instruction_state_type& s) {
             s.vary_xyz = true;
             s.mult_xyz = 1.0f;
             s.species(++s.n_species) = "O";
         },
         {0, 0, 0}, {0, 0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        reset_model();
        make_phase("P 1", {{"O1", "O", {0.1f, 0.2f, 0.3f}, 0, {r.codes[0], r.codes[1], r.codes[2], 0, 0}}});
        qc::maximum_lcode = 5;
        state.clear();
        r.instruct(state);
        qc::atom_pass(1, state);
        for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(qp::a(1, i), r.expected[static_cast<std::size_t>(i - 1)]) << i;
    }
}

TEST_F(AtomPass, DisplacementAndOccupancy) {
    // b11 code 1 on an anisotropic atom in a general position: six
    // consecutive numbers in the order b11 .. b23.
    make_phase("P 1", {{"Fe1", "Fe", {0.1f, 0.2f, 0.3f}, 2, {0, 0, 0, 0, 0}}});
    qp::a(1, 13) = 1.0f;
    qc::maximum_lcode = 3;
    qc::atom_pass(1, state);
    EXPECT_EQ(betas_codes(1), (std::array<float, 6>{41, 51, 61, 71, 81, 91}));
    EXPECT_EQ(qc::maximum_lcode, 9);

    // VARY b switches on the Biso of an isotropic atom; occ_ numbers the occupancy.
    reset_model();
    make_phase("P 1", {{"Fe1", "Fe", {0.1f, 0.2f, 0.3f}, 0, {0, 0, 0, 0, 0}},
                       {"Fe2", "Fe", {0.3f, 0.2f, 0.1f}, 0, {0, 0, 0, 0, 0}}});
    state.clear();
    state.var_b.add("Fe2");
    state.var_occ.add("Fe1");
    qc::atom_pass(1, state);
    EXPECT_FLOAT_EQ(qp::a(1, 4), 0.0f);
    EXPECT_FLOAT_EQ(qp::a(1, 5), 11.0f);
    EXPECT_FLOAT_EQ(qp::a(2, 4), 21.0f);

    // FIX b_ on an anisotropic atom fixes its betas, not its Biso slot.
    reset_model();
    make_phase("P 1", {{"Fe1", "Fe", {0.1f, 0.2f, 0.3f}, 2, {0, 0, 0, 0, 0}}});
    for (int k = 13; k <= 18; ++k) qp::a(1, k) = 1.0f;
    state.clear();
    state.fixa_b.add("Fe1");
    qc::atom_pass(1, state);
    EXPECT_EQ(betas_codes(1), (std::array<float, 6>{}));
}

// n_t -2 with Biso 0.8 and code 41, on a site of 4/mmm symmetry along z
// (P m -3 m, 0,0,z): betas from B, Biso cleared, beta22 tied to beta11.
TEST_F(AtomPass, IsotropicBecomesAnisotropic) {
    make_phase("P m -3 m", {{"Fe1", "Fe", {0.0f, 0.0f, 0.3f}, -2, {0, 0, 0, 41, 0}, 0.8f}});
    qc::maximum_lcode = 4;
    qc::atom_pass(1, state);
    EXPECT_EQ(qp::n_t(1), 2);
    EXPECT_FLOAT_EQ(qp::xl(1, 4), 0.0f);
    EXPECT_FLOAT_EQ(qp::a(1, 4), 0.0f);
    for (int k = 13; k <= 15; ++k) EXPECT_NEAR(qp::xl(1, k), 0.0125f, 1e-6f) << k;
    // five numbers for b22 .. b23 (5 .. 9); the site keeps b11 = b22, b33
    // own, the off-diagonal ones zero
    EXPECT_EQ(betas_codes(1), (std::array<float, 6>{41, 41, 61, 0, 0, 0}));
    EXPECT_EQ(qc::maximum_lcode, 9);
}

TEST_F(AtomPass, SamePairs) {
    make_phase("P 1", {{"Fe1", "Fe", {0.1f, 0.2f, 0.3f}, 0, {0, 0, 0, 0, 0}, 0.3f},
                       {"O1", "O", {0.3f, 0.1f, 0.2f}, 0, {0, 0, 0, 0, 0}, 0.9f},
                       {"Fe2", "Fe", {0.2f, 0.3f, 0.1f}, 0, {0, 0, 0, 0, 0}, 0.4f}});
    // SAME Fe -0.5 O 0.8: its two numbers (3 and 4) were spent when the
    // line was read.
    for (const char* w : {"Fe", "-0.5", "O", "0.8"}) state.spcb_same(++state.n_same) = w;
    state.same_codes(1) = 3;
    state.same_codes(2) = 4;
    qc::maximum_lcode = 4;
    qc::atom_pass(1, state);
    EXPECT_FLOAT_EQ(qp::a(1, 4), 31.0f);
    EXPECT_FLOAT_EQ(qp::a(3, 4), 31.0f);
    EXPECT_FLOAT_EQ(qp::xl(1, 4), 0.5f);
    EXPECT_FLOAT_EQ(qp::xl(3, 4), 0.5f);
    EXPECT_FLOAT_EQ(qp::a(2, 4), 41.0f);
    EXPECT_FLOAT_EQ(qp::xl(2, 4), 0.9f);
}

TEST_F(AtomPass, SharedSites) {
    // Two atoms at one place with the same kind: the second follows the
    // first, and its own VARY xyz_ does nothing.
    make_phase("P 1", {{"Fe1", "Fe", {0.1f, 0.2f, 0.3f}, 0, {21, 0, 31, 41, 0}},
                       {"Co1", "Co", {0.1003f, 0.2f, 0.3f}, 0, {0, 0, 0, 0, 0}}});
    qc::maximum_lcode = 4;
    state.var_xyz.add("Co1");
    qc::atom_pass(1, state);
    EXPECT_FLOAT_EQ(qp::a(2, 1), 21.0f);
    EXPECT_FLOAT_EQ(qp::a(2, 2), 0.0f);
    EXPECT_FLOAT_EQ(qp::a(2, 3), 31.0f);
    EXPECT_FLOAT_EQ(qp::a(2, 4), 41.0f);
    EXPECT_FLOAT_EQ(qp::xl(2, 1), 0.1f);

    // Different kinds at one place: each on its own.
    reset_model();
    make_phase("P 1", {{"Fe1", "Fe", {0.1f, 0.2f, 0.3f}, 0, {21, 0, 31, 41, 0}},
                       {"Co1", "Co", {0.1f, 0.2f, 0.3f}, 2, {0, 0, 0, 0, 0}}});
    state.clear();
    state.var_xyz.add("Co1");
    qc::maximum_lcode = 4;
    qc::atom_pass(1, state);
    EXPECT_FLOAT_EQ(qp::a(2, 1), 51.0f);
    EXPECT_FLOAT_EQ(qp::a(2, 2), 61.0f);

    // x = 1.0003 and 0.0003 are not one site (the stored values count), but
    // both have the stabiliser of the reduced position: on 0,1/2,1/2 of
    // P m -3 m every coordinate is fixed.
    reset_model();
    make_phase("P m -3 m", {{"Fe1", "Fe", {1.0003f, 0.5f, 0.5f}, 0, {21, 31, 41, 0, 0}},
                            {"Co1", "Co", {0.0003f, 0.5f, 0.5f}, 0, {51, 61, 71, 0, 0}}});
    state.clear();
    qc::atom_pass(1, state);
    for (int g = 1; g <= 2; ++g)
        for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(qp::a(g, i), 0.0f) << g << " " << i;
}

// The site constraints act on the codes the instructions leave: x,y,y of
// P m -3 m ties z to y.
TEST_F(AtomPass, SiteSymmetryAfterInstructions) {
    make_phase("P m -3 m", {{"O1", "O", {0.1f, 0.2f, 0.2f}, 0, {0, 0, 0, 0, 0}}});
    qc::maximum_lcode = 4;
    state.vary_xyz = true;
    state.mult_xyz = 1.0f;
    qc::atom_pass(1, state);
    EXPECT_FLOAT_EQ(qp::a(1, 1), 51.0f);
    EXPECT_FLOAT_EQ(qp::a(1, 2), 61.0f);
    EXPECT_FLOAT_EQ(qp::a(1, 3), 61.0f);
    EXPECT_EQ(qc::maximum_lcode, 7); // the number of z is spent all the same
}

// FIX McosMsin fixes the moment modulation where the atom records put it
// (harmonics 1 to 4: values 21 to 44), not the value before it nor after.
TEST_F(AtomPass, FixFourierFollowsTheAtomRecords) {
    make_phase("P 1", {{"Mn1", "Mn", {0.1f, 0.2f, 0.3f}, 1, {0, 0, 0, 0, 0}}});
    for (int k = 20; k <= 45; ++k) qp::a(1, k) = 10.0f * static_cast<float>(k) + 1.0f;
    state.fix_fourier = true;
    qc::atom_pass(1, state);
    EXPECT_FLOAT_EQ(qp::a(1, 20), 201.0f);
    for (int k = 21; k <= 44; ++k) EXPECT_FLOAT_EQ(qp::a(1, k), 0.0f) << k;
    EXPECT_FLOAT_EQ(qp::a(1, 45), 451.0f);
}

// A magnetic atom of a superspace phase on a two-fold axis along z
// (-x1,-x2,x3,x4): its homogeneous moment and the cosine and sine parts of
// its modulation keep only the components along the axis, numbered moment
// first; a component that is zero but allowed is refined all the same.
// Jbt -7 takes no relations; a phase of five harmonics (more than 26
// coefficients) stops the run naming the atom.
TEST_F(AtomPass, MomentsAndFourierCoefficientsOfASuperspacePhase) {
    const struct {
        const char* what;
        int jbt, nq;
        bool stops;
    } rows[] = {{"two-fold axis", 7, 1, false}, {"spherical description", -7, 1, false}, {"five harmonics", 7, 5, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        reset_model();
        make_phase("P 1 1 2", {{"Mn1", "Mn", {0.0f, 0.0f, 0.3f}, 1, {0, 0, 0, 0, 0}}});
        krsl_rational_groups::group_constructor_string("-x1,-x2,x3,x4", qp::ssg(1));
        ASSERT_FALSE(krsl_rational_groups::err_group);
        qp::ssg(1).nk = 1;
        qp::sup_spc(1) = qp::gshubnikov(1) = true;
        qp::jbt(1) = r.jbt;
        qp::kinfo(1).nk = 1;
        qp::kinfo(1).nq = r.nq;
        qp::kinfo(1).q_coeff.deallocate();
        qp::kinfo(1).q_coeff.allocate(1, 1, 1, r.nq, 0);
        for (int j = 1; j <= r.nq; ++j) qp::kinfo(1).q_coeff(1, j) = j;
        qp::imagr(1) = r.nq; // the atom carries every harmonic of its phase
        const float moment[3] = {1.0f, 2.0f, 0.0f}, fourier[6] = {0.5f, 0.5f, 1.5f, 0.5f, 0.5f, 0.0f};
        for (int i = 0; i < 3; ++i) qp::xl(1, 6 + i) = moment[i];
        for (int i = 0; i < 6; ++i) qp::xl(1, 21 + i) = fourier[i];
        state.clear();
        state.vary_moment = state.vary_fourier = true;
        state.mult_mxmymz = state.mult_mcosmsin = 1.0f;
        qc::maximum_lcode = 0;
        if (r.stops) {
            EXPECT_EXIT(qc::atom_pass(1, state), ::testing::ExitedWithCode(1), "");
        } else if (r.jbt == -7) {
            qc::atom_pass(1, state);
            for (int k : {6, 7, 8, 21, 22, 23, 24, 25, 26}) EXPECT_FLOAT_EQ(qp::a(1, k), 1.0f) << k;
            EXPECT_FLOAT_EQ(qp::a(1, 27), 0.0f); // beyond the harmonics of the phase
            EXPECT_EQ(qc::maximum_lcode, 0);
        } else {
            qc::atom_pass(1, state);
            EXPECT_EQ(qc::maximum_lcode, 3);
            const std::vector<float> codes = {qp::a(1, 6),  qp::a(1, 7),  qp::a(1, 8),  qp::a(1, 21), qp::a(1, 22),
                                              qp::a(1, 23), qp::a(1, 24), qp::a(1, 25), qp::a(1, 26)};
            EXPECT_EQ(codes, (std::vector<float>{0, 0, 11, 0, 0, 21, 0, 0, 31}));
            const std::vector<float> values = {qp::xl(1, 6),  qp::xl(1, 7),  qp::xl(1, 8),
                                               qp::xl(1, 21), qp::xl(1, 22), qp::xl(1, 23),
                                               qp::xl(1, 24), qp::xl(1, 25), qp::xl(1, 26)};
            EXPECT_EQ(values, (std::vector<float>{0, 0, 0, 0, 0, 1.5f, 0, 0, 0}));
        }
        qp::ssg(1) = quelmark_params::superspacegroup_type{};
        qp::kinfo(1) = quelmark_params::kvect_info_type{};
        qp::jbt(1) = 0;
    }
}

// The Fourier coefficients of an atom are those of its own harmonics
// (|Max_Qcoeff|), the first of its phase's: at a general position of a phase
// of two harmonics, an atom of one harmonic (with or without a displacement
// series) gets parameters for the moment and that harmonic only, the
// coefficients of the second keep code 0; an atom of both gets all; an atom
// of more harmonics than its phase stops the run.
TEST_F(AtomPass, FourierCoefficientsOfTheAtomsOwnHarmonics) {
    const struct {
        int max_qcoeff;
        int parameters; // -1: the run stops
    } rows[] = {{1, 3 + 6}, {-1, 3 + 6}, {2, 3 + 12}, {3, -1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.max_qcoeff);
        reset_model();
        two_harmonic_superspace_phase();
        qp::gshubnikov(1) = true;
        qp::imagr(1) = r.max_qcoeff;
        for (int k = 21; k <= 32; ++k) qp::xl(1, k) = 0.1f * static_cast<float>(k - 20);
        state.clear();
        state.vary_moment = state.vary_fourier = true;
        state.mult_mxmymz = state.mult_mcosmsin = 1.0f;
        qc::maximum_lcode = 0;
        if (r.parameters < 0) {
            EXPECT_EXIT(qc::atom_pass(1, state), ::testing::ExitedWithCode(1), "");
            continue;
        }
        qc::atom_pass(1, state);
        EXPECT_EQ(qc::maximum_lcode, r.parameters);
        for (int k = 21; k <= 26; ++k) EXPECT_FLOAT_EQ(qp::a(1, k), 10.0f * static_cast<float>(k - 17) + 1.0f) << k;
        for (int k = 27; k <= 32; ++k) {
            const float expected = r.parameters == 15 ? 10.0f * static_cast<float>(k - 17) + 1.0f : 0.0f;
            EXPECT_FLOAT_EQ(qp::a(1, k), expected) << k;
        }
    }
}

// An atom of more harmonics than its phase stops the run whatever the
// instructions ask for: the structure factors take the phase's sets only, so
// the coefficients of its further harmonics (here with codes from the file)
// would be parameters without a derivative.  A non-magnetic atom, which has
// no moment modulation, and an atom of the phase's own count pass.
TEST_F(AtomPass, MoreHarmonicsThanThePhaseStopWithoutInstructions) {
    const struct {
        int n_t, max_qcoeff;
        bool vary_moment;
        bool stops;
    } rows[] = {{1, 3, false, true}, {1, -3, true, true}, {3, 3, false, true}, {0, 3, false, false},
                {1, 2, false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.n_t) + " " + std::to_string(r.max_qcoeff));
        reset_model();
        two_harmonic_superspace_phase();
        qp::gshubnikov(1) = true;
        qp::n_t(1) = r.n_t;
        qp::imagr(1) = r.max_qcoeff;
        for (int k = 21; k <= 38; ++k) {
            qp::xl(1, k) = 0.1f * static_cast<float>(k - 20);
            qp::a(1, k) = 10.0f * static_cast<float>(k - 20) + 1.0f;
        }
        state.clear();
        state.vary_moment = r.vary_moment;
        state.mult_mxmymz = 1.0f;
        qc::maximum_lcode = 18;
        if (r.stops) {
            EXPECT_EXIT(qc::atom_pass(1, state), ::testing::ExitedWithCode(1), "");
            continue;
        }
        qc::atom_pass(1, state);
        EXPECT_FLOAT_EQ(qp::a(1, 33), 131.0f); // codes left as given
    }
}

// The superspace relations need a magnetic superspace group: a superspace
// phase without a Shubnikov group, or whose superspace group has no
// operators, keeps the codes its instructions gave (no parameter numbered,
// no value changed), and one warning of the listing and the console names
// the phase.
TEST_F(AtomPass, SuperspaceConstraintsNeedAMagneticSuperspaceGroup) {
    const struct {
        const char* what;
        bool shubnikov, group;
    } rows[] = {{"no Shubnikov group", false, true}, {"no superspace group", true, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        reset_model();
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        make_phase("P 1 1 2", {{"Mn1", "Mn", {0.0f, 0.0f, 0.3f}, 1, {0, 0, 0, 0, 0}},
                               {"Mn2", "Mn", {0.0f, 0.5f, 0.1f}, 1, {0, 0, 0, 0, 0}}});
        qp::ssg(1) = quelmark_params::superspacegroup_type{};
        if (r.group) {
            krsl_rational_groups::group_constructor_string("-x1,-x2,x3,x4", qp::ssg(1));
            ASSERT_FALSE(krsl_rational_groups::err_group);
            qp::ssg(1).nk = 1;
        }
        qp::sup_spc(1) = true;
        qp::gshubnikov(1) = r.shubnikov;
        qp::jbt(1) = 7;
        qp::kinfo(1) = quelmark_params::kvect_info_type{};
        qp::kinfo(1).nk = 1;
        qp::kinfo(1).nq = 1;
        qp::kinfo(1).q_coeff.allocate(1, 1, 1, 1, 1);
        for (int g = 1; g <= 2; ++g) {
            qp::imagr(g) = 1;
            for (int i = 0; i < 3; ++i) qp::xl(g, 6 + i) = 1.0f + static_cast<float>(i);
            for (int k = 21; k <= 26; ++k) qp::xl(g, k) = 0.5f;
        }
        state.clear();
        state.vary_moment = state.vary_fourier = true;
        state.mult_mxmymz = state.mult_mcosmsin = 1.0f;
        qc::maximum_lcode = 0;
        qc::atom_pass(1, state);
        EXPECT_EQ(qc::maximum_lcode, 0);
        for (int g = 1; g <= 2; ++g) {
            for (int k : {6, 7, 8, 21, 22, 23, 24, 25, 26}) EXPECT_FLOAT_EQ(qp::a(g, k), 1.0f) << g << " " << k;
            EXPECT_FLOAT_EQ(qp::xl(g, 6), 1.0f);
            EXPECT_FLOAT_EQ(qp::xl(g, 21), 0.5f);
        }
        const std::string warning = " => WARNING: phase 1 is described in superspace without a magnetic superspace "
                                    "group: the moments and Fourier coefficients of its atoms keep their codes, "
                                    "without symmetry constraints";
        const std::vector<std::string> said = messages();
        EXPECT_EQ(std::count(said.begin(), said.end(), warning), 1);
        krsl_text_records::close_unit(7);
        const std::vector<std::string> listed = file_lines("listing.txt");
        EXPECT_EQ(std::count(listed.begin(), listed.end(), warning), 1);
    }
}

// The moments of a magnetic phase follow the site symmetry in its magnetic
// group: at the origin of P4/m only the component along c is refined.
TEST_F(AtomPass, MomentsOfAMagneticPhaseFollowTheSiteSymmetry) {
    reset_model();
    make_phase("P 4/m", {{"Mn1", "Mn", {0.0f, 0.0f, 0.0f}, 1, {0, 0, 0, 0, 0}}});
    {
        const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
        krsl_io_formats::set_magnetic_space_group("P4/m", "", qp::mspg(1));
        ASSERT_FALSE(krsl_io_formats::err_form) << krsl_io_formats::err_form_mess.trimmed();
    }
    qp::gshubnikov(1) = true;
    qp::xl(1, 6) = 0.3f;
    qp::xl(1, 7) = 0.2f;
    qp::xl(1, 8) = 2.0f;
    state.clear();
    state.vary_moment = true;
    state.mult_mxmymz = 1.0f;
    qc::maximum_lcode = 0;
    qc::atom_pass(1, state);
    EXPECT_FLOAT_EQ(qp::a(1, 6), 0.0f);
    EXPECT_FLOAT_EQ(qp::a(1, 7), 0.0f);
    EXPECT_FLOAT_EQ(qp::a(1, 8), 10.0f * static_cast<float>(qc::maximum_lcode) + 1.0f);
    EXPECT_GE(qc::maximum_lcode, 1);
    EXPECT_FLOAT_EQ(qp::xl(1, 6), 0.0f);
    EXPECT_FLOAT_EQ(qp::xl(1, 7), 0.0f);
    EXPECT_NEAR(qp::xl(1, 8), 2.0f, 1.0e-5f);
    qp::mspg(1) = symm::magnetic_space_group_type{};
}

// A moment on the two-fold axis along [1,2,0] of P622 (site x,2x,0): one
// parameter, the moment along b twice that along a on a hexagonal cell;
// on a cell whose lengths would need a multiplier of 10 or more no code can
// hold the tie, and the run stops naming the atom.
TEST_F(AtomPass, MomentTiesOfAHexagonalSiteAndTiesNoCodeHolds) {
    const struct {
        const char* what;
        std::array<float, 3> cell;
        bool stops;
    } rows[] = {{"a = b", {4, 4, 6}, false}, {"b = 9 a", {1, 9, 6}, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        reset_model();
        make_phase("P 6 2 2", {{"Mn1", "Mn", {0.2f, 0.4f, 0.0f}, 1, {0, 0, 0, 0, 0}}});
        krsl_crystal_metrics::set_crystal_cell({r.cell[0], r.cell[1], r.cell[2]}, {90, 90, 120}, qp::cellp(1));
        {
            const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
            krsl_io_formats::set_magnetic_space_group("P622", "", qp::mspg(1));
            ASSERT_FALSE(krsl_io_formats::err_form) << krsl_io_formats::err_form_mess.trimmed();
        }
        qp::gshubnikov(1) = true;
        qp::xl(1, 6) = 0.5f * r.cell[0] / 4.0f;
        qp::xl(1, 7) = 1.0f * r.cell[1] / 4.0f;
        qp::xl(1, 8) = 0.3f;
        state.clear();
        state.vary_moment = true;
        state.mult_mxmymz = 1.0f;
        qc::maximum_lcode = 0;
        if (r.stops) {
            EXPECT_EXIT(qc::atom_pass(1, state), ::testing::ExitedWithCode(1), "");
        } else {
            qc::atom_pass(1, state);
            const float p = static_cast<float>(qc::maximum_lcode);
            EXPECT_FLOAT_EQ(qp::a(1, 6), 10.0f * p + 1.0f);
            EXPECT_FLOAT_EQ(qp::a(1, 7), 10.0f * p + 2.0f);
            EXPECT_FLOAT_EQ(qp::a(1, 8), 0.0f);
            EXPECT_NEAR(qp::xl(1, 6), 0.5f, 1.0e-5f);
            EXPECT_NEAR(qp::xl(1, 7), 1.0f, 1.0e-5f);
            EXPECT_NEAR(qp::xl(1, 8), 0.0f, 1.0e-5f);
        }
        qp::mspg(1) = symm::magnetic_space_group_type{};
    }
}

// A moment that the operators keeping its site do not leave as it is stops
// the run at the atom's line, with or without automatic codes: the magnetic
// structure factor sums the images of every operator, so the intensities
// would see the allowed part alone while the listing and the magnetic CIF
// gave the moment of the file.  At the centre of P-1' no moment is allowed;
// on the twofold axis along b of P2 only m_b, of P2' only m_a and m_c; on the
// axis x,2x,0 of P622 m_b = 2 m_a (on the hexagonal cell, within what three
// decimals round); a general position takes any moment, but not in a grey
// group, whose time reversal alone keeps every site.  A phase of kind
// -10, its moments in spherical components, gets the same answers.
TEST_F(AtomPass, MomentsTheSiteForbidsStopAtTheAtomLine) {
    const struct {
        const char* group;
        const char* space_group;
        std::array<float, 3> x, moment;
        const char* allowed; // empty: the moment passes
    } rows[] = {
        {"P-1'", "P -1", {0, 0, 0}, {1.5f, 0, 1.0f}, "(0.000, 0.000, 0.000)"},
        {"P-1'", "P -1", {0, 0, 0}, {0, 0, 0}, ""},
        {"P-1'", "P -1", {0.1f, 0.2f, 0.3f}, {1.5f, 0, 1.0f}, ""},
        {"P2", "P 1 2 1", {0, 0.3f, 0}, {0.3f, 1.5f, 0}, "(0.000, 1.500, 0.000)"},
        {"P2", "P 1 2 1", {0, 0.3f, 0}, {0, 1.5f, 0}, ""},
        {"P2'", "P 1 2 1", {0, 0.3f, 0}, {0.3f, 1.5f, 0.2f}, "(0.300, 0.000, 0.200)"},
        {"P2'", "P 1 2 1", {0, 0.3f, 0}, {0.3f, 0, 0.2f}, ""},
        {"P622", "P 6 2 2", {0.2f, 0.4f, 0}, {0.577f, 1.155f, 0}, ""},
        {"P622", "P 6 2 2", {0.2f, 0.4f, 0}, {0.5f, 1.0f, 0.3f}, "(0.500, 1.000, 0.000)"},
        // A grey group keeps the origin under all 96 of its operations (48
        // with time reversal): the site's stabiliser outgrew a table of the
        // 48 of a space group, and the run stopped on an index out of bounds.
        {"Pm-3m1'", "P m -3 m", {0, 0, 0}, {0, 0, 0}, ""},
        {"Pm-3m1'", "P m -3 m", {0, 0, 0}, {1.0f, 0, 0}, "(0.000, 0.000, 0.000)"},
        {"Fm-3m1'", "F m -3 m", {0.1f, 0.2f, 0.3f}, {0.5f, 0, 0}, "(0.000, 0.000, 0.000)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.group) + " " + std::to_string(r.moment[0]) + " " + std::to_string(r.moment[1]));
        reset_model();
        make_phase(r.space_group, {{"Mn1", "Mn", r.x, 1, {0, 0, 0, 0, 0}}});
        if (std::string(r.group) == "P622")
            krsl_crystal_metrics::set_crystal_cell({4, 4, 6}, {90, 90, 120}, qp::cellp(1));
        {
            const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
            krsl_io_formats::set_magnetic_space_group(r.group, "", qp::mspg(1));
            ASSERT_FALSE(krsl_io_formats::err_form) << krsl_io_formats::err_form_mess.trimmed();
        }
        qp::gshubnikov(1) = true;
        quelmark_inout::filenam = "xx";
        quelmark_inout::atom_line(1) = 27;
        // The same moment in spherical components (modulus, phi, theta) of
        // the Cartesian frame, which on the cubic cell is the cell's: the
        // same answer.
        const float modulus = std::hypot(r.moment[0], r.moment[1], r.moment[2]);
        const float theta = modulus > 0.0f ? std::acos(r.moment[2] / modulus) * 57.29578f : 0.0f;
        const float phi = std::atan2(r.moment[1], r.moment[0]) * 57.29578f;
        const bool cubic = std::string(r.group) != "P622";
        for (const int jbt : {10, -10}) {
            if (jbt == -10 && !cubic) continue;
            qp::jbt(1) = jbt;
            const std::array<float, 3> slots = jbt == 10 ? r.moment : std::array<float, 3>{modulus, phi, theta};
            for (int i = 0; i < 3; ++i) qp::xl(1, 6 + i) = slots[static_cast<std::size_t>(i)];
            if (*r.allowed == 0) {
                qc::check_site_moments(1);
                for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(qp::xl(1, 6 + i), slots[static_cast<std::size_t>(i)]);
                continue;
            }
            EXPECT_EXIT(
                {
                    catch_messages();
                    qc::check_site_moments(1);
                    std::exit(0);
                },
                ::testing::ExitedWithCode(1), "")
                << jbt;
            const std::vector<std::string> m = file_lines("messages.txt");
            std::string all;
            for (const std::string& l : m) all += l + "\n";
            EXPECT_NE(all.find(" => xx.pcr, line 27: atom Mn1 of phase 1"), std::string::npos) << all;
            EXPECT_NE(all.find("of atom Mn1 is not one its site allows in the magnetic group " + std::string(r.group)),
                      std::string::npos)
                << all;
            EXPECT_NE(all.find(std::string("leave of it ") + r.allowed), std::string::npos) << all;
            // Automatic codes take a moment of kind 10 to its site, not one of
            // kind -10: only the first is sent to them.
            EXPECT_EQ(all.find("refine it with automatic codes (Aut 1, VARY MxMyMz)") != std::string::npos, jbt == 10)
                << all;
        }
        // A phase described in superspace is not looked at here.
        qp::jbt(1) = 10;
        qp::sup_spc(1) = true;
        qc::check_site_moments(1);
        qp::sup_spc(1) = false;
        quelmark_inout::atom_line(1) = 0;
        qp::jbt(1) = 0;
        qp::mspg(1) = symm::magnetic_space_group_type{};
    }
}

// With automatic codes and a VARY of the moments, a moment of a phase of
// kind 10 that its site forbids gets the codes of the site and is taken to
// the part the site allows, so the check of the moments passes; a phase of
// kind -10 (modulus and angles) gets no such codes, and its moment still
// stops the run at the atom's line.
TEST_F(AtomPass, AForbiddenMomentRefinedWithAutomaticCodesIsTakenToTheSiteOnlyInKind10) {
    for (const int jbt : {10, -10}) {
        SCOPED_TRACE(jbt);
        reset_model();
        make_phase("P -1", {{"Mn1", "Mn", {0, 0, 0}, 1, {0, 0, 0, 0, 0}}});
        {
            const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
            krsl_io_formats::set_magnetic_space_group("P-1'", "", qp::mspg(1));
            ASSERT_FALSE(krsl_io_formats::err_form) << krsl_io_formats::err_form_mess.trimmed();
        }
        qp::gshubnikov(1) = true;
        qp::jbt(1) = jbt;
        quelmark_inout::filenam = "xx";
        quelmark_inout::atom_line(1) = 27;
        // (1.5, 0, 1) along the cubic cell's axes; for kind -10 the same
        // moment as modulus, phi and theta.
        const std::array<float, 3> slots =
            jbt == 10 ? std::array<float, 3>{1.5f, 0.0f, 1.0f}
                      : std::array<float, 3>{std::hypot(1.5f, 1.0f), 0.0f, std::atan2(1.5f, 1.0f) * 57.29578f};
        for (int i = 0; i < 3; ++i) qp::xl(1, 6 + i) = slots[static_cast<std::size_t>(i)];
        state.clear();
        state.vary_moment = true;
        state.mult_mxmymz = 1.0f;
        qc::maximum_lcode = 0;
        qc::atom_pass(1, state);
        if (jbt == 10) {
            qc::check_site_moments(1);
            for (int i = 0; i < 3; ++i) {
                EXPECT_FLOAT_EQ(qp::xl(1, 6 + i), 0.0f) << i;
                EXPECT_FLOAT_EQ(qp::a(1, 6 + i), 0.0f) << i;
            }
        } else {
            for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(qp::xl(1, 6 + i), slots[static_cast<std::size_t>(i)]) << i;
            EXPECT_EXIT(
                {
                    catch_messages();
                    qc::check_site_moments(1);
                    std::exit(0);
                },
                ::testing::ExitedWithCode(1), "");
            std::string all;
            for (const std::string& l : file_lines("messages.txt")) all += l + "\n";
            EXPECT_NE(all.find(" => xx.pcr, line 27: atom Mn1 of phase 1"), std::string::npos) << all;
            EXPECT_NE(all.find("leave of it (0.000, 0.000, 0.000)"), std::string::npos) << all;
            // The message does not send such a phase to automatic codes.
            EXPECT_NE(all.find("give that moment: automatic codes take no moment of modulus and angles to its site"),
                      std::string::npos)
                << all;
            EXPECT_EQ(all.find("refine it with automatic codes"), std::string::npos) << all;
        }
        quelmark_inout::atom_line(1) = 0;
        qp::jbt(1) = 0;
        qp::mspg(1) = symm::magnetic_space_group_type{};
    }
}

// Site constraints that cannot be formed stop the run at the atom's line,
// as the other refusals of an atom do: under x2,x1,x3,x5,x4 (two vectors
// that the operator swaps) an atom on x = y carrying the first of the
// phase's harmonics (1,0) alone is sent by its site to the harmonic (0,1),
// which it does not carry, so its Fourier coefficients have no relations.
TEST_F(AtomPass, SuperspaceSiteRefusalsNameTheAtomsLine) {
    reset_model();
    superspace_phase({0.1f, 0.1f, 0.3f}, "x2,x1,x3,x5,x4", {{1, 0}, {0, 1}});
    qp::gshubnikov(1) = true;
    qp::imagr(1) = 1;
    for (int k = 21; k <= 26; ++k) qp::xl(1, k) = 0.1f * static_cast<float>(k - 20);
    quelmark_inout::filenam = "xx";
    quelmark_inout::atom_line(1) = 33;
    state.clear();
    state.vary_moment = state.vary_fourier = true;
    state.mult_mxmymz = state.mult_mcosmsin = 1.0f;
    qc::maximum_lcode = 0;
    EXPECT_EXIT(
        {
            catch_messages();
            qc::atom_pass(1, state);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    std::string all;
    for (const std::string& l : file_lines("messages.txt")) all += l + "\n";
    EXPECT_NE(all.find(" => xx.pcr, line 33: atom Mn1 of phase 1"), std::string::npos) << all;
    EXPECT_NE(all.find("The superspace site symmetry of atom Mn1 of phase 1 gives no constraints on its Fourier "
                       "coefficients (an operator of the site sends a harmonic outside those the atom carries)"),
              std::string::npos)
        << all;
    quelmark_inout::atom_line(1) = 0;
    qp::jbt(1) = 0;
    qp::sup_spc(1) = false;
}

// An atom of more harmonics than its phase stops the run also without
// automatic codes, at the atom's line: the step of the symmetry constraints
// looks at every atom of a superspace phase whatever the numbering.
TEST_F(AtomPass, MoreHarmonicsThanThePhaseStopWithoutAutomaticCodes) {
    for (const int max_qcoeff : {2, 3}) {
        SCOPED_TRACE(max_qcoeff);
        reset_model();
        two_harmonic_superspace_phase();
        qp::automatic = false;
        qp::imagr(1) = max_qcoeff;
        quelmark_inout::filenam = "xx";
        quelmark_inout::atom_line(1) = 31;
        if (max_qcoeff == 2) {
            qc::check_superspace_harmonics(1);
        } else {
            EXPECT_EXIT(
                {
                    catch_messages();
                    qc::set_symmetryconstraints(false);
                    std::exit(0);
                },
                ::testing::ExitedWithCode(1), "");
            const std::vector<std::string> m = file_lines("messages.txt");
            std::string all;
            for (const std::string& l : m) all += l + "\n";
            EXPECT_NE(all.find(" => xx.pcr, line 31: atom Mn1 of phase 1 gives Max_Qcoeff = 3"), std::string::npos)
                << all;
            EXPECT_NE(all.find("has 3 harmonics of its modulation (Max_Qcoeff) but the phase has 2"), std::string::npos)
                << all;
        }
        quelmark_inout::atom_line(1) = 0;
        qp::jbt(1) = 0;
    }
}

} // namespace

