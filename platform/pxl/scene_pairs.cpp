// Pair filtering per shape pair and the reports made from manifold and activation changes.
#include "pxl/scene_state.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>

namespace physx {
namespace {

// Separation below which a contact point counts as touching. A point at 0.015 counts although a
// small gap remains, while one at exactly 0.02 does not. Trigger pairs use zero instead.
constexpr PxReal kContactOffset = 0.02f;

// Starts from 0 for a static actor and 1 for others, then adds the kinematic and trigger bits.
// refilter() passes the result to the filter shader and the filter callback.
PxFilterObjectAttributes attributes_of(PxRigidActor *actor, PxShape *shape) {
    PxFilterObjectAttributes a = actor->getType() == PxActorType::eRIGID_STATIC ? 0 : 1;
    if (PxRigidDynamic *d = actor->is<PxRigidDynamic>())
        if (d->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) a |= PxFilterObjectFlag::eKINEMATIC;
    if (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) a |= PxFilterObjectFlag::eTRIGGER;
    return a;
}

PxShape *shape_at(PxRigidActor *actor, PxU32 index) {
    return actor->shapeAt(index);
}

// Each half holds the actor id in the high 32 bits and the shape index in the low ones: actor 3,
// shape 2 gives 3 * 2^32 + 2. The smaller half goes first, so the order in which Bullet names the
// bodies does not matter.
PxlPairKey make_key(PxRigidActor *a0, PxU32 i0, PxRigidActor *a1, PxU32 i1) {
    PxU64 k0 = PxU64(a0->id()) << 32 | i0, k1 = PxU64(a1->id()) << 32 | i1;
    return k0 < k1 ? PxlPairKey{k0, k1} : PxlPairKey{k1, k0};
}

// Leaves out the shape index, so that all shape pairs of two actors share one touch count in
// actorPairTouches.
PxlPairKey actor_key(PxRigidActor *a0, PxRigidActor *a1) {
    PxU64 k0 = a0->id(), k1 = a1->id();
    return k0 < k1 ? PxlPairKey{k0, k1} : PxlPairKey{k1, k0};
}

// The index of the manifold point's shape in `actor` (the manifold's body 0 when `first`).
PxU32 point_shape(PxRigidActor *actor, const btManifoldPoint &p, bool first) {
    PxU32 n = actor->getNbShapes();
    // A single shape is 0 whatever the point says, since for a mesh Bullet may keep a triangle
    // number there. With several shapes the index names the child, and -1 or a value past the end
    // falls back to 0.
    if (n <= 1) return 0;
    int index = first ? p.m_index0 : p.m_index1;
    return index >= 0 && PxU32(index) < n ? PxU32(index) : 0;
}

PxRigidActor *actor_of(const btCollisionObject *o) {
    return static_cast<PxRigidActor *>(o->getUserPointer());
}

} // namespace

// Returns an index rather than a pointer because a later insert may move the entries in memory.
int PxlSceneState::entryFor(PxRigidActor *a0, PxU32 i0, PxRigidActor *a1, PxU32 i1) {
    PxlPairKey key = make_key(a0, i0, a1, i1);
    int index = pairs.findIndex(key);
    if (index < 0) {
        PxlPairEntry e;
        bool swap = a1->id() < a0->id();
        // Swaps by actor id as the key does, so side 0 of the entry matches the first half of the
        // key. Actors 9 and 4 are stored as 4 and 9, and their shape indices change places with
        // them.
        e.actors[0] = swap ? a1 : a0, e.actors[1] = swap ? a0 : a1;
        e.shapeIndex[0] = swap ? i1 : i0, e.shapeIndex[1] = swap ? i0 : i1;
        e.pairID = nextPairID++;
        pairs.insert(key, e);
        index = pairs.findIndex(key);
    }
    return touchEntry(index);
}

// Marks the pair as seen in this step; reportTouchChanges() takes a pair without that mark as
// lost. With lastSeen 7, step 8 keeps the old filter result (7 + 1 < 8 is false) and step 9
// filters again.
int PxlSceneState::touchEntry(int index) {
    PxlPairEntry &e = *pairs.getAtIndex(index);
    // A pair the broad phase dropped and found again is filtered anew, as is every pair after a
    // filter change.
    if (e.epoch != filterEpoch || e.lastSeen + 1 < step) refilter(e);
    e.lastSeen = step;
    return index;
}

void PxlSceneState::refilter(PxlPairEntry &e) {
    e.epoch = filterEpoch;
    PxShape *s0 = shape_at(e.actors[0], e.shapeIndex[0]), *s1 = shape_at(e.actors[1], e.shapeIndex[1]);
    const PxShapeFlags live =
        PxShapeFlags(PxU8(PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE));
    // Starting out killed means that each early return below leaves the pair killed and without
    // flags. Only the end of the method brings it to life.
    e.killed = true;
    e.pairFlags = 0;
    e.callback = false;
    if (!s0 || !s1 || !(s0->getFlags() & live) || !(s1->getFlags() & live)) return;
    PxFilterObjectAttributes t0 = attributes_of(e.actors[0], s0), t1 = attributes_of(e.actors[1], s1);
    PxPairFlags flags;
    PxFilterFlags f = shader(t0, s0->getSimulationFilterData(), t1, s1->getSimulationFilterData(), flags,
                             shaderData, shaderDataSize);
    if (f & PxFilterFlag::eKILL) return;
    if ((f & PxFilterFlag::eCALLBACK) && filterCallback) {
        // Set before the callback answers, so pairLost() is still called later for a pair that the
        // callback itself kills or suppresses.
        e.callback = true;
        f = filterCallback->pairFound(e.pairID, t0, s0->getSimulationFilterData(), e.actors[0], s0, t1,
                                      s1->getSimulationFilterData(), e.actors[1], s1, flags);
        if (f & PxFilterFlag::eKILL) return;
    }
    // Suppressing has the same effect as killing here: the pair makes no contacts or reports until
    // it is filtered again.
    if (f & PxFilterFlag::eSUPPRESS) return;
    e.killed = false;
    e.trigger = PxFilterObjectIsTrigger(t0) || PxFilterObjectIsTrigger(t1);
    e.pairFlags = PxU16(flags);
}

// Bullet's narrow phase for one broad-phase pair, with the points of killed, trigger and
// unsolved shape pairs taken out of the manifolds before the solver sees them.
void pxl_near_callback(btBroadphasePair &pair, btCollisionDispatcher &dispatcher,
                       const btDispatcherInfo &info) {
    PxlSceneState &s = *static_cast<PxlDispatcher &>(dispatcher).state;
    auto *o0 = static_cast<btCollisionObject *>(pair.m_pProxy0->m_clientObject);
    auto *o1 = static_cast<btCollisionObject *>(pair.m_pProxy1->m_clientObject);
    PxRigidActor *a0 = actor_of(o0), *a1 = actor_of(o1);
    PxU32 n0 = a0->getNbShapes(), n1 = a1->getNbShapes();
    // `live` means at least one shape pair survived filtering. `plain` means all of them go to the
    // solver, so the manifolds need no work point by point.
    bool live = false, plain = true;
    int single = -1;
    if (n0 * n1 == 1) {
        // The broad-phase pair remembers its entry (checked, as entries move when others go).
        int cached = pair.m_internalTmpValue - 1;
        if (cached >= 0 && cached < s.pairs.size() &&
            s.pairs.getKeyAtIndex(cached).equals(make_key(a0, 0, a1, 0)))
            single = s.touchEntry(cached);
        else
            single = s.entryFor(a0, 0, a1, 0);
        // Stored plus one, so that Bullet's initial 0 means "no entry yet": entry 0 is kept as 1.
        pair.m_internalTmpValue = single + 1;
        const PxlPairEntry &e = *s.pairs.getAtIndex(single);
        live = !e.killed;
        plain = !e.killed && !e.trigger && (e.pairFlags & PxPairFlag::eSOLVE_CONTACT);
    }
    for (PxU32 i = 0; i < n0 && single < 0; ++i)
        for (PxU32 j = 0; j < n1; ++j) {
            // Each combination gets an entry, killed or not. The lookups further down use the
            // result of findIndex() without a check and depend on this.
            int index = s.entryFor(a0, i, a1, j);
            const PxlPairEntry &e = *s.pairs.getAtIndex(index);
            live |= !e.killed;
            plain &= !e.killed && !e.trigger && (e.pairFlags & PxPairFlag::eSOLVE_CONTACT);
        }
    if (!live) return;
    if (!dispatcher.needsCollision(o0, o1)) {
        // Both asleep: touching pairs stay touching without being tested.
        for (PxU32 i = 0; i < n0; ++i)
            for (PxU32 j = 0; j < n1; ++j) {
                // `carried` keeps the touch alive but tells reportTouchChanges() to send no
                // persist event for it.
                PxlPairEntry &e = *s.pairs.getAtIndex(s.pairs.findIndex(make_key(a0, i, a1, j)));
                if (e.touching) e.touchNow = e.carried = true;
            }
        return;
    }
    btCollisionObjectWrapper w0(nullptr, o0->getCollisionShape(), o0, o0->getWorldTransform(), -1, -1);
    btCollisionObjectWrapper w1(nullptr, o1->getCollisionShape(), o1, o1->getWorldTransform(), -1, -1);
    // Found at first need and kept on the broad-phase pair, so later steps reuse the algorithm
    // together with its persistent manifolds.
    if (!pair.m_algorithm)
        pair.m_algorithm = dispatcher.findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    if (!pair.m_algorithm) return;
    btManifoldResult result(&w0, &w1);
    pair.m_algorithm->processCollision(&w0, &w1, info, &result);
    // getAllContactManifolds() appends, so the manifolds of the previous pair have to go first.
    s.manifoldScratch.resize(0);
    pair.m_algorithm->getAllContactManifolds(s.manifoldScratch);
    if (plain) {
        // `single` names the entry when both actors have one shape. Otherwise it is -1, and
        // collectSolvedPoints() looks the entry up for each point.
        for (int m = 0; m < s.manifoldScratch.size(); ++m)
            if (s.manifoldScratch[m]->getNumContacts()) s.solved.push_back({single, s.manifoldScratch[m]});
        return;
    }
    for (int m = 0; m < s.manifoldScratch.size(); ++m) {
        btPersistentManifold *manifold = s.manifoldScratch[m];
        // A manifold may list the two bodies the other way round than the broad-phase pair, and
        // then the shape indices of its points are swapped too.
        bool straight = manifold->getBody0() == o0;
        // Runs backwards because removeContactPoint() moves the last point into the freed slot.
        // With four points, removing point 1 puts point 3 there, which has been handled already; a
        // forward loop would skip it.
        for (int p = manifold->getNumContacts() - 1; p >= 0; --p) {
            const btManifoldPoint &pt = manifold->getContactPoint(p);
            PxU32 i = point_shape(a0, pt, straight), j = point_shape(a1, pt, !straight);
            PxlPairEntry &e = *s.pairs.getAtIndex(s.pairs.findIndex(make_key(a0, i, a1, j)));
            if (e.killed) {
                manifold->removeContactPoint(p);
                continue;
            }
            if (e.trigger) {
                // The distance has to be read before the removal, as `pt` refers to the slot that
                // is about to be reused. A trigger needs real penetration: a distance of exactly 0
                // is no touch.
                if (pt.getDistance() < 0) e.touchNow = true;
                manifold->removeContactPoint(p);
                continue;
            }
            if (e.pairFlags & PxPairFlag::eSOLVE_CONTACT) continue;
            // Detected, reported, never solved.
            if (pt.getDistance() < kContactOffset) {
                e.touchNow = true;
                if (e.pairFlags & PxPairFlag::eNOTIFY_CONTACT_POINTS) {
                    // Bullet's normal points from body 1 towards body 0. It is turned round when
                    // the entry holds the actors in the other order, so reported normals point
                    // towards actors[0].
                    bool first = e.actors[0] == actor_of(manifold->getBody0());
                    btVector3 n = first ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
                    PxlPoint rec{
                        {to_px(pt.getPositionWorldOnB()), pt.getDistance(), to_px(n), 0, PxVec3(), 0},
                        e.firstPoint};
                    // The points of a pair form a linked list inside the shared array, with the
                    // newest at the head. If a pair owns points 5, 6 and 8, firstPoint is 8 and
                    // the links run 8, 6, 5, -1.
                    e.firstPoint = s.points.size();
                    ++e.pointCount;
                    s.points.push_back(rec);
                }
            }
            manifold->removeContactPoint(p);
        }
        // What is left is for the solver. The points may belong to different shape pairs, hence no
        // entry index.
        if (manifold->getNumContacts()) s.solved.push_back({-1, manifold});
    }
}

// The order matters: collecting sets the touchNow marks that reportTouchChanges() reads and
// clears. It also uses entry indices saved during the narrow phase, which must happen before lost
// pairs are removed.
void PxlSceneState::afterStep() {
    collectSolvedPoints();
    reportTouchChanges();
    reportActorChanges();
}

// Points of solved contacts, with the impulses the solver gave them.
void PxlSceneState::collectSolvedPoints() {
    for (int m = 0; m < solved.size(); ++m) {
        btPersistentManifold *manifold = solved[m].manifold;
        PxRigidActor *b0 = actor_of(manifold->getBody0()), *b1 = actor_of(manifold->getBody1());
        for (int p = 0; p < manifold->getNumContacts(); ++p) {
            const btManifoldPoint &pt = manifold->getContactPoint(p);
            // Bullet keeps points of shapes that have drifted slightly apart; those neither touch
            // nor get reported.
            if (pt.getDistance() >= kContactOffset) continue;
            int index = solved[m].entry;
            if (index < 0)
                index =
                    pairs.findIndex(make_key(b0, point_shape(b0, pt, true), b1, point_shape(b1, pt, false)));
            if (index < 0) continue;
            PxlPairEntry &e = *pairs.getAtIndex(index);
            if (e.killed || e.trigger || !(e.pairFlags & PxPairFlag::eSOLVE_CONTACT)) continue;
            e.touchNow = true;
            if (!(e.pairFlags & PxPairFlag::eNOTIFY_CONTACT_POINTS)) continue;
            bool first = e.actors[0] == b0;
            btVector3 n = first ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
            // Uses the normal already turned towards actors[0], so the impulse follows the same
            // convention: a normal of (0, 1, 0) and an applied impulse of 5 give (0, 5, 0).
            PxVec3 impulse = to_px(n * pt.getAppliedImpulse());
            PxlPoint rec{{to_px(pt.getPositionWorldOnB()), pt.getDistance(), to_px(n), 0, impulse, 0},
                         e.firstPoint};
            e.firstPoint = points.size();
            ++e.pointCount;
            points.push_back(rec);
        }
    }
}

// Touch changes per shape pair.
void PxlSceneState::reportTouchChanges() {
    btAlignedObjectArray<PxlPairKey> gone;
    for (int i = 0; i < pairs.size(); ++i) {
        PxlPairEntry &e = *pairs.getAtIndex(i);
        bool seen = e.lastSeen == step;
        bool now = seen && e.touchNow;
        bool carried = e.carried;
        PxU16 flags = e.pairFlags;
        // The marks and the point list hold for one step. They are copied and reset before any
        // early exit, so that nothing leaks into the next step.
        e.touchNow = e.carried = false;
        int firstPoint = e.firstPoint;
        PxU32 pointCount = e.pointCount;
        e.firstPoint = -1, e.pointCount = 0;
        if (!seen) {
            // Comes before the killed test below, so the callback also hears of lost pairs that
            // were filtered out.
            if (e.callback && filterCallback)
                filterCallback->pairLost(e.pairID, 0, PxFilterData(), 0, PxFilterData(), false);
            // Removal waits until the loop is over, since it would move entries under the running
            // index. The lost pair still goes through the code below and can send its touch-lost
            // event.
            gone.push_back(pairs.getKeyAtIndex(i));
        }
        // Nothing to report for a killed pair, for one that stays apart, or for a touch carried
        // through sleep. An ongoing touch that was tested goes on, as it may owe a persist event.
        if (e.killed || (now == e.touching && (!now || carried))) {
            e.touching = now;
            continue;
        }
        bool found = now && !e.touching, lost = !now && e.touching;
        e.touching = now;
        PxShape *s0 = shape_at(e.actors[0], e.shapeIndex[0]), *s1 = shape_at(e.actors[1], e.shapeIndex[1]);
        PxlPairKey ak = actor_key(e.actors[0], e.actors[1]);
        PxU32 *touches = actorPairTouches.find(ak);
        PxU32 before = touches ? *touches : 0;
        // Counts the touching shape pairs of the two actors. If two shape pairs begin to touch in
        // one step, the first sees before = 0 and after = 1, the second 1 and 2, so only the first
        // can carry the first-touch flag.
        PxU32 after = before + (found ? 1 : 0) - (lost ? 1 : 0);
        if (after)
            actorPairTouches.insert(ak, after);
        else if (touches)
            actorPairTouches.remove(ak);
        if (e.trigger) {
            // An ongoing trigger overlap gets past neither test: triggers report entering and
            // leaving, not staying.
            if (!(flags & PxU16(found ? PxPairFlag::eNOTIFY_TOUCH_FOUND : PxPairFlag::eNOTIFY_TOUCH_LOST)) ||
                !(found || lost))
                continue;
            bool firstIsTrigger = bool(s0->getFlags() & PxShapeFlag::eTRIGGER_SHAPE);
            PxTriggerPair t;
            t.triggerShape = firstIsTrigger ? s0 : s1;
            t.triggerActor = firstIsTrigger ? e.actors[0] : e.actors[1];
            t.otherShape = firstIsTrigger ? s1 : s0;
            t.otherActor = firstIsTrigger ? e.actors[1] : e.actors[0];
            t.status = found ? PxPairFlag::eNOTIFY_TOUCH_FOUND : PxPairFlag::eNOTIFY_TOUCH_LOST;
            triggers.push_back(t);
            continue;
        }
        PxPairFlags events;
        if (found && (flags & PxPairFlag::eNOTIFY_TOUCH_FOUND)) events |= PxPairFlag::eNOTIFY_TOUCH_FOUND;
        if (lost && (flags & PxPairFlag::eNOTIFY_TOUCH_LOST)) events |= PxPairFlag::eNOTIFY_TOUCH_LOST;
        if (now && !found && (flags & PxPairFlag::eNOTIFY_TOUCH_PERSISTS))
            events |= PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
        if (!events) continue;
        PxlContactReport r;
        r.header.actors[0] = e.actors[0], r.header.actors[1] = e.actors[1];
        r.pair.shapes[0] = s0, r.pair.shapes[1] = s1;
        r.pair.events = events;
        if (found && before == 0) r.pair.flags |= PxContactPairFlag::eACTOR_PAIR_HAS_FIRST_TOUCH;
        if (lost && after == 0) r.pair.flags |= PxContactPairFlag::eACTOR_PAIR_LOST_TOUCH;
        // An index, because reportPoints may still grow and move. deliver() turns it into a
        // pointer once the array is complete.
        r.firstPoint = PxU32(reportPoints.size());
        r.pair.contactCount = 0;
        if (now && (flags & PxPairFlag::eNOTIFY_CONTACT_POINTS)) {
            // The linked list runs newest first; keep the manifolds' order.
            int start = reportPoints.size();
            for (int p = firstPoint; p >= 0; p = points[p].next)
                reportPoints.push_back(points[p].point);
            for (int a = start, b = reportPoints.size() - 1; a < b; ++a, --b)
                reportPoints.swap(a, b);
            r.pair.contactCount = pointCount;
        }
        r.pair.points = nullptr;
        contacts.push_back(r);
    }
    for (int i = 0; i < gone.size(); ++i)
        pairs.remove(gone[i]);
}

// Wake and sleep changes, joint breaks and objects outside every region.
void PxlSceneState::reportActorChanges() {
    for (int i = 0; i < actors.size(); ++i) {
        PxRigidDynamic *d = actors[i]->is<PxRigidDynamic>();
        if (!d) continue;
        bool sleeping = d->isSleeping();
        // Compared with the last state seen rather than the last one sent. The state is updated
        // below even when notifications are off, so switching them on later does not bring up an
        // old change.
        if (sleeping != d->reportedSleeping && (d->getActorFlags() & PxActorFlag::eSEND_SLEEP_NOTIFIES))
            (sleeping ? slept : woken).push_back(d);
        d->reportedSleeping = sleeping;
        if (liveRegions == 0 || sleeping || d->outOfBounds || !broadPhaseCallback) continue;
        btVector3 lo, hi;
        // The box encloses the whole actor, so touching a single region is enough to count as
        // inside.
        d->bulletObject()->getCollisionShape()->getAabb(d->bulletObject()->getWorldTransform(), lo, hi);
        PxBounds3 bounds(to_px(lo), to_px(hi));
        bool inside = false;
        for (int r = 0; r < regions.size() && !inside; ++r)
            inside = regions[r].used && regions[r].region.bounds.intersects(bounds);
        if (inside) continue;
        // Keeps the actor from being reported again in each step it stays outside. The report has
        // one record per shape.
        d->outOfBounds = true;
        for (PxU32 k = 0; k < d->getNbShapes(); ++k)
            outOfBounds.push_back({shape_at(d, k), d});
    }
    for (int i = 0; i < joints.size(); ++i) {
        PxConstraint *c = joints[i]->getConstraint();
        // Bullet disables a constraint when its breaking limit is exceeded. The eBROKEN flag makes
        // sure the break is reported once.
        if (c->bullet && !c->bullet->isEnabled() && !(c->flags_ & PxConstraintFlag::eBROKEN)) {
            c->flags_ |= PxConstraintFlag::eBROKEN;
            breaks.push_back({c, joints[i], joints[i]->getConcreteType()});
        }
    }
}

// Drops what the scene remembers of the actor in its pair, touch and wake or sleep lists. Keys are
// collected first, because removing while walking a map would shift its entries.
void PxlSceneState::purgeActor(PxRigidActor *actor) {
    btAlignedObjectArray<PxlPairKey> gone;
    for (int i = 0; i < pairs.size(); ++i) {
        const PxlPairEntry &e = *pairs.getAtIndex(i);
        if (e.actors[0] == actor || e.actors[1] == actor) gone.push_back(pairs.getKeyAtIndex(i));
    }
    for (int i = 0; i < gone.size(); ++i)
        pairs.remove(gone[i]);
    gone.resize(0);
    for (int i = 0; i < actorPairTouches.size(); ++i) {
        PxlPairKey k = actorPairTouches.getKeyAtIndex(i);
        if (k.a == actor->id() || k.b == actor->id()) gone.push_back(k);
    }
    for (int i = 0; i < gone.size(); ++i)
        actorPairTouches.remove(gone[i]);
    // removeAtIndex() puts another element in the freed slot, so the index steps back to look at
    // that slot again.
    for (int i = 0; i < woken.size(); ++i)
        if (woken[i] == actor) woken.removeAtIndex(i--);
    for (int i = 0; i < slept.size(); ++i)
        if (slept[i] == actor) slept.removeAtIndex(i--);
}

void PxlSceneState::deliver() {
    PxSimulationEventCallback *cb = scene->getSimulationEventCallback();
    if (cb) {
        if (breaks.size()) cb->onConstraintBreak(&breaks[0], PxU32(breaks.size()));
        if (woken.size()) cb->onWake(&woken[0], PxU32(woken.size()));
        if (slept.size()) cb->onSleep(&slept[0], PxU32(slept.size()));
        for (int i = 0; i < contacts.size(); ++i) {
            PxlContactReport &r = contacts[i];
            // The array no longer grows here, so the pointer stays good during the call. Pairs
            // without points get null.
            r.pair.points = r.pair.contactCount ? &reportPoints[int(r.firstPoint)] : nullptr;
            cb->onContact(r.header, &r.pair, 1);
        }
        if (triggers.size()) cb->onTrigger(&triggers[0], PxU32(triggers.size()));
    }
    if (broadPhaseCallback)
        for (int i = 0; i < outOfBounds.size(); ++i)
            broadPhaseCallback->onObjectOutOfBounds(*outOfBounds[i].shape, *outOfBounds[i].actor);
    // Emptied even when no callback is set, so events from that time are dropped rather than sent
    // to a callback installed later.
    breaks.resize(0), woken.resize(0), slept.resize(0), contacts.resize(0), reportPoints.resize(0);
    triggers.resize(0), outOfBounds.resize(0);
}

PxU32 PxContactPair::extractContacts(PxContactPairPoint *buffer, PxU32 bufferSize) const {
    // Copies at most what the buffer holds and returns that number: 5 contacts and a buffer of 3
    // give 3. With no contacts `points` may be null and is not read.
    PxU32 n = contactCount < bufferSize ? contactCount : bufferSize;
    for (PxU32 i = 0; i < n; ++i)
        buffer[i] = points[i];
    return n;
}

} // namespace physx
