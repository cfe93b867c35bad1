// qm_final_calc_out: the inverse of the least-squares matrix with the final
// shifts, and the pairs of refined parameters whose correlation exceeds 50 %.
// The correlation coefficient of parameters i and j is C_ij / sqrt(C_ii C_jj)
// with C the inverted normal matrix (the variance-covariance matrix up to the
// factor chi2); strong correlations of either sign are reported, since an
// anticorrelation of -90 % makes the two parameters just as indeterminate as
// a correlation of +90 %.
#include <cmath>
#include <string>
#include <vector>

#include "final/QM_Final_Calc_Out.h"

namespace qm_final_calc_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {
constexpr int listing = 7;
}

int correlation_percent(int i, int j) {
    const double p = static_cast<double>(qp::rjac(i, i)) * static_cast<double>(qp::rjac(j, j));
    if (p == 0.0) return 0;
    const double s = p < 0.0 ? -1.0 : 1.0;
    const double r = s * 100.0 * static_cast<double>(qp::rjac(i, j)) / std::sqrt(std::abs(p));
    if (!std::isfinite(r)) return 0;
    return static_cast<int>(std::lround(r));
}

void correlation_report() {
    const int n = qp::maxs;
    if (n < 2 || qp::mat == 0) return;
    if (qp::mat == 3) {
        // One integer, n values of width 11 and one of width 14 per row; the
        // count is written in full, whatever its number of digits.
        const std::string row = "(i4," + std::to_string(n) + "g11.3,g14.3)";
        ktr::write_fmt(listing, "(/,a,/)", " ==> Inverse of the LSQ matrix and final list of shifts:");
        std::vector<int> columns;
        for (int k = 1; k <= n; ++k) columns.push_back(k);
        ktr::write_fmt(listing, "(4x,50i11)", columns);
        std::vector<float> c(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) c[static_cast<std::size_t>(j - 1)] = qp::rjac(i, j);
            ktr::write_fmt(listing, row, i, c, qp::vx(i));
        }
    }
    ktr::write_fmt(listing, "(/,/,a)", " => Parameters with Correlation greater that 50% ==>");
    for (int i = 1; i < n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            const int k = correlation_percent(i, j);
            if (std::abs(k) <= 50) continue;
            ktr::write_fmt(listing, "(a,a,a,a,i4,a)", " -> Correlation of parameter: ", ktr::adjustr(qp::nampar(i).view()),
                           "      with: ", ktr::adjustr(qp::nampar(j).view()) + "  -> ", k, "%");
        }
}

} // namespace qm_final_calc_out
