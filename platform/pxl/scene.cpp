// The scene: a Bullet world stepped by one dispatcher task, with its actors, joints and regions.
#include "pxl/scene_state.h"

namespace physx {

// Declared ahead of the scene because the constructor installs it in the dispatcher, where Bullet
// calls it for overlapping broadphase pairs.
void pxl_near_callback(btBroadphasePair &pair, btCollisionDispatcher &dispatcher,
                       const btDispatcherInfo &info);

PxScene::PxScene(PxPhysics &physics, const PxSceneDesc &desc)
    : physics_(&physics), gravity_(desc.gravity), flags_(desc.flags), broadPhaseType_(desc.broadPhaseType),
      eventCallback_(desc.simulationEventCallback) {
    userData = desc.userData;
    state_ = pxl_new<PxlSceneState>();
    PxlSceneState &s = *state_;
    s.scene = this;
    s.shader = desc.filterShader;
    s.shaderData = desc.filterShaderData;
    s.shaderDataSize = desc.filterShaderDataSize;
    s.filterCallback = desc.filterCallback;
    s.broadPhaseCallback = desc.broadPhaseCallback;
    s.cpuDispatcher = desc.cpuDispatcher;
    // The step task lives inside the state and points back to it, so one task serves every step
    // and only one step can be under way at a time.
    s.task.state = &s;
    s.configuration = new btDefaultCollisionConfiguration();
    // One contact point per plane contact lets boxes rock and skid on planes.
    s.configuration->setPlaneConvexMultipointIterations();
    s.dispatcher = new PxlDispatcher(s.configuration, &s);
    s.dispatcher->setNearCallback(pxl_near_callback);
    s.broadphase = new btDbvtBroadphase();
    s.solver = new btSequentialImpulseConstraintSolver();
    s.world = new btDiscreteDynamicsWorld(s.dispatcher, s.broadphase, s.solver, s.configuration);
    s.world->setGravity(to_bt(gravity_));
    // Split impulse resolves penetration apart from the real velocities, so pushing bodies out of
    // each other adds no bounce.
    s.world->getSolverInfo().m_splitImpulse = 1;
    s.fixedShape = new btEmptyShape();
    // Mass 0 makes this body immovable for Bullet. It is not added to the world here, so the
    // destructor deletes it separately.
    s.fixedBody = new btRigidBody(0, nullptr, s.fixedShape);
}

// Joints leave before actors, and both loops take the last entry until the list is empty, so
// detachFromScene must shrink the joint list for the first loop to end.
PxScene::~PxScene() {
    PxlSceneState &s = *state_;
    while (s.joints.size())
        s.joints[s.joints.size() - 1]->detachFromScene();
    while (s.actors.size())
        removeActor(*s.actors[s.actors.size() - 1], false);
    // The world goes first because it refers to the solver, broadphase, dispatcher and
    // configuration without owning them; the body likewise goes before its shape.
    delete s.world;
    delete s.fixedBody;
    delete s.fixedShape;
    delete s.solver;
    delete s.broadphase;
    delete s.dispatcher;
    delete s.configuration;
    pxl_delete(state_);
}

PxScene *PxPhysics::createScene(const PxSceneDesc &desc) {
    if (!desc.isValid()) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "createScene: the description needs a filter shader, a CPU dispatcher and a valid scale");
        return nullptr;
    }
    void *block = pxl_alloc(sizeof(PxScene));
    // Built in place in memory from pxl_alloc, so a scene has to end through release, which pairs
    // the destructor call with pxl_free. Plain delete would not match.
    return block ? new (block) PxScene(*this, desc) : nullptr;
}

void PxScene::release() {
    // A running step works on the state from a dispatcher thread, so it is waited for, and its
    // results delivered, before anything is torn down.
    if (state_->simulating) fetchResults(true);
    this->~PxScene();
    pxl_free(this);
}

btDiscreteDynamicsWorld *pxl_scene_world(PxScene *scene) {
    return scene->state().world;
}
PxReal pxl_scene_last_step(PxScene *scene) {
    return scene->state().lastStep;
}
bool pxl_scene_ccd(PxScene *scene) {
    return scene->getFlags().isSet(PxSceneFlag::eENABLE_CCD);
}
void pxl_scene_actor_changed(PxScene *, PxRigidActor &actor) {
    actor.rebuildCollisionShape();
}
// Accepts null, for an actor that is in no scene. The counter belongs to the whole scene, so one
// change counts for all of its actors.
void pxl_scene_filter_changed(PxScene *scene) {
    if (scene) ++scene->state().filterEpoch;
}

void PxScene::setGravity(const PxVec3 &gravity) {
    gravity_ = gravity;
    PxlWorldLock lock;
    state_->world->setGravity(to_bt(gravity));
}

// An actor can be in one scene at most, and the actor list must not change while a step walks it,
// so both cases are refused with an error and leave the actor as it was.
void PxScene::addActor(PxActor &actor) {
    if (actor.scene_) {
        pxl_error(PxErrorCode::eINVALID_OPERATION, "PxScene::addActor: the actor is already in a scene");
        return;
    }
    if (state_->simulating) {
        pxl_error(PxErrorCode::eINVALID_OPERATION, "PxScene::addActor: not allowed while simulating");
        return;
    }
    auto &rigid = static_cast<PxRigidActor &>(actor);
    auto *body = static_cast<btRigidBody *>(rigid.bulletObject());
    actor.scene_ = this;
    rigid.sceneIndex = PxU32(state_->actors.size());
    state_->actors.push_back(&rigid);
    rigid.outOfBounds = false;
    {
        PxlWorldLock lock;
        state_->world->addRigidBody(body);
        // Has to follow addRigidBody, which gives the body the world's gravity and would overwrite
        // the zero.
        if (actor.getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) body->setGravity(btVector3(0, 0, 0));
    }
    if (PxRigidDynamic *d = actor.is<PxRigidDynamic>()) {
        d->setRigidBodyFlags(d->getRigidBodyFlags()); // CCD depends on the scene
        rigid.reportedSleeping = d->isSleeping();
    }
    PxConstraint *constraints[16];
    // Reads the joints in batches of 16 until a short one: 20 joints give 16 and then 4, while
    // exactly 16 need a second, empty batch to stop.
    for (PxU32 start = 0;; start += 16) {
        PxU32 n = rigid.getConstraints(constraints, 16, start);
        for (PxU32 i = 0; i < n; ++i)
            static_cast<PxJoint *>(constraints[i]->externalReference())->attachToScene(this);
        if (n < 16) break;
    }
}

// An actor that is refused reports its own error, and the remaining ones are still added.
void PxScene::addActors(PxActor *const *actors, PxU32 count) {
    for (PxU32 i = 0; i < count; ++i)
        addActor(*actors[i]);
}

void PxScene::removeActor(PxActor &actor, bool wakeOnLostTouch) {
    if (actor.scene_ != this) {
        pxl_error(PxErrorCode::eINVALID_OPERATION, "PxScene::removeActor: the actor is not in this scene");
        return;
    }
    // Unlike addActor, removal during a step is allowed: it blocks until the step is done and
    // delivers the results first.
    if (state_->simulating) fetchResults(true);
    auto &rigid = static_cast<PxRigidActor &>(actor);
    PxConstraint *constraints[16];
    PxU32 n;
    while ((n = rigid.getConstraints(constraints, 16)) > 0) {
        bool any = false;
        for (PxU32 i = 0; i < n; ++i) {
            auto *joint = static_cast<PxJoint *>(constraints[i]->externalReference());
            if (joint->scene()) joint->detachFromScene(), any = true;
        }
        // Stops once a batch holds no joint that is still in a scene. Without this, detached
        // joints that the actor still lists would keep the loop running forever.
        if (!any) break;
    }
    if (wakeOnLostTouch) {
        // Wake whatever touched the actor, as it may now fall.
        int count = state_->dispatcher->getNumManifolds();
        for (int i = 0; i < count; ++i) {
            btPersistentManifold *m = state_->dispatcher->getManifoldByIndexInternal(i);
            // Bullet keeps manifolds for pairs whose bounds merely overlap; those without contact
            // points touch nothing and wake nobody. The scan must precede removeRigidBody, which
            // drops the actor's manifolds.
            if (m->getNumContacts() == 0) continue;
            if (m->getBody0() == rigid.bulletObject())
                const_cast<btCollisionObject *>(m->getBody1())->activate();
            if (m->getBody1() == rigid.bulletObject())
                const_cast<btCollisionObject *>(m->getBody0())->activate();
        }
    }
    {
        PxlWorldLock lock;
        state_->world->removeRigidBody(static_cast<btRigidBody *>(rigid.bulletObject()));
    }
    state_->purgeActor(&rigid);
    // Removes in constant time by moving the last actor into the gap: taking A from [A, B, C]
    // leaves [C, B] with C's index set to 0. The order of actors is therefore not stable. The
    // removed actor's own index is cleared last, since it may itself be the last entry.
    PxU32 index = rigid.sceneIndex;
    PxRigidActor *last = state_->actors[state_->actors.size() - 1];
    state_->actors[int(index)] = last;
    last->sceneIndex = index;
    state_->actors.pop_back();
    rigid.sceneIndex = 0xFFFFFFFF;
    actor.scene_ = nullptr;
}

void PxScene::removeActors(PxActor *const *actors, PxU32 count, bool wakeOnLostTouch) {
    for (PxU32 i = 0; i < count; ++i)
        removeActor(*actors[i], wakeOnLostTouch);
}

PxU32 PxScene::getNbActors(PxActorTypeFlags types) const {
    PxU32 n = 0;
    for (int i = 0; i < state_->actors.size(); ++i) {
        bool isStatic = state_->actors[i]->getType() == PxActorType::eRIGID_STATIC;
        if (types & (isStatic ? PxActorTypeFlag::eRIGID_STATIC : PxActorTypeFlag::eRIGID_DYNAMIC)) ++n;
    }
    return n;
}

PxU32 PxScene::getActors(PxActorTypeFlags types, PxActor **buffer, PxU32 size, PxU32 start) const {
    PxU32 seen = 0, n = 0;
    for (int i = 0; i < state_->actors.size() && n < size; ++i) {
        bool isStatic = state_->actors[i]->getType() == PxActorType::eRIGID_STATIC;
        if (!(types & (isStatic ? PxActorTypeFlag::eRIGID_STATIC : PxActorTypeFlag::eRIGID_DYNAMIC)))
            continue;
        // `start` counts only actors of the wanted types: with [static, dynamic, dynamic],
        // dynamics asked for and start 1, the buffer gets just the third actor.
        if (seen++ >= start) buffer[n++] = state_->actors[i];
    }
    return n;
}

void PxScene::resetFiltering(PxActor &) {
    ++state_->filterEpoch;
}

bool PxScene::simulate(PxReal elapsedTime, PxBaseTask *, void *, PxU32, bool) {
    if (state_->simulating) {
        pxl_error(PxErrorCode::eINVALID_OPERATION,
                  "PxScene::simulate: the previous step has not been fetched");
        return false;
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative steps;
    // infinity needs the second test.
    if (!(elapsedTime > 0) || !std::isfinite(elapsedTime)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxScene::simulate: the time step must be positive");
        return false;
    }
    state_->simulating = true;
    // Reset before the task is submitted, as the dispatcher may finish it before submitTask even
    // returns, and a later reset would lose that signal.
    state_->done = false;
    state_->pendingDt = elapsedTime;
    state_->cpuDispatcher->submitTask(state_->task);
    return true;
}

bool PxScene::checkResults(bool block) {
    if (!state_->simulating) return true;
    std::unique_lock<std::mutex> lock(state_->doneMutex);
    // The predicate covers a step that finished before the wait began as well as spurious
    // wake-ups.
    if (block) state_->doneSignal.wait(lock, [this] { return state_->done; });
    return state_->done;
}

bool PxScene::fetchResults(bool block, PxU32 *errorState) {
    if (errorState) *errorState = 0;
    // False means either that no step was started or, without blocking, that it is still running;
    // checkResults by contrast gives true when no step was started.
    if (!state_->simulating) return false;
    if (!checkResults(block)) return false;
    // Cleared before delivery, so code called from deliver can already add or remove actors
    // without being refused or fetching again. Delivery runs on the thread that called
    // fetchResults.
    state_->simulating = false;
    state_->deliver();
    return true;
}

void PxlSceneState::StepTask::run() {
    state->runStep(state->pendingDt);
}

// Signals under the lock: once the scene sees the step done it may free this task with its state.
void PxlSceneState::StepTask::release() {
    std::lock_guard<std::mutex> lock(state->doneMutex);
    state->done = true;
    state->doneSignal.notify_all();
}

// Runs on whichever thread the dispatcher uses, holding the world lock for the whole step.
void PxlSceneState::runStep(PxReal dt) {
    PxlWorldLock lock;
    ++step;
    lastStep = dt;
    points.resize(0);
    solved.resize(0);
    for (int i = 0; i < actors.size(); ++i) {
        PxRigidDynamic *d = actors[i]->is<PxRigidDynamic>();
        if (!d || !d->hasKinematicTarget) continue;
        // Bullet derives the kinematic velocity from the last pose to this one.
        d->bulletObject()->setWorldTransform(to_bt(d->kinematicTarget) * to_bt(d->objectFromActor()));
        // A target serves one step; without a new one the body stays where it was put.
        d->hasKinematicTarget = false;
    }
    for (int i = 0; i < joints.size(); ++i) {
        // Bullet breaks on an impulse; the force threshold over this step is that impulse.
        PxConstraint *c = joints[i]->getConstraint();
        PxReal force, torque;
        c->getBreakForce(force, torque);
        // A force limit of 100 at a step of 0.02 becomes an impulse of 2. Limits near the largest
        // float mean unbreakable and map to infinity, as scaling them by the step would leave a
        // finite limit.
        if (c->bullet) c->bullet->setBreakingImpulseThreshold(force >= 3.4e38f ? SIMD_INFINITY : force * dt);
    }
    // Zero substeps makes Bullet take one step of exactly dt, with no time carried over to the
    // next call and no interpolated poses.
    world->stepSimulation(dt, 0, dt);
    afterStep();
}

// Regions ---------------------------------------------------------------------------------------

bool PxScene::getBroadPhaseCaps(PxBroadPhaseCaps &caps) const {
    caps = PxBroadPhaseCaps();
    if (broadPhaseType_ == PxBroadPhaseType::eMBP) {
        caps.maxNbRegions = 256 * 4;
        caps.needsPredefinedBounds = true;
    }
    return true;
}

PxU32 PxScene::getNbBroadPhaseRegions() const {
    return state_->liveRegions;
}

PxU32 PxScene::addBroadPhaseRegion(const PxBroadPhaseRegion &region, bool) {
    PxBroadPhaseCaps caps;
    getBroadPhaseCaps(caps);
    // The limit applies to regions in use, not to slots, so removing one makes room again.
    if (state_->liveRegions >= caps.maxNbRegions) {
        pxl_error(PxErrorCode::eINVALID_OPERATION, "PxScene::addBroadPhaseRegion: no more regions");
        return 0xFFFFFFFF;
    }
    for (int i = 0; i < state_->regions.size(); ++i)
        if (!state_->regions[i].used) {
            // Freed slots are reused before the list grows: after removing handle 1 of 0, 1 and 2,
            // the next region gets handle 1.
            state_->regions[i] = {region, true};
            ++state_->liveRegions;
            return PxU32(i);
        }
    state_->regions.push_back({region, true});
    ++state_->liveRegions;
    return PxU32(state_->regions.size() - 1);
}

bool PxScene::removeBroadPhaseRegion(PxU32 handle) {
    if (handle >= PxU32(state_->regions.size()) || !state_->regions[int(handle)].used) return false;
    // The slot is only marked free, never erased, so the handles of later regions stay valid.
    // Removing the same handle twice gives false unless the slot has been reused.
    state_->regions[int(handle)].used = false;
    --state_->liveRegions;
    return true;
}

} // namespace physx
