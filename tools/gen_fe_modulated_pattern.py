#!/usr/bin/python3
"""Simulated neutron powder pattern of a sine-modulated (amplitude-modulated)
magnetic structure with one modulation vector: examples/fe_modulated.xy.

    /usr/bin/python3 tools/gen_fe_modulated_pattern.py [--check]

One Fe3+ atom at the origin of a P 1 cell a = 4.0, b = 4.5, c = 5.0 A (right
angles) with the moment m(L) = A cos(2 pi k.L) a*, A = 2.0 Bohr magnetons,
k = (0, 0, 0.3), along a: the main reflections and the first-order
satellites h +- k in the closed form of tools/modulated_fe_model.py.  Each
reflection has the intensity S |F|^2 / (sin^2 theta cos theta),
s = sin(theta)/lambda, every reflection of the sphere d >= lambda/2 summed
on its own (h and -h both), satellites included.
2201 points, 2theta = 10.00 to 120.00 degrees in steps of 0.05, lambda
2.4 A; Gaussian peaks of full width at half maximum 0.6 degrees on a flat
background of 100 counts; Poisson counts from numpy's PCG64 generator with
a fixed seed (tools/simulated_patterns.py).  With --check the generated
text is compared with the committed file instead of written.
"""
import pathlib
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import modulated_fe_model  # noqa: E402
import simulated_patterns  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
QZ = 0.3
AMPLITUDE = 2.0
LAMBDA = 2.4
FWHM = 0.6
SCALE = 3000.0
BACKGROUND = 100.0
SEED = 7529


def main():
    tth = np.round(np.arange(10.0, 120.0 + 1e-9, 0.05), 2)
    s_max = 1.0 / LAMBDA
    y = modulated_fe_model.gaussian_pattern(tth, LAMBDA, FWHM, SCALE, BACKGROUND,
                                            modulated_fe_model.reflections(QZ, AMPLITUDE, s_max, s_max))
    text = simulated_patterns.xy_text(
        "Neutron powder pattern of Fe3+ in P 1 with its moment 2 cos(2 pi k.L) mu_B along a, k = (0, 0, 0.3)",
        "Simulated by tools/gen_fe_modulated_pattern.py: satellites in closed form, Gaussian peaks, <j0> of Fe3+",
        tth, y, SEED)
    return simulated_patterns.write_or_check(ROOT / "examples" / "fe_modulated.xy", text, y)


if __name__ == "__main__":
    sys.exit(main())
