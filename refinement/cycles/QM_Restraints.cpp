// qm_restraints: the global linear restraints of a refinement.
#include "cycles/QM_Restraints.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "symmetry/KRSL_Symmetry_Tables_Labels.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_restraints {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

// Output units: the listing takes the full detail of each restraint, the summary a shorter
// account.
constexpr int listing = 7;
constexpr int summary = 8;
// A linear restraint's target above this code is a reference to a parameter, not a number:
// 1000012.0 names parameter 12, while 1000000.0 itself is still a plain value. Single precision
// holds whole numbers exactly in this range, so the subtraction loses nothing.
constexpr float parameter_code = 1000000.0f;

// The parameter a target above one million names, 0 when it names none.
int target_parameter(float v) {
    // Written as a negated comparison so that a NaN also counts as naming no parameter.
    if (!(v > parameter_code)) return 0;
    const long n = std::lround(static_cast<double>(v) - parameter_code);
    // The range check stands before the index is used, since the number comes from a value that
    // was given as a real.
    return n >= 0 && n <= qp::valx.ubound() ? static_cast<int>(n) : 0;
}

// The target of restraint i: its value, or the current value of the
// parameter it names.
float target(int i) {
    const float v = qp::val_lin(i);
    if (!(v > parameter_code)) return v;
    const int n = target_parameter(v);
    return qp::valx(n);
}

// Counts the restraints that the set-up left switched on; the report uses it as the divisor of the
// mean, which therefore leaves out the restraints whose condition failed.
int applied_count(int n) {
    int count = 0;
    for (int i = 1; i <= n; ++i)
        if (!qp::noapply_lin(i)) ++count;
    return count;
}

// The given number of restraints may exceed the size of the tables, so the loops that index them
// run up to this smaller count.
int restraints_in_use() { return std::min(qp::nlinc, qp::N_LINC); }

// The bound after the first c of a condition (0 when it does not read).
float bound_after(const std::string& cond, char c) {
    // The callers have already found c in the condition, so the position is valid here.
    const std::size_t p = cond.find(c);
    float v = 0.0f;
    const std::string rest = ktr::trim(cond.substr(p + 1));
    if (rest.empty()) return 0.0f;
    // A bound that does not read comes back as 0, which falls under the 0.001 limit of
    // condition_fails: an unreadable condition leaves the restraint applied.
    if (ktr::read_free(rest, v) != 0) return 0.0f;
    return v;
}

// A temperature condition "T>v" holds above v, "T<v" below v; it does not
// hold at the sample temperature of the first pattern.  A bound of 0.001 or
// less, a condition that does not begin with "T" or that holds "none" never
// switches a restraint off.
bool condition_fails(const std::string& cond) {
    // The "T" must be the very first character, so the callers pass the condition trimmed.
    if (cond.empty() || cond[0] != 'T' || cond.find("none") != std::string::npos) return false;
    if (cond.find('>') != std::string::npos) {
        const float v = bound_after(cond, '>');
        // The bound itself is excluded: "T>100" fails at a sample temperature of 100 (100 >= 100)
        // and holds at 300. As ">" is looked for first, a condition with both signs is judged by
        // its ">" part alone.
        return v > 0.001f && v >= qp::tsamp(1);
    }
    if (cond.find('<') != std::string::npos) {
        const float v = bound_after(cond, '<');
        // The mirrored case, again without the bound: "T<100" holds at 50 and fails at 100.
        return v > 0.001f && qp::tsamp(1) >= v;
    }
    return false;
}

// Writes a line to a unit that is open and drops it silently otherwise, so callers need no test of
// their own.
void put(int unit, std::string_view text) {
    if (ktr::unit_opened(unit)) ktr::write_line(unit, text);
}

} // namespace

// Decides once which linear restraints apply and lists them. It has to run before l_restrain and
// linear_restraint_report, which both skip a restraint by the flag set here. The temperature is
// read at this moment: a later change of tsamp has no effect on the flags until the set-up runs
// again.
void linear_restraints_setup() {
    const int n = restraints_in_use();
    // The whole table is cleared, not just the part in use, so that no flag of an earlier set-up
    // survives.
    for (int i = 1; i <= qp::N_LINC; ++i) qp::noapply_lin(i) = 0;
    for (int i = 1; i <= n; ++i) {
        if (condition_fails(qp::cond_linc(i).trimmed())) qp::noapply_lin(i) = 1;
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
        // Each term ends in "+", so the trimmed text ends in one "+" too many. The text is widened
        // by one blank and the last "+" with that blank becomes "->", which leads on to the
        // target. A restraint without coefficients has an empty text and is left as it is.
        const int last = ktr::len_trim(text);
        if (last > 0) {
            text.resize(static_cast<std::size_t>(last) + 1, ' ');
            text.replace(static_cast<std::size_t>(last) - 1, 2, "->");
        }
        const int k = target_parameter(qp::val_lin(i));
        // A target that names a parameter is listed with the parameter's number and its present
        // value, a plain one with the value alone.
        if (qp::val_lin(i) > parameter_code)
            ktr::write_fmt(listing, "(a,a,i4,a,f10.5,a,f10.5)", text, " Par(", k, " =", qp::valx(k), "+/-",
                           qp::sval_lin(i));
        else
            ktr::write_fmt(listing, "(a,f10.5,a,f10.5)", text, qp::val_lin(i), "+/-", qp::sval_lin(i));
    }
}

// Adds the linear restraints to the normal equations as extra observations, on top of what vx and
// rjac already hold; nothing is cleared here. Example: target 1.0, sigma 0.01, chi 2, coefficients
// 1 and 1 on parameters 3 and 5 with values 0.4 and 0.5. Then v = 0.9, r = 0.1 and w = 2/0.0001 =
// 20000; the sum grows by 200, vx(3) and vx(5) by 2000, and rjac(3,3), (3,5) and (5,5) by 20000.
void l_restrain(float& chi) {
    const int n = restraints_in_use();
    if (n < 1) {
        // Reset here as well, so that the sum of an earlier call does not linger.
        qp::sum_lin_res = 0.0f;
        return;
    }
    float s = 0.0f;
    for (int i = 1; i <= n; ++i) {
        if (qp::noapply_lin(i)) continue;
        const float t = target(i);
        // The weight is chi over sigma squared, so sigma must not be zero; chi sets the strength
        // of the restraints against the rest of the normal equations.
        const float w = chi / (qp::sval_lin(i) * qp::sval_lin(i));
        float v = 0.0f;
        for (int k = 1; k <= qp::num_coef(i); ++k) v += qp::lin_coef(k, i) * qp::valx(qp::lin_para(k, i));
        // Kept for linear_restraint_report, which prints this value rather than working it out
        // again.
        qp::val_linc(i) = v;
        // Target minus calculated value: with this sign a positive r pushes the parameters so that
        // v rises towards the target.
        const float r = t - v;
        s += w * r * r;
        for (int k = 1; k <= qp::num_coef(i); ++k) {
            const int p = qp::lin_para(k, i);
            // A number outside 1..maxs has no row in the normal matrix, so it gets no derivative,
            // although its value has already counted in v.
            if (p < 1 || p > qp::maxs) continue;
            const float ck = qp::lin_coef(k, i);
            qp::vx(p) += w * r * ck;
            for (int l = 1; l <= qp::num_coef(i); ++l) {
                const int q = qp::lin_para(l, i);
                // Just the triangle p <= q is filled; the mirrored pair is reached when k and l
                // change places. A parameter named twice in one restraint still comes out right,
                // since its four pairs add up to (c1 + c2) squared.
                if (q < 1 || q > qp::maxs || q < p) continue;
                qp::rjac(p, q) += w * ck * qp::lin_coef(l, i);
            }
        }
    }
    // This sum carries the factor chi through the weights; the report divides it out again for its
    // mean.
    qp::sum_lin_res = s;
}

// Prints the state that the last l_restrain call left in val_linc and sum_lin_res, so it must
// follow that call. The table of single restraints goes to the listing alone; the closing sums go
// to the listing on a printing cycle and to the summary on the final call.
void linear_restraint_report(qm_output_cycles::cycle_state_type& st) {
    const int n = restraints_in_use();
    if (n < 1) return;
    if (st.print) {
        // Layout (//a/): two empty lines, the heading, one empty line.
        if (ktr::unit_opened(listing))
            ktr::write_fmt(listing, "(//a/)", " ==> GENERAL LINEAR RESTRAINTS:   Val-obs  Val-calc   diff/sigm");
        for (int j = 1; j <= n; ++j) {
            if (qp::noapply_lin(j)) continue;
            const float obs = target(j);
            if (ktr::unit_opened(listing))
                ktr::write_fmt(listing, "(a,a,a,2f10.5,f12.5)", "    Indentifier: \"", qp::name_linc(j).trimmed(),
                               "\"    ", obs, qp::val_linc(j), (obs - qp::val_linc(j)) / qp::sval_lin(j));
            std::string line = ktr::format("(a,i2,a)", "    - Equation#", j, " -> ");
            for (int m = 1; m <= qp::num_coef(j); ++m) {
                const int p = qp::lin_para(m, j);
                // dvx is taken off each parameter, so that the terms show the value from before
                // that amount was added.
                line += ktr::format("(f10.5,a,f10.5,a)", qp::lin_coef(m, j), "*", qp::valx(p) - qp::dvx(p), "+");
            }
            // The last "+" gives way to the value and the target.
            const int l = ktr::len_trim(line);
            // Without coefficients the line ends in "->" and has no "+" to remove, hence the test.
            if (qp::num_coef(j) > 0) line.resize(static_cast<std::size_t>(l) - 1);
            line += ktr::format("(2(a,f10.5))", " = ", qp::val_linc(j), "        Obs:", obs);
            put(listing, ktr::trim(line));
        }
    }
    const int applied = applied_count(n);
    // Dividing by t_chi2 takes the factor chi out of the sum: 200 from one restraint with chi 2
    // gives 100, the square of 0.1/0.01. The test covers the case where every restraint is
    // switched off by its condition.
    const float mean = applied > 0 ? qp::sum_lin_res / static_cast<float>(applied) / qp::t_chi2 : 0.0f;
    // One block serves both units, so that the listing and the summary show the same figures.
    auto block = [&](int unit) {
        if (!ktr::unit_opened(unit)) return;
        ktr::write_fmt(unit, "(/a/a,i3,a,e12.3,4x,a,f12.5/a,e12.3/a,e12.3)", " => Sum Restraints(linear):",
                       "         Sum{W(Vobs-Vcal)**2}/", applied, " =", mean, " LR/S2 =", qp::sum_lin_res / qp::t_s2,
                       "    LR= Chi2*Sum{W(Vobs-Vcal)**2} =", qp::sum_lin_res,
                       "    S2=      Sum{w(yobs-ycal)**2} =", qp::t_s2);
    };
    if (st.print) block(listing);
    if (st.final_call) block(summary);
}

} // namespace qm_restraints

// ---- soft distance, angle and moment restraints -------------------------------------------------

namespace qm_restraints {

namespace {

namespace qi = quelmark_inout;
using vec3d = std::array<double, 3>;

// The cell of a phase as held for its first pattern: lengths and the
// metric of the cosines (G11 = G22 = G33 = 1).
struct phase_metric {
    // Lengths a, b, c. Coordinate differences are multiplied by these first, which is why g needs
    // to hold just cosines.
    vec3d l{};
    // For a cell with three right angles this is the unit matrix.
    double g[3][3]{};
};

// Builds the metric from the stored cell: items 1 to 3 of savec are the lengths and 4 to 6 the
// angles in degrees. Alpha lies between b and c, so its cosine stands at (2,3) and (3,2), and
// correspondingly for the other two.
phase_metric metric_of(int ph) {
    phase_metric m;
    for (int i = 0; i < 3; ++i) m.l[i] = qp::savec(ph, i + 1, 1);
    const double ca = krsl_math_general::cosd_sp(qp::savec(ph, 4, 1));
    const double cb = krsl_math_general::cosd_sp(qp::savec(ph, 5, 1));
    const double cg = krsl_math_general::cosd_sp(qp::savec(ph, 6, 1));
    const double g[3][3] = {{1.0, cg, cb}, {cg, 1.0, ca}, {cb, ca, 1.0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.g[i][j] = g[i][j];
    return m;
}

// G v. The squared length of v is dot(v, times_g(m, v)): for v = (1,1,0) and a gamma of 120
// degrees G v is (0.5, 0.5, 0) and the squared length 1.
vec3d times_g(const phase_metric& m, const vec3d& v) {
    vec3d r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i] += m.g[i][j] * v[j];
    return r;
}

// A plain sum of products without any metric; in an oblique cell one of the two arguments must
// already have gone through times_g.
double dot(const vec3d& a, const vec3d& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The signed rotation of a restraint: sign(s) mod6(|s|).
struct rotation {
    // The sign of the code is already multiplied in, so image and through need no further case.
    int r[3][3]{};
};

// The code's size picks the matrix and its sign an added inversion: -5 gives matrix 5 with every
// element negated. The clamp keeps the index within 1 to 36, so a code of 0 reads matrix 1.
rotation rotation_of(int s) {
    rotation rot;
    const int m = std::clamp(std::abs(s), 1, 36);
    const int sign = s < 0 ? -1 : 1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rot.r[i][j] = sign * krsl_symmetry_tables::mod6(m)(i + 1, j + 1);
    return rot;
}

// Items 1 to 3 of the atom, the fractional coordinates, widened to double for the geometry.
vec3d position(int atom) { return {qp::xl(atom, 1), qp::xl(atom, 2), qp::xl(atom, 3)}; }

// s R x + t.
vec3d image(const rotation& rot, const vec3d& x, const vec3d& t) {
    vec3d y{};
    for (int i = 0; i < 3; ++i) y[i] = rot.r[i][0] * x[0] + rot.r[i][1] * x[1] + rot.r[i][2] * x[2] + t[i];
    return y;
}

// The gradient with respect to the original atom of a gradient with respect
// to its image: R^T g.
vec3d through(const rotation& rot, const vec3d& g) {
    // The indices of r are swapped against image(), which makes this the transpose. The
    // translation does not appear, being a constant that drops out of the derivative.
    vec3d r{};
    for (int k = 0; k < 3; ++k) r[k] = rot.r[0][k] * g[0] + rot.r[1][k] * g[1] + rot.r[2][k] * g[2];
    return r;
}

// The derivative of a restraint's value by value `value` (+0, +1, +2) of an atom.
struct atom_gradient {
    int atom;
    int value;  // first of the three values: 1 (coordinates) or 6 (moment components)
    // Derivatives by the atom's own values; accumulate turns them into derivatives by the refined
    // parameters.
    vec3d g;
};

// One observation: vx += w r dv, rjac(p, q) += w dv_p dv_q over every pair
// of the parameters its values follow (each parameter once, its derivatives
// summed).
void accumulate(std::initializer_list<atom_gradient> grads, double w, double r) {
    std::vector<std::pair<int, double>> dv;
    for (const atom_gradient& ag : grads)
        for (int j = 0; j < 3; ++j) {
            // Several values may carry the same parameter number; a number outside 1..maxs means
            // that the value has no place in the normal equations and is passed over.
            const int p = qp::lp(ag.atom, ag.value + j);
            if (p < 1 || p > qp::maxs) continue;
            // Chain rule: a is the factor by which the atom's value follows its parameter.
            const double d = static_cast<double>(qp::a(ag.atom, ag.value + j)) * ag.g[j];
            // Contributions to one parameter must be summed before the products are formed. Take
            // two atoms tied to one parameter with derivatives 1 and 1: the sum 2 gives w times 4,
            // while separate entries would give w times 3, because the loop below visits the mixed
            // pair once.
            auto it = std::find_if(dv.begin(), dv.end(), [p](const auto& e) { return e.first == p; });
            if (it == dv.end()) dv.emplace_back(p, d);
            else it->second += d;
        }
    for (std::size_t i = 0; i < dv.size(); ++i) {
        qp::vx(dv[i].first) += static_cast<float>(w * r * dv[i].second);
        for (std::size_t j = i; j < dv.size(); ++j) {
            // dv is in the order of first appearance, not sorted, so the smaller number is put
            // first to stay in the triangle p <= q that l_restrain fills too.
            const int p = std::min(dv[i].first, dv[j].first), q = std::max(dv[i].first, dv[j].first);
            qp::rjac(p, q) += static_cast<float>(w * dv[i].second * dv[j].second);
        }
    }
}

void warn(const std::string& text) { qi::mess_cons(text); }

std::string i3(int n) { return ktr::format("(i3)", n); }

// Restraint k of phase ph at the positions x1 and x2 (fractional; x2 that
// of the second atom before the operator of the restraint): d and the
// half-derivatives of d^2 by the coordinates of the first atom, h1 =
// L (G Delta), Delta = (x1 - x2') L.
struct distance_terms {
    // The derivative of d itself is h1/d. The division is left to the callers because it has no
    // meaning when the two atoms coincide. The rotation is handed back so that they can carry the
    // gradient over to the original second atom.
    double d = 0.0;
    vec3d h1{};
    rotation rot;
};
distance_terms distance_of(int ph, int k, const phase_metric& m, const vec3d& x1, const vec3d& x2) {
    distance_terms t;
    t.rot = rotation_of(qp::isymc(k, ph));
    const vec3d y2 = image(t.rot, x2, {qp::transl(1, k, ph), qp::transl(2, k, ph), qp::transl(3, k, ph)});
    vec3d delta{};
    // The difference is used as it stands, without reduction to the nearest lattice image: the
    // translation of the restraint alone decides which copy of the second atom is meant.
    for (int i = 0; i < 3; ++i) delta[i] = (x1[i] - y2[i]) * m.l[i];
    const vec3d gd = times_g(m, delta);
    // Rounding may leave a tiny negative square for coincident atoms; the lower limit of 0 keeps
    // the root defined.
    t.d = std::sqrt(std::max(dot(delta, gd), 0.0));
    for (int i = 0; i < 3; ++i) t.h1[i] = m.l[i] * gd[i];
    return t;
}

// Treats every distance restraint of a phase as one observation: stores the calculated distance
// for the report, adds to the sums, then adds the derivatives to the normal equations. The results
// left behind are the count napcd, the mean weighted square sumacd (a mean, not a sum, with chi
// inside the weight) and the unweighted rms deviation.
void distances(int ph, const phase_metric& m, float chi) {
    double sum = 0.0, rms = 0.0;
    int n = 0;
    for (int k = 1; k <= qp::ndic(ph); ++k) {
        const int a1 = qp::p_dis(1, k, ph), a2 = qp::p_dis(2, k, ph);
        // An atom number of 0 cannot be used as an index; such a restraint is reported and stays
        // out of the count and the sums.
        if (a1 == 0 || a2 == 0) {
            warn(" => Warning distance constraint: " + i3(k) + " not applied!");
            continue;
        }
        const distance_terms t = distance_of(ph, k, m, position(a1), position(a2));
        const double d = t.d;
        const double r = qp::dio(k, ph) - d;
        const double w = chi / (static_cast<double>(qp::sdio(k, ph)) * qp::sdio(k, ph));
        qp::dioc(k, ph) = static_cast<float>(d);
        sum += w * r * r;
        rms += r * r;
        ++n;
        // The residual has been counted by now, but the direction between coincident atoms is
        // undefined and h1/d would divide by zero, so the derivatives are left out.
        if (d < 1.0e-6) {
            warn(" => Warning distance constraint: " + i3(k) + " of phase" + i3(ph) +
                 ": its two atoms coincide; no derivatives in this cycle");
            continue;
        }
        vec3d g1{};
        // Example with right angles and a = 10: x1 = 0.1 and x2 = 0.3 give a difference of -2, d =
        // 2, h1 = -20 and g1 = -10, so raising x1 by 0.01 shortens the distance by 0.1.
        for (int i = 0; i < 3; ++i) g1[i] = t.h1[i] / d;
        vec3d minus{};
        // The distance depends on the difference of the two positions, so the gradient at the
        // image of the second atom is the exact opposite; through() then refers it to the atom as
        // stored.
        for (int i = 0; i < 3; ++i) minus[i] = -g1[i];
        accumulate({{a1, 1, g1}, {a2, 1, through(t.rot, minus)}}, w, r);
    }
    qp::napcd(ph) = n;
    // With no restraint applied the means are set to 0 instead of dividing by zero.
    qp::sumacd(ph) = n > 0 ? static_cast<float>(sum / n) : 0.0f;
    qp::rmsd(ph) = n > 0 ? static_cast<float>(std::sqrt(rms / n)) : 0.0f;
}

// Angle restraint k of phase ph at the positions x1, x2, x3 (x2 and x3
// before the operators of the restraint): the angle at the second atom in
// degrees and, unless the angle is degenerate (coincident atoms, 0 or 180
// degrees: defined false), its derivatives by the coordinates of the three
// atoms in `unit` per radian (1: radians, to_deg: degrees),
//   d theta / du = -(G v / |u||v| - cos theta G u / |u|^2) / sin theta,
// and likewise for v, u = (x1 - x2') L, v = (x3' - x2') L.
struct angle_terms {
    // In degrees whatever unit the derivatives are in, and filled in even for a degenerate angle.
    double theta = 0.0;
    bool defined = false;
    // Gradients for atoms 1, 2 and 3 as stored, before their operators; they stay zero while
    // defined is false.
    vec3d g1{}, g2{}, g3{};
};
angle_terms angle_of(int ph, int k, const phase_metric& m, const vec3d& x1, const vec3d& x2, const vec3d& x3,
                     double unit) {
    angle_terms t;
    // The second and third atoms each have an operator of their own, with translations 1 to 3 for
    // the second and 4 to 6 for the third; the first atom is taken where it stands.
    const rotation r2 = rotation_of(qp::isymca(1, k, ph)), r3 = rotation_of(qp::isymca(2, k, ph));
    const vec3d y2 = image(r2, x2, {qp::transla(1, k, ph), qp::transla(2, k, ph), qp::transla(3, k, ph)});
    const vec3d y3 = image(r3, x3, {qp::transla(4, k, ph), qp::transla(5, k, ph), qp::transla(6, k, ph)});
    vec3d u{}, v{};
    for (int i = 0; i < 3; ++i) {
        // Both arms start at the image of the second atom, the vertex of the angle.
        u[i] = (x1[i] - y2[i]) * m.l[i];
        v[i] = (y3[i] - y2[i]) * m.l[i];
    }
    const vec3d gu = times_g(m, u), gv = times_g(m, v);
    const double nu = dot(u, gu), nv = dot(v, gv);
    const double norm = std::sqrt(std::max(nu * nv, 0.0));
    // Rounding can carry the cosine slightly beyond 1, where the arc cosine is undefined, hence
    // the clamp. An arm of zero length gets the cosine 1, and so an angle of 0.
    const double c = norm > 0.0 ? std::clamp(dot(u, gv) / norm, -1.0, 1.0) : 1.0;
    t.theta = krsl_math_general::acosd_sp(static_cast<float>(c));
    const double sine = std::sqrt(std::max(1.0 - c * c, 0.0));
    // nu and nv are squared lengths, so 1.0e-12 corresponds to a length of 1.0e-6, the limit that
    // distances() uses. The sine is a divisor below and vanishes at 0 and 180 degrees.
    if (nu < 1.0e-12 || nv < 1.0e-12 || sine < 1.0e-6) return t;
    t.defined = true;
    const double f = -unit / sine;
    vec3d du{}, dvv{}, e2{}, e3{};
    for (int i = 0; i < 3; ++i) {
        // Check with two arms of length 1 at a right angle in a cell with three right angles: c =
        // 0 and sine = 1, so du is -unit times the direction of v. Moving the first atom towards
        // the third closes the angle.
        du[i] = f * (gv[i] / norm - c * gu[i] / nu);
        dvv[i] = f * (gu[i] / norm - c * gv[i] / nv);
        t.g1[i] = m.l[i] * du[i];
        e3[i] = m.l[i] * dvv[i];
        // Moving the vertex shifts both arms the other way. The three gradients at the images
        // therefore add up to zero, as they must, since moving all three together leaves the angle
        // unchanged.
        e2[i] = -m.l[i] * (du[i] + dvv[i]);
    }
    // Each gradient goes back through the rotation of its own atom; exchanging r2 and r3 would
    // give wrong derivatives whenever the operators differ.
    t.g2 = through(r2, e2);
    t.g3 = through(r3, e3);
    return t;
}

// The counterpart of distances() for angles, with the same order of steps. Residual and standard
// error are both in degrees, so the weight and the derivatives have to be in degrees too.
void angles(int ph, const phase_metric& m, float chi) {
    double sum = 0.0, rms = 0.0;
    int n = 0;
    for (int k = 1; k <= qp::nangc(ph); ++k) {
        const int a1 = qp::p_ang(1, k, ph), a2 = qp::p_ang(2, k, ph), a3 = qp::p_ang(3, k, ph);
        if (a1 == 0 || a2 == 0 || a3 == 0) {
            warn(" => Warning angle constraint: " + i3(k) + " not applied!");
            continue;
        }
        // Degrees per unit of coordinate: the residual is in degrees.
        const angle_terms t = angle_of(ph, k, m, position(a1), position(a2), position(a3), krsl_math_general::to_deg);
        const double theta = t.theta;
        const double r = qp::angl(k, ph) - theta;
        const double w = chi / (static_cast<double>(qp::scang(k, ph)) * qp::scang(k, ph));
        qp::cangl(k, ph) = static_cast<float>(theta);
        sum += w * r * r;
        rms += r * r;
        ++n;
        // The angle itself is still valid and has been counted; just its derivatives are missing.
        if (!t.defined) {
            warn(" => Warning angle constraint: " + i3(k) + " of phase" + i3(ph) +
                 ": an angle of 0 or 180 degrees or coincident atoms; no derivatives in this cycle");
            continue;
        }
        accumulate({{a1, 1, t.g1}, {a2, 1, t.g2}, {a3, 1, t.g3}}, w, r);
    }
    qp::napca(ph) = n;
    qp::sumangw(ph) = n > 0 ? static_cast<float>(sum / n) : 0.0f;
    qp::rmsang(ph) = n > 0 ? static_cast<float>(std::sqrt(rms / n)) : 0.0f;
}

// Restrains the size of the moments of a phase. first is the number of atoms in the phases before
// it, so with phases of 4 and 3 atoms the second is called with 4 and covers atoms 5 to 7.
void moments(int ph, int first, const phase_metric& m, float chi) {
    double sum = 0.0, rms = 0.0;
    int n = 0;
    // Jbt 1 and +-10 hold three moment components along the cell axes (Rx,
    // Ry, Rz); the other magnetic descriptions hold the moment itself in
    // value 6 (Jbt -1: Rm, Rphi, Rtheta), so only that value is restrained.
    const bool components = qp::jbt(ph) == 1 || std::abs(qp::jbt(ph)) == 10;
    for (int j = first + 1; j <= first + qp::natom(ph); ++j) {
        if (qp::n_t(j) == 0 || qp::n_t(j) == 2) continue;
        for (int k = 1; k <= qp::nmagc(ph); ++k) {
            // Restraints find their atoms by label, so one restraint acts on each atom of the
            // phase that bears it, and each match counts as an observation of its own in n.
            if (qp::noapply_momc(k, ph) || qp::cmatom(k, ph).view() != qp::atext(j).view()) continue;
            const double w = chi / (static_cast<double>(qp::ssmo(k, ph)) * qp::ssmo(k, ph));
            if (components) {
                const vec3d mom{qp::xl(j, 6), qp::xl(j, 7), qp::xl(j, 8)};
                // The components are already amounts along the cell axes, so the metric of cosines
                // is enough and the cell lengths do not enter, unlike for coordinates.
                const vec3d gm = times_g(m, mom);
                const double len = std::sqrt(std::max(dot(mom, gm), 0.0));
                const double r = qp::smo(k, ph) - len;
                ++n;
                sum += w * r * r;
                rms += r * r;
                // The size of a zero moment has no direction of steepest change, and the division
                // by len below would fail.
                if (len < 1.0e-6) {
                    warn(" => Warning moment constraint: " + i3(k) + " of phase" + i3(ph) + " on atom " +
                         qp::atext(j).trimmed() + ": a zero moment; no derivatives in this cycle");
                    continue;
                }
                vec3d g{};
                // With right angles the moment (3, 0, 4) has the size 5 and the gradient (0.6, 0,
                // 0.8).
                for (int i = 0; i < 3; ++i) g[i] = gm[i] / len;
                accumulate({{j, 6, g}}, w, r);
            } else {
                // The restrained quantity is the stored value itself, so its derivative is 1 and a
                // single parameter is touched: one entry of vx and one diagonal element of rjac.
                const double r = qp::smo(k, ph) - qp::xl(j, 6);
                ++n;
                sum += w * r * r;
                rms += r * r;
                const int p = qp::lp(j, 6);
                if (p >= 1 && p <= qp::maxs) {
                    const double aj = qp::a(j, 6);
                    qp::vx(p) += static_cast<float>(w * aj * r);
                    qp::rjac(p, p) += static_cast<float>(w * aj * aj);
                }
            }
        }
    }
    qp::napcm(ph) = n;
    qp::sumacm(ph) = n > 0 ? static_cast<float>(sum / n) : 0.0f;
    qp::rmsm(ph) = n > 0 ? static_cast<float>(std::sqrt(rms / n)) : 0.0f;
}

// The operator line of the set-up listing: the rotation texts of the cubic
// (1-48, the negative ones after 24) or hexagonal (1-24) family.
void operator_line(int unit, int s, float t1, float t2, float t3) {
    std::string text;
    int m = 0;
    if (std::abs(s) <= 24) {
        // The negative codes follow the positive ones in this table: 3 stays 3 and -3 becomes 27.
        m = std::abs(s) + (s < 0 ? 24 : 0);
        text = krsl_symmetry_tables::x_oh(std::clamp(m, 1, 48)).view();
    } else {
        // Sizes from 25 on belong to the hexagonal table: 25 becomes 1 and 36 becomes 12, then -25
        // becomes 13 and -36 becomes 24.
        m = s > 0 ? std::abs(s) - 24 : std::abs(s) - 12;
        text = krsl_symmetry_tables::x_d6h(std::clamp(m, 1, 24)).view();
    }
    ktr::write_fmt(unit, "(a,i2,a,a14,a,3f8.4,a)", "     (", m, ") ", text, " + {", t1, t2, t3, "}");
}

} // namespace

// Adds the soft restraints of every phase to the normal equations and leaves the calculated
// values, counts and means for restraint_report. The metric is built anew for each phase on each
// call, so that it follows the stored cell. soft_restraints_setup must have run first where
// moments are restrained, as it sets the flags that moments() reads.
void slack(float& chi) {
    int first = 0;
    for (int ph = 1; ph <= qp::nphase; ++ph) {
        const phase_metric m = metric_of(ph);
        // Cleared before the three tests, so a phase without a given kind of restraint ends up
        // with zeros and not with older figures.
        qp::napcm(ph) = qp::napcd(ph) = qp::napca(ph) = 0;
        qp::sumacm(ph) = qp::rmsm(ph) = qp::sumangw(ph) = qp::rmsang(ph) = 0.0f;
        qp::sumacd(ph) = qp::rmsd(ph) = 0.0f;
        if (qp::ndic(ph) != 0) distances(ph, m, chi);
        if (qp::nangc(ph) != 0) angles(ph, m, chi);
        if (qp::nmagc(ph) != 0) moments(ph, first, m, chi);
        // Advanced for every phase, including those without moment restraints; otherwise the atom
        // numbers of the later phases would be wrong.
        first += qp::natom(ph);
    }
}

namespace {
// These two convert between the single-precision vectors counted from 1 at the interface and the
// double-precision ones counted from 0 used inside.
vec3d widened(const krsl_math_3d::vec3_sp& x) { return {x(1), x(2), x(3)}; }
void narrowed(const vec3d& v, krsl_math_3d::vec3_sp& x) {
    for (int i = 1; i <= 3; ++i) x(i) = static_cast<float>(v[static_cast<std::size_t>(i - 1)]);
}
// Both numbers are checked against the table sizes, not against the number of phases or restraints
// in use.
bool restraint_exists(int ph, int k) { return ph >= 1 && ph <= qp::NPHT && k >= 1 && k <= qp::NCONST; }
} // namespace

// Gives one distance at positions supplied by the caller, without touching the normal equations.
// h1 and h2 are the half-derivatives of d squared, so they must be divided by d to give
// derivatives of d. h2 already refers to the second atom before its operator. For a phase or
// restraint outside the tables all results are 0.
void distan2(const krsl_math_3d::vec3_sp& x1, const krsl_math_3d::vec3_sp& x2, float& d, krsl_math_3d::vec3_sp& h1,
             krsl_math_3d::vec3_sp& h2, int phase, int restraint) {
    d = 0.0f;
    narrowed({}, h1);
    narrowed({}, h2);
    if (!restraint_exists(phase, restraint)) return;
    const distance_terms t = distance_of(phase, restraint, metric_of(phase), widened(x1), widened(x2));
    d = static_cast<float>(t.d);
    narrowed(t.h1, h1);
    narrowed(through(t.rot, {-t.h1[0], -t.h1[1], -t.h1[2]}), h2);
}

// Gives one angle at supplied positions. The units differ on purpose of the call below: the angle
// is in degrees, the gradients are in radians per unit of coordinate and need the factor to_deg to
// match it. A degenerate angle returns its value with zero gradients.
void angle2(const krsl_math_3d::vec3_sp& x1, const krsl_math_3d::vec3_sp& x2, const krsl_math_3d::vec3_sp& x3,
            float& angle, krsl_math_3d::vec3_sp& g1, krsl_math_3d::vec3_sp& g2, krsl_math_3d::vec3_sp& g3, int phase,
            int restraint) {
    angle = 0.0f;
    for (krsl_math_3d::vec3_sp* g : {&g1, &g2, &g3}) narrowed({}, *g);
    if (!restraint_exists(phase, restraint)) return;
    const angle_terms t =
        angle_of(phase, restraint, metric_of(phase), widened(x1), widened(x2), widened(x3), 1.0);
    angle = static_cast<float>(t.theta);
    narrowed(t.g1, g1);
    narrowed(t.g2, g2);
    narrowed(t.g3, g3);
}

// Lists the soft restraints of phase n and, for moments, settles which of them apply. The listing
// shows the symmetry operators in full, while the summary refers to it for them.
void soft_restraints_setup(int n) {
    if (qp::ndic(n) != 0) {
        ktr::write_fmt(listing, "(/,a,i3,/)", " => Constraints on distances for phase", n);
        ktr::write_fmt(summary, "(a,i3)", " => Constraints on distances for phase", n);
        for (int j = 1; j <= qp::ndic(n); ++j) {
            const std::string line = ktr::format("(5a,f9.5,a,f9.5)", "    Distance between ", qp::catod(1, j, n).trimmed(),
                                                 " and ", qp::catod(2, j, n).trimmed(), " is ", qp::dio(j, n),
                                                 " with standard error: ", qp::sdio(j, n));
            ktr::write_line(listing, line);
            ktr::write_line(listing, " -> The following operation will be applied to the second atom:");
            ktr::write_line(listing, "    ITnum  Rotation part       Associated Translation");
            operator_line(listing, qp::isymc(j, n), qp::transl(1, j, n), qp::transl(2, j, n), qp::transl(3, j, n));
            ktr::write_line(summary, line);
        }
        ktr::write_line(summary, "    (See output file *.OUT for symmetry details)");
    }
    if (qp::nangc(n) != 0) {
        ktr::write_fmt(listing, "(/,a,i3,/)", " => Constraints on angles for phase", n);
        ktr::write_fmt(summary, "(a,i3)", " => Constraints on angles for phase", n);
        for (int j = 1; j <= qp::nangc(n); ++j) {
            const std::string line =
                ktr::format("(7a,f9.5,a,f9.5)", "    Angle between atoms ", qp::catoa(1, j, n).trimmed(), ", ",
                            qp::catoa(2, j, n).trimmed(), " and ", qp::catoa(3, j, n).trimmed(), " is ",
                            qp::angl(j, n), " with standard error: ", qp::scang(j, n));
            ktr::write_line(listing, line);
            ktr::write_line(listing, " -> The following operation will be applied to the second and third atoms:");
            ktr::write_line(listing, "    ITnum  Rotation part       Associated Translation");
            operator_line(listing, qp::isymca(1, j, n), qp::transla(1, j, n), qp::transla(2, j, n),
                          qp::transla(3, j, n));
            // The second operator, with translations 4 to 6, acts on the third atom, the same
            // pairing as in angle_of.
            operator_line(listing, qp::isymca(2, j, n), qp::transla(4, j, n), qp::transla(5, j, n),
                          qp::transla(6, j, n));
            ktr::write_line(summary, line);
        }
        ktr::write_line(summary, "    (See output file *.OUT for symmetry details)");
    }
    if (qp::nmagc(n) != 0) {
        ktr::write_fmt(listing, "(/,a,i3)", " => Constraints on magnetic moments for phase", n);
        ktr::write_fmt(summary, "(a,i3)", " => Constraints on magnetic moments for phase", n);
        // All flags of the phase are cleared before the conditions are tested, so that a repeated
        // set-up starts afresh.
        for (int j = 1; j <= qp::NCONST; ++j) qp::noapply_momc(j, n) = 0;
        for (int j = 1; j <= qp::nmagc(n); ++j) {
            // The same temperature rule as for the linear restraints, including the exclusion of
            // the bound itself.
            if (condition_fails(qp::cond_momc(j, n).trimmed())) qp::noapply_momc(j, n) = 1;
        }
        for (int j = 1; j <= qp::nmagc(n); ++j)
            for (int unit : {listing, summary}) {
                ktr::write_fmt(unit, "(3a,f8.3,a,f8.5,/)", "    Moment of ", qp::cmatom(j, n).trimmed(), " is ",
                               qp::smo(j, n), " with standard error: ", qp::ssmo(j, n));
                ktr::write_fmt(unit, "(a,a,a)", "         Applied if:  ", qp::cond_momc(j, n).trimmed(),
                               qp::noapply_momc(j, n) ? "  => NOT applied!" : "  => Applied!");
            }
    }
}

// Prints observed and calculated distances and angles of a phase from what the last slack() call
// stored; nothing is recalculated from the current atom positions.
void restraint_report(int phase, qm_output_cycles::cycle_state_type& st) {
    const int ph = phase;
    // Shared by the distance and angle blocks, and used for the listing as well as for the
    // summary.
    const char* const summary_fmt = "(/a/a,i3,a,e12.3,4x,a,f12.5/a,e12.3/a,e12.3)";
    if (qp::ndic(ph) != 0) {
        const float sm = qp::t_chi2 * qp::sumacd(ph) * static_cast<float>(qp::napcd(ph));
        auto block = [&](int unit) {
            // The test comes before any writing, so a unit that is not open is skipped as a whole.
            if (!ktr::unit_opened(unit)) return;
            ktr::write_fmt(unit, "(/a/)", " => Distance  restraints:      Dobs     Dcalc  diff/sigma");
            for (int j = 1; j <= qp::ndic(ph); ++j)
                ktr::write_fmt(unit, "(a,a,a,a,a,2f10.5,f12.5)", "    (", qp::catod(1, j, ph), " - ",
                               qp::catod(2, j, ph), "):       ", qp::dio(j, ph), qp::dioc(j, ph),
                               (qp::dio(j, ph) - qp::dioc(j, ph)) / qp::sdio(j, ph));
            ktr::write_fmt(unit, summary_fmt, " => Restraints(dist):", "         Sum{W(Dobs-Dcal)**2}/",
                           qp::napcd(ph), " =", qp::sumacd(ph), " SM/S2 =", sm / qp::t_s2,
                           "    SM= Chi2*Sum{W(Dobs-Dcal)**2} =", sm, "    S2=      Sum{w(yobs-ycal)**2} =", qp::t_s2);
            ktr::write_fmt(unit, "(a,i3,a,f10.4)", "   Rms=Sqrt{Sum[Dobs-Dcal]**2/", qp::napcd(ph), "}=",
                           qp::rmsd(ph));
        };
        if (st.print) block(listing);
        if (st.final_call) block(summary);
    }
    if (qp::nangc(ph) != 0) {
        const float sm = qp::t_chi2 * qp::sumangw(ph) * static_cast<float>(qp::napca(ph));
        // Laid out like the distance block, but with angles to two decimals; the last column is
        // again the deviation in units of the standard error.
        auto block = [&](int unit) {
            if (!ktr::unit_opened(unit)) return;
            ktr::write_fmt(unit, "(/a/)", " => Angle restraints:       Ang_obs  Ang_calc  diff/sigma    ");
            for (int j = 1; j <= qp::nangc(ph); ++j)
                ktr::write_fmt(unit, "(3(a,a),a,2f10.2,f12.5)", "    (", qp::catoa(1, j, ph), " - ",
                               qp::catoa(2, j, ph), " - ", qp::catoa(3, j, ph), "):", qp::angl(j, ph),
                               qp::cangl(j, ph), (qp::angl(j, ph) - qp::cangl(j, ph)) / qp::scang(j, ph));
            ktr::write_fmt(unit, summary_fmt, " => Restraints(Angles):", "         Sum{W(Angobs-Angcal)**2}/",
                           qp::napca(ph), " =", qp::sumangw(ph), " SM/S2 =", sm / qp::t_s2,
                           "    SM= Chi2*Sum{W(Angobs-Angcal)**2} =", sm,
                           "    S2=      Sum{w(yobs-ycal)**2}     =", qp::t_s2);
            ktr::write_fmt(unit, "(a,i3,a,f10.4)", "   Rms=Sqrt{Sum[Angobs-Angcal]**2/", qp::napca(ph), "}=",
                           qp::rmsang(ph));
        };
        if (st.print) block(listing);
        if (st.final_call) block(summary);
    }
}

} // namespace qm_restraints
