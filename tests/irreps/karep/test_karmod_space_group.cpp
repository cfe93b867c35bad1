// The space group of a run: its generators from a symbol or a list, the
// inversion added to a centrosymmetric group, failures that reach the
// caller, and the coset table with its listing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "library/test_support.h"
#include "irreps/karep/test_irreps_support.h"

namespace {

using karep_proc::op_matrix;
namespace ktr = krsl_text_records;

struct generators_result {
    int num = 0, ngen = 0, ierr = -1;
    ktr::fixed_array1<op_matrix, 1, karep_proc::max_sg_generators> genera;
};

generators_result generators_of(const std::string& listing, std::string_view text, bool given,
                                std::optional<std::string_view> symbol = std::nullopt) {
    generators_result r;
    irreps_test::open_listing(listing);
    karep_proc::get_generatorsk(irreps_test::listing_unit, text, r.num, r.ngen, r.genera, r.ierr, given, symbol);
    irreps_test::close_listing();
    return r;
}

class KarmodSpaceGroup : public krsl_test::folder_test {};

// A symbol the library cannot build is an error of the caller, with the
// library's message, not a silent empty group.
TEST_F(KarmodSpaceGroup, BadSymbolReachesTheCaller) {
    const char* cases[] = {"Q 21 21 21", "999"};
    for (const char* text : cases) {
        const generators_result r = generators_of(path("bad.dvk"), text, false);
        EXPECT_EQ(r.ierr, 1) << text;
        EXPECT_TRUE(karep_proc::err_karep) << text;
        EXPECT_FALSE(karep_proc::err_karep_mess.blank()) << text;
        EXPECT_EQ(r.ngen, 0) << text;
    }
    const generators_result ok = generators_of(path("ok.dvk"), "P n m a", false);
    EXPECT_EQ(ok.ierr, 0);
    EXPECT_FALSE(karep_proc::err_karep);
}

TEST_F(KarmodSpaceGroup, BadGroupStopsTheRunWithTheMessage) {
    // The console lines (standard output, sent to the standard error that
    // the death test reads): what failed, the library's reason, the advice
    // (the GEN line of the input file); the same lines end the listing.
    const std::string listing = path("stop.dvk");
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            irreps_test::open_listing(listing);
            karep_proc::karep(irreps_test::listing_unit, krsl_math_3d::vec3_sp{0.0f, 0.0f, 0.0f}, 0, "GM",
                              "Q 21 21 21", 0, false);
        },
        ::testing::ExitedWithCode(1),
        "Generators of the Space group: Q 21 21 21 not determined!\n => [^\n]+\n => Give the generators of the group "
        "on a GEN line of the input file in place of its SPGR line");
    const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(listing));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], " => Generators of the Space group: Q 21 21 21 not determined!");
    EXPECT_EQ(lines.back(), " => Give the generators of the group on a GEN line of the input file in place of its SPGR line");
}

TEST_F(KarmodSpaceGroup, CentrosymmetricGroupsGetTheInversionLast) {
    struct row {
        const char* symbol;
        int generators; // from the library, before the inversion
        int tx, ty, tz; // translation of the inversion, 24ths
    };
    // P -1 and P m m m have the centre at the origin; F d -3 m in its first
    // origin choice has it at (1/8, 1/8, 1/8), the translation of -x,-y,-z
    // then being (1/4, 1/4, 1/4).
    const row cases[] = {{"P -1", 0, 0, 0, 0}, {"P m m m", 2, 0, 0, 0}, {"F d -3 m:1", -1, 6, 6, 6}};
    for (const row& c : cases) {
        const generators_result r = generators_of(path("c.dvk"), c.symbol, false);
        ASSERT_EQ(r.ierr, 0) << c.symbol;
        if (c.generators >= 0) {
            EXPECT_EQ(r.ngen, c.generators + 1) << c.symbol;
        }
        const op_matrix& inv = r.genera(r.ngen);
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) EXPECT_EQ(inv(i, j), i == j ? -1 : 0) << c.symbol;
        EXPECT_EQ(inv(1, 4), c.tx) << c.symbol;
        EXPECT_EQ(inv(2, 4), c.ty) << c.symbol;
        EXPECT_EQ(inv(3, 4), c.tz) << c.symbol;
    }
    const generators_result acentric = generators_of(path("a.dvk"), "P 21 21 21", false);
    for (int g = 1; g <= acentric.ngen; ++g) {
        const op_matrix& m = acentric.genera(g);
        EXPECT_NE(m(1, 1) + m(2, 2) + m(3, 3), -3) << "no inversion in an acentric group";
    }
}

TEST_F(KarmodSpaceGroup, GeneratorListsAndTheirListing) {
    // One generator without a separator, and a list with leading blanks.
    const generators_result one = generators_of(path("one.dvk"), "-x,-y,z+1/2", true);
    ASSERT_EQ(one.ierr, 0);
    EXPECT_EQ(one.ngen, 1);
    EXPECT_EQ(one.genera(1)(3, 4), 12);
    const generators_result two = generators_of(path("two.dvk"), "-x,-y,z+1/2;   -x,y,-z", true);
    ASSERT_EQ(two.ierr, 0);
    EXPECT_EQ(two.ngen, 2);
    // A generator text is cut to 30 characters: what follows is not read.
    const generators_result cut =
        generators_of(path("cut.dvk"), "x,-y,z+1/2;-x,-y,z+1/2" + std::string(19, ' ') + "+1/4", true);
    ASSERT_EQ(cut.ierr, 0);
    ASSERT_EQ(cut.ngen, 2);
    EXPECT_EQ(cut.genera(2)(3, 4), 12);
    const std::string text = krsl_test::slurp(path("two.dvk"));
    EXPECT_NE(text.find(" => Number of generators of space group:   2"), std::string::npos);
    EXPECT_NE(text.find(" GEN(1): "), std::string::npos);
    EXPECT_NE(text.find(" GEN(2): "), std::string::npos);
}

TEST_F(KarmodSpaceGroup, TooManyGeneratorTextsAreRefused) {
    const generators_result r = generators_of(path("many.dvk"), "x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;x,y,z",
                                              true);
    EXPECT_EQ(r.ierr, 1);
    EXPECT_NE(karep_proc::err_karep_mess.trimmed().find("8"), std::string::npos);
}

// The coset table of the standard setting of every group, built from its
// Hall symbol or from the table's standard generators, has one entry per
// rotation of its point group, and the listing one line per entry.
TEST_F(KarmodSpaceGroup, CosetTablesOfAllGroups) {
    for (int route = 0; route < 2; ++route) {
        for (int num = 1; num <= 230; ++num) {
            irreps_test::open_listing(path("cosets.dvk"));
            ktr::fixed_array1<int, 1, karep_proc::max_sg_generators> start;
            int ngen = 0, order = 0;
            karep_proc::op_table_type sup;
            const std::string text = std::to_string(num);
            if (route == 0)
                karep_proc::space_group(irreps_test::listing_unit, text, 0, start, ngen, order, sup, false);
            else
                karep_proc::space_group(irreps_test::listing_unit, text, 0, start, ngen, order, sup, false, text);
            irreps_test::close_listing();
            const int expected = karep_proc::spg.numops * (karep_proc::spg.centred == 1 ? 1 : 2);
            EXPECT_EQ(order, expected) << num << (route == 0 ? " (Hall symbol)" : " (standard generators)");
            const std::string listing = krsl_test::slurp(path("cosets.dvk"));
            EXPECT_NE(listing.find("  TRANSLATIONAL COSET REPRESENTATIVES OF SPACE GROUP: "), std::string::npos) << num;
            EXPECT_NE(listing.find(ktr::format("(a,i3,a)", " (", order, ")   ")), std::string::npos) << num;
        }
    }
}

TEST_F(KarmodSpaceGroup, KOnlyRunSkipsTheCosetListing) {
    irreps_test::open_listing(path("konly.dvk"));
    ktr::fixed_array1<int, 1, karep_proc::max_sg_generators> start;
    int ngen = 0, order = 0;
    karep_proc::op_table_type sup;
    karep_proc::space_group(irreps_test::listing_unit, "P 4/m m m", 1, start, ngen, order, sup, false);
    irreps_test::close_listing();
    EXPECT_EQ(order, 16);
    EXPECT_EQ(krsl_test::slurp(path("konly.dvk")).find("TRANSLATIONAL COSET"), std::string::npos);
}

} // namespace
