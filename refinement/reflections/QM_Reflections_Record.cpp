// reflections_mod: the reflection code, the sort of the reflection record and
// the positions of time-of-flight reflections.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "peaks/QM_Micro_Structure.h"
#include "reflections/QM_Reflections.h"

namespace reflections_mod {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

// ---- the code -------------------------------------------------------------------------

bool indices_fit_code(int h, int k, int l) {
    auto fits = [](int i) { return i >= index_min && i <= index_max; };
    return fits(h) && fits(k) && fits(l);
}

int encode_irefs(int phase, int wavelength, int h, int k, int l) {
    if (phase < 1 || phase > qp::NPHT || wavelength < 0 || wavelength > 7 || !indices_fit_code(h, k, l))
        krsl_platform::fatal_stop(ktr::format("(a,i0,a,i0,a,3(1x,i0),a)", " => Fatal error: reflection code of phase ",
                                              phase, ", wavelength ", wavelength, ", indices", h, k, l,
                                              " asked for: outside the code"),
                                  2);
    const int f = phase <= 8 ? phase : phase - 8;
    const int magnitude =
        (8 * f + wavelength) * (1 << 24) + (h + 128) * (1 << 16) + (k + 128) * (1 << 8) + (l + 128);
    return phase <= 8 ? magnitude : -magnitude;
}

reflection_code_type decode_irefs(int code) {
    reflection_code_type r;
    const int q = code / (1 << 27); // truncation toward zero
    r.phase = q >= 0 ? q : 8 - q;
    const int m = code < 0 ? -code : code;
    r.wavelength = (m / (1 << 24)) % 8;
    r.h = (m / (1 << 16)) % 256 - 128;
    r.k = (m / 256) % 256 - 128;
    r.l = m % 256 - 128;
    return r;
}

// ---- the sort -----------------------------------------------------------------------------

namespace {

// Scratch of the sort, kept between calls and grown on demand (a vector
// that shrinks keeps its storage): the keys with their offsets, the order
// and one buffer per element type of the moved fields.  Single-threaded,
// like the record.
struct keyed_type {
    float key;
    int at;
};
std::vector<keyed_type> sort_keys;
std::vector<int> sort_perm;
template <class T>
std::vector<T>& sort_buffer() {
    static std::vector<T> v;
    return v;
}

// The order of the stretch: perm[i] (from 0) is the offset in the stretch of
// the reflection that goes to place i.  Odd-even transposition (pairs
// (1,2), (3,4), ... then (2,3), (4,5), ..., a pair exchanged only when the
// second key is smaller) for at most n passes, ended by a pass without an
// exchange.  Run to the end it gives the stable ascending order, which a
// sort of the keys with their offsets (equal keys in their first order)
// gives at once; the passes themselves are run only where their count or a
// NaN position could make the result differ.  The order goes into perm.
void sort_order(std::vector<keyed_type>& key, int n, std::vector<int>& perm) {
    const int c = static_cast<int>(key.size());
    perm.resize(static_cast<std::size_t>(c));
    std::iota(perm.begin(), perm.end(), 0);
    if (n <= 0 || c < 2) return;
    const bool nan = std::any_of(key.begin(), key.end(), [](const keyed_type& v) { return std::isnan(v.key); });
    if (n >= c && !nan) {
        std::sort(key.begin(), key.end(), [](const keyed_type& a, const keyed_type& b) {
            return a.key < b.key || (a.key == b.key && a.at < b.at);
        });
        for (int i = 0; i < c; ++i) perm[static_cast<std::size_t>(i)] = key[static_cast<std::size_t>(i)].at;
        return;
    }
    for (int pass = 0; pass < n; ++pass) {
        bool exchanged = false;
        for (int start = 0; start <= 1; ++start)
            for (int i = start; i + 1 < c; i += 2)
                if (key[perm[i + 1]].key < key[perm[i]].key) {
                    std::swap(perm[i], perm[i + 1]);
                    exchanged = true;
                }
        if (!exchanged) break;
    }
}

// Moves the stretch o + 1 .. o + perm.size() of column pattern of a into the
// order perm.  The two ends are checked once (a stretch outside the array
// ends the program with its name); the loop then reads and writes unchecked.
template <class T>
void permute(ktr::array2<T>& a, int pattern, int o, const std::vector<int>& perm) {
    const int c = static_cast<int>(perm.size());
    (void)a(o + 1, pattern);
    (void)a(o + c, pattern);
    std::vector<T>& v = sort_buffer<T>();
    v.resize(perm.size());
    for (int i = 0; i < c; ++i) v[static_cast<std::size_t>(i)] = a.u(o + 1 + i, pattern);
    for (int i = 0; i < c; ++i) a.u(o + 1 + i, pattern) = v[static_cast<std::size_t>(perm[static_cast<std::size_t>(i)])];
}

void permute_refs_column(int column, int pattern, int o, const std::vector<int>& perm) {
    const int c = static_cast<int>(perm.size());
    (void)qp::refs(o + 1, column, pattern);
    (void)qp::refs(o + c, column, pattern);
    std::vector<float>& v = sort_buffer<float>();
    v.resize(perm.size());
    for (int i = 0; i < c; ++i) v[static_cast<std::size_t>(i)] = qp::refs.u(o + 1 + i, column, pattern);
    for (int i = 0; i < c; ++i)
        qp::refs.u(o + 1 + i, column, pattern) = v[static_cast<std::size_t>(perm[static_cast<std::size_t>(i)])];
}

} // namespace

void sort_rhkl(int pattern, int n, int phase) {
    int o = 0, c = 0;
    if (phase == all_phases) {
        for (int f = 1; f <= qp::nphase; ++f) c += qp::num_refl(f, pattern);
    } else if (phase >= 1 && phase <= qp::NPHT) {
        for (int f = 1; f < phase; ++f) o += qp::num_refl(f, pattern);
        c = qp::num_refl(phase, pattern);
    } else {
        return;
    }
    if (c <= 0) return;
    std::vector<keyed_type>& key = sort_keys;
    key.resize(static_cast<std::size_t>(c));
    for (int i = 0; i < c; ++i) key[static_cast<std::size_t>(i)] = {qp::refs(o + 1 + i, 2, pattern), i};
    std::vector<int>& perm = sort_perm;
    sort_order(key, n, perm);

    // Every field of the record moves with its reflection, whatever the
    // profile function and the resolution file: the least-squares engine
    // reads spec_ref beside icod, and ggi and cci, for every shape.
    permute(qp::irefs, pattern, o, perm);
    for (int col = 1; col <= 6; ++col) permute_refs_column(col, pattern, o, perm);
    permute(qp::mlt, pattern, o, perm);
    permute(qp::ihkl, pattern, o, perm);
    permute(qp::icod, pattern, o, perm);
    permute(qp::gam, pattern, o, perm);
    permute(qp::halfl, pattern, o, perm);
    permute(qp::halfg, pattern, o, perm);
    permute(qp::spec_ref, pattern, o, perm);
    permute(qp::cci, pattern, o, perm);
    permute(qp::ggi, pattern, o, perm);
    permute(qp::alfi, pattern, o, perm);
    permute(qp::beti, pattern, o, perm);
    permute(qp::sl_i, pattern, o, perm);
    permute(qp::dl_i, pattern, o, perm);
    permute(qp::ff, pattern, o, perm);
    permute(qp::corr, pattern, o, perm);
    permute(qp::lp_mult, pattern, o, perm);
    permute(qp::asfa, pattern, o, perm);
    permute(qp::bsfa, pattern, o, perm);
    // phasen holds the phase of the structure factor, which the structure-
    // factor step writes again after every sort, but also the value a
    // reflection file gives the reflection (the coefficient of the shift
    // model 2), which nothing writes again: it moves with its reflection, or
    // a sort over all phases (a run of several phases, at every assignment
    // of the reflections to the points) gives a reflection another's.
    permute(qp::phasen, pattern, o, perm);
}

// ---- positions of time-of-flight reflections -------------------------------------------

float tof_point_shift(int ir, int n, int npr) {
    if (npr == 10) return 0.0f;
    const float d = qp::refs(ir, 4, n);
    float t = qp::dtt2(n) * d * d;
    if (npr != 13 && d != 0.0f) t += qp::dtt_1overd(n) / d;
    return t;
}

bool tof_without_linear_term(int n, int npr) { return npr != 10 && !qm_micro_structure::tof_linear_term_dominates(n); }

float tof_correction_time(int n, float d, int npr) {
    float t = qp::dtt1(n) * d;
    if (!tof_without_linear_term(n, npr)) return t;
    t += qp::dtt2(n) * d * d;
    if (npr != 13 && d != 0.0f) t += qp::dtt_1overd(n) / d;
    return t;
}

float tof_listed_position(int ir, int n, int npr) {
    const float stored = qp::refs(ir, 2, n);
    return tof_without_linear_term(n, npr) ? stored + tof_point_shift(ir, n, npr) : stored;
}

float tof_position(int ir, int n, int npr) {
    const float stored = qp::refs(ir, 2, n);
    if (npr == 10) return stored;
    return qp::glb(1, n) + qp::zero_i(n) + stored + tof_point_shift(ir, n, npr);
}

} // namespace reflections_mod
