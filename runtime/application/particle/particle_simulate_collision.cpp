/*
 * Collides particles with a level plane that follows the cloud, with a sampled height grid, or
 * with planes found per particle by ray casts. For the last kind raycast_sampling queues rays and
 * copies cached hits into the normal and offset channels, collision_spawn emits into another cloud
 * at an impact, and plane_collision moves, bounces or kills the particle. An impact in
 * plane_collision clears the plane, so collision_spawn sees that impact only if it runs first. The
 * operators index channels and state straight from their records; the check functions at the end
 * hold the conditions for that.
 */
#include "application/particle/particle_operator_record.h"
#include "application/particle/particle_random.h"
#include "application/particle/particle_simulate_operators.h"
#include "application/particle/particle_system.h"
#include "application/particle/particle_vector.h"
#include "application/world/particle_physics.h"

#include <cmath>

namespace tarrowen::particle_operators {

namespace {

using namespace particle_record;

struct GroundPlane {
    u32 position, velocity;
    float height, bounce, friction;
};
// `state` is a byte offset into the state area, where the grid is kept between steps; `height` is
// a clearance added to the sampled ground.
struct HeightfieldCollision {
    u32 state, position, velocity, bounces;
    float bounce, friction, height, edge;
    u32 resolution, max_bounces;
};
struct RaycastSampling {
    u32 position, velocity, normal, offset;
    float requests;
};
struct CollisionSpawn {
    u32 position, velocity, normal, offset, radius, target;
    float bounce, friction;
};
// `spin` may be NONE and is used only when `mode` is 1. `pad` keeps the floats at their place in
// the 40-byte record.
struct PlaneCollision {
    u32 position, velocity, normal, offset, spin, radius, mode;
    u8 kill, pad[3];
    float bounce, friction;
};
struct RayRequest {
    u32 cloud, particle;
    Vector3 position, velocity;
};
static_assert(sizeof(GroundPlane) == 20 && sizeof(HeightfieldCollision) == 40);
static_assert(sizeof(RaycastSampling) == 20 && sizeof(CollisionSpawn) == 32);
static_assert(sizeof(PlaneCollision) == 40 && sizeof(RayRequest) == 32 && sizeof(HeightfieldRequest) == 28);

// Stands in the offset channel for "no plane known" and is compared for exact equality, so it has
// to be stored as this very constant. heightfield_sample also returns it as the height outside the
// grid, far below ordinary particles.
constexpr float NO_PLANE = -10000.0f;

inline float dot4(const Vector4 &a, const Vector4 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline Vector4 mul(const Vector4 &v, float s) {
    return {v.x * s, v.y * s, v.z * s, v.w * s};
}
inline Vector4 subtract4(const Vector4 &a, const Vector4 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline Vector4 add4(const Vector4 &a, const Vector4 &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

// A particle against its plane: the plane normal (fourth lane 0) and the velocity split along it.
struct Contact {
    Vector4 n, vn, vt;
    float np, nv, vv, threshold;
    // `vv` is a squared speed, so the limit is 1 unit per second; with a unit normal, 0.8 admits
    // slopes up to about 37 degrees.
    bool resting() const { return vv < 1.0f && n.z > 0.8f; }
    // Moves a point back onto the threshold.
    Vector4 pushed_out(const Vector4 &p) const { return add4(p, mul(n, threshold - np)); }
};
Contact contact(const Vector4 &normal, float offset, const Vector4 &p, const Vector4 &v, float radius) {
    Contact k;
    k.n = {normal.x, normal.y, normal.z, 0.0f};
    k.np = dot4(k.n, p);
    k.nv = dot4(k.n, v);
    k.vv = dot4(v, v);
    k.vn = mul(k.n, k.nv);
    k.vt = subtract4(v, k.vn);
    // Half the radius is the clearance, with a small margin on top. Radius 2 and offset 5 give
    // 6.001; a particle at 5.5 along the normal is then pushed out by 0.501.
    k.threshold = radius * 0.5f + offset + 0.001f;
    return k;
}
// The velocity after an impact: friction on the tangent part, the normal part bounced back only
// when the particle hits at 1 unit per second or faster.
Vector4 response(const Contact &k, float bounce, float friction) {
    // With normal +z, velocity (3, 0, -4), friction 0.1 and bounce 0.5, the tangent part becomes
    // (2.7, 0, 0) and the result (2.7, 0, 2). Hitting at only 0.5 would drop the normal part,
    // leaving the particle to slide.
    const Vector4 out = mul(k.vt, 1.0f - friction);
    return -k.nv >= 1.0f ? subtract4(out, mul(k.vn, bounce)) : out;
}

Vector3 to_vector3(const Vector4 &v) {
    return {v.x, v.y, v.z};
}

float read_f32(const u8 *p) {
    return load<float>(p);
}

} // namespace

// The field begins with the origin x and y, the cell size and the resolution; the heights start at
// byte 24 as resolution times resolution floats.
HeightSample heightfield_sample(const u8 *field, float x, float y) {
    const float ox = read_f32(field), oy = read_f32(field + 4), cell = read_f32(field + 8);
    const u32 r = load<u32>(field + 12);
    const u8 *heights = field + 24;
    const float fx = (x - ox) / cell, fy = (y - oy) / cell;
    const i32 i = truncate_i32(fx), j = truncate_i32(fy);
    // A cell needs its next row and column too, so at resolution 4 the last usable index is 2. The
    // signs are tested first, which lets the indices be compared as unsigned without a negative
    // one slipping through.
    if (i < 0 || j < 0 || u32(i) + 1 >= r || u32(j) + 1 >= r) return {NO_PLANE, {0.0f, 0.0f, 1.0f}};
    const float ax = (x - (float(i) * cell + ox)) / cell, ay = (y - (float(j) * cell + oy)) / cell;
    auto h = [&](u32 row, u32 column) { return read_f32(heights + 4 * (u64(row) * r + column)); };
    const float h00 = h(j, i), h10 = h(j, i + 1), h01 = h(j + 1, i), h11 = h(j + 1, i + 1);
    const float height = ay * ((1.0f - ax) * h10 + ax * h11) + (1.0f - ay) * ((1.0f - ax) * h00 + ax * h01);
    const float gx = ((h00 - h10) * (1.0f - ax) + (h01 - h11) * ax) / cell;
    const float gy = ((h00 - h01) * (1.0f - ay) + (h10 - h11) * ay) / cell;
    return {height, particle_vector::normalize_or_zero({gx, gy, 1.0f})};
}

void ground_plane_collision(SimulateOperatorContext *c) {
    const GroundPlane r = simulate_record<GroundPlane>(c);
    const float floor = c->cloud_pose->m[3][2] + r.height;
    const float keep = 1.0f - r.friction;
    // Friction weakens the bounce as well: bounce 0.5 and friction 0.2 give -0.4, so a fall at -10
    // turns into a rise at 4.
    const float up = -r.bounce * keep;
    const Vector4 *position = channel<Vector4>(c, r.position);
    Vector4 *velocity = channel<Vector4>(c, r.velocity);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        Vector4 &v = velocity[i];
        // The position is left alone, so a particle can still be below the floor in the next step.
        // Testing for a downward velocity keeps it from being flipped back down then.
        if (position[i].z < floor && v.z < 0.0f) v = {v.x * keep, v.y * keep, v.z * up, v.w * keep};
    }
}

void heightfield_collision(SimulateOperatorContext *c) {
    const HeightfieldCollision r = simulate_record<HeightfieldCollision>(c);
    u8 *state = c->state_area + r.state;
    u8 *field = state + 8;
    // A zero in the first 8 bytes means the grid has not been set up. Storing the field's address
    // there makes it non-zero, so the grid is initialized and requested once, not in every step.
    if (load<u64>(state) == 0) {
        const u64 address = reinterpret_cast<uintptr_t>(field);
        memcpy(state, &address, 8);
        const Matrix4x4 &pose = *c->cloud_pose;
        // The request below reads its origin and cell size back from the field, so this call has
        // to come first.
        init_height_grid(field, pose.m[3][0], pose.m[3][1], r.edge, r.resolution);
        // The world answers into its own buffer; the system copies the heights in while the grid
        // still matches, so the request names the grid instead of its address.
        const HeightfieldRequest request = {
            c->cloud_id,         r.state,      read_f32(field), read_f32(field + 4),
            read_f32(field + 8), r.resolution, pose.m[3][2]};
        append_event(c->events, particle_event::HEIGHTFIELD_FILL, &request, sizeof request);
    }
    const Vector4 *position = channel<Vector4>(c, r.position);
    Vector4 *velocity = channel<Vector4>(c, r.velocity);
    float *bounces = channel<float>(c, r.bounces);
    const float max_bounces = float(r.max_bounces);
    // `push` removes the normal part that `keep` leaves and adds the bounce. With friction 0.2 and
    // bounce 0.5 it is 1.3: a normal speed of -10 becomes -8 + 13 = 5, while the tangent part is
    // only scaled by 0.8.
    const float keep = 1.0f - r.friction, push = 1.0f - r.friction + r.bounce;
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        // A particle that has used up its bounces is no longer stopped and falls through the
        // ground.
        if (!(bounces[i] < max_bounces)) continue;
        const Vector4 &p = position[i];
        Vector4 &v = velocity[i];
        const HeightSample s = heightfield_sample(field, p.x, p.y);
        if (!(p.z < s.height + r.height && v.z < 0.0f)) continue;
        const Vector4 normal = {s.normal.x, s.normal.y, s.normal.z, 0.0f};
        v = subtract4(mul(v, keep), mul(normal, push * dot4(v, normal)));
        bounces[i] += 1.0f;
    }
}

void raycast_sampling(SimulateOperatorContext *c) {
    const RaycastSampling r = simulate_record<RaycastSampling>(c);
    const u32 count = c->channels->count;
    // The fraction becomes a chance of one more ray: 2.3 requests give two rays and a third in
    // about 30% of the steps, which keeps the average.
    u32 k = truncate_count(r.requests);
    const float fraction = r.requests - truncf(r.requests);
    if (particle_random::uniform(c->random) < fraction) ++k;
    const Vector4 *position = channel<Vector4>(c, r.position);
    const Vector4 *velocity = channel<Vector4>(c, r.velocity);
    // There are at most as many rays as particles, but each index is drawn on its own, so one
    // particle can be picked twice. An empty cloud draws no index.
    for (u32 q = 0, n = k < count ? k : count; q < n; ++q) {
        const u32 i = particle_random::index_below(c->random, count);
        const RayRequest request = {c->cloud_id, i, to_vector3(position[i]), to_vector3(velocity[i])};
        append_event(c->events, particle_event::RAY_CAST, &request, sizeof request);
    }
    const ParticleRaycastCache *cache = static_cast<const ParticleRaycastCache *>(c->raycast_cache);
    // The rays above are only queued as events; planes are taken from the cache. Without one, the
    // channels stay as they are.
    if (!cache) return;
    Vector4 *normal = channel<Vector4>(c, r.normal);
    float *offset = channel<float>(c, r.offset);
    for (u32 i = 0; i < count; ++i) {
        // A plane once found is kept until plane_collision clears it, so only particles without
        // one are looked up.
        if (offset[i] != NO_PLANE) continue;
        const ParticlePlane plane =
            particle_raycast_lookup(*cache, to_vector3(position[i]), to_vector3(velocity[i]));
        if (!plane.hit) continue;
        normal[i] = particle_vector::point(plane.normal);
        offset[i] = plane.offset;
    }
}

void collision_spawn(SimulateOperatorContext *c) {
    const CollisionSpawn r = simulate_record<CollisionSpawn>(c);
    const Vector4 *position = channel<Vector4>(c, r.position);
    const Vector4 *velocity = channel<Vector4>(c, r.velocity);
    const Vector4 *normal = channel<Vector4>(c, r.normal);
    const float *offset = channel<float>(c, r.offset);
    const float *radius = channel<float>(c, r.radius);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        if (offset[i] == NO_PLANE) continue;
        const Contact k = contact(normal[i], offset[i], position[i], velocity[i], radius[i]);
        // The particle must touch the plane and move into it. Leaving out resting ones keeps a
        // particle lying on the ground from spawning in every step.
        if (!(k.np < k.threshold + 0.001f && k.nv < 0.0f) || k.resting()) continue;
        // The new particle starts on the surface with the rebound velocity, not with the incoming
        // one.
        append_spawn(c, r.target, to_vector3(k.pushed_out(position[i])),
                     to_vector3(response(k, r.bounce, r.friction)), 1);
    }
}

void plane_collision(SimulateOperatorContext *c) {
    const PlaneCollision r = simulate_record<PlaneCollision>(c);
    ParticleChannels &view = *c->channels;
    Vector4 *position = channel<Vector4>(c, r.position);
    Vector4 *velocity = channel<Vector4>(c, r.velocity);
    Vector4 *normal = channel<Vector4>(c, r.normal);
    float *offset = channel<float>(c, r.offset);
    const float *radius = channel<float>(c, r.radius);
    float *spin = r.mode == 1 && r.spin != NONE ? channel<float>(c, r.spin) : nullptr;
    // The count is read anew on every turn because kill_particle changes it.
    for (u32 i = 0; i < view.count;) {
        if (offset[i] == NO_PLANE) {
            ++i;
            continue;
        }
        const Contact k = contact(normal[i], offset[i], position[i], velocity[i], radius[i]);
        if (!(k.np < k.threshold + 0.001f)) {
            ++i;
            continue;
        }
        if (k.resting()) {
            // At rest the whole velocity shrinks by the friction once per step, whatever the
            // step's length. The plane is kept, so no new ray is needed while the particle lies
            // there.
            velocity[i] = mul(velocity[i], 1.0f - r.friction);
            position[i] = k.pushed_out(position[i]);
            if (spin) spin[i] = 0.0f;
        } else if (k.nv < 0.0f) {
            if (r.kill) {
                kill_particle(view, i); // the particle moved here is examined next
                continue;
            }
            // The spin follows the x part of the sliding velocity alone, taken from the contact as
            // it was before the response.
            if (spin) spin[i] = -r.friction * k.vt.x / radius[i];
            velocity[i] = response(k, r.bounce, r.friction);
            position[i] = k.pushed_out(position[i]);
            normal[i] = {0.0f, 0.0f, 1.0f, 0.0f};
            offset[i] = NO_PLANE; // a new ray is needed before the next impact
        }
        ++i;
    }
}

bool check_ground_plane_collision(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(GroundPlane)) return false;
    const GroundPlane r = load<GroundPlane>(record);
    return starts_channel(scope.layout, r.position, 16) && starts_channel(scope.layout, r.velocity, 16);
}
bool check_heightfield_collision(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(HeightfieldCollision)) return false;
    const HeightfieldCollision r = load<HeightfieldCollision>(record);
    // Sampling needs two neighbouring heights in each direction, hence at least 2.
    if (r.resolution < 2 || r.resolution > 0xFFFFu) return false;
    // Computed in 64 bits, as the largest resolution needs about 17 GB and would wrap in 32. A
    // resolution of 64 takes 16384 bytes after the header.
    const u64 bytes = HEIGHTFIELD_STATE_HEADER + 4 * u64(r.resolution) * r.resolution;
    return u64(r.state) + bytes <= scope.state_size && starts_channel(scope.layout, r.position, 16) &&
           starts_channel(scope.layout, r.velocity, 16) && starts_channel(scope.layout, r.bounces, 4);
}
bool check_raycast_sampling(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(RaycastSampling)) return false;
    const RaycastSampling r = load<RaycastSampling>(record);
    return starts_channel(scope.layout, r.position, 16) && starts_channel(scope.layout, r.velocity, 16) &&
           starts_channel(scope.layout, r.normal, 16) && starts_channel(scope.layout, r.offset, 4);
}
bool check_collision_spawn(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(CollisionSpawn)) return false;
    const CollisionSpawn r = load<CollisionSpawn>(record);
    // The target is tested here because append_spawn compares it with a count only when a spawn
    // budget is present.
    return starts_channel(scope.layout, r.position, 16) && starts_channel(scope.layout, r.velocity, 16) &&
           starts_channel(scope.layout, r.normal, 16) && starts_channel(scope.layout, r.offset, 4) &&
           starts_channel(scope.layout, r.radius, 4) && r.target < scope.cloud_count;
}
bool check_plane_collision(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(PlaneCollision)) return false;
    const PlaneCollision r = load<PlaneCollision>(record);
    return starts_channel(scope.layout, r.position, 16) && starts_channel(scope.layout, r.velocity, 16) &&
           starts_channel(scope.layout, r.normal, 16) && starts_channel(scope.layout, r.offset, 4) &&
           starts_channel(scope.layout, r.radius, 4) && optional_channel(scope.layout, r.spin, 4);
}

} // namespace tarrowen::particle_operators
