"""Fixture of the transform tests of krsl_fft, from numpy:

  tests/fixtures/fft/transforms_numpy.txt
      for each case: the discrete Fourier transform with the kernel
      exp(-2 pi i j.k/N), not scaled, of a complex array of 1 to 3
      dimensions along the dimensions named, in column-major order (first
      index fastest), in double precision

The input of every case is made by the generator that the tests use as
well: a 32-bit linear congruential sequence s <- (1664525 s + 1013904223)
mod 2^32 from s = 12345, each value (s >> 8)/2^24 - 0.5 (exact in single
precision), the real part of an element first; the elements in
column-major order.  The other conventions of the module follow from this
one: the kernel exp(+2 pi i j.k/N) at k is the value listed at -k (mod the
lengths), and every scaling is a factor of the whole array.

numpy.fft.fftn on the complex128 array.  Packages: python3-numpy (Debian),
Python 3.11.  Run from anywhere:
  /usr/bin/python3 tools/gen_fft_fixtures_numpy.py           writes the fixture
  /usr/bin/python3 tools/gen_fft_fixtures_numpy.py --check   compares only
"""
import os
import sys

import krsl_tables as kt

import numpy

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'fft', 'transforms_numpy.txt')

# name, extents, dimensions transformed (from 1)
CASES = [
    ('n2', [2], [1]),
    ('n8', [8], [1]),
    ('n17', [17], [1]),
    ('n97', [97], [1]),
    ('n225', [225], [1]),
    ('n360', [360], [1]),
    ('n1009', [1009], [1]),
    ('n1024', [1024], [1]),
    ('g8x64x16', [8, 64, 16], [1, 2, 3]),
    ('g7x1x5', [7, 1, 5], [1, 2, 3]),
    ('g6x10_dim2', [6, 10], [2]),
    ('g12x9x4_dims31', [12, 9, 4], [3, 1]),
]


def sequence(count):
    s = 12345
    out = []
    for _ in range(count):
        s = (1664525 * s + 1013904223) % 2 ** 32
        out.append((s >> 8) / 16777216.0 - 0.5)
    return out


def build():
    lines = ['# Discrete Fourier transforms, kernel exp(-2 pi i j.k/N), not scaled (tools/gen_fft_fixtures_numpy.py)\n',
             '# case <name> <rank> <extents> axes <count> <dimensions>, then one line <re> <im> per element,\n',
             '# first index fastest\n']
    for name, ext, axes in CASES:
        n = int(numpy.prod(ext))
        v = sequence(2 * n)
        x = numpy.array([complex(v[2 * k], v[2 * k + 1]) for k in range(n)], dtype=numpy.complex128)
        a = x.reshape(ext, order='F')
        y = numpy.fft.fftn(a, axes=[d - 1 for d in axes]).flatten(order='F')
        lines.append('case %s %d %s axes %d %s\n' % (name, len(ext), ' '.join(map(str, ext)), len(axes),
                                                  ' '.join(map(str, axes))))
        for z in y:
            lines.append('%.9e %.9e\n' % (z.real, z.imag))
    return ''.join(lines)


def main():
    args = kt.main_args(__doc__)
    return 0 if kt.emit(OUT, build(), args.check) else 1


if __name__ == '__main__':
    sys.exit(main())
