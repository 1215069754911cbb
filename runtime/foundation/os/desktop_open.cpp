#include "foundation/os/desktop_open.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace tarrowen::os {

namespace {

std::atomic<DesktopOpenHook> open_hook{nullptr};

// Collects the opener's exit status so that it does not linger as a zombie.
void *reap(void *pid) {
    while (waitpid(pid_t(intptr_t(pid)), nullptr, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

} // namespace

bool desktop_open(const char *target) {
    if (DesktopOpenHook hook = open_hook.load()) return hook(target);
    char program[] = "xdg-open";
    char *argv[] = {program, const_cast<char *>(target), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    pthread_attr_t attributes;
    pthread_t reaper;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // Without a reaper the finished opener stays a zombie until the process ends; waiting here
    // instead could block the caller for as long as the browser runs.
    pthread_create(&reaper, &attributes, reap, reinterpret_cast<void *>(intptr_t(pid)));
    pthread_attr_destroy(&attributes);
    return true;
}

void set_desktop_open_hook(DesktopOpenHook hook) {
    open_hook.store(hook);
}

} // namespace tarrowen::os
