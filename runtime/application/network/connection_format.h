#pragma once

#include "foundation/types.h"

namespace tarrowen {

struct BitReader;
struct BitWriter;

// The first byte of a connection section inside a datagram's payload. Session messages never start
// with these values, so a stream reader that meets one hands the section to the connection.
enum ConnectionSectionType : u8 {
    CONNECTION_SECTION_INVALID = 250,
    CONNECTION_SECTION_PING = 251,
    CONNECTION_SECTION_PONG = 252,
    CONNECTION_SECTION_NACK = 253,
    CONNECTION_SECTION_RESEND = 254,
    CONNECTION_SECTION_RESEND_BUFFER = 255,
};

namespace connection_format {

enum : u32 {
    MAX_DATAGRAM_SIZE = 1200,
    // Session id byte and the 56-bit header: the reliable part starts here.
    DATAGRAM_HEADER_SIZE = 8,
    SESSION_DATAGRAM_SIZE = 2,
    SESSION_REQUEST = 0,
    SESSION_REPLY = 1,
    // A pong of ours never takes more: type, two varints of at most 37 bits, two ids.
    MAX_PONG_SIZE = 15,
    RESEND_SECTION_SIZE = 5,
    RESEND_BUFFER_SECTION_HEADER = 5,
};

// The 56 bits after the session byte of a data datagram.
struct Header {
    u32 magic;         // 1 bit, always 0
    u32 packet_id;     // low 14 bits
    u32 ack;           // low 14 bits: the sender's next expected packet id
    u32 reliable_size; // 11 bits
    u32 time_stamp;    // the sender's 16-bit millisecond clock
};

// Writes the header as 7 bytes.
void write_header(u8 *out, const Header &header);
// Reads the header's fields in order; a short reader sets its error flag.
Header read_header(BitReader &reader);

// Variable-length u32: groups of a continuation bit and 7 value bits, lowest group first; at most
// five groups (37 bits), the fifth carrying the last 4 bits.
void write_varint(BitWriter &writer, u32 value);
u32 read_varint(BitReader &reader);

// Maps an n-bit id from the wire to the full 32-bit id nearest to `reference`.
u32 unwrap_id(u32 wire, u32 reference, u32 bits);

// A connection's own session id (2 to 255) from a 64-bit random seed.
u8 session_id_from_seed(u64 seed);

// Steps `reader`, positioned after the type byte, over one section. With `keep_payload` a resend
// buffer's data bytes are left unread, so that the caller can walk them as a stream. A fixed part
// that runs past the end sets the reader's error flag.
void skip_section(u32 type, BitReader &reader, bool keep_payload);

} // namespace connection_format
} // namespace tarrowen
