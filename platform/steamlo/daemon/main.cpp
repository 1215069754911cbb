// steamlo_daemon --socket PATH [--root DIR]: serves the stand-in's core to every engine of this user
// (STEAMLO=unix:PATH) until SIGINT or SIGTERM.
#include "steamlo/daemon.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

steamlo::Daemon *serving = nullptr;

void on_signal(int) {
    if (serving) serving->stop();
}

} // namespace

int main(int argc, char **argv) {
    const char *socket_path = nullptr, *root = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--socket") == 0 && i + 1 < argc)
            socket_path = argv[++i];
        else if (strcmp(argv[i], "--root") == 0 && i + 1 < argc)
            root = argv[++i];
        else {
            fprintf(stderr, "usage: steamlo_daemon --socket PATH [--root DIR]\n");
            return 2;
        }
    }
    if (!socket_path) {
        fprintf(stderr, "usage: steamlo_daemon --socket PATH [--root DIR]\n");
        return 2;
    }
    static steamlo::Daemon daemon;
    char error[512];
    if (!daemon.open(socket_path, root, error, sizeof error)) {
        fprintf(stderr, "steamlo_daemon: %s\n", error);
        return 1;
    }
    serving = &daemon;
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    signal(SIGPIPE, SIG_IGN);
    printf("steamlo_daemon: listening at %s\n", socket_path);
    fflush(stdout);
    daemon.run();
    serving = nullptr;
    return 0;
}
