"""Fixture of the group-construction tests of krsl_rational_groups, from
cctbx.sgtbx:

  tests/fixtures/rational_groups/closure_cctbx.txt
      the group closed from the generator list of each of the 230
      space-group types of the committed table
      (library/symmetry/KRSL_Symmetry_Tables_Data_Generators.cpp), and of a
      few centrosymmetric ones moved to an origin off their centre

cctbx closes each list (space_group.expand_smx of every generator) and gives
the order, the lattice translations, whether the group is centrosymmetric,
and every operator.  For the moved groups the generators are the table's
ones under an origin shift (change_of_basis_op), written by cctbx
(rt_mx.as_xyz); their inversion centre is half the translation of the
inversion whose translation (in [0, 1)) has the smallest sum of components,
which the script checks is unique.

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_rational_groups_cctbx.py           writes the fixture
  /usr/bin/python3 tools/gen_rational_groups_cctbx.py --check   compares only
"""
import os
from fractions import Fraction

from cctbx import sgtbx

import krsl_tables as kt

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'rational_groups', 'closure_cctbx.txt')
GENERATORS = os.path.join(kt.ROOT, 'library', 'symmetry', 'KRSL_Symmetry_Tables_Data_Generators.cpp')

# Groups moved off their centre: (table number, origin shift).
SHIFTED = [
    (2, 'x+1/12,y+1/4,z'),
    (14, 'x+1/4,y,z+1/12'),
    (62, 'x,y+1/12,z+1/4'),
    (139, 'x+1/12,y,z'),
    (166, 'x+1/12,y,z+1/4'),
    (225, 'x+1/12,y+1/12,z+1/6'),
]

HEADER = """\
# Groups closed from generator lists, by cctbx.sgtbx
# (tools/gen_rational_groups_cctbx.py).  One block per list:
#   group <n>|<symbol>|<generators as given to the constructor>
#   info <order> <lattice points> <centric 0/1> <inversion at the origin 0/1>
#   centre <c1 c2 c3>                 the inversion centre (centric groups)
#   ltr <t1 t2 t3>                    each lattice translation but the null one
#   op <r11 r12 .. r33> <t1 t2 t3>    every operator, translations in [0, 1)
# The first 230 blocks are the table's lists; then the lists moved off
# their centre.  Fractions are written n/d (integers alone).
"""

INVERSION = (-1, 0, 0, 0, -1, 0, 0, 0, -1)


def frac(f):
    f = Fraction(f)
    return str(f.numerator) if f.denominator == 1 else '%d/%d' % (f.numerator, f.denominator)


def translation(op):
    t = op.t()
    return tuple(Fraction(n, t.den()) % 1 for n in t.num())


def block(number, symbol, gens):
    g = sgtbx.space_group()
    for s in gens.split(';'):
        g.expand_smx(sgtbx.rt_mx(s.strip()))
    ops = list(g.all_ops())
    inversions = [translation(op) for op in ops if tuple(op.r().num()) == INVERSION]
    at_origin = any(all(c == 0 for c in t) for t in inversions)
    out = ['group %d|%s|%s' % (number, symbol, gens),
           'info %d %d %d %d' % (g.order_z(), g.n_ltr(), 1 if g.is_centric() else 0, 1 if at_origin else 0)]
    if inversions:
        sums = sorted((sum(t), t) for t in inversions)
        assert len(sums) == 1 or sums[0][0] < sums[1][0], (number, gens)
        out.append('centre ' + ' '.join(frac(c / 2) for c in sums[0][1]))
    for i in range(1, g.n_ltr()):
        out.append('ltr ' + ' '.join(frac(c) for c in translation(g(i, 0, 0))))
    for op in ops:
        out.append('op ' + ' '.join(str(r) for r in tuple(op.r().num())) + ' ' +
                   ' '.join(frac(c) for c in translation(op)))
    return out


def main():
    check = kt.main_args(__doc__).check
    _, rows = kt.table_rows(GENERATORS, 'generator_rows')
    rows = [r for r, _ in rows]
    assert len(rows) == 230
    lines = [HEADER.rstrip('\n')]
    for number, (symbol, gens) in enumerate(rows, start=1):
        lines += block(number, symbol, gens)
    for number, shift in SHIFTED:
        symbol, gens = rows[number - 1]
        cb = sgtbx.change_of_basis_op(shift)
        moved = ';'.join(cb.apply(sgtbx.rt_mx(s.strip())).as_xyz() for s in gens.split(';'))
        lines += block(number, symbol, moved)
    kt.emit(OUT, '\n'.join(lines) + '\n', check)


if __name__ == '__main__':
    main()
