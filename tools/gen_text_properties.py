#!/usr/bin/env python3
"""Writes the text layout's character property table (code points 0 to 0x2FFFF) as a C++ source.

Bits: 0-1 direction (1 for bidi classes L and EN, 2 for R and AL), 2 joins the following character
and 3 the preceding one (Arabic joining types D and C both, R bit 3 only), 4 transparent for joining
(categories Mn and Me), 5 mirrored, 6 control or format (Cc and Cf). The number of code points with
each bit is checked, so that different data cannot silently change the table.

usage: gen_text_properties.py UNICODE_DATA_DIR OUTPUT_CPP
"""

import os
import sys

LIMIT = 0x30000
BLOCK = 256
# Unicode 15.0 (the Debian unicode-data package).
EXPECTED_COUNTS = {0: 137200, 1: 2962, 2: 617, 3: 769, 4: 1758, 5: 553, 6: 138}


def fail(message):
    sys.exit("gen_text_properties: " + message)


def read_unicode_data(path, table):
    first = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) != 15:
                fail("unexpected line in %s: %r" % (path, line))
            c = int(fields[0], 16)
            if fields[1].endswith(", First>"):
                first = c
                continue
            span = range(first if fields[1].endswith(", Last>") else c, c + 1)
            first = None
            category, bidi, mirrored = fields[2], fields[4], fields[9]
            bits = 0
            if bidi in ("L", "EN"):
                bits |= 1
            elif bidi in ("R", "AL"):
                bits |= 2
            if category in ("Mn", "Me"):
                bits |= 16
            if mirrored == "Y":
                bits |= 32
            if category in ("Cc", "Cf"):
                bits |= 64
            for k in span:
                if k < LIMIT:
                    table[k] |= bits


def read_joining(path, table):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [part.strip() for part in line.split(";")]
            c, kind = int(fields[0], 16), fields[2]
            bits = {"D": 12, "C": 12, "R": 8}.get(kind, 0)
            if c < LIMIT:
                table[c] |= bits


def main():
    if len(sys.argv) != 3:
        fail("usage: gen_text_properties.py UNICODE_DATA_DIR OUTPUT_CPP")
    data_dir, output = sys.argv[1], sys.argv[2]
    for name in ("UnicodeData.txt", "ArabicShaping.txt"):
        if not os.path.isfile(os.path.join(data_dir, name)):
            fail("%s not found in %s (tools/install-deps.sh installs it)" % (name, data_dir))
    table = [0] * LIMIT
    read_unicode_data(os.path.join(data_dir, "UnicodeData.txt"), table)
    read_joining(os.path.join(data_dir, "ArabicShaping.txt"), table)

    counts = {bit: sum(1 for v in table if v & (1 << bit)) for bit in range(7)}
    if counts != EXPECTED_COUNTS:
        fail("property bit counts %r; expected %r" % (counts, EXPECTED_COUNTS))

    blocks, index = [], []
    seen = {}
    for start in range(0, LIMIT, BLOCK):
        block = tuple(table[start : start + BLOCK])
        if block not in seen:
            seen[block] = len(blocks)
            blocks.append(block)
        index.append(seen[block])
    lines = [
        "// Written by tools/gen_text_properties.py from the Unicode Character Database; do not edit.",
        '#include "application/gui/text_layout.h"',
        "",
        "namespace tarrowen {",
        "",
        "namespace {",
        "",
        "const u16 block_index[%d] = {" % len(index),
    ]
    for i in range(0, len(index), 16):
        lines.append("    " + ", ".join(str(v) for v in index[i : i + 16]) + ",")
    lines.append("};")
    lines.append("const u8 blocks[%d][%d] = {" % (len(blocks), BLOCK))
    for block in blocks:
        lines.append("    {" + ",".join(str(v) for v in block) + "},")
    lines += [
        "};",
        "",
        "} // namespace",
        "",
        "u8 text_character_property(u32 code_point) {",
        "    if (code_point >= 0x%X) return 0;" % LIMIT,
        "    return blocks[block_index[code_point >> 8]][code_point & 255];",
        "}",
        "",
        "} // namespace tarrowen",
        "",
    ]
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    temporary = output + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
