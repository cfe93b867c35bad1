// Tests of krsl_spherical_harmonics against the C++17 special functions,
// numerical quadrature and the symmetry of the cubic point groups.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "math/KRSL_Spherical_Harmonics.h"
#include "text_records/KRSL_Text_Records.h"
#include "library/math/test_math_general_linalg_quadrature.h"
#include "library/test_support.h"

namespace sh = krsl_spherical_harmonics;
namespace ktr = krsl_text_records;

namespace {

constexpr double pi = 3.14159265358979323846;

using vec3 = std::array<float, 3>;

// p picks the type of harmonic: positive for the cosine form, negative for the sine form. The
// callers pass 1 or -1.
float ylm_vec(int l, int m, int p, const vec3& u) {
    return sh::real_spher_harm_ucvec(l, m, p, {u[0], u[1], u[2]});
}

// Independent real harmonic from std::sph_legendre (which carries (-1)^m).
double ylm_ref(int l, int m, int p, double theta, double phi) {
    // std::sph_legendre already holds the normalisation and the (-1)^m phase, so no further sign
    // is applied here. For l = m = 1 at theta = 90 degrees it gives -0.3454941, which the factor
    // sqrt(2) below turns into the -0.4886025 listed in WorkedValues. The casts need l and m to be
    // non-negative.
    const double y = std::sph_legendre(static_cast<unsigned>(l), static_cast<unsigned>(m), theta);
    // Order zero has no cosine and sine partner, so it takes no sqrt(2), and its sine type is
    // sin(0) = 0.
    if (m == 0) return p > 0 ? y : 0.0;
    // The square of cos(m phi) or sin(m phi) averages to 1/2 over a turn; sqrt(2) brings the norm
    // over the sphere back to one.
    return std::sqrt(2.0) * y * (p > 0 ? std::cos(m * phi) : std::sin(m * phi));
}

// Angles are in radians, unlike those of the library's angle forms, which take degrees. Narrowing
// to float leaves the length off one by rounding, an error that the tolerances of the tests have
// to absorb.
vec3 direction(double theta, double phi) {
    return {static_cast<float>(std::sin(theta) * std::cos(phi)), static_cast<float>(std::sin(theta) * std::sin(phi)),
            static_cast<float>(std::cos(theta))};
}

// A fixed, irregular set of directions.
std::vector<vec3> test_directions() {
    std::vector<vec3> d;
    for (int k = 0; k < 40; ++k) {
        // Equal steps in cos(theta) give each direction the same share of the sphere. The offset
        // 0.37 keeps cos(theta) between 0.9815 at k = 0 and -0.9685 at k = 39, so no direction is
        // a pole and the set is not mirrored about the equator.
        const double t = std::acos(1.0 - 2.0 * (k + 0.37) / 40.0);
        // Stepping by the golden-ratio fraction of a turn spreads the azimuths without a repeat: k
        // = 0 lies at 39.6 degrees, k = 1 at about 262.1. A regular grid could share symmetry with
        // the cubic groups and hide a broken invariance.
        const double f = 2.0 * pi * std::fmod(k * 0.618033988749895 + 0.11, 1.0);
        d.push_back(direction(t, f));
    }
    return d;
}

using krsl_test::gauss_legendre;

// Signed permutation matrices: the 48 operations of m3m.
struct op3 {
    // Component a of the result is sign[a] times input component perm[a]. With perm {1, 2, 0} and
    // all signs +1, (x, y, z) becomes (y, z, x). perm must hold 0, 1 and 2 once each, and each
    // sign must be 1 or -1, or det() is not a determinant.
    int perm[3];
    int sign[3];
    int det() const {
        // Counts the pairs that stand out of order. {1, 2, 0} has two and is even; {0, 2, 1} has
        // one and is odd.
        int inv = 0;
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b)
                if (perm[a] > perm[b]) ++inv;
        // The parity of the permutation times the three signs is the determinant of the matrix: +1
        // for a rotation, -1 for an operation that includes an inversion or a mirror.
        return (inv % 2 == 0 ? 1 : -1) * sign[0] * sign[1] * sign[2];
    }
    // Looks at the permutation and ignores the signs, so it gives the same answer for an operation
    // and for its negative. group_ops relies on this to classify improper operations.
    bool even_perm() const {
        int inv = 0;
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b)
                if (perm[a] > perm[b]) ++inv;
        return inv % 2 == 0;
    }
    vec3 apply(const vec3& v) const {
        // The signs belong to the output axes, so the components are picked first and negated
        // afterwards.
        return {sign[0] * v[perm[0]], sign[1] * v[perm[1]], sign[2] * v[perm[2]]};
    }
};

std::vector<op3> all_ops() {
    // The first three rows are the even permutations, the last three the odd ones. Each is
    // combined with eight sign patterns, where bit a of s negates output a: s = 5 negates the
    // first and third components. That makes 6 * 8 = 48 distinct operations.
    const int perms[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    std::vector<op3> ops;
    for (const auto& p : perms)
        for (int s = 0; s < 8; ++s) ops.push_back({{p[0], p[1], p[2]}, {s & 1 ? -1 : 1, s & 2 ? -1 : 1, s & 4 ? -1 : 1}});
    return ops;
}

// T: even permutations with det +1; O: det +1; Th = T and -T; Td = T and -(O - T).
std::vector<op3> group_ops(const std::string& g) {
    // The resulting orders are 12 for 23, 24 for m3, 432 and -43m, and 48 for m3m. A symbol
    // outside these five yields an empty list, and a loop over it would then check nothing, so a
    // new group needs its own line below.
    std::vector<op3> r;
    for (const op3& o : all_ops()) {
        const bool rot = o.det() == 1;
        // Three even permutations, each with the four sign patterns whose product is +1, give the
        // 12 rotations of T.
        const bool in_t = rot && o.even_perm();
        const bool in_o = rot;
        // The inversion times a rotation R has det -1; -R belongs to Th when R is in T,
        // to Td when R is in O but not in T.
        const bool improper = !rot;
        // Negating all three signs flips the determinant but keeps the permutation. So for an
        // improper o, -o is a rotation with the same parity, and that parity alone decides whether
        // -o lies in T.
        const bool rot_of_improper_in_t = improper && o.even_perm();   // -o is in T
        const bool rot_of_improper_in_o_not_t = improper && !o.even_perm();
        bool keep = false;
        if (g == "23") keep = in_t;
        if (g == "432") keep = in_o;
        if (g == "m3") keep = in_t || rot_of_improper_in_t;
        if (g == "-43m") keep = in_t || rot_of_improper_in_o_not_t;
        if (g == "m3m") keep = true;
        if (keep) r.push_back(o);
    }
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------

TEST(AssociatedLegendre, MatchesStdAssocLegendreWithCondonShortleyPhase) {
    for (int l = 0; l <= 10; ++l)
        for (int m = 0; m <= l; ++m)
            for (double x : {-1.0, -0.93, -0.5, -0.1, 0.0, 0.25, 0.5, 0.77, 0.999, 1.0}) {
                // The reference is taken at the rounded float, not at x. Otherwise the rounding of
                // an argument such as 0.999, close to the end of the interval, would count as an
                // error of plgndr.
                const float xf = static_cast<float>(x);
                // std::assoc_legendre leaves out the Condon-Shortley phase, so odd m needs a
                // change of sign: the reference for P_1^1(0.5) is -0.866.
                const double ref = (m % 2 ? -1.0 : 1.0) * std::assoc_legendre(l, m, static_cast<double>(xf));
                const double got = sh::plgndr(l, m, xf);
                // The natural size of P_l^m is sqrt((l+m)!/(l-m)!); the 4-byte
                // recurrence keeps about six digits of it.
                double size = 1.0;
                // Builds (l+m)!/(l-m)! without forming either factorial. For l = 2, m = 1 it is 2
                // * 3 = 6, so the tolerance is 2.45e-5; for m = 0 the loop is empty and size stays
                // 1.
                for (int k = l - m + 1; k <= l + m; ++k) size *= k;
                EXPECT_NEAR(got, ref, 1e-5 * std::sqrt(size)) << l << " " << m << " " << x;
            }
}

TEST(AssociatedLegendre, OutsideItsDomainIsZero) {
    // Covers m above l, negative m and |x| above 1 in turn. The last check is a valid call, (3 *
    // 0.25 - 1) / 2 = -0.125, which shows that zero is not the answer everywhere.
    EXPECT_EQ(sh::plgndr(2, 3, 0.5f), 0.0f);
    EXPECT_EQ(sh::plgndr(2, -1, 0.5f), 0.0f);
    EXPECT_EQ(sh::plgndr(2, 0, 1.5f), 0.0f);
    EXPECT_FLOAT_EQ(sh::plgndr(2, 0, 0.5f), -0.125f);
}

TEST(RealHarmonics, WorkedValues) {
    // theta and phi are in degrees.
    struct row {
        int l, m, p;
        float theta, phi, value;
    };
    // The values are 1/sqrt(4 pi), sqrt(3/(4 pi)) and its negative; the minus sign of the last row
    // pins the Condon-Shortley phase.
    const row rows[] = {
        {0, 0, 1, 37.0f, 123.0f, 0.2820948f},
        {1, 0, 1, 0.0f, 0.0f, 0.4886025f},
        {1, 1, 1, 90.0f, 0.0f, -0.4886025f},
    };
    for (const row& r : rows) EXPECT_NEAR(sh::real_spher_harm_ang(r.l, r.m, r.p, r.theta, r.phi), r.value, 2e-7);
    // A zero vector has no direction. The constant Y00 is still defined and must come back, while
    // l = 1 gives zero instead of a division by a zero length.
    EXPECT_FLOAT_EQ(sh::real_spher_harm_ucvec(0, 0, 1, {0.0f, 0.0f, 0.0f}), 0.2820948f);
    EXPECT_EQ(sh::real_spher_harm_ucvec(1, 0, 1, {0.0f, 0.0f, 0.0f}), 0.0f);
    EXPECT_EQ(sh::real_spher_harm_ucvec(1, 0, 1, {0.0f, 0.0f, 2.0f}), sh::real_spher_harm_ucvec(1, 0, 1, {0.0f, 0.0f, 1.0f}));
}

TEST(RealHarmonics, AngleAndVectorFormsMatchStdSphLegendre) {
    for (int l = 0; l <= 10; ++l)
        for (int m = 0; m <= l; ++m)
            for (int p : {1, -1})
                for (int k = 0; k < 12; ++k) {
                    // With k up to 11, theta ends at 2.96 and phi at 5.79, so both stay inside
                    // their ranges and away from the poles.
                    const double theta = 0.1 + 0.26 * k, phi = 0.4 + 0.49 * k;
                    const double ref = ylm_ref(l, m, p, theta, phi);
                    // The vector form returns Y00 for l = m = 0 whatever the type.
                    const double vref = (l == 0 && m == 0) ? ylm_ref(0, 0, 1, theta, phi) : ref;
                    // The angle form expects degrees, hence the conversion; passing radians would
                    // still compile.
                    const float ang = sh::real_spher_harm_ang(l, m, p, static_cast<float>(theta * 180.0 / pi),
                                                              static_cast<float>(phi * 180.0 / pi));
                    // A vector of length 3 is normalised by the function.
                    vec3 u = direction(theta, phi);
                    const float vec = sh::real_spher_harm_ucvec(l, m, p, {3 * u[0], 3 * u[1], 3 * u[2]});
                    // The tolerance is absolute for values up to one and relative above, which
                    // matters near the poles, where harmonics of high degree exceed one.
                    const double tol = 2e-5 * std::max(1.0, std::fabs(ref));
                    EXPECT_NEAR(ang, ref, tol) << l << " " << m << " " << p;
                    EXPECT_NEAR(vec, vref, tol) << l << " " << m << " " << p;
                }
}

// Exact zero is demanded, not a small number. The degrees start at 1 because the vector form
// returns Y00 for l = m = 0 whatever p is.
TEST(RealHarmonics, SineTypeOfOrderZeroVanishes) {
    for (const vec3& u : test_directions())
        for (int l = 1; l <= 6; ++l) EXPECT_EQ(ylm_vec(l, 0, -1, u), 0.0f);
}

TEST(RealHarmonics, OrthonormalOverTheSphere) {
    // Gauss-Legendre in cos(theta) and an even grid in phi integrate products
    // of harmonics up to l = 6 exactly.
    std::vector<double> x, w;
    // Sixteen nodes are exact up to degree 31, and products of two harmonics here reach degree 12.
    // The 32 azimuths are likewise enough for frequencies up to 12. Raising the largest l must
    // keep both margins.
    gauss_legendre(16, x, w);
    const int nphi = 32;
    struct fn {
        int l, m, p;
    };
    std::vector<fn> fns;
    for (int l = 0; l <= 6; ++l) {
        // Order zero enters with its cosine type alone, since the sine type is identically zero
        // and would put a 0 on the diagonal. The list then holds 2l + 1 functions per degree, 49
        // in all.
        fns.push_back({l, 0, 1});
        for (int m = 1; m <= l; ++m) {
            fns.push_back({l, m, 1});
            fns.push_back({l, m, -1});
        }
    }
    const std::size_t nf = fns.size();
    // Row-major matrix of overlaps: entry a * nf + b sums function a times function b and should
    // end up as the identity. Summing in double leaves the float harmonics as the main source of
    // error.
    std::vector<double> gram(nf * nf, 0.0);
    std::vector<double> vals(nf);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (int k = 0; k < nphi; ++k) {
            const double theta = std::acos(x[i]), phi = 2.0 * pi * (k + 0.5) / nphi;
            const vec3 u = direction(theta, phi);
            for (std::size_t a = 0; a < nf; ++a) vals[a] = ylm_vec(fns[a].l, fns[a].m, fns[a].p, u);
            // The Gauss weights add up to 2 and the azimuthal steps to 2 pi, so all weights
            // together give the area 4 pi.
            const double wt = w[i] * 2.0 * pi / nphi;
            for (std::size_t a = 0; a < nf; ++a)
                for (std::size_t b = 0; b < nf; ++b) gram[a * nf + b] += wt * vals[a] * vals[b];
        }
    for (std::size_t a = 0; a < nf; ++a)
        for (std::size_t b = 0; b < nf; ++b)
            EXPECT_NEAR(gram[a * nf + b], a == b ? 1.0 : 0.0, 2e-5)
                << fns[a].l << "," << fns[a].m << "," << fns[a].p << " / " << fns[b].l << "," << fns[b].m << "," << fns[b].p;
}

TEST(RealHarmonics, NearUnitVectorOnTheAxisKeepsThePoleValue) {
    // Accepted as unit vectors (|g - 1| <= 2e-5) although |z| exceeds 1.
    const float y10 = sh::real_spher_harm_ang(1, 0, 1, 0.0f, 0.0f);
    EXPECT_NEAR(sh::real_spher_harm_ucvec(1, 0, 1, {0.0f, 0.0f, 1.000005f}), y10, 1e-6);
    EXPECT_NEAR(sh::real_spher_harm_ucvec(1, 0, 1, {0.0f, 0.0f, -1.000005f}), -y10, 1e-6);
    // At the pole Y_l0 equals sqrt((2l + 1)/(4 pi)), which is 3/sqrt(4 pi) = 0.846 for l = 4. The
    // length 1.000009 squares to about 1.000018, still within 2e-5 of one.
    EXPECT_NEAR(sh::real_spher_harm_ucvec(4, 0, 1, {0.0f, 0.0f, 1.000009f}), 3.0 / std::sqrt(4.0 * pi) * 1.0, 1e-5);
}

// ---------------------------------------------------------------------------------

TEST(DensityHarmonics, EstablishedTableEntries) {
    // c is the factor for the cosine type, s for the sine type; s is 0 where m = 0.
    struct row {
        int l, m;
        double c, s;
    };
    const row rows[] = {{0, 0, 0.28209481, 0},          {1, 0, 0.65147001, 0},          {1, 1, 0.65146995, 0.65147001},
                        {2, 1, 0.68646836, 0.68646836}, {2, 2, 0.68646848, 0.68646848}, {3, 3, 0.71929145, 0.71929127},
                        {4, 4, 0.74899834, 0.74899846}, {6, 6, 0.80047959, 0.80047959}, {10, 0, 0.65590489, 0},
                        {10, 10, 0.88188988, 0.88188988}};
    // Compared with EXPECT_EQ, so the factors are pinned to their last digit. The two types may
    // differ there, as 0.65146995 and 0.65147001 do for l = m = 1, and evening them out would fail
    // the test.
    for (const row& r : rows) {
        EXPECT_EQ(sh::density_harmonic_norm(r.l, r.m, 1), r.c) << r.l << " " << r.m;
        EXPECT_EQ(sh::density_harmonic_norm(r.l, r.m, -1), r.s) << r.l << " " << r.m;
    }
    EXPECT_EQ(sh::density_harmonic_norm(3, 4, 1), 0.0);
    EXPECT_EQ(sh::density_harmonic_norm(11, 0, 1), 0.0);
}

TEST(DensityHarmonics, AbsoluteIntegralIsOneForMonopoleAndTwoOtherwise) {
    // The azimuthal integral of |cos m phi| (or |sin m phi|) is 4 for m > 0 and
    // 2 pi for m = 0; the polar integral is done by a fine midpoint rule at the
    // azimuth where the trigonometric factor is 1.
    const int nt = 20000;
    for (int l = 0; l <= 10; ++l)
        for (int m = 0; m <= l; ++m)
            for (int p : {1, -1}) {
                // The sine type of order zero vanishes everywhere, so its integral cannot be 2.
                if (m == 0 && p < 0) continue;
                // cos(m phi) is 1 at phi = 0, and sin(m phi) is 1 at pi/(2m), for example at 30
                // degrees for m = 3. One polar scan there then stands for the whole azimuthal
                // dependence.
                const double phi = p > 0 ? 0.0 : (m > 0 ? pi / (2.0 * m) : 0.0);
                double sum = 0.0;
                for (int i = 0; i < nt; ++i) {
                    const double theta = pi * (i + 0.5) / nt;
                    const vec3 u = direction(theta, phi);
                    // The absolute value is essential: the signed integral is zero for every l
                    // above 0, so the positive and the negative lobes contribute one each to the
                    // expected 2.
                    sum += std::fabs(sh::real_spher_harmcharge_ucvec(l, m, p, {u[0], u[1], u[2]})) * std::sin(theta);
                }
                // For l = 0 the integrand is 0.0795775 * sin(theta); its polar integral 0.159155
                // times 2 pi gives 1.
                sum *= (pi / nt) * (m == 0 ? 2.0 * pi : 4.0);
                EXPECT_NEAR(sum, l == 0 ? 1.0 : 2.0, 2e-5) << l << " " << m << " " << p;
            }
}

TEST(DensityHarmonics, DomainAndMonopole) {
    const vec3 u = direction(0.7, 1.1);
    // Degree 11 lies beyond the factors, which end at l = 10, and m = 3 exceeds l = 2; both give
    // exactly zero.
    EXPECT_EQ(sh::real_spher_harmcharge_ucvec(11, 0, 1, {u[0], u[1], u[2]}), 0.0f);
    EXPECT_EQ(sh::real_spher_harmcharge_ucvec(2, 3, 1, {u[0], u[1], u[2]}), 0.0f);
    // The density form is the ordinary harmonic times its density factor; for the monopole that is
    // 1/(4 pi).
    EXPECT_FLOAT_EQ(sh::real_spher_harmcharge_ucvec(0, 0, 1, {u[0], u[1], u[2]}), 0.2820948f * 0.28209481f);
}

// ---------------------------------------------------------------------------------

TEST(CubicHarmonics, AllowedHarmonicsAreInvariantUnderTheirPointGroup) {
    const std::vector<vec3> dirs = test_directions();
    for (const char* g : {"23", "m3", "432", "-43m", "m3m"}) {
        // Each column holds one harmonic, with l in row 1 and j in row 2, and both indices count
        // from 1. Eleven columns are needed because group 23 fills them all.
        ktr::fixed_array2<int, 2, 11> lj;
        int ncoef = 0;
        sh::pikout_lj_cubic(g, lj, ncoef);
        // The assertion ends the test when the symbol is rejected, as lj and ncoef would then
        // carry no valid list.
        ASSERT_FALSE(sh::err_spher);
        const std::vector<op3> ops = group_ops(g);
        for (int k = 1; k <= ncoef; ++k) {
            const int l = lj(1, k), j = lj(2, k);
            for (const vec3& u : dirs) {
                // The value in the original direction is the reference for its images under the
                // group. Since a group holds the inverse of each operation, it makes no difference
                // whether the direction or the function is thought of as turned.
                const float k0 = sh::cubic_harm_ucvec(l, j, {u[0], u[1], u[2]});
                for (const op3& o : ops) {
                    const vec3 v = o.apply(u);
                    EXPECT_NEAR(sh::cubic_harm_ucvec(l, j, {v[0], v[1], v[2]}), k0, 3e-5) << g << " l=" << l << " j=" << j;
                }
            }
        }
    }
}

TEST(CubicHarmonics, HarmonicsNotListedForAGroupAreNotInvariantUnderIt) {
    // The eleven (l, j) pairs up to degree ten. Group 23 is left out of the loop below because its
    // list already has eleven entries, so no unlisted pair would remain to be tested.
    const int table[][2] = {{0, 1}, {3, 1}, {4, 1}, {6, 1}, {6, 2}, {7, 1}, {8, 1}, {9, 1}, {9, 2}, {10, 1}, {10, 2}};
    const std::vector<vec3> dirs = test_directions();
    for (const char* g : {"m3", "432", "-43m", "m3m"}) {
        ktr::fixed_array2<int, 2, 11> lj;
        int ncoef = 0;
        sh::pikout_lj_cubic(g, lj, ncoef);
        const std::vector<op3> ops = group_ops(g);
        for (const auto& e : table) {
            bool listed = false;
            for (int k = 1; k <= ncoef; ++k) listed = listed || (lj(1, k) == e[0] && lj(2, k) == e[1]);
            if (listed) continue;
            // One operation that changes the value is enough to break invariance, so the largest
            // change over all directions and operations is kept. For (3, 1) under m3 the inversion
            // does it, since a harmonic of odd degree changes sign.
            double worst = 0.0;
            for (const vec3& u : dirs)
                for (const op3& o : ops) {
                    const vec3 v = o.apply(u);
                    worst = std::max(worst, static_cast<double>(std::fabs(sh::cubic_harm_ucvec(e[0], e[1], {v[0], v[1], v[2]}) -
                                                                          sh::cubic_harm_ucvec(e[0], e[1], {u[0], u[1], u[2]}))));
                }
            // The threshold is far above the 3e-5 allowed for rounding in the invariance test, so
            // numerical noise cannot pass for a real change.
            EXPECT_GT(worst, 1e-2) << g << " l=" << e[0] << " j=" << e[1];
        }
    }
}

TEST(CubicHarmonics, HighOrdersByVectorAreCubicInvariantAndNormalised) {
    const std::vector<vec3> dirs = test_directions();
    const std::vector<op3> ops = group_ops("m3m");
    std::vector<double> x, w;
    // Twenty-four nodes are exact up to degree 47, and the square of a harmonic with l = 20 has
    // degree 40. The 48 azimuths below also exceed that highest frequency; a larger l would need
    // both raised.
    gauss_legendre(24, x, w);
    for (int l : {12, 14, 16, 18, 20})
        for (int j : {1, 2}) {
            for (const vec3& u : dirs) {
                const float k0 = sh::cubic_harm_ucvec(l, j, {u[0], u[1], u[2]});
                for (const op3& o : ops) {
                    const vec3 v = o.apply(u);
                    EXPECT_NEAR(sh::cubic_harm_ucvec(l, j, {v[0], v[1], v[2]}), k0, 1e-4) << l << " " << j;
                }
            }
            // Unit square integral over the sphere.
            double sum = 0.0;
            const int nphi = 48;
            for (std::size_t i = 0; i < x.size(); ++i)
                for (int k = 0; k < nphi; ++k) {
                    const vec3 u = direction(std::acos(x[i]), 2.0 * pi * (k + 0.5) / nphi);
                    const double kv = sh::cubic_harm_ucvec(l, j, {u[0], u[1], u[2]});
                    sum += w[i] * 2.0 * pi / nphi * kv * kv;
                }
            EXPECT_NEAR(sum, 1.0, 2e-4) << l << " " << j;
        }
}

TEST(CubicHarmonics, AngleFormAgreesAndKnowsRowsUpToTen) {
    // j = 2 is also asked for degrees with a single harmonic, such as l = 4. What matters here is
    // that both forms treat the request alike.
    for (int l : {0, 3, 4, 6, 7, 8, 9, 10})
        for (int j : {1, 2})
            for (int k = 0; k < 6; ++k) {
                const double t = 0.2 + 0.5 * k, f = 0.3 + 0.9 * k;
                const vec3 u = direction(t, f);
                EXPECT_NEAR(sh::cubic_harm_ang(l, j, static_cast<float>(t * 180 / pi), static_cast<float>(f * 180 / pi)),
                            sh::cubic_harm_ucvec(l, j, {u[0], u[1], u[2]}), 3e-5);
            }
    const vec3 u = direction(0.4, 0.3);
    // The angles 23 and 17 degrees are close to the 0.4 and 0.3 radians of u, and the vector form
    // is non-zero there. The zero therefore comes from the degree limit of the angle form, not
    // from a node.
    EXPECT_EQ(sh::cubic_harm_ang(12, 1, 23.0f, 17.0f), 0.0f);
    EXPECT_NE(sh::cubic_harm_ucvec(12, 1, {u[0], u[1], u[2]}), 0.0f);
    // No cubic harmonic exists for l = 5, and the answer is zero.
    EXPECT_EQ(sh::cubic_harm_ucvec(5, 1, {u[0], u[1], u[2]}), 0.0f);
    // j other than 1 selects the second row.
    EXPECT_EQ(sh::cubic_harm_ucvec(6, 7, {u[0], u[1], u[2]}), sh::cubic_harm_ucvec(6, 2, {u[0], u[1], u[2]}));
}

TEST(CubicHarmonics, PointGroupListsAndErrors) {
    ktr::fixed_array2<int, 2, 11> lj;
    // The value -9 cannot be a valid l or j, so it reveals which elements the call has written.
    lj.fill(-9);
    int ncoef = -1;
    // Trailing blanks after the symbol are accepted, as in a blank-padded text field.
    sh::pikout_lj_cubic("m3m      ", lj, ncoef);
    EXPECT_FALSE(sh::err_spher);
    ASSERT_EQ(ncoef, 5);
    const int want[5][2] = {{0, 1}, {4, 1}, {6, 1}, {8, 1}, {10, 1}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(lj(1, k + 1), want[k][0]);
        EXPECT_EQ(lj(2, k + 1), want[k][1]);
    }
    EXPECT_EQ(lj(1, 6), -9);   // the rest is untouched

    struct g {
        const char* symbol;
        int n;
    };
    for (const g& e : {g{"23", 11}, g{"m3", 7}, g{"432", 6}, g{"-43m", 8}}) {
        sh::pikout_lj_cubic(e.symbol, lj, ncoef);
        EXPECT_EQ(ncoef, e.n) << e.symbol;
    }

    // Both outputs are reset to impossible values so that the checks below can prove that a
    // rejected symbol leaves them alone.
    lj.fill(-9);
    ncoef = -1;
    // The symbol is case-sensitive: upper case is an error, not another spelling of m3m.
    sh::pikout_lj_cubic("M3M", lj, ncoef);
    EXPECT_TRUE(sh::err_spher);
    EXPECT_EQ(ktr::trim(sh::err_spher_mess.view()), " Wrong cubic point group passed to subroutine: pikout_lj_cubic");
    const std::string msg = " Wrong cubic point group passed to subroutine: pikout_lj_cubic ";
    // Compares the untrimmed text, so the blank after the routine name is part of what must be
    // kept.
    EXPECT_EQ(sh::err_spher_mess.view().substr(0, msg.size()), msg);
    EXPECT_EQ(ncoef, -1);
    EXPECT_EQ(lj(1, 1), -9);
    // The error flag belongs to the namespace and outlives the call that set it. Clearing it keeps
    // this deliberate failure from reaching other tests that read the flag.
    sh::init_err_spher();
    EXPECT_FALSE(sh::err_spher);
}

TEST(CubicHarmonics, ListingOnAUnit) {
    const krsl_test::scoped_folder dir;
    const std::string path = dir.path("pikout.txt");
    const int unit = 31;
    ASSERT_EQ(ktr::open_unit(unit, path, "replace"), 0);
    ktr::fixed_array2<int, 2, 11> lj;
    int ncoef = 0;
    // Passing a unit as fourth argument requests the printed listing; the calls without it just
    // fill lj and ncoef.
    sh::pikout_lj_cubic("432", lj, ncoef, unit);
    // The unit is closed and opened again as an existing file, so the lines are read back from the
    // start after all output has been written.
    ASSERT_EQ(ktr::close_unit(unit), 0);
    ASSERT_EQ(ktr::open_unit(unit, path, "old"), 0);
    std::string line;
    std::vector<std::string> lines;
    while (ktr::read_line(unit, line) == 0) lines.push_back(line);
    ktr::close_unit(unit);
    // One heading, one line with the count in words and one line of pairs. The six pairs agree
    // with the count of 6 expected for 432 in PointGroupListsAndErrors; l and j each take three
    // columns.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], " => Allowed cubic harmonics for point group < O, 432 >");
    EXPECT_EQ(lines[1], " => Six coefficients");
    EXPECT_EQ(lines[2], "  (  0  1)  (  4  1)  (  6  1)  (  8  1)  (  9  2)  ( 10  1)");
}

// ---------------------------------------------------------------------------------

TEST(SphericalBessel, MatchesStdSphBesselAndItsDerivative) {
    for (double x : {0.05, 0.3, 1.0, 2.5, 7.0, 15.0, 33.0, 80.0})
        for (int n : {0, 1, 2, 5, 12, 25}) {
            // There is room for orders 0 and 1 even when n = 0; the one-element case has its own
            // check in ZeroArgumentAndLowOrders.
            std::vector<double> jn(std::max(n, 1) + 1), djn(std::max(n, 1) + 1);
            int nm = -1;
            sh::sphjn(n, x, nm, jn, djn);
            // nm returns the highest order actually computed. It may fall below n, but orders 0
            // and 1 must be there if asked for, and elements above nm are not compared.
            ASSERT_LE(nm, n);
            ASSERT_GE(nm, std::min(n, 1));
            for (int k = 0; k <= nm; ++k) {
                const double ref = std::sph_bessel(k, x);
                // Uses j_k' = j_(k-1) - (k + 1) j_k / x, and j_0' = -j_1 where there is no lower
                // order.
                const double dref = k == 0 ? -std::sph_bessel(1, x) : std::sph_bessel(k - 1, x) - (k + 1) * ref / x;
                // The absolute part of the tolerance covers arguments near a zero of j_k, where a
                // purely relative bound would shrink to nothing.
                EXPECT_NEAR(jn[k], ref, 1e-12 + 1e-9 * std::fabs(ref)) << "x=" << x << " k=" << k;
                EXPECT_NEAR(djn[k], dref, 1e-12 + 1e-9 * std::fabs(dref)) << "x=" << x << " k=" << k;
            }
        }
}

TEST(SphericalBessel, HighOrdersAtSmallArgumentLowerNm) {
    std::vector<double> jn(201), djn(201);
    int nm = -1;
    // j_200(0.5) is of the order of 10^-496, far below what a double can hold, so the routine has
    // to stop at a lower order and report it in nm.
    sh::sphjn(200, 0.5, nm, jn, djn);
    EXPECT_LT(nm, 200);
    EXPECT_GT(nm, 20);
    // The tolerance is purely relative because j_20(0.5) is only about 10^-31; any fixed bound of
    // ordinary size would accept zero.
    for (int k = 0; k <= 20; ++k) EXPECT_NEAR(jn[k], std::sph_bessel(k, 0.5), 1e-9 * std::fabs(std::sph_bessel(k, 0.5)));
}

TEST(SphericalBessel, ZeroArgumentAndLowOrders) {
    // Pre-filled with 9 so that an element left unwritten shows up in the comparison of whole
    // arrays.
    std::vector<double> jn(4, 9.0), djn(4, 9.0);
    int nm = -1;
    sh::sphjn(3, 0.0, nm, jn, djn);
    EXPECT_EQ(nm, 3);
    EXPECT_EQ(jn, (std::vector<double>{1, 0, 0, 0}));
    // Near zero j_1(x) behaves as x/3, so its slope is 1/3; the other orders are flat there.
    EXPECT_EQ(djn, (std::vector<double>{0, 1.0 / 3.0, 0, 0}));

    std::vector<double> j2(2), d2(2);
    sh::sphjn(1, 1.0, nm, j2, d2);
    EXPECT_EQ(nm, 1);
    EXPECT_NEAR(j2[1], std::sin(1.0) - std::cos(1.0), 1e-15);
    // n = 0 with a one-element array: order 1 is not written past its end.
    std::vector<double> j1(1), d1(1);
    sh::sphjn(0, 1.0, nm, j1, d1);
    EXPECT_EQ(nm, 0);
    EXPECT_NEAR(j1[0], std::sin(1.0), 1e-15);
}

TEST(SphericalBessel, StartingOrders) {
    // The expected value spells out 0.5 log10(6.28 n) - n log10(1.36 x / n) for n = 10 and x = 2,
    // which is about 6.55: the negative decimal exponent of the size of j_n(x).
    EXPECT_NEAR(sh::envj(10, 2.0), 0.5 * std::log10(62.8) - 10 * std::log10(0.272), 1e-14);
    // At the order from start1 the magnitude of j is about 10^-mp.
    const int m = sh::start1(3.0, 30);
    // The order is an integer, so the estimate can miss 30 by a fraction of an order or more;
    // hence the wide tolerance.
    EXPECT_NEAR(sh::envj(m, 3.0), 30.0, 2.5);
    EXPECT_GT(sh::start2(3.0, 10, 15), 10);
}

// ---------------------------------------------------------------------------------

namespace {
// Integral over r of r^(n+2) exp(-z r) j_l(s r) by composite Simpson's rule.
double slater_bessel_quadrature(int n, int l, double z, double s) {
    // At the cut-off the exponential has dropped to exp(-60 - 4(n + 2)), and the extra term makes
    // up for the growth of r^(n+2). For n = 6 and z = 2 the range ends at r = 46.
    const double rmax = (60.0 + 4.0 * (n + 2)) / z;
    // Simpson's rule needs an even number of intervals.
    const int steps = 40000;
    const double h = rmax / steps;
    auto f = [&](double r) {
        // The limit at r = 0 is given directly: 1 when both the power and the order vanish, as r^0
        // j_0(0) = 1, and 0 otherwise. This holds for n of -2 and above.
        if (r == 0.0) return (n + 2 == 0 && l == 0) ? 1.0 : 0.0;
        return std::pow(r, n + 2) * std::exp(-z * r) * std::sph_bessel(l, s * r);
    };
    double sum = f(0.0) + f(rmax);
    for (int i = 1; i < steps; ++i) sum += (i % 2 ? 4.0 : 2.0) * f(i * h);
    return sum * h / 3.0;
}
} // namespace

TEST(SlaterBesselIntegral, MatchesQuadrature) {
    // The closed form covers l up to n + 1, so n = -1 is tried with l = 0 alone and n = 6 with l
    // up to 7.
    for (int n = -1; n <= 6; ++n)
        for (int l = 0; l <= n + 1; ++l)
            for (auto zs : {std::array<double, 2>{2.0, 1.5}, std::array<double, 2>{5.3, 7.9}, std::array<double, 2>{1.1, 0.4}}) {
                const double ref = slater_bessel_quadrature(n, l, zs[0], zs[1]);
                const float got = sh::int_slater_bessel(n, l, static_cast<float>(zs[0]), static_cast<float>(zs[1]));
                EXPECT_NEAR(got, ref, 2e-5 * std::fabs(ref) + 1e-9) << n << " " << l << " " << zs[0] << " " << zs[1];
            }
}

TEST(SlaterBesselIntegral, DegreesAboveTwelveKeepTheirFactorial) {
    // 13! and 14! exceed a 4-byte integer.
    for (auto nl : {std::array<int, 2>{12, 13}, std::array<int, 2>{13, 13}, std::array<int, 2>{15, 14}}) {
        // 13! is 6227020800, against a 4-byte limit of 2147483647. The pairs reach l = n + 1 and
        // there is no absolute allowance in the tolerance, so a wrapped factorial would show.
        const double ref = slater_bessel_quadrature(nl[0], nl[1], 3.0, 4.0);
        const float got = sh::int_slater_bessel(nl[0], nl[1], 3.0f, 4.0f);
        EXPECT_NEAR(got, ref, 5e-5 * std::fabs(ref)) << nl[0] << " " << nl[1];
    }
}

// Orders above n + 1 have integrals that are not rational in z and s: the
// double-precision routine gives them (the single-precision one keeps 0).
TEST(SlaterBesselIntegral, DoublePrecisionBeyondTheClosedForm) {
    for (auto zs : {std::array<double, 2>{2.0, 3.0}, std::array<double, 2>{5.3, 17.9}, std::array<double, 2>{1.1, 0.4}}) {
        const double z = zs[0], s = zs[1], t = std::atan(s / z);
        // r^0 exp(-z r) j_0(s r) and r^1 exp(-z r) j_1(s r), by hand.
        EXPECT_NEAR(sh::int_slater_bessel_dp(-2, 0, z, s), t / s, 1e-12 * t / s);
        // Follows from j_1(x) = sin(x)/x^2 - cos(x)/x: the sine part integrates to t/s^2 and the
        // cosine part to z/(s (s^2 + z^2)).
        const double i11 = t / (s * s) - z / (s * (s * s + z * z));
        EXPECT_NEAR(sh::int_slater_bessel_dp(-1, 1, z, s), i11, 1e-11 * std::fabs(i11));
        // Each pair has l above n + 1, for example l = 2 against a limit of 1 for n = 0, so none
        // of them has a rational closed form.
        for (auto nl : {std::array<int, 2>{0, 2}, std::array<int, 2>{1, 4}, std::array<int, 2>{2, 6}, std::array<int, 2>{0, 4}}) {
            const double ref = slater_bessel_quadrature(nl[0], nl[1], z, s);
            EXPECT_NEAR(sh::int_slater_bessel_dp(nl[0], nl[1], z, s), ref, 1e-7 * std::fabs(ref) + 1e-14)
                << nl[0] << " " << nl[1] << " " << z << " " << s;
        }
        EXPECT_EQ(sh::int_slater_bessel_dp(0, 3, z, 0.0), 0.0); // j_l(0) = 0 for l > 0
    }
    EXPECT_DOUBLE_EQ(sh::int_slater_bessel_dp(-2, 0, 2.0, 0.0), 0.5); // integral of exp(-2 r)
    EXPECT_EQ(sh::int_slater_bessel_dp(-3, 2, 2.0, 3.0), 0.0);         // outside the domain
}

TEST(SlaterBesselIntegral, ClosedFormsAndDomain) {
    // With these numbers q = 13, so the first two results are 1/13 and 4/169.
    const float z = 2.0f, s = 3.0f, q = s * s + z * z;
    EXPECT_FLOAT_EQ(sh::int_slater_bessel(-1, 0, z, s), 1.0f / q);
    EXPECT_FLOAT_EQ(sh::int_slater_bessel(0, 0, z, s), 2.0f * z / (q * q));
    // Here l = 2 exceeds n + 1 = 1. Zero is the single-precision routine's answer outside its
    // range, not the value of the integral, which int_slater_bessel_dp supplies. The next two
    // lines do the same for n below -1 and for negative l.
    EXPECT_EQ(sh::int_slater_bessel(0, 2, z, s), 0.0f);
    EXPECT_EQ(sh::int_slater_bessel(-2, 0, z, s), 0.0f);
    EXPECT_EQ(sh::int_slater_bessel(3, -1, z, s), 0.0f);
}
