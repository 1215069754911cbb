/*
 * Creates actors from hand-made descriptions and inspects the resulting PhysX bodies, the world's
 * lists and the log. A description goes through the world's creation step, which scales the
 * geometry by the node's pose, downgrades shapes that PhysX cannot simulate, and picks materials
 * and filter data. Depending on the fault, creation ends in a warning with a usable actor, a
 * warning with no actor, or a fatal report. The last test steps the scene itself, to see the
 * filter data decide real collisions.
 */
#include "physics_test_world.h"

#include "engine/physics/actor.h"
#include "engine/physics/actor_desc.h"
#include "engine/physics/actor_resource.h"
#include "engine/physics/physx/physics_filter.h"
#include "foundation/utility/log_capture.h"
#include "support/crash_capture.h"

#include <cmath>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using physx::PxShapeFlag;
using testing::HasSubstr;

namespace {

// Creates actors in a world with physics properties of its own and takes them apart again.
class CreateActorTest : public ActorTest {
protected:
    // Actors go first, since their shapes still refer to the meshes and the height field. The cast
    // gives null for a mesh of another kind, so triangle meshes alone are released here.
    ~CreateActorTest() override {
        release_actors();
        for (physx::PxBase *m : meshes)
            if (auto *t = m->is<physx::PxTriangleMesh>()) t->release();
        if (field) field->release();
    }

    // The mesh is made on the first call and shared by later ones, so a test may ask for several
    // such shapes while the destructor has one mesh to release.
    ShapeDesc triangles() {
        if (meshes.empty()) meshes.push_back(triangle_of());
        ShapeDesc s = shape_of(SHAPE_TRIANGLE_MESH);
        s.mesh = meshes[0];
        return s;
    }
    ShapeDesc height_field() {
        if (!field) field = height_field_of({0, 1, 2, 3});
        ShapeDesc s = shape_of(SHAPE_HEIGHT_FIELD);
        s.height_field = {field, 0, 1, 1, 1, 0};
        return s;
    }
    // Counts the physics warnings written to the log so far. The count covers the whole test, not
    // the last creation, so expected values add up from one step to the next.
    u32 warnings() {
        u32 n = 0;
        for (const std::string &w : log.writes)
            n += w.find("warning: [Physics]") != std::string::npos;
        return n;
    }

    std::vector<physx::PxBase *> meshes;
    physx::PxHeightField *field = nullptr;
};

TEST_F(CreateActorTest, NodeScaleReachesEachGeometryInItsOwnFrame) {
    ShapeDesc capsule = shape_of(SHAPE_CAPSULE);
    capsule.capsule = {0.5f, 1.0f};
    Actor *a = create(desc_of({sphere(0.5f), capsule}), scaled(2, 2, 2));
    physx::PxSphereGeometry s;
    ASSERT_TRUE(shape(a, 0)->getSphereGeometry(s));
    EXPECT_FLOAT_EQ(s.radius, 1.0f);
    physx::PxCapsuleGeometry c;
    ASSERT_TRUE(shape(a, 1)->getCapsuleGeometry(c));
    EXPECT_FLOAT_EQ(c.radius, 1.0f);
    // The description gives the length between the caps and PhysX stores half of it: 1 * 2 / 2 =
    // 1.
    EXPECT_FLOAT_EQ(c.halfHeight, 1.0f);
    EXPECT_EQ(a->scale[0], 1.0f) << "the record keeps its own scale";

    // A box turned a quarter about z takes the node's y scale along its own x.
    ShapeDesc turned = box(1, 2, 3);
    // Row 0 points the box's x axis along the node's y, so the extents become 1 * 3, 2 * 1 and 3 *
    // 1.
    turned.local_pose = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    physx::PxBoxGeometry b;
    ASSERT_TRUE(shape(create(desc_of({turned}), scaled(1, 3, 1)), 0)->getBoxGeometry(b));
    EXPECT_NEAR(b.halfExtents.x, 3.0f, 1e-5f);
    EXPECT_NEAR(b.halfExtents.y, 2.0f, 1e-5f);
    EXPECT_NEAR(b.halfExtents.z, 3.0f, 1e-5f);

    // A zero scale leaves sizes small but valid.
    physx::PxBoxGeometry flat;
    // PhysX does not accept a box with a half extent of 0, so 0.01 scaled by 0 has to end above
    // it.
    ASSERT_TRUE(shape(create(desc_of({box(0.01f, 1, 1)}), scaled(0, 1, 1)), 0)->getBoxGeometry(flat));
    EXPECT_FLOAT_EQ(flat.halfExtents.x, 1e-6f);
    EXPECT_FLOAT_EQ(flat.halfExtents.y, 1.0f);
}

TEST_F(CreateActorTest, MirroredPosesKeepSizesPositiveAndMirrorMeshesAndOffsets) {
    ShapeDesc offset_box = box(1, 2, 3);
    offset_box.local_pose.m[3][0] = 1, offset_box.local_pose.m[3][1] = 2, offset_box.local_pose.m[3][2] = 3;
    // A PhysX pose holds a rotation and a translation and cannot mirror. Mirroring x alone equals
    // negating all three axes after a half turn about x, so the offset (1, 2, 3) becomes (-1, -2,
    // -3) and the mesh scale is -1 on every axis. Boxes are symmetric and need no negative size.
    Actor *a = create(desc_of({offset_box, triangles()}), scaled(-1, 1, 1));
    physx::PxBoxGeometry b;
    ASSERT_TRUE(shape(a, 0)->getBoxGeometry(b));
    EXPECT_EQ(b.halfExtents, physx::PxVec3(1, 2, 3));
    EXPECT_EQ(shape(a, 0)->getLocalPose().p, physx::PxVec3(-1, -2, -3));
    physx::PxTriangleMeshGeometry t;
    ASSERT_TRUE(shape(a, 1)->getTriangleMeshGeometry(t));
    EXPECT_EQ(t.scale.scale, physx::PxVec3(-1, -1, -1));
}

TEST_F(CreateActorTest, ShapesAreDowngradedWithAWarningNeverRefused) {
    // A trigger sphere is a trigger and does not simulate; nothing to warn about.
    Actor *trigger = create(desc_of({sphere(1, SHAPE_FLAG_TRIGGER)}));
    EXPECT_TRUE(shape(trigger, 0)->getFlags() & PxShapeFlag::eTRIGGER_SHAPE);
    // PhysX does not let one shape be a trigger and a simulation shape at once, so the trigger
    // flag has to clear the other.
    EXPECT_FALSE(shape(trigger, 0)->getFlags() & PxShapeFlag::eSIMULATION_SHAPE);
    EXPECT_EQ(warnings(), 0u);

    // A trigger triangle mesh becomes a normal shape.
    ShapeDesc mesh = triangles();
    mesh.shape.flags = SHAPE_FLAG_TRIGGER;
    // The downgrade turns the mesh solid instead of leaving it without effect: the trigger flag is
    // dropped and simulation stays on.
    Actor *ground = create(desc_of({mesh}));
    EXPECT_FALSE(shape(ground, 0)->getFlags() & PxShapeFlag::eTRIGGER_SHAPE);
    EXPECT_TRUE(shape(ground, 0)->getFlags() & PxShapeFlag::eSIMULATION_SHAPE);
    EXPECT_EQ(warnings(), 1u);
    EXPECT_THAT(log.text(), HasSubstr("Trigger shapes cannot be triangle meshes or height fields."));

    // A simulated body keeps its height field for queries only, and gets a plain inertia.
    Actor *body = create(desc_of({height_field(), box(1, 1, 1)}, 1));
    EXPECT_EQ(warnings(), 2u);
    EXPECT_THAT(log.text(),
                HasSubstr("Invalid actor `#ID[00001234]` in `" +
                          std::string(IdString64("units/crate").to_string()) +
                          "`: Actors with mesh shapes must be static or kinematic. Simulation disabled."));
    EXPECT_FALSE(shape(body, 0)->getFlags() & PxShapeFlag::eSIMULATION_SHAPE);
    EXPECT_TRUE(shape(body, 1)->getFlags() & PxShapeFlag::eSIMULATION_SHAPE);
    // The answer follows the simulation flag and not just the geometry: the body has a height
    // field that no longer simulates, while the static ground's mesh still does.
    EXPECT_TRUE(body->has_simulated_mesh_shapes() == false);
    EXPECT_TRUE(ground->has_simulated_mesh_shapes());
    EXPECT_EQ(static_cast<physx::PxRigidDynamic *>(body->px_actor)->getMassSpaceInertiaTensor(),
              physx::PxVec3(1, 1, 1));
}

// New samples reach the actor's height-field shape, and a ray finds the new surface.
TEST_F(CreateActorTest, ReplacedHeightFieldSamplesMoveTheSurface) {
    // The ray starts at height 20 over the middle of the single cell. Its corners are 0, 1, 2 and
    // 3, and either diagonal has its middle at 1.5, so the first hit is about 18.5 away. The box's
    // top, at 0.5, lies below that.
    Actor *ground = create(desc_of({height_field(), box(0.5f, 0.5f, 0.5f)}));
    const Vector3 from = {0.5f, 20, 0.5f}, down = {0, -1, 0};
    ActorRaycastHit hit;
    ground->raycast(hit, from, down, 100);
    ASSERT_TRUE(hit.hit);
    EXPECT_GT(hit.distance, 18.0f);
    const std::vector<u8> flat = pxl_mesh_writer::height_samples({10, 10, 10, 10});
    // The new samples must match the field's existing size, here 2 by 2, since the call passes a
    // bare pointer without a count. With the surface flat at 10, the distance becomes 20 - 10.
    ground->replace_height_field_samples(flat.data());
    ground->raycast(hit, from, down, 100);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
    EXPECT_EQ(field->getNbRows(), 2u);
    EXPECT_EQ(shape(ground, 1)->getGeometryType(), physx::PxGeometryType::eBOX);
}

TEST_F(CreateActorTest, VaryingDensitiesWarnOnceAndAverage) {
    ShapeDesc shapes[3] = {box(0.5f, 0.5f, 0.5f), box(0.5f, 0.5f, 0.5f), box(0.5f, 0.5f, 0.5f)};
    const float densities[3] = {1000, 1000, 2500};
    for (int i = 0; i < 3; ++i) {
        shapes[i].material.density = densities[i];
        // The boxes are 1 wide and stand at x = 0, 2 and 4, so they do not overlap.
        shapes[i].local_pose.m[3][0] = float(2 * i);
    }
    Actor *a = create(desc_of({shapes[0], shapes[1], shapes[2]}, 1));
    EXPECT_EQ(warnings(), 1u);
    EXPECT_THAT(log.text(), HasSubstr("[Physics] Create Actor: Shape density varies. Using average."));
    // The average is (1000 + 1000 + 2500) / 3 = 1500, and the three boxes have a volume of 1 each,
    // giving 4500.
    EXPECT_NEAR(static_cast<physx::PxRigidDynamic *>(a->px_actor)->getMass(), 1500.0f * 3, 0.5f);
}

TEST_F(CreateActorTest, ActorsJoinTheirListsAndStartWithTheirSwitches) {
    Actor *awake = create(desc_of({box(1, 1, 1)}, 1));
    // Bit 0 makes a body dynamic and bit 1 makes it kinematic. A kinematic body goes on its own
    // list and not on the awake one, and an actor with neither bit joins no list and keeps NONE as
    // its index.
    Actor *kinematic = create(desc_of({box(1, 1, 1)}, 1 | 2));
    Actor *fixed = create(desc_of({box(1, 1, 1)}));
    ASSERT_EQ(world->awake_dynamic.size(), 1u);
    EXPECT_EQ(world->awake_dynamic[0], awake);
    EXPECT_EQ(awake->awake_index, 0u);
    ASSERT_EQ(world->kinematic_actors.size(), 1u);
    EXPECT_EQ(world->kinematic_actors[0], kinematic);
    EXPECT_EQ(fixed->awake_index, u32(Actor::NONE));
    EXPECT_EQ(fixed->kinematic_index, u32(Actor::NONE));
    // The body and the record point at each other, so code handed a PhysX body can get back to its
    // Actor.
    EXPECT_EQ(fixed->px_actor->userData, fixed);
    EXPECT_EQ(fixed->tag, u32(Actor::TAG));

    // Simulation filter: solve bit unless the template says otherwise, CCD bit from the template.
    ActorDesc switched = desc_of({box(1, 1, 1, SHAPE_FLAG_CCD)}, 1 | 4 | 8);
    switched.ids[0] = 21, switched.ids[4] = 25;
    Actor *a = create(switched, IDENTITY, 0);
    EXPECT_FALSE(shape(a, 0)->getFlags() & PxShapeFlag::eSIMULATION_SHAPE)
        << "bit 2 starts without collision";
    // Bit 31 is the CCD bit and bit 30 the solve bit. Here bit 31 stands alone, while the plain
    // awake box below has bit 30 alone.
    EXPECT_EQ(shape(a, 0)->getSimulationFilterData().word1, 1u << 31)
        << "bit 3 starts without contact response";
    EXPECT_EQ(shape(a, 0)->getQueryFilterData(), physx::PxFilterData(1, 0, 1, 0));
    EXPECT_TRUE(static_cast<physx::PxRigidDynamic *>(a->px_actor)->getRigidBodyFlags() &
                physx::PxRigidBodyFlag::eENABLE_CCD);
    EXPECT_EQ(a->event_ids[0], 21u);
    EXPECT_EQ(a->event_ids[4], 25u);
    EXPECT_EQ(shape(awake, 0)->getSimulationFilterData().word1, 1u << 30);
}

TEST_F(CreateActorTest, MaterialsAreSharedByEqualTemplates) {
    ShapeDesc a = box(1, 1, 1), b = box(1, 1, 1), denser = box(1, 1, 1);
    denser.material.density = 2000;
    // Both boxes have equal material values and share one material. A different density is enough
    // to need a second.
    create(desc_of({a, b}));
    EXPECT_EQ(world->materials.size(), 1u);
    create(desc_of({denser}));
    EXPECT_EQ(world->materials.size(), 2u);

    properties.materials.push_back({1, {0.3f, 0.3f, 0, 10, 0, 0}});
    // Template 1 has new values and adds a material. Template 2 repeats the default, which the
    // boxes already use, so the count goes from 2 to 3 and not to 4.
    properties.materials.push_back({2, physics_properties::DEFAULT_MATERIAL});
    world->create_template_materials();
    EXPECT_EQ(world->materials.size(), 3u);
}

// A mesh the reader refused leaves its shape without geometry; the physics layer refuses the shape.
TEST_F(CreateActorTest, RefusedShapesGiveNoActorAndAWarning) {
    // Fetching the default material first keeps its creation out of the measured size. What
    // remains is the actor's own memory, which a refused creation must give back in full.
    world->material(physics_properties::DEFAULT_MATERIAL);
    const u64 before = world->allocator().total_size();
    ShapeDesc refused = triangles();
    refused.mesh = nullptr;
    EXPECT_EQ(create(desc_of({box(1, 1, 1), refused})), nullptr);
    EXPECT_THAT(log.text(), HasSubstr("warning: [Physics] Invalid actor `#ID[00001234]`"));
    EXPECT_EQ(world->actors.live, 0u);
    EXPECT_EQ(world->allocator().total_size(), before);
}

TEST_F(CreateActorTest, UnknownShapeTypeIsFatal) {
    CrashCapture crash;
    ShapeDesc odd = box(1, 1, 1);
    odd.type = 7;
    // A valid box comes before the odd shape, so the fatal error strikes after creation has
    // already dealt with one shape.
    ActorDesc desc = desc_of({box(1, 1, 1), odd});
    const u32 name = 0x1234;
    const IdString64 unit("units/crate");
    ActorShapeFlags *flags = make_new<TemplateShapeFlags>(world->allocator(), 0u);
    crash.exit_code_of([&] { world->create_actor(desc, flags, IDENTITY, nullptr, nullptr, &name, &unit); });
    // The call did not return normally and has not taken over the flags, so the test still owns
    // them and frees them.
    make_delete(world->allocator(), flags);
    EXPECT_EQ(world->actors.live, 0u);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].message,
                HasSubstr("Unsupported shape for actor \"#ID[00001234]\" in " +
                          std::string(IdString64("units/crate").to_string()) + "."));
    EXPECT_THAT(crash.reports[0].details, HasSubstr("runtime/engine/physics/physx/physics_world_internal"));
}

} // namespace

namespace {

// The world's scene filters pairs by the actors' groups: a box whose group the ground's mask does
// not take, and whose mask does not take the ground's, falls through it; one-sided acceptance is
// enough to collide.
TEST_F(CreateActorTest, TheScenesFilterDecidesWhichActorsCollide) {
    ShapeDesc floor = box(10, 10, 0.5f);
    floor.shape = {0, 1, 1}; // group 1, collides with group 1
    create(desc_of({floor}));
    ShapeDesc stranger = box(0.5f, 0.5f, 0.5f), accepted = box(0.5f, 0.5f, 0.5f);
    // After the flags come group and mask. The stranger fails both ways: 2 & 1 and 1 & 2 are 0.
    // The other box's group 4 is not in the floor's mask 1, but its own mask 1 takes the floor's
    // group 1.
    stranger.shape = {0, 2, 2};
    accepted.shape = {0, 4, 1};
    Matrix4x4 high = IDENTITY;
    high.m[3][2] = 2;
    Actor *falls = create(desc_of({stranger}, 1), high);
    // Moving the second box 3 to the side keeps the two from touching, so the floor alone decides
    // what happens to each.
    high.m[3][0] = 3;
    Actor *rests = create(desc_of({accepted}, 1), high);
    for (int i = 0; i < 120; ++i) {
        ASSERT_TRUE(world->scene->simulate(1.0f / 60, nullptr, world->scratch, world->scratch_size));
        // Passing true waits for the step to finish, and PhysX requires the results to be fetched
        // before the next step begins.
        ASSERT_TRUE(world->scene->fetchResults(true));
    }
    EXPECT_LT(falls->px_actor->getGlobalPose().p.z, -2.0f);
    // The floor's top is at z = 0.5 and the box's half height is 0.5, so its centre comes to rest
    // at 1.
    EXPECT_NEAR(rests->px_actor->getGlobalPose().p.z, 1.0f, 0.1f);
}

} // namespace
