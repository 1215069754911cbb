#pragma once

#include "application/rendering/resource_generator/resource_generator.h"
#include "engine/renderer/resources/shader_data.h"

namespace tarrowen {

namespace resource_generator {

// "generate_mips": has the device build a target's mip chain, or runs nested modifiers once per
// level of a range, each seeing the level it renders and the one before it.
struct GenerateMips : Modifier {
    enum Mode : u8 { DEVICE = 0, NESTED = 1 };

    GenerateMips(Allocator &a, ResourceGenerator *owner, Allocator &shader_data_allocator);

    void load(ConstConfigItem item, RenderResourceContext *resource_context,
              RenderInterface &render_interface);
    void render(RenderContext &render_context, u64 base_key, u32 *order_counter, GeneratorContext &context);

    u32 render_target;
    Array<Modifier *> modifiers;
    ResourceGenerator *generator; // whose allocator holds the nested modifiers
    u8 mode;
    u32 first_level, last_level;
    ShaderData level_data;
};

} // namespace resource_generator

} // namespace tarrowen
