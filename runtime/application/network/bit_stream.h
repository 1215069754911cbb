#pragma once

#include "foundation/types.h"

namespace tarrowen {

// Reads a bit-packed session message from one received byte range: bit fields least significant
// bit first, multi-byte integers byte-aligned and big-endian. A read past the end sets the sticky
// error flag and yields 0; every later read fails as well.
struct BitReader {
    BitReader(const void *data, u32 size);

    u32 read_bits(u32 n);   // n <= 32
    u64 read_bits64(u32 n); // n <= 64
    float read_quantized_float(float min, float max, u32 bits);
    float read_pure_float(u32 bits, u32 exp_bits);
    void read_quaternion(float out[4], u32 bits);
    // The following read whole bytes at the current byte position; the unread bits of a partial
    // byte are dropped first.
    void read_u64(u64 *out);
    u32 read_u32();
    u16 read_u16();
    // Steps over n bytes; fewer left sets the error flag and moves nothing.
    void skip_bytes(u32 n);
    // Drops the remaining bits of the current byte.
    void align() { bits_left = 0; }

    u32 remaining() const { return length - u32(current - start); }
    bool failed() const { return error != 0; }

    const u8 *start;
    const u8 *current;
    u32 length;
    u32 error;
    u32 bits_left; // unread bits of `byte`, 0 to 8
    u8 byte;       // the current byte, shifted so that its next unread bit is bit 0
};

// Writes a bit-packed session message into one caller-owned buffer. A byte that does not fit is not
// written and sets the sticky error flag.
struct BitWriter {
    BitWriter(void *buffer, u32 capacity);

    void write_bits(u32 value, u32 n);   // the low n bits, n <= 32
    void write_bits64(u64 value, u32 n); // the low n bits, n <= 64
    // Pads the pending byte with 1-bits and stores it; nothing when no bit is pending.
    void flush();
    void write_quantized_float(float value, float min, float max, u32 bits);
    void write_pure_float(float value, u32 bits, u32 exp_bits);
    void write_quaternion(const float q[4], u32 bits);
    // Whole bytes at the current byte position (callers flush first). Too little room sets the
    // error flag and writes nothing.
    void write_bytes(const void *data, u32 n);
    void write_u64(u64 value);
    void write_u32(u32 value);
    void write_u16(u16 value);

    u32 size() const { return u32(current - start); }
    bool failed() const { return error != 0; }

    u8 *start;
    u8 *current;
    u32 capacity;
    u32 error;
    u32 bit_count; // bits already placed in `pending`, 0 to 7
    u8 pending;
};

namespace bit_stream {
// Raw value of a quantised float: (value - min) / (max - min) scaled to 2^bits - 1 and rounded,
// held inside [0, 2^bits - 1] so that out-of-range values cannot wrap.
u32 quantize(float value, float min, float max, u32 bits);
float dequantize(u32 raw, float min, float max, u32 bits);
} // namespace bit_stream

} // namespace tarrowen
