#include "peripheral_test_support.h"

#include "chroma_editor/chroma_editor_control.h"
#include "foundation/resource/resource_manager.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

const char *const EDITOR_LIBRARY = "CChromaEditorLibrary64.so";

// What the library receives when the plug-in lights the keyboard (animation 1) and the mouse
// (animation 2) red at game start.
const char *const DEFAULT_ANIMATIONS = "PluginCreateAnimation keyboard.chroma 1 0 -> 1\n"
                                       "PluginGetRGB 255 0 0 -> 255\n"
                                       "PluginMakeBlankFrames 1 1 1 255\n"
                                       "PluginPlayAnimationLoop 1 true\n"
                                       "PluginCreateAnimation mouse.chroma 1 2 -> 2\n"
                                       "PluginGetRGB 255 0 0 -> 255\n"
                                       "PluginMakeBlankFrames 2 1 1 255\n"
                                       "PluginPlayAnimationLoop 2 true\n";

class GlowkeyTest : public PeripheralPluginTest {
protected:
    // The plug-in with `library` beside it (none for null), through the game's set-up.
    void start(const char *library) {
        // With null no library is opened for the test either, so there is no journal to read; the
        // test that passes null checks output, log and module instead.
        if (library) put_sdk(library, EDITOR_LIBRARY);
        ASSERT_NE(load(put(GLOWKEY_RELEASE)), nullptr);
        // Capture begins after the load has been asserted. A failed load returns before a capture
        // is open, and what is captured comes from the game's set-up alone. GoogleTest allows one
        // capture per stream at a time, so each must be ended before start can run again.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        setup_game();
        standard_output = testing::internal::GetCapturedStdout();
        standard_error = testing::internal::GetCapturedStderr();
    }

    // The library's calls since the last look.
    std::string new_calls() { return PeripheralPluginTest::new_calls("chroma_stand_in_journal"); }

    bool chroma_type_registered() {
        // The lock is held through the lookup and released on return.
        ScopedLock lock(resources->lock);
        return resources->find_type(IdString64("chroma").id()) != nullptr;
    }

    std::string standard_output, standard_error;
};

// The resource type and the script module are set up in separate steps: a missing library stops
// the second, while the type stays registered.
TEST_F(GlowkeyTest, WithoutTheLibraryTheGameStartsWithTheResourceTypeButNoModule) {
    start(nullptr);

    EXPECT_EQ(standard_error, "Failed to load Chroma Editor Library!\r\n");
    EXPECT_FALSE(has_module("RazerChroma"));
    EXPECT_TRUE(chroma_type_registered());
    // The log is read after shutdown, so a shutdown line for a module that was not set up would
    // also fail the comparison.
    shutdown_game();
    EXPECT_EQ(lines("[RazerChroma]"), std::vector<std::string>{"[RazerChroma] Setup Razer Chroma resources"});
}

TEST_F(GlowkeyTest, ALibraryMissingAnExportNamesTheFirstMissingOneAndIsNeverCalled) {
    start(CHROMA_STAND_IN_WITHOUT_CLOSE_ALL);

    EXPECT_EQ(standard_error, "Failed to find method: PluginCloseAll!\r\n");
    EXPECT_EQ(standard_output, "");
    EXPECT_FALSE(has_module("RazerChroma"));
    shutdown_game();
    // Read after shutdown, the empty journal covers both ends of the game: neither set-up nor
    // shutdown may call a library that was refused.
    EXPECT_EQ(new_calls(), "");
    EXPECT_EQ(lines("[RazerChroma]"), std::vector<std::string>{"[RazerChroma] Setup Razer Chroma resources"});
}

TEST_F(GlowkeyTest, BindingAddsTheKeyTableAndLightsKeyboardAndMouseRed) {
    start(CHROMA_STAND_IN);

    EXPECT_EQ(standard_output, "Validated all DLL methods [success]\r\n");
    EXPECT_EQ(standard_error, "");
    EXPECT_EQ(new_calls(), DEFAULT_ANIMATIONS);
    EXPECT_EQ(lines("[RazerChroma]"), (std::vector<std::string>{"[RazerChroma] Setup Razer Chroma resources",
                                                                "[RazerChroma] Setup Razer Chroma"}));

    // Many samples are the ends of a run, so a shifted or shortened run shows: F1 to F12 is 3 to
    // 14, twelve ids, and Q to P is 514 to 523, ten ids.
    const struct {
        const char *key;
        int id;
    } keys[] = {{"GAMEPAD", 0},   {"KEYBOARD", 1}, {"MOUSE", 2},    {"F1", 3},        {"F12", 14},
                {"KEY1", 258},    {"KEY0", 267},   {"TAB", 513},    {"Q", 514},       {"P", 523},
                {"A", 770},       {"L", 778},      {"ENTER", 782},  {"LSHIFT", 1025}, {"M", 1033},
                {"RSHIFT", 1038}, {"LCTRL", 1281}, {"SPACE", 1287}, {"RCTRL", 1294}};
    for (const auto &key : keys)
        EXPECT_EQ(eval(std::string("return tarrowen.RazerChroma.") + key.key), std::to_string(key.id))
            << key.key;
    // Counts the number fields alone, since the functions share the table. The total catches an
    // added or lost key that the samples above do not name.
    EXPECT_EQ(
        eval("local n = 0 for _, v in pairs(tarrowen.RazerChroma) do if type(v) == 'number' then n = n + 1 "
             "end end return n"),
        "61");

    shutdown_game();
    // The library is asked whether it is initialised before it is closed; the next test has it
    // answer false and expects no PluginUninit.
    EXPECT_EQ(new_calls(), "PluginIsInitialized -> true\nPluginUninit\n");
    EXPECT_EQ(lines("[RazerChroma]").back(), "[RazerChroma] Shutdown Razer Chroma");
}

TEST_F(GlowkeyTest, ShutdownLeavesALibraryThatIsNotInitialised) {
    start(CHROMA_STAND_IN);
    // Drops the calls made at game start, so that the last comparison sees shutdown alone.
    new_calls();
    sdk<ChromaStandInSetInitializedFunction>("chroma_stand_in_set_initialized")(false);

    shutdown_game();
    EXPECT_EQ(new_calls(), "PluginIsInitialized -> false\n");
}

// In order: each case's animation ids follow from the ones before it.
TEST_F(GlowkeyTest, ScriptFunctionsDriveTheLibrary) {
    start(CHROMA_STAND_IN);
    new_calls();
    // Each colour change saves, closes and reopens its animation, which gives it a new id: the
    // keyboard goes from 1 to 3 to 4, and the untouched mouse from 2 to 5. Colours are packed with
    // red lowest: 1 + 2 * 256 + 3 * 65536 = 197121. Omitted colours count as 0. The number 0 as
    // loop argument gives true, as 0 is true in Lua. Missing or wrong names lead to no call and no
    // error.
    const struct {
        const char *script;
        const char *calls;
    } cases[] = {
        {"C.set_key_color(C.Q, 0, 255, 0)",
         // Saved and reopened by path, then key 514 of frame 0.
         "PluginSaveAnimation 1 keyboard.chroma\nPluginCloseAnimation 1\nPluginGetAnimation keyboard.chroma "
         "-> 3\n"
         "PluginSetKeyColorRGB 3 0 514 0 255 0\nPluginSetChromaCustomFlag 3 true\n"
         "PluginSetChromaCustomColorAllFrames 3\nPluginPlayAnimationLoop 3 true\n"},
        {"C.set_keyboard_color()",
         "PluginSaveAnimation 3 keyboard.chroma\nPluginCloseAnimation 3\nPluginGetAnimation keyboard.chroma "
         "-> 4\n"
         "PluginTrimFrame 4 0\nPluginGetRGB 0 0 0 -> 0\nPluginMakeBlankFrames 4 1 1 0\n"
         "PluginSetChromaCustomFlag 4 true\nPluginSetChromaCustomColorAllFrames 4\nPluginPlayAnimationLoop 4 "
         "true\n"},
        {"C.set_mouse_color(1, 2, 3)",
         "PluginSaveAnimation 2 mouse.chroma\nPluginCloseAnimation 2\nPluginGetAnimation mouse.chroma -> 5\n"
         "PluginTrimFrame 5 0\nPluginGetRGB 1 2 3 -> 197121\nPluginMakeBlankFrames 5 1 1 197121\n"
         "PluginSetChromaCustomFlag 5 true\nPluginSetChromaCustomColorAllFrames 5\nPluginPlayAnimationLoop 5 "
         "true\n"},
        {"C.play_animation('intro')", "PluginPlayAnimationName intro false\n"},
        {"C.play_animation('intro', 0)", "PluginPlayAnimationName intro true\n"},
        {"C.play_animation(nil, true)", ""},
        {"C.stop_animation('intro')", "PluginStopAnimationName intro\n"},
        {"C.stop_animation({})", ""},
        {"C.blend_animation_rgb('intro', 10, 20, 30)",
         "PluginMultiplyIntensityAllFramesRGBName intro 10 20 30\n"},
        {"C.combine_animations('a', 'b')", "PluginAddNonZeroAllKeysAllFramesName a b\n"},
        {"C.combine_animations('a')", ""},
        {"C.close_all_chroma_files()", "PluginCloseAll\n"},
    };
    for (const auto &c : cases) {
        // Each case is a chunk of its own, so the local C has to be declared anew every time.
        EXPECT_EQ(run(std::string("local C = tarrowen.RazerChroma ") + c.script), "") << c.script;
        EXPECT_EQ(new_calls(), c.calls) << c.script;
    }
}

TEST_F(GlowkeyTest, LoadChromaFileOpensOnlyLoadedResources) {
    start(CHROMA_STAND_IN);
    new_calls();
    // The resource table is given a bare pointer to this data; static storage keeps it valid until
    // the fixture has torn the game down.
    static const char data[] = "CHROMA-DATA";
    {
        // The braces release the lock before the script runs.
        ScopedLock lock(resources->lock);
        resources->find_type(IdString64("chroma").id())->resources[IdString64("intro")] = {(void *)data, 1};
    }

    EXPECT_EQ(eval("return tarrowen.RazerChroma.load_chroma_file('intro')"), "3");
    EXPECT_EQ(new_calls(), "PluginOpenAnimationFromMemory CHROMA-DATA intro -> 3\n");
    // A name without a loaded resource and a nil name both give -1, and the empty journal below
    // shows that neither reached the library.
    EXPECT_EQ(eval("return tarrowen.RazerChroma.load_chroma_file('outro')"), "-1");
    EXPECT_EQ(eval("return tarrowen.RazerChroma.load_chroma_file(nil)"), "-1");
    EXPECT_EQ(new_calls(), "");
}

} // namespace
} // namespace tarrowen::test
