#include "application/flow/flow_nodes_variables.h"

#include "application/application/application.h"
#include "application/flow/flow_slots.h"

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::ApplicationVariables;
using flow::connected;
using flow::EnvironmentVariables;
using flow::NameTable;
using flow::read_slot;
using flow::ScopeTable;
using flow::write_slot;

// Inputs to stored values and stored values to outputs, by kind.
template <typename V> void store(const FlowContext *context, u32 slot, V &value) {
    value = read_slot<V>(context, slot);
}
void store(const FlowContext *context, u32 slot, u8 &value) {
    value = read_slot<u32>(context, slot) != 0;
}
void store(const FlowContext *context, u32 slot, DynamicString &value) {
    const u32 length = flow::text_length(context, slot);
    value.set_length(length);
    memcpy(value.data(), flow::text_at(context, slot), length);
}

template <typename V> void load(const FlowContext *context, u32 slot, const V &value) {
    write_slot<V>(context, slot, value);
}
void load(const FlowContext *context, u32 slot, const u8 &value) {
    write_slot<u32>(context, slot, value != 0);
}
void load(const FlowContext *context, u32 slot, const DynamicString &value) {
    flow::write_text(context, slot, value.c_str(), value.length());
}

template <typename V> struct Kind {
    NameTable<V> ApplicationVariables::*application;
    ScopeTable<V> EnvironmentVariables::*environment;
};

// The name table of the scope, or null when the context has no owner to hold it.
template <typename V> NameTable<V> *table(const FlowContext *context, u32 scope, Kind<V> kind) {
    FlowEnvironment *e = context->environment;
    if (!e) return nullptr;
    if (scope == SCOPE_APPLICATION)
        return e->application ? &(e->application->flow_variables.*kind.application) : nullptr;
    // Flow scope keeps each compiled flow's names apart within the environment.
    const u64 key = scope == SCOPE_FLOW ? u64(reinterpret_cast<uintptr_t>(context->data)) : 0;
    return &(e->variables.*kind.environment)[key];
}

u32 name_key(const FlowContext *context, u32 slot) {
    return IdString32(flow::text_at(context, slot), flow::text_length(context, slot)).id();
}

template <typename V, Kind<V> (*K)()> void set_variable(FlowContext *context, const u32 *data, u32 entry) {
    if (entry >> 16 || !connected(data[0]) || !connected(data[1])) return;
    if (NameTable<V> *t = table(context, data[2], K()))
        store(context, data[0], (*t)[name_key(context, data[1])]);
}

// Get nodes: the name in word `first`, the scope and the output after it. A name never set is
// entered with its kind's zero value (an empty text).
template <typename V, Kind<V> (*K)(), u32 first>
void get_variable(FlowContext *context, const u32 *data, u32) {
    if (!connected(data[first])) return;
    if (NameTable<V> *t = table(context, data[first + 1], K()))
        load(context, data[first + 2], (*t)[name_key(context, data[first])]);
}

Kind<float> numbers() {
    return {&ApplicationVariables::numbers, &EnvironmentVariables::numbers};
}
Kind<u8> bools() {
    return {&ApplicationVariables::bools, &EnvironmentVariables::bools};
}
Kind<Vector3> vectors() {
    return {&ApplicationVariables::vectors, &EnvironmentVariables::vectors};
}
Kind<Quaternion> quaternions() {
    return {&ApplicationVariables::quaternions, &EnvironmentVariables::quaternions};
}
Kind<DynamicString> strings() {
    return {&ApplicationVariables::strings, &EnvironmentVariables::strings};
}
Kind<UnitReference> units() {
    return {&ApplicationVariables::units, &EnvironmentVariables::units};
}
Kind<u64> ids() {
    return {&ApplicationVariables::ids, &EnvironmentVariables::ids};
}

} // namespace

TriggerFunction variable_trigger(u32 type) {
    switch (type) {
    case 214:
        return set_variable<float, numbers>;
    case 218:
        return set_variable<u8, bools>;
    case 215:
        return set_variable<Vector3, vectors>;
    case 216:
        return set_variable<Quaternion, quaternions>;
    case 217:
        return set_variable<DynamicString, strings>;
    case 34:
        return set_variable<UnitReference, units>;
    case 219:
        return set_variable<u64, ids>;
    case 269:
        return get_variable<float, numbers, 0>;
    case 273:
        return get_variable<u8, bools, 0>;
    case 270:
        return get_variable<Vector3, vectors, 0>;
    case 271:
        return get_variable<Quaternion, quaternions, 0>;
    case 272:
        return get_variable<DynamicString, strings, 0>;
    case 268:
        return get_variable<UnitReference, units, 0>;
    case 274:
        return get_variable<u64, ids, 1>;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
