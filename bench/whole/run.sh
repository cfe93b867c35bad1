#!/usr/bin/env bash
# Whole refinements as a user runs them, to be timed as whole processes
# (see bench/README.md):
#   run.sh prepare [build]   simulates the data of the refinements below into
#                            a scratch folder and prints its name;
#   run.sh DIR JOB [threads] runs one job in DIR: pbso4_100k (the 100,001-point
#                            X-ray refinement, 6 cycles), pbso4_100k_12 (the
#                            same with 12 cycles), pbso4_tof_lor and
#                            pbso4_tof_gauss (the time-of-flight refinement
#                            with and without the Lorentzian part of its shape).
# The refinements start from the same values each run (their control files
# are copied anew), so every run does the same work.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = prepare ]; then
  build=$(cd "${2:-$here/../../build}" && pwd)
  dir=$(mktemp -d /tmp/quelmark_whole.XXXXXX)
  cp "$here"/*.pcr "$here"/quelmark.dim "$dir"/
  (cd "$dir" && "$build/refinement/quelmark" pbso4_100k_sim >/dev/null </dev/null &&
    "$build/refinement/quelmark" pbso4_tof_sim >/dev/null </dev/null)
  echo "$build" > "$dir/build_dir"
  echo "$dir"
  exit 0
fi
dir=$1
job=$2
threads=${3:-}
build=$(cat "$dir/build_dir")
cd "$dir"
mkdir -p "run_$job"
cp "$here/$job.pcr" "$here/quelmark.dim" "run_$job/"
cp "$dir/$( [ "${job#pbso4_tof}" != "$job" ] && echo pbso4_tof_sim.sim || echo pbso4_100k_sim.sim)" "run_$job/"
cd "run_$job"
data=$( [ "${job#pbso4_tof}" != "$job" ] && echo pbso4_tof_sim.sim || echo pbso4_100k_sim.sim)
if [ -n "$threads" ]; then
  QUELMARK_THREADS=$threads "$build/refinement/quelmark" "$job" "$data" >/dev/null </dev/null
else
  "$build/refinement/quelmark" "$job" "$data" >/dev/null </dev/null
fi
