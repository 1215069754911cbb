// The `Cloud` script module: one script value per cloud file, followed through `CloudToken`s.
// The payload is u32 0x4053BF0E, u32 0x03DE678C and the value serializer's blob.
#include "application/script/interface/save_blob_value.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/utility/value_serializer.h"
#include "foundation/utility/log.h"
#include "steam/steam_cloud.h"
#include "steam/steam_script.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen::steam {

namespace {

// Lets scripts queue cloud requests and poll them by token. Each queueing function returns a
// userdata holding the service's u32 token, `progress` looks the record up by that number, and
// `close` passes it to the service. A save puts the magic words before the serialized value, and a
// load refuses data that lacks them. Token 0 stands for no request, which is what scripts get when
// there is no service.
enum : u32 { PAYLOAD_MAGIC_0 = 0x4053BF0E, PAYLOAD_MAGIC_1 = 0x03DE678C, PAYLOAD_MAGIC_SIZE = 8 };

// The service, an upvalue of every function; null without one.
SteamCloud *cloud(lua_State *L) {
    return static_cast<SteamCloud *>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The userdata holds a copy of the number rather than a pointer to the record, so it may outlive
// the record.
int push_cloud_token(lua_State *L, u32 token) {
    *static_cast<u32 *>(lua_newuserdata(L, sizeof(u32))) = token;
    lua_getfield(L, LUA_REGISTRYINDEX, "CloudToken");
    lua_setmetatable(L, -2);
    return 1;
}

u32 cloud_token_arg(lua_State *L) {
    return *static_cast<const u32 *>(check_script_udata(L, 1, "CloudToken"));
}

int enabled(lua_State *L) {
    lua_pushboolean(L, cloud(L) != nullptr);
    return 1;
}

int auto_save(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    // An explicit nil passes this check; a missing second argument raises a Lua error.
    luaL_checkany(L, 2);
    // Drops extra arguments, so that the value to save is on top of the stack.
    lua_settop(L, 2);
    SteamCloud *c = cloud(L);
    if (!c) return push_cloud_token(L, 0);
    LuaStack stack = stack_of(L);
    u32 length = 0;
    void *blob = value_serializer::serialize(stack, c->allocator, length);
    Array<u8> payload(c->allocator);
    payload.resize(PAYLOAD_MAGIC_SIZE + length);
    const u32 magic[2] = {PAYLOAD_MAGIC_0, PAYLOAD_MAGIC_1};
    memcpy(payload.data(), magic, sizeof magic);
    memcpy(payload.data() + PAYLOAD_MAGIC_SIZE, blob, length);
    // The blob is already copied behind the magic, so it can go: a 20-byte blob has become a
    // 28-byte payload.
    c->allocator.deallocate(blob);
    return push_cloud_token(L, c->save(name, payload));
}

// The member pointer is a template argument, so each instantiation is a plain function of its own
// that Lua can call with no upvalue beyond the service.
template <u32 (SteamCloud::*queue)(const char *)> int queue_request(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    SteamCloud *c = cloud(L);
    return push_cloud_token(L, c ? (c->*queue)(name) : 0);
}

// Pushes the loaded value, or gives the error's name with nothing pushed.
const char *push_loaded_value(lua_State *L, const Array<u8> &data) {
    const u8 *p = data.data();
    const u32 header = u32(PAYLOAD_MAGIC_SIZE) + u32(value_serializer::HEADER_SIZE);
    u32 words[3] = {};
    if (data.size() >= header) memcpy(words, p, sizeof words);
    // Data shorter than the header leaves the words zero, so the first magic test settles it
    // before the unsigned subtraction, which would wrap. The third word, the first of the blob,
    // may not exceed the bytes left after the header.
    if (words[0] != PAYLOAD_MAGIC_0 || words[1] != PAYLOAD_MAGIC_1 || words[2] > data.size() - header) {
        logging::log(LOG_ERROR, CLOUD_CHANNEL, "Trying to load data without magic header");
        return cloud_error_name(CLOUD_BROKEN_FILE);
    }
    LuaStack stack = stack_of(L);
    const char *error =
        read_save_blob_value(stack, p + PAYLOAD_MAGIC_SIZE, data.size() - PAYLOAD_MAGIC_SIZE, CLOUD_CHANNEL);
    if (!error) return nullptr;
    // This compares pointers, not text, so the reader has to return that very constant.
    return cloud_error_name(error == SAVEDATA_UNSUPPORTED_VERSION ? CLOUD_UNSUPPORTED_VERSION
                                                                  : CLOUD_BROKEN_FILE);
}

int progress(lua_State *L) {
    const u32 token = cloud_token_arg(L);
    SteamCloud *c = cloud(L);
    CloudRecord *r = c && token ? c->find(token) : nullptr;
    if (!r) {
        lua_pushnil(L);
        return 1;
    }
    lua_newtable(L);
    const int table = lua_gettop(L);
    const bool done = r->state == CLOUD_DONE;
    lua_pushboolean(L, done);
    lua_setfield(L, table, "done");
    if (!done) return 1;
    const char *error = cloud_error_name(r->error);
    if (!error && r->kind == CLOUD_LOAD) {
        // A finished load is decoded again on each poll, as the record keeps raw bytes and not a
        // script value.
        error = push_loaded_value(L, r->data);
        if (!error) lua_setfield(L, table, "data");
    }
    if (error) {
        lua_pushstring(L, error);
        lua_setfield(L, table, "error");
    }
    // Whatever decoding left above the result table is dropped, so the table is what gets
    // returned.
    lua_settop(L, table);
    return 1;
}

int close(lua_State *L) {
    const u32 token = cloud_token_arg(L);
    if (SteamCloud *c = cloud(L)) c->close(token);
    return 0;
}

// Dropping a token releases nothing: its record stays until `close` or the service's end.
int collect_cloud_token(lua_State *L) {
    return 0;
}

} // namespace

void load_cloud_api(LuaEnvironment &env, SteamCloud *service) {
    static const ScriptFunction functions[] = {
        {"enabled", enabled},
        {"auto_save", auto_save},
        {"auto_load", queue_request<&SteamCloud::load>},
        {"forget", queue_request<&SteamCloud::forget>},
        {"delete", queue_request<&SteamCloud::remove>},
        {"progress", progress},
        {"close", close},
    };
    lua_State *L = env.L;
    env.get_or_create_module("Cloud");
    for (const ScriptFunction &f : functions) {
        lua_pushstring(L, f.name);
        // A null service is stored too: the module then still exists, and `enabled` answers false.
        lua_pushlightuserdata(L, service);
        lua_pushcclosure(L, f.function, 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    static const ScriptFunction token_functions[] = {{"__gc", collect_cloud_token}};
    register_functions(env, "CloudToken", token_functions);
}

} // namespace tarrowen::steam
