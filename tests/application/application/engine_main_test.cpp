/*
 * Runs the real engine main in forked children and checks its output, log, result and what it
 * leaves behind. A child is needed because the engine main works on process-wide state such as the
 * global allocators and standard output. Standard output comes back through a pipe, while the
 * result, thread counts, game record and log come back in a block of shared memory. The last test
 * needs no child and checks the exit code arithmetic directly.
 */
#include "application_test_support.h"

#include "application/application/build_identity.h"
#include "application/application/engine_main.h"
#include "application/application/exit_code.h"
#include "foundation/utility/log.h"

#include <cstring>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarrowen::test {
namespace {

// What a child process running the engine main reports back, in memory shared with the parent.
struct ChildReport {
    u32 result;
    // Taken just before and after the engine main, so a thread it left running shows up as a
    // difference.
    u32 threads_before, threads_after;
    u8 trap_after;
    // Copied by value, because a pointer into the child's own memory would mean nothing in the
    // parent.
    FakeGame::Record game;
    u64 log_length;
    char log[1 << 16];
};

// A log sink into the shared report: it allocates nothing, which the trapped new and delete demand.
struct SharedLog : LogSink {
    // Logging goes to this object for exactly as long as it lives, so it must outlast the engine
    // main call and end before the mapping does.
    explicit SharedLog(ChildReport &report) : report(&report) { logging::set_sink(this); }
    ~SharedLog() { logging::set_sink(nullptr); }
    void write(const char *bytes, u64 size) override {
        // Text that does not fit is cut off without a word: with 65530 of the 65536 bytes used, a
        // write of 10 bytes keeps its first 6. No terminator is stored, so readers must go by
        // `log_length`.
        const u64 room = sizeof report->log - report->log_length;
        const u64 n = size < room ? size : room;
        memcpy(report->log + report->log_length, bytes, n);
        report->log_length += n;
    }
    void flush() override {}
    const char *local_path() override { return ""; }

    ChildReport *report;
};

struct ChildRun {
    int status; // the child's exit status; 0 when the body ran to its end
    std::string out;
    ChildReport report;
};

// Runs the engine main in a forked child with the global allocators around it, as process entry
// does, and collects the child's standard output and report.
ChildRun run_engine_main(const std::vector<std::string> &command_line, u32 exit_code_to_set) {
    // The mapping is shared so that the child's writes reach the parent. Ordinary memory would be
    // copied at the fork and the report would stay empty.
    auto *shared = static_cast<ChildReport *>(
        mmap(nullptr, sizeof(ChildReport), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(shared, MAP_FAILED);
    memset(static_cast<void *>(shared), 0, sizeof(ChildReport));
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    // Text still buffered here would be copied into the child and flushed into the pipe as if the
    // engine had printed it.
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        // The inner block ends before `shutdown`, so the log sink and the argument array, which
        // uses the default allocator, are gone before the allocators are.
        memory_globals::init();
        {
            SharedLog log(*shared);
            FakeGame::install(exit_code_to_set);
            Array<DynamicString> arguments(memory_globals::default_allocator());
            append_arguments(arguments, command_line);
            shared->threads_before = thread_count();
            shared->result = engine_main(arguments);
            shared->threads_after = settled_thread_count(shared->threads_before);
            shared->trap_after = memory_globals::new_delete_trap.load();
            shared->game = FakeGame::record;
        }
        memory_globals::shutdown();
        // `_exit` skips the flushing of standard streams, so it is done by hand. Skipping the exit
        // handlers is intended, since the child inherited those of the test program.
        fflush(stdout);
        _exit(0);
    }
    // The parent must give up its own write end, or the read loop below would never see the end of
    // the pipe.
    close(out[1]);
    ChildRun run;
    char chunk[4096];
    // The pipe is drained before waiting. A child with more output than the pipe holds would block
    // on its write, and waiting first would then never end.
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
        run.out.append(chunk, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gets 128 plus the signal number, so an abort, signal 6, reads as
    // 134 and cannot pass for a clean 0.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The report is copied out before the mapping goes away, so a `ChildRun` stands on its own.
    run.report = *shared;
    munmap(shared, sizeof(ChildReport));
    return run;
}

std::string log_text(const ChildRun &run) {
    return std::string(run.report.log, run.report.log_length);
}

TEST(EngineMainTest, VersionPrintsTheBuildIdentifierAndStartsNothing) {
    ChildRun run = run_engine_main({"bin/ulmgard2", "--version"}, 0);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("Version: ") + BUILD_IDENTIFIER + "\n");
    EXPECT_EQ(run.report.result, 0u);
    EXPECT_EQ(run.report.threads_after, run.report.threads_before);
    EXPECT_EQ(run.report.game.made, 0u);
    const std::string log = log_text(run);
    EXPECT_NE(log.find("[MAIN] STARTUP: logging_initialized, File: "), std::string::npos);
    // Logging starts even for `--version`, but the run ends before the application is created.
    EXPECT_EQ(log.find("PreCreate Application"), std::string::npos);
}

TEST(EngineMainTest, HelpListsTheOptionsAndUnknownArgumentsAreNamedInOneWarning) {
    ChildRun help = run_engine_main({"bin/ulmgard2_dx12", "--help"}, 0);
    ASSERT_EQ(help.status, 0);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. The name printed is the executable's without its folder.
    EXPECT_EQ(help.out.rfind("Usage: ulmgard2_dx12 [options]", 0), 0u) << help.out;
    for (const char *option : {"--network-ip", "--no-console", "--silent-mode", "--launcher", "--crash-dump",
                               "--full-dump", "--version", "--help"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.report.game.made, 0u);
    EXPECT_EQ(log_text(help).find("PreCreate Application"), std::string::npos);

    // `--version` makes the child return early, which is enough because the warning is already
    // written by then. Arguments after `--` are not reported.
    ChildRun run = run_engine_main({"bin/ulmgard2", "--version", "samples", "--fulscreen", "--", "mine"}, 0);
    ASSERT_EQ(run.status, 0);
    const std::string log = log_text(run);
    const std::string warning =
        "Ignoring command-line arguments the engine does not know: `samples`, `--fulscreen`";
    EXPECT_NE(log.find(warning), std::string::npos) << log;
    // The first full warning must also be the last text with that beginning, which rules out a
    // second warning.
    EXPECT_EQ(log.find(warning), log.rfind("Ignoring command-line")) << "one warning";
    EXPECT_EQ(log.find("`mine`"), std::string::npos) << log;
}

TEST(EngineMainTest, TheApplicationRunsInsideTheTrapAndItsExitCodeIsTheResult) {
    DataFolder data("");
    struct Case {
        u32 script_code; // what the game sets; 0 sets none
        // `result` is what the engine main returns; `forced_silent` is that result with the silent
        // policy forced on. Code 5 with the show policy gives 0xFA710005 and turns into
        // 0xFA720005, while the limited silent policy keeps 0xFA730005.
        u32 result, forced_silent;
    } cases[] = {
        {0, 0, 0},
        {make_exit_code(5, EXIT_POLICY_SHOW), 0xFA710005, 0xFA720005},
        {make_exit_code(5, EXIT_POLICY_SILENT_LIMITED), 0xFA730005, 0xFA730005},
    };
    for (const Case &c : cases) {
        ChildRun run = run_engine_main({data.executable(), "--no-console"}, c.script_code);
        ASSERT_EQ(run.status, 0) << log_text(run);
        EXPECT_EQ(run.report.result, c.result);
        EXPECT_EQ(exit_code_with_forced_policy(run.report.result, true), c.forced_silent);
        EXPECT_EQ(run.report.game.updates, 1u);
        EXPECT_EQ(run.report.game.destroyed, 1u);
        // The trap has to be on while the game updates and off again once the engine main has
        // returned.
        EXPECT_TRUE(run.report.game.trap_set_in_update);
        EXPECT_FALSE(run.report.trap_after);
        EXPECT_EQ(run.report.threads_after, run.report.threads_before);
    }

    // The engine main's checkpoints surround the application's.
    const std::string log = log_text(run_engine_main({data.executable(), "--no-console"}, 0));
    size_t at = 0;
    for (const char *line :
         {"[MAIN] STARTUP: logging_initialized, File: ", "[MAIN] STARTUP: global_random, File: ",
          "[MAIN] STARTUP: PreCreate Application, File: ", "[MAIN] STARTUP: PostCreate Application, File: ",
          "[Application] STARTUP: init, File: ", "[Application] STARTUP: game init, File: "}) {
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line;
        // Each search starts where the last line was found, which enforces the order. After a miss
        // the position stays, so one absent line does not make the later ones fail too.
        at = found == std::string::npos ? at : found;
    }
}

// Forcing turns 0xFA71 in the upper half into 0xFA72 and keeps the lower half, so 0xFA718003
// becomes 0xFA728003. Codes with another upper half, such as 0x00010005 or a plain 3, pass
// through, and without forcing nothing changes.
TEST(ExitCodeTest, ForcingTheSilentPolicyChangesOnlyEngineCodesThatShowTheirReport) {
    const u32 cases[][2] = {
        {0, 0},
        {0xFA710005, 0xFA720005},
        {0xFA718003, 0xFA728003},
        {0xFA720005, 0xFA720005},
        {0xFA730005, 0xFA730005},
        {0xFA700005, 0xFA700005},
        {0x00010005, 0x00010005},
        {3, 3},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(exit_code_with_forced_policy(c[0], true), c[1]) << std::hex << c[0];
        EXPECT_EQ(exit_code_with_forced_policy(c[0], false), c[0]) << std::hex << c[0];
    }
}

} // namespace
} // namespace tarrowen::test
