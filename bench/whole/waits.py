#!/usr/bin/env python3
"""What the members of a run's thread team do while the caller is in each
stage of the run, from sampled profiles of whole runs.

  waits.py DIR JOB [threads] [runs] [hz=N] [program=PATH]

DIR, JOB and threads as for run.sh (threads 8 by default, at least 2 and at
most the processors the script may run on); each of the runs (9) is the
command that `run.sh command DIR JOB threads` prints, after its check of
the run folder, sampled by `perf record -e cpu-clock -F N --strict-freq -g`
(N 20,000 by default) under the script's processors (run it under taskset,
e.g. taskset -c 0-7).  program=PATH runs that program instead of the run
folder's build: the call chains need a build with frame pointers
(-fno-omit-frame-pointer -mno-omit-leaf-frame-pointer), without which most
of the caller's samples have no stage.

Each sample of the caller (the process's first thread) is given its stage:
the routine below the innermost of the driver's levels in its call chain (a
cycle, a search, the run, main) and the first routine of the program below
that which is not the team's plumbing.  At each such sample every member of
the team (a thread started by the team) counts one sampling period: working
(its sample nearest in time, within three quarters of a period, lies
outside the team's wait), spinning (it lies in the team's wait,
qm_iterate_calc_cw::internal::wait_while) or off its processor (no sample
so near: asleep in the wait, or preempted).  Printed per stage, in
milliseconds of sampled time a run (the samples over N; the profile itself
slows the run, some 1.8 times at 20,000 a second with 8 threads on the
development host, so compare shares rather than times with a run timed
alone): the caller's time, the members' time, and the parts of it spent
spinning and off the processor.  Then the caller's time while no member
works, by the caller's innermost routine of the program and its two
callers (the run's serial part; the caller's own waits in that time are
given apart, as the time when every thread of the team waits).

A stage much shorter than a sampling period (50 us at 20,000 a second) is
not resolved: the members' nearest samples belong to the stages around it.
The sums over the whole run are sound at any rate.

Needs perf and the right to sample (root, or perf_event_paranoid at most
1).  The samples of other processes and of the process's threads that are
not members of the team (a thread that starts the team, one that cuts a
file) are not counted.
"""
import bisect
import collections
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WAIT = "qm_iterate_calc_cw::internal::wait_while"
# A frame that every member's chain holds: the loop of the team's threads.
MEMBER = "thread_team::thread_team(int)::{lambda()#1}"
# The driver's levels, innermost first: a stage is named by what they call.
LEVELS = ("qm_iterate_calc_cw::iterate", "qm_sim_anl::simulated_annealing", "qm_montecarlo::monte",
          "quelmark_sub::quelmark", "main")
# The program's own routines, and those of them that only hand work to the team.
OWN = ("qm_", "quelmark", "read_pcr_mod", "krsl_", "reflections_mod", "extinction_correction", "variances",
       "main", "a lambda of ")
PLUMBING = ("qm_iterate_calc_cw::internal::", "qm_iterate_calc_cw::for_each", "a lambda of qm_iterate_calc_cw::for_each")


def fail(message):
    sys.exit("waits.py: " + message)


def routine(frame):
    """A frame's routine, without its address, arguments and anonymous
    namespaces; a job's body held in a std::function is named by the
    routine whose lambda it is."""
    parts = frame.strip().split(None, 1)
    name = parts[1] if len(parts) > 1 else (parts[0] if parts else "?")
    name = name.replace("(anonymous namespace)::", "")
    if name.startswith("std::_Function_handler<"):
        m = re.search(r"([A-Za-z_][\w:]*)\([^{}]*?\)(?: const)?::\{lambda", name)
        if m:
            return "a lambda of " + m.group(1)
    depth = 0
    for k, ch in enumerate(name):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth = max(0, depth - 1)
        elif ch == "(" and depth == 0 and not name.endswith("operator", 0, k):
            return name[:k]
    return name


def samples_of(path):
    """(pid, tid, time, raw frames, routines) of each sample in perf.data
    `path`, frames leaf first."""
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
            raw = lines[1:]
            yield int(m.group(1)), int(m.group(2)), float(m.group(3)), raw, [routine(l) for l in raw]


def lost_samples(path):
    out = subprocess.run(["perf", "report", "-i", path, "--stats"], capture_output=True, text=True).stdout
    m = re.search(r"LOST_SAMPLES events:\s+(\d+)", out)
    return int(m.group(1)) if m else 0


def shortened(text, width):
    return text if len(text) <= width else text[:width // 2 - 2] + " .. " + text[-(width - width // 2 - 2):]


def stage_of(frames):
    for level in LEVELS:
        if level in frames:
            below = list(reversed(frames[:frames.index(level)]))  # outermost first
            if not below:
                return level.split("::")[-1] + " (itself)"
            first = below[0]
            second = next((f for f in below[1:] if f.startswith(OWN) and not f.startswith(PLUMBING)
                           and f != first and f != "a lambda of " + first), None)
            return level.split("::")[-1] + " > " + first + (" > " + second if second else "")
    return "(a chain without the driver's levels: start, end or unwound) " + (frames[-1] if frames else "?")


def own_place(frames):
    own = [f for f in frames if f.startswith(OWN)]
    return " < ".join(shortened(f, 70) for f in own[:3]) if own else \
        "(the system's: " + (frames[0] if frames else "?") + ")"


def main():
    signal.signal(signal.SIGTERM, lambda s, f: sys.exit(128 + s))
    signal.signal(signal.SIGHUP, lambda s, f: sys.exit(128 + s))
    args, opts = [], {}
    for a in sys.argv[1:]:
        key = a.split("=", 1)[0]
        if "=" in a and key in ("hz", "program"):
            opts[key] = a.split("=", 1)[1]
        else:
            args.append(a)
    if len(args) < 2 or len(args) > 4:
        fail("usage: waits.py DIR JOB [threads] [runs] [hz=N] [program=PATH]")
    folder, job = args[0], args[1]
    try:
        threads = int(args[2]) if len(args) > 2 else 8
        runs = int(args[3]) if len(args) > 3 else 9
        hz = int(opts.get("hz", "20000"))
    except ValueError:
        fail("threads, runs and hz are whole numbers")
    processors = len(os.sched_getaffinity(0))
    if not (2 <= threads <= processors):
        fail("threads from 2 to the %d processors the script may run on: a team of more members than "
             "processors does not spin, and its waits leave no samples" % processors)
    if not (1 <= runs <= 1000 and 100 <= hz <= 100000):
        fail("runs 1 to 1000, hz 100 to 100000")
    if subprocess.run("command -v perf", shell=True, capture_output=True).returncode != 0:
        fail("needs perf")
    r = subprocess.run([os.path.join(HERE, "run.sh"), "command", folder, job, str(threads)],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fail("run.sh command ended with status %d: %s" % (r.returncode, r.stderr.strip()))
    command = shlex.split(r.stdout)
    if "program" in opts:
        program = os.path.abspath(opts["program"])
        if not (os.path.isfile(program) and os.access(program, os.X_OK)):
            fail(program + " is not a program")
        command = [program if w.endswith("/refinement/quelmark") else w for w in command]
    period = 1.0 / hz  # seconds a sample
    caller = collections.Counter()
    working = collections.Counter()
    spinning = collections.Counter()
    off = collections.Counter()
    serial = collections.Counter()
    all_wait = 0
    caller_all = 0
    lost = 0
    seen_members = []
    with tempfile.TemporaryDirectory() as scratch:
        data = os.path.join(scratch, "perf.data")
        for _ in range(runs):
            rec = subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", str(hz), "--strict-freq", "-g",
                                  "-o", data, "--"] + command, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if rec.returncode != 0:
                fail("perf record of %s ended with status %d: %s (the program's listing in %s)"
                     % (shlex.join(command), rec.returncode, rec.stderr.strip()[:400], command[2]))
            lost += lost_samples(data)
            by_thread = collections.defaultdict(list)
            is_member = set()
            process = None
            for pid, tid, t, raw, frames in samples_of(data):
                if process is None and pid == tid:
                    process = pid
                if pid != process:
                    continue
                by_thread[tid].append((t, frames))
                if tid != pid and any(MEMBER in f for f in raw):
                    is_member.add(tid)
            own = sorted(by_thread.get(process, []), key=lambda s: s[0])
            members = []
            for tid in sorted(is_member):
                s = sorted(by_thread[tid], key=lambda s: s[0])
                members.append(([x[0] for x in s], [WAIT in x[1] for x in s]))
            seen_members.append(len(members))
            for t, frames in own:
                st = stage_of(frames)
                caller[st] += 1
                busy = 0
                for times, waits in members:
                    if t < times[0] - period or t > times[-1] + period:
                        continue  # not started yet, or ended
                    k = bisect.bisect_left(times, t)
                    near = [j for j in (k - 1, k) if 0 <= j < len(times)]
                    j = min(near, key=lambda j: abs(times[j] - t))
                    if abs(times[j] - t) > 0.75 * period:
                        off[st] += 1
                    elif waits[j]:
                        spinning[st] += 1
                    else:
                        working[st] += 1
                        busy += 1
                if busy == 0:
                    if WAIT in frames:
                        all_wait += 1
                    else:
                        serial[own_place(frames)] += 1
            caller_all += len(own)
    ms = lambda n: 1000.0 * n * period / runs
    print("%s, %d threads (members found: %s), %d runs sampled at %d a second, %d samples lost:"
          % (job, threads, ",".join(str(m) for m in sorted(set(seen_members))), runs, hz, lost))
    print("ms of sampled time a run")
    print("  %-86s %7s %7s %7s %7s" % ("stage of the caller", "caller", "members", "spin", "off"))
    members_of = lambda st: working[st] + spinning[st] + off[st]
    for st in sorted(caller, key=lambda s: -(spinning[s] + off[s])):
        if ms(caller[st]) < 0.1 and ms(spinning[st] + off[st]) < 0.1:
            continue
        print("  %-86s %7.2f %7.2f %7.2f %7.2f" % (shortened(st, 86), ms(caller[st]), ms(members_of(st)),
                                                   ms(spinning[st]), ms(off[st])))
    tm = sum(members_of(s) for s in caller)
    ts, to = sum(spinning.values()), sum(off.values())
    print("  %-86s %7.2f %7.2f %7.2f %7.2f" % ("all", ms(caller_all), ms(tm), ms(ts), ms(to)))
    if tm:
        print("  the members waited %.1f %% of their time (spinning %.1f, off the processor %.1f)"
              % (100.0 * (ts + to) / tm, 100.0 * ts / tm, 100.0 * to / tm))
    tser = sum(serial.values())
    print("the caller while no member works: %.2f ms a run (%.1f %% of the caller's time), and %.2f more "
          "while the caller waits too; the first by the caller's routine:"
          % (ms(tser), 100.0 * tser / max(caller_all, 1), ms(all_wait)))
    for place, n in serial.most_common(30):
        print("  %8.2f  %s" % (ms(n), place[:200]))


if __name__ == "__main__":
    main()
