#pragma once

#include "online/backend/backend_client.h"
#include "support/test_file_system.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarrowen::test {

// The local HTTPS backend of tests/fixtures/backend_server.py, one process per object; its CA and
// record in `folder`. `kind` is "good", "untrusted" (a CA nobody trusts) or "wrong-name".
struct BackendTestServer {
    BackendTestServer(const std::string &folder, const std::string &title_id, const char *kind = "good")
        : folder(folder) {
        int out[2];
        if (pipe(out) != 0) return;
        const std::string host = title_id + backend::API_DOMAIN;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execlp("python3", "python3", ULM_BACKEND_SERVER, folder.c_str(), host.c_str(), kind, nullptr);
            _exit(127);
        }
        close(out[1]);
        FILE *f = fdopen(out[0], "r");
        char line[64] = {};
        if (f && fgets(line, sizeof line, f)) sscanf(line, "PORT %d", &port);
        if (f) fclose(f);
        EXPECT_GT(port, 0) << "the backend fixture did not start";
    }
    ~BackendTestServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    std::string ca_file() const { return folder + "/ca.pem"; }
    // One recorded request a line: JSON with "line", "headers" (in order) and "body".
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        if (FILE *f = fopen((folder + "/requests.jsonl").c_str(), "rb")) {
            std::string line;
            for (int c; (c = fgetc(f)) != EOF;)
                if (c == '\n') {
                    lines.push_back(line);
                    line.clear();
                } else {
                    line += char(c);
                }
            fclose(f);
        }
        return lines;
    }

    std::string folder;
    pid_t pid = -1;
    int port = 0;
};

// Points the backend at a local port and trusts a CA besides the system's, while it lives. The
// client reads them at its set-up.
struct BackendTestRoute {
    BackendTestRoute(int port, const std::string &ca_file) {
        setenv(backend::TEST_PORT_VARIABLE, std::to_string(port).c_str(), 1);
        setenv(backend::TEST_CA_VARIABLE, ca_file.c_str(), 1);
        setenv("no_proxy", "*", 1);
    }
    ~BackendTestRoute() {
        unsetenv(backend::TEST_PORT_VARIABLE);
        unsetenv(backend::TEST_CA_VARIABLE);
    }
};

} // namespace tarrowen::test
