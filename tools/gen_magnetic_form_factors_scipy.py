#!/usr/bin/python3
"""Radial integrals <j_L(Q)> = int r^2 R(r)^2 j_L(Q r) dr of Slater and
hydrogen-like radial functions, and the s-p cross integrals <j_1>, by
numerical quadrature with scipy (each radial function normalised
numerically, the hydrogen-like ones from scipy's generalised Laguerre
polynomials).  Writes tests/fixtures/magnetic_form_factors/radial_integrals.txt:

  slater n zeta Q j0 j2 j4 j6
  hydrog n l zeff Q j0 j2 j4 j6
  sp_hyd n zeff_p zeff_s Q j1
  sp_sla ns np zeta_s zeta_p Q j1
"""
import math
import os
import sys

import numpy as np
from scipy import integrate, special

A0 = 0.52917725
OUT = os.path.join(os.path.dirname(__file__), "..", "tests", "fixtures", "magnetic_form_factors",
                   "radial_integrals.txt")


def quad(f, rmax):
    # Split the range so that the oscillating Bessel factor is resolved.
    edges = np.linspace(0.0, rmax, 41)
    return sum(integrate.quad(f, a, b, limit=200, epsabs=1e-14, epsrel=1e-12)[0] for a, b in zip(edges[:-1], edges[1:]))


def normalised(rad, rmax):
    n2 = quad(lambda r: r * r * rad(r) ** 2, rmax)
    c = 1.0 / math.sqrt(n2)
    return lambda r: c * rad(r)


def slater(n, zeta):
    return lambda r: r ** n * math.exp(-zeta * r)


def hydrogen(n, l, zeff):
    lag = special.genlaguerre(n - l - 1, 2 * l + 1)
    o = 2.0 * zeff / (n * A0)
    return lambda r: math.exp(-o * r / 2.0) * (o * r) ** l * lag(o * r)


def jl(L, x):
    return special.spherical_jn(L, x)


def main():
    lines = []
    for n in (1, 2, 3, 4, 6, 7):
        for zeta in (1.5, 4.0):
            rmax = (2 * n + 40) / zeta
            rad = normalised(slater(n, zeta), rmax)
            for q in (0.0, 1.0, 4.0, 9.0):
                v = [quad(lambda r: r * r * rad(r) ** 2 * jl(L, q * r), rmax) for L in (0, 2, 4, 6)]
                lines.append("slater %d %.4f %.4f " % (n, zeta, q) + " ".join("%.9e" % x for x in v))
    for n, l in ((1, 0), (2, 0), (2, 1), (3, 1), (3, 2), (4, 2), (4, 3), (5, 3), (10, 3)):
        for zeff in (2.0, 6.5):
            rmax = 60.0 * n * n * A0 / zeff
            rad = normalised(hydrogen(n, l, zeff), rmax)
            for q in (0.0, 1.0, 4.0, 9.0):
                v = [quad(lambda r: r * r * rad(r) ** 2 * jl(L, q * r), rmax) for L in (0, 2, 4, 6)]
                lines.append("hydrog %d %d %.4f %.4f " % (n, l, zeff, q) + " ".join("%.9e" % x for x in v))
    for n in (2, 3, 4):
        for zp, zs in ((2.0, 3.0), (5.0, 4.0)):
            rmax = 60.0 * n * n * A0 / min(zp, zs)
            rs = normalised(hydrogen(n, 0, zs), rmax)
            rp = normalised(hydrogen(n, 1, zp), rmax)
            for q in (0.0, 1.0, 4.0, 9.0):
                v = quad(lambda r: r * r * rs(r) * rp(r) * jl(1, q * r), rmax)
                lines.append("sp_hyd %d %.4f %.4f %.4f %.9e" % (n, zp, zs, q, v))
    for ns, np_ in ((1, 1), (2, 3), (3, 6)):
        for zs, zp in ((2.0, 3.0), (4.5, 3.5)):
            rmax = (ns + np_ + 40) / min(zs, zp)
            rs = normalised(slater(ns, zs), rmax)
            rp = normalised(slater(np_, zp), rmax)
            for q in (0.0, 1.0, 4.0, 9.0):
                v = quad(lambda r: r * r * rs(r) * rp(r) * jl(1, q * r), rmax)
                lines.append("sp_sla %d %d %.4f %.4f %.4f %.9e" % (ns, np_, zs, zp, q, v))
    text = "\n".join(lines) + "\n"
    if "--check" in sys.argv:
        with open(OUT) as f:
            old = f.read()
        if old == text:
            print("identical")
            return
        for a, b in zip(old.splitlines(), text.splitlines()):
            if a != b:
                print("committed: " + a + "\ngenerated: " + b)
        sys.exit(1)
    with open(OUT, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
