/*
 * Checks how the application loads its per-user settings at start-up and how it saves them again.
 * A test points the user_settings entry at a path, lets setup_settings read what is there or puts
 * values in place with use_user_settings, then saves and compares the return code, the file text
 * and the reported path. The two directions are linked: a file found broken at loading is kept
 * under .bak by the first save that follows.
 */
#include "settings_test_support.h"

#include "application/application/user_settings.h"

#include <sys/stat.h>

namespace tarrowen::test {
namespace {

const char *const USER_SETTINGS = "win32 = { user_settings = \"%APPDATA%\\\\game\\\\user_settings.ini\" }";

class UserSettingsTest : public SettingsTest {
protected:
    UserSettingsTest() { write("settings.ini", USER_SETTINGS); }

    std::string user_file(const std::string &suffix = "") const {
        return data.folder.read("appdata/game/user_settings.ini" + suffix);
    }
    bool user_file_exists(const std::string &suffix) const {
        return access(appdata_file("game/user_settings.ini" + suffix).c_str(), F_OK) == 0;
    }
    // The results of mkdir are ignored on purpose of repetition: a second call finds both folders
    // there and still writes the file.
    void write_user_file(const std::string &text) {
        mkdir(data.folder.file("appdata").c_str(), 0755);
        mkdir(data.folder.file("appdata/game").c_str(), 0755);
        data.folder.write("appdata/game/user_settings.ini", text);
    }
    // Copies the failed path out, because the DynamicString that receives it ends with this call.
    // The next save overwrites failed_path, so it belongs to the latest save only.
    u32 save() {
        DynamicString failed(memory_globals::default_allocator());
        const u32 code = app.save_user_settings(failed);
        failed_path = failed.c_str();
        return code;
    }

    std::string failed_path;
};

TEST_F(UserSettingsTest, StartUpReadsTheUserFileAndABrokenOneLeavesNoneAndSetsTheFlag) {
    struct Case {
        std::optional<std::string> file; // nullopt: there is none
        // Keys come out in alphabetical order, whatever their order in the file, and settings
        // without a value give a lone line break.
        std::string expected;            // the user settings as settings text
        bool broken;
        std::string logged;
    } cases[] = {
        {std::nullopt, "\n", false, ""},
        {"vsync = true\nscreen_resolution = [800, 600]", "\nscreen_resolution = [ 800 600 ]\nvsync = true\n",
         false, ""},
        // The file is named, and the parser's own text follows.
        {"vsync = true\nbroken = [1, 2", "\n", true,
         "The user settings file `" + appdata_file("game/user_settings.ini") +
             "` does not parse, so its settings are not used and the defaults apply.\nParse error '"},
        {std::string(USER_SETTINGS_MAX_LENGTH + 1, ' '), "\n", true, "Cannot read the user settings: "},
    };
    // The last row is one character over USER_SETTINGS_MAX_LENGTH. It must fail while being read,
    // with "Cannot read", and not in the parser as the row before it does.
    for (const Case &c : cases) {
        unlink(appdata_file("game/user_settings.ini").c_str());
        if (c.file) write_user_file(*c.file);
        // setup_settings fills app.settings anew, so the block from the previous run is given back
        // first. The flag and the log are cleared too, or a broken row would show through in the
        // next one.
        app.allocator.deallocate(app.settings);
        app.user_settings_load_error = 0;
        log.writes.clear();

        app.setup_settings();
        EXPECT_EQ(settings_text(app.user_settings), c.expected);
        EXPECT_EQ(app.user_settings.is_nil(), c.expected == "\n");
        EXPECT_EQ(bool(app.user_settings_load_error), c.broken);
        if (!c.logged.empty()) {
            EXPECT_TRUE(logged_error(log, c.logged)) << log.text();
        }
    }
}

TEST_F(UserSettingsTest, SavingWritesEachArrayElementOnItsOwnLineAndLeavesNilsOut) {
    app.setup_settings();
    use_user_settings("screen_resolution = [1280, 720]\nfullscreen = false\nname = \"a \\\"b\\\"\"");
    // The lookup assigns nothing, so the key has no value and must be missing from the text
    // expected below.
    app.user_settings["read_but_never_set"];

    EXPECT_EQ(save(), USER_SETTINGS_OK);
    EXPECT_EQ(user_file(),
              "\nfullscreen = false\nname = \"a \\\"b\\\"\"\nscreen_resolution = [\n\t1280\n\t720\n]\n");
    EXPECT_FALSE(user_file_exists(".new"));
    EXPECT_FALSE(user_file_exists(".bak"));

    // What was saved is read back at the next start.
    app.user_settings.reset();
    // Both the user settings and the parsed settings are dropped first, so the 720 checked below
    // can only come from the file.
    app.allocator.deallocate(app.settings);
    app.setup_settings();
    EXPECT_EQ(app.user_settings["screen_resolution"].element(1).to_integer(), 720);
    EXPECT_FALSE(app.user_settings_load_error);
}

TEST_F(UserSettingsTest, ABrokenUserFileIsKeptOnceBesideTheFirstSave) {
    write_user_file("broken = {");
    app.setup_settings();
    ASSERT_TRUE(app.user_settings_load_error);

    // The new values replace the empty settings left by the failed load; the broken text is by now
    // only on disk, and the save has to move it aside before writing.
    use_user_settings("vsync = true");
    EXPECT_EQ(save(), USER_SETTINGS_OK);
    EXPECT_EQ(user_file(), "\nvsync = true\n");
    EXPECT_EQ(user_file(".bak"), "broken = {");

    // Later saves replace the file, never the kept one.
    use_user_settings("vsync = false");
    EXPECT_EQ(save(), USER_SETTINGS_OK);
    EXPECT_EQ(user_file(), "\nvsync = false\n");
    EXPECT_EQ(user_file(".bak"), "broken = {");
}

TEST_F(UserSettingsTest, SavingFailsWithoutAFileNameAFolderOrAWritablePath) {
    // An entry that is not a string counts as no file name, just like a missing entry.
    use_settings("win32 = { user_settings = 5 }");
    EXPECT_EQ(save(), ERROR_NO_FILE_IN_SETTINGS);
    use_settings("");
    EXPECT_EQ(save(), ERROR_NO_FILE_IN_SETTINGS);

    use_settings(USER_SETTINGS);
    {
        // HOME has to go as well, since it is the usual fallback for an unset XDG_CONFIG_HOME.
        // Both come back at the closing brace, and the later save gets past the folder lookup
        // again.
        ScopedEnvironment xdg("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnvironment home("HOME", std::nullopt);
        EXPECT_EQ(save(), ERROR_NO_APPDATA_FOLDER);
    }

    // The folder that should hold the file is a file.
    mkdir(data.folder.file("appdata").c_str(), 0755);
    data.folder.write("appdata/game", "");
    EXPECT_EQ(save(), ERROR_CAN_NOT_OPEN_FILE);
    EXPECT_EQ(failed_path, appdata_file("game/user_settings.ini"));
    // The setting is written with backslashes, but the path handed to the file system and reported
    // on failure must have none.
    EXPECT_EQ(failed_path.find('\\'), std::string::npos);
}

TEST_F(UserSettingsTest, APathWithoutTheMacroIsUsedAsItStands) {
    const std::string path = data.folder.file("elsewhere/user.ini");
    use_settings("win32 = { user_settings = \"" + path + "\" }");
    use_user_settings("a = 1");
    EXPECT_EQ(save(), USER_SETTINGS_OK);
    EXPECT_EQ(data.folder.read("elsewhere/user.ini"), "\na = 1\n");
}

} // namespace
} // namespace tarrowen::test
