"""Fixture of the tests of the direct cell of a refined reciprocal metric
(qm_profil::direct and esd), from cctbx.uctbx:

  tests/fixtures/direct_cell/direct_cell_cctbx.txt
      per case: the coefficients A..F of 1/d^2 = A h^2 + B k^2 + C l^2 +
      D kl + E hl + F hk (from the cctbx reciprocal metrical matrix), a
      covariance matrix of A..F (upper triangle, row by row), the cell a, b,
      c, alpha, beta, gamma of cctbx, their standard deviations by
      first-order propagation with the Jacobian d(cell)/d(A..F) (the inverse
      of d(A..F)/d(cell), built from cctbx's d_metrical_matrix_d_params and
      dG* = -G* dG G*), and the cctbx cell volume.

The covariance of a case follows the ties of its lattice: a cubic cell
refines A alone (B, C tied to it), a hexagonal one A (with B and F tied to
it) and C; the others refine all their free coefficients with a random
positive-definite covariance.  The last case is a monoclinic cell whose
beta lies 0.0003 degrees from 90.

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
python3-numpy 1.24.2, Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_direct_cell_cctbx.py           writes the fixture
  /usr/bin/python3 tools/gen_direct_cell_cctbx.py --check   compares only
"""
import os
import random
import sys

import numpy as np
from cctbx import uctbx

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "fixtures", "direct_cell", "direct_cell_cctbx.txt")


def coefficients(cell):
    g = cell.reciprocal_metrical_matrix()  # a*^2 b*^2 c*^2 a*b* a*c* b*c*
    c = np.array([g[0], g[1], g[2], 2 * g[5], 2 * g[4], 2 * g[3]])
    c[np.abs(c) < 1e-12] = 0.0  # the rounding noise of the right angles
    return c


def jacobian_cell_by_coefficients(cell):
    """d(a, b, c, alpha, beta, gamma [deg]) / d(A..F)."""
    dg = np.array(cell.d_metrical_matrix_d_params()).reshape(6, 6)  # rows g11 g22 g33 g12 g13 g23
    m = cell.metrical_matrix()
    G = np.array([[m[0], m[3], m[4]], [m[3], m[1], m[5]], [m[4], m[5], m[2]]])
    Gs = np.linalg.inv(G)
    d_coef = np.zeros((6, 6))  # rows A..F, columns cell parameters
    for p in range(6):
        r = dg[:, p]
        dG = np.array([[r[0], r[3], r[4]], [r[3], r[1], r[5]], [r[4], r[5], r[2]]])
        dGs = -Gs @ dG @ Gs
        d_coef[:, p] = [dGs[0, 0], dGs[1, 1], dGs[2, 2], 2 * dGs[1, 2], 2 * dGs[0, 2], 2 * dGs[0, 1]]
    return np.linalg.inv(d_coef)


def covariance(rng, refined, ties, size):
    """A covariance of A..F: a random positive-definite matrix over the
    independent refined coefficients, spread to the tied ones."""
    n = len(refined)
    L = np.array([[rng.uniform(-1, 1) for _ in range(n)] for _ in range(n)])
    small = (L @ L.T + n * np.eye(n)) * size * size
    T = np.zeros((6, n))  # coefficient = sum of T x independent
    for col, c in enumerate(refined):
        T[c, col] = 1.0
    for c, (src, factor) in ties.items():
        T[c, refined.index(src)] = factor
    return T @ small @ T.T


def cases():
    rng = random.Random(20261219)
    out = []
    # cubic: B = C = A
    out.append(("cubic", uctbx.unit_cell((5.4309, 5.4309, 5.4309, 90, 90, 90)), [0], {1: (0, 1.0), 2: (0, 1.0)}, 2e-5))
    # tetragonal: A (B tied), C
    out.append(("tetragonal", uctbx.unit_cell((4.75, 4.75, 3.19, 90, 90, 90)), [0, 2], {1: (0, 1.0)}, 2e-5))
    # hexagonal: A, B = A, F = A (1/d^2 = A (h^2 + k^2 + hk) + C l^2), C
    out.append(("hexagonal", uctbx.unit_cell((3.0806, 3.0806, 10.053, 90, 90, 120)), [0, 2],
                {1: (0, 1.0), 5: (0, 1.0)}, 1e-5))
    # orthorhombic: A, B, C
    out.append(("orthorhombic", uctbx.unit_cell((5.71, 7.82, 9.13, 90, 90, 90)), [0, 1, 2], {}, 2e-5))
    # monoclinic (unique axis b): A, B, C, E
    out.append(("monoclinic", uctbx.unit_cell((7.31, 5.92, 9.44, 90, 104.7, 90)), [0, 1, 2, 4], {}, 2e-5))
    # obtuse monoclinic angle near the upper end
    out.append(("monoclinic_obtuse", uctbx.unit_cell((10.2, 6.4, 5.1, 90, 128.3, 90)), [0, 1, 2, 4], {}, 1e-5))
    # triclinic cells: all six
    for n, c in enumerate([(5.1, 6.2, 7.3, 81.5, 95.2, 101.3), (8.4, 9.1, 6.6, 110.4, 73.8, 96.1),
                           (4.02, 4.31, 12.7, 89.2, 92.6, 118.9)]):
        out.append(("triclinic_%d" % (n + 1), uctbx.unit_cell(c), [0, 1, 2, 3, 4, 5], {}, 1e-5))
    # monoclinic with beta 0.0003 degrees off 90 (|cos beta| = 5e-6, below
    # 1e-5), E refined
    out.append(("monoclinic_near_right", uctbx.unit_cell((7.31, 5.92, 9.44, 90, 90.0003, 90)), [0, 1, 2, 4], {},
                2e-5))
    rows = []
    for name, cell, refined, ties, size in out:
        coef = coefficients(cell)
        V = covariance(rng, refined, ties, size * max(coef[:3]))
        J = jacobian_cell_by_coefficients(cell)
        sig = np.sqrt(np.maximum(0.0, np.diag(J @ V @ J.T)))
        rows.append((name, coef, V, cell.parameters(), sig, cell.volume()))
    return rows


def text():
    lines = ["# name / A..F / covariance upper triangle (21) / a b c alpha beta gamma / sigmas (6) / volume"]
    for name, coef, V, par, sig, vol in cases():
        lines.append(name)
        lines.append(" ".join("%.17g" % x for x in coef))
        lines.append(" ".join("%.17g" % V[i, j] for i in range(6) for j in range(i, 6)))
        lines.append(" ".join("%.17g" % x for x in par))
        lines.append(" ".join("%.17g" % x for x in sig))
        lines.append("%.17g" % vol)
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    t = text()
    if "--check" in sys.argv:
        same = open(OUT).read() == t
        print("fixture up to date" if same else "fixture differs")
        sys.exit(0 if same else 1)
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    open(OUT, "w").write(t)
    print("wrote", OUT)
