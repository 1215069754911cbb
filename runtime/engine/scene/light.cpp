/*
 * Keeps a light and its RenderLight twin in step through records in a state reflection stream.
 * Light writes state, material and flicker records, and apply_record replays them on the twin,
 * where a new state can also update the light's bounds in the render world and its material's
 * shader. Materials travel as ids and are looked up on the render side.
 */
#include "engine/scene/light.h"

#include "engine/renderer/render_world_services.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/light_flicker.h"
#include "engine/scene/material.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

u32 Light::class_id = 0;

Light::Light(SceneGraph *scene_graph, u32 node, const LightState &state, u32 name)
    : scene_graph(scene_graph), node(node), state(state), name(name), material(nullptr) {
    tag = TYPE_TAG;
}

// payload_size counts the 8-byte head, so a single u32 is sent as 12 bytes. The returned pointer
// is already past the head, while apply_record gets the whole payload and skips the 8 bytes
// itself.
void *Light::write(u32 kind, u32 payload_size, u32 alignment) {
    // Only registered lights reach their twin; the others have no stream to write into.
    StateReflectionStream *s = reference.registered();
    if (!s) return nullptr;
    u8 *p = static_cast<u8 *>(s->update_stream(0).write(kind, payload_size, alignment));
    const u32 head[2] = {class_id, reference.id};
    memcpy(p, head, sizeof head);
    return p + sizeof head;
}

void Light::reflect_state() {
    if (void *p = write(SET_STATE, 8 + sizeof state, 8)) memcpy(p, &state, sizeof state);
}

// The pointer is kept even when nothing can be written, because the RenderLight constructor reads
// the material id from it.
void Light::set_material(Material *m) {
    material = m;
    const u32 id = m ? m->reference.id : u32(NO_MATERIAL);
    if (void *p = write(SET_MATERIAL, 12, 4)) memcpy(p, &id, 4);
}

// The word is only sent, not kept on the Light, and a new RenderLight starts with flicker 0.
void Light::set_flicker_type(u32 configuration) {
    const u32 value = light_flicker::next_value() | light_flicker::find(configuration);
    if (void *p = write(SET_FLICKER, 12, 4)) memcpy(p, &value, 4);
}

// A name already in the table has its slot overwritten, which works even when the table is full;
// only a new name can fail.
bool Light::add_flicker_configuration(const char *name, const u32 words[9]) {
    const u32 id = IdString32(name).id();
    u32 i = light_flicker::find(id);
    if (i == light_flicker::NOT_FOUND) {
        if (light_flicker::count() == light_flicker::TABLE_SIZE) {
            logging::log(LOG_ERROR, "Light",
                         temp_printf("Light flicker configuration '%s' does not fit: the table holds %u.",
                                     name, u32(light_flicker::TABLE_SIZE)));
            return false;
        }
        i = light_flicker::count()++;
    }
    light_flicker::Config &e = light_flicker::table()[i];
    // Fills nine consecutive words, so Config must keep these members adjacent and in the order
    // callers pass them.
    memcpy(&e.intensity_persistence, words, 9 * sizeof(u32));
    e.name = id;
    return true;
}

void Light::bounding_box(Vector4 &min, Vector4 &max, const LightState &s) {
    switch (s.type) {
    case LightState::OMNI: {
        const float r = s.falloff_end;
        min = {-r, -r, -r, 1};
        max = {r, r, r, 1};
        break;
    }
    case LightState::SPOT: {
        // The cone opens along +y from the origin. With an angle of 60 degrees (pi / 3) and a
        // falloff of 10, h is sin(30 degrees) * 10 = 5, giving x and z from -5 to 5 and y from 0
        // to 10.
        const float h = sinf(s.spot_angle_end / 2) * s.falloff_end;
        min = {-h, 0, -h, 1};
        max = {h, s.falloff_end, h, 1};
        break;
    }
    case LightState::BOX:
        // A box light reuses the falloff and spot angle fields as extents: falloff_start and
        // falloff_end are min and max x, spot_angle_end is max y and spot_angle_start is min z.
        min = {s.falloff_start, s.box_min_y, s.spot_angle_start, 1};
        max = {s.falloff_end, s.spot_angle_end, s.box_max_z, 1};
        break;
    default:
        min = {-1, -1, -1, 1};
        max = {1, 1, 1, 1};
        break;
    }
}

namespace {

bool differs(float a, float b) {
    return a < b || a > b;
}

} // namespace

// Compares the fields bounding_box reads for b's type, so a field added there must be added here
// too.
bool Light::bounds_changed(const LightState &a, const LightState &b) {
    switch (b.type) {
    case LightState::OMNI:
        return differs(a.falloff_end, b.falloff_end);
    case LightState::SPOT:
        return differs(a.falloff_end, b.falloff_end) || differs(a.spot_angle_end, b.spot_angle_end);
    case LightState::BOX:
        return differs(a.falloff_end, b.falloff_end) || differs(a.spot_angle_end, b.spot_angle_end) ||
               differs(a.box_max_z, b.box_max_z) || differs(a.falloff_start, b.falloff_start) ||
               differs(a.box_min_y, b.box_min_y) || differs(a.spot_angle_start, b.spot_angle_start);
    default:
        return false;
    }
}

// Takes over just the material's id; the pointer stays null until resolve_material looks it up.
RenderLight::RenderLight(const Light &light, u32 occlusion_id)
    : RenderObject(Light::class_id), occlusion_id(occlusion_id), node(light.node),
      scene_graph_id(light.scene_graph ? light.scene_graph->render_id : 0xFFFFFFFF), scene_graph(nullptr),
      state(light.state), flicker(0),
      material_id(light.material ? light.material->reference.id : u32(Light::NO_MATERIAL)), material(nullptr),
      world_pose(camera::identity()) {}

namespace {

u32 light_type(const u32 *, u32, void *user) {
    // Indexed by the light's type, so the order must match the LightState type values.
    static const u32 NAMES[4] = {IdString32("omni").id(), IdString32("spot").id(), IdString32("box").id(),
                                 IdString32("").id()};
    const u32 type = static_cast<const LightState *>(user)->type;
    return NAMES[type < 3 ? type : 3];
}

u32 light_cast_shadows(const u32 *, u32, void *user) {
    return static_cast<const LightState *>(user)->flags & LightState::CASTS_SHADOWS;
}

RenderMaterial *find_material(RenderWorldServices &world, u32 id) {
    return id == Light::NO_MATERIAL ? nullptr : static_cast<RenderMaterial *>(world.find_object(id));
}

} // namespace

void RenderLight::resolve_material(RenderWorldServices &world) {
    material = find_material(world, material_id);
}

// Needs a non-null material. The material stores the address of light.state, so the RenderLight
// must stay in place while these functions are in use. Clearing first keeps a repeated call from
// adding them twice.
void RenderLight::setup_material(RenderLight &light, RenderWorldServices &world) {
    RenderMaterial &m = *light.material;
    m.functions.clear();
    m.functions.push_back({IdString32("light_type").id(), light_type, &light.state});
    m.functions.push_back({IdString32("light_cast_shadows").id(), light_cast_shadows, &light.state});
    RenderMaterial::refresh_shader(m, world.shader_manager());
    if (m.material_template) RenderMaterial::apply_template_constants(m, *m.material_template);
}

void RenderLight::apply_record(RenderLight &light, RenderWorldServices &world, u32 light_index, u32 kind,
                               const void *payload) {
    const u8 *p = static_cast<const u8 *>(payload);
    switch (kind) {
    case Light::SET_STATE: {
        LightState next;
        memcpy(&next, p + 8, sizeof next);
        if (Light::bounds_changed(light.state, next)) {
            Vector4 min, max;
            Light::bounding_box(min, max, next);
            world.set_light_bounds(light_index, min, max);
        }
        const bool type_changed = next.type != light.state.type;
        if (type_changed) world.mark_light(light_index, next.type == LightState::DIRECTIONAL ? 7 : 1);
        const bool shadows_changed = ((next.flags ^ light.state.flags) & LightState::CASTS_SHADOWS) != 0;
        // Replaced only after the comparisons above, which need the old state, and before
        // setup_material, whose registered functions read light.state.
        light.state = next;
        if (light.material && (type_changed || shadows_changed)) setup_material(light, world);
        break;
    }
    case Light::SET_MATERIAL:
        memcpy(&light.material_id, p + 8, 4);
        light.resolve_material(world);
        if (light.material) setup_material(light, world);
        break;
    case Light::SET_FLICKER:
        memcpy(&light.flicker, p + 8, 4);
        break;
    default:
        break;
    }
}

void *make_render_light(void *light, StateReflectionStream &buffer) {
    // The casts are unchecked: the stream's owner must be the RenderWorldServices and the object a
    // Light.
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    const Light &l = *static_cast<const Light *>(light);
    return make_new<RenderLight>(world.render_allocator(), l, world.light_occlusion_id(l.name));
}

} // namespace tarrowen
