// krsl_math_3d: small linear systems A y = t with integer coefficients.
//
// Each system is taken apart by its pattern of zero coefficients and solved
// by hand, so that the variable chosen as free parameter is the one the
// symbols of symmetry positions show (x, 1/4, z).  The reductions drop
// proportional and dependent rows and form ratios of coefficients in integer
// arithmetic; the public solvers therefore check the solution against every
// equation of the system.  When the hand-made solution does not satisfy
// them (or could not be formed), an exact elimination over the integers
// decides: an inconsistent system is reported as such, a consistent one gets
// the solution of the elimination, with free parameters taken among the
// first variables.  Only a plane of solutions in which one variable depends
// on two parameters cannot be written in the one-parameter form; it is
// reported with the message of one equation in three variables.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string_view>

#include "math/KRSL_Math_3D.h"

namespace krsl_math_3d {

namespace {

constexpr std::string_view mess_1x2 = "Inconsistent solution (1x2)";
constexpr std::string_view mess_1x3 = "Inconsistent solution (1 x 3)";
constexpr std::string_view mess_1x3_case = "Inconsistent case ax+by+cz=t (1x3)";
constexpr std::string_view mess_2x2 = "Inconsistent solution (2x2)";
constexpr std::string_view mess_2x3 = "Inconsistent solution in (2x3)";
constexpr std::string_view mess_3x3 = "Inconsistent system (3 x 3)";

// The variables of a reduced system of two unknowns, vars(0) and vars(1).
using pair_of_variables = krsl_text_records::fixed_array1<int, 0, 1>;
// One flag per row or column.
using flags3 = krsl_text_records::fixed_array1<bool, 1, 3>;

// Solution arrays, indices 1..3.
struct solution {
    vec3_sp ts{0, 0, 0};
    vec3_sp x{1, 1, 1};
    vec3_i ix{0, 0, 0};
    bool unresolved = false; // a step met a zero divisor: the result is not defined
};

// Start of every solver: ts 0, x 1, ix 0 and the error pair cleared.
void start(solution& s, int nv) {
    for (int i = 1; i <= nv; ++i) {
        s.ts(i) = 0.0f;
        s.x(i) = 1.0f;
        s.ix(i) = 0;
    }
    init_err_math3d();
}

// Copies the solution of a reduced system in the variables vars(0..nv-1)
// into s, with its parameter indices renumbered to the variable numbers.
void take_reduced(solution& s, const solution& r, const pair_of_variables& vars, int nv) {
    for (int q = 1; q <= nv; ++q) {
        const int v = vars(q - 1);
        s.ts(v) = r.ts(q);
        s.x(v) = r.x(q);
        s.ix(v) = r.ix(q) == 0 ? 0 : vars(r.ix(q) - 1);
    }
    s.unresolved = s.unresolved || r.unresolved;
}

// ---- the hand-made solvers ----------------------------------------------------------

void raw_1x2(int a1, int a2, float t, solution& s) {
    start(s, 2);
    if (a1 == 0 && a2 == 0) {
        if (std::fabs(t) < eps) {
            s.ix(1) = 1;
            s.ix(2) = 2;
        } else {
            set_err_math3d(mess_1x2);
        }
    } else if (a2 == 0) {
        s.ts(1) = t / static_cast<float>(a1);
        s.x(1) = 0.0f;
        s.ix(2) = 2;
    } else if (a1 == 0) {
        s.ts(2) = t / static_cast<float>(a2);
        s.x(2) = 0.0f;
        s.ix(1) = 1;
    } else {
        s.ix(1) = 1;
        s.ts(2) = t / static_cast<float>(a2);
        s.x(2) = static_cast<float>(-a1) / static_cast<float>(a2);
        s.ix(2) = 1;
    }
}

void raw_1x3(const vec3_i& a, float t, solution& s) {
    start(s, 3);
    int zeros = 0;
    for (int i = 1; i <= 3; ++i) zeros += a(i) == 0;
    if (zeros == 3) {
        if (std::fabs(t) < eps) {
            for (int i = 1; i <= 3; ++i) s.ix(i) = i;
        } else {
            set_err_math3d(mess_1x3);
        }
    } else if (zeros == 2) {
        for (int i = 1; i <= 3; ++i) {
            if (a(i) != 0) {
                s.ts(i) = t / static_cast<float>(a(i));
                s.x(i) = 0.0f;
            } else {
                s.ix(i) = i;
            }
        }
    } else if (zeros == 1) {
        int z = 1;
        while (a(z) != 0) ++z;
        pair_of_variables vars;
        int k = 0;
        for (int i = 1; i <= 3; ++i)
            if (i != z) vars(k++) = i;
        s.ix(z) = z;
        solution r;
        raw_1x2(a(vars(0)), a(vars(1)), t, r);
        take_reduced(s, r, vars, 2);
    } else {
        set_err_math3d(mess_1x3_case);
    }
}

void raw_2x2(const mat3_i& a, const vec3_sp& t, solution& s) {
    start(s, 2);
    const int d = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    if (d != 0) {
        const float fd = static_cast<float>(d);
        s.ts(1) = (static_cast<float>(a(2, 2)) * t(1) - static_cast<float>(a(1, 2)) * t(2)) / fd;
        s.ts(2) = (static_cast<float>(a(1, 1)) * t(2) - static_cast<float>(a(2, 1)) * t(1)) / fd;
        s.x(1) = s.x(2) = 0.0f;
        return;
    }
    const bool zero_row1 = a(1, 1) == 0 && a(1, 2) == 0, zero_row2 = a(2, 1) == 0 && a(2, 2) == 0;
    if (zero_row1 && zero_row2) {
        if (std::fabs(t(1)) <= eps && std::fabs(t(2)) <= eps) {
            s.ix(1) = 1;
            s.ix(2) = 2;
        } else {
            set_err_math3d(mess_2x2);
        }
    } else if (zero_row1 || zero_row2) {
        const int r = zero_row1 ? 2 : 1;
        raw_1x2(a(r, 1), a(r, 2), t(r), s);
    } else {
        const bool zero_col1 = a(1, 1) == 0 && a(2, 1) == 0, zero_col2 = a(1, 2) == 0 && a(2, 2) == 0;
        if (zero_col1 != zero_col2) {
            const int j = zero_col1 ? 2 : 1, zc = zero_col1 ? 1 : 2;
            s.ts(j) = a(1, j) != 0 ? t(1) / static_cast<float>(a(1, j)) : t(2) / static_cast<float>(a(2, j));
            s.x(j) = 0.0f;
            s.ix(zc) = zc;
        } else {
            raw_1x2(a(1, 1), a(1, 2), t(1), s);
        }
    }
}

void raw_2x3(const mat3_i& a, const vec3_sp& t, solution& s) {
    start(s, 3);
    int zero_cols = 0;
    flags3 col_zero;
    for (int c = 1; c <= 3; ++c) {
        col_zero(c) = a(1, c) == 0 && a(2, c) == 0;
        zero_cols += col_zero(c);
    }
    if (zero_cols == 3) {
        if (std::fabs(t(1)) <= eps && std::fabs(t(2)) <= eps) {
            for (int i = 1; i <= 3; ++i) s.ix(i) = i;
        } else {
            set_err_math3d(mess_2x3);
        }
        return;
    }
    if (zero_cols == 2) {
        int j = 1;
        while (col_zero(j)) ++j;
        s.ts(j) = a(1, j) != 0 ? t(1) / static_cast<float>(a(1, j)) : t(2) / static_cast<float>(a(2, j));
        s.x(j) = 0.0f;
        for (int i = 1; i <= 3; ++i)
            if (i != j) s.ix(i) = i;
        return;
    }
    if (zero_cols == 1) {
        int z = 1;
        while (!col_zero(z)) ++z;
        pair_of_variables vars;
        int k = 0;
        for (int i = 1; i <= 3; ++i)
            if (i != z) vars(k++) = i;
        mat3_i b;
        for (int r = 1; r <= 2; ++r)
            for (int q = 1; q <= 2; ++q) b(r, q) = a(r, vars(q - 1));
        s.ix(z) = z;
        solution r;
        raw_2x2(b, t, r);
        take_reduced(s, r, vars, 2);
        return;
    }
    // No zero column.
    for (int r = 1; r <= 2; ++r) {
        if (a(r, 1) == 0 && a(r, 2) == 0 && a(r, 3) == 0) {
            const int o = 3 - r;
            const vec3_i row{a(o, 1), a(o, 2), a(o, 3)};
            raw_1x3(row, t(o), s);
            return;
        }
    }
    krsl_text_records::fixed_array1<int, 1, 2> zr;
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) zr(r) += a(r, c) == 0;
    // Rows R1, R2: the row with more zeros first (the given order on a tie).
    const int r1 = zr(2) > zr(1) ? 2 : 1, r2 = 3 - r1;
    mat3_i b;
    for (int c = 1; c <= 3; ++c) {
        b(1, c) = a(r1, c);
        b(2, c) = a(r2, c);
    }
    const float s1 = t(r1), s2 = t(r2);
    const int z1 = zr(r1), z2 = zr(r2);
    auto fb = [&](int r, int c) { return static_cast<float>(b(r, c)); };

    if (z1 == 2) {
        int i = 1;
        while (b(1, i) == 0) ++i;
        const float yi = s1 / fb(1, i);
        s.ts(i) = yi;
        s.x(i) = 0.0f;
        pair_of_variables vars;
        int k = 0;
        for (int c = 1; c <= 3; ++c)
            if (c != i) vars(k++) = c;
        solution r;
        raw_1x2(b(2, vars(0)), b(2, vars(1)), s2 - fb(2, i) * yi, r);
        take_reduced(s, r, vars, 2);
        return;
    }
    if (z1 == 1 && z2 == 1) {
        int i = 1, j = 1;
        while (b(1, i) != 0) ++i;
        while (b(2, j) != 0) ++j;
        const int k = 6 - i - j, lo = i < j ? i : j, hi = i < j ? j : i;
        vec3_i c;
        c(j) = b(1, j) / b(1, k);
        c(i) = -(b(2, i) / b(2, k));
        const float m = s1 / fb(1, k) - s2 / fb(2, k);
        solution r;
        raw_1x2(c(lo), c(hi), m, r);
        const pair_of_variables vars{lo, hi};
        // The row holding a given variable: R1 has its zero at i, R2 at j.
        auto row_without = [&](int zero_col) { return zero_col == i ? 1 : 2; };
        auto rhs = [&](int row) { return row == 1 ? s1 : s2; };
        if (r.ix(1) != 0 && r.ix(2) != 0) {
            // Neither fixed: y1 is the free parameter.
            for (int q = 1; q <= 3; ++q) s.ix(q) = 1;
            s.ts(1) = 0.0f;
            s.x(1) = 1.0f;
            if (k == 1) {
                for (int mvar = 2; mvar <= 3; ++mvar) {
                    const int row = mvar == j ? 1 : 2; // the row whose non-zeros are y1 and y(mvar)
                    s.ts(mvar) = rhs(row) / fb(row, mvar);
                    s.x(mvar) = -(fb(row, 1) / fb(row, mvar));
                }
            } else {
                const int row = row_without(hi); // holds y1 = y(lo) and y(k)
                s.ts(k) = rhs(row) / fb(row, k);
                s.x(k) = -(fb(row, 1) / fb(row, k));
                if (c(hi) == 0) {
                    s.unresolved = true;
                    return;
                }
                s.ts(hi) = m / static_cast<float>(c(hi));
                s.x(hi) = -(static_cast<float>(c(lo)) / static_cast<float>(c(hi)));
            }
            s.unresolved = s.unresolved || r.unresolved;
        } else if (r.ix(2) == 0 && r.ix(1) != 0) {
            // y(hi) fixed by the reduced equation; y(k) from the row holding y(hi).
            take_reduced(s, r, vars, 2);
            const int row = row_without(lo);
            const float yhi = s.ts(hi);
            s.ts(k) = rhs(row) / fb(row, k) - fb(row, hi) * yhi / fb(row, k);
            s.x(k) = 0.0f;
        } else if (r.ix(1) == 0 && r.ix(2) != 0) {
            take_reduced(s, r, vars, 2);
            const int row = row_without(hi);
            const float ylo = s.ts(lo);
            s.ts(k) = rhs(row) / fb(row, k) - fb(row, lo) * ylo / fb(row, k);
            s.x(k) = 0.0f;
        } else {
            take_reduced(s, r, vars, 2);
        }
        return;
    }
    if (z1 == 1 && z2 == 0) {
        int i = 1;
        while (b(1, i) != 0) ++i;
        solution r;
        for (int q = 1; q <= 3; ++q) s.ix(q) = 1;
        if (i == 1) {
            const int second = b(2, 2) - (b(2, 3) * b(1, 2)) / b(1, 3);
            const float u = fb(2, 2) - fb(2, 3) * fb(1, 2) / fb(1, 3);
            raw_1x2(b(2, 1), second, s2 - fb(2, 3) * s1 / fb(1, 3), r);
            if (second == 0 || u == 0.0f) {
                s.unresolved = true;
                return;
            }
            s.ts(1) = r.ts(1);
            s.x(1) = r.x(1);
            s.ts(2) = (s2 - fb(2, 3) * s1 / fb(1, 3)) / u;
            s.x(2) = -(fb(2, 1) / u);
            const float q = fb(1, 2) / fb(1, 3);
            s.ts(3) = s1 / fb(1, 3) - q * s.ts(2);
            s.x(3) = -(q * s.x(2));
        } else {
            // R1 has its zero at i (2 or 3) and holds y1 and y(o), o the other
            // of 2 and 3: y(o) from R1, y(i) from R2 with y(o) eliminated.
            const int o = 5 - i;
            const int first = b(2, 1) - (b(2, o) * b(1, 1)) / b(1, o);
            raw_1x2(first, b(2, i), s2 - fb(2, o) * s1 / fb(1, o), r);
            s.ts(1) = r.ts(1);
            s.x(1) = r.x(1);
            s.ts(o) = s1 / fb(1, o);
            s.x(o) = -(fb(1, 1) / fb(1, o));
            s.ts(i) = (s2 - fb(2, o) * s1 / fb(1, o)) / fb(2, i);
            s.x(i) = -((fb(2, 1) - fb(2, o) * fb(1, 1) / fb(1, o)) / fb(2, i));
        }
        return;
    }
    // Neither row has a zero: one equation in three variables is not solved here.
    const vec3_i row{b(1, 1), b(1, 2), b(1, 3)};
    raw_1x3(row, s1, s);
}

void raw_3x3(const mat3_i& a, const vec3_sp& t, solution& s) {
    start(s, 3);
    mat3_i m;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) m(i, j) = a(i, j);
    const int d = determ_a_i(m);
    if (d != 0) {
        for (int i = 1; i <= 3; ++i) {
            mat3_sp ai;
            for (int q = 1; q <= 3; ++q)
                for (int p = 1; p <= 3; ++p) ai(p, q) = q == i ? t(p) : static_cast<float>(a(p, q));
            s.ts(i) = determ_a_r(ai) / static_cast<float>(d);
            s.x(i) = 0.0f;
        }
        return;
    }
    flags3 zero_row;
    int zero_rows = 0;
    for (int r = 1; r <= 3; ++r) {
        zero_row(r) = a(r, 1) == 0 && a(r, 2) == 0 && a(r, 3) == 0;
        zero_rows += zero_row(r);
    }
    if (zero_rows == 3) {
        if (std::fabs(t(1)) < eps && std::fabs(t(2)) < eps && std::fabs(t(3)) < eps) {
            for (int i = 1; i <= 3; ++i) s.ix(i) = i;
        } else {
            set_err_math3d(mess_3x3);
        }
        return;
    }
    if (zero_rows == 2) {
        int r = 1;
        while (zero_row(r)) ++r;
        const vec3_i row{a(r, 1), a(r, 2), a(r, 3)};
        raw_1x3(row, t(r), s);
        return;
    }
    if (zero_rows == 1) {
        mat3_i b;
        vec3_sp tt;
        int k = 0;
        for (int r = 1; r <= 3; ++r) {
            if (zero_row(r)) continue;
            ++k;
            for (int c = 1; c <= 3; ++c) b(k, c) = a(r, c);
            tt(k) = t(r);
        }
        raw_2x3(b, tt, s);
        return;
    }
    // Proportional rows replaced by the smaller one.
    mat3_i b;
    vec3_sp tt;
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3; ++c) b(r, c) = a(r, c);
        tt(r) = t(r);
    }
    auto multiple_of = [&](int p, int q, int n) {
        for (int c = 1; c <= 3; ++c)
            if (b(p, c) != n * b(q, c)) return false;
        return true;
    };
    static constexpr krsl_text_records::fixed_array2<int, 3, 2> pairs{{1, 2}, {1, 3}, {2, 3}};
    for (int pair = 1; pair <= 3; ++pair) {
        const int p = pairs(pair, 1), q = pairs(pair, 2);
        for (int c = 1; c <= 3; ++c) {
            if (std::abs(b(q, c)) < std::abs(b(p, c)) && b(q, c) != 0) {
                const int n = b(p, c) / b(q, c);
                if (n != 0 && multiple_of(p, q, n)) {
                    for (int cc = 1; cc <= 3; ++cc) b(p, cc) = b(q, cc);
                    tt(p) = tt(q);
                    break;
                }
            } else if (std::abs(b(q, c)) >= std::abs(b(p, c)) && b(p, c) != 0) {
                const int n = b(q, c) / b(p, c);
                if (n != 0 && multiple_of(q, p, n)) {
                    for (int cc = 1; cc <= 3; ++cc) b(q, cc) = b(p, cc);
                    tt(q) = tt(p);
                    break;
                }
            }
        }
    }
    auto rows_equal = [&](int p, int q) { return b(p, 1) == b(q, 1) && b(p, 2) == b(q, 2) && b(p, 3) == b(q, 3); };
    if (rows_equal(1, 2) && rows_equal(1, 3)) {
        const vec3_i row{b(1, 1), b(1, 2), b(1, 3)};
        raw_1x3(row, tt(1), s);
    } else if (rows_equal(1, 2)) {
        mat3_i c2;
        const vec3_sp t2{tt(2), tt(3), 0};
        for (int c = 1; c <= 3; ++c) {
            c2(1, c) = b(2, c);
            c2(2, c) = b(3, c);
        }
        raw_2x3(c2, t2, s);
    } else {
        raw_2x3(b, tt, s);
    }
}

// ---- check against the equations and exact elimination --------------------------------------

// The system as given: nr rows, nv variables.
struct system {
    int nr = 0, nv = 0;
    mat3_i a;
    vec3_sp t;
};

double tolerance() { return std::fabs(static_cast<double>(eps)) > 1.0e-6 ? std::fabs(static_cast<double>(eps)) : 1.0e-6; }

// True when every equation holds for every value of the free parameters.
bool satisfies(const system& sys, const solution& s) {
    for (int i = 1; i <= sys.nv; ++i) {
        if (!std::isfinite(s.ts(i)) || !std::isfinite(s.x(i))) return false;
        if (s.ix(i) < 0 || s.ix(i) > sys.nv) return false;
        // A parameter stands for a free variable, which equals it.
        if (s.ix(i) != 0 && (s.ix(s.ix(i)) != s.ix(i) || s.ts(s.ix(i)) != 0.0f || s.x(s.ix(i)) != 1.0f)) return false;
    }
    const double tol = 10.0 * tolerance();
    for (int r = 1; r <= sys.nr; ++r) {
        double constant = -static_cast<double>(sys.t(r));
        double scale = 1.0 + std::fabs(static_cast<double>(sys.t(r)));
        vec3_dp coef;
        for (int i = 1; i <= sys.nv; ++i) {
            const double ai = sys.a(r, i);
            constant += ai * s.ts(i);
            scale += std::fabs(ai) * (std::fabs(static_cast<double>(s.ts(i))) + std::fabs(static_cast<double>(s.x(i))));
            if (s.ix(i) != 0) coef(s.ix(i)) += ai * s.x(i);
        }
        if (std::fabs(constant) > tol * scale) return false;
        for (int m = 1; m <= sys.nv; ++m)
            if (std::fabs(coef(m)) > tol * scale) return false;
    }
    return true;
}

enum class exact_result { solved, inconsistent, needs_two_parameters };

// Gauss-Jordan elimination over the integers (each new row reduced by the
// gcd of its coefficients), the right-hand sides carried as integer
// combinations of the given ones.  Pivots are taken from the last column
// backwards, so that the free variables are the first ones.
exact_result exact_solve(const system& sys, solution& s, double tol) {
    krsl_text_records::fixed_array2<std::int64_t, 3, 3> a, l;
    for (int r = 1; r <= sys.nr; ++r) {
        for (int c = 1; c <= sys.nv; ++c) a(r, c) = sys.a(r, c);
        l(r, r) = 1;
    }
    vec3_i pivot_row_of_col;
    flags3 used;
    for (int c = sys.nv; c >= 1; --c) {
        int p = 0;
        for (int r = 1; r <= sys.nr && p == 0; ++r)
            if (!used(r) && a(r, c) != 0) p = r;
        if (p == 0) continue;
        used(p) = true;
        pivot_row_of_col(c) = p;
        for (int r = 1; r <= sys.nr; ++r) {
            if (r == p || a(r, c) == 0) continue;
            const std::int64_t fp = a(p, c), fr = a(r, c);
            std::int64_t g = 0;
            for (int q = 1; q <= sys.nv; ++q) {
                a(r, q) = fp * a(r, q) - fr * a(p, q);
                g = std::gcd(g, a(r, q));
            }
            for (int q = 1; q <= sys.nr; ++q) {
                l(r, q) = fp * l(r, q) - fr * l(p, q);
                g = std::gcd(g, l(r, q));
            }
            if (g > 1) {
                for (int q = 1; q <= sys.nv; ++q) a(r, q) /= g;
                for (int q = 1; q <= sys.nr; ++q) l(r, q) /= g;
            }
        }
    }
    auto rhs = [&](int r) {
        double v = 0.0;
        for (int q = 1; q <= sys.nr; ++q) v += static_cast<double>(l(r, q)) * static_cast<double>(sys.t(q));
        return v;
    };
    // Rows left without a pivot are 0 = combination of the right-hand sides.
    for (int r = 1; r <= sys.nr; ++r) {
        if (used(r)) continue;
        std::int64_t lmax = 1;
        for (int q = 1; q <= sys.nr; ++q) lmax = std::max<std::int64_t>(lmax, std::llabs(l(r, q)));
        if (std::fabs(rhs(r)) > tol * static_cast<double>(lmax)) return exact_result::inconsistent;
    }
    solution out;
    for (int c = 1; c <= sys.nv; ++c) {
        out.ts(c) = 0.0f;
        out.x(c) = 1.0f;
        out.ix(c) = pivot_row_of_col(c) == 0 ? c : 0;
    }
    for (int c = 1; c <= sys.nv; ++c) {
        const int p = pivot_row_of_col(c);
        if (p == 0) continue;
        const double piv = static_cast<double>(a(p, c));
        int depends = 0;
        double mult = 0.0;
        for (int f = 1; f <= sys.nv; ++f) {
            if (pivot_row_of_col(f) != 0 || a(p, f) == 0) continue;
            if (depends != 0) return exact_result::needs_two_parameters;
            depends = f;
            mult = -static_cast<double>(a(p, f)) / piv;
        }
        out.ts(c) = static_cast<float>(rhs(p) / piv) + 0.0f; // no negative zero
        out.ix(c) = depends;
        out.x(c) = depends == 0 ? 0.0f : static_cast<float>(mult);
    }
    for (int c = 1; c <= sys.nv; ++c) {
        s.ts(c) = out.ts(c);
        s.x(c) = out.x(c);
        s.ix(c) = out.ix(c);
    }
    s.unresolved = false;
    return exact_result::solved;
}

// Runs the hand-made solver, then checks it; see the head of this file.
template <class Raw>
void solve_checked(const system& sys, solution& s, std::string_view own_message, Raw raw) {
    raw(s);
    const bool failed = err_math3d;
    if (!s.unresolved && !failed && satisfies(sys, s)) return;
    // A failure of the hand-made solver is overruled only by a consistency
    // well inside the tolerance (its own tests of zero rows stand).  Its
    // report of an equation without a zero coefficient (two rows of that
    // kind in 2x3) is kept only when the solutions do need two parameters
    // in one variable; independent rows of that kind give a line, which the
    // elimination solves.
    solution e = s;
    const exact_result res = exact_solve(sys, e, failed ? 0.5 * tolerance() : tolerance());
    if (res == exact_result::solved) {
        s = e;
        init_err_math3d();
        return;
    }
    // A failure that the hand-made solver reported stands, with its message.
    if (failed && !s.unresolved) return;
    // Otherwise nothing that it left is a solution.
    const solution fresh;
    for (int i = 1; i <= sys.nv; ++i) {
        s.ts(i) = fresh.ts(i);
        s.x(i) = fresh.x(i);
        s.ix(i) = fresh.ix(i);
    }
    s.unresolved = false;
    init_err_math3d();
    set_err_math3d(res == exact_result::inconsistent ? own_message : mess_1x3_case);
}

template <class TS, class X, class IX>
void store(const solution& s, int nv, TS& ts, X& x, IX& ix) {
    for (int i = 1; i <= nv; ++i) {
        ts(i) = s.ts(i);
        x(i) = s.x(i);
        ix(i) = s.ix(i);
    }
}

// The system of nr equations in nv unknowns with rows w(r, 1..nv) and
// right-hand sides t(r).
template <class W, class T>
system load(int nr, int nv, const W& w, const T& t) {
    system sys;
    sys.nr = nr;
    sys.nv = nv;
    for (int r = 1; r <= nr; ++r) {
        for (int c = 1; c <= nv; ++c) sys.a(r, c) = w(r, c);
        sys.t(r) = t(r);
    }
    return sys;
}

} // namespace

void resolv_sist_1x2(const krsl_text_records::fixed_array1<int, 1, 2>& w, float t,
                     krsl_text_records::fixed_array1<float, 1, 2>& ts, krsl_text_records::fixed_array1<float, 1, 2>& x,
                     krsl_text_records::fixed_array1<int, 1, 2>& ix) {
    system sys;
    sys.nr = 1;
    sys.nv = 2;
    sys.a(1, 1) = w(1);
    sys.a(1, 2) = w(2);
    sys.t(1) = t;
    solution s;
    solve_checked(sys, s, mess_1x2, [&](solution& r) { raw_1x2(w(1), w(2), t, r); });
    store(s, 2, ts, x, ix);
}

void resolv_sist_1x3(const vec3_i& w, float t, vec3_sp& ts, vec3_sp& x, vec3_i& ix) {
    system sys;
    sys.nr = 1;
    sys.nv = 3;
    for (int c = 1; c <= 3; ++c) sys.a(1, c) = w(c);
    sys.t(1) = t;
    solution s;
    solve_checked(sys, s, mess_1x3, [&](solution& r) { raw_1x3(w, t, r); });
    store(s, 3, ts, x, ix);
}

void resolv_sist_2x2(const krsl_text_records::fixed_array2<int, 2, 2>& w, const krsl_text_records::fixed_array1<float, 1, 2>& t,
                     krsl_text_records::fixed_array1<float, 1, 2>& ts, krsl_text_records::fixed_array1<float, 1, 2>& x,
                     krsl_text_records::fixed_array1<int, 1, 2>& ix) {
    system sys = load(2, 2, w, t);
    solution s;
    solve_checked(sys, s, mess_2x2, [&](solution& r) { raw_2x2(sys.a, sys.t, r); });
    store(s, 2, ts, x, ix);
}

void resolv_sist_2x3(const krsl_text_records::fixed_array2<int, 2, 3>& w, const krsl_text_records::fixed_array1<float, 1, 2>& t,
                     vec3_sp& ts, vec3_sp& x, vec3_i& ix) {
    system sys = load(2, 3, w, t);
    solution s;
    solve_checked(sys, s, mess_2x3, [&](solution& r) { raw_2x3(sys.a, sys.t, r); });
    store(s, 3, ts, x, ix);
}

void resolv_sist_3x3(const mat3_i& w, const vec3_sp& t, vec3_sp& ts, vec3_sp& x, vec3_i& ix) {
    system sys = load(3, 3, w, t);
    solution s;
    solve_checked(sys, s, mess_3x3, [&](solution& r) { raw_3x3(sys.a, sys.t, r); });
    store(s, 3, ts, x, ix);
}

} // namespace krsl_math_3d
