"""Fixture of the solver tests of the least-squares engine, from numpy:

  tests/fixtures/normal_matrix/spd_inverses_numpy.txt
      random symmetric positive-definite matrices in single precision (the
      precision of the normal matrix), each with a right-hand side, its
      inverse and solution computed by numpy.linalg in double precision from
      the single-precision values, and the condition estimate
      ||A||_inf ||A^-1||_inf

Matrices of orders 2 to 40: well conditioned ones (B B^T + n I) and ill
conditioned ones (Q diag(s) Q^T with the eigenvalues spread over six
decades), which a single-precision inversion would get wrong in the third
digit.  The generator is seeded: the file is the same on every run.

Record layout, per case: a line "case <name> <n> <cond>", n lines of the
matrix (row by row), one line of the vector, n lines of the inverse, one
line of the solution; every value written with 17 significant digits.

Packages: python3-numpy (Debian), Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_normal_matrix_numpy.py           writes the fixture
  /usr/bin/python3 tools/gen_normal_matrix_numpy.py --check   compares only
"""
import os
import sys

import krsl_tables as kt

import numpy as np

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'normal_matrix', 'spd_inverses_numpy.txt')


def well(rng, n):
    b = rng.standard_normal((n, n))
    return b @ b.T + n * np.eye(n)


def ill(rng, n):
    q, _ = np.linalg.qr(rng.standard_normal((n, n)))
    s = np.logspace(0, 6, n)
    return (q * s) @ q.T


def case_lines(name, a64, rng):
    a = a64.astype(np.float32)
    a = ((a + a.T) / 2).astype(np.float32)  # exactly symmetric in single precision
    v = rng.standard_normal(a.shape[0]).astype(np.float32)
    ad = a.astype(np.float64)
    inv = np.linalg.inv(ad)
    x = np.linalg.solve(ad, v.astype(np.float64))
    cond = np.abs(ad).sum(axis=1).max() * np.abs(inv).sum(axis=1).max()
    fmt = lambda row: ' '.join('%.17g' % t for t in row)
    out = ['case %s %d %.17g' % (name, a.shape[0], cond)]
    out += [fmt(r) for r in a.astype(np.float64)]
    out.append(fmt(v.astype(np.float64)))
    out += [fmt(r) for r in inv]
    out.append(fmt(x))
    return out


def build():
    rng = np.random.default_rng(20261219)
    lines = ['# random symmetric positive-definite matrices, inverses and solutions from numpy.linalg']
    for n in (2, 3, 5, 10, 40):
        lines += case_lines('well%d' % n, well(rng, n), rng)
    for n in (4, 12, 30):
        lines += case_lines('ill%d' % n, ill(rng, n), rng)
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    text = build()
    if '--check' in sys.argv:
        with open(OUT) as f:
            same = f.read() == text
        print('same' if same else 'DIFFERENT')
        sys.exit(0 if same else 1)
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, 'w') as f:
        f.write(text)
    print('wrote', OUT)
