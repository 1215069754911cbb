/*
 * Lets plug-ins read a unit's meshes, actors, shapes and mover through opaque pointers, without
 * knowing the engine's types. A plug-in turns a unit reference into a unit pointer, asks for a
 * count, and then passes indices below that count to the per-item calls. Shape queries are handed
 * to the shared geometry readers, which fill caller-owned records. Many results point straight
 * into live engine objects, so they hold only as long as the unit and its data stay in place.
 */
#include "application/plugin/plugin_unit_api.h"

#include "application/plugin/unit_api.h"
#include "application/unit/unit.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/physics/actor.h"
#include "engine/physics/mover.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/physics/unit_geometry_readers.h"
#include "engine/scene/mesh_object.h"

#include <cstring>

namespace tarrowen {

namespace plugin_unit_geometry_table {

namespace {

namespace readers = plugin_unit_geometry_api;

Unit &unit_of(void *unit) {
    return *static_cast<Unit *>(unit);
}

Actor *actor_of(void *actor) {
    return static_cast<Actor *>(actor);
}

void *scene_graph(void *unit) {
    return &unit_of(unit).scene_graph;
}

uint32_t unit_reference(void *unit) {
    return unit_of(unit).reference;
}

uint32_t num_meshes(void *unit) {
    return unit_of(unit).meshes.size();
}

// The index must be below `num_meshes`; it is not checked here. Index and vertex pointers refer to
// the mesh's own buffers, and only the pose is copied.
void mesh_geometry(void *unit, uint32_t index, MeshGeometryRecord *record) {
    const Unit &u = unit_of(unit);
    const MeshObject &mesh = *u.meshes[index];
    // Clearing first gives a mesh without geometry a defined result: null buffers and zero
    // triangles, with the pose still filled in below.
    memset(record, 0, sizeof *record);
    if (const MeshGeometry *g = mesh.geometry) {
        const IndexBufferDescription &d = g->indices.description;
        record->indices = g->indices.data.data();
        // The indices are read as a plain triangle list, so 36 indices give 12 triangles.
        record->triangle_count = d.index_count / 3;
        // The size is in bytes per index: a non-zero `index_width` means 4 and zero means 2.
        record->index_size = d.index_width ? 4 : 2;
        record->vertices = mesh_geometry::find_channel(*g, 0, &record->vertex_format, &record->vertex_stride);
    }
    // Takes the world matrix of the mesh's node as it is now; a later move of the unit does not
    // reach the record.
    memcpy(record->pose, &u.scene_graph.world[mesh.node], sizeof record->pose);
}

// An id of 0 counts as no id and gives null. Otherwise the pointer leads to the field inside the
// unit, not to a copy.
const uint64_t *unit_id(void *unit) {
    const Unit &u = unit_of(unit);
    return u.id ? &u.id : nullptr;
}

uint32_t num_actors(void *unit) {
    return unit_of(unit).actors.size();
}

void *actor(void *unit, uint32_t index) {
    return unit_of(unit).actors[index];
}

// Navigation building takes only actors that collide.
uint8_t actor_flag(void *actor) {
    return actor_of(actor)->collision_enabled;
}

bool is_static(void *actor) {
    return actor_of(actor)->px_actor->getType() == physx::PxActorType::eRIGID_STATIC;
}

// The PhysX cast gives null for an actor that is not a rigid dynamic, so a static actor answers
// false before its flags are touched.
bool is_kinematic(void *actor) {
    const physx::PxRigidDynamic *body = actor_of(actor)->px_actor->is<physx::PxRigidDynamic>();
    return body && body->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC);
}

uint32_t shape_count(void *actor) {
    return actor_of(actor)->px_actor->getNbShapes();
}

int32_t shape_geometry_type(void *actor, uint32_t shape) {
    return readers::shape_geometry_type(actor_of(actor), shape);
}

// The readers write their outputs only on success, so a mismatch leaves the record untouched.
bool shape_sphere(void *actor, uint32_t shape, ShapeSphereRecord *r) {
    return readers::shape_sphere(actor_of(actor), shape, r->pose, &r->radius);
}

bool shape_capsule(void *actor, uint32_t shape, ShapeCapsuleRecord *r) {
    return readers::shape_capsule(actor_of(actor), shape, r->pose, &r->radius, &r->half_height);
}

bool shape_box(void *actor, uint32_t shape, ShapeBoxRecord *r) {
    return readers::shape_box(actor_of(actor), shape, r->pose, r->half_extents);
}

// Shares its record type with `mesh_geometry`, but `vertex_format` is not among the outputs here,
// so it keeps what the caller's record held. The same goes for the convex version.
bool shape_triangle_mesh(void *actor, uint32_t shape, MeshGeometryRecord *r) {
    return readers::shape_triangle_mesh(actor_of(actor), shape, r->pose, &r->indices, &r->triangle_count,
                                        &r->vertices, &r->vertex_stride, &r->index_size);
}

bool shape_convex_mesh(void *actor, uint32_t shape, MeshGeometryRecord *r) {
    return readers::shape_convex_mesh(actor_of(actor), shape, r->pose, &r->indices, &r->triangle_count,
                                      &r->vertices, &r->vertex_stride, &r->index_size);
}

// The count starts at 0 because the reader leaves it alone on failure, so a wrong shape or polygon
// reads as a polygon without vertices.
uint32_t convex_polygon_vertex_count(void *actor, uint32_t shape, uint32_t polygon) {
    u32 count = 0;
    readers::convex_polygon_vertex_count(actor_of(actor), shape, polygon, &count);
    return count;
}

// A failed read also gives 0, which looks the same as a real base of 0; the polygon's vertex count
// tells the two apart.
uint32_t convex_polygon_index_base(void *actor, uint32_t shape, uint32_t polygon) {
    u32 base = 0;
    readers::convex_polygon_index_base(actor_of(actor), shape, polygon, &base);
    return base;
}

bool shape_heightfield(void *actor, uint32_t shape, HeightFieldRecord *r) {
    return readers::shape_heightfield(actor_of(actor), shape, &r->rows, &r->columns, &r->row_scale,
                                      &r->column_scale);
}

bool heightfield_sample(void *actor, uint32_t shape, float x, float z, float position[3]) {
    return readers::heightfield_sample(actor_of(actor), shape, x, z, position);
}

void *mover(void *unit) {
    return unit_of(unit).active_mover;
}

// The pointer leads into the live mover, so the caller sees later changes to the masks.
const void *mover_filter(void *mover) {
    // The two masks sit side by side.
    return &static_cast<Mover *>(mover)->group_mask;
}

uint64_t mover_shape_word(void *mover) {
    const Mover &m = *static_cast<Mover *>(mover);
    u32 radius, height;
    memcpy(&radius, &m.radius, 4);
    memcpy(&height, &m.height, 4);
    return u64(height) << 32 | radius;
}

// The entries are matched to the slots by position, so their order must follow `UnitGeometryApi`.
// Swapping two functions of the same signature, such as `num_meshes` and `num_actors`, would still
// compile and give plug-ins the wrong answers.
UnitGeometryApi table = {
    scene_graph,
    unit_reference,
    num_meshes,
    mesh_geometry,
    unit_id,
    num_actors,
    actor,
    actor_flag,
    is_static,
    is_kinematic,
    shape_count,
    shape_geometry_type,
    shape_sphere,
    shape_capsule,
    shape_box,
    shape_triangle_mesh,
    shape_convex_mesh,
    convex_polygon_vertex_count,
    convex_polygon_index_base,
    shape_heightfield,
    heightfield_sample,
    mover,
    mover_filter,
    mover_shape_word,
};

} // namespace

} // namespace plugin_unit_geometry_table

namespace {

// Points at the first float of the node's world matrix inside the scene graph. The node index is
// not checked, and the pointer is good only while the graph's matrix storage stays where it is.
const float *world_pose(void *scene_graph, int32_t node) {
    return &static_cast<SceneGraph *>(scene_graph)->world[node].m[0][0];
}

SceneGraphApi scene_graph_table = {world_pose};

// The counterpart of `unit_reference`: a plug-in can keep the number and resolve it again at each
// use instead of holding a unit pointer.
void *unit(uint32_t reference) {
    return unit_reference::dereference(reference);
}

UnitReferenceApi unit_reference_table = {unit};

} // namespace

UnitGeometryApi *unit_geometry_api_table() {
    return &plugin_unit_geometry_table::table;
}

SceneGraphApi *scene_graph_api_table() {
    return &scene_graph_table;
}

UnitReferenceApi *unit_reference_api_table() {
    return &unit_reference_table;
}

} // namespace tarrowen
