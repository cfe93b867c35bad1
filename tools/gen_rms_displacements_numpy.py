"""Fixture of the RMS-displacement tests of the cycle report, from numpy:

  tests/fixtures/rms_displacements/ellipsoids_numpy.txt
      random cells and anisotropic displacement parameters (betas times 10^4)
      with the eigenvalues of U in square angstroms (ascending), for each of
      them the absolute cosines of the principal axis with the cell axes a,
      b, c, and the equivalent isotropic Uequiv, all computed by
      numpy.linalg.eigh in double precision from the betas as written.

U = T B T^T / (2 pi^2), T the matrix whose columns are the cell axes in an
orthonormal frame (a along x, b in the xy-plane); eigenvalues and angles do
not depend on that choice of frame.  Positive-definite cases have well
separated eigenvalues (ratios of at least 1.3) so that the principal axes
are defined; the last cases have one or more negative eigenvalues.

Record layout, per case: "case <name> <negatives>", then lines
"cell a b c alpha beta gamma", "beta b11 b22 b33 b12 b13 b23",
"lambda l1 l2 l3", "cos1 |c_a| |c_b| |c_c|" (and cos2, cos3), "uequiv u".

Packages: python3-numpy (Debian), Python 3.11.
Run from anywhere: /usr/bin/python3 tools/gen_rms_displacements_numpy.py
"""
import math
import os

import numpy as np

rng = np.random.default_rng(20261219)
here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "tests", "fixtures", "rms_displacements", "ellipsoids_numpy.txt")


def frame(cell):
    a, b, c, al, be, ga = cell
    al, be, ga = (math.radians(x) for x in (al, be, ga))
    cx = c * math.cos(be)
    cy = c * (math.cos(al) - math.cos(be) * math.cos(ga)) / math.sin(ga)
    cz = math.sqrt(c * c - cx * cx - cy * cy)
    return np.array([[a, b * math.cos(ga), cx], [0.0, b * math.sin(ga), cy], [0.0, 0.0, cz]])


def random_cell():
    while True:
        lengths = rng.uniform(3.0, 15.0, 3)
        angles = rng.uniform(70.0, 115.0, 3)
        al, be, ga = np.radians(angles)
        g = 1 - np.cos(al) ** 2 - np.cos(be) ** 2 - np.cos(ga) ** 2 + 2 * np.cos(al) * np.cos(be) * np.cos(ga)
        if g > 0.2:
            return [float(f"{x:.4f}") for x in lengths] + [float(f"{x:.3f}") for x in angles]


def random_rotation():
    q, r = np.linalg.qr(rng.normal(size=(3, 3)))
    return q * np.sign(np.diag(r))


def case(name, cell, eig):
    t = frame(cell)
    rot = random_rotation()
    ucart = rot @ np.diag(eig) @ rot.T
    tinv = np.linalg.inv(t)
    bmat = 2 * math.pi ** 2 * tinv @ ucart @ tinv.T * 1.0e4
    betas = [bmat[0, 0], bmat[1, 1], bmat[2, 2], bmat[0, 1], bmat[0, 2], bmat[1, 2]]
    betas = [float(f"{x:.6g}") for x in betas]
    b = np.array([[betas[0], betas[3], betas[4]], [betas[3], betas[1], betas[5]], [betas[4], betas[5], betas[2]]])
    u = t @ (b / (2 * math.pi ** 2)) @ t.T * 1.0e-4
    w, v = np.linalg.eigh(u)
    axes = t / np.linalg.norm(t, axis=0)
    lines = [f"case {name} {int(np.sum(w < 0))}",
             "cell " + " ".join(f"{x:.6g}" for x in cell),
             "beta " + " ".join(f"{x:.6g}" for x in betas),
             "lambda " + " ".join(f"{x:.10e}" for x in w)]
    for i in range(3):
        cos = [abs(float(np.dot(axes[:, j], v[:, i]))) for j in range(3)]
        lines.append(f"cos{i + 1} " + " ".join(f"{x:.10f}" for x in cos))
    lines.append(f"uequiv {np.trace(u) / 3:.10e}")
    return lines


records = []
for n in range(12):
    cell = random_cell()
    lo = rng.uniform(0.002, 0.01)
    eig = np.array([lo, lo * rng.uniform(1.3, 2.0), 0.0])
    eig[2] = eig[1] * rng.uniform(1.3, 2.5)
    records += case(f"spd{n + 1}", cell, eig)
for n, negatives in enumerate([1, 2, 3]):
    cell = random_cell()
    eig = np.array([0.004, 0.009, 0.02])
    eig[:negatives] = -eig[:negatives]
    records += case(f"negative{n + 1}", cell, eig)
with open(out, "w") as f:
    f.write("\n".join(records) + "\n")
