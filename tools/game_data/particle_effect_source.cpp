// A particle effect from its source: clouds of particles, each with its emitters, the operators
// that set a new particle's channels and the ones that move it every step, drawn as billboards.
//   duration = 4                                   seconds the effect plays (2 without it)
//   variables = [{ name = "from" value = [0, 0, 0] }]   World.set_particles_variable's, by name
//   clouds = [{
//       capacity = 16                              particles alive at once
//       position = [0, 5, 0]                       the cloud's place in the effect
//       lifetime = [1, 2]                          seconds each particle lives, drawn in the range
//                                                  (without it, as long as the effect)
//       emitters = [{ bursts = [{ time = 0 count = 4 }] }]   up to ten bursts each
//                  { rate = [5, 10] }              particles a second, drawn in the range
//       spawn = [{ box_position = { min = [-1, 0, 0] max = [1, 0, 0] } }   (without one, at the cloud)
//                { box_velocity = { min = [0, 0, 1] max = [0, 0, 2] } }]
//                { sphere_position = { radius = [0.5, 1] } }   about the cloud, that far out
//                { spline_position = { points = ["from", "to"] mode = "line" count = 11 } }
//                                                  `count` particles of a batch spread along the curve
//                                                  through the effect's variables (mode "line" 2 points,
//                                                  "quadratic" 3, "cubic" 4, "chain" 4 to 10; with
//                                                  transform = true moved by the spawn frame)
//                { mesh_surface = { spread = [0, 0] lift = [0, 0] } }   on the linked unit's
//                                                  emitter mesh, that far across and off its surface
//                { program = { streams = ["position"] code = ["add position, position, [0, 0, 1, 0]"] } }
//                                                  a vector program (game_data/vector_program.h) over
//                                                  the new particles' "position" and "velocity"
//       simulate = [{ acceleration = [0, 0, -9.8] }]   (a cloud with a velocity moves by it)
//                  { program = {...} }             run over every particle each step; it reads the
//                                                  constants dt, t and tm_x .. tm_t by name
//                  { spline_follow = { points = [...] mode = "chain" } }   with a lifetime: each
//                                                  particle at the curve's point of its age
//                  { ground_plane = { height = 0 bounce = 0.5 friction = 0 } }   a falling particle
//                                                  below the plane, that high above the cloud,
//                                                  keeps `bounce` of its speed up, and loses
//                                                  `friction` of the rest; in list order
//                  { vortex = { angular_speed = [1, 2] falloff = [0, 1] strength = [[0, 1], [1, 0]] } }
//                                                  turns the particles about the cloud's up axis at
//                                                  their speed (radians a second, plus the falloff
//                                                  over the distance from the axis) times the
//                                                  strength, a curve over the effect's time 0 to 1
//                  { drag = [[0, 2], [1, 0]] }     each particle loses the curve's value of its
//                                                  velocity a second, over the effect's time 0 to 1
//                  { child_emission = { cloud = 2 rate = 10 inherit_velocity = 0.5 } }
//                                                  each particle spawns that many a second into the
//                                                  other cloud (numbered from 1), where it is, its
//                                                  velocity scaled and added to that cloud's
//                                                  box_velocity; a cloud fed so needs no emitters
//                  { wind = { velocity = [4, 0, 0] strength = 1 jitter = 0 gusts = [[1, 0.5]]
//                             over_life = [[0, 1], [1, 0]] } }   with a lifetime: eases each
//                                                  velocity towards the wind (in the cloud's axes)
//                                                  by `strength` a second times the curve over the
//                                                  particle's life, plus noise of up to four
//                                                  [amplitude, frequency] gusts and its own jitter
//                  { pull = { velocity = [0, 0, 2] strength = 1 jitter = 0 period = 1 } }
//                                                  eases each velocity towards `velocity`, jittered
//                                                  by up to `jitter`, anew each `period` seconds
//                  { wrap_box = { min = [-2, -2, -2] max = [2, 2, 2] } }   a particle leaving the
//                                                  box about the cloud comes back on its other side
//                  { rest_aging = { speed = 0.1 factor = 4 min_age = 0 margin = 0 } }   with a
//                                                  lifetime: a particle slower than `speed`, older
//                                                  than `min_age`, ages `factor` times as fast, up
//                                                  to `margin` before its end
//                  { raycast = { rays = 1 radius = [0.1, 0.1] } }   each step `rays` particles
//                                                  cast a ray along their way (down when still);
//                                                  the planes they meet are what the collisions
//                                                  after it in the list bounce off
//                  { plane_collision = { bounce = 0.5 friction = 0 kill = false } }   a particle
//                                                  reaching its plane bounces (or dies with kill),
//                                                  and one slow on a floor rests there
//                  { collision_spawn = { cloud = 2 bounce = 0.5 friction = 0 } }   each impact
//                                                  spawns a particle into the other cloud, moving as
//                                                  the bounce would
//                  { heightfield = { size = 20 resolution = 16 height = 0 bounce = 0.5
//                                    friction = 0 bounces = 100 } }   the ground under the cloud,
//                                                  sampled once on a grid `size` wide by rays down
//                                                  from the cloud: a falling particle below it
//                                                  bounces, `bounces` times at most
//                  { trail = { cloud = 2 density = 4 inherit_velocity = 0 } }   drops a particle
//                                                  into the other cloud every 1 / `density` metres
//                                                  each particle goes
//                                                  (a cloud keeps 16 values a particle at most:
//                                                  position, velocity, age and lifetime and what
//                                                  its operators keep)
//                  { frame_animation = { first = 0 last = 3 fps = 8 loop = true } }   a frame
//                                                  counter from `first`, `fps` a second; past
//                                                  `last` it starts again at `first` (with
//                                                  loop = false it stays on `last`)
//                  { curve_rate = { start = 0 rate = [1, 2] over_life = [[0, 1], [1, 0]] } }
//                                                  with a lifetime: a value from `start` growing
//                                                  by the particle's own rate, drawn in the range,
//                                                  times the curve over its life, a second
//       billboard = { color = [255, 128, 0, 255] }  drawn with the shader "billboard:VERTEX_COLOR"
//                   { colors = [[0, 255, 128, 0], [1, 0, 0, 255]] opacity = [[0, 1], [1, 0]]
//                     brightness = "frame" }       with a lifetime: each particle's colour and
//                                                  opacity (0 to 1) over its life, up to ten keys;
//                                                  `color` instead of `colors` keeps one colour;
//                                                  with `brightness` times the frame_animation's
//                                                  frame or the curve_rate's "value" (each
//                                                  component then held to 0 to 255)
//                   { color = [255, 255, 255, 255] material = "materials/flame" }   with a
//                                                  material of an `atlas`: each particle shows the
//                                                  texture's cell of its whole frame (the first
//                                                  without a frame_animation)
//                   { color = [...] size = [0.1, 0.4] rotation = "velocity" pivot = [0, -1] }
//                                                  each a camera-facing quad of `size` metres (a number
//                                                  for a square; { range = [min, max] over_life = [...] }
//                                                  a square of its own size times a curve over its
//                                                  life; a metre square without), turned along its
//                                                  way on the screen, or by its own { angle = [min,
//                                                  max] spin = [min, max] } (radians, a second), about
//                                                  the `pivot`, the quad's point (-1 to 1) at the
//                                                  particle; the built-in shader's name then holds
//                                                  ":PIVOT" and ":ROTATION" before ":VERTEX_COLOR"
//       ribbon = { color = [255, 0, 255, 255] width = 0.5 }   in place of or beside the billboard:
//                                                  a strip through the particles, newest to oldest,
//                                                  `width` metres across, coloured as a billboard;
//                                                  material = "materials/trail" of `ribbon = true`
//                                                  textures it along its length
//       mesh = { unit = "units/crate" mesh = "body" scale = 0.5 }   in place of or beside them: the
//                                                  unit's mesh drawn at each particle, scaled
//              { ... color = [0, 255, 0, 255] rotation = { z = { angle = [0, 6.28] spin = [-2, 2] } } }
//                                                  each mesh drawn in the colour (0 to 255, or the
//                                                  billboard's colour curves) times its materials',
//                                                  turned by its own angles about its z, y and x axes
//   }]

#include "foundation/utility/id_string.h"
#include "game_data/game_sources.h"
#include "game_data/particle_cloud_source.h"
#include "game_data/vector_program.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace game_data::particle_source {

using namespace tarrowen;

namespace {

// Operator codes of the spawn and simulate lists.
enum : u32 {
    ZERO = 0,
    RANDOM_FLOAT = 1,
    SPHERE_POSITION = 3,
    BOX_POSITION = 4,
    BOX_VELOCITY = 8,
    SPAWN_PROGRAM = 17,
    SERIAL_NUMBER = 18,
    SPLINE_POSITION = 19,
    MESH_SURFACE = 22
};
enum : u8 { AGE_AND_KILL = 0, RATE_EMITTER = 12, BURST_EMITTER = 13, ADD_SCALED_RATE = 24 };
// The billboard's vertex outputs.
enum : u32 {
    OUT_VECTOR3 = 0,
    OUT_CONSTANT = 2,
    OUT_CURVE_SCALED = 3,
    OUT_PACKED_COLOR = 4,
    OUT_COMPONENT = 5,
    OUT_SCREEN_ANGLE = 6,
    OUT_FLOOR = 7,
    OUT_ROTATION_AXES = 15,
    OUT_EULER_QUATERNION = 19,
    OUT_RIBBON_SEGMENTS = 16
};
const u32 MAX_BURSTS = 10, BURST_STATE_SIZE = 8, RATE_STATE_SIZE = 12;

} // namespace

// A [min, max] range of numbers, min not above max, neither below 0.
std::array<float, 2> range(const SourceFile &f, const ConfigValue &object, const char *key,
                           const std::string &owner) {
    const auto r = f.numbers<2>(object, key, owner);
    if (!(r[0] >= 0 && r[0] <= r[1]))
        f.fail(object.get(key), owner + ": `" + key + "` is not a [min, max] of 0 or more, min first");
    return r;
}

u32 whole_number(const SourceFile &f, const ConfigValue &object, const char *key, const std::string &owner,
                 u32 low, u32 high) {
    const float v = f.number(object, key, owner);
    if (v != std::floor(v) || v < float(low) || v > float(high))
        f.fail(object.get(key), owner + ": `" + key + "` is not a whole number from " + std::to_string(low) +
                                    " to " + std::to_string(high));
    return u32(v);
}

void object_of(const SourceFile &f, const ConfigValue &value, const std::string &owner, const char *form,
               std::initializer_list<const char *> keys) {
    if (value.type() != ConfigValue::OBJECT) f.fail(value, owner + " is not a " + form);
    f.only(value, owner, keys);
}

namespace {

std::array<float, 2> cloud_range_or_zero(const SourceFile &f, const ConfigValue &object, const char *key,
                                         const std::string &owner) {
    if (object.get(key).is_nil()) return {0.0f, 0.0f};
    return range(f, object, key, owner);
}

std::vector<u8> box_record(const SourceFile &f, const ConfigValue &box, const std::string &owner,
                           u32 channel) {
    if (box.type() != ConfigValue::OBJECT)
        f.fail(box, owner + " is not a { min = [x, y, z] max = [x, y, z] }");
    f.only(box, owner, {"min", "max"});
    const auto low = f.numbers<3>(box, "min", owner), high = f.numbers<3>(box, "max", owner);
    return Writer::Record().word(channel).reals({low[0], low[1], low[2], high[0], high[1], high[2]});
}

} // namespace

SplinePoints spline_points(const SourceFile &f, const ConfigValue &spline, const std::string &owner,
                           const std::vector<std::string> &variables) {
    static const char *const MODES[] = {"line", "quadratic", "cubic", "chain"};
    static const u32 LEAST[] = {2, 3, 4, 4};
    SplinePoints s;
    const std::string mode = f.text(spline, "mode", owner, "\"line\", \"quadratic\", \"cubic\" or \"chain\"");
    s.mode = 4;
    for (u32 k = 0; k < 4; ++k)
        if (mode == MODES[k]) s.mode = k;
    if (s.mode == 4)
        f.fail(spline.get("mode"), owner + ": `mode` is not \"line\", \"quadratic\", \"cubic\" or \"chain\"");
    const ConfigValue &points = f.list(spline, "points", owner, false);
    const u32 most = s.mode == 3 ? 10 : LEAST[s.mode];
    if (points.size() < LEAST[s.mode] || points.size() > most)
        f.fail(SourceFile::place(spline, "points"),
               owner + ": mode \"" + mode + "\" takes " + std::to_string(LEAST[s.mode]) +
                   (most == LEAST[s.mode] ? "" : " to " + std::to_string(most)) + " `points`");
    for (u32 k = 0; k < points.size(); ++k) {
        const ConfigValue &p = points.element(k);
        if (p.type() != ConfigValue::STRING) f.fail(p, owner + ": a point is not a variable's name");
        u32 index = 0;
        while (index < variables.size() && variables[index] != p.c_str())
            ++index;
        if (index == variables.size())
            f.fail(p, owner + ": point " + quoted(p.c_str()) + " is none of the effect's `variables`");
        s.points[s.count++] = index;
    }
    s.transform = f.flag_or(spline, "transform", owner, false);
    return s;
}

// A vector program's record: its streams (float4 channels by name), then the length from +72, the
// register count, the constant table's place in the code and its entries, the code, the table.
std::vector<u8> program_record(const SourceFile &f, const ConfigValue &program, const std::string &owner,
                               const std::function<u32(const std::string &)> &channel) {
    if (program.type() != ConfigValue::OBJECT)
        f.fail(program, owner + " is not a { streams = [\"position\"] code = [\"<instruction>\", ...] }");
    f.only(program, owner, {"streams", "code"});
    const ConfigValue &streams = f.list(program, "streams", owner, false);
    if (streams.size() > 16)
        f.fail(SourceFile::place(program, "streams"), owner + " has more than 16 `streams`");
    std::vector<std::string> names;
    Writer::Record r;
    r.word(streams.size());
    for (u32 k = 0; k < 16; ++k) {
        if (k >= streams.size()) {
            r.word(0);
            continue;
        }
        const ConfigValue &s = streams.element(k);
        const std::string name = s.type() == ConfigValue::STRING ? s.c_str() : "";
        if (name != "position" && name != "velocity")
            f.fail(s, owner + ": a stream is not \"position\" or \"velocity\"");
        names.push_back(name);
        r.word(channel(name));
    }
    const VectorProgram p = assemble_source_code(f, program, names, owner);
    const u32 code_bytes = u32(4 * p.code.size());
    r.word(16 + code_bytes + u32(8 * p.constants.size())).word(0).word(p.register_count);
    r.word(code_bytes).word(u32(p.constants.size()));
    for (u32 w : p.code)
        r.word(w);
    for (const VectorProgram::Constant &c : p.constants)
        r.word(c.name).word(c.offset);
    return r;
}

namespace {

// A curve's keys: [[time, value, ...], ...] with `width` values each, 1 to 10 keys over time 0 to
// 1 in order; none without the member.
struct CurveKeys {
    float times[10] = {}, values[10][3] = {};
    u32 count = 0;
};
CurveKeys curve_keys(const SourceFile &f, const ConfigValue &object, const char *key,
                     const std::string &owner, u32 width, const char *shape) {
    const ConfigValue &keys = f.list(object, key, owner, false);
    const std::string form =
        owner + ": `" + key + "` is not 1 to 10 keys " + shape + " with times 0 to 1 in order";
    if (!object.get(key).is_nil() && (keys.size() < 1 || keys.size() > 10)) f.fail(object.get(key), form);
    CurveKeys c;
    const auto is_number = [](const ConfigValue &n) {
        return n.type() == ConfigValue::INTEGER || n.type() == ConfigValue::FLOAT;
    };
    const auto number = [](const ConfigValue &n) {
        return n.type() == ConfigValue::FLOAT ? n.to_float() : float(n.to_integer());
    };
    for (u32 i = 0; i < keys.size(); ++i) {
        const ConfigValue &k = keys.element(i);
        bool whole = k.type() == ConfigValue::ARRAY && k.size() == 1 + width;
        for (u32 j = 0; whole && j <= width; ++j)
            whole = is_number(k.element(j));
        if (!whole) f.fail(k, form);
        c.times[i] = number(k.element(0));
        bool finite = true;
        for (u32 j = 0; j < width; ++j)
            finite = finite && std::isfinite(c.values[i][j] = number(k.element(1 + j)));
        if (!(c.times[i] >= (i ? c.times[i - 1] : 0.0f) && c.times[i] <= 1 && finite)) f.fail(k, form);
    }
    c.count = keys.size();
    return c;
}

} // namespace

// A curve member: [[time, value], ...], 1 to 10 keys over the effect's time from 0 to 1, in order;
// without one a constant 1.
void curve_record(const SourceFile &f, const ConfigValue &object, const char *key, const std::string &owner,
                  Writer::Record &r, float scale) {
    const CurveKeys c = curve_keys(f, object, key, owner, 1, "[time, value]");
    for (float t : c.times)
        r.real(t);
    for (u32 i = 0; i < 10; ++i)
        r.real((c.count ? c.values[i][0] : i == 0 ? 1.0f : 0.0f) * scale);
    r.word(c.count ? c.count : 1);
}

namespace {

void read_emitter(const SourceFile &f, const ConfigValue &emitter, const std::string &owner, u32 cloud,
                  Writer::Cloud &c) {
    f.only(emitter, owner, {"bursts", "rate"});
    if (!emitter.get("rate").is_nil()) {
        if (!emitter.get("bursts").is_nil()) f.fail(emitter, owner + " has both `bursts` and `rate`");
        const auto rate = range(f, emitter, "rate", owner);
        // At that rate all through the effect: a constant curve of 1.
        c.simulate(
            RATE_EMITTER,
            Writer::Record().word(c.state_size).reals({rate[0], rate[1]}).curve({{0.0f, 1.0f}}).word(cloud));
        c.state_size += RATE_STATE_SIZE;
        return;
    }
    const ConfigValue &bursts = f.list(emitter, "bursts", owner);
    if (bursts.size() == 0 || bursts.size() > MAX_BURSTS)
        f.fail(SourceFile::place(emitter, "bursts"),
               owner + " has no 1 to 10 `bursts` (expected bursts = [{ time = 0 count = 4 }] or rate = "
                       "[min, max])");
    Writer::Record r = Writer::Record().word(c.state_size);
    float last = 0.0f;
    for (u32 i = 0; i < MAX_BURSTS; ++i) {
        if (i >= bursts.size()) {
            r.real(1e9f).word(0); // never reached
            continue;
        }
        const ConfigValue &burst = bursts.element(i);
        const std::string name = owner + ", burst " + std::to_string(i + 1);
        f.only(burst, name, {"time", "count"});
        const float time = f.number(burst, "time", name);
        if (!(time >= last)) f.fail(burst.get("time"), name + ": `time` is before the burst before it");
        last = time;
        r.real(time).word(whole_number(f, burst, "count", name, 1, MAX_CAPACITY));
    }
    c.simulate(BURST_EMITTER, r.word(cloud));
    c.state_size += BURST_STATE_SIZE;
}

// A channel of a visualizer's vertex and its vertex element formats.
struct VertexChannel {
    u32 semantic, format, set;
};
enum : u32 { FLOAT1 = 0, FLOAT2 = 1, FLOAT3 = 2, FLOAT4 = 3, BYTES4 = 4 };

u32 vertex_size(const std::vector<VertexChannel> &channels) {
    u32 size = 0;
    for (const VertexChannel &c : channels)
        size += c.format == FLOAT2 ? 8 : c.format == FLOAT3 ? 12 : c.format == FLOAT4 ? 16 : 4;
    return size;
}

// A visualizer record's channel list: the count, then each channel's semantic, format and set.
void append_channel_list(Writer::Record &head, const std::vector<VertexChannel> &channels) {
    head.word(u32(channels.size()));
    for (const VertexChannel &c : channels)
        head.word(c.semantic).word(c.format).word(c.set).word(0).word(0);
}

// A billboard's or ribbon's `material`, which the effect's material table finds by its name.
struct EffectMaterial {
    u32 key = 0; // 0: none
    tarrowen::u64 resource = 0;
};
EffectMaterial effect_material(const SourceFile &f, const ConfigValue &object, const std::string &name,
                               const GameIndex &game) {
    if (object.get("material").is_nil()) return {};
    const std::string material = named_resource(f, object, "material", name, "material", game);
    return {tarrowen::IdString32(material.c_str()).id(), tarrowen::IdString64(material.c_str()).id()};
}

// A billboard's or ribbon's record up to its channel list: the material key, a word not read, the
// material resource's name, 1 with a material, `between` words of 0 (a billboard's sort flag), then
// the channel list.
std::vector<u8> visualizer_head(const EffectMaterial &m, u32 between,
                                const std::vector<VertexChannel> &channels) {
    Writer::Record head =
        Writer::Record().word(m.key).word(0).word(u32(m.resource)).word(u32(m.resource >> 32));
    head.word(m.key ? 1 : 0).zeros(4 * between);
    append_channel_list(head, channels);
    return head.bytes;
}

// The billboard's width and height in metres at `at` of its vertex: a constant (one number for a
// square, or [width, height]), or a square of each particle's own size, drawn in `range` at its
// spawn, times the curve `over_life` (a metre and a constant 1 without them). Without `size`, a
// metre square.
void read_billboard_size(CloudSource &s, const ConfigValue &billboard, const std::string &name,
                         Writer::Visualizer &v, u32 at) {
    const SourceFile &f = s.f;
    const ConfigValue &size = billboard.get("size");
    const char *const form =
        "`size` is not a number of metres above 0, [width, height] or { range = [min, max] "
        "over_life = [[time, size], ...] }";
    float square[2] = {1, 1};
    if (size.type() == ConfigValue::INTEGER || size.type() == ConfigValue::FLOAT) {
        square[0] = square[1] = f.number(billboard, "size", name);
    } else if (size.type() == ConfigValue::ARRAY) {
        const auto wh = f.numbers<2>(billboard, "size", name);
        square[0] = wh[0], square[1] = wh[1];
    } else if (size.type() == ConfigValue::OBJECT) {
        f.only(size, name + "'s size", {"range", "over_life"});
        const auto range_of = f.numbers_or<2>(size, "range", name + "'s size", {1, 1});
        if (!(range_of[0] > 0 && range_of[0] <= range_of[1]))
            f.fail(size.get("range"),
                   name + ": the size's `range` is not [min, max] of metres above 0, min first");
        if (!size.get("over_life").is_nil() && s.age == NO_CHANNEL)
            f.fail(size.get("over_life"), name +
                                              ": the size's `over_life` works over each particle's life; the "
                                              "cloud has no `lifetime`");
        const u32 own = s.c.channel(4);
        s.c.spawn(RANDOM_FLOAT, Writer::Record().word(own).reals({range_of[0], range_of[1]}));
        Writer::Record r = Writer::Record().word(own).word(s.age).word(s.life).word(at);
        curve_record(f, size, "over_life", name + "'s size", r);
        // Without a lifetime the constant curve is read at the effect's time.
        v.output(OUT_CURVE_SCALED, r.flag(s.age == NO_CHANNEL ? 1 : 0).word(2));
        return;
    } else if (!size.is_nil()) {
        f.fail(size, name + ": " + form);
    }
    if (!(square[0] > 0 && square[1] > 0 && std::isfinite(square[0]) && std::isfinite(square[1])))
        f.fail(size, name + ": " + form);
    v.output(OUT_CONSTANT, Writer::Record().real(square[0]).word(at));
    v.output(OUT_CONSTANT, Writer::Record().real(square[1]).word(at + 4));
}

// A channel of each particle's own angle: drawn in `angle` = [min, max] at its spawn, turning by its
// own spin, drawn in `spin` = [min, max] (radians, and radians a second; 0 without them).
u32 own_angle(CloudSource &s, const ConfigValue &rotation, const std::string &name) {
    const SourceFile &f = s.f;
    const auto angle = f.numbers_or<2>(rotation, "angle", name, {0, 0});
    const auto spin = f.numbers_or<2>(rotation, "spin", name, {0, 0});
    if (!(angle[0] <= angle[1]))
        f.fail(rotation.get("angle"), name + ": `angle` is not [min, max], min first");
    if (!(spin[0] <= spin[1])) f.fail(rotation.get("spin"), name + ": `spin` is not [min, max], min first");
    const u32 own = s.c.channel(4);
    s.c.spawn(RANDOM_FLOAT, Writer::Record().word(own).reals({angle[0], angle[1]}));
    if (spin[0] != 0 || spin[1] != 0) {
        const u32 speed = s.c.channel(4);
        s.c.spawn(RANDOM_FLOAT, Writer::Record().word(speed).reals({spin[0], spin[1]}));
        s.c.simulate(ADD_SCALED_RATE, Writer::words({own, speed}));
    }
    return own;
}

// The billboard's turn on the screen at `at` of its vertex, as the cosine and sine of its angle:
// "velocity" turns its height along the way the particle moves on the screen; { angle = [min, max]
// spin = [min, max] } draws each particle's angle and its spin (radians, and radians a second) at
// its spawn. The angle goes in the third float, which the axes operator then turns into the
// cosine and the sine before it. Without `rotation` (a material's billboard), no turn.
void read_billboard_rotation(CloudSource &s, const ConfigValue &billboard, const std::string &name,
                             Writer::Visualizer &v, u32 at) {
    const SourceFile &f = s.f;
    const ConfigValue &rotation = billboard.get("rotation");
    if (rotation.is_nil()) {
        v.output(OUT_CONSTANT, Writer::Record().real(0).word(at + 8));
    } else if (rotation.type() == ConfigValue::STRING) {
        if (std::string(rotation.c_str()) != "velocity")
            f.fail(rotation,
                   name + ": `rotation` is not \"velocity\" or { angle = [min, max] spin = [min, max] }");
        if (s.velocity == NO_CHANNEL)
            f.fail(rotation, name + ": `rotation` = \"velocity\" turns the billboard along its particle's "
                                    "velocity; the cloud's particles have none");
        v.output(OUT_SCREEN_ANGLE, Writer::words({s.velocity, at + 8}));
    } else {
        object_of(f, rotation, name + "'s rotation", "{ angle = [min, max] spin = [min, max] }",
                  {"angle", "spin"});
        v.output(OUT_COMPONENT, Writer::words({own_angle(s, rotation, name + "'s rotation"), at + 8, 0}));
    }
    v.output(OUT_ROTATION_AXES, Writer::words({at + 8, at, at}));
}

// The packed colour word at `at` of a visualizer's vertex: a constant, or the colour and opacity
// curves over each particle's life, times a channel's value with `brightness`.
void write_colour(CloudSource &s, const ConfigValue &object, const std::string &name, Writer::Visualizer &v,
                  u32 at) {
    const SourceFile &f = s.f;
    const bool curves = !object.get("colors").is_nil() || !object.get("opacity").is_nil();
    const bool scaled = !object.get("brightness").is_nil();
    if (object.get("color").is_nil() == object.get("colors").is_nil())
        f.fail(object, name + " has not one of `color` = [r, g, b, a] and `colors` = [[time, r, g, b], ...]");
    float colour[4] = {0, 0, 0, 255};
    if (!object.get("color").is_nil()) {
        const auto c = f.numbers<4>(object, "color", name);
        for (u32 k = 0; k < 4; ++k) {
            if (c[k] < 0 || c[k] > 255 || c[k] != std::floor(c[k]))
                f.fail(object.get("color"), name + ": a `color` component is not 0 to 255");
            colour[k] = c[k];
        }
    }
    if (!curves && !scaled) {
        // The word the packed colour operator writes: alpha, red, green, blue from the high byte,
        // the alpha through a square root (rounded: the shader squares it back).
        const u32 alpha = u32(std::lround(std::sqrt(colour[3] / 255) * 255));
        const u32 packed = alpha << 24 | u32(colour[0]) << 16 | u32(colour[1]) << 8 | u32(colour[2]);
        v.output(OUT_CONSTANT, Writer::words({packed, at}));
        return;
    }
    if (s.age == NO_CHANNEL)
        f.fail(object, name + ": `colors`, `opacity` and `brightness` work over each particle's life; the "
                              "cloud has no `lifetime`");
    u32 channel = 0;
    if (scaled) {
        const std::string by = f.text(object, "brightness", name, "\"frame\" or \"value\"");
        channel = by == "frame" ? s.frame : by == "value" ? s.value : 0;
        if (by != "frame" && by != "value")
            f.fail(object.get("brightness"), name + ": `brightness` is not \"frame\" or \"value\"");
        if (channel == NO_CHANNEL)
            f.fail(object.get("brightness"),
                   name + ": `brightness` = " + quoted(by.c_str()) + " shows the " +
                       (by == "frame" ? "frame of a `frame_animation`" : "value of a `curve_rate`") +
                       ", which the cloud's `simulate` has none of");
    }
    Writer::Record r = Writer::Record().word(s.age).word(s.life);
    const CurveKeys opacity = curve_keys(f, object, "opacity", name, 1, "[time, opacity]");
    for (u32 i = 0; i < opacity.count; ++i)
        if (!(opacity.values[i][0] >= 0 && opacity.values[i][0] <= 1))
            f.fail(object.get("opacity").element(i), name + ": an `opacity` is not 0 to 1");
    for (float t : opacity.times)
        r.real(t);
    for (u32 i = 0; i < 10; ++i)
        r.real(opacity.count ? opacity.values[i][0] : i == 0 ? colour[3] / 255 : 0.0f);
    r.word(opacity.count ? opacity.count : 1);
    CurveKeys colours = curve_keys(f, object, "colors", name, 3, "[time, r, g, b]");
    for (u32 i = 0; i < colours.count; ++i)
        for (float c : colours.values[i])
            if (!(c >= 0 && c <= 255))
                f.fail(object.get("colors").element(i), name + ": a `colors` component is not 0 to 255");
    if (!colours.count) {
        colours.count = 1;
        for (u32 k = 0; k < 3; ++k)
            colours.values[0][k] = colour[k];
    }
    for (float t : colours.times)
        r.real(t);
    for (const auto &c : colours.values)
        r.reals({c[0], c[1], c[2]});
    r.word(colours.count).word(at).word(scaled ? 1 : 0).word(scaled ? channel : 0);
    v.output(OUT_PACKED_COLOR, r);
}

// The billboard's vertex: the particle's position (float3), then its packed colour: a constant,
// or the colour and opacity curves over each particle's life, times a channel's value with
// `brightness`.
void read_billboard(CloudSource &s, const ConfigValue &cloud, const std::string &owner,
                    const GameIndex &game) {
    const SourceFile &f = s.f;
    const ConfigValue &billboard = cloud.get("billboard");
    const std::string name = owner + "'s billboard";
    if (billboard.type() != ConfigValue::OBJECT)
        f.fail(SourceFile::place(cloud, "billboard"),
               owner +
                   " has no `billboard` (expected billboard = { color = [r, g, b, a] }, each 0 to 255, or "
                   "{ colors = [[time, r, g, b], ...] opacity = [[time, value], ...] }), `ribbon` or `mesh`");
    f.only(billboard, name,
           {"color", "colors", "opacity", "brightness", "material", "size", "rotation", "pivot"});
    Writer::Visualizer &v = s.c.visualizer(0);
    v.output(OUT_VECTOR3, Writer::words({s.c.position_channel, 0}));
    // The vertex: the position (float3), the packed colour word, with a material its atlas cell,
    // then the size (float2), the pivot (float2) and the rotation (float3).
    std::vector<VertexChannel> channels = {{0, FLOAT3, 0}, {5, BYTES4, 0}};
    const EffectMaterial material = effect_material(f, billboard, name, game);
    const u32 key = material.key;
    if (key) {
        // The material's atlas cell: the whole frame (float1) after the colour, 0 without a
        // frame_animation. Its shader reads a pivot and a rotation always.
        s.c.material_key = key;
        channels.push_back({4, FLOAT1, 0});
        if (s.frame == NO_CHANNEL)
            v.output(OUT_CONSTANT, Writer::words({0, 16}));
        else
            v.output(OUT_FLOOR, Writer::words({s.frame, 16}));
    }
    const bool pivot = !billboard.get("pivot").is_nil() || key;
    const bool rotation = !billboard.get("rotation").is_nil() || key;
    const u32 size_at = vertex_size(channels);
    channels.push_back({4, FLOAT2, 7});
    read_billboard_size(s, billboard, name, v, size_at);
    if (pivot) {
        const u32 at = vertex_size(channels);
        channels.push_back({4, FLOAT2, 6});
        const auto p = f.numbers_or<2>(billboard, "pivot", name, {0, 0});
        for (u32 k = 0; k < 2; ++k)
            if (!(p[k] >= -1 && p[k] <= 1))
                f.fail(billboard.get("pivot"), name + ": `pivot` is not [x, y], each -1 to 1");
        v.output(OUT_CONSTANT, Writer::Record().real(p[0]).word(at));
        v.output(OUT_CONSTANT, Writer::Record().real(p[1]).word(at + 4));
    }
    if (rotation) {
        const u32 at = vertex_size(channels);
        channels.push_back({4, FLOAT3, 1});
        read_billboard_rotation(s, billboard, name, v, at);
    }
    v.vertex_channel_count = u32(channels.size());
    v.vertex_size = vertex_size(channels);
    v.head = visualizer_head(material, 1, channels);
    write_colour(s, billboard, name, v, 12);
}

// A ribbon: one strip through the cloud's particles, from the oldest to the newest, `width`
// metres across the view (0.2 without it), in the colour a billboard's would be. Its vertex: the
// position (float3), the packed colour word, the way to the next older particle (a tangent,
// float3), the distance along the ribbon, 0 to 1 from the newest (float1), and the width (float1),
// drawn with the shader "ribbon", or a `material`'s (one with `ribbon = true`).
void read_ribbon(CloudSource &s, const ConfigValue &cloud, const std::string &owner, const GameIndex &game) {
    const SourceFile &f = s.f;
    const ConfigValue &ribbon = cloud.get("ribbon");
    const std::string name = owner + "'s ribbon";
    object_of(f, ribbon, name, "{ color = [r, g, b, a] width = <metres> }",
              {"color", "colors", "opacity", "brightness", "width", "material"});
    const float width = f.number_or(ribbon, "width", name, 0.2f);
    if (!(width > 0 && std::isfinite(width)))
        f.fail(ribbon.get("width"), name + ": `width` is not a number of metres above 0");
    Writer::Visualizer &v = s.c.visualizer(tarrowen::particle_effect::VISUALIZER_RIBBON);
    const std::vector<VertexChannel> channels = {
        {0, FLOAT3, 0}, {5, BYTES4, 0}, {2, FLOAT3, 0}, {4, FLOAT1, 0}, {4, FLOAT1, 7}};
    v.vertex_channel_count = u32(channels.size());
    v.vertex_size = vertex_size(channels);
    v.head = visualizer_head(effect_material(f, ribbon, name, game), 0, channels);
    // Each particle's serial number orders the strip: the newest is its head.
    v.ribbon_key = s.c.channel(4);
    s.c.spawn(SERIAL_NUMBER, Writer::words({v.ribbon_key}));
    v.output(OUT_VECTOR3, Writer::words({s.c.position_channel, 0}));
    v.output(OUT_RIBBON_SEGMENTS,
             Writer::Record().word(16).word(28).word(s.c.position_channel).word(0).flag(0));
    v.output(OUT_CONSTANT, Writer::Record().real(width).word(32));
    write_colour(s, ribbon, name, v, 12);
}

// A mesh's turn: each particle's own angles about the mesh's z, y and x axes, as a quaternion at
// `at` of its instance.
void read_mesh_rotation(CloudSource &s, const ConfigValue &rotation, const std::string &name,
                        Writer::Visualizer &v, u32 at) {
    const SourceFile &f = s.f;
    object_of(f, rotation, name + "'s rotation",
              "{ z = { angle = [min, max] spin = [min, max] } y = {...} x = {...} }", {"z", "y", "x"});
    u32 angles[3];
    const char *const axes[3] = {"z", "y", "x"};
    for (u32 k = 0; k < 3; ++k) {
        const std::string about_name = name + "'s rotation about " + axes[k];
        const ConfigValue &about = rotation.get(axes[k]);
        if (!about.is_nil())
            object_of(f, about, about_name, "{ angle = [min, max] spin = [min, max] }", {"angle", "spin"});
        angles[k] = own_angle(s, about, about_name);
    }
    v.output(OUT_EULER_QUATERNION, Writer::words({angles[0], angles[1], angles[2], at}));
}

// A mesh visualizer: the unit's mesh of that name drawn at every particle with its materials,
// scaled by `scale` (one number, or [x, y, z]; 1 without it), in the colour of `color` or `colors`
// (as a billboard's) times its materials' "particle_color", turned by its `rotation`. Its
// instance: the position (float3), the scale (float3), then the colour (4 bytes) and the rotation
// (a quaternion, float4) when it has them.
void read_mesh(CloudSource &s, const ConfigValue &cloud, const std::string &owner, const GameIndex &game) {
    const SourceFile &f = s.f;
    const ConfigValue &mesh = cloud.get("mesh");
    const std::string name = owner + "'s mesh";
    object_of(f, mesh, name, "{ unit = \"<unit>\" mesh = \"<its mesh>\" scale = [x, y, z] }",
              {"unit", "mesh", "scale", "color", "colors", "opacity", "brightness", "rotation"});
    const std::string unit = named_resource(f, mesh, "unit", name, "unit", game);
    const std::string mesh_name = f.text(mesh, "mesh", name, "\"<the unit's mesh>\"");
    std::array<float, 3> scale = {1, 1, 1};
    const ConfigValue &given = mesh.get("scale");
    if (given.type() == ConfigValue::INTEGER || given.type() == ConfigValue::FLOAT)
        scale[0] = scale[1] = scale[2] = f.number(mesh, "scale", name);
    else if (!given.is_nil())
        scale = f.numbers<3>(mesh, "scale", name);
    for (float k : scale)
        if (!(k > 0 && std::isfinite(k)))
            f.fail(given, name + ": `scale` is not a number above 0 or [x, y, z] of numbers above 0");
    Writer::Visualizer &v = s.c.visualizer(tarrowen::particle_effect::VISUALIZER_MESH);
    std::vector<VertexChannel> channels = {{0, FLOAT3, 0}, {4, FLOAT3, 7}};
    v.output(OUT_VECTOR3, Writer::words({s.c.position_channel, 0}));
    for (u32 k = 0; k < 3; ++k)
        v.output(OUT_CONSTANT, Writer::Record().real(scale[k]).word(12 + 4 * k));
    if (!mesh.get("color").is_nil() || !mesh.get("colors").is_nil()) {
        write_colour(s, mesh, name, v, vertex_size(channels));
        channels.push_back({5, BYTES4, 0});
    }
    if (!mesh.get("rotation").is_nil()) {
        read_mesh_rotation(s, mesh.get("rotation"), name, v, vertex_size(channels));
        channels.push_back({4, FLOAT4, 1});
    }
    v.vertex_channel_count = u32(channels.size());
    v.vertex_size = vertex_size(channels);
    const tarrowen::u64 id = tarrowen::IdString64(unit.c_str()).id();
    // The unit, the mesh, no material overrides, the key's third word 0.
    Writer::Record head = Writer::Record()
                              .word(u32(id))
                              .word(u32(id >> 32))
                              .word(tarrowen::IdString32(mesh_name.c_str()).id())
                              .zeros(16);
    append_channel_list(head, channels);
    v.head = head.bytes;
}

// `fed`: per cloud, whether another cloud's child emission spawns into it (it needs no emitters).
void read_cloud(const SourceFile &f, const GameIndex &game, const ConfigValue &cloud, u32 index,
                const std::vector<std::string> &variables, const std::vector<bool> &fed, Writer &w) {
    const std::string owner = "cloud " + std::to_string(index + 1);
    f.only(
        cloud, owner,
        {"capacity", "position", "lifetime", "emitters", "spawn", "simulate", "billboard", "ribbon", "mesh"});
    Writer::Cloud &c = w.cloud();
    c.capacity = whole_number(f, cloud, "capacity", owner, 1, MAX_CAPACITY);
    const auto place = f.numbers_or<3>(cloud, "position", owner, {0, 0, 0});
    c.local_pose[12] = place[0];
    c.local_pose[13] = place[1];
    c.local_pose[14] = place[2];
    c.position_channel = c.channel(16);
    CloudSource src{f, c, index, u32(fed.size()), variables};
    if (!cloud.get("lifetime").is_nil()) {
        const auto lifetime = range(f, cloud, "lifetime", owner);
        src.age = c.channel(4), src.life = c.channel(4);
        c.spawn(ZERO, Writer::words({src.age, 4}));
        c.spawn(RANDOM_FLOAT, Writer::Record().word(src.life).reals({lifetime[0], lifetime[1]}));
        c.simulate(AGE_AND_KILL, Writer::words({src.age, src.life}));
    }
    const ConfigValue &spawn = f.list(cloud, "spawn", owner);
    bool placed = false;
    const ConfigValue &simulate = f.list(cloud, "simulate", owner);
    const auto velocity_channel = [&] { return src.velocity_channel(); };
    const auto stream = [&](const std::string &name) { return src.stream(name); };
    static const char *const SPAWN_KINDS[] = {"box_position",    "box_velocity", "sphere_position",
                                              "spline_position", "mesh_surface", "program"};
    for (u32 i = 0; i < spawn.size(); ++i) {
        const ConfigValue &op = spawn.element(i);
        const std::string name = owner + ", spawn " + std::to_string(i + 1);
        f.only(op, name,
               {"box_position", "box_velocity", "sphere_position", "spline_position", "mesh_surface",
                "program"});
        int given = 0;
        for (const char *kind : SPAWN_KINDS)
            given += !op.get(kind).is_nil();
        if (given != 1)
            f.fail(op,
                   name +
                       " is not one of { box_position = {...} }, { box_velocity = {...} }, "
                       "{ sphere_position = {...} }, { spline_position = {...} }, { mesh_surface = {...} } "
                       "or { program = {...} }");
        if (!op.get("sphere_position").is_nil()) {
            const ConfigValue &sphere = op.get("sphere_position");
            if (sphere.type() != ConfigValue::OBJECT)
                f.fail(sphere, name + " is not a { radius = [min, max] }");
            f.only(sphere, name, {"radius"});
            const auto radius = range(f, sphere, "radius", name);
            c.spawn(SPHERE_POSITION, Writer::Record().word(c.position_channel).reals({radius[0], radius[1]}));
            placed = true;
        } else if (!op.get("box_position").is_nil()) {
            c.spawn(BOX_POSITION, box_record(f, op.get("box_position"), name, c.position_channel));
            placed = true;
        } else if (!op.get("spline_position").is_nil()) {
            const ConfigValue &spline = op.get("spline_position");
            if (spline.type() != ConfigValue::OBJECT)
                f.fail(spline,
                       name + " is not a { points = [\"<variable>\", ...] mode = \"line\" count = 11 }");
            f.only(spline, name, {"points", "mode", "count", "transform"});
            const SplinePoints sp = spline_points(f, spline, name, variables);
            Writer::Record r;
            for (u32 point : sp.points)
                r.word(point);
            r.word(sp.count)
                .word(whole_number(f, spline, "count", name, 1, MAX_CAPACITY))
                .word(sp.mode)
                .word(0);
            c.spawn(SPLINE_POSITION, r.word(c.position_channel).flag(sp.transform ? 1 : 0));
            placed = true;
        } else if (!op.get("mesh_surface").is_nil()) {
            const ConfigValue &surface = op.get("mesh_surface");
            if (surface.type() != ConfigValue::OBJECT)
                f.fail(surface, name + " is not a { spread = [min, max] lift = [min, max] }");
            f.only(surface, name, {"spread", "lift"});
            const auto spread = cloud_range_or_zero(f, surface, "spread", name);
            const auto lift = cloud_range_or_zero(f, surface, "lift", name);
            c.spawn(
                MESH_SURFACE,
                Writer::Record().word(c.position_channel).reals({spread[0], spread[1], lift[0], lift[1]}));
            placed = true;
        } else if (!op.get("program").is_nil()) {
            c.spawn(SPAWN_PROGRAM, program_record(f, op.get("program"), name + "'s program", stream));
        } else
            c.spawn(BOX_VELOCITY, box_record(f, op.get("box_velocity"), name, velocity_channel()));
    }
    if (!placed) c.spawn(BOX_POSITION, Writer::Record().word(c.position_channel).zeros(6 * 4));
    for (u32 i = 0; i < simulate.size(); ++i)
        read_simulate(src, simulate.element(i), owner + ", simulate " + std::to_string(i + 1));
    finish_simulate(src);
    const ConfigValue &emitters = f.list(cloud, "emitters", owner);
    if (emitters.size() == 0 && !fed[index])
        f.fail(SourceFile::place(cloud, "emitters"),
               owner + " has no `emitters` (expected emitters = [{ bursts = [{ time = 0 count = 4 }] }])");
    for (u32 i = 0; i < emitters.size(); ++i)
        read_emitter(f, emitters.element(i), owner + ", emitter " + std::to_string(i + 1), index, c);

    // A billboard, a ribbon, a mesh, or more than one.
    if (!cloud.get("ribbon").is_nil()) read_ribbon(src, cloud, owner, game);
    if (!cloud.get("mesh").is_nil()) read_mesh(src, cloud, owner, game);
    if ((cloud.get("ribbon").is_nil() && cloud.get("mesh").is_nil()) || !cloud.get("billboard").is_nil())
        read_billboard(src, cloud, owner, game);
    if (c.channel_sizes.size() > particle_effect::MAX_CHANNELS)
        f.fail(SourceFile::place(cloud, "simulate"),
               owner + " keeps more than " + std::to_string(particle_effect::MAX_CHANNELS) +
                   " values a particle (each of position, velocity, lifetime, and the operators that keep "
                   "their own, the billboard's size and rotation); drop some operators");
}

} // namespace

} // namespace game_data::particle_source

namespace game_data {

using namespace tarrowen;
using namespace particle_source;

std::string compile_particle_effect(const SourceFile &f, const GameIndex &game) {
    f.only(f.root(), "the particle effect", {"duration", "variables", "clouds"});
    Writer w;
    w.duration = f.number_or(f.root(), "duration", "the particle effect", 2.0f);
    if (!(w.duration > 0))
        f.fail(f.root().get("duration"), "the particle effect's `duration` is not above 0");
    const ConfigValue &clouds = f.list(f.root(), "clouds", "the particle effect");
    if (clouds.size() == 0)
        f.fail(f.root(), "the particle effect has no `clouds` (expected clouds = [{ capacity = 16 ... }])");
    const ConfigValue &variables = f.list(f.root(), "variables", "the particle effect");
    std::vector<std::string> names;
    for (u32 i = 0; i < variables.size(); ++i) {
        const ConfigValue &v = variables.element(i);
        const std::string owner = "variable " + std::to_string(i + 1);
        f.only(v, owner, {"name", "value"});
        names.push_back(f.text(v, "name", owner, "\"<variable name>\""));
        for (u32 k = 0; k < i; ++k)
            if (names[k] == names[i])
                f.fail(v.get("name"), owner + ": the effect has a variable " + quoted(names[i]) + " already");
        const auto value = f.numbers_or<3>(v, "value", owner, {0, 0, 0});
        w.variable(IdString32(names[i].c_str()).id(), value[0], value[1], value[2]);
    }
    std::vector<bool> fed(clouds.size(), false);
    for (u32 i = 0; i < clouds.size(); ++i) {
        const ConfigValue &simulate = clouds.element(i).get("simulate");
        for (u32 k = 0; k < simulate.size(); ++k) {
            const u32 n = cloud_fed_by(simulate.element(k));
            if (n >= 1 && n <= clouds.size()) fed[n - 1] = true;
        }
    }
    for (u32 i = 0; i < clouds.size(); ++i)
        read_cloud(f, game, clouds.element(i), i, names, fed, w);
    const std::vector<u8> bytes = w.bytes();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace game_data
