"""The numpy side of bench/bench_fft.cpp: the same transforms (complex64
input; numpy computes in complex128), each forward and back, the mean time
of a number of rounds.

  /usr/bin/python3 tools/bench_fft_numpy.py [rounds]
"""
import sys
import time

import numpy


def timed(rounds, job):
    t0 = time.perf_counter()
    for _ in range(rounds):
        job()
    return (time.perf_counter() - t0) / rounds


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    rng = numpy.random.default_rng(1)
    for shape, name in [((128, 128, 128), '128^3'), ((120, 90, 60), '120x90x60'), ((1 << 20,), '2^20')]:
        a = (rng.random(shape) - 0.5 + 1j * (rng.random(shape) - 0.5)).astype(numpy.complex64)
        t = timed(rounds, lambda: numpy.fft.ifftn(numpy.fft.fftn(a)))
        print(' numpy fftn %s, forward and back: %9.4f s' % (name, t))


if __name__ == '__main__':
    main()
