// The superspace magnetic CIF in P1 and its site table: for commensurate
// modulations of superspace phases (an inversion that reverses the internal
// coordinate, a time-reversed glide with half a period of internal shift,
// moments along the axes and in spherical components) the moment the file
// gives every site of the supercell equals the one the magnetic CIF in P1
// on the supercell lists, also with the harmonic set 2k as a Fourier wave
// vector of its own; the records (one named data block, the parent
// group number 1, the symbol and operator of P1 with one modulation vector,
// the wave vectors that are modulation vectors with their own sequence
// numbers, no file without one, half of an odd Nvk rounded up with
// genk "Y", the phase number in two digits, equal lengths on hexagonal
// axes); a merged site keeps the term only the dropped site had; the
// tolerance given back as found; every file read by gemmi, PyCifRW and
// cctbx.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cif/QM_CIF_Ssp.h"
#include "export/QM_CIF_Ssp_P1.h"
#include "export/QM_Output_Files.h"
#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "cif_readers.h"
#include "refinement/superspace_phase_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace q2c = quelmark_to_cif;
namespace qof = qm_output_files;

constexpr double twopi = 6.283185307179586;

std::vector<std::string> words_of(const std::string& l) {
    std::istringstream s(l);
    std::vector<std::string> w;
    std::string x;
    while (s >> x) w.push_back(x);
    return w;
}

class SspP1 : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "abc";
    }
    // The rows of the loop whose last data name is `last`, up to a blank record.
    std::vector<std::vector<std::string>> loop_rows(const std::string& file, const std::string& last) {
        std::vector<std::vector<std::string>> rows;
        const auto lines = file_lines(file);
        bool in = false;
        for (const std::string& l : lines) {
            if (!in) {
                in = l == last;
                continue;
            }
            if (l.empty() || l == " " || l == "loop_") break;
            rows.push_back(words_of(l));
        }
        return rows;
    }
    // A phase of propagation vectors in P 1 (Fourier coefficients along the axes).
    void fourier_phase(const std::vector<std::array<float, 3>>& k, const std::string& symbol = "P 1") {
        krsl_crystallographic_symmetry::set_spacegroup(symbol, qp::spgr(1));
        int iph = 1;
        qp::symb(1) = symbol;
        qp::isym(1) = 0; // the operators of the group just built
        read_pcr_mod::read_symmetry(iph, symbol, 8);
        krsl_crystal_metrics::set_crystal_cell({4.0f, 5.0f, 6.0f}, {90.0f, 90.0f, 90.0f}, qp::cellp(1));
        for (int c = 1; c <= 6; ++c) {
            qp::savec(1, c, 1) = c <= 3 ? 3.0f + c : 90.0f;
            qp::lpar(1, 5 + c, 1) = 0;
        }
        qp::sup_spc(1) = false;
        qp::isym(1) = 1;
        qp::jbt(1) = 1;
        qp::jhelix(1) = 0;
        qp::numspg(1) = 1;
        qp::genk(1) = "N";
        qp::phsnm(1) = "fourier phase";
        qp::nvk(1) = static_cast<int>(k.size());
        for (std::size_t j = 0; j < k.size(); ++j)
            for (int c = 1; c <= 3; ++c) {
                qp::pvk(1, static_cast<int>(j) + 1, c) = k[j][static_cast<std::size_t>(c - 1)];
                qp::lvk(1, static_cast<int>(j) + 1, c) = 0;
            }
        qp::nmagr(1) = 1; // one set of magnetic matrices, each the identity
        for (int j = 1; j <= qp::mltg(1); ++j) {
            qp::mvec(1, 1, j) = 1;
            qp::pmag(1, 1, j) = 0.0f;
            qp::inv_temp(1, j) = 1;
        }
        qp::inv_temp(1, qp::mltg(1) + 1) = 1;
        qp::natom(1) = 0;
    }
    void fourier_atom(int g, const std::string& label, std::array<float, 3> x, std::array<float, 6> m, int kv) {
        for (int s = 1; s <= qp::NAT_P; ++s) qp::xl(g, s) = 0.0f;
        qp::atext(g) = label;
        qp::ntyp(g) = "MFE3";
        qp::n_t(g) = 1;
        qp::imagr(g) = 1;
        qp::ikv(g) = kv;
        for (int c = 0; c < 3; ++c) qp::xl(g, 1 + c) = x[static_cast<std::size_t>(c)];
        for (int c = 0; c < 6; ++c) qp::xl(g, 6 + c) = m[static_cast<std::size_t>(c)];
        qp::natom(1) = std::max(qp::natom(1), g);
    }

    // Every moment of the P1 supercell file against the modulation the
    // superspace file gives the site at that position.
    void expect_same_moments(const std::string& what, int least = 9) {
        qof::generate_p1_mcif(1, 0);
        q2c::write_mcif_ssp_p1(1, 0, 1);
        ASSERT_TRUE(std::filesystem::exists("abc1.mcif")) << what;
        ASSERT_TRUE(std::filesystem::exists("abc_ssg_1.mcif")) << what;
        const std::array<int, 3> m = qof::p1_supercell(1, std::nullopt);
        const auto p1_sites = loop_rows("abc1.mcif", "_atom_site_occupancy");
        const auto p1_moments = loop_rows("abc1.mcif", "_atom_site_moment.spherical_modulus");
        ASSERT_EQ(p1_sites.size(), p1_moments.size());
        const auto sites = loop_rows("abc_ssg_1.mcif", "_atom_site_occupancy");
        const auto moments = loop_rows("abc_ssg_1.mcif", "_atom_site_moment.crystalaxis_z");
        const auto fourier = loop_rows("abc_ssg_1.mcif", "    _atom_site_moment_Fourier.wave_vector_seq_id");
        const auto amplitudes = loop_rows("abc_ssg_1.mcif", "    _atom_site_moment_Fourier_param.sin");
        ASSERT_EQ(fourier.size(), amplitudes.size());
        ASSERT_EQ(sites.size(), moments.size());
        ASSERT_FALSE(sites.empty());
        // The Fourier wave vectors: seq id -> coefficient of the one
        // modulation vector (1 for every id without that loop).
        std::map<int, int> coefficient;
        for (const auto& r : loop_rows("abc_ssg_1.mcif", "    _atom_site_Fourier_wave_vector.q1_coeff"))
            if (r.size() == 2) coefficient[std::stoi(r[0])] = std::stoi(r[1]);
        // label -> position, static moment, and per term (coefficient, axis) its cos and sin
        struct term {
            int q = 1, axis = 0;
            double c = 0, s = 0;
        };
        struct site {
            double x[3], m0[3];
            std::vector<term> terms;
        };
        std::map<std::string, site> table;
        for (std::size_t i = 0; i < sites.size(); ++i) {
            site t{};
            for (int a = 0; a < 3; ++a) {
                t.x[a] = cif_value(sites[i][2 + static_cast<std::size_t>(a)]);
                t.m0[a] = cif_value(moments[i][2 + static_cast<std::size_t>(a)]);
            }
            table[sites[i][0]] = t;
        }
        for (std::size_t i = 0; i < fourier.size(); ++i) {
            const auto& r = fourier[i];
            ASSERT_EQ(r.size(), 4u);
            ASSERT_EQ(amplitudes[i].size(), 3u);
            ASSERT_EQ(amplitudes[i][0], r[0]);
            const int id = std::stoi(r[3]);
            term t;
            t.q = coefficient.count(id) ? coefficient[id] : 1;
            t.axis = r[2] == "x" ? 0 : r[2] == "y" ? 1 : 2;
            t.c = cif_value(amplitudes[i][1]);
            t.s = cif_value(amplitudes[i][2]);
            table[r[1]].terms.push_back(t);
        }
        const double k[3] = {qp::pvk(1, 1, 1), qp::pvk(1, 1, 2), qp::pvk(1, 1, 3)};
        int compared = 0;
        for (std::size_t i = 0; i < p1_sites.size(); ++i) {
            double p[3];
            for (int a = 0; a < 3; ++a) p[a] = cif_value(p1_sites[i][2 + static_cast<std::size_t>(a)]) * m[static_cast<std::size_t>(a)];
            const site* found = nullptr;
            for (const auto& [label, t] : table) {
                bool same = true;
                for (int a = 0; a < 3; ++a) same = same && std::fabs(p[a] - t.x[a] - std::nearbyint(p[a] - t.x[a])) < 2e-4;
                if (same) found = &t;
            }
            ASSERT_NE(found, nullptr) << what << " no site at the supercell atom " << p1_sites[i][0];
            const double th = twopi * (k[0] * p[0] + k[1] * p[1] + k[2] * p[2]);
            double want[3] = {found->m0[0], found->m0[1], found->m0[2]};
            for (const term& t : found->terms)
                want[t.axis] += t.c * std::cos(t.q * th) + t.s * std::sin(t.q * th);
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(cif_value(p1_moments[i][1 + static_cast<std::size_t>(a)]), want[a], 2e-4)
                    << what << " " << p1_sites[i][0] << " axis " << a;
            ++compared;
        }
        EXPECT_GE(compared, least) << what;
        const cif_readers::outcome r = cif_readers::check(".", {"abc1.mcif", "abc_ssg_1.mcif"});
        ASSERT_TRUE(r.passed) << r.text();
    }
};

const std::vector<ss_test_atom> two_atoms = {
    {"Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, {0.3f, 0.0f, 0.2f}, {{1.0f, 0.5f, 0.0f, 0.0f, 2.0f, 0.7f}}},
    {"Fe2", "MFE3", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {{0.0f, 1.5f, 0.0f, 0.8f, 0.0f, 0.0f}}},
    {"O1", "O", {0.25f, 0.0f, 0.5f}, {}, {}, 0}};

TEST_F(SspP1, MomentsEqualThoseOfTheSupercell) {
    superspace_phase("-x1,-x2,-x3,-x4;x1,-x2+1/2,x3,x4+1/2,-1", {{0.0f, 0.0f, 0.25f}}, {{1}}, two_atoms);
    ASSERT_EQ(qp::ssg(1).multip, 4);
    expect_same_moments("inversion and primed glide, moments along the axes");
    // Spherical components: modulus, azimuth, polar angle.
    superspace_phase("-x1,-x2,-x3,-x4;x1,-x2+1/2,x3,x4+1/2,-1", {{0.0f, 0.0f, 0.25f}}, {{1}},
                     {{"Mn1", "MMN2", {0.1f, 0.2f, 0.3f}, {2.0f, 30.0f, 60.0f}, {{1.0f, 10.0f, 90.0f, 1.5f, 100.0f, 45.0f}}}});
    qp::jbt(1) = -7;
    expect_same_moments("spherical components");
    // The modulated example's own description: Fe at the origin, Mcos_x, k = (0, 0, 0.3).
    superspace_phase("-x1,-x2,-x3,-x4", {{0.0f, 0.0f, 0.3f}}, {{1}},
                     {{"Fe1", "MFE3", {0.0f, 0.0f, 0.0f}, {}, {{2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}}});
    expect_same_moments("sine modulation at the origin");
}

TEST_F(SspP1, RecordsOfOneModulationVector) {
    superspace_phase("-x1,-x2,-x3,-x4", {{1.0f / 3.0f, 0.0f, 0.0f}}, {{1}}, two_atoms);
    krsl_math_general::set_epsg_sp(4.0e-5f);
    q2c::write_mcif_ssp_p1(1, 0, 1);
    EXPECT_FLOAT_EQ(krsl_math_general::epss, 4.0e-5f);
    krsl_math_general::set_epsg_default();
    const auto l = file_lines("abc_ssg_1.mcif");
    auto has = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
    EXPECT_TRUE(has("data_abc_ssg_1"));
    EXPECT_TRUE(has("_space_group_magn.ssg_number       \"  1.1.1.1 \""));
    EXPECT_TRUE(has("_space_group_magn.ssg_name         \"  P1(abg)0 \" "));
    EXPECT_TRUE(has("_parent_space_group.IT_number          1 "));
    EXPECT_TRUE(has("   1   x1,x2,x3,x4,+1"));
    EXPECT_TRUE(has("_cell_modulation_dimension    1"));
    const auto wv = loop_rows("abc_ssg_1.mcif", "_cell_wave_vector_z");
    ASSERT_EQ(wv.size(), 1u);
    ASSERT_EQ(wv[0].size(), 4u);
    EXPECT_EQ(wv[0][0], "1");
    EXPECT_NEAR(cif_value(wv[0][1]), 1.0 / 3.0, 1e-5);
    EXPECT_EQ(cif_value(wv[0][3]), 0.0);
    int blocks = 0;
    for (const auto& s : l) blocks += s.rfind("data_", 0) == 0;
    EXPECT_EQ(blocks, 1);
    // The inversion leaves Fe2 at the origin once: Fe1_1, Fe1_2, Fe2_1, O1_1, O1_2.
    const auto sites = loop_rows("abc_ssg_1.mcif", "_atom_site_occupancy");
    ASSERT_EQ(sites.size(), 5u);
    EXPECT_EQ(sites[2][0], "Fe2_1");
    EXPECT_EQ(sites[2][1], "Fe");
    EXPECT_EQ(sites[4][0], "O1_2");
    EXPECT_EQ(loop_rows("abc_ssg_1.mcif", "    _atom_site_moment_Fourier_param.sin").size(), 15u);
    EXPECT_EQ(loop_rows("abc_ssg_1.mcif", "    _atom_site_moment_Fourier.wave_vector_seq_id").size(), 15u);
    const cif_readers::outcome r = cif_readers::check(".", {"abc_ssg_1.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

// The type symbols name the chemical species as the other CIFs of the run
// do: MFE3 as Fe, an ion O-2 as O2- (cctbx reads O-2 as O1-).
TEST_F(SspP1, TypeSymbolsNameTheChemicalSpecies) {
    std::vector<ss_test_atom> atoms = two_atoms;
    atoms[2].type = "O-2";
    superspace_phase("-x1,-x2,-x3,-x4", {{1.0f / 3.0f, 0.0f, 0.0f}}, {{1}}, atoms);
    q2c::write_mcif_ssp_p1(1, 0, 1);
    const auto sites = loop_rows("abc_ssg_1.mcif", "_atom_site_occupancy");
    ASSERT_EQ(sites.size(), 5u); // Fe1_1, Fe1_2, Fe2_1, O1_1, O1_2
    for (const auto& site : sites) {
        ASSERT_GE(site.size(), 2u);
        EXPECT_EQ(site[1], site[0].rfind("O1", 0) == 0 ? "O2-" : "Fe") << site[0];
    }
}

// A phase with two harmonic sets, k and 2k: each is a Fourier wave vector
// of its own with its coefficient, and the terms of both give every site
// of the supercell the moment the magnetic CIF in P1 on the supercell lists,
//   M = M0 + sum_q [C_q cos(2 pi q k.x) + S_q sin(2 pi q k.x)].
TEST_F(SspP1, HarmonicSetsAreFourierWaveVectorsOfTheirOwn) {
    superspace_phase("-x1,-x2,-x3,-x4", {{0.0f, 0.0f, 0.25f}}, {{1}, {2}},
                     {{"Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, {0.2f, 0.0f, 0.0f},
                       {{1.0f, 0.5f, 0.0f, 0.0f, 2.0f, 0.7f}, {0.3f, 0.0f, 0.2f, 0.0f, 0.4f, 0.0f}}}});
    expect_same_moments("the harmonics k and 2k", 8);
    const auto sets = loop_rows("abc_ssg_1.mcif", "    _atom_site_Fourier_wave_vector.q1_coeff");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0], (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(sets[1], (std::vector<std::string>{"2", "2"}));
    // Both sets for every site and axis, the second one not zero.
    const auto sites = loop_rows("abc_ssg_1.mcif", "_atom_site_occupancy");
    const auto fourier = loop_rows("abc_ssg_1.mcif", "    _atom_site_moment_Fourier.wave_vector_seq_id");
    const auto amplitudes = loop_rows("abc_ssg_1.mcif", "    _atom_site_moment_Fourier_param.sin");
    ASSERT_EQ(fourier.size(), sites.size() * 2u * 3u);
    double second = 0.0;
    for (std::size_t i = 0; i < fourier.size(); ++i)
        if (fourier[i][3] == "2") second += std::fabs(cif_value(amplitudes[i][1])) + std::fabs(cif_value(amplitudes[i][2]));
    EXPECT_GT(second, 0.1);
}

TEST_F(SspP1, WaveVectorsNamesAndNoFile) {
    // (1/2, 0, 0) is no modulation vector: one row, sequence number 2.
    fourier_phase({{0.5f, 0.0f, 0.0f}, {0.0f, 0.3f, 0.0f}});
    fourier_atom(1, "Fe1", {0.1f, 0.2f, 0.3f}, {1, 0, 0, 0, 1, 0}, 2);
    q2c::write_mcif_ssp_p1(1, 0, 1);
    const auto wv = loop_rows("abc_ssg_1.mcif", "_cell_wave_vector_z");
    ASSERT_EQ(wv.size(), 1u);
    EXPECT_EQ(wv[0][0], "2");
    for (const auto& r : loop_rows("abc_ssg_1.mcif", "    _atom_site_moment_Fourier.wave_vector_seq_id")) EXPECT_EQ(r[3], "2");
    // genk "Y" with three vectors uses two.
    EXPECT_EQ(q2c::used_vector_count(1), 2);
    qp::nvk(1) = 3;
    qp::genk(1) = "Y";
    EXPECT_EQ(q2c::used_vector_count(1), 2);
    qp::nvk(1) = 4;
    EXPECT_EQ(q2c::used_vector_count(1), 2);
    // Only half-integral and zero vectors: no file.
    std::filesystem::remove("abc_ssg_1.mcif");
    fourier_phase({{0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}});
    fourier_atom(1, "Fe1", {0.1f, 0.2f, 0.3f}, {1, 0, 0, 0, 1, 0}, 1);
    q2c::write_mcif_ssp_p1(1, 0, 1);
    EXPECT_FALSE(std::filesystem::exists("abc_ssg_1.mcif"));
    // Hexagonal axes: b takes the text of a refined a, the angles none.
    fourier_phase({{0.0f, 0.0f, 0.3f}});
    fourier_atom(1, "Fe1", {0.1f, 0.2f, 0.3f}, {1, 0, 0, 0, 1, 0}, 1);
    qp::numspg(1) = 10;
    qp::lpar(1, 6, 1) = 1;
    qp::apar(1, 6, 1) = 1.0f; // (the multiplier of its split code)
    qp::valx(1) = 4.1234f;
    qp::svalx(1) = 0.0012f;
    qp::savec(1, 6, 1) = 120.0f;
    q2c::write_mcif_ssp_p1(1, 0, 1);
    const auto l = file_lines("abc_ssg_1.mcif");
    EXPECT_NE(std::find(l.begin(), l.end(), "_cell_length_a     4.1234(12)"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "_cell_length_b     4.1234(12)"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "_cell_angle_gamma  120.000"), l.end());
}

// Propagation vectors with a magnetic phase of the atom and phases of the
// operators: every copy in the supercell file carries the moment that the
// terms of its site give at its cell, Re[(R + iI) e^{-2 pi i (k.l + phase)}]
// both; so also at the partners of a centre with and without time reversal,
// for basis functions (also at a centre) and for a cone.
TEST_F(SspP1, PhasesOfPropagationVectorsAsInTheSupercell) {
    fourier_phase({{0.0f, 0.0f, 0.25f}}, "P 2");
    ASSERT_EQ(qp::mltg(1), 2);
    fourier_atom(1, "Fe1", {0.1f, 0.2f, 0.3f}, {1.0f, 0.0f, 0.5f, 0.0f, 2.0f, 0.0f}, 1);
    qp::imagr(1) = 1;
    qp::xl(1, 12) = 0.1f;
    qp::pmag(1, 1, 2) = 0.15f;
    expect_same_moments("magnetic phase of the atom and of an operator", 8);

    for (const bool primed : {false, true}) {
        fourier_phase({{0.0f, 0.0f, 0.25f}});
        qp::icet(1) = 2; // the centre at the origin added to the identity
        fourier_atom(1, "Fe1", {0.1f, 0.2f, 0.3f}, {1.0f, 0.0f, 0.5f, 0.0f, 2.0f, 0.0f}, 1);
        qp::imagr(1) = 1;
        qp::xl(1, 12) = 0.05f;
        qp::inv_temp(1, qp::mltg(1) + 1) = primed ? -1 : 1;
        expect_same_moments(primed ? "time-reversed centre" : "centre", 8);
    }

    // Basis functions: one real function (1, 0, 0) + i (0, 0.5, 0), C1 = 2,
    // under P 2 (the second operator reverses its x part), and the same
    // function at a centre, whose partners carry the inverted image.
    for (const bool centre : {false, true}) {
        fourier_phase({{0.0f, 0.0f, 0.25f}}, centre ? "P 1" : "P 2");
        if (centre) qp::icet(1) = 2;
        fourier_atom(1, "Fe1", {0.1f, 0.2f, 0.3f}, {2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 1);
        qp::isym(1) = -2;
        qp::imagr(1) = 1;
        qp::nmagr(1) = 1;
        qp::n_bas(1) = 1;
        qp::icompl(1, 1) = 0;
        qp::xl(1, 12) = 0.1f;
        for (int s = 1; s <= qp::mltg(1); ++s)
            for (int c = 1; c <= 3; ++c) {
                qp::basr(c, 1, 1, s) = c == 1 ? (s == 1 ? 1.0f : -1.0f) : 0.0f;
                qp::basi(c, 1, 1, s) = c == 2 ? 0.5f : 0.0f;
            }
        expect_same_moments(centre ? "basis functions at a centre" : "basis functions with a magnetic phase", 8);
    }

    // A cone at the origin: the ferromagnetic part and the turning part.
    fourier_phase({{0.0f, 0.0f, 0.25f}});
    qp::jbt(1) = 5;
    qp::irf(1, 1) = 0;
    fourier_atom(1, "Fe1", {0.0f, 0.0f, 0.0f}, {2.0f, 30.0f, 0.1f, 20.0f, 40.0f, 0.0f}, 1);
    qp::xl(1, 12) = 0.05f;
    expect_same_moments("cone with the phase of its atom", 4);
    // The same cone with a block of basis functions (Isy -2), which its
    // structure factor does not take: both files give the cone's moments
    // (the file on the supercell is checked against the cone's own values
    // in the tests of that file).
    qp::isym(1) = -2;
    qp::nmagr(1) = 1;
    qp::n_bas(1) = 1;
    qp::icompl(1, 1) = 0;
    for (int c = 1; c <= 3; ++c) qp::basr(c, 1, 1, 1) = qp::basi(c, 1, 1, 1) = c == 3 ? 1.0f : 0.0f;
    expect_same_moments("cone with basis functions it does not take", 4);
}

// A centring whose internal part is half a period (lattice letter C): the
// two files agree on the centred copies too.
TEST_F(SspP1, CentringWithAnInternalShiftAsInTheSupercell) {
    superspace_phase("x1+1/2,x2+1/2,x3,x4+1/2;-x1,-x2,-x3,-x4", {{0.0f, 0.0f, 0.25f}}, {{1}}, two_atoms,
                     {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f}, "C -1");
    ASSERT_EQ(qp::ssg(1).multip, 4);
    expect_same_moments("centring with half a period along the internal coordinate");
}

// Two atoms on one site, each with its own vector: the kept site takes the
// term of the second vector, which only the dropped site had.
TEST_F(SspP1, MergedSiteKeepsTheTermsOfTheDroppedOne) {
    fourier_phase({{0.3f, 0.0f, 0.0f}, {0.0f, 0.2f, 0.0f}});
    fourier_atom(1, "Fe1", {0.1f, 0.2f, 0.3f}, {1, 0, 0, 0, 0, 0}, 1);
    fourier_atom(2, "Fe1", {0.1f, 0.2f, 0.3f}, {0, 0, 2, 0, 0, 0}, 2);
    krsl_math_general::set_epsg_sp(0.0003f);
    const auto t = q2c::p1_site_table(1, 0);
    krsl_math_general::set_epsg_default();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_TRUE(t[0].keep);
    EXPECT_FALSE(t[1].keep);
    ASSERT_EQ(t[0].terms.size(), 2u);
    const float ph1 = static_cast<float>(twopi * 0.3 * 0.1), ph2 = static_cast<float>(twopi * 0.2 * 0.2);
    EXPECT_NEAR(t[0].terms[0][0].real(), std::cos(ph1), 1e-5);
    EXPECT_NEAR(t[0].terms[1][2].real(), 2.0 * std::cos(ph2), 1e-5);
    EXPECT_NEAR(t[0].terms[1][2].imag(), 2.0 * std::sin(ph2), 1e-5);
    // A phase without propagation vectors gets no file.
    for (int p = 2; p <= 12; ++p) qp::natom(p) = 0;
    qp::nvk(12) = 0;
    q2c::write_mcif_ssp_p1(12, 2, 1);
    EXPECT_FALSE(std::filesystem::exists("abc_ssg_12.mcif"));
}

} // namespace
