/*
 * Keeps a local copy of the geometry around a capsule and answers sweeps and penetration tests
 * from it. The cache is a run of 4-byte words holding records of varying length, each a header and
 * a body, beside one shared triangle array. refresh_cache puts static shapes first and appends
 * dynamic shapes and other movers behind them, so the second part can be replaced alone. Shape
 * geometry is stored relative to the centre of the cached box, and the tests move the capsule into
 * that space and contacts back out. Pointers to records hold until the cache next changes.
 */
#include "engine/physics/physx/mover_collision.h"

#include "engine/physics/physx/physics_world_internal.h"

#include <float.h>
#include <string.h>

namespace tarrowen {

using physx::PxBounds3;
using physx::PxQuat;
using physx::PxTransform;
using physx::PxTriangle;
using physx::PxVec3;

// Inverted on purpose: `inside` fails against it for every ordinary box, so a cache that was reset
// is gathered anew at its next use.
PxBounds3 empty_bounds() {
    return {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
}

namespace mover_collision {
namespace {

// PhysX lays capsules along their local X axis and points plane normals along it.
const PxVec3 X_AXIS(1, 0, 0);
const u32 HEADER_WORDS = sizeof(MoverGeometry) / 4;
// A starting size that doubles whenever the overlap query needs more room.
const u32 FIRST_TOUCHES = 100;
const u32 FIRST_MESH_INDICES = 256;

PxVec3 vec(const float *f) {
    return {f[0], f[1], f[2]};
}

PxVec3 centre_of(const PxBounds3 &b) {
    return (b.minimum + b.maximum) * 0.5f;
}

// Appends a record of the given kind and returns its body (zeroed) to be filled.
float *append_record(MoverGeometryCache &cache, u32 kind, const PxVec3 &offset, const void *reference) {
    // The resize can move the buffer, so a body must be filled before the next record is appended.
    // MOVER_RECORD_WORDS fixes the length here and the stride in the loops that walk the records;
    // the two have to agree.
    const u32 at = cache.records.size();
    cache.records.resize(at + MOVER_RECORD_WORDS[kind]);
    memset(&cache.records[at], 0, 4 * MOVER_RECORD_WORDS[kind]);
    MoverGeometry *g = reinterpret_cast<MoverGeometry *>(&cache.records[at]);
    g->kind = kind;
    g->offset[0] = offset.x, g->offset[1] = offset.y, g->offset[2] = offset.z;
    // Copies as many bytes as a pointer has, so the argument must point to at least that much: the
    // address of a shape pointer, or two index words.
    memcpy(g->reference, reference, sizeof(void *));
    return reinterpret_cast<float *>(&cache.records[at + HEADER_WORDS]);
}

void put(float *to, const PxVec3 &v) {
    to[0] = v.x, to[1] = v.y, to[2] = v.z;
}

// Grows by doubling plus 10, so the capacity of 0 that reset_cache leaves works as well: 0, 10,
// 30, 70.
void push_triangle(MoverGeometryCache &cache, const PxTriangle &t) {
    if (cache.triangles.size() == cache.triangles.capacity()) {
        cache.triangles.set_capacity(2 * cache.triangles.capacity() + 10);
    }
    cache.triangles.push_back(t);
}

// A triangles record: its triangles are those appended since `first`.
void close_triangles(MoverGeometryCache &cache, u32 first, const PxVec3 &offset,
                     const physx::PxShape *shape) {
    float *body = append_record(cache, MOVER_TRIANGLES, offset, &shape);
    // A count and a start index, written as raw bits into the float body. With 10 triangles before
    // and 22 after, they are 12 and 10. An index stays right when the triangle array is
    // reallocated, where a pointer would not.
    const u32 words[2] = {cache.triangles.size() - first, first};
    memcpy(body, words, sizeof words);
}

PxVec3 scale_vertex(const physx::PxMeshScale &scale, const PxVec3 &v) {
    return scale.rotation.rotate(scale.rotation.rotateInv(v).multiply(scale.scale));
}

// Replaces the endless plane by a square of two triangles around the projection of the box centre.
// Its half side is the box diagonal, so it covers the plane's whole cut through the box: a box of
// 2 by 2 by 1 has a diagonal of 3 and gets a square of side 6.
void gather_plane(MoverGeometryCache &cache, const PxTransform &pose, const PxBounds3 &bounds,
                  const PxVec3 &offset, const physx::PxShape *shape) {
    const PxVec3 n = pose.q.rotate(X_AXIS);
    const PxVec3 c0 = centre_of(bounds);
    const PxVec3 c = c0 - n * n.dot(c0 - pose.p);
    // The cross product with Y vanishes for a normal along Y, and the normalisation below would
    // divide by zero; X serves there.
    PxVec3 a = std::abs(n.y) > 0.9999f ? X_AXIS : PxVec3(0, 1, 0).cross(n);
    a = a * (1.0f / a.magnitude());
    PxVec3 b = n.cross(a);
    const float size = (bounds.maximum - bounds.minimum).magnitude();
    a = a * size, b = b * size;
    const u32 first = cache.triangles.size();
    const PxVec3 c_local = c - offset;
    // Both triangles wind so that their normal is the plane's, as a cross b equals n times a
    // positive factor. The order matters because triangles are swept as single-sided.
    push_triangle(cache, {c_local - a + b, c_local - a - b, c_local + a - b});
    push_triangle(cache, {c_local - a + b, c_local + a - b, c_local + a + b});
    close_triangles(cache, first, offset, shape);
}

// Cuts each hull polygon into a fan around its first vertex: five vertices give (0, 1, 2), (0, 2,
// 3) and (0, 3, 4). The query box plays no part here; the whole hull is stored as one record.
void gather_convex(MoverGeometryCache &cache, const physx::PxConvexMeshGeometry &g, const PxTransform &pose,
                   const PxVec3 &offset, const physx::PxShape *shape) {
    const physx::PxConvexMesh &mesh = *g.convexMesh;
    const PxVec3 *vertices = mesh.getVertices();
    const physx::PxU8 *indices = mesh.getIndexBuffer();
    // Scales in mesh space, then applies the pose, then moves the vertex into the cache's local
    // space.
    auto place = [&](u32 i) { return pose.q.rotate(scale_vertex(g.scale, vertices[i])) + pose.p - offset; };
    const u32 first = cache.triangles.size();
    for (u32 p = 0; p < mesh.getNbPolygons(); ++p) {
        physx::PxHullPolygon poly;
        if (!mesh.getPolygonData(p, poly)) continue;
        const physx::PxU8 *v = indices + poly.mIndexBase;
        for (u32 k = 1; k + 1 < poly.mNbVerts; ++k)
            push_triangle(cache, {place(v[0]), place(v[k]), place(v[k + 1])});
    }
    close_triangles(cache, first, offset, shape);
}

// The triangles of a mesh or height field that the query box overlaps.
template <typename Geometry, typename Find>
void gather_mesh(MoverGeometryCache &cache, const Geometry &g, const PxTransform &pose,
                 const physx::PxBoxGeometry &box, const PxTransform &box_pose, const PxVec3 &offset,
                 const physx::PxShape *shape, Find find) {
    // Temporary, but drawn from the allocator of the cache's records.
    Array<physx::PxU32> indices(cache.records.allocator());
    indices.resize(FIRST_MESH_INDICES);
    u32 count;
    for (;;) {
        // Must be reset for each try. On overflow the list is incomplete, so the search is
        // repeated with twice the room (256, 512, 1024) until it fits.
        bool overflow = false;
        count = find(box, box_pose, g, pose, indices.data(), indices.size(), 0, overflow);
        if (!overflow) break;
        indices.resize(2 * indices.size());
    }
    const u32 first = cache.triangles.size();
    for (u32 i = 0; i < count; ++i) {
        PxTriangle t;
        // Yields the triangle in world space, hence the subtraction of the offset below.
        physx::PxMeshQuery::getTriangle(g, pose, indices[i], t);
        push_triangle(cache, {t.verts[0] - offset, t.verts[1] - offset, t.verts[2] - offset});
    }
    close_triangles(cache, first, offset, shape);
}

// Turns a shape into one record: spheres, capsules and boxes keep their exact form, planes, convex
// hulls, meshes and height fields become triangles. Other geometry types add nothing, so the mover
// passes through them.
void gather_shape(MoverGeometryCache &cache, const physx::PxShape &shape, const PxBounds3 &bounds,
                  const physx::PxBoxGeometry &box, const PxTransform &box_pose, const PxVec3 &offset) {
    const PxTransform pose = shape_global_pose(shape, *shape.getActor());
    const physx::PxGeometryHolder g = shape.getGeometry();
    const physx::PxShape *const reference = &shape;
    switch (g.getType()) {
    case physx::PxGeometryType::eSPHERE: {
        float *body = append_record(cache, MOVER_SPHERE, offset, &reference);
        put(body, pose.p - offset);
        body[3] = g.sphere().radius;
        break;
    }
    case physx::PxGeometryType::ePLANE:
        gather_plane(cache, pose, bounds, offset, reference);
        break;
    case physx::PxGeometryType::eCAPSULE: {
        // Half the axis in world space; the body holds both cap centres and then the radius, in
        // the order that segment_capsule reads.
        const PxVec3 axis = pose.q.rotate(PxVec3(g.capsule().halfHeight, 0, 0));
        float *body = append_record(cache, MOVER_CAPSULE, offset, &reference);
        put(body, pose.p + axis - offset);
        put(body + 3, pose.p - axis - offset);
        body[6] = g.capsule().radius;
        break;
    }
    case physx::PxGeometryType::eBOX: {
        float *body = append_record(cache, MOVER_BOX, offset, &reference);
        put(body, pose.p - offset);
        put(body + 3, g.box().halfExtents);
        // The body holds the centre in words 0 to 2, the half extents in 3 to 5 and the rotation
        // in 6 to 9, which box_pose_of relies on.
        body[6] = pose.q.x, body[7] = pose.q.y, body[8] = pose.q.z, body[9] = pose.q.w;
        break;
    }
    case physx::PxGeometryType::eCONVEXMESH:
        gather_convex(cache, g.convexMesh(), pose, offset, reference);
        break;
    case physx::PxGeometryType::eTRIANGLEMESH:
        gather_mesh(cache, g.triangleMesh(), pose, box, box_pose, offset, reference,
                    physx::PxMeshQuery::findOverlapTriangleMesh);
        break;
    case physx::PxGeometryType::eHEIGHTFIELD:
        gather_mesh(cache, g.heightField(), pose, box, box_pose, offset, reference,
                    physx::PxMeshQuery::findOverlapHeightField);
        break;
    default:
        break;
    }
}

// Shifts the capsule by the record's offset, so both sides of a test are in the same local space,
// and turns its X axis onto `up`.
PxTransform capsule_pose(const MoverParams &params, const PxVec3 &centre, const MoverGeometry &record) {
    return PxTransform(centre - vec(record.offset), rotation_between(X_AXIS, params.up));
}

const float *body_of(const MoverGeometry &record) {
    // The body starts right behind the header, the place that append_record returns.
    return reinterpret_cast<const float *>(&record + 1);
}

// The capsule of a record from its segment; `world` says whether the segment is in world
// coordinates (obstacles) rather than relative to the record's offset (shape records).
physx::PxCapsuleGeometry segment_capsule(const MoverGeometry &record, bool world, PxTransform &pose) {
    // Obstacle records copy the world-space capsule as it is, so the offset is taken off here;
    // shape records had it removed when they were gathered. Both keep the radius in word 6.
    const float *body = body_of(record);
    const PxVec3 shift = world ? vec(record.offset) : PxVec3(0, 0, 0);
    float half_height = 0;
    pose = physx::PxTransformFromSegment(vec(body) - shift, vec(body + 3) - shift, &half_height);
    return physx::PxCapsuleGeometry(body[6], half_height);
}

PxTransform box_pose_of(const float *body) {
    return PxTransform(vec(body), PxQuat(body[6], body[7], body[8], body[9]));
}

// Without the flag for minimum translation, PhysX reports an initial overlap with distance 0, the
// value by which sweep_records leaves such a shape out.
const physx::PxHitFlags SWEEP_FLAGS =
    physx::PxHitFlags(physx::PxU16(physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL));

// One record's sweep; false when the kind has none or nothing is hit.
bool sweep_record(const MoverGeometryCache &cache, const MoverGeometry &record,
                  const physx::PxCapsuleGeometry &capsule, const PxTransform &pose, const PxVec3 &dir,
                  float distance, u32 hint, physx::PxSweepHit &hit) {
    const float *body = body_of(record);
    switch (record.kind) {
    case MOVER_OBSTACLE_CAPSULE:
    case MOVER_CAPSULE: {
        PxTransform other;
        const physx::PxCapsuleGeometry g =
            segment_capsule(record, record.kind == MOVER_OBSTACLE_CAPSULE, other);
        return physx::PxGeometryQuery::sweep(dir, distance, capsule, pose, g, other, hit, SWEEP_FLAGS);
    }
    case MOVER_TRIANGLES: {
        u32 words[2];
        memcpy(words, body, sizeof words);
        // Names the triangle to test first, which shortens the search without changing which
        // triangles are tested. It may stem from another record or an earlier cache, so an index
        // beyond this record's count falls back to 0.
        const physx::PxU32 start = hint < words[0] ? hint : 0;
        return physx::PxMeshQuery::sweep(dir, distance, capsule, pose, words[0], &cache.triangles[words[1]],
                                         hit, SWEEP_FLAGS, &start, 0, false);
    }
    case MOVER_BOX:
        return physx::PxGeometryQuery::sweep(dir, distance, capsule, pose,
                                             physx::PxBoxGeometry(vec(body + 3)), box_pose_of(body), hit,
                                             SWEEP_FLAGS);
    case MOVER_SPHERE:
        return physx::PxGeometryQuery::sweep(-dir, distance, physx::PxSphereGeometry(body[3]),
                                             PxTransform(vec(body)), capsule, pose, hit, SWEEP_FLAGS);
    default:
        return false;
    }
}

// Gives the unit direction that moves the capsule out and how deep it is in. A direction is the
// same in local and world space, so the caller adds no offset.
bool penetrate_record(const MoverGeometryCache &cache, const MoverGeometry &record,
                      const physx::PxCapsuleGeometry &capsule, const PxTransform &pose, PxVec3 &direction,
                      float &depth) {
    const float *body = body_of(record);
    switch (record.kind) {
    case MOVER_OBSTACLE_CAPSULE:
    case MOVER_CAPSULE: {
        PxTransform other;
        const physx::PxCapsuleGeometry g =
            segment_capsule(record, record.kind == MOVER_OBSTACLE_CAPSULE, other);
        return physx::PxGeometryQuery::computePenetration(direction, depth, capsule, pose, g, other);
    }
    case MOVER_TRIANGLES: {
        u32 words[2];
        memcpy(words, body, sizeof words);
        return capsule_triangles_penetration(capsule, pose, &cache.triangles[words[1]], words[0], direction,
                                             depth);
    }
    case MOVER_BOX:
        return physx::PxGeometryQuery::computePenetration(
            direction, depth, capsule, pose, physx::PxBoxGeometry(vec(body + 3)), box_pose_of(body));
    case MOVER_SPHERE:
        return physx::PxGeometryQuery::computePenetration(
            direction, depth, capsule, pose, physx::PxSphereGeometry(body[3]), PxTransform(vec(body)));
    default:
        return false;
    }
}

// The vector from the point to its projection into the triangle; far away when it falls outside.
PxVec3 point_triangle_vector(const PxVec3 &p, const PxTriangle &t) {
    // Solves for the barycentric weights u, v and w of the projected point. For the triangle (0,
    // 0, 0), (1, 0, 0), (0, 1, 0) and the point (0.25, 0.25, 2) they are 0.5, 0.25 and 0.25, and
    // the result is (0, 0, -2).
    const PxVec3 v0 = t.verts[1] - t.verts[0], v1 = t.verts[2] - t.verts[0], v2 = p - t.verts[0];
    const float d00 = v0.dot(v0), d01 = v0.dot(v1), d11 = v1.dot(v1), d20 = v2.dot(v0), d21 = v2.dot(v1);
    const float denominator = d00 * d11 - d01 * d01;
    const PxVec3 far(1e6f, 1e6f, 1e6f);
    // A triangle without area has no plane to project onto; its edges are still measured by
    // segment_triangle_vector, where the far vector loses to them.
    if (denominator == 0) return far;
    const float v = (d11 * d20 - d01 * d21) / denominator;
    const float w = (d00 * d21 - d01 * d20) / denominator;
    const float u = 1 - v - w;
    auto in = [](float x) { return x >= 0 && x <= 1; };
    if (!in(u) || !in(v) || !in(w)) return far;
    return t.verts[0] * u + t.verts[1] * v + t.verts[2] * w - p;
}

// Strict comparisons: boxes that merely share a face do not overlap.
bool boxes_overlap(const PxBounds3 &a, const PxBounds3 &b) {
    return a.minimum.x < b.maximum.x && b.minimum.x < a.maximum.x && a.minimum.y < b.maximum.y &&
           b.minimum.y < a.maximum.y && a.minimum.z < b.maximum.z && b.minimum.z < a.maximum.z;
}

PxBounds3 triangle_bounds(const PxTriangle &t) {
    PxBounds3 b(t.verts[0], t.verts[0]);
    for (const PxVec3 &v : t.verts) {
        b.minimum = {std::min(b.minimum.x, v.x), std::min(b.minimum.y, v.y), std::min(b.minimum.z, v.z)};
        b.maximum = {std::max(b.maximum.x, v.x), std::max(b.maximum.y, v.y), std::max(b.maximum.z, v.z)};
    }
    return b;
}

// Shared faces count as inside, so an unchanged box does not cause a new gathering.
bool inside(const PxBounds3 &bounds, const PxBounds3 &cached) {
    return !(cached.minimum.x > bounds.minimum.x || cached.minimum.y > bounds.minimum.y ||
             cached.minimum.z > bounds.minimum.z || cached.maximum.x < bounds.maximum.x ||
             cached.maximum.y < bounds.maximum.y || cached.maximum.z < bounds.maximum.z);
}

bool update_cache(MoverGeometryCache &cache, const PxBounds3 &bounds, bool full, physx::PxScene &scene,
                  const MoverQueryFilters &filters, const MoverObstacles &obstacles) {
    PxBounds3 enlarged = bounds;
    // An empty, inverted box is passed on as it is, since its size has no meaning and would
    // overflow.
    if (bounds.minimum.x <= bounds.maximum.x) {
        // Three quarters of the full size as half extent makes the box 1.5 times as large: 0 to 2
        // becomes -0.5 to 2.5. The margin lets small movements that follow stay within the cached
        // bounds.
        const PxVec3 c = centre_of(bounds), half = (bounds.maximum - bounds.minimum) * 0.75f;
        enlarged = PxBounds3(c - half, c + half);
    }
    return refresh_cache(cache, bounds, enlarged, full, scene, filters, obstacles);
}

} // namespace

// Expects unit vectors. The cross product with 1 + d as the real part points along the half-angle
// rotation, and normalising finishes it: X to Z gives (0, -1, 0, 1), then (0, -0.707, 0, 0.707).
PxQuat rotation_between(const PxVec3 &from, const PxVec3 &to) {
    const float d = from.dot(to);
    // For opposite vectors both the cross product and 1 + d vanish, so the general formula would
    // divide by zero.
    if (d < -0.9999999f) {
        // A half turn about any axis perpendicular to `from`.
        PxVec3 axis = from.cross(PxVec3(1, 0, 0));
        // When `from` lies along X, the first cross product is zero and Y takes over.
        if (axis.magnitudeSquared() < 1e-6f) axis = from.cross(PxVec3(0, 1, 0));
        axis = axis * (1.0f / axis.magnitude());
        return PxQuat(axis.x, axis.y, axis.z, 0);
    }
    const PxVec3 c = from.cross(to);
    PxQuat q(c.x, c.y, c.z, 1 + d);
    const float m = 1.0f / std::sqrt(q.magnitudeSquared());
    return PxQuat(q.x * m, q.y * m, q.z * m, q.w * m);
}

// The contact offset is left out here; sweep_pass keeps that gap by looking further and stopping
// short.
physx::PxCapsuleGeometry capsule_of(const MoverParams &params) {
    return physx::PxCapsuleGeometry(params.radius, params.height * 0.5f);
}

// Encloses the capsule at both ends of the movement. With up Z, radius 0.35, offset 0.05 and
// height 1, the extent is (0.4, 0.4, 0.9), so a move of 1 along X from the origin spans -0.4 to
// 1.4. The offset in the padding also covers the extra reach of the sweeps.
PxBounds3 swept_capsule_bounds(const MoverParams &params, const PxVec3 &centre, const PxVec3 &displacement) {
    const PxVec3 &u = params.up;
    const float pad = params.radius + params.contact_offset, half = params.height * 0.5f;
    const PxVec3 extent(std::abs(u.x) * half + pad, std::abs(u.y) * half + pad, std::abs(u.z) * half + pad);
    const PxVec3 end = centre + displacement;
    return {{std::min(centre.x, end.x) - extent.x, std::min(centre.y, end.y) - extent.y,
             std::min(centre.z, end.z) - extent.z},
            {std::max(centre.x, end.x) + extent.x, std::max(centre.y, end.y) + extent.y,
             std::max(centre.z, end.z) + extent.z}};
}

// True means that the records were rebuilt, so pointers to them taken earlier are stale.
bool update_cache_for_sweep(MoverGeometryCache &cache, const MoverParams &params, const PxVec3 &centre,
                            const PxVec3 &displacement, bool full, physx::PxScene &scene,
                            const MoverQueryFilters &filters, const MoverObstacles &obstacles) {
    return update_cache(cache, swept_capsule_bounds(params, centre, displacement), full, scene, filters,
                        obstacles);
}

// The box of a capsule at rest, padded by the contact offset.
bool update_cache_for_overlap(MoverGeometryCache &cache, const MoverParams &params, const PxVec3 &centre,
                              bool full, physx::PxScene &scene, const MoverQueryFilters &filters,
                              const MoverObstacles &obstacles) {
    return update_cache(cache, swept_capsule_bounds(params, centre, {0, 0, 0}), full, scene, filters,
                        obstacles);
}

void reset_cache(MoverGeometryCache &cache) {
    cache.bounds = empty_bounds();
    cache.triangles.clear();
    // Clearing alone would keep the buffers; a capacity of 0 gives their memory back.
    cache.triangles.set_capacity(0);
    cache.records.clear();
    cache.records.set_capacity(0);
    cache.static_record_words = cache.static_triangles = 0;
}

// Works in two layers. Leaving the cached bounds regathers everything; a full update inside them
// replaces just the part behind the static records; otherwise nothing changes and the result is
// false.
bool refresh_cache(MoverGeometryCache &cache, const PxBounds3 &bounds, const PxBounds3 &enlarged, bool full,
                   physx::PxScene &scene, const MoverQueryFilters &filters, const MoverObstacles &obstacles) {
    if (!inside(bounds, cache.bounds)) {
        reset_cache(cache);
        // Set before the gathering, as both layers take their query box and their offset from it.
        cache.bounds = enlarged;
        gather_scene_geometry(scene, filters, filters.flags & ~physx::PxQueryFlag::eDYNAMIC, cache.bounds,
                              cache, centre_of(cache.bounds));
        // These sizes mark where the static part ends, so they must be taken before any dynamic
        // shape is appended.
        cache.static_record_words = cache.records.size();
        cache.static_triangles = cache.triangles.size();
    } else if (!full) {
        return false;
    }
    // Cuts off the dynamic shapes and obstacles of the last update; right after a static gathering
    // it changes nothing.
    cache.records.resize(cache.static_record_words);
    cache.triangles.resize(cache.static_triangles);
    gather_scene_geometry(scene, filters, filters.flags & ~physx::PxQueryFlag::eSTATIC, cache.bounds, cache,
                          centre_of(cache.bounds));
    gather_obstacles_in_box(cache, obstacles, cache.bounds);
    return true;
}

void gather_scene_geometry(physx::PxScene &scene, const MoverQueryFilters &filters, u16 flags,
                           const PxBounds3 &bounds, MoverGeometryCache &cache, const PxVec3 &offset) {
    const physx::PxBoxGeometry box((bounds.maximum - bounds.minimum) * 0.5f);
    const PxTransform box_pose(centre_of(bounds));
    // No filter callback is handed to the query, so the flags that ask for one are taken out.
    const u16 query_flags = flags & ~(physx::PxQueryFlag::ePREFILTER | physx::PxQueryFlag::ePOSTFILTER);
    const physx::PxQueryFilterData filter(filters.data ? *filters.data : physx::PxFilterData(),
                                          physx::PxQueryFlags(query_flags));
    // The touch buffer grows until the query leaves no shape out: a shape left out would not block.
    Array<physx::PxOverlapHit> hits(cache.records.allocator());
    hits.resize(FIRST_TOUCHES);
    u32 count;
    for (;;) {
        physx::PxOverlapBuffer buffer(hits.data(), hits.size());
        scene.overlap(box, box_pose, buffer, filter);
        count = buffer.nbTouches;
        if (!buffer.hasBlock) break;
        // The blocking hit arrives apart from the touches. With room left it joins the list as one
        // more; a full buffer may have left shapes out, so 100 touches in 100 places plus a block
        // mean another try with 200.
        if (count < hits.size()) {
            hits[count++] = buffer.block;
            break;
        }
        hits.resize(2 * hits.size());
    }
    for (u32 i = 0; i < count; ++i) {
        const physx::PxShape *shape = hits[i].shape;
        // Triggers report overlaps but do not obstruct, so the capsule must not collide with them.
        if (!shape || (shape->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE)) continue;
        gather_shape(cache, *shape, bounds, box, box_pose, offset);
    }
}

void gather_obstacles_in_box(MoverGeometryCache &cache, const MoverObstacles &obstacles,
                             const PxBounds3 &bounds) {
    const PxVec3 centre = centre_of(bounds), extents = (bounds.maximum - bounds.minimum) * 0.5f;
    for (u32 i = 0; i < obstacles.capsule_count; ++i) {
        const MoverObstacleCapsule &c = obstacles.capsules[i];
        const PxVec3 s = vec(c.start), e = vec(c.end), r(c.radius, c.radius, c.radius);
        const PxBounds3 segment(PxVec3(std::min(s.x, e.x), std::min(s.y, e.y), std::min(s.z, e.z)) - r,
                                PxVec3(std::max(s.x, e.x), std::max(s.y, e.y), std::max(s.z, e.z)) + r);
        if (!segment.intersects(bounds)) continue;
        if (physx::Gu::distanceSegmentBoxSquared(s, e, centre, extents, physx::PxMat33()) >
            c.radius * c.radius)
            continue;
        // The first word is the index that comes back as the hit's obstacle; the second fills up
        // the bytes that append_record copies for a pointer.
        const u32 index[2] = {i, 0};
        float *body = append_record(cache, MOVER_OBSTACLE_CAPSULE, centre, index);
        memcpy(body, &c, sizeof c);
    }
}

// On entry contact.distance is the furthest distance of interest. Each nearer hit lowers it, so
// later records are swept over a shorter way. If nothing is taken, `contact` and `hint` keep their
// values.
bool sweep_records(const MoverGeometryCache &cache, const MoverParams &params, const PxVec3 &centre,
                   const PxVec3 &direction, MoverSweepContact &contact, u32 &hint) {
    const physx::PxCapsuleGeometry capsule = capsule_of(params);
    bool taken = false;
    for (u32 at = 0; at < cache.records.size();) {
        const MoverGeometry &record = *reinterpret_cast<const MoverGeometry *>(&cache.records[at]);
        at += MOVER_RECORD_WORDS[record.kind];
        physx::PxSweepHit hit;
        if (!sweep_record(cache, record, capsule, capsule_pose(params, centre, record), direction,
                          contact.distance, hint, hit))
            continue;
        // A capsule that already touches a shape ignores it, so that it can move away.
        if (!(hit.distance < contact.distance) || hit.distance == 0) continue;
        taken = true;
        contact.distance = hit.distance;
        contact.normal = hit.normal;
        // Back to world space; the normal needs no shift.
        contact.position = hit.position + vec(record.offset);
        contact.touched = &record;
        // The index counts within this record's triangles, which is why sweep_record checks it
        // against each record's own count.
        if (record.kind == MOVER_TRIANGLES) hint = hit.faceIndex;
        if (hit.distance < 0) break;
    }
    return taken;
}

// Picks one overlap, not their sum; the caller moves the capsule and asks again. An overlap of
// depth 0 does not count, and among equal depths the first record wins.
bool deepest_penetration(const MoverGeometryCache &cache, const MoverParams &params, const PxVec3 &centre,
                         MoverPenetration &result) {
    const physx::PxCapsuleGeometry capsule = capsule_of(params);
    result = {{0, 0, 0}, 0, nullptr};
    for (u32 at = 0; at < cache.records.size();) {
        const MoverGeometry &record = *reinterpret_cast<const MoverGeometry *>(&cache.records[at]);
        at += MOVER_RECORD_WORDS[record.kind];
        PxVec3 direction(0, 0, 0);
        float depth = 0;
        if (!penetrate_record(cache, record, capsule, capsule_pose(params, centre, record), direction, depth))
            continue;
        if (depth > result.depth) result = {direction, depth, &record};
    }
    return result.touched != nullptr;
}

// Returns the shortest vector from segment p to segment q by solving for the parameters s and t on
// the two lines and clamping them. For (0, 0, 0) to (2, 0, 0) and (1, 1, -1) to (1, 1, 1) both are
// 0.5 and the result is (0, 1, 0).
PxVec3 segment_segment_vector(const PxVec3 &p0, const PxVec3 &p1, const PxVec3 &q0, const PxVec3 &q1) {
    const PxVec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const float a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r), c = d1.dot(r), b = d1.dot(d2);
    auto clamp01 = [](float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
    const float denominator = a * e - b * b;
    // Parallel lines have no single closest pair, so the search starts from p0.
    float s = denominator != 0 ? clamp01((b * f - c * e) / denominator) : 0.0f;
    float t = e > 0 ? (b * s + f) / e : 0.0f;
    // Once t is clamped to an end of q, the old s no longer fits and is solved again for that end
    // point.
    if (t < 0) {
        t = 0;
        s = a > 0 ? clamp01(-c / a) : 0.0f;
    } else if (t > 1) {
        t = 1;
        s = a > 0 ? clamp01((b - c) / a) : 0.0f;
    }
    return (q0 + d2 * t) - (p0 + d1 * s);
}

// Where a segment and a triangle do not cross, their closest points involve an edge of the
// triangle or an end of the segment; the five candidates cover these cases and the shortest wins.
PxVec3 segment_triangle_vector(const PxVec3 &p0, const PxVec3 &p1, const PxTriangle &t) {
    const PxVec3 candidates[5] = {
        segment_segment_vector(p0, p1, t.verts[0], t.verts[1]),
        segment_segment_vector(p0, p1, t.verts[1], t.verts[2]),
        segment_segment_vector(p0, p1, t.verts[2], t.verts[0]),
        point_triangle_vector(p0, t),
        point_triangle_vector(p1, t),
    };
    PxVec3 best = candidates[0];
    for (const PxVec3 &c : candidates)
        if (c.magnitudeSquared() < best.magnitudeSquared()) best = c;
    return best;
}

// Finds the triangle nearest to the capsule's axis and pushes directly away from it. With radius
// 0.35 and a floor 0.25 below the axis, the vector is (0, 0, -0.25), the direction (0, 0, 1) and
// the depth 0.1. Pose and triangles must share one space.
bool capsule_triangles_penetration(const physx::PxCapsuleGeometry &capsule, const PxTransform &pose,
                                   const PxTriangle *triangles, u32 count, PxVec3 &direction, float &depth) {
    const PxVec3 axis = pose.q.rotate(PxVec3(capsule.halfHeight, 0, 0));
    const PxVec3 p0 = pose.p - axis, p1 = pose.p + axis, r(capsule.radius, capsule.radius, capsule.radius);
    const PxBounds3 bounds(PxVec3(std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::min(p0.z, p1.z)) - r,
                           PxVec3(std::max(p0.x, p1.x), std::max(p0.y, p1.y), std::max(p0.z, p1.z)) + r);
    // The largest float, so that without any candidate the radius test below fails and the result
    // is false.
    float best_squared = 3.4028235e38f;
    PxVec3 best(0, 0, 0);
    for (u32 i = 0; i < count; ++i) {
        // A cheap rejection: a triangle whose box stays clear of the capsule's box cannot come
        // within the radius.
        if (!boxes_overlap(triangle_bounds(triangles[i]), bounds)) continue;
        const PxVec3 v = segment_triangle_vector(p0, p1, triangles[i]);
        if (v.magnitudeSquared() < best_squared) best_squared = v.magnitudeSquared(), best = v;
    }
    direction = {0, 0, 0}, depth = 0;
    if (best_squared > capsule.radius * capsule.radius) return false;
    const float d = std::sqrt(best_squared);
    depth = capsule.radius - d;
    // An axis that touches the triangle leaves no direction to normalise; Z stands in to avoid a
    // division by zero.
    direction = d >= 1e-20f ? -best * (1.0f / d) : PxVec3(0, 0, 1);
    return true;
}

} // namespace mover_collision
} // namespace tarrowen
