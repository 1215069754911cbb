// The voice chat script tables. Ids are "%llx" text both ways; a joined room is a full userdata of
// its pointer whose metatable is the `SteamVoipClient` table, checked against the service each call.
#include "steam/voip/if_steam_voip.h"

#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "foundation/utility/error_context.h"
#include "steam/network/if_steam_network.h"
#include "steam/network/steam_client.h"
#include "steam/steam_script.h"
#include "steam/voip/steam_voip.h"

#include <cstdio>
#include <lua.hpp>

namespace tarrowen::steam {

namespace {

const char *NO_BACKEND = "Network backend must be setup before VoIP is used.";

SteamVoip *script_voip = nullptr;
LuaEnvironment *voip_env = nullptr;

void push_peers(lua_State *L, const PeerId *first, u32 count, u32 stride) {
    lua_createtable(L, int(count), 0);
    const u8 *at = reinterpret_cast<const u8 *>(first);
    for (u32 i = 0; i < count; ++i, at += stride) {
        push_id_text(L, *reinterpret_cast<const PeerId *>(at));
        lua_rawseti(L, -2, int(i + 1));
    }
}

SteamClient &needed_client(lua_State *L) {
    SteamClient *client = steam_network_script::current_steam_client();
    if (!client) luaL_error(L, NO_BACKEND);
    return *client;
}

SteamVoipRoom &room_of(lua_State *L) {
    const u64 id = id_text(L, 1);
    SteamVoipRoom *room = script_voip->find_room(id);
    if (!room) {
        // Lua's own formatting has no 64-bit conversion.
        char text[40];
        snprintf(text, sizeof text, "Unknown room %llx", static_cast<unsigned long long>(id));
        luaL_error(L, "%s", text);
    }
    return *room;
}

// The pointer of a `SteamVoipClient` value, or null for anything else.
SteamVoipClient *client_value(lua_State *L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(void *) ||
        !lua_getmetatable(L, index))
        return nullptr;
    voip_env->get_or_create_module("SteamVoipClient");
    const bool ours = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return ours ? *static_cast<SteamVoipClient **>(lua_touserdata(L, index)) : nullptr;
}

SteamVoipClient &joined_of(lua_State *L) {
    SteamVoipClient *client = client_value(L, 1);
    if (!client) script_type_error(L, 1, "SteamVoipClient");
    if (!script_voip->is_joined(client)) luaL_error(L, "Unknown client");
    return *client;
}

// --- SteamVoip

int create_room(lua_State *L) {
    needed_client(L);
    push_id_text(L, script_voip->create_room());
    return 1;
}

int destroy_room(lua_State *L) {
    const u64 id = id_text(L, 1);
    if (!script_voip->find_room(id)) return luaL_error(L, "Accessing deleted room %s", lua_tostring(L, 1));
    script_voip->destroy_room(id);
    return 0;
}

int join_room(lua_State *L) {
    SteamClient &client = needed_client(L);
    const u64 host = id_text(L, 1);
    const u64 room = id_text(L, 2);
    SteamVoipClient *joined = script_voip->join_room(host, client.peer_id(), room);
    *static_cast<SteamVoipClient **>(lua_newuserdata(L, sizeof(void *))) = joined;
    voip_env->get_or_create_module("SteamVoipClient");
    lua_setmetatable(L, -2);
    return 1;
}

int leave_room(lua_State *L) {
    needed_client(L);
    SteamVoipClient *client = client_value(L, 1);
    if (!client) return script_type_error(L, 1, "SteamVoipClient");
    script_voip->leave_room(client);
    return 0;
}

struct CallbackContext {
    lua_State *L;
    int table;
};

void voip_callback(void *context, VoipEvent &event) {
    const CallbackContext &c = *static_cast<CallbackContext *>(context);
    lua_State *L = c.L;
    const int top = lua_gettop(L);
    const char *name = event.kind == VoipEvent::MEMBER_ADDED ? "room_member_added" : "room_member_removed";
    lua_rawgeti(L, LUA_REGISTRYINDEX, c.table);
    lua_getfield(L, -1, name);
    if (!lua_isfunction(L, -1)) luaL_error(L, "Missing RPC callback function \"%s\".", name);
    push_id_text(L, event.room_id);
    push_id_text(L, event.peer);
    LuaStack result = {};
    {
        ErrorContextScope scope("Voip callback", name);
        result = voip_env->call(L, LuaEnvironment::REPORT_ERROR, 2, 1);
    }
    event.result = 0;
    if (!result.failed && lua_gettop(L) > int(result.base) &&
        lua_type(L, int(result.base) + 1) == LUA_TNUMBER)
        event.result = u32(lua_tointeger(L, int(result.base) + 1));
    lua_settop(L, top);
    if (event.kind == VoipEvent::MEMBER_ADDED && event.result == 0)
        luaL_error(L, "Wwise playing ID must be returned in %s", name);
}

int update(lua_State *L) {
    SteamClient *client = steam_network_script::current_steam_client();
    if (!client) return 0;
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushvalue(L, 1);
    CallbackContext context = {L, luaL_ref(L, LUA_REGISTRYINDEX)};
    // Dropped on the way out whether or not a callback raised.
    struct Unref {
        CallbackContext &c;
        ~Unref() { luaL_unref(c.L, LUA_REGISTRYINDEX, c.table); }
    } unref{context};
    script_voip->update(&client->steam_transport, {voip_callback, &context});
    return 0;
}

// --- SteamVoipRoom

int room_members(lua_State *L) {
    SteamVoipRoom &room = room_of(L);
    push_peers(L, room.members.empty() ? nullptr : &room.members[0].peer, room.members.size(),
               sizeof(RoomMember));
    return 1;
}

int room_add_member(lua_State *L) {
    SteamVoipRoom &room = room_of(L);
    script_voip->add_member(room, id_text(L, 2));
    return 0;
}

int room_remove_member(lua_State *L) {
    SteamVoipRoom &room = room_of(L);
    script_voip->remove_member(room, id_text(L, 2));
    return 0;
}

int room_broken_members(lua_State *L) {
    SteamVoipRoom &room = room_of(L);
    int n = 0;
    for (const RoomMember &m : room.members) {
        if (m.alive) continue;
        if (n == 0) lua_newtable(L);
        push_id_text(L, m.peer);
        lua_rawseti(L, -2, ++n);
    }
    return n ? 1 : 0;
}

// --- SteamVoipClient

int client_room_id(lua_State *L) {
    push_id_text(L, joined_of(L).room_id);
    return 1;
}

int client_members(lua_State *L) {
    SteamVoipClient &client = joined_of(L);
    script_voip->enter();
    push_peers(L, client.members.empty() ? nullptr : &client.members[0].peer, client.members.size(),
               sizeof(ClientMember));
    script_voip->leave();
    return 1;
}

template <bool OUT> int select(lua_State *L) {
    SteamVoipClient &client = joined_of(L);
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    const bool on = lua_toboolean(L, 2) != 0;
    const bool one = lua_gettop(L) >= 3 && !lua_isnil(L, 3);
    const PeerId peer = one ? id_text(L, 3) : 0;
    script_voip->enter();
    if (OUT) {
        if (one)
            script_voip->select_out(client, on, peer);
        else
            script_voip->select_out(client, on);
    } else {
        if (one)
            script_voip->select_in(client, on, peer);
        else
            script_voip->select_in(client, on);
    }
    script_voip->leave();
    return 0;
}

int client_broken_host(lua_State *L) {
    lua_pushboolean(L, !joined_of(L).host_alive);
    return 1;
}

} // namespace

void load_steam_voip_api(LuaEnvironment &env, Application &, SteamVoip *voip) {
    if (!voip) return;
    script_voip = voip;
    voip_env = &env;
    static const ScriptFunction voip_functions[] = {
        {"create_room", create_room}, {"destroy_room", destroy_room},
        {"join_room", join_room},     {"leave_room", leave_room},
        {"update", update},
    };
    static const ScriptFunction room_functions[] = {
        {"members", room_members},
        {"add_member", room_add_member},
        {"remove_member", room_remove_member},
        {"broken_members", room_broken_members},
    };
    static const ScriptFunction client_functions[] = {
        {"room_id", client_room_id},  {"members", client_members},         {"select_out", select<true>},
        {"select_in", select<false>}, {"broken_host", client_broken_host},
    };
    register_functions(env, "SteamVoip", voip_functions);
    register_functions(env, "SteamVoipRoom", room_functions);
    register_functions(env, "SteamVoipClient", client_functions);
}

} // namespace tarrowen::steam
