#pragma once

#include "wendralruntime/blob/blobarray.h"

namespace Ostra {

// Reverses the byte order of one blob in place, or (Endianness_NativeUnchanged) walks it without
// changing it. Counts and offsets come from the blob itself, so
// every access is checked against the blob's bytes: a part that would reach outside is skipped and
// the blob is reported as damaged. Counts and offsets are always used in native order, so a swap
// in one direction and then the other restores the blob.
class BlobSwapper {
public:
    using RecordSwap = void (*)(BlobSwapper &swapper, u8 *record);

    BlobSwapper(Endianness direction, void *blob, u32 deepSize)
        : m_direction(direction), m_begin(static_cast<u8 *>(blob)), m_end(m_begin + deepSize) {}

    Endianness GetDirection() const { return m_direction; }
    // False once some count or offset pointed outside the blob.
    bool IsIntact() const { return m_intact; }

    // Inline: every record field goes through these, and a frame of blobs is walked field by field.
    void Words(u8 *p, u32 count = 1) {
        if (!Covers(p, u64(count) * 4) || m_direction == Endianness_NativeUnchanged) return;
        for (u32 i = 0; i < count; ++i)
            SwapU32InPlace(p + 4 * i);
    }
    // Bytes that no swap touches but that the record must still hold.
    void Bytes(u8 *p, u32 count) { Covers(p, count); }
    void Halves(u8 *p, u32 count = 1) {
        if (!Covers(p, u64(count) * 2) || m_direction == Endianness_NativeUnchanged) return;
        for (u32 i = 0; i < count; ++i)
            SwapU16InPlace(p + 2 * i);
    }
    // Reverses an array header and answers its native count and first element; null when the
    // array is empty or its elements do not lie inside the blob.
    u8 *ArrayHeader(u8 *header, u32 elementSize, u32 &count) {
        count = 0;
        if (!Covers(header, 8)) return nullptr;
        if (m_direction == Endianness_ForeignToNative) Words(header, 2);
        const u32 n = LoadU32(header);
        const i32 offset = i32(LoadU32(header + 4));
        if (m_direction != Endianness_ForeignToNative) Words(header, 2);
        if (n == 0) return nullptr;
        u8 *first = reinterpret_cast<u8 *>(uptr(header + 4) + uptr(iptr(offset)));
        if (!Covers(first, u64(n) * elementSize)) return nullptr;
        count = n;
        return first;
    }
    void Array(u8 *header, u32 elementSize, RecordSwap swapElement);
    void ArrayOfWords(u8 *header);
    void ArrayOfHalves(u8 *header);
    void ArrayOfBytes(u8 *header);
    void ArrayOfPairs(u8 *header);
    // A byte array holding one blob of another type, swapped within its own bytes.
    void Nested(u8 *header, RecordSwap swapBlob);
    void ArrayOfNested(u8 *header, RecordSwap swapBlob);

private:
    bool Covers(const u8 *p, u64 bytes) {
        if (uptr(p) >= uptr(m_begin) && uptr(p) <= uptr(m_end) && bytes <= u64(uptr(m_end) - uptr(p)))
            return true;
        m_intact = false;
        return false;
    }

    Endianness m_direction;
    u8 *m_begin;
    u8 *m_end;
    bool m_intact = true;
};

} // namespace Ostra
