#pragma once

#include "application/rendering/view_lights.h"
#include "engine/renderer/render_object.h"
#include "engine/renderer/render_world_services.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/cullable_objects.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/thread/job_kernel.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

class CullableTwin;
class RenderParticleWorld;
class RenderCallbackObject;
class RenderShadingEnvironment;
class ShaderData;
class JobManager;
class RenderDevice;
class RenderResourceContext;
class RenderSceneGraph;
class RenderWorldProxy;
struct RenderWorldDebugLines;
class ShaderManager;
class UmbraCuller;
struct CommandRecord;
struct CommandStream;
struct CullingSettings;
struct ViewRequest;

// The render thread's copy of one world: the twins of its render objects by slot, the culling sets
// views find visible objects through, and the pool of state-reflection buffers its proxy fills.
// Once a frame the render thread applies a filled buffer: creations, then the update streams as
// parallel jobs, then destructions.
class RenderWorld : public RenderObject, public RenderWorldServices {
public:
    enum : u32 { FREE_SLOT = 0xFFFF, NO_SLOT = 0xFFFFFFFF, CREATE = 0, DESTROY = 1 };

    // Without occlusion settings (or without their tome) the world has no occlusion culler.
    RenderWorld(Allocator &backing, ShaderManager *shader_manager, JobManager *job_manager,
                const CullingSettings *occlusion);
    ~RenderWorld() override;

    StateReflectionBuffer *acquire_buffer(u32 frame);
    void release_buffer(StateReflectionBuffer *buffer);
    using RenderObject::apply; // the world itself takes no state records
    // contexts[0] takes the creations and the destructions, contexts[1] is handed to update jobs.
    void apply(StateReflectionBuffer &buffer, RenderResourceContext *const contexts[2], RenderDevice *device);
    void apply_stream(CommandStream &stream, RenderResourceContext *context, RenderResourceContext *second,
                      Array<u32> &changed_slots);
    void init_render_thread(RenderResourceContext *context);
    void shutdown_render_thread(RenderResourceContext *context);
    // The per-frame reset of every GUI twin; runs before the frame's records are applied.
    void update_guis(RenderResourceContext *context);
    void store_previous_poses();
    void reload_shaders(ShaderManager *shader_manager);
    // The frame's particle step: a world no view rendered still advances its always-running
    // effects, then the records applied this frame reach the effects.
    void update_particles(RenderResourceContext *context, u32 update);

    void *object_by_id(u32 id) const;
    // The scene graph twin of the id; null when the id names none or another kind of twin.
    RenderSceneGraph *scene_graph_by_id(u32 id) const;
    u32 slot_by_id_of(u32 id) const;
    Matrix4x4 node_pose(u32 slot) const;
    // The shading environment twin of the id; null when the id names none.
    RenderShadingEnvironment *shading_environment_by_id(u32 id) const;

    // RenderWorldServices, for the twins.
    Allocator &render_allocator() override { return allocator; }
    ShaderManager *shader_manager() override { return shaders; }
    void *find_object(u32 id) override { return object_by_id(id); }
    u32 slot_of(u32 id) override { return slot_by_id_of(id); }
    RenderSceneGraph *scene_graph(u32 id) override { return scene_graph_by_id(id); }
    u32 light_occlusion_id(u32 light_name) override { return 0; }
    void set_light_bounds(u32 light_index, const Vector4 &min, const Vector4 &max) override;
    void mark_light(u32 light_index, u32 mark) override;

    ChildAllocator allocator; // "RenderWorld": every twin
    float frame_delta_time;
    double frame_time;
    u32 render_frame;
    RenderWorldProxy *proxy;
    JobManager *job_manager;
    ShaderManager *shaders;
    Array<void *> objects;
    Array<u32> classes; // FREE_SLOT marks a free slot
    Array<u32> free_slots;
    Array<u32> slot_by_id;
    Array<u32> changed_scene_graphs;
    CullableObjects default_set;
    CullableObjects shadow_casters;
    CullableObjects static_shadow_casters;
    CullableObjects dynamic_shadow_casters;
    CullableObjects occluders;
    Array<CullableRecord> unculled;
    Array<CullableRecord> unculled_shadow_casters;
    Array<RenderCallbackObject *> callback_objects; // those with a view callback, in creation order
    // The view's shader data when a request brings world-wide data of its own.
    ShaderData *world_shader_data;
    CullableObjects lights;
    ChildAllocator buffer_allocator; // "state_reflection"
    Array<StateReflectionBuffer *> all_buffers;
    Array<StateReflectionBuffer *> free_buffers;
    Mutex buffer_lock;
    JobKernel render_job;
    JobKernel update_state_job;
    UmbraCuller *culler;
    // Made by init_render_thread; null before.
    RenderWorldDebugLines *debug_lines = nullptr;
    const void *occlusion_data;
    // Per slot of a cullable twin: which culling sets hold an entry of it.
    Array<u8> cull_entries;
    char name[64];
    // The world's particle effects; null until its particle world registers.
    RenderParticleWorld *particle_world = nullptr;

    // Renders one view of the world (render_world_view.cpp): culls it with the camera, chooses its
    // lights, runs the viewport template's generators and draws the visible objects in jobs.
    void render_view(const ViewRequest &request);
    // The lights of the last view rendered and their shadow fades.
    ViewLights view_lights{allocator};
    // Fills `view_lights` from the view's light queries (the world's lights, then the particle
    // world's): which are visible, in order, and which of them cast shadows.
    void select_view_lights(const RenderCamera &camera, UmbraCuller *culler, const CullingList queries[2],
                            const ShadowCastingSettings &shadows);

private:
    struct UpdateItem {
        RenderWorld *world;
        CommandStream *stream;
        RenderResourceContext *second;
        Array<u32> *changed_slots;
    };
    static void update_state_kernel(JobKernel *job);

    void create(const void *payload, RenderResourceContext *context);
    void destroy(u32 id, RenderResourceContext *context);
    void apply_particle_record(RenderParticleWorld &particles, const CommandRecord &record,
                               RenderResourceContext *context);
    void apply_record(u32 slot, u32 kind, const void *payload, RenderResourceContext *context,
                      Array<u32> &changed_slots);
    // What the culling sets need of a mesh, LOD or terrain twin.
    struct CullView {
        u32 klass, flags, scene_graph_id, node;
        Matrix4x4 own; // the pose without a node
        Vector4 min, max;
    };
    CullView view_of(u32 slot) const;
    void apply_cullable(u32 slot, u32 kind, const void *payload);
    CullableRecord cull_record(const CullView &twin, u32 slot, u32 occlusion_index) const;
    // Sets or clears flag bits of the twin's entries in those of `sets` (SetBit) that hold one.
    void set_entry_flags(u32 slot, u32 sets, u32 bits, bool on);
    CullableObjects &set_of(u32 bit);
    // Adds or removes the twin's entries of the sets in `sets` (SetBit) so that exactly those in `on` hold
    // one.
    void enable_entries(const CullView &twin, u32 slot, u32 sets, u32 on);
    void free_twin(u32 klass, void *twin);
    void create_callback_object(RenderCallbackObject &object, u32 slot, RenderResourceContext *context);
    void destroy_callback_object(RenderCallbackObject &object, u32 slot, RenderResourceContext *context);
    // Its release-resources, then its destroy: the end of a callback object's user data.
    void release_callback_object(RenderCallbackObject &object, RenderResourceContext *context);
};

} // namespace tarrowen
