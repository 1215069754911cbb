#pragma once

#include "application/particle/particle_world.h"
#include "engine/renderer/render_object.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class Material;
class RenderWorldProxy;
struct ParticleWorldExchange;
struct UnitMeshResource;

// An effect's materials, sorted by `lookup_name`.
struct ParticleMaterial {
    u32 lookup_name;    // what scripts name it by
    u32 render_name;    // what the render side's visualizers name it by
    Material *material; // registered with the render world
};
using ParticleMaterialSet = Array<ParticleMaterial>;

// A prepared mesh of mesh visualizers, shared by every effect that names the same unit, mesh and key;
// rebuilt once "unit" or "material" resources changed since it was built.
struct ParticleMeshEntry {
    explicit ParticleMeshEntry(Allocator &a) : materials(a) {}
    u32 unit_unloads;
    u32 material_unloads;
    u64 unit;
    u32 mesh;
    u64 key;
    const UnitMeshResource *mesh_data;
    Array<Material *> materials; // one per material slot of the mesh
};

// What the main thread keeps of a living effect.
struct ParticleEffectEntry {
    ParticleMaterialSet *materials; // null once released
    u64 name;
    float life_time;
    const void *resource; // locked while set
    u64 link;             // address of the scene graph it is linked to, 0 for none
    u32 link_policy;
    ParticleId next_linked; // NO_LINK ends the list
};

// A billboard or ribbon that draws with a material resource of its own.
struct ParticleVisualizerInfo {
    u32 cloud_name;
    u32 material_name;
    u64 material_resource;
};

namespace particle_world_internal {

class ParticleWorldImplementation : public ParticleWorld {
public:
    enum : u32 { NO_LINK = 0xFFFFFFFF };

    ParticleWorldImplementation(Allocator &backing, ResourceManager *resources, JobManager *jobs,
                                RenderWorldProxy *proxy);
    ~ParticleWorldImplementation() override;

    ParticleId create_particles(u64 name, const Matrix4x4 &pose) override;
    void reload_particles(u64 name, u64 old_resource, u64 value) override;
    void destroy_particles(ParticleId id) override;
    void stop_spawning_particles(ParticleId id) override;
    bool are_particles_endless(ParticleId id) override;
    bool are_particles_playing(ParticleId id) override;
    void move_particles(ParticleId id, const Matrix4x4 &pose) override;
    void link_particles(ParticleId id, Unit *unit, const ParticleNode &node, const Matrix4x4 &local_pose,
                        u32 policy) override;
    void particles_resource_name(u64 &out, ParticleId id) override;
    void unlink_scene_graph(const SceneGraph *scene_graph) override;
    u32 find_particles_variable(u64 effect, u32 variable) override;
    void set_particles_variable(ParticleId id, u32 variable, const Vector3 &value) override;
    void set_particles_life_time(ParticleId id, float seconds) override;
    bool has_particles_material(ParticleId id, u32 material) override;
    void set_particles_material_scalar(ParticleId id, u32 material, u32 variable, float value) override;
    void set_particles_material_vector2(ParticleId id, u32 material, u32 variable,
                                        const Vector2 &value) override;
    void set_particles_material_vector3(ParticleId id, u32 material, u32 variable,
                                        const Vector3 &value) override;
    void set_particles_material_vector4(ParticleId id, u32 material, u32 variable,
                                        const Vector4 &value) override;
    void set_particles_material_matrix4x4(ParticleId id, u32 material, u32 variable,
                                          const Matrix4x4 &value) override;
    void set_particles_material_color(ParticleId id, u32 material, u32 variable,
                                      const Vector4 &color) override;
    void update(Array<u8> &requests, Array<u32> &request_offsets, u32 through_update) override;
    void skip_particles_time(ParticleId id, float seconds) override;
    void set_particles_light_intensity(float intensity) override;
    void set_particles_light_intensity_exponent(ParticleId id, float exponent) override;
    void answer_ray_cast(const ParticleRequestHeader &request, const ParticleRayHit &answer) override;
    void answer_vector_field(const ParticleRequestHeader &request, const Vector4 *values) override;
    void answer_heightfield(const ParticleRequestHeader &request, const float *heights) override;

    // Registers with the proxy; with rendering on the render-side twin takes the exchange over.
    void register_with(RenderWorldProxy &proxy);

    // Materials and meshes (particle_world_materials.cpp).
    ParticleMaterialSet *build_material_set(ParticleId id, const void *resource, u64 name);
    void destroy_material_set(ParticleMaterialSet *set);
    void prepare_visualizers(const void *resource);
    void visualizer_info(const void *resource, Array<ParticleVisualizerInfo> &out);
    void prepare_mesh(const u8 *record);
    void destroy_mesh_entry(ParticleMeshEntry *entry);

    // A zeroed record of the kind with its class and object words, in the kind's stream; null
    // while the world is not registered with a buffer.
    u8 *write_record(u32 kind, u32 payload_size);

    RenderObjectReference reference;
    ChildAllocator allocator; // "particle_world"
    ResourceManager *resource_manager;
    JobManager *job_manager;
    RenderWorldProxy *render_world;
    u32 last_id;
    ParticleWorldExchange *exchange;
    u8 exchange_taken; // the render side owns the exchange and frees it
    HashMap<u32, ParticleEffectEntry> effects;
    HashMap<u64, u32> links;
    Array<ParticleMeshEntry *> meshes;

private:
    void create_effect(u64 name, const Matrix4x4 &pose, ParticleId id);
    void release_entry(ParticleId id, ParticleEffectEntry &e);
    void unlist(ParticleId id, ParticleEffectEntry &e);
    ParticleEffectEntry *entry(ParticleId id);
    Material *find_material(ParticleId id, u32 material);
    void write_id_value(u32 kind, ParticleId id, float value);
};

} // namespace particle_world_internal

} // namespace tarrowen
