"""Fixture of the unit-cell file test of krsl_export_vtk, from cctbx:

  tests/fixtures/export_vtk/corundum_cell_cctbx.txt
      the contents of the hexagonal cell of corundum, alpha-Al2O3 (R -3 c,
      a = 4.7589, c = 12.9910 A; Al at 12c, z = 0.35216; O at 18e,
      x = 0.30624: the example structure of examples/al2o3.pcr), one line
      <element> <x> <y> <z> per atom of the cell, fractional coordinates
      reduced to [0, 1)

cctbx.sgtbx.sym_equiv_sites of each site in R -3 c :H (the orbit by the
site symmetry, so each site gives its Wyckoff multiplicity of positions).
Packages: python3-cctbx (Debian), Python 3.11.  Run from anywhere:
  /usr/bin/python3 tools/gen_corundum_cell_cctbx.py           writes the fixture
  /usr/bin/python3 tools/gen_corundum_cell_cctbx.py --check   compares only
"""
import os
import sys

import krsl_tables as kt

from cctbx import crystal, sgtbx

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'export_vtk', 'corundum_cell_cctbx.txt')
CELL = (4.7589, 4.7589, 12.9910, 90, 90, 120)
SITES = [('Al', (0.0, 0.0, 0.35216)), ('O', (0.30624, 0.0, 0.25))]


def build():
    cs = crystal.symmetry(unit_cell=CELL, space_group_symbol='R -3 c :H')
    sps = cs.special_position_settings()
    lines = ['# Corundum, R -3 c :H, a = 4.7589, c = 12.9910 A: the atoms of the cell (tools/gen_corundum_cell_cctbx.py)\n',
             '# <element> <x> <y> <z>, fractional, in [0, 1)\n']
    for element, site in SITES:
        ss = sps.site_symmetry(site)
        for x in sgtbx.sym_equiv_sites(ss).coordinates():
            r = [c % 1.0 for c in x]
            r = [0.0 if abs(c - 1.0) < 1e-12 else c for c in r]
            lines.append('%s %.8f %.8f %.8f\n' % (element, r[0], r[1], r[2]))
    return ''.join(lines)


def main():
    args = kt.main_args(__doc__)
    return 0 if kt.emit(OUT, build(), args.check) else 1


if __name__ == '__main__':
    sys.exit(main())
