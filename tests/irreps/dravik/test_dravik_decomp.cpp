// Decomposition of the representations of a site in whole runs of the
// program (representations computed from k, the later stage stood in for):
// for every site of the cases the counts add up to the dimension of the
// vector representation (3m) and of the permutation representation (m).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dravik/Dravik.h"
#include "math/KRSL_Math_General.h"
#include "irreps/dravik/dravik_support.h"
#include "irreps/irreps_spgrep_fixture.h"
#include "karep/karmod.h"

namespace {

namespace sv = symmetry_var;
namespace kp = karep_proc;
namespace ktr = krsl_text_records;

// The stages of this build, with the basis functions stood in for by a
// line per site: the sums of count times dimension and the number of atoms.
void counting_stages() {
    // The built stages must be assigned first and one of them replaced after, since the assignment
    // overwrites the whole set. As the setup of a run this happens in the child process, so the
    // stages of the test process stay as they are.
    mod_dravik::stages = mod_dravik::built_stages();
    mod_dravik::stages.projection_operators = [](int isite) {
        int total = 0, perm = 0;
        // Each representation adds its count times its dimension. For the general position of P 2
        // 2 2 at k = 0, four atoms give four one-dimensional representations, each three times in
        // the vector and once in the permutation representation: total 12, perm 4, m 4.
        for (int nu = 1; nu <= kp::nreps; ++nu) {
            total += sv::ia(nu) * kp::idim(nu);
            perm += sv::ip(nu) * kp::idim(nu);
        }
        // The counts live in the child process, so this console line is the only way they reach
        // the test. Its wording must stay in step with the sscanf pattern that reads it back.
        ktr::write_line(6, ktr::format("(a,i0,a,i0,a,i0,a,i0)", "site ", isite, " total ", total, " perm ", perm,
                                       " m ", sv::mult(isite)));
    };
}

class Decomposition : public dravik_test::dravik_folder_test {};

TEST_F(Decomposition, CountsTimesDimensionsFillTheVectorAndPermutationRepresentations) {
    struct invariant_case {
        const char* name;
        const char* input;
    };
    const invariant_case cases[] = {
        {"P222 general position, k = 0", "SPGR P 2 2 2\nKVEC 0 0 0 GM\nDRAVI AXI\nATOM Fe Fe 0.12 0.25 0.33\n"},
        {"body-centred cubic, k = 0", "SPGR I m -3 m\nKVEC 0 0 0 GM\nDRAVI AXI\nATOM Fe Fe 0 0 0\n"},
        {"rutile type, k = 0", "SPGR P 42/m n m\nKVEC 0 0 0 GM\nDRAVI AXI\nATOM Mn Mn 0 0 0\nATOM O O 0.305 0.305 0\n"},
        {"triangular lattice, k = (1/3,1/3,0)",
         "SPGR P -3 m 1\nKVEC 0.33333 0.33333 0 K\nDRAVI AXI\nATOM Co Co 0 0 0\nATOM X X 0.2 0.1 0.3\n"},
        {"displacements, k = (1/2,0,0)", "SPGR P m m m\nKVEC 0.5 0 0 X\nDRAVI POL\nATOM Fe Fe 0.1 0.2 0.3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = run_program(c.input, counting_stages);
        EXPECT_EQ(o.status, 0);
        int sites = 0;
        for (const auto& line : o.console) {
            int s = 0, total = 0, perm = 0, m = 0;
            // A line counts as a site only when all four numbers are read, so the other console
            // output of the run is passed over.
            if (std::sscanf(line.c_str(), "site %d total %d perm %d m %d", &s, &total, &perm, &m) != 4) continue;
            ++sites;
            SCOPED_TRACE(line);
            // With m = 0 the two equalities below would hold for counts of zero and prove nothing.
            EXPECT_GT(m, 0);
            EXPECT_EQ(total, 3 * m);
            EXPECT_EQ(perm, m);
        }
        // Without a single site line the loop above checks nothing, so at least one is required.
        EXPECT_GE(sites, 1);
        // The sums can come out right although a count was rounded from a poor value, so the
        // program's own warnings are checked as well.
        EXPECT_FALSE(o.console_has("Warning! Non-integer"));
        EXPECT_FALSE(o.console_has("Warning! Imaginary"));
    }
}

} // namespace

namespace {

// One operator (the identity) and one one-dimensional representation: the
// count is the vector character times the permutation character.
class DecompositionText : public krsl_test::folder_test {
protected:
    // Here decomp() is called in the test process itself, so the module variables it reads are
    // filled by hand. With one operator and characters of 1, a vector character of 3 gives the
    // count 3 * 1 * 1 / 1 = 3.
    void SetUp() override {
        krsl_test::folder_test::SetUp();
        ASSERT_EQ(ktr::open_unit(mod_dravik::listing_unit, path("d.dvk"), "replace"), 0);
        sv::long_output = false;
        kp::ngk = 1;
        kp::nreps = 1;
        kp::idim(1) = 1;
        kp::chr(1, 1) = 1.0f;
        kp::chi(1, 1) = 0.0f;
        sv::charp(1) = 1.0f;
        sv::charpi(1) = 0.0f;
        kp::iso_names(1) = "GM1";
        // The warning cases depend on this tolerance: 2.9996 is 0.0004 from an integer and passes,
        // 2.99 is 0.01 away and warns.
        krsl_math_general::set_epsg_sp(0.002f);
    }
    // The tolerance, the output switch and the labels are shared by the whole process, so they are
    // put back before the next test runs.
    void TearDown() override {
        krsl_math_general::set_epsg_default();
        sv::long_output = true; // the default of a run, which later tests of this program expect
        kp::iso_read = false;
        kp::iso_names(1) = "";
        krsl_test::folder_test::TearDown();
    }
};

TEST_F(DecompositionText, SumTextsCountsAndWarnings) {
    struct text_case {
        const char* name;
        float charv;
        bool labels;
        // Goes into iso_read: when true the listing names the representation by iso_names, here
        // GM1, and otherwise by Irep_k.
        int ipol;
        // 0 gives the Magnetic heading and an m before the label, 1 the Mechanic heading and the
        // bare label.
        int count;
        const char* gamma_line;
        bool warns;
    };
    const text_case cases[] = {
        {"numbered", 3.0f, false, 0, 3, " -> GAMMA(Magnetic):   3 Irep_k( 1)", false},
        {"labelled, axial", 3.0f, true, 0, 3, " -> GAMMA(Magnetic):   3 mGM1( 1)", false},
        {"labelled, polar", 3.0f, true, 1, 3, " -> GAMMA(Mechanic):   3 GM1( 1)", false},
        {"nothing present", 0.0f, false, 0, 0, " -> GAMMA(Magnetic):", false},
        {"near an integer within 0.002", 2.9996f, false, 0, 3, " -> GAMMA(Magnetic):   3 Irep_k( 1)", false},
        {"off an integer", 2.99f, false, 0, 3, " -> GAMMA(Magnetic):   3 Irep_k( 1)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sv::charv(1) = c.charv;
        kp::iso_read = c.labels;
        sv::ipol = c.ipol;
        // Reopening with "replace" empties the listing for each case. Several cases expect the
        // same line, so one left over from an earlier case would satisfy a later one.
        ktr::close_unit(mod_dravik::listing_unit);
        ASSERT_EQ(ktr::open_unit(mod_dravik::listing_unit, path("d.dvk"), "replace"), 0);
        testing::internal::CaptureStdout();
        mod_dravik::decomp();
        // Text that unit 6 still holds must be out before the capture ends, or a warning could be
        // missed.
        ktr::flush_unit(6);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(sv::ia(1), c.count);
        // The permutation character stays 1 from SetUp, so this count is 1 in every case, even
        // where the vector character is 0.
        EXPECT_EQ(sv::ip(1), 1);
        EXPECT_EQ(console.find(" => Warning! Non-integer N_nu! ->") != std::string::npos, c.warns) << console;
        ktr::close_unit(mod_dravik::listing_unit);
        const auto listing = dravik_test::lines_of(krsl_test::slurp(dir / "d.dvk"));
        bool found = false;
        // Whole lines are compared, so the bare heading of the empty case is not met by a heading
        // followed by a count.
        for (const auto& l : listing) found = found || l == c.gamma_line;
        EXPECT_TRUE(found);
    }
}

// The long listing of an axial site: the permutation decomposition and the
// exchange multiplets, each heading with its sum on one line after an empty
// one; without a representation in the permutation representation the line
// that no mixing is allowed.
TEST_F(DecompositionText, ExchangeMultipletsOfTheLongListing) {
    struct multiplet_case {
        const char* name;
        // The permutation character of the single operator: 1 gives the count 1 and one multiplet,
        // 0 leaves the sum empty and brings the line on mixing.
        float charp;
        std::vector<std::string> lines; // consecutive lines of the listing
    };
    const multiplet_case cases[] = {
        {"one representation",
         1.0f,
         {" -> GAMMA(Permutation):   1 Irep_k( 1)", "", " => Exchange multiplets: ", "",
          "    Representation Irep_k( 1) x Axial:   3 Irep_k( 1)", "  "}},
        {"no representation in the permutation representation",
         0.0f,
         {" -> GAMMA(Permutation):", "", " => Exchange multiplets: ",
          "    No mixing of representations allowed for isotropic exchange   ", "  "}},
    };
    sv::long_output = true;
    sv::ipol = 0;
    sv::charv(1) = 3.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sv::charp(1) = c.charp;
        ktr::close_unit(mod_dravik::listing_unit);
        ASSERT_EQ(ktr::open_unit(mod_dravik::listing_unit, path("d.dvk"), "replace"), 0);
        mod_dravik::decomp();
        ktr::close_unit(mod_dravik::listing_unit);
        const auto listing = dravik_test::lines_of(krsl_test::slurp(dir / "d.dvk"));
        // The expected lines must follow one another without a gap, empty and blank ones included,
        // so an extra or lost line between them fails the case.
        const auto at = std::search(listing.begin(), listing.end(), c.lines.begin(), c.lines.end());
        EXPECT_NE(at, listing.end());
    }
    sv::long_output = false;
}

} // namespace

namespace {

// The total character of every site, operator by operator, decomposed over
// the irreducible representations of an independent library (spgrep,
// committed fixture): the multiset of (dimension, count) is this program's.
void character_stages() {
    mod_dravik::stages = mod_dravik::built_stages();
    mod_dravik::stages.projection_operators = [](int isite) {
        for (int g = 1; g <= kp::ngk; ++g) {
            std::string line = "op";
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) line += " " + std::to_string(kp::ir(i, j, g));
            // Translations are written as whole 24ths, 1/2 as 12 and 1/3 as 8. Rounding removes
            // the single-precision error, so that operators can be matched exactly.
            for (int i = 1; i <= 3; ++i) line += " " + std::to_string(static_cast<int>(std::lround(kp::t(i, g) * 24.0f)));
            line += ktr::format("(2(1x,f12.6))", sv::charv(g) * sv::charp(g), sv::charv(g) * sv::charpi(g));
            ktr::write_line(6, line);
        }
        // Representations with count 0 are left out here and on the library's side too, otherwise
        // the two lists could not be equal.
        for (int nu = 1; nu <= kp::nreps; ++nu)
            if (sv::ia(nu) != 0)
                ktr::write_line(6, "rep " + std::to_string(kp::idim(nu)) + " " + std::to_string(sv::ia(nu)));
        ktr::write_line(6, "site end " + std::to_string(isite));
    };
}

TEST_F(Decomposition, WellKnownSitesAgreeWithAnIndependentLibrary) {
    namespace fx = irreps_spgrep_fixture;
    const fx::fixture_type f = fx::read(std::string(KRSL_FIXTURE_DIR) + "/irreps/little_group_irreps_spgrep.txt");
    ASSERT_TRUE(f.error.empty()) << f.error;
    struct known_case {
        const char* name;
        const char* input;
        int group;
        std::array<double, 3> k;
    };
    // Each input has one ATOM line, because the reader below gathers all op and rep lines of a run
    // without separating sites. The group number and k select the fixture block and must agree
    // with the SPGR and KVEC lines.
    const known_case cases[] = {
        {"body-centred cubic site, k = 0", "SPGR I m -3 m\nKVEC 0 0 0 GM\nDRAVI AXI\nSHORT_OUTPUT\nATOM Fe Fe 0 0 0\n", 229, {0, 0, 0}},
        {"magnetic site of rutile type, k = 0",
         "SPGR P 42/m n m\nKVEC 0 0 0 GM\nDRAVI AXI\nSHORT_OUTPUT\nATOM Mn Mn 0 0 0\n", 136, {0, 0, 0}},
        {"triangular-lattice site, k = (1/3,1/3,0)",
         "SPGR P -3 m 1\nKVEC 0.333333 0.333333 0 K\nDRAVI AXI\nSHORT_OUTPUT\nATOM Co Co 0 0 0\n", 164,
         {1.0 / 3, 1.0 / 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fx::block_type* block = fx::find_block(f, c.group, c.k);
        ASSERT_NE(block, nullptr);
        const auto o = run_program(c.input, character_stages);
        ASSERT_EQ(o.status, 0);
        std::vector<std::pair<int, int>> ours, theirs;
        std::vector<std::pair<std::array<int, 9>, std::array<int, 3>>> ops;
        std::vector<std::complex<double>> chars;
        for (const auto& line : o.console) {
            std::istringstream in(line);
            std::string key;
            in >> key;
            if (key == "op") {
                std::array<int, 9> r{};
                std::array<int, 3> t{};
                double re = 0, im = 0;
                for (int& v : r) in >> v;
                for (int& v : t) in >> v;
                in >> re >> im;
                // ops and chars grow together, so one index gives an operator and its character.
                ops.push_back({r, t});
                chars.emplace_back(re, im);
            } else if (key == "rep") {
                int d = 0, n = 0;
                in >> d >> n;
                ours.push_back({d, n});
            }
        }
        // The number of operators is the divisor of every count below.
        ASSERT_FALSE(ops.empty());
        for (std::size_t s = 0; s < block->irreps.size(); ++s) {
            std::complex<double> sum = 0;
            for (std::size_t g = 0; g < ops.size(); ++g) {
                std::complex<double> chi;
                ASSERT_TRUE(fx::character_at(*block, s, ops[g].first, ops[g].second, chi));
                // The count is the sum of the site character times the conjugate of the
                // irreducible one, divided by the number of operators. Characters can be complex
                // at k = (1/3,1/3,0), where leaving out the conjugate would pick the conjugate
                // representation.
                sum += chars[g] * std::conj(chi);
            }
            const double n = sum.real() / static_cast<double>(ops.size());
            // Checked before rounding, which would otherwise hide a character that does not fit
            // the group.
            EXPECT_NEAR(n, std::round(n), 1e-4);
            EXPECT_NEAR(sum.imag(), 0.0, 1e-3);
            if (std::lround(n) != 0) theirs.push_back({block->irreps[s].dim, static_cast<int>(std::lround(n))});
        }
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs);
    }
}

} // namespace
