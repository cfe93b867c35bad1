// The atom-coordinates file of a phase: the images of the atoms under the
// operators of the phase (distinct images, the image before reduction for
// label records, the copies by the centre and the centring translations),
// the moments and phases of a magnetic phase carried by the magnetic
// matrices, the conical description, the keyword records, the group of a
// centrosymmetric magnetic phase built for the file alone, and the two
// failures the writer reports.  Whole files are compared with golden files
// whose numbers are checked here one by one where they can be derived.  The
// golden files of the label, keyword and centrosymmetric magnetic records
// are written by gfortran (tools/gen_atom_file_gfortran.f90) with the
// Fortran formats of the records; those of the conical and polar-angle
// moments come from the writer (KRSL_WRITE_GOLDEN) and are checked here.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "export/QM_Util_Out_Atm.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;

class AtomFile : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "atm";
        qi::file_error = false;
        qi::output_failed = false;
        for (int p = 1; p <= qp::NPHT; ++p) {
            qp::nvk(p) = 0;
            qp::genk(p) = " ";
            qp::icet(p) = 1;
            qp::jdist(p) = 1;
            for (int k = 1; k <= 4; ++k)
                for (int c = 1; c <= 3; ++c) qp::pvk(p, k, c) = 0.0f;
            for (int r = 1; r <= qp::NMAGM; ++r)
                for (int j = 1; j <= qp::N_EQ; ++j) {
                    qp::mvec(p, r, j) = 0;
                    qp::pmag(p, r, j) = 0.0f;
                }
        }
    }
    static void cell(int p, std::array<float, 3> abc, std::array<float, 3> ang) {
        krsl_crystal_metrics::set_crystal_cell({abc[0], abc[1], abc[2]}, {ang[0], ang[1], ang[2]}, qp::cellp(p));
    }
    // Phase p in the group of the symbol.
    static void phase(int p, const char* symbol, int jbt, int jdi) {
        symm::set_spacegroup(symbol, qp::spgr(p));
        ASSERT_FALSE(symm::err_symm) << symbol;
        qp::symb(p) = symbol;
        qp::jbt(p) = jbt;
        qp::jdist(p) = jdi;
        qp::icet(p) = qp::spgr(p).centred == 2 ? 2 : 1;
    }
    // Phase p given by a fixed list of operators (as the control file gives
    // those of a magnetic phase), centric when cen.
    static void fixed_phase(int p, const char* symbol, std::vector<std::string> ops, bool cen, int jbt, int jdi) {
        std::vector<ktr::fstring<80>> gen(ops.begin(), ops.end());
        symm::set_spacegroup(symbol, qp::spgr(p), ktr::ctext_array_view(gen.data(), static_cast<int>(gen.size())),
                             static_cast<int>(gen.size()), "FIX");
        ASSERT_FALSE(symm::err_symm) << symm::err_symm_mess.trimmed();
        qp::symb(p) = symbol;
        qp::jbt(p) = jbt;
        qp::jdist(p) = jdi;
        qp::icet(p) = cen ? 2 : 1;
    }
    static void atom(int g, const char* label, const char* type, std::array<float, 3> x, float b = 0.5f) {
        for (int s = 1; s <= qp::NAT_P; ++s) qp::xl(g, s) = qp::a(g, s) = 0.0f;
        for (int c = 1; c <= 3; ++c) qp::xl(g, c) = x[static_cast<std::size_t>(c - 1)];
        qp::xl(g, 4) = b;
        qp::atext(g) = label;
        qp::ntyp(g) = type;
        qp::n_t(g) = 1;
        qp::ikv(g) = 0;
        qp::imagr(g) = 0;
    }
    std::vector<std::string> written(int p, int off = 0) {
        qm_util_out::atomcor(p, off);
        return file_lines("atm" + std::to_string(p) + ".atm");
    }
    // The file compared with tests/fixtures/atom_file/<name>; with
    // KRSL_WRITE_GOLDEN set the golden file is written instead.
    void golden(const std::vector<std::string>& lines, const std::string& name) {
        const std::string file = std::string(KRSL_FIXTURE_DIR) + "/atom_file/" + name;
        if (std::getenv("KRSL_WRITE_GOLDEN")) {
            std::ofstream out(file);
            for (const std::string& l : lines) out << l << '\n';
            return;
        }
        std::ifstream in(file);
        ASSERT_TRUE(in.good()) << file;
        std::vector<std::string> want;
        for (std::string l; std::getline(in, l);) want.push_back(l);
        EXPECT_EQ(lines, want) << name;
    }
    static std::vector<float> numbers(const std::string& line, std::size_t from) {
        std::istringstream in(line.substr(from));
        std::vector<float> v;
        for (float x; in >> x;) v.push_back(x);
        return v;
    }
};

// Label records of a non-magnetic phase, Jdi 1: one per distinct operator
// image, the image before reduction; Jdi 2: the copies by the centre and the
// centring translations too, numbered on, as many as the multiplicity of
// the site.
TEST_F(AtomFile, LabelRecordsOfANonMagneticPhase) {
    cell(1, {5.0f, 6.0f, 7.0f}, {90.0f, 101.0f, 90.0f});
    struct case_type {
        const char* symbol;
        int jdi;
        std::array<float, 3> x;
        int records; // label records expected
        const char* file;
    };
    const case_type cases[] = {
        // P 21/c without the centre: the four operators give four images.
        {"P 1 21/c 1", 1, {-0.25f, 0.2f, 0.3f}, 2, "p21c_jdi1.atm"},
        {"P 1 21/c 1", 2, {-0.25f, 0.2f, 0.3f}, 4, "p21c_jdi2.atm"},
        // C 2/c: the general position (8) and the site 4e (0, y, 1/4).
        {"C 1 2/c 1", 2, {0.1f, 0.2f, 0.3f}, 8, "c2c_general_jdi2.atm"},
        {"C 1 2/c 1", -2, {0.0f, 0.3f, 0.25f}, 4, "c2c_4e_jdi-2.atm"},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " Jdi " + std::to_string(c.jdi));
        phase(1, c.symbol, 0, c.jdi);
        qp::natom(1) = 1;
        atom(1, "Fe12ab", "FE", c.x);
        const std::vector<std::string> lines = written(1);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "TITLE  Atom coordinates of phase no:  1");
        EXPECT_EQ(lines[1].substr(0, 16), "CELL    5.000000");
        EXPECT_EQ(lines[2], "SPGR " + std::string(qp::symb(1).view()));
        ASSERT_EQ(static_cast<int>(lines.size()) - 3, c.records);
        if (c.jdi == 2 || c.jdi == -2) {
            EXPECT_EQ(c.records, symm::get_multip_pos_crys(krsl_math_3d::vec3_sp{c.x[0], c.x[1], c.x[2]}, qp::spgr(1)));
        }
        for (int r = 1; r <= c.records; ++r) {
            const std::string& l = lines[static_cast<std::size_t>(2 + r)];
            // The label is cut to 8 characters: "Fe12ab_1", "Fe12ab_9", "Fe12ab_1" of 10.
            EXPECT_EQ(l.substr(0, 8), "Fe12ab_" + std::to_string(r).substr(0, 1));
            const std::vector<float> x = numbers(l, 9);
            ASSERT_EQ(x.size(), 3u);
        }
        if (c.jdi == 1) {
            EXPECT_EQ(lines[3], "Fe12ab_1 -0.25000 0.20000 0.30000"); // not reduced
        }
        golden(lines, c.file);
    }
}

// Jdi 2 lists every position of the cell once: the sites of the cctbx
// fixture (tools/gen_atom_file_orbits.py), compared as sets reduced into
// [0, 1).
TEST_F(AtomFile, PositionsOfTheCellAgreeWithCctbx) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/atom_file/orbits_cctbx.txt");
    ASSERT_TRUE(in.good());
    cell(1, {5.0f, 5.0f, 7.0f}, {90.0f, 90.0f, 90.0f});
    int sites = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("SITE ", 0) != 0) continue;
        const std::size_t b1 = line.find('|'), b2 = line.rfind('|');
        std::string symbol = line.substr(5, b1 - 5);
        if (symbol == "R -3 c :H") symbol = "R -3 c";
        if (symbol == "I 41/a m d :2") symbol = "I 41/a m d:2";
        std::istringstream xs(line.substr(b1 + 1, b2 - b1 - 1));
        std::array<float, 3> x{};
        xs >> x[0] >> x[1] >> x[2];
        const int count = std::stoi(line.substr(b2 + 1));
        std::vector<std::array<float, 3>> want;
        for (int k = 0; k < count; ++k) {
            std::array<float, 3> p{};
            in >> p[0] >> p[1] >> p[2];
            want.push_back(p);
        }
        SCOPED_TRACE(line);
        phase(1, symbol.c_str(), 0, 2);
        qp::natom(1) = 1;
        atom(1, "X", "X", x);
        const std::vector<std::string> lines = written(1);
        ASSERT_EQ(static_cast<int>(lines.size()) - 3, count);
        for (std::size_t r = 3; r < lines.size(); ++r) {
            std::vector<float> p = numbers(lines[r], 9);
            ASSERT_EQ(p.size(), 3u) << lines[r];
            bool found = false;
            for (const auto& w : want) {
                bool same = true;
                for (int c = 0; c < 3; ++c) {
                    const float d = p[static_cast<std::size_t>(c)] - w[static_cast<std::size_t>(c)];
                    same = same && std::fabs(d - std::nearbyint(d)) < 2e-4f;
                }
                found = found || same;
            }
            EXPECT_TRUE(found) << lines[r];
        }
        ++sites;
    }
    EXPECT_EQ(sites, 8);
}

// The distinct images before reduction: images that differ by a lattice
// translation count apart, those that coincide are dropped.
TEST_F(AtomFile, DistinctImagesBeforeReduction) {
    cell(1, {4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f});
    phase(1, "P m -3 m", 0, 1);
    qp::natom(1) = 3;
    atom(1, "O", "O", {0.5f, 0.0f, 0.0f});
    atom(2, "Ti", "TI", {0.5f, 0.5f, 0.5f});
    atom(3, "Sr", "SR", {0.0f, 0.0f, 0.0f});
    const std::vector<std::string> lines = written(1);
    // The distinct images R x + t of the operators of the reduced set,
    // counted apart when they differ by a lattice translation.
    const auto& g = qp::spgr(1);
    auto distinct = [&](std::array<float, 3> x) {
        std::vector<std::array<float, 3>> seen;
        for (int j = 1; j <= g.numops; ++j) {
            std::array<float, 3> p{};
            for (int i = 0; i < 3; ++i) {
                p[i] = g.operators(j).tr(i + 1);
                for (int k = 0; k < 3; ++k) p[i] += g.operators(j).rot(i + 1, k + 1) * x[k];
            }
            bool again = false;
            for (const auto& q : seen)
                again = again || (std::fabs(q[0] - p[0]) < 1e-4f && std::fabs(q[1] - p[1]) < 1e-4f &&
                                  std::fabs(q[2] - p[2]) < 1e-4f);
            if (!again) seen.push_back(p);
        }
        return seen.size();
    };
    const std::size_t no = distinct({0.5f, 0.0f, 0.0f}), nti = distinct({0.5f, 0.5f, 0.5f});
    EXPECT_GT(no, 3u); // the three axes, and both signs of some
    std::string all;
    for (const std::string& l : lines) all += l + "|\n";
    ASSERT_EQ(lines.size(), 3u + no + nti + 1u) << all;
    for (std::size_t k = 0; k < no; ++k) {
        EXPECT_EQ(lines[3 + k].substr(0, 4), "O_" + std::to_string(k + 1) + " ");
    }
    EXPECT_EQ(lines[3 + no], "Ti_1      0.50000 0.50000 0.50000");
    EXPECT_EQ(lines.back(), "Sr_1      0.00000 0.00000 0.00000");
}

// Keyword records of a non-magnetic phase (Jdi -1): "ATOM " with the
// reduced position, and a "MK_P " line without moment.
TEST_F(AtomFile, KeywordRecordsOfANonMagneticPhase) {
    cell(1, {5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f});
    phase(1, "P 21 21 21", 0, -1);
    qp::natom(1) = 1;
    atom(1, "Cu", "CU", {0.1f, 0.2f, 0.3f}, 0.7f);
    const std::vector<std::string> lines = written(1);
    ASSERT_EQ(lines.size(), 3u + 8u);
    EXPECT_EQ(lines[3], "ATOM Cu          0.10000     0.20000     0.30000     0.70000     1.00000     CU  ");
    EXPECT_EQ(lines[4], "MK_P   1        0.000       0.000       0.000       0.000       0.000       0.000     0.00000");
    // Every position reduced into [0, 1).
    for (std::size_t k = 3; k < lines.size(); k += 2)
        for (int c = 0; c < 3; ++c) {
            const float v = numbers(lines[k], 12)[static_cast<std::size_t>(c)];
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 1.0f);
        }
    golden(lines, "p212121_jdi-1.atm");
}

// A centrosymmetric magnetic phase: the operators of the phase with
// -x,-y,-z, each image with the magnetic matrix and phase of the operator
// it comes from and the phase shift T.k of its reduction.  The phase keeps
// its own group and magnetic codes.
TEST_F(AtomFile, CentrosymmetricMagneticPhaseKeepsItsGroup) {
    cell(1, {5.0f, 6.0f, 7.0f}, {90.0f, 90.0f, 90.0f});
    fixed_phase(1, "P 1 2/m 1", {"x,y,z", "-x,y,-z"}, true, 1, 2);
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 1) = 0.5f;
    qp::pvk(1, 1, 3) = 0.25f;
    qp::mvec(1, 1, 1) = 1;  // identity
    qp::mvec(1, 1, 2) = -3; // minus the two-fold axis along b
    qp::pmag(1, 1, 2) = 0.125f;
    qp::natom(1) = 1;
    atom(1, "Mn1", "MMN2", {0.1f, 0.2f, 0.3f});
    qp::imagr(1) = 1;
    qp::ikv(1) = 1;
    qp::xl(1, 6) = 1.0f;
    qp::xl(1, 7) = 2.0f;
    qp::xl(1, 8) = 3.0f;
    qp::xl(1, 12) = 0.05f;
    qp::a(1, 6) = 21.0f;
    const symm::space_group_type before = qp::spgr(1);
    const std::vector<std::string> lines = written(1);
    EXPECT_EQ(qp::spgr(1).multiplicity, before.multiplicity);
    EXPECT_EQ(qp::spgr(1).numops, before.numops);
    EXPECT_TRUE(symm::spgr_equal(qp::spgr(1), before));
    for (int j = 3; j <= 4; ++j) EXPECT_EQ(qp::mvec(1, 1, j), 0);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[3], "JBTV   1");
    EXPECT_EQ(lines[4], "VECK   1");
    EXPECT_EQ(lines[5], "Vk_1   0.50000  0.00000  0.25000     MAG           ");
    // Four operators, four records of four lines.
    ASSERT_EQ(lines.size(), 6u + 16u);
    std::vector<std::array<float, 3>> pos, mom;
    std::vector<float> phases;
    for (int r = 0; r < 4; ++r) {
        const std::string& l1 = lines[static_cast<std::size_t>(6 + 4 * r)];
        EXPECT_EQ(l1.substr(0, 16), "Mn1    MMN2  1  ");
        const std::vector<float> v1 = numbers(l1, 18);
        ASSERT_EQ(v1.size(), 8u);
        pos.push_back({v1[0], v1[1], v1[2]});
        mom.push_back({v1[5], v1[6], v1[7]});
        const std::vector<float> v3 = numbers(lines[static_cast<std::size_t>(8 + 4 * r)], 0);
        ASSERT_EQ(v3.size(), 7u);
        phases.push_back(v3[6]);
        EXPECT_EQ(numbers(lines[static_cast<std::size_t>(7 + 4 * r)], 0)[5], 21.0f);
    }
    // Each image, its moment and phase: x,y,z; -x,y,-z (shifted by (1, 0, 1));
    // and their inversion partners, with the same matrices and phases.
    struct image {
        std::array<float, 3> x, m;
        float phi;
    };
    const image want[] = {
        {{0.1f, 0.2f, 0.3f}, {1, 2, 3}, 0.05f},
        {{0.9f, 0.2f, 0.7f}, {1, -2, 3}, 0.05f + 0.5f + 0.25f + 0.125f},
        {{0.9f, 0.8f, 0.7f}, {1, 2, 3}, 0.05f + 0.5f + 0.25f},
        {{0.1f, 0.8f, 0.3f}, {1, -2, 3}, 0.05f + 0.125f},
    };
    for (const image& w : want) {
        bool found = false;
        for (std::size_t r = 0; r < pos.size() && !found; ++r) {
            bool same = true;
            for (int c = 0; c < 3; ++c) same = same && std::fabs(pos[r][c] - w.x[c]) < 1e-4f;
            if (!same) continue;
            found = true;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(mom[r][c], w.m[c], 1e-3f);
            EXPECT_NEAR(phases[r], w.phi, 1e-4f);
        }
        EXPECT_TRUE(found) << w.x[0] << " " << w.x[1] << " " << w.x[2];
    }
    golden(lines, "p2m_magnetic_jdi2.atm");
}

// Keyword records of a magnetic phase (Jdi -1): "ATOM " and "MK_P " for an
// atom of vector 1, a "MK_P " line alone for an atom of vector 2; an atom
// without magnetic set keeps its moment; Jbt -1 moments from polar angles.
TEST_F(AtomFile, KeywordRecordsOfAMagneticPhase) {
    cell(1, {4.0f, 4.0f, 8.0f}, {90.0f, 90.0f, 120.0f});
    fixed_phase(1, "P 3", {"x,y,z", "-y,x-y,z", "-x+y,-x,z"}, false, -1, -1);
    qp::nvk(1) = 2;
    qp::pvk(1, 1, 3) = 0.5f;
    qp::pvk(1, 2, 1) = 1.0f / 3.0f;
    qp::natom(1) = 2;
    atom(1, "Co", "MCO2", {0.0f, 0.0f, 0.0f});
    atom(2, "Co", "MCO2", {0.0f, 0.0f, 0.0f});
    qp::ikv(1) = 1;
    qp::ikv(2) = 2;
    // 2 mu_B along the Cartesian x, 1 mu_B along the Cartesian y.
    qp::xl(1, 6) = 2.0f;
    qp::xl(1, 7) = 0.0f;
    qp::xl(1, 8) = 90.0f;
    qp::xl(2, 6) = 1.0f;
    qp::xl(2, 7) = 90.0f;
    qp::xl(2, 8) = 90.0f;
    const std::vector<std::string> lines = written(1);
    // The site at the origin: one image per atom.
    ASSERT_EQ(lines.size(), 3u + 4u + 2u + 1u);
    EXPECT_EQ(lines[7], "ATOM Co          0.00000     0.00000     0.00000     0.50000     1.00000     MCO2");
    EXPECT_EQ(lines[9].substr(0, 8), "MK_P   2");
    // The components along the cell axes, converted back to the Cartesian frame.
    const auto& cp = qp::cellp(1);
    const float abc[3] = {4.0f, 4.0f, 8.0f};
    const std::array<float, 3> want[2] = {{2.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    for (int g = 0; g < 2; ++g) {
        const std::vector<float> m = numbers(lines[static_cast<std::size_t>(8 + g)], 8);
        ASSERT_EQ(m.size(), 7u);
        for (int i = 0; i < 3; ++i) {
            float c = 0.0f;
            for (int j = 0; j < 3; ++j) c += cp.Cr_Orth_cel(i + 1, j + 1) * m[static_cast<std::size_t>(j)] / abc[j];
            EXPECT_NEAR(c, want[g][static_cast<std::size_t>(i)], 2e-3f);
        }
    }
    golden(lines, "p3_magnetic_jdi-1.atm");
}

// Conical phases: Jbt 5 one pass per atom; Jbt -5 every image the same,
// one record per atom; the ferromagnetic component of Irf 0 as vector 1.
// The moments are components along the cell axes of the Cartesian cone
// vectors: on a monoclinic cell, converted back, the rotating part has the
// length m sin(theta) and lies perpendicular to the cone axis.
TEST_F(AtomFile, ConicalPhases) {
    cell(1, {5.0f, 6.0f, 9.0f}, {90.0f, 110.0f, 90.0f});
    for (int jbt : {5, -5}) {
        SCOPED_TRACE("Jbt " + std::to_string(jbt));
        phase(1, "P 1 21/c 1", jbt, -1);
        qp::irf(1, 1) = 0;
        qp::nvk(1) = 3;
        qp::pvk(1, 1, 2) = 0.2f;
        qp::natom(1) = 2;
        atom(1, "Cr1", "MCR3", {0.1f, 0.2f, 0.3f});
        atom(2, "Cr2", "MCR3", {0.6f, 0.2f, 0.3f});
        for (int g = 1; g <= 2; ++g) {
            qp::xl(g, 6) = 3.0f;  // length
            qp::xl(g, 7) = 60.0f; // cone angle
            qp::xl(g, 8) = 0.1f * g;
        }
        qp::xl(1, 9) = 30.0f;  // azimuth of the cone axis
        qp::xl(1, 10) = 50.0f; // polar angle
        const std::vector<std::string> lines = written(1);
        ASSERT_GE(lines.size(), 7u);
        EXPECT_EQ(lines[4], "VECK   4");
        EXPECT_EQ(lines[5], "Vk_1   0.00000  0.00000  0.00000");
        EXPECT_EQ(lines[6], "Vk_2   0.00000  0.20000  0.00000");
        ASSERT_EQ(lines.size(), 7u + 2u * 3u);
        const auto& cp = qp::cellp(1);
        const float abc[3] = {5.0f, 6.0f, 9.0f};
        auto cartesian = [&](const std::vector<float>& v, std::size_t at) {
            std::array<float, 3> c{};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) c[i] += cp.Cr_Orth_cel(i + 1, j + 1) * v[at + j] / abc[j];
            return c;
        };
        const float d2r = 0.017453292f;
        const std::array<float, 3> axis{std::cos(30 * d2r) * std::sin(50 * d2r), std::sin(30 * d2r) * std::sin(50 * d2r),
                                        std::cos(50 * d2r)};
        for (int g = 0; g < 2; ++g) {
            EXPECT_EQ(lines[static_cast<std::size_t>(7 + 3 * g)].substr(0, 8), g == 0 ? "ATOM Cr1" : "ATOM Cr2");
            const std::vector<float> f = numbers(lines[static_cast<std::size_t>(8 + 3 * g)], 8);
            const std::vector<float> r = numbers(lines[static_cast<std::size_t>(9 + 3 * g)], 8);
            ASSERT_EQ(f.size(), 7u);
            ASSERT_EQ(r.size(), 7u);
            const auto fc = cartesian(f, 0), rc = cartesian(r, 0), ic = cartesian(r, 3);
            float lf = 0, lr = 0, li = 0, dot = 0, dotf = 0;
            for (int i = 0; i < 3; ++i) {
                lf += fc[i] * fc[i];
                lr += rc[i] * rc[i];
                li += ic[i] * ic[i];
                dot += rc[i] * axis[i] + ic[i] * axis[i];
                dotf += fc[i] * axis[i];
            }
            EXPECT_NEAR(std::sqrt(lf), 1.5f, 2e-3f);                    // m cos(60)
            EXPECT_NEAR(std::sqrt(lr), 3.0f * std::sqrt(0.75f), 2e-3f); // m sin(60)
            EXPECT_NEAR(std::sqrt(li), 3.0f * std::sqrt(0.75f), 2e-3f);
            EXPECT_NEAR(dot, 0.0f, 2e-3f);
            EXPECT_NEAR(dotf, 1.5f, 2e-3f);
            // phi = xl 12 + xl 8 - q.k with q the atom's own position.
            EXPECT_NEAR(r[6], 0.1f * (g + 1) - 0.2f * 0.2f, 1e-4f);
        }
        golden(lines, jbt == 5 ? "conical_jbt5_jdi-1.atm" : "conical_jbt-5_jdi-1.atm");
    }
}

// A conical phase written as magnetic records (Jdi 1), and a phase without
// atoms: the header alone.
TEST_F(AtomFile, ConicalRecordsAndAPhaseWithoutAtoms) {
    cell(1, {5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f});
    phase(1, "P 4/m m m", 5, 1);
    qp::irf(1, 1) = 1;
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 3) = 0.1f;
    qp::natom(1) = 1;
    atom(1, "Fe", "MFE3", {0.5f, 0.5f, 0.25f});
    qp::xl(1, 6) = 2.0f;
    qp::xl(1, 7) = 90.0f;
    const std::vector<std::string> lines = written(1);
    ASSERT_EQ(lines.size(), 6u + 4u);
    EXPECT_EQ(lines[5], "Vk_1   0.00000  0.00000  0.10000     MAG           ");
    golden(lines, "conical_jbt5_jdi1.atm");
    qp::natom(1) = 0;
    EXPECT_EQ(written(1).size(), 6u);
}

// Jbt 10: Jdi 1 lists the atoms of kind 1 and 3 only; Jdi 2 writes the
// phase as a non-magnetic one.
TEST_F(AtomFile, NuclearAndMagneticPhaseByJdi) {
    cell(1, {5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f});
    phase(1, "P -1", 10, 1);
    qp::natom(1) = 2;
    atom(1, "Ni", "MNI2", {0.1f, 0.2f, 0.3f});
    atom(2, "O", "O", {0.3f, 0.2f, 0.1f});
    qp::n_t(2) = 0;
    std::vector<std::string> lines = written(1);
    ASSERT_EQ(lines.size(), 5u + 2u * 4u); // Ni only, by x,y,z and -x,-y,-z
    EXPECT_EQ(lines[5].substr(0, 3), "Ni ");
    EXPECT_EQ(lines[9].substr(0, 3), "Ni ");
    qp::jdist(1) = 2;
    lines = written(1);
    std::string all;
    for (const std::string& l : lines) all += l + "|\n";
    ASSERT_EQ(lines.size(), 3u + 2u + 2u) << all;
    EXPECT_EQ(lines[5], "O_1       0.30000 0.20000 0.10000");
}

// The failures: a file that cannot be opened is reported and marks the run;
// operators that make no group with -x,-y,-z are reported and the file
// lists the images of the phase's own operators.
TEST_F(AtomFile, FailuresAreReported) {
    catch_messages();
    cell(1, {5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f});
    phase(1, "P 1", 0, 1);
    qp::natom(1) = 1;
    atom(1, "Zn", "ZN", {0.1f, 0.2f, 0.3f});
    qi::filenam = "no_such_folder/atm";
    qm_util_out::atomcor(1, 0);
    EXPECT_TRUE(qi::output_failed);
    EXPECT_FALSE(std::filesystem::exists(path("no_such_folder")));

    qi::filenam = "atm";
    qi::output_failed = false;
    fixed_phase(1, "P 1", {"x,y,z"}, true, 1, 1);
    qp::spgr(1).op_symbols(1) = "nonsense"; // no operator text
    qp::natom(1) = 1;
    atom(1, "Zn", "MZN2", {0.1f, 0.2f, 0.3f});
    const std::vector<std::string> lines = written(1);
    EXPECT_FALSE(qi::output_failed);
    ASSERT_EQ(lines.size(), 5u + 4u); // the identity alone
    const std::vector<std::string> m = messages();
    bool open_named = false, group_named = false;
    for (const std::string& l : m) {
        if (l.find("The atom file of phase 1 is not written") != std::string::npos &&
            l.find("no_such_folder/atm1.atm") != std::string::npos)
            open_named = true;
        if (l.find("Atom file of phase 1: its operators with -x,-y,-z make no group") != std::string::npos)
            group_named = true;
    }
    EXPECT_TRUE(open_named);
    EXPECT_TRUE(group_named);
}

} // namespace
