/*
 * Fills channels of newly spawned particles with values that need no shape: zeros, constants,
 * random numbers, serial numbers, copies of other channels and axes of the spawn frame. An
 * operator stops if take_batch refuses, and otherwise writes new_count entries from first_new(c)
 * on. Copying and scaling read what a channel already holds, so in a spawn list they belong after
 * the operators that fill it. The check functions compare the channels in a record with the
 * layout, at the element width the operator uses.
 */
#include "application/particle/particle_operator_record.h"
#include "application/particle/particle_random.h"
#include "application/particle/particle_spawn_operators.h"

#include <cmath>

namespace tarrowen::particle_operators {

namespace {

using namespace particle_record;

struct ChannelAndSize {
    u32 channel, size;
};
struct RandomFloat {
    u32 channel;
    float min, max;
};
// Both bounds are included, and the result is stored as a float.
struct RandomInteger {
    u32 channel;
    i32 min, max;
};
struct CopyChannel {
    u32 source, destination, size;
};
// The word is written bit for bit, so it can carry a float or an integer.
struct ConstantWord {
    u32 channel, value;
};
struct ConstantVector {
    u32 channel;
    float x, y, z;
};
struct ScaleByVariable {
    u32 channel, kind, variable;
};
struct EmitterAxes {
    u32 up, right;
};
enum : u32 { SCALE_FLOAT = 1, SCALE_VECTOR = 3 };

} // namespace

void init_zero(SpawnOperatorContext *c) {
    ChannelAndSize r;
    if (!take_batch(c, &r)) return;
    const ParticleChannels &v = *c->channels;
    // Channels lie one after another, each with room for capacity particles, so a channel's offset
    // within one particle times the capacity is its start. Channel 16, capacity 100, first new
    // particle 10 and size 4 give byte 1640.
    memset(v.base + u64(r.channel) * v.capacity + u64(first_new(c)) * r.size, 0, u64(c->new_count) * r.size);
}

void init_random_float(SpawnOperatorContext *c) {
    RandomFloat r;
    if (!take_batch(c, &r)) return;
    float *out = c->channels->element<float>(r.channel, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i)
        out[i] = particle_random::range(c->random, r.min, r.max);
}

void init_random_integer(SpawnOperatorContext *c) {
    RandomInteger r;
    if (!take_batch(c, &r)) return;
    // The span wraps in 32 bits and counts unsigned, so that min .. max reaches every value even
    // across more than half the integer range.
    const double span = double(u32(r.max) - u32(r.min) + 1u);
    float *out = c->channels->element<float>(r.channel, first_new(c));
    u32 &state = *c->random;
    for (u32 i = 0; i < c->new_count; ++i) {
        state = particle_random::step(state);
        // The state is scaled to 0 up to just below 1. With min -1 and max 1 the span is 3: state
        // 0 gives -1 and the highest state gives 1. floor rather than a cast keeps negative values
        // evenly spread, as a cast would turn both -0.5 and 0.5 into 0.
        out[i] = float(floor(span * double(state) * (1.0 / 4294967296.0) + double(r.min)));
    }
}

void init_inherited_velocity(SpawnOperatorContext *c) {
    u32 channel;
    if (!take_batch(c, &channel)) return;
    const Vector3 &v = *c->inherited_velocity;
    Vector4 *out = c->channels->element<Vector4>(channel, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i)
        out[i] = {v.x, v.y, v.z, 0.0f};
}

void init_copy_channel(SpawnOperatorContext *c) {
    CopyChannel r;
    if (!take_batch(c, &r)) return;
    const ParticleChannels &v = *c->channels;
    // One size serves both channels, so the source and destination slots of a particle line up.
    const u64 first = u64(first_new(c)) * r.size;
    // memmove: a record may name the same channel twice.
    memmove(v.base + u64(r.destination) * v.capacity + first, v.base + u64(r.source) * v.capacity + first,
            u64(c->new_count) * r.size);
}

void init_constant_word(SpawnOperatorContext *c) {
    ConstantWord r;
    if (!take_batch(c, &r)) return;
    u32 *out = c->channels->element<u32>(r.channel, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i)
        out[i] = r.value;
}

void init_constant_vector(SpawnOperatorContext *c) {
    ConstantVector r;
    if (!take_batch(c, &r)) return;
    Vector4 *out = c->channels->element<Vector4>(r.channel, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i)
        out[i] = {r.x, r.y, r.z, 0.0f};
}

// Numbers particles from the counter in the channel view; ParticleSystem::spawn stores it back in
// the cloud, so the next batch carries on. As floats, neighbouring numbers stop being distinct
// above 2^24.
void init_serial_number(SpawnOperatorContext *c) {
    u32 channel;
    if (!take_batch(c, &channel)) return;
    float *out = c->channels->element<float>(channel, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i)
        out[i] = float(c->channels->serial++);
}

// Multiplies in place, so the channel must already hold its values for the new particles.
void init_scale_by_variable(SpawnOperatorContext *c) {
    ScaleByVariable r;
    if (!take_batch(c, &r)) return;
    if (r.kind == SCALE_FLOAT) {
        const float s = c->variables[r.variable].x;
        float *out = c->channels->element<float>(r.channel, first_new(c));
        for (u32 i = 0; i < c->new_count; ++i)
            out[i] *= s;
    } else if (r.kind == SCALE_VECTOR) {
        const Vector3 s = c->variables[r.variable];
        Vector4 *out = c->channels->element<Vector4>(r.channel, first_new(c));
        // x, y and z are scaled separately, and a finite w becomes zero.
        for (u32 i = 0; i < c->new_count; ++i)
            out[i] = {out[i].x * s.x, out[i].y * s.y, out[i].z * s.z, out[i].w * 0.0f};
    }
}

void init_emitter_axes(SpawnOperatorContext *c) {
    EmitterAxes r;
    if (!take_batch(c, &r)) return;
    // Row 2 of the spawn frame supplies up and row 0 right, at whatever length the frame gives
    // them.
    const float(&m)[4][4] = c->spawn_frame->m;
    Vector4 *up = c->channels->element<Vector4>(r.up, first_new(c));
    Vector4 *right = c->channels->element<Vector4>(r.right, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i) {
        up[i] = {m[2][0], m[2][1], m[2][2], 0.0f};
        right[i] = {m[0][0], m[0][1], m[0][2], 0.0f};
    }
}

bool check_init_zero(const u8 *record, u64, const OperatorCheckScope &scope) {
    const ChannelAndSize r = load<ChannelAndSize>(record);
    return starts_channel(scope.layout, r.channel, r.size);
}
// Suits records whose first word is the channel and whose operator writes 4 bytes per particle.
bool check_float_channel(const u8 *record, u64, const OperatorCheckScope &scope) {
    return starts_channel(scope.layout, load<u32>(record), 4);
}
bool check_vector_channel(const u8 *record, u64, const OperatorCheckScope &scope) {
    return starts_channel(scope.layout, load<u32>(record), 16);
}
bool check_init_copy_channel(const u8 *record, u64, const OperatorCheckScope &scope) {
    const CopyChannel r = load<CopyChannel>(record);
    return starts_channel(scope.layout, r.source, r.size) &&
           starts_channel(scope.layout, r.destination, r.size);
}
bool check_init_scale_by_variable(const u8 *record, u64, const OperatorCheckScope &scope) {
    const ScaleByVariable r = load<ScaleByVariable>(record);
    if (r.kind != SCALE_FLOAT && r.kind != SCALE_VECTOR) return true; // it does nothing
    return starts_channel(scope.layout, r.channel, r.kind == SCALE_FLOAT ? 4 : 16) &&
           variable(scope, r.variable);
}
// Reads the first two words as channels, which matches the layout of EmitterAxes.
bool check_two_vector_channels(const u8 *record, u64, const OperatorCheckScope &scope) {
    return starts_channel(scope.layout, load<u32>(record), 16) &&
           starts_channel(scope.layout, load<u32>(record + 4), 16);
}

} // namespace tarrowen::particle_operators
