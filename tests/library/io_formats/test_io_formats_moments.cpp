// Symmetry constraints: refinement codes from a constraint matrix
// (get_refinement_codes), the moment of a site (get_moment_ctr) and the
// moment from a test vector (get_moment_ctr_wigner).  The reference for the
// sites is the database: every Wyckoff site of a table of groups (each
// magnetic type in each crystal system) carries the matrix that gives its
// allowed moments, whose rank is the number of free components.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "eispack/KRSL_EisPack.h"
#include "library/io_formats/io_formats_support.h"

namespace {

namespace iof = krsl_io_formats;
namespace mag = krsl_magnetic_groups;
namespace symm = krsl_crystallographic_symmetry;
namespace ktr = krsl_text_records;
using io_test::scoped_groups;
using krsl_math_3d::vec3_sp;
using ktr::array1;
using ktr::array2;
using status = iof::constraint_status;

struct codes_result {
    status st;
    int nfree = 0;
    std::vector<std::string> names;
    std::vector<float> mult, values;
};

codes_result codes_of(const std::vector<std::vector<double>>& m, const std::vector<float>& val) {
    const int n = static_cast<int>(val.size());
    array2<double> a("a", 1, n, 1, n);
    array1<float> v("v", 1, n), mult("mult", 1, n), out("out", 1, n);
    for (int i = 1; i <= n; ++i) {
        v(i) = val[static_cast<std::size_t>(i - 1)];
        for (int j = 1; j <= n; ++j) a(i, j) = m[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    }
    std::vector<std::string> names(static_cast<std::size_t>(n), std::string(1, ' '));
    codes_result r;
    r.st = iof::get_refinement_codes(n, v, a, r.nfree, mult, ktr::text_array_view(names.data(), n), out);
    r.names = names;
    for (int i = 1; i <= n; ++i) {
        r.mult.push_back(mult(i));
        r.values.push_back(out(i));
    }
    return r;
}

// The projector onto the span of the columns given (orthogonal).
std::vector<std::vector<double>> projector(const std::vector<std::vector<double>>& basis) {
    // Gram-Schmidt, then the sum of the outer products.
    std::vector<std::vector<double>> q;
    for (auto v : basis) {
        for (const auto& u : q) {
            double d = 0;
            for (int i = 0; i < 3; ++i) d += v[i] * u[i];
            for (int i = 0; i < 3; ++i) v[i] -= d * u[i];
        }
        const double nv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (double& x : v) x /= nv;
        q.push_back(v);
    }
    std::vector<std::vector<double>> p(3, std::vector<double>(3, 0.0));
    for (const auto& u : q)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) p[i][j] += u[i] * u[j];
    return p;
}

void expect_floats(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1.0e-5f) << what << " " << i;
}

TEST(IoFormatsRefinementCodes, CasesOfTheDerivation) {
    const std::vector<std::vector<double>> identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const struct {
        const char* what;
        std::vector<std::vector<double>> m;
        std::vector<float> val;
        int nfree;
        std::vector<std::string> names;
        std::vector<float> mult, values;
    } cases[] = {
        {"zero matrix", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {1, 2, 3}, 0, {"0", "0", "0"}, {0, 0, 0}, {0, 0, 0}},
        {"identity", identity, {1, 2, 3}, 3, {"a", "b", "c"}, {1, 1, 1}, {1, 2, 3}},
        // Equal or opposite values that symmetry leaves independent stay
        // independent parameters.
        {"identity, equal values", identity, {0.5f, 0.5f, -0.5f}, 3, {"a", "b", "c"}, {1, 1, 1}, {0.5f, 0.5f, -0.5f}},
        {"identity, zero values", identity, {0, 2, 0}, 3, {"a", "b", "c"}, {1, 1, 1}, {0, 2, 0}},
        {"line (1,1,0)", projector({{1, 1, 0}}), {0.7f, 0.7f, 0}, 1, {"a", "a", "0"}, {1, 1, 0}, {0.7f, 0.7f, 0}},
        {"line (2,1,0)", projector({{2, 1, 0}}), {2, 1, 0}, 1, {"a", "a", "0"}, {2, 1, 0}, {2, 1, 0}},
        {"line (-1,2,0)", projector({{-1, 2, 0}}), {-1, 2, 0}, 1, {"a", "a", "0"}, {1, -2, 0}, {-1, 2, 0}},
        // A zero start is still a refinable parameter.
        {"line, zero values", projector({{2, 1, 0}}), {0, 0, 0}, 1, {"a", "a", "0"}, {2, 1, 0}, {0, 0, 0}},
        // The ratio 2 of the plane's first two components is expressed.
        {"plane (2,1,0),(0,0,1)", projector({{2, 1, 0}, {0, 0, 1}}), {1.0f, 0.5f, 0.3f}, 2, {"a", "a", "b"},
         {2, 1, 1}, {1.0f, 0.5f, 0.3f}},
        // An oblique projector (the average of a site group in a hexagonal
        // lattice is not symmetric).
        {"oblique", {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0.4f, 0.4f, -0.2f}, 2, {"a", "a", "b"}, {1, 1, 1},
         {0.4f, 0.4f, -0.2f}},
    };
    for (const auto& c : cases) {
        const codes_result r = codes_of(c.m, c.val);
        EXPECT_EQ(r.st, status::done) << c.what;
        EXPECT_EQ(r.nfree, c.nfree) << c.what;
        EXPECT_EQ(r.names, c.names) << c.what;
        expect_floats(r.mult, c.mult, c.what);
        expect_floats(r.values, c.values, c.what);
    }
}

TEST(IoFormatsRefinementCodes, RelationsOneCodeCannotSayAndSolverFailures) {
    // The plane of (1,1,0) and (0,1,1): the second component would follow
    // both parameters.
    const codes_result plane = codes_of(projector({{1, 1, 0}, {0, 1, 1}}), {1.0f, 1.5f, 0.5f});
    EXPECT_EQ(plane.st, status::not_expressible);
    EXPECT_EQ(plane.nfree, 0);
    EXPECT_EQ(plane.names, (std::vector<std::string>{"0", "0", "0"}));
    expect_floats(plane.mult, {0, 0, 0}, "plane");
    expect_floats(plane.values, {1.0f, 1.5f, 0.5f}, "plane");
    // A matrix on which the QR iteration cannot converge.
    const bool err = krsl_eispack::err_eispack;
    const auto mess = krsl_eispack::err_eispack_mess;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const codes_result bad = codes_of({{nan, 1, 2, 5}, {1, 2, 3, 6}, {4, 1, 3, 7}, {0, 0, 0, 9}}, {1, 2, 3, 4});
    EXPECT_EQ(bad.st, status::solver_failed);
    EXPECT_EQ(bad.nfree, 0);
    EXPECT_TRUE(krsl_eispack::err_eispack);
    EXPECT_EQ(krsl_eispack::err_eispack_mess.trimmed(), " RG_ORT: Error return from HQR2");
    expect_floats(bad.values, {1, 2, 3, 4}, "solver");
    krsl_eispack::err_eispack = err;
    krsl_eispack::err_eispack_mess = mess;
    // 26 parameters: every letter.
    std::vector<std::vector<double>> big(26, std::vector<double>(26, 0.0));
    std::vector<float> val(26);
    for (int i = 0; i < 26; ++i) big[i][i] = 1.0, val[i] = static_cast<float>(i);
    const codes_result all = codes_of(big, val);
    EXPECT_EQ(all.nfree, 26);
    EXPECT_EQ(all.names[25], "z");
    // 27 free directions: no letter is left for the last; refused, nothing
    // named beyond the alphabet.
    std::vector<std::vector<double>> bigger(27, std::vector<double>(27, 0.0));
    std::vector<float> val27(27);
    for (int i = 0; i < 27; ++i) bigger[i][i] = 1.0, val27[i] = static_cast<float>(i + 1);
    const codes_result over = codes_of(bigger, val27);
    EXPECT_EQ(over.st, status::too_many_parameters);
    EXPECT_EQ(over.nfree, 0);
    EXPECT_EQ(over.names, std::vector<std::string>(27, "0"));
    expect_floats(over.values, val27, "27 directions");
}

// A group of two operators at the origin: the identity and (rot, moment
// matrix), in a primitive lattice.
symm::magnetic_space_group_type two_operator_group(const krsl_math_3d::mat3_i& rot, const krsl_math_3d::mat3_i& mom,
                                                   float phase) {
    symm::magnetic_space_group_type g;
    iof::reset_magnetic_group(g);
    g.magnetic_type = phase < 0.0f ? 3 : 1;
    g.lattice_type = "P";
    g.centring_count = 1;
    g.centring_vectors.allocate(1, 3, 1, 1, 0.0f);
    g.multiplicity = 2;
    g.reduced_count = 2;
    g.centring_code = 1;
    g.operators.allocate(1, 2);
    g.moment_operators.allocate(1, 2);
    g.operator_symbols.allocate(1, 2);
    g.moment_operator_symbols.allocate(1, 2);
    const krsl_math_3d::mat3_i one{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) {
            g.operators(1).rot(i, j) = one(i, j);
            g.moment_operators(1).rotation(i, j) = one(i, j);
            g.operators(2).rot(i, j) = rot(i, j);
            g.moment_operators(2).rotation(i, j) = mom(i, j);
        }
    g.operators(1).tr.fill(0.0f);
    g.operators(2).tr.fill(0.0f);
    g.moment_operators(1).phase = 1.0f;
    g.moment_operators(2).phase = phase;
    return g;
}

// The two-fold axis along [1,2,0] of a hexagonal lattice.
const krsl_math_3d::mat3_i two_120{{-1, 1, 0}, {0, 1, 0}, {0, 0, -1}};
// 2' along c: moments in the plane perpendicular to c.
const krsl_math_3d::mat3_i two_z{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
const krsl_math_3d::mat3_i two_z_moment{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};

struct moment_case {
    vec3_sp moment, codes;
    int maxcode;
    status st;
};

moment_case run_moment(const symm::magnetic_space_group_type& g, const vec3_sp& x, vec3_sp moment, vec3_sp codes,
                       int maxcode, const vec3_sp& side) {
    moment_case r;
    r.st = iof::get_moment_ctr(x, moment, g, maxcode, codes, side);
    r.moment = moment;
    r.codes = codes;
    r.maxcode = maxcode;
    return r;
}

void expect_vec(const vec3_sp& got, std::array<float, 3> want, const char* what, float tol = 1.0e-5f) {
    for (long i = 1; i <= 3; ++i) EXPECT_NEAR(got(i), want[static_cast<std::size_t>(i - 1)], tol) << what << " " << i;
}

TEST(IoFormatsMomentConstraints, CasesOfSites) {
    const scoped_groups keep;
    const vec3_sp origin{0, 0, 0}, side{5.1f, 6.3f, 7.7f};
    const vec3_sp refined{11, 21, 31};
    symm::magnetic_space_group_type p1, p4m, p2p, grey, pbar1p;
    iof::set_magnetic_space_group("P1", "", p1);
    iof::set_magnetic_space_group("P4/m", "", p4m);
    iof::set_magnetic_space_group("P2'", "", p2p);
    iof::set_magnetic_space_group("P-11'", "", grey);
    iof::set_magnetic_space_group("P-1'", "", pbar1p);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();

    // Codes all zero: nothing changes.
    moment_case r = run_moment(p4m, origin, {0.3f, 0.2f, 2.0f}, {0, 0, 0}, 12, side);
    expect_vec(r.moment, {0.3f, 0.2f, 2.0f}, "not refined");
    expect_vec(r.codes, {0, 0, 0}, "not refined");
    EXPECT_EQ(r.maxcode, 12);
    // A general position: three new parameters, the moment as it was.
    r = run_moment(p1, {0.1f, 0.2f, 0.3f}, {0.3f, 0.2f, 2.0f}, {-5, 0, 1}, 7, side);
    expect_vec(r.codes, {81, 91, 101}, "general");
    expect_vec(r.moment, {0.3f, 0.2f, 2.0f}, "general");
    EXPECT_EQ(r.maxcode, 10);
    // The 4/m site: moments along c only.
    r = run_moment(p4m, origin, {0.3f, 0.2f, 2.0f}, refined, 12, side);
    expect_vec(r.moment, {0, 0, 2.0f}, "4/m");
    expect_vec(r.codes, {0, 0, 131}, "4/m");
    EXPECT_EQ(r.maxcode, 13);
    // The site on 2' along b: moments in the plane of a and c, two
    // parameters, also from a zero start.
    r = run_moment(p2p, origin, {1.0f, 0.5f, 0.7f}, refined, 4, side);
    expect_vec(r.moment, {1.0f, 0, 0.7f}, "2'");
    expect_vec(r.codes, {51, 0, 61}, "2'");
    EXPECT_EQ(r.maxcode, 6);
    r = run_moment(p2p, origin, {0, 0, 0}, refined, 4, side);
    expect_vec(r.moment, {0, 0, 0}, "2' from zero");
    expect_vec(r.codes, {51, 0, 61}, "2' from zero");
    EXPECT_EQ(r.maxcode, 6);
    // A grey group, and an inversion with time inversion: no moment.
    for (const auto* g : {&grey, &pbar1p}) {
        r = run_moment(*g, origin, {1.0f, 0.5f, 0.7f}, refined, 4, side);
        expect_vec(r.moment, {0, 0, 0}, "zero");
        expect_vec(r.codes, {0, 0, 0}, "zero");
        EXPECT_EQ(r.maxcode, 4);
    }
    // The plane perpendicular to c on a = b with equal components: two
    // parameters still.
    const symm::magnetic_space_group_type plane = two_operator_group(two_z, two_z_moment, -1.0f);
    r = run_moment(plane, origin, {1.0f, 1.0f, 0.7f}, refined, 30, {5.0f, 5.0f, 7.0f});
    expect_vec(r.moment, {1.0f, 1.0f, 0}, "plane a = b");
    expect_vec(r.codes, {311, 321, 0}, "plane a = b");
    EXPECT_EQ(r.maxcode, 32);
    // Along the lattice direction [1,2,0]: one parameter, component 2
    // twice component 1.
    const symm::magnetic_space_group_type line = two_operator_group(two_120, two_120, 1.0f);
    r = run_moment(line, origin, {0.5f, 3.0f, 0.7f}, refined, 0, {5.0f, 5.0f, 7.0f});
    expect_vec(r.moment, {1.5f, 3.0f, 0}, "[1,2,0]");
    expect_vec(r.codes, {11, 12, 0}, "[1,2,0]");
    EXPECT_EQ(r.maxcode, 1);
    // The caller's stabiliser gives the same.
    int order = 0;
    array1<int> ops("ops", 1, 96);
    array2<float> trans("trans", 1, 3, 1, 96);
    symm::get_stabilizerm(origin, p4m, order, ops, trans);
    vec3_sp m{0.3f, 0.2f, 2.0f}, c = refined;
    int maxcode = 12;
    iof::get_moment_ctr(origin, m, p4m, maxcode, c, side, &order, &ops(1), &trans(1, 1));
    expect_vec(c, {0, 0, 131}, "given stabiliser");
    EXPECT_EQ(maxcode, 13);
}

// The site relations hold between the lattice components (moment over
// cell length); the codes act on the moments in Bohr magnetons, so a tie
// between components along axes of different lengths carries the ratio of
// the lengths: along the lattice direction [1,2,0] with a = 4, b = 6 the
// moment along b is 2 (6/4) = 3 times that along a, and a refinement shift
// keeps it so.
TEST(IoFormatsMomentConstraints, TiesBetweenAxesOfDifferentLengthsCarryTheirRatio) {
    const symm::magnetic_space_group_type line = two_operator_group(two_120, two_120, 1.0f);
    // The two-fold axis along [2,1,0]: component 1 twice component 2.
    const krsl_math_3d::mat3_i two_210{{1, 0, 0}, {1, -1, 0}, {0, 0, -1}};
    const symm::magnetic_space_group_type line210 = two_operator_group(two_210, two_210, 1.0f);
    const struct {
        const char* what;
        const symm::magnetic_space_group_type* g;
        vec3_sp side;
        std::array<float, 3> moment_out, codes_out;
    } cases[] = {
        {"a = b", &line, {5, 5, 7}, {1.5f, 3.0f, 0}, {11, 12, 0}},
        {"a = 4, b = 6", &line, {4, 6, 7}, {1.0f, 3.0f, 0}, {11, 13, 0}},
        {"a = 6, b = 4", &line, {6, 4, 7}, {2.25f, 3.0f, 0}, {11, 11.3333333f, 0}},
        // [2,1,0] on a = 3, b = 6: equal moments along a and b.
        {"[2,1,0], a = 3, b = 6", &line210, {3, 6, 7}, {0.5f, 0.5f, 0}, {11, 11, 0}},
    };
    for (const auto& c : cases) {
        const moment_case r = run_moment(*c.g, {0, 0, 0}, {0.5f, 3.0f, 0.7f}, {11, 21, 31}, 0, c.side);
        EXPECT_EQ(r.st, status::done) << c.what;
        expect_vec(r.moment, c.moment_out, c.what);
        expect_vec(r.codes, c.codes_out, c.what);
        EXPECT_EQ(r.maxcode, 1) << c.what;
        // A shift of the parameter moves the moment to one the site allows.
        vec3_sp moved = r.moment;
        for (long i = 1; i <= 2; ++i) moved(i) += 0.1f * std::fmod(r.codes(i), 10.0f);
        vec3_sp again = moved, codes{11, 21, 31};
        int maxcode = 0;
        iof::get_moment_ctr({0, 0, 0}, again, *c.g, maxcode, codes, c.side);
        expect_vec(again, {moved(1), moved(2), moved(3)}, c.what);
    }
    // A ratio that needs a multiplier of 10 or more has no code: refused,
    // nothing refined, maxcode kept.
    const moment_case r = run_moment(line, {0, 0, 0}, {0.5f, 3.0f, 0.7f}, {11, 21, 31}, 4, {1, 9, 7});
    EXPECT_EQ(r.st, status::not_expressible);
    expect_vec(r.codes, {0, 0, 0}, "multiplier 18");
    EXPECT_EQ(r.maxcode, 4);
}

TEST(IoFormatsMomentConstraints, TheListing) {
    const scoped_groups keep;
    const krsl_test::scoped_folder dir;
    symm::magnetic_space_group_type p4m;
    iof::set_magnetic_space_group("P4/m", "", p4m);
    const int unit = 71;
    ASSERT_EQ(ktr::open_unit(unit, dir.path("ctr.txt"), "replace"), 0);
    vec3_sp m{0.3f, 0.2f, 2.0f}, c{0, 0, 0};
    int maxcode = 12;
    iof::get_moment_ctr({0, 0, 0}, m, p4m, maxcode, c, {5, 5, 7}, nullptr, nullptr, nullptr, unit);
    c = {11, 21, 31};
    iof::get_moment_ctr({0, 0, 0}, m, p4m, maxcode, c, {5, 5, 7}, nullptr, nullptr, nullptr, unit);
    ktr::close_unit(unit);
    const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(dir.path("ctr.txt")));
    // Nothing for the unrefined call; the steps of the second.
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], " => Calculation of symmetry constraints for magnetic moments ");
    EXPECT_EQ(lines[2], " => Stabilizer without identity, order:  8");
    EXPECT_EQ(lines[3].substr(0, 20), "     Operator  1:  x");
    EXPECT_EQ(lines[11], " Number of free parameters:    1");
    EXPECT_EQ(lines[13], " String with free parameters: ( 0, 0, a )");
    EXPECT_EQ(lines[14], " Resulting integer codes:      0     0    13");
    EXPECT_EQ(lines[15], " Final codes:       0.000000      0.000000    131.000000");
}

// Every Wyckoff site of a table of groups against its moment matrix in the
// database: the same number of free parameters, the constrained moment in
// the span of the matrix, the codes consistent with the moment, and no
// moment in grey groups.
TEST(IoFormatsMomentConstraints, EverySiteOfATableOfGroupsAgainstTheDatabase) {
    const scoped_groups keep;
    std::vector<int> table;
    for (int s = 1; s <= 7; ++s)
        for (int type = 1; type <= 4; ++type) {
            int first = 0, last = 0;
            for (int g = mag::first_group_of_system(s); g < mag::first_group_of_system(s + 1); ++g)
                if (mag::magtype(g) == type) {
                    if (first == 0) first = g;
                    last = g;
                }
            table.push_back(first);
            if (last != first) table.push_back(last);
        }
    const vec3_sp side{4.2f, 5.3f, 6.4f};
    const vec3_sp generic{0.1234f, 0.2345f, 0.3456f};
    int sites = 0, special = 0;
    std::map<int, int> by_rank;
    for (const int n : table) {
        symm::magnetic_space_group_type g;
        iof::set_magnetic_space_group(std::to_string(n), "", g);
        ASSERT_FALSE(iof::err_form);
        const int nsites = mag::setting_block(mag::msg_setting::bns, n).site_count;
        for (int w = 1; w <= nsites; ++w) {
            const mag::msg_wyckoff_position_type& pos = mag::group_wyckoff_position(mag::msg_setting::bns, 1, w, n);
            vec3_sp x;
            for (long i = 1; i <= 3; ++i) {
                float v = static_cast<float>(pos.fract(i)) / static_cast<float>(pos.fract_denom);
                for (long j = 1; j <= 3; ++j) v += static_cast<float>(pos.xyz(i, j)) * generic(j);
                x(i) = v;
            }
            // The rank of the moment matrix (integer entries: exact elimination).
            std::vector<std::vector<double>> rows(3, std::vector<double>(3));
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) rows[i][j] = pos.mag(j + 1, i + 1); // columns of the matrix as rows
            auto rank_of = [](std::vector<std::vector<double>> r) {
                int rank = 0;
                const int cols = static_cast<int>(r[0].size());
                for (int c = 0; c < cols && rank < static_cast<int>(r.size()); ++c) {
                    int p = rank;
                    for (int i = rank; i < static_cast<int>(r.size()); ++i)
                        if (std::fabs(r[i][c]) > std::fabs(r[p][c])) p = i;
                    if (std::fabs(r[p][c]) < 1.0e-4) continue;
                    std::swap(r[p], r[rank]);
                    for (int i = 0; i < static_cast<int>(r.size()); ++i) {
                        if (i == rank) continue;
                        const double f = r[i][c] / r[rank][c];
                        for (int k = 0; k < cols; ++k) r[i][k] -= f * r[rank][k];
                    }
                    ++rank;
                }
                return rank;
            };
            const int rank = g.magnetic_type == 2 ? 0 : rank_of(rows);
            vec3_sp moment{0.37f * side(1), -0.61f * side(2), 0.83f * side(3)}, codes{11, 21, 31};
            int maxcode = 0;
            const status st = iof::get_moment_ctr(x, moment, g, maxcode, codes, side);
            ASSERT_EQ(st, status::done) << n << " site " << w;
            ++sites;
            ++by_rank[rank];
            if (rank == 3 && w == 1) {
                EXPECT_EQ(maxcode, 3) << n;
                continue;
            }
            ++special;
            EXPECT_EQ(maxcode, rank) << "group " << n << " site " << w;
            // The constrained lattice components lie in the span of the matrix.
            std::vector<std::vector<double>> with = rows;
            with.push_back({moment(1) / side(1), moment(2) / side(2), moment(3) / side(3)});
            EXPECT_EQ(rank_of(with), rank) << "group " << n << " site " << w;
            // Components that follow one parameter keep the ratio of their
            // multipliers (the codes act on the moments in Bohr magnetons);
            // fixed components are zero.
            std::map<int, double> value;
            for (long i = 1; i <= 3; ++i) {
                const float c = codes(i);
                const double ml = moment(i) / side(i);
                if (c == 0.0f) {
                    EXPECT_NEAR(ml, 0.0, 1.0e-5) << n << " site " << w << " component " << i;
                    continue;
                }
                const int p = static_cast<int>(std::fabs(c) / 10.0f);
                const double m = std::copysign(std::fmod(std::fabs(c), 10.0f), c);
                EXPECT_GE(p, 1);
                EXPECT_LE(p, rank);
                if (value.count(p)) EXPECT_NEAR(moment(i) / m, value[p], 1.0e-5) << n << " site " << w;
                else value[p] = moment(i) / m;
            }
            EXPECT_EQ(static_cast<int>(value.size()), rank) << "group " << n << " site " << w;
        }
    }
    EXPECT_GT(special, 300);
    EXPECT_GT(by_rank[0], 0);
    EXPECT_GT(by_rank[1], 0);
    EXPECT_GT(by_rank[2], 0);
    (void)sites;
}

TEST(IoFormatsMomentConstraints, TestVectorRelations) {
    const scoped_groups keep;
    symm::magnetic_space_group_type p1, p4m, p213;
    iof::set_magnetic_space_group("P1", "", p1);
    iof::set_magnetic_space_group("P4/m", "", p4m);
    iof::set_magnetic_space_group("P2_13", "", p213);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const symm::magnetic_space_group_type line = two_operator_group(two_120, two_120, 1.0f);
    const struct {
        const char* what;
        const symm::magnetic_space_group_type* g;
        vec3_sp x, moment, codes;
        int maxcode;
        std::array<float, 3> moment_out, codes_out;
        int maxcode_out;
        const char* ctr;
    } cases[] = {
        {"not refined", &p4m, {0, 0, 0}, {1, 2, 3}, {0, 0, 0}, 5, {1, 2, 3}, {0, 0, 0}, 5, ""},
        {"new number", &p1, {0.1f, 0.2f, 0.3f}, {1, 2, 3}, {0.5f, 0, 0}, 20, {1, 2, 3}, {211, 0, 0}, 21, "(a,b,c)"},
        {"general", &p1, {0.1f, 0.2f, 0.3f}, {1, 2, 3}, {21.5f, 31, 41}, 4, {1, 2, 3}, {21, 31, 41}, 4, "(a,b,c)"},
        {"along c", &p4m, {0, 0, 0}, {1, 2, 3}, {11, 21, 31}, 3, {0, 0, 3}, {0, 0, 31}, 3, "(0,0,c)"},
        {"[1,1,1]", &p213, {0.1f, 0.1f, 0.1f}, {1, 2, 3}, {11, 21, 31}, 50, {1, 1, 1}, {11, 11, 11}, 50, "(a,a,a)"},
        {"[1,2,0]", &line, {0, 0, 0}, {1, 2, 3}, {11, 21, 31}, 3, {1, 2, 0}, {11, 12, 0}, 3, "(a,2a,0)"},
        // A component fixed on entry follows the refined one it is tied to;
        // the tie's factor stays in the code.
        {"tied, code 0", &line, {0, 0, 0}, {1, 2, 3}, {11, 0, 31}, 3, {1, 2, 0}, {11, 12, 0}, 3, "(a,2a,0)"},
        {"tied, negative code", &line, {0, 0, 0}, {1, 2, 3}, {11, -21.5f, 31}, 3, {1, 2, 0}, {11, 12, 0}, 3,
         "(a,2a,0)"},
        {"negative leader", &line, {0, 0, 0}, {1, 2, 3}, {-11.5f, 21, 31}, 3, {1, 2, 0}, {-11.5f, -13, 0}, 3,
         "(a,2a,0)"},
        {"fixed leader", &line, {0, 0, 0}, {1, 2, 3}, {0, 21, 31}, 3, {1, 2, 0}, {0, 0, 0}, 3, "(a,2a,0)"},
    };
    for (const auto& c : cases) {
        vec3_sp m = c.moment, codes = c.codes;
        int maxcode = c.maxcode;
        std::string ctr(20, ' ');
        iof::get_moment_ctr_wigner(c.x, m, *c.g, maxcode, codes, std::nullopt, nullptr, nullptr, nullptr, std::nullopt,
                                   ctr);
        expect_vec(m, c.moment_out, c.what);
        expect_vec(codes, c.codes_out, c.what);
        EXPECT_EQ(maxcode, c.maxcode_out) << c.what;
        EXPECT_EQ(ktr::trim(ctr), c.ctr) << c.what;
    }
}

// New parameter numbers go only to components that stay refined leaders
// after the relations: a component zeroed by the site, or tied to another,
// leaves no number behind that no value follows (a parameter without a
// derivative makes the normal matrix singular).
TEST(IoFormatsMomentConstraints, TestVectorNumbersOnlyTheParametersInUse) {
    const scoped_groups keep;
    symm::magnetic_space_group_type pbar1p;
    iof::set_magnetic_space_group("P-1'", "", pbar1p);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const symm::magnetic_space_group_type line = two_operator_group(two_120, two_120, 1.0f);
    const struct {
        const char* what;
        const symm::magnetic_space_group_type* g;
        vec3_sp codes;
        std::array<float, 3> moment_out, codes_out;
        int maxcode_out;
    } cases[] = {
        {"zero site, new number asked", &pbar1p, {0.5f, 0, 0}, {0, 0, 0}, {0, 0, 0}, 20},
        {"zero site, two new numbers", &pbar1p, {0.5f, -0.5f, 0}, {0, 0, 0}, {0, 0, 0}, 20},
        {"tied, both new", &line, {0.5f, 0.5f, 0}, {1, 2, 0}, {211, 212, 0}, 21},
        {"tied, all three new", &line, {1, 1, 1}, {1, 2, 0}, {211, 212, 0}, 21},
        {"tied to a fixed leader", &line, {0, 0.5f, 0}, {1, 2, 0}, {0, 0, 0}, 20},
        {"numbered leader, new follower", &line, {71, 0.5f, 0}, {1, 2, 0}, {71, 72, 0}, 20},
    };
    for (const auto& c : cases) {
        vec3_sp m{1, 2, 3}, codes = c.codes;
        int maxcode = 20;
        iof::get_moment_ctr_wigner({0, 0, 0}, m, *c.g, maxcode, codes);
        expect_vec(m, c.moment_out, c.what);
        expect_vec(codes, c.codes_out, c.what);
        EXPECT_EQ(maxcode, c.maxcode_out) << c.what;
    }
}

} // namespace
