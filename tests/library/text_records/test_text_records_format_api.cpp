// Formatted records through the library's own interfaces: units, texts held
// in memory, fixed-length texts and arrays as items, record counts, format
// checks and failure statuses.  The editing itself is compared with gfortran
// in test_text_records_format.cpp.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <thread>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "library/test_support.h"

namespace ktr = krsl_text_records;

namespace {

// A file in a folder of its own in the temporary folder (made by mkdtemp, so
// that no other test or process shares it), removed at the end of the test.
class temp_file {
public:
    explicit temp_file(const std::string& tag) {
        std::string dir = (std::filesystem::temp_directory_path() / ("krsl_fmt_" + tag + "_XXXXXX")).string();
        if (::mkdtemp(dir.data()) == nullptr) ADD_FAILURE() << "no temporary folder " << dir;
        dir_ = dir;
        path_ = (dir_ / "file.txt").string();
    }
    ~temp_file() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }
    std::string contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const std::string& text) const {
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }

private:
    std::filesystem::path dir_;
    std::string path_;
};

} // namespace

TEST(TextRecordsFormatUnits, WriteRecordsThenReadThemBack) {
    temp_file f("units");
    const int u = 31;
    ASSERT_EQ(ktr::open_unit(u, f.path(), "replace", "rewind", "formatted", "write"), 0);
    EXPECT_EQ(ktr::write_fmt(u, "(3f10.4,i8)", 1.5f, -2.25f, 1e-4f, 42), 0);
    EXPECT_EQ(ktr::write_fmt(u, "(a,i3/2(1x,f6.2))", "n=", 7, 1.0, 2.0), 0); // two records
    const std::vector<int> v = {1, 2, 3, 4, 5};
    EXPECT_EQ(ktr::write_fmt(u, "(2i4)", v), 0); // reversion: three records
    EXPECT_EQ(ktr::write_free(u, 3, 2.5, "ab", true), 0);
    ASSERT_EQ(ktr::close_unit(u), 0);
    EXPECT_EQ(f.contents(), "    1.5000   -2.2500    0.0001      42\n"
                            "n=  7\n"
                            "   1.00   2.00\n"
                            "   1   2\n"
                            "   3   4\n"
                            "   5\n"
                            "           3   2.5000000000000000      ab T\n");

    ASSERT_EQ(ktr::open_unit(u, f.path(), "old", "rewind", "formatted", "read"), 0);
    float x, y, z;
    int k;
    EXPECT_EQ(ktr::read_fmt_unit(u, "(3f10.4,i8)", x, y, z, k), 0);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, -2.25f);
    EXPECT_EQ(z, 1e-4f);
    EXPECT_EQ(k, 42);
    std::string label(2, ' ');
    double a = 0, b = 0;
    EXPECT_EQ(ktr::read_fmt_unit(u, "(a2,i3/2f7.2)", label, k, a, b), 0); // "/" reads on
    EXPECT_EQ(label, "n=");
    EXPECT_EQ(k, 7);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 2.0);
    std::vector<int> w(5, 0);
    EXPECT_EQ(ktr::read_fmt_unit(u, "(2i4)", w), 0); // reversion reads three records
    EXPECT_EQ(w, v);
    int n = 0;
    double r = 0;
    std::string t;
    bool l = false;
    EXPECT_EQ(ktr::read_free_unit_items(u, n, r, t, l), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(r, 2.5);
    EXPECT_EQ(t, "ab");
    EXPECT_TRUE(l);
    EXPECT_EQ(ktr::read_fmt_unit(u, "(i3)", n), ktr::iostat_end);
    EXPECT_EQ(ktr::read_free_unit_items(u, n), ktr::iostat_end);
    ktr::close_unit(u);
}

TEST(TextRecordsFormatUnits, FreeFormReadRunsOverRecordsAndSkipsTheRestOfTheLast) {
    temp_file f("free");
    f.write("1 2\n\n  3,\n4 5 6\n7\n");
    const int u = 32;
    ASSERT_EQ(ktr::open_unit(u, f.path(), "old", "rewind", "formatted", "read"), 0);
    std::array<int, 4> a{};
    EXPECT_EQ(ktr::read_free_unit_items(u, a), 0); // four values over four records
    EXPECT_EQ(a, (std::array<int, 4>{1, 2, 3, 4}));
    int k = 0;
    EXPECT_EQ(ktr::read_free_unit_items(u, k), 0); // "5 6" were skipped with their record
    EXPECT_EQ(k, 7);
    EXPECT_EQ(ktr::read_free_unit_items(u, k), ktr::iostat_end);
    EXPECT_EQ(k, 7);
    ktr::close_unit(u);
}

TEST(TextRecordsFormatUnits, RecordsEndingInCarriageReturnReadAsTheirText) {
    temp_file f("crlf");
    f.write("  12  1.50\r\nabc\r\n");
    const int u = 33;
    ASSERT_EQ(ktr::open_unit(u, f.path(), "old", "rewind", "formatted", "read"), 0);
    int k = 0;
    float x = 0;
    EXPECT_EQ(ktr::read_fmt_unit(u, "(i4,f6.2)", k, x), 0);
    EXPECT_EQ(k, 12);
    EXPECT_EQ(x, 1.5f);
    std::string s;
    EXPECT_EQ(ktr::read_fmt_unit(u, "(a)", s), 0);
    EXPECT_EQ(s, "abc");
    ktr::close_unit(u);
}

TEST(TextRecordsFormatUnits, DollarLeavesTheRecordOpenForAPrompt) {
    temp_file f("prompt");
    const int u = 34;
    ASSERT_EQ(ktr::open_unit(u, f.path(), "replace", "rewind", "formatted", "write"), 0);
    EXPECT_EQ(ktr::write_fmt(u, "(a,$)", " Give a number: "), 0);
    EXPECT_EQ(ktr::write_fmt(u, "(i3)", 5), 0);
    ktr::close_unit(u);
    EXPECT_EQ(f.contents(), " Give a number:   5\n");
}

TEST(TextRecordsFormatUnits, FailuresOfTheUnitAreReturned) {
    EXPECT_EQ(ktr::write_fmt(35, "(i3)", 1), ktr::iostat_not_connected);
    int k = 0;
    EXPECT_EQ(ktr::read_fmt_unit(35, "(i3)", k), ktr::iostat_not_connected);
    EXPECT_EQ(ktr::read_free_unit_items(35, k), ktr::iostat_not_connected);
}

// Every failure of a read replaces the message of an earlier one: the end of
// the file, a line longer than the reader takes, a unit without a file.
TEST(TextRecordsFormatUnits, EndOfFileAndUnitFailuresReplaceAnEarlierMessage) {
    temp_file f("eof");
    f.write("  x\n" + std::string(5000, '1') + "\n");
    const int u = 36;
    const auto fails_then = [](auto&& fail, auto&& read, int status, const std::string& says) {
        EXPECT_EQ(fail(), ktr::iostat_bad_value);
        ASSERT_NE(ktr::last_io_message().find("Bad value"), std::string::npos) << ktr::last_io_message();
        EXPECT_EQ(read(), status);
        EXPECT_NE(ktr::last_io_message().find(says), std::string::npos) << says << ": " << ktr::last_io_message();
    };
    int k = 0;
    const auto bad_field = [&] { return ktr::read_fmt("  x", "(i3)", k); };
    {
        const krsl_test::scoped_value keep(ktr::max_line_length);
        const krsl_test::scoped_units unit(u, u);
        ktr::max_line_length = 1000;
        ASSERT_EQ(ktr::open_unit(u, f.path(), "old", "rewind", "formatted", "read"), 0);
        fails_then([&] { return ktr::read_fmt_unit(u, "(i3)", k); }, [&] { return ktr::read_fmt_unit(u, "(i3)", k); },
                   ktr::iostat_record_too_long,
                   "A line longer than 1000 characters in a read by format (i3) from unit 36");
        fails_then(bad_field, [&] { return ktr::read_fmt_unit(u, "(i3)", k); }, ktr::iostat_end,
                   "End of the file in a read by format (i3) from unit 36");
        fails_then(bad_field, [&] { return ktr::read_free_unit_items(u, k); }, ktr::iostat_end,
                   "End of the file in a free-form read from unit 36");
    }
    fails_then(bad_field, [&] { return ktr::read_fmt_unit(u, "(i3)", k); }, ktr::iostat_not_connected,
               "Failure of a read by format (i3) from unit 36: no file is connected to the unit");
    fails_then(bad_field, [&] { return ktr::read_fmt("1", "(i1/i1)", k, k); }, ktr::iostat_end,
               "End of the input in a read by format (i1/i1)");
    fails_then(bad_field, [&] { return ktr::read_free("1", k, k); }, ktr::iostat_end,
               "End of the input in a free-form read");
}

TEST(TextRecordsFormatMemory, WriteTextPadsCutsAndRefusesASecondRecord) {
    std::string t(10, '?');
    EXPECT_EQ(ktr::write_text(t, "(i3,f5.1)", 7, 2.5f), 0);
    EXPECT_EQ(t, "  7  2.5  ");
    EXPECT_EQ(ktr::write_text(t, "(a)", "abcdefghijkl"), ktr::iostat_record_too_long);
    EXPECT_EQ(t, "abcdefghij");
    EXPECT_EQ(ktr::write_text(t, "(i2/i2)", 1, 2), ktr::iostat_end);
    EXPECT_EQ(t, " 1        ");
    ktr::fstring<6> s;
    EXPECT_EQ(ktr::write_text(s, "(f6.3)", 3.14159), 0);
    EXPECT_EQ(s.str(), " 3.142");
    // a value too wide for its field fills it with asterisks
    EXPECT_EQ(ktr::format("(i3,1x,f4.1,1x,e6.2)", 12345, 123.45, 1e100), "*** **** ******");
}

TEST(TextRecordsFormatMemory, FixedLengthTextsArraysAndStringsAsItems) {
    ktr::fstring<5> name = "Fe";
    const std::vector<std::string> labels = {"a", "bb"};
    EXPECT_EQ(ktr::format("('[',a,']',a3,'|',2a)", name, name, labels), "[Fe   ]Fe |abb");

    ktr::array1<double> v("v", 0, 2);
    v(0) = 1;
    v(1) = 2;
    v(2) = 3;
    EXPECT_EQ(ktr::format("(3f4.1)", v), " 1.0 2.0 3.0");
    ktr::array2<int> m("m", 1, 2, 1, 2); // stored column by column
    m(1, 1) = 11;
    m(2, 1) = 21;
    m(1, 2) = 12;
    m(2, 2) = 22;
    EXPECT_EQ(ktr::format("(4i3)", m), " 11 21 12 22");
    ktr::fixed_array1<float, -1, 1> fa{1.5f, 2.5f, 3.5f};
    EXPECT_EQ(ktr::format("(3f4.1)", fa), " 1.5 2.5 3.5");
    const std::array<ktr::fstring<3>, 2> fs = {ktr::fstring<3>("x"), ktr::fstring<3>("yz")};
    EXPECT_EQ(ktr::format("(a,'|',a)", fs), "x  |yz ");
    const std::vector<double> none;
    EXPECT_EQ(ktr::format("('n=',i2,3f5.1)", 3, none), "n= 3");

    // reading keeps the length of the text variable; an empty string takes the field
    ktr::fstring<4> f4;
    std::string s3(3, ' '), any, rest;
    EXPECT_EQ(ktr::read_fmt("abcdefghij", "(a6,a2,a)", f4, s3, rest), 0);
    EXPECT_EQ(f4.str(), "cdef");  // rightmost 4 of the 6 columns
    EXPECT_EQ(s3, "gh ");         // 2 columns, padded to 3
    EXPECT_EQ(rest, "ij");        // A without width: the rest of the record
    EXPECT_EQ(ktr::read_fmt("ab", "(a5)", any), 0);
    EXPECT_EQ(any, "ab   ");      // the field at its width
    std::vector<ktr::fstring<2>> cells(3);
    EXPECT_EQ(ktr::read_free("x, 'yy' zzz", cells), 0);
    EXPECT_EQ(cells[0].str(), "x ");
    EXPECT_EQ(cells[1].str(), "yy");
    EXPECT_EQ(cells[2].str(), "zz");
    std::array<double, 3> d{};
    EXPECT_EQ(ktr::read_fmt("1.0 2.0 3.0", "(3f4.1)", d), 0);
    EXPECT_EQ(d, (std::array<double, 3>{1.0, 2.0, 3.0}));
}

TEST(TextRecordsFormatMemory, RecordsConsumedByAReadAreCounted) {
    const std::vector<std::string_view> recs = {"1 2", "3", "4 5", "6"};
    std::array<int, 3> a{};
    std::array<ktr::in_item, 1> items = {ktr::detail::in_of(a)};
    std::size_t used = 0;
    EXPECT_EQ(ktr::read_free_text(recs, items, &used), 0);
    EXPECT_EQ(a, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(ktr::read_records(recs, "(i1/i1)", items, &used), 0);
    EXPECT_EQ(used, 4u); // the reversion takes a third record, the "/" after the last item a fourth
    EXPECT_EQ(a, (std::array<int, 3>{1, 3, 4}));
    EXPECT_EQ(ktr::read_records(std::span<const std::string_view>(recs.data(), 1), "(i1/i1)", items, &used),
              ktr::iostat_end);
    // a line end inside a text is a separator of the free form
    int i = 0, j = 0;
    EXPECT_EQ(ktr::read_free("5\n6", i, j), 0);
    EXPECT_EQ(j, 6);
}

TEST(TextRecordsFormatMemory, FreeFormOutputIsOneRecordWithoutLengthLimit) {
    std::vector<int> many(40, 7);
    std::string r = ktr::free_text(many);
    EXPECT_EQ(r.size(), 40u * 12u);
    EXPECT_EQ(r.find('\n'), std::string::npos);
    EXPECT_EQ(ktr::free_text(), "");
}

TEST(TextRecordsFormatChecks, MalformedFormatsAreReportedWithTheirFault) {
    struct bad {
        const char* fmt;
        const char* fault;
    };
    const bad cases[] = {
        {"i3", "does not begin"},          {"(i3", "missing"},        {"(i3))", "after the closing"},
        {"(q5)", "unknown edit"},          {"(f5)", "decimals"},      {"(e10)", "decimals"},
        {"(3'x')", "repeat count before"}, {"(0i3)", "zero"},         {"('abc)", "unterminated"},
        {"(i)", "width"},                  {"(t0,i2)", "column"},     {"(-2i3)", "sign"},
        {"(e10.3e0)", "exponent"},         {"(5hab)", "Hollerith"},   {"(bq)", "unknown"},
        {"(f5.2.1)", "unknown"},           {"(i99999999)", "large"},
        {"((((((((((((((((((((((((((((((((((i1))))))))))))))))))))))))))))))))))", "nested"},
    };
    for (const bad& c : cases) {
        std::string msg;
        EXPECT_EQ(ktr::check_format(c.fmt, &msg), ktr::iostat_bad_format) << c.fmt;
        EXPECT_NE(msg.find(c.fault), std::string::npos) << c.fmt << ": " << msg;
        EXPECT_NE(msg.find(c.fmt), std::string::npos) << c.fmt << ": " << msg;
        // every use of the format fails the same way, and says so
        std::vector<std::string> recs;
        const int one = 1;
        const std::array<ktr::out_item, 1> items = {ktr::detail::out_of(one)};
        EXPECT_EQ(ktr::format_records(c.fmt, items, recs), ktr::iostat_bad_format) << c.fmt;
        EXPECT_EQ(ktr::last_io_message(), msg);
        int k = 0;
        EXPECT_EQ(ktr::read_fmt("1", c.fmt, k), ktr::iostat_bad_format) << c.fmt;
    }
    for (const char* good : {"(3f10.4,i8)", "( 2 ( i3 , 1x ) / 'x' )", "(1pe12.4,0p,f8.3)", "(a,t10,tl2,tr3,:,$)",
                             "(sp,ss,s,bn,bz,g0,g0.3,g12.4e3,es9.2,en9.2,d9.2,l,l2,a,a5,i0,i3.2)", "()"}) {
        EXPECT_EQ(ktr::check_format(good), 0) << good;
    }
}

TEST(TextRecordsFormatChecks, FailuresAreStatusesWithAMessage) {
    // a descriptor that cannot take the item: the records so far are kept
    std::vector<std::string> recs;
    const int one = 1;
    const double x25 = 2.5;
    const std::array<ktr::out_item, 2> items = {ktr::detail::out_of(one), ktr::detail::out_of(x25)};
    EXPECT_EQ(ktr::format_records("(i3/i3)", items, recs), ktr::iostat_format_mismatch);
    EXPECT_EQ(recs, (std::vector<std::string>{"  1", ""}));
    EXPECT_NE(ktr::last_io_message().find("Item 2 is a real"), std::string::npos) << ktr::last_io_message();
    // items but no data descriptor
    EXPECT_EQ(ktr::format("('x')", 1), "x");
    recs.clear();
    EXPECT_EQ(ktr::format_records("('x')", std::span<const ktr::out_item>(items.data(), 1), recs), ktr::iostat_bad_format);
    // a reversion to a group without data descriptors
    const std::array<ktr::out_item, 2> two = {ktr::detail::out_of(one), ktr::detail::out_of(one)};
    recs.clear();
    EXPECT_EQ(ktr::format_records("(i3,('x'))", two, recs), ktr::iostat_bad_format);
    EXPECT_EQ(recs, (std::vector<std::string>{"  1x", "x"}));
    int r1 = 0, r2 = 0;
    const std::vector<std::string_view> lines = {"1", "2", "3"};
    const std::array<ktr::in_item, 2> in2 = {ktr::detail::in_of(r1), ktr::detail::in_of(r2)};
    EXPECT_EQ(ktr::read_records(lines, "(i1,(1x))", in2), ktr::iostat_bad_format);
    EXPECT_EQ(r1, 1);
    // a bad field: the earlier items are read, the later ones unchanged
    int i = 0, j = -1, k = -1;
    EXPECT_EQ(ktr::read_fmt("  1  x  3", "(3i3)", i, j, k), ktr::iostat_bad_value);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, -1);
    EXPECT_EQ(k, -1);
    EXPECT_NE(ktr::last_io_message().find("\"  x\""), std::string::npos) << ktr::last_io_message();
    // a text in an input format
    EXPECT_EQ(ktr::read_fmt("12", "('a',i2)", i), ktr::iostat_bad_format);
    // the free form: a value of the wrong type, the end of the input
    double x = -1;
    EXPECT_EQ(ktr::read_free("4 abc", i, x), ktr::iostat_bad_value);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(ktr::read_free("4", i, x), ktr::iostat_end);
    EXPECT_EQ(ktr::read_free("4,", i, x), ktr::iostat_end);
    EXPECT_EQ(ktr::read_free("4/", i, x), 0);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(ktr::read_free("3*", i), 0);
    EXPECT_EQ(i, 4);
}

// read_free_given: the free form with every value given.  A null value
// (after a "/", between two commas, "r*") is a bad value and the variables
// keep theirs; values that are given, repeated ones and NaN among them,
// read as read_free reads them, into numbers and into vectors.
TEST(TextRecordsFormatMemory, FreeFormWithEveryValueGiven) {
    struct given_case {
        const char* text;
        int status;
        int i;
        float x;
        std::vector<float> v; // two values
    };
    const float kept = -7.0f;
    const given_case cases[] = {
        {"3 0.5 1 2", 0, 3, 0.5f, {1.0f, 2.0f}},
        {"3, 0.5, 2*4", 0, 3, 0.5f, {4.0f, 4.0f}},
        {"3 0.5 1 2 / more", 0, 3, 0.5f, {1.0f, 2.0f}},
        {"3 / 1 2", ktr::iostat_bad_value, -1, kept, {kept, kept}},
        {"/", ktr::iostat_bad_value, -1, kept, {kept, kept}},
        {"3,,1 2", ktr::iostat_bad_value, -1, kept, {kept, kept}},
        {"3 0.5 1,", ktr::iostat_end, -1, kept, {kept, kept}},
        {"3 0.5 2* ", ktr::iostat_bad_value, -1, kept, {kept, kept}},
        {", 0.5 1 2", ktr::iostat_bad_value, -1, kept, {kept, kept}},
        {"3 0.5 1", ktr::iostat_end, -1, kept, {kept, kept}},
        {"3 x 1 2", ktr::iostat_bad_value, -1, kept, {kept, kept}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int i = -1;
        float x = kept;
        std::vector<float> v{kept, kept};
        EXPECT_EQ(ktr::read_free_given(c.text, i, x, v), c.status);
        EXPECT_EQ(i, c.i);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(v, c.v);
    }
    // A NaN that the text gives is a value given.
    float nan_read = 0.0f;
    EXPECT_EQ(ktr::read_free_given("nan", nan_read), 0);
    EXPECT_TRUE(std::isnan(nan_read));
    // An array of numbers is read whole as a vector is, its null value refused too.
    std::array<int, 2> pair{5, 6};
    EXPECT_EQ(ktr::read_free_given("7 8", pair), 0);
    EXPECT_EQ(pair, (std::array<int, 2>{7, 8}));
    EXPECT_EQ(ktr::read_free_given("9,,", pair), ktr::iostat_bad_value);
    EXPECT_EQ(pair, (std::array<int, 2>{7, 8}));
}

// read_free_given takes the items that own their values: a std::span, a
// copy of which reads into the caller's elements both times (a null value
// then left the preset 1 and passed), and a text, whose null value an empty
// text keeps under both presets, do not compile with it.
template <class T>
constexpr bool read_given_takes = requires(T& x) { ktr::read_free_given(std::string_view(), x); };
static_assert(read_given_takes<int> && read_given_takes<float> && read_given_takes<std::vector<float>> &&
              read_given_takes<std::array<int, 3>>);
static_assert(!read_given_takes<std::span<float>> && !read_given_takes<std::string>);

TEST(TextRecordsFormatCache, FormatsBuiltAtRunTimeAreOrdinaryStrings) {
    for (int n = 1; n <= 30; ++n) {
        std::string fmt = "(" + std::to_string(n) + "i3)";
        std::vector<int> v(static_cast<std::size_t>(n), n);
        std::string want;
        for (int k = 0; k < n; ++k) want += n < 10 ? "  " + std::to_string(n) : " " + std::to_string(n);
        EXPECT_EQ(ktr::format(fmt, v), want);
        // the same text in another buffer, and a text changed in place
        std::string copy = fmt;
        EXPECT_EQ(ktr::format(copy, v), want);
        copy[copy.size() - 2] = '4';
        EXPECT_EQ(ktr::format(copy, n), n < 10 ? "   " + std::to_string(n) : "  " + std::to_string(n));
    }
}

TEST(TextRecordsFormatCache, ThreadsFormatIndependently) {
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &got] {
            std::string all;
            for (int k = 0; k < 2000; ++k) all = ktr::format("(i" + std::to_string(4 + t) + ",f8.3)", k, 0.5 * t);
            got[static_cast<std::size_t>(t)] = all;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(got[0], "1999   0.000");
    EXPECT_EQ(got[1], " 1999   0.500");
    EXPECT_EQ(got[2], "  1999   1.000");
    EXPECT_EQ(got[3], "   1999   1.500");
}

TEST(TextRecordsFormatMemory, FieldsWiderThanAnyNumberNeedStaySafe) {
    // more decimals and digits than a double has: the exact value, then zeros
    std::string f = ktr::format("(f3000.2000)", 0.5);
    ASSERT_EQ(f.size(), 3000u);
    EXPECT_EQ(f.substr(996, 5), "  0.5");
    EXPECT_EQ(f.find_first_not_of('0', 1001), std::string::npos);
    std::string e = ktr::format("(e3000.2500)", -0.25);
    ASSERT_EQ(e.size(), 3000u);
    EXPECT_EQ(e.substr(e.size() - 5), "0E+00");
    EXPECT_NE(e.find("-0.25000"), std::string::npos);
    for (const char* fmt : {"(es3000.2500)", "(en3000.2500)", "(g3000.2500)", "(e3000.2500)"}) {
        std::string z = ktr::format(fmt, 0.0);
        EXPECT_EQ(z.size(), 3000u) << fmt;
        EXPECT_EQ(z.find_first_not_of(" 0.E+"), std::string::npos) << fmt;
        EXPECT_EQ(ktr::format(fmt, 1e300).size(), 3000u) << fmt;
    }
    EXPECT_EQ(ktr::format("(i2000.1990)", -7).size(), 2000u);
    EXPECT_EQ(ktr::format("(-900p,f10.2,900p,f2000.2)", 1.5, 1.5).size(), 2010u);
    EXPECT_EQ(ktr::format("(t5000,i1)", 3).size(), 5000u);
}

TEST(TextRecordsFormatMemory, ComplexValuesInTheFreeForm) {
    std::complex<double> a, b;
    EXPECT_EQ(ktr::read_free("(1.5, -2) ( 3 ,4e1 )", a, b), 0);
    EXPECT_EQ(a, std::complex<double>(1.5, -2.0));
    EXPECT_EQ(b, std::complex<double>(3.0, 40.0));
    std::complex<float> c;
    EXPECT_EQ(ktr::read_free("(1.5 2)", c), ktr::iostat_bad_value);
    EXPECT_EQ(ktr::read_free("1.5", c), ktr::iostat_bad_value);
}

TEST(TextRecordsFormatMemory, ComplexValuesRunOnToTheNextRecords) {
    // the parts and the comma may stand on records of their own (as gfortran reads them)
    struct split {
        std::vector<std::string_view> recs;
        std::complex<double> want;
    };
    const split cases[] = {
        {{"(1.5,", "  2.5) 7"}, {1.5, 2.5}},
        {{"(1.5", ", 2.5)", "7"}, {1.5, 2.5}},
        {{"(", "3.5", ",", "4.5", ")", "7"}, {3.5, 4.5}},
    };
    for (const split& c : cases) {
        std::complex<double> z;
        int i = 0;
        const std::array<ktr::in_item, 2> items = {ktr::detail::in_of(z), ktr::detail::in_of(i)};
        EXPECT_EQ(ktr::read_free_text(c.recs, items), 0) << c.recs[0];
        EXPECT_EQ(z, c.want) << c.recs[0];
        EXPECT_EQ(i, 7) << c.recs[0];
    }
    // from a unit, where each record replaces the last in the line buffer
    temp_file f("cplx");
    f.write("(1.5,\n -2.5)\n");
    ASSERT_EQ(ktr::open_unit(36, f.path(), "old"), 0);
    std::complex<float> c;
    EXPECT_EQ(ktr::read_free_unit_items(36, c), 0);
    EXPECT_EQ(c, std::complex<float>(1.5f, -2.5f));
    ktr::close_unit(36);
    // a constant left open: the end of the input, or a text too long to be one
    std::complex<double> z;
    const std::array<ktr::in_item, 1> one = {ktr::detail::in_of(z)};
    const std::vector<std::string_view> open_end = {"(1.5,", "2.5"};
    EXPECT_EQ(ktr::read_free_text(open_end, one), ktr::iostat_bad_value);
    const std::string endless(100000, '1');
    const std::vector<std::string_view> long_parts = {"(", endless, endless, "2)"};
    EXPECT_EQ(ktr::read_free_text(long_parts, one), ktr::iostat_bad_value);
    // for a text variable a parenthesis is an ordinary character (as gfortran reads it)
    std::string a(5, ' '), b(5, ' ');
    EXPECT_EQ(ktr::read_free("(a b) x", a, b), 0);
    EXPECT_EQ(a, "(a   ");
    EXPECT_EQ(b, "b)   ");
}

TEST(TextRecordsFormatMemory, WriteTextsFillsOneElementPerRecord) {
    std::vector<std::string> t(3, std::string(6, '?'));
    EXPECT_EQ(ktr::write_texts(t, "(i3/i4/i5)", 1, 2, 3), 0);
    EXPECT_EQ(t, (std::vector<std::string>{"  1   ", "   2  ", "    3 "}));
    // reversion starts the next element; the elements after the last record keep their text
    t.assign(3, std::string(6, '?'));
    std::size_t n = 0;
    EXPECT_EQ(ktr::write_texts_counted(t, &n, "(i3)", 1, 2), 0);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(t, (std::vector<std::string>{"  1   ", "  2   ", "??????"}));
    // more records than elements: the end of the internal file
    EXPECT_EQ(ktr::write_texts_counted(t, &n, "(i3/i4/i5/i6)", 1, 2, 3, 4), ktr::iostat_end);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(t[2], "    3 ");
    // a record longer than its element is cut
    EXPECT_EQ(ktr::write_texts(t, "(a)", "abcdefgh"), ktr::iostat_record_too_long);
    EXPECT_EQ(t[0], "abcdef");
    // fixed-length texts in the library's arrays
    ktr::fixed_array1<ktr::fstring<16>, 1, 2> fa;
    EXPECT_EQ(ktr::write_texts(fa, "(2f8.3)", std::vector<double>{1.5, -2.25, 3.0}), 0);
    EXPECT_EQ(fa(1).str(), "   1.500  -2.250");
    EXPECT_EQ(ktr::write_texts(fa, "(f8.3)", std::vector<double>{1.5, -2.25, 3.0}), ktr::iostat_end);
    EXPECT_EQ(fa(2).str(), "  -2.250        ");
    ktr::array1<ktr::fstring<4>> a1("a1", 0, 0);
    EXPECT_EQ(ktr::write_texts(a1.span(), "(a)", "xy"), 0);
    EXPECT_EQ(a1(0).str(), "xy  ");
}

TEST(TextRecordsFormatChecks, HostileFormatsAndInputsEndWithAStatus) {
    // repeat counts as large as the GNU runtime takes: the items end the write
    EXPECT_EQ(ktr::check_format("(99999999(i5))"), 0);
    EXPECT_EQ(ktr::format("(2147483647(i5))", 3), "    3");
    EXPECT_EQ(ktr::check_format("(2147483648(i5))"), ktr::iostat_bad_format);
    // groups repeated endlessly without transferring an item, writing and reading
    for (const char* fmt : {"(2000000000(2000000000(sp)),i3)", "(2000000000(2000000000(/)),i3)",
                            "(2000000000(2000000000(tl1)),i3)", "(2000000000('ab'),i3)", "(2000000000(()),i3)"}) {
        std::vector<std::string> recs;
        const int one = 1;
        const std::array<ktr::out_item, 1> items = {ktr::detail::out_of(one)};
        EXPECT_EQ(ktr::format_records(fmt, items, recs), ktr::iostat_bad_format) << fmt;
        EXPECT_NE(ktr::last_io_message().find("without transferring"), std::string::npos) << ktr::last_io_message();
        EXPECT_LT(recs.size(), 2000000u) << fmt;
        std::vector<std::string_view> lines(3, "123");
        int k = 0;
        const std::array<ktr::in_item, 1> in = {ktr::detail::in_of(k)};
        int st = ktr::read_records(lines, fmt, in);
        EXPECT_TRUE(st == ktr::iostat_bad_format || st == ktr::iostat_end) << fmt << ": " << st;
    }
    // positions far beyond any record: refused before the record is built
    EXPECT_EQ(ktr::format("(100(1000000x),'a')"), "");
    EXPECT_NE(ktr::last_io_message().find("Record longer"), std::string::npos) << ktr::last_io_message();
    int i = -1;
    EXPECT_EQ(ktr::read_fmt("12", "(100(1000000x),i2)", i), 0); // past the record: a blank field
    EXPECT_EQ(i, 0);
    // repeat counts of the free form up to 200000000, as gfortran
    std::array<int, 3> v{};
    EXPECT_EQ(ktr::read_free("200000000*5", v), 0);
    EXPECT_EQ(v, (std::array<int, 3>{5, 5, 5}));
    for (const char* text : {"200000001*5", "99999999999999999999*5", "2000000000*"}) {
        EXPECT_EQ(ktr::read_free(text, i), ktr::iostat_bad_value) << text;
        EXPECT_NE(ktr::last_io_message().find("repeat count"), std::string::npos) << ktr::last_io_message();
    }
    // numbers of thousands of digits, and a long record
    EXPECT_EQ(ktr::read_free(std::string(100000, '1'), i), ktr::iostat_bad_value);
    EXPECT_EQ(ktr::read_fmt(std::string(100000, '1'), "(i100000)", i), ktr::iostat_bad_value);
    double x = 0;
    EXPECT_EQ(ktr::read_free("0." + std::string(100000, '1'), x), 0);
    EXPECT_DOUBLE_EQ(x, 1.0 / 9.0 * 1.0);
    EXPECT_EQ(ktr::read_free(std::string(5000, '9') + ".5", x), 0); // too large: Infinity, as gfortran
    EXPECT_TRUE(std::isinf(x));
    EXPECT_EQ(ktr::read_free("1e-99999999999999999999", x), 0);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(ktr::read_free(std::string(5000000, ' ') + "7", i), 0);
    EXPECT_EQ(i, 7);
    for (const char* text : {"Infinit", "NaNx", "In", "+-Inf"}) EXPECT_EQ(ktr::read_free(text, x), ktr::iostat_bad_value) << text;
    EXPECT_EQ(ktr::read_free("nan", i), ktr::iostat_bad_value);
}

TEST(TextRecordsFormatChecks, TextFieldsPastTheEndOfTheRecordReadAsBlanks) {
    // A field that starts after the last character of the record has no
    // characters at all: the fixed-length text is blanked, never copied from
    // the (absent) characters of the record.
    ktr::fstring<12> t;
    t = "previous";
    std::string s(4, 'x');
    EXPECT_EQ(ktr::read_fmt("ab", "(t5,a4,a)", s, t), 0);
    EXPECT_EQ(s, "    ");
    EXPECT_EQ(t.str(), std::string(12, ' '));
    // the second record of a reversion is empty
    std::string first;
    t = "previous";
    const std::vector<std::string_view> recs = {"whole", ""};
    const std::array<ktr::in_item, 2> items = {ktr::detail::in_of(first), ktr::detail::in_of(t)};
    EXPECT_EQ(ktr::read_records(recs, "(a)", items), 0);
    EXPECT_EQ(first, "whole");
    EXPECT_EQ(t.str(), std::string(12, ' '));
}

// A field that ends in blanks, read from one text in memory and from a file or
// an array of records, as gfortran 12 reads it: a read from a scalar text
// drops the trailing blanks of the text first (unless the format text holds a
// "/" or "BZ"), so that a field left ending in its sign is a bad value; a file
// and an array of records keep the blanks, which are passed over.
TEST(TextRecordsFormatMemory, InternalReadDropsTheTrailingBlanksOfItsText) {
    struct blank_case {
        const char* record;
        const char* fmt;
        const char* items;     // i integer, f real, a2 text of 2
        const char* internal;  // "bad" or the values read, by (i0), (f0.2), [text]
        const char* external;
    };
    // The rows printed by tools/gen_blank_field_reads.f90.
    const blank_case cases[] = {
        {"+   ", "(i4)", "i", "bad", "0"},
        {"-   ", "(i4)", "i", "bad", "0"},
        {"+   ", "(bn,i4)", "i", "bad", "0"},
        {"+   ", "(i4,bz)", "i", "0", "0"},
        {"+   ", "(b z,i4)", "i", "bad", "0"},
        {"+   ", "(i4,:/)", "i", "0", "0"},
        {"+   5", "(i4,i1)", "ii", "0 5", "0 5"},
        {"  -     ", "(i8)", "i", "bad", "0"},
        {"  + 5", "(i5)", "i", "5", "5"},
        {"12  ", "(i2,i2)", "ii", "12 0", "12 0"},
        {"    ", "(i4)", "i", "0", "0"},
        {"1.5e+   ", "(f8.2)", "f", "bad", "1.50"},
        {"1.5e-   ", "(f8.2)", "f", "bad", "1.50"},
        {"1.5d+   ", "(f8.2)", "f", "bad", "1.50"},
        {"1.5+    ", "(f8.2)", "f", "bad", "1.50"},
        {"1.5e+   ", "(bz,f8.2)", "f", "1.50", "1.50"},
        {"1.5e+   7", "(f8.2,i1)", "fi", "1.50 7", "1.50 7"},
        {"   +    ", "(f8.2)", "f", ".00", ".00"},
        {"1.5e+2  ", "(f8.2)", "f", "150.00", "150.00"},
        {"ab   ", "(a5)", "a2", "[ab]", "[  ]"},
        {"ab   ", "(a5,bz)", "a2", "[  ]", "[  ]"},
    };
    const krsl_test::scoped_folder folder;
    const int u = 37;
    const krsl_test::scoped_units unit(u, u);
    for (const blank_case& c : cases) {
        const std::string file = folder.path("record.txt");
        krsl_test::spit(file, std::string(c.record) + "\n");
        ASSERT_EQ(ktr::open_unit(u, file, "old", "rewind", "formatted", "read"), 0);
        const std::string_view recs[] = {c.record};
        const std::string kind = c.items;
        for (int way = 0; way < 4; ++way) {
            int i1 = -9, i2 = -9;
            float x = -9;
            ktr::fstring<2> a2 = "??";
            std::vector<ktr::in_item> items;
            if (kind == "i") items = {ktr::detail::in_of(i1)};
            if (kind == "ii") items = {ktr::detail::in_of(i1), ktr::detail::in_of(i2)};
            if (kind == "f") items = {ktr::detail::in_of(x)};
            if (kind == "fi") items = {ktr::detail::in_of(x), ktr::detail::in_of(i1)};
            if (kind == "a2") items = {ktr::detail::in_of(a2)};
            int st = 0;
            if (way == 0) st = ktr::read_record(c.record, c.fmt, items);
            if (way == 1 && kind == "i") st = ktr::read_fmt(c.record, c.fmt, i1);
            if (way == 1 && kind == "f") st = ktr::read_fmt(c.record, c.fmt, x);
            if (way == 1 && kind == "a2") st = ktr::read_fmt(c.record, c.fmt, a2);
            if (way == 1 && kind == "ii") st = ktr::read_fmt(c.record, c.fmt, i1, i2);
            if (way == 1 && kind == "fi") st = ktr::read_fmt(c.record, c.fmt, x, i1);
            if (way == 2) st = ktr::read_records(recs, c.fmt, items);
            if (way == 3) st = ktr::read_format_unit(u, c.fmt, items);
            std::string got = st != 0 ? "bad" : "";
            if (st == 0 && kind[0] == 'i') got = kind == "i" ? ktr::format("(i0)", i1) : ktr::format("(i0,1x,i0)", i1, i2);
            if (st == 0 && kind[0] == 'f') got = kind == "f" ? ktr::format("(f0.2)", x) : ktr::format("(f0.2,1x,i0)", x, i1);
            if (st == 0 && kind == "a2") got = "[" + a2.str() + "]";
            if (st != 0) {
                EXPECT_EQ(st, ktr::iostat_bad_value) << '"' << c.record << "\" " << c.fmt;
            }
            const char* const by[] = {"by read_record", "by read_fmt", "from an array of records", "from a file"};
            EXPECT_EQ(got, way < 2 ? c.internal : c.external) << '"' << c.record << "\" " << c.fmt << " " << by[way];
        }
        ktr::close_unit(u);
    }
    // A without width into an empty std::string: the rest of the text without
    // its trailing blanks; of a record of an array, the rest with them.
    std::string rest;
    EXPECT_EQ(ktr::read_fmt("ab   ", "(a)", rest), 0);
    EXPECT_EQ(rest, "ab");
    const std::string_view recs[] = {"ab   "};
    rest.clear();
    const ktr::in_item item = ktr::detail::in_of(rest);
    EXPECT_EQ(ktr::read_records(recs, "(a)", std::span<const ktr::in_item>(&item, 1)), 0);
    EXPECT_EQ(rest, "ab   ");
}

// append_integer writes what the I edit descriptor writes through a format
// (least width, a width, least digits, I0.0 of zero, a field too narrow for
// the number, the ends of the range), after the text already there.
TEST(TextRecordsFormatMemory, AppendedIntegersAreTheTextOfTheIDescriptor) {
    struct descriptor {
        int w, m;
    };
    const descriptor descriptors[] = {{0, -1}, {0, 0}, {0, 1}, {0, 3}, {2, 2}, {1, -1}, {3, -1}, {5, 3}, {2, 0}, {25, -1}};
    const long long values[] = {0, 1, 7, -7, 9, 10, 16, 99, 100, -100, 12345, 2147483647LL, -2147483647LL - 1,
                                9223372036854775807LL, -9223372036854775807LL - 1};
    for (const descriptor& d : descriptors)
        for (long long v : values) {
            const std::string fmt = "(i" + std::to_string(d.w) + (d.m >= 0 ? "." + std::to_string(d.m) : std::string()) + ")";
            SCOPED_TRACE(fmt + " " + std::to_string(v));
            std::string out = "ab";
            ktr::append_integer(out, v, d.w, d.m);
            EXPECT_EQ(out, "ab" + ktr::format(fmt, v));
            if (v >= -2147483647LL - 1 && v <= 2147483647LL) {
                const int i = static_cast<int>(v);
                EXPECT_EQ(out, "ab" + ktr::format(fmt, i));
            }
        }
    std::string plain;
    ktr::append_integer(plain, 42);
    EXPECT_EQ(plain, "42");
}

namespace {

// The least integer of its kind among items read, wherever it stands (a
// scalar, an element of an array read with a stride), is the value that
// the file readers refuse whatever the field; one above it, and every
// other kind of item, is not.
TEST(TextRecordsRefusedValues, TheLeastIntegerOfItsKindWhereverItStands) {
    const std::string_view fmt = "(i12,i21,3i12,f8.2)";
    // The fields right-justified in their widths.
    const auto record = [](std::initializer_list<std::string> fields) {
        const std::size_t widths[] = {12, 21, 12, 12, 12, 8};
        std::string r;
        std::size_t k = 0;
        for (const std::string& f : fields) r += std::string(widths[k++] - f.size(), ' ') + f;
        return r;
    };
    struct row {
        const char* what;
        std::string record;
        const char* value; // empty: none refused
    };
    const row rows[] = {
        {"none", record({"2147483647", "-9223372036854775807", "1", "2", "3", "NaN"}), ""},
        {"the int", record({"-2147483648", "1", "1", "2", "3", "1.00"}), "-2147483648"},
        {"the long", record({"1", "-9223372036854775808", "1", "2", "3", "1.00"}), "-9223372036854775808"},
        {"in an array", record({"1", "1", "1", "-2147483648", "3", "1.00"}), "-2147483648"},
        {"one above", record({"-2147483647", "1", "1", "2", "3", "1.00"}), ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        int a = 0;
        long long b = 0;
        std::array<int, 5> c{}; // every other element read (stride 2)
        float f = 0.0f;
        const ktr::in_item items[] = {ktr::detail::in_of(a), ktr::detail::in_of(b),
                                      ktr::in_item{ktr::item_kind::i32, c.data(), 3, 0, 2}, ktr::detail::in_of(f)};
        ASSERT_EQ(ktr::read_record(r.record, fmt, items), 0) << ktr::last_io_message();
        const ktr::refused_item got = ktr::refused_value(items);
        EXPECT_EQ(got.value, r.value);
        EXPECT_EQ(got.rule.empty(), std::string(r.value).empty());
    }
}
} // namespace

namespace {
// A value, the width and decimals of its field, and the text expected.
struct field_case {
    float v;
    int w, d;
    const char* text;
};
} // namespace

// A fixed field that keeps its value: Fw.d, fewer decimals, then the
// exponent form, each of w columns and read back by the field's own
// edit descriptor as the value to half a unit of its last digit.
TEST(TextRecordsFixedField, KeepsTheValueInItsColumns) {
    const field_case cases[] = {
        {1234.5678f, 8, 2, " 1234.57"},  {99999.99f, 8, 2, "99999.99"},   {123456.7f, 8, 2, "123456.7"},
        {1234567.0f, 8, 2, "1234567."},  {2.5e7f, 8, 2, "2.50E+07"},      {-1.0e7f, 8, 2, "-1.0E+07"},
        {-9999.99f, 8, 2, "-9999.99"},   {12345.678f, 8, 3, "12345.68"},  {1.0e9f, 10, 3, "1.0000E+09"},
        {0.11649f, 8, 4, "  0.1165"},    {3.0e38f, 8, 3, "3.00E+38"},
        // Seven columns, the narrowest field: a negative value beyond
        // Fw.0 has no column for a decimal of the exponent form (ES7.1
        // writes eight: asterisks), and keeps its value as ES7.0 writes it.
        {99999.99f, 7, 2, "100000."},    {2.5e7f, 7, 2, "2.5E+07"},       {-99999.99f, 7, 2, "-1.E+05"},
        {-1.0e7f, 7, 2, "-1.E+07"},      {-3.4e38f, 7, 2, "-3.E+38"},     {-99.995f, 7, 2, "-100.00"},
        // Rounding that carries into a new digit, and values that round to 0.
        {-99999.99f, 8, 2, "-100000."},  {-999999.94f, 8, 2, "-1.0E+06"}, {-9.96e7f, 8, 2, "-1.0E+08"},
        {0.004f, 8, 2, "    0.00"},      {-0.004f, 8, 2, "   -0.00"},     {1.0e-30f, 8, 2, "    0.00"},
        {-3.4e38f, 8, 2, "-3.4E+38"},    {-999999.94f, 10, 2, "-999999.94"}, {-1.0e7f, 10, 2, "-10000000."},
    };
    for (const field_case& c : cases) {
        const std::string t = ktr::fixed_field(c.v, c.w, c.d);
        EXPECT_EQ(t, c.text) << c.v;
        float back = 0.0f;
        ASSERT_EQ(ktr::read_fmt(t, "(F" + std::to_string(c.w) + "." + std::to_string(c.d) + ")", back), 0) << t;
        const std::size_t e = t.find('E'), point = t.find('.');
        const double half = e != std::string::npos
                                ? 0.5 * std::pow(10.0, std::stoi(t.substr(e + 1)) - static_cast<int>(e - point - 1))
                                : 0.5 * std::pow(10.0, -static_cast<int>(t.size() - point - 1));
        EXPECT_NEAR(back, c.v, half + 1e-7 * std::fabs(c.v)) << t;
    }
    EXPECT_EQ(ktr::fixed_field(std::nanf(""), 8, 2), "     NaN");
    EXPECT_EQ(ktr::fixed_field(-INFINITY, 8, 2), "    -Inf");
}

// An integer in Iw where it fits, else all its digits after a blank: I5
// wrote 100000 as asterisks.
TEST(TextRecordsFixedField, IntegerFieldKeepsTheDigitsBeyondItsColumns) {
    const struct {
        long long v;
        int w;
        const char* text;
    } cases[] = {{23, 5, "   23"},      {99999, 5, "99999"},     {-9999, 5, "-9999"},          {100000, 5, " 100000"},
                 {-10000, 5, " -10000"}, {1000000, 5, " 1000000"}, {0, 1, "0"},                  {12, 1, " 12"},
                 {2147483647LL, 8, " 2147483647"}};
    for (const auto& c : cases) EXPECT_EQ(ktr::integer_field(c.v, c.w), c.text) << c.v;
    // Set off from a number before it: a value that fills the columns takes
    // a blank before it too; the others are written as by Iw.
    const struct {
        long long v;
        const char* text;
    } set_off[] = {{23, "   23"}, {9999, " 9999"}, {-9999, "-9999"}, {10000, " 10000"}, {100000, " 100000"}};
    for (const auto& c : set_off) EXPECT_EQ(ktr::integer_field(c.v, 5, true), c.text) << c.v;
}

// A field set off from the one before it: Fw.d where it begins with a blank
// or a minus sign; a value that fills the field (100.7500) or that Fw.d
// writes as asterisks keeps a blank and w-1 columns with fewer decimals.
TEST(TextRecordsFixedField, SetOffFieldKeepsABlankOrASignBeforeTheValue) {
    const field_case cases[] = {
        {0.2f, 8, 4, "  0.2000"},       {98.75f, 8, 4, " 98.7500"},     {-98.75f, 8, 4, "-98.7500"},
        {100.75f, 8, 4, " 100.750"},    {-100.75f, 8, 4, " -100.75"},   {197.8f, 8, 4, " 197.800"},
        {-99.99999f, 8, 4, " -100.00"}, {99.99996f, 8, 4, " 100.000"},  {100.75f, 9, 4, " 100.7500"},
        {-1.0e7f, 8, 2, " -1.E+07"},
    };
    for (const field_case& c : cases) {
        const std::string t = ktr::set_off_field(c.v, c.w, c.d);
        EXPECT_EQ(t, c.text) << c.v;
        EXPECT_TRUE(t[0] == ' ' || t[0] == '-') << t;
    }
}
