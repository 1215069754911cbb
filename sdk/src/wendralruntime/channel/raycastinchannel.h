#pragma once

#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class Channel;

enum RayCastInChannelResult : u32 {
    RayCastInChannel_NotCast = 0,
    RayCastInChannel_Arrived = 2,
    RayCastInChannel_StoppedOnLeftBorder = 5,
    RayCastInChannel_StoppedOnRightBorder = 6,
    RayCastInChannel_StartOutsideSection = 7,
    RayCastInChannel_InvalidStartSection = 8,
    RayCastInChannel_InvalidChannel = 9,
};

// Casts a ray inside a channel from a position in a known section; the arrival section is written on
// arrival. The cast itself comes with the channel ray queries: until they are installed the ray is
// not cast.
using RayCastInChannelFunction = u32 (*)(const Channel &channel, const Vec2f &start, u32 startSection,
                                         const Vec2f &move, u32 &arrivalSection);
u32 RayCastInChannel(const Channel &channel, const Vec2f &start, u32 startSection, const Vec2f &move,
                     u32 &arrivalSection);
// Installs the cast; null puts the stand-in back (tests reset with it).
void SetRayCastInChannel(RayCastInChannelFunction cast);

} // namespace Ostra
