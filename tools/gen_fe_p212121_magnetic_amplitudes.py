#!/usr/bin/python3
"""Observed magnetic amplitudes of the flipping ratios of the P 21 21 21
ferromagnet (tests/fixtures/flipping_ratios/fe_p212121_flip), computed
independently of the program: the expected values
fe_p212121_flip_mag_obs_expected.txt of a run with Fou 6.

The ratios of fe_p212121_flip.int (R and sigma as the file gives them) and
the structure factors, q^2 and extinction factors of the independent
calculation (fe_p212121_flip_expected.txt, tools/gen_fe_p212121_flipping_ratios.py)
give, for each reflection, the magnetic amplitude mu that the observed ratio
implies when F_M keeps the phase of the model: F_M = mu u, u the unit
complex number of the calculated F_M.  The intensities of the two states
(Brown, Forsyth & Tasset, Proc. R. Soc. Lond. A 442, 147 (1993)),
    I+ = (1+P+)/2 y1 |F_N + q^2 F_M|^2 + (1-P+)/2 y2 |F_N - q^2 F_M|^2 + y3 q^2 (1-q^2) |F_M|^2,
    I- = (1-P-)/2 y1 |F_N + q^2 F_M|^2 + (1+P-)/2 y2 |F_N - q^2 F_M|^2 + y3 q^2 (1-q^2) |F_M|^2,
with the factors y of the calculation, make g(mu) = I+(mu) - R I-(mu) a
quadratic in mu: its coefficients are taken from g at mu = -1, 0, 1 and its
roots from numpy.  Both roots, in Bohr magnetons (|mu| / 0.2695420086), are
the two solutions; the one nearer to the calculated |F_M| is the observed
amplitude, its standard deviation sigma(R) |dmu/dR| = sigma(R) |I-(mu) /
g'(mu)|.  The listing's Mag(Obs) is the amplitude signed by the phase phi of
the calculated F_M, |mu| cos(phi); the last line gives the magnetic
R-factor R_Mag = 100 sum ||M_obs| - |F_M|| / sum |M_obs|.  Run once; the output is committed:

    /usr/bin/python3 tools/gen_fe_p212121_magnetic_amplitudes.py tests/fixtures/flipping_ratios/fe_p212121_flip
"""
import cmath
import math
import sys

import numpy as np

MAG_LENGTH = 0.2695420086


def read_int(path):
    with open(path) as f:
        lines = f.read().splitlines()
    head = lines[2].split()
    polar = float(head[3]), float(head[4])
    obs = {}
    for l in lines[6:]:
        if not l.strip():
            continue
        h, k, m = int(l[0:4]), int(l[4:8]), int(l[8:12])
        obs[(h, k, m)] = float(l[12:22]), float(l[22:32])
    return polar, obs


def main(stem):
    (pp, pm), obs = read_int(stem + ".int")
    out = []
    with open(stem + "_expected.txt") as f:
        for l in f:
            if l.startswith("#"):
                continue
            v = l.split()
            hkl = tuple(int(x) for x in v[:3])
            q2 = float(v[5])
            fn = complex(float(v[6]), float(v[7]))
            fm = complex(float(v[8]), float(v[9]))
            y1, y2, y3 = (float(x) for x in v[10:13])
            ro, sig = obs[hkl]
            u = fm / abs(fm)

            def intensities(mu):
                f = mu * u
                up, dn = abs(fn + q2 * f) ** 2, abs(fn - q2 * f) ** 2
                sf = y3 * q2 * (1 - q2) * abs(f) ** 2
                ip = (1 + pp) / 2 * y1 * up + (1 - pp) / 2 * y2 * dn + sf
                im = (1 - pm) / 2 * y1 * up + (1 + pm) / 2 * y2 * dn + sf
                return ip, im

            def g(mu):
                ip, im = intensities(mu)
                return ip - ro * im

            c0, gp, gm = g(0.0), g(1.0), g(-1.0)
            c1, c2 = (gp - gm) / 2, (gp + gm) / 2 - c0
            roots = np.roots([c2, c1, c0])
            roots = [r.real for r in roots]  # a double root is real to rounding
            amps = [abs(r) / MAG_LENGTH for r in roots]
            calc = abs(fm) / MAG_LENGTH
            best = min(range(2), key=lambda i: abs(amps[i] - calc))
            mu = roots[best]
            slope = 2 * c2 * mu + c1
            sigma = sig * abs(intensities(mu)[1] / slope) / MAG_LENGTH
            phase = cmath.phase(fm)
            out.append((hkl, amps[best] * math.cos(phase), sigma, min(amps), max(amps), calc))
    with open(stem + "_mag_obs_expected.txt", "w") as f:
        f.write("# h k l Mag(Obs) Sig(Mag) smaller and larger solution, |F_M| calculated"
                " (Bohr magnetons; tools/gen_fe_p212121_magnetic_amplitudes.py)\n")
        for hkl, m, s, lo, hi, calc in out:
            f.write("%4d%4d%4d %.6f %.6f %.6f %.6f %.6f\n" % (*hkl, m, s, lo, hi, calc))
        # R_Mag = 100 sum ||M_obs| - |F_M|| / sum |M_obs|, |M_obs| the
        # amplitude chosen (the modulus, not the signed Mag(Obs)).
        chosen = [b[3] if abs(b[3] - b[5]) <= abs(b[4] - b[5]) else b[4] for b in out]
        r_mag = 100.0 * sum(abs(c - b[5]) for c, b in zip(chosen, out)) / sum(chosen)
        f.write("R_Mag %.6f\n" % r_mag)
    print("%d reflections" % len(out))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
