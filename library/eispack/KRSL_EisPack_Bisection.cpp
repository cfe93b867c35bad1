// krsl_eispack: selected eigenvalues of a symmetric tridiagonal matrix by
// bisection on Sturm sequence counts (Barth, Martin and Wilkinson, Numer.
// Math. 9 (1967) 386), and their eigenvectors by inverse iteration
// (Peters and Wilkinson, Handbook II/18).  EISPACK BISECT, TRIDIB, TSTURM,
// TINVIT.
#include <algorithm>
#include <cmath>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

using detail::need;
using detail::need_vectors;
using krsl_text_records::array1;

namespace {

// e2(1) = 0, and e2(i) = 0 wherever e(i) is negligible against
// |d(i)| + |d(i-1)|: the matrix splits there into blocks.
void split_negligible(int n, cvec_view<double> d, cvec_view<double> e, vec_view<double> e2) {
    e2(1) = 0.0;
    for (int i = 2; i <= n; ++i) {
        const double tst1 = std::fabs(d.u(i)) + std::fabs(d.u(i - 1));
        if (!(tst1 + std::fabs(e.u(i)) > tst1)) e2.u(i) = 0.0;
    }
}

// The start of bisect and tsturm: e2 split where e is negligible, m the
// number of eigenvalues in [lb, ub); false, with ierr = 3n + 1, when they
// are more than mm.
bool count_in_interval(int n, cvec_view<double> d, cvec_view<double> e, vec_view<double> e2, double lb,
                       double ub, int mm, int& m, int& ierr) {
    need_vectors(n, d, e, e2);
    split_negligible(n, d, e, e2);
    m = sturm_sequence(d, e, e2, n, 1, n, ub) - sturm_sequence(d, e, e2, n, 1, n, lb);
    if (m <= mm) return true;
    ierr = 3 * n + 1;
    return false;
}

// The block that starts at row p ends at row q (where e2(q+1) = 0, or n);
// xu and x0 are its Gerschgorin bounds.
void block_bounds(int n, cvec_view<double> d, cvec_view<double> e, cvec_view<double> e2, int p, int& q, double& xu,
                  double& x0) {
    xu = d.u(p);
    x0 = d.u(p);
    double u = 0.0;
    for (q = p; q <= n; ++q) {
        const double x1 = u;
        u = 0.0;
        double v = 0.0;
        if (q != n) {
            u = std::fabs(e.u(q + 1));
            v = e2.u(q + 1);
        }
        xu = std::min(d.u(q) - (x1 + u), xu);
        x0 = std::max(d.u(q) + (x1 + u), x0);
        if (v == 0.0) break;
    }
}

// The next block p..q with its bounds (block_bounds), and the block's
// default tolerance eps max(|xu|, |x0|), which a tolerance eps1 <= 0 takes
// as its negative.
double next_block(int n, cvec_view<double> d, cvec_view<double> e, cvec_view<double> e2, int p, int& q,
                  double& xu, double& x0, double& eps1) {
    block_bounds(n, d, e, e2, p, q, xu, x0);
    const double x1 = machine_epsilon * std::max(std::fabs(xu), std::fabs(x0));
    if (eps1 <= 0.0) eps1 = -x1;
    return x1;
}

// The eigenvalues of the block p..q (bounds xu, x0; x1 = eps max(|xu|, |x0|))
// that lie in [t1, t2), by bisection: their numbers are m1..m2 (counted over
// the whole matrix), their values in rv5(m1..m2), ascending; lb and ub the
// interval searched.  False when the block has none there.
bool bisect_block(cvec_view<double> d, cvec_view<double> e, cvec_view<double> e2, int n, int p, int q, double xu,
                  double x0, double x1, double t1, double t2, double eps1, array1<double>& rv4,
                  array1<double>& rv5, int& m1, int& m2, double& lb, double& ub) {
    x1 *= q - p + 1;
    lb = std::max(t1, xu - x1);
    ub = std::min(t2, x0 + x1);
    m1 = sturm_sequence(d, e, e2, n, p, q, lb) + 1;
    m2 = sturm_sequence(d, e, e2, n, p, q, ub);
    if (m1 > m2) return false;
    x0 = ub;
    for (int i = m1; i <= m2; ++i) {
        rv5(i) = ub;
        rv4(i) = lb;
    }
    // From the largest eigenvalue of the block down; every count refines the
    // brackets of the lower ones.
    for (int k = m2; k >= m1; --k) {
        xu = lb;
        for (int i = k; i >= m1; --i) {
            if (xu >= rv4(i)) continue;
            xu = rv4(i);
            break;
        }
        if (x0 > rv5(k)) x0 = rv5(k);
        for (;;) {
            x1 = (xu + x0) * 0.5;
            // (A bracket that is not a number ends the search too.)
            if (!(x0 - xu > std::fabs(eps1))) break;
            const double tst1 = 2.0 * (std::fabs(xu) + std::fabs(x0));
            if (tst1 + (x0 - xu) == tst1) break;
            const int s = sturm_sequence(d, e, e2, n, p, q, x1);
            if (s >= k) {
                x0 = x1;
                continue;
            }
            xu = x1;
            if (s >= m1) {
                rv4(s + 1) = x1;
                if (rv5(s) > x1) rv5(s) = x1;
            } else {
                rv4(m1) = x1;
            }
        }
        rv5(k) = x1;
    }
    return true;
}

// The block's eigenvalues rv5(m1..m2) merged into the ascending w(1..r) with
// the block number tag; a value already stored stays before an equal new one.
void merge_block(int& r, int m1, int m2, const array1<double>& rv5, vec_view<double> w, vec_view<int> ind,
                 int tag) {
    const int s = r;
    r += m2 - m1 + 1;
    int j = 1, k = m1;
    for (int l = 1; l <= r; ++l) {
        if (j <= s) {
            if (k > m2) break;
            if (rv5(k) >= w(l)) {
                ++j;
                continue;
            }
            for (int i = l + s - j; i >= l; --i) {
                w(i + 1) = w(i);
                ind(i + 1) = ind(i);
            }
        }
        w(l) = rv5(k);
        ind(l) = tag;
        ++k;
    }
}

// Inverse iteration for one eigenvalue x1 of the block p..q, the work of
// tsturm and tinvit: T - x1 I factored by Gaussian elimination with
// interchanges (rows i-1 and i exchanged when |e(i)| >= |u|; a last pivot 0
// becomes eps3), the start vector uk in every element, at most 5
// iterations, each orthogonalised against the columns cols(1..group) of z.
// True when the vector in rv6(p..q) reached a sum of moduli of 1.
struct inverse_iteration {
    array1<double> rv1{"rv1"}, rv2{"rv2"}, rv3{"rv3"}, rv4{"rv4"}, rv6{"rv6"};
    array1<int> cols{"cols"};

    explicit inverse_iteration(int n) {
        for (array1<double>* v : {&rv1, &rv2, &rv3, &rv4, &rv6}) v->allocate(1, n);
        cols.allocate(1, n);
    }

    bool run(cvec_view<double> d, cvec_view<double> e, int p, int q, double x1, double eps3, double eps4,
             double uk, int& s, cmat_view<double> z, int group) {
        double u = 0.0, v = 0.0, xu = 0.0;
        for (int i = p; i <= q; ++i) {
            rv6(i) = uk;
            if (i != p) {
                if (std::fabs(e(i)) >= std::fabs(u)) {
                    // Rows i-1 and i exchanged.
                    xu = u / e(i);
                    rv4(i) = xu;
                    rv1(i - 1) = e(i);
                    rv2(i - 1) = d(i) - x1;
                    rv3(i - 1) = i != q ? e(i + 1) : 0.0;
                    u = v - xu * rv2(i - 1);
                    v = -xu * rv3(i - 1);
                    continue;
                }
                xu = e(i) / u;
                rv4(i) = xu;
                rv1(i - 1) = u;
                rv2(i - 1) = v;
                rv3(i - 1) = 0.0;
            }
            u = d(i) - x1 - xu * v;
            if (i != q) v = e(i + 1);
        }
        if (u == 0.0) u = eps3;
        rv1(q) = u;
        rv2(q) = 0.0;
        rv3(q) = 0.0;
        for (int its = 1;; ++its) {
            // Back substitution.
            for (int i = q; i >= p; --i) {
                rv6(i) = (rv6(i) - u * rv2(i) - v * rv3(i)) / rv1(i);
                v = u;
                u = rv6(i);
            }
            // Orthogonalisation against the previous members of the group.
            for (int g = 1; g <= group; ++g) {
                const int j = cols(g);
                double x = 0.0;
                for (int i = p; i <= q; ++i) x += rv6(i) * z(i, j);
                for (int i = p; i <= q; ++i) rv6(i) -= x * z(i, j);
            }
            double norm = 0.0;
            for (int i = p; i <= q; ++i) norm += std::fabs(rv6(i));
            if (norm >= 1.0) return true;
            if (its == 5) return false;
            if (norm == 0.0) {
                rv6(s) = eps4;
                ++s;
                if (s > q) s = p;
            } else {
                const double x = eps4 / norm;
                for (int i = p; i <= q; ++i) rv6(i) *= x;
            }
            // The elimination operations on the next iterate.
            for (int i = p + 1; i <= q; ++i) {
                u = rv6(i);
                // rv1(i-1) = e(i) tells that rows i-1 and i were exchanged.
                if (rv1(i - 1) == e(i)) {
                    u = rv6(i - 1);
                    rv6(i - 1) = rv6(i);
                }
                rv6(i) = u - rv4(i) * rv6(i - 1);
            }
        }
    }
};

// The scales of inverse iteration in the block p..q: norm the largest
// |d(i)| + |e(i)| (|d(p)| for the first row), eps2 = 1e-3 norm the grouping
// distance, eps3 = eps norm the replacement of zero pivots and the
// separation of equal roots, eps4 = (q - p + 1) eps3, uk the start element
// eps4 / sqrt(q - p + 1).
struct iteration_scales {
    double eps2 = 0.0, eps3 = 0.0, eps4 = 0.0, uk = 0.0;
    iteration_scales() = default;
    iteration_scales(cvec_view<double> d, cvec_view<double> e, int p, int q) {
        double norm = std::fabs(d(p));
        for (int i = p + 1; i <= q; ++i) norm = std::max(norm, std::fabs(d(i)) + std::fabs(e(i)));
        eps2 = 1.0e-3 * norm;
        eps3 = machine_epsilon * std::fabs(norm);
        const double rows = q - p + 1;
        eps4 = rows * eps3;
        uk = eps4 / std::sqrt(rows);
    }
};

} // namespace

int sturm_sequence(cvec_view<double> d, cvec_view<double> e, cvec_view<double> e2, int /*n*/, int p, int q,
                   double x1) {
    int s = p - 1;
    double u = 1.0;
    for (int i = p; i <= q; ++i) {
        double v;
        if (u != 0.0)
            v = e2(i) / u;
        else
            v = e2(i) == 0.0 ? 0.0 : std::fabs(e(i)) / machine_epsilon;
        u = d(i) - x1 - v;
        if (u < 0.0) ++s;
    }
    return s;
}

void bisect(int n, double& eps1, cvec_view<double> d, cvec_view<double> e, vec_view<double> e2, double lb,
            double ub, int mm, int& m, vec_view<double> w, vec_view<int> ind, int& ierr) {
    ierr = 0;
    m = 0;
    if (n < 1) return;
    if (!count_in_interval(n, d, e, e2, lb, ub, mm, m, ierr)) return;
    const double t1 = lb, t2 = ub;
    array1<double> rv4("rv4", 1, n), rv5("rv5", 1, n);
    int q = 0, r = 0, tag = 0;
    while (r != m && q < n) {
        ++tag;
        const int p = q + 1;
        double xu = 0.0, x0 = 0.0;
        const double x1 = next_block(n, d, e, e2, p, q, xu, x0, eps1);
        int m1 = p, m2 = p;
        if (p == q) {
            // A block of one row: its own eigenvalue, when in the interval.
            if (t1 > d(p) || d(p) >= t2) continue;
            rv5(p) = d(p);
        } else {
            double bl = 0.0, bu = 0.0;
            if (!bisect_block(d, e, e2, n, p, q, xu, x0, x1, t1, t2, eps1, rv4, rv5, m1, m2, bl, bu)) continue;
        }
        merge_block(r, m1, m2, rv5, w, ind, tag);
    }
}

void tridib(int n, double& eps1, cvec_view<double> d, cvec_view<double> e, vec_view<double> e2, double& lb,
            double& ub, int m11, int m, vec_view<double> w, vec_view<int> ind, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    need_vectors(n, d, e, e2);
    // The Gerschgorin interval of the whole matrix, and its blocks.
    double xu = d(1), x0 = d(1), u = 0.0;
    for (int i = 1; i <= n; ++i) {
        const double x1 = u;
        u = i != n ? std::fabs(e(i + 1)) : 0.0;
        xu = std::min(d(i) - (x1 + u), xu);
        x0 = std::max(d(i) + (x1 + u), x0);
    }
    split_negligible(n, d, e, e2);
    double x1 = n * (machine_epsilon * std::max(std::fabs(xu), std::fabs(x0)));
    xu -= x1;
    double t1 = xu;
    x0 += x1;
    double t2 = x0;
    // An interval [t1, t2) holding exactly the eigenvalues m11..m11+m-1:
    // bisection on the count of the whole matrix against m11 - 1, then
    // against m11 + m - 1.  A bisection that stalls means equal eigenvalues
    // across the bound (or a matrix with an element that is not a number).
    auto narrow = [&](int target, int code) {
        for (;;) {
            const double v = x1;
            x1 = xu + (x0 - xu) * 0.5;
            if (x1 == v || std::isnan(x1)) {
                ierr = 3 * n + code;
                return false;
            }
            const int s = sturm_sequence(d, e, e2, n, 1, n, x1);
            if (s < target)
                xu = x1;
            else if (s > target)
                x0 = x1;
            else
                return true;
        }
    };
    const int m1 = m11 - 1;
    if (m1 != 0) {
        if (!narrow(m1, 1)) {
            lb = t1;
            ub = t2;
            return;
        }
        xu = x1;
        t1 = x1;
    }
    const int m22 = m1 + m;
    if (m22 != n) {
        x0 = t2;
        if (!narrow(m22, 2)) {
            lb = t1;
            ub = t2;
            return;
        }
        t2 = x1;
    }
    array1<double> rv4("rv4", 1, n), rv5("rv5", 1, n);
    int q = 0, r = 0, tag = 0;
    while (r != m && q < n) {
        ++tag;
        const int p = q + 1;
        x1 = next_block(n, d, e, e2, p, q, xu, x0, eps1);
        int b1 = p, b2 = p;
        if (p == q) {
            if (t1 > d(p) || d(p) >= t2) continue;
            rv5(p) = d(p);
        } else if (!bisect_block(d, e, e2, n, p, q, xu, x0, x1, t1, t2, eps1, rv4, rv5, b1, b2, lb, ub)) {
            continue;
        }
        merge_block(r, b1, b2, rv5, w, ind, tag);
    }
    lb = t1;
    ub = t2;
}

void tsturm(int n, double& eps1, cvec_view<double> d, cvec_view<double> e, vec_view<double> e2, double lb,
            double ub, int mm, int& m, vec_view<double> w, mat_view<double> z, int& ierr) {
    ierr = 0;
    m = 0;
    if (n < 1) return;
    if (!count_in_interval(n, d, e, e2, lb, ub, mm, m, ierr)) return;
    const double t1 = lb, t2 = ub;
    need(w, m);
    need(z, n, m);
    array1<double> rv4("rv4", 1, n), rv5("rv5", 1, n);
    inverse_iteration it(n);
    int q = 0, r = 0;
    while (r != m && q < n) {
        const int p = q + 1;
        double xu = 0.0, x0 = 0.0;
        const double x1b = next_block(n, d, e, e2, p, q, xu, x0, eps1);
        if (p == q) {
            if (t1 > d(p) || d(p) >= t2) continue;
            ++r;
            for (int i = 1; i <= n; ++i) z(i, r) = 0.0;
            w(r) = d(p);
            z(p, r) = 1.0;
            continue;
        }
        int m1 = 0, m2 = 0;
        double bl = 0.0, bu = 0.0;
        if (!bisect_block(d, e, e2, n, p, q, xu, x0, x1b, t1, t2, eps1, rv4, rv5, m1, m2, bl, bu)) continue;
        // The vectors of the block, in increasing order of the eigenvalues;
        // close ones form a group and are made orthogonal to each other.
        const iteration_scales sc(d, e, p, q);
        int group = 0, s = p;
        double x0v = 0.0;
        for (int k = m1; k <= m2; ++k) {
            ++r;
            w(r) = rv5(k);
            double x1 = rv5(k);
            if (k != m1) {
                group = x1 - x0v >= sc.eps2 ? 0 : group + 1;
                if (x1 <= x0v) x1 = x0v + sc.eps3;
            }
            for (int g = 1; g <= group; ++g) it.cols(g) = r - group - 1 + g;
            if (!it.run(d, e, p, q, x1, sc.eps3, sc.eps4, sc.uk, s, z, group)) {
                ierr = 4 * n + r;
                return;
            }
            // Normalised to length 1 and expanded to the whole order.
            double len = 0.0;
            for (int i = p; i <= q; ++i) len = pythag(len, it.rv6(i));
            for (int i = 1; i <= n; ++i) z(i, r) = 0.0;
            for (int i = p; i <= q; ++i) z(i, r) = it.rv6(i) / len;
            x0v = x1;
        }
    }
}

void tinvit(int n, cvec_view<double> d, cvec_view<double> e, cvec_view<double> e2, int m, cvec_view<double> w,
            cvec_view<int> ind, mat_view<double> z, int& ierr) {
    ierr = 0;
    if (n < 1 || m < 1) return;
    need_vectors(n, d, e, e2);
    need_vectors(m, w, ind);
    need(z, n, m);
    // Ascending eigenvalues within a block (e2(1) = 0), or descending
    // (e2(1) = 2, as ratqr leaves it for the largest ones).
    const double order = 1.0 - e2(1);
    inverse_iteration it(n);
    int q = 0, tag = 0;
    double x0 = 0.0;
    while (q < n) {
        const int p = q + 1;
        for (q = p; q < n; ++q)
            if (e2(q + 1) == 0.0) break;
        ++tag;
        int s = 0;  // 0: no vector of this block yet; then the row that a zero iterate restarts from
        iteration_scales sc;
        int group = 0;
        for (int r = 1; r <= m; ++r) {
            if (ind(r) != tag) continue;
            double x1 = w(r);
            double xu = 1.0;  // 1 / the length of the vector, 0 for a vector not found
            if (s == 0 && p == q) {
                // A block of one row: the unit vector.
                it.rv6(p) = 1.0;
            } else {
                if (s == 0) {
                    sc = iteration_scales(d, e, p, q);
                    s = p;
                    group = 0;
                } else if (std::fabs(x1 - x0) >= sc.eps2) {
                    group = 0;
                } else {
                    ++group;
                    if (order * (x1 - x0) <= 0.0) x1 = x0 + order * sc.eps3;
                }
                // The previous members of the group: the nearest earlier
                // eigenvalues of the same block.
                for (int g = 1, j = r; g <= group; ++g) {
                    do {
                        --j;
                    } while (ind(j) != tag);
                    it.cols(g) = j;
                }
                if (it.run(d, e, p, q, x1, sc.eps3, sc.eps4, sc.uk, s, z, group)) {
                    double len = 0.0;
                    for (int i = p; i <= q; ++i) len = pythag(len, it.rv6(i));
                    xu = 1.0 / len;
                } else {
                    ierr = -r;
                    xu = 0.0;
                }
            }
            for (int i = 1; i <= n; ++i) z(i, r) = 0.0;
            if (xu != 0.0)
                for (int i = p; i <= q; ++i) z(i, r) = it.rv6(i) * xu;
            x0 = x1;
        }
    }
}

} // namespace krsl_eispack
