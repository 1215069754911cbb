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
        debug_draw_shape(s, RED, {&lines, reinterpret_cast<LineObject *>(1)}, viewer);
    }
    static void expect_line(const DebugLine &l, physx::PxVec3 a, physx::PxVec3 b) {
        EXPECT_NEAR(l.from[0], a.x, 1e-5f);
        EXPECT_NEAR(l.from[1], a.y, 1e-5f);
        EXPECT_NEAR(l.from[2], a.z, 1e-5f);
        EXPECT_NEAR(l.to[0], b.x, 1e-5f);
        EXPECT_NEAR(l.to[1], b.y, 1e-5f);
        EXPECT_NEAR(l.to[2], b.z, 1e-5f);
        EXPECT_EQ(l.colour, RED);
    }

    physx::PxMaterial *material;
    std::vector<physx::PxRigidStatic *> actors;
    std::vector<physx::PxShape *> shapes;
};

const physx::PxQuat QUARTER_ABOUT_Z(1.57079633f, physx::PxVec3(0, 0, 1));

TEST_F(DebugDrawingTest, PrimitivesAreDrawnAtTheShapesWorldPose) {
    const physx::PxTransform pose(physx::PxVec3(1, 2, 3), QUARTER_ABOUT_Z);
    draw(on_actor(physx::PxBoxGeometry(1, 2, 3), pose));
    ASSERT_EQ(lines.boxes.size(), 1u);
    const Matrix4x4 &m = lines.boxes[0].pose;
    EXPECT_NEAR(m.m[0][1], 1.0f, 1e-6f) << "the box's x axis along the world's y";
    EXPECT_NEAR(m.m[1][0], -1.0f, 1e-6f);
    EXPECT_EQ(m.m[3][0], 1.0f);
    EXPECT_EQ(m.m[3][2], 3.0f);
    EXPECT_EQ(lines.boxes[0].half.z, 3.0f);
    EXPECT_EQ(lines.boxes[0].colour, RED);

    // Capsules lie along their actor's x axis.
    draw(on_actor(physx::PxCapsuleGeometry(0.5f, 1.0f), pose));
    ASSERT_EQ(lines.capsules.size(), 1u);
    const auto &c = lines.capsules[0];
    EXPECT_NEAR(c.from.x, 1.0f, 1e-6f);
    EXPECT_NEAR(c.from.y, 3.0f, 1e-6f);
    EXPECT_EQ(c.from.z, 3.0f);
    EXPECT_NEAR(c.to.x, 1.0f, 1e-6f);
    EXPECT_NEAR(c.to.y, 1.0f, 1e-6f);
    EXPECT_EQ(c.radius, 0.5f);
    EXPECT_EQ(c.segments, 20u);
    EXPECT_EQ(c.bars, 10u);

    draw(on_actor(physx::PxSphereGeometry(2), pose));
    ASSERT_EQ(lines.spheres.size(), 1u);
    EXPECT_EQ(lines.spheres[0].centre.y, 2.0f);
    EXPECT_EQ(lines.spheres[0].radius, 2.0f);
    EXPECT_EQ(lines.spheres[0].segments, 20u);
    EXPECT_EQ(lines.spheres[0].parts, 2u);

    draw(on_actor(physx::PxPlaneGeometry(), physx::PxTransform(physx::PxIdentity)));
    EXPECT_EQ(lines.boxes.size() + lines.capsules.size() + lines.spheres.size(), 3u);
    EXPECT_TRUE(lines.lines.empty()) << "planes are not drawn";
}

TEST_F(DebugDrawingTest, TriangleMeshesAreDrawnEdgeByEdgeInTheirScaledFrame) {
    physx::PxTriangleMesh *mesh = triangle_of(/*small indices*/ true);
    ASSERT_TRUE(mesh->getTriangleMeshFlags().isSet(physx::PxMeshFlag::e16_BIT_INDICES));
    // Twice as long along the scale rotation's x axis, which is the mesh's y.
    const physx::PxMeshScale scale(physx::PxVec3(2, 1, 1), QUARTER_ABOUT_Z);
    draw(on_actor(physx::PxTriangleMeshGeometry(mesh, scale), physx::PxTransform(physx::PxVec3(0, 0, 1))));
    ASSERT_EQ(lines.lines.size(), 3u);
    expect_line(lines.lines[0], {0, 0, 1}, {1, 0, 1});
    expect_line(lines.lines[1], {1, 0, 1}, {0, 2, 1});
    expect_line(lines.lines[2], {0, 2, 1}, {0, 0, 1});
    mesh->release();
}

TEST_F(DebugDrawingTest, PolygonIndexSizes) {
    const physx::PxVec3 vertices[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const u8 i8[] = {9, 1, 2};
    const u32 i32[] = {9, 9, 2, 1};
    Array<DebugLine> out(backing);
    debug_draw_polygon(vertices, i8 + 1, 1, 0, 2, IDENTITY, RED, out);
    debug_draw_polygon(vertices, i32, 4, 2, 2, IDENTITY, RED, out);
    debug_draw_polygon(vertices, i8, 3, 0, 1, IDENTITY, RED, out); // no such size: index 0
    ASSERT_EQ(out.size(), 5u);
    expect_line(out[0], {1, 0, 0}, {0, 1, 0});
    expect_line(out[1], {0, 1, 0}, {1, 0, 0});
    expect_line(out[2], {0, 1, 0}, {1, 0, 0});
    expect_line(out[4], {0, 0, 0}, {0, 0, 0});
}

TEST_F(DebugDrawingTest, HeightFieldsDrawACoarseGridAndAFineOneAroundTheViewer) {
    const u32 n = 1024;
    std::vector<int16_t> heights(n * n, 0);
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

    Matrix4x4 viewer = translated(10.5f, 100, 10.2f);
    draw(s, viewer);
    const size_t coarse = 32 * 32 * 3, fine = 210 * 210 * 3;
    ASSERT_EQ(lines.lines.size(), coarse + fine);
    expect_line(lines.lines[0], {0, 2, 0}, {32, 0, 0}); // height 4 at half scale
    expect_line(lines.lines[coarse], {0, 2, 0}, {1, 0, 0});
    float far = 0;
    for (size_t i = coarse; i < lines.lines.size(); ++i)
        far = std::max({far, lines.lines[i].from[0], lines.lines[i].to[0], lines.lines[i].from[2]});
    EXPECT_EQ(far, 210.0f);

    // A viewer at the end of the world sees no height field.
    lines.lines.clear();
    viewer.m[3][0] = FLT_MAX;
    draw(s, viewer);
    EXPECT_TRUE(lines.lines.empty());
    field->release();
}

// The world draws every actor in a colour that tells its state.
class WorldDebugDrawTest : public ActorTest {};

TEST_F(WorldDebugDrawTest, ActorsAreColouredByState) {
    enum : u32 { DYNAMIC = 1, KINEMATIC = 2 };
    create(desc_of({box(1, 1, 1)}));
    create(desc_of({box(1, 1, 1)}, DYNAMIC));
    Actor *sleeping = create(desc_of({box(1, 1, 1)}, DYNAMIC));
    create(desc_of({box(1, 1, 1)}, DYNAMIC | KINEMATIC), translated(10, 0, 0));
    Actor *driven = create(desc_of({box(1, 1, 1)}, DYNAMIC | KINEMATIC), translated(20, 0, 0));
    static_cast<physx::PxRigidDynamic *>(driven->px_actor)
        ->setKinematicTarget(physx::PxTransform(physx::PxVec3(20, 1, 0)));
    world->update(1.0f / 60, nullptr);
    static_cast<physx::PxRigidDynamic *>(sleeping->px_actor)->putToSleep();

    world->debug_draw();
    EXPECT_TRUE(lines.boxes.empty()) << "drawing is off";
    world->set_debug_draw(true);
    world->debug_draw();
    std::vector<u32> colours;
    for (const auto &b : lines.boxes)
        colours.push_back(b.colour);
    EXPECT_THAT(colours, testing::UnorderedElementsAre(0xFFFFFFFFu, 0xFFFFFF00u, 0xFF646400u, 0xFF006400u,
                                                       0xFF00FF00u))
        << "a kinematic body that no target drives sleeps";

    lines.boxes.clear();
    world->set_debug_draw(false);
    sdk.draw_actors = 1;
    world->debug_draw();
    EXPECT_EQ(lines.boxes.size(), 5u);
}

} // namespace
