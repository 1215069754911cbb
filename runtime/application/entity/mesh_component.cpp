/*
 * Gives entities mesh objects, each paired with a material manager of its own, and keeps the
 * render world informed of them. Spawning looks the mesh up in its scene resource, builds the
 * materials, then creates the object and its instance; set_material() can later swap a single
 * material. Two parallel arrays own the mesh and the manager of an instance. A destroy callback on
 * the entity releases both at once, so that no render object stays behind a dead entity. The
 * render world may be null, in which case the objects exist without being registered.
 */
#include "application/entity/mesh_component.h"

#include "application/entity/entity_manager.h"
#include "application/entity/entity_spawner.h"
#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "application/rendering/render_world_proxy.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene_graph/scene_graph.h"
#include "engine/scene_resource/scene_resource.h"
#include "foundation/collection/stable_sort.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const CHANNEL = "MeshComponent";

template <typename T> T read(const u8 *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Records of 56 + 16 m bytes: the scene and mesh names, the mesh fields, m material entries.
void spawn_meshes(void *context, const Entity *entities, u32 n, const u32 *indices, const void *data,
                  u32 data_size) {
    auto &self = *static_cast<MeshComponent *>(context);
    static const IdString64 SCENE("scene");
    const u8 *record = static_cast<const u8 *>(data);
    const u8 *end = record + data_size;
    for (u32 i = 0; i < n; ++i) {
        TW_ASSERT(end - record >= MeshComponent::RECORD_BYTES,
                  "Corrupt entity data: mesh %u of %u past %u bytes", i, n, data_size);
        // The material count lies in the fixed part, so it can be read only after the check above.
        // The full size is then computed in 64 bits: 2 materials give 56 + 32 = 88 bytes, while
        // 0x10000000 of them would wrap to just 56 in 32 bits.
        const u32 m = read<u32>(record + 52);
        const u64 bytes = MeshComponent::RECORD_BYTES + u64(m) * MeshComponent::MATERIAL_ENTRY_BYTES;
        TW_ASSERT(u64(end - record) >= bytes,
                  "Corrupt entity data: the materials of mesh %u run past %u bytes", i, data_size);
        const u64 scene_name = read<u64>(record);
        const u32 mesh_name = read<u32>(record + 8);
        const auto *scene =
            static_cast<const SceneResource *>(self.resources->get_void_ptr(SCENE, IdString64(scene_name)));
        const SceneResource::MeshLookup mesh = scene->find_mesh(mesh_name);
        if (!mesh.mesh) {
            logging::log(LOG_ERROR, CHANNEL,
                         temp_printf("Mesh `%s` is not in scene `%s`: the entity gets no mesh for it",
                                     IdString32(mesh_name).to_string(), IdString64(scene_name).to_string()));
        } else {
            // Materials are built only once the mesh is known, because the new instance takes
            // ownership of the manager; in the branch above there would be no owner to free it.
            MaterialManager *materials = self.build_material_manager(m, record + MeshComponent::RECORD_BYTES);
            self.create_mesh_instance(entities[indices[i]], mesh.mesh, mesh_name, record + 12, materials,
                                      mesh.skin, scene_name);
        }
        record += bytes;
    }
}

// A callback is registered for each mesh instance, so an entity with two meshes gets here twice.
void destroy_entity_meshes(void *listener, Entity entity) {
    static_cast<MeshComponent *>(listener)->destroy_all(entity);
}

} // namespace

MeshComponent::MeshComponent(Allocator &backing, EntityManager &entities, RenderWorldProxy *render_world,
                             ResourceManager *resources, TransformComponent *transforms,
                             SceneGraphComponent *scene_graphs)
    : MultiComponentManager("mesh_component", backing, entities), render_world(render_world),
      resources(resources), transforms(transforms), scene_graphs(scene_graphs), listener_key(0),
      meshes(nullptr), materials(nullptr) {
    allocate(256);
    listener_key = entities.add_listener(this);
}

// Instance 0 is unused, so the loop starts at 1. Entities may outlive this component with
// callbacks still pending; removing the listener makes the entity manager skip them instead of
// calling into a destroyed object. The entity manager, and the render world if there is one, must
// therefore still exist here.
MeshComponent::~MeshComponent() {
    for (u32 i = 1; i < count; ++i)
        on_destroy(i);
    entities->remove_listener(listener_key);
}

void MeshComponent::register_types(EntitySpawner &spawner) {
    spawner.register_component_type("mesh", spawn_meshes, nullptr, this);
}

// The render world is told first, while the mesh and its materials still exist to supply their
// references. The mesh is deleted before the material manager it was given, so it does not outlive
// it. Clearing both slots makes a repeated call harmless.
void MeshComponent::on_destroy(u32 i) {
    if (MeshObject *mesh = meshes[i]) {
        if (render_world) {
            for (Material *material : mesh->materials)
                if (material) render_world->destroy_object(material->reference);
            render_world->destroy_object(mesh->reference);
        }
        make_delete(allocator, mesh);
    }
    if (materials[i]) make_delete(allocator, materials[i]);
    meshes[i] = nullptr;
    materials[i] = nullptr;
}

// Both arrays must move together, since they share the instance index. Whatever the destination
// held is overwritten without being freed, so it must have been released before.
void MeshComponent::move(u32 d, u32 s) {
    meshes[d] = meshes[s];
    materials[d] = materials[s];
    meshes[s] = nullptr;
    materials[s] = nullptr;
}

void MeshComponent::relocate_data(void *data, u32 new_capacity, u32 old_capacity) {
    auto *moved_meshes = static_cast<MeshObject **>(data);
    // Both arrays share one block, and the second begins after `new_capacity` pointers: at byte
    // 2048 for 256 instances, at 4096 for 512. That offset changes with the capacity, so one copy
    // of the whole old block would put the managers in the wrong place.
    auto *moved_materials = reinterpret_cast<MaterialManager **>(moved_meshes + new_capacity);
    if (old_capacity) {
        memcpy(static_cast<void *>(moved_meshes), meshes, sizeof(void *) * old_capacity);
        memcpy(static_cast<void *>(moved_materials), materials, sizeof(void *) * old_capacity);
    }
    meshes = moved_meshes;
    materials = moved_materials;
}

// An entry that cannot be resolved is logged and left out, so the result may hold fewer slots than
// `m`: 3 entries with one missing resource give 2. The caller owns the returned manager, which
// also serves as the allocator for its slots and materials.
MaterialManager *MeshComponent::build_material_manager(u32 m, const u8 *entries) {
    static const IdString64 MATERIAL("material");
    MaterialManager *out = make_new<MaterialManager>(allocator, allocator);
    Allocator &slots = *out;
    for (u32 k = 0; k < m; ++k) {
        const u8 *entry = entries + u64(k) * MATERIAL_ENTRY_BYTES;
        const IdString64 resource_name(read<u64>(entry));
        const u32 slot_name = read<u32>(entry + 8), material_name = read<u32>(entry + 12);
        const void *resource = resources ? resources->find(MATERIAL, resource_name) : nullptr;
        if (!resource) {
            logging::log(LOG_WARNING, CHANNEL,
                         temp_printf("Cannot get material resource `#ID[%016llx]`",
                                     static_cast<unsigned long long>(resource_name.id())));
            continue;
        }
        if (material_resource::is_single(resource)) {
            logging::log(
                LOG_WARNING, CHANNEL,
                temp_printf("The material resource `%s` is not a material set. MeshComponent does not yet "
                            "support single material assignment.",
                            resource_name.to_string()));
            continue;
        }
        auto &set = *static_cast<MaterialManager *>(material_resource::object(resource));
        // A material name of 0 selects the first slot of the set, and an empty set counts as not
        // found.
        const MaterialSlot *found =
            material_name ? set.find(material_name) : (set.slots.empty() ? nullptr : set.slots[0]);
        if (!found || !found->material) {
            logging::log(LOG_WARNING, CHANNEL,
                         temp_printf("Did not find material `%s` in material resource `%s`",
                                     IdString32(material_name).to_string(), resource_name.to_string()));
            continue;
        }
        // The slot and its material are new objects, so this instance has its own to register and
        // destroy. The slot takes the name from the entry, which may differ from the name of the
        // material in the set.
        MaterialSlot *slot = make_new<MaterialSlot>(slots, slots);
        slot->name = slot_name;
        slot->material_template.textures = found->material_template.textures;
        slot->material_template.pairs = found->material_template.pairs;
        slot->material_template.shader64 = found->material_template.shader64;
        slot->material_template.shader32 = found->material_template.shader32;
        slot->material_template.variables = found->material_template.variables;
        slot->material_template.values = found->material_template.values;
        slot->material = make_new<Material>(slots, slots, *found->material, 0u);
        out->slots.push_back(slot);
    }
    // Slots are ordered by name, not by their place in the record. The stable sort keeps entries
    // with equal names in record order.
    stable_sort(out->slots.data(), out->slots.size(),
                [](const MaterialSlot *a, const MaterialSlot *b) { return a->name < b->name; });
    out->materialised = 1;
    return out;
}

// `fields` points 12 bytes into the spawn record: culling flags at 0, the choice of object data at
// 4, that data from 8 and the node name at 36. The values are copied out bytewise because the
// record need not be aligned for them. The new instance takes ownership of `material_manager`.
u64 MeshComponent::create_mesh_instance(Entity entity, MeshGeometry *geometry, u32 mesh_name,
                                        const u8 *fields, MaterialManager *material_manager, const Skin *skin,
                                        u64 scene_name) {
    SceneGraph *graph = scene_graphs ? scene_graphs->scene_graph(entity) : nullptr;
    if (!graph) graph = &transforms->render_scene_graph(transforms->create(entity));
    const u32 node_name = read<u32>(fields + 36);
    // Node 0 is the fallback when no node has the wanted name; among duplicates the first one
    // wins.
    u32 node = 0;
    for (u32 k = 0; k < graph->node_count; ++k)
        if (graph->names[k] == node_name) {
            node = k;
            break;
        }
    MeshObjectPrototype p = {};
    p.culling_flags = read<u32>(fields);
    p.name = mesh_name;
    p.scene_graph = graph;
    p.node = node;
    // The record's object data, or the geometry's own: the local box and the word after it.
    const void *object_data = read<u8>(fields + 4) ? static_cast<const void *>(fields + 8)
                                                   : static_cast<const void *>(geometry->bounds);
    memcpy(p.bounding_volume, object_data, sizeof p.bounding_volume);
    memcpy(&p.reserved, static_cast<const u8 *>(object_data) + sizeof p.bounding_volume, 4);
    p.skin = skin;
    MeshObject *mesh = make_new<MeshObject>(allocator, allocator, p, geometry);
    mesh->assign_materials(material_manager, scene_name);
    if (render_world) render_world->register_mesh(*mesh, 0, scene_name);
    // The low 32 bits of the result are the instance index. The slots are filled through the
    // members after this call, because creating an instance may relocate the arrays.
    const u64 made = create_instance(entity);
    meshes[u32(made)] = mesh;
    materials[u32(made)] = material_manager;
    entities->add_destroy_callback(entity, listener_key, destroy_entity_meshes);
    return made;
}

// The instance must hold a mesh, as the pointer is used unchecked. Without a render world, or for
// a mesh that has no id there, the swap ends with the mesh object itself.
void MeshComponent::set_material(u32 instance, u32 slot_name, const void *material_resource,
                                 u32 material_name) {
    MeshObject &mesh = *meshes[instance];
    const u32 before = mesh.reference.id;
    const MeshObject::Replaced r = mesh.set_material(slot_name, material_resource, material_name);
    if (!render_world || before == MeshObject::NO_ID) return;
    // The replaced material is known only by its id at this point, so its reference is rebuilt
    // with the buffer of the mesh. The new material is registered before the mesh reflects its
    // changed list, so that its registration is already under way when the list is passed on.
    if (r.old_id != MeshObject::NO_ID)
        render_world->destroy_object(RenderObjectReference{r.old_id, mesh.reference.buffer});
    if (r.material) render_world->register_material(*r.material);
    mesh.reflect_materials();
    mesh.reflect_skinning();
}

} // namespace tarrowen
