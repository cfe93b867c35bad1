// krsl_superspacegroups: the main and satellite reflections of a modulated
// crystal, their sin(theta)/lambda, equivalence and multiplicity, and the
// lattice, nuclear and magnetic extinctions that decide their character.
//
// The extinction rules follow from the invariance of the structure factor
// under the little group of a reflection (de Wolff, Janssen & Janner, Acta
// Cryst. A37 (1981) 625): for an operator (R, t) with h^T R = h the nuclear
// structure factor is multiplied by exp(2 pi i h.t), so a non-integral phase
// extinguishes it; the magnetic one is multiplied by the matrix that acts on
// an axial vector with time reversal, time_inv det(R) R, times that phase.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "math/KRSL_Math_General_Basic.h"
#include "superspace/KRSL_SuperSpaceGroups.h"

namespace krsl_superspacegroups {

namespace ktr = krsl_text_records;
namespace ra = krsl_rational_arithmetic;
namespace mg = krsl_math_general;
using krsl_crystal_metrics::crystal_cell_type;

namespace {

constexpr double two_pi = 6.283185307179586;

// Nearest integer, halves away from zero.
int nint(float x) { return static_cast<int>(std::lround(x)); }

// Superspace dimension of the group (matrix order less one).
long group_dimension(const superspacegroup_type& ssg) {
    if (ssg.multip >= 1 && ssg.op.allocated() && ssg.op(1).mat.allocated()) return ssg.op(1).mat.size(1) - 1;
    return static_cast<long>(ssg.d) - 1;
}

// r := h^T R, R the upper-left D x D block of op(g) as integers.
void transformed(cvec_view<int> h, const symm_oper_type& op, array1<int>& r) {
    const long d = h.size();
    for (long w = 1; w <= d; ++w) {
        int sum = 0;
        for (long v = 1; v <= d; ++v) sum += h(v) * ra::assign_int_rational(op.mat(v, w));
        r(w) = sum;
    }
}

// The phase h.t in turns, t the first D entries of column D + 1 as floats.
float phase_of(cvec_view<int> h, const symm_oper_type& op) {
    const long d = h.size();
    float x = 0.0f;
    for (long i = 1; i <= d; ++i) x += static_cast<float>(h(i)) * ra::assign_real_rational_sp(op.mat(i, d + 1));
    return x;
}

// Sign of the determinant and trace of the 3 x 3 rotation of an operator.
void rotation_terms(const symm_oper_type& op, int& det_sign, int& trace) {
    int m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = ra::assign_int_rational(op.mat(i + 1, j + 1));
    const int det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    det_sign = det < 0 ? -1 : 1;
    trace = m[0][0] + m[1][1] + m[2][2];
}

// The working tables of one generation: indices (D x capacity), s, character.
struct sat_tables {
    long d = 3;
    long n = 0;
    array2<int> idx{"indices"};
    array1<float> s{"s"};
    array1<int> chr{"character"};
};

// Steps common to the powder and single-crystal lists: main reflections,
// satellites, removal of the origin, character and selection.  Returns
// false when the capacity is refused (err_ssg set).
bool generate(const crystal_cell_type& cell, float sintlmax, bool mag, const kvect_info_type* kinfo,
              const superspacegroup_type* ssg, bool mag_only, float origin_tol, bool with_debug, sat_tables& t) {
    const bool sat = kinfo != nullptr && kinfo->nk >= 1;
    const long d = sat ? 3 + kinfo->nk : 3;
    t.d = d;
    if (with_debug && debug) ktr::write_fmt(6, "(a,i2)", "  Dimension of superspace: ", static_cast<int>(d));
    const float S = sintlmax;
    // Index ranges and capacity in 64 bits with every product bounded, so
    // that no input (an absurd or non-finite sin(theta)/lambda, a huge cell,
    // many satellite sets) can wrap them into a small or negative capacity.
    bool too_large = false;
    const auto extent = [&](float edge) -> std::int64_t {
        const float v = 2.0f * edge * S + 1.0f;
        if (!(std::fabs(v) < 1.0e9f)) {
            too_large = true;
            return 0;
        }
        return std::llround(v);
    };
    const std::int64_t hmax = extent(cell.cell_par(1)), kmax = extent(cell.cell_par(2)), lmax = extent(cell.cell_par(3));
    // a x b, or max_sreflections + 1 once it exceeds max_sreflections.
    const auto bounded = [](std::int64_t a, std::int64_t b) -> std::int64_t {
        if (a == 0 || b == 0) return 0;
        if (a > (max_sreflections + 1) / b) return max_sreflections + 1;
        return std::min<std::int64_t>(a * b, max_sreflections + 1);
    };
    // The capacity bounds the list exactly: at most box main reflections and
    // two satellites per set and main reflection.
    const std::int64_t box =
        bounded(bounded(std::max<std::int64_t>(0, 2 * hmax + 1), std::max<std::int64_t>(0, 2 * kmax + 1)),
                std::max<std::int64_t>(0, 2 * lmax + 1));
    std::int64_t cap = box;
    if (sat) cap = kinfo->nq < 1 ? 0 : bounded(box, 1 + 2LL * kinfo->nq);
    if (too_large || cap > max_sreflections) {
        set_err_ssg(too_large ? "The index ranges of sin(theta)/lambda " + std::to_string(S) +
                                    " exceed the limit of the list of reflections"
                              : "The list of reflections would need more than the limit " +
                                    std::to_string(max_sreflections) + " entries (hmax=" + std::to_string(hmax) +
                                    ", kmax=" + std::to_string(kmax) + ", lmax=" + std::to_string(lmax) +
                                    "); lower sin(theta)/lambda or the satellite sets");
        t.n = 0;
        return false;
    }
    const long ncap = static_cast<long>(cap);
    t.idx.allocate(1, d, 1, std::max(ncap, 1L), 0);
    t.s.allocate(1, std::max(ncap, 1L), 0.0f);
    t.chr.allocate(1, std::max(ncap, 1L), 0);
    array1<int> cand("candidate", 1, d);
    long n = 0, origin = 0;
    bool full = ncap == 0;
    // Appends the candidate; false when the capacity is reached (the bound
    // is exact, so this never happens for a capacity that was accepted).
    const auto store = [&](float s) {
        if (n + 1 > ncap) return false;
        ++n;
        for (long i = 1; i <= d; ++i) t.idx(i, n) = cand(i);
        t.s(n) = s;
        return true;
    };
    for (int h = static_cast<int>(-hmax); h <= hmax && !full; ++h)
        for (int k = static_cast<int>(-kmax); k <= kmax && !full; ++k)
            for (int l = static_cast<int>(-lmax); l <= lmax && !full; ++l) {
                cand.fill(0);
                cand(1) = h;
                cand(2) = k;
                cand(3) = l;
                const float s = h_s(cand, cell);
                if (s > S) continue;
                if (!store(s)) {
                    full = true;
                    break;
                }
                if (s < origin_tol) origin = n;
            }
    if (sat && kinfo->nq >= 1) {
        float smax_sat = -std::numeric_limits<float>::max();
        for (long i = 1; i <= kinfo->sintl_lim.size(); ++i) smax_sat = std::max(smax_sat, kinfo->sintl_lim(i));
        const long nf = n;
        bool stop = false;
        for (long iq = 1; iq <= kinfo->nq && !stop; ++iq)
            for (long j = 1; j <= nf && !stop; ++j)
                for (int sigma = -1; sigma <= 1 && !stop; sigma += 2) {
                    for (long i = 1; i <= 3; ++i) cand(i) = t.idx(i, j);
                    for (long i = 1; i <= kinfo->nk; ++i) cand(3 + i) = sigma * kinfo->q_coeff(i, iq);
                    const float s = h_s(cand, cell, kinfo->nk, &kinfo->kv);
                    if (with_debug && debug) ktr::write_fmt(6, "(2f12.4,6i4)", s, smax_sat, cand);
                    if (s > smax_sat) continue;
                    if (!store(s)) {
                        stop = true;
                        break;
                    }
                }
    }
    // The origin (0, 0, 0) carries no scattering of its own.
    if (origin > 0) {
        for (long j = origin; j < n; ++j) {
            for (long i = 1; i <= d; ++i) t.idx(i, j) = t.idx(i, j + 1);
            t.s(j) = t.s(j + 1);
        }
    }
    n = n - 1;
    if (n < 0) n = 0;
    if (with_debug && debug && ssg != nullptr) {
        ktr::write_fmt(6, "(a)", " => Getting the character of reflections: [info(1),info(2),info(3),info(4)]");
        ktr::write_fmt(6, "(a)", "    Reflection allowed (lattice, Nuclear, Magnetic, Ref-character)");
        ktr::write_fmt(6, "(a)", "    For the three initial componentes ->    0:allowed    1:absent");
        ktr::write_fmt(6, "(a)", "    info(4):  0:pure nuclear, 1:pure magnetic, 2:nuclear+magnetic");
        ktr::write_fmt(6, "(/,a)", "  Num       Info        h   k   l   m   n   p");
    }
    long w = 0;
    h_info_type info;
    for (long i = 1; i <= n; ++i) {
        int c = 0;
        if (ssg != nullptr) {
            for (long v = 1; v <= d; ++v) cand(v) = t.idx(v, i);
            get_h_info(cand, *ssg, mag, info);
            if (with_debug && debug)
                ktr::write_fmt(6, "(i5,4x,4i2,4x,6i4)", static_cast<int>(i), info(1), info(2), info(3), info(4), cand);
            if (info(1) == 1 || (info(2) == 1 && info(3) == 1) || (mag_only && info(4) == 0)) continue;
            c = info(4);
        }
        ++w;
        for (long v = 1; v <= d; ++v) t.idx(v, w) = t.idx(v, i);
        t.s(w) = t.s(i);
        t.chr(w) = c;
    }
    t.n = w;
    return true;
}

// The number of the satellite set whose absolute values equal those of
// h(4:D); 0 when none does (and without kinfo).
std::int32_t satellite_set(cvec_view<int> h, const kvect_info_type* kinfo) {
    if (kinfo == nullptr || h.size() <= 3) return 0;
    const long nk = h.size() - 3;
    array1<int> a("abs_m", 1, nk), b("abs_q", 1, kinfo->nk);
    for (long i = 1; i <= nk; ++i) a(i) = std::abs(h(3 + i));
    for (long iq = 1; iq <= kinfo->nq; ++iq) {
        for (long i = 1; i <= kinfo->nk; ++i) b(i) = std::abs(kinfo->q_coeff(i, iq));
        if (mg::equal_vector_ind(a, b)) return static_cast<std::int32_t>(iq);
    }
    return 0;
}

// Rebuilds the tables in the order p(1..n).
void permute(sat_tables& t, const array1<int>& p) {
    sat_tables o;
    o.d = t.d;
    o.n = t.n;
    o.idx.allocate(1, t.d, 1, std::max(t.n, 1L), 0);
    o.s.allocate(1, std::max(t.n, 1L), 0.0f);
    o.chr.allocate(1, std::max(t.n, 1L), 0);
    for (long i = 1; i <= t.n; ++i) {
        for (long v = 1; v <= t.d; ++v) o.idx(v, i) = t.idx(v, p(i));
        o.s(i) = t.s(p(i));
        o.chr(i) = t.chr(p(i));
    }
    t = std::move(o);
}

array1<int> ascending(const sat_tables& t) {
    array1<int> p("order", 1, std::max(t.n, 1L), 1);
    for (long i = 1; i <= t.n; ++i) p(i) = static_cast<int>(i);
    if (t.n > 1) mg::sort_r(ktr::cvec_view<float>(t.s.data(), t.n, 1, "s"), static_cast<int>(t.n), p);
    return p;
}

cvec_view<int> column(const sat_tables& t, long j) {
    return cvec_view<int>(&t.idx(1, j), t.d, 1, "indices");
}

} // namespace

// ---- reflection helpers -----------------------------------------------------------------------

float h_s(cvec_view<int> h, const crystal_cell_type& cell, std::int32_t nk, const array2<float>* kv) {
    float v[3] = {static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3))};
    if (kv != nullptr && nk >= 1)
        for (long i = 1; i <= nk; ++i)
            for (int c = 0; c < 3; ++c) v[c] += static_cast<float>(h(3 + i)) * (*kv)(c + 1, i);
    float q = 0.0f;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) q += v[a] * cell.GR(a + 1, b + 1) * v[b];
    return 0.5f * std::sqrt(std::max(q, 0.0f));
}

bool h_equal(cvec_view<int> h, cvec_view<int> k) {
    for (long i = 1; i <= h.size(); ++i)
        if (h(i) != k(i)) return false;
    return true;
}

bool h_equiv(cvec_view<int> h, cvec_view<int> k, const superspacegroup_type& ssg, bool friedel) {
    const long d = h.size();
    long nops = ssg.numops;
    if (ssg.centred != 1) nops = std::min<long>(2L * ssg.numops, ssg.multip);
    array1<int> r("r", 1, d), m("minus_r", 1, d);
    for (long g = 1; g <= nops; ++g) {
        transformed(h, ssg.op(g), r);
        if (h_equal(k, r)) return true;
        if (friedel) {
            for (long i = 1; i <= d; ++i) m(i) = -r(i);
            if (h_equal(k, m)) return true;
        }
    }
    return false;
}

std::int32_t h_mult(cvec_view<int> h, const superspacegroup_type& ssg, bool friedel) {
    const long d = h.size();
    long count = 1;
    if (ssg.numops > 1) {
        array2<int> list("equivalents", 1, d, 1, ssg.numops, 0);
        for (long i = 1; i <= d; ++i) list(i, 1) = h(i);
        array1<int> r("r", 1, d);
        for (long g = 2; g <= ssg.numops; ++g) {
            transformed(h, ssg.op(g), r);
            bool known = false;
            for (long j = 1; j <= count && !known; ++j) {
                bool plus = true, minus = true;
                for (long i = 1; i <= d; ++i) {
                    plus = plus && r(i) == list(i, j);
                    minus = minus && -r(i) == list(i, j);
                }
                known = plus || minus;
            }
            if (known) continue;
            ++count;
            for (long i = 1; i <= d; ++i) list(i, count) = r(i);
        }
    }
    return static_cast<std::int32_t>((friedel || ssg.centred == 2) ? 2 * count : count);
}

// ---- absences and character ---------------------------------------------------------------------

bool h_lat_absent(cvec_view<int> h, const array2<rational>& lat_tr, std::int32_t nlat) {
    if (nlat < 1) return false;
    float x = 0.0f;
    for (long i = 1; i <= h.size(); ++i) x += static_cast<float>(h(i)) * ra::assign_real_rational_sp(lat_tr(i, 1));
    return nint(2.0f * x) % 2 != 0;
}

bool h_absent_ssg(cvec_view<int> h, const superspacegroup_type& ssg) {
    if (ssg.multip < 1) return false;
    array1<int> r("r", 1, h.size());
    for (long g = 1; g <= ssg.multip; ++g) {
        transformed(h, ssg.op(g), r);
        if (!h_equal(h, r)) continue;
        const float x = phase_of(h, ssg.op(g));
        if (std::fabs(x - static_cast<float>(nint(x))) > 2.0e-4f) return true;
    }
    return false;
}

bool mh_absent_ssg(cvec_view<int> h, const superspacegroup_type& ssg) {
    switch (ssg.mag_type) {
    case 2:
        return true;
    case 1:
    case 3:
    case 4: {
        if (ssg.multip < 1) return true;
        // Sum over the little group of h of the trace of its action on the
        // moment: the order of the little group times the number of moment
        // components that survive (an integer multiple of that order).
        double trace = 0.0;
        array1<int> r("r", 1, h.size());
        for (long g = 1; g <= ssg.multip; ++g) {
            transformed(h, ssg.op(g), r);
            if (!h_equal(h, r)) continue;
            int det = 1, tr = 0;
            rotation_terms(ssg.op(g), det, tr);
            const double x = static_cast<double>(phase_of(h, ssg.op(g)));
            trace += std::cos(two_pi * x) * ssg.op(g).time_inv * det * tr;
        }
        return std::fabs(trace) < 0.5;
    }
    default:
        return false;
    }
}

void get_h_info(cvec_view<int> h, const superspacegroup_type& ssg, bool mag, h_info_type& info) {
    info = h_info_type{};
    for (long i = 1; i <= 4; ++i) info(i) = 0;
    if (ssg.multip >= 1 && h.size() != group_dimension(ssg)) {
        set_err_ssg("Reflection of " + std::to_string(h.size()) + " indices for a superspace group of dimension " +
                    std::to_string(group_dimension(ssg)));
        info(1) = info(2) = info(3) = 1;
        return;
    }
    if (ssg.num_lat > 0 && h_lat_absent(h, ssg.lat_tr, ssg.num_lat)) {
        info(1) = info(2) = info(3) = 1;
        return;
    }
    if (h_absent_ssg(h, ssg)) {
        info(2) = 1;
        // A grey group scatters no magnetic intensity at all: a nuclear
        // absence is an absence of the reflection.
        if (ssg.mag_type == 2) {
            info(3) = 1;
            return;
        }
        if (!mag) return;
        if (mh_absent_ssg(h, ssg)) info(3) = 1;
        else info(4) = 1;
        return;
    }
    if (ssg.mag_type == 2) return;
    info(4) = mh_absent_ssg(h, ssg) ? 0 : 2;
}

// ---- the lists ---------------------------------------------------------------------------------

void gen_sreflections(const crystal_cell_type& cell, float sintlmax, std::int32_t& num_ref,
                      array1<sreflect_type>& reflex, bool mag, const kvect_info_type* kinfo, bool order,
                      const superspacegroup_type* ssg, bool powder, std::optional<bool> mag_only) {
    err_ssg = false;
    num_ref = 0;
    reflex.deallocate();
    sat_tables t;
    if (!generate(cell, sintlmax, mag, kinfo, ssg, ssg != nullptr && mag_only.value_or(false), 1.0e-5f, true, t)) {
        reflex.allocate(1, 0);
        return;
    }
    if (order || powder) permute(t, ascending(t));
    if (powder && ssg != nullptr && t.n > 0) {
        const long n = t.n;
        array1<int> label("label", 1, n, 0), first("first", 1, n, 0), last("last", 1, n, 0);
        long c = 0;
        for (long i = 1; i <= n; ++i) {
            if (label(i) != 0) continue;
            label(i) = static_cast<int>(i);
            ++c;
            first(c) = last(c) = static_cast<int>(i);
            for (long j = i + 1; j <= n; ++j) {
                if (std::fabs(t.s(i) - t.s(j)) > 1.0e-4f) break;
                if (h_equiv(column(t, i), column(t, j), *ssg, true)) {
                    label(j) = static_cast<int>(i);
                    last(c) = static_cast<int>(j);
                }
            }
        }
        sat_tables m;
        m.d = t.d;
        m.n = c;
        m.idx.allocate(1, t.d, 1, std::max(c, 1L), 0);
        m.s.allocate(1, std::max(c, 1L), 0.0f);
        m.chr.allocate(1, std::max(c, 1L), 0);
        for (long k = 1; k <= c; ++k) {
            long rep = first(k), best = 0;
            for (long p = first(k); p <= last(k); ++p) {
                if (label(p) != label(first(k))) continue;
                long positive = 0;
                for (long v = 1; v <= t.d; ++v) positive += t.idx(v, p) > 0 ? 1 : 0;
                if (positive > best) {
                    best = positive;
                    rep = p;
                }
            }
            const int sign = t.idx(1, rep) < 0 ? -1 : 1;
            for (long v = 1; v <= t.d; ++v) m.idx(v, k) = sign * t.idx(v, rep);
            m.s(k) = t.s(rep);
            m.chr(k) = t.chr(rep);
        }
        t = std::move(m);
    }
    reflex.allocate(1, t.n);
    for (long i = 1; i <= t.n; ++i) {
        sreflect_type& r = reflex(i);
        r.h.allocate(1, t.d);
        for (long v = 1; v <= t.d; ++v) r.h(v) = t.idx(v, i);
        r.pos = satellite_set(r.h, kinfo);
        r.s = t.s(i);
        r.mult = ssg != nullptr ? h_mult(r.h, *ssg, true) : 1;
        r.character = t.chr(i);
    }
    num_ref = static_cast<std::int32_t>(t.n);
}

void gen_sxtal_sreflections(const crystal_cell_type& cell, float sintlmax, sreflect_list_type& list, bool mag,
                            const kvect_info_type* kinfo, bool order, const superspacegroup_type* ssg) {
    err_ssg = false;
    list = sreflect_list_type{};
    sat_tables t;
    const kvect_info_type* k = (kinfo != nullptr && kinfo->nk >= 1) ? kinfo : nullptr;
    if (!generate(cell, sintlmax, mag, k, ssg, false, 1.0e-8f, false, t)) {
        list.ref.allocate(1, 0);
        return;
    }
    const array1<int> p = order ? ascending(t) : [&] {
        array1<int> q("order", 1, std::max(t.n, 1L), 1);
        for (long i = 1; i <= t.n; ++i) q(i) = static_cast<int>(i);
        return q;
    }();
    list.nref = static_cast<std::int32_t>(t.n);
    list.ref.allocate(1, t.n);
    for (long i = 1; i <= t.n; ++i) {
        sreflect_type& r = list.ref(i);
        const long j = p(i);
        r.h.allocate(1, t.d);
        for (long v = 1; v <= t.d; ++v) r.h(v) = t.idx(v, j);
        r.pos = satellite_set(r.h, k);
        r.s = t.s(j);
        r.mult = ssg != nullptr ? h_mult(r.h, *ssg, true) : 1;
        r.character = t.chr(j);
    }
}

} // namespace krsl_superspacegroups
