// Helpers of the eigenvalue-routine tests: matrices written row by row, the
// cases of tests/fixtures/eispack/eigenproblems_numpy.txt, the residuals
// |A z - z lambda| of real and complex eigenpairs, orthonormality, the
// matching of two spectra, and the guard that puts the module's error pair
// back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "eispack/KRSL_EisPack.h"
#include "library/test_support.h"

namespace krsl_test {

namespace eis = krsl_eispack;
using krsl_text_records::array1;
using krsl_text_records::array2;
using cplx = std::complex<double>;

inline constexpr double eps = eis::machine_epsilon;

// The module's error pair, put back as the test found it.
struct keep_eispack_state {
    scoped_value<bool, krsl_text_records::message_text> pair{eis::err_eispack, eis::err_eispack_mess};
};

// Puts the error pair in its start state (flag false, message blank).
inline void clear_eispack_state() {
    eis::err_eispack = false;
    eis::err_eispack_mess.clear();
}

using rows_type = std::vector<std::vector<double>>;

// An n x m matrix (elements from 1) written row by row.
inline array2<double> matrix(const rows_type& rows) {
    const long n = static_cast<long>(rows.size());
    const long m = n > 0 ? static_cast<long>(rows[0].size()) : 0;
    array2<double> a("a", 1, n, 1, m);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= m; ++j) a(i, j) = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    return a;
}

inline array1<double> vector_of(const std::vector<double>& v, const char* name = "v") {
    array1<double> x(name, 1, static_cast<long>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) x(static_cast<long>(i) + 1) = v[i];
    return x;
}

inline std::vector<double> values_of(const array1<double>& x, long n) {
    std::vector<double> v;
    for (long i = 1; i <= n; ++i) v.push_back(x(i));
    return v;
}

// The largest absolute row sum (the infinity norm) of the leading n x n block.
inline double norm_inf(const array2<double>& a, long n) {
    double s = 0.0;
    for (long i = 1; i <= n; ++i) {
        double r = 0.0;
        for (long j = 1; j <= n; ++j) r += std::fabs(a(i, j));
        s = std::max(s, r);
    }
    return s;
}

// The eigenpairs of a real general matrix in the layout of hqr2: eigenvalue
// j is wr(j) + i wi(j); a pair with wi(j) > 0 has its vector's real part in
// column j and imaginary part in column j+1, and the conjugate its
// conjugate.  Returns the largest |A x - lambda x| / (|A| |x|) (2-norms of
// the vector, the infinity norm of A) over all n eigenpairs.
inline double general_residual(const array2<double>& a, long n, const array1<double>& wr, const array1<double>& wi,
                               const array2<double>& z) {
    const double an = std::max(norm_inf(a, n), 1e-300);
    double worst = 0.0;
    for (long j = 1; j <= n; ++j) {
        std::vector<cplx> x(static_cast<std::size_t>(n));
        const cplx lambda(wr(j), wi(j));
        for (long i = 1; i <= n; ++i) {
            if (wi(j) == 0.0)
                x[static_cast<std::size_t>(i - 1)] = z(i, j);
            else if (wi(j) > 0.0)
                x[static_cast<std::size_t>(i - 1)] = cplx(z(i, j), z(i, j + 1));
            else
                x[static_cast<std::size_t>(i - 1)] = cplx(z(i, j - 1), -z(i, j));
        }
        double xn = 0.0, rn = 0.0;
        for (long i = 1; i <= n; ++i) {
            cplx r = -lambda * x[static_cast<std::size_t>(i - 1)];
            for (long k = 1; k <= n; ++k) r += a(i, k) * x[static_cast<std::size_t>(k - 1)];
            rn += std::norm(r);
            xn += std::norm(x[static_cast<std::size_t>(i - 1)]);
        }
        EXPECT_GT(xn, 0.0) << "eigenvector " << j << " is zero";
        worst = std::max(worst, std::sqrt(rn) / (an * std::sqrt(xn)));
    }
    return worst;
}

// max |A z_j - w_j z_j| / |A| over the columns j = 1..m of a real z.
inline double symmetric_residual(const array2<double>& a, long n, const std::vector<double>& w,
                                 const array2<double>& z, long m) {
    const double an = std::max(norm_inf(a, n), 1e-300);
    double worst = 0.0;
    for (long j = 1; j <= m; ++j) {
        double rn = 0.0;
        for (long i = 1; i <= n; ++i) {
            double r = -w[static_cast<std::size_t>(j - 1)] * z(i, j);
            for (long k = 1; k <= n; ++k) r += a(i, k) * z(k, j);
            rn = std::max(rn, std::fabs(r));
        }
        worst = std::max(worst, rn / an);
    }
    return worst;
}

// max |Z^T Z - I| over the first m columns.
inline double orthonormality_error(const array2<double>& z, long n, long m) {
    double worst = 0.0;
    for (long j = 1; j <= m; ++j)
        for (long k = 1; k <= m; ++k) {
            double s = 0.0;
            for (long i = 1; i <= n; ++i) s += z(i, j) * z(i, k);
            worst = std::max(worst, std::fabs(s - (j == k ? 1.0 : 0.0)));
        }
    return worst;
}

// Each expected eigenvalue paired with the nearest computed one not yet
// taken; the largest distance.
inline double spectrum_distance(std::vector<cplx> expected, std::vector<cplx> computed) {
    EXPECT_EQ(expected.size(), computed.size());
    double worst = 0.0;
    std::vector<bool> taken(computed.size(), false);
    for (const cplx& e : expected) {
        double best = 1e300;
        std::size_t at = 0;
        for (std::size_t k = 0; k < computed.size(); ++k) {
            if (taken[k]) continue;
            const double dist = std::abs(computed[k] - e);
            if (dist < best) {
                best = dist;
                at = k;
            }
        }
        if (at < taken.size()) taken[at] = true;
        worst = std::max(worst, best);
    }
    return worst;
}

inline std::vector<cplx> spectrum(const array1<double>& wr, const array1<double>& wi, long n) {
    std::vector<cplx> s;
    for (long i = 1; i <= n; ++i) s.emplace_back(wr(i), wi(i));
    return s;
}

// ---- the numpy fixture ---------------------------------------------------------------------

struct numpy_case {
    std::string kind, name;
    int n = 0, mb = 0;
    rows_type a, b, t, vectors;
    std::vector<double> d, e, w, w2;
    std::vector<cplx> cw;
};

// A fixture of cases read line by line: each row of numbers on one line.
struct fixture_lines {
    std::ifstream in;
    std::string line;
    explicit fixture_lines(const std::string& name) : in(std::string(KRSL_FIXTURE_DIR) + "/" + name) {
        EXPECT_TRUE(in.good()) << name;
    }
    // The next line that starts a case ("case ..."), without "case "; false
    // at the end.
    bool next_case(std::istringstream& head) {
        while (std::getline(in, line))
            if (line.rfind("case ", 0) == 0) {
                head = std::istringstream(line.substr(5));
                return true;
            }
        return false;
    }
    std::vector<double> row() {
        std::getline(in, line);
        std::istringstream s(line);
        std::vector<double> r;
        double x;
        while (s >> x) r.push_back(x);
        return r;
    }
    rows_type rows(int n) {
        rows_type r;
        for (int i = 0; i < n; ++i) r.push_back(row());
        return r;
    }
};

inline std::vector<numpy_case> numpy_cases(const std::string& kind) {
    fixture_lines f("eispack/eigenproblems_numpy.txt");
    std::vector<numpy_case> cases;
    auto row = [&]() { return f.row(); };
    auto rows = [&](int n) { return f.rows(n); };
    std::istringstream head;
    while (f.next_case(head)) {
        numpy_case c;
        head >> c.kind >> c.name >> c.n >> c.mb;
        if (c.kind == "general") {
            c.a = rows(c.n);
            for (int i = 0; i < c.n; ++i) {
                const auto v = row();
                c.cw.emplace_back(v.at(0), v.at(1));
            }
        } else if (c.kind == "symmetric") {
            c.a = rows(c.n);
            c.w = row();
            c.vectors = rows(c.n);
        } else if (c.kind == "tridiagonal") {
            c.d = row();
            c.e = row();
            c.w = row();
        } else if (c.kind == "band") {
            c.a = rows(c.n);
            c.w = row();
        } else if (c.kind == "generalized") {
            c.a = rows(c.n);
            c.b = rows(c.n);
            c.w = row();
            c.w2 = row();
        } else if (c.kind == "tridiagonal_ns") {
            c.t = rows(c.n);
            c.w = row();
        }
        if (c.kind == kind) cases.push_back(c);
    }
    EXPECT_FALSE(cases.empty()) << kind;
    return cases;
}

// The largest |x_i - y_i| / scale.
inline double max_difference(const std::vector<double>& x, const std::vector<double>& y, double scale = 1.0) {
    EXPECT_EQ(x.size(), y.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) worst = std::max(worst, std::fabs(x[i] - y[i]));
    return worst / scale;
}

// The symmetric tridiagonal matrix of d and e (e(i) couples rows i-1 and i) in full.
inline array2<double> tridiagonal_matrix(const std::vector<double>& d, const std::vector<double>& e) {
    const long n = static_cast<long>(d.size());
    array2<double> a("a", 1, n, 1, n);
    for (long i = 1; i <= n; ++i) {
        a(i, i) = d[static_cast<std::size_t>(i - 1)];
        if (i > 1) a(i, i - 1) = a(i - 1, i) = e[static_cast<std::size_t>(i - 1)];
    }
    return a;
}

// The lower triangle of a packed row by row: element (i, j), j <= i, at
// i(i-1)/2 + j.
inline array1<double> packed(const array2<double>& a, long n) {
    array1<double> p("packed", 1, n * (n + 1) / 2);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= i; ++j) p(i * (i - 1) / 2 + j) = a(i, j);
    return p;
}

// max |Q^T A Q - T| over the elements of T within width of the diagonal.
inline double similarity_error(const array2<double>& q, const array2<double>& a, const array2<double>& t, long n,
                               long width) {
    double worst = 0.0;
    for (long i = 1; i <= n; ++i)
        for (long j = std::max(1L, i - width); j <= std::min(n, i + width); ++j) {
            double x = 0.0;
            for (long k = 1; k <= n; ++k)
                for (long l = 1; l <= n; ++l) x += q(k, i) * a(k, l) * q(l, j);
            worst = std::max(worst, std::fabs(x - t(i, j)));
        }
    return worst;
}

// Every routine of the list, called with the orders 0 and -1 and an error
// index that holds 99, returns 0 in it (the caller checks that its arrays
// were not written).
using empty_order_call = std::function<void(int n, int& ierr)>;
inline void expect_empty_orders(const std::vector<std::pair<const char*, empty_order_call>>& calls) {
    for (int n : {0, -1})
        for (const auto& [name, call] : calls) {
            int ierr = 99;
            call(n, ierr);
            EXPECT_EQ(ierr, 0) << name << " with n = " << n;
        }
}

} // namespace krsl_test
