// The printable names of the refined parameters: the builders of atom,
// propagation-vector, domain, phase-and-pattern and pattern names, the
// " ..?" of a name that does not fit, the naming walk (first holder wins,
// the Ztherm names per pattern) and the list of all names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codes/QM_Names.h"
#include "refinement/codes_support.h"

namespace {

namespace qp = quelmark_params;
namespace qc = quelmark_codes;
namespace qn = quelmark_names_mod;

using ParameterNames = quelmark_test::codes_test;

// Names sit in fixed fields of 50 characters, so the padding has to go before a name is compared
// with a plain literal; a blank field then compares equal to "".
std::string trimmed(const krsl_text_records::fstring<50>& f) { return krsl_text_records::trim(f.view()); }

// ---- atom values ----------------------------------------------------------------------------------

TEST_F(ParameterNames, AtomValues) {
    // One row is the full state that decides an atom name: jbt, isym and jhelix are stored for the
    // phase, switch12 goes into element 12 of the atom's xl row, and slot selects the value to be
    // named.
    struct row {
        int jbt, isym, jhelix;
        float switch12;
        int slot;
        const char* label;
        int phase;
        const char* name;
    };
    // The same slot changes its name with the state. Slot 6 is Rx for jbt 1, Rmom for jbt -1, C1
    // once isym is -2 and Mr once jhelix is 2; for jbt -6 an xl(5, 12) of 1.0 gives Rx and 1.5
    // gives Rmom. Numbered names count from a base: FF is slot - 18, so 80 gives FF62. For jbt 7
    // and -7 the bracketed index steps every six slots from 21 and again from 45: slot 44 is (44 -
    // 21) / 6 + 1 = 4.
    const row rows[] = {
        {0, 0, 0, 0, 4, "Fe1", 2, "Biso_Fe1_ph2"},
        {0, 0, 0, 0, 5, "O1", 12, "Occ_O1_ph12"},
        {0, 0, 0, 0, 1, "O1", 9, "X_O1_ph9"},
        {0, 0, 0, 0, 3, " O1", 10, "Z_ O1_ph10"}, // leading blanks of a label stay
        {0, 0, 0, 0, 16, "Si", 1, "bet12_Si_ph1"},
        {0, 0, 0, 0, 19, "O1", 1, "FF1_O1_ph1"},
        {0, 0, 0, 0, 21, "Ni", 1, "FF3_Ni_ph1"},
        {0, 0, 0, 0, 27, "Ni", 1, "FF9_Ni_ph1"},
        {0, 0, 0, 0, 28, "Ni", 1, "FF10_Ni_ph1"},
        {0, 0, 0, 0, 30, "O1", 1, "FF12_O1_ph1"},
        {0, 0, 0, 0, 80, "O1", 1, "FF62_O1_ph1"},
        {0, 0, 0, 0, 0, "O1", 1, ""},
        {0, 0, 0, 0, 13, "O1", 1, "bet11_O1_ph1"},
        {1, 0, 0, 0, 6, "Mn1", 1, "Rx_Mn1_ph1"},
        {-1, 0, 0, 0, 6, "Mn1", 1, "Rmom_Mn1_ph1"},
        {1, 0, 0, 0, 12, "Mn1", 1, "Mphas_Mn1_ph1"},
        {-1, 0, 0, 0, 12, "Mn1", 1, "Mphas_Mn1_ph1"},
        {10, 0, 0, 0, 11, "Mn1", 1, "Iz_Mn1_ph1"},
        {1, -2, 2, 0, 6, "Mn1", 1, "C1_Mn1_ph1"},   // basis functions before the helix
        {1, -2, 0, 0, 11, "Mn1", 1, "C6_Mn1_ph1"},
        {1, -2, 0, 0, 15, "Mn1", 1, "C9_Mn1_ph1"},
        {5, -2, 2, 0, 12, "Mn1", 1, "X_RGB_Mn1_ph1"},
        {1, 0, 2, 0, 6, "Mn1", 1, "Mr_Mn1_ph1"},
        {1, 0, 2, 0, 10, "Mn1", 1, "HThet_Mn1_ph1"},
        {1, 0, 2, 0, 11, "Mn1", 1, "Iz_Mn1_ph1"},   // the helix names 6 .. 10 only
        {-6, 0, 0, 1.0f, 6, "Mn1", 1, "Rx_Mn1_ph1"},
        {-6, 0, 0, 1.5f, 6, "Mn1", 1, "Rmom_Mn1_ph1"},
        {-6, 0, 0, 1.5f, 9, "Mn1", 1, "Dm_In_Mn1_ph1"},
        {5, 0, 0, 0, 7, "Mn1", 1, "RPhi_Mn1_ph1"},
        {5, 0, 0, 0, 8, "Mn1", 1, "Mphas_Mn1_ph1"},
        {5, 0, 0, 0, 9, "Mn1", 1, "PhCon_Mn1_ph1"},
        {5, 0, 0, 0, 10, "Mn1", 1, "ThCon_Mn1_ph1"},
        {-5, 0, 0, 0, 7, "Mn1", 1, "ThRGB_Mn1_ph1"},
        {-5, 0, 0, 0, 10, "Mn1", 1, "TheIn_Mn1_ph1"},
        {4, 0, 0, 0, 6, "C1", 1, "Rmom_C1_ph1"},
        {4, 0, 0, 0, 12, "C1", 1, "X_RGB_C1_ph1"},
        {4, 0, 0, 0, 13, "C1", 1, "Y_RGB_C1_ph1"},
        {-4, 0, 0, 0, 15, "C1", 1, "ChRGB_C1_ph1"},
        {7, 0, 0, 0, 6, "Mn1", 1, "Mx_Mn1_ph1"},
        {-7, 0, 0, 0, 8, "Mn1", 1, "MTheta_Mn1_ph1"},
        {7, 0, 0, 0, 9, "Mn1", 1, "Dm_In_Mn1_ph1"},
        {7, 0, 0, 0, 13, "Mn1", 1, "bet11_Mn1_ph1"},
        {7, 0, 0, 0, 19, "Mn1", 1, ""},
        {7, 0, 0, 0, 20, "Mn1", 1, ""},
        {-7, 0, 0, 0, 69, "Mn1", 1, ""},
        {7, 0, 0, 0, 21, "Mn1", 1, "Mcos_x[1]_Mn1_ph1"},
        {-7, 0, 0, 0, 21, "Mn1", 1, "MomCos[1]_Mn1_ph1"},
        {7, 0, 0, 0, 44, "Mn1", 1, "Msin_z[4]_Mn1_ph1"},
        {7, 0, 0, 0, 45, "Mn1", 1, "Ucos_x[1]_Mn1_ph1"},
        {-7, 0, 0, 0, 47, "Mn1", 1, "UThetaCos[1]_Mn1_ph1"},
        {-7, 0, 0, 0, 68, "Mn1", 1, "UThetaSin[4]_Mn1_ph1"},
        {3, 0, 0, 0, 8, "Mn1", 1, "PhRGB_Mn1_ph1"},
    };
    // The inputs are globals shared by the rows, so each pass writes all of them, zeros included;
    // a field left out here would carry its value over from the row before. Atom 5 serves for
    // every row, while the phase varies to test one- and two-digit phase numbers.
    for (const row& r : rows) {
        qp::jbt(r.phase) = r.jbt;
        qp::isym(r.phase) = r.isym;
        qp::jhelix(r.phase) = r.jhelix;
        qp::atext(5) = r.label;
        qp::xl(5, 12) = r.switch12;
        krsl_text_records::fstring<50> name;
        qn::get_namepar_xl(5, r.slot, r.phase, name);
        EXPECT_EQ(trimmed(name), r.name) << "jbt " << r.jbt << " slot " << r.slot;
    }
}

// The length of the string passed in is the width of the field. A name that is too long is cut so
// that the four characters of the marker still fit: at width 10, six characters of the name
// remain.
TEST_F(ParameterNames, NameThatDoesNotFitEndsInTheMarker) {
    qp::atext(1) = "Fe1";
    // The '#' filling makes an unwritten character visible: the builder has to fill the whole
    // width, with blanks where the name is shorter.
    std::string short_name(10, '#');
    qn::get_namepar_xl(1, 4, 2, short_name); // Biso_Fe1_ph2 has 12 characters
    EXPECT_EQ(short_name, "Biso_F ..?");
    short_name.assign(10, '#');
    // The name has nine characters, so it fits in ten and gets one trailing blank instead of the
    // marker.
    qn::get_namepar_propg(1, 12, 2, short_name); // Ky_12_ph1
    EXPECT_EQ(short_name, "Ky_12_ph1 ");
    // Three characters cannot hold even the marker, which then loses its leading blank and leaves
    // no room for the name.
    std::string three(3, '#');
    qn::get_namepar_glb(1, 1, three);
    EXPECT_EQ(three, "..?");
}

// ---- vectors, domains, phase-and-pattern values ------------------------------------------------------

TEST_F(ParameterNames, PropagationVectorsAndDomains) {
    // The flag vector picks the builder; number is the running number of the vector or domain, and
    // which is the component or the kind of population.
    struct row {
        bool vector;
        int phase, number, which;
        const char* name;
    };
    // A which outside the known ones still yields a name, and the digit in it is the running
    // number: number 3 with which 5 gives PMagD_unknown3_ph2, so the 5 does not appear.
    const row rows[] = {
        {true, 1, 1, 1, "Kx_1_ph1"},      {true, 3, 12, 2, "Ky_12_ph3"},    {true, 10, 1, 3, "Kz_1_ph10"},
        {true, 10, 12, 2, "Ky_12_ph10"},  {true, 2, 4, 4, "PVK_unknown4_ph2"},
        {false, 1, 1, 1, "Pop_MagD_1_ph1"}, {false, 2, 12, 2, "Pop_Chir_MagD_12_ph2"},
        {false, 2, 3, 5, "PMagD_unknown3_ph2"},
    };
    for (const row& r : rows) {
        krsl_text_records::fstring<50> name;
        // The two builders take number and which in opposite orders. Swapping them would still
        // compile, since both are int, but would name another value.
        if (r.vector)
            qn::get_namepar_propg(r.phase, r.number, r.which, name);
        else
            qn::get_name_magdom(r.phase, r.which, r.number, name);
        EXPECT_EQ(trimmed(name), r.name);
    }
}

TEST_F(ParameterNames, PhaseAndPatternValues) {
    // The kind stands for two settings made in the loop: profile clears cry_pat, integrated sets
    // it with no domains, and domains sets it with two domains in the phase.
    enum kind { profile, integrated, domains };
    struct row {
        kind k;
        int ixunit, npr, ishif, slot, phase, pattern;
        const char* name;
    };
    // Rows that share a slot show which setting decides. Slot 24 is Scale11 for integrated
    // intensities (24 - 13) but Dom_x10 with domains (24 - 14); slot 17 is EtaPV for npr 5 and 12,
    // MPears for 6 and blank for 7. With ishif 2 the shift number is slot - 63, so 70 gives Shf7,
    // while ishif 100 makes the same slot D4_Shf1. Slot 0 gets the PAR_unknown stem, whereas slot
    // 110 stays blank.
    const row rows[] = {
        {profile, 0, 5, 0, 1, 1, 1, "Scale_ph1_pat1"},
        {integrated, 0, 5, 0, 1, 1, 1, "Scale1_ph1_pat1"},
        {domains, 0, 5, 0, 1, 1, 1, "Scale_ph1_pat1"},
        {profile, 0, 5, 0, 2, 1, 2, "Bover_ph1_pat2"},
        {profile, 1, 5, 0, 3, 1, 1, "Sig-2_ph1_pat1"},
        {profile, 0, 5, 0, 3, 1, 1, "U-Cagl_ph1_pat1"},
        {profile, 0, 11, 0, 3, 1, 1, "U-left_ph1_pat1"},
        {profile, 2, 5, 0, 3, 1, 1, ""},
        {profile, 0, 5, 0, 17, 1, 1, "EtaPV_ph1_pat1"},
        {profile, 0, 12, 0, 17, 1, 1, "EtaPV_ph1_pat1"},
        {profile, 0, 6, 0, 17, 1, 1, "MPears_ph1_pat1"},
        {profile, 0, 7, 0, 17, 1, 1, ""},
        {profile, 0, 5, 0, 6, 1, 1, "Cell_A_ph1_pat1"},
        {integrated, 0, 5, 0, 11, 12, 40, "Cell_F_ph12_pat40"},
        {profile, 0, 5, 0, 29, 2, 1, "Strain12_ph2_pat1"},
        {domains, 0, 5, 0, 23, 1, 1, "Dom_x9_ph1_pat1"},
        {domains, 0, 5, 0, 24, 1, 1, "Dom_x10_ph1_pat1"},
        {integrated, 0, 5, 0, 24, 1, 1, "Scale11_ph1_pat1"},
        {profile, 0, 5, 0, 40, 1, 1, "Shift3_ph1_pat1"},
        {profile, 1, 5, 0, 40, 1, 1, "BetaQ_ph1_pat1"},
        {integrated, 0, 5, 0, 40, 1, 1, ""},
        {integrated, 0, 5, 0, 35, 1, 1, "x-Lamb1_2_ph1_pat1"},
        {integrated, 1, 5, 0, 35, 1, 1, "Beta0_ph1_pat1"},
        {profile, 0, 7, 0, 41, 1, 1, "SL_asym_ph1_pat1"},
        {profile, 1, 7, 0, 42, 1, 1, "TOF_Abs2_ph1_pat1"},
        {profile, 1, 7, 0, 46, 1, 1, "Gam-2_ph1_pat1"},
        {profile, 0, 5, 0, 55, 1, 1, "Size5_ph1_pat1"},
        {profile, 0, 5, 100, 70, 1, 1, "D4_Shf1_ph1_pat1"},
        {profile, 0, 5, -100, 64, 1, 1, "D2_Shf1_ph1_pat1"},
        {profile, 0, 5, 2, 70, 1, 1, "Shf7_ph1_pat1"},
        {profile, 0, 5, 2, 75, 1, 2, "Shf12_ph1_pat2"},
        {profile, 0, 5, 0, 85, 1, 1, "PO_MDol_1_ph1_pat1"},
        {profile, 0, 5, 0, 94, 1, 1, "PO_Frac_5_ph1_pat1"},
        {profile, 0, 5, 0, 96, 1, 1, "phSyCos_ph1_pat1"},
        {profile, 0, 5, 0, 98, 1, 1, "Scale25_ph1_pat1"},
        {profile, 0, 5, 0, 0, 1, 1, "PAR_unknown_ph1_pat1"},
        {profile, 0, 5, 0, 110, 1, 1, ""},
    };
    for (const row& r : rows) {
        quelmark_inout::cry_pat(r.pattern) = r.k != profile;
        // The count is written in every pass, because a 2 left by a domains row would turn a later
        // integrated row into a domain name.
        qp::n_domains(r.phase) = r.k == domains ? 2 : 0;
        qp::ixunit(r.pattern) = r.ixunit;
        qp::npro(r.phase, r.pattern) = r.npr;
        qp::ishif(r.phase) = r.ishif;
        krsl_text_records::fstring<50> name;
        qn::get_namepar_par(r.phase, r.slot, r.pattern, name);
        EXPECT_EQ(trimmed(name), r.name) << "slot " << r.slot;
    }
}

// Slots past the fixed ones are laid out by counts. With lastused 112 and three further
// parameters, slot 112 is the third of them and takes its stem from namef(1, 3). The special
// reflections start at 113 with five slots each, so 118 is (118 - 113) / 5 + 1 = reflection 2.
TEST_F(ParameterNames, FurtherParametersAndSpecialReflections) {
    qp::ifurt(1) = 3;
    qp::lastused(1) = 112;
    qp::namef(1, 3) = "Rot_x";
    qp::nref_sp(1, 1) = 2;
    const std::pair<int, const char*> rows[] = {
        {112, "Rot_x_ph1_pat1"},      {113, "DHG2_ref1_ph1_pat1"}, {116, "DUS1_ref1_ph1_pat1"},
        {117, "DYG2_ref1_ph1_pat1"},  {118, "DHG2_ref2_ph1_pat1"},
    };
    for (const auto& [slot, expected] : rows) {
        krsl_text_records::fstring<50> name;
        qn::get_namepar_par(1, slot, 1, name);
        EXPECT_EQ(trimmed(name), expected) << slot;
    }
    // Without special reflections the slot after lastused belongs to nothing, and its name comes
    // back blank.
    qp::nref_sp(1, 1) = 0;
    krsl_text_records::fstring<50> name;
    qn::get_namepar_par(1, 113, 1, name);
    EXPECT_EQ(trimmed(name), "");
}

// ---- pattern values -----------------------------------------------------------------------------------

TEST_F(ParameterNames, PatternValues) {
    struct row {
        int ixunit, npr, slot, pattern;
        const char* name;
    };
    // Background numbers are slot - 14, so 14 gives Bck_0 and 114 gives Bck_100. With ixunit 10
    // the same slots are read otherwise: Laue_Abs is slot - 12 and Laue_flux is slot - 40. A slot
    // outside the table gives GLB_unknown for ixunit 0 and 2, but a blank name for ixunit 10.
    const row rows[] = {
        {0, 5, 2, 1, "SyCos_pat1"},       {1, 5, 2, 1, "Dtt1_pat1"},       {0, 9, 4, 2, "Dtt_1overD_pat2"},
        {0, 5, 4, 2, "Ztherm_pat2"},      {0, 5, 1, 12, "Zero_pat12"},     {0, 5, 23, 1, "Bck_9_pat1"},
        {0, 5, 24, 1, "Bck_10_pat1"},     {0, 5, 14, 1, "Bck_0_pat1"},     {0, 5, 24, 3, "Bck_10_pat3"},
        {0, 5, 114, 10, "Bck_100_pat10"}, {1, 5, 9, 1, "TOF_2Theta_pat1"}, {0, 5, 13, 1, "Lambda_rat_pat1"},
        {10, 5, 5, 1, "Laue_DEff_5_pat1"}, {10, 5, 13, 1, "Laue_Abs_1_pat1"}, {10, 5, 41, 1, "Laue_flux_1_pat1"},
        {10, 5, 99, 1, "Laue_flux_59_pat1"}, {10, 5, 0, 1, ""},
        // a running number 0 is written with one digit
        {10, 5, 12, 1, "Laue_Abs_0_pat1"}, {10, 5, 40, 11, "Laue_flux_0_pat11"},
        {0, 5, 0, 1, "GLB_unknown_pat1"}, {2, 5, -3, 15, "GLB_unknown_pat15"},
    };
    for (const row& r : rows) {
        qp::ixunit(r.pattern) = r.ixunit;
        qp::nprof(r.pattern) = r.npr;
        krsl_text_records::fstring<50> name;
        qn::get_namepar_glb(r.slot, r.pattern, name);
        EXPECT_EQ(trimmed(name), r.name) << "slot " << r.slot;
    }
}

// The format is built from its two arguments alone, so no parameter state is set up. The width of
// each integer field is the digit count of its number: 99 takes i2 and 100 takes i3.
TEST(ParameterNameFormats, WidthsOfTheTwoNumbers) {
    const std::tuple<int, int, const char*> rows[] = {
        {1, 9, "(a,i1,a,i1)"}, {9, 10, "(a,i1,a,i2)"}, {10, 1, "(a,i2,a,i1)"},
        {99, 80, "(a,i2,a,i2)"}, {100, 2, "(a,i3,a,i1)"}, {250, 12, "(a,i3,a,i2)"},
    };
    for (const auto& [m, n, expected] : rows) {
        krsl_text_records::fstring<12> fmm;
        quelmark_names_mod::get_fmm(m, n, fmm);
        EXPECT_EQ(krsl_text_records::trim(fmm.view()), expected);
    }
    // A first number of 0 selects no format and the argument keeps its text, so a caller that
    // reuses the variable would get the previous format.
    krsl_text_records::fstring<12> fmm = "(kept)";
    quelmark_names_mod::get_fmm(0, 5, fmm);
    EXPECT_EQ(krsl_text_records::trim(fmm.view()), "(kept)");
}

// ---- the naming walk ------------------------------------------------------------------------------------

TEST_F(ParameterNames, FirstValueOfANumberNamesIt) {
    patterns(2);
    // Atoms are numbered through all phases: the first phase holds atoms 1 and 2, and atom 3 is
    // the one atom of the second, hence the ph2 in Y_O1_ph2 below.
    const int p1 = phase(2);
    const int p2 = phase(1);
    qp::atext(1) = "Fe1";
    qp::atext(2) = "Fe2";
    qp::atext(3) = "O1";
    // A code is ten times the parameter number plus the multiplier, with the sign of the
    // multiplier in front: 71 and -71 both refer to parameter 7, and the walk has to ignore the
    // sign to see them as one.
    qp::a(2, 1) = 71.0f;          // x of Fe2 and of O1 share parameter 7
    qp::a(3, 1) = -71.0f;
    qp::apar(p1, 1, 1) = 71.0f;   // a phase value of the same number loses
    qp::aglb(1, 1) = 21.0f;       // pattern 1 before pattern 2's phase value
    qp::apar(p2, 2, 2) = 21.0f;
    qp::apar(p1, 6, 2) = 31.0f;   // pattern 2 names 3
    qp::aglb(1, 2) = 5.0f;        // below 10: no parameter
    qp::apar(p2, 1, 1) = 11.0f;
    // No value carries number 4, so this name must survive the walk; names are not blanked
    // beforehand.
    qp::nampar(4) = "kept";
    qp::maxs = 7;
    qn::get_nampar(7);
    EXPECT_EQ(trimmed(qp::nampar(7)), "X_Fe2_ph1");
    EXPECT_EQ(trimmed(qp::nampar(2)), "Zero_pat1");
    EXPECT_EQ(trimmed(qp::nampar(3)), "Cell_A_ph1_pat2");
    EXPECT_EQ(trimmed(qp::nampar(1)), "Scale_ph2_pat1");
    EXPECT_EQ(trimmed(qp::nampar(4)), "kept");

    // Split codes: the numbers come from the number arrays.
    qp::code_splitted = true;
    // The array lp holds the bare number 4, where an unsplit code would read 41. Dividing it by
    // ten would give 0 and no name.
    qp::lp(3, 2) = 4;
    qn::get_nampar(4);
    EXPECT_EQ(trimmed(qp::nampar(4)), "Y_O1_ph2");
    // n = 0 names nothing.
    qp::nampar(4) = "kept";
    qn::get_nampar(0);
    EXPECT_EQ(trimmed(qp::nampar(4)), "kept");
}

TEST_F(ParameterNames, NumbersPastTheLastNameAreNotNamed) {
    // New parameters numbered past the capacity have no element of nampar:
    // the walk names those that have one and leaves the others.
    patterns(1);
    const int last = static_cast<int>(qp::nampar.ubound());
    // The value without a name slot comes first in the pattern, so the check on the second one
    // also shows that the walk goes on after passing over it.
    qp::aglb(1, 1) = 10.0f * static_cast<float>(last + 3) + 1.0f;
    qp::aglb(2, 1) = 10.0f * static_cast<float>(last) + 1.0f;
    qn::get_nampar(last + 3);
    EXPECT_EQ(trimmed(qp::nampar(last)), "SyCos_pat1");
}

// The phase value is visited before the pattern value and its blank name takes the number. "old"
// would mean that the blank was not stored, and "Zero_pat1" that a blank was mistaken for a number
// still free.
TEST_F(ParameterNames, BlankNameCountsAsNamed) {
    patterns(1);
    const int iph = phase(0);
    qp::ixunit(1) = 2;
    qp::apar(iph, 3, 1) = 11.0f; // no stem for an energy pattern
    qp::aglb(1, 1) = 11.0f;
    qp::nampar(1) = "old";
    qn::get_nampar(1);
    EXPECT_EQ(trimmed(qp::nampar(1)), "");
}

TEST_F(ParameterNames, VectorsAndDomainsOfAPhaseWinOverItsPatternValues) {
    patterns(1);
    const int iph = phase(0, 1);
    qp::nvk(iph) = 1;
    qp::nph_magdom(iph) = 1;
    qp::magdom(1).n_domains = 2;
    qp::avk(iph, 1, 3) = 11.0f;
    qp::magdom(1).population_code(2, 2) = 21.0f;
    // These two compete for numbers 1 and 2 and would yield Zero_pat1 and Scale_ph1_pat1 if
    // pattern values were walked before the vectors and domains of the phase.
    qp::aglb(1, 1) = 11.0f;
    qp::apar(iph, 1, 1) = 21.0f;
    qp::maxs = 2;
    qn::get_nampar(2);
    EXPECT_EQ(trimmed(qp::nampar(1)), "Kz_1_ph1");
    EXPECT_EQ(trimmed(qp::nampar(2)), "Pop_Chir_MagD_2_ph1");
    // A phase with nvk negative has no vector names.
    qp::nvk(iph) = -2;
    qn::get_nampar(2);
    // The vector code still carries number 1, but with its phase passed over the number falls to
    // its next holder, the pattern value.
    EXPECT_EQ(trimmed(qp::nampar(1)), "Zero_pat1");
}

// The builder gives slot 4 the stem Ztherm for profile 5 too, so the walk corrects the finished
// names in a second step, choosing by the profile of the pattern that the name ends in.
TEST_F(ParameterNames, ZthermRenamedOnlyInPatternsOfOtherProfiles) {
    patterns(2);
    qp::nprof(1) = 10;
    qp::nprof(2) = 5;
    qp::aglb(4, 1) = 11.0f;
    qp::aglb(4, 2) = 21.0f;
    qp::maxs = 2;
    qn::get_nampar(2);
    EXPECT_EQ(trimmed(qp::nampar(1)), "Ztherm_pat1"); // profile 10 keeps it
    EXPECT_EQ(trimmed(qp::nampar(2)), "Dtt_1overD_pat2");
    // The renaming reads the names up to maxs, also the kept ones.
    qp::nampar(3) = "Ztherm_pat2";
    qp::maxs = 3;
    // With 0 the naming step does nothing, which isolates the renaming; maxs has to be 3 by now
    // for the name set by hand to be within its range.
    qn::get_nampar(0);
    EXPECT_EQ(trimmed(qp::nampar(3)), "Dtt_1overD_pat2");
}

// The list is allocated for the largest possible number of names, while count tells how many were
// built. Here they differ by the 27 places an isotropic atom leaves unused (32 - 5), so a reader
// of the list has to stop at count.
TEST_F(ParameterNames, ListOfAllNames) {
    patterns(1);
    const int iph = phase(1);
    qp::atext(1) = "Si";
    qp::nbckgd(1) = 0; // 6 background values
    qp::nvk(iph) = 1;
    int count = 0;
    qn::get_namelist(count);
    // 32 per atom + 13 + 6 pattern values + 1800 phase values + 3 vector components
    const int size = 32 + 19 + 1800 + 3;
    EXPECT_EQ(qn::name_list.ubound(), size);
    // Built: 19 pattern names, 5 of the isotropic atom, 3 vector names, 1800 phase names.
    EXPECT_EQ(count, 19 + 5 + 3 + 1800);
    // The positions follow from the block sizes, which are packed without gaps: pattern names 1 to
    // 19, atom names 20 to 24, vector names 25 to 27, phase names from 28.
    EXPECT_EQ(krsl_text_records::trim(qn::name_list(1).view()), "Zero_pat1");
    EXPECT_EQ(krsl_text_records::trim(qn::name_list(19).view()), "Bck_5_pat1");
    EXPECT_EQ(krsl_text_records::trim(qn::name_list(20).view()), "X_Si_ph1");
    EXPECT_EQ(krsl_text_records::trim(qn::name_list(25).view()), "Kx_1_ph1");
    EXPECT_EQ(krsl_text_records::trim(qn::name_list(28).view()), "Scale_ph1_pat1");
    EXPECT_EQ(qn::nam_error, 0);

    // Integrated intensities: no pattern values, the first 19 phase values;
    // an atom of an unknown kind of description gets its first 5 names.
    qp::icryg = 1;
    qp::n_t(1) = 9;
    // The second call rebuilds the list instead of appending: its bound falls from 1854 to 52 and
    // count starts afresh. Although nvk is still 1, no vector names are listed, so the scale
    // follows directly on the atom's five names.
    qn::get_namelist(count);
    EXPECT_EQ(qn::name_list.ubound(), 32 + 20);
    EXPECT_EQ(count, 5 + 19);
    EXPECT_EQ(krsl_text_records::trim(qn::name_list(5).view()), "Occ_Si_ph1");
    EXPECT_EQ(krsl_text_records::trim(qn::name_list(6).view()), "Scale_ph1_pat1");
}

} // namespace
