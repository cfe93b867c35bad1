// The reader of instrumental resolution files: the four layouts, their
// keywords, the sections of a multi-bank file, and the refusals of counts
// and tables that do not fit.
#include <gtest/gtest.h>

#include <algorithm>

#include "refinement/peaks/irf_support.h"

namespace {

using quelmark_test::has_text;
using quelmark_test::irf_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ir = instrumental_resolution;

using IrfRead = irf_test;

TEST(IrfItems, CountsBlankSeparatedItems) {
    const std::pair<const char*, int> cases[] = {{"", 0},     {"    ", 0},       {"a", 1},          {"  a  b ", 2},
                                                 {"1,2,3", 1}, {"1, 2, 3", 3},   {"1.0 2.0 3.0", 3}, {"x\ty z", 2}};
    for (auto [text, n] : cases) EXPECT_EQ(ir::num_items(text), n) << "'" << text << "'";
}

TEST_F(IrfRead, ConstantWavelengthFile) {
    pattern(1, fixture("cw_res1.irf"), 1);
    read(1);
    EXPECT_FALSE(qi::file_error);
    EXPECT_EQ(ir::instru.trimmed(), "Laboratory X-ray diffractometer, Cu K-alpha1,2 (resolution fixture)");
    EXPECT_EQ(qp::jobtyp(1), 0);
    EXPECT_FLOAT_EQ(qp::lamda(1, 1), 1.54056f);
    EXPECT_FLOAT_EQ(qp::lamda(2, 1), 1.54439f);
    EXPECT_EQ(qp::ratio(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::ratio(2, 1), 0.5f);
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.02f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 120.0f);
    EXPECT_FLOAT_EQ(qp::cthm(1), 0.7998f); // X-rays keep it
    EXPECT_FLOAT_EQ(qp::rkk(1), 0.02f);
    EXPECT_EQ(qp::ilor(1), 0);
    EXPECT_EQ(qp::nprof(1), 5);
    for (int f = 1; f <= 2; ++f) {
        EXPECT_FLOAT_EQ(qp::par(f, 17, 1), 0.45f);
        EXPECT_FLOAT_EQ(qp::par(f, 15, 1), 0.01f);
        EXPECT_FLOAT_EQ(qp::par(f, 16, 1), 0.02f);
    }
    EXPECT_FLOAT_EQ(ir::sl_ins(1, 1), 0.021f);
    EXPECT_FLOAT_EQ(ir::dl_ins(1, 1), 0.018f);
    EXPECT_EQ(ir::npoins(1), 1);
    for (auto* flag : {&ir::wavel_g, &ir::range_g, &ir::cthm_g, &ir::rkk_g, &ir::geom_g, &ir::asym_g})
        EXPECT_TRUE((*flag)(1));
    for (auto* flag : {&ir::alfbet_g, &ir::sigam_g, &ir::shift_g}) EXPECT_FALSE((*flag)(1));
    const float first[6] = {0.0040f, -0.0030f, 0.0025f, 0.0100f, 0.0200f, 0.0010f};
    const float second[6] = {0.0050f, -0.0035f, 0.0030f, 0.0110f, 0.0210f, 0.0012f};
    krsl_text_records::array2<float>* const sets[6] = {&ir::uins, &ir::vins, &ir::wins,
                                                       &ir::xins, &ir::yins, &ir::zins};
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ((*sets[k])(1, 1), first[k]) << k;
        EXPECT_FLOAT_EQ((*sets[k])(2, 1), second[k]) << k;
    }
    EXPECT_FALSE(ir::keep_open);
    EXPECT_FALSE(krsl_text_records::unit_opened(ir::irf_unit));
}

// One resolution line gives both sets; a line of six numbers alone is read
// from column 1; a neutron pattern keeps no Cthm.
TEST_F(IrfRead, SingleResolutionLineAndNeutrons) {
    pattern(1, file("one.irf", "title\nJOBT NEUTRON\nCTHM 0.8\n0.1 -0.2 0.3 0.04 0.05 0.06\n"), 2);
    read(1);
    EXPECT_EQ(qp::jobtyp(1), 1);
    EXPECT_TRUE(ir::cthm_g(1));
    EXPECT_EQ(qp::cthm(1), 0.0f);
    for (int w = 1; w <= 2; ++w) {
        EXPECT_FLOAT_EQ(ir::uins(w, 1), 0.1f);
        EXPECT_FLOAT_EQ(ir::zins(w, 1), 0.06f);
    }
    // A second line that does not hold six numbers: the copy again, and a
    // line of numbers alone (a second line cut short, rather than text) is
    // named on the console.
    catch_messages();
    pattern(1, file("two.irf", "title\nUVW 1 2 3 4 5 6\n7 8 9\n"), 1);
    read(1);
    EXPECT_EQ(ir::uins(2, 1), 1.0f);
    EXPECT_EQ(ir::zins(2, 1), 6.0f);
    EXPECT_TRUE(has_text(messages(), "two.irf, line 3: WARNING: the line after the resolution line holds 3 numbers, not "
                                     "the six U V W X Y Z of a second one: the second wavelength takes the coefficients "
                                     "of the first"));
    catch_messages();
    pattern(1, file("text.irf", "title\nUVW 1 2 3 4 5 6\nnot a resolution line 7 8 9\n"), 1);
    read(1);
    EXPECT_EQ(ir::zins(2, 1), 6.0f);
    EXPECT_TRUE(messages().empty());
    // Without a label the second line is read from column 1, blanks and all.
    pattern(1, file("three.irf", "title\nUVW 1 2 3 4 5 6\n   7 8 9 10 11 12\n"), 1);
    read(1);
    EXPECT_EQ(ir::uins(2, 1), 7.0f);
    EXPECT_EQ(ir::zins(2, 1), 12.0f);
}

// A pseudo-Voigt resolution (Res -1) whose H^2 = U t^2 + V t + W (t the
// tangent of theta, the energy in energy-dispersive data) goes below 0
// gave those reflections an instrumental width of 0 without a word: the
// resolution line that gives it is named, with where it is below 0 (the
// roots of the quadratic, in degrees 2theta or keV).  A line that stays
// above 0 is not, nor a resolution of another Res.
TEST_F(IrfRead, PseudoVoigtResolutionBelowZeroIsSaidAtItsLine) {
    struct row {
        const char* uvw;
        int res, unit;
        const char* says; // nullptr: nothing said
    };
    const std::string begin = " => pv.irf, line 3: WARNING: the pseudo-Voigt resolution (Res -1) gives the instrumental H^2 = ";
    const std::string end = ": a reflection there takes the instrumental width 0, a delta function (check U, V and W)";
    const row rows[] = {
        // 0.004 t^2 - 0.03 t + 0.006: roots t = 0.20564 and 7.29436 (2theta 23.240 and 164.388).
        {"0.004 -0.03 0.006", -1, 0, "U tan^2 + V tan + W below 0 from 2theta = 23.240 to 164.388 degrees"},
        // W < 0 and V > 0: below 0 up to t = 0.2 (2theta 22.620).
        {"0 0.01 -0.002", -1, 0, "U tan^2 + V tan + W below 0 from 2theta = 0.000 to 22.620 degrees"},
        // U < 0: below 0 beyond t = 1 (2theta 90).
        {"-0.01 0 0.01", -1, 0, "U tan^2 + V tan + W below 0 from 2theta = 90.000 degrees on"},
        // U < 0 and W < 0: -0.01 t^2 + 0.05 t - 0.04 is below 0 up to t = 1
        // and again beyond t = 4 (2theta 90 and 151.928): both are named.
        {"-0.01 0.05 -0.04", -1, 0,
         "U tan^2 + V tan + W below 0 from 2theta = 0.000 to 90.000 degrees and from 2theta = 151.928 degrees on"},
        {"-0.0001 0.01 -0.09", -1, 2, "U E^2 + V E + W below 0 from E = 0.000 to 10.000 keV and from E = 90.000 keV on"},
        // U < 0 and W > 0: the roots -0.70 and 5.70, below 0 beyond the second.
        {"-0.01 0.05 0.04", -1, 0, "U tan^2 + V tan + W below 0 from 2theta = 160.104 degrees on"},
        // Energy: 0.0001 E^2 - 0.01 E + 0.09, roots 10 and 90 keV.
        {"0.0001 -0.01 0.09", -1, 2, "U E^2 + V E + W below 0 from E = 10.000 to 90.000 keV"},
        {"0.004 -0.003 0.006", -1, 0, nullptr}, // no real root
        {"0.004 0.03 0.006", -1, 0, nullptr},   // roots below 0
        {"0.004 -0.03 0.006", 1, 0, nullptr},   // a Caglioti resolution: the negative HG^2 of the reflections is said
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.uvw);
        catch_messages();
        pattern(1, file("pv.irf", std::string("title\nJOBT xrays\n") + r.uvw + " 0.5 0 0\n"), r.res, r.unit);
        read(1);
        ir::warn_negative_pv_width(1, 0.0, 0.0); // no range: every angle or energy
        EXPECT_FALSE(qi::file_error);
        const std::vector<std::string> m = messages();
        if (r.says == nullptr) {
            EXPECT_TRUE(m.empty()) << m.front();
            continue;
        }
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0], begin + r.says + end);
    }
    // A second line of its own is named at its line; a copy of the first is not said twice.
    catch_messages();
    pattern(1, file("pv.irf", "title\nJOBT xrays\n0.004 -0.003 0.006 0.5 0 0\n0.004 -0.03 0.006 0.5 0 0\n"), -1);
    read(1);
    ir::warn_negative_pv_width(1, 0.0, 0.0);
    std::vector<std::string> m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].rfind(" => pv.irf, line 4: WARNING: the pseudo-Voigt resolution (Res -1) gives", 0), 0u) << m[0];
    catch_messages();
    pattern(1, file("pv.irf", "title\nJOBT xrays\n0.004 -0.03 0.006 0.5 0 0\n0.004 -0.03 0.006 0.5 0 0\n"), -1);
    read(1);
    ir::warn_negative_pv_width(1, 0.0, 0.0);
    m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].rfind(" => pv.irf, line 3: ", 0), 0u) << m[0];
    // Within the range of the pattern alone: 0.0001 E^2 - 0.01 E + 0.09 is
    // below 0 from 10 to 90 keV; a pattern from 20 to 50 keV is told of 20
    // to 50, one from 95 to 120 keV of nothing.
    const struct {
        float from, to;
        const char* says;
    } energies[] = {{20.0f, 50.0f, "from E = 20.000 to 50.000 keV"}, {5.0f, 15.0f, "from E = 10.000 to 15.000 keV"},
                    {95.0f, 120.0f, nullptr}};
    for (const auto& e : energies) {
        SCOPED_TRACE(e.from);
        catch_messages();
        pattern(1, file("pv.irf", "title\nJOBT xrays\n0.0001 -0.01 0.09 0.5 0 0\n"), -1, 2);
        read(1);
        ir::warn_negative_pv_width(1, e.from, e.to);
        m = messages();
        if (e.says == nullptr) {
            EXPECT_TRUE(m.empty()) << m.front();
            continue;
        }
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0], begin + "U E^2 + V E + W below 0 " + e.says + end);
    }
}

// Only the lines before the resolution lines are keyword lines: a line the
// layout takes for the resolution line (a line of 25,000 numbers) and an
// ASYM line after it lost that line without a word.  A resolution line of
// more than six values and a keyword line after the resolution lines are
// now named at their line; what is read is unchanged.
TEST_F(IrfRead, LinesTheResolutionLinesHideAreNamed) {
    std::string long_line;
    for (int k = 1; k <= 25000; ++k) long_line += (k == 1 ? "" : " ") + std::to_string(k % 7) + ".5";
    const std::string asym = ": WARNING: the ASYM line after the resolution line is not read: the keyword lines of the "
                             "file come before its resolution lines (U V W X Y Z)";
    const struct {
        std::string text;
        std::vector<std::string> warnings;
        float u2;  // the U of the second wavelength
        int gauss; // the line of the Gaussian coefficients
    } rows[] = {
        {"title\nWAVE 1.5 1.5 0\n" + long_line + "\nASYM 0.02 0.01\n",
         {"r.irf, line 3: WARNING: the line read as the resolution line holds 25000 values, not the six U V W X Y Z: "
          "only the first six are read",
          "r.irf, line 4" + asym},
         1.5f, 3},
        {"title\n1 2 3 4 5 6\n7 8 9 10 11 12\n! comment\n\n  ASYM 0.02 0.01\nPROF 5 1 2 3\n",
         {"r.irf, line 6" + asym}, 7.0f, 2},
        {"title\nUVW 1 2 3 4 5 6\nASYM 0.02 0.01\n", {"r.irf, line 3" + asym}, 1.0f, 2},
        {"title\n1 2 3 4 5 6\nUVW 7 8 9 10 11 12 13\n",
         {"r.irf, line 3: WARNING: the line read as the second resolution line holds 7 values, not the six U V W X Y Z: "
          "only the first six are read"},
         7.0f, 2},
        // A comment after the six values is no value: the line is read
        // without a word, and a seventh number before a comment is counted
        // alone with the six.
        {"title\nUVWXYZ 1 2 3 4 5 6  ! U V W X Y Z\n  7 8 9 10 11 12 / second wavelength\n", {}, 7.0f, 2},
        {"title\n1 2 3 4 5 6 2*0.5 ! eight values, then a comment\n7 8 9 10 11 12\n",
         {"r.irf, line 2: WARNING: the line read as the resolution line holds 8 values, not the six U V W X Y Z: "
          "only the first six are read"},
         7.0f, 2},
        {"title\n1 2 3 4 5 6\n7\n",
         {"r.irf, line 3: WARNING: the line after the resolution line holds 1 number, not the six U V W X Y Z of a "
          "second one: the second wavelength takes the coefficients of the first"},
         1.0f, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.substr(0, 60));
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        pattern(1, file("r.irf", r.text), 1);
        read(1);
        EXPECT_FALSE(ir::asym_g(1));
        EXPECT_EQ(ir::uins(2, 1), r.u2);
        EXPECT_EQ(ir::gauss_line(1), r.gauss);
        const std::vector<std::string> said = messages(), listed = listing();
        EXPECT_EQ(said.size(), r.warnings.size());
        for (const std::string& w : r.warnings) {
            EXPECT_TRUE(has_text(said, w)) << w;
            EXPECT_TRUE(has_text(listed, w)) << w;
        }
    }
    // The fixture, whose keyword lines come first and whose last line is
    // text, is read without a word.
    catch_messages();
    pattern(1, fixture("cw_res1.irf"), 1);
    read(1);
    EXPECT_TRUE(ir::asym_g(1));
    EXPECT_TRUE(messages().empty());
}

struct jobt_case {
    const char* word;
    int before, after;
    bool tof;
};

TEST_F(IrfRead, JobKindFromTheJobtWord) {
    const jobt_case cases[] = {{"xrays", 5, 0, false},   {"XRC", 0, 2, false},     {"xr", 2, 2, false},
                               {"neutron", 0, 1, false}, {"NEUT", 3, 3, false},    {"neuc", 0, 3, false},
                               {"Neutron", 7, 7, false}, {"TOF", 0, -1, true},     {"tof", -3, -3, true},
                               {"TOFC", 0, -3, true},    {"xrays", -1, -1, true}};
    for (const jobt_case& c : cases) {
        const std::string text = std::string("title\nJOBT ") + c.word + (c.tof ? "\nEND\n" : "\n1 2 3 4 5 6\n");
        pattern(1, file("job.irf", text), 1, c.tof ? 1 : 0);
        qp::jobtyp(1) = c.before;
        read(1);
        EXPECT_EQ(qp::jobtyp(1), c.after) << c.word << " after " << c.before;
    }
}

struct geom_case {
    const char* line;
    int ilor;
    float alpsd, rkk;
    bool rkk_given;
};

TEST_F(IrfRead, GeometryLines) {
    const geom_case cases[] = {
        {"GEOM Bragg", 0, 9.0f, 0.0f, false},       {"GEOM Debye-Scherrer", -2, 9.0f, 0.0f, false},
        {"GEOM sync 0.91", 3, 0.0f, 0.91f, true},   {"GEOM Sync 0.91", 3, 0.0f, 0.0f, false},
        {"GEOM SYNC 0.85", 3, 0.0f, 0.85f, true},   {"GEOM PSD 25.0", 1, 25.0f, 0.0f, false},
        {"GEOM psd", 1, 9.0f, 0.0f, false},         {"GEOM trmb", 2, 0.0f, 0.0f, false},
        {"GEOM TRMF 12.5", 4, 12.5f, 0.0f, false},  {"GEOM flat-plate", 7, 9.0f, 0.0f, false},
    };
    for (const geom_case& c : cases) {
        pattern(1, file("geom.irf", std::string("title\n") + c.line + "\n1 2 3 4 5 6\n"), 1);
        qp::ilor(1) = 7;
        qp::alpsd(1) = 9.0f;
        qp::rkk(1) = 0.0f;
        read(1);
        EXPECT_TRUE(ir::geom_g(1)) << c.line;
        EXPECT_EQ(qp::ilor(1), c.ilor) << c.line;
        EXPECT_FLOAT_EQ(qp::alpsd(1), c.alpsd) << c.line;
        EXPECT_FLOAT_EQ(qp::rkk(1), c.rkk) << c.line;
        EXPECT_EQ(bool(ir::rkk_g(1)), c.rkk_given) << c.line;
    }
}

TEST_F(IrfRead, ProfileLineAndLinesThatDoNotRead) {
    pattern(1, file("p7.irf", "title\nPROF 7 0.5 0.1 0.2\n1 2 3 4 5 6\n"), 1);
    read(1);
    EXPECT_EQ(qp::nprof(1), 7);
    EXPECT_EQ(qp::par(1, 17, 1), -1.0f);
    pattern(1, file("p5.irf", "title\nPROF 5 0.5 0.1 0.2\n1 2 3 4 5 6\n"), 1);
    read(1);
    EXPECT_EQ(qp::nprof(1), 5);
    EXPECT_EQ(qp::par(2, 17, 1), 0.5f);
    EXPECT_EQ(qp::par(2, 15, 1), 0.1f);
    EXPECT_EQ(qp::par(2, 16, 1), 0.2f);
    // Values that do not all read change nothing.
    qp::nprof(1) = 3;
    pattern(1, file("bad.irf", "title\nPROF 5 0.9\nWAVE 1.5 x 0.5\nTHRG 5 0.1\n1 2 3 4 5 6\n"), 1);
    qp::lamda(1, 1) = 2.0f;
    qp::thmin(1) = 0.0f;
    read(1);
    EXPECT_EQ(qp::nprof(1), 3);
    EXPECT_EQ(qp::par(2, 17, 1), 0.5f);
    EXPECT_EQ(qp::lamda(1, 1), 2.0f);
    EXPECT_FALSE(ir::wavel_g(1));
    EXPECT_FALSE(ir::range_g(1));
    EXPECT_EQ(qp::thmin(1), 0.0f);
}

// A keyword line whose values do not all read (a letter typed for a number,
// a value left out) changed nothing without a word, and the run went on
// with the control file's wavelengths, range or profile as if the file had
// given them.  It still changes nothing, and is now named at its line on the
// console and in the listing.
TEST_F(IrfRead, KeywordLinesThatDoNotReadAreNamed) {
    const std::string unused = ": the line is not used";
    const std::pair<std::string, std::string> rows[] = {
        {"WAVE 1.5 x 0.5", "the WAVE line does not read as its three reals (lambda1, lambda2, ratio)"},
        {"WAVE 1.5", "the WAVE line does not read as its three reals (lambda1, lambda2, ratio)"},
        {"THRG x 0.02 120.0", "the THRG line does not read as its three reals (start, step, end)"},
        {"ENRG 5 0.1", "the ENRG line does not read as its three reals (start, step, end)"},
        {"S2ENRG 1 x 0", "the S2ENRG line does not read as its three reals (StE1, StE2, Zero)"},
        {"CTHM x", "the CTHM line does not read as a real (Cthm)"},
        {"RKK", "the RKK line does not read as a real (the polarisation)"},
        {"ASYM 0.021", "the ASYM line does not read as two reals (S_L, D_L)"},
        {"PROF 5 0.9", "the PROF line does not read as the profile number Npr and three reals (EtaPV, X-tan, Y-cos)"},
    };
    for (const auto& [keyword, what] : rows) {
        SCOPED_TRACE(keyword);
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        qp::lamda(1, 1) = 2.0f;
        qp::thmin(1) = 0.0f;
        qp::nprof(1) = 3;
        pattern(1, file("k.irf", "title\nJOBT xrays\n" + keyword + "\n1 2 3 4 5 6\n"), 1);
        read(1);
        EXPECT_EQ(qp::lamda(1, 1), 2.0f);
        EXPECT_EQ(qp::thmin(1), 0.0f);
        EXPECT_EQ(qp::nprof(1), 3);
        for (auto* flag : {&ir::wavel_g, &ir::range_g, &ir::cthm_g, &ir::rkk_g, &ir::asym_g})
            EXPECT_FALSE((*flag)(1));
        const std::string warning = "k.irf, line 3: WARNING: " + what + unused;
        const std::vector<std::string> said = messages(), listed = listing();
        EXPECT_EQ(said.size(), 1u);
        EXPECT_TRUE(has_text(said, warning)) << (said.empty() ? "" : said[0]);
        EXPECT_TRUE(has_text(listed, warning));
    }
    // The keyword lines of a table layout: its WAVE line.
    catch_messages();
    pattern(1, file("t.irf", "title\nWAVE 0.7 x 0.5\n1\n10 0.1 0.05\n"), 4);
    read(1);
    EXPECT_FALSE(ir::wavel_g(1));
    EXPECT_TRUE(has_text(messages(), "t.irf, line 2: WARNING: the WAVE line does not read as its three reals "
                                     "(lambda1, lambda2, ratio)" + unused));
}

TEST_F(IrfRead, BlankLineAmongConstantWavelengthKeywordsStops) {
    pattern(1, file("blank.irf", "title\nWAVE 1.5 1.5 0\n\n1 2 3 4 5 6\n"), 1);
    const auto lines = stop_lines([] { ir::read_irf(1); });
    EXPECT_TRUE(has_text(lines, "blank.irf, line 3: the resolution line does not hold six numbers")) << lines[0];
    EXPECT_TRUE(has_text(lines, " => Error reading the Instrumental Resolution File"));
}

// A value that is not a finite number (a NaN, an Infinity, a number beyond
// the range of a real) was taken as a wavelength, a resolution coefficient
// or a point of a table, and every peak of the pattern became NaN: each
// stops the run at its line.
TEST_F(IrfRead, ValuesThatAreNotFiniteStopAtTheirLine) {
    const std::string finite = ": the line holds a value that is not a finite number (NaN, Infinity, or beyond the "
                               "range of a real)";
    const std::pair<std::string, std::string> rows[] = {
        {"title\nWAVE 1.5 1.5 0\nnan 0.1 0.1 0 0 0\n", "r.irf, line 3" + finite},
        {"title\nWAVE 1.5 1.5 0\n0.1 0.1 1e39 0 0 0\n", "r.irf, line 3" + finite},
        {"title\nWAVE 1.5 1.5 0\n0.1 0.1 0.1 0 0 0\n0.1 0.1 0.1 0 0 inf\n", "r.irf, line 4" + finite},
        {"title\nWAVE nan 1.5 0\n0.1 0.1 0.1 0 0 0\n", "r.irf, line 2" + finite},
        {"title\nPROF 5 nan 0.01 0.02\n0.1 0.1 0.1 0 0 0\n", "r.irf, line 2" + finite},
    };
    for (const auto& [text, message] : rows) {
        pattern(1, file("r.irf", text), 1);
        const auto lines = stop_lines([] { ir::read_irf(1); });
        EXPECT_TRUE(has_text(lines, message)) << text << (lines.empty() ? "" : lines[0]);
        EXPECT_TRUE(has_text(lines, " => Error reading the Instrumental Resolution File")) << text;
    }
    // Fortran exponents and tabs read as their values; a line of text after
    // the first resolution line leaves the second set that of the first.
    pattern(1, file("d.irf", "title\nWAVE\t1.5D+00\t1.6\t0\n1.0D-03\t0.1 0.1 0 0 0\nnot a resolution line\n"), 1);
    read(1);
    EXPECT_FLOAT_EQ(qp::lamda(1, 1), 1.5f);
    EXPECT_FLOAT_EQ(ir::uins(1, 1), 0.001f);
    EXPECT_FLOAT_EQ(ir::uins(2, 1), 0.001f);
}

TEST_F(IrfRead, FileWithoutResolutionLineStops) {
    pattern(1, file("short.irf", "title\nWAVE 1.5 1.5 0\n! only keywords\n"), 1);
    const auto lines = stop_lines([] { ir::read_irf(1); });
    EXPECT_TRUE(has_text(lines, "short.irf, line 3: the file ends before its resolution line"));
    pattern(1, file("empty.irf", ""), 1);
    const auto empty = stop_lines([] { ir::read_irf(1); });
    EXPECT_TRUE(has_text(empty, "empty.irf: the file is empty: its first line is the title"));
}

TEST_F(IrfRead, FileThatCannotBeOpened) {
    pattern(1, "missing.irf", 1);
    read(1);
    EXPECT_TRUE(qi::file_error);
    EXPECT_EQ(qi::file_error_mess.trimmed(), "Error opening Instrumental Resolution File: missing.irf");
}

TEST_F(IrfRead, PatternBeyondTheLimit) {
    read(81);
    EXPECT_TRUE(qi::file_error);
    EXPECT_EQ(qi::file_error_mess.trimmed(), "The external instrumental function can be given only for  80 patterns!");
}

// Two patterns name the same file: the second reads the second section; a
// third pattern naming another file opens that file.
TEST_F(IrfRead, SectionsOfAMultiBankFile) {
    const std::string f = fixture("tof_two_sections.irf");
    pattern(1, f, 5, 1);
    pattern(2, f, 5, 1);
    pattern(3, file("bank3.irf", "third file\nTWOTH 90.0\nEND\n"), 5, 1);
    read(1);
    EXPECT_TRUE(ir::keep_open);
    EXPECT_EQ(qp::jobtyp(1), -1);
    EXPECT_EQ(qp::nprof(1), 9);
    EXPECT_FLOAT_EQ(qp::low_range(1), 1000.0f);
    EXPECT_FLOAT_EQ(qp::high_range(1), 20000.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 2.0f);
    EXPECT_FLOAT_EQ(qp::zero_i(1), -5.0f);
    EXPECT_FLOAT_EQ(qp::dtt1_i(1), 7450.0f);
    EXPECT_FLOAT_EQ(qp::dtt2_i(1), -2.5f);
    EXPECT_FLOAT_EQ(qp::toftet_i(1), 145.0f);
    EXPECT_FLOAT_EQ(qp::sig2_i(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::sig0_i(1), 1.0f);
    EXPECT_EQ(qp::sigq_i(1), 0.0f);
    EXPECT_FLOAT_EQ(qp::gamma1_i(1), 2.0f);
    EXPECT_FLOAT_EQ(qp::alfa1_i(1), 0.3f);
    EXPECT_FLOAT_EQ(qp::beta1_i(1), 0.004f);
    EXPECT_EQ(qp::alfaq_i(1), 0.0f);
    EXPECT_TRUE(ir::sigam_g(1));
    EXPECT_FALSE(ir::alfbet_g(1));
    EXPECT_EQ(ir::npoins(1), 4);
    EXPECT_FLOAT_EQ(ir::tins(3, 1), 2.0f);
    EXPECT_FLOAT_EQ(ir::gins(3, 1), 40.0f);
    EXPECT_FLOAT_EQ(ir::cins(4, 1), 6.0f);
    read(2);
    EXPECT_FALSE(ir::keep_open);
    EXPECT_EQ(ir::instru.trimmed(), "Two-bank time-of-flight diffractometer (resolution fixture)");
    EXPECT_FLOAT_EQ(qp::dtt1_i(2), 5000.0f);
    EXPECT_FLOAT_EQ(qp::dtt2_i(2), -1.5f);
    EXPECT_FLOAT_EQ(qp::dtt_1overd_i(2), 3.0f);
    EXPECT_FLOAT_EQ(qp::zero_i(2), -2.0f);
    EXPECT_FLOAT_EQ(qp::sigq_i(2), 0.1f);
    EXPECT_TRUE(ir::sigam_g(2) && ir::alfbet_g(2) && ir::shift_g(2));
    EXPECT_EQ(ir::npoins(2), 3);
    EXPECT_EQ(ir::shiftins(1, 2), 0.0f); // five items: no shift
    EXPECT_FLOAT_EQ(ir::shiftins(3, 2), 2.5f);
    EXPECT_FLOAT_EQ(ir::betins(2, 2), 0.03f);
    EXPECT_FALSE(ir::range_g(2));
    read(3);
    EXPECT_EQ(ir::instru.trimmed(), "third file");
    EXPECT_FLOAT_EQ(qp::toftet_i(3), 90.0f);
}

// The control-file reader reads every resolution file twice, pattern after
// pattern: each round gives each pattern its own section.  A file is kept
// open only for the next pattern when that one reads a resolution file.
TEST_F(IrfRead, FileKeptOpenOnlyForThePatternThatReadsItsNextSection) {
    const std::string f = file("banks.irf", "banks\nTWOTH 30\nEND\nTWOTH 60\nEND\nTWOTH 90\nEND\n");
    pattern(1, f, 5, 1);
    pattern(2, f, 5, 1);
    for (int round = 1; round <= 2; ++round) {
        qp::toftet_i(1) = qp::toftet_i(2) = 0.0f;
        read(1);
        read(2);
        EXPECT_FLOAT_EQ(qp::toftet_i(1), 30.0f) << round;
        EXPECT_FLOAT_EQ(qp::toftet_i(2), 60.0f) << round;
        EXPECT_FALSE(ir::keep_open);
    }
    // Pattern 2 without a resolution file (its name is left from another
    // run): pattern 3 opens the file itself.
    qp::ireso(2) = 0;
    pattern(3, f, 5, 1);
    read(1);
    EXPECT_FALSE(ir::keep_open);
    read(3);
    EXPECT_FLOAT_EQ(qp::toftet_i(3), 30.0f);
    // A file kept open for pattern 2 is not taken by another pattern.
    qp::ireso(2) = 5;
    read(1);
    EXPECT_TRUE(ir::keep_open);
    read(3);
    EXPECT_FLOAT_EQ(qp::toftet_i(3), 30.0f);
}

TEST_F(IrfRead, TimeOfFlightKeywordVariants) {
    const std::string text =
        "title\n"
        "SIGMA 1,2,3\n"          // commas: one item, ignored
        "GAMMA 4 5\n"            // too few values: ignored
        "ALFBE 1 2 3 4 5 6\n"
        "ALFBT 7 8 9 10\n"
        "D2TOT 1 2 3 4\n"
        "ZD2TOT 5 6 7 8 9\n"
        "D2TOF 11 12\n"
        "PROF 13\n"
        "UNKNOWN 1 2 3\n"
        "END\n";
    pattern(1, file("v.irf", text), 5, 1);
    qp::sig2_i(1) = 99.0f;
    qp::gamma2_i(1) = 98.0f;
    read(1);
    EXPECT_EQ(qp::sig2_i(1), 99.0f);
    EXPECT_EQ(qp::gamma2_i(1), 98.0f);
    EXPECT_EQ(qp::alfaq_i(1), 5.0f);
    EXPECT_EQ(qp::betaq_i(1), 6.0f);
    EXPECT_EQ(qp::beta1t_i(1), 10.0f);
    EXPECT_EQ(qp::zerot_i(1), 5.0f);
    EXPECT_EQ(qp::dtt1t_i(1), 6.0f);
    EXPECT_EQ(qp::wcross_i(1), 9.0f);
    EXPECT_EQ(qp::dtt1_i(1), 11.0f);
    EXPECT_EQ(qp::dtt2_i(1), 12.0f);
    EXPECT_EQ(qp::nprof(1), 13);
    // Res 6: ZD2TOF gives Zero and Dtt1 (Dtt2 0); D2TOF chooses profile 10.
    pattern(1, file("r6.irf", "title\nZD2TOF -3 6000 -1\nD2TOF 1 2 3\nEND\n"), 6, 1);
    qp::nprof(1) = 9;
    read(1);
    EXPECT_EQ(qp::zero_i(1), -3.0f);
    EXPECT_EQ(qp::dtt1_i(1), 6000.0f);
    EXPECT_EQ(qp::dtt2_i(1), 0.0f);
    EXPECT_EQ(qp::nprof(1), 10);
    // Res 5: D2TOF of three items is Dtt1, Dtt2, Zero.
    pattern(1, file("r5.irf", "title\nD2TOF 7000 -2 -4\nEND\n"), 5, 1);
    qp::dtt_1overd_i(1) = 5.0f;
    read(1);
    EXPECT_EQ(qp::dtt1_i(1), 7000.0f);
    EXPECT_EQ(qp::zero_i(1), -4.0f);
    EXPECT_EQ(qp::dtt_1overd_i(1), 0.0f);
}

// The keyword lines of a time-of-flight file whose values do not read (a
// letter for a number, a value left out, commas where the item count
// decides) changed nothing without a word, and the bank kept the
// calibration, widths or range of the control file.  They still change
// nothing, and are named at their line.
TEST_F(IrfRead, TimeOfFlightKeywordLinesThatDoNotReadAreNamed) {
    const std::string unused = ": the line is not used";
    const struct {
        int res;
        std::string line, what;
    } rows[] = {
        {5, "NPROF x", "the NPROF line does not read as an integer (the profile number Npr)" + unused},
        {5, "ZD2TOF 1 2", "the ZD2TOF line does not read as its three reals (Zero, Dtt1, Dtt2)" + unused},
        {6, "ZD2TOF 1", "the ZD2TOF line does not read as its two reals (Zero, Dtt1)" + unused},
        {5, "D2TOF 7000 x -4", "the D2TOF line does not read as its reals (Dtt1, Dtt2, Zero; or Dtt1, Dtt2, "
                              "Dtt_1overd, Zero; or Dtt1, Dtt2)" + unused},
        {5, "TOFRG 5000 x 100000", "the TOFRG line does not read as its three reals (start, step, end)" + unused},
        {5, "D2TOT 1 2 3", "the D2TOT line does not read as its four reals (Dtt1t, Dtt2t, x-cross, width)" + unused},
        {5, "ZD2TOT 1 2 3 4", "the ZD2TOT line does not read as its five reals (Zerot, Dtt1t, Dtt2t, x-cross, "
                              "width)" + unused},
        {5, "TWOTH x", "the TWOTH line does not read as a real (the 2theta of the bank)" + unused},
        {5, "SIGMA 1,2,3", "the SIGMA line does not read as three or four reals set off by blanks (sig2, sig1, "
                           "sig0, and sigQ)" + unused},
        {5, "GAMMA 4 5", "the GAMMA line does not read as its three reals (gamma2, gamma1, gamma0)" + unused},
        {5, "ALFBE 1 2 3 4 5", "the ALFBE line does not read as four or six reals set off by blanks (alpha0, beta0, "
                               "alpha1, beta1, and alphaQ, betaQ)" + unused},
        {5, "ALFBT 1 2 x 4", "the ALFBT line does not read as its four reals (alpha0t, beta0t, alpha1t, beta1t)" +
                                 unused},
        {5, "LIST_SHIFT x", "the LIST_SHIFT line does not read as its point count (an integer)" + unused},
        {5, "LISTSIGGAM 2\n1 10 1\n2 x 2",
         "the LISTSIGGAM table of 2 points of 3 values each ends or does not read here: the table is not used"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        pattern(1, file("b.irf", "title\n" + r.line + "\nEND\n"), r.res, 1);
        qp::nprof(1) = 9;
        qp::thmin(1) = 1.0f;
        qp::toftet_i(1) = 90.0f;
        read(1);
        EXPECT_EQ(qp::nprof(1), 9);
        EXPECT_EQ(qp::thmin(1), 1.0f);
        EXPECT_EQ(qp::toftet_i(1), 90.0f);
        for (auto* flag : {&ir::range_g, &ir::twoth_g, &ir::sigam_g, &ir::shift_g}) EXPECT_FALSE((*flag)(1));
        const int at = 2 + static_cast<int>(std::count(r.line.begin(), r.line.end(), '\n'));
        const std::string warning = "b.irf, line " + std::to_string(at) + ": WARNING: " + r.what;
        const std::vector<std::string> said = messages(), listed = listing();
        EXPECT_EQ(said.size(), 1u);
        EXPECT_TRUE(has_text(said, warning)) << (said.empty() ? "" : said[0]);
        EXPECT_TRUE(has_text(listed, warning));
    }
    // Lines that read, lines of no keyword, and ZD2TOF under a Res that
    // does not read it, say nothing.
    catch_messages();
    pattern(1, file("g.irf", "title\nSIGMA 1 2 3\nTWOTH 145\nUNKNOWN x\nZD2TOF x\nEND\n"), 7, 1);
    read(1);
    EXPECT_TRUE(messages().empty());
}

// The tables of a time-of-flight pattern share their d-spacings: a second
// table on the same spacings joins the first, one on other spacings is
// refused (its values would be paired with the first table's spacings).
TEST_F(IrfRead, TablesOfOnePatternShareTheirSpacings) {
    pattern(1, file("same.irf", "title\nLISTSIGGAM 2\n1 10 1\n2 20 2\nLISTALFBET 2\n1 0.1 0.01 2 0.2 0.02\nEND\n"), 5, 1);
    read(1);
    EXPECT_TRUE(ir::sigam_g(1) && ir::alfbet_g(1));
    EXPECT_EQ(ir::npoins(1), 2);
    EXPECT_EQ(ir::gins(2, 1), 20.0f);
    EXPECT_EQ(ir::betins(2, 1), 0.02f);
    pattern(1, file("other.irf", "title\nLISTSIGGAM 3\n1 10 1\n2 20 2\n3 30 3\nLISTALFBET 2\n1 0.1 0.01\n2.5 0.2 0.02\nEND\n"), 5, 1);
    const auto lines = stop_lines([] { ir::read_irf(1); });
    EXPECT_TRUE(has_text(lines, "other.irf, line 8: the LISTALFBET table of 2 points does not have the d-spacings of "
                                "the table of 3 points read before it for this pattern"));
    // A table of the same kind replaces the first.
    pattern(1, file("again.irf", "title\nLISTSIGGAM 2\n1 10 1\n2 20 2\nLISTSIGGAM 3\n1 1 1 2 2 2 3 3 3\nEND\n"), 5, 1);
    read(1);
    EXPECT_EQ(ir::npoins(1), 3);
    EXPECT_EQ(ir::gins(3, 1), 3.0f);
}

TEST_F(IrfRead, ListTablesThatDoNotRead) {
    // A count that does not read leaves the line unused; points that do not
    // read leave the table unused and the pattern's tables as they were.
    pattern(1, file("t.irf", "title\nLISTSIGGAM 2\n1 10 1\n2 20 2\nLIST_SHIFT x\nLIST_SHIFT 2\n1 0.5 2 bad\nEND\n"), 5, 1);
    read(1);
    EXPECT_TRUE(ir::sigam_g(1));
    EXPECT_FALSE(ir::shift_g(1));
    EXPECT_EQ(ir::npoins(1), 2);
    EXPECT_EQ(ir::tins(2, 1), 2.0f);
    // The lines after the failing one are read again as lines of their own.
    pattern(1, file("t2.irf", "title\nLIST_SHIFT 3\n1 0.5\n2 bad\nTWOTH 77\nEND\n"), 5, 1);
    read(1);
    EXPECT_FALSE(ir::shift_g(1));
    EXPECT_EQ(qp::toftet_i(1), 77.0f);
    // A table of no point is accepted, with its flag.
    pattern(1, file("zero.irf", "title\nLISTALFBET 0\nEND\n"), 5, 1);
    read(1);
    EXPECT_TRUE(ir::alfbet_g(1));
    EXPECT_EQ(ir::npoins(1), 0);
}

struct count_case {
    const char* text;
    int res, unit;
    const char* message;
};

// Every count is checked where it is read: at most 400 points, none negative.
TEST_F(IrfRead, CountsAreCheckedWhereTheyAreRead) {
    const count_case cases[] = {
        {"title\n401\n", 4, 0, "big.irf, line 2: the table has 401 points, at most 400 can be read"},
        {"title\nWAVE 1 1 0\n500\n", 8, 0, "big.irf, line 3: the table has 500 points, at most 400 can be read"},
        {"title\n-3\n", 4, 0, "big.irf, line 2: the table declares -3 points"},
        {"title\nLISTSIGGAM 401\n", 5, 1, "big.irf, line 2: the LISTSIGGAM table has 401 points, at most 400"},
        {"title\nLIST_SHIFT -1\n", 5, 1, "big.irf, line 2: the LIST_SHIFT table declares -1 points"},
        {"title\nLIST_SIG_GAM_ALF_BET_SHIFT 1000\n", 5, 1,
         "big.irf, line 2: the LIST_SIG_GAM_ALF_BET_SHIFT table has 1000 points, at most 400 can be read"},
    };
    for (const count_case& c : cases) {
        pattern(1, file("big.irf", c.text), c.res, c.unit);
        const auto lines = stop_lines([] { ir::read_irf(1); });
        EXPECT_TRUE(has_text(lines, c.message)) << c.text << (lines.empty() ? "" : lines[0]);
    }
}

TEST_F(IrfRead, CombinedTableFailures) {
    pattern(1, file("c.irf", "title\nLIST_SIG_GAM_ALF_BET_SHIFT n\n"), 5, 1);
    auto lines = stop_lines([] { ir::read_irf(1); });
    EXPECT_TRUE(has_text(lines, " => Error reading NPOINS in the the LOOKUP table"));
    EXPECT_TRUE(has_text(lines, "c.irf, line 2: the point count does not read"));
    pattern(1, file("c.irf", "title\nLIST_SIG_GAM_ALF_BET_SHIFT 3\n1 2 3 4 5\n1 2 3 4\n"), 5, 1);
    lines = stop_lines([] { ir::read_irf(1); });
    EXPECT_TRUE(has_text(lines, " => Error reading the LOOKUP table with items: d-spacing, sigma^2, gamma, alpha, "
                                "beta & Shift at point #     2"));
    EXPECT_TRUE(has_text(lines, "c.irf, line 4: the point line needs five or six numbers"));
    pattern(1, file("c.irf", "title\nLIST_SIG_GAM_ALF_BET_SHIFT 3\n1 2 3 4 5\n"), 5, 1);
    lines = stop_lines([] { ir::read_irf(1); });
    EXPECT_TRUE(has_text(lines, "at point #     2"));
    EXPECT_TRUE(has_text(lines, "the file ends inside the table"));
}

// The echo of the combined table on the control-file echo unit.
TEST_F(IrfRead, CombinedTableEcho) {
    ASSERT_EQ(krsl_text_records::open_unit(111, path("echo.txt"), "replace"), 0);
    qi::print_pcr = true;
    qi::lpcr = 111;
    pattern(1, file("e.irf", "title\n  LIST_SIG_GAM_ALF_BET_SHIFT 2   \n1 2 3 4 5 6\n 2 3 4 5 6\nEND\n"), 5, 1);
    read(1);
    qi::print_pcr = false;
    krsl_text_records::close_unit(111);
    EXPECT_EQ(file_lines("echo.txt"),
              (std::vector<std::string>{"LIST_SIG_GAM_ALF_BET_SHIFT 2", "       1  1 2 3 4 5 6", "       2   2 3 4 5 6"}));
}

TEST_F(IrfRead, TableLayouts) {
    pattern(1, fixture("res4.irf"), 4);
    read(1);
    EXPECT_EQ(ir::npoins(1), 3);
    EXPECT_FLOAT_EQ(ir::tins(3, 1), 60.0f);
    EXPECT_FLOAT_EQ(ir::gins(3, 1), 0.25f);
    EXPECT_FLOAT_EQ(ir::cins(3, 1), 0.09f);
    EXPECT_TRUE(ir::wavel_g(1));
    pattern(2, fixture("res8.irf"), 8);
    read(2);
    EXPECT_EQ(ir::npoins(2), 2);
    EXPECT_FLOAT_EQ(ir::sl_ins(2, 2), 0.03f);
    EXPECT_FLOAT_EQ(ir::dl_ins(2, 2), 0.024f);
    EXPECT_FLOAT_EQ(qp::lamda(2, 2), 0.7136f);
    // Energy constants before the count of a Res 4 table; points that end early stop.
    pattern(1, file("en.irf", "title\nS2ENRG 0.02 1e-7 0.1\n2\n10 0.1 0.1\n"), 4, 2);
    const auto lines = stop_lines([] { ir::read_irf(1); });
    EXPECT_TRUE(has_text(lines, "en.irf, line 4: the table of 2 points of 3 values each ends or does not read here"));
    // A count of 1 is said in the singular ("the table of 1 points" before).
    pattern(1, file("one.irf", "title\n1\n10 0.1\n"), 4);
    const auto one = stop_lines([] { ir::read_irf(1); });
    EXPECT_TRUE(has_text(one, "one.irf, line 3: the table of 1 point of 3 values each ends or does not read here"));
}

// The peaks of an energy-dispersive pattern (Uni 2) take no asymmetry
// correction: the S_L and D_L of an ASYM line, or of the points of a Res 8
// table, were read and kept without a word, and changed nothing.  Said at
// the line (the table's count line); still read as before.  Zeros, and a
// pattern in 2theta, are not said.
TEST_F(IrfRead, AsymmetryOfAnEnergyDispersiveResolutionFileIsSaidNotToBeUsed) {
    const std::string asym = "title\nASYM 0.02 0.01\n0.01 0 0.02 0 0 0\n";
    const std::string zeros = "title\nASYM 0 0\n0.01 0 0.02 0 0 0\n";
    const std::string table = "title\n2\n10 0.1 0.1 0 0\n60 0.2 0.1 0.03 0.024\n";
    const struct {
        const std::string* text;
        int res, unit;
        const char* says; // nullptr: nothing said
    } rows[] = {
        {&asym, 1, 2, " => e.irf, line 2: WARNING: the ASYM line gives S_L and D_L, which are not used: the peaks of "
                      "an energy-dispersive pattern (Uni = 2) take no asymmetry correction"},
        {&table, 8, 2, " => e.irf, line 2: WARNING: the table gives S_L and D_L (its fourth and fifth values), which "
                       "are not used: the peaks of an energy-dispersive pattern (Uni = 2) take no asymmetry "
                       "correction"},
        {&zeros, 1, 2, nullptr},
        {&asym, 1, 0, nullptr},
        {&table, 8, 0, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(*r.text + " Res " + std::to_string(r.res) + " Uni " + std::to_string(r.unit));
        catch_messages();
        pattern(1, file("e.irf", *r.text), r.res, r.unit);
        read(1);
        EXPECT_FALSE(qi::file_error);
        EXPECT_FLOAT_EQ(r.res == 8 ? ir::sl_ins(2, 1) : ir::sl_ins(1, 1), r.text == &zeros ? 0.0f : r.res == 8 ? 0.03f : 0.02f);
        const std::vector<std::string> m = messages();
        if (r.says == nullptr) {
            EXPECT_TRUE(m.empty()) << m.front();
            continue;
        }
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0], r.says);
    }
}

} // namespace
