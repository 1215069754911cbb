/*
 * Converts between UTF-8, code points and 16-bit units, and maps case through tables. Decode does
 * the reading behind the calls that return characters, and gives U+FFFD for malformed sequences.
 * Sized lengths and indexes only step over a lead byte and the continuation bytes behind it,
 * without building a value. A negative byte size or unit count means that the text ends at its
 * NUL.
 */
#include "wendralruntime/strings/utf8.h"

#include "wendralruntime/strings/unicodecasetables.h"

namespace Ostra {

namespace {
bool IsContinuation(u8 c) {
    return (c & 0xC0) == 0x80;
}

// Continuation bytes announced by a lead byte, or -1 when it leads nothing.
int ContinuationCount(u8 lead) {
    // Bytes 0x80 to 0xBF, 0xFE and 0xFF lead nothing. The five- and six-byte forms are accepted.
    if (lead < 0x80) return 0;
    if ((lead & 0xE0) == 0xC0) return 1;
    if ((lead & 0xF0) == 0xE0) return 2;
    if ((lead & 0xF8) == 0xF0) return 3;
    if ((lead & 0xFC) == 0xF8) return 4;
    if ((lead & 0xFE) == 0xFC) return 5;
    return -1;
}

// The smallest value that needs each number of continuation bytes. Decode turns lower ones, such
// as 0xC0 0x80, into U+FFFD, so a result of 0 comes only from a real NUL.
constexpr u32 MinimumForLength[6] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
constexpr u32 Replacement = Utf8::Replacement;

// Decodes one character at position, which is before end (null: no end but the NUL). A sequence
// that end cuts short is one U+FFFD, as the sized lengths count it, and leaves the position on end.
u32 Decode(const char *&position, const char *end) {
    const u8 lead = u8(*position++);
    const int extra = ContinuationCount(lead);
    if (extra == 0) return lead;
    if (extra < 0) return Replacement;
    // Keeps the lead's value bits. For 0xE2 0x82 0xAC the value starts as 2, becomes 0x82 and ends
    // as 0x20AC.
    u32 value = lead & (0x3Fu >> extra);
    for (int i = 0; i < extra; ++i) {
        if (end && position + i >= end) {
            position = end;
            return Replacement;
        }
        const u8 c = u8(position[i]);
        if (c == 0) {
            // Rests on the NUL instead of passing it, so that a further read still finds the end
            // of the text.
            position += i;
            return 0;
        }
        if (!IsContinuation(c)) {
            // The byte that broke the sequence is not consumed; it begins the next character.
            position += i;
            return Replacement;
        }
        value = value << 6 | (c & 0x3F);
    }
    position += extra;
    return value < MinimumForLength[extra] ? Replacement : value;
}
} // namespace

u32 Utf8::DecodeNextChar(const char *&position) {
    return Decode(position, nullptr);
}

u32 Utf8::DecodeNextCharStayOnNull(const char *&position) {
    const u32 c = DecodeNextChar(position);
    // Decode steps past a NUL read as a lead but rests on one that cuts a sequence short, so only
    // the first case steps back.
    if (c == 0 && position[-1] == 0) --position;
    return c;
}

u32 Utf8::GetEncodedCharSize(u32 c) {
    if (c <= 0x7F) return 1;
    if (c <= 0x7FF) return 2;
    if (c <= 0xFFFF) return 3;
    if (c <= 0x1FFFFF) return 4;
    if (c <= 0x3FFFFFF) return 5;
    if (c < 0x80000000u) return 6;
    return 0;
}

void Utf8::EncodeChar(char *buffer, uptr &index, u32 c) {
    const u32 n = GetEncodedCharSize(c);
    if (n == 0) return;
    if (n == 1) {
        buffer[index++] = char(c);
        return;
    }
    static constexpr u8 leadMarks[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    // Writes the last byte first, since it takes the low six bits: 0x20AC gives 0xAC, then 0x82,
    // and leaves 2 for the lead 0xE2.
    for (u32 i = n - 1; i > 0; --i) {
        buffer[index + i] = char(0x80 | (c & 0x3F));
        c >>= 6;
    }
    buffer[index] = char(leadMarks[n] | c);
    index += n;
}

uptr Utf8::GetLength(const char *text, iptr byteSize) {
    if (!text) return 0;
    uptr count = 0;
    if (byteSize < 0) {
        while (DecodeNextChar(text) != 0)
            ++count;
        return count;
    }
    const char *end = text + byteSize;
    // A NUL inside sized text counts as a character, unlike in the form above.
    while (text < end) {
        const int extra = ContinuationCount(u8(*text++));
        for (int i = 0; i < extra && text < end && *text != 0 && IsContinuation(u8(*text)); ++i)
            ++text;
        ++count;
    }
    return count;
}

uptr Utf8::GetByteIndex(uptr charIndex, const char *text, iptr byteSize) {
    const char *p = text;
    if (byteSize < 0) {
        for (uptr i = 0; i < charIndex; ++i) {
            const char *before = p;
            // The decoder may have moved past the NUL, so an index beyond the end returns the
            // offset saved before the read.
            if (DecodeNextChar(p) == 0) return uptr(before - text);
        }
        return uptr(p - text);
    }
    const char *end = text + byteSize;
    for (uptr i = 0; i < charIndex && p < end; ++i) {
        const int extra = ContinuationCount(u8(*p++));
        for (int k = 0; k < extra && p < end && *p != 0 && IsContinuation(u8(*p)); ++k)
            ++p;
    }
    return uptr(p - text);
}

u32 Utf8::GetCharAt(uptr charIndex, const char *text, iptr byteSize) {
    const uptr at = GetByteIndex(charIndex, text, byteSize);
    if (byteSize >= 0 && at >= uptr(byteSize)) return 0;
    const char *p = text + at;
    return Decode(p, byteSize < 0 ? nullptr : text + byteSize);
}

// The destination needs GetWideEncodedSize bytes for the same unit count, plus one for the NUL.
void Utf8::EncodeWide(char *destination, const char16_t *wide, iptr unitCount) {
    uptr index = 0;
    for (iptr i = 0; unitCount < 0 ? wide[i] != 0 : i < unitCount; ++i)
        EncodeChar(destination, index, wide[i]);
    destination[index] = 0;
}

uptr Utf8::GetWideEncodedSize(const char16_t *wide, iptr unitCount) {
    uptr size = 0;
    for (iptr i = 0; unitCount < 0 ? wide[i] != 0 : i < unitCount; ++i)
        size += GetEncodedCharSize(wide[i]);
    return size;
}

// Writes one unit per character, and a character uses at least one byte, so byteSize + 1 units are
// enough for sized text. A NUL ends sized text early.
void Utf8::DecodeToWide(char16_t *destination, const char *text, iptr byteSize) {
    const char *end = byteSize < 0 ? nullptr : text + byteSize;
    uptr n = 0;
    while (!end || text < end) {
        const u32 c = Decode(text, end);
        if (c == 0) break;
        destination[n++] = c >= 0xFFFF ? char16_t(Replacement) : char16_t(c);
    }
    destination[n] = 0;
}

uptr Utf8::GetWideLength(const char16_t *wide) {
    uptr n = 0;
    if (wide)
        while (wide[n])
            ++n;
    return n;
}

namespace {
// The high byte picks an entry: 0 means that no character of that block of 256 maps, 1 that all
// do, and another value is the index of 16 words with one bit per character. For 0x0141 that is
// word level + 4, bit 1. The value must not exceed 0xFFFF.
bool HasMapping(const u16 *presence, u32 c) {
    const u16 level = presence[c >> 8];
    if (level <= 1) return level == 1;
    return (presence[level + ((c >> 4) & 15)] >> (c & 15)) & 1;
}

// Needs the pairs sorted by their first value, as the search closes in on the first pair not below
// c. Characters above 0xFFFF or without a pair come back unchanged.
u32 MapCaseTable(const u16 *presence, const u16 *pairs, u32 count, u32 c) {
    if (c > 0xFFFF || !HasMapping(presence, c)) return c;
    u32 lo = 0, hi = count;
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (pairs[2 * mid] < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < count && pairs[2 * lo] == c ? pairs[2 * lo + 1] : c;
}
} // namespace

u32 Unicode::ToLower(u32 c) {
    return MapCaseTable(UnicodeTables::LowerPresence, UnicodeTables::LowerPairs,
                        UnicodeTables::LowerPairCount, c);
}

u32 Unicode::ToUpper(u32 c) {
    return MapCaseTable(UnicodeTables::UpperPresence, UnicodeTables::UpperPairs,
                        UnicodeTables::UpperPairCount, c);
}

} // namespace Ostra
