// instrumental_resolution: the instrumental terms of a reflection, from the
// resolution coefficients or by linear interpolation in the tables.
#include <cmath>

#include "model/QM_Globals.h"
#include "peaks/QM_Irf.h"
#include "peaks/QM_Voigt.h"

namespace instrumental_resolution {

namespace qp = quelmark_params;

namespace {

// The interval of the table of pattern n for abscissa a: j with
// t(j) <= a < t(j+1), interpolated between points j and j+1; below the table
// point 1, at or above its end the last point (no interpolation).  False
// when the table has no point or no interval holds a (abscissae that do not
// increase).
struct table_lookup {
    int n = 0, j = 0;
    float a = 0.0f;
    bool between = false; // interpolate between j and j+1
    // v(j) + (v(j+1) - v(j)) (a - t(j)) / (t(j+1) - t(j)), in this order.
    float operator()(const krsl_text_records::array2<float>& v) const {
        if (!between) return v(j, n);
        return v(j, n) + (v(j + 1, n) - v(j, n)) * (a - tins(j, n)) / (tins(j + 1, n) - tins(j, n));
    }
};

bool table_interval(int n, float a, table_lookup& at) {
    const int np = npoins(n);
    if (np < 1) return false;
    at = table_lookup{n, 1, a, false};
    if (a < tins(1, n)) return true;
    if (a >= tins(np, n)) {
        at.j = np;
        return true;
    }
    for (int k = 1; k <= np - 1; ++k) {
        if (tins(k, n) <= a && a < tins(k + 1, n)) {
            at.j = k;
            at.between = true;
            return true;
        }
    }
    return false;
}

void asymmetry_from_asym_line(int n, int i) {
    if (!asym_g(n)) return;
    qp::sl_i(i, n) = sl_ins(1, n);
    qp::dl_i(i, n) = dl_ins(1, n);
}

} // namespace

void apply_irf_cw(int n, int lam, int i, float a4, float a5, float a6, float a7) {
    const int res = qp::ireso(n);
    if (res == 4 || res == 8) {
        table_lookup at;
        if (!table_interval(n, a4, at)) return;
        const float hg = at(gins);
        qp::ggi(i, n) = hg * hg;
        qp::cci(i, n) = at(cins);
        if (res == 8) {
            qp::sl_i(i, n) = at(sl_ins);
            qp::dl_i(i, n) = at(dl_ins);
        }
        return;
    }
    if (res < -1 || res == 0 || res > 3) return;
    const float u = uins(lam, n), v = vins(lam, n), w = wins(lam, n);
    const float x = xins(lam, n), y = yins(lam, n), z = zins(lam, n);
    switch (res) {
    case -1: {
        // A pseudo-Voigt resolution: H^2 = U tan^2 + V tan + W, eta = eta0 + slope 2theta,
        // split into its Gaussian and Lorentzian widths.  A negative H^2 is a width 0 (the reader
        // names the resolution line that gives one, and where).
        const float h2 = u * a5 + v * a6 + w;
        const float h = h2 > 0.0f ? std::sqrt(h2) : 0.0f;
        float hg = 0.0f, hl = 0.0f;
        pseudo_voigt_mod::keijser(h, x + y * a4, hg, hl);
        qp::ggi(i, n) = hg * hg;
        qp::cci(i, n) = hl;
        break;
    }
    case 1:
        qp::ggi(i, n) = u * a5 + v * a6 + w;
        qp::cci(i, n) = x * a6 + y / a7 + z;
        break;
    case 2:
        qp::ggi(i, n) = u * a5 + v * a6 + w;
        qp::cci(i, n) = a4 * (x * a4 + y) + z;
        break;
    case 3:
        qp::ggi(i, n) = (u * a4 + v) * a4 + w;
        qp::cci(i, n) = (x * a4 + y) * a4 + z;
        break;
    default:
        break;
    }
    asymmetry_from_asym_line(n, i);
}

void apply_irf_tof(int n, int i, float d) {
    table_lookup at;
    if (!table_interval(n, d, at)) return;
    if (sigam_g(n)) {
        qp::ggi(i, n) = at(gins);
        qp::cci(i, n) = at(cins);
    }
    if (alfbet_g(n)) {
        qp::alfi(i, n) = at(alfins);
        qp::beti(i, n) = at(betins);
    }
    if (shift_g(n)) qp::sl_i(i, n) = at(shiftins);
}

} // namespace instrumental_resolution
