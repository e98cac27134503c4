#!/usr/bin/env bash
# Prints this machine's apt sources for another Debian release: the same archives (URIs, components, keys), with
# this release's suites renamed to SUITE's ("bookworm-security" becomes "trixie-security"). The test roots are
# built from them, so they reach the package archive the way apt on this machine does.
# Usage: scripts/debian-sources.sh [SUITE]        (default: this machine's own, VERSION_CODENAME)
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
own=$(korvanta_os_release VERSION_CODENAME)
[[ -n $own ]] || { echo "/etc/os-release names no VERSION_CODENAME" >&2; exit 2; }
suite=${1:-$own}

found=0
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  if [[ ! -f $file ]] || ! grep -qvE '^\s*(#|$)' "$file"; then
    continue
  fi
  found=1
  if [[ $file == *.sources ]]; then
    # deb822: only the Suites field names a release.
    sed "/^Suites:/ s/\b$own\b/$suite/g" "$file"
  else
    # One-line format ("deb [options] URI SUITE COMPONENTS..."), written as deb822 so one file holds all.
    awk -v own="$own" -v suite="$suite" '
      $1 == "deb" {
        i = 2; options = ""
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) { options = options " " $i; i++ } options = options " " $i; i++ }
        s = $(i + 1); sub("^" own, suite, s)
        components = ""; for (j = i + 2; j <= NF; j++) components = components " " $j
        signed = ""
        if (match(options, /signed-by=[^] ]+/)) signed = substr(options, RSTART + 10, RLENGTH - 10)
        print "Types: deb"; print "URIs: " $i; print "Suites: " s; print "Components:" components
        if (signed != "") print "Signed-By: " signed
        print ""
      }' "$file"
  fi
  echo
done
((found)) || { echo "this machine has no apt sources" >&2; exit 2; }
