/*
 * Reads and changes lights on behalf of Flow nodes. light_trigger turns a node type into a
 * function. Setters find their lights through for_each_light, change either the light's state or
 * its scene graph node, and then fire their out list, even when no light was found. Getters take a
 * single light from a slot, write one output and fire nothing. An edit of the state has to be
 * followed by reflect_state, whereas a new position or rotation goes through the scene graph.
 */
#include "application/flow/flow_nodes_light.h"

#include "application/flow/flow_node_kinds.h"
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
using flow::lists_at;
using flow::read_slot;
using flow::unit_in;
using flow::word;
using flow::write_slot;
namespace kinds = flow::kinds;

// The setters' light: the light in the light slot when that is connected (none when it holds
// null), else every light of the unit.
constexpr auto &UNIT_LIGHT = kinds::SET_LIGHT_INTENSITY;
// for_each_light reads the unit and light words at the offsets of Set Light Intensity, whichever
// setter calls it. A setter added later belongs in this list, or it could read the wrong slots.
static_assert(flow::same_word("unit light", UNIT_LIGHT, kinds::SET_LIGHT_VOLUMETRIC_INTENSITY,
                              kinds::SET_LIGHT_FALLOFF_START, kinds::SET_LIGHT_FALLOFF_END,
                              kinds::SET_LIGHT_COLOR, kinds::SET_LIGHT_SPOT_ANGLE_START,
                              kinds::SET_LIGHT_SPOT_ANGLE_END, kinds::SET_LIGHT_ENABLED,
                              kinds::SET_LIGHT_TYPE, kinds::SET_LIGHT_LOCAL_POSITION,
                              kinds::SET_LIGHT_LOCAL_ROTATION, kinds::MOVE_LIGHT));
// Calls f on the live lights, possibly not at all: a unit with three lights and an unconnected
// light slot gives three calls, a unit that does not resolve gives none. Callers therefore cannot
// count on f having run.
template <typename F> void for_each_light(const FlowContext *context, const u32 *data, F f) {
    if (connected(data[word(UNIT_LIGHT, "light")])) {
        if (Light *light = read_slot<Light *>(context, data[word(UNIT_LIGHT, "light")])) f(*light);
        return;
    }
    if (Unit *unit = unit_in(context, data[word(UNIT_LIGHT, "unit")]))
        for (Light *light : unit->lights)
            f(*light);
}

// These three type tests are handed to set_parameter as template arguments, so the limits of each
// parameter can be read off the table in light_trigger.
bool omni_or_spot(u32 type) {
    return type == LightState::OMNI || type == LightState::SPOT;
}
bool spot(u32 type) {
    return type == LightState::SPOT;
}
// Accepts everything, so that parameters without a type limit can use the same template.
bool any_type(u32) {
    return true;
}

// Parameter setters: the value after the light, then the out list. Lights whose type lacks the field keep it
// and send nothing.
static_assert(flow::same_words(kinds::SET_LIGHT_INTENSITY, kinds::SET_LIGHT_VOLUMETRIC_INTENSITY,
                               kinds::SET_LIGHT_FALLOFF_START, kinds::SET_LIGHT_FALLOFF_END,
                               kinds::SET_LIGHT_SPOT_ANGLE_START, kinds::SET_LIGHT_SPOT_ANGLE_END));
// FIELD picks the member of LightState to write and ALLOWED judges each light separately. Setting
// a spot angle on a unit with one omni and one spot light changes the spot light alone.
template <typename T, T LightState::*FIELD, bool (*ALLOWED)(u32)>
void set_parameter(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_LIGHT_INTENSITY;
    if (connected(data[word(K, "value")])) {
        // Read once before the loop, so all the lights get the same value.
        const T value = read_slot<T>(context, data[word(K, "value")]);
        for_each_light(context, data, [&](Light &light) {
            // Leaves only the lambda; the remaining lights are still visited.
            if (!ALLOWED(light.state.type)) return;
            light.state.*FIELD = value;
            // Has to follow the store, since it passes on the state as it stands at the call.
            light.reflect_state();
        });
    }
    fire_list(context, data + lists_at(K));
}

// Color is three floats in the state; the value slot holds a Vector3.
void set_color(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_LIGHT_COLOR;
    // With no color connected the lights stay as they are, but the out list below fires anyway.
    if (connected(data[word(K, "value")])) {
        const Vector3 c = read_slot<Vector3>(context, data[word(K, "value")]);
        for_each_light(context, data, [&](Light &light) {
            light.state.color[0] = c.x;
            light.state.color[1] = c.y;
            light.state.color[2] = c.z;
            light.reflect_state();
        });
    }
    fire_list(context, data + lists_at(K));
}

// An unconnected input reads false: the lights go off.
void set_enabled(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_LIGHT_ENABLED;
    const bool enabled = flow::read_bool(context, data[word(K, "enabled")]);
    for_each_light(context, data, [&](Light &light) {
        // The stored bit means disabled, so enabling clears it and disabling sets it. The other
        // flags are carried over unchanged.
        light.state.flags = enabled ? light.state.flags & ~u32(LightState::DISABLED)
                                    : light.state.flags | LightState::DISABLED;
        light.reflect_state();
    });
    fire_list(context, data + lists_at(K));
}

// Local position and rotation change the lights' nodes only for a unit that resolves.
template <bool ROTATION> void set_local(FlowContext *context, const u32 *data, u32) {
    // The position and rotation nodes share this body, and the assertion below keeps one set of
    // offsets right for both.
    constexpr auto &K = kinds::SET_LIGHT_LOCAL_POSITION;
    static_assert(word(K, "position") == word(kinds::SET_LIGHT_LOCAL_ROTATION, "rotation") &&
                  lists_at(K) == lists_at(kinds::SET_LIGHT_LOCAL_ROTATION));
    constexpr u32 VALUE = word(K, "position");
    // The unit is needed even when a light is connected directly, because its world is told about
    // the movement at the end.
    Unit *unit = unit_in(context, data[word(K, "unit")]);
    if (connected(data[VALUE]) && unit) {
        // Stays false when no light was visited, for example when the connected light slot holds
        // null; the unit is then not set moving.
        bool changed = false;
        for_each_light(context, data, [&](Light &light) {
            if (ROTATION) {
                flow::set_node_rotation(*light.scene_graph, light.node,
                                        read_slot<Quaternion>(context, data[VALUE]));
            } else {
                // This writes straight into the local pose, so the node has to be marked by hand
                // for the change to be noticed.
                light.scene_graph->local[light.node].pos = read_slot<Vector3>(context, data[VALUE]);
                light.scene_graph->mark_changed(light.node);
            }
            changed = true;
        });
        // Called once after the loop, however many lights were changed.
        if (changed) unit->world->set_moving(unit, flow::MOVING_FRAMES);
    }
    fire_list(context, data + lists_at(K));
}

// Without a connected unit nothing moves, even if a light is connected. The offset and velocity
// are passed on as slot words together with the context, so reading them is left to move_node.
void move(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::MOVE_LIGHT;
    if (connected(data[word(K, "unit")])) {
        const UnitReference unit = flow::unit_reference_in(context, data[word(K, "unit")]);
        for_each_light(context, data, [&](Light &light) {
            flow::move_node(unit, *light.scene_graph, light.node, context, data[word(K, "offset")],
                            data[word(K, "velocity")]);
        });
    }
    fire_list(context, data + lists_at(K));
}

// Getters: the light, then the output; nothing without a light.
static_assert(flow::same_words(kinds::GET_LIGHT_LOCAL_POSITION, kinds::GET_LIGHT_LOCAL_ROTATION,
                               kinds::GET_LIGHT_WORLD_POSITION, kinds::GET_LIGHT_WORLD_ROTATION,
                               kinds::GET_LIGHT_FALLOFF_START, kinds::GET_LIGHT_FALLOFF_END,
                               kinds::GET_LIGHT_COLOR, kinds::GET_LIGHT_INTENSITY,
                               kinds::GET_LIGHT_VOLUMETRIC_INTENSITY));
// F is a plain function of a light, which keeps the slot handling in this one place. T is both the
// result of F and the type written to the output. With no light the output keeps its earlier
// value.
template <typename T, T (*F)(const Light &)> void get(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_LIGHT_LOCAL_POSITION;
    if (const Light *light = read_slot<Light *>(context, data[word(K, "light")]))
        write_slot<T>(context, data[word(K, "output")], F(*light));
}
Vector3 local_position(const Light &l) {
    return l.scene_graph->local[l.node].pos;
}
// The local pose stores its rotation as a 3x3 matrix, so it is converted for the Quaternion slot.
Quaternion local_rotation(const Light &l) {
    return math::quaternion_from_matrix3x3(l.scene_graph->local[l.node].rot);
}
// The translation sits in the fourth row of the world matrix, in the elements m[3][0] to m[3][2].
Vector3 world_position(const Light &l) {
    const Matrix4x4 &m = l.scene_graph->world[l.node];
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}
// A world matrix can carry scale besides rotation, hence the conversion for scaled matrices here
// and the plain one in local_rotation.
Quaternion world_rotation(const Light &l) {
    return math::quaternion_from_scaled_matrix4x4(l.scene_graph->world[l.node]);
}
// Returns the stored number for a light of any type, including types on which the setter refuses
// to change it. The same goes for falloff_end.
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
    constexpr auto &K = kinds::GET_LIGHT_MATERIAL;
    // Null goes out first, so a missing light gives a null material here, where the getters built
    // on get would keep the old output.
    write_slot<Material *>(context, data[word(K, "output")], nullptr);
    if (const Light *light = read_slot<Light *>(context, data[word(K, "light")]))
        write_slot<Material *>(context, data[word(K, "output")], light->material);
}

} // namespace

// Names are matched exactly and with case, so "Spot" counts as unknown. An unconnected type skips
// the change and only fires the list.
void trigger_set_light_type(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_LIGHT_TYPE;
    if (connected(data[word(K, "type")])) {
        // strcmp needs a terminated string. The buffer is zeroed and one byte longer than the text
        // field, so a copy of up to STRING_FIELD_SIZE bytes stays terminated.
        char name[flow::STRING_FIELD_SIZE + 1] = {};
        memcpy(name, flow::text_at(context, data[word(K, "type")]),
               flow::text_length(context, data[word(K, "type")]));
        // Gets a value only in the two known cases; the loop below relies on the error call not
        // returning.
        u32 type;
        if (!strcmp(name, "omni"))
            type = LightState::OMNI;
        else if (!strcmp(name, "spot"))
            type = LightState::SPOT;
        else
            error_handler::error(CRASH_KIND_ASSERTION, "runtime/application/flow/flow_nodes_light", __LINE__,
                                 "tarrowen::trigger_set_light_type", "Unknown light type %s", name);
        for_each_light(context, data, [&](Light &light) {
            // Only the type changes; falloff and spot angles keep their numbers. Later setters
            // judge the light by its new type, so an omni light turned into a spot light accepts
            // spot angles from then on.
            light.state.type = type;
            light.reflect_state();
        });
    }
    fire_list(context, data + lists_at(K));
}

namespace flow_nodes {

// The third template argument sets which lights a parameter reaches: intensities reach every type,
// falloff omni and spot lights, spot angles spot lights only.
TriggerFunction light_trigger(u32 type) {
    switch (type) {
    case kinds::SET_LIGHT_INTENSITY.type:
        return set_parameter<float, &LightState::intensity, any_type>;
    case kinds::SET_LIGHT_VOLUMETRIC_INTENSITY.type:
        return set_parameter<float, &LightState::volumetric_intensity, any_type>;
    case kinds::SET_LIGHT_FALLOFF_START.type:
        return set_parameter<float, &LightState::falloff_start, omni_or_spot>;
    case kinds::SET_LIGHT_FALLOFF_END.type:
        return set_parameter<float, &LightState::falloff_end, omni_or_spot>;
    case kinds::SET_LIGHT_COLOR.type:
        return set_color;
    case kinds::SET_LIGHT_SPOT_ANGLE_START.type:
        return set_parameter<float, &LightState::spot_angle_start, spot>;
    case kinds::SET_LIGHT_SPOT_ANGLE_END.type:
        return set_parameter<float, &LightState::spot_angle_end, spot>;
    case kinds::SET_LIGHT_ENABLED.type:
        return set_enabled;
    case kinds::SET_LIGHT_TYPE.type:
        return trigger_set_light_type;
    case kinds::SET_LIGHT_LOCAL_POSITION.type:
        return set_local<false>;
    case kinds::SET_LIGHT_LOCAL_ROTATION.type:
        return set_local<true>;
    case kinds::MOVE_LIGHT.type:
        return move;
    case kinds::GET_LIGHT_LOCAL_POSITION.type:
        return get<Vector3, local_position>;
    case kinds::GET_LIGHT_LOCAL_ROTATION.type:
        return get<Quaternion, local_rotation>;
    case kinds::GET_LIGHT_WORLD_POSITION.type:
        return get<Vector3, world_position>;
    case kinds::GET_LIGHT_WORLD_ROTATION.type:
        return get<Quaternion, world_rotation>;
    case kinds::GET_LIGHT_FALLOFF_START.type:
        return get<float, falloff_start>;
    case kinds::GET_LIGHT_FALLOFF_END.type:
        return get<float, falloff_end>;
    case kinds::GET_LIGHT_COLOR.type:
        return get<Vector3, color>;
    case kinds::GET_LIGHT_INTENSITY.type:
        return get<float, intensity>;
    case kinds::GET_LIGHT_VOLUMETRIC_INTENSITY.type:
        return get<float, volumetric_intensity>;
    case kinds::GET_LIGHT_MATERIAL.type:
        return get_material;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
