#!/usr/bin/python3
"""exp(z) E1(z) for complex z to 40 digits with mpmath, the reference of the
accuracy test of the time-of-flight Lorentzian's special function
(tests/fixtures/powderprofiles_tof/expi_e1_mpmath.txt).

Run once: /usr/bin/python3 tools/gen_tof_expi_e1_mpmath.py
Each line: Re z, Im z, Re exp(z)E1(z), Im exp(z)E1(z) (%.17e), z itself
rounded to a double first so that the value belongs to the double z."""
import math
import random

import mpmath as mp

mp.mp.dps = 40
zs = []
# A polar grid over the plane, denser around the borders between the
# power series, the continued fraction and the asymptotic series (|z| = 2,
# 5, 10, 20, 40; arguments 120, 135, 150, 165 degrees) and near the
# negative real axis, where the continued fraction converges slowly.
radii = [1e-3, 0.05, 0.5, 1.0, 1.999, 2.0, 2.001, 3.0, 4.999, 5.0, 5.001, 7.5, 9.999, 10.001,
         15.0, 19.999, 20.001, 30.0, 39.999, 40.0, 40.001, 60.0, 100.0, 300.0, 1000.0]
angles = [0, 10, 45, 80, 90, 100, 119.9, 120.1, 134.9, 135.1, 149.9, 150.1, 164.9, 165.1,
          170, 175, 178, 179.5, 179.99]
for r in radii:
    for a in angles:
        for sign in (1, -1):
            t = math.radians(a) * sign
            zs.append(complex(r * math.cos(t), r * math.sin(t)))
# The corners of the bins that choose the number of terms of the continued
# fraction (|z| at each bin edge and just inside it, the argument at each
# 15-degree edge and just either side) and of the far bins by |z| alone,
# in both half planes.
edges = [2.5, 3, 4, 6, 8, 13, 16, 25, 30, 35, 44.999, 45, 45.001, 50, 60, 80, 100, 150, 300]
for r in edges:
    for a in [15 * j + d for j in range(13) for d in (-1e-6, 0.0, 1e-6)]:
        if a < 0 or a > 180:
            continue
        for sign in (1, -1):
            t = math.radians(a) * sign
            zs.append(complex(r * math.cos(t), r * math.sin(t)))
# Near the negative real axis from |z| = 40 to 60, where the series stops
# and the far bins start.
for r in [41, 43, 44.5, 46, 48, 49.999, 55]:
    for a in [160, 166, 172, 178, 179.9, 179.9999]:
        zs.append(complex(r * math.cos(math.radians(a)), r * math.sin(math.radians(a))))
# On the negative real axis (the principal branch, Im z = +0).
zs += [complex(-3.0, 0.0), complex(-25.0, 0.0), complex(-50.0, 0.0)]
# The arguments of the shapes, z = a (t + i gamma/2): rates 0.01 to 2 per
# microsecond, offsets of -600 to 600 microseconds, FWHM of 0.5 to 80.
rng = random.Random(20261229)
for _ in range(400):
    a = 10 ** rng.uniform(-2, math.log10(2.0))
    t = rng.uniform(-600, 600)
    g = 10 ** rng.uniform(math.log10(0.5), math.log10(80))
    zs.append(complex(a * t, a * g / 2))
out = "tests/fixtures/powderprofiles_tof/expi_e1_mpmath.txt"
with open(out, "w") as f:
    f.write("# Re z, Im z, Re exp(z)E1(z), Im exp(z)E1(z): mpmath %s, 40 digits\n" % mp.__version__)
    for z in zs:
        w = mp.mpc(z.real, z.imag)
        v = complex(mp.exp(w) * mp.e1(w))
        f.write("%.17e %.17e %.17e %.17e\n" % (z.real, z.imag, v.real, v.imag))
print(len(zs), "values written to", out)
