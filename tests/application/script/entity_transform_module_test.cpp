/*
 * Runs Lua snippets against the transform and scene graph functions and compares their results as
 * text. The fixture's helpers build entities in C++ and store the handles as Lua globals, so a
 * snippet names an entity by the string given to the helper. The tests then change poses, links or
 * nodes from Lua and read them back through `v3`, `q4` and `list`. Node indices count from 1 in
 * Lua, while the helper that fills the graph counts from 0.
 */
#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "engine/scene_graph/scene_graph.h"
#include "entity_script_test_support.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

class EntityTransformModuleTest : public EntityScriptTest<ScriptWorldTest> {
protected:
    // An entity with a transform, as a Lua global.
    Entity placed(const char *global) {
        const Entity e = make_entity(global);
        // No pose is given here; the tests count on a new transform sitting at the origin,
        // unrotated.
        world->transform_component->create(e);
        return e;
    }
    // An entity with a transform and a graph of the nodes "root", "arm" (child of root) at (0, 1, 0)
    // and "hand" (child of arm) at (0, 1, 0).
    Entity with_graph(const char *global) {
        const Entity e = placed(global);
        SceneGraph source(allocator, 3);
        const char *names[3] = {"root", "arm", "hand"};
        for (u32 k = 0; k < 3; ++k) {
            // Unrotated nodes one unit above their parents: the world heights are 0, 1 and 2.
            source.local[k] =
                LocalTransform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, k ? 1.0f : 0.0f, 0}, {1, 1, 1}};
            // The parent's index sits in the bits from 16 up: "hand" (k = 2) stores 1 << 16, "arm"
            // (k = 1) stores 0.
            source.links[k] = k ? (SCENE_GRAPH_CHILD | ((k - 1) << 16)) : SCENE_GRAPH_ROOT;
            source.names[k] = IdString32(names[k]).id();
        }
        SceneGraphComponent &graphs = *world->scene_graph_component;
        graphs.set_scene(graphs.create(e), source);
        return e;
    }
};

TEST_F(EntityTransformModuleTest, LocalPartsAndTheLocalPose) {
    placed("e");
    ASSERT_EQ(run("transforms:set_local_scale(e, Vector3(2, 2, 2)) "
                  "transforms:set_local_rotation(e, Quaternion.axis_angle(Vector3(0, 0, 1), math.pi / 2))"),
              "");
    // The rotation keeps the scale: rows of length 2.
    EXPECT_EQ(eval("return v3(transforms:local_scale(e))"), "2,2,2");
    // The x row is turned by a quarter, so its length comes from float arithmetic and is rounded
    // to three decimals before the comparison.
    EXPECT_EQ(eval("local p = transforms:local_pose(e) return string.format('%.3f', "
                   "Vector3.length(Matrix4x4.x(p)))"),
              "2.000");
    // Three axis rows of lengths 2, 3 and 4, then the position. The rows are scaled but not
    // turned, so the rotation read below must be the identity.
    ASSERT_EQ(run("transforms:set_local_pose(e, Matrix4x4(2, 0, 0, 0, 3, 0, 0, 0, 4, 1, 2, 3))"), "");
    EXPECT_EQ(eval("return list(Matrix4x4.to_elements(transforms:local_pose(e)))"),
              "2,0,0,0,3,0,0,0,4,1,2,3");
    EXPECT_EQ(eval("return v3(transforms:world_position(e))"), "1,2,3");
    EXPECT_EQ(eval("return q4(transforms:world_rotation(e))"), "0,0,0,1");
    EXPECT_THAT(run("transforms:set_local_rotation(e, Vector3(1, 2, 3))"), HasSubstr("Vector4 expected"));
}

TEST_F(EntityTransformModuleTest, LinkParentChildrenAndUnlink) {
    placed("p");
    placed("c");
    placed("d");
    make_entity("bare");
    // `p` stands at (5, 0, 0) with x axis (0, 1, 0) and y axis (-1, 0, 0); `d` is linked without a
    // position.
    ASSERT_EQ(run("transforms:set_local_pose(p, Matrix4x4(0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 0, 0)) "
                  "transforms:link(c, p, Vector3(0, 1, 0)) transforms:link(d, p)"),
              "");
    EXPECT_EQ(eval("return transforms:parent(c) == p"), "true");
    // The child linked last comes first.
    EXPECT_EQ(eval("local t = transforms:children(p) return #t == 2 and t[1] == d and t[2] == c"), "true");
    // One unit up in the parent's frame, whose y axis is the world's -x.
    EXPECT_EQ(eval("return v3(transforms:world_position(c))"), "4,0,0");
    // Unlinking must keep the world pose: the old local position (0, 1, 0) would otherwise become
    // the world position.
    ASSERT_EQ(run("before = Matrix4x4.to_elements(transforms:world_pose(c)) transforms:unlink(c)"), "");
    EXPECT_EQ(eval("return v3(transforms:world_position(c))"), "4,0,0");
    // `select('#', ...)` counts returned values, so this tells no value at all from a nil.
    EXPECT_EQ(eval("return select('#', transforms:parent(c))"), "0");
    EXPECT_EQ(eval("local t = transforms:children(p) return #t == 1 and t[1] == d"), "true");
    // Without a transform: nothing and an empty table, but the pose functions raise.
    EXPECT_EQ(eval("return select('#', transforms:parent(bare)) .. #transforms:children(bare)"), "00");
    EXPECT_EQ(error_of("transforms:local_position(bare)"), "Entity does not have a transform component");
    EXPECT_EQ(error_of("transforms:link(bare, p)"), "Entity does not have a transform component");
}

TEST_F(EntityTransformModuleTest, LinkingToItselfOrADescendantIsRefused) {
    placed("a");
    placed("b");
    placed("c");
    ASSERT_EQ(run("transforms:link(b, a) transforms:link(c, b)"), "");
    // Itself, its grandchild and its child: the check has to walk the whole chain, not just one
    // level.
    for (const char *code : {"transforms:link(a, a)", "transforms:link(a, c)", "transforms:link(a, b)"})
        EXPECT_EQ(error_of(code), "Cannot link an entity to itself or a descendant") << code;
    // The refused calls must leave `a` without a parent.
    EXPECT_EQ(eval("return select('#', transforms:parent(a))"), "0");
    // Relinking to the same parent only replaces the local transform.
    EXPECT_EQ(eval("transforms:link(c, b, Vector3(0, 0, 2)) return v3(transforms:world_position(c))"),
              "0,0,2");
}

TEST_F(EntityTransformModuleTest, LinkToSceneGraphChecksTheParentsGraphAndNode) {
    with_graph("p");
    placed("c");
    placed("plain");
    ASSERT_EQ(run("transforms:link_to_scene_graph(c, p, 3, Vector3(1, 0, 0))"), "");
    // Node 3 is "hand" at (0, 2, 0), plus the offset (1, 0, 0).
    EXPECT_EQ(eval("return v3(transforms:world_position(c))"), "1,2,0");
    EXPECT_EQ(error_of("transforms:link_to_scene_graph(c, p, 4)"),
              " => index 4 is greater than maximal index value 3");
    EXPECT_EQ(error_of("transforms:link_to_scene_graph(c, p, 0)"),
              " => index 0 is less than minimal index value 1");
    EXPECT_EQ(error_of("transforms:link_to_scene_graph(c, plain, 1)"),
              "Entity does not have a scene graph component");
}

TEST_F(EntityTransformModuleTest, SceneGraphNodes) {
    with_graph("e");
    EXPECT_EQ(eval("return graphs:num_nodes(e)"), "3");
    EXPECT_EQ(eval("return list(graphs:node_index(e, 'root'), graphs:node_index(e, 'hand'))"), "1,3");
    EXPECT_EQ(error_of("graphs:node_index(e, 'foot')"), "Node not found in scene graph 'foot'");
    // The root has no parent and gives no value, which `list` turns into an empty string.
    EXPECT_EQ(eval("return list(graphs:parent(e, 1))"), "");
    EXPECT_EQ(eval("return list(graphs:parent(e, 3))"), "2");
    EXPECT_EQ(eval("return v3(graphs:world_position(e, 3))"), "0,2,0");
    for (const char *code : {"graphs:parent(e, 0)", "graphs:local_position(e, 0)"})
        EXPECT_EQ(error_of(code), " => index 0 is less than minimal index value 1") << code;
    EXPECT_EQ(error_of("graphs:world_pose(e, 4)"), " => index 4 is greater than maximal index value 3");
    // A node's new local transform reaches its descendants.
    ASSERT_EQ(run("graphs:set_local_position(e, 2, Vector3(0, 5, 0)) graphs:set_local_scale(e, 2, Vector3(2, "
                  "2, 2))"),
              "");
    // The arm's scale applies to the hand's offset too: 5 + 2 x 1 = 7.
    EXPECT_EQ(eval("return v3(graphs:world_position(e, 3))"), "0,7,0");
    EXPECT_EQ(eval("return v3(graphs:local_scale(e, 2))"), "2,2,2");
    EXPECT_EQ(eval("return q4(graphs:local_rotation(e, 2))"), "0,0,0,1");
}

} // namespace
} // namespace tarrowen::test
