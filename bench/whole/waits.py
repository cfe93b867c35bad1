#!/usr/bin/env python3
"""Where the members of a run's thread team wait, stage by stage of the
caller, from sampled profiles of whole runs.

  waits.py DIR JOB [threads] [runs] [hz=N] [program=PATH]

DIR, JOB and threads as for run.sh (threads 8 by default); each of the runs
(9) is the command that `run.sh command DIR JOB threads` prints, after its
check of the run folder, sampled by `perf record -e cpu-clock -F N -g`
(N 20000 by default) under the script's processors (run it under taskset,
e.g. taskset -c 0-7).  program=PATH runs that program instead of the run
folder's build: the call chains need a build with frame pointers
(-fno-omit-frame-pointer -mno-omit-leaf-frame-pointer), without which most
of the caller's samples have no stage.

Each sample of the caller (the process's first thread) is given its stage:
the routines (two at most) below the innermost of the driver's levels in
its call chain (a cycle, the run, main).  A member's sample belongs to the
stage of the caller's sample nearest in time; it waits where its call chain
holds the team's wait (qm_iterate_calc_cw::internal::wait_while, spinning
or asleep).  Printed per stage, in milliseconds of sampled time a run (the
samples over N; the profile itself slows the run, some 1.8 times at 20,000
a second on the development host, so compare shares rather than times with
a run timed alone): the caller's time, the members' time and the part of it
waited.  Then the caller's time while the members wait (at least 80 % of
their samples within one period of the caller's): the run's serial part,
by the caller's innermost routine of the program and its two callers.

Needs perf and the right to sample (root, or perf_event_paranoid at most
1).  The samples of other processes are not counted.
"""
import collections
import bisect
import os
import re
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WAIT = "qm_iterate_calc_cw::internal::wait_while"
# The driver's levels, innermost first: a stage is named by what they call.
LEVELS = ("qm_iterate_calc_cw::iterate", "qm_sim_anl::simulated_annealing", "qm_montecarlo::monte",
          "quelmark_sub::quelmark", "main")
# The program's own routines (for the serial part's innermost routine).
OWN = ("q", "read_pcr", "krsl_", "reflections_mod", "extinction_correction", "variances", "main")


def fail(message):
    sys.exit("waits.py: " + message)


def routine(frame):
    """A frame's routine, without its address, offset, arguments and
    anonymous namespaces (a lambda keeps its owner's name)."""
    parts = frame.strip().split(None, 1)
    name = parts[1] if len(parts) > 1 else (parts[0] if parts else "?")
    name = re.sub(r"\+0x[0-9a-f]+$", "", name).replace("(anonymous namespace)::", "")
    name = re.sub(r"\s+\(\S+\)$", "", name)  # perf's (dso)
    if name.startswith("std::_Function_handler<"):
        # A job's body held in a std::function: named by the routine whose
        # lambda it is (the innermost one written out).
        m = re.search(r"([A-Za-z_][\w:]*)\([^{}]*?\)(?: const)?::\{lambda", name)
        if m:
            return "a lambda of " + m.group(1)
    depth = 0
    for k, ch in enumerate(name):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth = max(0, depth - 1)
        elif ch == "(" and depth == 0:
            return name[:k]
    return name


def samples_of(path):
    """(pid, tid, time, frames leaf first) of each sample in perf.data `path`."""
    out = subprocess.run(["perf", "script", "-i", path, "-F", "pid,tid,time,ip,sym"],
                         capture_output=True, text=True)
    if out.returncode != 0:
        fail("perf script failed: " + out.stderr.strip()[:400])
    for block in out.stdout.split("\n\n"):
        lines = [l for l in block.split("\n") if l.strip()]
        if not lines:
            continue
        m = re.match(r"\s*(\d+)/(\d+)\s+([\d.]+):", lines[0])
        if m:
            yield int(m.group(1)), int(m.group(2)), float(m.group(3)), [routine(l) for l in lines[1:]]


def stage_of(frames):
    for level in LEVELS:
        if level in frames:
            k = frames.index(level)
            below = frames[max(0, k - 2):k]
            return level.split("::")[-1] + " > " + (" > ".join(reversed(below)) if below else "(itself)")
    return "(outside the driver) " + (frames[-1] if frames else "?")


def own_place(frames):
    own = [f for f in frames if f.startswith(OWN)]
    return " < ".join(f[:70] for f in own[:3]) if own else "(the system's: " + (frames[0] if frames else "?") + ")"


def main():
    args = [a for a in sys.argv[1:] if "=" not in a]
    opts = dict(a.split("=", 1) for a in sys.argv[1:] if "=" in a)
    if len(args) < 2 or len(args) > 4 or set(opts) - {"hz", "program"}:
        fail("usage: waits.py DIR JOB [threads] [runs] [hz=N] [program=PATH]")
    folder, job = args[0], args[1]
    try:
        threads = int(args[2]) if len(args) > 2 else 8
        runs = int(args[3]) if len(args) > 3 else 9
        hz = int(opts.get("hz", "20000"))
    except ValueError:
        fail("threads, runs and hz are whole numbers")
    if not (1 <= threads <= 1024 and 1 <= runs <= 1000 and 100 <= hz <= 100000):
        fail("threads 1 to 1024, runs 1 to 1000, hz 100 to 100000")
    if subprocess.run("command -v perf", shell=True, capture_output=True).returncode != 0:
        fail("needs perf")
    r = subprocess.run([os.path.join(HERE, "run.sh"), "command", folder, job, str(threads)],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fail("run.sh command ended with status %d: %s" % (r.returncode, r.stderr.strip()))
    command = shlex.split(r.stdout)
    if "program" in opts:
        program = os.path.abspath(opts["program"])
        if not os.access(program, os.X_OK):
            fail(program + " is not a program")
        command = [program if w.endswith("/refinement/quelmark") else w for w in command]
    period = 1000.0 / hz  # ms a sample
    caller = collections.Counter()
    members = collections.Counter()
    waited = collections.Counter()
    serial = collections.Counter()
    caller_all = 0
    with tempfile.TemporaryDirectory() as scratch:
        data = os.path.join(scratch, "perf.data")
        for _ in range(runs):
            rec = subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", str(hz), "-g", "-o", data, "--"]
                                 + command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True)
            if rec.returncode != 0:
                fail("perf record of %s ended with status %d: %s"
                     % (shlex.join(command), rec.returncode, rec.stderr.strip()[:400]))
            own, others = [], []
            process = None
            for pid, tid, t, frames in samples_of(data):
                if process is None and pid == tid:
                    process = pid
                if pid != process:
                    continue
                (own if pid == tid else others).append((t, frames))
            own.sort(key=lambda s: s[0])
            others.sort(key=lambda s: s[0])
            caller_times = [s[0] for s in own]
            caller_stages = [stage_of(f) for _, f in own]
            other_times = [s[0] for s in others]
            other_wait = [WAIT in f for _, f in others]
            for st in caller_stages:
                caller[st] += 1
            caller_all += len(own)
            for (t, _), w in zip(others, other_wait):
                k = bisect.bisect_left(caller_times, t)
                near = [j for j in (k - 1, k) if 0 <= j < len(caller_times)]
                if not near:
                    continue
                j = min(near, key=lambda j: abs(caller_times[j] - t))
                members[caller_stages[j]] += 1
                waited[caller_stages[j]] += w
            window = period / 1000.0
            for (t, frames) in own:
                a = bisect.bisect_left(other_times, t - window)
                b = bisect.bisect_right(other_times, t + window)
                if b == a or sum(other_wait[a:b]) >= 0.8 * (b - a):
                    serial[own_place(frames)] += 1
    ms = lambda n: n * period / runs
    print("%s, %d threads, %d runs sampled at %d a second: ms of sampled time a run" % (job, threads, runs, hz))
    print("  %-78s %8s %8s %8s" % ("stage of the caller", "caller", "members", "waited"))
    for st in sorted(caller, key=lambda s: -waited[s]):
        if ms(caller[st]) < 0.1 and ms(waited[st]) < 0.1:
            continue
        print("  %-78s %8.2f %8.2f %8.2f" % (st[:78], ms(caller[st]), ms(members[st]), ms(waited[st])))
    tw, tm = sum(waited.values()), sum(members.values())
    print("  %-78s %8.2f %8.2f %8.2f" % ("all", ms(caller_all), ms(tm), ms(tw)))
    if tm:
        print("  the members waited %.1f %% of their time" % (100.0 * tw / tm))
    ts = sum(serial.values())
    print("the caller while the members wait: %.2f ms a run (%.1f %% of the caller's time), by its routine:"
          % (ms(ts), 100.0 * ts / max(caller_all, 1)))
    for place, n in serial.most_common(30):
        print("  %8.2f  %s" % (ms(n), place[:200]))


if __name__ == "__main__":
    main()
