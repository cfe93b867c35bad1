// qm_final_calc_out: the phase-level figures of merit of a powder pattern:
// Bragg and structure-factor R-factors from the sums of the final pass, and
// the weight fractions of the crystalline phases from their scale factors.
//
// Weight fractions (Hill & Howard, J. Appl. Cryst. 20 (1987) 467-474):
// W_p = S_p V_p ZM_p / t_p (scale, cell volume, mass of the cell content
// ATZ, Brindley coefficient), w_p = W_p / sum_k W_k.  With a_k the variance
// of W_k (from the variances of S_k and V_k, taken independent), first-order
// propagation through the quotient gives
//     var(w_p) = ((1 - w_p)^2 a_p + w_p^2 sum_{k /= p} a_k) / (sum_k W_k)^2,
// since W_p also stands in the denominator.  A single phase is therefore
// 100 % exactly, with a standard deviation of 0; a phase of scale 0 (a phase
// switched off) is 0 %, with the deviation its scale's variance gives (0
// when the scale is not refined), and with every scale 0 every phase is 0 %
// with a deviation of 0.  A phase of atoms that scatters nothing (no
// atom, or every occupancy 0) has calculated intensities of 0 and a scale
// that the data do not fix: a fraction from it would be the scale the
// control file gave, and would lower those of the phases that are seen.
// It is left out of the sums, with a line of the report that says why.
// So is a phase whose reflection list, generated or read for the pattern,
// holds no reflection in its range (a cell too small for the wavelength, as
// a = 0.8 A with Cu K-alpha, whose first reflection lies beyond 2theta =
// 148 degrees): it adds nothing to the pattern either, and its scale is
// again the control file's.
#include <cmath>

#include "codes/QM_Codes_Walk.h"
#include "final/QM_Final_Calc_Out.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles_Rpa.h"

namespace qm_final_calc_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {
constexpr int listing = 7;
constexpr int summary = 8;

bool magnetic_only(int p) {
    const int j = std::abs(qp::jbt(p));
    return j == 1 || j == 5 || static_cast<bool>(qp::mag_only(p));
}
bool crystalline_kind(int p) {
    const int j = std::abs(qp::jbt(p));
    return qp::jbt(p) == 0 || j == 3 || j == 4 || j == 6 || j == 7 || j == 10;
}
} // namespace

void weight_fractions(int i) {
    const int n = qp::nphase;
    std::vector<double> w(static_cast<std::size_t>(n) + 1, 0.0), a(static_cast<std::size_t>(n) + 1, 0.0);
    double sum_w = 0.0, sum_a = 0.0;
    for (int p = 1; p <= n; ++p) {
        fraction(p) = 0.0f;
        sfrac(p) = 0.0f;
        fraction_left_out(p) = 0;
        if (qp::suppress(p) || magnetic_only(p)) continue;
        if (qp::brindley(p, i) < 1.0e-4f) qp::brindley(p, i) = 1.0f;
        if (qp::jcontr(p, i) == 1 && crystalline_kind(p)) {
            if (quelmark_codes::scatters_nothing(p)) {
                fraction_left_out(p) = left_out_scatters_nothing;
                continue;
            }
            if (qp::refl_listed(p, i) != 0 && qp::num_refl(p, i) == 0) {
                fraction_left_out(p) = left_out_without_reflections;
                continue;
            }
            const double s = qp::par(p, 1, i), vol = qp::volum(1, p, i);
            const double m = static_cast<double>(qp::atz(p)) / static_cast<double>(qp::brindley(p, i));
            w[p] = s * vol * m;
            // (dW/dS)^2 var(S) + (dW/dV)^2 var(V), without a division by S.
            a[p] = (vol * m) * (vol * m) * static_cast<double>(qp::volum(3, p, i)) +
                   (s * m) * (s * m) * static_cast<double>(qp::volum(2, p, i));
        }
        sum_w += w[p];
        sum_a += a[p];
    }
    // Without any phase (every scale 0) every fraction is 0, with a deviation of 0.
    const bool none = sum_w < 1.0e-11;
    if (none) sum_w = 1.0;
    for (int p = 1; p <= n; ++p) {
        const double f = w[p] / sum_w;
        const double var = ((1.0 - f) * (1.0 - f) * a[p] + f * f * (sum_a - a[p])) / (sum_w * sum_w);
        fraction(p) = static_cast<float>(100.0 * f);
        sfrac(p) = none ? 0.0f : static_cast<float>(100.0 * std::sqrt(std::abs(var)));
    }
}

void bragg_rfactors(int p, int i, const pass_sums_type& s) {
    double s_i = s.s_i;
    if (std::abs(s_i) < 1.0e-6) {
        // (the phase and the pattern named: of several, which one has none)
        qi::message_cons(ktr::format("(a,i0,a,a,a,i0,a)", "Sum(Iobs)=0 for phase ", p, " (", ktr::trim(qp::phsnm(p)),
                                     ") in pattern ", i, ": have you really reflections?"),
                         0, 0.0f, 0);
        s_i = 1.0;
    }
    rbrag(p, i) = static_cast<float>(100.0 * s.s_di / std::max(s_i, 1.0));
    rf(p, i) = static_cast<float>(100.0 * s.s_df / std::max(s.s_f, 1.0));
    sbrag(p, i) = static_cast<float>(s.s_w);
    t2o(p, i) = static_cast<float>(s_i);
    qp::r_braggs(p, i) = rbrag(p, i);
}

void bragg_report(int i) {
    for (int unit : {listing, summary}) {
        ktr::write_fmt(unit, "(/,a)", "     -----------------------------------------------------");
        ktr::write_fmt(unit, "(a,i3)", "     BRAGG R-Factors and weight fractions for Pattern #", i);
        ktr::write_line(unit, "     -----------------------------------------------------");
    }
    for (int p = 1; p <= qp::nphase; ++p) {
        const std::string name = ktr::trim(qp::phsnm(p));
        if (magnetic_only(p)) {
            for (int unit : {listing, summary})
                ktr::write_fmt(unit, "(/,' => Phase:',i3,5x,a,/,' => Magnetic R-factor: ',g10.3)", p, name,
                               rbrag(p, i));
        } else {
            for (int unit : {listing, summary})
                ktr::write_fmt(unit,
                               "(/,' => Phase:',i3,5x,a,/,' => Bragg R-factor: ',g10.3,'   Vol:',f9.3,'(',f6.3,"
                               "')  Fract(%): ',f7.2,'(',f5.2,')',/,' => Rf-factor=',g10.3,'         ATZ:',f16.3,"
                               "'   Brindley: ',f7.4)",
                               p, name, rbrag(p, i), qp::volum(1, p, i), std::sqrt(qp::volum(2, p, i)), fraction(p),
                               sfrac(p), rf(p, i), qp::atz(p), qp::brindley(p, i));
            if (fraction_left_out(p) == left_out_scatters_nothing)
                for (int unit : {listing, summary})
                    ktr::write_line(unit, " => The weight fraction of this phase is not computed: it scatters nothing (no "
                                          "atom, or the occupancy 0 on every atom), so the data do not fix its scale; "
                                          "the fractions of the other phases leave it out");
            if (fraction_left_out(p) == left_out_without_reflections)
                for (int unit : {listing, summary})
                    ktr::write_line(unit, " => The weight fraction of this phase is not computed: it has no reflection "
                                          "in the range of the pattern, so the data do not fix its scale; the "
                                          "fractions of the other phases leave it out");
            if (qp::gshubnikov(p) && std::abs(qp::jbt(p)) != 2)
                ktr::write_fmt(listing, "(a,i3,3(/,a,g10.3))", " => Phase:", p, " =>       Nuclear R-factor:",
                               qp::r_nucs(p, i), " =>      Magnetic R-factor:", qp::r_mags(p, i),
                               " => Pure Magnetic R-factor:", qp::r_pmags(p, i));
        }
        if (qp::jcil > 0)
            qm_output_cycles::rpa_bragg_record(p, {rbrag(p, i), rf(p, i), qp::volum(1, p, i), fraction(p), qp::atz(p),
                                                   qp::brindley(p, i)});
    }
}

} // namespace qm_final_calc_out
