/*
 * Tests the script functions for actors and meshes on entities. Actors are created from Lua with
 * different shapes, poses and template names, and the returned instance ids are used to look up
 * the engine's actors and inspect them. The mesh tests need no physics and concentrate on errors:
 * which check comes first, and which text a script gets when a scene, a material or a mesh is
 * absent.
 */
#include "application/entity/actor_component.h"
#include "application/entity/transform_component.h"
#include "engine/physics/actor.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "entity_script_test_support.h"
#include "support/material_resource.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

class EntityActorModuleTest : public EntityScriptTest<ScriptPhysicsTest> {
protected:
    // A constructor cannot use the ASSERT macros, which return from the function, so a failure
    // here is recorded and the test goes on.
    EntityActorModuleTest() { EXPECT_EQ(error_of("actors = EntityManager.actor_component(world)"), ""); }

    // The actor of the entity's instance of that id.
    const Actor &actor(Entity e, const std::string &id) {
        // The id is the decimal text that eval returned. lookup turns entity and id into the index
        // of the actor, and the instance must exist, because the pointer is dereferenced
        // unchecked.
        ActorComponent &m = *world->actor_component;
        return *m.actors[m.lookup(e, u32(std::stoul(id)))];
    }
    Vector3 position(Entity e, const std::string &id) {
        Quaternion q;
        Vector3 p;
        // world_pose fills in both rotation and position; the rotation is dropped.
        actor(e, id).world_pose(q, p);
        return p;
    }
};

TEST_F(EntityActorModuleTest, ShapesPosesAndTemplates) {
    const Entity e = make_entity("e");
    const std::string sphere = eval("return actors:create_sphere(e, 0.5)");
    // Ids are given out in order of creation, and the numbers expected below depend on that.
    EXPECT_EQ(sphere, "1");
    EXPECT_EQ(position(e, sphere).y, 0.0f);
    const std::string raised = eval("return actors:create_sphere(e, Vector3(0, 1, 0), 0.5)");
    EXPECT_EQ(position(e, raised).y, 1.0f);
    EXPECT_EQ(eval("return actors:create_capsule(e, 0.3, 1.8)"), "3");
    // The size is taken for the position and no size follows.
    EXPECT_THAT(run("actors:create_box(e, Vector3(1, 1, 1))"), HasSubstr("got no value"));
    // The refused box above has used up no id, so this one is 4.
    EXPECT_EQ(eval("return actors:create_box(e, Matrix4x4.identity(), Vector3(1, 1, 1))"), "4");
    EXPECT_EQ(eval("return actors:create_plane(e, Matrix4x4.identity(), Vector3(0, 1, 0))"), "5");
    // Two names are ignored: the default template is a static body; three select "dynamic".
    const std::string two = eval("return actors:create_sphere(e, 0.5, 'dynamic', 'group_a')");
    EXPECT_FALSE(actor(e, two).is_simulated_dynamic());
    const std::string three = eval("return actors:create_sphere(e, 0.5, 'dynamic', 'group_a', 'wood')");
    EXPECT_TRUE(actor(e, three).is_simulated_dynamic());
    // Seven shapes were created, listed from the newest to the oldest.
    EXPECT_EQ(eval("return list(actors:instances(e))"), "7,6,5,4,3,2,1");
    EXPECT_NE(world->transform_component->lookup(e), 0u); // the actors follow a transform made for them
    EXPECT_EQ(eval("actors:destroy(e, 1) return select('#', actors:instances(e))"), "6");
}

class EntityMeshModuleTest : public EntityScriptTest<ScriptWorldTest> {
protected:
    EntityMeshModuleTest()
        : material(memory_globals::default_allocator(), nullptr), single(&material),
          set(memory_globals::default_allocator()), set_resource(&set) {
        add_resource("material", "materials/single", &single);
        add_resource("material", "materials/set", &set_resource);
    }
    // The order of these members matters: the material must exist before the resource that takes
    // its address, and the set before set_resource.
    Material material;
    SingleMaterialResource single;
    MaterialManager set;
    MaterialSetResource set_resource;
};

TEST_F(EntityMeshModuleTest, MeshesNeedALoadedSceneAndMaterialsAnInstanceWithAMesh) {
    make_entity("e");
    // Without a scene and a mesh name the call still makes an instance, numbered 1, but one with
    // no mesh.
    EXPECT_EQ(eval("return meshes:create_with_mesh(e)"), "1");
    EXPECT_EQ(eval("return list(meshes:instances(e))"), "1");
    EXPECT_EQ(error_of("meshes:create_with_mesh(e, 'scenes/none', 'mesh')"), "Scene not found 'scenes/none'");
    // A set is searched for the material; a single material is not.
    EXPECT_EQ(error_of("meshes:set_material(e, 1, 'slot', 'materials/set', 'red')"),
              "Material 'red' not found in resource");
    // The single material is accepted under any name, so the call gets as far as the mesh.
    // Instance 1 has none, and the error is the same as for instance 9, which does not exist.
    EXPECT_EQ(error_of("meshes:set_material(e, 1, 'slot', 'materials/single', 'red')"),
              "Mesh instance not found 1");
    EXPECT_EQ(error_of("meshes:set_material(e, 9, 'slot', 'materials/single', 'red')"),
              "Mesh instance not found 9");
}

} // namespace
} // namespace tarrowen::test
