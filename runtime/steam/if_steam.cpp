// The `Steam` script module: identity, language, overlay, tickets and the overlay events.
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "foundation/utility/format_bounded_utf8.h"
#include "foundation/utility/log.h"
#include "steam/steam_core.h"
#include "steam/steam_script.h"
#include "steamlo/steam_entry_points.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>

namespace tarrowen::steam {

namespace {

// Both pointers are set by load_steam_api before it registers the functions. The functions below
// use them without a null check, so none of them may be callable earlier.
SteamCore *script_core = nullptr;
LuaEnvironment *script_env = nullptr;

// The 64-bit id of individual account number 0. Its low 32 bits are all zero, so adding a 32-bit
// account number fills exactly those bits: account 1 gives 76561197960265729, and cutting that id
// to 32 bits gives 1 again.
const u64 INDIVIDUAL_ACCOUNT_ZERO = 76561197960265728ull;

int connected(lua_State *L) {
    lua_pushboolean(L, script_core->connected());
    return 1;
}

// Lowercases the core's language name and looks for an exact match in the table. A name without an
// entry is logged as a warning and answered with "en", so a new language needs a row here.
int language(lua_State *L) {
    static const char *const codes[][2] = {
        {"english", "en"},
        {"japanese", "ja"},
        {"french", "fr"},
        {"spanish", "es"},
        {"german", "de"},
        {"italian", "it"},
        {"dutch", "nl"},
        {"portuguese", "pt"},
        {"russian", "ru"},
        {"korean", "ko"},
        {"traditional chinese", "zht"},
        {"simplified chinese", "zhs"},
        {"suomi", "fi"},
        {"swedish", "sv"},
        {"danish", "da"},
        {"norwegian", "no"},
        {"polish", "pl"},
        {"hungarian", "hu"},
        {"thai", "th"},
        {"czech", "cs"},
    };
    // The longest name, "traditional chinese", has 19 characters and fills these 20 bytes with its
    // terminator. A longer table entry needs a larger buffer, or the cut text could not match it.
    char text[20];
    format_bounded_utf8(text, sizeof text, "%s", script_core->language());
    // tolower takes only EOF and unsigned char values; the u8 cast keeps bytes above 127 from
    // arriving as negative numbers.
    for (char *c = text; *c; ++c)
        *c = char(tolower(u8(*c)));
    for (const auto &entry : codes)
        if (strcmp(entry[0], text) == 0) {
            lua_pushstring(L, entry[1]);
            return 1;
        }
    // The fixed text takes 36 characters and the name at most 19, so the message and its
    // terminator fit.
    char line[64];
    format_bounded_utf8(line, sizeof line, "Failed to find language code for: `%s`", text);
    logging::log(LOG_WARNING, "Steam", line);
    lua_pushstring(L, "en");
    return 1;
}

int user_country_code(lua_State *L) {
    ISteamUtils *utils = SteamUtils();
    const char *code = utils ? utils->GetIPCountry() : "";
    // lua_pushstring turns a null pointer into nil; the fallback keeps the result a string.
    lua_pushstring(L, code ? code : "");
    return 1;
}

int is_overlay_enabled(lua_State *L) {
    ISteamUtils *utils = SteamUtils();
    lua_pushboolean(L, utils && utils->IsOverlayEnabled());
    return 1;
}

int user_id(lua_State *L) {
    return push_id_text(L, script_core->user_id());
}

int id_to_id_32bit(lua_State *L) {
    // The cut to u32 drops the upper half of the id, and a double holds any 32-bit integer
    // exactly.
    lua_pushnumber(L, double(u32(id_text(L, 1))));
    return 1;
}

int id_32bit_to_id(lua_State *L) {
    const u32 account = checked_low_u32(L, 1);
    return push_id_text(L, INDIVIDUAL_ACCOUNT_ZERO + account);
}

int id_hex_to_dec(lua_State *L) {
    // A signed 64-bit number prints as at most 20 characters, so its terminator fits too.
    char text[24];
    snprintf(text, sizeof text, "%lld", static_cast<long long>(id_text(L, 1)));
    lua_pushstring(L, text);
    return 1;
}

int user_name(lua_State *L) {
    const u64 id = lua_isnoneornil(L, 1) ? script_core->user_id() : id_text(L, 1);
    lua_pushstring(L, script_core->user_name(id));
    return 1;
}

int app_id(lua_State *L) {
    lua_pushinteger(L, script_core->app_id());
    return 1;
}

int open_url(lua_State *L) {
    script_core->open_url(luaL_checkstring(L, 1));
    return 0;
}

int open_overlay(lua_State *L) {
    // No argument or nil reaches the core as null, which keeps it distinct from an empty string.
    script_core->open_overlay(lua_isnoneornil(L, 1) ? nullptr : luaL_checkstring(L, 1));
    return 0;
}

int open_overlay_store(lua_State *L) {
    script_core->open_overlay_store(lua_isnoneornil(L, 1) ? script_core->app_id()
                                                          : u32(luaL_checkinteger(L, 1)));
    return 0;
}

// run_callbacks copies this bytewise into the callback and on_event reads it back, so it must stay
// trivially copyable. `receiver` is a registry reference, not a stack index.
struct EventContext {
    lua_State *L;
    int receiver;
};

void on_event(void *context, const SteamEvent *event) {
    const EventContext &c = *reinterpret_cast<const EventContext *>(context);
    if (event->kind != SteamEvent::OVERLAY_ACTIVATED) return;
    lua_State *L = c.L;
    const int top = lua_gettop(L);
    // Builds a method call: the receiver and its handler are pushed, then swapped so that the
    // function lies below its first argument. The flag pushed next is the second.
    lua_rawgeti(L, LUA_REGISTRYINDEX, c.receiver);
    lua_getfield(L, -1, "on_overlay_activated");
    lua_insert(L, -2);
    lua_pushboolean(L, event->payload[0] != 0);
    // A raising handler is reported like any script error; the next event still comes.
    script_env->call(L, LuaEnvironment::REPORT_ERROR, 2, 0);
    // Drops whatever is left above the old top, so several events in one run do not pile up on the
    // stack.
    lua_settop(L, top);
}

int run_callbacks(lua_State *L) {
    luaL_checkany(L, 1);
    // luaL_ref pops what it stores, so it is given a copy of the argument.
    lua_pushvalue(L, 1);
    SteamEventCallback callback;
    callback.function = on_event;
    static_assert(sizeof(EventContext) <= sizeof callback.context, "the context fits the callback");
    EventContext context{L, luaL_ref(L, LUA_REGISTRYINDEX)};
    memcpy(callback.context, &context, sizeof context);
    script_core->run_callbacks(callback);
    // The reference is released only after the events were delivered; a callback kept beyond this
    // point would read a freed registry slot.
    luaL_unref(L, LUA_REGISTRYINDEX, context.receiver);
    return 0;
}

int retrieve_encrypted_app_ticket(lua_State *) {
    script_core->retrieve_encrypted_app_ticket();
    return 0;
}

int poll_encrypted_app_ticket(lua_State *L) {
    char text[2049];
    // Until the core has a text the script gets no value at all, not an empty string.
    if (!script_core->poll_encrypted_app_ticket(text)) return 0;
    lua_pushstring(L, text);
    return 1;
}

int retrieve_auth_session_ticket(lua_State *L) {
    const u32 handle = script_core->retrieve_auth_session_ticket();
    // Handle 0 stands for failure and yields no value. Any other handle is what the script hands
    // to poll_auth_session_ticket.
    if (!handle) return 0;
    lua_pushinteger(L, handle);
    return 1;
}

int poll_auth_session_ticket(lua_State *L) {
    char text[2049];
    if (!script_core->poll_auth_session_ticket(u32(luaL_checkinteger(L, 1)), text)) return 0;
    lua_pushstring(L, text);
    return 1;
}

} // namespace

void load_steam_api(LuaEnvironment &env, SteamCore *core) {
    // Without a core the `Steam` functions are not registered, which is what lets them skip the
    // null check.
    if (!core) return;
    script_core = core;
    script_env = &env;
    static const ScriptFunction functions[] = {
        {"connected", connected},
        {"language", language},
        {"user_country_code", user_country_code},
        {"user_id", user_id},
        {"id_to_id_32bit", id_to_id_32bit},
        {"id_32bit_to_id", id_32bit_to_id},
        {"id_hex_to_dec", id_hex_to_dec},
        {"user_name", user_name},
        {"app_id", app_id},
        {"open_url", open_url},
        {"open_overlay", open_overlay},
        {"open_overlay_store", open_overlay_store},
        {"is_overlay_enabled", is_overlay_enabled},
        {"run_callbacks", run_callbacks},
        {"retrieve_encrypted_app_ticket", retrieve_encrypted_app_ticket},
        {"poll_encrypted_app_ticket", poll_encrypted_app_ticket},
        {"retrieve_auth_session_ticket", retrieve_auth_session_ticket},
        {"poll_auth_session_ticket", poll_auth_session_ticket},
    };
    register_functions(env, "Steam", functions);
}

} // namespace tarrowen::steam
