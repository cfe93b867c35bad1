#!/usr/bin/python3
"""Reference timing: the trials of a structure solution of PbSO4 from its
X-ray powder pattern in pyobjcryst (Debian python3-pyobjcryst), on the
points of the annealing job of bench/whole (pbso4_anneal: the selected
points of the profile run of the simulated pattern, Cu K-alpha1, Pnma,
five atoms, eleven free coordinates).  The points, their observed counts
and their backgrounds are read from the job's point file (pbso4_anneal.spr
of a run folder); the peaks are pseudo-Voigt of U 0.02, V -0.02, W 0.01
deg^2 and mixing 0.4, the structure that of the simulation with its free
coordinates at 0.5 as the job starts them.

Each trial moves one of the eleven coordinates (in turn) by a uniform step
of at most 0.1 (kept in 0..1), computes the full profile at every point
(integrated profiles off: the value at each point, as the engine's cost
takes it), fits the scale to the observed counts and takes the profile
R-factor (FitScaleFactorForR, GetR); a trial that raises the R-factor is
undone.  That is the work of one cost evaluation of the annealing: one
coordinate moved, the structure factors, the profile over the points, the
scale and the agreement.

Usage: ref_pyobjcryst_anneal_pbso4.py RUN_FOLDER [trials]
Prints the points and reflections, the trials, their time and rate and
the last R-factor."""
import sys, time
import numpy as np
from pyobjcryst.crystal import Crystal
from pyobjcryst.atom import Atom
from pyobjcryst.scatteringpower import ScatteringPowerAtom
from pyobjcryst.powderpattern import PowderPattern
from pyobjcryst.powderpattern import ReflectionProfileType

folder = sys.argv[1]
trials = int(sys.argv[2]) if len(sys.argv) > 2 else 26400

# The points of the job: the record lines of the point file (a point number
# in the first twelve columns), 2theta, observed counts and background, of
# the points whose reflections are all among those of the job's powder
# clusters (pbso4_anneal.int, after its four header lines), as the job keeps
# them (Num_Ref).
with open(folder + "/pbso4_anneal.int") as f:
    listed = sum(1 for n, line in enumerate(f) if n >= 4 and line.strip())
x, yobs, back = [], [], []
with open(folder + "/pbso4_anneal.spr") as f:
    for n, line in enumerate(f):
        if n < 4 or not line[:12].strip():
            continue
        w = line.split()
        if int(w[3]) > listed:
            continue
        yobs.append(float(w[4]))
        back.append(float(w[7]))
        x.append(float(w[8]))
x, yobs, back = np.array(x), np.array(yobs), np.array(back)

c = Crystal(8.4797, 5.3988, 6.9593, "Pnma")
rows = [("Pb", "Pb", 0.5, 0.25, 0.5, 1.4), ("S", "S", 0.5, 0.25, 0.5, 0.7),
        ("O1", "O", 0.5, 0.25, 0.5, 1.5), ("O2", "O", 0.5, 0.25, 0.5, 1.4),
        ("O3", "O", 0.5, 0.5, 0.5, 1.2)]
for label, el, ax, ay, az, b in rows:
    sp = ScatteringPowerAtom(label, el)
    sp.SetBiso(b)
    c.AddScatteringPower(sp)
    c.AddScatterer(Atom(ax, ay, az, label, sp, 1.0))
p = PowderPattern()
p.SetWavelength(1.540560)
p.SetPowderPatternX(np.deg2rad(x))
p.SetPowderPatternObs(yobs)
for i in range(p.GetNbOption()):
    if p.GetOption(i).GetName() == "Use Integrated Profiles":
        p.GetOption(i).SetChoice(1)  # No: the value at each point
bg = p.AddPowderPatternBackground()
bg.SetInterpPoints(np.deg2rad(x), back)
d = p.AddPowderPatternDiffraction(c)
r2 = (np.pi / 180.0) ** 2
d.SetReflectionProfilePar(ReflectionProfileType.PROFILE_PSEUDO_VOIGT, 0.01 * r2, 0.02 * r2, -0.02 * r2, 0.4, 0.0)

# The eleven free coordinates: x, z of Pb, S, O1, O2 and x, y, z of O3.
free = []
for k in range(4):
    a = c.GetScatterer(k)
    free += [(a.GetX, a.SetX), (a.GetZ, a.SetZ)]
a = c.GetScatterer(4)
free += [(a.GetX, a.SetX), (a.GetY, a.SetY), (a.GetZ, a.SetZ)]

rng = np.random.default_rng(12345)
steps = rng.uniform(-0.1, 0.1, trials)
p.FitScaleFactorForR()
cost = p.GetR()
t0 = time.perf_counter()
for t in range(trials):
    get, put = free[t % len(free)]
    old = get()
    put(min(1.0, max(0.0, old + steps[t])))
    p.FitScaleFactorForR()
    r = p.GetR()
    if r > cost:
        put(old)
    else:
        cost = r
elapsed = time.perf_counter() - t0
print("pyobjcryst PbSO4 annealing trials: points %d  reflections %d  trials %d  seconds %.3f  "
      "trials a second %.0f  ms a trial %.4f  last R %.4f"
      % (len(x), d.GetNbRefl(), trials, elapsed, trials / elapsed, elapsed / trials * 1e3, cost))
