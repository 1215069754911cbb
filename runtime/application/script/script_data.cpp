/*
 * Keeps script values in a byte store as linked chains of entries, addressed by a path of keys
 * taken from the Lua stack. Tables are entries whose data is the head of another chain, so a path
 * is resolved by stepping from chain to chain, starting at the root at offset 0. Numbers, strings
 * and math values are stored as bytes, while tables, functions and full userdata stay in the Lua
 * registry with a Reference in the store. Each such reference must be released before its entry is
 * overwritten or removed, and the remaining ones before the store is freed.
 */
#include "application/script/script_data.h"

#include "application/script/lua_environment.h"
#include "application/script/script_temp_tag.h"
#include "foundation/utility/id_string.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen::script_data {

namespace {

enum : u32 { NONE = DynamicDataStore::NONE, HEADER = DynamicDataStore::HEADER_SIZE };
// Byte offsets of the header words within an entry; the entry's data begins HEADER bytes after its
// start. KEY and NEXT are also the two words that remove_entry reuses for a free block.
enum : u32 { KEY = 0, NEXT = 4, TYPE = 8, SIZE = 12 };

// Entries are named by byte offset and accessed through memcpy, so the bytes need no particular
// alignment.
u32 word(DynamicData &store, u32 offset) {
    u32 v;
    memcpy(&v, store.data().data() + offset, 4);
    return v;
}

void set_word(DynamicData &store, u32 offset, u32 v) {
    memcpy(store.data().data() + offset, &v, 4);
}

// The link that points at the key's entry in the chain of `node` (the node itself, or the previous
// entry's next field); its word is NONE when the key has no entry.
u32 find_link(DynamicData &store, u32 node, u32 key) {
    // For a chain A, B, looking for B's key returns A + NEXT, and looking for A's key returns the
    // node itself. A caller can thus unlink either entry by writing one word, without a special
    // case for the first.
    u32 link = node;
    for (u32 entry = word(store, link); entry != NONE && word(store, entry + KEY) != key;
         entry = word(store, link))
        link = entry + NEXT;
    return link;
}

// Returns the entry's offset, or NONE when the key is absent. The data starts HEADER bytes further
// on.
u32 find_entry(DynamicData &store, u32 node, u32 key) {
    return word(store, find_link(store, node, key));
}

// Testing the Lua type first keeps the string "5" apart from the number 5: the string is hashed,
// the number becomes the key itself. A negative number wraps, so -1 is the key 0xFFFFFFFF.
u32 key_at(LuaStack &stack, int i) {
    lua_State *L = stack.L;
    const int slot = stack.slot(i);
    switch (lua_type(L, slot)) {
    case LUA_TSTRING: {
        size_t length;
        const char *text = lua_tolstring(L, slot, &length);
        return IdString32(text, u32(length)).id();
    }
    case LUA_TNUMBER:
        return u32(luaL_checkinteger(L, slot));
    default:
        luaL_error(L, "Data index not string or int");
        return 0;
    }
}

// Frees the registry slot through the state saved in the reference, so no calling Lua state is
// needed.
void release(const Reference &r) {
    luaL_unref(r.state, LUA_REGISTRYINDEX, r.reference);
}

// An entry about to be replaced or removed gives up the references it holds, those of a table's
// entries included: nothing reaches them afterwards.
void release_entry(DynamicData &store, u32 entry) {
    const u32 type = word(store, entry + TYPE);
    if (type == TYPE_REFERENCE) {
        Reference r;
        memcpy(&r, store.data().data() + entry + HEADER, sizeof r);
        release(r);
    } else if (type == TYPE_TABLE) {
        // Collects the references below the table first and then copies each out of the store's
        // bytes. The store is left unchanged, so the caller still has to replace or remove the
        // entry.
        Array<void *> references(store.data().allocator());
        store.collect_by_type(entry + HEADER, TYPE_REFERENCE, references);
        for (void *p : references) {
            Reference r;
            memcpy(&r, p, sizeof r);
            release(r);
        }
    }
}

// Unlinks the entry and makes it the first free block.
void remove_entry(DynamicData &store, u32 link) {
    // The order matters, because the free block's two words overwrite KEY and NEXT. NEXT must be
    // read into the link first; SIZE lies beyond both and can still be read. An entry with 4 data
    // bytes becomes a free block of HEADER + 4 bytes.
    const u32 entry = word(store, link);
    set_word(store, link, word(store, entry + NEXT));
    set_word(store, entry, word(store, entry + SIZE) + HEADER);
    set_word(store, entry + 4, store.free_head);
    store.free_head = entry;
}

// The value to store, read and checked before the store changes.
struct Value {
    u32 type;
    u32 size;
    const char *text; // strings: the Lua string's own bytes
    union {
        u32 word;
        float number;
        void *pointer;
        Vector2 vector2;
        Vector3 vector3;
        Vector4 vector4;
        Matrix4x4 matrix;
        Reference reference;
    } inline_data;
    bool remove;
};

// Raises on a type that cannot be stored, before set_data has touched the store. A nil sets remove
// and leaves the type and size at zero.
Value read_value(LuaStack &stack, int i) {
    lua_State *L = stack.L;
    const int slot = stack.slot(i);
    Value v{};
    switch (lua_type(L, slot)) {
    case LUA_TNIL:
        v.remove = true;
        return v;
    case LUA_TBOOLEAN:
        v.type = TYPE_BOOL;
        v.size = 4;
        v.inline_data.word = lua_toboolean(L, slot) ? 1 : 0;
        return v;
    case LUA_TNUMBER:
        v.type = TYPE_NUMBER;
        v.size = 4;
        v.inline_data.number = stack.get_float(i);
        return v;
    case LUA_TSTRING:
        v.type = TYPE_STRING;
        v.text = lua_tostring(L, slot);
        // The size counts the terminator, so "abc" takes 4 bytes. The text ends at its first zero
        // byte.
        v.size = u32(strlen(v.text)) + 1;
        return v;
    case LUA_TLIGHTUSERDATA: {
        void *p = lua_touserdata(L, slot);
        // A unit handle carries its reference in the bits of the pointer itself, so it is
        // recognised by the pointer value and reduced to a 4-byte reference.
        if (LuaUnitHandle::is_handle(p)) {
            v.type = TYPE_UNIT;
            v.size = 4;
            v.inline_data.word = LuaUnitHandle{uintptr_t(p)}.reference();
        } else if (has_temp_tag(L, slot, LUA_TEMP_VECTOR2)) {
            v.type = TYPE_VECTOR2;
            v.size = sizeof(Vector2);
            memcpy(&v.inline_data.vector2, static_cast<LuaTempValue *>(p)->components(), sizeof(Vector2));
        } else if (has_temp_tag(L, slot, LUA_TEMP_VECTOR3)) {
            v.type = TYPE_VECTOR3;
            v.size = sizeof(Vector3);
            v.inline_data.vector3 = *stack.get_vector3(i);
        } else if (has_temp_tag(L, slot, LUA_TEMP_VECTOR4)) {
            v.type = TYPE_VECTOR4;
            v.size = sizeof(Vector4);
            memcpy(&v.inline_data.vector4, stack.get_quaternion(i), sizeof(Vector4));
        } else if (has_temp_tag(L, slot, LUA_TEMP_MATRIX4X4)) {
            v.type = TYPE_MATRIX4X4;
            v.size = sizeof(Matrix4x4);
            v.inline_data.matrix = *stack.get_matrix4x4(i);
        } else {
            v.type = TYPE_LIGHT_USERDATA;
            v.size = sizeof(void *);
            v.inline_data.pointer = p;
        }
        return v;
    }
    case LUA_TFUNCTION:
    case LUA_TTABLE:
    case LUA_TUSERDATA:
        // The registry reference is not taken here but in set_data, after the keys have been
        // checked. A bad key then raises without leaving a reference that nobody would release.
        v.type = TYPE_REFERENCE;
        v.size = sizeof(Reference);
        return v;
    default:
        luaL_error(L, "Unknown set_data data type");
        return v;
    }
}

// References live in the registry, which all coroutines of a state share. The main state is kept
// rather than the calling one: a coroutine may be gone when the reference is released.
lua_State *owning_state(lua_State *L) {
    return LuaEnvironment::from_state(L)->L;
}

} // namespace

bool find_key_path(DynamicData &store, LuaStack &stack, u32 key_count, u32 &table, u32 &key, bool create) {
    // A dry run over the keys: key_at raises on a bad one, so an error in the third key cannot
    // leave tables made for the first two.
    for (u32 i = 1; i <= key_count; ++i)
        key_at(stack, int(i));
    u32 node = 0;
    // Stops one short of the last key. For the path "a", "b", "c" it steps through tables a and b
    // and leaves c as the key; a single key leaves the root as the table.
    for (u32 i = 1; i < key_count; ++i) {
        const u32 k = key_at(stack, int(i));
        const u32 entry = find_entry(store, node, k);
        if (entry != NONE && word(store, entry + TYPE) == TYPE_TABLE)
            node = entry + HEADER;
        else if (!create)
            return false;
        else
            node = create_table(store, node, k);
    }
    table = node;
    key = key_count > 0 ? key_at(stack, int(key_count)) : 0;
    return true;
}

u32 create_table(DynamicData &store, u32 table, u32 key) {
    const u32 entry = find_entry(store, table, key);
    // The old value's references have to go before set_value replaces the entry that records them.
    if (entry != NONE) release_entry(store, entry);
    // A new table is a single word holding NONE, an empty chain. The entry is looked up again
    // after set_value to learn where it lies.
    const u32 empty = NONE;
    store.set_value(table, key, TYPE_TABLE, 4, &empty);
    return find_entry(store, table, key) + HEADER;
}

int set_data(DynamicData &store, LuaStack &stack) {
    lua_State *L = stack.L;
    const int count = lua_gettop(L) - int(stack.base);
    if (count < 1) luaL_error(L, "Unknown set_data data type");
    // The value is the last argument and is read before the path is resolved, since resolving may
    // create tables. With a value and no path, the entry is key 0 at the root.
    Value value = read_value(stack, count);

    u32 table, key;
    find_key_path(store, stack, u32(count - 1), table, key, true);
    const u32 link = find_link(store, table, key);
    if (word(store, link) != NONE) {
        // Releasing first is fine even when the new value is the same Lua object as the old one:
        // it is still on the Lua stack, so it cannot be collected.
        release_entry(store, word(store, link));
        if (value.remove) remove_entry(store, link);
    }
    if (value.remove) return 0;

    if (value.type == TYPE_REFERENCE) {
        // luaL_ref pops what it stores, so it is given a copy and the argument stays in place.
        lua_pushvalue(L, stack.slot(count));
        value.inline_data.reference = {owning_state(L), luaL_ref(L, LUA_REGISTRYINDEX), 0};
    }
    // The union's members all start at the same address, so one pointer serves each inline type
    // and size selects how many bytes count.
    store.set_value(table, key, value.type, value.size,
                    value.type == TYPE_STRING ? static_cast<const void *>(value.text) : &value.inline_data);
    return 0;
}

int has_data(DynamicData &store, LuaStack &stack) {
    const int count = lua_gettop(stack.L) - int(stack.base);
    u32 table, key;
    // The order of the tests matters: table and key have values only once find_key_path has
    // returned true. A path that ends at a table also counts as present.
    lua_pushboolean(stack.L, count > 0 && find_key_path(store, stack, u32(count), table, key, false) &&
                                 find_entry(store, table, key) != NONE);
    return 1;
}

int get_data(DynamicData &store, LuaStack &stack) {
    lua_State *L = stack.L;
    const int count = lua_gettop(L) - int(stack.base);
    u32 table, key;
    const u32 entry = find_key_path(store, stack, u32(count > 0 ? count : 0), table, key, false)
                          ? find_entry(store, table, key)
                          : NONE;
    if (entry == NONE) {
        lua_pushnil(L);
        return 1;
    }
    const u8 *data = store.data().data() + entry + HEADER;
    const u32 size = word(store, entry + SIZE);
    switch (word(store, entry + TYPE)) {
    case TYPE_BOOL:
        lua_pushboolean(L, word(store, entry + HEADER) != 0);
        break;
    case TYPE_NUMBER: {
        float f;
        memcpy(&f, data, 4);
        lua_pushnumber(L, f);
        break;
    }
    case TYPE_STRING: {
        const char *text = reinterpret_cast<const char *>(data);
        // Leaves out the terminator counted in size, so the 4 bytes of "abc" push 3 characters;
        // size also bounds the search for it.
        lua_pushlstring(L, text, strnlen(text, size));
        break;
    }
    case TYPE_VECTOR2: {
        Vector2 v;
        memcpy(&v, data, sizeof v);
        stack.push_vector2(v);
        break;
    }
    case TYPE_VECTOR3: {
        Vector3 v;
        memcpy(&v, data, sizeof v);
        stack.push_vector3(v);
        break;
    }
    case TYPE_VECTOR4: {
        Vector4 v;
        memcpy(&v, data, sizeof v);
        stack.push_vector4(v);
        break;
    }
    case TYPE_MATRIX4X4: {
        Matrix4x4 m;
        memcpy(&m, data, sizeof m);
        stack.push_matrix4x4(m);
        break;
    }
    case TYPE_UNIT:
        lua_pushlightuserdata(L, LuaUnitHandle::from_reference(word(store, entry + HEADER)).pointer());
        break;
    case TYPE_LIGHT_USERDATA: {
        void *p;
        memcpy(&p, data, sizeof p);
        lua_pushlightuserdata(L, p);
        break;
    }
    case TYPE_REFERENCE: {
        Reference r;
        memcpy(&r, data, sizeof r);
        // A reference is just a slot number in one registry, and the same number in another
        // state's registry may name something else. Comparing main states lets coroutines of the
        // same environment read it.
        if (r.state != owning_state(L))
            luaL_error(L, "Attempting get_data with reference from another lua state");
        lua_rawgeti(L, LUA_REGISTRYINDEX, r.reference);
        break;
    }
    case TYPE_TABLE:
        luaL_error(L, "Cannot access a whole table with get_data(), access the individual fields instead.");
        break;
    default:
        luaL_error(L, "Unknown get_data data type");
    }
    return 1;
}

int table_size(DynamicData &store, LuaStack &stack) {
    lua_State *L = stack.L;
    const int count = lua_gettop(L) - int(stack.base);
    u32 table, key;
    if (!find_key_path(store, stack, u32(count > 0 ? count : 0), table, key, false)) {
        lua_pushnil(L);
        return 1;
    }
    const u32 entry = find_entry(store, table, key);
    // A missing last key raises here, as does a value that is not a table; nil is the answer for a
    // missing table earlier in the path.
    if (entry == NONE || word(store, entry + TYPE) != TYPE_TABLE)
        luaL_error(L, "Stack in DynamicData points to not a table.");
    lua_pushinteger(L, lua_Integer(word(store, entry + SIZE)));
    return 1;
}

// Looks at the root alone and takes a ready-made key, so it needs no Lua stack. A null result can
// also mean that a null pointer was stored.
void *light_userdata(DynamicData &store, u32 key) {
    const u32 entry = find_entry(store, 0, key);
    if (entry == NONE || word(store, entry + TYPE) != TYPE_LIGHT_USERDATA) return nullptr;
    void *p;
    memcpy(&p, store.data().data() + entry + HEADER, sizeof p);
    return p;
}

// The references stay recorded in the store afterwards, so a second call would release the same
// registry slots again. The Lua states they name must still be open.
void release_references(DynamicData &store) {
    Array<void *> references(store.data().allocator());
    store.collect_by_type(0, TYPE_REFERENCE, references);
    for (void *p : references) {
        Reference r;
        memcpy(&r, p, sizeof r);
        release(r);
    }
}

} // namespace tarrowen::script_data
