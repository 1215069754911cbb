#include "wendralruntime/channel/raycastinchannel.h"

#include <atomic>

namespace Ostra {

namespace {
std::atomic<RayCastInChannelFunction> s_cast{nullptr};
}

u32 RayCastInChannel(const Channel &channel, const Vec2f &start, u32 startSection, const Vec2f &move,
                     u32 &arrivalSection) {
    const RayCastInChannelFunction cast = s_cast.load(std::memory_order_acquire);
    return cast ? cast(channel, start, startSection, move, arrivalSection) : RayCastInChannel_NotCast;
}

void SetRayCastInChannel(RayCastInChannelFunction cast) {
    s_cast.store(cast, std::memory_order_release);
}

} // namespace Ostra
