// tof_absorption: the coefficients of the time-of-flight cylinder absorption.
#include "peaks/QM_Tof_Absorption.h"

#include <cmath>

namespace tof_absorption {

void set_coeff(float x) {
    const float s = x * x;
    t1 = 1.7133f - 0.0368f * s;
    t2 = -0.0927f - 0.375f * s;
    k0 = 1.697653f;
    // x must not be negative: the root would make k1 NaN while the other coefficients stayed
    // finite. Two terms near 26 almost cancel, at x = 0 leaving 25.99978 - 26.0456 = -0.04582, so
    // the constants need all their digits.
    k1 = (25.99978f - 0.01911f * std::sqrt(x)) * std::exp(-0.024514f * s) - 26.0456f + 0.109561f * x;
    k2 = -0.02489f - 0.39499f * s + 1.219077f * x * x * x - 1.31268f * s * s + 0.871081f * s * s * x -
         0.2327f * s * s * s;
    k3 = 0.003045f + 0.018167f * s - 0.03305f * s * s;
    k4 = 1.433902f + 11.075504f * s - 8.77629f * s * s + 10.02088f * s * s * s - 3.36778f * s * s * s * s;
    k5 = (0.013869f - 0.01249f * s) * std::exp(3.27094f * s) +
         (0.337894f + 13.77317f * s) / std::pow(1.0f + 11.53544f * s, 1.555039f);
    k6 = 1.933433f / std::pow(1.0f + 23.12967f * s, 1.686715f) + 1.163198f - 0.13576f * x;
    // The large power kills the second term quickly: k7 climbs from 0.001775 at x = 0 almost to
    // 0.044365 by s = 0.1.
    k7 = 0.044365f - 0.04259f / std::pow(1.0f + 0.41051f * s, 148.4202f);
}

} // namespace tof_absorption
