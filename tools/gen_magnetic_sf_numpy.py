#!/usr/bin/python3
"""Nuclear and magnetic F^2 of three magnetic structures, summed over every
atom of the magnetic cell, for the tests of the magnetic structure-factor
kernels (tests/fixtures/magnetic_sf/magnetic_sf_numpy.txt).

The atoms of the magnetic cell come from spglib's operators of the group
(get_symmetry_from_database), applied to the atoms of the asymmetric unit;
the moment of each image is s(R) det(R) R m (an axial vector, s(R) = -1 for
the operators combined with time inversion, chosen by the rule of the
structure from the rotation alone).  The magnetic cell of the type-4
antiferromagnet is the nuclear cell doubled along c, whose second half
carries the reversed moments.  Then, for each reflection H of the magnetic
cell,
  F_N = sum_j b_j exp(2 pi i H.r_j),
  M   = p sum_j m_j exp(2 pi i H.r_j),   p = 0.2695420086,
  F^2_M = |M|^2 - (M.Q)^2 / |Q|^2,
with m_j along the unit vectors of a, b, c made Cartesian and Q the
Cartesian reciprocal vector.  No form factor, no displacement factor.

Run with /usr/bin/python3; --check compares with the committed file.
"""
import os
import sys

import numpy as np
import spglib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "fixtures", "magnetic_sf", "magnetic_sf_numpy.txt")
P = 0.2695420086


def cell_matrix(a, b, c, al, be, ga):
    """Columns: the lattice vectors in Cartesian axes (a along x, b in xy)."""
    al, be, ga = np.radians([al, be, ga])
    ax = np.array([a, 0.0, 0.0])
    bx = np.array([b * np.cos(ga), b * np.sin(ga), 0.0])
    cx = c * np.cos(be)
    cy = c * (np.cos(al) - np.cos(be) * np.cos(ga)) / np.sin(ga)
    cz = np.sqrt(c * c - cx * cx - cy * cy)
    return np.column_stack([ax, bx, np.array([cx, cy, cz])])


def rule_sign(rule, rot):
    if rule == "ferro":
        return 1
    if rule == "four_prime":
        # 4'/m: the four-fold rotations and rotoinversions with time inversion.
        proper = rot * int(round(np.linalg.det(rot)))
        return -1 if int(round(np.trace(proper))) == 1 and proper[2, 2] == 1 else 1
    raise ValueError(rule)


def magnetic_cell(hall, atoms, rule, lengths):
    d = spglib.get_symmetry_from_database(hall)
    a = np.array(lengths)
    sites = []
    for (x, m, b) in atoms:
        seen = []
        for r, t in zip(d["rotations"], d["translations"]):
            y = (r @ np.array(x) + t) % 1.0
            if any(np.allclose((y - z + 0.5) % 1.0 - 0.5, 0.0, atol=1e-6) for z in seen):
                continue
            seen.append(y)
            # Moments along unit vectors: lattice components m / a, rotated, back.
            mm = rule_sign(rule, r) * round(np.linalg.det(r)) * (a * (r @ (np.array(m) / a)))
            sites.append((y, mm, b))
    return sites


def f2(sites, basis, hkl):
    h = np.array(hkl, dtype=float)
    fn = 0j
    mv = np.zeros(3, dtype=complex)
    for (r, m, b) in sites:
        e = np.exp(2j * np.pi * h.dot(r))
        fn += b * e
        mv += P * m * e
    # Cartesian: the unit vectors of a, b, c are the columns over their lengths.
    unit = basis / np.linalg.norm(basis, axis=0)
    mc = unit @ mv
    q = np.linalg.inv(basis).T @ h
    perp = np.vdot(mc, mc).real - abs(mc.dot(q)) ** 2 / q.dot(q)
    return abs(fn) ** 2, perp, 0.25 * q.dot(q)


def structures():
    out = []
    tet = (5.1, 5.1, 6.3, 90.0, 90.0, 90.0)
    two = [((0.13, 0.27, 0.31), (0.0, 0.0, 2.0), 0.945), ((0.41, 0.08, 0.19), (0.0, 0.0, 1.1), 0.58)]
    refl = [(1, 0, 0), (0, 0, 1), (1, 1, 0), (1, 2, 1), (2, 1, 3), (0, 3, 2), (3, 1, 1)]
    out.append(("ferro_P4/m", 357, tet, two, "ferro", refl))
    nc = [((0.13, 0.27, 0.31), (1.5, 0.0, 0.8), 0.945), ((0.41, 0.08, 0.19), (0.0, 0.7, -0.5), 0.58)]
    out.append(("noncollinear_P4'/m", 357, tet, nc, "four_prime", refl))
    # Type 4: P-1 doubled along c, the second half reversed (the anti-translation c/2).
    tri = (4.2, 5.3, 12.4, 80.0, 95.0, 103.0)
    half = [((0.13, 0.27, 0.155), (1.0, 0.5, 0.3), 0.945)]
    sites = []
    for (x, m, b) in half:
        for s, dz in ((1.0, 0.0), (-1.0, 0.5)):
            sites.append(((x[0], x[1], x[2] + dz), tuple(s * v for v in m), b))
    refl4 = [(1, 0, 1), (0, 0, 1), (1, 1, 3), (0, 1, 2), (2, -1, 1), (1, 2, -3), (1, 0, 0)]
    out.append(("type4_P-1_2c", 2, tri, sites, "ferro", refl4))
    return out


def generate():
    lines = ["# Nuclear and magnetic F^2 summed over the magnetic cell (tools/gen_magnetic_sf_numpy.py)",
             "# structure name hall a b c alpha beta gamma rule; atom x y z m1 m2 m3 b (asymmetric unit);",
             "# refl h k l s2 F2N F2M (indices of the magnetic cell)"]
    for name, hall, cell, atoms, rule, refl in structures():
        lines.append("structure %s %d %s %s" % (name, hall, " ".join("%.4f" % v for v in cell), rule))
        for (x, m, b) in atoms:
            lines.append("atom %s %s %.4f" % (" ".join("%.4f" % v for v in x), " ".join("%.4f" % v for v in m), b))
        basis = cell_matrix(*cell)
        sites = magnetic_cell(hall, atoms, rule, cell[:3])
        for hkl in refl:
            fn, fm, s2 = f2(sites, basis, hkl)
            lines.append("refl %d %d %d %.10e %.10e %.10e" % (hkl + (s2, fn, fm)))
    return "\n".join(lines) + "\n"


def main():
    text = generate()
    if "--check" in sys.argv:
        old = open(OUT).read() if os.path.exists(OUT) else ""
        print("identical" if old == text else "differs")
        return 0 if old == text else 1
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
