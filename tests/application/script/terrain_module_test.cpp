/*
 * Tests the script functions that set a terrain's shader pass flags and look up its materials. The
 * fixture builds a terrain with one patch and one material, and replaces the global list of pass
 * flags with two known names. Flag changes are observed in two ways: in the object's own bits and
 * in the records written to the render world's update stream. Global state touched by the setup is
 * put back or cleared in the destructor.
 */
#include "application/rendering/render_world_proxy.h"
#include "application/terrain/terrain_object.h"
#include "application/unit/unit_resource.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/shader_pass_flags.h"
#include "engine/scene/material.h"
#include "support/material_resource.h"
#include "support/recording_render_world.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

// The `Terrain` module on a terrain "hills" of one material, "ground", pushed as `terrain`; its
// records go to a recording render world once it is registered.
namespace tarrowen::test {
namespace {

using testing::HasSubstr;

class TerrainModuleTest : public ScriptWorldTest {
protected:
    TerrainModuleTest()
        : render(allocator), proxy(allocator, nullptr, false), unit(allocator), description(allocator),
          source(allocator, nullptr), single(&source) {
        // Gives each render class its own id, which the material lookup and the proxy then share.
        for (u32 c = 0; c < RENDER_CLASS_COUNT; ++c)
            render_object_classes::ids[c] = c;
        Material::class_id = render_object_classes::ids[RENDER_CLASS_MATERIAL];
        proxy.rendering_enabled = 1;
        // Points the proxy at the recording buffer, where the tests read its records.
        proxy.current = &render.buffer;
        description.name = 0x1234abcd;
        description.material_slot = IdString32("ground").id();
        description.patch_nodes.push_back({-1, 1, {TerrainPatchNode::LEAF, 0, 0, 0}});
        description.layer_count = 1;
        object = std::make_unique<TerrainObject>(allocator, description, unit, &single, nullptr);
        ShaderPassFlags &flags = render_globals::shader_pass_flags();
        // The flag list is shared by the whole process, so it is copied for the destructor to
        // restore.
        saved_flags = std::vector<IdString32>(flags.flags.begin(), flags.flags.end());
        flags.flags.clear();
        // A flag's place in this list is its bit: shadow_caster is bit 0 and outline bit 1, so
        // outline alone gives the value 2.
        for (const char *name : {"shadow_caster", "outline"})
            flags.flags.push_back(IdString32(name));
        push_script_object(env->L, object.get(), "TerrainObject");
        lua_setglobal(env->L, "terrain");
        EXPECT_EQ(run("Terrain = tarrowen.Terrain"), "");
    }
    // Unregistering needs the object and the proxy alive, so it comes before the reset.
    ~TerrainModuleTest() override {
        if (object->reference.registered()) proxy.unregister_terrain(*object);
        object.reset();
        // No renderer consumes the recorded stream, so the render objects named in its create
        // records are deleted here. The pointer lies 16 bytes into the record.
        for (const auto &r : RecordingRenderWorld::records_of(render.buffer.create_stream))
            if (r.kind == RenderWorldProxy::CREATE)
                make_delete(allocator, reinterpret_cast<RenderObject *>(r.at<u64>(16)));
        ShaderPassFlags &flags = render_globals::shader_pass_flags();
        flags.flags.clear();
        for (IdString32 f : saved_flags)
            flags.flags.push_back(f);
        Material::class_id = 0;
    }
    // Counts the pass flag records and empties the stream, so the next call sees just what was
    // written in between.
    size_t pass_flag_records() {
        size_t n = 0;
        for (const auto &r : RecordingRenderWorld::records_of(render.buffer.update_stream(0)))
            n += r.kind == TerrainObject::SET_PASS_FLAGS;
        render.buffer.update_stream(0).size = 0;
        return n;
    }

    RecordingRenderWorld render;
    RenderWorldProxy proxy;
    UnitResource unit;
    UnitTerrainDesc description;
    Material source;
    SingleMaterialResource single;
    std::unique_ptr<TerrainObject> object;
    std::vector<IdString32> saved_flags;
};

// The steps build on each other: the flag is ignored before registration, then set, set again and
// cleared.
TEST_F(TerrainModuleTest, PassFlagsChangeOnlyInARenderWorldAndOnlyWhenTheyDiffer) {
    ASSERT_EQ(run("Terrain.set_shader_pass_flag(terrain, 'outline', true)"), "");
    EXPECT_EQ(object->pass_flags, 0u) << "not in a render world";
    proxy.register_terrain(*object);
    // Drops what registration wrote, so the counts below start at zero.
    pass_flag_records();
    ASSERT_EQ(run("Terrain.set_shader_pass_flag(terrain, 'outline', true)"), "");
    EXPECT_EQ(object->pass_flags, 2u);
    EXPECT_EQ(pass_flag_records(), 1u);
    ASSERT_EQ(run("Terrain.set_shader_pass_flag(terrain, 'outline', true)"), "");
    EXPECT_EQ(pass_flag_records(), 0u) << "the bit was set";
    ASSERT_EQ(run("Terrain.set_shader_pass_flag(terrain, 'outline', false)"), "");
    EXPECT_EQ(object->pass_flags, 0u);
    EXPECT_EQ(pass_flag_records(), 1u);
    EXPECT_THAT(run("Terrain.set_shader_pass_flag(terrain, 'glow', true)"),
                HasSubstr("Shader pass flag \"glow\" not found in render globals."));
}

TEST_F(TerrainModuleTest, MaterialsByIndexFromOneOrByName) {
    // Pushes the terrain's own material, so == in the script tests for the same object and not for
    // an equal one.
    push_script_object(env->L, object->materials[0].material, "Material");
    lua_setglobal(env->L, "ground");
    EXPECT_EQ(eval("return Terrain.num_materials(terrain)"), "1");
    EXPECT_EQ(eval("return tostring(Terrain.material(terrain, 1) == ground and "
                   "Terrain.material(terrain, 'ground') == ground)"),
              "true");
    // Scripts count materials from 1, but the out of bounds message gives the index from 0, so
    // asking for 2 reports index 1. The terrain appears there by the name hash from the fixture.
    struct Case {
        const char *code, *error;
    } cases[] = {
        {"Terrain.material(terrain, 0)", " => index 0 is less than minimal index value 1"},
        {"Terrain.material(terrain, 2)", "Material index 1 out of bounds in Terrain #ID[1234abcd]"},
        {"Terrain.material(terrain, 'rock')", "Material rock not found in Terrain #ID[1234abcd]"},
        {"Terrain.num_materials({})", "TerrainObject"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
}

} // namespace
} // namespace tarrowen::test
