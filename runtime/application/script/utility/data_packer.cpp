/*
 * Turns a Lua table of values into tightly packed bytes and back, guided by a list of element
 * kinds. Scripts make elements with the three script functions or give plain 0 and 1, and
 * parse_data_templates turns them into DataTemplate records. pack_data reads the shared
 * `templates` and fills the shared `details`, so the templates must be in place before it runs.
 * unpack_data takes its bytes and template as arguments and uses neither array. The bytes carry no
 * kinds or widths, so both directions must agree on bit order and field size.
 */
#include "application/script/utility/data_packer.h"

#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "foundation/utility/error_handler.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen::data_packer {

DataTemplate templates[MAX_TEMPLATES];
u8 details[DETAILS_BYTES];

namespace {

const char *const SOURCE = "runtime/application/script/utility/data_packer.cpp";
// Registry names of the metatables that mark template elements. A userdata made under another name
// is refused by parse_data_templates.
const char *const ELEMENT_MODULES[] = {"INT", "UINT", "STRING"};

u32 low_bits(u32 value, u32 n) {
    // Shifting a 32-bit value by 32 is undefined, so the full width is handled apart.
    return n >= 32 ? value : value & ((1u << n) - 1);
}

[[noreturn]] void unknown_kind(int line, const char *function) {
    error_handler::assertion_failed("false", SOURCE, line, function, "Unknown type specified");
}

// A script number as an integer, clamped so that no out-of-range conversion happens.
i64 script_integer(lua_State *L, int i) {
    const double d = lua_tonumber(L, i);
    // NaN is the one value unequal to itself. It becomes 0, which the width checks then refuse.
    if (!(d == d)) return 0;
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return i64(d);
}

int make_element(lua_State *L, const char *module, u32 kind, u32 param) {
    // The two words have the layout of DataTemplate, because parse_data_templates copies them out
    // whole.
    u32 *element = static_cast<u32 *>(lua_newuserdata(L, 2 * sizeof(u32)));
    element[0] = kind;
    element[1] = param;
    LuaEnvironment::from_state(L)->get_or_create_module(module);
    lua_setmetatable(L, -2);
    return 1;
}

int width_element(lua_State *L, const char *module, u32 kind) {
    // The check raises for a non-number before the conversion, which drops the fraction: 8.9 gives
    // width 8, and 0.5 gives 0 and is refused.
    const i64 n = (luaL_checknumber(L, 1), script_integer(L, 1));
    if (n > 32) return luaL_error(L, "%s cannot be larger than 32 bits", module);
    if (n < 1) return luaL_error(L, "%s cannot be smaller than 1 bit", module);
    return make_element(L, module, kind, u32(n));
}

} // namespace

// Low bits of the value go out first, each piece placed at the highest free bits of its byte. The
// 12-bit value 0xABC written to an empty writer gives the bytes BC A0.
void BitWriter::write(u32 value, u32 width) {
    while (width) {
        const u32 free = 8 - (bits & 7);
        // A new byte must start at 0 because the pieces are ORed into it.
        if (free == 8) bytes.push_back(0);
        const u32 take = width < free ? width : free;
        bytes.back() = u8(bytes.back() | (low_bits(value, take) << (free - take)));
        value = take >= 32 ? 0 : value >> take;
        width -= take;
        bits += take;
    }
}

u32 BitReader::read(u32 width) {
    u32 result = 0;
    u32 done = 0;
    while (done < width && remaining) {
        // Unread bits in the current byte, 1 to 8. This holds because `remaining` starts as a
        // multiple of 8: with 13 bits left, 5 belong to this byte.
        const u32 available = ((remaining - 1) & 7) + 1;
        const u32 take = width - done < available ? width - done : available;
        // Mirrors BitWriter::write: BC A0 read with width 12 gives 0xBC first, then 0xA shifted up
        // by 8, so 0xABC.
        result |= low_bits(u32(*p) >> (available - take), take) << done;
        done += take;
        remaining -= take;
        if (take == available) ++p;
    }
    return result;
}

u32 parse_data_templates(DataTemplate *out, LuaStack &stack, int index) {
    lua_State *L = stack.L;
    // A negative index is made absolute, since the keys and values pushed by the loop would shift
    // what it refers to.
    const int table = index >= 0 ? stack.slot(index) : lua_gettop(L) + index + 1;
    luaL_checktype(L, table, LUA_TTABLE);
    u32 count = 0;
    lua_pushnil(L);
    while (lua_next(L, table)) {
        // Tested before the element is stored, so out[count] stays inside the array. Elements are
        // taken in lua_next order and their keys are not looked at.
        if (count == MAX_TEMPLATES)
            luaL_error(L, "Too many template types specified. Max is %d.", MAX_TEMPLATES);
        bool known = false;
        // lua_getmetatable pushes nothing when there is no metatable, so only the branch it lets
        // in has one to pop.
        if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) == 2 * sizeof(u32) &&
            lua_getmetatable(L, -1)) {
            for (const char *module : ELEMENT_MODULES) {
                lua_getfield(L, LUA_REGISTRYINDEX, module);
                const bool same = lua_rawequal(L, -1, -2);
                lua_pop(L, 1);
                if (same) {
                    memcpy(&out[count], lua_touserdata(L, -2), sizeof(DataTemplate));
                    known = true;
                    break;
                }
            }
            lua_pop(L, 1);
        } else if (lua_type(L, -1) == LUA_TNUMBER && (lua_tonumber(L, -1) == 0 || lua_tonumber(L, -1) == 1)) {
            // BOOL and NUMBER take no width, so scripts give them as the plain numbers 0 and 1.
            out[count] = {lua_tonumber(L, -1) == 0 ? KIND_BOOL : KIND_NUMBER, 0};
            known = true;
        }
        // Left unset such an element would reach the packer's fatal error from script data.
        if (!known)
            luaL_error(L, "Template element %d is none of BOOL, NUMBER, INT, UINT and STRING.",
                       int(count + 1));
        ++count;
        lua_pop(L, 1);
    }
    return count;
}

u32 pack_data(Allocator &allocator, u32 count, LuaStack &stack) {
    lua_State *L = stack.L;
    const int data = stack.slot(4);
    luaL_checktype(L, data, LUA_TTABLE);
    // Script errors leave the C frame without running destructors: each value is checked before
    // the writer holds memory, and the writer is freed before the byte limit is raised.
    static const struct {
        // Indexed by DataKind, so the entries must stay in the enum's order.
        int type;
        const char *what;
    } expected[] = {{LUA_TBOOLEAN, "bool at index %d but data at that index is not a bool."},
                    {LUA_TNUMBER, "number at index %d but data at that index is not a number."},
                    {LUA_TNUMBER, "integer at index %d but data at that index is not a number."},
                    {LUA_TNUMBER, "unsigned integer at index %d but data at that index is not a number."},
                    {LUA_TSTRING, "string at index %d but data at that index is not a string."}};
    for (u32 i = 0; i < count; ++i) {
        const u32 kind = templates[i].kind;
        if (kind > KIND_STRING) unknown_kind(__LINE__, "tarrowen::pack_data");
        lua_rawgeti(L, data, int(i + 1));
        if (lua_type(L, -1) != expected[kind].type) {
            char format[128];
            // Formatting happens twice: this call inserts the text with its %d intact, and
            // luaL_error fills in the index.
            snprintf(format, sizeof format, "Template specified %s", expected[kind].what);
            luaL_error(L, format, int(i + 1));
        }
        // The result is dropped. The call stands here so that an error it raises comes before the
        // writer exists.
        if (kind == KIND_NUMBER) stack.get_float(-1);
        lua_pop(L, 1);
    }
    // The length follows from the template alone, so the limit is checked before anything is written.
    u64 bits = 0;
    for (u32 i = 0; i < count; ++i) {
        const DataTemplate &t = templates[i];
        // A BOOL, an INT(7) and a STRING(3) take 1 + 7 + 32 = 40 bits, so 5 bytes. A last partial
        // byte counts as a whole one.
        bits += t.kind == KIND_BOOL     ? 1
                : t.kind == KIND_NUMBER ? 32
                : t.kind == KIND_STRING ? u64(t.param) * 8
                                        : t.param;
    }
    const u64 bytes = (bits + 7) / 8;
    if (bytes > DETAILS_BYTES)
        luaL_error(L, "Packed data takes %d bytes but the buffer is only %d bytes large.", int(bytes),
                   int(DETAILS_BYTES));
    BitWriter writer(allocator);
    for (u32 i = 0; i < count; ++i) {
        const DataTemplate &t = templates[i];
        // The raw read runs no metamethod, so the value still has the type checked in the first
        // pass.
        lua_rawgeti(L, data, int(i + 1));
        switch (t.kind) {
        case KIND_BOOL:
            writer.write(lua_toboolean(L, -1) ? 1 : 0, 1);
            break;
        case KIND_NUMBER: {
            const float f = float(lua_tonumber(L, -1));
            u32 pattern;
            memcpy(&pattern, &f, sizeof pattern);
            writer.write(pattern, 32);
            break;
        }
        case KIND_INT:
        case KIND_UINT:
            // Only the low param bits are kept, in two's complement: -3 in an INT(4) is written as
            // 1101, and 9 as 1001, which reads back as -7.
            writer.write(u32(u64(script_integer(L, -1))), t.param);
            break;
        default: {
            size_t length = 0;
            const char *text = lua_tolstring(L, -1, &length);
            // The field has a fixed size: a short text is filled up with zero bytes and a long one
            // is cut at param bytes.
            for (u32 b = 0; b < t.param; ++b)
                writer.write(b < length ? u8(text[b]) : 0, 8);
            break;
        }
        }
        lua_pop(L, 1);
    }
    if (bytes) memcpy(details, writer.bytes.data(), bytes);
    return u32(bytes);
}

void unpack_data(Allocator &allocator, const u8 *bytes, u32 size, const DataTemplate *tmpl, u32 count,
                 LuaStack &stack) {
    lua_State *L = stack.L;
    // The size is limited before the multiplication, so the bit count is at most 2048 and cannot
    // overflow.
    BitReader reader{bytes, (size < DETAILS_BYTES ? size : DETAILS_BYTES) * 8};
    lua_createtable(L, int(count), 0);
    for (u32 i = 0; i < count; ++i) {
        const DataTemplate &t = tmpl[i];
        switch (t.kind) {
        case KIND_BOOL:
            lua_pushboolean(L, reader.read(1));
            break;
        case KIND_NUMBER: {
            const u32 pattern = reader.read(32);
            float f;
            memcpy(&f, &pattern, sizeof f);
            lua_pushnumber(L, f);
            break;
        }
        case KIND_INT: {
            // The template comes from the caller, and a width of 0 would make the shift by n - 1
            // undefined.
            const u32 n = t.param < 1 ? 1 : t.param > 32 ? 32 : t.param;
            u32 v = reader.read(n);
            // Sign extension: 1101 read with width 4 has its top bit set, so the upper 28 bits are
            // filled and give -3. At width 32 the sign bit is already in place.
            if (n < 32 && (v >> (n - 1)) & 1) v |= ~0u << n;
            lua_pushinteger(L, i32(v));
            break;
        }
        case KIND_UINT:
            // A double holds each u32 exactly, so values above the signed 32-bit range stay
            // positive.
            lua_pushnumber(L, double(reader.read(t.param > 32 ? 32 : t.param)));
            break;
        case KIND_STRING: {
            // The field ends with the details: nothing past them could be read anyway.
            const u32 field = t.param < DETAILS_BYTES ? t.param : DETAILS_BYTES;
            u8 *text = static_cast<u8 *>(allocator.allocate(field ? field : 1, 4).pointer);
            memset(text, 0, field ? field : 1);
            for (u32 b = 0; b < field; ++b)
                text[b] = u8(reader.read(8));
            for (u32 b = field; b < t.param && reader.remaining; ++b)
                reader.read(8);
            u32 length = 0;
            // The text ends at its first zero byte, or at the field's end when the field is full.
            while (length < field && text[length])
                ++length;
            // Lua makes its own copy of the bytes, so the buffer can be released right after.
            lua_pushlstring(L, reinterpret_cast<const char *>(text), length);
            allocator.deallocate(text);
            break;
        }
        default:
            unknown_kind(__LINE__, "tarrowen::unpack_data");
        }
        lua_rawseti(L, -2, int(i + 1));
    }
}

int script_int(lua_State *L) {
    return width_element(L, "INT", KIND_INT);
}
int script_uint(lua_State *L) {
    return width_element(L, "UINT", KIND_UINT);
}
int script_string(lua_State *L) {
    const i64 n = (luaL_checknumber(L, 1), script_integer(L, 1));
    // STRING(10) becomes a field of 11 bytes, the extra one for the terminating zero.
    if (n < 1) return luaL_error(L, "STRING cannot be smaller than 1 character");
    // Larger fields than the details can never pack; the bound keeps param + 1 in range.
    return make_element(L, "STRING", KIND_STRING, u32(n > 65536 ? 65536 : n) + 1);
}

} // namespace tarrowen::data_packer
