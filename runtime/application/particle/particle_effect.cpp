/*
 * Answers size questions about effect data: vertex elements, visualizer records, cloud capacity
 * and cloud buffers. An unknown vertex format gives 0, whereas an unknown visualizer type trips an
 * assertion.
 */
#include "application/particle/particle_effect.h"

#include "foundation/utility/assert.h"

namespace tarrowen::particle_effect {

namespace {
const u8 ELEMENT_SIZES[VERTEX_FORMAT_COUNT] = {4, 8,  12, 16, 4, 2, 4, 6, 8, 4,
                                               8, 12, 16, 4,  2, 4, 6, 8, 4, 4};
} // namespace

u32 vertex_element_size(u32 format) {
    return format < VERTEX_FORMAT_COUNT ? ELEMENT_SIZES[format] : 0;
}

const VisualizerFields &visualizer_fields(u32 type) {
    TW_ASSERT(type < VISUALIZER_TYPE_COUNT, "Visualizer type '%u' does not exist", type);
    return VISUALIZER_FIELDS[type];
}

u32 effective_capacity(const ParticleCloudRecord &record, float capacity_multiplier) {
    const float m = record.min_capacity_multiplier > capacity_multiplier ? record.min_capacity_multiplier
                                                                         : capacity_multiplier;
    // The added half rounds to nearest once the fraction is cut: capacity 10 with multiplier 0.25
    // gives 3.0 and so 3, with 0.04 it gives 0.9 and so 0.
    const double scaled = double(m * float(record.capacity)) + 0.5;
    if (!(scaled >= 1.0)) return 0; // also a NaN multiplier
    // A multiplier above 1 would let spawns run past the buffer, which holds `capacity` particles.
    if (scaled >= double(record.capacity)) return record.capacity;
    return u32(scaled);
}

// Computed in 64 bits so that the loader can compare an oversized result with its 4 GiB limit
// before it wraps.
u64 cloud_buffer_size(const ParticleCloudRecord &record) {
    return 80 + u64(record.particle_size) * record.capacity + record.state_size;
}

} // namespace tarrowen::particle_effect
