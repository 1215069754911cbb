#pragma once

#include "application/rendering/resource_generator/fullscreen_helper.h"
#include "application/rendering/resource_generator/resource_generator.h"
#include "engine/renderer/resources/shader_instance.h"

namespace tarrowen {

namespace resource_generator {

// "fullscreen_pass": binds up to eight targets and a depth-stencil target, clears, sets the
// viewport and draws a triangle or quad with a material or shader over named inputs.
struct FullscreenPass : Modifier {
    enum DrawMode : u32 { DRAW_NONE = 0, DRAW_MATERIAL = 1, DRAW_SHADER = 2 };

    explicit FullscreenPass(Allocator &a);
    ~FullscreenPass() override;

    void load(ConstConfigItem item, ShaderManager &shader_manager, RenderResourceContext *resource_context);
    void render(RenderContext &render_context, u64 base_key, u32 *order_counter, GeneratorContext &context,
                u32 mip_level);
    void release(RenderResourceContext *resource_context);
    void reload_shaders(ShaderManager &shader_manager);

    Allocator *allocator;
    fullscreen_helper::State helper;
    u32 depth_stencil_target;
    u32 clear_flags;
    u32 output_mip_level;
    u8 respect_destination_viewport;
    u8 respect_source_viewport;
    Array<u32> inputs;
    Array<u32> outputs;
    Array<fullscreen_helper::VariablePair> variable_map;
    u32 draw_mode;
    u32 material;
    ShaderInstance shader;
    u32 instances; // 0: one; else the count, or the registry entry whose value gives it
};

} // namespace resource_generator

} // namespace tarrowen
