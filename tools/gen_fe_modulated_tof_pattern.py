#!/usr/bin/python3
"""Simulated time-of-flight neutron powder pattern of a sine-modulated Fe3+
moment, q = (0, 0, 0.3712): examples/fe_modulated_tof.xy.

    /usr/bin/python3 tools/gen_fe_modulated_tof_pattern.py [--check]

The structure and its satellites in closed form are those of
tools/modulated_fe_model.py with amplitude A = 2.0 Bohr magnetons and
qz = 0.3712; every main reflection and every satellite with d from 0.65 A
(the pattern reaches d = 0.714 A) is summed on its own (h and -h both).

The model of a point (a back-scattering bank, 2theta = 150 degrees), with
the peak shape of tools/gen_tof_pattern.py (back-to-back exponentials
convoluted with a pseudo-Voigt, Von Dreele, Jorgensen & Windsor, J. Appl.
Cryst. 15 (1982) 581), here with its Gaussian part alone:

    y(t) = b + S sum |F|^2 L(d) Omega(t - T(d)),
    T(d) = Dtt1 d, Dtt1 = 7000 us/A;  L(d) = 0.5 (2 sin 75 deg) d^4;
    sigma_G^2 = Sig0 + Sig1 d^2, Sig0 = 4, Sig1 = 40 us^2 (/A^2);  no Lorentzian part (Gam1 = 0), so
    that the peak has no tails beyond the reach of a calculated peak;
    alpha = alpha1 / d, alpha1 = 0.30;  beta = beta0 + beta1 / d^4, beta0 = 0.035, beta1 = 0.004;
    b = 1000 counts;  S = 20000.

5001 points, time of flight 5000 to 30000 microseconds at a step of 5, Poisson
counts from numpy's PCG64 generator with a fixed seed, in the XYDATA layout of
tools/gen_tof_pattern.py.  With --check nothing is written: the text is
compared with the committed file.
"""
import math
import pathlib
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import gen_tof_pattern  # noqa: E402  (the peak shape and the TCH widths)
import modulated_fe_model  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "examples" / "fe_modulated_tof.xy"

QZ = 0.3712
AMPLITUDE = 2.0
T_FIRST, T_STEP, NPTS = 5000.0, 5.0, 5001
SEED = 37120
SCALE = 20000.0
DTT1 = 7000.0
BANK = 2.0 * math.sin(math.radians(75.0))
SIG0, SIG1 = 4.0, 40.0
GAM1 = 0.0
ALPHA1, BETA0, BETA1 = 0.30, 0.035, 0.004
BACKGROUND = 1000.0
D_MIN = 0.65


def pattern():
    t = T_FIRST + T_STEP * np.arange(NPTS)
    y = np.full_like(t, BACKGROUND)
    s_max = 0.5 / D_MIN
    for d, f2 in modulated_fe_model.reflections(QZ, AMPLITUDE, s_max, s_max):
        tpos = DTT1 * d
        hg = math.sqrt(8.0 * math.log(2.0) * (SIG0 + SIG1 * d * d))
        h, eta = gen_tof_pattern.tch(hg, GAM1 * d)
        alpha = ALPHA1 / d
        beta = BETA0 + BETA1 / d**4
        y = y + SCALE * f2 * 0.5 * BANK * d**4 * gen_tof_pattern.shape(t - tpos, alpha, beta, h, eta)
    counts = np.random.Generator(np.random.PCG64(SEED)).poisson(y)
    lines = [
        "XYDATA",
        "Time-of-flight neutron powder pattern of Fe3+ with its moment 2 cos(2 pi q.L) mu_B along a, q = (0, 0, 0.3712)",
        "Simulated by tools/gen_fe_modulated_tof_pattern.py: satellites in closed form, back-to-back exponentials",
        "Flat background and Poisson counts from a fixed seed; not a measurement",
        "INTER  1.0  1.0  2  %.1f" % T_STEP,
        "! no sigma column: the variances are the counts",
    ]
    lines += ["%.1f %d" % (ti, ci) for ti, ci in zip(t, counts)]
    return "\n".join(lines) + "\n", y


def main():
    text, y = pattern()
    if "--check" in sys.argv:
        same = OUT.read_text() == text
        print("identical" if same else "differs")
        return 0 if same else 1
    OUT.write_text(text)
    print("written", OUT, "max %.0f counts" % y.max())
    return 0


if __name__ == "__main__":
    sys.exit(main())
