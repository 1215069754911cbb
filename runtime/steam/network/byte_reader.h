#pragma once

#include "foundation/types.h"

namespace tarrowen {

// Reads fixed-size fields out of a received message. The first read past the end sets `error`;
// from then on nothing is copied and destinations keep what they held.
struct ByteReader {
    ByteReader(const u8 *bytes, u32 size) : start(bytes), cursor(bytes), size(size), error(0) {}

    void read(void *destination, u32 n);
    // The next n bytes in place, or null (and `error`) when fewer remain.
    const u8 *take(u32 n);
    u8 read_u8();
    u16 read_u16_be();
    u32 read_u32_be();
    u64 read_u64_be();
    u32 remaining() const { return error ? 0 : size - u32(cursor - start); }

    const u8 *start;
    const u8 *cursor;
    u32 size;
    u8 error;
};

} // namespace tarrowen
