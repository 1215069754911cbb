/*
 * Loads settings files from a temporary data folder and checks how includes merge, which errors
 * are fatal and how the application takes up the result. Most tests write a few .ini files and
 * compare the loaded tree, or the message of the fatal error, with the expected text. The last two
 * go through the application's own loading and check the compiled settings and the boot package.
 */
#include "settings_test_support.h"

#include "application/application/settings_loading.h"
#include "foundation/network/file_client.h"
#include "support/crash_capture.h"

namespace tarrowen::test {
namespace {

class SettingsLoadingTest : public SettingsTest {
protected:
    // settings.ini loaded with its includes, as settings text.
    std::string loaded() {
        FileClient files(options.options->data_directory.c_str());
        ConfigValue root(memory_globals::default_allocator());
        load_settings(files, "settings.ini", root);
        // Expected trees pass through the same writer, so their spacing need not match that of the
        // files.
        return settings_text(root);
    }
    // The message of the fatal error that loading settings.ini ends in.
    std::string fatal_message() {
        CrashCapture crash;
        crash.exit_code_of([&] { loaded(); });
        // An empty result means that no fatal error was reported, which fails against any of the
        // messages expected below.
        return crash.reports.empty() ? "" : crash.reports[0].message;
    }
};

TEST_F(SettingsLoadingTest, IncludesMergeIntoTheirObjectLaterFilesWinningAndLeaveNoIncludeMember) {
    // Included values beat those of the including file, wherever INCLUDE stands: x ends as "a",
    // and keep in nested goes from 1 to 2. Objects on both sides merge key by key, while a scalar
    // and an object replace each other whole.
    write("settings.ini", "INCLUDE = [\"a\", \"b\"]\n"
                          "x = \"main\"\n"
                          "main_only = 1\n"
                          "merged = { main = 1, both = \"main\" }\n"
                          "becomes_object = 5\n"
                          "becomes_scalar = { z = 1 }\n"
                          "nested = { INCLUDE = \"n\", keep = 1, deeper = { INCLUDE = [\"d\"] } }\n");
    write("a.ini", "x = \"a\"\n"
                   "shared = \"a\"\n"
                   "merged = { a = 1, both = \"a\" }\n"
                   "becomes_object = { q = 1 }\n"
                   "becomes_scalar = 3\n");
    // Being later in the list, b.ini wins over a.ini for shared. Its own include brings in c.ini,
    // so from_c reaches the root through two files.
    write("b.ini", "shared = \"b\"\nINCLUDE = \"c\"");
    write("c.ini", "from_c = true");
    write("n.ini", "keep = 2\ninner = true");
    write("d.ini", "d = 4");

    ConfigValue expected = parsed("becomes_object = { q = 1 }\n"
                                  "becomes_scalar = 3\n"
                                  "from_c = true\n"
                                  "main_only = 1\n"
                                  "merged = { a = 1, both = \"a\", main = 1 }\n"
                                  "nested = { deeper = { d = 4 }, inner = true, keep = 2 }\n"
                                  "shared = \"b\"\n"
                                  "x = \"a\"\n");
    EXPECT_EQ(loaded(), settings_text(expected));
}

TEST_F(SettingsLoadingTest, IncludeNamesAlwaysGetTheIniExtensionAndEmptyFilesAddNothing) {
    // The extension is added even to a name that already has it, so "c.ini" is looked up as
    // c.ini.ini. An empty file is valid and is no parse error.
    write("settings.ini", "INCLUDE = [\"c.ini\", \"empty\"]\nx = 1");
    write("c.ini.ini", "y = 2");
    write("empty.ini", "");
    EXPECT_EQ(loaded(), settings_text(parsed("x = 1\ny = 2")));
}

TEST_F(SettingsLoadingTest, UnreadableOrBrokenSettingsEndTheProcess) {
    const std::string not_found =
        "Game data not found (it is read from the folder of the engine's executable).\n\n";
    struct Case {
        const char *settings; // null: there is no settings.ini
        // The message is only the expected beginning; for parse errors it stops before the
        // parser's own wording.
        std::string included, message;
    } cases[] = {
        {nullptr, "", not_found + "File does not exist `" + data.folder.file("bin/settings.ini") + "`"},
        {"INCLUDE = \"gone\"", "",
         not_found + "File does not exist `" + data.folder.file("bin/gone.ini") + "`"},
        {"x = [1, 2", "", "Settings file `settings.ini` does not parse.\n\nParse error '"},
        {"INCLUDE = \"inc\"", "y = {", "Settings file `inc.ini` does not parse.\n\nParse error '"},
    };
    for (const Case &c : cases) {
        if (c.settings)
            write("settings.ini", c.settings);
        else
            unlink(data.folder.file("bin/settings.ini").c_str());
        // Written for every row, though only the last one includes it.
        write("inc.ini", c.included);
        const std::string message = fatal_message();
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
}

TEST_F(SettingsLoadingTest, AnIncludeCycleIsFatalAndNamesTheChain) {
    // The chain runs through an INCLUDE inside an object as well as those at the top level. c.ini
    // is finished before b.ini turns to a.ini again, so it is not named.
    write("settings.ini", "INCLUDE = \"a\"");
    write("a.ini", "nested = { INCLUDE = \"b\" }");
    write("b.ini", "INCLUDE = [\"c\", \"a\"]");
    write("c.ini", "c = 1");
    EXPECT_EQ(fatal_message(),
              "Settings files include each other without end: settings.ini -> a.ini -> b.ini -> a.ini");

    write("settings.ini", "INCLUDE = \"settings\"");
    EXPECT_EQ(fatal_message(), "Settings files include each other without end: settings.ini -> settings.ini");
}

TEST_F(SettingsLoadingTest, AFileIncludedTwiceSideBySideIsNoCycle) {
    // Only a file that is still being loaded closes a cycle. Here a.ini is finished each time
    // before it is asked for again, whether at the same level or inside another object.
    write("settings.ini", "INCLUDE = [\"a\", \"a\"]\none = { INCLUDE = \"a\" }");
    write("a.ini", "a = 1");
    EXPECT_EQ(loaded(), settings_text(parsed("a = 1\none = { a = 1 }")));
}

TEST_F(SettingsLoadingTest, TheSecondFileMergesInButCannotChooseTheBootPackage) {
    write("settings.ini", "boot_package = \"boot\"\nwin32 = { a = 1, b = 1 }");
    write("server.ini", "boot_package = \"other\"\nwin32 = { b = 2 }");
    write("plain.ini", "x = 1");
    write("late.ini", "boot_package = \"late\"");

    // Settings from the second file win key by key: b becomes 2 and a stays 1. The boot package id
    // comes from the first file alone, although the merged tree then holds "other".
    app.settings = app.load_engine_settings("settings.ini", "server.ini", app.allocator);
    EXPECT_EQ(app.boot_package_id, IdString64("boot").id());
    EXPECT_EQ(app.platform_settings()["a"].to_integer(), 1);
    EXPECT_EQ(app.platform_settings()["b"].to_integer(), 2);
    EXPECT_STREQ(app.settings_root()["boot_package"].c_str(), "other");

    // The first block must be freed before its pointer is overwritten; the fixture's destructor
    // frees the second.
    app.allocator.deallocate(app.settings);
    app.settings = app.load_engine_settings("plain.ini", "late.ini", app.allocator);
    // plain.ini names no boot package, and even then the one in late.ini is not taken up.
    EXPECT_EQ(app.boot_package_id, IdString64("").id());
}

TEST_F(SettingsLoadingTest, SetupCompilesSettingsIniWithItsIncludes) {
    write("settings.ini", "INCLUDE = \"platform\"\nboot_package = \"boot\"");
    write("platform.ini", "win32 = { window_name = \"Game\" }");
    // The window name is found only in the included file, so reading it back shows that includes
    // are merged before the settings are compiled. Without a user_settings key the user's settings
    // stay nil, and that is no load error.
    app.setup_settings();
    EXPECT_EQ(app.boot_package_id, IdString64("boot").id());
    EXPECT_STREQ(app.platform_settings()["window_name"].c_str(), "Game");
    EXPECT_TRUE(app.settings_root()["INCLUDE"].is_nil());
    EXPECT_TRUE(app.user_settings.is_nil());
    EXPECT_FALSE(app.user_settings_load_error);
}

} // namespace
} // namespace tarrowen::test
