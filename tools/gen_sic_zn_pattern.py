#!/usr/bin/python3
"""Simulated X-ray powder pattern of 3C-SiC + Zn: examples/sic_zn.xy.

Produced with python3 3.11.2 and python3-numpy 1:1.24.2-1+deb12u1 (Debian 12):

    /usr/bin/python3 tools/gen_sic_zn_pattern.py [--check]

Writes examples/sic_zn.xy, an XYDATA file of the X, Y, sigma reader (INSTR 10)
without a sigma column: 4001 points, 2theta = 20.00 to 100.00 degrees at a
step of 0.02, Cu K-alpha1 (1.54051 A), counts with Poisson noise.  With
--check nothing is written: the generated text is compared with the committed
file ("identical", or the differing lines and exit status 1).

The two phases:
  3C-SiC  F -4 3 m, a = 4.3596 A, Si at 4a (0,0,0), C at 4c (1/4,1/4,1/4),
          B = 0.5 A^2;
  Zn      P 63/m m c, a = 2.6649 A, c = 4.9468 A, Zn at 2c (1/3,2/3,1/4),
          B = 1.0 A^2.
The intensity of a reflection is

    I(hkl) = S m |F(hkl)|^2 LP(2theta),
    F(hkl) = sum_j f_j(s) exp(-B s^2) exp(2 pi i h.r_j),    s = sin(theta)/lambda,
    LP     = (1 + cos^2 2theta) / (sin^2 theta cos theta),

the sum running over every atom of the unit cell (the positions given by the
centring and the Wyckoff orbits above).  f_j(s) = sum_i a_i exp(-b_i s^2) + c
with the four-Gaussian coefficients of International Tables for
Crystallography vol. C, Table 6.1.1.4 (neutral Si, C, Zn).  The reflections
are every hkl with d >= lambda/2; those of equal d and equal |F|^2 are merged
into one reflection whose multiplicity m is their number (Friedel mates
included).  Each reflection is a pseudo-Voigt of full width at half maximum
H with H^2 = U tan^2 theta + V tan theta + W (Caglioti, Paoletti & Ricci,
Nucl. Instrum. 3 (1958) 223) and a constant Lorentzian fraction eta, cut at
20 H.  The background is a smooth function of 2theta: a constant, a term
falling as 1/2theta and a broad Gaussian hump near 25 degrees (sample
holder).  The counts are Poisson deviates of the model from numpy's PCG64
generator with a fixed seed, so the file is the same at every run.
"""
import math
import pathlib
import sys

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "examples" / "sic_zn.xy"

LAMBDA = 1.54051
TTH_FIRST, TTH_STEP, NPTS = 20.0, 0.02, 4001
SEED = 20031

# International Tables vol. C, Table 6.1.1.4: a1..a4, b1..b4, c.
FORM_FACTORS = {
    "Si": ((6.2915, 3.0353, 1.9891, 1.5410), (2.4386, 32.3337, 0.6785, 81.6937), 1.1407),
    "C": ((2.3100, 1.0200, 1.5886, 0.8650), (20.8439, 10.2075, 0.5687, 51.6512), 0.2156),
    "Zn": ((14.0743, 7.0318, 5.1652, 2.4100), (3.2655, 0.2333, 10.3163, 58.7097), 1.3041),
}

F_CENTRING = ((0.0, 0.0, 0.0), (0.0, 0.5, 0.5), (0.5, 0.0, 0.5), (0.5, 0.5, 0.0))

# name, cell (a, b, c, alpha, beta, gamma), atoms (element, B, cell positions),
# scale, Caglioti U, V, W (deg^2), Lorentzian fraction eta.
PHASES = (
    ("3C-SiC", (4.3596, 4.3596, 4.3596, 90.0, 90.0, 90.0),
     (("Si", 0.5, [t for t in F_CENTRING]),
      ("C", 0.5, [tuple(x + 0.25 for x in t) for t in F_CENTRING])),
     3.6e-4, 0.012, -0.006, 0.010, 0.45),
    ("Zn", (2.6649, 2.6649, 4.9468, 90.0, 90.0, 120.0),
     (("Zn", 1.0, [(1.0 / 3.0, 2.0 / 3.0, 0.25), (2.0 / 3.0, 1.0 / 3.0, 0.75)]),),
     4.0e-4, 0.010, -0.005, 0.006, 0.35),
)


def form_factor(element, s2):
    a, b, c = FORM_FACTORS[element]
    return sum(ai * math.exp(-bi * s2) for ai, bi in zip(a, b)) + c


def reciprocal_metric(cell):
    a, b, c = cell[:3]
    al, be, ga = (math.radians(x) for x in cell[3:])
    g = np.array([[a * a, a * b * math.cos(ga), a * c * math.cos(be)],
                  [a * b * math.cos(ga), b * b, b * c * math.cos(al)],
                  [a * c * math.cos(be), b * c * math.cos(al), c * c]])
    return np.linalg.inv(g)


def reflections(phase):
    """(2theta, m |F|^2 LP) of the reflections of a phase within the pattern."""
    _, cell, atoms, _, _, _, _, _ = phase
    gs = reciprocal_metric(cell)
    dmin = LAMBDA / 2.0
    hmax = [int(cell[i] / dmin) + 1 for i in range(3)]
    merged = {}
    for h in range(-hmax[0], hmax[0] + 1):
        for k in range(-hmax[1], hmax[1] + 1):
            for l in range(-hmax[2], hmax[2] + 1):
                if h == k == l == 0:
                    continue
                hv = np.array([h, k, l], dtype=float)
                inv_d2 = float(hv @ gs @ hv)
                if inv_d2 > 1.0 / (dmin * dmin):
                    continue
                s2 = inv_d2 / 4.0
                f = 0.0 + 0.0j
                for element, b_iso, positions in atoms:
                    fj = form_factor(element, s2) * math.exp(-b_iso * s2)
                    for r in positions:
                        f += fj * complex(math.cos(2 * math.pi * (h * r[0] + k * r[1] + l * r[2])),
                                          math.sin(2 * math.pi * (h * r[0] + k * r[1] + l * r[2])))
                f2 = abs(f) ** 2
                if f2 < 1e-6:
                    continue
                key = (round(inv_d2, 8), round(f2, 4))
                merged[key] = merged.get(key, 0) + 1
    out = []
    for (inv_d2, f2), m in merged.items():
        sin_t = LAMBDA * math.sqrt(inv_d2) / 2.0
        theta = math.asin(sin_t)
        lp = (1.0 + math.cos(2 * theta) ** 2) / (sin_t * sin_t * math.cos(theta))
        out.append((math.degrees(2 * theta), m * f2 * lp))
    return sorted(out)


def pseudo_voigt(x, h, eta):
    g = math.sqrt(4.0 * math.log(2.0) / math.pi) / h * np.exp(-4.0 * math.log(2.0) * x * x / (h * h))
    lor = 2.0 / (math.pi * h) / (1.0 + 4.0 * x * x / (h * h))
    return eta * lor + (1.0 - eta) * g


def model(tth):
    y = 28.0 + 300.0 / tth + 10.0 * np.exp(-0.5 * ((tth - 25.0) / 6.0) ** 2)
    for phase in PHASES:
        scale, u, v, w, eta = phase[3:]
        for t2, inten in reflections(phase):
            tan_t = math.tan(math.radians(t2 / 2.0))
            h = math.sqrt(u * tan_t * tan_t + v * tan_t + w)
            near = np.abs(tth - t2) <= 20.0 * h
            y[near] += scale * inten * pseudo_voigt(tth[near] - t2, h, eta)
    return y


def text():
    tth = TTH_FIRST + TTH_STEP * np.arange(NPTS)
    counts = np.random.Generator(np.random.PCG64(SEED)).poisson(model(tth))
    lines = [
        "XYDATA",
        "Powder pattern of 3C-SiC + Zn, Cu K-alpha1 (1.54051 A): 2theta (degrees) and counts",
        "Simulated by tools/gen_sic_zn_pattern.py: pseudo-Voigt peaks, Lorentz-polarisation, IT C form factors",
        "Smooth background and Poisson counts from a fixed seed; not a measurement",
        "INTER  1.0  1.0  0  0.0",
        "! no sigma column: the variances are the counts",
    ]
    lines += ["%.2f %d" % (x, c) for x, c in zip(tth, counts)]
    return "\n".join(lines) + "\n"


def main():
    new = text()
    if "--check" in sys.argv[1:]:
        old = OUT.read_text() if OUT.exists() else ""
        if old == new:
            print("identical")
            return 0
        a, b = old.splitlines(), new.splitlines()
        for i in range(max(len(a), len(b))):
            la = a[i] if i < len(a) else "<none>"
            lb = b[i] if i < len(b) else "<none>"
            if la != lb:
                print("%s:%d: committed %r, generated %r" % (OUT.name, i + 1, la, lb))
        return 1
    OUT.write_text(new)
    return 0


if __name__ == "__main__":
    sys.exit(main())
