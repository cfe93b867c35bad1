#!/usr/bin/python3
"""Reference timing: the job of bench_standard_settings with spglib.  The
230 space groups in random bases and origins of
tests/fixtures/standard_settings/identify_spglib.txt, their operators
expanded by cctbx.sgtbx before the clock starts, identified by
spglib.get_spacegroup_type_from_symmetry (with a metric every rotation
keeps as the lattice), repeated for a number of rounds.  Prints the number
of right answers too: spglib 2.0.2 answers "P 1" for many of these
operator sets, so its time is that of a job it does not always finish;
cctbx.sgtbx (space_group.type(), the same job done right) is timed beside
it.

Packages: python3-spglib 2.0.2, python3-cctbx 2022.9, python3-numpy 1.24.2,
Python 3.11.
Usage: /usr/bin/python3 bench/ref_spglib_standard_settings.py [rounds]"""
import os
import sys
import time

import numpy as np
import spglib
from cctbx import sgtbx

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURE = os.path.join(ROOT, 'tests', 'fixtures', 'standard_settings', 'identify_spglib.txt')


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    cases = []
    for line in open(FIXTURE):
        if not line.startswith('group '):
            continue
        head, gens = line.rstrip('\n').split('|')
        number = int(head.split()[2])
        g = sgtbx.space_group()
        for s in gens.split(';'):
            g.expand_smx(sgtbx.rt_mx(s))
        rots = np.array([np.array(op.r().num()).reshape(3, 3) for op in g.all_ops()], dtype='intc')
        trans = np.array([[n / op.t().den() for n in op.t().num()] for op in g.all_ops()], dtype='double')
        metric = sum(r.T.astype(float) @ r.astype(float) for r in rots)
        cases.append((number, rots, trans, np.linalg.cholesky(metric), g))
        if len(cases) == 230:
            break
    right = 0
    t0 = time.perf_counter()
    for _ in range(rounds):
        for number, rots, trans, lattice, _g in cases:
            d = spglib.get_spacegroup_type_from_symmetry(rots, trans, lattice=lattice)
            right += d is not None and d['number'] == number
    t = time.perf_counter() - t0
    cright = 0
    t1 = time.perf_counter()
    for _ in range(rounds):
        for number, _r, _t, _l, g in cases:
            cright += g.type().number() == number
    tc = time.perf_counter() - t1
    n = rounds * len(cases)
    print(" space groups: %d x %d rounds" % (len(cases), rounds))
    print(" spglib: identified right: %d" % right)
    print(" spglib: total:     %10.4f s" % t)
    print(" spglib: per group: %10.3f us" % (1.0e6 * t / n))
    print(" cctbx:  identified right: %d" % cright)
    print(" cctbx:  total:     %10.4f s" % tc)
    print(" cctbx:  per group: %10.3f us" % (1.0e6 * tc / n))


if __name__ == '__main__':
    main()
