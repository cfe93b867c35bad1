// Logical units: open statuses, text records and their line ends, end of
// file, positioning, truncation, inquiries, raw records (with a file written
// by gfortran) and stream access.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "text_records/KRSL_Text_Records.h"
#include "text_records/KRSL_Text_Records_Units.h"
#include "text_records/KRSL_Text_Records_Written.h"
#include "library/test_support.h"

namespace fs = std::filesystem;
using namespace krsl_text_records;

namespace {

using krsl_test::slurp;
using krsl_test::spit;

std::string bytes_of(std::span<const std::byte> b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

// Each test works in its own folder and leaves no unit connected.
class Units : public krsl_test::folder_test {
protected:
    void TearDown() override {
        for (int u = 7; u <= 99; ++u) close_unit(u);
        folder_test::TearDown();
    }
    std::vector<std::string> read_all(int unit) {
        std::vector<std::string> out;
        std::string line;
        int st;
        while ((st = read_line(unit, line)) == iostat_ok) out.push_back(line);
        EXPECT_EQ(st, iostat_end);
        return out;
    }
};

using lines = std::vector<std::string>;

} // namespace

TEST_F(Units, OpenStatusesAndPositions) {
    struct row {
        const char* what;
        bool exists;          // the file holds "old\n" before the open
        const char* status;
        const char* position;
        const char* action;
        int iostat;           // of the open
        const char* after;    // file content after writing "new" and closing (null: no write)
    };
    const row rows[] = {
        {"old, missing", false, "old", "rewind", "readwrite", iostat_missing, nullptr},
        {"old, present: writing replaces", true, "OLD", "rewind", "readwrite", iostat_ok, "new\n"},
        {"new, present", true, "new", "rewind", "readwrite", iostat_exists, nullptr},
        {"new, missing: created", false, "new", "rewind", "write", iostat_ok, "new\n"},
        {"replace truncates", true, "replace", "asis", "write", iostat_ok, "new\n"},
        {"replace creates", false, "Replace ", "rewind", "write", iostat_ok, "new\n"},
        {"unknown creates", false, "unknown", "rewind", "readwrite", iostat_ok, "new\n"},
        {"unknown, read only, missing", false, "unknown", "rewind", "read", iostat_missing, nullptr},
        {"append appends", true, "unknown", "append", "write", iostat_ok, "old\nnew\n"},
        {"old + append", true, "old", "APPEND", "readwrite", iostat_ok, "old\nnew\n"},
        {"bad status", true, "keep", "rewind", "readwrite", iostat_bad_specifier, nullptr},
        {"bad position", true, "old", "end", "readwrite", iostat_bad_specifier, nullptr},
        {"bad action", true, "old", "rewind", "modify", iostat_bad_specifier, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::path f = dir / "status.txt";
        fs::remove(f);
        if (r.exists) spit(f, "old\n");
        EXPECT_EQ(open_unit(7, f.string(), r.status, r.position, "formatted", r.action), r.iostat);
        if (r.iostat == iostat_ok) {
            EXPECT_TRUE(unit_opened(7));
            EXPECT_EQ(write_line(7, "new"), iostat_ok);
            EXPECT_EQ(close_unit(7), iostat_ok);
            EXPECT_EQ(slurp(f), r.after);
        } else {
            EXPECT_FALSE(unit_opened(7));
            EXPECT_EQ(slurp(f), r.exists ? "old\n" : "<missing>");
        }
    }
}

TEST_F(Units, FileNamesAndSpecifiersIgnoreTrailingBlanks) {
    std::string padded = path("blank.txt") + std::string(20, ' ');
    ASSERT_EQ(open_unit(7, padded, " new  ", "rewind", "FORMATTED", "Write"), iostat_ok);
    EXPECT_EQ(unit_name(7), path("blank.txt"));
    EXPECT_TRUE(file_exists(padded));
    EXPECT_EQ(unit_of_file(padded), 7);
    write_line(7, "x");
    close_unit(7);
    EXPECT_EQ(slurp(dir / "blank.txt"), "x\n");
    EXPECT_FALSE(file_exists("   "));
    EXPECT_EQ(open_unit(7, "   "), iostat_open_failed);
}

TEST_F(Units, ScratchFileHasNoNameAndIsGoneAfterClose) {
    // Scratch files go to the temporary folder: make it this test's folder.
    fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    const krsl_test::scoped_environment tmpdir("TMPDIR", tmp.string());

    EXPECT_EQ(open_unit(8, "named.tmp", "scratch"), iostat_bad_specifier);
    ASSERT_EQ(open_unit(8, "", "scratch", "rewind", "unformatted"), iostat_ok);
    EXPECT_TRUE(unit_opened(8));
    EXPECT_EQ(unit_name(8), "");
    raw_record_writer w;
    w.put_i32(123);
    ASSERT_EQ(write_raw_record(8, w.bytes()), iostat_ok);
    ASSERT_EQ(rewind_unit(8), iostat_ok);
    std::string rec;
    ASSERT_EQ(read_raw_record(8, rec), iostat_ok);
    EXPECT_EQ(raw_record_reader(rec).get_i32(), 123);
    EXPECT_EQ(close_unit(8, "keep"), iostat_ok);  // a scratch file is deleted whatever the status
    EXPECT_FALSE(unit_opened(8));
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(Units, CloseWithDeleteRemovesTheFile) {
    ASSERT_EQ(open_unit(9, path("gone.txt"), "replace"), iostat_ok);
    write_line(9, "a");
    EXPECT_EQ(close_unit(9, "nonsense"), iostat_bad_specifier);
    EXPECT_TRUE(unit_opened(9));
    EXPECT_EQ(close_unit(9, "DELETE"), iostat_ok);
    EXPECT_FALSE(file_exists(path("gone.txt")));
    EXPECT_EQ(close_unit(9), iostat_ok);  // closing a free unit is no error
}

TEST_F(Units, EndOfFileAndLineEnds) {
    struct row {
        const char* what;
        const char* bytes;
        lines expect;
    };
    const row rows[] = {
        {"LF", "a\nbb\n\nccc\n", {"a", "bb", "", "ccc"}},
        {"last line without LF", "a\nlast", {"a", "last"}},
        {"CRLF (Windows)", "a\r\nbb\r\n\r\nccc\r\n", {"a", "bb", "", "ccc"}},
        {"CRLF, last line without line end", "a\r\nb\r", {"a", "b"}},
        {"CR inside a record is kept", "a\rb\n", {"a\rb"}},
        {"only the last CR goes", "a\r\r\n", {"a\r"}},
        {"empty file", "", {}},
        {"one empty record", "\n", {""}},
        {"trailing blanks are kept", "ab  \n", {"ab  "}},
        {"CR alone (old Macintosh)", "a\rbb\r\rccc\r", {"a", "bb", "", "ccc"}},
        {"CR alone, last line without line end", "a\rb", {"a", "b"}},
        {"CR alone, a tab and blanks kept", "a\tb \rc\r", {"a\tb ", "c"}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" "COMM x\nb\n", {"COMM x", "b"}},
        {"byte-order mark and CRLF", "\xEF\xBB\xBF" "a\r\nb\r\n", {"a", "b"}},
        {"byte-order mark and CR alone", "\xEF\xBB\xBF" "a\rb\r", {"a", "b"}},
        {"a mark after the start is text", "a\n\xEF\xBB\xBF" "b\n", {"a", "\xEF\xBB\xBF" "b"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        spit(dir / "in.txt", r.bytes);
        ASSERT_EQ(open_unit(7, path("in.txt"), "old", "rewind", "formatted", "read"), iostat_ok);
        EXPECT_EQ(read_all(7), r.expect);
        std::string line = "junk";
        EXPECT_EQ(read_line(7, line), iostat_end);  // and again: still the end
        EXPECT_EQ(line, "");
        close_unit(7);
    }
}

TEST_F(Units, LongLinesAcrossTheBuffer) {
    // Three lines of 100 000 characters: one of them crosses the end of the
    // read buffer; backspacing then goes back across it through the file.
    std::vector<std::string> big;
    for (char c : {'x', 'y', 'z'}) {
        std::string s(100000, c);
        s[0] = '<';
        s.back() = '>';
        big.push_back(s);
    }
    ASSERT_EQ(open_unit(7, path("long.txt"), "replace"), iostat_ok);
    for (const auto& s : big) ASSERT_EQ(write_line(7, s), iostat_ok);
    ASSERT_EQ(write_line(7, "end"), iostat_ok);
    ASSERT_EQ(rewind_unit(7), iostat_ok);
    lines expect = big;
    expect.push_back("end");
    EXPECT_EQ(read_all(7), expect);
    EXPECT_EQ(fs::file_size(dir / "long.txt"), 3u * 100001u + 4u);

    ASSERT_EQ(rewind_unit(7), iostat_ok);
    std::string line;
    for (int k = 0; k < 3; ++k) ASSERT_EQ(read_line(7, line), iostat_ok);
    ASSERT_EQ(backspace_unit(7), iostat_ok);
    ASSERT_EQ(backspace_unit(7), iostat_ok);
    ASSERT_EQ(read_line(7, line), iostat_ok);
    EXPECT_EQ(line, big[1]);
    // Reading into the same string reuses its storage.
    const char* storage = line.data();
    ASSERT_EQ(read_line(7, line), iostat_ok);
    EXPECT_EQ(line, big[2]);
    EXPECT_EQ(line.data(), storage);
}

TEST_F(Units, LinesLongerThanTheLimitArePassedOver) {
    // A line past the longest record is refused without being held, wherever
    // the buffer ends; the unit goes on with the next line.
    const krsl_test::scoped_value keep(max_line_length);
    max_line_length = 1000;
    ASSERT_EQ(open_unit(7, path("huge.txt"), "replace"), iostat_ok);
    ASSERT_EQ(write_line(7, std::string(1000, 'a')), iostat_ok);
    ASSERT_EQ(write_line(7, std::string(1001, 'b')), iostat_ok);
    ASSERT_EQ(write_line(7, std::string(300000, 'c')), iostat_ok);
    ASSERT_EQ(write_line(7, "next"), iostat_ok);
    ASSERT_EQ(write_no_advance(7, std::string(200000, 'd')), iostat_ok);
    ASSERT_EQ(rewind_unit(7), iostat_ok);
    std::string line;
    EXPECT_EQ(read_line(7, line), iostat_ok);
    EXPECT_EQ(line.size(), 1000u);
    EXPECT_EQ(read_line(7, line), iostat_record_too_long);
    EXPECT_EQ(read_line(7, line), iostat_record_too_long);
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(read_line(7, line), iostat_ok);
    EXPECT_EQ(line, "next");
    EXPECT_EQ(read_line(7, line), iostat_record_too_long); // a last line without line end
    EXPECT_EQ(read_line(7, line), iostat_end);
    close_unit(7);
}

TEST_F(Units, ALineLongerThanTheLimitCostsNoMoreThanTheLimit) {
    // A generated line of a few megabytes under a limit of one: refused
    // without ever holding more than the limit; a line at the limit, which
    // spans several reads of the unit's buffer, is read whole.
    const krsl_test::scoped_value keep(max_line_length);
    max_line_length = std::size_t(1) << 20;
    std::string big(5 * max_line_length + 123, 'x');
    for (std::size_t k = 0; k < big.size(); k += 997) big[k] = static_cast<char>('a' + k % 26);
    const std::string at_limit = big.substr(0, max_line_length);
    spit(dir / "long.txt", "first\n" + big + "\n" + at_limit + "\nlast\n" + big);
    ASSERT_EQ(open_unit(7, path("long.txt"), "old", "rewind", "formatted", "read"), iostat_ok);
    std::string line;
    ASSERT_EQ(read_line(7, line), iostat_ok);
    EXPECT_EQ(line, "first");
    std::string fresh;
    EXPECT_EQ(read_line(7, fresh), iostat_record_too_long);
    EXPECT_TRUE(fresh.empty());
    EXPECT_LE(fresh.capacity(), max_line_length);
    std::string whole;
    ASSERT_EQ(read_line(7, whole), iostat_ok);
    EXPECT_EQ(whole, at_limit);
    EXPECT_LE(whole.capacity(), max_line_length);
    ASSERT_EQ(read_line(7, line), iostat_ok);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(read_line(7, line), iostat_record_too_long); // a last line without line end
    EXPECT_EQ(read_line(7, line), iostat_end);
}

TEST_F(Units, BackspaceAfterReading) {
    spit(dir / "five.txt", "L1\nL2\nL3\nL4\nL5\n");
    ASSERT_EQ(open_unit(7, path("five.txt"), "old"), iostat_ok);
    std::string line;
    EXPECT_EQ(backspace_unit(7), iostat_ok);  // at the start: no effect
    for (int k = 0; k < 3; ++k) read_line(7, line);
    ASSERT_EQ(backspace_unit(7), iostat_ok);
    read_line(7, line);
    EXPECT_EQ(line, "L3");  // the same record again
    backspace_unit(7);
    backspace_unit(7);
    read_line(7, line);
    EXPECT_EQ(line, "L2");
    backspace_unit(7);
    backspace_unit(7);
    backspace_unit(7);  // beyond the start stays at the start
    read_line(7, line);
    EXPECT_EQ(line, "L1");

    // After the end of the file one backspace goes back before the end, two
    // to the last record.
    while (read_line(7, line) == iostat_ok) {}
    backspace_unit(7);
    EXPECT_EQ(read_line(7, line), iostat_end);
    backspace_unit(7);
    backspace_unit(7);
    ASSERT_EQ(read_line(7, line), iostat_ok);
    EXPECT_EQ(line, "L5");
    close_unit(7);
}

// A file whose lines end in a carriage return alone backspaces by them
// too, read again from its start (a rewind) is read the same, and is not
// offered to readers that split its records themselves at line feeds.
TEST_F(Units, CarriageReturnLineEndsBackspaceAndRewind) {
    spit(dir / "mac.txt", "\xEF\xBB\xBF" "A\rB\rC\r");
    ASSERT_EQ(open_unit(7, path("mac.txt"), "old", "rewind", "formatted", "read"), iostat_ok);
    std::string line;
    ASSERT_EQ(read_line(7, line), iostat_ok);
    EXPECT_EQ(line, "A");
    std::int64_t position = 0, size = 0;
    EXPECT_EQ(text_extent(7, position, size), iostat_bad_unit);
    ASSERT_EQ(read_line(7, line), iostat_ok);
    EXPECT_EQ(line, "B");
    backspace_unit(7);
    ASSERT_EQ(read_line(7, line), iostat_ok);
    EXPECT_EQ(line, "B");
    ASSERT_EQ(read_line(7, line), iostat_ok);
    EXPECT_EQ(line, "C");
    EXPECT_EQ(read_line(7, line), iostat_end);
    ASSERT_EQ(rewind_unit(7), iostat_ok);
    EXPECT_EQ(read_all(7), (lines{"A", "B", "C"}));
    close_unit(7);
}

TEST_F(Units, BackspaceOverLastLineWithoutLineEndAndCrlf) {
    spit(dir / "w.txt", "A\r\nB\r\nC");
    ASSERT_EQ(open_unit(7, path("w.txt"), "old", "rewind", "formatted", "read"), iostat_ok);
    std::string line;
    read_line(7, line);
    read_line(7, line);
    read_line(7, line);
    EXPECT_EQ(line, "C");
    backspace_unit(7);
    read_line(7, line);
    EXPECT_EQ(line, "C");
    backspace_unit(7);
    backspace_unit(7);
    read_line(7, line);
    EXPECT_EQ(line, "B");
    close_unit(7);
}

// Records made under a record_capture and written later are the bytes the
// same writes give at once: formatted records (one write of several
// records, a record continued after a non-advancing write), plain lines,
// written after a rewind over a longer text (the rest of it cut as a
// direct write cuts it); a unit written meanwhile is written at once;
// a capture inside another keeps its own records and gives the outer one
// back; and without a capture the capture unit is no unit.
TEST_F(Units, CapturedRecordsWrittenLaterAreTheDirectWritesBytes) {
    const auto writes = [](int unit) {
        write_fmt(unit, "(a,i4,/,a,3f8.3)", "head", 12, "xyz", 0.25f, -1.5f, 3.125f);
        write_no_advance(unit, "prompt ");
        write_line(unit, "continued");
        write_fmt(unit, "(2(a,1x),e12.4)", "a", "b", 6.02214e23);
        write_line(unit, "");
    };
    spit(dir / "direct.txt", std::string(400, 'x') + "\n");
    spit(dir / "later.txt", std::string(400, 'x') + "\n");
    ASSERT_EQ(open_unit(7, path("direct.txt"), "old"), iostat_ok);
    ASSERT_EQ(open_unit(8, path("later.txt"), "old"), iostat_ok);
    ASSERT_EQ(open_unit(9, path("meanwhile.txt"), "replace"), iostat_ok);
    // (both units written past the end of the text to come, flushed and
    // rewound, as the viewer snapshot is at every sweep)
    for (const int u : {7, 8}) {
        ASSERT_EQ(write_line(u, std::string(500, 'y')), iostat_ok);
        ASSERT_EQ(flush_unit(u), iostat_ok);
        ASSERT_EQ(rewind_unit(u), iostat_ok);
    }
    writes(7);
    std::vector<captured_record> records;
    {
        const record_capture capture(records);
        writes(capture_unit);
        ASSERT_EQ(write_line(9, "at once"), iostat_ok);
        std::vector<captured_record> inner;
        {
            const record_capture nested(inner);
            write_line(capture_unit, "inner");
        }
        ASSERT_EQ(inner.size(), 1u);
        EXPECT_EQ(inner[0].text, "inner");
        write_line(capture_unit, "outer again");
    }
    EXPECT_EQ(slurp(dir / "later.txt"), std::string(500, 'y') + "\n"); // nothing written yet
    EXPECT_NE(write_line(capture_unit, "no capture"), iostat_ok);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().text, "outer again");
    records.pop_back();
    ASSERT_EQ(write_captured(8, records), iostat_ok);
    close_unit(7);
    close_unit(8);
    close_unit(9);
    EXPECT_EQ(slurp(dir / "later.txt"), slurp(dir / "direct.txt"));
    EXPECT_EQ(slurp(dir / "direct.txt"),
              "head  12\nxyz   0.250  -1.500   3.125\nprompt continued\na b   0.6022E+24\n\n");
    EXPECT_EQ(slurp(dir / "meanwhile.txt"), "at once\n");
    // (a failed write stops the records there, with its status)
    EXPECT_NE(write_captured(77, records), iostat_ok);
}

TEST_F(Units, WritingAfterReadingEndsTheFile) {
    // A sequential write after reads cuts the file after the written record.
    spit(dir / "t.txt", "L1\nL2\nL3\nL4\n");
    ASSERT_EQ(open_unit(7, path("t.txt"), "old"), iostat_ok);
    std::string line;
    read_line(7, line);
    read_line(7, line);
    ASSERT_EQ(write_line(7, "X"), iostat_ok);
    close_unit(7);
    EXPECT_EQ(slurp(dir / "t.txt"), "L1\nL2\nX\n");

    // Reading to the end, then writing: appends; a last line without line
    // end is ended first.
    spit(dir / "t.txt", "L1\nL2");
    ASSERT_EQ(open_unit(7, path("t.txt"), "old"), iostat_ok);
    while (read_line(7, line) == iostat_ok) {}
    ASSERT_EQ(write_line(7, "L3"), iostat_ok);
    close_unit(7);
    EXPECT_EQ(slurp(dir / "t.txt"), "L1\nL2\nL3\n");

    spit(dir / "t.txt", "a\nb");
    ASSERT_EQ(open_unit(7, path("t.txt"), "old", "append", "formatted", "write"), iostat_ok);
    write_line(7, "c");
    close_unit(7);
    EXPECT_EQ(slurp(dir / "t.txt"), "a\nb\nc\n");

    // The "read to the end, backspace, write" idiom appends as well.
    spit(dir / "t.txt", "a\nb\n");
    ASSERT_EQ(open_unit(7, path("t.txt"), "old"), iostat_ok);
    while (read_line(7, line) == iostat_ok) {}
    backspace_unit(7);
    write_line(7, "c");
    close_unit(7);
    EXPECT_EQ(slurp(dir / "t.txt"), "a\nb\nc\n");
}

TEST_F(Units, BackspaceAfterWritingOverwritesTheLastRecord) {
    ASSERT_EQ(open_unit(7, path("echo.txt"), "replace", "rewind", "formatted", "write"), iostat_ok);
    write_line(7, "A");
    write_line(7, "B");
    write_line(7, "C");
    ASSERT_EQ(backspace_unit(7), iostat_ok);
    write_line(7, "D");
    write_no_advance(7, "prompt ");
    ASSERT_EQ(backspace_unit(7), iostat_ok);  // ends the open record, then steps over it
    write_line(7, "E");
    close_unit(7);
    EXPECT_EQ(slurp(dir / "echo.txt"), "A\nB\nD\nE\n");
}

TEST_F(Units, RewindAndNonAdvancingWrites) {
    ASSERT_EQ(open_unit(7, path("r.txt"), "replace"), iostat_ok);
    write_no_advance(7, "ab");
    write_no_advance(7, "cd");
    write_line(7, "ef");
    write_line(7, "second");
    write_no_advance(7, "open");
    ASSERT_EQ(rewind_unit(7), iostat_ok);  // ends the open record
    EXPECT_EQ(read_all(7), (lines {"abcdef", "second", "open"}));
    ASSERT_EQ(rewind_unit(7), iostat_ok);
    write_line(7, "only");  // a write at the start replaces the file
    close_unit(7);
    EXPECT_EQ(slurp(dir / "r.txt"), "only\n");
}

// A file that its unit has written, written anew from its start (a
// snapshot rewritten at every sweep), keeps its text until the new text is
// written, and ends where the new text ends as soon as it is flushed,
// shorter or longer than before; a read of the unit after the write sees
// the new text alone, as a read of the file does.  A file the unit has not
// written yet is cut at the first write, before any flush.
TEST_F(Units, AFileWrittenAnewFromItsStartEndsWithTheNewTextOnceFlushed) {
    spit(dir / "old.txt", "an earlier run's text\n");
    ASSERT_EQ(open_unit(8, path("old.txt"), "old", "rewind", "formatted", "write"), iostat_ok);
    write_line(8, "a");
    EXPECT_EQ(slurp(dir / "old.txt"), "");
    close_unit(8);
    EXPECT_EQ(slurp(dir / "old.txt"), "a\n");
    ASSERT_EQ(open_unit(7, path("s.txt"), "replace"), iostat_ok);
    for (const char* line : {"first record of the old text", "second", "third"}) write_line(7, line);
    ASSERT_EQ(flush_unit(7), iostat_ok);
    struct row {
        lines text;
        const char* file;
    } rows[] = {{{"new"}, "new\n"},
                {{"a longer text than the one before it", "x"}, "a longer text than the one before it\nx\n"},
                {{"b"}, "b\n"}};
    std::string before = "first record of the old text\nsecond\nthird\n";
    for (const row& r : rows) {
        ASSERT_EQ(rewind_unit(7), iostat_ok);
        for (const std::string& line : r.text) write_line(7, line);
        EXPECT_EQ(slurp(dir / "s.txt"), before); // the new text still in the unit's buffer
        ASSERT_EQ(flush_unit(7), iostat_ok);
        EXPECT_EQ(slurp(dir / "s.txt"), r.file);
        before = r.file;
    }
    // Rewound, written and read back on the same unit without a flush.
    ASSERT_EQ(rewind_unit(7), iostat_ok);
    write_line(7, "z");
    ASSERT_EQ(rewind_unit(7), iostat_ok);
    EXPECT_EQ(read_all(7), (lines{"z"}));
    // Rewound and closed with nothing written: the file keeps its text.
    ASSERT_EQ(rewind_unit(7), iostat_ok);
    close_unit(7);
    EXPECT_EQ(slurp(dir / "s.txt"), "z\n");
}

TEST_F(Units, InquiriesAndConnections) {
    for (int u : {0, 5, 6}) {
        EXPECT_TRUE(unit_opened(u)) << u;
        EXPECT_EQ(open_unit(u, path("c.txt")), iostat_bad_unit) << u;
        EXPECT_EQ(close_unit(u), iostat_ok);
        EXPECT_TRUE(unit_opened(u)) << u;  // the console stays connected
    }
    ASSERT_EQ(open_unit(7, path("a.txt"), "replace"), iostat_ok);
    write_line(7, "keep me");
    flush_unit(7);
    // The same file on another unit, under another spelling of its name.
    std::string other = (dir / "." / "a.txt").string();
    EXPECT_EQ(unit_of_file(other), 7);
    EXPECT_EQ(open_unit(8, other, "replace"), iostat_already_open);
    EXPECT_FALSE(unit_opened(8));
    EXPECT_EQ(slurp(dir / "a.txt"), "keep me\n");  // not truncated by the refused open
    // Reopening on the same unit is allowed: the unit is closed first.
    EXPECT_EQ(open_unit(7, path("a.txt"), "old", "append"), iostat_ok);
    EXPECT_EQ(unit_of_file(path("missing.txt")), -1);
    EXPECT_EQ(unit_of_file(path("a.txt")), 7);
    EXPECT_EQ(unit_name(7), path("a.txt"));
    EXPECT_EQ(unit_name(42), "");
    EXPECT_TRUE(file_exists(path("a.txt")));
    EXPECT_TRUE(file_exists(dir.string()));  // a folder exists too
    EXPECT_FALSE(file_exists(path("missing.txt")));
    EXPECT_EQ(open_unit(8, dir.string(), "old"), iostat_open_failed);  // a folder is no file
    // An output in the place of a folder is said to be one (the message of
    // the writer then says why it cannot write), whatever its status.
    for (const char* status : {"replace", "unknown", "old"})
        EXPECT_EQ(open_unit(8, dir.string(), status, "rewind", "formatted", "write"), iostat_is_folder) << status;
    EXPECT_FALSE(unit_opened(8));
    EXPECT_NE(iostat_message(iostat_is_folder).find("folder"), std::string::npos);
    // Another file put in the place of the unit's (renamed over its name)
    // is not the unit's: the name no longer leads to the unit.
    {
        std::ofstream other_file(dir / "b.txt");
        other_file << "other\n";
    }
    std::filesystem::rename(dir / "b.txt", dir / "a.txt");
    EXPECT_EQ(unit_of_file(path("a.txt")), -1);
    EXPECT_TRUE(unit_opened(7));
    close_unit(7);
    EXPECT_EQ(unit_of_file(path("a.txt")), -1);
    EXPECT_EQ(slurp(dir / "a.txt"), "other\n");
}

TEST_F(Units, DevicesAreWrittenInOrder) {
    ASSERT_EQ(open_unit(7, "/dev/null", "old", "rewind", "formatted", "write"), iostat_ok);
    ASSERT_EQ(open_unit(8, "/dev/null", "unknown", "append", "formatted", "write"), iostat_ok);
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(write_line(7, "discarded"), iostat_ok);
    EXPECT_EQ(write_line(8, "discarded"), iostat_ok);
    EXPECT_EQ(rewind_unit(7), iostat_bad_unit);
    EXPECT_EQ(close_unit(7), iostat_ok);
    EXPECT_EQ(close_unit(8), iostat_ok);
}

TEST_F(Units, FindFreeUnitSkipsConnectedUnits) {
    EXPECT_EQ(find_free_unit(), 7);
    ASSERT_EQ(open_unit(7, path("u7")), iostat_ok);
    ASSERT_EQ(open_unit(8, path("u8")), iostat_ok);
    ASSERT_EQ(open_unit(10, path("u10")), iostat_ok);
    EXPECT_EQ(find_free_unit(), 9);
    ASSERT_EQ(open_unit(9, path("u9")), iostat_ok);
    EXPECT_EQ(find_free_unit(), 11);
    EXPECT_EQ(find_free_unit(7, 10), -1);
    EXPECT_EQ(find_free_unit(5, 6), -1);  // the console
    EXPECT_EQ(find_free_unit(0, 7), 1);
    EXPECT_EQ(find_free_unit(max_unit, max_unit + 5), max_unit);
}

TEST_F(Units, BadUnitsAndWrongUse) {
    std::string line;
    std::string rec;
    const std::byte b[1] = {std::byte {1}};
    for (int u : {-1, -100, max_unit + 1}) {
        SCOPED_TRACE(u);
        EXPECT_EQ(open_unit(u, path("x")), iostat_bad_unit);
        EXPECT_EQ(close_unit(u), iostat_bad_unit);
        EXPECT_EQ(read_line(u, line), iostat_bad_unit);
        EXPECT_EQ(write_line(u, "x"), iostat_bad_unit);
        EXPECT_EQ(write_no_advance(u, "x"), iostat_bad_unit);
        EXPECT_EQ(rewind_unit(u), iostat_bad_unit);
        EXPECT_EQ(backspace_unit(u), iostat_bad_unit);
        EXPECT_EQ(flush_unit(u), iostat_bad_unit);
        EXPECT_EQ(write_raw_record(u, b), iostat_bad_unit);
        EXPECT_EQ(read_raw_record(u, rec), iostat_bad_unit);
        EXPECT_FALSE(unit_opened(u));
    }
    EXPECT_EQ(read_line(20, line), iostat_not_connected);
    EXPECT_EQ(write_line(20, "x"), iostat_not_connected);
    EXPECT_EQ(rewind_unit(20), iostat_not_connected);

    ASSERT_EQ(open_unit(max_unit, path("top.txt"), "replace", "rewind", "formatted", "write"), iostat_ok);
    EXPECT_EQ(read_line(max_unit, line), iostat_wrong_action);
    EXPECT_EQ(write_raw_record(max_unit, b), iostat_wrong_form);
    close_unit(max_unit);
    ASSERT_EQ(open_unit(7, path("top.txt"), "old", "rewind", "formatted", "read"), iostat_ok);
    EXPECT_EQ(write_line(7, "x"), iostat_wrong_action);
    ASSERT_EQ(open_unit(8, path("raw.bin"), "replace", "rewind", "unformatted"), iostat_ok);
    EXPECT_EQ(read_line(8, line), iostat_wrong_form);
    EXPECT_EQ(write_line(8, "x"), iostat_wrong_form);
    EXPECT_EQ(open_unit(9, path("s.bin"), "replace", "rewind", "formatted", "readwrite", "stream"),
              iostat_bad_specifier);
    EXPECT_EQ(open_unit(9, path("s.bin"), "replace", "rewind", "unformatted", "readwrite", "direct"),
              iostat_bad_specifier);
    EXPECT_FALSE(iostat_message(iostat_already_open).empty());
}

TEST_F(Units, RawRecordsRoundTrip) {
    ASSERT_EQ(open_unit(7, path("raw.bin"), "replace", "rewind", "unformatted"), iostat_ok);
    raw_record_writer w;
    w.put_i32(-2);
    w.put_logical(true);
    w.put_logical(false);
    w.put_f32(0.1f);
    w.put_f64(-1.0e300);
    w.put_text("abc", 5);
    w.put_text("abcdef", 2);
    ASSERT_EQ(w.size(), 4u + 4 + 4 + 4 + 8 + 5 + 2);
    ASSERT_EQ(write_raw_record(7, w.bytes()), iostat_ok);
    ASSERT_EQ(write_raw_record(7, {}), iostat_ok);  // an empty record
    std::string big(300000, '\x5a');                // longer than the buffer
    ASSERT_EQ(write_raw_record(7, std::as_bytes(std::span<const char>(big))), iostat_ok);
    // The third record back, then written again: the file ends after it.
    ASSERT_EQ(backspace_unit(7), iostat_ok);
    w.clear();
    w.put_i32(77);
    ASSERT_EQ(write_raw_record(7, w.bytes()), iostat_ok);
    ASSERT_EQ(rewind_unit(7), iostat_ok);

    std::string rec;
    ASSERT_EQ(read_raw_record(7, rec), iostat_ok);
    raw_record_reader r(rec);
    EXPECT_EQ(r.get_i32(), -2);
    EXPECT_TRUE(r.get_logical());
    EXPECT_FALSE(r.get_logical());
    EXPECT_EQ(r.get_f32(), 0.1f);
    EXPECT_EQ(r.get_f64(), -1.0e300);
    EXPECT_EQ(r.get_text(5), "abc  ");
    EXPECT_EQ(r.get_text(2), "ab");
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(r.get_i32(), 0);  // beyond the record
    EXPECT_TRUE(r.failed());
    ASSERT_EQ(read_raw_record(7, rec), iostat_ok);
    EXPECT_EQ(rec.size(), 0u);
    ASSERT_EQ(read_raw_record(7, rec), iostat_ok);
    EXPECT_EQ(raw_record_reader(rec).get_i32(), 77);
    EXPECT_EQ(read_raw_record(7, rec), iostat_end);
    // Backspace over raw records, reading them again.
    backspace_unit(7);
    backspace_unit(7);
    backspace_unit(7);
    ASSERT_EQ(read_raw_record(7, rec), iostat_ok);
    EXPECT_EQ(rec.size(), 0u);
    close_unit(7);
    EXPECT_EQ(fs::file_size(dir / "raw.bin"), (8u + 31) + 8 + (8 + 4));
}

TEST_F(Units, BrokenRawRecords) {
    auto le = [](std::uint32_t v) {
        std::string s(4, '\0');
        for (int k = 0; k < 4; ++k) s[static_cast<std::size_t>(k)] = static_cast<char>(v >> (8 * k));
        return s;
    };
    struct row {
        const char* what;
        std::string bytes;
    };
    const row rows[] = {
        {"trailing length differs", le(4) + "abcd" + le(5)},
        {"file ends inside the payload", le(8) + "abcd"},
        {"file ends inside the length", std::string("\x04\x00", 2)},
        {"length beyond the file", le(0x7fffff00) + "abcd" + le(0x7fffff00)},
        {"negative length", le(0xfffffff0) + "abcd" + le(0xfffffff0)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        spit(dir / "bad.bin", r.bytes);
        ASSERT_EQ(open_unit(7, path("bad.bin"), "old", "rewind", "unformatted", "read"), iostat_ok);
        std::string rec;
        EXPECT_EQ(read_raw_record(7, rec), iostat_bad_record);
        close_unit(7);
    }
}

// The file written once by tools/gen_raw_gfortran.f90 with gfortran.
TEST_F(Units, RawRecordsOfGfortran) {
    const fs::path fixture = fs::path(KRSL_FIXTURE_DIR) / "text_records" / "raw_gfortran.bin";
    ASSERT_TRUE(fs::exists(fixture));
    ASSERT_EQ(open_unit(7, fixture.string(), "old", "rewind", "unformatted", "read"), iostat_ok);
    std::vector<std::string> recs;
    std::string rec;
    int st;
    while ((st = read_raw_record(7, rec)) == iostat_ok) recs.push_back(rec);
    EXPECT_EQ(st, iostat_end);
    close_unit(7);
    ASSERT_EQ(recs.size(), 8u);

    raw_record_reader r1(recs[0]);
    EXPECT_EQ(r1.get_i32(), 42);
    EXPECT_EQ(r1.get_i32(), -7);
    EXPECT_EQ(r1.get_i32(), 2147483647);
    EXPECT_EQ(r1.get_i32(), -2147483647 - 1);
    raw_record_reader r2(recs[1]);  // gfortran writes true as 1
    EXPECT_TRUE(r2.get_logical());
    EXPECT_FALSE(r2.get_logical());
    raw_record_reader r3(recs[2]);
    EXPECT_EQ(r3.get_f32(), 1.5f);
    EXPECT_EQ(r3.get_f32(), -0.1f);
    EXPECT_EQ(r3.get_f32(), 3.40282347e38f);
    EXPECT_EQ(r3.get_f32(), 1.17549435e-38f);
    EXPECT_EQ(raw_record_reader(recs[3]).get_text(8), "Hello   ");
    EXPECT_EQ(recs[4].size(), 0u);
    EXPECT_EQ(raw_record_reader(recs[5]).get_f64(), 3.141592653589793);
    raw_record_reader r7(recs[6]);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(r7.get_i32(), 10 * i + j);
    raw_record_reader r8(recs[7]);
    EXPECT_EQ(r8.get_i32(), 3);
    EXPECT_EQ(r8.get_f32(), 2.5f);
    EXPECT_EQ(r8.get_text(2), "ab");
    EXPECT_TRUE(r8.get_logical());
    EXPECT_EQ(r8.remaining(), 0u);

    // The same records written here give the same bytes, but for the
    // logicals: true is written as -1.
    ASSERT_EQ(open_unit(8, path("mine.bin"), "replace", "rewind", "unformatted", "write"), iostat_ok);
    raw_record_writer w;
    auto put = [&] {
        ASSERT_EQ(write_raw_record(8, w.bytes()), iostat_ok);
        w.clear();
    };
    w.put_i32(42), w.put_i32(-7), w.put_i32(2147483647), w.put_i32(-2147483647 - 1), put();
    w.put_logical(true), w.put_logical(false), put();
    w.put_f32(1.5f), w.put_f32(-0.1f), w.put_f32(3.40282347e38f), w.put_f32(1.17549435e-38f), put();
    w.put_text("Hello", 8), put();
    put();
    w.put_f64(3.141592653589793), put();
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) w.put_i32(10 * i + j);
    put();
    w.put_i32(3), w.put_f32(2.5f), w.put_text("ab", 2), w.put_logical(true), put();
    close_unit(8);

    std::string theirs = slurp(fixture), mine = slurp(dir / "mine.bin");
    ASSERT_EQ(mine.size(), theirs.size());
    // Record 2 starts after record 1 (8 + 16 bytes); its payload is 8 bytes.
    const std::size_t logical_at = 24 + 4;
    EXPECT_EQ(mine.substr(logical_at, 8), std::string("\xff\xff\xff\xff\x00\x00\x00\x00", 8));
    EXPECT_EQ(theirs.substr(logical_at, 8), std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8));
    const std::size_t last_true = theirs.size() - 8;
    EXPECT_EQ(mine.substr(last_true, 4), "\xff\xff\xff\xff");
    for (std::size_t k = 0; k < mine.size(); ++k) {
        bool in_logical = (k >= logical_at && k < logical_at + 4) || (k >= last_true && k < last_true + 4);
        if (!in_logical) {
            EXPECT_EQ(mine[k], theirs[k]) << "byte " << k;
        }
    }
}

TEST_F(Units, RawValuesAreLittleEndian) {
    raw_record_writer w;
    w.put_i32(0x01020304);
    w.put_f32(1.0f);        // 0x3f800000
    w.put_f64(-2.0);        // 0xc000000000000000
    EXPECT_EQ(bytes_of(w.bytes()),
              std::string("\x04\x03\x02\x01"
                          "\x00\x00\x80\x3f"
                          "\x00\x00\x00\x00\x00\x00\x00\xc0",
                          16));
    raw_record_reader r(std::string_view("\x07\x00\x00\x00\x00\x00", 6));
    EXPECT_TRUE(r.get_logical());  // lowest bit set
    EXPECT_EQ(r.get_f64(), 0.0);   // only 2 bytes left
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(raw_record_reader("ab").get_text(3), "   ");
}

TEST_F(Units, StreamAccess) {
    ASSERT_EQ(open_unit(7, path("s.bin"), "replace", "rewind", "unformatted", "readwrite", "stream"), iostat_ok);
    raw_record_writer w;
    w.put_i32(5);
    w.put_text("xyz", 3);
    ASSERT_EQ(write_stream(7, w.bytes()), iostat_ok);
    std::string line;
    EXPECT_EQ(read_line(7, line), iostat_wrong_form);
    EXPECT_EQ(write_raw_record(7, w.bytes()), iostat_wrong_form);
    ASSERT_EQ(rewind_unit(7), iostat_ok);
    std::array<std::byte, 4> four {};
    ASSERT_EQ(read_stream(7, four), iostat_ok);
    EXPECT_EQ(raw_record_reader(bytes_of(four)).get_i32(), 5);
    std::array<std::byte, 5> five {};
    EXPECT_EQ(read_stream(7, five), iostat_end);  // only 3 left
    EXPECT_EQ(bytes_of(std::span<const std::byte>(five).first(3)), "xyz");
    close_unit(7);
    EXPECT_EQ(slurp(dir / "s.bin"), std::string("\x05\x00\x00\x00xyz", 7));
}

TEST_F(Units, ManyRecordsKeepTheirOrder) {
    // Enough records to go through the buffer many times, in both directions.
    ASSERT_EQ(open_unit(7, path("many.txt"), "replace"), iostat_ok);
    for (int k = 0; k < 200000; ++k) ASSERT_EQ(write_line(7, std::to_string(k)), iostat_ok);
    rewind_unit(7);
    std::string line;
    for (int k = 0; k < 200000; ++k) {
        ASSERT_EQ(read_line(7, line), iostat_ok);
        ASSERT_EQ(line, std::to_string(k));
    }
    EXPECT_EQ(read_line(7, line), iostat_end);
    close_unit(7);
}

// Output still buffered when the process ends is written: by the normal end
// of the process, and before a fatal end of the library.
TEST_F(Units, BufferedOutputSurvivesTheEndOfTheProcess) {
    std::string f = path("exit.txt");
    EXPECT_EXIT(
        {
            open_unit(7, f, "replace");
            write_line(7, "written before exit");
            write_no_advance(7, "open record");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(f), "written before exit\nopen record\n");
}

// The console: unit 6 is standard output, 5 standard input, 0 standard error.
void console_session(const std::string& out, const std::string& in, const std::string& err) {
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(in.c_str(), "r", stdin);
    std::freopen(err.c_str(), "w", stderr);
    write_no_advance(6, "Code? ");
    std::string a;
    std::string b;
    std::string c;
    read_line(5, a);
    write_line(6, a);
    write_line(0, "to stderr");
    read_line(5, b);
    int st = read_line(5, c);
    write_line(6, b + (st == iostat_end ? " then end" : " no end"));
    write_no_advance(6, "pending");
    std::exit(0);
}

TEST_F(Units, ConsoleUnits) {
    std::string out = path("stdout.txt"), in = path("stdin.txt"), err = path("stderr.txt");
    spit(in, "first answer\r\nsecond\n");
    EXPECT_EXIT(console_session(out, in, err), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(out), "Code? first answer\nsecond then end\npending\n");
    EXPECT_EQ(slurp(err), "to stderr\n");
}

// The files opened for writing are recorded once each, by the names they were
// opened with: not those opened for reading only, not scratch files, not an
// open that failed.
TEST_F(Units, FilesOpenedForWritingAreRecordedOnce) {
    const std::vector<std::string> before = files_opened_for_writing();
    auto added = [&before] {
        std::vector<std::string> now = files_opened_for_writing();
        now.erase(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(before.size()));
        return now;
    };
    const std::string out = path("out.txt"), both = path("both.txt"), in = write("in.txt", "x\n");
    ASSERT_EQ(open_unit(7, out, "replace", "rewind", "formatted", "write"), iostat_ok);
    ASSERT_EQ(open_unit(8, in, "old", "rewind", "formatted", "read"), iostat_ok);
    ASSERT_EQ(open_unit(9, "", "scratch"), iostat_ok);
    ASSERT_EQ(open_unit(10, both, "unknown", "rewind", "formatted", "readwrite"), iostat_ok);
    EXPECT_NE(open_unit(11, path("missing/x.txt"), "replace", "rewind", "formatted", "write"), iostat_ok);
    close_unit(7);
    ASSERT_EQ(open_unit(7, out, "old", "append", "formatted", "write"), iostat_ok);
    EXPECT_EQ(added(), (lines{out, both}));
}

// A file opened to be replaced that holds an earlier text (the listing of
// the run before) is cut on a thread of its own while the program goes on:
// whatever the unit does first, it finds the file empty, and what it
// writes is all the file holds.  A process forked in between (a death
// test) finds no cut under way.
TEST_F(Units, AFileReplacedShowsNoEarlierTextWhateverComesFirst) {
    const std::string earlier(300000, 'e');
    // (each cut held 30 ms, so that every use below comes while it is under way)
    const int delay = detail::replace_cut_delay_ms;
    detail::replace_cut_delay_ms = 30;
    struct row {
        const char* what;
        const char* action;
        int (*first)(int unit); // the first use of the unit
        const char* written;    // then written (null: nothing) and closed
        const char* after;
    };
    const row rows[] = {
        {"a flush, then the file read by name", "write", [](int u) { return flush_unit(u) == iostat_ok && slurp(fs::path(unit_name(u))).empty() ? 0 : 1; }, nullptr, ""},
        {"a read", "readwrite", [](int u) { std::string l; return read_line(u, l) == iostat_end ? 0 : 1; }, "new", "new\n"},
        {"the extent", "readwrite", [](int u) { std::int64_t p = -1, s = -1; return text_extent(u, p, s) == iostat_ok && p == 0 && s == 0 ? 0 : 1; }, "new", "new\n"},
        {"a write", "write", [](int u) { return write_line(u, "first"); }, "second", "first\nsecond\n"},
        {"the close", "write", [](int) { return 0; }, nullptr, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        spit(dir / "listing.txt", earlier);
        ASSERT_EQ(open_unit(7, path("listing.txt"), "replace", "rewind", "formatted", r.action), iostat_ok);
        EXPECT_EQ(r.first(7), 0);
        if (r.written) write_line(7, r.written);
        EXPECT_EQ(close_unit(7), iostat_ok);
        EXPECT_EQ(slurp(dir / "listing.txt"), r.after);
    }
    spit(dir / "listing.txt", earlier);
    ASSERT_EQ(open_unit(7, path("listing.txt"), "replace"), iostat_ok);
    EXPECT_EXIT(
        {
            close_unit(7);
            std::exit(slurp(dir / "listing.txt").empty() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    write_line(7, "parent");
    EXPECT_EQ(close_unit(7), iostat_ok);
    EXPECT_EQ(slurp(dir / "listing.txt"), "parent\n");
    detail::replace_cut_delay_ms = delay;
}

// A file whose earlier text the cut cannot remove (here opened to be
// replaced but read only: its descriptor cannot cut it) keeps that text
// whole: every use of the unit fails, as an opening that cannot cut the
// file would, and the failure is kept for the end of the program.
TEST_F(Units, AFileThatCannotBeCutKeepsItsEarlierTextWhole) {
    spit(dir / "kept.txt", "an earlier run's text\n");
    clear_write_failure();
    ASSERT_EQ(open_unit(7, path("kept.txt"), "replace", "rewind", "formatted", "read"), iostat_ok);
    std::string line;
    EXPECT_NE(read_line(7, line), iostat_ok);
    EXPECT_NE(read_line(7, line), iostat_ok); // (the second use fails too: no earlier text read)
    EXPECT_NE(close_unit(7), iostat_ok);
    EXPECT_EQ(slurp(dir / "kept.txt"), "an earlier run's text\n");
    EXPECT_TRUE(first_write_failure().failed);
    clear_write_failure();
}
