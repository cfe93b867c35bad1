#!/usr/bin/python3
"""Flipping ratios of polarised neutrons of a ferromagnet whose Ni(2+)
magnetisation density is one d orbital, for the example
examples/ni_flip.pcr (the refinement of the orbital's population, the
moment, from the ratios).

The model, from the textbook formulas alone (numpy, scipy, periodictable,
cctbx's table of scattering lengths), independent of the program's code:

- P 4/m, a = 6.10, c = 4.60 A; Ni2 at a general position (B 0.35) and two
  oxygen atoms (B 0.60); coherent scattering lengths of Sears (1992) as
  cctbx's neutron table gives them (in 10^-12 cm).
- The magnetisation density of each Ni is Occ |psi|^2 R(r)^2 with the real
  d orbital psi = 0.8 d(x2-y2) + 0.6 d(z2) in the atom's local frame,
  d(z2) = sqrt(5/16pi) (3 n_z^2 - 1), d(x2-y2) = sqrt(15/16pi) (n_x^2 -
  n_y^2); Occ = 1.70 (Bohr magnetons at Q = 0).  Its form factor (the
  Rayleigh expansion of the plane wave with the addition theorem) is
      f(Q) = Occ sum_L i^L (2L + 1) <j_L>(Q) int |psi(n)|^2 P_L(n . u) dn,
  L = 0, 2, 4, u the direction of Q in the local frame, the sphere integral
  by Gauss-Legendre quadrature (exact for these polynomials) and the radial
  integrals <j_L> of Ni2+ those of Brown (International Tables C 4.4.5) as
  periodictable gives them: <j0> = A e^(-a s2) + B e^(-b s2) + C e^(-c s2) + D,
  <j_L> = s2 (the same form) for L > 0, s2 = (sin theta/lambda)^2.
- The local frame: x_local = M x_cartesian, M the counter-clockwise rotation
  by 30 degrees about the a axis (Rodrigues).  The equivalent atom at R x
  carries the density rho(R_c^-1 r), R_c = A R A^-1 the Cartesian rotation
  (A the direct cell matrix, x // a, z // c): its form factor at Q is that
  of the first atom at R_c^T Q, so u = M R_c^T Q / |Q|.
- F_N = sum_atoms b exp(-B s2) sum_ops exp(2 pi i h.(R x)),
  F_M = 0.2695420086 sum_Ni exp(-B s2) sum_ops f(u) exp(2 pi i h.(R x)),
  over the eight operators of 4/m.
- The field (and the moments) along c: q^2 = 1 - (Q.c / |Q||c|)^2; the
  polarisations P+ = 0.96, P- = 0.93 of the two states, no extinction:
      I+ = |F_N|^2 + q^2 |F_M|^2 + 2 P+ q^2 F_N.F_M,
      I- = |F_N|^2 + q^2 |F_M|^2 - 2 P- q^2 F_N.F_M,  R = I+ / I-
  (P. J. Brown, J. B. Forsyth and R. Mason, Phil. Trans. R. Soc. Lond.
  B290, 481 (1980)).
- The unique reflections of 4/m with 0.05 < sin(theta)/lambda <= 0.6 1/A,
  q^2 >= 0.1 and |F_M / F_N| <= 0.6 (a measurable ratio); each ratio gets the
  standard deviation 0.006 R and a Gaussian noise of that sigma from a seeded
  generator (numpy, seed 20261229).

The file is written in the flipping-ratio layout of the integrated-intensity
reader (title, format, the line lambda Itypdata=2 Ipow P+ P- UB angle
Read_strf, then h k l R sigma code q^2 and four extinction constants, 0).
Run once; the output is committed:

    /usr/bin/python3 tools/gen_ni_flipping_ratios.py examples/ni_flip.int
"""
import math
import sys

import numpy as np
import periodictable
from cctbx.eltbx import neutron

WAVELENGTH = 0.84
POLAR_PLUS, POLAR_MINUS = 0.96, 0.93
STOL_MIN, STOL_MAX = 0.05, 0.6
A_CELL, C_CELL = 6.10, 4.60
OCC = 1.70  # the population of the orbital: the moment
AMPLITUDES = (0.8, 0.6)  # d(x2-y2), d(z2)
FRAME_ANGLE = 30.0  # degrees, about the a axis
MAG_LENGTH = 0.2695420086
SEED = 20261229

ATOMS = [  # label, element, x, y, z, B
    ("Ni2", "Ni", (0.2100, 0.0700, 0.2400), 0.35),
    ("O1", "O", (0.4300, 0.3100, 0.1000), 0.60),
    ("O2", "O", (0.1200, 0.3800, 0.3500), 0.60),
]


def operators():
    """The eight rotations of 4/m (crystal axes), from the four-fold axis
    along c and the inversion."""
    four = np.array([[0, -1, 0], [1, 0, 0], [0, 0, 1]])
    ops = [np.linalg.matrix_power(four, k) for k in range(4)]
    return ops + [-r for r in ops]


def rodrigues(axis, angle_deg):
    """The counter-clockwise rotation by the angle about the axis."""
    n = np.asarray(axis, float) / np.linalg.norm(axis)
    t = math.radians(angle_deg)
    k = np.array([[0, -n[2], n[1]], [n[2], 0, -n[0]], [-n[1], n[0], 0]])
    return np.eye(3) + math.sin(t) * k + (1 - math.cos(t)) * k @ k


def sphere_grid(nt=24, nphi=48):
    """Nodes and weights of a product rule on the unit sphere: Gauss-Legendre
    in cos(theta), equal steps in phi."""
    x, w = np.polynomial.legendre.leggauss(nt)
    phi = 2 * math.pi * np.arange(nphi) / nphi
    ct, ph = np.meshgrid(x, phi, indexing="ij")
    st = np.sqrt(1 - ct**2)
    n = np.stack([st * np.cos(ph), st * np.sin(ph), ct], axis=-1).reshape(-1, 3)
    weights = (np.outer(w, np.full(nphi, 2 * math.pi / nphi))).reshape(-1)
    return n, weights


def orbital_density(n):
    dz2 = math.sqrt(5 / (16 * math.pi)) * (3 * n[:, 2] ** 2 - 1)
    dx2y2 = math.sqrt(15 / (16 * math.pi)) * (n[:, 0] ** 2 - n[:, 1] ** 2)
    psi = AMPLITUDES[0] * dx2y2 + AMPLITUDES[1] * dz2
    return psi**2


def radial_integrals(s2):
    ff = periodictable.Ni.magnetic_ff[2]

    def brown(c):
        return c[0] * math.exp(-c[1] * s2) + c[2] * math.exp(-c[3] * s2) + c[4] * math.exp(-c[5] * s2) + c[6]

    return {0: brown(ff.j0), 2: s2 * brown(ff.j2), 4: s2 * brown(ff.j4)}


NODES, WEIGHTS = sphere_grid()
DENSITY = orbital_density(NODES)
assert abs(np.sum(WEIGHTS * DENSITY) - 1.0) < 1e-12  # a normalised orbital


def form_factor(u, s2):
    j = radial_integrals(s2)
    c = NODES @ u
    f = 0.0
    for big_l in (0, 2, 4):
        pl = np.polynomial.legendre.Legendre.basis(big_l)(c)
        f += (1j**big_l).real * (2 * big_l + 1) * j[big_l] * np.sum(WEIGHTS * DENSITY * pl)
    return OCC * f


def main(out):
    cell = np.diag([A_CELL, A_CELL, C_CELL])  # columns: a, b, c in Cartesian axes
    recip = np.linalg.inv(cell).T  # Q = recip h (without 2 pi)
    m_frame = rodrigues(cell @ np.array([1.0, 0.0, 0.0]), FRAME_ANGLE)
    ops = operators()
    b = {e: neutron.neutron_news_1992_table(e, True).bound_coh_scatt_length().real * 0.1 for e in ("Ni", "O")}
    rows = []
    seen = set()
    hmax = int(2 * STOL_MAX * A_CELL) + 1
    lmax = int(2 * STOL_MAX * C_CELL) + 1
    for h in range(-hmax, hmax + 1):
        for k in range(-hmax, hmax + 1):
            for l in range(-lmax, lmax + 1):
                hv = np.array([h, k, l])
                q = recip @ hv
                stol = 0.5 * np.linalg.norm(q)
                if not (STOL_MIN < stol <= STOL_MAX):
                    continue
                key = max(tuple(int(v) for v in hv @ r) for r in ops)
                if key in seen:
                    continue
                seen.add(key)
                hv = np.array(key)
                q = recip @ hv
                s2 = stol * stol
                qhat = q / np.linalg.norm(q)
                fn = 0j
                fm = 0j
                for label, element, x, bt in ATOMS:
                    t = math.exp(-bt * s2)
                    for r in ops:
                        e = np.exp(2j * math.pi * hv @ (r @ np.array(x)))
                        fn += b[element] * t * e
                        if element == "Ni":
                            rc = cell @ r @ np.linalg.inv(cell)
                            u = m_frame @ rc.T @ qhat
                            fm += MAG_LENGTH * t * form_factor(u, s2) * e
                q2 = 1.0 - qhat[2] ** 2
                if q2 < 0.1 or abs(fn) < 1e-6 or abs(fm / fn) > 0.6:
                    continue
                x = fn.real * fm.real + fn.imag * fm.imag
                base = abs(fn) ** 2 + q2 * abs(fm) ** 2
                ratio = (base + 2 * POLAR_PLUS * q2 * x) / (base - 2 * POLAR_MINUS * q2 * x)
                rows.append((key, ratio, q2))
    rng = np.random.default_rng(SEED)
    with open(out, "w") as f:
        f.write("Ni(2+) d-orbital ferromagnet, flipping ratios (tools/gen_ni_flipping_ratios.py, seeded noise)\n")
        f.write("(3i4,2f10.5,i4,5f8.4)\n")
        f.write("  %.4f   2   0  %.2f  %.2f   0   0   0\n" % (WAVELENGTH, POLAR_PLUS, POLAR_MINUS))
        for key, ratio, q2 in sorted(rows):
            sig = 0.006 * ratio
            obs = ratio + sig * rng.standard_normal()
            f.write("%4d%4d%4d%10.5f%10.5f%4d%8.4f%8.4f%8.4f%8.4f%8.4f\n" % (*key, obs, sig, 1, q2, 0, 0, 0, 0))
    print("%d reflections" % len(rows))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
