// Arbitrary bytes as one received range of RPC bodies, dispatched to a script callback object
// against a configuration with every argument type. The dispatch may only log: it must stay inside
// the range, give back a position that moves forward, and leave the Lua stack as it found it.
#include "application/network/network.h"
#include "application/script/if_rpc.h"
#include "application/script/lua_environment.h"
#include "foundation/memory/memory_globals.h"
#include "game_data/network_config_writer.h"
#include "support/bounded_allocator.h"
#include "support/network/connection_fuzz.h"

#include <algorithm>
#include <cstdlib>
#include <lua.hpp>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

LuaEnvironment *env = nullptr;
Network *network = nullptr;
script_network::RpcDispatch dispatch;

// Every type as a message of its own (a 32-bit INT added), all of them in one message, and a
// session-bound one.
ConfigLayout fuzz_layout() {
    ConfigLayout layout = every_field_type_config();
    layout.types.push_back(int_type(0, 32));
    layout.messages.clear();
    const char *names[] = {"bool", "int",         "float", "vector3", "quaternion", "resource", "uint64",
                           "pure", "vector3pure", "array", "nested",  "string",     "int32"};
    std::vector<u32> all;
    for (u32 i = 0; i < layout.types.size(); ++i) {
        layout.messages.push_back({names[i], {i}});
        if (layout.types[i].type != RESOURCE_ID) all.push_back(i);
    }
    layout.messages.push_back({"all", all});
    layout.messages.push_back({"bound", {1, 11}});
    layout.messages.back().session_bound = 1;
    for (MessageRecord &m : layout.messages)
        m.name_id = IdString32(m.name.c_str()).id();
    std::sort(layout.messages.begin(), layout.messages.end(),
              [](const MessageRecord &a, const MessageRecord &b) { return a.name_id < b.name_id; });
    return layout;
}

// Methods for every message but "int", one of which fails.
const char *const CALLBACKS = "return setmetatable({}, {__index = function(t, name) "
                              "if name == 'int' then return nil end "
                              "if name == 'string' then return function() error('fails') end end "
                              "return function(self, sender, ...) local n = select('#', ...) end end})";

void collect() {
    lua_gc(env->L, LUA_GCCOLLECT, 0);
    lua_gc(env->L, LUA_GCSTOP, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    static BoundedAllocator allocator;
    static LoadedConfig config(allocator, fuzz_layout());
    if (!config.ok) abort();
    network = make_new<Network>(allocator, allocator);
    network->config = &config.config;
    env = make_new<LuaEnvironment>(allocator, nullptr, allocator);
    // A failing callback is reported as in the game, where the report does not end the process.
    env->set_error_callback([](LuaStack *, void *) {}, nullptr);
    lua_State *L = env->L;
    if (luaL_dostring(L, CALLBACKS) != 0) abort();
    dispatch = {L, luaL_ref(L, LUA_REGISTRYINDEX), network};
    lua_settop(L, 0);
    collect();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > 4096) return 0;
    static DroppedLog quiet;
    logging::set_sink(&quiet);
    lua_State *L = env->L;
    const u8 *at = data, *end = data + size;
    while (at < end) {
        const u8 *next = script_network::receive_rpc(&dispatch, 0x42, at, u32(end - at));
        if (lua_gettop(L) != 0) abort();
        if (!next) break;
        if (next <= at || next > end) abort();
        at = next;
    }
    env->clear_temp_variables();
    collect();
    logging::set_sink(nullptr);
    return 0;
}
