// Text files held in memory: counting and reading lines, and the keyword
// searches read_key_str, read_key_strval, read_key_value, read_key_valuestd.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "strings/KRSL_String_Utilities.h"
#include "library/test_support.h"

using namespace krsl_string_utilities;
using krsl_text_records::fstring;
using krsl_text_records::trim;
namespace fs = std::filesystem;

namespace {

class Files : public krsl_test::folder_test {
protected:
    void TearDown() override {
        for (int u = 7; u <= 40; ++u) krsl_text_records::close_unit(u);
        folder_test::TearDown();
    }
};

const std::vector<std::string> structure_lines = {
    "! cell 1 2 3",
    "  Cell  5.0 6.0 7.0 90 90 90",
    "# spgr P 1",
    "Title  Some Title",
    "spacegroup  P 21/c",
    "atom Fe1 0.125(3) 0.25 0.5(12)",
    "",
    "cell bad values",
};

} // namespace

TEST_F(Files, NumberLinesWithAndWithoutStop) {
    const std::string p = write("a.cfl", "title x\ncell 1 2 3\n\n  End of data\natom\n");
    int n = -1;
    number_lines(p, n);
    EXPECT_EQ(n, 5);
    number_lines(p, n, "end");
    EXPECT_EQ(n, 3);
    number_lines(p, n, "END   ");
    EXPECT_EQ(n, 3);
    number_lines(p, n, "");  // a blank stop text stops at the first line
    EXPECT_EQ(n, 0);
    number_lines((dir / "missing").string(), n);
    EXPECT_EQ(n, 0);
    // A file already connected is counted on its unit and rewound.
    ASSERT_EQ(krsl_text_records::open_unit(30, p, "old"), 0);
    std::string rec;
    krsl_text_records::read_line(30, rec);
    number_lines(p, n);
    EXPECT_EQ(n, 5);
    ASSERT_EQ(krsl_text_records::read_line(30, rec), 0);
    EXPECT_EQ(rec, "title x");
    // The file opened here is closed again: unit 7 is free.
    EXPECT_EQ(get_logunit(), 7);
}

TEST_F(Files, ReadingLines) {
    const std::string p = write("b.cfl", "line one\n  line two\nthree\n");
    std::vector<fstring<20>> lines(3);
    reading_lines(p, 3, lines);
    EXPECT_FALSE(err_string);
    EXPECT_EQ(lines[1].str(), krsl_text_records::padded("  line two", 20));
    EXPECT_EQ(lines[2].trimmed(), "three");
    EXPECT_EQ(get_logunit(), 7);

    reading_lines((dir / "nofile").string(), 3, lines);
    EXPECT_TRUE(err_string);
    // (the file name gives way in a long temporary folder)
    const std::string no_file = krsl_text_records::with_file_name("The file ", (dir / "nofile").string(), " does not exist ");
    EXPECT_EQ(err_string_mess.str().substr(0, err_string_mess.len_trim() + 1), no_file);
    EXPECT_EQ(err_string_mess.trimmed(), krsl_text_records::trim(no_file));
    EXPECT_EQ(lines[2].trimmed(), "three");  // untouched

    // A connected unit stays after the last line read.
    ASSERT_EQ(krsl_text_records::open_unit(31, p, "old"), 0);
    std::vector<std::string> two(2, std::string(12, ' '));
    reading_lines(p, 2, two);
    EXPECT_EQ(two[0], "line one    ");
    std::string rec;
    ASSERT_EQ(krsl_text_records::read_line(31, rec), 0);
    EXPECT_EQ(rec, "three");
}

// A line longer than the array element is reported with the file and the
// line, not cut silently.
TEST_F(Files, ReadingLinesReportsLongLines) {
    const std::string p = write("c.cfl", "short\nthis line is too long for ten\nok\n");
    std::vector<fstring<10>> lines(3);
    reading_lines(p, 3, lines);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(),
              krsl_text_records::with_file_name("Line 2 is longer than 10 characters, in the file ", p, ""));
    EXPECT_EQ(lines[1].str(), "this line ");
    EXPECT_EQ(lines[2].trimmed(), "ok");
    // Trailing blanks do not count; elements of size 0 take the whole line.
    const std::string q = write("d.cfl", "abc          \n");
    std::vector<fstring<5>> one(1);
    reading_lines(q, 1, one);
    EXPECT_FALSE(err_string);
    std::vector<std::string> whole(1);
    reading_lines(p, 1, whole);
    EXPECT_EQ(whole[0], "short");
}

// Messages that name a file put their numbers first and the file name last,
// so a long path never pushes a number out of the message; a path that does
// not fit is shortened from the left.
TEST_F(Files, MessagesWithALongPathKeepTheirNumbers) {
    const std::string p = long_path("long_lines.cfl", 400);
    krsl_test::spit(p, "short\nthis line is too long for ten\n");
    const std::string tail = p.substr(p.size() - 40);
    auto expect_fitted = [&](const std::string& before, const std::string& after) {
        const std::string m = err_string_mess.trimmed();
        EXPECT_TRUE(err_string);
        EXPECT_EQ(err_string_mess.len_trim(), static_cast<int>(krsl_text_records::message_length)) << m;
        EXPECT_EQ(m.substr(0, before.size() + 3), before + "...") << m;
        EXPECT_EQ(m.substr(m.size() - after.size()), after) << m;
        EXPECT_NE(m.find(tail + after), std::string::npos) << m;
    };
    std::vector<fstring<10>> lines(3);
    reading_lines(p, 2, lines);
    expect_fitted("Line 2 is longer than 10 characters, in the file ", "");
    reading_lines(p, 3, lines);
    expect_fitted("Line 2 is longer than 10 characters, in the file ", "");  // the first fault is kept
    std::vector<fstring<40>> wide(5);
    reading_lines(p, 5, wide);
    expect_fitted("Only 2 lines of the 5 asked are in the file ", "");
    std::vector<fstring<40>> two(2);
    reading_lines(p, 4, two);
    expect_fitted("Only 2 of the 4 lines asked are read from the file ", "");
    const std::string missing = p + "_missing";
    reading_lines(missing, 1, two);
    const std::string m = err_string_mess.str();
    EXPECT_EQ(m.substr(m.size() - 20), missing.substr(missing.size() - 4) + " does not exist ");
}

TEST_F(Files, ReadingMoreLinesThanTheFileOrArrayHolds) {
    const std::string p = write("e.cfl", "1\n2\n");
    std::vector<fstring<4>> lines(4, fstring<4>("x"));
    reading_lines(p, 4, lines);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(),
              krsl_text_records::with_file_name("Only 2 lines of the 4 asked are in the file ", p, ""));
    // One line: its noun and its verb in the singular.
    const std::string one = write("one.cfl", "1\n");
    std::vector<fstring<4>> three(3);
    err_string = false;
    reading_lines(one, 3, three);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), krsl_text_records::with_file_name("Only 1 line of the 3 asked is in the file ", one, ""));
    EXPECT_EQ(lines[1].trimmed(), "2");
    EXPECT_TRUE(lines[2].blank());
    std::vector<fstring<4>> small(1);
    reading_lines(p, 2, small);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(small[0].trimmed(), "1");
    EXPECT_EQ(get_logunit(), 7);
}

TEST(Keys, ReadKeyValue) {
    int first = 1;
    std::vector<float> v(8, -1.0f);
    std::vector<int> iv(8, -1);
    int n = -1;
    std::string rest(40, ' ');
    read_key_value(structure_lines, first, 8, "cell", v, iv, n, {}, rest);
    EXPECT_FALSE(err_string);
    EXPECT_EQ(first, 2);
    ASSERT_EQ(n, 6);
    EXPECT_FLOAT_EQ(v[0], 5.0f);
    EXPECT_FLOAT_EQ(v[5], 90.0f);
    EXPECT_EQ(iv[2], 7);
    EXPECT_EQ(trim(rest), "5.0 6.0 7.0 90 90 90");
    // A rest that is not numeric: the failure of getnum, first unchanged,
    // the rest given back in small letters.
    first = 3;
    read_key_value(structure_lines, first, 8, "CELL", v, iv, n, {}, rest);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), "The variable cannot be computed as a number in GETNUM");
    EXPECT_EQ(first, 3);
    EXPECT_EQ(trim(rest), "bad values");
    // Not found: outputs zeroed before the search, first unchanged.
    first = 1;
    read_key_value(structure_lines, first, 8, "radius", v, iv, n);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(v[0], 0.0f);
    // The range ends at the last line given.
    first = 3;
    read_key_value(structure_lines, first, 7, "cell", v, iv, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(first, 3);
}

TEST(Keys, ReadKeyStrAndComments) {
    int first = 1;
    std::string text(30, '?');
    read_key_str(structure_lines, first, 8, "title", text);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(trim(text), "Some Title");  // in the line's own case
    // The keyword may stand inside a longer word: the rest follows that word.
    first = 1;
    read_key_str(structure_lines, first, 8, "group", text);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(trim(text), "P 21/c");
    // Lines beginning with "#" are data unless "#" is the comment character.
    first = 1;
    read_key_str(structure_lines, first, 8, "spgr", text);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(trim(text), "P 1");
    first = 1;
    read_key_str(structure_lines, first, 8, "spgr", text, "#");
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(trim(text).empty());
    // The keyword keeps its trailing blanks: "cell " is not in "cells".
    const std::vector<std::string> cells = {"cells 1 2", "cell 3 4"};
    first = 1;
    read_key_str(cells, first, 2, "cell ", text);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(trim(text), "3 4");
}

TEST(Keys, ReadKeyStrval) {
    int first = 1;
    std::string text(30, ' ');
    std::vector<float> v(4, -1.0f);
    std::vector<int> iv(4, -1);
    int n = -1;
    read_key_strval(structure_lines, first, 8, "cell", text, v, iv, n);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(n, 4);  // more numbers than the arrays hold: those that fit
    EXPECT_TRUE(err_string);
    first = 3;
    read_key_strval(structure_lines, first, 8, "title", text, v, iv, n);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(trim(text), "Some Title");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(v[0], 0.0f);
    const std::vector<std::string> lines = {"wave 1.5406 1.5444 0.5", "name Fe"};
    first = 1;
    read_key_strval(lines, first, 2, "wave", text, v, iv, n);
    EXPECT_EQ(n, 3);
    EXPECT_FLOAT_EQ(v[1], 1.5444f);
    EXPECT_EQ(trim(text), "1.5406 1.5444 0.5");
}

TEST(Keys, ReadKeyValuestd) {
    int first = 1;
    std::vector<float> v(5, -1.0f), s(5, -1.0f);
    int n = -1;
    // The atom label is no number: the rest begins with it.
    read_key_valuestd(structure_lines, first, 8, "atom", v, s, n);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), "Bad format");
    EXPECT_EQ(first, 1);
    const std::vector<std::string> lines = {"! x", "biso 0.52(3) 1.0"};
    read_key_valuestd(lines, first, 2, "biso", v, s, n);
    EXPECT_EQ(first, 2);
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(v[0], 0.52f);
    EXPECT_FLOAT_EQ(s[0], 0.03f);
    EXPECT_EQ(s[1], 0.0f);
}
