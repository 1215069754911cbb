/*
 * Writes a Lua value as a tagged binary stream and rebuilds it from one. Writer and Reader are
 * recursive mirrors of each other: a 32-bit kind, then the contents, with padding that both must
 * compute alike. serialize puts a header before the stream, while the reading functions take the
 * bare stream. Errors are raised as Lua errors, except that unserialize_checked turns those of the
 * reader into false.
 */
#include "application/script/utility/value_serializer.h"

#include "application/script/lua_environment.h"
#include "application/script/script_temp_tag.h"
#include "foundation/io/output_archive.h"
#include "foundation/utility/chunked_output_buffer.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen {

using namespace value_serializer;

namespace {

const char *const TOO_DEEP = "Serialized tables are nested deeper than %d levels";

// Full userdata of at least `size` bytes whose metatable is the registry entry `name`.
bool is_box(lua_State *L, int index, const char *name, size_t size) {
    // Larger userdata passes as well, but the writer copies only the first `size` bytes.
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) < size) return false;
    if (!lua_getmetatable(L, index)) return false;
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

void push_box(lua_State *L, const void *components, size_t size, const char *name) {
    memcpy(lua_newuserdata(L, size), components, size);
    // This is the registry entry that is_box compares with, so a box read from a stream can be
    // serialized again.
    luaL_getmetatable(L, name);
    lua_setmetatable(L, -2);
}

struct Writer {
    lua_State *L;
    OutputArchive &archive;

    void pad(u32 alignment) {
        static const u8 zeros[8] = {};
        // Bytes up to the next multiple of a power of two, at most 8 because of `zeros`: position
        // 13 with alignment 4 gives 3, and position 16 gives 0.
        const u32 n = u32(0 - archive.position()) & (alignment - 1);
        if (n) archive.write(zeros, n);
    }

    void kind(u32 k) { archive.write(k); }

    // `tables`: how many tables enclose the value.
    void value(u32 tables) {
        // A string before this value can end at any byte, so each value aligns its own kind.
        pad(4);
        // The value must be on top of the stack, and it is left there. An absolute index stays
        // right while the table loop pushes more.
        const int index = lua_gettop(L);
        switch (lua_type(L, index)) {
        case LUA_TTABLE:
            // The limit also ends the recursion for a table that contains itself.
            if (tables >= MAX_TABLE_DEPTH) luaL_error(L, TOO_DEEP, int(MAX_TABLE_DEPTH));
            luaL_checkstack(L, 3, "serializing a table");
            kind(KIND_TABLE);
            lua_pushnil(L);
            while (lua_next(L, index)) {
                // Each pair is stored value first, then key. {[1] = true} becomes the table kind,
                // the bool kind, 1, the double kind, the double 1.0 and the end marker, 28 bytes
                // in all.
                value(tables + 1);
                // A copy of the key is serialized because value() works on the stack top, while
                // lua_next needs the original key left in place.
                lua_pushvalue(L, -2);
                value(tables + 1);
                lua_pop(L, 2);
            }
            kind(KIND_TABLE_END);
            return;
        case LUA_TBOOLEAN:
            kind(KIND_BOOL);
            archive.write(u32(lua_toboolean(L, index) ? 1 : 0));
            return;
        case LUA_TNUMBER:
            kind(KIND_DOUBLE);
            // The padding comes after the kind, so it is the double itself that lies on a multiple
            // of 8.
            pad(8);
            archive.write(double(lua_tonumber(L, index)));
            return;
        case LUA_TSTRING: {
            size_t length;
            const char *text = lua_tolstring(L, index, &length);
            kind(KIND_STRING);
            archive.write(u32(length));
            archive.write(text, u32(length));
            return;
        }
        default:
            break;
        }
        LuaStack stack{L, 0, 0};
        // The plain and the boxed form have the same contents. The kind alone tells the reader
        // which of them to make again.
        if (has_temp_tag(L, index, LUA_TEMP_VECTOR3)) {
            const Vector3 v = *stack.get_vector3(index);
            kind(KIND_VECTOR3);
            archive.write(v);
        } else if (is_box(L, index, "Vector3Box", sizeof(Vector3))) {
            kind(KIND_VECTOR3_BOX);
            archive.write(lua_touserdata(L, index), sizeof(Vector3));
        } else if (has_temp_tag(L, index, LUA_TEMP_MATRIX4X4)) {
            const Matrix4x4 m = *stack.get_matrix4x4(index);
            kind(KIND_MATRIX4X4);
            archive.write(m);
        } else if (is_box(L, index, "Matrix4x4Box", sizeof(Matrix4x4))) {
            kind(KIND_MATRIX4X4_BOX);
            archive.write(lua_touserdata(L, index), sizeof(Matrix4x4));
        } else {
            luaL_error(L, "Unsupported type serialized. Table, number, string, bool, Vector3, Vector3Box, "
                          "Matrix4x4 and Matrix4x4Box is supported.");
        }
    }
};

struct Reader {
    LuaStack &stack;
    const u8 *start;
    const u8 *cursor;
    u32 remaining;

    void need(u32 n) {
        // Must run before the cursor moves: `remaining` is unsigned and would wrap around if more
        // were taken than is left.
        if (n > remaining) luaL_error(stack.L, "Bad serialized data");
    }
    void read(void *out, u32 n) {
        need(n);
        memcpy(out, cursor, n);
        cursor += n;
        remaining -= n;
    }
    u32 word() {
        u32 w;
        read(&w, 4);
        return w;
    }
    // Alignment counts from the stream's start, as the writer's does, wherever the bytes lie.
    void align(u32 alignment) {
        // At offset 13 an alignment of 4 skips 3 bytes. The skipped bytes are not looked at.
        const u32 n = u32(0 - u64(cursor - start)) & (alignment - 1);
        need(n);
        cursor += n;
        remaining -= n;
    }

    void value(u32 tables) {
        lua_State *L = stack.L;
        align(4);
        const u32 kind = word();
        switch (kind) {
        case KIND_TABLE:
            if (tables >= MAX_TABLE_DEPTH) luaL_error(L, TOO_DEEP, int(MAX_TABLE_DEPTH));
            luaL_checkstack(L, 3, "reading a table");
            lua_newtable(L);
            for (;;) {
                // The end marker follows a key directly, unaligned.
                u32 marker;
                need(4);
                // Only a look ahead: when it is no end marker the cursor stays put, and value()
                // aligns and reads the kind itself.
                memcpy(&marker, cursor, 4);
                if (marker == KIND_TABLE_END) break;
                value(tables + 1);
                value(tables + 1);
                // The stream gives the value before the key, but lua_rawset wants the value on
                // top, so the two are swapped.
                lua_insert(L, -2);
                lua_rawset(L, -3);
            }
            cursor += 4;
            remaining -= 4;
            return;
        // Writer stores numbers as doubles and does not produce this kind, but the reader accepts
        // it.
        case KIND_FLOAT: {
            float f;
            read(&f, 4);
            lua_pushnumber(L, f);
            return;
        }
        case KIND_DOUBLE: {
            align(8);
            double d;
            read(&d, 8);
            lua_pushnumber(L, d);
            return;
        }
        case KIND_STRING: {
            const u32 length = word();
            // The length comes from the stream, so it is checked against the bytes left before Lua
            // copies that many.
            need(length);
            lua_pushlstring(L, reinterpret_cast<const char *>(cursor), length);
            cursor += length;
            remaining -= length;
            return;
        }
        case KIND_BOOL:
            lua_pushboolean(L, word() != 0);
            return;
        case KIND_VECTOR3:
        case KIND_VECTOR3_BOX: {
            Vector3 v;
            // Copied into a local because the stream gives these components only 4-byte alignment
            // from its start.
            read(&v, sizeof v);
            if (kind == KIND_VECTOR3)
                stack.push_vector3(v);
            else
                push_box(L, &v, sizeof v, "Vector3Box");
            return;
        }
        case KIND_MATRIX4X4:
        case KIND_MATRIX4X4_BOX: {
            Matrix4x4 m;
            read(&m, sizeof m);
            if (kind == KIND_MATRIX4X4)
                stack.push_matrix4x4(m);
            else
                push_box(L, &m, sizeof m, "Matrix4x4Box");
            return;
        }
        default:
            luaL_error(L, "Unexpected datatype %d in stream", int(kind));
        }
    }
};

void write_u32(u8 *p, u32 v) {
    memcpy(p, &v, 4);
}

} // namespace

namespace value_serializer {

// The returned blob comes from `allocator` and is the caller's to free. `length` counts the
// header, while the size stored in the header does not.
void *serialize(LuaStack &stack, Allocator &allocator, u32 &length) {
    SharedPtr<ChunkedOutputBuffer> made = make_shared<ChunkedOutputBuffer>(allocator, allocator);
    ChunkedOutputBuffer &chunks = *made;
    // The archive takes over the shared pointer and keeps the buffer alive, so `chunks` stays
    // usable until the function returns.
    OutputArchive archive(static_cast<SharedPtr<ChunkedOutputBuffer> &&>(made));
    value_serializer_internal::serialize_any_internal(stack.L, archive);

    const u64 size = chunks.size();
    // Keeps size + HEADER_SIZE within 32 bits, so the casts below lose nothing.
    if (size > 0xFFFFFFFFu - HEADER_SIZE) luaL_error(stack.L, "Serialized data is too large");
    u8 *blob = static_cast<u8 *>(allocator.allocate(size + HEADER_SIZE, 16).pointer);
    write_u32(blob, u32(size));
    write_u32(blob + 4, BLOB_TYPE);
    write_u32(blob + 8, BLOB_VERSION);
    write_u32(blob + 12, 0);
    chunks.copy_to(blob + HEADER_SIZE);
    length = u32(size) + HEADER_SIZE;
    return blob;
}

namespace {

// Carries the arguments through lua_pcall by address. It can live in the caller's frame because
// the call ends before that frame does.
struct CheckedRead {
    const u8 *stream;
    u32 size;
};

// Inside a protected call: the reader's Lua errors end here, not in the caller's frame.
int read_protected(lua_State *L) {
    const auto *r = static_cast<const CheckedRead *>(lua_touserdata(L, 1));
    // Clears the argument so that the value read is the only result. `r` stays valid, as a light
    // userdata is just a pointer.
    lua_settop(L, 0);
    LuaStack stack{L, 0, 0};
    Reader reader{stack, r->stream, r->stream, r->size};
    reader.value(0);
    return 1;
}

} // namespace

// On success the value is left on the stack. On failure the error message is popped and the stack
// is as it was before.
bool unserialize_checked(LuaStack &stack, const u8 *stream, u32 size) {
    lua_State *L = stack.L;
    CheckedRead r{stream, size};
    luaL_checkstack(L, 2, "reading a value");
    lua_pushcfunction(L, read_protected);
    lua_pushlightuserdata(L, &r);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

} // namespace value_serializer

namespace value_serializer_internal {

void serialize_any_internal(lua_State *L, OutputArchive &archive) {
    Writer{L, archive}.value(0);
}

void unserialize_any_internal(const u8 *&cursor, u32 &remaining, LuaStack &stack) {
    // Alignment counts from the cursor as it is on entry. The reader works on copies, so an error
    // leaves the caller's cursor and count unchanged.
    Reader reader{stack, cursor, cursor, remaining};
    reader.value(0);
    cursor = reader.cursor;
    remaining = reader.remaining;
}

} // namespace value_serializer_internal
} // namespace tarrowen
