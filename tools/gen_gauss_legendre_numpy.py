"""Fixture of the Gauss-Legendre tests of krsl_powderprofiles_finger, from
numpy:

  tests/fixtures/powderprofiles_finger/gauss_legendre_numpy.txt
      the positive abscissae (ascending) and their weights of the
      Gauss-Legendre rules of orders 6, 10, 20, 40, 60, 80, 100, 150, 200,
      300, 400, 600, 800 and 1000 on [-1, 1], in double precision

numpy.polynomial.legendre.leggauss, each node then polished by two Newton
steps on P_n in mpmath at 40 digits (the weights recomputed there), so that
the values are correct to the last bit of a double.

Packages: python3-numpy, python3-mpmath (Debian), Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_gauss_legendre_numpy.py           writes the fixture
  /usr/bin/python3 tools/gen_gauss_legendre_numpy.py --check   compares only
"""
import os
import sys

import krsl_tables as kt

import mpmath
import numpy

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'powderprofiles_finger', 'gauss_legendre_numpy.txt')
ORDERS = [6, 10, 20, 40, 60, 80, 100, 150, 200, 300, 400, 600, 800, 1000]


def polish(n, x):
    mpmath.mp.dps = 40
    z = mpmath.mpf(x)
    for _ in range(2):
        p = mpmath.legendre(n, z)
        dp = n * (z * p - mpmath.legendre(n - 1, z)) / (z * z - 1)
        z -= p / dp
    p1 = mpmath.legendre(n - 1, z)
    dp = n * (z * mpmath.legendre(n, z) - p1) / (z * z - 1)
    return z, 2 / ((1 - z * z) * dp * dp)


def build():
    out = ['# Gauss-Legendre rules on [-1, 1], positive halves (tools/gen_gauss_legendre_numpy.py)\n',
           '# order <n>, then n/2 lines: <abscissa> <weight> (ascending abscissae)\n']
    for n in ORDERS:
        x, _ = numpy.polynomial.legendre.leggauss(n)
        out.append('order %d\n' % n)
        for xi in sorted(v for v in x if v > 0):
            z, w = polish(n, xi)
            out.append('%s %s\n' % (mpmath.nstr(z, 20), mpmath.nstr(w, 20)))
    return ''.join(out)


def main():
    args = kt.main_args(__doc__)
    return 0 if kt.emit(OUT, build(), args.check) else 1


if __name__ == '__main__':
    sys.exit(main())
