// The free-format line reader: formats built from field-type strings, error
// codes with their message lines and carets, reading from files (comments,
// blank lines, TABs, echo, end of file), and the limits of the line, the
// format and the message record.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "strings/KRSL_String_Utilities.h"
#include "library/test_support.h"

using namespace krsl_string_utilities;
namespace fs = std::filesystem;
using krsl_text_records::trim;

namespace {

std::string msg(int k) { return mess_findfmt.txt(k).trimmed(); }

// Checks a given line (unit 0) against the field-type string.
std::string check_line(std::string line, std::string_view fields, std::size_t fmt_len = 512) {
    std::string fmt(fmt_len, ' ');
    findfmt(0, line, fields, fmt);
    return trim(fmt);
}

class FindfmtFile : public krsl_test::folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        init_findfmt();
    }
    void TearDown() override {
        krsl_text_records::close_unit(21);
        krsl_text_records::close_unit(22);
        folder_test::TearDown();
    }
    // Writes the text to a file and connects it to unit 21 for reading.
    std::string open_with(const std::string& name, const std::string& content) {
        const std::string p = write(name, content);
        EXPECT_EQ(krsl_text_records::open_unit(21, p, "old", "rewind", "formatted", "read"), 0);
        return p;
    }
};

} // namespace

TEST(Findfmt, FormatsOfGivenLines) {
    struct Case {
        const char* line;
        const char* fields;
        const char* format;
    };
    const Case cases[] = {
        {"12   3.45  abc", "IFA", "(i2,f7.0,tr2,a3)"},
        {"5 7", "IIII", "(i1,i2,i1,i1)"},          // missing integers read as 0
        {"a5", "1I", "(a1,i1)"},                   // no separator after a field ending in column 1
        {"1.5E-3", "F", "(f6.0)"},
        {"1E5", "I", "(i3)"},                      // left to the record reader
        {"1++2", "II", "(i1,i3)"},                 // the lead-in takes both signs
        {"12-5", "II", "(i2,i2)"},                 // the sign begins the next field
        {"1 2.0 3", "iff", "(i1,f4.0,f2.0)"},      // lower case field types
        {"ab cd", "33", "(a2,tr1,a2)"},
        {"abcdefghijklmn x", "EA", "(a14,tr1,a1)"},
        {"5", "I3F", "(i1,tr1,a3,f1.0)"},          // fields beyond the end of the line
        {"1            abc", "I3", "(i1,tr12,a3)"},
        {"", "3F", "(a3,f1.0)"},                   // a word field on an empty given line
        {"-1 +2.5e-3 -.5", "IFF", "(i2,f8.0,f4.0)"},
        {"1.0E+05 7", "FI", "(f7.0,i2)"},
        {"x 1 2 3", "1I", "(a1,i2)"},              // the rest of the line is ignored
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_line(c.line, c.fields), c.format) << '"' << c.line << "\" " << c.fields;
        EXPECT_EQ(ierr_fmt, 0) << c.line;
    }
}

// Each value comes from exactly the columns where the scan found it.
TEST(Findfmt, FormatReadsTheValues) {
    std::string line = "12   3.45  abc";
    std::string fmt(512, ' ');
    findfmt(0, line, "IFA", fmt);
    int i = -1;
    float x = -1.0f;
    std::string word(3, ' ');
    ASSERT_EQ(krsl_text_records::read_fmt(line, fmt, i, x, word), 0);
    EXPECT_EQ(i, 12);
    EXPECT_FLOAT_EQ(x, 3.45f);
    EXPECT_EQ(word, "abc");

    line = "5 7";
    findfmt(0, line, "IIII", fmt);
    int v[4] = {-1, -1, -1, -1};
    ASSERT_EQ(krsl_text_records::read_fmt(line, fmt, v[0], v[1], v[2], v[3]), 0);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(v[1], 7);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(v[3], 0);

    line = "12-5 2 Fe";
    findfmt(0, line, "IIF2", fmt);
    float r = -1.0f;
    std::string lab(2, ' ');
    ASSERT_EQ(krsl_text_records::read_fmt(line, fmt, v[0], v[1], r, lab), 0);
    EXPECT_EQ(v[0], 12);
    EXPECT_EQ(v[1], -5);
    EXPECT_FLOAT_EQ(r, 2.0f);
    EXPECT_EQ(lab, "Fe");
}

// The formats built for the lines of findfmt_reads.txt read, through the
// shared record reader, the values that the Fortran run time reads from the
// same lines with the same formats (tools/gen_findfmt_reads.f90); lines the
// run time refuses (1E5 in an integer field, a lone sign) are refused too.
TEST(Findfmt, FormatsReadWhatTheFortranRunTimeReads) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/string_utilities/findfmt_reads.txt");
    ASSERT_TRUE(in.good());
    std::string rec;
    int checked = 0;
    while (std::getline(in, rec)) {
        std::vector<std::string> part;
        std::size_t from = 0;
        for (int k = 0; k < 4; ++k) {
            const std::size_t bar = rec.find('|', from);
            ASSERT_NE(bar, std::string::npos) << rec;
            part.push_back(rec.substr(from, bar - from));
            from = bar + 1;
        }
        const std::string values = rec.substr(from);
        std::string line = part[0], fmt(80, ' ');
        const std::string& fields = part[1];
        findfmt(0, line, fields, fmt);
        ASSERT_EQ(ierr_fmt, 0) << rec;
        ASSERT_EQ(trim(fmt), part[2]) << rec;

        std::vector<int> iv(fields.size(), -99);
        std::vector<float> rv(fields.size(), -99.0f);
        std::vector<std::string> cv(fields.size(), std::string(14, '?'));
        std::vector<krsl_text_records::in_item> items;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(fields[k])));
            if (c == 'I')
                items.push_back(krsl_text_records::detail::in_of(iv[k]));
            else if (c == 'F')
                items.push_back(krsl_text_records::detail::in_of(rv[k]));
            else
                items.push_back(krsl_text_records::detail::in_of(cv[k]));
        }
        const std::string_view recs[] = {line};
        const int st = krsl_text_records::read_records(recs, fmt, items);
        if (part[3] == "1") {
            EXPECT_NE(st, 0) << rec;
            ++checked;
            continue;
        }
        ASSERT_EQ(st, 0) << rec;
        std::istringstream expected(values);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            std::string v;
            expected >> v;
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(fields[k])));
            if (c == 'I')
                EXPECT_EQ(iv[k], std::stoi(v)) << rec << " field " << k + 1;
            else if (c == 'F')
                EXPECT_EQ(std::bit_cast<std::uint32_t>(rv[k]), static_cast<std::uint32_t>(std::stoul(v, nullptr, 16)))
                    << rec << " field " << k + 1 << " read " << rv[k];
            else
                EXPECT_EQ("[" + trim(cv[k]) + "]", v) << rec << " field " << k + 1;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 23);
}

// Gaps of 100 columns or more and numeric fields wider than 999 columns
// are written with as many digits as they need.
TEST(Findfmt, WideGapsAndFields) {
    std::string line = "1" + std::string(150, ' ') + "abc " + std::string(1200, ' ') + "7";
    std::string fmt(64, ' ');
    findfmt(0, line, "I3I", fmt);
    ASSERT_EQ(ierr_fmt, 0);
    EXPECT_EQ(trim(fmt), "(i1,tr150,a3,i1202)");
    int i = 0, j = 0;
    std::string word(3, ' ');
    ASSERT_EQ(krsl_text_records::read_fmt(line, fmt, i, word, j), 0);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(word, "abc");
    EXPECT_EQ(j, 7);
}

TEST(Findfmt, ErrorCodesAndCarets) {
    struct Case {
        const char* line;
        const char* fields;
        int code;
        int column;  // of the caret, 0 for none
    };
    const Case cases[] = {
        {"12 3.4.5", "IF", 4, 7},
        {"1.5E-3", "I", 3, 2},
        {"-E5", "F", 11, 2},
        {"E5", "I", 5, 1},
        {"1..5", "F", 4, 3},
        {"1 - 2", "III", 12, 4},
        {"1.0E+-2", "F", 4, 6},
        {"abcd 5", "3I", 10, 4},
        {"12 x", "IF", 7, 4},
        {"5x", "I", 7, 2},
        {"1EE5", "F", 4, 3},
        {"1+E5", "FF", 11, 3},
        {"1E+ 5", "F", 12, 4},
        {"1.0 2.0 ! note", "FFF", 7, 9},
        {"12 3", "I0", 6, 2},
        {"12 3", "I G", 6, 2},
        {"2 3", "IX", 6, 1},
        {"1 2", "   ", 1, 0},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        std::string fmt(512, ' ');
        findfmt(0, line, c.fields, fmt);
        ASSERT_EQ(ierr_fmt, c.code) << '"' << c.line << "\" " << c.fields;
        const int lines = c.column > 0 ? 4 : 3;
        ASSERT_EQ(mess_findfmt.nlines, lines) << c.line;
        EXPECT_EQ(msg(2), std::string(" '") + c.line + "'") << c.line;
        if (c.column > 0) {
            // The caret stands under the column of the quoted line (column k
            // of the line is column k + 2 of the message).
            const std::string caret = mess_findfmt.txt(3).trimmed();
            const std::size_t at = caret.find('^');
            ASSERT_NE(at, std::string::npos);
            if (c.column == 1)
                EXPECT_EQ(caret, "   ^----");
            else
                EXPECT_EQ(static_cast<int>(at) + 1, c.column + 2) << c.line;
        }
    }
}

// A word longer than the maximum width of its field leaves its characters
// after the cut in the line, where the next field fails with error 10: the
// message says that the word is too long and gives the width of its field
// (an atom label of seven characters in a field of six read "separator
// missing").  A separator that is missing after a word of its width or
// less, or between two numbers, keeps the table's text.
TEST(Findfmt, WordLongerThanItsFieldIsNamedWithTheWidth) {
    const struct {
        const char* line;
        const char* fields;
        int column; // of the caret
        const char* text;
    } cases[] = {
        {"Oxygen1 O 0.31 0 0.25", "64fff", 7, " FindFMT: the word 'Oxygen1' is longer than the 6 characters of its field !"},
        {"O1   Fe1  O2xxx  1  1", "444ii", 15, " FindFMT: the word 'O2xxx' is longer than the 4 characters of its field !"},
        {"Fe12345 2.5 0.05", "6ff", 7, " FindFMT: the word 'Fe12345' is longer than the 6 characters of its field !"},
        {"abcd 5", "3I", 4, " FindFMT: the word 'abcd' is longer than the 3 characters of its field !"},
        {"ab,cd 5", "4I", 5, " FindFMT: the word 'ab,cd' is longer than the 4 characters of its field !"},
        {"12-abc", "I4", 3, " FindFMT: separator missing !"},
        {"Fe1 12-abc", "4I4", 7, " FindFMT: separator missing !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        init_findfmt(7);
        std::string line = c.line, fmt(512, ' ');
        findfmt(0, line, c.fields, fmt);
        EXPECT_EQ(msg(1), c.text);
        EXPECT_EQ(msg(2), std::string(" '") + c.line + "'");
        EXPECT_EQ(msg(3), " " + std::string(static_cast<std::size_t>(c.column), '-') + "^");
        EXPECT_EQ(msg(4), " => Please check your input file at line:      8 !");
    }
    // A word of the width of its field followed by a separator reads; a
    // long last word is cut without an error (its field is the last one).
    std::string line = "Oxygen 1.5", fmt(512, ' ');
    findfmt(0, line, "6f", fmt);
    EXPECT_EQ(ierr_fmt, 0);
    line = "1 Oxygen1";
    findfmt(0, line, "i6", fmt);
    EXPECT_EQ(ierr_fmt, 0);
}

TEST(Findfmt, MessageLinesOfTheWorkedExample) {
    init_findfmt(41);
    std::string line = "12 3.4.5", fmt(512, ' ');
    findfmt(0, line, "IF", fmt);
    ASSERT_EQ(ierr_fmt, 4);
    ASSERT_EQ(mess_findfmt.nlines, 4);
    EXPECT_EQ(mess_findfmt.txt(1).str(), krsl_text_records::padded(" FindFMT: begged dot, sign or 'e' character !", 132));
    EXPECT_EQ(msg(2), " '12 3.4.5'");
    EXPECT_EQ(msg(3), " -------^");
    EXPECT_EQ(msg(4), " => Please check your input file at line:     42 !");
    EXPECT_EQ(line_nb, 42);
}

TEST(Findfmt, LongLinesUseTheLongQuoteForm) {
    std::string line = "1 2x " + std::string(130, 'a');
    std::string fmt(512, ' ');
    findfmt(0, line, "II", fmt);
    ASSERT_EQ(ierr_fmt, 7);
    // Column k of the line stands in column k + 1; the quote is cut to 132.
    EXPECT_EQ(mess_findfmt.txt(2).str(), (" " + line).substr(0, 132));
    EXPECT_EQ(msg(3), " ---^");
}

TEST(Findfmt, EmptyNumericFieldIsCode8WithoutMessage) {
    init_findfmt();
    std::string line = "", fmt(40, ' ');
    findfmt(0, line, "I", fmt);
    EXPECT_EQ(ierr_fmt, 8);
    EXPECT_EQ(mess_findfmt.nlines, 0);
    line = "\t5";
    findfmt(0, line, "I", fmt);
    EXPECT_EQ(ierr_fmt, 8);
    EXPECT_EQ(mess_findfmt.nlines, 0);
    // A TAB after the first column of a given line counts as a blank.
    line = "5\t7";
    findfmt(0, line, "II", fmt);
    EXPECT_EQ(ierr_fmt, 0);
    EXPECT_EQ(trim(fmt), "(i1,i2)");
    EXPECT_EQ(line, "5 7");
}

TEST(Findfmt, FormatLengthExceeded) {
    EXPECT_EQ(check_line("1 2 3", "IIIII", 12), "(i1,i2,i2,i1");
    EXPECT_EQ(ierr_fmt, 9);
    EXPECT_EQ(check_line("1 2", "II", 8), "(i1,i2)");
    EXPECT_EQ(ierr_fmt, 0);
    // A format of size 0 has no limit.
    std::string line = "1 2 3 4 5 6 7 8 9 10", fmt;
    findfmt(0, line, "IIIIIIIIII", fmt);
    EXPECT_EQ(ierr_fmt, 0);
    EXPECT_EQ(fmt, "(i1,i2,i2,i2,i2,i2,i2,i2,i2,i3)");
}

TEST_F(FindfmtFile, SkipsCommentsAndBlankLinesAndCountsThem) {
    open_with("data.txt",
              "! a comment\n"
              "\n"
              "   # another\n"
              "  12   3.45  abc\n"
              "\t7\t8.5\n"
              "1.0 2.0 ! note\n");
    krsl_text_records::open_unit(22, (dir / "echo.txt").string(), "replace");
    std::string line(80, ' '), fmt(80, ' ');
    findfmt(21, line, "IFA", fmt, 22);
    EXPECT_EQ(ierr_fmt, 0);
    EXPECT_EQ(trim(line), "12   3.45  abc");
    EXPECT_EQ(trim(fmt), "(i2,f7.0,tr2,a3)");
    EXPECT_EQ(line_nb, 4);
    // TABs become blanks and the line is shifted left.
    findfmt(21, line, "IF", fmt, 22);
    EXPECT_EQ(ierr_fmt, 0);
    EXPECT_EQ(trim(line), "7 8.5");
    EXPECT_EQ(trim(fmt), "(i1,f4.0)");
    EXPECT_EQ(line_nb, 5);
    // The comment switch cuts the trailing comment of a line of reals.
    findfmt(21, line, "FF", fmt, 22, true);
    EXPECT_EQ(ierr_fmt, 0);
    EXPECT_EQ(trim(line), "1.0 2.0");
    EXPECT_EQ(line_nb, 6);
    // End of file: code -1, one more line counted, one message line added.
    findfmt(21, line, "FF", fmt, 22);
    EXPECT_EQ(ierr_fmt, -1);
    EXPECT_EQ(line_nb, 7);
    ASSERT_EQ(mess_findfmt.nlines, 1);
    EXPECT_EQ(msg(1), " => Non FATAL End of file !,  logical unit:   21");
    krsl_text_records::close_unit(22);
    // Every line read was echoed, trimmed, after clean-up.
    krsl_text_records::open_unit(22, (dir / "echo.txt").string(), "old");
    std::vector<std::string> echoed;
    std::string rec;
    while (krsl_text_records::read_line(22, rec) == 0) echoed.push_back(rec);
    const std::vector<std::string> expected = {"! a comment", "", "# another", "12   3.45  abc", "7 8.5", "1.0 2.0"};
    EXPECT_EQ(echoed, expected);
}

TEST_F(FindfmtFile, CommentWithoutSwitchIsAnError) {
    open_with("data.txt", "1.0 2.0 ! note\n");
    std::string line(80, ' '), fmt(80, ' ');
    findfmt(21, line, "FFF", fmt);
    EXPECT_EQ(ierr_fmt, 7);
    EXPECT_EQ(msg(3), " ---------^");
    EXPECT_EQ(msg(4), " => Please check your input file at line:      1 !");
    // The failure consumed only its line.
    findfmt(21, line, "F", fmt);
    EXPECT_EQ(ierr_fmt, -1);
    // The comment switch only acts when the last field is numeric.
    krsl_text_records::rewind_unit(21);
    findfmt(21, line, "FF3", fmt, 0, true);
    EXPECT_EQ(ierr_fmt, 0);
    EXPECT_EQ(trim(line), "1.0 2.0 ! note");
}

// A data line longer than the caller's line is an error that names the file
// and the line, not a line silently cut.
TEST_F(FindfmtFile, LineLongerThanTheBufferIsReported) {
    const std::string data = "1 2 " + std::string(60, ' ') + "3";  // 65 characters
    const std::string path = open_with("long.dat", "! head\n" + data + "\n4 5 6\n");
    std::string line(64, ' '), fmt(64, ' ');
    findfmt(21, line, "III", fmt);
    EXPECT_EQ(ierr_fmt, 13);
    ASSERT_EQ(mess_findfmt.nlines, 4);
    EXPECT_EQ(msg(1), " FindFMT: data line longer than the line buffer !");
    // (the name of the file gives way when the temporary folder's path is long)
    EXPECT_EQ(msg(3), krsl_text_records::with_file_name(" => File: ", path,
                                                        " (the line holds 65 characters, at most 64 are read)", 132));
    EXPECT_EQ(msg(4), " => Please check your input file at line:      2 !");
    // The next call reads the following line.
    findfmt(21, line, "III", fmt);
    EXPECT_EQ(ierr_fmt, 0);
    EXPECT_EQ(trim(line), "4 5 6");
    // A long path is shortened from the left: the counts stay in the message.
    krsl_text_records::close_unit(21);
    const std::string long_file = long_path("long.dat", 300);
    krsl_test::spit(long_file, data + "\n");
    ASSERT_EQ(krsl_text_records::open_unit(21, long_file, "old", "rewind", "formatted", "read"), 0);
    findfmt(21, line, "III", fmt);
    EXPECT_EQ(ierr_fmt, 13);
    const std::string counts = " (the line holds 65 characters, at most 64 are read)";
    const std::string m3 = msg(3);
    EXPECT_EQ(m3.size(), 132u) << m3;
    EXPECT_EQ(m3.substr(0, 13), " => File: ...") << m3;
    EXPECT_EQ(m3.substr(m3.size() - counts.size()), counts) << m3;
    EXPECT_EQ(m3.substr(13, m3.size() - 13 - counts.size()), long_file.substr(long_file.size() - (132 - 13 - counts.size())));
    // Trailing blanks and a long comment line do not count.
    open_with("ok.dat", "1 2" + std::string(100, ' ') + "\n!" + std::string(100, 'c') + "\n7\n");
    init_findfmt();
    findfmt(21, line, "II", fmt);
    EXPECT_EQ(ierr_fmt, 0);
    findfmt(21, line, "I", fmt);
    EXPECT_EQ(ierr_fmt, 0);
    EXPECT_EQ(trim(line), "7");
    EXPECT_EQ(line_nb, 3);
    // A line of size 0 takes the whole line.
    open_with("any.dat", data + "\n");
    std::string any;
    findfmt(21, any, "III", fmt);
    EXPECT_EQ(ierr_fmt, 0);
    EXPECT_EQ(any, data);
}

// A line longer than the unit reader takes (a program reading short records
// lowers max_line_length) is reported as too long, not as a read error, and
// is passed over: the next call reads the next line.
TEST_F(FindfmtFile, LineLongerThanTheReaderTakesIsReportedAsTooLong) {
    const krsl_test::scoped_value keep(krsl_text_records::max_line_length);
    krsl_text_records::max_line_length = 65536;
    const std::string path = open_with("huge.dat", "1 2 3\n" + std::string(3000000, '7') + "\n4 5 6\n");
    for (bool unlimited : {false, true}) {
        krsl_text_records::rewind_unit(21);
        init_findfmt();
        std::string line = unlimited ? std::string() : std::string(80, ' '), fmt(80, ' ');
        findfmt(21, line, "III", fmt);
        EXPECT_EQ(ierr_fmt, 0);
        findfmt(21, line, "III", fmt);
        EXPECT_EQ(ierr_fmt, 13);
        EXPECT_EQ(trim(line), "");
        ASSERT_EQ(mess_findfmt.nlines, 4);
        EXPECT_EQ(msg(1), " FindFMT: data line longer than the line buffer !");
        EXPECT_EQ(msg(2), " => The line holds more than 65536 characters, the longest line read");
        EXPECT_EQ(msg(3), (" => File: " + path).substr(0, 132));
        EXPECT_EQ(msg(4), " => Please check your input file at line:      2 !");
        findfmt(21, line, "III", fmt);
        EXPECT_EQ(ierr_fmt, 0);
        EXPECT_EQ(trim(line), "4 5 6");
        EXPECT_EQ(line_nb, 3);
    }
}

// Reading on after the end of the file adds end-of-file lines; the record of
// five lines never grows past its fifth line.
TEST_F(FindfmtFile, MessageRecordHoldsFiveLines) {
    open_with("bad.dat", "1 x\n");
    std::string line(40, ' '), fmt(40, ' ');
    findfmt(21, line, "II", fmt);
    ASSERT_EQ(ierr_fmt, 7);
    ASSERT_EQ(mess_findfmt.nlines, 4);
    findfmt(21, line, "II", fmt);
    ASSERT_EQ(ierr_fmt, -1);
    EXPECT_EQ(mess_findfmt.nlines, 5);
    findfmt(21, line, "II", fmt);
    findfmt(21, line, "II", fmt);
    EXPECT_EQ(ierr_fmt, -1);
    EXPECT_EQ(mess_findfmt.nlines, 5);
    EXPECT_EQ(msg(1), " FindFMT: invalid character in a numeric field !");
    EXPECT_EQ(msg(5), " => Non FATAL End of file !,  logical unit:   21");
    EXPECT_EQ(line_nb, 4);
}

TEST_F(FindfmtFile, ReadFailureAndLineCounter) {
    std::string line(40, ' '), fmt(40, ' ');
    // A unit with no file connected cannot be read.
    findfmt(23, line, "I", fmt);
    EXPECT_LT(ierr_fmt, -100);
    ASSERT_EQ(mess_findfmt.nlines, 3);
    EXPECT_EQ(msg(1).rfind(" FindFMT: data line formatted read error nber:", 0), 0u);
    EXPECT_EQ(msg(1).size(), std::string(" FindFMT: data line formatted read error nber:").size() + 4);
    init_findfmt(10);
    EXPECT_EQ(mess_findfmt.nlines, 0);
    inc_linenum(5);
    EXPECT_EQ(line_nb, 15);
}

TEST(Findfmt, FixedLengthArguments) {
    krsl_text_records::fstring<20> line = "1 2.5 ab";
    krsl_text_records::fstring<30> fmt;
    findfmt(0, line, "IF2", fmt);
    EXPECT_EQ(ierr_fmt, 0);
    EXPECT_EQ(fmt.trimmed(), "(i1,f4.0,tr1,a2)");
}
