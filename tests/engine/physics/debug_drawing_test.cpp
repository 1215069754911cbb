/*
 * Draws PhysX shapes as coloured lines and checks their count, end points and colour. The first
 * fixture puts one shape on a static body of its own and calls the shape drawing directly,
 * collecting lines in an object that keeps growing until it is reset. The second runs whole actors
 * through the world, where the colour depends on each actor's state and two separate switches can
 * turn drawing on. Several checks name lines by index, so they also fix the order in which lines
 * are drawn.
 */
#include "physics_test_world.h"

#include "engine/physics/physx/debug_drawing.h"
#include "engine/physics/physx/physics_world_internal.h"

#include <float.h>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

const u32 RED = 0xFFFF0000;

// Shapes on actors of their own, made straight in the physics layer.
class DebugDrawingTest : public PhysicsTest {
protected:
    DebugDrawingTest() { material = physics().createMaterial(0.5f, 0.5f, 0.0f); }
    // The fixture holds its own reference to each shape besides the actor's, so both lists need
    // releasing. The material goes last, after the shapes that use it.
    ~DebugDrawingTest() override {
        for (physx::PxRigidStatic *a : actors)
            a->release();
        for (physx::PxShape *s : shapes)
            s->release();
        material->release();
    }
    physx::PxShape &on_actor(const physx::PxGeometry &g, const physx::PxTransform &pose) {
        physx::PxRigidStatic *a = physics().createRigidStatic(pose);
        physx::PxShape *s = physics().createShape(g, *material);
        a->attachShape(*s);
        actors.push_back(a);
        shapes.push_back(s);
        return *s;
    }
    void draw(const physx::PxShape &s, const Matrix4x4 &viewer = IDENTITY) {
        debug_draw_shape(s, RED, drawn, viewer);
    }
    // The direction counts: a line drawn from b to a fails, even though it would look the same.
    static void expect_line(const DebugLine &l, physx::PxVec3 a, physx::PxVec3 b) {
        EXPECT_NEAR(l.from[0], a.x, 1e-5f);
        EXPECT_NEAR(l.from[1], a.y, 1e-5f);
        EXPECT_NEAR(l.from[2], a.z, 1e-5f);
        EXPECT_NEAR(l.to[0], b.x, 1e-5f);
        EXPECT_NEAR(l.to[1], b.y, 1e-5f);
        EXPECT_NEAR(l.to[2], b.z, 1e-5f);
        EXPECT_EQ(l.colour, RED);
    }

    LineObject drawn{backing, 0};
    physx::PxMaterial *material;
    std::vector<physx::PxRigidStatic *> actors;
    std::vector<physx::PxShape *> shapes;
};

const physx::PxQuat QUARTER_ABOUT_Z(1.57079633f, physx::PxVec3(0, 0, 1));

TEST_F(DebugDrawingTest, PrimitivesAreDrawnAtTheShapesWorldPose) {
    const physx::PxTransform pose(physx::PxVec3(1, 2, 3), QUARTER_ABOUT_Z);
    // The box's x axis lies along the world's y: its corner (-1, -2, -3) is at (3, 1, 0), and its
    // first edge runs along x to (3, 3, 0).
    draw(on_actor(physx::PxBoxGeometry(1, 2, 3), pose));
    ASSERT_EQ(drawn.lines.size(), 12u);
    expect_line(drawn.lines[0], {3, 1, 0}, {3, 3, 0});

    // Capsules lie along their actor's x axis, here from (1, 3, 3) to (1, 1, 3): 10 bars of radius
    // 0.5, then two half spheres of 20 segments and 2 parts.
    drawn.reset();
    draw(on_actor(physx::PxCapsuleGeometry(0.5f, 1.0f), pose));
    // Each half sphere takes 20 + 40 + 17 + 68 = 145 lines, so the capsule has 10 + 2 * 145 = 300.
    ASSERT_EQ(drawn.lines.size(), 10u + 2 * (20 + 2 * 20 + 17 + 4 * 17));
    const DebugLine &bar = drawn.lines[0];
    // The quarter turn sends the capsule's x axis to y. The bar therefore runs 2 along y, and its
    // distance from the axis is measured in x and z.
    EXPECT_NEAR(bar.to[1] - bar.from[1], -2.0f, 1e-5f);
    EXPECT_NEAR(std::hypot(bar.from[0] - 1.0f, bar.from[2] - 3.0f), 0.5f, 1e-5f);
    EXPECT_NEAR(bar.from[1], 3.0f, 1e-5f);

    // A sphere of radius 2 and 2 parts: 3 circles of 20 segments, 6 of 17.
    drawn.reset();
    // Lines would pile up on those of the capsule without the reset above; the sphere alone has 60
    // + 102 = 162.
    draw(on_actor(physx::PxSphereGeometry(2), pose));
    ASSERT_EQ(drawn.lines.size(), 3u * 20 + 6u * 17);
    const float *p = drawn.lines[0].from;
    EXPECT_NEAR(std::hypot(p[0] - 1.0f, p[1] - 2.0f, p[2] - 3.0f), 2.0f, 1e-5f);
    for (const DebugLine &l : drawn.lines)
        EXPECT_EQ(l.colour, RED);

    drawn.reset();
    draw(on_actor(physx::PxPlaneGeometry(), physx::PxTransform(physx::PxIdentity)));
    EXPECT_TRUE(drawn.lines.empty()) << "planes are not drawn";
}

TEST_F(DebugDrawingTest, TriangleMeshesAreDrawnEdgeByEdgeInTheirScaledFrame) {
    physx::PxTriangleMesh *mesh = triangle_of(/*small indices*/ true);
    ASSERT_TRUE(mesh->getTriangleMeshFlags().isSet(physx::PxMeshFlag::e16_BIT_INDICES));
    // Twice as long along the scale rotation's x axis, which is the mesh's y.
    const physx::PxMeshScale scale(physx::PxVec3(2, 1, 1), QUARTER_ABOUT_Z);
    // The corner (0, 1, 0) is stretched to (0, 2, 0) by the mesh scale and then lifted to z = 1 by
    // the body's pose. The other two corners lie on axes the scale leaves at 1.
    draw(on_actor(physx::PxTriangleMeshGeometry(mesh, scale), physx::PxTransform(physx::PxVec3(0, 0, 1))));
    ASSERT_EQ(drawn.lines.size(), 3u);
    expect_line(drawn.lines[0], {0, 0, 1}, {1, 0, 1});
    expect_line(drawn.lines[1], {1, 0, 1}, {0, 2, 1});
    expect_line(drawn.lines[2], {0, 2, 1}, {0, 0, 1});
    // The shape holds its own reference, so the mesh lives on until the fixture releases the actor
    // and the shape.
    mesh->release();
}

TEST_F(DebugDrawingTest, PolygonIndexSizes) {
    const physx::PxVec3 vertices[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The 9s mark entries that must not be read, as there are just three vertices. The first call
    // steps over its 9 by pointer, the second skips two by its start index of 2.
    const u8 i8[] = {9, 1, 2};
    const u32 i32[] = {9, 9, 2, 1};
    Array<DebugLine> out(backing);
    debug_draw_polygon(vertices, i8 + 1, 1, 0, 2, IDENTITY, RED, out);
    debug_draw_polygon(vertices, i32, 4, 2, 2, IDENTITY, RED, out);
    debug_draw_polygon(vertices, i8, 3, 0, 1, IDENTITY, RED, out); // no such size: index 0
    // A polygon is closed, so its line count equals its index count: 2 + 2 + 1 = 5. Two indices
    // give one edge there and the same edge back.
    ASSERT_EQ(out.size(), 5u);
    expect_line(out[0], {1, 0, 0}, {0, 1, 0});
    expect_line(out[1], {0, 1, 0}, {1, 0, 0});
    expect_line(out[2], {0, 1, 0}, {1, 0, 0});
    expect_line(out[4], {0, 0, 0}, {0, 0, 0});
}

TEST_F(DebugDrawingTest, HeightFieldsDrawACoarseGridAndAFineOneAroundTheViewer) {
    const u32 n = 1024;
    std::vector<int16_t> heights(n * n, 0);
    // A single raised sample at the corner shows up in the first line of both grids and leaves the
    // other heights at 0.
    heights[0] = 4;
    const std::vector<u8> samples = pxl_mesh_writer::height_samples(heights);
    physx::PxHeightFieldDesc d;
    d.nbRows = d.nbColumns = n;
    d.samples.data = samples.data();
    d.samples.stride = 4;
    d.samplesByteSize = u32(samples.size());
    physx::PxHeightField *field = physics().createHeightField(d);
    ASSERT_TRUE(field);
    physx::PxShape &s =
        on_actor(physx::PxHeightFieldGeometry(field, 0, 0.5f, 1, 1), physx::PxTransform(physx::PxIdentity));

    // The viewer is about 10 cells from the corner, less than half the fine grid's width. The grid
    // still has its full 210 by 210 cells: it starts at the field's edge and reaches to 210.
    Matrix4x4 viewer = translated(10.5f, 100, 10.2f);
    draw(s, viewer);
    // Both grids draw three lines per cell. The coarse one steps 32 samples at a time, so 32 cells
    // a side cover the 1024, and it comes first: the fine lines start at index 3072.
    const size_t coarse = 32 * 32 * 3, fine = 210 * 210 * 3;
    ASSERT_EQ(drawn.lines.size(), coarse + fine);
    expect_line(drawn.lines[0], {0, 2, 0}, {32, 0, 0}); // height 4 at half scale
    expect_line(drawn.lines[coarse], {0, 2, 0}, {1, 0, 0});
    float far = 0;
    for (size_t i = coarse; i < drawn.lines.size(); ++i)
        far = std::max(
            {far, drawn.lines[u32(i)].from[0], drawn.lines[u32(i)].to[0], drawn.lines[u32(i)].from[2]});
    EXPECT_EQ(far, 210.0f);

    // A viewer at the end of the world sees no height field.
    drawn.reset();
    // Neither grid is drawn here, so the far coordinate switches off the coarse one as well.
    viewer.m[3][0] = FLT_MAX;
    draw(s, viewer);
    EXPECT_TRUE(drawn.lines.empty());
    field->release();
}

// The world draws every actor in a colour that tells its state.
class WorldDebugDrawTest : public ActorTest {};

TEST_F(WorldDebugDrawTest, ActorsAreColouredByState) {
    create(desc_of({box(1, 1, 1)}));
    create(desc_of({box(1, 1, 1)}, DYNAMIC));
    Actor *sleeping = create(desc_of({box(1, 1, 1)}, DYNAMIC));
    create(desc_of({box(1, 1, 1)}, DYNAMIC | KINEMATIC), translated(10, 0, 0));
    Actor *driven = create(desc_of({box(1, 1, 1)}, DYNAMIC | KINEMATIC), translated(20, 0, 0));
    // The target has to be set before the update, because the step is what moves the body towards
    // it and keeps it awake.
    static_cast<physx::PxRigidDynamic *>(driven->px_actor)
        ->setKinematicTarget(physx::PxTransform(physx::PxVec3(20, 1, 0)));
    world->update(1.0f / 60, nullptr);
    // Sleep is forced after the update, so no step runs between this and the drawing that could
    // wake the body again.
    static_cast<physx::PxRigidDynamic *>(sleeping->px_actor)->putToSleep();

    world->debug_draw();
    LineObject &general = lines.object(1);
    EXPECT_TRUE(general.lines.empty()) << "drawing is off";
    world->set_debug_draw(true);
    world->debug_draw();
    // Each box is its 12 edges in its actor's colour.
    std::vector<u32> colours;
    // Going 12 lines at a time takes one colour per box. The comparison ignores order, so the
    // actors may be drawn in any sequence.
    for (u32 i = 0; i < general.lines.size(); i += 12)
        colours.push_back(general.lines[i].colour);
    EXPECT_THAT(colours, testing::UnorderedElementsAre(0xFFFFFFFFu, 0xFFFFFF00u, 0xFF646400u, 0xFF006400u,
                                                       0xFF00FF00u))
        << "a kinematic body that no target drives sleeps";

    general.reset();
    world->set_debug_draw(false);
    // The SDK's switch is enough by itself: with the world's own drawing off, all five boxes still
    // appear.
    sdk.draw_actors = 1;
    world->debug_draw();
    EXPECT_EQ(general.lines.size(), 5u * 12);
}

} // namespace
