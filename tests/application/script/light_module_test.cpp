/*
 * Runs the `tarrowen.Light` script functions on one C++ Light and checks both its state block and
 * the records it sends to a recording render world. A setter that applies changes the block and
 * then sends all of it as one record; one that does not apply leaves both untouched. Reading the
 * records also empties them, so tests call records() to discard earlier ones before the call they
 * measure. Flicker configurations live in a table shared by the whole process, apart from any
 * light.
 */
#include "engine/scene/light.h"
#include "engine/scene/light_flicker.h"
#include "render_object_script_test.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// A light hanging on the unit's root node, as the global `light`, attached to the recording world
// as object 31.
class LightModuleTest : public RenderObjectScriptTest {
protected:
    // The flicker table outlives a test, so it is emptied here and again in the destructor. The
    // light is attached before its handle reaches Lua, so the setters called from script have an
    // object to report to.
    LightModuleTest() {
        light_flicker::reset();
        light = make_new<Light>(allocator, &graph(), 0, LightState{}, 0);
        attach(light->reference, 31);
        push_script_object(env->L, light, "Light");
        lua_setglobal(env->L, "light");
        EXPECT_EQ(run("Light = tarrowen.Light"), "");
    }
    // The script handle is dropped before the light is freed, and both happen while the Lua state
    // of the base class still exists.
    ~LightModuleTest() override {
        forget_script_object(env->L, light);
        make_delete(allocator, light);
        light_flicker::reset();
    }

    // The one record a call wrote: the light's whole block.
    void expect_block_mirrored(const std::string &code) {
        // Must directly follow the call it checks, because any further record breaks the count of
        // one. The object id sits at byte 4 and the LightState starts at byte 8; it is compared
        // byte for byte with the light's current state.
        const std::vector<RecordingRenderWorld::Record> r = records();
        ASSERT_EQ(r.size(), 1u) << code;
        EXPECT_EQ(r[0].kind, u32(Light::SET_STATE)) << code;
        EXPECT_EQ(r[0].at<u32>(4), 31u) << code;
        ASSERT_EQ(r[0].payload.size(), 8 + sizeof(LightState)) << code;
        EXPECT_EQ(memcmp(r[0].payload.data() + 8, &light->state, sizeof(LightState)), 0) << code;
    }

    Light *light;
};

// Runs all 12 setters against all 4 types, each time from a zeroed state. The index into `types`
// and `applies` is also the number stored in state.type.
TEST_F(LightModuleTest, SettersApplyOnlyToTheTypesThatHaveTheField) {
    // Which types each setter changes: omni, spot, box, directional.
    struct Case {
        // Each value has to differ from the zeroed state, or a working setter would look like one
        // that did nothing. That is why the last row disables the light: zero flags mean enabled.
        const char *call;
        bool applies[4];
    } cases[] = {
        {"Light.set_color(light, Vector3(0.5, 0.25, 2))", {true, true, true, true}},
        {"Light.set_intensity(light, 3)", {true, true, true, true}},
        {"Light.set_volumetric_intensity(light, 4)", {true, true, true, true}},
        {"Light.set_falloff_start(light, 1)", {true, true, false, false}},
        {"Light.set_falloff_end(light, 9)", {true, true, false, false}},
        {"Light.set_spot_angle_start(light, 0.2)", {false, true, false, false}},
        {"Light.set_spot_angle_end(light, 0.7)", {false, true, false, false}},
        {"Light.set_box_min(light, Vector3(-1, -2, -3))", {false, false, true, false}},
        {"Light.set_box_max(light, Vector3(4, 5, 6))", {false, false, true, false}},
        {"Light.set_casts_shadows(light, true)", {true, true, true, true}},
        {"Light.set_baked(light, true)", {true, true, true, true}},
        {"Light.set_enabled(light, false)", {true, true, true, true}},
    };
    const char *types[] = {"omni", "spot", "box", "directional"};
    for (u32 t = 0; t < 4; ++t) {
        for (const Case &c : cases) {
            light->state = {};
            light->state.type = t;
            // Throws away whatever was recorded before, so that only this setter's record is
            // counted.
            records();
            const LightState before = light->state;
            ASSERT_EQ(run(c.call), "") << types[t] << ": " << c.call;
            if (c.applies[t]) {
                expect_block_mirrored(std::string(types[t]) + ": " + c.call);
                EXPECT_NE(memcmp(&before, &light->state, sizeof before), 0) << types[t] << ": " << c.call;
            } else {
                // A setter that does not fit the type is ignored silently: no script error, no
                // record and no changed byte.
                EXPECT_TRUE(records().empty()) << types[t] << ": " << c.call;
                EXPECT_EQ(memcmp(&before, &light->state, sizeof before), 0) << types[t] << ": " << c.call;
            }
        }
    }
}

TEST_F(LightModuleTest, GettersReadTheBlockWhateverTheType) {
    // The type is set first because the box setters do nothing on other types.
    ASSERT_EQ(run("Light.set_type(light, 'box') Light.set_box_min(light, Vector3(-1, -2, -3)) "
                  "Light.set_box_max(light, Vector3(4, 5, 6))"),
              "");
    EXPECT_EQ(v3("Light.box_min(light)"), "-1 -2 -3");
    EXPECT_EQ(v3("Light.box_max(light)"), "4 5 6");
    // The box lives in the range and angle fields.
    EXPECT_EQ(eval("return Light.falloff_start(light) .. ' ' .. Light.falloff_end(light) .. ' ' .. "
                   "Light.spot_angle_start(light) .. ' ' .. Light.spot_angle_end(light)"),
              "-1 4 -3 5");
    EXPECT_EQ(eval("return Light.type(light)"), "box");

    // Enabled is stored inverted, as a DISABLED bit. Enabling the light again clears that bit
    // alone and leaves CASTS_SHADOWS in place.
    ASSERT_EQ(run("Light.set_enabled(light, false) Light.set_casts_shadows(light, true)"), "");
    EXPECT_EQ(light->state.flags, u32(LightState::DISABLED | LightState::CASTS_SHADOWS));
    ASSERT_EQ(run("Light.set_enabled(light, true) Light.set_baked(light, true)"), "");
    EXPECT_EQ(light->state.flags, u32(LightState::CASTS_SHADOWS | LightState::BAKED));
    EXPECT_EQ(eval("return tostring(Light.casts_shadows(light)) .. ' ' .. tostring(Light.baked(light))"),
              "true true");
    ASSERT_EQ(run("Light.set_color(light, Vector3(1, 0.5, 0.25))"), "");
    EXPECT_EQ(v3("Light.color(light)"), "1 0.5 0.25");
}

TEST_F(LightModuleTest, TypeNamesAreExactAndRefusedArgumentsChangeNothing) {
    for (const char *name : {"omni", "spot", "box", "directional"}) {
        ASSERT_EQ(run(std::string("Light.set_type(light, '") + name + "')"), "") << name;
        EXPECT_EQ(eval("return Light.type(light)"), name);
    }
    // Drops the records of the set_type calls above. The snapshot after it is what every refused
    // call is compared with.
    records();
    const LightState before = light->state;
    EXPECT_THAT(run("Light.set_type(light, 'Omni')"), HasSubstr("Unknown light type Omni"));
    // 0/0 is NaN, which is refused before it can reach the block. The 1 in the next call is true
    // by Lua's own rules, yet only a real boolean is accepted.
    EXPECT_THAT(run("Light.set_intensity(light, 0/0)"), HasSubstr("Invalid float in get_float."));
    EXPECT_THAT(run("Light.set_enabled(light, 1)"), HasSubstr("boolean expected"));
    EXPECT_THAT(run("Light.set_intensity(camera, 1)"), HasSubstr("Light expected"));
    EXPECT_EQ(memcmp(&before, &light->state, sizeof before), 0);
    EXPECT_TRUE(records().empty());
    // Written directly, since set_type refuses unknown names and a script could not produce this
    // value. Reading such a type raises an error instead of returning a made-up name.
    light->state.type = 7;
    EXPECT_THAT(run("Light.type(light)"), HasSubstr("Unknown light type"));
    // Deprecated: works without arguments.
    EXPECT_EQ(eval("return Light.falloff_exponent()"), "1");
    EXPECT_EQ(run("Light.set_falloff_exponent()"), "");
}

TEST_F(LightModuleTest, SetDataCopiesTheWholeBlockAndDropsAMaterialThatIsNotThere) {
    // The copied fields differ from the zeroed `light`, so the type and intensity read back below
    // can only come from `source`.
    LightState spot = {};
    spot.type = LightState::SPOT;
    spot.intensity = 7;
    spot.spot_angle_end = 0.5f;
    Light *source = make_new<Light>(allocator, &graph(), 0, spot, 0);
    push_script_object(env->L, source, "Light");
    lua_setglobal(env->L, "source");
    ASSERT_EQ(run("Light.set_data(u, light, source)"), "");
    EXPECT_EQ(eval("return Light.type(light) .. ' ' .. Light.intensity(light)"), "spot 7");
    // `source` was never attached; the one record carries object 31 and the copied block. Neither
    // light has a material, and has_material stays false after the copy.
    expect_block_mirrored("set_data");
    EXPECT_EQ(eval("return tostring(Light.has_material(light))"), "false");
    EXPECT_EQ(eval("return Light.material(light) == nil"), "true");
    // The unit is checked as well: a deleted one raises an error even though both lights are
    // alive.
    EXPECT_THAT(run("Light.set_data(dead, light, source)"), HasSubstr("Accessing a deleted unit."));
    forget_script_object(env->L, source);
    make_delete(allocator, source);
}

TEST_F(LightModuleTest, FlickerConfigurationsAreReplacedByNameAndTheTableIsBounded) {
    // The number filled in as %d is the intensity frequency, and the 3 before it is the octave
    // count; both are read back from the table below.
    const char *add = "Light.add_flicker_configuration('%s', 0.5, 3, 0.2, %d, 0.5, 2, 0.1, 0.1, 1)";
    char code[160];
    snprintf(code, sizeof code, add, "candle", 4);
    ASSERT_EQ(run(code), "");
    snprintf(code, sizeof code, add, "candle", 9);
    ASSERT_EQ(run(code), "");
    // The second "candle" overwrote the first in slot 0, so the count stays at 1 and the frequency
    // is now 9.
    ASSERT_EQ(light_flicker::count(), 1u);
    EXPECT_EQ(light_flicker::table()[0].intensity_frequency, 9.0f);
    EXPECT_EQ(light_flicker::table()[0].intensity_octaves, 3u);

    ASSERT_EQ(run("Light.set_flicker_type(light, 'candle') Light.set_flicker_type(light, 'torch')"), "");
    const std::vector<RecordingRenderWorld::Record> r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, u32(Light::SET_FLICKER));
    // The low byte of this word is the index in the table, 0 for "candle". The word as a whole is
    // still not zero, so the first entry cannot be mistaken for an empty value. An unknown name
    // raises no error but sends a word with all bits set.
    EXPECT_EQ(r[0].at<u32>(8) & 0xFF, 0u);
    EXPECT_NE(r[0].at<u32>(8), 0u);
    EXPECT_EQ(r[1].at<u32>(8), 0xFFFFFFFFu); // no configuration of that name

    // Starts at 1 because "candle" already holds a slot; c1 to c255 bring the table to its limit
    // of 256.
    for (int i = 1; i < 256; ++i) {
        snprintf(code, sizeof code, add, ("c" + std::to_string(i)).c_str(), i);
        ASSERT_EQ(run(code), "") << i;
    }
    snprintf(code, sizeof code, add, "one_too_many", 1);
    EXPECT_THAT(run(code), HasSubstr("does not fit"));
    EXPECT_EQ(light_flicker::count(), 256u);
    // The refused name left nothing behind: the count is unchanged and the lookup does not find
    // it.
    EXPECT_EQ(light_flicker::find(IdString32("one_too_many").id()), u32(light_flicker::NOT_FOUND));
    // An existing name still takes new values in a full table.
    snprintf(code, sizeof code, add, "candle", 2);
    EXPECT_EQ(run(code), "");
    EXPECT_EQ(light_flicker::table()[0].intensity_frequency, 2.0f);
}

} // namespace
} // namespace tarrowen::test
