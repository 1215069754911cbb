// The `Leaderboard` script module: transactions followed by tokens, and details packed by
// templates. A token's `__gc` does board_nothing: a token collected without `close` leaves its
// transaction in the service.
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/utility/data_packer.h"
#include "foundation/memory/memory_globals.h"
#include "steam/steam_leaderboards.h"
#include "steam/steam_script.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen::steam {

namespace {

// Lets scripts upload scores and download rankings as transactions that are polled until they
// finish. Each starting function pushes a userdata with the service's token, and `board_progress`
// turns the matching record into a table. A download's userdata also carries the templates for
// unpacking the entries' details, since they are needed long after the call that supplied them.
// The functions share `script_boards`, and the module is registered just when that is set.
const char *const TOKEN = "LeaderboardTransactionToken";

SteamLeaderboards *script_boards = nullptr;

struct RegistrationToken {
    // Has to stay the first field in both token structs: `board_progress` and `board_close` read
    // it through this type whichever kind they are given.
    u32 token;
};
struct DownloadToken {
    u32 token;
    // How many templates are in use; zero when the script passed none.
    u32 count;
    // Stored inside the userdata, so Lua frees the templates with the token and no destructor has
    // to run.
    data_packer::DataTemplate templates[data_packer::MAX_TEMPLATES];
};

void *push_token(lua_State *L, size_t size) {
    void *p = lua_newuserdata(L, size);
    // Lua doesn't clear new userdata, and a download without templates relies on its count being
    // zero.
    memset(p, 0, size);
    LuaEnvironment::from_state(L)->get_or_create_module(TOKEN);
    lua_setmetatable(L, -2);
    return p;
}

void push_registration(lua_State *L, u32 token) {
    static_cast<RegistrationToken *>(push_token(L, sizeof(RegistrationToken)))->token = token;
}

i32 script_i32(lua_State *L, int i) {
    const double d = luaL_checknumber(L, i);
    // Out-of-range numbers are clamped before the cast, which would be undefined for them: 3e9
    // gives INT32_MAX and -3e9 gives INT32_MIN. NaN fails every comparison and ends as INT32_MAX.
    return d >= -2147483648.0 && d <= 2147483647.0 ? i32(d) : d < 0 ? INT32_MIN : INT32_MAX;
}

int init_leaderboards(lua_State *L) {
    const char *names[64];
    u32 count = 0;
    if (lua_istable(L, 1)) {
        const u32 n = u32(lua_objlen(L, 1));
        // At most 64 names are taken; further entries of the table are ignored.
        for (u32 i = 1; i <= n && count < 64; ++i) {
            lua_rawgeti(L, 1, int(i));
            names[count++] = luaL_checkstring(L, -1);
            lua_pop(L, 1); // the table keeps the string alive
        }
    } else {
        names[count++] = luaL_checkstring(L, 1);
    }
    push_registration(L, script_boards->init_leaderboards(names, count));
    return 1;
}

int register_score(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    // The exact type decides, not what Lua could convert: 12 is a score, while "12" names a stat.
    const bool by_stat = lua_type(L, 2) == LUA_TSTRING;
    const i32 score = lua_type(L, 2) == LUA_TNUMBER ? script_i32(L, 2) : -1;
    u32 method = data_packer::KIND_NUMBER; // KEEP_BEST
    int shift = 0;
    // The method is optional. A number in third place is the method and moves templates and data
    // one slot up, which `shift` accounts for.
    if (lua_type(L, 3) == LUA_TNUMBER) {
        method = u32(script_i32(L, 3));
        shift = 1;
    }
    u32 size = 0;
    const u8 *details = nullptr;
    // Details need both tables: four arguments without a method, five with one. With any other
    // count the score goes out without details.
    if (lua_gettop(L) - shift == 4 && lua_istable(L, 3 + shift)) {
        if (!lua_istable(L, 4 + shift)) return luaL_error(L, "Data must be a table");
        // The buffer is shared between calls, so bytes from an earlier score are cleared before
        // packing.
        memset(data_packer::details, 0, sizeof data_packer::details);
        // The view is offset by `shift`, so index 3 means the templates in both layouts: slot 3
        // without a method, slot 4 with one.
        LuaStack stack{L, u32(shift), 0};
        const u32 count = data_packer::parse_data_templates(data_packer::templates, stack, 3);
        size = data_packer::pack_data(memory_globals::default_allocator(), count, stack);
        details = data_packer::details;
    }
    const u32 token =
        by_stat ? script_boards->register_score_from_stat(name, lua_tostring(L, 2), method, size, details)
                : script_boards->register_score(name, score, method, size, details);
    push_registration(L, token);
    return 1;
}

int push_download(lua_State *L, u32 request, i32 start, i32 end, int templates) {
    const char *name = luaL_checkstring(L, 1);
    // The userdata is created before the download starts, so a Lua error while allocating it or
    // parsing the templates leaves no transaction without a token.
    DownloadToken *t = static_cast<DownloadToken *>(push_token(L, sizeof(DownloadToken)));
    // If the script left the templates out, this slot can hold the new userdata itself, which
    // isn't a table, so the count stays zero.
    if (lua_istable(L, templates)) {
        LuaStack stack{L, 0, 0};
        t->count = data_packer::parse_data_templates(t->templates, stack, templates);
    }
    t->token = script_boards->download(name, request, start, end);
    return 1;
}

int ranking_around_self(lua_State *L) {
    const i32 before = script_i32(L, 2), after = script_i32(L, 3);
    // Steam counts this range from the user's own rank, so 3 before and 5 after become -3 to 5.
    // INT32_MIN has no positive counterpart in 32 bits and is replaced by INT32_MAX.
    return push_download(L, steamlo::BOARD_AROUND_USER, before == INT32_MIN ? INT32_MAX : -before, after, 4);
}

int ranking_for_friends(lua_State *L) {
    return push_download(L, steamlo::BOARD_FRIENDS, 1, 1000, 2);
}

int ranking_range(lua_State *L) {
    const i32 first = script_i32(L, 2), count = script_i32(L, 3);
    // Added in 64 bits, because a first rank of 2147483647 plus 10 would overflow 32; the sum is
    // then clamped.
    const i64 end = i64(first) + count;
    return push_download(L, steamlo::BOARD_GLOBAL, first,
                         end > INT32_MAX   ? INT32_MAX
                         : end < INT32_MIN ? INT32_MIN
                                           : i32(end),
                         4);
}

// Scripts compare these texts, so their spelling is part of the interface.
const char *status_name(u32 status) {
    switch (status) {
    case LB_NONE:
        return "none";
    case LB_UNCOMMITED:
        return "uncommited";
    case LB_COMMITED:
        return "commited";
    case LB_DONE:
        return "done";
    case LB_FAILED:
        return "failed";
    case LB_SUCCEEDED:
        return "succeeded";
    default:
        return "";
    }
}

int board_progress(lua_State *L) {
    void *p = check_script_udata(L, 1, TOKEN);
    // Both kinds share one metatable, so the size of the userdata is what tells them apart. The
    // two structs must therefore keep different sizes.
    const bool is_download = lua_objlen(L, 1) == sizeof(DownloadToken);
    const u32 token = static_cast<RegistrationToken *>(p)->token;
    LeaderboardProgress *r = script_boards->progress(token);
    // Codes outside 200 to 202 give the script no value; 200 and 201 give the two statuses alone,
    // and 202 adds the entries.
    if (!r || r->code < 200 || r->code > 202) return 0;
    lua_newtable(L);
    lua_pushstring(L, status_name(*r->transaction_status));
    lua_setfield(L, -2, "transaction_status");
    lua_pushstring(L, status_name(*r->work_status));
    lua_setfield(L, -2, "work_status");
    if (r->code != 202) return 1;
    // Null for a registration, in which case details are unpacked with no templates.
    const DownloadToken *t = is_download ? static_cast<DownloadToken *>(p) : nullptr;
    lua_createtable(L, int(r->entry_count), 0);
    for (u32 i = 0; i < r->entry_count; ++i) {
        const LeaderboardEntry &e = r->entries[i];
        lua_createtable(L, 0, 4);
        lua_pushstring(L, e.name);
        lua_setfield(L, -2, "name");
        lua_pushinteger(L, e.global_rank);
        lua_setfield(L, -2, "global_rank");
        lua_pushinteger(L, e.score);
        lua_setfield(L, -2, "score");
        // An entry without details gets no `data` field.
        if (e.details_size) {
            LuaStack stack{L, 0, 0};
            data_packer::unpack_data(memory_globals::default_allocator(), e.details, e.details_size,
                                     t ? t->templates : nullptr, t ? t->count : 0, stack);
            lua_setfield(L, -2, "data");
        }
        // Stores the entry in the list and pops it; entry 0 becomes Lua index 1.
        lua_rawseti(L, -2, int(i + 1));
    }
    lua_setfield(L, -2, "scores");
    // Counts the entries in this result, while `leaderboard_entry_count` below is a separate
    // number from the record.
    lua_pushinteger(L, r->entry_count);
    lua_setfield(L, -2, "total_scores");
    lua_pushinteger(L, r->leaderboard_entry_count);
    lua_setfield(L, -2, "leaderboard_entry_count");
    return 1;
}

int board_close(lua_State *L) {
    script_boards->close(static_cast<RegistrationToken *>(check_script_udata(L, 1, TOKEN))->token);
    return 0;
}

int board_nothing(lua_State *) {
    return 0;
}

} // namespace

void load_leaderboards_api(LuaEnvironment &env, SteamLeaderboards *leaderboards) {
    script_boards = leaderboards;
    if (!leaderboards) return;
    static const ScriptFunction functions[] = {
        {"init_leaderboards", init_leaderboards},
        {"register_score", register_score},
        {"ranking_around_self", ranking_around_self},
        {"ranking_for_friends", ranking_for_friends},
        {"ranking_range", ranking_range},
        {"progress", board_progress},
        {"close", board_close},
        {"INT", data_packer::script_int},
        {"UINT", data_packer::script_uint},
        {"STRING", data_packer::script_string},
    };
    register_functions(env, "Leaderboard", functions);
    lua_State *L = env.L;
    env.get_or_create_module("Leaderboard");
    // KEEP_BEST and FORCE_UPDATE are the numbers Steam uses for its upload methods, and
    // `register_score` passes them on unchanged.
    const struct {
        const char *name;
        int value;
    } constants[] = {{"RT_GLOBAL", 0}, {"RT_AROUND_USER", 1}, {"RT_FRIENDS", 2},  {"BOOL", 0},
                     {"NUMBER", 1},    {"KEEP_BEST", 1},      {"FORCE_UPDATE", 2}};
    for (const auto &c : constants) {
        lua_pushinteger(L, c.value);
        lua_setfield(L, -2, c.name);
    }
    lua_pop(L, 1);
    // The same module table that `push_token` sets as metatable, so the entry applies to both
    // kinds of token.
    env.get_or_create_module(TOKEN);
    lua_pushcfunction(L, board_nothing);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    for (const char *module : {"INT", "UINT", "STRING"}) {
        env.get_or_create_module(module);
        lua_pushcfunction(L, board_nothing);
        lua_setfield(L, -2, "_");
        lua_pop(L, 1);
    }
}

} // namespace tarrowen::steam
