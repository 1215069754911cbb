/*
 * Runs the crash monitor in child processes that exit with the game either still set up or
 * properly shut down, and checks the exit status and the log text on standard error. Both builds
 * must behave alike.
 */
#include "peripheral_test_support.h"

#include <cstdio>
#include <gmock/gmock.h>
#include <unistd.h>

namespace tarrowen::test {
namespace {

// The child's log lines go to its standard error, where the death test reads them.
struct StandardErrorSink : LogSink {
    // Writes straight to descriptor 2 without buffering, so no text waits for a flush when the
    // process ends. The `!` uses the result, which keeps compilers from warning that it is
    // ignored.
    void write(const char *bytes, u64 size) override { (void)!::write(2, bytes, size); }
    void flush() override {}
    const char *local_path() override { return ""; }
};

using ExitwatchTest = PeripheralPluginTest;

size_t occurrences(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// In a child process: the crash monitor loaded by the host, the game set up, then exit(code).
[[noreturn]] void exit_while_game_runs(const fs::path &plugin, int code, bool orderly) {
    // The sink is set before the plug-in loads, so that lines logged from then on reach the
    // parent.
    static StandardErrorSink sink;
    logging::set_sink(&sink);
    PluginManager::load_plugin(plugin.c_str(), PluginManager::CLIENT_TYPE_FLAGS);
    PluginManager::setup_game(nullptr, nullptr, nullptr);
    if (orderly) {
        PluginManager::shutdown_game();
        PluginManager::unload_plugins();
    }
    // `exit` runs exit handlers and static destructors, which `_exit` would skip.
    exit(code);
}

TEST_F(ExitwatchTest, AnExitWhileTheGameIsSetUpLogsTheExitCodeOnce) {
    // The parent sees only the low eight bits, so 0x1AB arrives as 0xAB, while the log must keep
    // the full code. Code 0 is logged too.
    const struct {
        int code;
        int status; // what the parent sees: eight bits
        const char *text;
    } cases[] = {{3, 3, "0x3"}, {0, 0, "0"}, {0x1AB, 0xAB, "0x1ab"}};
    for (const char *build : {EXITWATCH_RELEASE, EXITWATCH_DEV}) {
        const fs::path plugin = put(build);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(build) + " exit " + std::to_string(c.code));
            // The closing newline matters: without it the text for code 0 would also match the
            // start of "0x3".
            const std::string line =
                "error:   [ExitWatch] Detected shutdown with error code: " + std::string(c.text) + "\n";
            EXPECT_EXIT(exit_while_game_runs(plugin, c.code, false), testing::ExitedWithCode(c.status),
                        testing::Truly([&](const std::string &out) { return occurrences(out, line) == 1; }));
        }
    }
}

TEST_F(ExitwatchTest, AnOrderlyShutdownLogsNothing) {
    for (const char *build : {EXITWATCH_RELEASE, EXITWATCH_DEV}) {
        SCOPED_TRACE(build);
        const fs::path plugin = put(build);
        // Code 0 is logged when the game is still set up, so the silence here comes from the
        // shutdown, not from the code.
        EXPECT_EXIT(exit_while_game_runs(plugin, 0, true), testing::ExitedWithCode(0),
                    testing::Not(testing::HasSubstr("ExitWatch")));
    }
}

} // namespace
} // namespace tarrowen::test
