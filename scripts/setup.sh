#!/usr/bin/env bash
# Installs the Debian packages that are missing and builds Korvanta with a CMake preset.
# Idempotent: a second run installs nothing and rebuilds only what changed.
# Usage: scripts/setup.sh [preset]
#   default  (the default) everything, tests included: packages-run.txt and packages.txt
#   run      the program alone: packages-run.txt only
#   ci       as default, warnings as errors
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-default}

lists=("$root/scripts/packages-run.txt")
[[ $preset == run ]] || lists+=("$root/scripts/packages.txt")

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < <(cat "${lists[@]}")

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cd "$root"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
