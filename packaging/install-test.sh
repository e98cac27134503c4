#!/usr/bin/env bash
# Installs the Korvanta package on a bare Debian system and takes it away again, as a new user would:
#   1. mmdebstrap makes a minimal root of the release (essential packages and apt) from the package archive this
#      machine uses, plus an X server and xwininfo for the check itself;
#   2. apt installs the .deb there, so every run-time dependency (and the recommended qt6-wayland) must come by
#      itself: OpenSSL is opened at run time, so only the control file can bring it;
#   3. the files the program needs beyond what it links must be there: OpenSSL's two libraries as the dynamic
#      loader finds them, Qt's Wayland plugin and the CA bundle (whichever packages hold them on that release);
#   4. under Xvfb, as an unprivileged user, the desktop entry's Exec line starts the program, and its window must
#      be mapped within a time limit;
#   5. apt removes the package, and no file of it may be left.
#
# Usage: packaging/install-test.sh [--suite SUITE] [PACKAGE.deb]
#   SUITE     the release to install on (default: this machine's own, VERSION_CODENAME of /etc/os-release). A .deb
#             is made for the release it was built on: one built on Debian 13 needs 13 (glibc 2.38, t64 libraries).
#   PACKAGE   default: the one .deb in build/
# Needs root (for the chroot), mmdebstrap and the network's route to Debian's package archive. Takes a few minutes,
# most of them downloading Qt; the root lives in a temporary folder that is removed at the end.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"

readonly WINDOW_TIMEOUT=${KORVANTA_WINDOW_TIMEOUT:-60}   # seconds for the window to be mapped

# Run by mmdebstrap as its customize hook, with the finished root (proc, sys and dev mounted) as $1.
in_root() {
  local root=$1 deb=$2
  local -a run
  korvanta_chroot_command run "$root"

  cp "$deb" "$root/tmp/korvanta.deb"
  echo "== apt install ./korvanta.deb"
  # With recommended packages, as apt on an installed Debian system does (mmdebstrap's own setting leaves them out).
  "${run[@]}" apt-get install -y -o APT::Install-Recommends=true /tmp/korvanta.deb
  # What only the control file can bring, checked as files, since package names change between releases
  # (libssl3 became libssl3t64): OpenSSL is opened at run time by its soname, the rest is data or a plugin.
  "${run[@]}" dpkg-query -W -f='${Package} ${Version} ${db:Status-Abbrev}\n' korvanta 'libssl3*' ca-certificates \
    qt6-wayland 'fonts-wqy-microhei' 2>/dev/null || true
  local missing=() soname loader_cache
  loader_cache=$("${run[@]}" ldconfig -p)
  for soname in libssl.so.3 libcrypto.so.3; do
    grep -q "^[[:space:]]*$soname " <<< "$loader_cache" || missing+=("$soname (for the dynamic loader)")
  done
  compgen -G "$root/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" > /dev/null ||
    missing+=("Qt's Wayland plugin (qt6/plugins/platforms/libqwayland-generic.so)")
  [[ -s $root/etc/ssl/certs/ca-certificates.crt ]] || missing+=("the CA bundle (/etc/ssl/certs/ca-certificates.crt)")
  if ((${#missing[@]})); then
    printf 'FAIL: not installed with the package: %s\n' "${missing[@]}" >&2
    return 1
  fi
  echo "OpenSSL 3, Qt's Wayland plugin and the CA bundle came with the package"

  local installed
  installed=$("${run[@]}" dpkg-query -L korvanta)
  # The package's desktop entry, as a desktop finds it: by what the package installed, whatever application id
  # it is named by (the package tests check the name against cmake/Identity.cmake's).
  local entry exec
  entry=$(grep -E '^/usr/share/applications/[^/]+\.desktop$' <<< "$installed" || true)
  [[ -n $entry && $entry != *$'\n'* ]] || { echo "FAIL: the package installs not one desktop entry: '$entry'" >&2; return 1; }
  exec=$(sed -n 's/^Exec=//p' "$root$entry" | head -n 1)
  [[ -n $exec ]] || { echo "FAIL: the desktop entry $entry has no Exec line" >&2; return 1; }

  echo "== start '$exec' (the desktop entry's Exec line) under Xvfb as an unprivileged user"
  mkdir -p "$root/tmp/home"
  chown 65534:65534 "$root/tmp/home"
  # The root's own Xvfb, on a display it picks (the chroot shares this machine's abstract X sockets).
  if ! korvanta_start_xvfb "$root/tmp/xvfb.log" 1024x768x24 "${run[@]}"; then
    echo "FAIL: Xvfb did not answer within 30 s" >&2
    return 1
  fi
  local xvfb=$korvanta_xvfb_pid display=$korvanta_xvfb_display
  local -a user=("${run[@]}" DISPLAY=$display HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/home DBUS_SESSION_BUS_ADDRESS=disabled:
                 setpriv --reuid=65534 --regid=65534 --clear-groups)
  # The program's user must reach that server too, or the program fails at once and says little.
  local refused
  if ! refused=$("${user[@]}" xwininfo -display "$display" -root 2>&1 > /dev/null); then
    echo "FAIL: the unprivileged user cannot open display $display: $refused; Xvfb said:" >&2
    cat "$root/tmp/xvfb.log" >&2
    return 1
  fi
  # The Exec line is what a desktop runs, through a shell-like split; it has no field codes here.
  "${user[@]}" sh -c "exec $exec" > "$root/tmp/korvanta.log" 2>&1 &
  local program=$!
  local mapped="" started=$SECONDS id
  if id=$(korvanta_wait_for_window "$program" "$WINDOW_TIMEOUT" "${run[@]}" DISPLAY="$display"); then
    mapped="$id after $((SECONDS - started)) s"
  fi
  # The installed program keeps its memory to itself: it runs as nobody, yet its /proc files are root's (it is not
  # dumpable, so no process of its user may trace it), and it may write no core file.
  local owner="" core=""
  if [[ -n $mapped ]]; then
    owner=$(stat -c %u "/proc/$program/mem" 2>/dev/null || true)
    core=$(awk '/^Max core file size/ { print $5, $6 }' "/proc/$program/limits" 2>/dev/null || true)
  fi
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  if [[ -z $mapped ]]; then
    echo "FAIL: no Korvanta window was mapped on $display within $WINDOW_TIMEOUT s; the program said:" >&2
    cat "$root/tmp/korvanta.log" >&2
    echo "and Xvfb said:" >&2
    cat "$root/tmp/xvfb.log" >&2
    return 1
  fi
  echo "window mapped: $mapped"
  if [[ $owner != 0 || $core != "0 0" ]]; then
    echo "FAIL: the program is open to its user: /proc/PID/mem owner '$owner' (want 0), core limit '$core' (want 0 0)" >&2
    return 1
  fi
  echo "not dumpable, no core file: /proc/PID/mem owned by root, core limit $core"

  echo "== apt remove korvanta"
  "${run[@]}" apt-get remove -y korvanta
  local status
  status=$("${run[@]}" dpkg-query -W -f='${db:Status-Abbrev}' korvanta 2>/dev/null || true)
  [[ -z ${status// /} || $status == un* ]] || { echo "FAIL: dpkg still knows korvanta: '$status'" >&2; return 1; }
  local left=() path
  while IFS= read -r path; do
    [[ -e $root$path && ! -d $root$path ]] && left+=("$path")
  done <<< "$installed"
  # Folders of its own (the doc folder) must be gone too; shared ones like usr/share/applications stay.
  [[ -e $root/usr/share/doc/korvanta ]] && left+=(/usr/share/doc/korvanta)
  if ((${#left[@]})); then
    echo "FAIL: left behind after apt remove: ${left[*]}" >&2
    return 1
  fi
  echo "no file of korvanta left ($(wc -l <<< "$installed") paths checked)"
}

if [[ ${1:-} == --in-root ]]; then
  in_root "$2" "$3"
  exit
fi

here=$(cd "$(dirname "$0")" && pwd)
suite=""
if [[ ${1:-} == --suite ]]; then
  suite=${2:?--suite needs a release name}
  shift 2
fi
[[ -n $suite ]] || suite=$(korvanta_os_release VERSION_CODENAME)
[[ -n $suite ]] || { echo "no release to test on: /etc/os-release has no VERSION_CODENAME; pass --suite" >&2; exit 2; }
deb=${1:-}
if [[ -z $deb ]]; then
  debs=("$here"/../build/korvanta_*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "no single build/korvanta_*.deb: build it or name it" >&2; exit 2; }
  deb=${debs[0]}
fi
deb=$(realpath "$deb")
command -v mmdebstrap > /dev/null || { echo "missing mmdebstrap (Debian package mmdebstrap)" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "run as root: the test root is a chroot" >&2; exit 2; }

work=$(mktemp -d /tmp/korvanta-install-test.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT
# The same package archive as this machine, so the test reaches it the way apt here does.
bash "$here/../scripts/debian-sources.sh" "$suite" > "$work/$suite.sources"
echo "== bare Debian root ($suite) in $work/root, testing $deb"
started=$SECONDS
mmdebstrap --mode=root --variant=apt --include=xvfb,x11-utils --format=directory \
  --customize-hook="bash '$here/install-test.sh' --in-root \"\$1\" '$deb'" \
  "$suite" "$work/root" "$work/$suite.sources"
echo "install test passed on $suite in $((SECONDS - started)) s"
