/*
 * Turns collision geometry and the state of the physics scene into coloured debug lines.
 * PhysxPhysicsWorld::debug_draw first copies the scene's render buffer into lines[0]; then, as the
 * draw flags ask, it sends rigid actors through debug_draw_actor to debug_draw_shape and lets
 * movers and vehicles draw themselves. Spheres, boxes and capsules go straight to the line object,
 * while meshes and height fields gather world-space lines in an array that is handed over in one
 * call. Matrices act on row vectors, so the left factor of a product is applied first.
 */
#include "engine/physics/physx/debug_drawing.h"

#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/physics_world_internal.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/assert.h"

#include <float.h>
#include <math.h>

namespace tarrowen {

using memory_globals::NewDeleteTrapOff;

namespace {

// Treats the point as a row vector with w = 1 and ignores the fourth column, so the matrix must be
// affine. With identity axes and translation row {5, 0, 0}, (1, 2, 3) becomes (6, 2, 3).
Vector3 transform_point(const Matrix4x4 &m, float x, float y, float z) {
    return {x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
            x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
            x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]};
}

// a applied first, then b (rows are axes, the last row the translation).
Matrix4x4 multiply_matrices(const Matrix4x4 &a, const Matrix4x4 &b) {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

Matrix4x4 diagonal(float x, float y, float z) {
    return {{{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1}}};
}

// Flips the upper 3x3 block and copies the translation row unchanged. The result is therefore the
// inverse of a pure rotation, but not of a pose that also translates.
Matrix4x4 transpose3(const Matrix4x4 &m) {
    Matrix4x4 r = m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m.m[j][i];
    return r;
}

// Mesh vertices to the world: the mesh scale (about its own rotated axes), then the shape's pose.
Matrix4x4 mesh_matrix(const physx::PxMeshScale &scale, const Matrix4x4 &pose) {
    const Matrix4x4 r = transform_to_matrix(physx::PxTransform(scale.rotation));
    // The transposed rotation undoes r, the scale acts on the three axes, and r turns the result
    // back. With an identity rotation this reduces to the plain diagonal scale.
    const Matrix4x4 s = multiply_matrices(
        multiply_matrices(transpose3(r), diagonal(scale.scale.x, scale.scale.y, scale.scale.z)), r);
    return multiply_matrices(s, pose);
}

void add_line(Array<DebugLine> &lines, const Vector3 &a, const Vector3 &b, u32 colour) {
    lines.push_back({{a.x, a.y, a.z}, {b.x, b.y, b.z}, colour});
}

// The position i counts indices, not bytes, because the buffer is cast to the element type before
// it is subscripted.
u32 index_at(const void *indices, u32 size, u32 i) {
    switch (size) {
    case 1:
        return static_cast<const u8 *>(indices)[i];
    case 2:
        return static_cast<const u16 *>(indices)[i];
    case 4:
        return static_cast<const u32 *>(indices)[i];
    default:
        return 0;
    }
}

void draw_height_field(const physx::PxHeightFieldGeometry &g, const Matrix4x4 &pose, Array<DebugLine> &lines,
                       u32 colour, const Matrix4x4 &viewer) {
    // The scale must come before the pose so that it stretches the field along its own axes. With
    // rowScale 2, sample x = 10 lies 20 units along the pose's first axis.
    const Matrix4x4 h = multiply_matrices(diagonal(g.rowScale, g.heightScale, g.columnScale), pose);
    // The viewer in sample coordinates; the pose is rigid, so its inverse is its transpose.
    const float d[3] = {viewer.m[3][0] - pose.m[3][0], viewer.m[3][1] - pose.m[3][1],
                        viewer.m[3][2] - pose.m[3][2]};
    const float scales[3] = {g.rowScale, g.heightScale, g.columnScale};
    float v[3];
    for (int i = 0; i < 3; ++i) {
        // The dot product with a pose row gives the distance along that axis, and the division
        // turns it into samples: 50 units at scale 2 is sample 25.
        v[i] = (d[0] * pose.m[i][0] + d[1] * pose.m[i][1] + d[2] * pose.m[i][2]) / scales[i];
        // Written as a negated comparison so that NaN fails it as well as infinity, for example
        // after division by a zero scale. Returning here skips the coarse grid too.
        if (!(fabsf(v[i]) < FLT_MAX)) return; // no viewer
    }
    const physx::PxHeightField &field = *g.heightField;
    const float columns = float(field.getNbColumns()), rows = float(field.getNbRows());
    // The coarse grid covers the extents in 32 by 32 cells whatever their size, so an extent of
    // 1024 is walked in steps of 32.
    debug_draw_height_field_cells(field, h, lines, colour, 0.0f, columns / 32.0f, columns, 0.0f, rows / 32.0f,
                                  rows);
    // Clamping keeps the fine grid at the nearest edge when the viewer is outside the field, and
    // the floor puts its lines on whole samples. A viewer at 350.7 gives centre 350 and a window
    // from 150 to 550, if the field reaches that far. At one sample per step that is up to 400 by
    // 400 cells, or 480000 lines.
    const float cx = floorf(fminf(fmaxf(v[0], 0.0f), columns));
    const float cz = floorf(fminf(fmaxf(v[2], 0.0f), rows));
    debug_draw_height_field_cells(field, h, lines, colour, fmaxf(cx - 200.0f, 0.0f), 1.0f,
                                  fminf(cx + 200.0f, columns), fmaxf(cz - 200.0f, 0.0f), 1.0f,
                                  fminf(cz + 200.0f, rows));
}

} // namespace

void debug_draw_polygon(const physx::PxVec3 *vertices, const void *indices, u32 index_size, u32 first,
                        u32 count, const Matrix4x4 &m, u32 colour, Array<DebugLine> &lines) {
    for (u32 k = 0; k < count; ++k) {
        const physx::PxVec3 &a = vertices[index_at(indices, index_size, first + k)];
        // The modulo closes the loop: first = 6 and count = 3 give the edges 6-7, 7-8 and 8-6. A
        // count of 0 never gets here, so there is no division by zero.
        const physx::PxVec3 &b = vertices[index_at(indices, index_size, first + (k + 1) % count)];
        add_line(lines, transform_point(m, a.x, a.y, a.z), transform_point(m, b.x, b.y, b.z), colour);
    }
}

void debug_draw_height_field_cells(const physx::PxHeightField &field, const Matrix4x4 &m,
                                   Array<DebugLine> &lines, u32 colour, float x_start, float x_step,
                                   float x_end, float z_start, float z_step, float z_end) {
    // A zero step would never reach the end, and the negated tests also reject NaN. A field with
    // no columns or rows gives such a step for the coarse grid.
    if (!(x_step > 0.0f) || !(z_step > 0.0f)) return;
    auto at = [&](float a, float b) { return transform_point(m, a, field.getHeight(a, b), b); };
    for (float x = x_start; x < x_end; x += x_step)
        for (float z = z_start; z < z_end; z += z_step) {
            // Start 0, step 1 and end 3 visit 0, 1 and 2, and the last cell reaches out to 3. The
            // two far sides of a cell are left to its neighbours.
            const Vector3 p = at(x, z), px = at(x + x_step, z), pz = at(x, z + z_step);
            add_line(lines, p, px, colour);
            add_line(lines, px, pz, colour);
            add_line(lines, pz, p, colour);
        }
}

void debug_draw_shape(const physx::PxShape &shape, u32 colour, LineObject &target, const Matrix4x4 &viewer) {
    using physx::PxGeometryType;
    // The shape must be attached to an actor, since the result of getActor() is dereferenced at
    // once.
    const Matrix4x4 m = transform_to_matrix(shape_global_pose(shape, *shape.getActor()));
    Array<DebugLine> lines(memory_globals::default_allocator());
    switch (shape.getGeometryType()) {
    case PxGeometryType::eSPHERE: {
        physx::PxSphereGeometry g;
        shape.getSphereGeometry(g);
        target.add_sphere(colour, {m.m[3][0], m.m[3][1], m.m[3][2]}, g.radius, 20, 2);
        return;
    }
    // A plane is infinite and draws nothing; its own case keeps it away from the error below.
    case PxGeometryType::ePLANE:
        return;
    case PxGeometryType::eBOX: {
        physx::PxBoxGeometry g;
        shape.getBoxGeometry(g);
        target.add_box(colour, m, {g.halfExtents.x, g.halfExtents.y, g.halfExtents.z});
        return;
    }
    case PxGeometryType::eCAPSULE: {
        physx::PxCapsuleGeometry g;
        shape.getCapsuleGeometry(g);
        // PhysX capsules lie along their local x axis, and halfHeight reaches to the centres of
        // the end caps. With halfHeight 1 and radius 0.5 the ends are at x = 1 and x = -1, and the
        // whole capsule is 3 long.
        target.add_capsule(colour, transform_point(m, g.halfHeight, 0, 0),
                           transform_point(m, -g.halfHeight, 0, 0), g.radius, 20, 2, 10);
        return;
    }
    case PxGeometryType::eTRIANGLEMESH: {
        physx::PxTriangleMeshGeometry g;
        shape.getTriangleMeshGeometry(g);
        const physx::PxTriangleMesh &mesh = *g.triangleMesh;
        const Matrix4x4 mm = mesh_matrix(g.scale, m);
        // The index buffer comes back untyped, so the element size has to be taken from the mesh
        // flag.
        const u32 index_size = mesh.getTriangleMeshFlags().isSet(physx::PxMeshFlag::e16_BIT_INDICES) ? 2 : 4;
        for (u32 t = 0; t < mesh.getNbTriangles(); ++t)
            debug_draw_polygon(mesh.getVertices(), mesh.getTriangles(), index_size, 3 * t, 3, mm, colour,
                               lines);
        break;
    }
    case PxGeometryType::eCONVEXMESH: {
        physx::PxConvexMeshGeometry g;
        shape.getConvexMeshGeometry(g);
        const physx::PxConvexMesh &mesh = *g.convexMesh;
        const Matrix4x4 mm = mesh_matrix(g.scale, m);
        for (u32 i = 0; i < mesh.getNbPolygons(); ++i) {
            physx::PxHullPolygon p;
            // Hull indices are single bytes, and mIndexBase is where this polygon's run starts in
            // the shared index buffer. A polygon whose data cannot be read is skipped.
            if (mesh.getPolygonData(i, p))
                debug_draw_polygon(mesh.getVertices(), mesh.getIndexBuffer(), 1, p.mIndexBase, p.mNbVerts, mm,
                                   colour, lines);
        }
        break;
    }
    case PxGeometryType::eHEIGHTFIELD: {
        physx::PxHeightFieldGeometry g;
        shape.getHeightFieldGeometry(g);
        draw_height_field(g, m, lines, colour, viewer);
        break;
    }
    default:
        TW_ERROR("Cannot draw collision shape for type %i ", int(shape.getGeometryType()));
    }
    // Reached by the cases that break; the primitives have already drawn and returned.
    if (lines.size()) target.add_lines(lines.data(), lines.size());
}

void debug_draw_actor(const physx::PxActor &actor, u32 colour, LineObject &target, const Matrix4x4 &viewer) {
    const physx::PxRigidActor *rigid = actor.is<physx::PxRigidDynamic>();
    if (!rigid) rigid = actor.is<physx::PxRigidStatic>();
    if (!rigid) return;
    const u32 n = rigid->getNbShapes();
    for (u32 i = 0; i < n; ++i) {
        physx::PxShape *s = nullptr;
        // Fetches one shape at start index i, which avoids a buffer sized for all of them.
        rigid->getShapes(&s, 1, i);
        debug_draw_shape(*s, colour, target, viewer);
    }
}

} // namespace tarrowen

namespace tarrowen {

namespace {

// Actors that are not dynamic are white. Kinematic and simulated bodies have their own hues, and
// sleeping lowers the lit channels from 0xFF to 0x64.
u32 state_colour(const physx::PxActor &actor) {
    const physx::PxRigidDynamic *body = actor.is<physx::PxRigidDynamic>();
    if (!body) return 0xFFFFFFFF;
    const bool sleeping = body->isSleeping();
    if (body->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC))
        return sleeping ? 0xFF006400 : 0xFF00FF00;
    return sleeping ? 0xFF646400 : 0xFFFFFF00;
}

DebugLine line_of(const physx::PxVec3 &a, const physx::PxVec3 &b, u32 colour) {
    return {{a.x, a.y, a.z}, {b.x, b.y, b.z}, colour};
}

} // namespace

// The world's debug lines: the scene's own, then the actors' shapes in colours by state.
void PhysxPhysicsWorld::debug_draw() {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    LineObject &target = *lines[0];
    // The render buffer must not be read while the simulation is running, so this has to be called
    // between steps.
    const physx::PxRenderBuffer &rb = scene->getRenderBuffer();
    Array<DebugLine> added(world_allocator);
    for (u32 i = 0; i < rb.getNbLines(); ++i) {
        const physx::PxDebugLine &l = rb.getLines()[i];
        // A debug line holds one colour, so the colour of the second end is dropped.
        added.push_back(line_of(l.pos0, l.pos1, l.color0));
    }
    for (u32 i = 0; i < rb.getNbPoints(); ++i) {
        const physx::PxDebugPoint &p = rb.getPoints()[i];
        // A point becomes a line of zero length.
        added.push_back(line_of(p.pos, p.pos, p.color));
    }
    for (u32 i = 0; i < rb.getNbTriangles(); ++i) {
        const physx::PxDebugTriangle &t = rb.getTriangles()[i];
        // Each edge takes the colour of the vertex it starts from.
        added.push_back(line_of(t.pos0, t.pos1, t.color0));
        added.push_back(line_of(t.pos1, t.pos2, t.color1));
        added.push_back(line_of(t.pos2, t.pos0, t.color2));
    }
    if (added.size()) lines[0]->add_lines(added.data(), added.size());

    // debug_draw_enabled switches on actors, movers and vehicles together, while each sdk flag
    // switches on one group.
    if (sdk->draw_actors || debug_draw_enabled) {
        const physx::PxActorTypeFlags types(physx::PxActorTypeFlag::eRIGID_STATIC |
                                            physx::PxActorTypeFlag::eRIGID_DYNAMIC);
        const u32 n = scene->getNbActors(types);
        for (u32 i = 0; i < n; ++i) {
            physx::PxActor *a = nullptr;
            // Actors are fetched one by one by index against a count read beforehand, so none may
            // be added or removed during the loop.
            scene->getActors(types, &a, 1, i);
            debug_draw_actor(*a, state_colour(*a), target, debug_view);
        }
    }
    if (sdk->draw_movers || debug_draw_enabled)
        for (const Mover *m : moving)
            m->debug_draw(*lines[0]);
    if (sdk->draw_vehicles || debug_draw_enabled) Vehicle::debug_draw_all(vehicle_shared, target, debug_view);
}

} // namespace tarrowen
