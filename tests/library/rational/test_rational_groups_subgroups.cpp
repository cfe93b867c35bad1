// krsl_rational_groups: the group report, multiplication tables and the
// subgroups they give, cosets and group predicates, and the subgroup
// searches of space groups against cctbx.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "math/KRSL_Math_General_Basic.h"
#include "rational/KRSL_Rational_Groups.h"
#include "rational/KRSL_Standard_Settings.h"
#include "text_records/KRSL_Text_Records.h"

using namespace krsl_rational_groups;
using namespace krsl_rational_arithmetic;

namespace {

// The group routines report through shared variables, err_group and its message among them. Tests
// that clear or provoke err_group hold this guard for their whole body, so a refusal tested in one
// does not carry over into the next.
struct subgroup_guard {
    krsl_test::scoped_value<bool, fstring<256>, std::int32_t, float> keep{err_group, err_group_mess, maxnum_op,
                                                                          krsl_math_general::epss};
};

// A failed construction is recorded with its generators and message but does not stop the test, so
// the caller still receives g. err_group is not cleared here: after a failure provoked on purpose,
// the check relies on group_constructor_string setting the flag anew.
spg_type group_of(const std::string& gens) {
    spg_type g;
    group_constructor_string(gens, g);
    EXPECT_FALSE(err_group) << gens << " " << err_group_mess.trimmed();
    return g;
}

// The report of a group written to a file, line by line.
std::vector<std::string> report_of(const spg_type& g) {
    // dir is declared first so that it outlives the writing and the reading of the file. The unit
    // is closed before slurp, otherwise lines still in a buffer could be missing.
    const krsl_test::scoped_folder dir;
    const std::string file = dir.path("report.txt");
    const int lun = krsl_text_records::find_free_unit();
    EXPECT_EQ(krsl_text_records::open_unit(lun, file, "replace"), 0);
    print_group(g, lun);
    krsl_text_records::close_unit(lun);
    return krsl_test::lines_of(krsl_test::slurp(file));
}

// An operator as the subgroup fixture writes it.
std::string fixture_form(const symm_oper_type& op) {
    // Rotation entries row by row, then the three translations, with no blank at the end:
    // -x+1/2,-y,z gives "-1 0 0 0 -1 0 0 0 1 1/2 0 0". Nothing beyond rows 1 to 3 and columns 1 to
    // 4 is read, so the text suits three-dimensional groups and does not show time inversion.
    std::string s;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) s += rational_text(op.mat(i, j)) + " ";
    for (long i = 1; i <= 3; ++i) s += rational_text(op.mat(i, 4)) + (i < 3 ? " " : "");
    return s;
}

// The set makes comparisons independent of the order in which a group lists its operators.
// Repeated operators collapse into one text, so the size would then fall below multip.
std::set<std::string> operator_set(const group_type& g) {
    std::set<std::string> s;
    for (long k = 1; k <= g.multip; ++k) s.insert(fixture_form(g.op(k)));
    return s;
}

// The subgroups share one rectangular array, so the caller passes the order of subgroup j as n and
// the rows below it are not looked at.
std::vector<std::int32_t> column(cmat_view<std::int32_t> m, long j, long n) {
    std::vector<std::int32_t> v;
    for (long i = 1; i <= n; ++i) v.push_back(m(i, j));
    return v;
}

// ---- the report -----------------------------------------------------------------------------------

TEST(RationalGroupReport, FreshRecord) {
    spg_type g;
    initialize_group(g);
    const std::string blanks(42, ' ');
    // No generators line is expected here, whereas the constructed groups below have one before
    // Centre_coord. Comparing the whole vector also fixes that the operator heading is the last
    // line when multip is 0.
    const std::vector<std::string> expected = {
        "    General Space Group",
        "    -------------------",
        "                  Op-Dimension:    0",
        "               Space-Dimension:   -1",
        "                  Multiplicity:    0",
        "                       MagType:    0",
        "                        NumOps:    0",
        "                       Centred:    1",
        "                       Num_Lat:    0",
        "                      Num_aLat:    0",
        "  Crystallographic Point group: " + blanks,
        "                    Laue class: " + blanks,
        "            Space Group number:    0",
        "        Shubnikov Group number:    0",
        "            Space Group symbol: " + blanks,
        "        Shubnikov Group symbol: " + blanks,
        "       To Standard Space Group: " + blanks,
        "   To Standard Shubnikov Group: " + blanks,
        "                  Centre_coord: none!",
        "             Anti-Centre_coord: none!",
        "",
        "  Complete list of symmetry operators:",
    };
    EXPECT_EQ(report_of(g), expected);
}

TEST(RationalGroupReport, GroupsOfEachKind) {
    const subgroup_guard guard;
    // C2/m moved off its centre, with its point group and Laue class.
    spg_type c2m = group_of("-x,y,-z;-x+1/2,-y,-z;x+1/2,y+1/2,z");
    // Construction leaves both text fields blank and these calls fill them, which is why the later
    // reports, printed without the calls, show blanks there.
    krsl_standard_settings::identify_crystallographic_point_group(c2m);
    krsl_standard_settings::identify_laue_class(c2m);
    const std::vector<std::string> r = report_of(c2m);
    ASSERT_GE(r.size(), 20u);
    EXPECT_EQ(r[2], "                  Op-Dimension:    4");
    EXPECT_EQ(r[3], "               Space-Dimension:    3");
    EXPECT_EQ(r[4], "                  Multiplicity:    8");
    EXPECT_EQ(r[5], "                       MagType:    1");
    EXPECT_EQ(r[6], "                        NumOps:    2");
    // In these reports 0 means an inversion centre off the origin, 1 no centre and 2 a centre at
    // the origin. The place is still printed for 0: -x+1/2,-y,-z maps x = 1/4 onto itself, hence [
    // 1/4 0 0 ] below.
    EXPECT_EQ(r[7], "                       Centred:    0");
    EXPECT_EQ(r[8], "                       Num_Lat:    1");
    EXPECT_EQ(r[10], "  Crystallographic Point group: 2/m");
    EXPECT_EQ(r[11], "                    Laue class: 2/m");
    EXPECT_EQ(r[12], "            Space Group number:    0");
    EXPECT_EQ(r[13], "        Shubnikov Group number:    0");
    EXPECT_EQ(r[17], "   To Standard Shubnikov Group: " + std::string(42, ' '));
    EXPECT_EQ(r[18], "               Generators List: " + c2m.generators_list);
    EXPECT_EQ(r[19], "                  Centre_coord: [ 1/4 0 0 ]");
    EXPECT_EQ(r[20], "             Anti-Centre_coord: none!");
    EXPECT_EQ(r[21], "");
    EXPECT_EQ(r[22], "        Centring translations:");
    EXPECT_EQ(r[23], "             [ 1/2 1/2 0 ]");
    EXPECT_EQ(r[24], "");
    EXPECT_EQ(r[25], "  Complete list of symmetry operators:");
    ASSERT_EQ(r.size(), 26u + 8u);
    for (long k = 1; k <= 8; ++k) {
        // The number is right-aligned in five columns. r[25] is the heading, which puts operator k
        // at r[25 + k].
        const std::string n = std::to_string(k);
        EXPECT_EQ(r[25 + k], std::string(5 - n.size(), ' ') + n + "  ->  " + c2m.symb_op(k).trimmed());
    }

    // A black-white group with an anti-translation, and a superspace group
    // with its centring along the fourth coordinate: the whole report.
    const std::string blanks(42, ' ');
    const std::vector<std::string> head = {"    General Space Group", "    -------------------"};
    // The lines common to both cases, blank or 0 because neither group goes through the identify
    // routines. They are inserted between the counts and the tail of a case.
    auto texts = [&]() {
        return std::vector<std::string>{
            "  Crystallographic Point group: " + blanks, "                    Laue class: " + blanks,
            "            Space Group number:    0",       "        Shubnikov Group number:    0",
            "            Space Group symbol: " + blanks, "        Shubnikov Group symbol: " + blanks,
            "       To Standard Space Group: " + blanks, "   To Standard Shubnikov Group: " + blanks};
    };
    struct report_case {
        const char* gens;
        std::vector<std::string> counts, tail;
    };
    // In the first case the anti-translation doubles two operators, 2 x (1 + 1) = 4, and the
    // generator printed back gains the ",1" its input left out. In the second, 1 operator x 2 for
    // the centre x (1 + 1) for the centring gives 4, and coordinates entered as x1 to x4 are
    // printed as x,y,z,t.
    const report_case reports[] = {
        {"-x,y,-z;x,y,z+1/2,-1",
         {"                  Op-Dimension:    4", "               Space-Dimension:    3",
          "                  Multiplicity:    4", "                       MagType:    4",
          "                        NumOps:    2", "                       Centred:    1",
          "                       Num_Lat:    0", "                      Num_aLat:    1"},
         {"               Generators List: -x,y,-z,1;x,y,z+1/2,-1", "                  Centre_coord: none!",
          "             Anti-Centre_coord: none!", "", "            Anti-translations:", "             [ 0 0 1/2 ]", "",
          "  Complete list of symmetry operators:", "    1  ->  x,y,z,1", "    2  ->  -x,y,-z,1",
          "    3  ->  x,y,z+1/2,-1", "    4  ->  -x,y,-z+1/2,-1"}},
        {"x1,x2,x3,x4+1/2;-x1,-x2,-x3,-x4",
         {"                  Op-Dimension:    5", "               Space-Dimension:    4",
          "                  Multiplicity:    4", "                       MagType:    1",
          "                        NumOps:    1", "                       Centred:    2",
          "                       Num_Lat:    1", "                      Num_aLat:    0"},
         {"               Generators List: x1,x2,x3,x4+1/2;-x1,-x2,-x3,-x4",
          "                  Centre_coord: [ 0 0 0 0 ]", "             Anti-Centre_coord: none!", "",
          "        Centring translations:", "             [ 0 0 0 1/2 ]", "", "  Complete list of symmetry operators:",
          "    1  ->  x,y,z,t,1", "    2  ->  -x,-y,-z,-t,1", "    3  ->  x,y,z,t+1/2,1", "    4  ->  -x,-y,-z,-t+1/2,1"}},
    };
    for (const report_case& c : reports) {
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.counts.begin(), c.counts.end());
        const auto t = texts();
        expected.insert(expected.end(), t.begin(), t.end());
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(report_of(group_of(c.gens)), expected) << c.gens;
    }

    // The identity alone: one operator line.
    spg_type p1 = group_of("x,y,z");
    const std::vector<std::string> one = report_of(p1);
    ASSERT_GE(one.size(), 2u);
    EXPECT_EQ(one[one.size() - 2], "  Complete list of symmetry operators:");
    EXPECT_EQ(one.back(), "    1  ->  " + p1.symb_op(1).trimmed());
    EXPECT_EQ(one.back().substr(0, 11), "    1  ->  ");

    // Ten coordinates: ten entries fill the record, the bracket goes on.
    spg_type ten = group_of("-x1,-x2,-x3,-x4,-x5,-x6,-x7,-x8,-x9,-x10+1/2");
    const std::vector<std::string> t = report_of(ten);
    ASSERT_GE(t.size(), 22u);
    EXPECT_EQ(t[2], "                  Op-Dimension:   11");
    EXPECT_EQ(t[3], "               Space-Dimension:   10");
    // -x10+1/2 fixes x10 = 1/4. The full line keeps its trailing blank and the closing bracket
    // stands alone on the next one, which pushes Anti-Centre_coord to index 21, one further than
    // in the C2/m report.
    EXPECT_EQ(t[19], "                  Centre_coord: [ 0 0 0 0 0 0 0 0 0 1/4 ");
    EXPECT_EQ(t[20], "]");
    EXPECT_EQ(t[21], "             Anti-Centre_coord: none!");
}

// ---- multiplication tables --------------------------------------------------------------------------

TEST(RationalGroupTables, TablesAndClosures) {
    const subgroup_guard guard;
    array2<std::int32_t> table("table");
    // One operator.
    std::vector<symm_oper_type> one{operator_from_symbol("x,y,z")};
    get_multiplication_table(one, table);
    ASSERT_EQ(table.size(1), 1);
    EXPECT_EQ(table(1, 1), 1);

    // The table of a closed group: every row and column a permutation.
    const spg_type g = group_of("-y,x,z;x,-y,-z;-x,-y,-z");
    get_multiplication_table(g.op, table);
    const long n = g.multip;
    ASSERT_EQ(table.size(1), n);
    // Multiplying by a fixed element permutes a finite group, so n different entries are required.
    // Zero marks a product missing from the list and would count as a different value too, hence
    // the separate test that no row holds it.
    for (long i = 1; i <= n; ++i) {
        std::set<std::int32_t> row, col;
        for (long j = 1; j <= n; ++j) {
            row.insert(table(i, j));
            col.insert(table(j, i));
            // Entry (i, j) is the product op(i) op(j).
            EXPECT_TRUE(equal_symm_oper(multiply_symm_oper(g.op(i), g.op(j)), g.op(table(i, j))));
        }
        EXPECT_EQ(row.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(col.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(row.count(0), 0u);
    }

    // A sixfold rotation generates the cyclic group of order 6.
    const spg_type c6 = group_of("x-y,x,z");
    get_multiplication_table(c6.op, table);
    long gen = 0;
    // The place of the sixfold rotation in the list is not assumed. Each k tried is closed
    // together with the identity: a rotation of order 6 gives six elements, the others 2 or 3. The
    // list e is input and output, so it needs room for the whole group behind its two seeds.
    for (long k = 2; k <= 6 && gen == 0; ++k) {
        array1<std::int32_t> e("e", 1, 6, 0);
        e(1) = 1;
        e(2) = static_cast<std::int32_t>(k);
        std::int32_t order = 0;
        get_group_from_table(2, e, table, order);
        if (order == 6) {
            gen = k;
            EXPECT_EQ(e(1), 1);
            EXPECT_EQ(e(2), k);
            EXPECT_EQ(std::set<std::int32_t>(e.data(), e.data() + 6).size(), 6u);
        }
    }
    EXPECT_NE(gen, 0);

    // An incomplete list (a product missing): its entries are 0, and the
    // closure refuses the table instead of guessing.
    std::vector<symm_oper_type> part{c6.op(1), c6.op(2)};
    get_multiplication_table(part, table);
    EXPECT_EQ(table(2, 2), 0);
    array1<std::int32_t> e("e", 1, 2, 0);
    e(1) = 1;
    e(2) = 2;
    // Nine cannot be the order of a subgroup of two operators, so the 0 expected below shows that
    // a refusal writes order. err_group is cleared before each call, otherwise the previous
    // refusal would satisfy the next check.
    std::int32_t order = 9;
    err_group = false;
    get_group_from_table(2, e, table, order);
    EXPECT_TRUE(err_group);
    EXPECT_EQ(order, 0);
    array2<std::int32_t> sg("sg");
    array1<std::int32_t> orders("orders");
    std::int32_t nsg = 9;
    err_group = false;
    get_subgroups_from_table(table, sg, orders, nsg);
    EXPECT_TRUE(err_group);
    EXPECT_EQ(nsg, 0);
    // Too short a list of elements is refused, not overrun.
    get_multiplication_table(c6.op, table);
    array1<std::int32_t> short_list("short", 1, 3, 0);
    short_list(1) = 1;
    short_list(2) = 2;
    err_group = false;
    get_group_from_table(2, short_list, table, order);
    EXPECT_TRUE(err_group);
    EXPECT_EQ(order, 0);
}

TEST(RationalGroupTables, SetsAndSubgroupsOfTables) {
    const subgroup_guard guard;
    struct set_case {
        std::vector<std::int32_t> a, b;
        bool included, equal;
    };
    // Length matters as well as content: {1, 1} is longer than {1} and not included in it, and {1,
    // 2} is included in {1, 2, 2} but not equal to it. Repeats are not paired off: {1, 1, 2} and
    // {1, 2, 2} have the same length and the same values, which is enough for equality.
    const set_case cases[] = {
        {{}, {1, 2}, true, false},   {{}, {}, true, true},          {{1, 1}, {1}, false, false},
        {{1, 2, 3}, {3, 1, 2}, true, true}, {{1, 2}, {1, 2, 2}, true, false}, {{1, 1, 2}, {1, 2, 2}, true, true},
        {{4}, {1, 2, 3}, false, false},
    };
    for (const set_case& c : cases) {
        EXPECT_EQ(included_in_set(c.a, c.b), c.included);
        EXPECT_EQ(equal_sets(c.a, c.b), c.equal);
    }

    array2<std::int32_t> table("table"), sg("sg");
    array1<std::int32_t> orders("orders");
    std::int32_t nsg = 0;
    struct table_case {
        const char* gens;
        std::int32_t nsg;
        std::vector<std::int32_t> orders;
    };
    // The orders stand in the sequence of the search, not sorted: for the fourfold axis the whole
    // group comes before the twofold. The trivial subgroup is left out, except when the table
    // holds the identity alone and it is the whole group.
    const table_case tables[] = {
        {"x,y,z", 1, {1}},
        {"-y,x-y,z", 1, {3}},                 // both generators give the whole group
        {"-x,-y,z;x,-y,-z", 4, {2, 2, 2, 4}}, // three involutions, then the whole group
        {"-y,x,z", 2, {4, 2}},
    };
    for (const table_case& c : tables) {
        const spg_type g = group_of(c.gens);
        get_multiplication_table(g.op, table);
        get_subgroups_from_table(table, sg, orders, nsg);
        EXPECT_EQ(nsg, c.nsg) << c.gens;
        std::vector<std::int32_t> got;
        for (long s = 1; s <= nsg; ++s) got.push_back(orders(s));
        EXPECT_EQ(got, c.orders) << c.gens;
        // Each column is a closed subset of the table holding the identity.
        for (long s = 1; s <= nsg; ++s) {
            const auto el = column(sg, s, orders(s));
            EXPECT_EQ(std::count(el.begin(), el.end(), 1), 1);
            // Closure under the product is enough: a finite subset of a group that is closed and
            // not empty also holds its inverses.
            for (std::int32_t a : el)
                for (std::int32_t b : el) EXPECT_NE(std::find(el.begin(), el.end(), table(a, b)), el.end());
        }
        // orders is not cut down to nsg entries; its slot at max_table_subgroups exists and holds
        // 1. The number of subgroups has to be taken from nsg, not from the size of orders.
        EXPECT_EQ(orders(max_table_subgroups), 1);
    }
}

// ---- cosets and predicates ----------------------------------------------------------------------

TEST(RationalGroupCosets, RepresentativesAndPredicates) {
    const subgroup_guard guard;
    // G: x,y,z; x+1/2,y+1/2,z; -x,-y,-z; -x+1/2,-y+1/2,-z in this order.
    group_type g, h;
    const char* const gs[] = {"x,y,z", "x+1/2,y+1/2,z", "-x,-y,-z", "-x+1/2,-y+1/2,-z"};
    allocate_group(4, 4, g);
    for (long k = 1; k <= 4; ++k) {
        g.op(k) = operator_from_symbol(gs[k - 1]);
        g.symb_op(k) = gs[k - 1];
    }
    allocate_group(4, 2, h);
    for (long k = 1; k <= 2; ++k) {
        h.op(k) = g.op(k);
        h.symb_op(k) = g.symb_op(k);
    }
    array1<std::int32_t> cosets("cosets");
    get_cosets(g, h, cosets);
    ASSERT_EQ(cosets.size(), 1);
    // h holds operators 1 and 2, so the other coset is {3, 4} and either number could stand for
    // it; the routine gives 4. The coset of h itself is not listed, so comparing g with itself
    // below gives an empty result.
    EXPECT_EQ(cosets(1), 4);
    group_type trivial;
    allocate_group(4, 1, trivial);
    trivial.symb_op(1) = "x,y,z";
    get_cosets(g, trivial, cosets);
    ASSERT_EQ(cosets.size(), 3);
    EXPECT_EQ(cosets(1), 2);
    get_cosets(g, g, cosets);
    EXPECT_EQ(cosets.size(), 0);

    // The predicates compare with the identity of the operator's own
    // order, whatever order identity_matrix was last given.
    set_identity_matrix(6);
    struct pred_case {
        const char* symb;
        bool inversion, centring;
    };
    // A translation does not matter for an inversion centre, and the identity itself counts as a
    // centring. Time inversion rules out both: x+1/2,y+1/2,z,-1 and -x,-y,-z,-1 fail although
    // their rotation parts match.
    const pred_case preds[] = {
        {"x,y,z", false, true},          {"x+1/2,y+1/2,z", false, true}, {"x+1/2,y+1/2,z,-1", false, false},
        {"-x,-y,-z", true, false},       {"-x+1/2,-y,-z", true, false},  {"-x,-y,-z,-1", false, false},
        {"-x,-y,z", false, false},       {"x1,x2,x3,x4+1/2", false, true}, {"-x1,-x2,-x3,-x4", true, false},
    };
    for (const pred_case& c : preds) {
        const symm_oper_type op = operator_from_symbol(c.symb);
        EXPECT_EQ(is_inversion_centre(op), c.inversion) << c.symb;
        EXPECT_EQ(is_lattice_centring(op), c.centring) << c.symb;
    }
    // The earlier setting, 6, is larger than the operators tested; this one is smaller than the
    // order 4 of -x,-y,-z, so a wrong size is tried in both directions.
    set_identity_matrix(2);
    EXPECT_TRUE(is_inversion_centre(operator_from_symbol("-x,-y,-z")));

    const array2<rational> c("c", 1, 3, 1, 1, rational{1, 2});
    array2<rational> lattr = c;
    lattr(3, 1) = rational{0, 1};
    struct vec_case {
        std::vector<rational> v;
        std::int32_t nlattr;
        bool lattice;
    };
    // A vector passes if it is integral or becomes so on subtracting one of the first nlattr
    // centrings. (3/2 -1/2 1) less (1/2 1/2 0) is (1 -1 1) and passes; (1/2 0 0) leaves (0 -1/2 0)
    // and fails.
    const vec_case vecs[] = {
        {{{1, 2}, {1, 2}, {0, 1}}, 0, false},
        {{{1, 2}, {1, 2}, {0, 1}}, 1, true},
        {{{3, 2}, {-1, 2}, {1, 1}}, 1, true},
        {{{1, 1}, {2, 1}, {3, 1}}, 0, true},
        {{{1, 2}, {0, 1}, {0, 1}}, 1, false},
        {{{1, 2}, {1, 2}, {0, 1}}, 5, true}, // a count beyond the columns reads no further
    };
    for (const vec_case& v : vecs) EXPECT_EQ(is_lattice_vec(v.v, lattr, v.nlattr), v.lattice);

    // equal_group: any order of operators 2..n, not another multip.
    const spg_type a = group_of("-y,x,z;x,-y,-z");
    spg_type b = a;
    std::swap(b.op(2), b.op(5));
    std::swap(b.op(3), b.op(8));
    EXPECT_TRUE(equal_group(a, b));
    EXPECT_FALSE(equal_group(a, group_of("-y,x,z")));
    // x,y,-z is a mirror and this group holds eight rotations. multip stays 8, so the operators
    // alone must decide.
    b.op(4) = operator_from_symbol("x,y,-z");
    EXPECT_FALSE(equal_group(a, b));
    EXPECT_TRUE(equal_group(group_of("x,y,z"), group_of("x,y,z")));
}

// ---- subgroup searches ------------------------------------------------------------------------------

struct cctbx_parent {
    std::string name, gens;
    // Sets of sets, so neither the order of the subgroups nor that of their operators matters.
    // Lookups match only if the fixture writes its operators exactly as fixture_form does.
    std::set<std::set<std::string>> subgroups;
};

std::vector<cctbx_parent> read_subgroups() {
    std::vector<cctbx_parent> out;
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/rational_groups/subgroups_cctbx.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp), rest = line.substr(sp + 1);
        const std::size_t bar = rest.find('|');
        // A group line holds name and generators split at bars, and what follows a second bar is
        // ignored. In a sub line the part before the bar is skipped and the operators follow,
        // split at semicolons. It belongs to the last group read, so a group line must come first:
        // out.back() needs an element.
        if (key == "group") {
            out.push_back({rest.substr(0, bar), rest.substr(bar + 1, rest.find('|', bar + 1) - bar - 1), {}});
        } else if (key == "sub") {
            std::set<std::string> ops;
            std::stringstream ss(rest.substr(bar + 1));
            std::string op;
            while (std::getline(ss, op, ';')) ops.insert(op);
            out.back().subgroups.insert(ops);
        }
    }
    return out;
}

TEST(RationalGroupSubgroups, SubgroupsAgainstCctbx) {
    const subgroup_guard guard;
    const auto parents = read_subgroups();
    ASSERT_EQ(parents.size(), 13u);
    // The groups whose subgroups are all generated by one or two operators
    // of the reduced set: the lists agree but for the trivial group.
    const std::set<std::string> complete = {"432", "-43m", "6mm", "422", "222", "3m1", "P212121", "P41"};
    // The caller supplies the room for the results, and a search stops when it is full, so this
    // size must exceed the number of subgroups expected.
    std::vector<spg_type> sub(200);
    for (const cctbx_parent& p : parents) {
        SCOPED_TRACE(p.name);
        const spg_type g = group_of(p.gens);
        std::int32_t nsg = -1;
        get_subgroups(g, sub, nsg);
        std::set<std::set<std::string>> found;
        for (long s = 0; s < nsg; ++s) {
            const spg_type& h = sub[static_cast<std::size_t>(s)];
            const std::set<std::string> ops = operator_set(h);
            EXPECT_TRUE(found.insert(ops).second) << "subgroup " << s + 1 << " repeated";
            // cctbx lists the subgroups of the lattice of the parent.
            if (h.num_lat == g.num_lat) {
                EXPECT_EQ(p.subgroups.count(ops), 1u) << h.generators_list;
            }
            // The left cosets: index - 1 representatives, none in h, whose
            // cosets with h cover the group.
            array1<std::int32_t> cosets("cosets");
            get_cosets(g, h, cosets);
            // By Lagrange's theorem the index is the quotient of the orders: 24 operators with a
            // subgroup of 4 make six cosets, five of them beside h itself.
            EXPECT_EQ(cosets.size(), g.multip / h.multip - 1);
            std::set<std::string> covered = ops;
            for (long k = 1; k <= cosets.size(); ++k) {
                EXPECT_EQ(ops.count(fixture_form(g.op(cosets(k)))), 0u);
                for (long j = 1; j <= h.multip; ++j)
                    covered.insert(fixture_form(multiply_symm_oper(g.op(cosets(k)), h.op(j))));
            }
            // A coset listed twice would leave this set too small, and a product whose translation
            // is not brought back into the cell would add a text that no operator of g has.
            EXPECT_EQ(covered.size(), static_cast<std::size_t>(g.multip));
        }
        if (complete.count(p.name)) {
            // The fixture includes the trivial group, which get_subgroups does not return, hence
            // the + 1.
            EXPECT_EQ(found.size() + 1, p.subgroups.size());
        }
    }
}

// Membership is that of the operator sets, whatever order a subgroup
// lists its operators in (the subgroups of the cubic and hexagonal groups
// list theirs in an order other than that of the group).
TEST(RationalGroupSubgroups, MembershipOfEveryOperator) {
    const subgroup_guard guard;
    std::vector<spg_type> sub(100);
    for (const char* gens : {"-y,x,z", "-y,x,z;z,x,y;y,x,-z", "x-y,x,z;-y,-x,z", "-x,y,-z;-x,-y,-z;x+1/2,y+1/2,z"}) {
        SCOPED_TRACE(gens);
        const spg_type g = group_of(gens);
        std::int32_t nsg = 0;
        array2<std::int32_t> member("member");
        get_subgroups(g, sub, nsg, std::nullopt, &member);
        ASSERT_GT(nsg, 0);
        ASSERT_EQ(member.size(1), g.multip);
        ASSERT_EQ(member.size(2), nsg);
        for (long j = 1; j <= nsg; ++j) {
            const std::set<std::string> ops = operator_set(sub[static_cast<std::size_t>(j - 1)]);
            long count = 0;
            for (long i = 1; i <= g.multip; ++i) {
                EXPECT_EQ(member(i, j) == 1, ops.count(fixture_form(g.op(i))) == 1) << "operator " << i << " subgroup " << j;
                // The comparison above looks for 1, so a stray value such as 2 would pass as not a
                // member. Adding up the entries closes that gap, as the sum must equal the order
                // of the subgroup.
                count += member(i, j);
            }
            EXPECT_EQ(count, sub[static_cast<std::size_t>(j - 1)].multip) << "subgroup " << j;
        }
    }
}

TEST(RationalGroupSubgroups, SearchesAndTheirLimits) {
    const subgroup_guard guard;
    std::vector<spg_type> sub(50);
    std::int32_t nsg = -1;
    // Only the identity in the reduced set.
    get_subgroups(group_of("-x,-y,-z"), sub, nsg);
    // The inversion is kept out of the reduced set, so nothing is left to generate from and both
    // searches return none, although the group has two operators.
    EXPECT_EQ(nsg, 0);
    get_subgroups_subgen(group_of("-x,-y,-z"), sub, nsg);
    EXPECT_EQ(nsg, 0);

    // Generators g1, g2 of P222: first the pair (the whole group), then
    // each alone.
    const spg_type p222 = group_of("-x,-y,z;x,-y,-z");
    get_subgroups_subgen(p222, sub, nsg);
    ASSERT_EQ(nsg, 3);
    EXPECT_EQ(sub[0].multip, 4);
    EXPECT_EQ(sub[1].multip, 2);
    EXPECT_EQ(sub[2].multip, 2);
    EXPECT_EQ(sub[1].generators_list, "-x,-y,z");
    // Index 1: the group itself only; index 2: the two subgroups of order 2.
    get_subgroups_subgen(p222, sub, nsg, 1);
    ASSERT_EQ(nsg, 1);
    EXPECT_TRUE(equal_group(sub[0], p222));
    get_subgroups(p222, sub, nsg, 2);
    // Three here, against two order-2 subgroups from the generators: this search also finds the
    // axis -x,y,-z, the product of the two generators. Index 2 means 4/2 = 2 operators.
    EXPECT_EQ(nsg, 3);
    for (long s = 0; s < nsg; ++s) EXPECT_EQ(sub[static_cast<std::size_t>(s)].multip, 2);

    // A result list of one: the search stops when it is full.
    std::vector<spg_type> one(1);
    get_subgroups(p222, one, nsg);
    EXPECT_EQ(nsg, 1);

    // A blank generator list.
    spg_type blank = p222;
    // The list alone is blanked and the operators stay. The 77 shows that the refusal leaves nsg
    // unwritten, so a caller must look at err_group before using nsg.
    blank.generators_list = " ";
    nsg = 77;
    get_subgroups_subgen(blank, sub, nsg);
    EXPECT_TRUE(err_group);
    EXPECT_EQ(err_group_mess.trimmed(), " A list of the generators of the main group is needed!");
    EXPECT_EQ(nsg, 77);

    // Membership: operator i of the group in subgroup j.
    const spg_type p4 = group_of("-y,x,z");
    array2<std::int32_t> member("member");
    get_subgroups(p4, sub, nsg, std::nullopt, &member);
    ASSERT_EQ(member.size(2), nsg);
    for (long j = 1; j <= nsg; ++j) {
        const std::set<std::string> ops = operator_set(sub[static_cast<std::size_t>(j - 1)]);
        for (long i = 1; i <= p4.multip; ++i)
            EXPECT_EQ(member(i, j) == 1, ops.count(fixture_form(p4.op(i))) == 1) << i << " " << j;
    }

    // Centred and centrosymmetric: the subgroups with the inversion and
    // with the centring joined, each listed once.
    const spg_type f = group_of("-x,-y,z;-x,-y,-z;x,y+1/2,z+1/2;x+1/2,y,z+1/2");
    std::vector<spg_type> many(400);
    get_subgroups(f, many, nsg);
    std::set<std::set<std::string>> seen;
    bool whole = false;
    for (long s = 0; s < nsg; ++s) {
        EXPECT_TRUE(seen.insert(operator_set(many[static_cast<std::size_t>(s)])).second);
        whole = whole || equal_group(many[static_cast<std::size_t>(s)], f);
    }
    EXPECT_TRUE(whole);
    // From the generators: 2z and its product with the inversion (the
    // inversion and the centrings are left out), the pair and each alone,
    // then each of the three with each of the three centrings, one at a
    // time: twelve subgroups, all within the group.
    get_subgroups_subgen(f, many, nsg);
    EXPECT_EQ(nsg, 12);
    const std::set<std::string> all = operator_set(f);
    seen.clear();
    for (long s = 0; s < nsg; ++s) {
        const std::set<std::string> ops = operator_set(many[static_cast<std::size_t>(s)]);
        EXPECT_TRUE(seen.insert(ops).second);
        for (const std::string& op : ops) EXPECT_EQ(all.count(op), 1u) << op;
    }
    // The pair comes first, without centring: 2z and its product with the inversion generate 4
    // operators. Its first centred version follows the three uncentred subgroups, at position 3,
    // and one centring doubles it to 8.
    EXPECT_EQ(many[0].multip, 4);
    EXPECT_EQ(many[3].multip, 8);
}

} // namespace
