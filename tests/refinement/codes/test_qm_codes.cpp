// The refinement-code scheme: the split and merge of one code in single
// precision, the split of a run's codes (excluded patterns, suppressed
// phases, magnetic domains, helices, ianis, the seeding of valx, the
// capacity), automatic numbering and compaction, the merge back, the code
// lists and the structure-code check.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "codes/QM_Codes_Walk.h"
#include "refinement/codes_support.h"

namespace {

namespace qp = quelmark_params;
namespace qc = quelmark_codes;
namespace su = krsl_string_utilities;

using CodeScheme = quelmark_test::codes_test;

// ---- one code -----------------------------------------------------------------------------------

TEST(CodeSplit, NumberAndMultiplierInSinglePrecision) {
    struct row {
        float code;
        int number;
        float multiplier;
    };
    const row rows[] = {
        {0.0f, 0, 0.0f},        {11.0f, 1, 1.0f},       {-11.0f, 1, -1.0f},     {10.5f, 1, 0.5f},
        {10.0f, 1, 0.0f},       {1.0f, 0, 1.0f},        {-0.5f, 0, -0.5f},      {35.25f, 3, 5.25f},
        {9.9999f, 0, 9.9999f},  {-9.9999f, 0, -9.9999f},
        // 10.0001 is 10.000100135803... in single precision: the rest is
        // that of the float, not 1e-4.
        {10.0001f, 1, 0x1.a4p-14f}, {5001.0f, 500, 1.0f}, {-4999.5f, 499, -9.5f},
    };
    for (const row& r : rows) {
        const qc::split_code_type s = qc::split_code(r.code);
        EXPECT_EQ(s.number, r.number) << r.code;
        EXPECT_EQ(s.multiplier, r.multiplier) << r.code;
        EXPECT_EQ(qc::code_number(r.code), r.number) << r.code;
    }
    // A negative zero is a positive zero multiplier.
    const qc::split_code_type z = qc::split_code(-0.0f);
    EXPECT_EQ(z.number, 0);
    EXPECT_FALSE(std::signbit(z.multiplier));
}

TEST(CodeMerge, SignNumberAndTheAutomaticSwitch) {
    struct row {
        int number;
        float multiplier;
        bool automatic;
        float code;
    };
    const row rows[] = {
        {0, 1.0f, false, 0.0f},   {0, 1.0f, true, 1.0f},     {3, -0.5f, false, -30.5f}, {3, 0.0f, false, 30.0f},
        {3, -0.0f, true, 30.0f},  {0, -0.5f, true, -0.5f},   {0, 0.0005f, true, 0.0005f}, {12, 5.25f, false, 125.25f},
    };
    for (const row& r : rows) EXPECT_EQ(qc::merge_code(r.number, r.multiplier, r.automatic), r.code) << r.number;
    // A bare 0.0005 survives merge and split unchanged and names nothing.
    const qc::split_code_type s = qc::split_code(qc::merge_code(0, 0.0005f, true));
    EXPECT_EQ(s.number, 0);
    EXPECT_EQ(s.multiplier, 0.0005f);
}

// ---- the split of a run ----------------------------------------------------------------------------

TEST_F(CodeScheme, CapacityIsTheLastNumberAccepted) {
    patterns(1);
    qp::aglb(1, 1) = 5001.0f; // parameter 500 = maxparam
    qc::mod_codes();
    EXPECT_EQ(su::ierr_fmt, 0);
    EXPECT_EQ(qp::lglb(1, 1), 500);
    EXPECT_EQ(qc::maximum_lcode, 500);

    reset_model();
    patterns(1);
    qp::maxs = 7;
    qc::maximum_lcode = 33;
    qp::aglb(1, 1) = 11.0f;
    qp::aglb(2, 1) = 5011.0f; // parameter 501
    qp::aglb(3, 1) = 21.0f;
    qc::mod_codes();
    EXPECT_EQ(su::ierr_fmt, 100);
    ASSERT_EQ(su::mess_findfmt.nlines, 2);
    EXPECT_EQ(su::mess_findfmt.txt(1).view().substr(0, 53), "                        Error in a code:      5011.00");
    EXPECT_EQ(krsl_text_records::trim(su::mess_findfmt.txt(2).view()), "    The maximum number of parameters is:  500");
    // The walk stopped at the bad code: no renumbering, the later code unsplit.
    EXPECT_EQ(qc::maximum_lcode, 33);
    EXPECT_EQ(qp::maxs, 7);
    EXPECT_EQ(qp::lglb(1, 1), 1);
    EXPECT_EQ(qp::aglb(2, 1), 5011.0f);
    EXPECT_EQ(qp::aglb(3, 1), 21.0f);
}

// The line of a refused code that the reader read names the control file
// and the line within the 132 characters of a message line: a long name
// (a folder path before the code) is shortened from its left, and the
// line number and the code are kept whole.
TEST_F(CodeScheme, RefusedCodeNamesItsLineWithinAMessageLine) {
    struct row {
        std::string code; // the run's code, filenam
        const char* ends;
    };
    const row rows[] = {
        {"al2o3", " => al2o3.pcr, line 35: the code 5051.00"},
        {std::string(110, 'd') + "/al2o3", "/al2o3.pcr, line 35: the code 5051.00"},
        {std::string(300, 'e') + "/al2o3", "/al2o3.pcr, line 35: the code 5051.00"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.code.size());
        quelmark_inout::filenam = r.code;
        qc::refuse_code(5051.0f, 35);
        EXPECT_EQ(su::ierr_fmt, 100);
        ASSERT_EQ(su::mess_findfmt.nlines, 3);
        const std::string third = su::mess_findfmt.txt(3).trimmed();
        EXPECT_TRUE(third.starts_with(" => ")) << third;
        EXPECT_TRUE(third.ends_with(r.ends)) << third;
    }
    quelmark_inout::filenam.clear();
}

TEST_F(CodeScheme, CodeWithoutAnIntNumberIsRefusedLikeOnePastTheCapacity) {
    // Numbers of 2^31 and more, infinities and NaN have no int: before, the
    // conversion gave a negative number that passed the capacity check and
    // indexed valx far out of its range.
    const float codes[] = {2.2e10f, -1.0e12f, INFINITY, -INFINITY, NAN};
    for (float code : codes) {
        EXPECT_EQ(qc::code_number(code), std::numeric_limits<int>::max()) << code;
        reset_model();
        su::ierr_fmt = 0;
        patterns(1);
        qp::aglb(1, 1) = code;
        qc::mod_codes();
        EXPECT_EQ(su::ierr_fmt, 100) << code;
        ASSERT_EQ(su::mess_findfmt.nlines, 2) << code;
        EXPECT_EQ(su::mess_findfmt.txt(1).view().substr(0, 41), "                        Error in a code: ") << code;
        EXPECT_EQ(qp::lglb(1, 1), 0) << code;
        // Left merged, as read.
        if (std::isnan(code))
            EXPECT_TRUE(std::isnan(qp::aglb(1, 1)));
        else
            EXPECT_EQ(qp::aglb(1, 1), code);
    }
}

TEST_F(CodeScheme, BadAtomCodeLeavesThePhaseAndGoesOn) {
    patterns(1);
    const int p1 = phase(2);
    phase(1);
    qp::a(1, 1) = 9001.0f; // parameter 900
    qp::a(2, 1) = 11.0f;   // the second atom of phase 1: left merged
    qp::a(3, 1) = 21.0f;   // the atom of phase 2: split
    qp::aglb(1, 1) = 31.0f;
    qp::n_t(1) = 2;
    qc::mod_codes();
    EXPECT_EQ(su::ierr_fmt, 100);
    EXPECT_EQ(qp::ianis(p1), 1);
    EXPECT_EQ(qp::a(2, 1), 11.0f);
    EXPECT_EQ(qp::lp(3, 1), 2);
    EXPECT_EQ(qp::lglb(1, 1), 3);
}

TEST_F(CodeScheme, ExcludedPatternSwitchesAutomaticNumberingOn) {
    patterns(2);
    qp::affpat(2) = 0;
    const int iph = phase(0);
    qp::aglb(1, 1) = 11.0f;
    qp::glb(1, 1) = 0.25f;
    qp::aglb(1, 2) = 21.0f;
    qp::apar(iph, 6, 1) = 31.0f;
    qp::par(iph, 6, 1) = 5.4f;
    qp::maxs = 3;
    qc::mod_codes();
    EXPECT_TRUE(qp::automatic);
    EXPECT_TRUE(qp::code_splitted);
    EXPECT_EQ(qp::lglb(1, 2), 0);
    EXPECT_EQ(qp::aglb(1, 2), 0.0f);
    EXPECT_EQ(qp::lglb(1, 1), 1);
    EXPECT_EQ(qp::lpar(iph, 6, 1), 2); // 3 moved into the gap left by pattern 2
    EXPECT_EQ(qp::maxs, 2);
    EXPECT_EQ(qp::valx(2), 5.4f);
    EXPECT_EQ(qc::maximum_lcode, 3);
}

TEST_F(CodeScheme, RunWithoutParametersStaysWithout) {
    patterns(2);
    qp::affpat(2) = 0;
    qp::aglb(1, 1) = 1.0f; // a bare multiplier
    qc::mod_codes();
    EXPECT_EQ(qp::maxs, 0);
    EXPECT_FALSE(qp::automatic);
}

TEST_F(CodeScheme, PhaseWithoutContributionLosesItsAtomAndVectorCodes) {
    patterns(2);
    qp::affpat(2) = 0;
    const int iph = phase(1);
    qp::jcontr(iph, 1) = 0; // contributes only to the excluded pattern
    qp::nvk(iph) = 1;
    qp::a(1, 1) = 11.0f;
    qp::avk(iph, 1, 1) = 21.0f;
    qp::apar(iph, 1, 1) = 31.0f;
    // Its domain populations are no parameters either.
    qp::nph_magdom(iph) = 1;
    qp::magdom(1).n_domains = 2;
    qp::magdom(1).chiral = true;
    qp::magdom(1).population_code(1, 1) = 41.0f;
    qp::maxs = 4;
    qc::mod_codes();
    EXPECT_TRUE(qp::suppress(iph));
    EXPECT_EQ(qp::a(1, 1), 0.0f);
    EXPECT_EQ(qp::lp(1, 1), 0);
    EXPECT_EQ(qp::lvk(iph, 1, 1), 0);
    EXPECT_EQ(qp::magdom(1).population_number(1, 1), 0);
    EXPECT_EQ(qp::magdom(1).population_code(1, 1), 0.0f);
    EXPECT_EQ(qp::lpar(iph, 1, 1), 1); // kept, and renumbered from 3
}

TEST_F(CodeScheme, MagneticDomainsFixTheLastPopulation) {
    patterns(1);
    const int iph = phase(0, 1);
    qp::nph_magdom(iph) = 1;
    qp::magdom_type& md = qp::magdom(1);
    md.n_domains = 3;
    for (int d = 1; d <= 3; ++d) {
        md.population_code(1, d) = 10.0f * static_cast<float>(d) + 1.0f; // 11, 21, 31
        md.population_code(2, d) = 40.0f + 10.0f * static_cast<float>(d) + 1.0f;
    }
    qc::mod_codes();
    EXPECT_EQ(md.population_number(1, 1), 1);
    EXPECT_EQ(md.population_number(1, 2), 2);
    EXPECT_EQ(md.population_number(1, 3), 0);
    EXPECT_EQ(md.population_code(1, 3), 0.0f);
    for (int d = 1; d <= 3; ++d) EXPECT_EQ(md.population_code(2, d), 0.0f) << d;

    // With chirality only the chiral population of the last domain is fixed.
    md.chiral = true;
    for (int d = 1; d <= 3; ++d) {
        md.population_code(1, d) = 10.0f * static_cast<float>(d) + 1.0f;
        md.population_code(2, d) = 40.0f + 10.0f * static_cast<float>(d) + 1.0f; // 51, 61, 71
        md.population_number(1, d) = md.population_number(2, d) = 0;
    }
    qc::mod_codes();
    EXPECT_EQ(md.population_number(1, 3), 3);
    EXPECT_EQ(md.population_number(2, 2), 6);
    EXPECT_EQ(md.population_number(2, 3), 0);
    EXPECT_EQ(md.population_code(2, 3), 0.0f);
}

TEST_F(CodeScheme, ValxTakesTheFirstPositiveHolder) {
    patterns(1);
    const int iph = phase(1);
    qp::a(1, 1) = -11.0f; // negative: never seeds
    qp::xl(1, 1) = 0.1f;
    qp::apar(iph, 1, 1) = 11.0f;
    qp::par(iph, 1, 1) = 2.5f;
    qp::aglb(1, 1) = 11.0f;
    qp::glb(1, 1) = 7.0f;
    qp::a(1, 2) = -21.0f; // the only holder of 2, negative
    qp::xl(1, 2) = 0.3f;
    qp::maxs = 2;
    qc::mod_codes();
    EXPECT_EQ(qp::valx(1), 2.5f);
    EXPECT_EQ(qp::valx(2), 0.0f);
    EXPECT_EQ(qp::a(1, 1), -1.0f);
}

TEST_F(CodeScheme, AnisotropyKindOfAPhase) {
    patterns(1);
    struct row {
        int jbt, n_t;
        float value9;
        int ianis;
    };
    const row rows[] = {{0, 0, 0.0f, 0}, {0, 2, 0.0f, 1}, {0, 0, 0.5f, 2}, {4, 0, 0.5f, 1},
                        {0, 4, 0.5f, 3}, {-4, 0, 0.0f, 1}};
    for (const row& r : rows) {
        reset_model();
        patterns(1);
        const int iph = phase(1, r.jbt);
        qp::n_t(1) = r.n_t;
        qp::xl(1, 9) = r.value9;
        qc::mod_codes();
        EXPECT_EQ(qp::ianis(iph), r.ianis) << r.jbt << " " << r.n_t;
    }
    // A profile-matching phase keeps its ianis, but its atom codes are split too.
    reset_model();
    patterns(1);
    const int iph = phase(1, 2);
    qp::ianis(iph) = 5;
    qp::a(1, 1) = 11.0f;
    qc::mod_codes();
    EXPECT_EQ(qp::ianis(iph), 5);
    EXPECT_EQ(qp::lp(1, 1), 1);
    EXPECT_EQ(qp::a(1, 1), 1.0f);
}

class HelixCodes : public quelmark_test::codes_test {
protected:
    void SetUp() override {
        codes_test::SetUp();
        patterns(1);
        qp::atext(1) = "Fe1";
        for (int k = 9; k <= 11; ++k) qp::par(1, k, 1) = 90.0f;
        catch_messages();
    }
    int helix(int jbt, std::array<float, 6> v, int refined, int hel = 1) {
        const int iph = phase(1, jbt);
        qp::jhelix(iph) = hel;
        for (int k = 0; k < 6; ++k) qp::xl(1, 6 + k) = v[static_cast<std::size_t>(k)];
        qp::a(1, refined) = 11.0f;
        qp::a(1, 10) = qp::a(1, 11) = 21.0f;
        qp::maxs = 2;
        qc::mod_codes();
        return iph;
    }
};

TEST_F(HelixCodes, ImaginaryPartPerpendicularToTheRealPart) {
    helix(1, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 9.0f}, 8);
    EXPECT_FLOAT_EQ(qp::xl(1, 11), -14.0f / 3.0f);
    EXPECT_EQ(qp::lp(1, 11), 0);
    EXPECT_EQ(qp::a(1, 11), 0.0f);
    EXPECT_TRUE(messages().empty());
}

TEST_F(HelixCodes, RealSpaceHelixIsLeftAlone) {
    // Hel = 2: values 6 .. 10 are Mr, Mi, Chi, Phi, Theta, not components.
    helix(1, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 9.0f}, 8, 2);
    EXPECT_EQ(qp::xl(1, 11), 9.0f);
    EXPECT_EQ(qp::lp(1, 11), 2);
}

TEST_F(HelixCodes, ZeroDenominatorIsReportedAndTheValueKept) {
    helix(1, {1.0f, 2.0f, 0.0f, 4.0f, 5.0f, 9.0f}, 8);
    EXPECT_EQ(qp::xl(1, 11), 9.0f);
    const std::vector<std::string> m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].find("Inconsistent helix of atom Fe1 (phase 1)"), std::string::npos) << m[0];
    EXPECT_NE(m[0].find("value 11 is left at"), std::string::npos) << m[0];
}

TEST_F(HelixCodes, SphericalPartsNinetyDegreesApartTakeTheArcCosine) {
    // |theta_R - theta_I| = 90 exactly: the cosine is 1 up to rounding.
    helix(-1, {2.0f, 30.0f, 60.0f, 1.0f, 0.0f, 150.0f}, 7);
    EXPECT_NEAR(qp::xl(1, 10), 30.0f, 0.05f);
    EXPECT_EQ(qp::xl(1, 11), 150.0f);
    EXPECT_EQ(qp::lp(1, 10), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(HelixCodes, SphericalPartsFarApartAreTurned) {
    helix(-1, {2.0f, 30.0f, 10.0f, 1.0f, 5.0f, 120.0f}, 7);
    EXPECT_EQ(qp::xl(1, 11), 100.0f);
    EXPECT_EQ(qp::xl(1, 10), 30.0f);
}

TEST_F(HelixCodes, CosineOutsideItsRangeIsReportedAndTheValueKept) {
    // -cot(10) cot(20) = -15.6: no angle; before, acos put a NaN here.
    helix(-1, {2.0f, 30.0f, 10.0f, 1.0f, 5.0f, 20.0f}, 7);
    EXPECT_EQ(qp::xl(1, 10), 5.0f);
    EXPECT_FALSE(std::isnan(qp::xl(1, 10)));
    const std::vector<std::string> m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].find("is not the cosine of an angle; value 10 is left at"), std::string::npos) << m[0];
}

// ---- automatic numbering ----------------------------------------------------------------------------

// Split codes on the pattern values of pattern 1 (number, multiplier, value).
struct split_value {
    int number;
    float multiplier;
    float value;
};
void set_globals(const std::vector<split_value>& v) {
    for (std::size_t k = 0; k < v.size(); ++k) {
        const int i = static_cast<int>(k) + 1;
        qp::lglb(i, 1) = v[k].number;
        qp::aglb(i, 1) = v[k].multiplier;
        qp::glb(i, 1) = v[k].value;
    }
}

TEST_F(CodeScheme, AutomaticNumberingFillsTheGapsAndCompacts) {
    struct row {
        const char* name;
        int maxcode;
        std::vector<split_value> before;
        std::vector<int> numbers;      // afterwards
        std::vector<float> multipliers; // afterwards
        int maxs;
    };
    const std::vector<row> rows = {
        {"numbers 1 and 10", 10, {{1, 1, 0.5f}, {10, 1, 3.0f}, {10, 0.5f, 4.0f}}, {1, 2, 2}, {1, 1, 0.5f}, 2},
        {"numbers 1 3 5 and one new", 5, {{1, 1, 1}, {3, 1, 3}, {5, 1, 5}, {0, 1, 9}}, {1, 3, 4, 2}, {1, 1, 1, 1}, 4},
        {"no gap, three new", 2, {{1, 1, 1}, {2, 1, 2}, {0, 1, 7}, {0, -3, 8}, {0, 2.5f, 9}}, {1, 2, 3, 4, 5},
         {1, 1, 1, -2, 1.5f}, 5},
        {"nothing numbered yet", 0, {{0, 1, 1}, {0, 0.001f, 2}, {0, 1.5f, 3}}, {1, 0, 2}, {1, 0.001f, 0.5f}, 2},
        {"number carried only with multiplier 0", 4, {{1, 1, 1}, {4, 0, 6}}, {1, 2}, {1, 0}, 2},
    };
    for (const row& r : rows) {
        reset_model();
        patterns(1);
        qp::valx.fill(0.0f);
        set_globals(r.before);
        qc::modify_codes(r.maxcode);
        EXPECT_EQ(su::ierr_fmt, 0) << r.name;
        for (std::size_t k = 0; k < r.numbers.size(); ++k) {
            const int i = static_cast<int>(k) + 1;
            EXPECT_EQ(qp::lglb(i, 1), r.numbers[k]) << r.name << " value " << i;
            EXPECT_EQ(qp::aglb(i, 1), r.multipliers[k]) << r.name << " value " << i;
        }
        EXPECT_EQ(qp::maxs, r.maxs) << r.name;
    }
}

TEST_F(CodeScheme, MovedAndNewNumbersTakeTheirValues) {
    patterns(1);
    set_globals({{1, 1, 0.5f}, {10, 1, 3.0f}, {10, 0.5f, 4.0f}});
    qc::modify_codes(10);
    EXPECT_EQ(qp::valx(2), 4.0f); // the last positive holder of 10
    // A number carried only with multiplier 0 keeps the valx of its new number.
    reset_model();
    patterns(1);
    qp::valx.fill(0.0f);
    qp::valx(2) = -1.0f;
    set_globals({{1, 1, 1}, {4, 0, 6}});
    qc::modify_codes(4);
    EXPECT_EQ(qp::valx(2), -1.0f);
    // A new holder gives its value whatever the sign of its multiplier.
    reset_model();
    patterns(1);
    set_globals({{0, -1, 6.5f}});
    qc::modify_codes(0);
    EXPECT_EQ(qp::valx(1), 6.5f);
}

TEST_F(CodeScheme, NumberingOrderGlobalsPhaseValuesVectorsDomainsAtoms) {
    patterns(2);
    const int iph = phase(1, 1);
    qp::nvk(iph) = 1;
    qp::nph_magdom(iph) = 1;
    qp::magdom(1).n_domains = 1;
    qp::a(1, 3) = 1.0f;
    qp::magdom(1).population_code(2, 1) = 1.0f;
    qp::avk(iph, 1, 2) = 1.0f;
    qp::apar(iph, 5, 2) = 1.0f;
    qp::apar(iph, 5, 1) = 1.0f;
    qp::aglb(7, 2) = 1.0f;
    qc::modify_codes(0);
    EXPECT_EQ(qp::lglb(7, 2), 1);
    EXPECT_EQ(qp::lpar(iph, 5, 1), 2);
    EXPECT_EQ(qp::lpar(iph, 5, 2), 3);
    EXPECT_EQ(qp::lvk(iph, 1, 2), 4);
    EXPECT_EQ(qp::magdom(1).population_number(2, 1), 5);
    EXPECT_EQ(qp::lp(1, 3), 6);
    EXPECT_EQ(qp::maxs, 6);
}

TEST_F(CodeScheme, NewNumbersBeyondTheCapacityAreRefused) {
    patterns(1);
    qp::maxparam = 3;
    set_globals({{1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {0, 1, 4}});
    qp::maxs = 3;
    qp::automatic = true;
    qp::aglb(1, 1) = 11.0f;
    qp::aglb(2, 1) = 21.0f;
    qp::aglb(3, 1) = 31.0f;
    qc::mod_codes();
    EXPECT_EQ(su::ierr_fmt, 100);
    ASSERT_EQ(su::mess_findfmt.nlines, 2);
    EXPECT_EQ(krsl_text_records::trim(su::mess_findfmt.txt(2).view()), "    The maximum number of parameters is:    3");
    EXPECT_EQ(qp::lglb(4, 1), 0);
    EXPECT_EQ(qp::maxs, 3);
}

// ---- merge, lists, structure codes -------------------------------------------------------------------

TEST_F(CodeScheme, RestoreMergesEveryFamily) {
    patterns(1);
    const int iph = phase(1, 1);
    qp::nvk(iph) = 1;
    qp::nph_magdom(iph) = 1;
    qp::magdom(1).n_domains = 2;
    qp::magdom(1).chiral = true;
    qp::a(1, 4) = 21.5f;
    qp::avk(iph, 1, 3) = -31.0f;
    qp::magdom(1).population_code(2, 1) = 41.0f;
    qp::apar(iph, 1800, 1) = 51.0f;
    qp::aglb(400, 1) = 60.25f;
    qp::aglb(1, 1) = 0.5f; // bare multiplier, automatic off: dropped
    qp::maxs = 6;
    qc::mod_codes();
    EXPECT_TRUE(qp::code_splitted);
    qc::restore_codes();
    EXPECT_FALSE(qp::code_splitted);
    EXPECT_EQ(qp::a(1, 4), 21.5f);
    EXPECT_EQ(qp::avk(iph, 1, 3), -31.0f);
    EXPECT_EQ(qp::magdom(1).population_code(2, 1), 41.0f);
    EXPECT_EQ(qp::apar(iph, 1800, 1), 51.0f);
    EXPECT_EQ(qp::aglb(400, 1), 60.25f);
    EXPECT_EQ(qp::aglb(1, 1), 0.0f);
}

TEST_F(CodeScheme, CodeListInTheCanonicalOrder) {
    patterns(1);
    const int iph = phase(2);
    qp::a(2, 80) = 71.0f;
    qp::apar(iph, 1, 1) = 30.0f;
    qp::aglb(400, 1) = -91.0f;
    krsl_text_records::array1<int> list("list");
    int n = 0;
    qc::get_n_codes(n, list);
    EXPECT_EQ(n, 2360);
    EXPECT_EQ(list.lbound(), 1);
    EXPECT_EQ(list.ubound(), 2360);
    EXPECT_EQ(list(160), 7);  // the atoms first
    EXPECT_EQ(list(161), 3);  // then the phase's values
    EXPECT_EQ(list(2360), 9); // the pattern's values last
    int maxcode = -1;
    EXPECT_EQ(qc::get_code_max(maxcode), 9);
    EXPECT_EQ(maxcode, 9);

    // A second call replaces the list; vectors and domains count.
    qp::nvk(iph) = 2;
    qp::nph_magdom(iph) = 1;
    qp::magdom(1).n_domains = 3;
    qp::magdom(1).population_code(2, 3) = 121.0f;
    qc::get_n_codes(n, list);
    EXPECT_EQ(n, 2360 + 6 + 6);
    EXPECT_EQ(list.ubound(), n);
    EXPECT_EQ(list(160 + 6 + 6), 12); // kind 2 of the third domain
}

TEST_F(CodeScheme, StructureCodesMarkPhasesComputedOnce) {
    patterns(1);
    const int refined = phase(1);
    const int modes = phase(0, 6);
    const int modes_beyond = phase(0, 6);
    const int empty = phase(0);
    qp::lp(1, 2) = 4;
    for (int iph : {modes, modes_beyond}) qp::ifurt(iph) = 3;
    qp::lpar(modes, 112, 1) = 5;
    qp::lpar(modes_beyond, 113, 1) = 6;
    qc::check_structure_codes();
    EXPECT_FALSE(qp::stfac_nref(refined));
    EXPECT_FALSE(qp::stfac_nref(modes));
    EXPECT_TRUE(qp::stfac_nref(modes_beyond));
    EXPECT_TRUE(qp::stfac_nref(empty));
    // The check never clears the mark.
    qp::stfac_nref(refined) = true;
    qc::check_structure_codes();
    EXPECT_TRUE(qp::stfac_nref(refined));
}

TEST_F(CodeScheme, CodeBeyondTheCapacityStopsTheRun) {
    // The split inside the run set-up refuses the code; the run stops with
    // its two lines and never reaches the refinement.
    namespace qs = quelmark_sub;
    quelmark_inout::filenam = "xx";
    quelmark_inout::filedat(1) = "xx";
    write("xx.pcr", "COMM a control file\n");
    qs::run_stages = qs::run_stages_type{};
    bool refined = false;
    EXPECT_EXIT(
        {
            catch_messages();
            qs::run_stages.read_pcr = [] {
                qp::n_patt = 1;
                qp::affpat(1) = 1;
                qp::maxparam = 500;
                qp::aglb(1, 1) = 6001.0f;
            };
            qs::run_stages.write_out = [] { qc::mod_codes(); };
            qs::run_stages.iterate = [&](int&, int) { refined = true; };
            qs::quelmark(0);
            std::exit(refined ? 2 : 0);
        },
        ::testing::ExitedWithCode(1), "");
    const std::vector<std::string> m = file_lines("messages.txt");
    ASSERT_GE(m.size(), 4u);
    EXPECT_EQ(m[m.size() - 4], " =>  Error during treating the content of the PCR file:");
    EXPECT_EQ(krsl_text_records::trim(m[m.size() - 3]), " =>                         Error in a code:      6001.00");
    EXPECT_EQ(krsl_text_records::trim(m[m.size() - 2]), " =>     The maximum number of parameters is:  500");
    EXPECT_EQ(m.back(), " =>  Program interrupted");
}

} // namespace
