/*
 * Picks a trigger function by node type; when it runs, one value is copied between the node's
 * slots and a table of named values. Both the set and the get template resolve the scope word with
 * table() and the name text with name_key(), then store() or load() converts between the slot's
 * form and the stored form. A Kind ties a value type to its tables, so the two templates hold no
 * code for a single type.
 */
#include "application/flow/flow_nodes_variables.h"

#include "application/application/application.h"
#include "application/flow/flow_node_kinds.h"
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
using flow::word;
using flow::write_slot;
namespace kinds = flow::kinds;

// Inputs to stored values and stored values to outputs, by kind.
template <typename V> void store(const FlowContext *context, u32 slot, V &value) {
    value = read_slot<V>(context, slot);
}
// A bool is a 32-bit word in a slot but one byte in the table. Testing against zero keeps a word
// such as 256 true, where a plain cast to u8 would give 0.
void store(const FlowContext *context, u32 slot, u8 &value) {
    value = read_slot<u32>(context, slot) != 0;
}
// The variable gets its own copy of the characters; its length is set first so that memcpy has
// room.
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

// Member pointers, because the application and the environment are known only when a node
// triggers. The environment holds a name table per scope key, the application just one.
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
    // A flow's key is the address of its compiled data, so instances of one flow in an environment
    // share their flow-scope names. Scope 2 or any higher word gives key 0, the environment-wide
    // table.
    return &(e->variables.*kind.environment)[key];
}

// Names are told apart by their 32-bit hash alone.
u32 name_key(const FlowContext *context, u32 slot) {
    return IdString32(flow::text_at(context, slot), flow::text_length(context, slot)).id();
}

// set_variable takes its word positions from SET_FLOW_NUMBER for every kind, so a set node with
// another layout must stop the build here.
static_assert(flow::same_words(kinds::SET_FLOW_NUMBER, kinds::SET_FLOW_BOOL, kinds::SET_FLOW_VECTOR3,
                               kinds::SET_FLOW_QUATERNION, kinds::SET_FLOW_STRING, kinds::SET_FLOW_UNIT,
                               kinds::SET_FLOW_ID));
template <typename V, Kind<V> (*K)()> void set_variable(FlowContext *context, const u32 *data, u32 entry) {
    constexpr auto &SET = kinds::SET_FLOW_NUMBER;
    constexpr u32 VALUE = word(SET, "value"), VARIABLE = word(SET, "variable");
    // Any bit in the upper half of entry ends the trigger: 0xFFFF goes on, 0x10000 returns. With
    // no value connected the variable keeps what it had.
    if (entry >> 16 || !connected(data[VALUE]) || !connected(data[VARIABLE])) return;
    if (NameTable<V> *t = table(context, data[word(SET, "scope")], K()))
        store(context, data[VALUE], (*t)[name_key(context, data[VARIABLE])]);
}

// Get nodes: the name, the scope and the output. A name never set is entered with its kind's zero
// value (an empty text).
struct GetWords {
    u32 variable, scope, output;
};
consteval GetWords get_words(const flow::NodeKind &kind) {
    return {word(kind, "variable"), word(kind, "scope"), word(kind, "output")};
}

template <typename V, Kind<V> (*K)(), GetWords W>
void get_variable(FlowContext *context, const u32 *data, u32) {
    // Without a name or a table nothing is written, so the output slot keeps its earlier content.
    if (!connected(data[W.variable])) return;
    if (NameTable<V> *t = table(context, data[W.scope], K()))
        load(context, data[W.output], (*t)[name_key(context, data[W.variable])]);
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

// The type of K forces the value type and the Kind function to agree, but nothing checks a get
// case's label against its get_words argument; both must name the same kind.
TriggerFunction variable_trigger(u32 type) {
    switch (type) {
    case kinds::SET_FLOW_NUMBER.type:
        return set_variable<float, numbers>;
    case kinds::SET_FLOW_BOOL.type:
        return set_variable<u8, bools>;
    case kinds::SET_FLOW_VECTOR3.type:
        return set_variable<Vector3, vectors>;
    case kinds::SET_FLOW_QUATERNION.type:
        return set_variable<Quaternion, quaternions>;
    case kinds::SET_FLOW_STRING.type:
        return set_variable<DynamicString, strings>;
    case kinds::SET_FLOW_UNIT.type:
        return set_variable<UnitReference, units>;
    case kinds::SET_FLOW_ID.type:
        return set_variable<u64, ids>;
    case kinds::GET_FLOW_NUMBER.type:
        return get_variable<float, numbers, get_words(kinds::GET_FLOW_NUMBER)>;
    case kinds::GET_FLOW_BOOL.type:
        return get_variable<u8, bools, get_words(kinds::GET_FLOW_BOOL)>;
    case kinds::GET_FLOW_VECTOR3.type:
        return get_variable<Vector3, vectors, get_words(kinds::GET_FLOW_VECTOR3)>;
    case kinds::GET_FLOW_QUATERNION.type:
        return get_variable<Quaternion, quaternions, get_words(kinds::GET_FLOW_QUATERNION)>;
    case kinds::GET_FLOW_STRING.type:
        return get_variable<DynamicString, strings, get_words(kinds::GET_FLOW_STRING)>;
    case kinds::GET_FLOW_UNIT.type:
        return get_variable<UnitReference, units, get_words(kinds::GET_FLOW_UNIT)>;
    case kinds::GET_FLOW_ID.type:
        return get_variable<u64, ids, get_words(kinds::GET_FLOW_ID)>;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
