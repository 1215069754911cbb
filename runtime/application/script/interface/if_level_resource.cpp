/*
 * Serves Lua queries straight from a loaded level's packed block, which the functions find again
 * by name on each call. Unit, object set and nested level queries follow offsets in the block's
 * header and push plain values or lists. Script data is unpacked into a `DynamicData` store,
 * either a temporary one for a single lookup or an allocated one that the script keeps until
 * garbage collection. Navigation meshes are allocated too, but the script must destroy them
 * itself, and a table in the Lua registry records which ones are alive. `load_level_resource_api`
 * must run first, because it sets the allocator that stores and meshes use.
 */
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/spatial_query_script.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/script_data.h"
#include "application/unit/unit_resource.h"
#include "engine/physics/navigation_mesh.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"

#include <algorithm>
#include <cstring>
#include <lua.hpp>

// The `LevelResource` module answers questions about a loaded level resource without spawning it
// and builds navigation meshes from it; `DynamicData` holds the script-data stores it hands out.
namespace tarrowen {

namespace {

// Stores and meshes are both allocated and freed through this pointer, so it must still name the
// same allocator when they are released.
Allocator *the_script_allocator = nullptr;

const IdString64 LEVEL_TYPE("level");
const IdString64 UNIT_TYPE("unit");

// The level resource named by argument 1.
const void *level_block(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    ResourceManager &resources = *LuaEnvironment::from_state(L)->resource_manager;
    const IdString64 id(name);
    // Asking first turns a level that is not loaded into a script error; `luaL_error` does not
    // return, so the fetch below is reached only for a resource that can be had.
    if (!resources.can_get(LEVEL_TYPE, id)) luaL_error(L, "Level not loaded: %s", name);
    return resources.get_void_ptr(LEVEL_TYPE, id);
}

// The unit index at argument i, below the unit count.
u32 resource_unit_index(lua_State *L, const void *block, int i) {
    LuaStack s = stack_of(L);
    const u32 index = s.get_index(i);
    // The check matters because callers use the index directly to reach a unit record. Reading
    // argument 1 for the message relies on `level_block` having accepted it as a string.
    if (index >= level_resource::header(block).unit_count)
        luaL_error(L, "Unit index %d out of bounds in level %s", int(index), lua_tostring(L, 1));
    return index;
}

// The nested level index at argument 2; false for one outside the nested levels.
bool nested_index(lua_State *L, const void *block, u32 &index) {
    LuaStack s = stack_of(L);
    // `index` is written even when the result is false, so callers must test the result before
    // using it.
    index = s.get_index(2);
    return index < level_resource::header(block).nested_level_count;
}

const void *nested_block(lua_State *L, const void *block, u32 index) {
    return level_resource::nested_level_resource(block, index,
                                                 *LuaEnvironment::from_state(L)->resource_manager);
}

void push_object_set_names(lua_State *L, const void *block) {
    const LevelHeader &h = level_resource::header(block);
    lua_createtable(L, int(h.object_set_count), 0);
    for (u32 i = 0; i < h.object_set_count; ++i) {
        // Two steps are needed: the header gives the offset of a list of 4-byte words, and each
        // word is the offset of one name within the block. With the list at 100, name 2 is found
        // through the word at 108.
        lua_pushstring(
            L, level_resource::at<char>(block, level_resource::word(block, u64(h.object_set_names) + 4 * i)));
        lua_rawseti(L, -2, int(i + 1));
    }
}

void push_units_in_object_set(lua_State *L, const void *block, u32 set) {
    LuaStack s = stack_of(L);
    lua_newtable(L);
    int n = 0;
    for (u32 i = 0; i < level_resource::header(block).unit_count; ++i) {
        const u32 *sets = level_resource::unit_object_sets(block, i);
        const u32 count = level_resource::unit_object_set_count(block, i);
        // A unit may belong to several sets, or to none, in which case the search range is empty
        // and the unit is skipped.
        if (std::find(sets, sets + count, set) == sets + count) continue;
        s.push_index(i32(i));
        // `n` counts matches rather than units, so the list has no gaps: if units 1 and 4 match,
        // they fill positions 1 and 2.
        lua_rawseti(L, -2, ++n);
    }
}

int nested_level_count(lua_State *L) {
    lua_pushinteger(L, lua_Integer(level_resource::header(level_block(L)).nested_level_count));
    return 1;
}

int nested_level_object_set_names(lua_State *L) {
    const void *block = level_block(L);
    u32 index;
    // An index outside the nested levels gives no result here and in the two functions below,
    // whereas a bad unit index raises an error.
    if (!nested_index(L, block, index)) return 0;
    push_object_set_names(L, nested_block(L, block, index));
    return 1;
}

int nested_level_unit_indices_in_object_set(lua_State *L) {
    const void *block = level_block(L);
    u32 index;
    if (!nested_index(L, block, index)) return 0;
    // The set name is argument 3, after the level name and the nested index; its 32-bit id is what
    // the unit records are searched for.
    const u32 set = stack_of(L).get_id32(3).id();
    push_units_in_object_set(L, nested_block(L, block, index), set);
    return 1;
}

int nested_level_resource_name(lua_State *L) {
    const void *block = level_block(L);
    u32 index;
    if (!nested_index(L, block, index)) return 0;
    // The name is read in place, as text that begins 64 bytes into the nested level's record.
    lua_pushstring(L, reinterpret_cast<const char *>(level_resource::nested_level_record(block, index) + 64));
    return 1;
}

int object_set_names(lua_State *L) {
    push_object_set_names(L, level_block(L));
    return 1;
}

int unit_indices_in_object_set(lua_State *L) {
    const void *block = level_block(L);
    push_units_in_object_set(L, block, stack_of(L).get_id32(2).id());
    return 1;
}

// Lists the indices of the units made from one unit resource, compared by 64-bit id. No match
// gives an empty table.
int unit_indices(lua_State *L) {
    LuaStack s = stack_of(L);
    const void *block = level_block(L);
    const u64 resource = s.get_id64(2).id();
    lua_newtable(L);
    int n = 0;
    for (u32 i = 0; i < level_resource::header(block).unit_count; ++i) {
        if (level_resource::unit_record(block, i)->resource != resource) continue;
        s.push_index(i32(i));
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int unit_position(lua_State *L) {
    const void *block = level_block(L);
    const float *p = level_resource::unit_record(block, resource_unit_index(L, block, 2))->position;
    stack_of(L).push_vector3({p[0], p[1], p[2]});
    return 1;
}

int unit_rotation(lua_State *L) {
    const void *block = level_block(L);
    const float *q = level_resource::unit_record(block, resource_unit_index(L, block, 2))->rotation;
    // The rotation reaches the script as a plain four-component vector, in the order in which the
    // record stores it.
    stack_of(L).push_vector4({q[0], q[1], q[2], q[3]});
    return 1;
}

// Fills a fresh store with the level's own data block.
void fill_level_data(const void *block, DynamicData &store) {
    level_resource::unpack_dynamic_data_block(
        level_resource::at<u8>(block, level_resource::header(block).script_data), &store);
}

// Fills a fresh store with the unit resource's default data, then the level's values for the unit.
void fill_unit_data(lua_State *L, const void *block, u32 index, DynamicData &store) {
    const u64 name = level_resource::unit_record(block, index)->resource;
    ResourceManager &resources = *LuaEnvironment::from_state(L)->resource_manager;
    const auto *unit = static_cast<const UnitResource *>(resources.get_void_ptr(UNIT_TYPE, IdString64(name)));
    // This step replaces the store's bytes as a whole, so it has to come before the level's
    // values; the other way round it would wipe them out. It is also why the store must be fresh.
    if (unit && !unit->script_data.empty()) {
        Array<u8> &bytes = store.data();
        bytes.resize(unit->script_data.size());
        memcpy(bytes.data(), unit->script_data.data(), unit->script_data.size());
        // The copied bytes replace whatever the store's free list pointed into, so the list is
        // marked empty.
        store.free_head = DynamicDataStore::NONE;
    }
    const LevelHeader &h = level_resource::header(block);
    // The level keeps one 4-byte offset per unit: for unit 3 it lies 12 bytes into the list. An
    // offset of 0 means that the level has no values for this unit, and the defaults stand alone.
    if (const u32 data =
            h.unit_count ? level_resource::word(block, u64(h.unit_script_data) + 4ull * index) : 0)
        level_resource::unpack_dynamic_data_block(level_resource::at<u8>(block, data), &store);
}

DynamicData *new_store() {
    // The allocator is given twice: once to allocate the store object and once for the store to
    // use itself.
    return make_new<DynamicData>(*the_script_allocator, *the_script_allocator);
}

// The store outlives the call, so it is allocated and not temporary; `dynamic_data_gc` frees it.
// It is unpacked anew each time, so two calls give the script two separate stores.
int level_data(lua_State *L) {
    const void *block = level_block(L);
    DynamicData *store = new_store();
    fill_level_data(block, *store);
    push_userdata(L, store, "DynamicData");
    return 1;
}

int unit_data(lua_State *L) {
    const void *block = level_block(L);
    // The index is checked before the store is allocated, because the error would jump past any
    // later cleanup.
    const u32 index = resource_unit_index(L, block, 2);
    DynamicData *store = new_store();
    fill_unit_data(L, block, index, *store);
    push_userdata(L, store, "DynamicData");
    return 1;
}

// Looks up one value without leaving an object behind: the store lives in temporary memory for
// this call. The whole data block is unpacked each time, so for many lookups the store from
// `level_data` does that work once.
int get_data(lua_State *L) {
    const void *block = level_block(L);
    TempAllocator2048 temp;
    DynamicData store(temp);
    fill_level_data(block, store);
    LuaStack s = {L, 1, 0};
    return script_data::get_data(store, s);
}

int get_unit_data(lua_State *L) {
    const void *block = level_block(L);
    const u32 index = resource_unit_index(L, block, 2);
    TempAllocator2048 temp;
    DynamicData store(temp);
    fill_unit_data(L, block, index, store);
    // Skips two arguments, the level name and the unit index, so the lookup keys start at argument
    // 3.
    LuaStack s = {L, 2, 0};
    return script_data::get_data(store, s);
}

int dynamic_data_get(lua_State *L) {
    LuaStack s = stack_of(L);
    auto *store = static_cast<DynamicData *>(s.get_userdata(1, "DynamicData"));
    // A store the script's own DynamicData.__gc freed.
    if (!store) return luaL_error(L, "Accessing a released DynamicData.");
    // Skips the store itself, so the keys start at argument 2.
    LuaStack path = {L, 1, 0};
    return script_data::get_data(*store, path);
}

int dynamic_data_gc(lua_State *L) {
    // Taken, so that a script's own DynamicData.__gc frees the store once and the collector's call
    // finds it gone.
    bool is_store = false;
    auto *store = static_cast<DynamicData *>(take_userdata_object(L, 1, "DynamicData", is_store));
    // `is_store` separates two cases that both give a null pointer: a wrong argument is an error,
    // while a store already taken is accepted quietly.
    if (!is_store) return script_type_error(L, 1, "DynamicData");
    if (store) make_delete(*the_script_allocator, store);
    return 0;
}

// --- Navigation meshes ---

// The live meshes: a table in the Lua registry from each mesh to the level resource it was built
// from (two resources without navigation data still differ). A handle is never read: it is only
// looked up there.
char live_meshes_key;

// Leaves exactly one value on the stack, the table, which is created on first use. The address of
// `live_meshes_key` is the registry key, so no string key can clash with it.
void push_live_meshes(lua_State *L) {
    lua_pushlightuserdata(L, &live_meshes_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isnil(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &live_meshes_key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

int create_navigation_mesh(lua_State *L) {
    const void *block = level_block(L);
    // A resource has no place in a world, so the mesh is built with an identity pose.
    const Matrix4x4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    auto *mesh = make_new<navigation::Mesh>(*the_script_allocator, *the_script_allocator, identity,
                                            level_resource::navigation_data(block));
    push_live_meshes(L);
    lua_pushlightuserdata(L, mesh);
    lua_pushlightuserdata(L, const_cast<void *>(block));
    // The table is third from the top, below the key and the value, and the call removes those
    // two.
    lua_rawset(L, -3);
    lua_pop(L, 1);
    // Light userdata is a bare pointer that Lua does not collect, so the mesh lives until the
    // script calls `destroy_navigation_mesh`.
    lua_pushlightuserdata(L, mesh);
    return 1;
}

int destroy_navigation_mesh(lua_State *L) {
    const void *block = level_block(L);
    // Besides the type, the two lowest bits must be clear: a value such as 0x1002 is refused
    // because 0x1002 & 3 is 2.
    if (lua_type(L, 2) != LUA_TLIGHTUSERDATA || (uintptr_t(lua_touserdata(L, 2)) & 3))
        return script_type_error(L, 2, "navigation::Mesh");
    void *mesh = lua_touserdata(L, 2);
    push_live_meshes(L);
    lua_pushlightuserdata(L, mesh);
    lua_rawget(L, -2);
    // The mesh must be in the table and must have been built from this very block. A mesh already
    // destroyed, or one from another level, fails here before its memory is touched.
    const bool ours = lua_type(L, -1) == LUA_TLIGHTUSERDATA && lua_touserdata(L, -1) == block;
    lua_pop(L, 1);
    if (!ours) return luaL_error(L, "Navigation mesh was not created from this level resource.");
    lua_pushlightuserdata(L, mesh);
    lua_pushnil(L);
    // The entry is removed before the mesh is freed, so a second destroy finds nothing and raises
    // the error above.
    lua_rawset(L, -3);
    lua_pop(L, 1);
    static_cast<navigation::Mesh *>(mesh)->release();
    make_delete(*the_script_allocator, static_cast<navigation::Mesh *>(mesh));
    return 0;
}

const ScriptFunction level_resource_functions[] = {
    {"nested_level_count", nested_level_count},
    {"nested_level_object_set_names", nested_level_object_set_names},
    {"nested_level_unit_indices_in_object_set", nested_level_unit_indices_in_object_set},
    {"nested_level_resource_name", nested_level_resource_name},
    {"object_set_names", object_set_names},
    {"unit_indices_in_object_set", unit_indices_in_object_set},
    {"unit_indices", unit_indices},
    {"unit_position", unit_position},
    {"unit_rotation", unit_rotation},
    {"create_navigation_mesh", create_navigation_mesh},
    {"destroy_navigation_mesh", destroy_navigation_mesh},
    {"data", level_data},
    {"unit_data", unit_data},
    {"get_data", get_data},
    {"get_unit_data", get_unit_data},
};

const ScriptFunction dynamic_data_functions[] = {
    {"get", dynamic_data_get},
    {"__gc", dynamic_data_gc},
};

} // namespace

// Tells whether a pointer is a mesh made by `create_navigation_mesh` and not yet destroyed. The
// pointer serves only as a table key, so a stale one can be asked about.
bool is_level_resource_navigation_mesh(lua_State *L, const void *mesh) {
    push_live_meshes(L);
    lua_pushlightuserdata(L, const_cast<void *>(mesh));
    lua_rawget(L, -2);
    const bool live = !lua_isnil(L, -1);
    // Removes both the looked-up value and the table, leaving the caller's stack as it was.
    lua_pop(L, 2);
    return live;
}

void load_level_resource_api(LuaEnvironment &env, Application *, Allocator &script_allocator) {
    // Kept for the functions registered below, which receive no allocator when Lua calls them.
    the_script_allocator = &script_allocator;
    register_functions(env, "LevelResource", level_resource_functions);
    register_functions(env, "DynamicData", dynamic_data_functions);
}

} // namespace tarrowen
