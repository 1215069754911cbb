#pragma once

#include "engine/physics/physics_event_records.h"
#include "engine/physics/physx/mover_collision.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class PhysxPhysicsWorld;
struct LineObject;
struct MoverDesc;

// The outcome of a move. Before the first move: no flags, touched kind MOVER_NO_GEOMETRY.
struct MoveResult {
    u8 collides_sides;
    u8 collides_up;
    u8 collides_down;
    u8 standing;
    Vector3 position;
    MoverGeometry touched;
};

// One sweep contact of a move.
struct MoverHit {
    enum : u32 { SHAPE = 1, OBSTACLE_BOX = 2, OTHER_MOVER = 3 };
    u32 kind;
    physx::PxVec3 position;
    physx::PxVec3 normal;
    physx::PxVec3 direction;     // unit
    float length;                // what that iteration was asked to cover
    const physx::PxShape *shape; // kind SHAPE
    u32 obstacle;                // kinds OBSTACLE_BOX and OTHER_MOVER
};

struct MoverFit {
    bool fits;
    Vector3 position;
};

struct MoverSeparation {
    u8 penetrated; // the mover penetrated geometry where it stands
    u8 separated;  // a free position was found within the maximum distance
    Vector3 offset;
    Vector3 position;
    ActorReference touched_actor;
};

// The outcome of pushing a capsule out of geometry.
struct DepenetrationResult {
    physx::PxVec3 start;
    physx::PxVec3 resolved;
    u8 penetrated;
    u8 unresolved;
    u32 touched_kind; // MoverHit kinds; 0 for none
    const physx::PxShape *shape;
    u32 obstacle;
};

// The kinematic character controller of a unit: a vertical capsule moved by displacements through
// the nearby geometry and the other movers of its physics world.
class Mover {
public:
    enum : u32 { TAG = 0xC0FE81E1, NONE = 0xFFFFFFFF };

    Mover(PhysxPhysicsWorld &world, physx::PxScene &scene, const MoverDesc &desc, const Vector3 &position,
          void *owner);
    ~Mover();
    Mover(const Mover &) = delete;
    Mover &operator=(const Mover &) = delete;

    void move(const Vector3 &displacement);
    MoverFit fits_at(const Vector3 &position, float maximum_distance);
    MoverSeparation separate(float maximum_distance);
    void debug_draw(LineObject &lines) const;
    static void reset_cache(MoverGeometryCache &cache) { mover_collision::reset_cache(cache); }

    // Writes the position and clears the pending push.
    void set_position(const Vector3 &p) {
        position = p;
        pending_displacement = {0, 0, 0};
    }
    // Stores the cosine of the angle when it differs enough, and then drops the move cache.
    void set_max_slope_angle(float radians);
    float max_slope_angle() const;
    void set_collision_filter(u64 group, u64 collides_with);
    // The actor the last move stood on, while it is still that actor.
    Actor *actor_colliding_down() const;
    MoverReference reference();
    // The capsule centre of a foot point.
    physx::PxVec3 centre_of(const Vector3 &foot) const;
    // Axis segment ends of the capsule at the foot point.
    void axis_segment(physx::PxVec3 &start, physx::PxVec3 &end) const;
    MoverParams params() const { return {up, slope_limit, contact_offset, radius, height}; }
    // The mover-to-mover push of A against B over the time step.
    static physx::PxVec3 push_apart(const Mover &a, const Mover &b, float dt);

    u32 tag;
    PhysxPhysicsWorld *world; // next free slot while the slot is free
    physx::PxScene *scene;
    physx::PxVec3 up;
    float slope_limit;
    float contact_offset;
    float radius;
    float height;
    MoverQueryFilters query_filters;
    void *owner;
    u64 group_mask;
    u64 collides_with_mask;
    MoverGeometryCache move_cache;
    u32 move_cache_stamp;
    MoverGeometryCache overlap_cache;
    u32 overlap_cache_stamp;
    u32 cached_triangle_indices[4];
    u32 actor_collision_event;
    u32 mover_collision_event;
    u32 sequence;
    Vector3 position; // foot point
    Vector3 pending_displacement;
    MoveResult last_move;
    u8 standing;
    u32 standing_frames;
    u32 flying_frames;
    ActorReference actor_down;

private:
    physx::PxFilterData filter_words() const;
    // Every other mover of the world this one collides with, as a capsule around its axis, and
    // the mover of each capsule.
    void gather_obstacles(Array<MoverObstacleCapsule> &capsules, Array<Mover *> &others) const;
    void post_hit_events(const MoverHit *hits, u32 count, Mover *const *others);
    DepenetrationResult depenetrate_here(const Vector3 &foot, float maximum_distance);
};

// The movers of a physics world: blocks of BLOCK_SIZE slots that never move, and a free list.
class MoverPool {
public:
    enum : u32 { BLOCK_SIZE = 1024 };
    // Registers itself as live for its lifetime.
    explicit MoverPool(Allocator &a);
    ~MoverPool();
    MoverPool(const MoverPool &) = delete;
    MoverPool &operator=(const MoverPool &) = delete;

    // Uninitialised storage for one mover.
    void *allocate();
    // Takes back the storage of a destroyed mover.
    void release(Mover *mover);
    void destroy();
    u32 next_sequence() { return sequence_counter++; }
    // Whether the address is one of this pool's slots (live or free).
    bool holds(const void *address) const;
    // The mover at an address kept by a script: a slot of a live pool that holds a mover; null for
    // anything else, without reading memory that is not such a slot.
    static Mover *live_mover(const void *address);

    Allocator *allocator;
    Array<void *> blocks;
    u32 used_in_last_block;
    Mover *free_list;
    u32 sequence_counter = 0;
};

namespace mover_collision {

// The sweeps of one move, from the foot point by the displacement.
MoveResult move_character(const MoverParams &params, MoverGeometryCache &cache, u32 triangle_indices[4],
                          physx::PxScene &scene, const MoverQueryFilters &filters,
                          const MoverObstacles &obstacles, const physx::PxVec3 &foot,
                          const physx::PxVec3 &displacement, Array<MoverHit> &hits);
DepenetrationResult depenetrate(const MoverParams &params, MoverGeometryCache &cache, physx::PxScene &scene,
                                const MoverQueryFilters &filters, const MoverObstacles &obstacles,
                                const physx::PxVec3 &foot, float maximum_distance);

} // namespace mover_collision

namespace mover_interactions {
// Overlapping movers push each other apart (their pending pushes) over the time step.
void resolve(Mover *const *movers, u32 count, float dt);
} // namespace mover_interactions

} // namespace tarrowen
