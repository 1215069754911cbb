/*
 * Runs the flow nodes that call into Lua and turns what comes back into outputs and fired out
 * lists. script_trigger picks one trigger function per node type; it reads settings from the
 * node's data words and live values from the instance. The script and code nodes cache a Lua
 * reference in the instance and run it through call_protected, with a struct on the C++ stack
 * carrying the call's data to the protected side, while the other two call script_interface
 * directly. Out lists fire after the Lua call has returned, so the nodes behind them find outputs
 * already written.
 */
#include "application/flow/flow_nodes_script.h"

#include "application/flow/flow_lua.h"
#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_node_operations.h"
#include "application/flow/flow_slots.h"
#include "application/script/flow_security_options.h"
#include "application/script/lua_environment.h"
#include "application/script/script_interface.h"
#include "application/world/world.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstddef>
#include <lua.hpp>

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::connected;
using flow::fire_list;
using flow::lists_at;
using flow::NOT_CONNECTED;
using flow::read_slot;
using flow::word;
using flow::write_slot;
using script_interface::SCRIPT_TYPE_NIL;
using script_interface::SCRIPT_TYPE_STRING;
namespace kinds = flow::kinds;

const char *FLOW = "Flow";

// ScriptCall::fired holds one bit per event in a u32, hence the limit of 32: later events of a
// node are neither read from the result table nor fired.
enum : u32 { MAX_EVENTS = 32, TYPED_SLOTS = 5 };
// Function cache entries of the script node.
enum : i32 { NOT_BUILT = LUA_NOREF, REFUSED = -1 };

// `Lua Script` node data words: its records, then its out lists.
constexpr u32 record_word(u32 offset) {
    // offsetof counts bytes while node data is indexed in u32 words, so a record at byte 12 lies 3
    // words after "$".
    return word(kinds::LUA_SCRIPT, "$") + offset / 4;
}
constexpr u32 STATE = record_word(offsetof(flow::LuaScriptRecords, state)),
              CACHE = record_word(offsetof(flow::LuaScriptRecords, cache)),
              PORT_COUNT = record_word(offsetof(flow::LuaScriptRecords, port_count)),
              PORTS = record_word(offsetof(flow::LuaScriptRecords, ports)),
              ARGUMENT_COUNT = record_word(offsetof(flow::LuaScriptRecords, argument_count)),
              ARGUMENTS = record_word(offsetof(flow::LuaScriptRecords, arguments)),
              RESULT_COUNT = record_word(offsetof(flow::LuaScriptRecords, result_count)),
              RESULTS = record_word(offsetof(flow::LuaScriptRecords, results)),
              EVENT_COUNT = record_word(offsetof(flow::LuaScriptRecords, event_count)),
              EVENTS = record_word(offsetof(flow::LuaScriptRecords, events)),
              EVENT_LISTS = lists_at(kinds::LUA_SCRIPT);

const char *text_in(const FlowContext *context, u32 offset) {
    return reinterpret_cast<const char *>(flow::bytes(context->data) + offset);
}

// Copies the word out because p may be unaligned: result records are packed behind names of any
// length. After the name "out1" the next record starts 8 + 4 + 1 = 13 bytes on.
u32 word_at(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

// Pushes a typed value; a text slot may fill its field without a terminator.
void push_value(LuaStack &stack, u32 type, const u8 *value) {
    if (type == SCRIPT_TYPE_STRING) {
        const char *text = reinterpret_cast<const char *>(value);
        lua_pushlstring(stack.L, text, strnlen(text, flow::STRING_FIELD_SIZE));
        return;
    }
    script_interface::push_c_variable_to_lua(stack, type, value);
}

// A port descriptor: kind 0 a global function, 1 a table and a function of it, 2 Lua code that
// returns the function.
struct PortDescriptor {
    u32 kind;
    const char *text;
    const char *function;
};

// Descriptors have no index, so port n is reached by stepping over the n before it. A first port
// of kind 1 with "Game" and "update" takes 1 + 5 + 7 = 13 bytes, which puts port 1 at byte 13.
// Nothing here stops at the end of the list: port must be below PORT_COUNT, which lua_script
// checks first.
PortDescriptor port_descriptor(const FlowContext *context, const u32 *data, u32 port) {
    const char *p = text_in(context, data[PORTS]);
    for (u32 i = 0; i < port; ++i) {
        const u8 kind = u8(*p++);
        p += strlen(p) + 1;
        if (kind == 1) p += strlen(p) + 1;
    }
    PortDescriptor d = {u8(*p), p + 1, nullptr};
    d.function = d.kind == 1 ? d.text + strlen(d.text) + 1 : d.text;
    return d;
}

// Looks the port's function up; REFUSED when it is refused or is not a function.
i32 build_port(FlowContext *context, LuaEnvironment &lua, const u32 *data, u32 port) {
    const PortDescriptor d = port_descriptor(context, data, port);
    const char *table = d.kind == 1 ? d.text : "";
    if (!flow_security_options::script_table_allowed(IdString64(table))) return REFUSED;
    if (d.kind == 2 && !flow_security_options::script_nodes_enabled) {
        logging::log_error(FLOW,
                           temp_printf("Flow Lua code is turned off by the security options:\n\n%s", d.text));
        return REFUSED;
    }
    lua_State *L = lua.L;
    const int base = lua_gettop(L);
    if (d.kind == 2) {
        if (!lua.load_string(d.text).failed) lua.call(L, LuaEnvironment::REPORT_ERROR, 0, 1);
    } else {
        script_interface::push_global_function(lua, table, d.function);
    }
    // Exactly one new value is required, and it must be a function; anything else a failed load,
    // call or lookup left behind is dropped by lua_settop.
    if (lua_gettop(L) == base + 1 && lua_isfunction(L, -1))
        return flow::ref_lua_function(lua, *context->environment);
    lua_settop(L, base);
    if (d.kind == 0)
        logging::log_error(FLOW, temp_printf("Flow Lua reference is not a function: `%s`", d.text));
    else if (d.kind == 1)
        logging::log_error(FLOW,
                           temp_printf("Flow Lua reference is not a function: `%s.%s`", d.text, d.function));
    else
        logging::log_error(FLOW, temp_printf("Flow Lua code did not return a function:\n\n%s", d.text));
    return REFUSED;
}

// The port's cache entry {function reference, "lua" generation}, rebuilt when the generation moved.
i32 port_function(FlowContext *context, LuaEnvironment &lua, const u32 *data, u32 port) {
    u8 *entry = context->instance + data[CACHE] + 8 * port;
    i32 function;
    u32 generation;
    memcpy(&function, entry, 4);
    memcpy(&generation, entry + 4, 4);
    const World *world = context->environment->world;
    const u32 now = flow::lua_generation(world->resource_manager());
    // A moved generation also clears REFUSED, so a port that failed to build is tried again then.
    // Until that happens REFUSED stays in the entry, and the error is not logged anew on each
    // trigger.
    if (generation != now) {
        flow::unref_lua_function(lua, *context->environment, function);
        function = NOT_BUILT;
        generation = now;
    }
    if (function == NOT_BUILT) function = build_port(context, lua, data, port);
    memcpy(entry, &function, 4);
    memcpy(entry + 4, &generation, 4);
    return function;
}

// One run of a script node's function, shared with the protected Lua side.
struct ScriptCall {
    FlowContext *context;
    const u32 *data;
    LuaEnvironment *lua;
    i32 function;
    u32 fired; // bit j: fire event j
};

void push_arguments(lua_State *L, const ScriptCall &s) {
    const u32 count = s.data[ARGUMENT_COUNT];
    lua_createtable(L, 0, int(count));
    LuaStack stack{L, 0, 0};
    const u8 *r = flow::bytes(s.context->data) + s.data[ARGUMENTS];
    for (u32 i = 0; i < count; ++i) {
        const u32 type = word_at(r), input = word_at(r + 4);
        const char *name = reinterpret_cast<const char *>(r + 8);
        if (type != SCRIPT_TYPE_NIL && connected(input)) {
            push_value(stack, type, s.context->instance + input);
            lua_setfield(L, -2, name);
        }
        // A record is the type word, the input word, the name and its zero, rounded up to 4 bytes:
        // "speed" gives 8 + 5 + 1 = 14, so the next one starts at 16.
        r += (8 + strlen(name) + 1 + 3) & ~size_t(3);
    }
}

// Copies the result table's fields to the connected outputs and takes its event flags.
void read_results(lua_State *L, ScriptCall &s) {
    const int table = lua_gettop(L);
    LuaStack stack{L, 0, 0};
    const u8 *r = flow::bytes(s.context->data) + s.data[RESULTS];
    for (u32 i = 0; i < s.data[RESULT_COUNT]; ++i) {
        const u32 type = word_at(r), output = word_at(r + 4);
        const char *name = reinterpret_cast<const char *>(r + 8);
        if (connected(output)) {
            // A field the function left out keeps the output's earlier value, since nil is not
            // copied.
            lua_getfield(L, table, name);
            if (!lua_isnil(L, -1))
                script_interface::copy_lua_variable_to_c(stack, -1, type, s.context->instance + output);
            lua_settop(L, table);
        }
        // Results are packed without the rounding that arguments get: "speed" moves on by 14
        // bytes, not 16.
        r += 8 + strlen(name) + 1;
    }
    const char *event = text_in(s.context, s.data[EVENTS]);
    for (u32 j = 0; j < s.data[EVENT_COUNT] && j < MAX_EVENTS; ++j, event += strlen(event) + 1) {
        lua_getfield(L, table, event);
        // A missing field keeps the default, and others count by Lua truth, where 0 is true. With
        // events "out" and "done", fired starts at 1; {out = false, done = true} first clears bit
        // 0, then sets bit 1, giving 2.
        if (!lua_isnil(L, -1)) s.fired = lua_toboolean(L, -1) ? s.fired | 1u << j : s.fired & ~(1u << j);
        lua_settop(L, table);
    }
}

// Runs protected, so that a value Lua cannot give as its type ends in a reported error, not a panic.
int run_script_call(lua_State *L) {
    ScriptCall &s = *static_cast<ScriptCall *>(lua_touserdata(L, 1));
    flow::push_lua_function(*s.lua, *s.context->environment, s.function);
    push_arguments(L, s);
    // The state goes as a raw address into the instance data, or nil when the node has none, so a
    // script must not use it after the instance is gone.
    if (connected(s.data[STATE]))
        lua_pushlightuserdata(L, s.context->instance + s.data[STATE]);
    else
        lua_pushnil(L);
    LuaStack result;
    {
        const flow::CallbackContextScope scope(s.context);
        result = s.lua->call(L, LuaEnvironment::REPORT_ERROR, 2, 1);
    }
    // An error in the function is reported by the inner call and is no failure of this one:
    // s.fired keeps its defaults, so "out" still fires, as it does when no table is returned.
    if (!result.failed && lua_istable(L, -1)) read_results(L, s);
    return 0;
}

// Calls `function` protected with `data` as its one argument, leaving the stack as it was.
bool call_protected(LuaEnvironment &lua, lua_CFunction function, void *data) {
    lua_State *L = lua.L;
    const int base = lua_gettop(L);
    lua_pushcfunction(L, function);
    lua_pushlightuserdata(L, data);
    const bool failed = lua.call(L, LuaEnvironment::REPORT_ERROR, 1, 0).failed;
    lua_settop(L, base);
    return !failed;
}

// Events start with only "out" set; the function's table may set and clear them.
u32 default_events(const FlowContext *context, const u32 *data) {
    u32 fired = 0;
    const char *event = text_in(context, data[EVENTS]);
    for (u32 j = 0; j < data[EVENT_COUNT] && j < MAX_EVENTS; ++j, event += strlen(event) + 1)
        if (strcmp(event, "out") == 0) fired |= 1u << j;
    return fired;
}

// The upper 16 bits of entry are the in-port, with 0xFFFF taken as port 0: entry 0x00020007 runs
// port 2. A refused port ends here with no event fired, unlike a function that runs and fails.
void lua_script(FlowContext *context, const u32 *data, u32 entry) {
    u32 port = entry >> 16;
    if (port == 0xFFFF) port = 0;
    LuaEnvironment *lua = flow::lua_environment(context);
    if (port >= data[PORT_COUNT] || !lua) return;
    const i32 function = port_function(context, *lua, data, port);
    if (function == REFUSED) return;
    ScriptCall s = {context, data, lua, function, default_events(context, data)};
    // A failure while pushing arguments or reading results can leave the mask half updated, so it
    // is built anew.
    if (!call_protected(*lua, run_script_call, &s)) s.fired = default_events(context, data);
    for (u32 j = 0; j < data[EVENT_COUNT] && j < MAX_EVENTS; ++j)
        if (s.fired & 1u << j) fire_list(context, data + EVENT_LISTS, j);
}

// The five typed argument slots of the call and code nodes: the count runs to the last typed slot;
// an unconnected input goes as nil. Texts are copied out with their terminator.
struct TypedArguments {
    u32 count;
    u32 types[TYPED_SLOTS];
    const void *values[TYPED_SLOTS];
    char texts[TYPED_SLOTS][flow::STRING_FIELD_SIZE + 1];

    // slots holds pairs of type and input. Types {number, nil, string, nil, nil} give count 3,
    // with the second argument sent as nil so that the third keeps its place.
    TypedArguments(const FlowContext *context, const u32 *slots) : count(0) {
        for (u32 i = 0; i < TYPED_SLOTS; ++i)
            if (slots[2 * i] != SCRIPT_TYPE_NIL) count = i + 1;
        for (u32 i = 0; i < count; ++i) {
            const u32 type = slots[2 * i], input = slots[2 * i + 1];
            types[i] = connected(input) ? type : SCRIPT_TYPE_NIL;
            values[i] = context->instance + (connected(input) ? input : 0);
            if (types[i] == SCRIPT_TYPE_STRING) {
                // The copy gives a text that fills its whole field room for a zero. values then
                // points into this object's own texts, so the object must outlive the call and not
                // be copied: a copy would still point at the first one.
                const u32 length = flow::text_length(context, input);
                memcpy(texts[i], flow::text_at(context, input), length);
                texts[i][length] = 0;
                values[i] = texts[i];
            }
        }
    }
};

// The result of the call is not looked at, so the out list fires whether or not the function
// succeeded. With script nodes turned off or no Lua environment the flow stops here.
void call_lua_function(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::CALL_LUA_FUNCTION;
    LuaEnvironment *lua = flow::lua_environment(context);
    if (!flow_security_options::script_nodes_enabled || !lua) return;
    const TypedArguments arguments(context, data + word(K, "*"));
    // An offset of 0 in the table word means no table name, and null is passed in its place.
    script_interface::call_global_function(
        *lua, data[word(K, "table")] ? text_in(context, data[word(K, "table")]) : nullptr,
        text_in(context, data[word(K, "function")]), arguments.count, arguments.types, arguments.values);
    fire_list(context, data + lists_at(K));
}

struct CodeCall {
    LuaEnvironment *lua;
    const FlowContext *context;
    i32 chunk;
    const TypedArguments *arguments;
};

// Values are pushed here, inside the protected call, because a conversion may raise a Lua error.
// The chunk gets them as its varargs, and its results are dropped.
int run_code(lua_State *L) {
    const CodeCall &c = *static_cast<const CodeCall *>(lua_touserdata(L, 1));
    flow::push_lua_function(*c.lua, *c.context->environment, c.chunk);
    LuaStack stack{L, 0, 0};
    for (u32 i = 0; i < c.arguments->count; ++i)
        push_value(stack, c.arguments->types[i], static_cast<const u8 *>(c.arguments->values[i]));
    c.lua->call(L, LuaEnvironment::REPORT_ERROR, int(c.arguments->count), 0);
    return 0;
}

// The chunk is compiled once per instance; one that does not compile never runs.
void lua_code(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::LUA_CODE;
    LuaEnvironment *lua = flow::lua_environment(context);
    if (!flow_security_options::script_nodes_enabled || !lua || !connected(data[word(K, "chunk")])) return;
    // Only NOT_BUILT leads to a compile. A failed one stores REFUSED, so the same bad code is not
    // compiled again on each trigger.
    i32 chunk = read_slot<i32>(context, data[word(K, "chunk")]);
    if (chunk == NOT_BUILT) {
        lua_State *L = lua->L;
        const int base = lua_gettop(L);
        if (lua->load_string(text_in(context, data[word(K, "code")])).failed) {
            lua_settop(L, base);
            chunk = REFUSED;
        } else {
            chunk = flow::ref_lua_function(*lua, *context->environment);
        }
        write_slot<i32>(context, data[word(K, "chunk")], chunk);
    }
    // Catches REFUSED before the out list fires; a chunk that compiled but fails while running
    // still reaches the list below.
    if (chunk < 0) return;
    const TypedArguments arguments(context, data + word(K, "*"));
    CodeCall call = {lua, context, chunk, &arguments};
    call_protected(*lua, run_code, &call);
    fire_list(context, data + lists_at(K));
}

// A missing unit stops the flow. A world without a callback object or Lua environment only skips
// the call, and the out list still fires.
void script_callback(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SCRIPT_CALLBACK;
    if (!flow_security_options::script_nodes_enabled) return;
    Unit *unit = flow::unit_in(context, data[word(K, "unit")]);
    if (!unit) return;
    const World *world = context->environment ? context->environment->world : nullptr;
    if (world && world->lua_environment && world->flow_callback_reference != LUA_NOREF)
        script_interface::call_callback(*world->lua_environment, world->flow_callback_reference,
                                        text_in(context, data[word(K, "method")]),
                                        {script_interface::CALLBACK_UNIT_TAG, unit});
    fire_list(context, data + lists_at(K));
}

} // namespace

TriggerFunction script_trigger(u32 type) {
    switch (type) {
    case kinds::SCRIPT_CALLBACK.type:
        return script_callback;
    case kinds::CALL_LUA_FUNCTION.type:
        return call_lua_function;
    case kinds::LUA_SCRIPT.type:
        return lua_script;
    case kinds::LUA_CODE.type:
        return lua_code;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
