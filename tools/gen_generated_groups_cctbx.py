"""Fixture of the space groups that lists of generators generate, from
cctbx.sgtbx:

  tests/fixtures/crystallographic_symmetry/generated_groups_cctbx.txt
      gen <case> <order> <lattice points>|<generators>
          for each of the 230 space-group types (the default setting of
          cctbx), eight lists of one to three operators drawn at random from
          its operators (centring copies and inversion images included,
          translations reduced into [0, 1)), then a few lists written in the
          script: the number of operators of the group they generate (all of
          them, per unit cell: sgtbx.space_group().expand_smx of each
          generator, order_z) and of its lattice translations (n_ltr).  The
          lists drawn at random meet the products that a closure has to see:
          two inversions at different places, an inversion whose commutator
          with a rotation is a centring translation, twofold rotations and
          mirrors of one axis at different places.

The random numbers come from numpy's default_rng with the fixed seed below,
so the fixture is made again byte for byte.

Packages: python3-cctbx 2022.9, python3-numpy 1.24.2, Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_generated_groups_cctbx.py           writes the fixture
  /usr/bin/python3 tools/gen_generated_groups_cctbx.py --check   compares only
"""
import os
from fractions import Fraction

import numpy as np
from cctbx import sgtbx

import krsl_tables as kt
from gen_standard_settings_identify import xyz

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'crystallographic_symmetry', 'generated_groups_cctbx.txt')
SEED = 20261230
LISTS_PER_GROUP = 8

HEADER = """\
# The groups that lists of generators generate, by cctbx.sgtbx
# (tools/gen_generated_groups_cctbx.py).
#   gen <case> <order> <lattice points>|<generators>
#       order: all operators per cell (expand_smx, order_z); lattice points: n_ltr"""

# Lists that the random draws need not meet: a centring that a fourfold
# rotation turns, two inversions, an inversion with a rotation whose
# commutator is a centring, a screw and its multiple.
WRITTEN = [
    ['-y,x,z', 'x+1/2,y,z'],
    ['-x,-y,-z', '-x+1/2,-y+1/2,-z'],
    ['-x+1/4,y+1/2,-z+3/4', 'x+1/4,-y,z+1/4'],
    ['-y+1/3,x-y+2/3,z+2/3', 'y+2/3,-x+y+1/3,-z+1/3'],
    ['-y,x-y,z+1/3', '-y,x-y,z+2/3'],
    ['x,y,z+1/2', '-x,-y,-z', 'x+1/2,y+1/2,z'],
]


def text(op):
    """The operator as the suite's texts write it: translations in [0, 1)."""
    r = op.r().num()  # the denominator of a rotation is 1
    t = [Fraction(n, op.t().den()) % 1 for n in op.t().num()]
    return xyz([r[0:3], r[3:6], r[6:9]], t)


def generated(gens):
    g = sgtbx.space_group()
    for s in gens:
        g.expand_smx(sgtbx.rt_mx(s))
    return g


def main():
    check = kt.main_args(__doc__).check
    rng = np.random.default_rng(SEED)
    lines = [HEADER]
    case = 0
    lists = []
    for number in range(1, 231):
        ops = [text(o) for o in sgtbx.space_group_info(number).group().all_ops()]
        for _ in range(LISTS_PER_GROUP):
            k = int(rng.integers(1, 4))
            lists.append([ops[int(i)] for i in rng.integers(0, len(ops), size=k)])
    lists += WRITTEN
    for gens in lists:
        case += 1
        g = generated(gens)
        lines.append('gen %d %d %d|%s' % (case, g.order_z(), g.n_ltr(), ';'.join(gens)))
    kt.emit(OUT, '\n'.join(lines) + '\n', check)


if __name__ == '__main__':
    main()
