// qm_running_output: the additional background profiles of a pattern, its
// initial background by the model of the control file, and the X-ray tube
// of its wavelength.
//
// Background models (x the abscissa of a point, B, C, T the coefficients
// in the global parameters 14 onward of the pattern):
//   polynomial  sum_{k=0..8} B_k h^k + B9/x + B10/x^2 + B11/x^3, h = x/origin - 1,
//               with six Debye-like terms Bc_m sin(Q D_m)/(Q D_m), Q = 4 pi sin(theta)/lambda;
//   cosine      C1 + sum_{n=1..17} C_{n+1} cos(n u), u in degrees (2theta, or
//               180 t/tmax for time of flight);
//   Chebyshev   sum_{n=0..23} T_n cos(n arccos t), t the abscissa mapped onto [-1, 1];
//   points      linear interpolation, or a natural cubic spline, between the
//               background points, with a closing point at the end of the pattern.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "data/QM_Read_Intens.h"
#include "io/QM_InOut.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qd = qm_read_intens;
namespace mg = krsl_math_general;

namespace {

using detail::listing;

constexpr int profile_unit = 99;
constexpr int bac_unit = 12;
constexpr int first_profile_slot = 391; // glb of the coefficient of the first additional profile

bool has_profiles(int p) { return qp::iglmore(p) == 2 || qp::iglmore(p) == 3; }

// The profiles are held for the largest number of points and of profiles
// over all patterns.  The array keeps its size from one control file to the
// next of a sequence; a run that needs more room gets a larger array.
void allocate_profiles() {
    int points = 0, profiles = 0;
    for (int n = 1; n <= NPATT; ++n) {
        points = std::max(points, qp::npts(n));
        profiles = std::max(profiles, qp::nbk_pr(n));
    }
    if (qp::bk_pr.allocated()) {
        if (points <= qp::bk_pr.size(1) && profiles <= qp::bk_pr.size(2) && qp::n_patt <= qp::bk_pr.size(3)) return;
        qp::memo -= 4LL * qp::bk_pr.size();
    }
    qp::bk_pr.allocate(1, points, 1, profiles, 1, qp::n_patt, 0.0f);
    qp::memo += 4LL * points * profiles * qp::n_patt;
}

[[noreturn]] void stop(std::string_view text) {
    qi::stop_cond(text, 1);
    std::abort();
}

// A decimal comma (4,2 for 4.2) reads as two values in free form, and
// every later point takes the value of the point before it: the lines of a
// list of values read from the offset `from` of the unit, the first of them
// line first_line of the file, up to where the unit stands, are looked
// through once more, and the run stops at the first that holds one.  (A
// unit that cannot tell its place is not looked through.)
void refuse_decimal_commas(int unit, std::int64_t from, std::string_view file, int first_line) {
    std::int64_t to = 0, size = 0;
    if (ktr::text_extent(unit, to, size) != 0 || ktr::move_to_offset(unit, from) != 0) return;
    std::string l;
    for (int line_no = first_line; from < to && ktr::read_line(unit, l) == 0; ++line_no) {
        if (const std::string_view word = qd::decimal_comma_word(l); !word.empty())
            stop(ktr::position_message({std::string(file), line_no}, "the background value " +
                                                                      qd::decimal_comma_text(word)));
        if (ktr::text_extent(unit, from, size) != 0) return;
    }
}

void read_profile(int p, int k, const std::string& name) {
    if (ktr::open_unit(profile_unit, name, "old", "rewind", "formatted", "read") != 0) {
        qi::mess_cons(" Error opening the file: " + name);
        stop(" Error opening additional background file: " + name);
    }
    const int npts = qp::npts(p);
    std::string l;
    if (qp::instr(p) == 10) {
        for (int h = 0; h < 6; ++h) ktr::read_line(profile_unit, l);
        for (int i = 1; i <= npts; ++i) {
            float x = 0.0f, b = 0.0f;
            const bool line_read = ktr::read_line(profile_unit, l) == 0;
            if (const std::string_view word = line_read ? qd::decimal_comma_word(l) : std::string_view(); !word.empty())
                stop(ktr::position_message({name, 6 + i}, ktr::format("(a,i0,a)", "the line of point ", i, ": ") +
                                                              qd::decimal_comma_text(word)));
            if (line_read && ktr::read_free(l, x, b) == 0) {
                qp::bk_pr(i, k, p) = b;
            } else {
                qp::bk_pr(i, k, p) = 0.0f;
                qi::mess_cons(ktr::format("(a,i6)", " Read background has been nullified at point: ", i));
            }
        }
    } else {
        bool read = ktr::read_line(profile_unit, l) == 0;
        if (read && npts > 0) {
            std::span<float> values(&qp::bk_pr(1, k, p), static_cast<std::size_t>(npts));
            std::int64_t from = 0, size = 0;
            const bool placed = ktr::text_extent(profile_unit, from, size) == 0;
            read = ktr::read_free_unit_items(profile_unit, values) == 0;
            if (read && placed) refuse_decimal_commas(profile_unit, from, name, 2);
        }
        if (!read) {
            qi::mess_cons(" Error reading background profile in the file: " + name);
            stop(" Error reading background profile in the file: " + name);
        }
    }
    ktr::close_unit(profile_unit);
}

// The background read from the pattern's ".bac" file.
void background_file(int p) {
    qi::openfile(12, p, 1);
    if (qi::file_error) stop(qi::file_error_mess.view());
    const int npts = qp::npts(p);
    std::string l;
    if (ktr::read_line(bac_unit, l) != 0) stop(" end of file *.BAC ");
    const std::string file = ktr::trim(qi::namefil.view());
    if (qp::iconstep(p) == 1) {
        if (npts > 0) {
            std::span<float> values(&qp::bk(1, p), static_cast<std::size_t>(npts));
            std::int64_t from = 0, size = 0;
            const bool placed = ktr::text_extent(bac_unit, from, size) == 0;
            const int st = ktr::read_free_unit_items(bac_unit, values);
            if (st == ktr::iostat_end) stop(" end of file *.BAC ");
            if (st != 0)
                stop(ktr::with_file_name(" => Unreadable background value in the file ", qi::namefil.trimmed(), "",
                                         256));
            if (placed) refuse_decimal_commas(bac_unit, from, file, 2);
            // (a NaN or an Infinity is the background of every cycle)
            for (int i = 1; i <= npts; ++i)
                if (!std::isfinite(qp::bk(i, p)))
                    stop(ktr::format("(a,i0,a,g0.6,a)", " => " + file + ": background value ", i, ", ", qp::bk(i, p),
                                     ", is not a finite number"));
        }
    } else {
        // One abscissa and value per line; the pattern's points take the
        // values in order, and lines past its last point are not used.  A
        // file that ends before the last point, or a line that does not read
        // (a file cut in the middle of a line), left the points after it
        // with the background they held before: the run stops at its line.
        int i = 0, line_no = 1;
        while (i < npts) {
            if (ktr::read_line(bac_unit, l) != 0) {
                qi::mess_cons(ktr::position_message(
                    {file, line_no}, ktr::format("(a,i0,a,i0,a)", "the file ends after ", i, " of the ", npts,
                                                 " background values of the points of the pattern")));
                stop(" end of file *.BAC ");
            }
            ++line_no;
            const std::string t = ktr::trim(l);
            if (t.empty() || t[0] == '!') continue;
            if (const std::string_view word = qd::decimal_comma_word(t); !word.empty())
                stop(ktr::position_message({file, line_no}, ktr::format("(a,i0,a)", "the line of point ", i + 1, ": ") +
                                                                 qd::decimal_comma_text(word)));
            float x = 0.0f, b = 0.0f;
            if (ktr::read_free(t, x, b) != 0 || !std::isfinite(b))
                stop(ktr::position_message({file, line_no},
                                           ktr::format("(a,i0,a)", "the line does not read as the abscissa and the "
                                                                   "finite background value of point ",
                                                       i + 1, "")));
            qp::bk(++i, p) = b;
        }
    }
    ktr::close_unit(bac_unit);
}

float height(int j, int p) { return qp::glb(13 + j, p); }

// The index of the first point at or after the first background point, and
// every point before it at the first height.
int leading_points(int p, float first) {
    const int npts = qp::npts(p);
    int a = 1;
    if (qp::iconstep(p) == 1) {
        // The index is taken in single precision as the point number; a
        // first point far beyond the pattern (or a zero step) gives a value
        // no int holds: every point lies before it.
        const float r = (first - qp::thmin(p)) / qp::step(p) + 1.5f;
        a = r < static_cast<float>(npts) + 1.0f ? static_cast<int>(r) : npts;
    } else {
        std::vector<float> x(static_cast<std::size_t>(npts));
        for (int i = 1; i <= npts; ++i) x[static_cast<std::size_t>(i - 1)] = qp::txv(i, p);
        a = npts > 0 ? mg::locate_r(x, first) : 1;
    }
    a = std::clamp(a, 1, std::max(npts, 1));
    for (int i = 1; i <= std::min(a, npts); ++i) qp::bk(i, p) = height(1, p);
    return a;
}

// A closing point at the end of the pattern with the height of the last;
// the number of points afterwards.  The points and the coefficients of the
// additional profiles share the global parameters: a pattern whose points
// already fill the model has no room for it.
int closing_point(int p, int n) {
    if (n >= qp::IBACP)
        stop(ktr::format("(a,i0,a,i0,a,i0)", " => Too many background points in pattern ", p,
                         ": the closing point at the end of the pattern would be point ", n + 1, ", at most ",
                         qp::IBACP));
    qp::pos(n + 1, p) = qp::thmax(p);
    qp::glb(14 + n, p) = height(n, p);
    return n + 1;
}

void linear_points(int p) {
    int n = qp::nbckgd(p);
    const int npts = qp::npts(p);
    const int a = qp::pos(1, p) >= qp::thmin(p) ? leading_points(p, qp::pos(1, p)) : 1;
    if (qp::pos(n, p) <= qp::thmax(p)) n = closing_point(p, n);
    for (int i = a; i <= npts; ++i) {
        const float x = qp::txv(i, p);
        for (int j = 2; j <= n; ++j) {
            if (qp::pos(j, p) <= x) continue;
            const float dx = qp::pos(j, p) - qp::pos(j - 1, p);
            const float s = std::abs(dx) <= 1.0e-4f ? 0.0f : (height(j, p) - height(j - 1, p)) / dx;
            qp::bk(i, p) = height(j - 1, p) + s * (x - qp::pos(j - 1, p));
            break;
        }
    }
    if (npts >= 2) qp::bk(npts, p) = qp::bk(npts - 1, p);
}

void spline_points(int p) {
    int n = qp::nbckgd(p);
    const int a = qp::pos(1, p) > qp::thmin(p) ? leading_points(p, qp::pos(1, p)) : 1;
    if (qp::thmax(p) > qp::pos(n, p)) n = closing_point(p, n);
    std::vector<float> xs(static_cast<std::size_t>(n)), hs(xs.size()), d2(xs.size());
    for (int j = 1; j <= n; ++j) {
        xs[static_cast<std::size_t>(j - 1)] = qp::pos(j, p);
        hs[static_cast<std::size_t>(j - 1)] = height(j, p);
    }
    mg::spline(xs, hs, n, 9.9e32f, 9.9e32f, d2);
    for (int i = a; i <= qp::npts(p); ++i) mg::splint(xs, hs, d2, n, qp::txv(i, p), qp::bk(i, p));
}

// The background coefficients glb(14 .. 14 + 23, p) of pattern p, read once
// for the loops over its points below, and the points' range in txv and
// bk checked once (the points are then read unchecked).
struct coefficients {
    float g[24];
    explicit coefficients(int p) {
        for (int k = 0; k < 24; ++k) g[k] = qp::glb(14 + k, p);
        if (qp::npts(p) >= 1) (void)qp::txv(1, p), (void)qp::txv(qp::npts(p), p), (void)qp::bk(1, p),
            (void)qp::bk(qp::npts(p), p);
    }
    float operator()(int slot) const { return g[slot - 14]; } // glb(slot, p)
};

// body(i) for every point i of pattern p, by the thread team in pieces of
// points (each point's value depends on that point alone).
template <class Body>
void each_point(int p, const Body& body) {
    qm_iterate_calc_cw::for_each_piece(1, qp::npts(p), 2048, [&](int lo, int hi) {
        for (int i = lo; i <= hi; ++i) body(i);
    });
}

void polynomial(int p, bool debye) {
    const float origin = qp::bkpos(p);
    const coefficients glb(p);
    const float lambda = qp::lamda(1, p);
    each_point(p, [&](int i) {
        const float x = qp::txv.u(i, p);
        const float h = x / origin - 1.0f;
        float b = 0.0f, hk = 1.0f;
        for (int k = 0; k <= 8; ++k) {
            b += glb(14 + k) * hk;
            hk *= h;
        }
        b += glb(23) / x + glb(24) / (x * x) + glb(25) / (x * x * x);
        if (debye) {
            const float q = 12.566371f * mg::sind_sp(x / 2.0f) / lambda;
            for (int m = 1; m <= 6; ++m) {
                const float a = q * glb(31 + m);
                b += std::abs(a) < 1.0e-4f ? glb(25 + m) : glb(25 + m) * std::sin(a) / a;
            }
        }
        qp::bk.u(i, p) = b;
    });
}

void cosine_series(int p) {
    const coefficients glb(p);
    const bool tof = qp::ixunit(p) == 1;
    const float thmax = qp::thmax(p);
    each_point(p, [&](int i) {
        const float x = qp::txv.u(i, p);
        const float u = tof ? x * 180.0f / thmax : x;
        float b = glb(14);
        for (int n = 1; n <= 17; ++n) b += glb(14 + n) * mg::cosd_sp(static_cast<float>(n) * u);
        qp::bk.u(i, p) = b;
    });
}

void chebyshev_series(int p) {
    const float mid = (qp::thmax(p) + qp::thmin(p)) / 2.0f;
    const float half = (qp::thmax(p) - qp::thmin(p)) / 2.0f;
    const coefficients glb(p);
    each_point(p, [&](int i) {
        const float t = std::clamp((qp::txv.u(i, p) - mid) / half, -1.0f, 1.0f);
        const float phi = std::acos(t);
        float b = glb(14);
        for (int n = 1; n <= 23; ++n) b += glb(14 + n) * std::cos(static_cast<float>(n) * phi);
        qp::bk.u(i, p) = b;
    });
}

} // namespace

std::string background_profile_name(int p, int k) {
    const std::string code = ktr::trim(qi::file_bpr(k, p));
    if (!code.empty()) return code + ".bac";
    return ktr::trim(qi::filedat(p)) + "_" + ktr::format("(i0)", k) + ".bac";
}

void read_background_profiles(int p) {
    if (!has_profiles(p)) return;
    allocate_profiles();
    const int n = qp::nbk_pr(p);
    for (int k = 1; k <= n; ++k) read_profile(p, k, background_profile_name(p, k));
    std::vector<float> coef, codes;
    for (int k = 1; k <= n; ++k) {
        coef.push_back(qp::glb(first_profile_slot - 1 + k, p));
        codes.push_back(qp::aglb(first_profile_slot - 1 + k, p));
    }
    ktr::write_line(listing, "");
    ktr::write_fmt(listing, "(a,i2)", " => Additional background profiles read : ", n);
    ktr::write_line(listing, "    Coefficients of the linear combination and codes : ");
    ktr::write_fmt(listing, "(10f12.4)", coef);
    ktr::write_fmt(listing, "(10f12.4)", codes);
    ktr::write_line(listing, "");
    for (int k = 1; k <= n; ++k)
        ktr::write_fmt(listing, "(a,i0,a,a)", "    Background profile #", k, " read from file: ",
                       background_profile_name(p, k));
    ktr::write_line(listing, "");
}

void initial_background(int p) {
    const int nb = qp::nbckgd(p);
    const int sb = qp::isbac(p);
    if (nb == 0 || ((nb == 1 || nb == 3) && sb == -1)) polynomial(p, nb == 1);
    else if (nb == 4 && sb == -1) cosine_series(p);
    else if (nb == 5 && sb == -1) chebyshev_series(p);
    else if (read_background(p)) background_file(p);
    else if (sb != -1 && nb > 0) linear_points(p);
    else if (sb == -1 && nb > 2) spline_points(p);
    if (has_profiles(p) && qp::bk_pr.allocated()) {
        for (int i = 1; i <= qp::npts(p); ++i) {
            float b = qp::bk(i, p);
            for (int k = 1; k <= qp::nbk_pr(p); ++k) b += qp::glb(first_profile_slot - 1 + k, p) * qp::bk_pr(i, k, p);
            qp::bk(i, p) = b;
        }
    }
}

int tube_index(float wavelength) {
    constexpr float kalpha1[] = {2.28962f, 1.93597f, 1.54051f, 0.70926f}; // Cr, Fe, Cu, Mo
    const float v = wavelength + 0.1f;
    for (int k = 0; k < 4; ++k)
        if (v > kalpha1[k]) return k + 1;
    return 5;
}

void set_xray_tubes() {
    for (int p = 1; p <= qp::n_patt; ++p) {
        xray_tube(p) = 0;
        const int job = qp::jobtyp(p);
        if (job == 0 || job == 2 || job == 4 || job == -4) xray_tube(p) = tube_index(qp::lamda(1, p));
    }
}

} // namespace qm_running_output
