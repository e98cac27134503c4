#!/usr/bin/env python3
"""Writes the Windows zip from a list of entries, the same bytes for the same files on every run.

Usage: make-zip.py OUTPUT LIST
  LIST: one entry a line, "name<TAB>path", in the order the zip holds them.

Every entry gets the same time: SOURCE_DATE_EPOCH when set, else the last commit's time, else the newest
changelog entry's (the times the Debian package's members carry). No permissions, owners or extra fields
are recorded: they describe the machine that built the zip, not the program. (CMake's `-E tar
--format=zip` writes the builder's uid, gid and file modes into each entry.)
"""
import os
import subprocess
import sys
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC, the earliest time a zip entry can hold


def run(*command):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def entry_time():
    """As the Debian package's members (packaging/CPackProjectConfig.cmake.in): SOURCE_DATE_EPOCH, else the
    last commit's time, else outside a git checkout the newest changelog entry's."""
    packaging = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    epoch = (os.environ.get("SOURCE_DATE_EPOCH") or run("git", "-C", packaging, "log", "-1", "--format=%ct")
             or run("dpkg-parsechangelog", "-l", os.path.join(packaging, "changelog"), "-S", "Timestamp"))
    if not epoch:
        sys.exit("make-zip.py: no SOURCE_DATE_EPOCH, no git history and no packaging/changelog date")
    # UTC, whatever the builder's time zone: a zip's times have no zone of their own.
    return time.gmtime(max(int(epoch), ZIP_EPOCH))[:6]


def main(output, listing):
    with open(listing, encoding="utf-8") as lines:
        entries = [line.rstrip("\n").split("\t", 1) for line in lines if line.strip()]
    stamp = entry_time()
    partial = output + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 0  # MS-DOS/Windows: no Unix modes in the entry
            info.external_attr = 0
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)
    os.replace(partial, output)
    print(f"{os.path.basename(output)}: {os.path.getsize(output)} bytes")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
