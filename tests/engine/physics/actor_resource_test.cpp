/*
 * Builds actor records by hand and checks how they become actor descriptions, how shape flags are
 * answered, and how geometry is read back from a PhysX body. The first fixture registers templates
 * under small ids in the current physics properties, and the records name those ids, so the
 * properties must be current before a record is converted. The reader fixture skips records and
 * descriptions: it attaches shapes to a static PhysX body and wraps that in an Actor, whose shape
 * indices follow the order of attachment.
 */
#include "physics_test_world.h"

#include "engine/physics/actor.h"
#include "engine/physics/actor_desc.h"
#include "engine/physics/actor_resource.h"
#include "engine/physics/unit_geometry_readers.h"
#include "support/crash_capture.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;
namespace api = plugin_unit_geometry_api;

namespace {

// Stands in for a loaded mesh. The pointer it returns is the address just past the object: not
// null, but with no mesh behind it, so it may be compared and must not be dereferenced.
struct FakeMesh : PhysicsMesh {
    void release() override {}
    physx::PxBase *px_mesh() override { return reinterpret_cast<physx::PxBase *>(this + 1); }
};

class ActorResourceTest : public WithGlobalAllocators {
protected:
    ActorResourceTest() : properties(allocator) {
        properties.actors.push_back({5, {1, 40.0f, 0.2f, {1, 2, 3}, 0.5f, 0.6f}});
        properties.materials.push_back({6, {0.7f, 0.8f, 0.1f, 300, 2, 1}});
        properties.shapes.push_back({7, {SHAPE_FLAG_TRIGGER, 3, 4}});
        properties.shapes.push_back({8, {SHAPE_FLAG_NO_SCENE_QUERY | SHAPE_FLAG_NO_CONTACT_SOLVING, 0, 0}});
        physics_properties::set_current(&properties);
    }
    // The destructor body runs before the members are destroyed, so the current pointer is cleared
    // while properties still exists.
    ~ActorResourceTest() override { physics_properties::set_current(nullptr); }

    TestAllocator allocator;
    PhysicsProperties properties;
};

TEST_F(ActorResourceTest, DescriptionsTakeTheirTemplatesAndEveryShapesGeometry) {
    FakeMesh mesh;
    ActorResource a(allocator);
    a.actor_template = 5;
    // The values 11 to 16 all differ, so the checks of ids[0] and ids[5] also show that the order
    // was kept.
    for (u32 i = 0; i < 6; ++i)
        a.values[i] = 11 + i;
    a.flag = 0;
    a.shapes.resize(5);
    a.shapes[0].geometry.radius = 0.25f;
    a.shapes[0].material_template = 6;
    a.shapes[0].shape_template = 7;
    // Element 12 of the flat pose is row 3, column 0 (12 = 3 * 4 + 0), the x translation, and
    // comes back as m[3][0].
    a.shapes[0].local_pose[12] = 9;
    a.shapes[0].value = 77;
    a.shapes[1].type = SHAPE_BOX;
    a.shapes[1].geometry.half_extents[2] = 3;
    a.shapes[2].type = SHAPE_CAPSULE;
    a.shapes[2].geometry.capsule = {0.5f, 2};
    a.shapes[3].type = SHAPE_CONVEX_MESH;
    a.shapes[3].physics_object = &mesh;
    a.shapes[4].type = SHAPE_HEIGHT_FIELD;
    a.shapes[4].geometry.height_field = {3, 5, 2, 3, 4, 1};

    ActorDesc desc(allocator);
    a.make_actor_desc(desc);
    EXPECT_EQ(desc.actor.mass, 40.0f) << "a mass override of 0 keeps the template's";
    EXPECT_EQ(desc.actor.angular_damping, 0.6f);
    EXPECT_EQ(desc.ids[0], 11u);
    EXPECT_EQ(desc.ids[5], 16u);
    EXPECT_EQ(desc.resource_word, 0u) << "the record's flag";
    ASSERT_EQ(desc.shapes.size(), 5u);
    const ShapeDesc &s = desc.shapes[0];
    EXPECT_EQ(s.radius, 0.25f);
    EXPECT_EQ(s.material.static_friction, 0.8f);
    EXPECT_EQ(s.shape.b, 4u);
    EXPECT_EQ(s.local_pose.m[3][0], 9.0f);
    EXPECT_EQ(s.resource_word, 77u);
    EXPECT_EQ(desc.shapes[1].half_extents[2], 3.0f);
    EXPECT_EQ(desc.shapes[2].capsule.length, 2.0f);
    EXPECT_EQ(desc.shapes[3].mesh, mesh.px_mesh());
    const HeightFieldShape &h = desc.shapes[4].height_field;
    EXPECT_EQ(h.height_field, nullptr) << "no height field made online";
    // Two counts share one 64-bit word: 3 in the low half and 5 in the high half give 0x500000003.
    // The 5 is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ(h.extra, 3u | u64(5) << 32) << "rows, then columns";
    EXPECT_EQ(h.height_scale, 2.0f);
    EXPECT_EQ(h.column_scale, 4.0f);
    EXPECT_EQ(h.multi_material, 1);

    ActorResource light(allocator);
    light.actor_template = 5;
    // A non-zero override replaces the template's mass of 40, while the flags still come from
    // template 5.
    light.template_override = 2.5f;
    ActorDesc none(allocator);
    light.make_actor_desc(none);
    EXPECT_EQ(none.actor.mass, 2.5f);
    EXPECT_EQ(none.actor.flags, 1u);
    EXPECT_EQ(none.resource_word, 1u) << "a record holds flag 1 until read";
    EXPECT_TRUE(none.shapes.empty());
}

TEST_F(ActorResourceTest, ShapeTypesPastHeightFieldsAreFatalAndNamed) {
    for (u32 type : {6u, 9u}) {
        ActorResource a(allocator);
        a.shapes.resize(1);
        a.shapes[0].type = type;
        // A new capture for each type lets the count of reports be exactly one in both turns.
        CrashCapture crash;
        ActorDesc desc(allocator);
        crash.exit_code_of([&] { a.make_actor_desc(desc); });
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_THAT(crash.reports[0].message, HasSubstr("Unsupported shape type " + std::to_string(type)));
        EXPECT_THAT(crash.reports[0].details, HasSubstr("runtime/engine/physics/actor_resource"));
    }
}

TEST_F(ActorResourceTest, ShapeFlagSourcesAnswerPerShape) {
    ActorResource a(allocator);
    a.shapes.resize(2);
    a.shapes[0].shape_template = 7;
    a.shapes[1].shape_template = 8;
    const ResourceActorShapeFlags flags{a};
    // Template 7 sets the trigger flag, which by itself turns simulation off and leaves scene
    // queries on. Template 8 drops queries and contact solving but still simulates.
    EXPECT_TRUE(flags.is_trigger(0));
    EXPECT_FALSE(flags.is_simulation_enabled(0));
    EXPECT_TRUE(flags.is_scene_query_enabled(0));
    EXPECT_FALSE(flags.is_trigger(1));
    EXPECT_TRUE(flags.is_simulation_enabled(1));
    EXPECT_FALSE(flags.is_scene_query_enabled(1));
    EXPECT_FALSE(flags.solves_contacts(1));
    // This source is built from one set of flags and no shapes, so any index, here 3, gets the
    // answer those flags give.
    const TemplateShapeFlags script(SHAPE_FLAG_NO_SIMULATION);
    EXPECT_FALSE(script.is_simulation_enabled(3));
    EXPECT_TRUE(script.solves_contacts(3));
}

// Rows 0 to 2 of the matrix are the pose's axes and row 3 its translation. The expected z is the
// cross product of x and y, which keeps the frame right-handed: for the normal (0, 0, 1) and y (0,
// 1, 0) it is (-1, 0, 0).
TEST(PlanePose, NormalBecomesTheXAxis) {
    struct Case {
        float n[3], y[3], z[3];
    };
    const Case cases[] = {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (const Case &c : cases) {
        const Matrix4x4 m = plane_pose(c.n);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m.m[0][i], c.n[i]);
            EXPECT_FLOAT_EQ(m.m[1][i] + 0.0f, c.y[i]);
            EXPECT_FLOAT_EQ(m.m[2][i] + 0.0f, c.z[i]);
            EXPECT_EQ(m.m[3][i], 0.0f);
        }
    }
}

// Plug-ins read a unit actor's shapes back: a sphere, a box, a triangle mesh and a height field.
class GeometryReaderTest : public PhysicsTest {
protected:
    GeometryReaderTest() {
        make_world();
        physx::PxMaterial &m = *world->material(physics_properties::DEFAULT_MATERIAL);
        px = physics().createRigidStatic(physx::PxTransform(physx::PxVec3(10, 0, 0)));
        add(physics().createShape(physx::PxSphereGeometry(2), m, true), physx::PxVec3(0, 1, 0));
        add(physics().createShape(physx::PxBoxGeometry(1, 2, 3), m, true), physx::PxVec3(0, 0, 0));
        mesh = triangle_of(true);
        add(physics().createShape(physx::PxTriangleMeshGeometry(
                                      mesh, physx::PxMeshScale(physx::PxVec3(2, 3, 4), physx::PxQuat())),
                                  m, true),
            physx::PxVec3(0, 0, 0));
        field = height_field_of({0, 10, 20, 30});
        // The numbers after the flags scale height by 0.5, rows by 2 and columns by 3.
        add(physics().createShape(physx::PxHeightFieldGeometry(field, 0, 0.5f, 2, 3), m, true),
            physx::PxVec3(0, 0, 0));
        actor = world->actors.allocate(
            {world, px, nullptr, nullptr, 0, make_new<TemplateShapeFlags>(world->allocator(), 0u)});
    }
    // The record goes first, while the body it points to still exists. Releasing the body then
    // drops its shapes and their references to the mesh and the height field, before the test
    // gives up its own.
    ~GeometryReaderTest() override {
        world->actors.free(actor);
        px->release();
        mesh->release();
        field->release();
    }
    // Attaching takes a reference of its own, so the release leaves the body as the shape's owner
    // and the shape goes away with it.
    void add(physx::PxShape *s, const physx::PxVec3 &at) {
        s->setLocalPose(physx::PxTransform(at));
        px->attachShape(*s);
        s->release();
    }

    physx::PxRigidStatic *px;
    physx::PxTriangleMesh *mesh;
    physx::PxHeightField *field;
    Actor *actor;
};

TEST_F(GeometryReaderTest, ReadersAnswerOnlyForTheirGeometry) {
    // The numbers match PhysX's geometry types: 0 is a sphere, 3 a box and 6 a height field. Index
    // 4 is one past the four shapes.
    EXPECT_EQ(api::shape_geometry_type(actor, 0), 0);
    EXPECT_EQ(api::shape_geometry_type(actor, 1), 3);
    EXPECT_EQ(api::shape_geometry_type(actor, 3), 6);
    EXPECT_EQ(api::shape_geometry_type(actor, 4), -1);

    float world_matrix[16], radius = 0;
    ASSERT_TRUE(api::shape_sphere(actor, 0, world_matrix, &radius));
    EXPECT_EQ(radius, 2.0f);
    // The body stands at (10, 0, 0) and the sphere is offset by (0, 1, 0), so the world
    // translation is (10, 1, 0).
    EXPECT_EQ(world_matrix[12], 10.0f);
    EXPECT_EQ(world_matrix[13], 1.0f);

    // Asked about another geometry, or past the shapes, a reader leaves its outputs alone.
    float untouched[16], half[3] = {-1, -1, -1};
    for (float &f : untouched)
        f = -1;
    EXPECT_FALSE(api::shape_box(actor, 0, untouched, half));
    EXPECT_FALSE(api::shape_box(actor, 4, untouched, half));
    EXPECT_FALSE(api::shape_box(actor, 99, untouched, half));
    EXPECT_EQ(half[0], -1.0f);
    EXPECT_EQ(untouched[0], -1.0f);
    ASSERT_TRUE(api::shape_box(actor, 1, untouched, half));
    EXPECT_EQ(half[2], 3.0f);

    const void *indices = nullptr, *vertices = nullptr;
    u32 triangles = 0, stride = 0, index_size = 0;
    ASSERT_TRUE(api::shape_triangle_mesh(actor, 2, world_matrix, &indices, &triangles, &vertices, &stride,
                                         &index_size));
    EXPECT_EQ(triangles, 1u);
    // A vertex is three packed floats, 12 bytes, and the mesh was made with 16-bit indices, 2
    // bytes each.
    EXPECT_EQ(stride, 12u);
    EXPECT_EQ(index_size, 2u);
    EXPECT_EQ(world_matrix[0], 2.0f) << "the matrix carries the mesh scale";
    EXPECT_EQ(world_matrix[5], 3.0f);
    EXPECT_EQ(world_matrix[10], 4.0f);

    u32 rows = 0, columns = 0;
    float row_scale = 0, column_scale = 0, point[3];
    ASSERT_TRUE(api::shape_heightfield(actor, 3, &rows, &columns, &row_scale, &column_scale));
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(column_scale, 3.0f);
    ASSERT_TRUE(api::heightfield_sample(actor, 3, 1, 1, point));
    // Sample (1, 1) is the last of the four, 30. With the body's offset, x = 10 + 1 * 2, y = 30 *
    // 0.5 and z = 1 * 3.
    EXPECT_FLOAT_EQ(point[0], 12.0f);
    EXPECT_FLOAT_EQ(point[1], 15.0f);
    EXPECT_FLOAT_EQ(point[2], 3.0f);
    u32 count = 0;
    EXPECT_FALSE(api::convex_polygon_vertex_count(actor, 3, 0, &count));
    EXPECT_EQ(count, 0u);
}

} // namespace
