/*
 * Checks how the window's size, kind, position and title are worked out from the command-line
 * options, the user settings, the renderer settings and the desktop size. Most tests call the
 * setting functions directly with a made-up desktop; the last one runs setup_window and looks at
 * the window it creates. The sources are ranked, but the ranking differs from one setting to the
 * next, which the tables spell out row by row.
 */
#include "settings_test_support.h"

#include "application/application/window_settings.h"

namespace tarrowen::test {
namespace {

// Unlike any size in the settings below, so a 2560 or 1440 in a result shows that the desktop was
// the source.
const os::ScreenSize WINDOW_DESKTOP = {2560, 1440};

class WindowSettingsTest : public SettingsTest {
protected:
    // Looked up on every call, because the tests replace the settings between calls and an item
    // kept from before would belong to the old ones.
    ConstConfigItem renderer() { return app.platform_settings()["renderer"]; }
};

// The third row shows the difference: with both on in the renderer settings and both off in the
// user's, borderless stays on while fullscreen goes off. In the last row the values are numbers
// and a string, not booleans, and none of them counts as true.
TEST_F(WindowSettingsTest, AUserBorderlessOnlySwitchesOnAndAUserFullscreenDecidesBothWays) {
    struct Case {
        const char *renderer, *user;
        bool borderless, fullscreen;
    } cases[] = {
        {"", "", false, false},
        {"borderless_fullscreen = true, fullscreen = true", "", true, true},
        {"borderless_fullscreen = true, fullscreen = true",
         "borderless_fullscreen = false, fullscreen = false", true, false},
        {"", "borderless_fullscreen = true, fullscreen = true", true, true},
        {"borderless_fullscreen = 1, fullscreen = \"true\"", "fullscreen = 1", false, false},
    };
    for (const Case &c : cases) {
        use_settings(std::string("win32 = { renderer = { ") + c.renderer + " } }");
        use_user_settings(c.user);
        EXPECT_EQ(borderless_fullscreen_setting(renderer(), app.user_settings), c.borderless)
            << c.renderer << c.user;
        EXPECT_EQ(fullscreen_setting(renderer(), app.user_settings), c.fullscreen) << c.renderer << c.user;
    }
}

// Width and height are settled separately. An option other than -1 wins, so 1024 with a user array
// of [800, 600] gives 1024 x 600. A user array hides the renderer's completely: [800] over [1280,
// 720] gives 800 x 1440, the missing height coming from the desktop and not from the 720. A user
// value that is no array is passed over, and the renderer's counts. In the renderer's array a
// first element of 1280.5 discards the 720 too, whereas a bad element in the user's array costs
// only its own dimension.
TEST_F(WindowSettingsTest, TheWindowSizeComesFromTheOptionsTheUserTheRendererOrTheDesktop) {
    struct Case {
        i32 option_width, option_height;
        const char *renderer, *user;
        i32 width, height;
    } cases[] = {
        {-1, -1, "", "", 2560, 1440},
        {-1, -1, "screen_resolution = [1280, 720]", "", 1280, 720},
        {-1, -1, "screen_resolution = [1280]", "", 1280, 1440},
        {-1, -1, "screen_resolution = [1280.5, 720]", "", 2560, 1440},
        {-1, -1, "screen_resolution = 1280", "", 2560, 1440},
        {-1, -1, "screen_resolution = [1280, 720]", "screen_resolution = [800, 600]", 800, 600},
        {-1, -1, "screen_resolution = [1280, 720]", "screen_resolution = [800]", 800, 1440},
        {-1, -1, "screen_resolution = [1280, 720]", "screen_resolution = [\"800\", 600]", 2560, 600},
        {-1, -1, "screen_resolution = [1280, 720]", "screen_resolution = 800", 1280, 720},
        {1024, -1, "screen_resolution = [1280, 720]", "screen_resolution = [800, 600]", 1024, 600},
        {1024, 768, "", "screen_resolution = [800, 600]", 1024, 768},
    };
    for (const Case &c : cases) {
        options.options->window_width = c.option_width;
        options.options->window_height = c.option_height;
        use_settings(std::string("win32 = { renderer = { ") + c.renderer + " } }");
        use_user_settings(c.user);
        const os::ScreenSize size =
            window_size_setting(*options.options, renderer(), app.user_settings, WINDOW_DESKTOP);
        EXPECT_EQ(size.width, c.width) << c.renderer << " | " << c.user;
        EXPECT_EQ(size.height, c.height) << c.renderer << " | " << c.user;
    }

    // Reading a user array of one element grows it to two.
    options.options->window_width = options.options->window_height = -1;
    // The options had to go back to -1 first: the last row left 1024 x 768 in them, which would
    // take the place of the user's array.
    use_user_settings("screen_resolution = [800]");
    window_size_setting(*options.options, renderer(), app.user_settings, WINDOW_DESKTOP);
    EXPECT_EQ(app.user_settings["screen_resolution"].size(), 2u);
}

TEST_F(WindowSettingsTest, TheMainWindowIsAChildBorderlessFullscreenOrWindowed) {
    use_settings("win32 = { window_name = \"Game\", renderer = { screen_resolution = [1280, 720] } }");
    options.options->window_x = 10;
    options.options->window_y = 20;

    // Nothing asks for fullscreen yet, so the position comes from the options and the size from
    // the renderer settings.
    MainWindowSettings s =
        main_window_settings(*options.options, app.platform_settings(), app.user_settings, WINDOW_DESKTOP);
    EXPECT_EQ(s.kind, MAIN_WINDOW_WINDOWED);
    EXPECT_EQ((std::vector<i32>{s.x, s.y, s.size.width, s.size.height}),
              (std::vector<i32>{10, 20, 1280, 720}));
    EXPECT_STREQ(s.title, "Game");

    // Fullscreen ignores both the position options of 10, 20 and the configured 1280 x 720; the
    // window is described as 640 x 480 at the origin.
    use_user_settings("fullscreen = true");
    s = main_window_settings(*options.options, app.platform_settings(), app.user_settings, WINDOW_DESKTOP);
    EXPECT_EQ(s.kind, MAIN_WINDOW_FULLSCREEN);
    EXPECT_EQ((std::vector<i32>{s.x, s.y, s.size.width, s.size.height}), (std::vector<i32>{0, 0, 640, 480}));

    // With both on, borderless wins over fullscreen, and the window covers the whole desktop.
    use_user_settings("fullscreen = true, borderless_fullscreen = true");
    s = main_window_settings(*options.options, app.platform_settings(), app.user_settings, WINDOW_DESKTOP);
    EXPECT_EQ(s.kind, MAIN_WINDOW_BORDERLESS);
    EXPECT_EQ((std::vector<i32>{s.x, s.y, s.size.width, s.size.height}),
              (std::vector<i32>{0, 0, 2560, 1440}));

    // A parent window outranks everything else: the user settings still ask for borderless and
    // fullscreen here.
    options.options->parent_window_handle = 0x1234;
    s = main_window_settings(*options.options, app.platform_settings(), app.user_settings, WINDOW_DESKTOP);
    EXPECT_EQ(s.kind, MAIN_WINDOW_CHILD);

    // A title that is not a string falls back to the default one.
    use_settings("win32 = { window_name = 7 }");
    EXPECT_STREQ(
        main_window_settings(*options.options, app.platform_settings(), app.user_settings, WINDOW_DESKTOP)
            .title,
        "Application");
}

TEST_F(WindowSettingsTest, SetupMakesTheMainWindowWithTheCloseHandlerOnlyWithGraphicsAndWindow) {
    use_settings("win32 = { renderer = { screen_resolution = [1280, 720] } }");
    // Either flag alone is not enough. These rounds must come before the one that succeeds, as
    // main_window is expected to be null after each.
    for (auto flags : {std::pair<u8, u8>{0, 1}, std::pair<u8, u8>{1, 0}}) {
        options.options->graphics = flags.first;
        options.options->window = flags.second;
        app.setup_window();
        EXPECT_EQ(app.main_window, nullptr);
    }

    options.options->graphics = options.options->window = 1;
    app.setup_window();
    ASSERT_NE(app.main_window, nullptr);
    ASSERT_EQ(app.windows.size(), 1u);
    EXPECT_EQ(app.windows[0], app.main_window);
    ASSERT_NE(app.main_window->handle, nullptr);
    EXPECT_EQ(app.main_window->width, 1280u);
    EXPECT_EQ(app.main_window->height, 720u);
    ASSERT_EQ(app.main_window->close_listeners.size(), 1u);
    // The listener carries the application as its context, which is how the static handler finds
    // the object whose window is closing.
    EXPECT_EQ(app.main_window->close_listeners[0].context, &app);
    EXPECT_EQ(app.main_window->close_listeners[0].function, &Application::close_request_handler);
}

} // namespace
} // namespace tarrowen::test
