"""Fixture of the powder reflection-list tests of quelmark (reflections_mod::
genera), from cctbx:

  tests/fixtures/powder_reflections/powder_lists_cctbx.txt
      for four phases (Fm-3m, P6_3/mmc, P2_1/c, Pnma), every reflection of a
      2theta range that the space group allows: the Friedel-merged orbit
      (all its members), the powder multiplicity, d and 2theta

cctbx.miller.build_set (anomalous_flag False) gives the independent
reflections with the systematic absences removed; multiplicities()
the powder multiplicity (Friedel's law), expand_to_p1 and generate_bivoet_mates the members of each orbit, d_spacings() the d-spacing.  2theta =
2 asin(lambda / 2d) in degrees.

Packages: python3-cctbx 2022.9 (Debian), Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_powder_reflections_cctbx.py           writes the fixture
  /usr/bin/python3 tools/gen_powder_reflections_cctbx.py --check   compares only
"""
import math
import os
import sys

import krsl_tables as kt

from cctbx import crystal, miller
from cctbx.array_family import flex

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'powder_reflections', 'powder_lists_cctbx.txt')

LAMBDA = 1.5406
TTH_MIN, TTH_MAX = 10.0, 90.0

# name as the settings table writes the Hermann-Mauguin symbol, the cell
PHASES = [
    ('F m -3 m', (5.4309, 5.4309, 5.4309, 90, 90, 90)),
    ('P 63/m m c', (3.2094, 3.2094, 5.2103, 90, 90, 120)),
    ('P 1 21/c 1', (5.21, 6.13, 7.32, 90, 104.6, 90)),
    ('P n m a', (5.61, 7.83, 5.52, 90, 90, 90)),
]

HEADER = """\
# Powder reflection lists from cctbx (tools/gen_powder_reflections_cctbx.py):
# lambda 1.5406 A, 2theta from 10 to 90 degrees, systematic absences removed.
# A phase:   phase <symbol> | a b c alpha beta gamma | <number of orbits>
# An orbit:  <mult> <d> <2theta> : <members h k l ...> (Friedel mates included)
"""


def build():
    out = [HEADER]
    for symbol, cell in PHASES:
        cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol.replace(' ', ''))
        d_min = LAMBDA / (2.0 * math.sin(math.radians(TTH_MAX / 2)))
        ms = miller.build_set(cs, anomalous_flag=False, d_min=d_min * 0.999)
        mult = ms.multiplicities().data()
        d = ms.d_spacings().data()
        rows = []
        for idx, h in enumerate(ms.indices()):
            tth = 2.0 * math.degrees(math.asin(LAMBDA / (2.0 * d[idx])))
            if not (TTH_MIN < tth < TTH_MAX):
                continue
            one = miller.set(cs, flex.miller_index([h]), anomalous_flag=False)
            members = sorted(set(one.expand_to_p1().generate_bivoet_mates().indices()))
            assert len(members) == mult[idx], (symbol, h, members, mult[idx])
            rows.append((tth, mult[idx], d[idx], members))
        rows.sort()
        out.append('phase %s | %s | %d\n' % (symbol, ' '.join('%g' % x for x in cell), len(rows)))
        for tth, m, dd, members in rows:
            out.append('%d %.6f %.5f : %s\n' % (m, dd, tth, ' '.join('%d %d %d' % hkl for hkl in members)))
    return ''.join(out)


def main():
    args = kt.main_args(__doc__)
    return 0 if kt.emit(OUT, build(), args.check) else 1


if __name__ == '__main__':
    sys.exit(main())
