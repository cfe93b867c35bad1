// Magnetic space groups from the database (set_magnetic_space_group) and the
// module's error state.  References: spglib 2.0.2's magnetic database for the
// numbers, types and complete operator sets
// (tests/fixtures/magnetic_groups/spglib_*.txt, tools/gen_magnetic_groups_spglib.py),
// the database's own lattice vectors and general positions for the counts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "library/io_formats/io_formats_support.h"

namespace {

namespace iof = krsl_io_formats;
namespace mag = krsl_magnetic_groups;
namespace symm = krsl_crystallographic_symmetry;
using io_test::scoped_groups;

TEST(IoFormatsErrorState, ClearedByInitAndMessagesCutAt150) {
    const io_test::scoped_err_form keep;
    iof::set_err_form(std::string(200, 'x'));
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), std::string(150, 'x'));
    iof::init_err_form();
    EXPECT_FALSE(iof::err_form);
    EXPECT_TRUE(iof::err_form_mess.blank());
    // A reader that clears the pair first leaves it clear after a success.
    const scoped_groups g;
    iof::set_err_form("left from before");
    symm::magnetic_space_group_type m;
    iof::set_magnetic_space_group("1", "", m);
    EXPECT_FALSE(iof::err_form);
    EXPECT_TRUE(iof::err_form_mess.blank());
}

// Every group by its number and by its BNS symbol: numbers and type against
// spglib, counts against the database's lattice and general position, the
// time inversion of every operator against its moment matrix.
TEST(IoFormatsMagneticGroup, EveryGroupByNumberAndSymbol) {
    const scoped_groups keep;
    std::istringstream in(krsl_test::slurp(KRSL_FIXTURE_DIR "/magnetic_groups/spglib_types.txt"));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream w(line);
        int uni = 0, type = 0;
        std::string bns, og;
        w >> uni >> bns >> og >> type;
        ++n;
        symm::magnetic_space_group_type g;
        iof::set_magnetic_space_group(std::to_string(uni), "", g);
        ASSERT_FALSE(iof::err_form) << uni << iof::err_form_mess.trimmed();
        EXPECT_EQ(g.shubnikov_number, uni);
        EXPECT_EQ(g.bns_number.trimmed(), bns) << uni;
        EXPECT_EQ(g.og_number.trimmed(), og) << uni;
        EXPECT_EQ(g.magnetic_type, type) << uni;
        const int lattice = mag::lattice_bns_vectors_count(uni) - 2;
        const int positions = mag::group_wyckoff_site(mag::msg_setting::bns, 1, uni).pos_count;
        EXPECT_EQ(g.centring_count, lattice) << uni;
        // A grey group: every position also with time inversion alone.
        const int grey = type == 2 ? 2 : 1;
        EXPECT_EQ(g.multiplicity, positions * lattice * grey) << uni;
        EXPECT_EQ(g.multiplicity, mag::group_wyckoff_site(mag::msg_setting::bns, 1, uni).mult * grey) << uni;
        EXPECT_EQ(g.reduced_count, g.centring_code == 2 ? positions / 2 : positions) << uni;
        EXPECT_TRUE(io_test::moments_follow_phases(g)) << uni;
        EXPECT_EQ(io_test::operator_set(g).size(), static_cast<std::size_t>(g.multiplicity)) << uni;
        // Anti-translations: the pure translations with time inversion, none
        // in a grey group; the lattice part of the symbol tells the type.
        int anti = 0;
        for (long k = 1; k <= g.multiplicity; ++k) {
            const auto& r = g.operators(k).rot;
            bool unit = true;
            for (long i = 1; i <= 3; ++i)
                for (long j = 1; j <= 3; ++j) unit = unit && r(i, j) == (i == j ? 1 : 0);
            if (unit && g.moment_operators(k).phase < 0.0f) ++anti;
        }
        EXPECT_EQ(g.anti_translation_count, type == 2 ? 0 : anti) << uni;
        EXPECT_EQ(type == 4, anti > 0 && type != 2) << uni;
        EXPECT_EQ(g.lattice_type.trimmed(), g.bns_symbol.trimmed().substr(0, type == 4 ? 3 : 1)) << uni;
        EXPECT_EQ(g.lattice_type_symbol.trimmed(), g.lattice_type.trimmed());
        const std::string pg = g.point_group_symbol.trimmed();
        if (type == 2 || type == 4) { EXPECT_EQ(pg.substr(pg.size() - 2), "1'") << uni << " " << pg; }
        EXPECT_TRUE(g.is_standard_setting);
        EXPECT_EQ(g.to_standard.trimmed(), "a,b,c;0,0,0");
        // By its BNS symbol: the group itself, or an earlier one that has
        // this text as one of its symbols.
        symm::magnetic_space_group_type s;
        iof::set_magnetic_space_group(g.bns_symbol.trimmed(), "", s);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        EXPECT_TRUE(s.shubnikov_number == uni ||
                    (s.shubnikov_number < uni &&
                     (s.og_symbol.trimmed() == g.bns_symbol.trimmed() || s.unified_symbol.trimmed() == g.bns_symbol.trimmed())))
            << uni << " " << g.bns_symbol.trimmed() << " -> " << s.shubnikov_number;
    }
    EXPECT_EQ(n, 1651);
}

// The complete operator sets against spglib's.
TEST(IoFormatsMagneticGroup, OperatorSetsAgainstSpglib) {
    const scoped_groups keep;
    std::istringstream in(krsl_test::slurp(KRSL_FIXTURE_DIR "/magnetic_groups/spglib_operators.txt"));
    std::string line;
    int groups = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream w(line);
        std::string tag, bns;
        int uni = 0, hall = 0, count = 0;
        w >> tag >> uni >> bns >> hall >> count;
        std::set<std::string> expected;
        for (int k = 0; k < count; ++k) {
            ASSERT_TRUE(std::getline(in, line));
            expected.insert(line);
        }
        symm::magnetic_space_group_type g;
        iof::set_magnetic_space_group(std::to_string(uni), "", g);
        ASSERT_FALSE(iof::err_form);
        EXPECT_EQ(g.bns_number.trimmed(), bns);
        EXPECT_TRUE(io_test::operator_set(g) == expected) << "group " << uni << " " << bns;
        ++groups;
    }
    EXPECT_EQ(groups, 81);
}

TEST(IoFormatsMagneticGroup, FieldsOfParticularGroups) {
    const scoped_groups keep;
    const struct {
        const char* symb;
        int number;
        const char* system;
        const char* laue;
        const char* point_group;
        const char* parent;
        int parent_number;
        int centred;
    } cases[] = {
        {"1", 1, "Triclinic", "-1", "1", "P1", 1, 1},
        {"1651", 1651, "Cubic", "m3m", "m'-3'm'", "Ia-3d", 230, 1},
        {"P-1'", 6, "Triclinic", "-1", "-1'", "P-1", 2, 1},
        {"P2_1/c1'", 0, "Monoclinic", "2/m", "2/m1'", "P2_1/c", 14, 2},
        {"P_a2/m", 0, "Monoclinic", "2/m", "2/m1'", "P2/m", 10, 2},
        {"Pn'ma'", 0, "Orthorhombic", "mmm", "m'mm'", "Pnma", 62, 2},
        {"P6_3/mm'c'", 0, "Hexagonal", "6/mmm", "6/mm'm'", "P6_3/mmc", 194, 2},
        {"R-3c'", 0, "Trigonal", "6/mmm", "-3m'", "R-3c", 167, 2},
    };
    for (const auto& c : cases) {
        symm::magnetic_space_group_type g;
        iof::set_magnetic_space_group(c.symb, "", g);
        ASSERT_FALSE(iof::err_form) << c.symb << iof::err_form_mess.trimmed();
        if (c.number) { EXPECT_EQ(g.shubnikov_number, c.number); }
        EXPECT_EQ(g.crystal_system.trimmed(), c.system) << c.symb;
        EXPECT_EQ(g.laue_symbol.trimmed(), c.laue) << c.symb;
        EXPECT_EQ(g.point_group_symbol.trimmed(), c.point_group) << c.symb;
        EXPECT_EQ(g.parent_symbol.trimmed(), c.parent) << c.symb;
        EXPECT_EQ(g.parent_number, c.parent_number) << c.symb;
        EXPECT_EQ(g.centring_code, c.centred) << c.symb;
        EXPECT_TRUE(g.has_magnetic_cell);
        EXPECT_FALSE(g.has_moment_constraints);
    }
    // A grey group has no anti-translations; its parent lacks the 1'.
    symm::magnetic_space_group_type grey;
    iof::set_magnetic_space_group("P2_1/c1'", "", grey);
    EXPECT_EQ(grey.magnetic_type, 2);
    EXPECT_EQ(grey.anti_translation_count, 0);
    // A black-white lattice: three lattice characters, its anti-translation.
    symm::magnetic_space_group_type bw;
    iof::set_magnetic_space_group("P_a2/m", "", bw);
    EXPECT_EQ(bw.lattice_type.trimmed(), "P_a");
    ASSERT_EQ(bw.anti_translation_count, 1);
    EXPECT_FLOAT_EQ(bw.anti_translations(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(bw.anti_translations(2, 1), 0.0f);
    EXPECT_FLOAT_EQ(bw.anti_translations(3, 1), 0.0f);
    // Symbols of the operators: coordinate and moment parts of the plain
    // form, or of the magnetic-CIF form.
    EXPECT_EQ(bw.operator_symbols(1).trimmed(), "x,y,z");
    EXPECT_EQ(bw.moment_operator_symbols(1).trimmed(), "u,v,w");
    symm::magnetic_space_group_type mc;
    iof::set_magnetic_space_group("P_a2/m", "", mc, std::nullopt, true);
    EXPECT_TRUE(mc.moment_form_symbols);
    EXPECT_EQ(mc.operator_symbols(1).trimmed(), "x,y,z");
    EXPECT_EQ(mc.moment_operator_symbols(1).trimmed(), "mx,my,mz");
    // A centre off the origin: half the translation of the inversion.
    bool off = false;
    for (int n = 1; n <= mag::num_magnetic_groups && !off; ++n) {
        symm::magnetic_space_group_type g;
        iof::set_magnetic_space_group(std::to_string(n), "", g);
        if (g.centring_code != 0) continue;
        off = true;
        EXPECT_EQ(g.centrosymmetry.trimmed(), "Centrosymmetric, -1 not @the origin");
        EXPECT_GT(std::fabs(g.centre(1)) + std::fabs(g.centre(2)) + std::fabs(g.centre(3)), 0.0f) << n;
        EXPECT_EQ(g.reduced_count, g.multiplicity / g.centring_count);
    }
    EXPECT_TRUE(off);
}

TEST(IoFormatsMagneticGroup, ParentTextsAndSettings) {
    const scoped_groups keep;
    symm::magnetic_space_group_type g;
    iof::set_magnetic_space_group("Pn'ma'", "", g, "Pnma 62 a,b,c;0,0,0");
    EXPECT_EQ(g.parent_symbol.trimmed(), "Pnma");
    EXPECT_EQ(g.parent_number, 62);
    EXPECT_EQ(g.from_parent.trimmed(), "a,b,c;0,0,0");
    iof::set_magnetic_space_group("Pn'ma'", "", g, "  Pnma b,a,-c;0,0,0");
    EXPECT_EQ(g.parent_symbol.trimmed(), "Pnma");
    EXPECT_EQ(g.parent_number, 0);
    EXPECT_EQ(g.from_parent.trimmed(), "b,a,-c;0,0,0");

    // The identity written as "a,b,c;0,0,0" is no change; any other text is.
    symm::magnetic_space_group_type same, changed, cyclic;
    iof::set_magnetic_space_group("Pn'ma'", "a,b,c;0,0,0", same);
    EXPECT_TRUE(same.is_standard_setting);
    EXPECT_TRUE(io_test::operator_set(same) == io_test::operator_set(g));
    iof::set_magnetic_space_group("Pn'ma'", "a,b,c;0,0,0 ", changed);
    EXPECT_TRUE(changed.is_standard_setting); // trailing blanks are no text
    iof::set_magnetic_space_group("Pn'ma'", "c,a,b;0,0,0", cyclic);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_FALSE(cyclic.is_standard_setting);
    EXPECT_EQ(cyclic.multiplicity, 8);
    EXPECT_EQ(cyclic.unified_symbol.trimmed(), g.unified_symbol.trimmed());
    EXPECT_EQ(cyclic.laue_symbol.trimmed(), "mmm");
    EXPECT_TRUE(io_test::moments_follow_phases(cyclic));
    // The doubled cell doubles the operators.
    symm::magnetic_space_group_type doubled;
    iof::set_magnetic_space_group("Pn'ma'", "a,b,2c;0,0,0", doubled);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(doubled.multiplicity, 16);
    // A setting that does not read fails with the symmetry module's message.
    iof::set_magnetic_space_group("Pn'ma'", "a,b;0,0,0", doubled);
    EXPECT_TRUE(iof::err_form);
    // So does a cell that a cubic group does not keep (its threefold
    // rotations are not integral in a,b,2c), where the orthorhombic group
    // above doubles.
    symm::magnetic_space_group_type cubic;
    iof::set_magnetic_space_group("1503", "a,b,2c;0,0,0", cubic);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), " => Wrong setting! The rotations of the group are not integral in the new cell");
    EXPECT_FALSE(cubic.operators.allocated());
}

TEST(IoFormatsMagneticGroup, RefusedNumbersAndSymbols) {
    const scoped_groups keep;
    symm::magnetic_space_group_type g;
    const struct {
        const char* symb;
        const char* message;
    } cases[] = {
        {"0", " => The number of the Shubnikov group:    0 is illegal!"},
        {"1652", " => The number of the Shubnikov group: 1652 is illegal!"},
        {" Pn'ma'", " => The BNS symbol:  Pn'ma' is illegal!"},
        {"pn'ma'", " => The BNS symbol: pn'ma' is illegal!"},
        {"62.446", " => The BNS symbol: 62.446 is illegal!"},
    };
    for (const auto& c : cases) {
        iof::set_magnetic_space_group(c.symb, "", g);
        EXPECT_TRUE(iof::err_form) << c.symb;
        EXPECT_EQ(iof::err_form_mess.trimmed(), c.message);
        EXPECT_EQ(g.multiplicity, 0);
        EXPECT_EQ(g.shubnikov_number, 0);
    }
}

// Without a database in place the call loads it and frees it again, unless
// asked to keep it; a database in place stays.
TEST(IoFormatsMagneticGroup, LoadsAndFreesTheDatabase) {
    const mag_test::scoped_database none;
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_environment q("QUELMARK", mag_test::shipped_quelmark);
    symm::magnetic_space_group_type g;
    iof::set_magnetic_space_group("1230", "", g);
    EXPECT_FALSE(iof::err_form);
    EXPECT_EQ(g.crystal_system.trimmed(), "Tetragonal");
    EXPECT_FALSE(mag::database_loaded);
    iof::set_magnetic_space_group("1231", "", g, std::nullopt, std::nullopt, true);
    EXPECT_EQ(g.crystal_system.trimmed(), "Trigonal");
    EXPECT_TRUE(mag::database_loaded);
    iof::set_magnetic_space_group("1339", "", g);
    EXPECT_EQ(g.crystal_system.trimmed(), "Hexagonal");
    EXPECT_TRUE(mag::database_loaded);
    mag::deallocate_database();
    const krsl_test::scoped_environment nowhere("QUELMARK", "/nonexistent/folder");
    iof::set_magnetic_space_group("1", "", g);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed().rfind(" => Error reading the magnetic database: ", 0), 0u);
}

} // namespace
