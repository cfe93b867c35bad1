"""Fixture of the order of the operators of every Hall symbol of the
settings table:

  tests/fixtures/crystallographic_symmetry/hall_operator_order.txt

The order of the reduced operator set is part of what the library promises
(reports, refinement codes and Wyckoff positions count on it), and a library
that compares groups as sets cannot check it.  This script builds the reduced
set of each Hall symbol (Hall, Acta Cryst. A37, 517 (1981)) by the table
closure that the library uses, written anew here in plain Python with exact
integer translations in twelfths:

  - the centre: a leading "-", or a final "-1" whose translation letters put
    the inversion off the origin;
  - the generators in symbol order, each with its default axis, translation
    letters or screw subscript, and the change of origin (I|v) G (I|-v);
  - the table: the identity, the generators, then the new powers of each
    generator, then passes of products T(j) T(i), j <= i up to the count at
    the start of the pass, a product being known when an entry has its
    rotation and a translation equal to it or differing by a centring
    translation; translations are reduced by the lattice rule of each
    centring type, and a power that the reduction takes to zero is dropped.

The Hall symbols are read from the committed settings table
(library/symmetry/KRSL_Symmetry_Tables_Data_Settings.cpp), in row order.

Python 3.11, no packages.
  /usr/bin/python3 tools/gen_hall_operator_order.py           writes the fixture
  /usr/bin/python3 tools/gen_hall_operator_order.py --check   compares only
"""
import os
import sys
from fractions import Fraction

import krsl_tables as kt

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'crystallographic_symmetry', 'hall_operator_order.txt')

HEADER = """\
# The reduced operator set of the Hall symbol of every row of the settings
# table, in the order of the table closure (tools/gen_hall_operator_order.py).
# One line per row:
#   <row>|<Hall symbol>|<centring code 0 1 2> <lattice number 1..7>|<op>;<op>;...
"""


def mat(s):
    rows = []
    for part in s.split(','):
        r = [0, 0, 0]
        sign = 1
        for ch in part:
            if ch == '-':
                sign = -1
            elif ch == '+':
                sign = 1
            elif ch in 'xyz':
                r['xyz'.index(ch)] = sign
                sign = 1
        rows.append(r)
    return rows


ROT = {
    (1, 1): mat('x,y,z'), (1, 2): mat('x,y,z'), (1, 3): mat('x,y,z'),
    (2, 1): mat('x,-y,-z'), (2, 2): mat('-x,y,-z'), (2, 3): mat('-x,-y,z'),
    (3, 1): mat('x,-z,y-z'), (3, 2): mat('-x+z,y,-x'), (3, 3): mat('-y,x-y,z'),
    (4, 1): mat('x,-z,y'), (4, 2): mat('z,y,-x'), (4, 3): mat('-y,x,z'),
    (6, 1): mat('x,y-z,y'), (6, 2): mat('z,y,-x+z'), (6, 3): mat('x-y,x,z'),
}
# Face-diagonal two-fold axes by the axis of the first generator.
APOSTROPHE = {'X': mat('-x,-z,-y'), 'Y': mat('-z,-y,-x'), 'Z': mat('-y,-x,-z'), '*': mat('-y,-x,-z')}
QUOTE = {'X': mat('-x,z,y'), 'Y': mat('z,-y,x'), 'Z': mat('y,x,-z')}
LETTERS = {'A': (6, 0, 0), 'B': (0, 6, 0), 'C': (0, 0, 6), 'N': (6, 6, 6),
           'U': (3, 0, 0), 'V': (0, 3, 0), 'W': (0, 0, 3), 'D': (3, 3, 3)}
CENTRING = {1: [], 2: [(0, 6, 6)], 3: [(6, 0, 6)], 4: [(6, 6, 0)], 5: [(6, 6, 6)],
            6: [(8, 4, 4), (4, 8, 8)], 7: [(0, 6, 6), (6, 0, 6), (6, 6, 0)]}


def mm(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def mv(a, v):
    return [sum(a[i][k] * v[k] for k in range(3)) for i in range(3)]


def product(a, b):
    (ra, ta), (rb, tb) = a, b
    return (mm(ra, rb), [(x + y) % 12 for x, y in zip(mv(ra, tb), ta)])


def det(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


def order(m):
    t = m[0][0] + m[1][1] + m[2][2]
    kind = {(3, 1): 1, (2, 1): 6, (1, 1): 4, (1, -1): 2, (0, 1): 3, (0, -1): 6, (-1, 1): 2, (-1, -1): 4,
            (-2, -1): 6, (-3, -1): 2}
    return kind[(t, det(m))]


def reduce(lattice, t):
    """The lattice rule of each centring type; (t, whether it changed t)."""
    x, y, z = t
    if lattice == 2 and y >= 6 and z >= 6:
        return [x, y - 6, z - 6], True
    if lattice == 3 and x >= 6 and z >= 6:
        return [x - 6, y, z - 6], True
    if lattice == 4 and x >= 6 and y >= 6:
        return [x - 6, y - 6, z], True
    if lattice == 5 and x >= 6 and y >= 6 and z >= 6:
        return [x - 6, y - 6, z - 6], True
    if lattice == 6:
        if x < 8 and x >= 4 and y >= 8 and z >= 8:
            return [x - 4, y - 8, z - 8], True
        if x >= 8 and y >= 4 and z >= 4:
            return [x - 8, y - 4, z - 4], True
    if lattice == 7:
        if y < 6 and x >= 6 and z >= 6:
            return [x - 6, y, z - 6], True
        if y >= 6 and z < 6 and x >= 6:
            return [x - 6, y - 6, z], True
        if y >= 6 and z >= 6:
            return [x, y - 6, z - 6], True
    return list(t), False


def dropped(lattice, t):
    if lattice == 2:
        return t[1] == 0 and t[2] == 0
    if lattice == 3:
        return t[0] == 0 and t[2] == 0
    if lattice == 4:
        return t[0] == 0 and t[1] == 0
    return t == [0, 0, 0]


def reduced_set(symbol):
    s = symbol.strip().upper()
    length = len(s)
    code = 1
    if s[0] == '-':
        code, lp = 2, 1
    else:
        lp = 0
        paren = s.find('(')
        k = (s[:paren] if paren >= 0 else s).rfind('-1')
        if k >= 0:
            total = [0, 0, 0]
            for ch in s[k + 2:]:
                if ch in LETTERS:
                    total = [a + b for a, b in zip(total, LETTERS[ch])]
            if any(x % 12 for x in total):
                code, length = 0, k - 1
            else:
                code = 2
    lattice = 'PABCIRF'.index(s[lp]) + 1
    gens, kinds = [], []
    first_axis = first_kind = None
    start = lp + 2
    while start < length:
        end = start
        while end < length and s[end] != ' ':
            end += 1
        token = s[start:end]
        if token.startswith('('):
            v, sign = [], 1
            for ch in s[start + 1:length - 1]:
                if ch == ' ':
                    continue
                if ch == '-':
                    sign = -1
                    continue
                v.append(sign * int(ch) if ch in '12345' else 0)
                sign = 1
            v = (v + [0, 0, 0])[:3]
            gens = [(m, [(t[i] + v[i] - mv(m, v)[i]) % 12 for i in range(3)]) for m, t in gens]
            break
        minus = token.startswith('-')
        body = token[1:] if minus else token
        kind = int(body[0])
        place = len(gens) + 1
        if place == 1:
            default = 'Z'
        elif place == 2:
            default = "'" if kind == 2 and first_kind in (3, 6) else 'X'
        else:
            default = '*' if place == 3 and kind == 3 else 'X'
        axis, t = None, [0, 0, 0]
        for ch in body[1:]:
            if ch in 'XYZ\'"*':
                axis = ch
            elif ch in LETTERS:
                t = [a + b for a, b in zip(t, LETTERS[ch])]
            elif ch in '12345':
                t = [0, 0, 0]
                t['XYZ'.index(axis or default)] = 2 * int(ch) if kind == 6 else 12 * int(ch) // kind
        axis = axis or default
        if axis in 'XYZ':
            m = ROT[(kind, 'XYZ'.index(axis) + 1)]
        elif kind == 2:
            m = (APOSTROPHE if axis == "'" else QUOTE)[first_axis]
        else:
            m = mat('z,x,y')
        if minus:
            m = [[-x for x in r] for r in m]
        if place == 1:
            first_axis, first_kind = axis, kind
        gens.append((m, [x % 12 for x in t]))
        kinds.append(kind)
        start = end + 1
    table = [(mat('x,y,z'), [0, 0, 0])]
    # A symbol of one generator of kind 1 (P 1, -P 1, P -1) keeps the identity alone.
    if kinds != [1]:
        table += gens
    for g in table[1:len(gens) + 1]:
        p = g
        for k in range(1, order(g[0])):
            if k > 1:
                p = product(p, g)
            if any(p[0] == e[0] and p[1] == e[1] for e in table):
                continue
            t, changed = reduce(lattice, p[1])
            if changed and dropped(lattice, t):
                continue
            table.append((p[0], t))
    while len(table) > 1:
        n0, added = len(table), False
        for j in range(n0):
            for i in range(j, n0):
                r, t = product(table[j], table[i])
                t, _ = reduce(lattice, t)
                known = any(e[0] == r and (e[1] == t or tuple((a - b) % 12 for a, b in zip(t, e[1])) in CENTRING[lattice])
                            for e in table)
                if not known:
                    table.append((r, t))
                    added = True
        if not added:
            break
    return code, lattice, table


def text(m, t):
    parts = []
    for i in range(3):
        c = ''
        for j in range(3):
            if m[i][j] == 1:
                c += '+' + 'xyz'[j]
            elif m[i][j] == -1:
                c += '-' + 'xyz'[j]
        if t[i]:
            f = Fraction(t[i], 12)
            c += '+%d/%d' % (f.numerator, f.denominator) if f.denominator > 1 else '+%d' % f.numerator
        parts.append(c[1:] if c.startswith('+') else c)
    return ','.join(parts)


def order_text(rows):
    out = [HEADER]
    for row, r in enumerate(rows, start=1):
        hall = r[2]
        code, lattice, table = reduced_set(hall)
        out.append("%d|%s|%d %d|%s\n" % (row, hall, code, lattice, ";".join(text(m, t) for m, t in table)))
    return "".join(out)


def main():
    args = kt.main_args(__doc__)
    rows = kt.settings_rows()
    assert len(rows) == 612, len(rows)
    sys.exit(0 if kt.emit(OUT, order_text(rows), args.check) else 1)


if __name__ == '__main__':
    main()
