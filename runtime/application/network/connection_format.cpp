#include "application/network/connection_format.h"

#include "application/network/bit_stream.h"

namespace tarrowen::connection_format {

void write_header(u8 *out, const Header &h) {
    const u64 bits = u64(h.magic & 1) | u64(h.packet_id & 0x3FFF) << 1 | u64(h.ack & 0x3FFF) << 15 |
                     u64(h.reliable_size & 0x7FF) << 29 | u64(h.time_stamp & 0xFFFF) << 40;
    for (u32 i = 0; i < 7; ++i)
        out[i] = u8(bits >> (8 * i));
}

Header read_header(BitReader &reader) {
    // A datagram's reader stands at a byte boundary: the seven bytes are taken at once, as
    // `write_header` puts them, and the reader ends where reading field by field leaves it.
    if (reader.bits_left == 0 && reader.holds(56)) {
        u64 bits = 0;
        for (u32 i = 0; i < 7; ++i)
            bits |= u64(reader.current[i]) << (8 * i);
        reader.current += 7;
        return {u32(bits & 1), u32(bits >> 1) & 0x3FFF, u32(bits >> 15) & 0x3FFF, u32(bits >> 29) & 0x7FF,
                u32(bits >> 40) & 0xFFFF};
    }
    Header h;
    h.magic = reader.read_bits(1);
    h.packet_id = reader.read_bits(14);
    h.ack = reader.read_bits(14);
    h.reliable_size = reader.read_bits(11);
    h.time_stamp = reader.read_bits(16);
    return h;
}

void write_varint(BitWriter &writer, u32 value) {
    for (u32 left = 32;;) {
        const u32 n = left < 7 ? left : 7;
        const u32 group = value & ((1u << n) - 1);
        value = n < 32 ? value >> n : 0;
        left -= n;
        const u32 more = value != 0 && left > 0 ? 1 : 0;
        writer.write_bits(more, 1);
        writer.write_bits(group, n);
        if (!more) return;
    }
}

u32 read_varint(BitReader &reader) {
    u32 value = 0;
    for (u32 shift = 0; shift < 32; shift += 7) {
        const u32 more = reader.read_bits(1);
        const u32 n = 32 - shift < 7 ? 32 - shift : 7;
        value |= reader.read_bits(n) << shift;
        if (!more) break;
    }
    return value;
}

u32 unwrap_id(u32 wire, u32 reference, u32 bits) {
    const i64 span = i64(1) << bits;
    i64 d = i64(wire & u32(span - 1)) - i64(reference & u32(span - 1));
    if (d < -span / 2) d += span;
    if (d > span / 2) d -= span;
    return reference + u32(i32(d));
}

u8 session_id_from_seed(u64 seed) {
    const u32 r = (u32(seed) ^ u32(seed >> 32)) * 1664525u + 1013904223u;
    return u8((u64(r) * 254) >> 32) + 2;
}

void skip_section(u32 type, BitReader &reader, bool keep_payload) {
    switch (type) {
    case CONNECTION_SECTION_PING:
    case CONNECTION_SECTION_NACK:
        reader.skip_bytes(2);
        break;
    case CONNECTION_SECTION_RESEND:
        reader.skip_bytes(4);
        break;
    case CONNECTION_SECTION_PONG:
        read_varint(reader);
        read_varint(reader);
        reader.align();
        reader.skip_bytes(4);
        break;
    case CONNECTION_SECTION_RESEND_BUFFER: {
        reader.read_u16();
        const u32 size = reader.read_u16();
        if (!keep_payload && !reader.failed()) reader.skip_bytes(size);
        break;
    }
    default:
        break;
    }
}

} // namespace tarrowen::connection_format
