#pragma once

#include "application/rendering/resource_generator/shadow_mapping/cascaded_shadow_mapping.h"
#include "engine/scene/render_camera.h"

namespace tarrowen {

struct RenderTargetDescription;

namespace resource_generator {

// The slice cameras and targets of one render call; a slice without a camera was skipped.
struct CascadeFrame {
    CascadeFrame(Allocator &a, u32 slice_count);
    ~CascadeFrame();
    CascadeFrame(const CascadeFrame &) = delete;
    CascadeFrame &operator=(const CascadeFrame &) = delete;

    RenderCamera *make_camera(u32 slice, const CameraProjection &projection, const Matrix4x4 &pose);

    Allocator *allocator;
    u32 count;
    RenderCamera *camera[MAX_CASCADE_SLICES];
    const RenderTargetDescription *target[MAX_CASCADE_SLICES];
};

// Culls the casters of every fitted slice, drops those a finer slice holds whole, and records each
// slice: its set-up context, its caster jobs and the range that restores the view's viewport. The
// order counter rises by the slice count.
void cull_and_record_cascades(CascadedShadowMapping &modifier, CascadeFrame &frame, u64 base_key,
                              u32 *order_counter, const RenderCamera &lod_camera, GeneratorContext &context);

} // namespace resource_generator

} // namespace tarrowen
