#pragma once

#include "application/entity/multi_component_manager.h"

namespace tarrowen {

class MaterialManager;
class MeshObject;
class RenderWorldProxy;
class ResourceManager;
class SceneGraphComponent;
class TransformComponent;
struct MeshGeometry;
struct Skin;

// Render meshes of entities, any number per entity: each a mesh object of a "scene" resource's mesh
// on a node of the entity's scene graph (or of its transform's one-node graph), with a material
// manager of its own picked from material sets. An entity's meshes go with it at once.
class MeshComponent : public MultiComponentManager {
public:
    enum : u32 { RECORD_BYTES = 56, MATERIAL_ENTRY_BYTES = 16, MESH_FIELDS_BYTES = 44 };

    MeshComponent(Allocator &backing, EntityManager &entities, RenderWorldProxy *render_world,
                  ResourceManager *resources, TransformComponent *transforms,
                  SceneGraphComponent *scene_graphs);
    ~MeshComponent() override;

    void register_types(EntitySpawner &spawner) override;
    void on_create(u32) override {}
    void on_destroy(u32 instance) override;
    void before_move(u32, u32) override {}
    void move(u32 destination, u32 source) override;
    u32 instance_size() override { return 2 * sizeof(void *); }
    void relocate_data(void *data, u32 new_capacity, u32 old_capacity) override;

    // `fields` are the 44 bytes of a mesh record from its culling flags on. Returns {instance, id}.
    u64 create_mesh_instance(Entity entity, MeshGeometry *geometry, u32 mesh_name, const u8 *fields,
                             MaterialManager *materials, const Skin *skin, u64 scene_name);
    // Copies the materials the entries pick out of material sets; entries that fail are logged
    // and left out. `entries` are m records of 16 bytes.
    MaterialManager *build_material_manager(u32 m, const u8 *entries);
    // The material of the instance's slot from a material resource (see MeshObject::set_material),
    // mirrored to the render world while the mesh is registered there.
    void set_material(u32 instance, u32 slot_name, const void *material_resource, u32 material_name);

    RenderWorldProxy *render_world;
    ResourceManager *resources;
    TransformComponent *transforms;
    SceneGraphComponent *scene_graphs;
    u32 listener_key;
    MeshObject **meshes;
    MaterialManager **materials;
};

} // namespace tarrowen
