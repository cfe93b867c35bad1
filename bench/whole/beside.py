#!/usr/bin/env python3
"""A one-thread refinement alone and beside loads on the other processors.

  beside.py DIR JOB [kinds] [rounds]

DIR is a folder made by `run.sh prepare`, JOB one of run.sh's jobs, kinds a
comma-separated list of the capacity benchmark's kinds of work (exp, fma,
regs, l3; regs,l3 by default), rounds the rounds (9).  The processors are
those the script may run on (run it under taskset, e.g. taskset -c 0-7): the
refinement runs on the first of them (run.sh DIR JOB 1), each load
(bench_parallel_capacity load KIND) on one of the others.  A round runs the
refinement alone, then with the loads of each kind in turn, two runs each,
and prints for each the median, least and most of its user time (what its
processor worked; a processor the host took away is not counted) and of its
wall time.

On a machine of its own, loads on other processors leave a one-thread run
as it was unless they share its memory side; where the user time grows
beside register-only work (regs), the processors share cores or their clock
with each other: a team of threads cannot then give the thread ratio of the
processors' number, whatever the program does.
"""
import os
import resource
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
KINDS = ("exp", "fma", "regs", "l3")


def fail(message):
    sys.exit("beside.py: " + message)


def child_times():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime


def timed_run(folder, job, cpu):
    """User and wall seconds of one one-thread run on processor cpu."""
    u0, t0 = child_times(), time.perf_counter()
    done = subprocess.run([os.path.join(HERE, "run.sh"), folder, job, "1"],
                          preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    wall = time.perf_counter() - t0
    if done.returncode != 0:
        fail("run.sh %s %s 1 ended with status %d" % (folder, job, done.returncode))
    return child_times() - u0, wall


def start_loads(capacity, kind, cpus):
    loads = []
    for c in cpus:
        loads.append(subprocess.Popen([capacity, "load", kind, "600"], stdout=subprocess.DEVNULL,
                                      preexec_fn=lambda c=c: os.sched_setaffinity(0, {c})))
    time.sleep(0.2)  # every load at work before the run starts
    for p in loads:
        if p.poll() is not None:
            fail("the load %s ended at once (status %d)" % (kind, p.returncode))
    return loads


def stop_loads(loads):
    for p in loads:
        p.terminate()
    for p in loads:
        p.wait()


def main():
    args = sys.argv[1:]
    if len(args) < 2 or len(args) > 4:
        fail("usage: beside.py DIR JOB [kinds] [rounds]")
    folder, job = args[0], args[1]
    kinds = args[2].split(",") if len(args) > 2 else ["regs", "l3"]
    for k in kinds:
        if k not in KINDS:
            fail("a kind is one of %s, not %s" % (", ".join(KINDS), k))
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
    times = {k: [] for k in ["alone"] + kinds}
    loads = []
    try:
        for _ in range(rounds):
            times["alone"].append(timed_run(folder, job, first))
            for k in kinds:
                loads = start_loads(capacity, k, others)
                times[k].append(timed_run(folder, job, first))
                times[k].append(timed_run(folder, job, first))
                stop_loads(loads)
                loads = []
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
