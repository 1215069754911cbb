#pragma once

// A cloud's channel block for operator tests: channels of the given sizes, in order, over
// `capacity` particles, every byte 0 at first.
#include "application/particle/particle_channels.h"
#include "foundation/utility/math_types.h"

#include <vector>

namespace tarrowen::test {

struct ParticleTestCloud {
    std::vector<u32> layout;
    std::vector<u32> offsets;
    std::vector<Vector4> storage; // 16-byte units keep float4 elements aligned
    ParticleChannels view;

    ParticleTestCloud(std::initializer_list<u32> sizes, u32 capacity, u32 count) {
        layout = {u32(sizes.size()), 0};
        u32 offset = 0;
        for (u32 s : sizes) {
            layout.push_back(s);
            offsets.push_back(offset);
            offset += s;
        }
        storage.assign((u64(offset) * capacity + 15) / 16, Vector4{0, 0, 0, 0});
        view = {reinterpret_cast<u8 *>(storage.data()), count, capacity, layout.data(), 0};
    }
    // Element i of channel k (by index in the list, not by offset).
    float &f(u32 k, u32 i) { return *view.element<float>(offsets[k], i); }
    Vector4 &v(u32 k, u32 i) { return *view.element<Vector4>(offsets[k], i); }
};

} // namespace tarrowen::test
