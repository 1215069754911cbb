/*
 * Binds three Lua modules. Material setters fetch the material from argument 1 and a variable's id
 * from argument 2, convert the value where needed and pass it to the material. Adapter queries go
 * down a chain, `adapter_list`, `adapter_at`, then `output_at`, with a bounds check at each index.
 * That chain starts from `material_application`, a global that `load_material_api` and
 * `load_display_adapter_api` both set, so one of them has to run before the queries can find an
 * adapter.
 */
#include "application/application/application.h"
#include "application/rendering/render_interface.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/render_resource_argument.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/shader_pass_flags.h"
#include "engine/scene/material.h"
#include "foundation/resource/resource_manager.h"

#include <lua.hpp>

// The `Material` module sets a material's shader variables, textures and pass flags; the
// `DisplayAdapter` module lists the adapters the render device found; `BakedLighting` only keeps
// its names.
namespace tarrowen {

namespace script_material {

Application *material_application = nullptr;

Material &material_of(lua_State *L) {
    return *static_cast<Material *>(stack_of(L).get_script_object(1, "Material"));
}

u32 variable_of(lua_State *L, int i) {
    return stack_of(L).get_id32(i).id();
}

int material_id(lua_State *L) {
    // The remainder lies between 0 and 0x7FFFFFFE, so it fits a signed 32-bit integer. It is not
    // unique: a name of 0x80000000 gives 1, the same as a name of 1.
    lua_pushinteger(L, lua_Integer(material_of(L).name % 0x7FFFFFFFu));
    return 1;
}

int set_scalar(lua_State *L) {
    Material &m = material_of(L);
    const u32 variable = variable_of(L, 2);
    m.set_scalar(variable, stack_of(L).get_float(3));
    return 0;
}

int set_vector2(lua_State *L) {
    Material &m = material_of(L);
    const u32 variable = variable_of(L, 2);
    // The script passes a Vector3, and its z is dropped.
    const Vector3 &v = *stack_of(L).get_vector3(3);
    m.set_vector2(variable, {v.x, v.y});
    return 0;
}

int set_vector3(lua_State *L) {
    Material &m = material_of(L);
    const u32 variable = variable_of(L, 2);
    m.set_vector3(variable, *stack_of(L).get_vector3(3));
    return 0;
}

int set_vector4(lua_State *L) {
    Material &m = material_of(L);
    const u32 variable = variable_of(L, 2);
    m.set_vector4(variable, *stack_of(L).get_vector4(3));
    return 0;
}

int set_matrix4x4(lua_State *L) {
    Material &m = material_of(L);
    const u32 variable = variable_of(L, 2);
    m.set_matrix4x4(variable, *stack_of(L).get_matrix4x4(3));
    return 0;
}

// The colour is (a, r, g, b) in 0 to 255; the variable gets (r, g, b, a) in 0 to 1.
int set_color(lua_State *L) {
    Material &m = material_of(L);
    const u32 variable = variable_of(L, 2);
    const Vector4 &c = *stack_of(L).get_vector4(3);
    // `k` is about 1/255, and nothing is clamped. The script's (255, 128, 0, 64) lies in x to w in
    // that order, so the variable gets about (0.502, 0, 0.251, 1).
    const float k = 0.003921569f;
    m.set_vector4(variable, {c.y * k, c.z * k, c.w * k, c.x * k});
    return 0;
}

int set_shader_pass_flag(lua_State *L) {
    Material &m = material_of(L);
    const char *name = luaL_checkstring(L, 2);
    // Only a real boolean is accepted, so 0 or nil raises an error instead of being taken as on or
    // off.
    luaL_checktype(L, 3, LUA_TBOOLEAN);
    const IdString32 id(name);
    const Array<IdString32> &flags = render_globals::shader_pass_flags().flags;
    u32 bit = 0;
    // A flag's bit is its position in the render globals' list. An unknown name raises an error
    // even for a material whose change would then be ignored.
    while (bit < flags.size() && flags[bit] != id)
        ++bit;
    if (bit == flags.size())
        return luaL_error(L, "Shader pass flag \"%s\" not found in render globals.", name);
    // Only a material in a render world keeps a new mask: the mask lives for its twin.
    if (m.reference.id == RenderObjectReference::NOT_REGISTERED || !m.reference.buffer) return 0;
    // A flag at position 3 gives mask 8: turning it on takes binary 0101 to 1101, and turning it
    // off clears that bit and leaves the others. The 1 has to be 64 bits wide, since a 32-bit one
    // could not be shifted past bit 31.
    const u64 mask = u64(1) << (bit & 63);
    m.set_shader_pass_flags(lua_toboolean(L, 3) ? m.pass_flags | mask : m.pass_flags & ~mask);
    return 0;
}

int set_texture(lua_State *L) {
    Material &m = material_of(L);
    const u32 variable = variable_of(L, 2);
    const char *name = luaL_checkstring(L, 3);
    static const IdString64 TEXTURE("texture");
    ResourceManager &resources = *LuaEnvironment::from_state(L)->resource_manager;
    // Asked first so that a missing texture becomes a Lua error with its name, before
    // `get_void_ptr` is called.
    if (!resources.can_get(TEXTURE, IdString64(name)))
        return luaL_error(L, "Can't find a texture '%s'.", name);
    m.set_texture(variable, resources.get_void_ptr(TEXTURE, IdString64(name)));
    return 0;
}

int set_resource(lua_State *L) {
    Material &m = material_of(L);
    const u32 variable = variable_of(L, 2);
    m.set_texture(variable, get_render_resource(L, 3));
    return 0;
}

const ScriptFunction material_functions[] = {
    {"id", material_id},          {"set_scalar", set_scalar},
    {"set_vector2", set_vector2}, {"set_vector3", set_vector3},
    {"set_vector4", set_vector4}, {"set_matrix4x4", set_matrix4x4},
    {"set_color", set_color},     {"set_shader_pass_flag", set_shader_pass_flag},
    {"set_texture", set_texture}, {"set_resource", set_resource},
};

// --- DisplayAdapter ---

const Array<DisplayAdapterInfo *> *adapter_list() {
    // Null when no application is set or it has no render interface. The callers treat that as an
    // empty list.
    return material_application && material_application->render_interface
               ? &material_application->render_interface->adapters
               : nullptr;
}

const DisplayAdapterInfo &adapter_at(lua_State *L, int i) {
    const u32 index = stack_of(L).get_index(i);
    const Array<DisplayAdapterInfo *> *list = adapter_list();
    const u32 count = list ? list->size() : 0;
    // `luaL_error` does not return, so the dereference below is reached only with a valid index. A
    // null list has count 0, which makes every index fail here.
    if (index >= count)
        luaL_error(L, "'%d' is not a valid adapter index, it must be less than '%d'", int(index), int(count));
    return *(*list)[index];
}

const DisplayOutputInfo &output_at(lua_State *L) {
    // The adapter has to be resolved first, as its output count bounds the second index.
    const DisplayAdapterInfo &adapter = adapter_at(L, 1);
    return *adapter.outputs[get_bounded_index(L, 2, adapter.outputs.size())];
}

int num_adapters(lua_State *L) {
    const Array<DisplayAdapterInfo *> *list = adapter_list();
    lua_pushinteger(L, list ? lua_Integer(list->size()) : 0);
    return 1;
}

int num_outputs(lua_State *L) {
    lua_pushinteger(L, lua_Integer(adapter_at(L, 1).outputs.size()));
    return 1;
}

int num_modes(lua_State *L) {
    lua_pushinteger(L, lua_Integer(output_at(L).modes.size()));
    return 1;
}

int mode(lua_State *L) {
    const DisplayOutputInfo &output = output_at(L);
    // The mode index is argument 3, after the adapter and output that `output_at` reads. Width and
    // height go back as two results.
    const DisplayMode &m = output.modes[get_bounded_index(L, 3, output.modes.size())];
    lua_pushinteger(L, lua_Integer(i32(m.width)));
    lua_pushinteger(L, lua_Integer(i32(m.height)));
    return 2;
}

int adapter_name(lua_State *L) {
    lua_pushstring(L, adapter_at(L, 1).name.c_str());
    return 1;
}

const ScriptFunction display_adapter_functions[] = {
    {"num_adapters", num_adapters}, {"num_outputs", num_outputs}, {"num_modes", num_modes}, {"mode", mode},
    {"name", adapter_name},
};

} // namespace script_material

void load_material_api(LuaEnvironment &env, Application *application, Allocator &) {
    script_material::material_application = application;
    register_functions(env, "Material", script_material::material_functions);
}

void load_display_adapter_api(LuaEnvironment &env, Application *application, Allocator &) {
    // Set here as well, so the adapter queries do not depend on `load_material_api` having run.
    script_material::material_application = application;
    register_functions(env, "DisplayAdapter", script_material::display_adapter_functions);
}

void load_baked_lighting_api(LuaEnvironment &env, Application *, Allocator &) {
    // These names stay registered, so a script that mentions one finds a function instead of nil.
    for (const char *name :
         {"add_unit", "remove_unit", "reset_units", "map", "unmap", "is_loaded", "prepare_bake",
          "prepare_voxel_bake", "bake", "cancel_bake", "save", "has_baker_context"})
        add_inert_function(env, "BakedLighting", name);
}

} // namespace tarrowen
