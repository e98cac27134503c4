#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, two at a time.
#
#   fuzz/run.sh [seconds per target] [build dir] [target...]
#       defaults: 1200 s, build-fuzz, every target
#
# Build first:  cmake --preset fuzz && cmake --build --preset fuzz -j2
# New inputs go to <build dir>/fuzz-work/corpus/<target> (the committed seeds in
# fuzz/corpus/<target> are only read); crashes, leaks and slow inputs to
# <build dir>/fuzz-work/artifacts/<target>/, each run's log beside them. Exits
# non-zero when any target found something.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-1200}
build=$(cd "${2:-$here/../build-fuzz}" && pwd)
work=$build/fuzz-work
targets=(fuzz_reply_reader fuzz_form_body fuzz_extraction)
if (($# > 2)); then targets=("${@:3}"); fi
declare -A dictionaries=([fuzz_reply_reader]=reply_reader.dict [fuzz_form_body]=form_body.dict
                         [fuzz_extraction]=extraction.dict)

run_one() {
  local target=$1
  local binary=$build/fuzz/$target
  [[ -x $binary ]] || { echo "$target: not built ($binary)" >&2; return 1; }
  mkdir -p "$work/corpus/$target" "$work/artifacts/$target"
  # -timeout: one input may take 10 s at most (a hang); -rss_limit_mb: the
  # process may not grow past 2 GiB (unbounded memory for a bounded input);
  # -max_len: replies of a few lines-limits, enough to pass the 16384-byte limit.
  nice -n 10 "$binary" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=40000 \
    -dict="$here/${dictionaries[$target]}" \
    -artifact_prefix="$work/artifacts/$target/" -print_final_stats=1 \
    "$work/corpus/$target" "$here/corpus/$target" >"$work/$target.log" 2>&1
}

status=0
pids=()
for target in "${targets[@]}"; do
  # Two at a time: the machine has two cores.
  if ((${#pids[@]} == 2)); then
    wait "${pids[0]}" || status=1
    pids=("${pids[1]}")
  fi
  run_one "$target" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done

for target in "${targets[@]}"; do
  log=$work/$target.log
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}')
  seconds_run=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | awk '{print $5}')
  found=$(find "$work/artifacts/$target" -type f | wc -l)
  echo "$target: ${runs:-?} runs in ${seconds_run:-?} s, $found artifact(s); log $log"
done
exit $status
