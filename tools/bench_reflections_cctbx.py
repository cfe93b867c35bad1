"""The job of bench/bench_reflections.cpp with cctbx: the unique reflections
(not systematically absent, Friedel's law on) with their multiplicities of a
cubic F m -3 m cell, a = 20 A, to d = 0.5 A, and of a P -1 cell of volume
4000 A^3 (shape 1 : 1.1 : 1.2, 80, 95, 105 degrees) to d = 0.7 A, as
cctbx.miller.build_set followed by the multiplicities.  Not a generator: it
times, and writes nothing.

Packages: python3-cctbx 2022.9 (Debian 2022.9+ds2+~3.11.2+ds1-6+b1),
Python 3.11.
Run from anywhere:
  /usr/bin/python3 tools/bench_reflections_cctbx.py [rounds]
"""
import sys
import time

from cctbx import crystal, miller, uctbx


def run(name, symmetry, d_min, rounds):
    t0 = time.perf_counter()
    for _ in range(rounds):
        s = miller.build_set(crystal_symmetry=symmetry, anomalous_flag=False, d_min=d_min)
        m = s.multiplicities().data()
    t = (time.perf_counter() - t0) / rounds
    print(" %s %8d unique reflections, %9d with their equivalents" % (name, s.size(), sum(m)))
    print("   miller.build_set + multiplicities: %10.2f ms" % (1.0e3 * t))


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    cubic = crystal.symmetry(unit_cell=(20, 20, 20, 90, 90, 90), space_group_symbol="F m -3 m")
    shape = uctbx.unit_cell((1.0, 1.1, 1.2, 80, 95, 105))
    f = (4000.0 / shape.volume()) ** (1.0 / 3.0)
    tric = crystal.symmetry(unit_cell=(f, 1.1 * f, 1.2 * f, 80, 95, 105), space_group_symbol="P -1")
    run("F m -3 m, a = 20 A, d >= 0.5 A:", cubic, 0.5, rounds)
    run("P -1, V = 4000 A^3, d >= 0.7 A:", tric, 0.7, rounds)


if __name__ == '__main__':
    main()
