#!/usr/bin/python3
"""Simulated neutron powder pattern of a polar distortion described by
symmetry modes: examples/polar_modes.xy.

    /usr/bin/python3 tools/gen_polar_modes_pattern.py [--check]

Writes an XYDATA file of the X, Y, sigma reader (INSTR 10) without a sigma
column: 2801 points, 2theta = 10.00 to 150.00 degrees at a step of 0.05,
wavelength 1.6 A, counts with Poisson noise.  With --check nothing is
written: the generated text is compared with the committed file
("identical", or the differing lines and exit status 1).

The structure: a perovskite ABO3 in P 4 m m (a = 3.99 A, c = 4.03 A) whose
atoms are displaced along c from the positions of the centrosymmetric
parent, Ba at 0 0 0, Ti at 1/2 1/2 1/2, O1 at 1/2 1/2 0 and O2 at 1/2 0 1/2
and 0 1/2 1/2, by two polar modes of amplitudes in angstroms:
    mode 1 moves Ti by A1 along c:            dz(Ti)     = A1 / c,
    mode 2 moves the three oxygens together:  dz(O1, O2) = A2 / (sqrt(3) c),
with A1 = 0.12 A and A2 = -0.18 A.  The displaced atoms are summed as free
atoms of the cell,

    F(h) = sum_j b_j exp(2 pi i h.x_j) exp(-B s^2),   s = sin(theta)/lambda,

with the scattering lengths of Sears (Neutron News 3 (1992) 26): b_Ba =
5.07, b_Ti = -3.438, b_O = 5.803 fm, and B = 0.4 A^2 for every atom.  The
intensity of a reflection is

    I(h) = S |F(h)|^2 / (sin^2 theta cos theta),

every h of the sphere d >= lambda/2 summed on its own (no multiplicities;
h and -h are both in the sum).  Each reflection is a Gaussian of full width
at half maximum 0.4 degrees on a flat background of 150 counts; the counts
are Poisson deviates from numpy's PCG64 generator with a fixed seed.
"""
import pathlib
import sys

import numpy as np

import simulated_patterns as simpat

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "examples" / "polar_modes.xy"

LAMBDA = 1.6
A, C = 3.99, 4.03
A1, A2 = 0.12, -0.18
B = {"Ba": 0.507, "Ti": -0.3438, "O": 0.5803}   # 10^-12 cm
BISO = 0.4
FWHM = 0.4
SCALE = 20.0
BACKGROUND = 150.0
SEED = 1


def atoms():
    dti = A1 / C
    do = A2 / (np.sqrt(3.0) * C)
    return [("Ba", (0.0, 0.0, 0.0)),
            ("Ti", (0.5, 0.5, 0.5 + dti)),
            ("O", (0.5, 0.5, 0.0 + do)),
            ("O", (0.5, 0.0, 0.5 + do)),
            ("O", (0.0, 0.5, 0.5 + do))]


def pattern():
    tth = np.round(np.arange(10.0, 150.0 + 1e-9, 0.05), 2)
    y = np.full_like(tth, BACKGROUND)
    cell = atoms()
    hmax = int(2.0 * C / LAMBDA) + 1
    for h in range(-hmax, hmax + 1):
        for k in range(-hmax, hmax + 1):
            for l in range(-hmax, hmax + 1):
                if (h, k, l) == (0, 0, 0):
                    continue
                qn = np.sqrt((h * h + k * k) / (A * A) + l * l / (C * C))   # 1/d
                st = LAMBDA * qn / 2.0
                if st >= 1.0:
                    continue
                th = np.arcsin(st)
                s2 = (qn / 2.0) ** 2
                f = sum(B[s] * np.exp(2j * np.pi * (h * x[0] + k * x[1] + l * x[2])) for s, x in cell)
                f *= np.exp(-BISO * s2)
                inten = SCALE * abs(f) ** 2 / (np.sin(th) ** 2 * np.cos(th))
                t0 = np.degrees(2.0 * th)
                g = np.sqrt(4.0 * np.log(2.0) / np.pi) / FWHM * np.exp(-4.0 * np.log(2.0) * ((tth - t0) / FWHM) ** 2)
                y += inten * g
    return simpat.xy_text("Neutron powder pattern of a perovskite in P 4 m m, two polar modes of its parent, lambda 1.6 A",
                          "Simulated by tools/gen_polar_modes_pattern.py: the displaced atoms summed as free atoms, Gaussian peaks",
                          tth, y, SEED), y


def main():
    text, y = pattern()
    return simpat.write_or_check(OUT, text, y)


if __name__ == "__main__":
    sys.exit(main())
