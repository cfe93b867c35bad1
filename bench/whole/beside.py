#!/usr/bin/env python3
"""A one-thread refinement alone and beside loads on the other processors.

  beside.py DIR JOB [kinds] [rounds]

DIR is a folder made by `run.sh prepare`, JOB one of run.sh's jobs, kinds a
comma-separated list of the capacity benchmark's kinds of work (exp, fma,
regs, l3; regs,l3 by default), rounds the rounds (9).  The processors are
those the script may run on (run it under taskset, e.g. taskset -c 0-7): the
refinement runs on the first of them (the command that `run.sh command DIR
JOB 1` prints, after its check of the run folder: the program alone, without
the script's start), each load
(bench_parallel_capacity load KIND) on one of the others.  A round runs the
refinement alone, then with the loads of each kind (two runs each), the
kinds in a turning order from round to round.  At the end the script prints
for each the median, least and most of the run's user time (what its
processor worked; a processor the host took away is not counted) and of its
wall time, and its median user time over that alone.

Where the processors are separate cores at a fixed clock, loads in
registers (regs) leave a one-thread run as it was, and loads on the memory
side (l3) slow it only through what they share; a ratio above 1 beside regs
means that the processors share cores or their clock, and a team of threads
cannot then give the thread ratio of their number, whatever the program
does.  The loads end with the script however it ends (each also stops when
its parent process is gone).
"""
import os
import shlex
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
KINDS = ("exp", "fma", "regs", "l3")


def fail(message):
    sys.exit("beside.py: " + message)


def run_command(folder, job):
    """The command of one one-thread run, its run folder checked (and made)
    by run.sh."""
    r = subprocess.run([os.path.join(HERE, "run.sh"), "command", folder, job, "1"], capture_output=True, text=True)
    if r.returncode != 0:
        fail("run.sh command %s %s 1 ended with status %d: %s" % (folder, job, r.returncode, r.stderr.strip()))
    return shlex.split(r.stdout)


def timed_run(command, cpu):
    """User and wall seconds of one one-thread run on processor cpu (its own
    resource use, as the system gives it when the run is waited for), its
    console lines thrown away and its input empty, as run.sh runs it."""
    t0 = time.perf_counter()
    p = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)  # (waited: the object knows)
    if p.returncode != 0:
        how = "signal %d" % -p.returncode if p.returncode < 0 else "status %d" % p.returncode
        fail("%s ended with %s" % (shlex.join(command), how))
    return usage.ru_utime, wall


def start_loads(capacity, kind, cpus, loads):
    """The loads of `kind` on cpus, added to `loads` as they start (so that
    whoever holds the list stops every one of them, whatever happens)."""
    for c in cpus:
        loads.append(subprocess.Popen([capacity, "load", kind, "600"], stdout=subprocess.DEVNULL,
                                      preexec_fn=lambda c=c: os.sched_setaffinity(0, {c})))
    time.sleep(0.2)  # every load at work before the run starts
    check_loads(loads, kind, "at once")


def check_loads(loads, kind, when):
    for p in loads:
        if p.poll() is not None:
            fail("a load of %s ended %s (status %d)" % (kind, when, p.returncode))


def stop_loads(loads):
    for p in loads:
        if p.poll() is None:
            p.terminate()
    for p in loads:
        p.wait()
    loads.clear()


def leave(signum, _frame):
    sys.exit(128 + signum)  # through the finally that stops the loads


def main():
    args = sys.argv[1:]
    if len(args) < 2 or len(args) > 4:
        fail("usage: beside.py DIR JOB [kinds] [rounds]")
    folder, job = args[0], args[1]
    kinds = args[2].split(",") if len(args) > 2 else ["regs", "l3"]
    for k in kinds:
        if k not in KINDS:
            fail("a kind is one of %s, not %s" % (", ".join(KINDS), k))
    if len(set(kinds)) != len(kinds):
        fail("a kind is named twice in " + args[2])
    try:
        rounds = int(args[3]) if len(args) > 3 else 9
    except ValueError:
        fail("rounds is a whole number, not " + args[3])
    if rounds < 1:
        fail("rounds is at least 1")
    build_file = os.path.join(folder, "build_dir")
    if not os.path.isfile(build_file):
        fail("%s is not a folder made by run.sh prepare (no build_dir)" % folder)
    with open(build_file) as f:
        build = f.readline().rstrip("\n")
    capacity = os.path.join(build, "bench", "bench_parallel_capacity")
    if not os.access(capacity, os.X_OK):
        fail("no capacity benchmark at " + capacity)
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < 2:
        fail("one processor only: nothing to run beside the refinement")
    first, others = cpus[0], cpus[1:]
    command = run_command(folder, job)
    times = {k: [] for k in ["alone"] + kinds}
    loads = []
    signal.signal(signal.SIGTERM, leave)
    signal.signal(signal.SIGHUP, leave)
    try:
        for r in range(rounds):
            times["alone"].append(timed_run(command, first))
            for k in kinds[r % len(kinds):] + kinds[:r % len(kinds)]:
                start_loads(capacity, k, others, loads)
                times[k].append(timed_run(command, first))
                times[k].append(timed_run(command, first))
                check_loads(loads, k, "during the runs beside it")
                stop_loads(loads)
    finally:
        stop_loads(loads)
    print("%s on processor %d, beside %d loads on processors %s, %d rounds: seconds (median, least, most)"
          % (job, first, len(others), ",".join(str(c) for c in others), rounds))
    base = statistics.median(u for u, _ in times["alone"])
    for k, v in times.items():
        user = [u for u, _ in v]
        wall = [w for _, w in v]
        print("  %-6s user %6.3f %6.3f %6.3f  wall %6.3f %6.3f %6.3f  user/alone %5.2f"
              % (k, statistics.median(user), min(user), max(user), statistics.median(wall), min(wall), max(wall),
                 statistics.median(user) / base))


if __name__ == "__main__":
    main()
