/*
 * Chooses the directional light that lights the frame and writes its data into the run's shader
 * data, under the four variable names read by load. A write is skipped when the shader data does
 * not declare the variable with the expected class, so a shading environment may leave some out.
 */
#include "application/rendering/resource_generator/find_global_light.h"

#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/modifier_load.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/scene/light.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace resource_generator {

namespace {

// Writes the value when the shader data declares the variable with that class.
void write(ShaderData &data, u32 klass, u32 name, const float *values) {
    const ShaderClassRange range = data.classes[klass];
    const i32 at = data.find(name, range.first, range.count);
    if (at >= 0) memcpy(data.value(u32(at)), values, shader_element_size(klass));
}

// The light the frame is lit by: the first eligible directional light, unless a later one casts
// shadows and it does not.
const RenderLight *global_light(const Array<RenderLight *> &lights) {
    const RenderLight *chosen = nullptr;
    for (const RenderLight *l : lights) {
        const u32 flags = l->state.flags;
        if (l->state.type != LightState::DIRECTIONAL || (flags & (LightState::DISABLED | LightState::BAKED)))
            continue;
        if (!chosen) chosen = l;
        // The first caster ends the search and beats an earlier light without shadows: with A
        // plain, B casting and C casting, B is returned.
        if (flags & LightState::CASTS_SHADOWS) return l;
    }
    return chosen;
}

} // namespace

void FindGlobalLight::load(ConstConfigItem item) {
    const char *const keys[4] = {"write_direction", "write_color", "write_found", "write_shadows_enabled"};
    // Runs parallel to the keys above, so both lists must keep the same order.
    u32 *ids[4] = {&direction, &color, &found, &shadows_enabled};
    for (u32 i = 0; i < 4; ++i) {
        const ConstConfigItem name = item[keys[i]];
        if (name.type != ConstConfigItem::STRING)
            error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__,
                                 "tarrowen::resource_generator::FindGlobalLight::load",
                                 "%s is missing or not a string", keys[i]);
        *ids[i] = IdString32(name.c_str()).id();
    }
}

void FindGlobalLight::render(GeneratorContext &context) {
    const RenderWorld *world = static_cast<const RenderWorld *>(context.render_world);
    const RenderLight *light = world ? global_light(world->view_lights.directional) : nullptr;
    if (!context.shader_data) return;
    ShaderData &data = *context.shader_data;
    const float is_found = light ? 1.0f : 0.0f;
    // Written in both cases, because the other three variables keep what they hold when there is
    // no light.
    write(data, SHADER_SCALAR, found, &is_found);
    if (!light) return;

    // A light without a node keeps its own pose.
    const Matrix4x4 pose = light->scene_graph ? view_lights::node_pose(*light) : light->world_pose;
    float d[3] = {pose.m[1][0], pose.m[1][1], pose.m[1][2]};
    // Row 1 of the pose gives the direction, scaled to unit length: (0, 3, 4) has length 5 and
    // becomes (0, 0.6, 0.8). A length below 0.0001 gives a zero vector instead of a division by
    // almost nothing.
    const float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float &v : d)
        v = length >= 0.0001f ? v / length : 0.0f;
    write(data, SHADER_VECTOR3, direction, d);
    const LightState &s = light->state;
    // Intensity is folded into the colour, so a component of 0.5 at intensity 4 is written as 2.
    const float c[3] = {s.color[0] * s.intensity, s.color[1] * s.intensity, s.color[2] * s.intensity};
    write(data, SHADER_VECTOR3, color, c);
    const float shadows = (s.flags & LightState::CASTS_SHADOWS) ? 1.0f : 0.0f;
    write(data, SHADER_SCALAR, shadows_enabled, &shadows);
}

} // namespace resource_generator

} // namespace tarrowen
