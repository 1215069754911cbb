/*
 * Moves a capsule by sweeping it against cached scene geometry and other movers' capsules, and
 * finds the way out of overlaps. A move gathers the obstacles, runs an up, a side and a down pass,
 * stores the new foot position, posts hit events and then records the ground actor and standing
 * state. Depenetration uses a second cache and reports a position without changing the mover's
 * own. Both caches depend on the world's count of static geometry changes and are emptied when it
 * differs. Movers live in pooled blocks, where a tag tells a live one from a released slot.
 */
#include "engine/physics/mover.h"

#include "engine/physics/actor.h"
#include "engine/physics/mover_desc.h"
#include "engine/physics/physics_properties.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/physics/pool_registry.h"
#include "engine/renderer/line_object.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cmath>
#include <new>

namespace tarrowen {

using physx::PxVec3;

namespace {

// Taken off the described radius in the constructor and added back in centre_height, so the gap
// lies inside the described capsule instead of around it.
const float CONTACT_OFFSET = 0.05f;
// Bounds both the slides of one pass and the pushes of one depenetration; movement left over after
// the last slide is dropped.
const u32 MAX_ITERATIONS = 10;
// Asks for static and dynamic shapes alike; refresh_cache masks out one of the two for each of its
// queries.
const u16 QUERY_FLAGS =
    physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::ePREFILTER;

PxVec3 px(const Vector3 &v) {
    return {v.x, v.y, v.z};
}
Vector3 vector(const PxVec3 &v) {
    return {v.x, v.y, v.z};
}

// What the passes of one move or depenetration share.
struct Sweeper {
    // The members refer to the caller's objects, so a Sweeper must not outlive the call that made
    // it. A null `hits` means contacts are counted but not listed.
    const MoverParams &params;
    MoverGeometryCache &cache;
    physx::PxScene &scene;
    const MoverQueryFilters &filters;
    const MoverObstacles &obstacles;
    Array<MoverHit> *hits;
};

// `touched` points into the cache's records and holds until the next cache update that returns
// true; `normal` and `contacts` are plain values and stay good.
struct PassResult {
    u32 contacts;
    PxVec3 normal; // of the last contact
    PxVec3 centre;
    const MoverGeometry *touched;
};

// Mirrors the direction at the surface, then drops the part along the normal, which leaves the
// tangential part of `dir`. With dir (1, 0, 0) and n (-0.6, 0, 0.8) the mirrored vector is (0.28,
// 0, 0.96) and the tangent (0.64, 0, 0.48), so a remaining distance of 1 becomes 0.8. A head-on
// hit gives a zero tangent: the target falls on the centre and the pass ends at its minimum step.
PxVec3 slide_target(const PxVec3 &centre, const PxVec3 &target, const PxVec3 &dir, const PxVec3 &n) {
    PxVec3 r = dir - n * (2 * dir.dot(n));
    const float length = r.magnitude();
    if (length > 0) r = r * (1.0f / length);
    const PxVec3 t = r - n * r.dot(n);
    return centre + t * (target - centre).magnitude();
}

// Kinds above MOVER_OBSTACLE_CAPSULE carry a shape pointer in `reference`, the others an index in
// its first word. `length` is the distance that was left when the sweep began, not the distance to
// the contact.
MoverHit hit_of(const MoverSweepContact &c, const PxVec3 &dir, float length) {
    MoverHit h = {MoverHit::SHAPE, c.position, c.normal, dir, length, nullptr, 0};
    if (c.touched->kind > MOVER_OBSTACLE_CAPSULE) {
        memcpy(&h.shape, c.touched->reference, sizeof h.shape);
    } else {
        h.kind = c.touched->kind == MOVER_OBSTACLE_BOX ? MoverHit::OBSTACLE_BOX : MoverHit::OTHER_MOVER;
        h.obstacle = c.touched->reference[0];
    }
    return h;
}

// The side pass slides along what is too steep to stand on as along a wall: climbing it there would
// lift the capsule, which the down pass then sets down nearer, frame after frame, until the steep
// retest slides it back.
PxVec3 wall_normal(const PxVec3 &n, const MoverParams &p) {
    // Both values are cosines, so a smaller one means a steeper surface. With up Z, a limit of
    // 0.707 and the normal (0.8, 0, 0.6), 0.6 is too steep and the result is (1, 0, 0). Overhangs
    // and walkable slopes keep their own normal.
    const float along_up = p.up.dot(n);
    if (along_up < 0 || along_up >= p.slope_limit) return n;
    const PxVec3 level = n - p.up * along_up;
    const float length = level.magnitude();
    return length > 0 ? level * (1.0f / length) : n;
}

// SLIDE_OFF ends the pass at the first scene shape; the other two differ just in the normal that
// they slide along.
enum PassSliding { SLIDE_OFF, SLIDE_ON, SLIDE_ON_STEEP_AS_WALLS };

// Sweeps towards the target, stops short of the nearest contact, bends the rest of the way along
// the surface and repeats. `hint` carries the last triangle hit from sweep to sweep and, through
// the caller's array, from move to move.
PassResult sweep_pass(const Sweeper &s, PxVec3 centre, const PxVec3 &displacement, PassSliding sliding,
                      u32 &hint) {
    PassResult r = {0, {0, 0, 0}, centre, nullptr};
    if (displacement.x == 0 && displacement.y == 0 && displacement.z == 0) return r;
    PxVec3 target = centre + displacement;
    const float minimum_step = displacement.magnitude() * 0.01f;
    // A tiny displacement can have non-zero components and still a magnitude that underflows to
    // zero.
    if (minimum_step == 0) return r;
    const float co = s.params.contact_offset;
    for (u32 i = 0; i < MAX_ITERATIONS; ++i) {
        PxVec3 dir = target - centre;
        // A partial update: the records stay as they are while the swept box lies inside the
        // cached bounds, and are gathered anew once a slide leads out of them.
        if (mover_collision::update_cache_for_sweep(s.cache, s.params, centre, dir, false, s.scene, s.filters,
                                                    s.obstacles))
            r.touched = nullptr; // the records moved
        const float length = dir.magnitude();
        if (length < minimum_step) break;
        dir = dir * (1.0f / length);
        // In a corner the slides can turn the capsule round; it must not travel against the
        // displacement it was asked for.
        if (dir.dot(displacement) <= 0) break;
        // Looks further than the target by the contact offset, so that a surface just behind the
        // target is still met and the gap to it kept.
        MoverSweepContact contact = {{0, 0, 0}, {0, 0, 0}, length + co, nullptr};
        if (!mover_collision::sweep_records(s.cache, s.params, centre, dir, contact, hint)) {
            centre = target;
            break;
        }
        r.normal = contact.normal;
        r.touched = contact.touched;
        if (s.hits) s.hits->push_back(hit_of(contact, dir, length));
        ++r.contacts;
        // Stops one contact offset before the surface: with 0.05, a contact at 0.45 advances the
        // centre by 0.4. A contact nearer than the offset leaves the centre in place, as backing
        // off could run into something behind.
        if (contact.distance > co) centre = centre + dir * (contact.distance - co);
        const PxVec3 n =
            sliding == SLIDE_ON_STEEP_AS_WALLS ? wall_normal(contact.normal, s.params) : contact.normal;
        target = slide_target(centre, target, dir, n);
        // Obstacles of other movers do not stop a down pass.
        if (sliding == SLIDE_OFF && contact.touched->kind > MOVER_OBSTACLE_CAPSULE) break;
    }
    r.centre = centre;
    return r;
}

float centre_height(const MoverParams &p) {
    return p.radius + p.contact_offset + p.height * 0.5f;
}

// Copies the header, since the next pass may rebuild the records that `touched` points into. Null
// keeps what an earlier pass stored.
void keep_touched(MoveResult &result, const MoverGeometry *touched) {
    if (touched) result.touched = *touched;
}

} // namespace

namespace mover_collision {

// Splits the displacement along `up` and feeds the end centre of each pass to the next. The order
// matters: the lift comes first so that the side pass does not scrape the floor, and the down pass
// settles the capsule and decides about the ground.
MoveResult move_character(const MoverParams &params, MoverGeometryCache &cache, u32 triangle_indices[4],
                          physx::PxScene &scene, const MoverQueryFilters &filters,
                          const MoverObstacles &obstacles, const PxVec3 &foot, const PxVec3 &displacement,
                          Array<MoverHit> &hits) {
    const Sweeper s = {params, cache, scene, filters, obstacles, &hits};
    const PxVec3 &u = params.up;
    const float co = params.contact_offset;
    MoveResult result = {};
    result.touched.kind = MOVER_NO_GEOMETRY;
    PxVec3 c = foot + u * centre_height(params);

    // Every move lifts the capsule by the contact offset before the side pass and lowers it after.
    const float v = u.dot(displacement);
    // The three passes add up to the displacement. For (1, 0, -0.2), up Z and an offset of 0.05
    // they are 0.05 up, (1, 0, 0) sideways and 0.25 down; for a rise of 0.3 they are 0.35 up and
    // 0.05 down.
    const PxVec3 side = displacement - u * v;
    const PxVec3 up_pass = v >= 0 ? u * (v + co) : u * co;
    const PxVec3 down_pass = v >= 0 ? u * -co : u * (v - co);

    // Full, so that dynamic shapes and other movers are gathered at their present places once per
    // move; the passes then reuse them.
    update_cache_for_sweep(cache, params, c, displacement, true, scene, filters, obstacles);
    const PassResult up = sweep_pass(s, c, up_pass, SLIDE_ON, triangle_indices[0]);
    result.collides_up = up.contacts > 0;
    const PassResult sides = sweep_pass(s, up.centre, side, SLIDE_ON_STEEP_AS_WALLS, triangle_indices[1]);
    result.collides_sides = sides.contacts > 0;
    const PassResult down = sweep_pass(s, sides.centre, down_pass, SLIDE_OFF, triangle_indices[2]);
    result.collides_down = result.standing = down.contacts > 0;
    keep_touched(result, down.touched);
    c = down.centre;

    const float slope = u.dot(down.normal);
    if (down.contacts && slope >= 0 && slope < params.slope_limit) {
        // Too steep to stand on: slide down by what the down pass has not covered.
        const PassResult retest =
            sweep_pass(s, c, down_pass + sides.centre - c, SLIDE_ON, triangle_indices[3]);
        // No contact yields 0, which is below a positive slope limit, so a capsule that slides off
        // into the air is not standing although collides_down stays set.
        const float n = retest.contacts ? u.dot(retest.normal) : 0.0f;
        result.standing = n < 0 || n >= params.slope_limit;
        keep_touched(result, retest.touched);
        c = retest.centre;
    }
    result.position = vector(c - u * centre_height(params));
    return result;
}

// Pushes the capsule out of the deepest overlap, again and again, because one push can lead into
// another shape. `unresolved` is cleared only by a check that finds no overlap, so a push in the
// last iteration, or one past the maximum distance, leaves it set.
DepenetrationResult depenetrate(const MoverParams &params, MoverGeometryCache &cache, physx::PxScene &scene,
                                const MoverQueryFilters &filters, const MoverObstacles &obstacles,
                                const PxVec3 &foot, float maximum_distance) {
    DepenetrationResult r = {foot, foot, 0, 1, 0, nullptr, 0};
    const PxVec3 start = foot + params.up * centre_height(params);
    PxVec3 centre = start;
    update_cache_for_overlap(cache, params, centre, true, scene, filters, obstacles);
    for (u32 i = 0; i < MAX_ITERATIONS; ++i) {
        update_cache_for_overlap(cache, params, centre, false, scene, filters, obstacles);
        MoverPenetration p;
        if (!deepest_penetration(cache, params, centre, p)) {
            r.unresolved = 0;
            break;
        }
        // The added offset leaves the usual gap: a depth of 0.1 moves the centre by 0.15.
        centre = centre + p.direction * (p.depth + params.contact_offset);
        // Keeps what the first push came from; later pushes do not replace it.
        if (!r.penetrated) {
            if (p.touched->kind > MOVER_OBSTACLE_CAPSULE) {
                r.touched_kind = MoverHit::SHAPE;
                memcpy(&r.shape, p.touched->reference, sizeof r.shape);
            } else {
                r.touched_kind =
                    p.touched->kind == MOVER_OBSTACLE_BOX ? MoverHit::OBSTACLE_BOX : MoverHit::OTHER_MOVER;
                r.obstacle = p.touched->reference[0];
            }
        }
        r.penetrated = 1;
        // Tested after the push, so the resolved position may lie beyond the maximum distance.
        if ((centre - start).magnitudeSquared() > maximum_distance * maximum_distance) break;
    }
    r.resolved = centre - params.up * centre_height(params);
    return r;
}

} // namespace mover_collision

// The stored height is the length between the cap centres. Both sizes are kept at 0.001 or more,
// so a description with a small radius or height still gives a valid capsule. overlap_cache_stamp
// copies move_cache_stamp and therefore relies on being declared after it.
Mover::Mover(PhysxPhysicsWorld &w, physx::PxScene &s, const MoverDesc &desc, const Vector3 &p, void *o)
    : tag(TAG), world(&w), scene(&s), up(0, 0, 1), slope_limit(0.707f), contact_offset(CONTACT_OFFSET),
      radius(std::max(desc.radius - CONTACT_OFFSET, 0.001f)),
      height(std::max(desc.height - 2 * desc.radius, 0.001f)), query_filters{nullptr, nullptr, QUERY_FLAGS},
      owner(o), group_mask(0), collides_with_mask(0), move_cache(w.allocator()),
      move_cache_stamp(w.static_geometry_change_count()), overlap_cache(w.allocator()),
      overlap_cache_stamp(move_cache_stamp), cached_triangle_indices{0, 0, 0, 0},
      actor_collision_event(desc.actor_collision_event), mover_collision_event(desc.mover_collision_event),
      sequence(NONE), position(p), pending_displacement{0, 0, 0}, last_move{}, standing(0),
      standing_frames(0), flying_frames(0), actor_down{nullptr, Actor::NONE} {
    // A cosine, not an angle: normals are compared with it by their dot product with `up`.
    slope_limit = desc.slope_limit;
    last_move.touched.kind = MOVER_NO_GEOMETRY;
    const IdString32 filter(desc.collision_filter);
    const PhysicsProperties *properties = physics_properties::current();
    if (properties && physics_properties::has_collision_filter(*properties, filter)) {
        const CollisionFilter f = physics_properties::collision_filter(*properties, filter);
        group_mask = f.a, collides_with_mask = f.b;
    } else {
        // Without the filter the mover meets nothing rather than reading past the filter table.
        logging::log(LOG_WARNING, "Physics",
                     temp_printf("No such collision filter %s for a mover: it collides with nothing.",
                                 filter.to_string()));
    }
}

// Clearing the tag makes MoverPool::live_mover turn this address down, and clearing the sequence
// parts it from references handed out before.
Mover::~Mover() {
    sequence = NONE;
    tag = 0;
    reset_cache(move_cache);
    reset_cache(overlap_cache);
}

// Each 64-bit mask is split low word first: a collides-with mask of 0x0000000100000002 gives word0
// = 2 and word1 = 1. The mover's own group fills the last two words.
physx::PxFilterData Mover::filter_words() const {
    return physx::PxFilterData(u32(collides_with_mask), u32(collides_with_mask >> 32), u32(group_mask),
                               u32(group_mask >> 32));
}

PxVec3 Mover::centre_of(const Vector3 &foot) const {
    return px(foot) + up * centre_height(params());
}

// The ends are the centres of the two caps, so the capsule reaches one radius further.
void Mover::axis_segment(PxVec3 &start, PxVec3 &end) const {
    const PxVec3 c = centre_of(position), half = up * (height * 0.5f);
    start = c - half, end = c + half;
}

// The sequence is drawn at the first request and kept from then on, so repeated references to one
// mover compare equal.
MoverReference Mover::reference() {
    if (sequence == NONE) sequence = world->mover_slots.next_sequence();
    return {this, sequence};
}

// The pair was taken during the last move; a differing sequence means the slot no longer belongs
// to that actor, and the result is null.
Actor *Mover::actor_colliding_down() const {
    return actor_down.actor && actor_down.actor->sequence == actor_down.sequence ? actor_down.actor : nullptr;
}

void Mover::set_max_slope_angle(float radians) {
    const float c = std::cos(radians);
    // The tolerance is on the cosine, which is flat near zero: going from 0 to 0.01 radians
    // changes it by 0.00005 and is ignored.
    if (std::abs(c - slope_limit) < 0.0001f) return;
    slope_limit = c;
    reset_cache(move_cache);
}

float Mover::max_slope_angle() const {
    // Clamped because acos gives NaN outside -1 to 1.
    return std::acos(std::min(1.0f, std::max(-1.0f, slope_limit)));
}

// Both caches were gathered under the old masks, and their static part would otherwise survive
// until the mover leaves the cached bounds.
void Mover::set_collision_filter(u64 group, u64 collides_with) {
    group_mask = group, collides_with_mask = collides_with;
    reset_cache(move_cache);
    reset_cache(overlap_cache);
}

// Fills two parallel arrays: the index of a capsule travels through its record and
// MoverHit::obstacle back to `others`. The test is one-sided, this mover's mask against the
// other's group.
void Mover::gather_obstacles(Array<MoverObstacleCapsule> &capsules, Array<Mover *> &others) const {
    for (Mover *m : world->moving) {
        if (m == this || !(m->group_mask & collides_with_mask)) continue;
        PxVec3 s, e;
        m->axis_segment(s, e);
        capsules.push_back({{s.x, s.y, s.z}, {e.x, e.y, e.z}, m->radius});
        others.push_back(m);
    }
}

void Mover::move(const Vector3 &displacement) {
    // The caches hold shapes of the scene: a removed static actor must leave them before any use.
    if (world->static_geometry_change_count() != move_cache_stamp) {
        reset_cache(move_cache);
        move_cache_stamp = world->static_geometry_change_count();
    }
    const PxVec3 d = px(displacement) + px(pending_displacement);
    // Cleared as it is consumed, so a pending displacement acts in one move.
    pending_displacement = {0, 0, 0};
    TempAllocator scratch;
    const physx::PxFilterData data = filter_words();
    // `data` is a local, so the pointer must be cleared again before this function returns.
    query_filters = {&data, nullptr, QUERY_FLAGS};

    Array<MoverObstacleCapsule> capsules(scratch);
    Array<Mover *> others(scratch);
    gather_obstacles(capsules, others);
    const MoverObstacles obstacles = {capsules.data(), capsules.size()};
    Array<MoverHit> hits(scratch);
    {
        memory_globals::NewDeleteTrapOff trap; // the physics layer calls into Bullet
        last_move = mover_collision::move_character(params(), move_cache, cached_triangle_indices, *scene,
                                                    query_filters, obstacles, px(position), d, hits);
    }
    position = last_move.position;
    post_hit_events(hits.data(), hits.size(), others.data());

    actor_down = {nullptr, Actor::NONE};
    // Excludes obstacles, whose reference is an index and not a shape pointer, and the marker for
    // nothing touched.
    if (last_move.touched.kind > MOVER_OBSTACLE_CAPSULE && last_move.touched.kind < MOVER_NO_GEOMETRY) {
        const physx::PxShape *shape;
        memcpy(&shape, last_move.touched.reference, sizeof shape);
        actor_down = world->actors.reference(static_cast<Actor *>(shape->getActor()->userData));
    }
    standing = last_move.standing;
    if (standing)
        ++standing_frames, flying_frames = 0;
    else
        ++flying_frames, standing_frames = 0;
    query_filters.data = nullptr;
}

// Posts one event per contact, so a shape met in several passes is reported several times. Either
// kind of event is left out when its id is NONE.
void Mover::post_hit_events(const MoverHit *hits, u32 count, Mover *const *others) {
    if (actor_collision_event == NONE && mover_collision_event == NONE) return;
    for (u32 i = 0; i < count; ++i) {
        const MoverHit &h = hits[i];
        if (h.kind == MoverHit::SHAPE && actor_collision_event != NONE) {
            physx::PxRigidActor *px_actor = h.shape->getActor();
            // A shape can be detached, or its actor taken out of the scene; such a hit has no
            // actor to report.
            if (!px_actor || !px_actor->getScene()) continue;
            MoverHitActorEvent e = {reference(),
                                    world->actors.reference(static_cast<Actor *>(px_actor->userData)),
                                    {h.position.x, h.position.y, h.position.z},
                                    {h.normal.x, h.normal.y, h.normal.z},
                                    {h.direction.x, h.direction.y, h.direction.z},
                                    h.length};
            world->post_event(&e, IdString32(MOVER_HIT_ACTOR_EVENT), sizeof e);
        } else if (h.kind == MoverHit::OTHER_MOVER && mover_collision_event != NONE) {
            MoverHitMoverEvent e = {reference(), others[h.obstacle]->reference()};
            world->post_event(&e, IdString32(MOVER_HIT_MOVER_EVENT), sizeof e);
        }
    }
}

DepenetrationResult Mover::depenetrate_here(const Vector3 &foot, float maximum_distance) {
    memory_globals::NewDeleteTrapOff trap; // the physics layer calls into Bullet
    // This cache has its own stamp, since a move renews just the other one.
    if (world->static_geometry_change_count() != overlap_cache_stamp) {
        reset_cache(overlap_cache);
        overlap_cache_stamp = world->static_geometry_change_count();
    }
    const physx::PxFilterData data = filter_words();
    query_filters = {&data, nullptr, QUERY_FLAGS};
    const MoverObstacles none = {nullptr, 0}; // other movers are not considered
    const DepenetrationResult r = mover_collision::depenetrate(params(), overlap_cache, *scene, query_filters,
                                                               none, px(foot), maximum_distance);
    query_filters.data = nullptr;
    return r;
}

// A fit may need a push: the returned position can differ from `foot`, and the mover itself stays
// where it is.
MoverFit Mover::fits_at(const Vector3 &foot, float maximum_distance) {
    const DepenetrationResult r = depenetrate_here(foot, maximum_distance);
    return {!r.unresolved, vector(r.resolved)};
}

// Reports the offset and the resolved position but leaves `position` unchanged; applying them is
// up to the caller.
MoverSeparation Mover::separate(float maximum_distance) {
    const DepenetrationResult r = depenetrate_here(position, maximum_distance);
    MoverSeparation s = {r.penetrated,
                         u8(!r.unresolved),
                         vector(r.resolved - px(position)),
                         vector(r.resolved),
                         {nullptr, Actor::NONE}};
    if (r.penetrated && r.touched_kind == MoverHit::SHAPE)
        s.touched_actor = world->actors.reference(static_cast<Actor *>(r.shape->getActor()->userData));
    return s;
}

void Mover::debug_draw(LineObject &lines) const {
    const PxVec3 c = centre_of(position), half = up * (height * 0.5f);
    const Vector3 bottom = vector(c - half), top = vector(c + half), centre = vector(c);
    // The inner capsule is the one that is swept, the outer one adds the contact offset.
    lines.add_capsule(0xFF803300, bottom, top, radius, 40, 0, 12);
    lines.add_capsule(0xFFFF8000, bottom, top, radius + contact_offset, 40, 0, 12);
    const DebugLine cross[2] = {
        {{c.x - radius, c.y, c.z}, {c.x + radius, c.y, c.z}, 0xFFFFFF00},
        {{c.x, c.y - radius, c.z}, {c.x, c.y + radius, c.z}, 0xFFFFFF00},
    };
    lines.add_lines(cross, 2);
    lines.add_arrow(0xFFFFFF00, vector(c - up * (height * 0.5f + radius)), centre, 0.1f, 0.025f);
    const u32 colour = standing ? 0xFF808080 : 0xFF3C3C3C;
    // Circles shrink from twice the full radius in steps of 0.2: a full radius of 0.45 draws 0.9,
    // 0.7, 0.5, 0.3 and 0.1.
    for (float r = 2 * (radius + contact_offset); r > 0; r -= 0.2f)
        lines.add_circle(colour, position, r, vector(up), 40);
}

namespace {
// Lets live_mover look up an address without being told which pool it came from.
PoolRegistry<MoverPool> live_mover_pools;
} // namespace

// Starting with a full last block makes the first allocation open a real one.
MoverPool::MoverPool(Allocator &a)
    : allocator(&a), blocks(a), used_in_last_block(BLOCK_SIZE), free_list(nullptr) {
    live_mover_pools.add(this);
}

MoverPool::~MoverPool() {
    // Leaves the registry before the blocks are freed, so that no lookup walks through freed
    // memory.
    live_mover_pools.remove(this);
    destroy();
}

bool MoverPool::holds(const void *address) const {
    return pool_registry::in_blocks(blocks.data(), blocks.size(), BLOCK_SIZE, used_in_last_block,
                                    sizeof(Mover), address);
}

// The pool lookup has to come first: reading the tag is valid just for an address inside a block.
Mover *MoverPool::live_mover(const void *address) {
    if (!live_mover_pools.holder(address)) return nullptr;
    Mover *mover = static_cast<Mover *>(const_cast<void *>(address));
    return mover->tag == Mover::TAG ? mover : nullptr;
}

// Returns raw storage, latest released slot first; the caller constructs the mover in it. Blocks
// are not reallocated, so movers keep their addresses as the pool grows.
void *MoverPool::allocate() {
    if (free_list) {
        Mover *m = free_list;
        free_list = reinterpret_cast<Mover *>(m->world);
        return m;
    }
    if (used_in_last_block == BLOCK_SIZE) {
        blocks.push_back(allocator->allocate(u64(BLOCK_SIZE) * sizeof(Mover), alignof(Mover)).pointer);
        used_in_last_block = 0;
    }
    return static_cast<Mover *>(blocks.back()) + used_in_last_block++;
}

// The free list is threaded through `world`, which leaves the cleared `tag` intact for live_mover.
// No destructor runs here, so the mover must have been destroyed already.
void MoverPool::release(Mover *mover) {
    mover->world = reinterpret_cast<PhysxPhysicsWorld *>(free_list);
    free_list = mover;
}

// Frees the blocks without running destructors; movers must be destroyed beforehand or the memory
// of their caches is lost. The pool is then empty and can allocate again.
void MoverPool::destroy() {
    for (void *b : blocks)
        allocator->deallocate(b);
    blocks.clear();
    used_in_last_block = BLOCK_SIZE;
    free_list = nullptr;
}

} // namespace tarrowen
