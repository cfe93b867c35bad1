// qm_micro_structure: size broadening.
#include <array>
#include <cmath>

#include "model/QM_Globals.h"
#include "peaks/QM_Micro_Structure.h"

namespace qm_micro_structure {

namespace qp = quelmark_params;

namespace {

// The unit factor at 1/d^2 = q: (180/pi)(2/pi) 1.0e-3 lambda for 2theta,
// (2/pi) 1.0e-3 dT/dd for time of flight (tof_breadth_slope: Dtt1, or the
// derivative of a calibration without a linear term) and (2/pi) 1.0e-3 Dtt1
// for energy (the refined Dtt1 of an energy pattern).
float size_unit_factor(int pattern, int wavelength, float q) {
    switch (qp::ixunit(pattern)) {
    case 0:
        return 0.036475625f * qp::lamda(wavelength, pattern);
    case 1:
        // (a breadth in time is |dT/dd| times the one in d: a calibration
        // whose 1/d term turns it back at small d keeps a width above 0)
        return 0.00063661975f * std::fabs(tof_breadth_slope(pattern, q > 0.0f ? 1.0f / std::sqrt(q) : 0.0f));
    case 2:
        return 0.00063661975f * qp::glb(2, pattern);
    default:
        return 0.0f;
    }
}

float size_par(int phase, int j, int pattern) { return qp::par(phase, 50 + j, pattern); }

void put(deriv_vector* d, int j, float v) {
    if (d) (*d)(j) = v;
}

int sign_of(int v) { return (v > 0) - (v < 0); }
bool odd(int v) { return v % 2 != 0; }

// True when v - m5 is a multiple of m4 (with m4 = 0: when v = m5).
bool multiple(int v, int m4, int m5) { return m4 == 0 ? v == m5 : (v - m5) % m4 == 0; }

// The classes of reflections of isi 2 to 14 and -14, on the nearest integers.
bool in_class(int isi, int hh, int kk, int ll, bool satellite) {
    switch (isi) {
    case 2: return hh == 0 && kk == 0 && ll != 0;
    case 3: return hh == 0 && kk != 0 && ll == 0;
    case 4: return hh != 0 && kk == 0 && ll == 0;
    case 5: return hh != 0 && kk != 0 && ll == 0;
    case 6: return hh != 0 && kk == 0 && ll != 0;
    case 7: return hh == 0 && kk != 0 && ll != 0;
    case 8: return satellite;
    case 9: return odd(hh) && odd(kk);
    case 10: return kk == 0 && !odd(hh + ll);
    case 11: return hh != kk;
    case 12: return odd(hh);
    case 13: return !odd(hh) && odd(kk);
    case 14: return odd(ll) && (odd(hh) || odd(kk));
    case -14: return !((odd(hh) == odd(kk)) && (odd(kk) == odd(ll)));
    default: return false;
    }
}

} // namespace

void sizef(int pattern, int satellite_set, int wavelength, const vec3_sp& hv, int phase, float& value, float q,
           metric_view g, deriv_vector* derivs) {
    const float fz = size_unit_factor(pattern, wavelength, q);
    const float h = hv(1), k = hv(2), l = hv(3);
    const int hh = static_cast<int>(std::lround(h)), kk = static_cast<int>(std::lround(k)),
              ll = static_cast<int>(std::lround(l));
    const bool satellite = std::fabs(hh - h) + std::fabs(kk - k) + std::fabs(ll - l) > 0.001f;
    if (derivs)
        for (int j = 1; j <= 21; ++j) (*derivs)(j) = 0.0f;
    value = 0.0f;
    if (q <= 0.0f) return;
    const int isi = qp::isi(phase);

    // The quadratic form in h.
    if (qp::istr(phase) == 2 || qp::istr(phase) == 3 || isi == 30) {
        const float f = fz / q;
        const std::array<float, 6> t{h * h, k * k, l * l, 2.0f * k * l, 2.0f * h * l, 2.0f * h * k};
        float sum = 0.0f;
        for (int j = 1; j <= 6; ++j) {
            sum += size_par(phase, j, pattern) * t[static_cast<std::size_t>(j - 1)];
            put(derivs, j, f * t[static_cast<std::size_t>(j - 1)]);
        }
        value = f * sum;
        return;
    }
    if (isi == 0) return;

    // Platelets (1) and needles (-1) about the axis of the phase.
    if (isi == 1 || isi == -1) {
        float s = 0.0f;
        if (!axis_factor(qp::psz, phase, hv, q, g, isi == -1, s)) return;
        value = size_par(phase, 1, pattern) * fz * s;
        put(derivs, 1, fz * s);
        return;
    }

    // Classes of reflections.
    if ((isi >= 2 && isi <= 14) || isi == -14) {
        if (!in_class(isi, hh, kk, ll, satellite)) return;
        if (qp::sup_spc(phase)) {
            // A superspace reflection of the class is broadened by the
            // parameter of its satellite set (its harmonic): Size n for set
            // n, none for a main reflection (set 0).  Only a reflection of
            // the phase's list has a set; the sets of a list are at most
            // MAX_MODULATION_HARMONICS.
            const int n = satellite_set;
            if (n < 1 || n > 9) return;
            value = fz * size_par(phase, n, pattern);
            put(derivs, n, fz);
            return;
        }
        value = fz * size_par(phase, 1, pattern);
        put(derivs, 1, fz);
        return;
    }

    // Linear conditions "n1.H+n2.K+n3.L = n4. n + n5", each with its parameter.
    if (isi >= -9 && isi <= -2) {
        const int conditions = -isi - qp::nsizt(phase);
        for (int j = 1; j <= conditions && j <= 10; ++j) {
            auto n = [&](int i) { return qp::sizt(i, j, phase); };
            auto code = [&](int i) { return qp::cod_hkl(i, j, phase); };
            if (code(1) != 0 || code(2) != 0 || code(3) != 0) {
                if (code(1) != sign_of(hh) || code(2) != 2 * sign_of(kk) || code(3) != 3 * sign_of(ll)) continue;
            }
            const int v = static_cast<int>(std::lround(n(1) * h + n(2) * k + n(3) * l));
            const int m4 = static_cast<int>(std::lround(n(4))), m5 = static_cast<int>(std::lround(n(5)));
            if ((m4 == m5 && v == 0) || multiple(v, m4, m5)) {
                value = fz * size_par(phase, j, pattern);
                put(derivs, j, fz);
                return;
            }
        }
        return;
    }

    // Harmonic series of the direction of h: value = Fz sum Z_j term_j.
    if (isi >= 15 && isi <= 22) {
        const vec3_sp u = scattering_direction(phase, hv, q);
        std::array<float, 9> t{};
        const int n = harmonic_size_terms(isi, u(1), u(2), u(3), t);
        float sum = 0.0f;
        for (int j = 1; j <= n; ++j) {
            sum += size_par(phase, j, pattern) * t[static_cast<std::size_t>(j - 1)];
            put(derivs, j, fz * t[static_cast<std::size_t>(j - 1)]);
        }
        value = fz * sum;
    }
}

} // namespace qm_micro_structure
