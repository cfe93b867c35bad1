"""Fixtures of the tests of krsl_atom_typedef, from cctbx (sgtbx, uctbx,
adptbx):

  tests/fixtures/atom_typedef/site_tensor_constraints_cctbx.txt
      for every special position of the Wyckoff table (one representative
      each, its free coordinates given values): the rotations of the site
      symmetry group and a basis of the symmetric second-rank tensors it
      leaves invariant (cctbx site_symmetry adp_constraints), the site-
      symmetry tables of International Tables A expressed as tensor
      constraints
  tests/fixtures/atom_typedef/atom_report_<n>.txt
      the "Atoms information:" report of a small list of atoms in an
      orthorhombic cell, with the conversions of cctbx.adptbx and the
      eigenvalues of tensors diagonal in the Cartesian frame

The groups are built from the Hall symbol of the first row of the settings
table (library/symmetry/KRSL_Symmetry_Tables_Data_Settings.cpp) whose
Hermann-Mauguin symbol is the key of the Wyckoff row
(library/symmetry/KRSL_Symmetry_Tables_Data_Wyckoff.cpp).

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
python3-numpy 1.24.2, Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_atom_typedef_fixtures.py           writes the fixtures
  /usr/bin/python3 tools/gen_atom_typedef_fixtures.py --check   compares only
"""
import math
import os
from fractions import Fraction

from cctbx import adptbx, sgtbx, uctbx

import krsl_tables as kt

DIR = os.path.join(kt.ROOT, 'tests', 'fixtures', 'atom_typedef')

# Values of the free coordinates of the representatives: general enough
# that no accidental symmetry arises.
FREE = {'x': Fraction(13, 100), 'y': Fraction(27, 100), 'z': Fraction(41, 100)}


def g(x):
    return '%.9g' % x


def constraints_text():
    hall = {}
    for r in kt.settings_rows():
        hall.setdefault(r[1], r[2])
    out = ["""\
# Symmetry constraints of second-rank tensors at every special position of
# the Wyckoff table, from cctbx.sgtbx site_symmetry adp_constraints
# (tools/gen_atom_typedef_fixtures.py).  One block per position:
#   site <Hall symbol>|<orbit number>|<x y z>
#   rot <r11 .. r33>        one line per rotation of the site-symmetry group
#   basis <t11 t22 t33 t12 t13 t23>   one line per independent parameter:
#         a basis of the tensors (u*, or betas) the site symmetry leaves
#         invariant
# The free coordinates of the representative are x = 0.13, y = 0.27, z = 0.41.
"""]
    count = 0
    for key, _, orbits in kt.wyckoff_rows():
        h = hall[key]
        group = sgtbx.space_group(h)
        uc = sgtbx.space_group_info(group=group).any_compatible_unit_cell(volume=1000)
        for k, rep in enumerate(orbits, start=1):
            site = [float(kt.eval_component(c, FREE)) for c in rep.split(',')]
            ss = sgtbx.site_symmetry(uc, group, site, min_distance_sym_equiv=0.01, assert_min_distance_sym_equiv=False)
            # The site must be the stored point itself, not moved onto a special position.
            assert all(abs(a - b) < 1e-9 for a, b in zip(ss.exact_site(), site)), (key, rep)
            out.append('site %s|%d|%s\n' % (h, k, ' '.join(g(x) for x in site)))
            rots = sorted({tuple(int(v) for v in op.r().as_double()) for op in ss.matrices()})
            for r in rots:
                out.append('rot ' + ' '.join(str(v) for v in r) + '\n')
            c = ss.adp_constraints()
            n = c.n_independent_params()
            for i in range(n):
                e = [0.0] * n
                e[i] = 1.0
                out.append('basis ' + ' '.join(g(v) for v in c.all_params(e)) + '\n')
            count += 1
    assert count > 1400, count
    return ''.join(out)


# ---- atom report -------------------------------------------------------------------------

CELL = (5.2, 6.4, 7.9, 90.0, 90.0, 90.0)


def f(w, d, x):
    if abs(x) < 0.5 * 10.0 ** -d:
        x = 0.0
    s = '%*.*f' % (w, d, x)
    return '*' * w if len(s) > w else s


def put(line, col, text):
    """The record line with text written from column col (1-based),
    overwriting what is there and padding with blanks."""
    if len(line) < col - 1:
        line += ' ' * (col - 1 - len(line))
    return line[:col - 1] + text + line[col - 1 + len(text):]


# The atoms: label, symbol, x, biso, occ, mult, moment, charge, active,
# moment_xyz, info, thermal kind, u kind, six values.
ATOMS = [
    ('Fe1', 'Fe', (0.1, 0.2, 0.3), 0.5, 1.0, 4, 2.5, 3.0, True, (1.5, -0.25, 0.0), 'None', 'isotr', 'none', None),
    ('O1_long_label', 'O', (0.25, 0.75, -0.125), 0.82, 0.5, 8, 0.0, -2.0, False, (0.0, 0.0, 0.0), '', 'aniso', 'u_ij',
     (0.012, 0.022, 0.008, 0.0, 0.0, 0.0)),
    ('Ni2', 'Ni', (0.0, 0.5, 0.5), 0.31, 1.0, 2, 1.75, 2.0, True, (0.0, 0.0, 2.0), 'site c', 'aniso', 'beta',
     (0.004, 0.003, 0.002, 0.0, 0.0, 0.0)),
    ('Cl3', 'Cl', (0.6, 0.4, 0.2), 1.2, 1.0, 8, 0.0, -1.0, True, (0.0, 0.0, 0.0), 'None', 'aniso', 'b_ij',
     (1.2, -0.3, 0.9, 0.0, 0.0, 0.0)),
]


def rows(level):
    out = []
    for (lab, sym, x, biso, occ, mult, mom, q, act, mxyz, info, tk, uk, u) in ATOMS:
        tail = ('  ' + info.ljust(80)).rstrip()
        line = put('', 5, lab.ljust(20))
        line = put(line, 16, sym.ljust(2))
        mark = ' ' if act else '-'
        if level == 0:
            line = put(line, 21, ''.join(f(10, 4, v) for v in (*x, biso, occ)) + '%9d' % mult + tail)
        elif level == 1:
            line = put(line, 21, ''.join(f(10, 4, v) for v in (*x, biso, occ, mom, q)))
            line = put(line, 96, mark + '%9d' % mult + tail)
        else:
            line = put(line, 21, ''.join(f(10, 4, v) for v in (*x, biso, occ)) + '%9d' % mult +
                       ''.join(f(10, 4, v) for v in mxyz))
            line = put(line, 112, mark + tail)
        out.append(line)
    return out


def eigen_lines(beta, uc):
    # The Cartesian tensor of these betas is diagonal: its eigenvalues in
    # diagonal order, its eigenvectors the Cartesian axes.
    u_cart = adptbx.u_star_as_u_cart(uc, adptbx.beta_as_u_star(beta))
    assert all(abs(v) < 1e-12 for v in u_cart[3:])
    lines = ['               U-Eigen Value(A**2) ----       Eigen vector(Orth. syst.)     R.M.S (Angstroms)']
    for k in range(3):
        lam = u_cart[k]
        e = [1.0 if i == k else 0.0 for i in range(3)]
        vec = ''.join(' ' + f(10, 5, v) for v in e)
        if lam < 0:
            lines.append(put('', 16, f(10, 5, lam) + '          --- ' + vec + '   -> Matrix U non-positive definite!'))
        else:
            lines.append(put('', 16, f(10, 5, lam) + '          ---(' + vec + ')' + f(14, 5, math.sqrt(lam))))
    ueq = sum(u_cart[:3]) / 3
    lines.append('               Isotropic temperature factor Uequiv(A**2): ' + f(8, 4, ueq))
    lines.append('               Isotropic temperature factor Bequiv(A**2): ' + f(8, 4, 78.95683 * ueq))
    lines.append('')
    return lines


def report_text(level, with_cell):
    uc = uctbx.unit_cell(CELL)
    heads = {0: 'Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult',
             1: 'Atom      Chem        x/a       y/b       z/c       Biso      Occ     Moment    Charge   Active   Mult',
             2: 'Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult      Mx       My       Mz    Active'}
    L = ['', '        Atoms information:', '        ------------------', '']
    if level in heads:
        L += ['    ' + heads[level], '    ' + '=' * len(heads[level])]
        L += rows(level)
    L += ['', '', '    Atom       Type      T_11        T_22        T_33        T_12        T_13        T_23',
          '    ' + '=' * 85]
    six = lambda vals: ''.join(f(12, 6, v) for v in vals)
    for (lab, _, _, _, _, _, _, _, _, _, _, tk, uk, u) in ATOMS:
        if tk != 'aniso':
            continue
        L.append(put(put('', 5, lab.ljust(20)), 16, uk + six(u)))
        if uk == 'beta':
            if with_cell:
                ustar = adptbx.beta_as_u_star(u)
                ucif = adptbx.u_star_as_u_cif(uc, ustar)
                L.append(put('', 16, 'U_ij' + six(ucif)))
                L.append(put('', 16, 'B_ij' + six([adptbx.u_as_b(v) for v in ucif])))
                L += eigen_lines(u, uc)
        elif uk == 'u_ij':
            L.append(put('', 16, 'B_ij' + six([adptbx.u_as_b(v) for v in u])))
            if with_cell:
                beta = adptbx.u_star_as_beta(adptbx.u_cif_as_u_star(uc, u))
                L.append(put('', 16, 'Beta' + six(beta)))
                L += eigen_lines(beta, uc)
        else:
            ucif = [adptbx.b_as_u(v) for v in u]
            L.append(put('', 16, 'U_ij' + six(ucif)))
            if with_cell:
                beta = adptbx.u_star_as_beta(adptbx.u_cif_as_u_star(uc, ucif))
                L.append(put('', 16, 'Beta' + six(beta)))
                L += eigen_lines(beta, uc)
    return '\n'.join(L) + '\n'


# The reports: level and whether the cell is given.
REPORTS = [(0, False), (1, True), (2, True), (3, False)]


def main():
    args = kt.main_args(__doc__)
    os.makedirs(DIR, exist_ok=True)
    ok = kt.emit(os.path.join(DIR, 'site_tensor_constraints_cctbx.txt'), constraints_text(), args.check)
    for n, (level, with_cell) in enumerate(REPORTS, start=1):
        ok = kt.emit(os.path.join(DIR, 'atom_report_%d.txt' % n), report_text(level, with_cell), args.check) and ok
    raise SystemExit(0 if ok else 1)


if __name__ == '__main__':
    main()
