#!/usr/bin/python3
"""A simulated neutron powder pattern of a non-collinear antiferromagnet,
with the nuclear and magnetic F^2 of every reflection, summed over every atom
of the magnetic cell (tests/fixtures/magnetic_sf/afm_pattern_numpy.txt).

The structure: a tetragonal crystal of group P4/m (a = 5.1, c = 6.3 A) with
two iron sites in general positions and one non-magnetic oxygen site; the
moments order with the propagation vector k = (0, 0, 1/2), so the magnetic
cell is (a, a, 2c).  The atoms of the nuclear cell come from spglib's
operators of P4/m (get_symmetry_from_database) applied to the atoms of the
asymmetric unit; the moment of each image R x + t (not reduced to the cell)
is det(R) R m (an axial vector; no operator of P4/m carries time inversion
here), and the image moved by n c carries (-1)^n times it.  Then, for every
reflection H of the magnetic cell inside the range of the pattern,
  F_N = sum_j b_j T_j exp(2 pi i H.r_j),
  M   = p sum_j f_j(s) T_j m_j exp(2 pi i H.r_j),   p = 0.2695420086,
  F^2_M = |M|^2 - |M.Q|^2 / |Q|^2          (Halpern and Johnson, 1939),
with T_j = exp(-B_j s^2), f_j the <j0> form factor of Fe3+ (Brown,
International Tables C, 4.4.5), the moments along the unit vectors of a, b,
c made Cartesian and Q the Cartesian reciprocal vector.  The pattern at
wavelength 2.4 A sums, over every reflection of the sphere (the powder
multiplicity by itself), (F^2_N + F^2_M) / (sin theta sin 2theta) times a
Gaussian of 0.6 degrees full width.

Run with /usr/bin/python3; --check compares with the committed file.
"""
import os
import sys

import numpy as np
import spglib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "fixtures", "magnetic_sf", "afm_pattern_numpy.txt")
P = 0.2695420086
J0_FE3 = (0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 2.3034, 0.0044)
LAMBDA = 2.4
FWHM = 0.6
TTH = (10.0, 90.0, 0.5)
A, C = 5.1, 6.3
HALL_P4M = 357
# label, position (nuclear cell), moment (unit vectors of a, b, c), b (1e-12 cm), Biso, magnetic
ATOMS = [
    ("Fe1", (0.13, 0.27, 0.31), (1.5, 0.0, 0.8), 0.945, 0.40, True),
    ("Fe2", (0.41, 0.08, 0.19), (0.0, 0.7, -0.5), 0.945, 0.55, True),
    ("O1", (0.5, 0.5, 0.25), (0.0, 0.0, 0.0), 0.5803, 0.80, False),
]


def j0(s2):
    a, aa, b, bb, c, cc, d = J0_FE3
    return a * np.exp(-aa * s2) + b * np.exp(-bb * s2) + c * np.exp(-cc * s2) + d


def images(x):
    """The distinct images R x + t of a position, not reduced to the cell:
    with the propagation vector the moment of an image depends on the
    lattice translation it carries."""
    sym = spglib.get_symmetry_from_database(HALL_P4M)
    seen, out = [], []
    for r, t in zip(sym["rotations"], sym["translations"]):
        y = r @ np.array(x) + t
        if any(np.allclose((y - z + 0.5) % 1.0 - 0.5, 0.0, atol=1e-6) for z in seen):
            continue
        seen.append(y)
        out.append((r, y))
    return out, len(sym["rotations"])


def occupancy(x):
    """The occupancy a refinement gives a site: its multiplicity over the
    general one."""
    found, order = images(x)
    return len(found) / order


def nuclear_cell_sites():
    sites = []
    for (label, x, m, b, biso, mag) in ATOMS:
        for (r, y) in images(x)[0]:
            mm = round(np.linalg.det(r)) * (r @ np.array(m))  # tetragonal: unit vectors = lattice directions
            sites.append((y, mm, b, biso, mag))
    return sites


def magnetic_cell_sites():
    # The moment of the image at y + n c is (-1)^n times that at y.
    out = []
    for (y, m, b, biso, mag) in nuclear_cell_sites():
        for n in (0, 1):
            out.append((np.array([y[0], y[1], (y[2] + n) / 2.0]), m * (1.0 - 2.0 * n), b, biso, mag))
    return out


def f2(sites, hkl):
    h = np.array(hkl, dtype=float)
    q = h / np.array([A, A, 2.0 * C])  # Cartesian reciprocal vector of the magnetic cell
    s2 = 0.25 * q.dot(q)
    fn = 0j
    mv = np.zeros(3, dtype=complex)
    for (r, m, b, biso, mag) in sites:
        e = np.exp(2j * np.pi * h.dot(r)) * np.exp(-biso * s2)
        fn += b * e
        if mag:
            mv += P * j0(s2) * m * e
    perp = np.vdot(mv, mv).real - abs(mv.dot(q)) ** 2 / q.dot(q)
    return abs(fn) ** 2, perp, s2


def reflections():
    smax = np.sin(np.radians(TTH[1] / 2.0 + 2.0)) / LAMBDA
    hmax = int(2.0 * smax * A) + 1
    lmax = int(2.0 * smax * 2.0 * C) + 1
    out = []
    for h in range(-hmax, hmax + 1):
        for k in range(-hmax, hmax + 1):
            for l in range(-lmax, lmax + 1):
                if (h, k, l) == (0, 0, 0):
                    continue
                s = 0.5 * np.sqrt((h * h + k * k) / A ** 2 + l * l / (2.0 * C) ** 2)
                if s <= smax:
                    out.append((h, k, l))
    return out


def spherical(m):
    mod = float(np.linalg.norm(m))
    theta = np.degrees(np.arccos(m[2] / mod)) if mod > 0 else 0.0
    phi = np.degrees(np.arctan2(m[1], m[0])) if mod > 0 else 0.0
    return mod, phi, theta


def generate():
    sites = magnetic_cell_sites()
    lines = ["# Non-collinear antiferromagnet, k = (0,0,1/2) of P4/m, magnetic group P_c4/m (83.48) in (a, a, 2c)",
             "# made by tools/gen_magnetic_pattern_afm.py: sums over every atom of the magnetic cell",
             "# cell a c (nuclear cell); j0 A a B b C c D (Fe3+); pattern lambda fwhm 2theta_start end step",
             "# atom label x y z (nuclear cell) m1 m2 m3 (unit vectors of a, b, c) M phi theta (degrees) b Biso occ magnetic",
             "# refl h k l (magnetic cell) s2 F2N F2M;  point 2theta y"]
    lines.append("cell %.4f %.4f" % (A, C))
    lines.append("j0 " + " ".join("%.4f" % v for v in J0_FE3))
    lines.append("pattern %.4f %.4f %.2f %.2f %.2f" % ((LAMBDA, FWHM) + TTH))
    for (label, x, m, b, biso, mag) in ATOMS:
        sph = spherical(np.array(m))
        lines.append("atom %s %s %s %.10f %.10f %.10f %.4f %.4f %.6f %d" %
                     (label, " ".join("%.4f" % v for v in x), " ".join("%.4f" % v for v in m), sph[0], sph[1], sph[2],
                      b, biso, occupancy(x), 1 if mag else 0))
    peaks = []
    for hkl in reflections():
        fn, fm, s2 = f2(sites, hkl)
        lines.append("refl %d %d %d %.10e %.10e %.10e" % (hkl + (s2, fn, fm)))
        peaks.append((s2, fn + fm))
    sigma = FWHM / (2.0 * np.sqrt(2.0 * np.log(2.0)))
    for t in np.arange(TTH[0], TTH[1] + 1e-9, TTH[2]):
        y = 0.0
        for (s2, f) in peaks:
            sth = LAMBDA * np.sqrt(s2)
            if sth >= 1.0:
                continue
            th = np.degrees(np.arcsin(sth))
            lor = 1.0 / (np.sin(np.radians(th)) * np.sin(np.radians(2.0 * th)))
            y += f * lor * np.exp(-0.5 * ((t - 2.0 * th) / sigma) ** 2) / (sigma * np.sqrt(2.0 * np.pi))
        lines.append("point %.2f %.10e" % (t, y))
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
