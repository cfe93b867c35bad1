#!/usr/bin/python3
"""Orbits of a few sites (all the positions of the cell, reduced into [0, 1))
from cctbx, the fixture of the atom-coordinates file tests (Jdi 2).

Run once with /usr/bin/python3 (cctbx); writes
tests/fixtures/atom_file/orbits_cctbx.txt:
  SITE <symbol>|<x> <y> <z>|<count>
  followed by <count> lines "x y z".
"""
import os
from cctbx import sgtbx

SITES = [
    ("C 1 2/c 1", (0.1, 0.2, 0.3)),
    ("C 1 2/c 1", (0.0, 0.3, 0.25)),
    ("R -3 c :H", (0.0, 0.0, 0.35)),
    ("R -3 c :H", (0.31, 0.0, 0.25)),
    ("F m -3 m", (0.25, 0.25, 0.25)),
    ("F m -3 m", (0.1, 0.2, 0.3)),
    ("P 63/m m c", (1.0 / 3.0, 2.0 / 3.0, 0.1)),
    ("I 41/a m d :2", (0.0, 0.25, 0.375)),
]

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "tests", "fixtures", "atom_file", "orbits_cctbx.txt")
with open(out, "w") as f:
    f.write("# Orbits of sites from cctbx (tools/gen_atom_file_orbits.py)\n")
    for symbol, x in SITES:
        sg = sgtbx.space_group_info(symbol).group()
        seen = []
        for op in sg.all_ops():
            p = [v % 1.0 for v in op * x]
            p = [0.0 if abs(v - 1.0) < 1e-6 else v for v in p]
            if not any(all(min(abs(a - b), 1 - abs(a - b)) < 1e-5 for a, b in zip(p, q)) for q in seen):
                seen.append(p)
        f.write("SITE %s|%.6f %.6f %.6f|%d\n" % (symbol, x[0], x[1], x[2], len(seen)))
        for p in seen:
            f.write("%.6f %.6f %.6f\n" % tuple(p))
print(out)
