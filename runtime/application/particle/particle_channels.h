#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The structure-of-arrays view of a cloud that every operator and visualizer works on: channel k
// starts at base + offset(k) * capacity, its element i lies i * size(k) bytes further.
struct ParticleChannels {
    u8 *base;
    u32 count;
    u32 capacity;
    const u32 *layout; // u32 channel count, an unread word, then one u32 element size per channel
    u32 serial;

    // The element of particle i in the channel at `offset`.
    template <typename T> T *element(u32 offset, u32 i) const {
        return reinterpret_cast<T *>(base + u64(offset) * capacity) + i;
    }
};

// Removes particle `index` by moving the last particle into its place: the order is not kept.
void kill_particle(ParticleChannels &channels, u32 index);

} // namespace tarrowen
