#!/usr/bin/python3
"""Simulated neutron powder pattern of a stacked layer phase whose
reflections are broadened by the stacking: examples/layer_nio2.xy.

    /usr/bin/python3 tools/gen_layer_pattern.py [--check]

Writes an XYDATA file of the X, Y, sigma reader (INSTR 10) without a sigma
column: 2801 points, 2theta = 10.00 to 150.00 degrees at a step of 0.05,
wavelength 1.6 A, counts with Poisson noise.  With --check nothing is
written: the generated text is compared with the committed file
("identical", or the differing lines and exit status 1).

The phase: a square net of Ni and O in one layer, P 4/m m m, a = 3.02 A,
stacked along c at c = 6.5 A: Ni at 0 0 0 and O at 1/2 1/2 0, neutron
scattering lengths b_Ni = 10.3 and b_O = 5.803 fm (Sears, Neutron News 3
(1992) 26), B = 0.5 A^2 for both,

    F(h) = sum_j b_j exp(2 pi i h.x_j) exp(-B s^2),   s = sin(theta)/lambda.

The layers are stacked without order between them: the reciprocal lattice
of one layer is a set of rods along c*, and a reflection h k l with h or k
not 0 is spread along its rod.  Its breadth along the rod is taken as the
distance between the two nodes next to it, 2 |c*|, whose projection on the
scattering vector d* is the breadth of the reflection in 1/d:

    delta(d*) = 2 |c*| |cos phi|,   phi the angle between d* and c*,

(the 0 0 l reflections, on the rod through the origin, are not spread).
Bragg's law 2 sin(theta) = lambda d* differentiated gives the breadth in
2theta, delta(2theta) = lambda delta(d*) / cos(theta) radians.  Each
reflection is a Gaussian whose squared full width at half maximum is that
of the instrument, U tan^2(theta) + V tan(theta) + W (Caglioti, Paoletti
and Ricci, Nucl. Instrum. 3 (1958) 223) with U = 0.12, V = -0.10, W = 0.08
deg^2, plus the square of the breadth of the stacking.  The intensity of a
reflection is

    I(h) = S |F(h)|^2 / (sin^2 theta cos theta),

every h of the sphere with 2theta below 179 degrees summed on its own (no
multiplicities; h and -h are both in the sum), on a flat background of 100
counts; the counts are Poisson deviates from numpy's PCG64 generator with a
fixed seed.
"""
import pathlib
import sys

import numpy as np

import simulated_patterns as simpat

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "examples" / "layer_nio2.xy"

LAMBDA = 1.6
A, C = 3.02, 6.5
B = {"Ni": 1.03, "O": 0.5803}   # 10^-12 cm
BISO = 0.5
U, V, W = 0.12, -0.10, 0.08
SCALE = 8.0
BACKGROUND = 100.0
SEED = 7


def atoms():
    return [("Ni", (0.0, 0.0, 0.0)), ("O", (0.5, 0.5, 0.0))]


def reflections():
    """(2theta in degrees, intensity, FWHM in degrees) of every h of the sphere."""
    out = []
    astar, cstar = 1.0 / A, 1.0 / C
    hmax = int(2.0 * A / LAMBDA) + 1
    lmax = int(2.0 * C / LAMBDA) + 1
    for h in range(-hmax, hmax + 1):
        for k in range(-hmax, hmax + 1):
            for l in range(-lmax, lmax + 1):
                if (h, k, l) == (0, 0, 0):
                    continue
                g = np.array([h * astar, k * astar, l * cstar])   # d* in an orthonormal frame
                dstar = np.linalg.norm(g)
                st = LAMBDA * dstar / 2.0
                if st >= np.sin(np.radians(89.5)):
                    continue
                th = np.arcsin(st)
                s2 = (dstar / 2.0) ** 2
                f = sum(B[s] * np.exp(2j * np.pi * (h * x[0] + k * x[1] + l * x[2])) for s, x in atoms())
                f *= np.exp(-BISO * s2)
                inten = SCALE * abs(f) ** 2 / (np.sin(th) ** 2 * np.cos(th))
                t = np.tan(th)
                fwhm2 = U * t * t + V * t + W
                if h != 0 or k != 0:
                    cos_phi = abs(g[2]) / dstar
                    breadth = 2.0 * cstar * cos_phi                   # in 1/d
                    wl = np.degrees(LAMBDA * breadth / np.cos(th))    # in 2theta
                    fwhm2 += wl * wl
                out.append((np.degrees(2.0 * th), inten, np.sqrt(fwhm2)))
    return out


def pattern():
    tth = np.round(np.arange(10.0, 150.0 + 1e-9, 0.05), 2)
    y = np.full_like(tth, BACKGROUND)
    for t0, inten, fwhm in reflections():
        g = np.sqrt(4.0 * np.log(2.0) / np.pi) / fwhm * np.exp(-4.0 * np.log(2.0) * ((tth - t0) / fwhm) ** 2)
        y += inten * g
    return simpat.xy_text("Neutron powder pattern of a stacked NiO2-like layer, P 4/m m m, lambda 1.6 A",
                          "Simulated by tools/gen_layer_pattern.py: Gaussian peaks, rods spread by the stacking",
                          tth, y, SEED), y


def main():
    text, y = pattern()
    return simpat.write_or_check(OUT, text, y)


if __name__ == "__main__":
    sys.exit(main())
