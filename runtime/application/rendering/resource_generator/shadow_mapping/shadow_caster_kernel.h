#pragma once

#include "foundation/collection/array.h"
#include "foundation/thread/job_kernel.h"
#include "foundation/types.h"

namespace tarrowen {

class CullableObjects;
struct CullableRecord;
struct CullingList;
class JobManager;
class RenderCamera;
class RenderDevice;
class RenderLODObject;
class RenderResourceContext;
class RenderResourceSet;
class RenderWorld;
class ShaderData;
struct RenderContext;
struct RenderLayerSlot;

namespace resource_generator {

struct GeneratorContext;

// What every job of one caster list shares.
struct ShadowCasterRenderParams {
    const RenderCamera *lod_camera;    // chooses LOD steps, so shadows match the screen
    const RenderCamera *shadow_camera; // the casters are drawn with it
    const void *context_word;          // handed to callback objects and GUIs; null from our launchers
    RenderWorld *render_world;
    RenderDevice *device;
    const RenderResourceSet *resource_set;
    u64 sort_key;
    float lod_multiplier;
    JobManager *job_manager;
    float width, height, min_width, min_height;
    // Ours beyond the shared record: how the job contexts are set up, and the shading environment.
    i32 pass_context_index;       // "shadow_caster" among the shader contexts
    const RenderLayerSlot *layer; // the layer configuration the contexts record for
    const ShaderData *shader_data;
};

// A launcher's params for one caster list: the frame's world, device, resources, jobs, layer and
// shading environment from the generator's context, the rest as given.
ShadowCasterRenderParams shadow_caster_params(const GeneratorContext &context, const RenderCamera *lod_camera,
                                              const RenderCamera *shadow_camera, u64 sort_key,
                                              float lod_multiplier, float width, float height, float min_size,
                                              i32 pass);
// Appends the handle and render class of every caster the culled list kept ...
void collect_shadow_casters(const CullingList &list, Array<u32> &slots, Array<u32> &classes);
// ... and of every caster drawn without culling.
void collect_shadow_casters(const Array<CullableRecord> &casters, Array<u32> &slots, Array<u32> &classes);

// Runs "render_kernel" (or "render_shadow_atlas") over the items in jobs of at most 128, each into
// a render context and resource context of its own, which fill the two (empty) arrays. They, the
// items and the params must stay put until the returned batch is waited for.
// Which draw the jobs run per item: draw_shadow_caster or draw_cached_shadow_caster.
enum ShadowCasterKernel : u32 { FULL_CASTER_KERNEL = 0, CACHED_CASTER_KERNEL = 1 };
u32 start_shadow_caster_jobs(const char *name, const ShadowCasterRenderParams &params, const u32 *slots,
                             const u32 *classes, u32 count, Array<RenderContext *> &contexts,
                             Array<RenderResourceContext *> &resource_contexts,
                             ShadowCasterKernel which = FULL_CASTER_KERNEL);
// Waits for the batch, hands the resource contexts to the device and gives them back, and appends
// the job contexts to `out` in job order.
void finish_shadow_caster_jobs(RenderDevice &device, u32 batch, JobManager &jobs,
                               Array<RenderContext *> &contexts,
                               Array<RenderResourceContext *> &resource_contexts,
                               Array<RenderContext *> &out);

// Items per caster job.
inline constexpr u32 SHADOW_CASTERS_PER_JOB = 128;

// The per-item draw of the kernel (exposed for the static map's reduced kernel and for tests).
void draw_shadow_caster(const ShadowCasterRenderParams &params, u32 slot, u32 klass, RenderContext &context,
                        RenderResourceContext *resources, Array<u32> &scratch);
// The step meshes an LOD object casts with: those of the steps the LOD camera chooses, visible to the
// shadow-caster context in both masks.
void shadow_lod_meshes(const ShadowCasterRenderParams &params, const RenderLODObject &lod, Array<u32> &out);
// The static map's: every step's meshes whose first mask holds the default or shadow-caster context.
void static_lod_meshes(const ShadowCasterRenderParams &params, const RenderLODObject &lod, Array<u32> &out);

// The cached atlas modifier's draw, for both its atlases: meshes, LOD steps, terrains and callback
// objects as the full draw has them; particle systems are skipped with a warning, the rest skipped.
void draw_cached_shadow_caster(const ShadowCasterRenderParams &params, u32 slot, u32 klass,
                               RenderContext &context, RenderResourceContext *resources, Array<u32> &scratch);

// The static map's reduced draw: meshes (and every step mesh of an LOD object) visible in the
// default or shadow-caster context, and terrains; nothing else.
void draw_static_shadow_caster(const ShadowCasterRenderParams &params, u32 slot, u32 klass,
                               RenderContext &context, Array<u32> &scratch);

} // namespace resource_generator

} // namespace tarrowen
