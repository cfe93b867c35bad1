"""Fixtures of the merging of equivalent reflections (reflections_mod), from
cctbx's merge of equivalents:

  tests/fixtures/merge/<case>.fou     a Fourier file, records (3i4,5f14.6):
                                      h k l Fcalc phase Fobs sigma sin(theta)/lambda
  tests/fixtures/merge/<case>_cctbx.txt
      "rint <R-internal in %>" and "neq <members of groups of two or more>",
      then one line per input record "<h k l> <asu h k l> <merged mean>":
      the asymmetric-unit index cctbx maps the reflection to and the weighted
      mean (weights 1/sigma^2) of its group.

Cases: p1_friedel (P 1, Friedel's law: anomalous_flag False), p1_anomalous
(P 1, Friedel pairs kept apart), pm3m (P m -3 m, a = 4 A, where (3 0 0) and
(2 2 1) share sin(theta)/lambda but are not equivalent).  Observations are
generated with a seeded random generator, rounded to four decimals so that
the file holds the values cctbx merges.  cctbx's r_int is
sum |I - <I>| / sum I over the groups of more than one member.
Packages: python3-cctbx (Debian).  Run once:
  /usr/bin/python3 tools/gen_merge_cctbx.py
"""
import os
import random

from cctbx import crystal, miller
from cctbx.array_family import flex

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
OUT = os.path.join(ROOT, 'tests', 'fixtures', 'merge')


def case(name, cell, group, indices, anomalous, seed):
    rnd = random.Random(seed)
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=group)
    ms = miller.set(cs, flex.miller_index(indices), anomalous_flag=anomalous)
    asu = ms.map_to_asu()
    base = {}
    data, sig = [], []
    for h in asu.indices():
        if h not in base:
            base[h] = rnd.uniform(20.0, 200.0)
        data.append(round(base[h] * rnd.uniform(0.9, 1.1), 4))
        sig.append(round(rnd.uniform(0.5, 5.0), 4))
    stl = [round(0.5 / d, 6) for d in ms.d_spacings().data()]
    arr = miller.array(ms, flex.double(data), flex.double(sig))
    me = arr.merge_equivalents()
    merged = me.array().map_to_asu()
    mean = dict(zip(merged.indices(), merged.data()))
    counts = me.redundancies().map_to_asu()
    red = dict(zip(counts.indices(), counts.data()))
    neq = sum(1 for h in asu.indices() if red[h] > 1)
    # r_int by its definition, checked against cctbx's own value.
    num = sum(abs(d - mean[h]) for h, d in zip(asu.indices(), data) if red[h] > 1)
    den = sum(d for h, d in zip(asu.indices(), data) if red[h] > 1)
    assert abs(me.r_int() - num / den) < 1e-9, (me.r_int(), num / den)
    with open(os.path.join(OUT, name + '.fou'), 'w') as f:
        for h, d, s, t in zip(indices, data, sig, stl):
            f.write('%4d%4d%4d%14.6f%14.6f%14.6f%14.6f%14.6f\n' % (h + (100.0, 0.0, d, s, t)))
    with open(os.path.join(OUT, name + '_cctbx.txt'), 'w') as f:
        f.write('rint %.6f\n' % (100.0 * me.r_int()))
        f.write('neq %d\n' % neq)
        for h, a in zip(indices, asu.indices()):
            f.write('%d %d %d %d %d %d %.6f\n' % (h + a + (mean[a],)))


def main():
    tri = (5.1, 6.3, 7.4, 81.0, 97.0, 103.0)
    idx = []
    for h in range(-2, 3):
        for k in range(-2, 3):
            for l in range(0, 3):
                if (h, k, l) != (0, 0, 0):
                    idx.append((h, k, l))
    # Each reflection twice more, as measured again and as its Friedel mate.
    p1 = idx + [(-h, -k, -l) for h, k, l in idx] + idx[::3]
    case('p1_friedel', tri, 'P 1', p1, False, 1)
    case('p1_anomalous', tri, 'P 1', p1, True, 2)
    cub = []
    for h, k, l in [(1, 0, 0), (1, 1, 0), (1, 1, 1), (2, 1, 0), (3, 0, 0), (2, 2, 1)]:
        for e in [(h, k, l), (-h, k, l), (k, h, l), (l, -k, h), (-l, -h, -k), (k, l, h)]:
            cub.append(e)
    cub += [(0, 0, 3), (1, 2, 2), (2, 0, 0)]
    case('pm3m', (4.0, 4.0, 4.0, 90, 90, 90), 'P m -3 m', cub, False, 3)


if __name__ == '__main__':
    main()
