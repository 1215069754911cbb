#pragma once

#include "application/particle/particle_render_buffers.h"
#include "application/particle/particle_visualizer.h"
#include "application/particle/particle_visualizer_shader.h"
#include "engine/renderer/resources/shader_instance.h"

namespace tarrowen {

// The shader a billboard record draws with when it names no material: "billboard", then ":PIVOT",
// ":ROTATION" and ":VERTEX_COLOR" for the channels it outputs, in that order.
u32 billboard_shader_name(const u8 *channel_list, char (&text)[48]);

// Every particle of one cloud as a camera-facing quad in one instanced draw: the output operators
// write one vertex per particle straight into the frame's vertex memory.
class BillboardVisualizer : public ParticleVisualizer {
public:
    explicit BillboardVisualizer(const ParticleVisualizerSetup &setup);
    ~BillboardVisualizer() override;

    void draw(const ParticleDrawArgs &args) override;
    void refresh_shaders(void *shader_manager) override;
    void release_render_resources(RenderResourceContext &context) override;

    // What the release leaves as the batch's material word, so that a stale draw is recognised.
    enum : u32 { RELEASED_MATERIAL = 0xFF13FF13, NO_OFFSET = 0xFFFFFFFF };

    const u8 *record;
    ParticleCloud *cloud;
    u32 shader_name;                // the built-in shader's, 0 with the effect's material
    const ShaderInstance *shader;   // the effect material's, or `own`
    const RenderMaterial *material; // the effect's, whose textures the draw binds; null without one
    ShaderInstance own;
    ParticleQuadBuffers quad;
    ParticleDrawBuffers instances;
    u32 position_offset;
    u32 material_word; // RELEASED_MATERIAL once released
};

// Sorts `count` vertices of `stride` bytes back to front along the camera's forward axis (row 1 of
// its pose) by the position at `position_offset`, in place.
void sort_back_to_front(u8 *vertices, u32 count, u32 stride, u32 position_offset,
                        const Matrix4x4 &camera_pose);

} // namespace tarrowen
