#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class JobManager;
class RenderWorldProxy;
class ResourceManager;
class SceneGraph;
class Unit;

// An effect's id in one particle world: from 1 up, never reused.
using ParticleId = u32;

// The node of a unit's scene graph an effect is linked to.
struct ParticleNode {
    SceneGraph *scene_graph;
    u32 node;
};

// The header of a world request as it is copied out of the exchange: the payload follows.
struct ParticleRequestHeader {
    u32 payload_size;
    u32 type;
};

// The answer to a particle's ray: the surface normal and the plane offset dot(normal, hit).
struct ParticleRayHit {
    u32 hit;
    Vector3 normal;
    float plane_offset;
};
static_assert(sizeof(ParticleRayHit) == 20);

// The main-thread side of a world's particle effects. It simulates and draws nothing: it keeps the
// living effects by id and sends every change to the render side as state records.
class ParticleWorld {
public:
    enum : u32 { LINK_DESTROY = 0, LINK_STOP = 1, LINK_UNLINK = 2, NO_VARIABLE = 0xFFFFFFFF };

    virtual ~ParticleWorld() = default;
    virtual ParticleId create_particles(u64 name, const Matrix4x4 &pose) = 0;
    virtual void reload_particles(u64 name, u64 old_resource, u64 value) = 0;
    virtual void destroy_particles(ParticleId id) = 0;
    virtual void stop_spawning_particles(ParticleId id) = 0;
    virtual bool are_particles_endless(ParticleId id) = 0;
    virtual bool are_particles_playing(ParticleId id) = 0;
    virtual void move_particles(ParticleId id, const Matrix4x4 &pose) = 0;
    virtual void link_particles(ParticleId id, Unit *unit, const ParticleNode &node,
                                const Matrix4x4 &local_pose, u32 policy) = 0;
    virtual void particles_resource_name(u64 &out, ParticleId id) = 0;
    virtual void unlink_scene_graph(const SceneGraph *scene_graph) = 0;
    virtual u32 find_particles_variable(u64 effect, u32 variable) = 0;
    virtual void set_particles_variable(ParticleId id, u32 variable, const Vector3 &value) = 0;
    virtual void set_particles_life_time(ParticleId id, float seconds) = 0;
    virtual bool has_particles_material(ParticleId id, u32 material) = 0;
    virtual void set_particles_material_scalar(ParticleId id, u32 material, u32 variable, float value) = 0;
    virtual void set_particles_material_vector2(ParticleId id, u32 material, u32 variable,
                                                const Vector2 &value) = 0;
    virtual void set_particles_material_vector3(ParticleId id, u32 material, u32 variable,
                                                const Vector3 &value) = 0;
    virtual void set_particles_material_vector4(ParticleId id, u32 material, u32 variable,
                                                const Vector4 &value) = 0;
    virtual void set_particles_material_matrix4x4(ParticleId id, u32 material, u32 variable,
                                                  const Matrix4x4 &value) = 0;
    // Colours are (r, g, b, a) in 0 to 1.
    virtual void set_particles_material_color(ParticleId id, u32 material, u32 variable,
                                              const Vector4 &color) = 0;
    // Takes the render side's world requests of its particle updates up to `through_update`
    // (replacing the arrays' contents; each effect's in the order it made them, the effects by
    // id), releases the finished effects and re-creates those the render side asked for.
    virtual void update(Array<u8> &requests, Array<u32> &request_offsets, u32 through_update) = 0;
    virtual void skip_particles_time(ParticleId id, float seconds) = 0;
    virtual void set_particles_light_intensity(float intensity) = 0;
    virtual void set_particles_light_intensity_exponent(ParticleId id, float exponent) = 0;
    // The world's answers to requests copied by `update`; the world holds its particle lock.
    virtual void answer_ray_cast(const ParticleRequestHeader &request, const ParticleRayHit &answer) = 0;
    virtual void answer_vector_field(const ParticleRequestHeader &request, const Vector4 *values) = 0;
    // The heights of a heightfield request, R x R row by row, for the render side's grid.
    virtual void answer_heightfield(const ParticleRequestHeader &request, const float *heights) = 0;
};

// The particle world of a world, registered with the world's render proxy; without one (a world
// that is not drawn) it registers nothing and keeps the exchange to itself.
ParticleWorld *make_particle_world(Allocator &a, ResourceManager *resources, JobManager *jobs,
                                   RenderWorldProxy *proxy);
// Unregisters it and frees it.
void destroy_particle_world(Allocator &a, ParticleWorld *world);

} // namespace tarrowen
