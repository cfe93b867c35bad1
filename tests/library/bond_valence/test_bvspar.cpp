// krsl_bvspar: species keys, anion lists, reference texts, the three
// parameter sets and the ion property table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bond_valence/KRSL_BVSpar.h"

namespace bvp = krsl_bvspar;

namespace {

// One expected cell of the bond valence set: row key, one-based column, then the values it must
// hold. The literals carry the f suffix because the double 0.37 is not equal to the float 0.37f.
struct bvs_cell {
    const char* key;
    int col;
    float d0, b;
    int ref;
};

}  // namespace

TEST(BVSparKeys, ComparisonIgnoresTrailingBlanksOnly) {
    EXPECT_TRUE(bvp::same_key("O-2", "O-2 "));
    EXPECT_TRUE(bvp::same_key("O-2     ", "O-2"));
    EXPECT_FALSE(bvp::same_key("o-2", "O-2"));
    EXPECT_FALSE(bvp::same_key(" O-2", "O-2"));
    // A key that is only the beginning of another does not match, which is why the landscape
    // lookup of "NH4+" further down gives 0.
    EXPECT_FALSE(bvp::same_key("NH4+", "NH4+1"));
    EXPECT_TRUE(bvp::same_key("B+3 ", "B+3"));
}

TEST(BVSparKeys, AnionListsAndRadii) {
    EXPECT_EQ(bvp::bvs_anion_index("O-2"), 1);
    EXPECT_FLOAT_EQ(bvp::bvs_anions_rion(1), 1.40f);
    EXPECT_EQ(bvp::bvs_anion_index("H-1"), 12);
    EXPECT_FLOAT_EQ(bvp::bvs_anions_rion(12), 2.08f);
    EXPECT_EQ(bvp::bvs_anion_index("SE-1"), 14);
    EXPECT_FLOAT_EQ(bvp::bvs_anions_rion(14), 1.80f);
    // Anion indices start at 1, so 0 is free to mean "not in the list" and must not be used as a
    // column.
    EXPECT_EQ(bvp::bvs_anion_index("S-1"), 0);
    // view() keeps the blank padding and trimmed() drops it, so literals compared with view() need
    // the blanks while those passed to same_key do not.
    EXPECT_EQ(bvp::bvel_anions(1).view(), "O-2 ");
    EXPECT_FALSE(bvp::same_key(bvp::bvel_anions(1).view(), "F-1"));
}

TEST(BVSparKeys, ReferenceTexts) {
    // Index 0 is a valid entry of its own. The two blanks inside the text survive trimming.
    EXPECT_EQ(bvp::references(0).trimmed(), "Unknown  (provided by the user)");
    // The upper limit 36 is also the largest reference number the cell check of the bond valence
    // set accepts, so a new reference moves both.
    for (int n = 1; n <= 36; ++n) {
        const std::string t = bvp::references(n).trimmed();
        EXPECT_FALSE(t.empty()) << n;
        EXPECT_LE(t.size(), 79u) << n;
    }
    EXPECT_NE(bvp::references(1).trimmed().find("Acta Cryst. B41, 244-247 (1985) (empirical)"), std::string::npos);
    EXPECT_NE(bvp::references(2).trimmed().find("(extrapolated)"), std::string::npos);
    EXPECT_NE(bvp::references(33).trimmed().find("1746-1753"), std::string::npos);
    EXPECT_NE(bvp::references(36).trimmed().find("IUCrJ 4, 614-625 (2017)"), std::string::npos);
}

TEST(BVSparTables, BondValenceSetKeysCellsAndLifecycle) {
    // The tables are shared by all tests of the program. Freeing first makes the next call start
    // from an unallocated table, whatever ran before.
    bvp::deallocate_bvs_table();
    bvp::set_bvs_table();
    ASSERT_TRUE(bvp::bvs_table.allocated());
    EXPECT_EQ(bvp::bvs_table.size(), 247);
    EXPECT_EQ(bvp::bvs_table(1).symb.view(), "AC+3");
    EXPECT_EQ(bvp::bvs_table(247).symb.view(), "ZR+4");
    EXPECT_EQ(bvp::find_bvs_row("B+3"), 18);
    EXPECT_EQ(bvp::find_bvs_row("CF+3"), 38);  // row 43 holds CF+3 too, never found
    // Shows that the key really occurs twice, so the 38 above comes from the search stopping at
    // the first match.
    EXPECT_EQ(bvp::bvs_table(43).symb.view(), "CF+3");
    EXPECT_EQ(bvp::find_bvs_row("ZN+1"), 0);
    EXPECT_EQ(bvp::find_bvs_row("MN+5"), 0);
    EXPECT_EQ(bvp::find_bvs_row("NB+9"), 126);

    const bvs_cell cells[] = {
        {"CF+3", 3, 2.45f, 0.37f, 2},   {"MN+9", 14, 2.32f, 0.37f, 2}, {"H+1", 1, 0.569f, 0.94f, 5},
        {"H+1", 2, 0.70779f, 0.558f, 34}, {"U+2", 13, 2.08f, 0.37f, 5},  {"AL+3", 1, 1.62f, 0.37f, 5},
        {"FE+4", 1, 1.7656f, 0.41f, 36}, {"U+6", 1, 2.051f, 0.519f, 18}};
    for (const bvs_cell& c : cells) {
        const int r = bvp::find_bvs_row(c.key);
        // Rows are one-based and 0 means not found, so the test has to stop here before the result
        // is used as an index.
        ASSERT_GT(r, 0) << c.key;
        // Exact comparison on purpose: EXPECT_FLOAT_EQ would let a value pass that is off by a few
        // units in the last place.
        EXPECT_EQ(bvp::bvs_table(r).d0(c.col), c.d0) << c.key;
        EXPECT_EQ(bvp::bvs_table(r).b_par(c.col), c.b) << c.key;
        EXPECT_EQ(bvp::bvs_table(r).refnum(c.col), c.ref) << c.key;
        EXPECT_TRUE(bvp::cell_filled(bvp::bvs_table(r), c.col));
    }
    EXPECT_EQ(bvp::bvs_table(43).d0(3), 2.45f);
    EXPECT_FALSE(bvp::cell_filled(bvp::bvs_table(43), 1));
    // Empty cells: 0 / 0.37 / 0, never taken as parameters.
    const int mn9 = bvp::find_bvs_row("MN+9"), u2 = bvp::find_bvs_row("U+2");
    EXPECT_EQ(bvp::bvs_table(mn9).d0(7), 0.0f);
    // An empty cell still has a positive b, so b cannot tell whether a cell is filled; d0 can.
    EXPECT_EQ(bvp::bvs_table(mn9).b_par(7), 0.37f);
    EXPECT_EQ(bvp::bvs_table(mn9).refnum(7), 0);
    EXPECT_FALSE(bvp::cell_filled(bvp::bvs_table(mn9), 7));
    for (int j = 1; j <= 12; ++j) EXPECT_FALSE(bvp::cell_filled(bvp::bvs_table(u2), j)) << j;

    // Every cell is filled (d0 > 0, b > 0, reference >= 1) or empty (0, 0.37, 0).
    for (int r = 1; r <= 247; ++r)
        for (int j = 1; j <= 14; ++j) {
            const bvp::bvs_par_type& row = bvp::bvs_table(r);
            // A negative d0 goes to the else branch and fails there, because that branch demands
            // exactly 0.
            if (row.d0(j) > 0.0f) {
                EXPECT_TRUE(row.b_par(j) > 0.0f && row.refnum(j) >= 1 && row.refnum(j) <= 36) << r << " " << j;
            } else {
                EXPECT_TRUE(row.d0(j) == 0.0f && row.b_par(j) == 0.37f && row.refnum(j) == 0) << r << " " << j;
            }
        }

    // A second call keeps the storage and restores a changed value.
    const bvp::bvs_par_type* storage = bvp::bvs_table.data();
    // Damages one value so that the next call has something to restore; without this, a call that
    // did nothing would pass as well.
    bvp::bvs_table(6).d0(1) = 9.0f;
    bvp::set_bvs_table();
    // The same address means that pointers and references into the table stay valid over a
    // repeated call. Only deallocation ends them.
    EXPECT_EQ(bvp::bvs_table.data(), storage);
    EXPECT_EQ(bvp::bvs_table(6).d0(1), 1.62f);
    bvp::deallocate_bvs_table();
    EXPECT_FALSE(bvp::bvs_table.allocated());
    bvp::deallocate_bvs_table();  // nothing to free
    // A lookup on an unallocated table answers 0, the same as for an unknown key, so 0 alone does
    // not tell the two apart.
    EXPECT_EQ(bvp::find_bvs_row("AL+3"), 0);
    bvp::set_bvs_table();
    EXPECT_EQ(bvp::bvs_table(6).d0(1), 1.62f);
    bvp::deallocate_bvs_table();
}

TEST(BVSparTables, SoftSetKeysOrderAndCells) {
    bvp::set_sbvs_table();
    ASSERT_EQ(bvp::sbvs_table.size(), 168);
    // Strictly ascending keys also rule out duplicates, unlike the bond valence set with its two
    // CF+3 rows.
    for (int r = 2; r <= 168; ++r)
        EXPECT_LT(bvp::sbvs_table(r - 1).symb.view(), bvp::sbvs_table(r).symb.view()) << r;
    // Row numbers belong to one table: B+3 is row 9 here but row 18 in the bond valence set, and
    // AC+3, row 1 there, is absent here.
    EXPECT_EQ(bvp::find_sbvs_row("B+3"), 9);
    EXPECT_EQ(bvp::find_sbvs_row("AC+3"), 0);
    const int ge2 = bvp::find_sbvs_row("GE+2");
    EXPECT_EQ(ge2, 48);
    EXPECT_FALSE(bvp::cell_filled(bvp::sbvs_table(ge2), 1));
    EXPECT_EQ(bvp::sbvs_table(ge2).d0(3), 2.07494f);
    EXPECT_EQ(bvp::sbvs_table(ge2).b_par(3), 0.49f);
    // A filled cell may have cn equal to 0, so cn is no sign of an empty cell and is left out of
    // the loop below.
    EXPECT_EQ(bvp::sbvs_table(ge2).cn(3), 0.0f);
    EXPECT_EQ(bvp::sbvs_table(ge2).ctoff(3), 5.5f);
    EXPECT_EQ(bvp::sbvs_table(ge2).refnum(3), 34);
    const int os8 = bvp::find_sbvs_row("OS+8");
    EXPECT_EQ(os8, 95);
    EXPECT_EQ(bvp::sbvs_table(os8).d0(1), 1.97728f);
    EXPECT_EQ(bvp::sbvs_table(os8).b_par(1), 0.512f);
    EXPECT_EQ(bvp::sbvs_table(os8).cn(1), 5.333f);
    EXPECT_EQ(bvp::sbvs_table(os8).refnum(1), 34);
    const int h1 = bvp::find_sbvs_row("H+1");
    EXPECT_EQ(bvp::sbvs_table(h1).refnum(2), 35);
    EXPECT_EQ(bvp::sbvs_table(h1).ctoff(1), 4.0f);
    // Columns P-3 to SE-1 are empty everywhere; a filled cell has d0, b and ctoff > 0.
    for (int r = 1; r <= 168; ++r) {
        for (int j = 10; j <= 14; ++j) EXPECT_FALSE(bvp::cell_filled(bvp::sbvs_table(r), j)) << r;
        for (int j = 1; j <= 9; ++j) {
            const bvp::sbvs_par_type& row = bvp::sbvs_table(r);
            const bool filled = row.d0(j) > 0.0f;
            // All four fields must agree on whether the cell is filled. Empty cells have no
            // positive b here, in contrast to the 0.37 of the bond valence set.
            EXPECT_EQ(filled, row.b_par(j) > 0.0f);
            EXPECT_EQ(filled, row.ctoff(j) > 0.0f);
            EXPECT_EQ(filled, row.refnum(j) != 0);
            if (filled) {
                EXPECT_TRUE(row.refnum(j) >= 33 && row.refnum(j) <= 35);
            }
        }
    }
    const bvp::sbvs_par_type* storage = bvp::sbvs_table.data();
    bvp::set_sbvs_table();
    EXPECT_EQ(bvp::sbvs_table.data(), storage);
    bvp::deallocate_sbvs_table();
    EXPECT_FALSE(bvp::sbvs_table.allocated());
}

TEST(BVSparTables, LandscapeRowsAndTheirSoftCells) {
    // Both tables are needed, since the landscape rows are checked against the soft set.
    bvp::set_bvel_table();
    bvp::set_sbvs_table();
    ASSERT_EQ(bvp::bvel_table.size(), 132);
    // Symbols are five characters wide in this table to hold NH4+1, so shorter keys carry one more
    // blank than in the other tables.
    EXPECT_EQ(bvp::bvel_table(1).symb.view(), "H+1  ");
    EXPECT_EQ(bvp::bvel_table(9).symb.view(), "NH4+1");
    EXPECT_EQ(bvp::bvel_table(132).symb.view(), "W+6  ");
    EXPECT_EQ(bvp::find_bvel_row("NH4+1"), 9);
    EXPECT_EQ(bvp::find_bvel_row("NH4+"), 0);
    EXPECT_EQ(bvp::find_bvel_row("MO+5"), 89);
    EXPECT_EQ(bvp::find_bvel_row("TA+5"), 131);
    EXPECT_EQ(bvp::find_bvel_row("RE+4"), 0);
    EXPECT_EQ(bvp::find_bvel_row("fe+3"), 0);
    for (int r = 1; r <= 132; ++r) EXPECT_EQ(bvp::bvel_table(r).refnum(1) == 0, !bvp::cell_filled(bvp::bvel_table(r), 1));
    // A filled row repeats the soft oxide cell of its key: alpha x b = 1.
    int filled = 0;
    for (int r = 1; r <= 132; ++r) {
        const bvp::bvel_par_type& row = bvp::bvel_table(r);
        if (!bvp::cell_filled(row, 1)) continue;
        ++filled;
        EXPECT_EQ(row.refnum(1), 33);
        std::string key = row.symb.trimmed();
        int col = 1;
        // Two rows need a special case: NH4+1 is stored as NH+1 in the soft set, and RE+3 is
        // compared with column 6 instead of 1, with its avcoor left unchecked.
        if (key == "NH4+1") key = "NH+1";
        if (key == "RE+3") col = 6;
        const int s = bvp::find_sbvs_row(key);
        ASSERT_GT(s, 0) << key;
        const bvp::sbvs_par_type& soft = bvp::sbvs_table(s);
        // alpha is the rounded reciprocal of b, so the product may miss 1 by a few float steps of
        // about 1.2e-7. For b = 0.512 alpha is 1.953125. The fields below must match exactly.
        EXPECT_NEAR(row.alpha(1) * soft.b_par(col), 1.0f, 4e-7f) << key;
        EXPECT_EQ(row.rzero(1), soft.d0(col)) << key;
        EXPECT_EQ(row.rcutoff(1), soft.ctoff(col)) << key;
        if (key != "RE+3") {
            EXPECT_EQ(row.avcoor(1), soft.cn(col)) << key;
        }
    }
    // Keeps the loop from passing without having compared anything, should the rows turn out to be
    // empty.
    EXPECT_GE(filled, 12);
    const int fe3 = bvp::find_bvel_row("FE+3");
    EXPECT_EQ(bvp::bvel_table(fe3).dzero(1), 1.66681f);
    EXPECT_EQ(bvp::bvel_table(fe3).rmin(1), 1.86647f);
    bvp::deallocate_bvel_table();
    bvp::deallocate_sbvs_table();
    EXPECT_FALSE(bvp::bvel_table.allocated());
}

TEST(BVSparIons, IonPropertyTable) {
    bvp::deallocate_ap_table();
    bvp::set_atomic_properties();
    ASSERT_EQ(bvp::ap_table.size(), 183);
    EXPECT_EQ(bvp::ap_table(1).symb.view(), "H+1 ");
    EXPECT_EQ(bvp::ap_table(183).symb.view(), "DU-1");
    EXPECT_EQ(bvp::ap_table(182).symb.view(), "NH+1");
    // Every symbol once; the oxidation state is the signed digit of the symbol.
    for (int k = 1; k <= 183; ++k) {
        const bvp::atomic_properties_type& a = bvp::ap_table(k);
        // If a symbol occurred twice, the search would return one row for both, and the other row
        // would fail here.
        EXPECT_EQ(bvp::find_ap_row(a.symb.view()), k) << a.symb.view();
        const std::string s = a.symb.trimmed();
        const std::size_t p = s.find_first_of("+-");
        // Without this stop, npos + 1 would wrap to 0 and the first letter would be read as the
        // digit.
        ASSERT_NE(p, std::string::npos);
        const int digit = s[p + 1] - '0';
        // For "O-2" the sign is at position 1 and the digit is 2, giving -2. "AR-0" gives 0. Only
        // one digit is read, so a state of 10 or more would not fit this scheme.
        EXPECT_EQ(a.oxidation_state, s[p] == '-' ? -digit : digit) << s;
    }
    const int ar = bvp::find_ap_row("AR-0"), hx = bvp::find_ap_row("HX+1"), li = bvp::find_ap_row("LI+1");
    EXPECT_EQ(bvp::ap_table(ar).soft_covalent_radius, 0.0f);
    EXPECT_EQ(bvp::ap_table(ar).softness, 0.99999f);
    EXPECT_EQ(bvp::ap_table(hx).atomic_mass, 1.008f);
    EXPECT_EQ(bvp::ap_table(li).principal_quantum_number, 1);
    // NH+1 has no element number and carries -1, so atomic_number needs a check before it serves
    // as an index.
    EXPECT_EQ(bvp::ap_table(bvp::find_ap_row("NH+1")).atomic_number, -1);
    EXPECT_EQ(bvp::ap_table(bvp::find_ap_row("AS+3")).atomic_mass, 74.922f);
    EXPECT_EQ(bvp::ap_table(bvp::find_ap_row("O-2")).soft_covalent_radius, 1.33f);
    EXPECT_EQ(bvp::ap_table(bvp::find_ap_row("TA+2")).softness, 0.32162f);
    EXPECT_EQ(bvp::ap_table(bvp::find_ap_row("U+6")).block, 3);
    // The default state can differ from the state of the row itself: this row is +2, its default
    // is 3.
    EXPECT_EQ(bvp::ap_table(bvp::find_ap_row("FE+2")).default_oxidation_state, 3);
    const bvp::atomic_properties_type* storage = bvp::ap_table.data();
    bvp::set_atomic_properties();
    EXPECT_EQ(bvp::ap_table.data(), storage);
    bvp::deallocate_ap_table();
    bvp::deallocate_ap_table();
    EXPECT_FALSE(bvp::ap_table.allocated());
}
