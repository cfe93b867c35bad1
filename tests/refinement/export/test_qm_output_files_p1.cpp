// The magnetic structure of a phase given by propagation vectors in P1 on
// its magnetic supercell: the supercell of the vectors (1/2 doubles a, 0.1
// gives ten cells, 0.05 the cap of twelve, 2/3 three) or of the multipliers,
// the lattice and centring translations, each moment model by hand on a
// small phase (Fourier coefficients, a zero magnetic matrix, spherical
// components, the elliptic helix, the cone, basis functions, the modulus in
// a rectangular cell), the time reversal of the centre, the file itself
// (supercell metric, vector loop, labels, type symbols, copies in [0, 1),
// the moments of coinciding copies of two vectors added and those of one
// vector not doubled), read by the independent CIF readers and by spglib
// (P_S1 for k = (1/2, 0, 0) in P1, P-1 and P-1' for the centre without and
// with time reversal); a file that cannot be created stops the run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "export/QM_Output_Files.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cif_readers.h"
#include "refinement/mcif_spglib_support.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qof = qm_output_files;

struct p1_test_atom {
    std::string label, type;
    float x, y, z;
    float re[3], im[3];
    int n_t = 1, kv = 1;
};

class P1Mcif : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "abc";
    }
    // Phase p in the group of the symbol, the cell, the vectors and atoms;
    // every magnetic matrix the identity with phase 0, no time reversal.
    void phase(int p, const std::string& symbol, std::vector<float> cell, const std::vector<std::array<float, 3>>& k,
               const std::vector<p1_test_atom>& atoms) {
        krsl_crystallographic_symmetry::set_spacegroup(symbol, qp::spgr(p));
        ASSERT_FALSE(krsl_crystallographic_symmetry::err_symm);
        qp::symb(p) = symbol;
        int iph = p;
        read_pcr_mod::read_symmetry(iph, symbol, 8);
        krsl_crystal_metrics::set_crystal_cell({cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]}, qp::cellp(p));
        qp::phsnm(p) = "test phase";
        qp::jbt(p) = 1;
        qp::jhelix(p) = 0;
        qp::isym(p) = 1;
        qp::sup_spc(p) = false;
        qp::irf(p, 1) = 0;
        qp::genk(p) = "N";
        qp::cel_info(p) = "";
        qp::nvk(p) = static_cast<int>(k.size());
        for (std::size_t v = 0; v < std::max<std::size_t>(k.size(), 1); ++v)
            for (int c = 1; c <= 3; ++c) qp::pvk(p, static_cast<int>(v) + 1, c) = k.empty() ? 0.0f : k[v][static_cast<std::size_t>(c - 1)];
        qp::nmagr(p) = 1;
        for (int j = 1; j <= qp::mltg(p); ++j) {
            qp::mvec(p, 1, j) = 1;
            qp::pmag(p, 1, j) = 0.0f;
            qp::inv_temp(p, j) = 1;
        }
        qp::inv_temp(p, qp::mltg(p) + 1) = 1;
        qp::natom(p) = static_cast<int>(atoms.size());
        if (qp::nphase < p) qp::nphase = p;
        const int off = atom_offset(p);
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const int g = off + static_cast<int>(i) + 1;
            for (int s = 1; s <= qp::NAT_P; ++s) qp::xl(g, s) = 0.0f;
            const p1_test_atom& a = atoms[i];
            qp::atext(g) = a.label;
            qp::ntyp(g) = a.type;
            qp::n_t(g) = a.n_t;
            qp::imagr(g) = 1;
            qp::ikv(g) = a.kv;
            qp::xl(g, 1) = a.x;
            qp::xl(g, 2) = a.y;
            qp::xl(g, 3) = a.z;
            for (int c = 0; c < 3; ++c) {
                qp::xl(g, 6 + c) = a.re[c];
                qp::xl(g, 9 + c) = a.im[c];
            }
        }
    }
    // The operators as the control file gives a centrosymmetric group
    // (Cen 2): the identity alone, the centre at the origin added.
    static void centre_at_origin(int p) {
        qp::mltg(p) = 1;
        qp::icet(p) = 2;
        qp::inv_temp(p, 1) = 1;
        qp::inv_temp(p, 2) = 1;
    }
    std::vector<qof::p1_atom_type> generated(int p = 1) {
        const auto tl = qof::p1_translations(p, qof::p1_supercell(p, std::nullopt));
        return qof::p1_generated_atoms(p, atom_offset(p), tl);
    }
    // The rows of a loop of the written file that begin with the prefix.
    std::vector<std::string> rows(const std::string& file, const std::string& prefix) {
        std::vector<std::string> r;
        for (const std::string& l : file_lines(file))
            if (l.rfind(prefix, 0) == 0) r.push_back(l);
        return r;
    }
    static void expect_moment(const qof::p1_atom_type& a, std::array<float, 3> m) {
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(a.moment[c], m[c], 1.0e-5f) << a.label << " component " << c + 1;
    }
    const std::vector<float> ortho = {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f};
};

TEST_F(P1Mcif, SupercellOfThePropagationVectors) {
    struct sc_case {
        std::vector<std::array<float, 3>> k;
        std::array<int, 3> m;
    };
    const std::vector<sc_case> cases = {
        {{}, {1, 1, 1}},
        {{{0.5f, 0.0f, 0.0f}}, {2, 1, 1}},
        {{{0.1f, 0.0f, 0.0f}}, {10, 1, 1}},
        {{{0.05f, 0.0f, 0.0f}}, {12, 1, 1}},
        {{{0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f}}, {2, 1, 2}},
        {{{2.0f / 3.0f, 0.0f, 1.0f / 3.0f}}, {3, 1, 3}}, // not the nearest integer of 1/k, 2
        {{{0.25f, 0.5f, 0.0f}}, {4, 2, 1}},
        // Two vectors: a period of both, not the larger of the two.
        {{{0.5f, 0.0f, 0.0f}, {1.0f / 3.0f, 0.0f, 0.0f}}, {6, 1, 1}},
        {{{0.25f, 0.0f, 0.0f}, {1.0f / 6.0f, 0.5f, 0.0f}}, {12, 2, 1}},
        // No common period up to twelve (1/5 and 1/7): the larger alone.
        {{{0.2f, 0.0f, 0.0f}, {1.0f / 7.0f, 0.0f, 0.0f}}, {7, 1, 1}},
    };
    for (const sc_case& c : cases) {
        phase(1, "P 1", ortho, c.k, {});
        EXPECT_EQ(qof::p1_supercell(1, std::nullopt), c.m) << c.k.size();
    }
    // Pairs k, -k: only the first half counts.
    phase(1, "P 1", ortho, {{0.5f, 0.0f, 0.0f}, {0.0f, 0.1f, 0.0f}}, {});
    qp::genk(1) = "Y";
    EXPECT_EQ(qof::p1_supercell(1, std::nullopt), (std::array<int, 3>{2, 1, 1}));
    EXPECT_EQ(qof::p1_supercell(1, std::array<int, 3>{2, 1, 3}), (std::array<int, 3>{2, 1, 3}));
    EXPECT_EQ(qof::p1_supercell(1, std::array<int, 3>{0, -1, 1}), (std::array<int, 3>{1, 1, 1}));
    qp::cel_info(1) = "box 0 1 0 1 0 1  multcell 2 1 3";
    EXPECT_EQ(qof::p1_multcell(1), (std::array<int, 3>{2, 1, 3}));
    qp::cel_info(1) = "MULTCELL 2 x";
    EXPECT_EQ(qof::p1_multcell(1), (std::array<int, 3>{1, 1, 1}));
    qp::cel_info(1) = "BOX 0 1 0 1 0 1";
    EXPECT_FALSE(qof::p1_multcell(1).has_value());
}

TEST_F(P1Mcif, TranslationsWithCentrings) {
    phase(1, "F m -3 m", {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f}, {}, {});
    const auto t = qof::p1_translations(1, {1, 1, 1});
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1], (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(t[2], (std::array<float, 3>{0.5f, 0.0f, 0.5f}));
    EXPECT_EQ(t[3], (std::array<float, 3>{0.0f, 0.5f, 0.5f}));
    phase(1, "P 1", ortho, {}, {});
    const auto p = qof::p1_translations(1, {2, 1, 2});
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(p[1], (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(p[2], (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
}

// Each moment model by hand on one atom of P 1 (or P -1).
TEST_F(P1Mcif, MomentModelsByHand) {
    // Fourier coefficients: k = (1/2, 0, 0), R = (1, 0, 0).
    phase(1, "P 1", ortho, {{0.5f, 0.0f, 0.0f}}, {{"Fe1", "MFE3", 0.1f, 0.2f, 0.3f, {1, 0, 0}, {0, 0, 0}}});
    auto a = generated();
    ASSERT_EQ(a.size(), 2u);
    expect_moment(a[0], {1, 0, 0});
    expect_moment(a[1], {-1, 0, 0});
    EXPECT_NEAR(a[1].x[0], 1.1f, 1.0e-6f);
    // The magnetic phase 0.25 of the atom and I = (0, 2, 0): phi = pi/2 at t = 0.
    qp::xl(1, 12) = 0.25f;
    qp::xl(1, 10) = 2.0f;
    a = generated();
    expect_moment(a[0], {0, 2, 0});
    expect_moment(a[1], {0, -2, 0});
    // A magnetic-matrix index 0: no moment.
    qp::mvec(1, 1, 1) = 0;
    a = generated();
    expect_moment(a[0], {0, 0, 0});
    // Spherical components (Jbt -1): modulus 2, phi 90, theta 90 is along b.
    phase(1, "P 1", ortho, {{0.5f, 0.0f, 0.0f}}, {{"Fe1", "MFE3", 0.1f, 0.2f, 0.3f, {2, 90, 90}, {0, 0, 0}}});
    qp::jbt(1) = -1;
    a = generated();
    expect_moment(a[0], {0, 2, 0});
    expect_moment(a[1], {0, -2, 0});
    // Elliptic helix: m_r = 1, m_i = 3, alpha = beta = gamma = 0: R along a,
    // I along b; k = (1/4, 0, 0), the copy at t = (1, 0, 0) carries I.
    phase(1, "P 1", ortho, {{0.25f, 0.0f, 0.0f}}, {{"Fe1", "MFE3", 0.1f, 0.2f, 0.3f, {1, 3, 0}, {0, 0, 0}}});
    qp::jhelix(1) = 2;
    a = generated();
    ASSERT_EQ(a.size(), 4u);
    expect_moment(a[0], {1, 0, 0});
    expect_moment(a[1], {0, 3, 0});
    expect_moment(a[2], {-1, 0, 0});
    // A block of basis functions (Isy -2) with one function along c: a
    // phase whose structure factor takes them would carry C1 = 1 along c.
    const auto basis_block = [] {
        qp::isym(1) = -2;
        qp::n_bas(1) = 1;
        qp::nmagr(1) = 1;
        for (int b = 1; b <= qp::NBASIS; ++b) qp::icompl(b, 1) = 0;
        for (int c = 1; c <= 3; ++c) qp::basr(c, 1, 1, 1) = qp::basi(c, 1, 1, 1) = 0.0f;
        qp::basr(3, 1, 1, 1) = 1.0f;
    };
    // The helix with the block: its structure factor takes its own values,
    // and so does the file.
    basis_block();
    a = generated();
    ASSERT_EQ(a.size(), 4u);
    expect_moment(a[0], {1, 0, 0});
    expect_moment(a[1], {0, 3, 0});
    expect_moment(a[2], {-1, 0, 0});
    qp::isym(1) = 1;
    // Cone, psi = 0: the ferromagnetic part m W along c (axis angles 0) in
    // every copy when Irf is 0, nothing otherwise.
    phase(1, "P 1", ortho, {{0.5f, 0.0f, 0.0f}}, {{"Fe1", "MFE3", 0.1f, 0.2f, 0.3f, {2, 0, 0}, {0, 0, 0}}});
    qp::jbt(1) = 5;
    a = generated();
    expect_moment(a[0], {0, 0, 2});
    expect_moment(a[1], {0, 0, 2});
    qp::irf(1, 1) = 1;
    a = generated();
    expect_moment(a[1], {0, 0, 0});
    // Cone, psi = 90: the rotating part m (U cos phi + V sin phi), U along a
    // and V along b for theta_1 = theta_2 = 0, phi = 2 pi k.(r + t): 18
    // degrees at t = 0 (k.r = 0.05), 198 at t = a.
    qp::irf(1, 1) = 0;
    qp::xl(1, 7) = 90.0f;
    a = generated();
    const float c18 = 2.0f * std::cos(0.1f * 3.14159265f), s18 = 2.0f * std::sin(0.1f * 3.14159265f);
    expect_moment(a[0], {c18, s18, 0});
    expect_moment(a[1], {-c18, -s18, 0});
    // A cone with a block of basis functions (Isy -2): the structure factor
    // of the cone takes its own values, and so does the file (the function
    // along c would give the moment 2 along c with the coefficient C1 = 2).
    basis_block();
    a = generated();
    ASSERT_EQ(a.size(), 2u);
    expect_moment(a[0], {c18, s18, 0});
    expect_moment(a[1], {-c18, -s18, 0});
    qp::isym(1) = 1;
    // The modulus in a = 5, b = c = 10: the moment (1, 1, 0) has sqrt(2).
    phase(1, "P 1", {5.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f}, {}, {});
    EXPECT_NEAR(qof::p1_modulus(1, {1.0f, 1.0f, 0.0f}), std::sqrt(2.0f), 1.0e-6f);
    // The centre: the partner at -r carries the same moment.  A centre
    // combined with time reversal is summed as a plain one in a magnetic
    // phase (Jbt 1): the same moment again; in a nuclear-and-magnetic phase
    // (Jbt 10) its images are operators of their own, whose magnetic matrix
    // (here the identity reversed) the partner takes: the opposite moment.
    phase(1, "P -1", ortho, {}, {{"Fe1", "MFE3", 0.1f, 0.2f, 0.3f, {1, 2, 3}, {0, 0, 0}}});
    centre_at_origin(1);
    a = generated();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(a[1].x[0], -0.1f, 1.0e-6f);
    expect_moment(a[1], {1, 2, 3});
    qp::inv_temp(1, qp::mltg(1) + 1) = -1;
    a = generated();
    expect_moment(a[1], {1, 2, 3});
    qp::jbt(1) = 10;
    qp::mvec(1, 1, qp::mltg(1) + 1) = -1;
    a = generated();
    expect_moment(a[0], {1, 2, 3});
    expect_moment(a[1], {-1, -2, -3});
}

TEST_F(P1Mcif, BasisFunctionsByHand) {
    phase(1, "P 1", ortho, {{0.5f, 0.0f, 0.0f}},
          {{"Fe1", "MFE3", 0.1f, 0.2f, 0.3f, {1.5f, 0, 0}, {0, 0, 0}}, {"O1", "O", 0.4f, 0.2f, 0.3f, {0, 0, 0}, {0, 0, 0}, 0}});
    qp::isym(1) = -2;
    qp::n_bas(1) = 2;
    qp::nmagr(1) = 1;
    for (int b = 1; b <= qp::NBASIS; ++b) qp::icompl(b, 1) = 0;
    for (int c = 1; c <= 3; ++c)
        for (int b = 1; b <= 2; ++b) qp::basr(c, b, 1, 1) = qp::basi(c, b, 1, 1) = 0.0f;
    qp::basr(1, 1, 1, 1) = 1.0f; // function 1 along a
    qp::basi(2, 2, 1, 1) = 1.0f; // function 2 i along b
    qp::xl(1, 7) = 0.5f;         // C2
    auto a = generated();
    ASSERT_EQ(a.size(), 2u); // the non-magnetic O1 is not generated
    expect_moment(a[0], {1.5f, 0, 0});
    expect_moment(a[1], {-1.5f, 0, 0});
    // C1 imaginary: S = (1.5 i, 0.5 i, 0), A = 0, B = (1.5, 0.5, 0); the
    // magnetic phase 1/4 makes phi = pi/2 at t = 0 and 3 pi/2 at t = a.
    qp::icompl(1, 1) = 1;
    qp::xl(1, 12) = 0.25f;
    a = generated();
    expect_moment(a[0], {1.5f, 0.5f, 0});
    expect_moment(a[1], {-1.5f, -0.5f, 0});
    qp::icompl(1, 1) = 0;
    qp::xl(1, 6) = 0.0f;
    a = generated();
    expect_moment(a[0], {0, 0.5f, 0});
}

// The file of k = (1/2, 0, 0) on two general atoms of a triclinic cell: the
// doubled a with its uncertainty, the vector loop, labels, types, copies and
// moments, read by the readers; spglib finds P_S1 (1.3).
TEST_F(P1Mcif, FileOfAHalfVectorIsPS1) {
    phase(1, "P 1", {5.0f, 6.0f, 7.0f, 80.0f, 85.0f, 95.0f}, {{0.5f, 0.0f, 0.0f}},
          {{"Mn", "MMN3", 0.13f, 0.27f, 0.41f, {1.2f, -0.4f, 0.3f}, {0, 0, 0}},
           {"Co", "MCO2", 0.61f, 0.33f, 0.87f, {0.2f, 0.9f, -0.5f}, {0, 0, 0}},
           {"O1", "O", 0.31f, 0.73f, 0.17f, {0, 0, 0}, {0, 0, 0}, 0}});
    qp::cellp(1).cell_sig(1) = 0.002f;
    qof::generate_p1_mcif(1, 0);
    const auto v = file_lines("abc1.mcif");
    EXPECT_EQ(rows("abc1.mcif", "data_"), std::vector<std::string>{"data_abc1"});
    EXPECT_EQ(rows("abc1.mcif", "_cell_length_a"), std::vector<std::string>{"_cell_length_a     10.000(4)"});
    EXPECT_EQ(rows("abc1.mcif", "Kv_"), std::vector<std::string>{"Kv_1  '1/2,0,0'"});
    const auto sites = rows("abc1.mcif", "Mn_");
    ASSERT_EQ(sites.size(), 4u); // two in the site loop, two in the moment loop
    EXPECT_EQ(sites[0], "Mn_1             Mn         0.06500       0.27000       0.41000  1.0000");
    EXPECT_EQ(sites[1], "Mn_2             Mn         0.56500       0.27000       0.41000  1.0000");
    EXPECT_EQ(sites[3].substr(0, 18), "Mn_2    -1.20000  ");
    EXPECT_EQ(rows("abc1.mcif", "Co_1").at(0).substr(15, 8), "  Co    ");
    EXPECT_EQ(rows("abc1.mcif", "O1_").size(), 4u);
    const mcif_spglib::outcome s = mcif_spglib::check(dir, {"abc1.mcif"});
    ASSERT_TRUE(s.passed) << s.text();
    if (s.skip_reason.empty()) {
        EXPECT_EQ(s.files.at(0).bns, "1.3") << s.text();
    }
    const cif_readers::outcome r = cif_readers::check(dir, {"abc1.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!s.skip_reason.empty()) GTEST_SKIP() << s.skip_reason;
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

// The type symbol of a site is its chemical species: the element of a
// magnetic form-factor label whatever its case, the element of the label
// of an atom whose magnetic form factor is a model (DIPO, MULT), which
// names no element itself.
TEST_F(P1Mcif, TypeSymbolsNameTheChemicalSpecies) {
    struct typed {
        const char* label;
        const char* type;
        const char* written;
    };
    const typed cases[] = {{"Co1", "MCO2", "Co"}, {"Co2", "mco2", "Co"}, {"U1", "MU3", "U"},
                           {"Fe1", "DIPO", "Fe"}, {"Ni1", "MULT", "Ni"}, {"O1", "O", "O"}};
    std::vector<p1_test_atom> atoms;
    float x = 0.05f;
    for (const typed& c : cases) {
        atoms.push_back({c.label, c.type, x, 0.2f, 0.3f, {1.0f, 0, 0}, {0, 0, 0}});
        x += 0.1f;
    }
    phase(1, "P 1", {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f}, {}, atoms);
    qof::generate_p1_mcif(1, 0);
    for (const typed& c : cases) {
        const auto r = rows("abc1.mcif", std::string(c.label) + "_1 ");
        ASSERT_FALSE(r.empty()) << c.label;
        EXPECT_EQ(krsl_test::words(r[0]).at(1), c.written) << c.type;
    }
    const cif_readers::outcome read = cif_readers::check(dir, {"abc1.mcif"});
    ASSERT_TRUE(read.passed) << read.text();
    if (!read.skip_reason.empty()) GTEST_SKIP() << read.skip_reason;
}

// P -1 without vectors: one GM record, a 1 x 1 x 1 cell; the magnetic group
// of the written structure is P-1 (2.4), or P-1' (2.6) with the centre
// combined with time reversal where the structure factor sums it so.
TEST_F(P1Mcif, CentreWithAndWithoutTimeReversal) {
    // plain: no time reversal; magnetic: a time-reversed centre in a
    // magnetic phase (Jbt 1), which the structure factor sums as a plain
    // one; primed: the same in a nuclear-and-magnetic phase (Jbt 10), whose
    // centre's image is an operator with the reversed identity.
    std::vector<std::string> files;
    for (const char* kind : {"plain", "magnetic", "primed"}) {
        const std::string k = kind;
        phase(1, "P -1", {5.0f, 6.0f, 7.0f, 80.0f, 85.0f, 95.0f}, {},
              {{"Fe1", "MFE3", 0.13f, 0.27f, 0.41f, {1.2f, -0.4f, 0.3f}, {0, 0, 0}},
               {"O1", "O", 0.31f, 0.73f, 0.17f, {0, 0, 0}, {0, 0, 0}, 0}});
        centre_at_origin(1);
        qp::inv_temp(1, qp::mltg(1) + 1) = k == "plain" ? 1 : -1;
        if (k == "primed") {
            qp::jbt(1) = 10;
            qp::mvec(1, 1, qp::mltg(1) + 1) = -1;
        }
        qi::filenam = kind;
        qof::generate_p1_mcif(1, 0);
        files.push_back(k + "1.mcif");
        EXPECT_EQ(rows(files.back(), "GM"), std::vector<std::string>{"GM  '0,0,0'"});
        EXPECT_EQ(rows(files.back(), "Fe1_").size(), 4u);
    }
    const mcif_spglib::outcome s = mcif_spglib::check(dir, files);
    ASSERT_TRUE(s.passed) << s.text();
    if (!s.skip_reason.empty()) GTEST_SKIP() << s.skip_reason;
    EXPECT_EQ(s.files.at(0).bns, "2.4") << s.text();
    EXPECT_EQ(s.files.at(1).bns, "2.4") << s.text();
    EXPECT_EQ(s.files.at(2).bns, "2.6") << s.text();
}

// Multipliers (2, 1, 1): an atom at the origin gives the copies x = 0 and
// 1/2 only (not also x = 1, y = 1, z = 1); one at (0.3, 0.4, 0.5) gives
// (0.15, 0.4, 0.5) and (0.65, 0.4, 0.5).  An atom on the centre of P -1
// meets itself: kept once, its moment not doubled.
TEST_F(P1Mcif, CopiesInsideTheSupercellOnce) {
    phase(1, "P -1", ortho, {},
          {{"Fe1", "FE", 0.0f, 0.0f, 0.0f, {1, 0, 0}, {0, 0, 0}}, {"Fe2", "FE", 0.3f, 0.4f, 0.5f, {0, 1, 0}, {0, 0, 0}}});
    centre_at_origin(1);
    qof::generate_p1_mcif(1, 0, std::array<int, 3>{2, 1, 1});
    const auto fe1 = rows("abc1.mcif", "Fe1_"), fe2 = rows("abc1.mcif", "Fe2_");
    ASSERT_EQ(fe1.size(), 4u);
    EXPECT_EQ(fe1[0], "Fe1_1            Fe         0.00000       0.00000       0.00000  1.0000");
    EXPECT_EQ(fe1[1], "Fe1_2            Fe         0.50000       0.00000       0.00000  1.0000");
    EXPECT_EQ(fe1[2], "Fe1_1     1.00000  0.00000  0.00000  1.00000");
    // Fe2 and its partner at -r, then both half a supercell on.
    ASSERT_EQ(fe2.size(), 8u);
    EXPECT_EQ(fe2[0], "Fe2_1            Fe         0.15000       0.40000       0.50000  1.0000");
    EXPECT_EQ(fe2[1], "Fe2_2            Fe         0.85000       0.60000       0.50000  1.0000");
    EXPECT_EQ(fe2[2], "Fe2_3            Fe         0.65000       0.40000       0.50000  1.0000");
    EXPECT_EQ(fe2[3], "Fe2_4            Fe         0.35000       0.60000       0.50000  1.0000");
    const cif_readers::outcome r = cif_readers::check(dir, {"abc1.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

// Copies within 0.001 (summed over the three coordinates) of an earlier
// kept copy are dropped, wherever they lie (here across x = 0.4 and y =
// 0.5); one 0.0013 away is kept, though it lies near the dropped one.
TEST_F(P1Mcif, CoincidingCopiesWithinAThousandth) {
    phase(1, "P 1", ortho, {},
          {{"Fe1", "FE", 0.3999f, 0.4999f, 0.3f, {1, 0, 0}, {0, 0, 0}},
           {"Fe2", "FE", 0.4003f, 0.5004f, 0.3f, {0, 1, 0}, {0, 0, 0}},
           {"Fe3", "FE", 0.4005f, 0.5006f, 0.3f, {0, 0, 1}, {0, 0, 0}}});
    qof::generate_p1_mcif(1, 0);
    for (const auto& [label, count] : std::vector<std::pair<std::string, std::size_t>>{
             {"Fe1_", 2}, {"Fe2_", 0}, {"Fe3_", 2}})
        EXPECT_EQ(rows("abc1.mcif", label).size(), count) << label;
    // Fe1 keeps its own moment: one vector, nothing added.
    EXPECT_EQ(rows("abc1.mcif", "Fe1_1 ").at(1).substr(0, 17), "Fe1_1     1.00000");
}

// More than 99999 copies of one atom keep labels of their own: the counter
// is written whole, never as asterisks.
TEST_F(P1Mcif, LabelsBeyondFiveDigits) {
    phase(1, "P 1", ortho, {}, {{"Fe1", "FE", 0.1f, 0.2f, 0.3f, {1, 0, 0}, {0, 0, 0}}});
    qof::generate_p1_mcif(1, 0, std::array<int, 3>{99, 99, 11});
    const std::vector<std::string> v = file_lines("abc1.mcif");
    std::size_t sites = 0;
    for (const std::string& l : v) {
        EXPECT_EQ(l.find('*'), std::string::npos) << l;
        if (l.rfind("Fe1_", 0) == 0 && l.find("1.0000", 50) != std::string::npos) ++sites;
        if (l.find('*') != std::string::npos) break;
    }
    EXPECT_EQ(sites, 107811u);
    EXPECT_EQ(rows("abc1.mcif", "Fe1_107811 ").size(), 2u);
}

// A supercell whose copies no reader could take is refused before a copy is
// made, naming the phase and the count; the run goes on.
TEST_F(P1Mcif, SupercellTooLargeIsRefused) {
    phase(1, "P -1", ortho, {},
          {{"Fe1", "FE", 0.1f, 0.2f, 0.3f, {1, 0, 0}, {0, 0, 0}},
           {"Fe2", "FE", 0.3f, 0.4f, 0.5f, {0, 1, 0}, {0, 0, 0}},
           {"Fe3", "FE", 0.6f, 0.4f, 0.5f, {0, 1, 0}, {0, 0, 0}}});
    centre_at_origin(1);
    catch_messages();
    qof::generate_p1_mcif(1, 0, std::array<int, 3>{99, 99, 99});
    const std::vector<std::string> m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.back().find("The magnetic CIF in P1 of phase 1 is not written: its 99 x 99 x 99 supercell holds "
                            "5821794 copies of atoms, more than 4000000"),
              std::string::npos)
        << m.back();
    EXPECT_FALSE(std::filesystem::exists(path("abc1.mcif")));
}

// The file repeats the moments of its copies with its supercell: where
// that is no period of a vector (k = 0.3732 on the 3 cells of 1/k, the
// modulated example; 1/13 beyond the cap of 12; multipliers of MULTCELL
// that do not fit 1/2) its structure is an approximant, not the refined
// one, and the run says so, naming the vector and the supercell; a
// supercell that is a period (1/2, 0.3 on 10 cells, 1/2 on the 4 cells of
// MULTCELL) says nothing.  The file is written in every case.
TEST_F(P1Mcif, SupercellThatIsNoPeriodOfAVectorIsNamed) {
    struct period_case {
        const char* name;
        std::array<float, 3> k;
        std::optional<std::array<int, 3>> multipliers;
        std::string warning; // empty: none
    };
    const std::string tail = ": the file repeats the moments of its cells with the supercell, which the refined "
                             "structure does not (the file holds an approximant of it)";
    const std::vector<period_case> cases = {
        {"1/2", {0.5f, 0.0f, 0.0f}, std::nullopt, ""},
        {"0.3 on 10 cells", {0.0f, 0.0f, 0.3f}, std::nullopt, ""},
        {"0.3732 on 3 cells", {0.0f, 0.0f, 0.3732f}, std::nullopt,
         " => WARNING: the supercell of 1 x 1 x 3 cells of the magnetic CIF in P1 of phase 1 is no period of "
         "propagation vector 1 (0,0,0.3732)" + tail},
        {"1/13 beyond the cap", {1.0f / 13.0f, 0.0f, 0.0f}, std::nullopt,
         " => WARNING: the supercell of 12 x 1 x 1 cells of the magnetic CIF in P1 of phase 1 is no period of "
         "propagation vector 1 (1/13,0,0)" + tail},
        {"MULTCELL 3 1 1 on 1/2", {0.5f, 0.0f, 0.0f}, std::array<int, 3>{3, 1, 1},
         " => WARNING: the supercell of 3 x 1 x 1 cells of the magnetic CIF in P1 of phase 1 is no period of "
         "propagation vector 1 (1/2,0,0)" + tail},
        {"MULTCELL 4 1 1 on 1/2", {0.5f, 0.0f, 0.0f}, std::array<int, 3>{4, 1, 1}, ""},
    };
    for (const period_case& c : cases) {
        SCOPED_TRACE(c.name);
        phase(1, "P 1", ortho, {c.k}, {{"Fe1", "MFE3", 0.1f, 0.2f, 0.3f, {1, 0, 0}, {0, 0, 0}}});
        std::filesystem::remove(path("abc1.mcif"));
        catch_messages();
        qof::generate_p1_mcif(1, 0, c.multipliers);
        std::vector<std::string> said;
        for (const std::string& l : messages())
            if (l.find("is no period") != std::string::npos) said.push_back(l);
        EXPECT_EQ(said, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
        EXPECT_TRUE(std::filesystem::exists(path("abc1.mcif")));
    }
}

// A model atom of a phase of Jbt 10 (N_t 4 or 5, the magnetisation density
// of a flipping-ratio job) has no moment the file can hold: its rows of
// zeros read as a moment of 0, and the run says so, naming the model atoms;
// atoms with a moment line (N_t 1) and nuclear atoms say nothing, and a
// phase of Jbt 1 has no model atoms.
TEST_F(P1Mcif, ModelAtomsWithoutMomentAreNamed) {
    struct model_case {
        const char* name;
        int jbt;
        std::vector<int> n_t;
        std::string atoms; // named in the warning; empty: none
    };
    const std::vector<model_case> cases = {
        {"a model atom", 10, {4, 0}, "Ni2"},
        {"model atoms of N_t 4 and 5", 10, {4, 5}, "Ni2, O1"},
        {"a moment line", 10, {1, 0}, ""},
        {"Jbt 1", 1, {1, 1}, ""},
    };
    for (const model_case& c : cases) {
        SCOPED_TRACE(c.name);
        phase(1, "P 1", ortho, {},
              {{"Ni2", "QUAD", 0.1f, 0.2f, 0.3f, {0, 0, 0}, {0, 0, 0}, c.n_t[0]},
               {"O1", "O", 0.4f, 0.2f, 0.3f, {0, 0, 0}, {0, 0, 0}, c.n_t[1]}});
        qp::jbt(1) = c.jbt;
        catch_messages();
        qof::generate_p1_mcif(1, 0);
        std::vector<std::string> said;
        for (const std::string& l : messages())
            if (l.find("without moment") != std::string::npos) said.push_back(l);
        if (c.atoms.empty()) {
            EXPECT_TRUE(said.empty()) << said.front();
        } else {
            EXPECT_EQ(said, std::vector<std::string>{" => WARNING: the magnetic CIF in P1 of phase 1 lists the model "
                                                     "atoms " + c.atoms +
                                                     " without moment: their magnetisation is the density of their "
                                                     "form-factor lines, which the file cannot hold, and the rows of "
                                                     "zeros are no moments of the refinement"});
        }
        EXPECT_TRUE(std::filesystem::exists(path("abc1.mcif")));
    }
}

// A double-k structure given as one atom line per vector: the copies of the
// two lines coincide and their moments are added, the parts of both vectors
// (k1 = (1/2, 0, 0) along a, k2 = (0, 1/2, 0) along b).
TEST_F(P1Mcif, MomentsOfTwoVectorsAdded) {
    phase(1, "P 1", ortho, {{0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}},
          {{"Fe1", "MFE3", 0.1f, 0.2f, 0.3f, {1, 0, 0}, {0, 0, 0}, 1, 1},
           {"Fe1", "MFE3", 0.1f, 0.2f, 0.3f, {0, 2, 0}, {0, 0, 0}, 1, 2}});
    qof::generate_p1_mcif(1, 0);
    const auto fe = rows("abc1.mcif", "Fe1_");
    ASSERT_EQ(fe.size(), 8u); // four copies in the 2 x 2 x 1 cell
    // Translations (0,0), (0,1), (1,0), (1,1): (+a, +2b), (+a, -2b), (-a, +2b), (-a, -2b).
    EXPECT_EQ(fe[4].substr(0, 26), "Fe1_1     1.00000  2.00000");
    EXPECT_EQ(fe[5].substr(0, 26), "Fe1_2     1.00000 -2.00000");
    EXPECT_EQ(fe[6].substr(0, 26), "Fe1_3    -1.00000  2.00000");
    EXPECT_EQ(fe[7].substr(0, 26), "Fe1_4    -1.00000 -2.00000");
    EXPECT_NE(fe[4].find("2.23607"), std::string::npos) << fe[4];
}

// Phase 12 writes abc12.mcif; a file that cannot be created stops the run.
TEST_F(P1Mcif, PhaseTwelveSuperspaceAndUnwritableFile) {
    for (int p = 1; p <= 11; ++p) qp::natom(p) = 0;
    phase(12, "P 1", ortho, {{0.5f, 0.0f, 0.0f}}, {{"Fe1", "MFE3", 0.1f, 0.2f, 0.3f, {1, 0, 0}, {0, 0, 0}}});
    qof::generate_p1_mcif(12, 0);
    EXPECT_EQ(rows("abc12.mcif", "data_"), std::vector<std::string>{"data_abc12"});
    catch_messages();
    qi::filenam = "no_such_folder/abc";
    EXPECT_EXIT(qof::generate_p1_mcif(12, 0), ::testing::ExitedWithCode(1), "");
    auto m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.back().find("The magnetic CIF file in P1 no_such_folder/abc12.mcif cannot be written"), std::string::npos)
        << m.back();
}

} // namespace

namespace {

// Two atoms of one label with another atom between them: the copies of the
// second go on counting from the first, so every site label is its own and
// the readers take the file.
TEST_F(P1Mcif, SharedLabelsStayDistinct) {
    phase(1, "P 1", ortho, {{0.5f, 0.0f, 0.0f}},
          {{"Fe1", "FE", 0.1f, 0.2f, 0.3f, {1, 0, 0}, {0, 0, 0}},
           {"O1", "O", 0.3f, 0.2f, 0.1f, {0, 0, 1}, {0, 0, 0}},
           {"Fe1", "FE", 0.2f, 0.6f, 0.7f, {0, 1, 0}, {0, 0, 0}}});
    qof::generate_p1_mcif(1, 0);
    std::vector<std::string> labels;
    for (const std::string& l : rows("abc1.mcif", "Fe1_"))
        if (l.find("1.0000", 50) != std::string::npos) labels.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(labels, (std::vector<std::string>{"Fe1_1", "Fe1_2", "Fe1_3", "Fe1_4"}));
    const cif_readers::outcome r = cif_readers::check(dir, {"abc1.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

} // namespace
