#include "application/particle/particle_channels.h"

#include <cstring>

namespace tarrowen {

void kill_particle(ParticleChannels &channels, u32 index) {
    const u32 last = --channels.count;
    const u32 n = channels.layout[0];
    const u32 *sizes = channels.layout + 2;
    u8 *channel = channels.base;
    for (u32 k = 0; k < n; ++k) {
        const u32 size = sizes[k];
        // memmove: killing the last particle copies it onto itself.
        memmove(channel + u64(index) * size, channel + u64(last) * size, size);
        channel += u64(size) * channels.capacity;
    }
}

} // namespace tarrowen
