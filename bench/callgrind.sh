#!/usr/bin/env bash
# Instruction counts (callgrind) of the exchange and of TLS contexts, where wall
# times are too small and too noisy to compare.
#
#   bench/callgrind.sh [exchanges] [build dir]     (defaults: 20, build-bench)
#
# Prints, per named phase, the instructions of the client (the main thread; the
# loopback peer runs on other threads and is left out).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
count=${1:-20}
build=$(cd "${2:-$here/../build-bench}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # name program args...
  local name=$1
  shift
  (cd "$work" && valgrind --tool=callgrind --collect-atstart=no --separate-threads=yes \
     --callgrind-out-file="$work/$name.%p" "$@" >"$work/$name.stdout" 2>"$work/$name.log")
}

# Each dump names its phase in its "desc: Trigger" line; thread 1 is the main thread.
report() {  # name divisor-for-phases-ending-in-xN
  for file in "$work/$1".*-01; do
    phase=$(sed -n 's/^desc: Trigger: Client Request: //p' "$file")
    [[ -n $phase ]] || continue  # the dump at exit, collected nothing
    total=$(sed -n 's/^summary: //p; s/^totals: //p' "$file" | head -n1)
    per=$total
    if [[ $phase =~ -x([0-9]+)$ ]]; then per=$((total / BASH_REMATCH[1])); fi
    printf '  %-20s %14s instructions  (%s each)\n' "$phase" "$total" "$per"
  done
}

echo "exchange, test CA only ($count exchanges per client after the first):"
run exchange "$build/bench/bench_exchange" --instructions="$count"
report exchange
echo "TLS contexts, trust store: SSL_CERT_FILE=${SSL_CERT_FILE:-(unset)} SSL_CERT_DIR=${SSL_CERT_DIR:-(unset)}"
run contexts "$build/bench/bench_tls_context" 20
report contexts
