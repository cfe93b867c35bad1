"""Fixtures of the group-relation tests of krsl_crystallographic_symmetry,
from cctbx.sgtbx:

  tests/fixtures/crystallographic_symmetry/t_subgroups_cctbx.txt
      for a list of groups, every translationengleiche subgroup (every
      subgroup of its point group, conjugate ones counted apart, since they
      are different subgroups of the group in its setting) as its rotations
  tests/fixtures/crystallographic_symmetry/adp_constraints_cctbx.txt
      for each of the 48 point operations of m-3m and the 24 of 6/mmm, the
      anisotropic displacement parameters (beta, the reciprocal-space
      tensor) that the cyclic group of the operation leaves invariant, as a
      basis of the invariant subspace (cctbx tensor_rank_2_constraints)
  tests/fixtures/crystallographic_symmetry/setting_changes_cctbx.txt
      groups under changes of basis and origin (cctbx change_of_basis_op):
      the lattice translations and every operator in the new setting

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_group_relations_cctbx.py           writes the fixtures
  /usr/bin/python3 tools/gen_group_relations_cctbx.py --check   compares only
"""
import os
import sys
from fractions import Fraction

from cctbx import sgtbx

import krsl_tables as kt

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'crystallographic_symmetry')

# ---- translationengleiche subgroups ---------------------------------------

SUBGROUP_GROUPS = ["P 1", "P -1", "P 1 2/m 1", "C 1 2/c 1", "P 2 2 2", "P m m m", "P 4/m", "P 4/m m m", "I 41/a m d :2",
                   "P -3", "R -3 m :H", "P 6/m", "P 6/m m m", "P 63/m m c", "P m -3", "P m -3 m", "F d -3 m :2"]

SUBGROUPS_HEADER = """\
# Translationengleiche subgroups, from cctbx.sgtbx
# (tools/gen_group_relations_cctbx.py): every subgroup of the point group
# of each group (conjugate subgroups apart), as the rotation matrices of the
# subgroup, rows first, sorted.
#   group <Hermann-Mauguin symbol>|<number of subgroups>
#   sub <order>|<r11 ... r33>;<r11 ... r33>;...
"""


def rotation_key(r):
    return tuple(int(x) for x in r.num())


def rot_product(a, b):
    return tuple(sum(a[3 * i + k] * b[3 * k + j] for k in range(3)) for i in range(3) for j in range(3))


def subgroups_of(rotations):
    """Every subgroup of the group of the rotations, as frozensets of their
    indices: the subgroups grown from the trivial one by one element at a
    time, each closed under products."""
    index = {r: k for k, r in enumerate(rotations)}
    n = len(rotations)
    table = [[index[rot_product(rotations[a], rotations[b])] for b in range(n)] for a in range(n)]

    def closure(elements):
        s = set(elements)
        todo = list(s)
        while todo:
            a = todo.pop()
            for b in list(s):
                for c in (table[a][b], table[b][a]):
                    if c not in s:
                        s.add(c)
                        todo.append(c)
        return frozenset(s)

    identity = index[(1, 0, 0, 0, 1, 0, 0, 0, 1)]
    found = {frozenset([identity])}
    frontier = list(found)
    while frontier:
        nxt = []
        for s in frontier:
            for r in range(n):
                if r in s:
                    continue
                c = closure(s | {r})
                if c not in found:
                    found.add(c)
                    nxt.append(c)
        frontier = nxt
    return [frozenset(rotations[k] for k in s) for s in found]


def subgroups_text():
    out = [SUBGROUPS_HEADER]
    for symbol in SUBGROUP_GROUPS:
        g = sgtbx.space_group_info(symbol).group()
        assert all(op.r().den() == 1 for op in g.all_ops())
        rotations = sorted({rotation_key(op.r()) for op in g.all_ops()})
        assert len(rotations) == g.order_p()
        found = subgroups_of(rotations)
        out.append("group %s|%d\n" % (symbol, len(found)))
        for s in sorted(found, key=lambda x: (len(x), sorted(x))):
            out.append("sub %d|%s\n" % (len(s), ";".join(" ".join(str(v) for v in r) for r in sorted(s))))
    return "".join(out)


# ---- displacement parameters ------------------------------------------------

ADP_HEADER = """\
# Anisotropic displacement parameters invariant under the cyclic group of
# each point operation of m-3m and of 6/mmm (hexagonal axes), from
# cctbx.sgtbx.tensor_rank_2_constraints with reciprocal_space=True (the
# betas, beta' = R beta R^T) (tools/gen_group_relations_cctbx.py):
#   rot <r11 ... r33>|<n independent>|<basis vector 1>;<basis vector 2>;...
# each basis vector the six parameters 11 22 33 12 13 23 for one
# independent parameter set to 1 and the others to 0.
"""


def adp_text():
    out = [ADP_HEADER]
    for symbol in ("P m -3 m", "P 6/m m m"):
        g = sgtbx.space_group_info(symbol).group()
        for op in g.all_ops():
            cyclic = sgtbx.space_group()
            cyclic.expand_smx(sgtbx.rt_mx(op.r(), sgtbx.tr_vec((0, 0, 0), op.t().den())))
            c = sgtbx.tensor_rank_2_constraints(space_group=cyclic, reciprocal_space=True)
            n = c.n_independent_params()
            basis = []
            for k in range(n):
                e = [0.0] * n
                e[k] = 1.0
                v = c.all_params(independent_params=e)
                basis.append(" ".join(str(Fraction(x).limit_denominator(12)) for x in v))
            out.append("rot %s|%d|%s\n" % (" ".join(str(x) for x in op.r().num()), n, ";".join(basis)))
    return "".join(out)


# ---- changes of setting -----------------------------------------------------

# (group, new basis vectors as rows in terms of a, b, c, new origin in old
# coordinates)
F = Fraction
SETTING_CASES = [
    ("P 1 21/c 1", [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [0, 0, 0]),
    ("P 1 21/c 1", [[0, 0, 1], [1, 0, 0], [0, 1, 0]], [0, 0, 0]),
    ("P 1 21/c 1", [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [F(1, 4), F(1, 4), F(1, 4)]),
    ("C 1 2/c 1", [[F(1, 2), F(-1, 2), 0], [F(1, 2), F(1, 2), 0], [0, 0, 1]], [0, 0, 0]),
    ("C 1 2/c 1", [[1, 0, 0], [0, 1, 0], [-1, 0, 1]], [0, 0, 0]),
    ("P 4/m m m", [[1, -1, 0], [1, 1, 0], [0, 0, 1]], [0, 0, 0]),
    ("I 4/m m m", [[1, -1, 0], [1, 1, 0], [0, 0, 1]], [0, 0, 0]),
    ("P 1 2/m 1", [[1, 0, 0], [0, 1, 0], [0, 0, 2]], [0, 0, 0]),
    ("R -3 m :H", [[F(2, 3), F(1, 3), F(1, 3)], [F(-1, 3), F(1, 3), F(1, 3)], [F(-1, 3), F(-2, 3), F(1, 3)]], [0, 0, 0]),
    ("P 63/m m c", [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [0, 0, F(1, 4)]),
    ("F m -3 m", [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [F(1, 4), F(1, 4), F(1, 4)]),
    ("F m -3 m", [[0, F(1, 2), F(1, 2)], [F(1, 2), 0, F(1, 2)], [F(1, 2), F(1, 2), 0]], [0, 0, 0]),
    ("P n -3 n :1", [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [F(1, 4), F(1, 4), F(1, 4)]),
    ("P 21 21 21", [[0, 1, 0], [1, 0, 0], [0, 0, -1]], [F(1, 2), 0, 0]),
]

SETTINGS_HEADER = """\
# Groups under changes of basis and origin, from cctbx.sgtbx
# (change_of_basis_op and space_group.change_basis)
# (tools/gen_group_relations_cctbx.py):
#   case <Hermann-Mauguin symbol>|<m11 m12 m13 m21 ... m33>|<o1 o2 o3>
# the rows of m the new basis vectors in terms of a, b, c, o the new origin
# in old fractional coordinates (new coordinates x' = P^-1 (x - o), P the
# transpose of m); then the group in the new setting:
#   ltr <t1 t2 t3>                     its lattice translations, in 1/24
#   op <r11 ... r33>|<t1 t2 t3>        every operator, translation in 1/24
#                                      reduced into 0..23
"""


def inverse3(m):
    a = [[Fraction(x) for x in row] for row in m]
    det = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    cof = [[(a[(j + 1) % 3][(i + 1) % 3] * a[(j + 2) % 3][(i + 2) % 3] - a[(j + 1) % 3][(i + 2) % 3] * a[(j + 2) % 3][(i + 1) % 3])
            for j in range(3)] for i in range(3)]
    return [[cof[i][j] / det for j in range(3)] for i in range(3)]


def term_text(coef, letter):
    if coef == 0:
        return ""
    sign = "+" if coef > 0 else "-"
    a = abs(coef)
    return sign + ("" if a == 1 else "%s*" % a) + letter


def triplet(rows, shift):
    parts = []
    for i in range(3):
        s = "".join(term_text(rows[i][j], "xyz"[j]) for j in range(3))
        if shift[i] != 0:
            s += ("+" if shift[i] > 0 else "-") + str(abs(shift[i]))
        parts.append(s.lstrip("+") or "0")
    return ",".join(parts)


def in_24(x):
    f = Fraction(x) * 24
    assert f.denominator == 1
    return int(f) % 24


def settings_text():
    out = [SETTINGS_HEADER]
    for symbol, m, o in SETTING_CASES:
        p = [[Fraction(m[j][i]) for j in range(3)] for i in range(3)]  # columns: the new basis vectors
        pinv = inverse3(p)
        shift = [-sum(pinv[i][j] * Fraction(o[j]) for j in range(3)) for i in range(3)]
        cb = sgtbx.change_of_basis_op(sgtbx.rt_mx(triplet(pinv, shift), r_den=12, t_den=144))
        # The new coordinates of the old origin, and of the new origin.
        c = cb.c()
        new_origin = [sum(Fraction(c.r().num()[3 * i + j], c.r().den()) * Fraction(o[j]) for j in range(3)) +
                      Fraction(c.t().num()[i], c.t().den()) for i in range(3)]
        assert new_origin == [0, 0, 0]
        g = sgtbx.space_group_info(symbol).group().change_basis(cb)
        out.append("case %s|%s|%s\n" % (symbol, " ".join(str(Fraction(x)) for row in m for x in row),
                                       " ".join(str(Fraction(x)) for x in o)))
        for t in g.ltr():
            out.append("ltr %s\n" % " ".join(str(in_24(Fraction(x, t.den()))) for x in t.num()))
        for op in g.all_ops():
            assert op.r().den() == 1
            out.append("op %s|%s\n" % (" ".join(str(x) for x in op.r().num()),
                                       " ".join(str(in_24(Fraction(x, op.t().den()))) for x in op.t().num())))
    return "".join(out)


def main():
    args = kt.main_args(__doc__)
    ok = kt.emit(os.path.join(OUT, 't_subgroups_cctbx.txt'), subgroups_text(), args.check)
    ok &= kt.emit(os.path.join(OUT, 'adp_constraints_cctbx.txt'), adp_text(), args.check)
    ok &= kt.emit(os.path.join(OUT, 'setting_changes_cctbx.txt'), settings_text(), args.check)
    sys.exit(0 if ok else 1)


if __name__ == '__main__':
    main()
