"""Fixture of the identification of all 1651 magnetic space groups in random
settings, from spglib's magnetic database:

  tests/fixtures/standard_settings/magnetic_identify_spglib.txt
      mag <uni> <BNS number>|<transformation>|<generators>
          for every group 1..1651 (spglib's UNI number, which follows the
          order of the BNS numbers): spglib's operators of the group
          (get_magnetic_symmetry_from_database, origin choice 2 for the
          space-group types with two) under a random change of basis of
          determinant 1 (a signed permutation times four shears, a basis
          vector plus or minus once or twice another one) and a random
          origin shift (multiples of 1/12); the transformation as its abc
          symbol (component i the i-th new basis vector in terms of the old
          ones, then the origin shift in the old basis), and a list of
          generators of the new operator set (taken in spglib's order, each
          kept only when it is not yet a product of those kept before;
          the time inversion as a fourth component);
      kept <uni> <BNS number>|<transformation>|
          the groups whose operator set in spglib's database is not the
          group of its own number: spglib's magnetic identification
          (get_magnetic_symmetry_dataset) of a structure made of three
          generic orbits with generic moments, in a lattice of generic
          metric that every rotation keeps, gives another group or none
          (37.184, 37.185, 37.186).  The test takes the suite's own operator
          set of the group under the transformation of the line.

The operator set of every "mag" line in its standard setting is identified
by spglib as the group of its number (the same structure as above; a grey
group through its unprimed half, the grey group being the next number).
spglib 2.0.2 cannot identify many of the sets in the random settings
themselves ("spacegroup search failed"), so the check is made in the
standard setting, before the change of basis.

The random numbers come from numpy's default_rng with the fixed seed below,
so the fixture is made again byte for byte.

Packages: python3-spglib 2.0.2, python3-numpy 1.24.2, Python 3.11.
Run from anywhere (about a minute):
  /usr/bin/python3 tools/gen_magnetic_identify_spglib.py           writes the fixture
  /usr/bin/python3 tools/gen_magnetic_identify_spglib.py --check   compares only
"""
import os
from fractions import Fraction

import numpy as np
import spglib

import krsl_tables as kt
from gen_standard_settings_identify import frac, random_basis, random_shift, xyz

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'standard_settings', 'magnetic_identify_spglib.txt')
SEED = 20261229

HEADER = """\
# The 1651 magnetic space groups of spglib's database in random settings
# (tools/gen_magnetic_identify_spglib.py).
#   mag <uni> <BNS number>|<transformation>|<generators>   spglib's operators, new setting
#   kept <uni> <BNS number>|<transformation>|             spglib's set is not its group:
#                                                          the suite's set, transformed"""


def origin_choice_2_halls():
    halls = {}
    for h in range(1, 531):
        t = spglib.get_spacegroup_type(h)
        if t['choice'] == '2':
            halls[t['number']] = h
    return halls


def database_ops(uni, halls):
    number = spglib.get_magnetic_spacegroup_type(uni)['number']
    d = spglib.get_magnetic_symmetry_from_database(uni, halls.get(number, 0))
    ops = []
    for r, tr, rev in zip(d['rotations'], d['translations'], d['time_reversals']):
        t = [Fraction(float(x)).limit_denominator(48) % 1 for x in tr]
        ops.append((np.array(r, dtype=int), t, bool(rev)))
    return ops


def transformed(ops, t, s):
    """(W, w) -> (T^-1 W T, T^-1 (W s + w - s)), translations modulo 1."""
    tinv = np.round(np.linalg.inv(t)).astype(int)
    out = []
    for r, tr, rev in ops:
        w2 = tinv @ r @ t
        v = [sum(Fraction(int(r[i][j])) * s[j] for j in range(3)) + tr[i] - s[i] for i in range(3)]
        t2 = [sum(Fraction(int(tinv[i][j])) * v[j] for j in range(3)) % 1 for i in range(3)]
        out.append((w2, t2, rev))
    return out


def spglib_uni(ops):
    """spglib's magnetic identification of the operator set: three generic
    orbits with generic moments in a generic metric that the rotations keep
    (sum of R^T M R).  A grey group is identified through its unprimed half,
    whose grey group is the next number."""
    grey = any(rev and (r == np.eye(3, dtype=int)).all() and all(x == 0 for x in tr) for r, tr, rev in ops)
    if grey:
        ops = [o for o in ops if not o[2]]
    b = np.array([[1.0, 0.13, 0.29], [0.0, 1.37, 0.41], [0.0, 0.0, 1.71]])
    m = b.T @ b
    metric = sum(r.T.astype(float) @ m @ r.astype(float) for r, _, _ in ops)
    lattice = np.linalg.cholesky(metric)  # rows: the basis vectors
    to_cart = lattice.T
    rng = np.random.default_rng(5)
    pos, mom, typ = [], [], []
    for k in range(3):
        x0 = rng.random(3)
        m0 = rng.random(3) - 0.5
        for r, tr, rev in ops:
            pos.append((r @ x0 + np.array([float(x) for x in tr])) % 1)
            rc = to_cart @ r @ np.linalg.inv(to_cart)
            mom.append(np.linalg.det(r) * (rc @ m0) * (-1 if rev else 1))
            typ.append(k + 1)
    d = spglib.get_magnetic_symmetry_dataset((lattice, np.array(pos), typ, np.array(mom)), symprec=1e-4)
    if d is None:
        return None
    return d['uni_number'] + (1 if grey else 0)


def product(a, b):
    w = a[0] @ b[0]
    t = tuple((sum(Fraction(int(a[0][i][j])) * b[1][j] for j in range(3)) + a[1][i]) % 1 for i in range(3))
    return (w, t, a[2] != b[2])


def key(o):
    return (tuple(int(x) for x in o[0].flatten()), tuple(o[1]), o[2])


def generators(ops):
    """The operators of ops, in order, each kept when it is not in the group
    of those kept before (modulo integral translations)."""
    one = (np.eye(3, dtype=int), (Fraction(0),) * 3, False)
    group = {key(one): one}
    gens = []
    for o in ops:
        o = (o[0], tuple(o[1]), o[2])
        if key(o) in group:
            continue
        gens.append(o)
        todo = list(group.values())
        while todo:
            new = []
            for x in todo:
                for g in gens:
                    for y in (product(x, g), product(g, x)):
                        if key(y) not in group:
                            group[key(y)] = y
                            new.append(y)
            todo = new
    assert len(group) == len(ops), (len(group), len(ops))
    return gens


def abc(t, s):
    """The abc symbol of the basis change t (columns the new vectors) with
    the origin shift s."""
    comps = []
    for k in range(3):
        c = ''
        for i, letter in enumerate('abc'):
            v = int(t[i][k])
            if v == 0:
                continue
            c += ('-' if v < 0 else ('+' if c else '')) + ('' if abs(v) == 1 else str(abs(v))) + letter
        comps.append(c)
    return ','.join(comps) + ';' + ','.join(frac(x) for x in s)


def main():
    check = kt.main_args(__doc__).check
    halls = origin_choice_2_halls()
    rng = np.random.default_rng(SEED)
    lines = [HEADER]
    kept = []
    for uni in range(1, 1652):
        t = random_basis(rng, shears=4, coefficients=(-2, -1, 1, 2))
        s = random_shift(rng)
        bns = spglib.get_magnetic_spacegroup_type(uni)['bns_number']
        ops = database_ops(uni, halls)
        if spglib_uni(ops) != uni:
            kept.append(bns)
            lines.append('kept %d %s|%s|' % (uni, bns, abc(t, s)))
            continue
        gens = generators(transformed(ops, t, s))
        symbols = [xyz(w, tr) + (',-1' if rev else ',1') for w, tr, rev in gens]
        assert all(len(x) <= 80 for x in symbols), symbols  # the library's operator texts
        text = ';'.join(symbols) if symbols else 'x,y,z,1'
        lines.append('mag %d %s|%s|%s' % (uni, bns, abc(t, s), text))
    assert kept == ['37.184', '37.185', '37.186'], kept
    kt.emit(OUT, '\n'.join(lines) + '\n', check)


if __name__ == '__main__':
    main()
