/*
 * Drives the fade system through its Lua functions: units are registered, `update` places the
 * camera, and the outcome is read from the system's `entries`, the pass flags of the meshes and
 * the alpha writes that the render world recorded. Reading the records empties them, so a check
 * for "nothing written" covers only what came after the previous read. The pass flag list is
 * global state, which the fixture replaces with a known one and puts back when the test ends.
 */
#include "application/extensions/fade_system.h"
#include "application/script/render_object_script_test.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/shader_pass_flags.h"
#include "support/script_handles.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// The eye unit `u` (no "j_spine": it fades by its root) at the origin with its mesh and material
// attached, a unit `linked` of one mesh linked below it, and a unit `spined` at the origin whose
// "j_spine" node the test places. The only pass flag is "one_bit_alpha" (bit 0).
class FadeSystemTest : public RenderObjectScriptTest {
protected:
    FadeSystemTest() : spine_geometry(allocator) {
        // The position of a name in this global list decides its bit. Emptying the list first puts
        // "one_bit_alpha" at bit 0, which the tests read with `& 1u`.
        Array<IdString32> &flags = render_globals::shader_pass_flags().flags;
        saved_flags = std::vector<IdString32>(flags.begin(), flags.end());
        flags.clear();
        flags.push_back(IdString32("one_bit_alpha"));
        // These ids come back in the records: `alpha_writes` reports material 1 for the eye unit
        // and material 2 for the linked one.
        attach(mesh->reference, 40);
        attach(mesh->materials[0]->reference, 1);
        unit(eye).meshes.push_back(mesh);
        linked = spawn("units/eye");
        // The link is what carries a fade of `u` to `linked`, which is never registered with the
        // system itself.
        unit(linked).set_link_parent(&unit(eye));
        set_unit("linked", linked);
        // The geometry is a member, so it outlives `linked_mesh`, which the destructor's body
        // deletes before the members go.
        spine_geometry.materials.push_back(IdString32("wood").id());
        MeshObjectPrototype p = {};
        p.scene_graph = &unit(linked).scene_graph;
        linked_mesh = make_new<MeshObject>(allocator, allocator, p, &spine_geometry);
        linked_mesh->materials[0] = make_new<Material>(allocator, allocator, nullptr);
        attach(linked_mesh->reference, 50);
        attach(linked_mesh->materials[0]->reference, 2);
        unit(linked).meshes.push_back(linked_mesh);
        add_unit("units/spined", {{"root"}, {"j_spine", 0}});
        spined = spawn("units/spined");
        set_unit("spined", spined);
        EXPECT_EQ(run("E = tarrowen.EngineOptimizedExtensions F = E.fade_init_system()"), "");
        lua_getglobal(env->L, "F");
        system = static_cast<extensions::FadeSystem *>(script_object_at(env->L, -1));
        lua_pop(env->L, 1);
        // Drops the records made during setup, so that a test sees only its own.
        records();
    }
    ~FadeSystemTest() override {
        run("E.fade_destroy_system(F)");
        Array<IdString32> &flags = render_globals::shader_pass_flags().flags;
        flags.clear();
        // Restored in the saved order, because a name's position is its bit.
        for (IdString32 f : saved_flags)
            flags.push_back(f);
        // The mesh lists must be emptied before `linked_mesh` is deleted, or `linked` would keep a
        // pointer to freed memory.
        unit(eye).meshes.clear();
        unit(linked).meshes.clear();
        make_delete(allocator, linked_mesh);
    }

    std::string update(float x, float y, float z) {
        return run("E.fade_update(F, Vector3(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                   std::to_string(z) + "))");
    }
    // (material id, value) of each alpha write since the last call.
    std::vector<std::pair<u32, float>> alpha_writes() {
        // A scalar record is read as material id at byte 4, variable name at byte 8 and value at
        // byte 12. The same read throws away records of other kinds, so a test that cares about
        // those must call `records` instead.
        std::vector<std::pair<u32, float>> out;
        for (const RecordingRenderWorld::Record &r : records())
            if (r.kind == u32(Material::SET_SCALAR) && r.at<u32>(8) == IdString32("inv_jitter_alpha").id())
                out.push_back({r.at<u32>(4), r.at<float>(12)});
        return out;
    }

    MeshGeometry spine_geometry;
    MeshObject *linked_mesh;
    UnitReference linked, spined;
    extensions::FadeSystem *system = nullptr;
    std::vector<IdString32> saved_flags;
};

// The fade depends on the horizontal distance: 1 up to 0.5, 0 from 0.7 on, and linear between, so
// 0.6 gives (0.7 - 0.6) / 0.2 = 0.5. Height does not enter that distance: with dz 0.5 the
// straight-line distance would be 0.78 and the fade 0. It does act as a cut-off, since a camera
// 1.2 below the spine gives 0 even at 0.3 to the side, while 0.99 above still gives 1.
TEST_F(FadeSystemTest, FadeFollowsTheCameraAroundTheSpine) {
    ASSERT_EQ(run("E.fade_on_add_extension(F, spined)"), "");
    // The spine stands 1 m above the root, at (10, 0, 1).
    Matrix4x4 &spine = unit(spined).scene_graph.world[1];
    spine.m[3][0] = 10.0f;
    spine.m[3][2] = 1.0f;
    const struct {
        float dx, dz, fade;
    } cases[] = {
        {0.4f, 0.0f, 1.0f}, {0.8f, 0.0f, 0.0f}, {0.3f, -1.2f, 0.0f}, {0.6f, 0.5f, 0.5f},
        {0.5f, 0.0f, 1.0f}, {0.7f, 0.0f, 0.0f}, {0.0f, 0.99f, 1.0f},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(update(10.0f + c.dx, 0.0f, 1.0f + c.dz), "");
        EXPECT_NEAR(system->entries[0].fade, c.fade, 1e-5f) << c.dx << " " << c.dz;
    }
    // A unit without "j_spine" fades by its root node.
    ASSERT_EQ(run("E.fade_on_add_extension(F, u)"), "");
    // Entries keep the order of registration, so `u` is entry 1 here.
    ASSERT_EQ(update(0.3f, 0.0f, 0.0f), "");
    EXPECT_EQ(system->entries[1].fade, 1.0f);
}

TEST_F(FadeSystemTest, FlagChangesOnlyAtZeroAndAlphaOnlyWithTheFade) {
    ASSERT_EQ(run("E.fade_on_add_extension(F, u)"), "");
    // A new entry starts at fade 0 and a camera 5 away keeps it there, so there is no change to
    // write.
    ASSERT_EQ(update(5.0f, 0.0f, 0.0f), "");
    EXPECT_TRUE(records().empty());
    ASSERT_EQ(update(0.4f, 0.0f, 0.0f), "");
    EXPECT_EQ(mesh->pass_flags & 1u, 1u);
    EXPECT_EQ(linked_mesh->pass_flags & 1u, 1u);
    using W = std::vector<std::pair<u32, float>>;
    EXPECT_EQ(alpha_writes(), (W{{1, 1.0f}, {2, 1.0f}}));
    ASSERT_EQ(update(0.3f, 0.0f, 0.0f), ""); // still 1: nothing is written
    EXPECT_TRUE(records().empty());
    ASSERT_EQ(update(0.6f, 0.0f, 0.0f), "");
    // Kept in a variable because the read empties the records, and both the count and the kinds
    // are checked.
    const std::vector<RecordingRenderWorld::Record> half = records();
    ASSERT_EQ(half.size(), 2u); // the two alpha writes, no flag change
    for (const auto &r : half)
        EXPECT_EQ(r.kind, u32(Material::SET_SCALAR));
    // Removal of a half-faded unit restores it and its linked unit.
    ASSERT_EQ(run("E.fade_on_remove_extension(F, u)"), "");
    EXPECT_EQ(mesh->pass_flags & 1u, 0u);
    EXPECT_EQ(linked_mesh->pass_flags & 1u, 0u);
    EXPECT_EQ(alpha_writes(), (W{{1, 0.0f}, {2, 0.0f}}));
    EXPECT_TRUE(system->entries.empty());
    ASSERT_EQ(run("E.fade_on_remove_extension(F, u)"), ""); // not registered: nothing
}

// The minimum is a floor under the camera's fade: at distance 50 that fade is 0, so 0.3 is used,
// and leaving 0 sets the pass flag as a near camera would. Setting a minimum for `spined`, which
// is not registered, is accepted silently.
TEST_F(FadeSystemTest, MinimumFadeDithersWithNoCameraNear) {
    ASSERT_EQ(
        run("E.fade_on_add_extension(F, u) E.fade_set_min_fade(F, u, 0.3) E.fade_set_min_fade(F, spined, 1)"),
        "");
    ASSERT_EQ(update(50.0f, 0.0f, 0.0f), "");
    EXPECT_EQ(system->entries[0].fade, 0.3f);
    EXPECT_EQ(mesh->pass_flags & 1u, 1u);
    EXPECT_EQ(alpha_writes(), (std::vector<std::pair<u32, float>>{{1, 0.3f}, {2, 0.3f}}));
}

TEST_F(FadeSystemTest, LinkedUnitsAndErrors) {
    ASSERT_EQ(run("E.fade_on_add_extension(F, u)"), "");
    // Not faded: nothing, whatever the third argument.
    EXPECT_EQ(run("E.fade_new_linked_units(F, u, 7)"), "");
    EXPECT_THAT(run("E.fade_new_linked_units(F, spined, {})"), HasSubstr("Unit not found in fadesystem"));
    // `u` must be faded from here on, because for an unfaded unit the third argument is not looked
    // at and the errors below would not appear.
    ASSERT_EQ(update(0.0f, 0.0f, 0.0f), "");
    records();
    EXPECT_THAT(run("E.fade_new_linked_units(F, u, 7)"), HasSubstr("Third variable must be a table"));
    ASSERT_EQ(run("E.fade_new_linked_units(F, u, {spined})"), "");
    EXPECT_TRUE(alpha_writes().empty()); // spined has no meshes
    // Clears the flag that the update had already set through the link, so that finding it set
    // again proves the call did it. Only material 2 is written, as the call touches the units in
    // the table and not `u`.
    linked_mesh->pass_flags = 0;
    ASSERT_EQ(run("E.fade_new_linked_units(F, u, {linked})"), "");
    EXPECT_EQ(linked_mesh->pass_flags & 1u, 1u);
    EXPECT_EQ(alpha_writes(), (std::vector<std::pair<u32, float>>{{2, 1.0f}}));
    for (const char *code : {"E.fade_new_linked_units(F, u, {dead})", "E.fade_on_add_extension(F, dead)"})
        EXPECT_THAT(run(code), HasSubstr("Accessing a deleted unit.")) << code;
    EXPECT_THAT(run("E.fade_on_add_extension(F, 1)"), HasSubstr("Unit"));
}

// The destroyed unit is registered first, so dropping it moves `u` to entry 0. The second update
// shows that the warning is not repeated once the entry is gone.
TEST_F(FadeSystemTest, ADestroyedUnitIsDroppedWithOneWarning) {
    ASSERT_EQ(run("E.fade_on_add_extension(F, spined) E.fade_on_add_extension(F, u)"), "");
    world->destroy_unit(&unit(spined));
    ASSERT_EQ(update(0.0f, 0.0f, 0.0f), "");
    ASSERT_EQ(update(5.0f, 0.0f, 0.0f), "");
    ASSERT_EQ(system->entries.size(), 1u);
    EXPECT_EQ(system->entries[0].unit, eye);
    const std::vector<std::string> warnings = lines("EngineExtension", true);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings.at(0), HasSubstr("warning: fade_update"));
}

} // namespace
} // namespace tarrowen::test
