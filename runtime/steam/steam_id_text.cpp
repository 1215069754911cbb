// Steam ids as scripts see them: lower-case hexadecimal text.
#include "steam/steam_script.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>

namespace tarrowen::steam {

int push_id_text(lua_State *L, u64 id) {
    char text[24];
    snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(id));
    lua_pushstring(L, text);
    return 1;
}

bool parse_id_text(const char *text, u64 &id) {
    // strtoull would skip blanks and take a sign first.
    if (!isxdigit(static_cast<unsigned char>(text[0]))) return false;
    char *end = nullptr;
    const unsigned long long value = strtoull(text, &end, 16);
    if (*end) return false;
    id = u64(value);
    return true;
}

u64 id_text(lua_State *L, int index) {
    u64 id = 0;
    return parse_id_text(luaL_checkstring(L, index), id) ? id : 0;
}

} // namespace tarrowen::steam
