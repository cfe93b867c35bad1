#!/usr/bin/env python3
"""The thread efficiency of a whole refinement on the processors it is given.

  efficiency.py DIR JOB [threads] [rounds]

DIR is a folder made by `run.sh prepare`, JOB one of run.sh's jobs, threads
the team's size n (by default the processors the script may run on; run it
under taskset, e.g. taskset -c 0-7), rounds the rounds (11).  The runs are
the command that `run.sh command DIR JOB 1` (or ... n) prints, after its
check of the run folder: the program alone, without the script's start.
Its console lines are thrown away and its input is empty, as run.sh runs it.

A round makes three measurements, in an order that turns from round to
round (after one run of each kind that is not counted):
  T1    one one-thread run alone, on the first of the n processors;
  Tind  n one-thread runs started at once, each on a processor of its own,
        each in a folder of its own (copies of the run folder): the mean of
        their times;
  Tn    one n-thread run on the n processors.
The host's ceiling, n T1 / Tind, is what n processors give n separate
pieces of the same work at that moment (n on processors of their own;
less where they share cores, their clock or the caches with each other or
with other work); the speed-up is T1 / Tn; the efficiency is the speed-up
over the ceiling, Tind / (n Tn), the part of what the host allows that the
team takes.  The script prints the medians of the three times (wall
seconds, and the user seconds of T1 and Tn), of the slowest of the n
independent runs, the ceiling, the speed-up and the efficiency from the
medians, and the median and range of the rounds' own efficiencies.
"""
import os
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


# The runs started and not yet reaped: ended with the script, which never
# leaves a run of its own on the processors it measures.
RUNNING = {}


def end_runs():
    for p in list(RUNNING.values()):
        if p.poll() is None:
            p.kill()
            p.wait()
    RUNNING.clear()


def fail(message):
    end_runs()
    sys.exit("efficiency.py: " + message)


def run_command(folder, job, threads):
    """The command of one run on `threads` threads, its run folder checked
    (and made) by run.sh."""
    r = subprocess.run([os.path.join(HERE, "run.sh"), "command", folder, job, str(threads)],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fail("run.sh command %s %s %d ended with status %d: %s"
             % (folder, job, threads, r.returncode, r.stderr.strip()))
    words = shlex.split(r.stdout)
    if len(words) < 3 or words[0] != "env" or words[1] != "-C":
        fail("run.sh command printed no command of the form env -C FOLDER ...: " + r.stdout.strip())
    return words


def in_folder(command, folder):
    """The command run in another folder (env -C FOLDER ...)."""
    return command[:2] + [folder] + command[3:]


def copies_of(run_folder, count):
    """count copies of the run folder's files beside it (for the runs that
    go at once: each writes its outputs in its own folder)."""
    base = run_folder.rstrip("/") + "_efficiency"
    folders = []
    for c in range(count):
        d = os.path.join(base, str(c + 1))
        os.makedirs(d, exist_ok=True)
        for name in os.listdir(run_folder):
            path = os.path.join(run_folder, name)
            if os.path.isfile(path):
                shutil.copy2(path, os.path.join(d, name))
        folders.append(d)
    return folders


def start(command, cpus):
    return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            preexec_fn=lambda: os.sched_setaffinity(0, cpus))


def check_status(command, status):
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        how = "signal %d" % -code if code < 0 else "status %d" % code
        fail("%s ended with %s" % (shlex.join(command), how))


def timed_runs(commands):
    """Wall and user seconds of each command, all started at once, each on
    its processors: (command, processors) pairs.  A run's wall time goes from
    just before its start to its reaping."""
    started = {}
    for command, cpus in commands:
        t0 = time.perf_counter()
        p = start(command, cpus)
        RUNNING[p.pid] = p
        started[p.pid] = (len(started), command, t0, p)
    times = [None] * len(commands)
    while started:
        pid, status, usage = os.wait4(-1, 0)
        t1 = time.perf_counter()
        if pid not in started:
            continue
        place, command, t0, p = started.pop(pid)
        RUNNING.pop(pid, None)
        p.returncode = os.waitstatus_to_exitcode(status)  # (reaped here: the object knows)
        check_status(command, status)
        times[place] = (t1 - t0, usage.ru_utime)
    return times


def leave(signum, _frame):
    end_runs()
    sys.exit(128 + signum)


def main():
    args = sys.argv[1:]
    if len(args) < 2 or len(args) > 4:
        fail("usage: efficiency.py DIR JOB [threads] [rounds]")
    folder, job = args[0], args[1]
    cpus = sorted(os.sched_getaffinity(0))
    try:
        n = int(args[2]) if len(args) > 2 else len(cpus)
        rounds = int(args[3]) if len(args) > 3 else 11
    except ValueError:
        fail("threads and rounds are whole numbers")
    if n < 2:
        fail("threads is at least 2")
    if n > len(cpus):
        fail("%d threads on %d processors: run the script under a taskset of at least %d" % (n, len(cpus), n))
    if rounds < 1:
        fail("rounds is at least 1")
    if not os.path.isfile(os.path.join(folder, "build_dir")):
        fail("%s is not a folder made by run.sh prepare (no build_dir)" % folder)
    cpus = cpus[:n]
    one = run_command(folder, job, 1)
    team = run_command(folder, job, n)
    signal.signal(signal.SIGTERM, leave)
    signal.signal(signal.SIGHUP, leave)
    independent = [(in_folder(one, d), {c}) for d, c in zip(copies_of(one[2], n), cpus)]
    kinds = {
        "alone": lambda: timed_runs([(one, {cpus[0]})]),
        "independent": lambda: timed_runs(independent),
        "team": lambda: timed_runs([(team, set(cpus))]),
    }
    order = list(kinds)
    for k in order:  # not counted: the files and the program in the page cache
        kinds[k]()
    t1, tind, tslow, tn, u1, un, eff = [], [], [], [], [], [], []
    for r in range(rounds):
        got = {}
        for k in order[r % 3:] + order[:r % 3]:
            got[k] = kinds[k]()
        t1.append(got["alone"][0][0])
        u1.append(got["alone"][0][1])
        walls = [w for w, _ in got["independent"]]
        tind.append(statistics.fmean(walls))
        tslow.append(max(walls))
        tn.append(got["team"][0][0])
        un.append(got["team"][0][1])
        eff.append(tind[-1] / (n * tn[-1]))
    m1, mind, mn = statistics.median(t1), statistics.median(tind), statistics.median(tn)
    ceiling = n * m1 / mind
    speed_up = m1 / mn
    print("%s on processors %s, %d threads, %d rounds: medians (wall seconds)"
          % (job, ",".join(str(c) for c in cpus), n, rounds))
    print("  T1    %7.3f  (user %.3f)" % (m1, statistics.median(u1)))
    print("  Tind  %7.3f  (the slowest of the %d: %.3f)" % (mind, n, statistics.median(tslow)))
    print("  Tn    %7.3f  (user %.3f, %.2f times T1's)" % (mn, statistics.median(un),
                                                         statistics.median(un) / statistics.median(u1)))
    print("  ceiling n T1/Tind %5.2f   speed-up T1/Tn %5.2f   efficiency %5.3f" % (ceiling, speed_up, speed_up / ceiling))
    print("  the rounds' efficiencies: median %5.3f, least %5.3f, most %5.3f"
          % (statistics.median(eff), min(eff), max(eff)))


if __name__ == "__main__":
    main()
