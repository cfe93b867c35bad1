#!/usr/bin/python3
"""Single-crystal neutron F^2 of a small structure of three atoms in
P 21 21 21, for the simulated-annealing example examples/anneal_p212121.pcr.

The squared structure factors come from cctbx (neutron scattering lengths of
its table, in fm, isotropic B), for the unique reflections with
sin(theta)/lambda up to 0.55 1/A, times 0.01 (the program's scattering
lengths are in 10^-12 cm); each observation gets the standard deviation
sigma = 0.02 F^2 + 0.05 and a Gaussian noise of that sigma from a seeded
generator (numpy, seed 20261229), values below 0 written as 0.  The data file is written in the
integrated-intensity format of the examples (header, format line, wavelength
line, then h k l F2 sigma code).  Run once; the output is committed:

    /usr/bin/python3 tools/gen_anneal_p212121.py examples/anneal_p212121.int
"""
import sys

import numpy as np
from cctbx import crystal, xray, miller

WAVELENGTH = 0.84
STOL_MAX = 0.55
SCALE = 0.01

# The generating structure (the test of the example compares with it).
ATOMS = [
    ("Fe", "Fe", (0.1320, 0.2870, 0.0810), 0.50),
    ("S", "S", (0.3560, 0.0740, 0.3920), 0.60),
    ("O", "O", (0.6150, 0.4180, 0.2270), 0.80),
]
CELL = (5.2000, 6.1000, 7.3000, 90.0, 90.0, 90.0)


def main(out):
    sym = crystal.symmetry(unit_cell=CELL, space_group_symbol="P 21 21 21")
    from cctbx.array_family import flex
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
    rng = np.random.default_rng(20261229)
    rows = []
    for hkl, v in zip(f2.indices(), f2.data()):
        i = SCALE * v
        sig = 0.02 * i + 0.05
        # A negative value would mark the reflection as summed with the next
        # one: a weak reflection pushed below 0 by the noise is written as 0.
        rows.append((hkl, max(i + rng.normal(0.0, sig), 0.0), sig))
    stol = dict(zip(ms.indices(), ms.sin_theta_over_lambda_sq().data()))
    rows.sort(key=lambda r: (round(stol[r[0]], 8), r[0]))
    with open(out, "w") as f:
        f.write("FeSO in P 21 21 21, neutron F2 (cctbx, seeded noise)\n")
        f.write("(3i4,2f12.3,i4)\n")
        f.write("%8.4f   0   0   0.0  0.0   0   0   0\n" % WAVELENGTH)
        for (h, k, l), obs, sig in rows:
            f.write("%4d%4d%4d%12.3f%12.3f%4d\n" % (h, k, l, obs, sig, 1))
    print(len(rows), "reflections written to", out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "anneal_p212121.int")
