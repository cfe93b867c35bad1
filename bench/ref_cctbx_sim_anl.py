"""The reference of bench_qm_sim_anl: cctbx's direct summation
(structure_factors algorithm "direct") of the same 20-atom P 21 21 21
structure (X-rays, the same four Gaussians, f' and f'') at the same
reflections, |F(h)|^2 summed; the best time of the rounds.

  /usr/bin/python3 bench/ref_cctbx_sim_anl.py [reflections] [rounds]
"""
import math
import sys
import time

from cctbx import crystal, miller, xray
from cctbx.array_family import flex
from cctbx.eltbx import xray_scattering

CELL = (10.1, 12.3, 14.7, 90, 90, 90)
SPECIES = [  # name, element, a1 b1 .. a4 b4 c, f', f''
    ('s', 'S', (6.9053, 1.4679, 5.2034, 22.2151, 1.4379, 0.2536, 1.5863, 56.172, 0.8669), 0.3191, 0.55668),
    ('o', 'O', (3.0485, 13.2771, 2.2868, 5.7011, 1.5463, 0.3239, 0.867, 32.9089, 0.2508), 0.04643, 0.03223),
    ('n', 'N', (12.2126, 0.0057, 3.1322, 9.8933, 2.0125, 28.9975, 1.1663, 0.5826, -11.529), 0.02940, 0.01799),
    ('c', 'C', (2.31, 20.8439, 1.02, 10.2075, 1.5886, 0.5687, 0.865, 51.6512, 0.2156), 0.01727, 0.00914)]


def frac(j, c):
    return (((j + 1) * 7919 + c * 104729) % 1000) / 1000.0


def main():
    nref = int(sys.argv[1]) if len(sys.argv) > 1 else 5000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    cs = crystal.symmetry(unit_cell=CELL, space_group_symbol='P 21 21 21')
    scs = []
    for j in range(20):
        name, el, coef, fp, fpp = SPECIES[j % 4]
        sc = xray.scatterer(label='A%d' % (j + 1), site=(frac(j, 1), frac(j, 2), frac(j, 3)),
                            scattering_type=el)
        if j % 5 == 0:
            sc.u_star = tuple(v / (2 * math.pi ** 2) for v in (0.004, 0.003, 0.002, 0.0005, -0.0003, 0.0002))
            sc.flags.set_use_u_iso(False)
            sc.flags.set_use_u_aniso(True)
        else:
            sc.u_iso = (1.0 + j / 20.0) / (8 * math.pi ** 2)
        sc.fp = fp
        sc.fdp = fpp
        scs.append(sc)
    xs = xray.structure(crystal_symmetry=cs, scatterers=flex.xray_scatterer(scs))
    custom = {el: xray_scattering.gaussian(list(coef[0:8:2]), list(coef[1:8:2]), coef[8])
              for _, el, coef, _, _ in SPECIES}
    xs.scattering_type_registry(custom_dict=custom)
    idx = []
    for h in range(0, 16):
        for k in range(-15, 16):
            for l in range(-15, 16):
                if (h, k, l) != (0, 0, 0) and len(idx) < nref:
                    idx.append((h, k, l))
    ms = miller.set(cs, flex.miller_index(idx), anomalous_flag=True)
    best = 1e30
    total = 0.0
    for _ in range(rounds):
        t0 = time.perf_counter()
        f = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm='direct').f_calc().data()
        t1 = time.perf_counter()
        best = min(best, t1 - t0)
        total = sum(abs(v) ** 2 for v in f)
    print('reflections %d, atoms 20, rounds %d' % (nref, rounds))
    print('cctbx direct           %10.3f ms   sum F2 %.6e' % (1e3 * best, total))


if __name__ == '__main__':
    main()
