// qm_prf: the anomalous-difference files.  Both writers correct nothing in
// the data model; they read the profiles as the last cycle left them (the
// final calculation calls them before it adds the background to yc, so yc
// holds the Bragg part alone, as the observed curves do once the background
// of each point is taken off) and the background of each point.
#include "final/QM_Prf_Anomalous.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "math/KRSL_Math_General.h"
#include "math/KRSL_Random_Generators.h"
#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"
#include "io/QM_InOut.h"
#include "calc/QM_Profil_Background.h"
#include "final/QM_Prf.h"
#include "final/QM_Final_Calc_Out.h"
#include "final/QM_Final_Calc_Out_Sub.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_prf {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

// The numbers printed for refused pairs go to this unit, and only while refused finds it open.
constexpr int listing = 7;

// One curve of a graphics file.
struct vgf_curve {
    // The number written in the curve's heading; it need not be unique, since three curves of the
    // simulated file carry 1.
    int number = 0;
    std::string file_text, title, size, colour;
    // 0 is written as style 0 and every other value as style 1.
    int style = 0;
    // The abscissas are borrowed, not owned: the vector must outlive the call of write_vgf, and
    // both it and y must hold at least as many values as the points passed there.
    const std::vector<float>* x = nullptr;
    std::vector<float> y;
};

// A free unit with the file created (or replaced) on it, or -1.  A plot
// file that cannot be created does not end the run: the final calculation
// goes on to the control file and the other results.
int open_plot_file(const std::string& name) {
    // A negative unit ends the test before open_unit is reached, so the caller has one value, -1,
    // to check for both failures.
    const int u = ktr::find_free_unit(40);
    if (u < 0 || ktr::open_unit(u, name, "replace", "rewind", "formatted", "write") != 0) return -1;
    return u;
}

// Writes the graphics file: the empty first record, the header with the
// legends, ranges and curve count, the curve blocks and the closing record.
// Returns false when the file cannot be created.
bool write_vgf(const std::string& name, const std::vector<std::string>& legends, const std::string& x_legend,
               float xmin, float xmax, float ymin, float ymax, const std::vector<vgf_curve>& curves, int points) {
    const int u = open_plot_file(name);
    if (u < 0) return false;
    ktr::write_line(u, "");
    ktr::write_line(u, "# .VGF (Vistrace Graphics file) created by Quelmark:");
    // The instant comes from the replaceable clock of the module, so a fixed clock gives a
    // reproducible stamp. The order is day, month, year: 5 March 2024, 14:07:09 is written as
    // 05-03-2024 at 14:07:09.
    const krsl_platform::date_time_type t = clock();
    ktr::write_fmt(u, "(a,i2.2,a,i2.2,a,i4.4,a,i2.2,a,i2.2,a,i2.2)", "# ", t.day, "-", t.month, "-", t.year, "  at ", t.hour,
                   ":", t.minute, ":", t.second);
    ktr::write_line(u, "#");
    ktr::write_line(u, "# X SPACE:           1  0");
    // One record per legend: the measured difference passes one, the simulated difference two.
    for (const std::string& l : legends) ktr::write_line(u, "# MAIN LEGEND TEXT:  " + l);
    ktr::write_line(u, x_legend);
    ktr::write_line(u, "# Y LEGEND TEXT   : Dif-Intensity (a.u.)");
    ktr::write_fmt(u, "(a,4f14.6,2i4)", "# XMIN XMAX: ", xmin, xmax, xmin, xmax, 1, 1);
    ktr::write_fmt(u, "(a,4f14.6,2i4)", "# YMIN YMAX: ", ymin, ymax, ymin, ymax, 1, 1);
    for (const char* l : {"# X AND Y GRADUATIONS:   6  8  5  5",
                          "# WRITE TEXT (X grad., Y grad. , Yneg. grad. , file_name):   1  1  1  1",
                          "# GRID (X and Y):            0  0",
                          "# FRAME FEATURES:           0.70    3    3    1    4    3",
                          "# DRAW ERROR BARRS       :  N",
                          "# MAIN TITLE COLOR       :  RGB(  0,  0,  0)",
                          "# X LEGEND COLOR         :  RGB(  0,  0,  0)",
                          "# Y LEGEND COLOR         :  RGB(  0,  0,  0)",
                          "# X GRADUATIONS COLOR    :  RGB(  0,  0,  0)",
                          "# Y GRADUATIONS COLOR    :  RGB(  0,  0,  0)",
                          "# BACKGROUND SCREEN COLOR:  RGB(240,202,166)",
                          "# BACKGROUND TEXT COLOR  :  RGB(255,  0,  0)",
                          "# BACKGROUND PLOT COLOR  :  RGB(255,255,255)",
                          "# PLOT FRAME COLOR       :  RGB(  0,  0,  0)"})
        ktr::write_line(u, l);
    // The field is one digit wide, so nine curves are the most it can show; the callers pass three
    // and four.
    ktr::write_fmt(u, "(a,i1,a)", "# NUMBER OF PATTERNS:            ", static_cast<int>(curves.size()), "          ");
    for (const vgf_curve& c : curves) {
        ktr::write_line(u, "#" + std::string(128, '-'));
        ktr::write_fmt(u, "(a,i6)", "# >>>>>>>> PATTERN #: ", c.number);
        ktr::write_line(u, "#        FILE NAME  : " + c.file_text);
        ktr::write_line(u, "#            TITLE  : " + c.title);
        // The count is the same for all curves of a file and must agree with the number of data
        // records written below.
        ktr::write_fmt(u, "(a,i10)", "#  NUMBER OF POINTS : ", points);
        ktr::write_line(u, "#            MARKER : 4");
        ktr::write_line(u, "#              SIZE : " + c.size);
        ktr::write_line(u, "#          RGBCOLOR : " + c.colour);
        ktr::write_line(u, std::string("#             STYLE : ") + (c.style == 0 ? "0" : "1"));
        ktr::write_line(u, "#         PEN WIDTH : 1");
        ktr::write_line(u, "#        DATA: X Y  ");
        // Elements of y past the point count are left out. The ordinate field holds 9999999.999999
        // at most and -999999.999999 at least; the abscissa field is just filled by a 2theta of
        // 120.000000.
        for (int k = 0; k < points; ++k)
            ktr::write_fmt(u, "(f10.6,f14.6)", (*c.x)[static_cast<std::size_t>(k)], c.y[static_cast<std::size_t>(k)]);
    }
    ktr::write_line(u, "# END OF FILE ");
    ktr::close_unit(u);
    return true;
}

// refused recognises a failed creation by comparing its reason with this text, so callers must
// pass this constant and not a wording of their own.
constexpr const char* cannot_create = "the file cannot be created";

// The listing line of a pair whose files are not written, and why.
bool refused(const std::string& what, int n, int r, const std::string& why) {
    // A file that cannot be created is a failure of the run; the other
    // refusals are plots that do not apply.
    if (why == cannot_create) {
        // This goes through output_not_written instead of a plain listing line, which keeps a
        // failed output apart from a plot that merely does not apply.
        qi::output_not_written(" => " + what + " of pattern " + std::to_string(n) + " against pattern " +
                               std::to_string(r) + " not written: " + why);
        return false;
    }
    if (ktr::unit_opened(listing))
        ktr::write_line(listing, " => " + what + " of pattern " + std::to_string(n) + " against pattern " +
                                     std::to_string(r) + " not written: " + why);
    // Both branches give false, so that a caller can report and leave in one statement, return
    // refused(...).
    return false;
}

// Counts the reflections of pattern i over the phases that are not suppressed: 120, 80
// (suppressed) and 40 give 160. The clamp to maxreflx keeps loops over the list from indexing
// beyond that limit.
int listed(int i) {
    int n = 0;
    for (int p = 1; p <= qp::nphase; ++p)
        if (!qp::suppress(p)) n += qp::num_refl(p, i);
    return std::clamp(n, 0, qp::maxreflx);
}

// The data file names of the pair as curve text, for example "near.dat minus far.dat"; the order
// matches the sign of the differences, n less r.
std::string pair_text(int n, int r) {
    return ktr::trim(qi::filedat(n)) + " minus " + ktr::trim(qi::filedat(r));
}

} // namespace

// Every extension other than ".prf" selects the plot name, so the extension chooses a kind of
// output and is not itself appended here.
std::string anomalous_file_name(int n, int r, const std::string& extension) {
    return qi::output_name(extension == ".prf" ? qi::output_kind::anomalous_profile : qi::output_kind::anomalous_plot, n, 0,
                           0, std::to_string(r));
}

std::string anomalous_profile_file_name(int n, int r) {
    return qi::output_name(qi::output_kind::anomalous_profile, n, 0, 0, std::to_string(r));
}

// The values are built in a separate vector and copied back at the end, because y is both the
// source of the interpolation and its destination.
void linear_interpol(int n_in, const std::vector<float>& x, std::vector<float>& y, float x0, float step, int n_out) {
    // A count larger than either vector is cut to the shorter one, so the searches below stay
    // inside both.
    n_in = std::clamp(n_in, 0, static_cast<int>(std::min(x.size(), y.size())));
    n_out = std::max(n_out, 0);
    std::vector<float> t(static_cast<std::size_t>(std::max(n_in, n_out)), 0.0f);
    // Taken from the size of the step: a step of 0.02 allows a distance of 0.000002 from an end
    // point.
    const float tol = 1.0e-4f * std::fabs(step);
    // The search for each grid point resumes at the interval of the last one found, which saves
    // rescanning the curve. This needs a grid that does not descend: with a negative step, later
    // points would lie before j0 and be missed.
    int j0 = 0;
    for (int k = 0; k < n_out; ++k) {
        const float g = x0 + static_cast<float>(k) * step;
        bool found = false;
        // A curve of a single point has no interval, so only the end tests below can give it a
        // value.
        for (int j = j0; j + 1 < n_in; ++j) {
            if (x[static_cast<std::size_t>(j)] <= g && g <= x[static_cast<std::size_t>(j + 1)]) {
                const float xa = x[static_cast<std::size_t>(j)], xb = x[static_cast<std::size_t>(j + 1)];
                const float ya = y[static_cast<std::size_t>(j)], yb = y[static_cast<std::size_t>(j + 1)];
                // With x of 10 and 12, y of 100 and 140 and g = 11.5, the result is 100 + 1.5 * 40
                // / 2 = 130. Two equal abscissas would divide by zero, so the first ordinate is
                // taken.
                t[static_cast<std::size_t>(k)] = xb > xa ? ya + (g - xa) * (yb - ya) / (xb - xa) : ya;
                // The start stays at j and not j + 1, because a fine grid can put several points
                // into one interval.
                j0 = j;
                found = true;
                break;
            }
        }
        // The accumulated rounding of x0 + k * step can carry the last grid point just past the
        // end of the curve; without this test it would drop to zero there. An empty curve has no
        // end to compare with and leaves zeros.
        if (!found && n_in > 0) {
            if (std::fabs(g - x[static_cast<std::size_t>(n_in - 1)]) <= tol) t[static_cast<std::size_t>(k)] = y[static_cast<std::size_t>(n_in - 1)];
            else if (std::fabs(g - x[0]) <= tol) t[static_cast<std::size_t>(k)] = y[0];
        }
    }
    // y may grow but does not shrink. Clearing all of it before the copy removes the old ordinates
    // that would otherwise remain behind the n_out new ones.
    if (y.size() < t.size()) y.resize(t.size());
    std::fill(y.begin(), y.end(), 0.0f);
    std::copy_n(t.begin(), n_out, y.begin());
}

// Both patterns are corrected point by point, pattern n is scaled to r, and both are resampled
// onto one grid before they are subtracted. That order matters: until the resampling, equal
// indices in the two patterns do not mean equal abscissas.
bool anomalous_difference_pattern(int n, int r, int np_n, int np_r) {
    const std::string what = "The anomalous-difference graphics file " + anomalous_file_name(n, r, ".vgf");
    // The grid takes the larger of the two counts. Two points are the least that give an interval,
    // as the step is divided by big_n - 1.
    const int big_n = std::max(np_n, np_r);
    if (big_n < 2 || np_n < 1 || np_r < 1) return refused(what, n, r, "fewer than two points to form a grid");
    const std::size_t size = static_cast<std::size_t>(big_n);
    struct curves_of {
        std::vector<float> x, o, c;
        int np = 0;
        float sum = 0.0f;
    };
    // Element 0 is pattern n and element 1 the reference r throughout the function.
    curves_of cv[2];
    const int pat[2] = {n, r};
    const int npass[2] = {np_n, np_r};
    for (int k = 0; k < 2; ++k) {
        const int p = pat[k];
        curves_of& q = cv[k];
        q.x.assign(size, 0.0f);
        q.o.assign(size, 0.0f);
        q.c.assign(size, 0.0f);
        // The caller's count is limited by the points the pattern holds; the vectors keep the
        // grid's size, with zeros behind np.
        q.np = std::min(npass[k], qp::npts(p));
        const float kk = qp::rkk(p);
        for (int i = 1; i <= q.np; ++i) {
            // Half the scattering angle after the zero offset is taken off: 40.10 with an offset
            // of 0.10 gives 20.00 degrees.
            const float theta = (qp::txv(i, p) - qp::glb(1, p)) * 0.5f;
            const float s = krsl_math_general::sind_sp(theta), c = krsl_math_general::cosd_sp(theta);
            const float c2 = 1.0f - 2.0f * s * s;
            // The Lorentz-polarization factor, with c2 = cos(2theta) from the double-angle
            // formula. For theta = 30 and K = 0.5, the numerator is 0.5 + 0.5 * 0.25 = 0.625, the
            // denominator 2 * 0.25 * 0.866 = 0.433 and the factor 1.443; K = 0 leaves the Lorentz
            // part alone.
            const float lp = (1.0f - kk + kk * c2 * c2) / (2.0f * s * s * c);
            const std::size_t at = static_cast<std::size_t>(i - 1);
            // This abscissa is 1/d, so a reflection falls at the same place for both patterns
            // although their wavelengths differ: a sine of 0.5 gives 0.5 at a wavelength of 2 and
            // 1.0 at a wavelength of 1.
            q.x[at] = 2.0f * s / qp::lamda(1, p);
            // A point where the factor vanishes or is infinite (2theta of 0
            // or 180, or 90 with K = 1) carries no corrected intensity.
            const bool usable = lp != 0.0f && std::isfinite(lp);
            q.o[at] = usable ? (qp::y(i, p) - qm_profil::backa(i, p)) / lp : 0.0f;
            q.c[at] = usable ? qp::yc(i, p) / lp : 0.0f;
            q.sum += q.c[at];
        }
    }
    if (cv[0].np < 1 || cv[1].np < 1) return refused(what, n, r, "a pattern without points");
    // The first test catches a zero sum before the division; the second catches an overflowing
    // ratio and a sum that is not a number.
    if (!(cv[0].sum != 0.0f) || !std::isfinite(cv[1].sum / cv[0].sum))
        return refused(what, n, r, "the corrected calculated intensities of pattern " + std::to_string(n) +
                                       " sum to zero, so the two cannot be put on one scale");
    // The scale brings the calculated sum of n to that of r: sums of 2000 and 5000 give 2.5. The
    // observed curve takes the same factor, which preserves its relation to the calculated one.
    const float f = cv[1].sum / cv[0].sum;
    for (int i = 0; i < cv[0].np; ++i) {
        cv[0].o[static_cast<std::size_t>(i)] *= f;
        cv[0].c[static_cast<std::size_t>(i)] *= f;
    }
    // The common range runs from the larger start to the smaller end. This relies on the abscissas
    // increasing, so that the first and last points are the extremes.
    const float x_lo = std::max(cv[0].x[0], cv[1].x[0]);
    const float x_hi = std::min(cv[0].x[static_cast<std::size_t>(cv[0].np - 1)], cv[1].x[static_cast<std::size_t>(cv[1].np - 1)]);
    // Written as a negated comparison so that ranges touching in one point, and limits that are
    // not numbers, are refused as well.
    if (!(x_hi > x_lo)) return refused(what, n, r, "the ranges of 2sin(theta)/lambda of the two patterns do not overlap");
    // A range of 0.2 to 1.2 with 5001 points gives 5000 intervals of 0.0002.
    const float step = (x_hi - x_lo) / static_cast<float>(big_n - 1);
    for (curves_of& q : cv) {
        // Only the ordinates are replaced; q.x keeps the measured abscissas, which the second call
        // still needs. From here on, index i means the same abscissa in both patterns.
        linear_interpol(q.np, q.x, q.o, x_lo, step, big_n);
        linear_interpol(q.np, q.x, q.c, x_lo, step, big_n);
    }
    std::vector<float> grid(size);
    // The same expression as in linear_interpol, so that each abscissa written is the one its
    // ordinate was computed for.
    for (int i = 0; i < big_n; ++i) grid[static_cast<std::size_t>(i)] = x_lo + static_cast<float>(i) * step;
    vgf_curve c1{1, " Observed: " + pair_text(n, r), " Delta{Yobs(res)-Yobs(nres)} ", "1.0", "RGB(  0,  0,255)", 0, &grid, {}};
    vgf_curve c2{2, " Calculated: " + pair_text(n, r), " Delta{Ycal(res)-Ycal(nres)}", "0.0", "RGB(  0,  0,  0) ", 1, &grid, {}};
    vgf_curve c3{3, " Difference: " + pair_text(n, r), " Difference {Delta(obs)-Delta(cal)}", "0.0", "RGB(255,  0,  0) ", 1,
                 &grid, {}};
    float dmin = std::numeric_limits<float>::max(), d3min = std::numeric_limits<float>::max();
    // The negated maximum is the lowest float; numeric_limits<float>::min() would be the smallest
    // positive one and would hide negative maxima.
    float dmax = -std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < size; ++i) {
        const float d_o = cv[0].o[i] - cv[1].o[i], d_c = cv[0].c[i] - cv[1].c[i];
        c1.y.push_back(d_o);
        c2.y.push_back(d_c);
        dmin = std::min(dmin, d_o);
        dmax = std::max(dmax, d_o);
        // Kept without the offset, which is known only once the loop has found dmin; the lower
        // plot limit adds it later.
        d3min = std::min(d3min, d_o - d_c);
    }
    // Shifts the third curve below the observed differences: a lowest value of -50 gives an offset
    // of -60, and a lowest residual of -8 then sets the lower limit to -68.
    const float offset = 1.2f * dmin;
    for (std::size_t i = 0; i < size; ++i) c3.y.push_back(offset + c1.y[i] - c2.y[i]);
    if (!write_vgf(anomalous_file_name(n, r, ".vgf"), {ktr::trim(qp::title)},
                   "# X LEGEND TEXT   : SinTheta/Lambda (1/Angtr.)", x_lo, x_hi, d3min + offset, dmax, {c1, c2, c3}, big_n))
        return refused(what, n, r, cannot_create);
    return true;
}

// Works in two steps: each reflection of a is first paired with its counterpart in b, then the
// phase profiles of a are summed with the squared structure factors of those counterparts.
void transform_pattern(int a, int b, std::vector<float>& out) {
    const int np = std::max(qp::npts(a), 0);
    if (out.size() < static_cast<std::size_t>(np)) out.resize(static_cast<std::size_t>(np));
    // The phases are added onto out, so leftovers of an earlier use must be cleared first.
    std::fill(out.begin(), out.end(), 0.0f);
    // The reflection map: the same code in b's list, searched from a little
    // before the last match, as both lists run in nearly the same order.
    const int q = listed(a), e = listed(b);
    // Reflections count from 1, hence the extra element; 0 marks a reflection without a
    // counterpart.
    std::vector<int> map(static_cast<std::size_t>(q) + 1, 0);
    int start = 1;
    for (int m = 1; m <= q; ++m) {
        const int code = qp::irefs(m, a);
        for (int k = start; k <= e; ++k)
            if (qp::irefs(k, b) == code) {
                map[static_cast<std::size_t>(m)] = k;
                // A match at place 120 lets the next search begin at 115, so a counterpart up to
                // five places back is still found. A reflection without a match leaves the start
                // where it was.
                start = std::max(k - 5, 1);
                break;
            }
    }
    for (int k = 1; k <= qp::nphase; ++k) {
        const std::vector<float> c = qm_final_calc_out::phase_profile(a, k, [&](int m) {
            // An index beyond the listed reflections is answered with zero instead of being looked
            // up outside the map.
            const int to = m <= q ? map[static_cast<std::size_t>(m)] : 0;
            return to > 0 ? qp::ff(to, b) : 0.0f;
        });
        for (int l = 0; l < np; ++l) out[static_cast<std::size_t>(l)] += c[static_cast<std::size_t>(l)];
    }
}

bool anomalous_difference_simpat(int n, int r, int np) {
    const std::string what = "The simulated anomalous-difference files " + anomalous_profile_file_name(n, r) + " and " +
                             anomalous_file_name(n, r, ".vgf");
    // An np above the pattern's own count is cut. A count of zero runs no loop, leaves top at its
    // negative start and is refused below.
    const int big_n = std::clamp(np, 0, std::max(qp::npts(n), 0));
    const std::size_t size = static_cast<std::size_t>(big_n);
    std::vector<float> yobs(size), ycal(size), ynr(size), ysim(size), bg(size);
    float top = -std::numeric_limits<float>::max();
    for (int i = 1; i <= big_n; ++i) {
        const std::size_t at = static_cast<std::size_t>(i - 1);
        bg[at] = qm_profil::backa(i, n);
        yobs[at] = qp::y(i, n) - bg[at];
        top = std::max(top, yobs[at]);
    }
    // The negated test also refuses a maximum that is not a number, and the second one a maximum
    // so small that 100 / top overflows.
    if (!(top > 0.0f) || !std::isfinite(100.0f / top))
        return refused(what, n, r, "the observed pattern has no point above its background to scale to 100");
    // A highest net count of 25000 gives 0.004, so a net count of 5000 is drawn at 20. All curves
    // share this factor, which keeps their differences comparable.
    const float s = 100.0f / top;
    for (std::size_t i = 0; i < size; ++i) {
        yobs[i] *= s;
        ycal[i] = s * qp::yc(static_cast<int>(i) + 1, n);
    }
    // ynr must stay in counts until the noise is drawn, so it is scaled only afterwards. The call
    // can grow it to npts(n) elements, which is why the loops run to size and not to its own
    // length.
    transform_pattern(n, r, ynr);
    // Has to come before the first draw, since the seed determines the numbers that follow.
    qm_final_calc_out::seed_noise("Simulated anomalous-difference pattern " + anomalous_profile_file_name(n, r), n);
    for (std::size_t i = 0; i < size; ++i) {
        std::int64_t k = 0;
        // The mean is the full count, background included, because the spread of Poisson noise
        // follows the total: a mean of 400 scatters by about 20. A negative mean has no meaning
        // for the distribution and is raised to zero.
        krsl_random_generators::random_poisson(std::max(ynr[i] + bg[i], 0.0f), k);
        // The smooth background is taken off again while its noise remains: 300 over a background
        // of 100, drawn as 385, gives 285. Weak points can therefore become negative.
        ysim[i] = static_cast<float>(k) - bg[i];
    }
    for (std::size_t i = 0; i < size; ++i) {
        ynr[i] *= s;
        ysim[i] *= s;
    }
    const int nr = listed(n);
    int vectors = 0;
    for (int k = 1; k <= qp::nphase; ++k)
        if (!qp::suppress(k)) vectors += qp::nvk(k);

    // The profile file.
    const std::string prf = anomalous_profile_file_name(n, r);
    const int u = open_plot_file(prf);
    // Leaving here means that the graphics file is not attempted either.
    if (u < 0) return refused("The simulated anomalous-difference file " + prf, n, r, cannot_create);
    const std::string title = qm_final_calc_out::run_title_text();
    ktr::write_line(u, "Anomalous-Difference patterns for : " + title);
    ktr::write_fmt(u, "(a,f9.4)", "3111   1.0000", qp::glb(1, n));
    ktr::write_fmt(u, "(2f8.3,f8.5,2i8)", qp::thmax(n), qp::thmin(n), qp::step(n), 8, qp::ixunit(n));
    ktr::write_fmt(u, "(i3,i7,5f10.5)", qp::nphase, big_n, qp::lamda(1, n), qp::lamda(2, n), qp::glb(1, n), qp::glb(2, n),
                   qp::glb(3, n));
    // Writes the reflection counts of phases k1 to k2 followed by their numbers of vectors; two
    // phases with 120 and 45 reflections, the second with one vector, give 120 45 0 1.
    auto counts_record = [&](int k1, int k2) {
        std::vector<int> v;
        for (int k = k1; k <= k2; ++k) v.push_back(qp::num_refl(k, n));
        for (int k = k1; k <= k2; ++k) v.push_back(qp::nvk(k));
        if (!v.empty()) ktr::write_fmt(u, "(16i5)", v);
    };
    // Eight phases fill the sixteen fields of one record. Ten phases give a record of sixteen
    // values and one of four, so that counts and vectors of a phase stay in the same record.
    if (qp::nphase <= 8) {
        counts_record(1, qp::nphase);
    } else {
        counts_record(1, 8);
        counts_record(9, qp::nphase);
    }
    std::vector<float> sim_diff(size), cal_diff(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Observed less simulated, then calculated less its noise-free counterpart; all four
        // curves already carry the scale s.
        sim_diff[i] = yobs[i] - ysim[i];
        cal_diff[i] = ycal[i] - ynr[i];
    }
    // Seven characters with three decimals hold -99.999 to 999.999, so the scaled maximum of
    // 100.000 just fills the field.
    ktr::write_fmt(u, "(8(f7.3,1x))", sim_diff);
    ktr::write_fmt(u, "(8(f7.3,1x))", cal_diff);
    std::vector<int> codes;
    std::vector<float> positions;
    std::vector<int> vector_numbers;
    // The three lists are filled in one pass, so the same place in each block belongs to the same
    // reflection.
    for (int m = 1; m <= nr; ++m) {
        codes.push_back(qp::irefs(m, n));
        positions.push_back(qp::refs(m, 2, n));
        vector_numbers.push_back(reflections_mod::reflection_harmonics(m, n).column);
    }
    if (!codes.empty()) {
        ktr::write_fmt(u, "(8i10)", codes);
        ktr::write_fmt(u, "(10f8.3)", positions);
    }
    ktr::write_fmt(u, "(i8)", qp::nexcrg(n));
    // The index stops at IEXCL even if the pattern states more regions.
    for (int j = 1; j <= std::min(qp::nexcrg(n), qp::IEXCL); ++j)
        ktr::write_fmt(u, "(2f8.2)", qp::alow(j, n), qp::ahigh(j, n));
    if (vectors != 0) {
        // Runs over all phases, like the vector numbers in the counts records above, so the
        // triples can be assigned to phases by those counts.
        for (int k = 1; k <= qp::nphase; ++k)
            for (int j = 1; j <= qp::nvk(k); ++j)
                ktr::write_fmt(u, "(3f10.5)", qp::pvk(k, j, 1), qp::pvk(k, j, 2), qp::pvk(k, j, 3));
        if (!vector_numbers.empty()) ktr::write_fmt(u, "(24i3)", vector_numbers);
    }
    ktr::close_unit(u);

    // The graphics file.
    std::vector<float> x(size);
    // The abscissa here is the measured one, without the zero offset taken off, since both curves
    // belong to the points of pattern n.
    for (int i = 1; i <= big_n; ++i) x[static_cast<std::size_t>(i - 1)] = qp::txv(i, n);
    float dmin = std::numeric_limits<float>::max(), dcmin = std::numeric_limits<float>::max();
    float dmax = -std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < size; ++i) {
        dmin = std::min(dmin, sim_diff[i]);
        dmax = std::max(dmax, sim_diff[i]);
        dcmin = std::min(dcmin, sim_diff[i] - cal_diff[i]);
    }
    const float offset = 1.2f * dmin;
    const std::string pair = pair_text(n, r);
    // The curves copy their ordinates but only point to x. The fourth starts empty and must
    // receive its big_n values before the file is written.
    std::vector<vgf_curve> curves = {
        {1, " Observed: " + pair, " Yobs(res) ", "1.5", "RGB(  0,  0,255)", 0, &x, yobs},
        {1, " Observed: " + pair, " Ycal(res) ", "0.0", "RGB(  0,  0,255)", 1, &x, ycal},
        {1, " Observed: " + pair, " Ycal(non-res) ", "0.0", "RGB(  255,  0,0)", 1, &x, ynr},
        {2, " Calculated: " + pair, "  Ycal(res)-Ycal(non-res)", "0.0", "RGB(  0,  0,  0) ", 1, &x, {}},
    };
    // The offset is 1.2 times the lowest simulated difference: -10 moves the calculated difference
    // down by 12.
    for (std::size_t i = 0; i < size; ++i) curves[3].y.push_back(offset + ycal[i] - ynr[i]);
    const std::string vgf = anomalous_file_name(n, r, ".vgf");
    // The profile file is already complete at this point and stays on disk if this one fails,
    // although the function then returns false.
    if (!write_vgf(vgf, {ktr::trim(qp::title), "Anomalous dispersion patterns for : " + title},
                   "# X LEGEND TEXT   : 2Theta (degrees)", qp::thmin(n), qp::thmax(n), dcmin + offset, dmax, curves, big_n))
        return refused("The simulated anomalous-difference file " + vgf, n, r, cannot_create);
    return true;
}

} // namespace qm_prf
