#!/usr/bin/python3
"""Reference timing: the same PbSO4 pattern as bench_qm_profile_pbso4 noderiv
(Pnma, five atoms with isotropic B, Cu K-alpha1 X-rays, 6,000 points from 10
to 160 degrees 2theta, pseudo-Voigt peaks with U 0.02, V -0.02, W 0.01 deg^2
and constant mixing 0.4), computed by pyobjcryst (Debian python3-pyobjcryst).
Equal work: the profile is the value at each point ("Use Integrated
Profiles" No, as the engine computes it), the reflections are those Pnma
does not extinguish up to the last point (pyobjcryst's own list, 384), and
the engine's cut-off gives as many point-reflection pairs as pyobjcryst's
window of a pseudo-Voigt: 14 FWHM on each side and the next point beyond
each edge, two on the low side (measured through its interface: the
calculated profile of a lone reflection is zero beyond them), which is the
engine's 14.23 FWHM.  Each round moves one coordinate and the width W a little, so
that structure factors and profiles are computed again, as one refinement
cycle does.

With "full" (bench_qm_profile_pbso4 full) each round also moves the cell edge
a by 1e-4 A (the start value in the last round) and generates pyobjcryst's
reflection list again (GenHKLFullSpace2 up to the sin(theta)/lambda of the
last point, unique reflections) before the pattern, and the timing covers
both; the script checks that the list keeps its 384 reflections and that
the last round's pattern is the plain one, value for value (and so its sum).

With "stages" (bench_qm_profile_pbso4 stages) the rounds of full are timed in
their two parts, the list generated again and the recalculation of the
pattern (pyobjcryst's positions of the reflections at the new cell, structure
factors, profiles and their sum: GetPowderPatternCalc), then, after them, as
many rounds that only change the cell (the same moves, no new list: what
pyobjcryst recalculates after a change of the cell, as a refinement asks it);
each is printed as its median, least and first time over the rounds, with
the sum of the medians of the two parts.

"neutron" (after the mode) takes neutrons instead of X-rays (pyobjcryst's
scattering lengths, no polarisation).
Usage: ref_pyobjcryst_pbso4.py [rounds] [full|stages] [xray|neutron]"""
import sys, time
import numpy as np
from pyobjcryst.crystal import Crystal
from pyobjcryst.atom import Atom
from pyobjcryst.scatteringpower import ScatteringPowerAtom
from pyobjcryst.powderpattern import PowderPattern
from pyobjcryst.powderpattern import ReflectionProfileType
from pyobjcryst.general import RadiationType
PV = ReflectionProfileType.PROFILE_PSEUDO_VOIGT

rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 20
mode = sys.argv[2] if len(sys.argv) > 2 else ""
radiation = sys.argv[3] if len(sys.argv) > 3 else "xray"
if mode not in ("", "full", "stages") or radiation not in ("xray", "neutron"):
    sys.exit("usage: ref_pyobjcryst_pbso4.py [rounds] [full|stages] [xray|neutron]")
c = Crystal(8.4797, 5.3988, 6.9593, "Pnma")
rows = [("Pb", "Pb", 0.18794, 0.25, 0.16723, 1.53), ("S", "S", 0.06530, 0.25, 0.68380, 0.80),
        ("O1", "O", 0.90830, 0.25, 0.59540, 1.70), ("O2", "O", 0.19370, 0.25, 0.54260, 1.60),
        ("O3", "O", 0.08120, 0.02720, 0.80890, 1.35)]
for label, el, x, y, z, b in rows:
    sp = ScatteringPowerAtom(label, el)
    sp.SetBiso(b)
    c.AddScatteringPower(sp)
    c.AddScatterer(Atom(x, y, z, label, sp, 1.0))
p = PowderPattern()
if radiation == "neutron":
    p.SetRadiationType(RadiationType.RAD_NEUTRON)
p.SetWavelength(1.540560)
x = np.deg2rad(np.linspace(10.0, 160.0, 6000))
p.SetPowderPatternX(x)
p.SetPowderPatternObs(np.ones(6000))
for i in range(p.GetNbOption()):
    if p.GetOption(i).GetName() == "Use Integrated Profiles":
        p.GetOption(i).SetChoice(1)  # No: the value at each point
d = p.AddPowderPatternDiffraction(c)
r2 = (np.pi / 180.0) ** 2
# Profile: type 0 pseudo-Voigt; W, U, V of Caglioti (radians^2), eta0, eta1.
d.SetReflectionProfilePar(PV, 0.01 * r2, 0.02 * r2, -0.02 * r2, 0.4, 0.0)
calc = np.array(p.GetPowderPatternCalc())
full = mode in ("full", "stages")
nrefl = d.GetNbRefl()
a0 = c.GetScatterer(0)


def move(r):
    a0.SetX(0.18794 + 1e-5 * (r % 2))
    d.SetReflectionProfilePar(PV, (0.01 + 1e-5 * (r % 2)) * r2, 0.02 * r2, -0.02 * r2, 0.4, 0.0)


if full:
    # The plain pattern of the last round, the reference of the full rounds.
    move(rounds - 1)
    plain = np.array(p.GetPowderPatternCalc())
    stol = np.sin(np.deg2rad(160.0 / 2)) / 1.540560
    cell_a = c.GetPar("a")
best = 1e30
same_count = True
times = {"list generated again": [], "recalculation": [], "whole round": []}
for r in range(rounds):
    move(r)
    if full:
        cell_a.SetValue(8.4797 + 1e-4 * ((rounds - 1 - r) % 2))
        t = time.perf_counter()
        d.GenHKLFullSpace2(stol, True)
        t1 = time.perf_counter()
        calc = np.array(p.GetPowderPatternCalc())
        t2 = time.perf_counter()
        best = min(best, t2 - t)
        times["list generated again"].append(t1 - t)
        times["recalculation"].append(t2 - t1)
        times["whole round"].append(t2 - t)
        same_count = same_count and d.GetNbRefl() == nrefl
    else:
        t = time.perf_counter()
        calc = np.array(p.GetPowderPatternCalc())
        best = min(best, time.perf_counter() - t)
label = (" " + mode if mode else "") + (" neutron" if radiation == "neutron" else "")
print("pyobjcryst PbSO4 6000 points%s: reflections %d  best ms %.3f  sum %.6g  rounds %d"
      % (label, d.GetNbRefl(), best * 1e3, calc.sum(), rounds))
if mode == "stages":
    # The same moves with the cell changed and no new list, after the rounds
    # (the last of them leaves the start values, as the rounds do).
    times["cell changed, no new list"] = []
    for r in range(rounds):
        move(r)
        cell_a.SetValue(8.4797 + 1e-4 * ((rounds - 1 - r) % 2))
        t = time.perf_counter()
        last = np.array(p.GetPowderPatternCalc())
        times["cell changed, no new list"].append(time.perf_counter() - t)
    same_count = same_count and np.array_equal(last, calc)

    def median(v):
        v = sorted(v)
        m = len(v) // 2
        return v[m] if len(v) % 2 else 0.5 * (v[m - 1] + v[m])
    print("   ms over %d rounds         median     least     first" % rounds)
    for name, v in times.items():
        print("   %26s %9.3f %9.3f %9.3f" % (name, median(v) * 1e3, min(v) * 1e3, v[0] * 1e3))
    print("   %26s %9.3f" % ("sum of the medians", (median(times["list generated again"]) +
                                                    median(times["recalculation"])) * 1e3))
if full:
    same = same_count and np.array_equal(calc, plain)
    print("   plain sum %.17g  full sum %.17g  %s" % (plain.sum(), calc.sum(), "the same pattern" if same else
          ("DIFFERENT pattern" if same_count else "DIFFERENT reflection count")))
    sys.exit(0 if same else 1)
