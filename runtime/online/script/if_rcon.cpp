#include "online/script/if_rcon.h"

#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "foundation/memory/memory_globals.h"
#include "online/crypto.h"
#include "online/rcon/rcon_connection.h"

#include <cstdio>
#include <cstring>
#include <lua.hpp>

namespace tarrowen {

namespace {

// Every connection of the process, made on first use and kept for the run.
class RConRegistry : public ChildAllocator {
public:
    RConRegistry()
        : ChildAllocator("rconc", memory_globals::default_allocator()), connections(*this),
          pending_close(*this) {}
    RConConnection *find(u32 id) {
        for (RConConnection *c : connections)
            if (c->connection_id == id) return c;
        return nullptr;
    }
    Array<RConConnection *> connections;
    Array<u32> pending_close;
};

alignas(RConRegistry) unsigned char rcon_registry_storage[sizeof(RConRegistry)];
RConRegistry *rcon_registry_instance = nullptr;
Application *rcon_application = nullptr;

RConRegistry &rcon_registry() {
    if (!rcon_registry_instance) rcon_registry_instance = new (rcon_registry_storage) RConRegistry();
    return *rcon_registry_instance;
}

// Events of one update, dispatched after every connection advanced (their texts copied).
struct RConEventList : RConEventSink {
    explicit RConEventList(Allocator &a) : events(a), texts(a) {}
    void event(const RConEvent &e) override {
        RConEvent copy = e;
        copy.text = nullptr;
        events.push_back(copy);
        offsets.push_back(texts.size());
        const char *t = e.text ? e.text : "";
        const u32 n = u32(strlen(t)) + 1;
        const u32 at = texts.size();
        texts.resize(at + n);
        memcpy(texts.data() + at, t, n);
    }
    Array<RConEvent> events;
    Array<char> texts;
    Array<u32> offsets{memory_globals::default_allocator()};
};

u32 rcon_ip_arg(lua_State *L, int index) {
    const char *text = luaL_checkstring(L, index);
    int a, b, c, d;
    if (sscanf(text, "%i.%i.%i.%i", &a, &b, &c, &d) < 4) luaL_error(L, "Invalid ip address %s", text);
    return (((((u32(a) << 8) | u32(b)) << 8) | u32(c)) << 8) | u32(d);
}

int rcon_create_connection(lua_State *L, crypto::Bytes digest) {
    const u32 ip = rcon_ip_arg(L, 1);
    const u16 port = u16(luaL_checkinteger(L, 2));
    RConRegistry &r = rcon_registry();
    const u32 bind_ip =
        rcon_application && rcon_application->options ? rcon_application->options->network_address : 0;
    RConConnection *c = rcon_create(r, ip, port, digest, bind_ip);
    r.connections.push_back(c);
    lua_pushinteger(L, c->connection_id);
    return 1;
}

int rcon_connect(lua_State *L) {
    size_t length = 0;
    const char *password = luaL_checklstring(L, 3, &length);
    (void)luaL_checkstring(L, 1);
    Allocator &a = memory_globals::default_allocator();
    crypto::Bytes digest = {nullptr, 0};
    const u32 n = u32(strnlen(password, length));
    // Without the crypto service the digest stays empty and the challenge fails later.
    crypto::hash_password(a, {reinterpret_cast<u8 *>(const_cast<char *>(password)), n}, digest);
    const int results = rcon_create_connection(L, digest);
    if (digest.data) memset(digest.data, 0, digest.size);
    crypto::free_bytes(a, digest);
    return results;
}

int rcon_connect_hashed(lua_State *L) {
    size_t length = 0;
    const char *digest = luaL_checklstring(L, 3, &length);
    return rcon_create_connection(L, {reinterpret_cast<u8 *>(const_cast<char *>(digest)), u32(length)});
}

int rcon_command(lua_State *L) {
    const u32 id = u32(luaL_checkinteger(L, 1));
    size_t length = 0;
    const char *text = luaL_checklstring(L, 2, &length);
    RConConnection *c = rcon_registry_instance ? rcon_registry_instance->find(id) : nullptr;
    if (!c) {
        lua_pushinteger(L, 0);
        return 1;
    }
    const u32 request = rcon_next_id();
    // The body ends at its first zero byte: the wire has no room for one.
    rcon_append_message(c->send_buffer, request, RCON_TYPE_COMMAND, text, u32(strnlen(text, length)));
    lua_pushinteger(L, request);
    return 1;
}

int rcon_close(lua_State *L) {
    const u32 id = u32(luaL_checkinteger(L, 1));
    if (rcon_registry_instance) rcon_registry_instance->pending_close.push_back(id);
    return 0;
}

const char *const RCON_CALLBACK_NAMES[] = {"rcon_accepted", "rcon_denied", "rcon_reply", "rcon_disconnect"};

int rcon_update(lua_State *L) {
    LuaStack stack = stack_of(L);
    const float dt = stack.get_float(1);
    luaL_checktype(L, 2, LUA_TTABLE);
    RConRegistry &r = rcon_registry();
    for (u32 id : r.pending_close) {
        for (u32 i = 0; i < r.connections.size(); ++i) {
            if (r.connections[i]->connection_id != id) continue;
            rcon_destroy(r.connections[i]);
            r.connections.erase(r.connections.begin() + i);
            break;
        }
    }
    r.pending_close.clear();
    // Callbacks run after the step, so that a raising one leaves no step half done.
    RConEventList list(memory_globals::default_allocator());
    for (RConConnection *c : r.connections)
        rcon_advance(*c, dt, list);
    const u32 count = list.events.size();
    for (u32 i = 0; i < count; ++i) {
        const RConEvent &e = list.events[i];
        const char *name = RCON_CALLBACK_NAMES[e.kind];
        lua_getfield(L, 2, name);
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            // Copied out: the event list is gone once the error leaves.
            char message[64];
            snprintf(message, sizeof message, "Missing callback function \"%s\"", name);
            list.events.clear();
            list.texts.set_capacity(0);
            list.events.set_capacity(0);
            list.offsets.set_capacity(0);
            return luaL_error(L, "%s", message);
        }
        const int top = lua_gettop(L) - 1;
        lua_pushvalue(L, 2);
        lua_pushinteger(L, e.connection_id);
        int arguments = 2;
        if (e.kind == RCON_REPLY) {
            lua_pushinteger(L, e.request_id);
            lua_pushstring(L, list.texts.data() + list.offsets[i]);
            arguments = 4;
        }
        LuaEnvironment::from_state(L)->call(L, LuaEnvironment::REPORT_ERROR, arguments, 0);
        lua_settop(L, top);
    }
    return 0;
}

} // namespace

void load_rcon_api(LuaEnvironment &env, Application *application) {
    rcon_application = application;
    static const ScriptFunction functions[] = {
        {"connect", rcon_connect}, {"connect_hashed", rcon_connect_hashed},
        {"update", rcon_update},   {"command", rcon_command},
        {"close", rcon_close},
    };
    register_functions(env, "RConClient", functions);
}

} // namespace tarrowen
