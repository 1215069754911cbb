#include "application/rendering/resource_generator/light_partners.h"

namespace tarrowen {

namespace resource_generator {

namespace {

// Registry entries of modifiers hold the modifier's address.
const Modifier *registered(const GeneratorContext &context, u32 name) {
    if (!name || !context.modifier_registry) return nullptr;
    const auto it = context.modifier_registry->find(name);
    return it != context.modifier_registry->end() ? reinterpret_cast<const Modifier *>(it->value) : nullptr;
}

} // namespace

const ShadowAtlas *find_shadow_atlas(const GeneratorContext &context, u32 name) {
    const Modifier *m = registered(context, name);
    if (!m || (m->type != ATLASED_SHADOW_MAPPING && m->type != CACHED_ATLASED_SHADOW_MAPPING)) return nullptr;
    return static_cast<const ShadowAtlas *>(m);
}

const ClusteredLightList *find_clustered_lights(const GeneratorContext &context, u32 name) {
    const Modifier *m = registered(context, name);
    return m && m->type == CLUSTERED_SHADING ? static_cast<const ClusteredLightList *>(m) : nullptr;
}

} // namespace resource_generator

} // namespace tarrowen
