#pragma once

#include "foundation/collection/array.h"
#include "foundation/types.h"

struct lua_State;

namespace tarrowen {

class Allocator;
struct LuaStack;

// Script values packed bit by bit into leaderboard entry details, described by a template of
// element kinds. Fields fill each byte from its most significant bit down; this is not the
// network bit stream's order, hence the namespace.
namespace data_packer {

enum DataKind : u32 {
    KIND_BOOL = 0,
    KIND_NUMBER = 1, // 32-bit float
    KIND_INT = 2,    // param: width 1..32
    KIND_UINT = 3,   // param: width 1..32
    KIND_STRING = 4, // param: field bytes (characters + 1)
};

enum : u32 { MAX_TEMPLATES = 64, DETAILS_BYTES = 256 };

struct DataTemplate {
    u32 kind;
    u32 param;
};

// The process-wide pair a registration fills; main thread only, one registration at a time.
extern DataTemplate templates[MAX_TEMPLATES];
extern u8 details[DETAILS_BYTES];

struct BitWriter {
    Array<u8> bytes;
    u32 bits;

    explicit BitWriter(Allocator &a) : bytes(a), bits(0) {}
    // The low `width` bits of value (width 1..32).
    void write(u32 value, u32 width);
};

// Bits past the end read as 0: a template may describe more than the details hold.
struct BitReader {
    const u8 *p;
    u32 remaining;

    u32 read(u32 width);
};

// Template elements of the table at `index` into `out` (at most 64); raises script errors.
u32 parse_data_templates(DataTemplate *out, LuaStack &stack, int index);
// Packs the data table at argument 4 by the first `count` of `templates` into `details` (zeroed by
// the caller); the bytes used.
u32 pack_data(Allocator &allocator, u32 count, LuaStack &stack);
// Pushes the sequence read from `size` bytes of details (at most 256 are looked at).
void unpack_data(Allocator &allocator, const u8 *bytes, u32 size, const DataTemplate *tmpl, u32 count,
                 LuaStack &stack);

// `Leaderboard.INT(n)`, `UINT(n)` and `STRING(n)`: the template element userdata.
int script_int(lua_State *L);
int script_uint(lua_State *L);
int script_string(lua_State *L);

} // namespace data_packer
} // namespace tarrowen
