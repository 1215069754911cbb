#pragma once

#include "foundation/types.h"

// Conversions between the engine's UTF-8 text and the 16-bit strings of system interfaces. Every
// 16-bit unit is taken as one code point and every code point is stored in one unit: no surrogate
// pairs are made or joined. Callers size output buffers with the matching size function.
namespace tarrowen::encoding {

// Writes c as 1 to 4 bytes and returns the position behind them; a code point of 0x110000 or more
// writes nothing. Values below 0x80, negative ones included, write their low byte.
char *utf8_encode(i32 c, char *out);

// Bytes of the UTF-8 form of a zero-terminated 16-bit string, terminator included.
u32 utf8_encoded_size(const u16 *text);
void utf8_encode(const u16 *text, char *out);

// Length of the sequence a lead byte starts; a byte that cannot start one counts as 1.
i32 utf8_codepoint_bytes(const char *lead);

// 16-bit units needed for a zero-terminated UTF-8 string, terminator included.
u32 utf8_decoded_size(const char *text);
// One unit per sequence (the low 16 bits of its code point) and a terminator. A byte that cannot
// start a sequence, and a sequence the terminator cuts short, store U+FFFD.
void utf8_decode(const char *text, u16 *out);

} // namespace tarrowen::encoding
