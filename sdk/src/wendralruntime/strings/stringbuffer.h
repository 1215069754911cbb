/*
 * Keeps one block of text in a chosen heap and edits it in place through appends, inserts and
 * resizes. Sizes are bytes, while insert positions are characters. An edit that grows the block
 * may move it, so pointers from CStr and ranges from GetRange must be fetched again afterwards.
 */
#pragma once

#include "wendralruntime/strings/charrange.h"

namespace Ostra {

class MemoryHeap;
class String;

// Growable text; it owns its bytes, which always end with a NUL once allocated.
class StringBuffer {
public:
    explicit StringBuffer(MemoryHeap *heap = nullptr);
    StringBuffer(const StringBuffer &other, MemoryHeap *heap = nullptr);
    explicit StringBuffer(const String &s, MemoryHeap *heap = nullptr);
    explicit StringBuffer(const char *text, MemoryHeap *heap = nullptr);
    StringBuffer(const char *text, uptr byteSize, MemoryHeap *heap = nullptr);
    explicit StringBuffer(const char16_t *wide, MemoryHeap *heap = nullptr);
    StringBuffer(uptr granularity, MemoryHeap *heap);
    ~StringBuffer();

    StringBuffer &operator=(const StringBuffer &other);
    StringBuffer &operator=(const String &s);
    StringBuffer &operator=(const char *text);
    StringBuffer &operator=(const char16_t *wide);

    void AppendString(const char *text, iptr byteSize = -1);
    void AppendChar(u32 codePoint);
    void AppendWide(const char16_t *wide, iptr unitCount = -1);
    void Insert(const char *text, uptr charIndex, iptr byteSize = -1);
    uptr InsertCharAt(u32 codePoint, uptr charIndex);
    bool Reserve(uptr byteCapacity);
    void Resize(uptr byteSize);
    void Clear();
    // Not const, because it records in m_lengthIsSize what the scan finds.
    uptr GetLength();
    void SetGranularity(uptr granularity);

    // An empty literal serves until the first allocation, so the result is never null.
    const char *CStr() const { return m_text ? m_text : ""; }
    uptr GetSize() const { return m_size; }
    uptr GetCapacity() const { return m_capacity; }
    uptr GetGranularity() const { return m_granularity; }
    CharRange GetRange() const { return CharRange(CStr(), m_size); }

private:
    bool Grow(uptr newSize);
    uptr ByteIndex(uptr charIndex) const;

    char *m_text = nullptr;
    uptr m_size = 0;
    // Includes the byte for the NUL, so it is above m_size once a block exists.
    uptr m_capacity = 0;
    uptr m_granularity = 512;
    // True only after GetLength has found one byte per character; false may just mean not measured
    // since the last edit.
    bool m_lengthIsSize = false;
    MemoryHeap *m_heap;
};

} // namespace Ostra
