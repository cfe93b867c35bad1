// Control files of real structures read from their first line to their
// last: rock salt (cubic, Fm-3m), anglesite PbSO4 (orthorhombic, Pnma, a
// joint neutron and X-ray refinement in the multi-pattern layout), zincite
// ZnO (hexagonal, P63mc, neutron time of flight), baddeleyite ZrO2
// (monoclinic, P 1 21/c 1, unique axis b) and corundum (trigonal, its group
// given by the Hall symbol -R 3 2"c).  Each is checked value by value:
// pattern values, the phase's group and operator tables, atoms, profile
// values and codes, the constrained cell and the reciprocal-metric slots
// against 1/d^2 computed from the cell by the textbook formula.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "model/QM_Cellx.h"
#include "codes/QM_Codes.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

// 1/d^2 from the six reciprocal-metric slots of phase iph in pattern ipat.
double slot_inverse_d2(int iph, int ipat, double h, double k, double l) {
    auto A = [&](int s) { return static_cast<double>(qp::par(iph, s, ipat)); };
    return A(6) * h * h + A(7) * k * k + A(8) * l * l + A(9) * k * l + A(10) * h * l + A(11) * h * k;
}

class PcrStructures : public phase_test {
protected:
    bool read_fixture(const std::string& name) {
        return read(krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/qm_pcr/" + name));
    }
    // The constrained cell of phase iph in pattern ipat, and the metric slots
    // against it for a set of reflections.
    void expect_cell(int iph, int ipat, const double cell[6]) {
        for (int k = 1; k <= 6; ++k) EXPECT_NEAR(qp::savec(iph, k, ipat), cell[k - 1], 1.0e-5) << k;
        for (const auto& hkl : {std::array<int, 3>{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, -2, 3}, {-3, 1, 2},
                                {2, 2, -1}, {4, 0, -5}}) {
            const double e = inverse_d2(cell, hkl[0], hkl[1], hkl[2]);
            EXPECT_NEAR(slot_inverse_d2(iph, ipat, hkl[0], hkl[1], hkl[2]), e, 2.0e-6 * e)
                << hkl[0] << " " << hkl[1] << " " << hkl[2];
        }
    }
    void expect_codes(int iph, int ipat, int first, std::initializer_list<float> codes) {
        int k = first;
        for (float c : codes) {
            EXPECT_FLOAT_EQ(qp::apar(iph, k, ipat), c) << "slot " << k;
            ++k;
        }
    }
};

TEST_F(PcrStructures, RockSaltCubic) {
    ASSERT_TRUE(read_fixture("nacl.pcr")) << position();
    EXPECT_EQ(constraint_calls, 1); // read to its end, then the codes
    EXPECT_EQ(qp::maxs, 10);
    // Shift and background lines.
    EXPECT_FLOAT_EQ(qp::glb(1, 1), 0.012f);
    EXPECT_FLOAT_EQ(qp::aglb(1, 1), 11.0f);
    EXPECT_FLOAT_EQ(qp::glb(9, 1), 1.54056f);
    EXPECT_FLOAT_EQ(qp::glb(14, 1), 55.0f);
    EXPECT_FLOAT_EQ(qp::glb(15, 1), 1.2f);
    EXPECT_FLOAT_EQ(qp::aglb(15, 1), 31.0f);
    // The phase and its group.
    EXPECT_EQ(qp::phsnm(1).trimmed(), "NaCl");
    EXPECT_EQ(qp::symb(1).trimmed(), "F m -3 m");
    EXPECT_EQ(qp::symb_typ(1), 0);
    EXPECT_EQ(qp::spgr(1).numspg, 225);
    EXPECT_EQ(qp::numspg(1), 14); // m-3m
    EXPECT_EQ(qp::icet(1), 2);
    EXPECT_EQ(qp::mltg(1), 24);   // the rotations of m-3m with positive index, centring copies left out
    EXPECT_EQ(qp::nlatti(1), 64); // (2 x 4 lattice points)^2
    EXPECT_FLOAT_EQ(qp::flat(1), 8.0f);
    EXPECT_FLOAT_EQ(qp::pref(1, 3, 1), 1.0f); // Pr1 = Pr2 = Pr3 = 0: the direction (0, 0, 1)
    EXPECT_EQ(qp::jtyp(1, 1), 0);
    EXPECT_FLOAT_EQ(qp::atz(1), 233.77f);
    // Atoms.
    EXPECT_EQ(qp::atext(1).trimmed(), "Na");
    EXPECT_EQ(qp::ntyp(1).trimmed(), "NA+1");
    EXPECT_FLOAT_EQ(qp::xl(1, 4), 1.6f);
    EXPECT_FLOAT_EQ(qp::a(1, 4), 41.0f);
    EXPECT_FLOAT_EQ(qp::xl(1, 5), 0.02083f);
    EXPECT_EQ(qp::atm_info(1).trimmed(), "# 4a");
    EXPECT_EQ(qp::atext(2).trimmed(), "Cl");
    for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(qp::xl(2, k), 0.5f);
    EXPECT_FLOAT_EQ(qp::a(2, 4), 51.0f);
    // Profile values and codes.
    EXPECT_FLOAT_EQ(qp::par(1, 1, 1), 2.5f);
    EXPECT_FLOAT_EQ(qp::apar(1, 1, 1), 61.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 17, 1), 0.4f); // Shape1 of a pseudo-Voigt
    EXPECT_FLOAT_EQ(qp::apar(1, 17, 1), 71.0f);
    EXPECT_FLOAT_EQ(qp::apar(1, 2, 1), 1.0f); // VARY Boveralls
    EXPECT_FLOAT_EQ(qp::par(1, 3, 1), 0.02f);
    EXPECT_FLOAT_EQ(qp::apar(1, 3, 1), 81.0f);
    EXPECT_FLOAT_EQ(qp::apar(1, 5, 1), 91.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 14, 1), 0.05f);
    EXPECT_FLOAT_EQ(qp::par(1, 12, 1), 0.0f); // Nor 0: a fixed Pref1 of 1 means no texture
    EXPECT_EQ(qp::cel_info(1).trimmed(), "# a from the literature");
    // The cell: b, c and the angles follow the cubic a, the codes are tied.
    const double cell[6] = {5.6402, 5.6402, 5.6402, 90, 90, 90};
    expect_cell(1, 1, cell);
    expect_codes(1, 1, 6, {101, 101, 101, 0, 0, 0});
    EXPECT_FLOAT_EQ(qp::par(1, 6, 1), 1.0f / (5.6402f * 5.6402f));
    EXPECT_NEAR(qp::pref(1, 4, 1), 1.0 / (5.6402 * 5.6402), 1.0e-7); // squared length of (0, 0, 1)
    EXPECT_FLOAT_EQ(qp::cellp(1).cell_par(1), 5.6402f);
    EXPECT_TRUE(quelmark_codes::cell_done(1));
    // The last record.
    EXPECT_FLOAT_EQ(qp::t1_lim(1), 20.0f);
    EXPECT_FLOAT_EQ(qp::t2_lim(1), 120.0f);
}

TEST_F(PcrStructures, AnglesiteOrthorhombicInTwoPatterns) {
    for (const char* f : {"pbso4_n.dat", "pbso4_x.dat"}) write(f, "10 100\n");
    ASSERT_TRUE(read_fixture("pbso4.pcr")) << position();
    EXPECT_EQ(qp::n_patt, 2);
    EXPECT_FLOAT_EQ(qp::t_chi2_ini, 2.451f);
    EXPECT_NEAR(qp::w_pat(1), 1.0 / 1.5, 1.0e-6);
    EXPECT_EQ(qp::maxs, 39);
    // Pattern 2: the polynomial and the second six coefficients (Nba = -3).
    EXPECT_FLOAT_EQ(qp::glb(14, 2), 90.0f);
    for (int k = 20; k <= 25; ++k) EXPECT_FLOAT_EQ(qp::glb(k, 2), static_cast<float>(k - 19));
    EXPECT_FLOAT_EQ(qp::glb(1, 1), -0.08f);
    EXPECT_FLOAT_EQ(qp::glb(15, 1), -3.0f);
    // Contributions and the per-pattern lines.
    EXPECT_EQ(qp::jcontr(1, 1), 1);
    EXPECT_EQ(qp::jcontr(1, 2), 1);
    EXPECT_EQ(qp::f_pat(1), 1);
    EXPECT_EQ(qp::npro(1, 1), 5);
    EXPECT_EQ(qp::npro(1, 2), 7);
    EXPECT_EQ(qp::jtyp(1, 1), 1);
    EXPECT_EQ(qp::jtyp(1, 2), 0);
    EXPECT_EQ(qp::ph_shift(1, 2), 1);
    EXPECT_FLOAT_EQ(qp::pref(1, 1, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::pref(1, 3, 2), 1.0f);
    // Group.
    EXPECT_EQ(qp::spgr(1).numspg, 62);
    EXPECT_EQ(qp::numspg(1), 3);
    EXPECT_EQ(qp::mltg(1), 4);
    EXPECT_EQ(qp::nlatti(1), 4);
    // Atoms: Pb with its betas, O3 on the general position.
    EXPECT_EQ(qp::n_t(1), 2);
    const float betas[6] = {0.0048f, 0.0116f, 0.0093f, 0.0f, -0.0011f, 0.0f};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(qp::xl(1, 13 + k), betas[k]);
    EXPECT_FLOAT_EQ(qp::a(1, 13), 61.0f);
    EXPECT_FLOAT_EQ(qp::a(1, 17), 91.0f);
    EXPECT_FLOAT_EQ(qp::a(1, 1), 41.0f);
    EXPECT_EQ(qp::atext(5).trimmed(), "O3");
    EXPECT_FLOAT_EQ(qp::xl(5, 2), 0.0273f);
    EXPECT_FLOAT_EQ(qp::a(5, 4), 221.0f);
    // Pattern 1 (neutrons, pseudo-Voigt) and pattern 2 (X-rays, Thompson-Cox-Hastings).
    EXPECT_FLOAT_EQ(qp::par(1, 1, 1), 1.45f);
    EXPECT_FLOAT_EQ(qp::apar(1, 35, 1), 321.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 17, 2), 0.0f); // no Shape1 in a 2theta TCH profile
    EXPECT_FLOAT_EQ(qp::par(1, 12, 2), 1.05f);
    EXPECT_FLOAT_EQ(qp::par(1, 41, 2), 0.022f);
    EXPECT_FLOAT_EQ(qp::apar(1, 42, 2), 381.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 95, 2), 0.005f);
    EXPECT_FLOAT_EQ(qp::apar(1, 95, 2), 391.0f);
    const double cell[6] = {8.4802, 5.3978, 6.9581, 90, 90, 90};
    expect_cell(1, 1, cell);
    expect_cell(1, 2, cell);
    expect_codes(1, 1, 6, {281, 291, 301, 0, 0, 0});
    expect_codes(1, 2, 6, {0, 0, 0, 0, 0, 0}); // FIX Cells on pattern 2
    // Limits (a negative step) and the linear restraint.
    EXPECT_EQ(qp::ili(1), 29);
    EXPECT_FLOAT_EQ(qp::vlim1(29), 8.40f);
    EXPECT_FLOAT_EQ(qp::vlim2(29), 8.56f);
    EXPECT_FLOAT_EQ(qp::dvx(1), 0.001f);
    EXPECT_FLOAT_EQ(qp::vx(1), 1.0f);
    EXPECT_EQ(qp::numpar(29), 1);
    EXPECT_EQ(qp::nampar(29).trimmed(), "Cell_A");
    EXPECT_EQ(qp::name_linc(1).trimmed(), "Biso_SO4");
    EXPECT_EQ(qp::num_coef(1), 3);
    EXPECT_FLOAT_EQ(qp::val_lin(1), 1.2f);
    EXPECT_FLOAT_EQ(qp::sval_lin(1), 0.01f);
    EXPECT_EQ(qp::cond_linc(1).trimmed(), "Sum");
    EXPECT_FLOAT_EQ(qp::lin_coef(1, 1), 0.5f);
    EXPECT_EQ(qp::lin_para(3, 1), 18);
    EXPECT_EQ(code_list_calls, 1); // limits and restraints: the codes are listed as read
}

TEST_F(PcrStructures, ZinciteHexagonalTimeOfFlight) {
    ASSERT_TRUE(read_fixture("zno_tof.pcr")) << position();
    // The shift line of nine numbers and the bank angle.
    EXPECT_FLOAT_EQ(qp::glb(1, 1), -2.5f);
    EXPECT_FLOAT_EQ(qp::aglb(2, 1), 21.0f);
    EXPECT_FLOAT_EQ(qp::glb(4, 1), 0.3f);
    EXPECT_FLOAT_EQ(qp::toftet(1), 145.0f);
    EXPECT_NEAR(qp::glb(9, 1), 2.0 * std::sin(72.5 * std::acos(-1.0) / 180.0), 2.0e-6);
    EXPECT_FLOAT_EQ(qp::dtt1(1), 6230.5f);
    EXPECT_FLOAT_EQ(qp::dtt2(1), -1.2f);
    EXPECT_FLOAT_EQ(qp::dtt_1overd(1), 0.3f);
    // Group: acentric, all twelve operators kept.
    EXPECT_EQ(qp::spgr(1).numspg, 186);
    EXPECT_EQ(qp::numspg(1), 12);
    EXPECT_EQ(qp::icet(1), 1);
    EXPECT_EQ(qp::mltg(1), 12);
    for (int i = 1; i <= qp::mltg(1); ++i) EXPECT_GE(std::abs(qp::ivec(1, i)), 25) << i; // hexagonal rotations
    // sigma-1 and Iso-GStrain both refined: sigma-1 is fixed at 0 with a warning.
    EXPECT_FLOAT_EQ(qp::par(1, 4, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::apar(1, 4, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 16, 1), 1.2f);
    EXPECT_FLOAT_EQ(qp::apar(1, 16, 1), 91.0f);
    const std::vector<std::string> m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), " => Warning! sigma_1 and Iso-GStrain cannot be simultaneously refined! fixing sigma_1 and "
                        "code to 0.0!");
    EXPECT_FLOAT_EQ(qp::par(1, 47, 1), 2.5f);
    // The peak shape: a phase without hkl shifts keeps alphaQ and betaQ in 38 and 39.
    EXPECT_FLOAT_EQ(qp::par(1, 35, 1), 0.031f);
    EXPECT_FLOAT_EQ(qp::par(1, 36, 1), 0.21f);
    EXPECT_FLOAT_EQ(qp::par(1, 37, 1), 0.0052f);
    EXPECT_FLOAT_EQ(qp::par(1, 38, 1), 0.011f);
    EXPECT_FLOAT_EQ(qp::par(1, 39, 1), 0.0023f);
    EXPECT_FLOAT_EQ(qp::par(1, 98, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 99, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 41, 1), 0.05f); // absorption
    const double cell[6] = {3.2498, 3.2498, 5.2066, 90, 90, 120};
    expect_cell(1, 1, cell);
    expect_codes(1, 1, 6, {101, 101, 111, 0, 0, 101}); // on hexagonal axes F is tied to A
    EXPECT_FLOAT_EQ(qp::par(1, 11, 1), qp::par(1, 6, 1));
}

TEST_F(PcrStructures, BaddeleyiteMonoclinicUniqueAxisB) {
    ASSERT_TRUE(read_fixture("zro2.pcr")) << position();
    // COMMANDS block: contents, a comment line that counts, the reference cell.
    EXPECT_EQ(qp::n_cmd(1), 3);
    EXPECT_EQ(qp::cmd_text(2, 1).trimmed(), "! a comment inside the block is a command line too");
    EXPECT_EQ(qp::cont_cell.nspecies, 2);
    EXPECT_EQ(qp::cont_cell.symbol(1).trimmed(), "Zr");
    EXPECT_EQ(qp::cont_cell.natoms(2), 8);
    EXPECT_EQ(qp::cont_cell.z(1), 40);
    EXPECT_EQ(qp::cont_cell.z(2), 8);
    EXPECT_EQ(qp::content(1), -1);
    EXPECT_TRUE(qp::refer_cell_given(1));
    EXPECT_FLOAT_EQ(qp::refer_cell(5, 1), 99.2f);
    EXPECT_FALSE(qp::mag_only(1));
    // The second control line and the bond-valence lines.
    EXPECT_EQ(qp::jdist(1), 3);
    EXPECT_EQ(qp::jsol(1), 1);
    EXPECT_EQ(qp::jtyp(1, 1), 1);
    EXPECT_FLOAT_EQ(qp::dis_max(1), 3.2f);
    EXPECT_EQ(qp::bvs(1).trimmed(), "BVS");
    EXPECT_EQ(qp::n_cations(1), 1);
    EXPECT_FLOAT_EQ(qp::tolerance(1), 5.0f);
    EXPECT_EQ(qp::cations(1, 1).trimmed(), "ZR+4");
    EXPECT_EQ(qp::anions(1, 1).trimmed(), "O-2");
    // Group: 2/m with the unique axis b.
    EXPECT_EQ(qp::spgr(1).numspg, 14);
    EXPECT_EQ(qp::numspg(1), 2);
    EXPECT_EQ(qp::mltg(1), 2);
    EXPECT_EQ(qp::icet(1), 2);
    // The connectivity keyword of the first atom's comment.
    EXPECT_EQ(qp::atm_info(1).trimmed(), "# conn Fe   O   2.5");
    // The shifts of Sol = 1 in slots 38 to 40.
    EXPECT_FLOAT_EQ(qp::par(1, 38, 1), 0.001f);
    EXPECT_FLOAT_EQ(qp::par(1, 39, 1), -0.002f);
    EXPECT_EQ(qp::ishif(1), 0);
    // VARY Cells with automatic codes frees every cell code; alpha and gamma
    // are then fixed at 90 degrees by the unique axis b.
    const double cell[6] = {5.1505, 5.2116, 5.3173, 90, 99.23, 90};
    expect_cell(1, 1, cell);
    expect_codes(1, 1, 6, {1, 1, 1, 0, 1, 0});
    EXPECT_NEAR(qp::par(1, 9, 1), 0.0f, 1.0e-12f); // D and F vanish for the unique axis b
    EXPECT_NEAR(qp::par(1, 11, 1), 0.0f, 1.0e-12f);
    EXPECT_GT(qp::par(1, 10, 1), 0.0f); // E = 2 a* c* cos(beta*), and beta* = 180 - beta < 90 degrees
}

TEST_F(PcrStructures, CorundumGivenByItsHallSymbol) {
    ASSERT_TRUE(read_fixture("corundum_hall.pcr")) << position();
    EXPECT_EQ(qp::symb_typ(1), 1);
    EXPECT_EQ(qp::symb(1).trimmed(), "-R 3 2\"c");
    EXPECT_EQ(qp::spgr(1).numspg, 167);
    EXPECT_EQ(qp::numspg(1), 9); // -3m1
    EXPECT_EQ(qp::icet(1), 2);
    EXPECT_EQ(qp::mltg(1), 6);
    EXPECT_EQ(qp::nlatti(1), 36); // (2 x 3 lattice points)^2
    EXPECT_FLOAT_EQ(qp::par(1, 41, 1), 0.01f);
    EXPECT_FLOAT_EQ(qp::par(1, 42, 1), 0.02f);
    const double cell[6] = {4.7589, 4.7589, 12.991, 90, 90, 120};
    expect_cell(1, 1, cell);
    expect_codes(1, 1, 6, {41, 41, 51, 0, 0, 41});
    // Two special reflections: indices, then five value and code pairs each after slot 109.
    ASSERT_TRUE(qp::hkl_sp.allocated());
    EXPECT_EQ(qp::hkl_sp(1, 1, 1, 1), 0);
    EXPECT_EQ(qp::hkl_sp(2, 1, 1, 1), 1);
    EXPECT_EQ(qp::hkl_sp(3, 1, 1, 1), 2);
    EXPECT_EQ(qp::hkl_sp(3, 2, 1, 1), 4);
    EXPECT_FLOAT_EQ(qp::par(1, 110, 1), 0.01f);
    EXPECT_FLOAT_EQ(qp::apar(1, 110, 1), 61.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 112, 1), -0.001f);
    EXPECT_FLOAT_EQ(qp::apar(1, 112, 1), 71.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 116, 1), 0.02f);
    EXPECT_FLOAT_EQ(qp::apar(1, 116, 1), 81.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 119, 1), 0.005f);
}

TEST_F(PcrStructures, EchoListingHoldsEveryLineOnce) {
    // With "print_pcr" in the title every line read goes to the echo
    // listing once, the lines given back and read again included: the
    // listing is the file, each line left-adjusted and without its trailing
    // blanks.
    for (const char* name : {"nacl.pcr", "zro2.pcr", "corundum_hall.pcr", "zno_tof.pcr"}) {
        SCOPED_TRACE(name);
        std::string file = krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/qm_pcr/" + name);
        file.insert(file.find('\n'), " print_pcr");
        ASSERT_TRUE(read(file)) << position();
        std::vector<std::string> expected;
        for (const std::string& line : lines_of(file)) expected.push_back(krsl_text_records::trim(krsl_text_records::adjustl(line)));
        EXPECT_EQ(file_lines("debug_PCR.lst"), expected);
    }
}

TEST_F(PcrStructures, ShippedExamplesAreReadToTheirLastLine) {
    // Silicon, a calculated neutron pattern.
    ASSERT_TRUE(read(krsl_test::slurp(std::string(QUELMARK_EXAMPLES) + "/si_sim.pcr"))) << position();
    EXPECT_EQ(constraint_calls, 1);
    EXPECT_EQ(su::line_nb, 50);
    EXPECT_EQ(qp::spgr(1).numspg, 227);
    EXPECT_FLOAT_EQ(qp::savec(1, 1, 1), 5.431f);
    EXPECT_NEAR(slot_inverse_d2(1, 1, 1, 1, 1), 3.0 / (5.431 * 5.431), 1.0e-6);
    // 3C-SiC and Zn, the X-ray refinement of the simulated pattern sic_zn.xy.
    ASSERT_TRUE(read(krsl_test::slurp(std::string(QUELMARK_EXAMPLES) + "/sic_zn.pcr"))) << position();
    EXPECT_EQ(constraint_calls, 1);
    EXPECT_EQ(su::line_nb, 84);
    EXPECT_EQ(qp::nphase, 2);
    EXPECT_EQ(qp::instr(1), 10);
    EXPECT_EQ(qp::maxs, 19);
    EXPECT_EQ(qp::spgr(1).numspg, 194);
    EXPECT_EQ(qp::spgr(2).numspg, 216);
    EXPECT_EQ(qp::natom(2), 2);
    EXPECT_EQ(qp::atext(3).trimmed(), "C"); // the last atom of the run: Zn first, then the two of SiC
    EXPECT_FLOAT_EQ(qp::xl(3, 3), 0.25f);
    const double zn[6] = {2.6649, 2.6649, 4.9468, 90, 90, 120};
    const double sic[6] = {4.3596, 4.3596, 4.3596, 90, 90, 90};
    expect_cell(1, 1, zn);
    expect_cell(2, 1, sic);
    expect_codes(1, 1, 6, {81, 81, 91, 0, 0, 81});
    expect_codes(2, 1, 6, {151, 151, 151, 0, 0, 0});
    EXPECT_FLOAT_EQ(qp::apar(2, 1, 1), 121.0f);
    EXPECT_FLOAT_EQ(qp::t2_lim(1), 100.0f);
}

} // namespace
