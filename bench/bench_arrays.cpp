// Checked accessors in hot loops: the same loops through operator() of the
// allocatable arrays, the fixed arrays (plain and as record fields) and the
// views, beside the same loops through the unchecked u() and a raw pointer.
// Figures are nanoseconds per element read or written: the best and the
// median of 21 timings of each case.  The cases are interleaved: each round
// times every case once, starting one case further on than the round before
// (after a round that is not counted), so that a disturbance of the machine,
// the clock frequency or the order of the cases falls on all of them alike
// (the best, not the mean: on a shared machine every disturbance only adds
// time).  Each loop is a function of its own, opaque to the optimiser
// (noipa) and aligned to 64 bytes, so that two instantiations with the same
// machine code also lie alike across the lines of the instruction cache;
// the checksum line keeps the results alive.
//
// The loops: a sum of integers (vectorised when unchecked), a sum through an
// index list (gather; the check cannot leave the loop), y = y + a x over
// floats, a column-major matrix-vector product, and the rotation of the
// positions of a list of records by their 3x3 matrices.
//
// To compare with a library from before fixed arrays took names, build this
// file against that library's headers with -DKRSL_BENCH_NO_NAMED_ARRAYS: the
// record fields are then the plain fixed arrays they were.
//
// Usage: bench_arrays [repeats]   (default 2000: a few seconds in all)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "math/KRSL_Math_General_Basic.h"
#include "text_records/KRSL_Text_Records_Format.h"

namespace ktr = krsl_text_records;
namespace mg = krsl_math_general;

namespace {

constexpr long n1 = 1000; // one-dimensional loops
constexpr long n2 = 64;   // matrix-vector product
constexpr long nrec = 1000;

#ifdef KRSL_BENCH_NO_NAMED_ARRAYS
template <class T, long Lo, long Hi>
using field1 = ktr::fixed_array1<T, Lo, Hi>;
template <class T, long R, long C>
using field2 = ktr::fixed_array2<T, R, C>;
#else
template <class T, long Lo, long Hi>
using field1 = ktr::named_fixed_array1<T, Lo, Hi, "field1">;
template <class T, long R, long C>
using field2 = ktr::named_fixed_array2<T, R, C, "rot">;
#endif

// ---- the loops, one template each, instantiated per container ---------------------

template <class A>
[[gnu::noipa, gnu::aligned(64)]] long sum_checked(const A& a, long n) {
    long s = 0;
    for (long i = 1; i <= n; ++i) s += a(i);
    return s;
}
template <class A>
[[gnu::noipa, gnu::aligned(64)]] long sum_unchecked(const A& a, long n) {
    long s = 0;
    for (long i = 1; i <= n; ++i) s += a.u(i);
    return s;
}
[[gnu::noipa, gnu::aligned(64)]] long sum_raw(const int* p, long n) {
    long s = 0;
    for (long i = 0; i < n; ++i) s += p[i];
    return s;
}

template <class A>
[[gnu::noipa, gnu::aligned(64)]] long gather_checked(const A& a, const std::vector<int>& idx) {
    long s = 0;
    for (int k : idx) s += a(k);
    return s;
}
template <class A>
[[gnu::noipa, gnu::aligned(64)]] long gather_unchecked(const A& a, const std::vector<int>& idx) {
    long s = 0;
    for (int k : idx) s += a.u(k);
    return s;
}
[[gnu::noipa, gnu::aligned(64)]] long gather_raw(const int* p, const std::vector<int>& idx) {
    long s = 0;
    for (int k : idx) s += p[k - 1];
    return s;
}

template <class X, class Y>
[[gnu::noipa, gnu::aligned(64)]] void axpy_checked(float alpha, const X& x, Y&& y, long n) {
    for (long i = 1; i <= n; ++i) y(i) = y(i) + alpha * x(i);
}
template <class X, class Y>
[[gnu::noipa, gnu::aligned(64)]] void axpy_unchecked(float alpha, const X& x, Y&& y, long n) {
    for (long i = 1; i <= n; ++i) y.u(i) = y.u(i) + alpha * x.u(i);
}
[[gnu::noipa, gnu::aligned(64)]] void axpy_raw(float alpha, const float* x, float* y, long n) {
    for (long i = 0; i < n; ++i) y[i] = y[i] + alpha * x[i];
}

template <class M, class X, class Y>
[[gnu::noipa, gnu::aligned(64)]] void matvec_checked(const M& a, const X& x, Y&& y, long n) {
    for (long i = 1; i <= n; ++i) y(i) = 0.0f;
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) y(i) = y(i) + a(i, j) * x(j);
}
template <class M, class X, class Y>
[[gnu::noipa, gnu::aligned(64)]] void matvec_unchecked(const M& a, const X& x, Y&& y, long n) {
    for (long i = 1; i <= n; ++i) y.u(i) = 0.0f;
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) y.u(i) = y.u(i) + a.u(i, j) * x.u(j);
}
[[gnu::noipa, gnu::aligned(64)]] void matvec_raw(const float* a, const float* x, float* y, long n) {
    for (long i = 0; i < n; ++i) y[i] = 0.0f;
    for (long j = 0; j < n; ++j)
        for (long i = 0; i < n; ++i) y[i] = y[i] + a[i + n * j] * x[j];
}

// A record with a 3x3 matrix and a position, plain or with named fields.
struct body_plain {
    ktr::fixed_array2<float, 3, 3> rot;
    ktr::fixed_array1<float, 1, 3> pos;
};
struct body_named {
    field2<float, 3, 3> rot;
    field1<float, 1, 3> pos;
};
template <class B>
[[gnu::noipa, gnu::aligned(64)]] float rotate_checked(const std::vector<B>& bodies) {
    float s = 0.0f;
    for (const B& b : bodies)
        for (long i = 1; i <= 3; ++i) s += b.rot(i, 1) * b.pos(1) + b.rot(i, 2) * b.pos(2) + b.rot(i, 3) * b.pos(3);
    return s;
}
template <class B>
[[gnu::noipa, gnu::aligned(64)]] float rotate_unchecked(const std::vector<B>& bodies) {
    float s = 0.0f;
    for (const B& b : bodies)
        for (long i = 1; i <= 3; ++i) s += b.rot.u(i, 1) * b.pos.u(1) + b.rot.u(i, 2) * b.pos.u(2) + b.rot.u(i, 3) * b.pos.u(3);
    return s;
}

// ---- timing ------------------------------------------------------------------------------

double sink = 0.0;

constexpr int timings = 21;

// One case: a loop through one kind of access, timed `repeats` calls at a time.
struct bench_case {
    const char* loop;
    const char* access;
    std::function<double()> time_once; // ns per element access of one timing
    std::vector<double> ns;
};

// f runs the loop once and returns a value for the checksum.
template <class F>
bench_case timed(const char* loop, const char* access, long repeats, double accesses, F f) {
    auto once = [repeats, accesses, f]() mutable {
        using clock = std::chrono::steady_clock;
        const auto t0 = clock::now();
        double s = 0.0;
        for (long r = 0; r < repeats; ++r) s += static_cast<double>(f());
        const auto t1 = clock::now();
        sink += s;
        return std::chrono::duration<double, std::nano>(t1 - t0).count() / (static_cast<double>(repeats) * accesses);
    };
    return {loop, access, once, {}};
}

// A round that is not counted, then `timings` rounds, each of which times every
// case once, starting one case further on than the round before.
void run_interleaved(std::vector<bench_case>& cases) {
    const std::size_t n = cases.size();
    for (bench_case& c : cases) (void)c.time_once();
    for (int t = 0; t < timings; ++t)
        for (std::size_t k = 0; k < n; ++k) {
            bench_case& c = cases[(k + static_cast<std::size_t>(t)) % n];
            c.ns.push_back(c.time_once());
        }
}

void report(const bench_case& c) {
    std::vector<double> v = c.ns;
    std::sort(v.begin(), v.end());
    ktr::write_fmt(6, "(1x,a,1x,a,2f9.3)", ktr::fstring<8>(c.loop), ktr::fstring<34>(c.access), v.front(),
                   v[v.size() / 2]);
}

} // namespace

int main(int argc, char** argv) {
    const long repeats = argc > 1 ? std::atol(argv[1]) : 2000;

    // One-dimensional integers: allocatable, fixed, record field, view.
    ktr::array1<int> ai("ai", 1, n1);
    ktr::fixed_array1<int, 1, n1> fi;
    field1<int, 1, n1> ni;
    for (long i = 1; i <= n1; ++i) ai(i) = fi(i) = ni(i) = static_cast<int>((i * 7919) % 1000);
    const mg::cvec_view<int> vi(ai);
    std::vector<int> idx(static_cast<std::size_t>(n1));
    std::uint32_t state = 12345u;
    for (int& k : idx) {
        state = state * 1664525u + 1013904223u;
        k = static_cast<int>(state % static_cast<std::uint32_t>(n1)) + 1;
    }

    std::vector<bench_case> cases;
    const double a1 = static_cast<double>(n1);
    cases.push_back(timed("sum", "raw pointer", repeats, a1, [&] { return sum_raw(ai.data(), n1); }));
    cases.push_back(timed("sum", "array1 u()", repeats, a1, [&] { return sum_unchecked(ai, n1); }));
    cases.push_back(timed("sum", "array1 operator()", repeats, a1, [&] { return sum_checked(ai, n1); }));
    cases.push_back(timed("sum", "fixed_array1 operator()", repeats, a1, [&] { return sum_checked(fi, n1); }));
    cases.push_back(timed("sum", "record field operator()", repeats, a1, [&] { return sum_checked(ni, n1); }));
    cases.push_back(timed("sum", "vec_view u()", repeats, a1, [&] { return sum_unchecked(vi, n1); }));
    cases.push_back(timed("sum", "vec_view operator()", repeats, a1, [&] { return sum_checked(vi, n1); }));

    cases.push_back(timed("gather", "raw pointer", repeats, a1, [&] { return gather_raw(ai.data(), idx); }));
    cases.push_back(timed("gather", "array1 u()", repeats, a1, [&] { return gather_unchecked(ai, idx); }));
    cases.push_back(timed("gather", "array1 operator()", repeats, a1, [&] { return gather_checked(ai, idx); }));
    cases.push_back(timed("gather", "fixed_array1 operator()", repeats, a1, [&] { return gather_checked(fi, idx); }));
    cases.push_back(timed("gather", "record field operator()", repeats, a1, [&] { return gather_checked(ni, idx); }));
    cases.push_back(timed("gather", "vec_view operator()", repeats, a1, [&] { return gather_checked(vi, idx); }));

    // y = y + a x over floats.
    ktr::array1<float> xf("xf", 1, n1, 1.0f), yf("yf", 1, n1, 0.0f);
    ktr::fixed_array1<float, 1, n1> fx, fy;
    fx.fill(1.0f);
    mg::cvec_view<float> vx(xf);
    mg::vec_view<float> vy(yf);
    auto axpy_sum = [](const float* y) { return static_cast<double>(y[0] + y[n1 - 1]); };
    const float alpha = 1.0e-7f;
    cases.push_back(timed("axpy", "raw pointer", repeats, a1, [&] { axpy_raw(alpha, xf.data(), yf.data(), n1); return axpy_sum(yf.data()); }));
    cases.push_back(timed("axpy", "array1 u()", repeats, a1, [&] { axpy_unchecked(alpha, xf, yf, n1); return axpy_sum(yf.data()); }));
    cases.push_back(timed("axpy", "array1 operator()", repeats, a1, [&] { axpy_checked(alpha, xf, yf, n1); return axpy_sum(yf.data()); }));
    cases.push_back(timed("axpy", "fixed_array1 operator()", repeats, a1, [&] { axpy_checked(alpha, fx, fy, n1); return axpy_sum(fy.data()); }));
    cases.push_back(timed("axpy", "vec_view operator()", repeats, a1, [&] { axpy_checked(alpha, vx, vy, n1); return axpy_sum(yf.data()); }));

    // Column-major matrix-vector product.
    ktr::array2<float> am("am", 1, n2, 1, n2);
    ktr::fixed_array2<float, n2, n2> fm;
    for (long j = 1; j <= n2; ++j)
        for (long i = 1; i <= n2; ++i) am(i, j) = fm(i, j) = 1.0f / static_cast<float>(i + j);
    ktr::array1<float> xm("xm", 1, n2, 0.5f), ym("ym", 1, n2);
    ktr::fixed_array1<float, 1, n2> fxm, fym;
    fxm.fill(0.5f);
    const mg::cmat_view<float> vm(am);
    const double a2 = static_cast<double>(n2 * n2);
    const long r2 = repeats / 4 > 0 ? repeats / 4 : 1;
    cases.push_back(timed("matvec", "raw pointer", r2, a2, [&] { matvec_raw(am.data(), xm.data(), ym.data(), n2); return ym.data()[n2 - 1]; }));
    cases.push_back(timed("matvec", "array2 u()", r2, a2, [&] { matvec_unchecked(am, xm, ym, n2); return ym.data()[n2 - 1]; }));
    cases.push_back(timed("matvec", "array2 operator()", r2, a2, [&] { matvec_checked(am, xm, ym, n2); return ym.data()[n2 - 1]; }));
    cases.push_back(timed("matvec", "fixed_array2 operator()", r2, a2, [&] { matvec_checked(fm, fxm, fym, n2); return fym.data()[n2 - 1]; }));
    cases.push_back(timed("matvec", "mat_view operator()",
           r2, a2, [&] { matvec_checked(vm, mg::cvec_view<float>(xm), mg::vec_view<float>(ym), n2); return ym.data()[n2 - 1]; }));

    // Rotation of the positions of records by their matrices.
    std::vector<body_plain> plain(static_cast<std::size_t>(nrec));
    std::vector<body_named> named(static_cast<std::size_t>(nrec));
    for (long k = 0; k < nrec; ++k) {
        auto& p = plain[static_cast<std::size_t>(k)];
        auto& q = named[static_cast<std::size_t>(k)];
        for (long i = 1; i <= 3; ++i) {
            p.pos(i) = q.pos(i) = static_cast<float>(k % 17 + i);
            for (long j = 1; j <= 3; ++j) p.rot(i, j) = q.rot(i, j) = static_cast<float>((i * j + k) % 5) - 2.0f;
        }
    }
    const double a3 = static_cast<double>(nrec * 3 * 6);
    cases.push_back(timed("rotate", "fixed arrays u()", repeats, a3, [&] { return rotate_unchecked(plain); }));
    cases.push_back(timed("rotate", "fixed arrays operator()", repeats, a3, [&] { return rotate_checked(plain); }));
    cases.push_back(timed("rotate", "record fields operator()", repeats, a3, [&] { return rotate_checked(named); }));

    run_interleaved(cases);
    ktr::write_fmt(6, "(a,i0,a,i0,a)", " repeats: ", repeats, ", ", timings,
                   " interleaved timings of each case, ns per element access");
    ktr::write_fmt(6, "(1x,a8,1x,a34,2a9)", "loop", "access", "best", "median");
    for (const bench_case& c : cases) report(c);
    ktr::write_fmt(6, "(a,es16.8)", " checksum:", sink);
    return 0;
}
