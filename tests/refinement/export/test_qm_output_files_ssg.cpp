// The exports of a superspace phase in qm_output_files: the atoms and
// moments of its supercell (the identity copy M0 + C cos + S sin of the
// internal coordinate, an inversion that reverses the internal coordinate
// and keeps M(-r) = M(r), the same with time reversal giving -M, a glide
// with an internal shift of half a period, non-magnetic atoms, standard
// uncertainties of refined and fixed parameters, more than six sets
// refused), and the viewer file against golden files (a general and a
// special position under the inversion with the colour, bond and type
// rules; a box typed after "#" with no magnetic atom and no set; MULTCELL,
// spherical amplitudes, time reversal, an envelope and a blank name), with
// the shared tolerance given back as it was found.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "export/QM_Output_Files.h"
#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "text_records/KRSL_Text_Records.h"
#include "refinement/superspace_phase_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qof = qm_output_files;
namespace ktr = krsl_text_records;

constexpr double twopi = 6.283185307179586;

class SuperspaceExports : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "abc";
    }
    std::vector<qof::p1_atom_type> copies() {
        const auto tl = qof::p1_translations(1, qof::p1_supercell(1, std::nullopt));
        return qof::p1_generated_atoms(1, 0, tl);
    }
    // The copy at position p (modulo the supercell m) made by the atom label.
    static const qof::p1_atom_type* at(const std::vector<qof::p1_atom_type>& c, std::array<double, 3> p,
                                       std::array<int, 3> m, std::size_t from = 0) {
        for (std::size_t i = from; i < c.size(); ++i) {
            bool same = true;
            for (std::size_t a = 0; a < 3; ++a) {
                const double d = (c[i].x[a] - p[a]) / m[a];
                same = same && std::fabs(d - std::nearbyint(d)) < 1e-4;
            }
            if (same) return &c[i];
        }
        return nullptr;
    }
};

const std::string ident = "x1,x2,x3,x4";

TEST_F(SuperspaceExports, IdentityCopiesCarryTheModulation) {
    superspace_phase(ident, {{0.0f, 0.0f, 0.25f}}, {{1}},
                     {{"Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, {0.5f, 0.0f, 0.0f}, {{1.0f, 0, 0, 0, 2.0f, 0}}}});
    ASSERT_EQ(qp::ssg(1).multip, 1);
    EXPECT_EQ(qof::p1_supercell(1, std::nullopt), (std::array<int, 3>{1, 1, 4}));
    const auto c = copies();
    ASSERT_EQ(c.size(), 4u);
    for (const auto& a : c) {
        const double th = twopi * 0.25 * a.x[2];
        EXPECT_NEAR(a.moment[0], 0.5 + std::cos(th), 1e-5) << a.x[2];
        EXPECT_NEAR(a.moment[1], 2.0 * std::sin(th), 1e-5) << a.x[2];
        EXPECT_EQ(a.moment[2], 0.0f);
        EXPECT_NEAR(a.modulus, std::hypot(a.moment[0], a.moment[1]), 1e-5);
        EXPECT_EQ(a.sigma[0], 0.0f); // nothing refined
        EXPECT_EQ(a.smodulus, 0.0f);
    }
    // An atom without a modulation keeps its moment; a non-magnetic atom has none.
    superspace_phase(ident, {{0.0f, 0.0f, 0.25f}}, {{1}},
                     {{"Fe1", "MFE3", {0.0f, 0.0f, 0.0f}, {0.0f, 1.5f, 0.0f}, {{0, 0, 0, 0, 0, 0}}},
                      {"O1", "O", {0.5f, 0.5f, 0.5f}, {}, {}, 0}});
    for (const auto& a : copies()) {
        EXPECT_NEAR(a.moment[1], a.label == "Fe1" ? 1.5f : 0.0f, 1e-6) << a.label;
        if (a.label == "O1") { EXPECT_EQ(a.modulus, 0.0f); }
    }
}

// The inversion reverses the internal coordinate (E = -1): the copies of
// -r carry the moment of r, the sine part reversed; with time reversal the
// opposite moment.
TEST_F(SuperspaceExports, InversionWithAndWithoutTimeReversal) {
    for (const bool primed : {false, true}) {
        superspace_phase(std::string("-x1,-x2,-x3,-x4") + (primed ? ",-1" : ""), {{0.0f, 0.0f, 0.25f}}, {{1}},
                         {{"Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, {0.3f, 0.0f, 0.0f}, {{1.0f, 0.5f, 0, 0, 2.0f, 0.7f}}}});
        ASSERT_EQ(qp::ssg(1).multip, 2);
        const auto c = copies();
        ASSERT_EQ(c.size(), 8u);
        const std::array<int, 3> m{1, 1, 4};
        int inverted = 0;
        for (const auto& a : c) {
            if (a.x[0] < 0.0f) {
                // The copy of the inversion: M0 + C cos(th) - S sin(th) at its own coordinate.
                ++inverted;
                const double th = twopi * 0.25 * a.x[2];
                const double f = primed ? -1.0 : 1.0;
                EXPECT_NEAR(a.moment[0], f * (0.3 + std::cos(th)), 1e-5);
                EXPECT_NEAR(a.moment[1], f * (0.5 * std::cos(th) - 2.0 * std::sin(th)), 1e-5);
                EXPECT_NEAR(a.moment[2], f * (-0.7 * std::sin(th)), 1e-5);
                continue;
            }
            const qof::p1_atom_type* b = at(c, {-a.x[0], -a.x[1], -a.x[2]}, m);
            ASSERT_NE(b, nullptr);
            for (std::size_t e = 0; e < 3; ++e)
                EXPECT_NEAR(b->moment[e], primed ? -a.moment[e] : a.moment[e], 1e-5) << primed << " " << e;
        }
        EXPECT_EQ(inverted, 4);
    }
}

// A glide whose internal translation is half a period: the copy carries
// M_g (M0 - the modulation at its own coordinate).
TEST_F(SuperspaceExports, GlideWithAHalfPeriodInternalShift) {
    superspace_phase("x1,-x2+1/2,x3,x4+1/2", {{0.0f, 0.0f, 0.25f}}, {{1}},
                     {{"Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, {0.2f, 0.4f, 0.0f}, {{1.0f, 0.5f, 0, 0, 0, 0.8f}}}});
    ASSERT_EQ(qp::ssg(1).multip, 2);
    const auto c = copies();
    ASSERT_EQ(c.size(), 8u);
    // M_g = det(R) R = -diag(1, -1, 1) = diag(-1, 1, -1).
    for (std::size_t i = 4; i < 8; ++i) {
        EXPECT_NEAR(c[i].x[1], 0.3f, 1e-6f);
        const double th = twopi * 0.25 * c[i].x[2];
        EXPECT_NEAR(c[i].moment[0], -(0.2 - std::cos(th)), 1e-5);
        EXPECT_NEAR(c[i].moment[1], 0.4 - 0.5 * std::cos(th), 1e-5);
        EXPECT_NEAR(c[i].moment[2], -(-0.8 * std::sin(th)), 1e-5);
    }
}

// Refined parameters give the copies standard uncertainties: sigma of M0
// and |cos| or |sin| of the internal coordinate times those of C and S.
TEST_F(SuperspaceExports, StandardUncertaintiesOfTheCopies) {
    superspace_phase(ident, {{0.0f, 0.0f, 0.25f}}, {{1}},
                     {{"Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, {0.5f, 0.0f, 0.0f}, {{1.0f, 0, 0, 0, 2.0f, 0}}}});
    qp::lp(1, 6) = 1;
    qp::lp(1, 21) = 2;
    qp::lp(1, 25) = 3;
    qp::svalx(1) = 0.03f;
    qp::svalx(2) = 0.04f;
    qp::svalx(3) = 0.05f;
    for (const auto& a : copies()) {
        const double th = twopi * 0.25 * a.x[2];
        EXPECT_NEAR(a.sigma[0], std::hypot(0.03, 0.04 * std::cos(th)), 1e-6);
        EXPECT_NEAR(a.sigma[1], std::fabs(0.05 * std::sin(th)), 1e-6);
        EXPECT_EQ(a.sigma[2], 0.0f);
        EXPECT_GT(a.smodulus, 0.0f);
    }
    qof::generate_p1_mcif(1, 0);
    const auto lines = file_lines("abc1.mcif");
    bool with_su = false;
    for (const auto& l : lines) with_su = with_su || (l.rfind("Fe1_1 ", 0) == 0 && l.find("(") != std::string::npos);
    EXPECT_TRUE(with_su);
}

TEST_F(SuperspaceExports, MoreThanSixSetsRefused) {
    std::vector<std::vector<int>> sets;
    for (int q = 1; q <= 7; ++q) sets.push_back({q});
    superspace_phase(ident, {{0.0f, 0.0f, 0.25f}}, sets, {{"Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, {0.5f, 0.0f, 0.0f}, {}}});
    ktr::open_unit(7, "listing.out", "replace", "rewind", "formatted", "write");
    catch_messages();
    qof::generate_p1_mcif(1, 0);
    EXPECT_FALSE(std::filesystem::exists("abc1.mcif"));
    EXPECT_NE(qof::studio_ssg_refusal(1).find("abc1.qst of phase 1 is not written: its 7 sets"), std::string::npos);
    ktr::close_unit(7);
    const auto l = file_lines("listing.out");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], " => The magnetic CIF in P1 of phase 1 is not written: its 7 sets of modulation coefficients are "
                    "more than the 6 it takes");
    superspace_phase(ident, {{0.0f, 0.0f, 0.25f}}, {{1}, {2}, {3}, {4}}, {});
    EXPECT_TRUE(qof::studio_ssg_refusal(1).empty());
}

// ---- the viewer file against golden files ---------------------------------------------------

class SuperspaceViewer : public SuperspaceExports {
protected:
    void expect_golden(const std::string& name) {
        krsl_math_general::set_epsg_sp(2.0e-4f);
        ASSERT_EQ(ktr::open_unit(131, "abc1.qst", "replace", "rewind", "formatted", "write"), 0);
        qof::write_qm_studio_ssg(1, 0, 131);
        ktr::close_unit(131);
        EXPECT_FLOAT_EQ(krsl_math_general::epss, 2.0e-4f); // given back as found
        krsl_math_general::set_epsg_default();
        const auto got = file_lines("abc1.qst");
        const auto want = krsl_test::lines_of(krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/ssg_viewer/" + name));
        ASSERT_EQ(got.size(), want.size()) << name;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << name << " record " << i + 1;
    }
};

// A general position gives two MATOM cards, the origin one (its image
// differs by no lattice vector); COLOR red and DARKGREEN, a bond text
// without "#", types FE, O2- and MFE3; the inversion conjugates the set.
TEST_F(SuperspaceViewer, InversionColoursBondsAndTypes) {
    superspace_phase("-x1,-x2,-x3,-x4", {{0.0f, 0.0f, 0.3f}}, {{1}},
                     {{"Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, {0.5f, 0.0f, 0.0f}, {{1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f}},
                       1, "# COLOR red"},
                      {"Fe2", "MFE3", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {{0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f}},
                       3, "# COLOR DARKGREEN"},
                      {"Fe3", "FE", {0.5f, 0.5f, 0.0f}, {}, {}, 0, "BOND Fe3 O1 1.8 2.2"},
                      {"O1", "O2-", {0.25f, 0.0f, 0.5f}, {}, {}, 0, "# COLOR red 2"}});
    qp::mspg(1).bns_symbol = "P-1";
    expect_golden("inversion_colours.qst");
}

// A box typed directly after "#": the CELL card ends with its two blanks,
// the user's box follows; a phase without magnetic atoms and sets.
TEST_F(SuperspaceViewer, UserBoxNoMagneticAtoms) {
    superspace_phase(ident, {{0.0f, 0.0f, 0.3f}}, {}, {{"O1", "O", {0.25f, 0.0f, 0.5f}, {}, {}, 0, ""}});
    qp::cel_info(1) = "#BOX -0.2 1.2 -0.2 1.2 -0.2 1.2";
    expect_golden("user_box.qst");
}

// MULTCELL after "#": the text before it on the CELL card, the fixed box;
// spherical amplitudes (Jbt -7), a time-reversed operator, an envelope on
// the first magnetic atom kept by the second, a blank phase name, a
// centred lattice letter.
TEST_F(SuperspaceViewer, MultcellSphericalEnvelope) {
    superspace_phase("x1+1/2,x2+1/2,x3,x4,-1", {{0.0f, 0.0f, 0.25f}}, {{1}},
                     {{"Mn1", "MMN2", {0.1f, 0.2f, 0.3f}, {2.0f, 30.0f, 90.0f}, {{1.0f, 0.0f, 90.0f, 1.0f, 90.0f, 90.0f}},
                       1, "ENVELOP 0.5 0.5"},
                      {"Mn2", "MMN2", {0.6f, 0.2f, 0.3f}, {1.0f, 0.0f, 0.0f}, {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
                       1, "# COLOR GOLD"}},
                     {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f}, "C 1");
    qp::jbt(1) = -7;
    qp::phsnm(1) = "";
    qp::cel_info(1) = "# DISPLAY NONE MULTCELL 2 1 1";
    expect_golden("multcell_spherical.qst");
}

} // namespace

namespace {
// A centring with half a period of internal shift under the lattice letter
// C: the copies at r + (1/2, 1/2, 0) + l carry the modulation half a period
// on, -C cos(2 pi k.p), as the centring operator of the group gives them and
// as the magnetic CIF in P1 lists; each position once.
TEST_F(SuperspaceExports, CentringWithAnInternalShift) {
    superspace_phase("x1+1/2,x2+1/2,x3,x4+1/2", {{0.0f, 0.0f, 0.25f}}, {{1}},
                     {{"Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, {0.0f, 0.0f, 0.0f}, {{1.0f, 0, 0, 0, 0, 0}}}},
                     {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f}, "C 1");
    ASSERT_EQ(qp::ssg(1).multip, 2);
    const std::array<int, 3> m = qof::p1_supercell(1, std::nullopt);
    ASSERT_EQ(m[2], 4);
    const auto c = copies();
    EXPECT_EQ(c.size(), 8u);
    for (int l = 0; l < 4; ++l)
        for (const bool centred : {false, true}) {
            const std::array<double, 3> p = {centred ? 0.6 : 0.1, centred ? 0.7 : 0.2, 0.3 + l};
            const qof::p1_atom_type* a = at(c, p, m);
            ASSERT_NE(a, nullptr) << l << centred;
            const double v = std::cos(twopi * 0.25 * p[2]);
            EXPECT_NEAR(a->moment[0], centred ? -v : v, 1e-5) << l << centred;
        }
    // Without the centring among its operators the letter's vector makes the copies.
    superspace_phase(ident, {{0.0f, 0.0f, 0.25f}}, {{1}},
                     {{"Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, {0.0f, 0.0f, 0.0f}, {{1.0f, 0, 0, 0, 0, 0}}}},
                     {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f}, "C 1");
    const auto d = copies();
    EXPECT_EQ(d.size(), 8u);
    const qof::p1_atom_type* a = at(d, {0.6, 0.7, 0.3}, m);
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a->moment[0], std::cos(twopi * 0.25 * 0.3), 1e-5);
}
} // namespace
