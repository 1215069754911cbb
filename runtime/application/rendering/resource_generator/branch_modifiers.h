#pragma once

#include "application/rendering/resource_generator/resource_generator.h"

namespace tarrowen {

namespace resource_generator {

// "dynamic_branch": runs its pass list when the render settings, render caps and the shading
// environment's scalars match its conditions at the time it runs, else its fail list.
struct DynamicBranch : Modifier {
    DynamicBranch(Allocator &a, ResourceGenerator *owner);

    void load(ConstConfigItem item, RenderResourceContext *resource_context,
              RenderInterface &render_interface);
    // Whether every condition holds for the context.
    bool holds(const GeneratorContext &context) const;
    void render(RenderContext &render_context, u64 base_key, u32 *order_counter, GeneratorContext &context);

    ResourceGenerator *generator; // whose allocator holds the nested modifiers
    ConstConfigItem render_settings_condition;
    ConstConfigItem render_caps_condition;
    ConstConfigItem shading_environment_condition;
    Array<Modifier *> pass;
    Array<Modifier *> fail;
};

// A pair of names: the left and right of a swap, or the alias and its target.
struct NamePair {
    u32 first, second;
};

// "resource_swap": exchanges the resources behind pairs of names of the run's resource set.
struct ResourceSwap : Modifier {
    explicit ResourceSwap(Allocator &a) : Modifier(RESOURCE_SWAP), pairs(a) {}
    void load(ConstConfigItem item);
    void render(GeneratorContext &context);

    Array<NamePair> pairs;
};

// "resource_alias": makes names refer to the resources of other names of the run's resource set.
struct ResourceAlias : Modifier {
    explicit ResourceAlias(Allocator &a) : Modifier(RESOURCE_ALIAS), pairs(a) {}
    void load(ConstConfigItem item);
    void render(GeneratorContext &context);

    Array<NamePair> pairs;
};

} // namespace resource_generator

} // namespace tarrowen
