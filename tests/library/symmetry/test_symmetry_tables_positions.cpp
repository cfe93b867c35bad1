// Wyckoff-position table and setting-equivalence table: life cycle, row
// invariants, representatives checked against the operators of their settings
// (cctbx.sgtbx fixture), and the transformations checked for the lattices
// they must map.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "symmetry/KRSL_Symmetry_Tables.h"
#include "library/symmetry/test_symmetry_tables_groups.h"
#include "library/test_support.h"

namespace symtab = krsl_symmetry_tables;
using namespace symtab_test;

namespace {

std::string trim_text(std::string_view s) { return krsl_text_records::trim(s); }

// Returns the 1-based row whose key equals the given symbol, or 0 when there is none, so 0 can't
// be mistaken for a row. The comparison is exact: case, spacing and the ":1" or ":R" suffix count.
long wyckoff_row_of(const std::string& key) {
    symtab::set_wyckoff_info();
    // The stored key is compared as a field filled with blanks to twelve characters, so a shorter
    // symbol such as "P M M M" has to be filled out the same way before it can match.
    std::string k = krsl_text_records::padded(key, 12);
    for (long i = 1; i <= symtab::num_wyckoff_info; ++i)
        if (symtab::wyckoff_info(i).hm.view() == k) return i;
    return 0;
}

// Copies the first norbit entries of a row, without their trailing blanks. The row must be a valid
// index: the 0 that a failed lookup gives lies below the table's lower bound of 1.
std::vector<std::string> reps(long row) {
    std::vector<std::string> v;
    for (long k = 1; k <= symtab::wyckoff_info(row).norbit; ++k) v.push_back(symtab::wyckoff_info(row).orbit(k).trimmed());
    return v;
}

// One fixture line: the multiplicity of the general position, and those of the special positions
// in the same order as the orbit entries of the table row, so that both can be compared index by
// index.
struct cctbx_row {
    int general = 0;
    std::vector<int> mult;
};

// Reads lines of the form symbol|general|m1 m2 ..., skipping blank lines and those starting with
// '#'. A line "P -1|2|1 1 1 1 1 1 1 1" gives general 2 and eight multiplicities of 1.
std::map<std::string, cctbx_row> cctbx_multiplicities() {
    std::map<std::string, cctbx_row> m;
    std::ifstream in(fixture("wyckoff_multiplicities_cctbx.txt"));
    // The ASSERT macros return without a value and can't be used in a function that returns a map.
    // If the file is missing, the loop doesn't run and the caller's assertion on the size stops
    // the test.
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::size_t a = line.find('|'), b = line.find('|', a + 1);
        cctbx_row r;
        r.general = std::stoi(line.substr(a + 1, b - a - 1));
        std::istringstream s(line.substr(b + 1));
        int x;
        while (s >> x) r.mult.push_back(x);
        // The symbol is trimmed so that it equals hm.trimmed(), which the test uses for its
        // lookup. A repeated symbol would overwrite the earlier one and show up as a map of fewer
        // than 273 rows.
        m[trim_text(line.substr(0, a))] = r;
    }
    return m;
}

} // namespace

// ---- life cycle ----------------------------------------------------------------------------

TEST(SymmetryTablesPositionsLifecycle, BothTablesAllocatedOnceAndRestored) {
    // The tables are globals shared with the other tests, and the body releases, damages and
    // refills them. Both guards are declared before the first release so that their lifetime spans
    // all of this.
    const krsl_test::scoped_table keep_wyckoff(symtab::wyckoff_info, symtab::set_wyckoff_info, symtab::remove_wyckoff_info);
    const krsl_test::scoped_table keep_equiv(symtab::system_equiv, symtab::set_system_equiv, symtab::remove_system_equiv);
    symtab::init_err_symtab(); // (an earlier lookup may have left an error)
    symtab::remove_wyckoff_info();
    symtab::remove_system_equiv();
    EXPECT_FALSE(symtab::wyckoff_info.allocated());
    EXPECT_FALSE(symtab::system_equiv.allocated());
    // Releasing tables that are not allocated does nothing.
    symtab::remove_wyckoff_info();
    symtab::remove_system_equiv();

    symtab::set_wyckoff_info();
    symtab::set_system_equiv();
    // Asserted rather than expected, because the lines below index into both tables and take their
    // addresses.
    ASSERT_TRUE(symtab::wyckoff_info.allocated());
    ASSERT_TRUE(symtab::system_equiv.allocated());
    EXPECT_EQ(symtab::wyckoff_info.lbound(), 1);
    EXPECT_EQ(symtab::wyckoff_info.ubound(), 273);
    EXPECT_EQ(symtab::system_equiv.lbound(), 1);
    EXPECT_EQ(symtab::system_equiv.ubound(), 230);

    // A row changed between two fills is restored; the storage stays.
    const auto* w = symtab::wyckoff_info.data();
    const auto* e = symtab::system_equiv.data();
    // Copied into strings because the fields are overwritten in place two lines below. Entry 26 is
    // the last slot of an orbit row, and "P M M M" in row 59 is a row that fills it.
    const std::string keep_rep = symtab::wyckoff_info(59).orbit(26).str(), keep_bc = symtab::system_equiv(70).BC.str();
    symtab::wyckoff_info(59).orbit(26) = "x";
    symtab::wyckoff_info(59).norbit = 3;
    symtab::system_equiv(70).BC = "changed";
    symtab::set_wyckoff_info();
    symtab::set_system_equiv();
    // Equal addresses show that a fill of an allocated table writes into the storage it has. The
    // two pointers are not used after the releases further down, which end that storage.
    EXPECT_EQ(symtab::wyckoff_info.data(), w);
    EXPECT_EQ(symtab::system_equiv.data(), e);
    EXPECT_EQ(symtab::wyckoff_info(59).orbit(26).str(), keep_rep);
    EXPECT_EQ(symtab::wyckoff_info(59).norbit, 26);
    EXPECT_EQ(symtab::system_equiv(70).BC.str(), keep_bc);

    symtab::remove_wyckoff_info();
    symtab::remove_system_equiv();
    EXPECT_FALSE(symtab::wyckoff_info.allocated());
    EXPECT_FALSE(symtab::system_equiv.allocated());
    symtab::set_wyckoff_info();
    symtab::set_system_equiv();
    EXPECT_EQ(symtab::wyckoff_info(59).hm.trimmed(), "P M M M");
    EXPECT_EQ(symtab::system_equiv(70).BC.str(), keep_bc);
    // The flag was cleared at the start, so it also shows that none of the repeated releases and
    // fills in between left an error behind.
    EXPECT_FALSE(symtab::err_symtab);
}

// ---- Wyckoff table ------------------------------------------------------------------------

TEST(SymmetryTablesWyckoff, RowsKeysAndCounts) {
    // Checks each row by itself for key, count and notation, then the totals and the order of
    // neighbouring rows, so that an error is reported with its key before the sums fail.
    symtab::set_wyckoff_info();
    std::set<std::string> keys;
    int total = 0, empty = 0, prev_number = 0;
    std::vector<std::string> no_special;
    for (long i = 1; i <= 273; ++i) {
        const auto& r = symtab::wyckoff_info(i);
        const std::string key = r.hm.trimmed();
        EXPECT_TRUE(keys.insert(key).second) << "repeated key " << key;
        // Every key is the symbol of a row of the settings table, and the rows
        // run in ascending space-group number.
        long srow = first_by_hm(key);
        // Asserted because srow is used as an index in the next line. The number may stay equal
        // from one row to the next, since several settings can belong to one space group.
        ASSERT_GT(srow, 0) << key;
        EXPECT_GE(symtab::spgr_info(srow).number, prev_number) << key;
        prev_number = symtab::spgr_info(srow).number;
        for (char c : key) EXPECT_FALSE(c >= 'a' && c <= 'z') << key;
        // Origin choice 2 is stored under the plain symbol, so "P N N N" is choice 2 and "P N N
        // N:1" is choice 1.
        EXPECT_EQ(key.find(":2"), std::string::npos) << key;
        // norbit entries, then blanks.
        ASSERT_GE(r.norbit, 0);
        ASSERT_LE(r.norbit, 26);
        for (long k = 1; k <= 26; ++k) {
            const std::string e = r.orbit(k).trimmed();
            // Tests both directions: no blank entry within the first norbit, and no leftover text
            // after them. A count that is one too small or too large fails here.
            EXPECT_EQ(e.empty(), k > r.norbit) << key << " entry " << k;
            if (e.empty()) continue;
            EXPECT_EQ(e.find(' '), std::string::npos) << key;
            EXPECT_LE(e.size(), 12u) << key;
            // Notation: fixed fractions in lowest terms below 1, or a single
            // variable with an optional sign or factor 2 and a fraction.
            std::stringstream ss(e);
            std::string c;
            int comps = 0;
            while (std::getline(ss, c, ',')) {
                ++comps;
                auto is_fraction = [](const std::string& f) {
                    // A coarse check of the shape, one digit on either side of the slash. It would
                    // let 2/4 or 7/5 through; the test on the slash below rejects those.
                    return f.size() == 3 && f[0] >= '1' && f[0] <= '7' && f[1] == '/' && f[2] >= '2' && f[2] <= '8';
                };
                // Splits a component at its variable. In "-y+1/4" v is 1, the part before it is
                // "-", and the text after '+' is "1/4", so it passes. A second variable or a
                // subtracted fraction fails, as the variable may be followed only by '+' and a
                // fraction.
                std::size_t v = c.find_first_of("xyz");
                bool ok = v == std::string::npos
                              ? c == "0" || is_fraction(c)
                              : (c.substr(0, v).empty() || c.substr(0, v) == "-" || c.substr(0, v) == "2") &&
                                    (v + 1 == c.size() || (c[v + 1] == '+' && is_fraction(c.substr(v + 2))));
                std::size_t slash = c.find('/');
                // Runs only when the shape was accepted, which guarantees a digit on both sides of
                // the slash. 2/4 fails because the gcd is 2, 3/2 because it is not below 1, and
                // 1/5 because 5 is not a listed denominator.
                if (ok && slash != std::string::npos) {
                    int a = c[slash - 1] - '0', b = c[slash + 1] - '0';
                    ok = a < b && std::gcd(a, b) == 1 && std::string("23468").find(c[slash + 1]) != std::string::npos;
                }
                EXPECT_TRUE(ok) << key << " " << e;
            }
            EXPECT_EQ(comps, 3) << key << " " << e;
            triplet_type t = parse_triplet(e);
            EXPECT_TRUE(t.ok) << key << " " << e;
            // Three free variables would describe the general position, which the table leaves
            // out; a special position has at most two.
            EXPECT_LT(t.nvars(), 3) << key << " " << e;
        }
        total += r.norbit;
        if (r.norbit == 0) {
            ++empty;
            no_special.push_back(key);
        }
        if (key != "P M M M") {
            EXPECT_LE(r.norbit, 20) << key;
        }
    }
    EXPECT_EQ(keys.size(), 273u);
    // The sum and the number of empty rows pin the table as a whole: an entry lost together with
    // its count would satisfy the checks on single rows but change the total.
    EXPECT_EQ(total, 1783);
    EXPECT_EQ(empty, 13);
    EXPECT_EQ(no_special, (std::vector<std::string>{"P 1", "P 21", "P C", "C C", "P 21 21 21", "P C A 21", "P N A 21",
                                                    "P 41", "P 43", "P 31", "P 32", "P 61", "P 65"}));
    EXPECT_EQ(symtab::wyckoff_info(wyckoff_row_of("P M M M")).norbit, 26);
    EXPECT_EQ(symtab::wyckoff_info(wyckoff_row_of("P M M M")).orbit(26).trimmed(), "x,y,1/2");
    // The six keys that fill all twelve characters.
    int full = 0;
    // The comparison yields 0 or 1, so the sum counts the keys of full length. These have no
    // trailing blank, the limit case for the padded lookup.
    for (long i = 1; i <= 273; ++i) full += symtab::wyckoff_info(i).hm.len_trim() == 12;
    EXPECT_EQ(full, 6);
    // Origin choice 1 directly before origin choice 2, hexagonal axes before
    // rhombohedral axes.
    for (long i = 1; i <= 273; ++i) {
        const std::string key = symtab::wyckoff_info(i).hm.trimmed();
        std::size_t colon = key.find(':');
        if (colon == std::string::npos) continue;
        if (key.substr(colon) == ":1") {
            // For "P N N N:1" the text before the colon is "P N N N", which must be the key of the
            // next row. The ":R" rows look the other way: "R 3:R" must directly follow "R 3".
            EXPECT_EQ(symtab::wyckoff_info(i + 1).hm.trimmed(), key.substr(0, colon)) << key;
        } else {
            EXPECT_EQ(key.substr(colon), ":R");
            EXPECT_EQ(symtab::wyckoff_info(i - 1).hm.trimmed(), key.substr(0, colon)) << key;
        }
    }
    // Symbols written otherwise than a key find nothing.
    for (const char* s : {"P 1 2 1", "F D 3 M", "P B N M", "p m m m", "P N N N:2", "R 3:H"}) EXPECT_EQ(wyckoff_row_of(s), 0) << s;
    EXPECT_NE(wyckoff_row_of("P N N N:1"), wyckoff_row_of("P N N N"));
}

// Compares whole lists, so order and spelling count as well as content: an equivalent triplet
// written differently, or two entries exchanged, fails.
TEST(SymmetryTablesWyckoff, RowsGivenInFull) {
    const std::map<std::string, std::vector<std::string>> given = {
        {"P 1", {}},
        {"P -1", {"0,0,0", "0,0,1/2", "0,1/2,0", "1/2,0,0", "1/2,1/2,0", "1/2,0,1/2", "0,1/2,1/2", "1/2,1/2,1/2"}},
        {"P M M M", {"0,0,0", "1/2,0,0", "0,0,1/2", "1/2,0,1/2", "0,1/2,0", "1/2,1/2,0", "0,1/2,1/2", "1/2,1/2,1/2",
                     "x,0,0", "x,0,1/2", "x,1/2,0", "x,1/2,1/2", "0,y,0", "0,y,1/2", "1/2,y,0", "1/2,y,1/2", "0,0,z",
                     "0,1/2,z", "1/2,0,z", "1/2,1/2,z", "0,y,z", "1/2,y,z", "x,0,z", "x,1/2,z", "x,y,0", "x,y,1/2"}},
        {"P N N N:1", {"0,0,0", "1/2,0,0", "0,0,1/2", "0,1/2,0", "1/4,1/4,1/4", "3/4,3/4,3/4", "x,0,0", "x,0,1/2", "0,y,0",
                       "1/2,y,0", "0,0,z", "0,1/2,z"}},
        {"P N N N", {"1/4,1/4,1/4", "3/4,1/4,1/4", "1/4,1/4,3/4", "1/4,3/4,1/4", "1/2,1/2,1/2", "0,0,0", "x,1/4,1/4",
                     "x,1/4,3/4", "1/4,y,1/4", "3/4,y,1/4", "1/4,1/4,z", "1/4,3/4,z"}},
        {"C C C A:1", {"0,0,0", "0,0,1/2", "1/4,0,1/4", "0,1/4,1/4", "x,0,0", "0,y,0", "0,0,z", "1/4,1/4,z"}},
        {"C C C A", {"0,1/4,1/4", "0,1/4,3/4", "1/4,3/4,0", "0,0,0", "x,1/4,1/4", "0,y,1/4", "0,1/4,z", "1/4,0,z"}},
        {"R 3", {"0,0,z"}},
        {"R 3:R", {"x,x,x"}},
        {"R 3 2", {"0,0,0", "0,0,1/2", "0,0,z", "x,0,0", "x,0,1/2"}},
        {"R 3 2:R", {"0,0,0", "1/2,1/2,1/2", "x,x,x", "0,y,-y", "1/2,y,-y"}},
        {"P 31 1 2", {"x,-x,1/3", "x,-x,5/6"}},
        {"P 6/M M M", {"0,0,0", "0,0,1/2", "1/3,2/3,0", "1/3,2/3,1/2", "0,0,z", "1/2,0,0", "1/2,0,1/2", "1/3,2/3,z",
                       "1/2,0,z", "x,0,0", "x,0,1/2", "x,2x,0", "x,2x,1/2", "x,0,z", "x,2x,z", "x,y,0", "x,y,1/2"}},
        {"F D -3 M:1", {"0,0,0", "1/2,1/2,1/2", "1/8,1/8,1/8", "5/8,5/8,5/8", "x,x,x", "x,0,0", "x,x,z", "1/8,y,-y+1/4"}},
        {"F D -3 M", {"1/8,1/8,1/8", "3/8,3/8,3/8", "0,0,0", "1/2,1/2,1/2", "x,x,x", "x,1/8,1/8", "x,x,z", "0,y,-y"}},
        {"I A -3 D", {"0,0,0", "1/8,1/8,1/8", "1/8,0,1/4", "3/8,0,1/4", "x,x,x", "x,0,1/4", "1/8,y,-y+1/4"}},
        // Cell choices 2 and 3 of C 2/m carry the cell-choice-1 triplets.
        {"C 2/M", {"0,0,0", "0,1/2,0", "0,0,1/2", "0,1/2,1/2", "1/4,1/4,0", "1/4,1/4,1/2", "0,y,0", "0,y,1/2", "x,0,z"}},
        {"A 2/M", {"0,0,0", "0,1/2,0", "1/2,0,1/2", "1/2,1/2,1/2", "0,1/4,1/4", "1/2,1/4,3/4", "0,y,0", "1/2,y,1/2", "x,0,z"}},
        {"I 2/M", {"0,0,0", "0,1/2,0", "1/2,0,0", "1/2,1/2,0", "3/4,1/4,3/4", "1/4,1/4,3/4", "0,y,0", "1/2,y,0", "x,0,z"}},
    };
    for (const auto& [key, want] : given) {
        long r = wyckoff_row_of(key);
        ASSERT_GT(r, 0) << key;
        EXPECT_EQ(reps(r), want) << key;
    }
    // The index into the vector starts at 0, so at(1) is orbit entry 2. A row that is too short
    // makes at() throw instead of reading past the end.
    EXPECT_EQ(reps(wyckoff_row_of("P 4 B M")).at(1), "0,1/2,z");
    EXPECT_EQ(reps(wyckoff_row_of("I 4 M M")).at(3), "x,0,z");
    EXPECT_EQ(reps(wyckoff_row_of("P 6 2 2")).at(11), "x,-x,0");
    EXPECT_EQ(reps(wyckoff_row_of("P 6 2 2")).at(12), "x,-x,1/2");
}

// Entry k of cell choice 1 is paired with entry k of the other choice, so the rows must agree in
// order as well as in content. The comparison is by geometry; only the planes are also checked for
// spelling.
TEST(SymmetryTablesWyckoff, CellChoicesCarryTheCellChoiceOneTriplets) {
    // x2 = -z1, y2 = y1, z2 = x1 - z1 and x3 = z1 - x1, y3 = y1, z3 = -x1,
    // fixed fractions reduced into [0, 1), the planes written x,c,z.
    const std::vector<std::array<const char*, 3>> choices = {
        {"C 2", "A 2", "I 2"},       {"C M", "A M", "I M"},         {"C 2/M", "A 2/M", "I 2/M"},
        {"P 2/C", "P 2/N", "P 2/A"}, {"P 21/C", "P 21/N", "P 21/A"}, {"C 2/C", "A 2/N", "I 2/A"}};
    for (const auto& c : choices) {
        const auto one = reps(wyckoff_row_of(c[0]));
        for (int cell = 2; cell <= 3; ++cell) {
            const auto other = reps(wyckoff_row_of(c[cell - 1]));
            ASSERT_EQ(one.size(), other.size()) << c[cell - 1];
            // The three choices stand in consecutive rows, so choice 2 is one row and choice 3 two
            // rows after choice 1.
            EXPECT_EQ(wyckoff_row_of(c[cell - 1]), wyckoff_row_of(c[0]) + cell - 1) << c[cell - 1];
            for (std::size_t k = 0; k < one.size(); ++k) {
                triplet_type t1 = parse_triplet(one[k]), t2 = parse_triplet(other[k]);
                // A plane's free variables can be named in more than one way, and the geometric
                // test below accepts any of them. The text is therefore checked too: x first, z
                // last, the fixed coordinate between.
                if (t1.nvars() == 2) {
                    EXPECT_EQ(other[k].substr(0, 2), "x,") << c[cell - 1];
                    EXPECT_EQ(other[k].substr(other[k].size() - 2), ",z") << c[cell - 1];
                }
                // A generic point of the cell-choice-1 triplet, carried into
                // the other cell, lies on the stored triplet.
                vec3 p = generic_point(t1), q{};
                if (cell == 2) {
                    // The entry 1/4,1/4,0 of "C 2/M" becomes (0, 1/4, 1/4), the fifth entry of "A
                    // 2/M".
                    q = {-p[2], p[1], p[0] - p[2]};
                } else {
                    // The same entry 1/4,1/4,0 becomes (-1/4, 1/4, -1/4), which modulo whole cells
                    // is the fifth entry 3/4,1/4,3/4 of "I 2/M".
                    q = {p[2] - p[0], p[1], -p[0]};
                }
                EXPECT_TRUE(on_triplet(t2, q)) << c[cell - 1] << " " << other[k];
            }
        }
    }
}

// Compares three sources: the table's triplets, orbits computed from the operators of the setting,
// and the counts from cctbx. An entry is accepted when its computed orbit size equals the cctbx
// multiplicity at the same index.
TEST(SymmetryTablesWyckoff, RepresentativesAreTheSpecialPositionsOfTheirSettings) {
    symtab::set_wyckoff_info();
    const auto cctbx = cctbx_multiplicities();
    ASSERT_EQ(cctbx.size(), 273u);
    for (long i = 1; i <= 273; ++i) {
        const std::string key = symtab::wyckoff_info(i).hm.trimmed();
        const group_type& g = groups().at(static_cast<int>(first_by_hm(key)));
        const auto& ref = cctbx.at(key);
        const auto rs = reps(i);
        // As many as cctbx counts, with the multiplicities of their cctbx
        // positions, never decreasing along the row, all below the general one.
        ASSERT_EQ(rs.size(), ref.mult.size()) << key;
        // The operator list leaves out the centring translations, so the general multiplicity is a
        // product: for "C 2/M" 4 operators times 2 lattice points give 8. This confirms the group
        // before its orbits are counted.
        EXPECT_EQ(static_cast<int>(g.ops.size() * g.centring.size()), ref.general) << key;
        std::vector<triplet_type> ts;
        for (std::size_t k = 0; k < rs.size(); ++k) {
            triplet_type t = parse_triplet(rs[k]);
            ASSERT_TRUE(t.ok) << key << " " << rs[k];
            // The free variables get generic values, because a value such as 0 or 1/2 could put
            // the point on a position of higher symmetry and make its orbit too small.
            int m = orbit_size(g, generic_point(t));
            EXPECT_EQ(m, ref.mult[k]) << key << " " << rs[k];
            // A special position is left fixed by some operator besides the identity, so its
            // images coincide and its orbit is smaller than the general one.
            EXPECT_LT(m, ref.general) << key << " " << rs[k];
            if (k > 0) {
                EXPECT_GE(ref.mult[k], ref.mult[k - 1]) << key;
            }
            ts.push_back(t);
        }
        // Each special position listed once: no generic point of one entry
        // lies, under any operator, on another entry of the same dimension.
        for (std::size_t a = 0; a < ts.size(); ++a)
            for (std::size_t b = 0; b < ts.size(); ++b) {
                // Entries of different dimension may touch without being repeats: in "P M M M" the
                // point 0,0,0 lies on the line x,0,0.
                if (a == b || ts[a].nvars() != ts[b].nvars()) continue;
                bool same = false;
                // Comparing the texts would not be enough. In "P 6/M M M" the sixfold axis carries
                // (x,0,0) to (x,x,0) and on to (0,x,0), so an entry 0,y,0 would repeat x,0,0 under
                // another spelling.
                for (const vec3& q : images(g, generic_point(ts[a])))
                    if (on_triplet(ts[b], q)) { same = true; break; }
                EXPECT_FALSE(same) << key << ": " << rs[a] << " and " << rs[b];
            }
    }
}

// ---- setting-equivalence table ----------------------------------------------------------------

namespace {

// An operator triplet with integer coefficients and constant fractions:
// "x+y+z-15/8,-x-y+z+5/8,x-y-z+5/8".
struct affine_type {
    // False until the whole text has been read, so each early return of the reader reports failure
    // without further work.
    bool ok = false;
    // The row is the component of the result and the column the variable x, y or z: "-2x+y" as
    // first component gives the row -2, 1, 0.
    int r[3][3] = {};
    int t24[3] = {}; // constants in 1/24
};

// Reads each component as a run of signed terms, either a variable with an optional coefficient or
// a fraction. "x+y+z-15/8" gives the coefficients 1, 1, 1 and the constant -45, since 15/8 is
// 45/24.
affine_type read_map(const std::string& text) {
    affine_type m;
    std::vector<std::string> comps;
    // Three of the four fields can begin with a blank and are filled up at the end. Both are
    // removed first, because a blank inside a component is rejected.
    std::stringstream ss(trim_text(krsl_text_records::adjustl(text)));
    std::string c;
    while (std::getline(ss, c, ',')) comps.push_back(c);
    if (comps.size() != 3) return m;
    for (int i = 0; i < 3; ++i) {
        const std::string& s = comps[i];
        std::size_t k = 0;
        int fractions = 0;
        while (k < s.size()) {
            int sign = 1;
            // A missing sign counts as plus. The index moves on past a sign, so a sign with
            // nothing after it ends in the rejecting branch below.
            if (s[k] == '+' || s[k] == '-') sign = s[k++] == '-' ? -1 : 1;
            int num = 0;
            // Tells a missing number from a written one, so that a bare variable gets the
            // coefficient 1.
            bool digits = false;
            while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                num = 10 * num + (s[k++] - '0');
                digits = true;
            }
            if (k < s.size() && s[k] >= 'x' && s[k] <= 'z') {
                if (digits && num < 2) return m; // a coefficient of 1 is not written
                m.r[i][s[k] - 'x'] += sign * (digits ? num : 1);
                ++k;
            } else if (k < s.size() && s[k] == '/' && digits) {
                ++k;
                int den = 0;
                while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) den = 10 * den + (s[k++] - '0');
                // A missing denominator leaves den at 0 and is rejected before the remainder is
                // taken. The denominator must divide 24 to keep the constant an exact integer: 5/8
                // becomes 5 * 3 = 15.
                if (den == 0 || 24 % den != 0) return m;
                m.t24[i] += sign * num * (24 / den);
                ++fractions;
            } else {
                // Reached by a whole number without variable or slash, a sign alone, a blank or
                // any other character.
                return m;
            }
        }
        if (fractions > 1) return m;
    }
    m.ok = true;
    return m;
}

// Expands along the first row in integers, so the result is exact; the constants play no part. The
// size is the ratio of the cell volumes and the sign tells whether handedness is kept.
int det(const affine_type& m) {
    const auto& r = m.r;
    return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
           r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

} // namespace

// Splits each symbol into a serial number and the rest: "C10_2v" gives 10 and "C_2v". Because a
// changed rest must come with serial 1, a point group whose groups were interrupted by another
// would fail on its return.
TEST(SymmetryTablesEquiv, SchoenfliesSymbolsCountWithinEachPointGroup) {
    symtab::set_system_equiv();
    // The point group (letter and subscript) changes exactly at the first group
    // of each point group, where the serial number restarts at 1.
    std::string prev_pg;
    int prev_serial = 0;
    for (int n = 1; n <= 230; ++n) {
        const std::string sc = symtab::system_equiv(n).SC.trimmed();
        std::size_t k = 1;
        while (k < sc.size() && std::isdigit(static_cast<unsigned char>(sc[k]))) ++k;
        // Asserted because std::stoi throws on the empty string that a symbol without digits would
        // give.
        ASSERT_GT(k, 1u) << n << " " << sc;
        int serial = std::stoi(sc.substr(1, k - 1));
        std::string pg = sc.substr(0, 1) + sc.substr(k);
        // prev_pg starts empty, so the first group takes this branch and must have serial 1.
        if (pg != prev_pg) {
            EXPECT_EQ(serial, 1) << n << " " << sc;
        } else {
            EXPECT_EQ(serial, prev_serial + 1) << n << " " << sc;
        }
        EXPECT_TRUE(k == sc.size() || sc[k] == '_') << sc;
        EXPECT_EQ(k == sc.size(), (n >= 195 && n <= 199) || (n >= 207 && n <= 214)) << sc; // T and O
        prev_pg = pg;
        prev_serial = serial;
    }
    EXPECT_EQ(symtab::system_equiv(1).SC.trimmed(), "C1_1");
    EXPECT_EQ(symtab::system_equiv(2).SC.trimmed(), "C1_i");
    EXPECT_EQ(symtab::system_equiv(11).SC.trimmed(), "C2_2h");
    EXPECT_EQ(symtab::system_equiv(34).SC.trimmed(), "C10_2v");
    EXPECT_EQ(symtab::system_equiv(81).SC.trimmed(), "S1_4");
    EXPECT_EQ(symtab::system_equiv(123).SC.trimmed(), "D1_4h");
    EXPECT_EQ(symtab::system_equiv(147).SC.trimmed(), "C1_3i");
    EXPECT_EQ(symtab::system_equiv(195).SC.trimmed(), "T1");
    EXPECT_EQ(symtab::system_equiv(199).SC.trimmed(), "T5");
    EXPECT_EQ(symtab::system_equiv(200).SC.trimmed(), "T1_h");
    EXPECT_EQ(symtab::system_equiv(230).SC.trimmed(), "O10_h");
}

// Reads the four maps of each group and checks their layout, determinants and effect on the
// centring translations. These are properties the maps must have; the texts themselves are
// compared for selected groups at the end.
TEST(SymmetryTablesEquiv, TransformationsReadAndMapTheLattices) {
    symtab::set_system_equiv();
    int identity_rows = 0;
    for (int n = 1; n <= 230; ++n) {
        const auto& e = symtab::system_equiv(n);
        // The order ML, KO, BC, ZA fixes the indices 0 to 3 used below. str() is taken because the
        // leading blank is part of what is checked.
        const std::string fields[4] = {e.ML.str(), e.KO.str(), e.BC.str(), e.ZA.str()};
        affine_type m[4];
        bool all_identity = true;
        for (int f = 0; f < 4; ++f) {
            m[f] = read_map(fields[f]);
            ASSERT_TRUE(m[f].ok) << n << " field " << f << ": " << fields[f];
            all_identity = all_identity && trim_text(krsl_text_records::adjustl(fields[f])) == "x,y,z";
            for (int i = 0; i < 3; ++i) {
                // The limits are in 1/24: -45 is -15/8, the constant in BC of group 70, and 18 is
                // 3/4.
                EXPECT_GE(m[f].t24[i], -45) << n;
                EXPECT_LE(m[f].t24[i], 18) << n;
            }
            // Leading blanks: none in ML; one in the others unless the value
            // begins with a minus (KO of 38-41 and 57 keep it before the minus).
            const bool minus = trim_text(krsl_text_records::adjustl(fields[f]))[0] == '-';
            const bool blank = fields[f][0] == ' ';
            if (f == 0) {
                EXPECT_FALSE(blank) << n;
            } else if (f == 1 && ((n >= 38 && n <= 41) || n == 57)) {
                EXPECT_TRUE(blank && minus) << n;
            } else {
                // The blank stands where a sign would: " x,y,z" has one, and "-z,x,-y", the KO map
                // of group 3, has none.
                EXPECT_EQ(blank, !minus) << n << " field " << f;
            }
            EXPECT_NE(fields[f].substr(0, 2), "  ") << n;
        }
        identity_rows += all_identity;
        const bool rhombohedral = n == 146 || n == 148 || n == 155 || n == 160 || n == 161 || n == 166 || n == 167;
        // ML keeps the cell volume; KO and ZA too, but for the rhombohedral
        // groups (3) and five KO maps that exchange two axes (-1).
        EXPECT_EQ(det(m[0]), 1) << n;
        const bool swap = n == 26 || n == 30 || n == 62 || n == 63 || n == 64;
        // The rhombohedral case is tested first. Its map "-2x+y,-x-y,z" gives (-2)(-1) - (1)(-1) =
        // 3.
        EXPECT_EQ(det(m[1]), rhombohedral ? 3 : swap ? -1 : 1) << n;
        EXPECT_EQ(det(m[3]), rhombohedral ? 3 : 1) << n;
        // BC: a primitive cell, its volume the number of lattice points of the
        // reference cell; every centring translation becomes a whole-cell one.
        const group_type& g = groups().at(static_cast<int>(standard_row(n)));
        // For the face-centred group 70 the rows (1,1,1), (-1,-1,1) and (1,-1,-1) give 2 + 0 + 2 =
        // 4, the number of its lattice points.
        EXPECT_EQ(det(m[2]), static_cast<int>(g.centring.size())) << n;
        for (const auto& c : g.centring)
            for (int i = 0; i < 3; ++i) {
                int s = 0;
                // The constants are left out because a translation is a difference of two points,
                // in which they cancel. In group 70 the centring (12, 12, 0) in 1/24 becomes (24,
                // -24, 0), whole cells throughout.
                for (int j = 0; j < 3; ++j) s += m[2].r[i][j] * c[j];
                EXPECT_EQ(s % 24, 0) << n << " centring " << c[0] << " " << c[1] << " " << c[2];
            }
    }
    EXPECT_EQ(identity_rows, 68);
    // Values named for particular groups.
    EXPECT_EQ(symtab::system_equiv(1).ML.trimmed(), "x,y,z");
    EXPECT_EQ(symtab::system_equiv(1).KO.trimmed(), " x,y,z");
    EXPECT_EQ(symtab::system_equiv(1).BC.trimmed(), " x,y,z");
    EXPECT_EQ(symtab::system_equiv(1).ZA.trimmed(), " x,y,z");
    EXPECT_EQ(symtab::system_equiv(70).BC.str(), " x+y+z-15/8,-x-y+z+5/8,x-y-z+5/8");
    EXPECT_EQ(symtab::system_equiv(70).BC.len_trim(), 32);
    EXPECT_EQ(symtab::system_equiv(38).KO.trimmed(), " -z,y,x");
    EXPECT_EQ(symtab::system_equiv(3).KO.trimmed(), "-z,x,-y");
    EXPECT_EQ(symtab::system_equiv(48).ML.len_trim(), 17);
    for (int n : {146, 148, 155, 160, 161, 166, 167}) {
        EXPECT_EQ(symtab::system_equiv(n).ML.trimmed(), "y,-x+y,z") << n;
        EXPECT_EQ(symtab::system_equiv(n).KO.trimmed(), "-2x+y,-x-y,z") << n;
        EXPECT_EQ(symtab::system_equiv(n).BC.trimmed(), " x+z,-x+y+z,-y+z") << n;
        EXPECT_EQ(symtab::system_equiv(n).ZA.trimmed(), " y,-x+y,3z") << n;
    }
    // The BC map of 197 takes (1/2, 1/2, 1/2) to (1, 1, 1), that of 5 takes
    // (1/2, 1/2, 0) to (0, 0, -1).
    affine_type m197 = read_map(symtab::system_equiv(197).BC.str()), m5 = read_map(symtab::system_equiv(5).BC.str());
    // Here 12 stands for 1/2 and 24 for a whole cell. The z column is left out for group 5 because
    // its centring translation has no z part.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m197.r[i][0] * 12 + m197.r[i][1] * 12 + m197.r[i][2] * 12, 24);
        EXPECT_EQ(m5.r[i][0] * 12 + m5.r[i][1] * 12, i == 2 ? -24 : 0);
    }
}
