// The objects a script makes and destroys through the extension modules (systems, caches, lists):
// each function reads its object by type and liveness, so that a unit, another kind of object or a
// destroyed one is a Lua error naming the type and the function, never a read through the value.
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

// Leaves two unit values in the script state, `box`, which is alive, and `gone`, whose unit is
// destroyed before a test starts, together with the module shorthands E, X, M and T that the code
// strings below depend on.
class ScriptObjectsTest : public ScriptWorldTest {
protected:
    ScriptObjectsTest() {
        add_unit("units/box");
        set_unit("box", spawn("units/box"));
        // The reference outlives the unit on purpose: the script gets a value that still has a
        // unit's type but names nothing living.
        const UnitReference gone = spawn("units/box");
        world->destroy_unit(&unit(gone));
        set_unit("gone", gone);
        EXPECT_EQ(run("E = tarrowen.EngineOptimized X = tarrowen.EngineOptimizedExtensions "
                      "M = tarrowen.EngineOptimizedManagers T = tarrowen.Terrain"),
                  "");
    }
};

TEST_F(ScriptObjectsTest, EachFunctionRefusesAnythingButALiveObjectOfItsType) {
    // `destroy` holds only the function's name, without a call, because it is both called to make
    // the dead object and compared with the entries of `functions`. Null `make` and `destroy` mark
    // a type of which no object is made here.
    const struct Kind {
        const char *type, *make, *destroy;
        std::vector<const char *> functions;
    } kinds[] = {
        {"EnvironmentPriorityList",
         "E.highest_prio_environment_init()",
         "E.highest_prio_environment_destroy",
         {"E.highest_prio_environment_reorder", "E.highest_prio_environment_at_position",
          "E.highest_prio_environment_destroy"}},
        {"LayoutNodeCache",
         "E.scenegraph_cached_init({})",
         "E.scenegraph_cached_deinit",
         {"E.scenegraph_cached_update_children", "E.scenegraph_cached_deinit"}},
        {"VolumeSystem",
         "X.volume_init_system(world, {})",
         "X.volume_destroy_system",
         {"X.volume_destroy_system", "X.volume_has_all_units_inside", "X.volume_has_any_units_inside",
          "X.volume_update", "X.volume_on_add_extension"}},
        {"BloodSystem",
         "X.blood_init_system(nil, world, 'a', 4)",
         "X.blood_destroy_system",
         {"X.blood_destroy_system", "X.blood_update", "X.blood_spawn_blood_ball"}},
        {"DecalManager",
         "M.decal_manager_init(nil, world)",
         "M.decal_manager_destroy",
         {"M.decal_manager_destroy", "M.decal_manager_update", "M.decal_manager_clear_all_of_type",
          "M.decal_manager_add_decal"}},
        // Without the render configuration's dither flag no fade system is made.
        {"FadeSystem",
         nullptr,
         nullptr,
         {"X.fade_destroy_system", "X.fade_update", "X.fade_on_add_extension"}},
    };
    for (const Kind &kind : kinds) {
        // A live object of another kind, made first: the destroyed one's address is not taken again.
        ASSERT_EQ(run("other = M.decal_manager_init(nil, world)"), "");
        // One chunk makes two objects and destroys only the second, so the refusal of `dead` is
        // seen while a live object of the same type exists.
        if (kind.make)
            ASSERT_EQ(run(std::string("live = ") + kind.make + " dead = " + kind.make + " " + kind.destroy +
                          "(dead)"),
                      "")
                << kind.type;
        // A null `got` marks the one value of the right type that is no longer alive; it gets the
        // released message instead of a type error. `gone` is expected to read as a plain Unit,
        // since the type is wrong whether or not the unit lives.
        const struct {
            const char *value, *got;
        } wrong[] = {
            {"box", "Unit"},   {"gone", "Unit"},   {"other", "DecalManager"},
            {"dead", nullptr}, {"world", "World"}, {"nil", "nil"},
        };
        // nil is left out only for the destroy functions of EnvironmentPriorityList and
        // LayoutNodeCache. VolumeSystem, BloodSystem and DecalManager are named as exceptions in
        // the condition, and FadeSystem has a null `destroy`, so for these nil must be a type
        // error.
        for (const char *function : kind.functions)
            for (const auto &value : wrong) {
                // Script globals survive from one round to the next, so here `dead` would still be
                // the DecalManager of the round before and not a FadeSystem.
                if (!kind.make && std::string(value.value) == "dead") continue;
                // For this type `other` is a live and valid object: no refusal would come, and the
                // destroy function would end it before the cleanup below does.
                if (std::string(kind.type) == "DecalManager" && std::string(value.value) == "other") continue;
                // Destroying nothing is allowed.
                if (kind.destroy && std::string(function) == kind.destroy &&
                    std::string(value.value) == "nil" && std::string(kind.type) != "VolumeSystem" &&
                    std::string(kind.type) != "BloodSystem" && std::string(kind.type) != "DecalManager")
                    continue;
                // Cuts the module letter and the dot, since the messages use the bare name:
                // "X.blood_update" becomes "blood_update".
                const std::string name = std::string(function).substr(2);
                SCOPED_TRACE(std::string(function) + "(" + value.value + ")");
                // The same three 1s follow the object whatever the function takes. The expected
                // text names argument #1, so the object has to be refused before they matter.
                EXPECT_THAT(run(std::string(function) + "(" + value.value + ", 1, 1, 1)"),
                            HasSubstr(value.got ? "bad argument #1 to '" + name + "' (" + kind.type +
                                                      " expected, got " + value.got + ")"
                                                : std::string("Accessing a released ") + kind.type + "."));
            }
        // `other` and `live` must still be destroyed without an error, which also shows that the
        // refused calls did not end them.
        ASSERT_EQ(run("M.decal_manager_destroy(other)"), "");
        if (kind.make) ASSERT_EQ(run(std::string(kind.destroy) + "(live)"), "") << kind.type;
    }
}

TEST_F(ScriptObjectsTest, TerrainsAndTheFadeSystemsFlag) {
    const struct {
        const char *code, *error;
    } cases[] = {
        {"T.material(box, 1)", "bad argument #1 to 'material' (TerrainObject expected, got"},
        {"T.num_materials(M.decal_manager_init(nil, world))",
         "bad argument #1 to 'num_materials' (TerrainObject"},
        {"X.fade_init_system()",
         "fade_init_system: the render configuration has no shader pass flag \"one_bit_alpha\""},
    };
    for (const auto &c : cases)
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
}

// A unit's camera, light and bounding volumes are known to scripts only while the unit lives: a
// value kept past it is released, one a script made the type error of the function, never a read.
TEST_F(ScriptObjectsTest, PartsOfADestroyedUnitAreReleasedAndMadeValuesAreTypeErrors) {
    UnitWriter w;
    w.cameras = {UnitCameraRecord{IdString32("eye").id(), 0}};
    w.lights = 1;
    w.lod_objects = 1;
    add_unit("units/lamp", {{"root"}}, w);
    const UnitReference lamp = spawn("units/lamp");
    set_unit("lamp", lamp);
    // A second unit of the same resource stays alive, so that calls needing a valid unit or LOD
    // object have one and only the argument under test is bad.
    set_unit("kept", spawn("units/lamp"));
    // Takes the parts while `lamp` lives and uses each of them once without an error, so the
    // failures further down can only come from the unit's end. `lod` belongs to `kept`, `bv` to
    // `lamp`.
    ASSERT_EQ(
        run("U = tarrowen.Unit L = tarrowen.LODObject C = tarrowen.Camera Li = tarrowen.Light "
            "cam = U.camera(lamp, 1) light = U.light(lamp, 1) bv = L.bounding_volume(U.lod_object(lamp, 1)) "
            "lod = U.lod_object(kept, 1) C.near_range(cam) Li.intensity(light) "
            "L.set_bounding_volume(lod, bv)"),
        "");
    world->destroy_unit(&unit(lamp));
    const struct {
        const char *code, *error;
    } cases[] = {
        {"C.near_range(cam)", "Accessing a released Camera."},
        {"Li.intensity(light)", "Accessing a released Light."},
        {"U.set_light_material(kept, light, 'none')", "Accessing a released Light."},
        {"L.set_bounding_volume(lod, bv)", "Accessing a released BoundingVolume."},
        {"L.set_bounding_volume(lod, tarrowen.Vector3(1, 2, 3))",
         "bad argument #2 to 'set_bounding_volume' (BoundingVolume expected, got Vector3)"},
        {"L.set_bounding_volume(lod, U.camera(kept, 1))",
         "bad argument #2 to 'set_bounding_volume' (BoundingVolume expected, got Camera)"},
        {"C.near_range(U.light(kept, 1))", "bad argument #1 to 'near_range' (Camera expected, got Light)"},
    };
    for (const auto &c : cases)
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
}

} // namespace
} // namespace tarrowen::test
