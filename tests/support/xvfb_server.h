#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarrowen::test {

// A private X server for tests that need a real display: Xvfb on a free display number, one
// 1280x720x24 screen, no TCP listener. Tests that need it fail (never skip) when it cannot start.
//
//     XvfbServer &x = XvfbServer::shared();      // started once per test program
//     ASSERT_TRUE(x.running()) << x.error();
//     setenv("DISPLAY", x.display(), 1);
//
// The server picks its own free display (-displayfd), so test programs that run at the same time
// never race for one number; it is ready once its socket exists. It is stopped when the object
// goes, which for `shared` is at exit.
class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;
    ~XvfbServer() { stop(); }

    // One server per test program, started on first use and stopped at exit.
    static XvfbServer &shared() {
        static XvfbServer server;
        if (!server.running() && server.error_.empty()) server.start();
        return server;
    }

    // Starts the server; false with `error` when it could not. `seconds` only ends a hung start: on a
    // machine loaded by other builds and tests the server did not report its display within 20 s.
    bool start(int seconds = 300) {
        stop();
        error_.clear();
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return fail("pipe: " + std::string(strerror(errno)));
        const std::string fd_text = std::to_string(fds[1]);
        const char *argv[] = {"Xvfb",        "-displayfd", fd_text.c_str(), "-screen",  "0",
                              "1280x720x24", "-nolisten",  "tcp",           "-noreset", nullptr};
        fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // A test program that dies without cleaning up takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null_input = open("/dev/null", O_RDONLY);
            if (null_input >= 0) dup2(null_input, 0);
            // The write end stays open across exec for the server to report on.
            fcntl(fds[1], F_SETFD, 0);
            execvp("Xvfb", const_cast<char **>(argv));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            pid_ = -1;
            return fail("cannot fork for Xvfb: " + std::string(strerror(errno)));
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p = {fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0) break; // the server closed the pipe: it failed
            if (c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            stop();
            return fail("Xvfb did not report a display (is it installed? tools/install-deps.sh installs it)");
        }
        display_ = ":" + number;
        const std::string socket = "/tmp/.X11-unix/X" + number;
        struct stat st;
        while (stat(socket.c_str(), &st) != 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                stop();
                return fail("Xvfb socket " + socket + " did not appear");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Ends the server and waits for it.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
        display_.clear();
    }

    bool running() const { return pid_ > 0; }
    // ":N" while running, empty otherwise.
    const char *display() const { return display_.c_str(); }
    const std::string &error() const { return error_; }

private:
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

} // namespace tarrowen::test
