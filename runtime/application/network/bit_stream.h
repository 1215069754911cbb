#pragma once

#include "foundation/types.h"

#include <cstring>

namespace tarrowen {

struct QuantizedRange;

// Reads a bit-packed session message from one received byte range: bit fields least significant
// bit first, multi-byte integers byte-aligned and big-endian. A read past the end sets the sticky
// error flag and yields 0; every later read fails as well.
struct BitReader {
    BitReader(const void *data, u32 size);

    // n <= 32; callers that skip wider runs pass more and get the low bits.
    u32 read_bits(u32 n) {
        // Fast path: everything needed is buffered, so at most four whole bytes are taken at once.
        if (!error && n <= 32) {
            if (n <= bits_left) {
                const u32 value = n == 0 ? 0 : u32(byte) & ((u32(1) << n) - 1);
                byte = u8(u32(byte) >> n);
                bits_left -= n;
                return value;
            }
            const u32 bytes = (n - bits_left + 7) >> 3;
            if (bytes <= remaining()) {
                // align() leaves the dropped bits in `byte`.
                u64 acc = u32(byte) & ((u32(1) << bits_left) - 1);
                for (u32 i = 0; i < bytes; ++i)
                    acc |= u64(current[i]) << (bits_left + 8 * i);
                current += bytes;
                bits_left += 8 * bytes - n;
                byte = u8(acc >> n);
                return u32(acc & ((u64(1) << n) - 1));
            }
        }
        return read_bits_slow(n);
    }
    u32 read_bits_slow(u32 n); // a bit at a time, up to the end of the data
    u64 read_bits64(u32 n);    // n <= 64
    float read_quantized_float(float min, float max, u32 bits);
    float read_quantized_float(const QuantizedRange &range);
    float read_pure_float(u32 bits, u32 exp_bits);
    void read_quaternion(float out[4], u32 bits);
    // The following read whole bytes at the current byte position; the unread bits of a partial
    // byte are dropped first.
    void read_u64(u64 *out) {
        align();
        if (error || remaining() < 8) return read_u64_failed(out);
        u64 v;
        memcpy(&v, current, 8);
        current += 8;
        *out = __builtin_bswap64(v);
    }
    void read_u64_failed(u64 *out);
    u32 read_u32();
    u16 read_u16();
    // Steps over n bytes; fewer left sets the error flag and moves nothing.
    void skip_bytes(u32 n);
    // Drops the remaining bits of the current byte.
    void align() { bits_left = 0; }

    u32 remaining() const { return length - u32(current - start); }
    bool failed() const { return error != 0; }
    // Whether n more bits can be read without an error: a run of fields read in one call then
    // gives the values and the position that reading them one by one gives.
    bool holds(u32 n) const { return !error && u64(bits_left) + 8 * u64(remaining()) >= n; }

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

    // The low n bits, n <= 32 (more writes zero bits above the 32).
    void write_bits(u32 value, u32 n) {
        // Fast path: the bytes completed by this call all fit, so at most four go out at once.
        if (n <= 32) {
            const u32 total = bit_count + n;
            const u32 bytes = total >> 3;
            if (bytes <= capacity - size()) {
                const u64 acc = pending | ((u64(value) & ((u64(1) << n) - 1)) << bit_count);
                for (u32 i = 0; i < bytes; ++i)
                    current[i] = u8(acc >> (8 * i));
                current += bytes;
                pending = u8(acc >> (8 * bytes));
                bit_count = total & 7;
                return;
            }
        }
        write_bits_slow(value, n);
    }
    void write_bits_slow(u32 value, u32 n); // a byte at a time, flagging bytes that do not fit
    void write_bits64(u64 value, u32 n);    // the low n bits, n <= 64
    // Pads the pending byte with 1-bits and stores it; nothing when no bit is pending.
    void flush();
    void write_quantized_float(float value, float min, float max, u32 bits);
    void write_quantized_float(float value, const QuantizedRange &range);
    void write_pure_float(float value, u32 bits, u32 exp_bits);
    void write_quaternion(const float q[4], u32 bits);
    // Whole bytes at the current byte position (callers flush first). Too little room sets the
    // error flag and writes nothing.
    void write_bytes(const void *data, u32 n);
    void write_u64(u64 value) {
        if (capacity - size() < 8) {
            error = 1;
            return;
        }
        const u64 v = __builtin_bswap64(value);
        memcpy(current, &v, 8);
        current += 8;
    }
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
// The n low bits set (all 32 for n >= 32).
inline u32 low_mask(u32 n) {
    return n >= 32 ? ~u32(0) : (u32(1) << n) - 1;
}

// Rounds a scaled value like a truncating cast of x + 0.5 would, but keeps it inside [0, max_raw]
// (NaN gives 0) so that a value outside the range cannot wrap into another one.
inline u32 clamp_to_raw(float x, u32 max_raw) {
    if (!(x >= 0.0f)) return 0;
    if (x >= float(max_raw)) return max_raw;
    const u32 raw = u32(x);
    return raw > max_raw ? max_raw : raw;
}
} // namespace bit_stream

// A quantised float's range, worked out once for every value of a field. Each value still takes
// the same operations in the same order, so the results keep their bits.
struct QuantizedRange {
    QuantizedRange(float min, float max, u32 bits)
        : min(min), span(max - min), max_raw(bit_stream::low_mask(bits)), steps(float(max_raw)), bits(bits) {}

    // (value - min) / (max - min) scaled to 2^bits - 1 and rounded, held inside [0, 2^bits - 1].
    u32 quantize(float value) const {
        return bit_stream::clamp_to_raw((value - min) / span * steps + 0.5f, max_raw);
    }
    float dequantize(u32 raw) const { return float(raw) / steps * span + min; }

    float min, span;
    u32 max_raw;
    float steps;
    u32 bits;
};

inline float BitReader::read_quantized_float(const QuantizedRange &range) {
    return range.dequantize(read_bits(range.bits));
}

inline void BitWriter::write_quantized_float(float value, const QuantizedRange &range) {
    write_bits(range.quantize(value), range.bits);
}

} // namespace tarrowen
