#!/usr/bin/python3
"""The PbSO4 pattern after a change of the cell, the engine against pyobjcryst,
in pairs: bench_qm_profile_pbso4 stages and ref_pyobjcryst_pbso4.py stages in
turn (A B A B ...), both on one processor with one thread (taskset -c CPU,
QUELMARK_THREADS=1; pyobjcryst computes on one thread), X-rays then neutrons.
Each pair gives three ratios of the engine's time over pyobjcryst's:

  best      the least whole round of each (the list generated again, the
            pattern), as bench_qm_profile_pbso4 full and
            ref_pyobjcryst_pbso4.py full compare them;
  medians   the sum of the engine's four stage medians over the sum of
            pyobjcryst's two (its list generated again, its recalculation);
  no list   the same sum of the engine over the median of pyobjcryst's
            recalculations after a change of the cell without a new list
            (pyobjcryst keeps its reflections and computes their positions
            again).

Prints every pair's figures and, for each radiation, the median of each
ratio over the pairs.  A pair whose pattern check fails stops the script.
Usage: pair_pyobjcryst_pbso4.py BUILD_DIR [pairs] [cpu] [rounds]"""
import os
import re
import subprocess
import sys

if len(sys.argv) < 2:
    sys.exit(__doc__)
build = sys.argv[1]
pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
cpu = sys.argv[3] if len(sys.argv) > 3 else "0"
rounds = sys.argv[4] if len(sys.argv) > 4 else "20"
here = os.path.dirname(os.path.abspath(__file__))
engine = os.path.join(build, "bench", "bench_qm_profile_pbso4")
reference = os.path.join(here, "ref_pyobjcryst_pbso4.py")
env = dict(os.environ, QUELMARK_THREADS="1")


def run(command):
    done = subprocess.run(["taskset", "-c", cpu] + command, env=env, capture_output=True, text=True)
    if done.returncode != 0 or "the same pattern" not in done.stdout:
        sys.exit("failed: %s\n%s%s" % (" ".join(command), done.stdout, done.stderr))
    return done.stdout


def figures(text):
    """name -> (median, least, first) in ms of the lines of a stages table."""
    rows = {}
    for line in text.splitlines():
        m = re.match(r"\s+([a-z][a-z ,-]*[a-z])\s+([0-9.]+)(?:\s+([0-9.]+)\s+([0-9.]+))?\s*$", line)
        if m:
            rows[m.group(1)] = tuple(float(g) for g in m.groups()[1:] if g is not None)
    return rows


def median(v):
    v = sorted(v)
    m = len(v) // 2
    return v[m] if len(v) % 2 else 0.5 * (v[m - 1] + v[m])


for radiation in ("xray", "neutron"):
    ratios = {"best": [], "medians": [], "no list": []}
    print("%s, %d pairs, processor %s, %s rounds a run (ms):" % (radiation, pairs, cpu, rounds))
    for p in range(pairs):
        a = figures(run([engine, "stages", rounds, "6000", radiation]))
        b = figures(run(["/usr/bin/python3", reference, rounds, "stages", radiation]))
        mine = a["sum of the medians"][0]
        r = {"best": a["whole round"][1] / b["whole round"][1],
             "medians": mine / b["sum of the medians"][0],
             "no list": mine / b["cell changed, no new list"][0]}
        for k, v in r.items():
            ratios[k].append(v)
        print("  engine: stages %s sum %.3f best %.3f | pyobjcryst: list %.3f recalculation %.3f best %.3f "
              "no list %.3f | ratios best %.3f medians %.3f no list %.3f"
              % (" ".join("%.3f" % a[s][0] for s in ("generation", "per-reflection", "assignment", "point loop")),
                 mine, a["whole round"][1], b["list generated again"][0], b["recalculation"][0],
                 b["whole round"][1], b["cell changed, no new list"][0], r["best"], r["medians"], r["no list"]))
    print("  median ratios: best %.3f  medians %.3f  no list %.3f"
          % (median(ratios["best"]), median(ratios["medians"]), median(ratios["no list"])))
