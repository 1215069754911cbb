/*
 * Queues drag forces on the awake dynamic bodies from a wind field. The field is sampled in one
 * call for all bodies, at their centres of mass; the shapes of a body that pass the collision
 * filter then add a force from their size, their drag and the wind relative to the body. The
 * forces go into the world's queue, and a body's share is scaled down there if it would overshoot
 * the wind.
 */
#include "engine/physics/actor.h"
#include "engine/physics/physx/physics_filter.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/physics/vector_field.h"
#include "foundation/memory/temp_allocator.h"

#include <math.h>

namespace tarrowen {

namespace {

const float AIR_DENSITY = 1.225f;
const float PI = 3.1415927f;

// How a shape catches the wind; area 0 for shapes that never do.
struct Aerodynamics {
    float area, extent, drag;
};

Aerodynamics box_aerodynamics(float a, float b, float c, float drag) {
    // Takes full side lengths. The area is the mean of the three distinct faces and the extent is
    // half the mean side: 2 by 2 by 5 gives (4 + 10 + 10) / 3 = 8 and 9 / 6 = 1.5.
    return {(a * b + a * c + b * c) / 3.0f, (a + b + c) / 6.0f, drag};
}

Aerodynamics aerodynamics_of(const physx::PxShape &shape) {
    const physx::PxGeometryHolder g = shape.getGeometry();
    switch (g.getType()) {
    case physx::PxGeometryType::eSPHERE: {
        const float r = g.sphere().radius;
        return {PI * r * r, r, 0.47f};
    }
    case physx::PxGeometryType::eCAPSULE: {
        const float r = g.capsule().radius, h = g.capsule().halfHeight;
        // The side view: a rectangle of 2r by 2h plus the two half discs of the caps. Radius 0.5
        // and half height 1 give about 2.79, with an extent of 1.5.
        return {2.0f * r * 2.0f * h + PI * r * r, h + r, 0.47f};
    }
    case physx::PxGeometryType::eBOX: {
        const physx::PxVec3 e = g.box().halfExtents;
        return box_aerodynamics(2.0f * e.x, 2.0f * e.y, 2.0f * e.z, 1.0f);
    }
    case physx::PxGeometryType::eCONVEXMESH: {
        // The mesh's own bounds, whatever scale the shape gives it.
        const physx::PxConvexMesh &mesh = *g.convexMesh().convexMesh;
        const physx::PxVec3 *v = mesh.getVertices();
        physx::PxVec3 lo = v[0], hi = v[0];
        for (u32 i = 1; i < mesh.getNbVertices(); ++i) {
            lo = physx::PxVec3(fminf(lo.x, v[i].x), fminf(lo.y, v[i].y), fminf(lo.z, v[i].z));
            hi = physx::PxVec3(fmaxf(hi.x, v[i].x), fmaxf(hi.y, v[i].y), fmaxf(hi.z, v[i].z));
        }
        return box_aerodynamics(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 0.8f);
    }
    default:
        return {0.0f, 0.0f, 0.0f};
    }
}

} // namespace

void PhysxPhysicsWorld::apply_wind(VectorField *field, const u64 collision_filter[2]) {
    const u32 n = awake_dynamic.size();
    if (n == 0) return;
    TempAllocator scratch;
    auto *centers = static_cast<Vector4 *>(scratch.allocate(u64(n) * sizeof(Vector4), 16).pointer);
    auto *wind = static_cast<Vector4 *>(scratch.allocate(u64(n) * sizeof(Vector4), 16).pointer);
    for (u32 i = 0; i < n; ++i) {
        const Vector3 c = awake_dynamic[i]->center_of_mass();
        centers[i] = {c.x, c.y, c.z, 0.0f};
    }
    Vector4 min, max;
    bounding_box(centers, n, min, max);
    field->evaluate(min, max, n, centers, wind);

    // No update simulates longer than this, so the wind never pushes a body past its own speed.
    const float longest_update = float(step_settings.max_substeps) / float(step_settings.step_frequency);
    for (u32 i = 0; i < n; ++i) {
        Actor &actor = *awake_dynamic[i];
        const physx::PxRigidDynamic &body = *actor.px_actor->is<physx::PxRigidDynamic>();
        const physx::PxVec3 velocity = body.getLinearVelocity();
        // A body already moving with the air gets no push, and one outrunning it is slowed.
        const physx::PxVec3 w(wind[i].x - velocity.x, wind[i].y - velocity.y, wind[i].z - velocity.z);
        const float speed = w.magnitude();
        const physx::PxVec3 direction = speed > 0.0f ? w * (1.0f / speed) : physx::PxVec3(0.0f, 0.0f, 0.0f);
        // Marks where this body's forces start, so the scaling below leaves those of other bodies
        // alone.
        const u32 first = queued_forces.size();
        float total = 0.0f;
        for (u32 s = 0; s < body.getNbShapes(); ++s) {
            const physx::PxShape &shape = *body.shapeAt(s);
            if (!filters_meet(shape.getQueryFilterData(), collision_filter[0], collision_filter[1])) continue;
            const Aerodynamics aero = aerodynamics_of(shape);
            if (aero.area == 0.0f) continue;
            // The force grows with the square of the speed: area 2, drag 1 and speed 10 give
            // 122.5.
            const float force = aero.area * AIR_DENSITY * aero.drag * speed * speed * 0.5f;
            total += force;
            if (actor.sequence == Actor::NONE) actor.sequence = actors.next_sequence();
            const physx::PxVec3 f = direction * force;
            // The force acts above the centre of mass by half the shape's extent, so a sideways
            // wind also tips the body. The shape's own offset within the actor plays no part.
            queued_forces.push_back({&actor,
                                     actor.sequence,
                                     {f.x, f.y, f.z},
                                     {centers[i].x, centers[i].y, centers[i].z + aero.extent * 0.5f},
                                     physx::PxForceMode::eFORCE});
        }
        const float acceleration = total / body.getMass();
        // With a longest update of 0.1, speed 10 and acceleration 400 the gain would be 40, so k
        // becomes 0.25. At speed 0 the forces are zero too, so the test fails before the division.
        if (longest_update * acceleration > speed) {
            const float k = speed / (longest_update * acceleration);
            for (u32 q = first; q < queued_forces.size(); ++q)
                for (float &c : queued_forces[q].force)
                    c *= k;
        }
    }
}

} // namespace tarrowen
