"""Fixture of the eigenvalue-routine tests, from numpy's LAPACK:

  tests/fixtures/eispack/eigenproblems_numpy.txt
      random matrices with their eigenvalues (and, for the symmetric ones,
      eigenvectors) computed by numpy.linalg in double precision:
      - general: numpy.linalg.eig (LAPACK dgeev);
      - symmetric, tridiagonal, band: numpy.linalg.eigh (LAPACK dsyevd);
      - generalized: A x = lambda B x with B positive definite, through the
        Cholesky factor B = L L^T (numpy.linalg.cholesky, dpotrf) and the
        symmetric problems of L^-1 A L^-T and of L^T A L (eigh); the latter
        also holds the eigenvalues of A B and of B A;
      - nonsymmetric tridiagonal matrices whose opposite off-diagonal
        products are positive: numpy.linalg.eigvals of the full matrix.

The generator is seeded: the file is the same on every run.

Record layout: a line "case <kind> <name> <n> [<mb>]", then the data of the
kind, each row of a matrix on one line, every value with 17 significant
digits:
  general       n rows of A; n lines "re im" of the eigenvalues, sorted by
                real part, then imaginary part
  symmetric     n rows of A; one line of the eigenvalues (ascending); n rows
                of the eigenvector matrix (column j for eigenvalue j, signed
                so that its component of largest modulus is positive)
  tridiagonal   one line of d, one line of e (e(1) = 0); one line of the
                eigenvalues
  band          mb = the number of diagonals of the lower half; n rows of the
                full symmetric A; one line of the eigenvalues
  generalized   n rows of A, n rows of B; one line of the eigenvalues of
                A x = lambda B x, one line of those of A B x = lambda x
  tridiagonal_ns n rows of t (t(i,1) = T(i,i-1), t(i,2) = T(i,i),
                t(i,3) = T(i,i+1)); one line of the eigenvalues (ascending)

Packages: python3-numpy (Debian), Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_eispack_numpy.py           writes the fixture
  /usr/bin/python3 tools/gen_eispack_numpy.py --check   compares only
"""
import os
import sys

import krsl_tables as kt

import numpy as np

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'eispack', 'eigenproblems_numpy.txt')


def fmt(row):
    return ' '.join('%.17g' % float(t) for t in row)


def matrix_lines(a):
    return [fmt(r) for r in a]


def general(rng, name, a):
    w = np.linalg.eig(a)[0]
    w = sorted(w, key=lambda c: (round(c.real, 12), c.imag))
    out = ['case general %s %d' % (name, a.shape[0])]
    out += matrix_lines(a)
    out += ['%.17g %.17g' % (c.real, c.imag) for c in w]
    return out


def symmetric(name, a):
    w, v = np.linalg.eigh(a)
    for j in range(v.shape[1]):
        k = int(np.argmax(np.abs(v[:, j])))
        if v[k, j] < 0:
            v[:, j] = -v[:, j]
    out = ['case symmetric %s %d' % (name, a.shape[0])]
    out += matrix_lines(a)
    out.append(fmt(w))
    out += matrix_lines(v)
    return out


def tridiagonal(name, d, e):
    n = len(d)
    t = np.diag(d) + np.diag(e[1:], -1) + np.diag(e[1:], 1)
    w = np.linalg.eigh(t)[0]
    return ['case tridiagonal %s %d' % (name, n), fmt(d), fmt(e), fmt(w)]


def band(name, a, mb):
    w = np.linalg.eigh(a)[0]
    out = ['case band %s %d %d' % (name, a.shape[0], mb)]
    out += matrix_lines(a)
    out.append(fmt(w))
    return out


def generalized(name, a, b):
    el = np.linalg.cholesky(b)
    li = np.linalg.inv(el)
    c1 = li @ a @ li.T
    c2 = el.T @ a @ el
    w1 = np.linalg.eigh((c1 + c1.T) / 2)[0]
    w2 = np.linalg.eigh((c2 + c2.T) / 2)[0]
    out = ['case generalized %s %d' % (name, a.shape[0])]
    out += matrix_lines(a)
    out += matrix_lines(b)
    out.append(fmt(w1))
    out.append(fmt(w2))
    return out


def tridiagonal_ns(name, t):
    n = t.shape[0]
    full = np.diag(t[:, 1]) + np.diag(t[1:, 0], -1) + np.diag(t[:-1, 2], 1)
    w = np.sort(np.linalg.eigvals(full).real)
    out = ['case tridiagonal_ns %s %d' % (name, n)]
    out += matrix_lines(t)
    out.append(fmt(w))
    return out


def sym(rng, n):
    b = rng.standard_normal((n, n))
    return (b + b.T) / 2


def build():
    rng = np.random.default_rng(20260754)
    lines = ['# eigenproblems of random matrices solved by numpy.linalg (LAPACK); see tools/gen_eispack_numpy.py']
    # General matrices: normal entries (complex pairs), a badly scaled one
    # (rows and columns over eight decades, for the balancing), a matrix
    # with integer entries.
    for n in (3, 4, 6, 10, 16):
        lines += general(rng, 'normal%d' % n, rng.standard_normal((n, n)))
    s = np.logspace(-4, 4, 7)
    lines += general(rng, 'scaled7', (s[:, None] * rng.standard_normal((7, 7))) / s[None, :])
    lines += general(rng, 'integer8', rng.integers(-5, 6, (8, 8)).astype(float))
    # Symmetric matrices, one with a cluster of close eigenvalues.
    for n in (2, 5, 9, 20):
        lines += symmetric('normal%d' % n, sym(rng, n))
    q, _ = np.linalg.qr(rng.standard_normal((6, 6)))
    lam = np.array([-1.0, 1.0, 1.0 + 1e-9, 1.0 + 2e-9, 2.0, 5.0])
    lines += symmetric('cluster6', (q * lam) @ q.T)
    # Tridiagonal matrices, one that splits (e(4) = 0).
    for n in (5, 12):
        d = rng.standard_normal(n)
        e = np.concatenate(([0.0], rng.standard_normal(n - 1)))
        lines += tridiagonal('normal%d' % n, d, e)
    d = rng.standard_normal(7)
    e = np.concatenate(([0.0], rng.standard_normal(6)))
    e[3] = 0.0
    lines += tridiagonal('split7', d, e)
    # Band matrices (mb - 1 subdiagonals).
    for n, mb in ((8, 3), (12, 4), (70, 3)):
        a = sym(rng, n)
        for i in range(n):
            for j in range(n):
                if abs(i - j) >= mb:
                    a[i, j] = 0.0
        lines += band('band%d_%d' % (n, mb), a, mb)
    # Generalized symmetric-definite problems.
    for n in (3, 6, 10):
        a = sym(rng, n)
        c = rng.standard_normal((n, n))
        b = c @ c.T + n * np.eye(n)
        lines += generalized('pair%d' % n, a, b)
    # Nonsymmetric tridiagonal matrices with positive opposite products.
    for n in (4, 9):
        t = np.zeros((n, 3))
        t[:, 1] = rng.standard_normal(n)
        lower = rng.uniform(0.2, 2.0, n) * rng.choice([-1.0, 1.0], n)
        upper = rng.uniform(0.2, 2.0, n) * np.sign(np.roll(lower, -1))
        t[1:, 0] = lower[1:]
        t[:-1, 2] = upper[:-1]
        lines += tridiagonal_ns('positive%d' % n, t)
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    args = kt.main_args(__doc__)
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    sys.exit(0 if kt.emit(OUT, build(), args.check) else 1)
