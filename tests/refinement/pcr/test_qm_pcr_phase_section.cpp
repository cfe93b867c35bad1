// The phase section around the phases: the shift line of each pattern in
// its layouts (2theta, time of flight with 7 or 9 items, energy), the
// conversion constants, microabsorption and additional background profiles,
// the background coefficients of every kind with the "back_" keyword, the
// order of the phase readers, and the closing blocks (limits, Monte Carlo,
// annealing, single-crystal settings, linear restraints).
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include "pcr/QM_Pcr_Sections.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

class PcrPhaseSection : public phase_test {
protected:
    bool read_section(const single_file& f, const single_section& s) { return read_single(f, s); }
};

TEST_F(PcrPhaseSection, TimeOfFlightShiftLineOfSevenOrNineItems) {
    single_section s;
    s.phases = {tof_phase().text()};
    s.shift = " -2.5 11  6230.5 21  -1.2 0  0.3 0  145.0";
    ASSERT_TRUE(read_section(tof_file(), s)) << position();
    EXPECT_FLOAT_EQ(qp::glb(4, 1), 0.3f);
    EXPECT_FLOAT_EQ(qp::aglb(2, 1), 21.0f);
    EXPECT_EQ(qp::iglmore(1), 0); // the layout has no MORE flag

    // Seven items: no Dtt_1overd, its value and code 0; a comment line before it is passed over.
    s.shift = "! zero code dtt1 code dtt2 code 2theta\n -2.5 11  6230.5 21  -1.2 0  90.0";
    ASSERT_TRUE(read_section(tof_file(), s)) << position();
    EXPECT_FLOAT_EQ(qp::glb(4, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::aglb(4, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::toftet(1), 90.0f); // an angle in degrees becomes 2 sin(theta)
    EXPECT_NEAR(qp::glb(9, 1), 1.414214, 1.0e-6);
    EXPECT_FLOAT_EQ(qp::aglb(9, 1), 0.0f);

    // 2 sin(theta) itself is kept, and the angle derived from it.
    s.shift = " -2.5 11  6230.5 21  -1.2 0  1.5";
    ASSERT_TRUE(read_section(tof_file(), s)) << position();
    EXPECT_FLOAT_EQ(qp::glb(9, 1), 1.5f);
    EXPECT_NEAR(qp::toftet(1), 97.18076, 1.0e-4);

    // Eight items, and a blank line, are refused with the line.
    for (const std::string& bad : {std::string(" -2.5 11  6230.5 21  -1.2 0  1.5 0"), std::string("   ")}) {
        s.shift = bad;
        EXPECT_FALSE(read_section(tof_file(), s));
        EXPECT_EQ(su::ierr_fmt, 100);
        const std::vector<std::string> m = error_lines();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[0], "  Error reading the items: zero, code, dtt1, code, dtt2, code ...");
        EXPECT_EQ(m[1], " => xx.pcr, line 10: the shift line of pattern 1 has " +
                            std::string(bad.size() > 5 ? "8" : "0") + " items; it has 7, or 9 with dtt_1overd");
    }
}

TEST_F(PcrPhaseSection, EnergyDispersiveConstantFromTheBankAngle) {
    // Res 0, Dtt1 given as 0, the bank at 10 degrees: E d = 12.398419 / (2 sin 5 degrees).
    single_file f;
    f.job = {{"Job", "0"}, {"Npr", "5"}, {"Nph", "1"}, {"Uni", "2"}};
    f.instrument = " 30 8 1";
    single_section s;
    s.shift = "  0 0  0 0  0 0  10.0 0  0";
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_NEAR(qp::glb(9, 1), 0.1743115, 1.0e-7);
    EXPECT_NEAR(qp::dtt1(1), 71.12795, 1.0e-4);
    EXPECT_FLOAT_EQ(qp::glb(2, 1), qp::dtt1(1));
    // A Dtt1 that is given is kept.
    s.shift = "  0 0  65.0 0  0 0  10.0 0  0";
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_FLOAT_EQ(qp::dtt1(1), 65.0f);
}

TEST_F(PcrPhaseSection, ShiftKeywordsAndTheThermalRegion) {
    // Npr 10: the 2theta-like shift line, then the thermal-region lines.
    single_file f = tof_file("10");
    f.after_instrument = "VARY dtt1t dtt_1overd Zt width\nFIX dtt_1overd xcross\n";
    single_phase ph = tof_phase();
    ph.control["Npr"] = "10";
    ph.tail = "0 0 0 0 0 0\n0 0 0 0 0 0\n0.05 0 0 0\n"; // the Alph0t .. Beta1t lines, then the shape line
    single_section s;
    s.phases = {ph.text()};
    s.shift = "  0 0  6000 0  -1 0  150 0  0\n  0.1 6100 -2 0.5 0.02\n  0 0 0 11 0";
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_FLOAT_EQ(qp::aglb(2, 1), 1.0f); // "dtt1" occurs in "dtt1t": Dtt1 is freed too
    EXPECT_FLOAT_EQ(qp::aglb(5, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::aglb(4, 1), 1.0f); // FIX dtt_1overd does not touch Zt (Npr 10)
    EXPECT_FLOAT_EQ(qp::aglb(7, 1), 0.0f); // VARY xcross not given, FIX xcross: 0
    EXPECT_FLOAT_EQ(qp::aglb(8, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::glb(5, 1), 6100.0f);
    EXPECT_FLOAT_EQ(qp::dtt1t(1), 6100.0f);
    EXPECT_FLOAT_EQ(qp::dtt2t(1), -2.0f);
    // FIX wins over VARY, whichever keyword names the slot.
    f = single_file();
    f.after_instrument = "VARY sycos zero\nFIX dtt1\n";
    s = single_section();
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_FLOAT_EQ(qp::aglb(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::aglb(2, 1), 0.0f);
}

TEST_F(PcrPhaseSection, MicroabsorptionAndAdditionalBackgroundProfiles) {
    single_file f;
    f.after_instrument = "VARY P0 Cp add_back\nFIX Tau\n";
    single_section s;
    s.shift = "  0 0  0 0  0 0  1.5406 0  3\n  0.1 0  0.2 0  0.3 5\n   2  10.0 20.0\n   0 31\n! Codes of the profiles\n"
              " bkgA bkgB\n";
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_EQ(qp::iglmore(1), 3);
    EXPECT_FLOAT_EQ(qp::glb(10, 1), 0.1f);
    EXPECT_FLOAT_EQ(qp::aglb(10, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::aglb(11, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::aglb(12, 1), 0.0f); // FIX Tau
    EXPECT_EQ(qp::nbk_pr(1), 2);
    EXPECT_FLOAT_EQ(qp::glb(392, 1), 20.0f);
    EXPECT_FLOAT_EQ(qp::aglb(391, 1), 1.0f); // VARY add_back frees the unset code
    EXPECT_FLOAT_EQ(qp::aglb(392, 1), 31.0f);
    EXPECT_EQ(qi::file_bpr(1, 1).trimmed(), "bkgA");
    EXPECT_EQ(qi::file_bpr(2, 1).trimmed(), "bkgB");
    EXPECT_TRUE(qi::file_bpr(3, 1).blank());
    EXPECT_FLOAT_EQ(qp::glb(14, 1), 100.0f); // the background lines follow

    // Without the "Codes" marker the line is left for the background; FIX Microabs fixes all three.
    f.after_instrument = "VARY P0\nFIX Microabs\n";
    s.shift = "  0 0  0 0  0 0  1.5406 0  3\n  0.1 0  0.2 0  0.3 5\n   1  10.0\n   0\n";
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_FLOAT_EQ(qp::aglb(10, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::glb(14, 1), 100.0f);
    EXPECT_TRUE(qi::file_bpr(1, 1).blank());

    // Eleven profiles are refused before any value is stored.
    s.shift = "  0 0  0 0  0 0  1.5406 0  2\n  11  1 2 3 4 5 6 7 8 9 10\n";
    EXPECT_FALSE(read_section(single_file(), s));
    const std::vector<std::string> m = error_lines();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], " Too many profiles contributing to background of pattern#   1");
    EXPECT_EQ(m[1], " => xx.pcr, line 11: the line of the additional background profiles of pattern 1 gives 11 "
                    "profiles; a pattern has 0 to 10");
    EXPECT_FLOAT_EQ(qp::glb(391, 1), 0.0f);
}

TEST_F(PcrPhaseSection, BackgroundCoefficientsOfEveryKind) {
    const std::string pair = "  1 2 3 4 5 6\n  0 0 0 0 0 0\n";
    struct row {
        std::string name, nba, lines;
        std::vector<std::pair<int, float>> values; // slot and value expected
    };
    const row rows[] = {
        {"linear interpolation, Nba 1", "1", "  0 0.5 0 0\n  0 0 0 0\n", {{14, 1.0f}, {15, 0.5f}}},
        {"Debye-like, Nba -1", "-1", pair + pair + "  2.5 0 0 0 0 0\n  0 0 0 0 0 0\n",
         {{19, 6.0f}, {26, 1.0f}, {31, 6.0f}, {32, 2.5f}, {33, 1.0f}, {37, 1.0f}}},
        {"ninth degree, Nba -3", "-3", pair + "  7 8 9 10 11 12\n  0 0 0 0 0 0\n", {{14, 1.0f}, {20, 7.0f}, {25, 12.0f}}},
        {"Fourier, Nba -4, third pair after an indented comment", "-4",
         pair + pair + "  ! an indented comment\n  13 14 15 16 17 18\n  0 0 0 0 0 0\n", {{26, 13.0f}, {31, 18.0f}}},
        {"Fourier, Nba -4, a comment in column 1 ends it", "-4", pair + pair + "! twelve coefficients\n",
         {{20, 1.0f}, {26, 0.0f}}},
        {"Chebychev, Nba -5", "-5", pair + pair + pair + pair, {{26, 1.0f}, {32, 1.0f}, {37, 6.0f}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        single_file f;
        f.job["Nba"] = r.nba;
        single_section s;
        s.background = r.lines;
        ASSERT_TRUE(read_section(f, s)) << position();
        for (const auto& [slot, v] : r.values) EXPECT_FLOAT_EQ(qp::glb(slot, 1), v) << slot;
    }
    // Fourier-filtered background: Window and Cycles, or Window alone when
    // the line does not read as a real and an integer.
    single_file f;
    f.job["Nba"] = "-2";
    single_section s;
    s.background = "  50.0 3\n";
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_FLOAT_EQ(qp::fwindow(1), 50.0f);
    EXPECT_EQ(qp::win_cyc(1), 3);
    s.background = "  40.0 3.5\n";
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_FLOAT_EQ(qp::fwindow(1), 40.0f);
    EXPECT_EQ(qp::win_cyc(1), 1);
    EXPECT_EQ(qp::phsnm(1).trimmed(), "Phase"); // the next line was the phase name
}

TEST_F(PcrPhaseSection, BackKeywordFreesAndFixesTheFirstCoefficients) {
    single_file f;
    f.after_instrument = "VARY back_6\n";
    single_section s;
    ASSERT_TRUE(read_section(f, s)) << position();
    for (int k = 14; k <= 19; ++k) EXPECT_FLOAT_EQ(qp::aglb(k, 1), 1.0f) << k;
    EXPECT_FLOAT_EQ(qp::aglb(20, 1), 0.0f);
    f.after_instrument = "VARY back_6\nFIX back_3\n";
    ASSERT_TRUE(read_section(f, s)) << position();
    for (int k = 14; k <= 16; ++k) EXPECT_FLOAT_EQ(qp::aglb(k, 1), 0.0f) << k;
    EXPECT_FLOAT_EQ(qp::aglb(17, 1), 1.0f);
    // A count that does not read changes nothing; a count past the
    // background values stops at them (the slots of the additional profiles
    // from 391 on are not background coefficients).
    f.after_instrument = "VARY back_x\n";
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_FLOAT_EQ(qp::aglb(14, 1), 0.0f);
    f.after_instrument = "VARY back_999\n";
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_FLOAT_EQ(qp::aglb(390, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::aglb(391, 1), 0.0f);
}

TEST_F(PcrPhaseSection, IntegratedPatternOfAMultiPatternFileHasNoShiftLines) {
    for (const char* d : {"a.dat", "b.int"}) write(d, "x\n");
    // Pattern 2 holds integrated intensities: after the shift and background
    // lines of pattern 1 come the phases; its profile block is that of
    // integrated intensities.
    const std::string file =
        "COMM t\nNPATT 2 1 1\nW_PAT 1 1\n   1   0   0   0   0   0   0\n"
        "   0   5   0   0   0   0   0   0   0   0   0   0   0   0\n"
        "   0   5   0   0   0   0   0   0   0   0   0   0   0   1\n"
        "a\nb.int\n   0   1   0   0   0   0\n"
        "   0   0   1   0   0   0   1   0   0   0   0\n   0   0   1   0   0   0   1   0   0   0   0\n"
        " 1.5406 1.5406 0 40 8 0.8 0 0 0 0\n"
        "   1 0.1 1 1 1 1\n  10 0.02 100 0 0\n"
        "   0\n 0.01 0 0 0 0 0 1.5406 0 0\n 100 0 0 0 0 0\n 0 0 0 0 0 0\n"
        "Phase\n   0   0   0   0   0   0   0     0.0   0   0\n 1 1\n"
        "   0   5   0   0   0\n 0 0 1 1 0 0 0\n   0   5   0   0   0\n 0 0 1 1 0 0 0\n"
        "P 1\n"
        "1 0.5 0 0 0 0 0\n0 0 0 0 0 0\n0.01 0 0.01 0 0 0 0 0\n0 0 0 0 0 0 0\n5 5 5 90 90 90\n0 0 0 0 0 0\n"
        "0 0 0 0 0 0\n0 0 0 0 0 0\n"
        " 2 0 0 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n6 6 6 90 90 90\n0 0 0 0 0 0\n 0.2\n 0\n";
    text = file;
    ASSERT_TRUE(read(file)) << position();
    EXPECT_TRUE(qi::cry_pat(2));
    EXPECT_FLOAT_EQ(qp::glb(1, 1), 0.01f);
    EXPECT_FLOAT_EQ(qp::par(1, 1, 2), 2.0f);  // Sc1
    EXPECT_FLOAT_EQ(qp::par(1, 35, 2), 0.2f); // the lambda/2 fraction
    EXPECT_NEAR(qp::savec(1, 1, 2), 6.0, 1.0e-6);
    EXPECT_EQ(qp::icry, 1);
}

// The control line of the multi-pattern layout refuses a phase of nuclear
// and magnetic scattering (Jbt 10 or -10) with basis functions (Isy -2) as
// the single-pattern one does: its atoms hold no room for the nine
// coefficients, and the betas would be taken as C7 to C9.
TEST_F(PcrPhaseSection, BasisFunctionsOfANuclearAndMagneticPhaseRefusedInTheMultiPatternLayout) {
    write("al2o3.xy", "x\n");
    const std::string two = krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/two_patterns/al2o3_two.pcr");
    const std::string control = "   2   0   0   0   0   0   0       611.768   0   0";
    ASSERT_NE(two.find(control), std::string::npos);
    for (const char* jbt : {"10", "-10"}) {
        SCOPED_TRACE(jbt);
        std::string t = two;
        const std::string given = std::string("   2   0   0 ") + (jbt[0] == '-' ? "" : " ") + jbt +
                                  "  -2   0   0       611.768   0   0";
        t.replace(t.find(control), control.size(), given);
        text = t;
        EXPECT_FALSE(read(t));
        EXPECT_EQ(position(), at(given) + "the control line of phase 1 gives Jbt = " + jbt + " with Isy = -2");
    }
}

// A line of the contributions of a phase with fewer flags than patterns
// reads 0 for the patterns left without one: the phase then does not
// contribute to them, and the lines given for them were read as the next
// records, refused lines later as a space-group line (the run never said
// why); said at the line, whether the job reads or not.
TEST_F(PcrPhaseSection, ContributionsShortOfThePatternsAreSaidAtTheirLine) {
    write("al2o3.xy", "x\n");
    const std::string two = krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/two_patterns/al2o3_two.pcr");
    const std::string both = "2 patterns\n 1 1\n";
    ASSERT_NE(two.find(both), std::string::npos);
    std::string short_line = two;
    short_line.replace(short_line.find(both), both.size(), "2 patterns\n 1\n");
    const std::string said = "WARNING: the NPATT line gives 2 patterns and the line of the contributions to the "
                             "patterns of phase 1 gives 1 value: a pattern without one reads 0, and the phase does not "
                             "contribute to it (give one for each pattern)";
    catch_messages();
    text = short_line;
    EXPECT_FALSE(read(short_line));
    // (refused later, under the name of another record)
    EXPECT_NE(position().find("the space-group line of phase 1"), std::string::npos) << position();
    std::vector<std::string> m = messages();
    const std::size_t at_flags = short_line.find("2 patterns\n 1\n");
    const long flags_line = std::count(short_line.begin(), short_line.begin() + static_cast<long>(at_flags), '\n') + 2;
    const std::string line = " => xx.pcr, line " + std::to_string(flags_line) + ": " + said;
    EXPECT_NE(std::find(m.begin(), m.end(), line), m.end()) << testing::PrintToString(m);
    // The full list: no word.
    catch_messages();
    text = two;
    EXPECT_TRUE(read(two)) << position();
    m = messages();
    EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const std::string& l) { return l.find("WARNING") != std::string::npos; }),
              0);
}

// A pattern that takes part in the refinement and to which no phase
// contributes is refused at the NPATT line (the run went on to its first
// cycle, which found no reflection and blamed the wavelength and the
// cells); excluded from the refinement (flag 0), it is read.
TEST_F(PcrPhaseSection, PatternWithoutAPhaseIsRefusedAtTheNpattLine) {
    write("al2o3.xy", "x\n");
    const std::string two = krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/two_patterns/al2o3_two.pcr");
    // The phase contributes to pattern 1 only: its lines of pattern 2 go.
    auto cut = [](std::string t, const std::string& from, const std::string& to) {
        const std::size_t a = t.find(from), b = t.find(to, a);
        EXPECT_NE(a, std::string::npos);
        EXPECT_NE(b, std::string::npos);
        return t.erase(a, b - a);
    };
    std::string one = cut(two, "!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  2", "!\nR -3 c");
    one = cut(one, "!-------> Profile Parameters for Pattern #  2", "!  2Th1/TOF1");
    const std::string both = "2 patterns\n 1 1\n";
    ASSERT_NE(one.find(both), std::string::npos);
    one.replace(one.find(both), both.size(), "2 patterns\n 1 0\n");
    text = one;
    EXPECT_FALSE(read(one));
    EXPECT_EQ(position(), at("NPATT") +
                              "no phase contributes to pattern 2, which takes part in the refinement (flag 1 on this "
                              "line): give 1 for it on the line of the contributions to the patterns of a phase, or 0 "
                              "for it here (the 1 phase gives 0)");
    const std::string flags = "NPATT      2       1 1";
    ASSERT_NE(one.find(flags), std::string::npos);
    one.replace(one.find(flags), flags.size(), "NPATT      2       1 0");
    text = one;
    ASSERT_TRUE(read(one)) << position();
    EXPECT_EQ(qp::jcontr(1, 2), 0);
    // As it stands, the phase in both patterns.
    text = two;
    EXPECT_TRUE(read(two)) << position();

    // A data file named on the command line that the control file does not
    // name is said not to be read (the run refined al2o3.xy in silence);
    // one the control file names is not, in any spelling of its path.
    const std::string said = " => WARNING: the data file other.xy of the command line is not read: the control file "
                             "names the data files of its 2 patterns (al2o3.xy, al2o3.xy)";
    for (const char* given : {"other", "al2o3", "./al2o3"}) {
        SCOPED_TRACE(given);
        messages();
        catch_messages();
        qi::filedat(1) = given;
        qi::extdat(1) = ".xy";
        ASSERT_TRUE(read(two)) << position();
        const std::vector<std::string> m = messages();
        const bool other = std::string(given) == "other";
        EXPECT_EQ(std::count(m.begin(), m.end(), said), other ? 1 : 0);
        EXPECT_EQ(std::count_if(m.begin(), m.end(),
                                [](const std::string& l) { return l.find("of the command line is not read") != l.npos; }),
                  other ? 1 : 0);
        catch_messages();
    }
}

TEST_F(PcrPhaseSection, CalculatedPatternsHaveNoRefinedParameters) {
    single_file f;
    f.job["Job"] = "2"; // an X-ray pattern calculated, not refined
    single_section s;
    s.count = "   12";
    single_phase ph;
    ph.control["Irf"] = "0";
    s.phases = {ph.text()};
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_EQ(qp::maxs, 0);
    f.job["Job"] = "0";
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_EQ(qp::maxs, 12);
}

TEST_F(PcrPhaseSection, PhaseReadersInOrderAndProfileMatchingPhases) {
    // Jbt 2 without atoms: from its header straight to its profile block.
    single_phase pm;
    pm.name = "Profile matching";
    pm.control["Jbt"] = "2";
    pm.control["Irf"] = "0";
    // Jbt 2 with two atoms: the atom lines are read, their codes cleared.
    single_phase pm2 = pm;
    pm2.name = "With atoms";
    pm2.control["Nat"] = "2";
    pm2.atoms = "Fe FE 0 0 0 0.5 1 0 0 0 0\n 11 21 31 41 51\nO O 0.5 0.5 0.5 0.5 1 0 0 0 0\n 0 0 0 61 0\n";
    single_file f;
    f.job["Nph"] = "2";
    single_section s;
    s.phases = {pm.text(), pm2.text()};
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_EQ(qp::natom(1), 0);
    EXPECT_EQ(qp::natom(2), 2);
    EXPECT_EQ(qp::atext(1).trimmed(), "Fe"); // the first atom of the run belongs to phase 2
    EXPECT_EQ(qp::atext(2).trimmed(), "O");
    for (int k = 1; k <= 5; ++k) EXPECT_FLOAT_EQ(qp::a(1, k), 0.0f) << k;
    EXPECT_FLOAT_EQ(qp::a(2, 4), 0.0f);
    EXPECT_EQ(qp::iasg, 1); // profile matching re-assigns reflections every cycle
    EXPECT_EQ(qp::idum, 1);
}

// The closing blocks.
TEST_F(PcrPhaseSection, LimitsOfSelectedParameters) {
    single_file f;
    f.job["Nre"] = "2";
    single_section s;
    s.count = "   5";
    s.closing = "! Limits\n   3  0.1  0.9  0.01  1  Scale\n   5  -2  2  -0.5  0  Zero\n";
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_EQ(qp::numpar(1), 0);
    EXPECT_EQ(qp::numpar(3), 1);
    EXPECT_EQ(qp::numpar(5), 1);
    EXPECT_FLOAT_EQ(qp::vlim2(3), 0.9f);
    EXPECT_EQ(qp::jpout(1), 1);
    EXPECT_EQ(qp::nampar(3).trimmed(), "Scale");
    EXPECT_FLOAT_EQ(qp::dvx(2), 0.5f); // a negative step is kept positive, and marked
    EXPECT_FLOAT_EQ(qp::vx(2), 1.0f);
    EXPECT_FLOAT_EQ(qp::vx(1), 0.0f);
    // A parameter number outside 1 .. MaxPARAM is refused with its line.
    s.closing = "! Limits\n   3  0.1  0.9  0.01  1  Scale\n   41  -2  2  0.5  0  Zero\n";
    EXPECT_FALSE(read_section(f, s));
    EXPECT_EQ(position(), " => xx.pcr, line " + std::to_string(line_of("41  -2")) +
                              ": the limit line 2 names parameter 41; the parameters of the run are 1 to MaxPARAM = "
                              "40 (dimension file)");
    // Bounds whose range is beyond a real are refused with their line.
    s.closing = "! Limits\n   3  0.1  0.9  0.01  1  Scale\n   5  -3e38  3e38  0.5  0  Zero\n";
    EXPECT_FALSE(read_section(f, s));
    EXPECT_EQ(position(), " => xx.pcr, line " + std::to_string(line_of("5  -3e38")) +
                              ": the limit line 2 of parameter 5 gives the bounds -0.300000E+39 and 0.300000E+39, a "
                              "range beyond the range of a real");
}

TEST_F(PcrPhaseSection, MonteCarloAndAnnealingBlocks) {
    // Integrated-intensity runs read no shift or background line; the phase
    // profile block is that of integrated intensities.
    const single_phase ph = integrated_phase();
    single_file f;
    f.job = {{"Job", "0"}, {"Npr", "5"}, {"Nph", "1"}, {"Cry", "3"}, {"Nre", "3"}};
    f.instrument_record = false;
    single_section s;
    s.shift.clear();
    s.background.clear();
    s.count = "   0";
    s.phases = {ph.text()};
    const std::string limits = "   4  0 1 0.1 0 x\n   9  0 1 0.1 0 y\n   2  0 1 0.1 0 z\n";
    s.closing = limits + "  2.0  0.9  -0.02  10  5  1\n  30 3 100 1 1\n  0 0\n";
    auto read_it = [&] {
        single_file g = f;
        g.phases = "!Number of refined parameters\n" + s.count + "\n";
        for (const std::string& p : s.phases) g.phases += p;
        g.phases += s.closing;
        text = g.text();
        return read(text);
    };
    ASSERT_TRUE(read_it()) << position();
    EXPECT_EQ(qp::maxs, 9); // the largest parameter with limits, whatever the count line said
    EXPECT_FLOAT_EQ(qp::t_ini, 2.0f);
    EXPECT_FLOAT_EQ(qp::acceptc, 0.02f);
    EXPECT_TRUE(qp::weight_sim);
    EXPECT_EQ(qp::num_temps, 10);
    EXPECT_EQ(qp::initconfig, 1);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(qp::seed_sa(k), 0) << k; // no Seed_Random
    EXPECT_EQ(qp::nconfg, 30);
    EXPECT_EQ(qp::nalgor, 1);
    s.closing = limits + "  2.0  0.9  0.02  10  5  1  1234\n  30 3 100 1 1\n  0 3\n";
    ASSERT_TRUE(read_it()) << position();
    EXPECT_FALSE(qp::weight_sim);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(qp::seed_sa(k), 1234) << k;
    EXPECT_EQ(qp::mcompl, 3); // phase 1 has no basis functions: no coefficient line
    // More switch coefficients than the run holds.
    s.closing = limits + "  2.0  0.9  0.02  10  5  1  1234\n  30 3 100 1 1\n  0 13\n";
    EXPECT_FALSE(read_it());
    EXPECT_EQ(position(), " => xx.pcr, line " + std::to_string(line_of("  0 13")) +
                              ": the third annealing line gives Var-Real/Imag = 13; at most 12 switch coefficients");
    // Annealing without limits: no refined parameter.
    f.job["Nre"] = "0";
    s.closing = "  2.0  0.9  0.02  10  5  1\n  30 3 100 1 1\n  0 0\n";
    ASSERT_TRUE(read_it()) << position();
    EXPECT_EQ(qp::maxs, 0);
    // Monte Carlo.
    f.job["Cry"] = "2";
    f.job["Nre"] = "1";
    s.closing = "   6  0 1 0.1 0 x\n  500 4 80 1\n";
    ASSERT_TRUE(read_it()) << position();
    EXPECT_EQ(qp::maxs, 6);
    EXPECT_EQ(qp::nconfg, 500);
    EXPECT_EQ(qp::nscalef, 1);
}

TEST_F(PcrPhaseSection, SwitchCoefficientsOfABasisFunctionPhase) {
    // The line is read only when phase 1 has basis functions (Isy = -2);
    // the annealing block alone is read here, from a file on unit 1.
    auto run_block = [&](const std::string& lines) {
        write("tail.pcr", lines);
        EXPECT_EQ(krsl_text_records::open_unit(1, "tail.pcr", "old", "rewind", "formatted", "read"), 0);
        su::init_findfmt(0);
        rp::read_closing_blocks();
        krsl_text_records::close_unit(1);
        return su::ierr_fmt == 0;
    };
    const int saved_isym = qp::isym(1), saved_cry = qp::icryg, saved_nre = qp::nrell, saved_nli = qp::nlinc;
    qp::isym(1) = -2;
    qp::icryg = 3;
    qp::nrell = 0;
    qp::nlinc = 0;
    qp::iot(1) = 0;
    EXPECT_TRUE(run_block("  2 0.9 0.02 10 5 1\n  30 3 100 1 1\n  0 3\n  4 7 12\n"));
    EXPECT_EQ(qp::var_compl(1), 4);
    EXPECT_EQ(qp::var_compl(3), 12);
    EXPECT_FALSE(run_block("  2 0.9 0.02 10 5 1\n  30 3 100 1 1\n  0 2\n  4 13\n"));
    EXPECT_EQ(krsl_text_records::trim(su::mess_findfmt.txt(1).view()),
              " => tail.pcr, line 4: the real/imaginary switch line gives coefficient 13 (place 2); the coefficients "
              "are 1 to 12");
    qp::isym(1) = saved_isym;
    qp::icryg = saved_cry;
    qp::nrell = saved_nre;
    qp::nlinc = saved_nli;
    su::ierr_fmt = 0;
}

TEST_F(PcrPhaseSection, SingleCrystalBlock) {
    const single_phase ph = integrated_phase();
    single_file f;
    f.job = {{"Job", "0"}, {"Npr", "5"}, {"Nph", "1"}, {"Cry", "4"}, {"Nre", "0"}};
    f.instrument_record = false;
    for (const bool ub : {false, true}) {
        single_file g = f;
        g.phases = "!Number of refined parameters\n   3\n" + ph.text() + "  0.8 1 0 0.9 0.1 " +
                   (ub ? "1\n 0.1 0 0\n 0 0.2 0\n 0 0 0.3\n" : "0\n");
        qp::ub_given(1) = false;
        ASSERT_TRUE(read(g.text())) << position();
        EXPECT_EQ(qp::maxs, 0);
        EXPECT_EQ(qp::nrell, 0);
        EXPECT_FLOAT_EQ(qp::r_lambda(1, 1), 0.8f);
        EXPECT_EQ(qp::itypdata(1, 1), 1);
        EXPECT_FLOAT_EQ(qp::polarp(1), 0.9f);
        EXPECT_EQ(static_cast<bool>(qp::ub_given(1)), ub);
        if (ub) {
            EXPECT_FLOAT_EQ(qp::ub_mat(3, 3, 1), 0.3f);
        }
    }
}

TEST_F(PcrPhaseSection, LinearRestraints) {
    single_file f;
    f.flags["NLI"] = "2";
    single_section s;
    s.closing = "! Linear restraints\nOccSum  3  1.0  0.01  any\n  1.0 4  1.0 5  1.0 6  9.9 7\nTwo 1 0 0.1\n  2.0 8\n";
    ASSERT_TRUE(read_section(f, s)) << position();
    EXPECT_EQ(qp::num_coef(1), 3);
    EXPECT_EQ(qp::lin_para(3, 1), 6);
    EXPECT_FLOAT_EQ(qp::lin_coef(4, 1), 0.0f); // values after the announced pairs are ignored
    EXPECT_EQ(qp::lin_para(4, 1), 0);
    EXPECT_EQ(qp::name_linc(2).trimmed(), "Two");
    EXPECT_FLOAT_EQ(qp::lin_coef(1, 2), 2.0f);
    // A line that does not read: the message names the restraints announced.
    s.closing = "! Linear restraints\nOccSum  3  1.0  0.01  any\n  1.0 4  1.0 5  1.0 x\nTwo 1 0 0.1\n  2.0 8\n";
    EXPECT_FALSE(read_section(f, s));
    EXPECT_EQ(su::ierr_fmt, 100);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{" Error reading the  2 linear restraints#",
                                                        " => xx.pcr, line " +
                                                            std::to_string(line_of("1.0 x")) +
                                                            ": error in the coefficients of the linear restraint 1"}));
    // More coefficients than a restraint holds.
    s.closing = "! Linear restraints\nOccSum  11  1.0  0.01  any\n";
    EXPECT_FALSE(read_section(f, s));
    EXPECT_EQ(position(), " => xx.pcr, line " + std::to_string(line_of("OccSum")) +
                              ": the linear restraint 1 has 11 coefficients; a restraint has 0 to 10");
    // A standard deviation of 0 (or below) would give the restraint an infinite weight.
    for (const char* sigma : {"0.0", "-0.1"}) {
        SCOPED_TRACE(sigma);
        s.closing = "! Linear restraints\nOccSum  1  1.0  " + std::string(sigma) + "  any\n  1.0 4\nTwo 1 0 0.1\n  2.0 8\n";
        EXPECT_FALSE(read_section(f, s));
        EXPECT_EQ(position(), " => xx.pcr, line " + std::to_string(line_of("OccSum")) +
                                  ": the standard deviation of the linear restraint 1 is not positive");
    }
    // A term that names a parameter outside 1 .. MaxPARAM, as a limit line would.
    for (const char* number : {"41", "0"}) {
        SCOPED_TRACE(number);
        s.closing = "! Linear restraints\nOccSum  2  1.0  0.01  any\n  1.0 4  1.0 " + std::string(number) +
                    "  1.0 99\nTwo 1 0 0.1\n  2.0 8\n";
        EXPECT_FALSE(read_section(f, s));
        EXPECT_EQ(su::ierr_fmt, 100);
        EXPECT_EQ(position(), " => xx.pcr, line " + std::to_string(line_of("1.0 4  1.0")) + ": term 2 of restraint 1 "
                                  "names parameter " + number +
                                  "; the parameters of the run are 1 to MaxPARAM = 40 (dimension file)");
    }
}

// The soft restraints of a phase: the lines after its profile block, the
// sigma floors, the atoms their labels name, the refusals.
TEST_F(PcrPhaseSection, SoftDistanceAndAngleRestraints) {
    const std::string atoms = "Fe1 FE 0.1 0.2 0.3 0.5 1 0 0 0 0\n 0 0 0 0 0\n"
                              "O1 O 0.3 0.2 0.3 0.5 1 0 0 0 0\n 0 0 0 0 0\n"
                              "O2 O 0.1 0.4 0.3 0.5 1 0 0 0 0\n 0 0 0 0 0\n";
    auto file = [&](const std::string& restraints, int dis, int ang) {
        single_phase ph;
        ph.control["Nat"] = "3";
        ph.control["Dis"] = std::to_string(dis);
        ph.control["Ang"] = std::to_string(ang);
        ph.atoms = atoms;
        ph.tail = restraints;
        single_section s;
        s.phases = {ph.text()};
        single_file f;
        f.phases = s.text();
        return std::make_pair(f, s);
    };
    {
        const auto [f, s] = file("! Soft distance constraints:\n"
                                 "Fe1    O1     1  0.0 0.0 0.0  2.00 0.0\n"
                                 "Fe1    O2    -2  1.0 0.0 0.0  2.10 0.02\n"
                                 "! Soft angle constraints:\n"
                                 "O1   Fe1  O2    1  1  0 0 0  0 0 0  90.0 0.0\n",
                                 2, 1);
        ASSERT_TRUE(read_section(f, s)) << position();
        EXPECT_EQ(qp::p_dis(1, 1, 1), 1);
        EXPECT_EQ(qp::p_dis(2, 1, 1), 2);
        EXPECT_EQ(qp::p_dis(2, 2, 1), 3);
        EXPECT_FLOAT_EQ(qp::sdio(1, 1), 1.0e-5f);  // a sigma of 0 gets the floor
        EXPECT_FLOAT_EQ(qp::sdio(2, 1), 0.02f);
        EXPECT_EQ(qp::isymc(2, 1), -2);
        EXPECT_FLOAT_EQ(qp::transl(1, 2, 1), 1.0f);
        EXPECT_FLOAT_EQ(qp::dio(2, 1), 2.10f);
        EXPECT_EQ(qp::p_ang(1, 1, 1), 2);
        EXPECT_EQ(qp::p_ang(2, 1, 1), 1);
        EXPECT_EQ(qp::p_ang(3, 1, 1), 3);
        EXPECT_FLOAT_EQ(qp::scang(1, 1), 1.0e-4f);
        EXPECT_FLOAT_EQ(qp::angl(1, 1), 90.0f);
        EXPECT_TRUE(qp::slcons);
    }
    // A label that names no atom of the phase: refused at the line of its
    // restraint, naming the label (a restraint of no atom restrained
    // nothing, while its listing showed a calculated value of 0).
    const struct {
        const char* name;
        std::string tail;
        int dis, ang, mom;
        const char* line;
        std::string what;
    } unknown[] = {
        {"distance, second atom", "Fe1    O1     1  0.0 0.0 0.0  2.00 0.01\nFe1    Xx1    1  0.0 0.0 0.0  2.00 0.01\n", 2,
         0, 0, "Fe1    Xx1", "distance restraint 2 of phase 1 names the atom Xx1"},
        {"distance, first atom", "O1x    O1     1  0.0 0.0 0.0  2.00 0.01\n", 1, 0, 0, "O1x    O1",
         "distance restraint 1 of phase 1 names the atom O1x"},
        {"distance, case differs", "fe1    O1     1  0.0 0.0 0.0  2.00 0.01\n", 1, 0, 0, "fe1    O1",
         "distance restraint 1 of phase 1 names the atom fe1"},
        {"angle, middle atom", "Fe1    O1     1  0.0 0.0 0.0  2.00 0.01\nO1   Fe2  O2    1  1  0 0 0  0 0 0  90.0 0.1\n",
         1, 1, 0, "O1   Fe2", "angle restraint 1 of phase 1 names the atom Fe2"},
        {"moment", "Fe1     2.500 0.05000\nFe9     2.500 0.05000\n", 0, 0, 2, "Fe9",
         "moment restraint 2 of phase 1 names the atom Fe9"},
    };
    for (const auto& u : unknown) {
        SCOPED_TRACE(u.name);
        auto [f, s] = file(u.tail, u.dis, u.ang);
        if (u.mom > 0) {
            single_phase ph;
            ph.control["Nat"] = "3";
            ph.control["More"] = "1";
            ph.more = {{"Mom", std::to_string(u.mom)}};
            ph.atoms = atoms;
            ph.tail = "! Soft moment constraints:\n" + u.tail;
            s.phases = {ph.text()};
            f.phases = s.text();
        }
        EXPECT_FALSE(read_section(f, s));
        EXPECT_EQ(su::ierr_fmt, 100);
        EXPECT_EQ(position(), " => xx.pcr, line " + std::to_string(line_of(u.line)) + ": the " + u.what +
                                  ", but no atom of phase 1 is labelled so (labels are compared whole, case included)");
    }
    // Operators outside the rotations of the phase (P 1: the cubic family).
    for (const char* op : {"0", "25", "-37"}) {
        SCOPED_TRACE(op);
        const auto [f, s] = file("Fe1    O1    " + std::string(op) + "  0.0 0.0 0.0  2.00 0.01\n", 1, 0);
        EXPECT_FALSE(read_section(f, s));
        EXPECT_EQ(position(), " => xx.pcr, line " + std::to_string(line_of("Fe1    O1")) +
                                  ": the distance restraint 1 of phase 1 names rotation " + op +
                                  "; this phase takes +-1 to +-24");
    }
    // An angle line takes labels of four characters at most: a longer one
    // is named with the limit, at its line.
    const auto [f, s] = file("O1   Fe1  O2xxx  1  1  0 0 0  0 0 0  90.0 0.1\n", 0, 1);
    EXPECT_FALSE(read_section(f, s));
    EXPECT_EQ(su::mess_findfmt.txt(1).trimmed(),
              " FindFMT: the word 'O2xxx' is longer than the 4 characters of its field !");
    EXPECT_EQ(position(), " => xx.pcr, line " + std::to_string(line_of("O2xxx")) + ": error in the angle restraint 1 of phase 1");
}

} // namespace

namespace {

// The labels of the soft restraints of a second phase name run-wide atoms
// after those of the first; of two atoms labelled alike, a restraint takes
// the later one unless its other atom was found before the later one was
// reached; a label of another phase names no atom of this one and is
// refused.
TEST_F(PcrPhaseSection, SoftRestraintLabelsOfASecondPhase) {
    auto atom_lines = [](std::vector<const char*> labels) {
        std::string s;
        for (const char* l : labels) s += std::string(l) + " FE 0.1 0.2 0.3 0.5 1 0 0 0 0\n 0 0 0 0 0\n";
        return s;
    };
    single_phase first;
    first.control["Nat"] = "5";
    first.atoms = atom_lines({"A1", "A2", "A3", "A4", "A5"});
    single_phase second;
    second.name = "Second";
    second.control["Nat"] = "5";
    second.control["Dis"] = "4";
    second.atoms = atom_lines({"Mn1", "Fe1", "O1", "Fe1", "Ca1"});
    second.tail = "! Soft distance constraints:\n"
                  "Mn1    O1     1  0.0 0.0 0.0  2.00 0.01\n"
                  "Fe1    O1     1  0.0 0.0 0.0  2.00 0.01\n"
                  "Fe1    Ca1    1  0.0 0.0 0.0  2.00 0.01\n"
                  "Mn1    A1     1  0.0 0.0 0.0  2.00 0.01\n";
    single_file f;
    f.job["Nph"] = "2";
    single_section s;
    s.phases = {first.text(), second.text()};
    // Restraint 4 names an atom of the first phase: refused at its line,
    // the three before it resolved.
    EXPECT_FALSE(read_section(f, s));
    EXPECT_EQ(position(), " => xx.pcr, line " + std::to_string(line_of("Mn1    A1")) +
                              ": the distance restraint 4 of phase 2 names the atom A1, but no atom of phase 2 is "
                              "labelled so (labels are compared whole, case included)");
    const struct {
        int k, first, second;
    } expected[] = {{1, 6, 8}, {2, 7, 8}, {3, 9, 10}};
    for (const auto& e : expected) {
        EXPECT_EQ(qp::p_dis(1, e.k, 2), e.first) << e.k;
        EXPECT_EQ(qp::p_dis(2, e.k, 2), e.second) << e.k;
    }
}

} // namespace

namespace {

// A phase block beyond Nph (Nph one too small) is read by no record: the
// run is told which lines it leaves out; a file that ends with its last
// record, or with comments and the pattern to plot, says nothing.
TEST_F(PcrPhaseSection, LinesReadByNoRecordAreNamed) {
    single_phase second;
    second.name = "Second";
    single_section s;
    s.phases = {single_phase().text(), second.text()};
    single_file f;
    f.phases = s.text();
    text = f.text();
    krsl_text_records::close_unit(message_unit);
    catch_messages();
    ASSERT_TRUE(read(text)) << position();
    const int first = line_of("Second"), last = static_cast<int>(lines_of(text).size());
    const int data_lines = 11; // the second phase's lines that are not comments
    const std::string said = " => xx.pcr, line " + std::to_string(first) + ": WARNING: " + std::to_string(data_lines) +
                             " lines from here to line " + std::to_string(last) +
                             " are read by no record: a block more than its count (a phase beyond Nph?) is not part "
                             "of the run";
    const std::vector<std::string> m = messages();
    EXPECT_NE(std::find(m.begin(), m.end(), said), m.end()) << said << "\n" << ::testing::PrintToString(m);
    catch_messages();
    s.phases = {single_phase().text()};
    s.closing = "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n   10.0  100.0   1\n! the end\n";
    f.phases = s.text();
    ASSERT_TRUE(read(f.text())) << position();
    for (const std::string& m : messages()) EXPECT_EQ(m.find("read by no record"), std::string::npos) << m;
}

} // namespace
