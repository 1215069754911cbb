/*
 * Looks up the modifiers that lighting depends on in the generator's registry and answers shadow
 * questions about visible lights. Lookups go by name through registered() and then by type code,
 * and yield null when no fitting partner exists. The shadow queries rely on shadow casters
 * standing at the end of the visible list, from first_shadow_caster on.
 */
#include "application/rendering/resource_generator/light_partners.h"

#include "application/rendering/render_world.h"
#include "application/rendering/view_lights.h"
#include "engine/scene/light.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <atomic>

#include <cmath>

namespace tarrowen {

namespace resource_generator {

namespace {

// Registry entries of modifiers hold the modifier's address.
const Modifier *registered(const GeneratorContext &context, u32 name) {
    if (!name || !context.modifier_registry) return nullptr;
    const auto it = context.modifier_registry->find(name);
    return it != context.modifier_registry->end() ? reinterpret_cast<const Modifier *>(it->value) : nullptr;
}

const u32 ANY_MAP = ShadowAtlas::DYNAMIC_MAP | ShadowAtlas::CACHED_MAP;

} // namespace

const ShadowAtlas *find_shadow_atlas(const GeneratorContext &context, u32 name) {
    const Modifier *m = registered(context, name);
    // The type code is what justifies the downcast, so both codes must belong to classes derived
    // from ShadowAtlas.
    if (!m || (m->type != ATLASED_SHADOW_MAPPING && m->type != CACHED_ATLASED_SHADOW_MAPPING)) return nullptr;
    return static_cast<const ShadowAtlas *>(m);
}

const ShadowAtlas *find_named_shadow_atlas(const GeneratorContext &context, u32 name, const char *name_text,
                                           const char *modifier, u8 &reported) {
    const ShadowAtlas *atlas = find_shadow_atlas(context, name);
    if (atlas || !name || reported) return atlas;
    const RenderWorld *world = static_cast<const RenderWorld *>(context.render_world);
    // Leaves without setting the flag when no shadow caster is visible, so a later view that has
    // one can still report.
    if (!world || world->view_lights.first_shadow_caster >= world->view_lights.visible.size()) return nullptr;
    // The exchange lets just one caller see 0, so simultaneous callers produce a single warning.
    if (std::atomic_ref<u8>(reported).exchange(1)) return nullptr;
    logging::log(LOG_WARNING, "Renderer",
                 temp_printf("Render configuration: %s atlased_shadow_mapping_modifier '%s' finds no shadow "
                             "atlas: no atlased_shadow_mapping modifier with that registry_name ran before "
                             "it in this view; its lights are drawn without shadows",
                             modifier, name_text ? name_text : ""));
    return nullptr;
}

const ClusteredLightList *find_clustered_lights(const GeneratorContext &context, u32 name) {
    const Modifier *m = registered(context, name);
    return m && m->type == CLUSTERED_SHADING ? static_cast<const ClusteredLightList *>(m) : nullptr;
}

bool casts_shadow(const ShadowAtlas *atlas, const ViewLights &view, u32 i) {
    if (!atlas || i < view.first_shadow_caster) return false;
    if (atlas->has_shadow(i, 0, ANY_MAP)) return true;
    // Other light types have face 0 only; for omni lights one shadowed face among the remaining
    // five is enough.
    if (view.visible[i]->state.type != LightState::OMNI) return false;
    for (u32 face = 1; face < 6; ++face)
        if (atlas->has_shadow(i, face, ANY_MAP)) return true;
    return false;
}

float shadow_fade(const ViewLights &view, u32 i) {
    // For a light before the first shadow caster the unsigned difference wraps to a huge value,
    // fails the size test and yields 0.
    const u32 k = i - view.first_shadow_caster;
    const float fade = k < view.shadow_fades.size() ? view.shadow_fades[k].fade : 0.0f;
    return fminf(fmaxf(fade, 0.0f), 1.0f);
}

} // namespace resource_generator

} // namespace tarrowen
