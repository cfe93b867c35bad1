#!/usr/bin/python3
"""Simulated time-of-flight neutron powder pattern of periclase, MgO: examples/mgo_tof.xy.

Produced with python3 3.11.2, python3-numpy 1:1.24.2-1+deb12u1 and
python3-scipy 1.10.1-2 (Debian 12):

    /usr/bin/python3 tools/gen_tof_pattern.py [--check]

Writes examples/mgo_tof.xy, an XYDATA file of the X, Y, sigma reader (INSTR
10) without a sigma column, its INTER line giving the constant step: 3001
points, time of flight 5000 to 20000 microseconds at a step of 5, counts with
Poisson noise from a fixed seed.  With --check nothing is written: the text is
compared with the committed file.

The structure: F m -3 m (No. 225), a = 4.2112 A, Mg at 4a (0, 0, 0), O at 4b
(1/2, 1/2, 1/2), isotropic displacement parameters B(Mg) = 0.30 A^2, B(O) =
0.35 A^2 (chosen, of the size found at room temperature); neutron coherent
scattering lengths b(Mg) = 5.375 fm, b(O) = 5.803 fm (Sears, Neutron News 3
(1992) 26), in units of 10^-12 cm.  The structure factor is summed over the
eight atoms of the unit cell.

The model of a point (a back-scattering bank, 2theta = 150 degrees):

    y(t) = b(t) + S sum_hkl m |F|^2 L(d) Omega(t - T(d)),
    T(d) = Zero + Dtt1 d,  Dtt1 = 7000 us/A, Zero = -3 us,
    L(d) = 0.5 (2 sin 75 deg) d^4  (the time-of-flight Lorentz factor),
    Omega = back-to-back exponentials (rise alpha, decay beta) convoluted
            with the pseudo-Voigt eta L + (1 - eta) G of FWHM H (Von Dreele,
            Jorgensen & Windsor, J. Appl. Cryst. 15 (1982) 581):
            G part  N [exp(u) erfc(y) + exp(v) erfc(z)],
            L part  -(2/pi) N Im[exp(p) E1(p) + exp(q) E1(q)],
            N = alpha beta / (2 (alpha + beta)), sigma^2 = H^2 / (8 ln 2),
            u = alpha (alpha sigma^2 + 2 t) / 2, y = (alpha sigma^2 + t) / sqrt(2 sigma^2),
            v = beta (beta sigma^2 - 2 t) / 2, z = (beta sigma^2 - t) / sqrt(2 sigma^2),
            p = alpha t + i alpha H / 2, q = -beta t + i beta H / 2;
            exp(u) erfc(y) = exp(u - y^2) erfcx(y), E1 from scipy.special.exp1;
    sigma_G^2 = Sig0 + Sig1 d^2,  Sig0 = 4, Sig1 = 40 us^2 (/A^2);
    gamma    = Gam1 d,  Gam1 = 3 us/A;
    H, eta   from the Gaussian FWHM sqrt(8 ln 2 sigma_G^2) and gamma
             (Thompson, Cox & Hastings, J. Appl. Cryst. 20 (1987) 79);
    alpha    = alpha1 / d, alpha1 = 0.30;  beta = beta0 + beta1 / d^4,
             beta0 = 0.035, beta1 = 0.004;
    b(t)     = sum_j b_j (t / 10000 - 1)^j, b = 800, 100, -200 counts;
    S        = 400.

Every reflection with d from 0.6 A is taken (those beyond the pattern add
nothing); reflections of equal d are merged with their multiplicities.
"""
import itertools
import math
import pathlib
import sys

import numpy as np
from scipy.special import erfcx, exp1

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "examples" / "mgo_tof.xy"

T_FIRST, T_STEP, NPTS = 5000.0, 5.0, 3001
SEED = 20250101
A = 4.2112
B_LEN = {"Mg": 0.5375, "O": 0.5803}
SITES = (("Mg", 0.30, (0.0, 0.0, 0.0)), ("O", 0.35, (0.5, 0.5, 0.5)))
CENTRING = ((0.0, 0.0, 0.0), (0.0, 0.5, 0.5), (0.5, 0.0, 0.5), (0.5, 0.5, 0.0))
SCALE = 400.0
ZERO, DTT1 = -3.0, 7000.0
BANK = 2.0 * math.sin(math.radians(75.0))
SIG0, SIG1 = 4.0, 40.0
GAM1 = 3.0
ALPHA1, BETA0, BETA1 = 0.30, 0.035, 0.004
BACKGROUND = (800.0, 100.0, -200.0)
BKPOS = 10000.0


def structure_factor(h):
    f = 0j
    s2 = sum(x * x for x in h) / (4.0 * A * A)
    for el, b, site in SITES:
        for c in CENTRING:
            r = [(site[i] + c[i]) % 1.0 for i in range(3)]
            f += B_LEN[el] * math.exp(-b * s2) * np.exp(2j * math.pi * sum(h[i] * r[i] for i in range(3)))
    return abs(f) ** 2


def tch(hg, hl):
    h = (hg**5 + 2.69269 * hg**4 * hl + 2.42843 * hg**3 * hl**2 + 4.47163 * hg**2 * hl**3
         + 0.07842 * hg * hl**4 + hl**5) ** 0.2
    q = hl / h
    return h, 1.36603 * q - 0.47719 * q * q + 0.11116 * q**3


def exp_e1(z):
    """exp(z) E1(z): scipy's E1 where exp(z) stays finite, the asymptotic
    series 1/z sum (-1)^k k! / z^k (seven terms) for |z| > 400."""
    out = np.empty_like(z)
    far = np.abs(z) > 400.0
    near = ~far
    out[near] = np.exp(z[near]) * exp1(z[near])
    w = 1.0 / z[far]
    out[far] = w * (1.0 - w * (1.0 - 2.0 * w * (1.0 - 3.0 * w * (1.0 - 4.0 * w * (1.0 - 5.0 * w * (1.0 - 6.0 * w))))))
    return out


def shape(t, alpha, beta, h, eta):
    s2 = h * h / (8.0 * math.log(2.0))
    o = math.sqrt(2.0 * s2)
    n = alpha * beta / (2.0 * (alpha + beta))
    y = (alpha * s2 + t) / o
    z = (beta * s2 - t) / o
    u = alpha * (alpha * s2 + 2.0 * t) / 2.0
    v = beta * (beta * s2 - 2.0 * t) / 2.0

    def exp_erfc(e, x):
        # exp(e) erfc(x) = exp(e - x^2) erfcx(x) for x >= 0, else exp(e) (2 - erfc(-x)).
        out = np.empty_like(x)
        pos = x >= 0
        out[pos] = np.exp(e[pos] - x[pos] ** 2) * erfcx(x[pos])
        neg = ~pos
        out[neg] = np.exp(e[neg]) * (2.0 - np.exp(-x[neg] ** 2) * erfcx(-x[neg]))
        return out

    g = n * (exp_erfc(u, y) + exp_erfc(v, z))
    p = alpha * t + 1j * alpha * h / 2.0
    q = -beta * t + 1j * beta * h / 2.0
    lor = -(2.0 / math.pi) * n * (exp_e1(p) + exp_e1(q)).imag
    return eta * lor + (1.0 - eta) * g


def reflections():
    hmax = int(A / 0.6) + 1
    merged = {}
    for h in itertools.product(range(-hmax, hmax + 1), repeat=3):
        if h == (0, 0, 0):
            continue
        d = A / math.sqrt(sum(x * x for x in h))
        if d < 0.6:
            continue
        f2 = structure_factor(h)
        if f2 < 1e-10:
            continue
        key = (round(d, 6), round(f2, 6))
        merged.setdefault(key, [d, f2, 0])[2] += 1
    return sorted(merged.values(), key=lambda r: -r[0])


def pattern():
    t = T_FIRST + T_STEP * np.arange(NPTS)
    r = t / BKPOS - 1.0
    y = sum(b * r**j for j, b in enumerate(BACKGROUND))
    for d, f2, m in reflections():
        tpos = ZERO + DTT1 * d
        hg = math.sqrt(8.0 * math.log(2.0) * (SIG0 + SIG1 * d * d))
        h, eta = tch(hg, GAM1 * d)
        alpha = ALPHA1 / d
        beta = BETA0 + BETA1 / d**4
        y = y + SCALE * m * f2 * 0.5 * BANK * d**4 * shape(t - tpos, alpha, beta, h, eta)
    rng = np.random.Generator(np.random.PCG64(SEED))
    counts = rng.poisson(y)
    lines = [
        "XYDATA",
        "Time-of-flight neutron powder pattern of periclase MgO, bank at 2theta = 150 degrees: TOF (us) and counts",
        "Simulated by tools/gen_tof_pattern.py: back-to-back exponentials with a pseudo-Voigt, Lorentz factor d^4",
        "Polynomial background and Poisson counts from a fixed seed; not a measurement",
        "INTER  1.0  1.0  2  %.1f" % T_STEP,
        "! no sigma column: the variances are the counts",
    ]
    lines += ["%.1f %d" % (ti, ci) for ti, ci in zip(t, counts)]
    return "\n".join(lines) + "\n"


def main():
    text = pattern()
    if "--check" in sys.argv:
        same = OUT.read_text() == text
        print("identical" if same else "differs")
        return 0 if same else 1
    OUT.write_text(text)
    print("written", OUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
