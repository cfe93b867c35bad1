#!/usr/bin/python3
"""Single-crystal neutron F^2 of an amplitude-modulated magnetic structure
with first-order satellites: examples/fe_modulated_sx.int, the data of the
example examples/fe_modulated_sx.pcr.

    /usr/bin/python3 tools/gen_modulated_single_crystal.py [--check]

The crystal: P -1, a = 4.0, b = 4.5, c = 5.0 A, alpha = gamma = 90,
beta = 100 degrees; Fe3+ at the origin (B = 0.35 A^2) and O at +-(0.27,
0.31, 0.38) (B = 0.6 A^2).  The moment of the Fe atom in the cell at
lattice vector L is

    m(L) = C cos(2 pi k.L),  C = 2.0 a^ + 1.0 b^ (Bohr magnetons),
    k = (0, 0, 0.3),

a^, b^ the unit vectors along a and b.  Its Fourier series holds the terms
(C / 2) exp(+-2 pi i k.L) alone, so that the magnetic scattering is the
pair of first-order satellites h + k and h - k of every lattice vector h,
in closed form

    M(h +- k) = p f(s) exp(-B s^2) C / 2,  p = 0.26954 (10^-12 cm per mu_B),
    |M_perp|^2 = |M|^2 - (e.M)^2,          e the unit scattering vector,

while the main reflections h carry the nuclear scattering alone, F_N(h)
from cctbx (its neutron scattering lengths, b(Fe) = 0.945, b(O) = 0.5803
10^-12 cm).  f(s) is the <j0> form factor of Fe3+ from periodictable,
s = sin(theta)/lambda.  Every main reflection of one hemisphere and every
satellite h + k (whose Friedel mate is the satellite -h - k) with s up to
0.45 1/A is listed, by s; the observed F^2 is S |F|^2 with the scale
S = 40 plus a Gaussian deviate of sigma = 0.02 S |F|^2 + 0.05 from numpy's
PCG64 generator with a fixed seed.  The file is in the integrated-intensity
format of a superspace phase with one modulation vector: title, format,
wavelength line, then h k l m F2 sigma code.  With --check the generated
text is compared with the committed file instead of written.
"""
import pathlib
import sys

import numpy as np
from cctbx import crystal, miller, xray
from cctbx.array_family import flex

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from gen_fe_modulated_pattern import j0  # noqa: E402  (the <j0> of Fe3+ from periodictable)

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "examples" / "fe_modulated_sx.int"
CELL = (4.0, 4.5, 5.0, 90.0, 100.0, 90.0)
KVEC = np.array([0.0, 0.0, 0.3])
MOMENT = np.array([2.0, 1.0, 0.0])  # along the unit vectors of a, b, c
B_FE = 0.35
ATOMS = [("Fe1", "Fe", (0.0, 0.0, 0.0), B_FE), ("O1", "O", (0.27, 0.31, 0.38), 0.6)]
P = 0.26954
SCALE = 40.0
STOL_MAX = 0.45
WAVELENGTH = 0.84
SEED = 20260317


def bases():
    """The Cartesian direct axes (rows a, b, c) and the reciprocal ones."""
    a, b, c, al, be, ga = CELL
    al, be, ga = np.radians([al, be, ga])
    va = np.array([a, 0.0, 0.0])
    vb = np.array([b * np.cos(ga), b * np.sin(ga), 0.0])
    cx = c * np.cos(be)
    cy = c * (np.cos(al) - np.cos(be) * np.cos(ga)) / np.sin(ga)
    vc = np.array([cx, cy, np.sqrt(c * c - cx * cx - cy * cy)])
    direct = np.array([va, vb, vc])
    return direct, np.linalg.inv(direct).T


def nuclear_f2():
    """|F_N|^2 (10^-24 cm^2) of the main reflections of one hemisphere."""
    sym = crystal.symmetry(unit_cell=CELL, space_group_symbol="P -1")
    scat = [xray.scatterer(label=lab, site=xyz, u=b / (8.0 * np.pi ** 2), scattering_type=t)
            for lab, t, xyz, b in ATOMS]
    xs = xray.structure(crystal_symmetry=sym, scatterers=flex.xray_scatterer(scat))
    xs.scattering_type_registry(table="neutron")
    ms = miller.build_set(crystal_symmetry=sym, anomalous_flag=False, d_min=0.5 / STOL_MAX)
    fc = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm="direct").f_calc()
    # cctbx gives fm; the suite's lengths are 10^-12 cm.
    return {tuple(h): abs(f) ** 2 / 100.0 for h, f in zip(fc.indices(), fc.data())}


def satellites(recip, direct):
    """|M_perp|^2 of the satellites h + k (all h) inside the sphere."""
    unit = direct / np.linalg.norm(direct, axis=1)[:, None]
    m = MOMENT @ unit  # Cartesian moment
    out = {}
    for h in range(-4, 5):
        for k in range(-4, 5):
            for l in range(-5, 6):
                q = (np.array([h, k, l], dtype=float) + KVEC) @ recip
                s = 0.5 * np.linalg.norm(q)
                if s > STOL_MAX or s == 0.0:
                    continue
                amp = P * j0(s) * np.exp(-B_FE * s * s) / 2.0
                e = q / np.linalg.norm(q)
                mv = amp * m
                out[(h, k, l)] = float(mv @ mv - (e @ mv) ** 2)
    return out


def stol(hv, recip):
    return 0.5 * np.linalg.norm(np.asarray(hv, dtype=float) @ recip)


def text():
    direct, recip = bases()
    rows = []
    for (h, k, l), f2 in nuclear_f2().items():
        rows.append((stol((h, k, l), recip), (h, k, l, 0), f2))
    for (h, k, l), f2 in satellites(recip, direct).items():
        rows.append((stol(np.array([h, k, l]) + KVEC, recip), (h, k, l, 1), f2))
    rows.sort(key=lambda r: (round(r[0], 6), r[1]))
    rng = np.random.Generator(np.random.PCG64(SEED))
    lines = ["Fe3+ amplitude-modulated moment, k = (0, 0, 0.3): neutron F2 of main reflections and satellites",
             "(4i4,2f12.4,i4)",
             "%8.4f   0   0   0.0  0.0   0   0   0" % WAVELENGTH]
    for _, (h, k, l, m), f2 in rows:
        i = SCALE * f2
        sig = 0.02 * i + 0.05
        lines.append("%4d%4d%4d%4d%12.4f%12.4f%4d" % (h, k, l, m, i + rng.normal(0.0, sig), sig, 1))
    return "\n".join(lines) + "\n"


def main():
    t = text()
    if "--check" in sys.argv[1:]:
        same = OUT.read_text() == t
        print("identical" if same else "differs", OUT)
        return 0 if same else 1
    OUT.write_text(t)
    print(len(t.splitlines()) - 3, "reflections written to", OUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
