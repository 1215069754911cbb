#pragma once

#include "engine/physics/actor_pool.h"
#include "engine/physics/mover.h"
#include "engine/physics/physics_properties.h"
#include "engine/physics/physics_queries.h"
#include "engine/physics/physics_step_settings.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/physx/vehicle.h"
#include "engine/physics/proximity_group.h"
#include "foundation/collection/btree_map.h"
#include "foundation/collection/hash_set.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/thread/mutex.h"
#include "pxl/pxl.h"

namespace tarrowen {

class ActorPoseOwner;
class JobManager;
struct LineObject;
class LineObjectOwner;
class PhysicsFilterCallback;
class PhysicsSceneRegistry;
class PhysicsSdk;
class PhysxContext;
class PhysxPhysicsWorld;
struct PendingQuery;

// Orders material templates by their values, so equal templates share one material.
struct PhysicsMaterialTemplateLess {
    bool operator()(const PhysicsMaterialTemplate &a, const PhysicsMaterialTemplate &b) const;
};

// Reports of the scene's simulation, handed to the world when results are fetched.
class PhysicsSimulationEvents : public physx::PxSimulationEventCallback {
public:
    explicit PhysicsSimulationEvents(PhysxPhysicsWorld &world) : world(&world) {}
    void onConstraintBreak(physx::PxConstraintInfo *, physx::PxU32) override {}
    void onWake(physx::PxActor **actors, physx::PxU32 count) override;
    void onSleep(physx::PxActor **actors, physx::PxU32 count) override;
    void onContact(const physx::PxContactPairHeader &header, const physx::PxContactPair *pairs,
                   physx::PxU32 count) override;
    void onTrigger(physx::PxTriggerPair *pairs, physx::PxU32 count) override;
    void onAdvance(const physx::PxRigidBody *const *, const physx::PxTransform *,
                   const physx::PxU32) override {}

    PhysxPhysicsWorld *world;
};

// Actors that leave every broad-phase region.
class PhysicsBroadphaseEvents : public physx::PxBroadPhaseCallback {
public:
    explicit PhysicsBroadphaseEvents(PhysxPhysicsWorld &world) : world(&world) {}
    void onObjectOutOfBounds(physx::PxShape &shape, physx::PxActor &actor) override;
    void onObjectOutOfBounds(physx::PxAggregate &) override {}

    PhysxPhysicsWorld *world;
};

// A force queued for the next sub-steps.
struct QueuedForce {
    Actor *actor;
    u32 sequence;
    float force[3];
    float position[3];
    u32 mode; // physx::PxForceMode
};

// The physics of one game world: a scene of the physics layer and what the engine keeps beside it.
// Made from the physics system (which is the allocator it lives in).
class PhysxPhysicsWorld : public PhysicsWorld {
public:
    enum : u32 { SCRATCH_SIZE = 0x80000 };

    PhysxPhysicsWorld(PhysicsSdk &sdk, LineObjectOwner &line_owner, JobManager *jobs, PhysxContext &context,
                      const PhysicsStepSettings &settings);
    ~PhysxPhysicsWorld() override;

    void update(float dt, const PhysicsUpdateCallback *callback) override;
    void start_simulation() override;
    void mirror_non_colliding_kinematics() override;
    void mirror_non_colliding_kinematics_parallel() override;
    void write_back_entity_poses() override;
    void debug_draw() override;
    void set_gravity(const Vector3 &gravity) override;
    void process_queries() override;
    PhysicsScene &create_physics_scene(PhysicsScene &scene, const void *data, u32 size,
                                       IdString64 unit_resource) override;
    void destroy_physics_scene(PhysicsScene &scene) override;
    Actor *create_scene_actor(PhysicsScene &scene, u32 actor_index, SceneGraph &graph, void *owner,
                              Unit *unit) override;
    physx::PxRigidActor *destroy_scene_actor(Actor *actor) override;
    void destroy_scene_actors(Actor *const *actors, u32 count) override;
    void apply_scene_actor_velocities(const PhysicsScene &scene, u32 actor_index, const Matrix4x4 &pose,
                                      bool wake) override;
    void break_scene_joints(const PhysicsScene &a, u32 index_a, const PhysicsScene &b, u32 index_b) override;
    void break_joints(Actor *a, Actor *b) override;
    Actor *create_actor(const ActorDesc &desc, ActorShapeFlags *shape_flags, const Matrix4x4 &pose,
                        void *owner, Unit *unit, const u32 *actor_name,
                        const IdString64 *unit_resource) override;
    Vehicle *create_vehicle(Actor *chassis, const ActorResource &chassis_desc, const VehicleDesc &desc,
                            const Matrix4x4 &pose, const SceneGraph *graph, u32 name,
                            IdString64 resource) override;
    void destroy_actor(Actor *actor) override;
    void destroy_actors(Actor *const *actors, u32 count) override;
    void destroy_vehicle(Vehicle *vehicle) override;
    void add_script_actor(Actor *actor) override;
    void remove_script_actor(Actor *actor) override;
    void set_actor_collision_filter(Actor *actor, u64 a, u64 b) override;
    u32 static_geometry_change_count() override { return static_geometry_changes; }
    JointHandle *create_joint(const PhysicsJointDesc &desc, Actor *a, Actor *b) override;
    void destroy_joint(JointHandle *joint) override;
    Mover *create_mover(const MoverDesc &desc, const Vector3 &position, void *owner) override;
    void destroy_mover(Mover *mover) override;
    Array<Mover *> &active_movers() override { return moving; }
    void register_hit_box_set(UnitHitBoxSet *set) override { hit_box_sets.push_back(set); }
    void unregister_hit_box_set(UnitHitBoxSet *set) override;
    void render_debug_lines(void *render_context) override;
    void set_kinematic(Actor *actor, bool kinematic) override;
    bool raycast(const PhysicsRay &ray, const PhysicsQueryFilter &filter, RaycastCacheSlot *cache,
                 RaycastResult &result) override;
    bool raycast_any(const PhysicsRay &ray, const PhysicsQueryFilter &filter, RaycastCacheSlot *cache,
                     RaycastResult &result) override;
    bool raycast_all(const PhysicsRay &ray, const PhysicsQueryFilter &filter, RaycastCacheSlot *cache,
                     RaycastResult &result, u32 initial_capacity) override;
    bool overlap_any(const OverlapShape &shape, const PhysicsQueryFilter &filter,
                     OverlapResult &result) override;
    bool overlap(const OverlapShape &shape, const PhysicsQueryFilter &filter, OverlapResult &result) override;
    bool scene_raycast(const Vector3 &origin, const Vector3 &direction, float distance,
                       void *hit_buffer) override;
    bool sweep(const SweepDesc &sweep, const PhysicsQueryFilter &filter, SweepResult &result) override;
    Array<u8> &event_stream() override { return events; }
    ActorPool &actor_pool() override { return actors; }
    MoverPool &mover_pool() override { return mover_slots; }
    void set_debug_draw(bool enabled) override { debug_draw_enabled = enabled; }
    void set_debug_view(const Matrix4x4 &view) override { debug_view = view; }
    Allocator &allocator() override { return world_allocator; }
    void apply_wind(VectorField *field, const u64 collision_filter[2]) override;
    void set_observer(void *) override {}
    u32 post_event(const void *payload, IdString32 event_type, u32 size) override;
    void create_template_materials() override;
    void add_actor_proximity_group(ProximityGroup *group) override;
    void remove_actor_proximity_group(ProximityGroup *group) override;
    void commit_actor_proximity_shape(const Vector3 &position, const Vector3 &direction, float reach,
                                      float cone_angle, bool directional) override;
    Unit *find_best_unit_in_cone(const Vector3 &origin, const Vector3 &direction, float range_squared,
                                 float angle, float distance_weight, float angle_weight) override;
    void commit_all_actor_proximity_groups() override;
    void update_actor_proximity() override;
    void prepare_actors_for_raycast(const Vector3 &origin, const Vector3 &direction, float near_squared,
                                    float cone_angle) override;
    void prepare_actors_for_overlap(const Vector3 &center, float radius_squared) override;
    void commit_actor_proximity_group(ProximityGroup *group) override;
    void set_thread_locked(bool locked) override { thread_locked = locked; }
    bool is_thread_locked() override { return thread_locked != 0; }
    u32 add_broadphase_regions(const Vector3 &min, const Vector3 &max) override;
    void remove_broadphase_regions(u32 first) override;
    const Array<Unit *> &out_of_world_units() override { return out_of_world; }

    // The removal shared by the actor and physics-scene operations: the record leaves the scene, the
    // world's lists and the pool; the physics layer's actor is returned, not released.
    physx::PxRigidActor *remove_actor_record(Actor *actor);
    // The same for many (null entries are skipped) with one scene call; releases the actors when asked.
    void remove_actor_records(Actor *const *records, u32 count, bool release);

    // Scales the actor's shapes and its joints' frames in place, keeping its density (a scale within
    // 0.0001 of unit does nothing; components below 1e-5 become 1e-5 with a warning).
    void scale_actor(physx::PxRigidActor &actor, const Vector3 &scale);
    // The cached material of a template, made on first use.
    physx::PxMaterial *material(const PhysicsMaterialTemplate &values);
    // Fetches a running step's results, if any, helping the job manager while the step runs. The
    // simulation events are handled inside, on this thread.
    void fetch_results();
    // The step loop of a synchronous update (the body of the update job).
    void run_fixed_steps(float dt);
    // Drives (or places, when a teleport is pending) one collision-enabled kinematic actor to the
    // pose of its source.
    void sync_kinematic(Actor &actor);
    // Where the actors' poses come from and where simulated entities go; null until the game world
    // sets it (actors then have no pose source).
    void set_pose_owner(ActorPoseOwner *owner) { pose_owner = owner; }

    // Handlers of the simulation reports.
    void handle_contact(const physx::PxContactPair &pair);
    void handle_trigger(physx::PxShape &trigger, physx::PxShape &other, physx::PxPairFlag::Enum status);
    void handle_sleep(physx::PxActor *const *sleeping, u32 count);
    void handle_wake(physx::PxActor *const *woken, u32 count);

    PhysicsSdk *sdk;
    ChildAllocator world_allocator; // "physics_world"
    ActorPool actors;
    Array<Actor *> awake_dynamic;
    Array<Actor *> kinematic_actors;
    LineObjectOwner *line_owner;
    LineObject *lines[3]; // general, raycast, overlap
    u8 debug_draw_enabled;
    Matrix4x4 debug_view;
    Array<u8> events; // {u32 payload size, u32 event type, payload}
    u32 static_geometry_changes;
    u32 actor_removals;
    Array<QueuedForce> queued_forces;
    Mutex world_lock;
    Array<ProximityShape> proximity_shapes; // this frame's
    ProximityGroup *proximity_first;
    ProximityGroup *proximity_last;
    u8 simulating;
    float pending_step;
    JobManager *job_manager;
    float step_accumulator;
    physx::PxScene *scene;
    BTreeMap<PhysicsMaterialTemplate, physx::PxMaterial *, PhysicsMaterialTemplateLess> materials;
    Array<Actor *> script_actors;
    u8 thread_locked;
    void *scratch;
    u32 scratch_size;
    Array<Unit *> out_of_world;
    PhysicsFilterCallback *filter_callback;
    PhysicsSimulationEvents *simulation_events;
    PhysicsBroadphaseEvents broadphase_events;
    PhysicsStepSettings step_settings;
    ActorPoseOwner *pose_owner;
    Array<physx::PxContactPairPoint> contact_points; // scratch of the contact handler
    HashSet<JointHandle *> joints;
    Array<PendingQuery *> pending_queries;
    u32 broadphase_regions; // how many the last add_broadphase_regions made
    Array<Mover *> moving;  // active movers
    MoverPool mover_slots;
    Array<UnitHitBoxSet *> hit_box_sets;
    u8 template_materials_made; // the physics properties' materials, made once
    VehicleShared vehicle_shared;
    VehiclePool vehicle_slots;
    PhysicsSceneRegistry *scene_registry; // shared parts of compiled physics scenes

private:
    // Converts a hit of the physics layer, numbering its actor.
    PhysicsHit engine_hit(const physx::PxLocationHit &hit);
    // Empties the slot when an actor was removed since it was stamped.
    void check_cache(RaycastCacheSlot *cache);
    // Where a raycast writes: the caller's result, or a new pending copy when it has a callback.
    RaycastResult &raycast_target(const PhysicsRay &ray, RaycastResult &result);
    OverlapResult &overlap_target(const OverlapShape &shape, OverlapResult &result);
    void draw_raycast(const PendingQuery &query);
    void draw_overlap(const PendingQuery &query);
    void leave_lists(Actor &actor);
    // Takes the node's scale off a scene actor.
    void unscale_scene_actor(Actor &actor);
    // Turns the scene queries of a proximity-managed actor back on and places it at its source.
    void make_visible_by_proximity(Actor &actor);
    // Makes every actor of the group visible and commits it.
    void commit_group(ProximityGroup &group);
    Vector3 group_center(const ProximityGroup &group) const;
    void draw_proximity(ProximityGroup &group);
    void kinematic_sync();
    void apply_queued_forces();
    void simulate(float step);
    // Mirrors a non-colliding kinematic actor: placed without waking when its source moved.
    void place_at_source(Actor &actor, const physx::PxTransform &pose);
    void update_vehicles(float step) { Vehicle::update_all(vehicle_shared, step, *scene); }
    // Overlapping active movers push each other apart.
    void update_mover_interactions(float dt);
};

} // namespace tarrowen
