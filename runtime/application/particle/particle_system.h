#pragma once

#include "application/particle/particle_effect.h"
#include "application/particle/particle_visualizer.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class RenderMeshObject;
namespace os {
struct CriticalSection;
}

// One simulated cloud: an 80-byte header, then the channel arrays (particle_size x capacity bytes)
// and the operator state area, in one zeroed, 16-byte aligned block.
struct ParticleCloud {
    const ParticleCloudRecord *record;
    u32 record_index;
    u32 count;
    u32 visible_count; // what the visualizers draw; count after each simulation
    u32 data_offset;   // always 80
    u32 state_offset;  // 80 + particle_size x capacity
    alignas(16) Vector4 bounds_min;
    Vector4 bounds_max;
    u32 spawn_counter;

    u8 *data() { return reinterpret_cast<u8 *>(this) + data_offset; }
    u8 *state() { return reinterpret_cast<u8 *>(this) + state_offset; }
};
static_assert(sizeof(ParticleCloud) == 80);

// Events the simulate operators append, each a u32 kind and its payload.
namespace particle_event {
enum : u32 {
    NONE = 0,
    SPAWN = 1,            // u32 record index, position, velocity, u32 count
    HEIGHTFIELD_FILL = 2, // 28 bytes for the world, see HeightfieldRequest
    POINT_PAIRS = 3,      // u32 n, then 2n 12-byte items
    RAY_CAST = 4,         // u32 record index, u32 particle index, position, velocity
    VECTOR_FIELD = 5,     // 40 bytes, the last a u32 n, then n 16-byte points
};
// World request types, as the world reads them from its request stream.
enum : u32 {
    REQUEST_HEIGHTFIELD_FILL = 0x6B47E191u,
    REQUEST_POINT_PAIRS = 0x15BFF7EFu,
    REQUEST_RAY_CAST = 0x34A54731u,
    REQUEST_VECTOR_FIELD = 0xDA17DF7Du,
};
enum : u32 { BUFFER_RESERVE = 16384 };
} // namespace particle_event

// One running instance of a particle effect. The particle world makes it on the render side,
// advances it in its job, draws it per camera and destroys it; the effect resource is read in place
// for the instance's whole life.
class alignas(16) ParticleSystem {
public:
    ParticleSystem(Allocator &allocator, const void *effect, const Matrix4x4 &pose, u32 id,
                   RenderResourceContext *resource_context, const ParticleMaterialTable *materials,
                   void *render_owner, Array<u8> *world_events, Array<u32> *world_event_offsets,
                   os::CriticalSection *world_event_lock, void *mesh_table, void *world_data,
                   u64 context_value, ParticleVisualizerFactory &visualizers);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem &) = delete;
    ParticleSystem &operator=(const ParticleSystem &) = delete;

    // Advances by dt seconds; `slot` picks the operator variant (1: the reduced update), `min_time`
    // is the age before which the instance keeps being simulated while culled.
    void update(float dt, u32 slot, float min_time);
    // Fast-forwards by t seconds in fixed steps; a negative t does nothing.
    void skip_time(float t);
    // Replaces the pose, orthonormalised.
    void set_pose(const Matrix4x4 &pose);
    // The world's answer to a ray cast of a particle: a 20-byte record of a u32 hit word, the plane
    // normal and the plane offset.
    void set_ray_cast_answer(u32 record_index, u32 particle_index, const void *answer);
    // The world's heights for the grid that heightfield_collision keeps at `state_offset` of the
    // cloud's state: resolution² floats, row by row. Copied only while that grid is still there.
    void set_heightfield_answer(u32 record_index, u32 state_offset, u32 resolution, const float *heights);
    // The lights of the light visualizers, at the world's intensity raised to the effect's exponent.
    void gather_lights(void *lights, float intensity);
    void refresh_shaders(void *shader_manager);
    void render(void *render_context, const ParticleCameraView &camera, const void *pass_values,
                bool shadow_pass, void *scratch);
    void release_render_resources(RenderResourceContext &resource_context);

    Allocator *allocator;
    const ParticleEffectHeader *effect;
    Matrix4x4 pose;
    Vector3 velocity;
    u32 id;
    Array<ParticleCloud *> clouds;
    Array<u32> cloud_of_record; // index in `clouds`, or NO_CLOUD for a record without capacity
    Array<ParticleVisualizer *> billboards;
    Array<ParticleVisualizer *> ribbons;
    Array<ParticleVisualizer *> lights;
    Array<ParticleVisualizer *> meshes;
    float time;
    u32 seed;
    u32 particle_count;
    u8 spawning;
    const ParticleMaterialTable *materials;
    Array<u8> *world_events;
    Array<u32> *world_event_offsets;
    os::CriticalSection *world_event_lock;
    Array<Vector3> variables;
    u64 link_id;
    const RenderMeshObject *linked_mesh; // the render thread's twin of the linked emitter mesh
    const void *linked_scene_graph;
    alignas(16) Vector4 bounds_min;
    Vector4 bounds_max;
    void *world_data;
    float light_intensity_exponent;
    float capacity_multiplier;
    float duration;
    u8 always_simulate;
    float cull_min_age;
    float update_cull_distance;
    float render_cull_distance;
    u64 context_value;

    enum : u32 { NO_CLOUD = 0xFFFFFFFFu };

private:
    void simulate(ParticleCloud &cloud, float dt, u32 slot, float normalized_time, Array<u8> &events,
                  Array<u32> &spawn_room);
    void spawn(const u8 *event);
    void handle_events(const Array<u8> &events);
    void request(u32 type, const void *head, u32 head_size, const void *tail, u32 tail_size);
    Matrix4x4 cloud_pose(const ParticleCloud &cloud) const;
};
static_assert(sizeof(ParticleSystem) == 416);

} // namespace tarrowen
