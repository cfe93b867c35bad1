// qm_iterate_calc_cw: the normal equations of a cycle: their accumulation
// point by point, their solve with the inverse, the damping of oscillating
// shifts and the shift test of convergence.
#include <algorithm>
#include <cmath>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"

namespace qm_iterate_calc_cw {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

// The rank-one update is the inner loop of every cycle (points x parameters^2
// / 2 multiply-adds): its columns are independent contiguous runs, which the
// compiler may process several elements at a time.
__attribute__((optimize("tree-vectorize"))) void add_to_normal_equations(float w, float r) {
    const int n = qp::maxs;
    if (n <= 0) return;
    // One check of the extents, then the unchecked accesses of the hot loop.
    (void)qp::deriv(n);
    (void)qp::vx(n);
    (void)qp::rjac(n, n);
    const float* __restrict d = &qp::deriv.u(1);
    float* __restrict v = &qp::vx.u(1);
    const float wr = w * r;
    for (int k = 0; k < n; ++k) v[k] += wr * d[k];
    // Column l of the upper triangle is contiguous (rows 1..l): a zero
    // derivative, common for the parameters of other reflections and
    // phases, skips its whole column.
    for (int l = 1; l <= n; ++l) {
        const float dl = w * d[l - 1];
        if (dl == 0.0f) continue;
        float* __restrict col = &qp::rjac.u(1, l);
        for (int k = 0; k < l; ++k) col[k] += d[k] * dl;
    }
}

namespace {
// cq[j] -= f cr[j], j = lo .. hi - 1: one row of an elimination step, cq
// and cr distinct rows.  As vectors (in a loop over two rows of one array
// the compiler would test for their overlap first, which at -O2 leaves it
// one element at a time: the solve of 33 parameters took 40 us a cycle so,
// 33 as vectors); each element's product and difference are those of the
// scalar loop.
__attribute__((optimize("tree-vectorize"))) void subtract_row(double* __restrict cq, const double* __restrict cr,
                                                              double f, int lo, int hi) {
    for (int j = lo; j < hi; ++j) cq[j] -= f * cr[j];
}
} // namespace

solve_status invert_normal(ktr::array2<float>& a, ktr::array1<float>& b, int n, float& cond) {
    if (n <= 0) return solve_status::ok;
    (void)a(n, n);
    (void)b(n);
    if (n == 1) {
        if (std::fabs(a(1, 1)) < 1.0e-40) return solve_status::singular_pivot;
        a(1, 1) = 1.0f / a(1, 1);
        cond = 1.0f;
        b(1) = b(1) * a(1, 1);
        return solve_status::ok;
    }
    // The matrix row by row (row i at c[n (i-1)]): every step of the
    // elimination reads and writes whole rows, which are then contiguous
    // (column by column, as rjac is stored, each element of a row was a line
    // of its own: a cycle of 33 parameters took 70 us so).  The arithmetic
    // of each element is the same in either layout.
    const auto un = static_cast<std::size_t>(n);
    std::vector<double> c(un * un);
    std::vector<double> x(un), s(un);
    std::vector<int> p(un);
    auto row = [&](int i) { return c.data() + un * static_cast<std::size_t>(i - 1); };
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) row(i)[j - 1] = a.u(i, j);
    double norm = 0.0;
    for (int m = 1; m <= n; ++m) {
        double* const cm = row(m);
        double big = 0.0, sum = 0.0;
        for (int j = 0; j < n; ++j) {
            big = std::max(big, std::fabs(cm[j]));
            sum += std::fabs(cm[j]);
        }
        norm = std::max(norm, sum);
        s[m - 1] = big;
        x[m - 1] = b.u(m) / big;
        p[m - 1] = m;
        for (int j = 0; j < n; ++j) cm[j] /= big;
    }
    for (int k = 1; k <= n; ++k) {
        int best = k;
        for (int l = k + 1; l <= n; ++l)
            if (std::fabs(row(p[l - 1])[k - 1]) > std::fabs(row(p[best - 1])[k - 1])) best = l;
        std::swap(p[k - 1], p[best - 1]);
        const int r = p[k - 1];
        double* const cr = row(r);
        if (std::fabs(cr[k - 1]) < 1.0e-40) return solve_status::singular_pivot;
        const double d = 1.0 / cr[k - 1];
        cr[k - 1] = d;
        x[r - 1] *= d;
        // Column k apart: it takes the pivot's own values.
        for (int j = 0; j < k - 1; ++j) cr[j] *= d;
        for (int j = k; j < n; ++j) cr[j] *= d;
        for (int l = 1; l <= n; ++l) {
            if (l == k) continue;
            const int q = p[l - 1];
            double* const cq = row(q);
            const double f = cq[k - 1];
            x[q - 1] -= f * x[r - 1];
            cq[k - 1] = -f * d;
            subtract_row(cq, cr, f, 0, k - 1);
            subtract_row(cq, cr, f, k, n);
        }
    }
    // Undo the permutation and the row scaling: the inverse of the unscaled
    // matrix and the solution of the unscaled equations.
    for (int i = 1; i <= n; ++i) b.u(i) = static_cast<float>(x[p[i - 1] - 1]);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            a.u(i, p[j - 1]) = static_cast<float>(row(p[i - 1])[j - 1] / s[p[j - 1] - 1]);
    float inv_norm = 0.0f;
    for (int i = 1; i <= n; ++i) {
        float sum = 0.0f;
        for (int j = 1; j <= n; ++j) sum += std::fabs(a.u(i, j));
        inv_norm = std::max(inv_norm, sum);
    }
    cond = static_cast<float>(norm * static_cast<double>(inv_norm));
    return solve_status::ok;
}

void dp_inv(ktr::array2<float>& a, ktr::array1<float>& b, int n, float& cond) {
    if (invert_normal(a, b, n, cond) == solve_status::ok) return;
    if (ktr::unit_opened(7)) ktr::write_line(7, " ==> Singular matrix!!, fix some parameters!");
    qi::mess_cons(" Singular matrix!!, fix some parameters!");
    qi::stop_cond(" Singular Matrix!! ", 1);
}

void damp_shifts(ktr::array1<float>& shift, ktr::array1<float>& previous, int n, bool first_cycle) {
    for (int m = 1; m <= n; ++m) {
        const float s = shift(m);
        const float q = previous(m);
        const bool same_sign = (s >= 0.0f) == (q >= 0.0f);
        if (first_cycle || same_sign || std::fabs(s) < 0.75f * std::fabs(q)) {
            previous(m) = s;
        } else {
            shift(m) = 0.5f * s;
        }
    }
}

shift_ratio_type largest_shift_ratio(const ktr::array1<float>& shift, const ktr::array2<float>& cov, int n,
                                     float eps) {
    shift_ratio_type best;
    float big = 0.0f;
    for (int m = 1; m <= n; ++m) {
        const float ratio = shift(m) / std::max(eps * std::sqrt(std::fabs(cov(m, m))), 1.0e-7f);
        if (std::fabs(ratio) > big) {
            big = std::fabs(ratio);
            best.parameter = m;
            best.ratio = ratio;
        }
    }
    return best;
}

} // namespace qm_iterate_calc_cw
