/*
 * Writes a small physics scene to bytes in memory, loads it into the test world and checks the
 * PhysX objects that come out. create_physics_scene reads the material part, shared between
 * scenes, and the instance part with bodies and joints; create_scene_actor then ties one body to a
 * scene graph node by its index in the scene's actor list. From there the tests follow scaling,
 * joint frames, stored velocities, joint breaking and teardown. Bodies and joints are looked up by
 * serial id in the scene's collection, whereas the world's calls take indices. The last test
 * expects damaged or inconsistent data to end the process.
 */
#include "engine/physics/physics_scene.h"
#include "engine/physics/physx/physics_scene_registry.h"
#include "engine/scene_graph/scene_graph.h"
#include "game_data/physics_scene_writer.h"
#include "game_data/pxl_collection_writer.h"
#include "physics_test_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace tarrowen::test {
namespace {

using namespace physx;
using testing::HasSubstr;
namespace cw = pxl_collection_writer;
namespace sw = physics_scene_writer;

// Serial ids, by which the scene's tables refer to objects in the two collections. Bodies, shapes
// and joints are looked up in one collection, so their ids must not collide.
const u32 MATERIAL = 7, CRATE = 11, LID = 12, WHEEL = 13, CRATE_BOX = 21, LID_BALL = 22;
const u32 HOOK = 31, AXLE = 32, HINGE = 33;

// One size fills all three parameters, so a box gets equal half extents.
cw::Shape shape(u32 id, u32 geometry, float size) {
    cw::Shape s;
    s.id = id;
    s.geometry = geometry;
    s.params[0] = s.params[1] = s.params[2] = size;
    s.material = MATERIAL;
    return s;
}

// Three bodies on one material: a crate hung from the world (HOOK) and joined to a wheel (AXLE),
// a kinematic lid hinged to the wheel (HINGE).
sw::Scene crate_scene() {
    // The material goes into the shared part and everything else into the instance part, whose
    // shapes refer to it by its serial id.
    sw::Scene s;
    cw::Writer shared;
    shared.material(MATERIAL, 0.5f, 0.5f, 0.1f);
    s.shared = shared.bytes();
    cw::Writer w;
    w.rigid_dynamic(CRATE, {}, 0.0f, 0, {shape(CRATE_BOX, PxGeometryType::eBOX, 0.5f)});
    w.rigid_dynamic(LID, {}, 0.0f, PxRigidBodyFlag::eKINEMATIC,
                    {shape(LID_BALL, PxGeometryType::eSPHERE, 0.5f)});
    w.rigid_dynamic(WHEEL, {}, 0.0f, 0, {shape(0, PxGeometryType::eSPHERE, 0.5f)});
    cw::Pose at;
    at.p[0] = 4;
    // A first actor of 0 stands for the world, which is what makes this the one joint with a world
    // side to place.
    w.joint(HOOK, PxConcreteType::eSPHERICAL_JOINT, 0, cw::Pose(), CRATE, cw::Pose());
    w.joint(AXLE, PxConcreteType::eSPHERICAL_JOINT, CRATE, at, WHEEL, cw::Pose());
    cw::JointParams hinge_limit;
    hinge_limit.revolute.flags = PxRevoluteJointFlag::eLIMIT_ENABLED;
    hinge_limit.revolute.lower = -0.25f, hinge_limit.revolute.upper = 0.75f;
    hinge_limit.revolute.limit.stiffness = 12;
    w.joint(HINGE, PxConcreteType::eREVOLUTE_JOINT, LID, at, WHEEL, cw::Pose(), 3.4e38f, 3.4e38f,
            hinge_limit);
    s.instance = w.bytes();
    sw::Actor crate;
    crate.serial = CRATE, crate.name = IdString32("crate").id(), crate.node = IdString32("n_crate").id();
    // Indices into the scene's joint list below, not serial ids: 0 is the hook, 1 the axle and 2
    // the hinge. A joint between two bodies is listed by both of them.
    crate.joints = {0, 1};
    crate.linear[0] = 1, crate.angular[2] = 3;
    crate.events[4] = 0xE4;
    // Copies of the crate's record, so the lid and the wheel also carry its velocities and events.
    // The velocity test relies on this: the kinematic lid has stored velocities that must not be
    // applied.
    sw::Actor lid = crate, wheel = crate;
    lid.serial = LID, lid.name = IdString32("lid").id(), lid.node = IdString32("root").id(), lid.joints = {2};
    wheel.serial = WHEEL, wheel.name = IdString32("wheel").id(), wheel.node = IdString32("root").id();
    wheel.joints = {1, 2};
    s.actors = {crate, lid, wheel};
    sw::Joint hook, axle, hinge;
    hook.serial = HOOK, axle.serial = AXLE, hinge.serial = HINGE;
    hook.frame[12] = 1, hook.frame[13] = 2, hook.frame[14] = 3; // a translation
    // The order fixes the indices used in the actors' joint lists above, and the tests that alter
    // one entry by position.
    s.joints = {hook, axle, hinge};
    s.reference[14] = 1; // joint frames sit one higher in the unit
    return s;
}

class PhysicsSceneTest : public ActorTest {
protected:
    // Node 0 is the root at (10, 0, 0). Node 1 carries the crate at (10, 0, 5) and stretches X by
    // 2. World poses are set directly, so a test that moves the root leaves the crate's node where
    // it is.
    PhysicsSceneTest() : graph(backing, 2) {
        graph.names[0] = IdString32("root").id();
        graph.names[1] = IdString32("n_crate").id();
        graph.world[0] = translated(10, 0, 0);
        graph.world[1] = scaled(2, 1, 1);
        graph.world[1].m[3][0] = 10, graph.world[1].m[3][2] = 5;
    }
    PhysicsScene &instantiate(PhysicsScene &s, const std::vector<u8> &data) {
        return world->create_physics_scene(s, data.data(), u32(data.size()), UNIT);
    }
    static PxShape *first_shape(PxRigidActor &a) {
        PxShape *s = nullptr;
        a.getShapes(&s, 1);
        return s;
    }
    // The cast is unchecked and the result is dereferenced at once, so the id must be that of a
    // joint the scene holds.
    static PxJoint &joint(const PhysicsScene &s, u32 id) {
        return *static_cast<PxJoint *>(s.collection->find(id));
    }
    static PxRigidDynamic &body(const PhysicsScene &s, u32 id) {
        return *s.collection->find(id)->is<PxRigidDynamic>();
    }

    const IdString64 UNIT{"units/crate"};
    // The scene used by default; a test that needs another replaces it before calling instantiate.
    std::vector<u8> data = crate_scene().bytes();
    SceneGraph graph;
};

TEST_F(PhysicsSceneTest, TheSharedPartIsReadOnceAndGoesWithTheLastScene) {
    PhysicsScene first, second;
    instantiate(first, data);
    instantiate(second, data);
    PhysicsSceneRegistry &registry = *world->scene_registry;
    EXPECT_EQ(registry.shared.count, 1u);
    PxMaterial *m[2];
    first_shape(body(first, CRATE))->getMaterials(&m[0], 1);
    first_shape(body(second, CRATE))->getMaterials(&m[1], 1);
    // Pointer equality, not equal values: the two bodies are separate objects, but their shapes
    // use the very same material.
    EXPECT_EQ(m[0], m[1]) << "one shared collection serves both";
    EXPECT_NE(&body(first, CRATE), &body(second, CRATE));
    world->destroy_physics_scene(first);
    EXPECT_EQ(first.data, nullptr);
    // The second scene still uses the shared part, so destroying the first must not drop it.
    EXPECT_EQ(registry.shared.count, 1u);
    world->destroy_physics_scene(second);
    EXPECT_EQ(registry.shared.count, 0u);
    // A third scene reads the part again.
    instantiate(first, data);
    EXPECT_EQ(registry.shared.count, 1u);
    world->destroy_physics_scene(first);
}

TEST_F(PhysicsSceneTest, OverridesRetargetMaterialsAndShapesButNeverMakeTriggers) {
    const u32 ICE = IdString32("ice").id(), GHOST = IdString32("ghost").id();
    // Dynamic friction comes first and static friction second, as the checks below show. The last
    // two numbers are the combine modes for friction and restitution, where 1 is PhysX's minimum
    // and 3 its maximum.
    properties.materials.push_back({ICE, {0.05f, 0.1f, 0.9f, 1.0f, 1, 3}});
    properties.shapes.push_back(
        {GHOST, {SHAPE_FLAG_TRIGGER | SHAPE_FLAG_NO_SCENE_QUERY | SHAPE_FLAG_CCD, 0x5ull, 0x6ull}});
    sw::Scene s = crate_scene();
    // Each override pairs the serial id of an object in the scene with the id of a template in the
    // properties.
    s.material_overrides = {{MATERIAL, ICE}};
    s.shape_overrides = {{CRATE_BOX, GHOST}};
    data = s.bytes();
    PhysicsScene scene;
    instantiate(scene, data);
    PxShape &box = *first_shape(body(scene, CRATE));
    PxMaterial *m;
    box.getMaterials(&m, 1);
    EXPECT_EQ(m->getStaticFriction(), 0.1f);
    EXPECT_EQ(m->getDynamicFriction(), 0.05f);
    EXPECT_EQ(m->getRestitution(), 0.9f);
    EXPECT_EQ(m->getFrictionCombineMode(), PxCombineMode::eMIN);
    EXPECT_EQ(m->getRestitutionCombineMode(), PxCombineMode::eMAX);
    char expected[200];
    snprintf(expected, sizeof expected,
             "warning: [Physics] Shape template `%s` used as physics scene shape override in `%s` specifies "
             "the trigger flag. Ignored.",
             IdString32(GHOST).to_string(), UNIT.to_string());
    EXPECT_THAT(log.text(), HasSubstr(expected));
    // Only the trigger flag is dropped. The rest of the template still applies: the shape leaves
    // scene queries, takes both masks and asks for CCD.
    EXPECT_FALSE(box.getFlags().isSet(PxShapeFlag::eTRIGGER_SHAPE));
    EXPECT_TRUE(box.getFlags().isSet(PxShapeFlag::eSIMULATION_SHAPE));
    EXPECT_FALSE(box.getFlags().isSet(PxShapeFlag::eSCENE_QUERY_SHAPE));
    // Each 64-bit mask fills two words, low half first: 5 gives (5, 0) and 6 gives (6, 0). The
    // simulation data has the same masks plus two flag bits at the top of the second word.
    EXPECT_EQ(box.getQueryFilterData(), PxFilterData(5, 0, 6, 0));
    EXPECT_EQ(box.getSimulationFilterData(), PxFilterData(5, 0xC0000000u, 6, 0)) << "solve and CCD bits";
    // CCD is requested by a shape, but PhysX also needs it enabled on the body, so the override
    // has to reach both.
    EXPECT_TRUE(body(scene, CRATE).getRigidBodyFlags().isSet(PxRigidBodyFlag::eENABLE_CCD));
    world->destroy_physics_scene(scene);
}

TEST_F(PhysicsSceneTest, SceneActorsFollowTheirNodeAndLeaveTheirGeometryAsItWas) {
    PhysicsScene scene;
    instantiate(scene, data);
    PxRigidDynamic &crate = body(scene, CRATE);
    Actor *a = world->create_scene_actor(scene, 0, graph, this, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->px_actor, &crate);
    EXPECT_EQ(crate.userData, a);
    EXPECT_EQ(a->name_id, IdString32("crate").id());
    // The node's index in the graph, found through the name stored in the actor's record.
    EXPECT_EQ(a->node, 1u);
    EXPECT_EQ(a->event_ids[4], 0xE4u);
    EXPECT_EQ(crate.getGlobalPose().p, PxVec3(10, 0, 5));
    // The node's scale goes into the geometry: 0.5 * 2 = 1 along X, the other axes unchanged. The
    // axle's anchor on the crate is stretched likewise, from 4 to 8.
    EXPECT_EQ(first_shape(crate)->getGeometry().box().halfExtents, PxVec3(1, 0.5f, 0.5f));
    EXPECT_EQ(a->scale[0], 2.0f);
    EXPECT_EQ(joint(scene, AXLE).getLocalPose(0).p, PxVec3(8, 0, 0)) << "scaled on the crate's side";
    EXPECT_EQ(crate.getScene(), world->scene);
    ASSERT_EQ(world->awake_dynamic.size(), 1u);
    EXPECT_EQ(world->awake_dynamic[0], a);

    // The hook's world side: its frame, one higher, on the root's pose at creation.
    EXPECT_EQ(joint(scene, HOOK).getLocalPose(0).p, PxVec3(11, 2, 4));
    // With the root moved, placing the hook again would give X = 21. Creating the lid must
    // therefore touch only joints in the lid's own list.
    graph.world[0] = translated(20, 0, 0);
    Actor *lid = world->create_scene_actor(scene, 1, graph, this, nullptr);
    EXPECT_EQ(joint(scene, HOOK).getLocalPose(0).p, PxVec3(11, 2, 4)) << "not the lid's joint";
    EXPECT_EQ(joint(scene, HINGE).getLocalPose(0).p, PxVec3(4, 0, 0)) << "between two actors: kept";
    ASSERT_EQ(world->kinematic_actors.size(), 1u);
    EXPECT_EQ(world->kinematic_actors[0], lid);

    // The PhysX body belongs to the scene and outlives the actor. It is handed back out of the
    // simulation, with the node's scale undone on its shapes and on its side of the joints.
    EXPECT_EQ(world->destroy_scene_actor(a), &crate);
    EXPECT_EQ(first_shape(crate)->getGeometry().box().halfExtents, PxVec3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(joint(scene, AXLE).getLocalPose(0).p, PxVec3(4, 0, 0));
    EXPECT_EQ(crate.getScene(), nullptr);
    EXPECT_TRUE(world->awake_dynamic.empty());
    // A batch may contain null entries, which are passed over.
    Actor *batch[2] = {lid, nullptr};
    world->destroy_scene_actors(batch, 2);
    EXPECT_TRUE(world->kinematic_actors.empty());
    EXPECT_EQ(world->actors.live, 0u);
    world->destroy_physics_scene(scene);
}

// The world side of a joint to the world: its entry's frame, then the scene's reference transform,
// then the root's pose, each turning what comes before it.
TEST_F(PhysicsSceneTest, AWorldJointsFrameIsItsEntryThenTheReferenceThenTheRoot) {
    sw::Scene turned = crate_scene();
    const float quarter_about_z[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1};
    memcpy(turned.reference, quarter_about_z, sizeof quarter_about_z);
    sw::Joint &hook = turned.joints[0];
    // crate_scene sets all three components, so the other two have to be cleared.
    hook.frame[12] = 1, hook.frame[13] = 0, hook.frame[14] = 0;
    graph.world[0] = {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {10, 0, 0, 1}}}; // a quarter about x
    const std::vector<u8> bytes = turned.bytes();
    PhysicsScene scene;
    instantiate(scene, bytes);
    ASSERT_NE(world->create_scene_actor(scene, 0, graph, this, nullptr), nullptr);
    const PxTransform frame = joint(scene, HOOK).getLocalPose(0);
    // (1, 0, 0) turned to (0, 1, 0) and lifted by the reference, then turned to (0, -1, 1) and moved
    // by the root.
    EXPECT_NEAR((frame.p - PxVec3(10, -1, 1)).magnitude(), 0, 1e-5f);
    // The axes follow the same two turns without the translations. X goes to Y under the reference
    // and on to Z under the root; Y goes to negative X, which a turn about X leaves in place.
    EXPECT_NEAR((frame.q.rotate(PxVec3(1, 0, 0)) - PxVec3(0, 0, 1)).magnitude(), 0, 1e-5f);
    EXPECT_NEAR((frame.q.rotate(PxVec3(0, 1, 0)) - PxVec3(-1, 0, 0)).magnitude(), 0, 1e-5f);
    world->destroy_physics_scene(scene);
}

// The authored limit of a scene's joint comes with the collection.
TEST_F(PhysicsSceneTest, SceneJointsKeepTheirAuthoredLimits) {
    PhysicsScene scene;
    instantiate(scene, data);
    // No scene actor has been created at this point, so the limit can only come from loading the
    // collection.
    const PxRevoluteJoint &hinge = *joint(scene, HINGE).is<PxRevoluteJoint>();
    EXPECT_TRUE(hinge.getRevoluteJointFlags().isSet(PxRevoluteJointFlag::eLIMIT_ENABLED));
    EXPECT_EQ(hinge.getLimit().lower, -0.25f);
    EXPECT_EQ(hinge.getLimit().upper, 0.75f);
    EXPECT_EQ(hinge.getLimit().stiffness, 12.0f);
    world->destroy_physics_scene(scene);
}

TEST_F(PhysicsSceneTest, StoredVelocitiesTurnWithThePoseAndWakeASleepingBodyOnce) {
    PhysicsScene scene;
    instantiate(scene, data);
    Actor *crate = world->create_scene_actor(scene, 0, graph, this, nullptr);
    Actor *lid = world->create_scene_actor(scene, 1, graph, this, nullptr);
    PxRigidDynamic &body = *crate->px_actor->is<PxRigidDynamic>();
    body.putToSleep();
    PxActor *sleeping = &body;
    // No step runs here, so the test reports the sleeping body itself; that takes the crate off
    // the awake list.
    world->handle_sleep(&sleeping, 1);
    ASSERT_TRUE(world->awake_dynamic.empty());
    // A quarter turn about Z: X goes to Y.
    const Matrix4x4 turn = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, 5, 5, 1}}};
    world->apply_scene_actor_velocities(scene, 0, turn, true);
    world->apply_scene_actor_velocities(scene, 0, turn, true);
    // The stored (1, 0, 0) turns to (0, 1, 0), and the spin of 3 lies on the turning axis, so it
    // stays. The pose's translation of (5, 5, 5) must not leak into either, since velocities are
    // directions.
    EXPECT_EQ(body.getLinearVelocity(), PxVec3(0, 1, 0));
    EXPECT_EQ(body.getAngularVelocity(), PxVec3(0, 0, 3));
    EXPECT_FALSE(body.isSleeping());
    // The second call finds the body awake already and must not list it again.
    ASSERT_EQ(world->awake_dynamic.size(), 1u) << "joined once";
    EXPECT_EQ(world->awake_dynamic[0], crate);

    PxRigidDynamic &kinematic = *lid->px_actor->is<PxRigidDynamic>();
    world->apply_scene_actor_velocities(scene, 1, turn, true);
    EXPECT_EQ(kinematic.getLinearVelocity(), PxVec3(0, 0, 0));
    Actor *all[2] = {crate, lid};
    world->destroy_scene_actors(all, 2);
    world->destroy_physics_scene(scene);
}

TEST_F(PhysicsSceneTest, BreakingSceneJointsBreaksOnlyThoseBetweenTheTwoAtTheNextStep) {
    PhysicsScene scene;
    instantiate(scene, data);
    Actor *made[3];
    for (u32 i = 0; i < 3; ++i)
        made[i] = world->create_scene_actor(scene, i, graph, this, nullptr);
    // The numbers are indices in the scene's actor list. Only the axle joins these two: the hook
    // ties the crate to the world, and the hinge ties the wheel to the lid.
    world->break_scene_joints(scene, 2, scene, 0); // wheel, crate
    float force, torque;
    joint(scene, AXLE).getBreakForce(force, torque);
    EXPECT_EQ(force, 0.0f);
    EXPECT_EQ(torque, 0.0f);
    joint(scene, HINGE).getBreakForce(force, torque);
    EXPECT_GT(force, 1e30f);
    joint(scene, HOOK).getBreakForce(force, torque);
    EXPECT_GT(force, 1e30f);
    // Zero thresholds alone leave the constraint standing. The solver marks it broken during a
    // step, so the flag can be read only after an update.
    world->update(1.0f / 60.0f, nullptr);
    EXPECT_TRUE(joint(scene, AXLE).getConstraint()->getFlags().isSet(PxConstraintFlag::eBROKEN));
    EXPECT_FALSE(joint(scene, HINGE).getConstraint()->getFlags().isSet(PxConstraintFlag::eBROKEN));
    world->destroy_scene_actors(made, 3);
    world->destroy_physics_scene(scene);
}

// What the physics layer refuses, or a serial id the instance lacks, ends the process naming the unit.
TEST_F(PhysicsSceneTest, RefusedPartsAndMissingObjectsAreFatal) {
    char unit[40];
    // The dots are regular expression wildcards for the characters around the sixteen hex digits
    // of the unit's id.
    snprintf(unit, sizeof unit, "`#ID.%016llx.`", (unsigned long long)UNIT.id());
    sw::Scene damaged = crate_scene();
    // From here on each scene differs from crate_scene in one respect, so a case can fail only for
    // the reason it names.
    damaged.shared[0] ^= 1;
    sw::Scene cut = crate_scene();
    cut.instance.resize(cut.instance.size() - 4);
    sw::Scene no_actor = crate_scene();
    no_actor.actors[1].serial = 99;
    sw::Scene joint_as_actor = crate_scene();
    // The id exists in the instance part but belongs to a joint, so finding the object is not
    // enough: its type must be checked too. The joint entry below is the reverse, with a body's
    // id.
    joint_as_actor.actors[1].serial = HOOK;
    sw::Scene no_joint = crate_scene();
    no_joint.joints[2].serial = CRATE;
    sw::Scene no_shape = crate_scene();
    no_shape.shape_overrides = {{98, 1}};
    sw::Scene no_material = crate_scene();
    // Material overrides are looked up in the shared part only; the crate's id exists, but in the
    // instance part.
    no_material.material_overrides = {{CRATE, 1}};
    const struct {
        // Held by reference, so the scenes above must stay named locals that outlive the loop.
        const sw::Scene &scene;
        const char *message;
    } cases[] = {
        {damaged, "refused the shared part of the physics scene of "},
        {cut, "refused the instance part of the physics scene of "},
        {no_actor, "names actor 99, which its instance part does not hold"},
        {joint_as_actor, "names actor 31"},
        {no_joint, "names joint 11"},
        {no_shape, "names shape 98"},
        {no_material, "overrides material 11, which its shared part does not hold"},
    };
    for (const auto &c : cases) {
        const std::vector<u8> bytes = c.scene.bytes();
        PhysicsScene s;
        const std::string m = c.message;
        // The message and the unit may come in either order, hence the two alternatives. Grouping
        // and alternation need a GoogleTest build with full regular expressions, not its simple
        // built-in matcher. The statement runs in a child process, so the parent's s stays empty.
        EXPECT_DEATH(instantiate(s, bytes), "(" + m + ".*" + unit + "|" + unit + ".*" + m + ")") << m;
    }
}

} // namespace
} // namespace tarrowen::test
