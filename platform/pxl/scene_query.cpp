// Scene queries: Bullet's broad phase finds the actors near the query; each of their shapes is
// filtered and tested on its own, so hits name the shape and, for meshes, the triangle.
#include "pxl/query_internal.h"
#include "pxl/scene_state.h"

#include <algorithm>

namespace physx {

namespace {

// A shape has to be open to queries, belong to an actor kind the query asks for, and share a bit
// with the query's filter words.
bool passes(const PxShape &shape, const PxRigidActor &actor, const PxQueryFilterData &filter) {
    if (!(shape.getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE)) return false;
    const bool isStatic = actor.getType() == PxActorType::eRIGID_STATIC;
    if (!(filter.flags & (isStatic ? PxQueryFlag::eSTATIC : PxQueryFlag::eDYNAMIC))) return false;
    const PxFilterData &q = filter.data;
    // Four zero words mean no filtering by data. Otherwise one common bit in the same word is
    // enough: a query word0 of 6 accepts a shape word0 of 2 (6 & 2 = 2) and refuses 8.
    if ((q.word0 | q.word1 | q.word2 | q.word3) == 0) return true;
    const PxFilterData s = shape.getQueryFilterData();
    return ((q.word0 & s.word0) | (q.word1 & s.word1) | (q.word2 & s.word2) | (q.word3 & s.word3)) != 0;
}

// Applies, from the inside out, the Bullet shape's own offset, the shape's pose in the actor and
// the actor's pose in the world.
btTransform shape_world(const PxRigidActor &actor, const PxShape &shape) {
    btTransform child;
    child.setFromOpenGLMatrix(static_cast<const float *>(shape.bulletChildTransform()));
    return to_bt(actor.getGlobalPose() * shape.getLocalPose()) * child;
}

PxReal distance_of(const PxLocationHit &h) {
    return h.distance;
}
// Picked for overlap hits, which carry no distance. Ray and sweep hits match the overload above,
// their nearer base class.
PxReal distance_of(const PxQueryHit &) {
    return 0;
}

// The type is kept beside the hit because finish() needs it after sorting to find the nearest
// block.
template <typename Hit> struct Entry {
    Hit hit;
    PxQueryHitType::Enum type;
};

// Hits of one query: most queries find few, which stay on the stack.
template <typename T> struct HitList {
    enum { INLINE = 32 };
    HitList() = default;
    // `data` may point into the object's own `local` array, so a member-wise copy would point into
    // the other list.
    HitList(const HitList &) = delete;
    HitList &operator=(const HitList &) = delete;
    ~HitList() {
        if (data != local) btAlignedFree(data);
    }
    void push_back(const T &v) {
        // Doubles when full: the 33rd hit moves the list from the stack to 64 heap slots, the 65th
        // to 128. Elements are assigned into raw memory and not destroyed, so T has to be plain
        // data.
        if (count == capacity) {
            T *grown = static_cast<T *>(btAlignedAlloc(sizeof(T) * capacity * 2, 16));
            for (int i = 0; i < count; ++i)
                grown[i] = data[i];
            if (data != local) btAlignedFree(data);
            data = grown;
            capacity *= 2;
        }
        data[count++] = v;
    }
    int size() const { return count; }
    T &operator[](int i) { return data[i]; }
    T local[INLINE];
    T *data = local;
    int count = 0, capacity = INLINE;
};

// Gathers the hits of one query and hands them over by the blocking and touching rules.
template <typename Hit> struct Gather {
    Gather(PxHitCallback<Hit> &out, const PxQueryFilterData &filter, PxQueryFilterCallback *callback,
           PxHitFlags flags)
        : out(&out), filter(filter), callback(callback), flags(flags),
          prefilter(callback && (filter.flags & PxQueryFlag::ePREFILTER)),
          postfilter(callback && (filter.flags & PxQueryFlag::ePOSTFILTER)),
          anyHit(filter.flags & PxQueryFlag::eANY_HIT),
          nearestOnly(!prefilter && !postfilter && out.maxNbTouches == 0) {}

    // How far a hit may be and still matter: only nearer ones when just the nearest is kept.
    PxReal limit() const { return nearestOnly && hasNearest ? distance_of(nearest) : -1; }

    // The shape's hit type before its test; eNONE skips it.
    PxQueryHitType::Enum admit(const PxShape &shape, const PxRigidActor &actor) {
        // `done` is set once an any-hit query has its hit, and the remaining shapes are then
        // skipped without a test.
        if (done || !passes(shape, actor, filter)) return PxQueryHitType::eNONE;
        if (!prefilter) return PxQueryHitType::eTOUCH;
        // The callback gets a copy, so a change made for one shape does not carry over to the
        // next.
        PxHitFlags f = flags;
        return callback->preFilter(filter.data, &shape, &actor, f);
    }

    void add(Hit hit, PxQueryHitType::Enum type, PxShape *shape, PxRigidActor *actor) {
        // Filled in before the post-filter runs, so that the callback can see which shape and
        // actor were hit.
        hit.shape = shape;
        hit.actor = actor;
        // The post-filter's answer replaces the type given by admit().
        if (postfilter) type = callback->postFilter(filter.data, hit);
        if (type == PxQueryHitType::eNONE) return;
        if (anyHit) done = true;
        if (nearestOnly) {
            // The strict comparison keeps the first of two equally near hits. Once a nearest hit
            // exists, limit() passes its distance on to the ray tests.
            if (!hasNearest || distance_of(hit) < distance_of(nearest)) nearest = hit, hasNearest = true;
            return;
        }
        hits.push_back({hit, type});
    }

    // Hands the gathered hits to the caller's callback object, nearest first, and returns whether
    // there was a result. finalizeQuery() is called once on each path, as the last step before the
    // return value is read.
    bool finish() {
        PxHitCallback<Hit> &cb = *out;
        cb.hasBlock = false;
        cb.nbTouches = 0;
        if (nearestOnly) {
            if (hasNearest) cb.block = nearest, cb.hasBlock = true;
            cb.finalizeQuery();
            return cb.hasBlock;
        }
        Entry<Hit> *first = hits.size() ? &hits[0] : nullptr;
        std::sort(first, first + hits.size(), [](const Entry<Hit> &a, const Entry<Hit> &b) {
            return distance_of(a.hit) < distance_of(b.hit);
        });
        // Whatever its type, the nearest of the gathered hits becomes the block. It need not be
        // the nearest in the scene, as the search stops early.
        if (anyHit && hits.size() > 0) {
            cb.block = hits[0].hit;
            cb.hasBlock = true;
            cb.finalizeQuery();
            return true;
        }
        // Touches count only in front of the nearest block.
        int end = hits.size();
        // With a touch at distance 1, a block at 2 and a touch at 3, `end` becomes 1: the block is
        // reported, the first touch is handed over and the last is dropped.
        for (int i = 0; i < hits.size(); ++i)
            if (hits[i].type == PxQueryHitType::eBLOCK) {
                cb.block = hits[i].hit;
                cb.hasBlock = true;
                end = i;
                break;
            }
        // With no room for touches, a pre-filtered query reports a block or nothing.
        if (cb.maxNbTouches == 0) {
            // Without a pre-filter every hit touches: the nearest stands for them all.
            if (!prefilter && !cb.hasBlock && end > 0) cb.block = hits[0].hit, cb.hasBlock = true;
            cb.finalizeQuery();
            return cb.hasAnyHits();
        }
        int i = 0;
        while (i < end) {
            // When the buffer is full, processTouches() may take its contents and let the loop go
            // on with the same hit. Five touches and a buffer of two mean calls before the third
            // and the fifth, and the last touch stays in the buffer for the caller.
            if (cb.nbTouches == cb.maxNbTouches) {
                if (cb.processTouches(cb.touches, cb.nbTouches)) {
                    cb.nbTouches = 0;
                    continue;
                }
                // The buffer is full and the query ends: the next hit blocks.
                cb.block = hits[i].hit;
                // This hit lies no farther than any block found earlier, so it may take that
                // block's place.
                cb.hasBlock = true;
                break;
            }
            cb.touches[cb.nbTouches++] = hits[i++].hit;
        }
        cb.finalizeQuery();
        return cb.hasAnyHits();
    }

    PxHitCallback<Hit> *out;
    PxQueryFilterData filter;
    PxQueryFilterCallback *callback;
    PxHitFlags flags;
    bool prefilter, postfilter, anyHit, nearestOnly;
    bool done = false, hasNearest = false;
    Hit nearest;
    HitList<Entry<Hit>> hits;
};

// Gives null for a proxy without an object or an object without an actor; the visitors pass over
// both.
PxRigidActor *proxy_actor(const btBroadphaseProxy *proxy) {
    const btCollisionObject *object = static_cast<const btCollisionObject *>(proxy->m_clientObject);
    return object ? static_cast<PxRigidActor *>(object->getUserPointer()) : nullptr;
}

struct RayVisitor : btCollisionWorld::RayResultCallback {
    RayVisitor(Gather<PxRaycastHit> &gather, const PxVec3 &origin, const PxVec3 &dir, PxReal distance)
        : gather(&gather), ray(origin, dir, distance) {}
    // The whole test happens in this filter hook, which Bullet calls for each object its broad
    // phase finds along the ray. Returning false keeps Bullet from running its own test, so
    // addSingleResult() has nothing to do.
    bool needsCollision(btBroadphaseProxy *proxy) const override {
        PxRigidActor *actor = proxy_actor(proxy);
        if (!actor) return false;
        btCollisionObject *object = static_cast<btCollisionObject *>(proxy->m_clientObject);
        const PxU32 n = actor->getNbShapes();
        for (PxU32 i = 0; i < n; ++i) {
            PxShape *shape = actor->shapeAt(i);
            const PxQueryHitType::Enum type = gather->admit(*shape, *actor);
            if (type == PxQueryHitType::eNONE) continue;
            const PxGeometryType::Enum kind = shape->getGeometryType();
            // Filled for height fields only; for other kinds it is handed on in its default state.
            PxHeightFieldGeometry field;
            if (kind == PxGeometryType::eHEIGHTFIELD) shape->getHeightFieldGeometry(field);
            PxRaycastHit hit;
            bool found;
            // An actor of one shape carries it in its own object, as Bullet's own ray test sees it.
            if (object->getCollisionShape() == shape->bulletShape()) {
                found = pxl_raycast_shape(ray, *object, shape->bulletShape(), object->getWorldTransform(),
                                          kind, &field, hit, gather->limit());
            } else {
                // Shapes of an actor with several are tested one at a time, each placed in the
                // world on the scratch object, so that the hit names the right shape.
                const btTransform world = shape_world(*actor, *shape);
                btCollisionObject &carrier = scratch();
                carrier.setWorldTransform(world);
                carrier.setCollisionShape(shape->bulletShape());
                found = pxl_raycast_shape(ray, carrier, shape->bulletShape(), world, kind, &field, hit,
                                          gather->limit());
            }
            if (found) gather->add(hit, type, shape, actor);
        }
        return false;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult &, bool) override { return 1; }
    // The carrier was built in place inside `storage`, so it needs its destructor called by hand
    // and no delete.
    ~RayVisitor() override {
        if (carrier) carrier->~btCollisionObject();
    }
    // An object to carry the shapes of actors with several; made on first use (most actors have one).
    btCollisionObject &scratch() const {
        if (!carrier) carrier = new (storage) btCollisionObject();
        return *carrier;
    }
    Gather<PxRaycastHit> *gather;
    PxlRay ray;
    // Aligned to 16 bytes because Bullet's object holds vectors and matrices that need it.
    // Mutable, as needsCollision() is const and builds the carrier on demand.
    alignas(16) mutable unsigned char storage[sizeof(btCollisionObject)];
    mutable btCollisionObject *carrier = nullptr;
};

struct SweepVisitor : btCollisionWorld::ConvexResultCallback {
    SweepVisitor(Gather<PxSweepHit> &gather, const btConvexShape *cast, const btTransform &from,
                 const PxVec3 &dir, PxReal distance, PxHitFlags flags)
        : gather(&gather), cast(cast), from(from), dir(dir), distance(distance), flags(flags) {}
    // Works like the ray visitor: tests each admitted shape here and returns false to skip
    // Bullet's own sweep. The tests run over the full distance, and Gather::add() picks the
    // nearest hit.
    bool needsCollision(btBroadphaseProxy *proxy) const override {
        PxRigidActor *actor = proxy_actor(proxy);
        if (!actor) return false;
        for (PxU32 i = 0; i < actor->getNbShapes(); ++i) {
            PxShape *shape = actor->shapeAt(i);
            const PxQueryHitType::Enum type = gather->admit(*shape, *actor);
            if (type == PxQueryHitType::eNONE) continue;
            PxSweepHit hit;
            if (pxl_sweep_shape(cast, from, dir, distance, shape->bulletShape(), shape_world(*actor, *shape),
                                flags, hit))
                gather->add(hit, type, shape, actor);
        }
        return false;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult &, bool) override { return 1; }
    Gather<PxSweepHit> *gather;
    const btConvexShape *cast;
    btTransform from;
    PxVec3 dir;
    PxReal distance;
    PxHitFlags flags;
};

struct OverlapVisitor : btBroadphaseAabbCallback {
    OverlapVisitor(Gather<PxOverlapHit> &gather, const btCollisionShape *query, const btTransform &at)
        : gather(&gather), query(query), at(at) {}
    // The broad phase compares boxes only, so each admitted shape gets an exact test here.
    // Returning false says no more candidates are needed.
    bool process(const btBroadphaseProxy *proxy) override {
        PxRigidActor *actor = proxy_actor(proxy);
        if (!actor) return true;
        for (PxU32 i = 0; i < actor->getNbShapes(); ++i) {
            PxShape *shape = actor->shapeAt(i);
            const PxQueryHitType::Enum type = gather->admit(*shape, *actor);
            if (type == PxQueryHitType::eNONE) continue;
            if (pxl_overlap_shapes(query, at, shape->bulletShape(), shape_world(*actor, *shape)))
                gather->add(PxOverlapHit(), type, shape, actor);
        }
        return !gather->done;
    }
    Gather<PxOverlapHit> *gather;
    const btCollisionShape *query;
    btTransform at;
};

// Sweeps cast the query shape to btConvexShape without a further check, so a kind added here must
// be a convex shape in Bullet too.
bool convex_geometry(const PxGeometry &g) {
    const PxGeometryType::Enum t = g.getType();
    return t == PxGeometryType::eSPHERE || t == PxGeometryType::eBOX || t == PxGeometryType::eCAPSULE ||
           t == PxGeometryType::eCONVEXMESH;
}

} // namespace

bool PxScene::raycast(const PxVec3 &origin, const PxVec3 &unitDir, PxReal distance,
                      PxRaycastCallback &hitCall, PxHitFlags hitFlags, const PxQueryFilterData &filterData,
                      PxQueryFilterCallback *filterCall) const {
    // Cleared before any check, so a refused query does not leave the results of an earlier one in
    // the caller's object.
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    // An infinite distance passes this test and is cut to 1e18 below, whose square, 1e36, still
    // fits in a float.
    if (!origin.isFinite() || !unitDir.isFinite() || std::isnan(distance)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxScene::raycast(): the ray is not finite.");
        return false;
    }
    if (distance < 0) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxScene::raycast(): maxDist is negative.");
        return false;
    }
    // A ray without length is not an error; it just hits nothing.
    if (distance == 0 || unitDir.magnitudeSquared() == 0) return false;
    // Callers cast "as far as it goes" with FLT_MAX; Bullet's ray end point and its squared length
    // must stay finite, and nothing lies that far anyway.
    distance = std::min(distance, PxReal(1e18f));
    Gather<PxRaycastHit> gather(hitCall, filterData, filterCall, hitFlags);
    RayVisitor visitor(gather, origin, unitDir, distance);
    {
        // The lock covers the search, including the pre- and post-filter callbacks called from the
        // visitor. It is released before finish(), so processTouches() and finalizeQuery() run
        // outside it.
        PxlWorldLock lock;
        state_->world->rayTest(to_bt(origin), to_bt(origin + unitDir * distance), visitor);
    }
    return gather.finish();
}

bool PxScene::sweep(const PxGeometry &geometry, const PxTransform &pose, const PxVec3 &unitDir,
                    PxReal distance, PxSweepCallback &hitCall, PxHitFlags hitFlags,
                    const PxQueryFilterData &filterData, PxQueryFilterCallback *filterCall) const {
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    // A zero distance is allowed, as a test of the starting position, unless the caller rules out
    // initial overlap; then there would be nothing left to test.
    if (!pxl_finite(pose) || !unitDir.isFinite() || std::isnan(distance) || distance < 0 ||
        (distance == 0 && (hitFlags & PxHitFlag::eASSUME_NO_INITIAL_OVERLAP))) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "PxScene::sweep(): sweep distance must be >=0 or >0 with eASSUME_NO_INITIAL_OVERLAP.");
        return false;
    }
    PxlQueryShape shape(geometry);
    if (!shape.shape || !convex_geometry(geometry)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxScene::sweep(): the geometry must be a valid convex.");
        return false;
    }
    const btTransform from = shape.at(pose);
    btTransform to = from;
    // The sweep is a pure move: both ends share the rotation, and only the origin shifts by
    // direction times distance.
    to.setOrigin(from.getOrigin() + to_bt(unitDir * distance));
    Gather<PxSweepHit> gather(hitCall, filterData, filterCall, hitFlags);
    // Relies on the convex check above. The visitor keeps this pointer, so `shape` has to outlive
    // the search.
    auto *cast = static_cast<btConvexShape *>(shape.shape);
    SweepVisitor visitor(gather, cast, from, unitDir, distance, hitFlags);
    {
        PxlWorldLock lock;
        state_->world->convexSweepTest(cast, from, to, visitor);
    }
    return gather.finish();
}

bool PxScene::overlap(const PxGeometry &geometry, const PxTransform &pose, PxOverlapCallback &hitCall,
                      const PxQueryFilterData &filterData, PxQueryFilterCallback *filterCall) const {
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    PxlQueryShape shape(geometry);
    if (!pxl_finite(pose) || !shape.shape || !convex_geometry(geometry)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "PxScene::overlap(): the geometry must be a valid convex.");
        return false;
    }
    const btTransform at = shape.at(pose);
    btVector3 lo, hi;
    // The world box of the query shape picks the candidates for the broad phase.
    shape.shape->getAabb(at, lo, hi);
    Gather<PxOverlapHit> gather(hitCall, filterData, filterCall, PxHitFlags());
    // Overlaps have no distance: every hit counts as nearest, so keep them all.
    gather.nearestOnly = false;
    OverlapVisitor visitor(gather, shape.shape, at);
    {
        PxlWorldLock lock;
        state_->world->getBroadphase()->aabbTest(lo, hi, visitor);
    }
    return gather.finish();
}

} // namespace physx
