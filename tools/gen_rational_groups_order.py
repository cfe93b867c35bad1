"""Fixture of the canonical operator order of krsl_rational_groups, from a
construction written anew in plain Python (exact fractions, no package):

  tests/fixtures/rational_groups/canonical_order.txt
      for every generator list: the operators of the group in the order
      the constructor leaves them, written as symbols, with the reduced
      count, the centring code and centre, the centring translations and
      anti-translations in the order found, the anti-centre, the magnetic
      type and the list of retained generators

The construction follows the algorithm of the constructors step by step: the
generators are split at ";" and completed with a time inversion when one
of them carries one; blank symbols, the identity, pure lattice
translations and repeats are dropped; the closure forms, pass after pass,
the products op(i) op(j) (i outer, j inner) of the elements known at the
start of the pass that were not formed before, appending each new product
(translations brought into [0, 1) through the double-precision remainder
and its continued fraction, denominators up to 999); the ordering then
sorts proper operators first, finds the centrings and the inversion of
smallest translation, marks the coset products, and rebuilds the list as
the reduced set, its inversion images, one block per centring and, in a
grey group, the primed copy.  Nothing of the library's code is used.

The lists: the 230 generator lists of the committed settings table
(library/symmetry/KRSL_Symmetry_Tables_Data_Generators.cpp), the six lists
moved off their centre of tests/fixtures/rational_groups/closure_cctbx.txt,
and a list of magnetic and superspace generators written below.

Python 3.11 (/usr/bin/python3), numpy (single-precision sizes).
Run from anywhere:
  /usr/bin/python3 tools/gen_rational_groups_order.py           writes the fixture
  /usr/bin/python3 tools/gen_rational_groups_order.py --check   compares only
"""
import math
import os
import re
from fractions import Fraction

import numpy as np

import krsl_tables as kt

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'rational_groups', 'canonical_order.txt')
GENERATORS = os.path.join(kt.ROOT, 'library', 'symmetry', 'KRSL_Symmetry_Tables_Data_Generators.cpp')
CCTBX = os.path.join(kt.ROOT, 'tests', 'fixtures', 'rational_groups', 'closure_cctbx.txt')

# Magnetic groups of the four types and superspace groups.
EXTRA = [
    ('P -1 1\'', '-x,-y,-z;x,y,z,-1'),
    ('P 2\'/m\'', '-x,y,-z,-1;-x,-y,-z'),
    ('P -1\'', 'x,y,z;-x,-y,-z,-1'),
    ('P_a -1', '-x,-y,-z;x+1/2,y,z,-1'),
    ('C 2/m 1\'', 'x+1/2,y+1/2,z;-x,y,-z;-x,-y,-z;x,y,z,-1'),
    ('P 4/m\'m\'m', '-y,x,z;-x,y,-z,-1;-x,-y,-z,-1'),
    ('I 4\'/m', 'x+1/2,y+1/2,z+1/2;-y,x,z,-1;-x,-y,-z'),
    ('P_c 4/mcc', '-y,x,z;-x,y,-z+1/2;-x,-y,-z;x,y,z+1/2,-1'),
    ('F m\'-3\'m', 'x,y+1/2,z+1/2;x+1/2,y,z+1/2;-x,-y,z;-x,y,-z;z,x,y;y,x,-z,-1;-x,-y,-z,-1'),
    ('P 6_3\'/m\'m\'c', '-y,x-y,z;-x,-y,z+1/2,-1;y,x,-z;-x,-y,-z,-1'),
    ('P -3 1\'', '-y,x-y,z;-x,-y,-z;x,y,z,-1'),
    ('C_c 2/c', 'x+1/2,y+1/2,z;-x,y,-z+1/2;-x,-y,-z;x,y,z+1/2,-1'),
    ('P b\'c\'a (off its centre)', '-x+1/2,-y,z+1/2;-x,y+1/2,-z+1/2,-1;-x+1/6,-y+1/2,-z'),
    ('C 2/m (0 b 0) s0', 'x1+1/2,x2+1/2,x3,x4;-x1,x2,-x3,x4+1/2;-x1,-x2,-x3,-x4'),
    ('P 6 (0 0 g)', 'x1-x2,x1,x3,x4+1/6'),
    ('P m m m (a 0 0) 0s0', '-x1,x2,x3,-x4;x1,-x2,x3,x4+1/2;x1,x2,-x3,x4;-x1,-x2,-x3,-x4'),
    ('P -1 1\' (3+1)', '-x1,-x2,-x3,-x4;x1,x2,x3,x4+1/2,-1'),
    ('P 2\'/m (3+2)', '-x1,x2,-x3,-x4,-x5,-1;x1,x2,x3,x5,x4;-x1,-x2,-x3,-x4,-x5'),
]

MAXIMUM_DENOMINATOR = 999
XYZ = 'xyztuvwpqr'


# ---- symbols -------------------------------------------------------------------------

def is_integer_text(s):
    return re.fullmatch(r'\s*[+-]?\d+\s*', s) is not None


def dimension(symbol):
    """Components plus one; a last component that is an integer alone is
    the time inversion."""
    parts = symbol.split(',')
    # The lists of the fixture have no last component that begins with an
    # integer and goes on ('1/2-z'), the one case where readings differ.
    assert is_integer_text(parts[-1]) or not re.match(r'\s*[+-]?\d', parts[-1]), symbol
    return len(parts) + (0 if len(parts) > 1 and is_integer_text(parts[-1]) else 1)


def letters(symbol, n):
    return ['x%d' % (j + 1) for j in range(n)] if 'x2' in symbol else list(XYZ[:n])


def read_symbol(symbol, d):
    """The d x d augmented matrix (rows of Fractions) and the time inversion."""
    work = symbol.replace(' ', '')
    comps = work.split(',')
    n = d - 1
    assert len(comps) in (n, n + 1), symbol
    time_inv = int(comps[n]) if len(comps) == n + 1 else 1
    assert time_inv in (1, -1), symbol
    names = letters(work, n)
    m = [[Fraction(0)] * d for _ in range(d)]
    m[n][n] = Fraction(1)
    for i, comp in enumerate(comps[:n]):
        for term in re.findall(r'[+-]?[^+-]+', comp):
            col = None
            # The letter of the term: x10 before x1.
            for j in sorted(range(n), key=lambda j: -len(names[j])):
                k = term.find(names[j])
                if k >= 0 and not (names[j] == 'x1' and term[k + 2:k + 3].isdigit()):
                    col = j
                    coef = term[:k] + term[k + len(names[j]):]
                    break
            if col is None:
                m[i][n] = Fraction(term)
            else:
                if coef in ('', '+', '-'):
                    coef += '1'
                elif coef.startswith(('/', '+/', '-/')):
                    coef = coef.replace('/', '1/', 1)
                m[i][col] = Fraction(coef)
    for i in range(n):
        m[i][n] -= math.floor(m[i][n])
    return m, time_inv


def frac_text(f):
    return str(f.numerator) if f.denominator == 1 else '%d/%d' % (f.numerator, f.denominator)


def write_symbol(m, time_inv, style='xyz'):
    d = len(m)
    n = d - 1
    names = ['x%d' % (j + 1) for j in range(n)] if style == 'x1x2x3' else list(XYZ[:n])
    comps = []
    for i in range(n):
        s = ''
        for j in range(n):
            e = m[i][j]
            if e == 1:
                s += '+' + names[j]
            elif e == -1:
                s += '-' + names[j]
            elif e != 0:
                if e.denominator != 1:
                    num = e.numerator
                    t = (names[j] if num == 1 else '-' + names[j] if num == -1 else str(num) + names[j]) + \
                        '/' + str(e.denominator)
                else:
                    t = str(e.numerator) + names[j]
                s += ('+' if e > 0 else '') + t
        t = m[i][n]
        if t != 0:
            s += ('' if t < 0 else '+') + frac_text(t)
        comps.append(s[1:] if s.startswith('+') else s)
    return ','.join(comps) + ',%d' % time_inv


# ---- operators -----------------------------------------------------------------------

def continued_fraction(x, dmax=MAXIMUM_DENOMINATOR, tol=1e-8):
    s = -1 if x < 0 else 1
    x = abs(x)
    p1, p0, q1, q0 = 1, 0, 0, 1
    while True:
        k = int(x)
        if q1 * k + q0 > dmax:
            break
        p1, p0 = p1 * k + p0, p1
        q1, q0 = q1 * k + q0, q1
        x = x - k
        if abs(x) < tol:
            break
        x = 1.0 / x
    return Fraction(s * p1, q1)


class Op:
    def __init__(self, m, time_inv=1, dt=1):
        self.m = m
        self.time_inv = time_inv
        self.dt = dt

    def key(self):
        return (self.time_inv, tuple(tuple(r) for r in self.m))

    def __eq__(self, other):
        return self.key() == other.key()


def identity(d, time_inv=1):
    return Op([[Fraction(int(i == j)) for j in range(d)] for i in range(d)], time_inv)


def multiply(a, b):
    d = len(a.m)
    c = [[sum((a.m[i][k] * b.m[k][j] for k in range(d)), Fraction(0)) for j in range(d)] for i in range(d)]
    for i in range(d - 1):
        x = c[i][d - 1]
        t = continued_fraction(math.fmod(x.numerator / x.denominator, 1.0))
        while t < 0:
            t += 1
        c[i][d - 1] = t
    return Op(c, a.time_inv * b.time_inv, a.dt * b.dt)


def det(m):
    m = [row[:] for row in m]
    n = len(m)
    r = Fraction(1)
    for k in range(n):
        p = next((i for i in range(k, n) if m[i][k] != 0), None)
        if p is None:
            return Fraction(0)
        if p != k:
            m[k], m[p] = m[p], m[k]
            r = -r
        r *= m[k][k]
        for i in range(k + 1, n):
            q = m[i][k] / m[k][k]
            m[i] = [m[i][j] - q * m[k][j] for j in range(n)]
    return r


# ---- construction ----------------------------------------------------------------------

def split_generators(text):
    pieces = text.split(';')
    if len(pieces) > 1 and pieces[-1].strip() == '':
        pieces = pieces[:-1]
    pieces = [p.rstrip() for p in pieces]
    d = dimension(pieces[0])
    if any(p.count(',') >= d - 1 for p in pieces):
        pieces = [p + ',1' if p.strip() and p.count(',') < d - 1 else p for p in pieces]
    return pieces


def closure(ops):
    ngen = len(ops)
    for g in ops:
        g.dt = round(det([row[:3] for row in g.m[:3]]))
    done = set((i, j) for i in range(ngen) for j in range(ngen) if i == 0 or j == 0)
    nt = ngen
    # The elements known, for the search of a product among them (the
    # first equal one: the list holds distinct elements).
    known = {}
    for k, g in enumerate(ops):
        known.setdefault(g.key(), k)
    while True:
        m = nt
        for i in range(m):
            for j in range(m):
                if (i, j) in done:
                    continue
                p = multiply(ops[i], ops[j])
                done.add((i, j))
                if p.key() not in known:
                    known[p.key()] = nt
                    ops.append(p)
                    nt += 1
                    done.update((0, nt - 1), (nt - 1, 0))
        if nt == m:
            return ops


def reorder(ops):
    n = len(ops)
    d = len(ops[0].m)
    nc = d - 1
    ident = [[Fraction(int(i == j)) for j in range(nc)] for i in range(nc)]
    minus = [[-x for x in row] for row in ident]
    rot = lambda op: [row[:nc] for row in op.m[:nc]]
    trans = lambda op: [op.m[k][nc] for k in range(nc)]
    primed = identity(d, -1)
    out = dict(mag_type=1, centred=1, anticentred=1, centre=None, anticentre=None)
    if any(op.dt < 0 for op in ops):
        ops = [op for op in ops if op.dt >= 0] + [op for op in ops if op.dt < 0]
    size = [float(np.float32(np.float32(sum(abs(t) for t in trans(op)).numerator) /
                             np.float32(sum(abs(t) for t in trans(op)).denominator))) for op in ops]
    marked = [False] * n
    if n >= 2 and any(ops[k] == primed for k in range(1, n)):
        out['mag_type'] = 2
        for k in range(1, n):
            if ops[k].time_inv == -1:
                marked[k] = True
    centrings, inversion, smallest = [], None, 1.0e8
    for k in range(1, n):
        if marked[k]:
            continue
        if rot(ops[k]) == ident and ops[k].time_inv == 1:
            centrings.append(ops[k])
            marked[k] = True
        elif rot(ops[k]) == minus and ops[k].time_inv == 1:
            marked[k] = True
            if size[k] < smallest:
                smallest = size[k]
                inversion = ops[k]
    if inversion is not None:
        out['centre'] = [t / 2 for t in trans(inversion)]
        out['centred'] = 2 if smallest < 0.001 else 0

    def mark(after, p):
        for j in range(after + 1, n):
            if not marked[j] and ops[j] == p:
                marked[j] = True

    for k in range(1, n - 1):
        if marked[k]:
            continue
        if centrings:
            for c in centrings:
                if inversion is not None:
                    mark(k, multiply(inversion, ops[k]))
                lk = multiply(c, ops[k])
                mark(k, lk)
                if inversion is not None:
                    mark(k, multiply(inversion, lk))
        elif inversion is not None:
            mark(k, multiply(inversion, ops[k]))
    anti = []
    if n >= 2 and out['mag_type'] != 2:
        anti = [op for op in ops[1:] if rot(op) == ident and op.time_inv == -1]
    if not anti and out['mag_type'] != 2 and any(op.time_inv == -1 for op in ops):
        out['mag_type'] = 3
    out['lat'] = [trans(c) for c in centrings]
    out['alat'] = [trans(a) for a in anti]
    if anti:
        out['mag_type'] = 4
        ops = [op for op in ops if op.time_inv == 1] + [op for op in ops if op.time_inv != 1]
        out['numops'] = n
        for k in range(1, n):
            if rot(ops[k]) in (ident, minus):
                out['numops'] = k
                break
        return ops, out
    reduced = [ops[k] for k in range(n) if not marked[k]]
    out['numops'] = len(reduced)
    factor = 2 if out['centred'] != 1 else 1
    expected = len(reduced) * (len(centrings) + 1) * factor * (2 if out['mag_type'] == 2 else 1)
    assert expected == n, expected
    full = list(reduced)
    if inversion is not None:
        full += [multiply(inversion, r) for r in reduced]
    before = list(full)
    for c in centrings:
        full += [multiply(c, r) for r in before]
    if out['mag_type'] == 2:
        full += [multiply(primed, r) for r in list(full)]
    for op in full:
        if rot(op) == minus and op.time_inv == -1:
            out['anticentre'] = [t / 2 for t in trans(op)]
            s = sum(abs(t) for t in trans(op))
            out['anticentred'] = 2 if float(np.float32(np.float32(s.numerator) / np.float32(s.denominator))) < 0.001 else 0
            break
    return full, out


def construct(text):
    gens = split_generators(text)
    d = None
    kept, kept_ops = [], []
    for g in gens:
        if g.strip() == '':
            continue
        d = d or dimension(g)
        assert dimension(g) == d and d >= 4, g
        m, tinv = read_symbol(g, d)
        op = Op(m, tinv)
        if op == identity(d):
            continue
        if any(op == o for o in kept_ops):
            continue
        kept.append(g.rstrip())
        kept_ops.append(op)
    if not kept:
        kept = [gens[0].rstrip()]
        kept_ops = []
    ops = [identity(d)] + [Op([r[:] for r in o.m], o.time_inv) for o in kept_ops]
    ops = closure(ops)
    ops, out = reorder(ops)
    out['generators'] = ';'.join(kept)
    return d, ops, out


def vec_text(v):
    return ' '.join(frac_text(x) for x in v)


def block(name, text):
    d, ops, out = construct(text)
    style = 'x1x2x3' if d > 4 else 'xyz'
    lines = ['group %s|%s' % (name, text),
             'info %d %d %d %d %d %d %d %d' % (d, len(ops), out['numops'], out['centred'], out['anticentred'],
                                               out['mag_type'], len(out['lat']), len(out['alat'])),
             'generators ' + out['generators']]
    if out['centre'] is not None:
        lines.append('centre ' + vec_text(out['centre']))
    if out['anticentre'] is not None:
        lines.append('anticentre ' + vec_text(out['anticentre']))
    lines += ['ltr ' + vec_text(t) for t in out['lat']]
    lines += ['altr ' + vec_text(t) for t in out['alat']]
    lines += ['op ' + write_symbol(op.m, op.time_inv, style) for op in ops]
    return lines


HEADER = """\
# The canonical order of the operators of groups closed from generators,
# from a construction written anew in plain Python
# (tools/gen_rational_groups_order.py).  One block per generator list:
#   group <name>|<generators as given to the constructor>
#   info <d> <multip> <numops> <centred> <anticentred> <mag_type> <num_lat> <num_alat>
#   generators <the retained generators joined by ";">
#   centre <coordinates>        when there is an inversion centre
#   anticentre <coordinates>    when there is an anti-centre
#   ltr <translation>           each centring translation, in the order found
#   altr <translation>          each anti-translation, in the order found
#   op <symbol>                 every operator, in order ("xyz" style; "x1x2x3"
#                               from four coordinates on)
"""


def main():
    check = kt.main_args(__doc__).check
    _, rows = kt.table_rows(GENERATORS, 'generator_rows')
    rows = [r for r, _ in rows]
    assert len(rows) == 230
    lists = [('%d %s' % (k, sym), gens) for k, (sym, gens) in enumerate(rows, start=1)]
    moved = [line.split('|') for line in open(CCTBX) if line.startswith('group ')][230:]
    lists += [('%s %s moved' % (g[0][6:], g[1]), g[2].rstrip('\n')) for g in moved]
    lists += EXTRA
    lines = [HEADER.rstrip('\n')]
    for name, text in lists:
        lines += block(name, text)
    kt.emit(OUT, '\n'.join(lines) + '\n', check)


if __name__ == '__main__':
    main()
