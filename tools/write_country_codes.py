#!/usr/bin/env python3
"""Writes the backend's country code table from Debian's iso-codes data (package iso-codes).

Run once when the list changes; the build reads only the written source, never the package:
    tools/write_country_codes.py > runtime/online/backend/models/country_codes.cpp
The codes are ordered by the countries' English short names, letters compared without their
accents (so the Åland Islands sort as Aland, second after Afghanistan).
"""
import json
import sys
import unicodedata

SOURCE = "/usr/share/iso-codes/json/iso_3166-1.json"
# Index -> code pairs the table must hold; a data change that moves them is caught here.
ANCHORS = {0: "AF", 1: "AX", 2: "AL", 3: "DZ", 248: "ZW"}


def folded(name):
    decomposed = unicodedata.normalize("NFKD", name)
    return "".join(c for c in decomposed if not unicodedata.combining(c)).casefold()


def main():
    with open(SOURCE, encoding="utf-8") as f:
        countries = json.load(f)["3166-1"]
    countries.sort(key=lambda c: (folded(c["name"]), c["alpha_2"]))
    codes = [c["alpha_2"] for c in countries]
    if len(codes) != 249 or len(set(codes)) != len(codes):
        sys.exit("write_country_codes: expected 249 distinct codes, found %d" % len(codes))
    for index, code in ANCHORS.items():
        if codes[index] != code:
            sys.exit("write_country_codes: index %d is %s, not %s" % (index, codes[index], code))
    out = sys.stdout
    out.write("// Written by tools/write_country_codes.py from iso-codes' ISO 3166-1 list; do not edit.\n")
    out.write('#include "online/backend/models/enumerations.h"\n\n')
    out.write("namespace PlayFab::ClientModels {\n\n")
    out.write("namespace {\nconst char *const COUNTRY_CODE_NAMES[] = {\n")
    for i in range(0, len(codes), 12):
        out.write("    " + " ".join('"%s",' % c for c in codes[i:i + 12]) + "\n")
    out.write("};\n} // namespace\n\n")
    out.write("const EnumTable COUNTRY_CODE = {COUNTRY_CODE_NAMES, %d};\n\n" % len(codes))
    out.write("} // namespace PlayFab::ClientModels\n")


if __name__ == "__main__":
    main()
