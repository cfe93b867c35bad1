"""Fixture of the tests of the cell matrices and local axes that the run set-up
stores for each phase, from cctbx (uctbx) and numpy:

  tests/fixtures/phase_cell/cell_matrices.txt
      for a few cells: the volume, the crystal-to-Cartesian matrix (a along
      x, b in the xy-plane, c* along z: cctbx's orthogonalization matrix),
      its inverse (cctbx's fractionalization matrix), and, for a rotation
      axis given in direct-lattice components and an angle in degrees, the
      right-handed rotation about that axis in the Cartesian frame
      (Rodrigues' formula, numpy)

Packages: see tools/README.md.  Run from anywhere:
  /usr/bin/python3 tools/gen_phase_cell_matrices.py
"""
import math
import os

import numpy as np
from cctbx import uctbx

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, 'tests', 'fixtures', 'phase_cell', 'cell_matrices.txt')

# cell (a b c alpha beta gamma), axis (u v w), angle
CASES = [
    ((5.4309, 5.4309, 5.4309, 90, 90, 90), (1, 1, 1), 30.0),
    ((3.2494, 3.2494, 5.2038, 90, 90, 120), (1, 0, 0), 90.0),
    ((5.1505, 5.2116, 5.3173, 90, 99.23, 90), (0, 1, 0), -45.0),
    ((6.1, 7.3, 8.2, 81.5, 102.25, 95.75), (1, -2, 3), 123.0),
]


def rotation(axis, phi):
    u = axis / np.linalg.norm(axis)
    k = np.array([[0, -u[2], u[1]], [u[2], 0, -u[0]], [-u[1], u[0], 0]])
    t = math.radians(phi)
    return np.eye(3) + math.sin(t) * k + (1 - math.cos(t)) * (k @ k)


def rows(m):
    return ['  '.join('%.9g' % x for x in r) for r in np.asarray(m)]


def main():
    out = ['# Cell matrices of a phase, from cctbx and numpy (tools/gen_phase_cell_matrices.py).',
           '# One block per cell: cell, axis and angle, volume, then three rows each of',
           '# the crystal-to-Cartesian matrix, its inverse and the rotation about the axis.']
    for cell, axis, phi in CASES:
        uc = uctbx.unit_cell(cell)
        orth = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
        frac = np.array(uc.fractionalization_matrix()).reshape(3, 3)
        rot = rotation(orth @ np.array(axis, dtype=float), phi)
        out.append('cell ' + ' '.join('%g' % x for x in cell))
        out.append('axis ' + ' '.join('%g' % x for x in axis) + ' %g' % phi)
        out.append('volume %.9g' % uc.volume())
        out += rows(orth) + rows(frac) + rows(rot)
    with open(OUT, 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
