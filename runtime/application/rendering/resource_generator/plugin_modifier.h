#pragma once

#include "application/plugin/plugin_api.h"
#include "application/rendering/resource_generator/resource_generator.h"

namespace tarrowen {

namespace resource_generator {

// "plugin": binds a target and a depth-stencil target with the context's viewport, then records a
// callback through which the device calls the named plug-in's render hook.
struct PluginModifier : Modifier {
    PluginModifier() : Modifier(PLUGIN), plugin_name(0), render_target(0), depth_stencil(0) {}

    void load(ConstConfigItem item);
    void render(RenderContext &render_context, u64 sort_key, GeneratorContext &context);

    u32 plugin_name, render_target, depth_stencil;
};

// The callback command's payload (128 bytes, the rest zero).
struct PluginCallbackPayload {
    void (*render)(const PluginRenderParams *params);
    u64 render_data;
    void *render_target;
    void *depth_stencil;
    u8 unused[96];
};
static_assert(sizeof(PluginCallbackPayload) == 128);

// What the callback command carries: calls the payload's hook with the device's three values.
void plugin_render_trampoline(void *first, void *second, void *third, void *payload);

} // namespace resource_generator

} // namespace tarrowen
