/*
 * Gives flows access to what a unit carries: values in its script data store, its actors, mover,
 * lights, cameras and meshes, and its names. The store is one byte array in which a table is an
 * offset to the head of a chain of entries; getters walk that chain with checked offsets, while
 * setters leave the writing to the store. Lookups by name compare hashed ids, not texts. Outputs
 * are plain slots, and the nodes differ in whether a failed lookup clears the slot or leaves its
 * old value. The setters always fire their out list, the getters fire none.
 */
#include "application/flow/flow_nodes_unit_data.h"

#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_node_operations.h"
#include "application/flow/flow_slots.h"
#include "application/script/lua_stack.h"
#include "application/script/script_data.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "engine/physics/actor.h"
#include "engine/physics/mover_desc.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"

#include <cmath>

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::connected;
using flow::fire_list;
using flow::lists_at;
using flow::read_slot;
using flow::text_at;
using flow::text_length;
using flow::unit_in;
using flow::word;
using flow::write_slot;
using flow::write_text;
namespace kinds = flow::kinds;

// Copies the word out because an offset into the byte array need not be aligned. It checks nothing
// itself: the caller has to make sure that four bytes are there.
u32 data_word_at(const Array<u8> &bytes, u32 offset) {
    u32 w;
    memcpy(&w, bytes.begin() + offset, 4);
    return w;
}

// The entry of the key in the chain of the table whose head is at `table`; the table input comes
// from instance data, so every offset is checked against the store. NONE when there is none.
u32 find_entry(const Array<u8> &bytes, u32 table, u32 key) {
    // Held in 64 bits so that the sums below cannot wrap: a table offset of 0xFFFFFFFE plus 4
    // would be 2 in 32 bits and pass the test.
    const u64 size = bytes.size();
    if (u64(table) + 4 > size) return DynamicDataStore::NONE;
    u32 entry = data_word_at(bytes, table);
    // An entry is read only if its whole header lies inside the store, so the caller may read the
    // type and size words of a returned entry without a further check.
    for (u32 steps = 0; entry != DynamicDataStore::NONE && u64(entry) + DynamicDataStore::HEADER_SIZE <= size;
         ++steps) {
        // No more entries fit into the store than headers do. With room for ten headers, a walk
        // that goes beyond ten steps must have met an entry twice.
        if (steps > size / DynamicDataStore::HEADER_SIZE) break; // a loop in a broken chain
        // An entry starts with its key, followed by the offset of the next entry at 4, the type at
        // 8, the value size at 12 and the value itself after the header.
        if (data_word_at(bytes, entry) == key) return entry;
        entry = data_word_at(bytes, entry + 4);
    }
    return DynamicDataStore::NONE;
}

// Store getters: the unit, the table (root when unconnected), the key by id or text, the output.
static_assert(flow::same_words(kinds::GET_UNIT_DATA_TABLE, kinds::GET_UNIT_DATA_NUMBER,
                               kinds::GET_UNIT_DATA_BOOL, kinds::GET_UNIT_DATA_STRING,
                               kinds::GET_UNIT_DATA_VECTOR3, kinds::GET_UNIT_DATA_QUATERNION));
// Looks up one value of a fixed type. Whenever something is missing or does not fit, it returns
// without writing, so the output keeps the value of an earlier trigger.
template <u32 TYPE, u32 BYTES> void get_data(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_UNIT_DATA_TABLE;
    if (!connected(data[word(K, "unit")]) ||
        (!connected(data[word(K, "key_id")]) && !connected(data[word(K, "key")])))
        return;
    Unit *unit = unit_in(context, data[word(K, "unit")]);
    if (!unit) return;
    // A connected key text takes precedence over a connected key id.
    const u32 key = connected(data[word(K, "key")]) ? flow::text_id(context, data[word(K, "key")])
                                                    : read_slot<u32>(context, data[word(K, "key_id")]);
    const Array<u8> &bytes = unit->script_data.data();
    const u32 entry = find_entry(bytes, read_slot<u32>(context, data[word(K, "table")]), key);
    // The stored type must be the one this node asks for; a number is not converted for a bool
    // node, for example.
    if (entry == DynamicDataStore::NONE || data_word_at(bytes, entry + 8) != TYPE) return;
    const u32 value = entry + DynamicDataStore::HEADER_SIZE;
    const u32 stored = data_word_at(bytes, entry + 12);
    // The stored size comes from the data as well, so the end of the value is checked in 64 bits
    // before it is read.
    if (u64(value) + stored > bytes.size()) return;
    if (TYPE == DynamicDataStore::TABLE) {
        // A table is handed on as the offset of its value, which is the chain head that the table
        // input of another getter expects. That is how nested tables are reached, one node per
        // level.
        write_slot<u32>(context, data[word(K, "output")], value);
    } else if (TYPE == script_data::TYPE_STRING) {
        const char *text = reinterpret_cast<const char *>(bytes.begin() + value);
        // The text may lack a terminator, so the search for its end stops at the stored size or
        // the field size, whichever is smaller. A stored size of 5 holding "door" and its
        // terminator gives length 4.
        write_text(context, data[word(K, "output")], text,
                   u32(strnlen(text, stored < flow::STRING_FIELD_SIZE ? stored : flow::STRING_FIELD_SIZE)));
    } else if (stored >= BYTES && connected(data[word(K, "output")])) {
        // Copies the first BYTES of the value. A larger stored value is cut, while a smaller one
        // is refused by the test above rather than read past its end.
        memcpy(context->instance + data[word(K, "output")], bytes.begin() + value, BYTES);
    }
}

// Store setters: the unit, the key text, the value. They write into the root table.
static_assert(flow::same_words(kinds::SET_UNIT_DATA_NUMBER, kinds::SET_UNIT_DATA_BOOL,
                               kinds::SET_UNIT_DATA_STRING, kinds::SET_UNIT_DATA_VECTOR3,
                               kinds::SET_UNIT_DATA_QUATERNION));
// Stores one value under a hashed key. An unconnected or empty key, an unconnected value or a
// missing unit changes nothing, yet the out list still fires.
template <u32 TYPE, u32 BYTES> void set_data(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_UNIT_DATA_NUMBER;
    if (connected(data[word(K, "key")]) && connected(data[word(K, "value")]) &&
        text_length(context, data[word(K, "key")])) {
        if (Unit *unit = unit_in(context, data[word(K, "unit")])) {
            // A text keeps at most 127 characters and its terminator.
            const u32 length = text_length(context, data[word(K, "value")]);
            // Fixed types use their own size and texts only what they need: "door" has length 4
            // and takes 5 bytes, while a length of 128 is held to 128 bytes.
            const u32 size = TYPE != script_data::TYPE_STRING   ? BYTES
                             : length < flow::STRING_FIELD_SIZE ? length + 1
                                                                : flow::STRING_FIELD_SIZE;
            u8 value[flow::STRING_FIELD_SIZE];
            memcpy(value, context->instance + data[word(K, "value")], size);
            // Overwrites the last byte, so the stored text is terminated even if the field was
            // full; such a text loses its last character.
            if (TYPE == script_data::TYPE_STRING) value[size - 1] = 0;
            // The 0 selects the root table, the same one the getters start from at offset 0.
            unit->script_data.set_value(0, flow::text_id(context, data[word(K, "key")]), TYPE, size, value);
        }
    }
    fire_list(context, data + lists_at(K));
}

// Counts the actor slots of the unit, including those whose actor is not created.
void actor_count(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_ACTOR_COUNT;
    if (Unit *unit = unit_in(context, data[word(K, "unit")]))
        write_slot<float>(context, data[word(K, "output")], float(unit->actors.size()));
}

void get_actor(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_ACTOR;
    // Cleared first, so a failed lookup gives null and not the actor of an earlier trigger.
    write_slot<Actor *>(context, data[word(K, "output")], nullptr);
    Unit *unit = unit_in(context, data[word(K, "unit")]);
    if (!unit) return;
    const bool by_name = connected(data[word(K, "actor_name")]), by_index = connected(data[word(K, "index")]);
    const u32 name = by_name ? flow::text_id(context, data[word(K, "actor_name")]) : 0;
    // The index is cut to a whole number and shifted by the script offset: with an offset of 1,
    // 2.7 becomes 2 and then slot 1. It stays a double so that negative, huge or NaN inputs match
    // no slot instead of being forced into an unsigned value. The -1 for a missing index matches
    // none either.
    const double index =
        by_index ? trunc(double(read_slot<float>(context, data[word(K, "index")]))) - script_index_offset
                 : -1.0;
    for (u32 i = 0; i < unit->actors.size(); ++i) {
        Actor *actor = unit->actors[i];
        // A slot whose actor is not created has no name to match.
        if ((by_name && actor && actor->name_id == name) || (by_index && double(i) == index)) {
            // With both name and index connected, the first slot that fits either one wins. A
            // match by index may write null, when the actor in that slot is not created.
            write_slot<Actor *>(context, data[word(K, "output")], actor);
            return;
        }
    }
}

void get_mover(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_UNIT_MOVER;
    const Unit *unit = unit_in(context, data[word(K, "unit")]);
    // Writes in each case, so a missing unit resets the output to null.
    write_slot<Mover *>(context, data[word(K, "output")], unit ? unit->active_mover : nullptr);
}

// The first object of the list with the name; null when none has it.
template <typename T> T *named(const Array<T *> &list, u32 name) {
    // Each pointer in the list is followed, so the list must not contain null.
    for (T *object : list)
        if (object->name == name) return object;
    return nullptr;
}

// Writes only when a light is found; in the other cases the output keeps its earlier value,
// whereas the camera and mesh getters clear theirs.
void get_light(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_UNIT_LIGHT;
    if (!connected(data[word(K, "light_name")])) return;
    const Unit *unit = unit_in(context, data[word(K, "unit")]);
    if (!unit) return;
    if (Light *light = named(unit->lights, flow::text_id(context, data[word(K, "light_name")])))
        write_slot<Light *>(context, data[word(K, "output")], light);
}

void get_camera(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_UNIT_CAMERA;
    write_slot<Camera *>(context, data[word(K, "output")], nullptr);
    const Unit *unit = unit_in(context, data[word(K, "unit")]);
    if (!unit) return;
    // The first camera is the answer only when no name is connected. A connected name that matches
    // nothing gives null and does not fall back to it.
    if (connected(data[word(K, "camera_name")]))
        write_slot<Camera *>(context, data[word(K, "output")],
                             named(unit->cameras, flow::text_id(context, data[word(K, "camera_name")])));
    else if (!unit->cameras.empty())
        write_slot<Camera *>(context, data[word(K, "output")], unit->cameras[0]);
}

// Has no default like the camera getter: without a connected name the output is null.
void get_mesh(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_UNIT_MESH;
    write_slot<MeshObject *>(context, data[word(K, "output")], nullptr);
    const Unit *unit = unit_in(context, data[word(K, "unit")]);
    if (unit && connected(data[word(K, "mesh_name")]))
        write_slot<MeshObject *>(context, data[word(K, "output")],
                                 named(unit->meshes, flow::text_id(context, data[word(K, "mesh_name")])));
}

void is_resource(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::UNIT_IS_RESOURCE;
    // Starts as false, so a missing unit, resource or name input counts as no match.
    write_slot<u32>(context, data[word(K, "output")], 0);
    const Unit *unit = unit_in(context, data[word(K, "unit")]);
    if (!unit || !connected(data[word(K, "resource")]) || !unit->resource) return;
    const IdString64 name(text_at(context, data[word(K, "resource")]),
                          text_length(context, data[word(K, "resource")]));
    write_slot<u32>(context, data[word(K, "output")], unit->resource->name.id() == name.id());
}

// The one node here for which a missing unit is a regular answer: unit_in gives null and the
// output becomes 0.
void is_alive(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::UNIT_IS_ALIVE;
    write_slot<u32>(context, data[word(K, "output")], unit_in(context, data[word(K, "unit")]) != nullptr);
}

// The name the unit is filed under in its level.
void unit_name(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_UNIT_NAME;
    if (const Unit *unit = unit_in(context, data[word(K, "unit")]))
        write_text(context, data[word(K, "output")], IdString64(unit->level_id).to_string());
}

void resource_name(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_UNIT_RESOURCE_NAME;
    const Unit *unit = unit_in(context, data[word(K, "unit")]);
    if (unit && unit->resource)
        write_text(context, data[word(K, "output")], unit->resource->name.to_string());
}

void set_mover(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_UNIT_MOVER;
    Unit *unit = unit_in(context, data[word(K, "unit")]);
    if (unit && connected(data[word(K, "mover")]) && unit->resource) {
        const u32 name = flow::text_id(context, data[word(K, "mover")]);
        const Array<MoverDesc> &movers = unit->resource->movers;
        // Descriptions in the resource and movers in the unit are matched by index, so the two
        // arrays have to keep the same order. The loop stops at the shorter one.
        for (u32 i = 0; i < movers.size() && i < unit->movers.size(); ++i) {
            if (movers[i].name != name) continue;
            // The first description with the name decides. When none matches, the unit keeps its
            // mover and the flow continues all the same.
            unit->set_mover(unit->movers[i]);
            break;
        }
    }
    fire_list(context, data + lists_at(K));
}

} // namespace

// The template arguments are the type tag in the store and the bytes to copy: 12 for three floats,
// 16 for four. A quaternion is stored under the four-component vector tag, so getter and setter
// must both use it. For tables and texts the byte count is not used, because the size comes from
// the data.
TriggerFunction unit_data_trigger(u32 type) {
    using script_data::TYPE_BOOL;
    using script_data::TYPE_NUMBER;
    using script_data::TYPE_STRING;
    using script_data::TYPE_VECTOR3;
    using script_data::TYPE_VECTOR4;
    switch (type) {
    case kinds::GET_UNIT_DATA_TABLE.type:
        return get_data<DynamicDataStore::TABLE, 4>;
    case kinds::GET_UNIT_DATA_NUMBER.type:
        return get_data<TYPE_NUMBER, 4>;
    case kinds::GET_UNIT_DATA_BOOL.type:
        return get_data<TYPE_BOOL, 4>;
    case kinds::GET_UNIT_DATA_STRING.type:
        return get_data<TYPE_STRING, flow::STRING_FIELD_SIZE>;
    case kinds::GET_UNIT_DATA_VECTOR3.type:
        return get_data<TYPE_VECTOR3, 12>;
    case kinds::GET_UNIT_DATA_QUATERNION.type:
        return get_data<TYPE_VECTOR4, 16>;
    case kinds::SET_UNIT_DATA_NUMBER.type:
        return set_data<TYPE_NUMBER, 4>;
    case kinds::SET_UNIT_DATA_BOOL.type:
        return set_data<TYPE_BOOL, 4>;
    case kinds::SET_UNIT_DATA_STRING.type:
        return set_data<TYPE_STRING, flow::STRING_FIELD_SIZE>;
    case kinds::SET_UNIT_DATA_VECTOR3.type:
        return set_data<TYPE_VECTOR3, 12>;
    case kinds::SET_UNIT_DATA_QUATERNION.type:
        return set_data<TYPE_VECTOR4, 16>;
    case kinds::GET_ACTOR_COUNT.type:
        return actor_count;
    case kinds::GET_ACTOR.type:
        return get_actor;
    case kinds::GET_UNIT_MOVER.type:
        return get_mover;
    case kinds::GET_UNIT_LIGHT.type:
        return get_light;
    case kinds::GET_UNIT_CAMERA.type:
        return get_camera;
    case kinds::GET_UNIT_MESH.type:
        return get_mesh;
    case kinds::UNIT_IS_RESOURCE.type:
        return is_resource;
    case kinds::UNIT_IS_ALIVE.type:
        return is_alive;
    case kinds::GET_UNIT_NAME.type:
        return unit_name;
    case kinds::GET_UNIT_RESOURCE_NAME.type:
        return resource_name;
    case kinds::SET_UNIT_MOVER.type:
        return set_mover;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
