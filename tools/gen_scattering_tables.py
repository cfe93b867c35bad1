"""Rows of the scattering and chemical tables of the library, from the
reference packages:

  library/scattering/KRSL_Scattering_Chemical_Tables_Data_Xray.cpp
      rows 1 to 211: cctbx.eltbx.xray_scattering.it1992 (International
      Tables C, Table 6.1.1.4)
  library/scattering/KRSL_Scattering_Chemical_Tables_Data_Anomalous.cpp
      f' and f'' at the K-alpha1 lines of Cr, Fe, Cu, Mo, Ag to three
      decimals: cctbx.eltbx.sasaki to Bi, xraylib Fi (Kissel) with the
      Cromer-Liberman f'' of gemmi from Po to Pa, xraylib Fi/Fii from Np on
      (the same values as tools/gen_scattering_fixtures.py)
  library/scattering/KRSL_Scattering_Chemical_Tables_Data_Magnetic.cpp
      <j0>, <j2>, <j4>, <j6> coefficients: periodictable (magnetic_ff)
  library/scattering/KRSL_Scattering_Chemical_Tables_Data_Elements.cpp
      names, atomic weights (Coplen 2001) and covalent radii (Cordero 2008):
      periodictable; van der Waals radii, molar volumes, common oxidation
      states and Shannon (1976) ionic radii: pymatgen's periodic_table.json;
      coherent lengths and absorption cross sections (Sears 1992):
      cctbx.eltbx.neutron; incoherent cross sections: periodictable

Rows and values that come with the tables themselves, not from these
packages, stand as they are in the committed files: the rows named in the
GIVEN_* lists below are not rewritten, and the values of ELEMENT_VALUES
replace the packages' ones.  In the element rows, oxidation states are the
common ones together with those Shannon tabulates (the common ones first,
then Shannon's in ascending order up to five, all sorted), each with its
Shannon ionic radius for six-fold coordination (high spin where two spin
states are given; the coordination nearest to six, the lower on a tie,
where six-fold is not tabulated), 0 where none.

Floats are written with the shortest decimal text of their single-precision
value, f' and f'' with three decimals.

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
python3-periodictable 1.6.0, python3-pymatgen 2022.11.7
(Debian 2022.11.7+dfsg1-11+deb12u2), python3-xraylib 4.0.0,
python3-gemmi 0.5.7, python3-numpy 1.24.2, Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_scattering_tables.py           rewrites the rows in place
  /usr/bin/python3 tools/gen_scattering_tables.py --check   compares only
Only the rows of the tables are written; every other character of the files
stays as it is.
"""
import json
import os
import re
import sys
from decimal import Decimal

import numpy as np
import periodictable
import pymatgen.core
from cctbx.eltbx import neutron
from cctbx.eltbx import xray_scattering

import gen_scattering_fixtures as fixtures
import krsl_tables as kt

LIB = os.path.join(kt.ROOT, 'library')

# Rows given with the tables (keys as stored, trailing blanks removed).
GIVEN_XRAY = {'o-2', 'ze', 'd'}
GIVEN_ANOMALOUS = {'h', 'he', 'li', 'c', 'o', 'v', 'fe', 'cu', 'mo', 'ag', 'gd', 'u', 'bk', 'ze'}
GIVEN_MAGNETIC = {'j0_rows': {'MMN5', 'MPR3'}, 'j2_rows': {'MN5', 'PR3'}, 'j4_rows': {'MN5', 'PR3'},
                  'j6_rows': {'PR3'}}
GIVEN_MAGNETIC_FROM_ROW = 98  # rows 98 on of the <j0> table
GIVEN_ELEMENTS = {'H', 'B', 'C', 'O', 'NE', 'FE', 'NI', 'GD', 'U', 'KU', 'HA', 'BS', 'ZE', 'D'}

# Element values given with the table: weights of radioactive elements (mass
# numbers), neutron values, and the columns held at 0.
_RADIOACTIVE_MASS = {'TC': 97, 'PM': 145, 'PO': 209, 'AT': 210, 'RN': 222, 'FR': 223, 'AC': 227, 'PU': 244,
                     'AM': 243, 'CM': 247, 'BK': 247, 'CF': 251, 'ES': 254, 'FM': 257, 'MD': 258, 'NO': 255,
                     'LR': 260}
_NEUTRON = {'TC': (0.68, 0.5, 20), 'PM': (1.26, 1.3, 168.4), 'RA': (1.0, 0, 12.8), 'PA': (0.91, 0.1, 200.6),
            'NP': (1.055, 0.5, 175.9), 'PU': (1.41, 0, 558), 'AM': (0.83, 0.3, 75.3), 'CM': (0.95, 0, 16.2)}
_LATE = ['BK', 'CF', 'ES', 'FM', 'MD', 'NO', 'LR']
ELEMENT_VALUES = {}
for _s, _m in _RADIOACTIVE_MASS.items():
    ELEMENT_VALUES.setdefault(_s, {})['weight'] = _m
for _s, (_b, _i, _a) in _NEUTRON.items():
    ELEMENT_VALUES.setdefault(_s, {}).update(coherent=_b, incoherent=_i, absorption=_a)
for _s in ['YB', 'AT', 'RN', 'FR', 'RA', 'AC', 'PA', 'NP', 'PU', 'AM', 'CM'] + _LATE:
    ELEMENT_VALUES.setdefault(_s, {})['covalent'] = 0
for _s in ['ES', 'FM', 'MD', 'NO', 'LR']:
    ELEMENT_VALUES.setdefault(_s, {})['second'] = 0
for _s in ['TC', 'PM', 'AT', 'RN', 'FR', 'AC', 'PU', 'CM'] + _LATE:
    ELEMENT_VALUES.setdefault(_s, {})['volume'] = 0
for _s in ['PO', 'AT', 'RN', 'FR', 'AC'] + _LATE:
    ELEMENT_VALUES.setdefault(_s, {}).update(coherent=0, incoherent=0, absorption=0)


class NoPackageRow(Exception):
    """A row of the table that stands for nothing the packages tabulate."""


def f32(x):
    """The shortest decimal text of the single-precision value, as a C++ float."""
    return np.format_float_positional(np.float32(x), trim='0') + 'f'


def floats(values):
    return ", ".join(f32(x) for x in values)


# ---- X-ray form factors ------------------------------------------------------

def it1992_label(key):
    """'fe+3' -> 'Fe3+', 'cv' -> 'Cval', 'siv' -> 'Sival', 'h' -> 'H'."""
    special = {'cv': 'Cval', 'siv': 'Sival'}
    if key in special:
        return special[key]
    m = re.match(r'([a-z]+)([+-])(\d)$', key)
    if m:
        return m.group(1).capitalize() + m.group(3) + m.group(2)
    return key.capitalize()


def xray_row(row, n, given=True):
    key = row[0].rstrip()
    if given and key in GIVEN_XRAY:
        return None
    g = xray_scattering.it1992(it1992_label(key), True).fetch()
    return '{"%s", %d, {%s}, {%s}, %s}' % (row[0], row[1], floats(g.array_of_a()), floats(g.array_of_b()), f32(g.c()))


# ---- anomalous dispersion ----------------------------------------------------

def three_decimals(x):
    s = "%.3f" % x
    return ("0.000" if s == "-0.000" else s) + "f"


def anomalous_row(row, z, given=True):
    if given and row[0].rstrip() in GIVEN_ANOMALOUS:
        return None
    if z > 97:
        raise NoPackageRow(row[0])  # the zero entry
    v = fixtures.anomalous_values(z)
    return '{"%s", {%s}, {%s}}' % (row[0], ", ".join(three_decimals(x) for x in v[:5]),
                                   ", ".join(three_decimals(x) for x in v[5:]))


# ---- magnetic form factors ---------------------------------------------------

def magnetic_row(row, n, table, given=True):
    label = row[0].rstrip()
    if given and (label in GIVEN_MAGNETIC[table] or (table == 'j0_rows' and n >= GIVEN_MAGNETIC_FROM_ROW)):
        return None
    ion = label[1:] if table == 'j0_rows' else label
    ff = getattr(periodictable, ion[:-1].capitalize()).magnetic_ff[int(ion[-1])]
    coef = getattr(ff, table[:2])
    # periodictable keeps the printed digits (to float precision): %g gives them back
    return '{"%s", {%s}}' % (row[0], ", ".join(f32(float("%g" % c)) for c in coef))


# ---- elements ----------------------------------------------------------------

_PYMATGEN = json.load(open(os.path.join(os.path.dirname(pymatgen.core.__file__), 'periodic_table.json')))
_ROMAN = {'I': 1, 'II': 2, 'III': 3, 'IV': 4, 'V': 5, 'VI': 6, 'VII': 7, 'VIII': 8, 'IX': 9, 'X': 10, 'XI': 11,
          'XII': 12, 'XIV': 14}


def coordination(name):
    return _ROMAN[re.match(r'[IVX]+', name).group(0)]


def shannon_radius(data):
    """Ionic radius for six-fold coordination, high spin where two spin
    states are given, else for the coordination nearest to six."""
    cn = min(data, key=lambda c: (abs(coordination(c) - 6), coordination(c), c != re.match(r'[IVX]+', c).group(0)))
    spins = data[cn]
    spin = 'High Spin' if 'High Spin' in spins else sorted(spins)[0]
    return spins[spin]['ionic_radius']


def oxidation_states(symbol):
    p = _PYMATGEN[symbol]
    common = list(p.get('Common oxidation states') or [])
    shannon = p.get('Shannon radii') or {}
    states = list(common)
    for s in sorted(int(k) for k in shannon):
        if len(states) < 5 and s not in states:
            states.append(s)
    states.sort()
    radii = [shannon_radius(shannon[str(s)]) if str(s) in shannon else 0 for s in states]
    return states + [0] * (5 - len(states)), radii + [0] * (5 - len(radii))


def number_or_zero(x):
    if isinstance(x, str):
        m = re.match(r'[0-9.]+', x)
        return float(m.group(0)) if m else 0
    return 0 if x is None else x


def tenth(x):
    """x / 10 from the shortest text of the single-precision x (-1.9 -> -0.19)."""
    return float(Decimal(np.format_float_positional(np.float32(x), trim='0')) / 10)


def element_row(row, z, given=True):
    symbol = row[0].strip()
    if given and symbol in GIVEN_ELEMENTS:
        return None
    if z > 103:
        raise NoPackageRow(symbol)  # Ku, Ha and the special entries
    e = periodictable.elements[z]
    p = _PYMATGEN[e.symbol]
    try:
        n = neutron.neutron_news_1992_table(e.symbol, True)
        coherent, absorption = tenth(n.bound_coh_scatt_length().real), n.abs_cross_sect()
    except (RuntimeError, ValueError):
        coherent = absorption = 0
    v = {'weight': e.mass, 'covalent': e.covalent_radius or 0, 'second': number_or_zero(p.get('Van der waals radius')),
         'volume': number_or_zero(p.get('Molar volume')), 'coherent': coherent,
         'incoherent': e.neutron.incoherent or 0, 'absorption': absorption}
    if given:
        v.update(ELEMENT_VALUES.get(symbol, {}))
    ox, radii = oxidation_states(e.symbol)
    return '{"%s", "%s", %d, %s, {%s}, {%s}, %s}' % (
        row[0], e.name.capitalize(), z, floats([v['weight'], v['covalent'], v['second'], v['volume']]),
        ", ".join(str(s) for s in ox), floats(radii), floats([v['coherent'], v['incoherent'], v['absorption']]))


# ------------------------------------------------------------------------------

def rewrite(path, tables, check):
    """Rewrites in place the rows of the named tables of the file: tables is
    a list of (table name, function(row, row number, given) -> text, or None
    for a row given with the table).  With check, the given rows and values
    that differ from what the packages give are listed."""
    text = open(path).read()
    edits = []
    for name, fn in tables:
        _, rows = kt.table_rows(path, name)
        for n, (row, (start, end)) in enumerate(rows, 1):
            new = fn(row, n)
            if new is not None:
                edits.append((start, end, new))
            if check:
                try:
                    package = fn(row, n, False)
                except NoPackageRow:
                    continue
                except (AttributeError, KeyError, RuntimeError, ValueError, TypeError):
                    package = "(none)"
                committed = new if new is not None else text[start:end]
                if package != committed:
                    print("  %s, row %d, given: %s\n    the packages give: %s" % (name, n, committed, package))
    return kt.emit(path, kt.replace_spans(text, edits), check)


def main():
    args = kt.main_args(__doc__)
    ok = rewrite(os.path.join(LIB, 'KRSL_Scattering_Chemical_Tables_Data_Xray.cpp'),
                 [('rows', xray_row)], args.check)
    ok &= rewrite(os.path.join(LIB, 'KRSL_Scattering_Chemical_Tables_Data_Anomalous.cpp'),
                  [('rows', anomalous_row)], args.check)
    ok &= rewrite(os.path.join(LIB, 'KRSL_Scattering_Chemical_Tables_Data_Magnetic.cpp'),
                  [(t, lambda r, n, given=True, t=t: magnetic_row(r, n, t, given))
                   for t in ('j0_rows', 'j2_rows', 'j4_rows', 'j6_rows')],
                  args.check)
    ok &= rewrite(os.path.join(LIB, 'KRSL_Scattering_Chemical_Tables_Data_Elements.cpp'),
                  [('rows', element_row)], args.check)
    sys.exit(0 if ok else 1)


if __name__ == '__main__':
    main()
