/*
 * Runs the Mesh script functions from Lua chunks and checks their results, their error texts and
 * what they send to the renderer. The base fixture supplies the scripted objects, and attach puts
 * the mesh into a recording render world under an id. From then on, changes show up as records,
 * which the tests read back by byte offset. Calls made before attach are expected to leave no
 * record.
 */
#include "engine/renderer/render_globals.h"
#include "engine/renderer/shader_pass_flags.h"
#include "foundation/utility/temp_printf.h"
#include "render_object_script_test.h"
#include "support/script_handles.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// The render globals list the pass flags "shadow_caster" (bit 0) and "outline" (bit 1).
class MeshModuleTest : public RenderObjectScriptTest {
protected:
    // The flag list is global to the process, so it is saved here and put back by the destructor;
    // otherwise later tests would see these two flags. The order of the pushes decides the bits:
    // the first name is mask 0x1, the second 0x2.
    MeshModuleTest() {
        Array<IdString32> &flags = render_globals::shader_pass_flags().flags;
        saved_flags = std::vector<IdString32>(flags.begin(), flags.end());
        flags.clear();
        flags.push_back(IdString32("shadow_caster"));
        flags.push_back(IdString32("outline"));
    }
    ~MeshModuleTest() override {
        Array<IdString32> &flags = render_globals::shader_pass_flags().flags;
        flags.clear();
        for (IdString32 f : saved_flags)
            flags.push_back(f);
    }

    std::vector<IdString32> saved_flags;
    // Error texts name the mesh by the hash of its name, as eight hex digits.
    const std::string lid = temp_printf("#ID[%08x]", IdString32("lid").id());
};

TEST_F(MeshModuleTest, MaterialsByIndexAndByName) {
    // Lua counts materials from 1 and the engine from 0, so index 2 is reported as index 1 out of
    // bounds. Index 0 is stopped earlier, by the check on the smallest script index, and is
    // reported as given.
    struct Case {
        std::string code, result;
    } cases[] = {
        {"return Mesh.num_materials(mesh) .. ' ' .. Mesh.num_materials(bare_mesh)", "1 0"},
        {"return Mesh.material(mesh, 1) == wood", "true"},
        {"return Mesh.material(mesh, 'wood') == wood", "true"},
        {"return Mesh.has_material(mesh, 'wood')", "true"},
        {"return Mesh.has_material(mesh, 'metal')", "false"},
        {"return Mesh.has_material(bare_mesh, 'wood')", "false"},
        {"return Mesh.material(mesh, 2)", "error: Material index 1 out of bounds in Mesh " + lid},
        {"return Mesh.material(mesh, 0)", "error:  => index 0 is less than minimal index value 1"},
        {"return Mesh.material(mesh, 'metal')", "error: Material metal not found in Mesh " + lid},
        {"return Mesh.material(bare_mesh, 'wood')", "error: Material wood not found in Mesh " + lid},
        {"return Mesh.material(camera, 1)", "error: MeshObject expected"},
    };
    for (const Case &c : cases) {
        const std::string result = eval(c.code);
        // For an expected error, substr(7) drops "error: " and the rest may stand anywhere in the
        // text, while the prefix is checked on its own line. Other results must match exactly.
        if (c.result.rfind("error:", 0) == 0) {
            EXPECT_THAT(result, HasSubstr(c.result.substr(7))) << c.code;
            EXPECT_EQ(result.rfind("error:", 0), 0u) << c.code;
        } else {
            EXPECT_EQ(result, c.result) << c.code;
        }
    }
    // The index error's text starts with the empty first field.
    EXPECT_EQ(eval("return Mesh.material(mesh, 0)"), "error:  => index 0 is less than minimal index value 1");
}

TEST_F(MeshModuleTest, ShaderPassFlagsChangeOnlyInARenderWorld) {
    mesh->pass_flags = 0x1;
    // Outside a render world nothing changes, the mask included.
    ASSERT_EQ(run("Mesh.set_shader_pass_flag(mesh, 'outline', true)"), "");
    EXPECT_EQ(mesh->pass_flags, 0x1u);

    attach(mesh->reference, 31);
    // From 0x1, setting bit 1 gives 0x3 and clearing bit 0 gives 0x2. Repeating a call changes
    // nothing and sends nothing. That works as a check because records() hands out just what came
    // in since it was last called.
    struct Step {
        const char *code;
        u64 mask;
        bool record;
    } steps[] = {
        {"Mesh.set_shader_pass_flag(mesh, 'outline', true)", 0x3, true},
        {"Mesh.set_shader_pass_flag(mesh, 'outline', true)", 0x3, false},
        {"Mesh.set_shader_pass_flag(mesh, 'shadow_caster', false)", 0x2, true},
        {"Mesh.set_shader_pass_flag(mesh, 'shadow_caster', false)", 0x2, false},
    };
    for (const Step &s : steps) {
        ASSERT_EQ(run(s.code), "") << s.code;
        EXPECT_EQ(mesh->pass_flags, s.mask) << s.code;
        const std::vector<RecordingRenderWorld::Record> r = records();
        ASSERT_EQ(r.size(), s.record ? 1u : 0u) << s.code;
        if (s.record) {
            EXPECT_EQ(r[0].kind, u32(MeshObject::SET_PASS_FLAGS));
            // The record carries the id given to attach at byte 4 and the whole new mask, not the
            // single flag, at byte 8.
            EXPECT_EQ(r[0].at<u32>(4), 31u);
            EXPECT_EQ(r[0].at<u64>(8), s.mask);
        }
    }
    EXPECT_THAT(run("Mesh.set_shader_pass_flag(mesh, 'glow', true)"),
                HasSubstr("Shader pass flag \"glow\" not found in render globals."));
    EXPECT_THAT(run("Mesh.set_shader_pass_flag(mesh, 'outline', 1)"), HasSubstr("boolean expected"));
    EXPECT_THAT(run("Mesh.set_shader_pass_flag(mesh, {}, true)"), HasSubstr("string expected"));
    // The three refused calls must leave both the mask and the record stream as they were.
    EXPECT_EQ(mesh->pass_flags, 0x2u);
    EXPECT_TRUE(records().empty());
}

TEST_F(MeshModuleTest, ExplicitSortValueGoesOnlyToTheRenderSide) {
    ASSERT_EQ(run("Mesh.set_explicit_sort_value(mesh, 5)"), "");
    EXPECT_TRUE(records().empty());
    attach(mesh->reference, 31);
    ASSERT_EQ(run("Mesh.set_explicit_sort_value(mesh, 5) Mesh.set_explicit_sort_value(mesh, -1)"), "");
    const std::vector<RecordingRenderWorld::Record> r = records();
    // Two records, not three: the value set before attach is not sent later.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, u32(MeshObject::SET_SORT_VALUE));
    EXPECT_EQ(r[0].at<u64>(8), u64(5) << 11);
    // -1 is cut to 32 bits before it is widened and shifted, so bits 11 to 42 are set. Widening it
    // with its sign would set the bits above them too.
    EXPECT_EQ(r[1].at<u64>(8), u64(0xFFFFFFFF) << 11);
}

TEST_F(MeshModuleTest, BoxMovesTheCentreWithTheScaledAxesAndKeepsTheHalfExtents) {
    // Scaled by 2 along x, turned a quarter about z (x -> y), placed at (10, 0, 0).
    graph().world[0] = {{{0, 2, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}};
    mesh->bounding_volume[0] = 1; // x from 1 to 3: centre (2, 0, 0)
    mesh->bounding_volume[3] = 3;
    ASSERT_EQ(run("pose, half = Mesh.box(mesh)"), "");
    EXPECT_EQ(v3("Matrix4x4.translation(pose)"), "10 4 0");
    EXPECT_EQ(v3("Matrix4x4.x(pose)"), "0 2 0");
    EXPECT_EQ(v3("half"), "1 2 3");

    // Empty on one axis: the node's pose and no extent.
    mesh->bounding_volume[3] = 0.5f;
    ASSERT_EQ(run("pose, half = Mesh.box(mesh)"), "");
    EXPECT_EQ(v3("Matrix4x4.translation(pose)"), "10 0 0");
    EXPECT_EQ(v3("half"), "0 0 0");
}

TEST_F(MeshModuleTest, BoundingVolumeIsTheMeshsOwnBox) {
    lua_State *L = env->L;
    ASSERT_EQ(run_chunk(*env, "return Mesh.bounding_volume(mesh)", 1), "");
    // The script gets the address of the mesh's own array, not a copy, so it sees later changes to
    // the box.
    EXPECT_EQ(script_object_at(L, -1), static_cast<void *>(mesh->bounding_volume));
    lua_pop(L, 1);
}

} // namespace
} // namespace tarrowen::test
