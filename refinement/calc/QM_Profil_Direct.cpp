// qm_profil: the direct cell and its standard deviations from the refined
// coefficients of the reciprocal metric (see QM_Profil.h).
#include <array>
#include <cmath>

#include "model/QM_Globals.h"
#include "calc/QM_Profil.h"

namespace qm_profil {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

constexpr double rad_to_deg = 57.29577951308232;

// r.v.r with the six gradient components in double precision.
double quadratic_form(const ktr::array2<float>& v, const std::array<double, 7>& r) {
    double sum = 0.0;
    for (int a = 1; a <= 6; ++a)
        for (int b = 1; b <= 6; ++b) sum += r[a] * static_cast<double>(v(a, b)) * r[b];
    return sum;
}

void keep_gradient(const std::array<double, 7>& r) {
    for (int a = 1; a <= 6; ++a) esd_r(a) = static_cast<float>(r[a]);
}

} // namespace

float errorp(const ktr::array2<float>& v, const ktr::array1<float>& r, float scale) {
    std::array<double, 7> d{};
    for (int a = 1; a <= 6; ++a) d[a] = r(a);
    return static_cast<float>(std::sqrt(std::fmax(0.0, quadratic_form(v, d)) * scale));
}

void esd(ktr::array2<float>& v, ktr::array1<float>& g, float scale) {
    // The intermediate terms are products of up to four coefficients and
    // their squares: they are formed in double precision.
    std::array<double, 7> G{};
    for (int a = 1; a <= 6; ++a) G[a] = g(a);
    const int cyc[3][3] = {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}};
    for (const auto& t : cyc) {
        const int i = t[0], j = t[1], k = t[2];
        // The length of axis i.
        const double P = 4.0 * G[j] * G[k] - G[3 + i] * G[3 + i];
        const double Q = G[i] * P + (G[3 + k] * G[3 + i] - G[3 + j] * G[j]) * G[3 + j] - G[3 + k] * G[3 + k] * G[k];
        const double T = G[3 + j] * G[3 + k] - 2.0 * G[i] * G[3 + i];
        const double U1 = 4.0 * G[i] * G[j] - G[3 + k] * G[3 + k];
        const double U2 = 4.0 * G[i] * G[k] - G[3 + j] * G[3 + j];
        const double U = U1 * U2;
        if (Q == 0.0 || U == 0.0) {
            // A degenerate metric (no cell yet, or a singular one): no
            // length, a right angle, no deviations, instead of 0/0.
            esd_s(i) = 0.0f;
            esd_e(i) = 0.0f;
            esd_s(3 + i) = 90.0f;
            esd_e(3 + i) = 0.0f;
            continue;
        }
        const double len2 = std::fabs(P / Q);
        const double len = std::sqrt(len2);
        esd_s(i) = static_cast<float>(len);
        const double Q2 = Q * Q;
        std::array<double, 7> R{};
        R[i] = -(P / Q) * (P / Q);
        R[j] = (4.0 * G[k] * Q + P * (G[3 + j] * G[3 + j] - 4.0 * G[k] * G[i])) / Q2;
        R[k] = (4.0 * G[j] * Q + P * (G[3 + k] * G[3 + k] - 4.0 * G[i] * G[j])) / Q2;
        R[3 + i] = -(2.0 * G[3 + i] * Q + P * T) / Q2;
        R[3 + j] = (2.0 * G[j] * G[3 + j] - G[3 + k] * G[3 + i]) * P / Q2;
        R[3 + k] = (2.0 * G[k] * G[3 + k] - G[3 + j] * G[3 + i]) * P / Q2;
        esd_e(i) = len > 0.0 ? static_cast<float>(std::sqrt(std::fmax(0.0, quadratic_form(v, R)) * scale) / (2.0 * len))
                             : 0.0f;
        // The angle between axes j and k: cos^2 = T^2 / U, U = U1 U2.
        const double c2 = T * T / U;
        // d(T^2/U) = 2 T dT / U - T^2 dU / U^2.
        std::array<double, 7> dT{}, dU{};
        dT[i] = -2.0 * G[3 + i];
        dT[3 + i] = -2.0 * G[i];
        dT[3 + j] = G[3 + k];
        dT[3 + k] = G[3 + j];
        dU[i] = 4.0 * G[j] * U2 + 4.0 * G[k] * U1;
        dU[j] = 4.0 * G[i] * U2;
        dU[k] = 4.0 * G[i] * U1;
        dU[3 + j] = -2.0 * G[3 + j] * U1;
        dU[3 + k] = -2.0 * G[3 + k] * U2;
        for (int a = 1; a <= 6; ++a) R[a] = 2.0 * T * dT[a] / U - T * T * dU[a] / (U * U);
        keep_gradient(R);
        if (std::fabs(c2) <= 1.0e-10) {
            // Within 0.0006 degrees of a right angle (|cos| <= 1e-5) the
            // form above divides two vanishing terms.  With cos = T / sqrt(U)
            // the angle is acos(cos) and d(angle) = -d(cos) / sin(angle),
            // d(cos) = dT / sqrt(U) - T dU / (2 U^3/2): the angle that the
            // metric holds (90.0003 for a refined beta a cross term away
            // from 90, which the cell took as 90 with a deviation of 0, and
            // a rewritten control file then froze at 90) and its deviation,
            // also at exactly 90.
            const double rootu = std::sqrt(std::fabs(U));
            const double cosine = T / rootu;
            std::array<double, 7> dc{};
            for (int a = 1; a <= 6; ++a) dc[a] = dT[a] / rootu - T * dU[a] / (2.0 * U * rootu);
            esd_s(3 + i) = static_cast<float>(std::acos(cosine) * rad_to_deg);
            esd_e(3 + i) = static_cast<float>(std::sqrt(std::fmax(0.0, quadratic_form(v, dc)) * scale) /
                                              std::sqrt(1.0 - cosine * cosine) * rad_to_deg);
        } else {
            double angle = std::atan(std::sqrt(std::fabs(1.0 - c2) / c2)) * rad_to_deg;
            if (T < 0.0) angle = 180.0 - angle;
            esd_s(3 + i) = static_cast<float>(angle);
            esd_e(3 + i) = static_cast<float>(std::sqrt(std::fmax(0.0, quadratic_form(v, R)) * scale) /
                                              (2.0 * std::sqrt(std::fabs(c2 * (1.0 - c2)))) * rad_to_deg);
        }
        if (std::fabs(v(3 + i, 3 + i)) <= 1.0e-30f) esd_e(3 + i) = 0.0f;
    }
    if (std::fabs(esd_s(1) - esd_s(2)) < 1.0e-9f) esd_e(1) = esd_e(2);
    for (int a = 1; a <= 6; ++a) {
        v(a, a) = esd_e(a);
        g(a) = esd_s(a);
    }
}

void direct(int n, ktr::array2<float>& v, ktr::array1<float>& g, int iph) {
    for (int a = 1; a <= 6; ++a) {
        g(a) = qp::par(iph, 5 + a, n);
        const int la = qp::lpar(iph, 5 + a, n);
        const float ma = qp::apar(iph, 5 + a, n);
        for (int b = 1; b <= 6; ++b) {
            const int lb = qp::lpar(iph, 5 + b, n);
            v(a, b) = la != 0 && lb != 0 ? ma * qp::apar(iph, 5 + b, n) * qp::rjac(la, lb) : 0.0f;
        }
    }
    esd(v, g, 1.0f);
}

} // namespace qm_profil
