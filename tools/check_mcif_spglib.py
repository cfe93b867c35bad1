#!/usr/bin/python3
"""The magnetic space group of the structure of a magnetic CIF, found by
spglib, for the tests of the magnetic CIF writers.

  check_mcif_spglib.py FILE...

Each file is read with gemmi's CIF parser (the block that holds the cell);
its sites are expanded by every operation of _space_group_symop_magn_operation
combined with every centring of _space_group_symop_magn_centering (an
operation "x,y,z+1/2,-1" carries its time reversal), the moments along the
cell axes (_atom_site_moment.crystalaxis_*) turned with the operators as
axial vectors (m' = theta det(R) R m on lattice components) and given to
spglib in Cartesian components.  Printed, one line per file:
  ok <file> sites=<n> uni=<number> bns=<BNS number> written_bns=<the file's
     _space_group_magn.number_BNS or ?>
  fail <file>: <message>
  missing <reader> <Debian package>
Exit status: 1 when a file fails; 77 when gemmi or spglib is missing; else 0.
"""
import sys
from fractions import Fraction


def numeric(text):
    """A CIF number without its standard uncertainty."""
    t = text.split('(')[0]
    return float(t)


def parse_op(text):
    """'x,y,z+1/2,-1' -> (R, t, theta): rows of R act on (x, y, z)."""
    import numpy as np
    parts = [p.strip() for p in text.strip().strip("'\"").split(',')]
    theta = 1
    if len(parts) == 4:
        theta = int(round(float(parts[3])))
    R = np.zeros((3, 3))
    t = np.zeros(3)
    for i, p in enumerate(parts[:3]):
        expr = p.replace('-', '+-')
        for term in [s for s in expr.split('+') if s]:
            sign = 1.0
            if term.startswith('-'):
                sign, term = -1.0, term[1:]
            done = False
            for j, v in enumerate('xyz'):
                if term.endswith(v):
                    c = term[:-1]
                    c = c.rstrip('*')
                    coef = float(Fraction(c)) if c else 1.0
                    R[i, j] += sign * coef
                    done = True
                    break
            if not done:
                num, _, den = term.partition('/')
                t[i] += sign * float(num) / (float(den) if den else 1.0)
    return R, t, theta


def analyse(gemmi, spglib, path):
    import numpy as np
    doc = gemmi.cif.read_file(path)
    block = None
    for b in doc:
        if b.find_value('_cell_length_a') is not None:
            block = b
            break
    if block is None:
        raise ValueError('no block with a cell')
    cell = [numeric(block.find_value(n)) for n in (
        '_cell_length_a', '_cell_length_b', '_cell_length_c',
        '_cell_angle_alpha', '_cell_angle_beta', '_cell_angle_gamma')]
    uc = gemmi.UnitCell(*cell)
    A = np.array(uc.orth.mat.tolist())  # columns a, b, c in Cartesian
    ops = [parse_op(v) for v in block.find_loop('_space_group_symop_magn_operation.xyz')]
    cent = [parse_op(v) for v in block.find_loop('_space_group_symop_magn_centering.xyz')] or \
        [(np.eye(3), np.zeros(3), 1)]
    full = []
    for R, t, th in ops:
        for Rc, tc, thc in cent:
            full.append((Rc @ R, Rc @ t + tc, th * thc))
    tab = block.find(['_atom_site_label', '_atom_site_type_symbol', '_atom_site_fract_x',
                      '_atom_site_fract_y', '_atom_site_fract_z'])
    mom = {}
    mt = block.find(['_atom_site_moment.label', '_atom_site_moment.crystalaxis_x',
                     '_atom_site_moment.crystalaxis_y', '_atom_site_moment.crystalaxis_z'])
    for row in mt:
        mom[row[0]] = np.array([numeric(row[1]), numeric(row[2]), numeric(row[3])])
    types = {}
    positions, numbers, magmoms = [], [], []
    lengths = np.array(cell[:3])
    for row in tab:
        label, typ = row[0], row[1]
        x = np.array([numeric(row[2]), numeric(row[3]), numeric(row[4])])
        m = mom.get(label, np.zeros(3)) / lengths  # lattice components
        types.setdefault(typ, len(types) + 1)
        for R, t, th in full:
            xp = (R @ x + t) % 1.0
            xp[np.isclose(xp, 1.0, atol=1e-5)] = 0.0
            if any(np.abs((xp - p + 0.5) % 1.0 - 0.5).sum() < 1e-4 for p in positions):
                continue
            mp = th * np.linalg.det(R) * (R @ m)
            positions.append(xp)
            numbers.append(types[typ])
            magmoms.append(A @ mp)
    lattice = A.T  # rows a, b, c
    ds = spglib.get_magnetic_symmetry_dataset((lattice, positions, numbers, magmoms), symprec=1e-3)
    if ds is None:
        raise ValueError('spglib found no magnetic group')
    uni = ds['uni_number'] if isinstance(ds, dict) else ds.uni_number
    t = spglib.get_magnetic_spacegroup_type(uni)
    bns = t['bns_number'] if isinstance(t, dict) else t.bns_number
    written = block.find_value('_space_group_magn.number_BNS') or '?'
    return 'sites=%d uni=%d bns=%s written_bns=%s' % (len(positions), uni, bns, written)


def main(argv):
    try:
        import gemmi
    except Exception:
        gemmi = None
    try:
        import spglib
    except Exception:
        spglib = None
    if gemmi is None or spglib is None:
        if gemmi is None:
            print('missing gemmi python3-gemmi')
        if spglib is None:
            print('missing spglib python3-spglib')
        return 77
    failed = False
    for f in argv:
        try:
            print('ok %s %s' % (f, analyse(gemmi, spglib, f)))
        except Exception as e:
            failed = True
            print('fail %s: %s' % (f, ' '.join(str(e).split()) or type(e).__name__))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
