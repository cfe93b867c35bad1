#!/usr/bin/python3
"""Simulated neutron powder pattern of a sine-modulated (amplitude-modulated)
magnetic structure with one modulation vector: examples/fe_modulated.xy.

    /usr/bin/python3 tools/gen_fe_modulated_pattern.py [--check]

One Fe3+ atom at the origin of a P 1 cell a = 4.0, b = 4.5, c = 5.0 A (right
angles), B = 0.4 A^2, nuclear scattering length b = 0.945 (10^-12 cm); the
moment of the atom in the cell at lattice vector L is

    m(L) = A cos(2 pi k.L) a*,   A = 2.0 Bohr magnetons,  k = (0, 0, 0.3),

along a (a unit vector of the cell axes).  Its Fourier series has the terms
(A/2) exp(+-2 pi i k.L): the magnetic scattering is the pair of first-order
satellites h + k and h - k of every lattice vector h, in closed form

    M(h +- k) = p f(s) exp(-B s^2) (A / 2) a,   p = 0.2695420086 (10^-12 cm per mu_B),
    |M_perp|^2 = |M|^2 (1 - e_a^2),             e the unit scattering vector,

and the main reflections h carry the nuclear scattering alone,
|F_N|^2 = (b exp(-B s^2))^2.  Each reflection has the intensity
S |F|^2 / (sin^2 theta cos theta), s = sin(theta)/lambda, every reflection
of the sphere d >= lambda/2 summed on its own (h and -h both).  f(s) is the
<j0> form factor of Fe3+ from periodictable's magnetic form-factor table.
2201 points, 2theta = 10.00 to 120.00 degrees in steps of 0.05, lambda
2.4 A; Gaussian peaks of full width at half maximum 0.6 degrees on a flat
background of 100 counts; Poisson counts from numpy's PCG64 generator with
a fixed seed (tools/simulated_patterns.py).  With --check the generated
text is compared with the committed file instead of written.
"""
import pathlib
import sys

import numpy as np
import periodictable

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import simulated_patterns  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
CELL = (4.0, 4.5, 5.0)
KVEC = np.array([0.0, 0.0, 0.3])
AMPLITUDE = 2.0
LAMBDA = 2.4
P = 0.2695420086
B_FE = 0.945
BISO = 0.4
FWHM = 0.6
SCALE = 3000.0
BACKGROUND = 100.0
SEED = 7529


def j0(s):
    """<j0>(s) of Fe3+, s = sin(theta)/lambda (periodictable takes Q = 4 pi s)."""
    return float(periodictable.elements[26].magnetic_ff[3].j0_Q(np.array([4.0 * np.pi * s]))[0])


def reflections():
    """(q in reciprocal-lattice units, |F|^2) of every main and satellite
    reflection inside the limiting sphere."""
    out = []
    for h in range(-4, 5):
        for k in range(-4, 5):
            for l in range(-4, 5):
                for m in (0, 1, -1):
                    if (h, k, l, m) == (0, 0, 0, 0):
                        continue
                    hv = np.array([h, k, l], dtype=float) + m * KVEC
                    q = hv / np.array(CELL)
                    qn = np.linalg.norm(q)
                    if LAMBDA * qn / 2.0 >= 1.0:
                        continue
                    s2 = (qn / 2.0) ** 2
                    dw = np.exp(-BISO * s2)
                    if m == 0:
                        f2 = (B_FE * dw) ** 2
                    else:
                        e = q / qn
                        amp = P * j0(np.sqrt(s2)) * dw * AMPLITUDE / 2.0
                        f2 = amp ** 2 * (1.0 - e[0] ** 2)
                    out.append((qn, f2))
    return out


def main():
    tth = np.round(np.arange(10.0, 120.0 + 1e-9, 0.05), 2)
    y = np.full_like(tth, BACKGROUND)
    for qn, f2 in reflections():
        th = np.arcsin(LAMBDA * qn / 2.0)
        inten = SCALE * f2 / (np.sin(th) ** 2 * np.cos(th))
        t0 = np.degrees(2.0 * th)
        y += inten * np.sqrt(4.0 * np.log(2.0) / np.pi) / FWHM * np.exp(-4.0 * np.log(2.0) * ((tth - t0) / FWHM) ** 2)
    text = simulated_patterns.xy_text(
        "Neutron powder pattern of Fe3+ in P 1 with its moment 2 cos(2 pi k.L) mu_B along a, k = (0, 0, 0.3)",
        "Simulated by tools/gen_fe_modulated_pattern.py: satellites in closed form, Gaussian peaks, <j0> of Fe3+",
        tth, y, SEED)
    return simulated_patterns.write_or_check(ROOT / "examples" / "fe_modulated.xy", text, y)


if __name__ == "__main__":
    sys.exit(main())
