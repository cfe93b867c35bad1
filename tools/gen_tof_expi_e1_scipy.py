#!/usr/bin/python3
"""exp(z) E1(z) for complex z from scipy.special.exp1, the reference of the
time-of-flight shape tests (tests/fixtures/powderprofiles_tof/expi_e1_scipy.txt).

Run once: /usr/bin/python3 tools/gen_tof_expi_e1_scipy.py
Each line: Re z, Im z, Re exp(z)E1(z), Im exp(z)E1(z) (%.17e)."""
import numpy as np
from scipy.special import exp1

zs = []
# Both branches and their borders: the series (|z| <= 10, or Re z <= 0 and
# |z| < 20), the continued fraction beyond; the arguments of the shapes lie
# in the upper half plane (a (t + i gamma/2), a > 0, gamma > 0).
for r in (0.01, 0.5, 1.0, 3.0, 7.5, 9.999, 10.0, 10.001, 15.0, 19.99, 20.01, 35.0, 60.0):
    for ang in (0.0, 0.3, 0.8, 1.4, 1.5707963267948966, 2.0, 2.6, 3.1, 3.141592653589793 - 1e-12):
        zs.append(r * np.exp(1j * ang))
for z in (0.25 + 0.004j, -5.0 + 0.02j, 1e-4 + 2e-4j, -0.3 + 1e-3j, 42.0 + 0.5j, -18.0 + 3.0j):
    zs.append(z)
out = "tests/fixtures/powderprofiles_tof/expi_e1_scipy.txt"
with open(out, "w") as f:
    f.write("# Re z, Im z, Re exp(z)E1(z), Im exp(z)E1(z): scipy %s special.exp1\n" % __import__("scipy").__version__)
    for z in zs:
        z = complex(z)
        v = np.exp(z) * exp1(z)
        f.write("%.17e %.17e %.17e %.17e\n" % (z.real, z.imag, v.real, v.imag))
print(len(zs), "values written to", out)
