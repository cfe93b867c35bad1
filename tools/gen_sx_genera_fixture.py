#!/usr/bin/python3
"""Unique reflection sets of cctbx for the single-crystal simulation list.

For each case (cell, space group, wavelength, 2theta range, d limit) the
set of independent reflections (Friedel pairs merged, systematic absences
removed) between the sin(theta)/lambda limits that the list generator uses:
s_min = max(sin(thmin/2)/lambda, 0.001), s_max = sin(thmax/2)/lambda, at
most 0.5/dlim.  Writes tests/fixtures/sx_genera/<case>.txt: a header line
with the case and then "h k l d" per reflection.
"""
import math
import os

from cctbx import crystal

CASES = [
    ("fm3m", (5.64, 5.64, 5.64, 90, 90, 90), "F m -3 m", "F m -3 m", 0.84, 5.0, 60.0, 0.0),
    ("p21c", (5.1, 7.3, 8.2, 90, 103.5, 90), "P 1 21/c 1", "P 21/c", 0.9, 10.0, 50.0, 0.0),
    ("p63mmc", (3.2, 3.2, 5.2, 90, 90, 120), "P 63/m m c", "P 63/m m c", 1.2, 10.0, 100.0, 1.0),
]

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "tests", "fixtures", "sx_genera")
for name, cell, cctbx_symbol, symbol, lam, thmin, thmax, dlim in CASES:
    s_min = max(math.sin(math.radians(thmin / 2)) / lam, 0.001)
    s_max = math.sin(math.radians(thmax / 2)) / lam
    if dlim > 0.001:
        s_max = min(s_max, 0.5 / dlim)
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=cctbx_symbol)
    ms = cs.build_miller_set(anomalous_flag=False, d_min=0.5 / s_max, d_max=0.5 / s_min)
    d = ms.d_spacings().data()
    with open(os.path.join(out_dir, name + ".txt"), "w") as f:
        f.write("%s | %s | %s | %.4f %.4f %.4f | %d\n" % (symbol, " ".join(str(x) for x in cell), lam, thmin, thmax,
                                                            dlim, len(ms.indices())))
        for (h, k, l), dd in zip(ms.indices(), d):
            f.write("%d %d %d %.6f\n" % (h, k, l, dd))
    print(name, len(ms.indices()))
