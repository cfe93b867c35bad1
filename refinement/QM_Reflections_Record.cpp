// reflections_mod: the reflection code and the sort of the reflection record.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "KRSL_Platform.h"
#include "KRSL_Text_Records.h"
#include "QM_Globals.h"
#include "QM_Reflections.h"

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

// The order of the stretch: perm[i] (from 0) is the offset in the stretch of
// the reflection that goes to place i.  Odd-even transposition (pairs
// (1,2), (3,4), ... then (2,3), (4,5), ..., a pair exchanged only when the
// second key is smaller) for at most n passes, ended by a pass without an
// exchange.  Run to the end it gives the stable ascending order, which
// std::stable_sort gives at once; the passes themselves are run only where
// their count or a NaN position could make the result differ.
std::vector<int> sort_order(const std::vector<float>& key, int n) {
    const int c = static_cast<int>(key.size());
    std::vector<int> perm(static_cast<std::size_t>(c));
    std::iota(perm.begin(), perm.end(), 0);
    if (n <= 0 || c < 2) return perm;
    const bool nan = std::any_of(key.begin(), key.end(), [](float v) { return std::isnan(v); });
    if (n >= c && !nan) {
        std::stable_sort(perm.begin(), perm.end(), [&key](int a, int b) { return key[a] < key[b]; });
        return perm;
    }
    for (int pass = 0; pass < n; ++pass) {
        bool exchanged = false;
        for (int start = 0; start <= 1; ++start)
            for (int i = start; i + 1 < c; i += 2)
                if (key[perm[i + 1]] < key[perm[i]]) {
                    std::swap(perm[i], perm[i + 1]);
                    exchanged = true;
                }
        if (!exchanged) break;
    }
    return perm;
}

template <class T>
void permute(ktr::array2<T>& a, int pattern, int o, const std::vector<int>& perm) {
    std::vector<T> v(perm.size());
    for (std::size_t i = 0; i < perm.size(); ++i) v[i] = a(o + 1 + static_cast<int>(i), pattern);
    for (std::size_t i = 0; i < perm.size(); ++i) a(o + 1 + static_cast<int>(i), pattern) = v[perm[i]];
}

void permute_refs_column(int column, int pattern, int o, const std::vector<int>& perm) {
    std::vector<float> v(perm.size());
    for (std::size_t i = 0; i < perm.size(); ++i) v[i] = qp::refs(o + 1 + static_cast<int>(i), column, pattern);
    for (std::size_t i = 0; i < perm.size(); ++i) qp::refs(o + 1 + static_cast<int>(i), column, pattern) = v[perm[i]];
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
    std::vector<float> key(static_cast<std::size_t>(c));
    for (int i = 0; i < c; ++i) key[static_cast<std::size_t>(i)] = qp::refs(o + 1 + i, 2, pattern);
    const std::vector<int> perm = sort_order(key, n);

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
    permute(qp::asfa, pattern, o, perm);
    permute(qp::bsfa, pattern, o, perm);
}

} // namespace reflections_mod
