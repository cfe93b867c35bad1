#!/usr/bin/python3
"""Reference timing: the job of bench_rational_groups with cctbx.  The 230
generator lists of the settings tables (read from
library/symmetry/KRSL_Symmetry_Tables_Data_Generators.cpp) closed into their
groups by cctbx.sgtbx (space_group.expand_smx of each generator, from the
operator texts), repeated for a number of rounds.

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
Python 3.11.
Usage: /usr/bin/python3 bench/ref_cctbx_rational_groups.py [rounds]"""
import os
import re
import sys
import time

from cctbx import sgtbx

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, 'library', 'symmetry', 'KRSL_Symmetry_Tables_Data_Generators.cpp')


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    lists = [g for _, g in re.findall(r'\{"([^"]*)", "([^"]*)"\}', open(SOURCE).read())]
    assert len(lists) == 230
    total = 0
    t0 = time.perf_counter()
    for _ in range(rounds):
        for gens in lists:
            g = sgtbx.space_group()
            for s in gens.split(';'):
                g.expand_smx(sgtbx.rt_mx(s.strip()))
            total += g.order_z()
    t = time.perf_counter() - t0
    print(" groups: %d generator lists x %d rounds" % (len(lists), rounds))
    print(" operators built: %d" % total)
    print(" total:     %10.4f s" % t)
    print(" per group: %10.3f us" % (1.0e6 * t / (rounds * len(lists))))


if __name__ == '__main__':
    main()
