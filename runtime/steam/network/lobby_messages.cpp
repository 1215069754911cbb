/*
 * Recognises and builds lobby messages: a marker and type byte, fixed-size names, and fields
 * packed bit by bit.
 */
#include "steam/network/lobby_messages.h"

#include <cstring>

namespace tarrowen::lobby_messages {

namespace {
const u8 MARKER[MARKER_SIZE] = {0x7F, 0xFF, 0xFF, 0xFF};
}

bool is_lobby_message(const u8 *bytes, u32 size) {
    return size >= MARKER_SIZE && memcmp(bytes, MARKER, MARKER_SIZE) == 0;
}

u32 write_header(u8 *buffer, Type type) {
    memcpy(buffer, MARKER, MARKER_SIZE);
    buffer[MARKER_SIZE] = type;
    return HEADER_SIZE;
}

u32 copy_name(char (&field)[NAME_FIELD_SIZE], const char *name) {
    strncpy(field, name, NAME_FIELD_SIZE);
    // From the last byte back over continuation bytes; the byte where the walk stops goes too.
    u32 i = NAME_FIELD_SIZE - 1;
    // strncpy fills a short name's field with zeros, so the walk then stops at once.
    while (i > 0 && (u8(field[i]) & 0xC0) == 0x80)
        field[i--] = 0;
    field[i] = 0;
    return u32(strlen(field));
}

void PackedBitWriter::write(u64 value, u32 count) {
    if (overflow || bits + count > capacity * 8) {
        overflow = 1;
        return;
    }
    for (u32 i = 0; i < count; ++i, ++bits) {
        u8 &byte = buffer[bits >> 3];
        const u32 shift = bits & 7;
        // Clearing each byte on its first bit means the buffer may start out uninitialised.
        if (shift == 0) byte = 0;
        byte = u8(byte | ((value >> i) & 1) << shift);
    }
}

u32 PackedBitWriter::finish() {
    const u32 shift = bits & 7;
    // After 11 bits, shift is 3: the second byte gets 0xF8 added and the size is 2.
    if (shift) buffer[bits >> 3] |= u8(0xFF << shift);
    return (bits + 7) / 8;
}

} // namespace tarrowen::lobby_messages
