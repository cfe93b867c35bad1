// Helpers of the tests of the complex, Hermitian, band-QR, generalized and
// singular value routines: the cases of
// tests/fixtures/eispack/complex_pencil_svd_lapack.txt (numpy and scipy),
// complex matrices as two real arrays, and the residuals of complex
// eigenpairs.
#pragma once

#include "test_eispack_support.h"

namespace krsl_test {

struct lapack_case {
    std::string kind, name;
    int n = 0, p = 0;  // p: columns of an svd case, mb of a banded one
    rows_type a, b;    // a: real rows, or interleaved re, im for complex ones
    std::vector<cplx> w;
    std::vector<bool> finite;
    std::vector<double> values;
};

inline std::vector<lapack_case> lapack_cases(const std::string& kind) {
    fixture_lines f("eispack/complex_pencil_svd_lapack.txt");
    std::vector<lapack_case> cases;
    auto row = [&]() { return f.row(); };
    auto rows = [&](int n) { return f.rows(n); };
    std::istringstream head;
    while (f.next_case(head)) {
        lapack_case c;
        head >> c.kind >> c.name >> c.n >> c.p;
        if (c.kind == "complex") {
            c.a = rows(c.n);
            for (int i = 0; i < c.n; ++i) {
                const auto v = row();
                c.w.emplace_back(v.at(0), v.at(1));
            }
        } else if (c.kind == "hermitian") {
            c.a = rows(c.n);
            c.values = row();
        } else if (c.kind == "banded") {
            c.a = rows(c.n);
            c.values = row();
        } else if (c.kind == "pencil") {
            c.a = rows(c.n);
            c.b = rows(c.n);
            for (int i = 0; i < c.n; ++i) {
                const auto v = row();
                c.w.emplace_back(v.at(0), v.at(1));
                c.finite.push_back(v.at(2) != 0.0);
            }
        } else if (c.kind == "svd") {
            c.a = rows(c.n);
            c.values = row();
        }
        if (c.kind == kind) cases.push_back(c);
    }
    EXPECT_FALSE(cases.empty()) << kind;
    return cases;
}

// A complex n x n matrix as two real arrays.
struct complex_matrix {
    array2<double> re, im;
    explicit complex_matrix(long n, const char* name = "h") : re(name, 1, n, 1, n), im(name, 1, n, 1, n) {}
    cplx at(long i, long j) const { return {re(i, j), im(i, j)}; }
    void set(long i, long j, cplx x) {
        re(i, j) = x.real();
        im(i, j) = x.imag();
    }
};

// The matrix of interleaved rows (re, im of each element).
inline complex_matrix complex_of(const rows_type& rows) {
    const long n = static_cast<long>(rows.size());
    complex_matrix h(n);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            const auto& r = rows[static_cast<std::size_t>(i - 1)];
            h.set(i, j, cplx(r.at(static_cast<std::size_t>(2 * j - 2)), r.at(static_cast<std::size_t>(2 * j - 1))));
        }
    return h;
}

// The largest |A z - lambda z| / (|A| |z|) over the n columns of z (2-norms
// of the vectors, the largest row sum of moduli of A).
inline double complex_residual(const complex_matrix& a, long n, const array1<double>& wr, const array1<double>& wi,
                               const complex_matrix& z) {
    double an = 1e-300;
    for (long i = 1; i <= n; ++i) {
        double r = 0.0;
        for (long j = 1; j <= n; ++j) r += std::abs(a.at(i, j));
        an = std::max(an, r);
    }
    double worst = 0.0;
    for (long j = 1; j <= n; ++j) {
        const cplx lambda(wr(j), wi(j));
        double rn = 0.0, xn = 0.0;
        for (long i = 1; i <= n; ++i) {
            cplx r = -lambda * z.at(i, j);
            for (long k = 1; k <= n; ++k) r += a.at(i, k) * z.at(k, j);
            rn += std::norm(r);
            xn += std::norm(z.at(i, j));
        }
        EXPECT_GT(xn, 0.0) << "eigenvector " << j << " is zero";
        worst = std::max(worst, std::sqrt(rn) / (an * std::sqrt(xn)));
    }
    return worst;
}

} // namespace krsl_test
