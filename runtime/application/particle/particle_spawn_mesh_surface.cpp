/*
 * Places new particles at random points on the surface of a linked mesh, shifted along the
 * triangle and lifted off it. The spawn operator collects the mesh's accessors once per batch,
 * then picks a triangle for each particle, builds a point in mesh space and transforms it to its
 * final place. On a skinned mesh one bone carries the point; otherwise the mesh's node or the
 * spawn frame does. If the mesh cannot be used, the particles start at the spawn frame's position.
 */
#include "application/particle/particle_operator_record.h"
#include "application/particle/particle_random.h"
#include "application/particle/particle_spawn_operators.h"
#include "application/particle/particle_vector.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/geometry/mesh_geometry/geometry_accessor.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_mesh_object.h"
#include "engine/scene_resource/skin.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"

#include <atomic>
#include <cmath>

namespace tarrowen::particle_operators {

namespace {

using namespace particle_record;
using namespace particle_vector;

// The record as stored: the offset of the position channel, then the limits for the shift within
// the triangle's plane and for the lift along its normal.
struct MeshSurface {
    u32 channel;
    float spread_min, spread_max, lift_min, lift_max;
};
static_assert(sizeof(MeshSurface) == 20);

// The vertex channels the operator reads, with the vertices all of them hold.
struct SurfaceChannels {
    mesh_geometry::GeometryAccessor position, indices, weights;
    u32 position_format, index_format, weight_format;
    u32 vertices;
    bool skinned; // a skin, a scene graph to pose its bones and the blend channels
};

// A skinned triangle outside every bone-set range is carried by the base pose; the effect's
// record is warned about once.
ReportedRecords uncovered_warned;
void warn_uncovered_triangle(const u8 *record) {
    if (first_report(uncovered_warned, record))
        logging::log(LOG_WARNING, "particles",
                     "a mesh-surface spawn met a skinned triangle in no bone-set range; it follows the "
                     "spawn frame");
}

// The graph is a u32 node count followed directly by one matrix per node. Gives null for no graph
// or a node past the count, which callers take as having no pose.
const Matrix4x4 *graph_pose(const u8 *graph, u32 node) {
    if (!graph || node >= load<u32>(graph)) return nullptr;
    return reinterpret_cast<const Matrix4x4 *>(graph + 4) + node;
}

// The bone the triangle's largest blend weight names: its bind matrix and the pose of its node.
// False when the triangle lies in no bone-set range or the skin's tables do not reach the bone.
bool triangle_bone(const RenderMeshObject &mesh, const SurfaceChannels &s, const u8 *graph, u32 triangle,
                   const Matrix4x4 **bind, const Matrix4x4 **pose, bool *uncovered) {
    // Each blend word packs four 8-bit bone indices for one corner, matched by the four weights of
    // that corner.
    u32 blend[3];
    Vector4 weight[3];
    s.indices.triangle_data(triangle, s.index_format, blend[0], blend[1], blend[2]);
    s.weights.triangle_data(triangle, s.weight_format, weight[0], weight[1], weight[2]);
    u32 best = 0;
    float largest = weight[0].x;
    for (u32 k = 1; k < 12; ++k) {
        const float w = (&weight[k / 4].x)[k % 4];
        if (w > largest) largest = w, best = k; // ties keep the lower k
    }
    // The winner k splits into corner k / 4 and lane k % 4. For k 6 that is corner 1, lane 2, a
    // shift of 16, so the word 0x0A0B0C0D gives 0x0B.
    const u32 index = (blend[best / 4] >> (8 * (best % 4))) & 0xFF;
    const MeshGeometry &g = *mesh.geometry;
    u32 range = 0;
    // The start is compared first because the subtraction is unsigned and would wrap for a
    // triangle before the range. A range starting at 10 with 5 primitives holds 10 to 14.
    while (range < g.ranges.size() &&
           !(g.ranges[range].first_primitive <= triangle &&
             triangle - g.ranges[range].first_primitive < g.ranges[range].primitive_count))
        ++range;
    *uncovered = range == g.ranges.size();
    if (*uncovered) return false;
    const Skin &skin = *mesh.skin;
    const u32 set = g.ranges[range].bone_set;
    // The index counts within the range's bone set, not within the skin, so it goes through the
    // set to reach the skin's bone. Failures from here on leave uncovered false and therefore
    // cause no warning.
    if (set >= skin.sets.size() || index >= skin.sets[set].size()) return false;
    const u32 bone = skin.sets[set][index];
    if (bone >= skin.matrices.size() || bone >= skin.node_ids.size()) return false;
    *pose = graph_pose(graph, skin.node_ids[bone]);
    *bind = &skin.matrices[bone];
    return *pose != nullptr;
}

// False means there is no surface to spawn on. Lacking a skin, a graph or a blend channel is not a
// failure: it only leaves skinned false, and the points then follow the base pose.
bool surface_channels(const RenderMeshObject *mesh, const u8 *graph, SurfaceChannels &s) {
    if (!mesh || !mesh->geometry) return false;
    const MeshGeometry &g = *mesh->geometry;
    if (!mesh_geometry::position_accessor(g, s.position, s.position_format, s.vertices)) return false;
    // With fewer than three indices there would be no triangle to choose from.
    if (g.indices.description.index_count < 3) return false;
    s.skinned = false;
    u32 index_vertices = 0, weight_vertices = 0;
    if (mesh->skin && graph &&
        mesh_geometry::channel_accessor(g, 6, s.indices, s.index_format, index_vertices) &&
        mesh_geometry::channel_accessor(g, 7, s.weights, s.weight_format, weight_vertices)) {
        s.skinned = true;
        // Taking the smallest count lets one test per triangle cover all channels: with 100
        // positions and 90 weights, a triangle that uses vertex 95 is turned away.
        s.vertices = s.vertices < index_vertices ? s.vertices : index_vertices;
        s.vertices = s.vertices < weight_vertices ? s.vertices : weight_vertices;
    }
    return true;
}

bool triangle_inside(const mesh_geometry::GeometryAccessor &a, u32 triangle, u32 vertices) {
    return a.index(3 * triangle) < vertices && a.index(3 * triangle + 1) < vertices &&
           a.index(3 * triangle + 2) < vertices;
}

} // namespace

void init_mesh_surface_position(SpawnOperatorContext *c) {
    // Read before take_batch runs; this address later identifies the record when a warning is
    // reported.
    const u8 *record = *c->cursor;
    MeshSurface r;
    if (!take_batch(c, &r)) return;
    Vector4 *out = c->channels->element<Vector4>(r.channel, first_new(c));
    const u8 *graph = static_cast<const u8 *>(c->linked_scene_graph);
    SurfaceChannels s;
    if (!surface_channels(c->linked_mesh, graph, s)) {
        const Vector4 spawn = point(row(*c->spawn_frame, 3));
        for (u32 i = 0; i < c->new_count; ++i)
            out[i] = spawn;
        return;
    }
    const RenderMeshObject &mesh = *c->linked_mesh;
    // A mesh with a skin never uses its node's pose here, even if its blend channels are missing;
    // its base is the spawn frame.
    const Matrix4x4 *node = mesh.skin ? nullptr : graph_pose(graph, mesh.node);
    const Matrix4x4 &base = node ? *node : *c->spawn_frame;
    const u32 triangles = mesh.geometry->indices.description.index_count / 3;
    for (u32 i = 0; i < c->new_count; ++i) {
        // All random values are drawn before the triangle is tested, so a rejected triangle uses
        // up the same draws as a good one. Reordering the draws would change where particles land
        // for a given random state.
        const float spread = particle_random::range(c->random, r.spread_min, r.spread_max);
        const float lift = particle_random::range(c->random, r.lift_min, r.lift_max);
        const float theta = particle_random::signed_angle(c->random);
        const float phi = particle_random::angle(c->random);
        const u32 t = particle_random::index_below(c->random, triangles);
        float u = particle_random::uniform(c->random), v = particle_random::uniform(c->random);
        // Indices past the vertices mark damaged data: the particle stays at the spawn position.
        if (!triangle_inside(s.position, t, s.vertices)) {
            out[i] = point(row(*c->spawn_frame, 3));
            continue;
        }
        Vector3 a, b, cc;
        s.position.triangle_data(t, s.position_format, a, b, cc);
        // Folds the far half of the unit square back onto the triangle so that no weight is
        // negative: u 0.8 and v 0.6 become 0.2 and 0.4, leaving w 0.4. The points stay evenly
        // spread.
        if (u + v > 1.0f) u = 1.0f - u, v = 1.0f - v;
        const float w = 1.0f - (u + v);
        const Vector3 p = add(add(scale(a, u), scale(b, v)), scale(cc, w));
        // A triangle without area gives a zero normal; the shift below then keeps its full
        // direction and the lift adds nothing.
        const Vector3 n = normalize_or_zero(cross(subtract(b, a), subtract(cc, a)));
        const float st = sinf(theta);
        const Vector3 d = scale({cosf(phi) * st, sinf(phi) * st, cosf(theta)}, spread);
        // Removing the part of d along n keeps the shift in the triangle's plane, so it can be
        // shorter than spread: with n = (0, 0, 1), d = (0.3, 0.4, 0.5) becomes (0.3, 0.4, 0). Only
        // lift leaves the plane.
        const Vector3 local = add(add(p, subtract(d, scale(n, dot(d, n)))), scale(n, lift));
        const Matrix4x4 *bind = nullptr, *pose = nullptr;
        bool uncovered = false;
        if (s.skinned && triangle_bone(mesh, s, graph, t, &bind, &pose, &uncovered)) {
            // The bind matrix goes first, taking the point from mesh space into the bone's space,
            // and the node's pose then places it. The point follows this one bone rigidly, with no
            // blending between bones.
            out[i] = point(math::transform_point(*pose, math::transform_point(*bind, local)));
            continue;
        }
        if (uncovered) warn_uncovered_triangle(record);
        out[i] = point(math::transform_point(base, local));
    }
}

} // namespace tarrowen::particle_operators
