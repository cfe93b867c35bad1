#!/usr/bin/python3
"""Reference values of the maximum-entropy export, from cctbx.

Writes tests/fixtures/dys/cctbx_reference.txt:
- "two_origins" and the numbers of the space groups that cctbx lists with a
  second origin choice (setting symbols ending ":2");
- "f000" and F(0,0,0) of Cu2O (P n -3 m, origin choice 2, Cu at 4b, O at
  2a) and of a cell of corundum-like Al2O3 (R -3 c, hexagonal axes) with
  the IT1992 X-ray form factors and f' = 0.

Run once with /usr/bin/python3 from the top of the source tree.
"""
import os

from cctbx import crystal, miller, xray
from cctbx.array_family import flex
from cctbx import sgtbx


def two_origin_groups():
    numbers = set()
    for s in sgtbx.space_group_symbol_iterator():
        if s.extension() == '2':
            numbers.add(s.number())
    return sorted(numbers)


def f000(cell, group, sites):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=group)
    scs = [xray.scatterer(label=l, site=x, u=0.0, occupancy=o, scattering_type=t) for l, t, x, o in sites]
    xs = xray.structure(crystal_symmetry=cs, scatterers=flex.xray_scatterer(scs))
    xs.scattering_type_registry(table="it1992")
    ms = miller.set(cs, flex.miller_index([(0, 0, 0)]), anomalous_flag=False)
    f = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm="direct").f_calc().data()[0]
    return f.real


def main():
    out = os.path.join("tests", "fixtures", "dys", "cctbx_reference.txt")
    lines = ["two_origins " + " ".join(str(n) for n in two_origin_groups())]
    cu2o = f000((4.2696, 4.2696, 4.2696, 90, 90, 90), "P n -3 m :2",
                [("Cu", "Cu", (0, 0, 0), 1.0), ("O", "O", (0.25, 0.25, 0.25), 1.0)])
    al2o3 = f000((4.759, 4.759, 12.991, 90, 90, 120), "R -3 c :H",
                 [("Al", "Al", (0, 0, 0.35216), 1.0), ("O", "O", (0.30624, 0, 0.25), 1.0)])
    lines.append("f000 cu2o %.5f" % cu2o)
    lines.append("f000 al2o3 %.5f" % al2o3)
    with open(out, "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
