#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

struct VisualColor {
    u8 r = 0, g = 0, b = 0, a = 0;

    constexpr VisualColor() = default;
    constexpr VisualColor(u8 r_, u8 g_, u8 b_, u8 a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const VisualColor &) const = default;

    // 31 well-separated colours for telling objects apart in visual debugging.
    static constexpr u32 DistinctColorCount = 31;
    static VisualColor GetDistinctColor(u32 index);
    static VisualColor GetDistinctColor(u32 index, u32 count);
    static VisualColor GetDistinctColorSkippingFirst(u32 index); // never the first (red)
};

} // namespace Ostra
