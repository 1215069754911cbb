/*
 * Checks how macros in a path are replaced by folders, the session, dates and random tags. Each
 * case goes through `expanded`, which runs the in-place expansion on a copy. Session and random
 * tags are process-wide state, so the fixture resets them, and the folder tests set the
 * environment variables they depend on.
 */
#include "settings_test_support.h"

#include "application/application/path_macros.h"
#include "foundation/os/directory.h"
#include "foundation/utility/crash_report.h"

#include <regex>

namespace tarrowen::test {
namespace {

class PathMacrosTest : public WithGlobalAllocators {
protected:
    PathMacrosTest() {
        // Restarts the sequence of random tags, so the exact tags expected below do not depend on
        // which tests ran before.
        reset_path_macros_for_tests();
        crash_report::set_session(nullptr);
    }
    ~PathMacrosTest() override { crash_report::set_session(nullptr); }

    static std::string expanded(const std::string &path) {
        DynamicString text(memory_globals::default_allocator(), path.c_str());
        expand_path_macros(text);
        return text.c_str();
    }
};

TEST_F(PathMacrosTest, FoldersAndSessionReplaceTheirMacrosAndOtherWordsStay) {
    // The slash at the end is there on purpose: the folder is expected without it, so a path that
    // adds its own slash does not get two.
    ScopedEnvironment appdata("XDG_CONFIG_HOME", "/home/u/config/");
    const std::string temp = os::temp_directory();
    // Backslashes come out as slashes, but a doubled slash inside the path is kept. Macro names
    // match only in capitals, and an unknown name or a lone percent sign stays as written.
    struct Case {
        std::string path, expected;
    } cases[] = {
        {"logs/console.txt", "logs/console.txt"},
        {"%APPDATA%\\Game\\user.ini", "/home/u/config/Game/user.ini"},
        {"%STEAMUSER%/saves/%APPDATA%", "/home/u/config/saves//home/u/config"},
        {"%TEMP%dump.dmp", temp + "dump.dmp"},
        {"%appdata%/%Temp%/x", "%appdata%/%Temp%/x"},
        {"%HOME%/%%/100%", "%HOME%/%%/100%"},
        {"run-%SESSION%.log", "run-(session not set).log"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expanded(c.path), c.expected) << c.path;

    crash_report::set_session("0a1b2c3d-0000-0000-0000-000000000000");
    EXPECT_EQ(expanded("%SESSION%/%SESSION%"),
              "0a1b2c3d-0000-0000-0000-000000000000/0a1b2c3d-0000-0000-0000-000000000000");
}

TEST_F(PathMacrosTest, DatesAndTimesFollowTheirFormats) {
    const std::string path = expanded("%DATE%_%TIME%|%UTCDATE%_%UTCTIME%");
    // Tests only the shape, since the values change with the clock. Times are separated by dots,
    // and the UTC pair has the same form as the local one.
    const std::regex format(
        "\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d\\|\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d");
    EXPECT_TRUE(std::regex_match(path, format)) << path;
}

TEST_F(PathMacrosTest, EveryExpansionDrawsTheNextRandomTagWhetherOrNotItIsUsed) {
    // One tag is drawn for each expansion, so both macros in a path get the same text and the next
    // path gets a new one.
    EXPECT_EQ(expanded("%RANDOM%/%RANDOM%.log"), "hcfadqhe/hcfadqhe.log");
    EXPECT_EQ(expanded("%RANDOM%"), "vmrohibu");

    reset_path_macros_for_tests();
    // Nothing is replaced here, yet the first tag is used up. That is why the next line sees the
    // second tag, the same one as above.
    EXPECT_EQ(expanded("no macros"), "no macros");
    EXPECT_EQ(expanded("%random%-%RANDOM%"), "%random%-vmrohibu");
}

// The folder's own text contains the macro. If the search went back over what it had just
// inserted, it would never finish.
TEST_F(PathMacrosTest, AReplacementHoldingItsMacroIsNotExpandedAgain) {
    ScopedEnvironment appdata("XDG_CONFIG_HOME", "/x/%APPDATA%");
    EXPECT_EQ(expanded("%APPDATA%/a/%APPDATA%"), "/x/%APPDATA%/a//x/%APPDATA%");
}

TEST_F(PathMacrosTest, TheApplicationDataFolderFallsBackToTheHomeConfigFolder) {
    ScopedEnvironment home("HOME", "/home/u");
    // Slashes at the end are trimmed. An empty, relative or unset variable counts as absent and
    // leads to `.config` under the home folder.
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    } cases[] = {
        {"/cfg", "/cfg"},
        {"/cfg//", "/cfg"},
        {"", "/home/u/.config"},
        {"relative/cfg", "/home/u/.config"},
        {std::nullopt, "/home/u/.config"},
    };
    for (const Case &c : cases) {
        ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(expanded("%APPDATA%"), c.expected) << c.xdg.value_or("(unset)");
    }

    ScopedEnvironment xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironment no_home("HOME", std::nullopt);
    // Starts with old text to show that a failed lookup empties the result instead of leaving it
    // as it was.
    DynamicString folder(memory_globals::default_allocator(), "stale");
    EXPECT_FALSE(app_data_folder(folder));
    EXPECT_EQ(folder, "");
    // With no folder to be found the macro becomes empty text, so the path starts at the root.
    EXPECT_EQ(expanded("%APPDATA%/user.ini"), "/user.ini");
}

} // namespace
} // namespace tarrowen::test
