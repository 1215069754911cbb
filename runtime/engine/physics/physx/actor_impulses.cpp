#include "engine/physics/actor.h"

#include "foundation/memory/memory_globals.h"
#include "pxl/pxl.h"

// Velocity changes and impulses on an actor's body, shared by the script bindings and Flow.
namespace tarrowen {

using memory_globals::NewDeleteTrapOff;

namespace {

physx::PxVec3 px(const Vector3 &v) {
    return physx::PxVec3(v.x, v.y, v.z);
}

// The layer's only rigid body is the rigid dynamic.
physx::PxRigidBody *body_of(physx::PxRigidActor *actor) {
    return actor->is<physx::PxRigidDynamic>();
}

// The share of the pusher's velocity that a perfectly inelastic hit hands on.
float push_factor(const physx::PxRigidBody &body, float mass) {
    return mass / (body.getMass() + mass);
}

} // namespace

void Actor::set_velocity(const Vector3 &linear) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (physx::PxRigidBody *body = body_of(px_actor)) body->setLinearVelocity(px(linear));
}

void Actor::set_angular_velocity(const Vector3 &angular) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (physx::PxRigidBody *body = body_of(px_actor)) body->setAngularVelocity(px(angular));
}

void Actor::add_impulse(const Vector3 &impulse) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (physx::PxRigidBody *body = body_of(px_actor))
        body->addForce(px(impulse), physx::PxForceMode::eIMPULSE);
}

void Actor::add_impulse_at(const Vector3 &impulse, const Vector3 &position) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (physx::PxRigidBody *body = body_of(px_actor))
        physx::PxRigidBodyExt::addForceAtPos(*body, px(impulse), px(position), physx::PxForceMode::eIMPULSE);
}

void Actor::add_velocity(const Vector3 &velocity) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (physx::PxRigidBody *body = body_of(px_actor))
        body->addForce(px(velocity), physx::PxForceMode::eVELOCITY_CHANGE);
}

void Actor::add_velocity_at(const Vector3 &velocity, const Vector3 &position) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    physx::PxRigidBody *body = body_of(px_actor);
    if (!body) return;
    physx::PxRigidBodyExt::addForceAtPos(*body, px(velocity) * body->getMass(), px(position),
                                         physx::PxForceMode::eIMPULSE);
}

void Actor::add_torque_impulse(const Vector3 &impulse) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (physx::PxRigidBody *body = body_of(px_actor))
        body->addTorque(px(impulse), physx::PxForceMode::eIMPULSE);
}

void Actor::push(const Vector3 &velocity, float mass) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (physx::PxRigidBody *body = body_of(px_actor))
        body->addForce(px(velocity) * push_factor(*body, mass), physx::PxForceMode::eVELOCITY_CHANGE);
}

void Actor::push_at(const Vector3 &velocity, float mass, const Vector3 &position) {
    physx::PxRigidBody *body = body_of(px_actor);
    if (!body) return;
    const float f = push_factor(*body, mass);
    add_velocity_at({velocity.x * f, velocity.y * f, velocity.z * f}, position);
}

} // namespace tarrowen
