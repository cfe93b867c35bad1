// Fixed-length text: assignment pads and cuts, comparisons ignore trailing
// blanks, and the positions of the text operations count from 1.
#include <gtest/gtest.h>

#include <string>

#include "text_records/KRSL_Text_Records_Fixed.h"
#include "library/test_support.h"

using namespace krsl_text_records;

// Runs fixed-length texts through assignment, comparison, trimming, searching and access by
// position, and checks the results against values written out by hand. The free functions take
// ordinary strings while fstring carries its length in its type; several tests put the same input
// through both, so the two must stay in step. Tables of rows drive the first four tests, with
// SCOPED_TRACE naming the row that fails. Positions outside a text must end the process, and the
// last part repeats core cases during compilation.
TEST(FixedText, AssignmentPadsOrCuts) {
    struct row {
        const char* src;
        const char* expect5;
    };
    const row rows[] = {
        {"", "     "}, {"abc", "abc  "}, {"abcde", "abcde"}, {"abcdefgh", "abcde"}, {"  a", "  a  "}, {"a\tb", "a\tb  "},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.src);
        fstring<5> f = r.src;
        EXPECT_EQ(f.view(), r.expect5);
        fstring<5> g;
        g = std::string(r.src);
        EXPECT_EQ(g.str(), r.expect5);
        // For a std::string the current length, here 5, is the width to fill; any '#' left over
        // would show a column that was not overwritten.
        std::string s(5, '#');
        assign_fixed(s, r.src);
        EXPECT_EQ(s, r.expect5);
        EXPECT_EQ(padded(r.src, 5), r.expect5);
    }
    // Between declared lengths, and into itself.
    fstring<8> long8 = "abcdefgh";
    fstring<3> short3 = long8;
    EXPECT_EQ(short3.view(), "abc");
    fstring<6> six = short3;
    EXPECT_EQ(six.view(), "abc   ");
    // The source lies inside the destination: positions 2 to 6 of "abc   " are "bc   ", five
    // characters, and one blank is added to fill six.
    six = six.sub(2, 6);
    EXPECT_EQ(six.view(), "bc    ");
    std::string t = "hello";
    // The view points into t itself, so its characters must not be overwritten before they are
    // read: "ello" moves one place left and a blank fills the fifth.
    assign_fixed(t, std::string_view(t).substr(1));
    EXPECT_EQ(t, "ello ");
    EXPECT_EQ(fstring<4>().view(), "    ");
    EXPECT_TRUE(fstring<4>().blank());
}

TEST(FixedText, ComparisonIgnoresTrailingBlanks) {
    struct row {
        const char* a;
        const char* b;
        int cmp;
    };
    const row rows[] = {
        {"ab", "ab", 0},       {"ab", "ab   ", 0},   {"", "   ", 0},     {"ab", " ab", 1},
        {"ab", "abc", -1},     {"abd", "abc  ", 1},  {"ab", "ab\t", 1},  // TAB (9) sorts below the blank pad
        {"ab\xe9", "ab", 1},   // bytes compare unsigned
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.a) + "|" + r.b);
        EXPECT_EQ(text_compare(r.a, r.b), r.cmp);
        // Swapping the operands must flip the sign exactly, so the results are -1, 0 or 1 and not
        // just any negative or positive number.
        EXPECT_EQ(text_compare(r.b, r.a), -r.cmp);
        EXPECT_EQ(text_equal(r.a, r.b), r.cmp == 0);
        // No text in column a is longer than 6, so nothing is cut here and the added blanks must
        // not change the result.
        fstring<6> f = r.a;
        EXPECT_EQ(f == std::string_view(r.b), r.cmp == 0);
        EXPECT_EQ(f < std::string_view(r.b), r.cmp < 0);
    }
    fstring<4> a = "Fe";
    fstring<10> b = "Fe";
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == "Fe      ");
    EXPECT_FALSE(a != "Fe");
    EXPECT_TRUE(a != "Fe3+");
}

TEST(FixedText, LengthTrimAndAdjust) {
    struct row {
        const char* s;
        int len_trim;
        const char* adjl;
        const char* adjr;
    };
    // Only trailing blanks are left out of the length, so "  ab " counts 4. Adjusting moves blanks
    // from one end to the other and keeps the total length.
    const row rows[] = {
        {"", 0, "", ""},
        {"    ", 0, "    ", "    "},
        {"  ab ", 4, "ab   ", "   ab"},
        {"ab", 2, "ab", "ab"},
        {" a b  ", 4, "a b   ", "   a b"},
        {"\tx ", 2, "\tx ", " \tx"},  // a TAB is no blank
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.s);
        EXPECT_EQ(len_trim(r.s), r.len_trim);
        EXPECT_EQ(trim(r.s), std::string(r.s).substr(0, static_cast<std::size_t>(r.len_trim)));
        EXPECT_EQ(adjustl(r.s), r.adjl);
        EXPECT_EQ(adjustr(r.s), r.adjr);
    }
    fstring<8> f = " Cu ";
    EXPECT_EQ(f.len_trim(), 3);
    EXPECT_EQ(f.trimmed(), " Cu");
}

TEST(FixedText, IndexScanVerify) {
    enum op { idx, scn, ver };
    struct row {
        op o;
        const char* s;
        const char* arg;
        bool back;
        int expect;
    };
    // A result of 0 means not found. An empty search text matches before the first character, or
    // after the last when searching backwards, so "abc" gives 1 or 4. verify looks for a character
    // outside the set, so an empty set stops at the first or last character.
    const row rows[] = {
        {idx, "abcabc", "bc", false, 2},  {idx, "abcabc", "bc", true, 5},   {idx, "abcabc", "x", false, 0},
        {idx, "abcabc", "x", true, 0},    {idx, "abc", "", false, 1},       {idx, "abc", "", true, 4},
        {idx, "ab", "abc", false, 0},     {idx, "", "", true, 1},           {idx, "a a ", " ", true, 4},
        {scn, "x=1, y=2", ",=", false, 2}, {scn, "x=1, y=2", ",=", true, 7}, {scn, "abc", "xyz", false, 0},
        {scn, "abc", "", false, 0},       {ver, "   ab  ", " ", false, 4},   {ver, "   ab  ", " ", true, 5},
        {ver, "1234", "0123456789", false, 0}, {ver, "12a4", "0123456789", false, 3},
        {ver, "abc", "", false, 1},       {ver, "abc", "", true, 3},         {ver, "", "x", false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.s) + " / " + r.arg + (r.back ? " back" : ""));
        int got = r.o == idx ? index(r.s, r.arg, r.back) : r.o == scn ? scan(r.s, r.arg, r.back) : verify(r.s, r.arg, r.back);
        EXPECT_EQ(got, r.expect);
    }
}

TEST(FixedText, SubstringsAndPositions) {
    EXPECT_EQ(substr("abcdef", 2, 4), "bcd");
    EXPECT_EQ(substr("abcdef", 0, 2), "ab");    // clipped below
    EXPECT_EQ(substr("abcdef", 5, 99), "ef");   // clipped above
    EXPECT_EQ(substr("abcdef", 4, 3), "");      // empty
    EXPECT_EQ(substr("abc", 7, 9), "");
    fstring<6> f = "abcdef";
    EXPECT_EQ(f(1), 'a');
    EXPECT_EQ(f(6), 'f');
    f(3) = 'X';
    EXPECT_EQ(f.view(), "abXdef");
    // Positions 2 to 4 are three columns, so only "123" of the new text is stored.
    f.set_sub(2, 4, "12345");  // cut to the width
    EXPECT_EQ(f.view(), "a123ef");
    f.set_sub(5, 6, "z");      // padded to the width
    EXPECT_EQ(f.view(), "a123z ");
    f.set_sub(3, 2, "ignored"); // an empty range changes nothing
    EXPECT_EQ(f.view(), "a123z ");
}

TEST(FixedTextDeath, PositionOutsideTheTextStops) {
    fstring<4> f = "abcd";
    // The statement runs in a child process, which must exit with code 2 and print the message to
    // stderr; f in this process keeps its value.
    EXPECT_EXIT(f(5) = 'x', ::testing::ExitedWithCode(2), "position 5 of fstring is outside 1:4");
    EXPECT_EXIT(f(0) = 'x', ::testing::ExitedWithCode(2), "position 0 of fstring");
    // Where substr clips a range that runs too far, set_sub stops the program.
    EXPECT_EXIT(f.set_sub(3, 5, "xyz"), ::testing::ExitedWithCode(2), "fstring substring");
}

// ---- compile-time texts ----------------------------------------------------------------

// The constructors, assignment and comparisons also run in the compiler, with
// the same padding and cutting; a module text variable needs no start-up code
// (constinit refuses a dynamic initialisation).
constexpr bool texts_built_by_the_compiler() {
    fstring<5> cut = "abcdefgh";
    fstring<5> padded_ = "ab";
    fstring<5> blank;
    fstring<8> wide = cut;
    // "abcde   " gives "bcd" for positions 2 to 4, then five blanks fill the eight columns.
    wide = wide.sub(2, 4); // from itself
    return cut.view() == "abcde" && padded_.view() == "ab   " && blank.blank() && padded_ == "ab" &&
           wide.view() == "bcd     " && wide.len_trim() == 3 && padded_(2) == 'b' && !(cut == padded_);
}
// A wrong result here stops the build instead of failing a test.
static_assert(texts_built_by_the_compiler());
static_assert(index("abcabc", "c", true) == 6 && scan("abc", "xc") == 3 && verify("aab", "a") == 3);
static_assert(text_compare("ab", "ab   ") == 0 && text_compare("ab", "abc") < 0 && trim_view("a b  ") == "a b");
constinit fstring<150> message_of_a_module;

TEST(FixedText, ConstantInitialisedText) {
    // If the text written below stayed in this global, a repeated run in the same process would
    // fail the blank check.
    const krsl_test::scoped_value keep(message_of_a_module);
    EXPECT_TRUE(message_of_a_module.blank());
    EXPECT_EQ(message_of_a_module.size(), 150u);
    message_of_a_module = "set at run time";
    EXPECT_EQ(message_of_a_module.trimmed(), "set at run time");
}
