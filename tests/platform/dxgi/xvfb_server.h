#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tarrowen::test {

// A private X server for tests that open windows: Xvfb picks a free display and writes its number
// to a pipe once it accepts connections. DISPLAY points at it while the object lives.
class XvfbServer {
public:
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        _pid = fork();
        if (_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten",
                   "tcp", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        if (_pid < 0) {
            close(fds[0]);
            return false;
        }
        char number[16] = {};
        size_t n = 0;
        while (n + 1 < sizeof(number) && read(fds[0], number + n, 1) == 1 && number[n] != '\n')
            ++n;
        close(fds[0]);
        if (n == 0) return false;
        number[n] = 0;
        const char *previous = getenv("DISPLAY");
        _had_display = previous != nullptr;
        if (previous) _previous = previous;
        setenv("DISPLAY", (std::string(":") + number).c_str(), 1);
        return true;
    }

    ~XvfbServer() {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        if (_had_display)
            setenv("DISPLAY", _previous.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    pid_t _pid = -1;
    bool _had_display = false;
    std::string _previous;
};

} // namespace tarrowen::test
