#!/usr/bin/python3
"""Reference timing: the job of bench/bench_space_groups.cpp with cctbx: the
612 settings of the settings table built with cctbx.sgtbx.space_group_info
from their Hermann-Mauguin symbols, with the Wyckoff data the library's
constructor builds: the special positions of each setting (the library's
table holds the special positions; the general position is the group's own
operator list) with the coordinate triplets of each (unique_ops), repeated
for a number of rounds.  It prints the positions it counts (each special
position's multiplicity without the centring translations, as the library
counts its orbits) beside the library's count.  Not a generator: it times,
and writes nothing.

The symbols are those of the table in cctbx's spelling (glide and mirror
letters in lower case, ":2" or ":H" for the default origin and axes); the
settings whose symbols cctbx does not know are given by their Hall symbols.
With --tables-only the Wyckoff tables are made without the triplets.

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
Python 3.11.
Run from anywhere:
  /usr/bin/python3 bench/ref_cctbx_space_groups.py [rounds] [--tables-only]
"""
import os
import sys
import time

from cctbx import sgtbx

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools'))
import krsl_tables as kt  # noqa: E402


def symbols():
    out = []
    for r in kt.settings_rows():
        s = kt.cctbx_symbol(r[1], r[6])
        try:
            sgtbx.space_group_symbols(s)
        except RuntimeError:
            s = "Hall: " + r[2]
        out.append(s)
    return out


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    rounds = int(args[0]) if args else 20
    orbits = '--tables-only' not in sys.argv
    names = symbols()
    assert len(names) == 612
    total = positions = 0
    t0 = time.perf_counter()
    for _ in range(rounds):
        for s in names:
            info = sgtbx.space_group_info(s)
            group = info.group()
            table = info.wyckoff_table()
            total += group.order_z()
            for i in range(table.size()):
                p = table.position(i)
                if p.multiplicity() == group.order_z():
                    continue  # the general position
                positions += p.multiplicity() // group.n_ltr()
                if orbits:
                    p.unique_ops(group)
    t = time.perf_counter() - t0
    print(" groups: %d Hermann-Mauguin symbols x %d rounds" % (len(names), rounds))
    print(" operators built: %d" % total)
    print(" Wyckoff positions: %d" % positions)
    print(" total:     %10.4f s" % t)
    print(" per group: %10.3f us" % (1.0e6 * t / (rounds * len(names))))


if __name__ == '__main__':
    main()
