/*
 * Fits an orthographic light camera around each depth slice of the view and publishes what shaders
 * need to look up the resulting shadow map. load turns the configuration into slices; render finds
 * the light direction and passes it to render_slices, which resolves the depth ranges, declares
 * the shader variables, then fits, snaps and publishes slice by slice before a single call culls
 * and records them. Slices are handled from the last to the first, because the first one fitted
 * sets the far plane that the rest share. Optional names are kept as ids, with 0 for an option
 * that is not set.
 */
#include "application/rendering/resource_generator/shadow_mapping/cascaded_shadow_mapping.h"

#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/modifier_load.h"
#include "application/rendering/resource_generator/shadow_mapping/cascade_casters.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_variables.h"
#include "application/rendering/view_lights.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/scene/light.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace resource_generator {

namespace {

const char *const LOAD_FUNCTION = "tarrowen::resource_generator::CascadedShadowMapping::load";
// publish_slice writes the light camera's pose to the cutter material under this id.
const u32 CUTTER_POSE_VARIABLE = 0xa6f45827;

// Anything but a string gives 0, which callers test before they look a name up.
u32 optional_name(ConstConfigItem item) {
    return item.type == ConstConfigItem::STRING ? IdString32(item.c_str()).id() : 0;
}

// Integers are accepted too, so a depth written as 10 reads the same as 10.0; other types give 0.
float number(ConstConfigItem item) {
    if (item.type == ConstConfigItem::FLOAT) return item.to_float();
    return item.type == ConstConfigItem::INTEGER ? float(item.to_integer()) : 0.0f;
}

Vector3 add(const Vector3 &a, const Vector3 &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vector3 scaled(const Vector3 &a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(const Vector3 &a, const Vector3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float length(const Vector3 &a) {
    return sqrtf(dot(a, a));
}
// A pose holds one axis per row: 0 is right, 1 forward, 2 up, and row 3 is the position.
Vector3 row(const Matrix4x4 &m, u32 r) {
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}
void set_row(Matrix4x4 &m, u32 r, const Vector3 &v, float w) {
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
    m.m[r][3] = w;
}

// The first match in list order wins; a second shadow-casting directional light is ignored here.
const RenderLight *shadow_casting_directional(const RenderWorld &world) {
    for (const RenderLight *l : world.view_lights.directional)
        if (l->state.type == LightState::DIRECTIONAL && (l->state.flags & LightState::CASTS_SHADOWS))
            return l;
    return nullptr;
}

// The configuration picks the source and there is no fallback between sources: a named material or
// variable that is missing is logged and ends the render call, even if the world has a suitable
// light. The world's light is used only when neither name is set, and its absence is not logged.
bool light_direction(const CascadedShadowMapping &m, GeneratorContext &context, Vector3 &d) {
    if (m.light_material) {
        RenderMaterial *material =
            context.materials ? context.materials->find(context.materials->table, m.light_material) : nullptr;
        if (!material || !material->instance.get_vector3(m.light_variable, d)) {
            report_missing(MISSING_MATERIAL, m.light_material,
                           temp_printf("light direction material %s or its variable %s is missing",
                                       IdString32(m.light_material).to_string(),
                                       IdString32(m.light_variable).to_string()));
            return false;
        }
    } else if (m.light_variable) {
        const u8 *v = context.shader_data
                          ? shadow_variables::find(*context.shader_data, SHADER_VECTOR3, m.light_variable)
                          : nullptr;
        if (!v) {
            report_missing(MISSING_SHADER_DATA, m.light_variable,
                           temp_printf("light direction variable %s is missing",
                                       IdString32(m.light_variable).to_string()));
            return false;
        }
        memcpy(&d, v, sizeof d);
    } else {
        const RenderWorld *world = static_cast<const RenderWorld *>(context.render_world);
        const RenderLight *light = world ? shadow_casting_directional(*world) : nullptr;
        if (!light) return false;
        const Matrix4x4 pose = light->scene_graph ? view_lights::node_pose(*light) : light->world_pose;
        d = row(pose, 1);
    }
    const float l = length(d);
    // Later code measures distances by dot products with d, which needs unit length. Below 0.0001
    // the result is the zero vector instead of a division by almost nothing.
    d = l >= 0.0001f ? scaled(d, 1.0f / l) : Vector3{0, 0, 0};
    return true;
}

Vector3 normalised(const Vector3 &v) {
    const float l = length(v);
    return l >= 0.0001f ? scaled(v, 1.0f / l) : Vector3{0, 0, 0};
}

Vector3 cross(const Vector3 &a, const Vector3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

void CascadedShadowMapping::load(ConstConfigItem item) {
    const ConstConfigItem direction = item["light_direction"];
    if (direction.type == ConstConfigItem::STRING) {
        u32 ids[2] = {0, 0}, n = 0;
        // "sun:direction" fills both ids, while "sun_direction" gives one and leaves
        // light_material at 0, which sends light_direction to the shader data. Pieces after the
        // second are dropped.
        split(direction.c_str(), ':', [&](const char *piece, u32 length) {
            if (n < 2) ids[n++] = IdString32(piece, length).id();
        });
        if (n >= 2) {
            light_material = ids[0];
            light_variable = ids[1];
        } else {
            light_variable = ids[0];
        }
    }
    const ConstConfigItem pad = item["padding"];
    if (!pad.is_nil()) padding = pad.value;

    const ConstConfigItem list = item["slices"];
    if (list.type != ConstConfigItem::ARRAY)
        error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, LOAD_FUNCTION,
                             "cascaded_shadow_mapping: \"slices\" is missing or not an array");
    // CascadeFrame keeps its cameras and targets in arrays of MAX_CASCADE_SLICES indexed by slice,
    // so a longer list would write past their end.
    if (list.size() > MAX_CASCADE_SLICES)
        error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, LOAD_FUNCTION,
                             "cascaded_shadow_mapping: %u slices, at most %u are supported", list.size(),
                             MAX_CASCADE_SLICES);
    slices.resize(list.size());
    for (u32 i = 0; i < list.size(); ++i) {
        const ConstConfigItem s = list.element(i);
        CascadeSlice &c = slices[i];
        // Whatever the configuration leaves out must read as 0, such as viewport elements that are
        // not given and the fixed depths when depth_range names a source.
        memset(&c, 0, sizeof c);
        const ConstConfigItem output = s["output"];
        if (output.type != ConstConfigItem::STRING)
            error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, LOAD_FUNCTION,
                                 "cascaded_shadow_mapping: slice %u has no \"output\" string", i);
        c.output = IdString32(output.c_str()).id();
        c.output_color = optional_name(s["output_color"]);
        c.depth_range = optional_name(s["depth_range"]);
        if (!c.depth_range) {
            c.depth_start = number(s["depth_start"]);
            c.depth_end = number(s["depth_end"]);
        }
        const ConstConfigItem clear = s["clear"];
        // Clearing stays on unless the value is a boolean false; a missing entry or one of another
        // type keeps it on.
        c.clear = clear.type != ConstConfigItem::BOOL || clear.to_bool();
        c.cutter_material = optional_name(s["cutter_material"]);
        c.mask_material = optional_name(s["mask_material"]);
        c.world_to_shadow = optional_name(s["expose_world_to_shadow"]);
        c.rotation = optional_name(s["expose_rotation"]);
        c.scale = optional_name(s["expose_scale"]);
        c.bias = optional_name(s["expose_bias"]);
        c.vp_min = optional_name(s["expose_vp_min"]);
        c.vp_max = optional_name(s["expose_vp_max"]);
        c.camera_near_far = optional_name(s["expose_camera_near_far"]);
        const ConstConfigItem viewport = s["viewport"];
        for (u32 k = 0; k < 4 && viewport.type == ConstConfigItem::ARRAY && k < viewport.size(); ++k)
            c.viewport[k] = number(viewport.element(k));
    }
}

void CascadedShadowMapping::render(u64 base_key, u32 *order_counter, GeneratorContext &context) {
    Vector3 d;
    // Without a direction nothing is drawn and the order counter stays where it was.
    if (!light_direction(*this, context, d)) return;
    render_slices(base_key, order_counter, d, context);
}

// The first hit wins, so a registry entry hides a vector2 variable of the same name, which in turn
// hides an array. out is written only on success.
bool resolve_depth_range(const GeneratorContext &context, const CascadeSlice &slice, u32 index,
                         float out[2]) {
    if (!slice.depth_range) {
        out[0] = slice.depth_start;
        out[1] = slice.depth_end;
        return true;
    }
    if (context.modifier_registry) {
        const auto it = context.modifier_registry->find(slice.depth_range);
        if (it != context.modifier_registry->end()) {
            // The registry's value is itself the address of two floats, start then end.
            memcpy(out, reinterpret_cast<const float *>(it->value), 8);
            return true;
        }
    }
    if (ShaderData *data = context.shader_data) {
        if (const u8 *v = shadow_variables::find(*data, SHADER_VECTOR2, slice.depth_range)) {
            memcpy(out, v, 8);
            return true;
        }
        const u32 array_class = SHADER_FIRST_ARRAY + SHADER_VECTOR2;
        const ShaderClassRange range = data->classes[array_class];
        const i32 at = data->finalized ? data->find(slice.depth_range, range.first, range.count) : -1;
        // Each slice reads its own element, so one array can serve them all; an index past the
        // array's count falls through to the report below.
        if (at >= 0 && index < data->variables[u32(at)].count) {
            const ShaderVariable &v = data->variables[u32(at)];
            // A stride of 0 means tightly packed pairs: slice 2 is read at byte 16, or at byte 32
            // when the stride is 16.
            memcpy(out, data->value(u32(at)) + index * (v.stride ? v.stride : 8), 8);
            return true;
        }
    }
    report_missing(MISSING_SHADER_DATA, slice.depth_range,
                   temp_printf("depth range %s of a cascade slice is missing; the slice is skipped",
                               IdString32(slice.depth_range).to_string()));
    return false;
}

// The radius comes from the corners' box in camera space, so for a given projection and range it
// does not change while the view moves or turns. The centre comes from their box in world space.
// The steady radius keeps the texel size steady, without which snap_to_texels would work on a
// changing grid.
SliceFit fit_slice(const RenderCamera &extended, const RenderCamera &view, const Vector3 &d, float start,
                   float end) {
    Vector3 corners[8];
    RenderCamera::frustum_slice_corners(corners, extended, start, end);
    Vector3 lo = corners[0], hi = corners[0], wlo, whi;
    for (const Vector3 &c : corners) {
        lo = {fminf(lo.x, c.x), fminf(lo.y, c.y), fminf(lo.z, c.z)};
        hi = {fmaxf(hi.x, c.x), fmaxf(hi.y, c.y), fmaxf(hi.z, c.z)};
    }
    for (u32 i = 0; i < 8; ++i) {
        const Vector3 w = math::transform_point(view.pose, corners[i]);
        wlo = i ? Vector3{fminf(wlo.x, w.x), fminf(wlo.y, w.y), fminf(wlo.z, w.z)} : w;
        whi = i ? Vector3{fmaxf(whi.x, w.x), fmaxf(whi.y, w.y), fmaxf(whi.z, w.z)} : w;
    }
    SliceFit fit;
    fit.radius = 0.5f * length({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    const Vector3 c = scaled(add(wlo, whi), 0.5f);
    // The light camera stands farther back the lower the light is: 250 units for a vertical light,
    // 1500 for a horizontal one, and 406.25 at |d.z| = 0.5, where the cube of k is 0.125.
    const float k = 1.0f - fabsf(d.z);
    const float distance = 250.0f + 1250.0f * k * k * k;
    Vector3 p = add(c, scaled(d, -distance));
    const Vector3 y = normalised(d);
    // This axis is world x with its part along the light removed. It owes nothing to the view, so
    // turning the view does not rotate the shadow map's texels over the scene.
    const Vector3 z = normalised(add({1, 0, 0}, scaled(y, -y.x)));
    const Vector3 x = cross(y, z);
    // Moving the fit forward keeps the slice's near side at the eye.
    const Vector3 f = row(view.pose, 1), e = row(view.pose, 3);
    // With a radius of 50 and the centre 40 straight ahead of the eye, s is 10 and the centre ends
    // up 50 ahead. A centre farther away than the radius makes s negative and pulls the fit back.
    const float s = fit.radius - length(add(e, scaled(c, -1.0f)));
    // Position and centre move by the same amount, so they stay the chosen distance apart along d;
    // render_slices derives the first far range from that gap.
    p = add(p, scaled(f, s));
    fit.centre = add(c, scaled(f, s));
    fit.pose = {};
    set_row(fit.pose, 0, x, 0);
    set_row(fit.pose, 1, y, 0);
    set_row(fit.pose, 2, z, 0);
    set_row(fit.pose, 3, p, 1);
    return fit;
}

// With a radius of 64 and 1024 texels a texel spans 0.125 units, so a position of 10.3 along an
// axis becomes 10.25. The map then shifts by whole texels as the view moves, which keeps shadow
// edges from shimmering. When a size is 0 the pose is left as it was.
bool snap_to_texels(Matrix4x4 &pose, float radius, u32 width_texels, u32 height_texels) {
    if (width_texels == 0 || height_texels == 0) return false;
    const Vector3 x = row(pose, 0), z = row(pose, 2);
    Vector3 p = row(pose, 3);
    const float tx = 2 * radius / float(width_texels), tz = 2 * radius / float(height_texels);
    // fmodf keeps the sign of its first argument, so negative coordinates also move toward zero:
    // -10.3 becomes -10.25. The two axes are perpendicular, so the second step does not disturb
    // the first.
    p = add(p, scaled(x, -fmodf(dot(p, x), tx)));
    p = add(p, scaled(z, -fmodf(dot(p, z), tz)));
    set_row(pose, 3, p, 1);
    return true;
}

// Maps clip x and y from -1..1 into the rectangle v = {left, top, width, height}, given in
// fractions of the target. The vertical scale is negative because clip y points up while texture
// rows run down; depth passes through unchanged.
Matrix4x4 shadow_space_transform(const float v[4], u32 padding, float width, float height) {
    const float n = float(padding);
    Matrix4x4 t = {};
    // This equals v[2] / 2 - n / width, a border of n texels on each side. For half of a 2048
    // texel target and a padding of 2 it is 0.25 - 2 / 2048, so clip x = -1 lands two texels
    // inside the left edge.
    t.m[0][0] = (v[2] / 2) * (1 - 2 * n / (width * v[2]));
    t.m[1][1] = -(v[3] / 2) * (1 - 2 * n / (height * v[3]));
    t.m[2][2] = 1;
    t.m[3][0] = v[0] + v[2] / 2;
    t.m[3][1] = v[1] + v[3] / 2;
    t.m[3][3] = 1;
    return t;
}

namespace {

// Publishes what the lighting shaders need of one slice.
// The material of a non-zero id; null (logged once) when the table lacks it.
RenderMaterial *slice_material(const GeneratorContext &context, u32 id) {
    RenderMaterial *r = context.materials ? context.materials->find(context.materials->table, id) : nullptr;
    if (!r)
        report_missing(MISSING_MATERIAL, id,
                       temp_printf("material %s of a cascade slice is missing; the slice is skipped",
                                   IdString32(id).to_string()));
    return r;
}

// The materials take the whole world-to-shadow matrix; the shading environment can also take it
// split into rotation, scale and bias. The light camera's axes depend on the light direction alone
// and so are the same for every slice: a point rotated once can be used with each slice's scale
// and bias.
void publish_slice(const CascadeSlice &slice, const RenderCamera &camera, const Matrix4x4 &t,
                   GeneratorContext &context) {
    const Matrix4x4 m = math::multiply(camera.view_projection, t);
    // render_slices has already skipped slices whose named materials are missing, so null here
    // means that no name was set.
    const auto material = [&](u32 id) { return id ? slice_material(context, id) : nullptr; };
    if (RenderMaterial *mask = material(slice.mask_material))
        shadow_variables::set_material_matrix(*mask, IdString32("world_to_shadow_map").id(), m);
    if (RenderMaterial *cutter = material(slice.cutter_material)) {
        const CameraProjection &p = camera.projection;
        shadow_variables::set_material_matrix(*cutter, CUTTER_POSE_VARIABLE, camera.pose);
        // The light camera looks along its y axis, so depth is the middle component and right and
        // top are the half width and half height.
        cutter->instance.set_vector3(IdString32("box_scale").id(), {p.right, p.far_range, p.top});
        cutter->instance.set_vector3(IdString32("box_translation").id(), {0, p.near_range, 0});
    }
    if (!context.shader_data) return;
    ShaderData &data = *context.shader_data;
    const float *v = slice.viewport;
    const Matrix4x4 s = math::multiply(camera.projection_matrix, t);
    // The projection sends camera y to depth and camera z to the vertical axis, hence the crossed
    // indices. Scale and bias therefore give {horizontal, depth, vertical}, the order vp_min and
    // vp_max also use.
    const Vector3 scale = {s.m[0][0], s.m[1][2], s.m[2][1]};
    const Matrix4x4 &view = camera.view;
    const Vector3 p = row(camera.pose, 3);
    // The translation that the view matrix adds after rotating. Folded into the bias, it leaves
    // only a rotation to apply first: the horizontal result is scale.x times the dot product of
    // the point with view column 0, plus bias.x.
    const Vector3 o = {-dot(p, {view.m[0][0], view.m[1][0], view.m[2][0]}),
                       -dot(p, {view.m[0][1], view.m[1][1], view.m[2][1]}),
                       -dot(p, {view.m[0][2], view.m[1][2], view.m[2][2]})};
    const Vector3 bias = {s.m[3][0] + o.x * scale.x, s.m[3][2] + o.y * scale.y, s.m[3][1] + o.z * scale.z};
    const Vector3 vp_min = {v[0], 0, v[1]}, vp_max = {v[0] + v[2], 1, v[1] + v[3]};
    const float near_far[2] = {camera.projection.near_range, camera.projection.far_range};
    if (slice.world_to_shadow) shadow_variables::write_matrix(data, slice.world_to_shadow, m);
    if (slice.rotation) shadow_variables::write_matrix(data, slice.rotation, view);
    if (slice.scale) shadow_variables::write(data, SHADER_VECTOR3, slice.scale, &scale, 12);
    if (slice.bias) shadow_variables::write(data, SHADER_VECTOR3, slice.bias, &bias, 12);
    if (slice.vp_min) shadow_variables::write(data, SHADER_VECTOR3, slice.vp_min, &vp_min, 12);
    if (slice.vp_max) shadow_variables::write(data, SHADER_VECTOR3, slice.vp_max, &vp_max, 12);
    if (slice.camera_near_far)
        shadow_variables::write(data, SHADER_VECTOR2, slice.camera_near_far, near_far, 8);
}

// Declares the names of all slices in one pass, so the data is finalised at most once per call and
// before publish_slice writes any value.
void declare_slice_variables(const Array<CascadeSlice> &slices, ShaderData &data) {
    for (u32 i = slices.size(); i-- > 0;) {
        const CascadeSlice &s = slices[i];
        const u32 names[7] = {s.world_to_shadow, s.rotation, s.vp_min,         s.vp_max,
                              s.scale,           s.bias,     s.camera_near_far};
        const u32 classes[7] = {SHADER_MATRIX4X4, SHADER_MATRIX4X4, SHADER_VECTOR3, SHADER_VECTOR3,
                                SHADER_VECTOR3,   SHADER_VECTOR3,   SHADER_VECTOR2};
        for (u32 k = 0; k < 7; ++k)
            if (names[k]) shadow_variables::declare(data, classes[k], names[k]);
    }
    if (!data.finalized) data.finalize_keeping_values(); // only when a name was new
}

} // namespace

void CascadedShadowMapping::render_slices(u64 base_key, u32 *order_counter, const Vector3 &d,
                                          GeneratorContext &context) {
    // When a shadow camera is set it replaces the view camera for the fit and for the culling call
    // alike.
    const RenderCamera *view = context.shadow_camera ? context.shadow_camera : context.camera;
    if (!view || slices.empty()) return;
    TempAllocator temp;
    const u32 n = slices.size();
    Array<float> ranges(temp);
    ranges.resize(2 * n);
    Array<u8> usable(temp);
    usable.resize(n);
    float far_end = 0.0f;
    for (u32 i = n; i-- > 0;) {
        // The ranges are copied out before declare_slice_variables changes the shader data they
        // may come from. An unusable slice has no say in far_end.
        usable[i] = resolve_depth_range(context, slices[i], i, &ranges[2 * i]);
        if (usable[i]) far_end = fmaxf(far_end, ranges[2 * i + 1]);
    }
    // The view camera reaching to the farthest slice end.
    RenderCamera extended(view->projection, view->pose);
    // A slice may end beyond or short of the view's own far plane, so the far range is replaced on
    // a copy, and the view itself stays unchanged.
    extended.projection.far_range = far_end;
    extended.post_projection = view->post_projection;
    RenderCamera::update_frustum(extended, view->width, view->height, view->aspect);
    if (context.shader_data) declare_slice_variables(slices, *context.shader_data);

    CascadeFrame frame(temp, n);
    float last_far = 0.0f;
    Vector3 last_position = {0, 0, 0};
    bool have_last = false;
    // The last slice is fitted first: the others end at its far plane.
    for (u32 i = n; i-- > 0;) {
        const CascadeSlice &slice = slices[i];
        if (!usable[i]) continue;
        const RenderTargetDescription *target = find_target(context, slice.output);
        if (!target) {
            report_missing(
                MISSING_TARGET, slice.output,
                temp_printf("output %s of a cascade slice is not a render target; the slice is skipped",
                            IdString32(slice.output).to_string()));
            continue;
        }
        // Tested before a camera is made, because a slice without a camera is what the culling
        // takes as skipped.
        if ((slice.mask_material && !slice_material(context, slice.mask_material)) ||
            (slice.cutter_material && !slice_material(context, slice.cutter_material)))
            continue;
        SliceFit fit = fit_slice(extended, *view, d, ranges[2 * i], ranges[2 * i + 1]);
        const u32 wt = u32(float(target->width) * slice.viewport[2]);
        const u32 ht = u32(float(target->height) * slice.viewport[3]);
        if (!snap_to_texels(fit.pose, fit.radius, wt, ht))
            report_missing(MISSING_TARGET, slice.output,
                           temp_printf("cascade slice on %s covers no texel; it is not snapped",
                                       IdString32(slice.output).to_string()));
        const Vector3 p = row(fit.pose, 3);
        float far_range;
        // The first slice to get this far sets the shared far plane, just beyond its own sphere.
        // That is normally the last in the list; if that one was skipped, the next one before it
        // takes the role.
        if (!have_last) {
            far_range = length(add(p, scaled(fit.centre, -1.0f))) + fit.radius;
            last_far = far_range;
            last_position = p;
            have_last = true;
        } else {
            // Puts this far plane on the same world plane as the first one's: if p lies 100 units
            // farther along d than last_position and last_far is 600, the range is 500.
            far_range = dot(add(last_position, scaled(p, -1.0f)), d) + last_far;
        }
        CameraProjection projection = {};
        projection.near_range = 0.1f;
        projection.far_range = far_range;
        projection.left = -fit.radius;
        projection.right = fit.radius;
        projection.bottom = -fit.radius;
        projection.top = fit.radius;
        projection.projection_type = CameraProjection::ORTHOGRAPHIC;
        RenderCamera *camera = frame.make_camera(i, projection, fit.pose);
        // publish_slice reads the camera's view and projection matrices, so they have to be
        // brought up to date first.
        RenderCamera::update_frustum(*camera, 1.0f, 1.0f, 1.0f);
        frame.target[i] = target;
        publish_slice(
            slice, *camera,
            shadow_space_transform(slice.viewport, padding, float(target->width), float(target->height)),
            context);
    }
    // Runs once after the loop because dropping casters that a finer slice holds whole needs the
    // cameras of all slices.
    cull_and_record_cascades(*this, frame, base_key, order_counter, *view, context);
}

} // namespace resource_generator

} // namespace tarrowen
