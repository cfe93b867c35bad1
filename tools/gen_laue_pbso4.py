#!/usr/bin/python3
"""A simulated neutron Laue data set of anglesite, PbSO4 (P n m a), for the
Laue refinement example examples/pbso4_laue.pcr and its intensity file
examples/pbso4_laue.int.

Every independent reflection of cctbx's unique set with sin(theta)/lambda
between 0.08 and 0.65 1/A is measured one to three times, as random
symmetry equivalents or Friedel mates, each at its own wavelength lambda
(uniform in 0.75 .. min(2.9, 1.9 d) A) and detector angle beta (uniform in
0 .. 50 degrees).  The intensity of a measurement is

    I = S * 4 (d/lambda)^2 * phi(lambda) * eps(lambda, beta) * F2,

F2 from cctbx (neutron scattering lengths of its table, isotropic B) in
the program's unit of scattering lengths, 10^-12 cm: cctbx tabulates them in
fm, so its F2 is divided by 100 (1 fm = 10^-13 cm); then the
Laue Lorentz factor 1/sin^2(theta) = 4 (d/lambda)^2, the incident flux
phi = exp(-sum c_k u_k) and the detector efficiency
eps = 1 + (sum e_k u_k) / cos(beta), with u_k = T_k(x) - T_k(xn) the
Chebyshev terms (numpy) of the wavelength x and of lambda_norm xn mapped
from [LAMBDA_MIN, LAMBDA_MAX] onto [-1, 1].  Each observation has
sigma = 0.03 I + 0.5 and a Gaussian noise of that sigma from a seeded
generator (numpy, seed 20261228).

The control file starts from a scale and spectrum coefficients away from
the true ones, refines them (VARY flux_3) and keeps the structure and the
efficiency at their true values: a refinement should bring back
S = SCALE and c = FLUX within three standard deviations.

    /usr/bin/python3 tools/gen_laue_pbso4.py examples
"""
import os
import sys

import numpy as np
from numpy.polynomial import chebyshev as C
from cctbx import crystal, xray, miller
from cctbx.array_family import flex

SCALE = 5.0
START_SCALE = 3.5
LAMBDA_MIN, LAMBDA_MAX, LAMBDA_NORM = 0.7, 3.0, 1.5
FLUX = [0.45, -0.25, 0.10]        # true spectrum coefficients c_1 .. c_3
START_FLUX = [0.30, -0.10, 0.02]  # the control file's start values
EFF = [0.08, -0.03]               # detector efficiency e_1, e_2 (kept fixed)
STOL_MIN, STOL_MAX = 0.08, 0.65
SEED = 20261228
# cctbx's neutron scattering lengths are in fm, the program's in 10^-12 cm:
# F2 in fm^2 times 0.01 is F2 in (10^-12 cm)^2.
FM2_TO_PROGRAM = 0.01

ATOMS = [
    ("Pb", "Pb", (0.18790, 0.25000, 0.16710), 1.40),
    ("S", "S", (0.06540, 0.25000, 0.68410), 0.70),
    ("O1", "O", (0.90750, 0.25000, 0.59510), 1.60),
    ("O2", "O", (0.19370, 0.25000, 0.54320), 1.60),
    ("O3", "O", (0.08110, 0.02720, 0.80860), 1.40),
]
OCC = {"Pb": 0.5, "S": 0.5, "O1": 0.5, "O2": 0.5, "O3": 1.0}
CELL = (8.4800, 5.3980, 6.9590, 90.0, 90.0, 90.0)


def terms(lam, n):
    lc, lw = 0.5 * (LAMBDA_MIN + LAMBDA_MAX), LAMBDA_MAX - LAMBDA_MIN
    x, xn = 2 * (lam - lc) / lw, 2 * (LAMBDA_NORM - lc) / lw
    out = []
    for k in range(1, n + 1):
        e = np.zeros(k + 1)
        e[k] = 1.0
        out.append(C.chebval(x, e) - C.chebval(xn, e))
    return np.array(out)


def flux(lam):
    return float(np.exp(-np.dot(FLUX, terms(lam, len(FLUX)))))


def efficiency(lam, beta):
    return 1.0 + float(np.dot(EFF, terms(lam, len(EFF)))) / np.cos(np.radians(beta))


def block():
    coeffs = list(START_FLUX) + [0.0] * (60 - len(START_FLUX))
    eff = list(EFF) + [0.0] * (12 - len(EFF))
    lines = [
        "!   Information about Laue patterns",
        "! Laue_Sets   Inc_Spect. Abs_Model  Det_Eff  SinTheta/L(min)   SinTheta/L(max)    Delta(SinT/Lamb)",
        "%10d%10d%10d%10d%17.5f%17.5f%17.5f" % (1, 1, 0, 1, STOL_MIN, STOL_MAX, 0.01),
        "!   List of Intensity files:",
        "     pbso4_laue.int",
        "!",
        "VARY flux_3",
        "!",
        "! Chebychev coefficients for modelling the incident spectrum (up to 60 values) ",
        "! Codes are hidden, for refining use: VARY flux_n (max: VARY flux_60)",
        "!   Lambda_min     Lambda_max    Lambda_norm",
        "%15.5f%15.5f%15.5f" % (LAMBDA_MIN, LAMBDA_MAX, LAMBDA_NORM),
        "!",
    ]
    for r in range(10):
        lines.append("".join("%12.5f" % v for v in coeffs[6 * r:6 * r + 6]))
    lines += ["!", "! Detector Efficiency correction coefficients ... (codes hidden, use VARY eff_n)"]
    lines.append("".join("%12.5f" % v for v in eff[:6]))
    lines.append("".join("%12.5f" % v for v in eff[6:]))
    return "\n".join(lines) + "\n"


def control_file():
    atoms = []
    for lab, t, xyz, b in ATOMS:
        atoms.append("%-6s %-6s%9.5f%9.5f%9.5f%9.5f%9.5f   0   0   0    0" % ((lab, t.upper()) + xyz + (b, OCC[lab])))
        atoms.append("                  0.00     0.00     0.00     0.00      0.00")
    return (
        "COMM PbSO4 anglesite, simulated neutron Laue data\n"
        "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
        "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1  10   0   0   1\n"
        "!\n"
        "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
        "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n"
        "!\n" + block() +
        "!NCY  Eps  R_at  R_an  R_pr  R_gl\n"
        " 20  0.05  1.00  1.00  1.00  1.00\n"
        "!\n"
        "    4    !Number of refined parameters\n"
        "!-------------------------------------------------------------------------------\n"
        "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00\n"
        "!-------------------------------------------------------------------------------\n"
        "PbSO4\n"
        "!\n"
        "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n"
        "   5   0   0 0.0 0.0 0.0   0   4   0   0   0      1213.040   0   0   0\n"
        "!\n"
        "P n m a                  <--Space group symbol\n"
        "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
        + "\n".join(atoms) + "\n"
        "!-------> Profile Parameters for Pattern #  1\n"
        "! Scale Factors\n"
        "%8.4f  0.0000  0.0000  0.0000  0.0000  0.0000   1\n" % START_SCALE +
        "     1.000   0.000   0.000   0.000   0.000   0.000\n"
        "! Extinction Parameters\n"
        "  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   0\n"
        "   0.000   0.000   0.000   0.000   0.000   0.000   0.000\n"
        "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
        "   %9.6f  %9.6f  %9.6f  %9.6f  %9.6f  %9.6f\n" % CELL +
        "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n"
        "! x-Lambda/2\n"
        "  0.00000\n"
        "  0.00\n"
    )


def main(folder):
    sym = crystal.symmetry(unit_cell=CELL, space_group_symbol="P n m a")
    scatterers = [
        xray.scatterer(label=lab, site=xyz, u=b / (8.0 * np.pi**2), scattering_type=t)
        for lab, t, xyz, b in ATOMS
    ]
    xs = xray.structure(crystal_symmetry=sym, scatterers=flex.xray_scatterer(scatterers))
    xs.scattering_type_registry(table="neutron")
    ms = miller.build_set(crystal_symmetry=sym, anomalous_flag=False, d_min=0.5 / STOL_MAX)
    ms = ms.resolution_filter(d_max=0.5 / STOL_MIN)
    f2 = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm="direct").f_calc().intensities()
    f2 = f2.customized_copy(data=f2.data() * FM2_TO_PROGRAM)
    d_of = dict(zip(ms.indices(), ms.d_spacings().data()))
    sg = sym.space_group()
    rng = np.random.default_rng(SEED)
    rows = []
    for hkl, v in sorted(zip(f2.indices(), f2.data()), key=lambda r: (round(d_of[r[0]], 6), r[0]), reverse=True):
        d = d_of[hkl]
        eq = miller.sym_equiv_indices(sg, hkl)
        orbit = sorted({eq(j).h() for j in range(eq.multiplicity(True))} |
                       {tuple(-x for x in eq(j).h()) for j in range(eq.multiplicity(True))})
        top = min(2.9, 1.9 * d)
        if top <= 0.75:
            continue
        for _ in range(int(rng.integers(1, 4))):
            h = orbit[int(rng.integers(0, len(orbit)))]
            lam = float(rng.uniform(0.75, top))
            beta = float(rng.uniform(0.0, 50.0))
            i = SCALE * 4.0 * (d / lam) ** 2 * flux(lam) * efficiency(lam, beta) * v
            sig = 0.03 * i + 0.5
            obs = i + float(rng.normal(0.0, sig))
            rows.append((h, obs, sig, d, beta, lam))
    with open(os.path.join(folder, "pbso4_laue.int"), "w") as f:
        f.write("PbSO4 anglesite, simulated neutron Laue intensities (cctbx, seeded noise)\n")
        f.write("!   h   k   l          F2       sigma aux          d aux    beta  lambda aux aux\n")
        for (h, k, l), obs, sig, d, beta, lam in rows:
            f.write("%4d%4d%4d%12.3f%12.3f   0%11.5f   0%8.3f%8.5f   0   0\n" % (h, k, l, obs, sig, d, beta, lam))
        f.write("   0   0   0         0.0         0.0   0        0.0   0     0.0     0.0   0   0\n")
    with open(os.path.join(folder, "pbso4_laue.pcr"), "w") as f:
        f.write(control_file())
    print(len(rows), "measurements of", f2.size(), "independent reflections written to", folder)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
