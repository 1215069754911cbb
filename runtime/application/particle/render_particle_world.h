#pragma once

#include "application/particle/particle_visualizer.h"
#include "engine/renderer/render_object.h"
#include "engine/scene/cullable_objects.h"
#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/thread/job_kernel.h"
#include "foundation/thread/mutex.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class JobManager;
class ParticleRaycastCache;
class ParticleSystem;
class RenderCamera;
class RenderDevice;
class RenderLight;
class RenderMaterial;
class RenderResourceContext;
class RenderSceneGraph;
class RenderWorldServices;
class ShaderManager;
struct ParticleWorldExchange;

// An effect's render-side materials, sorted by render name for the visualizers' binary search.
struct ParticleMaterialTable {
    struct Entry {
        u32 name;
        RenderMaterial *material;
    };
    explicit ParticleMaterialTable(Allocator &a) : entries(a) {}
    Array<Entry> entries;
};

// A mesh prepared for mesh visualizers, found by unit name, mesh name and key word.
struct ParticleMeshTableEntry {
    explicit ParticleMeshTableEntry(Allocator &a) : materials(a) {}
    u64 unit;
    u32 mesh;
    u32 unused;
    u64 key;
    const void *mesh_data;
    Array<RenderMaterial *> materials; // in slot order
    Matrix4x4 node_local;              // the mesh node's own transform N
};

// An effect following a unit's scene-graph node.
struct ParticleLink {
    u32 id;
    u64 unit;
    const void *mesh;
    u32 node;
    u32 scene_graph_id;
    RenderSceneGraph *scene_graph;
    Matrix4x4 local;
    u32 policy;    // when the graph goes: 0 destroy, 1 stop, 2 unlink
    u8 *node_data; // {u32 node count, world poses}, what the spawn operators read; ours
    u32 node_data_size;
};

// The render side of one world's particle effects: it owns the running systems, applies the main
// thread's records at the frame's pending step, makes linked systems follow their node, advances
// the systems in a job kernel and fills the culling sets the views and shadow passes draw from.
class RenderParticleWorld : public RenderObject {
public:
    enum : u32 { NO_INDEX = 0xFFFFFFFF, SHADOW_BIT = 1u << 31, LIGHTS_BIT = 1u << 30 };

    // `render_allocator` is the render world's; the exchange is taken over and freed with the world.
    RenderParticleWorld(Allocator &render_allocator, ParticleWorldExchange *exchange, JobManager *jobs);
    ~RenderParticleWorld() override;

    void deallocate_resources(RenderResourceContext &context) override { release_render_resources(&context); }

    void release_render_resources(RenderResourceContext *context);
    // `objects` resolves render object ids (materials, meshes); null resolves nothing.
    void apply_record(u32 kind, const void *payload, u32 payload_size, RenderResourceContext *context,
                      RenderWorldServices *objects);
    void apply_pending(float dt, RenderResourceContext *context);
    // Marks where the requests of the world's particle update `update` end.
    void end_update(u32 update);
    void set_render_world(RenderWorldServices *world) { render_world = world; }
    void scene_graph_destroyed(const RenderSceneGraph *graph);
    void set_pending_pose(u32 id, const Matrix4x4 &pose);
    // The {node, render object id, object} block of a link record the render world resolves before
    // the record is applied; null for every other kind.
    void *record_reference(u32 kind, void *payload);
    void refresh_shaders(ShaderManager *shaders);
    void update(float dt, const RenderCamera *camera);
    bool needs_update() const { return update_pending != 0; }

    CullableObjects &instance_culling() { return instance_set; }
    CullableObjects &shadow_culling() { return shadow_set; }
    CullableObjects &light_culling() { return light_set; }
    ParticleSystem *const *instances() const { return active.data(); }
    RenderLight *const *light_records() const { return lights.data(); }

    // Value records may come from update jobs: one at a time.
    static bool is_value_kind(u32 kind);

    ChildAllocator allocator; // "render_particle_imp_world"
    Array<ParticleSystem *> active;
    HashMap<u32, ParticleSystem *> by_id;
    CullableObjects instance_set, shadow_set, light_set;
    // What the light visualizers gathered this frame; the records are theirs.
    Array<RenderLight *> lights;
    Array<ParticleSystem *> retiring;
    HashMap<u32, u8> destroy_ids, stop_ids;
    HashMap<u32, Matrix4x4> pending_poses;
    HashMap<u32, u8> recreating;
    float light_intensity;
    HashMap<u32, float> exponents, skip_times, life_times;
    JobManager *job_manager;
    JobKernel kernel;
    Array<ParticleLink> links;
    HashMap<u64, u8> gone_scene_graphs;
    struct VariableWrite {
        u32 index;
        Vector3 value;
        u32 next;
    };
    Array<VariableWrite> variable_writes;
    HashMap<u32, u32> variable_heads;
    struct FieldAnswer {
        u32 cloud, channel, n, first;
    };
    HashMap<u32, FieldAnswer> field_answers;
    Array<Vector4> field_values;
    struct RayAnswer {
        u32 cloud, particle, word;
        u8 answer[20];
    };
    HashMap<u32, RayAnswer> ray_answers;
    struct HeightAnswer {
        u32 cloud, state_offset, resolution, first;
    };
    HashMap<u32, HeightAnswer> height_answers;
    Array<float> height_values;
    void *render_world; // a RenderWorldServices, handed to the visualizers
    ParticleWorldExchange *exchange;
    HashMap<u32, ParticleMaterialTable *> materials;
    ParticleRaycastCache *ray_cast_cache;
    Array<ParticleMeshTableEntry *> mesh_table;
    u8 update_pending;
    ParticleVisualizerFactory *visualizers;
    Mutex record_lock;

private:
    void create_instance(const u8 *payload, RenderResourceContext *context);
    void reload(const u8 *payload, RenderResourceContext *context);
    void destroy_instance(ParticleSystem *system);
    void retire(u32 index, RenderResourceContext *context);
    void apply_requests(ParticleSystem &system);
    void follow_links();
    void remove_link(u32 index);
    void add_mesh(const u8 *payload, RenderWorldServices *objects, u64 size);
};

// What a system's draw needs of the camera, and one draw of a system with scratch of its own; its
// draws carry `sort_key`, and its meshes take the view's shading environment (`store`) as a unit's
// meshes do.
ParticleCameraView particle_camera_view(const RenderCamera &camera);
void draw_particle_system(ParticleSystem &system, void *render_context, const RenderCamera &camera,
                          RenderDevice *device, bool shadow_pass, u64 sort_key,
                          const ShaderData *store = nullptr);

// The visualizer factory new render-side particle worlds take; none installed: the engine's own.
void install_particle_visualizer_factory(ParticleVisualizerFactory *factory);
ParticleVisualizerFactory &particle_visualizer_factory();

// The simulation slot "particles_simulation_lod" asks for: 0 unless it is a float whose integer
// part is not 0.
u32 particle_simulation_slot();

} // namespace tarrowen
