/*
 * Tests the script side of entities: their handles and lifetime, debug names, spawning from a
 * resource, the component managers, the entity lists of worlds and levels, and the properties of
 * data components. Most tests create entities in Lua, then compare printed results or error texts
 * with the expected ones. Entities outlive neither a destroy nor the reuse of their index, because
 * a generation tells old handles from new ones. Tests that give the world their own resource data
 * release the user of that data before they free it.
 */
#include "application/entity/entity_resource.h"
#include "application/entity/transform_component.h"
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "engine/scene/material.h"
#include "entity_script_test_support.h"
#include "game_data/entity_writer.h"
#include "game_data/level_writer.h"
#include "support/material_resource.h"

#include <cstring>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

using EntityModuleTest = EntityScriptTest<ScriptWorldTest>;

TEST_F(EntityModuleTest, HandlesAreTheIdWithTwoLowBitsSetAndDestroyIsFinal) {
    // The second destroy in a row must be harmless. On a dead entity alive and debug_name still
    // answer, with false and an empty text, while set_debug_name raises an error.
    ASSERT_EQ(run("e = EntityManager.create(world)"), "");
    const Entity e = entity("e");
    EXPECT_TRUE(entities().alive(e));
    EXPECT_EQ(eval("return EntityManager.alive(e)"), "true");
    ASSERT_EQ(run("EntityManager.destroy(e) EntityManager.destroy(e)"), "");
    EXPECT_EQ(eval("return EntityManager.alive(e)"), "false");
    EXPECT_EQ(eval("return EntityManager.debug_name(e)"), "");
    EXPECT_THAT(run("EntityManager.set_debug_name(e, 'x')"), HasSubstr("Entity is not alive"));
    // An id whose index was never handed out.
    set_entity("never", entities().generations.size() + 100);
    // The index lies 100 past the end of the generations table, so each of these calls has to
    // check the range before it looks up a generation.
    EXPECT_EQ(eval("EntityManager.destroy(never) return EntityManager.alive(never)"), "false");
    EXPECT_EQ(eval("return EntityManager.debug_name(never)"), "");
    // Unit handles, numbers and temporaries are not entities.
    add_unit("units/box");
    // A unit handle is the closest thing to an entity handle that a script can pass by mistake, so
    // it must be told apart by its kind.
    set_unit("u", spawn("units/box"));
    EXPECT_THAT(run("EntityManager.alive(u)"), HasSubstr("Entity expected"));
    EXPECT_THAT(run("EntityManager.alive(Vector3(1, 2, 3))"), HasSubstr("Entity expected"));
    EXPECT_THAT(run("EntityManager.alive(5)"), HasSubstr("bad argument #1"));
}

// Freed indices wait in a queue, which delays the moment when an old handle and a new entity share
// an index. The counts below need an entity manager in which nothing was destroyed before.
TEST_F(EntityModuleTest, AnIndexComesBackOnlyAfterMoreThan1024OthersWereFreed) {
    // 1024 indices freed before this one's: a create still takes a fresh index.
    ASSERT_EQ(run("first = EntityManager.create() EntityManager.destroy(first) "
                  "for i = 1, 1023 do EntityManager.destroy(EntityManager.create()) end "
                  "fresh = EntityManager.create()"),
              "");
    // The first entity and the 1023 of the loop make 1024 free indices. That is not yet more than
    // 1024, so each create up to here, fresh included, takes a new index.
    const u32 first = entity_index(entity("first"));
    EXPECT_NE(entity_index(entity("fresh")), first);
    // With 1025 free the oldest comes back, under a new generation.
    ASSERT_EQ(run("EntityManager.destroy(fresh) reused = EntityManager.create()"), "");
    EXPECT_EQ(entity_index(entity("reused")), first);
    // The two handles share an index but differ in generation, so the true comes from reused
    // alone, as the next check confirms.
    EXPECT_EQ(eval("return EntityManager.alive(first) or EntityManager.alive(reused)"), "true");
    EXPECT_EQ(eval("return EntityManager.alive(first)"), "false");
}

TEST_F(EntityModuleTest, DebugNamesHoldThirtyOneCharacters) {
    ASSERT_EQ(run("e = EntityManager.create()"), "");
    EXPECT_EQ(eval("return EntityManager.debug_name(e)"), "");
    const std::string name31(31, 'n');
    // 31 characters is the longest name accepted. One more is refused, and the earlier name stays
    // as it was.
    EXPECT_EQ(error_of("EntityManager.set_debug_name(e, '" + name31 + "')"), "");
    EXPECT_EQ(eval("return EntityManager.debug_name(e)"), name31);
    EXPECT_THAT(run("EntityManager.set_debug_name(e, '" + name31 + "x')"), HasSubstr("Name too long"));
    EXPECT_EQ(eval("return EntityManager.debug_name(e)"), name31);
}

// Entity resources of one entity with a transform at (0, 0, 9).
class EntitySpawnTest : public EntityModuleTest {
protected:
    // Writes the resource by hand: a zeroed spawn record with the local transform at byte 0 and
    // the node at byte 64. The node is set to NO_NODE explicitly, so the transform is not tied to
    // a scene graph node.
    EntitySpawnTest() {
        std::vector<u8> record(TransformComponent::SPAWN_RECORD_BYTES, 0);
        const LocalTransform offset = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 9}, {1, 1, 1}};
        const u32 no_node = TransformComponent::NO_NODE;
        memcpy(record.data(), &offset, sizeof offset);
        memcpy(record.data() + 64, &no_node, 4);
        // One entity without a parent, and one component block of type transform whose list {0}
        // assigns the record to that entity.
        ArchiveOver in(allocator, entity_resource_bytes({entity_resource::NO_PARENT},
                                                        {{IdString32("transform").id(), {0}, record}}));
        const IdString64 name("entities/crate");
        block = entity_resource::load(nullptr, &name, in.archive, allocator, nullptr);
        add_resource("entity", "entities/crate", block);
    }
    ~EntitySpawnTest() override {
        // Release comes before the deallocation because the world has spawned entities from the
        // block.
        application.release_world(world);
        world = nullptr;
        allocator.deallocate(block);
    }
    void *block;
};

// The record's offset of z = 9 acts as a marker: it would show up in the positions below if a
// spawn used it instead of the pose passed in.
TEST_F(EntitySpawnTest, SpawnTakesThePoseFormsAndRefusesUnloadedNames) {
    // The error names the resource by the text form of its hash, not by the path that the script
    // passed.
    EXPECT_EQ(error_of("EntityManager.spawn(world, 'entities/none')"),
              std::string("Entity not found ") + IdString64("entities/none").to_string());
    ASSERT_EQ(run("e = EntityManager.spawn(world, 'entities/crate', Vector3(1, 2, 3))"), "");
    // A vector sets the position alone, and the rotation stays the identity.
    EXPECT_EQ(eval("return v3(TransformComponent.world_position(transforms, e))"), "1,2,3");
    EXPECT_EQ(eval("return q4(TransformComponent.local_rotation(transforms, e))"), "0,0,0,1");
    ASSERT_EQ(run("q = EntityManager.spawn(world, 'entities/crate', Quaternion.axis_angle(Vector3(0, 0, 1), "
                  "math.pi / 2))"),
              "");
    EXPECT_EQ(eval("local p = TransformComponent.world_position(transforms, q) return v3(p)"), "0,0,0");
    // A quarter turn about z has z and w of about 0.707. A quaternion and its negative are the
    // same rotation, so the test takes the absolute value of z and the product z * w = 0.5, which
    // do not depend on the sign.
    EXPECT_EQ(eval("local r = {Quaternion.to_elements(TransformComponent.local_rotation(transforms, q))} "
                   "return string.format('%.3f %.3f', math.abs(r[3]), r[3] * r[4])"),
              "0.707 0.500");
    ASSERT_EQ(run("m = EntityManager.spawn(world, 'entities/crate', Matrix4x4(2, 0, 0, 0, 2, 0, 0, 0, 2, 4, "
                  "5, 6))"),
              "");
    // The matrix is split into its parts: axes of length 2 become the scale and the last three
    // numbers the position.
    EXPECT_EQ(eval("return v3(TransformComponent.local_scale(transforms, m))"), "2,2,2");
    EXPECT_EQ(eval("return v3(TransformComponent.world_position(transforms, m))"), "4,5,6");
    // No pose: the identity, not the record's own offset.
    EXPECT_EQ(eval("return v3(TransformComponent.world_position(transforms, "
                   "EntityManager.spawn(world, 'entities/crate')))"),
              "0,0,0");
    // An entity handle where a pose may stand is no pose and is not read through.
    EXPECT_EQ(eval("return v3(TransformComponent.world_position(transforms, "
                   "EntityManager.spawn(world, 'entities/crate', e)))"),
              "0,0,0");
}

TEST_F(EntityModuleTest, ManagerHandlesAreFreshUserdataOfOneManagerAndDieWithTheirWorld) {
    // Each call makes a new userdata, so scripts cannot compare managers by identity. Both handles
    // still lead to the same manager: a position set through a is read back through b.
    EXPECT_EQ(eval("return rawequal(EntityManager.transform_component(world), "
                   "EntityManager.transform_component(world))"),
              "false");
    make_entity("e");
    EXPECT_EQ(
        run("local a, b = EntityManager.transform_component(world), EntityManager.transform_component(world) "
            "a:create(e) a:set_local_position(e, Vector3(1, 2, 3)) "
            "assert(v3(b:local_position(e)) == '1,2,3')"),
        "");
    // Handles are checked by kind, so a transform manager is refused where a world or another
    // manager belongs.
    EXPECT_THAT(run("EntityManager.mesh_component(transforms)"), HasSubstr("World expected"));
    EXPECT_THAT(run("TransformComponent.local_position(graphs, e)"),
                HasSubstr("TransformComponent expected"));
    // Without physics the world has no actor manager.
    EXPECT_THAT(run("EntityManager.actor_component(world)"), HasSubstr("World has no ActorComponent"));

    // A second world is needed because the test releases it, while the fixture's own world must
    // stay usable.
    WorldConfig config;
    config.physics_disabled = true;
    World *other = application.new_world(env, config, "other");
    push_userdata(env->L, other, "World");
    lua_setglobal(env->L, "other");
    // The handles are fetched while the world is alive and kept in globals, so that the calls
    // after the release go through old handles.
    ASSERT_EQ(
        run("old = EntityManager.transform_component(other) old_tags = EntityManager.tag_component(other)"),
        "");
    application.release_world(other);
    // Component handles and the world handle itself notice the release and raise an error.
    EXPECT_EQ(error_of("old:create(e)"), "Accessing a released world.");
    EXPECT_EQ(error_of("TagComponent.add_tag(old_tags, e, 'x')"), "Accessing a released world.");
    EXPECT_EQ(error_of("EntityManager.create(other)"), "Accessing a released world.");
    // The global data manager lives as long as the application.
    EXPECT_EQ(eval("return DataComponent.create(data, e)"), "1");
}

TEST_F(EntityModuleTest, WorldEntitiesListTheWorldsOwnFirstAndLevelEntitiesTheLevelsOwn) {
    resources.register_type("level");
    // What a level's own units are drawn with.
    Material material(memory_globals::default_allocator(), nullptr);
    // The resources wrap the address of the local material, which therefore has to outlive the
    // level.
    SingleMaterialResource materials(&material);
    add_resource("material", "core/editor_slave/materials/prototype_set", &materials);
    add_resource("material", "core/editor_slave/materials/volume", &materials);
    ArchiveOver in(allocator, LevelWriter().write());
    const IdString64 name("levels/empty");
    void *block = level_resource::load(nullptr, &name, in.archive, allocator, nullptr);
    // The level is made from the loaded block and placed at the identity. The script handle pushed
    // next names the world as its owner.
    Level *level = world->load_level(block, name.id(), identity(), 0);
    push_script_object(env->L, level, "Level", world);
    lua_setglobal(env->L, "level");
    EXPECT_EQ(eval("return #Level.entities(level)"), "0");
    // The level's entity is created before the world's own, so the order checked below cannot come
    // from the order of creation.
    const Entity in_level = entities().create(level);
    const Entity own = entities().create(world);
    set_entity("in_level", in_level);
    set_entity("own", own);
    // World.entities covers its levels too and puts the entities of the world itself first, while
    // Level.entities leaves those out.
    EXPECT_EQ(eval("local t = World.entities(world) return #t == 2 and t[1] == own and t[2] == in_level"),
              "true");
    EXPECT_EQ(eval("local t = Level.entities(level) return #t == 1 and t[1] == in_level"), "true");
    // The level has to go before its resource block. The script handle survives it, and its use
    // raises an error.
    world->destroy_level(level);
    EXPECT_THAT(run("Level.entities(level)"), HasSubstr("Accessing a released Level."));
    level_resource::destroy(nullptr, block, allocator, nullptr);
}

// A dotted string and an array of segments are two spellings of one key: 'a.b' and {'a', 'b'}
// reach the same value.
TEST_F(EntityModuleTest, PropertyKeysChainDottedSegmentsAndValuesComeBackAsPlainValues) {
    make_entity("e");
    ASSERT_EQ(run("id = DataComponent.create(data, e)"), "");
    // set is the text of the key and value arguments, get that of the key to read back, and
    // expected the value as list prints it.
    struct Case {
        const char *set;
        const char *get;
        const char *expected;
    } cases[] = {
        {"'a.b', Vector3(1, 2, 3)", "{'a', 'b'}", "1,2,3"},
        {"{'a', 'b'}, true", "'a.b'", "true"},
        {"'s', 'text'", "'s'", "text"},
        {"'n', 2.5", "'n'", "2.5"},
        {"'five', {1, 2, 3, 4, 5}", "'five'", "1,2,3,4,5"},
        {"'none', {}", "'none'", ""},
        {"'q', Quaternion.identity()", "'q'", "0,0,0,1"},
        // A number element counts in its string form; an empty name is a segment too.
        {"{'x', 1}, 7", "'x.1'", "7"},
        {"'', 8", "{''}", "8"},
        {"'a.b', nil", "'a.b'", ""},
    };
    // The cases share one instance and run in order: the second overwrites the vector at a.b with
    // true, and the last sets it to nil, after which nothing is returned.
    for (const Case &c : cases) {
        EXPECT_EQ(error_of(std::string("DataComponent.set_property(data, e, id, ") + c.set + ")"), "")
            << c.set;
        EXPECT_EQ(eval(std::string("return list(DataComponent.get_property(data, e, id, ") + c.get + "))"),
                  c.expected)
            << c.set;
    }
    EXPECT_THAT(run("DataComponent.set_property(data, e, id, 5, 1)"),
                HasSubstr("Expected string or string array"));
    // A missing value is an error, unlike an explicit nil, which removes the property.
    EXPECT_THAT(run("DataComponent.set_property(data, e, id, 'k')"), HasSubstr("Unsupported property data"));
    EXPECT_THAT(run("DataComponent.set_property(data, e, id, 'k', e)"),
                HasSubstr("Unsupported property data"));
    // 0/0 is NaN, so the elements of an array are checked one by one, not just its first.
    EXPECT_THAT(run("DataComponent.set_property(data, e, id, 'k', {1, 0/0})"), HasSubstr("Invalid float"));
    EXPECT_THAT(run("DataComponent.set_property(data, e, id, {'a', {}}, 1)"), HasSubstr("bad argument"));
    // An id the entity does not have: nothing happens, nothing comes back.
    EXPECT_EQ(eval("DataComponent.set_property(data, e, 99, 'k', 1) DataComponent.destroy(data, e, 99) "
                   "return select('#', DataComponent.get_property(data, e, 99, 'k'))"),
              "0");
}

TEST_F(EntityModuleTest, AValueTooLargeForTheBlockIsRefusedAndNothingStored) {
    make_entity("e");
    // The small value is stored first, so the last check can show that a refused write leaves the
    // old value in place.
    ASSERT_EQ(run("id = DataComponent.create(data, e) DataComponent.set_property(data, e, id, 'k', 'small')"),
              "");
    // The limit holds for long strings and for long arrays of numbers alike.
    EXPECT_THAT(run("DataComponent.set_property(data, e, id, 'k', string.rep('x', 70000))"),
                HasSubstr("Property value too large"));
    EXPECT_THAT(
        run("local t = {} for i = 1, 20000 do t[i] = i end DataComponent.set_property(data, e, id, 'k', t)"),
        HasSubstr("Property value too large"));
    EXPECT_EQ(eval("return DataComponent.get_property(data, e, id, 'k')"), "small");
}

TEST_F(EntityModuleTest, InstancesOfBothVariants) {
    make_entity("e");
    // Ids count up from 1 and instances lists the newest first. Destroying 2 leaves 3 and 1, so
    // the remaining ids are not renumbered.
    EXPECT_EQ(eval("local a = DataComponent.create(data, e) local b = DataComponent.create(data, e) "
                   "local c = DataComponent.create(data, e) return list(DataComponent.instances(data, e))"),
              "3,2,1");
    EXPECT_EQ(eval("DataComponent.destroy(data, e, 2) return list(DataComponent.instances(data, e))"), "3,1");
    // Single instance: always 0, and a second create keeps the one instance.
    EXPECT_EQ(eval("return list(TransformComponent.instances(transforms, e))"), "");
    // Each create returns 0, and the final 0 is the one instance that exists.
    EXPECT_EQ(eval("return list(transforms:create(e), transforms:create(e), transforms:instances(e))"),
              "0,0,0");
    EXPECT_EQ(world->transform_component->count, 2u); // the reserved instance and this one
    // The instance number is skipped; managers that keep no properties ignore them.
    EXPECT_EQ(eval("transforms:set_property(e, 0, 'x', 1) transforms:set_property(e, 'x', 1) "
                   "return select('#', transforms:get_property(e, 'x'))"),
              "0");
    EXPECT_EQ(eval("transforms:destroy(e) return list(transforms:instances(e))"), "");
    EXPECT_THAT(run("transforms:create(Vector3(0, 0, 0))"), HasSubstr("Entity expected"));
    // Another module's handle, or none, gets the standard handle error.
    EXPECT_THAT(run("TransformComponent.create(graphs, e)"), HasSubstr("TransformComponent expected"));
    EXPECT_THAT(run("DataComponent.get_property(transforms, e, 1, 'k')"),
                HasSubstr("DataComponent expected"));
    EXPECT_THAT(run("DataComponent.instances({}, e)"), HasSubstr("DataComponent expected"));
    // Other full userdata, light userdata and numbers are named as they are, never read as handles.
    EXPECT_THAT(run("DataComponent.get_property(world, e, 1, 'k')"), HasSubstr("DataComponent expected"));
    // An entity handle stands in the place of the manager here, so the check has to reject it
    // before anything is read through it.
    EXPECT_THAT(run("TransformComponent.local_position(e, e)"), HasSubstr("TransformComponent expected"));
    EXPECT_THAT(run("TransformComponent.local_position(1.2345678901234567e+300, e)"),
                HasSubstr("TransformComponent expected, got number"));
}

// An instance may exist without the object it is meant to hold: create alone gives a graph without
// a scene, or a blender without bones. Functions that need the object must raise an error and not
// follow a null pointer.
TEST_F(EntityModuleTest, FunctionsOnInstancesWithoutTheirObjectRaiseTheMissingComponentText) {
    make_entity("e");
    struct Case {
        const char *code;
        const char *message;
    } cases[] = {
        {"graphs:create(e) graphs:num_nodes(e)", "Entity does not have a scene graph component"},
        {"graphs:local_position(e, 1)", "Entity does not have a scene graph component"},
        {"blenders:create(e) blenders:root_mode(e)", "Entity has no animation blender component"},
        {"machines:create(e) machines:has_event(e, 'go')", "Entity has no animation state machine component"},
        {"TransformComponent.local_position(transforms, e)", "Entity does not have a transform component"},
    };
    // The same entity serves every case, so the second one works on the graph instance created by
    // the first. The last case has no transform instance at all.
    for (const Case &c : cases)
        EXPECT_THAT(run(c.code), HasSubstr(c.message)) << c.code;
}

} // namespace
} // namespace tarrowen::test
