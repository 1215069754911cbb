#include "application/flow/flow_nodes_light.h"

#include "application/flow/flow_node_operations.h"
#include "application/flow/flow_slots.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "engine/scene/light.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/math_helpers.h"

namespace tarrowen {

namespace {

using flow::connected;
using flow::fire_list;
using flow::FlowContext;
using flow::read_slot;
using flow::unit_in;
using flow::write_slot;

// Setters' node data: +0 unit slot, +4 light slot. The light in the light slot when that is
// connected (none when it holds null), else every light of the unit.
template <typename F> void for_each_light(const FlowContext *context, const u32 *data, F f) {
    if (connected(data[1])) {
        if (Light *light = read_slot<Light *>(context, data[1])) f(*light);
        return;
    }
    if (Unit *unit = unit_in(context, data[0]))
        for (Light *light : unit->lights)
            f(*light);
}

bool omni_or_spot(u32 type) {
    return type == LightState::OMNI || type == LightState::SPOT;
}
bool spot(u32 type) {
    return type == LightState::SPOT;
}
bool any_type(u32) {
    return true;
}

// Parameter setters: +8 value, +12 out list. Lights whose type lacks the field keep it and send
// nothing.
template <typename T, T LightState::*FIELD, bool (*ALLOWED)(u32)>
void set_parameter(FlowContext *context, const u32 *data, u32) {
    if (connected(data[2])) {
        const T value = read_slot<T>(context, data[2]);
        for_each_light(context, data, [&](Light &light) {
            if (!ALLOWED(light.state.type)) return;
            light.state.*FIELD = value;
            light.reflect_state();
        });
    }
    fire_list(context, data + 3);
}

// Color is three floats in the state; the value slot holds a Vector3.
void set_color(FlowContext *context, const u32 *data, u32) {
    if (connected(data[2])) {
        const Vector3 c = read_slot<Vector3>(context, data[2]);
        for_each_light(context, data, [&](Light &light) {
            light.state.color[0] = c.x;
            light.state.color[1] = c.y;
            light.state.color[2] = c.z;
            light.reflect_state();
        });
    }
    fire_list(context, data + 3);
}

// An unconnected input reads false: the lights go off.
void set_enabled(FlowContext *context, const u32 *data, u32) {
    const bool enabled = flow::read_bool(context, data[2]);
    for_each_light(context, data, [&](Light &light) {
        light.state.flags = enabled ? light.state.flags & ~u32(LightState::DISABLED)
                                    : light.state.flags | LightState::DISABLED;
        light.reflect_state();
    });
    fire_list(context, data + 3);
}

// Local position and rotation change the lights' nodes only for a unit that resolves.
template <bool ROTATION> void set_local(FlowContext *context, const u32 *data, u32) {
    Unit *unit = unit_in(context, data[0]);
    if (connected(data[2]) && unit) {
        bool changed = false;
        for_each_light(context, data, [&](Light &light) {
            if (ROTATION) {
                flow::set_node_rotation(*light.scene_graph, light.node,
                                        read_slot<Quaternion>(context, data[2]));
            } else {
                light.scene_graph->local[light.node].pos = read_slot<Vector3>(context, data[2]);
                light.scene_graph->mark_changed(light.node);
            }
            changed = true;
        });
        if (changed) unit->world->set_moving(unit, flow::MOVING_FRAMES);
    }
    fire_list(context, data + 3);
}

void move(FlowContext *context, const u32 *data, u32) {
    if (connected(data[0])) {
        const UnitReference unit = flow::unit_reference_in(context, data[0]);
        for_each_light(context, data, [&](Light &light) {
            flow::move_node(unit, *light.scene_graph, light.node, context, data[2], data[3]);
        });
    }
    fire_list(context, data + 4);
}

// Getters: +0 light slot, +4 output; nothing without a light.
template <typename T, T (*F)(const Light &)> void get(FlowContext *context, const u32 *data, u32) {
    if (const Light *light = read_slot<Light *>(context, data[0])) write_slot<T>(context, data[1], F(*light));
}
Vector3 local_position(const Light &l) {
    return l.scene_graph->local[l.node].pos;
}
Quaternion local_rotation(const Light &l) {
    return math::quaternion_from_matrix3x3(l.scene_graph->local[l.node].rot);
}
Vector3 world_position(const Light &l) {
    const Matrix4x4 &m = l.scene_graph->world[l.node];
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}
Quaternion world_rotation(const Light &l) {
    return math::quaternion_from_scaled_matrix4x4(l.scene_graph->world[l.node]);
}
float falloff_start(const Light &l) {
    return l.state.falloff_start;
}
float falloff_end(const Light &l) {
    return l.state.falloff_end;
}
Vector3 color(const Light &l) {
    return {l.state.color[0], l.state.color[1], l.state.color[2]};
}
float intensity(const Light &l) {
    return l.state.intensity;
}
float volumetric_intensity(const Light &l) {
    return l.state.volumetric_intensity;
}

void get_material(FlowContext *context, const u32 *data, u32) {
    write_slot<Material *>(context, data[1], nullptr);
    if (const Light *light = read_slot<Light *>(context, data[0]))
        write_slot<Material *>(context, data[1], light->material);
}

} // namespace

void trigger_set_light_type(FlowContext *context, const u32 *data, u32) {
    if (connected(data[2])) {
        char name[flow::STRING_FIELD_SIZE + 1] = {};
        memcpy(name, flow::text_at(context, data[2]), flow::text_length(context, data[2]));
        u32 type;
        if (!strcmp(name, "omni"))
            type = LightState::OMNI;
        else if (!strcmp(name, "spot"))
            type = LightState::SPOT;
        else
            error_handler::error(CRASH_KIND_ASSERTION, "runtime/application/flow/flow_nodes_light", __LINE__,
                                 "tarrowen::trigger_set_light_type", "Unknown light type %s", name);
        for_each_light(context, data, [&](Light &light) {
            light.state.type = type;
            light.reflect_state();
        });
    }
    fire_list(context, data + 3);
}

namespace flow_nodes {

TriggerFunction light_trigger(u32 type) {
    switch (type) {
    case 191:
        return set_parameter<float, &LightState::intensity, any_type>;
    case 192:
        return set_parameter<float, &LightState::volumetric_intensity, any_type>;
    case 206:
        return set_parameter<float, &LightState::falloff_start, omni_or_spot>;
    case 207:
        return set_parameter<float, &LightState::falloff_end, omni_or_spot>;
    case 208:
        return set_color;
    case 210:
        return set_parameter<float, &LightState::spot_angle_start, spot>;
    case 211:
        return set_parameter<float, &LightState::spot_angle_end, spot>;
    case 212:
        return set_enabled;
    case 213:
        return trigger_set_light_type;
    case 194:
        return set_local<false>;
    case 196:
        return set_local<true>;
    case 199:
        return move;
    case 193:
        return get<Vector3, local_position>;
    case 195:
        return get<Quaternion, local_rotation>;
    case 197:
        return get<Vector3, world_position>;
    case 198:
        return get<Quaternion, world_rotation>;
    case 200:
        return get<float, falloff_start>;
    case 201:
        return get<float, falloff_end>;
    case 202:
        return get<Vector3, color>;
    case 203:
        return get<float, intensity>;
    case 204:
        return get<float, volumetric_intensity>;
    case 205:
        return get_material;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
