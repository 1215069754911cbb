#pragma once

#include "application/particle/particle_visualizer.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class RenderLight;
struct LightState;

// Every particle of one cloud as a light: at each gather the output operators write one record of
// light data per particle, from which a render light is filled and handed to the world's list.
class LightVisualizer : public ParticleVisualizer {
public:
    enum : u32 { NO_OFFSET = 0xFFFFFFFF };

    explicit LightVisualizer(const ParticleVisualizerSetup &setup);
    ~LightVisualizer() override;

    void gather_lights(void *lights, float intensity, float normalized_time) override;

    // The record's five copied settings as the light takes them: the words at 204 and 208 are the
    // light's type and flags, those at 220, 224 and 228 its spot angles (start, end) and its box's
    // far z, all copied bit for bit.
    static void copy_settings(const u8 *record, LightState &state);
    // The pose's rows 0 to 2 from the tangent (and binormal) the particle gives.
    static void axes(Matrix4x4 &pose, const float *tangent, const float *binormal);

    const u8 *record;
    Allocator *allocator;
    ParticleCloud *cloud;
    Array<u8> light_data;
    Array<u8> scratch;
    u32 position_offset, color_offset, range_offset, tangent_offset, binormal_offset;
    Array<RenderLight *> pool; // grows to the most particles seen; the world's list points into it
};

} // namespace tarrowen
