#include "foundation/os/process.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace tarrowen::os {

static std::atomic<ExitHook> exit_hook{nullptr};
static std::atomic<MessageBoxHook> message_box_hook{nullptr};

u32 process_exit_status(u32 exit_code) {
    u32 status = exit_code & 0xFF;
    return (status == 0 && exit_code != 0) ? 1 : status;
}

void exit_process(u32 exit_code) {
    if (ExitHook hook = exit_hook.load()) hook(exit_code);
    if (exit_code != 0) {
        char text[] = "Process exit code 0x00000000\n";
        char *digits = text + sizeof "Process exit code 0x" - 1;
        for (int i = 0; i < 8; ++i)
            digits[i] = "0123456789ABCDEF"[(exit_code >> (28 - 4 * i)) & 0xF];
        write_standard_error(text, sizeof text - 1);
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
