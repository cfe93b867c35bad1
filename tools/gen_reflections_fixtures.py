"""Fixture of the reflection tests of krsl_reflections_utilities, from
cctbx.sgtbx:

  tests/fixtures/reflections_utilities/absences_multiplicities_cctbx.txt
      systematic absences and multiplicities (with and without Friedel's
      law) of every reflection of a box of indices, for the group of the
      Hall symbol of every row of the settings table

The Hall symbols are read from the committed settings table
(library/symmetry/KRSL_Symmetry_Tables_Data_Settings.cpp), in row order.

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_reflections_fixtures.py           writes the fixture
  /usr/bin/python3 tools/gen_reflections_fixtures.py --check   compares only
"""
import os
import sys

from cctbx import sgtbx

import krsl_tables as kt

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'reflections_utilities', 'absences_multiplicities_cctbx.txt')

HEADER = """\
# Systematic absences and multiplicities of reflections, as given by
# cctbx.sgtbx (is_sys_absent, multiplicity) for the group of the Hall symbol
# of every row of the settings table (tools/gen_reflections_fixtures.py).
# One line per row:
#   <row> <L> <codes>
# The codes run over the half of the box |h|,|k|,|l| <= L in which the last
# non-zero index of (h, k, l) is positive, h innermost, then k, then l
# (l from 0 to L, k from -L to L, h from -L to L), skipping the other half.
# Code "." : systematically absent; otherwise a letter for the multiplicity
# with Friedel's law, a=2 b=4 c=6 d=8 e=12 f=16 g=24 h=48, in upper case when
# the multiplicity without Friedel's law is half of it, in lower case when it
# is the same.  L is 6 for the first row of each space-group number, 3 for
# the other settings.
"""

LETTERS = {2: 'a', 4: 'b', 6: 'c', 8: 'd', 12: 'e', 16: 'f', 24: 'g', 48: 'h'}


def half_box(n):
    for l in range(0, n + 1):
        for k in range(-n, n + 1):
            for h in range(-n, n + 1):
                last = l if l != 0 else (k if k != 0 else h)
                if last > 0:
                    yield (h, k, l)


def codes(g, n):
    out = []
    for hkl in half_box(n):
        if g.is_sys_absent(hkl):
            out.append('.')
            continue
        mf = g.multiplicity(hkl, False)
        ma = g.multiplicity(hkl, True)
        c = LETTERS[mf]
        if ma * 2 == mf:
            c = c.upper()
        else:
            assert ma == mf, (hkl, mf, ma)
        out.append(c)
    return "".join(out)


def fixture_text(rows):
    out = [HEADER]
    seen = set()
    for row, r in enumerate(rows, start=1):
        number = int(r[0])
        n = 3 if number in seen else 6
        seen.add(number)
        g = sgtbx.space_group(r[2])
        out.append("%d %d %s\n" % (row, n, codes(g, n)))
    return "".join(out)


def main():
    args = kt.main_args(__doc__)
    rows = kt.settings_rows()
    assert len(rows) == 612, len(rows)
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    sys.exit(0 if kt.emit(OUT, fixture_text(rows), args.check) else 1)


if __name__ == '__main__':
    main()
