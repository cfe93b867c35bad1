#!/usr/bin/python3
"""Simulated neutron powder pattern of the antiferromagnet of
examples/fe_afm.xy with anisotropic displacements of its iron atom:
tests/fixtures/magnetic_betas/fe_afm_betas.xy.

    /usr/bin/python3 tools/gen_fe_afm_betas_pattern.py [--check]

One Fe3+ atom at the origin of a P 1 cell a = 4.0, b = 4.5, c = 5.0 A
(right angles), moment m = (2, 0, 1) Bohr magnetons along a, b, c, reversed
from one cell to the next along c, k = (0, 0, 1/2); no isotropic factor,
the anisotropic one

    T(h) = exp(-(b11 h1^2 + b22 h2^2 + b33 h3^2)),  b = (0.012, 0.008, 0.006),

at the reflection vector h = (h, k, l/2) of the nuclear cell (l the index
of the magnetic cell (a, b, 2c)).  The intensity of a reflection is

    I(h) = S |M_perp(h)|^2 / (sin^2 theta cos theta),
    M(h) = p f(s) T(h) 2 m,   p = 0.2695420086 (10^-12 cm per Bohr magneton),

l odd, f the <j0> form factor of Fe3+ (Brown, International Tables C, Table
4.4.5.1), each h of the sphere d >= lambda/2 summed on its own.  Gaussian
peaks of full width at half maximum 0.6 degrees, 2theta = 10 to 120 degrees
at a step of 0.05, wavelength 2.4 A, a flat background of 100 counts,
Poisson counts from numpy's PCG64 generator with a fixed seed.  With
--check nothing is written: the text is compared with the committed file.
"""
import pathlib
import sys

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "tests" / "fixtures" / "magnetic_betas" / "fe_afm_betas.xy"

LAMBDA = 2.4
P = 0.2695420086
J0 = (0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044)
MOMENT = np.array([2.0, 0.0, 1.0])
BETAS = (0.012, 0.008, 0.006)
FWHM = 0.6
SCALE = 3000.0
BACKGROUND = 100.0
SEED = 90211


def pattern():
    cell = (4.0, 4.5, 10.0)
    tth = np.round(np.arange(10.0, 120.0 + 1e-9, 0.05), 2)
    y = np.full_like(tth, BACKGROUND)
    lmax = int(cell[2] / 1.2) + 1
    for h in range(-4, 5):
        for k in range(-4, 5):
            for l in range(-lmax, lmax + 1):
                if l % 2 == 0:
                    continue
                q = np.array([h / cell[0], k / cell[1], l / cell[2]])
                qn = np.linalg.norm(q)
                st = LAMBDA * qn / 2.0
                if st >= 1.0:
                    continue
                th = np.arcsin(st)
                s2 = (qn / 2.0) ** 2
                f = J0[0] * np.exp(-J0[1] * s2) + J0[2] * np.exp(-J0[3] * s2) + J0[4] * np.exp(-J0[5] * s2) + J0[6]
                hn = (h, k, l / 2.0)
                t = np.exp(-sum(b * v * v for b, v in zip(BETAS, hn)))
                m = P * f * t * 2.0 * MOMENT
                e = q / qn
                mp = m - np.dot(m, e) * e
                inten = SCALE * np.dot(mp, mp) / (np.sin(th) ** 2 * np.cos(th))
                t0 = np.degrees(2.0 * th)
                g = np.sqrt(4.0 * np.log(2.0) / np.pi) / FWHM * np.exp(-4.0 * np.log(2.0) * ((tth - t0) / FWHM) ** 2)
                y += inten * g
    counts = np.random.Generator(np.random.PCG64(SEED)).poisson(y)
    lines = ["XYDATA",
             "Neutron powder pattern of an antiferromagnet Fe3+ in P 1, k = (0, 0, 1/2), betas 0.012 0.008 0.006",
             "Simulated by tools/gen_fe_afm_betas_pattern.py: Gaussian peaks, Lorentz factor, <j0> of Fe3+",
             "Flat background and Poisson counts from a fixed seed; not a measurement",
             "INTER  1.0  1.0  0  0.0",
             "! no sigma column: the variances are the counts"]
    lines += ["%.2f %d" % (t, c) for t, c in zip(tth, counts)]
    return "\n".join(lines) + "\n"


def main():
    text = pattern()
    if "--check" not in sys.argv[1:]:
        OUT.write_text(text)
        return 0
    if OUT.read_text() == text:
        print("identical")
        return 0
    print("differs")
    return 1


if __name__ == "__main__":
    sys.exit(main())
