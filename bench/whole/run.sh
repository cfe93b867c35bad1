#!/usr/bin/env bash
# Whole refinements as a user runs them, to be timed as whole processes
# (see bench/README.md):
#   run.sh prepare [build]   simulates the data of the refinements below into
#                            a scratch folder and prints its name;
#   run.sh DIR JOB [threads] runs one job in DIR: pbso4_100k (the 100,001-point
#                            X-ray refinement, 6 cycles), pbso4_100k_12 (the
#                            same with 12 cycles), pbso4_tof_lor and
#                            pbso4_tof_gauss (the time-of-flight refinement
#                            with and without the Lorentzian part of its shape)
#                            and pbso4_anneal (the simulated annealing of the
#                            PbSO4 structure over 4,764 points of its X-ray
#                            pattern, 26,400 cost evaluations);
#   run.sh command DIR JOB [threads]
#                            checks (and makes) the run folder as a run does
#                            and prints the command of one run without this
#                            script: env -C FOLDER [QUELMARK_THREADS=N]
#                            PROGRAM JOB DATA, its words quoted as bash reads
#                            them, its folder absolute.  A timer given it
#                            times the program and env (about 1 ms) rather
#                            than the script (some milliseconds: the start of
#                            bash and its checks); a run writes none of the
#                            files checked, so one check before a series of
#                            runs stands for each.  Unlike the run form, the
#                            command leaves the program's console lines (6 KB)
#                            and its input to the caller: time it with them
#                            thrown away and an empty input.
# The refinements start from the same values each run: their control files
# are not rewritten by a run (Pcr 0), and a run folder whose control file,
# dimension file or data differ from the shipped ones (the data: a copy
# older than the simulated data or changed since it was made) is made
# anew, so every run does the same work.  A run itself is one process of the program (the
# script execs it after its checks, made with shell built-ins alone: no
# command substitution, which forks, and no other program), so that a
# timing of the script is that of the refinement and the start of bash.
set -euo pipefail
# Variable $1 set to path $2 made absolute (without a command substitution).
absolute() { case $2 in /*) printf -v "$1" '%s' "$2" ;; *) printf -v "$1" '%s' "$PWD/$2" ;; esac; }
# The folder of the script.
case $0 in */*) absolute here "${0%/*}" ;; *) here=$PWD ;; esac
if [ "${1:-}" = prepare ]; then
  build=$(cd "${2:-$here/../../build}" && pwd)
  dir=$(mktemp -d /tmp/quelmark_whole.XXXXXX)
  cp "$here"/*.pcr "$here"/quelmark.dim "$dir"/
  (cd "$dir" && "$build/refinement/quelmark" pbso4_100k_sim >/dev/null </dev/null &&
    "$build/refinement/quelmark" pbso4_tof_sim >/dev/null </dev/null &&
    "$build/refinement/quelmark" pbso4_anneal_sim >/dev/null </dev/null &&
    "$build/refinement/quelmark" pbso4_anneal_profile pbso4_anneal_sim.sim >/dev/null </dev/null)
  # The reflections of the profile run (h k l mult I sigma 2theta hw) as the
  # powder clusters of the annealing (h k l I sigma code 0 0 2theta), in
  # the list's order.
  awk 'BEGIN { print "PbSO4 reflections of the profile run, in its order"; print "(3i4,2f15.3,i4,3f12.4)"
               print "  1.54056   0   2   0.0   0.0   0   0   0"; print "  0.0000  0.0000  0.0000" }
       NR > 2 { printf "%4d%4d%4d%15.3f%15.3f%4d%12.4f%12.4f%12.4f\n", $1, $2, $3, $5, $6, 1, 0, 0, $7 }' \
    "$dir/pbso4_anneal_profile1.hkl" > "$dir/pbso4_anneal.int"
  echo "$build" > "$dir/build_dir"
  echo "$dir"
  exit 0
fi
print_command=false
if [ "${1:-}" = command ]; then
  print_command=true
  shift
fi
usage="usage: run.sh prepare [build] | run.sh [command] DIR JOB [threads]"
dir=${1:?$usage}
job=${2:?$usage}
threads=${3:-}
absolute dir "$dir"
IFS= read -r build < "$dir/build_dir"
# The data of the job, and a second file it reads (the points of the
# annealing, named by the job).
extra=
case $job in
  pbso4_tof*) data=pbso4_tof_sim.sim ;;
  pbso4_anneal) data=pbso4_anneal.int extra=pbso4_anneal.spr ;;
  *) data=pbso4_100k_sim.sim ;;
esac
run="$dir/run_$job"
# The whole text of a file (shell built-ins only).
text_of() { local t=""; IFS= read -r -d '' t < "$1" || true; printf -v "$2" '%s' "$t"; }
same() {
  local a b
  text_of "$1" a
  text_of "$2" b
  [ "$a" == "$b" ]
}
# The run folder as made: the shipped control and dimension files, and a
# copy of the data made after the simulated data and not changed since the
# copy (the mark .made is written just after it; a run writes none of the
# three).  The data, a megabyte, are judged by their times: reading them
# with the shell would take longer than the checks should.
made() {
  [ -f "$run/$job.pcr" ] && [ -f "$run/quelmark.dim" ] && [ -f "$run/$data" ] && [ -f "$run/.made" ] || return 1
  same "$here/$job.pcr" "$run/$job.pcr" && same "$here/quelmark.dim" "$run/quelmark.dim" || return 1
  [ "$run/$data" -nt "$dir/$data" ] && ! [ "$run/$data" -nt "$run/.made" ] || return 1
  [ -z "$extra" ] || { [ -f "$run/$extra" ] && [ "$run/$extra" -nt "$dir/$extra" ] && ! [ "$run/$extra" -nt "$run/.made" ]; }
}
if ! made; then
  mkdir -p "$run"
  cp "$here/$job.pcr" "$here/quelmark.dim" "$dir/$data" ${extra:+"$dir/$extra"} "$run/"
  : > "$run/.made"
fi
if $print_command; then
  # env takes a word with "=" before the program for a variable to set.
  case $build in *=*)
    echo "run.sh: the program's path $build/refinement/quelmark has a \"=\", which env would take for a variable" >&2
    exit 2 ;;
  esac
  words=(env -C "$run")
  if [ -n "$threads" ]; then words+=("QUELMARK_THREADS=$threads"); fi
  words+=("$build/refinement/quelmark" "$job" "$data")
  printf -v line '%q ' "${words[@]}"
  printf '%s\n' "${line% }"
  exit 0
fi
cd "$run"
if [ -n "$threads" ]; then export QUELMARK_THREADS=$threads; fi
exec "$build/refinement/quelmark" "$job" "$data" >/dev/null </dev/null
