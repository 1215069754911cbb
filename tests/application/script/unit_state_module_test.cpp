/*
 * Checks the script API for a unit's references, ids, moving state, script data, render objects
 * and material variation, from Lua where possible and through `plugin_api::unit` directly
 * elsewhere. The fixture spawns one crate with a chosen id, and the tests work on it through the
 * global `u` or the reference `crate`. Three outcomes are kept apart: a quiet nil or false, a Lua
 * error whose text `run` or `eval` returns, and a fatal engine report caught by `expect_fatal` or
 * `fatal`. Moving a case from one of these groups to another changes what scripts can recover
 * from.
 */
#include "application/plugin/c_api/c_api_unit.h"
#include "foundation/utility/murmur_hash.h"
#include "support/material_resource.h"
#include "support/script_world.h"

#include <random>

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

// A unit "units/crate" spawned with the id (7 << 32) | 0x80000005 as the global `u`.
class UnitStateModuleTest : public ScriptWorldTest {
protected:
    UnitStateModuleTest() {
        add_unit("units/crate");
        // Calls `spawn_unit` directly to choose the id; units from the `spawn` helper have none,
        // as the ids test shows. The low half has its top bit set on purpose, to reach the 31 bit
        // warning.
        crate = world
                    ->spawn_unit(0x780000005ull, IdString64("units/crate"), IdString64(), identity(), 0,
                                 nullptr, true, 0)
                    ->reference;
        set_unit("u", crate);
        EXPECT_EQ(run("Unit = tarrowen.Unit"), "");
    }

    UnitReference crate;
};

TEST_F(UnitStateModuleTest, ANewAssignedReferenceReplacesTheOldOne) {
    // The order matters: `new` must become the unit's own reference before `u` is removed, since
    // removing the unit's own reference is fatal.
    EXPECT_EQ(run("new = Unit.create_new_reference(u) Unit.assign_reference(new) Unit.remove_reference(u)"),
              "");
    EXPECT_EQ(eval("return tostring(Unit.is_valid(u)) .. tostring(Unit.is_valid(new))"), "falsetrue");
    lua_getglobal(env->L, "new");
    // The handle is the pointer value itself, not an object owned by Lua, so it can be popped once
    // it has been converted.
    const UnitReference fresh = LuaUnitHandle{uintptr_t(lua_touserdata(env->L, -1))}.reference();
    lua_pop(env->L, 1);
    Unit *unit = unit_reference::dereference(fresh);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->reference, fresh);
    // A reference already let go is a script's error, not the engine's end.
    EXPECT_THAT(run("Unit.remove_reference(u)"), HasSubstr("Accessing a deleted unit."));
    // The unit's own reference goes only with the unit.
    expect_fatal(
        "Unit.remove_reference(new)",
        "tarrowen::plugin_api::unit::remove_reference failed, the unit's own reference goes only with the "
        "unit.",
        "unit_ref != unit->reference()");

    // An extra reference resolves until the unit goes.
    EXPECT_EQ(run("extra = Unit.create_new_reference(new)"), "");
    EXPECT_EQ(eval("return Unit.is_valid(extra)"), "true");
    // Ends the unit's own reference and the extra one together, though the script removed neither.
    world->destroy_unit(unit);
    EXPECT_EQ(eval("return tostring(Unit.is_valid(extra)) .. tostring(Unit.is_valid(new))"), "falsefalse");
}

// For the id 0x780000005, `id` gives the low half without its top bit, 5, and `id32` gives the
// high half, 7. `name_hash` returns the 64-bit hash as a string of 8 raw bytes, which `is_a` takes
// in place of a name.
TEST_F(UnitStateModuleTest, IdsNamesAndTypes) {
    const std::string crate_name = IdString64("units/crate").to_string();
    struct Case {
        std::string code, result;
    } cases[] = {
        {"return Unit.id(u)", "5"},
        {"return Unit.id32(u)", "7"},
        {"return Unit.id_string(u)", "#ID[0000000780000005]"},
        {"return Unit.level_id_string(u)", "#ID[0000000000000000]"},
        {"return Unit.debug_name(u)", crate_name},
        {"return Unit.is_a(u, 'units/crate')", "true"},
        {"return Unit.is_a(u, 'units/other')", "false"},
        {"return Unit.is_a(u, Unit.name_hash(u))", "true"},
        {"return #Unit.name_hash(u)", "8"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;

    // Logged by the `Unit.id(u)` row above: the low half 0x80000005 does not fit in 31 bits.
    EXPECT_THAT(lines("Lua"), testing::Contains("Broken 31 bit value. Use id32() or id_string() instead."));
    const UnitReference plain = spawn("units/crate");
    set_unit("plain", plain);
    // Without an id, `id` and `id32` are nil, while `id_string` still answers, with all zeros.
    EXPECT_EQ(eval("return tostring(Unit.id(plain)) .. tostring(Unit.id32(plain)) .. Unit.id_string(plain)"),
              "nilnil#ID[0000000000000000]");
}

// For input of a fixed 8 bytes and a fixed seed, this hash maps values one to one, so `name_hash`
// can recover the value whose hash is the stored name. The length 8 and seed 0 used here must
// match what it inverts.
TEST_F(UnitStateModuleTest, NameHashInvertsTheNameHash) {
    UnitResource &resource = const_cast<UnitResource &>(*unit(crate).resource);
    // The name is swapped inside the resource the live unit points to, so the real one is kept and
    // put back before the fixture is torn down.
    const IdString64 kept = resource.name;
    // The fixed seed gives the same hundred values on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 100; ++i) {
        const u64 value = random();
        resource.name = IdString64(murmur_hash_64(&value, 8, 0));
        EXPECT_EQ(plugin_api::unit::name_hash(crate), value);
    }
    resource.name = kept;
}

// Without a count the unit moves for one frame. The world is not updated in between, so both sums
// start from the same frame counter.
TEST_F(UnitStateModuleTest, SetMovingKeepsTheUnitMovingForItsFrames) {
    EXPECT_EQ(run("Unit.set_moving(u)"), "");
    EXPECT_EQ(unit(crate).moving_until_frame, world->frame_counter() + 1);
    EXPECT_EQ(run("Unit.set_moving(u, 4)"), "");
    EXPECT_EQ(unit(crate).moving_until_frame, world->frame_counter() + 4);
    EXPECT_THAT(run("Unit.set_moving(u, 'x')"), HasSubstr("number expected"));
}

// Rows build on each other: the first creates the table `a` that the next two read, and setting
// `a` to nil later drops it with its contents. `data_table_size` is not an entry count, as a table
// with one entry answers 4. 16777217 is 2^24 + 1, which single precision cannot hold, so it comes
// back as 16777216.
TEST_F(UnitStateModuleTest, ScriptDataByKeyPaths) {
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"Unit.set_data(u, 'a', 'b', 5) return Unit.get_data(u, 'a', 'b')", "5"},
        {"return Unit.get_data(u, 'a')",
         "Cannot access a whole table with get_data(), access the individual fields instead."},
        {"return tostring(Unit.has_data(u, 'a')) .. tostring(Unit.get_data(u, 'a', 'c'))", "truenil"},
        {"return Unit.data_table_size(u, 'missing', 'x')", "nil"},
        {"return tostring(Unit.data_table_size(u, 'missing'))", "nil"},
        {"Unit.set_data(u, 't', 'x', 1) return Unit.data_table_size(u, 't') .. "
         "tostring(Unit.data_table_size(u, 't', 'y'))",
         "4nil"},
        {"Unit.set_data(u, 'v', 1) return Unit.data_table_size(u, 'v')",
         "Stack in DynamicData points to not a table."},
        {"Unit.set_data(u, 'a', nil) return Unit.has_data(u, 'a')", "false"},
        {"Unit.set_data(u, 16777217, 16777217) return Unit.get_data(u, 16777217)", "16777216"},
        {"Unit.set_data(u, {}, 1)", "Data index not string or int"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
}

// Script indices start at 1, so 0 is a Lua error. Past that check, a bad index is fatal.
TEST_F(UnitStateModuleTest, RenderObjectsByNameAndIndex) {
    UnitWriter writer;
    writer.lights = 2; // named by their index ids 0 and 1
    add_unit("units/lamp", {{"root"}}, writer);
    set_unit("lamp", spawn("units/lamp"));
    const std::string lamp = IdString64("units/lamp").to_string();
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"return Unit.num_cameras(lamp) .. Unit.num_lights(lamp) .. Unit.num_meshes(lamp) .. "
         "Unit.num_terrains(lamp) .. Unit.num_lod_objects(lamp)",
         "02000"},
        {"return tostring(Unit.has_camera(lamp, 'eye')) .. tostring(Unit.has_mesh(lamp, 'body'))",
         "falsefalse"},
        {"return Unit.light(lamp, 2) ~= Unit.light(lamp, 1)", "true"},
        {"return Unit.light(lamp, 0)", "index 0 is less than minimal index value 1"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(eval(c.code), HasSubstr(c.result)) << c.code;
    // A name that is not found becomes index -1, which then fails the bounds check.
    expect_fatal("Unit.camera(lamp, 'eye')", "Camera index -1 out of bounds in Unit `" + lamp + "`",
                 "index < unit->num_cameras()");
    // A digit string is a name, not an index.
    expect_fatal("Unit.light(lamp, '1')", "Light index -1 out of bounds in Unit `" + lamp + "`",
                 "index < unit->num_lights()");
    // The report shows the index after conversion: script index 1 is engine index 0.
    expect_fatal("Unit.mesh(lamp, 1)",
                 "UnitApi mesh failed, index 0 is out of bounds in unit `" + lamp + "`, num_meshes is 0",
                 "index < unit->num_meshes()");
    expect_fatal("Unit.mesh(lamp, 'body')",
                 "UnitApi mesh failed, index -1 is out of bounds in unit `" + lamp + "`, num_meshes is 0",
                 "index < unit->num_meshes()");
}

TEST_F(UnitStateModuleTest, MeshIndicesAndGroupsAreCheckedAndAnEmptyBoxIsTheRootPose) {
    namespace api = plugin_api::unit;
    const std::string crate_name = IdString64("units/crate").to_string();
    // The C++ functions take indices from 0, and the crate has no meshes, so even 0 is out of
    // range.
    const CrashCapture::Report ssm = fatal([&] { api::set_mesh_ssm_visibility(crate, 0, false); });
    EXPECT_EQ(ssm.message, "Mesh index 0 out of bounds in Unit `" + crate_name + "`");
    EXPECT_THAT(ssm.details, HasSubstr("Assertion failed `mesh < unit->num_meshes()`"));
    const u8 shadow = 2;
    const CrashCapture::Report mesh = fatal([&] { api::set_mesh_visibility(crate, 0, false, &shadow); });
    EXPECT_EQ(mesh.message, ssm.message);
    // Asking about an unknown group is harmless, but setting its visibility is fatal, so callers
    // unsure of a name must ask first.
    EXPECT_FALSE(api::has_visibility_group(crate, IdString32("lid")));
    const CrashCapture::Report group = fatal([&] { api::set_visibility(crate, IdString32("lid"), false); });
    EXPECT_EQ(group.message, "Could not find visibility group: `" +
                                 std::string(IdString32("lid").to_string()) + "` in unit: `" + crate_name +
                                 "`");

    // Moves the root directly in its world pose; row 3 holds the translation.
    unit(crate).scene_graph.world[0].m[3][1] = 4.0f;
    Matrix4x4 pose;
    // Starts at 9 so that the zeros below prove `box` wrote the extents.
    Vector3 half = {9, 9, 9};
    api::box(crate, pose, half);
    EXPECT_EQ(pose.m[3][1], 4.0f);
    EXPECT_EQ(half.x + half.y + half.z, 0.0f);
}

// Both resources are registered under the type "material", so the check has to tell them apart by
// the object itself.
TEST_F(UnitStateModuleTest, AVariationMustBeAMaterialSet) {
    SingleMaterialResource single(nullptr);
    MaterialSetResource set(nullptr);
    add_resource("material", "single", &single);
    add_resource("material", "set", &set);
    // `set` is built on null and the unit's `material_set` is null afterwards; the point here is
    // that a material set raises no fatal report.
    plugin_api::unit::set_material_variation(crate, IdString64("set"));
    EXPECT_EQ(unit(crate).material_set, nullptr);
    const CrashCapture::Report report =
        fatal([&] { plugin_api::unit::set_material_variation(crate, IdString64("single")); });
    EXPECT_EQ(report.message,
              "set_material_variation() can only be used with material sets. The provided material "
              "was not a material set.");
}

} // namespace
} // namespace tarrowen::test
