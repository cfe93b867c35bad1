// Site constraints on atom positions: the codes of x, y, z of atoms on the
// special positions of a few groups, with the factors -1, 2 and 1/2 of
// hexagonal and diagonal mirrors, and the numbers handed out for codes with
// a multiplier and no number.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "library/test_support.h"

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "codes/QM_Codes.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
using krsl_math_3d::vec3_sp;

TEST(AtomPositionConstraints, SpecialPositions) {
    struct row {
        const char* group;
        vec3_sp x, codes;
        int maxcode;
        vec3_sp expected;
        int maxcode_after;
    };
    const row rows[] = {
        {"P 1", {0.1f, 0.2f, 0.3f}, {1.0f, 0.0f, 0.5f}, 7, {81.0f, 0.0f, 90.5f}, 9},    // general position
        {"P -1", {0.0f, 0.0f, 0.0f}, {21.0f, 31.0f, 41.0f}, 4, {0.0f, 0.0f, 0.0f}, 4},  // inversion centre
        {"P -1", {0.5f, 0.0f, 1.5f}, {21.0f, 31.0f, 41.0f}, 4, {0.0f, 0.0f, 0.0f}, 4},  // one outside the cell
        {"P m -3 m", {0.1f, 0.1f, 0.1f}, {21.0f, 31.0f, 41.0f}, 4, {21.0f, 21.0f, 21.0f}, 4}, // x,x,x
        {"P m -3 m", {0.1f, 0.1f, 0.1f}, {1.0f, 1.0f, 1.0f}, 7, {81.0f, 81.0f, 81.0f}, 10},
        {"P m -3 m", {0.1f, 0.1f, 0.1f}, {0.0f, 31.0f, 41.0f}, 4, {0.0f, 0.0f, 0.0f}, 4},
        {"P -3 m 1", {0.1f, -0.1f, 0.3f}, {21.0f, 31.0f, 41.0f}, 4, {21.0f, -21.0f, 41.0f}, 4}, // x,-x,z
        {"P 6/m m m", {0.1f, 0.2f, 0.3f}, {21.0f, 31.0f, 41.0f}, 4, {21.0f, 22.0f, 41.0f}, 4},  // x,2x,z
        {"P 6/m m m", {0.2f, 0.1f, 0.3f}, {21.0f, 31.0f, 41.0f}, 4, {21.0f, 20.5f, 41.0f}, 4},  // 2x,x,z
        {"P m -3 m", {0.0f, 0.2f, -0.2f}, {0.0f, 31.0f, 41.0f}, 4, {0.0f, 31.0f, -31.0f}, 4},   // 0,y,-y
        // x,y,y: z follows y, or the refinement would break the mirror
        {"P m -3 m", {0.1f, 0.2f, 0.2f}, {21.0f, 31.0f, 41.0f}, 4, {21.0f, 31.0f, 31.0f}, 4},
        {"P m -3 m", {0.1f, 0.2f, 0.2f}, {21.0f, 0.0f, 41.0f}, 4, {21.0f, 0.0f, 0.0f}, 4},
    };
    for (const row& r : rows) {
        symm::space_group_type g;
        symm::set_spacegroup(r.group, g);
        vec3_sp codes = r.codes;
        int maxcode = r.maxcode;
        quelmark_codes::get_atompos_ctr(r.x, g, maxcode, codes);
        const std::string where = std::string(r.group) + " at " + std::to_string(r.x(1)) + "," +
                                  std::to_string(r.x(2)) + "," + std::to_string(r.x(3));
        for (long i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(codes(i), r.expected(i)) << where << " coordinate " << i;
        EXPECT_EQ(maxcode, r.maxcode_after) << where;
    }
}

} // namespace

namespace {

// At a representative point of every special Wyckoff position of the 230
// standard settings, shifts along the constrained codes keep the atom on its
// site: R d = d for every rotation R of the stabiliser, and there are as
// many parameters as the site has free directions (the rank of the mean of
// the rotations of the stabiliser).
TEST(AtomPositionConstraints, ShiftsKeepEveryWyckoffSite) {
    std::string failures;
    for (int number = 1; number <= 230; ++number) {
        symm::space_group_type g;
        symm::set_spacegroup(std::to_string(number), g);
        for (int k = 1; k <= g.wyckoff.num_orbit; ++k) {
            std::string rep = krsl_text_records::trim(g.wyckoff.orbit(k).pos_texts(1).view());
            rep = rep.substr(0, rep.find('\0'));
            ASSERT_FALSE(rep.empty()) << "group " << number << " orbit " << k;
            krsl_math_3d::mat3_i rot;
            vec3_sp tr;
            symm::read_xsym(rep, 1, rot, &tr, false);
            const vec3_sp generic{0.1234f, 0.2713f, 0.3371f};
            vec3_sp x;
            for (long i = 1; i <= 3; ++i) {
                x(i) = tr(i);
                for (long j = 1; j <= 3; ++j) x(i) += static_cast<float>(rot(i, j)) * generic(j);
            }
            vec3_sp codes{21.0f, 31.0f, 41.0f};
            int maxcode = 4;
            quelmark_codes::get_atompos_ctr(x, g, maxcode, codes);
            // A shift s_n of parameter n moves coordinate i by m_i s_n.
            const float s[5] = {0.0f, 0.0f, 0.013f, 0.029f, 0.047f};
            vec3_sp d;
            int params = 0;
            bool seen[5] = {};
            for (long i = 1; i <= 3; ++i) {
                const float c = codes(i);
                const int n = static_cast<int>(std::fabs(c) / 10.0f);
                const float m = (c < 0 ? -1.0f : 1.0f) * (std::fabs(c) - 10.0f * n);
                d(i) = n >= 2 && n <= 4 ? m * s[n] : 0.0f;
                if (n >= 2 && n <= 4 && !seen[n]) {
                    seen[n] = true;
                    ++params;
                }
            }
            // the free directions: the columns of the triplet that carry a letter
            int free_directions = 0;
            for (long j = 1; j <= 3; ++j)
                if (rot(1, j) != 0 || rot(2, j) != 0 || rot(3, j) != 0) ++free_directions;
            int order = 0;
            krsl_text_records::fixed_array1<int, 1, 48> ops;
            krsl_text_records::fixed_array2<float, 3, 48> trans;
            symm::get_stabilizerc(x, g, order, ops, trans);
            bool invariant = true;
            for (int e = 1; e <= order; ++e) {
                const auto& op = g.operators(ops(e));
                for (long i = 1; i <= 3; ++i) {
                    float rd = 0.0f;
                    for (long j = 1; j <= 3; ++j) rd += static_cast<float>(op.rot(i, j)) * d(j);
                    if (std::fabs(rd - d(i)) > 1e-5f) invariant = false;
                }
            }
            if (!invariant || params != free_directions)
                failures += std::to_string(number) + ":" + rep + " ";
        }
    }
    EXPECT_TRUE(failures.empty()) << failures;
}

} // namespace

namespace {

// A magnetic group whose crystallographic operators are those of the
// tetragonal group P 4/m m m: at 0.1,0.1,0.1 the position keeps x = y and z
// free, where the cubic group P m -3 m would tie all three.
TEST(AtomPositionConstraints, MagneticGroupReadsItsOwnOperators) {
    symm::space_group_type tetragonal, cubic;
    symm::set_spacegroup("P 4/m m m", tetragonal);
    symm::set_spacegroup("P m -3 m", cubic);
    symm::magnetic_space_group_type m;
    m.multiplicity = tetragonal.multiplicity;
    m.operators = tetragonal.operators;
    m.centring_count = 1;
    m.centring_vectors.allocate(1, 3, 1, 1);
    m.centring_vectors.fill(0.0f);
    const vec3_sp x{0.1f, 0.1f, 0.1f};
    vec3_sp mc{21.0f, 31.0f, 41.0f}, cc{21.0f, 31.0f, 41.0f};
    int maxcode = 4;
    quelmark_codes::get_matompos_ctr(x, m, maxcode, mc);
    quelmark_codes::get_atompos_ctr(x, cubic, maxcode, cc);
    EXPECT_EQ(mc, (vec3_sp{21.0f, 21.0f, 41.0f}));
    EXPECT_EQ(cc, (vec3_sp{21.0f, 21.0f, 21.0f}));
}

// The trace listing: the reduced position, one line per element of the
// stabiliser with its code strings, the codes and the strings.
TEST(AtomPositionConstraints, TraceListing) {
    krsl_test::scoped_folder dir;
    symm::space_group_type g;
    symm::set_spacegroup("P m -3 m", g);
    const int unit = 42;
    struct row {
        vec3_sp x;
        std::vector<std::string> lines; // expected records, in order (each must start a line)
    };
    const row rows[] = {
        {{1.1f, 0.1f, 0.1f},
         {"", " => Atom Position:   0.10000   0.10000   0.10000",
          " => List of symmetry element of the stabilizer without identity:",
          "     Codes positions:    21.0000   21.0000   21.0000", "     Codes   string : (   a  a  a )",
          "     End of calculation of symmetry constraints in atom positions", ""}},
        {{0.1f, 0.2f, 0.3f},
         {"", " => Atom Position:   0.10000   0.20000   0.30000",
          "     Codes positions:    21.0000   31.0000   41.0000", "     Codes   string : (   a  b  c )",
          "     End of calculation of symmetry constraints in atom positions", ""}},
    };
    for (const row& r : rows) {
        ASSERT_EQ(krsl_text_records::open_unit(unit, dir.path("trace.txt"), "replace"), 0);
        vec3_sp codes{21.0f, 31.0f, 41.0f};
        int maxcode = 4;
        quelmark_codes::get_atompos_ctr(r.x, g, maxcode, codes, nullptr, nullptr, nullptr, &unit);
        krsl_text_records::close_unit(unit);
        const std::string text = krsl_test::slurp(dir.path("trace.txt"));
        std::vector<std::string> got;
        for (std::size_t a = 0, b; (b = text.find('\n', a)) != std::string::npos; a = b + 1) {
            std::string line = text.substr(a, b - a);
            line.erase(line.find_last_not_of(' ') + 1);
            if (line.rfind("     Operator ", 0) == 0) {
                // an element line: its number, the triplet from column 20,
                // the element from column 55, the strings from column 90
                EXPECT_GE(line.size(), 90u) << line;
                EXPECT_EQ(line.substr(89, 8), "  ssymb:") << line;
                continue;
            }
            got.push_back(line);
        }
        EXPECT_EQ(got, r.lines);
        if (r.lines.size() > 6) {
            EXPECT_NE(text.find("     Operator  2: "), std::string::npos) << text;
        }
    }
}

} // namespace
