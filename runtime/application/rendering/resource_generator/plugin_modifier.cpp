/*
 * Lets a plug-in draw in the middle of a generator. Rendering binds the configured targets and
 * viewport, then records a callback at the same sort key. When the device runs that callback, the
 * trampoline unpacks the payload and hands the plug-in's hook the device's three values together
 * with the data and resources gathered while recording.
 */
#include "application/rendering/resource_generator/plugin_modifier.h"

#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/rendering/resource_generator/generator_pass.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/resource_set.h"
#include "foundation/utility/id_string.h"

#include <cstring>

namespace tarrowen {

namespace resource_generator {

namespace {

// A missing or non-string entry becomes 0, which render takes as \"not named\" for the two
// targets.
u32 id_of(ConstConfigItem item) {
    return item.type == ConstConfigItem::STRING ? IdString32(item.c_str()).id() : 0;
}

} // namespace

void PluginModifier::load(ConstConfigItem item) {
    render_target = id_of(item["render_target"]);
    depth_stencil = id_of(item["depth_stencil"]);
    plugin_name = id_of(item["plugin_name"]);
}

void PluginModifier::render(RenderContext &rc, u64 sort_key, GeneratorContext &context) {
    // The plug-in is looked up by name on every render, so it need not exist when the
    // configuration loads. Without it or its render hook nothing is recorded, not even the
    // bindings.
    const PluginApi *api = PluginManager::find_plugin(IdString32(plugin_name));
    if (!api || !api->render) return;
    rc.begin_commands(sort_key);
    if (render_target) bind_render_targets(rc, context, &render_target, 1, 0);
    if (depth_stencil) bind_depth_stencil(rc, context, depth_stencil, 0);
    set_context_viewport(rc, context);
    rc.end_commands();

    PluginCallbackPayload payload;
    // Zeroing covers the unused tail as well, so the payload holds no indeterminate bytes.
    memset(&payload, 0, sizeof payload);
    payload.render = api->render;
    // The render data is fetched while recording, not when the device runs the callback; 0 stands
    // for a plug-in without that hook.
    payload.render_data = api->get_render_data ? api->get_render_data() : 0;
    // The plug-in gets the set's own resources, not the targets they resolve to.
    payload.render_target = render_target ? context.resource_set->find(IdString32(render_target)) : nullptr;
    payload.depth_stencil = depth_stencil ? context.resource_set->find(IdString32(depth_stencil)) : nullptr;
    rc.callback(sort_key, plugin_render_trampoline, &payload);
}

void plugin_render_trampoline(void *first, void *second, void *third, void *data) {
    PluginCallbackPayload payload;
    // Copied into a typed object because the command hands its data over as a plain void pointer.
    // The layout must match what PluginModifier::render filled in.
    memcpy(&payload, data, sizeof payload);
    const PluginRenderParams params = {{u64(reinterpret_cast<uintptr_t>(first)),
                                        u64(reinterpret_cast<uintptr_t>(second)),
                                        u64(reinterpret_cast<uintptr_t>(third))},
                                       payload.render_data,
                                       payload.render_target,
                                       payload.depth_stencil};
    // The hook needs no null check, since render records no callback without one.
    payload.render(&params);
}

} // namespace resource_generator

} // namespace tarrowen
