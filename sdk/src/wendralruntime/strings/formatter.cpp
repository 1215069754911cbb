/*
 * Builds one text from a format and its arguments in two stages. Parse or ParsePrintf cuts the
 * format into slots of literal text, references and argument formatters; after Parse, successive
 * Arg calls bind values to the numbered references. Finalize then converts the formatters, adds up
 * the sizes and writes the output, so nothing reaches the target earlier. Slots keep pointers into
 * the format and the arguments, which must stay alive and unchanged until Finalize returns.
 */
#include "wendralruntime/strings/formatter.h"

#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/strings/stringbuffer.h"
#include "wendralruntime/strings/utf8.h"

#include <cstring>

namespace Ostra {

namespace {
constexpr u8 Unnumbered = 255;
constexpr uptr MaxPiece = 255; // lengths live in 8 bits

bool IsWhite(char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// Width, precision and alignment of a printf text conversion (%s, %c).
struct TextSpec {
    uptr width = 0;
    uptr precision = ~uptr(0); // none
    bool left = false;
};

// Padding comes from here, a piece at a time; a text is padded to at most this many bytes, so that
// a width taken from the arguments cannot make the output arbitrarily long.
constexpr char Spaces[] = "                                                                ";
constexpr uptr MaxTextWidth = 4096;

// Consumes all the digits but stops adding them once the value has reached MaxTextWidth, which
// keeps v from overflowing: 99999 is read as 9999, and ParseTextSpec then cuts a width to 4096.
uptr ReadDecimal(const char *&p, const char *end) {
    uptr v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        v = v < MaxTextWidth ? v * 10 + uptr(*p - '0') : v;
    return v;
}

// Reads flags, width and precision in printf order: "-10.3" gives left, width 10 and precision 3.
// A '.' without digits gives precision 0, while no '.' leaves the text unbounded.
TextSpec ParseTextSpec(const CharRange &spec) {
    TextSpec t;
    const char *p = spec.text, *end = spec.text + spec.size;
    for (; p < end && std::strchr("-+ #0", *p); ++p)
        t.left = t.left || *p == '-';
    t.width = ReadDecimal(p, end);
    if (t.width > MaxTextWidth) t.width = MaxTextWidth;
    if (p < end && *p == '.') {
        ++p;
        t.precision = ReadDecimal(p, end);
    }
    return t;
}

// Appends the decimal digits of v to spec, as far as they fit.
void AppendDecimal(char *spec, uptr &length, uptr capacity, u64 v) {
    char digits[24];
    uptr n = 0;
    do {
        // Digits come out lowest first and are copied back in reverse. A u64 has at most 20 of
        // them, and zero still yields one.
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n && length < capacity)
        spec[length++] = digits[--n];
}
} // namespace

Formatter::Formatter(const FormatOutput &output, FormatProvider *provider, MemoryHeap *arenaHeap)
    : m_provider(provider), m_output(output), m_arenaHeap(arenaHeap), m_arenaPosition(m_arena),
      m_arenaRemaining(sizeof(m_arena)) {}

// Text and Reference slots own nothing. Replaced formatters are no longer in any slot, so they are
// destroyed from m_retired.
Formatter::~Formatter() {
    for (uptr i = 0; i < m_slotCount; ++i) {
        const FormatSlot &s = GetSlot(i);
        if (s.kind == FormatSlot::Formatter && s.owned)
            DestroyFormatter(static_cast<ArgFormatter *>(const_cast<void *>(s.pointer)));
    }
    for (ArgFormatter *f : m_retired)
        DestroyFormatter(f);
}

void Formatter::DestroyFormatter(ArgFormatter *f) {
    f->~ArgFormatter();
    const auto *p = reinterpret_cast<unsigned char *>(f);
    // Storage inside m_arena goes away with the Formatter itself; only a block from outside it may
    // be given to Free.
    if (p < m_arena || p >= m_arena + sizeof(m_arena)) MemoryHeap::GetGlobalHeap()->Free(f);
}

void *Formatter::Allocate(uptr size) {
    // Rounding keeps the next arena block aligned: 20 bytes take 24. A request too big for what
    // remains goes to the heap and leaves the arena to later, smaller ones.
    const uptr rounded = (size + 7) & ~uptr(7);
    if (m_arenaRemaining >= rounded) {
        void *p = m_arenaPosition;
        m_arenaPosition += rounded;
        m_arenaRemaining -= rounded;
        return p;
    }
    MemoryHeap *heap = m_arenaHeap ? m_arenaHeap : MemoryHeap::GetGlobalHeap();
    return heap->Alloc(size, 8, nullptr);
}

// GetSlot relies on this split, where slot 16 is m_spill[0]. The count grows only after the slot
// is stored, so a failed PushBack leaves no index without a slot.
void Formatter::AddSlot(const FormatSlot &slot) {
    if (m_slotCount < 16)
        m_inlineSlots[m_slotCount] = slot;
    else if (!m_spill.PushBack(slot))
        return;
    ++m_slotCount;
}

void Formatter::AddText(const char *text, uptr length) {
    // Long runs are cut into pieces that fit the 8-bit length.
    while (length) {
        // A run of 600 bytes becomes pieces of 255, 255 and 90.
        const uptr n = length < MaxPiece ? length : MaxPiece;
        AddSlot(FormatSlot{FormatSlot::Text, text, u8(n), 0, 0});
        text += n;
        length -= n;
    }
}

// Takes the text between the braces. "1:x" gives index 1 and options "x"; whatever stands between
// the number and ':' is skipped. Without a leading digit the whole text becomes the options of an
// unnumbered reference. Blank braces add no slot and so print nothing.
void Formatter::AddReference(const char *ref, uptr length) {
    const char *end = ref + length;
    while (ref < end && IsWhite(*ref))
        ++ref;
    if (ref == end) return;
    u8 index = Unnumbered;
    const char *spec = ref;
    if (*ref >= '0' && *ref <= '9') {
        u32 v = 0;
        while (ref < end && *ref >= '0' && *ref <= '9')
            v = v * 10 + u32(*ref++ - '0');
        index = u8(v);
        while (ref < end && *ref != ':')
            ++ref;
        spec = ref < end ? ref + 1 : end;
    } else {
        ++m_unnumbered;
    }
    const uptr specLength = uptr(end - spec) < MaxPiece ? uptr(end - spec) : MaxPiece;
    // 0xFFFF means that no reference has been seen yet; NextUnboundArg starts its search at this
    // slot.
    if (m_firstReference == 0xFFFF) m_firstReference = u16(m_slotCount);
    AddSlot(FormatSlot{FormatSlot::Reference, spec, u8(specLength), index, 0});
}

void Formatter::Parse(const char *format) {
    m_firstReference = 0xFFFF;
    m_unnumbered = 0;
    if (!format) return;
    const char *literal = format, *p = format;
    while (*p) {
        if (*p == '{') {
            AddText(literal, uptr(p - literal));
            const char *close = std::strchr(p + 1, '}');
            if (!close) return; // an unterminated reference drops the rest
            AddReference(p + 1, uptr(close - p - 1));
            p = literal = close + 1;
        } else if (*p == m_escape && p[1]) {
            // The escape itself is dropped and the character after it opens the next text run
            // without being examined, so "a%{b" gives the texts "a" and "{b".
            AddText(literal, uptr(p - literal));
            literal = p + 1;
            p += 2;
        } else {
            ++p;
        }
    }
    AddText(literal, uptr(p - literal));
}

// Leaves the slot of the next reference to the current index in m_bindSlot, where BindArgFormatter
// expects it.
bool Formatter::NextUnboundArg() {
    for (uptr i = m_firstReference; i < m_slotCount; ++i) {
        const FormatSlot &s = GetSlot(i);
        if (s.kind != FormatSlot::Reference) {
            // Moves the start past leading slots that are text or already bound, so that later
            // calls search less.
            if (i == m_firstReference) m_firstReference = u16(i + 1);
            continue;
        }
        if (s.argIndex == m_currentArg) {
            m_bindSlot = i;
            return true;
        }
    }
    return false;
}

void Formatter::BindArgFormatter(ArgFormatter *f, bool owned) {
    FormatSlot &s = GetSlot(m_bindSlot);
    // The options are taken out first because the formatter overwrites the same slot. It is stored
    // before Parse runs so that a ReplaceFormatter call made during Parse can find it.
    const CharRange spec(static_cast<const char *>(s.pointer), s.length);
    s = FormatSlot{FormatSlot::Formatter, f, 0, s.argIndex, u8(owned)};
    if (spec.size) f->Parse(spec);
}

bool Formatter::ReplaceFormatter(ArgFormatter *old, ArgFormatter *replacement, bool owned) {
    for (uptr i = 0; i < m_slotCount; ++i) {
        FormatSlot &s = GetSlot(i);
        if (s.kind != FormatSlot::Formatter || s.pointer != old) continue;
        // The old formatter may be the one whose Parse is still running, so it is kept until the
        // Formatter is destroyed.
        if (s.owned) m_retired.PushBack(old);
        s.pointer = replacement;
        s.owned = u8(owned);
        return true;
    }
    return false;
}

// Gives each reference a formatter of its own, because options may differ, as in "{0} {0:x}".
// Binding changes the kind of the slot, which ends the loop once no reference is left. The index
// advances even when no reference uses the value or storage runs out, so later values keep their
// numbers.
template <typename F, typename V> Formatter &Formatter::BindValue(const V &value) {
    while (NextUnboundArg()) {
        void *storage = Allocate(sizeof(F));
        if (!storage) break;
        BindArgFormatter(new (storage) F(this, value), true);
    }
    ++m_currentArg;
    return *this;
}

Formatter &Formatter::Arg(const char *text) {
    return BindValue<TextArgFormatter>(text);
}
Formatter &Formatter::Arg(const String &text) {
    return BindValue<TextArgFormatter>(text);
}
Formatter &Formatter::Arg(const CharRange &text) {
    return BindValue<TextArgFormatter>(text);
}
Formatter &Formatter::Arg(bool value) {
    return BindValue<BoolArgFormatter>(value);
}
Formatter &Formatter::Arg(i32 value) {
    return BindValue<IntArgFormatter>(value);
}
Formatter &Formatter::Arg(u32 value) {
    return BindValue<IntArgFormatter>(value);
}
Formatter &Formatter::Arg(i64 value) {
    return BindValue<IntArgFormatter>(value);
}
Formatter &Formatter::Arg(u64 value) {
    return BindValue<IntArgFormatter>(value);
}
Formatter &Formatter::Arg(double value) {
    return BindValue<RealArgFormatter>(value);
}

uptr Formatter::Finalize() {
    if (m_unnumbered) {
        m_currentArg = Unnumbered;
        for (uptr i = 0; i < m_slotCount; ++i) {
            FormatSlot &s = GetSlot(i);
            if (s.kind != FormatSlot::Reference || s.argIndex != Unnumbered) continue;
            // Unnumbered references do not wait for an Arg call. One that gets no storage stays a
            // Reference slot, which prints nothing.
            void *storage = Allocate(sizeof(ResourceArgFormatter));
            if (!storage) continue;
            const CharRange spec(static_cast<const char *>(s.pointer), s.length);
            s = FormatSlot{FormatSlot::Formatter, new (storage) ResourceArgFormatter(this, spec), 0,
                           Unnumbered, 1};
        }
    }
    WriteOutput();
    // This is the full size of the text, even when a character buffer took less.
    return m_totalSize;
}

// Converts and measures in a first pass and copies in a second. The total must come first because
// String::Assign allocates its block before it calls back into Fill, and a StringBuffer is
// reserved once for everything. References that were never bound count and print nothing.
void Formatter::WriteOutput() {
    m_totalSize = 0;
    for (uptr i = 0; i < m_slotCount; ++i) {
        FormatSlot &s = GetSlot(i);
        if (s.kind == FormatSlot::Text) {
            m_totalSize += s.length;
        } else if (s.kind == FormatSlot::Formatter) {
            auto *f = static_cast<ArgFormatter *>(const_cast<void *>(s.pointer));
            if (!f->IsConverted()) f->Convert();
            m_totalSize += f->GetSize();
        }
    }
    switch (m_output.kind) {
    case FormatOutput::ToString:
        static_cast<String *>(m_output.target)->Assign(*this, m_totalSize);
        break;
    case FormatOutput::ToStringBuffer: {
        auto *b = static_cast<StringBuffer *>(m_output.target);
        b->Reserve(b->GetSize() + m_totalSize + 1);
        for (uptr i = 0; i < m_slotCount; ++i) {
            FormatSlot &s = GetSlot(i);
            if (s.kind == FormatSlot::Text) {
                b->AppendString(static_cast<const char *>(s.pointer), s.length);
            } else if (s.kind == FormatSlot::Formatter) {
                const CharRange r = static_cast<const ArgFormatter *>(s.pointer)->GetResult();
                b->AppendString(r.text, iptr(r.size));
            }
        }
        break;
    }
    case FormatOutput::ToCharBuffer: {
        auto *buffer = static_cast<char *>(m_output.target);
        if (m_output.size == 0) break;
        // Fill may use the whole buffer; the terminator then replaces the last byte when the text
        // does not fit. With a size of 8, a 10-byte text keeps 7 bytes, while a 3-byte text is
        // closed at index 3.
        Fill(buffer, m_output.size);
        buffer[m_totalSize < m_output.size - 1 ? m_totalSize : m_output.size - 1] = 0;
        break;
    }
    default:
        break;
    }
}

void Formatter::Fill(char *buffer, uptr byteSize) {
    uptr at = 0;
    for (uptr i = 0; i < m_slotCount && at < byteSize; ++i) {
        const FormatSlot &s = GetSlot(i);
        CharRange r;
        if (s.kind == FormatSlot::Text)
            r = CharRange(static_cast<const char *>(s.pointer), s.length);
        else if (s.kind == FormatSlot::Formatter)
            r = static_cast<const ArgFormatter *>(s.pointer)->GetResult();
        // Cuts the last piece at the end of the buffer. An unbound reference leaves r empty with a
        // null pointer, hence the test before memcpy.
        const uptr n = r.size < byteSize - at ? r.size : byteSize - at;
        if (n) std::memcpy(buffer + at, r.text, n);
        at += n;
    }
}

// ---- printf notation ---------------------------------------------------------------------------

void Formatter::AddPrintfConversion(char conversion, const char *size, const CharRange &spec, va_list &args) {
    // The argument is read with the width the prefix gives, as the C library would; reading
    // any other width would shift every later argument.
    const bool wide = std::strcmp(size, "l") == 0 || std::strcmp(size, "ll") == 0 ||
                      std::strcmp(size, "z") == 0 || std::strcmp(size, "j") == 0 ||
                      std::strcmp(size, "t") == 0 || std::strcmp(size, "I") == 0 ||
                      std::strcmp(size, "I64") == 0;
    const bool half = size[0] == 'h';
    ArgFormatter *f = nullptr;
    void *storage;
    switch (conversion) {
    case 'd':
    case 'i': {
        storage = Allocate(sizeof(IntArgFormatter));
        if (!storage) return;
        if (wide) {
            f = new (storage) IntArgFormatter(this, i64(va_arg(args, long long)));
        } else {
            // A short argument arrives promoted to int, so the 'h' prefix cuts it back to 16 bits:
            // 70000 prints as 4464.
            const int v = va_arg(args, int);
            f = new (storage) IntArgFormatter(this, half ? i32(i16(v)) : i32(v));
        }
        static_cast<IntArgFormatter *>(f)->Style().ParseToken(spec);
        break;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'p': {
        storage = Allocate(sizeof(IntArgFormatter));
        if (!storage) return;
        IntArgFormatter *n;
        if (conversion == 'p')
            n = new (storage) IntArgFormatter(this, u64(uptr(va_arg(args, void *))));
        else if (wide)
            n = new (storage) IntArgFormatter(this, u64(va_arg(args, unsigned long long)));
        else {
            const unsigned v = va_arg(args, unsigned);
            n = new (storage) IntArgFormatter(this, half ? u32(u16(v)) : u32(v));
        }
        if (conversion == 'x' || conversion == 'p') n->SetBase(16, false);
        if (conversion == 'X') n->SetBase(16, true);
        if (conversion == 'o') n->SetBase(8, true);
        if (conversion == 'p') n->Style().alternate = true;
        n->Style().ParseToken(spec);
        f = n;
        break;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': {
        storage = Allocate(sizeof(RealArgFormatter));
        if (!storage) return;
        auto *r = new (storage) RealArgFormatter(this, va_arg(args, double));
        const auto notation = conversion == 'f'                        ? RealArgFormatter::Fixed
                              : conversion == 'e' || conversion == 'E' ? RealArgFormatter::Exponent
                                                                       : RealArgFormatter::General;
        r->SetNotation(notation, conversion == 'E' || conversion == 'G');
        r->Style().ParseToken(spec);
        f = r;
        break;
    }
    case 's': {
        // A null text counts as empty but is still padded to the width.
        const char *text = va_arg(args, const char *);
        const TextSpec t = ParseTextSpec(spec);
        // The precision bounds what is read: the text need not end within it.
        AddPrintfText(CharRange(text, text ? strnlen(text, t.precision) : 0), t.width, t.left);
        return;
    }
    case 'c': {
        // The text formatter keeps only a view, so the encoded bytes need storage that lasts until
        // the output is written; a local array would be gone by then.
        char *bytes = static_cast<char *>(Allocate(8));
        const int c = va_arg(args, int);
        uptr n = 0;
        // The byte is taken as a code point, so 0xE9 becomes two bytes of UTF-8.
        if (bytes) Utf8::EncodeChar(bytes, n, u32(u8(c)));
        const TextSpec t = ParseTextSpec(spec);
        AddPrintfText(CharRange(bytes, n), t.width, t.left);
        return;
    }
    // The pointer is consumed all the same, so that the next conversion reads its own argument.
    case 'n':
        (void)va_arg(args, void *);
        return; // writes nothing
    default:
        return;
    }
    // The slot goes in already bound and owned, so Arg never sees it and the destructor takes care
    // of it.
    AddSlot(FormatSlot{FormatSlot::Formatter, f, 0, 0, 1});
}

void Formatter::AddPrintfText(const CharRange &text, uptr width, bool left) {
    // Counted in bytes. The lambda runs this down to zero, so after padding on the left the final
    // addPadding adds nothing.
    uptr pad = width > text.size ? width - text.size : 0;
    auto addPadding = [&] {
        for (; pad; pad -= pad < sizeof(Spaces) - 1 ? pad : sizeof(Spaces) - 1)
            AddText(Spaces, pad < sizeof(Spaces) - 1 ? pad : sizeof(Spaces) - 1);
    };
    if (!left) addPadding();
    if (text.size) {
        void *storage = Allocate(sizeof(TextArgFormatter));
        if (!storage) return;
        AddSlot(FormatSlot{FormatSlot::Formatter, new (storage) TextArgFormatter(this, text), 0, 0, 1});
    }
    addPadding();
}

void Formatter::ParsePrintf(const char *format, va_list argsIn) {
    va_list args;
    // Working on a copy leaves the caller's list where it was. AddPrintfConversion takes the copy
    // by reference, so its reads and the '*' reads below advance the same list.
    va_copy(args, argsIn);
    const char *literal = format, *p = format;
    while (p && *p) {
        if (*p != '%') {
            ++p;
            continue;
        }
        if (p[1] == '%') {
            // The first '%' joins the run before it and the second is skipped: "50%% off" gives
            // "50%" and " off".
            AddText(literal, uptr(p - literal) + 1);
            p = literal = p + 2;
            continue;
        }
        const char *q = p + 1;
        char spec[32], size[4] = {};
        uptr specLength = 0, sizeLength = 0;
        // The end is tested first because strchr would also match the terminating NUL.
        while (*q && !std::strchr("diuxXoeEfgGspnc%", *q)) {
            if (*q == '*') {
                // A width or precision from the arguments, read in its place so that later
                // conversions read theirs.
                const int v = va_arg(args, int);
                const bool precision = specLength && spec[specLength - 1] == '.';
                if (precision && v < 0) {
                    --specLength; // a negative precision is taken as none
                } else {
                    if (v < 0 && specLength < sizeof(spec)) spec[specLength++] = '-'; // left-aligned
                    // An argument of 5 turns "%*d" into the spec "5", and -5 turns it into "-5".
                    // Negating as u64 also works for the smallest int, whose magnitude does not
                    // fit an int.
                    AppendDecimal(spec, specLength, sizeof(spec), v < 0 ? -u64(i64(v)) : u64(v));
                }
                ++q;
                continue;
            }
            // Digits after a leading 'I' belong to the prefix, as in "%I64d"; otherwise 64 would
            // be read as a width.
            const bool prefix =
                std::strchr("hlIzjtL", *q) || (sizeLength && size[0] == 'I' && *q >= '0' && *q <= '9');
            if (prefix) {
                // At most three characters are kept, so the fourth stays 0 and size can be
                // compared as a C string.
                if (sizeLength < 3) size[sizeLength++] = *q;
            } else if (specLength < sizeof(spec)) {
                spec[specLength++] = *q;
            }
            ++q;
        }
        if (!*q) break; // no conversion: the rest stays text
        // The run is flushed only once a conversion character is known, so that stopping above
        // leaves literal still covering the unfinished '%'.
        AddText(literal, uptr(p - literal));
        if (*q == '%')
            AddText(q, 1); // one '%', whatever comes between, as the C library prints it
        else
            AddPrintfConversion(*q, size, CharRange(spec, specLength), args);
        p = literal = q + 1;
    }
    if (p) AddText(literal, std::strlen(literal));
    va_end(args);
}

uptr FormatPrintfV(const FormatOutput &output, const char *format, va_list args) {
    // Finalize copies the argument texts into the output, so the views this local formatter holds
    // are not needed after the call.
    Formatter f(output);
    f.ParsePrintf(format, args);
    return f.Finalize();
}

uptr FormatPrintf(const FormatOutput &output, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const uptr size = FormatPrintfV(output, format, args);
    va_end(args);
    return size;
}

} // namespace Ostra
