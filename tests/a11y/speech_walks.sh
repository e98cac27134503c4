#!/usr/bin/env bash
# The speech walks as the suite runs them: all walks in one session (one X server, bus,
# speech-dispatcher and Orca, a fresh program for each walk; run.sh and speech_test.py),
# each walk's outcome kept in a file of its own, then reported walk by walk.
# Usage: tests/a11y/speech_walks.sh run RESULTS_DIR PROGRAM WALK...
#        tests/a11y/speech_walks.sh report RESULTS_DIR WALK   (exit 77: skipped)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=$1 results=$2
shift 2

case $mode in
  run)
    # No outcome of an earlier run may stand in for this one's.
    rm -rf "$results"
    mkdir -p "$results"
    exec bash "$here/run.sh" speech_test.py --results "$results" "$@"
    ;;
  report)
    walk=$1
    if [[ -f $results/$walk ]]; then
      cat "$results/$walk"
      case $(head -n 1 "$results/$walk") in
        ok*) exit 0 ;;
        SKIPPED*) exit 77 ;;
        *) exit 1 ;;
      esac
    fi
    if [[ -f $results/skipped ]]; then
      cat "$results/skipped"
      exit 77
    fi
    echo "no outcome of the walk $walk: the walks did not get to it (see the test a11y.speech)" >&2
    exit 1
    ;;
  *)
    echo "usage: $0 run RESULTS_DIR PROGRAM WALK... | report RESULTS_DIR WALK" >&2
    exit 2
    ;;
esac
