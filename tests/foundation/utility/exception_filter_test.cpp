/*
 * Crashes real child processes and checks what the exception filter leaves behind: the sections of
 * the log, the minidump and the exit status. run_crashing_child forks, sets up crash handling in a
 * temporary directory and runs a body that faults; the parent then reads log.txt and loads the
 * dump. The Minidump tests work in the test process itself, without a fault, and check which
 * threads are released or left out and how the dump path is cut. That path is process-wide, so
 * they clear it at their end.
 */
#include "foundation/os/address_sanitizer.h"
#include "foundation/os/exception.h"
#include "foundation/os/process.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/exception_filter.h"
#include "foundation/utility/log.h"
#include "foundation/utility/minidump.h"
#include "support/minidump_reader.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <mutex>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tarrowen;
using tarrowen::test::Minidump;

namespace {

// The file log's stand-in in a crashing child: plain writes, nothing buffered.
struct FdSink : LogSink {
    int fd;
    explicit FdSink(int fd) : fd(fd) {}
    void write(const char *bytes, u64 size) override {
        // write() may take only part of the bytes, so the rest is tried again. A result of zero or
        // less gives up, which keeps a failing log from looping forever inside a crash.
        while (size) {
            ssize_t n = ::write(fd, bytes, size);
            if (n <= 0) return;
            bytes += n;
            size -= u64(n);
        }
    }
    void flush() override {}
    // The name of the file that run_crashing_child opens, and the text the access violation test
    // expects in the console log section.
    const char *local_path() override { return "log.txt"; }
};

struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp replaces the six X in place, so the name must be a writable array and not a
        // string literal.
        char name[] = "/tmp/crash_test_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string &name) const { return path + "/" + name; }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        if (DIR *d = opendir(path.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }
};

// A file that cannot be opened gives the same empty string as an empty one. Reading until fread
// returns 0 needs no size beforehand, so this also works for files under /proc.
std::string read_file(const std::string &path) {
    std::string text;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

std::string run_command(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[512];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Volatile, so the compiler has to load the address at run time and cannot reason about the write
// in crash_here. The report and the dump are checked for this 0x10.
volatile uintptr_t bad_address = 0x10;

// noinline keeps a frame of its own, so that the callstack and addr2line can name this function.
__attribute__((noinline)) void crash_here() {
    *reinterpret_cast<volatile int *>(bad_address) = 1;
}

// edx:eax holds 1 and ecx holds 0, so idiv traps in the processor.
__attribute__((noinline)) void divide_by_zero() {
    // Through the instruction itself: the sanitizer would report the division in C++ first.
    asm volatile("xor %%edx, %%edx\n\tmov $1, %%eax\n\txor %%ecx, %%ecx\n\tidiv %%ecx" ::
                     : "eax", "ecx", "edx");
}

// Volatile, so the compiler cannot conclude that the recursion has no end.
volatile bool keep_recursing = true;

__attribute__((noinline)) int recurse(int depth) {
    volatile char pad[512];
    pad[0] = char(depth);
    // Reading pad after the call keeps this from being a tail call, which could become a loop that
    // uses no stack. The 512 volatile bytes make each frame large enough to fill the stack
    // quickly.
    return (keep_recursing ? recurse(depth + 1) : 0) + pad[0];
}

// Runs `body` in a child set up as process entry sets up the engine (crash handling, crash
// report providers, a log), with one more thread waiting; returns the child's exit status.
int run_crashing_child(const TempDir &dir, const char *dump_path, void (*body)()) {
    pid_t pid = fork();
    if (pid == 0) {
        // Status 90 marks a failed setup and 91, at the end, a body that returned without
        // crashing. Neither equals CRASH_STATUS, so both fail the tests.
        if (chdir(dir.path.c_str()) != 0) _exit(90);
        alarm(120); // a report that hangs fails the test instead of stalling it
        // Exit handlers of the test program do not belong to the child.
        os::set_exit_hook([](u32 code) { _exit(int(os::process_exit_status(code))); });
        // Static, like the mutex and the condition variable below, because the crash handler and
        // the detached thread still use them while the process goes down.
        static FdSink sink(open("log.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644));
        logging::set_sink(&sink);
        error_handler::install_crash_handling();
        crash_report::install_engine_providers();
        crash_report::set_build_identifier("test-build");
        crash_report::set_session("s1");
        // Without a path, the dump is named after the time and the session `s1`, which the abort
        // test relies on.
        if (dump_path) error_handler::set_crash_dump_path(dump_path);
        static std::mutex m;
        static std::condition_variable never;
        static std::atomic<bool> started{false};
        // Gives the dump a second thread to record. It waits until the process ends, since nothing
        // notifies the condition variable.
        std::thread waiting([] {
            std::unique_lock<std::mutex> lock(m);
            started = true;
            never.wait(lock);
        });
        waiting.detach();
        // A thread still starting up is left out of the dump: crash only once it runs.
        while (!started)
            std::this_thread::yield();
        body();
        _exit(91);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives 1000 plus the signal's number, such as 1014 when the alarm
    // ends a hung report. Exit statuses stop at 255, so the two cannot be confused.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Takes the first `open` and the next `close` after it. A missing marker and an empty section both
// give an empty string, so a test for emptiness cannot tell them apart.
std::string between(const std::string &text, const std::string &open, const std::string &close) {
    size_t a = text.find(open);
    if (a == std::string::npos) return "";
    a += open.size();
    size_t b = text.find(close, a);
    return b == std::string::npos ? "" : text.substr(a, b - a);
}

const int CRASH_STATUS = int(EXIT_CODE_CRASH & 0xFF);

} // namespace

TEST(ExceptionFilter, AccessViolationWritesReportAndDump) {
    TempDir dir;
    fclose(fopen(dir.file("x.dmp").c_str(), "w")); // taken: the dump goes to the next free name
    ASSERT_EQ(run_crashing_child(dir, "x.dmp", crash_here), CRASH_STATUS);

    std::string log = read_file(dir.file("log.txt"));
    std::string title = between(log, "<<Crash>>", "<</Crash>>");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(title, m,
                                 std::regex("Access violation \\(0xc0000005\\) in build test-build\n"
                                            "    accessing address 0x10 from (0x[0-9a-f]+)")))
        << log;
    // The address of the faulting instruction as the log shows it. The dump's exception record,
    // the crashed thread's rip and the function found by addr2line must all agree with it.
    const u64 fault_address = std::stoull(m[1].str(), nullptr, 16);
    EXPECT_NE(between(log, "<<Callstack>>\n", "<</Callstack>>").find("crash_here()"), std::string::npos)
        << log;
    EXPECT_EQ(between(log, "<<Crash Dump>>", "<</Crash Dump>>"), "x.dmp.again_0.dmp");
    EXPECT_EQ(between(log, "<<Console Log>>", "<</Console Log>>"), "log.txt");
    // The file that already had the name must stay as it was, which is empty.
    EXPECT_EQ(read_file(dir.file("x.dmp")), "");

    Minidump dump;
    ASSERT_TRUE(dump.load(dir.file("x.dmp.again_0.dmp"))) << dump.error;
    EXPECT_EQ(dump.flags, 0x40u);
    EXPECT_EQ(dump.architecture, 9);
    EXPECT_EQ(dump.exception_code, 0xC0000005u);
    EXPECT_EQ(dump.exception_address, fault_address);
    EXPECT_EQ(dump.exception_rip, fault_address);
    // An access violation carries two parameters: the kind of access, 1 for a write, and the
    // address, here the one in bad_address.
    EXPECT_EQ(dump.exception_parameters, (std::vector<uint64_t>{1, 0x10}));
    EXPECT_NE(dump.maps.find("r-xp"), std::string::npos);

    // The crashing thread and the waiting one, each with its registers and stack.
    ASSERT_EQ(dump.threads.size(), 2u);
    const Minidump::Thread *crashed = dump.thread(dump.exception_thread);
    ASSERT_NE(crashed, nullptr);
    EXPECT_EQ(crashed->rip, fault_address);
    for (const Minidump::Thread &t : dump.threads) {
        EXPECT_GT(t.stack_size, 0u);
        // The stack pointer must lie inside the saved range, with the end excluded; otherwise a
        // debugger would have no stack contents to unwind from.
        EXPECT_GE(t.rsp, t.stack_start);
        EXPECT_LT(t.rsp, t.stack_start + t.stack_size);
        // The same range, with equal start and size, must also be in the dump's memory list.
        bool in_memory_list = false;
        for (auto &range : dump.memory)
            in_memory_list |= range.first == t.stack_start && range.second == t.stack_size;
        EXPECT_TRUE(in_memory_list);
    }

    // The module list and the debugger's tools take the crash back to its function.
    const Minidump::Module *module = dump.module_at(fault_address);
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(module->build_id.empty());
    char offset[32];
    // addr2line expects an address relative to the file for a position-independent program, so the
    // module's load address is subtracted.
    snprintf(offset, sizeof offset, "0x%llx", (unsigned long long)(fault_address - module->base));
    std::string symbol = run_command("addr2line -C -f -e '" + module->path + "' " + offset);
    // With -f the function comes on the first line and the source position on the second, so only
    // the first is compared.
    EXPECT_EQ(symbol.substr(0, symbol.find('\n')), "(anonymous namespace)::crash_here()") << symbol;
}

TEST(ExceptionFilter, AbortBecomesAccessViolationAndDumpIsNamedAfterSession) {
    TempDir dir;
    // abort() raises SIGABRT and touches no bad address. The report still calls it an access
    // violation, with the address `(nil)`, which is how glibc prints a null pointer.
    ASSERT_EQ(run_crashing_child(dir, nullptr, [] { abort(); }), CRASH_STATUS);
    std::string log = read_file(dir.file("log.txt"));
    EXPECT_TRUE(
        std::regex_search(log, std::regex("<<Crash>>Access violation \\(0xc0000005\\) in build test-build\n"
                                          "    accessing address \\(nil\\) from 0x[0-9a-f]+<</Crash>>")))
        << log;
    std::vector<std::string> files = dir.files();
    std::string dump_name;
    for (const std::string &f : files)
        if (f != "log.txt") dump_name = f;
    EXPECT_TRUE(
        std::regex_match(dump_name, std::regex(R"(crash_dump-\d{4}-\d\d-\d\d-\d\d\.\d\d\.\d\d-s1\.dmp)")))
        << dump_name;
    EXPECT_EQ(between(log, "<<Crash Dump>>", "<</Crash Dump>>"), dump_name);
}

TEST(ExceptionFilter, ArithmeticFaultAndStackOverflow) {
    struct Case {
        void (*body)();
        const char *title;
    } cases[] = {
        {divide_by_zero, "Integer divide by zero (0xc0000094) in build test-build"},
        {[] { recurse(0); }, "Stack overflow (0xc00000fd) in build test-build"},
    };
    for (const Case &c : cases) {
        // A fresh directory for each case, so that the log or dump of the case before cannot
        // satisfy the checks.
        TempDir dir;
        EXPECT_EQ(run_crashing_child(dir, "d.dmp", c.body), CRASH_STATUS) << c.title;
        std::string log = read_file(dir.file("log.txt"));
        // The title is compared as a whole: unlike an access violation, these two faults have no
        // `accessing address` line.
        EXPECT_EQ(between(log, "<<Crash>>", "<</Crash>>"), c.title) << log;
        Minidump dump;
        // After the overflow the thread has no stack left, so a signal handler can run only on an
        // alternate one. A dump that loads shows that the filter got through its work there.
        EXPECT_TRUE(dump.load(dir.file("d.dmp"))) << c.title;
    }
}

namespace {
// Runs while the report is being written, so its fault strikes inside the crash handling itself.
void faulting_provider(CrashReport *, void *) {
    crash_here();
}
} // namespace

TEST(ExceptionFilter, FaultWhileReportingIsLoggedAndEndsTheProcess) {
    TempDir dir;
    ASSERT_EQ(run_crashing_child(dir, "d.dmp",
                                 [] {
                                     // Registered after the engine's own providers, which
                                     // run_crashing_child installs before it calls the body.
                                     crash_report::add_crash_report_provider(faulting_provider, nullptr);
                                     crash_here();
                                 }),
              CRASH_STATUS);
    std::string log = read_file(dir.file("log.txt"));
    EXPECT_NE(log.find("error:   [ExceptionHandler] Crash in exception handler!\n\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("error:   [Crash] Crash in crash handler!\n\n"), std::string::npos) << log;
    // The report had reached its sections before the second fault.
    EXPECT_NE(log.find("<<Build identifier>>test-build<</Build identifier>>"), std::string::npos) << log;
}

// A fault whose stack cannot be walked: the stack and frame pointers lie in unmapped memory, where
// the walk reads its first return address. In `code` when given (a shared library's header, which is not
// executable), else a write to address 0.
[[noreturn]] void fault_with_broken_stack(const void *code) {
    // Changing the registers and faulting happen in one asm statement, because compiled code in
    // between could use the broken stack. rsp and rbp both become 0x100000000, so the handler
    // cannot run on this stack either.
    if (code)
        asm volatile("mov $0x100000000, %%rsp\n\tmov %%rsp, %%rbp\n\tjmp *%0" ::"r"(code));
    else
        asm volatile("mov $0x100000000, %%rsp\n\tmov %%rsp, %%rbp\n\tmovl $0, 0x0" ::: "memory");
    // Control never gets past the asm; this tells the compiler so, as a noreturn function must not
    // return.
    __builtin_unreachable();
}

TEST(ExceptionFilter, ReportCompletesWhenTheStackCannotBeWalkedAndNamesTheLibraryOfTheFault) {
    Dl_info libc;
    // A C library function that no sanitizer wraps, so that it lies in the library itself.
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&gnu_get_libc_version), &libc), 0);
    // The body is a plain function pointer, so its lambda cannot capture the address and reads it
    // from a static. It is set before the fork, and the child inherits both the value and the
    // library's mapping.
    static const void *library_code;
    library_code = libc.dli_fbase;
    const struct {
        const char *title;
        void (*body)();
        std::string module_line;
    } cases[] = {
        {"in the executable", [] { fault_with_broken_stack(nullptr); }, ""},
        {"in a library", [] { fault_with_broken_stack(library_code); },
         std::string("\n    in ") + libc.dli_fname},
    };
    for (const auto &c : cases) {
        TempDir dir;
        EXPECT_EQ(run_crashing_child(dir, "d.dmp", c.body), CRASH_STATUS) << c.title;
        const std::string log = read_file(dir.file("log.txt"));
        const std::string title = between(log, "<<Crash>>", "<</Crash>>");
        EXPECT_EQ(title.rfind("Access violation (0xc0000005) in build test-build\n    accessing address ", 0),
                  0u)
            << c.title << "\n"
            << log;
        // The `in` line is expected only for a fault inside a library: the first case must have
        // none, the second the path that dladdr gave.
        const size_t module_at = title.find("\n    in ");
        EXPECT_EQ(module_at == std::string::npos ? "" : title.substr(module_at), c.module_line) << c.title;
        // Only the section's presence is checked, since a walk over a broken stack may find no
        // frames.
        EXPECT_NE(log.find("<<Callstack>>"), std::string::npos) << c.title << "\n" << log;
        EXPECT_NE(log.find("<<Build identifier>>test-build<</Build identifier>>"), std::string::npos)
            << c.title;
        EXPECT_EQ(log.find("Crash in exception handler!"), std::string::npos) << c.title << "\n" << log;
    }
}

TEST(ExceptionFilter, ReportCompletesWhenTheCrashedThreadHoldsTheCHeapLock) {
#if defined(TW_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the C heap is the sanitizer's here; the build without sanitizers runs this";
#else
    TempDir dir;
    // The C heap's statistics are printed under each arena's lock, here to a stream whose write
    // faults: the report and the end of the process must then neither allocate nor free.
    ASSERT_EQ(run_crashing_child(dir, nullptr,
                                 [] {
                                     cookie_io_functions_t io = {};
                                     io.write = [](void *, const char *, size_t) -> ssize_t {
                                         crash_here();
                                         return 0;
                                     };
                                     // glibc lets stderr be assigned, and malloc_stats prints to
                                     // it, so the statistics end up in the faulting write
                                     // function.
                                     stderr = fopencookie(nullptr, "w", io);
                                     // Without a buffer the text reaches the write function at
                                     // once, while the arena's lock is held. With one, the fault
                                     // could come later, after the lock was released.
                                     setvbuf(stderr, nullptr, _IONBF, 0);
                                     malloc_stats();
                                 }),
              CRASH_STATUS);
    const std::string log = read_file(dir.file("log.txt"));
    EXPECT_NE(log.find("<<Callstack>>"), std::string::npos) << log;
    // This line shows that the process came to its regular end instead of waiting for the heap's
    // lock until the alarm.
    EXPECT_NE(log.find("Exit code 0xFA718003"), std::string::npos) << log;
#endif
}

TEST(ExceptionFilter, CodeNames) {
    struct Case {
        u32 code;
        const char *name;
    } cases[] = {
        {0xC0000005, "Access violation"},       {0xC0000094, "Integer divide by zero"},
        {0xC0000096, "Priviliged instruction"}, {0xC00002B5, "Multiple floating point exceptions"},
        {0x12345678, "Unhandled exception"},
    };
    // A code without a name of its own, such as 0x12345678, gets the general text.
    for (const Case &c : cases)
        EXPECT_STREQ(error_handler::exception_code_name(c.code), c.name);
}

TEST(Minidump, DumpWithoutExceptionHoldsAndReleasesOtherThreads) {
    TempDir dir;
    error_handler::set_crash_dump_path(dir.file("direct.dmp").c_str());
    std::atomic<bool> stop{false};
    std::atomic<u64> spins{0};
    std::thread busy([&] {
        while (!stop.load())
            spins.fetch_add(1);
    });
    // Waits until the thread has really run, because one that is still starting up could be left
    // out of the dump.
    while (spins.load() == 0) {
    }
    error_handler::write_minidump("", nullptr);
    // Read after the dump: if the thread were still held, the counter would stand still and the
    // next loop would never end, so a hang here means it was not released.
    u64 after_dump = spins.load();
    while (spins.load() == after_dump) { // released: it runs on
    }
    stop.store(true);
    busy.join();

    char path[error_handler::CRASH_DUMP_PATH_SIZE];
    EXPECT_TRUE(error_handler::crash_dump_path_utf8(path));
    EXPECT_EQ(std::string(path), dir.file("direct.dmp"));
    Minidump dump;
    ASSERT_TRUE(dump.load(dir.file("direct.dmp"))) << dump.error;
    // No fault took place, yet the dump has an exception record: a write to address 0, placed at
    // an address inside the test program.
    EXPECT_EQ(dump.exception_code, 0xC0000005u);
    EXPECT_EQ(dump.exception_parameters, (std::vector<uint64_t>{1, 0}));
    EXPECT_GE(dump.threads.size(), 2u);
    const Minidump::Module *module = dump.module_at(dump.exception_address);
    ASSERT_NE(module, nullptr);
    // Filled with zeros, and readlink gets one byte less than the size, because it adds no
    // terminator.
    char program[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", program, sizeof program - 1), 0);
    EXPECT_EQ(module->path, program);
    error_handler::set_crash_dump_path("");
}

// A thread that cannot take the hold signal (it blocks it, as a thread being started or ended
// does) is left out at once instead of being waited for; the others are in the dump.
TEST(Minidump, ThreadsThatCannotAnswerAreLeftOut) {
    TempDir dir;
    error_handler::set_crash_dump_path(dir.file("blocked.dmp").c_str());
    std::atomic<bool> stop{false};
    std::atomic<u32> blocked_id{0}, open_id{0};
    std::thread blocked([&] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        // Stored after the mask is set, so a main thread that sees the id knows the signals are
        // already blocked.
        blocked_id.store(u32(gettid()));
        while (!stop.load())
            usleep(1000);
    });
    std::thread open([&] {
        open_id.store(u32(gettid()));
        while (!stop.load())
            usleep(1000);
    });
    // Zero means that a thread has not stored its id yet; the dump has to wait for both.
    while (blocked_id.load() == 0 || open_id.load() == 0)
        usleep(1000);
    error_handler::write_minidump("", nullptr);
    // Not even asked: no hold signal waits on it for when it unblocks.
    const std::string status = read_file("/proc/self/task/" + std::to_string(blocked_id.load()) + "/status");
    const size_t pending = status.find("SigPnd:");
    ASSERT_NE(pending, std::string::npos);
    // `SigPnd:` is 7 characters long, and the hexadecimal mask after it lists the signals pending
    // for this one thread. Zero means that none waits.
    EXPECT_EQ(std::stoull(status.substr(pending + 7), nullptr, 16), 0u) << status.substr(pending, 30);
    // The threads may end only now, since a thread's directory under /proc disappears with it.
    stop.store(true);
    blocked.join();
    open.join();

    Minidump dump;
    ASSERT_TRUE(dump.load(dir.file("blocked.dmp"))) << dump.error;
    EXPECT_EQ(dump.thread(blocked_id.load()), nullptr);
    EXPECT_NE(dump.thread(open_id.load()), nullptr);
    error_handler::set_crash_dump_path("");
}

TEST(Minidump, DumpPathKeeps259UnitsAndCutsUtf8AtCharacters) {
    std::string euro;
    for (int i = 0; i < 300; ++i)
        euro += "\xe2\x82\xac"; // one unit, three bytes each
    // 300 characters of three bytes make 900 bytes, more than the path buffer takes. The cut has
    // to fall between characters, because part of one would leave invalid UTF-8 at the end.
    error_handler::set_crash_dump_path(euro.c_str());
    char path[error_handler::CRASH_DUMP_PATH_SIZE];
    EXPECT_TRUE(error_handler::crash_dump_path_utf8(path));
    EXPECT_EQ(std::string(path), euro.substr(0, 86 * 3)); // 258 bytes: a 87th would not fit
    error_handler::set_crash_dump_path("");
    // An empty path is a success too, so the return value does not tell whether a path is set.
    EXPECT_TRUE(error_handler::crash_dump_path_utf8(path));
    EXPECT_STREQ(path, "");
}
