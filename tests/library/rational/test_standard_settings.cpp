// krsl_standard_settings: point group and Laue class of the 230 generator
// lists and of the 612 settings against cctbx, their lattice letters and
// primitive bases, the axis and sense of every rotation against cctbx, and
// the lattice letters, axes and vectors of the textbook cases.
#include <gtest/gtest.h>

#include <array>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "magnetic_groups/KRSL_Magnetic_Groups.h"
#include "rational/KRSL_Standard_Settings.h"
#include "text_records/KRSL_Text_Records.h"

using namespace krsl_standard_settings;
namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;
using ra::operator==;

namespace {

// The library reports failure through these four globals instead of return values, and the tests
// both provoke failures and write err_std themselves. Each test therefore creates one of these
// guards before anything else, so that a flag or message set in it stays within that test.
struct settings_guard {
    krsl_test::scoped_value<bool, std::string, bool, krsl_text_records::fstring<256>> keep{
        err_std, err_std_mess, rgr::err_group, rgr::err_group_mess};
};

// Reads "2/3" as {2, 3} and "-1" as {-1, 1}. The two numbers are handed over as written, with no
// reduction here, so "2/4" arrives as {2, 4}. Text that does not begin with a number makes
// std::stoll throw.
rational fr(const std::string& s) {
    const std::size_t slash = s.find('/');
    if (slash == std::string::npos) return rational{std::stoll(s), 1};
    return rational{std::stoll(s.substr(0, slash)), std::stoll(s.substr(slash + 1))};
}

// A 3 x 3 matrix from its rows.
rmat3 rows(std::initializer_list<std::initializer_list<std::int64_t>> r) {
    // Element indices are 1-based, hence the counters that start at 1. The shape is not checked: a
    // caller gives three rows of three integers, since a shorter list would leave elements unset
    // and a longer one would write past the matrix.
    rmat3 m;
    long i = 1;
    for (const auto& row : r) {
        long j = 1;
        for (std::int64_t x : row) m(i, j++) = rational{x, 1};
        ++i;
    }
    return m;
}

// Columns of fractions, "1/2 1/2 0; 0 0 1".
array2<rational> columns(const std::string& text) {
    // Columns are gathered first because the array needs its size up front. "1/2 1/2 0 0; 0 0 0
    // 1/2" becomes a 4 x 2 matrix. The first column fixes the number of rows: a shorter later
    // column keeps zeros at its end, and a longer one is cut.
    std::vector<std::vector<rational>> cols;
    std::stringstream ss(text);
    std::string piece;
    while (std::getline(ss, piece, ';')) {
        std::stringstream ps(piece);
        std::vector<rational> c;
        std::string w;
        while (ps >> w) c.push_back(fr(w));
        // A blank piece adds no column, so an empty text gives a matrix with three rows and no
        // columns. The lattice tests rely on this: they pass size(2) as the number of vectors,
        // which is then 0.
        if (!c.empty()) cols.push_back(c);
    }
    // Three rows, or as many as the columns hold (superspace translations).
    const std::size_t rows = cols.empty() ? 3 : std::max<std::size_t>(3, cols.front().size());
    array2<rational> m("columns", 1, static_cast<long>(rows), 1, static_cast<long>(cols.size()), rational{0, 1});
    for (std::size_t j = 0; j < cols.size(); ++j)
        for (std::size_t i = 0; i < rows && i < cols[j].size(); ++i)
            m(static_cast<long>(i) + 1, static_cast<long>(j) + 1) = cols[j][i];
    return m;
}

// Joins the components with single blanks and leaves none at the end, so that results can be
// compared as whole strings and a failed comparison shows the vector itself.
std::string vec_text(cvec_view<rational> v) {
    std::string s;
    for (long k = 1; k <= v.size(); ++k) s += (k > 1 ? " " : "") + ra::rational_text(v(k));
    return s;
}

// Writes a matrix in the notation that columns reads, one column after another separated by "; ".
// The expected texts in the tests therefore list columns, not rows: "-1/2 -1/2 0; 1/2 -1/2 0; 0 0
// 1" has (-1/2, -1/2, 0) as its first column.
std::string cols_text(cmat_view<rational> m) {
    std::string s;
    for (long j = 1; j <= m.cols(); ++j) s += (j > 1 ? "; " : "") + vec_text(m.col(j));
    return s;
}

// Returns what f prints on unit 6. The flush before the capture keeps text that is still buffered
// from earlier calls out of the result; the flush after f pushes its own text into the capture
// before that is closed. Leaving out either would attribute output to the wrong side.
template <class F>
std::string console_of(F&& f) {
    krsl_text_records::flush_unit(6);
    ::testing::internal::CaptureStdout();
    f();
    krsl_text_records::flush_unit(6);
    return ::testing::internal::GetCapturedStdout();
}

// An empty field between two separators is kept, but one after the last separator is dropped:
// "a||b" gives three fields and "a|b|" only two. The fixture reader takes fields with at(), so a
// line with too few of them throws instead of reading past the end.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string w;
    while (std::getline(ss, w, sep)) out.push_back(w);
    return out;
}

// What the fixture says of one rotation matrix. A type of 1 or -1 has no axis, and the settings
// test then expects the axis search to fail. Otherwise ev is a vector along the axis and the sign
// of sense gives the sense of rotation about that ev, so the two must be read together.
struct rotation_info {
    int type = 0;
    int ev[3] = {0, 0, 0};
    int sense = 0;
};

// One setting with its expected results. nltr counts the lattice points of the cell including the
// origin, so it is one more than the number of centring vectors. The keys of rot are the nine
// matrix elements row by row, as rotation_key builds them.
struct setting_case {
    std::string row, hall, gens, pg, laue, letter;
    int nltr = 0;
    std::map<std::vector<int>, rotation_info> rot;
};

struct table_case {
    std::string number, gens, pg, laue;
};

// Lines begin with a keyword and a blank; "table" and "setting" lines then have fields split at
// '|', "rot" lines have plain integers. Blank lines, '#' lines and other keywords are passed over.
// A file that cannot be opened is recorded as a failure and leaves both lists empty, which the
// counts of 230 and 612 in the tests then catch.
void read_fixture(std::vector<table_case>& table, std::vector<setting_case>& settings) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/standard_settings/settings_cctbx.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp), rest = line.substr(sp + 1);
        if (key == "table") {
            const auto f = split(rest, '|');
            table.push_back({f.at(0), f.at(1), f.at(2), f.at(3)});
        } else if (key == "setting") {
            const auto f = split(rest, '|');
            setting_case c;
            c.row = f.at(0);
            c.hall = f.at(1);
            c.gens = f.at(2);
            c.pg = f.at(3);
            c.laue = f.at(4);
            c.letter = f.at(5);
            c.nltr = std::stoi(f.at(6));
            settings.push_back(c);
        } else if (key == "rot") {
            // A rotation line holds 14 integers: nine matrix elements in row order, the type,
            // three axis components and the sense. It belongs to the setting read last, so a
            // "setting" line has to come before its "rot" lines; back() on an empty list is
            // undefined.
            std::stringstream ss(rest);
            std::vector<int> r(9);
            for (int& x : r) ss >> x;
            rotation_info info;
            ss >> info.type >> info.ev[0] >> info.ev[1] >> info.ev[2] >> info.sense;
            settings.back().rot[r] = info;
        }
    }
}

// The file is read on the first call and kept for the whole run. The list does not change after
// that, so references and pointers to its cases stay valid; the test of the magnetic groups stores
// such pointers. The reader fills both lists at once, and the one not asked for is merely kept
// beside it.
const std::vector<table_case>& table_cases() {
    static std::vector<table_case> t;
    static std::vector<setting_case> s;
    if (t.empty()) read_fixture(t, s);
    return t;
}
const std::vector<setting_case>& setting_cases() {
    static std::vector<table_case> t;
    static std::vector<setting_case> s;
    if (s.empty()) read_fixture(t, s);
    return s;
}

// Builds the key under which the fixture stores a rotation: nine integers, row by row. Only
// numerators are taken, which is enough because the rotation parts are integral in these settings.
// The translation is left out, so operators that differ by a centring share one key.
std::vector<int> rotation_key(const symm_oper_type& op) {
    std::vector<int> r;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) r.push_back(static_cast<int>(op.mat(i, j).numerator));
    return r;
}

// ---- point group and Laue class -------------------------------------------------------------

TEST(StandardSettingsPointGroup, TheTableGeneratorsAgainstCctbx) {
    const settings_guard guard;
    const auto& cases = table_cases();
    ASSERT_EQ(cases.size(), 230u);
    std::map<std::string, int> seen;
    for (const table_case& c : cases) {
        spg_type g;
        rgr::group_constructor_string(c.gens, g);
        // ASSERT leaves the test at the first group that cannot be built, because the steps below
        // need a complete group. The comparisons use EXPECT, so one wrong symbol does not hide
        // those of the other groups.
        ASSERT_FALSE(rgr::err_group) << c.number << " " << rgr::err_group_mess.trimmed();
        identify_crystallographic_point_group(g);
        ASSERT_FALSE(err_std) << c.number << " " << err_std_mess;
        EXPECT_EQ(g.pg, c.pg) << "group " << c.number << " " << c.gens;
        // The Laue class is derived from the symbol in g.pg, so the point group has to be
        // identified first.
        identify_laue_class(g);
        ASSERT_FALSE(err_std) << c.number << " " << err_std_mess;
        EXPECT_EQ(g.laue, c.laue) << "group " << c.number;
        ++seen[g.pg];
    }
    // The 32 point groups, in their fixed settings.
    EXPECT_EQ(seen.size(), 32u);
    // Indexing the map with a symbol it lacks would insert it with a count of 0, so the size is
    // checked before this loop. The next loop asks with count, which leaves the map as it is.
    for (const char* s : {"-4m2", "-6m2", "m-3m", "m-3"}) EXPECT_GT(seen[s], 0) << s;
    for (const char* s : {"-42m", "-62m", "m3m", "m3"}) EXPECT_EQ(seen.count(s), 0u) << s;
}

// Every setting: point group, Laue class, the lattice letter of its
// centrings, a primitive basis that keeps every rotation integral, and the
// axis and sense of every rotation.
TEST(StandardSettingsPointGroup, The612SettingsAgainstCctbx) {
    const settings_guard guard;
    const auto& cases = setting_cases();
    ASSERT_EQ(cases.size(), 612u);
    long rotations = 0;
    for (const setting_case& c : cases) {
        SCOPED_TRACE("setting " + c.row + " " + c.hall);
        spg_type g;
        rgr::group_constructor_string(c.gens, g);
        ASSERT_FALSE(rgr::err_group) << rgr::err_group_mess.trimmed();
        identify_crystallographic_point_group(g);
        identify_laue_class(g);
        ASSERT_FALSE(err_std) << err_std_mess;
        EXPECT_EQ(g.pg, c.pg);
        EXPECT_EQ(g.laue, c.laue);

        // Lattice.
        ASSERT_EQ(g.num_lat + 1, c.nltr);
        std::string letter(1, ' ');
        get_lattice_type(g.num_lat, g.lat_tr, letter);
        EXPECT_FALSE(err_std) << err_std_mess;
        EXPECT_EQ(letter, c.letter);
        get_magnetic_lattice_type(g);
        // The symbol is two characters wide. These groups have no anti-translations, so the second
        // character is a blank, and the expected text needs that blank too.
        EXPECT_EQ(g.shu_lat.view(), c.letter + " ");

        rmat3 p;
        get_p_matrix(g, p);
        ASSERT_FALSE(err_std) << err_std_mess;
        // The primitive cell holds one lattice point, so its volume is the conventional one
        // divided by the number of points: 1/2 for C and 1/4 for F. No absolute value is taken
        // here, so the test also requires a right-handed basis.
        const rational det = ra::rational_simplify(ra::rational_determinant(p));
        // The inner parentheses are needed because the preprocessor does not treat braces as
        // grouping: without them the comma in rational{1, c.nltr} would split the macro argument
        // in two.
        EXPECT_TRUE((det == rational{1, c.nltr})) << ra::rational_text(det);
        rmat3 pinv;
        ra::matinv_rational(p, pinv);
        for (long o = 1; o <= g.multip; ++o) {
            const auto w = cmat_view<rational>(g.op(o).mat).block(1, 3, 1, 3);
            // Expresses the rotation in the primitive basis as inverse(P) W P. A symmetry
            // operation maps the lattice onto itself, so in a basis of that lattice its matrix has
            // integer elements. A basis that spans too sparse or too dense a set of points can
            // still have a plausible look but gives fractions here.
            const auto a = ra::rational_matmul_matmat(pinv, ra::rational_matmul_matmat(w, p));
            EXPECT_TRUE(ra::isinteger_rational_matrix(a)) << "operator " << g.symb_op(o).trimmed();
        }

        // Axes and senses.
        for (long o = 1; o <= g.multip; ++o) {
            const auto key = rotation_key(g.op(o));
            const auto it = c.rot.find(key);
            ASSERT_NE(it, c.rot.end()) << g.symb_op(o).trimmed();
            const rotation_info& info = it->second;
            const auto w = cmat_view<rational>(g.op(o).mat).block(1, 3, 1, 3);
            rvec3 axis;
            // The value 7 marks the axis as untouched: if the search fails, the text "7 7 7" below
            // proves that nothing was written.
            for (long i = 1; i <= 3; ++i) axis(i) = rational{7, 1};
            err_std = false;
            get_rotation_axis(w, axis);
            // The identity and the inversion leave every direction in place or reverse it, so they
            // single out no axis. The search has to refuse them, and the checks of axis, sense and
            // plane below do not apply.
            if (info.type == 1 || info.type == -1) {
                EXPECT_TRUE(err_std);
                EXPECT_EQ(err_std_mess, "Error in Get_Rotation_Axis subroutine. Rank of matrix U is not two");
                EXPECT_EQ(vec_text(axis), "7 7 7");
                continue;
            }
            ++rotations;
            ASSERT_FALSE(err_std) << err_std_mess;
            // cctbx may point the axis the other way; the sense follows it.
            int sign = 0;
            // The components are compared exactly, not up to a factor, so the axis found must have
            // the same length as the one in the fixture. Both flags cannot survive together, as
            // that would need a null axis; if neither does, sign stays 0 and the test stops.
            bool same = true, opposite = true;
            for (int i = 0; i < 3; ++i) {
                same = same && axis(i + 1) == info.ev[i];
                opposite = opposite && axis(i + 1) == -info.ev[i];
            }
            if (same) sign = 1;
            else if (opposite) sign = -1;
            ASSERT_NE(sign, 0) << g.symb_op(o).trimmed() << " axis " << vec_text(axis);
            // The last non-zero component is positive.
            for (long i = 3; i >= 1; --i) {
                if (axis(i).numerator == 0) continue;
                EXPECT_GT(axis(i).numerator, 0);
                break;
            }
            const bool positive = positive_sense_of_rotation(w, axis);
            // Reversing the axis reverses the sense, so the sense of the fixture is multiplied by
            // the sign that relates the two axes. If the fixture has -1 for the axis (0, 0, -1)
            // and the library returns (0, 0, 1), the product is 1 and the sense must be positive.
            // A sense of 0 expects false for either direction.
            EXPECT_EQ(positive, sign * info.sense > 0) << g.symb_op(o).trimmed();

            // Four lattice vectors of the plane the rotation moves: the sum of
            // the powers of the proper rotation annihilates them.
            krsl_text_records::fixed_array2<rational, 3, 4> vperp;
            get_vectors_perpendicular_to_rotation_axis(w, vperp);
            ASSERT_FALSE(err_std) << err_std_mess;
            rmat3 proper;
            // A rotoinversion has determinant -1. Negating its matrix gives the proper rotation
            // about the same axis, and only the powers of a proper rotation add up to a sum that
            // vanishes on the plane.
            const bool rotoinversion = ra::rational_determinant(w) < 0;
            for (long i = 1; i <= 3; ++i)
                for (long j = 1; j <= 3; ++j) proper(i, j) = rotoinversion ? -w(i, j) : w(i, j);
            // Adds the powers of the rotation up to the one that is the identity. Over a full turn
            // the components in the plane cancel and only the axis remains: a fourfold rotation
            // about c gives a matrix with the single element 4 at (3, 3). The sum begins with the
            // first power, and crystallographic orders end at 6, hence the bound.
            rmat3 power = proper, sum = proper;
            for (int k = 2; k <= 6; ++k) {
                const auto next = ra::rational_matmul_matmat(power, proper);
                for (long i = 1; i <= 3; ++i)
                    for (long j = 1; j <= 3; ++j) power(i, j) = next(i, j);
                bool identity = true;
                for (long i = 1; i <= 3; ++i)
                    for (long j = 1; j <= 3; ++j) {
                        // The power is added before the loop can end, so the identity that closes
                        // the cycle is part of the sum. Without that last term the vectors in the
                        // plane would not cancel.
                        sum(i, j) = sum(i, j) + power(i, j);
                        identity = identity && power(i, j) == (i == j ? 1 : 0);
                    }
                if (identity) break;
            }
            const cmat_view<rational> vp(vperp);
            for (long col = 1; col <= 4; ++col) {
                const auto sv = ra::rational_matmul_matvec(sum, vp.col(col));
                EXPECT_TRUE(ra::isnullvector(sv)) << "vector " << vec_text(vp.col(col));
                EXPECT_TRUE(ra::isinteger_rational_vector(vp.col(col)));
                // A null vector would pass the two checks above without being of any use, so it is
                // excluded on its own.
                EXPECT_FALSE(ra::isnullvector(vp.col(col)));
            }
            std::int32_t rank = 0;
            // Takes the first two columns only. Rank 2 means that these two are independent and so
            // span the plane as a pair; four vectors along one line would satisfy the checks in
            // the loop above.
            ra::rational_rank(vp.block(1, 3, 1, 2), rank);
            EXPECT_EQ(rank, 2);
        }
    }
    // Guards against an empty success: if the fixture lines with an axis were missing or were all
    // skipped, the checks inside the loop would hardly run and nothing else would report it.
    EXPECT_GT(rotations, 5000);
}

// The 1651 magnetic space groups of the database, built from their BNS
// operators and lattice vectors: the point group and Laue class are those
// cctbx gives the space group of their BNS number; the magnetic lattice
// letters are those of the BNS symbol (P_c, C_a, F_S, R_I, I_b, ...), except
// that BNS writes P_S for the two triclinic groups, whose anti-translation
// (0, 0, 1/2) the rules name "c"; a primitive basis of the centrings, and
// one of the centrings and anti-translations together, keeps every
// rotation integral.
TEST(StandardSettingsPointGroup, The1651MagneticGroups) {
    const settings_guard guard;
    namespace mag = krsl_magnetic_groups;
    // The environment variable has to be in place before the database is read on the next line.
    // Reading happens only if the tables are not loaded yet, so another test in the same process
    // may already have done it.
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    if (!mag::database_loaded) mag::read_magnetic_data();
    ASSERT_FALSE(mag::err_magg) << mag::err_magg_mess.trimmed();
    std::map<int, const table_case*> family;
    // Maps a space group number to its fixture case. The pointers refer to the list kept inside
    // table_cases, which outlives this test.
    for (const table_case& c : table_cases()) family[std::stoi(c.number)] = &c;
    ASSERT_EQ(family.size(), 230u);
    std::map<std::string, int> letters;
    for (int n = 1; n <= 1651; ++n) {
        const std::string label = mag::spacegroup_label_bns(n).trimmed();
        SCOPED_TRACE(std::to_string(n) + " " + label);
        // The operators and the centring vectors as symbols.
        std::string gens;
        // For these entries the point operator index refers to the table of hexagonal matrices,
        // for the others to the general one. The same index is used for both tables, so a wrong
        // range would pick a different matrix without any error.
        const bool hex = n >= 1231 && n <= 1502;
        for (int j = 1; j <= mag::ops_count(n); ++j) {
            const int k = mag::ops_bns_point_op(j, n);
            rgr::symm_oper_type op;
            rgr::allocate_operator(4, op);
            for (long r = 1; r <= 3; ++r) {
                for (long c = 1; c <= 3; ++c)
                    op.mat(r, c) = rational{hex ? mag::point_op_hex_matrix(k)(r, c) : mag::point_op_matrix(k)(r, c), 1};
                op.mat(r, 4) = rational{mag::ops_bns_trans(j, n)(r), mag::ops_bns_trans_denom(j, n)};
            }
            op.time_inv = mag::ops_bns_timeinv(j, n);
            // The operators are passed on as text, joined by ';', so the group is built through
            // the same string constructor as in the other tests, with time inversion carried by
            // the symbol.
            gens += (gens.empty() ? "" : ";") + rgr::symbol_operator(op).trimmed();
        }
        // The loop starts at the fourth vector; the first three are not turned into generators.
        // Only the translation column is set, so the rest of the operator is what
        // allocate_operator leaves there. The text already holds the operators at this point, so
        // the separator needs no test for an empty string.
        for (int j = 4; j <= mag::lattice_bns_vectors_count(n); ++j) {
            rgr::symm_oper_type op;
            rgr::allocate_operator(4, op);
            for (long r = 1; r <= 3; ++r)
                op.mat(r, 4) = rational{mag::lattice_bns_vectors(j, n)(r), mag::lattice_bns_vectors_denom(j, n)};
            gens += ";" + rgr::symbol_operator(op).trimmed();
        }
        spg_type g;
        rgr::group_constructor_string(gens, g);
        ASSERT_FALSE(rgr::err_group) << rgr::err_group_mess.trimmed();
        identify_crystallographic_point_group(g);
        identify_laue_class(g);
        ASSERT_FALSE(err_std) << err_std_mess;
        const table_case& f = *family.at(mag::nlabelparts_bns(n)(1));
        EXPECT_EQ(g.pg, f.pg);
        EXPECT_EQ(g.laue, f.laue);

        get_magnetic_lattice_type(g);
        EXPECT_FALSE(err_std) << err_std_mess;
        // Takes the expected letters from the label: "C_a..." gives "Ca", while a label without
        // '_' in second place gives its first letter and a blank. The length is tested first so
        // that neither index can run past a short label.
        std::string want = label.substr(0, 1) + (label.size() > 2 && label[1] == '_' ? label.substr(2, 1) : " ");
        if (want == "PS") want = "Pc";
        EXPECT_EQ(g.shu_lat.view(), want);
        ++letters[want];

        rmat3 p;
        for (bool with_alat : {false, true}) {
            get_p_matrix(g, p, with_alat);
            ASSERT_FALSE(err_std) << err_std_mess;
            // With anti-translations included the lattice has more points and the cell shrinks
            // accordingly. A primitive group with one anti-translation has 1 point without them
            // and 2 with them, so the determinant goes from 1 to 1/2. Here the absolute value is
            // compared, so the hand of the basis is left open.
            const std::int64_t points = g.num_lat + 1 + (with_alat ? g.num_alat : 0);
            EXPECT_TRUE((ra::rational_abs(ra::rational_simplify(ra::rational_determinant(p))) == rational{1, points}));
            rmat3 pinv;
            ra::matinv_rational(p, pinv);
            for (long o = 1; o <= g.multip; ++o) {
                const auto w = cmat_view<rational>(g.op(o).mat).block(1, 3, 1, 3);
                EXPECT_TRUE(ra::isinteger_rational_matrix(ra::rational_matmul_matmat(pinv, ra::rational_matmul_matmat(w, p))));
            }
        }
    }
    // Every magnetic lattice of the rules occurs.
    for (const char* l : {"Pa", "Pb", "Pc", "PA", "PB", "PC", "PI", "Aa", "Ab", "AB", "Ca", "Cc", "CA", "Ia", "Ib", "Ic",
                          "FS", "RI"})
        EXPECT_GT(letters[l], 0) << l;
}

TEST(StandardSettingsPointGroup, SmallGroupsAndFailures) {
    const settings_guard guard;
    struct point_case {
        const char* gens;
        const char* pg;
        const char* laue;
    };
    // The identity, the inversion, C2/m (centred: the repeats are passed
    // over), both settings of -6m2, 6mm and 622 (seven twofold operations
    // each), -43m, 432.
    const point_case cases[] = {
        {"x,y,z", "1", "-1"},
        {"-x,-y,-z", "-1", "-1"},
        {"-x,y,-z;-x,-y,-z;x+1/2,y+1/2,z", "2/m", "2/m"},
        {"-y,x-y,-z;-y,-x,z", "-6m2", "6/mmm"},
        {"-y,x-y,-z;y,x,z", "-6m2", "6/mmm"},
        {"x-y,x,z;-y,-x,z", "6mm", "6/mmm"},
        {"x-y,x,z;-y,-x,-z", "622", "6/mmm"},
        {"y,-x,-z;z,x,y;y,x,z", "-43m", "m-3m"},
        {"-y,x,z;z,x,y;y,x,-z", "432", "m-3m"},
        {"-x,-y,z;x,-y,-z;-x,-y,-z;z,x,y", "m-3", "m-3"},
    };
    for (const point_case& c : cases) {
        spg_type g;
        rgr::group_constructor_string(c.gens, g);
        ASSERT_FALSE(rgr::err_group) << c.gens;
        identify_crystallographic_point_group(g);
        identify_laue_class(g);
        EXPECT_FALSE(err_std) << c.gens << " " << err_std_mess;
        EXPECT_EQ(g.pg, c.pg) << c.gens;
        EXPECT_EQ(g.laue, c.laue) << c.gens;
    }

    // Laue classes: trailing blanks do not count, a leading blank matches
    // nothing, the short cubic symbols are read as the long ones.
    struct laue_case {
        const char* pg;
        const char* laue; // "" : refused
    };
    const laue_case lc[] = {{"4mm    ", "4/mmm"}, {" 4mm", ""}, {"-42m", ""}, {"-62m", ""}, {"", ""},
                            {"m3m", "m-3m"},     {"m3", "m-3"}, {"-3m", "-3m"}, {"23", "m-3"}};
    for (const laue_case& c : lc) {
        spg_type g;
        // Only the symbol is filled in, without operators, so the class must come from the text
        // alone. The word "kept" in laue shows whether a refused symbol leaves the field as it
        // was.
        g.pg = c.pg;
        g.laue = "kept";
        err_std = false;
        identify_laue_class(g);
        if (*c.laue == '\0') {
            EXPECT_TRUE(err_std) << c.pg;
            EXPECT_EQ(err_std_mess, "Error in Identify_Laue_Class. Inconsistent crystallographic point group.");
            EXPECT_EQ(g.laue, "kept");
        } else {
            EXPECT_FALSE(err_std) << c.pg;
            EXPECT_EQ(g.laue, c.laue) << c.pg;
        }
    }

    // A rotation block with a fraction on its diagonal.
    rmat3 w = rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    w(1, 1) = rational{1, 2};
    // 99 is no rotation order, so finding it again after the refused call shows that the output
    // was not written.
    std::int32_t n = 99;
    get_rotation_order(w, n);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Get_Rotation_Order. Rotation matrix is not an allowed crystallographic rotation");
    EXPECT_EQ(n, 99);
    // The orders of the five traces.
    const std::pair<rmat3, int> orders[] = {{rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1},
                                            {rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}), 2},
                                            {rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}), 3},
                                            {rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 4},
                                            {rows({{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 6}};
    // The failed call above has left err_std set, so the first pass also shows that a successful
    // call clears it. The traces 3, -1, 0, 1 and 2 belong to the orders 1, 2, 3, 4 and 6 in the
    // order of the list.
    for (const auto& [m, order] : orders) {
        get_rotation_order(m, n);
        EXPECT_FALSE(err_std);
        EXPECT_EQ(n, order);
    }

    // get_rotations: order 3 of a -3 group gives the two threefold
    // rotations (+1) and the two -3 (-1); a determinant that is not an
    // integer stops the search keeping the rows found.
    spg_type g;
    rgr::group_constructor_string("-y,x-y,z;-x,-y,-z", g);
    std::int32_t nso = 0;
    array2<std::int32_t> idd("idd");
    get_rotations(g.op, g.multip, 3, nso, idd);
    EXPECT_FALSE(err_std);
    ASSERT_EQ(nso, 4);
    int plus = 0, minus = 0;
    // The second column of idd holds the determinant, 1 for a rotation and -1 for a rotoinversion.
    // The conditional expression selects the counter itself, so exactly one of the two is raised
    // for each row.
    for (long k = 1; k <= nso; ++k) (idd(k, 2) == 1 ? plus : minus)++;
    EXPECT_EQ(plus, 2);
    EXPECT_EQ(minus, 2);
    // The third operator is a copy of the first with a damaged element. The search is for order 1,
    // so operator 1 is found and recorded before the third one ends the search; one row must
    // therefore remain valid next to the error.
    std::vector<symm_oper_type> ops{g.op(1), g.op(2), g.op(1)};
    ops[2].mat(1, 1) = rational{1, 2}; // determinant 1/2
    get_rotations(ops, 3, 1, nso, idd);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Get_Rotations. Determinant is not an integer.");
    EXPECT_EQ(nso, 1);
    EXPECT_EQ(idd(1, 1), 1);

    // More representatives than the group can hold.
    spg_type bad;
    rgr::group_constructor_string("-y,x,z", bad);
    bad.num_lat = 1; // claims a centring it does not have: room for 2 of 4
    identify_crystallographic_point_group(bad);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Get_Crystallographic_Point_Group. nRepSymOp > numops");
    // The failed identification must not leave a partial or guessed symbol behind.
    EXPECT_TRUE(bad.pg.empty());
}

// ---- lattice letters -------------------------------------------------------------------------

TEST(StandardSettingsLattice, LettersOfCentringLists) {
    const settings_guard guard;
    struct lattice_case {
        const char* vectors;
        const char* letter;
        const char* message; // "" : none
    };
    const char* const too_many = "Error in Get_Lattice_Type. Number of centring vectors > 3.";
    const char* const unknown = "Error in Get_Lattice_Type. Unable to identify lattice type.";
    const lattice_case cases[] = {
        {"", "P", ""},
        {"1 0 0", "P", ""},
        {"1/2 1/2 1/2", "I", ""},
        {"0 1/2 1/2; 1/2 0 1/2; 1/2 1/2 0", "F", ""},
        {"0 1/2 1/2; 1/2 1/2 0", "F", ""},
        {"2/3 1/3 1/3; 1/3 2/3 2/3", "R", ""},
        {"1/3 2/3 1/3; 2/3 1/3 2/3", "S", ""},
        {"2/3 1/3 0; 1/3 2/3 0", "H", ""},
        {"0 1/2 1/2", "A", ""},
        {"1/2 0 1/2", "B", ""},
        // A lattice vector among the centrings is no centring.
        {"1/2 1/2 0; 0 0 1", "C", ""},
        {"0 0 1; 1/2 1/2 0; 1 1 0", "C", ""},
        {"1/2 0 0; 0 1/2 0; 0 0 1/2; 1/2 1/2 1/2", "Z", too_many},
        {"1/4 0 0", "Z", unknown},
        {"-1/2 1/2 1/2", "Z", unknown},
    };
    for (const lattice_case& c : cases) {
        const array2<rational> v = columns(c.vectors);
        std::string letter(1, ' ');
        err_std = false;
        // The text "none" replaces the message of the case before, so a case that fails without
        // writing its own message cannot pass on an old one.
        err_std_mess = "none";
        get_lattice_type(static_cast<std::int32_t>(v.size(2)), v, letter);
        EXPECT_EQ(letter, c.letter) << c.vectors;
        EXPECT_EQ(err_std, *c.message != '\0') << c.vectors;
        if (*c.message) { EXPECT_EQ(err_std_mess, c.message) << c.vectors; }
    }
}

// The centrings of a superspace group have a component per coordinate: the
// letter is that of their first three (the space) components, a centring
// along the extra coordinates alone being no centring of the lattice.
TEST(StandardSettingsLattice, LettersOfSuperspaceCentrings) {
    const settings_guard guard;
    // Each inner list is one centring vector, so the data are written column by column. All
    // vectors of a case have the same number of components, because the first one sets the number
    // of rows below.
    struct row_case {
        std::vector<std::vector<rational>> cols;
        const char* letter;
        bool fails;
    };
    const rational h{1, 2}, z{0, 1};
    const row_case cases[] = {
        {{{h, h, z, z}, {z, z, z, h}}, "C", false},
        {{{z, z, z, h}}, "P", false},
        {{{h, h, h, h}}, "I", false},
        {{{h, h, z, z, h}, {z, z, z, h, z}, {h, h, z, h, h}}, "C", false},
        {{{rational{1, 4}, z, z, h}}, "Z", true},
    };
    for (const row_case& c : cases) {
        const long rows = static_cast<long>(c.cols.front().size());
        array2<rational> v("v", 1, rows, 1, static_cast<long>(c.cols.size()), z);
        for (std::size_t j = 0; j < c.cols.size(); ++j)
            for (long i = 1; i <= rows; ++i) v(i, static_cast<long>(j) + 1) = c.cols[j][static_cast<std::size_t>(i - 1)];
        std::string letter(1, ' ');
        err_std = false;
        get_lattice_type(static_cast<std::int32_t>(c.cols.size()), v, letter);
        EXPECT_EQ(letter, c.letter) << cols_text(v);
        EXPECT_EQ(err_std, c.fails) << cols_text(v) << " " << err_std_mess;
    }
}

TEST(StandardSettingsLattice, LettersOfTransformations) {
    const settings_guard guard;
    struct m_case {
        rmat3 m;
        const char* letter;
        const char* message;
    };
    rmat3 half = rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    // The determinant becomes 1/2. The size of the determinant of M is the number of lattice
    // points in the new cell, 1, 2, 2, 3 and 4 for the accepted cases below, and half a point is
    // not possible.
    half(3, 3) = rational{1, 2};
    const m_case cases[] = {
        {rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), "P", ""},
        // C: columns of the inverse (1/2,-1/2,0), (1/2,1/2,0), (0,0,1).
        {rows({{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}), "C", ""},
        // The same cell with the hand changed (det M = -2): still C.
        {rows({{-1, 1, 0}, {1, 1, 0}, {0, 0, 1}}), "C", ""},
        // Rhombohedral primitive basis to the hexagonal obverse cell.
        {rows({{1, 0, 1}, {-1, 1, 1}, {0, -1, 1}}), "R", ""},
        // Primitive to the conventional F cell.
        {rows({{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}), "F", ""},
        {half, "x", "Error in Get_Lattice_Type_from_M. Inverse of the determinant is not integer"},
        {rows({{1, 1, 0}, {1, 1, 0}, {0, 0, 1}}), "x",
         "Error in Get_Lattice_Type_from_M. The transformation matrix is singular"},
    };
    for (const m_case& c : cases) {
        // The "x" is no lattice letter. In the two refused cases it must still be there, which
        // shows that the output is only written on success.
        std::string letter = "x";
        // Starting from true shows that the function clears the flag itself. Starting from false
        // would let a call pass that never touches it.
        err_std = true;
        get_lattice_type_from_m(c.m, letter);
        EXPECT_EQ(letter, c.letter) << cols_text(c.m);
        EXPECT_EQ(err_std, *c.message != '\0') << cols_text(c.m);
        if (*c.message) { EXPECT_EQ(err_std_mess, c.message); }
    }
    std::string letter = " ";
    EXPECT_EQ(console_of([&] { get_lattice_type_from_m(cases[0].m, letter, true); }),
              "         => Standard lattice is primitive \n");
    // The printed text is checked for the rhombohedral case, picked by its position in the list.
    // The three lattice points come from the determinant 3 of that matrix, so reordering the cases
    // above would change what is expected here.
    EXPECT_EQ(console_of([&] { get_lattice_type_from_m(cases[3].m, letter, true); }),
              "         => Standard lattice is non primitive. 3 lattice points in the unit cell\n"
              "            Lattice type: R\n");
}

TEST(StandardSettingsLattice, MagneticLattices) {
    const settings_guard guard;
    struct mag_case {
        const char* lat;
        const char* alat;
        const char* shu;
        const char* message;
    };
    const char* const unknown = "Error in Get_Magnetic_Lattice_Type. Unable to identify lattice type.";
    // Anti-translations that differ by a centring describe the same lattice and must give the same
    // letters: (1/2, 0, 0) plus the C centring (1/2, 1/2, 0) is (0, 1/2, 0) up to a lattice
    // vector, so both give "Ca". When the second letter cannot be found it becomes Z, while the
    // first one stays.
    const mag_case cases[] = {
        {"", "", "P ", ""},
        {"", "0 0 1/2", "Pc", ""},
        {"", "1/2 1/2 1/2", "PI", ""},
        {"1/2 1/2 0", "1/2 0 0", "Ca", ""},
        {"1/2 1/2 0", "0 1/2 0", "Ca", ""},
        {"1/2 1/2 0", "0 0 1/2", "Cc", ""},
        {"1/2 1/2 0", "1/2 1/2 1/2", "Cc", ""},
        {"0 1/2 1/2; 1/2 0 1/2; 1/2 1/2 0", "1/2 1/2 1/2", "FS", ""},
        {"2/3 1/3 1/3; 1/3 2/3 2/3", "0 0 1/2", "RI", ""},
        {"1/2 1/2 1/2", "0 0 1/2", "Ic", ""},
        {"1/2 0 1/2", "1/2 0 0", "BZ", unknown},
        {"", "1/4 0 0", "PZ", unknown},
        {"", "1/2 0 0; 0 1/2 0", "PZ",
         "Error in Get_Magnetic_Lattice_Type. Primitive lattice with more than one anti-translation."},
    };
    for (const mag_case& c : cases) {
        spg_type g;
        // The record gets lattice vectors and their counts but no operators. The counts are taken
        // from the matrices, since an empty text must give 0 vectors and not a null one.
        g.lat_tr = columns(c.lat);
        g.num_lat = static_cast<std::int32_t>(g.lat_tr.size(2));
        g.alat_tr = columns(c.alat);
        g.num_alat = static_cast<std::int32_t>(g.alat_tr.size(2));
        err_std = true;
        get_magnetic_lattice_type(g);
        EXPECT_EQ(g.shu_lat.view(), std::string(c.shu)) << c.lat << " | " << c.alat;
        EXPECT_EQ(err_std, *c.message != '\0') << c.lat << " | " << c.alat;
        if (*c.message) { EXPECT_EQ(err_std_mess, c.message); }
    }
}

// ---- primitive basis ---------------------------------------------------------------------------

TEST(StandardSettingsBasis, PrimitiveBasesOfCentredCells) {
    const settings_guard guard;
    struct p_case {
        const char* gens;
        const char* p; // columns
    };
    const p_case cases[] = {
        {"x,y,z", "1 0 0; 0 1 0; 0 0 1"},
        {"-x,-y,z;x+1/2,y+1/2,z+1/2", "-1/2 -1/2 -1/2; 1/2 1/2 -1/2; 1/2 -1/2 1/2"},
        {"-x,-y,z;x,y+1/2,z+1/2;x+1/2,y,z+1/2", "0 -1/2 -1/2; 0 1/2 -1/2; 1/2 0 1/2"},
        {"-x,-y,z;x+1/2,y+1/2,z", "-1/2 -1/2 0; 1/2 -1/2 0; 0 0 1"},
    };
    for (const p_case& c : cases) {
        spg_type g;
        rgr::group_constructor_string(c.gens, g);
        ASSERT_FALSE(rgr::err_group) << c.gens;
        rmat3 p;
        err_std = true;
        get_p_matrix(g, p);
        EXPECT_FALSE(err_std) << c.gens << " " << err_std_mess;
        EXPECT_EQ(cols_text(p), c.p) << c.gens;
    }

    spg_type c2;
    rgr::group_constructor_string("-x,-y,z;x+1/2,y+1/2,z", c2);
    rmat3 p;
    // The third argument leaves anti-translations out and the fourth turns the printing on. The
    // printed transformation lists the columns of P: the first, (-1/2, -1/2, 0), appears as
    // -a/2-b/2.
    EXPECT_EQ(console_of([&] { get_p_matrix(c2, p, false, true); }),
              "         => Constructing (P,0) matrix....\n"
              "            This matrix transforms the original basis in a primitive basis\n"
              "            Original setting --> Primitive setting transformation: -a/2-b/2,a/2-b/2,c;0,0,0\n");
    spg_type p1;
    rgr::group_constructor_string("x,y,z", p1);
    EXPECT_EQ(console_of([&] { get_p_matrix(p1, p, false, true); }),
              "         => Constructing (P,0) matrix....\n"
              "            This matrix transforms the original basis in a primitive basis\n"
              "            The basis is already primitive\n");

    // A translation (1/3, 0, 0) spans no cell of half the volume.
    spg_type odd;
    // The record has no operators, so the search is given nothing but the one centring vector.
    odd.multip = 0;
    odd.lat_tr = columns("1/3 0 0");
    odd.num_lat = 1;
    get_p_matrix(odd, p);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Get_P_Matrix subroutine. A primitive basis cannot be found");

    // Superspace centrings: the lattice points are the distinct
    // three-dimensional parts, not the count of the record (a null part and
    // a repeated one add none), with anti-translations when asked for.
    struct ss_case {
        const char* lat;
        const char* alat;
        bool with_alat;
        const char* p;
    };
    // In the first case the record counts three centrings, but their first three components are
    // (1/2, 1/2, 0), a null vector and (1/2, 1/2, 0) again. Two distinct points remain, so the
    // cell has half the volume, not a quarter. The last two cases share their vectors and differ
    // only in the flag, which decides between the C basis and the unchanged one.
    const ss_case ss_cases[] = {
        {"1/2 1/2 0 0; 0 0 0 1/2; 1/2 1/2 0 1/2", "", false, "-1/2 -1/2 0; 1/2 -1/2 0; 0 0 1"},
        {"1/2 1/2 0 0; 1/2 1/2 0 1/2", "", false, "-1/2 -1/2 0; 1/2 -1/2 0; 0 0 1"},
        {"1/2 1/2 1/2 1/2; 0 0 0 1/2; 1/2 1/2 1/2 0; 1 0 0 0", "", false,
         "-1/2 -1/2 -1/2; 1/2 1/2 -1/2; 1/2 -1/2 1/2"},
        {"0 0 0 1/2", "1/2 1/2 0 1/2; 1/2 1/2 0 0", true, "-1/2 -1/2 0; 1/2 -1/2 0; 0 0 1"},
        {"0 0 0 1/2", "1/2 1/2 0 1/2; 1/2 1/2 0 0", false, "1 0 0; 0 1 0; 0 0 1"},
    };
    for (const ss_case& c : ss_cases) {
        spg_type g;
        g.multip = 0;
        g.lat_tr = columns(c.lat);
        g.num_lat = static_cast<std::int32_t>(g.lat_tr.size(2));
        if (*c.alat) {
            g.alat_tr = columns(c.alat);
            g.num_alat = static_cast<std::int32_t>(g.alat_tr.size(2));
        }
        err_std = true;
        get_p_matrix(g, p, c.with_alat);
        EXPECT_FALSE(err_std) << c.lat << " | " << c.alat << ": " << err_std_mess;
        EXPECT_EQ(cols_text(p), c.p) << c.lat << " | " << c.alat;
    }

    // Anti-translations count only when asked for.
    spg_type mag;
    // The last field of the second generator, -1, is the time inversion, so the half translation
    // along c becomes an anti-translation and not a centring.
    rgr::group_constructor_string("-x,-y,z;x,y,z+1/2,-1", mag);
    ASSERT_FALSE(rgr::err_group);
    ASSERT_EQ(mag.num_alat, 1);
    get_p_matrix(mag, p);
    EXPECT_EQ(cols_text(p), "1 0 0; 0 1 0; 0 0 1");
    get_p_matrix(mag, p, true);
    EXPECT_FALSE(err_std);
    EXPECT_TRUE((ra::rational_simplify(ra::rational_determinant(p)) == rational{1, 2}));
}

// ---- axes and vectors ---------------------------------------------------------------------------

TEST(StandardSettingsAxes, TextbookRotations) {
    const settings_guard guard;
    struct axis_case {
        rmat3 w;
        const char* axis;
        bool positive;
    };
    // Improper matrices are judged by their proper part. The sixth matrix is the fifth with all
    // signs changed, and it has the same axis and sense. A rotation and its inverse share the axis
    // and differ in sense, as the first two show. Half turns and mirrors have no sense of their
    // own and are expected as false.
    const axis_case cases[] = {
        {rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), "0 0 1", true},
        {rows({{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}), "0 0 1", false},
        {rows({{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}), "0 1 0", false},
        {rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}), "0 0 1", true},
        {rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}), "1 1 1", true},
        {rows({{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}), "1 1 1", true},
        {rows({{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}), "1 0 0", true},
        {rows({{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}), "1 0 0", false},
        {rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}), "1 1 0", false},
        {rows({{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}), "-1 1 0", false},
    };
    for (const axis_case& c : cases) {
        rvec3 axis;
        err_std = false;
        get_rotation_axis(c.w, axis);
        EXPECT_FALSE(err_std) << cols_text(c.w) << " " << err_std_mess;
        EXPECT_EQ(vec_text(axis), c.axis) << cols_text(c.w);
        EXPECT_EQ(positive_sense_of_rotation(c.w, axis), c.positive) << cols_text(c.w);
    }

    // Failures keep the axis and the vectors as they were.
    struct fail_case {
        rmat3 w;
        const char* axis_message;
        const char* vperp_message;
    };
    // The identity and the inversion have an acceptable determinant and fail later, at the rank.
    // The last matrix has determinant 2 and is refused before that, so its message names the
    // determinant.
    const fail_case fails[] = {
        {rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), "Error in Get_Rotation_Axis subroutine. Rank of matrix U is not two",
         "Error in Get_Vectors_Perpendicular_To_Rotation_Axis subroutine. Rank of matrix U is not one"},
        {rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}),
         "Error in Get_Rotation_Axis subroutine. Rank of matrix U is not two",
         "Error in Get_Vectors_Perpendicular_To_Rotation_Axis subroutine. Rank of matrix U is not one"},
        {rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), "Error in Get_Rotation_Axis subroutine. Determinant is not +-1",
         "Error in Get_Vectors_Perpendicular_To_Rotation_Axis subroutine. Determinant is not +-1"},
    };
    for (const fail_case& c : fails) {
        rvec3 axis;
        for (long i = 1; i <= 3; ++i) axis(i) = rational{5, 1};
        err_std = false;
        get_rotation_axis(c.w, axis);
        EXPECT_TRUE(err_std);
        EXPECT_EQ(err_std_mess, c.axis_message);
        EXPECT_EQ(vec_text(axis), "5 5 5");
        krsl_text_records::fixed_array2<rational, 3, 4> vperp;
        // The value 5 fills all twelve elements, so the text compared below would reveal a partial
        // write by a refused call.
        vperp.fill(rational{5, 1});
        err_std = false;
        get_vectors_perpendicular_to_rotation_axis(c.w, vperp);
        EXPECT_TRUE(err_std);
        EXPECT_EQ(err_std_mess, c.vperp_message);
        EXPECT_EQ(cols_text(vperp), "5 5 5; 5 5 5; 5 5 5; 5 5 5");
    }

    // The hexagonal threefold rotation: S has the third row (0, 0, 3) only,
    // and the vectors of the plane are a, b, a + b, a - b.
    const rmat3 three = rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}});
    rmat3 s;
    get_s_matrix(three, s);
    // The matrix is transposed because cols_text lists columns; this way the text shows the rows
    // of S. For this rotation the sum of W, its square and the identity cancels in the plane and
    // leaves 3 on the axis.
    EXPECT_EQ(cols_text(cmat_view<rational>(s).transposed()), "0 0 0; 0 0 0; 0 0 3");
    krsl_text_records::fixed_array2<rational, 3, 4> vperp;
    err_std = false;
    get_vectors_perpendicular_to_rotation_axis(three, vperp);
    EXPECT_FALSE(err_std);
    EXPECT_EQ(cols_text(vperp), "1 0 0; 0 1 0; 1 1 0; 1 -1 0");
    // A twofold axis along [1 1 0]: u = (1, -1, 0)-like, one zero element.
    get_vectors_perpendicular_to_rotation_axis(rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}), vperp);
    EXPECT_FALSE(err_std);
    // The plane is x + y = 0. The last two columns combine the first two: (1, -1, 0) + (0, 0, 1) =
    // (1, -1, 1) and (1, -1, 0) - (0, 0, 1) = (1, -1, -1).
    EXPECT_EQ(cols_text(vperp), "0 0 1; 1 -1 0; 1 -1 1; 1 -1 -1");
    // The threefold along the body diagonal: no zero element.
    get_vectors_perpendicular_to_rotation_axis(rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}), vperp);
    // The plane is x + y + z = 0, so the components of each column add up to 0.
    EXPECT_EQ(cols_text(vperp), "1 0 -1; 0 1 -1; 1 1 -2; 1 -1 0");
}

// Rotations in sheared bases, where the four vectors of the equation of
// the plane span no cell of the lattice plane: for the twofold no pair of
// them is a basis of the plane, for the fourfold and sixfold none is one
// with its image.  The vectors returned, and the pair the quasi-standard
// basis takes from them, must span the plane lattice (their cross product
// the primitive normal u of the plane, up to sign); a supercell there gives
// a cell whose centring has no lattice letter.
TEST(StandardSettingsAxes, PerpendicularVectorsSpanTheLatticePlaneInShearedBases) {
    const settings_guard guard;
    struct sheared_case {
        const char* what;
        rmat3 w;
        std::array<std::int64_t, 3> normal; // u . x = 0 on the plane, primitive
    };
    // The normal is the row vector that the proper rotation leaves unchanged. For the twofold case
    // the identity plus W has the single non-zero row (4, 2, 8), and removing the common factor 2
    // gives (2, 1, 4).
    const sheared_case cases[] = {
        {"twofold", rows({{-1, 0, 0}, {4, 1, 8}, {0, 0, -1}}), {2, 1, 4}},
        {"fourfold", rows({{-5, -2, 0}, {13, 5, 0}, {0, 0, 1}}), {0, 0, 1}},
        {"-4", rows({{5, 2, 0}, {-13, -5, 0}, {0, 0, -1}}), {0, 0, 1}},
        {"sixfold", rows({{3, -1, 2}, {6, -2, 3}, {-2, 1, 1}}), {-3, 2, 3}},
    };
    // Works on numerators alone, which is exact only for integral vectors.
    auto cross = [](cvec_view<rational> x, cvec_view<rational> y) {
        return std::array<std::int64_t, 3>{(x(2) * y(3) - x(3) * y(2)).numerator, (x(3) * y(1) - x(1) * y(3)).numerator,
                                           (x(1) * y(2) - x(2) * y(1)).numerator};
    };
    // Two vectors form a basis of the plane lattice exactly when their cross product is the
    // primitive normal or its negative. A pair that spans a larger cell gives a multiple: (1, 0,
    // 0) and (0, 2, 0) give (0, 0, 2) instead of (0, 0, 1).
    auto spans = [](const std::array<std::int64_t, 3>& c, const std::array<std::int64_t, 3>& n) {
        return c == n || c == std::array<std::int64_t, 3>{-n[0], -n[1], -n[2]};
    };
    for (const sheared_case& c : cases) {
        SCOPED_TRACE(c.what);
        krsl_text_records::fixed_array2<rational, 3, 4> vperp;
        err_std = false;
        get_vectors_perpendicular_to_rotation_axis(c.w, vperp);
        ASSERT_FALSE(err_std) << err_std_mess;
        const cmat_view<rational> v(vperp);
        for (long k = 1; k <= 4; ++k) {
            long dot = 0;
            for (long i = 1; i <= 3; ++i) {
                EXPECT_EQ(v(i, k).denominator, 1);
                dot += v(i, k).numerator * c.normal[i - 1];
            }
            EXPECT_EQ(dot, 0) << "column " << k << ": " << cols_text(v);
        }
        rvec3 bz, bx, by;
        // The axis has to be known before the basis is built, since get_pseudo_standard_base
        // receives bz together with the four vectors and returns bx and by.
        get_rotation_axis(c.w, bz);
        ASSERT_FALSE(err_std) << err_std_mess;
        get_pseudo_standard_base(c.w, vperp, bz, bx, by);
        ASSERT_FALSE(err_std) << err_std_mess;
        EXPECT_TRUE(spans(cross(bx, by), c.normal)) << "bx " << vec_text(bx) << ", by " << vec_text(by) << " of "
                                                    << cols_text(v);
    }
}

TEST(StandardSettingsAxes, SmallestIntegralVectorsAndHandedness) {
    const settings_guard guard;
    struct v_case {
        const char* in;
        const char* out;
    };
    // Denominators are cleared first and a common factor is removed afterwards: (1/2, 1/3, 1/4)
    // times 12 is (6, 4, 3), and (202, 303, 0) divided by 101 is (2, 3, 0). The direction is kept,
    // so (-101/7, 0, 0) becomes (-1, 0, 0) and not (1, 0, 0).
    const v_case cases[] = {
        {"0 6 -9", "0 2 -3"},
        {"1/2 0 1/3", "3 0 2"},
        {"1/2 1/3 1/4", "6 4 3"},
        {"4 0 -6", "2 0 -3"},
        // A common factor above the small primes goes too.
        {"202 303 0", "2 3 0"},
        {"-101/7 0 0", "-1 0 0"},
        {"2/4 6/4 0", "1 3 0"},
    };
    for (const v_case& c : cases) {
        array2<rational> v = columns(c.in);
        err_std = false;
        // The function works in place through a view of the column, so the result is read from the
        // same array.
        smallest_integral_vector(mat_view<rational>(v).col(1));
        EXPECT_FALSE(err_std) << c.in;
        EXPECT_EQ(vec_text(cmat_view<rational>(v).col(1)), c.out) << c.in;
    }
    // A vector of zeros has no direction: refused, left as it is.
    array2<rational> zero = columns("0 0 0");
    err_std = false;
    smallest_integral_vector(mat_view<rational>(zero).col(1));
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Smallest_Integral_Vector. The vector is null");
    EXPECT_EQ(vec_text(cmat_view<rational>(zero).col(1)), "0 0 0");

    array2<rational> a = columns("1 0 0; 0 1 0; 0 0 -1");
    // The basis has determinant -1. The hand is changed by exchanging the first two columns, not
    // by reversing a vector, so the third column keeps its sign. The second basis below is
    // right-handed already and must come back unchanged.
    set_right_handedness(a);
    EXPECT_EQ(cols_text(a), "0 1 0; 1 0 0; 0 0 -1");
    EXPECT_TRUE(ra::rational_determinant(a) == 1);
    array2<rational> b = columns("1 0 0; 0 1 0; 0 0 1");
    set_right_handedness(b);
    EXPECT_EQ(cols_text(b), "1 0 0; 0 1 0; 0 0 1");
}

} // namespace
