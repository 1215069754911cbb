/*
 * Finds the nearest mesh triangle hit along a world-space segment's direction and looks up values
 * in the template of that triangle's material. Unit::query_material passes one running best hit
 * through query_mesh for each eligible mesh, so distances are compared across meshes. The material
 * is consulted only after that, for the winning triangle.
 */
#include "application/unit/unit.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/geometry/mesh_geometry/geometry_accessor.h"
#include "engine/geometry/mesh_geometry/triangle_tree.h"
#include "engine/scene/material.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/vector3_ops.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tarrowen {

namespace {

// Meshes that keep their positions on the CPU carry a triangle tree worth asking.
const u32 QUERYABLE = 0x20;

void box_of(const Vector3 &a, const Vector3 &b, float box[6]) {
    box[0] = std::min(a.x, b.x), box[1] = std::min(a.y, b.y), box[2] = std::min(a.z, b.z);
    box[3] = std::max(a.x, b.x), box[4] = std::max(a.y, b.y), box[5] = std::max(a.z, b.z);
}

// The starting distance lets the first accepted hit win; a null mesh afterwards means nothing was
// hit.
struct Hit {
    float distance = FLT_MAX;
    u32 slot = 0;
    const MeshObject *mesh = nullptr;
};

void query_mesh(const MeshObject &mesh, const Matrix4x4 &world_pose, const Vector3 &from, const Vector3 &to,
                const Vector3 &direction, Hit &best) {
    using namespace vector3;
    const MeshGeometry &g = *mesh.geometry;
    mesh_geometry::GeometryAccessor accessor;
    u32 format, vertices;
    if (!mesh_geometry::position_accessor(g, accessor, format, vertices)) return;
    if (format != mesh_geometry::FORMAT_FLOAT3 && format != mesh_geometry::FORMAT_HALF4) return;
    // The segment is brought into mesh space once, which avoids transforming the vertices of each
    // candidate triangle.
    const Matrix4x4 m = math::inverse(world_pose);
    const Vector3 o = math::transform_point(m, from), local_to = math::transform_point(m, to);
    float segment[6];
    box_of(o, local_to, segment);
    TempAllocator2048 temp;
    Array<u32> candidates(temp);
    mesh_geometry::triangle_tree_query(candidates, g.extra_data, segment);
    // Not renormalised: t stays the world distance along the direction.
    const Vector3 e = math::transform_vector(m, direction);
    for (u32 entry : candidates) {
        Vector3 p0, p1, p2;
        // A tree entry packs two numbers: the triangle index in its low bits and the material slot
        // above them.
        accessor.triangle_data(entry & mesh_geometry::TRIANGLE_INDEX_MASK, format, p0, p1, p2);
        float triangle[6];
        box_of(p0, p1, triangle);
        triangle[0] = std::min(triangle[0], p2.x), triangle[1] = std::min(triangle[1], p2.y);
        triangle[2] = std::min(triangle[2], p2.z), triangle[3] = std::max(triangle[3], p2.x);
        triangle[4] = std::max(triangle[4], p2.y), triangle[5] = std::max(triangle[5], p2.z);
        if (!mesh_geometry::boxes_overlap(triangle, segment)) continue;
        const Vector3 e1 = subtract(p1, p0), e2 = subtract(p2, p0);
        const Vector3 p = cross(e, e2);
        const float det = dot(p, e1);
        // A determinant near zero means the direction is parallel to the triangle's plane or the
        // triangle is degenerate, and the divisions below would blow up. Both signs pass, so
        // triangles are hit from either side.
        if (det > -0.000001f && det < 0.000001f) continue;
        const Vector3 s = subtract(o, p0);
        const float u = dot(s, p) / det;
        if (u < 0.0f || u > 1.0f) continue;
        const Vector3 q = cross(s, e1);
        const float v = dot(q, e) / det;
        if (v < 0.0f || u + v > 1.0f) continue;
        // With a mesh scaled by 2, direction (1, 0, 0) becomes (0.5, 0, 0), so a hit 2 local units
        // away gives t = 4, the world distance.
        const float t = dot(q, e2) / det;
        if (t >= 0.0f && t < best.distance) best = {t, entry >> mesh_geometry::MATERIAL_SLOT_SHIFT, &mesh};
    }
}

} // namespace

// Appends nothing when no triangle is hit or its slot has no entry in the mesh; otherwise appends
// one value per id, in the order of the ids.
void Unit::query_material(const Vector3 &from, const Vector3 &to, const Array<u32> &ids,
                          Array<u32> &out) const {
    Vector3 d = vector3::subtract(to, from);
    const float length = std::sqrt(vector3::dot(d, d));
    // A segment too short to normalise gets a zero direction; every determinant is then 0 and no
    // triangle is hit.
    d = length < 0.0001f ? Vector3{0, 0, 0} : vector3::scale(d, 1.0f / length);
    Hit best;
    for (const MeshObject *mesh : meshes) {
        if (!(mesh->culling_flags & QUERYABLE) || !mesh->geometry || !mesh->geometry->extra_data) continue;
        query_mesh(*mesh, mesh->scene_graph->world[mesh->node], from, to, d, best);
    }
    if (!best.mesh || best.slot >= best.mesh->materials.size()) return;
    const Material *material = best.mesh->materials[best.slot];
    const MaterialTemplate *table = material ? material->material_template : nullptr;
    for (u32 key : ids) {
        // Stays 0 when the key is absent, or when there is no material or template, so the output
        // keeps step with the ids.
        u32 value = 0;
        for (u32 i = 0; table && i < table->pairs.size(); ++i)
            if (table->pairs[i].key == key) {
                value = table->pairs[i].value;
                break;
            }
        out.push_back(value);
    }
}

} // namespace tarrowen
