// Settings catalogue, standard generators and label tables of the symmetry
// tables: life cycle, row invariants, lookups with their first-match rule, and
// every row against the groups that cctbx.sgtbx generates from its Hall
// symbol (fixtures).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "math/KRSL_Math_3D.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "library/symmetry/test_symmetry_tables_groups.h"
#include "library/test_support.h"

namespace symtab = krsl_symmetry_tables;
using symtab_test::group_type;
using symtab_test::groups;
using symtab_test::first_by_hm;
using symtab_test::first_by_number;
using symtab_test::standard_row;

namespace {

std::string trim_text(std::string_view s) { return krsl_text_records::trim(s); }

// ---- readers' scans, as the users of the table do them -------------------------------

long first_by_hall(const std::string& s) {
    symtab::set_spgr_info();
    std::string key = krsl_text_records::padded(s, 16);
    for (long i = 1; i <= symtab::num_spgr_info; ++i)
        if (symtab::spgr_info(i).hall_symbol.view() == key) return i;
    return 0;
}
bool same_row(const symtab::spgr_info_type& a, const symtab::spgr_info_type& b) {
    return a.number == b.number && a.hm_symbol == b.hm_symbol && a.hall_symbol == b.hall_symbol &&
           a.laue_index == b.laue_index && a.pg_index == b.pg_index && a.asym_unit == b.asym_unit &&
           a.setting_choice == b.setting_choice;
}

// ---- point group of a set of rotations ---------------------------------------------------

int det3(const std::array<int, 9>& r) {
    return r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) + r[2] * (r[3] * r[7] - r[4] * r[6]);
}
std::array<int, 9> neg(std::array<int, 9> r) {
    for (int& x : r) x = -x;
    return r;
}
std::array<int, 9> as_array(const krsl_text_records::fixed_array2<std::int32_t, 3, 3>& m) {
    std::array<int, 9> r{};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r[3 * (i - 1) + (j - 1)] = m(i, j);
    return r;
}

// Row of point_group for the rotations of a group, from the numbers of its
// elements of each kind and, where the class has two orientations, from the
// axes of its two-fold rotations.  rhombohedral_axes: orientation of the
// trigonal classes taken as the secondary one.
int classify_point_group(const group_type& g, bool rhombohedral_axes) {
    std::map<std::pair<int, int>, int> kinds; // (det, trace) -> count
    std::set<std::array<int, 9>> rot;
    for (const auto& o : g.ops) {
        rot.insert(o.r);
        ++kinds[{det3(o.r), o.r[0] + o.r[4] + o.r[8]}];
    }
    auto n = [&](int d, int t) { return kinds.count({d, t}) ? kinds[{d, t}] : 0; };
    const int order = static_cast<int>(g.ops.size());
    const int n2 = n(1, -1), n3 = n(1, 0), n4 = n(1, 1), n6 = n(1, 2), inv = n(-1, -3), nm = n(-1, 1), nb3 = n(-1, 0),
              nb4 = n(-1, -1), nb6 = n(-1, -2);
    // Two-fold axes of the hexagonal family: secondary [100], [010], [110]
    // and tertiary [1-10], [120], [210].
    auto has = [&](long k, int sign) {
        auto m = as_array(symtab::mod6(k));
        return rot.count(sign > 0 ? m : neg(m)) > 0;
    };
    const bool sec_rot = has(31, 1) || has(32, 1) || has(33, 1);
    const bool sec_mir = has(31, -1) || has(32, -1) || has(33, -1);
    switch (order) {
    case 1: return 1;
    case 2: return inv ? 2 : n2 ? 3 : 4;
    case 3: return 19;
    case 4:
        if (inv) return 5;
        if (n2 == 3) return 6;
        if (n4) return 11;
        if (nb4) return 12;
        for (const auto& r : rot) // mm2: the axis of the two-fold rotation
            if (det3(r) == 1 && r[0] + r[4] + r[8] == -1) return r[8] == 1 ? 7 : r[0] == 1 ? 9 : 8;
        return 0;
    case 6:
        if (nb3) return 20;
        if (n6) return 27;
        if (nb6) return 28;
        if (n2 == 3) return rhombohedral_axes || sec_rot ? 21 : 24;
        return rhombohedral_axes || sec_mir ? 22 : 25;
    case 8:
        if (n4 == 0 && nb4 == 0) return 10;
        if (inv) return 13;
        if (n2 == 5) return 14;
        if (nm == 4) return 15;
        return rot.count({1, 0, 0, 0, -1, 0, 0, 0, -1}) || rot.count({-1, 0, 0, 0, 1, 0, 0, 0, -1}) ? 16 : 17;
    case 12:
        if (n3 == 8) return 35;
        if (nb3 && !n6) return rhombohedral_axes || sec_rot ? 23 : 26;
        if (inv) return 29;
        if (n2 == 7) return 30;
        if (nm == 6) return 31;
        return sec_rot ? 32 : 33;
    case 16: return 18;
    case 24:
        if (n6) return 34;
        if (n4 == 6) return 37;
        if (nb4 == 6) return 38;
        return 36;
    case 48: return 39;
    default: return 0;
    }
}

int laue_of_point_group(int pg, bool rhombohedral_axes) {
    static const int laue[40] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 5, 8,
                                 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12, 12, 12, 13, 13, 14, 14, 14};
    int l = pg >= 1 && pg <= 39 ? laue[pg] : 0;
    if (rhombohedral_axes && l == 8) return 6;
    if (rhombohedral_axes && l == 9) return 7;
    return l;
}

} // namespace

// ---- life cycle ----------------------------------------------------------------------------

TEST(SymmetryTablesLifecycle, ProcessStartsWithNoTableAndNoError) {
    const krsl_test::scoped_fresh_process fresh;
    EXPECT_EXIT(
        {
            const bool ok = !symtab::spgr_info.allocated() && !symtab::system_equiv.allocated() &&
                            !symtab::wyckoff_info.allocated() && !symtab::it_set && !symtab::err_symtab &&
                            symtab::err_symtab_mess.blank();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SymmetryTablesLifecycle, SettingsTableAllocatedOnceAndRefilledWhole) {
    const krsl_test::scoped_table keep_settings(symtab::spgr_info, symtab::set_spgr_info, symtab::remove_spgr_info);
    const krsl_test::scoped_table keep_equiv(symtab::system_equiv, symtab::set_system_equiv, symtab::remove_system_equiv);
    const krsl_test::scoped_table keep_wyckoff(symtab::wyckoff_info, symtab::set_wyckoff_info, symtab::remove_wyckoff_info);
    symtab::init_err_symtab(); // (an earlier lookup may have left an error)
    symtab::remove_spgr_info();
    symtab::remove_system_equiv();
    symtab::remove_wyckoff_info();
    EXPECT_FALSE(symtab::spgr_info.allocated());
    EXPECT_FALSE(symtab::system_equiv.allocated());
    EXPECT_FALSE(symtab::wyckoff_info.allocated());

    // Releasing tables that are not allocated does nothing.
    symtab::remove_spgr_info();
    symtab::remove_system_equiv();
    symtab::remove_wyckoff_info();
    EXPECT_FALSE(symtab::spgr_info.allocated());

    symtab::set_spgr_info();
    ASSERT_TRUE(symtab::spgr_info.allocated());
    EXPECT_EQ(symtab::spgr_info.lbound(), 1);
    EXPECT_EQ(symtab::spgr_info.ubound(), 612);
    std::vector<symtab::spgr_info_type> first(symtab::spgr_info.data(), symtab::spgr_info.data() + 612);

    // A row changed by a caller is restored by the next fill, in place.
    const symtab::spgr_info_type* where = symtab::spgr_info.data();
    symtab::spgr_info(300).hm_symbol = "X";
    symtab::spgr_info(300).asym_unit(4) = 99;
    symtab::set_spgr_info();
    EXPECT_EQ(symtab::spgr_info.data(), where);
    for (long i = 1; i <= 612; ++i) EXPECT_TRUE(same_row(symtab::spgr_info(i), first[i - 1])) << "row " << i;

    symtab::remove_spgr_info();
    EXPECT_FALSE(symtab::spgr_info.allocated());
    symtab::set_spgr_info();
    ASSERT_EQ(symtab::spgr_info.size(), 612);
    for (long i = 1; i <= 612; ++i) EXPECT_TRUE(same_row(symtab::spgr_info(i), first[i - 1])) << "row " << i;
    EXPECT_FALSE(symtab::err_symtab);
}

// ---- rows of the settings table ------------------------------------------------------------

TEST(SymmetryTablesSettings, NumbersRunInBlocksByCrystalSystem) {
    symtab::set_spgr_info();
    std::map<int, int> count;
    for (long i = 1; i <= 612; ++i) {
        const auto& r = symtab::spgr_info(i);
        ASSERT_GE(r.number, 1);
        ASSERT_LE(r.number, 230);
        if (i > 1) {
            EXPECT_GE(r.number, symtab::spgr_info(i - 1).number) << "row " << i;
        }
        ++count[r.number];
    }
    EXPECT_EQ(count.size(), 230u);
    // Rows per number.
    std::map<int, int> expected;
    for (int n = 1; n <= 230; ++n) expected[n] = 1;
    auto set = [&](std::initializer_list<int> ns, int k) { for (int n : ns) expected[n] = k; };
    set({1, 2}, 7);
    set({3, 4, 6, 10}, 4);
    set({5, 7, 8}, 12);
    set({9, 15}, 24);
    set({11}, 6);
    set({12, 13, 14}, 14);
    set({17, 18, 20, 21, 25, 27, 32, 34, 35, 37, 42, 43, 44, 45, 49, 55, 56, 58, 65, 66, 201, 203, 222, 224, 227, 228}, 3);
    set({26, 28, 29, 30, 31, 33, 36, 38, 39, 40, 41, 46, 50, 51, 52, 53, 54, 57, 59, 60, 67, 74}, 6);
    set({62}, 9);
    set({63, 64}, 7);
    set({68}, 12);
    set({72}, 4);
    set({48, 61, 70, 73, 85, 86, 88, 90, 117, 122, 125, 126, 129, 130, 133, 134, 137, 138, 139, 141, 142, 146, 148, 155,
         160, 161, 166, 167, 200, 202, 204, 205, 206, 221, 223, 225, 226, 229, 230},
        2);
    EXPECT_EQ(count, expected);
    int single = 0;
    for (const auto& [n, k] : count) single += k == 1;
    EXPECT_EQ(single, 123);
    // Blocks of rows by crystal system: (first row, last row, first number, last number).
    const int blocks[][4] = {{1, 14, 1, 2},       {15, 162, 3, 15},    {163, 409, 16, 74}, {410, 426, 75, 88},
                             {427, 494, 89, 142}, {495, 502, 143, 148}, {503, 526, 149, 167},
                             {527, 553, 168, 194}, {554, 612, 195, 230}};
    for (const auto& b : blocks) {
        EXPECT_EQ(symtab::spgr_info(b[0]).number, b[2]);
        EXPECT_EQ(symtab::spgr_info(b[1]).number, b[3]);
    }
}

TEST(SymmetryTablesSettings, SymbolsAndCodesAreWrittenAsStored) {
    symtab::set_spgr_info();
    std::map<std::string, int> codes;
    std::map<std::string, std::vector<long>> by_hm, by_hall;
    for (long i = 1; i <= 612; ++i) {
        const auto& r = symtab::spgr_info(i);
        const std::string hm = r.hm_symbol.trimmed(), hall = r.hall_symbol.trimmed(), code = r.setting_choice.trimmed();
        ++codes[code];
        by_hm[hm].push_back(i);
        by_hall[hall].push_back(i);
        // Upper case, single blanks, no leading blank.
        EXPECT_EQ(hm, krsl_text_records::trim(krsl_text_records::adjustl(hm))) << i;
        EXPECT_EQ(hm.find("  "), std::string::npos) << i;
        for (char c : hm) EXPECT_FALSE(c >= 'a' && c <= 'z') << i << " " << hm;
        EXPECT_NE(std::string("PABCIRF").find(hm[0]), std::string::npos) << i;
        // Hall symbols: optional minus, the lattice letter, then the parts.
        std::size_t k = hall[0] == '-' ? 1 : 0;
        EXPECT_NE(std::string("PABCIRF").find(hall[k]), std::string::npos) << i << " " << hall;
        EXPECT_EQ(hall.find("  "), std::string::npos) << i;
        bool origin_change = hall.find('(') != std::string::npos;
        EXPECT_EQ(origin_change, i == 505 || i == 507 || (i >= 537 && i <= 540)) << i;
        // Suffixes.
        std::size_t colon = hm.find(':');
        if (colon != std::string::npos) {
            std::string suffix = hm.substr(colon);
            EXPECT_TRUE(suffix == ":1" || suffix == ":R") << i << " " << hm;
            if (suffix == ":R") {
                EXPECT_EQ(code, "R") << i;
                EXPECT_EQ(symtab::spgr_info(i - 1).setting_choice.trimmed(), "H") << i;
            } else if (code.empty()) {
                EXPECT_TRUE(i == 349 || i == 351 || i == 354 || i == 362 || i == 365 || i == 400) << i;
            } else {
                EXPECT_EQ(code[0], '1') << i;
                // The next row is origin choice 2 of the same group.
                EXPECT_EQ(symtab::spgr_info(i + 1).number, r.number);
                EXPECT_EQ(symtab::spgr_info(i + 1).setting_choice.trimmed(), "2" + code.substr(1)) << i;
                EXPECT_EQ(symtab::spgr_info(i + 1).hm_symbol.trimmed(), hm.substr(0, colon)) << i;
            }
        }
        if (code == "2") {
            EXPECT_EQ(hm.find(':'), std::string::npos) << i;
        }
    }
    EXPECT_EQ(codes.size(), 41u);
    EXPECT_EQ(codes[""], 219);
    for (const char* c : {"b", "c", "a", "b1", "b2", "b3", "c1", "c2", "c3", "a1", "a2", "a3", "-b1", "-b2", "-b3",
                          "-c1", "-c2", "-c3", "-a1", "-a2", "-a3", "cab", "bca", "ba-c", "-cba", "a-cb", "1", "2",
                          "1cab", "2cab", "1bca", "2bca", "1ba-c", "2ba-c", "1-cba", "2-cba", "1a-cb", "2a-cb", "H", "R"})
        EXPECT_TRUE(codes.count(c)) << c;
    EXPECT_EQ(codes["R"], 7);
    EXPECT_EQ(codes["H"], 7);
    // Origin choice 1 occurs for the 24 groups with two origin choices.
    std::set<int> origin1;
    for (long i = 1; i <= 612; ++i)
        if (symtab::spgr_info(i).setting_choice(1) == '1') origin1.insert(symtab::spgr_info(i).number);
    EXPECT_EQ(origin1, (std::set<int>{48, 50, 59, 68, 70, 85, 86, 88, 125, 126, 129, 130, 133, 134, 137, 138, 141, 142,
                                      201, 203, 222, 224, 227, 228}));

    // Only rows 111 and 113 share a Hermann-Mauguin symbol, and they are
    // identical field for field.
    for (const auto& [s, rows] : by_hm)
        if (rows.size() > 1) {
            EXPECT_EQ(rows, (std::vector<long>{111, 113})) << s;
        }
    EXPECT_TRUE(same_row(symtab::spgr_info(111), symtab::spgr_info(113)));
    EXPECT_EQ(symtab::spgr_info(111).hm_symbol.trimmed(), "P 1 2/C 1");
    EXPECT_EQ(symtab::spgr_info(111).number, 13);

    // Shared Hall symbols: the full and short monoclinic unique-axis-b symbols,
    // the two written forms of the cubic groups 200-206 and 221-230, and three
    // pairs of origin-choice-1 rows of number 68.
    for (const auto& [s, rows] : by_hall) {
        if (rows.size() < 2) continue;
        if (rows == std::vector<long>{111, 112, 113}) continue; // row 113 repeats row 111
        ASSERT_EQ(rows.size(), 2u) << s;
        const auto& a = symtab::spgr_info(rows[0]);
        const auto& b = symtab::spgr_info(rows[1]);
        EXPECT_EQ(a.number, b.number) << s;
        bool monoclinic_b = a.number >= 3 && a.number <= 15 && rows[1] == rows[0] + 1 &&
                            a.setting_choice == b.setting_choice && a.hm_symbol.trimmed().size() > b.hm_symbol.trimmed().size();
        bool cubic = ((a.number >= 200 && a.number <= 206) || a.number >= 221) && rows[1] == rows[0] + 1 &&
                     a.hm_symbol.trimmed().find("-3") != std::string::npos;
        bool ccca = rows == std::vector<long>{382, 384} || rows == std::vector<long>{386, 388} ||
                    rows == std::vector<long>{390, 392};
        EXPECT_TRUE(monoclinic_b || cubic || ccca) << s;
        if (cubic) {
            std::string three = a.hm_symbol.trimmed();
            three.erase(three.find("-3"), 1);
            EXPECT_EQ(b.hm_symbol.trimmed(), three) << s;
        }
    }
    EXPECT_EQ(by_hall["P 2y"], (std::vector<long>{15, 16}));
    EXPECT_EQ(by_hall["-P 2 2 3"], (std::vector<long>{559, 560}));
    EXPECT_EQ(by_hall["C 2 2 -1bc"], (std::vector<long>{382, 384}));
    EXPECT_EQ(by_hall["A 2 2 -1ac"], (std::vector<long>{386, 388}));
    EXPECT_EQ(by_hall["B 2 2 -1bc"], (std::vector<long>{390, 392}));
}

TEST(SymmetryTablesSettings, LookupsTakeTheFirstMatchingRow) {
    // By number: origin choice 1 first, its next row origin choice 2;
    // hexagonal axes first, rhombohedral axes next.
    EXPECT_EQ(first_by_number(13), 111);
    EXPECT_EQ(first_by_number(48), 283);
    EXPECT_EQ(symtab::spgr_info(283).hm_symbol.trimmed(), "P N N N:1");
    EXPECT_EQ(symtab::spgr_info(283).setting_choice.trimmed(), "1");
    EXPECT_EQ(symtab::spgr_info(284).hm_symbol.trimmed(), "P N N N");
    EXPECT_EQ(symtab::spgr_info(284).setting_choice.trimmed(), "2");
    EXPECT_EQ(first_by_number(146), 498);
    EXPECT_EQ(symtab::spgr_info(498).hm_symbol.trimmed(), "R 3");
    EXPECT_EQ(symtab::spgr_info(498).setting_choice.trimmed(), "H");
    EXPECT_EQ(symtab::spgr_info(499).hm_symbol.trimmed(), "R 3:R");
    EXPECT_EQ(symtab::spgr_info(499).setting_choice.trimmed(), "R");
    for (int n = 1; n <= 230; ++n) {
        long r = first_by_number(n);
        ASSERT_GT(r, 0) << n;
        const std::string hm = symtab::spgr_info(r).hm_symbol.trimmed();
        if (hm.find(':') != std::string::npos) {
            // The groups with two origin choices.
            EXPECT_TRUE((std::set<int>{48, 50, 59, 68, 70, 85, 86, 88, 125, 126, 129, 130, 133, 134, 137, 138, 141, 142,
                                       201, 203, 222, 224, 227, 228}
                             .count(n)))
                << n;
            EXPECT_EQ(symtab::spgr_info(r + 1).setting_choice.trimmed(), "2") << n;
        }
        if (symtab::spgr_info(r).setting_choice.trimmed() == "H") {
            EXPECT_TRUE((std::set<int>{146, 148, 155, 160, 161, 166, 167}.count(n))) << n;
            EXPECT_EQ(symtab::spgr_info(r + 1).hm_symbol.trimmed(), hm + ":R") << n;
        }
    }

    // By Hermann-Mauguin symbol: blanks are not folded; row 113 is never found.
    EXPECT_EQ(first_by_hm("P 1 21/C 1"), 125);
    EXPECT_EQ(first_by_hm("P 21/C"), 126);
    EXPECT_EQ(symtab::spgr_info(125).hall_symbol.trimmed(), "-P 2ybc");
    EXPECT_EQ(symtab::spgr_info(126).hall_symbol.trimmed(), "-P 2ybc");
    EXPECT_EQ(first_by_hm("P21/C"), 0);
    EXPECT_EQ(first_by_hm("P 1 2/C 1"), 111);
    // Only the first 12 characters take part.
    EXPECT_EQ(first_by_hm("P 42/N B C:1XYZ"), first_by_hm("P 42/N B C:1"));
    for (long i = 1; i <= 612; ++i)
        if (i != 113) {
            EXPECT_EQ(first_by_hm(symtab::spgr_info(i).hm_symbol.trimmed()), i);
        }

    // By Hall symbol: the first of the rows that share one.
    EXPECT_EQ(first_by_hall("P 2y"), 15);
    EXPECT_EQ(first_by_hall("-P 2 2 3"), 559);
    EXPECT_EQ(first_by_hall("C 2 2 -1bc"), 382);
    EXPECT_EQ(symtab::spgr_info(382).hm_symbol.trimmed(), "C C C A:1");
    EXPECT_EQ(first_by_hall(symtab::spgr_info(113).hall_symbol.trimmed()), 111);

    // The last row.
    const auto& last = symtab::spgr_info(612);
    EXPECT_EQ(last.number, 230);
    EXPECT_EQ(last.hm_symbol.trimmed(), "I A 3 D");
    EXPECT_EQ(last.hall_symbol.trimmed(), "-I 4bd 2c 3");
    EXPECT_EQ(last.laue_index, 14);
    EXPECT_EQ(last.pg_index, 39);
    EXPECT_EQ(last.asym_unit, (krsl_text_records::fixed_array1<std::int32_t, 1, 6>{-3, -3, 0, 3, 3, 6}));
}

// ---- the table against cctbx ------------------------------------------------------------

TEST(SymmetryTablesSettings, HallAndHermannMauguinSymbolsAgreeWithCctbx) {
    symtab::set_spgr_info();
    // The number of the group that each Hall symbol generates.
    ASSERT_EQ(groups().size(), 612u);
    for (long i = 1; i <= 612; ++i) EXPECT_EQ(groups().at(static_cast<int>(i)).number, symtab::spgr_info(i).number) << i;

    // Rows whose Hermann-Mauguin symbol cctbx knows: the symbol names the
    // group of the row's Hall symbol, written as cctbx writes it or, where the
    // text differs, a Hall symbol that cctbx found to give the same operators.
    std::ifstream in(symtab_test::fixture("settings_symbols_cctbx.txt"));
    ASSERT_TRUE(in.good());
    std::string line;
    int known = 0, same = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string part;
        while (std::getline(ss, part, '|')) f.push_back(trim_text(krsl_text_records::adjustl(part)));
        ASSERT_EQ(f.size(), 4u) << line;
        long row = std::stol(f[0]);
        const auto& r = symtab::spgr_info(row);
        // cctbx's form of the symbol: lower-case glide letters and a blank
        // before the ":" of the setting; ":2" and ":H" name the default setting.
        std::string c = f[1];
        for (const char* dflt : {" :2", " :H"})
            if (c.size() > 3 && c.substr(c.size() - 3) == dflt) c.erase(c.size() - 3);
        std::size_t p = c.find(" :");
        if (p != std::string::npos) c.erase(p, 1);
        EXPECT_EQ(krsl_string_utilities::u_case(c), r.hm_symbol.trimmed()) << "row " << row;
        EXPECT_EQ(f[2], r.hall_symbol.trimmed()) << "row " << row;
        ++known;
        same += f[3] == "same";
    }
    EXPECT_EQ(known, 582);
    EXPECT_GE(same, 500);
}

TEST(SymmetryTablesSettings, LaueClassAndPointGroupFollowTheOperators) {
    symtab::set_spgr_info();
    for (long i = 1; i <= 612; ++i) {
        const auto& r = symtab::spgr_info(i);
        const bool rh = r.setting_choice.trimmed() == "R";
        int pg = classify_point_group(groups().at(static_cast<int>(i)), rh);
        ASSERT_GT(pg, 0) << i;
        // The tetragonal groups on the C and F cells keep the indices of
        // their number, although their axes turn the orientation of -42m.
        if (i == 457) {
            EXPECT_EQ(pg, 16);
        } else if (i == 463) {
            EXPECT_EQ(pg, 17);
        } else {
            EXPECT_EQ(r.pg_index, pg) << "row " << i << " " << r.hm_symbol.trimmed();
        }
        EXPECT_EQ(r.laue_index, laue_of_point_group(r.pg_index, rh)) << "row " << i;
        EXPECT_GE(r.laue_index, 1);
        EXPECT_LE(r.laue_index, 14);
        EXPECT_LE(r.pg_index, 39);
    }
    // The two-fold symbol of the mm2 settings gives the orientation.
    EXPECT_EQ(symtab::spgr_info(first_by_hm("P M M 2")).pg_index, 7);
    EXPECT_EQ(symtab::spgr_info(first_by_hm("P 2 M M")).pg_index, 9);
    EXPECT_EQ(symtab::spgr_info(first_by_hm("P M 2 M")).pg_index, 8);
    EXPECT_EQ(symtab::spgr_info(499).laue_index, 6);
    EXPECT_EQ(symtab::spgr_info(526).laue_index, 7);
    EXPECT_EQ(symtab::spgr_info(first_by_hm("C 4 2 21")).pg_index, 14);
    EXPECT_EQ(symtab::spgr_info(first_by_hm("F -4 D 2")).pg_index, 16);
}

TEST(SymmetryTablesSettings, EveryBoxHoldsAnAsymmetricUnit) {
    symtab::set_spgr_info();
    // Boxes given for particular settings.
    const std::map<long, std::array<int, 6>> given = {
        {1, {0, 0, 0, 24, 24, 24}},    {8, {0, 0, 0, 12, 24, 24}},     {15, {0, 0, 0, 24, 24, 12}},
        {17, {0, 0, 0, 12, 24, 24}},   {18, {0, 0, 0, 24, 12, 24}},    {284, {0, -6, 0, 6, 6, 24}},
        {421, {-6, -6, 0, 6, 6, 12}},  {498, {0, 0, 0, 16, 16, 8}},    {499, {0, 0, 0, 24, 24, 24}},
        {526, {6, 6, 6, 30, 30, 18}},  {582, {-9, -3, -3, 3, 3, 9}},   {604, {-3, -3, -6, 9, 0, 0}},
        {611, {-3, -3, 0, 3, 3, 6}}};
    for (const auto& [row, box] : given)
        for (int k = 0; k < 6; ++k) EXPECT_EQ(symtab::spgr_info(row).asym_unit(k + 1), box[k]) << "row " << row;
    // Settings that only permute or re-cell a standard one start their box at
    // the origin where an image of the unit under the group allows it.
    const std::map<long, std::array<int, 6>> anchored = {
        {25, {0, 0, 0, 24, 12, 12}}, {30, {0, 0, 0, 12, 24, 12}}, {184, {0, 0, 0, 12, 12, 24}},
        {335, {0, 0, 0, 24, 6, 12}}, {393, {0, 0, 0, 12, 12, 6}}};
    for (const auto& [row, box] : anchored)
        for (int k = 0; k < 6; ++k) EXPECT_EQ(symtab::spgr_info(row).asym_unit(k + 1), box[k]) << "row " << row;
    // Two symbols of one setting (the same Hall symbol) have the same box.
    for (long i = 1; i <= 612; ++i)
        for (long j = i + 1; j <= 612; ++j)
            if (symtab::spgr_info(i).hall_symbol == symtab::spgr_info(j).hall_symbol) {
                EXPECT_EQ(symtab::spgr_info(i).asym_unit, symtab::spgr_info(j).asym_unit) << "rows " << i << " " << j;
            }

    // Every point of the cell has an image in the box: sample points of a
    // fixed pseudo-random sequence.
    unsigned long seed = 12345;
    auto next = [&seed] {
        seed = (seed * 6364136223846793005ULL + 1442695040888963407ULL) & 0xFFFFFFFFFFFFULL;
        return static_cast<double>(seed >> 8) / static_cast<double>(1ULL << 40);
    };
    for (long i = 1; i <= 612; ++i) {
        const auto& a = symtab::spgr_info(i).asym_unit;
        for (int k = 1; k <= 3; ++k) {
            EXPECT_LT(a(k), a(k + 3)) << "row " << i;
            EXPECT_GE(a(k), -12) << "row " << i;
            EXPECT_LE(a(k), 6) << "row " << i;
            EXPECT_LE(a(k + 3), 30) << "row " << i;
            EXPECT_GE(a(k + 3), 0) << "row " << i;
        }
        const group_type& g = groups().at(static_cast<int>(i));
        int missed = 0;
        for (int s = 0; s < 200; ++s) {
            symtab_test::vec3 p{next(), next(), next()};
            bool inside = false;
            for (const auto& q : symtab_test::images(g, p)) {
                bool in = true;
                for (int k = 0; k < 3 && in; ++k) {
                    double lo = a(k + 1) / 24.0, hi = a(k + 4) / 24.0;
                    in = symtab_test::frac(q[k] - lo) <= hi - lo + 1e-9;
                }
                if (in) { inside = true; break; }
            }
            missed += !inside;
        }
        EXPECT_EQ(missed, 0) << "row " << i << " " << symtab::spgr_info(i).hm_symbol.trimmed();
    }
}

// ---- Laue class of a number --------------------------------------------------------------

TEST(SymmetryTablesLaue, LaueClassOfEachNumberMatchesItsOperators) {
    symtab::set_spgr_info();
    for (int n = 1; n <= 230; ++n) {
        long r = first_by_number(n);
        int pg = classify_point_group(groups().at(static_cast<int>(r)), false);
        EXPECT_EQ(symtab::get_laue_class(n), symtab::laue_class(laue_of_point_group(pg, false))) << n;
    }
    // The trigonal groups whose two-fold axes are tertiary have -31m, the
    // others (rhombohedral groups on hexagonal axes included) -3m1.
    for (int n : {149, 151, 153, 157, 159, 162, 163}) EXPECT_EQ(symtab::get_laue_class(n).trimmed(), "-31m") << n;
    for (int n : {150, 152, 154, 155, 156, 158, 160, 161, 164, 165, 166, 167})
        EXPECT_EQ(symtab::get_laue_class(n).trimmed(), "-3m1") << n;
    EXPECT_EQ(symtab::get_laue_class(146).trimmed(), "-3");
    EXPECT_EQ(symtab::get_laue_class(148).trimmed(), "-3");
    EXPECT_EQ(symtab::get_laue_class(230).trimmed(), "m-3m");
    for (int n : {0, 231, -1, -230, 100000}) EXPECT_EQ(symtab::get_laue_class(n).trimmed(), "-1") << n;
    // Agrees with the Laue column of the first row of every number.
    for (int n = 1; n <= 230; ++n) EXPECT_EQ(symtab::get_laue_class(n), symtab::laue_class(symtab::spgr_info(first_by_number(n)).laue_index)) << n;
}

// ---- standard generators -------------------------------------------------------------------

namespace {

struct gop {
    std::array<int, 9> r{};
    std::array<int, 3> t{}; // in 1/24, reduced into [0, 24)
    bool operator<(const gop& o) const { return std::tie(r, t) < std::tie(o.r, o.t); }
    bool operator==(const gop& o) const { return r == o.r && t == o.t; }
};

// One generator "x+1/2,-y,z" into an operator; false on a text the grammar
// of the stored lists does not allow.
bool read_generator(const std::string& s, gop& g) {
    std::vector<std::string> comps;
    std::stringstream ss(s);
    std::string c;
    while (std::getline(ss, c, ',')) comps.push_back(c);
    if (comps.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        std::string x = comps[i];
        std::size_t plus = x.find("+1/");
        if (plus == std::string::npos) plus = x.find("+2/");
        if (plus == std::string::npos) plus = x.find("+3/");
        if (plus != std::string::npos) {
            std::string f = x.substr(plus + 1);
            static const std::map<std::string, int> allowed = {{"1/2", 12}, {"1/4", 6}, {"3/4", 18}, {"1/3", 8}, {"2/3", 16}};
            if (!allowed.count(f)) return false;
            g.t[i] = allowed.at(f);
            x = x.substr(0, plus);
        }
        int sign = 1;
        std::size_t k = 0;
        bool any = false;
        while (k < x.size()) {
            if (x[k] == '-') { sign = -1; ++k; continue; }
            if (x[k] == '+') { sign = 1; ++k; continue; }
            if (x[k] < 'x' || x[k] > 'z') return false;
            g.r[3 * i + (x[k] - 'x')] += sign;
            sign = 1;
            any = true;
            ++k;
        }
        if (!any) return false;
    }
    return true;
}

gop multiply(const gop& a, const gop& b) {
    gop c;
    for (int i = 0; i < 3; ++i) {
        int t = a.t[i];
        for (int j = 0; j < 3; ++j) {
            int s = 0;
            for (int k = 0; k < 3; ++k) s += a.r[3 * i + k] * b.r[3 * k + j];
            c.r[3 * i + j] = s;
            t += a.r[3 * i + j] * b.t[j];
        }
        c.t[i] = ((t % 24) + 24) % 24;
    }
    return c;
}

std::set<gop> closure(const std::vector<gop>& gens) {
    gop e;
    e.r = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::set<gop> g{e};
    std::vector<gop> todo{e};
    while (!todo.empty() && g.size() <= 192) {
        gop a = todo.back();
        todo.pop_back();
        for (const gop& b : gens) {
            gop c = multiply(a, b);
            if (g.insert(c).second) todo.push_back(c);
        }
    }
    return g;
}

std::set<gop> full_group(const group_type& g) {
    std::set<gop> s;
    for (const auto& o : g.ops)
        for (const auto& c : g.centring) {
            gop x;
            x.r = o.r;
            for (int i = 0; i < 3; ++i) x.t[i] = ((o.t[i] + c[i]) % 24 + 24) % 24;
            s.insert(x);
        }
    return s;
}

std::vector<std::string> split_list(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream ss(list);
    std::string piece;
    while (std::getline(ss, piece, ';')) out.push_back(trim_text(krsl_text_records::adjustl(piece)));
    return out;
}

} // namespace

TEST(SymmetryTablesGenerators, EachListGeneratesTheStandardSetting) {
    symtab::set_it_gen();
    ASSERT_TRUE(symtab::it_set);
    std::set<std::string> symbols;
    for (long n = 1; n <= 230; ++n) {
        const auto& e = symtab::spg_gen(n);
        EXPECT_EQ(e(11), ':') << n;
        EXPECT_EQ(e(12), ' ') << n;
        EXPECT_NE(e(13), ' ') << n;
        EXPECT_NE(e(1), ' ') << n;
        symbols.insert(krsl_string_utilities::u_case(trim_text(e.sub(1, 10))));
        const std::vector<std::string> gens = split_list(trim_text(e.sub(13, 120)));
        std::vector<gop> ops;
        for (const auto& s : gens) {
            gop g;
            ASSERT_TRUE(read_generator(s, g)) << n << ": " << s;
            ops.push_back(g);
        }
        // The list generates the group of the standard setting of its number
        // (origin choice 2, hexagonal axes, unique axis b).
        std::set<gop> got = closure(ops);
        std::set<gop> want = full_group(groups().at(static_cast<int>(standard_row(static_cast<int>(n)))));
        EXPECT_EQ(got.size(), want.size()) << n;
        EXPECT_TRUE(got == want) << n << " " << trim_text(e.sub(1, 10));
        // "-x,-y,-z" is the last generator exactly when the group holds the
        // inversion at the origin; centring translations come first.
        gop inversion;
        inversion.r = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
        EXPECT_EQ(gens.back() == "-x,-y,-z", want.count(inversion) == 1) << n;
        EXPECT_EQ(std::count(gens.begin(), gens.end(), std::string("-x,-y,-z")), gens.back() == "-x,-y,-z" ? 1 : 0) << n;
        // Centring generators: one for A, B, C, I and R, two for F.
        const auto& grp = groups().at(static_cast<int>(standard_row(static_cast<int>(n))));
        const std::size_t ncentring = grp.centring.size() == 4 ? 2 : grp.centring.size() > 1 ? 1 : 0;
        for (std::size_t k = 0; k < gens.size(); ++k) {
            gop c;
            ASSERT_TRUE(read_generator(gens[k], c)) << n;
            const bool translation = c.r == (std::array<int, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}) && c.t != (std::array<int, 3>{0, 0, 0});
            EXPECT_EQ(translation, k < ncentring) << n << " " << gens[k];
        }
    }
    EXPECT_EQ(symbols.size(), 230u);
}

TEST(SymmetryTablesGenerators, LookupByNumberOrSymbol) {
    symtab::set_it_gen();
    std::string g(120, '#');
    symtab::get_generators("14", g);
    EXPECT_FALSE(symtab::err_symtab);
    EXPECT_EQ(g.size(), 120u);
    EXPECT_EQ(g, krsl_text_records::padded(" -x,y+1/2,-z+1/2; -x,-y,-z", 120));
    std::string h(120, '#');
    symtab::get_generators("   14   ", h);
    EXPECT_EQ(h, g);
    symtab::get_generators("p 21/C", h);
    EXPECT_EQ(h, g);
    krsl_text_records::fstring<130> f130;
    symtab::get_generators("P 21/c              ", f130);
    EXPECT_EQ(f130, g);
    // The copy is cut to the length of the caller's text.
    std::string shorter(10, '#');
    symtab::get_generators("14", shorter);
    EXPECT_EQ(shorter, " -x,y+1/2,");

    // A symbol without its blanks: not found, the text unchanged.
    std::string keep = "unchanged";
    symtab::get_generators("P21/c", keep);
    EXPECT_TRUE(symtab::err_symtab);
    EXPECT_EQ(trim_text(symtab::err_symtab_mess), " Error in the symbol or number of the space group");
    EXPECT_EQ(keep, "unchanged");
    // A blank text holds no number: it is looked up as a symbol, matches none
    // and leaves the text alone (it does not take the list of entry 1).
    std::string kept(40, '#');
    symtab::get_generators(std::string(20, ' '), kept);
    EXPECT_TRUE(symtab::err_symtab);
    EXPECT_EQ(kept, std::string(40, '#'));
    // Numbers out of range: the list of entry 1 and an error.
    for (const char* bad : {"0", "231", "-5"}) {
        std::string r(20, '#');
        symtab::get_generators(bad, r);
        EXPECT_TRUE(symtab::err_symtab) << bad;
        EXPECT_EQ(r, krsl_text_records::padded(" x,y,z", 20)) << bad;
    }
    // A success after a failure clears the flag only.
    symtab::get_generators("1", h);
    EXPECT_FALSE(symtab::err_symtab);
    EXPECT_EQ(trim_text(symtab::err_symtab_mess), " Error in the symbol or number of the space group");

    // A 20-character text matches only the whole symbol; a shorter text the
    // first symbol that begins with it; an empty one the first entry.
    krsl_text_records::fstring<20> sym = "P 4";
    symtab::get_generators(sym.view(), h);
    EXPECT_FALSE(symtab::err_symtab);
    EXPECT_EQ(trim_text(h), trim_text(symtab::spg_gen(75).sub(12, 120)));
    symtab::get_generators("F 2", h);
    EXPECT_EQ(trim_text(h), trim_text(symtab::spg_gen(22).sub(12, 120)));
    EXPECT_EQ(trim_text(symtab::spg_gen(22).sub(1, 10)), "F 2 2 2");
    symtab::get_generators("", h);
    EXPECT_FALSE(symtab::err_symtab);
    EXPECT_EQ(trim_text(h), trim_text(symtab::spg_gen(1).sub(12, 120)));
    symtab::get_generators("C m c a", h);
    EXPECT_EQ(trim_text(h), trim_text(symtab::spg_gen(64).sub(12, 120)));
    symtab::get_generators("R 3", h);
    EXPECT_EQ(trim_text(h), trim_text(symtab::spg_gen(146).sub(12, 120)));
    EXPECT_EQ(split_list(trim_text(h)).front(), "x+1/3,y+2/3,z+2/3");
    // Entry 227 as stored, semicolons without a following blank included.
    symtab::get_generators("227", h);
    EXPECT_EQ(trim_text(h), " x+1/2,y+1/2,z; x+1/2,y,z+1/2;-x+3/4,-y+1/4,z+1/2;-x+1/4,y+1/2,-z+3/4;z,x,y;y+3/4,x+1/4,-z+1/2;-x,-y,-z");
    // Every entry by its number and by its symbol in any case.
    for (long n = 1; n <= 230; ++n) {
        std::string a(120, ' '), b(120, ' ');
        symtab::get_generators(krsl_text_records::free_text(static_cast<std::int32_t>(n)), a);
        symtab::get_generators(krsl_string_utilities::l_case(krsl_text_records::padded(trim_text(symtab::spg_gen(n).sub(1, 10)), 20)), b);
        EXPECT_FALSE(symtab::err_symtab) << n;
        EXPECT_EQ(trim_text(a), trim_text(symtab::spg_gen(n).sub(12, 120))) << n;
        EXPECT_EQ(b, a) << n;
    }
}

// ---- label tables ------------------------------------------------------------------------------

namespace {

// Jones-faithful text of a matrix, without blanks: "x-y,x,z".
std::string jones(const std::array<int, 9>& r) {
    std::string out;
    for (int i = 0; i < 3; ++i) {
        std::string c;
        for (int j = 0; j < 3; ++j) {
            int k = r[3 * i + j];
            if (k == 0) continue;
            if (k < 0) c += '-';
            else if (!c.empty()) c += '+';
            c += static_cast<char>('x' + j);
        }
        out += (i ? "," : "") + c;
    }
    return out;
}
std::string strip(std::string_view s, const std::string& chars) {
    std::string r;
    for (char c : s)
        if (chars.find(c) == std::string::npos) r += c;
    return r;
}
std::string replace_xyz(std::string s, const std::string& prefix) {
    std::string r;
    for (char c : s) {
        if (c == 'x' || c == 'y' || c == 'z') r += prefix + c;
        else r += c;
    }
    return r;
}

} // namespace

TEST(SymmetryTablesLabels, NamesAndCentrings) {
    EXPECT_EQ(symtab::sys_cry(1).trimmed(), "Triclinic");
    EXPECT_EQ(symtab::sys_cry(7).trimmed(), "Cubic");
    EXPECT_EQ(symtab::point_group(39).trimmed(), "m-3m");
    EXPECT_EQ(symtab::point_group(42).trimmed(), "-3m1");
    EXPECT_EQ(symtab::laue_class(6).trimmed(), "-3 R");
    EXPECT_EQ(symtab::laue_class(16).trimmed(), "m3m");
    // The alternative symbols are those of the rows they stand for without "-".
    EXPECT_EQ(symtab::point_group(40).trimmed(), strip(symtab::point_group(36).view(), "- "));
    EXPECT_EQ(symtab::point_group(41).trimmed(), strip(symtab::point_group(39).view(), "- "));
    EXPECT_EQ(symtab::laue_class(15).trimmed(), strip(symtab::laue_class(13).view(), "- "));
    EXPECT_EQ(symtab::laue_class(16).trimmed(), strip(symtab::laue_class(14).view(), "- "));
    const std::string letters = "PABCIRFZ";
    for (long i = 1; i <= 8; ++i) {
        EXPECT_EQ(symtab::latt(i).sub(1, 2), "  ");
        EXPECT_EQ(symtab::latt(i)(3), letters[i - 1]);
    }
    // Centring vectors: column 1 the origin, the others whole-cell fractions
    // whose sums with each other are again vectors of the lattice.
    auto check = [](const auto& t, long n, std::vector<std::array<float, 3>> want) {
        for (long j = 1; j <= n; ++j)
            for (long i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(t(i, j), want[j - 1][i - 1]) << i << "," << j;
    };
    check(symtab::ltr_a, 2, {{0, 0, 0}, {0, 0.5f, 0.5f}});
    check(symtab::ltr_b, 2, {{0, 0, 0}, {0.5f, 0, 0.5f}});
    check(symtab::ltr_c, 2, {{0, 0, 0}, {0.5f, 0.5f, 0}});
    check(symtab::ltr_i, 2, {{0, 0, 0}, {0.5f, 0.5f, 0.5f}});
    check(symtab::ltr_r, 3, {{0, 0, 0}, {2.0f / 3, 1.0f / 3, 1.0f / 3}, {1.0f / 3, 2.0f / 3, 2.0f / 3}});
    check(symtab::ltr_f, 4, {{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}});
    EXPECT_EQ(symtab::ltr_r(1, 2), 2.0f / 3.0f);
}

TEST(SymmetryTablesLabels, RotationMatricesAndTheirNotations) {
    std::set<std::array<int, 9>> cubic, hexagonal;
    std::vector<krsl_math_3d::mat3_i> cubic_m, hexagonal_m;
    for (long k = 1; k <= 36; ++k) {
        (k <= 24 ? cubic_m : hexagonal_m).push_back(symtab::mod6(k));
        auto m = as_array(symtab::mod6(k));
        EXPECT_EQ(det3(m), 1) << k;
        (k <= 24 ? cubic : hexagonal).insert(m);
        // The matrix and its Jones-faithful text describe the same rotation,
        // and the row 24 (12) further on holds its negative.
        if (k <= 24) {
            EXPECT_EQ(strip(symtab::x_oh(k).view(), " ()"), jones(m)) << k;
            EXPECT_EQ(strip(symtab::x_oh(24 + k).view(), " ()"), jones(neg(m))) << k;
        } else {
            EXPECT_EQ(strip(symtab::x_d6h(k - 24).view(), " ()"), jones(m)) << k;
            EXPECT_EQ(strip(symtab::x_d6h(k - 12).view(), " ()"), jones(neg(m))) << k;
        }
    }
    EXPECT_EQ(cubic.size(), 24u);
    EXPECT_EQ(hexagonal.size(), 12u);
    // Both sets are groups (closed under products).
    auto closed = [](const std::vector<krsl_math_3d::mat3_i>& g, const std::set<std::array<int, 9>>& s) {
        for (const auto& a : g)
            for (const auto& b : g)
                if (!s.count(as_array(krsl_math_3d::matmul(a, b)))) return false;
        return true;
    };
    EXPECT_TRUE(closed(cubic_m, cubic));
    EXPECT_TRUE(closed(hexagonal_m, hexagonal));
    EXPECT_EQ(symtab::x_oh(5).trimmed(), "( z, x, y)");
    EXPECT_EQ(symtab::x_oh(29).trimmed(), "(-z,-x,-y)");
    EXPECT_EQ(symtab::x_d6h(2).trimmed(), "(  -y, x-y, z)");
    EXPECT_EQ(symtab::x_d6h(14).trimmed(), "(   y,-x+y,-z)");

    // Symmetry-element symbols: the rotation type agrees with trace and
    // determinant; the identity and the inversion carry no location.
    auto type_of = [](const std::array<int, 9>& r) {
        int d = det3(r), t = r[0] + r[4] + r[8];
        if (d == 1) return t == 3 ? "1" : t == -1 ? "2" : t == 0 ? "3" : t == 1 ? "4" : "6";
        return t == -3 ? "-1" : t == 1 ? "m" : t == 0 ? "-3" : t == -1 ? "-4" : "-6";
    };
    for (long row = 1; row <= 72; ++row) {
        bool cub = row <= 48;
        long r = cub ? row : row - 48;
        long mat = cub ? (r <= 24 ? r : r - 24) : (r <= 12 ? 24 + r : 12 + r);
        auto m = as_array(symtab::mod6(mat));
        if ((cub && r > 24) || (!cub && r > 12)) m = neg(m);
        std::string sym = cub ? symtab::intsymoh(r).trimmed() : symtab::intsymd6h(r).trimmed();
        std::string type = strip(sym.substr(0, 3), " ");
        if (type.back() == '+' || type.back() == '-') type.pop_back(); // the sense of rotation
        EXPECT_EQ(type, type_of(m)) << row << " " << sym;
        EXPECT_EQ(sym.find('(') == std::string::npos, type == "1" || type == "-1") << row;
        // magmat and depmat: the Jones-faithful text on M and D components
        // (the cubic rows letter for letter, the hexagonal ones in wider fields).
        std::string x = cub ? symtab::x_oh(r).trimmed() : symtab::x_d6h(r).trimmed();
        if (cub) {
            EXPECT_EQ(symtab::magmat(row).trimmed(), replace_xyz(x, "M")) << row;
        } else {
            EXPECT_EQ(strip(symtab::magmat(row).view(), " "), strip(replace_xyz(x, "M"), " ")) << row;
        }
        std::string d = symtab::magmat(row).trimmed();
        std::replace(d.begin(), d.end(), 'M', 'D');
        EXPECT_EQ(symtab::depmat(row).trimmed(), d) << row;
    }
    EXPECT_EQ(symtab::magmat(25).trimmed(), "(-Mx,-My,-Mz)");
    EXPECT_EQ(symtab::magmat(49).trimmed(), "( Mx   ,    My, Mz)");
    EXPECT_EQ(symtab::depmat(49).trimmed(), "( Dx   ,    Dy, Dz)");
    EXPECT_EQ(symtab::intsymoh(1).trimmed(), "  1");
    EXPECT_EQ(symtab::intsymoh(25).trimmed(), " -1");
    EXPECT_EQ(symtab::intsymd6h(13).trimmed(), " -1");

    // Kovalev labels "h" + number; for m-3m the Miller-Love numbers are the
    // same, for 6/mmm they differ in rows 7-12 and 19-24.  Both are
    // permutations of the rows.
    std::set<int> kov_c, ml_c, kov_h, ml_h;
    for (long r = 1; r <= 48; ++r) {
        std::string k = symtab::kov_oh(r).str();
        EXPECT_EQ(trim_text(krsl_text_records::adjustl(k))[0], 'h') << r;
        kov_c.insert(std::stoi(strip(k, " h")));
        ml_c.insert(std::stoi(trim_text(krsl_text_records::adjustl(symtab::ml_oh(r).view()))));
        EXPECT_EQ(strip(k, " h"), trim_text(krsl_text_records::adjustl(symtab::ml_oh(r).view()))) << r;
    }
    for (long r = 1; r <= 24; ++r) {
        int k = std::stoi(strip(symtab::kov_d6h(r).view(), " h")), m = std::stoi(trim_text(krsl_text_records::adjustl(symtab::ml_d6h(r).view())));
        kov_h.insert(k);
        ml_h.insert(m);
        EXPECT_EQ(k != m, (r >= 7 && r <= 12) || (r >= 19 && r <= 24)) << r;
    }
    EXPECT_EQ(kov_c.size(), 48u);
    EXPECT_EQ(ml_c.size(), 48u);
    EXPECT_EQ(kov_h.size(), 24u);
    EXPECT_EQ(ml_h.size(), 24u);
    EXPECT_EQ(symtab::bc_d6h(10).trimmed(), "C`_23");
    EXPECT_EQ(symtab::bc_d6h(11).trimmed(), "C`_21");
    EXPECT_EQ(symtab::bc_d6h(12).trimmed(), "C`_22");
    EXPECT_EQ(symtab::bc_d6h(7).trimmed(), "C'_23");
    EXPECT_EQ(symtab::bc_oh(1).trimmed(), "  E");
    EXPECT_EQ(symtab::zak_oh(12).trimmed(), "C(-2xy-z)_3");
    EXPECT_EQ(symtab::zak_d6h(3).trimmed(), "C(2z)_3");
}

TEST(SymmetryTablesLabels, LitvinOrderIsAPermutationOfTheRows) {
    // Entry n is an operation of the Jones-faithful table, every operation
    // occurs once, and its label begins with the kind of the operation.
    auto check = [](long count, auto op_of, auto label_of, auto jones_of, auto symbol_of) {
        std::set<std::string> seen;
        for (long n = 1; n <= count; ++n) {
            const std::string op = op_of(n), label = label_of(n);
            seen.insert(op);
            long found = 0;
            for (long r = 1; r <= count; ++r)
                if (strip(jones_of(r), " ()") == op) found = r;
            ASSERT_GT(found, 0) << n;
            std::string kind = strip(symbol_of(found).substr(0, 3), " +");
            if (kind.size() > 1 && kind.back() == '-') kind.pop_back();
            EXPECT_EQ(label.substr(0, kind.size()), kind) << n << " " << label;
        }
        EXPECT_EQ(static_cast<long>(seen.size()), count);
    };
    check(48, [](long n) { return symtab::litvin_point_op(n).trimmed(); }, [](long n) { return symtab::litvin_point_op_label(n).trimmed(); },
          [](long r) { return symtab::x_oh(r).str(); }, [](long r) { return symtab::intsymoh(r).str(); });
    check(24, [](long n) { return symtab::litvin_point_op_hex(n).trimmed(); },
          [](long n) { return symtab::litvin_point_op_hex_label(n).trimmed(); }, [](long r) { return symtab::x_d6h(r).str(); },
          [](long r) { return symtab::intsymd6h(r).str(); });
    EXPECT_EQ(symtab::litvin_point_op(1).trimmed(), "x,y,z");
    EXPECT_EQ(symtab::litvin_point_op(14).trimmed(), "-y,x,z");
    EXPECT_EQ(symtab::litvin_point_op_label(14).trimmed(), "4z");
    EXPECT_EQ(symtab::litvin_point_op_hex(2).trimmed(), "x-y,x,z");
    EXPECT_EQ(symtab::litvin_point_op_hex_label(2).trimmed(), "6z");
    EXPECT_EQ(symtab::litvin_point_op_label(5).trimmed(), "3xyz-1");
    EXPECT_EQ(symtab::litvin_point_op_label(44).trimmed(), "-4x-1");
    EXPECT_EQ(symtab::litvin_point_op_label(37).trimmed(), "m-xy");
}

// ---- the label tables are constants of the compiler ------------------------------------

// Each is read in a constant expression: it is built at compile time, with no
// start-up code in the files that include it.
static_assert(symtab::sys_cry(1) == "Triclinic" && symtab::sys_cry(7) == "Cubic");
static_assert(symtab::point_group(42) == "-3m1" && symtab::laue_class(6) == "-3 R");
static_assert(symtab::latt(8)(3) == 'Z' && symtab::ltr_r(2, 3) == 2.0f / 3.0f && symtab::ltr_f(3, 4) == 0.0f);
static_assert(symtab::mod6(2)(1, 1) == -1 && symtab::mod6(36)(3, 3) == -1);
static_assert(symtab::x_oh(5) == "( z, x, y)" && symtab::intsymd6h(13) == " -1" && symtab::kov_d6h(1) == " h1");
static_assert(symtab::magmat(25) == "(-Mx,-My,-Mz)" && symtab::litvin_point_op_hex_label(2) == "6z");

// ---- names of the fixed arrays in messages -----------------------------------------------

namespace {
void violate_symmetry_table(int what) {
    symtab::spgr_info_type setting;
    symtab::wyckoff_info_type wyckoff;
    switch (what) {
    case 0: setting.asym_unit(7) = 0; break;
    case 1: wyckoff.orbit(27).clear(); break;
    case 2: (void)symtab::spg_gen(231); break;
    case 3: (void)symtab::point_group(43); break;
    case 4: (void)symtab::mod6(1)(4, 1); break;
    case 5: (void)symtab::ltr_f(1, 5); break;
    default: break;
    }
    std::exit(0);
}
} // namespace

TEST(SymmetryTablesDeath, AccessOutsideAFieldOrATableNamesIt) {
    struct row {
        int what;
        const char* message;
    };
    const row rows[] = {
        {0, "index 7 of dimension 1 of array 'asym_unit' is outside its bounds 1:6"},
        {1, "index 27 of dimension 1 of array 'orbit' is outside its bounds 1:26"},
        {2, "index 231 of dimension 1 of array 'spg_gen' is outside its bounds 1:230"},
        {3, "index 43 of dimension 1 of array 'point_group' is outside its bounds 1:42"},
        {4, "index 4 of dimension 1 of array 'mod6' is outside its bounds 1:3"},
        {5, "index 5 of dimension 2 of array 'ltr_f' is outside its bounds 1:4"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        krsl_text_records::close_all_units(); // nothing waiting in a unit that the child would flush again
        EXPECT_EXIT(violate_symmetry_table(r.what), ::testing::ExitedWithCode(2), r.message);
    }
}
