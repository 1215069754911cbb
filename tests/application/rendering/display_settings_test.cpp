/*
 * Drives a render interface against a device that logs its calls as text, and checks how window
 * state and display settings reach that device. A test puts its settings and outputs in place,
 * calls start and, where it needs a window, open_window and then create_swap_chain. To look at one
 * action, it notes the length of the call log, acts, and compares the lines added since. Window,
 * interface and log are shared through the fixture, so a second setup within a test first drops
 * the old interface and window.
 */
#include "render_config_fixture.h"

#include "foundation/os/desktop.h"
#include "foundation/os/win32/window.h"
#include "sdlw/window.h"
#include "support/crash_capture.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;

class DisplaySettingsTest : public RenderConfigTest {
protected:
    void open_window() {
        window =
            std::make_unique<win32::Window>(memory_globals::default_allocator(), true, false, true, false);
        // The 640 by 480 given here comes back in the expected device calls, both when a chain is
        // created and when alt-tab restores the window.
        window->open("display", 0, 0, 640, 480, 0);
    }
    // The window's address cut to its low 32 bits, which is the form the device's
    // create_swap_chain line shows. In a 64-bit build it can't be turned back into a pointer.
    u32 handle() const { return u32(reinterpret_cast<uintptr_t>(window.get())); }
    std::string with_handle(const char *what, const char *rest) {
        return std::string(what) + " " + std::to_string(handle()) + rest;
    }
    std::vector<std::string> calls_since(size_t from) {
        // The sync has to come before the copy: commands already sent may not have reached the
        // device's log yet.
        sync();
        return std::vector<std::string>(device->calls.begin() + long(from), device->calls.end());
    }
    void drop_window() {
        // The interface goes first: it lets go of the window's observer.
        ri.reset();
        window.reset();
    }
    // Without this call the window, a member of this class, would be destroyed before the
    // interface, which belongs to the base fixture and may still be observing it.
    ~DisplaySettingsTest() override { drop_window(); }

    std::unique_ptr<win32::Window> window;
};

TEST_F(DisplaySettingsTest, ASwapChainFollowsItsWindowUntilDestroyed) {
    start();
    open_window();
    ri->create_swap_chain(*window, false, 0, 0);
    // The window now points at a listener that lives inside the interface, so the interface can't
    // simply go away while the window still reports to it.
    EXPECT_EQ(window->observer, &ri->window_listener);
    EXPECT_EQ(ri->window_listener.active, 1);
    EXPECT_EQ(window->fullscreen, 0);
    window->resize(800, 600);
    ri->destroy_swap_chain(*window);
    EXPECT_EQ(window->observer, nullptr);
    EXPECT_TRUE(ri->window_states.empty());
    sync();
    // The chain was created with size 0, 0, and the device sees 640 480: a zero size takes the
    // window's own.
    EXPECT_EQ(device->calls[0], "create_swap_chain " + std::to_string(handle()) + " 640 480");
    EXPECT_THAT(device->calls, testing::Contains("resize_swap_chain 0 800 600"));
    EXPECT_EQ(device->calls.back(), "destroy_swap_chain 0");

    // A fullscreen chain marks its window; with rendering off nothing happens at all.
    ri->create_swap_chain(*window, true, 1920, 1080);
    EXPECT_EQ(window->fullscreen, 1);
    // Both go before the second start, so the new interface begins with a new window and no chain
    // left from the first half.
    drop_window();
    start(false);
    open_window();
    ri->create_swap_chain(*window, true, 0, 0);
    EXPECT_EQ(window->observer, nullptr);
    EXPECT_TRUE(ri->window_states.empty());
}

TEST_F(DisplaySettingsTest, CompletingUserSettingsFillsWhatIsMissingFromSettingsIniOrDefaults) {
    // The desktop size differs between machines, so it is read at run time and put in place of the
    // word SCREEN in the expected texts.
    const os::ScreenSize screen = os::desktop_size();
    const std::string screen_text =
        "[" + std::to_string(screen.width) + ", " + std::to_string(screen.height) + "]";
    struct Case {
        // ini becomes the body of win32.renderer, user is the text of the user settings, and
        // expected lists just the keys to compare. In the second case fullscreen = "yes" is a
        // string, so it is passed over for the default false, while adapter_index = 1 has the
        // right type and is taken.
        const char *what, *ini, *user, *expected;
    } cases[] = {
        {"defaults", "{}", "{}",
         "aspect_ratio = -1.0 adapter_index = 0 fullscreen_output = 0 fullscreen = false screen_resolution = "
         "SCREEN "
         "borderless_fullscreen = false vsync = false"},
        {"settings.ini when typed right",
         "{ aspect_ratio = 2, adapter_index = 1, fullscreen = \"yes\", screen_resolution = [800, 600], vsync "
         "= true }",
         "{}",
         "aspect_ratio = 2.0 adapter_index = 1 fullscreen_output = 0 fullscreen = false screen_resolution = "
         "[800, 600] "
         "borderless_fullscreen = false vsync = true"},
        {"user values stay, a non-array resolution is replaced", "{ screen_resolution = [800, 600] }",
         "{ fullscreen = true, screen_resolution = 1920, vsync = 1 }",
         "fullscreen = true screen_resolution = [800, 600] vsync = 1"},
        {"a short settings.ini resolution gives the screen", "{ screen_resolution = [800] }", "{}",
         "screen_resolution = SCREEN"},
    };
    // These values must turn up under render_settings in the user settings after the load; the end
    // of each round checks them.
    config = ConfigText("render_settings = { quality = 1.0, kept = true }");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settings = ConfigText(std::string("win32 = { renderer = ") + c.ini + " }");
        parse_user(c.user);
        start();
        load(RenderInterface::CONFIG_FIRST_LOAD);

        std::string expected_text = c.expected;
        const size_t at = expected_text.find("SCREEN");
        if (at != std::string::npos) expected_text.replace(at, 6, screen_text);
        ConfigValue expected(memory_globals::default_allocator());
        // A null result means the text parsed; anything else would make the comparison below
        // meaningless.
        ASSERT_EQ(config::parse(expected_text.c_str(), u32(expected_text.size()), expected), nullptr);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const std::string key = it.key().c_str();
            const ConfigValue &got = user.get(key.c_str()), &want = it.value();
            if (key == "aspect_ratio") { // stored as a float whatever it was written as
                EXPECT_EQ(got.type(), ConfigValue::FLOAT);
                EXPECT_EQ(got.to_float(),
                          want.type() == ConfigValue::FLOAT ? want.to_float() : float(want.to_integer()));
                continue;
            }
            // Types are compared as well as values: the user's vsync = 1 has to stay an integer
            // and not become true.
            EXPECT_EQ(got.type(), want.type()) << key;
            if (got.type() == ConfigValue::ARRAY) {
                EXPECT_EQ(got.element(0).to_integer(), want.element(0).to_integer());
                EXPECT_EQ(got.element(1).to_integer(), want.element(1).to_integer());
            } else {
                EXPECT_EQ(got.to_integer(), want.to_integer()) << key;
                EXPECT_EQ(got.to_bool(), want.to_bool()) << key;
            }
        }
        const ConfigValue &values = user.get("render_settings");
        EXPECT_EQ(values.get("quality").to_float(), 1.0f);
        EXPECT_TRUE(values.get("kept").to_bool());
        ri.reset();
    }
}

TEST_F(DisplaySettingsTest, ApplyingFullscreenOnAMissingOutputFallsBackToTheFirst) {
    CapturedLog log;
    parse_user("{ fullscreen = true, fullscreen_output = 5, screen_resolution = [1280, 720], vsync = true }");
    config = ConfigText("shader_libraries = [\"core\"]");
    start();
    open_window();
    ri->create_swap_chain(*window, false, 0, 0);
    load(RenderInterface::CONFIG_FIRST_LOAD);
    // Taken after the chain is created and the configuration loaded, so neither shows up among the
    // calls that applying the settings makes.
    const size_t before = device->calls.size();
    steps.clear();
    ri->apply_user_settings(user, window.get());

    EXPECT_TRUE(
        log.contains("fullscreen_output in user settings is out of range, no screen connected on index: 5, "
                     "trying to find first available output"));
    EXPECT_TRUE(log.contains("reverting to output index: 0"));
    // The numbers after set_fullscreen are chain, on or off, and output, so the missing output 5
    // has become 0. ElementsAre also fixes the order: the size is set before the switch, and vsync
    // comes last.
    EXPECT_THAT(calls_since(before), ElementsAre("set_windowed_size 0 1280 720", "set_fullscreen 0 1 0",
                                                 "display_settings_changed", "set_vsync 0 00000001"));
    EXPECT_EQ(window->fullscreen, 1);
    EXPECT_THAT(steps, ElementsAre("shader_library " + std::to_string(IdString64("core_lib").id())))
        << "the configuration was reloaded: the online group's library went out and came back";
}

TEST_F(DisplaySettingsTest, ApplyingWindowedSetsTheStyleAndSizeOnTheOutput) {
    parse_user("{ screen_resolution = [800, 600], borderless_fullscreen = false }");
    // Each output is left, top, right, bottom. The second starts at x 1920 and is 3840 - 1920 =
    // 1920 wide, which are the window's x and width expected below.
    outputs = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
    settings = ConfigText("win32 = { renderer = { fullscreen_output = 1, borderless_fullscreen = true } }");
    start();
    open_window();
    ri->create_swap_chain(*window, false, 0, 0);
    const size_t before = device->calls.size();
    ri->apply_user_settings(user, window.get());
    // (The window's new size reaches its swap chain between these.)
    const std::vector<std::string> calls = calls_since(before);
    // Stops the test here if too few calls came, since the lines below index the list.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "set_fullscreen 0 0 1");
    EXPECT_THAT(calls, testing::Contains("display_settings_changed"));
    EXPECT_EQ(calls.back(), "set_vsync 0 00000000");
    // The user's false does not switch off the settings' borderless window: it covers output 1.
    EXPECT_EQ(sdlw::style(window->handle), u32(sdlw::WS_POPUP));
    EXPECT_EQ(window->width, 1920u);
    EXPECT_EQ(window->x, 1920);

    // With settings.ini empty and the same user settings, nothing asks for a borderless window any
    // more, so the framed style and the user's 800 by 600 apply.
    settings = ConfigText("{}");
    drop_window();
    start();
    open_window();
    ri->create_swap_chain(*window, false, 0, 0);
    ri->apply_user_settings(user, window.get());
    EXPECT_EQ(sdlw::style(window->handle), u32(sdlw::WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(window->width, 800u);
    EXPECT_EQ(window->height, 600u);
}

TEST_F(DisplaySettingsTest, ResolutionsThatAreNoArrayReadAsZeroAndNoOutputIsFatal) {
    parse_user("{ fullscreen = true, screen_resolution = 1920 }");
    start();
    open_window();
    ri->create_swap_chain(*window, false, 0, 0);
    const size_t before = device->calls.size();
    // Nothing was loaded here, so the plain number 1920 reaches this call uncompleted. It is sent
    // as 0 0, and the setting itself ends up as an array of two.
    ri->apply_user_settings(user, window.get());
    EXPECT_EQ(calls_since(before)[0], "set_windowed_size 0 0 0");
    EXPECT_EQ(user.get("screen_resolution").size(), 2u);

    drop_window();
    // With no outputs there is nothing to fall back to. The user settings name no output, so the
    // report gives index 0.
    outputs.clear();
    start();
    open_window();
    CrashCapture crash;
    crash.exit_code_of([&] { ri->apply_user_settings(user, window.get()); });
    ASSERT_FALSE(crash.reports.empty());
    EXPECT_THAT(
        crash.reports.back().message,
        testing::HasSubstr("fullscreen_output in user settings is out of range, no screen connected on "
                           "index: 0"));
}

TEST_F(DisplaySettingsTest, AltTabMinimisesAFullscreenWindowAndRestoresItOnReturn) {
    start();
    open_window();
    ri->create_swap_chain(*window, false, 0, 0);

    // Windowed: nothing happens either way.
    size_t before = device->calls.size();
    // The observer is called directly, so the test doesn't depend on the desktop really moving
    // focus.
    window->observer->on_activate(*window, false);
    window->observer->on_activate(*window, true);
    EXPECT_TRUE(calls_since(before).empty());
    EXPECT_FALSE(window->is_minimized());

    ri->send(RENDER_COMMAND_SET_FULLSCREEN,
             SetFullscreenPayload{1, 0, u64(reinterpret_cast<uintptr_t>(window.get()))});
    // Lets the switch to fullscreen finish first, so that its own set_fullscreen isn't counted
    // with the calls made on losing focus.
    sync();
    before = device->calls.size();
    window->observer->on_activate(*window, false);
    // Windowed on output 0xFFFFFFFF, which the device's log leaves out.
    EXPECT_THAT(calls_since(before), ElementsAre("set_fullscreen 0 00000000"));
    EXPECT_TRUE(window->is_minimized());
    EXPECT_EQ(ri->window_states[0].minimized_on_alt_tab, 1);

    before = device->calls.size();
    window->observer->on_activate(*window, true);
    // Coming back sets the window's 640 by 480 both before and after the switch to fullscreen on
    // output 0.
    EXPECT_THAT(calls_since(before), ElementsAre("set_windowed_size 0 640 480", "set_fullscreen 0 1 0",
                                                 "set_windowed_size 0 640 480"));
    EXPECT_FALSE(window->is_minimized());
    EXPECT_EQ(ri->window_states[0].minimized_on_alt_tab, 0);

    // Switched off by the user: a fullscreen window stays as it is.
    user["fullscreen_minimize_on_alt_tab"].set_bool(false);
    before = device->calls.size();
    window->observer->on_activate(*window, false);
    EXPECT_TRUE(calls_since(before).empty());
    EXPECT_FALSE(window->is_minimized());
}

} // namespace
} // namespace tarrowen::test
