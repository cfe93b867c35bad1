// The values of a list read by pieces of the file on the thread team
// against the same files read line after line: the counts, their
// variances and abscissae, the line of every point, the position of the
// file after the read (the next line, the next bank) and every message on
// bad input, at 1, 2 and 8 threads and pieces of many widths (lines cut
// anywhere by the pieces).
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/QM_Iterate_Calc_CW.h"
#include "data/QM_Read_Intens_Common.h"
#include "refinement/read_intens_support.h"

using quelmark_test::read_intens_test;
namespace qp = quelmark_params;
namespace qr = qm_read_intens;
namespace ktr = krsl_text_records;

namespace {

// How the values are read: line after line (team false), or by pieces of
// at most piece_bytes on `threads` threads.
struct reading {
    bool team;
    int threads;
    long piece_bytes;
};
const reading serial{false, 1, 16384};
const reading team_readings[] = {{true, 1, 1}, {true, 2, 7}, {true, 8, 3}, {true, 8, 64}, {true, 2, 16384}};

std::string describe(const reading& r) {
    return ktr::format("(a,i0,a,i0)", "threads ", r.threads, ", pieces of ", static_cast<int>(r.piece_bytes));
}

class TeamReading : public read_intens_test {
protected:
    void SetUp() override {
        read_intens_test::SetUp();
        keep_threads = qm_iterate_calc_cw::requested_threads;
        keep_team_bytes = qr::detail::team_bytes;
        keep_piece_bytes = qr::detail::piece_bytes;
        keep_one_thread = qr::detail::on_one_thread;
    }
    void TearDown() override {
        qm_iterate_calc_cw::requested_threads = keep_threads;
        qr::detail::team_bytes = keep_team_bytes;
        qr::detail::piece_bytes = keep_piece_bytes;
        qr::detail::on_one_thread = keep_one_thread;
        read_intens_test::TearDown();
    }
    static void use(const reading& r) {
        qm_iterate_calc_cw::requested_threads = r.threads;
        qr::detail::team_bytes = r.team ? 0 : LONG_MAX;
        qr::detail::piece_bytes = r.piece_bytes;
        qr::detail::on_one_thread = r.team;
    }
    // Every point of pattern n: the bits of y, var and txv and its line.
    static std::string points_of(int n) {
        std::string s = ktr::format("(a,i0)", "npts ", qp::npts(n));
        for (int i = 1; i <= qp::npts(n); ++i)
            s += ktr::format("(a,i0,a,i0,a,i0,a,i0,a,i0)", "\n", i, " ", static_cast<int>(std::bit_cast<std::uint32_t>(qp::y(i, n))),
                             " ", static_cast<int>(std::bit_cast<std::uint32_t>(qp::var(i, n))), " ",
                             static_cast<int>(std::bit_cast<std::uint32_t>(qp::txv(i, n))), " line ", qr::line_of_point(i));
        return s;
    }
    int keep_threads = 0;
    long keep_team_bytes = 0, keep_piece_bytes = 0;
    bool keep_one_thread = false;
};

// Lines of counts in every form the free form takes: a varying number to a
// line (none on some), blanks, tabs, commas and semicolons around them,
// decimals, exponents, signs, signed zeros, counts of eight digits and more,
// and a line end written on Windows now and then.
std::string counts_text(int values, int seed) {
    std::string s;
    int v = 0, line = 0;
    while (v < values) {
        ++line;
        const int on_line = (line * 7 + seed) % 11;
        for (int j = 0; j < on_line && v < values; ++j, ++v) {
            const int kind = (v * 13 + seed) % 9;
            const char* sep = kind == 3 ? "\t" : kind == 5 ? ", " : kind == 7 ? ";" : "  ";
            s += sep;
            if (kind == 0) s += ktr::format("(i0)", v * 37 % 1000);
            else if (kind == 1) s += ktr::format("(a,i0,a)", "", v, ".25");
            else if (kind == 2) s += ktr::format("(a,i0)", "1.5e", v % 5);
            else if (kind == 4) s += v % 2 ? "-0" : "+12";
            else if (kind == 6) s += ktr::format("(i0)", 16777217 + v);
            else if (kind == 8) s += ".5";
            else s += ktr::format("(i0)", v);
        }
        if (line % 5 == 0) s += " ";
        s += line % 4 == 1 ? "\r\n" : "\n";
    }
    return s;
}

std::string header(int npts) { return ktr::format("(a,i0,a)", "0.0 1.0 ", npts - 1, ".0  free format counts\n"); }

// Files that read: the counts, variances, abscissae and lines of their
// points are those of the reading line after line.
TEST_F(TeamReading, CountsAndTheirLinesAreThoseOfTheReadingLineAfterLine) {
    const int n = 300;
    struct row {
        const char* name;
        std::string content;
    };
    const std::string plain = header(n) + counts_text(n, 0);
    std::string no_end = header(n) + counts_text(n, 3);
    no_end.pop_back(); // the last line without its line end
    const std::string one_line = [&] {
        std::string s = header(n);
        for (int i = 0; i < n; ++i) s += ktr::format("(a,i0)", " ", i);
        return s + "\n";
    }();
    const row rows[] = {
        {"plain.dat", plain},
        {"noend.dat", no_end},
        {"oneline.dat", one_line},
        // values after the last count (unread, also where they would not read)
        {"more.dat", header(n) + counts_text(n, 5) + "1 2 3 x y\nnot read\n"},
        {"moreline.dat", header(n) + counts_text(n - 2, 6).substr(0) + "7 8 9 / x\n"},
        // repeat counts: in the middle, and one that runs past the last count
        {"repeat.dat", header(n) + counts_text(120, 1) + "3*5 2*1.5\n" + counts_text(n - 125, 2)},
        {"spill.dat", header(n) + counts_text(n - 4, 4) + "1 10*2\n"},
        // values that are no plain numbers, left to the free form
        {"dexp.dat", header(n) + counts_text(150, 7) + "1d3 +2.5D-1\n" + counts_text(n - 152, 8)},
        // a carriage return inside a line, which the free form reads its own way
        {"cr.dat", header(n) + counts_text(150, 7) + "1 2\r3\n" + counts_text(n, 7)},
        {"blank.dat", header(n) + "\n\n   \n\t\n" + counts_text(n, 9) + "\n\n"},
    };
    for (const row& r : rows) {
        write(r.name, r.content);
        use(serial);
        size_model(2, 2001);
        data(1, r.name, 0);
        read(1);
        const std::string want = points_of(1);
        ASSERT_NE(want.find(ktr::format("(a,i0,a)", "\n", n, " ")), std::string::npos) << r.name;
        for (const reading& t : team_readings) {
            use(t);
            size_model(2, 2001);
            data(1, r.name, 0);
            read(1);
            EXPECT_EQ(points_of(1), want) << r.name << ", " << describe(t);
        }
    }
}

// The warning on the values a file holds after the counts its header
// announces: the number and the first line the reading line after line
// gives, whichever member of the team took the line of the last count.
TEST_F(TeamReading, TheValuesLeftAfterTheCountsAreNamedAsTheLineAfterLineReadingNames) {
    const int n = 300;
    const struct {
        const char* name;
        std::string content;
        std::string said;
    } rows[] = {
        {"more.dat", header(n) + counts_text(n, 5) + "1 2 3\n", "3 values after the 300 counts"},
        {"inside.dat", header(n) + counts_text(n - 2, 6) + "7 8 9 10\n", "2 values after the 300 counts"},
        {"spill.dat", header(n) + counts_text(n - 4, 4) + "1 10*2\n", "7 values after the 300 counts"},
        {"exact.dat", header(n) + counts_text(n, 5), ""},
        // The line of the last count, taken whole by a member, with text or
        // a repeat after that count: the numbers that follow, not its words.
        {"words.dat", header(n) + counts_text(n - 2, 6) + "7 8 end of scan\n", ""},
        {"note.dat", header(n) + counts_text(n - 2, 6) + "7 8 ! last\n", ""},
        {"repeats.dat", header(n) + counts_text(n - 2, 6) + "7 8 4*9 x\n", "4 values after the 300 counts"},
    };
    for (const auto& r : rows) {
        write(r.name, r.content);
        auto warnings = [&] {
            catch_messages();
            size_model(2, 2001);
            data(1, r.name, 0);
            read(1);
            std::vector<std::string> w;
            for (const std::string& l : messages())
                if (l.find("WARNING") != std::string::npos) w.push_back(l);
            return w;
        };
        use(serial);
        const std::vector<std::string> want = warnings();
        EXPECT_EQ(want.size(), r.said.empty() ? 0u : 1u) << r.name << testing::PrintToString(want);
        if (!r.said.empty() && !want.empty()) {
            EXPECT_NE(want[0].find(r.said), std::string::npos) << r.name << want[0];
        }
        for (const reading& t : team_readings) {
            use(t);
            EXPECT_EQ(warnings(), want) << r.name << ", " << describe(t);
        }
    }
}

// The position of the file after the values: the next bank of a file kept
// open starts on the line after the last count of the one before (whose
// line holds more values), and the lines of its points go on from there.
TEST_F(TeamReading, TheNextBankStartsWhereTheLineAfterLineReadingLeavesTheFile) {
    const std::string bank1 = "BANK   1     250                                   1000.00    10.000\n";
    const std::string bank2 = "BANK   2     180                                   2000.00    20.000\n";
    const std::string text = bank1 + counts_text(248, 2) + "5 6 7 8\n" + bank2 + counts_text(100, 4) +
                             "4*3\n" + counts_text(76, 1);
    write("banks.dat", text);
    auto both = [&] {
        size_model(2, 2001);
        data(1, "banks.dat", 0, 1);
        data(2, "banks.dat", 0, 1);
        read(1);
        std::string s = points_of(1);
        read(2);
        return s + "\n" + points_of(2);
    };
    use(serial);
    const std::string want = both();
    ASSERT_NE(want.find("npts 180"), std::string::npos);
    for (const reading& t : team_readings) {
        use(t);
        EXPECT_EQ(both(), want) << describe(t);
    }
}

// read_list_values alone: the values, the line count of the file and the
// line that a read after it gets, where the last value needed stands at the
// end of its line, inside it, and on the last line of the file.
TEST_F(TeamReading, TheNextLineReadIsTheOneAfterTheLastValueNeeded) {
    const std::string counts = counts_text(400, 5);
    struct row {
        int need;
        std::string tail;
    };
    const row rows[] = {{400, "next line\n"}, {397, "after\r\n"}, {400, ""}, {400, "1 2 3\n"}, {123, "x\n"}};
    for (const row& r : rows) {
        write("list.dat", "title\n" + counts + r.tail);
        auto run = [&] {
            EXPECT_EQ(ktr::open_unit(qr::data_unit, path("list.dat"), "old", "rewind", "formatted", "read"), 0);
            qr::data_file = "list.dat";
            qr::line_da = 0;
            std::string line;
            EXPECT_EQ(qr::next_line(line), 0);
            std::vector<float> out(static_cast<std::size_t>(r.need), -1.0f);
            qr::read_list_values(r.need, {"value", "values", "the test needs"}, out, false);
            std::string s;
            for (float v : out) s += ktr::format("(i0,a)", static_cast<int>(std::bit_cast<std::uint32_t>(v)), " ");
            const int st = qr::next_line(line);
            s += ktr::format("(a,i0,a,i0,a)", "| status ", st, " line ", qr::line_da, " ") + line;
            ktr::close_unit(qr::data_unit);
            return s;
        };
        use(serial);
        const std::string want = run();
        for (const reading& t : team_readings) {
            use(t);
            EXPECT_EQ(run(), want) << r.need << " " << r.tail << ", " << describe(t);
        }
    }
}

// Files refused: the message names the first bad value in the order of the
// file (with its line and text), whatever the pieces read first.
TEST_F(TeamReading, BadFilesGiveTheMessagesOfTheReadingLineAfterLine) {
    const int n = 300;
    struct row {
        const char* name;
        std::string content;
        std::string place; // the line of the message that names the fault
    };
    const row rows[] = {
        {"letter.dat", header(n) + counts_text(200, 0) + "1 2 x 4\n" + counts_text(n - 204, 1),
         "count 203 \"x\" does not read as a number"},
        {"two.dat", header(n) + counts_text(100, 2) + "1.5.2\n" + counts_text(100, 3) + "7 zz\n" + counts_text(n - 202, 1),
         "count 101 \"1.5.2\" does not read as a number"},
        {"slash.dat", header(n) + counts_text(250, 4) + "3 / 4\n" + counts_text(n, 0), "a slash ends the counts after 251 of the 300"},
        {"short.dat", header(n) + counts_text(n - 10, 5), "the file ends after 290 of the 300 counts the header announces"},
        {"shortnoend.dat", header(n) + counts_text(n - 10, 6) + "1 2", "the file ends after 292 of the 300 counts"},
        {"badrep.dat", header(n) + counts_text(180, 8) + "0*4\n" + counts_text(n, 0), "the repeated count \"0*4\" does not read"},
        {"inf.dat", header(n) + counts_text(100, 9) + "Infinity\n" + counts_text(n, 0), "the count Y=Inf is not a finite number"},
        // A decimal comma (a value of two values, every later count one
        // point on and the last one left out).
        {"comma.dat", header(n) + counts_text(150, 2) + "12 4,2 7\n" + counts_text(n, 0),
         "count 152 \"4,2\" holds a decimal comma: write 4.2 (a comma separates two values)"},
    };
    for (const row& r : rows) {
        write(r.name, r.content);
        use(serial);
        size_model(2, 2001);
        data(1, r.name, 0);
        const std::vector<std::string> want = stop_messages(1);
        ASSERT_TRUE(quelmark_test::has_line(want, r.place)) << r.name << "\n" << testing::PrintToString(want);
        for (const reading& t : team_readings) {
            use(t);
            size_model(2, 2001);
            data(1, r.name, 0);
            EXPECT_EQ(stop_messages(1), want) << r.name << ", " << describe(t);
        }
    }
}

} // namespace

// The columns the reading sets without reading them, by pieces on the team
// for a pattern of 70,000 points (18 pieces of 4,096): the counter numbers
// 1 at every point and the calculated column 0 over its whole room,
// whatever they held before, on 1 and 8 threads.
TEST_F(TeamReading, CounterNumbersAndTheCalculatedColumnAreSetInEveryPiece) {
    const int n = 70000;
    write("big.dat", header(n) + counts_text(n, 3));
    for (const int threads : {1, 8}) {
        use(reading{true, threads, 16384});
        size_model(2, n + 10);
        for (float& v : qp::yc.column(1)) v = 7.0f;
        for (int& v : qp::iww.column(1)) v = 5;
        data(1, "big.dat", 0);
        read(1);
        ASSERT_EQ(qp::npts(1), n);
        int yc_not_zero = 0, iww_not_one = 0;
        for (const float v : qp::yc.column(1)) yc_not_zero += std::bit_cast<std::uint32_t>(v) != 0u ? 1 : 0;
        for (int i = 1; i <= n; ++i) iww_not_one += qp::iww(i, 1) != 1 ? 1 : 0;
        EXPECT_EQ(yc_not_zero, 0) << threads << " threads";
        EXPECT_EQ(iww_not_one, 0) << threads << " threads";
    }
}
