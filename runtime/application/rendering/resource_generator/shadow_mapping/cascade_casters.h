#pragma once

#include "application/rendering/resource_generator/shadow_mapping/cascaded_shadow_mapping.h"
#include "engine/scene/render_camera.h"

namespace tarrowen {

class CullableObjects;
class ThreadPool;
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

// What the caster culling of one render call works on. Each slice has three lists: the shadow-caster
// set, the particle casters and one without a source; only the first is subject to the coverage
// exclusion.
enum : u32 { CASCADE_LISTS = 3 };
struct CascadeCulling {
    CullableObjects *sets[2];
    u32 additional;    // the render world's additional casters, never culled
    const u32 *assist; // the occlusion data's shadow-caster indices, or null
    u32 assist_count;
    const RenderCamera *const *cameras; // per slice; null skips the slice
    const float (*min_size)[2];         // per slice: the smallest projected width and height kept
    u32 slice_count;
    u32 object_count; // render objects: the coverage mask's size
};
// Lays the lists out in `storage` (CASCADE_LISTS per slice into `lists`), culls them by sphere and
// box, and drops from each slice's first list what a finer slice holds whole.
void cull_cascade_casters(const CascadeCulling &in, Array<u8> &storage, CullingList *lists,
                          Allocator &allocator, ThreadPool &pool);

// Culls the casters of every fitted slice, drops those a finer slice holds whole, and records each
// slice: its set-up context, its caster jobs and the range that restores the view's viewport. The
// order counter rises by the slice count.
void cull_and_record_cascades(CascadedShadowMapping &modifier, CascadeFrame &frame, u64 base_key,
                              u32 *order_counter, const RenderCamera &lod_camera, GeneratorContext &context);

} // namespace resource_generator

} // namespace tarrowen
