#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/strings/charrange.h"

#include <atomic>

namespace Ostra {

class MemoryHeap;
class StringBuffer;

// The shared block of a string, allocated as byte size + 16 bytes.
struct StringData {
    u64 sizeWord; // bits 0-62: byte size; bit 63: every character is one byte
    std::atomic<i32> count;
    char text[4]; // size bytes, then a NUL: the block runs on past the array, so index it through a pointer
};

// Fills a freshly allocated block of an announced byte size.
class StringFiller {
public:
    virtual ~StringFiller() = default;
    virtual void Fill(char *buffer, uptr byteSize) = 0;
};

// Constructor tag: keep the text in the heap that owns the string object's own address.
struct InOwnerHeap {};

// Shared, immutable, reference-counted UTF-8 text. Copies in the same heap share one block; every
// edit builds a new block. Lengths are bytes unless the name says characters.
class String {
public:
    String();
    String(const char *text);
    String(const char *text, uptr byteSize);
    String(StringFiller &filler, uptr byteSize);
    String(const char *a, const char *b, const char *c);
    explicit String(const CharRange &range);
    explicit String(const StringBuffer &buffer);
    explicit String(const char16_t *wide);
    String(const String &other);
    String(String &&other) noexcept;
    // Kind 1: the text lives in the heap that owns this object's address.
    explicit String(InOwnerHeap);
    String(InOwnerHeap, const char *text);
    String(InOwnerHeap, const String &other);
    // Kind 2: an explicit heap (null for the copy form: the source's heap).
    explicit String(MemoryHeap *heap);
    String(MemoryHeap *heap, const char *text);
    String(MemoryHeap *heap, const char *text, uptr byteSize);
    String(MemoryHeap *heap, const char *a, const char *b, const char *c);
    String(MemoryHeap *heap, const char16_t *wide);
    String(const String &other, MemoryHeap *heap);
    ~String();

    String &operator=(const String &other);
    String &operator=(String &&other) noexcept;
    String &operator=(const char *text);
    String &operator=(const StringBuffer &buffer);
    String &operator=(const char16_t *wide);
    void AssignString(const char *text, uptr byteSize);
    void Assign(StringFiller &filler, uptr byteSize);
    String &operator+=(const String &other);
    String operator+(const String &other) const;
    String operator+(const char *text) const;
    void AppendString(const char *text, iptr byteSize = -1);
    void AppendChar(u32 codePoint);
    void AppendWide(const char16_t *wide, iptr unitCount = -1);
    void Insert(const char *text, uptr charIndex, iptr byteSize = -1);
    uptr InsertCharAt(u32 codePoint, uptr charIndex);
    void Remove(uptr charIndex, uptr charCount);
    void Clear();

    const char *CStr() const { return Data()->text; }
    uptr GetSize() const { return uptr(Data()->sizeWord & SizeMask); }
    bool IsEmpty() const { return GetSize() == 0; }
    uptr GetLength() const;
    u32 GetCharAt(uptr charIndex) const;
    // The code point and the position behind it; no position when it is the last character.
    u32 DecodeCharAt(uptr charIndex, const char **next) const;
    String Substring(uptr start, uptr end) const;
    String ToLower() const;
    String ToUpper() const;
    MemoryHeap *GetHeap() const;
    CharRange GetRange() const { return CharRange(CStr(), GetSize()); }
    // The part after the last '/' or '\'.
    CharRange GetFileName() const;
    // From the last '.' after the last separator, the dot included; empty without one.
    CharRange GetExtension() const;
    // Pieces between any of the separators; empty pieces only when asked for.
    void Split(const char *separators, Array<String> &out, bool keepEmpty) const;

    // File paths: '/' and '\' both separate; a protocol prefix runs up to and including the first
    // "://". Absent parts give the empty string.
    // The part from the last '.' after the last separator, dot included.
    static String GetExtension(const char *path);
    // After the last separator; the whole path without one.
    static String GetFileName(const char *path);
    // Up to and including the last separator.
    static String GetDirectory(const char *path);
    static String GetProtocol(const char *path);
    static void RemoveExtension(String &path);
    static void RemoveProtocol(String &path);
    static bool HasExtension(const char *path);
    static bool HasProtocol(const char *path);
    // Null or empty, starting with a separator, or with a ':' directly followed by a separator
    // before any other separator (a drive).
    static bool IsAbsolutePath(const char *path);
    // Where the file name starts, and its last '.' (null when none); either output may be null.
    static void SplitFileName(const char *path, const char **fileName, const char **lastDot);

    bool operator==(const String &o) const { return GetRange() == o.GetRange(); }
    bool operator==(const char *o) const { return GetRange() == CharRange(o); }

    // True when the block is shared with the static empty block (tests and debugging).
    bool UsesStaticEmptyBlock() const;
    i32 GetBlockRefCount() const;

    static void EscapeXml(const char *text, uptr byteSize, String &destination);
    static void UnescapeXml(const char *text, uptr byteSize, String &destination);
    static u64 HashNoCase(const void *bytes, uptr byteSize, u64 seed);
    static u64 Hash(const void *bytes, uptr byteSize, u64 seed);
    static int CompareNoCase(const char *a, const char *b);
    static int CompareNoCaseCounted(const char *counted, const char *text, uptr count);
    static bool IsSpace(u32 codePoint);

private:
    static constexpr u64 OneBytePerChar = u64(1) << 63;
    static constexpr u64 SizeMask = ~OneBytePerChar;
    enum Kind : uptr { Global = 0, OwnerHeap = 1, ExplicitHeap = 2 };

    StringData *Data() const { return reinterpret_cast<StringData *>(m_word & ~uptr(3)); }
    uptr Kind_() const { return m_word & 3; }
    void SetData(StringData *d) { m_word = uptr(d) | Kind_(); }
    void Replace(StringData *d);
    void ShareOrCopy(const String &other);
    uptr ByteIndex(uptr charIndex) const;
    void Splice(uptr at, uptr removeBytes, const char *insert, uptr insertBytes, bool keepFlag);

    uptr m_word; // block address with the kind in the two low bits
    MemoryHeap *m_heap = nullptr;
};

} // namespace Ostra
