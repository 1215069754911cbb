#pragma once

#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// The window of directions still visible from an origin through a corridor: each corner met on the
// way narrows one side of it, and a direction outside it is hidden behind a corner. The window
// starts open on both sides.
class VisibilityFunnel {
public:
    enum Side : u32 { Side_CounterClockwise = 0, Side_Clockwise = 1 };
    enum Result : u32 { Result_Visible = 0, Result_ClosedCounterClockwise = 4, Result_ClosedClockwise = 5 };

    void Initialize(const Vec2f &origin);
    // Looks towards a corner that bounds the given side of the window: hidden (4 or 5) leaves the
    // window as it is; visible (0) narrows that side to it.
    u32 AddDirection(const Vec2f &corner, u32 side);

private:
    Vec2f m_origin;
    Vec2f m_limits[2];
    bool m_hasLimit[2] = {false, false};
};

} // namespace Ostra
