/*
 * Fills a shared constant buffer with the values of one view. The constructor builds a table,
 * sorted by name id, of the names a buffer may use: fixed view values plus the float and bool
 * render settings. bind() looks up a buffer's variables in that table and keeps one action per
 * hit, and apply() runs those actions for a view. So bind() must come before apply(), and again
 * when the buffer's layout changes.
 */
#include "engine/renderer/resources/shader_view_variables.h"

#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/shader_object_bindings.h"
#include "engine/renderer/settings.h"
#include "engine/renderer/sorted_search.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

using View = ShaderViewVariables;

struct Fixed {
    const char *name;
    u32 klass, code;
};

// Codes 0 to 5 are pairs: code / 2 picks world, view or projection, and an odd code means its
// inverse, so 3 is the inverse view. From 6 on, code - 6 indexes CALLBACKS. Code 14 is absent here
// because that slot is render_setting, which serves the entries made from settings.
const Fixed FIXED[] = {
    {"camera_world", SHADER_MATRIX4X4, 0},
    {"camera_inv_world", SHADER_MATRIX4X4, 1},
    {"camera_view", SHADER_MATRIX4X4, 2},
    {"camera_inv_view", SHADER_MATRIX4X4, 3},
    {"camera_projection", SHADER_MATRIX4X4, 4},
    {"camera_inv_projection", SHADER_MATRIX4X4, 5},
    {"camera_pos", SHADER_VECTOR3, 6},
    {"camera_unprojection", SHADER_VECTOR3, 7},
    {"camera_near_far", SHADER_VECTOR3, 8},
    {"camera_last_view", SHADER_MATRIX4X4, 9},
    {"camera_last_view_projection", SHADER_MATRIX4X4, 10},
    {"delta_time", SHADER_SCALAR, 11},
    {"time", SHADER_SCALAR, 12},
    {"frame_number", SHADER_SCALAR, 13},
    {"back_buffer_size", SHADER_VECTOR2, 15},
    {"output_rt_size", SHADER_VECTOR2, 16},
    {"viewport", SHADER_VECTOR4, 17},
    {"camera_last_world", SHADER_MATRIX4X4, 18},
    {"camera_custom_fov_view_projection", SHADER_MATRIX4X4, 19},
    {"camera_custom_fov_last_view_projection", SHADER_MATRIX4X4, 20},
    {"camera_last_projection", SHADER_MATRIX4X4, 21},
};

// Writes only the floats given: a three-float value leaves the bytes after it alone.
void put(u8 *data, const float *values, u32 count) {
    memcpy(data, values, sizeof(float) * count);
}

// The last row of the world matrix holds the translation.
void camera_pos(u8 *d, const ShaderViewRecord &v, u32) {
    put(d, v.world.m[3], 3);
}
// Reciprocals of the projection's horizontal and vertical scales. The vertical one sits at [2][1],
// not [1][1], because z maps to the screen's y. Entries 2 and 4 give 0.5, 1, 0.25; both must be
// non-zero.
void camera_unprojection(u8 *d, const ShaderViewRecord &v, u32) {
    const float u[3] = {1.0f / v.projection.m[0][0], 1.0f, 1.0f / v.projection.m[2][1]};
    put(d, u, 3);
}
void camera_near_far(u8 *d, const ShaderViewRecord &v, u32) {
    const float u[3] = {v.near_range, v.far_range, 0.0f};
    put(d, u, 3);
}
void last_view(u8 *d, const ShaderViewRecord &v, u32) {
    shader_helper::write_transposed(d, v.last_view);
}
void last_view_projection(u8 *d, const ShaderViewRecord &v, u32) {
    shader_helper::write_transposed(d, math::multiply(v.last_view, v.last_projection));
}
void delta_time(u8 *d, const ShaderViewRecord &v, u32) {
    put(d, &v.delta_time, 1);
}
void time(u8 *d, const ShaderViewRecord &v, u32) {
    const float t = float(v.time);
    put(d, &t, 1);
}
// The count goes out as a float, which holds whole numbers exactly up to 16,777,216.
void frame_number(u8 *d, const ShaderViewRecord &v, u32) {
    const float f = float(v.frame_number);
    put(d, &f, 1);
}
// The last argument, which the other callbacks ignore, is the setting's name id. Looking it up on
// each call lets a changed value show at the next apply(). A setting that is not found or has
// another kind gives 0.
void render_setting(u8 *d, const ShaderViewRecord &, u32 name) {
    const render_settings::Entry *e = render_settings::find(render_globals::settings(), name);
    float f = 0.0f;
    if (e && e->value.kind == render_settings::FLOAT) f = e->value.f;
    if (e && e->value.kind == render_settings::BOOL) f = e->value.b ? 1.0f : 0.0f;
    put(d, &f, 1);
}
void back_buffer_size(u8 *d, const ShaderViewRecord &v, u32) {
    put(d, v.back_buffer_size, 2);
}
void output_rt_size(u8 *d, const ShaderViewRecord &v, u32) {
    put(d, v.output_rt_size, 2);
}
void viewport(u8 *d, const ShaderViewRecord &v, u32) {
    // Snapped to whole pixels of the output.
    const float w = v.output_rt_size[0], h = v.output_rt_size[1];
    // Scales to pixels, rounds down and scales back: at width 1280, a fraction of 0.3333 is 426.6
    // pixels, becomes 426 and goes out as 0.3328125. The output size must be non-zero.
    const float r[4] = {std::floor(w * v.viewport[0]) / w, std::floor(h * v.viewport[1]) / h,
                        std::floor(w * v.viewport[2]) / w, std::floor(h * v.viewport[3]) / h};
    put(d, r, 4);
}
void last_world(u8 *d, const ShaderViewRecord &v, u32) {
    shader_helper::write_transposed(d, v.last_world);
}
void custom_fov_view_projection(u8 *d, const ShaderViewRecord &v, u32) {
    shader_helper::write_transposed(d, math::multiply(v.view, v.custom_fov_projection));
}
void custom_fov_last_view_projection(u8 *d, const ShaderViewRecord &v, u32) {
    shader_helper::write_transposed(d, math::multiply(v.last_view, v.custom_fov_projection));
}
void last_projection(u8 *d, const ShaderViewRecord &v, u32) {
    shader_helper::write_transposed(d, v.last_projection);
}

using Callback = void (*)(u8 *, const ShaderViewRecord &, u32);
// Codes 6 and up.
const Callback CALLBACKS[] = {camera_pos,
                              camera_unprojection,
                              camera_near_far,
                              last_view,
                              last_view_projection,
                              delta_time,
                              time,
                              frame_number,
                              render_setting,
                              back_buffer_size,
                              output_rt_size,
                              viewport,
                              last_world,
                              custom_fov_view_projection,
                              custom_fov_last_view_projection,
                              last_projection};

// Any source other than the first two means the projection.
const Matrix4x4 &view_matrix(const ShaderViewRecord &v, u32 source) {
    return source == View::CAMERA_WORLD ? v.world : source == View::VIEW ? v.view : v.projection;
}

} // namespace

// Takes the settings as they are now, so they must be registered before construction to get an
// entry. Only the name is stored, not the value.
ShaderViewVariables::ShaderViewVariables(Allocator &a) : entries(a), actions(a) {
    for (const Fixed &f : FIXED)
        entries.push_back({IdString32(f.name).id(), f.klass, f.code, 0});
    for (const render_settings::Entry &e : render_globals::settings().entries)
        if (e.value.kind == render_settings::FLOAT || e.value.kind == render_settings::BOOL)
            entries.push_back({e.name, SHADER_SCALAR, RENDER_SETTING, e.name});
    std::sort(entries.begin(), entries.end(), [](const Entry &x, const Entry &y) { return x.name < y.name; });
}

void ShaderViewVariables::bind(const ShaderConstantBufferVariables &buffer) {
    actions.clear();
    for (u32 i = 0; i < buffer.count; ++i) {
        const ShaderVariableDeclaration &v = buffer.variables[i];
        const u32 at =
            lower_bound_by_key(entries.data(), entries.size(), v.name, [](const Entry &e) { return e.name; });
        // A name without an entry gets no action, so apply() leaves its bytes alone. The match
        // goes by name only: the variable must have room for what its code writes, 64 bytes for a
        // matrix.
        if (at == entries.size() || entries[at].name != v.name) continue;
        const Entry &e = entries[at];
        // An offset rather than a pointer, so apply() can write to whichever copy of the buffer's
        // data it is given.
        const u32 destination = v.offset + buffer.base_offset;
        // Code 5 becomes INVERSE_MATRIX with source 2, the projection.
        if (e.code < 6)
            actions.push_back(
                {destination, e.code % 2 ? INVERSE_MATRIX : MATRIX, e.code / 2, e.user, nullptr});
        else
            actions.push_back({destination, CALLBACK, 0, e.user, CALLBACKS[e.code - 6]});
    }
}

// constant_data must point to the start of data laid out as the last bound buffer. Inverses are
// computed anew on each call.
void ShaderViewVariables::apply(u8 *constant_data, const ShaderViewRecord &view) const {
    for (const ViewAction &a : actions) {
        u8 *d = constant_data + a.destination;
        if (a.action == CALLBACK)
            a.callback(d, view, a.user);
        else if (a.action == MATRIX)
            shader_helper::write_transposed(d, view_matrix(view, a.source));
        else
            shader_helper::write_transposed(d, math::inverse(view_matrix(view, a.source)));
    }
}

} // namespace tarrowen
