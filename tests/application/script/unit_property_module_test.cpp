/*
 * Runs short Lua snippets against a spawned unit and checks that property key paths and Flow
 * variables reach its lights, camera and Flow image. The fixture builds the unit resource in
 * memory, spawns it as the global `u`, then spawns and destroys a second copy for `dead`. Most
 * snippets write a value and read it back through the script API; some tests also look at the
 * engine's state through `light` and `projection`, which catches a setter and getter that agree
 * with each other but not with the engine. Rows of a case table share one unit and run in order.
 */
#include "application/script/script_interface.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "game_data/flow_writer.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

// A unit `u` with an omni light "lamp", a spot light "beam", a directional light "sun", a camera
// "eye" and the Flow variables "armed" (bool), "count" (integer), "pos" (Vector3) and "speed"
// (float); `dead` is a destroyed one.
class UnitPropertyModuleTest : public ScriptWorldTest {
protected:
    UnitPropertyModuleTest() {
        UnitWriter writer;
        // `lamp` sets no type below and so relies on the record's default being an omni light.
        LightRecord lamp, beam, sun;
        lamp.name = IdString32("lamp").id();
        beam.name = IdString32("beam").id();
        beam.type = LightState::SPOT;
        sun.name = IdString32("sun").id();
        sun.type = LightState::DIRECTIONAL;
        writer.light_records = {lamp, beam, sun};
        UnitCameraRecord eye;
        eye.name = IdString32("eye").id();
        writer.cameras = {eye};

        using namespace script_interface;
        FlowWriter flow;
        // An entry is the hashed name, the byte offset in the Flow image and the type. `pos` takes
        // three floats, bytes 40 to 51, so `speed` starts at 52.
        std::vector<FlowWriter::Variable> vars = {{IdString32("armed").id(), 32, SCRIPT_TYPE_BOOL},
                                                  {IdString32("count").id(), 36, SCRIPT_TYPE_INTEGER},
                                                  {IdString32("pos").id(), 40, SCRIPT_TYPE_VECTOR3},
                                                  {IdString32("speed").id(), 52, SCRIPT_TYPE_FLOAT}};
        // Sorted by hashed id, not by text. The offset travels with its entry, so sorting leaves
        // the layout of the image alone.
        std::sort(vars.begin(), vars.end(), [](auto &a, auto &b) { return a.name < b.name; });
        flow.variables = vars;
        const float speed = 2.5f;
        // The starting value of `speed`, at the offset declared for it; it has to be in place
        // before the image is handed to the writer.
        memcpy(flow.image.data() + 52, &speed, 4);
        writer.flow_data = flow.build();
        writer.flow_instance_data = flow.image;
        add_unit("units/lit", {{"root"}}, writer);
        lit = spawn("units/lit");
        set_unit("u", lit);
        // Same resource as `u`, so being destroyed is what sets `dead` apart in the error checks.
        const UnitReference gone = spawn("units/lit");
        world->destroy_unit(&unit(gone));
        set_unit("dead", gone);
        // `run` gives back the error text, so an empty string means success. EXPECT is used
        // because gtest's ASSERT macros cannot stand in a constructor.
        EXPECT_EQ(run("Unit = tarrowen.Unit Vector3 = tarrowen.Vector3"), "");
    }

    // Indices follow `light_records`: 0 is "lamp", 1 is "beam", 2 is "sun".
    Light &light(u32 i) { return *unit(lit).lights[i]; }
    CameraProjection &projection() { return unit(lit).cameras[0]->projection; }

    UnitReference lit;
};

TEST_F(UnitPropertyModuleTest, LightPropertiesFollowTheLightType) {
    struct Case {
        const char *code;
        const char *result; // get_property's answer afterwards, as text
    } cases[] = {
        {"Unit.set_property(u, 'lights', 'lamp', 'color', 'y', 0.25) "
         "return Unit.get_property(u, 'lights', 'lamp', 'color', 'y')",
         "0.25"},
        {"Unit.set_property(u, 'lights', 'lamp', 'color', 'w', 9) "
         "return Unit.get_property(u, 'lights', 'lamp', 'color', 'w')",
         "nil"},
        {"Unit.set_property(u, 'lights', 'lamp', 'enabled', 0.4) "
         "return Unit.get_property(u, 'lights', 'lamp', 'enabled')",
         "0"},
        {"Unit.set_property(u, 'lights', 'lamp', 'intensity', 3) "
         "return Unit.get_property(u, 'lights', 'lamp', 'intensity')",
         "3"},
        // Falloffs only on omni and spot lights, spot angles only on spot lights.
        {"Unit.set_property(u, 'lights', 'sun', 'falloff_end', 7) "
         "return Unit.get_property(u, 'lights', 'sun', 'falloff_end')",
         "5"},
        {"Unit.set_property(u, 'lights', 'beam', 'falloff_end', 7) "
         "return Unit.get_property(u, 'lights', 'beam', 'falloff_end')",
         "7"},
        {"Unit.set_property(u, 'lights', 'lamp', 'spot_angle_start', 0.25) "
         "return Unit.get_property(u, 'lights', 'lamp', 'spot_angle_start')",
         "0"},
        {"Unit.set_property(u, 'lights', 'beam', 'spot_angle_end', 0.5) "
         "return Unit.get_property(u, 'lights', 'beam', 'spot_angle_end')",
         "0.5"},
        {"return Unit.get_property(u, 'lights', 'nobody', 'intensity')", "nil"},
        {"return Unit.get_property(u, 'meshes', 'lid', 'materials', 'wood', 'k')", "nil"},
        {"Unit.set_property(u, 'trees', 'oak', 'height', 1) return Unit.get_property(u, 'trees', 'oak', "
         "'height')",
         "nil"},
    };
    // A write that does not apply is ignored without an error: the sun's `falloff_end` stays 5 and
    // can still be read. A path that leads nowhere reads as nil.
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;
    // The engine stores the opposite of `enabled`: writing 0.4 counted as off and set this flag.
    EXPECT_TRUE(light(0).state.flags & LightState::DISABLED);
    EXPECT_EQ(light(2).state.falloff_end, 5.0f);
}

TEST_F(UnitPropertyModuleTest, CameraPropertiesReturnToFovModeAndNeverTakeZero) {
    // Starts in another mode, so that the check after the write proves that setting the field of
    // view switched it back.
    projection().frustum_mode = CameraProjection::NEAR_BOUNDS;
    EXPECT_EQ(eval("Unit.set_property(u, 'cameras', 'eye', 'vertical_fov', 0.5) "
                   "return Unit.get_property(u, 'cameras', 'eye', 'vertical_fov')"),
              "0.5");
    EXPECT_EQ(projection().frustum_mode, u32(CameraProjection::FROM_FOV));
    ASSERT_EQ(run("Unit.set_property(u, 'cameras', 'eye', 'near_range', 0)"), "");
    // Zero is replaced by this small positive range, while the 500 written to `far_range` below
    // arrives unchanged.
    EXPECT_EQ(projection().near_range, 0.000001f);
    ASSERT_EQ(run("Unit.set_property(u, 'cameras', 'eye', 'far_range', 500)"), "");
    EXPECT_EQ(projection().far_range, 500.0f);
    EXPECT_EQ(eval("return Unit.get_property(u, 'cameras', 'eye', 'aspect')"), "nil");
}

// The first path has exactly eight keys, and those after `intensity` are ignored, so it answers
// the light's intensity of 1. One more key raises an error. `set_property` with neither key nor
// value ends in the same message.
TEST_F(UnitPropertyModuleTest, KeyPathsHoldEightKeysAndNeedALiveUnit) {
    EXPECT_EQ(eval("return Unit.get_property(u, 'lights', 'lamp', 'intensity', 'a', 'b', 'c', 'd', 'e')"),
              "1");
    EXPECT_THAT(run("Unit.get_property(u, 'lights', 'lamp', 'intensity', 'a', 'b', 'c', 'd', 'e', 'f')"),
                HasSubstr("Too many property keys"));
    EXPECT_THAT(run("Unit.set_property(u)"), HasSubstr("Too many property keys"));
    EXPECT_THAT(run("Unit.get_property(dead, 'lights')"), HasSubstr("Accessing a deleted unit."));
    EXPECT_THAT(run("Unit.flow_variable(dead, 'speed')"), HasSubstr("Accessing a deleted unit."));
}

// The first row must stay first, as it reads the value the fixture put in the image. An unknown
// variable returns no value at all, not nil, hence `select('#')` giving 0. For `pos`, 1 + 2 * 10 +
// 3 * 100 = 321 gives each axis its own digit, so swapped components would show.
TEST_F(UnitPropertyModuleTest, FlowVariablesRoundTripByName) {
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"return Unit.flow_variable(u, 'speed')", "2.5"},
        {"return select('#', Unit.flow_variable(u, 'missing'))", "0"},
        {"Unit.set_flow_variable(u, 'speed', -1.5) return Unit.flow_variable(u, 'speed')", "-1.5"},
        {"Unit.set_flow_variable(u, 'count', 42) return Unit.flow_variable(u, 'count')", "42"},
        {"Unit.set_flow_variable(u, 'armed', true) return Unit.flow_variable(u, 'armed')", "true"},
        {"Unit.set_flow_variable(u, 'pos', Vector3(1, 2, 3)) local p = Unit.flow_variable(u, 'pos') "
         "return p.x + p.y * 10 + p.z * 100",
         "321"},
        {"Unit.set_flow_variable(u, 'missing', 1) return 'ok'", "ok"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;
}

} // namespace
} // namespace tarrowen::test
