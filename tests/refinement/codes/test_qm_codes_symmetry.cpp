// The symmetry-constraint step of a run: what acts without automatic
// numbering, the phases that get no atom treatment, the opposite
// propagation vectors and their capacity, and the numbering of new
// parameters after every number read.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "refinement/codes/instructions_support.h"
#include "refinement/test_qm_pcr_support.h"
#include "driver/Quelmark_Sub.h"

namespace {

namespace qp = quelmark_params;
namespace qc = quelmark_codes;

class SymmetryConstraints : public quelmark_test::instructions_test {
protected:
    void SetUp() override {
        instructions_test::SetUp();
        patterns(2);
        qp::atext(1) = "Fe1";
    }
};

TEST_F(SymmetryConstraints, WithoutAutomaticNumberingOnlyVectorsLimitsAndLinksAct) {
    phase(1, 0);
    qp::automatic = false;
    qp::genk(1) = "Y";
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 1) = 0.25f;
    qp::avk(1, 1, 1) = 1.0f; // bare: not numbered without automatic numbering
    qp::a(1, 2) = 31.0f;
    qp::phsnm(1) = "Phase1 DLIM 2 1.1 VARY xyz cell";
    commands(1, {"VARY scale", "DLIM 1 0.8", "PEQU_pat uu", "MVARY Y_Fe1_ph1 -1"});
    qc::set_symmetryconstraints(false);
    EXPECT_EQ(qp::nvk(1), 2);
    EXPECT_FLOAT_EQ(qp::pvk(1, 2, 1), -0.25f);
    EXPECT_FLOAT_EQ(qp::avk(1, 1, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::avk(1, 2, 1), -1.0f);
    EXPECT_FLOAT_EQ(qp::dlim(1, 2), 1.1f);
    EXPECT_FLOAT_EQ(qp::dlim(1, 1), 0.0f); // a COMMANDS line: not read
    EXPECT_EQ(codes(1, 1), (std::vector<float>{0, 0}));
    EXPECT_EQ(codes(1, 3), (std::vector<float>{0, 0}));
    EXPECT_EQ(codes(1, 6), (std::vector<float>{0, 0}));
    EXPECT_FLOAT_EQ(qp::a(1, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::a(1, 2), -41.0f); // after the largest number read (3)
    EXPECT_EQ(qc::maximum_lcode, 4);
    EXPECT_EQ(qp::nampar(3).trimmed(), "Y_Fe1_ph1"); // named before the links
    // The instructions left unapplied are said, once for the phase.
    const std::vector<std::string> m = messages();
    EXPECT_EQ(std::count(m.begin(), m.end(),
                         " => W A R N I N G: instructions act only with automatic codes (Aut = 1 on the job line); "
                         "with Aut = 0 they are ignored and the codes are those written in the file (phase 1, "
                         "instruction line 'Phase1 DLIM 2 1.1 VARY xyz cell')"),
              1);
}

TEST_F(SymmetryConstraints, PhasesOfOtherKindsGetProfileAndCellButNoAtomTreatment) {
    for (int kind : {4, 1, -2}) {
        SCOPED_TRACE(kind);
        qp::nphase = 0;
        qp::apar.fill(0.0f);
        qp::a.fill(0.0f);
        phase(1, kind);
        qp::automatic = true;
        qp::numspg(1) = 14;
        qp::phsnm(1) = "Phase1 VARY xyz cell";
        commands(1, {"VARY scale_2 xyz_Fe1"});
        qc::set_symmetryconstraints(false);
        EXPECT_EQ(codes(1, 1), (std::vector<float>{0, 1}));
        EXPECT_EQ(codes(1, 6), (std::vector<float>{11, 21}));
        EXPECT_EQ(codes(1, 8), (std::vector<float>{11, 21}));
        for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(qp::a(1, j), 0.0f);
    }
}

TEST_F(SymmetryConstraints, OppositeVectorsShareTheParametersOfTheirPartners) {
    phase(0, 0);
    qp::automatic = true;
    qp::genk(1) = "Y";
    qp::nvk(1) = 2;
    qp::aglb(3, 1) = 571.0f; // the largest number read: 57
    qp::pvk(1, 1, 1) = 0.5f;
    qp::avk(1, 1, 1) = 1.0f;  // bare: numbered first
    qp::pvk(1, 2, 3) = 0.125f;
    qp::avk(1, 2, 3) = -31.5f; // numbered: kept
    qc::set_symmetryconstraints(false);
    EXPECT_EQ(qp::nvk(1), 4);
    EXPECT_FLOAT_EQ(qp::avk(1, 1, 1), 581.0f);
    EXPECT_FLOAT_EQ(qp::avk(1, 3, 1), -581.0f);
    EXPECT_FLOAT_EQ(qp::pvk(1, 3, 1), -0.5f);
    EXPECT_FLOAT_EQ(qp::avk(1, 4, 3), 31.5f);
    EXPECT_FLOAT_EQ(qp::pvk(1, 4, 3), -0.125f);
    EXPECT_FLOAT_EQ(qp::avk(1, 4, 1), 0.0f);
    EXPECT_EQ(qc::maximum_lcode, 58);
    // More opposites than a phase holds: reported, none added.
    qp::nvk(1) = qp::N_EQ / 2 + 1;
    qc::set_symmetryconstraints(false);
    EXPECT_EQ(qp::nvk(1), qp::N_EQ / 2 + 1);
    const std::vector<std::string> m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], " => W A R N I N G: phase 1 has 193 propagation vectors: their opposites exceed the 384 vectors a "
                    "phase can hold, none is added");
}

TEST_F(SymmetryConstraints, NewParametersFollowEveryNumberReadAndKeepTheOldOnes) {
    phase(0, 0);
    phase(0, 0);
    qp::automatic = true;
    qp::apar(2, 4, 2) = 121.0f; // parameter 12, kept
    qp::aglb(1, 1) = 91.0f;
    commands(1, {"FIX uu", "PEQU_pat uu", "SAME_BISO Fe 0.5"}); // PEQU prevails over FIX
    commands(2, {"PEQU_pha alfa0", "VARY vv"});
    qc::set_symmetryconstraints(false);
    EXPECT_EQ(codes(1, 3), (std::vector<float>{131, 131}));            // PEQU_pat: 13
    EXPECT_EQ(codes(1, 14), (std::vector<float>{151, 151}));           // PEQU_pha: 15, after SAME's 14
    EXPECT_EQ(codes(2, 14), (std::vector<float>{151, 151}));
    EXPECT_EQ(codes(2, 4), (std::vector<float>{1, 121}));
    EXPECT_FLOAT_EQ(qp::aglb(1, 1), 91.0f);
    EXPECT_EQ(qc::maximum_lcode, 15);
}

TEST_F(SymmetryConstraints, AtomsOfAPhaseGetTheInstructionsOfItsLinesAndTheirSiteSymmetry) {
    // P m -3 m: Fe1 on x,x,x varied by the name line, O1 on x,0,0 fixed by a COMMANDS line.
    phase(2, 0);
    krsl_crystallographic_symmetry::set_spacegroup("P m -3 m", qp::spgr(1));
    ASSERT_FALSE(krsl_crystallographic_symmetry::err_symm);
    krsl_crystal_metrics::set_crystal_cell({4, 4, 4}, {90, 90, 90}, qp::cellp(1));
    qp::atext(2) = "O1";
    for (int i = 1; i <= 3; ++i) qp::xl(1, i) = 0.2f;
    qp::xl(2, 1) = 0.3f;
    qp::aglb(2, 1) = 41.0f; // the largest number read: 4
    qp::automatic = true;
    qp::phsnm(1) = "Phase1 VARY xyz";
    commands(1, {"FIX xyz_O1"});
    qc::set_symmetryconstraints(false);
    EXPECT_EQ((std::vector<float>{qp::a(1, 1), qp::a(1, 2), qp::a(1, 3)}), (std::vector<float>{51, 51, 51}));
    EXPECT_EQ((std::vector<float>{qp::a(2, 1), qp::a(2, 2), qp::a(2, 3)}), (std::vector<float>{0, 0, 0}));
    // Each bare code of Fe1 takes a number before the site ties y and z to x
    // (6 and 7 name nothing now; the run set-up compacts them away).
    EXPECT_EQ(qc::maximum_lcode, 7);
    EXPECT_EQ(qp::nampar(5).trimmed(), "X_Fe1_ph1");
    qp::spgr(1) = krsl_crystallographic_symmetry::space_group_type{};
    qp::cellp(1) = krsl_crystal_metrics::crystal_cell_type{};
}

// ---- the step as the control-file reader calls it ---------------------------------------------------

class SymmetryConstraintsOfAControlFile : public quelmark_test::phase_test {
protected:
    void SetUp() override {
        phase_test::SetUp();
        read_pcr_mod::pcr_stages.set_symmetryconstraints = qc::set_symmetryconstraints;
    }
    void TearDown() override {
        read_pcr_mod::pcr_stages = read_pcr_mod::built_pcr_stages();
        quelmark_sub::install_stages(); // the members the program installs
        phase_test::TearDown();
    }
};

TEST_F(SymmetryConstraintsOfAControlFile, TheInstructionsOfTheFileBecomeCodesOnceItIsRead) {
    // P m -3 m with automatic numbering: the name line varies the positions
    // and the cell, the COMMANDS block the scale, fixes O1 and ties the
    // overall B to the scale by name.
    quelmark_test::single_phase ph;
    ph.name = "Phase1 VARY xyz cell";
    ph.commands = "COMMANDS\nVARY scale\nFIX xyz_O1\nEQUAL Scale_ph1_pat1 Bover_ph1_pat1 -0.5\nEND COMMANDS\n";
    ph.control["Nat"] = "2";
    ph.group = "P m -3 m";
    ph.cell = "4 4 4 90 90 90";
    ph.atoms = "Fe1 FE 0.2 0.2 0.2 0.5 1 0 0 0 0\n 0 0 0 0 0\nO1 O 0.3 0 0 0.5 1 0 0 0 0\n 0 0 0 0 0\n";
    quelmark_test::single_file f;
    f.job["Aut"] = "1";
    ASSERT_TRUE(read_phase(ph, f)) << position();
    EXPECT_EQ(constraint_calls, 0); // the step of this build ran, not the stand-in
    ASSERT_TRUE(qp::automatic);
    // Numbers in the order the step hands them out: the cell (a), the
    // scale, then Fe1's three bare codes, of which y and z follow x.
    EXPECT_EQ((std::vector<float>{qp::apar(1, 6, 1), qp::apar(1, 7, 1), qp::apar(1, 8, 1), qp::apar(1, 9, 1)}),
              (std::vector<float>{11, 11, 11, 0}));
    EXPECT_EQ((std::vector<float>{qp::a(1, 1), qp::a(1, 2), qp::a(1, 3)}), (std::vector<float>{21, 21, 21}));
    EXPECT_EQ((std::vector<float>{qp::a(2, 1), qp::a(2, 2), qp::a(2, 3)}), (std::vector<float>{0, 0, 0}));
    // The scale was a bare code 1 when the parameters were named, so the
    // EQUAL line gave it a parameter of its own before tying Bover to it.
    EXPECT_FLOAT_EQ(qp::apar(1, 1, 1), 51.0f);
    EXPECT_FLOAT_EQ(qp::apar(1, 2, 1), -50.5f);
}

} // namespace
