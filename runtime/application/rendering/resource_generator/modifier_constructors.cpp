/*
 * Builds four kinds of modifier in allocator memory, addresses the records of the shadow slice
 * table and turns a light's volume into a screen rectangle. The slice functions all go through
 * slice_record, which maps a light and a slice to a byte position. light_screen_rect clamps what
 * project_light_volume returns and rescales it from device coordinates to the unit square.
 */
#include "application/rendering/resource_generator/modifier_constructors.h"

#include "application/rendering/resource_generator/branch_modifiers.h"
#include "application/rendering/resource_generator/deferred_shading.h"
#include "application/rendering/resource_generator/generate_mips.h"
#include "application/rendering/resource_generator/mesh_renderer.h"
#include "application/rendering/view_lights.h"
#include "engine/scene/light.h"

#include <cmath>

namespace tarrowen {

namespace resource_generator {

namespace {

// The first allocator supplies the memory; the rest goes to the constructor, which is why callers
// pass `a` twice. Without memory no constructor runs.
template <typename T, typename... Args> T *construct(Allocator &a, Args &&...args) {
    void *p = a.allocate(sizeof(T), alignof(T)).pointer;
    return p ? new (p) T(static_cast<Args &&>(args)...) : nullptr;
}

// fmaxf returns the other operand for a NaN, so a NaN comes out as -1.
float clamp_unit(float v) {
    return fminf(fmaxf(v, -1.0f), 1.0f);
}

} // namespace

DynamicBranch *make_dynamic_branch(Allocator &a, ResourceGenerator *owner) {
    return construct<DynamicBranch>(a, a, owner);
}

MeshRenderer *make_mesh_renderer(Allocator &a) {
    return construct<MeshRenderer>(a, a);
}

GenerateMips *make_generate_mips(Allocator &a, ResourceGenerator *owner, Allocator &shader_data_allocator) {
    return construct<GenerateMips>(a, a, owner, shader_data_allocator);
}

DeferredShading *make_deferred_shading(Allocator &a) {
    return construct<DeferredShading>(a, a);
}

// The light must not come before first_light, or the unsigned difference wraps. With first_light 3
// and first_record[2] = 4, slice 1 of light 5 is record 5, at byte 660. Neither index is checked
// here, and the pointer holds until the records are reallocated.
u8 *slice_record(ShadowSliceTable &t, u32 light_index, u32 slice) {
    const u32 first = t.first_record[light_index - t.first_light];
    return t.records.data() + u64(first + slice) * ShadowSliceTable::RECORD_SIZE;
}

u8 *slice_second_matrix(ShadowSliceTable &t, u32 light_index, u32 slice) {
    return slice_record(t, light_index, slice) + ShadowSliceTable::SECOND_MATRIX;
}

u32 slice_value(ShadowSliceTable &t, u32 light_index, u32 slice) {
    u32 v;
    // Copied as bytes, because the table is a byte array and not an array of u32.
    memcpy(&v, record_value(slice_record(t, light_index, slice)), 4);
    return v;
}

u8 *record_value(u8 *record) {
    return record + ShadowSliceTable::VALUE;
}

LightRect &light_screen_rect(LightRect &out, const RenderLight &light, const RenderCamera &camera,
                             const GeneratorContext &) {
    float e[4];
    project_light_volume(e, light.state, light.world_pose, camera);
    // Bounds of -0.5 to 2 in x clamp to -0.5 and 1, which gives x = 0.25 and width = 0.75.
    // Clamping has to come before the subtraction, or the width would count the part off screen.
    const float x0 = clamp_unit(e[0]), x1 = clamp_unit(e[1]), y0 = clamp_unit(e[2]), y1 = clamp_unit(e[3]);
    out = {(x0 + 1.0f) * 0.5f, (y0 + 1.0f) * 0.5f, (x1 - x0) * 0.5f, (y1 - y0) * 0.5f};
    return out;
}

} // namespace resource_generator

void project_light_volume(float out[4], const LightState &light, const Matrix4x4 &pose,
                          const RenderCamera &camera) {
    // Light types past BOX have no volume to project; minimum above maximum marks the empty
    // result.
    if (light.type > LightState::BOX) {
        const float empty[4] = {1.0f, -1.0f, 1.0f, -1.0f};
        memcpy(out, empty, sizeof empty);
        return;
    }
    const LightScreenBounds b = view_lights::screen_bounds(light, pose, camera);
    out[0] = b.x_min;
    out[1] = b.x_max;
    out[2] = b.y_min;
    out[3] = b.y_max;
}

} // namespace tarrowen
