"""Reference tables of the scattering-table tests, from the reference packages:

  tests/fixtures/scattering_tables/elements_reference.txt
      atomic weights (periodictable; cctbx.eltbx.tiny_pse), neutron coherent
      lengths and absorption cross sections (cctbx.eltbx.neutron, Sears 1992),
      incoherent cross sections (periodictable)
  tests/fixtures/scattering_tables/anomalous_reference.txt
      f' and f'' at the K-alpha1 lines of Cr, Fe, Cu, Mo, Ag: cctbx.eltbx.sasaki,
      xraylib Fi/Fii (Kissel), gemmi.cromer_liberman
  tests/fixtures/scattering_tables/magnetic_reference.txt
      <j0>, <j2>, <j4>, <j6> coefficients of the magnetic ions (periodictable)

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
python3-periodictable 1.6.0, python3-xraylib 4.0.0, python3-gemmi 0.5.7,
Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_scattering_fixtures.py           writes the fixtures
  /usr/bin/python3 tools/gen_scattering_fixtures.py --check   compares only
"""
import os
import sys

import gemmi
import periodictable
import xraylib
from cctbx.eltbx import neutron, sasaki, tiny_pse

import krsl_tables as kt

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'scattering_tables')

ELEMENTS_HEADER = """\
# Reference element data, one element a line, by atomic number.
# z symbol mass(periodictable: Coplen 2001) mass(cctbx tiny_pse) b_coh(fm, Sears 1992, cctbx) abs(barn, Sears 1992, cctbx) inc(barn, periodictable); "-" where the package has none
"""


def value(x):
    return "-" if x is None else repr(x)


def elements_text():
    out = [ELEMENTS_HEADER]
    for z in range(1, 104):
        e = periodictable.elements[z]
        try:
            w = tiny_pse.table(e.symbol, True).weight()
        except (RuntimeError, ValueError):
            w = None
        try:
            n = neutron.neutron_news_1992_table(e.symbol, True)  # exact label
            b, absorption = n.bound_coh_scatt_length().real, n.abs_cross_sect()
        except (RuntimeError, ValueError):
            b = absorption = None
        inc = getattr(getattr(e, 'neutron', None), 'incoherent', None)
        out.append("%d %s %s %s %s %s %s\n" % (z, e.symbol.upper(), value(float(e.mass)), value(w), value(b), value(absorption), value(inc)))
    return "".join(out)


ANOMALOUS_HEADER = """\
# f' (Cr Fe Cu Mo Ag K-alpha1) then f'' (same lines), one element a line: z source values
# source: sasaki = cctbx.eltbx.sasaki (Sasaki 1989), kissel = xraylib Fi/Fii,
# kissel+cl = f' of xraylib Fi, f'' of gemmi.cromer_liberman
"""

# K-alpha1 wavelengths (A) of Cr, Fe, Cu, Mo, Ag.
KALPHA1 = (2.28988, 1.93631, 1.54059, 0.70932, 0.55942)
# hc in keV A (CODATA 2018).
HC_KEV_A = 12.398419843320026


def anomalous_source(z):
    """Where the anomalous-dispersion row of element z comes from: Sasaki's
    table to Bi and for U, Kissel's f' with the Cromer-Liberman f'' from Po
    to Pa, Kissel's values from Np on."""
    if z <= 83 or z == 92:
        return 'sasaki'
    return 'kissel+cl' if z <= 91 else 'kissel'


def anomalous_values(z):
    """f' at the five lines, then f''."""
    src = anomalous_source(z)
    if src == 'sasaki':
        t = sasaki.table(periodictable.elements[z].symbol)
        return [t.at_angstrom(l).fp() for l in KALPHA1] + [t.at_angstrom(l).fdp() for l in KALPHA1]
    energies = [HC_KEV_A / l for l in KALPHA1]
    fp = [xraylib.Fi(z, e) for e in energies]
    if src == 'kissel':
        fpp = [-xraylib.Fii(z, e) for e in energies]  # xraylib's Fii carries the opposite sign
    else:
        fpp = [gemmi.cromer_liberman(z, 1000 * e)[1] for e in energies]
    return fp + fpp


def anomalous_text():
    out = [ANOMALOUS_HEADER]
    for z in range(3, 98):
        out.append("%d %s %s\n" % (z, anomalous_source(z), " ".join("%.6f" % v for v in anomalous_values(z))))
    return "".join(out)


MAGNETIC_HEADER = """\
# Magnetic form-factor coefficients A a B b C c D of the ITC Vol C 4.4.5 ions,
# as periodictable gives them: table label values ("-" where it has none)
"""


def magnetic_text():
    out = [MAGNETIC_HEADER]
    j0 = kt.magnetic_labels('j0_rows')[:97]
    for n, label in enumerate(j0, 1):
        element = label[1:-1].capitalize()
        charge = int(label[-1])
        ff = getattr(periodictable, element).magnetic_ff.get(charge)
        kinds = ('j0', 'j2', 'j4', 'j6') if n >= 59 else ('j0', 'j2', 'j4')
        for kind in kinds:
            coef = getattr(ff, kind, None) if ff else None
            name = label if kind == 'j0' else label[1:]
            out.append("%s %s %s\n" % (kind, name, "-" if coef is None else " ".join("%g" % c for c in coef)))
    return "".join(out)


def main():
    args = kt.main_args(__doc__)
    ok = kt.emit(os.path.join(OUT, 'elements_reference.txt'), elements_text(), args.check)
    ok &= kt.emit(os.path.join(OUT, 'anomalous_reference.txt'), anomalous_text(), args.check)
    ok &= kt.emit(os.path.join(OUT, 'magnetic_reference.txt'), magnetic_text(), args.check)
    sys.exit(0 if ok else 1)


if __name__ == '__main__':
    main()
