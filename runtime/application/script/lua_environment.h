#pragma once

#include "application/script/lua_stack.h"
#include "application/script/lua_temp_value.h"
#include "application/script/script_object_table.h"
#include "application/unit/unit_reference.h"
#include "foundation/collection/hash_map.h"

#include <atomic>
#include <cfloat>
#include <cstring>
#include <lua.hpp>

struct lua_Debug;
typedef int (*lua_CFunction)(lua_State *L);

namespace tarrowen {

class Allocator;
class ResourceManager;

// The per-frame garbage collection policy: the automatic collector is stopped after the first
// step, and each step collects for a time that grows with the garbage seen since the last cycle.
struct LuaCollectorState {
    lua_State *L;
    i32 peak; // kilobytes in use, highest since the last finished cycle
    i32 previous_peak;
    i32 lowest; // kilobytes in use, lowest since the last finished cycle
    i32 previous_lowest;
    float acceptable_garbage;
    float maximum_garbage;
    float force_full_collect_level;
    float minimum_collect_time_ms;
    float maximum_collect_time_ms;
};

// The engine's single Lua state and what the engine keeps beside it: the allocator binding, the
// error handler and error callback, the base functions and the `require` loader over "lua"
// resources, the module tables, the ring of temporary math values and the collector policy.
// Main thread only.
class LuaEnvironment {
public:
    enum : u32 { TEMP_RING_SIZE = 10485760 };
    // What the state may hold unless the game's settings say otherwise: well inside the Lua heap's
    // reservation, so that a script that allocates without end meets a Lua error, not the heap's end.
    enum : u64 { DEFAULT_MEMORY_LIMIT = u64(896) << 20, MEMORY_RESERVE = u64(8) << 20 };
    enum ErrorMode : u32 { REPORT_ERROR = 0, IGNORE_ERROR = 1 };
    using ErrorCallback = void (*)(LuaStack *result, void *data);

    // On the global "lua_heap".
    explicit LuaEnvironment(ResourceManager *resource_manager);
    LuaEnvironment(ResourceManager *resource_manager, Allocator &allocator);
    ~LuaEnvironment();
    LuaEnvironment(const LuaEnvironment &) = delete;
    LuaEnvironment &operator=(const LuaEnvironment &) = delete;
    // The owner closes the state (`lua_close(L)`) before destroying the environment.

    // For a crash report: gives the emergency block back to the allocator and lets the state use
    // the reserve above its ceiling, so that the report can read the Lua stack even when the script
    // or the heap has run out of memory.
    void open_emergency_reserve();

    // The environment that made the state: registry reference 1 holds it.
    static LuaEnvironment *from_state(lua_State *state);
    // The newest environment alive, null once it is destroyed: a binding called on its main state
    // finds it here without asking the state.
    static std::atomic<LuaEnvironment *> newest;

    // Pushes the module table of that name, creating it on first use: a table whose `__index` is
    // itself and `_name` its name, stored in the registry and in the global `tarrowen` (alias `trw`).
    void get_or_create_module(const char *name);
    void add_deprecated_function(const char *module, const char *name, lua_CFunction function,
                                 const char *message);
    // A function that moved elsewhere: calling it raises the message.
    void add_removed_module_function(const char *module, const char *name, const char *message);
    // Whether a module function is one of the two kinds above.
    static bool is_deprecated_function(lua_CFunction function);
    static bool is_removed_function(lua_CFunction function);

    // Calls the function below the `arguments` top values under the error handler. Results (or
    // the error table) lie from base + 1. A failure reaches the error callback in REPORT_ERROR mode.
    LuaStack call(lua_State *state, u32 error_mode, int arguments, int results);
    void set_error_callback(ErrorCallback callback, void *data);

    // Compiles without running: the chunk, or the compiler's message with failed set.
    LuaStack load_string(const char *text);
    // Loads the "lua" resource of that name and runs it with the name as argument; never reports.
    LuaStack run_resource(const char *name);
    LuaStack run_resource(lua_State *state, const char *name);

    // Temporary values: reserving raises "temporary value ring exhausted" on `state` when the values
    // since the last clear would overwrite one another.
    // Inline for the usual case, a record that fits before the clear mark or the ring's end.
    LuaTempValue *reserve_temp(lua_State *state, u32 size, u32 tag) {
        char *const at = write_position;
        if (at < clear_mark ? at + size >= clear_mark : at + size > temp_ring + TEMP_RING_SIZE)
            return reserve_temp_at_limit(state, size, tag);
        write_position = at + size;
        auto *value = reinterpret_cast<LuaTempValue *>(at);
        value->tag = tag;
        return value;
    }
    LuaTempValue *new_temp_vector4(lua_State *state);
    LuaTempValue *new_temp_matrix4x4(lua_State *state);
    // Makes every temporary since the last clear stale. Called once a frame.
    void clear_temp_variables();

    // The per-frame collector step.
    void step_garbage_collector();
    // A debug hook for call and return events: ends the process when the deadlock detector has
    // seen the frame stall.
    static void lua_stall_crash_hook(lua_State *state, lua_Debug *ar);

    // Values that engine objects keep: each owner has one table, referenced from the registry by
    // `owner_table` (LUA_NOREF until its first value).
    i32 reference_value(lua_State *state, i32 &owner_table);
    void push_reference(lua_State *state, i32 owner_table, i32 reference);
    void release_references(i32 &owner_table);

    // Engine objects handed to Lua: the handle a script holds (script_object_table.h), the live
    // object behind one, and their deaths.
    void *object_handle(const void *object, const char *type, const void *owner = nullptr) {
        return script_objects.handle(object, type, owner);
    }
    const ScriptObjectTable::Entry *resolve_object(const void *value) const {
        return script_objects.resolve(value);
    }
    void forget_object(const void *object) { script_objects.forget(object); }
    void forget_owner(const void *owner) { script_objects.forget_owner(owner); }
    bool in_temp_ring(const void *p) const { return p >= temp_ring && p < temp_ring + TEMP_RING_SIZE; }
    // The record meets the clear mark (an error) or the end of the ring (it wraps).
    LuaTempValue *reserve_temp_at_limit(lua_State *state, u32 size, u32 tag);

    struct Internal;

    lua_State *L;
    Allocator *allocator;
    ResourceManager *resource_manager;
    i32 error_handler_reference;
    alignas(16) char temp_ring[TEMP_RING_SIZE];
    char *clear_mark;     // first value not yet stale
    char *write_position; // where the next value goes
    LuaCollectorState collector;
    ErrorCallback error_callback;
    void *error_callback_data;
    // Whether the "lua" resource at `path` runs in the restricted environment (lua_chunk_sandbox.h);
    // null: every chunk runs with the full libraries.
    bool (*chunk_sandboxed)(void *data, const char *path) = nullptr;
    void *chunk_sandbox_data = nullptr;
    ScriptObjectTable script_objects;
    u64 memory_in_use;       // bytes of the state's blocks, as Lua counts them
    u64 memory_limit;        // the ceiling of `memory_in_use`
    u32 memory_reserve_open; // set from a refusal until use falls below the ceiling again
    void *emergency_block;   // MEMORY_RESERVE bytes held back from the allocator for a crash report
};

// The environment that made `L`, without the registry lookup of `from_state`. Bindings run on the
// newest environment's main state but for coroutines and tests that keep several environments; any
// other state's environment is the user data of its allocator (both are set when the environment
// makes the state).
inline LuaEnvironment *environment_of_state(lua_State *L) {
    LuaEnvironment *const e = LuaEnvironment::newest.load(std::memory_order_acquire);
    if (e && e->L == L) [[likely]]
        return e;
    void *data = nullptr;
    lua_getallocf(L, &data);
    return static_cast<LuaEnvironment *>(data);
}

inline LuaEnvironment *LuaStack::environment() {
    if (!env) env = environment_of_state(L);
    return env;
}

inline float LuaStack::get_float(int i) {
    const float f = float(luaL_checknumber(L, slot(i)));
    if (f > -FLT_MAX) [[likely]]
        return f;
    return checked_float(f);
}

// A temporary Vector3 of this frame: light userdata inside the ring (a full userdata's block never
// lies there), 4-aligned, with the Vector3 tag and three floats that pass.
inline Vector3 *LuaStack::get_vector3(int i) {
    auto *v = static_cast<LuaTempValue *>(lua_touserdata(L, slot(i)));
    const LuaEnvironment *e = environment();
    if ((uintptr_t(v) & 3) == 0 && e && e->in_temp_ring(v) && v->tag == LUA_TEMP_VECTOR3) [[likely]] {
        float *c = v->components();
        if (c[0] > -FLT_MAX && c[1] > -FLT_MAX && c[2] > -FLT_MAX) [[likely]]
            return reinterpret_cast<Vector3 *>(c);
    }
    return checked_vector3(i);
}

inline void LuaStack::push_vector3(const Vector3 &v) {
    LuaTempValue *temp = environment()->reserve_temp(L, LUA_TEMP_VECTOR3_SIZE, LUA_TEMP_VECTOR3);
    memcpy(temp->components(), &v, sizeof v);
    lua_pushlightuserdata(L, temp);
}

// Full userdata blocks are 8-aligned: an address ending in 01 is a unit handle.
inline u32 LuaStack::get_unit_reference(int i) {
    const void *handle = lua_touserdata(L, slot(i));
    if (!LuaUnitHandle::is_handle(handle)) [[unlikely]]
        not_a_unit(L, i, slot(i));
    return LuaUnitHandle{uintptr_t(handle)}.reference();
}

// Inline, as nearly every unit binding resolves its handle once a call.
[[gnu::always_inline]] inline Unit *LuaStack::get_unit(int i) {
    Unit *unit = unit_reference::dereference(get_unit_reference(i));
    if (!unit) [[unlikely]]
        deleted_unit(L);
    return unit;
}

[[gnu::always_inline]] inline u32 LuaStack::get_live_unit_reference(int i) {
    const u32 reference = get_unit_reference(i);
    if (!unit_reference::dereference(reference)) [[unlikely]]
        deleted_unit(L);
    return reference;
}

// checked_index's test in line; a value outside takes it again for the error. lua_tointeger reads
// a number (or a numeric string) once and truncates it as checked_index does; anything else reads
// 0, which takes the checked path for its error, as do values beyond 32 bits.
[[gnu::always_inline]] inline u32 LuaStack::get_index(int i) {
    const lua_Integer n = lua_tointeger(L, slot(i));
    const i32 lowest = script_index_offset;
    if (n >= lowest && n <= INT32_MAX && n != 0) [[likely]]
        return u32(i32(n) - lowest);
    return u32(checked_index(L, slot(i), lowest, INT32_MAX) - lowest);
}

} // namespace tarrowen
