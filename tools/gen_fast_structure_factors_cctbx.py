"""Fixture of the fast structure-factor tests of quelmark (qm_sim_anl), from
cctbx:

  tests/fixtures/structure_factors/fast_structure_factors_cctbx.txt
      for NaCl (F m -3 m), CsCl (P m -3 m) and a small P 21 21 21 structure
      (six atoms, two of them with anisotropic displacement parameters), in
      the format of structure_factors_cctbx.txt with two additions: a line
      "electron SPECIES Z" per species (the atomic number of the Mott-Bethe
      formula) and, on every reflection line, |F(h)|^2 for electrons.

Radiations: X-rays with the four Gaussians and c of the International Tables
(eltbx.xray_scattering it1992) and f', f'' at Cu K-alpha1 (eltbx.sasaki);
neutrons with the coherent scattering lengths (neutron_news_1992, fm / 10);
electrons with the Mott-Bethe factor 0.023934 (Z - f_x(s)) / s^2 of the same
Gaussians (no f', f''), given to cctbx reflection by reflection as a constant
form factor.  cctbx.xray.structure.structure_factors (algorithm "direct")
sums every atom over the complete space group.

Packages: python3-cctbx 2022.9 (Debian), Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_fast_structure_factors_cctbx.py           writes the fixture
  /usr/bin/python3 tools/gen_fast_structure_factors_cctbx.py --check   compares only
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import krsl_tables as kt
from gen_structure_factors_cctbx import WAVELENGTH, build, reflections

from cctbx import crystal, miller, xray
from cctbx.array_family import flex
from cctbx.eltbx import neutron, sasaki, xray_scattering, tiny_pse

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'structure_factors', 'fast_structure_factors_cctbx.txt')

PHASES = [
    ('NaCl', 'F m -3 m', 'F m -3 m', (5.6402, 5.6402, 5.6402, 90, 90, 90), [
        ('Na', 'Na', 'na', 0.0, 0.0, 0.0, 1.10, None),
        ('Cl', 'Cl', 'cl', 0.5, 0.5, 0.5, 0.95, None)]),
    ('CsCl', 'P m -3 m', 'P m -3 m', (4.123, 4.123, 4.123, 90, 90, 90), [
        ('Cs', 'Cs', 'cs', 0.0, 0.0, 0.0, 1.60, None),
        ('Cl', 'Cl', 'cl', 0.5, 0.5, 0.5, 1.30, None)]),
    ('P212121', 'P 21 21 21', 'P 21 21 21', (6.123, 7.456, 9.789, 90, 90, 90), [
        ('S1', 'S', 's', 0.1234, 0.2345, 0.3456, 1.10, None),
        ('O1', 'O', 'o', 0.4012, 0.1733, 0.0621, None, (0.0110, 0.0070, 0.0042, 0.0011, -0.0008, 0.0005)),
        ('O2', 'O', 'o', 0.7311, 0.4420, 0.2870, 1.90, None),
        ('N1', 'N', 'n', 0.2650, 0.8122, 0.5533, 1.40, None),
        ('C1', 'C', 'c', 0.9123, 0.6011, 0.8044, None, (0.0090, 0.0060, 0.0035, -0.0010, 0.0006, -0.0004)),
        ('C2', 'C', 'c', 0.5560, 0.0571, 0.6620, 1.60, None)]),
]


def electron_f(el, s2):
    g = xray_scattering.it1992(el).fetch()
    fx = g.c() + sum(a * math.exp(-b * s2) for a, b in zip(g.array_of_a(), g.array_of_b()))
    z = tiny_pse.table(el).atomic_number()
    return 0.023934 * (z - fx) / s2


def electron_f2(cs, atoms, h):
    """|F(h)|^2 for electrons: the structure with constant factors at s(h)."""
    s2 = 0.25 / cs.unit_cell().d(h) ** 2
    xs = build(cs, atoms, 'neutron')
    custom = {el: xray_scattering.gaussian(electron_f(el, s2)) for _, el, *_ in atoms}
    xs.scattering_type_registry(custom_dict=custom)
    ms = miller.set(cs, flex.miller_index([h]), anomalous_flag=True)
    f = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm='direct').f_calc().data()
    return abs(f[0]) ** 2


def main():
    args = kt.main_args(__doc__)
    out = ['# Fast structure factors from cctbx (tools/gen_fast_structure_factors_cctbx.py)',
           '# phase NAME SYMBOL a b c alpha beta gamma NATOM NREFL',
           '# atom LABEL SPECIES x y z B occ beta11 beta22 beta33 beta12 beta13 beta23 (B 0 with betas)',
           '# xray SPECIES a1 b1 a2 b2 a3 b3 a4 b4 c fp fpp   neutron SPECIES b   electron SPECIES Z',
           '# refl h k l s2 F2mean_xray F2exact_xray F2_neutron F2_electron']
    for name, ours, sym, cell, atoms in PHASES:
        cs = crystal.symmetry(unit_cell=cell, space_group_symbol=sym)
        refl = reflections(cs, 0.9, 16)
        out.append('phase %s %s %s %d %d' % (name, ours.replace(' ', '_'), ' '.join('%.4f' % c for c in cell),
                                             len(atoms), len(refl)))
        gmult = cs.space_group().order_z()
        for label, el, sp, x, y, z, b, beta in atoms:
            ss = cs.special_position_settings().site_symmetry((x, y, z))
            occ = ss.multiplicity() / gmult
            bb = beta if beta is not None else (0, 0, 0, 0, 0, 0)
            out.append('atom %s %s %.5f %.5f %.5f %.4f %.8f %s' % (
                label, sp, x, y, z, b if b is not None else 0.0, occ, ' '.join('%.5f' % v for v in bb)))
        seen = set()
        for label, el, sp, *_ in atoms:
            if sp in seen:
                continue
            seen.add(sp)
            g = xray_scattering.it1992(el).fetch()
            ff = sasaki.table(el).at_angstrom(WAVELENGTH)
            ab = []
            for a, bv in zip(g.array_of_a(), g.array_of_b()):
                ab += [a, bv]
            out.append('xray %s %s %.5f %.5f %.5f' % (sp, ' '.join('%.5f' % v for v in ab), g.c(), ff.fp(), ff.fdp()))
            bl = neutron.neutron_news_1992_table(el).bound_coh_scatt_length().real / 10.0
            out.append('neutron %s %.5f' % (sp, bl))
            out.append('electron %s %d' % (sp, tiny_pse.table(el).atomic_number()))
        xs_x = build(cs, atoms, 'xray')
        xs_n = build(cs, atoms, 'neutron')
        both = []
        for h in refl:
            both += [h, tuple(-v for v in h)]
        ms = miller.set(cs, flex.miller_index(both), anomalous_flag=True)
        fx = ms.structure_factors_from_scatterers(xray_structure=xs_x, algorithm='direct').f_calc().data()
        fn = ms.structure_factors_from_scatterers(xray_structure=xs_n, algorithm='direct').f_calc().data()
        uc = cs.unit_cell()
        for i, h in enumerate(refl):
            s2 = 0.25 / uc.d(h) ** 2
            fp_, fm_ = abs(fx[2 * i]) ** 2, abs(fx[2 * i + 1]) ** 2
            out.append('refl %d %d %d %.8f %.6f %.6f %.6f %.6f' % (h[0], h[1], h[2], s2, 0.5 * (fp_ + fm_), fp_,
                                                                    abs(fn[2 * i]) ** 2, electron_f2(cs, atoms, h)))
    kt.emit(OUT, '\n'.join(out) + '\n', args.check)


if __name__ == '__main__':
    main()
