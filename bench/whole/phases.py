#!/usr/bin/env python3
"""Where the time of a whole refinement goes, phase by phase, without a
special build: the entries and returns of some routines of the program are
marked with the kernel's user-space probes (perf probe), their times read
from the kernel's trace buffer, and the time of each routine summed per run.

  phases.py DIR JOB [threads] [runs] [name=regex ...]

DIR, JOB and threads as for run.sh: each run is `run.sh DIR JOB [threads]`
(its checks of the run folder, then one process of the program, which keeps
the script's process), runs (9) such runs.  Each name=regex adds a probe on the first routine
whose demangled name (without a compiler's clone suffix) matches regex.  Run
under the same taskset as the timings of run.sh.  Only the events of the
program's own process are counted.

Needs root (the probes and /sys/kernel/tracing) and perf.  A probe costs
about a microsecond a call: leave out routines called thousands of times a
run.  A routine made inline everywhere cannot be marked (it is named as not
found); one made inline in some of its callers is counted only where it is
called.  The probes are removed at the end, also after an error or an
interruption.

Prints, per routine, the median, least and most of its time per run (the
calls of a routine inside another call of it on the same thread are not
counted twice; a routine that several threads run at once counts the time
of each), its calls per run and the median time a call; then the time from
the start of the program's process to its main, and from main to the last
return marked.
"""
import collections
import os
import re
import statistics
import subprocess
import sys

GROUP = "quelmark_phases"
TRACING = "/sys/kernel/tracing"

# The routines marked by default: the stages of a run and of a cycle.
DEFAULT = [
    ("main", r"^main$"),
    ("read_pcr", r"^read_pcr_mod::read_pcr\(\)$"),
    ("set_up", r"^qm_running_output::write_out\(\)$"),
    ("observed_data", r"^qm_running_output::observed_data\(int\)$"),
    ("iterate", r"^qm_iterate_calc_cw::iterate\(int&, int\)$"),
    ("assignk", r"^qm_iterate_calc_cw::assignk\(int, int\)$"),
    ("background", r"^qm_profil::background_pattern\(int\)$"),
    ("chi_square", r"^qm_rfactors::chisq1\(int, int, int\)$"),
    ("solve", r"^qm_iterate_calc_cw::dp_inv\("),
    ("cycle_report", r"^qm_output_cycles::output_cycles\(int, int\)$"),
    ("final", r"^qm_final_calc_out::final_calcn_output\(int\)$"),
    ("final_pass", r"^qm_final_calc_out::final_pass\(int, float\)$"),
]


def sh(cmd, **kw):
    return subprocess.run(cmd, shell=True, capture_output=True, text=True, **kw)


def write(path, text):
    with open(os.path.join(TRACING, path), "w") as f:
        f.write(text)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    folder, job = sys.argv[1], sys.argv[2]
    threads = sys.argv[3] if len(sys.argv) > 3 else None
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 9
    extra = sys.argv[5:]
    if any("=" not in a for a in extra):
        sys.exit("an added routine is name=regex")
    wanted = list(DEFAULT) + [tuple(a.split("=", 1)) for a in extra]
    if os.geteuid() != 0:
        sys.exit("phases.py needs root: the probes and the trace buffer are the kernel's")
    if sh("command -v perf").returncode != 0:
        sys.exit("phases.py needs perf (perf probe)")
    if not os.path.isfile(os.path.join(folder, "build_dir")):
        sys.exit(f"{folder} is not a folder made by run.sh prepare")
    with open(os.path.join(folder, "build_dir")) as f:
        exe = os.path.join(f.readline().strip(), "refinement", "quelmark")
    run_sh = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run.sh")
    command = [run_sh, folder, job] + ([threads] if threads is not None else [])

    # The routines' addresses, as offsets in the file (perf probe takes those).
    symbols = sh(f"nm '{exe}' | c++filt").stdout.splitlines()
    shift = 0
    for line in sh(f"readelf -lW '{exe}'").stdout.splitlines():
        f = line.split()
        # Type, offset, address, physical address, sizes, flags (R E: two
        # words), alignment.
        if f and f[0] == "LOAD" and any("E" in w for w in f[6:-1]):
            shift = int(f[2], 16) - int(f[1], 16)
    where = {}
    for line in symbols:
        # Defined code: an address, T, t or W (a routine of a header), a name.
        p = line.split(" ", 2)
        if len(p) < 3 or not p[0] or p[1] not in ("T", "t", "W") or ".cold" in p[2]:
            continue
        plain = re.sub(r" \[clone [^\]]*\]$", "", p[2])
        for name, regex in wanted:
            if name not in where and re.search(regex, plain):
                where[name] = int(p[0], 16) - shift
    missing = [n for n, _ in wanted if n not in where]
    if missing:
        print("not found (made inline, or renamed):", " ".join(missing), file=sys.stderr)

    sh(f"perf probe -q -d '{GROUP}:*'")
    events = [f"events/{GROUP}/enable", "events/sched/sched_process_exec/enable"]
    with open(os.path.join(TRACING, events[1])) as f:
        exec_was = f.read().strip()
    try:
        with open(os.path.join(TRACING, "options/record-tgid")) as f:
            tgid_was = f.read().strip()
    except OSError:
        sys.exit("this kernel's trace buffer cannot name the process of a line (options/record-tgid)")
    try:
        for name, at in where.items():
            for probe in [f"e_{name}=0x{at:x}"] + ([f"r_{name}=0x{at:x}%return"] if name != "main" else []):
                r = sh(f"perf probe -q -x '{exe}' --add '{GROUP}:{probe}'")
                if r.returncode != 0:
                    sys.exit(f"perf probe refused {probe}: {r.stderr.strip()}")
        totals = collections.defaultdict(list)
        calls = collections.defaultdict(list)
        # Each line of the trace names the process of its thread.
        write("options/record-tgid", "1")
        for _ in range(runs):
            write("trace", "")
            for e in events:
                write(e, "1")
            child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     stdin=subprocess.DEVNULL)
            status = child.wait()
            for e in events:
                write(e, "0")
            if status != 0:
                sys.exit(f"the run ended with status {status}: see its listing in {folder}/run_{job}")
            with open(os.path.join(TRACING, "trace")) as f:
                trace = f.read().splitlines()
            started = None
            open_calls = collections.defaultdict(list)
            spent = collections.defaultdict(float)
            count = collections.Counter()
            first = last = None
            for line in trace:
                # comm-thread (process) [cpu] flags time: event:
                m = re.search(r"-(\d+)\s+\(\s*(\d+)\)\s.*?\s(\d+\.\d+): (\S+?):", line)
                if not m or int(m.group(2)) != child.pid:
                    continue
                thread = int(m.group(1))
                m = re.match(r"(\d+\.\d+): (\S+?):", line[m.start(3):])
                t, event = float(m.group(1)), m.group(2)
                if event == "sched_process_exec":
                    started = t  # the last: the script's exec of the program
                    continue
                e = re.match(r"([er])_(\w+?)(?:__return)?$", event)
                if not e:
                    continue
                kind, name = e.group(1), e.group(2)
                first = t if first is None else first
                last = t
                calls_of = open_calls[(thread, name)]
                if kind == "e":
                    calls_of.append(t)
                elif calls_of:
                    begun = calls_of.pop()
                    if not calls_of:  # the outermost call of the routine on its thread
                        spent[name] += t - begun
                    count[name] += 1
            if first is None:
                sys.exit("no probe was hit: is the program the one of DIR/build_dir?")
            for name in where:
                if name in spent:
                    totals[name].append(spent[name] * 1e3)
                    calls[name].append(count[name])
            if started is not None:
                totals["start_to_main"].append((first - started) * 1e3)
            totals["main_to_last"].append((last - first) * 1e3)
    finally:
        # The events off first: the kernel keeps a probe that is enabled.
        for path, value in ((events[0], "0"), (events[1], exec_was), ("options/record-tgid", tgid_was)):
            try:
                write(path, value)
            except OSError:
                pass
        if sh(f"perf probe -q -d '{GROUP}:*'").returncode != 0 and sh(f"perf probe -l '{GROUP}:*'").stdout.strip():
            print(f"the probes {GROUP}:* could not be removed: perf probe -d '{GROUP}:*'", file=sys.stderr)

    print(f"{job}, {threads or 'the default number of'} threads, {runs} runs: ms a run (median, least, most), calls, ms a call")
    order = [n for n, _ in wanted if n in totals] + ["start_to_main", "main_to_last"]
    for name in order:
        values = totals.get(name)
        if not values:
            continue
        c = statistics.median(calls[name]) if calls[name] else 1
        med = statistics.median(values)
        print(f"  {name:14s} {med:9.3f} {min(values):9.3f} {max(values):9.3f}   {c:5.0f}  {med / max(c, 1):8.3f}")


if __name__ == "__main__":
    main()
