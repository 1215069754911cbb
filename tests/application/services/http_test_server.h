/*
 * Answers requests with fixed replies chosen by path and method, and keeps a record of them for
 * the test. The constructor opens the listener and starts the thread, which takes a connection,
 * reads the whole request, records it and then answers, before it accepts the next one. The test's
 * thread shares just the record, under a mutex, and an atomic stop flag. The destructor sets the
 * flag and waits for the thread.
 */
#pragma once

#include "support/loopback_socket.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarrowen::test {

// A small HTTP/1.1 server on the loopback interface, on a thread of its own, one request per
// connection. GET /missing answers 404, GET /slow never answers (until the server stops), GET
// /moved redirects to /hello and GET /around to itself, any other GET answers "hello world"; PUT
// stores the body (plain or chunked) and answers 200.
class HttpTestServer {
public:
    struct Request {
        std::string method, path, body;
    };

    HttpTestServer() {
        // Opened before the thread starts, so `port` is set when the constructor returns and an
        // early connect waits in the backlog.
        listener = open_loopback_socket(16, port);
        thread = std::thread([this] { serve(); });
    }
    ~HttpTestServer() {
        // The thread looks at the flag at least every 10 ms while it waits for input, so the join
        // is short. `held` belongs to the thread until then and is closed after it.
        stop = true;
        thread.join();
        for (int fd : held)
            close(fd);
        close(listener);
    }

    std::string url(const std::string &path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    std::vector<Request> requests() {
        std::lock_guard<std::mutex> l(mutex);
        // Returns a copy, so the caller can go on reading while the server records more.
        return seen;
    }

    int port = 0;

private:
    // Reads more bytes into `in`; false when the peer closed or the server stops.
    bool read_more(int fd, std::string &in) {
        while (!stop) {
            pollfd p = {fd, POLLIN, 0};
            // A timeout goes round again to look at `stop`; a longer wait would hold up the
            // destructor.
            if (poll(&p, 1, 10) != 1) continue;
            char buffer[8192];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            in.append(buffer, size_t(n));
            return true;
        }
        return false;
    }
    bool read_until(int fd, std::string &in, size_t &at, const char *marker) {
        // The marker and the bytes after it stay in `in`, since one read may already hold the
        // start of the body; the caller cuts them off at `at`.
        while ((at = in.find(marker)) == std::string::npos)
            if (!read_more(fd, in)) return false;
        return true;
    }
    static std::string header(const std::string &head, const std::string &name) {
        const size_t at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) return "";
        // Skips the name and four more characters: the line break before it and the ": " after it.
        const size_t from = at + name.size() + 4;
        return head.substr(from, head.find("\r\n", from) - from);
    }

    bool read_body(int fd, std::string &in, const std::string &head, std::string &body) {
        if (header(head, "Transfer-Encoding") == "chunked") {
            for (;;) {
                size_t at;
                if (!read_until(fd, in, at, "\r\n")) return false;
                // Chunk sizes are hexadecimal, so "1a" means 26 bytes.
                const size_t size = std::stoul(in.substr(0, at), nullptr, 16);
                in.erase(0, at + 2);
                // The 2 is the line break that follows the data of a chunk. For the last chunk, of
                // size 0, it is the empty line that ends the body.
                while (in.size() < size + 2)
                    if (!read_more(fd, in)) return false;
                body += in.substr(0, size);
                in.erase(0, size + 2);
                if (size == 0) return true;
            }
        }
        const std::string length = header(head, "Content-Length");
        // Without a length, as in a plain GET, the body is empty and nothing more is read.
        const size_t size = length.empty() ? 0 : std::stoul(length);
        while (in.size() < size)
            if (!read_more(fd, in)) return false;
        body = in.substr(0, size);
        return true;
    }

    void answer(int fd, const char *status, const std::string &body, const std::string &headers = "") {
        // Extra headers follow the status directly, so they must begin with their own line break,
        // as the Location ones do.
        const std::string response = std::string("HTTP/1.1 ") + status + headers +
                                     "\r\nContent-Length: " + std::to_string(body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + body;
        // If the client has gone, MSG_NOSIGNAL makes send fail with an error; a SIGPIPE would end
        // the test program.
        send(fd, response.data(), response.size(), MSG_NOSIGNAL);
    }

    // False when the connection is to stay open.
    bool handle(int fd) {
        std::string in;
        size_t at;
        if (!read_until(fd, in, at, "\r\n\r\n")) return true;
        // Keeps the line break of the last header, which `header` needs to find the end of its
        // value.
        const std::string head = in.substr(0, at + 2);
        in.erase(0, at + 4);
        Request r;
        r.method = head.substr(0, head.find(' '));
        // The path lies between the first two spaces: in "GET /up HTTP/1.1" it starts at 4 and is
        // 7 - 3 - 1 = 3 long.
        r.path = head.substr(r.method.size() + 1, head.find(' ', r.method.size() + 1) - r.method.size() - 1);
        // A client that sends this header holds its body back until it gets the 100, so the reply
        // must go out before the body is read.
        if (header(head, "Expect") == "100-continue") {
            const char *go_on = "HTTP/1.1 100 Continue\r\n\r\n";
            send(fd, go_on, strlen(go_on), MSG_NOSIGNAL);
        }
        if (!read_body(fd, in, head, r.body)) return true;
        {
            std::lock_guard<std::mutex> l(mutex);
            // Recorded before any answer and before /slow returns, so a test can also see requests
            // that are never answered.
            seen.push_back(r);
        }
        if (r.path == "/slow") return false;
        if (r.method == "PUT")
            answer(fd, "200 OK", "stored");
        else if (r.path == "/missing")
            answer(fd, "404 Not Found", "no such thing");
        else if (r.path == "/moved")
            answer(fd, "302 Found", "", "\r\nLocation: /hello");
        else if (r.path == "/around")
            answer(fd, "302 Found", "", "\r\nLocation: /around");
        else
            answer(fd, "200 OK", "hello world");
        return true;
    }

    void serve() {
        while (!stop) {
            pollfd p = {listener, POLLIN, 0};
            if (poll(&p, 1, 10) != 1) continue;
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) continue;
            if (handle(fd))
                close(fd);
            else
                held.push_back(fd);
        }
    }

    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
    std::mutex mutex;
    std::vector<Request> seen;
    std::vector<int> held; // connections of /slow, closed when the server stops
};

} // namespace tarrowen::test
