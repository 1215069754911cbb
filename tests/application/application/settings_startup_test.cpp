#include "settings_test_support.h"

#include "engine/physics/physics_sdk.h"
#include "foundation/utility/file_log.h"

namespace tarrowen::test {
namespace {

class SettingsStartupTest : public WithGlobalAllocators {
protected:
    // The game factory is process-wide, so it is installed before each test and cleared after it.
    void SetUp() override { FakeGame::install(); }
    void TearDown() override { set_default_game_factory(nullptr); }
};

TEST_F(SettingsStartupTest, StartUpTakesIncludedAndUserSettingsAndShutdownReleasesWhatTheyMade) {
    DataFolder data("INCLUDE = \"win32\"\nphysx = { step_frequency = 30 }");
    data.folder.write(
        "bin/win32.ini",
        "win32 = { user_settings = \"%APPDATA%/user.ini\", local_console_log = \"%APPDATA%/run.log\","
        "  renderer = { aspect_ratio = 1.5, screen_resolution = [1280, 720] } }");
    mkdir(data.folder.file("appdata").c_str(), 0755);
    data.folder.write("appdata/user.ini", "aspect_ratio = 2\nscreen_resolution = [1024, 768]");
    // Set before the application exists, since %APPDATA% in the settings leads to this folder.
    // Being declared after data, it is undone before the folder goes.
    ScopedEnvironment appdata("XDG_CONFIG_HOME", data.folder.file("appdata"));

    Options o({data.executable()});
    Application app(*o.options);
    app.run();
    // The user's 2 beats the included 1.5, just as 1024 by 768 beats 1280 by 720.
    EXPECT_EQ(app.aspect_ratio, 2.0f);
    EXPECT_EQ(app.default_physics_settings.step_frequency, 30);
    ASSERT_NE(app.main_window, nullptr);
    EXPECT_EQ(app.main_window->width, 1024u);
    EXPECT_EQ(app.main_window->height, 768u);
    EXPECT_NE(file_log(), nullptr);
    // Called by hand so that the cleared pointers and the log's closing line can be checked while
    // app still exists.
    app.shutdown();

    EXPECT_EQ(app.main_window, nullptr);
    EXPECT_EQ(file_log(), nullptr);
    EXPECT_NE(data.folder.read("appdata/run.log").find("[Log end]"), std::string::npos);
}

} // namespace
} // namespace tarrowen::test
