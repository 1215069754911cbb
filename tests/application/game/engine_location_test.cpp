// Starting the engine as people do: through a symlink or a name found on PATH, from another
// working folder. The data lies beside the real executable, and the process keeps its name.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

// Marks its fifth frame with "running" (in the working folder) and quits once "stop" is there.
const char *const WAITING_SCRIPT = "local frames = 0\n"
                                   "function init() end\nfunction render() end\nfunction shutdown() end\n"
                                   "function update()\n"
                                   "  frames = frames + 1\n"
                                   "  if frames == 5 then io.open('running', 'w'):close() end\n"
                                   "  if io.open('stop', 'r') then trw.Application.quit() end\n"
                                   "end\n";

std::string process_name(pid_t pid) {
    std::string name = read_whole_file("/proc/" + std::to_string(pid) + "/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

TEST(EngineLocationTest, ASymlinkOrPathStartFindsTheDataBesideTheRealExecutable) {
    TempDirectory game;
    ASSERT_EQ(write_boot_game(game, SAMPLE_SETTINGS, WAITING_SCRIPT), 0);
    const std::string engine = copy_engine(game.path);
    const struct {
        const char *name;
        bool through_path;
    } cases[] = {{"symlink", false}, {"PATH", true}};
    for (const auto &c : cases) {
        TempDirectory work;
        const fs::path link = fs::path(work.path) / "bin" / "engine";
        fs::create_directories(link.parent_path());
        fs::create_symlink(engine, link);
        // The shell finds the name on PATH and runs it with that name as its first argument.
        const std::vector<std::string> command =
            c.through_path ? std::vector<std::string>{"/bin/sh", "-c", "exec engine"}
                           : std::vector<std::string>{link.string()};
        const pid_t pid =
            start_in(work.path, command, false, {{"PATH", link.parent_path().string() + ":/usr/bin:/bin"}});
        const fs::path running = fs::path(work.path) / "running";
        for (int i = 0; i < 6000 && !fs::exists(running) && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
            usleep(10000);
        const std::string name = fs::exists(running) ? process_name(pid) : "";
        work.write("stop", "");
        const EngineRun run = finish_in(work.path, pid, 60);
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.errors;
        // The name it was started by (the system's), not one the engine gave its main thread.
        EXPECT_EQ(name, "engine") << c.name;
    }
}

TEST(EngineLocationTest, MissingDataNamesTheFolderSearched) {
    TempDirectory game;
    const std::string engine = copy_engine(game.path);
    TempDirectory work;
    const fs::path link = fs::path(work.path) / "engine";
    fs::create_symlink(engine, link);
    const EngineRun run = run_in(work.path, {link.string()}, true);
    EXPECT_EQ(run.status, 0x03) << run.errors;
    expect_in_order(run.errors,
                    {"Crash: Game data not found (it is read from the folder of the engine's executable).",
                     "File does not exist `" + (fs::path(game.path) / "settings.ini").string() + "`"});
    EXPECT_EQ(run.errors.find("command line parameters"), std::string::npos) << run.errors;
}

} // namespace
} // namespace tarrowen::test
