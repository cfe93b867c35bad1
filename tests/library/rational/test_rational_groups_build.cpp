// Groups of krsl_rational_groups closed from generators: the canonical
// order of their operators, the 230 space-group types against cctbx, grey,
// black-white and superspace groups, the capacity, and every failure of the
// constructors.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "math/KRSL_Math_General_Basic.h"
#include "rational/KRSL_Rational_Groups.h"

using namespace krsl_rational_groups;
using namespace krsl_rational_arithmetic;

namespace {

// Holds the module globals the tests write to or depend on. A test declares one before its first
// call, because the constructors report through err_group and err_group_mess and take their
// capacity from maxnum_op. The template types pair by position with the globals in the braces, so
// a further global needs its type at the same place in the list.
struct state_guard {
    krsl_test::scoped_value<bool, fstring<256>, std::int32_t, bool, fstring<132>, std::int64_t, float> keep{
        err_group, err_group_mess, maxnum_op, err_rational, err_rational_mess, maximum_denominator,
        krsl_math_general::epss};
};

// Operators are numbered from 1 and their symbols have a fixed width, so the padding is trimmed
// before the text is compared with a literal.
std::vector<std::string> symbols_of(const spg_type& g) {
    std::vector<std::string> v;
    for (long k = 1; k <= g.multip; ++k) v.push_back(g.symb_op(k).trimmed());
    return v;
}

// Turns short symbol literals into operators in the order given, without closing them into a
// group: the ordering tests must supply complete lists themselves.
std::vector<symm_oper_type> operators(std::initializer_list<const char*> symbols) {
    std::vector<symm_oper_type> ops;
    for (const char* s : symbols) ops.push_back(operator_from_symbol(s));
    return ops;
}

// Joins the components with single blanks, as in "1/4 0 0". The fixtures write centres and
// translations in the same form, so vectors can be compared as text and a mismatch prints
// readably.
std::string vector_text(cvec_view<rational> v) {
    std::string s;
    for (long k = 1; k <= v.size(); ++k) s += (k > 1 ? " " : "") + rational_text(v(k));
    return s;
}

// The outputs of one ordering.
struct ordering {
    // No test expects -9 of a counter, so an output that reorder_operators leaves unwritten shows
    // up as a mismatch instead of passing as a plausible 0.
    std::int32_t centred = -9, anticentred = -9, numops = -9, num_lat = -9, num_alat = -9, mag_type = -9;
    std::string centre, anticentre, lat, alat, message;
    std::vector<std::string> list;
};
// Runs reorder_operators on its own copy of the list. The call permutes the operators in place
// through the view, so the loop at the end reads the new order back from the same vector.
ordering order(std::vector<symm_oper_type> ops) {
    ordering o;
    array1<rational> c("c", 1, 3), a("a", 1, 3);
    array2<rational> lat("lat"), alat("alat");
    // An error left by an earlier call would otherwise be taken for a failure of this one.
    err_group = false;
    reorder_operators(static_cast<std::int32_t>(ops.size()), vec_view<symm_oper_type>(ops), o.centred, c, o.anticentred,
                      a, o.numops, o.num_lat, o.num_alat, lat, alat, o.mag_type);
    // The text is taken over only when the flag is set, so an empty message stands for success in
    // the tests.
    if (err_group) o.message = err_group_mess.trimmed();
    o.centre = vector_text(c);
    o.anticentre = vector_text(a);
    // Each column of lat is one centring vector. The columns are joined with "; ", and a group
    // without centrings gives the empty string.
    for (long j = 1; j <= lat.size(2); ++j) o.lat += (j > 1 ? "; " : "") + vector_text(cmat_view<rational>(lat).col(j));
    for (long j = 1; j <= alat.size(2); ++j) o.alat += (j > 1 ? "; " : "") + vector_text(cmat_view<rational>(alat).col(j));
    // Both arrays go in without bounds, and the call has to size them to exactly the counts it
    // returns, zero included.
    EXPECT_EQ(lat.size(2), o.num_lat);
    EXPECT_EQ(alat.size(2), o.num_alat);
    for (const symm_oper_type& op : ops) o.list.push_back(symbol_operator(op).trimmed());
    return o;
}

// An operator as the fixture writes it: the nine rotation integers and the
// three translations as fractions in [0, 1).
std::string fixture_form(const symm_oper_type& op) {
    // Valid for three coordinates only, where column 4 of the matrix holds the translation. The
    // rotation is written row by row: "-x+1/2,-y,z" becomes "-1 0 0 0 -1 0 0 0 1 1/2 0 0", with no
    // blank at the end, since the sets compare whole strings.
    std::string s;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) s += rational_text(op.mat(i, j)) + " ";
    for (long i = 1; i <= 3; ++i) s += rational_text(op.mat(i, 4)) + (i < 3 ? " " : "");
    return s;
}

// Reference data for one space group. Translations and operators are kept in sets because only the
// content is compared here, not the order. n_ltr counts the zero translation as well, while ltr is
// matched against the nonzero centrings alone; hence the test expects num_lat to be n_ltr - 1.
struct cctbx_group {
    int number = 0;
    std::string symbol, generators;
    int order = 0, n_ltr = 0, centric = 0, at_origin = 0;
    std::string centre;
    std::set<std::string> ltr, ops;
};

// Every line of a fixture of rational_groups/ but blanks and comments, as
// its first word and the rest.
template <class Line>
void for_each_line(const std::string& name, Line line_of) {
    // A file that cannot be opened yields no lines, and the callers then fail on their asserted
    // number of groups instead of passing over an empty loop.
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/rational_groups/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // A line without a blank arrives whole as both key and rest: find returns npos, and npos +
        // 1 wraps to 0.
        const std::size_t sp = line.find(' ');
        line_of(line.substr(0, sp), line.substr(sp + 1));
    }
}

// Builds the groups line by line. A "group" line opens a record and the lines after it fill the
// last one, so it must come before the other keys of its block; back() on an empty vector is
// undefined.
std::vector<cctbx_group> read_fixture() {
    std::vector<cctbx_group> groups;
    for_each_line("closure_cctbx.txt", [&](const std::string& key, const std::string& rest) {
        if (key == "group") {
            cctbx_group g;
            // Two bars separate number, symbol and generators. In "2|P -1|-x,-y,-z" they stand at
            // 1 and 6, so the symbol is the four characters from position 2.
            const std::size_t a = rest.find('|'), b = rest.find('|', a + 1);
            g.number = std::stoi(rest.substr(0, a));
            g.symbol = rest.substr(a + 1, b - a - 1);
            g.generators = rest.substr(b + 1);
            groups.push_back(g);
        } else if (key == "info") {
            std::istringstream w(rest);
            w >> groups.back().order >> groups.back().n_ltr >> groups.back().centric >> groups.back().at_origin;
        } else if (key == "centre") {
            groups.back().centre = rest;
        } else if (key == "ltr") {
            groups.back().ltr.insert(rest);
        } else if (key == "op") {
            groups.back().ops.insert(rest);
        }
    });
    return groups;
}

// One block of the canonical-order fixture: a generator list and the group
// the algorithm of the constructors builds from it, operators in order.
struct ordered_group {
    // Unlike cctbx_group, this keeps translations and operators in vectors, since their sequence
    // is what is tested. The retained text is the expected generators_list, which can be shorter
    // than the generators given.
    std::string name, generators;
    int d = 0, multip = 0, numops = 0, centred = 0, anticentred = 0, mag_type = 0, num_lat = 0, num_alat = 0;
    std::string retained, centre, anticentre;
    std::vector<std::string> ltr, altr, ops;
};

std::vector<ordered_group> read_order_fixture() {
    std::vector<ordered_group> groups;
    for_each_line("canonical_order.txt", [&](const std::string& key, const std::string& rest) {
        if (key == "group") {
            ordered_group g;
            const std::size_t bar = rest.find('|');
            g.name = rest.substr(0, bar);
            g.generators = rest.substr(bar + 1);
            groups.push_back(g);
            // Leaves before back() is used, so the code below deals only with lines that belong to
            // an open block.
            return;
        }
        // Fetched again for each line, because push_back may move the groups and leave an older
        // reference dangling.
        ordered_group& g = groups.back();
        if (key == "info") {
            std::istringstream w(rest);
            w >> g.d >> g.multip >> g.numops >> g.centred >> g.anticentred >> g.mag_type >> g.num_lat >> g.num_alat;
        } else if (key == "generators") {
            g.retained = rest;
        } else if (key == "centre") {
            g.centre = rest;
        } else if (key == "anticentre") {
            g.anticentre = rest;
        } else if (key == "ltr") {
            g.ltr.push_back(rest);
        } else if (key == "altr") {
            g.altr.push_back(rest);
        } else if (key == "op") {
            g.ops.push_back(rest);
        }
    });
    return groups;
}

// The canonical order: the reduced set, its inversion images, one block per
// centring, and in a grey group the primed copy of what comes before.
void expect_canonical_order(const spg_type& g, const std::string& what) {
    // The check relies on allocate_operator leaving the identity: with time_inv set to -1, primed
    // is then the pure time inversion.
    symm_oper_type inversion, primed;
    allocate_operator(g.d, primed);
    primed.time_inv = -1;
    // The block grows as the layers are verified. For C 2/m 1' numops is 2, the inversion makes it
    // 4, one centring brings the total to 8 and the grey copy to 16.
    long block = g.numops;
    // The value 1 means no inversion; 0 and 2 both mean there is one, off or at the origin. As the
    // first operator is the identity, the inversion itself opens the second half, at numops + 1.
    if (g.centred != 1) {
        inversion = g.op(g.numops + 1);
        for (long k = 1; k <= g.numops; ++k)
            EXPECT_TRUE(equal_symm_oper(g.op(g.numops + k), multiply_symm_oper(inversion, g.op(k)))) << what << " " << k;
        block *= 2;
    }
    // Block 0 belongs to the zero translation and is the reference for the others. The centring
    // multiplies from the left, which adds its vector as it stands; from the right the vector
    // would first be turned by the rotation.
    for (long l = 1; l <= g.num_lat; ++l) {
        symm_oper_type centring;
        allocate_operator(g.d, centring);
        // The translation occupies rows 1 to d - 1 of the last column. The corner element (d, d)
        // must stay 1 for the product to carry translations along.
        for (long k = 1; k < g.d; ++k) centring.mat(k, g.d) = g.lat_tr(k, l);
        for (long k = 1; k <= block; ++k)
            EXPECT_TRUE(equal_symm_oper(g.op(l * block + k), multiply_symm_oper(centring, g.op(k)))) << what << " " << l;
    }
    const long before = block * (g.num_lat + 1);
    // Only in a grey group does the second half repeat the first with time inversion. In the
    // black-white types the primed operators are different ones, so no such copy exists to
    // compare.
    if (g.mag_type == 2) {
        for (long k = 1; k <= before; ++k)
            EXPECT_TRUE(equal_symm_oper(g.op(before + k), multiply_symm_oper(primed, g.op(k)))) << what;
    }
}

} // namespace

// ---- the ordering -----------------------------------------------------------------------------

TEST(OperatorOrdering, InversionCentres) {
    const state_guard guard;
    ordering o = order(operators({"x,y,z", "-x,-y,-z"}));
    EXPECT_EQ(o.message, "");
    EXPECT_EQ(o.centred, 2);
    EXPECT_EQ(o.centre, "0 0 0");
    EXPECT_EQ(o.numops, 1);
    EXPECT_EQ(o.mag_type, 1);
    EXPECT_EQ(o.list, (std::vector<std::string>{"x,y,z,1", "-x,-y,-z,1"}));
    // An inversion with translation t keeps the point t/2 fixed: x = -x + 1/2 gives x = 1/4. A
    // centre away from the origin is reported as 0, not 2.
    o = order(operators({"x,y,z", "-x+1/2,-y,-z"}));
    EXPECT_EQ(o.centred, 0);
    EXPECT_EQ(o.centre, "1/4 0 0");
    // Neither operator carries time inversion, so there is no anti-centre, which is coded 1.
    EXPECT_EQ(o.anticentred, 1);
}

// The centred list holds two inversions, -x,-y,-z and -x+1/2,-y+1/2,-z. The one at the origin has
// to be chosen, giving centred 2 and a zero centre. The eight operators are then 2 reduced ones,
// times 2 for the inversion, times 2 for the centring.
TEST(OperatorOrdering, CentringsAndTheInversionAtTheOrigin) {
    const state_guard guard;
    const ordering o = order(operators({"x,y,z", "-x,y,-z", "-x,-y,-z", "x,-y,z", "x+1/2,y+1/2,z", "-x+1/2,y+1/2,-z",
                                        "-x+1/2,-y+1/2,-z", "x+1/2,-y+1/2,z"}));
    EXPECT_EQ(o.message, "");
    EXPECT_EQ(o.num_lat, 1);
    EXPECT_EQ(o.lat, "1/2 1/2 0");
    EXPECT_EQ(o.centred, 2);
    EXPECT_EQ(o.centre, "0 0 0");
    EXPECT_EQ(o.numops, 2);
    EXPECT_EQ(o.list, (std::vector<std::string>{"x,y,z,1", "-x,y,-z,1", "-x,-y,-z,1", "x,-y,z,1", "x+1/2,y+1/2,z,1",
                                                "-x+1/2,y+1/2,-z,1", "-x+1/2,-y+1/2,-z,1", "x+1/2,-y+1/2,z,1"}));
}

TEST(OperatorOrdering, MagneticTypes) {
    const state_guard guard;
    // Grey: the time inversion alone is an operator.
    ordering o = order(operators({"x,y,z", "-x,-y,-z", "x,y,z,-1", "-x,-y,-z,-1"}));
    EXPECT_EQ(o.message, "");
    EXPECT_EQ(o.mag_type, 2);
    // Four operators, halved once for the inversion and once for the time inversion, leave the
    // identity alone in the reduced set.
    EXPECT_EQ(o.numops, 1);
    EXPECT_EQ(o.list, (std::vector<std::string>{"x,y,z,1", "-x,-y,-z,1", "x,y,z,-1", "-x,-y,-z,-1"}));
    EXPECT_EQ(o.anticentred, 2);
    EXPECT_EQ(o.anticentre, "0 0 0");
    // Black-white without anti-translations, the anti-centre off the origin.
    o = order(operators({"x,y,z", "-x+1/2,-y,-z,-1"}));
    // The only inversion is primed, so it counts as an anti-centre and leaves centred at 1. It
    // splits off no block of its own, and numops therefore stays at 2.
    EXPECT_EQ(o.mag_type, 3);
    EXPECT_EQ(o.centred, 1);
    EXPECT_EQ(o.anticentred, 0);
    EXPECT_EQ(o.anticentre, "1/4 0 0");
    EXPECT_EQ(o.numops, 2);
    // Anti-translations: only sorted by time inversion.
    o = order(operators({"x,y,z", "x+1/2,y,z,-1", "-x,-y,-z", "-x+1/2,-y,-z,-1"}));
    EXPECT_EQ(o.mag_type, 4);
    EXPECT_EQ(o.num_alat, 1);
    EXPECT_EQ(o.alat, "1/2 0 0");
    EXPECT_EQ(o.centred, 2);
    EXPECT_EQ(o.numops, 1);
    // The input alternates unprimed and primed operators; the result has both unprimed ones first.
    // The anti-translation is thus at position 3, not directly after the identity.
    EXPECT_EQ(o.list, (std::vector<std::string>{"x,y,z,1", "-x,-y,-z,1", "x+1/2,y,z,-1", "-x+1/2,-y,-z,-1"}));
}

TEST(OperatorOrdering, AListThatIsNotAGroupIsReported) {
    const state_guard guard;
    // The product of the inversion and the twofold axis, x,y,-z, is absent. Two operators doubled
    // by the inversion would make 4, but only 3 were given. The expected message keeps its leading
    // blank, since trimmed removes the padding at the end only.
    const ordering o = order(operators({"x,y,z", "-x,-y,-z", "-x,-y,z"}));
    EXPECT_EQ(o.message, " Warning! Multip=   3 Calculated Multip:    4");
}

// ---- the 230 space-group types --------------------------------------------------------------

TEST(GroupConstruction, TheSpaceGroupTypesAgreeWithCctbx) {
    const state_guard guard;
    const std::vector<cctbx_group> groups = read_fixture();
    // The 230 types and six further settings whose centre is off the origin. Asserting the number
    // also keeps a missing fixture from passing with no group tested.
    ASSERT_EQ(groups.size(), 236u);
    int with_centre_off_origin = 0;
    for (const cctbx_group& ref : groups) {
        const std::string what = std::to_string(ref.number) + " " + ref.generators;
        spg_type g;
        group_constructor_string(ref.generators, g);
        ASSERT_FALSE(err_group) << what << ": " << err_group_mess.trimmed();
        EXPECT_EQ(g.d, 4) << what;
        ASSERT_EQ(g.multip, ref.order) << what;
        EXPECT_EQ(g.mag_type, 1) << what;
        EXPECT_EQ(g.num_alat, 0) << what;
        EXPECT_EQ(g.num_lat, ref.n_ltr - 1) << what;
        // Centrings and the inversion are divided out of the order. Fm-3m, for instance, has 192
        // operators and 4 lattice translations, so 192 / (4 * 2) = 24 remain.
        EXPECT_EQ(g.numops, ref.order / (ref.n_ltr * (ref.centric ? 2 : 1))) << what;
        // Translates the two cctbx flags into the single code of the record: 1 without a centre, 2
        // with one at the origin, 0 with one elsewhere.
        EXPECT_EQ(g.centred, ref.centric ? (ref.at_origin ? 2 : 0) : 1) << what;
        if (ref.centric) {
            EXPECT_EQ(vector_text(g.centre_coord), ref.centre) << what;
        }
        with_centre_off_origin += g.centred == 0;
        std::set<std::string> ltr, ops;
        for (long j = 1; j <= g.num_lat; ++j) ltr.insert(vector_text(cmat_view<rational>(g.lat_tr).col(j)));
        EXPECT_EQ(ltr, ref.ltr) << what;
        for (long k = 1; k <= g.multip; ++k) {
            EXPECT_EQ(g.op(k).time_inv, 1);
            // Only the numerator is compared: these rotations have integer entries, so the
            // determinant is 1 or -1 with denominator 1.
            EXPECT_EQ(g.op(k).dt, rational_determinant(cmat_view<rational>(g.op(k).mat).block(1, 3, 1, 3)).numerator);
            ops.insert(fixture_form(g.op(k)));
            // Every symbol reads back to its operator.
            const symm_oper_type back = operator_from_symbol(g.symb_op(k).view());
            EXPECT_TRUE(equal_symm_oper(back, g.op(k))) << what << ": " << g.symb_op(k).trimmed();
        }
        // A repeated operator would collapse in the set and leave it smaller than multip, so the
        // comparison covers duplicates as well as wrong or absent operators.
        EXPECT_EQ(ops, ref.ops) << what;
        EXPECT_TRUE(equal_rational_matrix(g.op(1).mat, identity_matrix)) << what;
        expect_canonical_order(g, what);
    }
    // Ensures that the branch for a centre off the origin was really exercised, by exactly the six
    // moved settings.
    EXPECT_EQ(with_centre_off_origin, 6);
}

// The operators in the exact order of the algorithm of the constructors (closure
// pass by pass, then the ordering), from an implementation of it written
// anew: the 230 lists, six moved off their centre, magnetic groups of the
// four types and superspace groups.
TEST(GroupConstruction, TheOperatorsComeInTheOrderOfTheClosureAndTheOrdering) {
    const state_guard guard;
    const std::vector<ordered_group> groups = read_order_fixture();
    ASSERT_EQ(groups.size(), 254u);
    for (const ordered_group& ref : groups) {
        const std::string what = ref.name + " " + ref.generators;
        spg_type g;
        // d is one more than the number of coordinates, so d > 4 marks a superspace group. Its
        // symbols are expected in x1, x2, ...; without a style they would come out in x, y, z, t
        // and fail the text comparison below.
        if (ref.d > 4)
            group_constructor_string(ref.generators, g, "x1x2x3");
        else
            group_constructor_string(ref.generators, g);
        ASSERT_FALSE(err_group) << what << ": " << err_group_mess.trimmed();
        EXPECT_EQ(g.d, ref.d) << what;
        EXPECT_EQ(g.multip, ref.multip) << what;
        EXPECT_EQ(g.numops, ref.numops) << what;
        EXPECT_EQ(g.centred, ref.centred) << what;
        EXPECT_EQ(g.anticentred, ref.anticentred) << what;
        EXPECT_EQ(g.mag_type, ref.mag_type) << what;
        EXPECT_EQ(g.generators_list, ref.retained) << what;
        // A block without a centre line leaves this text empty, and the coordinates of the record
        // are then not compared.
        if (!ref.centre.empty()) {
            EXPECT_EQ(vector_text(g.centre_coord), ref.centre) << what;
        }
        if (!ref.anticentre.empty()) {
            EXPECT_EQ(vector_text(g.anticentre_coord), ref.anticentre) << what;
        }
        // Asserted before the loop, because num_lat bounds the index into the fixture's
        // translations; the same holds for num_alat below.
        ASSERT_EQ(g.num_lat, ref.num_lat) << what;
        for (long j = 1; j <= g.num_lat; ++j)
            EXPECT_EQ(vector_text(cmat_view<rational>(g.lat_tr).col(j)), ref.ltr[static_cast<std::size_t>(j - 1)]) << what;
        ASSERT_EQ(g.num_alat, ref.num_alat) << what;
        for (long j = 1; j <= g.num_alat; ++j)
            EXPECT_EQ(vector_text(cmat_view<rational>(g.alat_tr).col(j)), ref.altr[static_cast<std::size_t>(j - 1)]) << what;
        // Compares whole vectors, so two operators that change places fail even though the group
        // is the same.
        EXPECT_EQ(symbols_of(g), ref.ops) << what;
    }
}

// ---- magnetic and superspace groups ----------------------------------------------------------

TEST(GroupConstruction, GreyBlackWhiteAndAntiTranslationGroups) {
    const state_guard guard;
    // One record serves all the constructions of this test, so each must replace the counts and
    // lists of the group before it.
    spg_type g;
    // P -1 1' (grey).
    group_constructor_string("-x,-y,-z;x,y,z,-1", g);
    ASSERT_FALSE(err_group) << err_group_mess.trimmed();
    EXPECT_EQ(g.multip, 4);
    EXPECT_EQ(g.mag_type, 2);
    EXPECT_EQ(g.numops, 1);
    EXPECT_EQ(symbols_of(g), (std::vector<std::string>{"x,y,z,1", "-x,-y,-z,1", "x,y,z,-1", "-x,-y,-z,-1"}));
    // The first generator was given without a time inversion, yet it is listed with ",1" because
    // another generator carries one.
    EXPECT_EQ(g.generators_list, "-x,-y,-z,1;x,y,z,-1");
    expect_canonical_order(g, "grey");
    // P 2'/m' (black-white, no anti-translation).
    group_constructor_string("-x,y,-z,-1;-x,-y,-z", g);
    ASSERT_FALSE(err_group) << err_group_mess.trimmed();
    EXPECT_EQ(g.multip, 4);
    EXPECT_EQ(g.mag_type, 3);
    EXPECT_EQ(g.centred, 2);
    // The only inversion here is unprimed. The primed twofold axis stays in the reduced set, and
    // its product with the inversion gives the primed mirror x,-y,z,-1 at the end of the list.
    EXPECT_EQ(g.anticentred, 1);
    EXPECT_EQ(g.numops, 2);
    EXPECT_EQ(symbols_of(g), (std::vector<std::string>{"x,y,z,1", "-x,y,-z,-1", "-x,-y,-z,1", "x,-y,z,-1"}));
    // P -1' : the inversion with time reversal, the anti-centre at the origin.
    group_constructor_string("x,y,z;-x,-y,-z,-1", g);
    ASSERT_FALSE(err_group) << err_group_mess.trimmed();
    EXPECT_EQ(g.multip, 2);
    EXPECT_EQ(g.mag_type, 3);
    EXPECT_EQ(g.centred, 1);
    EXPECT_EQ(g.anticentred, 2);
    EXPECT_EQ(vector_text(g.anticentre_coord), "0 0 0");
    // P_a -1 (an anti-translation).
    group_constructor_string("-x,-y,-z;x+1/2,y,z,-1", g);
    ASSERT_FALSE(err_group) << err_group_mess.trimmed();
    EXPECT_EQ(g.multip, 4);
    EXPECT_EQ(g.mag_type, 4);
    EXPECT_EQ(g.num_alat, 1);
    EXPECT_EQ(vector_text(cmat_view<rational>(g.alat_tr).col(1)), "1/2 0 0");
    // The translation comes with time inversion, so it is counted in alat_tr only and adds no
    // centring.
    EXPECT_EQ(g.num_lat, 0);
    EXPECT_EQ(g.numops, 1);
    // C 2/m 1' : grey with a centring, 16 operators in four blocks.
    group_constructor_string("x+1/2,y+1/2,z;-x,y,-z;-x,-y,-z;x,y,z,-1", g);
    ASSERT_FALSE(err_group) << err_group_mess.trimmed();
    EXPECT_EQ(g.multip, 16);
    EXPECT_EQ(g.mag_type, 2);
    EXPECT_EQ(g.numops, 2);
    EXPECT_EQ(g.num_lat, 1);
    expect_canonical_order(g, "C 2/m 1'");
}

TEST(GroupConstruction, ASuperspaceGroup) {
    const state_guard guard;
    // C 2/m (0 b 0) s0: a centring, a twofold axis with the internal shift 1/2.
    spg_type g;
    group_constructor_string("x1+1/2,x2+1/2,x3,x4;-x1,x2,-x3,x4+1/2;-x1,-x2,-x3,-x4", g, "x1x2x3");
    ASSERT_FALSE(err_group) << err_group_mess.trimmed();
    // Four coordinates and the extra row and column for the translation make 5; centring and
    // centre vectors have four components.
    EXPECT_EQ(g.d, 5);
    EXPECT_EQ(g.multip, 8);
    EXPECT_EQ(g.num_lat, 1);
    EXPECT_EQ(vector_text(cmat_view<rational>(g.lat_tr).col(1)), "1/2 1/2 0 0");
    EXPECT_EQ(g.centred, 2);
    EXPECT_EQ(vector_text(g.centre_coord), "0 0 0 0");
    EXPECT_EQ(g.numops, 2);
    EXPECT_EQ(g.mag_type, 1);
    EXPECT_EQ(g.symbol_style, "x1x2x3");
    // The fourth operator shows the reduction of translations: the inversion turns x4+1/2 into
    // -x4-1/2, which is written -x4+1/2 after adding 1.
    EXPECT_EQ(symbols_of(g), (std::vector<std::string>{"x1,x2,x3,x4,1", "-x1,x2,-x3,x4+1/2,1", "-x1,-x2,-x3,-x4,1",
                                                       "x1,-x2,x3,-x4+1/2,1", "x1+1/2,x2+1/2,x3,x4,1",
                                                       "-x1+1/2,x2+1/2,-x3,x4+1/2,1", "-x1+1/2,-x2+1/2,-x3,-x4,1",
                                                       "x1+1/2,-x2+1/2,x3,-x4+1/2,1"}));
    expect_canonical_order(g, "superspace");
    // The same group in the default style: the letters x, y, z, t.
    group_constructor_string("x1+1/2,x2+1/2,x3,x4;-x1,x2,-x3,x4+1/2;-x1,-x2,-x3,-x4", g);
    EXPECT_EQ(g.symb_op(2).trimmed(), "-x,y,-z,t+1/2,1");
    EXPECT_EQ(g.symbol_style, "x1x2x3"); // the record's style is left as it was
}

// ---- capacity, generators and failures --------------------------------------------------------

TEST(GroupConstruction, AGroupOfExactlyTheCapacityIsBuilt) {
    const state_guard guard;
    spg_type g;
    // Generators of a cubic group with 48 operators. A capacity of 48 is filled to the last place
    // without an error, and 47 is the largest one that must fail.
    const char* pm3m = "-x,-y,z;-x,y,-z;z,x,y;y,x,-z;-x,-y,-z";
    maxnum_op = 48;
    group_constructor_string(pm3m, g);
    EXPECT_FALSE(err_group) << err_group_mess.trimmed();
    EXPECT_EQ(g.multip, 48);
    maxnum_op = 47;
    group_constructor_string(pm3m, g);
    EXPECT_TRUE(err_group);
    EXPECT_EQ(err_group_mess.trimmed(), "Max_Order (   47) reached! The provided generators may not form a group!");
    // A failed construction empties the group but keeps the generators_list, so the caller can
    // still see what was tried.
    EXPECT_EQ(g.multip, 0);
    EXPECT_EQ(g.d, 0);
    EXPECT_EQ(g.generators_list, "-x,-y,z;-x,y,-z;z,x,y;y,x,-z;-x,-y,-z");

    // The work of a closure grows with the group, not with the capacity.
    maxnum_op = 1 << 28;
    group_constructor_string(pm3m, g);
    EXPECT_FALSE(err_group) << err_group_mess.trimmed();
    EXPECT_EQ(g.multip, 48);

    // The closure alone: the identity with a capacity of 1 is a group.
    array1<symm_oper_type> ops("ops");
    // Called directly, the closure takes its capacity from the length of ops, not from maxnum_op,
    // which is still huge at this point. The single slot already holds the identity.
    allocate_operators(4, 1, ops);
    std::int32_t multip = 0;
    get_group_from_generators(1, ops, multip);
    EXPECT_FALSE(err_group);
    EXPECT_EQ(multip, 1);
}

// Operators that are not integer rotations with small translations take the
// closure of the rational operators: a fourfold axis in a basis whose axes
// have the lengths 1 and 2 (rotation entries 2 and 1/2), a rotation whose
// powers leave every integer bound, and a list that repeats the identity.
TEST(GroupConstruction, ClosuresOfOtherOperators) {
    const state_guard guard;
    spg_type g;
    // Applied twice, the first generator gives x -> -2(x/2) = -x and y -> (-2y)/2 = -y, a twofold
    // rotation, so its order is 4. The inversion doubles that to 8.
    group_constructor_string("-2y,x/2,z;-x,-y,-z", g);
    ASSERT_FALSE(err_group) << err_group_mess.trimmed();
    EXPECT_EQ(g.multip, 8);
    EXPECT_EQ(g.numops, 4);
    EXPECT_EQ(symbols_of(g), (std::vector<std::string>{"x,y,z,1", "-2y,x/2,z,1", "-x,-y,z,1", "2y,-x/2,z,1",
                                                       "-x,-y,-z,1", "2y,-x/2,-z,1", "x,y,-z,1", "-2y,x/2,-z,1"}));
    expect_canonical_order(g, "scaled fourfold axis");
    // 2x+y, x+y: every power is a new element, its entries grow without end.
    maxnum_op = 100;
    // The first square already turns the entries 2, 1, 1, 1 into 5, 3, 3, 2. No message is
    // compared below, since either a full list or an overflow is an acceptable end; what counts is
    // the error and the empty group.
    err_rational = false;
    group_constructor_string("2x+y,x+y,z", g);
    EXPECT_TRUE(err_group);
    EXPECT_EQ(g.multip, 0);
    // The closure alone, the identity given twice: it stays twice.
    array1<symm_oper_type> ops("ops");
    allocate_operators(4, 6, ops);
    // Slots 1 and 2 keep the identity from the allocation. The closure adds products that are not
    // yet in the list but does not compare the given operators with one another, so the count
    // stays at 3.
    ops(3) = operator_from_symbol("-x,-y,-z");
    std::int32_t multip = 0;
    get_group_from_generators(3, ops, multip);
    ASSERT_FALSE(err_group) << err_group_mess.trimmed();
    EXPECT_EQ(multip, 3);
    EXPECT_EQ(symbol_operator(ops(3)).trimmed(), "-x,-y,-z,1");
}

TEST(GroupConstruction, TheProductTable) {
    const state_guard guard;
    array1<symm_oper_type> ops("ops");
    // Twice the room needed: a threefold axis and the inversion generate 6 operators. The table
    // must be sized by the group, 6 by 6, and not by the 12 slots.
    allocate_operators(4, 12, ops);
    ops(2) = operator_from_symbol("-y,x-y,z");
    ops(3) = operator_from_symbol("-x,-y,-z");
    std::int32_t multip = 0;
    array2<std::int32_t> table("table");
    get_group_from_generators(3, ops, multip, &table);
    ASSERT_FALSE(err_group) << err_group_mess.trimmed();
    EXPECT_EQ(multip, 6);
    ASSERT_EQ(table.size(1), 6);
    ASSERT_EQ(table.size(2), 6);
    for (long k = 1; k <= 6; ++k) {
        // With the identity in place 1, the first row and the first column must repeat the index
        // itself.
        EXPECT_EQ(table(1, k), k);
        EXPECT_EQ(table(k, 1), k);
    }
    // Fixes the meaning of the indices: the row is the left factor and the column the right one,
    // which matters wherever two operators do not commute.
    for (long i = 1; i <= 6; ++i)
        for (long j = 1; j <= 6; ++j)
            EXPECT_TRUE(equal_symm_oper(ops(table(i, j)), multiply_symm_oper(ops(i), ops(j)))) << i << " " << j;
    // A capacity too small for the group.
    get_group_from_generators(3, vec_view<symm_oper_type>(ops).head(5), multip);
    EXPECT_TRUE(err_group);
    EXPECT_EQ(err_group_mess.trimmed(), "Max_Order (    5) reached! The provided generators may not form a group!");
    // Here the count stays at the full capacity after the failure, whereas the constructors reset
    // multip to 0.
    EXPECT_EQ(multip, 5);
}

TEST(GroupConstruction, GeneratorsThatAddNothing) {
    const state_guard guard;
    spg_type g;
    struct row {
        const char* list;
        int multip;
        const char* generators_list;
    };
    // A generator is dropped when, up to whole lattice translations, it is the identity or repeats
    // an earlier one: -x+1,-y,z+1 equals -x,-y,z. If nothing is left, the first symbol is kept
    // just as written, as in "x+1,y,z-2". In the last row the time inversion of one generator
    // makes the other one appear with ",1".
    const row rows[] = {
        {"x,y,z", 1, "x,y,z"},
        {"x+1,y,z-2", 1, "x+1,y,z-2"},
        {"x,y,z;x,y+1,z", 1, "x,y,z"},
        {"-x,-y,z;-x+1,-y,z+1;x,-y,z;-x,-y,z", 4, "-x,-y,z;x,-y,z"},
        {"x,y,z,-1;-x,-y,z", 4, "x,y,z,-1;-x,-y,z,1"},
    };
    for (const row& r : rows) {
        group_constructor_string(r.list, g);
        ASSERT_FALSE(err_group) << r.list << ": " << err_group_mess.trimmed();
        EXPECT_EQ(g.multip, r.multip) << r.list;
        EXPECT_EQ(g.generators_list, r.generators_list) << r.list;
    }
    group_constructor_string("x,y,z", g);
    EXPECT_EQ(g.numops, 1);
    EXPECT_EQ(g.centred, 1);
    EXPECT_TRUE(equal_rational_matrix(g.op(1).mat, identity_matrix));
    // The array form.
    const std::vector<std::string> gen = {"-x,-y,z", "", "x,-y,z"};
    // A blank entry between others is skipped. In first place it is an error only if no other
    // generator is retained.
    group_constructor_gen(gen, g);
    ASSERT_FALSE(err_group) << err_group_mess.trimmed();
    EXPECT_EQ(g.multip, 4);
    EXPECT_EQ(g.generators_list, "-x,-y,z;x,-y,z");
}

TEST(GroupConstruction, SymbolStyles) {
    const state_guard guard;
    spg_type g;
    g.symbol_style = "x1x2x3";
    group_constructor_string("-x,-y,z", g);
    EXPECT_EQ(g.symbol_style, "x1x2x3");
    EXPECT_EQ(g.symb_op(2).trimmed(), "-x,-y,z,1");
    // Trailing blanks do not matter, and xyz counts as the default: the symbols are written in it,
    // but the style stored in the record is left alone. A different style such as abc is stored.
    group_constructor_string("-x,-y,z", g, "xyz  ");
    EXPECT_EQ(g.symbol_style, "x1x2x3");
    group_constructor_string("-x+1/2,-y,z", g, "abc");
    EXPECT_EQ(g.symbol_style, "abc");
    // This style puts the rotation part first and the translation after a semicolon, and it writes
    // no time inversion for these operators.
    EXPECT_EQ(symbols_of(g), (std::vector<std::string>{"a,b,c;0,0,0", "-a,-b,c;1/2,0,0"}));
}

TEST(GroupConstruction, EveryFailureHasItsMessage) {
    const state_guard guard;
    struct row {
        std::vector<std::string> gen;
        std::string message;
    };
    // The row of a blank followed by "x,y,z" fails because the identity is not retained and there
    // is no first symbol to fall back on. In the last row the length is counted with the inner
    // blanks: 1 + 90 + 6 = 97 characters, over the limit of 80.
    const row rows[] = {
        {{"x,y,z", "x1,x2,x3,x4"}, "Error in Check_Generators. Generators of different dimensions."},
        {{"x,y"}, "Error in Check_Generators. Dimension must be at least 4 (3+1)"},
        {{"x,y,z", "-x,y,0.5-z"}, "Error in the symbol of the operator: symbol '.' is forbidden!"},
        {{"x,y,z,3"}, "Error in the symbol of the operator 'x,y,z,3': the time inversion must be 1 or -1"},
        {{""}, "Error in Check_Generators. No generator retained and the first symbol is blank or missing: no group "
               "can be built"},
        {{}, "Error in Check_Generators. No generator retained and the first symbol is blank or missing: no group "
             "can be built"},
        {{"  ", "x,y,z"}, "Error in Check_Generators. No generator retained and the first symbol is blank or "
                          "missing: no group can be built"},
        {{"x" + std::string(90, ' ') + "+y,y,z"},
         "Error in the generators: the symbol 'x" + std::string(90, ' ') + "+y,y,z' is longer than its 80 characters"},
    };
    for (const row& r : rows) {
        spg_type g;
        group_constructor_gen(r.gen, g);
        // The list of a row may itself be empty, so the label must not read gen[0]
        // unconditionally.
        EXPECT_TRUE(err_group) << (r.gen.empty() ? "(none)" : r.gen[0]);
        EXPECT_EQ(err_group_mess.trimmed(), r.message) << (r.gen.empty() ? "(none)" : r.gen[0]);
        EXPECT_EQ(g.multip, 0);
    }
    // The text form: a blank list, a bad symbol, and generators of an
    // infinite group (a scaling), which fill any capacity.
    spg_type g;
    group_constructor_string("  ", g);
    EXPECT_TRUE(err_group);
    EXPECT_EQ(g.multip, 0);
    group_constructor_string("x,y,z;-x,y,0.5-z", g);
    EXPECT_EQ(err_group_mess.trimmed(), "Error in the symbol of the operator: symbol '.' is forbidden!");
    maxnum_op = 20;
    // The powers x/2, x/4, x/8, ... are all different, so the closure stops only when its 20
    // places are full.
    group_constructor_string("x/2,y,z", g);
    EXPECT_EQ(err_group_mess.trimmed(), "Max_Order (   20) reached! The provided generators may not form a group!");
    EXPECT_EQ(g.multip, 0);
    // With room for more, the powers of 1/2 leave the 64-bit fractions: refused, not wrapped.
    maxnum_op = 200;
    // Cleared first, so that the flag checked below can only have been set by this construction.
    // The denominator 2^63 no longer fits a signed 64-bit integer, and it is reached well before
    // 200 operators.
    err_rational = false;
    group_constructor_string("x/2,y,z", g);
    EXPECT_TRUE(err_group);
    EXPECT_EQ(err_group_mess.view().substr(0, 60), "Error in the closure of the generators: Rational overflow: a");
    EXPECT_TRUE(err_rational);
    EXPECT_EQ(g.multip, 0);
    // A symbol of thousands of coordinates is refused before anything is allocated for it.
    std::string many = "x";
    // Gives 20001 coordinates in 40001 characters, which exceeds both the dimension and the length
    // limit. The array form reports the dimension, the text form the length.
    for (int k = 0; k < 20000; ++k) many += ",y";
    group_constructor_gen(std::vector<std::string>{many}, g);
    EXPECT_EQ(err_group_mess.trimmed(), "Error in Check_Generators. Dimension must be at most 11 (ten coordinates)");
    group_constructor_string(many, g); // longer than the 80 characters of a generator
    // Only the beginning is compared, since the message has a fixed width far below the length of
    // the symbol it quotes.
    EXPECT_EQ(err_group_mess.view().substr(0, 40), "Error in the generators: the symbol 'x,y");
    // Each construction starts afresh: a later good one clears the pair.
    group_constructor_string("-x,-y,-z", g);
    EXPECT_FALSE(err_group);
    EXPECT_TRUE(err_group_mess.blank());
    EXPECT_EQ(g.multip, 2);
}
