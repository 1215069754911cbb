/*
 * Implements the slower paths and the composite encodings of the bit-packed message format. The
 * float, quaternion and integer readers mirror their writers, so field order and widths must
 * change on both sides together. Bit fields share a partly used byte: whole-byte reads drop its
 * remainder, while whole-byte writes ignore it and need a flush first. Because errors stick, a
 * caller can process a run of fields and test failed() once at the end.
 */
#include "application/network/bit_stream.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace tarrowen {

using bit_stream::low_mask;

namespace {

float float_of_bits(u32 b) {
    return std::bit_cast<float>(b);
}
u32 bits_of_float(float f) {
    return std::bit_cast<u32>(f);
}

// The quaternion's components fall inside [-0.72, 0.72] once the largest is dropped.
constexpr float QUATERNION_OFFSET = 0.72f;
// 1 / 1.44, the inverse of the range below. The limit 0.72 lies just above 0.7071, the most that a
// component other than the largest can reach in a unit quaternion.
constexpr float QUATERNION_SCALE = 0.6944444f;
constexpr float QUATERNION_RANGE = 1.44f;

} // namespace

BitReader::BitReader(const void *data, u32 size)
    : start(static_cast<const u8 *>(data)), current(start), length(size), error(0), bits_left(0), byte(0) {}

// Takes what the current byte still holds, then goes on to the next one. With 3 bits left, a
// 12-bit read is pieced together from 3, 8 and 1 bits, each part placed above the earlier ones.
u32 BitReader::read_bits_slow(u32 n) {
    if (error) return 0;
    u32 value = 0, shift = 0;
    while (n) {
        if (bits_left == 0) {
            if (remaining() == 0) {
                // The bits gathered so far are discarded, and the position stays at the end of the
                // data.
                error = 1;
                return 0;
            }
            byte = *current++;
            bits_left = 8;
        }
        const u32 k = n < bits_left ? n : bits_left;
        value |= u32(byte & low_mask(k)) << shift;
        byte = u8(u32(byte) >> k);
        bits_left -= k;
        shift += k;
        n -= k;
    }
    return value;
}

u64 BitReader::read_bits64(u32 n) {
    if (n <= 32) return read_bits(n);
    const u64 low = read_bits(32);
    const u64 high = read_bits(n - 32);
    return error ? 0 : low | (high << 32); // a value cut off at the end yields 0, not its low half
}

float BitReader::read_quantized_float(float min, float max, u32 bits) {
    return read_quantized_float(QuantizedRange(min, max, bits));
}

// One sign bit, exp_bits of exponent, the rest mantissa, which must not exceed 23 bits. With 16
// bits and 5 for the exponent, 1.0 arrives as exponent 15 and mantissa 0, and 15 - 16 + 128
// restores the float exponent 127.
float BitReader::read_pure_float(u32 bits, u32 exp_bits) {
    const u32 m = bits - exp_bits - 1;
    const u32 sign = read_bits(1);
    const u32 e = read_bits(exp_bits);
    const u32 mantissa = read_bits(m);
    // All zero stands for zero with its sign. Without this case, 5 exponent bits would turn it
    // into 2^-15.
    if (e == 0 && mantissa == 0) return float_of_bits(sign << 31);
    const u32 biased = e - (u32(1) << (exp_bits - 1)) + 128;
    return float_of_bits((sign << 31) | ((biased & 0xFF) << 23) | ((mantissa << (23 - m)) & 0x7FFFFF));
}

// The index of the dropped component takes 2 bits and the other three share the rest equally: 32
// bits give 10 each, and 30 give 9 each with one bit never used. `bits` must be at least 5, or the
// division by the largest raw value is by zero.
void BitReader::read_quaternion(float out[4], u32 bits) {
    const u32 b = (bits - 2) / 3;
    u32 dropped, raw[3];
    if (2 + 3 * b <= 32 && holds(2 + 3 * b)) {
        // The four fields in one read: bits come least significant first.
        const u32 all = read_bits(2 + 3 * b);
        dropped = all & 3;
        for (u32 k = 0; k < 3; ++k)
            raw[k] = (all >> (2 + k * b)) & low_mask(b);
    } else {
        dropped = read_bits(2);
        for (u32 &r : raw)
            r = read_bits(b);
    }
    const float inverse = 1.0f / float(low_mask(b));
    float c[3];
    for (u32 k = 0; k < 3; ++k)
        c[k] = float(raw[k]) * inverse * QUATERNION_RANGE - QUATERNION_OFFSET;
    float rest = 1.0f - c[0] * c[0] - c[1] * c[1] - c[2] * c[2];
    // Rounding can push the sum of squares above 1, and the root of a negative number would be
    // NaN.
    rest = rest < 0.0f ? 0.0f : (rest > 1.0f ? 1.0f : rest);
    // `j` moves only past stored components: with 1 dropped, c[0] goes to out[0], c[1] to out[2]
    // and c[2] to out[3].
    for (u32 i = 0, j = 0; i < 4; ++i)
        out[i] = i == dropped ? std::sqrt(rest) : c[j++];
}

void BitReader::read_u64_failed(u64 *out) {
    error = 1;
    *out = 0;
}

u32 BitReader::read_u32() {
    align();
    // Too little data leaves the byte position where it is, but the partial byte has already been
    // dropped.
    if (error || remaining() < 4) {
        error = 1;
        return 0;
    }
    const u32 v = (u32(current[0]) << 24) | (u32(current[1]) << 16) | (u32(current[2]) << 8) | current[3];
    current += 4;
    return v;
}

u16 BitReader::read_u16() {
    align();
    if (error || remaining() < 2) {
        error = 1;
        return 0;
    }
    const u16 v = u16((u32(current[0]) << 8) | current[1]);
    current += 2;
    return v;
}

void BitReader::skip_bytes(u32 n) {
    align();
    if (error || remaining() < n) {
        error = 1;
        return;
    }
    current += n;
}

BitWriter::BitWriter(void *buffer, u32 size)
    : start(static_cast<u8 *>(buffer)), current(start), capacity(size), error(0), bit_count(0), pending(0) {}

// Tops up the pending byte in steps: with 5 bits pending, 12 more go in as 3, 8 and 1, and the
// last one stays pending.
void BitWriter::write_bits_slow(u32 value, u32 n) {
    while (n) {
        const u32 k = n < 8 - bit_count ? n : 8 - bit_count;
        pending = u8(pending | ((value & low_mask(k)) << bit_count));
        value = k >= 32 ? 0 : value >> k;
        bit_count += k;
        n -= k;
        if (bit_count == 8) {
            if (size() < capacity)
                *current++ = pending;
            else
                error = 1;
            // Cleared even when the byte did not fit, so the loop goes on and `current` never
            // passes the capacity.
            pending = 0;
            bit_count = 0;
        }
    }
}

void BitWriter::write_bits64(u64 value, u32 n) {
    if (n <= 32) return write_bits(u32(value), n);
    write_bits(u32(value), 32);
    write_bits(u32(value >> 32), n - 32);
}

// With 3 bits pending, five 1-bits complete the byte.
void BitWriter::flush() {
    if (bit_count == 0) return;
    write_bits(0xFF, 8 - bit_count);
}

void BitWriter::write_quantized_float(float value, float min, float max, u32 bits) {
    write_quantized_float(value, QuantizedRange(min, max, bits));
}

void BitWriter::write_pure_float(float value, u32 bits, u32 exp_bits) {
    const u32 m = bits - exp_bits - 1;
    const u32 b = bits_of_float(value);
    const u32 sign = b >> 31;
    // Moves the exponent from the float's bias to the narrower field: 1.0 with 5 exponent bits
    // gives 127 + 16 - 128 = 15.
    const i32 e = i32((b >> 23) & 0xFF) + (i32(1) << (exp_bits - 1)) - 128;
    const u32 max_e = low_mask(exp_bits);
    write_bits(sign, 1);
    // Zero and magnitudes too small for the field end here as a signed zero; with 5 exponent bits
    // that is anything below 2^-15.
    if (e < 0) {
        write_bits(0, exp_bits);
        write_bits(0, m);
    } else if (u32(e) > max_e) {
        // Too large for the exponent field: the largest magnitude the field can carry, not a
        // wrapped exponent that would read back as an unrelated value.
        write_bits(max_e, exp_bits);
        write_bits(low_mask(m), m);
    } else {
        write_bits(u32(e), exp_bits);
        // The low mantissa bits are cut off, not rounded.
        write_bits((b & 0x7FFFFF) >> (23 - m), m);
    }
}

void BitWriter::write_quaternion(const float q[4], u32 bits) {
    const u32 b = (bits - 2) / 3;
    u32 dropped = 0;
    // On equal magnitudes the lower index stays.
    for (u32 i = 1; i < 4; ++i)
        if (q[i] * q[i] > q[dropped] * q[dropped]) dropped = i;
    // q and -q are the same rotation. Flipping the signs makes the dropped component positive,
    // which lets the reader take the positive root.
    const float sign = q[dropped] < 0.0f ? -1.0f : 1.0f;
    const u32 max_raw = low_mask(b);
    u32 raw[3];
    for (u32 i = 0, j = 0; i < 4; ++i) {
        if (i == dropped) continue;
        const float c = q[i] * sign;
        // With 10 bits, 0.36 is stored as 767 and reads back as about 0.3597; values beyond 0.72
        // either way are held at 1023 or 0.
        raw[j++] = bit_stream::clamp_to_raw(
            (c + QUATERNION_OFFSET) * float(max_raw) * QUATERNION_SCALE + 0.5f, max_raw);
    }
    if (2 + 3 * b <= 32) {
        // One write of the same bits: each raw value fits its b bits.
        write_bits(dropped | raw[0] << 2 | raw[1] << (2 + b) | raw[2] << (2 + 2 * b), 2 + 3 * b);
        return;
    }
    write_bits(dropped, 2);
    for (u32 r : raw)
        write_bits(r, b);
}

// Pending bits are not stored first; left unflushed, they would come out after these bytes.
void BitWriter::write_bytes(const void *data, u32 n) {
    if (capacity - size() < n) {
        error = 1;
        return;
    }
    // With n at 0, `data` may be null, which memcpy does not allow.
    if (n) memcpy(current, data, n);
    current += n;
}

void BitWriter::write_u32(u32 value) {
    // Shifts give big-endian bytes on any host: 0x01020304 goes out as 1, 2, 3, 4.
    const u8 bytes[4] = {u8(value >> 24), u8(value >> 16), u8(value >> 8), u8(value)};
    write_bytes(bytes, 4);
}

void BitWriter::write_u16(u16 value) {
    const u8 bytes[2] = {u8(value >> 8), u8(value)};
    write_bytes(bytes, 2);
}

} // namespace tarrowen
