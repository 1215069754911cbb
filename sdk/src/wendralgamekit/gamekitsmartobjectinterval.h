#pragma once

#include "wendralgamekit/gamekitnavtaginfo.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class Bot;

// The stretch of a bot's path that crosses a smart object (a NavTag whose word 1 is set): where
// it begins and ends, whether the bot already stands in it and whether it reaches the path's end.
struct SmartObjectInterval {
    Vec3f m_entrance{0.0f, 0.0f, 0.0f};
    u8 m_startsAtBot = 0;
    Vec3f m_exit{0.0f, 0.0f, 0.0f};
    u8 m_endsAtPathEnd = 0;
    GameKitNavTagInfo m_navTag;
};
static_assert(sizeof(SmartObjectInterval) == 56);

// The smart-object stretch the bot is on or comes to next along its path, its entrance closer
// than maxDistance (counting only the stretch walked before it). False when there is none or the
// bot has no progress on its path.
bool GetCurrentOrNextSmartObjectInterval(const Bot &bot, SmartObjectInterval &interval, float maxDistance);

} // namespace Ostra
