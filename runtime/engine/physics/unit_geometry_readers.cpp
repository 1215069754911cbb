/*
 * Answers questions about the PhysX shapes of an actor: their type, size, world placement and mesh
 * data. Each reader finds the shape by index, asks PhysX for one kind of geometry, which fails for
 * a shape of another kind, and only then fills its outputs. Mesh readers hand out pointers into
 * the PhysX mesh itself, so callers must not free them or use them after the mesh is released. A
 * convex mesh is read in two stages: the whole buffers first, then each polygon's range within
 * them.
 */
#include "engine/physics/unit_geometry_readers.h"

#include "engine/physics/actor.h"
#include "engine/physics/physx/physics_world_internal.h"

#include <cstring>

namespace tarrowen::plugin_unit_geometry_api {

namespace {

// The shape at `index`, or null past the actor's shapes (plug-ins pass what they were told, but the
// index is theirs).
physx::PxShape *shape_of(Actor *actor, u32 index) {
    // The index is checked before PhysX is asked, so the call below finds exactly one shape to
    // write. An actor without a physics actor counts as having no shapes.
    if (!actor || !actor->px_actor || index >= actor->px_actor->getNbShapes()) return nullptr;
    physx::PxShape *shape = nullptr;
    actor->px_actor->getShapes(&shape, 1, index);
    return shape;
}

// Dereferences the physics actor unchecked; callers come here only after `shape_of` has returned a
// shape, which proves it exists.
physx::PxTransform world_pose(Actor *actor, const physx::PxShape &shape) {
    return shape_global_pose(shape, *actor->px_actor);
}

void write_matrix(const Matrix4x4 &m, float *out) {
    memcpy(out, m.m, sizeof m.m);
}

// The world matrix with the mesh scale applied along the shape's axes.
void write_scaled_matrix(Actor *actor, const physx::PxShape &shape, const physx::PxMeshScale &scale,
                         float *out) {
    Matrix4x4 m = transform_to_matrix(world_pose(actor, shape));
    const float s[3] = {scale.scale.x, scale.scale.y, scale.scale.z};
    // Rows 0 to 2 are the axes, so each is stretched by its own factor and the translation in row
    // 3 stays. With scale (2, 1, 1), mesh point (1, 0, 0) lands two units along the X axis.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] *= s[r];
    write_matrix(m, out);
}

} // namespace

// Works for planes too, which have no reader of their own here. A null actor or one without a
// physics actor also gives -1.
i32 shape_geometry_type(Actor *actor, u32 index) {
    physx::PxShape *shape = shape_of(actor, index);
    return shape ? i32(shape->getGeometryType()) : -1;
}

bool shape_sphere(Actor *actor, u32 index, float *world, float *radius) {
    physx::PxShape *shape = shape_of(actor, index);
    physx::PxSphereGeometry g;
    if (!shape || !shape->getSphereGeometry(g)) return false;
    write_matrix(transform_to_matrix(world_pose(actor, *shape)), world);
    *radius = g.radius;
    return true;
}

// PhysX capsules lie along their local X axis, the matrix's first row, and the half height leaves
// out the caps: radius 0.5 and half height 1 make a capsule 3 long.
bool shape_capsule(Actor *actor, u32 index, float *world, float *radius, float *half_height) {
    physx::PxShape *shape = shape_of(actor, index);
    physx::PxCapsuleGeometry g;
    if (!shape || !shape->getCapsuleGeometry(g)) return false;
    write_matrix(transform_to_matrix(world_pose(actor, *shape)), world);
    *radius = g.radius;
    *half_height = g.halfHeight;
    return true;
}

// Extents are measured from the centre along the matrix's axes: a box of 2 by 4 by 6 gives 1, 2,
// 3.
bool shape_box(Actor *actor, u32 index, float *world, float *half_extents) {
    physx::PxShape *shape = shape_of(actor, index);
    physx::PxBoxGeometry g;
    if (!shape || !shape->getBoxGeometry(g)) return false;
    write_matrix(transform_to_matrix(world_pose(actor, *shape)), world);
    half_extents[0] = g.halfExtents.x;
    half_extents[1] = g.halfExtents.y;
    half_extents[2] = g.halfExtents.z;
    return true;
}

bool shape_triangle_mesh(Actor *actor, u32 index, float *world, const void **indices, u32 *triangle_count,
                         const void **vertices, u32 *vertex_stride, u32 *index_size) {
    physx::PxShape *shape = shape_of(actor, index);
    physx::PxTriangleMeshGeometry g;
    if (!shape || !shape->getTriangleMeshGeometry(g)) return false;
    const physx::PxTriangleMesh &mesh = *g.triangleMesh;
    // The vertices stay in unscaled mesh space, so they reach their world place only through this
    // matrix.
    write_scaled_matrix(actor, *shape, g.scale, world);
    *indices = mesh.getTriangles();
    *triangle_count = mesh.getNbTriangles();
    *vertices = mesh.getVertices();
    *vertex_stride = 12;
    *index_size = mesh.getTriangleMeshFlags() & physx::PxMeshFlag::e16_BIT_INDICES ? 2 : 4;
    return true;
}

// Rows and columns count samples, not cells, and the scales are the distances between samples: 5
// rows at scale 2 span 8 units. Heights come from `heightfield_sample`.
bool shape_heightfield(Actor *actor, u32 index, u32 *rows, u32 *columns, float *row_scale,
                       float *column_scale) {
    physx::PxShape *shape = shape_of(actor, index);
    physx::PxHeightFieldGeometry g;
    if (!shape || !shape->getHeightFieldGeometry(g)) return false;
    *rows = g.heightField->getNbRows();
    *columns = g.heightField->getNbColumns();
    *row_scale = g.rowScale;
    *column_scale = g.columnScale;
    return true;
}

// Row and column are in sample units and may be fractional. True means that the shape is a height
// field, not that the point lies within its grid.
bool heightfield_sample(Actor *actor, u32 index, float row, float column, float *point) {
    physx::PxShape *shape = shape_of(actor, index);
    physx::PxHeightFieldGeometry g;
    if (!shape || !shape->getHeightFieldGeometry(g)) return false;
    const float height = g.heightField->getHeight(row, column);
    // Rows run along local X and columns along local Z. Row 2.5 at row scale 4 gives x = 10.
    const physx::PxVec3 local(row * g.rowScale, height * g.heightScale, column * g.columnScale);
    const physx::PxVec3 p = world_pose(actor, *shape).transform(local);
    point[0] = p.x;
    point[1] = p.y;
    point[2] = p.z;
    return true;
}

// Polygons vary in length, so the one-byte indices can't be split by a fixed count;
// `convex_polygon_index_base` and `convex_polygon_vertex_count` give each polygon's range.
bool shape_convex_mesh(Actor *actor, u32 index, float *world, const void **indices, u32 *polygon_count,
                       const void **vertices, u32 *vertex_stride, u32 *index_size) {
    physx::PxShape *shape = shape_of(actor, index);
    physx::PxConvexMeshGeometry g;
    if (!shape || !shape->getConvexMeshGeometry(g)) return false;
    const physx::PxConvexMesh &mesh = *g.convexMesh;
    write_scaled_matrix(actor, *shape, g.scale, world);
    *indices = mesh.getIndexBuffer();
    *polygon_count = mesh.getNbPolygons();
    *vertices = mesh.getVertices();
    *vertex_stride = 12;
    *index_size = 1;
    return true;
}

namespace {

bool polygon_of(Actor *actor, u32 index, u32 polygon, physx::PxHullPolygon &data) {
    physx::PxShape *shape = shape_of(actor, index);
    physx::PxConvexMeshGeometry g;
    // The order matters: `g.convexMesh` is set only once the geometry call has succeeded. PhysX
    // refuses a polygon number past the hull's polygons.
    return shape && shape->getConvexMeshGeometry(g) && g.convexMesh->getPolygonData(polygon, data);
}

} // namespace

bool convex_polygon_vertex_count(Actor *actor, u32 index, u32 polygon, u32 *count) {
    physx::PxHullPolygon data;
    if (!polygon_of(actor, index, polygon, data)) return false;
    *count = data.mNbVerts;
    return true;
}

// A polygon's indices are the entries from base up to base + count: base 4 with count 4 means
// entries 4 to 7 of the index buffer.
bool convex_polygon_index_base(Actor *actor, u32 index, u32 polygon, u32 *base) {
    physx::PxHullPolygon data;
    if (!polygon_of(actor, index, polygon, data)) return false;
    *base = data.mIndexBase;
    return true;
}

} // namespace tarrowen::plugin_unit_geometry_api
