#!/usr/bin/python3
"""Anisotropic displacement parameters of a monoclinic cell from Cartesian
U tensors, by cctbx's adptbx: the fixture of the rigid-body tests
(tests/fixtures/rigid_body/adp_monoclinic_cctbx.txt).

Each line "u" holds U11 U22 U33 U12 U13 U23 (Cartesian, A^2, in the
orthogonal frame of cctbx's unit cell) and beta11 beta22 beta33 beta12
beta13 beta23 = 2 pi^2 U* (exp(-h^T beta h)).  The lines "frac" give the
fractionalisation matrix of that frame by rows (x_frac = F x_cart)."""
import math
from cctbx import uctbx, adptbx

cell = uctbx.unit_cell((7.1, 9.3, 6.4, 90.0, 104.5, 90.0))
tensors = [
    (0.010, 0.020, 0.030, 0.000, 0.000, 0.000),
    (0.015, 0.012, 0.022, 0.003, -0.004, 0.002),
    (0.031, 0.008, 0.017, -0.002, 0.006, -0.001),
]
out = ["# cell 7.1 9.3 6.4 90 104.5 90 (cctbx adptbx.u_cart_as_u_star)"]
f = cell.fractionalization_matrix()
for r in range(3):
    out.append("frac " + " ".join("%.12e" % f[3 * r + c] for c in range(3)))
for u in tensors:
    us = adptbx.u_cart_as_u_star(cell, u)
    beta = [2.0 * math.pi ** 2 * v for v in us]
    out.append("u " + " ".join("%.6f" % v for v in u) + " " + " ".join("%.12e" % v for v in beta))
with open("tests/fixtures/rigid_body/adp_monoclinic_cctbx.txt", "w") as fh:
    fh.write("\n".join(out) + "\n")
