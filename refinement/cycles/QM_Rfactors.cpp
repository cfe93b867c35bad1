// qm_rfactors: chi-square and R-factors of a profile pattern.
#include "cycles/QM_Rfactors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "cycles/QM_Output_Cycles.h"
#include "cycles/QM_Output_Cycles_Rpa.h"
#include "calc/QM_Profil_Background.h"

namespace qm_rfactors {

namespace {

namespace qp = quelmark_params;
namespace ktr = krsl_text_records;

constexpr int listing = 7;
constexpr int summary = 8;
constexpr int converged_code = 123;
// The points of a piece of the sums in the points' order: the sums of a
// piece are made by the member that computed its terms, after the sums of
// the piece before, which are handed on to it.  A hand-over (a few cache
// lines from processor to processor) took about 1.6 us on 8 threads,
// the sums of a piece of 1,024 points about 2: smaller pieces make more
// hand-overs, larger ones a longer wait for the first piece.
constexpr int sum_piece = 1024;
// The points of a piece of the sums of a pattern of `points` points:
// sum_piece from 16 whole such pieces on (16,384 points: what the thread
// team shares), else 256, so that a pattern of some thousand points still
// shares its pieces.
// (Any multiple of 256 gives the same sums: the same additions in the same
// order.)
int sum_piece_of(int points) { return points >= 16 * sum_piece ? sum_piece : 256; }

void write_if_open(int unit, std::string_view text) {
    if (ktr::unit_opened(unit)) ktr::write_line(unit, text);
}

// True when point i of pattern n lies in one of its excluded regions.
bool excluded(int i, int n) {
    for (int k = 1; k <= qp::nexcrg(n); ++k) {
        int lo = 0, hi = 0;
        qm_iterate_calc_cw::point_range(n, qp::alow(k, n), qp::ahigh(k, n), lo, hi);
        if (lo <= i && i <= hi) return true;
    }
    return false;
}

// What one point adds to the sums of a set: computed apart from the sums,
// so that the points may be computed by the thread team while the sums run
// over them in the points' order (the same sums as one loop makes).  The
// terms stand in lanes of three four-float vectors, so that one point adds
// to every sum of a set with three vector additions; each lane is its own
// sum, added in the points' order with the rounding of a float addition,
// so each sum is that of its scalar loop.
using lanes4 = float __attribute__((vector_size(16)));
// The lanes: a = {1 / ycalc, deviance term, e^2 / var, |e|}, b = {y, y^2 / var,
// ycalc, ynet}, c = {ynet^2 / var, Durbin-Watson term, accepted, Bragg}
// (the last two 1 or 0).
struct point_terms {
    lanes4 a, b, c;
};

// The sums of one set of points.
struct sums_type {
    lanes4 a = {0, 0, 0, 0}, b = {0, 0, 0, 0}, c = {0, 0, 0, 0};
    void add(const point_terms& t) {
        a += t.a;
        b += t.b;
        c += t.c;
    }
    float yinv() const { return a[0]; }
    float dev() const { return a[1]; }
    float s2() const { return a[2]; }
    float s1() const { return a[3]; }
    float d1() const { return b[0]; }
    float d2() const { return b[1]; }
    float s3() const { return b[2]; }
    float q1() const { return b[3]; }
    float q2() const { return c[0]; }
    float dw() const { return c[1]; }
};

// The background of the m points of pattern n from point lo on: its stored
// curve where the pattern has one, else the column bk (read unchecked: the
// caller has checked the points' range).
void backgrounds_of(int lo, int m, int n, bool curve, float* b) {
    if (curve) {
        for (int c = 0; c < m; ++c) b[c] = qm_profil::backa(lo + c, n);
    } else {
        std::copy_n(&qp::bk.u(lo, n), m, b);
    }
}

// The residuals y - b - yc of m points, as vectors over them.
__attribute__((optimize("tree-vectorize", "no-trapping-math"))) void
residuals(int m, const float* __restrict y, const float* __restrict b, const float* __restrict yc,
          float* __restrict e) {
    for (int c = 0; c < m; ++c) e[c] = y[c] - b[c] - yc[c];
}

// Factor for the standard deviations under serially correlated residuals:
// the squared sums of the weighted residuals over runs of one sign against
// their plain sum of squares es2, over the Bragg points from point 2 outside
// the excluded regions.  Each such point's terms read its residual and
// variance and those of the counted point before it (none for the first:
// p 0, v 1); they are computed by the thread team in pieces, the point
// before carried along a piece and looked back for at its first counted
// point, and the sums run over them in the points' order.
float correlation_factor(int n) {
    const int np = qp::npts(n);
    constexpr int chunk = 256;
    // The pattern's columns checked once for every point, then read
    // unchecked: the residuals of a piece's points first, over arrays of
    // them (the same arithmetic as residual), then its terms point by point.
    if (np >= 2) {
        for (auto* a : {&qp::y, &qp::var, &qp::yc, &qp::bk}) (void)(*a)(1, n), (void)(*a)(np, n);
        (void)qp::kr(1, n), (void)qp::kr(np, n);
    }
    const bool curve = qm_profil::background_from_curve(n);
    const bool any_excluded = qp::nexcrg(n) > 0;
    const std::int64_t excluded_mark = qp::kr_excluded();
    // A Bragg point outside the excluded regions, of positive variance (as
    // in the sums of chisq1).
    auto counted = [n, any_excluded, excluded_mark](int i) {
        const auto code = qp::kr.u(i, n);
        return code != 0 && code != excluded_mark && !(any_excluded && excluded(i, n)) && qp::var.u(i, n) > 0.0f;
    };
    struct residual_type {
        float e, var;
    };
    auto residual = [n](int i) {
        return residual_type{qp::y(i, n) - qm_profil::backa(i, n) - qp::yc(i, n), qp::var(i, n)};
    };
    struct run_terms {
        bool used, same_sign;
        float h, s; // in a run: the terms of h and s; else the new h
    };
    // The terms of a piece, from its body to its take on the same thread
    // (each thread's own buffer, made by that thread at its first use).
    auto own_terms = []() -> ktr::uncleared_buffer<run_terms>& {
        thread_local ktr::uncleared_buffer<run_terms> terms("correlation factor terms of a piece");
        return terms;
    };
    const int piece_points = sum_piece_of(np);
    // The running sums, which the takes hand from member to member, on a
    // cache line of their own (not on one with what the bodies read).
    struct alignas(64) {
        float s = 0.0f, h = 0.0f;
        bool in_run = false;
    } sums;
    // The terms by the team, piece after piece, and the sums over the runs
    // in the points' order, each piece's after the piece before.
    qm_iterate_calc_cw::for_each_piece_in_order(2, np, piece_points, [&](int lo, int hi) {
        std::optional<residual_type> before; // the counted point before, once known
        ktr::uncleared_buffer<run_terms>& terms = own_terms();
        terms.resize(static_cast<std::size_t>(piece_points));
        // The piece's terms written unchecked after one check of their range.
        run_terms* const piece = &terms.at(static_cast<std::size_t>(hi - lo)) - (hi - lo);
        thread_local float b[chunk], e_of[chunk];
        for (int c0 = lo; c0 <= hi; c0 += chunk) {
            const int c1 = std::min(hi, c0 + chunk - 1), m = c1 - c0 + 1;
            backgrounds_of(c0, m, n, curve, b);
            residuals(m, &qp::y.u(c0, n), b, &qp::yc.u(c0, n), e_of);
            const float* const var_of = &qp::var.u(c0, n);
            for (int i = c0; i <= c1; ++i) {
                run_terms& t = piece[i - lo];
                t.used = counted(i);
                if (!t.used) continue;
                if (!before) {
                    int k = i - 1;
                    while (k >= 2 && !counted(k)) --k;
                    before = k >= 2 ? residual(k) : residual_type{0.0f, 1.0f};
                }
                const float p = before->e, v = before->var;
                const residual_type r{e_of[i - c0], var_of[i - c0]};
                const float e = r.e;
                t.same_sign = p * e > 0.0f;
                t.s = 0.0f;
                if (t.same_sign) {
                    const float a = p * p / v;
                    const float x = std::sqrt(6.2831855f * (e * e / r.var + a));
                    const float q = x / (2.0f + x);
                    t.h = std::sqrt(a) * q;
                    t.s = a * (1.0f - q * q);
                } else {
                    t.h = std::abs(p) / std::sqrt(v);
                }
                before = r;
            }
        }
    }, [&](int lo, int hi) {
        // The sums of the piece in locals, written back at its end.  Taken
        // by reference, they were stored and loaded at every point (the
        // compiler cannot tell that the terms, floats as well, do not alias
        // them), and in the frame of this function they lay on a cache line
        // with the pattern number that `counted` and `residual` hold, which
        // the other members read at every point of their pieces: each store
        // took the line away from them.  At 8 threads, on the 100,001 points
        // of a pattern, these sums took 4.2 ms so and 0.6 ms in locals; on
        // one thread the stores cost about a tenth of the sums.  The same
        // additions in the same order.
        // The piece's terms read unchecked after one check of their range.
        const run_terms* const piece = &own_terms().at(static_cast<std::size_t>(hi - lo)) - (hi - lo);
        float sp = sums.s, hp = sums.h;
        bool run = sums.in_run;
        for (int i = lo; i <= hi; ++i) {
            const run_terms& t = piece[i - lo];
            if (!t.used) continue;
            if (t.same_sign) {
                if (!run) {
                    sp += hp * hp;
                    hp = 0.0f;
                    run = true;
                }
                hp += t.h;
                sp += t.s;
            } else {
                sp += hp * hp;
                hp = t.h;
                run = false;
            }
        }
        sums.s = sp;
        sums.h = hp;
        sums.in_run = run;
    });
    return std::sqrt((sums.s + sums.h * sums.h) / qp::es2(n));
}

void report_correlation_factor(int n) {
    const float f = qp::scor(n);
    // A fit so far off that its squared sums overflow single precision (a
    // background coefficient of 1e8 gives a chi-square of 1e34) has no
    // factor: "n.d." and the reason, never a NaN or an infinity as a value.
    const std::string value = std::isfinite(f) ? ktr::format("(f7.4)", f)
                                               : "   n.d. (the sums of the squared residuals are beyond the range of a real)";
    write_if_open(summary, " => Scor:" + value);
    write_if_open(listing, "");
    write_if_open(listing, "");
    write_if_open(listing, "   Standard deviations have to be multiplied by:" + value);
    write_if_open(listing, "   (correlated residuals) See references:");
    write_if_open(listing, "   J.F. Berar and P. Lelann, J. Appl. Cryst. 24, 1-5 (1991)");
    write_if_open(listing, "   J.F. Berar, Adv. X-ray Anal. 35, 1-7 (1992)");
    write_if_open(listing, "");
}

} // namespace

namespace {

// The columns of pattern n as the terms of its points read them (their
// range checked once by chisq1).
struct pattern_columns {
    bool any_excluded = false, curve = false;
    std::int64_t excluded_mark = 0;
};

// The observed and calculated counts of a point with its background and
// variance: the one place of the arithmetic of a point's residual, which
// the point's terms and the Durbin-Watson term of the point after it read.
struct point_counts {
    float y, var, b, ycalc, e;
};
point_counts counts_of(int i, int n, const pattern_columns& p) {
    point_counts c;
    c.y = qp::y.u(i, n);
    c.var = qp::var.u(i, n);
    c.b = p.curve ? qm_profil::backa(i, n) : qp::bk.u(i, n);
    c.ycalc = qp::yc.u(i, n) + c.b;
    c.e = c.y - c.ycalc;
    return c;
}
// The weighted residual, for the Durbin-Watson term.
float weighted_residual(const point_counts& c) { return c.e / std::sqrt(c.var); }

// A point outside the excluded regions whose variance (var, loaded by the
// caller, or read from the pattern) is positive.  The least squares leave a
// point without a positive variance out (weighting scheme 1 gives a point
// its calculated count as variance, 0 where neither a peak nor the
// background reaches it): its weight 1 / var would take the weighted sums
// to infinity and Rwp to NaN.
bool accepted_point(int i, int n, const pattern_columns& p, float var) {
    return !(p.any_excluded && excluded(i, n)) && var > 0.0f;
}
bool accepted_point(int i, int n, const pattern_columns& p) { return accepted_point(i, n, p, qp::var.u(i, n)); }

// The points a member computes at once.
constexpr int chunk = 256;

// The arithmetic of m points over arrays of them, as vectors: the
// calculated counts with their background, the residual, the net counts,
// the weighted residual and the quotient of the deviance, then the squares
// by the variance and the inverse (the square roots too: the build keeps
// no error number for them).  (Built-ins only: a call of the library's
// functions is not made inline in a function of its own optimisation
// options.)
struct piece_columns {
    alignas(64) float b[chunk], ycalc[chunk], e[chunk], ynet[chunk], f[chunk], ratio[chunk];
    alignas(64) float inverse[chunk], e2v[chunk], y2v[chunk], n2v[chunk], dev[chunk];
};
__attribute__((optimize("tree-vectorize", "no-trapping-math"))) void
piece_arithmetic(int m, const float* __restrict y, const float* __restrict var, const float* __restrict yc,
                 piece_columns& __restrict k) {
    for (int c = 0; c < m; ++c) {
        k.ycalc[c] = yc[c] + k.b[c];
        k.e[c] = y[c] - k.ycalc[c];
        k.ynet[c] = y[c] - k.b[c];
        k.f[c] = k.e[c] / __builtin_sqrtf(var[c]);
        k.ratio[c] = y[c] / k.ycalc[c];
    }
    for (int c = 0; c < m; ++c) {
        k.inverse[c] = 1.0f / k.ycalc[c];
        k.e2v[c] = k.e[c] * k.e[c] / var[c];
        k.y2v[c] = y[c] * y[c] / var[c];
        k.n2v[c] = k.ynet[c] * k.ynet[c] / var[c];
    }
}

// The terms of the points lo .. hi (at most a chunk): the arithmetic of the
// points as vectors over the piece's points (piece_arithmetic), the
// logarithm of the deviance one a point where it takes one: the same
// operations on the same values as one point at a time, so the same bits.
// The Durbin-Watson term of the first accepted point of the piece reads
// the accepted point before it (none for the first of the pattern), the
// others the one before them in the piece.
void piece_terms(int lo, int hi, int n, const pattern_columns& p, point_terms* out) {
    const int m = hi - lo + 1;
    thread_local piece_columns k;
    const float* const y = &qp::y.u(lo, n);
    const float* const var = &qp::var.u(lo, n);
    backgrounds_of(lo, m, n, p.curve, k.b);
    piece_arithmetic(m, y, var, &qp::yc.u(lo, n), k);
    for (int c = 0; c < m; ++c) {
        k.dev[c] = (std::abs(k.ycalc[c]) <= 1.0e-10f || std::abs(y[c]) <= 1.0e-10f)
                       ? 0.0f
                       : y[c] * std::log(std::abs(k.ratio[c])) - k.e[c];
        // A point whose calculated count is 0 (a background refined down to
        // nothing there) adds no 1 / ycalc to the sum of D*, as it adds no
        // deviance term: its infinity would leave D* no figure (0, or not a
        // number where infinities of both signs meet).
        if (std::abs(k.ycalc[c]) <= 1.0e-10f) k.inverse[c] = 0.0f;
    }
    std::optional<float> previous; // found by the first accepted point of the piece
    for (int c = 0; c < m; ++c) {
        const int i = lo + c;
        point_terms& t = out[c];
        if (!accepted_point(i, n, p, var[c])) { // (the variance the piece has loaded)
            t.c[2] = 0.0f;
            continue;
        }
        const auto code = qp::kr.u(i, n);
        const bool bragg = code != 0 && code != p.excluded_mark;
        // The Durbin-Watson term: the change of the weighted residual from
        // the accepted point before (none before the first).
        if (!previous) {
            int before = i - 1;
            while (before >= 1 && !accepted_point(before, n, p)) --before;
            if (before >= 1) previous = weighted_residual(counts_of(before, n, p));
        }
        const float dw_term = previous ? (k.f[c] - *previous) * (k.f[c] - *previous) : 0.0f;
        previous = k.f[c];
        t.a = lanes4{k.inverse[c], k.dev[c], k.e2v[c], std::abs(k.e[c])};
        t.b = lanes4{y[c], k.y2v[c], k.ycalc[c], k.ynet[c]};
        t.c = lanes4{k.n2v[c], dw_term, 1.0f, bragg ? 1.0f : 0.0f};
    }
}

// The terms of a piece of the chi-square, from its body to its take on the
// same thread (each thread's own buffer, made by that thread at its first use).
ktr::uncleared_buffer<point_terms>& chi_square_terms() {
    thread_local ktr::uncleared_buffer<point_terms> terms("chi-square terms of a piece");
    return terms;
}

} // namespace

void chisq1(int n, int cycle, int code) {
    // Every accepted point's sums and those of the points with Bragg
    // contributions, which the takes hand from member to member, on lines of
    // their own (not on one with what the bodies read).  The Bragg set is
    // summed over its own points: as the sums of all points less those of
    // the points without Bragg contributions, one large count at a point of
    // background alone (a spike of 10^6 counts, or 2^31) left the Bragg set
    // a difference of two nearly equal sums, its chi-square and Rwp 0 or not
    // a number, and the run ended normally with them.
    struct alignas(64) {
        sums_type all, bragg;
    } sets;
    sums_type& all = sets.all;
    sums_type& bragg = sets.bragg;
    const int np = qp::npts(n);
    if (np >= 1) {
        for (auto* a : {&qp::y, &qp::var, &qp::yc}) (void)(*a)(1, n), (void)(*a)(np, n);
        (void)qp::kr(1, n), (void)qp::kr(np, n);
        pattern_columns columns;
        columns.any_excluded = qp::nexcrg(n) > 0;
        columns.curve = qm_profil::background_from_curve(n);
        columns.excluded_mark = qp::kr_excluded();
        if (!columns.curve) (void)qp::bk(1, n), (void)qp::bk(np, n);
        // The terms by the team, piece after piece, and their sums in the
        // points' order, each piece's after the piece before.
        const int piece_points = sum_piece_of(np);
        qm_iterate_calc_cw::for_each_piece_in_order(
            1, np, piece_points,
            [&](int lo, int hi) {
                ktr::uncleared_buffer<point_terms>& terms = chi_square_terms();
                terms.resize(static_cast<std::size_t>(piece_points));
                // The piece's terms written unchecked after one check of their range.
                point_terms* const piece = &terms.at(static_cast<std::size_t>(hi - lo)) - (hi - lo);
                for (int c0 = lo; c0 <= hi; c0 += chunk)
                    piece_terms(c0, std::min(hi, c0 + chunk - 1), n, columns, piece + (c0 - lo));
            },
            [&](int lo, int hi) {
                // The sums of the piece in locals, written back at its end
                // (as in correlation_factor: kept in registers, not stored
                // at every point); the same additions in the same order.
                // The piece's terms read unchecked after one check of their range.
                const point_terms* const piece = &chi_square_terms().at(static_cast<std::size_t>(hi - lo)) - (hi - lo);
                sums_type a = all, p = bragg;
                for (int i = lo; i <= hi; ++i) {
                    const point_terms& t = piece[i - lo];
                    if (t.c[2] == 0.0f) continue;
                    a.add(t);
                    if (t.c[3] != 0.0f) p.add(t);
                }
                all = a;
                bragg = p;
            });
    }
    qp::s1(n) = all.s1();
    qp::s2(n) = all.s2();
    qp::s3(n) = all.s3();
    qp::d1(n) = all.d1();
    qp::d2(n) = all.d2();
    qp::qq1(n) = all.q1();
    qp::qq2(n) = all.q2();
    qp::dw(n) = all.dw() / all.s2();
    qp::cr_patt(n) = 100.0f * all.s1() / all.q1();
    qp::r_wpatt(n) = 100.0f * std::sqrt(all.s2() / all.d2());
    qp::r_patt(n) = 100.0f * all.s1() / all.d1();
    qp::cr_wpatt(n) = 100.0f * std::sqrt(all.s2() / all.q2());
    qp::yinv(n) = all.yinv() / 6.0f;
    qp::eyinv(n) = bragg.yinv() / 6.0f;
    qp::devinc(n) = 2.0f * all.dev();
    qp::edevinc(n) = 2.0f * bragg.dev();
    qp::es1(n) = bragg.s1();
    qp::es2(n) = bragg.s2();
    qp::es3(n) = bragg.s3();
    qp::ed1(n) = bragg.d1();
    qp::ed2(n) = bragg.d2();
    qp::eqq1(n) = bragg.q1();
    qp::eqq2(n) = bragg.q2();
    qp::edw(n) = bragg.dw() / qp::es2(n);
    qp::er_wpatt(n) = 100.0f * std::sqrt(qp::es2(n) / qp::ed2(n));
    qp::ecr_wpatt(n) = 100.0f * std::sqrt(qp::es2(n) / qp::eqq2(n));
    qp::ecr_patt(n) = 100.0f * qp::es1(n) / qp::eqq1(n);
    qp::er_patt(n) = 100.0f * qp::es1(n) / qp::ed1(n);
    if (cycle != qp::mcycle && code != converged_code) return;
    qp::scor(n) = correlation_factor(n);
    // Reported with the final cycle report, once.
    if (qm_output_cycles::final_report(cycle, code)) report_correlation_factor(n);
}

void calc_rfac(int n) {
    const float p = static_cast<float>(qp::n_patt > 0 ? qp::maxs / qp::n_patt : 0);
    const float big_n = static_cast<float>(qp::num(n)), big_n1 = static_cast<float>(qp::num1(n));
    qp::freed(n) = std::abs(big_n - p);
    qp::freed1(n) = std::abs(big_n1 - p);
    qp::rx11(n) = 100.0f * std::sqrt(qp::freed1(n) / qp::ed2(n));
    qp::rx1(n) = 100.0f * std::sqrt(qp::freed(n) / qp::d2(n));
    qp::chi2(n) = (qp::r_wpatt(n) / qp::rx1(n)) * (qp::r_wpatt(n) / qp::rx1(n));
    qp::cchi2(n) = (qp::er_wpatt(n) / qp::rx11(n)) * (qp::er_wpatt(n) / qp::rx11(n));
    qp::dstar(n) = qp::devinc(n) / (qp::yinv(n) + qp::freed(n));
    qp::edstar(n) = qp::edevinc(n) / (qp::eyinv(n) + qp::freed1(n));
    qp::qdw(n) = 2.0f * ((big_n - 1.0f) / qp::freed(n) - 3.0902f / std::sqrt(big_n + 2.0f));
    qp::qdw1(n) = 2.0f * ((big_n1 - 1.0f) / qp::freed1(n) - 3.0902f / std::sqrt(big_n1 + 2.0f));
    qp::n_sb(n) = (qp::cchi2(n) - 1.0f) * std::sqrt(qp::freed1(n) / 2.0f);
    qp::n_st(n) = (qp::chi2(n) - 1.0f) * std::sqrt(qp::freed(n) / 2.0f);
}

namespace {

// The values of one set of points as its records show them.
struct report_set {
    float rp, rwp, chi2, dw, rexp, qdw, dev, dstar, gof;
    float s1, d1, s3, d2, s2;
    float crp, crwp, rexp_net, chi2_net, q1, q2;
    float nsigma;
    int n_minus_p;
};

std::string r_factors_record(const report_set& v, int n) {
    return ktr::format("(a,2g10.3,a,g10.3,2a,a,i3)", " => R-Factors: ", v.rp, v.rwp, " Chi2:", v.chi2,
                       " DW-Stat.:", ktr::fixed_field(v.dw, 8, 4), "   Patt#:", n);
}
std::string expected_record(const report_set& v) {
    return ktr::format("(a,g10.3,26x,a)", " => Expected :          ", v.rexp, ktr::fixed_field(v.qdw, 8, 4));
}
std::string summary_values_record(float rp, float rwp, float rexp, float chi2) {
    return ktr::format("(a,g10.3,a,g10.3,3a,g10.3)", " => Rp:", rp, " Rwp:", rwp, " Rexp:", ktr::fixed_field(rexp, 8, 2),
                       " Chi2:", chi2);
}

// Records A2 to A5 (B1) of the listing.
void listing_fit(const report_set& v, int n) {
    write_if_open(listing, r_factors_record(v, n));
    write_if_open(listing, expected_record(v));
    write_if_open(listing, ktr::format("(a,g10.3,a,g11.4)", " => Deviance :", v.dev, "     Dev*: ", v.dstar));
    write_if_open(listing, ktr::format("(a,g9.2,a)", " => GoF-index:", v.gof, "     Sqrt(Residual/N)"));
}

// Records A9 and A10 (B4) of the listing.
void listing_sums(const report_set& v) {
    write_if_open(listing, "");
    write_if_open(listing,
                  " =>    SumYdif       SumYobs      SumYcal      SumwYobsSQ     Residual    Condition");
    write_if_open(listing, ktr::format("(1x,6g14.4)", v.s1, v.d1, v.s3, v.d2, v.s2, qp::cond));
    write_if_open(listing, "");
    write_if_open(listing, "");
    write_if_open(listing, ktr::format("(a,3g10.3,g11.4)", " => Conventional Rietveld Rp,Rwp,Re and Chi2: ", v.crp,
                                       v.crwp, v.rexp_net, v.chi2_net));
    write_if_open(listing, " => (Values obtained using Ynet, but true sigma(y))");
    write_if_open(listing, ktr::format("(a,2g14.4)", " =>  SumYnet, Sum(w Ynet**2): ", v.q1, v.q2));
    write_if_open(listing, "");
}

// Records A12 to A14 (B5) of the summary.
void summary_fit(const report_set& v, int n, std::string_view tag) {
    write_if_open(summary, ktr::format("(a,i3)", " =>  R-factors (not corrected for background) for Pattern:", n));
    write_if_open(summary, summary_values_record(v.rp, v.rwp, v.rexp, v.chi2) + "  " + std::string(tag) + " refinement");
    write_if_open(summary, ktr::format("(a,i3)", " => Conventional Rietveld R-factors for Pattern:", n));
    write_if_open(summary, summary_values_record(v.crp, v.crwp, v.rexp_net, v.chi2_net));
    write_if_open(summary, ktr::format("(a,g10.3,a,g11.4)", " => Deviance: ", v.dev, "     Dev*  : ", v.dstar));
    write_if_open(summary, ktr::format("(a,f9.4,a,f10.4)", " => DW-Stat.: ", v.dw, "     DW-exp: ", v.qdw));
}

// The three agreement-factor values of one set as the run-parameter
// records hold them.
qm_output_cycles::rpa_agreement_type rpa_values(const report_set& v) {
    return {{v.rp, v.rwp, v.rexp, v.chi2}, {v.crp, v.crwp, v.rexp_net, v.chi2_net}, v.n_minus_p, {v.dev, v.dstar, v.dw, v.qdw}};
}

std::string n_minus_p_record(int value) { return ktr::format("(a,i5)", " => N-P+C: ", value); }
std::string n_sigma_record(float value) { return ktr::format("(a,f12.3)", " => N-sigma of the GoF: ", value); }

} // namespace

void write_r_factors(int n, bool print_cycle, bool final_cycle, int icycle, const pattern_tags& tags) {
    const int p = qp::n_patt > 0 ? qp::maxs / qp::n_patt : 0;
    // The background-corrected expected R-factors, stored whether or not
    // their records are written.
    qp::r_expected(n) = 100.0f * std::sqrt(qp::freed(n) / qp::qq2(n));
    qp::er_expected(n) = 100.0f * std::sqrt(qp::freed1(n) / qp::eqq2(n));
    const float big_n = static_cast<float>(qp::num(n)), big_n1 = static_cast<float>(qp::num1(n));
    const report_set all{qp::r_patt(n), qp::r_wpatt(n), qp::chi2(n), qp::dw(n), qp::rx1(n), qp::qdw(n),
                         qp::devinc(n), qp::dstar(n), std::sqrt(qp::s2(n) / big_n),
                         qp::s1(n), qp::d1(n), qp::s3(n), qp::d2(n), qp::s2(n),
                         qp::cr_patt(n), qp::cr_wpatt(n), qp::r_expected(n),
                         (qp::cr_wpatt(n) / qp::r_expected(n)) * (qp::cr_wpatt(n) / qp::r_expected(n)),
                         qp::qq1(n), qp::qq2(n), qp::n_st(n), qp::num(n) - p};
    const report_set bragg{qp::er_patt(n), qp::er_wpatt(n), qp::cchi2(n), qp::edw(n), qp::rx11(n), qp::qdw1(n),
                           qp::edevinc(n), qp::edstar(n), std::sqrt(qp::es2(n) / big_n1),
                           qp::es1(n), qp::ed1(n), qp::es3(n), qp::ed2(n), qp::es2(n),
                           qp::ecr_patt(n), qp::ecr_wpatt(n), qp::er_expected(n),
                           (qp::ecr_wpatt(n) / qp::er_expected(n)) * (qp::ecr_wpatt(n) / qp::er_expected(n)),
                           qp::eqq1(n), qp::eqq2(n), qp::n_sb(n), qp::num1(n) - p};
    const std::string tag = ktr::trim(tags(n).view());
    const std::string all_header =
        ktr::format("(a,i3)", " ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS FOR PATTERN:", n);
    const std::string bragg_header =
        ktr::format("(a,i3)", " ==> RELIABILITY FACTORS FOR POINTS WITH BRAGG CONTRIBUTIONS FOR PATTERN:", n);

    // Every non-excluded point.
    if (print_cycle) {
        write_if_open(listing, "");
        write_if_open(listing, all_header);
        write_if_open(listing, "");
        listing_fit(all, n);
    }
    quelmark_inout::mess_cons(r_factors_record(all, n));
    quelmark_inout::mess_cons(expected_record(all));
    if (final_cycle) {
        write_if_open(summary, "");
        write_if_open(summary, all_header);
        write_if_open(summary, "");
        write_if_open(summary, ktr::format("(a,i3,a,i3)", "  => Cycle:", icycle, " => MaxCycle:", qp::mcycle));
    }
    if (print_cycle) write_if_open(listing, n_minus_p_record(all.n_minus_p));
    if (final_cycle) write_if_open(summary, n_minus_p_record(all.n_minus_p));
    if (print_cycle) listing_sums(all);
    quelmark_inout::message_cons(" Conventional Rietveld R-factors for Pattern:", n, 0.0f, 1);
    quelmark_inout::mess_cons(ktr::format("(a,g10.3,a,g10.3,3a,g10.3)", " => Rp:", all.crp, " Rwp:", all.crwp,
                                          " Rexp:", ktr::fixed_field(all.rexp_net, 8, 2),
                                          "                        Chi2:", all.chi2_net));
    if (final_cycle) {
        summary_fit(all, n, tag);
        write_if_open(listing, n_sigma_record(all.nsigma));
        write_if_open(summary, n_sigma_record(all.nsigma));
    }

    // The points with Bragg contributions.
    if (print_cycle) {
        write_if_open(listing, "");
        write_if_open(listing, bragg_header);
        write_if_open(listing, "");
        listing_fit(bragg, n);
    }
    if (final_cycle) {
        write_if_open(summary, "");
        write_if_open(summary, bragg_header);
        write_if_open(summary, "");
    }
    if (print_cycle) write_if_open(listing, n_minus_p_record(bragg.n_minus_p));
    if (final_cycle) write_if_open(summary, n_minus_p_record(bragg.n_minus_p));
    if (print_cycle) listing_sums(bragg);
    if (final_cycle) {
        summary_fit(bragg, n, tag);
        // RFAR, RFAC, DEVA of every point, then RFBR, RFBC, DEVB of the
        // points with Bragg contributions (nothing else writes to the file
        // between the two sets).
        if (qp::jcil > 0 && ktr::unit_opened(qm_output_cycles::rpa_unit))
            qm_output_cycles::rpa_agreement_records(rpa_values(all), rpa_values(bragg));
        write_if_open(listing, n_sigma_record(bragg.nsigma));
        write_if_open(summary, n_sigma_record(bragg.nsigma));
    }
}

} // namespace qm_rfactors
