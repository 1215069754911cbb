#pragma once

// A cloud's channel block for operator tests: channels of the given sizes, in order, over
// `capacity` particles, every byte 0 at first.
#include "application/particle/particle_channels.h"
#include "application/particle/particle_operator.h"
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

// Runs one simulate operator by its code and variant; the record sits at offset 4 of the data
// area so that it is read where a list would put it, not at the area's start.
struct Simulate {
    Matrix4x4 pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    float dt = 0.1f, time = 1.0f, normalized_time = 0.5f, emission_fraction = 1.0f;
    Vector3 velocity = {0, 0, 0};
    std::vector<u8> state = std::vector<u8>(128, 0);
    std::vector<Vector3> variables = {{0, 0, 0}};
    u32 random = 1;
    u32 cloud_id = 0;
    Array<u8> *events = nullptr;
    void *raycast_cache = nullptr;
    std::vector<u32> spawn_room; // empty: no limit

    void run(u32 code, const std::vector<u8> &record, ParticleTestCloud &cloud, u32 variant = 0) {
        std::vector<u8> data(4, 0);
        data.insert(data.end(), record.begin(), record.end());
        SimulateOperatorContext c = {cloud_id,
                                     4,
                                     data.data(),
                                     state.data(),
                                     &cloud.view,
                                     dt,
                                     normalized_time,
                                     time,
                                     &pose,
                                     &velocity,
                                     emission_fraction,
                                     events,
                                     variables.data(),
                                     &random,
                                     raycast_cache,
                                     spawn_room.empty() ? nullptr : spawn_room.data(),
                                     u32(spawn_room.size())};
        particle_operators::simulate(code).variant[variant](&c);
    }
};

} // namespace tarrowen::test
