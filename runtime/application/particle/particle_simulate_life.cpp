/*
 * Advances particles by one time step: ages and kills them, integrates velocity and acceleration,
 * runs frame and value animations, and copies effect variables into channels. Each operator loads
 * its record, finds its channels through the positions stored there and loops over the live
 * particles; age_and_kill is the one that changes how many there are. The operators communicate
 * only through the channels, so their order matters: an acceleration applied before
 * integrate_velocity moves the particle in the same step, one applied after it a step later. The
 * check functions test what the operators then use without a test.
 */
#include "application/particle/particle_curve.h"
#include "application/particle/particle_operator_record.h"
#include "application/particle/particle_simulate_operators.h"

#include <cmath>
#include <cstddef>

namespace tarrowen::particle_operators {

namespace {

using namespace particle_record;

// Shared by several operators, which decide what the two channels mean: Vector4 elements for
// integrate_velocity, floats for the others.
struct TwoChannels {
    u32 a, b;
};
// `system_time` chooses between one curve sample for the whole cloud and one per particle.
// `variable` may be NONE, which scales by 1.
struct CurveAcceleration {
    u32 target, source, age, lifetime;
    ParticleCurve curve;
    u8 system_time, pad[3];
    u32 variable;
};
struct ConstantAcceleration {
    u32 velocity;
    float x, y, z;
};
struct FrameAnimation {
    u32 frame, first, last;
    u8 loop, pad[3];
    float rate;
};
struct CurveRate {
    u32 value, rate, age, lifetime;
    ParticleCurve curve;
};
struct RestAging {
    u32 age, lifetime, velocity;
    float threshold, min_age, margin, factor;
};
// The first three are channels to write, while `a` and `b` index the effect's variables and give
// two opposite corners.
struct VariableBox {
    u32 centre, half_extent, length, a, b;
};
struct SetFromVariable {
    u32 channel, variable, component;
};
static_assert(sizeof(CurveAcceleration) == 108 && sizeof(FrameAnimation) == 20 && sizeof(CurveRate) == 100);
static_assert(sizeof(RestAging) == 28 && sizeof(VariableBox) == 20 && sizeof(SetFromVariable) == 12);

} // namespace

void age_and_kill(SimulateOperatorContext *c) {
    const TwoChannels r = simulate_record<TwoChannels>(c);
    ParticleChannels &v = *c->channels;
    float *age = channel<float>(c, r.a);
    const float *lifetime = channel<float>(c, r.b);
    const float dt = c->dt; // kept out of the loop: the ages are floats too
    // A removed particle's slot is taken by the last one, which is then aged in it.
    for (u32 i = 0; i < v.count;) {
        age[i] += dt;
        // A particle whose age exactly equals its lifetime lives through this step.
        if (age[i] > lifetime[i])
            kill_particle(v, i);
        else
            ++i;
    }
}

void integrate_velocity(SimulateOperatorContext *c) {
    const TwoChannels r = simulate_record<TwoChannels>(c);
    Vector4 *position = channel<Vector4>(c, r.a);
    const Vector4 *velocity = channel<Vector4>(c, r.b);
    const float dt = c->dt;
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        position[i].x += dt * velocity[i].x;
        position[i].y += dt * velocity[i].y;
        position[i].z += dt * velocity[i].z;
        position[i].w += dt * velocity[i].w;
    }
}

void curve_acceleration(SimulateOperatorContext *c) {
    const CurveAcceleration r = simulate_record<CurveAcceleration>(c);
    // Only the x component of the variable is used as a factor.
    const float s = r.variable == NONE ? 1.0f : c->variables[r.variable].x;
    Vector4 *target = channel<Vector4>(c, r.target);
    const Vector4 *source = channel<Vector4>(c, r.source);
    const u32 n = c->channels->count;
    auto add = [&](u32 i, float k) {
        target[i].x += k * source[i].x;
        target[i].y += k * source[i].y;
        target[i].z += k * source[i].z;
        target[i].w += k * source[i].w;
    };
    if (r.system_time) {
        // Everything but the source is the same for all particles here, so the curve is sampled
        // once, outside the loop.
        const float k = particle_curve::sample(r.curve, c->normalized_time) * s * c->dt;
        for (u32 i = 0; i < n; ++i)
            add(i, k);
        return;
    }
    const float *age = channel<float>(c, r.age);
    const float *lifetime = channel<float>(c, r.lifetime);
    const float dt = c->dt;
    // Here each particle gets its own curve value from its age and lifetime, so particles of
    // different ages accelerate differently under the same record.
    particle_curve::sample_ages(r.curve, age, lifetime, n, [&](u32 i, float k) { add(i, k * s * dt); });
}

void constant_acceleration(SimulateOperatorContext *c) {
    const ConstantAcceleration r = simulate_record<ConstantAcceleration>(c);
    Vector4 *velocity = channel<Vector4>(c, r.velocity);
    // The w component of the velocity is not touched, unlike in curve_acceleration, which adds all
    // four.
    const float x = c->dt * r.x, y = c->dt * r.y, z = c->dt * r.z;
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        velocity[i].x += x;
        velocity[i].y += y;
        velocity[i].z += z;
    }
}

void frame_animation(SimulateOperatorContext *c) {
    const FrameAnimation r = simulate_record<FrameAnimation>(c);
    float *frame = channel<float>(c, r.frame);
    const float step = r.rate * c->dt;
    // One period, wrapping as the frame numbers do.
    const float period = float(r.last - r.first + 1u);
    // The last frame is shown for its full duration, as the whole part is what gets compared. With
    // frames 4 to 7 the period is 4: 7.9 stays, 8.1 wraps to 4.1, or is set to 7 without looping.
    // One wrap takes off a single period, however large the step was.
    const float last = float(r.last);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        frame[i] += step;
        // Negative frames compare as large unsigned ones, as the processor's truncation gives them.
        if (u32(truncate_i32(frame[i])) > r.last) frame[i] = r.loop ? frame[i] - period : last;
    }
}

void curve_rate(SimulateOperatorContext *c) {
    const CurveRate r = simulate_record<CurveRate>(c);
    float *value = channel<float>(c, r.value);
    const float *rate = channel<float>(c, r.rate);
    const float *age = channel<float>(c, r.age);
    const float *lifetime = channel<float>(c, r.lifetime);
    const float dt = c->dt;
    // Adds the particle's own rate, weighted by the curve at its age. The rate channel itself is
    // not changed, so the curve does not compound from step to step.
    particle_curve::sample_ages(r.curve, age, lifetime, c->channels->count,
                                [&](u32 i, float k) { value[i] += k * rate[i] * dt; });
}

void rest_aging(SimulateOperatorContext *c) {
    const RestAging r = simulate_record<RestAging>(c);
    float *age = channel<float>(c, r.age);
    const float *lifetime = channel<float>(c, r.lifetime);
    const Vector4 *velocity = channel<Vector4>(c, r.velocity);
    // Only the surplus over normal ageing, because age_and_kill adds the plain time step itself. A
    // factor of 3 with a step of 0.1 adds 0.2 here, for 0.3 in all; a factor of 1 adds nothing.
    const float extra = (r.factor - 1.0f) * c->dt;
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        const Vector4 &v = velocity[i];
        // The faster ageing stops this long before death, so the end of the life passes at normal
        // speed.
        const float limit = lifetime[i] - r.margin;
        // The threshold is compared with the squared speed, so a limit of 0.5 units per second is
        // written as 0.25.
        if (v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w < r.threshold && age[i] > r.min_age &&
            age[i] < limit) {
            const float a = age[i] + extra;
            // With lifetime 5 and margin 1, an age of 3.9 plus 0.2 stops at 4 and does not jump
            // into the margin.
            age[i] = a < limit ? a : limit;
        }
    }
}

void variable_box(SimulateOperatorContext *c) {
    const VariableBox r = simulate_record<VariableBox>(c);
    const Vector3 a = c->variables[r.a], b = c->variables[r.b];
    const Vector4 centre = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 0.0f};
    // Signed: a component is negative where the second corner is the smaller one. Corners (0, 0,
    // 0) and (4, 2, 0) give the centre (2, 1, 0), the half extent (2, 1, 0) and a length of about
    // 4.47.
    const Vector4 half = {(b.x - a.x) * 0.5f, (b.y - a.y) * 0.5f, (b.z - a.z) * 0.5f, 0.0f};
    const Vector3 d = {a.x - b.x, a.y - b.y, a.z - b.z};
    const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    Vector4 *centres = channel<Vector4>(c, r.centre);
    Vector4 *halves = channel<Vector4>(c, r.half_extent);
    float *lengths = channel<float>(c, r.length);
    // All particles get the same box, written again in every step, so it follows the variables
    // when they change.
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        centres[i] = centre;
        halves[i] = half;
        lengths[i] = length;
    }
}

void set_from_variable(SimulateOperatorContext *c) {
    const SetFromVariable r = simulate_record<SetFromVariable>(c);
    const Vector3 &v = c->variables[r.variable];
    const float value = r.component == 0 ? v.x : r.component == 1 ? v.y : v.z; // z past 2 too
    float *out = channel<float>(c, r.channel);
    for (u32 i = 0, n = c->channels->count; i < n; ++i)
        out[i] = value;
}

// Multiplies in place and without the time step, so the factor applies again in each step unless
// something sets the first channel anew in between.
void multiply_channels(SimulateOperatorContext *c) {
    const TwoChannels r = simulate_record<TwoChannels>(c);
    float *a = channel<float>(c, r.a);
    const float *b = channel<float>(c, r.b);
    for (u32 i = 0, n = c->channels->count; i < n; ++i)
        a[i] *= b[i];
}

void add_scaled_rate(SimulateOperatorContext *c) {
    const TwoChannels r = simulate_record<TwoChannels>(c);
    float *a = channel<float>(c, r.a);
    const float *b = channel<float>(c, r.b);
    // Copied to a local for the reason given in age_and_kill: the loop writes floats, which could
    // otherwise force a reload each time.
    const float dt = c->dt;
    for (u32 i = 0, n = c->channels->count; i < n; ++i)
        a[i] += b[i] * dt;
}

// Simulate records are checked for their length first: `size` runs to the end of the cloud record.
bool check_age_and_kill(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(TwoChannels)) return false;
    const TwoChannels r = load<TwoChannels>(record);
    return starts_channel(scope.layout, r.a, 4) && starts_channel(scope.layout, r.b, 4);
}
bool check_two_float_channels(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    return check_age_and_kill(record, size, scope);
}
bool check_integrate_velocity(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(TwoChannels)) return false;
    const TwoChannels r = load<TwoChannels>(record);
    // Vector4 elements here, so the float check used by the other two-channel operators would not
    // do.
    return starts_channel(scope.layout, r.a, 16) && starts_channel(scope.layout, r.b, 16);
}
bool check_curve_acceleration(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(CurveAcceleration)) return false;
    const CurveAcceleration r = load<CurveAcceleration>(record);
    // Sampled at the system's time, the age and lifetime fields are not read.
    return starts_channel(scope.layout, r.target, 16) && starts_channel(scope.layout, r.source, 16) &&
           (r.system_time ||
            (starts_channel(scope.layout, r.age, 4) && starts_channel(scope.layout, r.lifetime, 4))) &&
           curve(record + offsetof(CurveAcceleration, curve)) && optional_variable(scope, r.variable);
}
bool check_constant_acceleration(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    // Reads the channel as the first word of the record, so `velocity` has to stay the first field
    // of the struct. The other fields are plain numbers and need no check.
    return size >= sizeof(ConstantAcceleration) && starts_channel(scope.layout, load<u32>(record), 16);
}
bool check_frame_animation(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    // `frame` has to stay the first field for the same reason.
    return size >= sizeof(FrameAnimation) && starts_channel(scope.layout, load<u32>(record), 4);
}
bool check_curve_rate(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(CurveRate)) return false;
    const CurveRate r = load<CurveRate>(record);
    return starts_channel(scope.layout, r.value, 4) && starts_channel(scope.layout, r.rate, 4) &&
           starts_channel(scope.layout, r.age, 4) && starts_channel(scope.layout, r.lifetime, 4) &&
           curve(record + offsetof(CurveRate, curve));
}
bool check_rest_aging(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(RestAging)) return false;
    const RestAging r = load<RestAging>(record);
    return starts_channel(scope.layout, r.age, 4) && starts_channel(scope.layout, r.lifetime, 4) &&
           starts_channel(scope.layout, r.velocity, 16);
}
bool check_variable_box(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(VariableBox)) return false;
    const VariableBox r = load<VariableBox>(record);
    // The corners are checked as variable indices, not as channels.
    return starts_channel(scope.layout, r.centre, 16) && starts_channel(scope.layout, r.half_extent, 16) &&
           starts_channel(scope.layout, r.length, 4) && variable(scope, r.a) && variable(scope, r.b);
}
bool check_set_from_variable(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < sizeof(SetFromVariable)) return false;
    const SetFromVariable r = load<SetFromVariable>(record);
    // `component` needs no check, since every value from 2 up reads z.
    return starts_channel(scope.layout, r.channel, 4) && variable(scope, r.variable);
}

} // namespace tarrowen::particle_operators
