// Case conversion, packing, substrings, replacement, separators, words,
// file names and free units of krsl_string_utilities.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "strings/KRSL_String_Utilities.h"
#include "library/test_support.h"

using namespace krsl_string_utilities;
using krsl_text_records::fixed_array1;
namespace fs = std::filesystem;

namespace {

// A text of declared length n.
std::string text(std::string_view s, std::size_t n) { return krsl_text_records::padded(s, n); }

} // namespace

TEST(Case, ChangesOnlyBasicLatinLetters) {
    EXPECT_EQ(u_case("x+1/2,-y"), "X+1/2,-Y");
    EXPECT_EQ(l_case("Fe2+ OXYGEN"), "fe2+ oxygen");
    // Accented letters (UTF-8 and Latin-1 bytes) and symbols next to the
    // letter ranges (@ [ ` {) stay as they are.
    const std::string odd = "\xc3\xa9\xe9@[`{ \tz";
    EXPECT_EQ(u_case(odd), "\xc3\xa9\xe9@[`{ \tZ");
    EXPECT_EQ(l_case("\xc3\x89\xc9@[`{A"), "\xc3\x89\xc9@[`{a");
    // Length kept, trailing blanks kept.
    const std::string r = u_case(text("abc", 8));
    EXPECT_EQ(r, "ABC     ");
    std::string t = "MiXeD  ";
    lcase(t);
    EXPECT_EQ(t, "mixed  ");
    ucase(t);
    EXPECT_EQ(t, "MIXED  ");
    krsl_text_records::fstring<6> f = "aBc";
    ucase(f);
    EXPECT_EQ(f.str(), "ABC   ");
}

TEST(Strings, PackAndStrip) {
    // a, blank, b, TAB, c, then blanks: the blank goes, the TAB stays; the
    // result has the length of the text without trailing blanks.
    const std::string ten = text("a b\tc", 10);
    EXPECT_EQ(pack_string(ten), std::string("ab\tc "));
    EXPECT_EQ(pack_string("  "), "");
    // The result has the length of the text without trailing blanks.
    EXPECT_EQ(strip_string("file.dat.bak", ".dat"), text("file", 12));
    EXPECT_EQ(strip_string("file.dat.bak   ", ".xyz"), "file.dat.bak");
    EXPECT_EQ(strip_string("a.b.c  ", ".  "), text("a.b", 5));
}

TEST(Strings, EqualSetsText) {
    std::vector<krsl_text_records::fstring<4>> a = {"x", "x"}, b = {"x", "y"}, c = {"y", "z"};
    EXPECT_TRUE(equal_sets_text(a, 2, b, 2));   // no test from the second set to the first
    EXPECT_FALSE(equal_sets_text(b, 2, a, 2));  // y has no partner
    EXPECT_FALSE(equal_sets_text(a, 2, c, 2));
    EXPECT_FALSE(equal_sets_text(a, 2, b, 1));  // counts differ
    EXPECT_TRUE(equal_sets_text(a, 0, c, 0));
    std::vector<krsl_text_records::fstring<5>> a5 = {"x", "x"};
    EXPECT_FALSE(equal_sets_text(a, 2, a5, 2));  // element lengths differ
    std::vector<std::string> s1 = {"x,y,z", "-x,y"}, s2 = {"-x,y", "x,y,z"};
    EXPECT_TRUE(equal_sets_text(s1, 2, s2, 2));
}

TEST(Strings, CountAndPositions) {
    EXPECT_EQ(string_count("aaaa", "aa"), 2);
    EXPECT_EQ(string_count("x1 x2 x3", "x "), 3);  // the pattern without trailing blanks
    EXPECT_EQ(string_count("abc", "d"), 0);
    std::vector<int> pos(6, 0);
    int n = 0;
    get_substring_positions("aaaa", "aa", pos, n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(pos[0], 1);
    EXPECT_EQ(pos[1], 2);
    EXPECT_EQ(pos[2], 3);
    // A blank pattern matches at every position of the trimmed text.
    get_substring_positions("abc  ", " ", pos, n);
    EXPECT_EQ(n, 3);
    // Positions beyond the array are counted but not stored.
    std::vector<int> two(2, 0);
    get_substring_positions("ababab", "ab", two, n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(two[1], 3);
}

// A blank pattern is found again at every step of the count: the count ends
// and gives 0.
TEST(Strings, CountOfBlankPatternEnds) {
    EXPECT_EQ(string_count("a b c", ""), 0);
    EXPECT_EQ(string_count("a b c", "   "), 0);
    EXPECT_EQ(string_count("", ""), 0);
}

TEST(Strings, ReplaceDirectAndSplitModes) {
    struct Case {
        const char* text;
        std::size_t len;
        const char* pattern;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"x1 x2", 8, "x", "y", "y1 y2"},          // direct: blanks between occurrences kept
        {"x1 x2", 8, "x", "xx", "xx1xx2"},        // split: the blank before an occurrence is lost
        {"a b c", 8, "b", "bb", "abb c"},
        {"abcabc", 6, "bc", "X", "aXaX"},
        {"abcabc", 4, "b", "bbbb", "abbb"},       // cut to the declared length
        {"aaaaa", 8, "aa", "aab", "aabaaba"},     // overlapping occurrences are replaced once
        {"no match", 10, "zz", "zzz", "no match"},
    };
    for (const Case& c : cases) {
        std::string t = text(c.text, c.len);
        std::string warning(80, '?');
        sstring_replace(t, c.pattern, c.replacement, warning);
        EXPECT_EQ(t, text(c.expected, c.len)) << c.text << " / " << c.pattern << " / " << c.replacement;
        EXPECT_EQ(warning, std::string(80, ' '));
    }
}

// Inputs that would make the replacement loop for ever: a blank pattern, and
// a pattern that the replacement rebuilds from the padding of the text.
TEST(Strings, ReplaceEndsOnDegeneratePatterns) {
    std::string t = text("a b", 6), w(10, ' ');
    sstring_replace(t, " ", "_", w);
    EXPECT_EQ(t, text("a b", 6));
    t = text("a  b", 6);
    sstring_replace(t, "  ", "_", w);
    EXPECT_EQ(t, text("a  b", 6));
    t = text("ab", 4);
    sstring_replace(t, "b ", "b", w);
    EXPECT_EQ(t, text("ab", 4));
}

TEST(Strings, ReplaceWarnsOnLongPieces) {
    std::string t = "x" + std::string(1100, 'a') + "x" + std::string(20, ' ');
    std::string w(100, ' ');
    sstring_replace(t, "x", "xy", w);
    EXPECT_EQ(krsl_text_records::trim(w), " => Warning! ... string too long to be fetch into the splitted_string");
    // The piece between the occurrences is cut to 1024 characters.
    EXPECT_EQ(krsl_text_records::trim(t), "xy" + std::string(1024, 'a') + "xy");
}

TEST(Strings, SeparatorsOutsideQuotes) {
    std::vector<int> pos(10, 0);
    int n = 0;
    get_separator_pos("a,\"b,c\",d", ",", pos, n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(pos[0], 2);
    EXPECT_EQ(pos[1], 8);
    // The closing quote is compared; an unclosed quote hides the rest.
    get_separator_pos("a\"b\"c", "\"", pos, n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(pos[0], 4);
    get_separator_pos("a;\"b;c", ";", pos, n);
    EXPECT_EQ(n, 1);
    get_separator_pos("   ", ",", pos, n);
    EXPECT_EQ(n, 0);
}

TEST(Words, Cutst) {
    std::string line = text("   alpha   beta gamma", 24);
    std::string word(10, ' ');
    int rest = -1, wl = -1;
    cutst(line, rest, word, wl);
    EXPECT_EQ(word, text("alpha", 10));
    EXPECT_EQ(wl, 5);
    EXPECT_EQ(line, text("beta gamma", 24));
    EXPECT_EQ(rest, 10);
    // The word length reports the whole word even when word is too short.
    std::string small(3, ' ');
    line = text("abcdefgh ij", 12);
    cutst(line, rest, small, wl);
    EXPECT_EQ(small, "abc");
    EXPECT_EQ(wl, 8);
    EXPECT_EQ(rest, 2);
    // A blank line gives both lengths 0; a line full to its end gives it whole.
    line = "   ";
    cutst(line, rest, word, wl);
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(wl, 0);
    line = "abc";
    cutst(line, rest, word, wl);
    EXPECT_EQ(wl, 3);
    EXPECT_EQ(line, "   ");
    // Only blanks separate words.
    line = text("a\tb \"c d\"", 12);
    cutst(line, rest, word, wl);
    EXPECT_EQ(wl, 3);
    EXPECT_EQ(line, text("\"c d\"", 12));
}

TEST(Words, Getword) {
    fixed_array1<krsl_text_records::fstring<12>, 1, 5> dire;
    int nd = 0;
    getword("one two \"three four\"", dire, nd);
    EXPECT_FALSE(err_string);
    ASSERT_EQ(nd, 3);
    EXPECT_EQ(dire(1).trimmed(), "one");
    EXPECT_EQ(dire(3).trimmed(), "three four");
    // A closing quote ends its word; leading blanks inside quotes remain.
    getword("\"ab\"cd \"  x\"", dire, nd);
    ASSERT_EQ(nd, 3);
    EXPECT_EQ(dire(1).trimmed(), "ab");
    EXPECT_EQ(dire(2).trimmed(), "cd");
    EXPECT_EQ(dire(3).trimmed(), "  x");
    // An empty quoted word ends the list; words are cut to the element length.
    getword("a \"\" b", dire, nd);
    EXPECT_EQ(nd, 1);
    getword("abcdefghijklmnop", dire, nd);
    EXPECT_EQ(dire(1).str(), "abcdefghijkl");
}

TEST(Words, GetwordFailures) {
    std::vector<std::string> dire(2, std::string(8, ' '));
    int nd = 0;
    getword("a \"b c", dire, nd);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), "Non balanced quotes!");
    EXPECT_EQ(nd, 1);
    getword("one two three", dire, nd);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), "Dimension of DIRE exceeded");
    EXPECT_EQ(nd, 3);
    EXPECT_EQ(dire[0], "one     ");
    EXPECT_EQ(dire[1], "two     ");
    getword("fine", dire, nd);
    EXPECT_FALSE(err_string);
    EXPECT_TRUE(err_string_mess.blank());
}

TEST(FileNames, BaseDirExtension) {
    std::string s(20, ' ');
    struct { const char* name; const char* base; const char* dir; const char* ext; const char* ext_nodot; } cases[] = {
        {"data.xy", "data.xy", "data.xy", ".xy", "xy"},
        {"data", "data", "data", "", ""},
        {"./run/data", "data", "./run", "./run/data", "/run/data"},
        {"/data", "data", "", "", ""},
        {"/a/b.c/d.e.f", "d.e.f", "/a/b.c", ".f", "f"},
    };
    for (const auto& c : cases) {
        get_basename(c.name, "/", s);
        EXPECT_EQ(krsl_text_records::trim(s), c.base) << c.name;
        get_dirname(c.name, s);
        EXPECT_EQ(krsl_text_records::trim(s), c.dir) << c.name;
        get_extension(c.name, s);
        EXPECT_EQ(krsl_text_records::trim(s), c.ext) << c.name;
        get_extension(c.name, s, false);
        EXPECT_EQ(krsl_text_records::trim(s), c.ext_nodot) << c.name;
    }
    krsl_text_records::fstring<4> f;
    get_basename("C:\\dir\\file.dat", "\\", f);
    EXPECT_EQ(f.str(), "file");  // cut to the caller's length
}

TEST(Units, GetLogunitSkipsConnectedUnits) {
    const krsl_test::scoped_folder folder;
    const krsl_test::scoped_units units(7, 9);
    const fs::path& dir = folder.dir;
    int first = get_logunit();
    ASSERT_EQ(first, 7);
    for (int u = 7; u <= 9; ++u)
        ASSERT_EQ(krsl_text_records::open_unit(u, (dir / ("f" + std::to_string(u))).string(), "replace"), 0);
    int lun = 0;
    get_logunit(lun);
    EXPECT_EQ(lun, 10);
    krsl_text_records::close_unit(8);
    EXPECT_EQ(get_logunit(), 8);
}

TEST(Units, GetLogunitWhenAllUnitsAreConnected) {
    int opened = 0;
    const krsl_test::scoped_units units(7, 499);
    for (int u = 7; u <= 499; ++u)
        if (krsl_text_records::open_unit(u, "", "scratch") == 0) ++opened;
    ASSERT_EQ(opened, 493);
    EXPECT_EQ(get_logunit(), -1);
    for (int u = 7; u <= 499; ++u) krsl_text_records::close_unit(u);
    EXPECT_EQ(get_logunit(), 7);
}
