/*
 * Small numeric helpers without mutable state: a bit search driven by a table built at compile
 * time, and a plane evaluation.
 */
#include "wendralruntime/base/alg.h"

namespace Ostra::Alg {

namespace {
struct Log2Table {
    u8 value[256];
    constexpr Log2Table() : value() {
        // Halving drops one bit: value[5] = value[2] + 1 = 2. Entries 0 and 1 stay 0.
        for (u32 i = 2; i < 256; ++i)
            value[i] = u8(value[i / 2] + 1);
    }
};
constexpr Log2Table s_log2;
} // namespace

// Narrows down to the highest non-zero byte and adds its bit offset: 0x1234 gives t[0x12] + 8 =
// 12.
u32 HighestBitIndex(u64 v) {
    const u8 *t = s_log2.value;
    if (v >> 32) {
        if (v >> 48) return (v >> 56) ? t[v >> 56] + 56u : t[(v >> 48) & 0xFF] + 48u;
        return ((v >> 40) & 0xFF) ? t[(v >> 40) & 0xFF] + 40u : t[(v >> 32) & 0xFF] + 32u;
    }
    if (v >> 16) return (v >> 24) ? t[(v >> 24) & 0xFF] + 24u : t[(v >> 16) & 0xFF] + 16u;
    return (v >> 8) ? t[(v >> 8) & 0xFF] + 8u : t[v & 0xFF];
}

float GetAltitudeOfPointInTrianglePlane(const float a[3], const float b[3], const float c[3], float px,
                                        float py) {
    const float abx = b[0] - a[0], aby = b[1] - a[1], abz = b[2] - a[2];
    const float acx = c[0] - a[0], acy = c[1] - a[1], acz = c[2] - a[2];
    const float nx = aby * acz - abz * acy;
    const float ny = abz * acx - abx * acz;
    const float nz = abx * acy - aby * acx;
    // A vertical plane would divide by zero below.
    if (nz == 0.0f) return a[2];
    return a[2] + (nx * (a[0] - px) + ny * (a[1] - py)) / nz;
}

} // namespace Ostra::Alg
