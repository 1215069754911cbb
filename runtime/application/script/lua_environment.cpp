/*
 * Keeps a Lua state together with the memory accounting, error handling and registry tables the
 * engine needs around it. The constructor creates the state on its own allocation callback, stores
 * the environment and the error handler in the registry, opens the base functions and then
 * publishes itself in `newest`. Resource text passes through `run_resource`, where the sandbox may
 * be applied, to `call`, which runs it under a handler that turns a non-table error into a table
 * of reports. Failures return as a `LuaStack` with `failed` set and the error at base + 1.
 */
#include "application/script/lua_environment.h"
#include "application/script/lua_chunk_sandbox.h"

#include "application/script/lua_environment_internal.h"
#include "application/script/lua_stack_report.h"
#include "foundation/collection/string_stream.h"
#include "foundation/memory/heap_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/thread/deadlock_detector.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const SOURCE = "runtime/application/script/lua_environment";

// Upvalues: the message and the function.
int deprecated_function(lua_State *L) {
    logging::log(LOG_WARNING, "Lua", lua_tostring(L, lua_upvalueindex(1)));
    lua_pushvalue(L, lua_upvalueindex(2));
    // Moves the wrapped function below the caller's arguments, so they pass through unchanged and
    // all its results return.
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Upvalue: the message.
int removed_function(lua_State *L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    // `lua_error` raises the message as it stands, without the source position that `luaL_error`
    // would prepend.
    return lua_error(L);
}

} // namespace

// Lua's single entry for allocating, resizing and freeing. `memory_in_use` changes only when a
// request succeeds, so a refused one leaves both the old block and the count as they were.
void *LuaEnvironment::Internal::allocate(void *user, void *block, size_t old_size, size_t new_size) {
    if (old_size == new_size) return block;
    LuaEnvironment &env = *static_cast<LuaEnvironment *>(user);
    Allocator &a = *env.allocator;
    const u64 before = block ? old_size : 0;
    if (new_size == 0) {
        a.deallocate(block);
        env.memory_in_use -= before;
        if (env.memory_in_use < env.memory_limit) env.memory_reserve_open = 0;
        return nullptr;
    }
    // Past the ceiling Lua gets null and raises its catchable "not enough memory". The reserve
    // above it lets the error handler build its report; it closes once use falls back below.
    if (new_size > before) {
        // With the default limit of 896 MiB, the request that would pass it is refused and opens
        // the reserve; later requests may then reach 904 MiB.
        const u64 ceiling = env.memory_limit + (env.memory_reserve_open ? u64(MEMORY_RESERVE) : u64(0));
        if (env.memory_in_use + (new_size - before) > ceiling) {
            env.memory_reserve_open = 1;
            return nullptr;
        }
    }
    void *moved = a.allocate(new_size, 8).pointer;
    if (!moved) return nullptr; // Lua keeps the old block and raises its memory error
    if (block) {
        memcpy(moved, block, old_size < new_size ? old_size : new_size);
        a.deallocate(block);
    }
    // Also right for a shrinking block, as unsigned arithmetic wraps: going from 100 to 40 bytes
    // lowers the count by 60.
    env.memory_in_use += new_size - before;
    if (env.memory_in_use < env.memory_limit) env.memory_reserve_open = 0;
    return moved;
}

int LuaEnvironment::Internal::lua_panic(lua_State *L) {
    const char *message = "Unknown lua error";
    if (lua_gettop(L) > 0 && lua_type(L, -1) == LUA_TSTRING) message = lua_tostring(L, -1);
    error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, __PRETTY_FUNCTION__, "%s", message);
}

int LuaEnvironment::Internal::error_handler(lua_State *L) {
    // A table passes through untouched, so a report that is raised again keeps its original
    // traceback, and scripts can throw tables of their own.
    if (lua_istable(L, 1)) return 1;

    // After a stack overflow the handler runs in the few slots Lua keeps for it: the locals and
    // self reports call `tostring` and would overflow again, leaving only "error in error
    // handling". The call stack report needs no slots.
    const char *message = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    const bool stack_full = message && strstr(message, "stack overflow");

    lua_createtable(L, 0, 4);
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, "error");
    // The report converts locals to text, which may run script code with float checks.
    float_check_guard = 1;
    {
        StringStream text(*from_state(L)->allocator);
        // `reports` and `fields` run in parallel: entry i of one fills the field named by entry i
        // of the other. Entry 0 must stay the call stack, the one report still made when the stack
        // is full.
        void (*const reports[])(lua_State *, StringStream &, int) = {callstack_text, locals_text, self_text};
        const char *const fields[] = {"traceback", "locals", "self"};
        for (u32 i = 0; i < 3; ++i) {
            text.clear();
            if (i == 0 || !stack_full)
                reports[i](L, text, 1);
            else
                text << "  (not listed: the Lua stack is full)\n";
            lua_pushlstring(L, text.data(), text.size());
            lua_setfield(L, -2, fields[i]);
        }
    }
    float_check_guard = 0;
    return 1;
}

void LuaEnvironment::Internal::default_error_callback(LuaStack *, void *) {
    error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, __PRETTY_FUNCTION__, "%s",
                         "A Lua error occurred that should be handled by a callback\n"
                         "at the Game level. Set a callback in the lua environment using\n"
                         "set_error_callback() or use the IGNORE_ERROR enum when\n"
                         "executing scripts and handle the error.\n");
}

// Returns null without writing `size` when there is no resource manager or no such resource.
// Otherwise the size is the first 4 bytes of the data and the chunk starts at byte 12; the pointer
// refers into the resource's data, not to a copy.
const char *LuaEnvironment::Internal::find_lua_resource(LuaEnvironment &env, const char *path, u32 *size) {
    const IdString64 type("lua"), name(path);
    if (!env.resource_manager || !env.resource_manager->can_get(type, name)) return nullptr;
    const char *data = static_cast<const char *>(env.resource_manager->get_void_ptr(type, name));
    memcpy(size, data, 4);
    return data + 12;
}

std::atomic<LuaEnvironment *> LuaEnvironment::newest{nullptr};

LuaEnvironment::LuaEnvironment(ResourceManager *resource_manager)
    : LuaEnvironment(resource_manager, memory_globals::lua_heap()) {}

LuaEnvironment::LuaEnvironment(ResourceManager *resource_manager, Allocator &allocator)
    : L(nullptr), allocator(&allocator), resource_manager(resource_manager),
      error_handler_reference(LUA_NOREF), clear_mark(temp_ring),
      write_position(temp_ring), collector{nullptr, 0,    0,    0x7FFFFFFF, 0x7FFFFFFF,
                                           0.1f,    0.5f, 1.0f, 0.5f,       10.0f},
      error_callback(Internal::default_error_callback), error_callback_data(nullptr),
      script_objects(allocator), memory_in_use(0), memory_limit(DEFAULT_MEMORY_LIMIT), memory_reserve_open(0),
      emergency_block(allocator.allocate(MEMORY_RESERVE, 16).pointer) {
    // `lua_newstate` already calls `allocate`, so the allocator, the memory count and the limit
    // have to be initialised before this point.
    L = lua_newstate(Internal::allocate, this);
    TW_ASSERT(L, "Could not create the Lua state");
    collector.L = L;
    lua_gc(L, LUA_GCSETSTEPMUL, 20);
    lua_gc(L, LUA_GCSETPAUSE, 200);
    lua_atpanic(L, Internal::lua_panic);

    // Code that holds only the state finds the environment at reference 1.
    lua_pushlightuserdata(L, this);
    // Has to be the first `luaL_ref` on the new registry, since `from_state` reads the literal
    // index 1.
    luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, Internal::error_handler);
    error_handler_reference = luaL_ref(L, LUA_REGISTRYINDEX);

    Internal::open_base_functions(*this);
    // Published last, so a thread that loads the pointer with acquire order sees a finished
    // environment. Until then `environment_of_state` falls back to the allocator's user data.
    newest.store(this, std::memory_order_release);
}

// `lua_close` frees its blocks through `allocate`, which uses this object, hence the state has to
// be closed earlier.
LuaEnvironment::~LuaEnvironment() {
    LuaEnvironment *self = this;
    // Clears `newest` only if it still names this environment; one created later stays published.
    newest.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    if (emergency_block) allocator->deallocate(emergency_block);
}

void LuaEnvironment::open_emergency_reserve() {
    if (emergency_block) allocator->deallocate(emergency_block);
    emergency_block = nullptr;
    // Not permanent: `allocate` clears the flag as soon as a request leaves use below the limit.
    // Calling this function again sets it again, with no block left to free.
    memory_reserve_open = 1;
}

LuaEnvironment *LuaEnvironment::from_state(lua_State *state) {
    lua_rawgeti(state, LUA_REGISTRYINDEX, 1);
    auto *env = static_cast<LuaEnvironment *>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    return env;
}

// Leaves the module table on the stack in both paths; the caller pops it.
void LuaEnvironment::get_or_create_module(const char *name) {
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    if (!lua_isnil(L, -1)) return;
    lua_pop(L, 1);

    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pushstring(L, name);
    lua_setfield(L, -2, "_name");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, name);

    lua_getglobal(L, "tarrowen");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "tarrowen");
        lua_pushvalue(L, -1);
        lua_setglobal(L, "trw");
    }
    // The stack holds the module and then the `tarrowen` table, so -2 is the module.
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

void LuaEnvironment::add_deprecated_function(const char *module, const char *name, lua_CFunction function,
                                             const char *message) {
    get_or_create_module(module);
    lua_pushstring(L, name);
    lua_pushstring(L, message);
    lua_pushcfunction(L, function);
    // Takes message and function as upvalues 1 and 2, the order `deprecated_function` reads them
    // in.
    lua_pushcclosure(L, deprecated_function, 2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void LuaEnvironment::add_removed_module_function(const char *module, const char *name, const char *message) {
    get_or_create_module(module);
    lua_pushstring(L, name);
    lua_pushstring(L, message);
    lua_pushcclosure(L, removed_function, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// All deprecated entries share one C function and differ in their upvalues, so comparing the
// pointer is enough. The function being wrapped does not match.
bool LuaEnvironment::is_deprecated_function(lua_CFunction function) {
    return function == deprecated_function;
}

bool LuaEnvironment::is_removed_function(lua_CFunction function) {
    return function == removed_function;
}

// The handler goes in below the function and is removed after the call, so results begin where the
// function was. With two arguments and a top of 5, the function is at 3, the handler takes 3 and
// pushes it to 4, and the first result ends at 3, which is base 2 + 1.
LuaStack LuaEnvironment::call(lua_State *state, u32 error_mode, int arguments, int results) {
    const int function = lua_gettop(state) - arguments;
    lua_rawgeti(state, LUA_REGISTRYINDEX, error_handler_reference);
    lua_insert(state, function);
    LuaStack result{state, u32(function - 1), 0};
    const int status = lua_pcall(state, arguments, results, function);
    lua_remove(state, function);
    // An error raised while the handler builds its reports jumps past the handler's own reset, so
    // the guard is cleared here after every call.
    float_check_guard = 0;
    if (status != 0) {
        result.failed = 1;
        if (error_mode == REPORT_ERROR && error_callback) error_callback(&result, error_callback_data);
    }
    return result;
}

void LuaEnvironment::set_error_callback(ErrorCallback callback, void *data) {
    error_callback = callback;
    error_callback_data = data;
}

LuaStack LuaEnvironment::load_string(const char *text) {
    const int base = lua_gettop(L);
    if (luaL_loadstring(L, text) != 0) {
        // Compiler errors do not pass through `error_handler`, so the callback finds a plain
        // message at base + 1 instead of a report table.
        LuaStack result{L, u32(lua_gettop(L) - 1), 1};
        if (error_callback) error_callback(&result, error_callback_data);
        return result;
    }
    return {L, u32(base), 0};
}

LuaStack LuaEnvironment::run_resource(const char *name) {
    return run_resource(L, name);
}

LuaStack LuaEnvironment::run_resource(lua_State *state, const char *name) {
    lua_pushfstring(state, "@%s.lua", name);
    // The name string stays on the stack while the chunk loads, which keeps the pointer from
    // `lua_tostring` valid.
    const int chunk_name = lua_gettop(state);
    u32 size;
    const char *chunk = Internal::find_lua_resource(*this, name, &size);
    if (!chunk) {
        lua_pushfstring(state, "Resource not found: `%s.lua`", name);
    } else if (luaL_loadbuffer(state, chunk, size, lua_tostring(state, chunk_name)) == 0) {
        lua_remove(state, chunk_name);
        // Has to run while the chunk is on top, before its argument is pushed.
        lua_chunk_sandbox::apply(*this, state, name);
        lua_pushstring(state, name);
        return call(state, IGNORE_ERROR, 1, LUA_MULTRET);
    }
    // Both failures leave their message just above the chunk name; removing the name makes that
    // message the result at base + 1.
    lua_remove(state, chunk_name);
    return {state, u32(lua_gettop(state) - 1), 1};
}

// Consumes the value on top of the stack and returns its index in the owner's table, creating that
// table on first use. A nil value yields LUA_REFNIL, which `push_reference` reads back as nil.
i32 LuaEnvironment::reference_value(lua_State *state, i32 &owner_table) {
    if (owner_table == LUA_NOREF) {
        lua_newtable(state);
        owner_table = luaL_ref(state, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(state, LUA_REGISTRYINDEX, owner_table);
    lua_pushvalue(state, -2);
    const i32 reference = luaL_ref(state, -2);
    lua_pop(state, 2);
    return reference;
}

// Pushes exactly one value; an owner without a table, still at LUA_NOREF, gives nil.
void LuaEnvironment::push_reference(lua_State *state, i32 owner_table, i32 reference) {
    lua_rawgeti(state, LUA_REGISTRYINDEX, owner_table);
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        lua_pushnil(state);
        return;
    }
    lua_rawgeti(state, -1, reference);
    lua_remove(state, -2);
}

// Dropping the owner's table gives up all its values at once, so indices handed out earlier must
// no longer be used. Resetting to LUA_NOREF makes a repeated release do nothing.
void LuaEnvironment::release_references(i32 &owner_table) {
    if (owner_table == LUA_NOREF) return;
    luaL_unref(L, LUA_REGISTRYINDEX, owner_table);
    owner_table = LUA_NOREF;
}

void LuaEnvironment::lua_stall_crash_hook(lua_State *, lua_Debug *) {
    if (deadlock_detector::timed_out())
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, __PRETTY_FUNCTION__,
                             "Lua blocking engine update");
}

} // namespace tarrowen
