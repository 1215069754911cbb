#pragma once

#include "wendralruntime/base/types.h"

#include <cstring>

namespace Ostra {

// Name space in bits 16-23, category in bits 8-15, the type's slot in its category in bits 0-7.
using BlobTypeId = u32;

// The direction of a byte-order swap: whether counts and offsets are readable before or after
// their own bytes are reversed.
enum Endianness : u32 {
    Endianness_ForeignToNative = 0, // the data is foreign now
    Endianness_NativeToForeign = 1, // the data is native now
    // The data is native and stays so: the walk only checks that every part lies inside the blob.
    Endianness_NativeUnchanged = 2,
};

// The only kind of reference inside a blob: a count and the distance from the offset field to the
// first element. An empty array is {0, 0}.
template <typename T> struct BlobArray {
    u32 m_count = 0;
    i32 m_offset = 0;

    u32 GetCount() const { return m_count; }
    const T *GetValues() const {
        return reinterpret_cast<const T *>(reinterpret_cast<const char *>(&m_offset) + m_offset);
    }
    T *GetValues() { return reinterpret_cast<T *>(reinterpret_cast<char *>(&m_offset) + m_offset); }
};

// The bytes of one blob, for readers that must not trust the counts and offsets they find.
struct BlobBounds {
    const u8 *begin;
    const u8 *end;

    bool Contains(const void *p, u64 bytes) const {
        const uptr q = uptr(p);
        return q >= uptr(begin) && q <= uptr(end) && bytes <= u64(uptr(end) - q);
    }
    // The elements of an array that lies inside these bounds at its elements' alignment, or null
    // (also for an empty array). Built blobs always align their arrays; a damaged one may not.
    template <typename T> const T *Values(const BlobArray<T> &a) const {
        if (!Contains(&a, sizeof(a)) || a.m_count == 0) return nullptr;
        const uptr first = uptr(&a.m_offset) + uptr(iptr(a.m_offset));
        if (first & (alignof(T) - 1)) return nullptr;
        const void *p = reinterpret_cast<const void *>(first);
        return Contains(p, u64(a.m_count) * sizeof(T)) ? static_cast<const T *>(p) : nullptr;
    }
};

// Blob memory may come from an image at any address, so words are moved bytewise.
inline u32 LoadU32(const void *p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void StoreU32(void *p, u32 v) {
    std::memcpy(p, &v, 4);
}
inline void SwapU32InPlace(void *p) {
    StoreU32(p, __builtin_bswap32(LoadU32(p)));
}
inline void SwapU16InPlace(void *p) {
    u16 v;
    std::memcpy(&v, p, 2);
    v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
}

} // namespace Ostra
