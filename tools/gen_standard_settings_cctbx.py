"""Fixtures of the classification tests of krsl_standard_settings and of the
subgroup tests of krsl_rational_groups, from cctbx.sgtbx:

  tests/fixtures/standard_settings/settings_cctbx.txt
      for each of the 230 generator lists of the committed table
      (library/symmetry/KRSL_Symmetry_Tables_Data_Generators.cpp) the point
      group and Laue class of the group they generate; for each of the 612
      settings of the committed settings table
      (library/symmetry/KRSL_Symmetry_Tables_Data_Settings.cpp) a generator
      list of its Hall symbol (the representative operators, the inversion
      and the centring translations, as cctbx writes them), its point group,
      Laue class, centring letter and number of lattice points, and for
      every distinct rotation part its type, axis direction (of the proper
      part) and sense of rotation (sgtbx.rot_mx_info).
  tests/fixtures/rational_groups/subgroups_cctbx.txt
      every subgroup, as a set of operators with translations in [0, 1), of
      a few point and space groups (sgtbx.subgroups, parent setting).  For
      some centrosymmetric groups (mmm) sgtbx.subgroups leaves the group
      itself out of its list; the script adds it, a group being a subgroup
      of itself.

cctbx names the point groups of the settings of -42m and -62m by those
symbols; the fixture writes them in the one setting the library uses,
"-4m2" and "-6m2".  The centring letter of the rhombohedral settings in
hexagonal axes is "R"; cctbx writes "Q" for a centring of no conventional
letter (none of the table).

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_standard_settings_cctbx.py           writes the fixtures
  /usr/bin/python3 tools/gen_standard_settings_cctbx.py --check   compares only
"""
import os
from fractions import Fraction

from cctbx import sgtbx
from cctbx.sgtbx import subgroups

import krsl_tables as kt

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'standard_settings', 'settings_cctbx.txt')
OUT_SUB = os.path.join(kt.ROOT, 'tests', 'fixtures', 'rational_groups', 'subgroups_cctbx.txt')
GENERATORS = os.path.join(kt.ROOT, 'library', 'symmetry', 'KRSL_Symmetry_Tables_Data_Generators.cpp')

FIXED_PG = {'-42m': '-4m2', '-62m': '-6m2'}

# Groups whose subgroups are listed: (name, generator list).
SUBGROUP_GROUPS = [
    ('432', 'y,-x,z;z,x,y;y,x,-z'),
    ('-43m', '-y,x,-z;z,x,y;y,x,z'),
    ('6mm', 'x-y,x,z;-y,-x,z'),
    ('422', '-y,x,z;x,-y,-z'),
    ('222', '-x,-y,z;x,-y,-z'),
    ('3m1', '-y,x-y,z;-y,-x,z'),
    ('mmm', '-x,-y,z;x,-y,-z;-x,-y,-z'),
    ('P2/m', '-x,y,-z;-x,-y,-z'),
    ('P212121', '-x+1/2,-y,z+1/2;-x,y+1/2,-z+1/2'),
    ('P41', '-y,x,z+1/4'),
    ('C2/m', '-x,y,-z;-x,-y,-z;x+1/2,y+1/2,z'),
    ('I4', '-y,x,z;x+1/2,y+1/2,z+1/2'),
    ('P-1', '-x,-y,-z'),
]

HEADER = """\
# Classification of space groups by cctbx.sgtbx
# (tools/gen_standard_settings_cctbx.py).
#   table <n>|<generators>|<point group>|<Laue class>
#       the 230 generator lists of the table
#   setting <row>|<Hall symbol>|<generators>|<point group>|<Laue class>|<letter>|<lattice points>
#       the 612 settings, then for each distinct rotation part:
#   rot <r11 .. r33> <type> <e1 e2 e3> <sense>
#       type as sgtbx writes it (1, 2, 3, 4, 6, -1, -2, -3, -4, -6), the axis
#       of the proper part (0 0 0 for 1 and -1), sense +1, -1 or 0."""

SUB_HEADER = """\
# Subgroups as sets of operators, by cctbx.sgtbx.subgroups
# (tools/gen_standard_settings_cctbx.py).
#   group <name>|<generators>|<number of subgroups>
#   sub <order>|<op>;<op>;...   every operator, translations in [0, 1),
#                               sorted; the trivial group and the group
#                               itself included"""


def frac(f):
    f = Fraction(f)
    return str(f.numerator) if f.denominator == 1 else '%d/%d' % (f.numerator, f.denominator)


def group_of(gens):
    g = sgtbx.space_group()
    for s in gens.split(';'):
        g.expand_smx(sgtbx.rt_mx(s.strip()))
    return g


def op_text(op):
    """An operator as 'r11 .. r33 t1 t2 t3', translations in [0, 1)."""
    t = op.t()
    tr = [Fraction(n, t.den()) % 1 for n in t.num()]
    return ' '.join(str(r) for r in op.r().num()) + ' ' + ' '.join(frac(c) for c in tr)


def subgroup_line(h):
    ops = sorted(op_text(op) for op in h.all_ops(mod=1))
    return 'sub %d|%s' % (len(ops), ';'.join(ops))


def generators_of(g):
    gens = [g(0, 0, i).as_xyz() for i in range(1, g.n_smx())]
    if g.is_centric():
        gens.append(g(0, 1, 0).as_xyz())
    gens += [g(i, 0, 0).as_xyz() for i in range(1, g.n_ltr())]
    return ';'.join(gens) if gens else 'x,y,z'


def main():
    check = kt.main_args(__doc__).check
    lines = [HEADER]
    _, rows = kt.table_rows(GENERATORS, 'generator_rows')
    rows = [r for r, _ in rows]
    assert len(rows) == 230
    for number, (symbol, gens) in enumerate(rows, start=1):
        g = group_of(gens)
        assert g.type().number() == number, (number, gens)
        pg = str(g.point_group_type())
        lines.append('table %d|%s|%s|%s' % (number, gens, FIXED_PG.get(pg, pg), g.laue_group_type()))
    settings = kt.settings_rows()
    assert len(settings) == 612
    for row, s in enumerate(settings, start=1):
        hall = s[2].strip()
        g = sgtbx.space_group(hall)
        assert g.type().number() == s[0], (row, hall)
        pg = str(g.point_group_type())
        lines.append('setting %d|%s|%s|%s|%s|%s|%d' % (row, hall, generators_of(g), FIXED_PG.get(pg, pg),
                                                       g.laue_group_type(), g.conventional_centring_type_symbol(),
                                                       g.n_ltr()))
        seen = set()
        for op in g.all_ops():
            r = op.r()
            key = tuple(r.num())
            if key in seen:
                continue
            seen.add(key)
            info = r.info()
            lines.append('rot %s %d %s %d' % (' '.join(str(x) for x in key), info.type(),
                                              ' '.join(str(x) for x in info.ev()), info.sense()))
    kt.emit(OUT, '\n'.join(lines) + '\n', check)

    sub = [SUB_HEADER]
    for name, gens in SUBGROUP_GROUPS:
        g = group_of(gens)
        groups = subgroups.subgroups(sgtbx.space_group_info(group=g)).groups_parent_setting()
        count = len(groups) + (0 if any(h.order_z() == g.order_z() for h in groups) else 1)
        sub.append('group %s|%s|%d' % (name, gens, count))
        for h in groups:
            sub.append(subgroup_line(h))
        if not any(h.order_z() == g.order_z() for h in groups):
            sub.append(subgroup_line(g))
    kt.emit(OUT_SUB, '\n'.join(sub) + '\n', check)


if __name__ == '__main__':
    main()
