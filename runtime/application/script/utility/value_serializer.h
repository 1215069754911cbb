#pragma once

#include "foundation/types.h"

struct lua_State;

namespace tarrowen {

class Allocator;
struct LuaStack;
struct OutputArchive;

// Lua values as a compact binary stream: tables, booleans, numbers, strings, Vector3 and
// Matrix4x4 temporaries and their boxes. Every value starts 4-aligned from the stream's start with
// a u32 kind; tables hold (value, key) pairs closed by the end marker; doubles are 8-aligned.
// Saves and cloud data keep such streams, so reading trusts nothing in them.
namespace value_serializer {

enum Kind : u32 {
    KIND_TABLE = 0,
    KIND_TABLE_END = 1,
    KIND_FLOAT = 2, // read only
    KIND_STRING = 3,
    KIND_BOOL = 4,
    KIND_VECTOR3 = 5,
    KIND_VECTOR3_BOX = 6,
    KIND_MATRIX4X4 = 7,
    KIND_MATRIX4X4_BOX = 8,
    KIND_DOUBLE = 9,
};

// The blob around a stream: {u32 data size, u32 type, u32 version, u32 reserved} and the stream.
enum : u32 { HEADER_SIZE = 16, BLOB_TYPE = 0, BLOB_VERSION = 1 };

// Tables deeper than this are refused both ways: the walk is recursive, and a table that holds
// itself would never end.
enum : u32 { MAX_TABLE_DEPTH = 100 };

// The blob of the value on top of the stack, allocated from `allocator` (alignment 16); the caller
// frees it. `length` receives data size + 16.
void *serialize(LuaStack &stack, Allocator &allocator, u32 &length);

// Reads the `size` bytes of a stream as one value and pushes it; false, and nothing pushed, for a
// stream the reader refuses (ends early, an unknown kind, too deep tables). Bytes after the value
// are ignored.
bool unserialize_checked(LuaStack &stack, const u8 *stream, u32 size);

} // namespace value_serializer

namespace value_serializer_internal {

// Writes the value on top of the stack, which stays there. Values of other kinds raise a Lua error.
void serialize_any_internal(lua_State *L, OutputArchive &archive);

// Reads one value from the stream at `cursor` (its start: alignment counts from there) and pushes
// it; moves the cursor past it and lowers `remaining` by what it read. Data that ends early, an
// unknown kind and too deep tables raise Lua errors.
void unserialize_any_internal(const u8 *&cursor, u32 &remaining, LuaStack &stack);

} // namespace value_serializer_internal
} // namespace tarrowen
