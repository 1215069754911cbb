// The operators of a cloud's `simulate` list, run over every particle each step, one source key
// each (particle_effect_source.cpp shows the forms). Each reader adds its records and the spawn
// operators that give its channels their first values.

#include "application/particle/particle_simulate_operators.h"
#include "game_data/particle_cloud_source.h"

#include <cmath>

namespace game_data::particle_source {

namespace {

// Simulate operator codes, and the spawn operators that set up their channels.
enum : u8 {
    INTEGRATE_VELOCITY = 1,
    CURVE_ACCELERATION = 2,
    CONSTANT_ACCELERATION = 3,
    FRAME_ANIMATION = 4,
    CURVE_RATE = 5,
    GROUND_PLANE_COLLISION = 6,
    CHILD_EMISSION = 7,
    TRAIL_SPAWN = 8,
    COLLISION_SPAWN = 9,
    WIND = 10,
    WRAP_BOX = 11,
    HEIGHTFIELD_COLLISION = 14,
    REST_AGING = 15,
    VORTEX = 21,
    RAYCAST_SAMPLING = 22,
    PLANE_COLLISION = 23,
    PULL_TO_TARGET = 26,
    SIMULATE_PROGRAM = 27,
    SPLINE_FOLLOW = 28
};
enum : u32 { SPAWN_ZERO = 0, SPAWN_RANDOM_FLOAT = 1, SPAWN_COPY_CHANNEL = 7, SPAWN_CONSTANT_VECTOR = 16 };
const u32 NONE = 0xFFFFFFFFu;
// What the engine writes for a particle no ray has found a plane for yet.
const float NO_PLANE = -10000.0f;
const u32 WIND_STATE_SIZE = 8, MAX_HEIGHTFIELD_RESOLUTION = 128;
using tarrowen::particle_operators::HEIGHTFIELD_STATE_HEADER;

float fraction(const SourceFile &f, const ConfigValue &object, const char *key, const std::string &owner,
               float fallback) {
    const float v = f.number_or(object, key, owner, fallback);
    if (!(v >= 0 && v <= 1)) f.fail(object.get(key), owner + ": `" + key + "` is not 0 to 1");
    return v;
}

float at_least(const SourceFile &f, const ConfigValue &object, const char *key, const std::string &owner,
               float fallback, float low, bool above = false) {
    const float v = f.number_or(object, key, owner, fallback);
    if (above ? !(v > low) : !(v >= low))
        f.fail(object.get(key), owner + ": `" + key + "` is not " + (above ? "above " : "") +
                                    std::to_string(int(low)) + (above ? "" : " or more"));
    return v;
}

void need_lifetime(const CloudSource &s, const ConfigValue &at, const std::string &name, const char *key) {
    if (s.age == NO_CHANNEL)
        s.f.fail(at, name + ": `" + key + "` works over each particle's life; the cloud has no `lifetime`");
}

void need_raycast(const CloudSource &s, const ConfigValue &at, const std::string &name, const char *key) {
    if (s.normal == NO_CHANNEL)
        s.f.fail(at, name + ": `" + key + "` meets the planes a `raycast` finds; none comes before it");
}

// The cloud, numbered from 1, that an operator spawns into: another one.
u32 target_cloud(const CloudSource &s, const ConfigValue &object, const std::string &name) {
    const u32 target = whole_number(s.f, object, "cloud", name, 1, s.cloud_count);
    if (target == s.index + 1) s.f.fail(object.get("cloud"), name + " spawns into its own cloud");
    return target - 1;
}

void read_program(CloudSource &s, const ConfigValue &v, const std::string &name) {
    s.c.simulate(SIMULATE_PROGRAM, program_record(s.f, v, name + "'s program",
                                                  [&](const std::string &n) { return s.stream(n); }));
}

void read_spline_follow(CloudSource &s, const ConfigValue &v, const std::string &name) {
    object_of(s.f, v, name, "{ points = [\"<variable>\", ...] mode = \"chain\" }",
              {"points", "mode", "transform"});
    need_lifetime(s, v, name, "spline_follow");
    const SplinePoints sp = spline_points(s.f, v, name, s.variables);
    // Position, serial (unread without a period), age, lifetime, velocity (unread without
    // steering), the points, their count, the period, the mode, steering off, the transform.
    Writer::Record r;
    r.word(s.c.position_channel).word(0).word(s.age).word(s.life).word(NO_CHANNEL);
    for (u32 point : sp.points)
        r.word(point);
    r.word(sp.count).word(0).word(sp.mode).flag(0).real(0.0f).flag(sp.transform ? 1 : 0);
    s.c.simulate(SPLINE_FOLLOW, r);
}

// A particle below the plane, `height` above the cloud, and falling keeps `bounce` of its speed
// up and loses `friction` of the rest.
void read_ground_plane(CloudSource &s, const ConfigValue &v, const std::string &name) {
    object_of(s.f, v, name, "{ height = <number> bounce = <0 to 1> friction = <0 to 1> }",
              {"height", "bounce", "friction"});
    const float bounce = fraction(s.f, v, "bounce", name, 0.5f),
                friction = fraction(s.f, v, "friction", name, 0);
    s.c.simulate(GROUND_PLANE_COLLISION, Writer::Record()
                                             .word(s.c.position_channel)
                                             .word(s.velocity_channel())
                                             .reals({s.f.number_or(v, "height", name, 0), bounce, friction}));
}

void read_vortex(CloudSource &s, const ConfigValue &v, const std::string &name) {
    object_of(s.f, v, name,
              "{ angular_speed = [min, max] falloff = [min, max] strength = [[time, value], ...] }",
              {"angular_speed", "falloff", "strength"});
    // Each particle draws its speed and falloff when it is made.
    const u32 angular = s.c.channel(4), falloff = s.c.channel(4);
    const auto speed = s.f.numbers_or<2>(v, "angular_speed", name, {1, 1});
    if (speed[0] > speed[1])
        s.f.fail(v.get("angular_speed"), name + ": `angular_speed` is not [min, max], min first");
    s.c.spawn(SPAWN_RANDOM_FLOAT, Writer::Record().word(angular).reals({speed[0], speed[1]}));
    const auto fall = v.get("falloff").is_nil() ? std::array<float, 2>{0, 0} : range(s.f, v, "falloff", name);
    s.c.spawn(SPAWN_RANDOM_FLOAT, Writer::Record().word(falloff).reals({fall[0], fall[1]}));
    // Sampled at the effect's time, so the particles' age and lifetime are not read.
    Writer::Record r = Writer::Record()
                           .word(s.c.position_channel)
                           .word(s.velocity_channel())
                           .word(angular)
                           .word(falloff)
                           .word(0)
                           .word(0);
    curve_record(s.f, v, "strength", name, r);
    s.c.simulate(VORTEX, r.word(1));
}

void read_drag(CloudSource &s, const ConfigValue &holder, const std::string &name) {
    // The velocity changes by minus the curve's value of itself a second.
    const u32 v = s.velocity_channel();
    Writer::Record r = Writer::Record().word(v).word(v).word(0).word(0);
    curve_record(s.f, holder, "drag", name, r, -1);
    s.c.simulate(CURVE_ACCELERATION, r.word(1).word(NONE)); // sampled at the effect's time
}

void read_child_emission(CloudSource &s, const ConfigValue &e, const std::string &name) {
    object_of(s.f, e, name, "{ cloud = <number> rate = <per second> inherit_velocity = <scale> }",
              {"cloud", "rate", "inherit_velocity"});
    const u32 target = target_cloud(s, e, name);
    const float rate = at_least(s.f, e, "rate", name, 0, 0, true);
    // Each particle counts its own share of the rate; a child is made at each whole one.
    const u32 accumulator = s.c.channel(4);
    s.c.spawn(SPAWN_ZERO, Writer::words({accumulator, 4}));
    s.c.simulate(CHILD_EMISSION, Writer::Record()
                                     .word(s.c.position_channel)
                                     .word(accumulator)
                                     .real(rate)
                                     .word(target)
                                     .word(s.velocity_channel())
                                     .real(s.f.number_or(e, "inherit_velocity", name, 0)));
}

// Eases velocities towards a wind in the cloud's axes, by `strength` a second times the curve
// over each particle's life, with gusts (amplitude and frequency of up to four noise octaves)
// and a jitter of each particle's own.
void read_wind(CloudSource &s, const ConfigValue &w, const std::string &name) {
    object_of(s.f, w, name,
              "{ velocity = [x, y, z] strength = <per second> jitter = <speed> gusts = [[amplitude, "
              "frequency], ...] over_life = [[time, value], ...] }",
              {"velocity", "strength", "jitter", "gusts", "over_life"});
    need_lifetime(s, w, name, "wind");
    const auto wind = s.f.numbers<3>(w, "velocity", name);
    const float strength = at_least(s.f, w, "strength", name, 1, 0),
                jitter = at_least(s.f, w, "jitter", name, 0, 0);
    const ConfigValue &gusts = s.f.list(w, "gusts", name, false);
    if (gusts.size() > 4) s.f.fail(w.get("gusts"), name + ": `gusts` has more than 4 [amplitude, frequency]");
    float amplitude[4] = {}, frequency[4] = {};
    for (u32 k = 0; k < gusts.size(); ++k) {
        const ConfigValue &g = gusts.element(k);
        const bool pair = g.type() == ConfigValue::ARRAY && g.size() == 2;
        float ab[2] = {};
        for (u32 j = 0; pair && j < 2; ++j) {
            const ConfigValue &n = g.element(j);
            ab[j] = n.type() == ConfigValue::FLOAT     ? n.to_float()
                    : n.type() == ConfigValue::INTEGER ? float(n.to_integer())
                                                       : NAN;
        }
        if (!pair || !(ab[0] >= 0 && ab[1] >= 0 && std::isfinite(ab[0]) && std::isfinite(ab[1])))
            s.f.fail(g, name + ": a gust is not [amplitude, frequency], each 0 or more");
        amplitude[k] = ab[0], frequency[k] = ab[1];
    }
    const u32 state = s.c.state_size;
    s.c.state_size += WIND_STATE_SIZE;
    Writer::Record r =
        Writer::Record().word(state).word(s.velocity_channel()).word(s.age).word(s.life).real(strength);
    for (float a : amplitude)
        r.real(a);
    for (float q : frequency)
        r.real(q);
    r.real(jitter).reals({wind[0], wind[1], wind[2]});
    curve_record(s.f, w, "over_life", name, r);
    s.c.simulate(WIND, r);
}

// Eases each particle's velocity towards `velocity` by `strength` a second, jittered by up to
// `jitter` that changes every `period` seconds.
void read_pull(CloudSource &s, const ConfigValue &p, const std::string &name) {
    object_of(s.f, p, name,
              "{ velocity = [x, y, z] strength = <per second> jitter = <speed> period = <seconds> }",
              {"velocity", "strength", "jitter", "period"});
    const auto goal = s.f.numbers<3>(p, "velocity", name);
    const float strength = at_least(s.f, p, "strength", name, 1, 0);
    const float jitter = at_least(s.f, p, "jitter", name, 0, 0),
                period = at_least(s.f, p, "period", name, 1, 0, true);
    const u32 target = s.c.channel(16);
    s.c.spawn(SPAWN_CONSTANT_VECTOR, Writer::Record().word(target).reals({goal[0], goal[1], goal[2]}));
    s.c.simulate(PULL_TO_TARGET,
                 Writer::Record().word(target).word(s.velocity_channel()).reals({strength, jitter, period}));
}

// A particle leaving the box about the cloud comes back on its other side.
void read_wrap_box(CloudSource &s, const ConfigValue &b, const std::string &name) {
    object_of(s.f, b, name, "{ min = [x, y, z] max = [x, y, z] }", {"min", "max"});
    const auto low = s.f.numbers<3>(b, "min", name), high = s.f.numbers<3>(b, "max", name);
    for (u32 k = 0; k < 3; ++k)
        if (!(low[k] <= high[k])) s.f.fail(b.get("max"), name + ": `max` is below `min`");
    s.c.simulate(WRAP_BOX, Writer::Record()
                               .word(s.c.position_channel)
                               .reals({low[0], low[1], low[2], high[0], high[1], high[2]}));
}

// A particle slower than `speed`, older than `min_age`, ages `factor` times as fast, until
// `margin` before its end.
void read_rest_aging(CloudSource &s, const ConfigValue &a, const std::string &name) {
    object_of(s.f, a, name,
              "{ speed = <below which it rests> factor = <times as fast> min_age = <s> margin = <s> }",
              {"speed", "factor", "min_age", "margin"});
    need_lifetime(s, a, name, "rest_aging");
    const float speed = at_least(s.f, a, "speed", name, 0.1f, 0),
                factor = at_least(s.f, a, "factor", name, 2, 0);
    const float min_age = at_least(s.f, a, "min_age", name, 0, 0),
                margin = at_least(s.f, a, "margin", name, 0, 0);
    s.c.simulate(REST_AGING, Writer::Record()
                                 .word(s.age)
                                 .word(s.life)
                                 .word(s.velocity_channel())
                                 .reals({speed * speed, min_age, margin, factor}));
}

// Rays from particles along their velocities find the planes the collisions after it meet; each
// particle has a radius drawn in the range.
void read_raycast(CloudSource &s, const ConfigValue &r, const std::string &name) {
    object_of(s.f, r, name, "{ rays = <a step> radius = [min, max] }", {"rays", "radius"});
    if (s.normal != NO_CHANNEL) s.f.fail(r, name + ": the cloud has a `raycast` already");
    const float rays = at_least(s.f, r, "rays", name, 1, 0);
    const auto radius = r.get("radius").is_nil() ? std::array<float, 2>{0, 0} : range(s.f, r, "radius", name);
    s.normal = s.c.channel(16), s.plane_offset = s.c.channel(4), s.radius = s.c.channel(4);
    s.c.spawn(SPAWN_ZERO, Writer::words({s.normal, 16}));
    s.c.spawn(SPAWN_RANDOM_FLOAT, Writer::Record().word(s.plane_offset).reals({NO_PLANE, NO_PLANE}));
    s.c.spawn(SPAWN_RANDOM_FLOAT, Writer::Record().word(s.radius).reals({radius[0], radius[1]}));
    s.c.simulate(RAYCAST_SAMPLING, Writer::Record()
                                       .word(s.c.position_channel)
                                       .word(s.velocity_channel())
                                       .word(s.normal)
                                       .word(s.plane_offset)
                                       .real(rays));
}

void read_plane_collision(CloudSource &s, const ConfigValue &p, const std::string &name) {
    object_of(s.f, p, name, "{ bounce = <0 to 1> friction = <0 to 1> kill = <true or false> }",
              {"bounce", "friction", "kill"});
    need_raycast(s, p, name, "plane_collision");
    const float bounce = fraction(s.f, p, "bounce", name, 0.5f),
                friction = fraction(s.f, p, "friction", name, 0);
    const bool kill = s.f.flag_or(p, "kill", name, false);
    // Position, velocity, plane normal and offset, no spin, radius, mode 0.
    s.c.simulate(PLANE_COLLISION, Writer::Record()
                                      .word(s.c.position_channel)
                                      .word(s.velocity_channel())
                                      .word(s.normal)
                                      .word(s.plane_offset)
                                      .word(NONE)
                                      .word(s.radius)
                                      .word(0)
                                      .flag(kill ? 1 : 0)
                                      .reals({bounce, friction}));
}

void read_collision_spawn(CloudSource &s, const ConfigValue &p, const std::string &name) {
    object_of(s.f, p, name, "{ cloud = <number> bounce = <0 to 1> friction = <0 to 1> }",
              {"cloud", "bounce", "friction"});
    need_raycast(s, p, name, "collision_spawn");
    const u32 target = target_cloud(s, p, name);
    const float bounce = fraction(s.f, p, "bounce", name, 0.5f),
                friction = fraction(s.f, p, "friction", name, 0);
    s.c.simulate(COLLISION_SPAWN, Writer::Record()
                                      .word(s.c.position_channel)
                                      .word(s.velocity_channel())
                                      .word(s.normal)
                                      .word(s.plane_offset)
                                      .word(s.radius)
                                      .word(target)
                                      .reals({bounce, friction}));
}

// The ground under the cloud sampled once, on a `resolution` square grid `size` wide about it,
// by rays down from the cloud; a particle below it, `height` up, and falling bounces off it, at
// most `bounces` times.
void read_heightfield(CloudSource &s, const ConfigValue &h, const std::string &name) {
    object_of(s.f, h, name,
              "{ size = <edge> resolution = <samples a side> height = <number> bounce = <0 to 1> friction = "
              "<0 to 1> bounces = <most> }",
              {"size", "resolution", "height", "bounce", "friction", "bounces"});
    const float size = at_least(s.f, h, "size", name, 0, 0, true);
    const u32 resolution = h.get("resolution").is_nil()
                               ? 16
                               : whole_number(s.f, h, "resolution", name, 2, MAX_HEIGHTFIELD_RESOLUTION);
    const u32 bounces = h.get("bounces").is_nil() ? 100 : whole_number(s.f, h, "bounces", name, 1, 1000000);
    const float bounce = fraction(s.f, h, "bounce", name, 0.5f),
                friction = fraction(s.f, h, "friction", name, 0);
    const u32 count = s.c.channel(4);
    s.c.spawn(SPAWN_ZERO, Writer::words({count, 4}));
    const u32 state = s.c.state_size;
    s.c.state_size += HEIGHTFIELD_STATE_HEADER + 4 * resolution * resolution;
    s.c.simulate(HEIGHTFIELD_COLLISION,
                 Writer::Record()
                     .word(state)
                     .word(s.c.position_channel)
                     .word(s.velocity_channel())
                     .word(count)
                     .reals({bounce, friction, s.f.number_or(h, "height", name, 0), size})
                     .word(resolution)
                     .word(bounces));
}

// Particles dropped into the other cloud every 1 / `density` of the way each particle goes.
void read_trail(CloudSource &s, const ConfigValue &t, const std::string &name) {
    object_of(s.f, t, name, "{ cloud = <number> density = <a metre> inherit_velocity = <scale> }",
              {"cloud", "density", "inherit_velocity"});
    const u32 target = target_cloud(s, t, name);
    const float density = at_least(s.f, t, "density", name, 0, 0, true);
    // The last drop starts where the particle is made.
    const u32 last = s.c.channel(16);
    s.c.spawn(SPAWN_COPY_CHANNEL, Writer::words({s.c.position_channel, last, 16}));
    s.c.simulate(TRAIL_SPAWN, Writer::Record()
                                  .word(s.c.position_channel)
                                  .word(last)
                                  .real(density)
                                  .word(target)
                                  .word(s.velocity_channel())
                                  .real(s.f.number_or(t, "inherit_velocity", name, 0)));
}

// A frame counter from `first`, `fps` frames a second; past `last` it starts again at `first`
// with `loop`, else it stays on `last`.
void read_frame_animation(CloudSource &s, const ConfigValue &a, const std::string &name) {
    object_of(s.f, a, name,
              "{ first = <frame> last = <frame> fps = <frames a second> loop = <true or false> }",
              {"first", "last", "fps", "loop"});
    if (s.frame != NO_CHANNEL) s.f.fail(a, name + ": the cloud has a `frame_animation` already");
    const u32 first = a.get("first").is_nil() ? 0 : whole_number(s.f, a, "first", name, 0, 65535);
    const u32 last = whole_number(s.f, a, "last", name, 0, 65535);
    if (last < first) s.f.fail(a.get("last"), name + ": `last` is below `first`");
    const float fps = at_least(s.f, a, "fps", name, 0, 0, true);
    s.frame = s.c.channel(4);
    s.c.spawn(SPAWN_RANDOM_FLOAT, Writer::Record().word(s.frame).reals({float(first), float(first)}));
    s.c.simulate(FRAME_ANIMATION, Writer::Record()
                                      .word(s.frame)
                                      .word(first)
                                      .word(last)
                                      .flag(s.f.flag_or(a, "loop", name, true) ? 1 : 0)
                                      .real(fps));
}

// A value from `start` that grows by the particle's own rate (drawn in `rate`) times the curve
// over its life, a second.
void read_curve_rate(CloudSource &s, const ConfigValue &c, const std::string &name) {
    object_of(s.f, c, name, "{ start = <number> rate = [min, max] over_life = [[time, value], ...] }",
              {"start", "rate", "over_life"});
    need_lifetime(s, c, name, "curve_rate");
    if (s.value != NO_CHANNEL) s.f.fail(c, name + ": the cloud has a `curve_rate` already");
    const auto rate = s.f.numbers<2>(c, "rate", name);
    if (!(rate[0] <= rate[1])) s.f.fail(c.get("rate"), name + ": `rate` is not [min, max], min first");
    const float start = s.f.number_or(c, "start", name, 0);
    s.value = s.c.channel(4);
    const u32 own_rate = s.c.channel(4);
    s.c.spawn(SPAWN_RANDOM_FLOAT, Writer::Record().word(s.value).reals({start, start}));
    s.c.spawn(SPAWN_RANDOM_FLOAT, Writer::Record().word(own_rate).reals({rate[0], rate[1]}));
    Writer::Record r = Writer::Record().word(s.value).word(own_rate).word(s.age).word(s.life);
    curve_record(s.f, c, "over_life", name, r);
    s.c.simulate(CURVE_RATE, r);
}

struct SimulateKind {
    const char *key;
    const char *form; // as errors show it
    void (*read)(CloudSource &, const ConfigValue &value, const std::string &name);
    bool feeds; // its `cloud` names a cloud it spawns into
    bool whole; // read from the element itself, not its value
};
const SimulateKind KINDS[] = {
    {"acceleration", "{ acceleration = [x, y, z] }", nullptr, false, true},
    {"program", "{ program = {...} }", read_program, false, false},
    {"spline_follow", "{ spline_follow = {...} }", read_spline_follow, false, false},
    {"ground_plane", "{ ground_plane = {...} }", read_ground_plane, false, false},
    {"vortex", "{ vortex = {...} }", read_vortex, false, false},
    {"drag", "{ drag = [[time, value], ...] }", read_drag, false, true},
    {"child_emission", "{ child_emission = {...} }", read_child_emission, true, false},
    {"wind", "{ wind = {...} }", read_wind, false, false},
    {"pull", "{ pull = {...} }", read_pull, false, false},
    {"wrap_box", "{ wrap_box = {...} }", read_wrap_box, false, false},
    {"rest_aging", "{ rest_aging = {...} }", read_rest_aging, false, false},
    {"raycast", "{ raycast = {...} }", read_raycast, false, false},
    {"plane_collision", "{ plane_collision = {...} }", read_plane_collision, false, false},
    {"collision_spawn", "{ collision_spawn = {...} }", read_collision_spawn, true, false},
    {"heightfield", "{ heightfield = {...} }", read_heightfield, false, false},
    {"trail", "{ trail = {...} }", read_trail, true, false},
    {"frame_animation", "{ frame_animation = {...} }", read_frame_animation, false, false},
    {"curve_rate", "{ curve_rate = {...} }", read_curve_rate, false, false},
};

} // namespace

void read_simulate(CloudSource &s, const ConfigValue &op, const std::string &name) {
    std::vector<const char *> keys;
    std::string forms;
    const SimulateKind *kind = nullptr;
    int given = 0;
    for (const SimulateKind &k : KINDS) {
        keys.push_back(k.key);
        forms += std::string(forms.empty() ? "" : ", ") + k.form;
        if (!op.get(k.key).is_nil()) kind = &k, ++given;
    }
    s.f.only(op, name, keys);
    if (given != 1) s.f.fail(op, name + " is not one of " + forms);
    if (!kind->read) {
        const auto a = s.f.numbers<3>(op, "acceleration", name);
        s.c.simulate(CONSTANT_ACCELERATION,
                     Writer::Record().word(s.velocity_channel()).reals({a[0], a[1], a[2]}));
        return;
    }
    kind->read(s, kind->whole ? op : op.get(kind->key), name);
}

u32 cloud_fed_by(const ConfigValue &op) {
    for (const SimulateKind &k : KINDS) {
        if (!k.feeds) continue;
        const ConfigValue &target = op.get(k.key).get("cloud");
        if (target.type() == ConfigValue::INTEGER && target.to_integer() >= 1)
            return u32(target.to_integer());
    }
    return 0;
}

void finish_simulate(CloudSource &s) {
    if (s.velocity != NO_CHANNEL)
        s.c.simulate(INTEGRATE_VELOCITY, Writer::words({s.c.position_channel, s.velocity}));
}

} // namespace game_data::particle_source
