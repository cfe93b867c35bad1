// The reader of the spgrep fixture of little-group irreps: it reads the whole
// committed file into blocks that keep their own invariants, gives the
// character at another coset representative with the translation phase, and
// refuses damaged files with the line of the fault.
#include <gtest/gtest.h>

#include <unistd.h>

#include <complex>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "irreps/irreps_spgrep_fixture.h"
#include "library/test_support.h"

namespace {

namespace fx = irreps_spgrep_fixture;

const std::string fixture_path = std::string(KRSL_FIXTURE_DIR) + "/irreps/little_group_irreps_spgrep.txt";

// The file is parsed on the first call and kept in a function-local static, so the tests that call
// this share one parse and pointers into its blocks stay valid. A failed read shows in error,
// which callers check before they use the blocks.
const fx::fixture_type& committed() {
    static const fx::fixture_type f = fx::read(fixture_path);
    return f;
}

TEST(IrrepsSpgrepFixture, EveryBlockOfTheCommittedFileIsReadAndConsistent) {
    const fx::fixture_type& f = committed();
    ASSERT_EQ(f.error, "");
    std::set<int> groups;
    // The 3x3 unit matrix flattened to nine entries.
    const std::array<int, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const fx::block_type& b : f.blocks) {
        SCOPED_TRACE("group " + std::to_string(b.group) + " at line " + std::to_string(b.line));
        groups.insert(b.group);
        // Stops here on an empty block, since ops[0] is read next.
        ASSERT_FALSE(b.ops.empty());
        // The first operator must be the identity with zero translation, as the character checks
        // below take chars[0] for the character of the identity.
        EXPECT_EQ(b.ops[0].rot, identity);
        EXPECT_EQ(b.ops[0].t24, (std::array<int, 3>{0, 0, 0}));
        // The squared dimensions of the irreps add up to the number of operators: for eight
        // operators, four irreps of dimension 1 and one of dimension 2 give 4 + 4 = 8.
        int squares = 0;
        for (const fx::irrep_type& r : b.irreps) {
            squares += r.dim * r.dim;
            EXPECT_NEAR(r.chars[0].real(), r.dim, 1e-8);
            EXPECT_NEAR(r.chars[0].imag(), 0.0, 1e-8);
        }
        EXPECT_EQ(squares, static_cast<int>(b.ops.size()));
    }
    // A set, because a group may have several blocks, one for each k.
    EXPECT_EQ(groups.size(), 230u);
    EXPECT_EQ(f.blocks.front().group, 1);
    EXPECT_EQ(f.blocks.back().group, 230);
}

// The body centring (1/2 1/2 1/2) of I m -3 m is a lattice vector: at
// H = (0 0 1) its phase exp(2 pi i k.L) is -1, at k = 0 it is 1, so the
// character of every irrep at (E | 1/2 1/2 1/2) is -dim and dim.
TEST(IrrepsSpgrepFixture, CharacterAtAnotherRepresentativeTakesTheTranslationPhase) {
    const fx::fixture_type& f = committed();
    ASSERT_EQ(f.error, "");
    const std::array<int, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct case_type {
        std::array<int, 3> k_num;
        double sign;
    };
    for (const case_type& c : {case_type{{0, 0, 0}, 1.0}, case_type{{0, 0, 1}, -1.0}}) {
        const fx::block_type* found = nullptr;
        // Numerators and denominators are compared as stored, so a zero component matches as 0/1.
        for (const fx::block_type& b : f.blocks)
            if (b.group == 229 && b.k_num == c.k_num && b.k_den == (std::array<int, 3>{1, 1, 1})) found = &b;
        ASSERT_NE(found, nullptr);
        for (std::size_t n = 0; n < found->irreps.size(); ++n) {
            std::complex<double> chi;
            // Translations are in 24ths, so 12 is 1/2: at H, k.L = 1 * 12/24 = 1/2 and the phase
            // is exp(i pi) = -1.
            ASSERT_TRUE(fx::character_at(*found, n, identity, {12, 12, 12}, chi));
            EXPECT_NEAR(chi.real(), c.sign * found->irreps[n].dim, 1e-8);
            EXPECT_NEAR(chi.imag(), 0.0, 1e-8);
        }
        std::complex<double> chi;
        // An index one past the last irrep gives false; the operator itself is a valid one, so the
        // index alone is the cause.
        EXPECT_FALSE(fx::character_at(*found, found->irreps.size(), identity, {0, 0, 0}, chi));
    }
}

TEST(IrrepsSpgrepFixture, DamagedFilesAreRefusedWithTheirLine) {
    const std::string good_head = "# comment\ngroup 1 P 1\nk 0 0 0\nops 1\nop 1 0 0 0 1 0 0 0 1 0 0 0\n";
    struct case_type {
        std::string text;
        // What follows the path in the message; empty when the text must be accepted.
        std::string error_tail;
    };
    const case_type cases[] = {
        {good_head + "irreps 1\nirrep 1 1.0 0.0\nend\n", ""},
        {"group 231 X\n", "line 1: group number not in 1 to 230"},
        {"group 1 P 1\nk 0 0 0\nops 49\n", "line 3: operator count not in 1 to 48"},
        {"group 1 P 1\nk 0 0 0\nops 1\nop 1 0 0 0 1 0 0 0 1 0 0 0\nop 1 0 0 0 1 0 0 0 1 0 0 0\n",
         "line 5: more op lines than the count 1"},
        {"group 1 P 1\nk 0 0 0\nops 1\nop 1 0 0 0 1 0 0 0 1 0 0 24\n", "line 4: translation not in 0 to 23"},
        {good_head + "irreps 49\n", "line 6: irrep count not in 1 to 48"},
        {good_head + "irreps 1\nirrep 1 1.0\n", "line 7: fewer characters than operators"},
        {good_head + "irreps 1\nirrep 1 1.0 0.0 2.0\n", "line 7: more characters than operators"},
        {good_head + "irreps 2\nirrep 1 1.0 0.0\nend\n", "line 8: fewer irrep lines than the count"},
        {good_head + "irreps 1\nirrep 1 1.0 0.0\n", "line 2: block without \"end\""},
        {"group 1 P 1\nk 1/0 0 0\n", "line 2: bad component of k"},
        {"group 1 P 1\nwhat 1\n", "line 2: unknown key \"what\""},
        {"ops 1\n", "line 1: \"ops\" outside a block"},
    };
    const krsl_test::scoped_folder scratch;
    const std::filesystem::path& dir = scratch.dir;
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = (dir / "case.txt").string();
        {
            // The inner scope closes the stream, so the text is on disk before the reader opens
            // the path.
            std::ofstream out(path, std::ios::trunc);
            out << c.text;
        }
        const fx::fixture_type f = fx::read(path);
        if (c.error_tail.empty()) {
            EXPECT_EQ(f.error, "");
            ASSERT_EQ(f.blocks.size(), 1u);
            EXPECT_EQ(f.blocks[0].hall, "P 1");
        } else {
            EXPECT_EQ(f.error, path + ", " + c.error_tail);
        }
    }
    // A file that cannot be opened has no line to name, so the message is the path, a colon and
    // the reason.
    EXPECT_EQ(fx::read((dir / "none.txt").string()).error, (dir / "none.txt").string() + ": cannot be opened");
}

}  // namespace
