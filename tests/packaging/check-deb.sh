#!/usr/bin/env bash
# Builds the Debian package with cpack, unpacks it and checks it the way an installer and a desktop see it.
#
#   check-deb.sh build     BUILD_DIR WORK_DIR          package into WORK_DIR/out, unpack into WORK_DIR/root
#   check-deb.sh layout    WORK_DIR                    the installed files, their kinds and sizes, nothing else
#   check-deb.sh control   WORK_DIR VERSION            the control fields, above all Depends
#   check-deb.sh desktop   WORK_DIR                    the menu entry: validator, program and icon it names
#   check-deb.sh metainfo  WORK_DIR MAKER_HOST VERSION the AppStream file: validators, id, links, release
#   check-deb.sh docs      WORK_DIR VERSION LICENSE    license, changelog and manual page as Debian's policy wants
#   check-deb.sh lintian   WORK_DIR                    Debian's package checker: no error, no warning
#   check-deb.sh hardening WORK_DIR                    the packaged program: PIE, full RELRO, stack protector, fortify
#   check-deb.sh reproducible SOURCE_DIR BUILD_DIR WORK_DIR REBUILD_DIR
#                                                      the package of `build` and one built again from the same
#                                                      sources elsewhere, configured alike: the same bytes
#
# Every check runs to the end and names each failed case, so one run shows all that is wrong.
set -uo pipefail
# The Chinese name checks match characters by code point, which needs a UTF-8 locale.
export LC_ALL=C.UTF-8

# The identity the package must carry, as cmake/Identity.cmake has it; CTest hands it over (tests/packaging.cmake).
readonly UNSET_IDENTITY="not set: run this through ctest (-L packaging)"
readonly APP_ID=${KORVANTA_APP_ID:?$UNSET_IDENTITY}
read -ra ICON_SIZES <<< "${KORVANTA_ICON_SIZES:?$UNSET_IDENTITY}"
readonly ICON_SIZES

failures=0
fail() {
  echo "FAIL [$1]: $2" >&2
  failures=$((failures + 1))
}
finish() {
  if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
need() {
  command -v "$1" >/dev/null || { echo "missing tool $1 (Debian package $2)" >&2; exit 1; }
}

# The one .deb in WORK_DIR/out; cpack leaves exactly one.
package_of() {
  local debs=("$1"/out/*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "expected one .deb in $1/out, found: ${debs[*]}" >&2; exit 1; }
  echo "${debs[0]}"
}

# Value of KEY in the [Desktop Entry] group of a desktop file (KEY may carry a [locale]).
desktop_value() {
  awk -v key="$2" '
    /^\[/ { group = $0; next }
    group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$1"
}

# Whether stdin holds a CJK unified ideograph, i.e. is really written in Chinese.
has_cjk() {
  grep -qP '[\x{4e00}-\x{9fff}]'
}

# Text of the first element matching the opening-tag pattern PATTERN (on one line) in an XML file.
xml_text() {
  sed -n "s|.*$2\([^<]*\)<.*|\1|p" "$1" | head -n 1
}

cmd_build() {
  local build=$1 work=$2
  need cpack cmake
  need dpkg-deb dpkg
  need dpkg-shlibdeps dpkg-dev
  need file file
  rm -rf "$work"
  mkdir -p "$work/out" "$work/root"
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    echo "cpack failed" >&2
    exit 1
  }
  local deb
  deb=$(package_of "$work")
  dpkg-deb -x "$deb" "$work/root" || { echo "dpkg-deb -x $deb failed" >&2; exit 1; }
  dpkg-deb -f "$deb" > "$work/control" || { echo "dpkg-deb -f $deb failed" >&2; exit 1; }
  echo "built and unpacked $deb"
}

cmd_layout() {
  local root=$1/root
  local bin=$root/usr/bin/korvanta
  if [[ ! -f $bin || ! -x $bin ]]; then
    fail "program" "usr/bin/korvanta is missing or not executable"
  elif [[ $(file -b "$bin") != ELF*executable* ]]; then
    fail "program" "usr/bin/korvanta is not an ELF executable: $(file -b "$bin")"
  fi
  # The installed program finds its libraries where the system keeps them, never in a build tree.
  if [[ -f $bin ]] && readelf -d "$bin" 2>/dev/null | grep -qE 'R(UN)?PATH'; then
    fail "program" "usr/bin/korvanta keeps an RPATH/RUNPATH: $(readelf -d "$bin" | grep -E 'R(UN)?PATH')"
  fi

  # path | what `file` must say about it
  local cases=(
    "usr/share/applications/$APP_ID.desktop|text"
    "usr/share/metainfo/$APP_ID.metainfo.xml|XML"
    "usr/share/icons/hicolor/scalable/apps/$APP_ID.svg|SVG"
    "usr/share/man/man1/korvanta.1.gz|gzip compressed data, max compression"
    "usr/share/doc/korvanta/changelog.gz|gzip compressed data, max compression"
    "usr/share/doc/korvanta/copyright|text"
  )
  local size
  for size in "${ICON_SIZES[@]}"; do
    cases+=("usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png|PNG image data, $size x $size")
  done
  local row path kind
  for row in "${cases[@]}"; do
    path=${row%%|*}
    kind=${row#*|}
    if [[ ! -f $root/$path ]]; then
      fail "$path" "missing"
    elif [[ $(file -b "$root/$path") != *"$kind"* ]]; then
      fail "$path" "expected '$kind', file says '$(file -b "$root/$path")'"
    fi
  done

  # Anything else (a library, headers, a test program) has leaked in through some other install rule.
  local stray
  stray=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | grep -vE \
    "^usr/bin/korvanta$|^usr/share/applications/$APP_ID\.desktop$|^usr/share/metainfo/$APP_ID\.metainfo\.xml$|^usr/share/icons/hicolor/[^/]+/apps/$APP_ID\.(png|svg)$|^usr/share/man/man1/korvanta\.1\.gz$|^usr/share/doc/korvanta/(copyright|changelog\.gz)$")
  [[ -z $stray ]] || fail "stray files" "$(echo "$stray" | tr '\n' ' ')"
  finish
}

cmd_control() {
  local control=$1/control version=$2
  field() { sed -n "s/^$1: //p" "$control" | head -n 1; }

  # label | field | expected value (exact)
  local cases=(
    "package name|Package|korvanta"
    "version from the project|Version|$version"
    "architecture of this machine|Architecture|$(dpkg --print-architecture)"
  )
  local row label name want got
  for row in "${cases[@]}"; do
    IFS='|' read -r label name want <<< "$row"
    got=$(field "$name")
    [[ $got == "$want" ]] || fail "$label" "$name is '$got', want '$want'"
  done
  local name
  for name in Maintainer Section Description; do
    [[ -n $(field "$name") ]] || fail "$name" "field is missing or empty"
  done

  # Depends as a list of entries, each an alternative list like "a (>= 1) | b".
  local depends entries=()
  depends=$(field Depends)
  IFS=',' read -ra entries <<< "$depends"
  local i
  for i in "${!entries[@]}"; do
    entries[i]=$(echo "${entries[i]}" | sed 's/^ *//; s/ *$//')
  done
  # label | pattern an entry must match in full (extended regex)
  local deps=(
    "Qt widgets found by dpkg-shlibdeps|libqt6widgets6( \(.*\))?"
    "C++ runtime found by dpkg-shlibdeps|libstdc\+\+6( \(.*\))?"
    "OpenSSL 3, loaded with dlopen, by its name on Debian 13 and on 12|libssl3t64 \| libssl3"
    "trust store for the endpoint's certificate|ca-certificates( \(.*\))?"
    "a CJK font for the captions|fonts-wqy-microhei \| fonts-noto-cjk"
  )
  local pattern found entry
  for row in "${deps[@]}"; do
    label=${row%%|*}
    pattern=${row#*|}
    found=0
    for entry in "${entries[@]}"; do
      [[ $entry =~ ^($pattern)$ ]] && found=1
    done
    ((found)) || fail "$label" "no Depends entry matching '$pattern' in: $depends"
  done
  # Each entry must be met here by a package of its own name, not only through another's Provides (on Debian 13
  # libssl3 and libqt6core6 are just aliases that libssl3t64 and libqt6core6t64 provide): this system has every
  # run-time dependency installed, so an entry none of whose alternatives is installed names an alias.
  local alternatives alternative met
  for entry in "${entries[@]}"; do
    met=0
    IFS='|' read -ra alternatives <<< "$entry"
    for alternative in "${alternatives[@]}"; do
      read -r alternative _ <<< "$alternative"
      [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$alternative" 2>/dev/null) == ii* ]] && met=1
    done
    ((met)) || fail "Depends entry of a real package" "'$entry': no alternative is installed here under that name"
  done

  [[ $(field Recommends) == "qt6-wayland" ]] || fail "Recommends" "'$(field Recommends)', want 'qt6-wayland'"
  # Package tools print the description as written: no line of it may pass 80 columns.
  local line number=0
  while IFS= read -r line; do
    number=$((number + 1))
    ((${#line} <= 80)) || fail "Description line $number" "${#line} columns: $line"
  done < <(awk '/^Description:/ { on = 1; print; next } on && /^ / { print; next } { on = 0 }' "$control")
  ((number > 1)) || fail "Description" "no extended description"
  finish
}

cmd_desktop() {
  local root=$1/root
  local entry=$root/usr/share/applications/$APP_ID.desktop
  need desktop-file-validate desktop-file-utils
  [[ -f $entry ]] || { fail "desktop entry" "usr/share/applications/$APP_ID.desktop missing"; finish; }

  local report
  report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate" "$report"
  # Errors and warnings fail; hints (e.g. two main categories, which the menu layout wants) do not.
  if grep -qE ': (error|warning): ' <<< "$report"; then
    fail "desktop-file-validate" "$report"
  fi

  # label | key | expected value (extended regex, whole value)
  local cases=(
    "name|Name|Korvanta"
    "comment|Comment|.+"
    "program on the PATH|Exec|korvanta"
    "icon named by the application id|Icon|$APP_ID"
    "menu categories|Categories|Development;Network;"
    "no terminal|Terminal|false"
    "an application|Type|Application"
  )
  local row label key want got
  for row in "${cases[@]}"; do
    IFS='|' read -r label key want <<< "$row"
    got=$(desktop_value "$entry" "$key")
    [[ $got =~ ^($want)$ ]] || fail "$label" "$key is '$got', want '$want'"
  done
  for key in 'Name[zh_CN]' 'Comment[zh_CN]'; do
    desktop_value "$entry" "$key" | has_cjk || fail "Simplified Chinese $key" "'$(desktop_value "$entry" "$key")'"
  done

  # What the entry names must be in the package: the program it starts and the icon in every size.
  local exec icon size
  exec=$(desktop_value "$entry" Exec)
  exec=${exec%% *}
  [[ -x $root/usr/bin/$exec ]] || fail "Exec target" "usr/bin/$exec is not in the package"
  icon=$(desktop_value "$entry" Icon)
  [[ -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "Icon scalable" "no $icon.svg"
  for size in "${ICON_SIZES[@]}"; do
    [[ -f $root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png ]] || fail "Icon ${size}x${size}" "no $icon.png"
  done
  finish
}

cmd_metainfo() {
  local root=$1/root host=$2 version=$3
  local info=$root/usr/share/metainfo/$APP_ID.metainfo.xml
  need appstreamcli appstream
  [[ -f $info ]] || { fail "metainfo" "usr/share/metainfo/$APP_ID.metainfo.xml missing"; finish; }

  local report
  report=$(appstreamcli validate --no-net "$info" 2>&1) || fail "appstreamcli validate" "$report"
  # The installed tree as a whole: the launchable desktop entry and the icon must be found beside it.
  report=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree" "$report"

  grep -q '@' <(grep -v '<!--' "$info" | grep -vi 'xmlns') \
    && fail "configured" "placeholders left: $(grep -n '@' "$info" | grep -v '<!--')"

  # label | opening tag pattern | expected text
  local cases=(
    "component id|<id>|$APP_ID"
    "launchable desktop entry|<launchable type=\"desktop-id\">|$APP_ID.desktop"
    "stock icon|<icon type=\"stock\">|$APP_ID"
    "homepage on the maker's site|<url type=\"homepage\">|http://$host/"
    "screenshot on the maker's site|<image>|https://$host/docs/screenshot.png"
    "English name|<name>|Korvanta"
  )
  local row label tag want got
  for row in "${cases[@]}"; do
    IFS='|' read -r label tag want <<< "$row"
    got=$(xml_text "$info" "$tag")
    [[ $got == "$want" ]] || fail "$label" "'$got', want '$want'"
  done
  xml_text "$info" '<name xml:lang="zh_CN">' | has_cjk || fail "Simplified Chinese name" "no zh_CN name"
  grep -q "<release version=\"$version\"" "$info" || fail "release" "no release $version"
  grep -q '<content_rating type="oars-' "$info" || fail "content rating" "no OARS content_rating"
  [[ $(xml_text "$info" '<project_license>') == MIT ]] || fail "project license" "'$(xml_text "$info" '<project_license>')', want 'MIT'"
  [[ $(xml_text "$info" '<metadata_license>') =~ ^(FSFAP|CC0-1\.0)$ ]] \
    || fail "metadata license" "'$(xml_text "$info" '<metadata_license>')', want FSFAP or CC0-1.0"
  finish
}

cmd_docs() {
  local root=$1/root version=$2 license=$3
  local doc=$root/usr/share/doc/korvanta man=$root/usr/share/man/man1/korvanta.1.gz
  need man man-db
  need dpkg-parsechangelog dpkg-dev

  # Compressed files carry neither a file name nor a time, or two builds would differ.
  local gz
  for gz in "$doc/changelog.gz" "$man"; do
    [[ -f $gz ]] || { fail "${gz#"$root"/}" "missing"; continue; }
    [[ $(file -b "$gz") =~ (was |last modified) ]] && fail "${gz#"$root"/}" "gzip header keeps a name or time: $(file -b "$gz")"
  done

  # The license: machine-readable, MIT, the maintainers' notice, the same text as the project's LICENSE.
  local copyright=$doc/copyright
  if [[ ! -f $copyright ]]; then
    fail "copyright" "missing"
  else
    # label | line the file must hold (extended regex, whole line)
    local cases=(
      "DEP-5 format|Format: https://www\.debian\.org/doc/packaging-manuals/copyright-format/1\.0/"
      "upstream name|Upstream-Name: Korvanta"
      "all files|Files: \*"
      "copyright holder|Copyright: [0-9]{4}(-[0-9]{4})? Korvanta maintainers"
      "license|License: MIT"
    )
    local row label want
    for row in "${cases[@]}"; do
      label=${row%%|*}
      want=${row#*|}
      grep -qxE "$want" "$copyright" || fail "copyright: $label" "no line matching '$want'"
    done
    grep -q "Copyright (c) [0-9-]* Korvanta maintainers" "$license" || fail "LICENSE" "no notice for Korvanta maintainers"
    # The text under "License: MIT", unfolded, is the LICENSE file from its permission notice on.
    local packaged project
    packaged=$(awk '/^License: MIT$/ { n++; next } n == 2 && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' "$copyright")
    project=$(sed -n '/^Permission is hereby granted/,$p' "$license")
    [[ $packaged == "$project" ]] || fail "copyright: license text" "differs from LICENSE: $(diff <(echo "$project") <(echo "$packaged") | head -5)"
  fi

  # The changelog: a Debian changelog whose newest entry is this version.
  if [[ -f $doc/changelog.gz ]]; then
    local newest
    zcat "$doc/changelog.gz" > "$1/changelog"
    newest=$(dpkg-parsechangelog -l "$1/changelog" -S Version 2>&1)
    [[ $newest == "$version" ]] || fail "changelog" "newest entry is '$newest', want '$version'"
  fi

  # The manual page: renders without a warning and has the usual sections.
  if [[ -f $man ]]; then
    local warnings text
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "manual page" "man warns: $warnings"
    text=$(MANWIDTH=200 man -E UTF-8 -l "$man" 2>/dev/null)
    local section
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES; do
      grep -q "^$section" <<< "$text" || fail "manual page" "no $section section"
    done
    grep -q "^ *korvanta - " <<< "$text" || fail "manual page" "NAME does not name korvanta"
    grep -q "takes no options" <<< "$text" || fail "manual page" "does not say that it takes no options"
    local path
    for path in /usr/bin/korvanta /usr/share/applications/$APP_ID.desktop /usr/share/metainfo/$APP_ID.metainfo.xml; do
      grep -qF "$path" <<< "$text" || fail "manual page" "FILES does not name $path"
    done
  fi
  finish
}

cmd_lintian() {
  local deb report
  deb=$(package_of "$1")
  need lintian lintian
  # Errors and warnings fail; informational tags are shown for the log. An override sits in the package
  # (usr/share/lintian/overrides) with the reason beside it.
  report=$(lintian --fail-on error,warning --display-info --show-overrides "$deb" 2>&1)
  local status=$?
  echo "$report"
  ((status == 0)) || fail "lintian" "exit status $status"
  grep -qE '^[EW]: ' <<< "$report" && fail "lintian" "$(grep -E '^[EW]: ' <<< "$report" | tr '\n' ' ')"
  finish
}

cmd_hardening() {
  local bin=$1/root/usr/bin/korvanta
  [[ -f $bin ]] || { fail "program" "usr/bin/korvanta missing"; finish; }
  local header dynamic segments symbols
  header=$(readelf -hW "$bin")
  dynamic=$(readelf -dW "$bin")
  segments=$(readelf -lW "$bin")
  symbols=$(readelf --dyn-syms -W "$bin")
  # label | readelf output | what it must hold (extended regex)
  local cases=(
    "position-independent executable (type)|header|Type: +DYN"
    "position-independent executable (flag)|dynamic|FLAGS_1.*PIE"
    "RELRO segment|segments|GNU_RELRO"
    "BIND_NOW (full RELRO)|dynamic|(FLAGS\).*BIND_NOW|FLAGS_1.*NOW)"
    "stack protector|symbols|UND __stack_chk_fail"
    "fortified libc functions|symbols|UND __[a-z0-9_]+_chk(@|$)"
  )
  local row label source want
  for row in "${cases[@]}"; do
    IFS='|' read -r label source want <<< "$row"
    grep -qE "$want" <<< "${!source}" || fail "$label" "readelf shows no match for '$want'"
  done
  grep -qE 'UND __[a-z0-9_]+_chk' <<< "$symbols" && \
    echo "fortified imports: $(grep -oE '__[a-z0-9_]+_chk' <<< "$symbols" | grep -v __stack_chk | sort -u | tr '\n' ' ')"
  finish
}

# The settings in BUILD_DIR's cache that shape the program and its package, as -D options for another build.
program_settings() {
  cmake -N -LA "$1" 2>/dev/null |
    grep -E '^(CMAKE_BUILD_TYPE|CMAKE_C(XX)?_COMPILER|CMAKE_[A-Z_]*FLAGS[A-Z_]*|KORVANTA_[A-Z_]*):[A-Z]+=' |
    sed 's/^/-D/'
}

# Copies into the clone DEST what SOURCE's working tree changes from its last commit, so the clone holds the
# sources the tests' build was made from.
copy_working_changes() {
  local source=$1 dest=$2
  {
    git -C "$source" diff --name-only -z --diff-filter=d HEAD
    git -C "$source" ls-files -z --others --exclude-standard
  } | tar -C "$source" --null -T - -cf - | tar -C "$dest" -xf - || return 1
  git -C "$source" diff --name-only -z --diff-filter=D HEAD | (cd "$dest" && xargs -0r rm -f --)
}

# The tests' package (BUILD_DIR's, from the build fixture in PACKAGE_WORK) against one built again from the same
# sources in another folder, at another time, configured alike: the same bytes. Tests are left out of the second
# build to save time: they are not in the package.
cmd_reproducible() {
  local source=$1 build=$2 package_work=$3 work=$4
  need git git
  need cmp diffutils
  need tar tar
  local first second commit settings dir=$work/second-folder/src
  first=$(package_of "$package_work")
  commit=$(git -C "$source" rev-parse HEAD) || { echo "$source is not a git checkout" >&2; exit 1; }
  mapfile -t settings < <(program_settings "$build")
  ((${#settings[@]})) || { echo "no CMake cache in $build" >&2; exit 1; }
  rm -rf "$work"
  mkdir -p "$(dirname "$dir")"
  git clone -q --no-checkout "$source" "$dir" && git -C "$dir" checkout -q --detach "$commit" &&
    copy_working_changes "$source" "$dir" || { echo "cannot copy the sources of $source into $dir" >&2; exit 1; }
  # Niced: the tests beside it keep their pace.
  { cmake -S "$dir" -B "$dir/build" "${settings[@]}" -DBUILD_TESTING=OFF &&
      nice cmake --build "$dir/build" --target package -j"$(nproc)"; } > "$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log" >&2
    echo "the second package build failed" >&2
    exit 1
  }
  second=$(ls "$dir"/build/korvanta_*.deb)
  echo "commit $commit$( [[ -n $(git -C "$source" status --porcelain) ]] && echo " with the working tree's changes")"
  sha256sum "$first" "$second"
  if ! cmp "$first" "$second"; then
    fail "reproducible" "the two packages differ"
    if command -v diffoscope >/dev/null; then
      diffoscope --text "$work/diffoscope.txt" "$first" "$second" >/dev/null 2>&1
      echo "diffoscope (full report in $work/diffoscope.txt):" >&2
      head -n 120 "$work/diffoscope.txt" >&2
    else
      echo "install diffoscope-minimal to see what differs" >&2
    fi
  fi
  finish
}

cmd=${1:-}
shift || true
case $cmd in
  build) cmd_build "$@" ;;
  layout) cmd_layout "$@" ;;
  control) cmd_control "$@" ;;
  desktop) cmd_desktop "$@" ;;
  metainfo) cmd_metainfo "$@" ;;
  docs) cmd_docs "$@" ;;
  lintian) cmd_lintian "$@" ;;
  hardening) cmd_hardening "$@" ;;
  reproducible) cmd_reproducible "$@" ;;
  *) echo "usage: $0 build|layout|control|desktop|metainfo|docs|lintian|hardening|reproducible ..." >&2; exit 2 ;;
esac
