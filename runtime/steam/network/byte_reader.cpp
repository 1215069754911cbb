/*
 * Decodes big-endian fields from a byte buffer by moving one cursor, with the bounds check kept in
 * `read` and `take`.
 */
#include "steam/network/byte_reader.h"

#include <cstring>

namespace tarrowen {

void ByteReader::read(void *destination, u32 n) {
    // Comparing n with the bytes left, rather than adding it to the cursor, cannot overflow for a
    // huge n.
    if (error || n > size - u32(cursor - start)) {
        error = 1;
        return;
    }
    if (n) memcpy(destination, cursor, n);
    cursor += n;
}

const u8 *ByteReader::take(u32 n) {
    if (error || n > size - u32(cursor - start)) {
        error = 1;
        return nullptr;
    }
    const u8 *at = cursor;
    cursor += n;
    return at;
}

u8 ByteReader::read_u8() {
    u8 b = 0;
    read(&b, 1);
    return b;
}

u16 ByteReader::read_u16_be() {
    // Zeroed first, so a failed read yields 0.
    u8 b[2] = {};
    read(b, 2);
    return u16(b[0] << 8 | b[1]);
}

u32 ByteReader::read_u32_be() {
    u8 b[4] = {};
    read(b, 4);
    return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
}

u64 ByteReader::read_u64_be() {
    // A statement of its own fixes the order: the high half comes first.
    const u64 high = read_u32_be();
    return high << 32 | read_u32_be();
}

} // namespace tarrowen
