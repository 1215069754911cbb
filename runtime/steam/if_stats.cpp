// The `Achievement` and `Stats` script modules. The functions that need the user-statistics
// interface return no value at all without it.
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "steam/steam_script.h"
#include "steam/steam_stats.h"

#include <lua.hpp>

namespace tarrowen::steam {

namespace {

// Lets scripts unlock achievements and read or write stats. `unlock` and `set` change values
// through Steam's interface, then ask the service to store them and return its number as a token,
// which `progress` turns into a status table. When Steam refuses a name, the script gets nil and a
// message instead of a raised error. The modules are registered just when `script_stats` is set,
// so the functions use it unchecked.
SteamStats *script_stats = nullptr;

// `format` needs exactly one %s, for the name. Callers return the result directly, as it is the
// count of pushed values.
int fail(lua_State *L, const char *format, const char *name) {
    lua_pushnil(L);
    lua_pushfstring(L, format, name);
    return 2;
}

// A token argument; values no token can have read as one never handed out.
u32 token_argument(lua_State *L, int i) {
    const double d = luaL_checknumber(L, i);
    return d >= 0 && d < 4294967296.0 ? u32(d) : 0xFFFFFFFFu;
}

// A script integer's low 32 bits.
i32 low_32(lua_State *L, int i) {
    const double d = lua_tonumber(L, i);
    // Written as a negation so that NaN is caught too. The bounds lie just inside the 64-bit
    // range, where the cast below is defined.
    if (!(d > -9.2e18 && d < 9.2e18)) return 0;
    // 4294967295 has all low 32 bits set and becomes -1.
    return i32(u32(u64(i64(d))));
}

int stats_progress(lua_State *L) {
    const u32 status = script_stats->status(token_argument(L, 1));
    lua_newtable(L);
    // `done` is absent, not false, while the store is pending. A failed one has both `done` and
    // `error`.
    if (status != SteamStats::PENDING) {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, "done");
    }
    if (status == SteamStats::FAILED) {
        lua_pushstring(L, "failed");
        lua_setfield(L, -2, "error");
    }
    return 1;
}

int stats_close(lua_State *) {
    // The token is a plain number, so there is no userdata to release.
    return 0;
}

int unlock(lua_State *L) {
    ISteamUserStats *s = user_stats();
    if (!s) return 0;
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        const char *name = luaL_checkstring(L, i);
        // The first refused name ends the call before the store; names ahead of it stay set in
        // Steam's local state.
        if (!s->SetAchievement(name)) return fail(L, "Failed setting achivement %s", name);
    }
    lua_pushinteger(L, script_stats->store_stats());
    return 1;
}

int unlocked(lua_State *L) {
    ISteamUserStats *s = user_stats();
    if (!s) return 0;
    const char *name = luaL_checkstring(L, 1);
    bool achieved = false;
    // An unknown achievement gives nil and a message, which keeps it apart from a locked one,
    // which gives false.
    if (!s->GetAchievement(name, &achieved)) return fail(L, "Cannot get state of achievement %s", name);
    lua_pushboolean(L, achieved);
    return 1;
}

int set(lua_State *L) {
    ISteamUserStats *s = user_stats();
    if (!s) return 0;
    LuaStack stack{L, 0, 0};
    const int n = lua_gettop(L);
    // Arguments are name and value pairs; a last name without a value is ignored.
    for (int i = 1; i + 1 <= n; i += 2) {
        const char *name = luaL_checkstring(L, i);
        int32_t probe;
        // Steam's integer read succeeds just for integer stats, so it serves as a type test. The
        // value read is unused, and a failure selects the float overload.
        const bool ok = s->GetStat(name, &probe) ? s->SetStat(name, int32_t(low_32(L, i + 1)))
                                                 : s->SetStat(name, stack.get_float(i + 1));
        if (!ok) return fail(L, "Failed setting stat %s", name);
    }
    lua_pushinteger(L, script_stats->store_stats());
    return 1;
}

int get(lua_State *L) {
    ISteamUserStats *s = user_stats();
    if (!s) return 0;
    const char *name = luaL_checkstring(L, 1);
    int32_t i;
    float f;
    // Integer first, then float, as in `set`; a name that fails both is reported.
    if (s->GetStat(name, &i))
        lua_pushinteger(L, i);
    else if (s->GetStat(name, &f))
        lua_pushnumber(L, f);
    else
        return fail(L, "Failed getting stat %s", name);
    return 1;
}

int reset(lua_State *) {
    script_stats->reset_stats(false);
    return 0;
}

} // namespace

void load_stats_api(LuaEnvironment &env, SteamStats *stats) {
    script_stats = stats;
    if (!stats) return;
    static const ScriptFunction achievement[] = {
        {"unlock", unlock},
        {"unlocked", unlocked},
        {"progress", stats_progress},
        {"close", stats_close},
    };
    static const ScriptFunction stat[] = {
        {"set", set},
        {"get", get},
        {"reset", reset},
        {"progress", stats_progress},
    };
    // `progress` is in both modules because `unlock` and `set` get their tokens from the same
    // service call.
    register_functions(env, "Achievement", achievement);
    register_functions(env, "Stats", stat);
}

} // namespace tarrowen::steam
