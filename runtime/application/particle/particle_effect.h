#pragma once

#include "foundation/types.h"

#include <cstring>

namespace tarrowen {

// A "particles" resource is read in place for as long as an instance of the effect lives. The
// loader checks it once (particle_effect_resource.h); everything here assumes data that passed.

// At the start of the resource; the variable names, their defaults and the cloud records follow.
struct ParticleEffectHeader {
    u32 reserved;
    float duration;             // above 1e9: the effect never ends by itself
    float cull_min_age;         // age before an endless effect may stop being simulated while culled
    float update_cull_distance; // 1e9 or less enables update culling
    float render_cull_distance;
    u32 random_seed; // nonzero: each instance draws its own seed
    u32 shadow_caster;
    u32 extra_views;
    u32 variable_count;
    u32 cloud_count;
};
static_assert(sizeof(ParticleEffectHeader) == 40);

// One independently simulated set of particles. Fields 12 to 83 are the channel layout block the
// operators receive.
struct ParticleCloudRecord {
    u32 material_key;
    u32 capacity;
    float min_capacity_multiplier;
    u32 channel_count; // at most 16
    u32 particle_size; // sum of the channel sizes
    u32 channel_sizes[16];
    u32 position_channel;     // 16-byte elements, or NO_CHANNEL
    u32 plane_normal_channel; // 16-byte elements, or NO_CHANNEL
    u32 plane_offset_channel; // 4-byte elements, or NO_CHANNEL
    float local_pose[4][4];
    float bounds_margin;
    u32 shadow_caster;
    u32 reserved;
    u32 spawn_count;
    u32 spawn_offset;
    u32 simulate_count;
    u32 simulate_offset;
    u32 data_offset;
    u32 state_size;
    u32 visualizer_count;
    u32 visualizer_offset;
    u32 record_size;
};
static_assert(sizeof(ParticleCloudRecord) == 208);

namespace particle_effect {

enum : u32 {
    NO_CHANNEL = 0xFFFFFFFFu,
    MAX_CHANNELS = 16,
    VARIABLE_BYTES = 16, // an id32 name and a default of three floats
    CHANNEL_LAYOUT_OFFSET = 12,
    SIMULATE_ENTRY_SIZE = 5,
    // Visualizer types and where each record keeps its own size.
    VISUALIZER_BILLBOARD = 0,
    VISUALIZER_LIGHT = 1,
    VISUALIZER_MESH = 2,
    VISUALIZER_RIBBON = 3,
    VISUALIZER_TYPE_COUNT = 4,
    VISUALIZER_CHANNEL_LIST_SIZE = 204, // a count and ten 20-byte entries
    MAX_VISUALIZER_CHANNELS = 10,
    VERTEX_FORMAT_COUNT = 20,
};

// The bytes of one vertex element of a channel-list format (components x component bytes); 0 past
// the formats.
u32 vertex_element_size(u32 format);

// Offsets inside a visualizer record (after its type word) of its size, its output list and its
// per-particle scratch, by type.
struct VisualizerFields {
    u32 channel_list;
    u32 output_count;
    u32 output_offset;
    u32 record_size;
    u32 scratch;
    u32 min_size; // bytes up to the end of the last fixed field
};
// In the header, so that the data writers lay records out by the same table.
inline constexpr VisualizerFields VISUALIZER_FIELDS[VISUALIZER_TYPE_COUNT] = {
    {24, 232, 236, 240, 244, 248}, // billboard
    {0, 236, 240, 244, 248, 252},  // light
    {28, 236, 240, 244, 248, 252}, // mesh
    {20, 228, 232, 236, 240, 248}, // ribbon: its ordering key channel follows the scratch size
};
const VisualizerFields &visualizer_fields(u32 type);

inline u32 read_u32(const void *p) {
    u32 v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline const ParticleEffectHeader &header(const void *effect) {
    return *static_cast<const ParticleEffectHeader *>(effect);
}
// The variable names (id32) and their defaults (three floats each).
inline const u32 *variable_names(const void *effect) {
    return reinterpret_cast<const u32 *>(static_cast<const u8 *>(effect) + sizeof(ParticleEffectHeader));
}
inline const float *variable_defaults(const void *effect) {
    return reinterpret_cast<const float *>(variable_names(effect) + header(effect).variable_count);
}
inline const ParticleCloudRecord *first_cloud(const void *effect) {
    return reinterpret_cast<const ParticleCloudRecord *>(static_cast<const u8 *>(effect) +
                                                         sizeof(ParticleEffectHeader) +
                                                         VARIABLE_BYTES * header(effect).variable_count);
}
inline const ParticleCloudRecord *next_cloud(const ParticleCloudRecord *record) {
    return reinterpret_cast<const ParticleCloudRecord *>(reinterpret_cast<const u8 *>(record) +
                                                         record->record_size);
}
inline const u8 *at(const ParticleCloudRecord *record, u32 offset) {
    return reinterpret_cast<const u8 *>(record) + offset;
}
// The u32 channel count, an unread word, then the channel sizes.
inline const u32 *channel_layout(const ParticleCloudRecord *record) {
    return &record->channel_count;
}

// The effective capacity of a cloud: the larger of the cloud's and the system's multiplier times
// the capacity, rounded; never more than the buffer holds.
u32 effective_capacity(const ParticleCloudRecord &record, float capacity_multiplier);

// Bytes of the cloud's buffer: the 80-byte header, the channel arrays, the operator state.
u64 cloud_buffer_size(const ParticleCloudRecord &record);

// Visualizer entries of a cloud: a u32 type, then the record, whose size field says where the
// next entry starts.
struct VisualizerEntry {
    u32 type;
    const u8 *record;
};
inline VisualizerEntry visualizer_at(const u8 *entry) {
    return {read_u32(entry), entry + 4};
}
inline const u8 *next_visualizer(const VisualizerEntry &e) {
    return e.record + read_u32(e.record + visualizer_fields(e.type).record_size);
}

} // namespace particle_effect
} // namespace tarrowen
