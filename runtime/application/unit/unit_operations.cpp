/*
 * Applies visibility, culling, shader pass flags and materials to the render objects of a unit,
 * and measures its bounding box. The setters change the state held by the scene objects first,
 * then pass it on through the reflect calls or the render world proxy. Where a material is
 * replaced, the render object of the old one is destroyed through the proxy and the new one
 * registered before the mesh reflects its materials and skinning. Without a proxy that render-side
 * step is left out. Visibility and shader pass flags can also descend through the linked child
 * units.
 */
#include "application/rendering/lod_object.h"
#include "application/rendering/render_world_proxy.h"
#include "application/terrain/terrain_object.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/sorted_search.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <cfloat>
#include <cstring>

namespace tarrowen {

namespace {

// Meshes with none of the bits 0, 1 and 4 (0x13) in their culling flags are passed over by the
// material setters below.
enum : u32 { RENDER_FLAGS_MASK = 0x13, LIGHT_HIDDEN = 0x2 };

// Binary search, so the groups must be sorted by ascending name. The lower bound may land on the
// next larger name or past the end, hence both checks before the pointer is returned.
const UnitIndexList *find_group(const Array<UnitIndexList> &groups, u32 name) {
    const u32 i =
        lower_bound_by_key(groups.data(), groups.size(), name, [](const UnitIndexList &g) { return g.name; });
    return i < groups.size() && groups[i].name == name ? &groups[i] : nullptr;
}

// Row-vector convention: the translation sits in row 3. With an identity rotation and row 3
// holding (5, 0, 0), the point (1, 0, 0) becomes (6, 0, 0).
Vector3 transform_point(const Vector3 &p, const Matrix4x4 &m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

} // namespace

void Unit::set_visibility(u32 group, bool visible) {
    const UnitIndexList *g = find_group(resource->visibility_groups, group);
    if (!g) return;
    // The indices come from the resource, so one beyond the unit's mesh list is skipped. An
    // unknown group changes nothing.
    for (u32 i : g->indices)
        if (i < meshes.size()) meshes[i]->set_visibility(visible, UNIT_ALL_CONTEXTS);
}

bool Unit::has_visibility_group(u32 group) const {
    return find_group(resource->visibility_groups, group) != nullptr;
}

void Unit::set_unit_visibility(bool visible, u8 context, bool recurse) {
    for (MeshObject *m : meshes)
        m->set_visibility(visible, context);
    // Only the meshes take a context. LOD objects, terrains and lights have a single state, which
    // changes for context 1 or for all contexts; any other context leaves them as they are.
    if (context == 1 || context == UNIT_ALL_CONTEXTS) {
        for (LODObject *lod : lod_objects)
            lod->set_visibility(visible);
        for (TerrainObject *t : terrains)
            t->set_visibility(visible ? 0xFF : 0);
        for (Light *l : lights) {
            l->state.flags =
                visible ? (l->state.flags & ~u32(LIGHT_HIDDEN)) : (l->state.flags | LIGHT_HIDDEN);
            l->reflect_state();
        }
    }
    if (!recurse) return;
    for (Unit *child = first_child; child; child = child->next_sibling)
        child->set_unit_visibility(visible, context, true);
}

void Unit::set_culling(bool enabled) {
    for (MeshObject *m : meshes)
        m->set_culling(enabled);
    for (LODObject *lod : lod_objects)
        lod->set_culling(enabled);
}

void Unit::set_shader_pass_flag_for_meshes(u32 bit, bool set, bool recurse) {
    // The bit wraps at 64, which keeps the shift defined: bit 70 addresses bit 6.
    const u64 flag = u64(1) << (bit % 64);
    for (MeshObject *m : meshes) {
        // A mesh that isn't registered keeps its old pass flags; they aren't stored for later.
        if (!m->reference.registered()) continue;
        m->set_shader_pass_flags(set ? (m->pass_flags | flag) : (m->pass_flags & ~flag));
    }
    if (!recurse) return;
    for (Unit *child = first_child; child; child = child->next_sibling)
        child->set_shader_pass_flag_for_meshes(bit, set, true);
}

void Unit::set_material(u32 slot, const void *material_resource) {
    // Name handed on with the material: the slot itself for a single or null material. For a set
    // that has no entry called `slot`, the name of its first entry is used instead, so the mesh
    // still gets a material from the set.
    u32 material_name = slot;
    if (material_resource && !material_resource::is_single(material_resource)) {
        MaterialManager *set = static_cast<MaterialManager *>(material_resource::object(material_resource));
        if (set && !set->slots.empty() && !set->find(slot)) material_name = set->slots[0]->name;
    }
    RenderWorldProxy *proxy = render_objects();
    for (MeshObject *m : meshes) {
        if (!(m->culling_flags & RENDER_FLAGS_MASK)) continue;
        const u32 before = m->reference.id;
        // The buffer is read before the material changes, so the destroy below names the one the
        // old render object was in.
        RenderObjectReference old = {MeshObject::NO_ID, m->reference.buffer};
        const MeshObject::Replaced r = m->set_material(slot, material_resource, material_name);
        if (!proxy || before == MeshObject::NO_ID) continue;
        old.id = r.old_id;
        if (r.old_id != MeshObject::NO_ID) proxy->destroy_object(old);
        if (r.material) proxy->register_material(*r.material);
        m->reflect_materials();
        m->reflect_skinning();
    }
    for (TerrainObject *t : terrains)
        t->set_material(slot, material_resource, proxy);
}

void Unit::set_all_materials(const void *material_resource) {
    RenderWorldProxy *proxy = render_objects();
    for (MeshObject *m : meshes) {
        if (!(m->culling_flags & RENDER_FLAGS_MASK)) continue;
        // Collects one record per replacement, as a single call can replace several materials of
        // the mesh; each record is then settled with the proxy.
        Array<MeshObject::Replaced> replaced(*allocator);
        m->set_all_materials(replaced, material_resource);
        if (!proxy || !m->reference.registered()) continue;
        for (const MeshObject::Replaced &r : replaced) {
            if (r.old_id != MeshObject::NO_ID)
                proxy->destroy_object(RenderObjectReference{r.old_id, m->reference.buffer});
            if (r.material) proxy->register_material(*r.material);
        }
        m->reflect_materials();
        m->reflect_skinning();
    }
}

void Unit::set_material_variation(MaterialManager *variation) {
    material_set = variation;
    RenderWorldProxy *proxy = render_objects();
    for (MeshObject *m : meshes) {
        if (!(m->culling_flags & RENDER_FLAGS_MASK) || !m->geometry) continue;
        const u32 slots = m->geometry->materials.size();
        // Mesh materials pair by index with the geometry's material names, so the array must have
        // the geometry's length before it is indexed below.
        m->materials.resize(slots);
        for (u32 i = 0; i < slots; ++i) {
            MaterialSlot *found = variation ? variation->find(m->geometry->materials[i]) : nullptr;
            // A variation without this material keeps the mesh's current one.
            if (!found || !found->material) continue;
            // The mesh owns its materials: they live on its allocator.
            Allocator &a = *m->allocator;
            void *p = a.allocate(sizeof(Material), alignof(Material)).pointer;
            Material *copy = p ? new (p) Material(a, *found->material, 1) : nullptr;
            // When the allocation fails the slot keeps its old material, because the old one is
            // released only once the copy exists.
            if (!copy) continue;
            if (Material *old = m->materials[i]) {
                // The render object goes first, since its reference is stored in the material that
                // is freed next.
                if (proxy) proxy->destroy_object(old->reference);
                Material::destroy(a, old);
            }
            m->materials[i] = copy;
            if (proxy && m->reference.registered()) proxy->register_material(*copy);
        }
        m->reflect_materials();
        m->reflect_skinning();
    }
}

void Unit::set_light_material(Light &light, u64 material_name) {
    u32 index = 0;
    // Ends at lights.size() for a light that isn't in the unit's list; the size checks below then
    // leave light_materials alone.
    while (index < lights.size() && lights[index] != &light)
        ++index;
    RenderWorldProxy *proxy = render_objects();
    if (Material *old = light.material) {
        if (proxy) proxy->destroy_object(old->reference);
        // The light must let go of the material before its memory is freed, or it would hold a
        // dangling pointer.
        light.set_material(nullptr);
        Material::destroy(*allocator, old);
        if (index < light_materials.size()) light_materials[index] = 0;
    }
    // The block carries the bound material's name, so copying a light's block copies its material.
    const u64 none = 0;
    // Cleared ahead of the early returns, so a zero name or a failed lookup leaves the light with
    // no material and no name in its block.
    memcpy(&light.state.further[1], &none, sizeof none);
    if (!material_name) return;
    static const IdString64 MATERIAL("material");
    const void *r = resource_manager ? resource_manager->find(MATERIAL, IdString64(material_name)) : nullptr;
    if (!r) {
        logging::log(LOG_WARNING, "Unit",
                     temp_printf("Cannot retrieve material resource: `%s` to bind to light",
                                 IdString64(material_name).to_string()));
        return;
    }
    Material *m = nullptr;
    if (material_resource::is_single(r)) {
        m = Material::create(r, *allocator);
    } else {
        MaterialManager *set = static_cast<MaterialManager *>(material_resource::object(r));
        // A light holds one material, so a set contributes a copy of its first entry, allocated
        // like a single material on the unit's allocator, where the next call frees it.
        if (set && !set->slots.empty() && set->slots[0]->material) {
            void *p = allocator->allocate(sizeof(Material), alignof(Material)).pointer;
            m = p ? new (p) Material(*allocator, *set->slots[0]->material, 1) : nullptr;
        }
    }
    if (!m) return;
    if (proxy) proxy->register_material(*m);
    if (index < light_materials.size()) light_materials[index] = material_name;
    memcpy(&light.state.further[1], &material_name, sizeof material_name);
    light.set_material(m);
}

UnitBox Unit::box() const {
    UnitBox b;
    b.pose = scene_graph.node_count ? scene_graph.world[0]
                                    : Matrix4x4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // Starts inverted so that the first corner replaces both ends. If nothing is merged the box
    // stays that way, with min greater than max, and callers can tell it is empty by that.
    b.min = {FLT_MAX, FLT_MAX, FLT_MAX};
    b.max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    const Matrix4x4 to_root = math::inverse(b.pose);
    // Merges a local box placed by a node, in the root's frame.
    auto merge = [&](u32 node, const float *v) {
        if (node >= scene_graph.node_count) return;
        // Node to world, then world to root, applied left to right. For the root node itself this
        // is the identity, up to rounding.
        const Matrix4x4 placed = math::multiply(scene_graph.world[node], to_root);
        // All eight corners are needed because a rotated box can have its extremes at any of them.
        // The bits of `corner` choose max over min for x, y and z: corner 5 (binary 101) takes
        // v[3], v[1], v[5], which is max x, min y, max z.
        for (u32 corner = 0; corner < 8; ++corner) {
            const Vector3 p = transform_point(
                {v[(corner & 1) ? 3 : 0], v[(corner & 2) ? 4 : 1], v[(corner & 4) ? 5 : 2]}, placed);
            b.min = {p.x < b.min.x ? p.x : b.min.x, p.y < b.min.y ? p.y : b.min.y,
                     p.z < b.min.z ? p.z : b.min.z};
            b.max = {p.x > b.max.x ? p.x : b.max.x, p.y > b.max.y ? p.y : b.max.y,
                     p.z > b.max.z ? p.z : b.max.z};
        }
    };
    for (const MeshObject *m : meshes)
        merge(m->node, m->bounding_volume);
    for (const TerrainObject *t : terrains)
        merge(t->node, t->description->bounds);
    return b;
}

} // namespace tarrowen
