/*
 * Hashes a container from byte 20 onward with MD5 rounds and a padding layout of its own.
 * `checksum` runs `compress` over each whole 64-byte block, then builds one or two closing blocks
 * from the remaining bytes. The four state words carry the result from block to block, so blocks
 * must go in order, and they are handed out with no further mixing.
 */
#include "dxbc/dxbc_checksum.h"

#include <cstring>

namespace tarrowen::dxbc {

namespace {

constexpr u32 SHIFTS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32), the MD5 round constants.
constexpr u32 SINES[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

u32 rotate_left(u32 x, u32 n) {
    return (x << n) | (x >> (32 - n));
}

void compress(u32 state[4], const u8 block[64]) {
    u32 m[16];
    // Words are put together byte by byte, so the data needs no alignment and the result doesn't
    // depend on the host's byte order.
    for (u32 i = 0; i < 16; ++i)
        m[i] = u32(block[i * 4]) | u32(block[i * 4 + 1]) << 8 | u32(block[i * 4 + 2]) << 16 |
               u32(block[i * 4 + 3]) << 24;
    u32 a = state[0], b = state[1], c = state[2], d = state[3];
    for (u32 i = 0; i < 64; ++i) {
        u32 f, g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each group of 16 steps visits all 16 words in a different order: this one starts at
            // word 1 (81 % 16), the third at 5, the last at 0.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const u32 next = b + rotate_left(a + f + SINES[i] + m[g], SHIFTS[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void put_u32(u8 *p, u32 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    p[2] = u8(v >> 16);
    p[3] = u8(v >> 24);
}

} // namespace

void checksum(const u8 *container, size_t size, u32 out[4]) {
    u32 state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const u8 *data = container + 20;
    // The magic and the checksum field lie before byte 20, so stamping a checksum doesn't change
    // the bytes it covers.
    const size_t length = size > 20 ? size - 20 : 0;
    const u32 bits = u32(length * 8);
    // `bits` is a multiple of 8, so the shifted value is even and the OR adds one: 44 bytes give
    // 352 bits and 88 | 1 = 89.
    const u32 tail_word = (bits >> 2) | 1;

    size_t full = length / 64;
    for (size_t i = 0; i < full; ++i)
        compress(state, data + i * 64);
    const u8 *rest = data + full * 64;
    const size_t left = length % 64;

    u8 block[64];
    // A one-block ending needs 4 bytes of count, the rest, the 0x80 marker and 4 bytes of tail
    // word, which leaves room for 55 bytes. With 55 the marker lands at byte 59, right before the
    // tail; 56 or more need a second block.
    if (left >= 56) {
        // The rest and the padding fill one block; the counts get a block of their own.
        memset(block, 0, sizeof(block));
        memcpy(block, rest, left);
        block[left] = 0x80;
        compress(state, block);
        memset(block, 0, sizeof(block));
        put_u32(block, bits);
        put_u32(block + 60, tail_word);
        compress(state, block);
    } else {
        memset(block, 0, sizeof(block));
        put_u32(block, bits);
        if (left) memcpy(block + 4, rest, left);
        block[4 + left] = 0x80;
        put_u32(block + 60, tail_word);
        compress(state, block);
    }
    for (u32 i = 0; i < 4; ++i)
        out[i] = state[i];
}

} // namespace tarrowen::dxbc
