// Text arguments that a routine writes: text_out (one text) and
// text_array_view (an array of texts), and the routines that take them with
// a std::string and an fstring<N> alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "strings/KRSL_GlobalDeps.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Symmetry_Tables.h"

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
using ktr::fstring;
using ktr::text_array_view;
using ktr::text_out;

namespace {
// What a routine that takes text_out does: read the caller's text, then write.
void shout(text_out t) { t.assign(su::u_case(t.view())); }
void shift_left(text_out t, std::size_t n) { t.assign(t.view().substr(std::min(n, t.view().size()))); }
} // namespace

TEST(TextOut, BindsAStringOfItsSizeOrAnFstring) {
    std::string s(6, '?');
    text_out(s).assign("ab");
    EXPECT_EQ(s, "ab    ");
    text_out(s).assign("abcdefgh");
    EXPECT_EQ(s, "abcdef");
    fstring<4> f("zzzz");
    text_out(f).assign("xy");
    EXPECT_EQ(f.str(), "xy  ");
    text_out(f).assign("vwxyz");
    EXPECT_EQ(f.str(), "vwxy");
    EXPECT_EQ(text_out(s).room(), 6u);
    EXPECT_EQ(text_out(f).room(), 4u);
    EXPECT_TRUE(text_out(f).present());
    // Read, then written: the text is the caller's.
    std::string m = "mixed  ";
    shout(m);
    EXPECT_EQ(m, "MIXED  ");
    fstring<5> g("ab c");
    shout(g);
    EXPECT_EQ(g.str(), "AB C ");
}

TEST(TextOut, TheStoredTextMayBeTheCallersOwn) {
    // A part of the caller's text is copied before it is stored.
    std::string s = "abcdef";
    shift_left(s, 2);
    EXPECT_EQ(s, "cdef  ");
    fstring<6> f("abcdef");
    shift_left(f, 2);
    EXPECT_EQ(f.str(), "cdef  ");
    // The same through routines of the library: the name and its base name,
    // the label and its symbol are one text.
    std::string path = "run/data.xy";
    su::get_basename(path, "/", path);
    EXPECT_EQ(path, "data.xy    ");
    fstring<12> fp("run/data.xy");
    su::get_dirname(fp, fp);
    EXPECT_EQ(fp.trimmed(), "run");
    fstring<8> e("a.b.cif");
    su::get_extension(e, e, false);
    EXPECT_EQ(e.trimmed(), "cif");
}

TEST(TextOut, AStringOfSizeZeroGrowsOnlyWhereTheRoutineSaysSo) {
    std::string empty;
    text_out(empty).assign("abc");
    EXPECT_EQ(empty, "");
    text_out grow(empty);
    grow.assign_growing("abc");
    EXPECT_EQ(empty, "abc");
    // The choice was made with the text_out: a later store replaces the whole.
    grow.assign_growing("a longer text");
    EXPECT_EQ(empty, "a longer text");
    grow.assign("xy");
    EXPECT_EQ(empty, "");
    // A sized string is padded or cut by both.
    std::string three(3, ' ');
    text_out(three).assign_growing("abcdef");
    EXPECT_EQ(three, "abc");
    // The routines whose contract gives a text of size 0 the whole result.
    std::string symbol;
    krsl_scattering_chemical_tables::get_chemsymb("fe3+", symbol);
    EXPECT_EQ(symbol, "Fe");
    // ... and the others, which leave it empty.
    std::string base;
    su::get_basename("dir/file", "/", base);
    EXPECT_EQ(base, "");
}

TEST(TextOut, AbsentOptionalArguments) {
    const text_out none, null = nullptr;
    EXPECT_FALSE(none.present());
    EXPECT_FALSE(null.present());
    none.assign("ignored");
    null.assign_growing("ignored");
    EXPECT_TRUE(none.view().empty());
    // cutst without a word, write_date_time without a text.
    std::string line = "  alpha beta";
    int rest = -1;
    su::cutst(line, &rest);
    EXPECT_EQ(line, "beta        ");
    EXPECT_EQ(rest, 4);
    krsl_platform::date_time_type t;
    t.day = 1;
    t.month = 2;
    t.year = 2025;
    krsl_globaldeps::write_date_time(t, std::nullopt, nullptr); // writes nothing, fails in nothing
    std::string d(20, ' ');
    krsl_globaldeps::write_date_time(t, std::nullopt, d);
    EXPECT_EQ(d, "#   Date: 01/02/2025");
}

TEST(TextOut, OneSignatureForStringsAndFixedTexts) {
    // Every routine that writes a text gives a std::string of size N and an
    // fstring<N> the same characters.
    static constexpr std::size_t n = 9;
    auto both = [](const char* what, auto&& call) {
        std::string s(n, '?');
        fstring<n> f("?????????");
        call(text_out(s));
        call(text_out(f));
        EXPECT_EQ(s, f.str()) << what;
        EXPECT_EQ(s.size(), n) << what;
    };
    both("get_fraction_2dig", [](text_out t) { su::get_fraction_2dig(-5.0f / 12.0f, t); });
    both("setnum_std", [](text_out t) { su::setnum_std(1.23456f, 0.0023f, t); });
    both("setnum_std, too short", [](text_out t) { su::setnum_std(123456.0f, 0.5f, t); });
    both("frac_trans_1dig", [](text_out t) {
        std::vector<float> v{0.5f, 0.0f, -0.25f};
        su::frac_trans_1dig(v, t);
    });
    both("get_symb_from_mat", [](text_out t) {
        krsl_text_records::fixed_array2<float, 3, 3> m{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}};
        su::get_symb_from_mat(m, t, su::letters_type{"x", "y", "z"});
    });
    both("get_generators", [](text_out t) { krsl_symmetry_tables::get_generators("14", t); });
    both("get_chemsymb", [](text_out t) { krsl_scattering_chemical_tables::get_chemsymb("O2-", t); });
    both("write_text", [](text_out t) { EXPECT_EQ(ktr::write_text(t, "(a,i3)", "n=", 42), 0); });
    both("sstring_replace", [](text_out t) {
        t.assign("a-b-c");
        std::string w(4, ' ');
        su::sstring_replace(t, "-", "+", w);
    });
    both("lcase", [](text_out t) {
        t.assign("ABC def");
        su::lcase(t);
    });
    both("read_key_str", [](text_out t) {
        const std::vector<std::string> lines{"title  My run", "cell 1 2 3"};
        int first = 1;
        su::read_key_str(lines, first, 2, "title", t);
    });
}

TEST(TextArrayView, ElementsOfFixedTextsAndOfStrings) {
    std::vector<fstring<3>> fixed(2);
    text_array_view a(fixed);
    a.put(1, "abcdef");
    a.element(2).assign("z");
    EXPECT_EQ(fixed[0].str(), "abc");
    EXPECT_EQ(fixed[1].str(), "z  ");
    EXPECT_EQ(a.get(1), "abc");
    EXPECT_EQ(a.room(2), 3);
    // A std::string element keeps its size; one of size 0 takes the text whole.
    std::vector<std::string> strings{std::string(4, ' '), std::string()};
    text_array_view b(strings);
    b.put(1, "abcdef");
    b.put(2, "abcdef");
    EXPECT_EQ(strings[0], "abcd");
    EXPECT_EQ(strings[1], "abcdef");
    EXPECT_EQ(b.elem_len(), -1);
    // The alias of the string utilities names the same type.
    static_assert(std::is_same_v<su::text_array_view, text_array_view>);
    static_assert(std::is_same_v<su::ctext_array_view, ktr::ctext_array_view>);
    EXPECT_EXIT(b.put(3, "x"), ::testing::ExitedWithCode(2), "text array argument");
    EXPECT_EXIT((void)ktr::ctext_array_view(b).get(0), ::testing::ExitedWithCode(2), "text array argument");
}
