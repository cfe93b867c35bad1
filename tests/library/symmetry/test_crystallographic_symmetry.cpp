// krsl_crystallographic_symmetry: records, operator arithmetic, lattices,
// operator texts, classification and the builders of reduced operator sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "library/test_crystallographic_symmetry_groups.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
namespace symtab = krsl_symmetry_tables;
using symm::mat3_i;
using symm::mat3_sp;
using symm::vec3_sp;
using krsl_test::rot9;

// The nine numbers are read row by row, so {0, -1, 0, 1, 0, 0, 0, 0, 1} becomes the rows (0,-1,0),
// (1,0,0), (0,0,1). Applied to a point this is -y,x,z, the four-fold rotation used in several
// tests below. Written column by column the same list would give the inverse rotation.
mat3_i m3(const rot9& r) { return mat3_i{{r[0], r[1], r[2]}, {r[3], r[4], r[5]}, {r[6], r[7], r[8]}}; }

// The translation goes into the operator as given, without reduction into the cell. The tests of
// sym_prod and equal_symop depend on this: they need components such as -10.25 or 1.0 to arrive
// unchanged.
symm::sym_oper_type op(const rot9& r, float t1, float t2, float t3) { return symm::sym_oper_type{m3(r), vec3_sp{t1, t2, t3}}; }

// Serves both as an input for m3 and op and as the expected value where a rotation is compared
// through rows_of, so it must stay in the row order of m3.
const rot9 unit{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The operator text of an integer rotation and translation.
std::string text_i(const mat3_i& r, const vec3_sp& t) {
    // The writer fills the string at the length it has on entry and cuts a longer text: a field of
    // 5 keeps "-x+1/" in WritesIntegerRotations. The field must therefore be sized before the
    // call, and the padding is trimmed afterwards so that texts can be compared directly.
    std::string s(50, ' ');
    symm::get_symsymbi(r, t, s);
    return krsl_text_records::trim(s);
}

// Writes the translation as stored. An operator whose translation was not reduced shows it, for
// example as x+1 or y-1.
std::string text_of(const symm::sym_oper_type& o) { return text_i(o.rot, o.tr); }

// The default tolerance leaves room for the rounding of single precision. Reducing 1/3 through +
// 10 - 10, for instance, passes through a number near 10.3, where neighbouring floats lie about
// 9.5e-7 apart. Callers comparing values read back from text pass a wider one.
void expect_near3(const vec3_sp& a, const vec3_sp& b, float tol = 1.0e-6f) {
    for (long i = 1; i <= 3; ++i) EXPECT_NEAR(a(i), b(i), tol) << "component " << i;
}

// ---- records and the error pair ----------------------------------------------------------------

TEST(Records, EmptyRecord) {
    const krsl_test::keep_symmetry_state keep;
    // The record is const, so the orbit() calls below take the const form of the accessor, which
    // reads an orbit that was not made without making it.
    const symm::space_group_type g;
    EXPECT_EQ(g.numspg, 0);
    EXPECT_TRUE(g.hm_symbol.blank());
    EXPECT_EQ(g.multiplicity, 0);
    EXPECT_EQ(g.num_lat, 0);
    EXPECT_FALSE(g.operators.allocated());
    EXPECT_FALSE(g.op_symbols.allocated());
    EXPECT_FALSE(g.lattice_vectors.allocated());
    EXPECT_FALSE(g.hexa);
    EXPECT_EQ(g.wyckoff.num_orbit, 0);
    // The texts of the empty orbits are zero bytes, not blanks.
    EXPECT_EQ(g.wyckoff.orbit(26).pos_texts(48).data()[0], '\0');
    EXPECT_EQ(g.wyckoff.orbit(1).site.data()[7], '\0');
    EXPECT_EQ(g.wyckoff.orbit(1).multp, 0);
}

// The orbits of a group are made as they are written: a group holds the
// orbits of its setting (P n m a three), an orbit not made reads as the
// empty orbit, an orbit stays where it is while the record lives (later
// orbits written, the record assigned, copied from or reset), a copy has
// the same orbits, and the index is checked (1 to 26) whether the orbit is
// made or not.
TEST(Records, OrbitsAreMadeAsTheyAreWrittenAndStayInPlace) {
    const krsl_test::keep_symmetry_state keep;
    symm::space_group_type g;
    symm::set_spacegroup("P n m a", g);
    ASSERT_FALSE(symm::err_symm);
    ASSERT_EQ(g.wyckoff.num_orbit, 3);
    // A const view of the same record. Reading orbits 4 and 26 through cg leaves them unmade,
    // whereas g.wyckoff.orbit(26) on the non-const record further down makes the orbits up to 26.
    // Reading through g here would spoil the later part of the test.
    const symm::space_group_type& cg = g;
    EXPECT_EQ(cg.wyckoff.orbit(1).num_pos, 4);
    EXPECT_EQ(cg.wyckoff.orbit(3).num_pos, 4);
    EXPECT_EQ(cg.wyckoff.orbit(4).num_pos, 0);
    EXPECT_EQ(cg.wyckoff.orbit(26).site.data()[0], '\0');
    // Kept as a string of its own, because the orbit it comes from is overwritten twice below and
    // its text is compared again after the first assignment.
    const std::string first = krsl_text_records::trim(cg.wyckoff.orbit(1).pos_texts(1).view());
    EXPECT_FALSE(first.empty());

    // Taken while the group still has the three orbits of its setting. After g has been extended
    // to 26 orbits, assigning this copy back is an assignment from a record with fewer orbits, the
    // case in which leftover orbits have to be emptied.
    const symm::space_group_type copy = g;
    for (long j = 1; j <= 26; ++j) {
        EXPECT_EQ(copy.wyckoff.orbit(j).num_pos, cg.wyckoff.orbit(j).num_pos) << j;
        EXPECT_EQ(copy.wyckoff.orbit(j).pos_texts(1).view(), cg.wyckoff.orbit(j).pos_texts(1).view()) << j;
    }

    // The reference is taken before the record grows. If the orbits moved when more were added, o1
    // would dangle, and the address comparison on the lines after the growth would fail.
    symm::wyck_pos_type& o1 = g.wyckoff.orbit(1);
    g.wyckoff.orbit(26).num_pos = 7; // (every orbit up to 26 made)
    EXPECT_EQ(&g.wyckoff.orbit(1), &o1);
    // Orbit 25 came into being on the way to 26 and must still read as empty; the value 7 belongs
    // to orbit 26 alone.
    EXPECT_EQ(cg.wyckoff.orbit(25).num_pos, 0);
    EXPECT_EQ(cg.wyckoff.orbit(26).num_pos, 7);
    // Assigned a record of fewer orbits: the orbits in place hold its
    // orbits, the others are empty again.
    g = copy;
    EXPECT_EQ(&g.wyckoff.orbit(1), &o1);
    EXPECT_EQ(o1.num_pos, 4);
    EXPECT_EQ(krsl_text_records::trim(o1.pos_texts(1).view()), first);
    EXPECT_EQ(cg.wyckoff.orbit(26).num_pos, 0);
    // Resetting from a temporary must empty the orbits in place. Were the storage of the temporary
    // taken over instead, o1 would point at an orbit that no longer belongs to g.
    g = symm::space_group_type{};
    EXPECT_EQ(&g.wyckoff.orbit(1), &o1);
    EXPECT_EQ(o1.num_pos, 0);
    EXPECT_EQ(o1.pos_texts(1).data()[0], '\0');
    // The copy kept its own orbits.
    EXPECT_EQ(copy.wyckoff.orbit(1).num_pos, 4);
    // A record is small: the orbits are not held at their largest number.
    EXPECT_LT(sizeof(symm::space_group_type), sizeof(symm::wyck_pos_type) * 2);

    // Index checking is tried on a record without orbits and on g, in which orbits have been made.
    // Both must report the bounds 1:26, so the limit is the largest possible number of orbits and
    // not the number present.
    const symm::space_group_type empty;
    for (long j : {0L, 27L}) {
        krsl_text_records::close_all_units();
        // EXPECT_EXIT treats this text as a regular expression and searches for it in the error
        // output of the child process. It holds no character with a special meaning there, so it
        // matches literally; a changed wording with brackets or dots would need escaping.
        const std::string message = "index " + std::to_string(j) + " of dimension 1 of array 'orbit' is outside its bounds 1:26";
        EXPECT_EXIT((void)empty.wyckoff.orbit(j), ::testing::ExitedWithCode(2), message);
        EXPECT_EXIT((void)g.wyckoff.orbit(j), ::testing::ExitedWithCode(2), message);
    }
}

// A build takes the orbits of its setting from the table as the compiler
// made it: it makes no copy of the table (wyckoff_info stays as it was),
// and a copy that has been changed changes no build, as when each build
// filled the copy anew.
TEST(Records, OrbitsOfABuildComeFromTheTableAsBuilt) {
    const krsl_test::keep_symmetry_state keep;
    // Empties the table copy before the build. Only from this state does allocated() being false
    // after set_spacegroup show that the build did not fill it; a copy left by another test would
    // hide that.
    symtab::remove_wyckoff_info();
    symm::space_group_type g;
    symm::set_spacegroup("P n m a", g);
    ASSERT_FALSE(symm::err_symm);
    EXPECT_FALSE(symtab::wyckoff_info.allocated());
    ASSERT_EQ(g.wyckoff.num_orbit, 3);
    symtab::set_wyckoff_info();
    // Row 0 stands for "not found", since the table is indexed from 1. The assertion after the
    // loop stops the test before an index of 0 could be used.
    long row = 0;
    for (long k = 1; k <= symtab::num_wyckoff_info; ++k)
        if (symtab::wyckoff_info(k).hm.trimmed() == "P N M A") row = k;
    ASSERT_GT(row, 0);
    // The row is made visibly wrong: one orbit instead of three, with the text x,y,z. If a build
    // read this copy, the group built next would have num_orbit 1 and different position texts.
    symtab::wyckoff_info(row).norbit = 1;
    symtab::wyckoff_info(row).orbit(1) = "x,y,z";
    symm::space_group_type again;
    symm::set_spacegroup("P n m a", again);
    ASSERT_EQ(again.wyckoff.num_orbit, 3);
    for (long j = 1; j <= 3; ++j) {
        EXPECT_EQ(again.wyckoff.orbit(j).num_pos, g.wyckoff.orbit(j).num_pos) << j;
        // Four texts are compared because the orbits checked in the earlier test hold four
        // positions. The texts must agree with those of g, which was built before the table copy
        // was altered.
        for (long k = 1; k <= 4; ++k)
            EXPECT_EQ(again.wyckoff.orbit(j).pos_texts(k).view(), g.wyckoff.orbit(j).pos_texts(k).view()) << j << " " << k;
    }
    // The altered entry must survive the second build. A build that refilled the copy would give
    // the right orbits but would restore this text.
    EXPECT_EQ(symtab::wyckoff_info(row).orbit(1).trimmed(), "x,y,z");
}

TEST(ErrorPair, SetAndClear) {
    const krsl_test::keep_symmetry_state keep;
    // The leading blank belongs to the message: trimmed() removes blanks at the end and keeps
    // those in front. The expected messages in the tests below therefore begin with a blank where
    // the library writes one.
    symm::set_err_symm(" Something failed");
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), " Something failed");
    symm::init_err_symm();
    EXPECT_FALSE(symm::err_symm);
    EXPECT_TRUE(symm::err_symm_mess.blank());
}

// ---- operator arithmetic ----------------------------------------------------------------------

TEST(OperatorArithmetic, ProductsAndReduction) {
    const krsl_test::keep_symmetry_state keep;
    const symm::sym_oper_type e = op(unit, 0.0f, 0.0f, 0.0f);
    // The translation has one component below 0, one exactly on 1 and one already inside the cell.
    // Reduction gives -0.25 -> 0.75, 1.0 -> 0.0 and 0.5 -> 0.5; with the third argument false the
    // sum stays (-0.25, 1, 0.5).
    const symm::sym_oper_type b = op(unit, -0.25f, 1.0f, 0.5f);
    expect_near3(symm::sym_prod(e, b).tr, vec3_sp{0.75f, 0.0f, 0.5f});
    expect_near3(symm::sym_prod(e, b, false).tr, vec3_sp{-0.25f, 1.0f, 0.5f});
    // a b applies b first: a four-fold rotation and a translation.
    const symm::sym_oper_type four = op({0, -1, 0, 1, 0, 0, 0, 0, 1}, 0.0f, 0.0f, 0.0f);
    // Makes the order of the factors visible. With shift applied first, the rotation turns
    // (1/2,0,0) into (0,1/2,0), which gives -y,x+1/2,z. With the rotation applied first, the shift
    // is added unrotated, which gives -y+1/2,x,z.
    const symm::sym_oper_type shift = op(unit, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(text_of(symm::sym_prod(four, shift)), "-y,x+1/2,z");
    EXPECT_EQ(text_of(symm::sym_prod(shift, four)), "-y+1/2,x,z");
    // Reduced as the library's modulo_lat reduces, into [0, 1) also at -10 and below.
    EXPECT_EQ(symm::sym_prod(e, op(unit, -10.25f, 0.0f, 0.0f)).tr(1), krsl_math_general::modulo_lat(-10.25f));
    // An exact comparison is possible because 0.75 and -10.25 are represented exactly in binary.
    // Adding 10 once would leave -0.25, so this value also shows that the reduction copes with
    // more than ten cells.
    EXPECT_EQ(symm::sym_prod(e, op(unit, -10.25f, 0.0f, 0.0f)).tr(1), 0.75f);
    // The expected value repeats the arithmetic of the reduction and is not written as 1/3: adding
    // 10 drops low bits of 1/3 and subtracting 10 does not bring them back. The exact comparison
    // holds only with the same steps.
    EXPECT_EQ(symm::sym_prod(e, op(unit, 1.0f / 3.0f, 0.0f, 0.0f)).tr(1), (1.0f / 3.0f + 10.0f) - 10.0f);
}

TEST(OperatorArithmetic, EqualityAndListTest) {
    const krsl_test::keep_symmetry_state keep;
    const symm::sym_oper_type a = op(unit, 0.0f, 0.0f, 0.0f);
    // The tolerance on a translation component is 0.0002 with the limit included, and 0.00021 is
    // already different. Translations are not compared modulo the cell, so a shift of one whole
    // cell counts as another operator; callers have to reduce first.
    EXPECT_TRUE(symm::equal_symop(a, op(unit, 0.0002f, 0.0f, 0.0f)));
    EXPECT_FALSE(symm::equal_symop(a, op(unit, 0.00021f, 0.0f, 0.0f)));
    EXPECT_FALSE(symm::equal_symop(a, op(unit, 1.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(symm::equal_symop(a, op({1, 0, 0, 0, 1, 0, 0, 0, -1}, 0.0f, 0.0f, 0.0f)));
    // The operator searched for is last of four. With a count of 0 or 3 it is not reached and
    // counts as new, with 4 it is found: is_new_op looks at the given number of leading entries
    // and not at the length of the list.
    std::vector<symm::sym_oper_type> list = {op({-1, 0, 0, 0, -1, 0, 0, 0, 1}, 0, 0, 0), op(unit, 0.5f, 0, 0),
                                           op(unit, 0, 0.5f, 0), a};
    EXPECT_TRUE(symm::is_new_op(a, 0, list));
    EXPECT_TRUE(symm::is_new_op(a, 3, list));
    EXPECT_FALSE(symm::is_new_op(a, 4, list));
}

TEST(OperatorArithmetic, ImageOfAPointIsNotReduced) {
    const krsl_test::keep_symmetry_state keep;
    // 0.75 + 0.5 stays 1.25. In the second call the rows (0,-1,0) and (1,-1,0) turn (0.1, 0.2)
    // into -0.2 and 0.1 - 0.2 = -0.1, and the negative components are kept as well. Code that
    // needs a point inside the cell has to reduce it afterwards.
    expect_near3(symm::applyso(op(unit, 0.5f, 0.5f, 0.5f), vec3_sp{0.75f, 0.0f, 0.0f}), vec3_sp{1.25f, 0.5f, 0.5f});
    expect_near3(symm::applyso(op({0, -1, 0, 1, -1, 0, 0, 0, 1}, 0, 0, 1.0f / 3.0f), vec3_sp{0.1f, 0.2f, 0.3f}),
                 vec3_sp{-0.2f, -0.1f, 0.3f + 1.0f / 3.0f});
}

// ---- lattice centring --------------------------------------------------------------------------

TEST(LatticeCentring, LatticeTranslationsByLetter) {
    const krsl_test::keep_symmetry_state keep;
    // A vector of whole numbers passes with an unknown letter such as Q. Case and trailing blanks
    // of the letter do not matter, but "CA" names nothing. Vectors are compared modulo whole
    // cells: (-1/3,1/3,1/3) counts for R as (2/3,1/3,1/3). The cases 0.500004 and 0.50002 bracket
    // the tolerance between 4e-6 and 2e-5.
    const struct {
        vec3_sp v;
        const char* letter;
        bool expected;
    } cases[] = {
        {{1, 0, -2}, "P", true},          {{1, 0, -2}, "Q", true},         {{0.5f, 0.5f, 0}, "C", true},
        {{0.5f, 0.5f, 0}, "c", true},     {{0.5f, 0.5f, 0}, "C  ", true},  {{0.5f, 0.5f, 0}, "CA", false},
        {{0.5f, 0.5f, 0}, "A", false},    {{0.5f, 0.5f, 0}, "I", false},   {{0.5f, 0.5f, 0}, "F", true},
        {{1.5f, 0.5f, 1}, "C", true},     {{-1.0f / 3, 1.0f / 3, 1.0f / 3}, "R", true},
        {{1.0f / 3, 1.0f / 3, 1.0f / 3}, "R", false},                    {{0.5f, 0.5f, 0.5f}, "P", false},
        {{0.500004f, 0.5f, 0}, "C", true}, {{0.50002f, 0.5f, 0}, "C", false}, {{0, 0.5f, 0.5f}, "a", true},
        {{0.5f, 0, 0.5f}, "B", true},     {{0.5f, 0.5f, 0.5f}, "i", true},
    };
    for (const auto& c : cases) EXPECT_EQ(symm::lattice_trans(c.v, c.letter), c.expected) << c.letter << " " << c.v(1);

    // Z: the current lattice, upper case only.
    symm::latsym("Z", 1, krsl_text_records::fixed_array2<float, 3, 1>{{0.5f}, {0.5f}, {0.5f}});
    EXPECT_TRUE(symm::lattice_trans(vec3_sp{0.5f, 0.5f, 0.5f}, "Z"));
    EXPECT_FALSE(symm::lattice_trans(vec3_sp{0.5f, 0.5f, 0.5f}, "z"));
    // Replaces the current lattice, so the body-centring vector accepted a moment ago is refused
    // under the same letter Z. The answer for Z thus depends on the last latsym call, while
    // whole-cell vectors are accepted either way.
    symm::latsym("P");
    EXPECT_FALSE(symm::lattice_trans(vec3_sp{0.5f, 0.5f, 0.5f}, "Z"));
    EXPECT_TRUE(symm::lattice_trans(vec3_sp{2.0f, 0.0f, 0.0f}, "Z"));
}

TEST(LatticeCentring, ListTestAndAllocation) {
    const krsl_test::keep_symmetry_state keep;
    // The vectors are the columns: the rows written here give (0,0,0) in column 1 and
    // (1/2,1/2,1/2) in column 2.
    krsl_text_records::fixed_array2<float, 3, 2> list{{0.0f, 0.5f}, {0.0f, 0.5f}, {0.0f, 0.5f}};
    int at = -1;
    // A whole-cell vector is a lattice vector by itself and reports position 0, although column 1
    // is the zero vector. The position therefore cannot tell success from failure; the return
    // value does.
    EXPECT_TRUE(symm::is_lattice_vec(vec3_sp{2, 0, 0}, list, 2, at));
    EXPECT_EQ(at, 0);
    EXPECT_TRUE(symm::is_lattice_vec(vec3_sp{0.5f, 0.5f, 1.5f}, list, 2, at));
    EXPECT_EQ(at, 2);
    // With a count of 1 the matching second column is out of reach. The position goes back to 0
    // from the 2 of the call before, so a failed search leaves no stale index behind.
    EXPECT_FALSE(symm::is_lattice_vec(vec3_sp{0.5f, 0.5f, 1.5f}, list, 1, at));
    EXPECT_EQ(at, 0);
    EXPECT_FALSE(symm::is_lattice_vec(vec3_sp{0.5f, 0.5f, 1.5f}, list, 0, at));

    symm::lattice_centring_type lat;
    symm::allocate_lattice_centring(lat, 4);
    EXPECT_EQ(lat.num_vectors, 4);
    EXPECT_EQ(lat.flag, 0);
    EXPECT_EQ(lat.vectors.size(1), 3);
    EXPECT_EQ(lat.vectors.size(2), 4);
    EXPECT_EQ(lat.vectors(3, 4), 0.0f);
    // The optional flag asks for four rows per vector instead of three. The call also works on a
    // record that is allocated already, giving it a new shape.
    symm::allocate_lattice_centring(lat, 4, true);
    EXPECT_EQ(lat.vectors.size(1), 4);
    // A negative count gives an array without columns, yet num_vectors keeps the number as passed.
    // Loops over the vectors should take this into account if they run to num_vectors.
    symm::allocate_lattice_centring(lat, -2);
    EXPECT_EQ(lat.num_vectors, -2);
    EXPECT_EQ(lat.vectors.size(2), 0);
}

TEST(LatticeSymbols, CurrentLatticeOfEachLetter) {
    const krsl_test::keep_symmetry_state keep;
    // The minus sign that a Hall symbol puts before the lattice letter is skipped. nlat counts the
    // lattice point at the origin as well, hence 1 for a primitive lattice.
    symm::latsym("-P");
    EXPECT_EQ(symm::nlat, 1);
    EXPECT_EQ(symm::lat_ch.trimmed(), "P");
    symm::latsym("i");
    EXPECT_EQ(symm::lat_ch.trimmed(), "I");
    EXPECT_EQ(symm::inlat, 5);
    EXPECT_EQ(symm::ltr(1, 2), 0.5f);
    EXPECT_EQ(symm::ltr(3, 2), 0.5f);
    symm::latsym("P 21/c");
    EXPECT_EQ(symm::inlat, 1);
    symm::latsym("F");
    EXPECT_EQ(symm::nlat, 4);
    EXPECT_EQ((vec3_sp{symm::ltr(1, 2), symm::ltr(2, 2), symm::ltr(3, 2)}), (vec3_sp{0.5f, 0.5f, 0.0f}));
    EXPECT_EQ((vec3_sp{symm::ltr(1, 3), symm::ltr(2, 3), symm::ltr(3, 3)}), (vec3_sp{0.5f, 0.0f, 0.5f}));
    EXPECT_EQ((vec3_sp{symm::ltr(1, 4), symm::ltr(2, 4), symm::ltr(3, 4)}), (vec3_sp{0.0f, 0.5f, 0.5f}));
    symm::latsym("R");
    EXPECT_EQ(symm::nlat, 3);
    EXPECT_EQ(symm::ltr(1, 2), 2.0f / 3.0f);

    // Two vectors as columns, (1/2,0,0) and (0,1/2,0). With the origin they make nlat 3, and the
    // second vector lands in column 3. The letter X is replaced by Z, since a list supplied by the
    // caller defines the lattice.
    krsl_text_records::fixed_array2<float, 3, 2> v{{0.5f, 0.0f}, {0.0f, 0.5f}, {0.0f, 0.0f}};
    symm::latsym("X", 2, v);
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(symm::lat_ch.trimmed(), "Z");
    EXPECT_EQ(symm::inlat, 8);
    EXPECT_EQ(symm::nlat, 3);
    EXPECT_EQ(symm::ltr(2, 3), 0.5f);

    // After a wrong letter the state is mixed: nlat falls back to 1 and lat_ch holds the rejected
    // letter, while inlat stays 8 from the call with X. Callers must look at err_symm before using
    // the three together.
    symm::latsym("Q");
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), "Wrong Lattice Symbol Q");
    EXPECT_EQ(symm::nlat, 1);
    EXPECT_EQ(symm::inlat, 8);  // kept
    EXPECT_EQ(symm::lat_ch.trimmed(), "Q");
    // The lower-case z is recognised as the user-defined lattice, but without vectors there is
    // nothing to build it from. The message shows the letter in upper case, lat_ch keeps it as
    // written.
    symm::latsym("z");
    EXPECT_EQ(symm::err_symm_mess.trimmed(), "Unconventional Lattice Symbol Z needs centring vectors");
    EXPECT_EQ(symm::lat_ch.trimmed(), "z");
    // A symbol without a letter takes the letter of the call before.
    symm::latsym("C");
    symm::latsym(" - ");
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(symm::lat_ch.trimmed(), "C");
}

TEST(LatticeSymbols, UserListLongerThanTheLatticeIsRefused) {
    const krsl_test::keep_symmetry_state keep;
    // 200 columns filled with the same vector (1/4,1/4,1/4). The value does not matter here, as
    // the test is about counts; equal vectors are not merged, which nlat 192 shows below.
    krsl_text_records::array2<float> v("v", 1, 3, 1, 200, 0.25f);
    symm::latsym("Z", 192, v);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(symm::nlat, 1);
    // 191 vectors and the origin fill the 192 places of the lattice exactly. The 192 vectors of
    // the call before would have needed 193 places and were refused with nlat set to 1.
    symm::latsym("Z", 191, v);
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(symm::nlat, 192);
    // A count beyond the vectors given.
    symm::latsym("Z", 3, krsl_text_records::fixed_array2<float, 3, 2>{});
    EXPECT_TRUE(symm::err_symm);
}

TEST(CentringVectors, CompletionAndNames) {
    const krsl_test::keep_symmetry_state keep;
    const float h = 0.5f, t = 1.0f / 3.0f, t2 = 2.0f / 3.0f;
    // The count is that of the completed set without the origin. Two equal vectors become one.
    // (1/3,2/3,2/3) doubled is (2/3,1/3,1/3) modulo 1, so R has 2. (1/2,1/2,0) and (0,1/2,1/2) add
    // (1/2,0,1/2), so F has 3. The three half translations along the axes combine to 2^3 - 1 = 7
    // vectors.
    const struct {
        std::vector<vec3_sp> in;
        int count;
        const char* letter;
    } cases[] = {
        {{{h, h, 0}, {h, h, 0}}, 1, "C"},
        {{{h, h, 0}, {0, h, h}}, 3, "F"},
        {{{t, t2, t2}}, 2, "R"},
        {{{h, h, h}, {h, h, 0}}, 3, "P"},
        {{{h, 0, 0}, {0, h, 0}, {0, 0, h}}, 7, "Z"},
        {{{0, h, h}}, 1, "A"},
        {{{h, h, h}}, 1, "I"},
    };
    for (const auto& c : cases) {
        // The completion writes into the caller's list, so the list needs room for the completed
        // set and not only for the vectors put in. Sixteen columns are enough for the 7 vectors of
        // the largest case.
        krsl_text_records::array2<float> v("v", 1, 3, 1, 16);
        for (std::size_t k = 0; k < c.in.size(); ++k)
            for (long i = 1; i <= 3; ++i) v(i, static_cast<long>(k + 1)) = c.in[k](i);
        // The count goes in as the number of vectors given and comes back as the number after
        // removal of repeats and completion.
        int n = static_cast<int>(c.in.size());
        std::string letter(1, ' ');
        symm::get_centring_vectors(n, v, letter);
        EXPECT_EQ(n, c.count) << c.letter;
        EXPECT_EQ(letter, c.letter);
    }
    // (1/2,1/2,0) and (0,1/2,1/2) give (1/2,0,1/2) third.
    krsl_text_records::array2<float> v("v", 1, 3, 1, 4);
    v(1, 1) = v(2, 1) = 0.5f;
    v(2, 2) = v(3, 2) = 0.5f;
    int n = 2;
    std::string letter(1, ' ');
    symm::get_centring_vectors(n, v, letter);
    // The sum of the two given vectors is (1/2,1,1/2), which reduces to (1/2,0,1/2). New vectors
    // are appended behind the given ones, so it stands in column 3.
    EXPECT_EQ((vec3_sp{v(1, 3), v(2, 3), v(3, 3)}), (vec3_sp{0.5f, 0.0f, 0.5f}));
    // A count of 0 leaves the list alone.
    n = 0;
    // A value that no centring vector could have marks the column. It must still be there after
    // the call, which shows that a count of 0 returns the letter P without touching the list.
    v(1, 1) = 7.0f;
    symm::get_centring_vectors(n, v, letter);
    EXPECT_EQ(letter, "P");
    EXPECT_EQ(v(1, 1), 7.0f);
}

TEST(CentringVectors, CompletionNeverWritesPastTheList) {
    const krsl_test::keep_symmetry_state keep;
    // Seven vectors complete (1/2,0,0), (0,1/2,0), (0,0,1/2); a list of four
    // columns holds only four.
    krsl_text_records::array2<float> v("v", 1, 3, 1, 4);
    // Three independent half translations. Their set closes at seven, three more than the columns
    // of this list can take.
    v(1, 1) = v(2, 2) = v(3, 3) = 0.5f;
    int n = 3;
    std::string letter(1, ' ');
    symm::init_err_symm();
    symm::get_centring_vectors(n, v, letter);
    EXPECT_TRUE(symm::err_symm);
    // On overflow the count is the number of columns in use, 4, so a caller that loops up to n
    // stays inside the list. The letter is still set, but the error flag tells that the set is
    // incomplete.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(letter, "Z");
}

// ---- classification ------------------------------------------------------------------------------

TEST(Classification, RotationTypes) {
    const krsl_test::keep_symmetry_state keep;
    // The expected types follow from determinant and trace. Determinant +1 with trace 3, 2, 1, 0,
    // -1 gives 1, 6, 4, 3, 2; with determinant -1 the matrix is the negative of such a rotation
    // and the type carries the minus sign. The last matrix has determinant 2 and the zero matrix
    // 0, neither a rotation, and both give 0.
    const struct {
        rot9 r;
        int type;
    } cases[] = {
        {unit, 1},
        {{1, -1, 0, 1, 0, 0, 0, 0, 1}, 6},
        {{-1, 0, 0, 0, -1, 0, 0, 0, -1}, -1},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{0, -1, 0, 1, -1, 0, 0, 0, 1}, 3},
        {{0, -1, 0, 1, 0, 0, 0, 0, 1}, 4},
        {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, 2},
        {{1, 0, 0, 0, 1, 0, 0, 0, -1}, -2},
        {{0, 1, 0, -1, 0, 0, 0, 0, -1}, -4},
        {{0, 1, 0, -1, 1, 0, 0, 0, -1}, -3},
        {{-1, 1, 0, -1, 0, 0, 0, 0, -1}, -6},
        {{2, 0, 0, 0, 1, 0, 0, 0, 1}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(symm::axes_rotation(m3(c.r)), c.type);
}

TEST(Classification, HexagonalAxesAndCrystalSystems) {
    const krsl_test::keep_symmetry_state keep;
    // The three-fold rotation -y,x-y,z has the mixed row x-y of hexagonal axes. The count limits
    // the search: with 1 it stops at the identity and finds nothing, and the four-fold rotation
    // put in its place below is not hexagonal either.
    std::vector<mat3_i> r = {m3(unit), m3({0, -1, 0, 1, -1, 0, 0, 0, 1})};
    EXPECT_TRUE(symm::is_hexa(2, r));
    EXPECT_FALSE(symm::is_hexa(1, r));
    r[1] = m3({0, -1, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_FALSE(symm::is_hexa(2, r));

    // The four powers of one four-fold axis. The same list with a count of 1 gives the triclinic
    // answer, because the system comes from the operators counted and not from the length of the
    // list.
    std::vector<mat3_i> tetra = {m3(unit), m3({0, -1, 0, 1, 0, 0, 0, 0, 1}), m3({-1, 0, 0, 0, -1, 0, 0, 0, 1}),
                                 m3({0, 1, 0, -1, 0, 0, 0, 0, 1})};
    int system = 0;
    std::string letter(1, ' ');
    symm::get_crystal_system_r_op(4, tetra, system, letter);
    EXPECT_EQ(system, 4);
    EXPECT_EQ(letter, "t");
    symm::get_crystal_system_r_op(1, tetra, system, letter);
    EXPECT_EQ(system, 1);
    EXPECT_EQ(letter, "a");
    // Rows 1 to 24 of the rotation table are the ones that searchop associates with P m -3 m, so
    // together they must give the cubic system.
    std::vector<mat3_i> cubic;
    for (long k = 1; k <= 24; ++k) cubic.push_back(symtab::mod6(k));
    symm::get_crystal_system_r_op(24, cubic, system, letter);
    EXPECT_EQ(system, 7);
    EXPECT_EQ(letter, "c");
    std::vector<mat3_i> bad = {m3(unit), m3({2, 0, 0, 0, 1, 0, 0, 0, 1})};
    // The letter q marks the output. After a matrix that is no rotation the system is set to 1 but
    // the letter is left alone, so the two outputs do not match after an error.
    letter = "q";
    symm::init_err_symm();
    symm::get_crystal_system_r_op(2, bad, system, letter);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), " Axes rotation wrong");
    EXPECT_EQ(system, 1);
    EXPECT_EQ(letter, "q");
}

TEST(Classification, LaueAndPointGroupNames) {
    const krsl_test::keep_symmetry_state keep;
    std::string name(5, ' ');
    symm::get_laue_str(14, name);
    EXPECT_EQ(krsl_text_records::trim(name), "m-3m");
    // An index outside the table sets the error and leaves the name of the call before in place.
    // The caller cannot tell from the name that the lookup failed.
    symm::get_laue_str(17, name);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), " Laue Number Incorrect");
    EXPECT_EQ(krsl_text_records::trim(name), "m-3m");
    // This call succeeds after a failed one, and the error flag is down afterwards: the lookup
    // clears the pair at its start, so an earlier error is not carried on.
    symm::get_pointgroup_str(41, name);
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(krsl_text_records::trim(name), "m3m");
    symm::get_pointgroup_str(42, name);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), " Point Group Number Incorrect");
}

// Laue class and point group from the reduced set.
std::pair<std::string, std::string> laue_pg(symm::space_group_type g, bool hexagonal) {
    // The record is passed by value, so the flag is set on a copy and the caller's group stays as
    // built. It decides whether the operators are read in hexagonal axes, and the callers below
    // take it from is_hexa on the same reduced set.
    g.hexa = hexagonal;
    std::string l(5, ' '), p(5, ' ');
    symm::get_laue_pg(g, l, p);
    return {krsl_text_records::trim(l), krsl_text_records::trim(p)};
}

TEST(Classification, LauePointGroupOfBuiltGroups) {
    const krsl_test::keep_symmetry_state keep;
    // The names depend on the direction of the axes and not just on the kinds of operators. P 3 1
    // 2 and P 3 2 1 have the same rotation types but give 312 and 32, and P m m 2 and P 2 m m give
    // mm2 and 2mm. A change that merely counts axes would fail here.
    const struct {
        const char* symbol;
        bool hall;
        const char* laue;
        const char* pg;
    } cases[] = {
        {"P 3 1 2", false, "-31m", "312"},  {"P 3 2 1", false, "-3m", "32"},    {"P -3 1 m", false, "-31m", "-31m"},
        {"P -4 m 2", false, "4/mmm", "-4m2"}, {"P m m 2", false, "mmm", "mm2"}, {"P 2 m m", false, "mmm", "2mm"},
        {"P 4/m m m", false, "4/mmm", "4/mmm"}, {"P -6 2 m", false, "6/mmm", "-62m"}, {"P -6 m 2", false, "6/mmm", "-6m2"},
        {"P 6 2 2", false, "6/mmm", "622"},  {"F -4 3 m", false, "m-3m", "-43m"}, {"P 2 3", false, "m-3", "23"},
        {"P 1", false, "-1", "1"},          {"P 21/c", false, "2/m", "2/m"},    {"P c", false, "2/m", "m"},
        // Centric trigonal groups from Hall symbols hold the two-fold axes, not the mirrors.
        {"-P 3 2", true, "-31m", "-31m"},   {"-P 3 2\"", true, "-3m", "-3m"},   {"-R 3 2\"", true, "-3m", "-3m"},
    };
    for (const auto& c : cases) {
        const krsl_test::built_group b = c.hall ? krsl_test::from_hall(c.symbol) : krsl_test::from_hms(c.symbol);
        ASSERT_FALSE(b.error) << c.symbol << b.message;
        const bool hexagonal = symm::is_hexa(b.count, b.rot);
        EXPECT_EQ(laue_pg(b.group, hexagonal), (std::pair<std::string, std::string>{c.laue, c.pg})) << c.symbol;
    }
    // A two-fold rotation group with and without the inversion.
    symm::space_group_type g;
    // The group is filled in by hand with the fields that the classification needs: the number of
    // reduced operators, the operators and the centring flag. The inversion is not in the list.
    g.numops = 2;
    g.operators.allocate(1, 2);
    g.operators(1) = op(unit, 0, 0, 0);
    g.operators(2) = op({-1, 0, 0, 0, -1, 0, 0, 0, 1}, 0, 0, 0);
    // A flag of 2 means an inversion at the origin. It multiplies the two-fold rotation into a
    // mirror, so the point group becomes 2/m; with 1, no inversion, the point group is 2. The Laue
    // class is 2/m in both cases, since it has the inversion added.
    g.centred = 2;
    EXPECT_EQ(laue_pg(g, false), (std::pair<std::string, std::string>{"2/m", "2/m"}));
    g.centred = 1;
    EXPECT_EQ(laue_pg(g, false), (std::pair<std::string, std::string>{"2/m", "2"}));
    // A count of 0 is refused even though the two operators are still allocated, so numops and not
    // the array decides how much is read.
    g.numops = 0;
    std::string l(5, ' '), p(5, ' ');
    symm::get_laue_pg(g, l, p);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), " No symmetry operators are given");
}

// Every tabulated setting: the Laue class and point group from the operators
// of its Hall symbol agree with those of the settings table, up to the
// table's alternative names.
TEST(Classification, LauePointGroupOfEverySetting) {
    const krsl_test::keep_symmetry_state keep;
    // Fills the settings table, which is read by row just below; its rows are not available before
    // this call.
    symtab::set_spgr_info();
    for (long row = 1; row <= symtab::num_spgr_info; ++row) {
        const symtab::spgr_info_type& s = symtab::spgr_info(row);
        const krsl_test::built_group b = krsl_test::from_hall(s.hall_symbol.trimmed());
        ASSERT_FALSE(b.error);
        auto [l, p] = laue_pg(b.group, symm::is_hexa(b.count, b.rot));
        std::string tl = symtab::laue_class(s.laue_index).trimmed(), tp = symtab::point_group(s.pg_index).trimmed();
        // The table distinguishes names that the operators cannot: the suffix R marks rhombohedral
        // settings and -3m1 spells out the orientation that the classifier shortens to -3m. The
        // table's names are brought to the short form, and the computed ones are compared
        // unchanged.
        if (tl == "-3m1") tl = "-3m";
        if (tl == "-3 R") tl = "-3";
        if (tl == "-3m R") tl = "-3m";
        if (tp == "-3m1") tp = "-3m";
        // The C and F cells of P -4 b 2 and I -4 2 d turn the axes by 45
        // degrees: in their axes the two-fold axes lie along a and the
        // operators name -42m and -4m2, the table the orientation of the
        // standard cells.
        const std::string hall = s.hall_symbol.trimmed();
        if (hall == "C -4 2b") tp = "-42m";
        if (hall == "F -4 -2cd") tp = "-4m2";
        EXPECT_EQ(l, tl) << "row " << row << " " << s.hall_symbol.trimmed();
        EXPECT_EQ(p, tp) << "row " << row << " " << s.hall_symbol.trimmed();
    }
}

} // namespace

namespace {

// ---- reading operator texts --------------------------------------------------------------------

struct read_case {
    const char* text;
    // A position counted from 1. In "SYMM x,y,z" the x is the sixth character, so a start of 6
    // skips the keyword. A start beyond the end, such as 7 for the five characters of x,y,z, finds
    // a blank field.
    int start;
    // With true the reader also refuses a rotation part that is singular. "x,x,1/4" has
    // determinant 0 and passes with false; with true the same rows and translation come back
    // together with an error.
    bool check;
    // The rows expected after the call, also for texts that fail: rows read before the fault are
    // kept and the rest are zero. "x;y;z" leaves the first row (1,0,0), while "12x,y,z" fails in
    // its first term and leaves nothing.
    rot9 rows;
    vec3_sp tr;
    const char* message;  // "" when the text reads without error
};

TEST(OperatorText, ReadsTheTextOfAnOperator) {
    const krsl_test::keep_symmetry_state keep;
    const float h = 0.5f;
    // A number directly before a letter is its coefficient, one set apart is a translation:
    // "1/2-2x" gives -2 and 1/2, but "2 x" gives the translation 2 and coefficient 1. A repeated
    // letter does not add up, so "x+x" stays x. An asterisk does the work of a comma, a fourth
    // field is ignored, and translations such as 3/2 or -1/4 are not reduced.
    const read_case cases[] = {
        {"x+1/2,-y,z", 1, true, {1, 0, 0, 0, -1, 0, 0, 0, 1}, {h, 0, 0}, ""},
        {"-1/4+y, x-y, 0.75+z", 1, true, {0, 1, 0, 1, -1, 0, 0, 0, 1}, {-0.25f, 0, 0.75f}, ""},
        {"-x,2y,z,-1", 1, true, {-1, 0, 0, 0, 2, 0, 0, 0, 1}, {0, 0, 0}, ""},
        {"X,Y,Z", 1, true, unit, {0, 0, 0}, ""},
        {"  x + 1 / 2 , - y , z  ", 1, true, {1, 0, 0, 0, -1, 0, 0, 0, 1}, {h, 0, 0}, ""},
        {"x,y,z*", 1, true, unit, {0, 0, 0}, ""},
        {"x*y*z", 1, true, unit, {0, 0, 0}, ""},
        {"1/2+x,y,z", 1, true, unit, {h, 0, 0}, ""},
        {"1/2-2x,y,z", 1, true, {-2, 0, 0, 0, 1, 0, 0, 0, 1}, {h, 0, 0}, ""},
        {"0.5-x,.5-y,1/2-z", 1, true, {-1, 0, 0, 0, -1, 0, 0, 0, -1}, {h, h, h}, ""},
        {"x+1/12,y+5/12,z-5/6", 1, true, unit, {1.0f / 12, 5.0f / 12, -5.0f / 6}, ""},
        {"2 x,y,z", 1, true, unit, {2, 0, 0}, ""},
        {"x+3/2,y,z", 1, true, unit, {1.5f, 0, 0}, ""},
        {"x,x,1/4", 1, false, {1, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0.25f}, ""},
        {"x,x,1/4", 1, true, {1, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0.25f}, " The above operator is wrong: x,x,1/4"},
        {"SYMM x,y,z", 6, true, unit, {0, 0, 0}, ""},
        {"x+x,y,z", 1, true, unit, {0, 0, 0}, ""},
        {"x;y;z", 1, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid character... ; in operator string"},
        {",y,z", 1, true, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Blank operator field"},
        {"x+1/2,y,", 1, true, {1, 0, 0, 0, 1, 0, 0, 0, 0}, {h, 0, 0}, " Blank operator field"},
        {"x,y,z", 7, true, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Blank operator field"},
        // A text of fewer than three parts lacks a part: it is not read
        // again from an earlier part (x,y is no x,y,y).
        {"x,y", 1, false, {1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0}, " Blank operator field"},
        {"x", 1, false, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Blank operator field"},
        // Malformed numbers are errors, not other numbers.
        {"12x,y,z", 1, true, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid number in operator string: 12x,y,z"},
        {"1/2x,y,z", 1, true, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid number in operator string: 1/2x,y,z"},
        {"x+1/0,y,z", 1, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid number in operator string: x+1/0,y,z"},
        {"x+1/2+1/4,y,z", 1, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid number in operator string: x+1/2+1/4,y,z"},
        {"x+/2,y,z", 1, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid number in operator string: x+/2,y,z"},
        {"x+1/,y,z", 1, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid number in operator string: x+1/,y,z"},
        {"x+.,y,z", 1, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid number in operator string: x+.,y,z"},
        {"x+1//2,y,z", 1, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid number in operator string: x+1//2,y,z"},
        {"x+0.5.5,y,z", 1, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid number in operator string: x+0.5.5,y,z"},
        {"x+1/22147483648,y,z", 1, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0},
         " Invalid number in operator string: x+1/22147483648,y,z"},
        {"x+1/999999,y,z", 1, true, unit, {1.0f / 999999, 0, 0}, ""},
        {"x/2,y,z", 1, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid number in operator string: x/2,y,z"},
        // Terms are joined by signs: two letters without one, a sign that
        // nothing follows and two signs in a row are errors, not x+y, x, -x.
        {"xy,y,z", 1, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid term in operator string: xy,y,z"},
        {"x y,-y,z", 1, false, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid term in operator string: x y,-y,z"},
        {"x-,y,z", 1, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid term in operator string: x-,y,z"},
        {"x,y,z+", 1, true, unit, {0, 0, 0}, " Invalid term in operator string: x,y,z+"},
        {"x+1/2-,y,z", 1, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid term in operator string: x+1/2-,y,z"},
        {"x,-,1/4", 1, false, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid term in operator string: x,-,1/4"},
        {"+-x,y,z", 1, true, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, " Invalid term in operator string: +-x,y,z"},
    };
    for (const read_case& c : cases) {
        mat3_i r;
        // The nines must be gone after the call. The expected translations of failed texts are
        // zeros where nothing was read, so the reader has to write this output even when it
        // reports an error.
        vec3_sp t{9, 9, 9};
        symm::read_xsym(c.text, c.start, r, &t, c.check);
        EXPECT_EQ(symm::err_symm, *c.message != '\0') << c.text;
        EXPECT_EQ(symm::err_symm_mess.trimmed(), c.message) << c.text;
        EXPECT_EQ(krsl_test::rows_of(r), c.rows) << c.text;
        expect_near3(t, c.tr);
    }
    // Without the translation argument.
    mat3_i r;
    // The translation is optional. The term 1/3 is still parsed and does no harm to the row, but
    // its value has nowhere to go.
    symm::read_xsym("-y,x-y,z+1/3", 1, r);
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(krsl_test::rows_of(r), (rot9{0, -1, 0, 1, -1, 0, 0, 0, 1}));
}

TEST(OperatorText, CharacterTests) {
    const krsl_test::keep_symmetry_state keep;
    // The letter test ignores case and blanks at the end, while a blank in front or a second
    // letter makes it fail.
    for (const char* t : {"x", "X", "y", "Y", "z", "Z", "z  "}) EXPECT_TRUE(symm::is_xyz(t)) << t;
    for (const char* t : {"xy", "a", " x", "w"}) EXPECT_FALSE(symm::is_xyz(t)) << t;
    // The accepted texts are unbroken stretches of 0123456789: "12" and "789" are, "13" is not.
    // The function suits single characters; it is no test for numbers.
    for (const char* t : {"0", "5", "9", "12", "789"}) EXPECT_TRUE(symm::is_digit(t)) << t;
    for (const char* t : {"a", "13", "-", " 1"}) EXPECT_FALSE(symm::is_digit(t)) << t;
}

// ---- writing operator texts --------------------------------------------------------------------

TEST(OperatorText, WritesIntegerRotations) {
    const krsl_test::keep_symmetry_state keep;
    // A translation of 0.0002 is dropped and 0.0003 is written as a decimal, because it fits no
    // simple fraction. In the same way 5/6 becomes a fraction but 0.8333 stays a decimal. Whole
    // cells are written out, and a row without letters or translation leaves its field empty, as
    // at the end of "1/2,y,".
    const struct {
        rot9 r;
        vec3_sp t;
        const char* text;
    } cases[] = {
        {unit, {0, 0, 0}, "x,y,z"},
        {{-1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}, "-x,-y,-z"},
        {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0.5f, 0, 0.5f}, "-x+1/2,-y,z+1/2"},
        {{1, -1, 0, 0, 1, -1, 2, 0, -2}, {0, 0, 0}, "x-y,y-z,2x-2z"},
        {{0, 0, 0, 0, 1, 0, 0, 0, 0}, {0.5f, 0, 0}, "1/2,y,"},
        {unit, {0.0002f, 0.0003f, 0}, "x,y+0.0003,z"},
        {unit, {1, -1, 1.5f}, "x+1,y-1,z+3/2"},
        {unit, {-0.75f, 5.0f / 6.0f, 0.8333f}, "x-3/4,y+5/6,z+0.8333"},
        {{0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 1.0f / 3.0f}, "-y,x-y,z+1/3"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_i(m3(c.r), c.t), c.text);
    // A field shorter than the text keeps its beginning.
    std::string s(5, ' ');
    // The full text is -x+1/2,-y,z+1/2. A short field receives its first five characters and no
    // error is checked for, so callers need to provide enough room.
    symm::get_symsymbi(m3({-1, 0, 0, 0, -1, 0, 0, 0, 1}), vec3_sp{0.5f, 0, 0.5f}, s);
    EXPECT_EQ(s, "-x+1/");
}

// The field length is a parameter because the last check of the next test uses a short one on
// purpose; 60 characters hold the other texts in full.
std::string text_r(const mat3_sp& r, const vec3_sp& t, std::size_t field = 60) {
    std::string s(field, ' ');
    symm::get_symsymbr(r, t, s);
    return krsl_text_records::trim(s);
}

TEST(OperatorText, WritesRealRotations) {
    const krsl_test::keep_symmetry_state keep;
    const mat3_sp id{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(text_r(id, vec3_sp{0.5f, 0, 0.25f}), "x+1/2,y,z+1/4");
    EXPECT_EQ(text_r(mat3_sp{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}, vec3_sp{0, 0, 0}), "x-y,x,z");
    // Fractional coefficients put the divisor behind the letter: 2/3 of x is 2x/3 and -1/3 of y is
    // -y/3. A row with neither letters nor translation is written as 0 here, unlike the writer for
    // integer rotations, which leaves that field empty.
    EXPECT_EQ(text_r(mat3_sp{{2.0f / 3, -1.0f / 3, 0}, {0, 0, 0}, {0, 0, 0}}, vec3_sp{0, 0.5f, 0}), "2x/3-y/3,1/2,0");
    EXPECT_EQ(text_r(mat3_sp{{-1, 1, 0}, {0.5f, 0, 0}, {0, -0.5f, 0.75f}}, vec3_sp{0, 0, 0}), "-x+y,x/2,-y/2+3z/4");
    EXPECT_EQ(text_r(id, vec3_sp{1.5f, 0.00015f, 0}), "x+3/2,y,z");
    // The value 0.00015 disappears as a translation in the check above but must be kept as a
    // coefficient, or the operator would lose its dependence on x. The checks look at the start,
    // the letter and the remaining fields and leave the number of decimals open.
    const std::string small = text_r(mat3_sp{{0.00015f, 0, 0}, {0, 1, 0}, {0, 0, 1}}, vec3_sp{0, 0, 0});
    EXPECT_EQ(small.substr(0, 5), "0.000");
    EXPECT_EQ(small.substr(small.find(','), std::string::npos), ",y,z");
    EXPECT_EQ(small[small.find(',') - 1], 'x');
    // The text is built with a blank after each comma: a field of 13 holds
    // "x+1/2, y, z+1" before the blanks go.
    EXPECT_EQ(text_r(id, vec3_sp{0.5f, 0, 0.25f}, 13), "x+1/2,y,z+1");
}

// Every operator of every tabulated setting: its text reads back as the
// operator, and the writers for integer and real rotations agree.
TEST(OperatorText, RoundTripOfEveryOperatorOfTheSettings) {
    const krsl_test::keep_symmetry_state keep;
    symtab::set_spgr_info();
    long checked = 0;
    for (long row = 1; row <= symtab::num_spgr_info; ++row) {
        const krsl_test::built_group b = krsl_test::from_hall(symtab::spgr_info(row).hall_symbol.trimmed());
        ASSERT_FALSE(b.error);
        // Runs over the complete operator list with inversions and centring translations, not over
        // the reduced set, so the reduced sums of translations are written and read back too.
        for (long k = 1; k <= b.group.multiplicity; ++k) {
            const symm::sym_oper_type& o = b.group.operators(k);
            const std::string text = text_of(o);
            mat3_i r;
            vec3_sp t;
            symm::read_xsym(text, 1, r, &t);
            ASSERT_FALSE(symm::err_symm) << text;
            EXPECT_EQ(r, o.rot) << text;
            // The rotation must come back exactly, but a translation such as 1/3 passes through a
            // reduction and a fraction in text. The tolerance is therefore twice the usual one.
            expect_near3(t, o.tr, 2.0e-6f);
            EXPECT_EQ(text_i(r, t), text);
            mat3_sp rr;
            // The real-valued writer needs the rotation as floats. For whole-number coefficients
            // its text must be identical to that of the integer writer, since no row of a rotation
            // is zero and the two differ in such rows.
            for (long i = 1; i <= 3; ++i)
                for (long j = 1; j <= 3; ++j) rr(i, j) = static_cast<float>(o.rot(i, j));
            EXPECT_EQ(text_r(rr, o.tr), text);
            ++checked;
        }
    }
    // Guards against a run that passes because there was nothing to check, for instance with an
    // empty settings table.
    EXPECT_GT(checked, 9000);
}

TEST(OperatorText, InverseOperators) {
    const krsl_test::keep_symmetry_state keep;
    mat3_i ri;
    vec3_sp ti;
    // The inverse translation is -R^-1 t. The two-fold rotation is its own inverse and turns
    // (1/2,0,1/2) into (-1/2,0,1/2), so the result is (1/2,0,-1/2). The -1/2 is not reduced to
    // 1/2.
    symm::inverse_symm(m3({-1, 0, 0, 0, -1, 0, 0, 0, 1}), vec3_sp{0.5f, 0, 0.5f}, ri, ti);
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(text_i(ri, ti), "-x+1/2,-y,z-1/2");
    symm::inverse_symm(m3({0, -1, 0, 1, -1, 0, 0, 0, 1}), vec3_sp{0, 0, 1.0f / 3.0f}, ri, ti);
    EXPECT_EQ(text_i(ri, ti), "-x+y,-x,z-1/3");
    // The first two rows are equal, so the rotation has no inverse. Both outputs are set to zero
    // besides the error, and values from the calls above must not remain in them.
    symm::inverse_symm(m3({1, 0, 0, 1, 0, 0, 0, 0, 1}), vec3_sp{0.5f, 0, 0}, ri, ti);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), "Inversion Matrix Failed");
    EXPECT_EQ(krsl_test::rows_of(ri), (rot9{0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ti, (vec3_sp{0, 0, 0}));
}

TEST(OperatorText, SearchOfTheRotationTable) {
    const krsl_test::keep_symmetry_state keep;
    int k = 0;
    // A negative result means that the matrix is the negative of that row. The inversion is the
    // negative of the identity in row 1 and gives -1; the mirror y,x,z is the negative of -y,-x,-z
    // in row 34. A match with the row itself, as for the three-fold rotation, gives the positive
    // number.
    symm::searchop(m3({-1, 0, 0, 0, -1, 0, 0, 0, -1}), 1, 24, k);
    EXPECT_EQ(k, -1);
    symm::searchop(m3({0, 1, 0, 1, 0, 0, 0, 0, 1}), 25, 36, k);
    EXPECT_EQ(k, -34);
    symm::searchop(m3({0, -1, 0, 1, -1, 0, 0, 0, 1}), 1, 36, k);
    EXPECT_EQ(k, 26);
    const struct {
        int first, last;
        const char* tail;
    } ranges[] = {{1, 24, " identical to a S.O. of the space group P m -3 m"},
                  {25, 36, " identical to a S.O. of the space group P 6/m m m"},
                  {1, 36, " identical to a S.O. of the space group P m -3 m or P 6/m m m"}};
    for (const auto& r : ranges) {
        // The matrix with a 2 on its diagonal is in neither part of the table. The result is 0 and
        // the advice in the message depends on which rows were searched.
        symm::searchop(m3({2, 0, 0, 0, 1, 0, 0, 0, 1}), r.first, r.last, k);
        EXPECT_EQ(k, 0);
        EXPECT_TRUE(symm::err_symm);
        EXPECT_EQ(symm::err_symm_mess.trimmed(), std::string(" Try to re-write your S.O. using a rotational part") + r.tail);
    }
    // The search from 5 to 4 is empty. It leaves the marker 7 as it was and reports no error, and
    // the error of the loop before has been cleared.
    k = 7;
    symm::searchop(m3(unit), 5, 4, k);
    EXPECT_EQ(k, 7);
    EXPECT_FALSE(symm::err_symm);
    // Rows outside the table match nothing, and are never read.
    symm::searchop(m3(unit), -3, 40, k);
    EXPECT_EQ(k, 1);
}

TEST(OperatorText, MagneticParts) {
    const krsl_test::keep_symmetry_state keep;
    // The part behind the last comma is the phase, and it is read even when a component fails, so
    // "uv,v,w,1" still returns 1. In "u,v,w" that part is no number and the phase is 0. The
    // keywords MSYM and dsym are skipped in either case.
    const struct {
        const char* text;
        bool check;
        rot9 rows;
        int phase;
        const char* message;
    } cases[] = {
        {"u,v,w,+1", false, unit, 1, ""},
        {"-u,-v,w,-1", false, {-1, 0, 0, 0, -1, 0, 0, 0, 1}, -1, ""},
        {"MSYM -v,u,w,+1", true, {0, -1, 0, 1, 0, 0, 0, 0, 1}, 1, ""},
        {"dsym u, -w, v, -1", true, {1, 0, 0, 0, 0, -1, 0, 1, 0}, -1, ""},
        {"u,v,x,1", false, {1, 0, 0, 0, 1, 0, 0, 0, 0}, 1, " Invalid character... x in Sym. Op."},
        {"u,,w,1", false, {1, 0, 0, 0, 0, 0, 0, 0, 0}, 1, " Blank operator field u,,w,1"},
        {"u,v,v,1", true, {1, 0, 0, 0, 1, 0, 0, 1, 0}, 1, " The above operator is wrong u,v,v,1"},
        // "u,v,w" holds two fields before its last comma: the third is
        // missing, not a copy of the second.
        {"u,v,w", true, {1, 0, 0, 0, 1, 0, 0, 0, 0}, 0, " Blank operator field u,v,w"},
        {"u,v,w", false, {1, 0, 0, 0, 1, 0, 0, 0, 0}, 0, " Blank operator field u,v,w"},
        {"u v w", false, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 5, " Blank operator field u v w"},
        {"u,v, ,1", false, {1, 0, 0, 0, 1, 0, 0, 0, 0}, 1, " Blank operator field u,v, ,1"},
        // Terms are joined by signs: "uv" is no u+v, "u-" no u.
        {"uv,v,w,1", false, {1, 0, 0, 0, 0, 0, 0, 0, 0}, 1, " Invalid term in Sym. Op.: uv,v,w,1"},
        {"u,v-,w,1", false, {1, 0, 0, 0, 1, 0, 0, 0, 0}, 1, " Invalid term in Sym. Op.: u,v-,w,1"},
        {"u,+-v,w,-1", false, {1, 0, 0, 0, 0, 0, 0, 0, 0}, -1, " Invalid term in Sym. Op.: u,+-v,w,-1"},
    };
    for (const auto& c : cases) {
        mat3_i m;
        // The 5 marks an untouched output: it survives for "u v w", which has no comma and
        // therefore no phase to read.
        int phase = 5;
        symm::read_msymm(c.text, m, phase, c.check);
        EXPECT_EQ(symm::err_symm_mess.trimmed(), c.message) << c.text;
        EXPECT_EQ(symm::err_symm, *c.message != '\0') << c.text;
        EXPECT_EQ(krsl_test::rows_of(m), c.rows) << c.text;
        EXPECT_EQ(phase, c.phase) << c.text;
    }
}

TEST(OperatorText, SymmetryCodesAndTransformationTexts) {
    const krsl_test::keep_symmetry_state keep;
    // The operator number stands before the point and behind an underscore if there is one. The
    // three digits behind the point are cell shifts counted from 5, so 546 means (0,-1,1). Without
    // a point the shift is zero, and an empty code means operator 1.
    const struct {
        const char* code;
        int number;
        vec3_sp t;
    } codes[] = {{"3", 3, {0, 0, 0}}, {"Fe1_2.546", 2, {0, -1, 1}}, {"", 1, {0, 0, 0}}, {" 12.556", 12, {0, 0, 1}}};
    for (const auto& c : codes) {
        int n = 0;
        vec3_sp t{9, 9, 9};
        symm::read_symtrans_code(c.code, n, t);
        EXPECT_EQ(n, c.number) << c.code;
        EXPECT_EQ(t, c.t) << c.code;
    }
    std::string s(40, ' ');
    symm::get_trasfm_symbol(m3(unit), vec3_sp{0, 0, 0}, s);
    EXPECT_EQ(krsl_text_records::trim(s), "(0,0,0; a,b,c)");
    // The last argument puts the axes before the origin shift. The rows of the matrix become the
    // combinations of a, b and c, so the row (1,-1,0) is written a-b.
    symm::get_trasfm_symbol(m3(unit), vec3_sp{0, 0, 0}, s, true);
    EXPECT_EQ(krsl_text_records::trim(s), "(a,b,c; 0,0,0)");
    symm::get_trasfm_symbol(m3({1, -1, 0, 1, 1, 0, 0, 0, 1}), vec3_sp{0, 0, 0.5f}, s, true);
    EXPECT_EQ(krsl_text_records::trim(s), "(a-b,a+b,c; 0,0,1/2)");
    symm::get_trasfm_symbol(m3({1, -1, 0, 1, 1, 0, 0, 0, 1}), vec3_sp{0.5f, 0, -0.25f}, s);
    EXPECT_EQ(krsl_text_records::trim(s), "(1/2,0,-1/4; a-b,a+b,c)");
    // This writer keeps a blank where a positive fraction has no sign, so 1/2 appears as " 1/2"
    // while the zero stands alone. The transformation symbol above has no such blanks, and the
    // texts are not interchangeable.
    symm::get_transl_symbol(vec3_sp{0.5f, 0, 0.5f}, s);
    EXPECT_EQ(krsl_text_records::trim(s), "( 1/2,0, 1/2)");
}

} // namespace

namespace {

// The texts of the reduced set of a built group.
std::vector<std::string> reduced_texts(const krsl_test::built_group& b) {
    // Works from the separate lists rot and tr up to count, which is the set before inversion and
    // lattice translations are applied. The order is kept, so a comparison with a list of texts
    // also checks the order.
    std::vector<std::string> v;
    for (long k = 1; k <= b.count; ++k) v.push_back(text_i(b.rot(k), b.tr(k)));
    return v;
}

using texts = std::vector<std::string>;

// ---- Hall symbols -------------------------------------------------------------------------------

TEST(HallRoute, OperatorsInTheirOrder) {
    const krsl_test::keep_symmetry_state keep;
    // In P 2ac 2ab the fourth operator is the product of the second and third: -(x+1/2)+1/2 = -x,
    // then -(-y+1/2) = y-1/2, reduced to y+1/2, and -z+1/2. With -P the operators are the same and
    // the inversion shows up in the centring value 2; for this reason P -1 lists x,y,z alone.
    const struct {
        const char* symbol;
        int centring, lattice, system;
        const char* lattice_symbol;
        texts ops;
    } cases[] = {
        {"P 2ac 2ab", 1, 1, 3, "oP", {"x,y,z", "-x+1/2,-y,z+1/2", "x+1/2,-y+1/2,-z", "-x,y+1/2,-z+1/2"}},
        {"-P 2ac 2ab", 2, 1, 3, "oP", {"x,y,z", "-x+1/2,-y,z+1/2", "x+1/2,-y+1/2,-z", "-x,y+1/2,-z+1/2"}},
        {"p 2ac 2ab", 1, 1, 3, "oP", {"x,y,z", "-x+1/2,-y,z+1/2", "x+1/2,-y+1/2,-z", "-x,y+1/2,-z+1/2"}},
        {"R 3 2\"", 1, 6, 5, "hR", {"x,y,z", "-y,x-y,z", "y,x,-z", "-x+y,-x,z", "-x,-x+y,-z", "x-y,-y,-z"}},
        {"P 31 2c (0 0 1)", 1, 1, 5, "hP",
         {"x,y,z", "-y,x-y,z+1/3", "-y,-x,-z+2/3", "-x+y,-x,z+2/3", "x,x-y,-z", "-x+y,y,-z+1/3"}},
        {"P -1", 2, 1, 1, "aP", {"x,y,z"}},
        {"P 1", 1, 1, 1, "aP", {"x,y,z"}},
        {"-P 1", 2, 1, 1, "aP", {"x,y,z"}},
    };
    for (const auto& c : cases) {
        const krsl_test::built_group b = krsl_test::from_hall(c.symbol);
        ASSERT_FALSE(b.error) << c.symbol << b.message;
        EXPECT_EQ(b.centring, c.centring) << c.symbol;
        EXPECT_EQ(b.lattice, c.lattice) << c.symbol;
        EXPECT_EQ(b.system, c.system) << c.symbol;
        EXPECT_EQ(b.lattice_symbol, c.lattice_symbol) << c.symbol;
        EXPECT_EQ(reduced_texts(b), c.ops) << c.symbol;
    }
    // The change of origin is counted in twelfths. Moving by -1/12 along z alters the translation
    // of an operator that reverses z by twice as much: -1/6, which reduces to 5/6. The case P 1 2
    // 1 (0 0 1) further down gives +1/6 in the same way.
    const krsl_test::built_group b = krsl_test::from_hall("P 61 2 (0 0 -1)");
    ASSERT_EQ(b.count, 12);
    EXPECT_EQ(text_i(b.rot(3), b.tr(3)), "-y,-x,-z+5/6");
    // The inversion written as -1 is counted as a generator, although it adds no operator to the
    // reduced set.
    EXPECT_EQ(krsl_test::from_hall("P -1").generators, 1);
    EXPECT_EQ(krsl_test::from_hall("P 2ac 2ab").generators, 2);
}

// The order of the reduced set of every Hall symbol of the settings table:
// identity, generators, their new powers, the new products pass by pass
// (fixture tools/gen_hall_operator_order.py, a closure of its own).
TEST(HallRoute, OrderOfTheOperatorsOfEverySetting) {
    const krsl_test::keep_symmetry_state keep;
    symtab::set_spgr_info();
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/crystallographic_symmetry/hall_operator_order.txt");
    ASSERT_TRUE(in.good()) << "missing fixture hall_operator_order.txt";
    std::string line;
    long rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::size_t p = 0;
        // Splits at the bars: row number, Hall symbol, the two numbers for centring and lattice,
        // and the operators. The part behind the last bar has no bar to end it and is added after
        // the loop.
        for (std::size_t q; (q = line.find('|', p)) != std::string::npos; p = q + 1) f.push_back(line.substr(p, q - p));
        f.push_back(line.substr(p));
        ASSERT_EQ(f.size(), 4u) << line;
        const long row = std::stol(f[0]);
        // The fixture refers to the table by row number. Comparing the symbols first makes a
        // reordered table fail here with a clear message, before the operators of two different
        // settings are compared.
        ASSERT_EQ(symtab::spgr_info(row).hall_symbol.trimmed(), f[1]) << line;
        texts ops;
        // The operators are separated by semicolons. When no further one is found b is set to the
        // end of the text, so the next start lies beyond it and the loop ends after the last
        // operator.
        for (std::size_t a = 0, b; a <= f[3].size(); a = b + 1) {
            b = f[3].find(';', a);
            if (b == std::string::npos) b = f[3].size();
            ops.push_back(f[3].substr(a, b - a));
        }
        const krsl_test::built_group g = krsl_test::from_hall(f[1]);
        ASSERT_FALSE(g.error) << f[1] << g.message;
        EXPECT_EQ(std::to_string(g.centring) + " " + std::to_string(g.lattice), f[2]) << f[1];
        EXPECT_EQ(reduced_texts(g), ops) << f[1];
        ++rows;
    }
    // The number of settings compared is fixed, so a truncated fixture cannot pass unnoticed.
    EXPECT_EQ(rows, 612);
}

TEST(HallRoute, CentresOffTheOrigin) {
    const krsl_test::keep_symmetry_state keep;
    // The centre lies at half the translation of the inversion. For -1n this is half of
    // (1/2,1/2,1/2); for -1bw half of (0,1/2,1/4), that is (0,1/4,1/8); for -1d half of
    // (1/4,1/4,1/4). A centre off the origin is marked by the centring value 0, against 2 for one
    // at the origin.
    const struct {
        const char* symbol;
        vec3_sp centre;
        int count, system;
        const char* lattice_symbol;
    } cases[] = {
        {"P 4n 2n -1n", {0.25f, 0.25f, 0.25f}, 8, 4, "tP"},
        {"I 4bw 2bw -1bw", {0, 0.25f, 0.125f}, 8, 4, "tI"},
        {"F 4d 2 3 -1d", {0.125f, 0.125f, 0.125f}, 24, 7, "cF"},
    };
    for (const auto& c : cases) {
        const krsl_test::built_group b = krsl_test::from_hall(c.symbol);
        ASSERT_FALSE(b.error) << c.symbol;
        EXPECT_EQ(b.centring, 0) << c.symbol;
        expect_near3(b.centre, c.centre);
        EXPECT_EQ(b.count, c.count) << c.symbol;
        EXPECT_EQ(b.system, c.system) << c.symbol;
        EXPECT_EQ(b.lattice_symbol, c.lattice_symbol) << c.symbol;
        // The "-1" part is the centre, not a generator.
        for (long k = 1; k <= b.count; ++k) EXPECT_NE(symm::axes_rotation(b.rot(k)), -1) << c.symbol;
    }
}

TEST(HallRoute, MalformedSymbols) {
    const krsl_test::keep_symmetry_state keep;
    // An empty message does not mean success: these symbols must raise the error flag, and the
    // text is compared exactly as it comes, blank or not. The operator count must be 0 for the
    // whole table.
    const struct {
        const char* symbol;
        const char* message;
    } cases[] = {
        {"Q 2", " IBRAVL is Equal Zero"},
        {"", " IBRAVL is Equal Zero"},
        {"P 5", ""},
        {"P  2", ""},
        {"P 2x1", ""},
        {"P 4*", ""},
        {"P 2*", ""},
        {"P 1'", ""},
        {"P 3 3'", ""},
        {"P 2' 2", ""},
        {"P 2 2 2 2 2", " The Hall symbol has more than four rotation generators"},
        {"P 3*1", " A screw subscript of the Hall symbol on a diagonal axis"},
        {"P 2q", " Invalid character in the Hall symbol: Q"},
        {"P 2 2 (0 0 1 2)", " The change of origin of the Hall symbol has more than three components"},
    };
    for (const auto& c : cases) {
        const krsl_test::built_group b = krsl_test::from_hall(c.symbol);
        EXPECT_TRUE(b.error) << c.symbol;
        EXPECT_EQ(b.message, c.message) << c.symbol;
        EXPECT_EQ(b.count, 0) << c.symbol;
    }
    // An unknown lattice letter leaves the lattice number at 0, which no lattice in these tests
    // uses.
    EXPECT_EQ(krsl_test::from_hall("Q 2").lattice, 0);
}

TEST(HallRoute, GeneratorsThatRepeatOrImplyTranslations) {
    const krsl_test::keep_symmetry_state keep;
    // A generator that the table holds already (a two-fold axis along x
    // written twice, an identity "1") adds no operator: one per rotation.
    const struct {
        const char* symbol;
        texts ops;
    } cases[] = {
        {"P 2 2 2", {"x,y,z", "-x,-y,z", "x,-y,-z", "-x,y,-z"}},
        {"P 2 2 2 2", {"x,y,z", "-x,-y,z", "x,-y,-z", "-x,y,-z"}},
        {"P 1 2 1 (0 0 1)", {"x,y,z", "x,-y,-z+1/6"}},
        {"P 4 2 2", {"x,y,z", "-y,x,z", "x,-y,-z", "-x,-y,z", "y,-x,z", "y,x,-z", "-x,y,-z", "-y,-x,-z"}},
        // The same axis with translations that differ by a centring vector of the lattice.
        {"C 2 2 2ab", {"x,y,z", "-x,-y,z", "x,-y,-z", "-x,y,-z"}},
    };
    for (const auto& c : cases) {
        const krsl_test::built_group b = krsl_test::from_hall(c.symbol);
        ASSERT_FALSE(b.error) << c.symbol << b.message;
        EXPECT_EQ(reduced_texts(b), c.ops) << c.symbol;
        // No case here has an inversion, so the complete list is the reduced set times the lattice
        // points. For C 2 2 2ab that is 4 x 2 = 8: its (1/2,1/2,0) is the C centring itself and
        // makes no new operator.
        EXPECT_EQ(b.group.multiplicity, static_cast<int>(c.ops.size()) * b.group.num_lat) << c.symbol;
    }
    // Two operators of one rotation whose translations differ by (1/2,0,0),
    // which the P lattice lacks: no group of the lattice, an error.
    for (const char* symbol : {"P 2 2 2a", "P 4 2x 2xa"}) {
        const krsl_test::built_group b = krsl_test::from_hall(symbol);
        EXPECT_TRUE(b.error) << symbol;
        EXPECT_EQ(b.message, " The generators of the Hall symbol imply a lattice translation that its lattice symbol lacks")
            << symbol;
        EXPECT_EQ(b.count, 0) << symbol;
    }
}

TEST(HallRoute, NeverWritesPastTheCallersList) {
    const krsl_test::keep_symmetry_state keep;
    int system, centring, lattice, count, generators;
    std::string ls(2, ' ');
    vec3_sp centre;
    // Room for two operators, while the four-fold axis of P 4 needs four. The builder must go by
    // the size of the lists handed to it and give up with a count of 0.
    std::vector<mat3_i> rot(2);
    std::vector<vec3_sp> tr(2);
    symm::get_so_from_hall(system, centring, lattice, count, rot, tr, ls, centre, generators, "P 4");
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(count, 0);
}

// ---- generators -----------------------------------------------------------------------------------

TEST(GeneratorRoute, LatticesInversionsAndOperators) {
    const krsl_test::keep_symmetry_state keep;
    // Expected results for a list of generator texts. Pure translations, inversions and the
    // identity are sorted out of the list: they go into the lattice and the centre, and the field
    // generators counts what remains.
    struct gen_case {
        texts gens;
        // The centring value is 1 without an inversion, 2 with one at the origin and 0 with one
        // elsewhere. "-x,-y,-z+1/2" alone gives 0 with the centre (0,0,1/4), a reduced set of the
        // identity and no remaining generator.
        int lattice, centring, count, generators;
        const char* letter;  // the current lattice letter
        // Lattice points per cell including the origin, read from the module's current lattice
        // after the build.
        int nlat;
        const char* lattice_symbol;
        vec3_sp centre;
    };
    // An inversion can be implied. In the pair -y,x,z and y,-x,-z the second is the negative of
    // the first, so their combination is the inversion at the origin and one generator is left.
    // For -x+1/2,y,-z with x,-y,z the combination has the translation (1/2,0,0), which puts the
    // centre at (1/4,0,0).
    const gen_case cases[] = {
        {{"x+1/2,y+1/2,z", "-x,y,-z"}, 4, 1, 2, 1, "C", 2, "mC", {0, 0, 0}},
        {{"-x,y,-z", "-x,-y,-z"}, 1, 2, 2, 1, "P", 1, "mP", {0, 0, 0}},
        {{"-x,-y,-z+1/2"}, 1, 0, 1, 0, "P", 1, "aP", {0, 0, 0.25f}},
        {{"x,y+1/2,z+1/2", "x+1/2,y,z+1/2"}, 7, 1, 1, 0, "F", 4, "aF", {0, 0, 0}},
        {{"-y,x,z", "y,-x,-z"}, 1, 2, 4, 1, "P", 1, "tP", {0, 0, 0}},
        {{"x,y,z"}, 1, 1, 1, 0, "P", 1, "aP", {0, 0, 0}},
        {{"x+1/3,y+2/3,z+2/3", "-y,x-y,z"}, 6, 1, 3, 1, "R", 3, "hR", {0, 0, 0}},
        {{"x+1/2,y+1/2,z+1/2", "-x,-y,z", "-x,y,-z"}, 5, 1, 4, 2, "I", 2, "oI", {0, 0, 0}},
        // A translation that names no centred lattice is kept: the c axis
        // is halved, and the current lattice holds (0,0,1/2).
        {{"-x,-y,z", "-x,-y,z+1/2"}, 8, 1, 2, 1, "Z", 2, "mZ", {0, 0, 0}},
        // Two operators of one rotation give their difference, also when the
        // translations are not halves: two two-fold axes at (3/8,3/8) and
        // (1/8,1/8) make the C lattice of C 1 1 2 with its origin shifted.
        {{"-x+3/4,-y+3/4,z", "-x+1/4,-y+1/4,z"}, 4, 1, 2, 1, "C", 2, "mC", {0, 0, 0}},
        // Two of opposite rotations give the inversion.
        {{"-x+1/2,y,-z", "x,-y,z"}, 1, 0, 2, 1, "P", 1, "mP", {0.25f, 0, 0}},
        // A body and a face centring together name no conventional lattice:
        // their sum (0,0,1/2) is a translation of the group too.
        {{"x+1/2,y+1/2,z+1/2", "x+1/2,y+1/2,z", "-x,-y,z"}, 8, 1, 2, 1, "Z", 4, "mZ", {0, 0, 0}},
        // Also beside the face centrings of F: all the halves of the cell.
        {{"x+1/2,y+1/2,z", "x,y+1/2,z+1/2", "x+1/2,y+1/2,z+1/2", "-x,-y,z"}, 8, 1, 2, 1, "Z", 8, "mZ", {0, 0, 0}},
        // Centring translations are taken modulo whole cells.
        {{"x-1/2,y-1/2,z", "-x,y,-z"}, 4, 1, 2, 1, "C", 2, "mC", {0, 0, 0}},
        {{"x+3/2,y+1/2,z", "-x,y,-z"}, 4, 1, 2, 1, "C", 2, "mC", {0, 0, 0}},
    };
    for (const gen_case& c : cases) {
        const std::string what = c.gens.front() + (c.gens.size() > 1 ? " " + c.gens[1] : "");
        const krsl_test::built_group b = krsl_test::from_generators(c.gens);
        ASSERT_FALSE(b.error) << what << b.message;
        EXPECT_EQ(b.lattice, c.lattice) << what;
        EXPECT_EQ(b.centring, c.centring) << what;
        EXPECT_EQ(b.count, c.count) << what;
        EXPECT_EQ(b.generators, c.generators) << what;
        // The letter and nlat are read from module variables and not from the built group. They
        // describe the most recent build, so these checks have to come before another group is
        // made.
        EXPECT_EQ(symm::lat_ch.trimmed(), c.letter) << what;
        EXPECT_EQ(symm::nlat, c.nlat) << what;
        EXPECT_EQ(b.lattice_symbol, c.lattice_symbol) << what;
        expect_near3(b.centre, c.centre);
    }
    // The reduced set of two generators in closure order.
    const krsl_test::built_group b = krsl_test::from_generators({"-x,-y,z", "x+1/2,-y+1/2,-z"});
    // The fourth operator is the product of the two generators: -(x+1/2) reduces to -x+1/2 and
    // -(-y+1/2) = y-1/2 to y+1/2.
    EXPECT_EQ(reduced_texts(b), (texts{"x,y,z", "-x,-y,z", "x+1/2,-y+1/2,-z", "-x+1/2,y+1/2,-z"}));
    const krsl_test::built_group z = krsl_test::from_generators({"-x,-y,z", "-x,-y,z+1/2"});
    // Checked directly after the build of z, before the group c below replaces the current
    // lattice.
    EXPECT_EQ((vec3_sp{symm::ltr(1, 2), symm::ltr(2, 2), symm::ltr(3, 2)}), (vec3_sp{0, 0, 0.5f}));
    EXPECT_EQ(reduced_texts(z), (texts{"x,y,z", "-x,-y,z"}));
    EXPECT_EQ(z.group.multiplicity, 4);
    const krsl_test::built_group c = krsl_test::from_generators({"-x+3/4,-y+3/4,z", "-x+1/4,-y+1/4,z"});
    // Of two generators with the same rotation the first one given stays in the reduced set; the
    // other is recovered by adding the centring vector (1/2,1/2,0).
    EXPECT_EQ(reduced_texts(c), (texts{"x,y,z", "-x+3/4,-y+3/4,z"}));
}

TEST(GeneratorRoute, TranslationsThatProductsImply) {
    const krsl_test::keep_symmetry_state keep;
    // The square of -y,x,z+1/4 is -x,-y,z+1/2, and -x,-y,z is given too: the
    // group holds the translation (0,0,1/2), which becomes a centring vector
    // of the lattice instead of an operator of the reduced set.
    const struct {
        // In the second case the product of the first two generators is -x,y,-z+1/2, against the
        // given -x,y,-z: the difference is (0,0,1/2). In the third the second generator after the
        // first gives -x+1/4,y,-z, which differs from -x+3/4,y,-z by (1/2,0,0).
        texts gens;
        texts ops;
        int nlat;
        vec3_sp centring;
    } cases[] = {
        {{"-y,x,z+1/4", "-x,-y,z"}, {"x,y,z", "-y,x,z+1/4", "-x,-y,z", "y,-x,z+1/4"}, 2, {0, 0, 0.5f}},
        {{"-x,-y,z", "x,-y,-z+1/2", "-x,y,-z"}, {"x,y,z", "-x,-y,z", "x,-y,-z+1/2", "-x,y,-z"}, 2, {0, 0, 0.5f}},
        {{"-x,-y,z", "x+1/4,-y,-z", "-x+3/4,y,-z"}, {"x,y,z", "-x,-y,z", "x+1/4,-y,-z", "-x+3/4,y,-z"}, 2, {0.5f, 0, 0}},
    };
    for (const auto& c : cases) {
        const krsl_test::built_group b = krsl_test::from_generators(c.gens);
        ASSERT_FALSE(b.error) << c.gens[0] << b.message;
        EXPECT_EQ(reduced_texts(b), c.ops) << c.gens[0];
        EXPECT_EQ(symm::lat_ch.trimmed(), "Z") << c.gens[0];
        ASSERT_EQ(symm::nlat, c.nlat) << c.gens[0];
        // Distinct rotations are what makes the set reduced. If two operators shared one, their
        // difference would be a lattice translation and the complete list would hold the same
        // operators twice.
        EXPECT_EQ((vec3_sp{symm::ltr(1, 2), symm::ltr(2, 2), symm::ltr(3, 2)}), c.centring) << c.gens[0];
        // No operator of the reduced set is a pure translation, no two share a rotation.
        for (long i = 1; i <= b.count; ++i)
            for (long j = i + 1; j <= b.count; ++j) EXPECT_NE(krsl_test::rows_of(b.rot(i)), krsl_test::rows_of(b.rot(j))) << c.gens[0];
        EXPECT_EQ(b.group.multiplicity, static_cast<int>(c.ops.size()) * c.nlat) << c.gens[0];
    }
}

TEST(GeneratorRoute, RotationsOfNoFiniteGroup) {
    const krsl_test::keep_symmetry_state keep;
    // A shear, and a four-fold rotation with a hexagonal three-fold one: their
    // products grow without bound; the closure stops and tells so.
    for (const texts& gens : {texts{"x+y,y,z"}, texts{"-y,x,z", "-y,x-y,z"}, texts{"2x,y,z"}}) {
        // The builder is called directly with lists filled here. The count goes in as the number
        // of generators and would come back as the number of operators.
        krsl_test::built_group b;
        b.count = static_cast<int>(gens.size());
        for (std::size_t k = 0; k < gens.size(); ++k)
            symm::read_xsym(gens[k], 1, b.rot(static_cast<long>(k + 1)), &b.tr(static_cast<long>(k + 1)), false);
        std::string letter(1, ' ');
        symm::init_err_symm();
        symm::get_so_from_gener(b.system, b.centring, b.lattice, b.count, b.rot, b.tr, b.lattice_symbol, b.centre,
                              b.generators, letter);
        EXPECT_TRUE(symm::err_symm) << gens[0];
        const std::string m = symm::err_symm_mess.trimmed();
        // Either limit may stop the closure first, the growth of the matrix elements or the size
        // of the table. Repeating x+y,y,z n times gives x+ny, which never returns to the identity.
        EXPECT_TRUE(m == " The rotations of the generators do not form a finite group" ||
                    m.rfind(" Dimension of Table exceeded", 0) == 0)
            << gens[0] << ": " << m;
    }
}

TEST(GeneratorRoute, CentringOutputs) {
    const krsl_test::keep_symmetry_state keep;
    krsl_test::built_group b;
    b.count = 2;
    symm::read_xsym("x+1/2,y+1/2,z+1/2", 1, b.rot(1), &b.tr(1));
    symm::read_xsym("-x,-y,z", 1, b.rot(2), &b.tr(2));
    std::string letter(1, ' ');
    int nc = -1;
    // Handed over with seven columns and expected back with as many as there are vectors: the
    // builder reshapes the caller's array.
    krsl_text_records::array2<float> vectors("vectors", 1, 3, 1, 7);
    symm::init_err_symm();
    symm::get_so_from_gener(b.system, b.centring, b.lattice, b.count, b.rot, b.tr, b.lattice_symbol, b.centre, b.generators,
                          letter, &nc, &vectors);
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(letter, "I");
    ASSERT_EQ(nc, 1);
    ASSERT_EQ(vectors.size(2), 1);
    EXPECT_EQ((vec3_sp{vectors(1, 1), vectors(2, 1), vectors(3, 1)}), (vec3_sp{0.5f, 0.5f, 0.5f}));
}

TEST(GeneratorRoute, GroupsOfTheStandardGeneratorsMatchTheirHallSymbols) {
    const krsl_test::keep_symmetry_state keep;
    // The standard generators of every space-group type give its group.
    symtab::set_spgr_info();
    // Fills the generator list, which get_generators looks up by space-group number in the loop.
    symtab::set_it_gen();
    for (long n = 1; n <= 230; ++n) {
        std::string g(120, ' ');
        symtab::get_generators(std::to_string(n), g);
        ASSERT_FALSE(symtab::err_symtab);
        texts gens;
        std::string list = krsl_text_records::trim(g);
        std::size_t p = 0;
        // Cuts the list at semicolons. Pieces are stripped on both sides and empty ones are
        // skipped, so blanks around a separator or one at the end do not produce an empty
        // generator, which the reader would refuse.
        while (p < list.size()) {
            const std::size_t q = list.find(';', p);
            const std::string piece = krsl_text_records::trim(krsl_text_records::adjustl(list.substr(p, q == std::string::npos ? std::string::npos : q - p)));
            if (!piece.empty()) gens.push_back(piece);
            if (q == std::string::npos) break;
            p = q + 1;
        }
        const krsl_test::built_group a = krsl_test::from_generators(gens);
        ASSERT_FALSE(a.error) << n << a.message;
        // Starts at the first row and stops at the first setting with this number. The search has
        // no end of its own and relies on the table containing the numbers 1 to 230.
        long row = 1;
        while (symtab::spgr_info(row).number != n) ++row;
        // The standard setting: origin choice 2 and hexagonal axes where there are two.
        if (symtab::spgr_info(row).hm_symbol.view().find(':') != std::string_view::npos) ++row;
        const krsl_test::built_group b = krsl_test::from_hall(symtab::spgr_info(row).hall_symbol.trimmed());
        EXPECT_EQ(a.group.multiplicity, b.group.multiplicity) << n << " " << list;
        // The two routes need not list the operators in the same order or with the same choice of
        // translation modulo centring, so the groups are compared as sets of cosets and not text
        // by text.
        EXPECT_EQ(krsl_test::cosets(a.group, list), krsl_test::cosets(b.group, list)) << n << " " << list;
    }
}

// ---- fixed lists ------------------------------------------------------------------------------------

struct fix_result {
    int system = 0, centring = 0, lattice = 0;
    // The two strings get their lengths here because the builder writes into fields of existing
    // size: two characters for a symbol such as "mC", one for the letter.
    std::string lattice_symbol = std::string(2, ' '), letter = std::string(1, ' ');
    vec3_sp centre;
};

// Runs a list through the fixed-list builder. The operators are handed on in the order given,
// which matters for lists with two inversions. Without a given letter the lattice is named from
// the pure translations in the list.
fix_result fixed(const texts& ops, std::string_view given = {}) {
    std::vector<mat3_i> r(ops.size());
    std::vector<vec3_sp> t(ops.size());
    for (std::size_t k = 0; k < ops.size(); ++k) symm::read_xsym(ops[k], 1, r[k], &t[k]);
    fix_result f;
    // Clears what the reading of the texts may have left, so that the error flag after this
    // function belongs to the builder alone.
    symm::init_err_symm();
    symm::get_so_from_fix(f.system, f.centring, f.lattice, static_cast<int>(ops.size()), r, t, f.lattice_symbol, f.centre,
                        f.letter, given);
    return f;
}

TEST(FixedRoute, LatticeAndCentreOfAList) {
    const krsl_test::keep_symmetry_state keep;
    const struct {
        texts ops;
        const char* given;
        int lattice, centring, system, nlat;
        const char* lattice_symbol;
        vec3_sp centre;
    } cases[] = {
        {{"x,y,z", "x+1/2,y+1/2,z", "-x,-y,-z"}, "", 4, 2, 1, 2, "aC", {0, 0, 0}},
        {{"x,y,z", "x,y+1/2,z+1/2", "x+1/2,y,z+1/2", "x+1/2,y+1/2,z"}, "", 7, 1, 1, 4, "aF", {0, 0, 0}},
        {{"x,y,z", "x+1/3,y+2/3,z+2/3"}, "", 6, 1, 1, 3, "aR", {0, 0, 0}},
        {{"x,y,z", "x+1/2,y+1/2,z", "x+1/2,y+1/2,z+1/2"}, "", 5, 1, 1, 2, "aI", {0, 0, 0}},
        {{"x,y,z", "x,y,z+1/2"}, "", 8, 1, 1, 2, "aZ", {0, 0, 0}},
        {{"x,y,z", "x+1/2,y+1/2,z", "-x,-y,-z"}, "C", 8, 2, 1, 2, "aZ", {0, 0, 0}},
        {{"x,y,z"}, "P", 1, 1, 1, 1, "aP", {0, 0, 0}},
        {{"-x,-y,-z+1/2", "-x,-y,-z"}, "", 1, 2, 1, 1, "aP", {0, 0, 0.25f}},
        {{"-x,-y,-z", "-x,-y,-z+1/2"}, "", 1, 0, 1, 1, "aP", {0, 0, 0.25f}},
        {{"x,y,z"}, "", 1, 1, 1, 1, "aP", {0, 0, 0}},
        {{"x,y,z", "-x,y,-z", "-x,-y,-z", "x,-y,z"}, " ", 1, 2, 1, 1, "aP", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const fix_result f = fixed(c.ops, c.given);
        EXPECT_FALSE(symm::err_symm) << c.ops[0];
        EXPECT_EQ(f.lattice, c.lattice) << c.ops.back();
        EXPECT_EQ(f.centring, c.centring) << c.ops.back();
        EXPECT_EQ(f.system, c.system) << c.ops.back();
        EXPECT_EQ(symm::nlat, c.nlat) << c.ops.back();
        EXPECT_EQ(f.lattice_symbol, c.lattice_symbol) << c.ops.back();
        expect_near3(f.centre, c.centre);
    }
    // With a given letter the list itself is the current lattice, named Z.
    fixed({"x,y,z", "x+1/2,y+1/2,z"}, "C");
    EXPECT_EQ(symm::lat_ch.trimmed(), "Z");
    EXPECT_EQ((vec3_sp{symm::ltr(1, 2), symm::ltr(2, 2), symm::ltr(3, 2)}), (vec3_sp{0.5f, 0.5f, 0}));
    fixed({"x,y,z", "x+1/2,y+1/2,z"});
    EXPECT_EQ(symm::lat_ch.trimmed(), "C");
}

TEST(FixedRoute, MoreCentringVectorsThanTheLatticeHolds) {
    const krsl_test::keep_symmetry_state keep;
    texts ops = {"x,y,z"};
    // The shifts k/400 with y+1/2 give 200 different translations, none of them a whole cell.
    // Together with the origin they exceed the 192 lattice points that fit.
    for (int k = 1; k <= 200; ++k) ops.push_back("x+" + std::to_string(k) + "/400,y+1/2,z");
    fixed(ops);
    EXPECT_TRUE(symm::err_symm);
}

// ---- Hermann-Mauguin symbols --------------------------------------------------------------------------

TEST(HermannMauguinRoute, OperatorsOfTheSymbols) {
    const krsl_test::keep_symmetry_state keep;
    // With centring 2 the inversion is left out of the reduced set, so mirrors and glides can be
    // missing from it. P 21/c lists the screw axis -x,y+1/2,-z+1/2; its negative, reduced into the
    // cell, is the glide plane x,-y+1/2,z+1/2.
    const struct {
        const char* symbol;
        int centring;
        const char* lattice_symbol;
        texts ops;
    } cases[] = {
        {"P 21/c", 2, "mP", {"x,y,z", "-x,y+1/2,-z+1/2"}},
        {"P m n 21", 1, "oP", {"x,y,z", "-x,y,z", "x+1/2,-y,z+1/2", "-x+1/2,-y,z+1/2"}},
        {"P 21 21 21", 1, "oP", {"x,y,z", "x+1/2,-y+1/2,-z", "-x,y+1/2,-z+1/2", "-x+1/2,-y,z+1/2"}},
        {"P n n n", 2, "oP", {"x,y,z", "x,-y+1/2,-z+1/2", "-x+1/2,y,-z+1/2", "-x+1/2,-y+1/2,z"}},
        {"p 1", 1, "aP", {"x,y,z"}},
        {"P -1", 2, "aP", {"x,y,z"}},
        {"P 6/m", 2, "hP", {"x,y,z", "x-y,x,z", "-y,x-y,z", "-x,-y,z", "-x+y,-x,z", "y,-x+y,z"}},
        {"P 65", 1, "hP", {"x,y,z", "x-y,x,z+5/6", "-y,x-y,z+2/3", "-x,-y,z+1/2", "-x+y,-x,z+1/3", "y,-x+y,z+1/6"}},
        {"R -3 m", 2, "hR", {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-y,-x,z", "-x+y,y,z", "x,x-y,z"}},
        {"P -4 21 m", 1, "tP",
         {"x,y,z", "y,-x,-z", "-x,-y,z", "-y,x,-z", "x+1/2,-y+1/2,-z", "y+1/2,x+1/2,z", "-x+1/2,y+1/2,-z", "-y+1/2,-x+1/2,z"}},
    };
    for (const auto& c : cases) {
        const krsl_test::built_group b = krsl_test::from_hms(c.symbol);
        ASSERT_FALSE(b.error) << c.symbol << b.message;
        EXPECT_EQ(b.centring, c.centring) << c.symbol;
        EXPECT_EQ(b.lattice_symbol, c.lattice_symbol) << c.symbol;
        EXPECT_EQ(reduced_texts(b), c.ops) << c.symbol;
    }
    EXPECT_EQ(text_of(symm::sym_oper_type{krsl_test::from_hms("P c a 21").rot(2), krsl_test::from_hms("P c a 21").tr(2)}),
              "-x+1/2,y,z+1/2");
    // Returns the second reduced operator, the one behind the identity. For the two groups below
    // it is the rotation of the 41 axis, whose translation depends on where the group has its
    // origin.
    const auto second = [](const char* s) {
        const krsl_test::built_group b = krsl_test::from_hms(s);
        return text_i(b.rot(2), b.tr(2));
    };
    EXPECT_EQ(second("I 41/a"), "-y+3/4,x+1/4,z+1/4");
    EXPECT_EQ(second("I 41/a m d"), "-y+1/4,x+3/4,z+1/4");
    // Operator 13 of P 41 3 2 and P 43 3 2 has the same rotation in both. The translations are
    // negatives modulo 1: (3/4,1/4,1/4) against (1/4,3/4,3/4), as suits screws of opposite hand.
    const auto thirteenth = [](const char* s) {
        const krsl_test::built_group b = krsl_test::from_hms(s);
        return text_i(b.rot(13), b.tr(13));
    };
    EXPECT_EQ(thirteenth("P 41 3 2"), "y+3/4,x+1/4,-z+1/4");
    EXPECT_EQ(thirteenth("P 43 3 2"), "y+1/4,x+3/4,-z+3/4");
    const texts p6122 = reduced_texts(krsl_test::from_hms("P 61 2 2"));
    // The first six operators are the powers of the six-fold axis, so the search starts behind
    // them. The position among the remaining ones is left open, unlike in the tables of this test.
    EXPECT_NE(std::find(p6122.begin() + 6, p6122.end(), "y,x,-z+1/3"), p6122.end());
    EXPECT_EQ(krsl_test::from_hms("P 63/m m c").lattice_symbol, "hP");
}

TEST(HermannMauguinRoute, SymbolsThatAreRefused) {
    const krsl_test::keep_symmetry_state keep;
    // Blanks separate the symmetry directions, so they change the meaning: "P 2 3" is a valid
    // cubic group, but "P 23" asks for a screw axis 2 with subscript 3. "P21/c" fails because no
    // blank follows the lattice letter. Two messages contain a carriage return, which is part of
    // the text compared.
    const struct {
        const char* symbol;
        const char* message;
    } cases[] = {
        {"X 2 2 2", " Wrong space-group symbol: X 2 2 2"},
        {"P21/c", " Wrong space-group symbol: P21/c"},
        {"P", " Wrong space-group symbol: P"},
        {"P 5", " The fivefold axis is not allowed"},
        {"P 5 2 2", " The fivefold axis is not allowed"},
        {"P 3m", " A rotation axis cannot be immediately followed by a plane\r within the same symmetry direction"},
        {"P m3 m", " A mirror plane cannot be immediately followed by a rotation axis\r within the same symmetry direction"},
        {"P 23", " Screw axis: 2 3 not allowed"},
        {"P 2/m/", " The symbol: / has been repeated within the same symmetry direction"},
        {"P m/n 2 2", " There is more than one plane within the same symmetry direction"},
        {"P 2 2 Q", " The symbol: Q is not allowed"},
    };
    for (const auto& c : cases) {
        const krsl_test::built_group b = krsl_test::from_hms(c.symbol);
        EXPECT_TRUE(b.error) << c.symbol;
        EXPECT_EQ(b.message, c.message) << c.symbol;
        // After a refusal this route leaves one operator, the identity, where the Hall route
        // leaves a count of 0. Callers have to test the error flag, since the result looks like P
        // 1.
        EXPECT_EQ(b.count, 1) << c.symbol;
        EXPECT_EQ(krsl_test::rows_of(b.rot(1)), unit) << c.symbol;
    }
}

// ---- the complete operator list ----------------------------------------------------------------------

TEST(CompleteOperatorList, OrderOfTheBlocks) {
    const krsl_test::keep_symmetry_state keep;
    const krsl_test::built_group p1 = krsl_test::from_hall("P 1");
    EXPECT_EQ(p1.group.multiplicity, 1);
    EXPECT_EQ(text_of(p1.group.operators(1)), "x,y,z");

    const krsl_test::built_group c2 = krsl_test::from_hall("-P 2yb");
    ASSERT_EQ(c2.group.multiplicity, 4);
    EXPECT_EQ(text_of(c2.group.operators(3)), "-x,-y,-z");
    // The complete list holds the reduced set and then its inverted partners. The partner of
    // -x,y+1/2,-z is x,-y-1/2,z, reduced to x,-y+1/2,z.
    EXPECT_EQ(text_of(c2.group.operators(4)), "x,-y+1/2,z");

    // F m -3 m: 24 reduced operators, 4 lattice points, centric.
    const krsl_test::built_group f = krsl_test::from_hall("-F 4 2 3");
    ASSERT_EQ(f.count, 24);
    // 24 reduced operators x 2 for the inversion x 4 lattice points = 192, which is also the
    // largest number a group can hold.
    ASSERT_EQ(f.group.multiplicity, 192);
    for (long l = 2; l <= 4; ++l)
        for (long i = 1; i <= 48; ++i) {
            // The first 48 operators, the reduced set and its partners, form the block of the
            // origin. Block l repeats them in the same order with lattice vector l added, so
            // operator i of block l stands at (l - 1) x 48 + i. The rotations are the same and the
            // sums are reduced into the cell.
            const symm::sym_oper_type& a = f.group.operators(i);
            const symm::sym_oper_type& c = f.group.operators((l - 1) * 48 + i);
            EXPECT_EQ(c.rot, a.rot);
            for (long k = 1; k <= 3; ++k)
                EXPECT_EQ(c.tr(k), krsl_math_general::modulo_lat(a.tr(k) + f.group.lattice_vectors(k, l)));
        }
    // The partners come in the order of the reduced set.
    for (long i = 1; i <= 24; ++i)
        for (long r = 1; r <= 3; ++r)
            for (long c = 1; c <= 3; ++c) EXPECT_EQ(f.group.operators(24 + i).rot(r, c), -f.group.operators(i).rot(r, c));
    EXPECT_EQ((vec3_sp{f.group.lattice_vectors(1, 2), f.group.lattice_vectors(2, 2), f.group.lattice_vectors(3, 2)}),
              (vec3_sp{0.5f, 0.5f, 0}));

    // A centre off the origin: partners through 2 c - t.
    const krsl_test::built_group n = krsl_test::from_hall("P 2 2 -1n");
    ASSERT_EQ(n.centring, 0);
    // Four reduced operators come first, so the fifth is the partner of the identity. The centre
    // (1/4,1/4,1/4) gives it the translation 2 c - 0 = (1/2,1/2,1/2).
    EXPECT_EQ(text_of(n.group.operators(5)), "-x+1/2,-y+1/2,-z+1/2");
}

TEST(CompleteOperatorList, CapacityOfAGroup) {
    const krsl_test::keep_symmetry_state keep;
    krsl_test::built_group f = krsl_test::from_hall("-F 4 2 3");
    // 25 reduced operators would make 200.
    std::vector<mat3_i> rot(25, f.rot(1));
    // Twenty-five copies of the identity. Only the number matters here: 25 x 2 x 4 = 200 exceeds
    // the 192 places.
    std::vector<vec3_sp> tr(25, f.tr(1));
    symm::init_err_symm();
    symm::set_operator_list(f.group, 25, rot, tr);
    EXPECT_TRUE(symm::err_symm);
    // The group held 192 operators before the call. After the refusal it holds none and its
    // multiplicity is 0, so old operators cannot be taken for the new ones.
    EXPECT_FALSE(f.group.operators.allocated());
    EXPECT_EQ(f.group.multiplicity, 0);
    // A count beyond the list given.
    symm::set_operator_list(f.group, 26, rot, tr);
    EXPECT_TRUE(symm::err_symm);
    // A fixed list is kept as given.
    symm::init_err_symm();
    // With the last argument true the inversion and the lattice translations are not multiplied
    // in, so the same 25 operators fit although the group is still centric and face-centred.
    symm::set_operator_list(f.group, 25, rot, tr, true);
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(f.group.multiplicity, 25);
}

} // namespace
