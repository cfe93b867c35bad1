// qm_restraints: the global linear restraints of a refinement.
#include "restraints/QM_Restraints.h"

#include <cmath>
#include <string>

#include "model/QM_Globals.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_restraints {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

constexpr int listing = 7;
constexpr int summary = 8;
// Targets above this value are codes, not values: the excess over it is a parameter number.
constexpr float parameter_code = 1000000.0f;

// The parameter a target above one million names, 0 when it names none.
int target_parameter(float v) {
    if (!(v > parameter_code)) return 0;
    // For example, a target of 1000012 gives 12. The rounding absorbs a fraction left in the
    // stored value.
    const long n = std::lround(static_cast<double>(v) - parameter_code);
    return n >= 0 && n <= qp::valx.ubound() ? static_cast<int>(n) : 0;
}

// The target of restraint i: its value, or the current value of the
// parameter it names.
float target(int i) {
    // Looked up at each call, so a target that names a parameter follows that parameter as its
    // value changes.
    const float v = qp::val_lin(i);
    if (!(v > parameter_code)) return v;
    const int n = target_parameter(v);
    return qp::valx(n);
}

// Relies on the flags that linear_restraints_setup leaves in noapply_lin.
int applied_count(int n) {
    int count = 0;
    for (int i = 1; i <= n; ++i)
        if (!qp::noapply_lin(i)) ++count;
    return count;
}

// Bounds the loops by the room of the restraint arrays, whatever number nlinc gives.
int restraints_in_use() { return std::min(qp::nlinc, qp::N_LINC); }

// The bound after the first c of a condition (0 when it does not read).
float bound_after(const std::string& cond, char c) {
    // Callers must have found c in the condition already: with npos, p + 1 would wrap to 0 and the
    // whole text would be read as the number.
    const std::size_t p = cond.find(c);
    float v = 0.0f;
    const std::string rest = ktr::trim(cond.substr(p + 1));
    if (rest.empty()) return 0.0f;
    if (ktr::read_free(rest, v) != 0) return 0.0f;
    return v;
}

void put(int unit, std::string_view text) {
    if (ktr::unit_opened(unit)) ktr::write_line(unit, text);
}

} // namespace

// Decides from the sample temperature tsamp(1) which restraints act, then lists them. It must run
// before l_restrain and linear_restraint_report, which both skip the restraints flagged here.
void linear_restraints_setup() {
    const int n = restraints_in_use();
    for (int i = 1; i <= qp::N_LINC; ++i) qp::noapply_lin(i) = 0;
    for (int i = 1; i <= n; ++i) {
        const std::string cond = qp::cond_linc(i).trimmed();
        // A condition that is empty, does not start with T or contains "none" switches nothing
        // off: its restraint stays applied.
        if (cond.empty() || cond[0] != 'T' || cond.find("none") != std::string::npos) continue;
        if (cond.find('>') != std::string::npos) {
            const float v = bound_after(cond, '>');
            // The comparison is strict: with "T > 100" the restraint is off at 100 and below, on
            // at 100.5. A bound that does not read comes back as 0, fails the 0.001 test and
            // leaves the restraint applied.
            if (v > 0.001f && v >= qp::tsamp(1)) qp::noapply_lin(i) = 1;
        } else if (cond.find('<') != std::string::npos) {
            const float v = bound_after(cond, '<');
            if (v > 0.001f && qp::tsamp(1) >= v) qp::noapply_lin(i) = 1;
        }
    }
    ktr::write_line(listing, "");
    ktr::write_line(listing, " ==>  GLOBAL LINEAR RESTRAINTS");
    ktr::write_line(listing, "");
    ktr::write_fmt(listing, "(a,i2,a)", " =>  A set of ", qp::nlinc, " linear restraints have been provided:");
    for (int i = 1; i <= n; ++i) {
        ktr::write_fmt(listing, "(a,i3,a)",
                       "    Restraint named: \"" + qp::name_linc(i).trimmed() + "\" with ", qp::num_coef(i),
                       " coefficients");
        ktr::write_line(listing, "         Applied if:  " + qp::cond_linc(i).trimmed() +
                                     (qp::noapply_lin(i) ? "  => NOT applied!" : "  => Applied!"));
        std::string text;
        for (int c = 1; c <= qp::num_coef(i); ++c)
            text += ktr::format("(f8.4,a,i3,a)", qp::lin_coef(c, i), " * Par(", qp::lin_para(c, i), ") +");
        const int last = ktr::len_trim(text);
        if (last > 0) {
            // One blank is added after the final "+" so that the two characters of "->" can
            // replace both.
            text.resize(static_cast<std::size_t>(last) + 1, ' ');
            text.replace(static_cast<std::size_t>(last) - 1, 2, "->");
        }
        const int k = target_parameter(qp::val_lin(i));
        if (qp::val_lin(i) > parameter_code)
            ktr::write_fmt(listing, "(a,a,i4,a,f10.5,a,f10.5)", text, " Par(", k, " =", qp::valx(k), "+/-",
                           qp::sval_lin(i));
        else
            ktr::write_fmt(listing, "(a,f10.5,a,f10.5)", text, qp::val_lin(i), "+/-", qp::sval_lin(i));
    }
}

// Adds each applied restraint to the least-squares equations as an extra observation: vx takes the
// right-hand side, rjac the matrix, sum_lin_res the weighted squares. With coefficients 1 and -1
// on values 0.6 and 0.4, target 0, sigma 0.1 and chi 2, w is 200, r is -0.2, the sum grows by 8
// and vx by -40 and +40.
void l_restrain(float& chi) {
    const int n = restraints_in_use();
    if (n < 1) {
        qp::sum_lin_res = 0.0f;
        return;
    }
    float s = 0.0f;
    for (int i = 1; i <= n; ++i) {
        if (qp::noapply_lin(i)) continue;
        const float t = target(i);
        const float w = chi / (qp::sval_lin(i) * qp::sval_lin(i));
        float v = 0.0f;
        for (int k = 1; k <= qp::num_coef(i); ++k) v += qp::lin_coef(k, i) * qp::valx(qp::lin_para(k, i));
        // Kept for linear_restraint_report, which prints it without computing it again.
        qp::val_linc(i) = v;
        const float r = t - v;
        s += w * r * r;
        for (int k = 1; k <= qp::num_coef(i); ++k) {
            const int p = qp::lin_para(k, i);
            // A parameter number outside 1..maxs has no row in the equations; its term still
            // counts in v.
            if (p < 1 || p > qp::maxs) continue;
            const float ck = qp::lin_coef(k, i);
            qp::vx(p) += w * r * ck;
            for (int l = 1; l <= qp::num_coef(i); ++l) {
                const int q = qp::lin_para(l, i);
                // Only the upper triangle (q >= p) is filled here.
                if (q < 1 || q > qp::maxs || q < p) continue;
                qp::rjac(p, q) += w * ck * qp::lin_coef(l, i);
            }
        }
    }
    qp::sum_lin_res = s;
}

void linear_restraint_report(qm_output_cycles::cycle_state_type& st) {
    const int n = restraints_in_use();
    if (n < 1) return;
    if (st.print) {
        put(listing, "");
        put(listing, "");
        put(listing, " ==> GENERAL LINEAR RESTRAINTS:   Val-obs  Val-calc   diff/sigm");
        for (int j = 1; j <= n; ++j) {
            if (qp::noapply_lin(j)) continue;
            const float obs = target(j);
            if (ktr::unit_opened(listing))
                ktr::write_fmt(listing, "(a,a,a,2f10.5,f12.5)", "    Indentifier: \"", qp::name_linc(j).trimmed(),
                               "\"    ", obs, qp::val_linc(j), (obs - qp::val_linc(j)) / qp::sval_lin(j));
            std::string line = ktr::format("(a,i2,a)", "    - Equation#", j, " -> ");
            for (int m = 1; m <= qp::num_coef(j); ++m) {
                const int p = qp::lin_para(m, j);
                // Subtracting dvx shows the parameter as it was before that shift was added.
                line += ktr::format("(f10.5,a,f10.5,a)", qp::lin_coef(m, j), "*", qp::valx(p) - qp::dvx(p), "+");
            }
            // The last "+" gives way to the value and the target.
            const int l = ktr::len_trim(line);
            // Without coefficients the line ends in "->", which must not lose its last character.
            if (qp::num_coef(j) > 0) line.resize(static_cast<std::size_t>(l) - 1);
            line += ktr::format("(2(a,f10.5))", " = ", qp::val_linc(j), "        Obs:", obs);
            put(listing, ktr::trim(line));
        }
    }
    const int applied = applied_count(n);
    // sum_lin_res already carries the factor chi from the weights, hence the division by t_chi2
    // too. With no restraint applied the mean is set to 0 instead of dividing by zero.
    const float mean = applied > 0 ? qp::sum_lin_res / static_cast<float>(applied) / qp::t_chi2 : 0.0f;
    auto block = [&](int unit) {
        if (!ktr::unit_opened(unit)) return;
        ktr::write_fmt(unit, "(/a/a,i3,a,e12.3,4x,a,f12.5/a,e12.3/a,e12.3)", " => Sum Restraints(linear):",
                       "         Sum{W(Vobs-Vcal)**2}/", applied, " =", mean, " LR/S2 =", qp::sum_lin_res / qp::t_s2,
                       "    LR= Chi2*Sum{W(Vobs-Vcal)**2} =", qp::sum_lin_res,
                       "    S2=      Sum{w(yobs-ycal)**2} =", qp::t_s2);
    };
    if (st.print) block(listing);
    // Independent of the print flag, so a final call can write the block to both units.
    if (st.final_call) block(summary);
}

} // namespace qm_restraints
