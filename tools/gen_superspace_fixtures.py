#!/usr/bin/python3
"""Small superspace-group database files in the format of ssg_datafile.txt and
its index class+group_pos.txt, written from the generators of known
superspace groups (de Wolff, Janssen & Janner, Acta Cryst. A37 (1981) 625;
Stokes, Campbell & van Smaalen, Acta Cryst. A67 (2011) 45), with the
operators of the parent space groups from cctbx for the average groups.

Each group is closed here with exact fractions (one representative per coset
of the centrings of its class).  The index is made from the line positions of
the records, as the whole-file reader finds them.

Writes tests/fixtures/superspace/{ssg_datafile.txt, class+group_pos.txt,
ssg_generators.txt, parent_groups_cctbx.txt}.
"""
from fractions import Fraction as F
import os
import sys

from cctbx import sgtbx

OUT = os.path.join(os.path.dirname(__file__), "..", "tests", "fixtures", "superspace")


def parse(symbol, n):
    """Matrix (n x n augmented, n = dims + 1) of an x1..x_k symbol."""
    comps = symbol.split(",")
    dims = n - 1
    m = [[F(0)] * n for _ in range(n)]
    m[n - 1][n - 1] = F(1)
    for i, c in enumerate(comps[:dims]):
        terms, cur = [], ""
        for ch in c:
            if ch in "+-" and cur:
                terms.append(cur)
                cur = ""
            cur += ch
        terms.append(cur)
        for t in terms:
            if "x" in t:
                sign = -1 if t.startswith("-") else 1
                k = int(t.split("x")[1])
                m[i][k - 1] = F(sign)
            else:
                m[i][n - 1] = F(t)
    return m


def mul(a, b):
    n = len(a)
    c = [[sum(a[i][k] * b[k][j] for k in range(n)) for j in range(n)] for i in range(n)]
    for i in range(n - 1):
        c[i][n - 1] = c[i][n - 1] % 1
    return c


def key(m):
    return tuple(tuple(r) for r in m)


def close(gens, n):
    ident = [[F(int(i == j)) for j in range(n)] for i in range(n)]
    ops = [ident]
    seen = {key(ident)}
    for g in gens:
        g = [r[:] for r in g]
        for i in range(n - 1):
            g[i][n - 1] %= 1
        if key(g) not in seen:
            seen.add(key(g))
            ops.append(g)
    grown = True
    while grown:
        grown = False
        for a in list(ops):
            for b in list(ops):
                p = mul(a, b)
                if key(p) not in seen:
                    seen.add(key(p))
                    ops.append(p)
                    grown = True
    return ops


def ints_of_matrix(m, raw_translation=None):
    """Column by column, row index fastest, with the common denominator last."""
    n = len(m)
    if raw_translation is not None:
        m = [r[:] for r in m]
        for i in range(n - 1):
            m[i][n - 1] = raw_translation[i]
    den = 1
    for r in m:
        for v in r:
            den = den * v.denominator // __import__("math").gcd(den, v.denominator)
    vals = []
    for j in range(n):
        for i in range(n):
            vals.append(int(m[i][j] * den) if not (i == n - 1 and j == n - 1) else den)
    return vals


# Classes: (d, number, space group, stars, label short, label, centring vectors as fractions)
CLASSES = [
    (1, 1, 2, [1], "1.1", "P-1(abg)", []),
    (1, 2, 47, [1], "47.1", "Pmmm(00g)", []),
    (1, 3, 65, [1], "65.1", "Cmmm(00g)", [[F(1, 2), F(1, 2), 0, 0]]),
    (2, 4, 2, [2], "2.2", "P-1(a1b1g1)(a2b2g2)", []),
    (3, 5, 2, [3], "2.3", "P-1(a1b1g1)(a2b2g2)(a3b3g3)", []),
]

# Groups: (class index, number label, symbol, generators, the translation of the first
# generator as written in the file (unreduced) or None, number of conditions)
GROUPS = [
    (1, "2.1.1.1", "P-1(abg)0", ["-x1,-x2,-x3,-x4"], None, 0),
    (2, "47.1.9.1", "Pmmm(00g)000", ["-x1,-x2,x3,x4", "-x1,x2,-x3,-x4", "-x1,-x2,-x3,-x4"], None, 1),
    (2, "47.1.9.3", "Pmmm(00g)s00", ["-x1,x2,x3,x4+1/2", "x1,-x2,x3,x4", "-x1,-x2,-x3,-x4"], None, 0),
    (3, "65.1.10.1", "Cmmm(00g)000", ["-x1,-x2,x3,x4", "-x1,x2,-x3,-x4", "-x1,-x2,-x3,-x4"], None, 0),
    # The inversion written with the translation (1/2, -1/2, 0, 0): away from the origin.
    (1, "2.1.1.2", "P-1(abg)0", ["-x1+1/2,-x2+1/2,-x3,-x4"], [F(1, 2), F(-1, 2), 0, 0], 0),
    # The same group as Cmmm(00g)000 with its inversion written through the centring.
    (3, "65.1.10.2", "Cmmm(00g)000", ["-x1,-x2,x3,x4", "-x1,x2,-x3,-x4", "-x1+1/2,-x2+1/2,-x3,-x4"], None, 0),
    (4, "2.2.1.1", "P-1(a1b1g1)(a2b2g2)0", ["-x1,-x2,-x3,-x4,-x5"], None, 0),
    (5, "2.3.1.1", "P-1(a1b1g1)(a2b2g2)(a3b3g3)0", ["-x1,-x2,-x3,-x4,-x5,-x6"], None, 0),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    lines = ["# Superspace-group database in the format of ssg_datafile.txt",
             "# (a few groups written from their generators for the tests)",
             "#"]
    lines.append(f"{len(CLASSES)}")
    class_pos, group_pos = [], []
    for c, (d, number, sg, stars, nlabel, label, cent) in enumerate(CLASSES, start=1):
        class_pos.append(len(lines) + 1)
        lines.append(" ".join(str(v) for v in [c, d, number, sg, len(stars)] + stars))
        lines.append(f'"{nlabel}" "{label}"')
        q = []
        for k in range(d):
            for j in range(3):
                for i in range(3):
                    q.append(int(i == j) * (k + 1))
        lines.append(" ".join(str(v) for v in q))
        vecs = [[F(0)] * (d + 3)] + [v + [F(0)] * (d + 3 - len(v)) for v in cent]
        lines.append(str(len(vecs)))
        row = []
        for v in vecs:
            den = 1
            for x in v:
                den = max(den, F(x).denominator)
            row += [int(F(x) * den) for x in v] + [den]
        lines.append(" ".join(str(x) for x in row))
    lines.append(f"{len(GROUPS)}")
    gens_out = []
    for g, (c, nlabel, symbol, gens, raw, ncond) in enumerate(GROUPS, start=1):
        d = CLASSES[c - 1][0]
        n = d + 4
        ops = close([parse(s, n) for s in gens], n)
        group_pos.append(len(lines) + 1)
        lines.append(f"{g} {1000 + g} {c} {CLASSES[c - 1][2]}")
        lines.append(f'"{nlabel}" "{symbol}"')
        lines.append(str(len(ops)))
        vals = []
        for m in ops:
            t = None
            if raw is not None:
                target = parse(gens[0], n)
                if key(m) == key([[x % 1 if (j == n - 1 and i < n - 1) else x for j, x in enumerate(r)]
                                  for i, r in enumerate(target)]):
                    t = [F(x) for x in raw] + [F(0)] * (n - 1 - len(raw))
            vals += ints_of_matrix(m, t)
        # Operators over several lines, ten integers to a line.
        for k in range(0, len(vals), 10):
            lines.append(" ".join(str(v) for v in vals[k:k + 10]))
        lines.append(str(ncond))
        if ncond:
            cond = []
            for k in range(ncond):
                cond += [int(i == j) for j in range(d + 3) for i in range(d + 3)]
                cond += [0] * (d + 3) + [2]
            lines.append(" ".join(str(v) for v in cond))
        cent = CLASSES[c - 1][6]
        extra = [",".join(f"x{i + 1}" + (f"+{v}" if v else "") for i, v in
                          enumerate(cv + [F(0)] * (d + 3 - len(cv)))) for cv in cent]
        gens_out.append(f"{g};" + ";".join(gens + extra))
    with open(os.path.join(OUT, "ssg_datafile.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(OUT, "class+group_pos.txt"), "w") as f:
        f.write("Positions of the Bravais classes\n")
        f.write("\n".join(str(p) for p in class_pos) + "\n")
        f.write("Positions of the superspace groups\n")
        f.write("\n".join(str(p) for p in group_pos) + "\n")
    with open(os.path.join(OUT, "ssg_generators.txt"), "w") as f:
        f.write("# number;generators (with the centrings of the class) of each group of ssg_datafile.txt\n")
        f.write("\n".join(gens_out) + "\n")
    # The parent space groups, each operator as its 3x3 rotation (row by row)
    # and translation in [0, 1), as cctbx gives them.
    with open(os.path.join(OUT, "parent_groups_cctbx.txt"), "w") as f:
        f.write("# space-group number; operators (r11 .. r33 t1 t2 t3) of cctbx, separated by ;\n")
        for sg in sorted({cl[2] for cl in CLASSES}):
            grp = sgtbx.space_group_info(sg).group()
            texts = []
            for op in grp.all_ops():
                r = [int(v) for v in op.r().as_double()]
                t = [F(x).limit_denominator(12) % 1 for x in op.t().as_double()]
                texts.append(" ".join(str(v) for v in list(r) + [str(x) for x in t]))
            f.write(f"{sg};" + ";".join(sorted(texts)) + "\n")


if __name__ == "__main__":
    sys.exit(main())
