#!/usr/bin/python3
"""Flipping ratios of polarised neutrons computed independently of the
program, for a non-centrosymmetric ferromagnet with a field along a general
direction of the crystal, two polarisations of the beam, two magnetic scale
groups and the isotropic extinction of the three neutron channels
(tests/fixtures/flipping_ratios/fe_p212121_flip.pcr, .int and the expected
values _expected.txt).

The model:

- P 21 21 21, a = 5.20, b = 6.30, c = 7.10 A; Fe3+ at a general position
  with a spherical moment of 4.20 Bohr magnetons along the field, Al and two
  O at general positions.  cctbx computes the nuclear structure factor F_N
  (its neutron table of Sears, 1992, in fm, converted to 10^-12 cm) and
  the geometric sum of the Fe atoms (a scatterer of constant length 1), so
  that the symmetry, the phases and the Debye-Waller factors are cctbx's.
- The magnetic form factor of Fe3+, spin only: f(s) = <j0>(s), with Brown's
  analytic approximation (P. J. Brown, International Tables for
  Crystallography C, 4.4.5, Table 4.4.5.2),
      <j0> = A e^(-a s^2) + B e^(-b s^2) + C e^(-c s^2) + D,
  and the magnetic structure factor in 10^-12 cm,
      F_M = k p mu <j0>(s) * sum_Fe,   p = 0.2695420086 (gamma r_e / 2),
  k the magnetic scale factor of the reflection's code (1.0 for code 1,
  0.8 for code 2).
- The field: the third axis of the frame of the UB matrix; q = UB h,
  q^2 = sin^2(alpha) = 1 - q_3^2 / |q|^2.
- The intensities of the two states of the incident beam, polarisations
  P+ = 0.97 and P- = 0.90 (P- = P (2e - 1) with the flipper efficiency e),
  after Brown, Forsyth & Tasset, Proc. R. Soc. Lond. A 442, 147 (1993):
  the component of the magnetic interaction vector along the field is
  q^2 F_M, the one across it sin(alpha) cos(alpha) F_M, so that a neutron
  of spin up (down) scatters |F_N +- q^2 F_M|^2 without and
  q^2 (1 - q^2) |F_M|^2 with a spin flip.  Each channel is weakened by its
  own extinction factor, y1 for the total intensity of a spin-up neutron
  I1 = |F_N|^2 + q^2 (|F_M|^2 + 2 F_N.F_M), y2 for that of a spin-down one
  I2 = |F_N|^2 + q^2 (|F_M|^2 - 2 F_N.F_M), y3 for the spin flip
  I3 = q^2 (1 - q^2) |F_M|^2, in the isotropic model of Zachariasen
  (Acta Cryst. 23, 558, 1967), y = (1 + E1 I lambda^3 10^-3 / sin 2theta)^(-1/2).
  A beam of polarisation P holds (1 + P)/2 neutrons of spin up:
      I+ = (1+P+)/2 y1 |F_N + q^2 F_M|^2 + (1-P+)/2 y2 |F_N - q^2 F_M|^2 + y3 I3,
      I- = (1-P-)/2 y1 |F_N + q^2 F_M|^2 + (1+P-)/2 y2 |F_N - q^2 F_M|^2 + y3 I3,
  R = I+ / I-.

The observed ratios of the file are the computed ones (sigma 1 % of R), so
that every Dif/sig of the fit is 0 to the rounding of the file.  A second
file, _half.int with its _half_expected.txt, gives the ratios of the same
crystal in a beam polarised to 0.50 in both states.  Run once;
the output is committed:

    /usr/bin/python3 tools/gen_fe_p212121_flipping_ratios.py tests/fixtures/flipping_ratios/fe_p212121_flip
"""
import math
import sys

import numpy as np
from cctbx import crystal, miller, xray
from cctbx.array_family import flex
from cctbx.eltbx import neutron, xray_scattering

WAVELENGTH = 0.84
POLAR_PLUS, POLAR_MINUS = 0.97, 0.90
HALF_POLARISATION = 0.50
CELL = (5.20, 6.30, 7.10, 90.0, 90.0, 90.0)
MOMENT = 4.20
SCALES = {1: 1.0, 2: 0.8}
E1 = 2.0
MAG_LENGTH = 0.2695420086
# Fe3+ <j0> (Brown, International Tables C, Table 4.4.5.2): A, a, B, b, C, c, D.
J0_FE3 = (0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044)

ATOMS = [  # label, element, x, y, z, Biso
    ("Fe3", "Fe", (0.1200, 0.2300, 0.3700), 0.40),
    ("Al", "Al", (0.3100, 0.0700, 0.6400), 0.50),
    ("O1", "O", (0.4500, 0.3800, 0.1200), 0.70),
    ("O2", "O", (0.7700, 0.4100, 0.8600), 0.70),
]

# The UB matrix: the reciprocal metric B = diag(1/a, 1/b, 1/c) turned by a
# rotation, so that the field lies along no axis of the crystal.
def ub_matrix():
    b = np.diag([1.0 / CELL[0], 1.0 / CELL[1], 1.0 / CELL[2]])
    def rot(axis, deg):
        axis = np.asarray(axis, float) / np.linalg.norm(axis)
        t = math.radians(deg)
        k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
        return np.eye(3) + math.sin(t) * k + (1 - math.cos(t)) * k @ k
    return np.round(rot((1.0, 2.0, 0.5), 37.0) @ b, 7)


REFLECTIONS = [  # h, k, l, code
    (1, 1, 1, 1), (1, 2, 0, 1), (2, 1, 1, 2), (1, 1, 2, 1), (0, 2, 1, 1), (2, 0, 1, 2),
    (1, 2, 3, 1), (3, 1, 2, 1), (2, 2, 2, 2), (1, 3, 1, 1), (0, 1, 3, 1), (3, 2, 1, 2),
    (2, 3, 4, 1), (4, 1, 3, 1), (1, 4, 2, 2), (3, 3, 3, 1), (2, 1, 5, 1), (4, 2, 2, 1),
    (1, 1, -1, 1), (-2, 1, 3, 2),
]


def brown(c, s2):
    return c[0] * math.exp(-c[1] * s2) + c[2] * math.exp(-c[3] * s2) + c[4] * math.exp(-c[5] * s2) + c[6]


def structure(elements, custom=None):
    sym = crystal.symmetry(unit_cell=CELL, space_group_symbol="P 21 21 21")
    scatterers = flex.xray_scatterer()
    for label, element, x, biso in ATOMS:
        if element not in elements:
            continue
        scatterers.append(xray.scatterer(label=label, site=x, b=biso, scattering_type=element))
    xs = xray.structure(crystal_symmetry=sym, scatterers=scatterers)
    if custom is None:
        xs.switch_to_neutron_scattering_dictionary()
    else:
        xs.scattering_type_registry(custom_dict=custom)
    return xs


def rows(polar_plus, polar_minus):
    xs_n = structure(("Fe", "Al", "O"))
    xs_m = structure(("Fe",), custom={"Fe": xray_scattering.gaussian(1.0)})
    idx = flex.miller_index([r[:3] for r in REFLECTIONS])
    ms = miller.set(xs_n.crystal_symmetry(), idx, anomalous_flag=True)
    fn = ms.structure_factors_from_scatterers(xs_n, algorithm="direct").f_calc().data()
    gm = ms.structure_factors_from_scatterers(xs_m, algorithm="direct").f_calc().data()
    stol = flex.sqrt(ms.sin_theta_over_lambda_sq().data())
    ub = ub_matrix()
    out = []
    for i, (h, k, l, code) in enumerate(REFLECTIONS):
        s2 = stol[i] ** 2
        f_n = complex(fn[i]) * 0.1  # fm -> 10^-12 cm
        f_m = SCALES[code] * MAG_LENGTH * MOMENT * brown(J0_FE3, s2) * complex(gm[i])
        q = ub @ np.array([h, k, l], float)
        q2 = 1.0 - q[2] ** 2 / (q @ q)
        x = f_n.real * f_m.real + f_n.imag * f_m.imag
        up_nsf = abs(f_n + q2 * f_m) ** 2
        dn_nsf = abs(f_n - q2 * f_m) ** 2
        sf = q2 * (1.0 - q2) * abs(f_m) ** 2
        i1 = abs(f_n) ** 2 + q2 * (abs(f_m) ** 2 + 2 * x)
        i2 = abs(f_n) ** 2 + q2 * (abs(f_m) ** 2 - 2 * x)
        sn = stol[i] * WAVELENGTH
        sin2t = 2.0 * sn * math.sqrt(1.0 - sn * sn)
        w = WAVELENGTH ** 3 * 1.0e-3 / sin2t
        y1, y2, y3 = ((1.0 + E1 * v * w) ** -0.5 for v in (i1, i2, sf))
        ip = (1 + polar_plus) / 2 * y1 * up_nsf + (1 - polar_plus) / 2 * y2 * dn_nsf + y3 * sf
        im = (1 - polar_minus) / 2 * y1 * up_nsf + (1 + polar_minus) / 2 * y2 * dn_nsf + y3 * sf
        out.append(dict(h=(h, k, l), code=code, ratio=ip / im, fn=f_n, fm=f_m, q2=q2, y=(y1, y2, y3), stol=stol[i]))
    return out, ub


PCR = """COMM Fe(3+) in P 21 21 21: flipping ratios with a general field, two polarisations and extinction
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0
!
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   0   0   0   0   0   1   0   0   0   2   0   0   0
!
!
!NCY  Eps  R_at  R_an  R_pr  R_gl
  1  0.05  1.00  1.00  1.00  1.00
!
    0    !Number of refined parameters
!-------------------------------------------------------------------------------
!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
Fe P212121 ferromagnet
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   4   0   0 0.0 0.0 0.0  10   4   0   0   0         0.000   0   0   0
!
P 21 21 21               <--Space group symbol
!Atom   Typ  Mag Vek    X      Y      Z       Biso    Occ   N_t  Spc
Fe3    MPOL  0  0  0.12000 0.23000 0.37000 0.40000  1.00000   4   0
                      0.00    0.00    0.00    0.00     0.00
!       c0        c2        c4        c6
   {moment:.5f}   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000
      0.00      0.00      0.00      0.00      0.00      0.00      0.00
   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000
      0.00      0.00      0.00      0.00      0.00      0.00      0.00
Al     AL    0  0  0.31000 0.07000 0.64000 0.50000  1.00000   0   0
                      0.00    0.00    0.00    0.00     0.00
O1     O     0  0  0.45000 0.38000 0.12000 0.70000  1.00000   0   0
                      0.00    0.00    0.00    0.00     0.00
O2     O     0  0  0.77000 0.41000 0.86000 0.70000  1.00000   0   0
                      0.00    0.00    0.00    0.00     0.00
!-------> Profile Parameters for Pattern #  1
! Scale Factors
  {s1:.4f}  {s2:.4f}  0.0000  0.0000  0.0000  0.0000   1
    0.000   0.000   0.000   0.000   0.000   0.000
! Extinction Parameters and model (1: isotropic)
  {e1:.4f}  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1
   0.000   0.000   0.000   0.000   0.000   0.000   0.000
!     a          b         c        alpha      beta       gamma      #Cell Info
   5.200000   6.300000   7.100000  90.000000  90.000000  90.000000
    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000
! x-Lambda/2
  0.00000
  0.00
"""


def write_ratios(stem, polar_plus, polar_minus):
    data, ub = rows(polar_plus, polar_minus)
    with open(stem + ".int", "w") as f:
        f.write("Fe(3+) in P 21 21 21, flipping ratios (tools/gen_fe_p212121_flipping_ratios.py)\n")
        f.write("(3i4,2f10.5,i4,5f8.4)\n")
        f.write("  %.4f   2   0  %.2f  %.2f   1   0   0\n" % (WAVELENGTH, polar_plus, polar_minus))
        for row in ub:
            f.write("%12.7f%12.7f%12.7f\n" % tuple(row))
        for r in data:
            f.write("%4d%4d%4d%10.5f%10.5f%4d%8.4f%8.4f%8.4f%8.4f%8.4f\n"
                    % (*r["h"], round(r["ratio"], 5), round(0.01 * r["ratio"], 5), r["code"], 0, 0, 0, 0, 0))
    with open(stem + "_expected.txt", "w") as f:
        f.write("# h k l code R q2 Re(F_N) Im(F_N) Re(F_M) Im(F_M) y1 y2 y3 sin(theta)/lambda"
                " (F in 10^-12 cm; P+ = %.2f, P- = %.2f; tools/gen_fe_p212121_flipping_ratios.py)\n"
                % (polar_plus, polar_minus))
        for r in data:
            f.write("%4d%4d%4d%3d %.8f %.8f %.8f %.8f %.8f %.8f %.8f %.8f %.8f %.8f\n"
                    % (*r["h"], r["code"], r["ratio"], r["q2"], r["fn"].real, r["fn"].imag,
                       r["fm"].real, r["fm"].imag, *r["y"], r["stol"]))
    return len(data)


def main(stem):
    n = write_ratios(stem, POLAR_PLUS, POLAR_MINUS)
    # The same crystal measured with a second beam of polarisation 0.50 in
    # both states: a second pattern of a joint refinement (stem_half.int).
    write_ratios(stem + "_half", HALF_POLARISATION, HALF_POLARISATION)
    with open(stem + ".pcr", "w") as f:
        f.write(PCR.format(moment=MOMENT, s1=SCALES[1], s2=SCALES[2], e1=E1))
    print("%d reflections" % n)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
