#!/usr/bin/python3
"""Simulated neutron powder pattern of a sine-modulated Fe3+ moment with a
general modulation vector, q = (0, 0, 0.3712), at a short wavelength:
examples/fe_modulated_q.xy.

    /usr/bin/python3 tools/gen_fe_modulated_q_pattern.py [--check]

The structure and its satellites in closed form are those of
tools/modulated_fe_model.py with amplitude A = 2.0 Bohr magnetons and
qz = 0.3712.  1.2 A neutrons, 2theta = 8.00 to 140.00 degrees in steps of
0.04 (3301 points); every main reflection of the sphere and every satellite
up to sin(theta)/lambda = 0.8 (the whole pattern), some 2600 in all.  Each
reflection has the intensity S |F|^2 / (2 sin^2 theta cos theta) (the powder
Lorentz factor of a reflection counted on its own) and a Gaussian peak of
full width at half maximum 0.3 degrees; flat background of 100
counts; Poisson counts from numpy's PCG64 generator with a fixed seed
(tools/simulated_patterns.py).  With --check the generated text is compared
with the committed file instead of written.
"""
import pathlib
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import modulated_fe_model  # noqa: E402
import simulated_patterns  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
QZ = 0.3712
AMPLITUDE = 2.0
LAMBDA = 1.2
FWHM = 0.3
SCALE = 400.0
BACKGROUND = 100.0
SEED = 3712
FIRST, STEP, LAST = 8.0, 0.04, 140.0


def main():
    tth = np.round(np.arange(FIRST, LAST + 1e-9, STEP), 2)
    s_max = np.sin(np.radians(LAST / 2.0 + 2.0)) / LAMBDA
    y = modulated_fe_model.gaussian_pattern(tth, LAMBDA, FWHM, SCALE, BACKGROUND,
                                            modulated_fe_model.reflections(QZ, AMPLITUDE, s_max, 0.8), 2.0)
    text = simulated_patterns.xy_text(
        "Neutron powder pattern of Fe3+ in P 1 with its moment 2 cos(2 pi q.L) mu_B along a, q = (0, 0, 0.3712)",
        "Simulated by tools/gen_fe_modulated_q_pattern.py: satellites in closed form, Gaussian peaks, <j0> of Fe3+",
        tth, y, SEED)
    return simulated_patterns.write_or_check(ROOT / "examples" / "fe_modulated_q.xy", text, y)


if __name__ == "__main__":
    sys.exit(main())
