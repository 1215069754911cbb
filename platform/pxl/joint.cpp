// What all joints share: the actor pair, the frames and the Bullet constraint's life in a scene.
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

bool is_static(PxRigidActor *actor) {
    return !actor || actor->getType() == PxActorType::eRIGID_STATIC;
}

} // namespace

void PxConstraint::setBreakForce(PxReal linear, PxReal angular) {
    breakForce_ = linear;
    breakTorque_ = angular;
}

PxJoint::PxJoint(PxU32 type, PxRigidActor *a0, const PxTransform &f0, PxRigidActor *a1, const PxTransform &f1)
    : PxBase(type), constraint_(this, a0, a1), frames_{f0, f1} {}

bool PxJoint::validActors(const char *call, PxRigidActor *a0, PxRigidActor *a1) {
    if ((!a0 && !a1) || a0 == a1) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "%s: needs two different actors or one", call);
        return false;
    }
    if (is_static(a0) && is_static(a1)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "%s: at least one actor must be dynamic", call);
        return false;
    }
    return true;
}

void PxJoint::join() {
    PxRigidActor *a0 = constraint_.actors_[0], *a1 = constraint_.actors_[1];
    if (a0) a0->addConstraint(&constraint_);
    if (a1) a1->addConstraint(&constraint_);
    PxScene *scene = a0 ? a0->getScene() : a1->getScene();
    if (scene) attachToScene(scene);
}

void PxJoint::rebuild() {
    PxScene *scene = scene_;
    if (!scene) return;
    detachFromScene();
    attachToScene(scene);
}

void PxJoint::setLocalPose(int actor, const PxTransform &pose) {
    frames_[actor ? 1 : 0] = pose;
    rebuild();
}

void PxJoint::attachToScene(PxScene *scene) {
    PxRigidActor *a0 = constraint_.actors_[0], *a1 = constraint_.actors_[1];
    if (scene_ || (constraint_.flags_ & PxConstraintFlag::eBROKEN)) return;
    // Both actors must be in the scene (a missing one is the world).
    if ((a0 && a0->getScene() != scene) || (a1 && a1->getScene() != scene)) return;
    btTypedConstraint *c = makeBullet(body_of(a0, scene), body_of(a1, scene), body_frame(a0, frames_[0]),
                                      body_frame(a1, frames_[1]));
    constraint_.bullet = c;
    scene_ = scene;
    scene->state().joints.push_back(this);
    PxlWorldLock lock;
    scene->state().world->addConstraint(c, true);
}

void PxJoint::detachFromScene() {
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

void PxJoint::release() {
    if (scene_ && scene_->state().simulating) scene_->fetchResults(true);
    detachFromScene();
    for (PxRigidActor *a : constraint_.actors_)
        if (a) a->removeConstraint(&constraint_);
    pxl_delete(this);
}

} // namespace physx
