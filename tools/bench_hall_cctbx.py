"""The job of bench/bench_crystallographic_symmetry.cpp with cctbx: the space
groups of the 612 Hall symbols of the settings table built with
cctbx.sgtbx.space_group (parsing and the complete operator list), repeated
for a number of rounds.  Not a generator: it times, and writes nothing.

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/bench_hall_cctbx.py [rounds]
"""
import sys
import time

from cctbx import sgtbx

import krsl_tables as kt

rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 100
hall = [r[2] for r in kt.settings_rows()]
assert len(hall) == 612

total = 0
t0 = time.perf_counter()
for _ in range(rounds):
    for h in hall:
        total += sgtbx.space_group(h).order_z()
t = time.perf_counter() - t0
print(" groups: %d Hall symbols x %d rounds" % (len(hall), rounds))
print(" operators built: %d" % total)
print(" total:     %10.4f s" % t)
print(" per group: %10.3f us" % (1.0e6 * t / (rounds * len(hall))))
