/*
 * Builds text in one heap block that grows in whole steps of the granularity. Constructors and
 * assignments go through the same append calls as later edits. Each append, insert or resize first
 * asks Grow for room and, if that fails, leaves the text as it was. Edits clear m_lengthIsSize,
 * which GetLength sets again when it finds that every character takes one byte.
 */
#include "wendralruntime/strings/stringbuffer.h"

#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/strings/string.h"
#include "wendralruntime/strings/utf8.h"

#include <cstring>

namespace Ostra {

StringBuffer::StringBuffer(MemoryHeap *heap) : m_heap(heap ? heap : MemoryHeap::GetGlobalHeap()) {}

// The copy does not take over the source's heap: a null heap means the global one here too.
StringBuffer::StringBuffer(const StringBuffer &other, MemoryHeap *heap) : StringBuffer(heap) {
    AppendString(other.CStr(), iptr(other.m_size));
}

StringBuffer::StringBuffer(const String &s, MemoryHeap *heap) : StringBuffer(heap) {
    AppendString(s.CStr(), iptr(s.GetSize()));
}

StringBuffer::StringBuffer(const char *text, MemoryHeap *heap) : StringBuffer(heap) {
    AppendString(text);
}

StringBuffer::StringBuffer(const char *text, uptr byteSize, MemoryHeap *heap) : StringBuffer(heap) {
    AppendString(text, iptr(byteSize));
}

StringBuffer::StringBuffer(const char16_t *wide, MemoryHeap *heap) : StringBuffer(heap) {
    AppendWide(wide);
}

StringBuffer::StringBuffer(uptr granularity, MemoryHeap *heap) : StringBuffer(heap) {
    SetGranularity(granularity);
}

StringBuffer::~StringBuffer() {
    if (m_text) m_heap->Free(m_text);
}

StringBuffer &StringBuffer::operator=(const StringBuffer &other) {
    // Without this check, Resize(0) would cut the source before it is read.
    if (this != &other) {
        Resize(0);
        AppendString(other.CStr(), iptr(other.m_size));
    }
    return *this;
}

StringBuffer &StringBuffer::operator=(const String &s) {
    Resize(0);
    AppendString(s.CStr(), iptr(s.GetSize()));
    return *this;
}

StringBuffer &StringBuffer::operator=(const char *text) {
    Resize(0);
    AppendString(text);
    return *this;
}

StringBuffer &StringBuffer::operator=(const char16_t *wide) {
    Resize(0);
    AppendWide(wide);
    return *this;
}

// Makes room for newSize bytes plus the NUL, hence the strict comparison. With a granularity of
// 512, 511 bytes take a 512-byte block and 512 bytes take 1024. On failure the members keep their
// old values.
bool StringBuffer::Grow(uptr newSize) {
    if (newSize < m_capacity) return true;
    const uptr capacity = (newSize + m_granularity) / m_granularity * m_granularity;
    char *p = static_cast<char *>(m_text ? m_heap->Realloc(m_text, capacity) : m_heap->Alloc(capacity));
    if (!p) return false;
    // A first block gets its NUL at once, since Insert moves the tail together with its NUL.
    if (!m_text) p[0] = 0;
    m_text = p;
    m_capacity = capacity;
    return true;
}

// The capacity counts the NUL, so Reserve(512) asks Grow for 511 bytes of text and fits one
// 512-byte step.
bool StringBuffer::Reserve(uptr byteCapacity) {
    return byteCapacity == 0 || Grow(byteCapacity - 1);
}

// Bytes gained by a larger size are not filled in; the caller must write them.
void StringBuffer::Resize(uptr byteSize) {
    if (!Grow(byteSize)) return;
    m_size = byteSize;
    m_text[m_size] = 0;
    m_lengthIsSize = false;
}

void StringBuffer::Clear() {
    if (!m_text) Grow(0);
    m_size = 0;
    if (m_text) m_text[0] = 0;
    m_lengthIsSize = false;
}

void StringBuffer::AppendString(const char *text, iptr byteSize) {
    if (!text || byteSize == 0) return;
    const uptr n = byteSize < 0 ? std::strlen(text) : uptr(byteSize);
    if (!Grow(m_size + n)) return;
    std::memmove(m_text + m_size, text, n);
    m_size += n;
    m_text[m_size] = 0;
    m_lengthIsSize = false;
}

void StringBuffer::AppendChar(u32 c) {
    // The longest form takes six bytes. A code point without an encoding leaves n at 0, so nothing
    // is appended.
    char bytes[8];
    uptr n = 0;
    Utf8::EncodeChar(bytes, n, c);
    AppendString(bytes, iptr(n));
}

void StringBuffer::AppendWide(const char16_t *wide, iptr units) {
    if (!wide) return;
    const uptr n = Utf8::GetWideEncodedSize(wide, units);
    if (!n || !Grow(m_size + n)) return;
    // EncodeWide writes the NUL itself, into the byte Grow keeps for it.
    Utf8::EncodeWide(m_text + m_size, wide, units);
    m_size += n;
    m_lengthIsSize = false;
}

uptr StringBuffer::ByteIndex(uptr charIndex) const {
    // With one byte per character the index is already the byte offset. An index past the end is
    // held to the size, so Insert appends there.
    if (m_lengthIsSize) return charIndex < m_size ? charIndex : m_size;
    return Utf8::GetByteIndex(charIndex, CStr(), iptr(m_size));
}

void StringBuffer::Insert(const char *text, uptr charIndex, iptr byteSize) {
    if (!text || byteSize == 0) return;
    const uptr n = byteSize < 0 ? std::strlen(text) : uptr(byteSize);
    const uptr at = ByteIndex(charIndex);
    if (!Grow(m_size + n)) return;
    std::memmove(m_text + at + n, m_text + at, m_size - at + 1); // the tail with its NUL
    std::memcpy(m_text + at, text, n);
    m_size += n;
    m_lengthIsSize = false;
}

uptr StringBuffer::InsertCharAt(u32 c, uptr charIndex) {
    char bytes[8];
    uptr n = 0;
    Utf8::EncodeChar(bytes, n, c);
    Insert(bytes, charIndex, iptr(n));
    return n;
}

uptr StringBuffer::GetLength() {
    if (m_lengthIsSize) return m_size;
    const uptr n = Utf8::GetLength(CStr(), iptr(m_size));
    // A character takes at least one byte, so equal counts mean that all are single bytes.
    m_lengthIsSize = n == m_size;
    return n;
}

void StringBuffer::SetGranularity(uptr granularity) {
    // Rounds up to a power of two, at least 16: 100 gives 128. An existing block keeps its size
    // until it next grows.
    uptr g = 16;
    while (g < granularity)
        g *= 2;
    m_granularity = g;
}

} // namespace Ostra
