/*
 * Calls LODObject script functions and checks the records that reach a recording render world,
 * reading them word by word at byte offsets. A record begins with the class id at byte 0 and the
 * object id at byte 4, and the function's own data starts at byte 8. Refused arguments must raise
 * a script error and leave no record behind.
 */
#include "render_object_script_test.h"
#include "support/script_handles.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

class LODObjectModuleTest : public RenderObjectScriptTest {
protected:
    // Gives the LOD object the render id 17, which `written` expects to find as the object id.
    LODObjectModuleTest() { attach(lod->reference, 17); }

    // The one record the code writes: its kind and the word after class id and object id.
    std::pair<u32, u32> written(const std::string &code) {
        EXPECT_EQ(run(code), "") << code;
        const std::vector<RecordingRenderWorld::Record> r = records();
        EXPECT_EQ(r.size(), 1u) << code;
        // The size check above does not stop the function, so an empty list has to leave here
        // before r[0] is read.
        if (r.empty()) return {~0u, ~0u};
        EXPECT_EQ(r[0].at<u32>(0), LODObject::class_id) << code;
        EXPECT_EQ(r[0].at<u32>(4), 17u) << code;
        return {r[0].kind, r[0].at<u32>(8)};
    }
    // The record is read back as raw words, so heights are compared by bit pattern and not by
    // float value.
    static u32 bits(float f) {
        u32 u;
        memcpy(&u, &f, 4);
        return u;
    }
};

TEST_F(LODObjectModuleTest, StepsAndHeightsAreTakenAsTheyCome) {
    using R = std::pair<u32, u32>;
    // -1 means off for both setters, so the height setter sends a forced step of NO_STEP in place
    // of a height. -1.0001 shows that only the exact value is special: it goes out as an ordinary
    // height override.
    const R forced_off = {LODObject::SET_FORCED_STEP, LODObject::NO_STEP};
    EXPECT_EQ(written("LODObject.set_static_select(lod, -1)"), forced_off);
    EXPECT_EQ(written("LODObject.set_static_height(lod, -1)"), forced_off);
    EXPECT_EQ(written("LODObject.set_static_select(lod, 0)"), R(LODObject::SET_FORCED_STEP, 0));
    EXPECT_EQ(written("LODObject.set_static_height(lod, -1.0001)"),
              R(LODObject::SET_HEIGHT_OVERRIDE, bits(-1.0001f)));
    EXPECT_EQ(written("LODObject.set_static_height(lod, 0.25)"),
              R(LODObject::SET_HEIGHT_OVERRIDE, bits(0.25f)));
    EXPECT_THAT(run("LODObject.set_static_height(lod, 0/0)"), HasSubstr("Invalid float in get_float."));
    EXPECT_THAT(run("LODObject.set_static_select(lod, 'x')"), HasSubstr("number expected"));
    EXPECT_TRUE(records().empty());
}

TEST_F(LODObjectModuleTest, OrientationNodeNamesTheUnitsRenderSideGraph) {
    // The record names the scene graph by its render id, so a known value is planted to be found
    // at byte 8.
    unit(eye).scene_graph.render_id = 44;
    const std::string code = "LODObject.set_orientation_node(lod, u, 1)";
    ASSERT_EQ(run(code), "");
    const std::vector<RecordingRenderWorld::Record> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, u32(LODObject::SET_ORIENTATION_NODE));
    EXPECT_EQ(r[0].at<u32>(8), 44u);
    EXPECT_EQ(r[0].at<u32>(12), 1u); // no index offset

    EXPECT_THAT(run("LODObject.set_orientation_node(lod, dead, 1)"), HasSubstr("Accessing a deleted unit."));
    EXPECT_THAT(run("LODObject.set_orientation_node(lod, camera, 1)"), HasSubstr("Unit expected"));
    EXPECT_TRUE(records().empty());
}

TEST_F(LODObjectModuleTest, SetBoundingVolumeChangesOnlyTheRenderSide) {
    const LODObject::Bounds own = lod->bounds;
    lua_State *L = env->L;
    ASSERT_EQ(run_chunk(*env,
                        "LODObject.set_bounding_volume(lod, Mesh.bounding_volume(mesh)) "
                        "return LODObject.bounding_volume(lod)",
                        1),
              "");
    // The getter hands out the address of the object's own bounds, not a copy, so the comparison
    // below sees any change made through it.
    EXPECT_EQ(script_object_at(L, -1), static_cast<void *>(&lod->bounds));
    lua_pop(L, 1);
    EXPECT_EQ(memcmp(&lod->bounds, &own, sizeof own), 0);

    // A mesh's box gives the mesh's reserved word as the radius.
    const std::vector<RecordingRenderWorld::Record> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, u32(LODObject::SET_BOUNDS));
    // The bounds are copied out from behind the two id words, which is why the payload must
    // measure 8 bytes more than the struct.
    LODObject::Bounds sent;
    ASSERT_EQ(r[0].payload.size(), 8 + sizeof sent);
    memcpy(&sent, r[0].payload.data() + 8, sizeof sent);
    EXPECT_EQ(sent.min[1], -2.0f);
    EXPECT_EQ(sent.max[2], 3.0f);
    EXPECT_EQ(sent.radius, 0.75f);

    for (const char *refused : {"5", "u", "nil", "'box'"})
        EXPECT_THAT(run(std::string("LODObject.set_bounding_volume(lod, ") + refused + ")"),
                    HasSubstr("BoundingVolume expected"))
            << refused;
    // The second argument is valid here, so the error shows that the first one is checked for its
    // own type as well.
    EXPECT_THAT(run("LODObject.set_bounding_volume(mesh, LODObject.bounding_volume(lod))"),
                HasSubstr("LODObject expected"));
    EXPECT_TRUE(records().empty());
}

} // namespace
} // namespace tarrowen::test
