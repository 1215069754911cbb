/*
 * Makes the private material copies that particle effects draw with, and tells the render side
 * about them through records. Two kinds of result come out: a material set for one particle id,
 * and a mesh entry kept in meshes and shared by unit, mesh and key. Both start from the visualizer
 * entries in the effect's data and get their materials from copy_material. Both register the
 * copies with the render world first and then write a record that names them by object id. The
 * copies belong to the set or entry, and the destroy methods give them back in both worlds.
 */
#include "application/particle/particle_effect.h"
#include "application/particle/particle_world_implementation.h"
#include "application/particle/particle_world_records.h"
#include "application/rendering/render_world_proxy.h"
#include "application/unit/unit_resource.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/math_helpers.h"

#include <cstring>

namespace tarrowen::particle_world_internal {

namespace {

const IdString64 MATERIAL("material");
const IdString64 UNIT("unit");

// Copies the bytes out, because a position inside resource data need not be aligned for T.
template <typename T> T read(const u8 *at) {
    T v;
    memcpy(&v, at, sizeof v);
    return v;
}

// The visualizer entries of every cloud of an effect, in order.
template <typename F> void each_visualizer(const void *effect, F &&f) {
    const ParticleCloudRecord *cloud = particle_effect::first_cloud(effect);
    for (u32 c = 0; c < particle_effect::header(effect).cloud_count;
         ++c, cloud = particle_effect::next_cloud(cloud)) {
        const u8 *at = particle_effect::at(cloud, cloud->visualizer_offset);
        for (u32 v = 0; v < cloud->visualizer_count; ++v) {
            const particle_effect::VisualizerEntry e = particle_effect::visualizer_at(at);
            // The check comes before the callback, so a visitor can compare e.type without
            // handling values out of range.
            if (e.type >= particle_effect::VISUALIZER_TYPE_COUNT) TW_ERROR("Bad visualizer");
            f(*cloud, e);
            at = particle_effect::next_visualizer(e);
        }
    }
}

// A copy of a single material, or of the set's material for the slot (its first without one).
Material *copy_material(Allocator &a, ResourceManager *resources, const void *resource, u32 slot) {
    // Null comes back when the resource has no set object or the set has no slots, so callers have
    // to check. A slot that holds a live material is cloned; otherwise a new material is set up
    // from the slot's template.
    if (material_resource::is_single(resource)) return Material::create(resource, a);
    MaterialManager *set = static_cast<MaterialManager *>(material_resource::object(resource));
    MaterialSlot *found = set ? set->find(slot) : nullptr;
    if (!found && set && !set->slots.empty()) found = set->slots[0];
    if (!found) return nullptr;
    if (found->material) return make_new<Material>(a, a, *found->material, 1);
    Material *m = make_new<Material>(a, a, resources);
    Material::set_template(*m, &found->material_template, resources);
    return m;
}

// Gives 0 for a type the manager doesn't know. prepare_mesh compares these counts for equality to
// learn whether its copies are stale.
u32 change_count(ResourceManager &resources, const IdString64 &type) {
    ScopedLock l(resources.lock);
    const ResourceTypeEntry *t = resources.find_type(type.id());
    return t ? t->change_count : 0;
}

} // namespace

// Lists the material name and resource of billboards and ribbons. Meshes are left out because
// prepare_mesh resolves their materials per geometry slot.
void ParticleWorldImplementation::visualizer_info(const void *resource, Array<ParticleVisualizerInfo> &out) {
    each_visualizer(resource, [&](const ParticleCloudRecord &cloud,
                                  const particle_effect::VisualizerEntry &e) {
        if (e.type != particle_effect::VISUALIZER_BILLBOARD && e.type != particle_effect::VISUALIZER_RIBBON)
            return;
        if (read<u32>(e.record + 16) != 1) return;
        out.push_back({cloud.material_key, read<u32>(e.record), read<u64>(e.record + 8)});
    });
}

void ParticleWorldImplementation::prepare_visualizers(const void *resource) {
    each_visualizer(resource, [&](const ParticleCloudRecord &, const particle_effect::VisualizerEntry &e) {
        if (e.type == particle_effect::VISUALIZER_MESH) prepare_mesh(e.record);
    });
}

// Builds a new set on each call and hands it to the caller, who frees it with
// destroy_material_set. A material resource with the effect's own name wins if it is a set; if it
// is absent or a single material, the visualizers' entries are used.
ParticleMaterialSet *ParticleWorldImplementation::build_material_set(ParticleId id, const void *resource,
                                                                     u64 name) {
    ParticleMaterialSet *set = make_new<ParticleMaterialSet>(allocator, allocator);
    const void *own = nullptr;
    {
        ScopedLock l(resource_manager->lock);
        own = resource_manager->find(MATERIAL, IdString64(name));
    }
    if (own && !material_resource::is_single(own)) {
        // A material set named after the effect: each of its materials by its own name.
        const MaterialManager *manager = static_cast<const MaterialManager *>(material_resource::object(own));
        for (u32 i = 0; manager && i < manager->slots.size(); ++i) {
            Material *m = copy_material(allocator, resource_manager, own, manager->slots[i]->name);
            // Here the slot name serves as both lookup and render name. In the other branch the
            // lookup name is the cloud's, so several visualizers of one cloud share it.
            if (m) set->push_back({manager->slots[i]->name, manager->slots[i]->name, m});
        }
    } else {
        Array<ParticleVisualizerInfo> info(allocator);
        visualizer_info(resource, info);
        for (const ParticleVisualizerInfo &v : info) {
            const void *r = resource_manager->get_void_ptr(MATERIAL, IdString64(v.material_resource));
            if (Material *m = copy_material(allocator, resource_manager, r, v.material_name))
                set->push_back({v.cloud_name, v.material_name, m});
        }
    }
    // Few elements: an insertion sort keeps equal names in their order.
    for (u32 i = 1; i < set->size(); ++i)
        for (u32 k = i; k > 0 && (*set)[k - 1].lookup_name > (*set)[k].lookup_name; --k) {
            const ParticleMaterial t = (*set)[k];
            (*set)[k] = (*set)[k - 1];
            (*set)[k - 1] = t;
        }
    // Registration comes before the record, because the render side turns each id in the record
    // into an object as it applies it.
    if (render_world)
        for (const ParticleMaterial &e : *set)
            render_world->register_material(*e.material);
    const u32 n = set->size();
    // The pairs end at byte 16 + 8n, and 12(n + 1) covers that for n of 1 or more: 24 bytes for n
    // = 1, and 36 where 32 are used for n = 2. An empty set takes 24 bytes, of which the id and a
    // zero count are filled in here.
    if (u8 *p = write_record(particle_record::MATERIALS, n ? 12 * (n + 1) : 24)) {
        memcpy(p + 8, &id, 4);
        memcpy(p + 12, &n, 4);
        for (u32 i = 0; i < n; ++i) {
            const u32 pair[2] = {(*set)[i].render_name, (*set)[i].material->reference.id};
            memcpy(p + 16 + 8 * i, pair, 8);
        }
    }
    return set;
}

void ParticleWorldImplementation::destroy_material_set(ParticleMaterialSet *set) {
    if (!set) return;
    for (const ParticleMaterial &e : *set) {
        // The reference is stored in the material, so the render twin has to be released before
        // the material is destroyed.
        if (render_world) render_world->destroy_object(e.material->reference);
        Material::destroy(allocator, e.material);
    }
    make_delete(allocator, set);
}

void ParticleWorldImplementation::destroy_mesh_entry(ParticleMeshEntry *entry) {
    for (Material *m : entry->materials) {
        // A slot whose material couldn't be copied is kept as null in the list.
        if (!m) continue;
        if (render_world) render_world->destroy_object(m->reference);
        Material::destroy(allocator, m);
    }
    make_delete(allocator, entry);
}

// Makes sure an up-to-date entry exists for the mesh this visualizer record names. An unchanged
// entry returns early and writes no record; a stale one is destroyed and built again.
void ParticleWorldImplementation::prepare_mesh(const u8 *record) {
    const u64 unit_name = read<u64>(record);
    const u32 mesh_name = read<u32>(record + 8);
    const u32 override_count = read<u32>(record + 12);
    const u64 key = read<u64>(record + 16);
    // The offset counts from the start of the visualizer record. Each override takes 16 bytes: a
    // 64-bit slot id, then a 64-bit material name.
    const u8 *overrides = record + read<u32>(record + 24);

    const UnitResource &unit =
        *static_cast<const UnitResource *>(resource_manager->get_void_ptr(UNIT, IdString64(unit_name)));
    // Both counts are read before the materials are fetched, so a change counted during the build
    // makes the entry look stale on the next call.
    const u32 unit_unloads = change_count(*resource_manager, UNIT);
    const u32 material_unloads = change_count(*resource_manager, MATERIAL);
    ErrorContextScope unit_context("unit", IdString64(unit_name));
    ErrorContextScope mesh_context("mesh", IdString32(mesh_name));

    for (u32 i = 0; i < meshes.size(); ++i) {
        ParticleMeshEntry &m = *meshes[i];
        if (m.unit != unit_name || m.mesh != mesh_name || m.key != key) continue;
        if (m.unit_unloads == unit_unloads && m.material_unloads == material_unloads) return;
        destroy_mesh_entry(meshes[i]);
        // The last entry fills the gap, so the order of meshes isn't kept. Removing the stale
        // entry keeps one entry per unit, mesh and key.
        meshes[i] = meshes.back();
        meshes.pop_back();
        break;
    }

    const UnitMeshResource *mesh = nullptr;
    for (const UnitMeshResource *m : unit.meshes)
        if (m->name == mesh_name) mesh = m; // the last of the name
    if (!mesh)
        TW_ERROR("Unit '%s' has no mesh '%s'", IdString64(unit_name).to_string(),
                 IdString32(mesh_name).to_string());

    // Each slot's material resource: the override's, else the unit's table's.
    const u32 slots = mesh->geometry ? mesh->geometry->materials.size() : 0;
    // All names are resolved before the entry is allocated, so a slot without a material is
    // reported before any copy exists.
    Array<u64> names(allocator);
    for (u32 s = 0; s < slots; ++s) {
        const u32 slot = mesh->geometry->materials[s];
        u64 material = 0;
        // The upper half of the 64-bit id is what must equal the slot, so 0x1234567800000000
        // matches slot 0x12345678. The first match with a nonzero material wins; a zero one is
        // passed over and the unit's table can still supply the name.
        for (u32 o = 0; o < override_count && !material; ++o)
            if (u32(read<u64>(overrides + 16 * o) >> 32) == slot)
                material = read<u64>(overrides + 16 * o + 8);
        if (!material) {
            // Lower-bound search, which needs unit.materials sorted by rising slot. Looking for 20
            // in 10, 20, 30: mid 1 sets hi to 1, mid 0 sets lo to 1, and the search ends at index
            // 1.
            u32 lo = 0, hi = unit.materials.size();
            while (lo < hi) {
                const u32 mid = (lo + hi) / 2;
                if (unit.materials[mid].slot < slot)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo == unit.materials.size() || unit.materials[lo].slot != slot)
                TW_ERROR("Material slot '%s' of mesh '%s' is named neither by an override nor by unit '%s'",
                         IdString32(slot).to_string(), IdString32(mesh_name).to_string(),
                         IdString64(unit_name).to_string());
            material = unit.materials[lo].material;
        }
        names.push_back(material);
    }

    ParticleMeshEntry *entry = make_new<ParticleMeshEntry>(allocator, allocator);
    entry->unit_unloads = unit_unloads;
    entry->material_unloads = material_unloads;
    entry->unit = unit_name;
    entry->mesh = mesh_name;
    entry->key = key;
    entry->mesh_data = mesh;
    for (u32 s = 0; s < slots; ++s) {
        const void *r = resource_manager->get_void_ptr(MATERIAL, IdString64(names[s]));
        Material *m = copy_material(allocator, resource_manager, r, mesh->geometry->materials[s]);
        // Loaded materials wait for a mesh object to resolve their shader; no mesh object draws
        // these, so their render twins resolve it themselves, or the particles draw nothing.
        if (m) m->defer_shader = 0;
        if (m && render_world) render_world->register_material(*m);
        // A null is pushed too, so index s here stays the same as index s in the geometry's slot
        // list.
        entry->materials.push_back(m);
    }
    meshes.push_back(entry);

    const u32 n = entry->materials.size();
    // The mesh node's own transform N rides after the material list: its particles draw with N x
    // the cloud's world matrix.
    u8 *p = write_record(particle_record::MESH, 44 + 4 * n + 64);
    if (!p) return;
    const Matrix4x4 node = mesh->node < unit.scene_graph.node_count
                               ? matrix4x4_from_local_transform(unit.scene_graph.local[mesh->node])
                               : Matrix4x4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // The matrix follows the ids directly: with n = 2 it starts at byte 52 and the record is 116
    // bytes long.
    memcpy(p + 44 + 4 * n, &node, 64);
    // Just the address travels, so the unit resource must stay loaded while the render side uses
    // it.
    const u64 address = reinterpret_cast<uintptr_t>(mesh);
    memcpy(p + 8, &unit_name, 8);
    memcpy(p + 16, &mesh_name, 4);
    // The key sits at 24 rather than 20 to stay 8-byte aligned.
    memcpy(p + 24, &key, 8);
    memcpy(p + 32, &address, 8);
    memcpy(p + 40, &n, 4);
    for (u32 i = 0; i < n; ++i) {
        const u32 object =
            entry->materials[i] ? entry->materials[i]->reference.id : u32(particle_record::NO_OBJECT);
        memcpy(p + 44 + 4 * i, &object, 4);
    }
}

} // namespace tarrowen::particle_world_internal
