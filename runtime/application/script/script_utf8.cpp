/*
 * Walks UTF-8 text one sequence at a time, the lead byte alone setting how far each step goes. The
 * decoders append code points to the caller's array, while the validity test also checks the
 * continuation bytes and builds nothing.
 */
#include "application/script/script_utf8.h"

#include <lua.hpp>

namespace tarrowen::utf8 {

namespace {

// Bytes of the sequence the lead byte starts, 0 for a byte that starts none.
u32 sequence_length(u8 lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

const u8 payload_mask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};

} // namespace

bool decode(const char *text, u32 length, Array<u32> &out) {
    const u8 *p = reinterpret_cast<const u8 *>(text);
    // No sequence gives more than one code point per byte, so this reserve covers the longest
    // result.
    out.reserve(out.size() + length);
    for (u32 at = 0; at < length;) {
        const u32 n = sequence_length(p[at]);
        if (n == 0 || n > length - at) return false;
        // The bytes E2 82 AC give 2, then 0x82, then 0x20AC.
        u32 c = p[at] & payload_mask[n];
        for (u32 i = 1; i < n; ++i)
            c = (c << 6) | (p[at + i] & 0x3F);
        out.push_back(c);
        at += n;
    }
    return true;
}

void decode(lua_State *L, const char *text, u32 length, Array<u32> &out) {
    if (!decode(text, length, out)) luaL_error(L, "invalid UTF-8");
}

bool is_valid(const char *text, u32 length) {
    const u8 *p = reinterpret_cast<const u8 *>(text);
    for (u32 at = 0; at < length;) {
        const u32 n = sequence_length(p[at]);
        if (n == 0 || n > length - at) return false;
        for (u32 i = 1; i < n; ++i)
            if ((p[at + i] & 0xC0) != 0x80) return false;
        at += n;
    }
    return true;
}

} // namespace tarrowen::utf8
