"""Reads a .pdb file with gemmi and prints what it found, for the tests of
krsl_export_vtk:

  cell <a> <b> <c> <alpha> <beta> <gamma>
  symbol <space-group symbol of CRYST1, blanks as "_">
  group <the group gemmi finds by that symbol, its extended symbol, or ->
  z <Z of CRYST1>
  frac <the 9 elements of the fractionalisation matrix, by rows>
  atom <element> <x> <y> <z> <serial>  fractional coordinates and serial
                                   number of every atom

gemmi takes the fractionalisation from the SCALE records.
"""
import sys

import gemmi

st = gemmi.read_pdb(sys.argv[1])
c = st.cell
print('cell %r %r %r %r %r %r' % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma))
print('symbol %s' % st.spacegroup_hm.replace(' ', '_'))
g = gemmi.find_spacegroup_by_name(st.spacegroup_hm)
print('group %s' % (g.xhm().replace(' ', '_') if g else '-'))
print('z %s' % (st.info['_cell.Z_PDB'] if '_cell.Z_PDB' in st.info else '-'))
m = c.frac.mat.tolist()
print('frac %s' % ' '.join(repr(v) for row in m for v in row))
for model in st:
    for chain in model:
        for res in chain:
            for atom in res:
                f = c.fractionalize(atom.pos)
                print('atom %s %r %r %r %d' % (atom.element.name, f.x, f.y, f.z, atom.serial))
    break
