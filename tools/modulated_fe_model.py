"""The sine-modulated Fe3+ moment of the modulated example patterns in closed
form, shared by tools/gen_fe_modulated_pattern.py and
tools/gen_fe_modulated_q_pattern.py (constant wavelength) and
tools/gen_fe_modulated_tof_pattern.py (time of flight).

One Fe3+ atom at the origin of a cell a = 4.0, b = 4.5, c = 5.0 A (right
angles), B = 0.4 A^2, nuclear scattering length b = 0.945 (10^-12 cm); the
moment of the atom in the cell at lattice vector L is

    m(L) = A cos(2 pi q.L) a*,   q = (0, 0, qz),

along a (a unit vector of the cell axes).  Its Fourier series has the terms
(A/2) exp(+-2 pi i q.L): the magnetic scattering is the pair of first-order
satellites h + q and h - q of every lattice vector h, in closed form

    M(h +- q) = p f(s) exp(-B s^2) (A / 2) a,   p = 0.2695420086 (10^-12 cm per mu_B),
    |M_perp|^2 = |M|^2 (1 - e_a^2),             e the unit scattering vector,

and the main reflections h carry the nuclear scattering alone,
|F_N|^2 = (b exp(-B s^2))^2, s = sin(theta)/lambda.  f(s) is the <j0> form
factor of Fe3+ from periodictable's magnetic form-factor table.  Every
reflection of the sphere is listed on its own (h and -h both), satellites
up to the satellite limit s_sat, main reflections up to s_max.
"""
import itertools

import numpy as np
import periodictable

CELL = (4.0, 4.5, 5.0)
P = 0.2695420086
B_FE = 0.945
BISO = 0.4


def j0(s):
    """<j0>(s) of Fe3+, s = sin(theta)/lambda (periodictable takes Q = 4 pi s)."""
    return float(periodictable.elements[26].magnetic_ff[3].j0_Q(np.array([4.0 * np.pi * s]))[0])


def reflections(qz, amplitude, s_max, s_sat):
    """(d in A, |F|^2) of every main reflection with s <= s_max and every
    satellite h +- q with s <= min(s_max, s_sat)."""
    q = np.array([0.0, 0.0, qz])
    cell = np.array(CELL)
    n = [int(2.0 * s_max * a) + 2 for a in CELL]
    out = []
    for h in itertools.product(*(range(-m, m + 1) for m in n)):
        for m in (0, 1, -1):
            if h == (0, 0, 0) and m == 0:
                continue
            hv = np.array(h, dtype=float) + m * q
            g = hv / cell
            gn = np.linalg.norm(g)
            s = gn / 2.0
            if s > s_max or (m != 0 and s > s_sat):
                continue
            dw = np.exp(-BISO * s * s)
            if m == 0:
                f2 = (B_FE * dw) ** 2
            else:
                e = g / gn
                amp = P * j0(s) * dw * amplitude / 2.0
                f2 = amp ** 2 * (1.0 - e[0] ** 2)
            out.append((1.0 / gn, f2))
    return out


def gaussian_pattern(tth, lam, fwhm, scale, background, refl, lorentz_divisor=1.0):
    """A constant-wavelength pattern on the angles tth (degrees) of the
    reflections refl ((d, |F|^2) pairs): a flat background and, for each
    reflection, the intensity scale |F|^2 / (lorentz_divisor sin^2 theta cos theta)
    in a Gaussian peak of full width at half maximum fwhm."""
    y = np.full_like(tth, background)
    for d, f2 in refl:
        th = np.arcsin(lam / (2.0 * d))
        inten = scale * f2 / (lorentz_divisor * np.sin(th) ** 2 * np.cos(th))
        t0 = np.degrees(2.0 * th)
        y += inten * np.sqrt(4.0 * np.log(2.0) / np.pi) / fwhm * np.exp(-4.0 * np.log(2.0) * ((tth - t0) / fwhm) ** 2)
    return y
