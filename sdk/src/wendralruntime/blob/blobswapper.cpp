#include "wendralruntime/blob/blobswapper.h"

namespace Ostra {

void BlobSwapper::Words(u8 *p, u32 count) {
    if (!Covers(p, u64(count) * 4) || m_direction == Endianness_NativeUnchanged) return;
    for (u32 i = 0; i < count; ++i)
        SwapU32InPlace(p + 4 * i);
}

void BlobSwapper::Bytes(u8 *p, u32 count) {
    Covers(p, count);
}

void BlobSwapper::Halves(u8 *p, u32 count) {
    if (!Covers(p, u64(count) * 2) || m_direction == Endianness_NativeUnchanged) return;
    for (u32 i = 0; i < count; ++i)
        SwapU16InPlace(p + 2 * i);
}

u8 *BlobSwapper::ArrayHeader(u8 *header, u32 elementSize, u32 &count) {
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

void BlobSwapper::Array(u8 *header, u32 elementSize, RecordSwap swapElement) {
    u32 count;
    u8 *first = ArrayHeader(header, elementSize, count);
    for (u32 i = 0; i < count; ++i)
        swapElement(*this, first + u64(i) * elementSize);
}

void BlobSwapper::ArrayOfWords(u8 *header) {
    u32 count;
    if (u8 *first = ArrayHeader(header, 4, count)) Words(first, count);
}

void BlobSwapper::ArrayOfHalves(u8 *header) {
    u32 count;
    if (u8 *first = ArrayHeader(header, 2, count)) Halves(first, count);
}

void BlobSwapper::ArrayOfBytes(u8 *header) {
    u32 count;
    ArrayHeader(header, 1, count);
}

void BlobSwapper::ArrayOfPairs(u8 *header) {
    u32 count;
    if (u8 *first = ArrayHeader(header, 8, count)) Words(first, 2 * count);
}

void BlobSwapper::Nested(u8 *header, RecordSwap swapBlob) {
    u32 size;
    u8 *blob = ArrayHeader(header, 1, size);
    if (!blob) return;
    BlobSwapper inner(m_direction, blob, size);
    swapBlob(inner, blob);
    m_intact = m_intact && inner.m_intact;
}

void BlobSwapper::ArrayOfNested(u8 *header, RecordSwap swapBlob) {
    u32 count;
    u8 *first = ArrayHeader(header, 8, count);
    for (u32 i = 0; i < count; ++i)
        Nested(first + 8 * u64(i), swapBlob);
}

} // namespace Ostra
