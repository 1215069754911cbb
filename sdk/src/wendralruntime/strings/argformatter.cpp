/*
 * Turns the option text of a format argument into a style and the argument's value into
 * characters. Parse reads ':'-separated tokens from left to right, Convert then renders the value,
 * and the result is read afterwards. While parsing, a formatter may hand its argument over to a
 * switch formatter or to one made by the owner's provider; it then stops at once, since another
 * object now stands for the argument. Switch texts are ranges into the option text and are not
 * copied, so that text must outlive the result.
 */
#include "wendralruntime/strings/argformatter.h"

#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/strings/formatter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Ostra {

namespace {
// Splits options into ':'-separated tokens.
struct Tokens {
    const char *p, *end;
    // Kept apart from p == end, because a trailing ':' still yields one empty token: "a:" gives
    // "a", then an empty range, and only then the end.
    bool done;
    explicit Tokens(const CharRange &r) : p(r.text), end(r.text + r.size), done(r.size == 0) {}
    bool AtEnd() const { return done; }
    // Past the end this keeps returning a default range, so callers can ask for an optional value
    // without testing AtEnd first.
    CharRange Next() {
        if (done) return CharRange();
        const char *start = p;
        while (p < end && *p != ':')
            ++p;
        CharRange t(start, uptr(p - start));
        if (p < end)
            ++p; // past the ':'
        else
            done = true;
        return t;
    }
    // Looks ahead without consuming: after "sw" has been read from "sw:1:one:many" this is
    // "1:one:many".
    CharRange Rest() const { return done ? CharRange() : CharRange(p, uptr(end - p)); }
};

bool StartsWith(const CharRange &t, const char *word) {
    // The size is compared first because a range need not be terminated. Only the prefix counts,
    // so "separator" matches "sep".
    const uptr n = std::strlen(word);
    return t.size >= n && std::memcmp(t.text, word, n) == 0;
}

bool Is(const CharRange &t, const char *word) {
    return t.size == std::strlen(word) && StartsWith(t, word);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsStyleToken(const CharRange &t) {
    return t.size && (IsDigit(t.text[0]) || std::strchr(" #+-.", t.text[0]));
}

// Moves p past the digits and leaves it on the first other character: "12.3" gives 12 with p on
// the '.'. No digits give 0, and overlong numbers wrap at 32 bits.
u32 ParseDecimal(const char *&p, const char *end) {
    u32 v = 0;
    while (p < end && IsDigit(*p))
        v = v * 10 + u32(*p++ - '0');
    return v;
}
} // namespace

// True means that the argument has a new formatter and the caller must stop parsing. The new
// formatter parses its options before it is put in place. On false the callers drop the word and
// go on.
bool ArgFormatter::OfferToProvider(const CharRange &word, const CharRange &rest) {
    if (!m_owner || !m_owner->GetProvider()) return false;
    ArgFormatter *made = m_owner->GetProvider()->CreateArgFormatter(*m_owner, word, rest);
    if (!made) return false;
    made->Parse(rest);
    return m_owner->ReplaceFormatter(this, made, true);
}

// Flags may come in any order, but a width or a precision ends the token. "+08.3" sets plus, then
// fill '0', then width 8 and precision 3. The '0' is tested before the other digits, so a leading
// zero is a fill and never starts a width. Unknown characters are skipped.
void NumberStyle::ParseToken(const CharRange &token) {
    const char *p = token.text, *end = token.text + token.size;
    while (p < end) {
        const char c = *p;
        if (c == ' ') {
            space = true;
        } else if (c == '#') {
            alternate = true;
        } else if (c == '+') {
            plus = true;
        } else if (c == '-') {
            leftAligned = true;
        } else if (c == '0') {
            fill = '0';
        } else if (c == '.') {
            ++p;
            // Masked to 0 through 31, so 40 becomes 8. A '.' without digits gives precision 0.
            precision = ParseDecimal(p, end) & 31;
            return;
        } else if (IsDigit(c)) {
            width = ParseDecimal(p, end) & 31;
            if (p < end && *p == '.') {
                ++p;
                precision = ParseDecimal(p, end) & 31;
            }
            return;
        }
        ++p;
    }
}

// ---- Text and bool --------------------------------------------------------------------------

TextArgFormatter::TextArgFormatter(Formatter *owner, const char *text) : ArgFormatter(owner), m_text(text) {}

// Text has no options of its own, so the first word goes straight to the provider, even when it is
// empty.
void TextArgFormatter::Parse(const CharRange &options) {
    Tokens t(options);
    const CharRange word = t.Next();
    OfferToProvider(word, t.Rest());
}

void BoolArgFormatter::Parse(const CharRange &options) {
    Tokens t(options);
    const CharRange word = t.Next();
    // "sw:yes:no" shows yes for true and no for false; with "sw:yes" the text for false is empty.
    if (Is(word, "sw")) {
        m_whenTrue = t.Next();
        m_whenFalse = t.Next();
        m_switched = true;
        return;
    }
    OfferToProvider(word, t.Rest());
}

void BoolArgFormatter::Convert() {
    if (m_switched)
        m_result = m_value ? m_whenTrue : m_whenFalse;
    else
        m_result = CharRange(m_value ? "true" : "false");
    m_converted = true;
}

// ---- Integers ---------------------------------------------------------------------------------

void IntArgFormatter::SetBase(u32 base, bool upperCase) {
    m_base = base;
    m_style.upperCase = upperCase;
}

// Later tokens override earlier ones. After "o", "x" or "X" the next token is consumed as a style
// whatever it holds: "x:08" means base 16, fill '0' and width 8.
void IntArgFormatter::Parse(const CharRange &options) {
    Tokens t(options);
    while (!t.AtEnd()) {
        const CharRange token = t.Next();
        if (IsStyleToken(token)) {
            m_style.ParseToken(token);
        } else if (StartsWith(token, "base")) {
            const CharRange b = t.Next();
            const char *p = b.text;
            // A missing or non-numeric value falls back to 10. Other numbers are stored as they
            // are; Convert writes no digits for a base outside 2 to 16.
            const u32 base = b.size && IsDigit(*p) ? ParseDecimal(p, b.text + b.size) : 10;
            m_base = base;
        } else if (Is(token, "o") || Is(token, "x") || Is(token, "X")) {
            SetBase(token.text[0] == 'o' ? 8 : 16, token.text[0] == 'X');
            m_style.ParseToken(t.Next());
        } else if (StartsWith(token, "sw")) {
            // Placed in memory taken from the owner, and given all remaining options as its keys
            // and texts. Nothing after it is read here.
            auto *sw = new (m_owner->Allocate(sizeof(SwitchArgFormatter)))
                SwitchArgFormatter(m_owner, m_signed ? i64(m_value) : i64(m_value));
            sw->Parse(t.Rest());
            m_owner->ReplaceFormatter(this, sw, true);
            return;
        } else if (StartsWith(token, "sep")) {
            const CharRange s = t.Next();
            m_style.separator = s.size ? s.text[0] : 0;
        } else if (token.size && (token.text[0] == 'b' || token.text[0] == 's')) {
            // other words of these letters are ignored
        } else if (OfferToProvider(token, t.Rest())) {
            return;
        }
    }
}

// Writes from the end of m_area towards its start, so whatever comes first in the text is
// prepended last: digits, then zeros, then sign or prefix, then padding.
void IntArgFormatter::Convert() {
    char *const areaEnd = m_area + sizeof(m_area) - 1;
    *areaEnd = 0;
    char *p = areaEnd;
    const bool negative = m_signed && i64(m_value) < 0;
    // Negated as unsigned, so even the lowest 64-bit value gets its correct magnitude.
    u64 magnitude = negative ? 0 - m_value : m_value;
    const char *digits = m_style.upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    char fill = m_style.fill;

    // Zero with precision 0 writes no digit, as in printf. The bounds on the base prevent a
    // division by zero and a read beyond the 16 digits.
    if (!(m_style.precision == 0 && m_value == 0) && m_base >= 2 && m_base <= 16) {
        u32 group = 0;
        do {
            // Tested before the next digit is written, so 123 gets no leading separator while
            // 1234567 becomes 1,234,567 with ','.
            if (m_base == 10 && m_style.separator && group == 3 && p > m_area) {
                *--p = m_style.separator;
                group = 0;
            }
            if (p == m_area) break;
            *--p = digits[magnitude % m_base];
            magnitude /= m_base;
            ++group;
        } while (magnitude);
    }
    auto length = [&] { return u32(areaEnd - p); };
    auto prepend = [&](char c) {
        if (p > m_area) *--p = c;
    };
    while (length() < m_style.precision && p > m_area)
        prepend('0');
    if (m_style.precision == 0) fill = ' ';

    u32 plus = '+', minus = '-';
    if (m_owner && m_owner->GetProvider()) m_owner->GetProvider()->GetSigns(plus, minus);
    if (m_base == 10) {
        if (fill == '0') {
            // Leaves one place for the sign: 42 with "+05" is filled to 0042, and the plus makes
            // it +0042.
            const u32 target = m_style.width - ((m_style.plus || m_style.space) ? 1 : 0);
            while (length() < target && p > m_area)
                prepend('0');
        }
        if (negative)
            prepend(char(minus));
        else if (m_style.plus)
            prepend(char(plus));
    } else if ((m_base == 8 || m_base == 16) && m_value != 0 && m_style.alternate) {
        // The letter goes in before the '0' because the text grows leftwards: 255 in upper case
        // becomes 0XFF. Base 8 gets the '0' alone, and the value 0 gets no prefix.
        if (m_base == 16) prepend(m_style.upperCase ? 'X' : 'x');
        prepend('0');
    }
    if (m_style.space && !m_style.plus) {
        fill = ' ';
        if (m_signed && !negative) prepend(' ');
    }
    // Decimal zeros already stand behind the sign, so only spaces may be added in front.
    const char pad = m_base == 10 ? ' ' : fill;
    // Bounded by the area, so the left-aligned start below cannot fall before m_area.
    const u32 width = m_style.width < sizeof(m_area) - 1 ? m_style.width : u32(sizeof(m_area) - 1);
    if (length() < width) {
        const u32 n = length();
        if (m_style.leftAligned) {
            char *start = areaEnd - width;
            // The text sits at the end of the area and moves down to make room on its right;
            // source and target can overlap, hence memmove. 42 in width 5 becomes "42" and three
            // spaces.
            std::memmove(start, p, n);
            std::memset(start + n, pad, width - n);
            p = start;
        } else {
            while (length() < width)
                prepend(pad);
        }
    }
    // Points into this object's own m_area. GetResult derives the length from the fixed end of the
    // area, so the text must always run up to it.
    m_style.text = p;
    m_converted = true;
}

CharRange IntArgFormatter::GetResult() const {
    if (!m_style.text) return CharRange();
    return CharRange(m_style.text, uptr(m_area + sizeof(m_area) - 1 - m_style.text));
}

void IntArgFormatter::Fill(char *buffer, uptr byteSize) {
    // Convert has to run first; before it the range is empty. At most byteSize bytes are copied,
    // with no terminator.
    const CharRange r = GetResult();
    std::memcpy(buffer, r.text, r.size < byteSize ? r.size : byteSize);
}

// ---- Reals ---------------------------------------------------------------------------------------

void RealArgFormatter::SetNotation(Notation n, bool upperCase) {
    m_notation = n;
    m_style.upperCase = upperCase;
}

void RealArgFormatter::Parse(const CharRange &options) {
    Tokens t(options);
    while (!t.AtEnd()) {
        const CharRange token = t.Next();
        if (IsStyleToken(token)) {
            m_style.ParseToken(token);
        } else if (token.size == 1 && std::strchr("eEfgG", token.text[0])) {
            const char c = token.text[0];
            // "e:.3" selects the exponent form with precision 3; as with integers, the token after
            // the letter is always taken as a style.
            SetNotation(c == 'f' ? Fixed : (c == 'e' || c == 'E') ? Exponent : General, c == 'E' || c == 'G');
            m_style.ParseToken(t.Next());
        } else if (StartsWith(token, "sw")) {
            // Switch keys are whole numbers, so the value is rounded, halves away from zero: 2.5
            // looks up 3.
            auto *sw = new (m_owner->Allocate(sizeof(SwitchArgFormatter)))
                SwitchArgFormatter(m_owner, i64(std::llround(m_value)));
            sw->Parse(t.Rest());
            m_owner->ReplaceFormatter(this, sw, true);
            return;
        } else if (StartsWith(token, "sep")) {
            const CharRange s = t.Next();
            m_style.separator = s.size ? s.text[0] : 0; // kept, not used
        } else if (token.size && token.text[0] == 's') {
        } else if (OfferToProvider(token, t.Rest())) {
            return;
        }
    }
}

// Rebuilds a printf format from the style: "f:+08.3" becomes "%+08.3f", which shows 3.14159 as
// +003.142.
void RealArgFormatter::Convert() {
    char format[32];
    uptr n = 0;
    format[n++] = '%';
    if (m_style.plus) format[n++] = '+';
    if (m_style.alternate) format[n++] = '#';
    if (m_style.space) format[n++] = ' ';
    if (m_style.leftAligned) format[n++] = '-';
    if (m_style.fill == '0') format[n++] = '0';
    // A width of 1 is left out, since it cannot pad anything.
    n += uptr(m_style.width != 1 ? std::snprintf(format + n, 8, "%u", u32(m_style.width)) : 0);
    n += uptr(std::snprintf(format + n, 8, ".%u", u32(m_style.precision)));
    static const char letters[3][2] = {{'f', 'f'}, {'e', 'E'}, {'g', 'G'}};
    // The rows of letters have to follow the order of the Notation values.
    format[n++] = letters[m_notation][m_style.upperCase ? 1 : 0];
    format[n] = 0;
    const int written = std::snprintf(m_area, sizeof(m_area), format, m_value);
    // snprintf returns the length it wanted, not what it stored, so a cut result is clamped to the
    // area less its terminator. An error gives an empty text.
    m_size = written < 0 ? 0 : uptr(written) < sizeof(m_area) ? uptr(written) : sizeof(m_area) - 1;
    // The C locale setting may make the decimal point a comma; the output uses '.' regardless.
    if (char *comma = static_cast<char *>(std::memchr(m_area, ',', m_size))) *comma = '.';
    m_converted = true;
}

void RealArgFormatter::Fill(char *buffer, uptr byteSize) {
    std::memcpy(buffer, m_area, m_size < byteSize ? m_size : byteSize);
}

// ---- Switch and resources --------------------------------------------------------------------

u32 SwitchArgFormatter::KeyHasher::Hash(i32 key) {
    // Unsigned, so that negative keys shift without sign bits. The bytes are mixed from the
    // highest to the lowest, and overflow wraps.
    const auto k = u32(key);
    u32 h = 5381;
    for (int i = 3; i >= 0; --i)
        h = h * 65599 + ((k >> (8 * i)) & 0xFF);
    return h;
}

// "0:none:1:one:many" maps 0 and 1 and makes "many" the default. The first key that does not start
// with a digit becomes the default and ends the parsing, so "-1" is never a key. A last key
// without a text maps to an empty one.
void SwitchArgFormatter::Parse(const CharRange &options) {
    Tokens t(options);
    while (!t.AtEnd()) {
        const CharRange key = t.Next();
        if (!key.size || !IsDigit(key.text[0])) {
            m_default = key;
            return;
        }
        const char *p = key.text;
        const i32 k = i32(ParseDecimal(p, key.text + key.size));
        m_texts.Insert(k, t.Next());
    }
}

void SwitchArgFormatter::Convert() {
    const CharRange *found = m_texts.Find(m_value);
    m_result = found ? *found : m_default;
    m_converted = true;
}

ResourceArgFormatter::ResourceArgFormatter(Formatter *owner, const CharRange &options) : ArgFormatter(owner) {
    // The text is fetched once, at construction, with the whole option text as its name; without a
    // provider m_text is left untouched.
    if (owner && owner->GetProvider()) m_text = owner->GetProvider()->GetResource(options);
}

} // namespace Ostra
