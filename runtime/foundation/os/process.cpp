#include "foundation/os/process.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace tarrowen::os {

static std::atomic<ExitHook> exit_hook{nullptr};
static std::atomic<MessageBoxHook> message_box_hook{nullptr};

u32 process_exit_status(u32 exit_code) {
    u32 status = exit_code & 0xFF;
    return (status == 0 && exit_code != 0) ? 1 : status;
}

// What the code says, in words, for the line beside it: the engine's fatal-error codes (either
// upload policy) and a game's own quit code. Empty for codes the engine does not make.
static const char *exit_code_words(u32 exit_code) {
    if ((exit_code & 0xFFFCFFFF) == 0xFA708003) return " (the engine stopped on the fatal error reported above)";
    if ((exit_code & 0xFFF00000) == 0xFA700000) return " (the game quit with its own exit code)";
    return "";
}

void exit_process(u32 exit_code) {
    if (ExitHook hook = exit_hook.load()) hook(exit_code);
    if (exit_code != 0) {
        char text[] = "Process exit code 0x00000000";
        char *digits = text + sizeof "Process exit code 0x" - 1;
        for (int i = 0; i < 8; ++i)
            digits[i] = "0123456789ABCDEF"[(exit_code >> (28 - 4 * i)) & 0xF];
        write_standard_error(text, sizeof text - 1);
        const char *words = exit_code_words(exit_code);
        write_standard_error(words, strlen(words));
        write_standard_error("\n", 1);
    }
    // Whatever the engine printed still goes out, unless another thread holds the stream.
    if (ftrylockfile(stdout) == 0) {
        fflush_unlocked(stdout);
        funlockfile(stdout);
    }
    // Not exit(): its handlers and the libraries' destructors take locks that the crashed thread
    // may hold (a graphics loader interrupted inside dlopen, the C heap), and the process would
    // hang instead of ending.
    _exit(int(process_exit_status(exit_code)));
}

void set_exit_hook(ExitHook hook) {
    exit_hook.store(hook);
}

void show_message_box(const char *caption, const char *text, u32 style) {
    if (MessageBoxHook hook = message_box_hook.load()) {
        hook(caption, text, style);
        return;
    }
    fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    fflush(stderr);
}

void set_message_box_hook(MessageBoxHook hook) {
    message_box_hook.store(hook);
}

void sleep_milliseconds(u32 ms) {
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void write_standard_error(const char *bytes, u64 size) {
    const int saved_errno = errno; // a signal handler must leave it as the interrupted code had it
    while (size) {
        const ssize_t n = write(STDERR_FILENO, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // nobody reads the standard error: the text is lost, not retried
        bytes += n;
        size -= u64(n);
    }
    errno = saved_errno;
}

} // namespace tarrowen::os
