#!/usr/bin/python3
"""Reference values for the Laue tests, written once into tests/fixtures/laue/.

- chebyshev_terms.txt: u_k = T_k(x) - T_k(xn), k = 1..12, from numpy's
  Chebyshev series, for wavelengths mapped from [lambda_min, lambda_max]
  onto [-1, 1] (x the wavelength, xn the normalisation wavelength).
- unique_<name>.txt: cctbx's symmetry-independent reflections of a cell and
  space group between two sin(theta)/lambda limits, Friedel pairs counted as
  equivalent, each with its whole orbit (equivalents and Friedel mates), and
  a seeded sample of measured equivalents with the orbit each belongs to.

Run with /usr/bin/python3 (numpy and cctbx).
"""
import os
import random

import numpy as np
from numpy.polynomial import chebyshev as C
from cctbx import crystal, miller, sgtbx

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "fixtures", "laue")


def chebyshev_terms():
    rows = []
    for lmin, lmax, lnorm in [(0.8, 3.2, 1.6), (0.5, 4.0, 2.25), (1.0, 2.0, 1.0)]:
        lc, lw = 0.5 * (lmin + lmax), lmax - lmin
        for lam in np.linspace(lmin, lmax, 7):
            x, xn = 2 * (lam - lc) / lw, 2 * (lnorm - lc) / lw
            u = []
            for k in range(1, 13):
                e = np.zeros(k + 1)
                e[k] = 1.0
                u.append(C.chebval(x, e) - C.chebval(xn, e))
            rows.append((lmin, lmax, lnorm, lam, u))
    with open(os.path.join(OUT, "chebyshev_terms.txt"), "w") as f:
        f.write("# lambda_min lambda_max lambda_norm lambda u_1 .. u_12 (numpy.polynomial.chebyshev)\n")
        for lmin, lmax, lnorm, lam, u in rows:
            f.write("%.6f %.6f %.6f %.9f " % (lmin, lmax, lnorm, lam) + " ".join("%.12e" % v for v in u) + "\n")


def unique(name, cell, symbol, smin, smax, nsample, seed):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    ms = miller.build_set(cs, anomalous_flag=False, d_min=0.5 / smax)
    ms = ms.resolution_filter(d_max=0.5 / smin if smin > 0 else 0)
    ms = ms.sort(by_value="resolution", reverse=True)
    sg = cs.space_group()
    stl = ms.sin_theta_over_lambda_sq().data()
    rng = random.Random(seed)
    lines = []
    orbits = []
    for i, h in enumerate(ms.indices()):
        eq = miller.sym_equiv_indices(sg, h)
        orbit = set()
        for j in range(eq.multiplicity(True)):
            m = eq(j).h()
            orbit.add(m)
            orbit.add(tuple(-v for v in m))
        orbit = sorted(orbit)
        orbits.append(orbit)
        lines.append("U %d %d %d %.7f %d " % (h + (stl[i] ** 0.5, len(orbit))) +
                     " ".join("%d %d %d" % o for o in orbit))
    sample = []
    for _ in range(nsample):
        u = rng.randrange(len(orbits))
        m = rng.choice(orbits[u])
        sample.append("M %d %d %d %d" % (m + (u + 1,)))
    with open(os.path.join(OUT, "unique_%s.txt" % name), "w") as f:
        f.write("# cctbx unique set of %s, cell %s, sin(theta)/lambda %.4f to %.4f, Friedel pairs equivalent\n"
                % (symbol, " ".join("%g" % c for c in cell), smin, smax))
        f.write("G %s\n" % symbol)
        f.write("C " + " ".join("%g" % c for c in cell) + "\n")
        f.write("S %.6f %.6f\n" % (smin, smax))
        f.write("N %d\n" % len(orbits))
        f.write("\n".join(lines + sample) + "\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    chebyshev_terms()
    unique("p21c", (5.1, 6.2, 7.3, 90, 101.5, 90), "P 1 21/c 1", 0.05, 0.45, 60, 1)
    unique("p43212", (4.9, 4.9, 6.8, 90, 90, 90), "P 43 21 2", 0.08, 0.55, 60, 2)
    unique("r3", (5.0, 5.0, 13.5, 90, 90, 120), "R -3 :H", 0.05, 0.395, 60, 3)


if __name__ == "__main__":
    main()
