#!/usr/bin/env python3
"""The Windows zip's tests: its contents as designed, and the same bytes whatever the builder's file times,
modes, folder and time zone; the program and the DLLs in it carry no time stamp, libcrypto's "built on" date is
its sources', and the program holds no build path.

Usage: zip_test.py --zip Z --entries LIST --exe KORVANTA_EXE --deps DEPS --source SRC --build BUILD --xml OUT
Writes a gtest-style report to OUT (scripts/windows-test.sh counts its cases with the other programs').
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from xml.sax.saxutils import quoteattr

args = None
ENTRY_ORDER = ["Korvanta.exe", "libssl-3-x64.dll", "libcrypto-3-x64.dll", "LICENSE", "THIRD-PARTY-NOTICES.txt",
               "README.txt"]


def make_zip(output, entries, **environment):
    script = os.path.join(args.source, "packaging", "windows", "make-zip.py")
    subprocess.run([sys.executable, script, output, entries], check=True, stdout=subprocess.DEVNULL,
                   env={**os.environ, **environment})


def read_entries(listing):
    with open(listing, encoding="utf-8") as lines:
        return [line.rstrip("\n").split("\t", 1) for line in lines if line.strip()]


def pe_time_stamps(data):
    """The time stamps of a PE file: its header's, and those of its resource and export directories if it has them."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
    stamps = {"PE header": struct.unpack_from("<I", data, pe + 8)[0]}
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    table = optional + optional_size
    rows = [struct.unpack_from("<8sIIII", data, table + 40 * index) for index in range(sections)]

    def file_offset(rva):
        for _, virtual_size, address, raw_size, raw_offset in rows:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_offset + rva - address
        raise AssertionError(f"RVA {rva:#x} lies in no section")

    # PE32+ (the 64-bit optional header): the data directories start at 112; the export table is the first.
    export_rva, export_size = struct.unpack_from("<II", data, optional + 112)
    if export_size:
        stamps["export table"] = struct.unpack_from("<I", data, file_offset(export_rva) + 4)[0]
    for name, _, _, _, raw_offset in rows:
        if name.rstrip(b"\0") == b".rsrc":
            stamps[".rsrc"] = struct.unpack_from("<I", data, raw_offset + 4)[0]
    return stamps


class ReproducibleTest(unittest.TestCase):
    def test_same_bytes_whatever_the_inputs_times_modes_folder_and_time_zone(self):
        epoch = "1700000001"  # odd: a zip's times count in steps of 2 s
        with tempfile.TemporaryDirectory() as work:
            first = os.path.join(work, "first.zip")
            make_zip(first, args.entries, SOURCE_DATE_EPOCH=epoch, TZ="UTC")
            # The same files elsewhere, each with another time (past, future, now) and mode.
            copies = os.path.join(work, "elsewhere", "deeper")
            os.makedirs(copies)
            listing = os.path.join(work, "entries.txt")
            with open(listing, "w", encoding="utf-8") as out:
                for index, (name, path) in enumerate(read_entries(args.entries)):
                    copy = os.path.join(copies, name)
                    shutil.copyfile(path, copy)
                    stamp = [978307200, 2147483000, time.time()][index % 3]
                    os.utime(copy, (stamp, stamp))
                    os.chmod(copy, [0o600, 0o755, 0o644][index % 3])
                    out.write(f"{name}\t{copy}\n")
            second = os.path.join(work, "second.zip")
            make_zip(second, listing, SOURCE_DATE_EPOCH=epoch, TZ="Asia/Shanghai")
            with open(first, "rb") as a, open(second, "rb") as b:
                self.assertEqual(a.read(), b.read(), "two zips of the same files differ")
            with zipfile.ZipFile(first) as archive:
                times = {info.date_time for info in archive.infolist()}
            self.assertEqual(times, {time.gmtime(int(epoch) - 1)[:6]}, "entries not at SOURCE_DATE_EPOCH in UTC")

    def test_program_and_dlls_have_no_time_stamp(self):
        dlls = os.path.join(args.deps, "bin")
        for path in [args.exe, os.path.join(dlls, "libssl-3-x64.dll"), os.path.join(dlls, "libcrypto-3-x64.dll")]:
            with self.subTest(file=os.path.basename(path)), open(path, "rb") as binary:
                stamps = pe_time_stamps(binary.read())
                self.assertEqual(stamps, {where: 0 for where in stamps})
                if path == args.exe:
                    # The manifest and the version block live there.
                    self.assertIn(".rsrc", stamps, "no .rsrc section: the program lost its manifest and version block")
                else:
                    self.assertIn("export table", stamps)

    def test_openssl_built_on_is_its_sources_date(self):
        # OpenSSL writes a "built on" date into libcrypto: the source package's, not the time of the build.
        with open(os.path.join(args.deps, ".complete"), encoding="utf-8") as stamp:
            fields = dict(line.rstrip("\n").split(" ", 1) for line in stamp if " " in line)
        self.assertIn("openssl-source-date-epoch", fields, "the deps were built before their dates were fixed")
        date = time.strftime("%a %b %e %H:%M:%S %Y", time.gmtime(int(fields["openssl-source-date-epoch"])))
        with open(os.path.join(args.deps, "bin", "libcrypto-3-x64.dll"), "rb") as dll:
            self.assertIn(f"built on: {date} UTC".encode(), dll.read())

    def test_program_holds_no_build_paths(self):
        with open(args.exe, "rb") as exe:
            data = exe.read()
        for label, folder in [("build folder", args.build), ("source folder", args.source), ("deps folder", args.deps)]:
            for encoding in ("utf-8", "utf-16-le"):
                with self.subTest(label=label, encoding=encoding):
                    self.assertNotIn(os.path.realpath(folder).encode(encoding), data)


class ContentsTest(unittest.TestCase):
    def setUp(self):
        self.archive = zipfile.ZipFile(args.zip)
        self.addCleanup(self.archive.close)

    def text(self, name):
        return self.archive.read(name).decode("utf-8")

    def test_entries_in_order_without_folders(self):
        self.assertEqual(self.archive.namelist(), ENTRY_ORDER)

    def test_files_carried_unchanged(self):
        for name, source in [("Korvanta.exe", args.exe),
                             ("libssl-3-x64.dll", os.path.join(args.deps, "bin", "libssl-3-x64.dll")),
                             ("libcrypto-3-x64.dll", os.path.join(args.deps, "bin", "libcrypto-3-x64.dll")),
                             ("LICENSE", os.path.join(args.source, "LICENSE"))]:
            with self.subTest(entry=name), open(source, "rb") as original:
                self.assertEqual(self.archive.read(name), original.read())

    def test_notices_carry_every_licence(self):
        notices = self.text("THIRD-PARTY-NOTICES.txt")
        for licence, marker in [("OpenSSL, Apache 2.0", "Version 2.0, January 2004"),
                                ("PCRE2", "PCRE2 LICENCE"),
                                ("mingw-w64 runtime", "Upstream-Name: mingw-w64"),
                                ("winpthreads", "mingw-w64-libraries/winpthreads/*"),
                                ("libstdc++ and libgcc", "GCC RUNTIME LIBRARY EXCEPTION")]:
            with self.subTest(licence=licence):
                self.assertIn(marker, notices)

    def test_texts_for_windows(self):
        readme = self.text("README.txt")
        for expected in ["Korvanta.exe", "libssl-3-x64.dll", "libcrypto-3-x64.dll", '"More info"', '"Run anyway"']:
            with self.subTest(expected=expected):
                self.assertIn(expected, readme)
        for name in ["README.txt", "THIRD-PARTY-NOTICES.txt"]:
            with self.subTest(crlf=name):
                self.assertNotIn("\n", self.text(name).replace("\r\n", ""), "a line ends in LF alone")

    def test_size_within_5_mb(self):
        size = os.path.getsize(args.zip)
        print(f"{os.path.basename(args.zip)}: {size} bytes")
        self.assertLessEqual(size, 5_000_000)


class GtestReport(unittest.TextTestResult):
    """Keeps each case's outcome for the gtest-style report."""

    def __init__(self, *pass_on, **named):
        super().__init__(*pass_on, **named)
        self.outcomes = []

    def addSuccess(self, test):
        super().addSuccess(test)
        self.outcomes.append((test, None))

    def addFailure(self, test, error):
        super().addFailure(test, error)
        self.outcomes.append((test, self._exc_info_to_string(error, test)))

    def addError(self, test, error):
        super().addError(test, error)
        self.outcomes.append((test, self._exc_info_to_string(error, test)))

    def addSubTest(self, test, subtest, error):
        super().addSubTest(test, subtest, error)
        if error is not None:
            self.outcomes.append((test, self._exc_info_to_string(error, test)))


def write_report(result, path):
    cases = {}
    for test, failure in result.outcomes:
        cases.setdefault(test.id(), []).append(failure)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<testsuites name="AllTests">']
    for case_id, failures in cases.items():
        suite, name = case_id.split(".")[-2:]
        failed = [f for f in failures if f]
        body = "".join(f"<failure message={quoteattr(f)}/>" for f in failed)
        lines.append(f'  <testsuite name="{suite}"><testcase name="{name}" classname="{suite}" status="run" '
                     f'result="completed">{body}</testcase></testsuite>')
    lines.append("</testsuites>")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


def main():
    global args
    parser = argparse.ArgumentParser()
    for option in ("zip", "entries", "exe", "deps", "source", "build", "xml"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2, resultclass=GtestReport).run(suite)
    write_report(result, args.xml)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
