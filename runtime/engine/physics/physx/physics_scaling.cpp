/*
 * Scales an actor's shapes and joints in place and keeps the density of a dynamic body.
 * scale_actor is the entry: it raises tiny components with scale_floor, measures the density,
 * passes the shapes to scale_shape and the joints to scale_joint, then sets the mass from that
 * density. scale_shape uses uniform_scale for spheres, which have a single radius, and a factor
 * per shape axis for the other kinds it changes.
 */
#include "engine/physics/physx/physics_scaling.h"

#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cmath>

namespace tarrowen {

using namespace physx;
using memory_globals::NewDeleteTrapOff;

void scale_shape(PxShape &shape, const PxVec3 &s) {
    const PxQuat q = shape.getLocalPose().q;
    const PxVec3 ex = q.rotate(PxVec3(1, 0, 0)).multiply(s), ey = q.rotate(PxVec3(0, 1, 0)).multiply(s),
                 ez = q.rotate(PxVec3(0, 0, 1)).multiply(s);
    // Each shape axis is turned into the actor's frame, stretched and measured, so e holds lengths
    // without signs. A shape turned 90 degrees about Z under s = (1, 2, 1) gets e.x = 2, as its X
    // axis lies along the actor's Y.
    const PxVec3 e(ex.magnitude(), ey.magnitude(), ez.magnitude());
    PxGeometryHolder g = shape.getGeometry();
    switch (g.getType()) {
    case PxGeometryType::eSPHERE: {
        PxSphereGeometry sphere = g.sphere();
        sphere.radius *= uniform_scale(s);
        shape.setGeometry(sphere);
        break;
    }
    case PxGeometryType::eCAPSULE: {
        // The length scales along the axis (local X); the caps take the new radius.
        PxCapsuleGeometry c = g.capsule();
        const float r = (e.y + e.z) * c.radius * 0.5f;
        // The whole length, caps included, is scaled and the new caps are taken off: radius 1,
        // half height 2 and e = (2, 1, 3) give r = 2 and a half height of (6 * 2 - 4) / 2 = 4.
        c.halfHeight = ((2 * c.radius + 2 * c.halfHeight) * e.x - 2 * r) * 0.5f;
        c.radius = r;
        shape.setGeometry(c);
        break;
    }
    case PxGeometryType::eBOX: {
        PxBoxGeometry b = g.box();
        b.halfExtents = b.halfExtents.multiply(e);
        shape.setGeometry(b);
        break;
    }
    case PxGeometryType::eCONVEXMESH: {
        PxConvexMeshGeometry c = g.convexMesh();
        c.scale = PxMeshScale(e, PxQuat(PxIdentity));
        shape.setGeometry(c);
        break;
    }
    case PxGeometryType::eTRIANGLEMESH: {
        PxTriangleMeshGeometry t = g.triangleMesh();
        t.scale = PxMeshScale(e, PxQuat(PxIdentity));
        shape.setGeometry(t);
        break;
    }
    default: // planes and height fields keep their geometry
        break;
    }
}

float scale_floor(float s) {
    return fabsf(s) >= 1e-5f ? s : s < 0.0f ? -1e-5f : 1e-5f;
}

float uniform_scale(const PxVec3 &s) {
    return cbrtf(fabsf(s.x * s.y * s.z));
}

void PhysxPhysicsWorld::scale_actor(PxRigidActor &actor, const Vector3 &scale) {
    if (fabsf(scale.x + scale.y + scale.z - 3.0f) < 0.0001f) return;
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    float s[3] = {scale.x, scale.y, scale.z};
    static const char *const AXES[3] = {"X", "Y", "Z"};
    for (u32 i = 0; i < 3; ++i)
        if (fabsf(s[i]) < 1e-5f) {
            logging::log(
                LOG_WARNING, "Physics",
                temp_printf("Attempting to scale along local %s (%f) below minimal allowed value (%f)",
                            AXES[i], double(s[i]), 1e-5));
            s[i] = scale_floor(s[i]);
        }
    const PxVec3 v(s[0], s[1], s[2]);
    PxRigidBody *body =
        actor.getType() == PxActorType::eRIGID_DYNAMIC ? static_cast<PxRigidBody *>(&actor) : nullptr;
    float density = 1.0f;
    if (body) {
        const float m0 = body->getMass();
        // At density 1 the mass equals the volume, so the old mass divided by it is the density.
        // This has to happen before the shapes change: mass 10 in volume 2 gives 5, and doubling
        // all three axes then gives 16 * 5 = 80.
        PxRigidBodyExt::updateMassAndInertia(*body, 1.0f);
        if (body->getMass() > 0.0f) density = m0 / body->getMass();
    }
    for (u32 i = 0; i < actor.getNbShapes(); ++i)
        scale_shape(*actor.shapeAt(i), v);
    if (body) PxRigidBodyExt::updateMassAndInertia(*body, density);
    for (u32 i = 0; i < actor.getNbConstraints(); ++i) {
        PxConstraint *c = nullptr;
        actor.getConstraints(&c, 1, i);
        if (auto *joint = static_cast<PxJoint *>(c->externalReference())) scale_joint(*joint, &actor, v);
    }
}

} // namespace tarrowen
