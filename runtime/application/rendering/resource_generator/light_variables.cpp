/*
 * Fills a shader pass's constants with the values of one light. bind_light_variables() matches the
 * fixed table of variable names against a pass and records locations, sizes and setters;
 * make_light_draw_context() gathers what the setters read; apply_light_variables() then runs each
 * bound setter. Setters go through write(), which relies on the sizes limited at binding time, so
 * bindings belong to the constant layout of the pass they were made for.
 */
#include "application/rendering/resource_generator/light_variables.h"

#include "application/rendering/resource_generator/light_partners.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/resources/shader_instance.h"
#include "engine/scene/light_flicker.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace resource_generator {

namespace {

// Copies the smaller of the value and the bound size, so a setter may offer more floats than the
// variable takes. Locations are packed from the front, and the first NONE ends the list.
void write(u8 *constants, const LightVariableBinding &b, const void *value, u32 bytes) {
    const u32 n = bytes < b.size ? bytes : b.size;
    for (u32 location : b.locations) {
        if (location == LightVariableBinding::NONE) return;
        memcpy(constants + location, value, n);
    }
}

void write_floats(u8 *constants, const LightVariableBinding &b, std::initializer_list<float> values) {
    write(constants, b, values.begin(), u32(4 * values.size()));
}

// Column after column, as constant data keeps matrices.
void transpose_into(float *out, const Matrix4x4 &m) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            out[c * 4 + r] = m.m[r][c];
}

// Strips the scale from the xyz part but keeps the fourth element; a degenerate row yields a zero
// axis instead of a division by almost nothing.
Vector4 normalized_row(const Matrix4x4 &m, u32 row) {
    const float *v = m.m[row];
    const float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length < 0.0001f) return {0.0f, 0.0f, 0.0f, v[3]};
    return {v[0] / length, v[1] / length, v[2] / length, v[3]};
}

// Yields an all-zero matrix when there is no atlas, no shadow of that kind or no matrix for the
// face.
Matrix4x4 face_matrix(const ShadowAtlas *atlas, u32 light, u32 face, u32 kind) {
    Matrix4x4 m = {};
    if (atlas && atlas->has_shadow(light, face, kind))
        if (const Matrix4x4 *found = atlas->shadow_matrix(light, face, kind)) m = *found;
    return m;
}

void set_position(u8 *c, const LightVariableBinding &b, const LightDrawContext &x) {
    write_floats(c, b, {x.position.x, x.position.y, x.position.z});
}

void set_proxy_scale(u8 *c, const LightVariableBinding &b, const LightDrawContext &x) {
    const LightState &s = x.state;
    const float r = s.falloff_end;
    switch (s.type) {
    case LightState::OMNI: {
        const float d = 2.0f * (r * 1.074f);
        write_floats(c, b, {d, d, d});
        return;
    }
    case LightState::SPOT: {
        // The proxy is r long along y and as wide as the cone at its far end: a 90 degree angle
        // with r = 10 gives {20, 10, 20}.
        const float w = 2.0f * tanf(s.spot_angle_end * 0.5f) * r;
        write_floats(c, b, {w, r, w});
        return;
    }
    // Box lights reuse other fields as bounds: falloff_start and falloff_end for x, box_min_y and
    // spot_angle_end for y, spot_angle_start and box_max_z for z. set_box_min and set_box_max
    // follow the same layout.
    case LightState::BOX:
        write_floats(c, b,
                     {s.falloff_end - s.falloff_start, s.spot_angle_end - s.box_min_y,
                      s.box_max_z - s.spot_angle_start});
        return;
    default:
        return;
    }
}

void set_color(u8 *c, const LightVariableBinding &b, const LightDrawContext &x) {
    const LightState &s = x.state;
    float rgb[3] = {s.color[0] * s.intensity, s.color[1] * s.intensity, s.color[2] * s.intensity};
    const u32 flicker = x.light ? x.light->flicker : 0;
    if (flicker) {
        const float f = flicker_factor(flicker, x.time);
        for (float &v : rgb)
            v *= f;
    }
    write(c, b, rgb, sizeof rgb);
}

void set_falloff(u8 *c, const LightVariableBinding &b, const LightDrawContext &x) {
    const LightState &s = x.state;
    // The second value is the reciprocal of the falloff length: start 2 and end 10 give {2, 0.125,
    // 1}.
    write_floats(c, b, {s.falloff_start, 1.0f / (s.falloff_end - s.falloff_start), 1.0f});
}

void set_spot_falloff(u8 *c, const LightVariableBinding &b, const LightDrawContext &x) {
    const float outer = cosf(x.state.spot_angle_end * 0.5f);
    // s and -s * outer form a linear ramp over the cosine, 0 at the outer angle and 1 at the
    // inner. Half-angle cosines of 0.5 and 1 give s = 2 and offset -1. The lower limit keeps s
    // finite when both angles are equal.
    const float s = 1.0f / fmaxf(cosf(x.state.spot_angle_start * 0.5f) - outer, 0.0001f);
    if (b.klass == SHADER_VECTOR2)
        write_floats(c, b, {s, -s * outer});
    else if (b.klass == SHADER_VECTOR3)
        write_floats(c, b, {s, -s * outer, 1.0f / tanf(x.state.spot_angle_end * 0.5f)});
}

void set_matrix(u8 *c, const LightVariableBinding &b, const Matrix4x4 &m) {
    float t[16];
    transpose_into(t, m);
    write(c, b, t, sizeof t);
}

void set_face_matrices(u8 *c, const LightVariableBinding &b, const LightDrawContext &x, u32 kind) {
    // Starts as zeros and is offered at full size, so faces a light lacks are overwritten with
    // zeros rather than keeping an earlier light's matrices.
    float t[6 * 16] = {};
    const u32 faces = x.state.type == LightState::OMNI ? 6 : 1;
    for (u32 f = 0; f < faces; ++f)
        transpose_into(t + 16 * f, face_matrix(x.atlas, x.light_index, f, kind));
    write(c, b, t, sizeof t);
}

void set_shadow_matrix(u8 *c, const LightVariableBinding &b, const LightDrawContext &x) {
    set_matrix(c, b, x.dynamic_shadow_matrix);
}

void set_shadow_matrices(u8 *c, const LightVariableBinding &b, const LightDrawContext &x) {
    set_face_matrices(c, b, x, ShadowAtlas::DYNAMIC_MAP);
}

void set_static_shadow_matrix(u8 *c, const LightVariableBinding &b, const LightDrawContext &x) {
    set_matrix(c, b, x.cached_shadow_matrix);
}

void set_static_shadow_matrices(u8 *c, const LightVariableBinding &b, const LightDrawContext &x) {
    set_face_matrices(c, b, x, ShadowAtlas::CACHED_MAP);
}

void set_box_min(u8 *c, const LightVariableBinding &b, const LightDrawContext &x) {
    write_floats(c, b, {x.state.falloff_start, x.state.box_min_y, x.state.spot_angle_start});
}

void set_box_max(u8 *c, const LightVariableBinding &b, const LightDrawContext &x) {
    write_floats(c, b, {x.state.falloff_end, x.state.spot_angle_end, x.state.box_max_z});
}

void set_shadow_intensity(u8 *c, const LightVariableBinding &b, const LightDrawContext &x) {
    write_floats(c, b, {x.atlas ? x.shadow_intensity : 0.0f});
}

void set_shadow_map_resolution(u8 *c, const LightVariableBinding &b, const LightDrawContext &x) {
    const RenderTargetDescription *d = x.atlas ? x.atlas->atlas_description() : nullptr;
    const float w = d ? float(d->width) : 0.0f, h = d ? float(d->height) : 0.0f;
    write_floats(c, b, {w, h, w, h});
}

struct Table {
    Table() {
        // Has to list LIGHT_VARIABLE_COUNT rows; with fewer, the remaining ones would have a null
        // name and setter.
        const struct {
            const char *name;
            LightVariableSetter setter;
        } rows[LIGHT_VARIABLE_COUNT] = {
            {"light_position", set_position},
            {"light_proxy_scale", set_proxy_scale},
            {"light_color", set_color},
            {"light_falloff", set_falloff},
            {"light_spot_falloff", set_spot_falloff},
            {"world_to_shadow_map", set_shadow_matrix},
            {"world_to_shadow_maps", set_shadow_matrices},
            {"world_to_static_shadow_map", set_static_shadow_matrix},
            {"world_to_static_shadow_maps", set_static_shadow_matrices},
            {"light_box_min", set_box_min},
            {"light_box_max", set_box_max},
            {"shadow_intensity", set_shadow_intensity},
            {"shadow_map_resolution", set_shadow_map_resolution},
        };
        for (u32 i = 0; i < LIGHT_VARIABLE_COUNT; ++i)
            entries[i] = {IdString32(rows[i].name).id(), rows[i].setter};
    }
    LightVariableRow entries[LIGHT_VARIABLE_COUNT];
};

// Bytes from the location to the end of the pass's own constant buffer that holds it.
u32 room_at(const ShaderDataBlock &pass, u32 location) {
    u32 buffer = 0;
    for (u32 i = 0; i < pass.context_count; ++i) {
        const u32 kind = pass.contexts[i].kind;
        if (kind > ShaderResourceContext::CONSTANT_BUFFER_ALT) continue;
        // Shared buffers use up an index too, which keeps the index in step with pass.buffers, but
        // they are skipped because their memory is not the pass's own.
        const u32 index = buffer++;
        if (kind == ShaderResourceContext::SHARED_CONSTANT_BUFFER || index >= pass.buffer_count) continue;
        const ShaderConstantBufferVariables &b = pass.buffers[index];
        // A buffer at base 64 with size 32 leaves 16 bytes for location 80. Testing the base first
        // keeps the unsigned subtraction from wrapping.
        if (location >= b.base_offset && location - b.base_offset < b.size)
            return b.size - (location - b.base_offset);
    }
    return 0;
}

} // namespace

// An unconfigured profile has no octaves, and the noise of none is not a number: such a light
// keeps its plain colour.
float flicker_factor(u32 value, float time) {
    // The low byte picks the profile, while the whole value goes into the noise call.
    const light_flicker::Config &p = light_flicker::table()[value & 0xFF];
    const i32 octaves = i32(p.intensity_octaves);
    if (octaves <= 0) return 1.0f;
    const float n =
        math::fractal_noise(time * p.intensity_frequency, p.intensity_persistence, octaves, value);
    // Maps noise 0 to min_intensity and 1 to full brightness: a minimum of 0.4 and noise of 0.5
    // give 0.7.
    return n * (1.0f - p.min_intensity) + p.min_intensity;
}

LightDrawContext make_light_draw_context(const RenderLight &light, u32 light_index, const ShadowAtlas *atlas,
                                         float shadow_intensity, float time) {
    LightDrawContext c;
    // Pose rows are the x axis, forward, up and position, in that order; light_pose() puts them
    // back together, without the scale.
    const Matrix4x4 &pose = light.world_pose;
    c.x_axis = normalized_row(pose, 0);
    c.forward = normalized_row(pose, 1);
    c.up = normalized_row(pose, 2);
    c.position = {pose.m[3][0], pose.m[3][1], pose.m[3][2], pose.m[3][3]};
    // Face 0 is fetched once here for the single-matrix setters; the array setters query the atlas
    // for each face themselves.
    c.dynamic_shadow_matrix = face_matrix(atlas, light_index, 0, ShadowAtlas::DYNAMIC_MAP);
    c.cached_shadow_matrix = face_matrix(atlas, light_index, 0, ShadowAtlas::CACHED_MAP);
    c.state = light.state;
    // The atlas and the light are kept as pointers, so both must outlive the context; set_color
    // reads the flicker value through the light.
    c.atlas = atlas;
    c.light_index = light_index;
    c.shadow_intensity = shadow_intensity;
    c.light = &light;
    c.time = time;
    return c;
}

Matrix4x4 light_pose(const LightDrawContext &c) {
    Matrix4x4 m;
    const Vector4 *rows[4] = {&c.x_axis, &c.forward, &c.up, &c.position};
    for (u32 r = 0; r < 4; ++r)
        memcpy(m.m[r], rows[r], 16);
    return m;
}

const LightVariableRow *light_variable_table() {
    // Built on the first call; C++ guarantees that a local static is initialised once even with
    // concurrent callers.
    static const Table table;
    return table.entries;
}

// out needs room for LIGHT_VARIABLE_COUNT bindings. Variables the pass lacks are skipped, so the
// result is packed and the return value is its length.
u32 bind_light_variables(LightVariableBinding *out, const ShaderDataBlock &pass) {
    const LightVariableRow *rows = light_variable_table();
    u32 n = 0;
    for (u32 r = 0; r < LIGHT_VARIABLE_COUNT; ++r) {
        const ShaderVariableLocation l = shader_helper::find_variable(rows[r].name, pass);
        if (l.offsets[0] == ShaderVariableLocation::NONE) continue;
        LightVariableBinding &b = out[n++];
        const u32 element = shader_element_size(l.klass);
        const u32 count = l.count ? l.count : 1;
        // The last element takes only its own size, not a full stride: 6 matrices of 64 bytes with
        // stride 64 give 5 * 64 + 64 = 384.
        u32 size = (count - 1) * (l.stride ? l.stride : element) + element;
        for (u32 i = 0; i < LightVariableBinding::MAX_LOCATIONS; ++i) {
            b.locations[i] = l.offsets[i];
            if (l.offsets[i] == ShaderVariableLocation::NONE) continue;
            const u32 room = room_at(pass, l.offsets[i]);
            // One size serves all locations, so the tightest one decides. A location outside the
            // pass's own buffers has no room, which makes the size 0 and turns the setter's writes
            // into nothing.
            if (room < size) size = room;
        }
        b.klass = l.klass;
        b.count = l.count;
        b.stride = l.stride;
        b.size = size;
        b.setter = rows[r].setter;
    }
    return n;
}

void apply_light_variables(u8 *constants, const LightVariableBinding *bindings, u32 count,
                           const LightDrawContext &context) {
    for (u32 i = 0; i < count; ++i)
        bindings[i].setter(constants, bindings[i], context);
}

} // namespace resource_generator

} // namespace tarrowen
