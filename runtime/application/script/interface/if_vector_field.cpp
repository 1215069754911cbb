/*
 * Gives scripts entries in a `VectorField` and samples of it. `add` and `change` both go through
 * `read_entry`, which copies the loaded resource's block into scratch memory and patches the
 * script's parameters into that copy, so the shared resource data stays as it was. `add` returns
 * an id that `change` and `remove` take later; both look it up again with `find`, since the
 * field's array is addressed by index. `evaluate` samples one point or a table of points in a
 * single call to the field.
 */
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "engine/physics/vector_field.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"

#include <lua.hpp>

// The `VectorField` module: entries made from loaded `vector_field` resources with the script's
// parameters, and the field's value at points.
namespace tarrowen {

namespace vector_field_script {

namespace {

const IdString64 VECTOR_FIELD_TYPE("vector_field");
// Bytes before the code in a block. The words at offsets 8 and 12 hold the code size and the
// number of parameter records; the 8-byte records follow the code.
const u32 BLOCK_HEADER = 16;

VectorField *field_of(LuaStack &s) {
    return static_cast<VectorField *>(s.get_script_object(1, "VectorField"));
}

// Copying the bytes reads a word at any alignment and breaks no aliasing rule.
u32 read_word(const u8 *p) {
    u32 w;
    memcpy(&w, p, 4);
    return w;
}

// Four lanes from a script value; false leaves the parameter as the resource has it.
bool read_lanes(LuaStack &s, int i, float lanes[4]) {
    if (s.is_vector3(i)) {
        const Vector3 v = *s.get_vector3(i);
        lanes[0] = v.x, lanes[1] = v.y, lanes[2] = v.z, lanes[3] = 0.0f;
        return true;
    }
    // The strict type test keeps numeric strings out; a plain number fills all four lanes.
    if (lua_type(s.L, i) == LUA_TNUMBER) {
        lanes[0] = lanes[1] = lanes[2] = lanes[3] = s.get_float(i);
        return true;
    }
    if (s.is_vector4(i)) { // quaternions too
        const Vector4 v = *s.get_vector4(i);
        lanes[0] = v.x, lanes[1] = v.y, lanes[2] = v.z, lanes[3] = v.w;
        return true;
    }
    return false;
}

// Writes the value into every parameter of the name; records past the code are left to the
// field's own checks.
void set_parameter(u8 *block, u32 size, u32 name, const float lanes[4]) {
    const u32 code_size = read_word(block + 8), count = read_word(block + 12);
    for (u32 k = 0; k < count; ++k) {
        // Sums are made in 64 bits so that large sizes cannot wrap. With a code size of 64, record
        // 0 starts at 16 + 64 = 80 and record 1 at 88.
        const u64 record = u64(BLOCK_HEADER) + code_size + u64(k) * 8;
        // Records lie at rising offsets, so once one passes the end the later ones do too.
        if (record + 8 > size) return;
        // The walk goes on after a match, because one name may have several records.
        if (read_word(block + record) != name) continue;
        const u32 offset = read_word(block + record + 4);
        // The offset counts from the start of the code and all 16 bytes must fit in it: with a
        // code size of 64, offset 48 is written and 52 is skipped.
        if (u64(offset) + 16 > code_size) continue;
        memcpy(block + BLOCK_HEADER + offset, lanes, 16);
    }
}

// A number sets all three axes; a missing key or another type leaves the corner as the caller
// filled it.
void read_corner(LuaStack &s, int table, const char *key, float corner[3]) {
    lua_getfield(s.L, table, key);
    if (s.is_vector3(-1)) {
        const Vector3 v = *s.get_vector3(lua_gettop(s.L));
        corner[0] = v.x, corner[1] = v.y, corner[2] = v.z;
    } else if (lua_type(s.L, -1) == LUA_TNUMBER) {
        corner[0] = corner[1] = corner[2] = s.get_float(lua_gettop(s.L));
    }
    lua_pop(s.L, 1);
}

// The entry's block (a scratch copy with the parameters set) and settings; every check is made
// here, before the field changes.
VectorFieldEffectDesc read_entry(LuaStack &s, int name_arg, TempAllocator &scratch) {
    lua_State *L = s.L;
    const char *name = luaL_checkstring(L, name_arg);
    const IdString64 id(name);
    ResourceManager &resources = *LuaEnvironment::from_state(L)->resource_manager;
    if (!resources.can_get(VECTOR_FIELD_TYPE, id))
        luaL_error(L, "Vector field not loaded %s", id.to_string());
    const u8 *data = static_cast<const u8 *>(resources.get_void_ptr(VECTOR_FIELD_TYPE, id));
    // Header, code and records together: a code size of 64 with 2 records gives 16 + 64 + 16 = 96
    // bytes.
    const u32 size = u32(u64(BLOCK_HEADER) + read_word(data + 8) + u64(read_word(data + 12)) * 8);
    u8 *copy = static_cast<u8 *>(scratch.allocate(size, 16).pointer);
    memcpy(copy, data, size);

    // Both tables are optional and follow the name: arguments 3 and 4 for `add`, 4 and 5 for
    // `change`.
    const int parameters = name_arg + 1, settings = name_arg + 2;
    if (lua_type(L, parameters) == LUA_TTABLE) {
        lua_pushnil(L);
        while (lua_next(L, parameters)) {
            // A copy of the key: the string check turns a number into text, which would stop the walk.
            lua_pushvalue(L, -2);
            const IdString32 key(luaL_checkstring(L, lua_gettop(L)));
            lua_pop(L, 1);
            float lanes[4];
            // Parameters are matched by the 32-bit hash of the key. A name that no record carries
            // changes nothing.
            if (read_lanes(s, lua_gettop(L), lanes)) set_parameter(copy, size, key.id(), lanes);
            // Drops the value and leaves the key, which `lua_next` needs for its next step.
            lua_pop(L, 1);
        }
    }
    // Without settings the bounds and the duration stay at 1e37, in effect unlimited.
    VectorFieldEffectDesc desc = {copy, size, {-1e37f, -1e37f, -1e37f}, {1e37f, 1e37f, 1e37f}, 1e37f};
    if (lua_type(L, settings) == LUA_TTABLE) {
        read_corner(s, settings, "min", desc.min);
        read_corner(s, settings, "max", desc.max);
        lua_getfield(L, settings, "duration");
        if (lua_type(L, -1) == LUA_TNUMBER) desc.duration = s.get_float(lua_gettop(L));
        lua_pop(L, 1);
    }
    return desc;
}

int add(lua_State *L) {
    LuaStack s = stack_of(L);
    VectorField *field = field_of(s);
    TempAllocator scratch;
    const VectorFieldEffectDesc desc = read_entry(s, 2, scratch);
    const u32 id = field->add(desc);
    // The resource was loaded, but the field refused the entry made from it.
    if (id == VectorField::NO_EFFECT) return luaL_error(L, "Vector field not valid %s", lua_tostring(L, 2));
    lua_pushinteger(L, lua_Integer(id));
    return 1;
}

int change(lua_State *L) {
    LuaStack s = stack_of(L);
    VectorField *field = field_of(s);
    const u32 id = u32(luaL_checkinteger(L, 2));
    TempAllocator scratch;
    // The entry is read before the id is looked up, so a wrong resource name raises an error even
    // when the id is unknown.
    const VectorFieldEffectDesc desc = read_entry(s, 3, scratch);
    const u32 index = field->find(id);
    if (index == VectorField::NO_EFFECT) return 0;
    // An accepted change is recognised by the entry's data pointer having moved; the same pointer
    // afterwards is reported as a refusal.
    const u8 *before = field->effects[index].data;
    field->change(id, desc);
    if (field->effects[index].data == before)
        return luaL_error(L, "Vector field not valid %s", lua_tostring(L, 3));
    return 0;
}

int remove(lua_State *L) {
    LuaStack s = stack_of(L);
    VectorField *field = field_of(s);
    const u32 index = field->find(u32(luaL_checkinteger(L, 2)));
    // `remove` takes the index, not the id. An id that is not found is ignored.
    if (index != VectorField::NO_EFFECT) field->remove(index);
    return 0;
}

int evaluate(lua_State *L) {
    LuaStack s = stack_of(L);
    VectorField *field = field_of(s);
    const bool many = lua_type(L, 2) == LUA_TTABLE;
    const u32 n = many ? u32(lua_objlen(L, 2)) : 1;
    // An empty table is answered here, so the bounding box below has at least one point.
    if (many && n == 0) {
        lua_newtable(L);
        return 1;
    }
    TempAllocator scratch;
    Vector4 *positions = static_cast<Vector4 *>(scratch.allocate(u64(n) * sizeof(Vector4), 16).pointer);
    Vector4 *results = static_cast<Vector4 *>(scratch.allocate(u64(n) * sizeof(Vector4), 16).pointer);
    for (u32 i = 0; i < n; ++i) {
        Vector3 p;
        if (many) {
            lua_rawgeti(L, 2, int(i + 1));
            if (!s.is_vector3(-1)) script_type_error(L, 3, "Vector3");
            p = *s.get_vector3(lua_gettop(L));
            lua_pop(L, 1);
        } else {
            p = *s.get_vector3(2);
        }
        positions[i] = {p.x, p.y, p.z, 0.0f};
    }
    Vector4 min, max;
    // The field gets the box around all the points together with the points themselves.
    bounding_box(positions, n, min, max);
    field->evaluate(min, max, n, positions, results);
    if (!many) {
        s.push_vector3({results[0].x, results[0].y, results[0].z});
        return 1;
    }
    // Results keep the order of the input table: point i gives result i.
    lua_createtable(L, int(n), 0);
    for (u32 i = 0; i < n; ++i) {
        s.push_vector3({results[i].x, results[i].y, results[i].z});
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

const ScriptFunction FUNCTIONS[] = {
    {"add", add},
    {"change", change},
    {"remove", remove},
    {"evaluate", evaluate},
};

} // namespace

} // namespace vector_field_script

void load_vector_field_api(LuaEnvironment &env, Application *, Allocator &) {
    register_functions(env, "VectorField", vector_field_script::FUNCTIONS);
}

} // namespace tarrowen
