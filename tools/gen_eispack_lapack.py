"""Fixture of the tests of the complex, Hermitian, band, generalized and
singular value routines of the eigenvalue module, from numpy and scipy
(LAPACK):

  tests/fixtures/eispack/complex_pencil_svd_lapack.txt
      random matrices with their eigenvalues or singular values computed
      in double precision:
      - complex: complex general matrices, numpy.linalg.eigvals (zgeev);
      - hermitian: complex Hermitian matrices, numpy.linalg.eigvalsh (zheevd);
      - banded: real symmetric band matrices, scipy.linalg.eig_banded
        (dsbevd) on their lower band;
      - pencil: real pairs (A, B), scipy.linalg.eig(A, B) (dggev), among
        them pairs with B = I and pairs with a singular B;
      - svd: real m x n matrices, numpy.linalg.svd (dgesdd).

The generator is seeded: the file is the same on every run.

Record layout: a line "case <kind> <name> <n> [<m or mb>]", then, each row
of a matrix on one line, every value with 17 significant digits:
  complex    n rows of 2n values (re, im of each element); n lines
             "re im" of the eigenvalues, sorted by real then imaginary part
  hermitian  n rows of 2n values; one line of the eigenvalues (ascending)
  banded     mb = the number of diagonals of the lower half; n rows of the
             full matrix; one line of the eigenvalues (ascending)
  pencil     n rows of A, n rows of B; n lines "re im finite": the
             eigenvalue alpha/beta and 1, or "0 0 0" for an infinite one
             (|beta| below 1e-12 |alpha|), sorted finite first by real then
             imaginary part
  svd        "case svd <name> <m> <n>"; m rows of A; one line of the
             singular values (descending)

Packages: python3-numpy, python3-scipy (Debian), Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_eispack_lapack.py           writes the fixture
  /usr/bin/python3 tools/gen_eispack_lapack.py --check   compares only
"""
import os
import sys

import krsl_tables as kt

import numpy as np
import scipy.linalg as sl

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'eispack', 'complex_pencil_svd_lapack.txt')


def fmt(row):
    return ' '.join('%.17g' % float(t) for t in row)


def crow(row):
    return ' '.join('%.17g %.17g' % (c.real, c.imag) for c in row)


def key(c):
    return (round(c.real, 10), round(c.imag, 10))


def complex_case(name, a):
    w = sorted(np.linalg.eigvals(a), key=key)
    out = ['case complex %s %d' % (name, a.shape[0])]
    out += [crow(r) for r in a]
    out += ['%.17g %.17g' % (c.real, c.imag) for c in w]
    return out


def hermitian_case(name, h):
    w = np.linalg.eigvalsh(h)
    out = ['case hermitian %s %d' % (name, h.shape[0])]
    out += [crow(r) for r in h]
    out.append(fmt(w))
    return out


def banded_case(name, a, mb):
    n = a.shape[0]
    low = np.zeros((mb, n))
    for k in range(mb):
        for j in range(n - k):
            low[k, j] = a[j + k, j]
    w = sl.eig_banded(low, lower=True, eigvals_only=True)
    out = ['case banded %s %d %d' % (name, n, mb)]
    out += [fmt(r) for r in a]
    out.append(fmt(w))
    return out


def pencil_case(name, a, b):
    (alpha, beta), = [sl.eig(a, b, right=False, homogeneous_eigvals=True)]
    vals = []
    for al, be in zip(alpha, beta):
        if abs(be) <= 1e-12 * abs(al):
            vals.append((1, 0.0, 0.0))
        else:
            lam = al / be
            vals.append((0, round(lam.real, 10), round(lam.imag, 10), lam))
    finite = sorted([v for v in vals if v[0] == 0], key=lambda v: (v[1], v[2]))
    out = ['case pencil %s %d' % (name, a.shape[0])]
    out += [fmt(r) for r in a]
    out += [fmt(r) for r in b]
    out += ['%.17g %.17g 1' % (v[3].real, v[3].imag) for v in finite]
    out += ['0 0 0' for v in vals if v[0] == 1]
    return out


def svd_case(name, a):
    s = np.linalg.svd(a, compute_uv=False)
    out = ['case svd %s %d %d' % (name, a.shape[0], a.shape[1])]
    out += [fmt(r) for r in a]
    out.append(fmt(s))
    return out


def build():
    rng = np.random.default_rng(20261288)
    lines = ['# eigenvalues and singular values by numpy and scipy (LAPACK); see tools/gen_eispack_lapack.py']
    for n in (3, 5, 8):
        a = rng.standard_normal((n, n)) + 1j * rng.standard_normal((n, n))
        lines += complex_case('normal%d' % n, a)
    s = np.logspace(-3, 3, 6)
    a = rng.standard_normal((6, 6)) + 1j * rng.standard_normal((6, 6))
    lines += complex_case('scaled6', (s[:, None] * a) / s[None, :])
    for n in (2, 4, 7):
        c = rng.standard_normal((n, n)) + 1j * rng.standard_normal((n, n))
        lines += hermitian_case('normal%d' % n, (c + c.conj().T) / 2)
    for n, mb in ((6, 2), (9, 3), (12, 4)):
        c = rng.standard_normal((n, n))
        a = (c + c.T) / 2
        for i in range(n):
            for j in range(n):
                if abs(i - j) >= mb:
                    a[i, j] = 0.0
        lines += banded_case('band%d_%d' % (n, mb), a, mb)
    for n in (3, 5, 8):
        lines += pencil_case('normal%d' % n, rng.standard_normal((n, n)), rng.standard_normal((n, n)))
    for n in (4, 6):
        lines += pencil_case('identity%d' % n, rng.standard_normal((n, n)), np.eye(n))
    # Singular B: one zero row and column (a rank-one defect), and a B of
    # rank n - 2.
    b = rng.standard_normal((5, 5))
    b[2, :] = 0.0
    b[:, 2] = 0.0
    lines += pencil_case('singular5', rng.standard_normal((5, 5)), b)
    c = rng.standard_normal((6, 4))
    lines += pencil_case('rank4of6', rng.standard_normal((6, 6)), c @ c.T)
    for m, n in ((5, 3), (4, 4), (3, 6), (8, 5)):
        lines += svd_case('normal%dx%d' % (m, n), rng.standard_normal((m, n)))
    c = rng.standard_normal((6, 2))
    lines += svd_case('rank2_6x4', c @ rng.standard_normal((2, 4)))
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    args = kt.main_args(__doc__)
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    sys.exit(0 if kt.emit(OUT, build(), args.check) else 1)
