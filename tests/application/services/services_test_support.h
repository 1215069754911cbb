#pragma once

#include "application/script/lua_test_support.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/log_capture.h"
#include "support/loopback_socket.h"

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tarrowen::test {

// Polls until `done` holds; generous, since a loaded machine may be slow, but ends a hung test.
inline bool wait_until(const std::function<bool()> &done, int timeout_ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The services take their memory from the global allocators and start threads through a manager.
class ServicesLuaTest : public LuaTest {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    void SetUp() override {
        LuaTest::SetUp();
        threads = new ThreadManager(memory_globals::default_allocator(), "main");
    }
    void TearDown() override {
        delete threads;
        LuaTest::TearDown();
    }

    // Runs a chunk and fails the test on an error.
    void lua(const char *code) { ASSERT_EQ(run(code), "") << code; }
    // The value of a Lua expression as text (tostring).
    std::string eval(const std::string &expression) {
        const std::string code = "return tostring(" + expression + ")";
        EXPECT_EQ(run(code.c_str(), 1), "") << expression;
        return pop_string();
    }

    ThreadManager *threads = nullptr;
    LogCapture log;
};

// A TCP listener on the loopback interface with at most one peer. Connecting needs no accept: the
// kernel completes the handshake from the backlog, so a test can connect and accept in turn.
struct LoopbackListener {
    LoopbackListener() {
        int p = 0;
        listener = open_loopback_socket(4, p);
        EXPECT_GE(listener, 0);
        port = decltype(port)(p);
    }
    ~LoopbackListener() {
        close_peer();
        close(listener);
    }

    bool accept_peer(int timeout_ms = 10000) {
        pollfd p = {listener, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1) return false;
        peer = accept(listener, nullptr, nullptr);
        return peer >= 0;
    }
    void send_text(const std::string &text) {
        ASSERT_EQ(send(peer, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }
    // Reads until the received text ends with `suffix`; what was read, also on a time-out.
    std::string read_until(const std::string &suffix, int timeout_ms = 10000) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!got.ends_with(suffix) && std::chrono::steady_clock::now() < end) {
            pollfd p = {peer, POLLIN, 0};
            if (poll(&p, 1, 10) != 1) continue;
            char buffer[4096];
            const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, size_t(n));
        }
        return got;
    }
    // True when the peer has closed its end (a read gives end of file).
    bool peer_closed(int timeout_ms = 10000) {
        pollfd p = {peer, POLLIN, 0};
        char c;
        return poll(&p, 1, timeout_ms) == 1 && recv(peer, &c, 1, MSG_DONTWAIT) == 0;
    }
    void close_peer() {
        if (peer >= 0) close(peer);
        peer = -1;
    }

    int listener = -1;
    int peer = -1;
    u16 port = 0;
};

// A loopback port on which nothing listens: connections are refused.
inline u16 refused_port() {
    int port = 0;
    close(open_loopback_socket(0, port));
    return u16(port);
}

} // namespace tarrowen::test
