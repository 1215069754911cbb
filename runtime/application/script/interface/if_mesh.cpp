#include "application/script/interface/if_scene_node.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/shader_pass_flags.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <cstddef>
#include <lua.hpp>

// The `Mesh` module: a unit mesh's materials, shader pass flags, box and sort value.
namespace tarrowen {

namespace {

MeshObject &mesh_of(lua_State *L) {
    LuaStack s = stack_of(L);
    return *static_cast<MeshObject *>(s.get_script_object(1, "MeshObject"));
}

// As messages name a mesh: "#ID[" and its id in 8 hexadecimal digits "]".
const char *mesh_name(const MeshObject &mesh) {
    return temp_printf("#ID[%08x]", mesh.name);
}

// The first slot whose material has the name; -1 when none has.
i32 find_slot(const MeshObject &mesh, IdString32 name) {
    const u32 n = mesh.geometry ? mesh.geometry->materials.size() : 0;
    for (u32 slot = 0; slot < n && slot < mesh.materials.size(); ++slot)
        if (mesh.geometry->materials[slot] == name.id()) return i32(slot);
    return -1;
}

int num_materials(lua_State *L) {
    lua_pushinteger(L, lua_Integer(mesh_of(L).materials.size()));
    return 1;
}

int material(lua_State *L) {
    const MeshObject &mesh = mesh_of(L);
    LuaStack s = stack_of(L);
    u32 slot;
    if (lua_type(L, 2) == LUA_TNUMBER) {
        slot = s.get_index(2);
        if (slot >= mesh.materials.size())
            return luaL_error(
                L, "%s",
                temp_printf("Material index %i out of bounds in Mesh %s", i32(slot), mesh_name(mesh)));
    } else {
        const i32 found = find_slot(mesh, s.get_id32(2));
        if (found < 0)
            return luaL_error(
                L, "%s",
                temp_printf("Material %s not found in Mesh %s", lua_tostring(L, 2), mesh_name(mesh)));
        slot = u32(found);
    }
    push_script_object(L, mesh.materials[slot], "Material", script_owner(L, 1));
    return 1;
}

int has_material(lua_State *L) {
    const MeshObject &mesh = mesh_of(L);
    LuaStack s = stack_of(L);
    lua_pushboolean(L, find_slot(mesh, s.get_id32(2)) >= 0);
    return 1;
}

// A mesh outside any render world keeps its mask: nothing could draw with the change.
int set_shader_pass_flag(lua_State *L) {
    MeshObject &mesh = mesh_of(L);
    LuaStack s = stack_of(L);
    luaL_checktype(L, 3, LUA_TBOOLEAN);
    const IdString32 name = s.get_id32(2);
    const ShaderPassFlags *flags =
        render_globals::initialized() ? &render_globals::shader_pass_flags() : nullptr;
    if (!flags || !flags->has_flag(name))
        return luaL_error(
            L, "%s", temp_printf("Shader pass flag \"%s\" not found in render globals.", lua_tostring(L, 2)));
    const u64 bit = flags->mask(name);
    const u64 mask = lua_toboolean(L, 3) ? mesh.pass_flags | bit : mesh.pass_flags & ~bit;
    if (mesh.reference.registered()) mesh.set_shader_pass_flags(mask);
    return 0;
}

// The mesh's own box, which `LODObject.set_bounding_volume` reads as a bounding volume record: the
// reserved word after the box is that record's radius.
static_assert(offsetof(MeshObject, reserved) == offsetof(MeshObject, bounding_volume) + 24);

int mesh_bounding_volume(lua_State *L) {
    push_script_object(L, mesh_of(L).bounding_volume, "BoundingVolume", script_owner(L, 1));
    return 1;
}

int set_explicit_sort_value(lua_State *L) {
    MeshObject &mesh = mesh_of(L);
    mesh.set_explicit_sort_value(u32(luaL_checkinteger(L, 2)));
    return 0;
}

// The box around its centre in world space and its half extents; an empty box gives the node's
// pose and no extent.
int box(lua_State *L) {
    const MeshObject &mesh = mesh_of(L);
    LuaStack s = stack_of(L);
    const float *b = mesh.bounding_volume;
    const Matrix4x4 &pose = mesh.scene_graph->world[mesh.node];
    if (b[0] <= b[3] && b[1] <= b[4] && b[2] <= b[5]) {
        const OrientedBox box = obb_from_box({pose, {b[0], b[1], b[2]}, {b[3], b[4], b[5]}});
        s.push_matrix4x4(box.pose);
        s.push_vector3(box.max);
    } else {
        s.push_matrix4x4(pose);
        s.push_vector3({0, 0, 0});
    }
    return 2;
}

const ScriptFunction mesh_functions[] = {
    {"num_materials", num_materials},
    {"material", material},
    {"has_material", has_material},
    {"set_shader_pass_flag", set_shader_pass_flag},
    {"bounding_volume", mesh_bounding_volume},
    {"set_explicit_sort_value", set_explicit_sort_value},
    {"box", box},
};

} // namespace

void load_mesh_api(LuaEnvironment &env, Application *, Allocator &) {
    load_scene_node_functions<MeshObject>(env);
    register_functions(env, "Mesh", mesh_functions);
}

} // namespace tarrowen
