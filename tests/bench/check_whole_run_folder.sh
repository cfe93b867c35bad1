#!/usr/bin/env bash
# The run folder of bench/whole/run.sh: made at the first run, kept while
# its files are those the script copies, and made anew where one differs
# (the control file, the dimension file or the data, also the data edited
# in the run folder), and the command of a run that the script prints.  The
# program is a stand-in that notes the control file and the data it was run
# on.
#   check_whole_run_folder.sh BENCH_WHOLE_DIR WORK_DIR
set -u
unset QUELMARK_THREADS # (a number of the caller's would hide one the command leaves out)
script=$1/run.sh
case $script in /*) ;; *) script=$PWD/$script ;; esac
work=$2
rm -rf "$work"
mkdir -p "$work/build/refinement" "$work/dir"
cat > "$work/build/refinement/quelmark" <<'STUB'
#!/usr/bin/env bash
cat "$1.pcr" "$2" > seen.txt
STUB
chmod +x "$work/build/refinement/quelmark"
echo "$work/build" > "$work/dir/build_dir"
job=pbso4_tof_gauss
run=$work/dir/run_$job
shipped=$(cat "$1/$job.pcr")
failures=0
check() { # what expected-data
  local want got
  want=$(printf '%s\n%s' "$shipped" "$2")
  got=$(cat "$run/seen.txt" 2>/dev/null)
  if [ "$got" != "$want" ]; then
    echo "FAILED: $1: the run saw"; echo "$got" | tail -n 2
    failures=$((failures + 1))
  fi
}
runs() { "$script" "$work/dir" $job 1 || { echo "FAILED: run.sh ended with $?"; failures=$((failures + 1)); }; }

echo "data A" > "$work/dir/pbso4_tof_sim.sim"
runs
check "first run" "data A"
echo "kept" > "$run/kept.txt"
runs
check "second run" "data A"
[ -f "$run/kept.txt" ] || { echo "FAILED: the folder of an unchanged run was not kept"; failures=$((failures + 1)); }
# Each change below must give the shipped control file and the data again.
sleep 0.01
echo "edited" > "$run/pbso4_tof_sim.sim"
runs
check "data edited in the run folder" "data A"
echo "! edited" >> "$run/$job.pcr"
runs
check "control file edited" "data A"
echo "1" >> "$run/quelmark.dim"
runs
check "dimension file edited" "data A"
cmp -s "$1/quelmark.dim" "$run/quelmark.dim" || { echo "FAILED: the dimension file was not copied anew"; failures=$((failures + 1)); }
sleep 0.01
echo "data B" > "$work/dir/pbso4_tof_sim.sim"
runs
check "data simulated anew" "data B"
rm "$run/$job.pcr"
runs
check "control file removed" "data B"
# The command form: the folder checked and made as by a run, and the printed
# command (its words quoted for the shell, here a folder name with a blank)
# runs the program in it with the threads asked for.
spaced="$work/a dir"
mkdir -p "$spaced"
echo "$work/build" > "$spaced/build_dir"
echo "data C" > "$spaced/pbso4_tof_sim.sim"
printf '%s\n' '#!/usr/bin/env bash' 'cat "$1.pcr" "$2" > seen.txt' 'echo "threads $QUELMARK_THREADS" >> seen.txt' \
  > "$work/build/refinement/quelmark"
if cmd=$("$script" command "$spaced" $job 3); then
  [ -f "$spaced/run_$job/seen.txt" ] && { echo "FAILED: the command form ran the program"; failures=$((failures + 1)); }
  (eval "$cmd")
  want=$(printf '%s\n%s\n%s' "$shipped" "data C" "threads 3")
  got=$(cat "$spaced/run_$job/seen.txt" 2>/dev/null)
  [ "$got" = "$want" ] || { echo "FAILED: the printed command ($cmd) ran"; echo "$got" | tail -n 2; failures=$((failures + 1)); }
else
  echo "FAILED: run.sh command ended with $?"
  failures=$((failures + 1))
fi
# Without threads the command sets none; a folder given by a relative name is
# printed absolute, so that the command runs from any folder.
if cmd=$(cd "$work" && "$script" command "a dir" $job); then
  (cd / && eval "$cmd")
  got=$(tail -n 1 "$spaced/run_$job/seen.txt" 2>/dev/null)
  [ "$got" = "threads " ] || { echo "FAILED: the printed command ($cmd) without threads ran with: $got"; failures=$((failures + 1)); }
else
  echo "FAILED: run.sh command without threads ended with $?"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ] && echo "every check passed"
exit $failures
