"""Integrated-intensity fixture of the joint refinement of a powder pattern
and a single crystal, from cctbx:

  tests/fixtures/two_patterns/al2o3_sx.int
      neutron F^2 of corundum, alpha-Al2O3 (R -3 c :H, a = 4.7589,
      c = 12.9910 A; Al at 12c, z = 0.35216, B = 0.25; O at 18e,
      x = 0.30624, B = 0.30 A^2: the structure that examples/al2o3.xy was
      made from), every independent reflection to d = 0.9 A, lambda
      0.84 A, with sigma = 0.03 F^2 + 0.5 and Gaussian noise of that
      sigma (Python's random, seed 7)

cctbx.xray.structure_factors (algorithm "direct") with the neutron
scattering lengths of cctbx's table.  Packages: python3-cctbx (Debian),
Python 3.11.  Run from anywhere:
  /usr/bin/python3 tools/gen_corundum_sx_cctbx.py           writes the fixture
  /usr/bin/python3 tools/gen_corundum_sx_cctbx.py --check   compares only
"""
import math
import os
import random
import sys

import krsl_tables as kt

from cctbx import crystal, xray
from cctbx.array_family import flex

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'two_patterns', 'al2o3_sx.int')
CELL = (4.7589, 4.7589, 12.9910, 90, 90, 120)
SITES = [('Al', (0.0, 0.0, 0.35216), 0.25), ('O', (0.30624, 0.0, 0.25), 0.30)]


def build():
    cs = crystal.symmetry(unit_cell=CELL, space_group_symbol='R -3 c :H')
    sc = flex.xray_scatterer([xray.scatterer(n, xyz, u=b / (8.0 * math.pi ** 2)) for n, xyz, b in SITES])
    xs = xray.structure(crystal_symmetry=cs, scatterers=sc)
    xs.scattering_type_registry(table='neutron')
    f = xs.structure_factors(d_min=0.9, algorithm='direct').f_calc().sort(by_value='resolution')
    rng = random.Random(7)
    lines = ['Al2O3 corundum, neutron F2 at 0.84 A (cctbx, the structure of al2o3.xy, seeded noise)',
             '(3i4,2f12.3,i4)',
             '  0.8400   0   0   0.0  0.0   0   0   0']
    for (h, k, l), v in zip(f.indices(), f.data()):
        i = abs(v) ** 2
        s = 0.03 * i + 0.5
        lines.append('%4d%4d%4d%12.3f%12.3f%4d' % (h, k, l, i + rng.gauss(0.0, s), s, 1))
    return '\n'.join(lines) + '\n'


def main():
    args = kt.main_args(__doc__)
    return 0 if kt.emit(OUT, build(), args.check) else 1


if __name__ == '__main__':
    sys.exit(main())
