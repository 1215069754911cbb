/*
 * Gives a batch of newly spawned particles their starting positions, velocities or axes, drawn at
 * random from cones, spheres, boxes, cylinders and lists of surface points. An operator reads its
 * record at the shared cursor, returns early when there is nothing to write, then fills its
 * channel from first_new(c) on for new_count particles. The draws go through one random state, so
 * their number and order decide what later draws yield. The check functions test a record's
 * channels, variables and counts, which the operators then take as given.
 */
#include "application/particle/particle_operator_record.h"
#include "application/particle/particle_random.h"
#include "application/particle/particle_spawn_operators.h"
#include "application/particle/particle_vector.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>

namespace tarrowen::particle_operators {

namespace {

using namespace particle_record;
using namespace particle_vector;

// Takes three draws from the same state, x first; another order would give different vectors for
// the same seed.
inline Vector3 draw(u32 *random, const Vector3 &min, const Vector3 &max) {
    const float x = particle_random::range(random, min.x, max.x);
    const float y = particle_random::range(random, min.y, max.y);
    const float z = particle_random::range(random, min.z, max.z);
    return {x, y, z};
}
// θ (signed, uniform, so directions crowd towards the poles) is drawn before φ.
inline Vector3 random_direction(u32 *random) {
    const float theta = particle_random::signed_angle(random);
    const float phi = particle_random::angle(random);
    const float s = sinf(theta);
    // The result has unit length, since the squares of sine and cosine sum to 1. With theta = 0 it
    // is (0, 0, 1) whatever phi is; a negative theta mirrors x and y.
    return {cosf(phi) * s, sinf(phi) * s, cosf(theta)};
}

// Angles are in radians from the axis, and the axis is given in the local space of the spawn
// frame.
struct ConeVelocity {
    u32 channel;
    float speed_min, speed_max, angle_min, angle_max;
    Vector3 axis;
};
struct SpherePosition {
    u32 channel;
    float radius_min, radius_max;
};
// The two corners serve box positions, box velocities and random directions alike.
struct Box {
    u32 channel;
    Vector3 min, max;
};
struct RandomFrame {
    u32 tangent, binormal;
    Vector3 min, max;
};
// A linked variable, when not NONE, replaces the min and max of its own dimension only.
struct CylinderPosition {
    u32 channel;
    float radius_min, radius_max, height_min, height_max, angle_min, angle_max;
    u32 radius_variable, height_variable, angle_variable;
};
struct CylindricalVelocity {
    u32 position, velocity;
    float radial_min, radial_max, axial_min, axial_max, tangential_min, tangential_max;
};
struct PointSpread {
    float spread_min, spread_max, lift_min, lift_max;
};
struct PointList {
    u32 channel;
    PointSpread spread;
    u32 count;
};
struct PointEntry {
    Vector3 point, normal;
};
// points and matrices are byte offsets from the start of the record, and size is the distance to
// the next record.
struct BakedPoints {
    u32 link_filter, unread0, channel;
    PointSpread spread;
    u32 count, points, unread1, matrices, size;
};
// matrix indexes the matrices inside the record, while node indexes those of the linked scene
// graph.
struct BakedPoint {
    Vector3 point, normal;
    u32 matrix, node;
};
// The structs are filled straight from record bytes, so padding or a resized field would shift
// what follows; the asserts stop the build instead.
static_assert(sizeof(ConeVelocity) == 32 && sizeof(SpherePosition) == 12 && sizeof(Box) == 28);
static_assert(sizeof(RandomFrame) == 32 && sizeof(CylinderPosition) == 40 &&
              sizeof(CylindricalVelocity) == 32);
static_assert(sizeof(PointList) == 24 && sizeof(PointEntry) == 24 && sizeof(BakedPoints) == 48);
static_assert(sizeof(BakedPoint) == 32);

// A drawn range, or [V.x, V.y] of a linked variable.
inline float draw_range(const SpawnOperatorContext *c, u32 variable, float min, float max) {
    // Both branches take one draw, so linking a variable doesn't shift the sequence for later
    // draws.
    if (variable == NONE) return particle_random::range(c->random, min, max);
    const Vector3 &v = c->variables[variable];
    return particle_random::range(c->random, v.x, v.y);
}

// A point near a surface point: spread r, lift s, a direction, then the entry (stored in *chosen);
// the spread is flattened into the surface plane and the lift goes along the normal.
template <typename Entry>
inline Vector3 scatter(u32 *random, const PointSpread &p, const u8 *entries, u32 n, Entry *chosen) {
    const float r = particle_random::range(random, p.spread_min, p.spread_max);
    const float s = particle_random::range(random, p.lift_min, p.lift_max);
    const Vector3 v = scale(random_direction(random), r);
    *chosen = load<Entry>(entries + u64(particle_random::index_below(random, n)) * sizeof(Entry));
    const Vector3 &normal = chosen->normal;
    // Removing the part of v along the normal holds for a unit normal. With v = (1, 2, 3), normal
    // (0, 0, 1) and lift 0.5, flat is (1, 2, 0) and the point moves by (1, 2, 0.5).
    const Vector3 flat = subtract(v, scale(normal, dot(v, normal)));
    return add(add(chosen->point, flat), scale(normal, s));
}

} // namespace

// Builds t perpendicular to d by swapping two components and negating one, then b = d x t. The
// test on d.z picks the pair that can't vanish for a unit d: (0, 0, 1) gives t = (0, 1, 0) and b =
// (-1, 0, 0), where the other pair would give zero. Only t is normalised, so b has the length of
// d.
PerpendicularFrame perpendicular_frame(const Vector3 &d) {
    const Vector3 t =
        normalize_or_zero(d.z <= -0.5f || d.z >= 0.5f ? Vector3{0.0f, d.z, -d.y} : Vector3{-d.y, d.x, 0.0f});
    return {t, {t.z * d.y - t.y * d.z, t.x * d.z - t.z * d.x, t.y * d.x - t.x * d.y}};
}

void init_cone_velocity(SpawnOperatorContext *c) {
    ConeVelocity r;
    if (!take_batch(c, &r)) return;
    const PerpendicularFrame f = perpendicular_frame(r.axis);
    const Matrix4x4 &frame = *c->spawn_frame;
    const Vector3 &inherited = *c->inherited_velocity;
    Vector4 *out = c->channels->element<Vector4>(r.channel, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i) {
        const float s = particle_random::range(c->random, r.speed_min, r.speed_max);
        const float theta = particle_random::range(c->random, r.angle_min, r.angle_max);
        const float phi = particle_random::angle(c->random);
        // Splits the speed into a part along the axis and a part across it. Speed 2 at theta = 0
        // is twice the axis; at a right angle with phi = 0 it is twice f.t.
        const float radial = s * sinf(theta);
        const Vector3 local = add(add(scale(r.axis, s * cosf(theta)), scale(f.t, radial * cosf(phi))),
                                  scale(f.b, radial * sinf(phi)));
        // The inherited velocity is added after the transform, so the spawn frame does not turn
        // it.
        out[i] = point(add(math::transform_vector(frame, local), inherited));
    }
}

void init_sphere_position(SpawnOperatorContext *c) {
    SpherePosition r;
    if (!take_batch(c, &r)) return;
    // Row 3 holds the translation. A sphere looks the same from any side, so the rotation of the
    // frame is left out.
    const Vector3 centre = row(*c->spawn_frame, 3);
    Vector4 *out = c->channels->element<Vector4>(r.channel, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i) {
        const float radius = particle_random::range(c->random, r.radius_min, r.radius_max);
        out[i] = point(add(scale(random_direction(c->random), radius), centre));
    }
}

void init_box_position(SpawnOperatorContext *c) {
    Box r;
    if (!take_batch(c, &r)) return;
    const Matrix4x4 &frame = *c->spawn_frame;
    Vector4 *out = c->channels->element<Vector4>(r.channel, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i)
        out[i] = point(math::transform_point(frame, draw(c->random, r.min, r.max)));
}

void init_box_velocity(SpawnOperatorContext *c) {
    Box r;
    if (!take_batch(c, &r)) return;
    const Matrix4x4 &frame = *c->spawn_frame;
    const Vector3 &inherited = *c->inherited_velocity;
    Vector4 *out = c->channels->element<Vector4>(r.channel, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i)
        out[i] = point(add(math::transform_vector(frame, draw(c->random, r.min, r.max)), inherited));
}

// Draws a point in the box and keeps only its direction from the origin. A box with both corners
// at (0, 0, 2) gives (0, 0, 1) before the frame is applied.
void init_random_direction(SpawnOperatorContext *c) {
    Box r;
    if (!take_batch(c, &r)) return;
    const Matrix4x4 &frame = *c->spawn_frame;
    Vector4 *out = c->channels->element<Vector4>(r.channel, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i)
        out[i] = point(math::transform_vector(frame, normalize_or_zero(draw(c->random, r.min, r.max))));
}

void init_random_frame(SpawnOperatorContext *c) {
    RandomFrame r;
    if (!take_batch(c, &r)) return;
    const Matrix4x4 &frame = *c->spawn_frame;
    Vector4 *tangent = c->channels->element<Vector4>(r.tangent, first_new(c));
    Vector4 *binormal = c->channels->element<Vector4>(r.binormal, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i) {
        // The drawn direction itself is not stored; the two channels receive the axes
        // perpendicular to it.
        const PerpendicularFrame f = perpendicular_frame(normalize_or_zero(draw(c->random, r.min, r.max)));
        tangent[i] = point(math::transform_vector(frame, f.t));
        binormal[i] = point(math::transform_vector(frame, f.b));
    }
}

void init_cylinder_position(SpawnOperatorContext *c) {
    CylinderPosition r;
    if (!take_batch(c, &r)) return;
    const Matrix4x4 &frame = *c->spawn_frame;
    Vector4 *out = c->channels->element<Vector4>(r.channel, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i) {
        const float radius = draw_range(c, r.radius_variable, r.radius_min, r.radius_max);
        const float height = draw_range(c, r.height_variable, r.height_min, r.height_max);
        const float a = draw_range(c, r.angle_variable, r.angle_min, r.angle_max);
        // The cylinder stands along local z with the angle counted from local x: radius 2, angle 0
        // and height 5 give (2, 0, 5).
        out[i] = point(math::transform_point(frame, {cosf(a) * radius, sinf(a) * radius, height}));
    }
}

void init_cylindrical_velocity(SpawnOperatorContext *c) {
    CylindricalVelocity r;
    if (!take_batch(c, &r)) return;
    const Vector3 axis = row(*c->spawn_frame, 2), centre = row(*c->spawn_frame, 3);
    const Vector3 &inherited = *c->inherited_velocity;
    // Reads the positions of the same new particles, so an operator earlier in the list must have
    // written them.
    const Vector4 *position = c->channels->element<Vector4>(r.position, first_new(c));
    Vector4 *out = c->channels->element<Vector4>(r.velocity, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i) {
        const Vector3 q = subtract({position[i].x, position[i].y, position[i].z}, centre);
        // Taking away the part along the axis leaves the outward direction. With centre at the
        // origin, axis (0, 0, 1) and position (3, 0, 7), n is (1, 0, 0) and t is (0, 1, 0). On the
        // axis itself n and t are zero, which leaves the axial and inherited parts.
        const Vector3 n = normalize_or_zero(subtract(q, scale(axis, dot(q, axis))));
        const Vector3 t = cross(axis, n);
        const float radial = particle_random::range(c->random, r.radial_min, r.radial_max);
        const float axial = particle_random::range(c->random, r.axial_min, r.axial_max);
        const float tangential = particle_random::range(c->random, r.tangential_min, r.tangential_max);
        out[i] = point(add(add(add(scale(n, radial), scale(axis, axial)), scale(t, tangential)), inherited));
    }
}

void init_point_list_position(SpawnOperatorContext *c) {
    const PointList r = take<PointList>(c->cursor);
    // The entries lie directly behind the record. The cursor must pass them before the early
    // return, or the next operator would read points as its record.
    const u8 *entries = *c->cursor;
    *c->cursor += u64(r.count) * sizeof(PointEntry);
    if (!c->new_count) return;
    const Matrix4x4 &frame = *c->spawn_frame;
    Vector4 *out = c->channels->element<Vector4>(r.channel, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i) {
        PointEntry entry;
        out[i] = point(math::transform_point(frame, scatter(c->random, r.spread, entries, r.count, &entry)));
    }
}

void init_baked_point_position(SpawnOperatorContext *c) {
    // The start is kept because the offsets in the record count from here, while the cursor moves
    // on by the full size.
    const u8 *record = *c->cursor;
    const BakedPoints r = load<BakedPoints>(record);
    *c->cursor += r.size;
    // Points baked for another link of the unit.
    const u8 *graph = static_cast<const u8 *>(c->linked_scene_graph);
    // Without a graph the filter is not applied, and nodes = 0 then sends every entry through the
    // spawn frame.
    if (!c->new_count || (graph && r.link_filter != u32(c->link_id))) return;
    const u32 nodes = graph ? load<u32>(graph) : 0;
    Vector4 *out = c->channels->element<Vector4>(r.channel, first_new(c));
    for (u32 i = 0; i < c->new_count; ++i) {
        BakedPoint entry;
        const Vector3 p = scatter(c->random, r.spread, record + r.points, r.count, &entry);
        if (entry.node >= nodes) {
            out[i] = point(math::transform_point(*c->spawn_frame, p));
            continue;
        }
        // The baked matrix applies first and the node's matrix second; the spawn frame plays no
        // part on this path. The graph holds a u32 count and then its matrices, hence the 4 bytes.
        const Matrix4x4 bake = load<Matrix4x4>(record + r.matrices + u64(entry.matrix) * sizeof(Matrix4x4));
        const Matrix4x4 node = load<Matrix4x4>(graph + 4 + u64(entry.node) * sizeof(Matrix4x4));
        out[i] = point(math::transform_point(node, math::transform_point(bake, p)));
    }
}

bool check_init_cylinder_position(const u8 *record, u64, const OperatorCheckScope &scope) {
    const CylinderPosition r = load<CylinderPosition>(record);
    return starts_channel(scope.layout, r.channel, 16) && optional_variable(scope, r.radius_variable) &&
           optional_variable(scope, r.height_variable) && optional_variable(scope, r.angle_variable);
}

bool check_init_point_list_position(const u8 *record, u64, const OperatorCheckScope &scope) {
    const PointList r = load<PointList>(record);
    // scatter picks one of count entries, so an empty list has nothing to pick from.
    return r.count >= 1 && starts_channel(scope.layout, r.channel, 16);
}

bool check_init_baked_point_position(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    const BakedPoints r = load<BakedPoints>(record);
    if (r.count == 0 || !starts_channel(scope.layout, r.channel, 16)) return false;
    if (r.points + u64(r.count) * sizeof(BakedPoint) > size) return false;
    for (u32 k = 0; k < r.count; ++k) {
        const BakedPoint p = load<BakedPoint>(record + r.points + u64(k) * sizeof(BakedPoint));
        // Index + 1 makes the whole matrix fit: index 0 needs 64 bytes behind the matrices offset.
        // The node index is left to the operator, which compares it with the graph present at
        // spawn time.
        if (r.matrices + (u64(p.matrix) + 1) * sizeof(Matrix4x4) > size) return false;
    }
    return true;
}

} // namespace tarrowen::particle_operators
