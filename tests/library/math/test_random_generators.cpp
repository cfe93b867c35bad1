// Tests of krsl_random_generators: moments and distributions of the deviates
// from a fixed seed, parameter errors, and the counts of the Poisson deviate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "math/KRSL_Random_Generators.h"
#include "text_records/KRSL_Text_Records.h"
#include "library/test_support.h"

namespace rg = krsl_random_generators;
namespace ktr = krsl_text_records;

namespace {

// Each test draws from seeds of its own and gives the generator back in the
// state it found it in.
class random_state_test : public ::testing::Test {
    // A member of the fixture, so it is built before the test body and destroyed after it, also
    // when a fatal assertion ends the body early.
    krsl_test::scoped_random_state keep_generator_;
};
using RandomDeviates = random_state_test;
using PoissonCounts = random_state_test;
using RandomOrder = random_state_test;
// Needs the folder fixture for its files and therefore carries a keeper of its own, since it does
// not derive from random_state_test.
class RandomSeed : public krsl_test::folder_test {
    krsl_test::scoped_random_state keep_generator_;
};

constexpr double pi = 3.14159265358979323846;

struct moments {
    double mean = 0, var = 0;
};

// Calls draw exactly n times, so the position of the generator afterwards depends only on n and on
// what draw consumes.
moments sample(int n, const std::function<double()>& draw) {
    double s = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double x = draw();
        s += x;
        s2 += x * x;
    }
    moments m;
    m.mean = s / n;
    // Mean square minus squared mean, with divisor n. The difference from the divisor n - 1 is a
    // factor 1 - 1/n, far below the tolerances of the tests.
    m.var = s2 / n - m.mean * m.mean;
    return m;
}

// The next uniform after the seed: tells whether an operation drew anything.
float first_uniform(std::int32_t seed) {
    // Reseeds and consumes a draw, so a caller must seed again before the operation it wants to
    // compare.
    krsl_platform::random_seed_fixed(seed);
    return krsl_platform::random_uniform();
}

// Chi-square statistic of observed counts against expected probabilities
// (cells with fewer than 5 expected counts pooled at the ends).
double chi_square(const std::vector<long>& counts, const std::vector<double>& prob, long total, int& dof) {
    double chi = 0, eacc = 0, oacc = 0;
    // Starts at -1 because the fixed total takes away one degree of freedom. It is an output and
    // is reset on each call.
    dof = -1;
    for (std::size_t k = 0; k < prob.size(); ++k) {
        eacc += prob[k] * total;
        oacc += counts[k];
        // Cells are joined from the low end until 5 counts are expected. Expected counts of 2, 2
        // and 3 become one cell of 7, which adds a single degree of freedom.
        if (eacc >= 5.0) {
            chi += (oacc - eacc) * (oacc - eacc) / eacc;
            ++dof;
            eacc = oacc = 0;
        }
    }
    return chi;
}

std::vector<double> binomial_pmf(int n, double p) {
    // One entry for each outcome 0 to n. The terms are formed as logarithms because the factorials
    // would overflow for n in the hundreds, which also requires p strictly between 0 and 1.
    std::vector<double> pr(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k)
        pr[k] = std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) + k * std::log(p) +
                         (n - k) * std::log1p(-p));
    return pr;
}

} // namespace

// ---------------------------------------------------------------------------------

TEST_F(RandomDeviates, ContinuousMomentsFromAFixedSeed) {
    krsl_platform::random_seed_fixed(20240611);
    const int n = 200000;
    struct row {
        const char* name;
        std::function<double()> draw;
        double mean, var;
    };
    // Shared by all rows through the captures, so it must outlive the table, and the loop below
    // sets it again for each row.
    bool first = true;
    // Returns true once and false from then on: the samplers that take this argument are told of
    // new parameters at their first draw only.
    auto once = [&first]() {
        const bool f = first;
        first = false;
        return f;
    };
    // The variance of Student's t with m degrees of freedom is m / (m - 2), here 5 / 3.
    const double t5_var = 5.0 / 3.0;
    // Mean and variance are the textbook values. For beta(a, b) the variance is ab / ((a + b)^2 (a
    // + b + 1)), so beta(2, 3) gives 6 / (25 * 6) = 0.04.
    const std::vector<row> rows = {
        {"normal", [] { float x; rg::random_normal(x); return double(x); }, 0.0, 1.0},
        {"exponential", [] { float x; rg::random_exponential(x); return double(x); }, 1.0, 1.0},
        {"gamma 2.5", [&] { float x; rg::random_gamma(2.5f, once(), x); return double(x); }, 2.5, 2.5},
        {"gamma 0.4", [&] { float x; rg::random_gamma(0.4f, once(), x); return double(x); }, 0.4, 0.4},
        {"gamma 1", [&] { float x; rg::random_gamma(1.0f, once(), x); return double(x); }, 1.0, 1.0},
        {"chisq 3", [&] { float x = 0; rg::random_chisq(3, once(), x); return double(x); }, 3.0, 6.0},
        {"beta 2,3", [&] { float x; rg::random_beta(2.0f, 3.0f, once(), x); return double(x); }, 0.4, 0.04},
        {"beta 0.5,0.5", [&] { float x; rg::random_beta(0.5f, 0.5f, once(), x); return double(x); }, 0.5, 0.125},
        {"beta 3,0.7", [&] { float x; rg::random_beta(3.0f, 0.7f, once(), x); return double(x); }, 3.0 / 3.7,
         3.0 * 0.7 / (3.7 * 3.7 * 4.7)},
        {"t 5", [] { float x; rg::random_t(5, x); return double(x); }, 0.0, t5_var},
        {"weibull 2", [] { float x; rg::random_weibull(2.0f, x); return double(x); }, std::tgamma(1.5),
         1.0 - std::tgamma(1.5) * std::tgamma(1.5)},
    };
    for (const row& r : rows) {
        // Without this the second row would start with false and draw with the constants of the
        // row before.
        first = true;
        const moments m = sample(n, r.draw);
        // For the exponential row this is sqrt(1 / 200000), about 0.0022, so the mean may be off
        // by about 0.011.
        const double se_mean = std::sqrt(r.var / n);
        EXPECT_NEAR(m.mean, r.mean, 5 * se_mean) << r.name;
        EXPECT_NEAR(m.var, r.var, 0.03 * r.var) << r.name;
    }
}

TEST_F(RandomDeviates, CauchyAndStudentQuartiles) {
    // Upper quartiles: Cauchy and t(1) 1, t(2) 1/sqrt(1.5), t(3) 0.7649, t(5) 0.7267.
    krsl_platform::random_seed_fixed(7);
    // Quartiles are compared and not moments, since the Cauchy distribution has no mean and t(1)
    // and t(2) have no finite variance.
    struct row {
        int m;   // 0: random_cauchy
        double q3;
    };
    for (const row& r : {row{0, 1.0}, row{1, 1.0}, row{2, 1.0 / std::sqrt(1.5)}, row{3, 0.764892}, row{5, 0.726687}}) {
        std::vector<float> x(100000);
        for (float& v : x) {
            if (r.m == 0)
                rg::random_cauchy(v);
            else
                rg::random_t(r.m, v);
        }
        // After sorting, elements 25000, 50000 and 75000 of the 100000 estimate the lower
        // quartile, the median and the upper quartile. By symmetry the lower one is -q3.
        std::sort(x.begin(), x.end());
        EXPECT_NEAR(x[25000], -r.q3, 0.025) << r.m;
        EXPECT_NEAR(x[50000], 0.0, 0.02) << r.m;
        EXPECT_NEAR(x[75000], r.q3, 0.025) << r.m;
    }
}

TEST_F(RandomDeviates, VonMisesAngles) {
    krsl_platform::random_seed_fixed(99);
    const int n = 100000;
    // E cos(theta) = I1(k)/I0(k).
    for (float k : {0.3f, 2.0f, 7.5f}) {
        double c = 0, s = 0;
        for (int i = 0; i < n; ++i) {
            float th = 0;
            // The flag is true at the first draw for each k, so the sampler sets itself up anew
            // when k changes.
            rg::random_von_mises(k, i == 0, th);
            ASSERT_FALSE(rg::err_random);
            // The float nearest to pi is slightly larger than pi, so the bound needs the small
            // margin.
            ASSERT_LE(std::fabs(th), pi + 1e-6);
            c += std::cos(th);
            s += std::sin(th);
        }
        const double ref = std::cyl_bessel_i(1.0, double(k)) / std::cyl_bessel_i(0.0, double(k));
        EXPECT_NEAR(c / n, ref, 0.006) << k;
        // The density is even in theta, so the mean sine must vanish. A sampler with a wrong
        // choice of sign would show here.
        EXPECT_NEAR(s / n, 0.0, 0.006) << k;
    }
    // k = 0: uniform on [-pi, pi], variance pi^2/3.
    const moments m = sample(n, [] { float th; rg::random_von_mises(0.0f, true, th); return double(th); });
    EXPECT_NEAR(m.mean, 0.0, 0.03);
    EXPECT_NEAR(m.var, pi * pi / 3, 0.05);
    // k = 10 needs 21 intervals, more than the 20 kept.
    float th = 42.0f;
    rg::random_von_mises(10.0f, true, th);
    EXPECT_TRUE(rg::err_random);
    EXPECT_EQ(ktr::trim(rg::err_random_mess.view()), "Error in argument k for random_von_Mises");
    // The value set before the call must survive, because a refused k returns no angle.
    EXPECT_EQ(th, 42.0f);
}

TEST_F(RandomDeviates, VonMisesIntegralIsGaussLegendre) {
    // Over the whole half period 6 points leave an error of a few 1e-5 relative;
    // over the short intervals of the sampler the rule is exact in 4 bytes.
    float r = 0;
    // The integral of exp(k cos t) from 0 to pi is pi I0(k), which gives a reference in closed
    // form.
    rg::integral(0.0f, 3.1415927f, r, 2.0);
    EXPECT_NEAR(r, pi * std::cyl_bessel_i(0.0, 2.0), 5e-5 * r);
    rg::integral(0.2f, 0.9f, r, 5.0);
    double ref = 0;
    const int steps = 20000;
    // Midpoint rule with steps of 0.7 / 20000 = 3.5e-5, whose own error is negligible against the
    // tolerance of 2e-6.
    for (int i = 0; i < steps; ++i) ref += std::exp(5.0 * std::cos(0.2 + 0.7 * (i + 0.5) / steps)) * 0.7 / steps;
    EXPECT_NEAR(r, ref, 2e-6 * ref);
}

TEST_F(RandomDeviates, InverseGaussianMean) {
    krsl_platform::random_seed_fixed(5);
    for (auto hb : {std::pair<float, float>{1.5f, 2.0f}, std::pair<float, float>{0.0f, 0.8f}}) {
        const float h = hb.first, b = hb.second;
        // Declared inside the loop, so each pair (h, b) starts with a true flag. The lambda clears
        // it after its first draw.
        bool first = true;
        const moments m = sample(100000, [&] {
            float x;
            rg::random_inv_gauss(h, b, first, x);
            first = false;
            return double(x);
        });
        // Density x^(h-1) exp(-b (x + 1/x)/2): mean K_{h+1}(b) / K_h(b).
        const double ref = std::cyl_bessel_k(h + 1.0, double(b)) / std::cyl_bessel_k(double(h), double(b));
        EXPECT_NEAR(m.mean, ref, 0.02 * ref) << h << " " << b;
    }
}

TEST_F(RandomDeviates, MultivariateNormalCovariance) {
    krsl_platform::random_seed_fixed(11);
    // Covariance [[4, 1.2, 0], [1.2, 1, -0.3], [0, -0.3, 2]], packed by columns of the upper triangle.
    ktr::array1<float> h("h", 1, 3), d("d", 1, 6), f("f", 1, 6), x("x", 1, 3);
    h(1) = 1.0f;
    h(2) = -2.0f;
    h(3) = 0.5f;
    const float cov[3][3] = {{4.0f, 1.2f, 0.0f}, {1.2f, 1.0f, -0.3f}, {0.0f, -0.3f, 2.0f}};
    // Element (i, j) with i <= j goes to j (j - 1) / 2 + i. So (2, 2) is d(3) and (2, 3) is d(5).
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= j; ++i) d(j * (j - 1) / 2 + i) = cov[i - 1][j - 1];
    const int n = 100000;
    double s[3] = {}, ss[3][3] = {};
    for (int k = 0; k < n; ++k) {
        // Preset to -1 so that the 0 asserted below must have been written by the call.
        int ier = -1;
        // Only the first draw announces new parameters. h, d and f are left alone by the test
        // until the loop has ended.
        rg::random_mvnorm(3, h, d, f, k == 0, x, ier);
        ASSERT_EQ(ier, 0);
        for (int i = 0; i < 3; ++i) {
            s[i] += x(i + 1);
            for (int j = 0; j < 3; ++j) ss[i][j] += double(x(i + 1)) * x(j + 1);
        }
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s[i] / n, h(i + 1), 0.02);
        // The covariance is the mean product minus the product of the means. Both halves of the
        // matrix are compared, although only the upper one was passed.
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(ss[i][j] / n - (s[i] / n) * (s[j] / n), cov[i][j], 0.05) << i << j;
    }
    // Not positive definite, and a negative first variance.
    int ier = 0;
    // The variance left to the second component after the first would be 0.3 - 1.44 / 4 = -0.06,
    // so no factorization exists.
    d(3) = 0.3f;   // element (2,2) below 1.2^2/4
    rg::random_mvnorm(3, h, d, f, true, x, ier);
    EXPECT_EQ(ier, 1);
    d(1) = -1.0f;
    rg::random_mvnorm(3, h, d, f, true, x, ier);
    EXPECT_EQ(ier, 1);
    // A size of 0 is reported through err_random and its message, not merely through ier.
    rg::random_mvnorm(0, h, d, f, true, x, ier);
    EXPECT_TRUE(rg::err_random);
    EXPECT_EQ(ktr::trim(rg::err_random_mess.view()), "Size Of Vector Is Non Positive");
}

// ---------------------------------------------------------------------------------

TEST_F(RandomDeviates, ParameterErrorsLeaveTheResult) {
    struct row {
        const char* message;
        std::function<void(float&)> call;
    };
    // Each row is a call that must be refused, together with the message that identifies the check
    // which refused it.
    const std::vector<row> rows = {
        {"Shape Parameter Value Must Be Positive", [](float& x) { rg::random_gamma(0.0f, true, x); }},
        {"Impermissible Shape Parameter Value", [](float& x) { rg::random_gamma1(1.0f, true, x); }},
        {"Shape Parameter Value Outside Permitted Range", [](float& x) { rg::random_gamma2(1.0f, true, x); }},
        // A subnormal shape is zero in the programs' mode (denormals-are-zero)
        // and positive with gradual underflow.
        {"Shape Parameter Value Outside Permitted Range", [](float& x) { rg::random_gamma2(1.0e-39f, true, x); }},
        {"Shape Parameter Value Too Small",
         [](float& x) {
             // The mode lasts for this lambda only. 1.0e-39 lies below the smallest normal float,
             // about 1.18e-38, so the same argument as in the row before passes the test for zero
             // and reaches the next check.
             const krsl_test::scoped_ieee_mode ieee;
             rg::random_gamma2(1.0e-39f, true, x);
         }},
        {"Impermissible Shape Parameter Value(s)", [](float& x) { rg::random_beta(1.0f, -1.0f, true, x); }},
        {"Impermissible Degrees Of Freedom", [](float& x) { rg::random_t(0, x); }},
        {"Impermissible Distribution Parameter Values", [](float& x) { rg::random_inv_gauss(-1.0f, 1.0f, true, x); }},
        {"The Ratio H:B Is Too Small", [](float& x) { rg::random_inv_gauss(1.0e19f, 1.0f, true, x); }},
        {"Error in argument k for random_von_Mises", [](float& x) { rg::random_von_mises(-1.0f, true, x); }},
        {"Shape Parameter Value Must Be Positive", [](float& x) { rg::random_chisq(0, true, x); }},
    };
    for (const row& r : rows) {
        // An arbitrary marker: a refused call must leave the caller's variable as it was.
        float x = 123.0f;
        r.call(x);
        EXPECT_TRUE(rg::err_random) << r.message;
        EXPECT_EQ(ktr::trim(rg::err_random_mess.view()), r.message);
        EXPECT_EQ(x, 123.0f) << r.message;
    }
    int k = 77;
    // With p = 1 the factor 1 / (1 - p) of the mean has no value, so the parameter is refused.
    rg::random_neg_binomial(2.0f, 1.0f, k);
    EXPECT_EQ(ktr::trim(rg::err_random_mess.view()), "impermissible distribution parameter values");
    rg::random_neg_binomial(500.0f, 0.5f, k);
    // 36 is the length of the expected text with its leading blank, so only the start of the
    // message is compared.
    EXPECT_EQ(rg::err_random_mess.view().substr(0, 36), " P Is Too Large For This Value Of Sk");
    EXPECT_EQ(k, 77);
    // Clearing must reset both halves of the pair, the flag and the text.
    rg::init_err_random();
    EXPECT_FALSE(rg::err_random);
    EXPECT_EQ(ktr::len_trim(rg::err_random_mess.view()), 0);
}

// ---------------------------------------------------------------------------------

TEST_F(RandomDeviates, BinomialDistributionsMatchTheExactProbabilities) {
    krsl_platform::random_seed_fixed(3);
    struct row {
        int method, n;
        float p;
    };
    // Inversion from the mode, inversion (n p <= 30) and BTPE (n p > 30), with p above 1/2.
    for (const row& r : {row{1, 50, 0.3f}, row{1, 400, 0.8f}, row{2, 40, 0.2f}, row{2, 10, 0.9f}, row{2, 300, 0.35f},
                         row{2, 2000, 0.93f}}) {
        const long total = 200000;
        // One counter for each outcome 0 to n, which matches the length of the table from
        // binomial_pmf.
        std::vector<long> counts(static_cast<std::size_t>(r.n) + 1, 0);
        for (long i = 0; i < total; ++i) {
            // Preset outside the valid range, so that a call which writes nothing fails the next
            // assertion.
            int k = -1;
            if (r.method == 1)
                rg::random_binomial1(r.n, r.p, i == 0, k);
            else
                rg::random_binomial2(r.n, r.p, i == 0, k);
            // Fatal checks, because k is used as an index right after them.
            ASSERT_GE(k, 0);
            ASSERT_LE(k, r.n);
            ++counts[k];
        }
        int dof = 0;
        // r.p is the float that the sampler received, widened to double, so the reference uses the
        // same rounded probability.
        const double chi = chi_square(counts, binomial_pmf(r.n, r.p), total, dof);
        // Far beyond the 99.9 % point of chi-square only for a wrong distribution.
        EXPECT_LT(chi, dof + 5.0 * std::sqrt(2.0 * dof) + 10.0) << r.method << " " << r.n << " " << r.p << " dof " << dof;
    }
}

TEST_F(RandomDeviates, BinomialCertainOutcomesNeedNoDraw) {
    const float u = first_uniform(17);
    // Seeding again is needed since first_uniform has already taken the first number of this seed.
    krsl_platform::random_seed_fixed(17);
    int k = -1;
    rg::random_binomial1(12, 0.0f, true, k);
    EXPECT_EQ(k, 0);
    rg::random_binomial1(12, 1.0f, true, k);
    EXPECT_EQ(k, 12);
    // Getting the first number of the seed proves that neither call above consumed one.
    EXPECT_EQ(krsl_platform::random_uniform(), u);
}

TEST_F(RandomDeviates, BinomialProbabilityAndLogGamma) {
    // The tolerance also covers the difference between 0.3f and the double 0.3 of the reference.
    EXPECT_NEAR(rg::bin_prob(10, 0.3f, 3), binomial_pmf(10, 0.3)[3], 2e-6);
    EXPECT_NEAR(rg::bin_prob(200, 0.5f, 100), binomial_pmf(200, 0.5)[100], 1e-6);
    EXPECT_NEAR(rg::lngamma(1.0), 0.0, 1e-14);
    EXPECT_NEAR(rg::lngamma(2.0), 0.0, 1e-14);
    // The gamma function has poles at zero and the negative integers, and there the function
    // answers 0.
    EXPECT_EQ(rg::lngamma(-2.0), 0.0);
    EXPECT_EQ(rg::lngamma(0.0), 0.0);
    // ln|Gamma| also between the negative integers (the reflection takes |sin|).
    for (double x : {0.1, 0.5, 1.7, 3.3, 9.99, 10.5, 57.0, 1234.5, -0.5, -1.5, -2.25, -7.9})
        EXPECT_NEAR(rg::lngamma(x), std::lgamma(x), 1e-10 * std::max(1.0, std::fabs(std::lgamma(x)))) << x;
}

TEST_F(RandomDeviates, NegativeBinomialMoments) {
    krsl_platform::random_seed_fixed(23);
    for (auto sp : {std::pair<float, float>{3.5f, 0.4f}, std::pair<float, float>{2.0f, 0.8f}}) {
        const float sk = sp.first, p = sp.second;
        const moments m = sample(200000, [&] {
            int k;
            rg::random_neg_binomial(sk, p, k);
            return double(k);
        });
        // For sk = 3.5 and p = 0.4 the mean is 1.4 / 0.6 = 2.33 and the variance 2.33 / 0.6 =
        // 3.89. So p is the probability that multiplies with the count, not its complement.
        const double mean = sk * p / (1 - p), var = mean / (1 - p);
        EXPECT_NEAR(m.mean, mean, 5 * std::sqrt(var / 200000)) << sk << " " << p;
        EXPECT_NEAR(m.var, var, 0.04 * var) << sk << " " << p;
    }
}

// ---------------------------------------------------------------------------------

TEST_F(PoissonCounts, MomentsOverEveryMethod) {
    krsl_platform::random_seed_fixed(1234);
    // Product method, square-root approximation (two normal generators) and the plain normal form.
    for (float mu : {0.5f, 7.0f, 29.99f, 30.0f, 60.0f, 87.0f, 300.0f, 500.0f, 2.0e4f}) {
        const int n = 100000;
        const moments m = sample(n, [mu] {
            std::int64_t k;
            rg::random_poisson(mu, k);
            return double(k);
        });
        // The square-root approximation (30 <= mu < 500) is biased by about -0.08.
        EXPECT_NEAR(m.mean, mu, 5 * std::sqrt(mu / n) + (mu >= 30.0f && mu < 500.0f ? 0.1 : 0.01)) << mu;
        // Mean and variance of a Poisson variable are equal, so mu serves as the reference for
        // both.
        EXPECT_NEAR(m.var, mu, 0.03 * mu) << mu;
    }
}

TEST_F(PoissonCounts, SmallMeanFollowsThePoissonLaw) {
    krsl_platform::random_seed_fixed(4321);
    const double mu = 4.2;
    const long total = 200000;
    std::vector<long> counts(40, 0);
    for (long i = 0; i < total; ++i) {
        std::int64_t k;
        rg::random_poisson(static_cast<float>(mu), k);
        // Keeps the index inside the 40 counters. For a mean of 4.2 the chance of a count of 40 or
        // more is below 1e-20.
        ASSERT_LT(k, 40);
        ++counts[static_cast<std::size_t>(k)];
    }
    std::vector<double> prob(40);
    // Again formed as a logarithm, so neither the power nor the factorial can overflow.
    for (int k = 0; k < 40; ++k) prob[k] = std::exp(-mu + k * std::log(mu) - std::lgamma(k + 1.0));
    int dof = 0;
    EXPECT_LT(chi_square(counts, prob, total, dof), dof + 5.0 * std::sqrt(2.0 * dof) + 10.0);
}

TEST_F(PoissonCounts, CountsAreNeverNegative) {
    // A negative or undefined mean gives 0 and draws nothing.
    const float u = first_uniform(8);
    for (float mu : {-2.7f, -1.0e6f, std::numeric_limits<float>::quiet_NaN()}) {
        // Each mean starts from the same seed, because the check below compares with the first
        // number of that seed.
        krsl_platform::random_seed_fixed(8);
        // A value that cannot be mistaken for the expected 0.
        std::int64_t k = 99;
        rg::random_poisson(mu, k);
        EXPECT_EQ(k, 0) << mu;
        EXPECT_EQ(krsl_platform::random_uniform(), u) << mu;
    }
    // A zero mean gives 0 after one draw.
    krsl_platform::random_seed_fixed(8);
    std::int64_t k = 99;
    rg::random_poisson(0.0f, k);
    EXPECT_EQ(k, 0);
    // The second number of the seed differs from the first, which shows that a zero mean did take
    // a draw.
    EXPECT_NE(krsl_platform::random_uniform(), u);
    // The normal approximations never give a negative count.
    krsl_platform::random_seed_fixed(9);
    for (int i = 0; i < 20000; ++i) {
        // With a mean of 0.5 and a standard deviation of about 0.7 a normal value often falls
        // below zero, so the lower limit is exercised many times in the loop.
        rg::gpg_f(0.5f, 2, 0, k);
        ASSERT_GE(k, 0);
        rg::gpg_f(0.5f, 3, 1, k);
        ASSERT_GE(k, 0);
    }
}

TEST_F(PoissonCounts, LargeMeansDoNotWrapAround) {
    krsl_platform::random_seed_fixed(77);
    // Both means exceed the largest 32-bit signed integer, 2147483647, so a count held in 32 bits
    // could not come near them.
    for (float mu : {3.0e9f, 5.0e12f}) {
        for (int i = 0; i < 1000; ++i) {
            std::int64_t k = 0;
            rg::random_poisson(mu, k);
            // Six standard deviations plus a relative part for single precision: near 5e12
            // neighbouring floats are 524288 apart.
            ASSERT_NEAR(static_cast<double>(k), mu, 6.0 * std::sqrt(mu) + 1.0e-6 * mu) << mu;
        }
    }
    // Beyond 2^63 the count is held at the largest 64-bit integer.
    std::int64_t k = 0;
    rg::random_poisson(3.0e38f, k);
    EXPECT_EQ(k, std::numeric_limits<std::int64_t>::max());
    // Infinity has to be caught before the conversion, since converting a float beyond the range
    // of the integer is undefined.
    rg::random_poisson(std::numeric_limits<float>::infinity(), k);
    EXPECT_EQ(k, std::numeric_limits<std::int64_t>::max());
}

TEST_F(PoissonCounts, ProductMethodWithALargeMeanEnds) {
    // exp(-200) is zero in 4 bytes: the product could never fall below it.
    krsl_platform::random_seed_fixed(5);
    const moments m = sample(20000, [] {
        std::int64_t k;
        // Called directly, because random_poisson chooses another method for a mean this large.
        rg::gpp_f(200.0f, k);
        return double(k);
    });
    // The standard error is sqrt(200 / 20000) = 0.1, so the limit leaves ten of them.
    EXPECT_NEAR(m.mean, 200.0, 1.0);
}

TEST_F(PoissonCounts, NormalGeneratorsOfTheApproximations) {
    krsl_platform::random_seed_fixed(31);
    for (int method : {2, 3}) {
        const moments m = sample(200000, [method] {
            float z;
            rg::gg_f(method, z);
            return double(z);
        });
        // The standard error of the mean is about 0.0022, so the limit is a little over five of
        // them.
        EXPECT_NEAR(m.mean, 0.0, 0.012) << method;
        EXPECT_NEAR(m.var, 1.0, 0.02) << method;
    }
    float z = 5.5f;
    // Method 1 has no normal generator behind it, and z must keep its value.
    rg::gg_f(1, z);
    EXPECT_EQ(z, 5.5f);
}

// ---------------------------------------------------------------------------------

TEST_F(RandomOrder, PermutationsAreUniform) {
    krsl_platform::random_seed_fixed(2);
    const float u = first_uniform(2);
    krsl_platform::random_seed_fixed(2);
    ktr::array1<int> order("order", 1, 6, 0);
    // Only the first n elements are to be filled, so n = 1 uses one element of the six.
    rg::random_order(order, 1);
    EXPECT_EQ(order(1), 1);
    EXPECT_EQ(krsl_platform::random_uniform(), u);   // n = 1 draws nothing

    const int n = 6, trials = 60000;
    // A table of value against position, flattened by rows: the value 3 in place 2 is counted at 2
    // * 6 + 1 = 13.
    std::vector<long> where(n * n, 0);
    for (int t = 0; t < trials; ++t) {
        rg::random_order(order, n);
        std::vector<int> seen(n + 1, 0);
        for (int i = 1; i <= n; ++i) {
            // Fatal, since the element is an index into both tables in the lines that follow.
            ASSERT_GE(order(i), 1);
            ASSERT_LE(order(i), n);
            ++seen[order(i)];
            ++where[(order(i) - 1) * n + (i - 1)];
        }
        // Together with the range check this makes order a permutation: n values in 1..n, none of
        // them twice.
        for (int v = 1; v <= n; ++v) ASSERT_EQ(seen[v], 1);
    }
    // Every value should stand in every place 60000 / 6 = 10000 times. The limit of 500 is over
    // five standard deviations, which are about 91.
    for (long c : where) EXPECT_NEAR(c, trials / n, 5 * std::sqrt(trials / n));
}

TEST_F(RandomSeed, SeedIsReadListedAndPut) {
    // The number of seeds belongs to the generator, so the files and the expected lines are built
    // from k and not from a fixed count.
    const int k = krsl_platform::random_seed_size();
    const std::string in = path("seed_in.txt"), out = path("seed_out.txt");
    ASSERT_EQ(ktr::open_unit(41, in, "replace"), 0);
    std::string line;
    for (int i = 1; i <= k; ++i) line += ktr::free_text(1000 * i + 7) + " ";
    ktr::write_line(41, line);
    ktr::close_unit(41);
    // Opened again after closing, so that the reading starts at the first record.
    ASSERT_EQ(ktr::open_unit(41, in, "old"), 0);
    ASSERT_EQ(ktr::open_unit(42, out, "replace"), 0);
    rg::seed_random_number(41, 42);
    ktr::close_unit(41);
    ktr::close_unit(42);
    // Drawn right after the seeding and before the seeds are put a second time, which would reset
    // the sequence.
    const float after = krsl_platform::random_uniform();

    std::vector<std::int32_t> seed(static_cast<std::size_t>(k));
    for (int i = 1; i <= k; ++i) seed[i - 1] = 1000 * i + 7;
    // Putting the same numbers directly must lead to the same first uniform, which shows that the
    // seeds read from the file were in fact used.
    krsl_platform::random_seed_put(seed);
    EXPECT_EQ(krsl_platform::random_uniform(), after);

    ASSERT_EQ(ktr::open_unit(42, out, "old"), 0);
    std::vector<std::string> lines;
    while (ktr::read_line(42, line) == 0) lines.push_back(line);
    ktr::close_unit(42);
    ASSERT_GE(lines.size(), 1u);
    std::string expect = " Random no. seeds: ";
    // The first line holds at most seven seeds, each ten characters wide, after the heading.
    for (int i = 1; i <= std::min(k, 7); ++i) expect += ktr::format("(i10)", 1000 * i + 7);
    EXPECT_EQ(lines[0], expect);
    // Seven seeds to a line, rounded up: 7 seeds need one line and 8 need two.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>((k + 6) / 7));
}
