// The special profile file of an annealing run read into sprof: the counts
// line with the pattern's zero and conversion constants, the points with
// their reflection ranges and contributions, the end of the list at a point
// beyond the selected reflections or at the end of the file, the mean
// variance, the name with or without its extension, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "pcr/QM_Pcr.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "refinement/test_refinement_support.h"

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace su = krsl_string_utilities;

namespace {

// The counts line, cut or padded so that its last word ends in column 80.
std::string counts_line(const std::string& values, const std::string& code) {
    std::string s = values;
    s.resize(80 - code.size(), ' ');
    return s + code;
}

// One point: its entry and its contributions, eight to a line after 24
// columns in fields of 12.
std::string point(int n, int ref1, int ref2, const std::string& values, const std::vector<std::string>& contrib) {
    std::string s = ktr::format("(4i6,a)", n, n, ref1, ref2, "  " + values) + "\n";
    for (std::size_t k = 0; k < contrib.size(); k += 8) {
        std::string line(24, ' ');
        for (std::size_t j = k; j < contrib.size() && j < k + 8; ++j) {
            std::string f = contrib[j];
            line += std::string(12 - f.size(), ' ') + f;
        }
        s += line + "\n";
    }
    return s;
}

const char* header_lines = "!    N   (i)  NRef1  NRef2   yobs(i)   sigma2(i)     ycal(i)    backg(i)   2Theta(i)\n"
                           "! followed by the contributions of reflections NRef1 to NRef2\n";

class SpecialProfile : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::maxreflx = 25000;
        qp::maxpoint = 1000;
        qp::ixunit(1) = 0;
        qp::iot(1) = -2;
        qp::nselr = 0;
        su::ierr_fmt = 0;
        su::mess_findfmt = {};
        qp::glb(1, 1) = qp::glb(2, 1) = qp::glb(3, 1) = 9.0f;
        qp::dtt1(1) = qp::dtt2(1) = 9.0f;
    }
    void read(const std::string& name, const std::string& text) {
        krsl_test::spit(dir / (name.find('.') == std::string::npos ? name + ".spr" : name), text);
        qi::fileprof(1) = name;
        read_pcr_mod::read_profile_type(1);
    }
    decltype(krsl_test::scoped_value(qp::nselr)) keep_ = krsl_test::scoped_value(qp::nselr);
};

TEST_F(SpecialProfile, PointsContributionsAndTheMeanVariance) {
    // Five points announced, three in the file; the second has no variance.
    const std::string text =
        std::string("Special profile of sample A\n") +
        counts_line("    5   120    0     0.01000   0.02000  -0.00300", "CODEAB") + "\n" + header_lines +
        point(1, 10, 19, "100.0   4.0   95.0  20.0  10.00",
              {"1.5", "2.25", "12345", "-0.5", "0.0", "7.0", "8.0", "9.0", "10.5", "11.0"}) +
        point(2, 12, 13, "50.0   0.0   49.0  21.0  10.50", {"3.0", "4.0"}) +
        point(3, 12, 12, "30.0   8.0   31.0  22.0  11.00", {"6.0"});
    read("prof", text);
    ASSERT_EQ(su::ierr_fmt, 0);
    const auto& sp = qp::sprof;
    EXPECT_EQ(sp.npoints, 3);
    EXPECT_EQ(sp.nref, 120);
    EXPECT_EQ(qp::nselr, 120);
    EXPECT_EQ(sp.code.trimmed(), "CODEAB");
    EXPECT_EQ(sp.refl_values.size(), 120);
    EXPECT_EQ(sp.refl_values(120), 0.0f);
    EXPECT_FLOAT_EQ(qp::glb(1, 1), 0.01f);
    EXPECT_FLOAT_EQ(qp::glb(2, 1), 0.02f);
    EXPECT_FLOAT_EQ(qp::glb(3, 1), -0.003f);
    EXPECT_FLOAT_EQ(qp::dtt1(1), 9.0f); // a 2theta file leaves the conversion constants
    ASSERT_EQ(sp.points.size(), 5);
    const auto& p1 = sp.points(1);
    EXPECT_EQ(p1.ncontrib, 10);
    EXPECT_EQ(p1.jref_first, 24982);
    EXPECT_EQ(p1.jref_last, 24991);
    EXPECT_FLOAT_EQ(p1.yobs, 100.0f);
    EXPECT_FLOAT_EQ(p1.ycal, 95.0f);
    EXPECT_FLOAT_EQ(p1.backg, 20.0f);
    EXPECT_FLOAT_EQ(p1.xpos, 10.0f);
    const float contrib[] = {1.5f, 2.25f, 1.2345f, -0.5f, 0.0f, 7.0f, 8.0f, 9.0f, 10.5f, 11.0f};
    for (int j = 1; j <= 10; ++j) EXPECT_FLOAT_EQ(p1.contrib(j), contrib[j - 1]) << j; // 12345: four implied decimals
    EXPECT_FLOAT_EQ(sp.points(3).contrib(1), 6.0f);
    EXPECT_FLOAT_EQ(sp.sum_yobs, 180.0f);
    // The mean of the variances of the points kept, (4 + 0 + 8) / 3, for
    // every point without a variance, the two never read included.
    EXPECT_FLOAT_EQ(sp.avg_sigma2, 4.0f);
    for (int m : {2, 4, 5}) EXPECT_FLOAT_EQ(sp.points(m).sigma2, 4.0f) << m;
    EXPECT_FLOAT_EQ(sp.points(3).sigma2, 8.0f);
}

TEST_F(SpecialProfile, ThePointsEndAtTheFirstBeyondTheSelectedReflections) {
    // With Ipr -1 the list stops at a point reaching past Num_Ref; with
    // Ipr -2 every point is kept.
    const std::string text = std::string("t\n") + counts_line("  3  50  0  0.0  0.0  0.0", "X") + "\n" + header_lines +
                             point(1, 1, 100, "1.0 1.0 1.0 1.0 10.0", std::vector<std::string>(100, "1.0")) +
                             point(2, 90, 101, "2.0 1.0 2.0 1.0 10.5", std::vector<std::string>(12, "1.0")) +
                             point(3, 5, 6, "3.0 1.0 3.0 1.0 11.0", {"1.0", "1.0"});
    struct ipr_case {
        int ipr, kept;
    };
    for (const ipr_case c : {ipr_case{-1, 1}, ipr_case{-2, 3}}) {
        qp::iot(1) = c.ipr;
        qp::nselr = 100;
        read("prof", text);
        ASSERT_EQ(su::ierr_fmt, 0);
        EXPECT_EQ(qp::sprof.npoints, c.kept) << c.ipr;
        EXPECT_EQ(qp::nselr, 100); // a Num_Ref of the annealing block stays
    }
}

TEST_F(SpecialProfile, TheExtensionIsLookedForInTheFileNameOnly) {
    struct name_case {
        const char* given;
        const char* opened;
    };
    for (const name_case& c : {name_case{"prof", "prof.spr"}, name_case{"dir.v2/prof", "dir.v2/prof.spr"},
                               name_case{"prof.dat", "prof.dat"}, name_case{"dir.v2/prof.dat", "dir.v2/prof.dat"},
                               name_case{"prof  ", "prof.spr"}}) {
        EXPECT_EQ(quelmark_inout::special_profile_name(c.given), c.opened) << c.given;
    }
    std::filesystem::create_directories(dir / "dir.v2");
    krsl_test::spit(dir / "dir.v2" / "prof.spr", "t\n  0  0  0\n!\n!\n");
    qi::fileprof(1) = "dir.v2/prof";
    read_pcr_mod::read_profile_type(1);
    EXPECT_EQ(su::ierr_fmt, 0);
    EXPECT_EQ(qp::sprof.npoints, 0);
    EXPECT_EQ(qp::sprof.avg_sigma2, 0.0f);
}

TEST_F(SpecialProfile, TimeOfFlightConstantsAndTheFallBackToTheCounts) {
    qp::ixunit(1) = 1;
    read("tof", "t\n    2   7    1   -3.5   4567.5   -0.75   2.5\n!\n!\n");
    ASSERT_EQ(su::ierr_fmt, 0);
    EXPECT_FLOAT_EQ(qp::glb(1, 1), -3.5f);
    EXPECT_FLOAT_EQ(qp::dtt1(1), 4567.5f);
    EXPECT_FLOAT_EQ(qp::dtt2(1), -0.75f);
    EXPECT_EQ(qp::nselr, 7);
    EXPECT_EQ(qp::sprof.npoints, 0); // the file ends before its first point
    // A line of counts whose constants do not read keeps the pattern's.
    qp::nselr = 0;
    read("tof2", "t\n    4   9    1   zero\n!\n!\n");
    ASSERT_EQ(su::ierr_fmt, 0);
    EXPECT_EQ(qp::nselr, 9);
    EXPECT_FLOAT_EQ(qp::glb(1, 1), -3.5f);
    EXPECT_FLOAT_EQ(qp::dtt1(1), 4567.5f);
}

TEST_F(SpecialProfile, FailuresNameTheFileAndTheLine) {
    struct failure_case {
        const char* name;
        const char* text; // nullptr: no file
        const char* detail;
    };
    const failure_case cases[] = {
        {"missing", nullptr, ""},
        {"short", "title only\n", " => short.spr, the file ends before its line of counts"},
        {"counts", "t\n   two   three\n!\n!\n",
         " => counts.spr, line 2: the numbers of points and of reflections do not read"},
        {"large", "t\n  2000  10  0  0.0 0.0 0.0\n!\n!\n",
         " => large.spr, line 2: 2000 points and 10 reflections; at most 1000 (MaxPOINT) and 25000 (MaxREFLX)"},
        {"headers", "t\n  1  1  0  0.0 0.0 0.0\n!\n", " => headers.spr, the file ends inside its column headers"},
        {"cut", "t\n  1  20  0  0.0 0.0 0.0\n!\n!\n    1    1    1   10  1.0 1.0 1.0 1.0 10.0\n", 
         " => cut.spr, the file ends inside the contributions of point 1"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        su::ierr_fmt = 0;
        if (c.text) krsl_test::spit(dir / (std::string(c.name) + ".spr"), c.text);
        qi::fileprof(1) = c.name;
        read_pcr_mod::read_profile_type(1);
        EXPECT_EQ(su::ierr_fmt, 100);
        ASSERT_GE(su::mess_findfmt.nlines, 1);
        EXPECT_EQ(su::mess_findfmt.txt(1).trimmed(), " Error reading the profile intensity file: " + std::string(c.name) + ".spr");
        EXPECT_EQ(su::mess_findfmt.nlines, *c.detail ? 2 : 1);
        if (*c.detail) {
            EXPECT_EQ(su::mess_findfmt.txt(2).trimmed(), c.detail);
        }
    }
}

// The contributions are read by pieces of points on the thread team: the
// failure named is still the first the file gives, whatever piece holds
// it, and a line of contributions that does not read comes before an
// entry further on that stops the reading (1,200 points of three
// contributions each, an entry and one line of contributions a point:
// 19 pieces of 64 points, enough for the team to take them).
TEST_F(SpecialProfile, TheFirstFailureOfTheFileIsNamedWhateverPieceHoldsIt) {
    struct failure_case {
        const char* name;
        std::vector<int> bad_lines; // the points whose line of contributions does not read
        int too_many;               // the point whose entry gives too many reflections (0: none)
        const char* detail;
    };
    const failure_case cases[] = {
        {"late", {1150}, 0, "line 2304: the contributions of point 1150 do not read"},
        {"two", {3, 1150}, 0, "line 10: the contributions of point 3 do not read"},
        {"ends", {65, 64}, 0, "line 132: the contributions of point 64 do not read"},
        {"entry", {1150}, 900, "line 1803: point 900: 30000 reflections; at most 25000 (MaxREFLX)"},
        {"before", {60}, 900, "line 124: the contributions of point 60 do not read"},
        {"none", {}, 0, ""},
    };
    const int keep_threads = qm_iterate_calc_cw::requested_threads;
    qp::maxpoint = 2000;
    for (const int threads : {1, 8}) {
        qm_iterate_calc_cw::requested_threads = threads;
        for (const failure_case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            std::string text = "t\n  1200  10  0  0.0 0.0 0.0\n!\n!\n";
            for (int m = 1; m <= 1200; ++m) {
                const int nref2 = m == c.too_many ? 30000 : 3;
                text += ktr::format("(2i6,2i6,5f10.3)", m, m, 1, nref2, 100.0f + m, 100.0f, 1.0f, 2.0f, 10.0f + 0.01f * m) + "\n";
                const bool bad = std::find(c.bad_lines.begin(), c.bad_lines.end(), m) != c.bad_lines.end();
                text += bad ? std::string(24, ' ') + "  not a real" : ktr::format("(24x,3f12.4)", 0.5f, 0.25f, 0.125f * m);
                text += "\n";
            }
            krsl_test::spit(dir / (std::string(c.name) + ".spr"), text);
            su::ierr_fmt = 0;
            qi::fileprof(1) = c.name;
            read_pcr_mod::read_profile_type(1);
            if (!*c.detail) {
                EXPECT_EQ(su::ierr_fmt, 0);
                ASSERT_EQ(qp::sprof.npoints, 1200);
                for (const int m : {1, 64, 65, 1200}) {
                    const auto& pt = qp::sprof.points(m);
                    ASSERT_EQ(pt.ncontrib, 3);
                    EXPECT_EQ(pt.contrib(1), 0.5f);
                    EXPECT_EQ(pt.contrib(2), 0.25f);
                    EXPECT_FLOAT_EQ(pt.contrib(3), 0.125f * static_cast<float>(m));
                }
                continue;
            }
            EXPECT_EQ(su::ierr_fmt, 100);
            ASSERT_EQ(su::mess_findfmt.nlines, 2);
            EXPECT_EQ(su::mess_findfmt.txt(2).trimmed(), " => " + std::string(c.name) + ".spr, " + c.detail);
        }
    }
    qm_iterate_calc_cw::requested_threads = keep_threads;
}

} // namespace
