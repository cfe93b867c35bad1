#!/usr/bin/python3
"""Flipping ratios of polarised neutrons of a ferromagnet whose Co(2+)
moment has a spherical form factor in the dipole approximation, with the
control file that refines the two coefficients of that form factor from
them (tests/fixtures/flipping_ratios/co_mpol_flip.pcr and .int).

The model, from the textbook formulas alone (numpy, cctbx's table of
scattering lengths), independent of the program's code:

- P 4/m, a = 6.10, c = 4.60 A; Co2 at a general position (B 0.35) and two
  oxygen atoms (B 0.60); coherent scattering lengths of Sears (1992) as
  cctbx's neutron table gives them (in 10^-12 cm).
- The magnetic form factor of Co2+ in the dipole approximation (P. J. Brown,
  International Tables for Crystallography C, 4.4.5):
      f(Q) = mu (<j0> + (2/g - 1) <j2>) = c0 <j0> + c2 <j2>,
  with the moment mu = 3.0 Bohr magnetons and an orbital part of a quarter
  of it, 2/g - 1 = 0.25: c0 = 3.00, c2 = 0.75.  The radial integrals in
  Brown's analytic approximation, s2 = (sin theta/lambda)^2,
      <j0> = A e^(-a s2) + B e^(-b s2) + C e^(-c s2) + D,
      <j2> = s2 (A e^(-a s2) + B e^(-b s2) + C e^(-c s2) + D),
  with the coefficients of Co2+ printed in the tables (below).
- F_N = sum_atoms b exp(-B s2) sum_ops exp(2 pi i h.(R x)),
  F_M = 0.2695420086 f(Q) exp(-B s2) sum_ops exp(2 pi i h.(R x)) (Co),
  over the eight operators of 4/m.
- The field (and the moments) along c: q^2 = 1 - (Q.c / |Q||c|)^2; the
  polarisations P+ = 0.96, P- = 0.93 of the two states, no extinction:
      I+ = |F_N|^2 + q^2 |F_M|^2 + 2 P+ q^2 F_N.F_M,
      I- = |F_N|^2 + q^2 |F_M|^2 - 2 P- q^2 F_N.F_M,
  R = I+ / I-, which for P+ = P- = q^2 = 1 is |F_N + F_M|^2 / |F_N - F_M|^2
  (P. J. Brown, J. B. Forsyth and R. Mason, Phil. Trans. R. Soc. Lond.
  B290, 481 (1980)).
- The unique reflections of 4/m with 0.05 < sin(theta)/lambda <= 0.7 1/A,
  q^2 >= 0.1 and |F_M / F_N| <= 0.6; each ratio gets the standard deviation
  0.005 R and a Gaussian noise of that sigma from a seeded generator (numpy,
  seed 20261231).

The control file starts the coefficients at c0 = 2.40 and c2 = 0.30, has
no extinction model (Ext-Model 0) and gives the Co atom the species number
0 (a radial expansion has no density description).  The ratio file is in
the flipping-ratio layout of the integrated-intensity reader (title,
format, the line lambda Itypdata=2 Ipow P+ P- and three zeros, then h k l R
sigma code q^2 and four extinction constants).  Run once; the output is
committed:

    /usr/bin/python3 tools/gen_co_mpol_flipping_ratios.py tests/fixtures/flipping_ratios/co_mpol_flip
"""
import math
import sys

import numpy as np
from cctbx.eltbx import neutron

WAVELENGTH = 0.84
POLAR_PLUS, POLAR_MINUS = 0.96, 0.93
STOL_MIN, STOL_MAX = 0.05, 0.7
A_CELL, C_CELL = 6.10, 4.60
C0, C2 = 3.00, 0.75  # the generating coefficients of <j0> and <j2>
C0_START, C2_START = 2.40, 0.30
MAG_LENGTH = 0.2695420086
SEED = 20261231

# Co2+ (Brown, International Tables C, Tables 4.4.5.2 and 4.4.5.3):
# A, a, B, b, C, c, D.
J0_CO2 = (0.4332, 14.3553, 0.5857, 4.6077, -0.0382, 0.1338, 0.0179)
J2_CO2 = (1.9049, 11.6444, 1.3159, 4.3574, 0.3146, 1.6453, 0.0017)

ATOMS = [  # label, element, x, y, z, B
    ("Co2", "Co", (0.2100, 0.0700, 0.2400), 0.35),
    ("O1", "O", (0.4300, 0.3100, 0.1000), 0.60),
    ("O2", "O", (0.1200, 0.3800, 0.3500), 0.60),
]


def operators():
    """The eight rotations of 4/m (crystal axes), from the four-fold axis
    along c and the inversion."""
    four = np.array([[0, -1, 0], [1, 0, 0], [0, 0, 1]])
    ops = [np.linalg.matrix_power(four, k) for k in range(4)]
    return ops + [-r for r in ops]


def brown(c, s2):
    return c[0] * math.exp(-c[1] * s2) + c[2] * math.exp(-c[3] * s2) + c[4] * math.exp(-c[5] * s2) + c[6]


def form_factor(s2):
    return C0 * brown(J0_CO2, s2) + C2 * s2 * brown(J2_CO2, s2)


def ratios():
    cell = np.diag([A_CELL, A_CELL, C_CELL])
    recip = np.linalg.inv(cell).T  # Q = recip h (without 2 pi)
    ops = operators()
    b = {e: neutron.neutron_news_1992_table(e, True).bound_coh_scatt_length().real * 0.1 for e in ("Co", "O")}
    rows = []
    seen = set()
    hmax = int(2 * STOL_MAX * A_CELL) + 1
    lmax = int(2 * STOL_MAX * C_CELL) + 1
    for h in range(-hmax, hmax + 1):
        for k in range(-hmax, hmax + 1):
            for l in range(-lmax, lmax + 1):
                hv = np.array([h, k, l])
                stol = 0.5 * np.linalg.norm(recip @ hv)
                if not (STOL_MIN < stol <= STOL_MAX):
                    continue
                key = max(tuple(int(v) for v in hv @ r) for r in ops)
                if key in seen:
                    continue
                seen.add(key)
                hv = np.array(key)
                q = recip @ hv
                s2 = stol * stol
                fn = 0j
                fm = 0j
                for label, element, x, bt in ATOMS:
                    t = math.exp(-bt * s2)
                    e = sum(np.exp(2j * math.pi * hv @ (r @ np.array(x))) for r in ops)
                    fn += b[element] * t * e
                    if element == "Co":
                        fm += MAG_LENGTH * form_factor(s2) * t * e
                q2 = 1.0 - (q[2] / np.linalg.norm(q)) ** 2
                if q2 < 0.1 or abs(fn) < 1e-6 or abs(fm / fn) > 0.6:
                    continue
                x = fn.real * fm.real + fn.imag * fm.imag
                base = abs(fn) ** 2 + q2 * abs(fm) ** 2
                ratio = (base + 2 * POLAR_PLUS * q2 * x) / (base - 2 * POLAR_MINUS * q2 * x)
                rows.append((key, ratio, q2))
    return sorted(rows)


PCR = """COMM Co(2+) ferromagnet: the dipole form factor c0 <j0> + c2 <j2> from flipping ratios
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0
!
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0
!
!
!NCY  Eps  R_at  R_an  R_pr  R_gl
 10  0.05  1.00  1.00  1.00  1.00
!
    2    !Number of refined parameters
!-------------------------------------------------------------------------------
!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
Co dipole ferromagnet
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   3   0   0 0.0 0.0 0.0  10   4   0   0   0         0.000   0   0   0
!
P 4/m                    <--Space group symbol
!Atom   Typ  Mag Vek    X      Y      Z       Biso    Occ   N_t  Spc
Co2    MPOL  0  0  0.21000 0.07000 0.24000 0.35000  1.00000   4   0
                      0.00    0.00    0.00    0.00     0.00
!       c0        c2        c4        c6
   {c0:.5f}   {c2:.5f}   0.00000   0.00000   0.00000   0.00000   0.00000
     11.00     21.00      0.00      0.00      0.00      0.00      0.00
   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000
      0.00      0.00      0.00      0.00      0.00      0.00      0.00
O1     O     0  0  0.43000 0.31000 0.10000 0.60000  1.00000   0   0
                      0.00    0.00    0.00    0.00     0.00
O2     O     0  0  0.12000 0.38000 0.35000 0.60000  1.00000   0   0
                      0.00    0.00    0.00    0.00     0.00
!-------> Profile Parameters for Pattern #  1
! Scale Factors
  1.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1
    0.000   0.000   0.000   0.000   0.000   0.000
! Extinction Parameters and model (0: none)
  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   0
   0.000   0.000   0.000   0.000   0.000   0.000   0.000
!     a          b         c        alpha      beta       gamma      #Cell Info
   6.100000   6.100000   4.600000  90.000000  90.000000  90.000000
    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000
! x-Lambda/2
  0.00000
  0.00
"""


def main(stem):
    rows = ratios()
    rng = np.random.default_rng(SEED)
    with open(stem + ".int", "w") as f:
        f.write("Co(2+) dipole form factor, flipping ratios (tools/gen_co_mpol_flipping_ratios.py, seeded noise)\n")
        f.write("(3i4,2f10.5,i4,5f8.4)\n")
        f.write("  %.4f   2   0  %.2f  %.2f   0   0   0\n" % (WAVELENGTH, POLAR_PLUS, POLAR_MINUS))
        for key, ratio, q2 in rows:
            sig = 0.005 * ratio
            obs = ratio + sig * rng.standard_normal()
            f.write("%4d%4d%4d%10.5f%10.5f%4d%8.4f%8.4f%8.4f%8.4f%8.4f\n" % (*key, obs, sig, 1, q2, 0, 0, 0, 0))
    with open(stem + ".pcr", "w") as f:
        f.write(PCR.format(c0=C0_START, c2=C2_START))
    print("%d reflections" % len(rows))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
