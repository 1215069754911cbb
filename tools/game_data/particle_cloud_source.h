#pragma once

// What the readers of a particle cloud's source share: the cloud being written, the channels its
// operators make on first use, and the value forms more than one operator takes.

#include "game_data/particle_effect_writer.h"
#include "game_data/source_file.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace game_data::particle_source {

using Writer = ParticleEffectWriter;
using tarrowen::u32;
using tarrowen::u8;

const u32 NO_CHANNEL = tarrowen::particle_effect::NO_CHANNEL;
const u32 MAX_CAPACITY = 65536;

struct CloudSource {
    const SourceFile &f;
    Writer::Cloud &c;
    u32 index;                                 // of the cloud, from 0
    u32 cloud_count;                           // in the effect
    const std::vector<std::string> &variables; // the effect's, by name
    u32 age = NO_CHANNEL, life = NO_CHANNEL;   // with a `lifetime`
    u32 velocity = NO_CHANNEL;
    // The planes a raycast finds for each particle, and its radius.
    u32 normal = NO_CHANNEL, plane_offset = NO_CHANNEL, radius = NO_CHANNEL;
    // A frame_animation's frame counter and a curve_rate's value, which a billboard may show.
    u32 frame = NO_CHANNEL, value = NO_CHANNEL;

    // A cloud that sets or changes velocities gets the channel, and moves by it.
    u32 velocity_channel() {
        if (velocity == NO_CHANNEL) velocity = c.channel(16);
        return velocity;
    }
    // A vector program's stream by name: "position" or "velocity".
    u32 stream(const std::string &name) {
        return name == "position" ? c.position_channel : velocity_channel();
    }
};

// A [min, max] range of numbers, min not above max, neither below 0.
std::array<float, 2> range(const SourceFile &f, const ConfigValue &object, const char *key,
                           const std::string &owner);
u32 whole_number(const SourceFile &f, const ConfigValue &object, const char *key, const std::string &owner,
                 u32 low, u32 high);
// The value is an object of only these keys; else a line error showing `form`.
void object_of(const SourceFile &f, const ConfigValue &value, const std::string &owner, const char *form,
               std::initializer_list<const char *> keys);

// A curve's control points as the effect's variable indices, and its mode's number.
struct SplinePoints {
    u32 points[10] = {};
    u32 count = 0, mode = 0;
    bool transform = false;
};
SplinePoints spline_points(const SourceFile &f, const ConfigValue &spline, const std::string &owner,
                           const std::vector<std::string> &variables);

// A vector program's record over the named streams.
std::vector<u8> program_record(const SourceFile &f, const ConfigValue &program, const std::string &owner,
                               const std::function<u32(const std::string &)> &channel);

// A curve member: [[time, value], ...], 1 to 10 keys over time from 0 to 1, in order; without one
// a constant 1. Its values are scaled by `scale`.
void curve_record(const SourceFile &f, const ConfigValue &object, const char *key, const std::string &owner,
                  Writer::Record &r, float scale = 1);

// One element of a cloud's `simulate` list, its operators added to the cloud.
void read_simulate(CloudSource &s, const ConfigValue &op, const std::string &name);
// After the list: a cloud with velocities moves by them.
void finish_simulate(CloudSource &s);
// The cloud (from 1) that a `simulate` element spawns particles into, or 0.
u32 cloud_fed_by(const ConfigValue &op);

} // namespace game_data::particle_source
