"""Fixture of the microstructure tests of quelmark (qm_micro_structure), from
the rotations of each Laue group as cctbx.sgtbx gives them:

  tests/fixtures/micro_structure/laue_invariants_cctbx.txt

For every Laue class of the strain, size and shift models (the class index
of the models, 1 to 14, and -2 for 2/m with the two-fold axis along c):

  - Stephens' table of the quartic anisotropic-strain terms S_HKL,
    P. W. Stephens, J. Appl. Cryst. 32, 281-289 (1999), Table 1, written
    below from the paper, row by row, as the linear relations it prints
    between the fifteen S_HKL; each row is checked here by deriving it: the
    space of quartic forms in h, k, l invariant under the group (the image
    of the group average, computed exactly in rational numbers) must be
    spanned by the row's forms, which must be invariant and independent.
    Trigonal classes are written on hexagonal axes (the axes of the models;
    for the rhombohedral lattices also the rows on rhombohedral axes, as the
    paper gives them, are checked);
  - the same for the quadratic forms (the metric-like terms of the
    hkl-dependent shifts), derived here;
  - the rotations of the group on fractional coordinates, and as Cartesian
    matrices in the frame of the models (x along a, z along c*) for a cell
    of the class, to check that the harmonic terms of the scattering
    direction are invariant and that equivalent reflections get equal terms.

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_strain_invariants_cctbx.py           writes the fixture
  /usr/bin/python3 tools/gen_strain_invariants_cctbx.py --check   compares only
"""
import os
import sys
from fractions import Fraction
from itertools import product

from cctbx import sgtbx, uctbx

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, 'tests', 'fixtures', 'micro_structure', 'laue_invariants_cctbx.txt')

# The fifteen quartic monomials in Stephens' order of the S_HKL (exponents of
# h, k, l), and the six quadratic ones in the order of the shift terms.
QUARTIC = ['400', '040', '004', '220', '202', '022', '211', '121', '112',
           '310', '301', '130', '103', '013', '031']
QUADRATIC = ['200', '020', '002', '011', '101', '110']

# The classes of the models: index, a space group of the class in the
# setting of the models, a cell of it.
CLASSES = [
    (1, '-1', 'P -1', (5.1, 6.2, 7.3, 81.0, 95.0, 103.0)),
    (2, '2/m (b)', 'P 1 2/m 1', (5.1, 6.2, 7.3, 90.0, 104.0, 90.0)),
    (-2, '2/m (c)', 'P 1 1 2/m', (5.1, 6.2, 7.3, 90.0, 90.0, 104.0)),
    (3, 'mmm', 'P m m m', (5.1, 6.2, 7.3, 90.0, 90.0, 90.0)),
    (4, '4/m', 'P 4/m', (5.1, 5.1, 7.3, 90.0, 90.0, 90.0)),
    (5, '4/mmm', 'P 4/m m m', (5.1, 5.1, 7.3, 90.0, 90.0, 90.0)),
    (6, '-3 R', 'R -3 :H', (5.1, 5.1, 7.3, 90.0, 90.0, 120.0)),
    (7, '-3m R', 'R -3 m :H', (5.1, 5.1, 7.3, 90.0, 90.0, 120.0)),
    (8, '-3', 'P -3', (5.1, 5.1, 7.3, 90.0, 90.0, 120.0)),
    (9, '-3m1', 'P -3 m 1', (5.1, 5.1, 7.3, 90.0, 90.0, 120.0)),
    (10, '-31m', 'P -3 1 m', (5.1, 5.1, 7.3, 90.0, 90.0, 120.0)),
    (11, '6/m', 'P 6/m', (5.1, 5.1, 7.3, 90.0, 90.0, 120.0)),
    (12, '6/mmm', 'P 6/m m m', (5.1, 5.1, 7.3, 90.0, 90.0, 120.0)),
    (13, 'm-3', 'P m -3', (5.1, 5.1, 5.1, 90.0, 90.0, 90.0)),
    (14, 'm-3m', 'P m -3 m', (5.1, 5.1, 5.1, 90.0, 90.0, 90.0)),
]

# Stephens (1999), Table 1: the terms of each Laue class, each term a set of
# S_HKL tied by the relations of the table (the coefficient of each
# monomial in the term).  Trigonal classes on hexagonal axes.
HEX = {'400': 1, '040': 1, '220': 3, '310': 2, '130': 2}  # S400 = S040 = S220/3 = S310/2 = S130/2
STEPHENS = {
    '-1': [{m: 1} for m in QUARTIC],
    '2/m (b)': [{'400': 1}, {'040': 1}, {'004': 1}, {'220': 1}, {'202': 1}, {'022': 1},
                {'121': 1}, {'301': 1}, {'103': 1}],
    '2/m (c)': [{'400': 1}, {'040': 1}, {'004': 1}, {'220': 1}, {'202': 1}, {'022': 1},
                {'112': 1}, {'310': 1}, {'130': 1}],
    'mmm': [{'400': 1}, {'040': 1}, {'004': 1}, {'220': 1}, {'202': 1}, {'022': 1}],
    # S400 = S040, S004, S220, S202 = S022, S310 = -S130
    '4/m': [{'400': 1, '040': 1}, {'004': 1}, {'220': 1}, {'202': 1, '022': 1}, {'310': 1, '130': -1}],
    '4/mmm': [{'400': 1, '040': 1}, {'004': 1}, {'220': 1}, {'202': 1, '022': 1}],
    # -3: ..., S202 = S022 = S112, S211, S121, S301 = -S031 = (S211 - S121)/3
    '-3': [HEX, {'004': 1}, {'202': 1, '022': 1, '112': 1},
           {'211': 1, '301': Fraction(1, 3), '031': Fraction(-1, 3)},
           {'121': 1, '301': Fraction(-1, 3), '031': Fraction(1, 3)}],
    # -3m1: ..., S301 = -S031 = 2 S211/3 = -2 S121/3
    '-3m1': [HEX, {'004': 1}, {'202': 1, '022': 1, '112': 1},
             {'211': 1, '121': -1, '301': Fraction(2, 3), '031': Fraction(-2, 3)}],
    # -31m: ..., S211 = S121
    '-31m': [HEX, {'004': 1}, {'202': 1, '022': 1, '112': 1}, {'211': 1, '121': 1}],
    '6/m': [HEX, {'004': 1}, {'202': 1, '022': 1, '112': 1}],
    '6/mmm': [HEX, {'004': 1}, {'202': 1, '022': 1, '112': 1}],
    'm-3': [{'400': 1, '040': 1, '004': 1}, {'220': 1, '202': 1, '022': 1}],
    'm-3m': [{'400': 1, '040': 1, '004': 1}, {'220': 1, '202': 1, '022': 1}],
}
# The rhombohedral lattices on hexagonal axes belong to -3 and -3m1.
STEPHENS['-3 R'] = STEPHENS['-3']
STEPHENS['-3m R'] = STEPHENS['-3m1']
# The rows of the rhombohedral lattices on rhombohedral axes, as printed.
STEPHENS_RHOMBOHEDRAL = {
    'R -3 :R': [{'400': 1, '040': 1, '004': 1}, {'220': 1, '202': 1, '022': 1},
                {'211': 1, '121': 1, '112': 1}, {'310': 1, '103': 1, '031': 1},
                {'130': 1, '301': 1, '013': 1}],
    'R -3 m :R': [{'400': 1, '040': 1, '004': 1}, {'220': 1, '202': 1, '022': 1},
                  {'211': 1, '121': 1, '112': 1},
                  {'310': 1, '103': 1, '031': 1, '130': 1, '301': 1, '013': 1}],
}


# ---- polynomials in h, k, l with rational coefficients -----------------------------

def exps(label):
    return tuple(int(c) for c in label)


def poly_mul(p, q):
    r = {}
    for e1, c1 in p.items():
        for e2, c2 in q.items():
            e = tuple(a + b for a, b in zip(e1, e2))
            r[e] = r.get(e, 0) + c1 * c2
    return {e: c for e, c in r.items() if c != 0}


def transformed_monomial(e, rot):
    """The monomial h^e of the indices h' = h R (row vector times the rotation)."""
    result = {(0, 0, 0): Fraction(1)}
    for j in range(3):
        lin = {}
        for i in range(3):
            if rot[i][j]:
                u = [0, 0, 0]
                u[i] = 1
                lin[tuple(u)] = Fraction(rot[i][j])
        for _ in range(e[j]):
            result = poly_mul(result, lin)
    return result


def action_matrix(labels, rot):
    """M with (coefficients of f(h R)) = M (coefficients of f)."""
    idx = {exps(m): i for i, m in enumerate(labels)}
    n = len(labels)
    mat = [[Fraction(0)] * n for _ in range(n)]
    for j, m in enumerate(labels):
        for e, c in transformed_monomial(exps(m), rot).items():
            mat[idx[e]][j] += c
    return mat


def rank(rows):
    m = [list(r) for r in rows]
    rk, col, ncol = 0, 0, len(m[0]) if m else 0
    while rk < len(m) and col < ncol:
        piv = next((i for i in range(rk, len(m)) if m[i][col] != 0), None)
        if piv is None:
            col += 1
            continue
        m[rk], m[piv] = m[piv], m[rk]
        for i in range(len(m)):
            if i != rk and m[i][col] != 0:
                f = m[i][col] / m[rk][col]
                m[i] = [a - f * b for a, b in zip(m[i], m[rk])]
        rk += 1
        col += 1
    return rk


def rotations(symbol):
    g = sgtbx.space_group_info(symbol).group()
    rots = []
    for op in g.all_ops():
        r = op.r()
        num, den = r.num(), r.den()
        m = tuple(tuple(Fraction(num[3 * i + j], den) for j in range(3)) for i in range(3))
        if m not in rots:
            rots.append(m)
    return rots


def invariant_dimension(labels, rots):
    n = len(labels)
    avg = [[Fraction(0)] * n for _ in range(n)]
    for r in rots:
        m = action_matrix(labels, r)
        for i in range(n):
            for j in range(n):
                avg[i][j] += m[i][j] / len(rots)
    return rank(avg)


def vector(term, labels):
    return [Fraction(term.get(m, 0)) for m in labels]


def check_terms(name, terms, labels, rots):
    """The terms must be invariant, independent and span the invariant space."""
    dim = invariant_dimension(labels, rots)
    vecs = [vector(t, labels) for t in terms]
    for t, v in zip(terms, vecs):
        for r in rots:
            m = action_matrix(labels, r)
            w = [sum(m[i][j] * v[j] for j in range(len(v))) for i in range(len(v))]
            if w != v:
                sys.exit('%s: the term %s is not invariant' % (name, t))
    if rank(vecs) != len(vecs):
        sys.exit('%s: the terms are not independent' % name)
    if len(vecs) != dim:
        sys.exit('%s: %d terms for an invariant space of dimension %d' % (name, len(vecs), dim))
    return vecs


def quadratic_terms(labels, rots):
    """A basis of the invariant quadratic forms: the rows of the group average
    in echelon form (each with its leading coefficient 1)."""
    n = len(labels)
    avg = [[Fraction(0)] * n for _ in range(n)]
    for r in rots:
        m = action_matrix(labels, r)
        for i in range(n):
            for j in range(n):
                avg[i][j] += m[i][j] / len(rots)
    cols = [[avg[i][j] for i in range(n)] for j in range(n)]  # images of the monomials
    basis = []
    for c in cols:
        if any(c) and rank(basis + [c]) > len(basis):
            basis.append(c)
    out = []
    for b in basis:
        lead = next(x for x in b if x != 0)
        out.append({labels[i]: b[i] / lead for i in range(n) if b[i] != 0})
    return out


def fmt(x):
    x = Fraction(x)
    return str(x.numerator) if x.denominator == 1 else '%d/%d' % (x.numerator, x.denominator)


def cartesian_rotations(rots, cell):
    uc = uctbx.unit_cell(cell)
    o = uc.orthogonalization_matrix()
    c = [[o[3 * i + j] for j in range(3)] for i in range(3)]
    f = uc.fractionalization_matrix()
    ci = [[f[3 * i + j] for j in range(3)] for i in range(3)]
    out = []
    for r in rots:
        rf = [[float(r[i][j]) for j in range(3)] for i in range(3)]
        t = [[sum(c[i][k] * rf[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
        out.append([[sum(t[i][k] * ci[k][j] for k in range(3)) for j in range(3)] for i in range(3)])
    return out


HEADER = """\
# Laue classes of the strain, size and shift models (tools/gen_strain_invariants_cctbx.py).
# One block per class:
#   class <index> <name>
#   quartic <n>        then n lines: Stephens' term as 15 coefficients of
#                      h4 k4 l4 h2k2 h2l2 k2l2 h2kl hk2l hkl2 h3k h3l hk3 hl3 kl3 k3l
#   quadratic <n>      then n lines: 6 coefficients of h2 k2 l2 kl hl hk
#   fractional <m>     then m lines: a rotation R of the group (x' = R x on
#                      fractional coordinates), 9 integers row by row; Miller
#                      indices go as h' = h R
#   cartesian <m>      then m lines: the same rotations, 9 elements row by
#                      row, in the frame x // a, z // c* of the cell below
#   cell <a b c alpha beta gamma>
# The quartic terms are Stephens (1999), Table 1; each block's terms span the
# quartic (quadratic) forms that the group leaves invariant.
"""


def fixture_text():
    out = [HEADER]
    for symbol, rows in STEPHENS_RHOMBOHEDRAL.items():
        check_terms(symbol, rows, QUARTIC, rotations(symbol))
    for index, name, symbol, cell in CLASSES:
        rots = rotations(symbol)
        quartic = check_terms(name, STEPHENS[name], QUARTIC, rots)
        quad_terms = quadratic_terms(QUADRATIC, rots)
        quad = check_terms(name + ' (quadratic)', quad_terms, QUADRATIC, rots)
        out.append('class %d %s\n' % (index, name))
        out.append('quartic %d\n' % len(quartic))
        for v in quartic:
            out.append(' '.join(fmt(x) for x in v) + '\n')
        out.append('quadratic %d\n' % len(quad))
        for v in quad:
            out.append(' '.join(fmt(x) for x in v) + '\n')
        out.append('fractional %d\n' % len(rots))
        for r in rots:
            out.append(' '.join(fmt(x) for row in r for x in row) + '\n')
        carts = cartesian_rotations(rots, cell)
        out.append('cartesian %d\n' % len(carts))
        for m in carts:
            out.append(' '.join('%.12f' % (0.0 if abs(x) < 5e-13 else x) for row in m for x in row) + '\n')
        out.append('cell ' + ' '.join('%g' % x for x in cell) + '\n')
    return ''.join(out)


def main():
    text = fixture_text()
    if '--check' in sys.argv[1:]:
        with open(OUT) as f:
            old = f.read()
        if old == text:
            print('identical')
            return 0
        for i, (a, b) in enumerate(zip(old.splitlines(), text.splitlines()), start=1):
            if a != b:
                print('line %d:\n  committed %s\n  generated %s' % (i, a, b))
        return 1
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, 'w') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
