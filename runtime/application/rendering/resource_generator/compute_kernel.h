#pragma once

#include "application/rendering/resource_generator/resource_generator.h"
#include "engine/renderer/resources/shader_instance.h"

namespace tarrowen {

namespace resource_generator {

// "compute_kernel": dispatches a compute shader, given directly or through a material, over up to
// sixteen named inputs, with a group count per axis that covers a fixed size or a target's size.
struct ComputeKernel : Modifier {
    enum : u32 { MAX_INPUTS = 16, DISPATCH = 1, ASYNC_DISPATCH = 3 };

    explicit ComputeKernel(Allocator &a);
    ~ComputeKernel() override;

    void load(ConstConfigItem item, ShaderManager &shader_manager);
    void render(RenderContext &render_context, u64 sort_key, GeneratorContext &context);
    void reload_shaders(ShaderManager &shader_manager);
    // The size to cover along the axis (0 x, 1 y, 2 z) in this run.
    u32 axis_value(u32 axis, const GeneratorContext &context) const;

    Allocator *allocator;
    Array<u32> inputs;
    u32 material; // 0: use the shader
    ConstConfigItem thread_counts[3];
    u32 dividers[3];
    u8 async;
    ShaderInstance shader;
    MeshBatch dispatch; // no handles; its kind and group counts are written at every render
};

} // namespace resource_generator

} // namespace tarrowen
