// The spherical joint over Bullet's point-to-point and cone-twist constraints.
#include "pxl/scene_state.h"

namespace physx {
namespace {

// The joint frame in the Bullet body's frame (the world frame for a missing actor).
btTransform body_frame(PxRigidActor *actor, const PxTransform &frame) {
    if (!actor) return to_bt(frame);
    return to_bt(actor->objectFromActor()).inverse() * to_bt(frame);
}

// A missing actor is the scene's own fixed body (Bullet's shared one would hold blocks past the foundation).
btRigidBody &body_of(PxRigidActor *actor, PxScene *scene) {
    return actor ? *static_cast<btRigidBody *>(actor->bulletObject()) : *scene->state().fixedBody;
}

} // namespace

void PxConstraint::setBreakForce(PxReal linear, PxReal angular) {
    breakForce_ = linear;
    breakTorque_ = angular;
}

PxSphericalJoint::PxSphericalJoint(PxRigidActor *a0, const PxTransform &f0, PxRigidActor *a1,
                                   const PxTransform &f1)
    : PxBase(kConcreteType), constraint_(this, a0, a1), frames_{f0, f1} {}

PxSphericalJoint *PxSphericalJointCreate(PxPhysics &, PxRigidActor *actor0, const PxTransform &localFrame0,
                                         PxRigidActor *actor1, const PxTransform &localFrame1) {
    if ((!actor0 && !actor1) || actor0 == actor1) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "PxSphericalJointCreate: needs two different actors or one");
        return nullptr;
    }
    if ((actor0 && actor0->getType() == PxActorType::eRIGID_STATIC &&
         (!actor1 || actor1->getType() == PxActorType::eRIGID_STATIC)) ||
        (!actor0 && actor1->getType() == PxActorType::eRIGID_STATIC)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "PxSphericalJointCreate: at least one actor must be dynamic");
        return nullptr;
    }
    auto *joint = pxl_new<PxSphericalJoint>(actor0, localFrame0, actor1, localFrame1);
    if (!joint) return nullptr;
    if (actor0) actor0->addConstraint(joint->getConstraint());
    if (actor1) actor1->addConstraint(joint->getConstraint());
    PxScene *scene = actor0 ? actor0->getScene() : actor1->getScene();
    if (scene) joint->attachToScene(scene);
    return joint;
}

void PxSphericalJoint::rebuild() {
    PxScene *scene = scene_;
    if (scene) detachFromScene();
    if (scene) attachToScene(scene);
}

void PxSphericalJoint::setLocalPose(int actor, const PxTransform &pose) {
    frames_[actor ? 1 : 0] = pose;
    rebuild();
}

void PxSphericalJoint::setLimitCone(const PxJointLimitCone &limit) {
    limit_ = limit;
    rebuild();
}

void PxSphericalJoint::setSphericalJointFlag(PxSphericalJointFlag::Enum flag, bool value) {
    flags_ = flags_.with(flag, value);
    rebuild();
}

void PxSphericalJoint::attachToScene(PxScene *scene) {
    PxRigidActor *a0 = constraint_.actors_[0], *a1 = constraint_.actors_[1];
    if (scene_ || (constraint_.flags_ & PxConstraintFlag::eBROKEN)) return;
    // Both actors must be in the scene (a missing one is the world).
    if ((a0 && a0->getScene() != scene) || (a1 && a1->getScene() != scene)) return;
    btTransform fa = body_frame(a0, frames_[0]), fb = body_frame(a1, frames_[1]);
    btTypedConstraint *c;
    if (flags_ & PxSphericalJointFlag::eLIMIT_ENABLED) {
        auto *cone = new btConeTwistConstraint(body_of(a0, scene), body_of(a1, scene), fa, fb);
        cone->setLimit(limit_.zAngle, limit_.yAngle, SIMD_PI);
        c = cone;
    } else {
        c = new btPoint2PointConstraint(body_of(a0, scene), body_of(a1, scene), fa.getOrigin(),
                                        fb.getOrigin());
    }
    constraint_.bullet = c;
    scene_ = scene;
    scene->state().joints.push_back(this);
    PxlWorldLock lock;
    scene->state().world->addConstraint(c, true);
}

void PxSphericalJoint::detachFromScene() {
    if (!scene_) return;
    {
        PxlWorldLock lock;
        scene_->state().world->removeConstraint(constraint_.bullet);
    }
    scene_->state().joints.remove(this);
    delete constraint_.bullet;
    constraint_.bullet = nullptr;
    scene_ = nullptr;
}

void PxSphericalJoint::release() {
    if (scene_ && scene_->state().simulating) scene_->fetchResults(true);
    detachFromScene();
    for (PxRigidActor *a : constraint_.actors_)
        if (a) a->removeConstraint(&constraint_);
    pxl_delete(this);
}

} // namespace physx
