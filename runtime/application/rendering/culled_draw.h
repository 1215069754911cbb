#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

struct ResourceStreamingManager;

class JobManager;
class ParticleSystem;
class RenderCamera;
class RenderDevice;
class RenderLODObject;
class RenderResourceContext;
class RenderResourceSet;
class ShaderData;
struct CullingList;
struct CullableRecord;
struct RenderContext;
struct RenderLayerSlot;
struct render_settings;

// One object to draw in a view: its slot in the render world and its render class.
struct DrawItem {
    u32 slot;
    u32 klass;
};

// How a view's draw list is split over the job threads: about sixteen chunks per thread, so that a
// thread that finishes early takes more.
struct DrawChunking {
    u32 chunk; // items per job, at least 1
    u32 jobs;  // 0 for an empty list
    static DrawChunking of(u32 items, u32 threads);
};

// What the draws of one view share: the camera, the twins by slot, and how each job's contexts are
// set up. The per-object draw is `draw_item`, called for every item of a job's chunk.
struct CulledDraw {
    using DrawItemFunction = void (*)(const CulledDraw &view, const DrawItem &item, RenderContext &context,
                                      RenderResourceContext &resources, Array<u32> &scratch);

    JobManager *job_manager;
    RenderDevice *device;
    const RenderCamera *camera;
    Matrix4x4 view_projection;
    void *const *objects; // the render world's twins by slot
    const RenderResourceSet *resource_map;
    const ShaderData *shader_data;
    i32 pass_context_index; // the index of "default" among the shader pass contexts
    const RenderLayerSlot *layer;
    float lod_multiplier;
    DrawItemFunction draw_item;
    void *user; // for draw_item
    // The particle world's systems, which its culling entries name by index; null without one.
    ParticleSystem *const *particle_systems;
    // Where the view keeps its contexts; the per-job ones are appended.
    Array<RenderContext *> *render_contexts;
    Array<RenderResourceContext *> *resource_contexts;
};

namespace culled_draw {

// "lod_object_multiplier", scaling every LOD object's measured screen height; 1 when it is absent or
// not a number.
float lod_multiplier(const render_settings &settings);

// The draw list of a view: the visible entries of the culled lists, in order, then every unculled
// record.
void build_draw_list(Array<DrawItem> &out, const CullingList *const *lists, u32 list_count,
                     const CullableRecord *unculled, u32 unculled_count);

// Splits the items into jobs, each drawing its chunk into a render context and a resource context
// of its own, appended to the view's lists; runs `meanwhile` on the calling thread while the jobs
// run, then waits for them. An empty list allocates no context and starts no job.
void draw(const CulledDraw &view, const DrawItem *items, u32 count, void (*meanwhile)(void *) = nullptr,
          void *meanwhile_user = nullptr);

// The slots of the meshes an LOD object draws in the view: those of its chosen steps that are
// visible in the default context, in step order.
void lod_meshes(const CulledDraw &view, const RenderLODObject &lod, Array<u32> &out);

// The streamable textures of each visible mesh (or LOD step's meshes) of the list go to the streaming
// policy with the entry's screen rectangle.
void request_textures(const CulledDraw &view, const CullingList &list, ResourceStreamingManager &streaming);

// The per-object draw of meshes, LOD objects, terrains, lines and callback objects.
void draw_object(const CulledDraw &view, const DrawItem &item, RenderContext &context,
                 RenderResourceContext &resources, Array<u32> &scratch);

} // namespace culled_draw

} // namespace tarrowen
