/*
 * Produces mip levels in one of two ways, chosen by load. With a render target named, render
 * records a single device command; otherwise it runs the nested modifiers for each level of a
 * range, lending them a copy of the shading environment that also carries the previous level. The
 * context's own environment is put back at the end, so that modifiers running later do not see the
 * per-level copy.
 */
#include "application/rendering/resource_generator/generate_mips.h"

#include "application/rendering/resource_generator/generator_pass.h"
#include "engine/renderer/device/render_context.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace resource_generator {

GenerateMips::GenerateMips(Allocator &a, ResourceGenerator *owner, Allocator &shader_data_allocator)
    : Modifier(GENERATE_MIPS), render_target(0), modifiers(a), generator(owner), mode(DEVICE), first_level(0),
      last_level(0), level_data(shader_data_allocator) {}

void GenerateMips::load(ConstConfigItem item, RenderResourceContext *resource_context,
                        RenderInterface &render_interface) {
    const ConstConfigItem target = item["render_target"];
    if (!target.is_nil()) {
        render_target = IdString32(target.c_str()).id();
        mode = DEVICE;
        return;
    }
    // Without output_mip_range both levels keep the constructor's 0, and the nested list runs
    // once, at level 0.
    mode = NESTED;
    const ConstConfigItem range = item["output_mip_range"];
    if (!range.is_nil()) {
        first_level = u32(range.element(0).to_integer());
        last_level = u32(range.element(1).to_integer());
    }
    const ConstConfigItem list = item["modifiers"];
    for (u32 i = 0; i < list.size() && list.type == ConstConfigItem::ARRAY; ++i)
        load_node(*generator, modifiers, list.element(i), resource_context, render_interface);
}

void GenerateMips::render(RenderContext &rc, u64 base_key, u32 *order_counter, GeneratorContext &context) {
    if (mode == DEVICE) {
        const RenderTargetDescription *target = find_target(context, render_target);
        if (!target) {
            report_missing(MISSING_TARGET, render_target,
                           temp_printf("generate_mips names %s, which is no render target; no mips generated",
                                       IdString32(render_target).to_string()));
            return;
        }
        rc.generate_mips(*target, (u64(*order_counter) << ORDER_SHIFT) | base_key);
        return;
    }

    // The level data is the shading environment plus a binding that carries the previous level.
    ShaderData *kept = context.shader_data;
    static const u32 MIP_BINDING = IdString32("sampler_input_mip_level").id();
    level_data.reset();
    if (kept) level_data.merge(*kept);
    // The merged environment may already hold the binding, as when one generate_mips is nested in
    // another; its slot is then reused instead of adding a second one of the same name.
    u32 slot = 1;
    while (slot < level_data.contexts.size() && level_data.contexts[slot].name != MIP_BINDING)
        ++slot;
    if (slot == level_data.contexts.size())
        level_data.contexts.push_back({MIP_BINDING, ShaderResourceContext::RESOURCE_5, 0, 0});
    // The order matters: the new slot's offset is a placeholder 0 until the layout is finalized,
    // and the values are copied before the level is written, so that an inherited previous level
    // does not replace this one.
    level_data.finalize();
    if (kept) level_data.copy_values(*kept);
    u8 *binding = level_data.buffer + level_data.contexts[slot].offset;

    // For the range [1, 3] the modifiers run at levels 1, 2 and 3 with 0, 1 and 2 as the previous
    // level. A first level above the last runs nothing.
    for (u32 level = first_level; level <= last_level; ++level) {
        const u32 previous = level - 1; // 0xFFFFFFFF at level 0
        memcpy(binding, &previous, 4);
        context.shader_data = &level_data;
        for (Modifier *m : modifiers) {
            render_modifier(*m, rc, base_key, order_counter, context, level);
            ++*order_counter;
        }
        // With a last level of 0xFFFFFFFF the increment would wrap to 0 and the loop would never
        // end.
        if (level == 0xFFFFFFFF) break;
    }
    context.shader_data = kept;
}

} // namespace resource_generator

} // namespace tarrowen
