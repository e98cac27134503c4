#!/usr/bin/env bash
# The README's test command on a bare Debian system (Debian 13, trixie, unless told), as a new user there would
# run it:
#   1. mmdebstrap makes a minimal root of the release (essential packages and apt, no compiler) from the package
#      archive this machine uses;
#   2. a fresh clone of this tree's last commit goes into it (/src/korvanta);
#   3. scripts/setup.sh ci installs the packages there, with the network, and builds; the Windows dependencies
#      come from this machine's cache (KORVANTA_WINDOWS_DEPS_CACHE, else .cache/windows-deps of this tree),
#      bound into the root, and are built there with the network only when it lacks them;
#   4. `bash scripts/test.sh ci`, the README's command, runs in a network namespace of its own with loopback
#      only, so the tests' X servers, buses and ports never meet this machine's (it finds nothing left to
#      install);
#   5. the package built there is installed on a bare system of the same release by packaging/install-test.sh,
#      run inside the root, so it takes the release from the root's /etc/os-release.
# CI runs it for Debian 13 after the Debian 12 suite. It needs root (chroot, mounts, network namespace),
# mmdebstrap and the route to the package archive; 7 to 13 minutes on 2 cores, most of them installing and building.
#
# Usage: scripts/bare-debian-test.sh [SUITE]      SUITE: trixie (the default) or bookworm
#        KORVANTA_KEEP_ROOT=1 leaves the root (its path is printed) for a look, and the package in its
#        src/korvanta/build/.
set -euo pipefail

readonly SUITE=${1:-trixie}
# Where the root sees this machine's cache of the Windows dependencies.
readonly ROOT_DEPS_CACHE=/var/cache/korvanta-windows-deps
tree=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$tree/scripts/lib.sh"

[[ $(id -u) -eq 0 ]] || { echo "run as root: the bare system is a chroot" >&2; exit 2; }
for tool in mmdebstrap git unshare ip; do
  command -v "$tool" > /dev/null ||
    { echo "missing $tool (packages mmdebstrap, git, util-linux, iproute2)" >&2; exit 2; }
done
# In a mount namespace of its own: the root's mounts of /proc, /sys and /dev never reach this machine's, and
# they end with the script however it ends.
if [[ -z ${KORVANTA_BARE_DEBIAN_NAMESPACE:-} ]]; then
  KORVANTA_BARE_DEBIAN_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/var/tmp}/korvanta-$SUITE.XXXXXX")
root=$work/root
clean_up() {
  local status=$?
  if ((${#timings[@]})); then
    echo "== [$SUITE] the steps took:"
    printf '%s\n' "${timings[@]}"
  fi
  ((status == 0)) || echo "== [$SUITE] FAILED in: $current_step" >&2
  umount --recursive "$root/proc" "$root/sys" "$root/dev" "$root$ROOT_DEPS_CACHE" 2> /dev/null || true
  if [[ -n ${KORVANTA_KEEP_ROOT:-} ]]; then
    echo "the $SUITE root is kept in $root"
  elif findmnt --list --noheadings --output TARGET | grep -q "^$work/"; then
    # Never remove a tree that still has this machine's /dev or /sys in it.
    echo "something is still mounted under $work: left in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
timings=()
current_step=""
trap clean_up EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

step() {
  current_step=$1
  echo "== [$SUITE] $current_step"
  korvanta_timed timings "$@"
}

# A command in the root as root, with a clean environment.
in_root_command=()
korvanta_chroot_command in_root_command "$root"
in_root() { "${in_root_command[@]}" "$@"; }

make_root() {
  bash "$tree/scripts/debian-sources.sh" "$SUITE" > "$work/$SUITE.sources"
  mmdebstrap --quiet --mode=root --variant=apt --format=directory "$SUITE" "$root" "$work/$SUITE.sources"
  cp --dereference /etc/resolv.conf "$root/etc/resolv.conf"
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount --make-rslave "$root/dev"
  echo "$(korvanta_os_release PRETTY_NAME "$root/etc/os-release") in $root"
}

# The Windows dependencies are the same sources whatever Debian builds them: one cache serves both releases.
bind_windows_deps() {
  local cache=${KORVANTA_WINDOWS_DEPS_CACHE:-$tree/.cache/windows-deps}
  mkdir -p "$cache" "$root$ROOT_DEPS_CACHE"
  mount --bind "$cache" "$root$ROOT_DEPS_CACHE"
  in_root bash -c "cd /src/korvanta && KORVANTA_WINDOWS_DEPS_CACHE=$ROOT_DEPS_CACHE bash scripts/windows-deps.sh"
}

clone_tree() {
  git clone --quiet "$tree" "$root/src/korvanta"
  git -C "$root/src/korvanta" log --oneline -1
}

# The tests alone are cut off from the network: a namespace whose only interface is loopback.
test_offline() {
  unshare --net bash -c 'ip link set lo up && exec "$@"' in-netns \
    "${in_root_command[@]}" KORVANTA_WINDOWS_DEPS_CACHE=$ROOT_DEPS_CACHE KORVANTA_MOUNTS_PRIVATE=1 \
    bash -c 'cd /src/korvanta && bash scripts/test.sh ci'
}

step "bare $SUITE root (mmdebstrap)" make_root
step "fresh clone of the last commit into /src/korvanta" clone_tree
step "scripts/setup.sh ci: packages with the network, then the build" \
  in_root bash -c 'cd /src/korvanta && bash scripts/setup.sh ci'
step "the Windows dependencies from this machine's cache" bind_windows_deps
step "bash scripts/test.sh ci with loopback only" test_offline
step "the package built there, on a bare $SUITE system (packaging/install-test.sh)" \
  in_root bash -c 'cd /src/korvanta && rm -f build/korvanta_*.deb &&
    cmake --build --preset ci --target package >/dev/null && bash packaging/install-test.sh'
echo "== [$SUITE] passed"
