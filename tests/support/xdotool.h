#pragma once

#include <cstdio>
#include <string>

namespace tarrowen::test {

// Runs `xdotool <arguments>` against an X display (see xvfb_server.h), bounded to 30 s; true when
// it succeeded. Its standard output, trailing newline cut, goes to `output`.
inline bool xdotool(const std::string &display, const std::string &arguments, std::string *output = nullptr) {
    const std::string command = "DISPLAY=" + display + " timeout 30 xdotool " + arguments + " 2>&1";
    FILE *p = popen(command.c_str(), "r");
    if (!p) return false;
    std::string text;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, p))
        text.append(buffer, n);
    const int status = pclose(p);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (output) *output = text;
    return status == 0;
}

} // namespace tarrowen::test
