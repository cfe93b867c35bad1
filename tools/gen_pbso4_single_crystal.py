#!/usr/bin/python3
"""Single-crystal neutron F^2 data of anglesite, PbSO4 (P n m a), for the
single-crystal refinement example examples/pbso4_sx.pcr.

The squared structure factors come from cctbx (neutron scattering lengths of
its table, isotropic B), for the unique reflections with sin(theta)/lambda up
to 0.65 1/A, times a scale of 0.05; each observation gets the standard
deviation sigma = 0.03 F^2 + 0.5 and a Gaussian noise of that sigma from a
seeded generator (numpy, seed 20261228).  The data file is written in the
integrated-intensity format of the example (header, format line, wavelength
line, then h k l F2 sigma code).  Run once; the output is committed:

    /usr/bin/python3 tools/gen_pbso4_single_crystal.py examples/pbso4_sx.int
"""
import sys

import numpy as np
from cctbx import crystal, xray, miller
from cctbx.array_family import flex

SCALE = 0.05
WAVELENGTH = 0.84
STOL_MAX = 0.65

# Anglesite (Miyake et al., Am. Mineral. 63, 506 (1978)), rounded.
ATOMS = [
    ("Pb", "Pb", (0.18790, 0.25000, 0.16710), 1.40),
    ("S", "S", (0.06540, 0.25000, 0.68410), 0.70),
    ("O1", "O", (0.90750, 0.25000, 0.59510), 1.60),
    ("O2", "O", (0.19370, 0.25000, 0.54320), 1.60),
    ("O3", "O", (0.08110, 0.02720, 0.80860), 1.40),
]
CELL = (8.4800, 5.3980, 6.9590, 90.0, 90.0, 90.0)


def main(out):
    sym = crystal.symmetry(unit_cell=CELL, space_group_symbol="P n m a")
    scatterers = [
        xray.scatterer(label=lab, site=xyz, u=b / (8.0 * np.pi**2), scattering_type=t)
        for lab, t, xyz, b in ATOMS
    ]
    xs = xray.structure(crystal_symmetry=sym, scatterers=flex.xray_scatterer(scatterers))
    xs.scattering_type_registry(table="neutron")
    dmin = 1.0 / (2.0 * STOL_MAX)
    ms = miller.build_set(crystal_symmetry=sym, anomalous_flag=False, d_min=dmin)
    fc = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm="direct").f_calc()
    f2 = fc.intensities()
    rng = np.random.default_rng(20261228)
    rows = []
    for hkl, v in zip(f2.indices(), f2.data()):
        i = SCALE * v
        sig = 0.03 * i + 0.5
        obs = i + rng.normal(0.0, sig)
        rows.append((hkl, obs, sig))
    # Reading order: by sin(theta)/lambda, then indices.
    stol = dict(zip(ms.indices(), ms.sin_theta_over_lambda_sq().data()))
    rows.sort(key=lambda r: (round(stol[r[0]], 8), r[0]))
    with open(out, "w") as f:
        f.write("PbSO4 anglesite, neutron F2 (cctbx, seeded noise)\n")
        f.write("(3i4,2f12.3,i4)\n")
        f.write("%8.4f   0   0   0.0  0.0   0   0   0\n" % WAVELENGTH)
        for (h, k, l), obs, sig in rows:
            f.write("%4d%4d%4d%12.3f%12.3f%4d\n" % (h, k, l, obs, sig, 1))
    print(len(rows), "reflections written to", out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "pbso4_sx.int")
