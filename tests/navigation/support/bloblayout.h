// Blobs laid out by hand in either byte order, for tests of the blob readers and swaps.
#pragma once

#include "wendralruntime/base/types.h"

#include <cstring>
#include <vector>

namespace navtest {

using Ostra::u16;
using Ostra::u32;
using Ostra::u8;

// Lays a blob out by hand in either byte order, so that a blob written "on the other machine"
// can be compared with the same blob written natively.
class LayoutWriter {
public:
    explicit LayoutWriter(bool bigEndian) : m_big(bigEndian) {}

    u32 Reserve(u32 bytes) {
        const u32 at = u32(data.size());
        data.resize(at + ((bytes + 3) & ~3u), 0);
        return at;
    }
    void U32(u32 at, u32 v) {
        if (m_big) v = __builtin_bswap32(v);
        std::memcpy(&data[at], &v, 4);
    }
    void U16(u32 at, u16 v) {
        if (m_big) v = __builtin_bswap16(v);
        std::memcpy(&data[at], &v, 2);
    }
    void Bytes(u32 at, const char *text, u32 n) { std::memcpy(&data[at], text, n); }
    // Writes the header at 'at' for count elements of the given size placed at the end; returns the
    // payload's offset.
    u32 Array(u32 at, u32 count, u32 elementSize) {
        if (count == 0) return 0;
        const u32 payload = Reserve(count * elementSize);
        U32(at, count);
        U32(at + 4, payload - (at + 4));
        return payload;
    }
    void Words(u32 at, u32 n, u32 seed) {
        for (u32 i = 0; i < n; ++i)
            U32(at + 4 * i, seed * 0x01010101u + i * 0x00020304u + 0x10000000u);
    }

    std::vector<u8> data;

private:
    bool m_big;
};

inline void WriteFloor(LayoutWriter &w, u32 at) {
    const u32 halves = w.Array(at + 0, 3, 2);
    for (u16 i = 0; i < 3; ++i)
        w.U16(halves + 2 * i, u16(0x0102 + i));
    const u32 links = w.Array(at + 8, 2, 12);
    for (u32 i = 0; i < 2; ++i) {
        const u32 inner = w.Array(links + 12 * i, 1, 4);
        w.U32(inner, 0xAABB0000u + i);
        w.Bytes(links + 12 * i + 8, "LEFT", 4);
    }
    w.Words(w.Array(at + 16, 2, 4), 2, 3);
    w.Bytes(w.Array(at + 24, 2, 2), "VXVX", 4); // vertices: bytes, never swapped
    w.Words(w.Array(at + 32, 1, 4), 1, 5);
    w.Words(at + 40, 2, 6);
    w.Bytes(at + 48, "KEEP", 4);
    w.U16(w.Array(at + 60, 1, 2), 0x0A0B); // +52, +68 and +76 stay empty
}

inline void WriteCell(LayoutWriter &w, u32 at) {
    w.Words(at, 2, 7);
    const u32 record = w.Array(at + 8, 1, 44);
    for (u16 i = 0; i < 10; ++i)
        w.U16(record + 2 * i, u16(0x1100 + i));
    w.Words(w.Array(record + 20, 2, 4), 2, 8);
    w.Bytes(w.Array(record + 28, 1, 2), "VX", 2);
    // record + 36 is an empty array
    const u32 floors = w.Array(at + 16, 1, 8);
    const u32 floor = w.Reserve(84);
    WriteFloor(w, floor);
    w.U32(floors, u32(w.data.size()) - floor);
    w.U32(floors + 4, floor - (floors + 4));
}

// A NavMeshElementBlob of two cells of one floor each.
inline std::vector<u8> NavMeshElement(bool bigEndian) {
    LayoutWriter w(bigEndian);
    w.Reserve(76);
    w.Words(0, 17, 1);
    w.Bytes(w.Array(24, 1, 16), "GUID-STAYS-AS-IS", 16);
    const u32 cells = w.Array(68, 2, 8);
    for (u32 i = 0; i < 2; ++i) {
        const u32 cell = w.Reserve(24);
        WriteCell(w, cell);
        w.U32(cells + 8 * i, u32(w.data.size()) - cell);
        w.U32(cells + 8 * i + 4, cell - (cells + 8 * i + 4));
    }
    return std::move(w.data);
}

} // namespace navtest
