#pragma once

#include "application/particle/particle_render_buffers.h"
#include "application/particle/particle_visualizer_shader.h"

namespace tarrowen {

// The particles of one cloud joined into one triangle strip in the order of a key channel: each
// particle gives a pair of vertices, one per side of the strip.
class RibbonVisualizer : public ParticleVisualizer {
public:
    explicit RibbonVisualizer(const ParticleVisualizerSetup &setup);
    ~RibbonVisualizer() override;

    void draw(const ParticleDrawArgs &args) override;
    void refresh_shaders(void *shader_manager) override;
    void release_render_resources(RenderResourceContext &context) override;

    enum : u32 { RELEASED_MATERIAL = 0xFF13FF13 };

    const u8 *record;
    ParticleCloud *cloud;
    u32 shader_name; // "ribbon" on the built-in path, else 0
    const ShaderInstance *shader;
    const RenderMaterial *material; // the effect's, whose textures the draw binds; null without one
    ShaderInstance own;
    ParticleDrawBuffers strip;
    u32 material_word;
};

} // namespace tarrowen
