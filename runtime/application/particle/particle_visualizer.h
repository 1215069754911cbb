#pragma once

#include "foundation/types.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Allocator;
class RenderCamera;
class RenderDevice;
class RenderResourceContext;
class ShaderData;
struct ParticleCloud;
struct ParticleMaterialTable;

// What the camera gives the draw: its pose (rows right, forward, up, position), its near plane
// (normal and offset) and far distance, which order the systems back to front.
struct ParticleCameraView {
    Matrix4x4 pose;
    Vector4 near_plane;
    float far_distance;
};

// What the render world hands every draw of a pass: the camera whose matrices the draws use, and
// the key bits the draws carry (a shadow pass's place among the generator's commands).
struct ParticlePassValues {
    const RenderCamera *camera;
    RenderDevice *device;
    u64 sort_key;
    const ShaderData *store; // the view's shading environment; null in shadow passes
};

// One draw of a visualizer: the render context is the pass's, the pass values a
// ParticlePassValues.
struct ParticleDrawArgs {
    void *render_context;
    const ParticleCameraView *camera;
    const void *pass_values;
    void *scratch; // an Array<u8> of the caller's, reused for the output operators
    float sort_value;
    float normalized_time;
    const Matrix4x4 *cloud_pose; // ribbons only
};

// A visualizer of one cloud. The system keeps them in lists by type and destroys them through
// their allocator; each overrides what its type does.
class ParticleVisualizer {
public:
    virtual ~ParticleVisualizer() = default;
    virtual void draw(const ParticleDrawArgs &) {}
    // Appends its lights to `lights` (an Array<RenderLight *>) at the effect's normalized time.
    virtual void gather_lights(void *lights, float intensity, float normalized_time) {}
    virtual void refresh_shaders(void *shader_manager) {}
    virtual void release_render_resources(RenderResourceContext &) {}

    u32 cloud_index = 0; // in the system's cloud list; set by the system
};

// What a visualizer is built from.
struct ParticleVisualizerSetup {
    Allocator *allocator;
    const u8 *record; // after the type word
    ParticleCloud *cloud;
    u32 cloud_index;
    RenderResourceContext *resource_context;
    const ParticleMaterialTable *materials;
    void *render_owner;
    void *mesh_table;
    u64 context_value;
};

// Makes the visualizer of a type (billboard, light, mesh, ribbon) through `setup.allocator`.
class ParticleVisualizerFactory {
public:
    virtual ~ParticleVisualizerFactory() = default;
    virtual ParticleVisualizer *create(u32 type, const ParticleVisualizerSetup &setup) = 0;
};

} // namespace tarrowen
