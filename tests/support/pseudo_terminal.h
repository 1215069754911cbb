#pragma once

#include "foundation/os/console_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace tarrowen::test {

// A pseudo terminal standing in for the user's terminal: the test types on one side and reads
// what the console echoes; the engine's console works on the other side from `open` to `close`.
struct PseudoTerminal {
    int typist = -1, terminal = -1;

    bool open() {
        typist = posix_openpt(O_RDWR | O_NOCTTY);
        if (typist < 0 || grantpt(typist) != 0 || unlockpt(typist) != 0) return false;
        terminal = ::open(ptsname(typist), O_RDWR | O_NOCTTY);
        if (terminal < 0) return false;
        os::console_set_files(terminal, terminal);
        return true;
    }
    void close() {
        os::console_set_files(-1, -1);
        if (terminal >= 0) ::close(terminal);
        if (typist >= 0) ::close(typist);
        terminal = typist = -1;
    }

    // Types the keys and waits until the console side can read them.
    bool type(const std::string &keys) {
        if (write(typist, keys.data(), keys.size()) != ssize_t(keys.size())) return false;
        pollfd p = {terminal, POLLIN, 0};
        poll(&p, 1, 1000);
        return true;
    }
    // What the console wrote so far.
    std::string drain() {
        std::string out;
        char buffer[512];
        pollfd p = {typist, POLLIN, 0};
        while (poll(&p, 1, 100) == 1) {
            const ssize_t n = read(typist, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, size_t(n));
        }
        return out;
    }
};

} // namespace tarrowen::test
