#!/usr/bin/env bash
# Runs every shipped example as README.md gives it, in a copy of examples/,
# and keeps what the runs write with their clock lines blanked, so that two
# builds, or two thread numbers, can be compared file by file:
#
#   tools/example_outputs.sh BUILD DEST [threads]
#       runs the examples with BUILD's programs (QUELMARK_THREADS=threads,
#       1 by default) in DEST/run and writes into DEST/out every file a run
#       made or changed (the console of each run as NAME.console), the dates,
#       times and processor times blanked, and DEST/status (each run's exit
#       status);
#   tools/example_outputs.sh compare DEST_A DEST_B
#       compares two such trees: prints every file that differs and exits 1,
#       or prints "same" and exits 0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The lines that hold a clock: the start and end dates and times of a run,
# the creation date of a CIF file, its processor time and the seconds of a
# search or a step.
blank_clocks() {
  sed -E -e 's/Date: ?[0-9]{2}\/[0-9]{2}\/[0-9]{4}/Date: DD\/MM\/YYYY/g' \
         -e 's/(_audit_creation_date +)[0-9]{2}\/[0-9]{2}\/[0-9]{4}/\1DD\/MM\/YYYY/g' \
         -e 's/Time:? *(=> *)?[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?/Time: HH:MM:SS/g' \
         -e 's/(CPU Time|CPU-Time|Elapsed time|CPU time)( *[:=] *)[-0-9.E+]+/\1\2T/Ig' \
         -e 's/([0-9]+\.[0-9]+|[0-9]+) (seconds|minutes)/T \2/g' "$1"
}

if [ "${1:-}" = compare ]; then
  a=${2:?usage: example_outputs.sh compare DEST_A DEST_B}
  b=${3:?usage: example_outputs.sh compare DEST_A DEST_B}
  if diff -r -q "$a/out" "$b/out" && diff -q "$a/status" "$b/status"; then
    echo same
    exit 0
  fi
  exit 1
fi

build=$(cd "${1:?usage: example_outputs.sh BUILD DEST [threads]}" && pwd)
dest=${2:?usage: example_outputs.sh BUILD DEST [threads]}
threads=${3:-1}
rm -rf "$dest"
mkdir -p "$dest/run" "$dest/out"
dest=$(cd "$dest" && pwd)
cp -r "$root/examples/." "$dest/run/"
rm -f "$dest/run/CMakeLists.txt" "$dest/run/krsl_info.cpp"
touch -d '2000-01-01' "$dest/run/marker"
find "$dest/run" -type f -exec touch -d '2000-01-01' {} +

export QUELMARK="$root" QUELMARK_THREADS="$threads"
q="$build/refinement/quelmark"
d="$build/irreps/dravik"
: > "$dest/status"
# Name, folder (below run/) and command of each run, in an order where a run
# finds the files of the runs it reads (al2o3_clusters reads al2o3_pm's).
run() {
  local name=$1 folder=$2; shift 2
  local status=0
  (cd "$dest/run/$folder" && "$@" < /dev/null > "$dest/run/$name.console" 2>&1) || status=$?
  echo "$name $status" >> "$dest/status"
}
run al2o3 . "$q" al2o3 al2o3.xy
run al2o3_pm . "$q" al2o3_pm al2o3.xy
run al2o3_clusters . "$q" al2o3_clusters al2o3_pm1_cltr.int
run al2o3_restraints . "$q" al2o3_restraints al2o3.xy
run al2o3_bvs al2o3_bvs "$q" al2o3 ../al2o3.xy
cp "$dest/run/al2o3_seq.pcr" "$dest/run/heating.pcr"
run al2o3_seq . "$q" seq heating al2o3_seq_.xy 1 3 +OUT
for job in c60_shell fe_afm fe_afm_mag fe_ferro fe_modulated fe_modulated_q fe_modulated_tof \
           layer_nio2 mgo_tof planar_tls polar_modes sic_zn; do
  run "$job" . "$q" "$job" "$job.xy"
done
for job in anneal_p212121 fe_modulated_sx mc_p212121 ni_flip pbso4_laue pbso4_sx pbso4_sx_sim \
           si_ed_sim si_sim sx_two_phases; do
  run "$job" . "$q" "$job"
done
for job in p222_k0 p4mmm_x_full_group; do
  run "dravik_$job" . "$d" "$job"
done
run krsl_info . "$build/examples/krsl_info" fe3o4.inf

# Every file a run made or changed, its clocks blanked.
(cd "$dest/run" && find . -type f -newer marker ! -name marker | sort) | while IFS= read -r f; do
  mkdir -p "$dest/out/$(dirname "$f")"
  if grep -Iq . "$dest/run/$f" 2>/dev/null; then
    blank_clocks "$dest/run/$f" > "$dest/out/$f"
  else
    cp "$dest/run/$f" "$dest/out/$f"
  fi
done
echo "$(find "$dest/out" -type f | wc -l) files in $dest/out"
