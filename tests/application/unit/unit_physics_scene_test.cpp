// Units take the actors of their resource's physics scene after their own.
#include "application/unit/unit.h"
#include "application/world/world_test_support.h"
#include "engine/physics/physics_properties.h"
#include "engine/physics/physx/physics_scene_registry.h"
#include "game_data/physics_scene_writer.h"
#include "game_data/pxl_collection_writer.h"
#include "support/captured_log.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using namespace physx;
using testing::HasSubstr;
namespace cw = pxl_collection_writer;
namespace sw = physics_scene_writer;

enum : u32 { CRATE = 0x51, SPARE = 0x52, LOST = 0x53, ROOT_NODE = 1000 };

// Three scene bodies: a crate made at spawn, a spare made on demand, one on a node the unit lacks.
std::vector<u8> scene_block() {
    sw::Scene s;
    cw::Writer shared;
    // The shared part holds the material and the instance part the bodies. The box shape finds its
    // material by the id 7, so both must use the same number.
    shared.material(7, 0.5f, 0.5f, 0.1f);
    s.shared = shared.bytes();
    cw::Writer w;
    cw::Shape box;
    box.geometry = PxGeometryType::eBOX;
    box.material = 7;
    // These ids are the serials by which the scene's actors below find their bodies.
    for (u32 id : {11u, 12u, 13u})
        w.rigid_dynamic(id, {}, 0.0f, 0, {box});
    s.instance = w.bytes();
    sw::Actor crate;
    crate.serial = 11, crate.name = CRATE, crate.node = ROOT_NODE;
    crate.linear[0] = 2;
    sw::Actor spare = crate, lost = crate;
    // Cleared flags keep this actor from being made at spawn, but it keeps its place in the unit's
    // actor list. Node and velocity are copied from the crate.
    spare.serial = 12, spare.name = SPARE, spare.flags = 0;
    lost.serial = 13, lost.name = LOST, lost.node = 77;
    s.actors = {crate, spare, lost};
    return s.bytes();
}

class UnitPhysicsSceneTest : public WorldTest {
protected:
    UnitPhysicsSceneTest() : properties(allocator) {
        physics_properties::set_current(&properties);
        make_world();
    }
    ~UnitPhysicsSceneTest() override {
        // The world goes before the properties it runs with. `properties` is a member of this
        // class and would be destroyed before the base's world, so waiting for the base destructor
        // would be too late.
        world.reset();
        physics_properties::set_current(nullptr);
    }
    UnitResource &resource() {
        UnitWriter w;
        ActorRecord own;
        own.name = 5;
        own.node = ROOT_NODE;
        ShapeRecord sphere;
        sphere.geometry = {0x3F000000}; // 0.5
        own.shapes = {sphere};
        w.actors = {own};
        w.physics_scene = scene_block();
        return unit_resource("crates", 1, nullptr, w);
    }

    PhysicsProperties properties;
};

TEST_F(UnitPhysicsSceneTest, SceneActorsFollowTheResourcesAndShareOnePartPerResource) {
    UnitResource &r = resource();
    CapturedLog log;
    // A quarter turn about Z.
    const Matrix4x4 turned = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
    // The matrix takes the x axis to y, so the crate's linear velocity (2, 0, 0) must come out as
    // (0, 2, 0) below.
    Unit *first = spawn(r, turned);
    Unit *second = spawn(r);
    PhysicsSceneRegistry &registry = *physics().scene_registry;
    EXPECT_EQ(registry.shared.count, 1u);

    // The resource's own actor has index 0 and the three scene actors follow as 1 to 3, whether or
    // not they could be made.
    ASSERT_EQ(first->actors.size(), 4u);
    ASSERT_NE(first->actors[1], nullptr);
    EXPECT_EQ(first->actors[1]->name_id, u32(CRATE));
    EXPECT_EQ(first->actors[2], nullptr) << "not made at spawn";
    EXPECT_EQ(first->actors[3], nullptr);
    EXPECT_THAT(log.text, HasSubstr(std::string("Actor `") + IdString32(LOST).to_string() + "` in unit `" +
                                    IdString64("crates").to_string() + "` cannot be created"));
    EXPECT_EQ(first->find_actor(CRATE), 1u);
    EXPECT_EQ(first->find_actor(SPARE), 2u);
    EXPECT_EQ(first->find_actor(0x99), u32(UNIT_NO_ACTOR));

    first->apply_initial_actor_velocities(true);
    const PxVec3 v = first->actors[1]->px_actor->is<PxRigidDynamic>()->getLinearVelocity();
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 2.0f, 1e-6f) << "turned by the root pose";

    // Index 2 is the spare. Destroying the actor empties its slot and takes the body out of the
    // PhysX scene, but the unit's collection still finds the body under serial 12, so `body` may
    // be used afterwards.
    Actor *spare = first->create_actor(2, 0.0f);
    ASSERT_NE(spare, nullptr);
    PxRigidActor *body = spare->px_actor;
    first->destroy_actor(2);
    EXPECT_EQ(first->actors[2], nullptr);
    EXPECT_EQ(body->getScene(), nullptr) << "the scene keeps the body";
    EXPECT_EQ(first->physics_scene.collection->find(12), body);

    const u32 live = physics().actors.live;
    world->destroy_unit(first);
    // The first unit had two live actors left, its own and the crate: the spare was destroyed
    // above and the lost one never made.
    EXPECT_EQ(physics().actors.live, live - 2);
    EXPECT_EQ(registry.shared.count, 1u);
    // The second unit is now the last user of the shared part, so disabling its physics drops the
    // part. Enabling it again brings back both the part and the crate.
    second->disable_physics();
    EXPECT_EQ(registry.shared.count, 0u);
    EXPECT_EQ(second->physics_scene.data, nullptr);
    second->enable_physics();
    EXPECT_EQ(registry.shared.count, 1u);
    EXPECT_NE(second->actors[1], nullptr);
}

} // namespace
} // namespace tarrowen::test
