#pragma once

#include "wendralruntime/channel/bubble.h"

namespace Ostra {

class Channel;

// Whether an arc of a circle stays inside a channel: the walk follows the arc section by section
// from its start and fails as soon as it crosses a border. All state lives on the stack.
class CircleArcCanGoInChannel {
public:
    static constexpr u32 MaxSectionSteps = 1000;

    // The bubble gives the circle and the sense (Clockwise or CounterClockwise; any other is
    // refused); the sections are those of the channel that hold the two ends.
    static bool CanGo(const Channel &channel, const Bubble &bubble, const Vec3f &start, const Vec3f &end,
                      u32 startSectionIdx, u32 endSectionIdx);
};

} // namespace Ostra
