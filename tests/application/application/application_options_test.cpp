/*
 * Checks how a command line becomes an ApplicationOptions record. A test passes strings to
 * Options, which builds the record in its constructor, and then compares the record's fields. The
 * first string is the executable path, from which the data or bundle folder is derived; the
 * strings after it are walked as options. No Application is made here, so outcomes depend on the
 * strings and on which folders exist at that moment.
 */
#include "application_test_support.h"

#include "foundation/config/global_allocators.h"

namespace tarrowen::test {
namespace {

class ApplicationOptionsTest : public WithGlobalAllocators {};

TEST_F(ApplicationOptionsTest, WithoutOptionsTheRecordHoldsItsDefaults) {
    Options o({"/games/ulmgard/bin/ulmgard2"});
    const ApplicationOptions &a = *o.options;
    EXPECT_EQ(a.data_directory, "/games/ulmgard/bin");
    EXPECT_FALSE(a.bundle_mode());
    EXPECT_EQ(a.platform_name, "win32");
    EXPECT_EQ(a.settings_file_name, "settings.ini");
    EXPECT_EQ(a.second_settings_file_name, "");
    EXPECT_EQ(a.console, 1);
    EXPECT_EQ(a.graphics, 1);
    EXPECT_EQ(a.window, 1);
    EXPECT_EQ(a.raw_mouse_input, 1);
    EXPECT_EQ(a.version_request, 0);
    EXPECT_EQ(a.silent_mode, 0);
    EXPECT_EQ(a.crash_dump_request, 0);
    EXPECT_EQ(a.network_address, 0u);
    // -1 means no launcher id was given. It has to differ from 0, which a value that is not a
    // number produces.
    EXPECT_EQ(a.launcher_id, -1);
    EXPECT_EQ(a.window_x, -1);
    EXPECT_EQ(a.window_height, -1);
    EXPECT_EQ(a.parent_window_handle, 0u);
}

// One row gives the arguments and all the fields the walk may touch, so a row also fails when an
// option changes a field that is not its own.
struct OptionCase {
    std::vector<std::string> arguments; // after the executable
    u8 console, version_request, silent_mode, crash_dump_request;
    u32 network_address;
    i32 launcher_id;
};

TEST_F(ApplicationOptionsTest, TheWalkReadsOptionsAndTheirValues) {
    const OptionCase cases[] = {
        {{"-no-console"}, 0, 0, 0, 0, 0, -1},
        {{"--no-console", "--silent-mode", "-crash-dump"}, 0, 0, 1, 1, 0, -1},
        {{"--version"}, 1, 1, 0, 0, 0, -1},
        {{"--", "--version", "-no-console"}, 1, 0, 0, 0, 0, -1},
        {{"---version", "-", "version", "--Version"}, 1, 0, 0, 0, 0, -1},
        {{"--network-ip", "10.0.0.7"}, 1, 0, 0, 0, 0x0A000007, -1},
        {{"-network-ip", "0x0A.0.0.010"}, 1, 0, 0, 0, 0x0A000008, -1},
        {{"--network-ip", "1.256.0.1"}, 1, 0, 0, 0, 0x01000001, -1}, // 256 spills into the top byte
        {{"--network-ip", "10.0.0", "--silent-mode"}, 1, 0, 1, 0, 0, -1},
        {{"--network-ip", "--version"}, 1, 0, 0, 0, 0, -1}, // the value is consumed, unread
        {{"--network-ip"}, 1, 0, 0, 0, 0, -1},
        {{"--launcher", "42"}, 1, 0, 0, 0, 0, 42},
        {{"--launcher", "abc"}, 1, 0, 0, 0, 0, 0},
        {{"--launcher", "--version"}, 1, 0, 0, 0, 0, 0},
        {{"--launcher"}, 1, 0, 0, 0, 0, -1},
    };
    for (const OptionCase &c : cases) {
        std::vector<std::string> line = {"bin/ulmgard2"};
        line.insert(line.end(), c.arguments.begin(), c.arguments.end());
        Options o(line);
        const ApplicationOptions &a = *o.options;
        // All rows run in one test and a failed EXPECT does not stop it, so the label is what
        // tells which row failed.
        const std::string label = testing::PrintToString(c.arguments);
        EXPECT_EQ(a.console, c.console) << label;
        EXPECT_EQ(a.version_request, c.version_request) << label;
        EXPECT_EQ(a.silent_mode, c.silent_mode) << label;
        EXPECT_EQ(a.crash_dump_request, c.crash_dump_request) << label;
        EXPECT_EQ(a.network_address, c.network_address) << label;
        EXPECT_EQ(a.launcher_id, c.launcher_id) << label;
    }
}

// Arguments that name no option are listed for the warning; option values, Steam connect
// arguments and everything after "--" are not.
TEST_F(ApplicationOptionsTest, UnknownArgumentsAreListedAndHelpIsRequested) {
    // Unknown arguments keep their dashes, are wrapped in backticks and are joined by a comma and
    // a space. After "--" the walk ends: "level=2" is not listed and "--help" requests nothing. A
    // "+connect" without its value is accepted too.
    const struct {
        std::vector<std::string> arguments;
        const char *unknown;
        u8 help_request;
    } cases[] = {
        {{}, "", 0},
        {{"--help"}, "", 1},
        {{"-h", "-help"}, "", 1},
        {{"games/mine", "--fullscreen"}, "`games/mine`, `--fullscreen`", 0},
        {{"--network-ip", "10.0.0.1", "--launcher", "7", "--no-console"}, "", 0},
        {{"+connect", "10.0.0.2:4000", "+password", "x", "+connect_lobby", "5"}, "", 0},
        {{"--silent-mode", "--", "level=2", "--help"}, "", 0},
        {{"+connect"}, "", 0},
    };
    for (const auto &c : cases) {
        std::vector<std::string> line = {"bin/ulmgard2"};
        line.insert(line.end(), c.arguments.begin(), c.arguments.end());
        Options o(line);
        const std::string label = testing::PrintToString(c.arguments);
        EXPECT_EQ(o.options->unknown_arguments, c.unknown) << label;
        EXPECT_EQ(o.options->help_request, c.help_request) << label;
    }
}

TEST_F(ApplicationOptionsTest, ABundleBesideTheExecutableFolderSwitchesToBundleMode) {
    DataFolder data("");
    Options loose({data.executable()});
    EXPECT_FALSE(loose.options->bundle_mode());
    EXPECT_EQ(loose.options->data_directory, data.folder.file("bin").c_str());

    // The folder is made only after `loose` was built. Both records come from the same path, so
    // the difference between them comes from the file system alone.
    mkdir(data.folder.file("bundle").c_str(), 0755);
    data.folder.write("bundle/settings.ini", "");
    Options bundled({data.executable()});
    EXPECT_TRUE(bundled.options->bundle_mode());
    // The path is joined as text and not normalised, so the ".." stays in it. In bundle mode the
    // data directory is left empty.
    EXPECT_EQ(bundled.options->bundle_directory, (data.folder.file("bin") + "/../bundle").c_str());
    EXPECT_EQ(bundled.options->data_directory, "");
}

TEST_F(ApplicationOptionsTest, AnExecutableWithoutFolderLooksInTheWorkingFolder) {
    Options o({"ulmgard2"});
    EXPECT_EQ(o.options->data_directory, "");
    // A backslash also ends the folder part, whatever platform the test runs on.
    Options windows_style({"C:\\games\\bin\\ulmgard2.exe"});
    EXPECT_EQ(windows_style.options->data_directory, "C:\\games\\bin");
}

} // namespace
} // namespace tarrowen::test
