#pragma once

#include "foundation/types.h"

namespace tarrowen {

// Reads the blanks and literals of format directives over [text, text + end); nothing reads past
// the end. Each reader returns false on a malformed literal or one that overflows its target, with
// the position wherever it stopped.
struct DirectiveReader {
    const u8 *text;
    u32 position;
    u32 end;

    bool at_end() const { return position >= end; }
    // The next byte, or 0 at the end.
    u8 peek(u32 ahead = 0) const { return end - position > ahead ? text[position + ahead] : 0; }
    bool take(u8 c) {
        if (at_end() || text[position] != c) return false;
        ++position;
        return true;
    }

    // Bytes 1 to 32, "//" to the end of the line and "/*" to "*/".
    void skip_blanks();
    // A letter or "_", then letters, digits and "_": its first byte and length.
    bool identifier(const u8 *&name, u32 &length);
    // "true" or "false", not followed by an identifier byte.
    bool boolean(bool &value);
    // An optional sign, then decimal, "0x", "0o" or "0b" digits (a "_" may separate two), or a
    // character literal; as the magnitude in 64 bits and its sign.
    bool integer(u64 &magnitude, bool &negative);
    bool unsigned_integer(u32 &value);
    bool signed_integer(i32 &value);
    // Decimal digits with fraction and exponent, or a prefixed integer form that fits in 32 bits.
    bool real(float &value);

private:
    bool digits(u32 base, u64 &magnitude);
    bool character_literal(u64 &value);
    bool decimal_digits(char *out, u32 &length, u32 capacity);
};

} // namespace tarrowen
