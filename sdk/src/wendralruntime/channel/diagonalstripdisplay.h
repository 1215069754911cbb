#pragma once

#include "wendralruntime/base/visualcolor.h"

namespace Ostra {

struct DiagonalStripDisplayConfig {
    float m_altitudeOffset = 0.02f;
    VisualColor m_leftColor{255, 64, 64};
    VisualColor m_rightColor{64, 255, 64};
    VisualColor m_textColor{255, 255, 255};
    VisualColor m_diagonalColor{160, 160, 160};
    VisualColor m_interiorColor{0, 128, 255, 64};
};

// The persistent ids of the strip's eight debug lists, kept from one drawing to the next; -1 until
// a list is first drawn.
struct DiagonalStripDisplayListIds {
    static constexpr u32 Count = 8;
    i32 m_ids[Count] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

} // namespace Ostra
