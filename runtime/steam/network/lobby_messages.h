#pragma once

#include "application/network/transport.h"

namespace tarrowen::lobby_messages {

// Every message between the client and a dedicated server: the marker, then a type byte.
enum : u32 { MARKER_SIZE = 4, HEADER_SIZE = 5, NAME_FIELD_SIZE = 32, LARGE_BUFFER = 1200, SMALL_BUFFER = 40 };
// The response may be as long as its length byte allows.
enum : u32 { CHALLENGE_RESPONSE_BUFFER = HEADER_SIZE + 1 + 255 };
enum : u32 { MAX_RESERVE_PEERS = 63 }; // the 6-bit count field

enum Type : u8 {
    RESERVE = 0,
    RESERVATION_ACCEPTED = 1,
    JOIN = 2,
    JOIN_ACCEPTED = 3,
    JOIN_REJECTED = 4,
    SERVER_FULL = 5,
    CHALLENGE = 6,
    CHALLENGE_RESPONSE = 7,
    SERVER_PEERS = 8,
    LEAVE = 9,
};

bool is_lobby_message(const u8 *bytes, u32 size);

// A persona name in its 32-byte field: at most 31 bytes, never ending inside a UTF-8 sequence (a
// sequence that reaches the last byte of the field is dropped whole). Returns the length.
u32 copy_name(char (&field)[NAME_FIELD_SIZE], const char *name);

// Fields written least significant bit first, each where the previous one ended. A write past
// the end sets `overflow` and writes nothing.
struct PackedBitWriter {
    PackedBitWriter(u8 *buffer, u32 capacity) : buffer(buffer), capacity(capacity), bits(0), overflow(0) {}
    void write(u64 value, u32 count);
    // Sets the unused high bits of the last byte; the message's size in bytes.
    u32 finish();

    u8 *buffer;
    u32 capacity;
    u32 bits;
    u8 overflow;
};

// Header with the type; returns HEADER_SIZE.
u32 write_header(u8 *buffer, Type type);

} // namespace tarrowen::lobby_messages
