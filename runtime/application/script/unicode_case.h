#pragma once

#include "foundation/types.h"

namespace tarrowen {

struct UnicodeCasePair {
    u32 from, to;
};

// Simple one-to-one case mappings, sorted by `from`. They hold the characters of Unicode 6.3 only,
// so that scripts see the same case changes whatever Unicode data the build machine has.
struct UnicodeCaseTable {
    const UnicodeCasePair *pairs;
    u32 count;
};

// Written at build time by tools/gen_unicode_case_tables.py.
extern const UnicodeCaseTable unicode_upper_case;
extern const UnicodeCaseTable unicode_lower_case;

// The code point the table maps c to, or c itself when it has no mapping.
u32 unicode_map_case(const UnicodeCaseTable &table, u32 c);

} // namespace tarrowen
