/*
 * Lets scripts put a mesh on an entity and change the material of one of its slots. Both bindings
 * take the component manager from argument 1 and the entity from argument 2, and both reach
 * resources through the resource manager that the component manager holds. Creation returns a
 * number to the script, while the material call finds its instance by entity and integer id. Names
 * or ids that cannot be resolved raise a Lua error, which leaves the function at once, so the code
 * below each check may rely on it.
 */
#include "application/entity/mesh_component.h"
#include "application/script/interface/entity_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "engine/scene_resource/scene_resource.h"
#include "foundation/resource/resource_manager.h"

#include <lua.hpp>

// The `MeshComponent` module: render meshes of "scene" resources on entities, and their materials.
namespace tarrowen {
namespace entity_script {

namespace {

const char *const MODULE = "MeshComponent";

MeshComponent &manager(lua_State *L) {
    return *static_cast<MeshComponent *>(static_cast<ComponentManagerBase *>(get_manager(L, 1, MODULE)));
}

int create_with_mesh(lua_State *L) {
    // With just the manager and the entity, the shared creation function does the work; the scene
    // and mesh names are read only for the longer form.
    if (lua_gettop(L) == 2) return create_multi_instance(L, MODULE);
    MeshComponent &m = manager(L);
    const Entity e = get_entity(L, 2);
    LuaStack s{L, 0, 0};
    const IdString64 scene_name = s.get_id64(3);
    const IdString64 mesh_name = s.get_id64(4);
    static const IdString64 SCENE("scene");
    if (!m.resources || !m.resources->can_get(SCENE, scene_name))
        luaL_error(L, "Scene not found '%s'", lua_tostring(L, 3));
    const auto *scene = static_cast<const SceneResource *>(m.resources->get_void_ptr(SCENE, scene_name));
    // Meshes are looked up in the scene by a 32-bit id, so the 64-bit name is converted first; the
    // new instance receives the same id.
    const u32 mesh_id = IdString32(mesh_name).id();
    const SceneResource::MeshLookup mesh = scene->find_mesh(mesh_id);
    if (!mesh.mesh) luaL_error(L, "Mesh not found '%s'", lua_tostring(L, 4));
    // No node name and the mesh's own bounds and defaults.
    const u8 fields[MeshComponent::MESH_FIELDS_BYTES] = {};
    MaterialManager *materials = m.build_material_manager(0, nullptr);
    const u64 made =
        m.create_mesh_instance(e, mesh.mesh, mesh_id, fields, materials, mesh.skin, scene_name.id());
    // The script gets the upper 32 bits of the result: 0x0000000500000002 gives 5.
    lua_pushinteger(L, lua_Integer(made >> 32));
    return 1;
}

int set_material(lua_State *L) {
    MeshComponent &m = manager(L);
    const Entity e = get_entity(L, 2);
    const u32 id = u32(luaL_checkinteger(L, 3));
    LuaStack s{L, 0, 0};
    const u32 slot = s.get_id32(4).id();
    const IdString64 resource_name = s.get_id64(5);
    const u32 material = s.get_id32(6).id();
    static const IdString64 MATERIAL("material");
    const void *resource = get_script_resource(L, *m.resources, MATERIAL, resource_name);
    // The name is checked only when the resource holds a set of materials; a null resource or a
    // single material goes through without a search.
    if (resource && !material_resource::is_single(resource) &&
        !static_cast<MaterialManager *>(material_resource::object(resource))->find(material))
        luaL_error(L, "Material '%s' not found in resource", lua_tostring(L, 6));
    // A lookup result of 0 counts as no instance, so entry 0 of the mesh array is not consulted.
    const u32 instance = m.lookup(e, id);
    if (!instance || !m.meshes[instance]) luaL_error(L, "Mesh instance not found %d", int(id));
    m.set_material(instance, slot, resource, material);
    return 0;
}

} // namespace

void load_mesh_component(LuaEnvironment &env) {
    register_multi_instance_functions(env, MODULE);
    static const ScriptFunction FUNCTIONS[] = {
        {"create_with_mesh", create_with_mesh},
        {"set_material", set_material},
    };
    register_functions(env, MODULE, FUNCTIONS);
}

} // namespace entity_script
} // namespace tarrowen
