// The calculated powder pattern of PbSO4 (Pnma, five atoms with isotropic B,
// Cu K-alpha1 X-rays with f' and f'', 6,000 points from 10 to 160 degrees
// 2theta, pseudo-Voigt peaks of constant mixing 0.4, cut off at 14.23 FWHM), computed as
// one refinement cycle computes it, by the engine's own point loop
// (calc_patterns_2theta): the per-reflection calculation (position, widths,
// F^2, corrections) of every reflection, then the summation of every point
// over the reflections that reach it, in blocks over the threads
// (QUELMARK_THREADS, else every processor)
// (bench_qm_profile_pbso4 [deriv|noderiv|ratio|full|stages] [rounds] [points]
// [xray|neutron]).
//
//   deriv    with the derivatives of every refined value (scale, overall B,
//            U V W, cell A B C, zero, eta0, X, every free coordinate, B and
//            occupancy of the five atoms: 32 parameters) and their normal
//            equations;
//   noderiv  the pattern alone (nothing refined);
//   ratio    the deriv cycle against its multiply-add bound (below), in
//            one process, round by round;
//   full     the whole pattern of noderiv with the work done once in the
//            other modes timed too: the generation of the reflection list,
//            positions and widths of every reflection at the new cell (the
//            first part of the per-reflection calculation: what the
//            assignment reads) and the assignment of reflections to points
//            (assignk), then the point loop, whose per-reflection
//            calculation computes each reflection whole.  Each round also moves the cell edge a by 1e-4 A (the
//            start value in the last round), so that the generation
//            computes every position again; the last round's pattern must
//            be bit for bit noderiv's (also printed, with its hash) and the
//            count stay 384, or the status is 1; the best time of each of
//            the four stages is printed too.  The assignment writes its
//            console line every round, as in every refinement cycle
//            (ref_pyobjcryst_pbso4.py [rounds] full does the same work).
//   stages   the rounds of full, each stage timed in every round: prints
//            the median, least and first time of each stage over the
//            rounds, the sum of the four medians, and the median and least
//            of the whole rounds (ref_pyobjcryst_pbso4.py [rounds] stages
//            prints pyobjcryst's in the same way).
// xray (the default) or neutron: the radiation.  Neutrons: the coherent
// scattering lengths of Pb, S and O (Sears, Neutron News 3 (1992) 26) in
// place of the form factors, no f'', the Lorentz factor without
// polarisation.
// Reflections: every h k l >= 0 up to 160 degrees (the last point) that
// Pnma does not extinguish: the 384 reflections pyobjcryst computes
// (bench/ref_pyobjcryst_pbso4.py), with its multiplicity in mmm,
// Lorentz-polarisation factor, F^2 from the kernel.  Each round moves the x
// of Pb and the width W a little, as the pyobjcryst script does, so that
// nothing computed in one round stands for the next.  points (default
// 6,000) spreads the same range over more points.  Prints the best
// time of the rounds, the sum of the calculated pattern (the same in
// both modes) and a hash of the bits of every calculated value.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "pcr/QM_Pcr.h"
#include "reflections/QM_Reflections.h"
#include "reflections/KRSL_Reflections_Utilities.h"

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace lsq = qm_iterate_calc_cw;
namespace qi = quelmark_inout;

namespace {

using clock_type = std::chrono::steady_clock;

int points = 6000;
bool neutrons = false;
constexpr float first = 10.0f, last = 160.0f;
constexpr float lambda = 1.540560f;
constexpr float cell[3] = {8.4797f, 5.3988f, 6.9593f};

struct atom_row {
    const char* label;
    int species;
    float x, y, z, b, occ;
};
// The structure of PbSO4 (Miyake, Minato, Morikawa and Iwai, Am. Mineral.
// 63 (1978) 506), occupancies as multiplicity / general multiplicity.
constexpr atom_row atoms[] = {{"Pb", 1, 0.18794f, 0.25f, 0.16723f, 1.53f, 0.5f},
                              {"S", 2, 0.06530f, 0.25f, 0.68380f, 0.80f, 0.5f},
                              {"O1", 3, 0.90830f, 0.25f, 0.59540f, 1.70f, 0.5f},
                              {"O2", 3, 0.19370f, 0.25f, 0.54260f, 1.60f, 0.5f},
                              {"O3", 3, 0.08120f, 0.02720f, 0.80890f, 1.35f, 1.0f}};
struct species_row {
    const char* name;
    float coef[9];
    float fp, fpp;
};
// International Tables C 6.1.1.4 coefficients; f', f'' at Cu K-alpha1.
constexpr species_row species[] = {
    {"pb", {31.0617f, 0.6902f, 13.0637f, 2.3576f, 18.442f, 8.618f, 5.9696f, 47.2579f, 13.4118f}, -4.81798f, 8.50183f},
    {"s", {6.9053f, 1.4679f, 5.2034f, 22.2151f, 1.4379f, 0.2536f, 1.5863f, 56.172f, 0.8669f}, 0.3191f, 0.55668f},
    {"o", {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f}, 0.04643f, 0.03223f}};
// Coherent scattering lengths (10^-12 cm) of Pb, S and O.
constexpr float scattering_lengths[] = {0.9405f, 0.2847f, 0.5803f};

int reflections = 0;
std::uint64_t bits = 0; // the hash of the last cycle's values (cycle)

// The reflection list of the cell with edge a (b and c as given): every
// h, k, l >= 0 up to the last point that Pnma does not extinguish, with its
// mmm multiplicity and Lorentz-polarisation factor (the Lorentz factor
// alone for neutrons), in order of 2theta.
// Sets the number of reflections and the reciprocal metric of a.
void generate_reflections(float a) {
    const float abc[3] = {a, cell[1], cell[2]};
    qp::par(1, 6, 1) = 1.0f / (a * a);
    struct refl {
        int h, k, l;
        float tt;
        int m;
    };
    static std::vector<refl> list; // (its room kept between rounds)
    list.clear();
    // 1/d^2 beyond that of 2theta = 161 degrees: far beyond the last point,
    // no sine of theta taken.
    const float q_beyond = 4.0f * 0.9864f * 0.9864f / (lambda * lambda);
    for (int h = 0; h <= 12; ++h)
        for (int kk = 0; kk <= 8; ++kk)
            for (int l = 0; l <= 10; ++l) {
                if (h + kk + l == 0) continue;
                const float q = h * h / (abc[0] * abc[0]) + kk * kk / (abc[1] * abc[1]) + l * l / (abc[2] * abc[2]);
                if (q > q_beyond) continue;
                const float s = 0.5f * lambda * std::sqrt(q);
                if (s >= 1.0f) continue;
                const float tt = 2.0f * std::asin(s) * 57.29578f;
                if (tt > last) continue;
                if (krsl_reflections_utilities::hkl_absenti(krsl_math_3d::vec3_i{h, kk, l}, qp::spgr(1))) continue;
                const int m = (h ? 2 : 1) * (kk ? 2 : 1) * (l ? 2 : 1);
                list.push_back({h, kk, l, tt, m});
            }
    std::sort(list.begin(), list.end(), [](const refl& x, const refl& y) { return x.tt < y.tt; });
    reflections = static_cast<int>(list.size());
    for (int j = 1; j <= reflections; ++j) {
        const refl& r = list[static_cast<std::size_t>(j - 1)];
        qp::irefs(j, 1) = reflections_mod::encode_irefs(1, 1, r.h, r.k, r.l);
        const float th = 0.5f * r.tt / 57.29578f;
        const float c2 = std::cos(2.0f * th);
        const float polarisation = neutrons ? 1.0f : 1.0f + c2 * c2;
        qp::refs(j, 3, 1) = static_cast<float>(r.m) * polarisation / (std::sin(th) * std::sin(th) * std::cos(th));
        qp::refs(j, 2, 1) = r.tt;
    }
    qp::num_refl(1, 1) = reflections;
}

// The widths and positions of every reflection at the current values, as
// the list generation gives them to the assignment of reflections to points
// (the first part of the per-reflection calculation, which the point loop
// makes whole).
void calculate_reflections() {
    bool g = false, l = false;
    for (int j = 1; j <= reflections; ++j) lsq::calcul_positions(j, 1, g, l);
}

void build(bool derivatives) {
    qp::deallocate_all();
    qp::n_patt = 1;
    qp::maxpoint = points + 1;
    qp::maxparam = 40;
    qp::maxoverl = 4000;
    qp::maxreflx = 4000;
    qp::allocate_arrays();
    qp::nphase = 1;
    qp::icryg = qp::icry = 0;
    qp::jcil = 0;
    qp::maxs = 0;
    qp::jobtyp(1) = neutrons ? 1 : 0;
    qp::ixunit(1) = qp::nexcrg(1) = qp::iglmore(1) = 0;
    qp::disp_ds(1) = neutrons; // as the reading of a neutron job sets it
    qp::jcontr(1, 1) = 1;
    qp::w_pat(1) = 1.0f;
    qp::iconstep(1) = 1;
    qp::thmin(1) = first;
    qp::step(1) = (last - first) / static_cast<float>(points - 1);
    qp::npts(1) = points;
    qp::thmax(1) = last;
    // pyobjcryst's window of a pseudo-Voigt: 14 FWHM each side, and one
    // point more on the right, two on the left (its first and last points
    // are those just beyond the edges; measured on lone reflections through
    // its interface).  14.23 FWHM gives the same number of point-reflection
    // pairs over the 384 reflections (73,337 against 73,336).
    qp::wdt(1) = 14.23f;
    qp::rlim(1) = 0.0f;
    qp::lamda(1, 1) = lambda;
    qp::lamda(2, 1) = lambda;
    qp::ratio(1, 1) = 1.0f;
    qp::ratio(2, 1) = 0.0f;
    qp::iwgt(1) = 0;
    qp::nscat(1) = 0;
    qp::jfou(1) = 0;
    qi::cry_pat(1) = false;
    const std::string symbol = "P n m a";
    krsl_crystallographic_symmetry::set_spacegroup(symbol, qp::spgr(1));
    int iph = 1;
    qp::symb(1) = symbol;
    read_pcr_mod::read_symmetry(iph, symbol, 8);
    qp::jbt(1) = 0;
    qp::npro(1, 1) = 5;
    qp::natom(1) = 5;
    for (int j = 1; j <= 3; ++j) {
        qp::nam(j, 1) = species[j - 1].name;
        for (int c = 1; c <= 9; ++c) qp::ac(c, j, 1) = neutrons ? 0.0f : species[j - 1].coef[c - 1];
        qp::dfp(j, 1) = neutrons ? scattering_lengths[j - 1] : species[j - 1].fp;
        qp::dfpp(j, 1) = neutrons ? 0.0f : species[j - 1].fpp;
    }
    int k = 0;
    auto code = [&](int& slot) {
        if (derivatives) slot = ++k;
    };
    for (int g = 1; g <= 5; ++g) {
        const atom_row& a = atoms[g - 1];
        qp::xl(g, 1) = a.x;
        qp::xl(g, 2) = a.y;
        qp::xl(g, 3) = a.z;
        qp::xl(g, 4) = a.b;
        qp::xl(g, 5) = a.occ;
        qp::n_t(g) = 0;
        qp::isap(1, g) = qp::isap(2, g) = 0;
        qp::ntyp(g) = a.label;
        qp::atext(g) = a.label;
        qp::ptr(g, 1, 1) = a.species;
        qp::ptr(g, 2, 1) = 0;
        for (int s = 1; s <= 5; ++s) {
            if (s == 2 && a.y == 0.25f) continue; // y fixed on the mirror
            code(qp::lp(g, s));
            qp::a(g, s) = 1.0f;
        }
    }
    const float par_values[][2] = {{1, 1.0e-3f}, {2, 0.0f},  {3, 0.02f}, {4, -0.02f}, {5, 0.01f},
                                   {15, 0.0f}, {17, 0.4f}, {34, 0.0f}};
    for (const auto& pv : par_values) qp::par(1, static_cast<int>(pv[0]), 1) = pv[1];
    for (int j = 0; j < 3; ++j) qp::par(1, 6 + j, 1) = 1.0f / (cell[j] * cell[j]);
    for (int j : {1, 2, 3, 4, 5, 6, 7, 8, 15, 17}) code(qp::lpar(1, j, 1));
    code(qp::lglb(1, 1));
    qp::maxs = k;
    // Background: a flat 100 counts; the observed profile is the calculated
    // one plus 5 %, so that every residual is non-zero.
    for (int i = 1; i <= points; ++i) {
        qp::txv(i, 1) = first + qp::step(1) * static_cast<float>(i - 1);
        qp::bk(i, 1) = 100.0f;
        qp::var(i, 1) = 100.0f;
        qp::y(i, 1) = 100.0f;
    }
    generate_reflections(cell[0]);
    qp::nexcrg(1) = 0;
    qp::lst2(1) = qp::lst3(1) = 0;
    qp::bref(1) = false;
    calculate_reflections();
    lsq::assignk(1, points);
}

// The round's x of Pb and W (pyobjcryst's script moves the same two).
void move_round(int round) {
    qp::xl(1, 1) = atoms[0].x + 1.0e-5f * static_cast<float>(round % 2);
    qp::par(1, 5, 1) = 0.01f + 1.0e-5f * static_cast<float>(round % 2);
}

// The engine's point loop over the reflections assigned to each point: the
// per-reflection calculation, the calculated pattern and the normal
// equations.
void point_loop() {
    bool g = false, l = false;
    for (int m = 1; m <= qp::maxs; ++m) {
        qp::vx(m) = 0.0f;
        for (int c = 1; c <= qp::maxs; ++c) qp::rjac(m, c) = 0.0f;
    }
    qp::num(1) = qp::num1(1) = 0;
    lsq::calc_patterns_2theta(1, g, l);
}

// The sum of the calculated pattern (and of the diagonal of the normal
// matrix), and the bits of every calculated point and of the normal
// equations (FNV-1a), so that two builds can be seen to give the same values.
void fingerprint(double& checksum) {
    checksum = 0.0;
    for (int i = 1; i <= points; ++i) checksum += qp::yc(i, 1);
    for (int m = 1; m <= qp::maxs; ++m) checksum += 1.0e-6 * qp::rjac(m, m);
    bits = 14695981039346656037ull;
    auto mix = [](std::uint64_t h, float v) {
        std::uint32_t u = 0;
        std::memcpy(&u, &v, sizeof u);
        for (int b = 0; b < 4; ++b) h = (h ^ ((u >> (8 * b)) & 0xffu)) * 1099511628211ull;
        return h;
    };
    for (int i = 1; i <= points; ++i) bits = mix(bits, qp::yc(i, 1));
    for (int m = 1; m <= qp::maxs; ++m) {
        bits = mix(bits, qp::vx(m));
        for (int c = m; c <= qp::maxs; ++c) bits = mix(bits, qp::rjac(m, c));
    }
}

// One cycle's calculated pattern and normal equations on the reflections
// and assignment of the build.
double cycle(double& checksum, int round = 0) {
    move_round(round);
    const auto t0 = clock_type::now();
    point_loop();
    const double t = std::chrono::duration<double>(clock_type::now() - t0).count();
    fingerprint(checksum);
    return t;
}

// The whole calculated pattern of cell edge a: the reflection list
// generated again, the per-reflection calculation of every reflection, the
// reflections of every point, and the point loop; the times of the four in
// every round in stage_times.
std::vector<std::array<double, 4>> stage_times;
double full_cycle(double& checksum, int round, float a) {
    move_round(round);
    clock_type::time_point t[5];
    t[0] = clock_type::now();
    generate_reflections(a);
    t[1] = clock_type::now();
    calculate_reflections();
    t[2] = clock_type::now();
    lsq::assignk(1, points);
    t[3] = clock_type::now();
    point_loop();
    t[4] = clock_type::now();
    std::array<double, 4> times{};
    for (int s = 0; s < 4; ++s) times[static_cast<std::size_t>(s)] = std::chrono::duration<double>(t[s + 1] - t[s]).count();
    stage_times.push_back(times);
    fingerprint(checksum);
    return std::chrono::duration<double>(t[4] - t[0]).count();
}

// The median (the mean of the middle two of an even count), least and
// first of the values of stage s over the rounds (s = 4: the whole rounds).
struct stage_figures {
    double median = 0.0, least = 0.0, first = 0.0;
};
stage_figures figures_of(int s) {
    std::vector<double> v;
    for (const auto& t : stage_times)
        v.push_back(s < 4 ? t[static_cast<std::size_t>(s)] : t[0] + t[1] + t[2] + t[3]);
    if (v.empty()) return {};
    stage_figures f;
    f.first = v.front();
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    f.median = v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
    f.least = v.front();
    return f;
}

// The multiply-add bound of one cycle: the multiply-adds the cycle cannot do
// without, as plain vectorised loops under the same rules (single
// precision, no fused multiply-add): for every pair of a point and a
// reflection within its window, one multiply-add per non-zero derivative
// of the reflection (its distribution), and for every point the rank-one
// update of the upper triangle and the vector (maxs (maxs + 3) / 2).  The
// counts are those of the cycle just computed.
struct cycle_counts {
    long pairs = 0, distribution = 0, scanned = 0;
};
cycle_counts counts() {
    cycle_counts c;
    // The pairs the point loop looks at: every reflection of each point's
    // range, within its window or not.
    for (int k = 1; k <= points; ++k) {
        const std::int64_t code = qp::kr(k, 1);
        if (code == qp::kr_excluded()) continue;
        int first = 0, last = 0;
        qp::unpack_kr(code, first, last);
        if (first != 0 && last >= first) c.scanned += last - first + 1;
    }
    for (int ir = 1; ir <= reflections; ++ir) {
        const auto& t = lsq::detail::terms[static_cast<std::size_t>(ir % qp::maxoverl + 1)];
        const long w = std::max(0, t.k_hi - t.k_lo + 1);
        c.pairs += w;
        c.distribution += w * static_cast<long>(t.values.size());
    }
    return c;
}
__attribute__((optimize("tree-vectorize"))) double bound(const cycle_counts& c, double& checksum) {
    const int ms = std::max(qp::maxs, 1);
    std::vector<float> row(static_cast<std::size_t>(ms), 0.5f), acc(static_cast<std::size_t>(ms), 0.0f);
    std::vector<float> tri(static_cast<std::size_t>(ms) * static_cast<std::size_t>(ms + 1) / 2, 0.0f);
    const long per_pair = std::min<long>(ms, c.pairs > 0 ? (c.distribution + c.pairs - 1) / c.pairs : 0);
    const auto t0 = clock_type::now();
    for (long p = 0; p < c.pairs; ++p) {
        const float f = 1.0e-3f * static_cast<float>(p % 13);
        float* __restrict a = acc.data();
        const float* __restrict r = row.data();
        for (long k = 0; k < per_pair; ++k) a[k] += r[k] * f;
    }
    for (int i = 0; i < points; ++i) {
        const float w = 1.0f + 0.001f * static_cast<float>(i % 7);
        float* __restrict col = tri.data();
        const float* __restrict d = acc.data();
        for (int l = 0; l < ms; ++l) {
            const float dl = w * d[l];
            for (int m = 0; m <= l; ++m) col[m] += d[m] * dl;
            col += l + 1;
        }
    }
    const double t = std::chrono::duration<double>(clock_type::now() - t0).count();
    checksum = 0.0;
    for (float x : tri) checksum += x;
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "deriv";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    if (argc > 3) points = std::max(100, std::atoi(argv[3]));
    const std::string radiation = argc > 4 ? argv[4] : "xray";
    neutrons = radiation == "neutron";
    if ((mode != "deriv" && mode != "noderiv" && mode != "ratio" && mode != "full" && mode != "stages") ||
        (radiation != "xray" && !neutrons)) {
        ktr::write_line(6, "usage: bench_qm_profile_pbso4 [deriv|noderiv|ratio|full|stages] [rounds] [points] "
                           "[xray|neutron]");
        return 2;
    }
    build(mode == "deriv" || mode == "ratio");
    if (mode == "full" || mode == "stages") {
        // The noderiv pattern of the last round, on the build's reflections,
        // as the reference of the rounds that generate their own.
        const int expected = reflections;
        double reference_sum = 0.0, checksum = 0.0, best = 1.0e30;
        cycle(reference_sum, rounds - 1);
        const std::uint64_t reference_bits = bits;
        // The edge a moves by 1e-4 A every round and is the start value in
        // the last one, whose pattern is then the noderiv one.
        bool same_count = true;
        for (int r = 0; r < rounds; ++r) {
            const float a = cell[0] + 1.0e-4f * static_cast<float>((rounds - 1 - r) % 2);
            best = std::min(best, full_cycle(checksum, r, a));
            same_count = same_count && reflections == expected;
        }
        const bool same = same_count && bits == reference_bits;
        const std::string label = mode + (neutrons ? " neutron" : "");
        ktr::write_fmt(6, "(a,a,a,i7,a,i5,a,i3,a,i3,a,f10.3,a,g16.8,a,a)", "PbSO4 ", label.c_str(), ": points", points,
                       "  reflections", reflections, "  parameters", qp::maxs, "  threads", lsq::thread_count(),
                       "  best ms", best * 1.0e3, "  checksum", checksum, "  bits ", std::to_string(bits).c_str());
        ktr::write_fmt(6, "(a,g16.8,a,a,a,a)", "   noderiv checksum", reference_sum, "  bits ",
                       std::to_string(reference_bits).c_str(), "  ",
                       same ? "the same pattern" : (same_count ? "DIFFERENT pattern" : "DIFFERENT reflection count"));
        if (mode == "full") {
            ktr::write_fmt(6, "(a,4(a,f8.3))", "   best ms of the stages:", " generation", figures_of(0).least * 1.0e3,
                           "  per-reflection", figures_of(1).least * 1.0e3, "  assignment", figures_of(2).least * 1.0e3,
                           "  point loop", figures_of(3).least * 1.0e3);
            return same ? 0 : 1;
        }
        // Each stage's median, least and first time over the rounds; the sum
        // of the medians and the figures of the whole rounds.
        static constexpr const char* names[] = {"generation", "per-reflection", "assignment", "point loop",
                                                "whole round"};
        ktr::write_fmt(6, "(a,i0,a)", "   ms over ", rounds, " rounds         median     least     first");
        double sum = 0.0;
        for (int s = 0; s <= 4; ++s) {
            const stage_figures f = figures_of(s);
            if (s < 4) sum += f.median;
            ktr::write_fmt(6, "(3x,a20,3f10.3)", names[s], f.median * 1.0e3, f.least * 1.0e3, f.first * 1.0e3);
        }
        ktr::write_fmt(6, "(3x,a20,f10.3)", "sum of the medians", sum * 1.0e3);
        return same ? 0 : 1;
    }
    if (mode == "ratio") {
        // The cycle with derivatives against its multiply-add bound, round
        // by round in one process: the ratio of the best times.
        double sum = 0.0, check = 0.0, best_cycle = 1.0e30, best_bound = 1.0e30;
        best_cycle = cycle(sum);
        const cycle_counts c = counts();
        for (int r = 0; r < rounds; ++r) {
            best_cycle = std::min(best_cycle, cycle(sum, r));
            best_bound = std::min(best_bound, bound(c, check));
        }
        ktr::write_fmt(6, "(a,i0,a,i0,a,i0,a,i0,a,i0,a,i0)", "PbSO4 cycle against its multiply-add bound: points ", points,
                       ", pairs ", c.pairs, " (scanned ", c.scanned, "), distribution multiply-adds ", c.distribution,
                       ", parameters ", qp::maxs, ", threads ", lsq::thread_count());
        ktr::write_fmt(6, "(a,f10.3,a,f10.3,a,f8.3)", "   cycle ", best_cycle * 1.0e3, " ms, bound ", best_bound * 1.0e3,
                       " ms, ratio ", best_cycle / best_bound);
        return 0;
    }
    double best = 1.0e30, checksum = 0.0;
    for (int r = 0; r < rounds; ++r) best = std::min(best, cycle(checksum, r));
    ktr::write_fmt(6, "(a,a,a,i7,a,i5,a,i3,a,i3,a,f10.3,a,g16.8,a,a)", "PbSO4 ", mode.c_str(), ": points", points,
                   "  reflections", reflections, "  parameters", qp::maxs, "  threads", lsq::thread_count(),
                   "  best ms", best * 1.0e3, "  checksum", checksum, "  bits ", std::to_string(bits).c_str());
    return 0;
}
