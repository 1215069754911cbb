/*
 * Turns Lua calls on a component manager into calls on the C++ manager behind the handle at
 * argument 1, for the entity at argument 2. Single-instance modules show scripts the instance
 * number 0, while multi-instance modules show the upper 32 bits of a packed result and look the
 * instance up again from that id on later calls. Inside, an instance of 0 means the entity has
 * none, and destroying it or setting or getting its properties then does nothing and returns
 * nothing.
 */
#include "application/application/application.h"
#include "application/entity/data_component.h"
#include "application/entity/multi_component_manager.h"
#include "application/script/interface/entity_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "foundation/memory/temp_allocator.h"

#include <lua.hpp>

// The five functions every component module shares, in a single-instance and a multi-instance
// variant. Each is a closure over its module's name, so one native function serves every module.
namespace tarrowen {
namespace entity_script {

namespace {

// The property block addresses its bytes with 16 bits.
constexpr u64 MAX_PROPERTY_BYTES = 0xFFFF;

// A missing or wrong upvalue ends in the type check, which raises a Lua error and does not come
// back.
const char *module_of(lua_State *L) {
    if (const void *name = lua_touserdata(L, lua_upvalueindex(1))) return static_cast<const char *>(name);
    luaL_checktype(L, lua_upvalueindex(1), LUA_TLIGHTUSERDATA);
    return nullptr;
}

// The handle at argument 1: the handle's block names its module; anything else gets the standard
// check and its error.
ComponentManagerBase &manager_of(lua_State *L) {
    return *static_cast<ComponentManagerBase *>(get_manager(L, 1, module_of(L)));
}

// The downcast is unchecked, so a module registered with the single-instance functions must have a
// ComponentManager behind its handle.
ComponentManager &single(lua_State *L) {
    return static_cast<ComponentManager &>(manager_of(L));
}

MultiComponentManager &multi(lua_State *L) {
    return static_cast<MultiComponentManager &>(manager_of(L));
}

// Only the data manager keeps what it is given, and it can refuse a value.
void set_property(lua_State *L, MultiComponentManager &m, u32 instance, u32 key, const PropertyValue &value) {
    DataComponentManager *data = application()->data_components;
    if (&m != static_cast<MultiComponentManager *>(data)) return m.set_property(instance, key, value);
    // The size is tested first, so the data manager never sees an oversized value: 65535 bytes go
    // on to set(), 65536 raise the error at once.
    if (value.size > MAX_PROPERTY_BYTES || !data->set(instance, key, value))
        luaL_error(L, "Property value too large");
}

int single_create(lua_State *L) {
    ComponentManager &m = single(L);
    m.create(get_entity(L, 2));
    // The one instance is shown as 0, the same number single_instances reports. A script may pass
    // it back at argument 3, where key_argument skips it.
    lua_pushinteger(L, 0);
    return 1;
}

int single_destroy(lua_State *L) {
    ComponentManager &m = single(L);
    if (const u32 instance = m.lookup(get_entity(L, 2))) m.destroy(instance);
    return 0;
}

// An instance number at argument 3 is skipped: the key follows it.
int key_argument(lua_State *L) {
    // With an instance number the key is argument 4 and the value 5; without one they are 3 and 4.
    // Only a real number counts, so a key given as the string "5" is still read as a key.
    return lua_type(L, 3) == LUA_TNUMBER ? 4 : 3;
}

int single_set_property(lua_State *L) {
    ComponentManager &m = single(L);
    const Entity e = get_entity(L, 2);
    const int arg = key_argument(L);
    const u32 key = read_key(L, arg);
    TempAllocator scratch;
    const PropertyValue value = read_value(L, arg + 1, scratch);
    // Key and value are read before the lookup, so a bad argument raises an error even when the
    // entity has no instance. The scratch allocator given to read_value lives until this call is
    // done.
    if (const u32 instance = m.lookup(e)) m.set_property(instance, key, value);
    return 0;
}

int single_get_property(lua_State *L) {
    ComponentManager &m = single(L);
    const Entity e = get_entity(L, 2);
    const u32 key = read_key(L, key_argument(L));
    const u32 instance = m.lookup(e);
    return instance ? push_value(L, m.get_property(instance, key)) : 0;
}

int single_instances(lua_State *L) {
    ComponentManager &m = single(L);
    if (!m.lookup(get_entity(L, 2))) return 0;
    lua_pushinteger(L, 0);
    return 1;
}

int multi_create(lua_State *L) {
    MultiComponentManager &m = multi(L);
    // The upper half is the id that find_instance later expects at argument 3: a packed
    // 0x0000000300000007 gives the script 3.
    lua_pushinteger(L, lua_Integer(m.create_instance(get_entity(L, 2)) >> 32));
    return 1;
}

// The entity's instance of the id at argument 3, 0 when it has none.
u32 find_instance(lua_State *L, MultiComponentManager &m) {
    const Entity e = get_entity(L, 2);
    return m.lookup(e, u32(luaL_checkinteger(L, 3)));
}

int multi_destroy(lua_State *L) {
    MultiComponentManager &m = multi(L);
    if (const u32 instance = find_instance(L, m)) m.destroy_instance(instance);
    return 0;
}

int multi_set_property(lua_State *L) {
    MultiComponentManager &m = multi(L);
    const u32 instance = find_instance(L, m);
    const u32 key = read_key(L, 4);
    TempAllocator scratch;
    const PropertyValue value = read_value(L, 5, scratch);
    if (instance) set_property(L, m, instance, key, value);
    return 0;
}

int multi_get_property(lua_State *L) {
    MultiComponentManager &m = multi(L);
    const u32 instance = find_instance(L, m);
    const u32 key = read_key(L, 4);
    return instance ? push_value(L, m.get_property(instance, key)) : 0;
}

int multi_instances(lua_State *L) {
    MultiComponentManager &m = multi(L);
    TempAllocator scratch;
    Array<u64> found(scratch);
    m.instances(get_entity(L, 2), found);
    // Each id becomes a result of its own, not an entry in a table, and Lua guarantees a C
    // function only a small number of free stack slots. An entity without instances gives no
    // results.
    luaL_checkstack(L, int(found.size()), "Too many instances");
    for (const u64 packed : found)
        lua_pushinteger(L, lua_Integer(packed >> 32));
    return int(found.size());
}

// The order of the functions must match NAMES, since they are paired by index.
void register_closures(LuaEnvironment &env, const char *module, const lua_CFunction (&functions)[5]) {
    static const char *const NAMES[5] = {"create", "destroy", "set_property", "get_property", "instances"};
    lua_State *L = env.L;
    env.get_or_create_module(module);
    for (u32 i = 0; i < 5; ++i) {
        lua_pushstring(L, NAMES[i]);
        // Only the pointer is stored, so the module name must stay valid for as long as the
        // closures can be called. The string constants passed by the component modules do.
        lua_pushlightuserdata(L, const_cast<char *>(module));
        lua_pushcclosure(L, functions[i], 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

} // namespace

// Does what multi_create does for a native function that has no module name as its upvalue, so the
// caller passes the name.
int create_multi_instance(lua_State *L, const char *module) {
    auto &m =
        *static_cast<MultiComponentManager *>(static_cast<ComponentManagerBase *>(get_manager(L, 1, module)));
    lua_pushinteger(L, lua_Integer(m.create_instance(get_entity(L, 2)) >> 32));
    return 1;
}

void register_single_instance_functions(LuaEnvironment &env, const char *module) {
    register_closures(
        env, module,
        {single_create, single_destroy, single_set_property, single_get_property, single_instances});
}

void register_multi_instance_functions(LuaEnvironment &env, const char *module) {
    register_closures(env, module,
                      {multi_create, multi_destroy, multi_set_property, multi_get_property, multi_instances});
}

} // namespace entity_script
} // namespace tarrowen
