"""Fixtures of the space-group constructor tests of
krsl_crystallographic_symmetry, from cctbx.sgtbx:

  tests/fixtures/crystallographic_symmetry/wyckoff_orbits_cctbx.txt
      for every representative of the Wyckoff table (and the general
      position) of each of its settings: a point of the position, its
      multiplicity and site-symmetry order, and its orbit modulo 1
  tests/fixtures/crystallographic_symmetry/element_symbols_cctbx.txt
      for every operator of the 230 groups in their standard settings: the
      type and sense of its rotation, the axis direction, the intrinsic
      (screw or glide) part of its translation and a point of the element

The settings and Wyckoff rows are read from the committed tables
(library/symmetry/KRSL_Symmetry_Tables_Data_Settings.cpp and _Data_Wyckoff.cpp); the
group of a Wyckoff key is the group of the Hall symbol of the first settings
row with that Hermann-Mauguin symbol, and the standard setting of a number
is its first row, or the next one for the groups with two origin choices.

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_space_group_fixtures_cctbx.py           writes the fixtures
  /usr/bin/python3 tools/gen_space_group_fixtures_cctbx.py --check   compares only
"""
import os
import sys
from fractions import Fraction

from cctbx import sgtbx

import krsl_tables as kt

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'crystallographic_symmetry')

ORBITS_HEADER = """\
# Wyckoff orbits of the settings of the Wyckoff table, from cctbx.sgtbx
# (tools/gen_space_group_fixtures_cctbx.py).  One block per key:
#   key <Hermann-Mauguin symbol>|<Hall symbol>|<general multiplicity>
# then one block per representative of the table, in table order, and last
# the general position (representative "x,y,z"):
#   pos <representative>|<multiplicity>|<site-symmetry order>|<x y z>
#   at <x y z>            one line per position of the orbit, modulo 1
# The point is the representative at x = 0.1234, y = 0.3717, z = 0.0621.
# The site-symmetry order is that of the operators of the group (lattice
# translations aside) that leave the point in place.
"""

SYMBOLS_HEADER = """\
# The operators of the 230 groups in their standard settings, from
# cctbx.sgtbx (tools/gen_space_group_fixtures_cctbx.py):
#   group <number>|<Hall symbol>
#   op <x,y,z text>|<type>|<sense>|<e1 e2 e3>|<w1 w2 w3>|<p1 p2 p3>
# type: 1 2 3 4 6, -1 -2 -3 -4 -6; sense +1, -1, or 0 for 1, -1, 2, -2; e
# the direction of the rotation axis (the normal of a plane), as given by
# cctbx, for which the sense holds; w the intrinsic part of the translation
# (screw or glide component), in 1/24; p a point of the symmetry element
# (cctbx's origin shift: the point that the operator less its intrinsic
# part leaves in place; for -1 and the rotoinversions the inversion point),
# in 1/24.
"""

GENERIC = {'x': Fraction(1234, 10000), 'y': Fraction(3717, 10000), 'z': Fraction(621, 10000)}


def triplet_point(triplet):
    return [kt.eval_component(c, GENERIC) for c in triplet.split(',')]


def frac_text(f):
    return "%.6f" % float(f)


def image(op, point):
    """R p + t, exact."""
    r, rd = op.r().num(), op.r().den()
    t, td = op.t().num(), op.t().den()
    return [sum(Fraction(r[3 * i + j], rd) * point[j] for j in range(3)) + Fraction(t[i], td) for i in range(3)]


def orbit(g, point):
    """The positions R p + t modulo 1 of the group's operators, distinct."""
    seen = []
    for op in g.all_ops():
        q = tuple(x % 1 for x in image(op, point))
        if q not in seen:
            seen.append(q)
    return seen


def stabiliser_order(g, point):
    n = 0
    for op in g.all_ops():
        q = image(op, point)
        if all((q[i] - point[i]).denominator == 1 for i in range(3)):
            n += 1
    return n


def orbits_text(rows, wyckoff):
    hall = {}
    for r in rows:
        hall.setdefault(r[1], r[2])
    out = [ORBITS_HEADER]
    for key, _, reps in wyckoff:
        g = sgtbx.space_group(hall[key])
        info = sgtbx.space_group_info(group=g)
        cell = info.any_compatible_unit_cell(volume=1000)
        table = info.wyckoff_table()
        out.append("key %s|%s|%d\n" % (key, hall[key], g.order_z()))
        for rep in list(reps) + ["x,y,z"]:
            p = triplet_point(rep)
            positions = orbit(g, p)
            stab = stabiliser_order(g, p)
            # cctbx's own view of the position: its Wyckoff multiplicity and
            # the site symmetry of the point agree with the orbit.
            mult = table.mapping(cell, [float(x) for x in p], 1e-3).position().multiplicity()
            site = sgtbx.site_symmetry(cell, g, [float(x) for x in p], 0.01, True)
            assert mult == len(positions) == site.multiplicity(), (key, rep)
            assert stab * mult == g.order_z(), (key, rep)
            out.append("pos %s|%d|%d|%s\n" % (rep, mult, stab, " ".join(frac_text(x) for x in p)))
            for q in sorted(positions):
                out.append("at %s\n" % " ".join(frac_text(x) for x in q))
    return "".join(out)


def standard_rows(rows):
    """The row of each number without a setting: origin choice 2 where the
    first row is origin choice 1."""
    std = {}
    for i, r in enumerate(rows):
        n = r[0]
        if n in std:
            continue
        if ':' in r[1] and i + 1 < len(rows) and rows[i + 1][0] == n:
            std[n] = rows[i + 1]
        else:
            std[n] = r
    return [std[n] for n in range(1, 231)]


def in_24ths(v):
    out = []
    for x in v.num():
        f = Fraction(x, v.den()) * 24
        assert f.denominator == 1
        out.append(int(f))
    return out


def symbols_text(rows):
    out = [SYMBOLS_HEADER]
    for r in standard_rows(rows):
        g = sgtbx.space_group(r[2])
        out.append("group %d|%s\n" % (r[0], r[2]))
        for op in g.all_ops():
            info = op.r().info()
            parts = sgtbx.translation_part_info(op)
            w24 = in_24ths(parts.intrinsic_part())
            p24 = in_24ths(parts.origin_shift())
            ev = info.ev()
            out.append("op %s|%d|%d|%d %d %d|%d %d %d|%d %d %d\n" % (op.as_xyz(), info.type(), info.sense(), ev[0], ev[1],
                                                                    ev[2], w24[0], w24[1], w24[2], p24[0], p24[1], p24[2]))
    return "".join(out)


def main():
    args = kt.main_args(__doc__)
    rows = kt.settings_rows()
    wyckoff = kt.wyckoff_rows()
    ok = kt.emit(os.path.join(OUT, 'wyckoff_orbits_cctbx.txt'), orbits_text(rows, wyckoff), args.check)
    ok &= kt.emit(os.path.join(OUT, 'element_symbols_cctbx.txt'), symbols_text(rows), args.check)
    sys.exit(0 if ok else 1)


if __name__ == '__main__':
    main()
