#!/usr/bin/env python3
"""What the members of a run's thread team do while the caller is in each
stage of the run, from sampled profiles of whole runs.

  waits.py DIR JOB [threads] [runs] [hz=N] [program=PATH]

DIR, JOB and threads as for run.sh (threads 8 by default, at least 2 and at
most the processors the script may run on: more members than processors
would take each other's processors, and that would count as their waits);
each of the runs (9) is the command that `run.sh command DIR JOB threads`
prints, after its check of the run folder, recorded by `perf record -e
cpu-clock -F N --strict-freq -g --switch-events` (N 5,000 by default)
under the script's processors (run it under taskset, e.g. taskset -c 0-7).
program=PATH runs that program instead of the run folder's build: the call
chains need a build with frame pointers (-fno-omit-frame-pointer
-mno-omit-leaf-frame-pointer), without which most of the caller's samples
have no stage.

Each sample of the caller (the process's first thread) is given its stage:
the first two routines of the program below the innermost of the driver's
levels in its call chain (a cycle, a search, the run, main) that do more
than hand work to the team or wait for it ("waits for the team" where the
caller waits).  The samples before the first one in main and after the
last are the start and the end of the process (perf's exec of env, env's
of the program, the C library's start and the program's static
initialisers; the exit), given apart; "(itself)" holds the samples with no
routine of the program below the level (its own steps, and chains whose
frames below it the unwinding lost, as in the C library); between
them a sample whose chain has no level (one that the unwinding lost, in a
routine without frame pointers) takes the stage of the caller's sample
nearest in time that has one.  At each other sample of the caller every
member of the team (a thread of the team's loop, from its first record to
its last) counts one sampling period: off its processor (switched out, by
the switch records: asleep, blocked or preempted), else spinning (its
sample nearest in time lies in the team's wait,
qm_iterate_calc_cw::internal::wait_while), else working; a member on its
processor without a sample within one and a half periods (a lost sample)
counts as unsampled.  Printed per stage, in milliseconds of sampled time a
run (the samples over N): the caller's time, the members' time and the
parts of it off the processor and spinning; then, from main's first sample
to its last, the caller's time while it works and no member does (the
run's serial part, by the caller's innermost routine of the program and
its two callers) and the time when the caller waits too.  The members'
work while the caller itself is off its processor is not counted.  The
script stops where it does not find the team's members (fewer, where
their chains do not reach the team's loop, as without frame pointers:
their work would count as serial; or more).

The profile changes what it measures: its interrupts lengthen the caller's
serial parts, which the members wait out.  On the development host,
pbso4_100k on 8 threads: the members waited 20.6 % of their time at 500
samples a second, 22.8 % at 5,000 and 25.7 % at 20,000 (the caller's
sampled time 30, 41 and 51 ms a run).  A stage much shorter than a period
is not resolved: the members' nearest samples belong to the stages around
it.

Needs perf and the right to sample (root, or perf_event_paranoid at most
1).  The samples of other processes and of the process's threads that are
not members of the team (a thread that starts the team, one that cuts a
file) are not counted.  The samples perf lost are counted and reported.
"""
import bisect
import collections
import ctypes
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
# The routines of the program that only hand work to the team or wait for it.
PLUMBING = ("qm_iterate_calc_cw::internal::", "qm_iterate_calc_cw::for_each", "qm_iterate_calc_cw::wait_for_members",
            "qm_iterate_calc_cw::arrive_at_members", "qm_iterate_calc_cw::members_arrived",
            "qm_iterate_calc_cw::in_member_job", "qm_iterate_calc_cw::detail::join_complete_runs")
# Where the caller waits for the members at a barrier of a job.
CALLER_WAITS = ("qm_iterate_calc_cw::wait_for_members",)
# The program's own routines are those of its namespaces (its anonymous
# ones too) and main, in its file: not the C library's (linked into the
# file, without namespaces), nor the C++ library's templates and helpers.
FOREIGN = ("std::", "__", "ryu::", "fast_float::", "pool::", "operator new", "operator delete", "transaction clone",
           "virtual thunk", "non-virtual thunk", "covariant return thunk", "construction vtable", "typeinfo",
           "vtable for")
FRAME = re.compile(r"\s*[0-9a-f]+\s+(.*)$")
LOST = re.compile(r"PERF_RECORD_LOST lost (\d+)")
HEADER = re.compile(r"\s*(\d+)/(\d+)\s+([\d.]+):\s*(.*)$")


def fail(message):
    sys.exit("waits.py: " + message)


def routine(name):
    """A routine's name without its arguments and anonymous namespaces; a
    job's body held in a std::function is named by the routine whose lambda
    it is."""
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


def unlambda(name):
    return name[len("a lambda of "):] if name.startswith("a lambda of ") else name


def caller_waits(frames):
    return any(f == WAIT or unlambda(f).startswith(CALLER_WAITS) for f in frames)


def own_routine(raw):
    """Whether a frame's routine (as perf names it) is the program's own."""
    name = raw
    while name.startswith("(anonymous namespace)::"):
        name = name[len("(anonymous namespace)::"):]
    if name.startswith(FOREIGN) or "_error_category::" in name:
        return False
    return name == "main" or name.startswith("main(") or "::" in raw


def records_of(path, program_file):
    """The pid of the first process in perf.data `path`, its samples (tid,
    time, routines leaf first, own flags, whether the sample is a member's,
    by its thread's entry into the team's loop), its switch records (tid,
    time, in) and the records that the ring buffer lost."""
    out = subprocess.run(["perf", "script", "-i", path, "--show-switch-events", "--show-lost-events",
                          "-F", "pid,tid,time,event,ip,sym,dso"], capture_output=True, text=True)
    if out.returncode != 0:
        fail("perf script failed: " + out.stderr.strip()[:400])
    process = None
    samples, switches = [], []
    lost = 0
    current = None
    for line in out.stdout.split("\n"):
        h = HEADER.match(line)
        if h and not line.startswith("\t"):
            current = None
            pid, tid, t, rest = int(h.group(1)), int(h.group(2)), float(h.group(3)), h.group(4)
            m = LOST.match(rest)
            if m:
                lost += int(m.group(1))  # records of the ring buffer, of any kind
                continue
            if process is None and pid == tid:
                process = pid
            if pid != process:
                continue
            if rest.startswith("PERF_RECORD_SWITCH"):
                switches.append((tid, t, " IN" in rest))
            elif rest.startswith("cpu-clock"):
                current = (tid, t, [], [], [False])
                samples.append(current)
            continue
        if current is None:
            continue
        f = FRAME.match(line)
        if not f:
            continue
        # The routine, then its file in parentheses: the program's own path
        # (which may hold parentheses itself) or another.
        text = f.group(1).rstrip()
        in_program = text.endswith(" (" + program_file + ")")
        raw = text[:-len(program_file) - 3] if in_program else text.rsplit(" (", 1)[0]
        name = routine(raw)
        current[2].append(name)
        current[3].append(in_program and own_routine(unlambda(name) if name.startswith("a lambda of ") else raw))
        if raw.startswith("std::thread::_State_impl<") and MEMBER in raw and raw.endswith("_M_run"):
            current[4][0] = True
    return process, samples, switches, lost


def lost_samples(path):
    """The cpu-clock samples perf lost, from the event's own statistics."""
    out = subprocess.run(["perf", "report", "-i", path, "--stats"], capture_output=True, text=True).stdout
    m = re.search(r"cpu-clock stats:(.*?)(?:\n\S[^\n]*stats:|\Z)", out, re.S)
    lost = re.search(r"LOST_SAMPLES events:\s+(\d+)", m.group(1)) if m else None
    return int(lost.group(1)) if lost else 0


def shortened(text, width):
    """text within width: template arguments first, then the middle."""
    while len(text) > width:
        inner = re.sub(r"<[^<>]*>", "<>", text)
        if inner == text:
            break
        text = inner
    return text if len(text) <= width else text[:width // 2 - 2] + " .. " + text[-(width - width // 2 - 2):]


def stage_of(frames, own):
    """The caller's stage: the first two routines of the program below the
    innermost level of the driver that do more than hand work to the team or
    wait for it (the team's waits named as such); None without a level."""
    for level in LEVELS:
        k = next((i for i, (f, o) in enumerate(zip(frames, own)) if f == level and o), None)
        if k is not None:
            names = []
            for j in reversed(range(k)):  # outermost first
                name = unlambda(frames[j])
                if own[j] and not name.startswith(PLUMBING) and name not in names:
                    names.append(name)
            names = names[:2]
            if len(names) < 2 and caller_waits(frames):
                names.append("(waits for the team)")
            return level.split("::")[-1] + " > " + " > ".join(names) if names else \
                level.split("::")[-1] + " (itself)"
    return None


def own_place(frames, own):
    names = [f for f, o in zip(frames, own) if o]
    return " < ".join(shortened(f, 70) for f in names[:3]) if names else \
        "(the system's: " + (frames[0] if frames else "?") + ")"


START = "(the start of the process, before main)"
END = "(the end of the process, after main)"
ENDING = {signal.SIGTERM, signal.SIGHUP, signal.SIGINT}


def end_with_parent(parent):
    """In the child before it runs perf: a SIGTERM when the script dies (and
    an end now if it died already), and the signals that the script held
    for the start let through again (a mask outlives exec)."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass
    if os.getppid() != parent:
        os._exit(1)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, ENDING)


def main():
    running = []

    def leave(signum, _frame):
        # perf and the program it runs (a session of their own) ended together.
        for p in running:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()
                except ProcessLookupError:
                    pass
        sys.exit(128 + signum)

    for s in ENDING:
        signal.signal(s, leave)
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
        hz = int(opts.get("hz", "5000"))
    except ValueError:
        fail("threads, runs and hz are whole numbers")
    processors = len(os.sched_getaffinity(0))
    if not (2 <= threads <= processors):
        fail("threads from 2 to the %d processors the script may run on: more members than processors "
             "would take each other's processors, which would count as their waits" % processors)
    if not (1 <= runs <= 1000 and 100 <= hz <= 100000):
        fail("runs 1 to 1000, hz 100 to 100000")
    if subprocess.run("command -v perf", shell=True, capture_output=True).returncode != 0:
        fail("needs perf")
    r = subprocess.run([os.path.join(HERE, "run.sh"), "command", folder, job, str(threads)],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fail("run.sh command ended with status %d: %s" % (r.returncode, r.stderr.strip()))
    command = shlex.split(r.stdout)
    program = next((w for w in command if w.endswith("/refinement/quelmark")), None)
    if "program" in opts:
        program = os.path.realpath(opts["program"])
        if "=" in program:
            fail("a program path with \"=\" in it would be read by env as a setting: " + program)
        if not (os.path.isfile(program) and os.access(program, os.X_OK)):
            fail(program + " is not a program")
        command = [program if w.endswith("/refinement/quelmark") else w for w in command]
    if program is None:
        fail("run.sh command printed no program: " + r.stdout.strip())
    program = os.path.realpath(program)  # the path perf names the file by
    period = 1.0 / hz  # seconds a sample
    caller = collections.Counter()
    working = collections.Counter()
    spinning = collections.Counter()
    off = collections.Counter()
    unsampled = collections.Counter()
    serial = collections.Counter()
    all_wait = 0
    outside = 0
    lost_records_all = 0
    caller_all = 0
    samples_all = 0
    lost = 0
    with tempfile.TemporaryDirectory() as scratch:
        data = os.path.join(scratch, "perf.data")
        for _ in range(runs):
            rec_command = ["perf", "record", "-q", "-e", "cpu-clock", "-F", str(hz), "--strict-freq", "-g",
                           "--switch-events", "-o", data, "--"] + command
            # (The signals held until perf is known to the handler; perf ends
            # when the script dies by a signal that no handler sees.)
            parent = os.getpid()
            held = signal.pthread_sigmask(signal.SIG_BLOCK, ENDING)
            try:
                p = subprocess.Popen(rec_command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True, start_new_session=True,
                                     preexec_fn=lambda: end_with_parent(parent))
                running.append(p)
            finally:
                signal.pthread_sigmask(signal.SIG_SETMASK, held)
            _, err = p.communicate()
            running.remove(p)
            if p.returncode != 0:
                fail("perf record of %s ended with status %d: %s (the program's listing is in %s)"
                     % (shlex.join(command), p.returncode, err.strip()[:400], command[2]))
            lost += lost_samples(data)
            process, samples, switches, lost_rec = records_of(data, program)
            lost_records_all += lost_rec
            samples_all += len(samples)
            own = sorted((s for s in samples if s[0] == process), key=lambda s: s[1])
            member_ids = sorted({s[0] for s in samples if s[0] != process and s[4][0]})
            if len(member_ids) != threads - 1:
                fail("found %d of the team's %d members: a member's call chains do not reach the team's loop (a "
                     "build without frame pointers?), or the team was not made as asked; the figures would be "
                     "wrong" % (len(member_ids), threads - 1))
            members = []
            for tid in member_ids:
                s = sorted((x for x in samples if x[0] == tid), key=lambda x: x[1])
                sw = sorted((x[1], x[2]) for x in switches if x[0] == tid)
                first = min([s[0][1]] + [x[0] for x in sw[:1]])
                last = max([s[-1][1]] + [x[0] for x in sw[-1:]])
                members.append(([x[1] for x in s], [WAIT in x[2] for x in s], [x[0] for x in sw],
                                [x[1] for x in sw], first, last))
            # The caller's stages: before the first sample in main, the start
            # of the process (perf's exec of env, env's of the program, the C
            # library's start), after the last, its end; between, a sample
            # without a level takes the stage of the sample nearest in time
            # that has one.
            stages = [stage_of(f, o) for _, _, f, o, _ in own]
            named = [k for k, st in enumerate(stages) if st is not None]
            named_t = [own[k][1] for k in named]
            for k, st in enumerate(stages):
                if st is not None:
                    continue
                t = own[k][1]
                if not named or t < named_t[0]:
                    stages[k] = START
                elif t > named_t[-1]:
                    stages[k] = END
                else:
                    j = bisect.bisect_left(named_t, t)
                    near = [i for i in (j - 1, j) if 0 <= i < len(named)]
                    stages[k] = stages[named[min(near, key=lambda i: abs(named_t[i] - t))]]
            for (_, t, frames, ownf, _), st in zip(own, stages):
                caller[st] += 1
                if st in (START, END):
                    outside += 1
                    continue
                busy = 0
                for times, waits, sw_t, sw_in, first, last in members:
                    if t < first or t > last:
                        continue  # not started yet, or ended
                    j = bisect.bisect_right(sw_t, t) - 1
                    if j >= 0 and not sw_in[j]:
                        off[st] += 1
                        continue
                    k = bisect.bisect_left(times, t)
                    near = [i for i in (k - 1, k) if 0 <= i < len(times)]
                    i = min(near, key=lambda i: abs(times[i] - t)) if near else None
                    if i is None or abs(times[i] - t) > 1.5 * period:
                        unsampled[st] += 1
                    elif waits[i]:
                        spinning[st] += 1
                    else:
                        working[st] += 1
                        busy += 1
                if busy == 0:
                    if caller_waits(frames):
                        all_wait += 1
                    else:
                        serial[own_place(frames, ownf)] += 1
            caller_all += len(own)
    ms = lambda n: 1000.0 * n * period / runs
    print("%s, %d threads (the %d members found in every run), %d runs recorded at %d samples a second; perf "
          "lost %d of %d samples (%.2f %%) and %d records of its buffer (samples among them)"
          % (job, threads, threads - 1, runs, hz, lost, samples_all + lost,
             100.0 * lost / max(samples_all + lost, 1), lost_records_all))
    if lost_records_all:
        print("  (the lost records may hold switch records: some time off the processor may count as working "
              "or unsampled)")
    print("ms of sampled time a run")
    print("  %-86s %7s %7s %7s %7s" % ("stage of the caller", "caller", "members", "off", "spin"))
    members_of = lambda st: working[st] + spinning[st] + off[st] + unsampled[st]
    for st in sorted(caller, key=lambda s: -(spinning[s] + off[s])):
        if ms(caller[st]) < 0.1 and ms(spinning[st] + off[st]) < 0.1:
            continue
        print("  %-86s %7.2f %7.2f %7.2f %7.2f" % (shortened(st, 86), ms(caller[st]), ms(members_of(st)),
                                                   ms(off[st]), ms(spinning[st])))
    tm = sum(members_of(s) for s in caller)
    ts, to, tu = sum(spinning.values()), sum(off.values()), sum(unsampled.values())
    print("  %-86s %7.2f %7.2f %7.2f %7.2f" % ("all", ms(caller_all), ms(tm), ms(to), ms(ts)))
    if tm:
        print("  the members waited %.1f %% of their time (off the processor %.1f, spinning %.1f); "
              "unsampled on their processors %.1f %%" % (100.0 * (ts + to) / tm, 100.0 * to / tm, 100.0 * ts / tm,
                                                           100.0 * tu / tm))
    tser = sum(serial.values())
    inside = caller_all - outside
    print("the caller working while no member works, from main's first sample to its last: %.2f ms a run "
          "(%.1f %% of the caller's %.2f ms there); the caller waiting too: %.2f; the start and end of the "
          "process apart: %.2f; the first by the caller's routine:"
          % (ms(tser), 100.0 * tser / max(inside, 1), ms(inside), ms(all_wait), ms(outside)))
    for place, n in serial.most_common(30):
        print("  %8.2f  %s" % (ms(n), place[:200]))


if __name__ == "__main__":
    main()
