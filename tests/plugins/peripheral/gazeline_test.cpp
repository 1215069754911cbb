#include "peripheral_test_support.h"

#include "application/application/application_options.h"
#include "foundation/memory/memory_globals.h"
#include "gaze_sdk/gaze_sdk_control.h"

#include <cmath>
#include <cstring>
#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using gazeline_plugin::GazePointRecord;
using gazeline_plugin::InfiniteScreenSettingsRecord;

const char *const GAZE_LIBRARY = "Tobii.GameIntegration.so";

// A settings record as the stand-in constructs it (1000 + k at byte 4k, a true bool at 68), with
// floats and a bool written over it.
InfiniteScreenSettingsRecord settings(std::vector<std::pair<int, float>> floats, int false_bool) {
    InfiniteScreenSettingsRecord r;
    for (int k = 0; k < 25; ++k) {
        const float v = 1000.0f + float(k);
        memcpy(r.bytes + 4 * k, &v, 4);
    }
    // Four bytes are written, not one: the records are compared byte by byte, so the rest of
    // 1017.0f from the loop must not remain behind the bool.
    const uint8_t flag[4] = {1, 0, 0, 0};
    memcpy(r.bytes + 68, flag, 4);
    // Offsets count bytes, so {44, 0.4f} replaces 1011.0f. Pairs apply in order, and a later pair
    // for the same offset wins. A negative false_bool leaves the bool true.
    for (auto [offset, value] : floats)
        memcpy(r.bytes + offset, &value, 4);
    if (false_bool >= 0) r.bytes[false_bool] = 0;
    return r;
}

const InfiniteScreenSettingsRecord HEAD_TRACKING = settings({{44, 0.4f}}, 68);
const InfiniteScreenSettingsRecord GAZE_ONLY = settings({{12, 1.0f}, {36, 0.3f}, {40, 0.5f}, {64, 0.0f}}, 68);

// A bytewise comparison needs exactly the same float bits. An expected 0.6f can still match a
// doubled 0.3f, because doubling a float loses no bits.
bool same(const InfiniteScreenSettingsRecord &a, const InfiniteScreenSettingsRecord &b) {
    return memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

// Point i: value bytes i, X i / 50 - 0.5 (so above 1 from i = 76), Y -i / 10.
GazePointRecord point(int i) {
    GazePointRecord p;
    // memset stores the low byte of i, which tells points apart while i stays below 256.
    memset(p.value, i, sizeof p.value);
    p.x = float(i) / 50.0f - 0.5f;
    p.y = -float(i) / 10.0f;
    return p;
}

class GazelineTest : public PeripheralPluginTest {
protected:
    // The base class shuts down a game that is still running and deletes the application built
    // over these options, so the options must be deleted after it.
    void TearDown() override {
        PeripheralPluginTest::TearDown();
        if (options) make_delete(memory_globals::default_allocator(), options);
    }

    // The plug-in in `subfolder`, with the stand-in SDK beside it when `sdk_present`, through the
    // game's set-up.
    void start(bool graphics, bool sdk_present, const std::string &subfolder = "") {
        // A test may call start more than once; later calls reuse the options of the first.
        if (!options) {
            Array<DynamicString> arguments(memory_globals::default_allocator());
            arguments.push_back(
                DynamicString(memory_globals::default_allocator(), "/games/ulmgard/bin/ulmgard2"));
            options = make_new<ApplicationOptions>(memory_globals::default_allocator(), arguments);
        }
        options->graphics = graphics;
        // Without the SDK nothing is written, so a round that wants it absent needs a subfolder
        // that no earlier round filled.
        if (sdk_present) put_sdk(GAZE_STAND_IN, (subfolder + GAZE_LIBRARY).c_str());
        ASSERT_NE(load(put(GAZELINE_RELEASE, (subfolder + "gazeline.so").c_str())), nullptr);
        setup_game(options);
    }

    std::string new_calls() { return PeripheralPluginTest::new_calls("gaze_stand_in_journal"); }
    void deliver(int first, int count) {
        std::vector<GazePointRecord> points;
        for (int i = first; i < first + count; ++i)
            points.push_back(point(i));
        sdk<GazeStandInDeliverFunction>("gaze_stand_in_deliver")(points.data(), count);
    }
    // Writes the count of the last update through the pointer. Slots past that count can still be
    // read, and the tests check that they keep older points.
    const GazePointRecord *history(int *count) {
        return sdk<GazeStandInInteractionFunction>("gaze_stand_in_interaction")(count);
    }
    const InfiniteScreenSettingsRecord &received(int which) {
        return *sdk<GazeStandInSettingsFunction>("gaze_stand_in_settings")(which);
    }

    ApplicationOptions *options = nullptr;
};

// Each round removes one condition and keeps the other: first graphics off with the SDK present,
// then graphics on without the SDK.
TEST_F(GazelineTest, WithoutGraphicsOrWithoutTheSdkThePluginStaysInert) {
    for (bool graphics : {false, true}) {
        SCOPED_TRACE(graphics ? "without the SDK" : "without graphics");
        start(graphics, !graphics, graphics ? "no_sdk/" : "no_graphics/");
        PluginManager::update_game(0.016f);
        EXPECT_FALSE(has_module("Tobii"));
        shutdown_game();
        // The second round puts no library, so the open handle is still that of the first round
        // and its journal would say nothing about this one.
        if (!graphics) {
            EXPECT_EQ(new_calls(), "") << "the SDK is never called";
        }
        PluginManager::unload_plugins();
    }
}

TEST_F(GazelineTest, SetupAttachesTheTrackerToTheMainWindowAndStopsItAtShutdown) {
    start(true, true);

    EXPECT_EQ(new_calls(), "SetWindow (nil)\nStart 0\n");
    EXPECT_EQ(eval("local a, b = tarrowen.Tobii.get_extended_view() return a .. ' ' .. b"), "0 0");
    EXPECT_EQ(eval("return tarrowen.Tobii.get_time_since_last_gaze_point()"), "0.75");
    EXPECT_EQ(eval("return tarrowen.Tobii.get_is_connected()"), "true");
    shutdown_game();
    EXPECT_EQ(new_calls(), "Stop\n");
}

TEST_F(GazelineTest, EachFrameKeepsTheNewestPointsClampedAndTheLatestUnclamped) {
    start(true, true);
    new_calls();

    // 100 points meet a history of 64, so points 0 to 35 drop out and slot k holds point 36 + k.
    // The filter call in the journal still counts all 100.
    deliver(0, 100);
    PluginManager::update_game(0.016f);
    EXPECT_EQ(new_calls(),
              "Update\nGetNewGazePoints 0 -> 100\nGetNewHeadPoses -> 2\nUpdateInteraction 64 poses 2 1.5\n"
              "UpdateAimAtGazeFilter 0 points 100 0.05\n");
    int count = 0;
    const GazePointRecord *slots = history(&count);
    ASSERT_EQ(count, 64);
    for (int k = 0; k < 64; ++k) {
        const GazePointRecord expected = point(36 + k);
        EXPECT_EQ(slots[k].value[0], expected.value[0]) << k;
        // Point 76, in slot 40, has x 1.02 and is expected as 1. Every y in this range is below
        // -1, from -3.6 at point 36, so each is expected as -1.
        EXPECT_EQ(slots[k].x, std::min(expected.x, 1.0f)) << k;
        EXPECT_EQ(slots[k].y, std::max(expected.y, -1.0f)) << k;
    }
    const std::string latest =
        "local x, y = tarrowen.Tobii.get_gaze_point() return string.format('%.2f %.2f', x, y)";
    // The newest point is 99: 99 / 50 - 0.5 = 1.48 and -99 / 10 = -9.90, both outside the range
    // that the history is held to.
    EXPECT_EQ(eval(latest), "1.48 -9.90");
    EXPECT_EQ(
        eval("local x, y = tarrowen.Tobii.get_aim_at_gaze_point() return string.format('%.2f %.2f', x, y)"),
        "12.50 0.05");

    // Three points fill slots 0 to 2 and leave the rest; none leave the latest point.
    deliver(200, 3);
    PluginManager::update_game(0.016f);
    slots = history(&count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(slots[0].value[0], 200);
    EXPECT_EQ(slots[2].value[0], 202);
    // Slot 3 still holds point 36 + 3 from the first frame.
    EXPECT_EQ(slots[3].value[0], 39);
    EXPECT_EQ(slots[63].value[0], 99);
    // A frame without new points sets the count to 0, while the latest point stays 202: 202 / 50 -
    // 0.5 = 3.54.
    PluginManager::update_game(0.016f);
    history(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(eval(latest), "3.54 -20.20");
}

TEST_F(GazelineTest, TheUpdateRateIsLimitedToTwo) {
    start(true, true);
    // NaN is tried because each ordered comparison with it is false: a limit that replaces the
    // rate just when it is greater than 2 would let it through.
    for (float rate : {3.0f, NAN}) {
        sdk<GazeStandInSetUpdateRateFunction>("gaze_stand_in_set_update_rate")(rate);
        new_calls();
        PluginManager::update_game(0.016f);
        EXPECT_THAT(new_calls(), testing::HasSubstr("UpdateInteraction 0 poses 2 2\n")) << rate;
    }
}

TEST_F(GazelineTest, ExtendedViewSettingsReachTheSdkOverItsDefaults) {
    start(true, true);
    new_calls();

    EXPECT_EQ(run("tarrowen.Tobii.set_extended_view_use_head_tracking(false)"), "");
    EXPECT_EQ(new_calls(), "UpdateInfiniteScreenSettings\n");
    EXPECT_TRUE(same(received(0), GAZE_ONLY));
    EXPECT_EQ(run("tarrowen.Tobii.set_extended_view_use_head_tracking(true)"), "");
    EXPECT_TRUE(same(received(0), HEAD_TRACKING));

    EXPECT_EQ(run("tarrowen.Tobii.set_extended_view_responsiveness(0.3)"), "");
    // Two plain updates are due, since the journal was not read after head tracking was switched
    // back on: one is from that call and one from the responsiveness call.
    EXPECT_EQ(new_calls(), "UpdateInfiniteScreenSettings\nUpdateInfiniteScreenSettings\n"
                           "UpdateInfiniteScreenGazeOnlySettings\n");
    // The float at 64 is expected at twice the responsiveness, 2 * 0.3 = 0.6, and stops at 1: 0.8
    // would give 1.6 and is expected as 1.0 below. In the gaze-only record it stays 0.
    EXPECT_TRUE(same(received(0), settings({{44, 0.4f}, {32, 0.3f}, {64, 0.6f}}, 68)));
    EXPECT_TRUE(
        same(received(1), settings({{12, 1.0f}, {36, 0.3f}, {40, 0.5f}, {64, 0.0f}, {32, 0.3f}}, 68)));
    EXPECT_EQ(run("tarrowen.Tobii.set_extended_view_responsiveness(0.8)"), "");
    EXPECT_TRUE(same(received(0), settings({{44, 0.4f}, {32, 0.8f}, {64, 1.0f}}, 68)));

    // Refused values change nothing and reach nothing.
    new_calls();
    EXPECT_THAT(run("tarrowen.Tobii.set_extended_view_responsiveness(-math.huge)"),
                testing::HasSubstr("Invalid float in get_float."));
    EXPECT_THAT(run("tarrowen.Tobii.set_extended_view_responsiveness(0 / 0)"),
                testing::HasSubstr("Invalid float in get_float."));
    EXPECT_THAT(run("tarrowen.Tobii.set_extended_view_responsiveness('fast')"),
                testing::HasSubstr("number expected"));
    EXPECT_THAT(run("tarrowen.Tobii.set_extended_view_use_head_tracking(1)"),
                testing::HasSubstr("boolean expected"));
    EXPECT_EQ(new_calls(), "");
    EXPECT_TRUE(same(received(0), settings({{44, 0.4f}, {32, 0.8f}, {64, 1.0f}}, 68)));
}

TEST_F(GazelineTest, WithoutHeadTrackingTheSecondAngleIsScaledBySixTenths) {
    start(true, true);
    PluginManager::update_game(0.016f); // the stand-in answers the angles (10, 20)

    EXPECT_EQ(eval("local a, b = tarrowen.Tobii.get_extended_view() return a .. ' ' .. b"), "10 10");
    EXPECT_EQ(run("tarrowen.Tobii.set_extended_view_use_head_tracking(false)"), "");
    // No frame runs after the switch, so the new factor must show without one: the same 20 reads
    // as 10 before and as 20 * 0.6 = 12 after.
    EXPECT_EQ(eval("local a, b = tarrowen.Tobii.get_extended_view() return a .. ' ' .. b"), "10 12");
}

} // namespace
} // namespace tarrowen::test
