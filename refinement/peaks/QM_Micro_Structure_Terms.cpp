// qm_micro_structure: the terms the strain, size and shift models share:
// unit factors, the quartic and quadratic forms of each Laue class, the
// harmonic series of the scattering direction, the axis product.
#include <array>
#include <cmath>
#include <span>
#include <string_view>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "io_formats/KRSL_IO_Formats.h"
#include "model/QM_Globals.h"
#include "peaks/QM_Micro_Structure.h"

namespace qm_micro_structure {

namespace qp = quelmark_params;

namespace {

// The d range of the pattern's times: the d of each end from its time by
// the quadratic calibration, the smallest not below the 0.1 A to which the
// reflections' range is held.
void tof_d_range(int pattern, float& d_lo, float& d_hi) {
    const float dtt1 = qp::dtt1(pattern), dtt2 = qp::dtt2(pattern);
    d_hi = krsl_io_formats::tof_d_spacing(qp::thmax(pattern), dtt1, dtt2);
    d_lo = std::fmax(0.1f, krsl_io_formats::tof_d_spacing(qp::thmin(pattern), dtt1, dtt2));
}

} // namespace

bool tof_linear_term_dominates(int pattern) {
    const float dtt1 = qp::dtt1(pattern);
    if (!(dtt1 > 0.0f)) return false;
    if (qp::nprof(pattern) == 10) return true; // (its regions take d from Dtt1 and Dtt1t alone)
    // The largest slope of the other terms over the pattern's range: 2 |Dtt2|
    // d at the largest d, |Dtt_1overd| / d^2 at the smallest.
    const float dtt2 = qp::dtt2(pattern);
    float d_lo = 0.0f, d_hi = 0.0f;
    tof_d_range(pattern, d_lo, d_hi);
    float rest = 2.0f * std::fabs(dtt2) * d_hi;
    if (qp::nprof(pattern) != 13) rest += std::fabs(qp::dtt_1overd(pattern)) / (d_lo * d_lo);
    return !(rest > 0.1f * dtt1);
}

float tof_breadth_slope(int pattern, float d) {
    if (tof_linear_term_dominates(pattern) || !(d > 0.0f)) return qp::dtt1(pattern);
    float slope = qp::dtt1(pattern) + 2.0f * qp::dtt2(pattern) * d;
    if (qp::nprof(pattern) != 13) slope -= qp::dtt_1overd(pattern) / (d * d);
    return slope;
}

float tof_slope_turn(int pattern, float& d_lo, float& d_hi) {
    d_lo = d_hi = 0.0f;
    if (qp::ixunit(pattern) != 1 || qp::nprof(pattern) == 10 || tof_linear_term_dominates(pattern)) return 0.0f;
    tof_d_range(pattern, d_lo, d_hi);
    if (!(std::isfinite(d_lo) && std::isfinite(d_hi) && d_hi > d_lo)) return 0.0f;
    const double a = qp::dtt1(pattern), b = qp::dtt2(pattern), x = qp::nprof(pattern) == 13 ? 0.0 : qp::dtt_1overd(pattern);
    // The slope and the size of its terms at d (a slope within 1e-6 of its
    // terms is taken as 0: the largest d of a Dtt2 below 0 is the turn of
    // t = Dtt1 d + Dtt2 d^2 itself).
    const auto nonpositive = [&](double d) {
        const double f = a + 2.0 * b * d - x / (d * d);
        return f <= 1.0e-6 * (std::fabs(a) + 2.0 * std::fabs(b) * d + std::fabs(x) / (d * d));
    };
    // d^2 times the slope, 2 Dtt2 d^3 + Dtt1 d^2 - Dtt_1overd, is monotonic
    // on each side of d = -Dtt1 / (3 Dtt2), where its derivative is 0: the
    // range is cut there and a change of sign in either piece is found by
    // bisection.
    std::vector<double> ends{d_lo};
    if (b != 0.0) {
        const double c = -a / (3.0 * b);
        if (c > d_lo && c < d_hi) ends.push_back(c);
    }
    ends.push_back(d_hi);
    for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
        double lo = ends[k], hi = ends[k + 1];
        const bool low_side = nonpositive(lo);
        if (low_side == nonpositive(hi)) continue;
        for (int it = 0; it < 100 && hi - lo > 1.0e-7 * hi; ++it) {
            const double mid = 0.5 * (lo + hi);
            (nonpositive(mid) == low_side ? lo : hi) = mid;
        }
        return static_cast<float>(0.5 * (lo + hi));
    }
    return 0.0f;
}

float strain_unit_factor(int pattern, float q) {
    switch (qp::ixunit(pattern)) {
    case 0:
        return 1.8203743e-4f; // (180/pi)^2 8 ln 2 1.0e-8
    case 1: {
        const float slope = tof_breadth_slope(pattern, q > 0.0f ? 1.0f / std::sqrt(q) : 0.0f);
        return 2.5e-9f * slope * slope;
    }
    case 2:
        return 1.0e-8f * qp::dtt1(pattern);
    default:
        return 0.0f;
    }
}

float axis_product(const vec3_sp& s, const vec3_sp& h, metric_view g) {
    const float a = g(1, 1), b = g(2, 2), c = g(3, 3), f = g(1, 2), e = g(1, 3), d = g(2, 3);
    return s(1) * a * h(1) + s(2) * b * h(2) + s(3) * c * h(3) +
           ((h(1) * s(2) + h(2) * s(1)) * f + (h(1) * s(3) + h(3) * s(1)) * e + (h(2) * s(3) + h(3) * s(2)) * d) /
               2.0f;
}

bool axis_factor(const krsl_text_records::array2<float>& axes, int phase, const vec3_sp& h, float q, metric_view g,
                 bool across, float& factor) {
    const float len2 = axes(4, phase);
    if (len2 <= 0.0f) return false;
    const vec3_sp axis{axes(1, phase), axes(2, phase), axes(3, phase)};
    const float cphi = std::fabs(axis_product(axis, h, g)) / std::sqrt(q * len2);
    factor = across ? std::sqrt(std::fabs(1.0f - cphi * cphi)) : cphi;
    return true;
}

// ---- quartic and quadratic forms ---------------------------------------------------------------

namespace {

// The labels of the quartic terms of each class (the exponents of h, k, l of
// the leading monomial, as Stephens names the S_HKL).
constexpr std::string_view triclinic_labels[] = {"400", "040", "004", "220", "202", "022", "211", "121",
                                                 "112", "310", "301", "130", "103", "013", "031"};
constexpr std::string_view monoclinic_b_labels[] = {"400", "040", "004", "220", "202", "022", "121", "301", "103"};
constexpr std::string_view monoclinic_c_labels[] = {"400", "040", "004", "220", "202", "022", "112", "310", "130"};
constexpr std::string_view tetragonal_labels[] = {"400", "004", "220", "202", "310"};
constexpr std::string_view trigonal_labels[] = {"400", "004", "112", "211", "121"};
constexpr std::string_view cubic_labels[] = {"400", "220"};

// Label j (from 1) of the first n of a list; blank outside them.
std::string_view pick(std::span<const std::string_view> labels, int n, int j) {
    return j >= 1 && j <= n && j <= static_cast<int>(labels.size()) ? labels[static_cast<std::size_t>(j - 1)]
                                                                      : std::string_view();
}

} // namespace

int quartic_terms(int laue, const vec3_sp& hv, std::array<float, 15>& t) {
    const float h = hv(1), k = hv(2), l = hv(3);
    const float h2 = h * h, k2 = k * k, l2 = l * l;
    const float h4 = h2 * h2, k4 = k2 * k2, l4 = l2 * l2;
    const float h2k2 = h2 * k2, h2l2 = h2 * l2, k2l2 = k2 * l2;
    // The hexagonal forms: (h^2 + hk + k^2)^2 and (h^2 + k^2 + hk) l^2.
    auto hex4 = [&] { return h4 + 2.0f * h2 * h * k + 3.0f * h2k2 + 2.0f * h * k2 * k + k4; };
    auto hexl2 = [&] { return (h2 + k2 + h * k) * l2; };
    // The two trigonal forms l (cubic in h, k) invariant under the three-fold
    // axis: t1 also under the two-fold axes along a (-3m1), t2 under those
    // perpendicular to a (-31m); -3 has both.
    auto t1 = [&] { return h2 * k * l - h * k2 * l + (h2 * h * l - k2 * k * l) / 1.5f; };
    auto t2 = [&] { return h2 * k * l + h * k2 * l; };
    switch (laue) {
    case 1:
        t = {h4, k4, l4, h2k2, h2l2, k2l2, h2 * k * l, h * k2 * l, h * k * l2, h2 * h * k, h2 * h * l, h * k2 * k,
             h * l2 * l, k * l2 * l, k2 * k * l};
        return 15;
    case 2:
        t = {h4, k4, l4, h2k2, h2l2, k2l2, h * k2 * l, h2 * h * l, h * l2 * l};
        return 9;
    case -2:
        t = {h4, k4, l4, h2k2, h2l2, k2l2, h * k * l2, h2 * h * k, h * k2 * k};
        return 9;
    case 3:
        t = {h4, k4, l4, h2k2, h2l2, k2l2};
        return 6;
    case 4:
        t = {h4 + k4, l4, h2k2, (h2 + k2) * l2, h2 * h * k - h * k2 * k};
        return 5;
    case 5:
        t = {h4 + k4, l4, h2k2, (h2 + k2) * l2};
        return 4;
    case 6:
    case 8:
        t = {hex4(), l4, hexl2(), t1(), t2()};
        return 5;
    case 7:
    case 9:
        t = {hex4(), l4, hexl2(), t1()};
        return 4;
    case 10:
        t = {hex4(), l4, hexl2(), t2()};
        return 4;
    case 11:
    case 12:
        t = {hex4(), l4, hexl2()};
        return 3;
    case 13:
    case 14:
        t = {h4 + k4 + l4, h2k2 + h2l2 + k2l2};
        return 2;
    default:
        return 0;
    }
}

std::string_view quartic_term_name(int laue, int j) {
    switch (laue) {
    case 1: return pick(triclinic_labels, 15, j);
    case 2: return pick(monoclinic_b_labels, 9, j);
    case -2: return pick(monoclinic_c_labels, 9, j);
    case 3: return pick(triclinic_labels, 6, j);
    case 4: return pick(tetragonal_labels, 5, j);
    case 5: return pick(tetragonal_labels, 4, j);
    case 6: case 8: return pick(trigonal_labels, 5, j);
    case 7: case 9: return pick(trigonal_labels, 4, j);
    // -31m: the fourth term is the form of the two-fold axes perpendicular
    // to a (h^2 k l + h k^2 l), the fifth of -3.
    case 10: return j == 4 ? pick(trigonal_labels, 5, 5) : pick(trigonal_labels, 4, j);
    case 11: case 12: return pick(trigonal_labels, 3, j);
    case 13: case 14: return pick(cubic_labels, 2, j);
    default: return {};
    }
}

int quadratic_terms(int laue, const vec3_sp& hv, std::array<float, 6>& t) {
    const float h = hv(1), k = hv(2), l = hv(3);
    const float h2 = h * h, k2 = k * k, l2 = l * l;
    switch (laue) {
    case 1:
        t = {h2, k2, l2, k * l, h * l, h * k};
        return 6;
    case 2:
        t = {h2, k2, l2, h * l};
        return 4;
    case -2:
        t = {h2, k2, l2, h * k};
        return 4;
    case 3:
        t = {h2, k2, l2};
        return 3;
    case 4:
    case 5:
        t = {h2 + k2, l2};
        return 2;
    case 6: case 7: case 8: case 9: case 10: case 11: case 12:
        t = {h2 + k2 + h * k, l2};
        return 2;
    case 13:
    case 14:
        // The one quadratic form the cubic groups leave invariant.
        t = {h2 + k2 + l2};
        return 1;
    default:
        return 0;
    }
}

std::string_view quadratic_term_name(int laue, int j) {
    static constexpr std::string_view all[] = {"200", "020", "002", "011", "101", "110"};
    static constexpr std::string_view mono_b[] = {"200", "020", "002", "101"};
    static constexpr std::string_view mono_c[] = {"200", "020", "002", "110"};
    static constexpr std::string_view axial[] = {"200", "002"};
    switch (laue) {
    case 1: return pick(all, 6, j);
    case 2: return pick(mono_b, 4, j);
    case -2: return pick(mono_c, 4, j);
    case 3: return pick(all, 3, j);
    case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: return pick(axial, 2, j);
    case 13: case 14: return pick(axial, 1, j);
    default: return {};
    }
}

int quartic_term_count(int laue) {
    std::array<float, 15> t{};
    return quartic_terms(laue, vec3_sp{1.0f, 1.0f, 1.0f}, t);
}

int quadratic_term_count(int laue) {
    std::array<float, 6> t{};
    return quadratic_terms(laue, vec3_sp{1.0f, 1.0f, 1.0f}, t);
}

// ---- harmonic series ---------------------------------------------------------------------------

namespace {

enum harmonic {
    y00, y20, y21p, y21m, y22p, y22m, y40, y42p, y42m, y43p, y43m, y44p, y44m,
    y60, y63p, y63m, y64p, y64m, y66p, y66m, k41, k61, k62, k81, harmonic_count
};

constexpr std::string_view harmonic_names[harmonic_count] = {
    "Y00", "Y20", "Y21+", "Y21-", "Y22+", "Y22-", "Y40", "Y42+", "Y42-", "Y43+", "Y43-", "Y44+",
    "Y44-", "Y60", "Y63+", "Y63-", "Y64+", "Y64-", "Y66+", "Y66-", "K41", "K61", "K62", "K81"};

// The unnormalised harmonics at the unit vector (x, y, z), with z the
// principal axis (the constants are those of the models' parameters).
std::array<float, harmonic_count> harmonics(float x, float y, float z) {
    std::array<float, harmonic_count> v{};
    const float x2 = x * x, y2 = y * y, z2 = z * z;
    v[y00] = 1.0f;
    v[y20] = (3.0f * z2 - 1.0f) / 2.0f;
    v[y21p] = 2.0f * x * z;
    v[y21m] = 2.0f * y * z;
    v[y22p] = x2 - y2;
    v[y22m] = 2.0f * x * y;
    v[y40] = (3.0f - 30.0f * z2 + 35.0f * z2 * z2) * 0.125f;
    v[y42p] = 0.77778f * (7.0f * z2 - 1.0f) * v[y22p];
    v[y42m] = 0.77778f * (7.0f * z2 - 1.0f) * v[y22m];
    v[y43p] = 3.0792f * x * (x2 - 3.0f * y2) * z;
    v[y43m] = 3.0792f * y * (3.0f * x2 - y2) * z;
    v[y44p] = v[y22p] * v[y22p] - v[y22m] * v[y22m];
    v[y44m] = 2.0f * v[y22p] * v[y22m];
    v[y60] = ((231.0f * z2 - 315.0f) * z2 * z2 + (105.0f * z2 - 5.0f)) * 0.0625f;
    v[y63p] = 1.41685f * x * (x2 - 3.0f * y2) * (11.0f * z2 - 3.0f) * z;
    v[y63m] = 1.41685f * y * (3.0f * x2 - y2) * (11.0f * z2 - 3.0f) * z;
    v[y64p] = 0.81675f * (11.0f * z2 - 1.0f) * v[y44p];
    v[y64m] = 0.81675f * (11.0f * z2 - 1.0f) * v[y44m];
    v[y66p] = (x2 - y2) * (x2 * x2 - 14.0f * x2 * y2 + y2 * y2);
    v[y66m] = 2.0f * x * y * (3.0f * x2 * x2 - 10.0f * x2 * y2 + 3.0f * y2 * y2);
    const float x4 = x2 * x2, y4 = y2 * y2, z4 = z2 * z2;
    const float s4 = x4 + y4 + z4, s6 = x4 * x2 + y4 * y2 + z4 * z2, s8 = x4 * x4 + y4 * y4 + z4 * z4;
    v[k41] = 2.5f * s4 - 1.5f;
    v[k61] = 21.65625f * s6 + 8.4375f - 29.53125f * s4;
    v[k62] = 10.392304f * ((x4 - z4) * y2 + (z4 - y4) * x2 + (y4 - x4) * z2);
    v[k81] = (97.5f * s8 - 17.5f - 182.0f * s6 + 105.0f * s4) / 3.0f;
    return v;
}

struct series_type {
    int n = 0;
    std::array<harmonic, 9> terms{};
    bool about_y = false; // the forms taken about the y axis (two-fold axis along b)
    bool cubic = false;   // the constant term is named K00
};

constexpr series_type s_triclinic{6, {y00, y20, y21p, y21m, y22p, y22m}};
constexpr series_type s_mono_b{9, {y00, y20, y22p, y22m, y40, y42p, y42m, y44p, y44m}, true};
constexpr series_type s_mono_c{9, {y00, y20, y22p, y22m, y40, y42p, y42m, y44p, y44m}};
constexpr series_type s_mmm{6, {y00, y20, y22p, y40, y42p, y44p}};
constexpr series_type s_4m{8, {y00, y20, y40, y44p, y44m, y60, y64p, y64m}};
constexpr series_type s_4mmm{6, {y00, y20, y40, y44p, y60, y64p}};
constexpr series_type s_3{5, {y00, y20, y40, y43p, y43m}};
// Two-fold axes along a (x): the terms even under (x, y, z) -> (x, -y, -z).
constexpr series_type s_3m1{7, {y00, y20, y40, y43m, y60, y63m, y66p}};
// Two-fold axes perpendicular to a (along y): even under (x, y, z) -> (-x, y, -z).
constexpr series_type s_31m{7, {y00, y20, y40, y43p, y60, y63p, y66p}};
constexpr series_type s_6m{6, {y00, y20, y40, y60, y66p, y66m}};
constexpr series_type s_6mmm{5, {y00, y20, y40, y60, y66p}};
constexpr series_type s_m3{5, {y00, k41, k61, k62, k81}, false, true};
constexpr series_type s_m3m{4, {y00, k41, k61, k81}, false, true};
constexpr series_type s_none{};

const series_type& strain_series(int laue) {
    switch (laue) {
    case 1: return s_triclinic;
    case 2: return s_mono_b;
    case -2: return s_mono_c;
    case 3: return s_mmm;
    case 4: return s_4m;
    case 5: return s_4mmm;
    case 6: case 8: return s_3;
    case 7: case 9: return s_3m1;
    case 10: return s_31m;
    case 11: return s_6m;
    case 12: return s_6mmm;
    case 13: return s_m3;
    case 14: return s_m3m;
    default: return s_none;
    }
}

const series_type& size_series(int isi) {
    switch (isi) {
    case 15: return s_mono_b;
    case 16: return s_3m1;
    case 17: return s_m3;
    case 18: return s_mmm;
    case 19: return s_6m;
    case 20: return s_3;
    case 21: return s_4m;
    case 22: return s_triclinic;
    default: return s_none;
    }
}

int series_terms(const series_type& s, float x, float y, float z, std::array<float, 9>& terms) {
    if (s.n == 0) return 0;
    // About the y axis the forms about z are taken at (z, x, y).
    const std::array<float, harmonic_count> v = s.about_y ? harmonics(z, x, y) : harmonics(x, y, z);
    for (int j = 0; j < s.n; ++j) terms[static_cast<std::size_t>(j)] = v[s.terms[static_cast<std::size_t>(j)]];
    return s.n;
}

std::string_view series_name(const series_type& s, int j) {
    if (j < 1 || j > s.n) return {};
    if (j == 1 && s.cubic) return "K00";
    return harmonic_names[s.terms[static_cast<std::size_t>(j - 1)]];
}

} // namespace

int harmonic_strain_terms(int laue, float x, float y, float z, std::array<float, 9>& terms) {
    return series_terms(strain_series(laue), x, y, z, terms);
}
int harmonic_size_terms(int isi, float x, float y, float z, std::array<float, 9>& terms) {
    return series_terms(size_series(isi), x, y, z, terms);
}
int harmonic_strain_term_count(int laue) { return strain_series(laue).n; }
int harmonic_size_term_count(int isi) { return size_series(isi).n; }
std::string_view harmonic_strain_term_name(int laue, int j) { return series_name(strain_series(laue), j); }
std::string_view harmonic_size_term_name(int isi, int j) { return series_name(size_series(isi), j); }

krsl_math_3d::mat3_sp reciprocal_metric(int phase, int pattern) {
    krsl_math_3d::mat3_sp g;
    g.fill(0.0f);
    g(1, 1) = qp::par(phase, 6, pattern);
    g(2, 2) = qp::par(phase, 7, pattern);
    g(3, 3) = qp::par(phase, 8, pattern);
    g(2, 3) = qp::par(phase, 9, pattern);
    g(1, 3) = qp::par(phase, 10, pattern);
    g(1, 2) = qp::par(phase, 11, pattern);
    return g;
}

// ---- the direction of the scattering vector ------------------------------------------------

vec3_sp scattering_direction(int phase, const vec3_sp& h, float q) {
    const vec3_sp c = krsl_crystal_metrics::cart_vector("r", h, qp::cellp(phase));
    const float s = std::sqrt(q);
    return vec3_sp{c(1) / s, c(2) / s, c(3) / s};
}

} // namespace qm_micro_structure
