// qm_iterate_calc_cw: the reflections that contribute to each profile point
// of a pattern (assignk) and the point range of an abscissa interval.
#include <algorithm>
#include <vector>
#include <cmath>
#include <string>
#include <utility>

#include "math/KRSL_Math_General.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "calc/QM_Profil_Background.h"
#include "calc/QM_Calc_TOF_En.h"
#include "reflections/QM_Reflections.h"

namespace qm_iterate_calc_cw {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace rmod = reflections_mod;

namespace {

using detail::listing_line;

constexpr int listing = 7;
constexpr float deg_per_rad = 57.2958f;


// The phase of a reflection from its code.
int phase_of(int code) { return rmod::decode_irefs(code).phase; }

// The point index of an abscissa by the step count (constant step):
// int((x - thmin) / step + 1.5), truncating towards zero.
// The point of abscissa x in a pattern of constant step, int((x - x1)/step
// + 1.5) truncated as an integer conversion.  The quotient is clamped to
// one point beyond either end before the conversion, so that a step of 0
// or an infinite or undefined position (a reflection of d = 0) gives a
// point outside the pattern, which the caller's clamps turn into an empty
// or whole range, instead of an integer conversion out of range.
int step_index(int n, float x) {
    const double k = (static_cast<double>(x) - qp::thmin(n)) / qp::step(n) + 1.5;
    if (std::isnan(k)) return 0;
    return static_cast<int>(std::clamp(k, -1.0, static_cast<double>(qp::npts(n)) + 1.0));
}

int bisection_index(int n, float x) {
    return krsl_math_general::locate_r(ktr::cmat_view<float>(qp::txv).col(n), qp::npts(n), x);
}

// The shift of the position of reflection j of phase ph in pattern n, and
// its extents to the left and the right, by the x unit.
void peak_extent(int j, int ph, int n, float& shift, float& left, float& right) {
    const float h = qp::refs(j, 1, n);
    const float x0 = qp::refs(j, 2, n);
    const float d = qp::refs(j, 4, n);
    const float w = qp::wdt(n);
    left = w * h;
    right = qp::npro(ph, n) == 11 ? w * qp::halfl(j, n) : w * h;
    switch (qp::ixunit(n)) {
    case 0: {
        // The zeros (with the instrumental one) and displacements of the
        // summation.  A displacement of coefficient 0 adds a zero (at most
        // the sign of a zero sum changes, which moves no point of the
        // range): its sine or cosine is then not taken.
        const float along = qp::glb(3, n) + qp::par(ph, 97, n), across = qp::glb(2, n) + qp::par(ph, 96, n);
        const bool finite = std::isfinite(x0);
        shift = qp::glb(1, n) + qp::zero_i(n) + qp::par(ph, 95, n);
        if (along != 0.0f || !finite) shift = shift + along * std::sin(x0 / deg_per_rad);
        // (across the beam by cos 2theta where the pattern takes it so, as
        // the summation does: disp_ds)
        if (across != 0.0f || !finite)
            shift = shift + across * (qp::disp_ds(n) ? std::cos(x0 / deg_per_rad) : std::cos(x0 / (2.0f * deg_per_rad)));
        break;
    }
    case 1:
        // The one window of a time-of-flight reflection (as the summation and
        // the R-factors take it).
        shift = reflections_mod::tof_position(j, n, qp::npro(ph, n)) - x0;
        qm_calc_tof_en::tof_reach(j, n, qp::npro(ph, n), left, right);
        break;
    case 2: shift = qp::glb(1, n) + qp::zero_i(n) + qp::dtt2(n) / (d * d); break;
    default: shift = 0.0f; break;
    }
}

// The summation of these x units leaves out a reflection beyond its width
// cut-off at a point, so a range that starts before the reflections which
// reach a point sums the same as the range itself.
bool summation_cuts_off(int n) { return qp::ixunit(n) == 0 || qp::ixunit(n) == 2; }

void list_ordered_reflections(int n, int count) {
    for (int j = 1; j <= count; ++j) {
        const auto code = rmod::decode_irefs(qp::irefs(j, n));
        const int ph = code.phase;
        // A superspace reflection shows its first non-zero satellite index.
        const int ivk = rmod::reflection_harmonics(j, n).column;
        const bool with_k = qp::nvk(ph) != 0;
        if ((j - 1) % 100 == 0) {
            listing_line(with_k ? "   No.  Code       H   K   L  IVK   Phase      Hw           2THETA/TOF    jLpAbs  "
                                  "d-spacing   tof_alfa  tof_beta"
                                : "   No.  Code       H   K   L  Phase      Hw           2THETA/TOF    jLpAbs  "
                                  "d-spacing   tof_alfa  tof_beta");
            listing_line("");
        }
        if (!ktr::unit_opened(listing)) continue;
        if (with_k)
            ktr::write_fmt(listing, "(2i6,3x,4i4,i8,6f12.3)", j, code.wavelength, code.h, code.k, code.l,
                           ivk, ph, qp::refs(j, 1, n), qp::refs(j, 2, n), qp::refs(j, 3, n),
                           qp::refs(j, 4, n), qp::refs(j, 5, n), qp::refs(j, 6, n));
        else
            ktr::write_fmt(listing, "(2i6,3x,3i4,i6,6f12.3)", j, code.wavelength, code.h, code.k, code.l, ph,
                           qp::refs(j, 1, n), qp::refs(j, 2, n), qp::refs(j, 3, n), qp::refs(j, 4, n),
                           qp::refs(j, 5, n), qp::refs(j, 6, n));
    }
    if (ktr::unit_opened(listing)) ktr::flush_unit(listing);
}

void list_profile(int n, const ktr::array1<int>& first, const ktr::array1<int>& last) {
    if (!ktr::unit_opened(listing)) return;
    static constexpr const char* units[] = {"  2theta  ", " T.O.F. us", "Energy Kev", "  Q-value ", "  S-value "};
    const int u = qp::ixunit(n);
    const std::string unidadx = u >= 0 && u <= 4 ? units[u] : "          ";
    ktr::write_line(listing, "");
    if (qp::iconstep(n) == 1)
        ktr::write_fmt(listing, "(a,f15.6,a,f15.6,a,f11.6,a,a)", " Pattern from ", qp::thmin(n), " to", qp::thmax(n),
                       " in steps of ", qp::step(n), " ", unidadx);
    else
        ktr::write_fmt(listing, "(a,f15.6,a,f15.6,a,a,a)", "Pattern from ", qp::thmin(n), " to ", qp::thmax(n), " in",
                       " ", unidadx);
    ktr::write_line(listing, "   " + unidadx + "       Ytotal         Backg" + "         Ynet      Variance    K11    K21 ");
    for (int k = 1; k <= qp::npts(n); ++k) {
        const float b = qm_profil::backa(k, n);
        ktr::write_fmt(listing, "(f12.3,3f14.2,f12.3,2i7)", qp::txv(k, n), qp::y(k, n), b, qp::y(k, n) - b,
                       qp::var(k, n), first(k), last(k));
    }
    ktr::flush_unit(listing);
}

// Reflection j over the count points of its window (within a piece): the
// last reflection of each point becomes j, and the first one j where it has
// none yet.  Two loops over arrays that do not overlap, each one vector
// operation a few points (one loop storing both made each point wait for
// its last store before it could read its first).
__attribute__((optimize("tree-vectorize"))) void mark_window(int* __restrict first, int* __restrict last, int count,
                                                             int j) {
    for (int c = 0; c < count; ++c) last[c] = j;
    for (int c = 0; c < count; ++c) first[c] = first[c] == 0 ? j : first[c];
}

[[noreturn]] void excessive_overlap(int n, int k, int count) {
    qi::mess_cons(" Excessive peak overlap! (see *.OUT)");
    listing_line(ktr::format("(a,i3)", " => Excessive peak overlap for pattern ", n));
    listing_line(ktr::format("(a,i5,a,i5,a)", "    at the ", k, "th step there are ", count, " reflections"));
    listing_line(" => Solutions: ");
    listing_line(ktr::format("(a,f8.3)", "    Decrease the value of *WDT* which is now ", qp::wdt(n)));
    listing_line("    Perhaps the FWHM parameters give too broad peaks");
    listing_line("    Change the starting values of FWHM parameters!");
    listing_line("    The maximun allowed number of reflections contributing");
    listing_line(ktr::format("(a,i6)", "    to a single point is: ", qp::maxoverl));
    qi::stop_cond(" Excessive peak overlap", 1);
    std::abort(); // stop_cond with a non-zero flag does not return
}

} // namespace

void detail::listing_line(std::string_view text) {
    if (ktr::unit_opened(listing)) ktr::write_line(listing, text);
}

void point_range(int n, float lo, float hi, int& k_lo, int& k_hi) {
    const int np = qp::npts(n);
    if (np < 1) {
        k_lo = 1;
        k_hi = 0;
        return;
    }
    if (qp::iconstep(n) == 1) {
        k_lo = step_index(n, lo);
        k_hi = step_index(n, hi);
    } else {
        k_lo = bisection_index(n, lo);
        k_hi = bisection_index(n, hi);
    }
    k_lo = std::min(np, std::max(k_lo, 1));
    k_hi = std::min(np, k_hi);
}

void assignk(int n, int npoints) {
    int total = 0;
    for (int ph = 1; ph <= qp::nphase; ++ph) total += qp::num_refl(ph, n);
    qi::message_cons(" Ordering reflections contributing to each point for pattern:", n, 0.0f, 1);
    if (qp::nphase > 1) rmod::sort_rhkl(n, qp::maxreflx, rmod::all_phases);
    const int np = std::min(npoints, qp::npts(n));
    if (qp::lst3(n) != 0) list_ordered_reflections(n, total);

    // The window of every reflection.
    static std::vector<int> window_lo, window_hi;
    window_lo.assign(static_cast<std::size_t>(std::max(total, 0)), 1);
    window_hi.assign(static_cast<std::size_t>(std::max(total, 0)), 0);
    for (int j = 1; j <= total; ++j) {
        const int ph = phase_of(qp::irefs(j, n));
        float shift = 0.0f, left = 0.0f, right = 0.0f;
        peak_extent(j, ph, n, shift, left, right);
        const float x0 = qp::refs(j, 2, n) + shift;
        int k_lo = 0, k_hi = 0;
        point_range(n, x0 - left, x0 + right, k_lo, k_hi);
        // The window's points within the pattern's.
        window_lo[static_cast<std::size_t>(j - 1)] = std::max(k_lo, 1);
        window_hi[static_cast<std::size_t>(j - 1)] = std::min(k_hi, np);
    }
    // The points of the excluded regions, in their order (a region that
    // reaches the end of the pattern is the last one taken).
    std::vector<std::pair<int, int>> excluded_points;
    for (int r = 1; r <= std::min(qp::nexcrg(n), qp::IEXCL); ++r) {
        if (qp::thmin(n) >= qp::ahigh(r, n)) continue;
        int k_lo = 0, k_hi = 0;
        point_range(n, qp::alow(r, n), qp::ahigh(r, n), k_lo, k_hi);
        excluded_points.emplace_back(k_lo, k_hi);
        if (k_hi >= qp::npts(n)) break;
    }
    // Each point's range of reflections, by the thread team in pieces of
    // points: the first and last reflection whose window holds the point
    // (the smallest and the largest j), first 0 and last 1 in an excluded
    // region; then its kr code, and no calculated Bragg part where no
    // reflection reaches it (the point loop, which skips such a point,
    // leaves its value, so that a point the reflections of an earlier
    // assignment reached would keep theirs).  Each piece notes its first
    // point reached, its first point whose first reflection is not the
    // first one, and its first point of too many reflections.
    struct piece_marks {
        int reached = 0, later_first = 0, crowded = 0;
    };
    constexpr int piece = 2048; // points of a piece
    const int pieces = (np + piece - 1) / piece;
    std::vector<piece_marks> marks(static_cast<std::size_t>(std::max(pieces, 0)));
    if (np >= 1) (void)qp::kr(1, n), (void)qp::kr(np, n), (void)qp::yc(1, n), (void)qp::yc(np, n);
    const auto excluded = qp::kr_excluded();
    const int most = qp::maxoverl;
    for_each_piece(1, np, piece, [&](int p_lo, int p_hi) {
        thread_local std::vector<int> firsts, lasts;
        firsts.assign(static_cast<std::size_t>(p_hi - p_lo + 1), 0);
        lasts.assign(static_cast<std::size_t>(p_hi - p_lo + 1), 0);
        int* const f = firsts.data() - p_lo; // f[k], l[k] for the piece's points
        int* const l = lasts.data() - p_lo;
        for (int j = 1; j <= total; ++j) {
            const int k_lo = std::max(window_lo[static_cast<std::size_t>(j - 1)], p_lo);
            const int k_hi = std::min(window_hi[static_cast<std::size_t>(j - 1)], p_hi);
            if (k_lo <= k_hi) // (a window outside the piece marks nothing)
                mark_window(firsts.data() + (k_lo - p_lo), lasts.data() + (k_lo - p_lo), k_hi - k_lo + 1, j);
        }
        for (const auto& [x_lo, x_hi] : excluded_points)
            for (int k = std::max(x_lo, p_lo); k <= std::min(x_hi, p_hi); ++k) {
                f[k] = 0;
                l[k] = 1;
            }
        piece_marks& m = marks[static_cast<std::size_t>((p_lo - 1) / piece)];
        for (int k = p_lo; k <= p_hi; ++k) {
            qp::kr.u(k, n) = f[k] == 0 && l[k] == 1 ? excluded : qp::pack_kr(f[k], l[k]);
            if (f[k] == 0) {
                qp::yc.u(k, n) = 0.0f;
                continue;
            }
            if (m.reached == 0) m.reached = k;
            if (f[k] > 1 && m.later_first == 0) m.later_first = k;
            if (l[k] - f[k] + 1 > most && m.crowded == 0) m.crowded = k;
        }
    });
    int first_point = 0, later_first = 0, crowded = 0;
    for (const piece_marks& m : marks) {
        if (first_point == 0) first_point = m.reached;
        if (later_first == 0) later_first = m.later_first;
        if (crowded == 0) crowded = m.crowded;
    }
    // The first point reached from a later reflection than the first starts
    // its range at reflection 1 where the summation cuts reflections off at
    // their width (the sum is the same); in time of flight, where it does not,
    // the reflections before the first one reaching the point are left out.
    auto range_of = [n, excluded](int k, int& f, int& l) {
        const std::int64_t code = qp::kr(k, n);
        if (code == excluded) f = 0, l = 1;
        else qp::unpack_kr(code, f, l);
    };
    if (summation_cuts_off(n) && later_first != 0) {
        int f = 0, l = 0;
        range_of(later_first, f, l);
        qp::kr(later_first, n) = qp::pack_kr(1, l);
        // Its range is longer now: it may be the first point of too many.
        if (l > most && (crowded == 0 || later_first < crowded)) crowded = later_first;
    }
    if (qp::lst2(n) == 1) {
        ktr::array1<int> first("first reflection of a point", 1, std::max(np, 1));
        ktr::array1<int> last("last reflection of a point", 1, std::max(np, 1));
        for (int k = 1; k <= np; ++k) range_of(k, first(k), last(k));
        list_profile(n, first, last);
    }
    if (crowded != 0) {
        int f = 0, l = 0;
        range_of(crowded, f, l);
        excessive_overlap(n, crowded, l - f + 1);
    }
    // The reflections of the second wavelength follow those of the first; a
    // first wavelength whose reflections all fall outside the range (typed
    // in picometres, with the second left as it was) leaves the pattern
    // those of the second alone, weighed by Ratio (0 for one wavelength):
    // a calculated pattern of nothing and a singular matrix, or a
    // simulation of background alone that ends normally.
    bool first_wave_reaches = false;
    for (int j = 1; j <= total && !first_wave_reaches; ++j)
        first_wave_reaches = rmod::decode_irefs(qp::irefs(j, n)).wavelength != 2 &&
                             window_lo[static_cast<std::size_t>(j - 1)] <= window_hi[static_cast<std::size_t>(j - 1)];
    if (first_point == 0 || !first_wave_reaches) {
        // Of a 2theta pattern, the d-spacings its range covers at its
        // wavelength (Bragg's law, d = lambda / (2 sin theta)): a wavelength
        // in picometres, or a cell in nanometres, leaves every reflection
        // of the phases outside them.
        const float lambda = qp::lamda(1, n), t1 = qp::thmin(n), t2 = qp::thmax(n);
        if (qp::ixunit(n) == 0 && lambda > 0.0f && t1 > 0.0f && t2 > t1 && t2 < 180.0f) {
            constexpr float half_degree = 3.14159265f / 360.0f;
            const std::string text = ktr::format(
                "(a,i0,a,f0.3,a,f0.3,a,g0.6,a,g0.5,a,g0.5,a)", " => Pattern ", n,
                ": no reflection of its phases reaches a point of its range, 2theta ", t1, " to ", t2,
                " degrees at lambda ", lambda, " A, the d-spacings from ", lambda / (2.0f * std::sin(t1 * half_degree)),
                " to ", lambda / (2.0f * std::sin(t2 * half_degree)),
                " A: check the wavelength (in angstroms) and the cell (angstroms)");
            qi::mess_cons(text);
            if (ktr::unit_opened(7)) ktr::write_line(7, text);
        }
        qi::stop_cond(" NO REFLECTIONS FOUND -> Check your INS parameter for input data and/or ZERO point", 1);
    }
    int j1 = 0, last_of_first = 0;
    range_of(first_point, j1, last_of_first);
    if (qp::refs(j1, 2, n) >= qp::rlim(n) && qp::lpar(1, 14, n) != 0 && qp::ixunit(n) == 0) {
        listing_line(" => Asymmetry parameters usage invalid !!");
        qi::mess_cons(" Asymmetry parameters usage invalid !! ... Check RLIM or diminish WDT!");
        qi::stop_cond(" Asymmetry parameters usage invalid !!", 1);
    }
    for (int ph = 1; ph <= qp::nphase; ++ph) {
        if (std::fabs(qp::par(ph, 12, n)) <= 1.0e-7f && std::fabs(qp::par(ph, 13, n)) <= 1.0e-7f &&
            qp::lpar(ph, 13, n) != 0) {
            listing_line(" => Preferred orientation usage invalid !!");
            qi::mess_cons(" Preferred orientation usage invalid !!");
            qi::stop_cond(" Preferred orientation usage invalid !!", 1);
        }
    }
}

} // namespace qm_iterate_calc_cw
