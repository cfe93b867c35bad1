#!/usr/bin/python3
"""Simulated neutron powder pattern of a crystal of rotating molecules, each
seen as a spherical shell of atoms: examples/c60_shell.xy.

    /usr/bin/python3 tools/gen_c60_shell_pattern.py [--check]

Writes an XYDATA file of the X, Y, sigma reader (INSTR 10) without a sigma
column: 2201 points, 2theta = 10.00 to 120.00 degrees at a step of 0.05,
wavelength 2.4 A, counts with Poisson noise.  With --check nothing is
written: the generated text is compared with the committed file
("identical", or the differing lines and exit status 1).

The structure: the high-temperature phase of C60 (F m -3 m, a = 14.16 A),
its molecules rotating freely on the sites of the face-centred lattice, so
that each scatters as 60 carbon atoms smeared over a sphere of radius
R = 3.55 A.  The orientational average of exp(i Q.r) over a sphere of
radius R is sin(QR)/(QR) (Debye, Ann. Phys. 46 (1915) 809), so the form
factor of a molecule is

    f(Q) = 60 b_C sin(QR)/(QR),   Q = 4 pi sin(theta)/lambda,

with b_C = 6.646 fm (Sears, Neutron News 3 (1992) 26), and the structure
factor of a reflection h (h, k, l all even or all odd) is
F = 4 f(Q) exp(-B s^2), s = sin(theta)/lambda, B = 1.0 A^2.  The intensity
of a reflection is

    I(h) = S |F(h)|^2 / (sin^2 theta cos theta),

every h of the sphere d >= lambda/2 summed on its own (no multiplicities).
Each reflection is a Gaussian of full width at half maximum 0.6 degrees on a
flat background of 100 counts; the counts are Poisson deviates from numpy's
PCG64 generator with a fixed seed.
"""
import pathlib
import sys

import numpy as np

import simulated_patterns as simpat

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "examples" / "c60_shell.xy"

LAMBDA = 2.4
A = 14.16
RADIUS = 3.55
NATOMS = 60
B_C = 0.6646       # 10^-12 cm
BISO = 1.0
FWHM = 0.6
SCALE = 0.04
BACKGROUND = 100.0
SEED = 60355


def pattern():
    tth = np.round(np.arange(10.0, 120.0 + 1e-9, 0.05), 2)
    y = np.full_like(tth, BACKGROUND)
    hmax = int(2.0 * A / LAMBDA) + 1
    for h in range(-hmax, hmax + 1):
        for k in range(-hmax, hmax + 1):
            for l in range(-hmax, hmax + 1):
                if (h, k, l) == (0, 0, 0) or len({h % 2, k % 2, l % 2}) != 1:
                    continue
                qn = np.sqrt(h * h + k * k + l * l) / A   # 1/d
                st = LAMBDA * qn / 2.0
                if st >= 1.0:
                    continue
                th = np.arcsin(st)
                s2 = (qn / 2.0) ** 2
                x = 2.0 * np.pi * qn * RADIUS               # Q R
                f = NATOMS * B_C * np.sin(x) / x
                fh = 4.0 * f * np.exp(-BISO * s2)
                inten = SCALE * fh * fh / (np.sin(th) ** 2 * np.cos(th))
                t0 = np.degrees(2.0 * th)
                g = np.sqrt(4.0 * np.log(2.0) / np.pi) / FWHM * np.exp(-4.0 * np.log(2.0) * ((tth - t0) / FWHM) ** 2)
                y += inten * g
    return simpat.xy_text("Neutron powder pattern of C60 in F m -3 m, freely rotating molecules as spherical shells, lambda 2.4 A",
                          "Simulated by tools/gen_c60_shell_pattern.py: Gaussian peaks, Lorentz factor, 60 b_C sin(QR)/(QR)",
                          tth, y, SEED), y


def main():
    text, y = pattern()
    return simpat.write_or_check(OUT, text, y)


if __name__ == "__main__":
    sys.exit(main())
