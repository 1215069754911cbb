#include "application/flow/flow_nodes_unit_data.h"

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
using flow::read_slot;
using flow::text_at;
using flow::text_length;
using flow::unit_in;
using flow::write_slot;
using flow::write_text;

u32 data_word_at(const Array<u8> &bytes, u32 offset) {
    u32 w;
    memcpy(&w, bytes.begin() + offset, 4);
    return w;
}

// The entry of the key in the chain of the table whose head is at `table`; the table input comes
// from instance data, so every offset is checked against the store. NONE when there is none.
u32 find_entry(const Array<u8> &bytes, u32 table, u32 key) {
    const u64 size = bytes.size();
    if (u64(table) + 4 > size) return DynamicDataStore::NONE;
    u32 entry = data_word_at(bytes, table);
    for (u32 steps = 0; entry != DynamicDataStore::NONE && u64(entry) + DynamicDataStore::HEADER_SIZE <= size;
         ++steps) {
        if (steps > size / DynamicDataStore::HEADER_SIZE) break; // a loop in a broken chain
        if (data_word_at(bytes, entry) == key) return entry;
        entry = data_word_at(bytes, entry + 4);
    }
    return DynamicDataStore::NONE;
}

// Store getters: +0 unit, +4 table (root when unconnected), +8 key id, +12 key text, +16 output.
template <u32 TYPE, u32 BYTES> void get_data(FlowContext *context, const u32 *data, u32) {
    if (!connected(data[0]) || (!connected(data[2]) && !connected(data[3]))) return;
    Unit *unit = unit_in(context, data[0]);
    if (!unit) return;
    const u32 key = connected(data[3]) ? flow::text_id(context, data[3]) : read_slot<u32>(context, data[2]);
    const Array<u8> &bytes = unit->script_data.data();
    const u32 entry = find_entry(bytes, read_slot<u32>(context, data[1]), key);
    if (entry == DynamicDataStore::NONE || data_word_at(bytes, entry + 8) != TYPE) return;
    const u32 value = entry + DynamicDataStore::HEADER_SIZE;
    const u32 stored = data_word_at(bytes, entry + 12);
    if (u64(value) + stored > bytes.size()) return;
    if (TYPE == DynamicDataStore::TABLE) {
        write_slot<u32>(context, data[4], value);
    } else if (TYPE == script_data::TYPE_STRING) {
        const char *text = reinterpret_cast<const char *>(bytes.begin() + value);
        write_text(context, data[4], text,
                   u32(strnlen(text, stored < flow::STRING_FIELD_SIZE ? stored : flow::STRING_FIELD_SIZE)));
    } else if (stored >= BYTES && connected(data[4])) {
        memcpy(context->instance + data[4], bytes.begin() + value, BYTES);
    }
}

// Store setters: +0 unit, +4 key text, +8 value, +12 out list. They write into the root table.
template <u32 TYPE, u32 BYTES> void set_data(FlowContext *context, const u32 *data, u32) {
    if (connected(data[1]) && connected(data[2]) && text_length(context, data[1])) {
        if (Unit *unit = unit_in(context, data[0])) {
            // A text keeps at most 127 characters and its terminator.
            const u32 length = text_length(context, data[2]);
            const u32 size = TYPE != script_data::TYPE_STRING   ? BYTES
                             : length < flow::STRING_FIELD_SIZE ? length + 1
                                                                : flow::STRING_FIELD_SIZE;
            u8 value[flow::STRING_FIELD_SIZE];
            memcpy(value, context->instance + data[2], size);
            if (TYPE == script_data::TYPE_STRING) value[size - 1] = 0;
            unit->script_data.set_value(0, flow::text_id(context, data[1]), TYPE, size, value);
        }
    }
    fire_list(context, data + 3);
}

void actor_count(FlowContext *context, const u32 *data, u32) {
    if (Unit *unit = unit_in(context, data[0]))
        write_slot<float>(context, data[1], float(unit->actors.size()));
}

void get_actor(FlowContext *context, const u32 *data, u32) {
    write_slot<Actor *>(context, data[3], nullptr);
    Unit *unit = unit_in(context, data[0]);
    if (!unit) return;
    const bool by_name = connected(data[2]), by_index = connected(data[1]);
    const u32 name = by_name ? flow::text_id(context, data[2]) : 0;
    const double index =
        by_index ? trunc(double(read_slot<float>(context, data[1]))) - script_index_offset : -1.0;
    for (u32 i = 0; i < unit->actors.size(); ++i) {
        Actor *actor = unit->actors[i];
        // A slot whose actor is not created has no name to match.
        if ((by_name && actor && actor->name_id == name) || (by_index && double(i) == index)) {
            write_slot<Actor *>(context, data[3], actor);
            return;
        }
    }
}

void get_mover(FlowContext *context, const u32 *data, u32) {
    const Unit *unit = unit_in(context, data[0]);
    write_slot<Mover *>(context, data[1], unit ? unit->active_mover : nullptr);
}

// The first object of the list with the name; null when none has it.
template <typename T> T *named(const Array<T *> &list, u32 name) {
    for (T *object : list)
        if (object->name == name) return object;
    return nullptr;
}

void get_light(FlowContext *context, const u32 *data, u32) {
    if (!connected(data[1])) return;
    const Unit *unit = unit_in(context, data[0]);
    if (!unit) return;
    if (Light *light = named(unit->lights, flow::text_id(context, data[1])))
        write_slot<Light *>(context, data[2], light);
}

void get_camera(FlowContext *context, const u32 *data, u32) {
    write_slot<Camera *>(context, data[2], nullptr);
    const Unit *unit = unit_in(context, data[0]);
    if (!unit) return;
    if (connected(data[1]))
        write_slot<Camera *>(context, data[2], named(unit->cameras, flow::text_id(context, data[1])));
    else if (!unit->cameras.empty())
        write_slot<Camera *>(context, data[2], unit->cameras[0]);
}

void get_mesh(FlowContext *context, const u32 *data, u32) {
    write_slot<MeshObject *>(context, data[2], nullptr);
    const Unit *unit = unit_in(context, data[0]);
    if (unit && connected(data[1]))
        write_slot<MeshObject *>(context, data[2], named(unit->meshes, flow::text_id(context, data[1])));
}

void is_resource(FlowContext *context, const u32 *data, u32) {
    write_slot<u32>(context, data[2], 0);
    const Unit *unit = unit_in(context, data[0]);
    if (!unit || !connected(data[1]) || !unit->resource) return;
    const IdString64 name(text_at(context, data[1]), text_length(context, data[1]));
    write_slot<u32>(context, data[2], unit->resource->name.id() == name.id());
}

void is_alive(FlowContext *context, const u32 *data, u32) {
    write_slot<u32>(context, data[1], unit_in(context, data[0]) != nullptr);
}

// The name the unit is filed under in its level.
void unit_name(FlowContext *context, const u32 *data, u32) {
    if (const Unit *unit = unit_in(context, data[0]))
        write_text(context, data[1], IdString64(unit->level_id).to_string());
}

void resource_name(FlowContext *context, const u32 *data, u32) {
    const Unit *unit = unit_in(context, data[0]);
    if (unit && unit->resource) write_text(context, data[1], unit->resource->name.to_string());
}

void set_mover(FlowContext *context, const u32 *data, u32) {
    Unit *unit = unit_in(context, data[0]);
    if (unit && connected(data[1]) && unit->resource) {
        const u32 name = flow::text_id(context, data[1]);
        const Array<MoverDesc> &movers = unit->resource->movers;
        for (u32 i = 0; i < movers.size() && i < unit->movers.size(); ++i) {
            if (movers[i].name != name) continue;
            unit->set_mover(unit->movers[i]);
            break;
        }
    }
    fire_list(context, data + 2);
}

} // namespace

TriggerFunction unit_data_trigger(u32 type) {
    using script_data::TYPE_BOOL;
    using script_data::TYPE_NUMBER;
    using script_data::TYPE_STRING;
    using script_data::TYPE_VECTOR3;
    using script_data::TYPE_VECTOR4;
    switch (type) {
    case 168:
        return get_data<DynamicDataStore::TABLE, 4>;
    case 159:
        return get_data<TYPE_NUMBER, 4>;
    case 160:
        return get_data<TYPE_BOOL, 4>;
    case 162:
        return get_data<TYPE_STRING, flow::STRING_FIELD_SIZE>;
    case 164:
        return get_data<TYPE_VECTOR3, 12>;
    case 166:
        return get_data<TYPE_VECTOR4, 16>;
    case 158:
        return set_data<TYPE_NUMBER, 4>;
    case 161:
        return set_data<TYPE_BOOL, 4>;
    case 163:
        return set_data<TYPE_STRING, flow::STRING_FIELD_SIZE>;
    case 165:
        return set_data<TYPE_VECTOR3, 12>;
    case 167:
        return set_data<TYPE_VECTOR4, 16>;
    case 143:
        return actor_count;
    case 61:
        return get_actor;
    case 109:
        return get_mover;
    case 190:
        return get_light;
    case 96:
        return get_camera;
    case 242:
        return get_mesh;
    case 75:
        return is_resource;
    case 239:
        return is_alive;
    case 240:
        return unit_name;
    case 241:
        return resource_name;
    case 253:
        return set_mover;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
