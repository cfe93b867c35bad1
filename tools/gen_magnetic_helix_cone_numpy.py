#!/usr/bin/env python3
"""Reference magnetic intensities of a conical spiral and of a real-space
helix, computed directly in Cartesian axes with numpy, for the kernel tests
(tests/fixtures/magnetic_sf/helix_cone_numpy.txt).

Orthorhombic cell (the Cartesian frame is then x || a, y || b, z || c in any
convention), form factor 1, prefactor p = 0.2695420086.

Cone: every atom i carries a moment M_i on a cone of half-angle psi_i about
the unit axis u (azimuth phi_h, polar angle theta_h).  Its axial part
M cos psi u gives, for a reflection of k number 0,
  F = p sum_i w_i M_i cos psi_i e^{2 pi i H.x_i},  I = |F|^2 |u x e|^2,
and its rotating part M sin psi (v1 cos + v2 sin) (v1, v2 perpendicular to
u) gives, for a satellite H + k, the Fourier component
  S_i = M_i sin psi_i (v1 + i v2) / 2 e^{-2 pi i Phi_i},
  F = p sum_i w_i S_i e^{2 pi i H.x_i},  I = |F|^2 - |F.e|^2,
which is |sum|^2 (1 + (u.e)^2) / 4: both are computed from the vectors.

Helix: the Fourier component of atom i is
  S_i = (Mr R e_x + i Mi R e_y) / 2,  R = Rz(Phi) Ry(Theta) Rz(Chi),
  F = p sum_i w_i S_i e^{2 pi i (h.x_i - MagPh_i)},  I = |F|^2 - |F.e|^2,
h = H + k, in P1 (one operator).  w_i = occ_i exp(-B_i s^2).
"""
import numpy as np

P = 0.2695420086
cell = np.array([5.3, 6.1, 7.4])


def unit_q(h):
    q = np.asarray(h, float) / cell  # Cartesian reciprocal vector (no 2 pi)
    return q, np.linalg.norm(q)


def rz(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1.0]])


def ry(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, 0, s], [0, 1.0, 0], [-s, 0, c]])


def perp2(F, e):
    Fp = F - np.dot(F, e) * e
    return float(np.real(np.vdot(Fp, Fp)))


lines = ["# conical spiral and helix references (tools/gen_magnetic_helix_cone_numpy.py)",
         "cell %.4f %.4f %.4f" % tuple(cell)]

# ---- the cone -------------------------------------------------------------------------------
phi_h, theta_h = 35.0, 62.0
u = np.array([np.sin(np.radians(theta_h)) * np.cos(np.radians(phi_h)),
              np.sin(np.radians(theta_h)) * np.sin(np.radians(phi_h)), np.cos(np.radians(theta_h))])
v1 = np.cross(u, [0.0, 0.0, 1.0])
v1 /= np.linalg.norm(v1)
v2 = np.cross(u, v1)
cone_atoms = [  # x y z B occ M psi Phi
    (0.10, 0.20, 0.30, 0.40, 1.00, 2.5, 30.0, 0.00),
    (0.60, 0.15, 0.75, 0.70, 0.80, 3.1, 55.0, 0.27),
    (0.35, 0.55, 0.05, 0.20, 0.95, 1.7, 80.0, -0.41),
]
lines.append("cone_axis %.4f %.4f" % (phi_h, theta_h))
for a in cone_atoms:
    lines.append("cone_atom " + " ".join("%.4f" % v for v in a))
kvec = np.array([0.0, 0.0, 0.37])
lines.append("cone_k %.4f %.4f %.4f" % tuple(kvec))
for H, kr in [((1, 0, 0), 0), ((0, 1, 1), 0), ((1, 2, 1), 0), ((2, -1, 0), 0),
              ((1, 0, 0), 1), ((0, 1, 1), 1), ((1, 2, -1), 1), ((0, 0, 1), 1)]:
    h = np.array(H, float) + (kvec if kr else 0.0)
    q, qn = unit_q(h)
    e = q / qn
    s2 = (qn / 2.0) ** 2
    F = np.zeros(3, complex)
    for (x, y, z, B, occ, M, psi, Phi) in cone_atoms:
        w = P * occ * np.exp(-B * s2)
        ph = 2 * np.pi * (H[0] * x + H[1] * y + H[2] * z)
        if kr == 0:
            S = M * np.cos(np.radians(psi)) * u
        else:
            S = M * np.sin(np.radians(psi)) * (v1 + 1j * v2) / 2.0 * np.exp(-2j * np.pi * Phi)
        F += w * S * np.exp(1j * ph)
    lines.append("cone_refl %d %d %d %d %.10e" % (H[0], H[1], H[2], kr, perp2(F, e)))

# ---- the helix ------------------------------------------------------------------------------
helix_atoms = [  # x y z B occ Mr Mi Chi Phi Theta MagPh
    (0.12, 0.34, 0.56, 0.30, 1.00, 2.2, 1.6, 25.0, 40.0, 70.0, 0.00),
    (0.71, 0.18, 0.29, 0.50, 0.90, 1.9, 2.4, -60.0, 110.0, 35.0, 0.31),
]
for a in helix_atoms:
    lines.append("helix_atom " + " ".join("%.4f" % v for v in a))
kh = np.array([0.21, 0.0, 0.13])
lines.append("helix_k %.4f %.4f %.4f" % tuple(kh))
for H in [(1, 0, 0), (0, 1, 1), (1, 1, 2), (-1, 2, 1), (2, 0, -1)]:
    h = np.array(H, float) + kh
    q, qn = unit_q(h)
    e = q / qn
    s2 = (qn / 2.0) ** 2
    F = np.zeros(3, complex)
    for (x, y, z, B, occ, Mr, Mi, chi, phi, theta, mph) in helix_atoms:
        R = rz(np.radians(phi)) @ ry(np.radians(theta)) @ rz(np.radians(chi))
        S = (Mr * R[:, 0] + 1j * Mi * R[:, 1]) / 2.0
        w = P * occ * np.exp(-B * s2)
        F += w * S * np.exp(2j * np.pi * (np.dot(h, [x, y, z]) - mph))
    lines.append("helix_refl %d %d %d %.10e" % (H[0], H[1], H[2], perp2(F, e)))

open("tests/fixtures/magnetic_sf/helix_cone_numpy.txt", "w").write("\n".join(lines) + "\n")
