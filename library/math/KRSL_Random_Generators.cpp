// krsl_random_generators: deviates of common distributions.
//
// The methods follow the papers named at each operation; the order of the
// uniform draws is part of the behaviour (reproducible deviates for a seed).
#include "math/KRSL_Random_Generators.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records_Format.h"

namespace krsl_random_generators {

using krsl_text_records::array1;

namespace {

constexpr float vlarge = std::numeric_limits<float>::max();   // 3.4028235e38
constexpr float vsmall = std::numeric_limits<float>::min();   // 1.1754944e-38
constexpr float pi_sp = 3.1415927f;

// Each draw in this namespace goes through here. Several generators test for 0 and draw again,
// because the value may be a divisor or go into a logarithm.
inline float uniform() { return krsl_platform::random_uniform(); }

// Truncation toward zero into a 64-bit integer, held at the ends of its range
// (NaN gives 0), so that no conversion of an out-of-range value is undefined.
std::int64_t trunc_i64(double x) {
    if (std::isnan(x)) return 0;
    // The bound is 2^63, one above the largest 64-bit integer and exact in a double, so equality
    // already has to be caught.
    if (x >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}
// The same rule for int: -2.9 gives -2, 3e9 gives 2147483647 and NaN gives 0. The tests come
// before the cast, which is undefined outside the range.
int trunc_i32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<int>::max();
    if (x <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}
// Nearest integer, halves away from zero, held at the ends of the range.
std::int64_t nint_i64(double x) {
    if (std::isnan(x)) return 0;
    return trunc_i64(x < 0.0 ? x - 0.5 : x + 0.5);
}

// Kept set-up values of the operations with a `first` argument.
struct gamma1_state { bool ready = false; float b = 0, h = 0; };
// ready becomes true only after the checks in random_gamma2 have passed and all six values are
// set.
struct gamma2_state { bool ready = false; float a = 0, p = 0, c = 0, uf = 0, vr = 0, d = 0; };
// a holds the larger shape and b the smaller; swap records that they changed places, so that the
// result can be mirrored at the end.
struct beta_state { bool ready = false; bool swap = false; float a = 0, b = 0, d = 0, f = 0, h = 0, t = 0, c = 0; };
// m is itself the key of the stored values. It starts at 0, which random_t rejects as an argument,
// so the first valid call always does the set-up.
struct t_state { int m = 0; float s = 0, c = 0, a = 0, f = 0, g = 0; };
struct von_mises_state {
    bool ready = false;
    // At most 20, the size of both arrays below; random_von_mises refuses a k that needs more.
    int nk = 0;
    krsl_text_records::fixed_array1<float, 1, 20> p;      // probabilities of the intervals
    krsl_text_records::fixed_array1<float, 0, 20> theta;  // their ends
};
struct inv_gauss_state { bool ready = false; float d = 0, e = 0, a = 0, c = 0; };
struct binomial1_state { bool ready = false; int r0 = 0; float pr = 0, odds = 0; };
struct binomial2_state {
    bool ready = false;
    float r = 0, q = 0, xnp = 0;
    // inversion
    float qn = 0, rq = 0, g = 0;
    // BTPE
    float ffm = 0, fm = 0, xm = 0, xnpq = 0, p1 = 0, xl = 0, xr = 0, c = 0, xll = 0, xlr = 0, p2 = 0, p3 = 0, p4 = 0;
    int m = 0;
};
struct mvnorm_state { int n2 = 0; };

// One copy of each state serves all callers, so a generator remembers only the parameters of its
// last set-up. Except for random_t, new parameters need first = true: after a set-up with s = 2,
// random_gamma1 called with s = 5 and first = false still uses b = 1.
inline gamma1_state g1;
inline gamma2_state g2;
inline beta_state bt;
inline t_state ts;
inline von_mises_state vm;
inline inv_gauss_state ig;
inline binomial1_state b1;
inline binomial2_state b2;
inline mvnorm_state mv;

} // namespace

void init_err_random() { krsl_text_records::clear_error_pair(err_random, err_random_mess); }
// Callers learn of a failure from err_random, because on an error the generators leave their
// result argument as it was.
void set_err_random(std::string_view message) { krsl_text_records::set_error_pair(err_random, err_random_mess, message); }

// ---------------------------------------------------------------------------------
void random_normal(float& fn_val) {
    // Leva, J.L. (1992) ACM Trans. Math. Softw. 18, 449-453 and 454-455.
    const float s = 0.449871f, t = -0.386595f, a = 0.19600f, b = 0.25472f;
    // Bounds for the quadratic form q: below r1 a point is surely accepted and above r2 surely
    // rejected, so the logarithm is needed only in the thin band between them.
    const float r1 = 0.27597f, r2 = 0.27846f;
    float u = 0, v = 0;
    for (;;) {
        u = uniform();
        v = uniform();
        // Stretches the second draw to about -0.858 to 0.858; with u it forms a point in a box
        // around the acceptance region, and the deviate is the ratio v / u.
        v = 1.7156f * (v - 0.5f);
        const float x = u - s;
        const float y = std::fabs(v) - t;
        const float q = x * x + y * (a * y - b * x);
        if (q < r1) break;
        if (q > r2) continue;
        // The exact boundary of the region, reached only when both quick tests leave the case
        // open.
        if (v * v < -4.0f * std::log(u) * u * u) break;
    }
    fn_val = v / u;
}

// ---------------------------------------------------------------------------------
void random_mvnorm(int n, const array1<float>& h, const array1<float>& d, array1<float>& f, bool first,
                   array1<float>& x, int& ier) {
    init_err_random();
    if (n < 1) {
        set_err_random("Size Of Vector Is Non Positive");
        return;
    }
    // Packed positions: covariance (i,j), i <= j; lower factor (i,j), j <= i.
    auto dd = [&](int i, int j) { return d(static_cast<long>(j) * (j - 1) / 2 + i); };
    // The factor is stored by columns of the lower triangle. For n = 3 the positions are (1,1) =
    // 1, (2,1) = 2, (3,1) = 3, (2,2) = 4, (3,2) = 5 and (3,3) = 6.
    auto fpos = [&](int i, int j) { return static_cast<long>(j - 1) * (2 * n - j) / 2 + i; };
    ier = 0;
    // Computes the Cholesky factor of the covariance into f. With first = false this is skipped,
    // so f must still hold the factor from an earlier call with the same n and d.
    if (first) {
        mv.n2 = 2 * n;
        if (d(1) < 0.0f) {
            ier = 1;
            return;
        }
        f(1) = std::sqrt(d(1));
        const float y = 1.0f / f(1);
        // First column of the factor: covariance (1,j) divided by the root of the first variance.
        // For variances 4 and 5 with covariance 2 the factor becomes 2, 1 and then sqrt(5 - 1) =
        // 2.
        for (int j = 2; j <= n; ++j) f(j) = d(1 + static_cast<long>(j) * (j - 1) / 2) * y;
        for (int i = 2; i <= n; ++i) {
            float v = dd(i, i);
            // What is left of the variance of component i after the earlier columns. A negative
            // rest means the matrix is no covariance; ier becomes 1 and x stays untouched.
            for (int m = 1; m <= i - 1; ++m) v -= f(fpos(i, m)) * f(fpos(i, m));
            if (v < 0.0f) {
                ier = 1;
                return;
            }
            v = std::sqrt(v);
            const float y2 = 1.0f / v;
            f(fpos(i, i)) = v;
            for (int j = i + 1; j <= n; ++j) {
                // Entries below the diagonal use columns 1 to i - 1 only, so the columns have to
                // be finished from left to right.
                float w = dd(i, j);
                for (int m = 1; m <= i - 1; ++m) w -= f(fpos(i, m)) * f(fpos(j, m));
                f(fpos(j, i)) = w * y2;
            }
        }
    }
    // x = h + factor * z. Each z is one normal deviate drawn per column j and added to rows j to
    // n, so a call uses exactly n normal deviates.
    for (int i = 1; i <= n; ++i) x(i) = h(i);
    for (int j = 1; j <= n; ++j) {
        float y = 0;
        random_normal(y);
        for (int i = j; i <= n; ++i) x(i) += f(fpos(i, j)) * y;
    }
}

// ---------------------------------------------------------------------------------
void random_exponential(float& fn_val) {
    float r = 0;
    // A draw of 0 would make the logarithm infinite and is repeated. The result has mean 1.
    do {
        r = uniform();
    } while (!(r > 0.0f));
    fn_val = -std::log(r);
}

// Splits by shape because the two rejection methods cover s > 1 and s < 1 separately; at s = 1 the
// gamma distribution is the exponential one. The negated test also turns NaN away.
void random_gamma(float s, bool first, float& fn_val) {
    init_err_random();
    if (!(s > 0.0f)) {
        set_err_random("Shape Parameter Value Must Be Positive");
        return;
    }
    if (s > 1.0f)
        random_gamma1(s, first, fn_val);
    else if (s < 1.0f)
        random_gamma2(s, first, fn_val);
    else
        random_exponential(fn_val);
}

void random_gamma1(float s, bool first, float& fn_val) {
    // Best, D.J. (1978) Appl. Statist. 29, 181: algorithm XG.
    init_err_random();
    if (!(s > 1.0f)) {
        set_err_random("Impermissible Shape Parameter Value");
        return;
    }
    if (first || !g1.ready) {
        // b is the mode of the density and h the scale of the proposal. For s = 2 they are 1 and
        // sqrt(5.25), about 2.29.
        g1.b = s - 1.0f;
        g1.h = std::sqrt(3.0f * s - 0.75f);
        g1.ready = true;
    }
    const float b = g1.b, h = g1.h;
    float x = 0;
    for (;;) {
        float r = uniform();
        const float g = r - r * r;
        // g is r (1 - r); at an end of the range it is 0 and the square root below would be a
        // divisor of 0.
        if (g <= 0.0f) continue;
        const float f = (r - 0.5f) * h / std::sqrt(g);
        x = b + f;
        if (x <= 0.0f) continue;
        r = uniform();
        const float dd = 64.0f * g * (r * g) * (r * g);
        // Tests from cheap to dear: a dd of 0 accepts at once and never reaches the logarithm,
        // then a bound without logarithms may accept, and the exact comparison decides the rest. A
        // failure of all three starts over with two new draws.
        if (dd <= 0.0f) break;
        if (dd * x < x - 2.0f * f * f) break;
        if (std::log(dd) < 2.0f * (b * std::log(x / b) - f)) break;
    }
    fn_val = x;
}

void random_gamma2(float s, bool first, float& fn_val) {
    // A switching rejection method for shapes below 1 (Dagpunar, Principles of
    // Random Variate Generation, 1988).
    init_err_random();
    if (!(s > 0.0f) || !(s < 1.0f)) {
        set_err_random("Shape Parameter Value Outside Permitted Range");
        return;
    }
    if (first || !g2.ready) {
        g2.a = 1.0f - s;
        // The share of proposals that fall below a; draws above p go to the exponential tail, the
        // others to the power part.
        g2.p = g2.a / (g2.a + s * std::exp(-g2.a));
        if (s < vsmall) {
            set_err_random("Shape Parameter Value Too Small");
            return;
        }
        g2.c = 1.0f / s;
        // For a first draw at or below uf the power a * (r / p)^(1 / s) would fall under the
        // smallest normal float, so the deviate is returned as 0.
        g2.uf = g2.p * std::pow(vsmall / g2.a, s);
        g2.vr = 1.0f - vsmall;
        g2.d = g2.a * std::log(g2.a);
        g2.ready = true;
    }
    const float a = g2.a, p = g2.p, c = g2.c, uf = g2.uf, vr = g2.vr, d = g2.d;
    float x = 0;
    for (;;) {
        float r = uniform();
        float w = 0;
        // Keeps 1 - r above 0 for the logarithm in the tail branch.
        if (r >= vr) continue;
        if (r > p) {
            x = a - std::log((1.0f - r) / (1.0f - p));
            w = a * std::log(x) - d;
        } else if (r > uf) {
            x = a * std::pow(r / p, c);
            w = x;
        } else {
            fn_val = 0.0f;
            return;
        }
        r = uniform();
        // The exact rule accepts when -log(r) > w. As -log(r) is at least 1 - r, a value of 1 - r
        // above w accepts without a logarithm; r (w + 1) >= 1 rejects without one. A second draw
        // of 0 is accepted, since its logarithm would exceed any w.
        if (1.0f - r <= w && r > 0.0f) {
            if (r * (w + 1.0f) >= 1.0f) continue;
            if (-std::log(r) <= w) continue;
        }
        break;
    }
    fn_val = x;
}

void random_chisq(int ndf, bool first, float& fn_val) {
    // The gamma deviate of shape ndf / 2 goes into a local variable, so a failure leaves fn_val as
    // it was. random_gamma clears err_random on entry, which makes the test below refer to this
    // call. With ndf = 2 the shape is 1 and the result is twice an exponential deviate.
    float g = fn_val / 2.0f;
    random_gamma(0.5f * static_cast<float>(ndf), first, g);
    if (!err_random) fn_val = 2.0f * g;
}

// ---------------------------------------------------------------------------------
void random_beta(float aa, float bb, bool first, float& fn_val) {
    // Cheng, R.C.H. (1978) Comm. ACM 21, 317-322: algorithms BB and BC.
    init_err_random();
    if (!(aa > 0.0f) || !(bb > 0.0f)) {
        set_err_random("Impermissible Shape Parameter Value(s)");
        return;
    }
    if (first || !bt.ready) {
        // The method needs the larger shape in a. For aa = 2 and bb = 3 the set-up gives a = 3, b
        // = 2, d = 1.5, f = 5 and h = sqrt(7 / 3), about 1.53.
        bt.swap = bb > aa;
        if (bt.swap) {
            bt.a = bb;
            bt.b = aa;
        } else {
            bt.a = aa;
            bt.b = bb;
        }
        bt.d = bt.a / bt.b;
        bt.f = bt.a + bt.b;
        if (bt.b > 1.0f) {
            bt.h = std::sqrt((2.0f * bt.a * bt.b - bt.f) / (bt.f - 2.0f));
            bt.t = 1.0f;
        } else {
            bt.h = bt.b;
            // For a smaller shape of at most 1 the exponential below could overflow when r is near
            // 1; draws from t on take the separate branch that returns 1.
            bt.t = 1.0f / (1.0f + std::pow(bt.a / (vlarge * bt.b), bt.b));
        }
        bt.c = bt.a + bt.h;
        bt.ready = true;
    }
    float value = 0;
    for (;;) {
        const float r = uniform();
        float x = uniform();
        const float s = r * r * x;
        // Both logarithms below need positive arguments, so tiny r and zero s are drawn again.
        if (r < vsmall || s <= 0.0f) continue;
        if (r < bt.t) {
            x = std::log(r / (1.0f - r)) / bt.h;
            const float y = bt.d * std::exp(x);
            const float z = bt.c * x + bt.f * std::log((1.0f + bt.d) / (1.0f + y)) - 1.3862944f;
            // log(s) is at most s - 1 and at least 1 - 1 / s. The first bound accepts and the
            // second rejects without a logarithm; only the cases between them compute it.
            if (s - 1.0f > z) {
                if (s - s * z > 1.0f) continue;
                if (std::log(s) > z) continue;
            }
            value = y / (1.0f + y);
        } else {
            if (4.0f * s > std::pow(1.0f + 1.0f / bt.d, bt.f)) continue;
            value = 1.0f;
        }
        break;
    }
    // If X follows the distribution with shapes a and b, 1 - X follows it with the shapes
    // exchanged.
    fn_val = bt.swap ? 1.0f - value : value;
}

void random_t(int m, float& fn_val) {
    // Kinderman, A.J. and Monahan, J.F. (1980) ACM Trans. Math. Softw. 6, 405-413.
    init_err_random();
    if (m < 1) {
        set_err_random("Impermissible Degrees Of Freedom");
        return;
    }
    // The set-up depends on m alone, so a change of m triggers it without any first argument.
    if (m != ts.m) {
        ts.m = m;
        ts.s = static_cast<float>(m);
        ts.c = -0.25f * (ts.s + 1.0f);
        ts.a = 4.0f / std::pow(1.0f + 1.0f / ts.s, ts.c);
        ts.f = 16.0f / ts.a;
        // For one degree of freedom s - 1 is 0 and would be a divisor, so the bound g is set
        // directly.
        if (m > 1) {
            ts.g = ts.s - 1.0f;
            ts.g = std::pow((ts.s + 1.0f) / ts.g, ts.c) * std::sqrt((ts.s + ts.s) / ts.g);
        } else {
            ts.g = 1.0f;
        }
    }
    float x = 0;
    for (;;) {
        const float r = uniform();
        // r divides the candidate below; a draw of 0 is repeated before the second draw is taken.
        if (r <= 0.0f) continue;
        float v = uniform();
        x = (2.0f * v - 1.0f) * ts.g / r;
        v = x * x;
        // Accepts at once when x^2 <= 5 - a r; otherwise the exact test compares r with (1 + x^2 /
        // m) to the power -(m + 1) / 4.
        if (v > 5.0f - ts.a * r) {
            // The squeeze r (x^2 + 3) > f bounds the density only from three
            // degrees of freedom on; below it would cut the tails.
            if (m >= 3 && r * (v + 3.0f) > ts.f) continue;
            if (r > std::pow(1.0f + v / ts.s, ts.c)) continue;
        }
        break;
    }
    fn_val = x;
}

// The ratio of the coordinates of a point spread evenly over the unit disc. Points outside the
// disc are drawn again, as are those whose y is too close to 0 to divide by.
void random_cauchy(float& fn_val) {
    float x = 0, y = 0;
    for (;;) {
        x = 2.0f * (uniform() - 0.5f);
        y = 2.0f * (uniform() - 0.5f);
        if (std::fabs(y) < vsmall) continue;
        if (x * x + y * y >= 1.0f) continue;
        break;
    }
    fn_val = x / y;
}

// Raises an exponential deviate to the power 1 / a, so a = 2 gives its square root; the scale is
// 1. The shape is not checked here and has to be positive.
void random_weibull(float a, float& fn_val) {
    float e = 0;
    random_exponential(e);
    fn_val = std::pow(e, 1.0f / a);
}

// ---------------------------------------------------------------------------------
void random_von_mises(float k, bool first, float& fn_val) {
    // Best, D.J. and Fisher, N.I. (1979) Appl. Statist. 28, 152-157 (VMD).
    init_err_random();
    if (first || !vm.ready) {
        if (!(k >= 0.0f)) {
            set_err_random("Error in argument k for random_von_Mises");
            return;
        }
        // The intervals are cut so that k cos(theta) falls by 1 over each but the last. k = 1.75
        // gives nk = trunc(4.5) = 4 with ends near 1.128, 1.714, 2.366 and pi; the limit of 20
        // means k below 10. k is checked in the set-up only.
        const int nk = trunc_i32(2.0f * k + 1.0f);
        if (nk > 20) {
            set_err_random("Error in argument k for random_von_Mises");
            return;
        }
        vm.nk = nk;
        vm.theta(0) = 0.0f;
        if (k > 0.5f) {
            float sum = 0;
            for (int j = 1; j <= nk; ++j) {
                if (j < nk)
                    vm.theta(j) = std::acos(1.0f - static_cast<float>(j) / k);
                else
                    vm.theta(nk) = pi_sp;
                integral(vm.theta(j - 1), vm.theta(j), vm.p(j), static_cast<double>(k));
                sum += vm.p(j);
            }
            // The integrals lack the constant of the density, so they are scaled to sum to 1
            // before a draw is compared with them.
            for (int j = 1; j <= nk; ++j) vm.p(j) /= sum;
        } else {
            vm.p(1) = 1.0f;
            vm.theta(1) = pi_sp;
        }
        vm.ready = true;
    }
    // The interval: the first j at which the running remainder goes below zero.
    // When rounding of the 4-byte probabilities leaves the draw above their sum,
    // the end of the last interval is taken.
    const int nk = vm.nk;
    float r = uniform();
    int j = 0;
    for (j = 1; j <= nk; ++j) {
        r -= vm.p(j);
        if (r < 0.0f) break;
    }
    if (j > nk) {
        j = nk;
        r = 0.0f;
    } else {
        // The part of the draw that reaches into interval j is again uniform and serves as the
        // position in it. With probabilities 0.4 and 0.35 a draw of 0.5 stops at j = 2 with -0.25,
        // which gives 0.714.
        r = -r / vm.p(j);
    }
    float th = 0, rlast = 0;
    for (;;) {
        th = vm.theta(j - 1) + r * (vm.theta(j) - vm.theta(j - 1));
        // Runs from 0 at the start of interval j to 1 at its end in a full interval, so it can be
        // compared with a uniform draw.
        const float lambda = k - static_cast<float>(j) + 1.0f - k * std::cos(th);
        // Accepts with probability exp(-lambda) without computing an exponential: draws continue
        // while they do not rise, and the run length n is odd with just that probability. An even
        // n repeats with a new position in the same interval.
        int n = 1;
        rlast = lambda;
        for (;;) {
            r = uniform();
            if (r > rlast) break;
            ++n;
            rlast = r;
        }
        if (n % 2 != 0) break;
        r = uniform();
    }
    // The last draw is known to exceed rlast, so it is uniform between rlast and 1. Rescaled, it
    // decides the sign and saves another draw.
    const float sgn = (r - rlast) / (1.0f - rlast) - 0.5f;
    fn_val = sgn >= 0.0f ? std::fabs(th) : -std::fabs(th);
}

// Integrates exp(dk cos(x)) from a to b. The weights sum to 1 over the positive half, so dk = 0
// would give just b - a.
void integral(float a, float b, float& result, double dk) {
    const double xmid = (static_cast<double>(a) + static_cast<double>(b)) / 2.0;
    const double half = (static_cast<double>(b) - static_cast<double>(a)) / 2.0;
    // Six-point Gauss-Legendre rule: the positive abscissae and their weights.
    static constexpr krsl_text_records::fixed_array1<double, 1, 3> x{0.238619186083197, 0.661209386466265,
                                                                     0.932469514203152};
    static constexpr krsl_text_records::fixed_array1<double, 1, 3> w{0.467913934572691, 0.360761573048139,
                                                                     0.17132449237917};
    double sum = 0.0;
    for (int i = 1; i <= 3; ++i)
        sum += w(i) * (std::exp(dk * std::cos(xmid + x(i) * half)) + std::exp(dk * std::cos(xmid - x(i) * half)));
    result = static_cast<float>(half * sum);
}

// ---------------------------------------------------------------------------------
void random_inv_gauss(float h, float b, bool first, float& fn_val) {
    // Ratio of uniforms after Dagpunar, J.S. (1989) Commun. Statist. Simul. 18, 703-710.
    init_err_random();
    if (h < 0.0f || !(b > 0.0f)) {
        set_err_random("Impermissible Distribution Parameter Values");
        return;
    }
    if (first || !ig.ready) {
        if (h > 0.25f * b * std::sqrt(vlarge)) {
            set_err_random("The Ratio H:B Is Too Small");
            return;
        }
        float dd = h + 1.0f;
        const float ym = (std::sqrt(dd * dd + b * b) - dd) / b;
        // ym is a divisor in the set-up below, so a vanishing value has to stop here.
        if (ym < vsmall) {
            set_err_random("The Value Of B Is Too Small");
            return;
        }
        dd = h - 1.0f;
        // xm is the mode of the density x^(h - 1) exp(-b (x + 1 / x) / 2). For h = 1 and b = 2 it
        // is 1.
        const float xm = (std::sqrt(dd * dd + b * b) + dd) / b;
        ig.d = 0.5f * dd;
        ig.e = -0.25f * b;
        const float r = xm + 1.0f / xm;
        const float w = xm * ym;
        ig.a = std::pow(w, -0.5f * h) * std::sqrt(xm / ym) * std::exp(-ig.e * (r - ym - 1.0f / ym));
        if (ig.a < vsmall) {
            set_err_random("The Value Of H Is Too Large");
            return;
        }
        // Shifts the acceptance bound to 0 at the mode. With h = 1 and b = 2: d = 0, e = -0.5, c =
        // 1, and at x = 1 the bound is 0 - 1 + 1 = 0.
        ig.c = -ig.d * std::log(xm) - ig.e * r;
        ig.ready = true;
    }
    float x = 0;
    for (;;) {
        const float r1 = uniform();
        if (r1 <= 0.0f) continue;
        const float r2 = uniform();
        // The candidate is a ratio of two draws, with ig.a bounding the region. The test compares
        // log(r1) with half the log density, as the method requires.
        x = ig.a * r2 / r1;
        if (x <= 0.0f) continue;
        if (std::log(r1) < ig.d * std::log(x) + ig.e * (x + 1.0f / x) + ig.c) break;
    }
    fn_val = x;
}

// ---------------------------------------------------------------------------------
void random_binomial1(int n, float p, bool first, int& ival) {
    // Inversion, searching outwards from the mode (Kemp, C.D. (1986) Statistician 35).
    // The certain cases p <= 0 and p >= 1 need no draw.
    if (!(p > 0.0f)) {
        ival = 0;
        return;
    }
    if (p >= 1.0f) {
        ival = n;
        return;
    }
    if (first || !b1.ready) {
        // The mode, for example trunc(11 * 0.3) = 3 for n = 10 and p = 0.3. With p just below 1
        // the float product may round up to n + 1; the cap keeps n - r0 from going negative in
        // bin_prob.
        b1.r0 = trunc_i32(static_cast<float>(n + 1) * p);
        if (b1.r0 > n) b1.r0 = n;
        b1.pr = bin_prob(n, p, b1.r0);
        b1.odds = p / (1.0f - p);
        b1.ready = true;
    }
    const int r0 = b1.r0;
    const float odds = b1.odds;
    float u = uniform();
    // Masses are taken off the draw in a fixed order: mode, one below, one above, and so on. The
    // value returned is the one whose mass brings u under 0.
    u -= b1.pr;
    if (u < 0.0f) {
        ival = r0;
        return;
    }
    int rd = r0, ru = r0;
    float pd = b1.pr, pu = b1.pr;
    for (;;) {
        bool moved = false;
        --rd;
        if (rd >= 0) {
            moved = true;
            // Steps down by the ratio of neighbouring probabilities. For n = 10 and p = 0.3, P(3)
            // = 0.2668 gives P(2) = 0.2668 * 3 / (8 * 0.4286) = 0.2335; the step up uses the
            // inverse ratio.
            pd = pd * static_cast<float>(rd + 1) / (static_cast<float>(n - rd) * odds);
            u -= pd;
            if (u < 0.0f) {
                ival = rd;
                return;
            }
        }
        ++ru;
        if (ru <= n) {
            moved = true;
            pu = pu * static_cast<float>(n - ru + 1) * odds / static_cast<float>(ru);
            u -= pu;
            if (u < 0.0f) {
                ival = ru;
                return;
            }
        }
        // Both cursors past the ends: the 4-byte probabilities summed short of
        // the draw by rounding; the mode takes the missing mass.
        if (!moved) {
            ival = r0;
            return;
        }
    }
}

// Sums logarithms so that the factorials do not overflow for large n. It needs 0 < p < 1 and 0 <=
// r <= n, which random_binomial1 ensures by handling the certain cases and the cap first.
float bin_prob(int n, float p, int r) {
    const float rlp = static_cast<float>(r) * std::log(p);
    const float nrlq = static_cast<float>(n - r) * std::log(1.0f - p);
    const double s = lngamma(static_cast<double>(n) + 1.0) - lngamma(static_cast<double>(r) + 1.0) -
                     lngamma(static_cast<double>(n - r) + 1.0) + static_cast<double>(rlp) +
                     static_cast<double>(nrlq);
    return static_cast<float>(std::exp(s));
}

double lngamma(double x) {
    // Stirling series about x - 1/2 after shifting the argument above 10; the
    // reflection formula for negative x.
    const double a1 = -0.04166666666554424, a2 = 0.002430554511376954;
    const double a3 = -0.0007685928044064347, a4 = 0.0005660478426014386;
    const double pi = 3.141592653589793;
    const double lnrt2pi = 0.9189385332046727;
    // Zero and the negative integers are poles; 0 is returned for them, and for NaN.
    if (!(x > 0.0) && !(std::fabs(x - std::trunc(x)) > 2.2250738585072014e-308)) return 0.0;
    double arg = x < 0.0 ? 1.0 - x : x;
    double product = 1.0;
    // Raises the argument above 10, where four terms of the series suffice, and gathers the
    // factors. For x = 3 the product 3 * 4 * ... * 10 is 1814400, and ln(10!) - ln(1814400) = ln
    // 2.
    while (arg <= 10.0) {
        product *= arg;
        arg += 1.0;
    }
    arg -= 0.5;
    const double t = 1.0 / (arg * arg);
    const double value = lnrt2pi - std::log(product) + arg * (std::log(arg) - 1.0 + (((a4 * t + a3) * t + a2) * t + a1) * t);
    // value belongs to 1 - x at this point. The result is the logarithm of the absolute value, so
    // the sign of the gamma function is lost.
    if (x < 0.0) return std::log(pi / std::fabs(std::sin(pi * x))) - value;
    return value;
}

// ---------------------------------------------------------------------------------
void random_binomial2(int n, float p, bool first, int& ival) {
    // Kachitvichyanukul, V. and Schmeiser, B.W. (1988) Comm. ACM 31, 216-222 (BTPE);
    // inversion for n p' <= 30.
    if (first || !b2.ready) {
        b2.ready = true;
        // Works with the smaller of p and 1 - p; the last line of the function turns the count
        // round. For n = 50 and p = 0.8, r is 0.2 and xnp is 10, which takes the inversion.
        b2.r = std::fmin(p, 1.0f - p);
        b2.q = 1.0f - b2.r;
        b2.xnp = static_cast<float>(n) * b2.r;
        if (b2.xnp > 30.0f) {
            b2.ffm = b2.xnp + b2.r;
            b2.m = trunc_i32(b2.ffm);
            b2.fm = static_cast<float>(b2.m);
            b2.xnpq = b2.xnp * b2.q;
            // Half the width of the central triangle, a whole number plus 0.5. For n = 200 and p =
            // 0.3 it is 11.5, so with m = 60 and xm = 60.5 the edges fall on 49 and 72.
            b2.p1 = static_cast<float>(trunc_i32(2.195f * std::sqrt(b2.xnpq) - 4.6f * b2.q)) + 0.5f;
            b2.xm = b2.fm + 0.5f;
            b2.xl = b2.xm - b2.p1;
            b2.xr = b2.xm + b2.p1;
            b2.c = 0.134f + 20.5f / (15.3f + b2.fm);
            float al = (b2.ffm - b2.xl) / (b2.ffm - b2.xl * b2.r);
            b2.xll = al * (1.0f + 0.5f * al);
            al = (b2.xr - b2.ffm) / (b2.xr * b2.q);
            b2.xlr = al * (1.0f + 0.5f * al);
            // p1 to p4 are running totals of the areas: triangle, side strips, left tail, right
            // tail. A draw times p4 therefore selects a region in proportion to its area.
            b2.p2 = b2.p1 * (1.0f + b2.c + b2.c);
            b2.p3 = b2.p2 + b2.c / b2.xll;
            b2.p4 = b2.p3 + b2.c / b2.xlr;
        } else {
            b2.qn = std::pow(b2.q, static_cast<float>(n));
            b2.rq = b2.r / b2.q;
            b2.g = b2.rq * static_cast<float>(n + 1);
        }
    }
    int ix = 0;
    if (b2.xnp <= 30.0f) {
        // Inversion; a search that passes 110 starts again with a new draw.
        for (;;) {
            ix = 0;
            float f = b2.qn;
            float u = uniform();
            bool restart = false;
            while (u >= f) {
                ++ix;
                u -= f;
                // Ratio of the probability of ix to that of ix - 1; g / ix - rq equals (n - ix +
                // 1) r / (ix q).
                f *= (b2.g / static_cast<float>(ix) - b2.rq);
                if (ix > 110) {
                    restart = true;
                    break;
                }
            }
            if (!restart) break;
        }
    } else {
        const float r = b2.r, q = b2.q, xnpq = b2.xnpq, p1 = b2.p1, xm = b2.xm, xl = b2.xl, xr = b2.xr;
        const float c = b2.c, xll = b2.xll, xlr = b2.xlr, p2 = b2.p2, p3 = b2.p3, p4 = b2.p4, fm = b2.fm;
        const int m = b2.m;
        // Correction term of Stirling's formula, close to 1 / (12 y) for large y.
        auto st = [](float y) {
            const float y2 = y * y;
            return (13860.0f - (462.0f - (132.0f - (99.0f - 140.0f / y2) / y2) / y2) / y2) / y / 166320.0f;
        };
        for (;;) {
            // u selects the region and v the height in it. A point in the triangle lies wholly
            // under the density and is accepted without a test.
            const float u = uniform() * p4;
            float v = uniform();
            if (u <= p1) {
                ix = trunc_i32(xm - p1 * v + u);
                break;
            }
            if (u <= p2) {
                const float x = xl + (u - p1) / c;
                v = v * c + 1.0f - std::fabs(xm - x) / p1;
                if (v > 1.0f || v <= 0.0f) continue;
                ix = trunc_i32(x);
            } else if (u <= p3) {
                const double y = static_cast<double>(xl + std::log(v) / xll);
                // With v = 0 the logarithm makes y infinite; the held conversion then gives an end
                // of the 64-bit range, so the candidate is rejected here or by the test against n
                // in the right tail.
                if (trunc_i64(y) < 0) continue;
                ix = trunc_i32(y);
                v = v * (u - p2) * xll;
            } else {
                const double y = static_cast<double>(xr - std::log(v) / xlr);
                if (trunc_i64(y) > n) continue;
                ix = trunc_i32(y);
                v = v * (u - p3) * xlr;
            }
            const int k = std::abs(ix - m);
            // Close to the mode the products are short, and far out the squeeze does not hold, so
            // in both cases the ratio of probabilities is multiplied out factor by factor.
            if (static_cast<float>(k) <= 20.0f || static_cast<float>(k) >= xnpq / 2.0f - 1.0f) {
                float f = 1.0f;
                const float rq = r / q;
                const float g = static_cast<float>(n + 1) * rq;
                if (m < ix) {
                    for (int i = m + 1; i <= ix; ++i) f *= (g / static_cast<float>(i) - rq);
                } else if (m > ix) {
                    for (int i = ix + 1; i <= m; ++i) f /= (g / static_cast<float>(i) - rq);
                }
                if (v <= f) break;
                continue;
            }
            const float kf = static_cast<float>(k);
            // Margin around the normal approximation of the log ratio. Points clearly below are
            // accepted and clearly above rejected; only those within the margin pay for the
            // Stirling formula.
            const float amaxp = (kf / xnpq) * ((kf * (kf / 3.0f + 0.625f) + 0.16666667f) / xnpq + 0.5f);
            const float ynorm = -kf * kf / (2.0f * xnpq);
            const float alv = std::log(v);
            if (alv < ynorm - amaxp) break;
            if (alv > ynorm + amaxp) continue;
            const float x1 = static_cast<float>(ix + 1);
            const float f1 = fm + 1.0f;
            const float z = static_cast<float>(n + 1) - fm;
            const float w = static_cast<float>(n - ix + 1);
            if (alv > xm * std::log(f1 / x1) + (static_cast<float>(n - m) + 0.5f) * std::log(z / w) +
                          static_cast<float>(ix - m) * std::log(w * r / (x1 * q)) + st(f1) + st(z) + st(x1) + st(w))
                continue;
            break;
        }
    }
    ival = p > 0.5f ? n - ix : ix;
}

// ---------------------------------------------------------------------------------
void random_neg_binomial(float sk, float p, int& ival) {
    // Dagpunar (1988): geometric sums for p > 0.7, inversion of the remainder.
    init_err_random();
    if (!(sk > 0.0f) || !(p > 0.0f) || !(p < 1.0f)) {
        set_err_random("impermissible distribution parameter values");
        return;
    }
    const float q = 1.0f - p;
    float x = 0.0f;
    float st = sk;
    if (p > 0.7f) {
        const float uln = 1.0f / std::log(p);
        // The whole part of sk is drawn as that many geometric counts and the fraction is left for
        // the inversion: sk = 2.5 gives two counts and st = 0.5.
        const std::int64_t whole = trunc_i64(sk);
        for (std::int64_t i = 1; i <= whole; ++i) {
            float r = 0;
            do {
                r = uniform();
            } while (!(r > 0.0f));
            // uln is negative, as is the logarithm of the draw. For p = 0.8 and r = 0.5 the
            // quotient is 3.1, counted as 3.
            const float n = std::log(r) * uln;
            x += static_cast<float>(trunc_i64(n));
        }
        st = sk - static_cast<float>(whole);
    }
    // Beyond this limit q^st would fall under the smallest normal float and the search below could
    // not start from it.
    if (st > -87.336548f / std::log(q)) {
        set_err_random(" P Is Too Large For This Value Of Sk");
        return;
    }
    // y is the probability of 0 and is turned into each next one by p g / s, where g is st + s -
    // 1.
    float y = std::pow(q, st);
    float g = st;
    float s = 0.0f;
    float r = uniform();
    while (y <= r) {
        r -= y;
        s += 1.0f;
        y = y * p * g / s;
        g += 1.0f;
    }
    ival = trunc_i32(x + 0.5f + s);
}

// ---------------------------------------------------------------------------------
void random_poisson(float mu, std::int64_t& ival) {
    // Counts are never negative: a negative (or NaN) mean gives 0 without a draw.
    if (!(mu >= 0.0f)) {
        ival = 0;
        return;
    }
    // Small means are counted exactly, at a cost that grows with mu; from 30 on one normal deviate
    // is turned into a count. Moving a bound changes which draws are used and so the sequence for
    // a given seed.
    if (mu < 30.0f)
        gpp_f(mu, ival);
    else if (mu < 87.0f)
        gpg_f(mu, 2, 1, ival);
    else if (mu < 500.0f)
        gpg_f(mu, 3, 1, ival);
    else
        gpg_f(mu, 2, 0, ival);
}

void gpp_f(float mu, std::int64_t& ival) {
    const float l = std::exp(-mu);
    // A mean so large that exp(-mu) is zero would never end the product: such a
    // mean takes the normal approximation of random_poisson.
    if (l == 0.0f) {
        gpg_f(mu, mu < 500.0f ? 3 : 2, mu < 500.0f ? 1 : 0, ival);
        return;
    }
    float u = uniform();
    std::int64_t k = 0;
    // Counts how many factors the product takes before it falls under exp(-mu). For mu = 2 the
    // limit is 0.135; draws 0.5, 0.4, 0.3 give products 0.5, 0.2, 0.06 and the count 2.
    while (l <= u) {
        u *= uniform();
        ++k;
    }
    ival = k;
}

void gpg_f(float mu, int method, int approximation, std::int64_t& ival) {
    // An infinite mean has no finite count: the largest one stands for it.
    if (std::isinf(mu) && mu > 0.0f) {
        ival = std::numeric_limits<std::int64_t>::max();
        return;
    }
    float z = 0.0f;
    gg_f(method, z);
    double value = 0.0;
    if (approximation == 1) {
        // A normal deviate on the square-root scale. For mu = 100 and z = 1, 10.5^2 - 0.33 =
        // 109.92 rounds to 110; the plain form below would give 110 directly.
        const float t = 0.5f * z + std::sqrt(mu);
        value = static_cast<double>(t * t - 0.33f);
    } else {
        value = static_cast<double>(mu + std::sqrt(mu) * z);
    }
    const std::int64_t k = nint_i64(value);
    ival = k < 0 ? 0 : k;
}

// Any method other than 2 or 3 leaves fn_val as it was, so gpg_f sets z to 0 first.
void gg_f(int method, float& fn_val) {
    if (method == 2) {
        // Box-Muller; a first uniform of 0 is drawn again (its logarithm is infinite).
        float u1 = 0;
        do {
            u1 = uniform();
        } while (!(u1 > 0.0f));
        const float u2 = uniform();
        fn_val = std::sqrt(-2.0f * std::log(u1)) * std::cos(6.2831855f * u2);
    } else if (method == 3) {
        // Kinderman and Monahan's ratio of uniforms.
        // A first uniform of 0 is drawn again (it would give an infinite ratio).
        float u = 0, v = 0;
        do {
            u = uniform();
            // Drawn in each attempt, even when u is 0, so an attempt uses exactly two uniforms.
            v = (2.0f * uniform() - 1.0f) * 0.8577639f;
        } while (!(u > 0.0f && -std::log(u) >= 0.25f * v * v / (u * u)));
        fn_val = v / u;
    }
}

// ---------------------------------------------------------------------------------
void random_order(array1<int>& order, int n) {
    if (n < 1) return;
    // Starts from 1 to n and shuffles from the top: position i receives one of the first i
    // elements and is not touched again. order must hold at least n elements.
    for (int i = 1; i <= n; ++i) order(i) = i;
    for (int i = n; i >= 2; --i) {
        // Gives 1 to i: for i = 4 a draw of 0.6 yields trunc(3.4) = 3. Should the float sum round
        // up to i + 1, the test below leaves the element where it is.
        const int j = trunc_i32(uniform() * static_cast<float>(i) + 1.0f);
        if (j < i) {
            const int t = order(i);
            order(i) = order(j);
            order(j) = t;
        }
    }
}

void seed_random_number(int input_unit, int output_unit) {
    using namespace krsl_text_records;
    // The platform decides how many seeds there are, and the vector is sized to match before the
    // values are read.
    const int k = krsl_platform::random_seed_size();
    write_fmt(6, "(a,i2,a)", " Enter ", k, " integers for random no. seeds: ");
    std::vector<int> seed(static_cast<std::size_t>(k), 0);
    read_free_unit_items(input_unit, seed);
    write_fmt(output_unit, "(a,(7i10))", " Random no. seeds: ", seed);
    // Copied into 32-bit integers, the type handed to the platform; the echo above records the
    // seeds so that a run can be repeated.
    std::vector<std::int32_t> s32(seed.begin(), seed.end());
    krsl_platform::random_seed_put(s32);
}

} // namespace krsl_random_generators
