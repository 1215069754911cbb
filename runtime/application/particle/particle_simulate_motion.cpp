/*
 * Simulate operators that steer or move a cloud's particles each step, with a check for each kind
 * of record. An operator copies its record out of the stream, turns the offsets in it into channel
 * pointers, then updates the particles in place. The wind and follow_emitter operators also keep
 * state between calls, in the cloud's state area at an offset taken from the record. The operators
 * use those offsets without testing them, so a record must have passed its check first.
 */
#include "application/particle/particle_curve.h"
#include "application/particle/particle_operator_record.h"
#include "application/particle/particle_random.h"
#include "application/particle/particle_simulate_operators.h"
#include "application/particle/particle_vector.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/random.h"

#include <cmath>
#include <cstddef>

namespace tarrowen::particle_operators {

namespace {

using namespace particle_record;
using namespace particle_vector;

// Mirrors the record byte for byte, so field order and sizes are fixed. The field state is an
// offset into the state area; velocity, age and lifetime are channel offsets.
struct Wind {
    u32 state, velocity, age, lifetime;
    float strength, amplitude[4], frequency[4], jitter;
    Vector3 wind;
    ParticleCurve curve;
};
// Kept between calls. It has to start with time at 0, because that value is what makes
// advance_wind draw a seed.
struct WindState {
    float time;
    u32 seed;
};
struct PullToTarget {
    u32 target, velocity;
    float strength, amplitude, period;
};
struct Vortex {
    u32 position, velocity, angular_speed, falloff, lifetime, age;
    ParticleCurve curve;
    u32 system_time;
};
struct WrapBox {
    u32 position;
    Vector3 min, max;
};
struct FollowEmitter {
    u32 state, position, directions[3];
};
// A zero in initialised means that no pose has been stored yet. The explicit padding puts the
// matrix at byte 4, which gives the 68 bytes asserted below.
struct FollowState {
    u8 initialised, pad[3];
    Matrix4x4 previous;
};
static_assert(sizeof(Wind) == 152 && sizeof(WindState) == 8 && sizeof(PullToTarget) == 20);
static_assert(sizeof(Vortex) == 112 && sizeof(WrapBox) == 28 && sizeof(FollowEmitter) == 20);
static_assert(sizeof(FollowState) == 68);

// The steps both variants take: a seed drawn while the time is still exactly 0, then the time
// advanced. Returns the state after them.
WindState advance_wind(const SimulateOperatorContext *c, const Wind &r) {
    u8 *at = c->state_area + r.state;
    WindState s = load<WindState>(at);
    // If dt is 0 the time stays at 0, so the next call draws again and replaces this seed.
    if (s.time == 0.0f) s.seed = global_random_step();
    s.time += c->dt;
    memcpy(at, &s, sizeof s);
    return s;
}

// The wind vector in world axes, the rate of easing towards it and the velocity channel.
struct WindFrame {
    Vector4 w;
    float k;
};
WindFrame wind_frame(const SimulateOperatorContext *c, const Wind &r) {
    // The rate is capped at 1 so that a long step lands on the wind instead of overshooting it:
    // strength 5 with dt 0.25 gives 1.25, used as 1. Transforming the wind as a vector keeps the
    // cloud's position out of it.
    const float k = r.strength * c->dt;
    return {point(math::transform_vector(*c->cloud_pose, r.wind)), k < 1.0f ? k : 1.0f};
}

inline void ease(Vector4 &v, const Vector4 &goal, float k) {
    v.x += k * (goal.x - v.x);
    v.y += k * (goal.y - v.y);
    v.z += k * (goal.z - v.z);
    v.w += k * (goal.w - v.w);
}

// q v q* for q = (u, w), which need not be unit length.
inline Vector3 rotate(const Vector3 &u, float w, const Vector3 &v) {
    // A quarter turn about z has u = (0, 0, 0.707) and w = 0.707. For v = (1, 0, 0), t is (0,
    // 1.414, 0), the term with w adds (0, 1, 0) and the last cross product adds (-1, 0, 0), which
    // leaves (0, 1, 0).
    const Vector3 t = scale(cross(u, v), 2.0f);
    return add(add(v, scale(t, w)), cross(u, t));
}

} // namespace

void wind(SimulateOperatorContext *c) {
    const Wind r = simulate_record<Wind>(c);
    const WindState s = advance_wind(c, r);
    const WindFrame f = wind_frame(c, r);
    // Sampled once per call, so this part of the gust is shared by the whole cloud; only the
    // jitter below differs between particles.
    const Vector3 noise = particle_random::fractal_noise(s.time, r.amplitude, r.frequency, s.seed);
    // Only the whole part of the time enters the key, so a particle index keeps its jitter from
    // time 3.0 up to 4.0 and then gets a new one. The seed makes it differ between winds.
    const u32 key = u32(truncate_i32(s.time)) ^ s.seed;
    Vector4 *velocity = channel<Vector4>(c, r.velocity);
    const float *age = channel<float>(c, r.age);
    const float *lifetime = channel<float>(c, r.lifetime);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        // XOR with one key maps different indices to different inputs. The second hash is chained
        // from the first so that x and y get separate values; z has no jitter.
        const u32 h1 = particle_random::step(i ^ key), h2 = particle_random::step(h1);
        const Vector4 goal = {particle_random::signed_unit(h1) * r.jitter + noise.x + f.w.x,
                              particle_random::signed_unit(h2) * r.jitter + noise.y + f.w.y,
                              0.0f + noise.z + f.w.z, f.w.w};
        // The curve is read at the fraction of life used up and scales the capped rate, so the
        // wind can grip a particle more or less as it ages.
        ease(velocity[i], goal, particle_curve::sample(r.curve, age[i] / lifetime[i]) * f.k);
    }
}

void wind_reduced(SimulateOperatorContext *c) {
    const Wind r = simulate_record<Wind>(c);
    // The returned state is not needed here, but the call is: it keeps the time and seed moving as
    // in wind, so either variant can continue from the state the other left.
    advance_wind(c, r);
    const WindFrame f = wind_frame(c, r);
    Vector4 *velocity = channel<Vector4>(c, r.velocity);
    const float *age = channel<float>(c, r.age);
    const float *lifetime = channel<float>(c, r.lifetime);
    for (u32 i = 0, n = c->channels->count; i < n; ++i)
        ease(velocity[i], f.w, particle_curve::sample(r.curve, age[i] / lifetime[i]) * f.k);
}

// Eases each velocity towards that particle's own vector in the target channel, plus jitter in x
// and y. It keeps no state: the jitter follows from the index and the system time alone, so with
// period 2 the times 4.0 to 5.9 share key 2.
void pull_to_target(SimulateOperatorContext *c) {
    const PullToTarget r = simulate_record<PullToTarget>(c);
    const float k = r.strength * c->dt;
    // The jitter changes once a period and is the same in every system.
    const u32 key = u32(truncate_i32(c->time / r.period));
    const Vector4 *target = channel<Vector4>(c, r.target);
    Vector4 *velocity = channel<Vector4>(c, r.velocity);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        const u32 h1 = particle_random::step(particle_random::step(i ^ key)), h2 = particle_random::step(h1);
        const Vector4 &t = target[i];
        const Vector4 goal = {particle_random::signed_unit(h1) * r.amplitude + t.x,
                              particle_random::signed_unit(h2) * r.amplitude + t.y, 0.0f + t.z, 0.0f + t.w};
        ease(velocity[i], goal, k);
    }
}

void pull_to_target_reduced(SimulateOperatorContext *c) {
    const PullToTarget r = simulate_record<PullToTarget>(c);
    const float k = r.strength * c->dt;
    const Vector4 *target = channel<Vector4>(c, r.target);
    Vector4 *velocity = channel<Vector4>(c, r.velocity);
    for (u32 i = 0, n = c->channels->count; i < n; ++i)
        ease(velocity[i], target[i], k);
}

// Turns each particle about the third axis of the cloud's pose, through its origin, by an angle
// that depends on its distance from that axis.
void vortex(SimulateOperatorContext *c) {
    const Vortex r = simulate_record<Vortex>(c);
    const Matrix4x4 &pose = *c->cloud_pose;
    const Vector3 x = row(pose, 0), y = row(pose, 1), up = row(pose, 2), centre = row(pose, 3);
    const float system_c = particle_curve::sample(r.curve, c->normalized_time);
    const float dt = c->dt;
    Vector4 *position = channel<Vector4>(c, r.position);
    Vector4 *velocity = channel<Vector4>(c, r.velocity);
    const float *angular = channel<float>(c, r.angular_speed);
    const float *falloff = channel<float>(c, r.falloff);
    // The check skips these two offsets when system_time is set, so they must not be turned into
    // pointers then. The loop reads them only in the other case.
    const float *age = r.system_time ? nullptr : channel<float>(c, r.age);
    const float *lifetime = r.system_time ? nullptr : channel<float>(c, r.lifetime);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        const float k = r.system_time ? system_c : particle_curve::sample(r.curve, age[i] / lifetime[i]);
        const Vector3 q = subtract({position[i].x, position[i].y, position[i].z}, centre);
        // Only the offsets along the first two axes count towards the radius, so height along the
        // vortex axis does not change the speed.
        const float a = dot(q, x), b = dot(q, y);
        const float radius = sqrtf(a * a + b * b);
        // On the axis the falloff would divide by 0.
        const float phi = (falloff[i] / (radius > 1.0f ? radius : 1.0f) + angular[i]) * k * dt;
        // A quaternion holds half the angle. With falloff 8, radius 4, angular speed 1, k 1 and dt
        // 0.5, phi is (2 + 1) * 0.5 = 1.5 radians and the sine and cosine take 0.75.
        const Vector3 u = scale(up, sinf(phi * 0.5f));
        const float w = cosf(phi * 0.5f);
        position[i] = point(add(centre, rotate(u, w, q)));
        // The velocity gets the same turn, without the centre because it is a direction, so it
        // keeps its angle to the circle the particle moves on.
        velocity[i] = point(rotate(u, w, {velocity[i].x, velocity[i].y, velocity[i].z}));
    }
}

void wrap_box(SimulateOperatorContext *c) {
    const WrapBox r = simulate_record<WrapBox>(c);
    const Vector3 centre = row(*c->cloud_pose, 3);
    // Only the position of the pose is used, so the box stays aligned to the world axes however
    // the cloud is turned. Both limits of the fourth lane are 0, which resets a non-zero w to 0.
    const float lo[4] = {centre.x + r.min.x, centre.y + r.min.y, centre.z + r.min.z, 0.0f};
    const float hi[4] = {centre.x + r.max.x, centre.y + r.max.y, centre.z + r.max.z, 0.0f};
    float *position = &channel<Vector4>(c, r.position)->x;
    // Leaving through one face, a particle comes back on the opposite one.
    for (u64 i = 0, n = u64(c->channels->count) * 4; i < n; ++i) {
        // The value is set to the opposite face itself and the overshoot is dropped: with limits
        // -5 and 5, 5.3 becomes -5, not -4.7.
        float &v = position[i];
        const u32 lane = u32(i & 3);
        if (v < lo[lane]) v = hi[lane];
        if (v > hi[lane]) v = lo[lane];
    }
}

void follow_emitter(SimulateOperatorContext *c) {
    const FollowEmitter r = simulate_record<FollowEmitter>(c);
    u8 *at = c->state_area + r.state;
    FollowState s = load<FollowState>(at);
    const Matrix4x4 &current = *c->cloud_pose;
    // The first call has no earlier pose to compare with, so it stores the current one and moves
    // nothing.
    if (!s.initialised) {
        s.initialised = 1;
        s.previous = current;
        memcpy(at, &s, sizeof s);
        return;
    }
    // Into the old emitter space, out through the new pose.
    const Matrix4x4 d = math::multiply(math::inverse(s.previous), current);
    // Replaced only after d has been built from the old pose, and stored even when the cloud has
    // no particles, so the next step measures from here. An emitter going from x 10 to 13 without
    // turning carries a particle from 11 to 14.
    s.previous = current;
    memcpy(at, &s, sizeof s);
    const u32 n = c->channels->count;
    Vector4 *position = channel<Vector4>(c, r.position);
    for (u32 i = 0; i < n; ++i)
        position[i] = point(math::transform_point(d, {position[i].x, position[i].y, position[i].z}));
    // Directions turn with the emitter but must not pick up its translation, hence
    // transform_vector. NONE marks an unused slot.
    for (u32 channel_offset : r.directions) {
        if (channel_offset == NONE) continue;
        Vector4 *direction = channel<Vector4>(c, channel_offset);
        for (u32 i = 0; i < n; ++i)
            direction[i] = point(math::transform_vector(d, {direction[i].x, direction[i].y, direction[i].z}));
    }
}

bool check_wind(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    // The size comes first because load reads the whole struct. The widths 16 and 4 below match
    // the Vector4 and float channels that the operator opens.
    if (size < sizeof(Wind)) return false;
    const Wind r = load<Wind>(record);
    return state_fits(scope, r.state, sizeof(WindState)) && starts_channel(scope.layout, r.velocity, 16) &&
           starts_channel(scope.layout, r.age, 4) && starts_channel(scope.layout, r.lifetime, 4) &&
           curve(record + offsetof(Wind, curve));
}
bool check_pull_to_target(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(PullToTarget)) return false;
    const PullToTarget r = load<PullToTarget>(record);
    return starts_channel(scope.layout, r.target, 16) && starts_channel(scope.layout, r.velocity, 16);
}
bool check_vortex(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(Vortex)) return false;
    const Vortex r = load<Vortex>(record);
    // Sampled at the system's time, the age and lifetime fields are not read.
    return starts_channel(scope.layout, r.position, 16) && starts_channel(scope.layout, r.velocity, 16) &&
           starts_channel(scope.layout, r.angular_speed, 4) && starts_channel(scope.layout, r.falloff, 4) &&
           (r.system_time ||
            (starts_channel(scope.layout, r.age, 4) && starts_channel(scope.layout, r.lifetime, 4))) &&
           curve(record + offsetof(Vortex, curve));
}
bool check_wrap_box(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    // The position offset is the first field, so loading one u32 from the start of the record
    // reads it.
    return size >= sizeof(WrapBox) && starts_channel(scope.layout, load<u32>(record), 16);
}
bool check_follow_emitter(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(FollowEmitter)) return false;
    const FollowEmitter r = load<FollowEmitter>(record);
    bool ok = state_fits(scope, r.state, sizeof(FollowState)) && starts_channel(scope.layout, r.position, 16);
    // The direction slots may be left out, as follow_emitter skips NONE, whereas the position
    // channel is required.
    for (u32 d : r.directions)
        ok = ok && optional_channel(scope.layout, d, 16);
    return ok;
}

} // namespace tarrowen::particle_operators
