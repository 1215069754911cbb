/*
 * Converts between zero-terminated UTF-8 and 16-bit strings in two passes, one that sizes and one
 * that writes. The passes must agree on every length, because the writers take no buffer size and
 * check none. Both decoding passes step through the text with the same walk, which stops at the
 * terminator even inside a sequence.
 */
#include "foundation/utility/encoding.h"

namespace tarrowen::encoding {

namespace {

enum : u16 { REPLACEMENT = 0xFFFD };

u32 encoded_bytes(u16 unit) {
    // These limits must match the encoder's branches. 0x7F takes 1 byte, 0x80 takes 2 and 0x800
    // takes 3; a 16-bit unit cannot reach the 4-byte form.
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

bool is_lead(u8 b) {
    return b < 0x80 || (b & 0xE0) == 0xC0 || (b & 0xF0) == 0xE0 || (b & 0xF8) == 0xF0;
}

// Length of the sequence at p as the readers walk it: never past the terminator.
u32 walk_length(const char *p, bool &whole) {
    // For the bytes E2 82 00 the lead promises 3, but the walk returns 2 and clears the flag.
    // Following bytes are compared with zero only, not tested for being continuation bytes.
    u32 n = u32(utf8_codepoint_bytes(p));
    whole = is_lead(u8(*p));
    for (u32 i = 1; i < n; ++i) {
        if (p[i] == 0) {
            whole = false;
            return i;
        }
    }
    return n;
}

} // namespace

char *utf8_encode(i32 c, char *out) {
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    // No terminator is written here; the string version adds it after the last unit.
    return out;
}

u32 utf8_encoded_size(const u16 *text) {
    u32 n = 1;
    for (; *text; ++text)
        n += encoded_bytes(*text);
    return n;
}

void utf8_encode(const u16 *text, char *out) {
    for (; *text; ++text)
        out = utf8_encode(i32(*text), out);
    *out = 0;
}

i32 utf8_codepoint_bytes(const char *lead) {
    u8 b = u8(*lead);
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    // A length of 1, not 0, keeps the readers moving past a bad byte.
    return 1;
}

u32 utf8_decoded_size(const char *text) {
    u32 n = 1;
    bool whole;
    while (*text) {
        text += walk_length(text, whole);
        ++n;
    }
    return n;
}

void utf8_decode(const char *text, u16 *out) {
    // Indexed by sequence length; each mask keeps the code point bits of the lead byte.
    static const u8 payload_mask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    bool whole;
    while (*text) {
        u32 n = walk_length(text, whole);
        if (!whole) {
            *out++ = REPLACEMENT;
        } else {
            // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC, six bits for each following
            // byte.
            u32 c = u8(text[0]) & payload_mask[n];
            for (u32 i = 1; i < n; ++i)
                c = (c << 6) | (u8(text[i]) & 0x3F);
            *out++ = u16(c);
        }
        text += n;
    }
    *out = 0;
}

} // namespace tarrowen::encoding
