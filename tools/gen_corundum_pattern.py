#!/usr/bin/python3
"""Simulated X-ray powder pattern of corundum, alpha-Al2O3: examples/al2o3.xy.

Produced with python3 3.11.2 and python3-numpy 1:1.24.2-1+deb12u1 (Debian 12):

    /usr/bin/python3 tools/gen_corundum_pattern.py [--check] [--list]

Writes examples/al2o3.xy, an XYDATA file of the X, Y, sigma reader (INSTR 10)
without a sigma column, its INTER line giving the constant step (IFLAG 2, so
that the run writes the constant-step profile file): 5001 points, 2theta = 20.00 to 120.00 degrees at a
step of 0.02, Cu K-alpha1 (1.54056 A), counts with Poisson noise.  With
--check nothing is written: the generated text is compared with the committed
file ("identical", or the differing lines and exit status 1).  With --list the
reflections of the model (2theta, multiplicity, |F|^2, intensity) and the
largest count are printed instead.

The structure: R -3 c (No. 167), hexagonal axes, a = 4.7589 A, c = 12.9910 A,
Al at 12c (0, 0, z), z = 0.35216, O at 18e (x, 0, 1/4), x = 0.30624 (the
room-temperature structure of corundum; Lewis, Schwarzenbach & Flack, Acta
Cryst. A38 (1982) 733), with isotropic displacement parameters B(Al) = 0.25 A^2
and B(O) = 0.30 A^2 (chosen, of the size found at room temperature).  The
atoms of the unit cell are generated here from the twelve coordinate triplets
of the general position of R -3 c (International Tables for Crystallography
vol. A) and the centring translations (0,0,0), (2/3,1/3,1/3), (1/3,2/3,2/3),
duplicates removed.

The model of a point is the one a Rietveld program computes for a
constant-wavelength pattern in Bragg-Brentano geometry with a flat sample
(Rietveld, J. Appl. Cryst. 2 (1969) 65):

    y(2theta) = b(2theta) + S sum_hkl m |F(hkl)|^2 LP(theta) Omega(2theta - 2theta_hkl),

    F(hkl) = sum_j (f0_j(s) + f'_j + i f''_j) exp(-B_j s^2) exp(2 pi i h.r_j),
             s = sin(theta)/lambda, the sum over every atom of the unit cell;
    f0(s)  = sum_i a_i exp(-b_i s^2) + c, the four-Gaussian coefficients of
             International Tables for Crystallography vol. C, Table 6.1.1.4
             (neutral Al and O); f', f'' for Cu K-alpha1: O 0.047, 0.032
             (International Tables for X-ray Crystallography vol. IV, Table
             2.3.1, Cromer & Liberman), Al 0.205, 0.246 (S. Sasaki, KEK
             Report 88-14 (1989)), the values of the suite's tables;
    LP     = (1 + K cos^2 2theta) / (2 sin^2 theta cos theta), K = cos^2 2theta_M
             = 0.7897 for a Ge(111) primary monochromator (2theta_M = 27.28
             degrees at this wavelength);
    Omega  = the pseudo-Voigt of unit area and full width at half maximum H,
             eta L(x) + (1 - eta) G(x), eta = 0.40,
             G = sqrt(4 ln 2 / pi) / H exp(-4 ln 2 x^2 / H^2),
             L = 2 / (pi H) / (1 + 4 x^2 / H^2),
             H^2 = U tan^2 theta + V tan theta + W (Caglioti, Paoletti &
             Ricci, Nucl. Instrum. 3 (1958) 223), U = 0.010, V = -0.005,
             W = 0.010 deg^2, cut where |x| > 20 H;
    b      = sum_{j=0..2} b_j (2theta / 60 - 1)^j, b = 60, -25, 18 counts;
    S      = 5.0e-3, no zero shift, no asymmetry, no preferred orientation,
             no overall displacement factor.

The reflections are every hkl with d >= lambda / (2 sin 67.5 deg) (2theta up
to 135 degrees; those past 120 + 20 H add nothing); those of equal d and
equal |F|^2 are merged into one whose multiplicity m is their number (Friedel
mates included), and those whose |F|^2 vanishes (the extinctions of R -3 c)
are left out.  The counts are Poisson deviates of the model from numpy's PCG64
generator with a fixed seed, so the file is the same at every run.
"""
import math
import pathlib
import sys

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "examples" / "al2o3.xy"

LAMBDA = 1.54056
TTH_FIRST, TTH_STEP, NPTS = 20.0, 0.02, 5001
TTH_LIST_MAX = 135.0
SEED = 19822
CELL = (4.7589, 4.7589, 12.9910, 90.0, 90.0, 120.0)
SCALE = 5.0e-3
U, V, W, ETA = 0.010, -0.005, 0.010, 0.40
K_MONO = 0.7897
BKPOS, BACKGROUND = 60.0, (60.0, -25.0, 18.0)
WDT = 20.0

# International Tables vol. C, Table 6.1.1.4: a1..a4, b1..b4, c; and f', f''
# at Cu K-alpha1.
FORM_FACTORS = {
    "Al": ((6.4202, 1.9002, 1.5936, 1.9646), (3.0387, 0.7426, 31.5472, 85.0886), 1.1151),
    "O": ((3.0485, 2.2868, 1.5463, 0.8670), (13.2771, 5.7011, 0.3239, 32.9089), 0.2508),
}
DISPERSION = {"Al": (0.205, 0.246), "O": (0.047, 0.032)}

# The general position of R -3 c, hexagonal axes: (rotation rows, translation).
GENERAL = (
    lambda x, y, z: (x, y, z),
    lambda x, y, z: (-y, x - y, z),
    lambda x, y, z: (-x + y, -x, z),
    lambda x, y, z: (y, x, -z + 0.5),
    lambda x, y, z: (x - y, -y, -z + 0.5),
    lambda x, y, z: (-x, -x + y, -z + 0.5),
    lambda x, y, z: (-x, -y, -z),
    lambda x, y, z: (y, -x + y, -z),
    lambda x, y, z: (x - y, x, -z),
    lambda x, y, z: (-y, -x, z + 0.5),
    lambda x, y, z: (-x + y, y, z + 0.5),
    lambda x, y, z: (x, x - y, z + 0.5),
)
CENTRING = ((0.0, 0.0, 0.0), (2.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0), (1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0))

# element, B (A^2), site
SITES = (("Al", 0.25, (0.0, 0.0, 0.35216)), ("O", 0.30, (0.30624, 0.0, 0.25)))


def orbit(site):
    """The distinct positions of the unit cell generated from a site."""
    out = []
    for op in GENERAL:
        r = op(*site)
        for t in CENTRING:
            p = tuple((r[i] + t[i]) % 1.0 for i in range(3))
            if not any(all(min(abs(p[i] - q[i]), 1.0 - abs(p[i] - q[i])) < 1e-6 for i in range(3)) for q in out):
                out.append(p)
    return out


ATOMS = [(element, b_iso, orbit(site)) for element, b_iso, site in SITES]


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


def squared_structure_factor(h, k, l, s2):
    f = 0.0 + 0.0j
    for element, b_iso, positions in ATOMS:
        fp, fpp = DISPERSION[element]
        fj = complex(form_factor(element, s2) + fp, fpp) * math.exp(-b_iso * s2)
        for r in positions:
            f += fj * complex(math.cos(2 * math.pi * (h * r[0] + k * r[1] + l * r[2])),
                              math.sin(2 * math.pi * (h * r[0] + k * r[1] + l * r[2])))
    return abs(f) ** 2


def reflections():
    """(2theta, m, |F|^2, m |F|^2 LP) of the reflections of the model."""
    gs = reciprocal_metric(CELL)
    dmin = LAMBDA / (2.0 * math.sin(math.radians(TTH_LIST_MAX / 2.0)))
    hmax = [int(CELL[i] / dmin) + 1 for i in range(3)]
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
                f2 = squared_structure_factor(h, k, l, inv_d2 / 4.0)
                if f2 < 1e-6:
                    continue
                key = (round(inv_d2, 8), round(f2, 4))
                merged[key] = merged.get(key, 0) + 1
    out = []
    for (inv_d2, f2), m in merged.items():
        sin_t = LAMBDA * math.sqrt(inv_d2) / 2.0
        theta = math.asin(sin_t)
        cos_2t = math.cos(2.0 * theta)
        lp = (1.0 + K_MONO * cos_2t * cos_2t) / (2.0 * sin_t * sin_t * math.cos(theta))
        out.append((math.degrees(2 * theta), m, f2, m * f2 * lp))
    return sorted(out)


def pseudo_voigt(x, h, eta):
    g = math.sqrt(4.0 * math.log(2.0) / math.pi) / h * np.exp(-4.0 * math.log(2.0) * x * x / (h * h))
    lor = 2.0 / (math.pi * h) / (1.0 + 4.0 * x * x / (h * h))
    return eta * lor + (1.0 - eta) * g


def model(tth):
    r = tth / BKPOS - 1.0
    y = sum(b * r ** j for j, b in enumerate(BACKGROUND))
    for t2, _, _, inten in reflections():
        tan_t = math.tan(math.radians(t2 / 2.0))
        h = math.sqrt(U * tan_t * tan_t + V * tan_t + W)
        near = np.abs(tth - t2) <= WDT * h
        y[near] += SCALE * inten * pseudo_voigt(tth[near] - t2, h, ETA)
    return y


def text():
    tth = TTH_FIRST + TTH_STEP * np.arange(NPTS)
    counts = np.random.Generator(np.random.PCG64(SEED)).poisson(model(tth))
    lines = [
        "XYDATA",
        "Powder pattern of corundum alpha-Al2O3, Cu K-alpha1 (1.54056 A): 2theta (degrees) and counts",
        "Simulated by tools/gen_corundum_pattern.py: pseudo-Voigt peaks, Lorentz-polarisation, IT C form factors",
        "Polynomial background and Poisson counts from a fixed seed; not a measurement",
        "INTER  1.0  1.0  2  0.02",
        "! no sigma column: the variances are the counts",
    ]
    lines += ["%.2f %d" % (x, c) for x, c in zip(tth, counts)]
    return "\n".join(lines) + "\n"


def main():
    if "--list" in sys.argv[1:]:
        for t2, m, f2, inten in reflections():
            print("%9.4f %3d %12.3f %14.1f" % (t2, m, f2, inten))
        tth = TTH_FIRST + TTH_STEP * np.arange(NPTS)
        print("largest model count %.1f" % float(np.max(model(tth))))
        return 0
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
