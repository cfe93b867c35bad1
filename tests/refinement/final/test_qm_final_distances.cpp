// The distance and bond-valence run of a phase: the keyword file as exact
// text (values with and without standard deviations, the species of the
// bond-valence lists, a group without symbol given by its operators, the
// instructions of Jdi 3 and 4), two labels that differ only in their sixth
// character kept apart in the file read back, the names of phases 9 and 10,
// the head of the distance listing as exact text with its distances
// computed here by hand, Jdi 4 without distance tables or restraint file,
// a phase without BVS without bond-valence report, a missing bond-valence
// pair ending the listing with the library's message, and the library
// tolerance restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "io_formats/KRSL_IO_Formats.h"
#include "math/KRSL_Math_General_Basic.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "final/QM_Final_Calc_Out_Special.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace fco = qm_final_calc_out;

class FinalDistancesRun : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "abc";
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        catch_messages();
        // A rock-salt AlO (a test structure; Al-O are pairs of the bond-valence table), a = 4.212 A refined (0.002), Fm-3m.
        krsl_crystallographic_symmetry::set_spacegroup("F m -3 m", qp::spgr(1));
        const krsl_math_3d::vec3_sp s{0.002f, 0.002f, 0.002f}, z{0, 0, 0};
        krsl_crystal_metrics::set_crystal_cell({4.212f, 4.212f, 4.212f}, {90, 90, 90}, qp::cellp(1), std::nullopt, &s, &z);
        qp::nphase = 1;
        qp::natom(1) = 2;
        qp::jbt(1) = 0;
        qp::phsnm(1) = "Rock salt";
        qp::bvs(1) = "BVS";
        qp::n_cations(1) = 1;
        qp::n_anions(1) = 1;
        qp::cations(1, 1) = "AL+3";
        qp::anions(1, 1) = "O-2";
        qp::jdist(1) = 3;
        qp::dis_max(1) = 2.5f;
        qp::ang_max(1) = 0.0f;
        qp::tolerance(1) = 10.0f;
        qp::jcil = 0;
        qp::processed = 0;
        qp::tsamp(1) = 295.0f;
        atom(1, "Atoms1", "AL", {0.0f, 0.0f, 0.0f}, 1.2f, 1.0f / 48.0f, 1);
        atom(2, "Atoms2", "O", {0.5f, 0.5f, 0.5f}, 0.9f, 1.0f / 48.0f, 2);
        qp::lp(1, 4) = 1;
        qp::svalx(1) = 0.05f;
        qp::lp(2, 4) = 2;
        qp::svalx(2) = 0.04f;
    }
    void TearDown() override {
        ktr::close_unit(7);
        // The phases as the other tests of the folder expect them.
        for (int f = 1; f <= qp::NPHT; ++f) {
            qp::natom(f) = qp::jbt(f) = qp::jdist(f) = qp::nph_magdom(f) = qp::nvk(f) = 0;
            qp::bvs(f) = "";
        }
        qp::nphase = 1;
        qp::jcil = 0;
        structure_factor_test::TearDown();
    }
    static void atom(int g, const char* label, const char* type, std::array<float, 3> x, float b, float occ, int sp) {
        for (int s = 1; s <= qp::NAT_P; ++s) {
            qp::xl(g, s) = 0.0f;
            qp::lp(g, s) = 0;
        }
        for (int c = 1; c <= 3; ++c) qp::xl(g, c) = x[static_cast<std::size_t>(c - 1)];
        qp::xl(g, 4) = b;
        qp::xl(g, 5) = occ;
        qp::atext(g) = label;
        qp::ntyp(g) = type;
        qp::sp_pointers(g) = sp;
        qp::n_t(g) = 0;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
    std::vector<std::string> listing() {
        ktr::flush_unit(7);
        return file_lines("listing.txt");
    }
    static bool has(const std::vector<std::string>& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

TEST_F(FinalDistancesRun, KeywordFileIsExactTextAndKeepsLabelsApart) {
    fco::bondtally(1);
    const std::vector<std::string> expected = {
        "!",
        "Title  KRL-file generated from Quelmark for phase: Rock salt",
        "!",
        "Cell   4.212(2) 4.212(2) 4.212(2) 90.0000 90.0000 90.0000",
        "!",
        "SpGR  F m -3 m",
        "!",
        "!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]",
        "Atom Atoms1 AL+3  0.00000       0.00000       0.00000       1.20(5)       0.02083",
        "Atom Atoms2 O-2   0.50000       0.50000       0.50000       0.90(4)       0.02083",
        "!",
        "!   Bondtally instructions ",
        "DISTANCE ",
        "RESTRAINTS ",
        "DMAX   2.5000  0.0000",
        "TOL   10.0000",
    };
    EXPECT_EQ(file_lines("abc_1.krl"), expected);
    // Read back by the library: the two labels stay two atoms.
    krsl_crystal_metrics::crystal_cell_type cell;
    krsl_crystallographic_symmetry::space_group_type spg;
    krsl_atom_typedef::atom_list_type atoms;
    krsl_io_formats::readn_set_xtal_structure_split("abc_1.krl", cell, spg, atoms, "KRL");
    ASSERT_FALSE(krsl_io_formats::err_form) << krsl_io_formats::err_form_mess.view();
    ASSERT_EQ(atoms.natoms, 2);
    EXPECT_EQ(atoms.atoms(1).label.trimmed(), "Atoms1");
    EXPECT_EQ(atoms.atoms(2).label.trimmed(), "Atoms2");
    EXPECT_EQ(atoms.atoms(2).chem_symbol.trimmed(), "O");
    EXPECT_FLOAT_EQ(atoms.atoms(2).charge, -2.0f);
    EXPECT_TRUE(exists("KRSL_Restraints_1.tpcr"));
    EXPECT_FALSE(exists("abc_1_dis.cif"));
    // The library tolerance is restored.
    EXPECT_FLOAT_EQ(krsl_math_general::epss_val(), 1.0e-5f);
}

// A value coded on the parameter of another with its own multiplier: the
// Biso of O on the parameter of that of Al (first coded with 1, svalx 0.05)
// has the deviation of the parameter times its multiplier, as the CIF of
// the structure gives it, not svalx of the parameter (the deviation of the
// first value coded on it), which the file gave every value before.
TEST_F(FinalDistancesRun, KeywordFileGivesEachValueTheDeviationOfItsOwnCode) {
    qp::maxs = 2;
    qp::rjac(1, 1) = 0.0025f; // sqrt: 0.05
    qp::rjac(2, 2) = 0.0016f;
    qp::a(1, 4) = 1.0f;
    qp::lp(2, 4) = 1;
    struct tie_case {
        float multiplier;
        const char* atom2;
    };
    const tie_case cases[] = {
        {1.0f, "Atom Atoms2 O-2   0.50000       0.50000       0.50000       0.90(5)       0.02083"},
        {2.0f, "Atom Atoms2 O-2   0.50000       0.50000       0.50000       0.90(10)      0.02083"},
        {-0.2f, "Atom Atoms2 O-2   0.50000       0.50000       0.50000       0.900(10)     0.02083"},
    };
    for (const tie_case& c : cases) {
        qp::a(2, 4) = c.multiplier;
        const std::vector<std::string> lines = fco::bondtally_krl_lines(1);
        EXPECT_TRUE(has(lines, "Atom Atoms1 AL+3  0.00000       0.00000       0.00000       1.20(5)       0.02083"))
            << c.multiplier;
        EXPECT_TRUE(has(lines, c.atom2)) << c.multiplier;
    }
}

TEST_F(FinalDistancesRun, ListingHeadIsExactTextAndDistancesAreThoseOfTheCell) {
    fco::bondtally(1);
    const std::vector<std::string> dis = file_lines("abc_1.dis");
    const std::string eq = "                      ==============================";
    const std::string stars = "    " + std::string(71, '*');
    std::vector<std::string> head = {"",
                                     "",
                                     eq,
                                     "                      ====== PROGRAM BONDTALLY ======",
                                     eq,
                                     stars,
                                     "    * Distances, angles and Bond-Valence Sums from  *.krl or *.cif files  *",
                                     stars,
                                     "",
                                     "            (distance and bond-valence run of Quelmark)",
                                     "",
                                     "",
                                     " => Content of the Quelmark generated KRL file: ",
                                     ""};
    for (const std::string& l : file_lines("abc_1.krl")) head.push_back("         " + ktr::trim(l));
    head.insert(head.end(), {"", " => PARVAL (Numfile/Temperature):         1   295.000", ""});
    ASSERT_GE(dis.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(dis.begin(), dis.begin() + static_cast<long>(head.size())), head);
    // Al-O a/2 = 2.106 A (six neighbours), Al-Al a/sqrt(2) = 2.978 A beyond 2.5.
    int al_o = 0;
    for (const std::string& l : dis)
        if (l.find("(Atoms1)-(Atoms2):") != std::string::npos) {
            ++al_o;
            EXPECT_NE(l.find(" 2.1060(10)"), std::string::npos) << l;
        }
    EXPECT_EQ(al_o, 6);
    EXPECT_FALSE(has(dis, "(Atoms1)-(Atoms1):"));
    // The bond-valence report of the two species.
    EXPECT_TRUE(has(dis, "BOND-VALENCE AND POLYHEDRA DISTORTIONS"));
    EXPECT_TRUE(has(dis, "Type  1: AL+3 with type  2: O-2"));
    EXPECT_FALSE(has(listing(), "BONDTALLY finished in error"));
}

TEST_F(FinalDistancesRun, OnlyBondValenceSumsForJdi4AndNoSumsWithoutBvs) {
    qp::jdist(1) = 4;
    qp::jcil = -3;
    fco::bondtally(1);
    const std::vector<std::string> krl = file_lines("abc_1.krl");
    EXPECT_EQ(std::count(krl.begin(), krl.end(), "DISTANCE "), 0);
    EXPECT_EQ(std::count(krl.begin(), krl.end(), "RESTRAINTS "), 0);
    const std::vector<std::string> dis = file_lines("abc_1.dis");
    EXPECT_FALSE(has(dis, "Distances less than"));
    EXPECT_TRUE(has(dis, "BOND-VALENCE AND POLYHEDRA DISTORTIONS"));
    EXPECT_FALSE(exists("KRSL_Restraints_1.tpcr"));
    EXPECT_FALSE(exists("abc_1_dis.cif"));

    qp::jdist(1) = 3;
    qp::bvs(1) = "";
    fco::bondtally(1);
    const std::vector<std::string> plain = file_lines("abc_1.dis");
    EXPECT_TRUE(has(plain, "Distances less than"));
    EXPECT_FALSE(has(plain, "BOND-VALENCE"));
    EXPECT_NE(std::find(file_lines("abc_1.krl").begin(), file_lines("abc_1.krl").end(),
                        "Atom Atoms2 O     0.50000       0.50000       0.50000       0.90(4)       0.02083"),
              file_lines("abc_1.krl").end());
}

TEST_F(FinalDistancesRun, GroupWithoutSymbolPhaseNumbersAndCifOfTheGeometry) {
    // A group known only by its operators: one Symm record per operator.
    krsl_crystallographic_symmetry::set_spacegroup("P -1", qp::spgr(1));
    qp::spgr(1).hm_symbol = "unknown";
    qp::jcil = -1;
    fco::bondtally(1);
    const std::vector<std::string> krl = file_lines("abc_1.krl");
    EXPECT_EQ(krl[5], "Symm  x,y,z");
    EXPECT_EQ(krl[6], "Symm  -x,-y,-z");
    EXPECT_EQ(krl[7], "!");
    EXPECT_TRUE(exists("abc_1_dis.cif"));

    // Phases 9 and 10: one and two digits.
    for (int p : {9, 10}) {
        krsl_crystallographic_symmetry::set_spacegroup("F m -3 m", qp::spgr(p));
        qp::cellp(p) = qp::cellp(1);
        qp::phsnm(p) = "Empty";
        qp::natom(p) = 0;
        qp::jbt(p) = 0;
        qp::bvs(p) = "";
        qp::jdist(p) = 3;
        qp::dis_max(p) = 3.0f;
        qp::ang_max(p) = 0.0f;
        qp::tolerance(p) = 10.0f;
    }
    qp::nphase = 10;
    for (int p = 2; p <= 8; ++p) qp::natom(p) = 0;
    qp::jcil = 0;
    fco::bondtally(9);
    fco::bondtally(10);
    for (const char* f : {"abc_9.krl", "abc_9.dis", "KRSL_Restraints_9.tpcr", "abc_10.krl", "abc_10.dis",
                          "KRSL_Restraints_10.tpcr"})
        EXPECT_TRUE(exists(f)) << f;
}

// A distance search that the library refuses (a limit whose neighbour
// record it cannot size, set here past the reader's check) leaves the
// listing without distances and the sums without neighbours: the listing
// and the console give the library's message, and the run ends with a
// failure status (before, only the console line said so and the run ended
// with status 0).
TEST_F(FinalDistancesRun, DistanceSearchThatFailsEndsTheRunWithAFailureStatus) {
    qi::output_failed = false;
    qp::bvs(1) = "";
    qp::dis_max(1) = 600.0f;
    fco::bondtally(1);
    const std::vector<std::string> dis = file_lines("abc_1.dis");
    EXPECT_TRUE(has(dis, " => calc_dist_angle_sigma: the distance limit 600.000 A asks for"));
    EXPECT_FALSE(has(dis, "Distances less than"));
    EXPECT_TRUE(qi::output_failed);
    EXPECT_TRUE(has(listing(), " => The distance listing of phase 1 (abc_1.dis) is incomplete: calc_dist_angle_sigma:"));
    qi::output_failed = false;
}

TEST_F(FinalDistancesRun, MissingBondValencePairEndsTheListingWithTheLibraryMessage) {
    qp::cations(1, 1) = "XX+7";
    fco::bondtally(1);
    const std::vector<std::string> dis = file_lines("abc_1.dis");
    ASSERT_GE(dis.size(), 2u);
    EXPECT_EQ(dis.back(), " => PROGRAM BONDTALLY finished in error!");
    EXPECT_EQ(dis[dis.size() - 2], "");
    EXPECT_FALSE(has(dis, "Distances less than"));
    EXPECT_FLOAT_EQ(krsl_math_general::epss_val(), 1.0e-5f);
}

} // namespace
