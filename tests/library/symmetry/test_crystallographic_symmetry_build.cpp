// krsl_crystallographic_symmetry: the space-group constructor set_spacegroup
// (every setting of the settings table by number, symbol, Hall symbol,
// standard generators and generators, compared with cctbx), the comparison
// of groups, the generator check and the Wyckoff orbits of the settings
// (compared with cctbx's orbits of the Wyckoff positions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"
#include "library/test_crystallographic_symmetry_groups.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
namespace symtab = krsl_symmetry_tables;
using symm::vec3_sp;

struct build_result {
    symm::space_group_type g;
    bool error = false;
    std::string message;
};

build_result build(const std::string& text, std::optional<std::string_view> mode = std::nullopt,
                   const std::vector<std::string>* gen = nullptr, bool force_hall = false) {
    build_result b;
    if (gen)
        symm::set_spacegroup(text, b.g, *gen, static_cast<int>(gen->size()), mode, force_hall);
    else
        symm::set_spacegroup(text, b.g, std::nullopt, std::nullopt, mode, force_hall);
    b.error = symm::err_symm;
    b.message = symm::err_symm_mess.trimmed();
    return b;
}

// The fixture group of a row, checked against a built group: operators (one
// translation coset per rotation), order, lattice points and centre.
void expect_row_group(const symm::space_group_type& g, long row, const std::string& where) {
    const krsl_test::expected_group& e = krsl_test::expected().at(static_cast<std::size_t>(row - 1));
    ASSERT_EQ(e.row, row);
    EXPECT_EQ(g.multiplicity, e.order) << where;
    EXPECT_EQ(g.num_lat, e.nlat) << where;
    EXPECT_EQ(g.lattice_letter.trimmed(), e.centring) << where;
    EXPECT_EQ(krsl_test::cosets(g, where), e.ops) << where;
    // The centring code follows the operators: the inversion at the origin
    // whenever the group has it.
    EXPECT_EQ(g.centred, e.centric ? (e.origin_centric ? 2 : 0) : 1) << where;
    // Operator 1 is the identity; the texts are those of the operators.
    ASSERT_GE(g.multiplicity, 1) << where;
    EXPECT_EQ(g.op_symbols(1).trimmed(), "x,y,z") << where;
    for (long k = 1; k <= g.multiplicity; ++k) {
        std::string t(50, ' ');
        symm::get_symsymbi(g.operators(k).rot, g.operators(k).tr, t);
        EXPECT_EQ(g.op_symbols(k).trimmed(), krsl_text_records::trim(t)) << where << " operator " << k;
    }
}

// The identity fields copied from a row.
void expect_row_identity(const symm::space_group_type& g, long row, const std::string& where) {
    const symtab::spgr_info_type& info = symtab::spgr_info(row);
    EXPECT_EQ(g.numspg, info.number) << where;
    EXPECT_EQ(krsl_string_utilities::u_case(g.hm_symbol.trimmed()), info.hm_symbol.trimmed()) << where;
    EXPECT_EQ(g.hall_symbol.trimmed(), info.hall_symbol.trimmed()) << where;
    EXPECT_EQ(g.setting_choice.trimmed(), info.setting_choice.trimmed()) << where;
    EXPECT_EQ(g.laue.trimmed(), symtab::laue_class(info.laue_index).trimmed()) << where;
    EXPECT_EQ(g.pg.trimmed(), symtab::point_group(info.pg_index).trimmed()) << where;
    for (long i = 1; i <= 3; ++i) {
        EXPECT_FLOAT_EQ(g.asym_unit(i, 1), static_cast<float>(info.asym_unit(i)) / 24.0f) << where;
        EXPECT_FLOAT_EQ(g.asym_unit(i, 2), static_cast<float>(info.asym_unit(i + 3)) / 24.0f) << where;
    }
}

long first_row_with_hm(const std::string& hm) {
    for (long r = 1; r <= symtab::num_spgr_info; ++r)
        if (symtab::spgr_info(r).hm_symbol.trimmed() == hm) return r;
    return -1;
}

long first_row_with_hall(const std::string& hall) {
    for (long r = 1; r <= symtab::num_spgr_info; ++r)
        if (symtab::spgr_info(r).hall_symbol.trimmed() == hall) return r;
    return -1;
}

// ---- every setting of the table ----------------------------------------------------------------

// A symbol of International Tables typed without its blanks (the way most
// papers print it) is refused, naming the symbol it stands for, rather than
// read as a Hall symbol (before, "Ia-3d" built a trigonal group of 12
// operators and "P1" a group of no number); a compact text that stands for
// no symbol keeps the plain message.
TEST(SetSpaceGroup, SymbolWithoutBlanksIsNamedWithItsSpacedSymbol) {
    const krsl_test::keep_symmetry_state keep;
    const struct {
        const char* given;
        const char* spaced;
    } rows[] = {{"Pnma", "P n m a"}, {"P21/c", "P 21/c"}, {"p21/c", "P 21/c"}, {"P63/mmc", "P 63/m m c"},
                {"R-3c", "R -3 c"},  {"F-43m", "F -4 3 m"}, {"Ia-3d", "I a -3 d"}, {"P1", "P 1"},
                // Settings of the table that are no standard symbol: the
                // Hall route had built a group of 8 operators of "Pbnm"'s
                // neighbours, of 4 of "Am2a" and of 3 of "Pm3".
                {"Pbnm", "P b n m"}, {"Am2a", "A m 2 a"}, {"Pm3", "P m 3"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.given);
        const build_result b = build(r.given);
        EXPECT_TRUE(b.error);
        EXPECT_EQ(b.message, std::string(" The Hermann-Mauguin symbol \"") + r.given +
                                 "\" was not recognised: a symbol is written with a blank between its parts, \"" +
                                 r.spaced + "\"");
    }
    // A text without blanks that no symbol of the tables is written as is
    // no Hall symbol either (a blank follows the lattice of one).
    const build_result none = build("Pqrs");
    EXPECT_TRUE(none.error);
    EXPECT_EQ(none.message, " The Hermann-Mauguin symbol \"Pqrs\" was not recognised: a symbol is written with a blank "
                            "between its parts (\"P n m a\", \"P 21/c\")");
    // The symbol of every setting of the table, written without its blanks,
    // builds no group: before, the Hall route built a wrong group of 127 of
    // them ("I a -3 d" as one of 12 operators) and refused the others with
    // the message of an invalid Hall symbol.
    symtab::set_spgr_info();
    for (long row = 1; row <= symtab::num_spgr_info; ++row) {
        std::string compact;
        for (const char c : std::string(symtab::spgr_info(row).hm_symbol.view()))
            if (c != ' ') compact += c;
        SCOPED_TRACE(compact);
        const build_result b = build(compact);
        EXPECT_TRUE(b.error);
        EXPECT_NE(b.message.find("a symbol is written with a blank between its parts"), std::string::npos) << b.message;
    }
}

// A symbol that is neither a Hermann-Mauguin symbol of the table nor a
// valid Hall symbol is reported as an unrecognised Hermann-Mauguin symbol;
// a symbol asked for as a Hall symbol keeps the message of the Hall route.
TEST(SetSpaceGroup, UnrecognisedSymbolIsNamedAsAHermannMauguinSymbol) {
    const krsl_test::keep_symmetry_state keep;
    const build_result b = build("P 2/q 2 2");
    EXPECT_TRUE(b.error);
    EXPECT_EQ(b.message.rfind(" The Hermann-Mauguin symbol \"P 2/q 2 2\" was not recognised (nor read as a Hall symbol:", 0),
              0u)
        << b.message;
    // A text that the Hall route passes over without a reason of its own
    // (an atom line read as the group): no empty reason after a colon.
    const build_result a = build("Al AL 0.0000");
    EXPECT_TRUE(a.error);
    EXPECT_EQ(a.message, " The Hermann-Mauguin symbol \"Al AL 0.0000\" was not recognised (nor read as a Hall symbol)");
    const build_result h = build("P 2q", "HAL");
    EXPECT_TRUE(h.error);
    EXPECT_EQ(h.message, " Invalid character in the Hall symbol: Q");
}

TEST(SetSpaceGroup, EverySettingByItsHallSymbol) {
    const krsl_test::keep_symmetry_state keep;
    symtab::set_spgr_info();
    for (long row = 1; row <= symtab::num_spgr_info; ++row) {
        const std::string hall = symtab::spgr_info(row).hall_symbol.trimmed();
        const std::string where = "row " + std::to_string(row) + " " + hall;
        // A text that is a Hermann-Mauguin symbol as well ("P 2", the Hall
        // symbol of P 1 1 2) is read as that symbol without a mode.
        const bool also_hm = first_row_with_hm(krsl_string_utilities::u_case(hall)) >= 1;
        for (bool with_mode : {true, false}) {
            if (!with_mode && also_hm) continue;
            const build_result b = with_mode ? build(hall, "HAL") : build(hall);
            ASSERT_FALSE(b.error) << where << ": " << b.message;
            expect_row_group(b.g, row, where);
            // Two rows may share a Hall symbol (a full and a short monoclinic
            // symbol): the first is found.
            expect_row_identity(b.g, first_row_with_hall(hall), where);
            EXPECT_EQ(b.g.setting_type.trimmed(), "Generated from Hall symbol") << where;
        }
    }
}

TEST(SetSpaceGroup, EverySettingByItsHermannMauguinSymbol) {
    const krsl_test::keep_symmetry_state keep;
    symtab::set_spgr_info();
    for (long row = 1; row <= symtab::num_spgr_info; ++row) {
        const std::string hm = symtab::spgr_info(row).hm_symbol.trimmed();
        const long first = first_row_with_hm(hm);
        const std::string where = "row " + std::to_string(row) + " " + hm;
        for (bool force : {false, true}) {
            const build_result b = build(hm, std::nullopt, nullptr, force);
            ASSERT_FALSE(b.error) << where << ": " << b.message;
            expect_row_group(b.g, first, where);
            expect_row_identity(b.g, first, where);
        }
        // Explicit mode, the symbol in the case a user writes it.
        const build_result c = build(krsl_string_utilities::l_case(hm), "hms");
        ASSERT_FALSE(c.error) << where << ": " << c.message;
        expect_row_group(c.g, first, where);
    }
}

TEST(SetSpaceGroup, EverySettingThatANumberNames) {
    const krsl_test::keep_symmetry_state keep;
    symtab::set_spgr_info();
    // Each row whose setting code is the first of its number with that code
    // is named by "number:code"; a number alone names its standard row.
    int named = 0;
    for (long row = 1; row <= symtab::num_spgr_info; ++row) {
        const symtab::spgr_info_type& info = symtab::spgr_info(row);
        const std::string code = info.setting_choice.trimmed();
        std::string text = std::to_string(info.number);
        if (!code.empty()) {
            bool first = true;
            for (long r = 1; r < row; ++r)
                if (symtab::spgr_info(r).number == info.number && symtab::spgr_info(r).setting_choice.trimmed() == code)
                    first = false;
            if (!first) continue;
            text += ":" + code;
        } else {
            bool earlier = false;
            for (long r = 1; r < row; ++r) earlier = earlier || symtab::spgr_info(r).number == info.number;
            if (earlier) continue;  // rows without a code after the first: by symbol only
        }
        const std::string where = "row " + std::to_string(row) + " by " + text;
        const build_result b = build(text);
        ASSERT_FALSE(b.error) << where << ": " << b.message;
        expect_row_group(b.g, row, where);
        expect_row_identity(b.g, row, where);
        ++named;
    }
    EXPECT_GT(named, 480);
    // The number alone: origin choice 2, hexagonal axes, else the first row.
    for (int n = 1; n <= 230; ++n) {
        long first = -1;
        for (long r = 1; r <= symtab::num_spgr_info && first < 0; ++r)
            if (symtab::spgr_info(r).number == n) first = r;
        const long want = symtab::spgr_info(first).hm_symbol.trimmed().find(':') != std::string::npos ? first + 1 : first;
        const build_result b = build(std::to_string(n));
        ASSERT_FALSE(b.error) << n << ": " << b.message;
        expect_row_group(b.g, want, "number " + std::to_string(n));
    }
}

TEST(SetSpaceGroup, StandardGeneratorsBuildTheStandardSettings) {
    const krsl_test::keep_symmetry_state keep;
    symtab::set_spgr_info();
    for (int n = 1; n <= 230; ++n) {
        const build_result by_number = build(std::to_string(n), "ITC");
        const build_result by_hall = build(std::to_string(n));
        ASSERT_FALSE(by_number.error) << n << ": " << by_number.message;
        EXPECT_EQ(by_number.g.numspg, n);
        EXPECT_EQ(by_number.g.setting_type.trimmed(), "Generated from explicit IT generators") << n;
        EXPECT_EQ(krsl_test::cosets(by_number.g, "ITC"), krsl_test::cosets(by_hall.g, "HAL")) << n;
        EXPECT_EQ(by_number.g.hm_symbol, by_hall.g.hm_symbol) << n;
        EXPECT_EQ(by_number.g.multiplicity, by_hall.g.multiplicity) << n;
    }
}

// A group given by all its operator texts is named as the setting it is.
TEST(SetSpaceGroup, GroupsFromGeneratorsAreIdentified) {
    const krsl_test::keep_symmetry_state keep;
    symtab::set_spgr_info();
    const auto& fixture = krsl_test::expected();
    for (long row = 1; row <= symtab::num_spgr_info; ++row) {
        const std::string hall = symtab::spgr_info(row).hall_symbol.trimmed();
        const std::string where = "row " + std::to_string(row) + " " + hall;
        const build_result h = build(hall, "HAL");
        ASSERT_FALSE(h.error) << where;
        std::vector<std::string> ops;
        for (long k = 1; k <= h.g.multiplicity; ++k) ops.push_back(h.g.op_symbols(k).trimmed());
        // Reversed, so that nothing of the order of the built group helps.
        std::reverse(ops.begin(), ops.end());
        const build_result b = build("", "GEN", &ops);
        ASSERT_FALSE(b.error) << where << ": " << b.message;
        EXPECT_EQ(krsl_test::cosets(b.g, where), fixture[static_cast<std::size_t>(row - 1)].ops) << where;
        // The first row with the same operators (lattice and cosets).
        long same = -1;
        for (long r = 1; r <= row && same < 0; ++r) {
            const auto& e = fixture[static_cast<std::size_t>(r - 1)];
            const auto& f = fixture[static_cast<std::size_t>(row - 1)];
            std::vector<krsl_test::tw3> a = e.lattice, c = f.lattice;
            std::sort(a.begin(), a.end());
            std::sort(c.begin(), c.end());
            if (e.ops == f.ops && a == c) same = r;
        }
        ASSERT_GE(same, 1);
        EXPECT_EQ(b.g.setting_type.trimmed(), "Tabulated Setting") << where;
        expect_row_identity(b.g, same, where);
    }
}

// ---- the worked examples --------------------------------------------------------------------------

struct example {
    const char* text;
    const char* mode;  // nullptr: no mode
    int number;        // 0: failure expected
    const char* hm;    // the printed symbol, or the message of the failure
    int centred;
    int multiplicity;
};

TEST(SetSpaceGroup, NumbersSymbolsAndSettings) {
    const krsl_test::keep_symmetry_state keep;
    const example cases[] = {
        {"62", nullptr, 62, "P n m a", 2, 8},
        {"48", nullptr, 48, "P n n n", 2, 8},
        {"48:1", nullptr, 48, "P n n n:1", 0, 8},
        {"48:2", nullptr, 48, "P n n n", 2, 8},
        {"146", nullptr, 146, "R 3", 1, 9},
        {"146:2", nullptr, 146, "R 3:R", 1, 3},
        {"146:1", nullptr, 146, "R 3", 1, 9},
        {"146:R", nullptr, 146, "R 3:R", 1, 3},
        // A setting letter is read as such: H is the hexagonal setting.
        {"146:H", nullptr, 146, "R 3", 1, 9},
        {"146:h", nullptr, 146, "R 3", 1, 9},
        {"146", "ITC", 146, "R 3", 1, 9},
        {"14:c1", nullptr, 14, "P 1 1 21/a", 2, 4},
        {"62:cab", nullptr, 62, "P b n m", 2, 8},
        {"68:1bca", nullptr, 68, "B b c b:1", 0, 16},
        {"P n m a", nullptr, 62, "P n m a", 2, 8},
        {"p n m a", "HMS", 62, "P n m a", 2, 8},
        {"P n m 21", nullptr, 31, "P n m 21", 1, 4},
        {"-P 2ac 2n", nullptr, 62, "P n m a", 2, 8},
        {"-p 2ac 2n", "hal", 62, "P n m a", 2, 8},
        {"F d -3 m", nullptr, 227, "F d -3 m", 2, 192},
        {"F d -3 m:1", nullptr, 227, "F d -3 m:1", 0, 192},
        {"R -3 c:R", nullptr, 167, "R -3 c:R", 2, 12},
        {"P 21/c", "ITC", 14, "P 21/c", 2, 4},
        // A symbol with the setting code of a row that the table spells
        // without it builds that row.
        {"R 3:H", nullptr, 146, "R 3", 1, 9},
        {"r -3 m:h", nullptr, 166, "R -3 m", 2, 36},
        {"P n n n:2", nullptr, 48, "P n n n", 2, 8},
        {"P 1 21/c 1:b1", "HMS", 14, "P 1 21/c 1", 2, 4},
        // Failures.
        {"0", nullptr, 0, " Number of Space Group out of limits", 0, 0},
        {"231", nullptr, 0, " Number of Space Group out of limits", 0, 0},
        {"-5", nullptr, 0, " Number of Space Group out of limits", 0, 0},
        {"300", "ITC", 0, " The number of the space group should be in the interval [1,230]", 0, 0},
        {"P n m a", "xyz", 0, " Problems in SpaceGroup", 0, 0},
        {"P n m a", "", 0, " Problems in SpaceGroup", 0, 0},
        {"P 9", "ITC", 0, " Problems in SpaceGroup: P 9 => the HM symbol or the number is incorrect", 0, 0},
        // The first twelve characters name a row, the rest is no symbol: the
        // error of the Hermann-Mauguin route reaches the caller.
        {"P 1 21/c 1   q", nullptr, 0, " The symbol: Q is not allowed", 0, 0},
        {"P n m a      xyz", "HMS", 0, " The symbol: X is not allowed", 0, 0},
        // A setting that the table lacks is an error, never another setting.
        {"62:2", nullptr, 0, " Setting not in the table of space-group settings: 62:2", 0, 0},
        {"16:2", nullptr, 0, " Setting not in the table of space-group settings: 16:2", 0, 0},
        {"16:1", nullptr, 0, " Setting not in the table of space-group settings: 16:1", 0, 0},
        {"48:3", nullptr, 0, " Setting not in the table of space-group settings: 48:3", 0, 0},
        {"P n n n:7", "HMS", 0, " Setting not in the table of space-group settings: P N N N:7", 0, 0},
        {"P n n n:3", nullptr, 0, " Setting not in the table of space-group settings: P N N N:3", 0, 0},
        {"P 2 2 2:1", nullptr, 0, " Setting not in the table of space-group settings: P 2 2 2:1", 0, 0},
        // The standard generators give the standard setting only.
        {"146:2", "ITC", 0,
         " Setting not in the table of space-group settings: 146:2 (the standard generators give only the standard setting)", 0,
         0},
        {"48:1", "ITC", 0,
         " Setting not in the table of space-group settings: 48:1 (the standard generators give only the standard setting)", 0,
         0},
    };
    for (const example& c : cases) {
        const std::string where = std::string(c.text) + " mode " + (c.mode ? c.mode : "(none)");
        const build_result b = c.mode ? build(c.text, std::string_view(c.mode)) : build(c.text);
        if (c.number == 0) {
            EXPECT_TRUE(b.error) << where;
            EXPECT_EQ(b.message, c.hm) << where;
            EXPECT_FALSE(b.g.operators.allocated()) << where;
            EXPECT_EQ(b.g.multiplicity, 0) << where;
            continue;
        }
        EXPECT_FALSE(b.error) << where << ": " << b.message;
        EXPECT_EQ(b.g.numspg, c.number) << where;
        EXPECT_EQ(b.g.hm_symbol.trimmed(), c.hm) << where;
        EXPECT_EQ(b.g.centred, c.centred) << where;
        EXPECT_EQ(b.g.multiplicity, c.multiplicity) << where;
    }
}

TEST(SetSpaceGroup, FieldsOfTheRoutes) {
    const krsl_test::keep_symmetry_state keep;
    {
        const build_result b = build("62");
        EXPECT_EQ(b.g.setting_type.trimmed(), "Generated from Hall symbol");
        EXPECT_EQ(b.g.numops, 4);
        EXPECT_EQ(b.g.num_generators, 2);
        EXPECT_EQ(b.g.crystal_system.trimmed(), "Orthorhombic");
        EXPECT_EQ(b.g.lattice_symbol.trimmed(), "oP");
        EXPECT_EQ(b.g.bravais.trimmed(), "  P: { 000 }");
        EXPECT_EQ(b.g.centrosymmetry.trimmed(), "Centric (-1 at origin)");
        EXPECT_EQ(b.g.op_symbols(5).trimmed(), "-x,-y,-z");
        EXPECT_FALSE(b.g.hexa);
        EXPECT_TRUE(b.g.ghall_symbol.blank());
    }
    {
        const build_result b = build("P n m a");
        EXPECT_EQ(b.g.setting_type.trimmed(), "IT (Generated from Hermann-Mauguin symbol)");
        EXPECT_EQ(b.g.num_generators, 2);
        const build_result h = build("P n m a", std::nullopt, nullptr, true);
        EXPECT_EQ(h.g.setting_type.trimmed(), "Generated from Hall symbol");
        EXPECT_EQ(h.g.hall_symbol.trimmed(), "-P 2ac 2n");
    }
    {
        // The centre off the origin, and the text of its inversion.
        const build_result b = build("48:1");
        EXPECT_EQ(b.g.centrosymmetry.trimmed(), "Centric (-1 not at origin)  Gen(-1):-x+1/2,-y+1/2,-z+1/2");
        EXPECT_EQ(b.g.centre_coord, (vec3_sp{0.25f, 0.25f, 0.25f}));
    }
    {
        const build_result b = build("P 63/m m c");
        EXPECT_TRUE(b.g.hexa);
        EXPECT_TRUE(symm::hexa);
        EXPECT_EQ(b.g.crystal_system.trimmed(), "Hexagonal");
        EXPECT_EQ(b.g.lattice_symbol.trimmed(), "hP");
        const build_result c = build("P m -3 m");
        EXPECT_FALSE(c.g.hexa);
        EXPECT_FALSE(symm::hexa);
    }
    {
        // An untabulated Hall symbol: its text, the names from the operators.
        const build_result b = build("-P 4 2 3 (1 2 3)");
        ASSERT_FALSE(b.error) << b.message;
        EXPECT_EQ(b.g.numspg, 0);
        EXPECT_TRUE(b.g.hm_symbol.blank());
        EXPECT_EQ(b.g.hall_symbol.trimmed(), "-P 4 2 3 (1 2 3)");
        EXPECT_EQ(b.g.laue.trimmed(), "m-3m");
        EXPECT_EQ(b.g.multiplicity, 48);
        EXPECT_EQ(b.g.wyckoff.num_orbit, 0);
    }
    {
        // The F-centred blocks: 24 reduced operators, two, four lattice points.
        const build_result b = build("F m -3 m");
        ASSERT_EQ(b.g.multiplicity, 192);
        for (long i = 1; i <= 48; ++i)
            for (long c = 1; c <= 3; ++c)
                EXPECT_NEAR(b.g.operators(48 + i).tr(c),
                            krsl_math_general::modulo_lat(b.g.operators(i).tr(c) + b.g.lattice_vectors(c, 2)), 1.0e-6f);
    }
}

// Two rows whose Hall symbols put the inversion off the origin by a
// centring translation are centric at the origin: the record says so.
TEST(SetSpaceGroup, CentresThatDifferFromTheOriginByACentringTranslation) {
    const krsl_test::keep_symmetry_state keep;
    for (const char* s : {"B M M B:1", "C C M B:1"}) {
        const build_result b = build(s);
        ASSERT_FALSE(b.error) << s;
        EXPECT_EQ(b.g.centred, 2) << s;
        EXPECT_EQ(b.g.centrosymmetry.trimmed(), "Centric (-1 at origin)") << s;
        EXPECT_EQ(b.g.centre_coord, (vec3_sp{0.0f, 0.0f, 0.0f})) << s;
        EXPECT_EQ(b.g.op_symbols(b.g.numops + 1).trimmed(), "-x,-y,-z") << s;
    }
    // The rows whose centre is truly off the origin keep it.
    for (const char* s : {"P M N B:1", "I C M A:1"}) {
        const build_result b = build(s);
        EXPECT_EQ(b.g.centred, 0) << s;
    }
}

// Two rows carry symbols that do not describe their operators; the correct
// symbols find them.
TEST(SetSpaceGroup, CorrectSymbolsOfTwoRows) {
    const krsl_test::keep_symmetry_state keep;
    const struct {
        const char* correct;
        const char* table;
        int number;
    } cases[] = {{"B b m b", "B A M B", 66}, {"C -4 2 b", "C -4 B 2", 117}};
    for (const auto& c : cases) {
        for (std::optional<std::string_view> mode : {std::optional<std::string_view>(), std::optional<std::string_view>("HMS")}) {
            const build_result a = build(c.correct, mode);
            const build_result t = build(c.table, mode);
            ASSERT_FALSE(a.error) << c.correct;
            EXPECT_EQ(a.g.numspg, c.number);
            EXPECT_EQ(a.g.hall_symbol, t.g.hall_symbol);
            EXPECT_EQ(a.g.setting_type.trimmed(), "Generated from Hall symbol");
            EXPECT_TRUE(symm::spgr_equal(a.g, t.g)) << c.correct;
            expect_row_group(a.g, first_row_with_hm(c.table), c.correct);
        }
    }
    // The operators are those of the Hall symbol, which cctbx names B b m b.
    const build_result b = build("-B 2b 2b");
    EXPECT_TRUE(symm::spgr_equal(b.g, build("B b m b").g));
}

// A leading blank moves no characters out of the symbol that the
// Hermann-Mauguin route reads.
TEST(SetSpaceGroup, SymbolAfterLeadingBlanks) {
    const krsl_test::keep_symmetry_state keep;
    const build_result b = build(std::string(16, ' ') + "P 21/c");
    ASSERT_FALSE(b.error) << b.message;
    EXPECT_EQ(b.g.hm_symbol.trimmed(), "P 21/c");
    EXPECT_EQ(b.g.multiplicity, 4);
}

TEST(SetSpaceGroup, GeneratorsAndFixedLists) {
    const krsl_test::keep_symmetry_state keep;
    {
        // A symbol in no table with generators: built from them, then named.
        const std::vector<std::string> gen = {"-x,-y,z", "-x+1/2,y+1/2,-z+1/2", "-x,-y,-z"};
        const build_result b = build("my group", std::nullopt, &gen);
        ASSERT_FALSE(b.error) << b.message;
        EXPECT_EQ(b.g.numspg, 58);
        EXPECT_EQ(b.g.hm_symbol.trimmed(), "P n n m");
        EXPECT_EQ(b.g.setting_type.trimmed(), "Tabulated Setting");
        EXPECT_EQ(b.g.multiplicity, 8);
        EXPECT_EQ(b.g.wyckoff.num_orbit, 7);
    }
    {
        // An untabulated setting: "Unknown".
        const std::vector<std::string> gen = {"-x+1/3,-y,z"};
        const build_result b = build("", "gen", &gen);
        ASSERT_FALSE(b.error) << b.message;
        EXPECT_EQ(b.g.hm_symbol.trimmed(), "Unknown");
        EXPECT_EQ(b.g.setting_choice.trimmed(), "Gen.");
        EXPECT_EQ(b.g.setting_type.trimmed(), "Non-standard Setting");
        EXPECT_EQ(b.g.numspg, 0);
        EXPECT_EQ(b.g.laue.trimmed(), "2/m");
        EXPECT_EQ(b.g.pg.trimmed(), "2");
    }
    {
        const std::vector<std::string> gen = {"x,y,2z"};
        const build_result b = build("", "GEN", &gen);
        EXPECT_TRUE(b.error);
        EXPECT_EQ(b.message, "The matrix corresponding to a generator has a determinant with absolute value different of 1.0");
    }
    {
        const build_result b = build("", "GEN");
        EXPECT_EQ(b.message, " Generators should be provided in GEN calling Set_SpaceGroup");
        const build_result f = build("", "FIX");
        EXPECT_EQ(f.message, " Generators should be provided if FIX option is Used");
    }
    {
        const std::vector<std::string> gen = {"x,y,z", "-x,-y,-z"};
        const build_result b = build("", "fix", &gen);
        ASSERT_FALSE(b.error) << b.message;
        EXPECT_EQ(b.g.hm_symbol.trimmed(), "unknown");
        EXPECT_EQ(b.g.hall_symbol.trimmed(), "unknown");
        EXPECT_EQ(b.g.setting_choice.trimmed(), "Fixed");
        EXPECT_EQ(b.g.setting_type.trimmed(), "Non-Conventional (user-given operators)");
        EXPECT_EQ(b.g.multiplicity, 2);
        EXPECT_EQ(b.g.numops, 2);
        EXPECT_EQ(b.g.num_generators, 1);
        EXPECT_EQ(b.g.centred, 2);
        EXPECT_EQ(b.g.laue.trimmed(), "-1");
    }
    {
        // A fixed list centric off the origin names its own inversion (the
        // list has no partner of the identity to name).
        const std::vector<std::string> gen = {"x,y,z", "-x+1/2,-y+1/2,-z"};
        const build_result b = build("", "FIX", &gen);
        ASSERT_FALSE(b.error) << b.message;
        EXPECT_EQ(b.g.centred, 0);
        EXPECT_EQ(b.g.multiplicity, 2);
        EXPECT_EQ(b.g.centrosymmetry.trimmed(), "Centric (-1 not at origin)  Gen(-1):-x+1/2,-y+1/2,-z");
    }
    {
        // A complete C-centred list with both inversions is centric at the origin.
        const std::vector<std::string> gen = {"x,y,z", "-x,-y,-z", "x+1/2,y+1/2,z", "-x+1/2,-y+1/2,-z"};
        const build_result b = build("C", "FIX", &gen);
        ASSERT_FALSE(b.error) << b.message;
        EXPECT_EQ(b.g.centred, 2);
        EXPECT_EQ(b.g.num_lat, 2);
        EXPECT_EQ(b.g.multiplicity, 4);
    }
    {
        // An operator text that cannot be read.
        const std::vector<std::string> gen = {"x,y,z", "-x,q,z"};
        const build_result b = build("", "FIX", &gen);
        EXPECT_TRUE(b.error);
        EXPECT_NE(b.message.find("Invalid character"), std::string::npos) << b.message;
        EXPECT_FALSE(b.g.operators.allocated());
    }
    {
        // More generators asked for than given.
        symm::space_group_type g;
        const std::vector<std::string> gen = {"x,y,z"};
        symm::set_spacegroup("", g, gen, 3, "GEN");
        EXPECT_TRUE(symm::err_symm);
    }
}

// Lists of one to three operators of each of the 230 types, and a few
// written by hand (tools/gen_generated_groups_cctbx.py): the group built
// from them is the group they generate, as cctbx.sgtbx expands it (its
// order and lattice points), it holds every generator, and it is closed
// (every product of two of its operators is one of them modulo the unit
// lattice).  The lists meet two inversions at different places, and an
// inversion whose commutator with a rotation is a centring translation
// (Fddd: -x+1/4,y+1/2,-z+3/4 with x+1/4,-y,z+1/4 holds (1/2,0,1/2)).
TEST(SetSpaceGroup, GeneratorListsBuildTheGroupTheyGenerate) {
    const krsl_test::keep_symmetry_state keep;
    using op24 = std::pair<krsl_test::rot9, krsl_test::tw3>; // translation in 24ths, 0..23
    auto op_of = [](const symm::mat3_i& r, const vec3_sp& t) {
        op24 o{krsl_test::rows_of(r), {}};
        for (int i = 0; i < 3; ++i) {
            const int k = static_cast<int>(std::lround(24.0f * t(i + 1)));
            o.second[static_cast<std::size_t>(i)] = ((k % 24) + 24) % 24;
        }
        return o;
    };
    auto product = [](const op24& a, const op24& b) {
        op24 c{};
        for (int i = 0; i < 3; ++i) {
            int t = a.second[static_cast<std::size_t>(i)];
            for (int j = 0; j < 3; ++j) {
                int r = 0;
                for (int k = 0; k < 3; ++k) r += a.first[static_cast<std::size_t>(3 * i + k)] * b.first[static_cast<std::size_t>(3 * k + j)];
                c.first[static_cast<std::size_t>(3 * i + j)] = r;
                t += a.first[static_cast<std::size_t>(3 * i + j)] * b.second[static_cast<std::size_t>(j)];
            }
            c.second[static_cast<std::size_t>(i)] = ((t % 24) + 24) % 24;
        }
        return c;
    };
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/crystallographic_symmetry/generated_groups_cctbx.txt");
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream ss(line.substr(0, line.find('|')));
        std::string key;
        int id = 0, order = 0, points = 0;
        ss >> key >> id >> order >> points;
        std::vector<std::string> gens;
        std::stringstream gs(line.substr(line.find('|') + 1));
        for (std::string g; std::getline(gs, g, ';');) gens.push_back(g);
        SCOPED_TRACE(line);
        ++cases;
        const build_result b = build("", "GEN", &gens);
        ASSERT_FALSE(b.error) << b.message;
        EXPECT_EQ(b.g.multiplicity, order);
        EXPECT_EQ(b.g.num_lat, points);
        std::set<op24> ops;
        for (long k = 1; k <= b.g.multiplicity; ++k) ops.insert(op_of(b.g.operators(k).rot, b.g.operators(k).tr));
        EXPECT_EQ(static_cast<int>(ops.size()), b.g.multiplicity) << "operators listed twice";
        for (const std::string& g : gens) {
            symm::mat3_i r;
            vec3_sp t;
            symm::read_xsym(g, 1, r, &t);
            EXPECT_EQ(ops.count(op_of(r, t)), 1u) << "generator " << g;
        }
        int open = 0;
        for (const op24& a : ops)
            for (const op24& c : ops)
                if (ops.count(product(a, c)) == 0) ++open;
        EXPECT_EQ(open, 0) << "products outside the group";
    }
    EXPECT_EQ(cases, 230 * 8 + 6);
}

TEST(SpaceGroupEquality, SameOperatorsInAnyOrder) {
    const krsl_test::keep_symmetry_state keep;
    const symm::space_group_type empty;
    const build_result a = build("P n m a"), b = build("-P 2ac 2n"), c = build("P 21/c");
    EXPECT_TRUE(symm::spgr_equal(a.g, a.g));
    EXPECT_TRUE(symm::spgr_equal(a.g, b.g));
    EXPECT_FALSE(symm::spgr_equal(a.g, c.g));
    EXPECT_FALSE(symm::spgr_equal(empty, a.g));
    EXPECT_FALSE(symm::spgr_equal(a.g, empty));
    EXPECT_FALSE(symm::spgr_equal(empty, empty));
    // Same order, other operators.
    EXPECT_FALSE(symm::spgr_equal(build("P b n m").g, a.g));
}

// ---- the generator check ------------------------------------------------------------------------

TEST(GeneratorCheck, RotationsAndTheirKinds) {
    const krsl_test::keep_symmetry_state keep;
    const struct {
        const char* text;
        bool ok;
        const char* symbol;  // the kind written into a blank info
    } cases[] = {
        {"x,y,z", true, "1"},
        {"-x+1/2,y,-z+1/4", true, "2 or 21"},
        {"-x,-y,-z", true, "-1"},
        {"x,-y,z", true, "m or g"},
        {"-y,x-y,z", true, "3 or 31/32"},
        {"x-y,x,z", true, "6 or 61,62,..."},
        {"-y,x,z", true, "4 or 41,42..."},
        {"y,-x,-z", true, "-4"},
        {"y,-x+y,-z", true, "-3"},
        {"-x+y,-x,-z", true, "-6"},
        {"1/2-x,y,z", true, "m or g"},
        {"X, Y ,Z", true, "1"},
        {"-x-1/4,y-1/2,-z+3/4", true, "2 or 21"},
        {"x-1/4,-y-1/2,z+3/4", true, "m or g"},
        {"x,y,2z", false, ""},
        {"x,y,z/2", false, ""},
        {"x,y", false, ""},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        std::string info(40, ' ');
        symm::check_generator(c.text, ok, info);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(symm::err_symm, !c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(krsl_text_records::trim(info), std::string(c.symbol) + "  [undet. loc.]") << c.text;
        }
    }
    bool ok = true;
    symm::check_generator("x,y,2z", ok);
    EXPECT_EQ(symm::err_symm_mess.trimmed(),
              "The matrix corresponding to a generator has a determinant with absolute value different of 1.0");
    symm::check_generator("x,y,z/2", ok);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), "The matrix corresponding to a generator has non-integer values!");
    // "1/2-x": the first row is (-1, 0, 0); "x,y": a row of zeros.
    std::string info = "kept";
    info.resize(30, ' ');
    symm::check_generator("x,y", ok, info);
    EXPECT_FALSE(ok);
    EXPECT_EQ(krsl_text_records::trim(info), "kept  [undet. loc.]");
}

// ---- Wyckoff orbits ---------------------------------------------------------------------------------

struct expected_position {
    std::string rep;
    int multiplicity = 0, stabiliser = 0;
    vec3_sp point;
    std::vector<vec3_sp> orbit;
};

struct expected_key {
    std::string key, hall;
    int order = 0;
    std::vector<expected_position> positions;  // the special ones, then the general position
};

const std::vector<expected_key>& wyckoff_fixture() {
    static const std::vector<expected_key> keys = [] {
        std::vector<expected_key> v;
        std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/crystallographic_symmetry/wyckoff_orbits_cctbx.txt");
        EXPECT_TRUE(in.good()) << "missing fixture wyckoff_orbits_cctbx.txt";
        std::string line;
        auto fields = [](const std::string& s) {
            std::vector<std::string> f;
            std::stringstream ss(s);
            std::string x;
            while (std::getline(ss, x, '|')) f.push_back(x);
            return f;
        };
        auto point = [](const std::string& s) {
            std::istringstream ss(s);
            vec3_sp p;
            ss >> p(1) >> p(2) >> p(3);
            return p;
        };
        while (std::getline(in, line)) {
            if (line.rfind("key ", 0) == 0) {
                const auto f = fields(line.substr(4));
                v.push_back({f.at(0), f.at(1), std::stoi(f.at(2)), {}});
            } else if (line.rfind("pos ", 0) == 0) {
                const auto f = fields(line.substr(4));
                v.back().positions.push_back({f.at(0), std::stoi(f.at(1)), std::stoi(f.at(2)), point(f.at(3)), {}});
            } else if (line.rfind("at ", 0) == 0) {
                v.back().positions.back().orbit.push_back(point(line.substr(3)));
            }
        }
        return v;
    }();
    return keys;
}

bool same_mod1(const vec3_sp& a, const vec3_sp& b, float tol = 2.0e-4f) {
    for (long i = 1; i <= 3; ++i) {
        const float d = a(i) - b(i);
        if (std::fabs(d - std::round(d)) > tol) return false;
    }
    return true;
}

// Every position of got appears once in want and the counts agree.
void expect_same_points(const std::vector<vec3_sp>& got, const std::vector<vec3_sp>& want, const std::string& where) {
    EXPECT_EQ(got.size(), want.size()) << where;
    std::vector<bool> used(want.size(), false);
    for (const vec3_sp& p : got) {
        bool found = false;
        for (std::size_t k = 0; k < want.size() && !found; ++k)
            if (!used[k] && same_mod1(p, want[k])) found = used[k] = true;
        EXPECT_TRUE(found) << where << ": position " << p(1) << " " << p(2) << " " << p(3) << " not in the orbit";
    }
}

// The point of a coordinate triplet at x, y, z of the fixture.
vec3_sp evaluate(const std::string& triplet) {
    symm::mat3_i w;
    vec3_sp t;
    symm::read_xsym(triplet, 1, w, &t, false);
    EXPECT_FALSE(symm::err_symm) << triplet;
    const vec3_sp generic{0.1234f, 0.3717f, 0.0621f};
    const vec3_sp wx = krsl_math_3d::matvec(w, generic);
    return vec3_sp{wx(1) + t(1), wx(2) + t(2), wx(3) + t(3)};
}

TEST(WyckoffOrbits, EveryPositionOfTheTableMatchesAnIndependentLibrary) {
    const krsl_test::keep_symmetry_state keep;
    const auto& keys = wyckoff_fixture();
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(symtab::num_wyckoff_info));
    int positions = 0;
    for (const expected_key& k : keys) {
        const build_result b = build(k.key);
        ASSERT_FALSE(b.error) << k.key << ": " << b.message;
        const symm::space_group_type& g = b.g;
        ASSERT_EQ(g.multiplicity, k.order) << k.key;
        ASSERT_EQ(g.wyckoff.num_orbit, static_cast<int>(k.positions.size()) - 1) << k.key;
        for (std::size_t j = 0; j + 1 < k.positions.size(); ++j) {
            const expected_position& e = k.positions[j];
            const symm::wyck_pos_type& o = g.wyckoff.orbit(static_cast<long>(j + 1));
            const std::string where = k.key + " " + e.rep;
            EXPECT_EQ(o.multp, e.multiplicity) << where;
            EXPECT_EQ(o.pos_texts(1).trimmed(), e.rep) << where;
            // The listed positions and their centring copies, at the point.
            std::vector<vec3_sp> pts;
            for (long p = 1; p <= o.num_pos; ++p) {
                const vec3_sp x = evaluate(o.pos_texts(p).trimmed());
                for (long l = 1; l <= g.num_lat; ++l)
                    pts.push_back(vec3_sp{x(1) + g.lattice_vectors(1, l), x(2) + g.lattice_vectors(2, l),
                                          x(3) + g.lattice_vectors(3, l)});
            }
            expect_same_points(pts, e.orbit, where);
            for (long p = o.num_pos + 1; p <= symm::max_orbit_positions; ++p) EXPECT_TRUE(o.pos_texts(p).blank()) << where;
            ++positions;
        }
    }
    EXPECT_GT(positions, 1700);
}

// The orbit, stabiliser and multiplicity operations at a point of every
// Wyckoff position and at a general point of every setting of the table.
TEST(WyckoffOrbits, OrbitsStabilisersAndMultiplicitiesOfEveryPosition) {
    const krsl_test::keep_symmetry_state keep;
    for (const expected_key& k : wyckoff_fixture()) {
        const build_result b = build(k.key);
        ASSERT_FALSE(b.error) << k.key;
        const symm::space_group_type& g = b.g;
        krsl_text_records::array2<float> pos("positions", 1, 3, 1, g.multiplicity);
        krsl_text_records::array1<int> ops("ops", 1, g.multiplicity);
        krsl_text_records::array2<float> trans("trans", 1, 3, 1, g.multiplicity);
        for (const expected_position& e : k.positions) {
            const std::string where = k.key + " " + e.rep;
            const vec3_sp p = evaluate(e.rep);
            for (long i = 1; i <= 3; ++i) ASSERT_NEAR(p(i), e.point(i), 1.0e-5f) << where;
            const int m = symm::get_multip_pos_crys(p, g);
            EXPECT_EQ(m, e.multiplicity) << where;
            int order = 0;
            symm::get_stabilizerc(p, g, order, ops, trans);
            EXPECT_EQ(order, e.stabiliser) << where;
            EXPECT_EQ(m * order, g.multiplicity) << where;
            int npos = 0;
            symm::get_orbit(p, g, npos, pos, ops);
            std::vector<vec3_sp> pts;
            for (long i = 1; i <= npos; ++i) pts.push_back(vec3_sp{pos(1, i), pos(2, i), pos(3, i)});
            expect_same_points(pts, e.orbit, where);
            int nprim = 0;
            symm::get_orbit(p, g, nprim, pos, std::nullopt, true);
            EXPECT_EQ(nprim * g.num_lat, m) << where;
            EXPECT_FLOAT_EQ(symm::get_occ_site(p, g), static_cast<float>(m) / static_cast<float>(g.multiplicity)) << where;
        }
    }
}

TEST(WyckoffOrbits, SmallCases) {
    const krsl_test::keep_symmetry_state keep;
    std::vector<std::string> texts(48, std::string(40, 'q'));
    int n = -1;
    {
        const build_result b = build("P 1");
        symm::wyckoff_orbit(b.g, "", n, texts);
        EXPECT_EQ(n, 0);
        for (const auto& t : texts) EXPECT_TRUE(krsl_text_records::trim(t).empty());
        symm::wyckoff_orbit(b.g, " x,y,z", n, texts);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(krsl_text_records::trim(texts[0]), "x,y,z");
    }
    {
        // P 1 1 2/m: the two-fold axis maps 0,0,z onto itself, the inversion gives 0,0,-z.
        const build_result b = build("P 1 1 2/M");
        ASSERT_FALSE(b.error);
        symm::wyckoff_orbit(b.g, "0,0,z", n, texts);
        ASSERT_EQ(n, 2);
        EXPECT_EQ(krsl_text_records::trim(texts[0]), "0,0,z");
        EXPECT_EQ(krsl_text_records::trim(texts[1]), "0,0,-z");
        // The reader's complaint about the singular matrix is no failure.
        EXPECT_FALSE(symm::err_symm);
    }
    {
        // C 2/m: x,0,z and its images; those one centring translation apart count once.
        const build_result b = build("C 2/m");
        symm::wyckoff_orbit(b.g, "x,0,z", n, texts);
        ASSERT_EQ(n, 2);
        EXPECT_EQ(krsl_text_records::trim(texts[1]), "-x,0,-z");
        EXPECT_EQ(b.g.wyckoff.orbit(9).multp, 4);
    }
}

} // namespace
