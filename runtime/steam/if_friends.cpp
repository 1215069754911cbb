// The `Friends`, `Presence` and `Clans` script modules over the friends service.
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "foundation/utility/log.h"
#include "steam/network/if_steam_lobby.h"
#include "steam/steam_friends.h"
#include "steam/steam_script.h"
#include "steamlo/steam_entry_points.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <lua.hpp>

namespace tarrowen::steam {

namespace {

// Gives scripts friend lists, invitations, rich presence and clans. Simple queries go straight to
// Steam's friends interface, fetched anew in each call and replaced by a zero, empty or missing
// result when it is null. Invitations, advertising, names and a friend's current game go through
// the service in `script_friends`, which `load_friends_api` sets before it registers the
// functions. Steam ids travel to and from Lua as text, through `id_text` and `push_id_text`.
SteamFriends *script_friends = nullptr;

void push_address(lua_State *L, u32 address, u32 port) {
    char text[32];
    snprintf(text, sizeof text, "%i.%i.%i.%i:%i", int(address >> 24), int((address >> 16) & 0xFF),
             int((address >> 8) & 0xFF), int(address & 0xFF), int(port));
    lua_pushstring(L, text);
}

// An optional text argument: absent or not a string (or number) is "".
const char *optional_text(lua_State *L, int index) {
    return lua_isstring(L, index) ? lua_tostring(L, index) : "";
}

// What `invite` and `advertise_playing` point at: a lobby object, a lobby id in hex, or a server.
struct Target {
    // Selects which of the other fields count: `lobby_id` when true, `address` and `port` when
    // false.
    bool lobby;
    // Zero is a value the callers refuse with a warning instead of passing it on.
    u64 lobby_id;
    u32 address, port;
};

// Tries the forms in order: userdata, then text made of hex digits alone, then a dotted address.
// The order matters for text without dots, such as "1234", which is taken as a lobby id and not as
// part of an address.
Target target_argument(lua_State *L, int index) {
    Target t = {};
    if (lua_isuserdata(L, index)) {
        t.lobby = true;
        t.lobby_id = steam_lobby_script::lobby_value_id(L, index);
        return t;
    }
    const char *text = luaL_checkstring(L, index);
    if (strspn(text, "0123456789abcdefABCDEF") == strlen(text)) {
        t.lobby = true;
        t.lobby_id = id_text(L, index);
        return t;
    }
    int a = 0, b = 0, c = 0, d = 0, port = 0;
    sscanf(text, "%i.%i.%i.%i:%i", &a, &b, &c, &d, &port);
    t.address = u32(a) << 24 | u32(b & 0xFF) << 16 | u32(c & 0xFF) << 8 | u32(d & 0xFF);
    t.port = u32(port);
    return t;
}

int num_friends(lua_State *L) {
    const u32 flags = lua_isnoneornil(L, 1) ? 4 : u32(luaL_checkinteger(L, 1));
    // Kept for `friend_id`, whose index has meaning just within the list these flags select. A
    // script therefore calls `num_friends` first, and calling it with other flags changes what
    // later indices refer to.
    script_friends->friend_flags = flags;
    ISteamFriends *f = ::SteamFriends();
    lua_pushinteger(L, f ? f->GetFriendCount(i32(flags)) : 0);
    return 1;
}

int friend_id(lua_State *L) {
    const lua_Integer index = luaL_checkinteger(L, 1);
    // Past the 32-bit indices no friend is listed: -1 asks for none.
    const i32 at = index >= 1 && index <= INT32_MAX ? i32(index - 1) : -1;
    ISteamFriends *f = ::SteamFriends();
    return push_id_text(L, f ? f->GetFriendByIndex(at, i32(script_friends->friend_flags)) : 0);
}

int relationship(lua_State *L) {
    const u64 id = id_text(L, 1);
    ISteamFriends *f = ::SteamFriends();
    // Steam's enum value is passed on as a number, to be compared with the constants from NONE to
    // SUGGESTED. Without the interface the 0 reads as NONE.
    lua_pushinteger(L, f ? f->GetFriendRelationship(id) : 0);
    return 1;
}

int status(lua_State *L) {
    const u64 id = id_text(L, 1);
    ISteamFriends *f = ::SteamFriends();
    // The number matches the constants from OFFLINE to LOOKING_TO_PLAY; without the interface it
    // reads as OFFLINE.
    lua_pushinteger(L, f ? f->GetFriendPersonaState(id) : 0);
    return 1;
}

int in_category(lua_State *L) {
    const u64 id = id_text(L, 1);
    // The flags are bits that can be added: 4 + 8 asks about friends and clan members together.
    const i32 flags = i32(luaL_checkinteger(L, 2));
    ISteamFriends *f = ::SteamFriends();
    lua_pushboolean(L, f && f->HasFriend(id, flags));
    return 1;
}

int clan_count(lua_State *L) {
    ISteamFriends *f = ::SteamFriends();
    lua_pushinteger(L, f ? f->GetClanCount() : 0);
    return 1;
}

int clan_by_index(lua_State *L) {
    const i32 index = i32(luaL_checkinteger(L, 1));
    ISteamFriends *f = ::SteamFriends();
    // The index is passed on unshifted, so clans count from 0 while `friend_id` counts from 1.
    return push_id_text(L, f ? f->GetClanByIndex(index) : 0);
}

int clan_name(lua_State *L) {
    const u64 id = id_text(L, 1);
    ISteamFriends *f = ::SteamFriends();
    lua_pushstring(L, f ? f->GetClanName(id) : "");
    return 1;
}

int clan_tag(lua_State *L) {
    const u64 id = id_text(L, 1);
    ISteamFriends *f = ::SteamFriends();
    lua_pushstring(L, f ? f->GetClanTag(id) : "");
    return 1;
}

int name(lua_State *L) {
    lua_pushstring(L, script_friends->persona_name(id_text(L, 1)));
    return 1;
}

int playing_game(lua_State *L) {
    FriendGame game;
    // With no game to report, the script gets no value rather than an empty table.
    if (!script_friends->friend_game(id_text(L, 1), game)) return 0;
    lua_newtable(L);
    lua_pushinteger(L, game.app_id);
    lua_setfield(L, -2, "app_id");
    // Lobby and server are tested separately, so the table can hold either, both or just `app_id`.
    if (game.lobby_valid) {
        push_id_text(L, game.lobby);
        lua_setfield(L, -2, "lobby");
    }
    if (game.server_valid) {
        // Fits the longest address, 15 characters and the terminator. The ports are separate
        // fields here because a server has two.
        char ip[16];
        snprintf(ip, sizeof ip, "%i.%i.%i.%i", int(game.address >> 24), int((game.address >> 16) & 0xFF),
                 int((game.address >> 8) & 0xFF), int(game.address & 0xFF));
        lua_pushstring(L, ip);
        lua_setfield(L, -2, "ip");
        lua_pushinteger(L, game.game_port);
        lua_setfield(L, -2, "server_port");
        lua_pushinteger(L, game.query_port);
        lua_setfield(L, -2, "query_port");
    }
    return 1;
}

int invite(lua_State *L) {
    const u64 friend_id = id_text(L, 1);
    const Target t = target_argument(L, 2);
    // The third argument goes with both kinds of target; a fourth is read just for a server.
    const char *extra = optional_text(L, 3);
    if (!t.lobby) {
        script_friends->invite_to_server(friend_id, t.address, t.port, extra, optional_text(L, 4));
    } else if (t.lobby_id == 0) {
        logging::log(LOG_WARNING, "SteamFriends", "Invitation to lobby 0 not sent");
    } else {
        script_friends->invite_to_lobby(friend_id, t.lobby_id, extra);
    }
    return 0;
}

// Pushes two values, the kind and then the lobby id or address. Callers rule out `Invite::NONE`
// first, since any kind other than LOBBY is treated as a server.
int push_target(lua_State *L, const Invite &invite) {
    lua_pushinteger(L, invite.kind);
    if (invite.kind == Invite::LOBBY) return 1 + push_id_text(L, invite.lobby);
    push_address(L, invite.address, invite.port);
    return 2;
}

int boot_invite(lua_State *L) {
    // Read in place and not consumed, so repeated calls can report the same invitation.
    const Invite &invite = script_friends->boot_invite;
    if (invite.kind == Invite::NONE) {
        lua_pushinteger(L, 0);
        return 1;
    }
    return push_target(L, invite);
}

int next_invite(lua_State *L) {
    Invite invite;
    // Takes the invitation out of the service, so a script can call this until the kind is 0.
    if (script_friends->pop_invite(invite) == Invite::NONE) {
        lua_pushinteger(L, 0);
        return 1;
    }
    push_target(L, invite);
    lua_pushstring(L, invite.extra);
    push_id_text(L, invite.friend_id);
    // Two values from `push_target`, then the extra text and the friend's id.
    return 4;
}

int advertise_playing(lua_State *L) {
    // With no friend id in front, the arguments sit one place earlier than in `invite`.
    const Target t = target_argument(L, 1);
    const char *extra = optional_text(L, 2);
    if (!t.lobby)
        script_friends->advertise_server(t.address, t.port, extra, optional_text(L, 3));
    else if (t.lobby_id == 0)
        logging::log(LOG_WARNING, "SteamFriends", "Advertising lobby 0 skipped");
    else
        script_friends->advertise_lobby(t.lobby_id, extra);
    return 0;
}

int stop_advertise_playing(lua_State *) {
    // In Steam a null value removes the key, and `connect` is the key that lets friends join
    // through the game's rich presence.
    if (ISteamFriends *f = ::SteamFriends()) f->SetRichPresence("connect", nullptr);
    return 0;
}

int set_presence(lua_State *L) {
    const char *key = luaL_checkstring(L, 1), *value = luaL_checkstring(L, 2);
    if (ISteamFriends *f = ::SteamFriends()) f->SetRichPresence(key, value);
    return 0;
}

int presence(lua_State *L) {
    const u64 id = id_text(L, 1);
    const char *key = luaL_checkstring(L, 2);
    ISteamFriends *f = ::SteamFriends();
    const char *value = f ? f->GetFriendRichPresence(id, key) : nullptr;
    // Steam answers an unset key with an empty string, so both cases give the script no value.
    if (!value || !value[0]) return 0;
    lua_pushstring(L, value);
    return 1;
}

} // namespace

void load_friends_api(LuaEnvironment &env, SteamFriends *friends) {
    // Without a service none of the three modules is registered here, which is why the functions
    // can use `script_friends` without a null test.
    if (!friends) return;
    script_friends = friends;
    static const ScriptFunction friends_functions[] = {
        {"num_friends", num_friends},   {"id", friend_id},  {"name", name},
        {"relationship", relationship}, {"status", status}, {"in_category", in_category},
        {"playing_game", playing_game}, {"invite", invite}, {"boot_invite", boot_invite},
        {"next_invite", next_invite},
    };
    register_functions(env, "Friends", friends_functions);
    // The values have to equal the numbers the functions push or accept: the first three are
    // invitation kinds, the next two groups are Steam's relationships and persona states, and the
    // `_FLAG` entries are bits for `num_friends` and `in_category`.
    static const ScriptConstant friends_constants[] = {
        {"NO_INVITE", 0},
        {"INVITE_LOBBY", 1},
        {"INVITE_SERVER", 2},
        {"NONE", 0},
        {"BLOCKED", 1},
        {"REQUEST_RECIPIENT", 2},
        {"FRIEND", 3},
        {"REQUEST_INITIATOR", 4},
        {"IGNORED", 5},
        {"IGNORED_FRIEND", 6},
        {"SUGGESTED", 7},
        {"OFFLINE", 0},
        {"ONLINE", 1},
        {"BUSY", 2},
        {"AWAY", 3},
        {"SNOOZE", 4},
        {"TRADING", 5},
        {"LOOKING_TO_PLAY", 6},
        {"BLOCKED_FLAG", 1},
        {"FRIENDSHIP_REQUESTED_FLAG", 2},
        {"FRIEND_FLAG", 4},
        {"CLAN_MEMBER_FLAG", 8},
        {"ON_GAME_SERVER_FLAG", 16},
        {"REQUESTING_FRIENDSHIP_FLAG", 128},
        {"REQUESTING_INFO_FLAG", 256},
        {"IGNORED_FLAG", 512},
        {"IGNORED_FRIEND_FLAG", 1024},
        {"SUGGESTED_FLAG", 2048},
    };
    register_constants(env, "Friends", friends_constants);
    static const ScriptFunction presence_functions[] = {
        {"advertise_playing", advertise_playing},
        {"stop_advertise_playing", stop_advertise_playing},
        {"set_presence", set_presence},
        {"presence", presence},
    };
    register_functions(env, "Presence", presence_functions);
    static const ScriptFunction clan_functions[] = {
        {"clan_count", clan_count},
        {"clan_by_index", clan_by_index},
        {"clan_name", clan_name},
        {"clan_tag", clan_tag},
    };
    register_functions(env, "Clans", clan_functions);
}

} // namespace tarrowen::steam
