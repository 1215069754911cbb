// Actor creation of the physics world: descriptions become actors of the physics layer and their
// engine records. Its fatal texts name physics_world_internal, where the world's internals live.
#include "engine/physics/actor.h"
#include "engine/physics/actor_desc.h"
#include "engine/physics/actor_resource.h"
#include "engine/physics/actor_shape_flags.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/physics_filter.h"
#include "engine/physics/physx/physics_world_internal.h"
#include "engine/physics/physx/physx_context.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cmath>

namespace tarrowen {

using memory_globals::NewDeleteTrapOff;

namespace {

const char *const SOURCE = "runtime/engine/physics/physx/physics_world_internal";
const char *const CHANNEL = "Physics";

using physx::PxShapeFlag;

float row_length(const float *r) {
    return sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

float determinant3(const float m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The node's scale as seen in the shape's frame: the row lengths of L·S·L⁻¹, at least 1e-5 each.
void shape_frame_scale(const Matrix4x4 &local, const float scale[3], float out[3]) {
    float l[3][3], inv[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            l[i][j] = local.m[i][j];
    const float det = determinant3(l);
    // A singular local matrix yields a zero inverse instead of a division by zero; the row lengths
    // are then 0 and each factor ends at 1e-5.
    const float d = det != 0.0f ? 1.0f / det : 0.0f;
    inv[0][0] = (l[1][1] * l[2][2] - l[1][2] * l[2][1]) * d;
    inv[0][1] = (l[0][2] * l[2][1] - l[0][1] * l[2][2]) * d;
    inv[0][2] = (l[0][1] * l[1][2] - l[0][2] * l[1][1]) * d;
    inv[1][0] = (l[1][2] * l[2][0] - l[1][0] * l[2][2]) * d;
    inv[1][1] = (l[0][0] * l[2][2] - l[0][2] * l[2][0]) * d;
    inv[1][2] = (l[0][2] * l[1][0] - l[0][0] * l[1][2]) * d;
    inv[2][0] = (l[1][0] * l[2][1] - l[1][1] * l[2][0]) * d;
    inv[2][1] = (l[0][1] * l[2][0] - l[0][0] * l[2][1]) * d;
    inv[2][2] = (l[0][0] * l[1][1] - l[0][1] * l[1][0]) * d;
    // For a shape turned 90 degrees about z, with rows (0, 1, 0), (-1, 0, 0), (0, 0, 1), node
    // scale (2, 3, 4) becomes (3, 2, 4): the shape's x axis lies along the node's y. Without
    // rotation the scale passes through unchanged.
    for (int i = 0; i < 3; ++i) {
        float row[3];
        for (int j = 0; j < 3; ++j) {
            float v = 0.0f;
            for (int k = 0; k < 3; ++k)
                v += l[i][k] * scale[k] * inv[k][j];
            row[j] = v;
        }
        const float f = fabsf(row_length(row));
        out[i] = f > 1e-5f ? f : 1e-5f;
    }
}

// Also turns a NaN into `least`, as the comparison is then false.
float at_least(float v, float least) {
    return v > least ? v : least;
}

// The kinds that create_actor will not simulate on a dynamic body unless it is kinematic. Planes
// are among them, convex meshes are not.
bool is_mesh_like(u32 type) {
    return type == SHAPE_TRIANGLE_MESH || type == SHAPE_HEIGHT_FIELD || type == SHAPE_PLANE;
}

// Translation sits in row 3 and points are row vectors, so the product applies `a` first and `b`
// second.
Matrix4x4 multiply(const Matrix4x4 &a, const Matrix4x4 &b) {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float v = 0.0f;
            for (int k = 0; k < 4; ++k)
                v += a.m[i][k] * b.m[k][j];
            r.m[i][j] = v;
        }
    return r;
}

// A shape's geometry, scaled; each holder keeps one kind alive for createShape.
struct Geometry {
    physx::PxSphereGeometry sphere;
    physx::PxBoxGeometry box;
    physx::PxCapsuleGeometry capsule;
    physx::PxTriangleMeshGeometry triangles;
    physx::PxConvexMeshGeometry convex;
    physx::PxHeightFieldGeometry height_field;
    physx::PxPlaneGeometry plane;

    // `f` holds the factors from shape_frame_scale. The returned reference points into this
    // object, which must therefore live until createShape has run.
    const physx::PxGeometry &make(const ShapeDesc &s, const float f[3], bool mirrored) {
        const float sx = f[0], sy = f[1], sz = f[2];
        switch (s.type) {
        case SHAPE_SPHERE:
            // A sphere cannot stretch, so the mean factor scales it: (1, 2, 3) doubles the radius.
            sphere.radius = at_least(s.radius * (sx + sy + sz) * 0.33333334f, 1e-6f);
            return sphere;
        case SHAPE_BOX:
            box.halfExtents = physx::PxVec3(at_least(s.half_extents[0] * sx, 1e-6f),
                                            at_least(s.half_extents[1] * sy, 1e-6f),
                                            at_least(s.half_extents[2] * sz, 1e-6f));
            return box;
        case SHAPE_CAPSULE: {
            const float r = at_least(s.capsule.radius * (sy + sz) * 0.5f, 1e-6f);
            capsule.radius = r;
            // The capsule lies along x, and its full length with both caps is what scales. Radius
            // 0.5, length 1 and factors (2, 1, 1) give a total of 4, less 1 for the caps, so
            // halfHeight is 1.5. A strongly squashed capsule would go negative here and falls to
            // the least height, nearly a sphere.
            capsule.halfHeight =
                at_least((2.0f * s.capsule.radius + s.capsule.length) * sx - 2.0f * r, 1e-6f) * 0.5f;
            return capsule;
        }
        case SHAPE_TRIANGLE_MESH:
        case SHAPE_CONVEX_MESH: {
            const float m = mirrored ? -1.0f : 1.0f;
            // Three negated factors have a negative determinant, so a mirrored pose reflects the
            // mesh rather than turning it.
            const physx::PxMeshScale scale(physx::PxVec3(sx * m, sy * m, sz * m),
                                           physx::PxQuat(physx::PxIdentity));
            if (s.type == SHAPE_TRIANGLE_MESH) {
                triangles.triangleMesh = s.mesh ? s.mesh->is<physx::PxTriangleMesh>() : nullptr;
                triangles.scale = scale;
                return triangles;
            }
            convex.convexMesh = s.mesh ? s.mesh->is<physx::PxConvexMesh>() : nullptr;
            convex.scale = scale;
            return convex;
        }
        case SHAPE_HEIGHT_FIELD:
            height_field = physx::PxHeightFieldGeometry(s.height_field.height_field, 0,
                                                        at_least(s.height_field.height_scale * sy, 1e-6f),
                                                        at_least(s.height_field.row_scale * sx, 1e-6f),
                                                        at_least(s.height_field.column_scale * sz, 1e-6f));
            return height_field;
        default:
            return plane;
        }
    }
};

// Gives back an actor the physics layer refused part of. Ownership of the flags came with the call.
Actor *refuse(PhysxPhysicsWorld &world, physx::PxRigidActor *px, ActorShapeFlags *flags, u32 actor_name,
              const IdString64 &unit_resource) {
    logging::log(LOG_WARNING, CHANNEL,
                 temp_printf("Invalid actor `%s` in `%s`: the physics layer refused it. No actor was made.",
                             IdString32(actor_name).to_string(), unit_resource.to_string()));
    if (px) px->release();
    make_delete(world.allocator(), flags);
    return nullptr;
}

} // namespace

// Works in a fixed order: body, shapes, mass, scene, record, lists. `shape_flags` belongs to this
// call from the start: a refusal deletes it, and on success the record takes it over. Refusals
// come before the actor enters the scene, so there is nothing to undo there.
Actor *PhysxPhysicsWorld::create_actor(const ActorDesc &desc, ActorShapeFlags *shape_flags,
                                       const Matrix4x4 &pose, void *owner, Unit *unit,
                                       const u32 *actor_name_id, const IdString64 *unit_resource_id) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    const u32 actor_name = actor_name_id ? *actor_name_id : 0;
    const IdString64 unit_resource = unit_resource_id ? *unit_resource_id : IdString64();
    ErrorContextScope context("While creating actor:", IdString32(actor_name));
    physx::PxPhysics &physics = *sdk->context->physics;

    const physx::PxTransform transform = matrix_to_transform(pose);
    float scale[3];
    const bool mirrored = pose_scale(pose, scale);

    // Damaged descriptions stop before anything is made.
    for (const ShapeDesc &s : desc.shapes)
        if (s.type > SHAPE_PLANE)
            error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__,
                                 "tarrowen::PhysxPhysicsWorld::create_actor",
                                 "Unsupported shape for actor \"%s\" in %s.",
                                 IdString32(actor_name).to_string(), unit_resource.to_string());

    const u32 actor_flags = desc.actor.flags;
    const bool dynamic = actor_flags & ActorTemplate::DYNAMIC;
    // The kinematic flag counts for dynamic actors only; on a static one it is ignored.
    const bool kinematic = dynamic && (actor_flags & ActorTemplate::KINEMATIC);
    physx::PxRigidActor *px;
    physx::PxRigidDynamic *body = nullptr;
    if (dynamic) {
        body = physics.createRigidDynamic(transform);
        // Set before any shape is attached, because PhysX accepts simulated triangle meshes,
        // height fields and planes on a dynamic body only when it is already kinematic.
        if (body) body->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, kinematic);
        px = body;
    } else {
        px = physics.createRigidStatic(transform);
    }
    if (!px) return refuse(*this, nullptr, shape_flags, actor_name, unit_resource);

    bool ccd = false, simulated_shapes = false, any_mesh_like = false;
    u32 density_count = 0;
    float density = 0.0f;
    for (const ShapeDesc &s : desc.shapes) {
        float f[3];
        shape_frame_scale(s.local_pose, scale, f);
        const bool mesh_like = is_mesh_like(s.type);
        any_mesh_like |= mesh_like;
        const bool allows_trigger = s.type != SHAPE_TRIANGLE_MESH && s.type != SHAPE_HEIGHT_FIELD;
        bool trigger = false, simulates;
        // Trigger and simulation exclude each other: PhysX rejects a shape with both flags. Planes
        // may be triggers here although is_mesh_like counts them.
        if ((s.shape.flags & SHAPE_FLAG_TRIGGER) && allows_trigger) {
            trigger = true;
            simulates = false;
        } else {
            // A refused trigger carries on as an ordinary shape, which still simulates if the
            // rules below allow.
            if (s.shape.flags & SHAPE_FLAG_TRIGGER)
                logging::log(
                    LOG_WARNING, CHANNEL,
                    temp_printf("Invalid actor `%s` in `%s`: Trigger shapes cannot be triangle meshes or "
                                "height fields. Make the shape static and disable its trigger state.",
                                IdString32(actor_name).to_string(), unit_resource.to_string()));
            simulates = !(s.shape.flags & SHAPE_FLAG_NO_SIMULATION);
            if (simulates && mesh_like && dynamic && !kinematic) {
                logging::log(
                    LOG_WARNING, CHANNEL,
                    temp_printf("Invalid actor `%s` in `%s`: Actors with mesh shapes must be static or "
                                "kinematic. Simulation disabled.",
                                IdString32(actor_name).to_string(), unit_resource.to_string()));
                // The shape is still made and may still answer scene queries; it just takes no
                // part in contacts.
                simulates = false;
            }
        }
        physx::PxShapeFlags flags = PxShapeFlag::eVISUALIZATION;
        if (!(s.shape.flags & SHAPE_FLAG_NO_SCENE_QUERY)) flags |= PxShapeFlag::eSCENE_QUERY_SHAPE;
        if (simulates) flags |= PxShapeFlag::eSIMULATION_SHAPE;
        if (trigger) flags |= PxShapeFlag::eTRIGGER_SHAPE;
        // One shape that asks for it turns continuous detection on for the whole body.
        ccd |= (s.shape.flags & SHAPE_FLAG_CCD) != 0;
        if (dynamic && simulates) {
            simulated_shapes = true;
            if (desc.actor.mass == 0.0f) {
                if (density_count == 0) {
                    density = s.material.density;
                } else {
                    if (s.material.density != density)
                        logging::log(LOG_WARNING, CHANNEL,
                                     "Create Actor: Shape density varies. Using average.");
                    // A running mean by shape, not by volume: densities 1, 3 and 5 give 1, then (1
                    // + 3) / 2 = 2, then (2 * 2 + 5) / 3 = 3. The comparison above is with the
                    // mean so far. Actors with a given mass skip all this.
                    density =
                        (float(density_count) * density + s.material.density) / float(density_count + 1);
                }
                ++density_count;
            }
        }

        Geometry geometry;
        const physx::PxGeometry &g = geometry.make(s, f, mirrored);
        physx::PxMaterial *m = material(s.material);
        physx::PxMaterial *slots[5] = {m, m, m, m, m};
        // A multi-material height field gets all five slots, the same material in each; other
        // shapes get the first alone.
        const bool multi = s.type == SHAPE_HEIGHT_FIELD && s.height_field.multi_material;
        physx::PxShape *shape = physics.createShape(g, slots, multi ? 5 : 1, true, flags);
        if (!shape) return refuse(*this, px, shape_flags, actor_name, unit_resource);

        // Rotation comes from the local pose; the offset is replaced below because scaling the
        // node moves the shape too.
        physx::PxTransform local = matrix_to_transform(s.local_pose);
        const float *t = s.local_pose.m[3];
        if (s.type == SHAPE_HEIGHT_FIELD)
            local.p = physx::PxVec3(t[0] * f[2], t[1] * f[0], t[2] * f[1]);
        else
            local.p = physx::PxVec3(t[0] * scale[0], t[1] * scale[1], t[2] * scale[2]);
        if (s.type == SHAPE_PLANE) {
            Matrix4x4 scaled = s.local_pose;
            scaled.m[3][0] = local.p.x, scaled.m[3][1] = local.p.y, scaled.m[3][2] = local.p.z;
            // The pose made from the plane's normal applies first, then the shape's local pose
            // with its scaled offset.
            local = matrix_to_transform(multiply(plane_pose(s.plane_normal), scaled));
        }
        shape->setLocalPose(local);
        shape->setQueryFilterData(filter_data(s.shape.a, s.shape.b));
        shape->setSimulationFilterData(simulation_filter(s.shape));
        // Attaching adds the actor's own reference. Dropping ours right after leaves the actor as
        // sole owner, or destroys the shape when attaching failed.
        const bool attached = px->attachShape(*shape);
        shape->release();
        if (!attached) return refuse(*this, px, shape_flags, actor_name, unit_resource);
    }

    if (body) {
        // Without a simulated shape the body keeps the mass properties it was created with.
        // Otherwise the first case that applies wins: unit inertia if any shape is mesh-like, then
        // the given inertia, then the given mass, then the mean density.
        if (simulated_shapes) {
            const float *inertia = desc.actor.inertia;
            if (any_mesh_like) {
                body->setMassSpaceInertiaTensor(physx::PxVec3(1, 1, 1));
            } else if (row_length(inertia) > 0.0f) {
                const float m = fmaxf(inertia[0], fmaxf(inertia[1], inertia[2]));
                const float r = desc.actor.min_inertia_ratio;
                float c[3];
                // Raises the weak axes: for inertia (10, 4, 0.05) and ratio 0.1 the largest is 10,
                // 0.05 / 10 is below 0.1, and the result is (10, 4, 1). Very uneven inertia makes
                // a body hard to simulate stably.
                for (int i = 0; i < 3; ++i)
                    c[i] = inertia[i] / m < r ? m * r : inertia[i];
                body->setMassSpaceInertiaTensor(physx::PxVec3(c[0], c[1], c[2]));
            } else if (desc.actor.mass > 0.0f) {
                physx::PxRigidBodyExt::setMassAndUpdateInertia(*body, desc.actor.mass);
            } else if (density > 0.0f) {
                physx::PxRigidBodyExt::updateMassAndInertia(*body, density);
            }
        }
        body->setLinearDamping(desc.actor.linear_damping);
        body->setAngularDamping(desc.actor.angular_damping);
        body->setRigidBodyFlag(physx::PxRigidBodyFlag::eENABLE_CCD, ccd);
    }
    // Without this flag PhysX sends no sleep or wake callbacks for the actor.
    px->setActorFlag(physx::PxActorFlag::eSEND_SLEEP_NOTIFIES, true);
    px->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, (actor_flags & ActorTemplate::NO_GRAVITY) != 0);
    scene->addActor(*px);

    Actor *actor = actors.allocate({this, px, owner, unit, actor_name, shape_flags});
    // The way back from the layer's actor to its record; removal clears it.
    px->userData = actor;
    if (actor_flags & ActorTemplate::COLLISION_DISABLED) actor->set_collision_enabled(false);
    if (actor_flags & ActorTemplate::NO_CONTACT_RESPONSE) actor->disable_contact_response();
    if (dynamic) {
        Array<Actor *> &list = kinematic ? kinematic_actors : awake_dynamic;
        u32 &index = kinematic ? actor->kinematic_index : actor->awake_index;
        // An index other than NONE is the actor's place in the list, so it is not entered twice.
        if (index == Actor::NONE) {
            index = list.size();
            list.push_back(actor);
        }
    }
    for (u32 i = 0; i < 5; ++i)
        actor->event_ids[i] = desc.ids[i];
    return actor;
}

void PhysxPhysicsWorld::set_actor_collision_filter(Actor *actor, u64 a, u64 b) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    // These two flags survive in both halves of each filter, and the other bits are replaced: a
    // half with FILTER_CCD set and a = 6 becomes FILTER_CCD | 6. A flag passed in `a` or `b` is
    // added, so this call can set the two but not clear them.
    const u64 top = FILTER_SOLVE_CONTACTS | FILTER_CCD;
    physx::PxRigidActor &px = *actor->px_actor;
    const u32 n = px.getNbShapes();
    for (u32 i = 0; i < n; ++i) {
        physx::PxShape *shape = nullptr;
        px.getShapes(&shape, 1, i);
        const physx::PxFilterData q = shape->getQueryFilterData();
        shape->setQueryFilterData(filter_data((filter_half_a(q) & top) | a, (filter_half_b(q) & top) | b));
        const physx::PxFilterData s = shape->getSimulationFilterData();
        shape->setSimulationFilterData(
            filter_data((filter_half_a(s) & top) | a, (filter_half_b(s) & top) | b));
    }
    // A changed filter alters what a static collides with, so it counts as a change of the static
    // geometry, as removal does.
    if (px.getType() == physx::PxActorType::eRIGID_STATIC) ++static_geometry_changes;
}

void PhysxPhysicsWorld::create_template_materials() {
    PhysicsProperties *properties = physics_properties::current();
    // The work is done once per world; without current properties it returns unmarked, so a later
    // call can still do it.
    if (!properties || template_materials_made) return;
    for (const NamedTemplate<PhysicsMaterialTemplate> &m : properties->materials)
        material(m.values);
    template_materials_made = 1;
    // Vehicles' surfaces are these materials.
    if (vehicle_shared.vehicles) Vehicle::rebuild_friction_table(*this);
}

} // namespace tarrowen
