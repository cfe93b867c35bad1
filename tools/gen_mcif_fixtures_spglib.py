#!/usr/bin/python3
"""Magnetic CIF files written by PyCifRW from spglib's magnetic database, for
the tests of the magnetic CIF reader and writer of krsl_io_formats:

  tests/fixtures/io_formats/mcif/g<uni>.mcif   one file per group
  tests/fixtures/io_formats/mcif/expected.txt  what each file holds

The groups: for each of the space-group types 2, 14, 62, 63, 139, 166, 194
and 225 (primitive, C-, I-, R- and F-centred lattices), the first magnetic
group of each of the four magnetic types (1 colourless, 2 grey, 3 black and
white, 4 black and white with anti-centring translations) in spglib's order
of the UNI numbers.  Operators are those of spglib's BNS setting
(get_magnetic_symmetry_from_database), translations reduced into [0, 1).

Files alternate between the two generations of data names: even positions
in the list use the dotted names (_space_group_magn.number_BNS,
_space_group_symop_magn_operation.xyz, _atom_site_moment.crystalaxis_x, and
for a group with pure translations the representatives in the operator loop
and the translations in _space_group_symop_magn_centering.xyz), odd ones the
older names (_magnetic_space_group_bns_number,
_magnetic_space_group_symop_operation_xyz, _magnetic_atom_site_label, ...)
with every operator in one loop.  The operators are written in a shuffled
order (fixed seed), each with its moment part det(R) R times the time
reversal.  Every file has the cell, an atom Fe1 on a general position and an
atom O1 at the origin; the site multiplicity column is given in every other
file (the reader counts the orbit otherwise); Fe1 carries a moment (not in
a grey group, where no moment is allowed), a constraint row, and in every
third file anisotropic U; representation and propagation-vector loops are
given in some files.

expected.txt, per file:
  file <name> uni <n> bns <BNS> type <t> multip <n> cell a b c al be ga
  op r11 .. r33 t1 t2 t3 tr        every operator, sorted as texts
  atom <label> <mult> <occupancy on the scale of the general position> x y z mx my mz
  kv <label> k1 k2 k3             (when the file has the loop)
  irrep <label> <dimension>       (when the file has the loop)
Operator lines follow tests/fixtures/magnetic_groups/spglib_operators.txt.

Packages: python3-spglib 2.0.2, python3-pycifrw 4.4, Python 3.11.
Run: /usr/bin/python3 tools/gen_mcif_fixtures_spglib.py [--check]
(--check writes into a temporary folder and compares with the committed files.)
"""
import filecmp
import os
import random
import sys
import tempfile
from fractions import Fraction

import numpy as np
import spglib
import CifFile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, 'tests', 'fixtures', 'io_formats', 'mcif')
SPACE_GROUPS = [2, 14, 62, 63, 139, 166, 194, 225]
CELLS = {'triclinic': (5.4321, 6.1234, 7.2345, 81.5, 97.25, 101.75),
         'monoclinic': (5.4321, 6.1234, 7.2345, 90.0, 103.5, 90.0),
         'orthorhombic': (5.4321, 6.1234, 7.2345, 90.0, 90.0, 90.0),
         'tetragonal': (5.4321, 5.4321, 7.2345, 90.0, 90.0, 90.0),
         'hexagonal': (5.4321, 5.4321, 7.2345, 90.0, 90.0, 120.0),
         'cubic': (5.4321, 5.4321, 5.4321, 90.0, 90.0, 90.0)}


def system(sg):
    if sg <= 2:
        return 'triclinic'
    if sg <= 15:
        return 'monoclinic'
    if sg <= 74:
        return 'orthorhombic'
    if sg <= 142:
        return 'tetragonal'
    if sg <= 194:
        return 'hexagonal'
    return 'cubic'


def frac(v):
    f = Fraction(float(v)).limit_denominator(24) % 1
    return '0' if f == 0 else '%d/%d' % (f.numerator, f.denominator)


def xyz_text(rot, tr, letters=('x', 'y', 'z')):
    parts = []
    for i in range(3):
        s = ''
        for j in range(3):
            c = int(rot[i][j])
            if c == 0:
                continue
            s += ('+' if c > 0 and s else '') + ('-' if c < 0 else '') + ('' if abs(c) == 1 else str(abs(c))) + letters[j]
        t = Fraction(float(tr[i])).limit_denominator(24) % 1 if tr is not None else 0
        if t != 0:
            s += '+%d/%d' % (t.numerator, t.denominator) if t.denominator != 1 else '+%d' % t.numerator
        parts.append(s)
    return ','.join(parts)


def groups():
    chosen = []
    for uni in range(1, 1652):
        t = spglib.get_magnetic_spacegroup_type(uni)
        if t['number'] not in SPACE_GROUPS:
            continue
        if any(c[1]['number'] == t['number'] and c[1]['type'] == t['type'] for c in chosen):
            continue
        chosen.append((uni, t))
    return chosen


def operators(uni):
    d = spglib.get_magnetic_symmetry_from_database(uni)
    ops = []
    for r, t, tr in zip(d['rotations'], d['translations'], d['time_reversals']):
        t = np.array([float(Fraction(float(x)).limit_denominator(24) % 1) for x in t])
        ops.append((np.array(r, dtype=int), t, -1 if tr else 1))
    return ops


def op_line(r, t, s):
    return ' '.join(str(int(x)) for x in r.flatten()) + ' ' + ' '.join(frac(x) for x in t) + ' ' + str(s)


def orbit_size(ops, x):
    seen = []
    for r, t, _ in ops:
        y = (r.dot(x) + t) % 1.0
        y = np.where(np.abs(y - 1.0) < 1e-4, 0.0, y)
        if not any(np.all(np.abs(((y - z) + 0.5) % 1.0 - 0.5) < 1e-4) for z in seen):
            seen.append(y)
    return len(seen)


def moment_matrix(r, s):
    return int(round(np.linalg.det(r))) * s * r


def write_file(index, uni, t, ops, expected):
    rng = random.Random(1000 + uni)
    new = index % 2 == 0
    name = 'g%d' % uni
    cell = CELLS[system(t['number'])]
    multip = len(ops)
    cf = CifFile.CifFile()
    b = CifFile.CifBlock()
    cf[name] = b
    if new:
        b['_space_group_magn.number_BNS'] = t['bns_number']
        b['_space_group_magn.number_OG'] = t['og_number']
        b['_parent_space_group.IT_number'] = str(t['number'])
        b['_magnetic_space_group.transform_from_parent_Pp_abc'] = 'a,b,c;0,0,0'
    else:
        b['_magnetic_space_group_bns_number'] = t['bns_number']
        b['_magnetic_space_group_og_number'] = t['og_number']
        b['_parent_space_group_IT_number'] = str(t['number'])
    b['_magnetic_space_group_standard_setting'] = 'yes'
    pre = '_cell_' if new else '_magnetic_cell_'
    for key, v, sig in zip(['length_a', 'length_b', 'length_c', 'angle_alpha', 'angle_beta', 'angle_gamma'], cell,
                           ['(3)', '(4)', '(5)', '', '', '']):
        b[pre + key] = ('%.4f' % v if key.startswith('length') else '%.2f' % v) + sig

    shuffled = ops[:]
    rng.shuffle(shuffled)
    translations = [o for o in shuffled if np.array_equal(o[0], np.eye(3, dtype=int))]
    split = new and len(translations) > 1
    if split:
        reps, seen = [], []
        for o in shuffled:
            key = tuple(o[0].flatten())
            if key not in seen:
                seen.append(key)
                reps.append(o)
        # The identity first in the centring loop, the others shuffled.
        ident = [o for o in translations if not o[1].any() and o[2] == 1][0]
        cent = [ident] + [o for o in translations if o is not ident]
        n_ids = ['%d' % (k + 1) for k in range(len(reps))]
        b['_space_group_symop_magn_operation.id'] = n_ids
        b['_space_group_symop_magn_operation.xyz'] = ['%s,%+d' % (xyz_text(r, tt), s) for r, tt, s in reps]
        b['_space_group_symop_magn_operation.mxmymz'] = [xyz_text(moment_matrix(r, s), None, ('mx', 'my', 'mz'))
                                                         for r, tt, s in reps]
        b.CreateLoop(['_space_group_symop_magn_operation.id', '_space_group_symop_magn_operation.xyz',
                      '_space_group_symop_magn_operation.mxmymz'])
        b['_space_group_symop_magn_centering.id'] = ['%d' % (k + 1) for k in range(len(cent))]
        b['_space_group_symop_magn_centering.xyz'] = ['%s,%+d' % (xyz_text(r, tt), s) for r, tt, s in cent]
        b['_space_group_symop_magn_centering.mxmymz'] = [xyz_text(moment_matrix(r, s), None, ('mx', 'my', 'mz'))
                                                         for r, tt, s in cent]
        b.CreateLoop(['_space_group_symop_magn_centering.id', '_space_group_symop_magn_centering.xyz',
                      '_space_group_symop_magn_centering.mxmymz'])
    else:
        idn = '_space_group_symop_magn_operation.' if new else '_magnetic_space_group_symop_'
        names = [idn + 'id', idn + ('xyz' if new else 'operation_xyz'), idn + ('mxmymz' if new else 'operation_mxmymz')]
        b[names[0]] = ['%d' % (k + 1) for k in range(len(shuffled))]
        b[names[1]] = ['%s,%+d' % (xyz_text(r, tt), s) for r, tt, s in shuffled]
        b[names[2]] = [xyz_text(moment_matrix(r, s), None, ('mx', 'my', 'mz')) for r, tt, s in shuffled]
        b.CreateLoop(names)

    grey = t['type'] == 2
    fe = np.array([0.1234, 0.2345, 0.3456])
    o1 = np.array([0.0, 0.0, 0.0])
    m_fe = (0.0, 0.0, 0.0) if grey else (1.25, -0.75, 2.5)
    mult_fe, mult_o = orbit_size(ops, fe), orbit_size(ops, o1)
    with_mult = index % 4 < 2
    ap = '_atom_site_' if new else '_magnetic_atom_site_'
    b[ap + 'label'] = ['Fe1', 'O1']
    b[ap + 'type_symbol'] = ['Fe3+', 'O2-'] if new else ['Fe', 'O']
    b[ap + 'fract_x'] = ['0.1234(2)', '0.00000']
    b[ap + 'fract_y'] = ['0.2345(3)', '0.00000']
    b[ap + 'fract_z'] = ['0.3456(4)', '0.00000']
    b[ap + 'U_iso_or_equiv'] = ['0.0100(5)', '0.0123']
    b[ap + 'occupancy'] = ['1.0', '0.5']
    loop = [ap + k for k in ['label', 'type_symbol', 'fract_x', 'fract_y', 'fract_z', 'U_iso_or_equiv', 'occupancy']]
    if with_mult:
        b[ap + 'symmetry_multiplicity'] = [str(mult_fe), str(mult_o)]
        loop.append(ap + 'symmetry_multiplicity')
    b.CreateLoop(loop)
    if index % 3 == 0:
        names = ['_atom_site_aniso_label'] + ['_atom_site_aniso_U_%s' % k for k in ['11', '22', '33', '12', '13', '23']]
        vals = [['Fe1'], ['0.011(1)'], ['0.012(1)'], ['0.013(1)'], ['0.001'], ['-0.002'], ['0.003']]
        for n, v in zip(names, vals):
            b[n] = v
        b.CreateLoop(names)
    if not grey:
        mp = '_atom_site_moment.' if new else '_magnetic_atom_site_moment_'
        names = [mp + 'label'] + [mp + ('crystalaxis_' + c if new else 'crystalaxis_m' + c) for c in 'xyz']
        b[names[0]] = ['Fe1']
        for n, v in zip(names[1:], m_fe):
            b[n] = ['%.3f(2)' % v]
        b.CreateLoop(names)
        b['_magnetic_atom_site_moment_symmetry_constraints_label'] = ['Fe1']
        b['_atom_site_magnetic_moment_symmetry_constraints_mxmymz'] = ['mx,my,mz']
        b.CreateLoop(['_magnetic_atom_site_moment_symmetry_constraints_label',
                      '_atom_site_magnetic_moment_symmetry_constraints_mxmymz'])
    kv = None
    if index % 2 == 1 or t['type'] == 4:
        kv = ('k1', '0', '0', '1/2') if t['type'] == 4 else ('k1', '0', '0', '0')
        b['_magnetic_propagation_vector_seq_id'] = [kv[0]]
        b['_magnetic_propagation_vector_kxkykz'] = ['[%s,%s,%s]' % kv[1:]]
        b.CreateLoop(['_magnetic_propagation_vector_seq_id', '_magnetic_propagation_vector_kxkykz'])
    irrep = None
    if index % 3 != 1:
        irrep = ('mGM1+', 1)
        b['_irrep_id'] = [irrep[0]]
        b['_irrep_dimension'] = [str(irrep[1])]
        b['_irrep_direction_type'] = ['(a)']
        b['_irrep_action'] = ['primary']
        b.CreateLoop(['_irrep_id', '_irrep_dimension', '_irrep_direction_type', '_irrep_action'])

    with open(os.path.join(OUT, name + '.mcif'), 'w') as f:
        f.write(cf.WriteOut())
    expected.append('file %s uni %d bns %s type %d multip %d cell %s' % (
        name, uni, t['bns_number'], t['type'], multip, ' '.join('%g' % v for v in cell)))
    for line in sorted(op_line(*o) for o in ops):
        expected.append('op ' + line)
    for label, mult, occ, x, m in [('Fe1', mult_fe, 1.0, fe, m_fe), ('O1', mult_o, 0.5, o1, (0.0, 0.0, 0.0))]:
        expected.append('atom %s %d %.6f %s %s' % (label, mult, occ * mult / multip, ' '.join('%g' % v for v in x),
                                                   ' '.join('%g' % v for v in m)))
    if kv:
        expected.append('kv %s %s' % (kv[0], ' '.join('%g' % float(Fraction(v)) for v in kv[1:])))
    if irrep:
        expected.append('irrep %s %d' % irrep)


def main():
    global OUT
    committed = OUT
    check = '--check' in sys.argv[1:]
    if check:
        OUT = tempfile.mkdtemp(prefix='mcif_fixtures_')
    os.makedirs(OUT, exist_ok=True)
    expected = ['# spglib %s magnetic database through PyCifRW: see tools/gen_mcif_fixtures_spglib.py' % spglib.__version__]
    for index, (uni, t) in enumerate(groups()):
        write_file(index, uni, t, operators(uni), expected)
    with open(os.path.join(OUT, 'expected.txt'), 'w') as f:
        f.write('\n'.join(expected) + '\n')
    if check:
        names = sorted(os.listdir(OUT))
        same = names == sorted(os.listdir(committed)) and all(
            filecmp.cmp(os.path.join(OUT, n), os.path.join(committed, n), shallow=False) for n in names)
        print('fixtures ' + ('unchanged' if same else 'DIFFER from ' + OUT))
        sys.exit(0 if same else 1)


if __name__ == '__main__':
    main()
