/*
 * Builds actor and transform records byte by byte and feeds them to the entity components, either
 * straight into ActorComponent or through the entity loader and spawner. The helpers fix the
 * layout the components read, so the order of their put() calls matters. The tests follow an actor
 * from its record to its description, its instance ids, the graph node it follows and its end with
 * the entity. The last test runs the simulation and follows the pose from the body to the
 * transform and on to the render graph.
 */
#include "world_test_support.h"

#include "application/entity/actor_component.h"
#include "application/entity/entity_resource.h"
#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "engine/physics/actor_desc.h"
#include "engine/physics/physics_properties.h"
#include "support/crash_capture.h"
#include "game_data/entity_writer.h"

#include <cstring>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

const u32 BOX_BODY = IdString32("box_body").id();

// Appends the bytes of a value as they lie in memory, with no padding between fields. T must be
// plain data; an array binds as a whole, so put_pose's 15 floats add 60 bytes.
template <typename T> void put(std::vector<u8> &out, const T &v) {
    const u8 *p = reinterpret_cast<const u8 *>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

// Identity rotation rows, the position and unit scale: 15 floats.
void put_pose(std::vector<u8> &out, Vector3 position) {
    const float f[15] = {1, 0, 0, 0, 1, 0, 0, 0, 1, position.x, position.y, position.z, 1, 1, 1};
    put(out, f);
}

// Kind 1 is the box and uses three parameters, kind 0 is given just the first, and kind 5 is one
// the reader rejects. All three floats are written whatever the kind.
struct ShapeRecord {
    u32 kind;
    float parameters[3];
};

// The fixed part takes 84 bytes and a shape adds 96. The shape count before the shapes tells where
// a record ends, so records of several actors can be laid end to end. A mass of 0 keeps the
// template's mass.
std::vector<u8> actor_record(u32 actor_template, float mass, u32 node, std::vector<ShapeRecord> shapes) {
    std::vector<u8> out;
    put(out, u32(0));
    put(out, actor_template);
    put(out, mass);
    put_pose(out, {0, 0, 0});
    put(out, u32(0));
    put(out, node);
    put(out, u32(shapes.size()));
    for (const ShapeRecord &s : shapes) {
        put(out, s.kind);
        put(out, u32(0)); // default material
        put(out, u32(0)); // default shape template
        put_pose(out, {0, 0, 0});
        put(out, u64(0));
        put(out, s.parameters);
        put(out, u32(0));
    }
    return out;
}

// The pose fills bytes 0 to 59, a zero word follows, and NO_NODE lies at offset 64, which makes 68
// bytes.
std::vector<u8> transform_record(Vector3 position) {
    std::vector<u8> out;
    put_pose(out, position);
    put(out, u32(0));
    put(out, u32(TransformComponent::NO_NODE));
    return out;
}

// Makes one physics template current for the duration of a test and spawns entities from records.
class WorldActorEntityTest : public WorldTest {
protected:
    WorldActorEntityTest() : properties(allocator) {
        // Flags 1 and mass 2 are the values the first test expects to find in the description.
        properties.actors.push_back({BOX_BODY, {1, 2.0f, 0.0f, {1, 1, 1}, 0.0f, 0.0f}});
        physics_properties::set_current(&properties);
        proxy.rendering_enabled = 0; // render ids without render-side twins, which only a render frame frees
    }
    ~WorldActorEntityTest() override {
        // The properties are a member of this class and die before the base class's members, so
        // the world must go here, while they still exist. Clearing the global pointer afterwards
        // keeps it from dangling into the next test.
        world.reset();
        physics_properties::set_current(nullptr);
    }
    // Writes a resource of one parentless entity, loads it and spawns it. The loaded block is
    // needed just for the spawn and is freed before the entity is returned.
    Entity spawn(const std::vector<EntityRecordWriter> &records) {
        ArchiveOver in(allocator, entity_resource_bytes({entity_resource::NO_PARENT}, records));
        const IdString64 name("entities/crate");
        void *data = entity_resource::load(nullptr, &name, in.archive, allocator, nullptr);
        const Entity e = world->entity_spawner->spawn(data, world.get());
        allocator.deallocate(data);
        return e;
    }

    PhysicsProperties properties;
    const u32 ACTOR = IdString32("actor").id(), TRANSFORM = IdString32("transform").id();
};

TEST_F(WorldActorEntityTest, ARecordWithoutShapesStillGivesTheTemplateAndItsMassOverride) {
    make_world(true);
    // Mass 0 in the record falls back to the template's 2, and 5 replaces it.
    for (float mass : {0.0f, 5.0f}) {
        ActorDesc desc(allocator);
        world->actor_component->fill_actor_desc(actor_record(BOX_BODY, mass, 0, {}).data(), desc);
        EXPECT_EQ(desc.resource_word, 1u);
        EXPECT_TRUE(desc.shapes.empty());
        EXPECT_EQ(desc.actor.flags, 1u);
        EXPECT_EQ(desc.actor.mass, mass == 0.0f ? 2.0f : mass);
    }
}

TEST_F(WorldActorEntityTest, AnUnknownShapeKindIsFatal) {
    make_world(true);
    ActorDesc desc(allocator);
    const std::vector<u8> record = actor_record(BOX_BODY, 0, 0, {{5, {1, 1, 1}}});
    CrashCapture crash;
    crash.exit_code_of([&] { world->actor_component->fill_actor_desc(record.data(), desc); });
    ASSERT_EQ(crash.reports.size(), 1u);
    // Message and details are joined, so the checks do not depend on which of them holds a given
    // piece of text.
    const std::string text = crash.reports[0].message + crash.reports[0].details;
    EXPECT_THAT(text, HasSubstr("Unknown shape"));
    EXPECT_THAT(text, HasSubstr("runtime/application/entity/actor_component:286"));
    EXPECT_THAT(text, HasSubstr("tarrowen::ActorComponent::Internal::fill_actor_desc"));
}

TEST_F(WorldActorEntityTest, TwoActorsOfAnEntityHaveTwoIdsAndGoWithIt) {
    make_world(true);
    std::vector<u8> actors = actor_record(0, 0, 0, {{1, {0.5f, 0.5f, 0.5f}}});
    const std::vector<u8> second = actor_record(0, 0, 0, {{0, {0.5f, 0, 0}}});
    actors.insert(actors.end(), second.begin(), second.end());
    // The list {0, 0} names entity 0 once for each of the two records lying end to end in the
    // data.
    const Entity e = spawn({{ACTOR, {0, 0}, actors}});
    ActorComponent &component = *world->actor_component;
    Array<u64> made(allocator);
    component.instances(e, made);
    ASSERT_EQ(made.size(), 2u);
    // The upper half of an instance value is the actor's id. The lower half is its index in the
    // component's actor array, as the node test uses it.
    EXPECT_NE(made[0] >> 32, made[1] >> 32);
    const u32 live = physics().actor_pool().live;
    // Destroying the entity is the only call made: the component must notice it and release both
    // physics actors.
    entities.destroy(e);
    made.clear();
    component.instances(e, made);
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(physics().actor_pool().live, live - 2);
}

TEST_F(WorldActorEntityTest, AnActorOnANodeTheGraphLacksFollowsNodeZero) {
    make_world(true);
    const Entity e = entities.create(world.get());
    SceneGraph source(allocator, 2);
    for (u32 k = 0; k < 2; ++k) {
        source.local[k] = LocalTransform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, float(k)}, {1, 1, 1}};
        source.names[k] = 100 + k;
    }
    world->scene_graph_component->set_scene(world->scene_graph_component->create(e), source);
    ActorDesc desc(allocator);
    const Matrix4x4 identity = WorldTest::identity();
    // The nodes are named 100 and 101. 101 is found at index 1, while 999 matches nothing and
    // falls back to node 0 instead of failing.
    for (u32 name : {101u, 999u}) {
        const u64 made = world->actor_component->create_actor(e, name, desc, identity, nullptr);
        const Actor *a = world->actor_component->actors[u32(made)];
        EXPECT_EQ(a->node, name == 101 ? 1u : 0u);
        EXPECT_EQ(a->entity_scene_graphs, world->scene_graph_component);
    }
}

TEST_F(WorldActorEntityTest, ADynamicBoxEntityFallsAndItsTransformAndRenderGraphFollow) {
    make_world(true);
    physics().set_gravity({0, 0, -10});
    const Entity e = spawn({{TRANSFORM, {0}, transform_record({0, 0, 10})},
                            {ACTOR, {0}, actor_record(BOX_BODY, 0, 0, {{1, {0.5f, 0.5f, 0.5f}}})}});
    TransformComponent &transforms = *world->transform_component;
    const u32 t = transforms.lookup(e);
    // Instance 0 stands for no transform, so it must be ruled out before it is used as an index.
    ASSERT_NE(t, 0u);
    SceneGraph &render_graph = transforms.render_scene_graph(t);
    const float start = transforms.world[t].m[3][2];
    EXPECT_FLOAT_EQ(start, 10.0f);
    // Ten frames of 1/30 s are a third of a second, in which free fall at 10 covers about 0.56.
    // The 0.1 asked for below leaves room for the way the steps are taken.
    for (int frame = 0; frame < 10; ++frame) {
        world->update_animations(1.0f / 30, {nullptr, nullptr});
        world->update_scene(1.0f / 30, 0.0f, {nullptr, nullptr});
    }
    EXPECT_LT(transforms.world[t].m[3][2], start - 0.1f);
    world->update_scene(1.0f / 30, 0.0f, {nullptr, nullptr}); // the refresh follows the last step
    EXPECT_LT(render_graph.world[0].m[3][2], start - 0.1f);
}

} // namespace
} // namespace tarrowen::test
