// qm_profil: the background of each pattern, its derivatives, and the
// background of a point (see QM_Profil_Background.h).
#include "calc/QM_Profil_Background.h"

#include <algorithm>
#include <cmath>

#include "io_formats/KRSL_IO_Formats.h"
#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "peaks/QM_Micro_Structure.h"
#include "calc/QM_Iterate_Calc_CW.h"

namespace qm_profil {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

constexpr int first_slot = 14;     // the first background parameter of glb
constexpr int extra_scale0 = 390;  // glb(390 + m): scale of extra background profile m
constexpr int max_extra = 10;
constexpr float deg = 0.017453292f; // radians per degree

// The derivatives of one point's background by its slots: at most the 24
// series terms, the 12 amorphous terms and the 10 extra profiles are
// non-zero, so a short list of (slot, value) in ascending slot order stands
// for the 387 slots of glb, none of which need clearing.
struct slot_values {
    static constexpr int room = 64;
    int count = 0;
    int slot[room];
    float value[room];
    void clear() { count = 0; }
    // The derivative by slot k is v (each model names a slot once).
    void set(int k, float v) { push(k, v); }
    // The derivative by slot k grows by v.
    void add(int k, float v) {
        for (int m = count - 1; m >= 0; --m)
            if (slot[m] == k) {
                value[m] += v;
                return;
            }
        push(k, v);
    }
    void push(int k, float v) {
        if (count >= room) return; // never reached: the models have fewer slots
        // Kept in ascending slot order, so that the sums into the parameters
        // follow the order of the slots whatever the order of the terms.
        int m = count++;
        while (m > 0 && slot[m - 1] > k) {
            slot[m] = slot[m - 1];
            value[m] = value[m - 1];
            --m;
        }
        slot[m] = k;
        value[m] = v;
    }
};

// Number of interpolated points the model may use: nbckgd, within the
// background slots of glb and pos.
int interpolated_points(int n) { return std::clamp(qp::nbckgd(n), 0, qp::IBACP); }

bool chebyshev(int n) { return qp::nbckgd(n) == 5 && qp::isbac(n) == -1; }
bool cosine(int n) { return qp::nbckgd(n) == 4 && qp::isbac(n) == -1; }
bool amorphous(int n) { return qp::nbckgd(n) == 1 && qp::isbac(n) == -1; }

// One Debye term A sin(QR)/(QR) with its derivatives by A and R; at QR = 0
// the term is A (its limit) and has no derivative by R.
void debye_term(float a, float r, float q, float& value, float& d_a, float& d_r) {
    const float qr = q * r;
    if (std::fabs(qr) < 1.0e-6f) {
        value = a;
        d_a = 1.0f;
        d_r = 0.0f;
        return;
    }
    const float s = std::sin(qr);
    d_a = s / qr;
    value = a * d_a;
    d_r = a * (qr * std::cos(qr) - s) / (qr * r);
}

// Interpolated background of pattern n, every point from k0 on: the running
// search for the first point position beyond x, linear between neighbours,
// flat before the first and after the last point.
void interpolated_values(int n) {
    const int nb = interpolated_points(n);
    const int np = qp::npts(n);
    if (nb < 1 || np < 1) return;
    auto h = [n](int j) { return qp::glb(13 + j, n); };
    int k0 = 1;
    if (qp::pos(1, n) >= qp::thmin(n)) {
        if (qp::iconstep(n) == 1)
            k0 = static_cast<int>((qp::pos(1, n) - qp::thmin(n)) / qp::step(n) + 1.5f);
        else
            k0 = krsl_math_general::locate_r(ktr::cmat_view<float>(qp::txv).col(n), np, qp::pos(1, n));
        k0 = std::clamp(k0, 1, np);
        for (int k = 1; k <= k0; ++k) qp::bk(k, n) = h(1);
    }
    int start = 2;
    for (int k = k0; k <= np; ++k) {
        const float x = qp::txv(k, n);
        if (x < qp::pos(1, n)) {
            qp::bk(k, n) = h(1);
            continue;
        }
        int j = start;
        while (j <= nb && !(qp::pos(j, n) > x)) ++j;
        if (j > nb) {
            qp::bk(k, n) = h(nb); // at or after the last point
            continue;
        }
        const float dx = qp::pos(j, n) - qp::pos(j - 1, n);
        const float slope = std::fabs(dx) > 1.0e-4f ? (h(j) - h(j - 1)) / dx : 0.0f;
        qp::bk(k, n) = h(j - 1) + (x - qp::pos(j - 1, n)) * slope;
        start = j - 1 > 1 ? j - 1 : 2;
    }
}

// The weights of the heights at abscissa x (interpolated background),
// found by bisection in the point positions: the value and, with d, the
// derivatives by glb(13 + j).
float interpolated_point(int n, float x, slot_values* d) {
    const int nb = interpolated_points(n);
    if (nb < 1) return 0.0f;
    auto put = [&](int j, float weight) {
        if (d) d->add(13 + j, weight);
        return weight * qp::glb(13 + j, n);
    };
    if (nb == 1 || x < qp::pos(1, n)) return put(1, 1.0f);
    if (x >= qp::pos(nb, n)) return put(nb, 1.0f);
    // The segment J: pos(J-1) <= x < pos(J).
    int lo = 1, hi = nb;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (qp::pos(mid, n) > x) hi = mid;
        else lo = mid;
    }
    const int J = hi;
    const float dx = qp::pos(J, n) - qp::pos(J - 1, n);
    if (!(std::fabs(dx) > 1.0e-4f)) return put(J - 1, 1.0f);
    const float t = (x - qp::pos(J - 1, n)) / dx;
    const float v = put(J - 1, 1.0f - t);
    return v + put(J, t);
}

float extra_profiles(int i, int n, slot_values* d) {
    if (qp::iglmore(n) != 2 && qp::iglmore(n) != 3) return 0.0f;
    float value = 0.0f;
    const int count = std::clamp(qp::nbk_pr(n), 0, max_extra);
    for (int m = 1; m <= count; ++m) {
        const float b = qp::bk_pr(i, m, n);
        value += qp::glb(extra_scale0 + m, n) * b;
        if (d) d->set(extra_scale0 + m, b);
    }
    return value;
}

bool clamped(int n, float value) {
    return qm_iterate_calc_cw::refined_job(qp::jobtyp(n)) && (value < 0.0f || value > qp::yo_max(n));
}

bool stored_curve(int n) { return qp::nbckgd(n) == 1 && qp::isbac(n) == 1; }

// The stored curve at the stretched abscissa of point i: its interpolated
// value and its slope by the stretched abscissa.
void stored_curve_at(int i, int n, float& value, float& slope) {
    const int np = qp::npts(n);
    const float x = qp::txv(i, n);
    const float xs = (1.0f + qp::glb(16, n)) * x + qp::glb(17, n);
    if (np < 2) {
        value = qp::bk(1, n);
        slope = 0.0f;
        return;
    }
    float p = 1.0f, dp = 0.0f;
    if (qp::iconstep(n) == 1) {
        p = (xs - qp::thmin(n)) / qp::step(n) + 1.0f;
        dp = 1.0f / qp::step(n);
    } else if (i > 1) {
        const float span = x - qp::thmin(n);
        p = static_cast<float>(i - 1) * (xs - qp::thmin(n)) / span + 1.0f;
        dp = static_cast<float>(i - 1) / span;
    }
    const int j = std::clamp(static_cast<int>(p), 1, np - 1);
    const float diff = qp::bk(j + 1, n) - qp::bk(j, n);
    value = qp::bk(j, n) + diff * (p - static_cast<float>(j));
    slope = diff * dp;
}

} // namespace

namespace {

using model_kind = point_background_type::kind_type;

// The series value of the model at x, term after term in the order of the
// slots, then the amorphous terms; with basis, the basis of slot 14 + j
// (the derivative of the value by it) goes into basis[j] for the j < count
// the model sets.
float model_series(const point_background_type& m, float x, float* basis, int& count) {
    float value = 0.0f;
    count = 0;
    auto term = [&](int j, float b) {
        value += m.coef[j] * b;
        if (basis) basis[j] = b;
    };
    switch (m.kind) {
    case model_kind::chebyshev: {
        const float t = std::clamp(2.0f * (x - m.mid) / m.range, -1.0f, 1.0f);
        const float theta = std::acos(t);
        term(0, 1.0f);
        for (int k = 1; k <= 23; ++k) term(k, std::cos(static_cast<float>(k) * theta));
        count = 24;
        break;
    }
    case model_kind::cosine:
        term(0, 1.0f);
        for (int k = 1; k <= 17; ++k) term(k, std::cos(static_cast<float>(k) * m.f * x * deg));
        count = 18;
        break;
    case model_kind::polynomial: {
        const float xp = std::max(x, 0.1f);
        const float r = xp / m.bkpos - 1.0f;
        float rn = 1.0f;
        for (int k = 0; k <= 8; ++k) {
            term(k, rn);
            rn *= r;
        }
        term(9, 1.0f / xp);
        term(10, 1.0f / (xp * xp));
        term(11, 1.0f / (xp * xp * xp));
        count = 12;
        break;
    }
    case model_kind::none: return 0.0f;
    }
    if (!m.amorphous) return value;
    float q = 0.0f;
    switch (m.unit) {
    case 0: q = 12.566371f * std::sin(x / 114.59156f) / m.lambda; break;
    case 1:
        if (m.dtt1 > 0.0f && m.linear_term) {
            q = 6.2831855f * m.dtt1 / x;
        } else {
            const float d = krsl_io_formats::tof_d_spacing(x, m.dtt1, m.dtt2);
            q = d > 0.0f ? 6.2831855f / d : 0.0f;
        }
        break;
    case 2: q = 6.2831855f * x / m.dtt1; break;
    case 3: q = x; break;
    case 4: q = x / 12.566371f; break;
    default: return value;
    }
    if (!(q > 0.0f) || !std::isfinite(q)) return value; // (an energy pattern of Dtt1 0: no Q)
    for (int k = 0; k < 6; ++k) {
        float t = 0.0f, d_a = 0.0f, d_r = 0.0f;
        debye_term(m.coef[12 + k], m.coef[18 + k], q, t, d_a, d_r);
        value += t;
        if (basis) {
            basis[12 + k] = d_a;
            basis[18 + k] = d_r;
        }
    }
    count = 24;
    return value;
}

// The extra profiles of point i (1..m.points) from the model, as
// extra_profiles sums them; with b, the profile m at b[m - 1].
float model_extras(const point_background_type& m, int i, float* b) {
    float value = 0.0f;
    for (int k = 1; k <= m.extras; ++k) {
        const float p = qp::bk_pr.u(i, k, m.n);
        value += m.extra_scale[k - 1] * p;
        if (b) b[k - 1] = p;
    }
    return value;
}

bool model_clamped(const point_background_type& m, float value) {
    return m.clamp && (value < 0.0f || value > m.yo_max);
}

// The polynomial series of model_series at the abscissae x[c], c < count,
// into value[c], as vectors over the points: each point's terms added in
// the order of the slots, the same operations as model_series makes for
// one point, so the same bits; with_basis, also the basis of slot j into
// basis[j basis_points + c] (count at most basis_points then).  (Built-ins
// only, no calls: a function of its own optimisation options makes none of
// them inline.)
constexpr int basis_points = 64;
template <bool with_basis>
__attribute__((optimize("tree-vectorize", "no-trapping-math"))) void
polynomial_series(int count, const float* __restrict x, const float* __restrict coef, float bkpos,
                  float* __restrict basis, float* __restrict value) {
    for (int c = 0; c < count; ++c) {
        const float xp = x[c] < 0.1f ? 0.1f : x[c]; // std::max(x, 0.1f)
        const float r = xp / bkpos - 1.0f;
        float v = 0.0f, rn = 1.0f;
        // (Unrolled whole, so that the loop over the points makes vectors.)
#pragma GCC unroll 9
        for (int k = 0; k <= 8; ++k) {
            v += coef[k] * rn;
            if constexpr (with_basis) basis[k * basis_points + c] = rn;
            rn *= r;
        }
        const float b9 = 1.0f / xp, b10 = 1.0f / (xp * xp), b11 = 1.0f / (xp * xp * xp);
        v += coef[9] * b9;
        v += coef[10] * b10;
        v += coef[11] * b11;
        if constexpr (with_basis) {
            basis[9 * basis_points + c] = b9;
            basis[10 * basis_points + c] = b10;
            basis[11 * basis_points + c] = b11;
        }
        value[c] = v;
    }
}

// A point's derivatives from its basis and its series value, as
// add_background_derivatives adds them.
void add_point_derivatives(const point_background_type& m, int i, float value, const float* basis, int stride_basis,
                           int count, float* deriv) {
    float extra[point_background_type::extra_slots];
    value += model_extras(m, i, extra);
    if (model_clamped(m, value)) return;
    // In the order of the slots, as the list of a point holds them.
    for (int j = 0; j < count; ++j) {
        const float b = basis[static_cast<std::size_t>(j) * static_cast<std::size_t>(stride_basis)];
        if (m.param[j] != 0 && b != 0.0f) deriv[m.param[j] - 1] += m.mult[j] * b;
    }
    for (int j = 0; j < m.extras; ++j)
        if (m.extra_param[j] != 0 && extra[j] != 0.0f) deriv[m.extra_param[j] - 1] += m.extra_mult[j] * extra[j];
}

} // namespace

void prepare_point_background(int n, point_background_type& m) {
    m = point_background_type{};
    m.n = n;
    m.points = qp::npts(n);
    if (!qp::brefint(n)) {
        m.kind = chebyshev(n) ? model_kind::chebyshev : cosine(n) ? model_kind::cosine : model_kind::polynomial;
        m.mid = (qp::thmax(n) + qp::thmin(n)) * 0.5f;
        m.range = qp::thmax(n) - qp::thmin(n);
        m.f = qp::ixunit(n) == 1 ? 180.0f / qp::thmax(n) : 1.0f;
        m.bkpos = qp::bkpos(n);
        m.amorphous = amorphous(n);
        m.unit = qp::ixunit(n);
        m.lambda = qp::lamda(1, n);
        m.dtt1 = qp::dtt1(n);
        m.dtt2 = qp::dtt2(n);
        m.linear_term = m.unit != 1 || qm_micro_structure::tof_linear_term_dominates(n);
        static_assert(first_slot + point_background_type::series_slots - 1 <= qp::NGL);
        for (int j = 0; j < point_background_type::series_slots; ++j) m.coef[j] = qp::glb(first_slot + j, n);
        m.series_derivatives = static_cast<bool>(qp::bref(n));
    }
    if (qp::iglmore(n) == 2 || qp::iglmore(n) == 3) m.extras = std::clamp(qp::nbk_pr(n), 0, max_extra);
    static_assert(extra_scale0 + point_background_type::extra_slots <= qp::NGL);
    for (int k = 1; k <= m.extras; ++k) m.extra_scale[k - 1] = qp::glb(extra_scale0 + k, n);
    // The abscissae and extra profiles of every point of the pattern are
    // read unchecked.
    if (m.points >= 1) (void)qp::txv(1, n), (void)qp::txv(m.points, n);
    if (m.extras > 0 && m.points >= 1) (void)qp::bk_pr(1, 1, n), (void)qp::bk_pr(m.points, m.extras, n);
    m.clamp = qm_iterate_calc_cw::refined_job(qp::jobtyp(n));
    m.yo_max = qp::yo_max(n);
    auto refined = [&](int k, int& l, float& a) {
        l = qp::lglb(k, n);
        a = qp::aglb(k, n);
        if (l <= 0 || l > qp::maxs) l = 0;
    };
    for (int j = 0; j < point_background_type::series_slots; ++j) refined(first_slot + j, m.param[j], m.mult[j]);
    for (int j = 0; j < point_background_type::extra_slots; ++j)
        refined(extra_scale0 + 1 + j, m.extra_param[j], m.extra_mult[j]);
}

void add_background_derivatives(const point_background_type& m, int i, float* deriv) {
    if (!m.series_derivatives || i < 1 || i > m.points) {
        add_background_derivatives(i, m.n, deriv);
        return;
    }
    float basis[point_background_type::series_slots];
    int count = 0;
    const float value = model_series(m, qp::txv.u(i, m.n), basis, count);
    add_point_derivatives(m, i, value, basis, 1, count, deriv);
}

void add_background_derivatives(const point_background_type& m, int count, const int* points, float* rows,
                                std::size_t stride) {
    const bool batch = m.series_derivatives && m.kind == model_kind::polynomial && !m.amorphous;
    for (int lo = 0; lo < count; lo += basis_points) {
        const int k = std::min(basis_points, count - lo);
        if (!batch) {
            for (int c = lo; c < lo + k; ++c)
                add_background_derivatives(m, points[c], rows + static_cast<std::size_t>(c) * stride);
            continue;
        }
        // The abscissae of the points of the model (a point beyond them
        // goes its own way, below).
        float x[basis_points], basis[12 * basis_points], value[basis_points];
        for (int c = 0; c < k; ++c) {
            const int i = points[lo + c];
            x[c] = i >= 1 && i <= m.points ? qp::txv.u(i, m.n) : 0.0f;
        }
        polynomial_series<true>(k, x, m.coef, m.bkpos, basis, value);
        for (int c = 0; c < k; ++c) {
            const int i = points[lo + c];
            float* const deriv = rows + static_cast<std::size_t>(lo + c) * stride;
            if (i < 1 || i > m.points) add_background_derivatives(m, i, deriv);
            else add_point_derivatives(m, i, value[c], basis + c, basis_points, 12, deriv);
        }
    }
}

void background_pattern(int n) {
    const int np = qp::npts(n);
    if (np < 1) return;
    point_background_type m;
    prepare_point_background(n, m);
    // One check of the pattern's points in the arrays read and written.
    (void)qp::bk(1, n), (void)qp::bk(np, n), (void)qp::txv(1, n), (void)qp::txv(np, n);
    // The interpolated points by a running search along the pattern; every
    // other value point by point, by the thread team in chunks of points.
    const bool interpolated = qp::brefint(n);
    if (interpolated) interpolated_values(n);
    constexpr int chunk = 256; // points a member computes at once
    // A polynomial series without amorphous terms as vectors over the
    // piece's points (polynomial_series), then the extras and the clamp.
    const bool polynomial = !interpolated && m.kind == point_background_type::kind_type::polynomial && !m.amorphous;
    qm_iterate_calc_cw::for_each_piece(1, np, chunk, [&](int lo, int hi) {
        int count = 0;
        if (polynomial)
            polynomial_series<false>(hi - lo + 1, &qp::txv.u(lo, n), m.coef, m.bkpos, nullptr, &qp::bk.u(lo, n));
        for (int k = lo; k <= hi; ++k) {
            float& b = qp::bk.u(k, n);
            if (!interpolated && !polynomial) b = model_series(m, qp::txv.u(k, n), nullptr, count);
            b += model_extras(m, k, nullptr);
            if (model_clamped(m, b)) b = 0.0f;
        }
    });
}

namespace {

// The non-zero derivatives of the background of point i of pattern n by its
// slots (none for a clamped point).
void point_slot_values(int i, int n, slot_values& d) {
    d.clear();
    float value = 0.0f;
    const float x = qp::txv(i, n);
    if (qp::brefint(n)) {
        value = interpolated_point(n, x, &d);
    } else if (qp::bref(n)) {
        // The series as the point loop's model computes it, its basis the
        // derivative by each slot.
        point_background_type m;
        prepare_point_background(n, m);
        float basis[point_background_type::series_slots];
        int count = 0;
        value = model_series(m, x, basis, count);
        for (int j = 0; j < count; ++j) d.set(first_slot + j, basis[j]);
    } else if (qp::brea(n) && stored_curve(n)) {
        float curve = 0.0f, slope = 0.0f;
        stored_curve_at(i, n, curve, slope);
        d.set(14, curve);
        d.set(15, 1.0f);
        d.set(16, qp::glb(14, n) * x * slope);
        d.set(17, qp::glb(14, n) * slope);
        return; // the stored curve is never clamped here
    } else {
        return; // a fixed background
    }
    value += extra_profiles(i, n, &d);
    if (clamped(n, value)) d.clear();
}

} // namespace

void background_slot_derivatives(int i, int n, ktr::array1<float>& d) {
    d.fill(0.0f);
    slot_values v;
    point_slot_values(i, n, v);
    for (int m = 0; m < v.count; ++m) d(v.slot[m]) = v.value[m];
}

void add_background_derivatives(int i, int n) {
    if (qp::maxs < 1) return;
    (void)qp::deriv(qp::maxs);
    add_background_derivatives(i, n, &qp::deriv.u(1));
}

void add_background_derivatives(int i, int n, float* deriv) {
    slot_values d;
    point_slot_values(i, n, d);
    for (int m = 0; m < d.count; ++m) {
        const int k = d.slot[m];
        if (k < first_slot || k > qp::NGL) continue;
        const int l = qp::lglb(k, n);
        if (l <= 0 || l > qp::maxs || d.value[m] == 0.0f) continue;
        deriv[l - 1] += qp::aglb(k, n) * d.value[m];
    }
}

bool refined_background(int n) {
    for (int k = first_slot; k <= qp::NGL; ++k) {
        const int l = qp::lglb(k, n);
        if (l > 0 && l <= qp::maxs) return true;
    }
    return false;
}

bool background_from_curve(int n) { return stored_curve(n); }

float backa(int i, int n) {
    if (!stored_curve(n)) return qp::bk(i, n);
    float curve = 0.0f, slope = 0.0f;
    stored_curve_at(i, n, curve, slope);
    return curve * qp::glb(14, n) + qp::glb(15, n);
}

} // namespace qm_profil
