#pragma once

#include "engine/physics/actor_reference.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

// What the physics world's scene queries take and give back.
namespace tarrowen {

class PhysicsWorld;

// Which actors a query sees: kind 1 statics only, 2 dynamics only (kinematic ones included), any
// other value both; and a collision filter, groups in `a` and the collides-with mask in `b`. A shape
// is seen when the query's mask meets its groups or the query's groups meet its mask.
struct PhysicsQueryFilter {
    enum : u32 { STATIC = 1, DYNAMIC = 2, BOTH = 3 };
    u32 type;
    u64 a;
    u64 b;
};

struct PhysicsRay {
    Vector3 origin;
    Vector3 direction; // unit length
    float length;
};

// A caller's cache beside its raycasts. It is emptied whenever an actor was removed from the world
// since it was last stamped, since what it keeps may name that actor.
struct RaycastCacheSlot {
    u64 value;
    u32 generation;
};

// One hit. Position, normal and distance stay zero when the physics layer did not give them; the
// actor is null (sequence Actor::NONE) for a shape of an actor the engine did not make.
struct PhysicsHit {
    Vector3 position;
    Vector3 normal;
    float distance;
    ActorReference actor;
};

enum RaycastType : u32 { RAYCAST_ANY = 0, RAYCAST_CLOSEST = 1, RAYCAST_ALL = 2 };

// The answer of a raycast. Without a callback the query writes it in place; with one the world
// keeps a copy, writes the answer there and calls the callback with the copy from
// `process_queries`.
struct RaycastResult {
    using Callback = void (*)(PhysicsWorld &world, RaycastResult &result);
    explicit RaycastResult(Allocator &a) : hits(a) {}
    RaycastResult(Allocator &a, const RaycastResult &other)
        : user(other.user), callback(other.callback), type(other.type), hit(other.hit),
          closest(other.closest), hits(a) {
        hits = other.hits;
    }

    u64 user = 0;
    Callback callback = nullptr;
    u32 type = RAYCAST_CLOSEST; // RaycastType, set by the caller; tells the debug drawing what to show
    u8 hit = 0;
    PhysicsHit closest = {};
    Array<PhysicsHit> hits; // raycast_all: touching hits first, the blocking one last
};

// Kinds 0 sphere (radius: the largest size component), 1 axis-aligned box and 2 oriented box (half
// extents: size), 3 capsule along the pose's y axis (radius max(size x, size z), straight half length
// size y - radius). Another kind overlaps nothing.
struct OverlapShape {
    enum : u32 { SPHERE = 0, AXIS_ALIGNED_BOX = 1, ORIENTED_BOX = 2, CAPSULE = 3 };
    u32 type;
    Matrix4x4 pose;
    Vector3 size;
};

// The answer of an overlap; callbacks as for raycasts.
struct OverlapResult {
    using Callback = void (*)(PhysicsWorld &world, OverlapResult &result);
    explicit OverlapResult(Allocator &a) : actors(a) {}
    OverlapResult(Allocator &a, const OverlapResult &other)
        : user(other.user), callback(other.callback), hit(other.hit), first(other.first), actors(a) {
        actors = other.actors;
    }

    u64 user = 0;
    Callback callback = nullptr;
    u8 hit = 0;
    ActorReference first = {nullptr, 0xFFFFFFFF}; // overlap_any
    Array<ActorReference> actors;                 // overlap: every actor once
};

// A linear sweep of a sphere (type 1), a capsule (2: rotation at the start, its axis the rotation's
// x axis; half length measured to the end of a cap) or an oriented box (3: the box pose, whose
// translation is the start).
struct SweepDesc {
    enum : u32 { SPHERE = 1, CAPSULE = 2, BOX = 3 };
    u32 type;
    Vector3 start;
    Vector3 direction; // unit length
    float distance;
    u8 all_hits;
    u32 max_hits; // touching hits kept by an all-hits sweep
    u8 report_initial_overlap;
    float radius;
    float half_length;
    Quaternion rotation;
    Matrix4x4 box_pose;
    Vector3 half_extents;
};

// Sweeps always answer in place.
struct SweepResult {
    explicit SweepResult(Allocator &a) : hits(a) {}
    u64 user = 0;
    u8 hit = 0;
    Array<PhysicsHit> hits;
};

} // namespace tarrowen
