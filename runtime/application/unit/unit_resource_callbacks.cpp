/*
 * Carries a unit resource through its life. load reads it and requests render resources;
 * make_physics_objects then turns cooked shapes into physics objects and binds the triangle trees
 * that material queries use. flush completes the Flow instance image that units copy, and
 * assign_materials gives a mesh the materials named by the resource's table.
 * release_physics_objects and destroy undo the work, each clearing references before the memory
 * behind them goes.
 */
#include "application/unit/unit_resource_callbacks.h"

#include "application/flow/flow_subroutines.h"
#include "application/unit/unit_resource.h"
#include "application/unit/unit_resource_reader.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/geometry/mesh_geometry/geometry_accessor.h"
#include "engine/geometry/mesh_geometry/triangle_tree.h"
#include "engine/physics/physics_mesh_factory.h"
#include "engine/renderer/render_globals.h"
#include "engine/scene/mesh_object.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {
namespace unit_resource {

namespace {

enum : u32 { KEEP_FLAGS = mesh_geometry::KEEP_POSITIONS | mesh_geometry::KEEP_POSITIONS_AND_SKINNING };

// Several meshes may share a geometry; the first in the list speaks for all of them, and its flags
// decide how the geometry is treated. Null when no mesh uses it.
const UnitMeshResource *first_mesh_of(const UnitResource &r, const MeshGeometry *g) {
    for (const UnitMeshResource *m : r.meshes)
        if (m->geometry == g) return m;
    return nullptr;
}

// A lower-bound search, so the table must be sorted by slot. With slots 10, 20, 30 and 20 sought,
// high drops to 1, low rises to 1, and entry 1 matches.
const UnitMaterialEntry *find_material(const UnitResource &r, u32 slot) {
    u32 low = 0, high = r.materials.size();
    while (low < high) {
        const u32 middle = (low + high) / 2;
        if (r.materials[middle].slot < slot)
            low = middle + 1;
        else
            high = middle;
    }
    return low < r.materials.size() && r.materials[low].slot == slot ? &r.materials[low] : nullptr;
}

// A geometry's extra data is its triangle tree, read in place by the material queries: it is checked
// against the rest of the blob and, when the geometry keeps them, its indices.
void check_triangle_tree(const UnitResource &r, const MeshGeometry &g, const u8 *tree, u64 size) {
    // Without kept positions just the index count is known; the index pointers stay null and the
    // vertex count 0.
    mesh_geometry::TriangleTreeBounds bounds = {g.indices.description.index_count, nullptr, nullptr, 0};
    const UnitMeshResource *mesh = first_mesh_of(r, &g);
    mesh_geometry::GeometryAccessor positions;
    u32 format;
    if (mesh && (mesh->flags & KEEP_FLAGS) &&
        mesh_geometry::position_accessor(g, positions, format, bounds.vertex_count)) {
        bounds.indices16 = positions.indices16;
        bounds.indices32 = positions.indices32;
    }
    // Alignment is tested first, so the checker is never handed a misaligned tree.
    const char *error = reinterpret_cast<uintptr_t>(tree) % 4
                            ? "has a triangle tree at an unaligned offset"
                            : mesh_geometry::check_triangle_tree(tree, size, bounds);
    if (error) TW_ERROR("Corrupt resource: the compiled `unit` data of `%s` %s", r.name.to_string(), error);
}

void bind_geometry_extra(UnitResource &r) {
    // The reader checked every pair against the table and the geometries.
    const u8 *table = r.geometry_extra.data();
    u32 n = 0;
    memcpy(&n, table, 4);
    for (u32 i = 0; i < n; ++i) {
        u32 pair[2];
        // Pairs follow the 4-byte count, 8 bytes each: pair 2 starts at byte 20. They are copied
        // out because the byte array promises no alignment for wider reads.
        memcpy(pair, table + 4 + 8 * u64(i), 8);
        MeshGeometry &g = *r.mesh_geometries[pair[0]];
        // The table stores offsets but no sizes, so the limit passed is all that remains up to the
        // end of the blob.
        check_triangle_tree(r, g, table + pair[1], r.geometry_extra.size() - pair[1]);
        // The geometry borrows this memory: geometry_extra must not be resized or freed while the
        // tree can still be queried.
        g.extra_data = table + pair[1];
    }
}

} // namespace

UnitResource *load(const IdString64 *name, InputArchive &archive, Allocator &a,
                   RenderResourceContext *context) {
    const IdString64 id = name ? *name : IdString64();
    ErrorContextScope scope("unit", id);
    void *memory =
        a.allocate(sizeof(UnitResource), alignof(UnitResource) > 8 ? alignof(UnitResource) : 8).pointer;
    TW_ASSERT(memory, "Out of memory for unit resource `%s`", id.to_string());
    // Its named allocators unregister only when it is destroyed: a read that does not come back (a
    // fatal error that a test's exit hook unwinds) must not leave them registered.
    struct Unfinished {
        ~Unfinished() { make_delete(*allocator, resource); }
        UnitResource *resource;
        Allocator *allocator;
    } unfinished = {new (memory) UnitResource(a), &a};
    UnitResource *r = unfinished.resource;
    // Named before reading, so that a damaged resource is reported by its name.
    r->name = id;
    read(*r, archive);
    // Must follow the read, which supplies the geometries and the mesh flags this step goes by.
    request_render_resources(*r, context);
    // Ownership passes to the caller; with the pointer still set, the guard would destroy the
    // resource being returned.
    unfinished.resource = nullptr;
    return r;
}

void request_render_resources(UnitResource &r, RenderResourceContext *context) {
    for (MeshGeometry *g : r.mesh_geometries) {
        const UnitMeshResource *mesh = first_mesh_of(r, g);
        if (mesh && (mesh->flags & KEEP_FLAGS))
            mesh_geometry::create_render_resources_keep(*g, context, mesh->flags);
        else
            mesh_geometry::create_render_resources(*g, context);
    }
}

void release_render_resources(UnitResource &r, RenderResourceContext &context) {
    for (MeshGeometry *g : r.mesh_geometries)
        mesh_geometry::release_render_resources(*g, context);
}

// Render resources are released while their geometries still exist, and the Flow data leaves the
// live set while its address is still valid. A null context or live set skips its step.
void destroy(UnitResource *r, Allocator &a, RenderResourceContext *context, LiveFlowSet *live) {
    if (!r) return;
    if (context) release_render_resources(*r, *context);
    if (live && !r->flow_data.empty()) live->remove(static_cast<const void *>(r->flow_data.data()));
    make_delete(a, r);
}

void make_physics_objects(UnitResource &r, PhysicsMeshFactory &physics) {
    for (ActorResource *actor : r.actors) {
        for (ActorResource::Shape &s : actor->shapes) {
            if (s.type == SHAPE_TRIANGLE_MESH || s.type == SHAPE_CONVEX_MESH) {
                MemoryPhysicsInputStream stream(s.cooked.data(), s.cooked.size());
                s.physics_object = s.type == SHAPE_TRIANGLE_MESH ? physics.createTriangleMesh(stream)
                                                                 : physics.createConvexMesh(stream);
                // The object is recorded twice, in its shape and in the resource's list. The list
                // lets the destructor release it; release_physics_objects has to clear both.
                if (s.physics_object) r.physics_meshes.push_back(s.physics_object);
            } else if (s.type == SHAPE_HEIGHT_FIELD) {
                const ActorResource::HeightField &h = s.geometry.height_field;
                const PhysicsHeightFieldDesc desc = {h.rows,          h.columns, 1,    4, s.cooked.data(),
                                                     s.cooked.size(), -1000.0f,  0.0f, 0};
                s.physics_object = physics.createHeightField(desc);
                if (s.physics_object) r.height_fields.push_back(s.physics_object);
            } else {
                continue;
            }
            // The bytes stay allocated until the resource goes.
            s.cooked.resize(0);
        }
    }
    // Binding reads a count from the start of the table, so an empty table must not get there.
    if (!r.geometry_extra.empty()) bind_geometry_extra(r);
}

void release_physics_objects(UnitResource &r) {
    for (ActorResource *actor : r.actors) {
        for (ActorResource::Shape &s : actor->shapes) {
            if (!s.physics_object) continue;
            s.physics_object->release();
            s.physics_object = nullptr;
        }
    }
    // These lists hold the same pointers the shapes just released. Emptying them keeps the
    // destructor from releasing the objects again.
    r.physics_meshes.set_capacity(0);
    r.height_fields.set_capacity(0);
}

void flush(UnitResource &r, ResourceManager *manager) {
    const flow::FlowData *data = reinterpret_cast<const flow::FlowData *>(r.flow_data.data());
    // The emptiness test must come before the subroutine count, which is read through the data
    // pointer. The flag makes later calls return here, so the subroutine data is appended just
    // once.
    if (r.flow_resolved || r.flow_data.empty() || data->subroutine_count == 0) {
        r.flow_resolved = true;
        return;
    }
    // Every unit later copies one complete image: the unit's own, then its subroutines' nested
    // depth-first, laid out here once.
    const u32 n = r.flow_instance_data.size();
    const u32 needed = flow::resolve_subroutines(data, manager);
    // The sum is taken in 64 bits, since a 32-bit one could wrap and pass the test.
    TW_ASSERT(u64(n) + needed < 0xFFFFFFFFu, "Unit `%s` needs %u bytes of Flow instance data after its %u",
              r.name.to_string(), needed, n);
    r.flow_instance_data.resize(n + needed);
    // Taken after the resize, which may move the array. With 100 bytes of the unit's own and 60
    // needed, the array grows to 160 and the cursor starts at byte 100.
    u8 *cursor = r.flow_instance_data.data() + n;
    flow::lay_out_subroutines(data, cursor, r.flow_instance_data.data());
    r.flow_resolved = true;
}

// Goes through the slots of the mesh's geometry, so a mesh without one is left alone. A slot
// counts as missing both when the table lacks it and when the manager cannot supply its material.
void assign_materials(MeshObject &mesh, const UnitResource &r, ResourceManager &manager) {
    static const IdString64 MATERIAL("material");
    if (!mesh.geometry) return;
    const Array<u32> &slots = mesh.geometry->materials;
    for (u32 i = 0; i < slots.size(); ++i) {
        const u32 slot = slots[i];
        const UnitMaterialEntry *entry = find_material(r, slot);
        if (entry && manager.can_get(MATERIAL, IdString64(entry->material))) {
            mesh.set_material(slot, manager.get_void_ptr(MATERIAL, IdString64(entry->material)), slot);
            continue;
        }
        const char *slot_text = id_names::text(IdString32(slot));
        const char *mesh_text = id_names::text(IdString32(mesh.name));
        const char *unit_text = id_names::text(r.name);
        // Any level other than the warning one reports a missing material as an error.
        if (render_globals::missing_material_level() != render_globals::MISSING_MATERIAL_WARNING)
            TW_ERROR("No material for slot `%s` in mesh `%s` of unit `%s`", slot_text, mesh_text, unit_text);
        logging::log(
            LOG_WARNING, "Unit",
            temp_printf("Failed assigning a material to slot `%s` in mesh `%s` and unit `%s`, assigning "
                        "default material instead.",
                        slot_text, mesh_text, unit_text));
        // The mesh's default: the fallback material of the substitute shader.
        if (!mesh.materials[i]) mesh.set_material(slot, nullptr, slot);
    }
}

} // namespace unit_resource
} // namespace tarrowen
