// Rigid actors over Bullet rigid bodies: shapes, poses, mass, velocities, kinematic targets and sleep.
#include "pxl/pxl_internal.h"

#include <atomic>
#include <cstring>

namespace physx {
namespace {

// Atomic, so actors created on different threads still get different ids. Static and dynamic
// actors share the counter.
std::atomic<PxU32> g_next_actor_id{1};

// Accepts an offset shorter than 1e-6 and a rotation below roughly 0.001 radians. The absolute
// value of w is tested because q and -q are the same rotation.
bool is_identity(const btTransform &t) {
    return t.getOrigin().length2() < 1e-12f && std::fabs(std::fabs(t.getRotation().w()) - 1.0f) < 1e-7f;
}

// Makes room for one more pointer, with capacities of 4, 8, 16 and so on. The old array is freed
// only after the new one is filled, so a failed allocation leaves the items and the capacity as
// they were.
template <typename T> bool grow(T **&items, PxU32 count, PxU32 &capacity) {
    if (count < capacity) return true;
    PxU32 grown = capacity ? capacity * 2 : 4;
    T **fresh = pxl_alloc_array<T *>(grown);
    if (!fresh) return false;
    if (count) std::memcpy(fresh, items, count * sizeof(T *));
    pxl_free(items);
    items = fresh, capacity = grown;
    return true;
}

} // namespace

// Gives the actor a Bullet body at once, with an empty shape until one is attached. A dynamic
// actor starts with mass 1 because Bullet would take 0 as static; the PxRigidDynamic constructor
// then applies the stored mass.
PxRigidActor::PxRigidActor(PxU32 type, const PxTransform &pose)
    : PxActor(type), pose_(pose), id_(g_next_actor_id++) {
    empty_ = new btEmptyShape();
    btRigidBody::btRigidBodyConstructionInfo info(type == PxConcreteType::eRIGID_DYNAMIC ? 1.0f : 0.0f,
                                                  nullptr, empty_, btVector3(1, 1, 1));
    info.m_startWorldTransform = to_bt(pose);
    auto *body = new btRigidBody(info);
    // Leads from the Bullet body back to its actor.
    body->setUserPointer(this);
    body->setFriction(0.5f);
    object_ = body;
}

// Gives back the reference attachShape took on each shape, then frees the Bullet objects. The
// actor must already be out of its scene, since the world would otherwise hold a deleted body. The
// actor's own memory is left to release.
void PxRigidActor::destroyRigidActor() {
    for (PxU32 i = 0; i < nbShapes_; ++i) {
        shapes_[i]->actor_ = nullptr;
        shapes_[i]->release();
    }
    pxl_free(shapes_);
    pxl_free(constraints_);
    delete object_;
    delete compound_;
    delete empty_;
}

void PxActor::release() {
    // Comes first, while the body and shapes that the scene refers to still exist.
    if (scene_) scene_->removeActor(*this, true);
    auto *rigid = static_cast<PxRigidActor *>(this);
    // Joints keep pointing at the actor; cut them loose first.
    while (rigid->getNbConstraints()) {
        PxConstraint *c = nullptr;
        rigid->getConstraints(&c, 1);
        // Shortens the list by one on each pass, so asking for the first constraint again ends the
        // loop. The constraint itself is not freed; it just loses its pointer to this actor.
        rigid->removeConstraint(c);
        for (auto &a : c->actors_)
            if (a == rigid) a = nullptr;
    }
    rigid->destroyRigidActor();
    // The memory goes back through pxl_free and not delete, so the destructor of the concrete type
    // is called by hand first.
    if (PxRigidDynamic *d = is<PxRigidDynamic>()) {
        d->~PxRigidDynamic();
    } else {
        static_cast<PxRigidStatic *>(this)->~PxRigidStatic();
    }
    pxl_free(this);
}

void PxActor::setActorFlag(PxActorFlag::Enum flag, bool value) {
    setActorFlags(actorFlags_.with(flag, value));
}

void PxActor::setActorFlags(PxActorFlags flags) {
    actorFlags_ = flags;
    auto *body = static_cast<btRigidBody *>(static_cast<PxRigidActor *>(this)->bulletObject());
    if (getType() != PxActorType::eRIGID_DYNAMIC) return;
    if (flags & PxActorFlag::eDISABLE_GRAVITY) {
        // The flag stops Bullet from assigning the world's gravity when the body is added to a
        // world; setGravity then clears what the body already has.
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    } else {
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        // Outside a scene there is no gravity to restore; the body gets it when it is added to a
        // world.
        if (scene_) body->setGravity(to_bt(scene_->getGravity()));
    }
}

// A static actor returns its stored pose. A dynamic one is moved by Bullet, so its pose is worked
// out from the body by undoing objectFromActor_: with an offset of (0, 1, 0), no rotation and the
// body at (0, 5, 0), the actor is at (0, 4, 0).
PxTransform PxRigidActor::getGlobalPose() const {
    if (getType() == PxActorType::eRIGID_STATIC) return pose_;
    btTransform object = object_->getWorldTransform();
    if (objectFromActor_ == PxTransform()) return to_px(object);
    return to_px(object * to_bt(objectFromActor_).inverse());
}

void PxRigidActor::setGlobalPose(const PxTransform &pose, bool autowake) {
    pose_ = pose;
    btTransform object = to_bt(pose) * to_bt(objectFromActor_);
    object_->setWorldTransform(object);
    // Bullet interpolates from this second transform, so leaving it at the old pose would show the
    // body between the two places after a teleport.
    object_->setInterpolationWorldTransform(object);
    if (getType() == PxActorType::eRIGID_DYNAMIC && autowake && scene_) object_->activate(true);
}

bool PxRigidActor::attachShape(PxShape &shape) {
    if (shape.isExclusive() && shape.actor_) {
        pxl_error(PxErrorCode::eINVALID_OPERATION,
                  "attachShape: the exclusive shape belongs to another actor");
        return false;
    }
    // Kinematic actors are exempt: they are moved by targets and not by forces, so they may carry
    // these shapes. On other dynamic actors such a shape is accepted only when it does not
    // simulate.
    if (getType() == PxActorType::eRIGID_DYNAMIC &&
        !static_cast<PxRigidBody *>(this)->getRigidBodyFlags().isSet(PxRigidBodyFlag::eKINEMATIC)) {
        PxGeometryType::Enum t = shape.getGeometryType();
        if ((t == PxGeometryType::ePLANE || t == PxGeometryType::eTRIANGLEMESH ||
             t == PxGeometryType::eHEIGHTFIELD) &&
            (shape.getFlags() & PxShapeFlag::eSIMULATION_SHAPE)) {
            pxl_error(
                PxErrorCode::eINVALID_PARAMETER,
                "attachShape: planes, triangle meshes and height fields cannot simulate on a dynamic actor");
            return false;
        }
    }
    // Runs before anything is changed, so a failure leaves both the actor and the shape as they
    // were.
    if (!grow(shapes_, nbShapes_, shapeCapacity_)) return false;
    shapes_[nbShapes_++] = &shape;
    // The actor's own reference, given back by detachShape or destroyRigidActor.
    shape.acquireReference();
    shape.actor_ = this;
    rebuildCollisionShape();
    return true;
}

void PxRigidActor::detachShape(PxShape &shape, bool) {
    for (PxU32 i = 0; i < nbShapes_; ++i) {
        if (shapes_[i] != &shape) continue;
        // Closes the gap and keeps the order of the remaining shapes, which getShapes exposes
        // through its start index.
        std::memmove(shapes_ + i, shapes_ + i + 1, (nbShapes_ - i - 1) * sizeof(PxShape *));
        --nbShapes_;
        // Must come before the release: the body has to stop using this shape's Bullet shape
        // before the last reference may go. A shape that is not attached here is ignored.
        rebuildCollisionShape();
        shape.actor_ = nullptr;
        shape.release();
        return;
    }
}

// Copies at most size pointers from index start and returns how many were written. With 5 shapes,
// start 4 and size 2 give 1; a start past the end gives 0.
PxU32 PxRigidActor::getShapes(PxShape **buffer, PxU32 size, PxU32 start) const {
    PxU32 n = 0;
    for (PxU32 i = start; i < nbShapes_ && n < size; ++i)
        buffer[n++] = shapes_[i];
    return n;
}

PxU32 PxRigidActor::getConstraints(PxConstraint **buffer, PxU32 size, PxU32 start) const {
    PxU32 n = 0;
    for (PxU32 i = start; i < nbConstraints_ && n < size; ++i)
        buffer[n++] = constraints_[i];
    return n;
}

void PxRigidActor::addConstraint(PxConstraint *c) {
    if (grow(constraints_, nbConstraints_, constraintCapacity_)) constraints_[nbConstraints_++] = c;
}

void PxRigidActor::removeConstraint(PxConstraint *c) {
    for (PxU32 i = 0; i < nbConstraints_; ++i)
        if (constraints_[i] == c) {
            // The last entry fills the hole, so the order changes: removing a from a, b, c leaves
            // c, b.
            constraints_[i] = constraints_[--nbConstraints_];
            return;
        }
}

// Chooses the body's collision shape again after the shapes, the mass centre or the kinematic flag
// change: the empty shape, the single shape itself, or a compound. The body's frame may move with
// that choice, so the actor's pose is saved first and the body is placed anew from it; seen from
// outside, the actor stays where it was.
void PxRigidActor::rebuildCollisionShape() {
    btDiscreteDynamicsWorld *world = scene_ ? pxl_scene_world(scene_) : nullptr;
    auto *body = static_cast<btRigidBody *>(object_);
    if (world) {
        // Held until the body is back in the world, so that other users of the lock do not find it
        // missing.
        pxl_lock_world();
        world->removeRigidBody(body);
    }
    // Must be read before objectFromActor_ changes: the old body transform combined with the new
    // offset would make the actor jump.
    PxTransform pose = getGlobalPose();
    btTransform cmass = to_bt(cmass_);
    btTransform toCollision[1];
    btCollisionShape *shape = empty_;
    // The body still points at the old compound until setCollisionShape below, so nothing in
    // between may use the body's shape.
    delete compound_;
    compound_ = nullptr;
    direct_ = false;
    btTransform objectFromActor = cmass;
    bool allTriggers = nbShapes_ > 0;
    for (PxU32 i = 0; i < nbShapes_; ++i)
        if (!(shapes_[i]->getFlags() & PxShapeFlag::eTRIGGER_SHAPE)) allTriggers = false;
    if (nbShapes_ == 1) {
        btTransform child;
        child.setFromOpenGLMatrix(static_cast<const float *>(shapes_[0]->bulletChildTransform()));
        // The shape's placement seen from the mass centre. Bullet turns a body about its origin,
        // so a dynamic actor can use the shape directly only when this is the identity. A static
        // actor does not turn, so its body frame can simply move onto the shape.
        btTransform rel = cmass.inverse() * to_bt(shapes_[0]->getLocalPose()) * child;
        if (getType() == PxActorType::eRIGID_STATIC || is_identity(rel)) {
            direct_ = true;
            shape = shapes_[0]->bulletShape();
            // The mass centre cancels out here, which leaves the shape's local pose times its
            // child transform.
            objectFromActor = cmass * rel;
        }
    }
    if (!direct_ && nbShapes_ > 0) {
        // The compound's origin is the mass centre, so children are placed relative to it: with
        // the centre at (0, 1, 0), a shape at (0, 3, 0) becomes a child at (0, 2, 0). The first
        // argument turns on Bullet's bounding-box tree over the children.
        compound_ = new btCompoundShape(true, int(nbShapes_));
        for (PxU32 i = 0; i < nbShapes_; ++i) {
            btTransform child;
            child.setFromOpenGLMatrix(static_cast<const float *>(shapes_[i]->bulletChildTransform()));
            compound_->addChildShape(cmass.inverse() * to_bt(shapes_[i]->getLocalPose()) * child,
                                     shapes_[i]->bulletShape());
        }
        shape = compound_;
    }
    (void)toCollision;
    objectFromActor_ = to_px(objectFromActor);
    body->setCollisionShape(shape);
    int flags = body->getCollisionFlags();
    // Trigger-only actors never push anything.
    body->setCollisionFlags(allTriggers || nbShapes_ == 0
                                ? flags | btCollisionObject::CF_NO_CONTACT_RESPONSE
                                : flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
    btTransform object = to_bt(pose) * objectFromActor;
    body->setWorldTransform(object);
    body->setInterpolationWorldTransform(object);
    if (world) {
        world->addRigidBody(body);
        if (PxRigidDynamic *d = is<PxRigidDynamic>()) {
            // Keeps the gravity at zero for an actor that opted out, now that it is back in the
            // world.
            if (actorFlags_ & PxActorFlag::eDISABLE_GRAVITY) body->setGravity(btVector3(0, 0, 0));
            (void)d;
        }
        pxl_unlock_world();
        pxl_scene_filter_changed(scene_);
    }
}

btRigidBody *PxRigidBody::bulletBody() const {
    return static_cast<btRigidBody *>(object_);
}

// Pushes mass_ and inertia_ to Bullet. A kinematic body gets mass 0 there while the stored values
// stay untouched, so clearing the flag later brings the real mass back.
void PxRigidBody::applyMassProperties() {
    btRigidBody *body = bulletBody();
    if (bodyFlags_ & PxRigidBodyFlag::eKINEMATIC) {
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
        // Bullet reads mass 0 as static; a massless dynamic body keeps a tiny mass instead.
        PxReal mass = mass_ > 0 ? mass_ : 1e-6f;
        body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setMassProps(mass, to_bt(inertia_));
    }
    // setMassProps changes only the local inertia; the world-space tensor the solver uses has to
    // be derived from it again.
    body->updateInertiaTensor();
}

void PxRigidBody::setMass(PxReal mass) {
    // Written as a negated comparison so that NaN is refused too; mass < 0 would let it through.
    // Zero is allowed.
    if (!(mass >= 0) || !std::isfinite(mass)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setMass: mass must be non-negative");
        return;
    }
    mass_ = mass;
    applyMassProperties();
}

void PxRigidBody::setMassSpaceInertiaTensor(const PxVec3 &m) {
    // A zero component passes; Bullet takes it as infinite inertia, so the body does not turn
    // about that axis.
    if (!(m.x >= 0 && m.y >= 0 && m.z >= 0) || !m.isFinite()) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setMassSpaceInertiaTensor: invalid inertia");
        return;
    }
    inertia_ = m;
    applyMassProperties();
}

// Moves the mass centre inside the actor without moving the actor. The rebuild is needed because
// the body's origin and the compound's children are laid out from cmass_.
void PxRigidBody::setCMassLocalPose(const PxTransform &pose) {
    PxTransform actorPose = getGlobalPose();
    cmass_ = pose;
    pose_ = actorPose;
    rebuildCollisionShape();
}

void PxRigidBody::setLinearDamping(PxReal d) {
    // The value is stored as given and clamped only for Bullet: 3 is kept as 3, but Bullet gets 1.
    // setDamping takes both values, so the angular one is passed along unchanged.
    linearDamping_ = d;
    bulletBody()->setDamping(std::min(std::max(d, 0.0f), 1.0f),
                             std::min(std::max(angularDamping_, 0.0f), 1.0f));
}

void PxRigidBody::setAngularDamping(PxReal d) {
    angularDamping_ = d;
    bulletBody()->setDamping(std::min(std::max(linearDamping_, 0.0f), 1.0f),
                             std::min(std::max(d, 0.0f), 1.0f));
}

PxVec3 PxRigidBody::getLinearVelocity() const {
    return to_px(bulletBody()->getLinearVelocity());
}
PxVec3 PxRigidBody::getAngularVelocity() const {
    return to_px(bulletBody()->getAngularVelocity());
}

void PxRigidBody::setLinearVelocity(const PxVec3 &v, bool autowake) {
    bulletBody()->setLinearVelocity(to_bt(v));
    // Setting a velocity does not wake a sleeping body by itself, hence the explicit activation.
    // Outside a scene there is nothing to wake.
    if (autowake && scene_) bulletBody()->activate(true);
}

void PxRigidBody::setAngularVelocity(const PxVec3 &v, bool autowake) {
    bulletBody()->setAngularVelocity(to_bt(v));
    if (autowake && scene_) bulletBody()->activate(true);
}

void PxRigidBody::addForce(const PxVec3 &force, PxForceMode::Enum mode, bool autowake) {
    btRigidBody *body = bulletBody();
    if (bodyFlags_ & PxRigidBodyFlag::eKINEMATIC) return;
    // Without autowake, a force on a sleeping body is dropped, not saved for when it wakes.
    if (!autowake && !body->isActive()) return;
    switch (mode) {
    case PxForceMode::eFORCE:
        body->applyCentralForce(to_bt(force));
        break;
    case PxForceMode::eACCELERATION:
        // Bullet divides by the mass again, so a mass of 2 and an acceleration of 3 need a force
        // of 6. Forces gather until the next step, while the impulses below change the velocity at
        // once.
        body->applyCentralForce(to_bt(force * mass_));
        break;
    case PxForceMode::eIMPULSE:
        body->applyCentralImpulse(to_bt(force));
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        body->applyCentralImpulse(to_bt(force * mass_));
        break;
    }
    if (autowake) body->activate(true);
}

void PxRigidBody::addTorque(const PxVec3 &torque, PxForceMode::Enum mode, bool autowake) {
    btRigidBody *body = bulletBody();
    if (bodyFlags_ & PxRigidBodyFlag::eKINEMATIC) return;
    if (!autowake && !body->isActive()) return;
    if (mode == PxForceMode::eFORCE || mode == PxForceMode::eACCELERATION)
        body->applyTorque(to_bt(torque));
    else
        body->applyTorqueImpulse(to_bt(torque));
    if (autowake) body->activate(true);
}

void PxRigidBody::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) {
    setRigidBodyFlags(bodyFlags_.with(flag, value));
}

void PxRigidBody::setRigidBodyFlags(PxRigidBodyFlags flags) {
    // Has to be compared before bodyFlags_ is overwritten.
    bool kinematicChanged =
        (flags & PxRigidBodyFlag::eKINEMATIC) != (bodyFlags_ & PxRigidBodyFlag::eKINEMATIC);
    bodyFlags_ = flags;
    btRigidBody *body = bulletBody();
    bool ccd = (flags & PxRigidBodyFlag::eENABLE_CCD) && !(flags & PxRigidBodyFlag::eKINEMATIC) && scene_ &&
               pxl_scene_ccd(scene_);
    // A threshold of 0 turns Bullet's continuous collision off. It is on only for a non-kinematic
    // body in a scene that has it enabled.
    body->setCcdMotionThreshold(ccd ? 0.05f : 0.0f);
    body->setCcdSweptSphereRadius(ccd ? 0.05f : 0.0f);
    // The other flags need neither new mass properties nor a rebuild.
    if (!kinematicChanged) return;
    if (flags & PxRigidBodyFlag::eKINEMATIC) {
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
    // A target from an earlier kinematic phase must not move the body when the flag is set again.
    static_cast<PxRigidDynamic *>(this)->hasKinematicTarget = false;
    applyMassProperties();
    // Bullet sorts static and kinematic bodies into other broad-phase groups: re-insert.
    rebuildCollisionShape();
}

PxRigidDynamic::PxRigidDynamic(const PxTransform &pose) : PxRigidBody(kConcreteType, pose) {
    applyMassProperties();
    // Also hands Bullet the stored angular damping, since both values go through one call.
    setLinearDamping(0.0f);
}

void PxRigidDynamic::setKinematicTarget(const PxTransform &target) {
    if (!(bodyFlags_ & PxRigidBodyFlag::eKINEMATIC) || !scene_) {
        pxl_error(PxErrorCode::eINVALID_OPERATION,
                  "PxRigidDynamic::setKinematicTarget: the body must be kinematic and in a scene");
        return;
    }
    // Just stored: the body does not move in this call, and a second call replaces the first
    // target.
    kinematicTarget = target;
    hasKinematicTarget = true;
    bulletBody()->activate(true);
}

bool PxRigidDynamic::getKinematicTarget(PxTransform &target) const {
    if (!hasKinematicTarget) return false;
    target = kinematicTarget;
    return true;
}

// An actor outside a scene counts as asleep. A body that Bullet merely wants to deactivate still
// counts as awake.
bool PxRigidDynamic::isSleeping() const {
    if (!scene_) return true;
    int state = object_->getActivationState();
    return state == ISLAND_SLEEPING || state == DISABLE_SIMULATION;
}

void PxRigidDynamic::wakeUp() {
    if (scene_) object_->activate(true);
}

void PxRigidDynamic::putToSleep() {
    if (!scene_) return;
    btRigidBody *body = bulletBody();
    // Velocities and gathered forces are cleared so that the body does not carry on with its old
    // motion when it wakes.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->clearForces();
    body->setActivationState(ISLAND_SLEEPING);
}

void PxRigidDynamic::setSleepThreshold(PxReal threshold) {
    sleepThreshold_ = threshold;
}

PxRigidStatic *PxPhysics::createRigidStatic(const PxTransform &pose) {
    return pxl_new<PxRigidStatic>(pose);
}

PxRigidDynamic *PxPhysics::createRigidDynamic(const PxTransform &pose) {
    return pxl_new<PxRigidDynamic>(pose);
}

// Mass helpers --------------------------------------------------------------------------------

namespace {

// Sums for density 1, where volume and mass are the same number; apply_mass scales them by the
// real density.
struct MassSum {
    PxReal volume = 0;
    PxVec3 centroid;
    PxVec3 inertiaPerDensity; // about the centroid, axis-aligned in the actor frame
};

// Volumes and inertia of the body's shapes for density 1 (rotations of the shapes are ignored).
bool sum_shapes(PxRigidBody &body, bool includeNonSim, MassSum &out) {
    // At most 64 shapes are fetched, which bounds both arrays.
    PxShape *shapes[64];
    PxU32 n = body.getShapes(shapes, 64);
    struct Part {
        PxReal volume;
        PxVec3 centre, inertia;
    } parts[64];
    PxU32 count = 0;
    PxVec3 weighted;
    for (PxU32 i = 0; i < n; ++i) {
        if (!includeNonSim && !(shapes[i]->getFlags() & PxShapeFlag::eSIMULATION_SHAPE)) continue;
        PxReal v;
        PxVec3 perMass;
        if (!pxl_shape_volume(shapes[i]->getGeometry(), v, perMass)) continue;
        // perMass is the inertia for one unit of mass, so multiplying by the volume gives the
        // part's inertia at density 1.
        parts[count++] = {v, shapes[i]->getLocalPose().p, perMass * v};
        out.volume += v;
        weighted += shapes[i]->getLocalPose().p * v;
    }
    // Covers a body with no counted shape and protects the division below.
    if (out.volume <= 0) return false;
    // The mean of the positions weighted by volume: volume 1 at x = 0 and volume 3 at x = 4 give
    // 12 / 4 = 3.
    out.centroid = weighted * (1.0f / out.volume);
    for (PxU32 i = 0; i < count; ++i) {
        PxVec3 d = parts[i].centre - out.centroid;
        // Parallel-axis theorem: a part away from the centroid adds its volume times the squared
        // distance from each axis. In the example above, the parts lie 3 and 1 from the centroid
        // along x and add 9 + 3 = 12 to y and z, and nothing to x.
        out.inertiaPerDensity +=
            parts[i].inertia +
            PxVec3(d.y * d.y + d.z * d.z, d.x * d.x + d.z * d.z, d.x * d.x + d.y * d.y) * parts[i].volume;
    }
    return true;
}

bool apply_mass(PxRigidBody &body, const MassSum &sum, PxReal density, const PxVec3 *massLocalPose) {
    PxReal mass = sum.volume * density;
    // Checked before the first setter, so a product that is zero, NaN or overflows to infinity
    // leaves the body unchanged.
    if (!(mass > 0) || !std::isfinite(mass)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "mass helpers: the shapes give no positive mass");
        return false;
    }
    body.setMass(mass);
    body.setMassSpaceInertiaTensor(sum.inertiaPerDensity * density);
    // Without a given position, the centroid of the shapes becomes the mass centre. This call also
    // rebuilds the collision shape around it.
    body.setCMassLocalPose(PxTransform(massLocalPose ? *massLocalPose : sum.centroid));
    return true;
}

} // namespace

bool PxRigidBodyExt::updateMassAndInertia(PxRigidBody &body, PxReal density, const PxVec3 *massLocalPose,
                                          bool includeNonSimShapes) {
    MassSum sum;
    if (!(density > 0) || !sum_shapes(body, includeNonSimShapes, sum)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "updateMassAndInertia: no density or no shape with volume");
        return false;
    }
    return apply_mass(body, sum, density, massLocalPose);
}

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody &body, PxReal mass, const PxVec3 *massLocalPose,
                                             bool includeNonSimShapes) {
    MassSum sum;
    if (!(mass > 0) || !sum_shapes(body, includeNonSimShapes, sum)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "setMassAndUpdateInertia: no mass or no shape with volume");
        return false;
    }
    // Turns the wanted mass into a density: 10 over a volume of 4 gives 2.5, which scales the
    // inertia to match.
    if (!apply_mass(body, sum, mass / sum.volume, massLocalPose)) return false;
    body.setMass(mass); // exactly the given mass, not volume * (mass / volume)
    return true;
}

void PxRigidBodyExt::addForceAtPos(PxRigidBody &body, const PxVec3 &force, const PxVec3 &pos,
                                   PxForceMode::Enum mode, bool wakeup) {
    // The lever arm starts at the mass centre in world space, not at the actor's origin. A force
    // of (0, 10, 0) applied 2 along x from it gives a torque of (0, 0, 20).
    PxTransform com = body.getGlobalPose() * body.getCMassLocalPose();
    PxVec3 torque = (pos - com.p).cross(force);
    body.addForce(force, mode, wakeup);
    body.addTorque(torque, mode, wakeup);
}

PxVec3 PxRigidBodyExt::getVelocityAtPos(const PxRigidBody &body, const PxVec3 &pos) {
    const PxTransform com = body.getGlobalPose() * body.getCMassLocalPose();
    // The turning part depends on the distance to the mass centre: spinning at (0, 0, 1), a point
    // 2 along x from it gains (0, 2, 0).
    return body.getLinearVelocity() + body.getAngularVelocity().cross(pos - com.p);
}

} // namespace physx
