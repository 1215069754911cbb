/*
 * Runs raycasts, overlaps and sweeps against the PhysX scene and converts the answers to engine
 * types. The filtered queries turn the engine filter into PhysX query data, run at once on the
 * calling thread, and pass hits through engine_hit or the actor pool so that callers get actor
 * references. A raycast or overlap whose result has a callback writes into a PendingQuery kept in
 * pending_queries, not into the caller's result. Hit lists are appended to and not cleared, so a
 * reused result keeps its old entries.
 */
#include "engine/physics/actor.h"
#include "engine/physics/physics_queries.h"
#include "engine/physics/physx/pending_query.h"
#include "engine/physics/physx/physics_filter.h"
#include "engine/physics/physx/physics_world_internal.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/collection/hash_set.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <math.h>

namespace tarrowen {

using memory_globals::NewDeleteTrapOff;

namespace {

using physx::PxHitFlag;
using physx::PxHitFlags;
using physx::PxVec3;

// These are the fields engine_hit can copy. PhysX reports in each hit's own flags which of them it
// really filled in.
const PxHitFlags LOCATION_FLAGS =
    PxHitFlags(physx::PxU16(PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE));

PxVec3 px(const Vector3 &v) {
    return PxVec3(v.x, v.y, v.z);
}
Vector3 vec(const PxVec3 &v) {
    return {v.x, v.y, v.z};
}

// The query mask (b) is tested against the shapes' groups (query words 0 and 1) and the query's
// groups (a) against the shapes' masks (words 2 and 3).
physx::PxQueryFilterData query_filter(const PhysicsQueryFilter &f) {
    u16 types;
    switch (f.type) {
    case PhysicsQueryFilter::STATIC:
        types = physx::PxQueryFlag::eSTATIC;
        break;
    case PhysicsQueryFilter::DYNAMIC:
        types = physx::PxQueryFlag::eDYNAMIC;
        break;
    default:
        types = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC;
    }
    // The mask goes in first and the groups second, the reverse of the order in which the shapes'
    // words are laid out. PhysX keeps a shape when any of the four words shares a bit with the
    // query's, and four zero words switch this test off.
    return physx::PxQueryFilterData(filter_data(f.b, f.a), physx::PxQueryFlags(types));
}

bool finite(const PxVec3 &v) {
    return isfinite(v.x) && isfinite(v.y) && isfinite(v.z);
}

// The overlap geometry of a shape; false for a kind that has none.
bool overlap_geometry(const OverlapShape &s, physx::PxGeometryHolder &geometry, physx::PxTransform &pose) {
    const Matrix4x4 &m = s.pose;
    const PxVec3 centre(m.m[3][0], m.m[3][1], m.m[3][2]);
    switch (s.type) {
    case OverlapShape::SPHERE:
        // The largest component becomes the radius, so a size of (1, 2, 0.5) gives a sphere of
        // radius 2. The rotation of the pose is ignored.
        geometry.storeAny(physx::PxSphereGeometry(fmaxf(s.size.x, fmaxf(s.size.y, s.size.z))));
        pose = physx::PxTransform(centre);
        return true;
    case OverlapShape::AXIS_ALIGNED_BOX:
        // PhysX boxes take half extents, so size is half of each edge. Only the translation of the
        // pose is used, which keeps the box on the world axes.
        geometry.storeAny(physx::PxBoxGeometry(px(s.size)));
        pose = physx::PxTransform(centre);
        return true;
    case OverlapShape::ORIENTED_BOX:
        geometry.storeAny(physx::PxBoxGeometry(px(s.size)));
        pose = matrix_to_transform(m);
        return true;
    case OverlapShape::CAPSULE: {
        // size.y is half the whole length, caps included, while PhysX wants half the length
        // between the cap centres. A size of (0.5, 1.5, 0.5) gives radius 0.5 and half height 1.0,
        // which is 3.0 from end to end. PhysX needs a positive half height, so size.y must be
        // larger than the radius.
        const float r = fmaxf(s.size.x, s.size.z);
        geometry.storeAny(physx::PxCapsuleGeometry(r, s.size.y - r));
        // The layer's capsule lies along its x axis; a quarter turn about z puts it on the pose's y.
        const physx::PxQuat quarter(0.0f, 0.0f, 0.70710678f, 0.70710678f);
        pose = matrix_to_transform(m);
        // The quarter turn stands on the right so that it acts in the capsule's own space, before
        // the pose's rotation.
        pose.q = pose.q * quarter;
        return true;
    }
    default:
        return false;
    }
}

bool sweep_geometry(const SweepDesc &s, physx::PxGeometryHolder &geometry, physx::PxTransform &pose) {
    switch (s.type) {
    case SweepDesc::SPHERE:
        geometry.storeAny(physx::PxSphereGeometry(s.radius));
        pose = physx::PxTransform(px(s.start));
        return true;
    case SweepDesc::CAPSULE:
        // half_length includes the cap: 1.0 with radius 0.25 leaves a half height of 0.75. The
        // rotation is passed on unchanged, so it has to carry PhysX's x axis onto the capsule's
        // long axis.
        geometry.storeAny(physx::PxCapsuleGeometry(s.radius, s.half_length - s.radius));
        pose = physx::PxTransform(px(s.start),
                                  physx::PxQuat(s.rotation.x, s.rotation.y, s.rotation.z, s.rotation.w));
        return true;
    case SweepDesc::BOX:
        geometry.storeAny(physx::PxBoxGeometry(px(s.half_extents)));
        pose = matrix_to_transform(s.box_pose);
        return true;
    default:
        return false;
    }
}

} // namespace

// A field whose flag is not set stays zero, so callers that need a position or normal must check
// the flags of the PhysX hit themselves. The engine's Actor is read from the PhysX actor's
// userData.
PhysicsHit PhysxPhysicsWorld::engine_hit(const physx::PxLocationHit &h) {
    PhysicsHit hit = {};
    if (h.flags.isSet(PxHitFlag::ePOSITION)) hit.position = vec(h.position);
    if (h.flags.isSet(PxHitFlag::eNORMAL)) hit.normal = vec(h.normal);
    if (h.flags.isSet(PxHitFlag::eDISTANCE)) hit.distance = h.distance;
    hit.actor = actors.reference(h.actor ? static_cast<Actor *>(h.actor->userData) : nullptr);
    return hit;
}

void PhysxPhysicsWorld::check_cache(RaycastCacheSlot *cache) {
    // actor_removals serves as the stamp. A slot stamped 7 when the count is 9 is emptied and
    // stamped 9, and is then left alone until the next removal. A null cache is allowed.
    if (!cache || cache->generation == actor_removals) return;
    cache->value = 0;
    cache->generation = actor_removals;
}

// With a callback the query still runs at once, and only its answer is kept for later. The array
// stores pointers, so the returned reference stays valid when pending_queries grows. The
// destructor deletes the entries still listed.
RaycastResult &PhysxPhysicsWorld::raycast_target(const PhysicsRay &ray, RaycastResult &result) {
    if (!result.callback) return result;
    PendingQuery *q = make_new<PendingQuery>(world_allocator, world_allocator, ray, result);
    pending_queries.push_back(q);
    return q->raycast;
}

bool PhysxPhysicsWorld::raycast(const PhysicsRay &ray, const PhysicsQueryFilter &filter,
                                RaycastCacheSlot *cache, RaycastResult &result) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    check_cache(cache);
    RaycastResult &r = raycast_target(ray, result);
    // A buffer without room for touches yields just the nearest blocking hit. On a miss r.closest
    // keeps its old value.
    physx::PxRaycastBuffer buffer;
    scene->raycast(px(ray.origin), px(ray.direction), ray.length, buffer, LOCATION_FLAGS,
                   query_filter(filter));
    r.hit = buffer.hasBlock;
    if (buffer.hasBlock) r.closest = engine_hit(buffer.block);
    return r.hit;
}

bool PhysxPhysicsWorld::raycast_any(const PhysicsRay &ray, const PhysicsQueryFilter &filter,
                                    RaycastCacheSlot *cache, RaycastResult &result) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    check_cache(cache);
    RaycastResult &r = raycast_target(ray, result);
    // Room for one touch is enough for a yes or no. The touch itself is not copied, so callers get
    // r.hit and no position or actor.
    physx::PxRaycastHit touch;
    physx::PxRaycastBuffer buffer(&touch, 1);
    r.hit = scene->raycast(px(ray.origin), px(ray.direction), ray.length, buffer, LOCATION_FLAGS,
                           query_filter(filter));
    return r.hit;
}

bool PhysxPhysicsWorld::raycast_all(const PhysicsRay &ray, const PhysicsQueryFilter &filter,
                                    RaycastCacheSlot *cache, RaycastResult &result, u32 initial_capacity) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    check_cache(cache);
    RaycastResult &r = raycast_target(ray, result);
    const physx::PxQueryFilterData query = query_filter(filter);
    Array<physx::PxRaycastHit> hits(world_allocator);
    hits.reserve(10);
    // At least one place is needed: with a size of zero, the write to hits[count - 1] below would
    // index before the array.
    u32 size = initial_capacity ? initial_capacity : 1;
    u32 count;
    for (;;) {
        hits.resize(size);
        physx::PxRaycastBuffer buffer(hits.data(), size);
        scene->raycast(px(ray.origin), px(ray.direction), ray.length, buffer, LOCATION_FLAGS, query);
        count = buffer.nbTouches;
        bool overflowed = false;
        if (buffer.hasBlock) {
            // The blocking hit goes after the touches; in a full buffer it takes the last place.
            if (count < size)
                hits[count++] = buffer.block;
            else
                hits[count - 1] = buffer.block, overflowed = true;
        }
        if (!overflowed) break;
        size *= 2;
    }
    // Hits without a position are counted out first, so the result grows once and r.hit reflects
    // only usable hits from this call. A difference between the two counts is logged.
    u32 valid = 0;
    for (u32 i = 0; i < count; ++i)
        if (hits[i].flags.isSet(PxHitFlag::ePOSITION)) ++valid;
    r.hits.reserve(r.hits.size() + valid);
    r.hit = valid > 0;
    for (u32 i = 0; i < count; ++i)
        if (hits[i].flags.isSet(PxHitFlag::ePOSITION)) r.hits.push_back(engine_hit(hits[i]));
    if (valid != count)
        logging::log(LOG_WARNING, "Physics",
                     temp_printf("raycast_all, valid_hits != num_hits: `%d`, `%d`", int(valid), int(count)));
    return r.hit;
}

OverlapResult &PhysxPhysicsWorld::overlap_target(const OverlapShape &shape, OverlapResult &result) {
    if (!result.callback) return result;
    PendingQuery *q = make_new<PendingQuery>(world_allocator, world_allocator, shape, result);
    pending_queries.push_back(q);
    return q->overlap;
}

bool PhysxPhysicsWorld::overlap_any(const OverlapShape &shape, const PhysicsQueryFilter &filter,
                                    OverlapResult &result) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    OverlapResult *r = &overlap_target(shape, result);
    // The target is chosen and cleared before the geometry is checked, so a shape kind without
    // geometry still leaves a pending answer of no hit when there is a callback.
    r->hit = 0;
    r->first = {nullptr, Actor::NONE};
    physx::PxGeometryHolder geometry;
    physx::PxTransform pose;
    if (!overlap_geometry(shape, geometry, pose)) return false;
    physx::PxOverlapHit touch;
    physx::PxOverlapBuffer buffer(&touch, 1);
    r->hit = scene->overlap(geometry.any(), pose, buffer, query_filter(filter));
    if (r->hit && buffer.nbTouches > 0 && touch.actor)
        r->first = actors.reference(static_cast<Actor *>(touch.actor->userData));
    return r->hit;
}

bool PhysxPhysicsWorld::overlap(const OverlapShape &shape, const PhysicsQueryFilter &filter,
                                OverlapResult &result) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    OverlapResult *r = &overlap_target(shape, result);
    r->hit = 0;
    physx::PxGeometryHolder geometry;
    physx::PxTransform pose;
    if (!overlap_geometry(shape, geometry, pose)) return false;
    const physx::PxQueryFilterData query = query_filter(filter);
    Array<physx::PxOverlapHit> hits(world_allocator);
    hits.resize(256);
    u32 count;
    for (;;) {
        physx::PxOverlapBuffer buffer(hits.data(), hits.size());
        scene->overlap(geometry.any(), pose, buffer, query);
        count = buffer.nbTouches;
        // A full buffer cannot be told from one that was too small, so it counts as overflow. With
        // 300 touches the first pass fills 256 places, and the second, with 512, returns all 300.
        bool full = count == hits.size();
        if (buffer.hasBlock) {
            if (count < hits.size())
                hits[count++] = buffer.block;
            else
                hits[count - 1] = buffer.block, full = true;
        }
        if (!full) break;
        hits.resize(2 * count);
    }
    // Shapes of one actor give one actor hit.
    HashSet<physx::PxRigidActor *> seen(world_allocator);
    for (u32 i = 0; i < count; ++i) {
        physx::PxRigidActor *a = hits[i].actor;
        if (seen.find(a) != HASH_MAP_END) continue;
        // Indexing the set inserts the actor, so its later shapes are skipped above.
        seen[a];
        r->actors.push_back(actors.reference(a ? static_cast<Actor *>(a->userData) : nullptr));
    }
    r->hit = count > 0;
    return r->hit;
}

// hit_buffer must be a non-null pointer to a PxRaycastCallback, since it is cast back and
// dereferenced unchecked. The cast uses PhysX's default hit flags and query filter, with no engine
// filter and no conversion of the hits.
bool PhysxPhysicsWorld::scene_raycast(const Vector3 &origin, const Vector3 &direction, float distance,
                                      void *hit_buffer) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    return scene->raycast(px(origin), px(direction), distance,
                          *static_cast<physx::PxRaycastCallback *>(hit_buffer));
}

bool PhysxPhysicsWorld::sweep(const SweepDesc &s, const PhysicsQueryFilter &filter, SweepResult &result) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    result.hit = 0;
    physx::PxGeometryHolder geometry;
    physx::PxTransform pose;
    if (!sweep_geometry(s, geometry, pose)) return false;
    PxHitFlags flags = LOCATION_FLAGS;
    // PhysX skips its test for overlap at the start under this flag and then requires a distance
    // above zero.
    if (!s.report_initial_overlap) flags |= PxHitFlag::eASSUME_NO_INITIAL_OVERLAP;
    const physx::PxQueryFilterData query = query_filter(filter);
    const PxVec3 direction = px(s.direction);
    if (!s.all_hits) {
        physx::PxSweepBuffer buffer;
        result.hit = scene->sweep(geometry.any(), pose, direction, s.distance, buffer, flags, query);
        if (buffer.hasBlock) {
            PhysicsHit hit = engine_hit(buffer.block);
            // A start inside a shape has no position: the sweep never left the start.
            if (!buffer.block.flags.isSet(PxHitFlag::ePOSITION)) hit.position = vec(pose.p);
            result.hits.push_back(hit);
        }
        return result.hit;
    }
    // A buffer of at least 10 keeps the nearest hits when more touch than the caller keeps.
    const u32 capacity = s.max_hits > 10 ? s.max_hits : 10;
    Array<physx::PxSweepHit> hits(world_allocator);
    hits.reserve(capacity + 1);
    hits.resize(capacity);
    physx::PxSweepBuffer buffer(hits.data(), capacity);
    result.hit = scene->sweep(geometry.any(), pose, direction, s.distance, buffer, flags, query);
    u32 count = buffer.nbTouches;
    if (buffer.hasBlock) {
        // A blocking hit that finds the buffer full replaces the last touch. The sweep is not
        // repeated with a larger buffer, so the number of hits stays within capacity.
        if (count < capacity)
            hits[count++] = buffer.block;
        else if (count > 0)
            hits[count - 1] = buffer.block;
        else
            hits.push_back(buffer.block), count = 1;
    }
    for (u32 i = 0; i < count; ++i) {
        const physx::PxSweepHit &h = hits[i];
        PhysicsHit hit = engine_hit(h);
        // Without a usable position, the hit is placed where the swept shape started.
        if (!h.flags.isSet(PxHitFlag::ePOSITION) || !finite(h.position)) hit.position = vec(pose.p);
        // Writing the test as not greater than also rejects a NaN length. A missing, zero or short
        // normal is replaced by one facing back along the sweep: direction (0, 0, -1) gives (0, 0,
        // 1). The direction must have unit length for that normal to have it too.
        if (!h.flags.isSet(PxHitFlag::eNORMAL) || !finite(h.normal) || !(h.normal.magnitudeSquared() > 0.99f))
            hit.normal = {-s.direction.x, -s.direction.y, -s.direction.z};
        result.hits.push_back(hit);
    }
    return result.hit;
}

} // namespace tarrowen
