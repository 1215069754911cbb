#include "application/network/bit_stream.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

using namespace tarrowen;

namespace {

TEST(BitStreamTest, BitsGoLeastSignificantFirstAndPadWithOnes) {
    u8 buffer[16] = {};
    BitWriter w(buffer, sizeof(buffer));
    w.write_bits(0b101, 3);
    w.flush();
    EXPECT_EQ(w.size(), 1u);
    EXPECT_EQ(buffer[0], 0xFD);
    w.flush(); // nothing pending: no byte
    EXPECT_EQ(w.size(), 1u);

    // A u64 after 3 bits starts on the next byte, most significant byte first.
    BitWriter w2(buffer, sizeof(buffer));
    w2.write_bits(0b010, 3);
    w2.flush();
    w2.write_u64(0x0102030405060708ull);
    ASSERT_EQ(w2.size(), 9u);
    const u8 expected[9] = {0xFA, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(memcmp(buffer, expected, 9), 0);

    BitReader r(buffer, 9);
    EXPECT_EQ(r.read_bits(3), 0b010u);
    u64 v;
    r.read_u64(&v);
    EXPECT_EQ(v, 0x0102030405060708ull);
    EXPECT_FALSE(r.failed());
}

TEST(BitStreamTest, MixedWidthsRoundTrip) {
    u8 buffer[64];
    BitWriter w(buffer, sizeof(buffer));
    const struct {
        u64 value;
        u32 bits;
    } fields[] = {{1, 1}, {0x1234, 13},          {0xFFFFFFFFu, 32},
                  {0, 7}, {0x1FFFFFFFFFull, 37}, {0xABCDEF0123456789ull, 64}};
    for (auto f : fields)
        w.write_bits64(f.value, f.bits);
    w.flush();
    w.write_u16(0xBEEF);
    w.write_u32(0xCAFEF00D);
    BitReader r(buffer, w.size());
    for (auto f : fields)
        EXPECT_EQ(r.read_bits64(f.bits), f.value & (f.bits == 64 ? ~0ull : (1ull << f.bits) - 1)) << f.bits;
    EXPECT_EQ(r.read_u16(), 0xBEEF);
    EXPECT_EQ(r.read_u32(), 0xCAFEF00Du);
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(r.remaining(), 0u);
}

// Bits go in and out several bytes at a time while the buffer has room; against a model that moves
// one bit at a time, the bytes, sizes, error flags and values read back must be the same, also when
// the buffer runs out inside a value.
TEST(BitStreamTest, WholeByteStepsMatchABitAtATimeModel) {
    std::mt19937 random(9);
    for (u32 capacity : {0u, 1u, 5u, 8u, 9u, 13u, 40u, 64u, 170u}) {
        for (int round = 0; round < 40; ++round) {
            u8 buffer[256], model[256];
            BitWriter w(buffer, capacity);
            u32 model_size = 0, model_bits = 0;
            u8 pending = 0;
            bool model_error = false;
            auto put_bit = [&](u32 bit) {
                pending = u8(pending | (bit << model_bits));
                if (++model_bits < 8) return;
                if (model_size < capacity) {
                    model[model_size++] = pending;
                } else {
                    model_error = true;
                }
                pending = 0;
                model_bits = 0;
            };
            // Up to 64 bits a field (field masks of objects with more than 32 fields go out whole);
            // some fields are followed by a flush, whose 1-bits the reader drops with align().
            struct Field {
                u64 value;
                u32 n;
                bool aligned;
            };
            std::vector<Field> fields;
            for (int f = 0; f < 20; ++f) {
                const u32 n = random() % 65;
                const u64 value = (u64(random()) << 32) | random();
                const bool aligned = random() % 4 == 0;
                fields.push_back({n == 64 ? value : value & ((u64(1) << n) - 1), n, aligned});
                w.write_bits64(value, n);
                for (u32 b = 0; b < n; ++b)
                    put_bit(u32(value >> b) & 1);
                if (aligned) {
                    w.flush();
                    while (model_bits)
                        put_bit(1);
                }
            }
            w.flush();
            while (model_bits)
                put_bit(1);
            ASSERT_EQ(w.size(), model_size) << capacity;
            ASSERT_EQ(w.failed(), model_error) << capacity;
            ASSERT_EQ(memcmp(buffer, model, model_size), 0) << capacity;

            BitReader r(buffer, w.size());
            u32 bits_read = 0;
            for (const Field &f : fields) {
                const u64 got = r.read_bits64(f.n);
                bits_read += f.n;
                const bool inside = bits_read <= 8 * model_size;
                ASSERT_EQ(got, inside ? f.value : 0u) << capacity << " " << bits_read;
                ASSERT_EQ(r.failed(), !inside);
                if (f.aligned) {
                    r.align();
                    bits_read = (bits_read + 7) & ~7u;
                }
            }
        }
    }
}

TEST(BitStreamTest, OverflowAndReadsPastTheEndAreSticky) {
    u8 buffer[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    BitWriter w(buffer, 2);
    w.write_bits(0x3FFFF, 18); // two bytes stored, the third does not fit
    w.flush();
    EXPECT_TRUE(w.failed());
    EXPECT_EQ(w.size(), 2u);
    EXPECT_EQ(buffer[2], 0xCC);
    BitWriter bytes(buffer, 4);
    bytes.write_u32(1);
    bytes.write_u16(2); // no room: nothing written
    EXPECT_TRUE(bytes.failed());
    EXPECT_EQ(bytes.size(), 4u);

    const u8 data[3] = {1, 2, 3};
    BitReader r(data, 3);
    u64 v;
    r.read_u64(&v);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.remaining(), 3u);  // the short read consumed nothing
    EXPECT_EQ(r.read_bits(8), 0u); // sticky even though bytes remain
    BitReader s(data, 1);
    s.read_bits(8);
    EXPECT_FALSE(s.failed());
    s.read_bits(1);
    EXPECT_TRUE(s.failed());
    BitReader t(data, 3);
    t.skip_bytes(4);
    EXPECT_TRUE(t.failed());
}

float read_back_float(float value, float min, float max, u32 bits, u32 *raw) {
    u8 buffer[8];
    BitWriter w(buffer, sizeof(buffer));
    w.write_quantized_float(value, min, max, bits);
    w.flush();
    BitReader r(buffer, w.size());
    *raw = BitReader(buffer, w.size()).read_bits(bits);
    return r.read_quantized_float(min, max, bits);
}

TEST(BitStreamTest, QuantizedFloatsRoundHalfUpAndClampOutOfRange) {
    u32 raw;
    EXPECT_EQ(read_back_float(0.5f, 0, 1, 8, &raw), 128.0f / 255.0f);
    EXPECT_EQ(raw, 128u);
    // Outside the range the raw value saturates instead of wrapping around.
    read_back_float(2.0f, 0, 1, 8, &raw);
    EXPECT_EQ(raw, 255u);
    read_back_float(-1.0f, 0, 1, 8, &raw);
    EXPECT_EQ(raw, 0u);
    read_back_float(NAN, 0, 1, 8, &raw);
    EXPECT_EQ(raw, 0u);
    read_back_float(1.0f, -1, 1, 31, &raw);
    EXPECT_EQ(raw, 0x7FFFFFFFu);
}

u32 float_bits(float f) {
    u32 b;
    memcpy(&b, &f, 4);
    return b;
}

TEST(BitStreamTest, PureFloatsKeepSignExponentAndTopMantissa) {
    struct Case {
        float value;
        u32 bits, exp_bits;
        u32 wire_exponent;
        float read_back;
    } cases[] = {
        {1.0f, 12, 4, 7, 1.0f},
        {-1.5f, 12, 4, 7, -1.5f},
        {1.0f / 256.0f, 12, 4, 0, 0.0f},   // E 119: below the field, a zero
        {-1.0f / 256.0f, 12, 4, 0, -0.0f}, // of the same sign
        {-0.0f, 12, 4, 0, -0.0f},
        {3.0f, 32, 8, 128, 3.0f},             // 8 exponent bits: e is E
        {1.0f + 1.0f / 1024, 12, 4, 7, 1.0f}, // 7 mantissa bits keep only the top of M
        // E 135 needs e 15, the largest of 4 bits; E 136 saturates to all ones, sign kept.
        {256.0f, 12, 4, 15, 256.0f},
        {-512.0f, 12, 4, 15, -510.0f},
    };
    for (const Case &c : cases) {
        u8 buffer[8];
        BitWriter w(buffer, sizeof(buffer));
        w.write_pure_float(c.value, c.bits, c.exp_bits);
        w.flush();
        BitReader peek(buffer, w.size());
        peek.read_bits(1);
        EXPECT_EQ(peek.read_bits(c.exp_bits), c.wire_exponent) << c.value;
        BitReader r(buffer, w.size());
        const float back = r.read_pure_float(c.bits, c.exp_bits);
        EXPECT_EQ(float_bits(back), float_bits(c.read_back)) << c.value << " read back " << back;
    }
}

TEST(BitStreamTest, QuaternionsDropTheLargestComponent) {
    struct Case {
        float q[4];
        u32 dropped;
    } cases[] = {
        {{0, 0, 0, 1}, 3},
        {{0, 0, 0, -1}, 3},
        {{0.5f, 0.5f, 0.5f, 0.5f}, 0}, // equal squares: the lower index
        {{0.1f, -0.9f, 0.3f, std::sqrt(1 - 0.01f - 0.81f - 0.09f)}, 1},
    };
    for (const Case &c : cases) {
        u8 buffer[16];
        BitWriter w(buffer, sizeof(buffer));
        w.write_quaternion(c.q, 32);
        w.flush();
        ASSERT_EQ(w.size(), 4u);
        BitReader peek(buffer, 4);
        EXPECT_EQ(peek.read_bits(2), c.dropped);
        BitReader r(buffer, 4);
        float out[4];
        r.read_quaternion(out, 32);
        // q and -q are one rotation: compare with the sign of the dropped component made positive.
        const float s = c.q[c.dropped] < 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], s * c.q[i], 2e-3f) << i;
    }
    // The identity's three components go as raw 512 and come back as 0.000704.
    const float identity[4] = {0, 0, 0, 1};
    u8 buffer[4];
    BitWriter w(buffer, 4);
    w.write_quaternion(identity, 32);
    BitReader r(buffer, 4);
    EXPECT_EQ(r.read_bits(2), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.read_bits(10), 512u);
    BitReader back(buffer, 4);
    float out[4];
    back.read_quaternion(out, 32);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], 512.0f * (1.0f / 1023.0f) * 1.44f - 0.72f);
    EXPECT_NEAR(out[0], 0.000704f, 1e-6f);
    EXPECT_NEAR(out[3], 1.0f, 1e-6f);
}

} // namespace
