#!/usr/bin/python3
"""Fixtures of the molecule tests (tests/library/molecular_crystals):
fractional positions of a molecule placed in a monoclinic cell,
f = O . E . x + c, with O the fractionalisation matrix of cctbx (its
Cartesian frame: x along a, z along c*) and E = Rz(phi) Ry(theta) Rz(chi)
of the polar angles, built here in double precision with numpy.

Run once: /usr/bin/python3 tools/molecular_crystals_fixtures.py
Writes tests/fixtures/molecular_crystals/placed_monoclinic.txt.
"""
import math
import os

import numpy as np
from cctbx import uctbx

CELL = (7.1, 8.3, 9.2, 90.0, 104.5, 90.0)
ANGLES = (25.0, 40.0, 60.0)
CENTRE = (0.21, 0.33, 0.47)
ATOMS = [(0.0, 0.0, 0.0), (1.4, 0.0, 0.0), (2.1, 1.2124, 0.0), (1.3, 2.1, 0.8)]


def rz(a):
    c, s = math.cos(math.radians(a)), math.sin(math.radians(a))
    return np.array([[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]])


def ry(a):
    c, s = math.cos(math.radians(a)), math.sin(math.radians(a))
    return np.array([[c, 0.0, s], [0.0, 1.0, 0.0], [-s, 0.0, c]])


def main():
    uc = uctbx.unit_cell(CELL)
    o = np.array(uc.fractionalization_matrix()).reshape(3, 3)
    e = rz(ANGLES[0]) @ ry(ANGLES[1]) @ rz(ANGLES[2])
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "tests", "fixtures", "molecular_crystals", "placed_monoclinic.txt")
    with open(out, "w") as f:
        f.write("# cell %s (cctbx frame: x // a, z // c*)\n" % " ".join("%g" % v for v in CELL))
        f.write("angles %g %g %g\n" % ANGLES)
        f.write("centre %g %g %g\n" % CENTRE)
        for x in ATOMS:
            fr = o @ (e @ np.array(x)) + np.array(CENTRE)
            f.write("atom %g %g %g %.9f %.9f %.9f\n" % (x + tuple(fr)))


if __name__ == "__main__":
    main()
