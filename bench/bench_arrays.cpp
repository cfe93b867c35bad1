// Checked accessors in hot loops: the same loops through operator() of the
// allocatable arrays, the fixed arrays (plain and as record fields) and the
// views, beside the same loops through the unchecked u() and a raw pointer.
// Each figure is the best of 21 timings, in nanoseconds per element read or
// written (the best, not the mean: on a shared machine every disturbance
// only adds time); the loops are opaque to the optimiser (noipa), and the
// checksum line keeps their results alive.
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
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KRSL_Math_General_Basic.h"
#include "KRSL_Text_Records_Format.h"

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
[[gnu::noipa]] long sum_checked(const A& a, long n) {
    long s = 0;
    for (long i = 1; i <= n; ++i) s += a(i);
    return s;
}
template <class A>
[[gnu::noipa]] long sum_unchecked(const A& a, long n) {
    long s = 0;
    for (long i = 1; i <= n; ++i) s += a.u(i);
    return s;
}
[[gnu::noipa]] long sum_raw(const int* p, long n) {
    long s = 0;
    for (long i = 0; i < n; ++i) s += p[i];
    return s;
}

template <class A>
[[gnu::noipa]] long gather_checked(const A& a, const std::vector<int>& idx) {
    long s = 0;
    for (int k : idx) s += a(k);
    return s;
}
template <class A>
[[gnu::noipa]] long gather_unchecked(const A& a, const std::vector<int>& idx) {
    long s = 0;
    for (int k : idx) s += a.u(k);
    return s;
}
[[gnu::noipa]] long gather_raw(const int* p, const std::vector<int>& idx) {
    long s = 0;
    for (int k : idx) s += p[k - 1];
    return s;
}

template <class X, class Y>
[[gnu::noipa]] void axpy_checked(float alpha, const X& x, Y&& y, long n) {
    for (long i = 1; i <= n; ++i) y(i) = y(i) + alpha * x(i);
}
template <class X, class Y>
[[gnu::noipa]] void axpy_unchecked(float alpha, const X& x, Y&& y, long n) {
    for (long i = 1; i <= n; ++i) y.u(i) = y.u(i) + alpha * x.u(i);
}
[[gnu::noipa]] void axpy_raw(float alpha, const float* x, float* y, long n) {
    for (long i = 0; i < n; ++i) y[i] = y[i] + alpha * x[i];
}

template <class M, class X, class Y>
[[gnu::noipa]] void matvec_checked(const M& a, const X& x, Y&& y, long n) {
    for (long i = 1; i <= n; ++i) y(i) = 0.0f;
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) y(i) = y(i) + a(i, j) * x(j);
}
template <class M, class X, class Y>
[[gnu::noipa]] void matvec_unchecked(const M& a, const X& x, Y&& y, long n) {
    for (long i = 1; i <= n; ++i) y.u(i) = 0.0f;
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) y.u(i) = y.u(i) + a.u(i, j) * x.u(j);
}
[[gnu::noipa]] void matvec_raw(const float* a, const float* x, float* y, long n) {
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
[[gnu::noipa]] float rotate_checked(const std::vector<B>& bodies) {
    float s = 0.0f;
    for (const B& b : bodies)
        for (long i = 1; i <= 3; ++i) s += b.rot(i, 1) * b.pos(1) + b.rot(i, 2) * b.pos(2) + b.rot(i, 3) * b.pos(3);
    return s;
}
template <class B>
[[gnu::noipa]] float rotate_unchecked(const std::vector<B>& bodies) {
    float s = 0.0f;
    for (const B& b : bodies)
        for (long i = 1; i <= 3; ++i) s += b.rot.u(i, 1) * b.pos.u(1) + b.rot.u(i, 2) * b.pos.u(2) + b.rot.u(i, 3) * b.pos.u(3);
    return s;
}

// ---- timing ------------------------------------------------------------------------------

double sink = 0.0;

// Best of the timings, nanoseconds per element access; f returns a value for the checksum.
constexpr int timings = 21;
template <class F>
double best_ns(long repeats, double accesses, F&& f) {
    using clock = std::chrono::steady_clock;
    double best = 1.0e30;
    for (int t = 0; t < timings; ++t) {
        auto t0 = clock::now();
        double s = 0.0;
        for (long r = 0; r < repeats; ++r) s += static_cast<double>(f());
        auto t1 = clock::now();
        sink += s;
        double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / (static_cast<double>(repeats) * accesses);
        if (ns < best) best = ns;
    }
    return best;
}

void report(const char* loop, const char* access, double ns) {
    ktr::write_fmt(6, "(1x,a,1x,a,f8.3,a)", ktr::fstring<8>(loop), ktr::fstring<34>(access), ns, " ns");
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

    ktr::write_fmt(6, "(a,i0,a,i0,a)", " repeats: ", repeats, ", best of ", timings, " timings, ns per element access");
    const double a1 = static_cast<double>(n1);
    report("sum", "raw pointer", best_ns(repeats, a1, [&] { return sum_raw(ai.data(), n1); }));
    report("sum", "array1 u()", best_ns(repeats, a1, [&] { return sum_unchecked(ai, n1); }));
    report("sum", "array1 operator()", best_ns(repeats, a1, [&] { return sum_checked(ai, n1); }));
    report("sum", "fixed_array1 operator()", best_ns(repeats, a1, [&] { return sum_checked(fi, n1); }));
    report("sum", "record field operator()", best_ns(repeats, a1, [&] { return sum_checked(ni, n1); }));
    report("sum", "vec_view u()", best_ns(repeats, a1, [&] { return sum_unchecked(vi, n1); }));
    report("sum", "vec_view operator()", best_ns(repeats, a1, [&] { return sum_checked(vi, n1); }));

    report("gather", "raw pointer", best_ns(repeats, a1, [&] { return gather_raw(ai.data(), idx); }));
    report("gather", "array1 u()", best_ns(repeats, a1, [&] { return gather_unchecked(ai, idx); }));
    report("gather", "array1 operator()", best_ns(repeats, a1, [&] { return gather_checked(ai, idx); }));
    report("gather", "fixed_array1 operator()", best_ns(repeats, a1, [&] { return gather_checked(fi, idx); }));
    report("gather", "record field operator()", best_ns(repeats, a1, [&] { return gather_checked(ni, idx); }));
    report("gather", "vec_view operator()", best_ns(repeats, a1, [&] { return gather_checked(vi, idx); }));

    // y = y + a x over floats.
    ktr::array1<float> xf("xf", 1, n1, 1.0f), yf("yf", 1, n1, 0.0f);
    ktr::fixed_array1<float, 1, n1> fx, fy;
    fx.fill(1.0f);
    mg::cvec_view<float> vx(xf);
    mg::vec_view<float> vy(yf);
    auto axpy_sum = [](const float* y) { return static_cast<double>(y[0] + y[n1 - 1]); };
    const float alpha = 1.0e-7f;
    report("axpy", "raw pointer", best_ns(repeats, a1, [&] { axpy_raw(alpha, xf.data(), yf.data(), n1); return axpy_sum(yf.data()); }));
    report("axpy", "array1 u()", best_ns(repeats, a1, [&] { axpy_unchecked(alpha, xf, yf, n1); return axpy_sum(yf.data()); }));
    report("axpy", "array1 operator()", best_ns(repeats, a1, [&] { axpy_checked(alpha, xf, yf, n1); return axpy_sum(yf.data()); }));
    report("axpy", "fixed_array1 operator()", best_ns(repeats, a1, [&] { axpy_checked(alpha, fx, fy, n1); return axpy_sum(fy.data()); }));
    report("axpy", "vec_view operator()", best_ns(repeats, a1, [&] { axpy_checked(alpha, vx, vy, n1); return axpy_sum(yf.data()); }));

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
    report("matvec", "raw pointer", best_ns(r2, a2, [&] { matvec_raw(am.data(), xm.data(), ym.data(), n2); return ym.data()[n2 - 1]; }));
    report("matvec", "array2 u()", best_ns(r2, a2, [&] { matvec_unchecked(am, xm, ym, n2); return ym.data()[n2 - 1]; }));
    report("matvec", "array2 operator()", best_ns(r2, a2, [&] { matvec_checked(am, xm, ym, n2); return ym.data()[n2 - 1]; }));
    report("matvec", "fixed_array2 operator()", best_ns(r2, a2, [&] { matvec_checked(fm, fxm, fym, n2); return fym.data()[n2 - 1]; }));
    report("matvec", "mat_view operator()",
           best_ns(r2, a2, [&] { matvec_checked(vm, mg::cvec_view<float>(xm), mg::vec_view<float>(ym), n2); return ym.data()[n2 - 1]; }));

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
    report("rotate", "fixed arrays u()", best_ns(repeats, a3, [&] { return rotate_unchecked(plain); }));
    report("rotate", "fixed arrays operator()", best_ns(repeats, a3, [&] { return rotate_checked(plain); }));
    report("rotate", "record fields operator()", best_ns(repeats, a3, [&] { return rotate_checked(named); }));

    ktr::write_fmt(6, "(a,es16.8)", " checksum:", sink);
    return 0;
}
