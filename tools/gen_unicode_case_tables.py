#!/usr/bin/env python3
"""Writes the simple case-mapping tables of the script Utf8 module as a C++ source.

The module's case tables are frozen at the characters of Unicode 6.3: a pair is kept only when
both code points were assigned by then (DerivedAge.txt), whatever newer version the system's
Unicode data is. The counts and the end pairs are checked, so that different data cannot
silently change what scripts get.

usage: gen_unicode_case_tables.py UNICODE_DATA_DIR OUTPUT_CPP
"""

import os
import sys

MAX_AGE = (6, 3)
EXPECTED = {
    "upper": (1051, (0x61, 0x41), (0x1044F, 0x10427)),
    "lower": (1043, (0x41, 0x61), (0x10427, 0x1044F)),
}


def fail(message):
    sys.exit("gen_unicode_case_tables: " + message)


def read_ages(path):
    """Code point -> (major, minor) of the version that assigned it."""
    ages = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            span, version = (part.strip() for part in line.split(";"))
            major, minor = (int(v) for v in version.split("."))
            first, _, last = span.partition("..")
            for c in range(int(first, 16), int(last or first, 16) + 1):
                ages[c] = (major, minor)
    return ages


def read_mappings(path):
    """(upper pairs, lower pairs) from the simple mapping fields 12 and 13."""
    upper, lower = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) != 15:
                fail("unexpected line in %s: %r" % (path, line))
            c = int(fields[0], 16)
            if fields[12]:
                upper.append((c, int(fields[12], 16)))
            if fields[13]:
                lower.append((c, int(fields[13], 16)))
    return upper, lower


def assigned_early(ages, c):
    return c in ages and ages[c] <= MAX_AGE


def table_text(name, pairs):
    lines = ["const UnicodeCasePair %s_pairs[] = {" % name]
    for i in range(0, len(pairs), 4):
        row = ", ".join("{0x%X, 0x%X}" % p for p in pairs[i : i + 4])
        lines.append("    " + row + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 3:
        fail("usage: gen_unicode_case_tables.py UNICODE_DATA_DIR OUTPUT_CPP")
    data_dir, output = sys.argv[1], sys.argv[2]
    for name in ("DerivedAge.txt", "UnicodeData.txt"):
        if not os.path.isfile(os.path.join(data_dir, name)):
            fail("%s not found in %s (tools/install-deps.sh installs it)" % (name, data_dir))
    ages = read_ages(os.path.join(data_dir, "DerivedAge.txt"))
    upper, lower = read_mappings(os.path.join(data_dir, "UnicodeData.txt"))

    tables = {}
    for name, pairs in (("upper", upper), ("lower", lower)):
        kept = sorted(p for p in pairs if assigned_early(ages, p[0]) and assigned_early(ages, p[1]))
        count, first, last = EXPECTED[name]
        if len(kept) != count or kept[0] != first or kept[-1] != last:
            fail(
                "%s-case table has %d pairs from %s to %s; expected %d from %s to %s"
                % (name, len(kept), kept[0] if kept else None, kept[-1] if kept else None,
                   count, first, last)
            )
        tables[name] = kept

    text = "\n".join(
        [
            "// Written by tools/gen_unicode_case_tables.py from the Unicode Character Database;",
            "// do not edit.",
            '#include "application/script/unicode_case.h"',
            "",
            "namespace tarrowen {",
            "",
            "namespace {",
            "",
            table_text("upper", tables["upper"]),
            "",
            table_text("lower", tables["lower"]),
            "",
            "} // namespace",
            "",
            "const UnicodeCaseTable unicode_upper_case = {upper_pairs, %d};" % len(tables["upper"]),
            "const UnicodeCaseTable unicode_lower_case = {lower_pairs, %d};" % len(tables["lower"]),
            "",
            "} // namespace tarrowen",
            "",
        ]
    )
    # Written beside and renamed, so that a failed run never leaves a half table behind.
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    temporary = output + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
