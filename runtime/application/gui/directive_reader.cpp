/*
 * Reads values from a bounded text through one shared cursor, `position`, which the readers move
 * past what they take. A failed read may leave the cursor inside the token, so a caller that wants
 * to try another form has to save and restore it. The number readers skip blanks only after a
 * sign; elsewhere the caller calls skip_blanks itself. Both 32-bit integer readers narrow what
 * integer() returns as sign and magnitude, and real() uses it too for character and prefixed
 * literals.
 */
#include "application/gui/directive_reader.h"

#include <cmath>
#include <cstdlib>

namespace tarrowen {

namespace {

bool identifier_start(u8 c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool identifier_byte(u8 c) {
    return identifier_start(c) || (c >= '0' && c <= '9');
}
// The digit's value, or 16 when it is none.
u32 digit_value(u8 c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 16;
}
u32 prefixed_base(u8 c) {
    if (c == 'x' || c == 'X') return 16;
    if (c == 'o' || c == 'O') return 8;
    if (c == 'b' || c == 'B') return 2;
    return 0;
}
// A character literal's escapes, or -1.
int escaped_byte(u8 c) {
    switch (c) {
    case '"':
    case '\'':
    case '?':
    case '\\':
        return c;
    case 'a':
        return 7;
    case 'b':
        return 8;
    case 'f':
        return 12;
    case 'n':
        return 10;
    case 'r':
        return 13;
    case 't':
        return 9;
    case 'v':
        return 11;
    default:
        return -1;
    }
}

} // namespace

void DirectiveReader::skip_blanks() {
    while (!at_end()) {
        const u8 c = text[position];
        // Every byte from 1 to 32 is a blank, but 0 is not and ends the skipping.
        if (c >= 1 && c <= 32) {
            ++position;
        } else if (c == '/' && peek(1) == '/') {
            position += 2;
            while (!at_end() && text[position] != '\n')
                ++position;
        } else if (c == '/' && peek(1) == '*') {
            // Both bytes are passed first, so the opener's star cannot also close the comment.
            position += 2;
            while (!at_end() && !(text[position] == '*' && peek(1) == '/'))
                ++position;
            // An unclosed comment runs to the end of the text.
            position = at_end() ? end : position + 2;
        } else {
            return;
        }
    }
}

bool DirectiveReader::identifier(const u8 *&name, u32 &length) {
    if (!identifier_start(peek())) return false;
    const u32 start = position;
    while (!at_end() && identifier_byte(text[position]))
        ++position;
    // Points into the text, without a terminator.
    name = text + start;
    length = position - start;
    return true;
}

bool DirectiveReader::boolean(bool &value) {
    const u8 *name;
    u32 length;
    if (!identifier(name, length)) return false;
    // The whole word is compared, so `trues` fails; the word has been consumed by then.
    if (length == 4 && name[0] == 't' && name[1] == 'r' && name[2] == 'u' && name[3] == 'e') {
        value = true;
        return true;
    }
    if (length == 5 && name[0] == 'f' && name[1] == 'a' && name[2] == 'l' && name[3] == 's' &&
        name[4] == 'e') {
        value = false;
        return true;
    }
    return false;
}

bool DirectiveReader::digits(u32 base, u64 &magnitude) {
    magnitude = 0;
    u32 count = 0;
    for (;;) {
        const u32 d = digit_value(peek());
        // The non-digit value 16 is not below any base used here, so one test stops at a foreign
        // byte and at a digit too large for the base: 0o18 gives 1 and leaves the 8 unread.
        if (d >= base) break;
        // Tests before multiplying, so nothing wraps: after 1844674407370955161 in base 10 a 5
        // still fits, giving the largest u64, and a 6 is refused.
        if (magnitude > (~u64(0) - d) / base) return false;
        magnitude = magnitude * base + d;
        ++position;
        ++count;
        if (peek() == '_') {
            if (digit_value(peek(1)) >= base) return false; // a "_" only ever separates two digits
            ++position;
        }
    }
    // A prefix with nothing after it, such as a bare 0x, fails here.
    return count > 0;
}

bool DirectiveReader::character_literal(u64 &value) {
    ++position; // the opening quote
    value = 0;
    for (;;) {
        if (at_end()) return false;
        const u8 c = text[position++];
        // The bytes build a number with the first one highest: 'AB' is 65 * 256 + 66 = 16706, and
        // an empty literal is 0.
        if (c == '\'') return true;
        u32 byte;
        if (c == '\\') {
            if (at_end()) return false;
            const u8 e = text[position++];
            if (e == 'x') {
                const u32 high = digit_value(peek()), low = digit_value(peek(1));
                if (high >= 16 || low >= 16) return false;
                position += 2;
                byte = high * 16 + low;
            } else {
                const int escaped = escaped_byte(e);
                if (escaped < 0) return false;
                byte = u32(escaped);
            }
        } else if (c >= 32 && c <= 126) {
            byte = c;
        } else {
            return false;
        }
        // From 2^56 on, another byte would push the top one out of 64 bits.
        if (value >= u64(1) << 56) return false;
        value = value * 256 + byte;
    }
}

bool DirectiveReader::integer(u64 &magnitude, bool &negative) {
    negative = false;
    if (peek() == '+' || peek() == '-') {
        negative = peek() == '-';
        ++position;
        skip_blanks();
    }
    if (peek() == '\'') return character_literal(magnitude);
    // Without a prefix letter a leading 0 changes nothing: 017 is decimal 17.
    if (peek() == '0' && prefixed_base(peek(1))) {
        const u32 base = prefixed_base(peek(1));
        position += 2;
        return digits(base, magnitude);
    }
    return digits(10, magnitude);
}

bool DirectiveReader::unsigned_integer(u32 &value) {
    u64 magnitude;
    bool negative;
    if (!integer(magnitude, negative)) return false;
    // A minus sign is accepted on zero only.
    if (magnitude > 0xFFFFFFFFu || (negative && magnitude != 0)) return false;
    value = u32(magnitude);
    return true;
}

bool DirectiveReader::signed_integer(i32 &value) {
    u64 magnitude;
    bool negative;
    if (!integer(magnitude, negative)) return false;
    // The negative side reaches one further: -2147483648 passes, 2147483648 does not.
    if (magnitude > (negative ? u64(0x80000000u) : u64(0x7FFFFFFFu))) return false;
    // Negated in 64 bits, where 2147483648 fits.
    value = negative ? i32(-i64(magnitude)) : i32(magnitude);
    return true;
}

bool DirectiveReader::decimal_digits(char *out, u32 &length, u32 capacity) {
    while (digit_value(peek()) < 10) {
        // Too long a number is refused, not cut: at capacity 68, 66 digits fit after the sign.
        if (length + 1 >= capacity) return false;
        out[length++] = char(text[position++]);
        if (peek() == '_') {
            if (digit_value(peek(1)) >= 10) return false;
            ++position;
        }
    }
    // Also true when no digit was read; callers compare lengths to find out.
    return true;
}

bool DirectiveReader::real(float &value) {
    const u32 start = position;
    bool negative = false;
    if (peek() == '+' || peek() == '-') {
        negative = peek() == '-';
        ++position;
        skip_blanks();
    }
    if (peek() == '\'' || (peek() == '0' && prefixed_base(peek(1)))) {
        // Rewound because integer() reads the sign itself.
        position = start;
        u64 magnitude;
        if (!integer(magnitude, negative) || magnitude > 0xFFFFFFFFu) return false;
        value = negative ? -float(magnitude) : float(magnitude);
        return true;
    }
    // The digits without their separators, for the library's correctly rounded conversion.
    char number[72];
    // Room for the point, the exponent's mark and sign, and the terminator after the digits.
    const u32 capacity = sizeof number - 4;
    u32 length = 0;
    number[length++] = negative ? '-' : '+';
    if (!decimal_digits(number, length, capacity)) return false;
    u32 mantissa_digits = length - 1;
    if (peek() == '.') {
        ++position;
        number[length++] = '.';
        const u32 before = length;
        if (!decimal_digits(number, length, capacity)) return false;
        mantissa_digits += length - before;
    }
    // Digits on either side of the point are enough: `5.` and `.5` pass, a lone point fails.
    if (mantissa_digits == 0) return false;
    if (peek() == 'e' || peek() == 'E') {
        ++position;
        number[length++] = 'e';
        if (peek() == '+' || peek() == '-') number[length++] = char(text[position++]);
        const u32 before = length;
        if (!decimal_digits(number, length, capacity) || length == before) return false;
    }
    number[length] = 0;
    value = strtof(number, nullptr);
    // Too large an exponent, as in 1e999, makes strtof return infinity, which is refused.
    return std::isfinite(value);
}

} // namespace tarrowen
