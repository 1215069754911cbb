/*
 * Implements a UTF-8 string whose text lives in a reference-counted block. Copies share a block
 * when both strings use the same heap. Edits never write into an existing text: they build a new
 * block, through MakeData, MakeWide or a filler, and Replace swaps it in and drops the old one.
 * The word that points to the block also carries the kind of heap the string uses. Without a heap
 * or memory the result is the shared empty block, not an error.
 */
#include "wendralruntime/strings/string.h"

#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/strings/stringbuffer.h"
#include "wendralruntime/strings/utf8.h"

#include <atomic>
#include <cstring>
#include <strings.h>

namespace Ostra {

namespace {
// The top bit of the size word records that every character is one byte, so a character index is
// also a byte index. A clear bit means only that this is not known.
constexpr u64 OneBytePerChar = u64(1) << 63;

// The initial count of 1 is the static block's own reference, so balanced releases never bring it
// to zero and it never reaches Free.
StringData s_empty{OneBytePerChar, {1}, {0}};

// Hands out a counted reference like any other block, so callers can release it without a special
// case.
StringData *ShareEmpty() {
    s_empty.count.fetch_add(1);
    return &s_empty;
}

void ReleaseData(StringData *d) {
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference.
    if (d->count.fetch_sub(1) == 1) MemoryHeap::GetGlobalHeap()->Free(d);
}

struct Piece {
    const char *text;
    uptr size;
};

// One block holding the pieces behind each other; size 0 shares the static empty block.
StringData *MakeData(MemoryHeap *heap, std::initializer_list<Piece> pieces, bool oneBytePerChar) {
    uptr size = 0;
    for (const Piece &p : pieces)
        size += p.size;
    if (size == 0 || !heap) return ShareEmpty();
    // Sixteen bytes on top of the text make room for the size word, the count and the closing NUL.
    auto *d = static_cast<StringData *>(heap->Alloc(size + 16));
    if (!d) return ShareEmpty();
    d->sizeWord = size | (oneBytePerChar ? OneBytePerChar : 0);
    // The block is raw memory, so the atomic has to be constructed before it is used.
    new (&d->count) std::atomic<i32>(1);
    char *const text = d->text;
    uptr at = 0;
    for (const Piece &p : pieces) {
        // An empty piece may have a null pointer, as when Splice only removes.
        if (p.size) std::memcpy(text + at, p.text, p.size);
        at += p.size;
    }
    text[size] = 0;
    return d;
}

uptr Length(const char *text) {
    return text ? std::strlen(text) : 0;
}

// Measures first and encodes second, so both passes must see the same units. Callers pass -1 for a
// text that ends in NUL.
StringData *MakeWide(MemoryHeap *heap, const char16_t *wide, iptr units) {
    if (!wide || !heap) return ShareEmpty();
    const uptr size = Utf8::GetWideEncodedSize(wide, units);
    if (size == 0) return ShareEmpty();
    auto *d = static_cast<StringData *>(heap->Alloc(size + 16));
    if (!d) return ShareEmpty();
    d->sizeWord = size;
    new (&d->count) std::atomic<i32>(1);
    Utf8::EncodeWide(d->text, wide, units);
    return d;
}
} // namespace

// ---- Construction ------------------------------------------------------------------------

String::String() : m_word(uptr(ShareEmpty())) {}

String::String(const char *text)
    : m_word(uptr(MakeData(MemoryHeap::GetGlobalHeap(), {{text, Length(text)}}, false))) {}

String::String(const char *text, uptr byteSize)
    : m_word(uptr(MakeData(MemoryHeap::GetGlobalHeap(), {{text, text ? byteSize : 0}}, false))) {}

// Starts on the empty block because Assign ends in Replace, which releases whatever block the
// string holds.
String::String(StringFiller &filler, uptr byteSize) : m_word(uptr(ShareEmpty())) {
    Assign(filler, byteSize);
}

String::String(const char *a, const char *b, const char *c)
    : m_word(uptr(
          MakeData(MemoryHeap::GetGlobalHeap(), {{a, Length(a)}, {b, Length(b)}, {c, Length(c)}}, false))) {}

String::String(const CharRange &r)
    : m_word(uptr(MakeData(MemoryHeap::GetGlobalHeap(), {{r.text, r.size}}, false))) {}

String::String(const StringBuffer &b)
    : m_word(uptr(MakeData(MemoryHeap::GetGlobalHeap(), {{b.CStr(), b.GetSize()}}, false))) {}

String::String(const char16_t *wide) : m_word(uptr(MakeWide(MemoryHeap::GetGlobalHeap(), wide, -1))) {}

String::String(const String &other) : m_word(uptr(ShareEmpty())) {
    ShareOrCopy(other);
}

// Moving shares or copies just as copying does, so the source keeps its value.
String::String(String &&other) noexcept : m_word(uptr(ShareEmpty())) {
    ShareOrCopy(other);
}

// The heap kind is OR-ed into the low bits of the block address, which alignment leaves free.
String::String(InOwnerHeap) : m_word(uptr(ShareEmpty()) | OwnerHeap) {}

String::String(InOwnerHeap, const char *text) : m_word(uptr(ShareEmpty()) | OwnerHeap) {
    AssignString(text, Length(text));
}

String::String(InOwnerHeap, const String &other) : m_word(uptr(ShareEmpty()) | OwnerHeap) {
    ShareOrCopy(other);
}

String::String(MemoryHeap *heap) : m_word(uptr(ShareEmpty()) | ExplicitHeap), m_heap(heap) {}

String::String(MemoryHeap *heap, const char *text) : String(heap) {
    AssignString(text, Length(text));
}

String::String(MemoryHeap *heap, const char *text, uptr byteSize) : String(heap) {
    AssignString(text, text ? byteSize : 0);
}

String::String(MemoryHeap *heap, const char *a, const char *b, const char *c) : String(heap) {
    Replace(MakeData(GetHeap(), {{a, Length(a)}, {b, Length(b)}, {c, Length(c)}}, false));
}

String::String(MemoryHeap *heap, const char16_t *wide) : String(heap) {
    Replace(MakeWide(GetHeap(), wide, -1));
}

// A null heap means the heap of the other string, in which case the block can be shared.
String::String(const String &other, MemoryHeap *heap) : String(heap ? heap : other.GetHeap()) {
    ShareOrCopy(other);
}

String::~String() {
    ReleaseData(Data());
}

// ---- Assignment and editing ------------------------------------------------------------------

void String::Replace(StringData *d) {
    StringData *old = Data();
    SetData(d);
    ReleaseData(old);
}

void String::ShareOrCopy(const String &other) {
    if (other.Data() == Data()) return;
    MemoryHeap *heap = GetHeap();
    // A block stays with strings of its own heap; a string of another heap gets a copy. The static
    // empty block belongs to no heap and can be shared by all.
    if (other.GetHeap() == heap || other.UsesStaticEmptyBlock()) {
        // Counted before Replace, which takes this reference over.
        other.Data()->count.fetch_add(1);
        Replace(other.Data());
    } else {
        // The copy has the same characters, so what is known about their width still holds.
        const u64 flag = other.Data()->sizeWord & OneBytePerChar;
        Replace(MakeData(heap, {{other.CStr(), other.GetSize()}}, flag != 0));
    }
}

String &String::operator=(const String &other) {
    ShareOrCopy(other);
    return *this;
}

String &String::operator=(String &&other) noexcept {
    ShareOrCopy(other);
    return *this;
}

String &String::operator=(const char *text) {
    AssignString(text, Length(text));
    return *this;
}

String &String::operator=(const StringBuffer &b) {
    AssignString(b.CStr(), b.GetSize());
    return *this;
}

String &String::operator=(const char16_t *wide) {
    Replace(MakeWide(GetHeap(), wide, -1));
    return *this;
}

void String::AssignString(const char *text, uptr byteSize) {
    Replace(MakeData(GetHeap(), {{text, text ? byteSize : 0}}, false));
}

// The filler must write exactly byteSize bytes, as the terminator goes right behind them. With a
// size of 0 it is not called at all.
void String::Assign(StringFiller &filler, uptr byteSize) {
    MemoryHeap *heap = GetHeap();
    StringData *d = byteSize && heap ? static_cast<StringData *>(heap->Alloc(byteSize + 16)) : nullptr;
    if (!d) {
        Replace(ShareEmpty());
        return;
    }
    d->sizeWord = byteSize;
    new (&d->count) std::atomic<i32>(1);
    char *const text = d->text;
    // The old block is still held here, so a filler may read from this string's previous text, for
    // instance when a string is formatted into itself.
    filler.Fill(text, byteSize);
    text[byteSize] = 0;
    Replace(d);
}

String &String::operator+=(const String &other) {
    // The result is known to be one byte per character only if both parts are.
    const bool flag = (Data()->sizeWord & other.Data()->sizeWord & OneBytePerChar) != 0;
    Replace(MakeData(GetHeap(), {{CStr(), GetSize()}, {other.CStr(), other.GetSize()}}, flag));
    return *this;
}

String String::operator+(const String &other) const {
    // The copy may share this string's block; appending gives s a new one and leaves this string
    // alone.
    String s(*this);
    s.AppendString(other.CStr(), iptr(other.GetSize()));
    return s;
}

String String::operator+(const char *text) const {
    String s(*this);
    s.AppendString(text, -1);
    return s;
}

// Joins what stands before the cut, the inserted bytes and what follows it. For "abcdef", at 2
// with 3 bytes removed and "X" inserted gives "ab", "X" and "f". The cut must lie inside the text,
// since size - at - removeBytes is unsigned. Inserted text is not examined, so only a pure removal
// may keep the flag.
void String::Splice(uptr at, uptr removeBytes, const char *insert, uptr insertBytes, bool keepFlag) {
    const uptr size = GetSize();
    const bool flag = keepFlag && (Data()->sizeWord & OneBytePerChar);
    Replace(MakeData(
        GetHeap(),
        {{CStr(), at}, {insert, insertBytes}, {CStr() + at + removeBytes, size - at - removeBytes}}, flag));
}

// A negative size means that the text ends in NUL; a null text or a size of 0 changes nothing.
void String::AppendString(const char *text, iptr byteSize) {
    if (!text || byteSize == 0) return;
    Splice(GetSize(), 0, text, byteSize < 0 ? Length(text) : uptr(byteSize), false);
}

void String::AppendChar(u32 c) {
    char bytes[8];
    uptr n = 0;
    Utf8::EncodeChar(bytes, n, c);
    if (n) Splice(GetSize(), 0, bytes, n, false);
}

void String::AppendWide(const char16_t *wide, iptr units) {
    if (!wide) return;
    StringData *encoded = MakeWide(GetHeap(), wide, units);
    const uptr n = uptr(encoded->sizeWord & SizeMask);
    if (n) Splice(GetSize(), 0, encoded->text, n, false);
    // Splice has copied the bytes by now. This also gives back the reference when MakeWide
    // returned the shared empty block.
    ReleaseData(encoded);
}

// Turns a character index into a byte offset: directly, cut to the size, when the flag is set, and
// otherwise by walking the UTF-8 text.
uptr String::ByteIndex(uptr charIndex) const {
    const uptr size = GetSize();
    if (Data()->sizeWord & OneBytePerChar) return charIndex < size ? charIndex : size;
    return Utf8::GetByteIndex(charIndex, CStr(), iptr(size));
}

// The position counts characters, while the size counts bytes.
void String::Insert(const char *text, uptr charIndex, iptr byteSize) {
    if (!text) return;
    const uptr n = byteSize < 0 ? Length(text) : uptr(byteSize);
    if (n) Splice(ByteIndex(charIndex), 0, text, n, false);
}

uptr String::InsertCharAt(u32 c, uptr charIndex) {
    char bytes[8];
    uptr n = 0;
    Utf8::EncodeChar(bytes, n, c);
    if (n) Splice(ByteIndex(charIndex), 0, bytes, n, false);
    return n;
}

void String::Remove(uptr charIndex, uptr charCount) {
    const uptr from = ByteIndex(charIndex);
    if (from >= GetSize() || charCount == 0) return;
    const uptr to = ByteIndex(charIndex + charCount);
    // Taking characters away cannot bring in a longer one, so the flag is kept.
    Splice(from, to - from, nullptr, 0, true);
}

void String::Clear() {
    Replace(ShareEmpty());
}

// ---- Queries -------------------------------------------------------------------------------------

uptr String::GetLength() const {
    StringData *d = Data();
    const uptr size = GetSize();
    if (d->sizeWord & OneBytePerChar) return size;
    const uptr n = Utf8::GetLength(d->text, iptr(size));
    // Every sharer agrees on this bit, so setting it without a lock is harmless.
    if (n == size) reinterpret_cast<std::atomic<u64> &>(d->sizeWord).fetch_or(OneBytePerChar);
    return n;
}

u32 String::GetCharAt(uptr charIndex) const {
    const uptr at = ByteIndex(charIndex);
    if (at >= GetSize()) return 0;
    const char *p = CStr() + at;
    return Utf8::DecodeNextChar(p);
}

u32 String::DecodeCharAt(uptr charIndex, const char **next) const {
    const char *p = CStr();
    const char *end = p + GetSize();
    u32 c = 0;
    for (uptr i = 0; i <= charIndex && p < end; ++i)
        c = Utf8::DecodeNextChar(p);
    // The next pointer becomes null once the walk has reached the end of the text.
    if (next) *next = p < end ? p : nullptr;
    return c;
}

// Takes characters from start up to but not including end; (1, 99) on "abc" gives "bc". Calling
// GetLength first may set the flag, which makes both ByteIndex calls below direct.
String String::Substring(uptr start, uptr end) const {
    const uptr length = GetLength();
    if (end > length) end = length;
    if (start >= length || start >= end) return String();
    const uptr from = ByteIndex(start), to = ByteIndex(end);
    return String(CStr() + from, to - from);
}

namespace {
String MapCase(const String &s, u32 (*map)(u32)) {
    String out;
    char buffer[512];
    uptr n = 0;
    const char *p = s.CStr();
    const char *end = p + s.GetSize();
    while (p < end) {
        Utf8::EncodeChar(buffer, n, map(Utf8::DecodeNextChar(p)));
        // Flushing at 504 leaves at least 8 bytes free for the next encoded character. The mapped
        // character may differ in length from the original, so the text cannot be converted in
        // place.
        if (n >= 504) {
            out.AppendString(buffer, iptr(n));
            n = 0;
        }
    }
    out.AppendString(buffer, iptr(n));
    return out;
}
} // namespace

String String::ToLower() const {
    return MapCase(*this, Unicode::ToLower);
}

String String::ToUpper() const {
    return MapCase(*this, Unicode::ToUpper);
}

MemoryHeap *String::GetHeap() const {
    MemoryHeap *global = MemoryHeap::GetGlobalHeap();
    switch (Kind_()) {
    case Global:
        return global;
    case OwnerHeap:
        // Looks up the heap from the address of the String object itself, so this kind is meant
        // for strings that lie inside a heap block.
        return global ? global->GetHeapOf(this) : nullptr;
    case ExplicitHeap:
        return m_heap;
    default:
        return nullptr;
    }
}

// Accepts both kinds of slash; a path that ends in one gives an empty name. The result is a view
// into the block and must not outlive it.
CharRange String::GetFileName() const {
    const CharRange r = GetRange();
    uptr start = r.size;
    while (start > 0 && r.text[start - 1] != '/' && r.text[start - 1] != '\\')
        --start;
    return CharRange(r.text + start, r.size - start);
}

// The extension includes its dot: "a.tar.gz" gives ".gz". Only the file name is searched, so a dot
// in a directory does not count.
CharRange String::GetExtension() const {
    const CharRange name = GetFileName();
    const iptr dot = name.FindLastChar('.');
    return dot < 0 ? CharRange(name.text + name.size, 0) : CharRange(name.text + dot, name.size - uptr(dot));
}

void String::Split(const char *separators, Array<String> &out, bool keepEmpty) const {
    out.Clear();
    const char *p = CStr();
    const char *end = p + GetSize();
    const char *piece = p;
    for (; p < end; ++p) {
        // Each byte of separators cuts on its own. strchr also matches its terminator, so a NUL
        // inside the text cuts too.
        if (!std::strchr(separators, *p)) continue;
        if (p > piece || keepEmpty) out.PushBack(String(piece, uptr(p - piece)));
        piece = p + 1;
    }
    // With keepEmpty, "a,,b" gives three pieces, but nothing is added after a trailing separator.
    if (end > piece) out.PushBack(String(piece, uptr(end - piece)));
}

bool String::UsesStaticEmptyBlock() const {
    return Data() == &s_empty;
}

i32 String::GetBlockRefCount() const {
    return Data()->count.load();
}

// ---- Text utilities -----------------------------------------------------------------------------

void String::EscapeXml(const char *text, uptr byteSize, String &destination) {
    // The result is collected apart from the destination, so the source may be the destination's
    // own text.
    StringBuffer out;
    const char *p = text, *end = text + byteSize;
    while (p < end) {
        const u32 c = Utf8::DecodeNextChar(p);
        if (p >= end) break;
        switch (c) {
        case '<':
            out.AppendString("&lt;");
            break;
        case '>':
            out.AppendString("&gt;");
            break;
        case '"':
            out.AppendString("&quot;");
            break;
        case '\'':
            out.AppendString("&apos;");
            break;
        case '&':
            out.AppendString("&amp;");
            break;
        default:
            out.AppendChar(c);
        }
    }
    destination = out;
}

void String::UnescapeXml(const char *text, uptr byteSize, String &destination) {
    static const struct {
        const char *name;
        uptr size;
        char c;
    } entities[] = {
        {"quot;", 5, '"'}, {"apos;", 5, '\''}, {"amp;", 4, '&'}, {"lt;", 3, '<'}, {"gt;", 3, '>'}};
    StringBuffer out;
    const char *p = text, *end = text + byteSize;
    while (p < end) {
        const u32 c = Utf8::DecodeNextChar(p);
        if (p >= end) break;
        if (c == '&') {
            bool matched = false;
            for (const auto &e : entities) {
                // p already stands behind the '&', so the names are listed without it. The
                // remaining length is checked first to keep memcmp inside the text. A decoded '&'
                // is not examined again, and one that matches no name is copied as it is.
                if (uptr(end - p) >= e.size && std::memcmp(p, e.name, e.size) == 0) {
                    out.AppendChar(u8(e.c));
                    p += e.size;
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        out.AppendChar(c);
    }
    destination = out;
}

// Gives the same value as Hash over the text with A to Z lowered; bytes outside that range are
// left alone.
u64 String::HashNoCase(const void *bytes, uptr size, u64 seed) {
    const auto *b = static_cast<const u8 *>(bytes);
    u64 h = seed;
    for (uptr i = size; i-- > 0;) {
        u8 c = b[i];
        if (c >= 'A' && c <= 'Z') c = u8(c + ('a' - 'A'));
        h = (h * 33) ^ c;
    }
    return h;
}

// Runs from the last byte to the first. For "ab" with seed 0, 'b' gives 98, then 98 * 33 = 3234
// combined with 'a' (97) gives 3267.
u64 String::Hash(const void *bytes, uptr size, u64 seed) {
    const auto *b = static_cast<const u8 *>(bytes);
    u64 h = seed;
    for (uptr i = size; i-- > 0;)
        h = (h * 33) ^ b[i];
    return h;
}

int String::CompareNoCase(const char *a, const char *b) {
    return strcasecmp(a, b);
}

// The counted text needs no terminator. When one text is the start of the other, the difference in
// length decides: "abcde" with count 5 against "abc" gives 2.
int String::CompareNoCaseCounted(const char *counted, const char *text, uptr count) {
    auto lower = [](u8 c) { return c >= 'A' && c <= 'Z' ? u8(c + 32) : c; };
    uptr i = 0;
    for (; i < count && text[i] != 0; ++i) {
        const int d = int(lower(u8(counted[i]))) - int(lower(u8(text[i])));
        if (d) return d;
    }
    if (i == count && text[i] == 0) return 0;
    return int(count) - int(std::strlen(text));
}

// Takes a decoded code point, not a byte. The no-break space U+00A0 is not included.
bool String::IsSpace(u32 c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
           c == 0x2029 || c == 0x205F || c == 0x3000;
}

} // namespace Ostra
