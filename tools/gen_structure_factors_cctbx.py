"""Fixture of the nuclear structure-factor tests of quelmark
(qm_structure_factors::stfac), from cctbx:

  tests/fixtures/structure_factors/structure_factors_cctbx.txt
      for NaCl (F m -3 m), Si (F d -3 m, origin choice 2), PbSO4 (P n m a)
      and alpha-quartz (P 32 2 1, oxygen with anisotropic displacement
      parameters): the structure (cell, atoms with B or beta, occupancy as
      the control file gives it, that is the site multiplicity over the
      general multiplicity), the scattering of each species for X-rays
      (four Gaussians and c, f', f'' at Cu K-alpha1) and for neutrons (the
      coherent scattering length, 10^-12 cm), and for a set of reflections
      (sin theta/lambda)^2 and the Friedel mean (|F(h)|^2 + |F(-h)|^2)/2 and
      |F(h)|^2 for both radiations.

cctbx.xray.structure.structure_factors (algorithm "direct") sums every atom
over the complete space group; the X-ray factors are given to it as custom
Gaussians (the International Tables coefficients of eltbx.xray_scattering
it1992) with f' and f'' from eltbx.sasaki; the neutron lengths come from
eltbx.neutron.neutron_news_1992_table (fm, divided by 10) and are given as
constant Gaussians.  Displacements: u_iso = B / (8 pi^2); beta_ij = 2 pi^2 u*_ij.

Packages: python3-cctbx 2022.9 (Debian), Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/gen_structure_factors_cctbx.py           writes the fixture
  /usr/bin/python3 tools/gen_structure_factors_cctbx.py --check   compares only
"""
import math
import os

import krsl_tables as kt

from cctbx import crystal, miller, xray
from cctbx.array_family import flex
from cctbx.eltbx import neutron, sasaki, xray_scattering

OUT = os.path.join(kt.ROOT, 'tests', 'fixtures', 'structure_factors', 'structure_factors_cctbx.txt')

WAVELENGTH = 1.54056

# name, our symbol, cctbx symbol, cell, atoms (label, element, species name
# of the tables, x, y, z, B or None, beta (6) or None)
PHASES = [
    ('NaCl', 'F m -3 m', 'F m -3 m', (5.6402, 5.6402, 5.6402, 90, 90, 90), [
        ('Na', 'Na', 'na', 0.0, 0.0, 0.0, 1.10, None),
        ('Cl', 'Cl', 'cl', 0.5, 0.5, 0.5, 0.95, None)]),
    ('Si', 'F d -3 m:2', 'F d -3 m :2', (5.4309, 5.4309, 5.4309, 90, 90, 90), [
        ('Si', 'Si', 'si', 0.125, 0.125, 0.125, 0.46, None)]),
    ('PbSO4', 'P n m a', 'P n m a', (8.4797, 5.3988, 6.9593, 90, 90, 90), [
        ('Pb', 'Pb', 'pb', 0.18794, 0.25, 0.16723, 1.53, None),
        ('S', 'S', 's', 0.06530, 0.25, 0.68380, 0.80, None),
        ('O1', 'O', 'o', 0.90830, 0.25, 0.59540, 1.70, None),
        ('O2', 'O', 'o', 0.19370, 0.25, 0.54260, 1.60, None),
        ('O3', 'O', 'o', 0.08120, 0.02720, 0.80890, 1.35, None)]),
    ('quartz', 'P 32 2 1', 'P 32 2 1', (4.9134, 4.9134, 5.4052, 90, 90, 120), [
        ('Si', 'Si', 'si', 0.46990, 0.0, 0.0, 0.62, None),
        ('O', 'O', 'o', 0.41350, 0.26690, 0.11910, None,
         (0.0120, 0.0095, 0.0068, 0.0052, -0.0015, -0.0021))]),
]


def reflections(cs, dmin, count):
    ms = miller.build_set(cs, anomalous_flag=False, d_min=dmin)
    ms = ms.sort(by_value='resolution')
    idx = list(ms.indices())
    # Spread the choice over the list: the first ones and every k-th after.
    step = max(1, len(idx) // count)
    chosen = idx[:4] + idx[4::step]
    return chosen[:count]


def build(cs, atoms, radiation):
    scs = []
    custom = {}
    for label, el, sp, x, y, z, b, beta in atoms:
        site = (x, y, z)
        ss = cs.special_position_settings().site_symmetry(site)
        sc = xray.scatterer(label=label, site=site, scattering_type=el)
        if beta is None:
            sc.u_iso = b / (8 * math.pi ** 2)
            sc.flags.set_use_u_iso(True)
            sc.flags.set_use_u_aniso(False)
        else:
            sc.u_star = tuple(v / (2 * math.pi ** 2) for v in beta)
            sc.flags.set_use_u_iso(False)
            sc.flags.set_use_u_aniso(True)
        if radiation == 'xray':
            ff = sasaki.table(el).at_angstrom(WAVELENGTH)
            sc.fp = ff.fp()
            sc.fdp = ff.fdp()
            g = xray_scattering.it1992(el).fetch()
            custom[el] = xray_scattering.gaussian(list(g.array_of_a()), list(g.array_of_b()), g.c())
        else:
            bl = neutron.neutron_news_1992_table(el).bound_coh_scatt_length().real / 10.0
            custom[el] = xray_scattering.gaussian(bl)
        scs.append(sc)
    xs = xray.structure(crystal_symmetry=cs, scatterers=flex.xray_scatterer(scs))
    xs.scattering_type_registry(custom_dict=custom)
    return xs


def main():
    args = kt.main_args(__doc__)
    out = ['# Nuclear structure factors from cctbx (tools/gen_structure_factors_cctbx.py)',
           '# phase NAME SYMBOL a b c alpha beta gamma NATOM NREFL',
           '# atom LABEL SPECIES x y z B occ beta11 beta22 beta33 beta12 beta13 beta23 (B 0 with betas)',
           '# xray SPECIES a1 b1 a2 b2 a3 b3 a4 b4 c fp fpp   neutron SPECIES b',
           '# refl h k l s2 F2mean_xray F2exact_xray F2_neutron']
    for name, ours, sym, cell, atoms in PHASES:
        cs = crystal.symmetry(unit_cell=cell, space_group_symbol=sym)
        refl = reflections(cs, 1.0, 14)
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
            out.append('refl %d %d %d %.8f %.6f %.6f %.6f' % (h[0], h[1], h[2], s2, 0.5 * (fp_ + fm_), fp_,
                                                               abs(fn[2 * i]) ** 2))
    kt.emit(OUT, '\n'.join(out) + '\n', args.check)


if __name__ == '__main__':
    main()
