#!/usr/bin/python3
"""Simulated neutron powder pattern of a planar molecule refined as one TLS
rigid group: examples/planar_tls.xy.

    /usr/bin/python3 tools/gen_planar_molecule_tls_pattern.py [--check]

The structure: P 21 21 21 (No. 19), a = 7.8, b = 9.6, c = 6.9 A, one
molecule in the general position: a ring of six carbon atoms of radius
1.39 A and two oxygen atoms 2.62 A from the ring centre on opposite sides
(para), all in the plane z = 0 of the molecule frame.  The molecule frame
is placed by the rotation R = Rz(phi) Ry(theta) Rz(chi) (theta = 50,
phi = 30, chi = 20 degrees) and the fractional origin (0.23, 0.31, 0.42):
x_frac = origin + O R x_mol, O = diag(1/a, 1/b, 1/c).  The thermal motion
is the TLS description of Schomaker & Trueblood (Acta Cryst. B24 (1968)
63) about the ring centre, U = T + A L A^T (S = 0), A the antisymmetric
matrix of the atom's Cartesian position r = R x_mol: T11, T22, T33, T12,
T13, T23 = 0.020, 0.024, 0.017, 0.002, 0, 0.001 A^2, L11, L22, L33 = 5, 3,
8 deg^2; the atoms have no isotropic factor of their own.

Every reflection h with sin(theta) < 1 at lambda = 1.6 A is summed on its
own (no multiplicities): F(h) = sum over the four operators (R_s, t_s) and
the eight atoms of b exp(-2 pi^2 q^T U q) exp(2 pi i h.(R_s x + t_s)),
q = O R_s^T h, b_C = 6.646 and b_O = 5.803 fm (Sears, Neutron News 3
(1992) 26); I(h) = S |F|^2 / (sin^2 theta cos theta), a Gaussian of full
width at half maximum 0.5 degrees, on a flat background of 80 counts;
Poisson counts from numpy's PCG64 generator with a fixed seed."""
import math
import pathlib
import sys

import numpy as np

import simulated_patterns as simpat

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "examples" / "planar_tls.xy"

LAMBDA = 1.6
CELL = (7.8, 9.6, 6.9)
ORIGIN = (0.23, 0.31, 0.42)
THETA, PHI, CHI = 50.0, 30.0, 20.0
T = (0.020, 0.024, 0.017, 0.002, 0.0, 0.001)
L_DEG2 = (5.0, 3.0, 8.0, 0.0, 0.0, 0.0)
B = {"C": 0.6646, "O": 0.5803}
FWHM, SCALE, BACKGROUND, SEED = 0.5, 0.1, 80.0, 21212
OPS = (  # P 21 21 21: rotation (diagonal) and translation
    ((1, 1, 1), (0.0, 0.0, 0.0)),
    ((-1, -1, 1), (0.5, 0.0, 0.5)),
    ((-1, 1, -1), (0.0, 0.5, 0.5)),
    ((1, -1, -1), (0.5, 0.5, 0.0)),
)


def rz(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]])


def ry(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, 0.0, s], [0.0, 1.0, 0.0], [-s, 0.0, c]])


def molecule():
    """(species, Cartesian position in the molecule frame) of the eight atoms."""
    atoms = []
    for k in range(6):
        a = math.radians(60.0 * k)
        atoms.append(("C", np.array([1.39 * math.cos(a), 1.39 * math.sin(a), 0.0])))
    atoms.append(("O", np.array([2.62, 0.0, 0.0])))
    atoms.append(("O", np.array([-2.62, 0.0, 0.0])))
    return atoms


def sym(v):
    return np.array([[v[0], v[3], v[4]], [v[3], v[1], v[5]], [v[4], v[5], v[2]]])


def structure():
    rot = rz(math.radians(PHI)) @ ry(math.radians(THETA)) @ rz(math.radians(CHI))
    o = np.diag([1.0 / x for x in CELL])
    t = sym(T)
    lm = sym([x * (math.pi / 180.0) ** 2 for x in L_DEG2])
    out = []
    for sp, xm in molecule():
        r = rot @ xm
        a = np.array([[0.0, r[2], -r[1]], [-r[2], 0.0, r[0]], [r[1], -r[0], 0.0]])
        u = t + a @ lm @ a.T
        out.append((sp, np.array(ORIGIN) + o @ r, u))
    return out, o


def pattern():
    atoms, o = structure()
    tth = np.round(np.arange(10.0, 130.0 + 1e-9, 0.05), 2)
    y = np.full_like(tth, BACKGROUND)
    hmax = [int(2.0 * c / LAMBDA) + 1 for c in CELL]
    for h in range(-hmax[0], hmax[0] + 1):
        for k in range(-hmax[1], hmax[1] + 1):
            for l in range(-hmax[2], hmax[2] + 1):
                if (h, k, l) == (0, 0, 0):
                    continue
                hv = np.array([h, k, l], dtype=float)
                qn = math.sqrt(sum((hv[i] / CELL[i]) ** 2 for i in range(3)))
                st = LAMBDA * qn / 2.0
                if st >= math.sin(math.radians(65.5)):
                    continue
                f = 0.0 + 0.0j
                for rd, tr in OPS:
                    hh = np.array(rd, dtype=float) * hv  # R^T h for a diagonal R
                    q = o @ hh
                    for sp, x, u in atoms:
                        dw = math.exp(-2.0 * math.pi ** 2 * float(q @ u @ q))
                        ph = 2.0 * math.pi * (float(hh @ x) + float(hv @ np.array(tr)))
                        f += B[sp] * dw * complex(math.cos(ph), math.sin(ph))
                th = math.asin(st)
                inten = SCALE * abs(f) ** 2 / (math.sin(th) ** 2 * math.cos(th))
                t0 = math.degrees(2.0 * th)
                near = np.abs(tth - t0) < 6.0 * FWHM
                g = math.sqrt(4.0 * math.log(2.0) / math.pi) / FWHM * np.exp(
                    -4.0 * math.log(2.0) * ((tth[near] - t0) / FWHM) ** 2)
                y[near] += inten * g
    return simpat.xy_text("Neutron powder pattern of a planar molecule in P 21 21 21 with TLS motion, lambda 1.6 A",
                          "Simulated by tools/gen_planar_molecule_tls_pattern.py: Gaussian peaks, Lorentz factor, TLS Debye-Waller",
                          tth, y, SEED), y


def main():
    text, y = pattern()
    return simpat.write_or_check(OUT, text, y)


if __name__ == "__main__":
    sys.exit(main())
