"""Expected space groups of the 612 Hall symbols of the settings table.

Generated once with python3-cctbx 2022.9+ds2+~3.11.2+ds1-6+b1 (Debian),
Python 3.11, and committed as
tests/fixtures/crystallographic_symmetry/hall_groups_cctbx.txt.

The Hall symbols are read from the settings table of the library
(library/KRSL_Symmetry_Tables_Data_Settings.cpp), in row order.  One block
per row:

  group <row>|<Hall symbol>
  info <order> <centring letter> <n lattice points> <centric 0/1>
       <inversion at origin 0/1> <inversion translation t1 t2 t3 in 1/12>
       <crystal system>
  ltr <t1 t2 t3 in 1/12>              one line per lattice point
  op <r11 .. r33> <t1 t2 t3 in 1/12>  one line per rotation of the group

The translation of each op is the coset of lattice translations of that
rotation written by its least representative: each component reduced into
[0, 12), the lexicographically least of the vectors t + c over the lattice
points c.  The inversion translation is reduced the same way.

Run: /usr/bin/python3 tools/gen_hall_groups_cctbx.py
       > tests/fixtures/crystallographic_symmetry/hall_groups_cctbx.txt
"""
import os
import re
from fractions import Fraction

from cctbx import sgtbx

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "library", "KRSL_Symmetry_Tables_Data_Settings.cpp")

ROW = re.compile(r'^\s*\{(\d+), "((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)",')


def hall_symbols():
    out = []
    with open(TABLE) as f:
        for line in f:
            m = ROW.match(line)
            if m:
                out.append(m.group(3).replace('\\"', '"'))
    assert len(out) == 612, len(out)
    return out


def twelfths(values):
    r = []
    for v in values:
        f = Fraction(v).limit_denominator(48) * 12
        assert f.denominator == 1, v
        r.append(int(f) % 12)
    return r


def least(t, lattice):
    return min(tuple((t[i] + c[i]) % 12 for i in range(3)) for c in lattice)


print(__doc__.strip().replace("\n", "\n# ").join(["# ", ""]))
for row, hall in enumerate(hall_symbols(), start=1):
    g = sgtbx.space_group(hall)
    lattice = [twelfths(t.as_double()) for t in g.ltr()]
    rotations = {}
    for op in g.all_ops():
        r = tuple(int(x) for x in op.r().as_double())
        t = least(twelfths(op.t().as_double()), lattice)
        if r in rotations:
            assert rotations[r] == t, (hall, r)
        rotations[r] = t
    centric = 1 if g.is_centric() else 0
    origin = 1 if g.is_origin_centric() else 0
    inv = [0, 0, 0]
    for op in g.all_ops():
        if tuple(int(x) for x in op.r().as_double()) == (-1, 0, 0, 0, -1, 0, 0, 0, -1):
            inv = least(twelfths(op.t().as_double()), lattice)
    print("group %d|%s" % (row, hall))
    print("info %d %s %d %d %d %d %d %d %s" % (g.order_z(), g.conventional_centring_type_symbol(),
          len(lattice), centric, origin, inv[0], inv[1], inv[2], g.crystal_system()))
    for c in lattice:
        print("ltr %d %d %d" % tuple(c))
    for r in sorted(rotations):
        print("op " + " ".join(str(x) for x in r) + " " + " ".join(str(x) for x in rotations[r]))
