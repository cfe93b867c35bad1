#!/usr/bin/python3
"""Single-crystal neutron F^2 data of two crystals measured together,
anglesite PbSO4 (P n m a, phase 1) and rock salt NaCl (F m -3 m, phase 2),
for the multiphase example examples/sx_two_phases.pcr.

The squared structure factors come from cctbx (neutron scattering lengths of
its table, isotropic B) for the unique reflections with sin(theta)/lambda up
to 0.65 1/A, times the scale of each crystal (0.05 and 0.3).  Every NaCl
reflection of even index overlaps a PbSO4 reflection: the two lines form one
observation, the NaCl line written first with F^2 = -1 and the PbSO4 line
holding the sum; the other reflections are observations of their own.  Each
observation gets sigma = 0.03 F^2 + 0.5 and a Gaussian noise of that sigma
from a seeded generator (numpy, seed 20261228).  The file is the multiphase
intensity format (title, dimension, format, wavelength, then h k l F2 sigma
phase domain).  Run once; the output is committed:

    /usr/bin/python3 tools/gen_two_phase_multi_crystal.py examples/sx_two_phases.int
"""
import sys

import numpy as np
from cctbx import crystal, xray, miller
from cctbx.array_family import flex

WAVELENGTH = 0.84
STOL_MAX = 0.65

PHASES = [
    # Anglesite (Miyake et al., Am. Mineral. 63, 506 (1978)), rounded.
    dict(cell=(8.4800, 5.3980, 6.9590, 90.0, 90.0, 90.0), group="P n m a", scale=0.05,
         atoms=[("Pb", "Pb", (0.18790, 0.25000, 0.16710), 1.40),
                ("S", "S", (0.06540, 0.25000, 0.68410), 0.70),
                ("O1", "O", (0.90750, 0.25000, 0.59510), 1.60),
                ("O2", "O", (0.19370, 0.25000, 0.54320), 1.60),
                ("O3", "O", (0.08110, 0.02720, 0.80860), 1.40)]),
    dict(cell=(5.6402, 5.6402, 5.6402, 90.0, 90.0, 90.0), group="F m -3 m", scale=0.3,
         atoms=[("Na", "Na", (0.0, 0.0, 0.0), 1.10),
                ("Cl", "Cl", (0.5, 0.5, 0.5), 0.95)]),
]


def calculated(ph):
    sym = crystal.symmetry(unit_cell=ph["cell"], space_group_symbol=ph["group"])
    scatterers = [
        xray.scatterer(label=lab, site=xyz, u=b / (8.0 * np.pi**2), scattering_type=t)
        for lab, t, xyz, b in ph["atoms"]
    ]
    xs = xray.structure(crystal_symmetry=sym, scatterers=flex.xray_scatterer(scatterers))
    xs.scattering_type_registry(table="neutron")
    ms = miller.build_set(crystal_symmetry=sym, anomalous_flag=False, d_min=1.0 / (2.0 * STOL_MAX))
    f2 = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm="direct").f_calc().intensities()
    stol = dict(zip(ms.indices(), ms.sin_theta_over_lambda_sq().data()))
    rows = [(hkl, ph["scale"] * v, stol[hkl]) for hkl, v in zip(f2.indices(), f2.data())]
    rows.sort(key=lambda r: (round(r[2], 8), r[0]))
    return rows


def main(out):
    pb, nacl = calculated(PHASES[0]), calculated(PHASES[1])
    rng = np.random.default_rng(20261228)
    lines = []  # (h, k, l, F2, sigma, phase)
    partners = list(pb)
    for hkl, v, _ in nacl:
        if all(x % 2 == 0 for x in hkl) and partners:
            # The overlap: the NaCl line, then the PbSO4 line with the sum.
            p_hkl, p_v, _ = partners.pop(0)
            total = v + p_v
            sig = 0.03 * total + 0.5
            lines.append((hkl, -1.0, 1.0, 2))
            lines.append((p_hkl, total + rng.normal(0.0, sig), sig, 1))
        else:
            sig = 0.03 * v + 0.5
            lines.append((hkl, v + rng.normal(0.0, sig), sig, 2))
    for hkl, v, _ in partners:
        sig = 0.03 * v + 0.5
        lines.append((hkl, v + rng.normal(0.0, sig), sig, 1))
    with open(out, "w") as f:
        f.write("PbSO4 and NaCl crystals, neutron F2 (cctbx, seeded noise)\n")
        f.write("dim 3\n")
        f.write("(3i4,2f12.3,2i4)\n")
        f.write("lambda %8.4f\n" % WAVELENGTH)
        for (h, k, l), obs, sig, phase in lines:
            f.write("%4d%4d%4d%12.3f%12.3f%4d%4d\n" % (h, k, l, obs, sig, phase, 1))
    print(len(lines), "lines written to", out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "sx_two_phases.int")
