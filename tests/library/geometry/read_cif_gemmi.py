"""Reads the geometry part of a CIF file with gemmi and prints what it
found, for the tests of krsl_geometry_calc:

  ops <number of _symmetry_equiv_pos_as_xyz rows>
  hm <the Hermann-Mauguin symbol, blanks as "_">
  bond <label 1> <label 2> <distance> <site symmetry 2>
  angle <label 1> <label 2> <label 3> <angle> <site symmetry 1> <site symmetry 3>
"""
import sys

import gemmi

block = gemmi.cif.read_file(sys.argv[1]).sole_block()
print('ops %d' % len(block.find_loop('_symmetry_equiv_pos_as_xyz')))
print('hm %s' % gemmi.cif.as_string(block.find_value('_symmetry_space_group_name_H-M')).replace(' ', '_'))
for row in block.find('_geom_bond_', ['atom_site_label_1', 'atom_site_label_2', 'distance', 'site_symmetry_2']):
    print('bond %s %s %r %s' % (row[0], row[1], gemmi.cif.as_number(row[2]), row[3]))
for row in block.find(['_geom_angle_atom_site_label_1', '_geom_angle_atom_site_label_2',
                       '_geom_angle_atom_site_label_3', '_geom_angle', '_geom_angle_site_symmetry_1',
                       '_geom_angle_site_symmetry_3']):
    print('angle %s %s %s %r %s %s' % (row[0], row[1], row[2], gemmi.cif.as_number(row[3]), row[4], row[5]))
