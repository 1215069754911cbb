/*
 * Lets scripts switch a terrain's shader pass flags by name and fetch its materials by index or by
 * slot name. The flag names are resolved through the render globals to bits of a mask kept on the
 * terrain. Materials are handed out with the owner found from the terrain argument.
 */
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/terrain/terrain_object.h"
#include "application/unit/unit_resource.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/shader_pass_flags.h"
#include "foundation/utility/id_names.h"

#include <algorithm>

#include <lua.hpp>

// The `Terrain` module: a terrain's shader pass flags and its materials.
namespace tarrowen {

namespace terrain_module {

TerrainObject &terrain(lua_State *L) {
    return *static_cast<TerrainObject *>(stack_of(L).get_script_object(1, "TerrainObject"));
}

const char *printed_name(const TerrainObject &t) {
    // A terrain without a description is printed with the name of id 0, so error paths need no
    // null check.
    return id_names::text(IdString32(t.description ? t.description->name : 0u));
}

int set_shader_pass_flag(lua_State *L) {
    TerrainObject &t = terrain(L);
    const char *name = luaL_checkstring(L, 2);
    luaL_checktype(L, 3, LUA_TBOOLEAN);
    const bool enabled = lua_toboolean(L, 3) != 0;
    const ShaderPassFlags &flags = render_globals::shader_pass_flags();
    const IdString32 id(name);
    // An unknown name raises an error even for a terrain outside a render world, because this test
    // comes before the one on the reference.
    if (!flags.has_flag(id))
        return luaL_error(L, "Shader pass flag \"%s\" not found in render globals.", name);
    const u64 bit = flags.mask(id);
    // Outside a render world the mask stays as it is; inside, only a change is sent.
    if (!t.reference.registered()) return 0;
    // With pass_flags 5 and bit 2, enabling gives 7; with bit 4, disabling gives 1. The other
    // flags keep their state.
    t.set_shader_pass_flags(enabled ? t.pass_flags | bit : t.pass_flags & ~bit);
    return 0;
}

int num_materials(lua_State *L) {
    lua_pushinteger(L, terrain(L).materials.size());
    return 1;
}

int material(lua_State *L) {
    const TerrainObject &t = terrain(L);
    const auto &materials = t.materials;
    // The test is on the type, so the string "1" is looked up as a slot name.
    if (lua_type(L, 2) == LUA_TNUMBER) {
        const u32 index = stack_of(L).get_index(2);
        if (index >= materials.size())
            return luaL_error(L, "Material index %d out of bounds in Terrain %s", int(index),
                              printed_name(t));
        push_script_object(L, materials[index].material, "Material", script_owner(L, 1));
        return 1;
    }
    const char *name = luaL_checkstring(L, 2);
    const u32 id = IdString32(name).id();
    // The binary search needs the materials sorted by ascending slot id. With slots 3, 7 and 9, id
    // 7 finds its entry, id 8 stops at 9 and id 10 reaches the end; the last two raise the error
    // below.
    const auto *end = materials.begin() + materials.size();
    const auto *at =
        std::lower_bound(materials.begin(), end, id,
                         [](const TerrainObject::MaterialEntry &e, u32 key) { return e.slot < key; });
    if (at == end || at->slot != id)
        return luaL_error(L, "Material %s not found in Terrain %s", name, printed_name(t));
    push_script_object(L, at->material, "Material", script_owner(L, 1));
    return 1;
}

const ScriptFunction functions[] = {
    {"set_shader_pass_flag", set_shader_pass_flag},
    {"num_materials", num_materials},
    {"material", material},
};

} // namespace terrain_module

void load_terrain_api(LuaEnvironment &env, Application *, Allocator &) {
    register_functions(env, "Terrain", terrain_module::functions);
}

} // namespace tarrowen
