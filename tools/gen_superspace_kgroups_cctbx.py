#!/usr/bin/python3
"""Groups of propagation vectors and their intersection, from cctbx.

For a parent space group G0 (cctbx's operators) and a propagation vector k
(a row in reciprocal-lattice units), the group of k extended by -k is made of
the operators (R, t) of G0 with k R = k or k R = -k modulo the reciprocal
lattice of the centred lattice of G0 (a vector H of that lattice has H.t
integral for every lattice translation t).  The intersection of several such
groups is the set of operators common to all.

Each line of the fixture: a case name, the parent's Hall symbol in quotes,
the vectors, then one block per group (one per vector, then the
intersection): "group <order>" and one line per operator with the nine
rotation entries (row by row) and the translation in twelfths in [0, 12).

Writes tests/fixtures/superspace/kvector_groups_cctbx.txt.
"""
from fractions import Fraction as F
import os

from cctbx import sgtbx

OUT = os.path.join(os.path.dirname(__file__), "..", "tests", "fixtures", "superspace",
                   "kvector_groups_cctbx.txt")

# name, space-group symbol, vectors (exact fractions; irrational components
# taken as generic fractions that no rotation maps to another value)
A, B, G = F(123, 1000), F(277, 1000), F(311, 1000)
CASES = [
    ("pmmm_a00_0b0", "P m m m", [(A, 0, 0), (0, B, 0)]),
    ("p4mmm_a00_aa0", "P 4/m m m", [(A, 0, 0), (A, A, 0)]),
    ("p4mmm_00g", "P 4/m m m", [(0, 0, G)]),
    ("pnma_a00_00g", "P n m a", [(A, 0, 0), (0, 0, G)]),
    ("p21c_a0g_half", "P 1 21/c 1", [(A, 0, G), (F(1, 2), 0, F(1, 2))]),
    ("c2m_0b0_a0g", "C 1 2/m 1", [(0, B, 0), (A, 0, G)]),
    ("fm3m_00g_a00", "F m -3 m", [(0, 0, G), (A, 0, 0), (0, A, 0)]),
]


def rot(op):
    return [[int(v) for v in op.r().num()[3 * i:3 * i + 3]] for i in range(3)]


def trans(op):
    return [F(v).limit_denominator(24) % 1 for v in op.t().as_double()]


def in_reciprocal_lattice(d, lattice):
    return all((sum(F(d[i]) * t[i] for i in range(3))).denominator == 1 for t in lattice)


def key(op):
    r = rot(op)
    t = trans(op)
    return tuple(sum(r, [])) + tuple(int(x * 12) for x in t)


def group_of_k(ops, k, lattice):
    keep = []
    for op in ops:
        r = rot(op)
        kr = [sum(k[l] * r[l][m] for l in range(3)) for m in range(3)]
        plus = [kr[m] - k[m] for m in range(3)]
        minus = [kr[m] + k[m] for m in range(3)]
        if in_reciprocal_lattice(plus, lattice) or in_reciprocal_lattice(minus, lattice):
            keep.append(key(op))
    return sorted(set(keep))


def main():
    lines = []
    for name, symbol, kvs in CASES:
        info = sgtbx.space_group_info(symbol)
        g = info.group()
        ops = list(g.all_ops())
        lattice = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
        for t in g.ltr():
            lattice.append([F(v).limit_denominator(12) for v in t.as_double()])
        kv = [[F(c) for c in k] for k in kvs]
        groups = [group_of_k(ops, k, lattice) for k in kv]
        common = sorted(set.intersection(*[set(x) for x in groups]))
        lines.append('case %s "%s" %d' % (name, info.type().hall_symbol(), len(kv)))
        for k in kv:
            lines.append("k " + " ".join("%.6f" % float(c) for c in k))
        for grp in groups + [common]:
            lines.append("group %d" % len(grp))
            for e in grp:
                lines.append(" ".join(str(v) for v in e))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
