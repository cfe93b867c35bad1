#!/usr/bin/python3
"""Single-crystal neutron F^2 data of a two-atom structure in P 21 21 21,
for the Monte Carlo example examples/mc_p212121.pcr.

Fe at (0.1100, 0.2300, 0.3700) and Ni at (0.3600, 0.0800, 0.1500), B 0.5
A^2 both, in a cell 5.20 x 6.30 x 7.40 A.  The squared structure factors come
from cctbx (neutron scattering lengths of its table, in fm), written in the
program's unit of scattering lengths (10^-12 cm, F^2 / 100, so that the scale
is 1), for the unique reflections with sin(theta)/lambda up to 0.45 1/A,
with the standard deviation sigma = 0.02 F^2 + 0.002 and no noise (the search must find the
generating positions).  The file is written in the integrated-intensity
format of the examples (header, format line, wavelength line, then h k l F2
sigma code).  Run once; the output is committed:

    /usr/bin/python3 tools/gen_montecarlo_p212121.py examples/mc_p212121.int
"""
import sys

import numpy as np
from cctbx import crystal, xray, miller
from cctbx.array_family import flex

WAVELENGTH = 0.84
STOL_MAX = 0.45
ATOMS = [
    ("Fe", "Fe", (0.1100, 0.2300, 0.3700), 0.5),
    ("Ni", "Ni", (0.3600, 0.0800, 0.1500), 0.5),
]
CELL = (5.20, 6.30, 7.40, 90.0, 90.0, 90.0)


def main(out):
    sym = crystal.symmetry(unit_cell=CELL, space_group_symbol="P 21 21 21")
    scatterers = [
        xray.scatterer(label=lab, site=xyz, u=b / (8.0 * np.pi**2), scattering_type=t)
        for lab, t, xyz, b in ATOMS
    ]
    xs = xray.structure(crystal_symmetry=sym, scatterers=flex.xray_scatterer(scatterers))
    xs.scattering_type_registry(table="neutron")
    ms = miller.build_set(crystal_symmetry=sym, anomalous_flag=False, d_min=1.0 / (2.0 * STOL_MAX))
    ms = ms.remove_systematic_absences()
    f2 = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm="direct").f_calc().intensities()
    stol = dict(zip(ms.indices(), ms.sin_theta_over_lambda_sq().data()))
    rows = [(hkl, v / 100.0, 0.02 * v / 100.0 + 0.002) for hkl, v in zip(f2.indices(), f2.data())]
    rows.sort(key=lambda r: (round(stol[r[0]], 8), r[0]))
    with open(out, "w") as f:
        f.write("Fe Ni in P 21 21 21, neutron F2 (cctbx, no noise)\n")
        f.write("(3i4,2f12.5,i4)\n")
        f.write("%8.4f   0   0   0.0  0.0   0   0   0\n" % WAVELENGTH)
        for (h, k, l), obs, sig in rows:
            f.write("%4d%4d%4d%12.5f%12.5f%4d\n" % (h, k, l, obs, sig, 1))
    print(len(rows), "reflections written to", out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "mc_p212121.int")
