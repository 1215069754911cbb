#pragma once

#include "application/network/url_loader/url_loader.h"
#include "support/captured_log.h"
#include "support/loopback_socket.h"
#include "support/test_file_system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tarrowen::test {

// The bytes of a DDS image: the header for the format and a surface area whose size is what the
// header asks for, plus `extra` (negative: that many bytes short). `header` may edit the 31 header
// words (after the magic) before they are written.
struct DdsDescription {
    DdsDescription(u32 width = 8, u32 height = 4, u32 mips = 1, const char *four_cc = "DXT1", u32 caps2 = 0,
                   long extra = 0)
        : width(width), height(height), mips(mips), four_cc(four_cc), caps2(caps2), extra(extra) {}

    u32 width, height, mips;
    const char *four_cc; // null: 32-bit RGBA by masks
    u32 caps2;
    long extra;
    std::function<void(u32 *)> header;
};

inline std::string dds_image(const DdsDescription &d) {
    u32 h[31] = {};
    h[0] = 124;
    h[1] = 0x1007 | 0x20000;
    h[2] = d.height;
    h[3] = d.width;
    h[6] = d.mips;
    h[18] = 32;
    const bool bc1 = d.four_cc && strcmp(d.four_cc, "DXT1") == 0;
    if (d.four_cc) {
        h[19] = 0x4;
        memcpy(&h[20], d.four_cc, 4);
    } else {
        h[19] = 0x41;
        h[21] = 32;
        h[22] = 0xFF;
        h[23] = 0xFF00;
        h[24] = 0xFF0000;
        h[25] = 0xFF000000;
    }
    h[26] = 0x1000;
    h[27] = d.caps2;
    if (d.header) d.header(h);
    long size = 0;
    for (u32 m = 0; m < d.mips; ++m) {
        const long w = std::max(1u, d.width >> m), ht = std::max(1u, d.height >> m);
        size += d.four_cc ? ((w + 3) / 4) * ((ht + 3) / 4) * (bc1 ? 8 : 16) : w * ht * 4;
    }
    if (d.caps2 & 0x200) size *= 6;
    std::string bytes = "DDS ";
    bytes.append(reinterpret_cast<const char *>(h), sizeof h);
    for (long i = 0; i < size + d.extra; ++i)
        bytes += char(i * 7 + 1);
    return bytes;
}

using SharedLog = CapturedLog;

// Polls until `done` holds; generous for a loaded machine, but ends a hung test.
inline bool poll_until(const std::function<bool()> &done, int timeout_ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The name the image cache stores an image of the key under.
inline std::string file_name(u64 key) {
    char text[17];
    snprintf(text, sizeof text, "%016llx", (unsigned long long)key);
    return text;
}

// Runs the loader's update until the job is done and collected.
inline bool update_until_done(URLLoader &loader, URLLoaderJob *job) {
    return poll_until([&] {
        loader.update();
        return job->done.load() != 0;
    });
}

// A loopback HTTP server that answers each request with what `respond` makes of its request
// line's path, but only once the gate is open; until then each request waits (a transfer in
// progress, as far as the client can tell). Requests are served one after the other.
class GatedHttpServer {
public:
    using Responder = std::function<std::string(const std::string &path)>;

    // A 200 answer with the body and its length.
    static std::string ok(const std::string &body) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    explicit GatedHttpServer(std::string body)
        : GatedHttpServer([body](const std::string &) { return ok(body); }) {}
    explicit GatedHttpServer(Responder respond, bool open_at_start = false)
        : respond(std::move(respond)), open(open_at_start) {
        listener = open_loopback_socket(8, port);
        thread = std::thread([this] { serve(); });
    }
    ~GatedHttpServer() {
        {
            std::lock_guard<std::mutex> l(mutex);
            stop = true;
        }
        changed.notify_all();
        thread.join();
        close(listener);
    }

    std::string url(const std::string &path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    void open_gate() {
        {
            std::lock_guard<std::mutex> l(mutex);
            open = true;
        }
        changed.notify_all();
    }
    int requests() const { return request_count.load(); }

private:
    void serve() {
        for (;;) {
            {
                std::lock_guard<std::mutex> l(mutex);
                if (stop) return;
            }
            pollfd p = {listener, POLLIN, 0};
            if (poll(&p, 1, 10) != 1) continue;
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) continue;
            std::string in;
            char buffer[4096];
            while (in.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                in.append(buffer, size_t(n));
            }
            ++request_count;
            bool answer;
            {
                std::unique_lock<std::mutex> l(mutex);
                changed.wait(l, [this] { return open || stop; });
                answer = open;
            }
            if (answer) {
                const size_t from = in.find(' ') + 1;
                const std::string response = respond(in.substr(from, in.find(' ', from) - from));
                send(fd, response.data(), response.size(), MSG_NOSIGNAL);
            }
            close(fd);
        }
    }

    Responder respond;
    int listener = -1;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false, stop = false;
    std::atomic<int> request_count{0};
};

} // namespace tarrowen::test
