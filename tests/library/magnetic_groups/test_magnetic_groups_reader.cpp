// The reader of magnetic_data.txt: the path from QUELMARK, every failure
// with its message (file, line where the record begins, group), a failed
// read that leaves no database, and the free form of the records (records
// over several lines, commas, a slash, an empty list that takes its line,
// symbols cut to their fields, Windows line ends).  The failures are made
// on tests/fixtures/magnetic_groups/first_groups.txt (the head and groups 1
// to 10 of the shipped file), the complete reads on the shipped file with
// one change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/magnetic_groups/magnetic_groups_support.h"

namespace {

namespace mag = krsl_magnetic_groups;
namespace ktr = krsl_text_records;
using mag::msg_setting;

std::vector<std::string> fixture_lines() {
    return krsl_test::lines_of(krsl_test::slurp(KRSL_FIXTURE_DIR "/magnetic_groups/first_groups.txt"));
}

class MagneticReader : public krsl_test::folder_test {
protected:
    // Reads the lines as the database of the folder; returns the message.
    std::string failure_of(const std::vector<std::string>& lines) {
        mag_test::write_database(dir, lines);
        EXPECT_FALSE(mag_test::read_from(dir));
        EXPECT_FALSE(mag::database_loaded);
        EXPECT_EQ(mag::magnetic_database.groups.size(), 0);
        return mag::err_magg_mess.trimmed();
    }
    std::string at(int line, const std::string& what) const {
        return file() + ", line " + std::to_string(line) + ": " + what;
    }
    std::string file() const { return (dir / "Databases" / "magnetic_data.txt").string(); }
    const mag_test::scoped_database keep;
};

TEST_F(MagneticReader, PathFromQuelmark) {
    const krsl_test::scoped_environment q("QUELMARK");
    q.unset();
    mag::read_magnetic_data();
    const std::string undefined =
        " => The QUELMARK environment variable is not defined! \n"
        "    This is needed for localizing the data base: magnetic_data.txt\n"
        "    that should be within the $QUELMARK/Databases directory";
    EXPECT_EQ(undefined.size(), 181u);
    EXPECT_TRUE(mag::err_magg);
    EXPECT_EQ(mag::err_magg_mess.trimmed(), undefined);
    EXPECT_FALSE(mag::database_loaded);
    q.set("   ");
    mag::read_magnetic_data();
    EXPECT_EQ(mag::err_magg_mess.trimmed(), undefined);
    for (const char* folder : {"/nonexistent/qm", "/nonexistent/qm/"}) {
        q.set(folder);
        mag::read_magnetic_data();
        EXPECT_TRUE(mag::err_magg);
        EXPECT_EQ(mag::err_magg_mess.trimmed(), "     Error opening the data base: /nonexistent/qm/Databases/magnetic_data.txt");
        EXPECT_FALSE(mag::database_loaded);
    }
    // With and without the last slash the shipped file reads.
    q.set(mag_test::shipped_quelmark + "/");
    mag::read_magnetic_data();
    EXPECT_FALSE(mag::err_magg) << mag::err_magg_mess.trimmed();
    EXPECT_TRUE(mag::database_loaded);
}

// Failures of the head and of the records the database's format names.
TEST_F(MagneticReader, FailuresOfHeadAndLabels) {
    const std::vector<std::string> base = fixture_lines();
    ASSERT_EQ(base.size(), 312u);
    struct change {
        std::size_t line;  // from 1; 0: the file cut after `cut` lines
        const char* text;
        std::size_t cut;
        int failing_line;
        const char* message;
    };
    const change cases[] = {
        // The file ends after the block of group 10.
        {0, "", 312, 313, "Error reading labels for MSG =   11"},
        {3, " 4 \"4x-1\"     \"x,z,-y\"      1  0  0  0  0 -1  0  1  0", 0, 3,
         "Error in numbering of nonhexagonal point operators"},
        {5, " 5 \"4y-1\"     \"-z,y,x\"      0  0  1  0  1  0 -1  0  x", 0, 5,
         "Error reading nonhexagonal point operators for i =  5"},
        {50, " 3 \"6z\"       \"x-y,x,z\"     1  1  0 -1  0  0  0  0  1", 0, 50,
         "Error in numbering of hexagonal point operators"},
        {0, "", 60, 61, "Error reading hexagonal point operators for i = 13"},
        {82, "1 x \"1.2\" \"P11'\" \"P11'\" 1 2 2 \"1.2.2\" \"P11'\"", 0, 82, "Error reading labels for MSG =    2"},
        {83, "q", 0, 83, "Error reading magtype for MSG =    2"},
        {93, " 1  0  0  0  1  0  0  0  2    0  0  0  x", 0, 93,
         "Error reading bnsog_point_op, bnsog_origin and bnsog_origin_denom for MSG =    3"},
        {93, " 1  0  0  0  1  0  0  0  2    0  0  0  0", 0, 93, "Denominator of the BNS-OG origin 0 for MSG =    3"},
        // A rotation that is no point operation of the cubic table.
        {2, " 2 \"4x\"       \"x,-z,y\"      1  0  0  0  0  1  0 -1  1", 0, 0,
         "The rotation of nonhexagonal point operator i =  2 is none of the cubic point operations"},
    };
    for (const change& c : cases) {
        std::vector<std::string> lines = base;
        if (c.line == 0) lines.resize(c.cut);
        else lines[c.line - 1] = c.text;
        const std::string expected =
            c.failing_line ? at(c.failing_line, c.message) : file() + ": " + c.message;
        EXPECT_EQ(failure_of(lines), expected) << c.message;
    }
}

// Counts, numbers and values of the records of the operators, lattice
// vectors and Wyckoff sites, BNS (group 1, type 1) and OG (group 3, type 4).
TEST_F(MagneticReader, FailuresOfCountsAndValues) {
    const std::vector<std::string> base = fixture_lines();
    struct change {
        std::size_t line;
        const char* text;
        const char* message;
    };
    const change cases[] = {
        {75, "97", "BNS operator count = 97 outside 0..96 for MSG =    1"},
        {75, "-1", "BNS operator count = -1 outside 0..96 for MSG =    1"},
        {75, "one", "Error reading the BNS operator count for MSG =    1"},
        {76, " 49  0  0  0  1  1", "Point operator 49 of BNS operator 1 outside 1..48 for MSG =    1"},
        {76, " 0  0  0  0  1  1", "Point operator 0 of BNS operator 1 outside 1..48 for MSG =    1"},
        {76, " 1  0  0  0  0  1", "Translation denominator 0 of BNS operator 1 for MSG =    1"},
        {76, " 1  0  0  0  1  2", "Time inversion 2 of BNS operator 1 is not 1 or -1 for MSG =    1"},
        {76, " 1  0  0  0  1  z", "Error reading the BNS operators for MSG =    1"},
        {76, " 1  0  0  0  1 '1'", "Error reading the BNS operators for MSG =    1"},
        {77, "7", "BNS lattice-vector count = 7 outside 0..6 for MSG =    1"},
        {78, " 1  0  0  1    0  1  0  0    0  0  1  1", "Denominator 0 of BNS lattice vector 2 for MSG =    1"},
        {79, "28", "BNS Wyckoff site count = 28 outside 0..27 for MSG =    1"},
        {80, "97 1 \"a\"", "Position count of BNS Wyckoff site 1 = 97 outside 0..96 for MSG =    1"},
        {80, "1 b \"a\"", "Error reading BNS Wyckoff site 1 for MSG =    1"},
        {81, " 0  0  0  1    1  0  0  0  1  0  0  0  1    1  0  0  0  1  0  0  0  1.5",
         "Error reading position 1 of BNS Wyckoff site 1 for MSG =    1"},
        {81, " 0  0  0  0    1  0  0  0  1  0  0  0  1    1  0  0  0  1  0  0  0  1",
         "Denominator 0 of position 1 of BNS Wyckoff site 1 for MSG =    1"},
        {102, "97", "OG operator count = 97 outside 0..96 for MSG =    3"},
        {103, " 1  0  0  0  1  1    49  0  0  1  1 -1", "Point operator 49 of OG operator 2 outside 1..48 for MSG =    3"},
        {104, "7", "OG lattice-vector count = 7 outside 0..6 for MSG =    3"},
        {106, "28", "OG Wyckoff site count = 28 outside 0..27 for MSG =    3"},
        {107, "97 2 \"a\"", "Position count of OG Wyckoff site 1 = 97 outside 0..96 for MSG =    3"},
        {108, " 0  0  0  1    1  0  0  0  1  0  0  0  1    1  0  0  0  1  0  0  0  x",
         "Error reading position 1 of OG Wyckoff site 1 for MSG =    3"},
    };
    for (const change& c : cases) {
        std::vector<std::string> lines = base;
        lines[c.line - 1] = c.text;
        EXPECT_EQ(failure_of(lines), at(static_cast<int>(c.line), c.message)) << c.line << ": " << c.text;
    }
    // The file ends inside a block: the record that would begin there is named.
    std::vector<std::string> cut = base;
    cut.resize(93);
    EXPECT_EQ(failure_of(cut), at(94, "Error reading the BNS operator count for MSG =    3"));
    cut.resize(75);
    EXPECT_EQ(failure_of(cut), at(76, "Error reading the BNS operators for MSG =    1"));
    // A record that runs past the end of the file fails where it begins.
    cut = base;
    cut.resize(100);
    cut[99] = " 0  0  1  2    1  0  0  0  1  0  0  0  1";
    EXPECT_EQ(failure_of(cut), at(100, "Error reading position 1 of BNS Wyckoff site 1 for MSG =    3"));
    // A record may run over blank lines, but not over more lines than any
    // record of the database could need.
    for (const std::size_t blanks : {600, 17000}) {
        std::vector<std::string> spread = base;
        spread[75] = " 1  0  0";
        spread.insert(spread.begin() + 76, blanks, "");
        spread.insert(spread.begin() + 76 + static_cast<std::ptrdiff_t>(blanks), " 0  1  1");
        EXPECT_EQ(failure_of(spread),
                  blanks == 600 ? at(313 + 601, "Error reading labels for MSG =   11")
                                : at(76, "Error reading the BNS operators for MSG =    1: the record runs over more than 16384 lines"));
    }
    // A line longer than any record is refused unread.
    std::vector<std::string> long_line = base;
    long_line[199] += std::string(5000, ' ');
    EXPECT_EQ(failure_of(long_line), at(200, "the line is longer than 4096 characters"));
}

// A record that a slash ends early or that holds a null value gives no
// value to what it leaves out: such an integer reads as 0, whatever an
// earlier record held, so that a missing denominator or time inversion is
// refused and a missing numerator is 0.
TEST_F(MagneticReader, ValuesLeftOutOfAListAreZero) {
    const std::vector<std::string> base = fixture_lines();
    struct change {
        std::size_t line;  // from 1
        const char* was;   // the line of the fixture
        const char* text;
        const char* message;
    };
    const change cases[] = {
        // Group 4 (P-1): its second operator without its time inversion or
        // its denominator; the record before (the OG lattice vectors of
        // group 3) ended in 1 and had 1 at the place of the denominator.
        {113, " 1  0  0  0  1  1   25  0  0  0  1  1", " 1  0  0  0  1  1   25  0  0  0  1 /",
         "Time inversion 0 of BNS operator 2 is not 1 or -1 for MSG =    4"},
        {113, " 1  0  0  0  1  1   25  0  0  0  1  1", " 1  0  0  0  1  1   25  0  0  0,, 1",
         "Translation denominator 0 of BNS operator 2 for MSG =    4"},
        // Group 1: a lattice vector and a position without denominator.
        {78, " 1  0  0  1    0  1  0  1    0  0  1  1", " 1  0  0  1    0  1  0  1    0  0  1 /",
         "Denominator 0 of BNS lattice vector 3 for MSG =    1"},
        {81, " 0  0  0  1    1  0  0  0  1  0  0  0  1    1  0  0  0  1  0  0  0  1", " 0  0  0 /",
         "Denominator 0 of position 1 of BNS Wyckoff site 1 for MSG =    1"},
        // Group 3: the BNS-OG transformation without its denominator.
        {93, " 1  0  0  0  1  0  0  0  2    0  0  0  1", " 1  0  0  0  1  0  0  0  2    0  0  0 /",
         "Denominator of the BNS-OG origin 0 for MSG =    3"},
    };
    for (const change& c : cases) {
        std::vector<std::string> lines = base;
        ASSERT_EQ(lines[c.line - 1], c.was);
        lines[c.line - 1] = c.text;
        EXPECT_EQ(failure_of(lines), at(static_cast<int>(c.line), c.message)) << c.text;
    }
    // A null numerator in a complete file: 0, not the 1 that the lattice
    // vectors of group 3 left at that place.
    std::vector<std::string> lines = mag_test::shipped_lines();
    const std::size_t ops = mag_test::block_start(4) + 3;
    ASSERT_EQ(lines[ops], " 1  0  0  0  1  1   25  0  0  0  1  1");
    lines[ops] = " 1  0  0  0  1  1   25,,0  0  1  1";
    mag_test::write_database(dir, lines);
    ASSERT_TRUE(mag_test::read_from(dir)) << mag::err_magg_mess.trimmed();
    EXPECT_EQ(mag::ops_bns_trans(2, 4), (mag::vec3_i{0, 0, 0}));
    EXPECT_EQ(mag::ops_bns_point_op(2, 4), 25);
    EXPECT_EQ(mag::ops_bns_timeinv(2, 4), 1);
}

// Point-operator numbers of the trigonal and hexagonal groups index the
// table of 24.
TEST_F(MagneticReader, HexagonalGroupsTakeTheTableOf24) {
    std::vector<std::string> lines = mag_test::shipped_lines();
    const std::size_t b = mag_test::block_start(1231);
    ASSERT_EQ(krsl_test::words(lines[b])[2], "\"143.1\"");
    // Labels, type, count, then the operators.
    lines[b + 3] = " 25  0  0  0  1  1    3  0  0  0  1  1    5  0  0  0  1  1";
    EXPECT_EQ(failure_of(lines), at(static_cast<int>(b + 4), "Point operator 25 of BNS operator 1 outside 1..24 (hexagonal table) for MSG = 1231"));
    // The last group before them takes the table of 48.
    lines = mag_test::shipped_lines();
    const std::size_t before = mag_test::block_start(1230) + (mag_test::shipped_database().groups(1230).magtype == 4 ? 4 : 3);
    const std::vector<std::string> w = krsl_test::words(lines[before]);
    lines[before] = " 48" + lines[before].substr(lines[before].find(w[0]) + w[0].size());
    mag_test::write_database(dir, lines);
    EXPECT_TRUE(mag_test::read_from(dir)) << mag::err_magg_mess.trimmed();
    EXPECT_EQ(mag::ops_bns_point_op(1, 1230), 48);
}

// What follows the block of group 1651 is not read: not even a line longer
// than any the reader takes.
TEST_F(MagneticReader, WhatFollowsTheLastGroupIsNotRead) {
    std::vector<std::string> lines = mag_test::shipped_lines();
    lines.push_back("notes after the last group");
    lines.push_back(std::string(5000, 'x'));
    lines.push_back("\"unclosed");
    mag_test::write_database(dir, lines);
    ASSERT_TRUE(mag_test::read_from(dir)) << mag::err_magg_mess.trimmed();
    EXPECT_TRUE(mag::same_database(mag::magnetic_database, mag_test::shipped_database()));
}

// Complete files with one change each: the free form of the records.
TEST_F(MagneticReader, FreeFormOfTheRecords) {
    const mag::magnetic_database_type& shipped = mag_test::shipped_database();
    const std::vector<std::string>& original = mag_test::shipped_lines();

    // The operators of group 1503 (12) one per line, with commas, and a
    // slash after the last value: the same database.
    {
        std::vector<std::string> lines = original;
        const std::size_t b = mag_test::block_start(1503);
        ASSERT_EQ(lines[b + 2], "12");
        // The record as the file writes it, over the lines it takes.
        std::vector<std::string> v;
        std::size_t end = b + 3;
        while (v.size() < 72) {
            const std::vector<std::string> w = krsl_test::words(lines[end++]);
            v.insert(v.end(), w.begin(), w.end());
        }
        ASSERT_EQ(v.size(), 72u);
        std::vector<std::string> spread;
        for (std::size_t j = 0; j < 12; ++j) {
            std::string l;
            for (std::size_t k = 0; k < 6; ++k) l += v[6 * j + k] + (k < 5 ? ", " : "");
            spread.push_back(l);
        }
        spread.back() += " / what follows is not read";
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(b + 3), lines.begin() + static_cast<std::ptrdiff_t>(end));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(b + 3), spread.begin(), spread.end());
        mag_test::write_database(dir, lines);
        ASSERT_TRUE(mag_test::read_from(dir)) << mag::err_magg_mess.trimmed();
        EXPECT_TRUE(mag::same_database(mag::magnetic_database, shipped));
    }
    // Windows line ends and no line end after the last line.
    {
        std::vector<std::string> lines = original;
        for (std::string& l : lines) l += '\r';
        mag_test::write_database(dir, lines, false);
        ASSERT_TRUE(mag_test::read_from(dir)) << mag::err_magg_mess.trimmed();
        EXPECT_TRUE(mag::same_database(mag::magnetic_database, shipped));
    }
    // An operator count of 0: the empty list still takes its line, which is
    // not read.  A type of 0 and of 5: no BNS-OG record and no OG block.  A
    // symbol longer than its field is cut to it; a slash leaves the symbols
    // after it blank.
    {
        std::vector<std::string> lines = original;
        const std::size_t g1 = mag_test::block_start(1);
        lines[g1 + 2] = "0";
        lines[g1 + 3] = "this line is not read";
        const std::size_t g2 = mag_test::block_start(2);
        lines[g2] = "1 2 \"1.2\" \"P11'\" \"P11'ABCDEFGHIJKLMNOP\" 1 2 2 \"1.2.2\" \"P11'\"";
        lines[mag_test::block_start(4) + 1] = "0";
        lines[mag_test::block_start(5) + 1] = "5";
        lines[mag_test::block_start(8)] = "3 1 \"3.1\" \"P2\" \"P2\" 3 1 8 \"3.1.8\" / \"P2\"";
        mag_test::write_database(dir, lines);
        ASSERT_TRUE(mag_test::read_from(dir)) << mag::err_magg_mess.trimmed();
        EXPECT_EQ(mag::ops_count(1), 0);
        EXPECT_EQ(mag::lattice_bns_vectors_count(1), 3);
        EXPECT_EQ(mag::spacegroup_label_bns(2).str(), "P11'ABCDEFGHIJ");
        EXPECT_EQ(mag::magtype(4), 0);
        EXPECT_EQ(mag::magtype(5), 5);
        EXPECT_EQ(mag::setting_block(msg_setting::og, 5).operator_count, 0);
        EXPECT_EQ(mag::nlabel_og(8), "3.1.8");
        EXPECT_TRUE(mag::spacegroup_label_og(8).blank());
        EXPECT_EQ(mag::spacegroup_label_bns(1651), shipped.groups(1651).spacegroup_label_bns);
    }
    // A group of type 4 whose OG block lists one operator: the shared count
    // is the OG one, the BNS setting keeps its own two.
    {
        std::vector<std::string> lines = original;
        const std::size_t g3 = mag_test::block_start(3);
        ASSERT_EQ(lines[g3 + 11], "2");
        lines[g3 + 11] = "1";
        lines[g3 + 12] = " 1  0  0  0  1  1";
        mag_test::write_database(dir, lines);
        ASSERT_TRUE(mag_test::read_from(dir)) << mag::err_magg_mess.trimmed();
        EXPECT_EQ(mag::ops_count(3), 1);
        EXPECT_EQ(mag::setting_block(msg_setting::og, 3).operator_count, 1);
        EXPECT_EQ(mag::setting_block(msg_setting::bns, 3).operator_count, 2);
        EXPECT_EQ(mag::ops_bns_timeinv(2, 3), -1);
        EXPECT_EQ(mag::wyckoff_pos_count(1, 3), 2);
    }
}

} // namespace
