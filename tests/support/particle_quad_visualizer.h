/*
 * Turns a particle cloud into camera-facing geometry on each draw. `draw` reads each visible
 * particle's position, spreads it along the camera's axes into six corners in the scratch array,
 * and hands the triangles to the batch, whose callback adds a colour to each vertex. The factory
 * turns away clouds without a usable position channel, because `draw` does not check for one.
 */
#pragma once

// A stand-in particle visualizer for pixel tests: every visible particle of its cloud becomes one
// camera-facing quad of two triangles, drawn with a shader template by name through the view's
// render context. Install the factory with install_particle_visualizer_factory.

#include "application/particle/particle_system.h"
#include "engine/renderer/render_line_object.h"
#include "engine/renderer/render_world_services.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/scene/render_camera.h"

#include <cstring>

namespace tarrowen::test {

class ParticleQuadVisualizer : public ParticleVisualizer {
public:
    ParticleQuadVisualizer(const ParticleVisualizerSetup &s, IdString32 shader, float half_size)
        : cloud(s.cloud), half(half_size),
          batch(*s.allocator, shader, 0, 0.5f,
                s.render_owner ? static_cast<RenderWorldServices *>(s.render_owner)->shader_manager()
                               : nullptr,
                0, 3) {
        if (s.resource_context) batch.allocate_resources(*s.resource_context);
    }

    void draw(const ParticleDrawArgs &a) override {
        const ParticlePassValues &pass = *static_cast<const ParticlePassValues *>(a.pass_values);
        const ParticleCloudRecord &record = *cloud->record;
        const u32 n = cloud->visible_count;
        // Rows 0 and 2 of the pose span the quad; row 1 takes no part.
        const float *right = a.camera->pose.m[0], *up = a.camera->pose.m[2];
        Array<u8> &triangles = *static_cast<Array<u8> *>(a.scratch);
        // Two triangles per particle, each three 12-byte corners: 3 particles need 216 bytes.
        triangles.resize(n * 2 * 36);
        // Both triangles share the diagonal from (-1, -1) to (1, 1). Scaled by `half`, a quad is
        // twice `half` wide along a unit axis.
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {1, 1}, {-1, 1}, {-1, -1}};
        for (u32 i = 0; i < n; ++i) {
            Vector4 p;
            // A channel's offset is scaled by the capacity, not the visible count. With
            // position_channel 16 and capacity 100, particle 2 is read at 1600 + 32 = 1632. The
            // u64 casts keep the products from wrapping at 32 bits.
            memcpy(&p, cloud->data() + u64(record.position_channel) * record.capacity + u64(i) * 16, 16);
            for (u32 k = 0; k < 6; ++k) {
                float v[3];
                for (u32 axis = 0; axis < 3; ++axis)
                    v[axis] = (&p.x)[axis] + half * (corners[k][0] * right[axis] + corners[k][1] * up[axis]);
                memcpy(triangles.data() + u64(i) * 72 + k * 12, v, 12);
            }
        }
        // The callback widens 36 bytes of bare positions to 48: each vertex takes 12 bytes of
        // position and 4 of white, hence the 16-byte step on the output side.
        batch.replace(0, n * 2, triangles.data(), 36, [](u8 *out, const u8 *triangle) {
            const u32 white = 0xFFFFFFFF;
            for (u32 k = 0; k < 3; ++k) {
                memcpy(out + k * 16, triangle + k * 12, 12);
                memcpy(out + k * 16 + 12, &white, 4);
            }
        });
        batch.render(*static_cast<RenderContext *>(a.render_context), *pass.camera, pass.device);
    }
    void release_render_resources(RenderResourceContext &context) override {
        batch.deallocate_resources(context);
    }

    ParticleCloud *cloud;
    float half;
    PrimitiveBatch batch;
};

// Makes a quad visualizer for every visualizer entry, whatever its type.
struct ParticleQuadFactory : ParticleVisualizerFactory {
    ParticleQuadFactory(IdString32 s, float half_size) : shader(s), half(half_size) {}
    ParticleVisualizer *create(u32, const ParticleVisualizerSetup &setup) override {
        // Keeps `draw` from using this value as a channel offset.
        if (setup.cloud->record->position_channel == 0xFFFFFFFF) return nullptr;
        return make_new<ParticleQuadVisualizer>(*setup.allocator, setup, shader, half);
    }
    IdString32 shader;
    float half;
};

} // namespace tarrowen::test
