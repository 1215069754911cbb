/*
 * Gives scripts helpers for hashing, number conversion and guids, and calls that act on the log
 * file, the browser, crash properties and the running application. Values of 64 bits travel as
 * text, because a Lua number held as a double is exact for whole numbers only up to 2^53. The log
 * functions share the one `FileLog` that `file_log()` returns and raise when there is none. Paths
 * for a new log are expanded and checked before the old log is finished.
 */
#include "application/application/application.h"
#include "application/application/mod_sandbox.h"
#include "application/application/path_macros.h"
#include "application/network/open_url.h"
#include "application/script/interface/if_application_groups.h"
#include "application/script/interface/script_binding.h"
#include "engine/input/input_manager.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/file_log.h"
#include "foundation/utility/log.h"
#include "foundation/utility/murmur_hash.h"
#include "foundation/utility/process_information.h"
#include "foundation/utility/random.h"
#include "foundation/utility/temp_printf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>

// Logs, crash properties, web pages and the small utilities of the Application module.
namespace tarrowen::script_interface_application::utilities {

namespace {

// Sixteen hex digits are what a u64 can hold, so `strtoull` cannot overflow on a text accepted
// here. Upper-case digits are refused: "ff" counts as a number, "FF" as plain text.
bool is_short_hex(const char *text, size_t length) {
    if (length < 1 || length > 16) return false;
    // `strchr` also finds the zero that ends the digit string, so a zero byte inside a Lua string
    // needs the second test to be refused.
    for (size_t i = 0; i < length; ++i)
        if (!strchr("0123456789abcdef", text[i]) || text[i] == 0) return false;
    return true;
}

// Writes the highest byte first whatever the machine's own order, so the hashed bytes do not
// depend on it. With 4 bytes, 0x0102 becomes 00 00 01 02: the first shift is 24, the last 0.
void big_endian(u64 value, u32 bytes, char *out) {
    for (u32 i = 0; i < bytes; ++i)
        out[i] = char(value >> (8 * (bytes - 1 - i)));
}

// Each argument's bytes are hashed with the hash so far as seed; short lower-case hex texts count
// as the number they spell.
int make_hash(lua_State *L) {
    // Each hash seeds the next, so the order of the arguments matters. Without arguments the
    // result is "0".
    u64 h = 0;
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        char bytes[8];
        switch (lua_type(L, i)) {
        case LUA_TBOOLEAN:
            bytes[0] = lua_toboolean(L, i) ? 1 : 0;
            h = murmur_hash_64(bytes, 1, h);
            break;
        case LUA_TNIL:
            // The length 4 takes in the closing zero, so nil is hashed from other bytes than the
            // string "nil", which has three.
            h = murmur_hash_64("nil", 4, h);
            break;
        case LUA_TNUMBER:
            // A number is hashed as four bytes and a hex text as eight, so 1 and "1" do not feed
            // the hash the same bytes.
            big_endian(u32(luaL_checkinteger(L, i)), 4, bytes);
            h = murmur_hash_64(bytes, 4, h);
            break;
        case LUA_TSTRING: {
            size_t length;
            const char *text = lua_tolstring(L, i, &length);
            if (is_short_hex(text, length)) {
                // Leading zeros are lost in the conversion: "ff" and "00ff" both count as 255 and
                // hash alike.
                big_endian(strtoull(text, nullptr, 16), 8, bytes);
                h = murmur_hash_64(bytes, 8, h);
            } else {
                h = murmur_hash_64(text, i32(length), h);
            }
            break;
        }
        default:
            return luaL_error(L, "Unsupported type to hash.");
        }
    }
    // Lower-case digits without leading zeros, at most sixteen, are a form that `is_short_hex`
    // accepts, so a result passed in again counts as a number.
    lua_pushstring(L, temp_printf("%llx", (unsigned long long)h));
    return 1;
}

int guid(lua_State *L) {
    char text[40];
    if (!make_guid_string(text, sizeof text)) return 0;
    lua_pushstring(L, text);
    return 1;
}

// The whole text as an unsigned number of the base; false when characters are left over.
bool read_u64(const char *text, int base, u64 &value) {
    char *end = nullptr;
    errno = 0;
    // `end` is left at the first character not used: "12x" in base 10 stops at the x and is
    // refused. Base 16 also takes a "0x" prefix, so "0x1f" gives 31.
    value = strtoull(text, &end, base);
    return end && *end == 0;
}

// "255" gives "ff"; a text with characters left over gives no result.
int dec64_to_hex(lua_State *L) {
    u64 value;
    if (!read_u64(luaL_checkstring(L, 1), 10, value)) return 0;
    lua_pushstring(L, temp_printf("%llx", (unsigned long long)value));
    return 1;
}

int hex64_to_dec(lua_State *L) {
    u64 value;
    if (!read_u64(luaL_checkstring(L, 1), 16, value)) return 0;
    // Printed as a signed number, so values with the top bit set come out negative:
    // "ffffffffffffffff" gives "-1", which `dec64_to_hex` turns back into the same hex text.
    lua_pushstring(L, temp_printf("%lld", (long long)value));
    return 1;
}

// Only web pages: the address goes to the desktop opener as one argument, never through a shell.
int open_url_in_browser(lua_State *L) {
    const char *url = luaL_checkstring(L, 1);
    // Logged ahead of the check, so a refused address appears in the log too.
    logging::log(LOG_INFO, "Lua", temp_printf("Open url: `%s`", url));
    if (strncmp(url, "http://", 7) != 0 && strncmp(url, "https://", 8) != 0)
        return luaL_error(L, "URL must use http or https protocol");
    open_url(url);
    return 0;
}

int add_crash_property(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    const char *value = luaL_checkstring(L, 2);
    crash_report::add_crash_property(name, value);
    return 0;
}

// `luaL_error` does not return, so the reference below is never made from null and callers need no
// test of their own.
FileLog &require_file_log(lua_State *L) {
    FileLog *log = file_log();
    if (!log) luaL_error(L, "File logging was not initialized");
    return *log;
}

int get_filelog_local(lua_State *L) {
    FileLog &log = require_file_log(L);
    lua_pushstring(L, log.local_log_path.c_str());
    return 1;
}

// An empty or missing path keeps the current one. The random tags are seeded anew, so a
// "%RANDOM%" path names another file than the log before.
int restart_file_log(lua_State *L) {
    if (lua_gettop(L) > 2) return luaL_error(L, "Too many arguments to Application.restart_file_log");
    FileLog &log = require_file_log(L);
    TempAllocator2048 temp;
    DynamicString local(temp), remote(temp);
    const char *given_local = luaL_optstring(L, 1, "");
    const char *given_remote = luaL_optstring(L, 2, "");
    const u64 seed = random_seed();
    // Has to come before the paths are expanded, or they would draw on the old seed. The two
    // halves are joined with xor so that all 64 bits have a say in the 32-bit seed.
    seed_path_macro_random(u32(seed) ^ u32(seed >> 32));
    if (given_local[0]) {
        local = given_local;
        expand_path_macros(local);
    } else {
        local = log.local_log_path.c_str();
    }
    if (given_remote[0]) {
        remote = given_remote;
        expand_path_macros(remote);
    } else {
        remote = log.remote_log_path.c_str();
    }
    // Both paths are checked before `finish`, so a refused one leaves the running log open. Kept
    // paths go through the same check; an empty remote path means there is none and is skipped.
    for (const DynamicString *path : {&local, &remote})
        if (!path->empty() && !mod_sandbox::allows_path(*application(), path->c_str()))
            return luaL_error(L, "Mods may only write inside the user-data folder, not to %s", path->c_str());
    log.finish();
    log.open(local.c_str(), remote.empty() ? nullptr : remote.c_str());
    return 0;
}

int quit_with_message(lua_State *L) {
    const int type = lua_type(L, 1);
    // For other types `lua_tostring` may give null, which must not reach the "%s" below, so they
    // show an empty message.
    const char *message = type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, 1) : "";
    show_fatal_error_box("The game will close!\n\n%s", message);
    logging::log(LOG_INFO, "Application", "Lua signals application exit. using quit_with_message");
    // Only a flag is set, so this call returns and the script goes on running after it.
    application()->quit = 1;
    return 0;
}

int scan_for_windows_ps4_controllers(lua_State *) {
    if (InputManager *input = application()->input_manager) input->scan_ps4_controllers();
    return 0;
}

const ScriptFunction logs_and_urls[] = {
    {"restart_file_log", restart_file_log},
    {"open_url_in_browser", open_url_in_browser},
};

const ScriptFunction last_utilities[] = {
    {"scan_for_windows_ps4_controllers", scan_for_windows_ps4_controllers},
    {"quit_with_message", quit_with_message},
    {"dec64_to_hex", dec64_to_hex},
    {"hex64_to_dec", hex64_to_dec},
};

} // namespace

void register_get_filelog_local(LuaEnvironment &env) {
    register_functions(env, "Application", {{"get_filelog_local", get_filelog_local}});
}

void register_logs_and_urls(LuaEnvironment &env) {
    register_functions(env, "Application", logs_and_urls);
}

void register_guid(LuaEnvironment &env) {
    register_functions(env, "Application", {{"guid", guid}});
}

void register_make_hash(LuaEnvironment &env) {
    register_functions(env, "Application", {{"make_hash", make_hash}});
}

void register_crash_property(LuaEnvironment &env) {
    register_functions(env, "Application", {{"add_crash_property", add_crash_property}});
}

void register_last_utilities(LuaEnvironment &env) {
    register_functions(env, "Application", last_utilities);
}

} // namespace tarrowen::script_interface_application::utilities
