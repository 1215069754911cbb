// Runs the built engine on the sample game, as tools/run.sh does, in a temporary folder.
#include "support/test_file_system.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarrowen::test {
namespace {

namespace fs = std::filesystem;

// The build's bin folder, where this test program, the engine and the written sample lie.
fs::path bin_folder() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct EngineRun {
    int status;
    std::string errors, log;
};

// Runs the program with the folder as working folder; the sample logs to "sample_game.log" there.
// Leaks are looked for also after a fatal exit: it must leave nothing the checker reports.
EngineRun run_in(const fs::path &folder, const std::vector<std::string> &command) {
    const fs::path errors = folder / "stderr.txt";
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(120);
        FILE *f = freopen(errors.c_str(), "w", stderr);
        if (!f) _exit(121);
        std::vector<char *> argv;
        for (const std::string &a : command)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(122);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file(errors),
            read_file(folder / "sample_game.log")};
}

// The engine copied into the folder, so that it finds the data beside itself.
std::string copy_engine(const fs::path &folder) {
    const fs::path engine = folder / "ulmgard2_dx12";
    fs::copy_file(bin_folder() / "ulmgard2_dx12", engine);
    return engine.string();
}

// Each text in order, each after the one before.
void expect_in_order(const std::string &text, const std::vector<std::string> &parts) {
    size_t at = 0;
    for (const std::string &part : parts) {
        const size_t found = text.find(part, at);
        EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << part << "\n" << text;
        if (found != std::string::npos) at = found + part.size();
    }
}

TEST(GameSampleRunTest, TheBuiltSampleLogsUpdatesTenFramesAndQuitsWithExitCodeZero) {
    TempDirectory folder;
    for (const char *file : {"settings.ini", "exploded_database.db", "data"})
        fs::copy(bin_folder() / file, fs::path(folder.path) / file, fs::copy_options::recursive);
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});

    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    EXPECT_NE(run.errors.find("Exit code 0x00000000"), std::string::npos) << run.errors;
    expect_in_order(run.log, {
                                 "[Log version] 1",
                                 "[Application] STARTUP: game init",
                                 "[Lua] Sample game: started",
                                 "[Lua] Sample game: 10 frames updated, walker at (0.333333, 0.666667, 0)",
                                 "[Application] Lua signals application exit.",
                                 "[Lua] Sample game: shut down after 10 frames",
                                 "[Log end]",
                             });
}

TEST(GameSampleRunTest, ABootScriptWithoutUpdateEndsTheFirstFrameWithAScriptErrorReport) {
    TempDirectory folder;
    const fs::path source = fs::path(folder.path) / "source";
    fs::create_directories(source / "scripts");
    folder.write("source/settings.ini", "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\n"
                                        "win32 = { local_console_log = \"sample_game.log\" }\n");
    folder.write("source/scripts/boot.lua", "function init() print('started') end\n");
    const fs::path writer = bin_folder().parent_path() / "tools" / "write_sample_data";
    ASSERT_EQ(run_in(folder.path, {writer.string(), source.string(), folder.path}).status, 0);

    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0x03) << run.errors << run.log; // the low byte of 0xFA718003
    expect_in_order(run.log,
                    {"[Lua] started", "<<Lua Error>>", "attempt to call a nil value", "<<Script Error>>",
                     "attempt to call a nil value", "<</Script Error>>", "Exit code 0xFA718003"});
    EXPECT_EQ(run.log.find("[Lua] shut"), std::string::npos);
}

// Hostile scripts, data and plug-in files against the built engine: each run ends with a defined
// exit status and its message, never with a crash report.
TEST(GameSampleRunTest, HostileScriptsDataAndPluginsEndWithTheirStatusAndMessage) {
    const struct Case {
        const char *what;
        const char *settings; // added to settings.ini
        const char *boot;
        int status;
        const char *message;
    } cases[] = {
        {"nested coroutines", "",
         "function init()\n"
         "  local co\n"
         "  co = function(n) return coroutine.wrap(function() return co(n + 1)() end) end\n"
         "  co(1)()\n"
         "end\n",
         0x03, "C stack overflow"},
        {"endless allocation", "lua_memory_limit_mb = 32\n",
         "function init()\n"
         "  local t = {}\n"
         "  while true do t[#t + 1] = string.rep('x', 1000) .. #t end\n"
         "end\n",
         0x03, "not enough memory"},
        {"damaged lua resource", "", "function init() require('scripts/helper') end\n", 0x03, "is damaged"},
        {"cut-short plug-in", "",
         "function init() end\nfunction update() trw.Application.quit() end\nfunction render() end\n"
         "function shutdown() end\n",
         // Plug-ins load before the log opens: the run must only get through start-up.
         0x00, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory folder;
        const fs::path source = fs::path(folder.path) / "source";
        fs::create_directories(source / "scripts");
        folder.write("source/settings.ini",
                     std::string("boot_package = \"boot\"\nboot_script = \"scripts/boot\"\n"
                                 "win32 = { local_console_log = \"sample_game.log\" }\n") +
                         c.settings);
        folder.write("source/scripts/boot.lua", c.boot);
        folder.write("source/scripts/helper.lua", "return 'HELPER_MARKER'\n");
        const fs::path writer = bin_folder().parent_path() / "tools" / "write_sample_data";
        ASSERT_EQ(run_in(folder.path, {writer.string(), source.string(), folder.path}).status, 0);
        // The helper's length word claims far more than the resource holds.
        for (const auto &e : fs::recursive_directory_iterator(fs::path(folder.path) / "data")) {
            if (!e.is_regular_file() || read_file(e.path()).find("HELPER_MARKER") == std::string::npos)
                continue;
            std::fstream f(e.path(), std::ios::in | std::ios::out | std::ios::binary);
            const char huge[4] = {'\xff', '\xff', '\xff', '\x7f'};
            f.write(huge, 4);
        }
        // A copy of a real plug-in, cut in the middle as an interrupted copy would leave it.
        fs::create_directories(fs::path(folder.path) / "plugins");
        const fs::path cut = fs::path(folder.path) / "plugins" / "cut_short.so";
        fs::copy_file(bin_folder().parent_path() / "test_plugins" / "test_plugin_client.so", cut);
        fs::resize_file(cut, fs::file_size(cut) / 3);

        const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
        const std::string all = run.errors + run.log;
        EXPECT_EQ(run.status, c.status) << all;
        if (*c.message) {
            EXPECT_NE(all.find(c.message), std::string::npos) << all;
        }
        for (const char *crash : {"<<Crash>>", "Crash in exception handler", "Stack overflow"})
            EXPECT_EQ(all.find(crash), std::string::npos) << crash << "\n" << all;
    }
}

} // namespace
} // namespace tarrowen::test
