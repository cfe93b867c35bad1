#!/usr/bin/python3
"""Simulated neutron powder patterns of a ferromagnet and of an
antiferromagnet: examples/fe_ferro.xy, examples/fe_afm.xy and
examples/fe_afm_mag.xy.

    /usr/bin/python3 tools/gen_fe_magnetic_patterns.py [--check]

Writes two XYDATA files of the X, Y, sigma reader (INSTR 10) without a sigma
column: 2201 points, 2theta = 10.00 to 120.00 degrees at a step of 0.05,
wavelength 2.4 A, counts with Poisson noise.  With --check nothing is
written: the generated texts are compared with the committed files
("identical", or the differing lines and exit status 1).

The structures: one Fe3+ atom at the origin of a P 1 cell a = 4.0, b = 4.5,
c = 5.0 A (right angles), B = 0.4 A^2, moment m = (2, 0, 1) Bohr magnetons
along a, b, c; purely magnetic scattering (no nuclear phase).  The
ferromagnet has the same moment in every cell; the antiferromagnet
reverses it from one cell to the next along c, k = (0, 0, 1/2): its sum runs
over the two atoms of the magnetic cell (a, b, 2c), +m at z = 0 and -m at
z = 1/2, so that only reflections of odd l of that cell remain, F = 2 M.
The third pattern is the same antiferromagnet as a magnetic crystal in its
magnetic cell (4.0, 4.5, 10.0 A) with its nuclear scattering: the iron atoms
at z = 0 and z = 1/2 scatter with b = 0.945 (10^-12 cm) into the
reflections of even l, I(h) = S (|F_N(h)|^2 + |M_perp(h)|^2) / (sin^2
theta cos theta), F_N = b exp(-B s^2) sum_j exp(2 pi i h.x_j).
The intensity of a reflection h is

    I(h) = S |M_perp(h)|^2 / (sin^2 theta cos theta),
    M(h) = p f(s) exp(-B s^2) m,   p = 0.2695420086 (10^-12 cm per Bohr magneton),
    M_perp = M - (M.e) e,          e the unit scattering vector,

f(s) = A exp(-a s^2) + B exp(-b s^2) + C exp(-c s^2) + D the <j0> form factor
of Fe3+ (Brown, International Tables C, Table 4.4.5.1: 0.3972 13.2442 0.6295
4.9034 -0.0314 0.3496 0.0044), s = sin(theta)/lambda, every h of the sphere
d >= lambda/2 summed on its own (h and -h both, the multiplicity 2 of P 1).
Each reflection is a Gaussian of full width at half maximum 0.6 degrees on a
flat background of 100 counts; the counts are Poisson deviates from numpy's
PCG64 generator with a fixed seed.
"""
import pathlib
import sys

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parent.parent
# name, c of the cell summed over, atoms of that cell (z, sign of the moment),
# nuclear scattering summed too
STRUCTURES = (("fe_ferro", 5.0, ((0.0, 1.0),), False), ("fe_afm", 10.0, ((0.0, 1.0), (0.5, -1.0)), False),
              ("fe_afm_mag", 10.0, ((0.0, 1.0), (0.5, -1.0)), True))

LAMBDA = 2.4
P = 0.2695420086
B_FE = 0.945
J0 = (0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044)
MOMENT = np.array([2.0, 0.0, 1.0])
BISO = 0.4
FWHM = 0.6
SCALE = 3000.0
BACKGROUND = 100.0
SEED = 5817


def pattern(name, c, atoms, nuclear):
    cell = (4.0, 4.5, c)
    tth = np.round(np.arange(10.0, 120.0 + 1e-9, 0.05), 2)
    y = np.full_like(tth, BACKGROUND)
    lmax = int(c / 1.2) + 1
    for h in range(-4, 5):
        for k in range(-4, 5):
            for l in range(-lmax, lmax + 1):
                if (h, k, l) == (0, 0, 0):
                    continue
                phase = sum(sign * np.exp(2j * np.pi * l * z) for z, sign in atoms)
                fn = sum(np.exp(2j * np.pi * l * z) for z, _ in atoms) if nuclear else 0.0
                if abs(phase) < 1e-9 and abs(fn) < 1e-9:
                    continue
                q = np.array([h / cell[0], k / cell[1], l / cell[2]])
                qn = np.linalg.norm(q)
                st = LAMBDA * qn / 2.0
                if st >= 1.0:
                    continue
                th = np.arcsin(st)
                s2 = (qn / 2.0) ** 2
                f = J0[0] * np.exp(-J0[1] * s2) + J0[2] * np.exp(-J0[3] * s2) + J0[4] * np.exp(-J0[5] * s2) + J0[6]
                m = P * f * np.exp(-BISO * s2) * MOMENT * phase
                e = q / qn
                mp = m - np.dot(m, e) * e
                f2n = abs(B_FE * np.exp(-BISO * s2) * fn) ** 2
                inten = SCALE * (np.real(np.vdot(mp, mp)) + f2n) / (np.sin(th) ** 2 * np.cos(th))
                t0 = np.degrees(2.0 * th)
                g = np.sqrt(4.0 * np.log(2.0) / np.pi) / FWHM * np.exp(-4.0 * np.log(2.0) * ((tth - t0) / FWHM) ** 2)
                y += inten * g
    counts = np.random.Generator(np.random.PCG64(SEED)).poisson(y)
    what = "a ferromagnet" if len(atoms) == 1 else "an antiferromagnet, k = (0, 0, 1/2),"
    head = "Neutron powder pattern of %s Fe3+ at the origin of P 1, m = (2, 0, 1) mu_B, lambda 2.4 A" % what
    if nuclear:
        head = "Neutron powder pattern of Fe3+ in P_S1 (a, b, 2c), m = (2, 0, 1) mu_B at z = 0, nuclear and magnetic"
    lines = ["XYDATA",
             head,
             "Simulated by tools/gen_fe_magnetic_patterns.py: Gaussian peaks, Lorentz factor, <j0> of Fe3+",
             "Flat background and Poisson counts from a fixed seed; not a measurement",
             "INTER  1.0  1.0  0  0.0",
             "! no sigma column: the variances are the counts"]
    lines += ["%.2f %d" % (t, c) for t, c in zip(tth, counts)]
    return "\n".join(lines) + "\n"


def main():
    status = 0
    for name, c, atoms, nuclear in STRUCTURES:
        out = ROOT / "examples" / (name + ".xy")
        text = pattern(name, c, atoms, nuclear)
        if "--check" not in sys.argv[1:]:
            out.write_text(text)
            continue
        old = out.read_text()
        if old == text:
            print(name + ": identical")
            continue
        status = 1
        for i, (a, b) in enumerate(zip(old.splitlines(), text.splitlines())):
            if a != b:
                print("%s line %d: %r != %r" % (name, i + 1, a, b))
    return status


if __name__ == "__main__":
    sys.exit(main())
