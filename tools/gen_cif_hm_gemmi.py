"""Fixture of the H-M symbol test of krsl_io_formats::cif_hm_symbol, from gemmi:

  tests/fixtures/io_formats/cif_hm_gemmi.txt
      one line per row of the library's settings table:
      <row> <setting code or -> <gemmi's extended H-M symbol without blanks, or none> | <Hall symbol>
      gemmi's symbol is that of the group gemmi finds for the operators of
      the row's Hall symbol (gemmi.find_spacegroup_by_ops), so that its
      suffix (:1, :2 for the origin choice, :H, :R for the axes) is the one
      gemmi needs in an H-M symbol to build that setting from the symbol alone

gemmi reads a plain symbol of a group of two origins as origin choice 1 and
a plain rhombohedral symbol on hexagonal axes.
Packages: python3-gemmi (Debian), Python 3.11.  Run from anywhere:
  /usr/bin/python3 tools/gen_cif_hm_gemmi.py           writes the fixture
  /usr/bin/python3 tools/gen_cif_hm_gemmi.py --check   compares only
"""
import os
import sys

import krsl_tables as kt

import gemmi

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'io_formats', 'cif_hm_gemmi.txt')


def build():
    lines = ['# The settings table: <row> <code> <gemmi symbol of the Hall operators> | <Hall> '
             '(tools/gen_cif_hm_gemmi.py)\n']
    for n, row in enumerate(kt.settings_rows(), start=1):
        hall, code = row[2], row[6].strip()
        g = gemmi.find_spacegroup_by_ops(gemmi.symops_from_hall(hall))
        lines.append('%d %s %s | %s\n' % (n, code or '-', g.xhm().replace(' ', '') if g else 'none', hall))
    return ''.join(lines)


def main():
    args = kt.main_args(__doc__)
    return 0 if kt.emit(OUT, build(), args.check) else 1


if __name__ == '__main__':
    sys.exit(main())
