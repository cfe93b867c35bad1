"""Fixture of the identification tests of krsl_standard_settings, from
cctbx.sgtbx and spglib:

  tests/fixtures/standard_settings/identify_spglib.txt
      setting <row> <number>
          for each of the 612 settings of the committed settings table, the
          number spglib (get_spacegroup_type_from_symmetry) gives to all the
          operators of its Hall symbol (expanded by cctbx);
      group <case> <number>|<generators>
          each of the 230 space groups (the default setting of cctbx), then
          100 more of the P321 family (numbers 149 to 155, every one of the
          seven in turn), under a random change of basis of determinant 1
          (a signed permutation times two shears) and a random origin shift (multiples of 1/12),
          made by cctbx (change_basis); a generator list of the new setting
          (representatives, inversion, centring translations) and the number
          cctbx gives to it (sgtbx.space_group.type()).  spglib 2.0.2's
          get_spacegroup_type_from_symmetry answers "P 1" for many of these
          operator sets (a centred or sheared basis, whatever lattice is
          given as the metric), so cctbx is the reference of this part;
      mag <uni> <BNS number>|<operators>
          for each crystal system and each magnetic type the first and the
          last group of spglib's magnetic database, all its operators (with
          the time inversion as a fourth component) under a random change
          of basis and origin shift as above.

The random numbers come from numpy's default_rng with the fixed seed below,
so the fixture is made again byte for byte.

Packages: python3-cctbx 2022.9, python3-spglib 2.0.2, python3-numpy 1.24.2,
Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_standard_settings_identify.py           writes the fixture
  /usr/bin/python3 tools/gen_standard_settings_identify.py --check   compares only
"""
import os
from fractions import Fraction

import numpy as np
import spglib
from cctbx import sgtbx

import krsl_tables as kt

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'standard_settings', 'identify_spglib.txt')
SEED = 20261228
# The first uni number of each crystal system, and one past the last.
SYSTEMS = [1, 8, 99, 661, 1231, 1339, 1503, 1652]

HEADER = """\
# Identification of space groups and magnetic space groups in transformed
# settings, by spglib and cctbx.sgtbx (tools/gen_standard_settings_identify.py).
#   setting <row> <number>                 the 612 settings of the table
#   group <case> <number>|<generators>     230 groups and 100 of numbers 149 .. 155,
#                                          random basis and origin (number by cctbx)
#   mag <uni> <BNS number>|<operators>     magnetic groups of spglib's database,
#                                          random basis and origin"""


def frac(f):
    f = Fraction(f)
    return str(f.numerator) if f.denominator == 1 else '%d/%d' % (f.numerator, f.denominator)


def generators_of(g):
    gens = [g(0, 0, i).as_xyz() for i in range(1, g.n_smx())]
    if g.is_centric():
        gens.append(g(0, 1, 0).as_xyz())
    gens += [g(i, 0, 0).as_xyz() for i in range(1, g.n_ltr())]
    return (';'.join(gens) if gens else 'x,y,z').replace('*', '')


def spglib_number(g):
    rots, trans = [], []
    for op in g.all_ops():
        rots.append(np.array(op.r().num(), dtype='intc').reshape(3, 3))
        t = op.t()
        trans.append([n / t.den() for n in t.num()])
    # A metric that every rotation keeps (the sum of R^T R over the point
    # group) as the lattice, so that the rotations are isometries of it.
    metric = sum(r.T.astype(float) @ r.astype(float) for r in rots)
    lattice = np.linalg.cholesky(metric)
    d = spglib.get_spacegroup_type_from_symmetry(np.array(rots, dtype='intc'), np.array(trans, dtype='double'),
                                                 lattice=lattice)
    return d['number']


def random_basis(rng, shears=2, coefficients=(-1, 1)):
    """A signed permutation of determinant 1 times shears (a basis vector
    plus a multiple of another one, the factor drawn from coefficients)."""
    perm = rng.permutation(3)
    t = np.zeros((3, 3), dtype=int)
    for k in range(3):
        t[perm[k], k] = 1 if rng.integers(0, 2) else -1
    if round(np.linalg.det(t)) < 0:
        t[:, 0] = -t[:, 0]
    for _ in range(shears):
        i, j = rng.choice(3, size=2, replace=False)
        e = np.eye(3, dtype=int)
        e[i, j] = coefficients[rng.integers(0, len(coefficients))]
        t = t @ e
    return t


def random_shift(rng):
    return [Fraction(int(k), 12) for k in rng.integers(0, 12, size=3)]


def xyz(w, t):
    """The symbol of the operator (w, t), w integral, t fractions."""
    comps = []
    for i in range(3):
        s = ''
        for j, letter in enumerate('xyz'):
            c = int(w[i][j])
            if c == 0:
                continue
            sign = '-' if c < 0 else ('+' if s else '')
            s += sign + ('' if abs(c) == 1 else str(abs(c))) + letter
        if t[i] != 0:
            s += ('+' if t[i] > 0 else '-') + frac(abs(t[i]))
        comps.append(s)
    return ','.join(comps)


def change_basis(g, t, s):
    """The group g in the basis whose vectors are the columns of t, the
    origin moved to s (old coordinates)."""
    # The operator x_old = t x_new + s, as a change of basis of cctbx
    # (c_inv maps new coordinates to old ones).
    c_inv = sgtbx.rt_mx(xyz(t, s), "", 1, 144)
    cb = sgtbx.change_of_basis_op(c_inv.inverse())
    return g.change_basis(cb)


def magnetic_ops(uni, t, s):
    d = spglib.get_magnetic_symmetry_from_database(uni)
    tinv = np.round(np.linalg.inv(t)).astype(int)
    ops = []
    for r, tr, rev in zip(d['rotations'], d['translations'], d['time_reversals']):
        tf = [Fraction(float(x)).limit_denominator(48) for x in tr]
        # (W, t) -> (T^-1 W T, T^-1 (W s + t - s)).
        w2 = tinv @ r @ t
        v = [sum(Fraction(int(r[i][j])) * s[j] for j in range(3)) + tf[i] - s[i] for i in range(3)]
        t2 = [sum(Fraction(int(tinv[i][j])) * v[j] for j in range(3)) % 1 for i in range(3)]
        ops.append(xyz(w2, t2) + (',-1' if rev else ',1'))
    return ';'.join(ops)


def main():
    check = kt.main_args(__doc__).check
    rng = np.random.default_rng(SEED)
    lines = [HEADER]
    settings = kt.settings_rows()
    assert len(settings) == 612
    for row, s in enumerate(settings, start=1):
        g = sgtbx.space_group(s[2].strip())
        n = spglib_number(g)
        assert n == s[0] == g.type().number(), (row, n, s[0])
        lines.append('setting %d %d' % (row, n))
    numbers = list(range(1, 231)) + [149 + k % 7 for k in range(100)]
    for case, number in enumerate(numbers, start=1):
        g0 = sgtbx.space_group_info(number).group()
        g = change_basis(g0, random_basis(rng), random_shift(rng))
        n = g.type().number()
        assert n == number, (case, number, n)
        lines.append('group %d %d|%s' % (case, n, generators_of(g)))
    types = {}
    for uni in range(1, 1652):
        types[uni] = spglib.get_magnetic_spacegroup_type(uni)
    for k in range(7):
        for mtype in (1, 2, 3, 4):
            unis = [u for u in range(SYSTEMS[k], SYSTEMS[k + 1]) if types[u]['type'] == mtype]
            for uni in sorted(set([unis[0], unis[-1]])):
                ops = magnetic_ops(uni, random_basis(rng), random_shift(rng))
                lines.append('mag %d %s|%s' % (uni, types[uni]['bns_number'], ops))
    kt.emit(OUT, '\n'.join(lines) + '\n', check)


if __name__ == '__main__':
    main()
