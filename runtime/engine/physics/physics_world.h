#pragma once

#include "foundation/types.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_types.h"

namespace physx {
class PxRigidActor;
}

namespace tarrowen {

class Actor;
class ActorPool;
struct ActorResource;
class ActorShapeFlags;
class Allocator;
class Mover;
class MoverPool;
class SceneGraph;
class Unit;
struct Vehicle;
struct VectorField;
struct ActorDesc;
struct JointHandle;
struct MoverDesc;
struct OverlapResult;
struct OverlapShape;
struct PhysicsQueryFilter;
struct PhysicsRay;
struct PhysicsScene;
struct PhysicsJointDesc;
struct ProximityGroup;
struct RaycastCacheSlot;
struct RaycastResult;
struct SweepDesc;
struct SweepResult;
struct UnitHitBoxSet;
struct VehicleDesc;
template <typename T> struct Array;

// Run beside a physics update (as a job) while the caller does its own work.
struct PhysicsUpdateCallback {
    void (*function)(void *data);
    void *data;
};

// The engine's interface to the physics of one game world. The order of the operations is fixed;
// `PhysxPhysicsWorld` is the one implementation.
class PhysicsWorld {
public:
    virtual ~PhysicsWorld() = default;

    // Stepping and synchronisation with the scene graph.
    virtual void update(float dt, const PhysicsUpdateCallback *callback) = 0;
    virtual void start_simulation() = 0;
    virtual void mirror_non_colliding_kinematics() = 0;
    virtual void mirror_non_colliding_kinematics_parallel() = 0;
    virtual void write_back_entity_poses() = 0;
    virtual void debug_draw() = 0;
    virtual void set_gravity(const Vector3 &gravity) = 0;
    virtual void process_queries() = 0;

    // Compiled physics scenes: `create_physics_scene` fills the scene from a unit's compiled data
    // (which must outlive it); the unit resource's name is for messages. Scene actors go before
    // their scene, which keeps their actors of the physics layer.
    virtual PhysicsScene &create_physics_scene(PhysicsScene &scene, const void *data, u32 size,
                                               IdString64 unit_resource) = 0;
    virtual void destroy_physics_scene(PhysicsScene &scene) = 0;
    // An engine actor of the scene's actor `actor_index`, at its node of the graph.
    virtual Actor *create_scene_actor(PhysicsScene &scene, u32 actor_index, SceneGraph &graph, void *owner,
                                      Unit *unit) = 0;
    virtual physx::PxRigidActor *destroy_scene_actor(Actor *actor) = 0;
    virtual void destroy_scene_actors(Actor *const *actors, u32 count) = 0;
    // The actor's stored velocities, turned by the pose's rotation.
    virtual void apply_scene_actor_velocities(const PhysicsScene &scene, u32 actor_index,
                                              const Matrix4x4 &pose, bool wake) = 0;
    virtual void break_scene_joints(const PhysicsScene &a, u32 index_a, const PhysicsScene &b,
                                    u32 index_b) = 0;
    virtual void break_joints(Actor *a, Actor *b) = 0;

    // Actors, vehicles, joints and movers.
    virtual Actor *create_actor(const ActorDesc &desc, ActorShapeFlags *shape_flags, const Matrix4x4 &pose,
                                void *owner, Unit *unit, const u32 *actor_name,
                                const IdString64 *unit_resource) = 0;
    // The unit's vehicle on its chassis actor; wheels hang on the chassis shapes whose value word
    // names their node.
    virtual Vehicle *create_vehicle(Actor *chassis, const ActorResource &chassis_desc,
                                    const VehicleDesc &desc, const Matrix4x4 &pose, const SceneGraph *graph,
                                    u32 name, IdString64 resource) = 0;
    virtual void destroy_actor(Actor *actor) = 0;
    virtual void destroy_actors(Actor *const *actors, u32 count) = 0;
    virtual void destroy_vehicle(Vehicle *vehicle) = 0;
    virtual void add_script_actor(Actor *actor) = 0;
    virtual void remove_script_actor(Actor *actor) = 0;
    virtual void set_actor_collision_filter(Actor *actor, u64 a, u64 b) = 0;
    virtual u32 static_geometry_change_count() = 0;
    virtual JointHandle *create_joint(const PhysicsJointDesc &desc, Actor *a, Actor *b) = 0;
    virtual void destroy_joint(JointHandle *joint) = 0;
    virtual Mover *create_mover(const MoverDesc &desc, const Vector3 &position, void *owner) = 0;
    virtual void destroy_mover(Mover *mover) = 0;
    // The movers that move this frame: a unit's active mover is in it.
    virtual Array<Mover *> &active_movers() = 0;
    // Hit-box sets of units, kept until unregistered.
    virtual void register_hit_box_set(UnitHitBoxSet *set) = 0;
    virtual void unregister_hit_box_set(UnitHitBoxSet *set) = 0;
    virtual void render_debug_lines(void *render_context) = 0;
    virtual void set_kinematic(Actor *actor, bool kinematic) = 0;

    // Scene queries.
    virtual bool raycast(const PhysicsRay &ray, const PhysicsQueryFilter &filter, RaycastCacheSlot *cache,
                         RaycastResult &result) = 0;
    virtual bool raycast_any(const PhysicsRay &ray, const PhysicsQueryFilter &filter, RaycastCacheSlot *cache,
                             RaycastResult &result) = 0;
    virtual bool raycast_all(const PhysicsRay &ray, const PhysicsQueryFilter &filter, RaycastCacheSlot *cache,
                             RaycastResult &result, u32 initial_capacity) = 0;
    virtual bool overlap_any(const OverlapShape &shape, const PhysicsQueryFilter &filter,
                             OverlapResult &result) = 0;
    virtual bool overlap(const OverlapShape &shape, const PhysicsQueryFilter &filter,
                         OverlapResult &result) = 0;
    // Forwards to the scene's raycast unchanged; nothing in the engine calls it.
    virtual bool scene_raycast(const Vector3 &origin, const Vector3 &direction, float distance,
                               void *hit_buffer) = 0;
    virtual bool sweep(const SweepDesc &sweep, const PhysicsQueryFilter &filter, SweepResult &result) = 0;

    // Accessors and switches.
    virtual Array<u8> &event_stream() = 0;
    virtual ActorPool &actor_pool() = 0;
    virtual MoverPool &mover_pool() = 0;
    virtual void set_debug_draw(bool enabled) = 0;
    virtual void set_debug_view(const Matrix4x4 &view) = 0;
    virtual Allocator &allocator() = 0;
    virtual void apply_wind(VectorField *field, const u64 collision_filter[2]) = 0;
    virtual void set_observer(void *observer) = 0;
    // Appends {size, type, payload} to the event stream; returns the record's offset in it.
    virtual u32 post_event(const void *payload, IdString32 event_type, u32 size) = 0;
    virtual void create_template_materials() = 0;

    // Actor proximity.
    virtual void add_actor_proximity_group(ProximityGroup *group) = 0;
    virtual void remove_actor_proximity_group(ProximityGroup *group) = 0;
    virtual void commit_actor_proximity_shape(const Vector3 &position, const Vector3 &direction, float reach,
                                              float cone_angle, bool directional) = 0;
    virtual Unit *find_best_unit_in_cone(const Vector3 &origin, const Vector3 &direction, float range_squared,
                                         float angle, float distance_weight, float angle_weight) = 0;
    virtual void commit_all_actor_proximity_groups() = 0;
    virtual void update_actor_proximity() = 0;
    virtual void prepare_actors_for_raycast(const Vector3 &origin, const Vector3 &direction,
                                            float near_squared, float cone_angle) = 0;
    virtual void prepare_actors_for_overlap(const Vector3 &center, float radius_squared) = 0;
    virtual void commit_actor_proximity_group(ProximityGroup *group) = 0;

    virtual void set_thread_locked(bool locked) = 0;
    virtual bool is_thread_locked() = 0;
    // 256 regions over the bounds grown by 1; 0xFFFFFFFF when the broad phase has no regions.
    virtual u32 add_broadphase_regions(const Vector3 &min, const Vector3 &max) = 0;
    // Removes the regions the last add made, from their first handle on.
    virtual void remove_broadphase_regions(u32 first) = 0;
    virtual const Array<Unit *> &out_of_world_units() = 0;
};

} // namespace tarrowen
