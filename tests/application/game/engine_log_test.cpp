// The log file as a person watching a running game sees it: written as the game runs, and a
// second engine in the same folder told why it gets no log file.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

// The first engine of the folder logs a line in its third frame, marks its tenth with the file
// "running" and then runs until it is killed; any later engine quits in its first frame.
const char *const HOLDING_SCRIPT = "local first = io.open('first', 'r') == nil\n"
                                   "if first then io.open('first', 'w'):close() end\n"
                                   "local frames = 0\n"
                                   "function init() end\nfunction render() end\nfunction shutdown() end\n"
                                   "function update()\n"
                                   "  frames = frames + 1\n"
                                   "  if not first then trw.Application.quit() return end\n"
                                   "  if frames == 3 then print('a line of frame 3') end\n"
                                   "  if frames == 10 then io.open('running', 'w'):close() end\n"
                                   "end\n";

// Waits (bounded) until the file exists or the process ended.
bool wait_for_file(const fs::path &file, pid_t pid) {
    for (int i = 0; i < 6000 && !fs::exists(file) && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        usleep(10000);
    return fs::exists(file);
}

TEST(EngineLogTest, TheLogFileHoldsTheGameLinesWhileItRunsAndASecondEngineIsToldItIsLocked) {
    TempDirectory folder;
    ASSERT_EQ(write_boot_game(folder, SAMPLE_SETTINGS, HOLDING_SCRIPT), 0);
    const std::string engine = copy_engine(folder.path);
    const pid_t holder = start_in(folder.path, {engine}, true);
    const bool running = wait_for_file(fs::path(folder.path) / "running", holder);
    // Read while the engine still runs: nothing has closed or finished the file.
    const std::string live = read_whole_file(fs::path(folder.path) / "sample_game.log");

    // The second engine writes its standard error elsewhere: the folder's stderr.txt is the first's.
    const fs::path second_errors = fs::path(folder.path) / "second";
    fs::create_directories(second_errors);
    int second_status = -1;
    if (running) {
        const pid_t second = fork();
        if (second == 0) {
            if (chdir(folder.path.c_str()) != 0) _exit(120);
            if (!freopen((second_errors / "stderr.txt").c_str(), "w", stderr)) _exit(121);
            execl(engine.c_str(), engine.c_str(), nullptr);
            _exit(122);
        }
        int status = 0;
        waitpid(second, &status, 0);
        second_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    kill(holder, SIGKILL);
    const EngineRun run = finish_in(folder.path, holder);
    ASSERT_TRUE(running) << run.errors;
    expect_in_order(live, {"[Log version] 1", "[Lua] a line of frame 3"});

    // Killed, the file still holds every line up to the kill.
    expect_in_order(run.log, {"[Lua] a line of frame 3"});

    const std::string second = read_whole_file(second_errors / "stderr.txt");
    EXPECT_EQ(second_status, 0) << second;
    expect_in_order(second, {"Cannot open the log file `sample_game.log`: ", "locked by another engine"});
    EXPECT_EQ(second.find("write permission"), std::string::npos) << second;
}

} // namespace
} // namespace tarrowen::test
