#!/usr/bin/python3
"""Neighbour distances of small structures from cctbx's pair tables.

Writes tests/fixtures/geometry_calc/neighbours_cctbx.txt: for every
structure a line "structure <name> <group> a b c alpha beta gamma dmax
<natoms>", one line "atom <label> x y z" per atom, then per atom a line
"site <label> <count>" followed by its sorted neighbour distances, one per
line.  Run once with the distribution's Python (python3-cctbx); the test
program reads the committed file and needs no Python.
"""
import io
import os

from cctbx import crystal, xray
from cctbx.array_family import flex

STRUCTURES = [
    ("monoclinic", "P 1 21/c 1", (5.1, 6.2, 7.3, 90.0, 101.5, 90.0), 3.2,
     [("Fe1", (0.10, 0.20, 0.30)), ("O1", (0.35, 0.05, 0.45)),
      ("O2", (0.80, 0.30, 0.10)), ("Fe2", (0.0, 0.0, 0.0))]),
    ("triclinic", "P -1", (4.3, 5.2, 6.1, 81.0, 97.0, 104.0), 3.6,
     [("Si1", (0.12, 0.34, 0.21)), ("O1", (0.41, 0.22, 0.37)), ("O2", (0.5, 0.5, 0.0))]),
    ("hexagonal", "P 63/m m c", (3.2, 3.2, 5.2, 90.0, 90.0, 120.0), 3.5,
     [("Mg1", (1.0 / 3, 2.0 / 3, 0.25))]),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_path = os.path.join(here, "..", "tests", "fixtures", "geometry_calc", "neighbours_cctbx.txt")
    lines = []
    for name, group, cell, dmax, atoms in STRUCTURES:
        cs = crystal.symmetry(unit_cell=cell, space_group_symbol=group)
        scatterers = [xray.scatterer(label=lab, site=x) for lab, x in atoms]
        xs = xray.structure(crystal_symmetry=cs, scatterers=flex.xray_scatterer(scatterers))
        res = xs.show_distances(distance_cutoff=dmax, out=io.StringIO())
        per_site = [[] for _ in atoms]
        for info in res.distances_info:
            per_site[info.i_seq].append(info.distance)
        lines.append("structure %s %s %.6f %.6f %.6f %.6f %.6f %.6f %.4f %d"
                     % ((name, group.replace(" ", "_")) + tuple(cell) + (dmax, len(atoms))))
        for lab, x in atoms:
            lines.append("atom %s %.8f %.8f %.8f" % ((lab,) + tuple(x)))
        for (lab, _), ds in zip(atoms, per_site):
            lines.append("site %s %d" % (lab, len(ds)))
            for d in sorted(ds):
                lines.append("%.6f" % d)
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
