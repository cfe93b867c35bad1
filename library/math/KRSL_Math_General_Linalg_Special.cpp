// krsl_math_general: Bessel functions of integer order, Debye functions, the
// error function and factorials.
#include <cmath>
#include <limits>

#include "math/KRSL_Math_General_Linalg.h"

namespace krsl_math_general {

namespace {

// Multiplies x into 1 k times, so ipow(2, 4) gives 16 and k = 0 gives 1. A negative k also gives
// 1, not a reciprocal. debyen uses it for the even powers 2 to 24.
double ipow(double x, int k) {
    double r = 1.0;
    for (int i = 0; i < k; ++i) r *= x;
    return r;
}

using chebyshev_table = krsl_text_records::fixed_array1<double, 0, 18>;

// Chebyshev coefficients of D_k(x) + c_k x in t = x^2/8 - 1 on 0 <= x <= 4
// (the tables ADEB1..ADEB4 of MacLeod's MISCFUN, ACM TOMS 22 (1996) 288,
// recomputed in 50-digit arithmetic from the Bernoulli series of D_k).
constexpr chebyshev_table adeb1{
    2.4006597190381411,      0.19372130421893602,    -0.0062329124554895768,  0.00035111747702064799,
    -2.2822246670123098e-05, 1.5805467875029963e-06, -1.1353781970719224e-07, 8.3583361187517137e-09,
    -6.2644247871726894e-10, 4.760334889740644e-11,  -3.6574154001532717e-12, 2.8354309993196116e-13,
    -2.214729084409069e-14,  1.7409194288323466e-15, -1.375942851615863e-16,  1.0926257706369768e-17,
    -8.7123702189931903e-19, 6.972436579499681e-20,  -5.5981010757281083e-21};
constexpr chebyshev_table adeb2{
    2.594381023257077,       0.28633572045307198,    -0.010206265615804672,   0.00060491097753468434,
    -4.0525765895021038e-05, 2.8633826328810685e-06, -2.0863943030651363e-07, 1.5523787582644741e-08,
    -1.173128008663037e-09,  8.9735858878708684e-11, -6.9317613710307459e-12, 5.3980567766906751e-13,
    -4.2324047546162704e-14, 3.3377777265547174e-15, -2.6454686866580882e-16, 2.1059302413275208e-17,
    -1.6828798262546264e-18, 1.3493996218037602e-19, -1.0852944357197872e-20};
constexpr chebyshev_table adeb3{
    2.7077370683274409,      0.34006813521109175,    -0.012945150184440868,   0.00079637553801738161,
    -5.4636000959082379e-05, 3.9243019598804855e-06, -2.8940328235386409e-07, 2.1731761396252739e-08,
    -1.6542099949805068e-09, 1.2727961892110922e-10, -9.8796345882272519e-12, 7.7250740080443185e-13,
    -6.0779723478463551e-14, 4.8075946858321793e-15, -3.8203637007206442e-16, 3.0481817912228046e-17,
    -2.4407954292335812e-18, 1.9606732480153079e-19, -1.5794946125255317e-20};
constexpr chebyshev_table adeb4{
    2.7818694150205237,      0.37497678352689284,    -0.014940907399031584,   0.00094567981143704272,
    -6.6132916138932548e-05, 4.8156329821444891e-06, -3.5880839587593384e-07, 2.7160118741603359e-08,
    -2.0807099122328195e-09, 1.6093838692183835e-10, -1.2547097905575208e-11, 9.8472647306749401e-13,
    -7.7723693183538038e-14, 6.1648303460559475e-15, -4.9107478605151346e-16, 3.9265460340127375e-17,
    -3.1501102389283976e-18, 2.5347659985505945e-19, -2.0451054181082524e-20};

// The Bernoulli numbers B2, B4, ..., B24.
constexpr krsl_text_records::fixed_array1<double, 1, 12> b2k{
    1.0 / 6.0, -1.0 / 30.0,     1.0 / 42.0,      -1.0 / 30.0,       5.0 / 66.0,       -691.0 / 2730.0,
    7.0 / 6.0, -3617.0 / 510.0, 43867.0 / 798.0, -174611.0 / 330.0, 854513.0 / 138.0, -236364091.0 / 2730.0};

// Shared bounds of the Debye functions of order 1 to 4.
constexpr double xa = 4.2146848510894035e-8;   // sqrt(8 eps)
// exp(-35.35) is about 4.4e-16, so above this bound the terms in exp(-2x) and higher vanish in a
// double beside the first one, and debye_k keeps a single tail term.
constexpr double xb = 35.35050620855721;
constexpr double xc = 708.3964185322641;       // -ln(smallest normal)

// Debye function of order k = 1..4 (algorithm 757).
struct debye_order {
    // Selects the linear term, the leading term and the tail polynomial in debye_k, so it must
    // agree with the table in adeb.
    int k;
    // Held by reference: the table has to outlive the call, as the namespace constants do.
    const chebyshev_table& adeb;
    const char* negative_message;
};

// The highest index whose coefficient exceeds eps/100.
int chebyshev_terms(const chebyshev_table& a) {
    // The search runs down from the last index and stops at the first coefficient that still
    // matters. For adeb1 it passes index 16 (8.7e-19) and stops at 15 (1.09e-17). Index 0 is never
    // dropped, so the result lies in 0 to 18.
    int m = 18;
    while (m > 0 && !(std::fabs(a(m)) > 2.220446049250313e-18)) --m;
    return m;
}

// Works in three ranges: a quadratic for x near 0, a Chebyshev series up to 4, and above 4 the
// integral taken to infinity minus its exponential tail. A negative x sets the error pair and
// gives 0; an error left by an earlier call is not cleared here, which debye_dp does before it
// comes this way.
double debye_k(const debye_order& o, double x) {
    const double k = o.k;
    if (x < 0.0) {
        set_err_mathgen(o.negative_message);
        return 0.0;
    }
    if (x <= 4.0) {
        // Below xa the first three terms of the power series are enough. Order 1 is 1 - x/4 +
        // x^2/36 written over one denominator, so x = 0 gives exactly 1.
        if (x < xa) {
            switch (o.k) {
            case 1: return ((x - 9.0) * x + 36.0) / 36.0;
            case 2: return ((x - 8.0) * x + 24.0) / 24.0;
            case 3: return ((x - 7.5) * x + 20.0) / 20.0;
            default: return ((2.5 * x - 18.0) * x + 45.0) / 45.0;
            }
        }
        // Maps 0 <= x <= 4 onto -1 <= t <= 1, the range cheval needs: x = 0 gives -1 and x = 4
        // gives 2 - 0.5 - 0.5 = 1.
        const double t = ((x * x / 8.0) - 0.5) - 0.5;
        const krsl_text_records::fixed_array1<double, 1, 4> linear{x / 4.0, x / 3.0, 0.375 * x, 2.0 * x / 5.0};
        const int m = chebyshev_terms(o.adeb);
        // The tables hold D_k(x) + c_k x, so the linear part is taken off again; at x = 4 order 1
        // subtracts 1. The entries of linear stand in the sequence of the orders.
        return cheval(m, o.adeb, t) - linear(o.k);
    }
    // Above the underflow limit the leading term itself is below the smallest normal number.
    const krsl_text_records::fixed_array1<double, 1, 4> underflow{
        std::numeric_limits<double>::infinity(), std::sqrt(4.808227612638377) / std::sqrt(2.2250738585072014e-308),
        9.566689641864409e102, 2.586240004747969e77};
    // Order 1 has an infinite limit and so never leaves here. The limit of order 2 is a quotient
    // of two square roots because the plain ratio 4.8 / 2.2e-308 would overflow before its root
    // could be taken.
    if (x > underflow(o.k)) return 0.0;
    double result = 0.0;
    // The leading term is what D_k becomes when its integral runs to infinity. For order 1 and x =
    // 10 it is about 0.1645, from which the tail beyond x is subtracted below.
    switch (o.k) {
    case 1: result = 1.0 / (0.6079271018540267 * x); break;
    case 2: result = 4.808227612638377 / (x * x); break;
    case 3: result = 1.0 / (0.05132991127342167 * x * x * x); break;
    default: result = 99.54506449376352 / (x * x * x * x); break;
    }
    // From xc on exp(-x) is below the smallest normal number and cannot change the leading term,
    // so the tail is skipped.
    if (x < xc) {
        const double e = std::exp(-x);
        double sum = 0.0;
        // These polynomials are the i = nexp pass of the loop below, where rk is 1 and xk is x,
        // brought over a common denominator.
        if (x > xb) {
            switch (o.k) {
            case 1: sum = 1.0 + 1.0 / x; break;
            case 2: sum = ((x + 2.0) * x + 2.0) / (x * x); break;
            case 3: sum = (((x + 3.0) * x + 6.0) * x + 6.0) / (x * x * x); break;
            default: sum = ((((x + 4.0) * x + 12.0) * x + 24.0) * x + 24.0) / (x * x * x * x); break;
            }
        } else {
            // The number of exponentials exp(-j x) that stay above the underflow limit. For x = 5
            // it is trunc(708.396 / 5) = 141; in this branch it lies between 20 and 177.
            double rk = std::trunc(xc / x);
            const int nexp = static_cast<int>(rk);
            double xk = x * rk;
            // Horner's scheme in e, from the smallest term to the largest: rk counts down from
            // nexp to 1 with xk = rk * x. The order cannot be turned round, since each pass
            // multiplies the sum so far by one more e.
            for (int i = 1; i <= nexp; ++i) {
                const double xk1 = 1.0 / xk;
                double term = 0.0;
                switch (o.k) {
                case 1: term = xk1 + 1.0; break;
                case 2: term = (2.0 * xk1 + 2.0) * xk1 + 1.0; break;
                case 3: term = ((6.0 * xk1 + 6.0) * xk1 + 3.0) * xk1 + 1.0; break;
                default: term = (((24.0 * xk1 + 24.0) * xk1 + 12.0) * xk1 + 4.0) * xk1 + 1.0; break;
                }
                sum = sum * e + term / rk;
                rk -= 1.0;
                xk -= x;
            }
        }
        // The sum was built without its common factor exp(-x), which comes in here together with
        // the order k.
        result -= k * sum * e;
    }
    return result;
}

// The Bernoulli series in debyen converges only for |x| below 2 pi; debyen and debye_dp both test
// against this bound.
constexpr double two_pi = 6.283185307179586;

} // namespace

// ---- Bessel functions ---------------------------------------------------------------

float bessj0(float x) {
    const float ax = std::fabs(x);
    if (ax < 1.0e-5f) return 1.0f;
    if (ax < 8.0f) {
        const double y = static_cast<double>(x * x);
        const double ans1 = 57568490574.0 +
                            y * (-13362590354.0 + y * (651619640.7 + y * (-11214424.18 + y * (77392.33017 + y * (-184.9052456)))));
        const double ans2 =
            57568490411.0 + y * (1029532985.0 + y * (9494680.718 + y * (59272.64853 + y * (267.8532712 + y * 1.0))));
        return static_cast<float>(ans1 / ans2);
    }
    const float z = 8.0f / ax;
    const float yf = z * z;
    const double y = static_cast<double>(yf);
    // The phase shift is pi/4 here and 3 pi/4 in bessj1; the cosine and sine below both depend on
    // it.
    const float xx = ax - 0.7853982f;
    const double ans1 =
        1.0 + y * (-0.1098628627e-2 + y * (0.2734510407e-4 + y * (-0.2073370639e-5 + y * 0.2093887211e-6)));
    const double ans2 =
        -0.1562499995e-1 + y * (0.1430488765e-3 + y * (-0.6911147651e-5 + y * (0.7621095161e-6 - y * 0.934935152e-7)));
    const double c = static_cast<double>(std::cos(xx)), s = static_cast<double>(std::sin(xx));
    return static_cast<float>(static_cast<double>(std::sqrt(0.63661975f / ax)) * (c * ans1 - static_cast<double>(z) * s * ans2));
}

float bessj1(float x) {
    const float ax = std::fabs(x);
    // Near 0 J_1 is about x/2, so the value replaced by 0 is at most about 5e-6.
    if (ax < 1.0e-5f) return 0.0f;
    if (ax < 8.0f) {
        const double y = static_cast<double>(x * x);
        // The factor x carries the sign of this odd function, so the branch needs no correction at
        // its end.
        const double ans1 =
            static_cast<double>(x) *
            (72362614232.0 +
             y * (-7895059235.0 + y * (242396853.1 + y * (-2972611.439 + y * (15704.48260 + y * (-30.16036606))))));
        const double ans2 =
            144725228442.0 + y * (2300535178.0 + y * (18583304.74 + y * (99447.43394 + y * (376.9991397 + y * 1.0))));
        return static_cast<float>(ans1 / ans2);
    }
    const float z = 8.0f / ax;
    const float yf = z * z;
    const double y = static_cast<double>(yf);
    const float xx = ax - 2.3561945f;
    const double ans1 =
        1.0 + y * (0.183105e-2 + y * (-0.3516396496e-4 + y * (0.2457520174e-5 + y * (-0.240337019e-6))));
    const double ans2 =
        0.04687499995 + y * (-0.2002690873e-3 + y * (0.8449199096e-5 + y * (-0.88228987e-6 + y * 0.105787412e-6)));
    const double c = static_cast<double>(std::cos(xx)), s = static_cast<double>(std::sin(xx));
    double ans = static_cast<double>(std::sqrt(0.63661975f / ax)) * (c * ans1 - static_cast<double>(z) * s * ans2);
    // The asymptotic form was computed from ax alone, so the sign of x is put back here.
    if (x < 0.0f) ans = -ans;
    return static_cast<float>(ans);
}

float bessj(int n, float x) {
    // A negative order: J_-n(x) = (-1)^n J_n(x).
    if (n < 0) {
        const float v = bessj(-n, x);
        return (-n) % 2 != 0 ? -v : v;
    }
    if (n == 0) return bessj0(x);
    if (n == 1) return bessj1(x);
    const float ax = std::fabs(x);
    // Zero has to leave before 2 / ax is formed; for orders from 2 on J_n(0) is 0.
    if (ax == 0.0f) return 0.0f;
    const float tox = 2.0f / ax;
    float ans = 0.0f;
    // Upward recurrence J_(j+1) = (2j / x) J_j - J_(j-1) is stable only while the order stays
    // below the argument. For n = 2 it makes one pass: (2 / ax) * J_1 - J_0.
    if (ax > static_cast<float>(n)) {
        float bjm = bessj0(ax);
        float bj = bessj1(ax);
        for (int j = 1; j < n; ++j) {
            const float bjp = (tox * bj) * static_cast<float>(j) - bjm;
            bjm = bj;
            bj = bjp;
        }
        ans = bj;
    } else {
        // The downward recurrence starts well above n with arbitrary values 0 and 1. For n = 2,
        // sqrt(80) truncates to 8 and m = 2 * (10 / 2) = 10. m must be even, or jsum would pick
        // the odd orders for the sum.
        const int m = 2 * ((n + static_cast<int>(std::sqrt(40.0f * static_cast<float>(n)))) / 2);
        bool jsum = false;
        float bjp = 0.0f, sum = 0.0f, bj = 1.0f;
        for (int j = m; j > 0; --j) {
            const float bjm = (tox * bj) * static_cast<float>(j) - bjp;
            bjp = bj;
            bj = bjm;
            // Values grow quickly on the way down and would overflow a float. All four quantities
            // shrink by the same factor, so the ratio formed at the end is unchanged.
            if (std::fabs(bj) > 1.0e10f) {
                bj *= 1.0e-10f;
                bjp *= 1.0e-10f;
                ans *= 1.0e-10f;
                sum *= 1.0e-10f;
            }
            if (jsum) sum += bj;
            jsum = !jsum;
            // After the step bj belongs to order j - 1 and bjp to order j, hence bjp is the value
            // wanted.
            if (j == n) ans = bjp;
        }
        // Uses J_0 + 2 (J_2 + J_4 + ...) = 1. J_0 was added once like the others and then doubled,
        // so one bj comes off; dividing by the sum gives the true scale.
        sum = 2.0f * sum - bj;
        ans /= sum;
    }
    return (x < 0.0f && n % 2 != 0) ? -ans : ans;
}

// ---- Chebyshev series and Debye functions -------------------------------------------

double cheval(int n, cvec_view<double> a, double t) {
    // Element i+1 of a holds the coefficient of T_i.
    double d1 = 0.0, d2 = 0.0;
    // Clenshaw's recurrence from the highest coefficient down. The final halving makes the
    // coefficient of T_0 count half: with n = 0 the result is a(1) / 2. Near t = 1 and t = -1 the
    // plain form loses digits, so the two branches below carry differences instead.
    if (std::fabs(t) < 0.6) {
        double u0 = 0.0, u1 = 0.0, u2 = 0.0;
        const double tt = t + t;
        for (int i = n; i >= 0; --i) {
            u2 = u1;
            u1 = u0;
            u0 = tt * u1 + a(i + 1) - u2;
        }
        return (u0 - u2) / 2.0;
    }
    double u1 = 0.0, u2 = 0.0;
    if (t >= 0.6) {
        // This is 2 (t - 1), taken off in halves to keep the low digits; it is 0 at t = 1. The
        // branch for t near -1 uses 2 (t + 1) and the opposite signs.
        const double tt = ((t - 0.5) - 0.5) + ((t - 0.5) - 0.5);
        for (int i = n; i >= 0; --i) {
            d2 = d1;
            u2 = u1;
            d1 = tt * u2 + a(i + 1) + d2;
            u1 = d1 + u2;
        }
        return (d1 + d2) / 2.0;
    }
    const double tt = ((t + 0.5) + 0.5) + ((t + 0.5) + 0.5);
    for (int i = n; i >= 0; --i) {
        d2 = d1;
        u2 = u1;
        d1 = tt * u2 + a(i + 1) - d2;
        u1 = d1 - u2;
    }
    return (d1 - d2) / 2.0;
}

// The temporary debye_order lives until debye_k returns, so its reference stays valid.
double debye1(double x) { return debye_k({1, adeb1, "DEBYE1 doesn't work with negative Argument"}, x); }
double debye2(double x) { return debye_k({2, adeb2, "DEBYE2 doesn't work with negative Argument"}, x); }
double debye3(double x) { return debye_k({3, adeb3, "DEBYE3 doesn't work with negative Argument"}, x); }
double debye4(double x) { return debye_k({4, adeb4, "DEBYE4 doesn't work with negative Argument"}, x); }

// Sums 1 - n x / (2 (n + 1)) + n * sum of B_2k x^2k / ((2k)! (n + 2k)). For n = 1 and x = 1 the
// first terms are 1 - 0.25 + 0.02778 = 0.77778. Negative x is allowed, which is why debye_dp sends
// it here for every order.
double debyen(int n, double x) {
    init_err_mathgen();
    if (std::fabs(x) > two_pi) {
        set_err_mathgen("The absolute value of argument for DEBYEN was greater than 2PI ");
        return 0.0;
    }
    const double dn = static_cast<double>(n);
    double s = 0.0;
    // The factorials reach 24!, beyond what the 64-bit factorial can hold (it returns 0 above 20),
    // so the double version is needed.
    for (int k = 1; k <= 12; ++k)
        s += ipow(x, 2 * k) * b2k(k) / (factorial_dp(2 * k) * (dn + 2.0 * k));
    return 1.0 - x * dn / (2.0 * dn + 2.0) + dn * s;
}

// Clears the error pair, then chooses by sign and order: negative x goes to the series, orders 1
// to 4 have their own functions for x >= 0, and higher orders have the series only, so x must not
// exceed 2 pi.
double debye_dp(int n, double x) {
    init_err_mathgen();
    if (n < 1) {
        set_err_mathgen("The order for Debye function was ZERO!");
        return 0.0;
    }
    if (x < 0.0) {
        if (std::fabs(x) > two_pi) {
            set_err_mathgen("The argument is negative and less than 2Pi");
            return 0.0;
        }
        return debyen(n, x);
    }
    switch (n) {
    case 1: return debye1(x);
    case 2: return debye2(x);
    case 3: return debye3(x);
    case 4: return debye4(x);
    default: break;
    }
    if (x > two_pi) {
        set_err_mathgen("The argument was greater then 2Pi and the order >= 5!");
        return 0.0;
    }
    return debyen(n, x);
}

float debye_sp(int n, float x) {
    const double v = debye_dp(n, static_cast<double>(x));
    // debye_dp reports failure only through this flag, since its 0.0 could also be a value.
    if (err_mathgen) return 0.0f;
    if (v > 3.4028234663852886e38) {
        set_err_mathgen("The value is greater than huge value for real case! in Debye Function");
        return 0.0f;
    }
    return static_cast<float>(v);
}

// ---- error function ---------------------------------------------------------------

float erf(float x) {
    // Cody's rational approximations with the coefficients of ERF in ACM TOMS 708
    // (Didonato and Morris, 1992).
    static constexpr krsl_text_records::fixed_array1<double, 0, 4> a{
        .771058495001320e-04, -.133733772997339e-02, .323076579225834e-01, .479137145607681e-01, .128379167095513e+00};
    static constexpr krsl_text_records::fixed_array1<double, 0, 2> b{.301048631703895e-02, .538971687740286e-01,
                                                                     .375795757275549e+00};
    static constexpr krsl_text_records::fixed_array1<double, 0, 7> p{
        -1.36864857382717e-07, 5.64195517478974e-01, 7.21175825088309e+00, 4.31622272220567e+01,
        1.52989285046940e+02,  3.39320816734344e+02, 4.51918953711873e+02, 3.00459261020162e+02};
    static constexpr krsl_text_records::fixed_array1<double, 0, 7> q{
        1.00000000000000e+00, 1.27827273196294e+01, 7.70001529352295e+01, 2.77585444743988e+02,
        6.38980264465631e+02, 9.31354094850610e+02, 7.90950925327898e+02, 3.00459260956983e+02};
    static constexpr krsl_text_records::fixed_array1<double, 0, 4> r{
        2.10144126479064e+00, 2.62370141675169e+01, 2.13688200555087e+01, 4.65807828718470e+00, 2.82094791773523e-01};
    static constexpr krsl_text_records::fixed_array1<double, 0, 3> s{9.41537750555460e+01, 1.87114811799590e+02,
                                                                     9.90191814623914e+01, 1.80124575948747e+01};
    // A NaN would fail each range test below and come out as 1, so it returns here.
    if (std::isnan(x)) return x;
    const double ax = static_cast<double>(std::fabs(x));
    // The result is x times a ratio in x^2, which keeps the sign and gives 0 for 0.
    if (ax <= 0.5) {
        const double t = static_cast<double>(x * x);
        const double top = ((((a(0) * t + a(1)) * t + a(2)) * t + a(3)) * t + a(4)) + 1.0;
        const double bot = ((b(0) * t + b(1)) * t + b(2)) * t + 1.0;
        return static_cast<float>(static_cast<double>(x) * top / bot);
    }
    // Stays 1 from 5.8 on, where the distance to 1 is far below float precision.
    float result = 1.0f;
    if (ax <= 4.0) {
        const double e = static_cast<double>(std::exp(-(x * x)));
        double top = p(0), bot = q(0);
        // Horner's scheme for both polynomials at once, highest power first; the ratio times
        // exp(-x^2) is the complement 1 - erf.
        for (int i = 1; i < 8; ++i) {
            top = top * ax + p(i);
            bot = bot * ax + q(i);
        }
        result = static_cast<float>(1.0 - e * top / bot);
    } else if (ax < 5.8) {
        const double x2 = static_cast<double>(x * x);
        const double t = 1.0 / x2;
        const double e = std::exp(-x2);
        const double top = (((r(0) * t + r(1)) * t + r(2)) * t + r(3)) * t + r(4);
        const double bot = x2 * ((((s(0) * t + s(1)) * t + s(2)) * t + s(3)) * t + 1.0);
        const float w = static_cast<float>((static_cast<double>(0.5641896f) - top / bot) / ax);
        result = static_cast<float>(1.0 - e * static_cast<double>(w));
    }
    // Both middle ranges work on |x|; the function is odd.
    return x < 0.0f ? -result : result;
}

// ---- factorials -------------------------------------------------------------------

std::int64_t factorial(int n) {
    // 20! is the largest factorial that fits 64 bits.
    if (n <= 0) return 1;
    // 21! is about 5.1e19, above the 64-bit limit of 9.2e18. Zero marks the overflow, as no
    // factorial is 0, so a caller has to test for it before dividing.
    if (n > 20) return 0;
    std::int64_t f = 1;
    for (int i = 2; i <= n; ++i) f *= i;
    return f;
}

// Finite up to 34! (about 2.95e38); from 35 on the product is infinity.
float factorial_sp(int n) {
    float f = 1.0f;
    for (int i = 2; i <= n; ++i) f *= static_cast<float>(i);
    return f;
}

// Finite up to 170!; from 171 on the product is infinity. Negative n and 0 give 1.
double factorial_dp(int n) {
    double f = 1.0;
    for (int i = 2; i <= n; ++i) f *= static_cast<double>(i);
    return f;
}

} // namespace krsl_math_general
