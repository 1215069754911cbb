/*
 * Emits new particles by queueing spawn events: from each particle over time, along the path each
 * one has travelled, or from the cloud's own position at a varying rate or in timed bursts. They
 * all go through append_spawn, which charges the target's remaining room when there is such a
 * budget. What a step cannot emit as a whole particle is carried over, in a channel or in the
 * state area, so low rates still add up. vector_field_sampling spawns nothing and instead sends
 * out the particles' points with their bounding box.
 */
#include "application/particle/particle_curve.h"
#include "application/particle/particle_operator_record.h"
#include "application/particle/particle_random.h"
#include "application/particle/particle_simulate_operators.h"
#include "application/particle/particle_system.h"
#include "application/particle/particle_vector.h"
#include "foundation/utility/log.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>

namespace tarrowen::particle_operators {

namespace {

using namespace particle_record;
using namespace particle_vector;

struct ChildEmission {
    u32 position, accumulator;
    float rate;
    u32 target, velocity;
    float scale;
};
struct TrailSpawn {
    u32 position, last;
    float density;
    u32 target, velocity;
    float scale;
};
struct RateEmitter {
    u32 state;
    float min, max;
    ParticleCurve curve;
    u32 target;
};
// `emitted` is the whole number already spawned out of `accumulated`. A `rate` of zero means that
// none has been drawn yet.
struct RateState {
    u32 emitted;
    float accumulated, rate;
};
// The bursts have to be sorted by time: only the next one is compared with the clock, so an early
// burst behind a late one waits for it.
struct BurstEmitter {
    u32 state;
    struct {
        float time;
        u32 count;
    } bursts[10];
    u32 target;
};
struct BurstState {
    u32 next;
    float elapsed;
};
struct VectorFieldSampling {
    u32 points, destination, field;
};
struct FieldRequest {
    u32 cloud, destination, field;
    Vector3 min, max;
    u32 count;
};
static_assert(sizeof(ChildEmission) == 24 && sizeof(TrailSpawn) == 24 && sizeof(RateEmitter) == 100);
static_assert(sizeof(RateState) == 12 && sizeof(BurstEmitter) == 88 && sizeof(BurstState) == 8);
static_assert(sizeof(VectorFieldSampling) == 12 && sizeof(FieldRequest) == 40);

enum : u32 { MAX_TRAIL_SPAWNS = 10000 };
constexpr float MAX_TRAIL_DISTANCE = 300.0f;

// Process-wide: each warning is logged once per run.
std::atomic<bool> trail_distance_warned{false}, trail_count_warned{false};

void warn_once(std::atomic<bool> &flag, const char *text) {
    // The exchange lets exactly one caller through, even when several threads arrive at once.
    if (flag.exchange(true)) return;
    logging::log(LOG_WARNING, "Particles", text);
}

// `t` is the weight of `a`, not of `b`: 1 gives `a` and 0 gives `b`.
Vector4 lerp(const Vector4 &a, const Vector4 &b, float t) {
    const float s = 1.0f - t;
    return {t * a.x + s * b.x, t * a.y + s * b.y, t * a.z + s * b.z, t * a.w + s * b.w};
}

Vector3 xyz(const Vector4 &v) {
    return {v.x, v.y, v.z};
}

// A new rate for rate_emitter, scaled like every emission count.
float draw_rate(const SimulateOperatorContext *c, const RateEmitter &r) {
    return particle_random::range(c->random, r.min, r.max) * c->emission_fraction;
}

} // namespace

bool append_spawn(SimulateOperatorContext *c, u32 target, const Vector3 &position, const Vector3 &velocity,
                  u32 n) {
    // Without a budget every request is written. With one, false tells the caller that the target
    // has no room and nothing was queued.
    if (c->spawn_room) {
        if (target >= c->spawn_room_count || c->spawn_room[target] == 0) return false;
        // Stops at zero instead of wrapping. With room for 3 and a request for 5 the room becomes
        // 0, while the event still asks for 5.
        c->spawn_room[target] -= n < c->spawn_room[target] ? n : c->spawn_room[target];
    }
    const SpawnRequest request = {target, position, velocity, n};
    append_event(c->events, particle_event::SPAWN, &request, sizeof request);
    return true;
}

void child_emission(SimulateOperatorContext *c) {
    const ChildEmission r = simulate_record<ChildEmission>(c);
    const Vector4 *position = channel<Vector4>(c, r.position);
    const Vector4 *velocity = channel<Vector4>(c, r.velocity);
    float *acc = channel<float>(c, r.accumulator);
    const float step = r.rate * c->dt;
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        acc[i] += step;
        // An accumulator of 2.6 spawns 2 and keeps 0.6; exactly 1 still waits.
        if (!(acc[i] > 1.0f)) continue;
        const u32 k = truncate_count(acc[i]);
        append_spawn(c, r.target, xyz(position[i]), scale(xyz(velocity[i]), r.scale), k);
        // Taken off even if the target was full, so no backlog bursts out once it has room again.
        acc[i] -= float(k);
    }
}

void trail_spawn(SimulateOperatorContext *c) {
    const TrailSpawn r = simulate_record<TrailSpawn>(c);
    const Vector4 *position = channel<Vector4>(c, r.position);
    const Vector4 *velocity = channel<Vector4>(c, r.velocity);
    Vector4 *last = channel<Vector4>(c, r.last);
    // Density counts drops per unit of length: 4 places one every 0.25.
    const float spacing = 1.0f / r.density;
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        const Vector4 p = position[i];
        const Vector4 from = last[i];
        const Vector4 gap = {p.x - from.x, p.y - from.y, p.z - from.z, p.w - from.w};
        float d = sqrtf(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z + gap.w * gap.w);
        if (d > MAX_TRAIL_DISTANCE) {
            if (!trail_distance_warned.load(std::memory_order_relaxed)) {
                char text[96];
                snprintf(text, sizeof text, "trail_spawn::simulate. %f is too big of a distance.", double(d));
                warn_once(trail_distance_warned, text);
            }
            // Only the length is cut, not the gap itself, so a jump of 600 gets the number of
            // drops for 300, spread at twice the spacing.
            d = MAX_TRAIL_DISTANCE;
        }
        const Vector3 v = scale(xyz(velocity[i]), r.scale);
        Vector4 drop = from;
        // Each drop moves one spacing towards the particle. A gap of 1 with spacing 0.3 puts drops
        // at 0.3, 0.6 and 0.9; the loop ends with 0.1 left.
        for (u32 spawned = 0; d > spacing;) {
            drop = lerp(p, drop, spacing / d);
            const bool written = append_spawn(c, r.target, xyz(drop), v, 1);
            d -= spacing;
            ++spawned;
            if (!written) {
                // The target is full: the drops left would only move the last one, so they are taken
                // in one step.
                const float steps = fminf(ceilf(d / spacing) - 1.0f, float(MAX_TRAIL_SPAWNS - spawned));
                // With 0.7 left and spacing 0.3 this is ceil(2.33) - 1 = 2, as many drops as the
                // loop would still have made.
                if (steps > 0.0f) {
                    drop = lerp(p, drop, steps * spacing / d);
                    spawned += u32(steps);
                }
                // Below the limit there is nothing left to do; at the limit the warning below
                // still has to be reached.
                if (spawned < MAX_TRAIL_SPAWNS) break;
            }
            if (spawned == MAX_TRAIL_SPAWNS) {
                warn_once(trail_count_warned,
                          "trail_spawn::simulate. Too many particles. Max is now at 10000");
                break;
            }
        }
        // Stores the last drop, not the particle's position, so the rest of the gap counts in the
        // next step. This also holds after the limit has cut the trail short.
        last[i] = drop;
    }
}

void rate_emitter(SimulateOperatorContext *c) {
    const RateEmitter r = simulate_record<RateEmitter>(c);
    u8 *at = c->state_area + r.state;
    RateState s = load<RateState>(at);
    // True on the first step, when the state is still zero, and again after any draw that gave
    // zero.
    if (!(s.rate > 0.0f)) s.rate = draw_rate(c, r);
    s.accumulated += particle_curve::sample(r.curve, c->normalized_time) * s.rate * c->dt;
    // The integer total follows the float one, so rounding never loses particles; a total that
    // falls back emits nothing until it has caught up.
    const u32 n = truncate_count(s.accumulated - float(s.emitted));
    // With 5.7 accumulated and 3 emitted, 2 are spawned and 0.7 stays for later.
    s.emitted += n;
    if (n) {
        // Redrawn after each emission, so the intervals vary between the two limits.
        s.rate = draw_rate(c, r);
        append_spawn(c, r.target, row(*c->cloud_pose, 3), *c->system_velocity, n);
    }
    memcpy(at, &s, sizeof s);
}

void burst_emitter(SimulateOperatorContext *c) {
    const BurstEmitter r = simulate_record<BurstEmitter>(c);
    u8 *at = c->state_area + r.state;
    BurstState s = load<BurstState>(at);
    s.elapsed += c->dt;
    // At most one burst goes off per step; if a long step passes two times, the second follows in
    // the next step. After the tenth there are no more.
    if (s.next < 10 && s.elapsed > r.bursts[s.next].time) {
        // The fraction is cut off: a count of 5 at 0.5 spawns 2.
        const u32 n = truncate_count(float(r.bursts[s.next].count) * c->emission_fraction);
        append_spawn(c, r.target, row(*c->cloud_pose, 3), *c->system_velocity, n); // also n = 0
        ++s.next;
    }
    memcpy(at, &s, sizeof s);
}

void vector_field_sampling(SimulateOperatorContext *c) {
    const VectorFieldSampling r = simulate_record<VectorFieldSampling>(c);
    const u32 n = c->channels->count;
    // The box starts from the first point, so there has to be one.
    if (!n) return;
    const Vector4 *p = channel<Vector4>(c, r.points);
    FieldRequest request = {c->cloud_id, r.destination, r.field, xyz(p[0]), xyz(p[0]), n};
    for (u32 i = 1; i < n; ++i) {
        request.min = {fminf(request.min.x, p[i].x), fminf(request.min.y, p[i].y),
                       fminf(request.min.z, p[i].z)};
        request.max = {fmaxf(request.max.x, p[i].x), fmaxf(request.max.y, p[i].y),
                       fmaxf(request.max.z, p[i].z)};
    }
    // The points follow the request as raw Vector4 data; `count` in the request tells how many.
    append_event(c->events, particle_event::VECTOR_FIELD, &request, sizeof request, p,
                 u64(n) * sizeof(Vector4));
}

bool check_child_emission(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(ChildEmission)) return false;
    const ChildEmission r = load<ChildEmission>(record);
    return starts_channel(scope.layout, r.position, 16) && starts_channel(scope.layout, r.accumulator, 4) &&
           starts_channel(scope.layout, r.velocity, 16) && r.target < scope.cloud_count;
}
bool check_trail_spawn(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(TrailSpawn)) return false;
    const TrailSpawn r = load<TrailSpawn>(record);
    return starts_channel(scope.layout, r.position, 16) && starts_channel(scope.layout, r.last, 16) &&
           starts_channel(scope.layout, r.velocity, 16) && r.target < scope.cloud_count;
}
bool check_rate_emitter(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(RateEmitter)) return false;
    const RateEmitter r = load<RateEmitter>(record);
    // The curve is checked in the record's own bytes, at the place the struct gives it.
    return state_fits(scope, r.state, sizeof(RateState)) && curve(record + offsetof(RateEmitter, curve)) &&
           r.target < scope.cloud_count;
}
bool check_burst_emitter(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(BurstEmitter)) return false;
    const BurstEmitter r = load<BurstEmitter>(record);
    return state_fits(scope, r.state, sizeof(BurstState)) && r.target < scope.cloud_count;
}
bool check_vector_field_sampling(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(VectorFieldSampling)) return false;
    const VectorFieldSampling r = load<VectorFieldSampling>(record);
    // Both channels have to hold Vector4 elements, as the points are read and sent in that size.
    return starts_channel(scope.layout, r.points, 16) && starts_channel(scope.layout, r.destination, 16);
}

} // namespace tarrowen::particle_operators
