#!/usr/bin/env bash
# Builds the Windows libraries the Windows build needs, cross-compiled with mingw-w64 from Debian's source
# packages, into a cache folder named after their versions:
#   bin/libcrypto-3-x64.dll, bin/libssl-3-x64.dll   OpenSSL 3.5 (LTS), opened by the program at run time
#   include/openssl/                                 its headers as configured for mingw64
#   lib/libpcre2-16.a, include/pcre2.h               PCRE2, static, 16-bit code units only, no JIT
#   licenses/openssl/LICENSE.txt, licenses/pcre2/LICENCE   for the third-party notices
# A second run finds the folder complete and only prints its path. The path is always the last line printed
# (and the only one on standard output), so `deps=$(scripts/windows-deps.sh)` works.
#
# The sources come through apt with a configuration of its own (lists, cache, state under the cache folder):
# this machine's own archives (scripts/debian-sources.sh) as deb-src, for Debian 13 and 12, so the same pinned
# sources are used on either host and /etc/apt is only read. OpenSSL is Debian 13's 3.5 and PCRE2 Debian 12's:
# each pin is what the archive serves; should a pinned version's files be gone, the next listed version of the
# same series is taken, and the folder is named after what was built.
#
# Usage: scripts/windows-deps.sh
#   KORVANTA_WINDOWS_DEPS_CACHE  parent folder of the cache (default: <project root>/.cache/windows-deps)
# Cold: about 35 minutes of CPU, nearly all of it OpenSSL (42 minutes measured on 2 shared cores). Packages:
# scripts/packages.txt.
set -euo pipefail

readonly OPENSSL_PIN=3.5.7-1~deb13u2 OPENSSL_SERIES=3.5.
readonly PCRE2_PIN=10.42-1 PCRE2_SERIES=10.42-
readonly SOURCE_SUITES=(trixie bookworm)
readonly HOST=x86_64-w64-mingw32
# The POSIX thread model compilers, the ones cmake/mingw-w64.cmake uses for the program.
readonly CC_NAME=$HOST-gcc-posix

root=$(cd "$(dirname "$0")/.." && pwd)
parent=${KORVANTA_WINDOWS_DEPS_CACHE:-$root/.cache/windows-deps}

say() { echo "windows-deps: $*" >&2; }
die() { say "$*"; exit 1; }

for tool in "$CC_NAME" "$HOST-ar" "$HOST-windres" "$HOST-objdump" make perl apt-get apt-cache dpkg-source dpkg-parsechangelog flock; do
  command -v "$tool" > /dev/null ||
    die "missing $tool (packages g++-mingw-w64-x86-64-posix, make, perl, dpkg-dev, apt, util-linux)"
done

# Debian versions hold '~' and '+', which paths take; anything else odd (an epoch's ':') becomes '_'.
path_safe() { printf '%s' "$1" | tr -c 'A-Za-z0-9.+~-' '_'; }
# The key names the sources only: both libraries are C with a C interface, so one build serves the program
# whichever Debian's mingw-w64 compiles it, and CI builds them once for Debian 12 and 13 alike (the DLLs a user
# gets do not depend on the release that built the zip). The stamp still records the compiler that built them.
key_for() { echo "openssl-$(path_safe "$1")_pcre2-$(path_safe "$2")"; }

# How each library is configured. A folder built another way counts as incomplete (its stamp says how it was built).
# OSSL_WINCTX: the DLLs take their configuration, certificate and module folders from HKLM's
# SOFTWARE\WOW6432Node\OpenSSL-3.5-korvanta, writable by administrators only, and have none when it is unset.
# Without it they carry the Unix default /usr/local/ssl, on Windows \usr\local\ssl on the current drive, which
# any user may create and fill with an openssl.cnf or CA certificates.
# -Wl,--no-insert-timestamp: the DLLs carry no link time (PE header, export table), and their "built on" date is the
# source package's (SOURCE_DATE_EPOCH, below): two builds of the same sources give the same bytes, wherever and
# whenever they run.
readonly OPENSSL_CONFIGURE=(mingw64 "--cross-compile-prefix=$HOST-" shared no-tests no-docs no-apps -DOSSL_WINCTX=korvanta
  -Wl,--no-insert-timestamp)
readonly PCRE2_CONFIGURE=(--host="$HOST" CC="$CC_NAME" --enable-pcre2-16 --disable-pcre2-8 --disable-shared --enable-static
  --disable-jit)
recipe() { printf 'openssl-configure %s\npcre2-configure %s\n' "${OPENSSL_CONFIGURE[*]}" "${PCRE2_CONFIGURE[*]}"; }

readonly EXPECTED=(
  bin/libcrypto-3-x64.dll bin/libssl-3-x64.dll
  include/openssl/opensslv.h include/openssl/configuration.h include/openssl/ssl.h
  lib/libpcre2-16.a include/pcre2.h
  licenses/openssl/LICENSE.txt licenses/pcre2/LICENCE
  .complete)
complete() {
  local file
  for file in "${EXPECTED[@]}"; do
    [[ -f $1/$file ]] || return 1
  done
  (($(grep -cxF -f <(recipe) "$1/.complete" || true) == 2))
}

# The usual case: the pinned versions are there already.
if complete "$parent/$(key_for "$OPENSSL_PIN" "$PCRE2_PIN")"; then
  echo "$parent/$(key_for "$OPENSSL_PIN" "$PCRE2_PIN")"
  exit 0
fi

mkdir -p "$parent"
# One build at a time per cache; a run that waited here finds the folder complete below.
exec 9> "$parent/.lock"
flock 9

# --- apt, on its own lists, cache and state ------------------------------------------------------------------
apt_dir=$parent/.apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/state" "$apt_dir/empty"
for suite in "${SOURCE_SUITES[@]}"; do
  # Comments go: they may name the archive, and nothing here needs them.
  bash "$root/scripts/debian-sources.sh" "$suite" | grep -v '^#' | sed 's/^Types: deb$/Types: deb-src/'
done > "$apt_dir/sources.sources"
grep -q '^Types: deb-src$' "$apt_dir/sources.sources" || die "scripts/debian-sources.sh gave no deb822 sources"
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.sources" -o "Dir::Etc::SourceParts=$apt_dir/empty"
  -o "Dir::Etc::Preferences=/dev/null" -o "Dir::Etc::PreferencesParts=$apt_dir/empty"
  -o "Dir::State=$apt_dir/state" -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::State::status=/dev/null"
  -o "Dir::Cache=$apt_dir/cache"
  # Downloads go into the work folder as whoever runs this, which apt's own download user may not write.
  -o "APT::Sandbox::User=$(id -un)")
say "reading the source package lists (${SOURCE_SUITES[*]})"
apt-get "${apt_options[@]}" -qq update >&2

# Fetches PACKAGE's source into the current folder: the pinned VERSION, else the next listed one of SERIES
# whose files the archive serves. Prints the version fetched.
fetch_source() {
  local package=$1 pin=$2 series=$3 version
  local -a versions=("$pin")
  while read -r version; do
    [[ $version == "$series"* && $version != "$pin" ]] && versions+=("$version")
  done < <(apt-cache "${apt_options[@]}" showsrc --only-source "$package" | sed -n 's/^Version: //p' | awk '!seen[$0]++')
  for version in "${versions[@]}"; do
    if apt-get "${apt_options[@]}" -qq source --download-only "$package=$version" > fetch.log 2>&1; then
      [[ $version == "$pin" ]] || say "$package $pin is not served; took $version (update the pin)"
      echo "$version"
      return 0
    fi
    say "$package $version: listed, but its files could not be fetched"
    rm -f ./*.dsc ./*.tar.* ./*.diff.gz
  done
  die "no source of $package $series* could be fetched"
}

work=$parent/.work
rm -rf "$work"
mkdir -p "$work/openssl" "$work/pcre2"
on_exit() {
  local status=$?
  ((status == 0)) || say "failed; the logs are in $work"
  exit "$status"
}
trap on_exit EXIT

openssl_version=$(cd "$work/openssl" && fetch_source openssl "$OPENSSL_PIN" "$OPENSSL_SERIES")
pcre2_version=$(cd "$work/pcre2" && fetch_source pcre2 "$PCRE2_PIN" "$PCRE2_SERIES")
key=$(key_for "$openssl_version" "$pcre2_version")
target=$parent/$key
if complete "$target"; then
  rm -rf "$work"
  echo "$target"
  exit 0
fi
stage=$work/stage
mkdir -p "$stage/bin" "$stage/include" "$stage/lib" "$stage/licenses/openssl" "$stage/licenses/pcre2"

# Unpacked with Debian's patches applied; apt has checked the files against the signed lists.
unpack() { (cd "$1" && dpkg-source -x ./*.dsc src > unpack.log 2>&1) || die "unpacking $1 failed: $1/unpack.log"; }
unpack "$work/openssl"
unpack "$work/pcre2"

# --- PCRE2: static, 16-bit only (the token extraction's width), no JIT ----------------------------------------
say "building PCRE2 $pcre2_version"
(
  cd "$work/pcre2/src"
  ./configure "${PCRE2_CONFIGURE[@]}" --prefix="$work/pcre2/install"
  make -j"$(nproc)"
  make install
) > "$work/pcre2/build.log" 2>&1 || die "PCRE2 build failed: $work/pcre2/build.log"
cp "$work/pcre2/install/lib/libpcre2-16.a" "$stage/lib/"
cp "$work/pcre2/install/include/pcre2.h" "$stage/include/"
cp "$work/pcre2/src/LICENCE" "$stage/licenses/pcre2/"

# --- OpenSSL: the two DLLs and the headers as configured for them ----------------------------------------------
say "building OpenSSL $openssl_version (the long part: 20-45 minutes on 2 cores)"
started=$SECONDS
# The date OpenSSL writes into libcrypto as "built on": its source package's, so every build writes the same.
openssl_source_date=$(cd "$work/openssl/src" && dpkg-parsechangelog -STimestamp)
(
  cd "$work/openssl/src"
  export SOURCE_DATE_EPOCH=$openssl_source_date
  # mingw64's own link flags take libgcc statically; CC picks the compiler of the same thread model as the program.
  CC=gcc-posix ./Configure "${OPENSSL_CONFIGURE[@]}"
  nice -n 10 make -j"$(nproc)" build_libs
) > "$work/openssl/build.log" 2>&1 || die "OpenSSL build failed: $work/openssl/build.log"
say "OpenSSL took $((SECONDS - started)) s"
cp "$work/openssl/src/libcrypto-3-x64.dll" "$work/openssl/src/libssl-3-x64.dll" "$stage/bin/"
mkdir "$stage/include/openssl"
cp "$work/openssl/src/include/openssl/"*.h "$stage/include/openssl/"
cp "$work/openssl/src/LICENSE.txt" "$stage/licenses/openssl/"

# The DLLs must need nothing of the compiler's at run time: only Windows' own DLLs and each other.
for dll in "$stage"/bin/*.dll; do
  if "$HOST-objdump" -p "$dll" | grep -iE 'DLL Name: (libgcc|libstdc|libwinpthread)'; then
    die "$dll imports a compiler DLL"
  fi
done

{
  printf 'openssl %s\npcre2 %s\ncompiler %s\nopenssl-source-date-epoch %s\n' "$openssl_version" "$pcre2_version" \
    "$("$CC_NAME" --version | head -n 1)" "$openssl_source_date"
  recipe
} > "$stage/.complete"
complete "$stage" || die "the build left files out of $stage"
rm -rf "$target"
mv "$stage" "$target"
rm -rf "$work"
echo "$target"
