/*
 * Gives scripts the values of a shading environment, which sit as floats in one buffer laid out by
 * its resource. find_variable looks a name up by its hash, element turns the result into a pointer
 * into that buffer, and store or push_floats copies the numbers. After changing values a script
 * calls apply to send them to the render side. Without a resource, plain writes are dropped and
 * plain reads give zeros, while the indexed functions raise an index error.
 */
#include "application/application/application.h"
#include "application/rendering/shading_environment.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/log.h"

#include <cstring>
#include <lua.hpp>

// The `ShadingEnvironment` module: a world's shading environment's values, read, set and blended
// from resources or from its own settings, and applied to the render side on request.
namespace tarrowen {

namespace script_shading_environment {

const IdString64 SHADING_ENVIRONMENT_TYPE("shading_environment");

ShadingEnvironment &environment_of(lua_State *L) {
    return *static_cast<ShadingEnvironment *>(stack_of(L).get_script_object(1, "ShadingEnvironment"));
}

// The variable named by argument 2 with a place in the value block, or null.
const ShadingEnvironmentVariable *find_variable(lua_State *L, const ShadingEnvironment &se) {
    const u32 name = stack_of(L).get_id32(2).id();
    if (!se.resource) return nullptr;
    // The first entry with the name decides: if its offset is 0xFFFFFFFF, the variable has no
    // place in the buffer and the search ends.
    for (const ShadingEnvironmentVariable &v : se.resource->variables)
        if (v.name == name) return v.offset == 0xFFFFFFFF ? nullptr : &v;
    return nullptr;
}

// The floats of the variable's element, `floats` wide; null for an absent variable. An element
// index at or past the variable's count raises the index error.
float *element(lua_State *L, ShadingEnvironment &se, const ShadingEnvironmentVariable *v, u32 floats,
               int index_argument = 0) {
    u32 index = 0;
    // An index_argument of 0 means no index, as Lua arguments start at 1. An absent variable has
    // count 0 here, so whatever index the script gives raises the error before the null return is
    // reached.
    if (index_argument) index = get_bounded_index(L, index_argument, v ? v->count : 0);
    if (!v) return nullptr;
    // Elements lie packed, in steps of the caller's width. Offset 32, width 3 and index 2 give 32
    // + 2 * 3 * 4 = 56, and the buffer must then hold at least 68 bytes. The sum is 64-bit so that
    // a large index cannot wrap it.
    const u64 at = u64(v->offset) + u64(index) * floats * 4;
    if (at + floats * 4 > se.buffer.size()) return nullptr;
    return reinterpret_cast<float *>(se.buffer.data() + at);
}

// A null target makes the write a no-op, which is how the plain setters ignore unknown names.
void store(float *to, const float *values, u32 n) {
    if (to) memcpy(to, values, n * 4);
}

int material(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    const u32 key = stack_of(L).get_id32(2).id();
    for (const ShadingEnvironment::MaterialEntry &e : se.materials)
        if (e.key == key) {
            push_script_object(L, e.material, "Material", script_owner(L, 1));
            return 1;
        }
    lua_pushnil(L);
    return 1;
}

int update(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    logging::log(LOG_WARNING, "Lua",
                 "ShadingEnvironment.update() is deprecated, use ShadingEnvironment.blend() followed by "
                 "ShadingEnvironment.apply() instead.");
    // An environment without its resource has no values to reset or send.
    if (!se.resource) return 0;
    // Defaults go in first, so that apply sends the reset values.
    se.reset_to_default();
    se.apply();
    return 0;
}

bool is_loaded_environment(lua_State *L, const char *name) {
    return LuaEnvironment::from_state(L)->resource_manager->can_get(SHADING_ENVIRONMENT_TYPE,
                                                                    IdString64(name));
}

// Argument 2 is a flat list of names and weights: {"a", 0.25, "b", 0.75} gives the pairs (a, 0.25)
// and (b, 0.75). The first name picks the mode: resources if it is a loaded one, otherwise the
// environment's own settings. Argument 3, if given, lists one setting and then the variables to
// override.
int blend(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    LuaStack s = stack_of(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    TempAllocator512 temp;
    Array<ShadingEnvironment::BlendPair> pairs(temp);
    bool resource_mode = false;
    u32 position = 0;
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        if (position % 2 == 0) {
            // Read from the value, not the key: converting a key in place would confuse lua_next.
            const char *name = luaL_checkstring(L, -1);
            const bool loaded = is_loaded_environment(L, name);
            // In resource mode each later name must be loaded too. In setting mode later names are
            // not tested here; known_settings sorts them out.
            if (position == 0)
                resource_mode = loaded;
            else if (resource_mode && !loaded)
                luaL_error(L, "Trying to blend non-valid shader environment resource %s", name);
            pairs.push_back({IdString64(name).id(), 0.0f});
        } else {
            pairs.back().weight = s.get_float(lua_gettop(L));
        }
        lua_pop(L, 1);
        ++position;
    }
    if (position % 2) pairs.pop_back(); // a name without a weight completes no pair
    // Comes after the list has been read, so a malformed list raises its error even without a
    // resource.
    if (!se.resource) return 0;
    const ShadingEnvironmentResource &r = *se.resource;
    // Setting-mode names that are no setting of the environment are skipped; the rest blend.
    auto known_settings = [&] {
        u32 kept = 0;
        // Compacts in place: kept does not pass the pair being read, so no unread pair is
        // overwritten. The setting's 32-bit id is the upper half of the 64-bit name hash.
        for (const ShadingEnvironment::BlendPair &p : pairs)
            if (r.find_setting(u32(p.name >> 32)) != ShadingEnvironmentResource::NO_SETTING)
                pairs[kept++] = p;
        pairs.resize(kept);
    };
    if (lua_isnoneornil(L, 3)) {
        if (resource_mode) {
            se.blend_resources(pairs.data(), pairs.size(), *LuaEnvironment::from_state(L)->resource_manager);
        } else {
            known_settings();
            se.blend(pairs.data(), pairs.size(), nullptr);
        }
        return 0;
    }
    // From here on the pairs count as settings, whatever mode the first name chose.
    luaL_checktype(L, 3, LUA_TTABLE);
    Array<u32> names(temp);
    u32 setting = 0;
    bool first = true;
    lua_pushnil(L);
    while (lua_next(L, 3)) {
        const IdString32 id = s.get_id32(lua_gettop(L));
        // Just the first entry is checked against the resource; the variable names after it are
        // passed on as they are.
        if (first && r.find_setting(id.id()) == ShadingEnvironmentResource::NO_SETTING)
            luaL_error(L, "Failed looking up shading environment override setting: '%s'",
                       lua_tostring(L, -1));
        if (first)
            setting = id.id();
        else
            names.push_back(id.id());
        first = false;
        lua_pop(L, 1);
    }
    // Catches an empty list as well as one that holds the setting alone.
    if (names.empty()) return luaL_error(L, "You have not passed any variable names to override.");
    known_settings();
    // Points into names, which must live until blend has returned.
    const ShadingEnvironment::Override o = {setting, names.data(), names.size()};
    se.blend(pairs.data(), pairs.size(), &o);
    return 0;
}

int apply(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    if (se.resource) se.apply();
    return 0;
}

int set_scalar(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    // Read before the variable is looked up, so a bad value is reported even for an unknown name.
    const float value = stack_of(L).get_float(3);
    store(element(L, se, find_variable(L, se), 1), &value, 1);
    return 0;
}

int set_vector2(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    // Takes a three-component vector and stores x and y; z is dropped.
    const Vector3 v = *stack_of(L).get_vector3(3);
    store(element(L, se, find_variable(L, se), 2), &v.x, 2);
    return 0;
}

int set_vector3(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    const Vector3 v = *stack_of(L).get_vector3(3);
    store(element(L, se, find_variable(L, se), 3), &v.x, 3);
    return 0;
}

int set_vector4(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    LuaStack s = stack_of(L);
    float v[4];
    // Takes four separate numbers, arguments 3 to 6, where set_vector3 takes one vector. Argument
    // 6 lands in v[3].
    for (int i = 6; i >= 3; --i)
        v[i - 3] = s.get_float(i);
    store(element(L, se, find_variable(L, se), 4), v, 4);
    return 0;
}

int set_texture(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    const u32 variable = stack_of(L).get_id32(2).id();
    const char *name = luaL_checkstring(L, 3);
    ResourceManager *resources = LuaEnvironment::from_state(L)->resource_manager;
    static const IdString64 TEXTURE("texture");
    if (!resources->can_get(TEXTURE, IdString64(name)))
        return luaL_error(L, "Can't find a texture '%s'.", name);
    if (se.resource)
        ShadingEnvironment::set_texture_variable(*se.resource, se.buffer.data(), variable,
                                                 IdString64(name).id(), resources);
    return 0;
}

// Pushes n floats of the element as a temporary (x, y, z[, w]), zeros for an absent variable.
int push_floats(lua_State *L, const float *f, u32 n) {
    float v[4] = {0, 0, 0, 0};
    if (f) memcpy(v, f, n * 4);
    // Two floats take the second branch and come back as a vector3 with z at 0.
    if (n == 4)
        stack_of(L).push_vector4({v[0], v[1], v[2], v[3]});
    else
        stack_of(L).push_vector3({v[0], v[1], v[2]});
    return 1;
}

int scalar(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    const float *f = element(L, se, find_variable(L, se), 1);
    // An absent variable reads as 0, so scripts cannot tell it from a stored 0.
    lua_pushnumber(L, f ? *f : 0.0f);
    return 1;
}

template <u32 N> int vector(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    return push_floats(L, element(L, se, find_variable(L, se), N), N);
}

int array_elements(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    const u32 name = stack_of(L).get_id32(2).id();
    u32 count = 0;
    // Searches by itself, not through find_variable, so a variable without a place in the buffer
    // still reports its count.
    if (se.resource)
        for (const ShadingEnvironmentVariable &v : se.resource->variables)
            if (v.name == name) {
                count = v.count;
                break;
            }
    lua_pushinteger(L, lua_Integer(count));
    return 1;
}

int set_array_scalar(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    const ShadingEnvironmentVariable *v = find_variable(L, se);
    const float value = stack_of(L).get_float(4);
    store(element(L, se, v, 1, 3), &value, 1);
    return 0;
}

// N may be at most 3, as the floats are copied out of a Vector3.
template <u32 N> int set_array_vector(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    const ShadingEnvironmentVariable *v = find_variable(L, se);
    const Vector3 value = *stack_of(L).get_vector3(4);
    store(element(L, se, v, N, 3), &value.x, N);
    return 0;
}

// Unlike scalar, an unknown name raises the index error here.
int array_scalar(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    const float *f = element(L, se, find_variable(L, se), 1, 3);
    lua_pushnumber(L, f ? *f : 0.0f);
    return 1;
}

template <u32 N> int array_vector(lua_State *L) {
    ShadingEnvironment &se = environment_of(L);
    return push_floats(L, element(L, se, find_variable(L, se), N, 3), N);
}

const ScriptFunction shading_environment_functions[] = {
    {"material", material},
    {"update", update},
    {"blend", blend},
    {"apply", apply},
    {"set_scalar", set_scalar},
    {"set_vector2", set_vector2},
    {"set_vector3", set_vector3},
    {"set_vector4", set_vector4},
    {"set_texture", set_texture},
    {"scalar", scalar},
    {"vector2", vector<2>},
    {"vector3", vector<3>},
    {"vector4", vector<4>},
    {"array_elements", array_elements},
    {"set_array_scalar", set_array_scalar},
    {"set_array_vector2", set_array_vector<2>},
    {"set_array_vector3", set_array_vector<3>},
    {"array_scalar", array_scalar},
    {"array_vector2", array_vector<2>},
    {"array_vector3", array_vector<3>},
};

} // namespace script_shading_environment

void load_shading_environment_api(LuaEnvironment &env, Application *, Allocator &) {
    // The module name is also the type name environment_of asks for.
    register_functions(env, "ShadingEnvironment", script_shading_environment::shading_environment_functions);
}

} // namespace tarrowen
