#include "application/network/http_get.h"
#include "application/services/services_test_support.h"

#include <cerrno>
#include <gmock/gmock.h>
#include <string>
#include <thread>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

// Serves one request on a thread: reads it whole, then sends the response and closes, or resets
// the connection when asked to.
struct OneShotServer {
    explicit OneShotServer(std::string response, bool reset = false) {
        thread = std::thread([this, response, reset] {
            if (!listener.accept_peer()) return;
            request = listener.read_until("\r\n\r\n");
            if (!response.empty()) listener.send_text(response);
            if (reset) {
                const linger abort_on_close = {1, 0};
                setsockopt(listener.peer, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
            }
            listener.close_peer();
        });
    }
    ~OneShotServer() { join(); }
    void join() {
        if (thread.joinable()) thread.join();
    }

    LoopbackListener listener;
    std::string request;
    std::thread thread;
};

std::string text_of(const Array<char> &a) {
    return std::string(a.begin(), a.end());
}

class HttpGetTest : public testing::Test {
protected:
    TestAllocator allocator;
    Array<char> out{allocator};
    LogCapture log;

    void prefill() {
        for (char c : std::string("xy"))
            out.push_back(c);
    }
};

TEST_F(HttpGetTest, SendsTheRequestAndAppendsTheWholeResponseAndAZero) {
    // Larger than one receive, with a zero inside that must not end it.
    std::string response = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    response += std::string("body\0more", 9);
    for (int i = 0; i < 3000; ++i)
        response += "0123456789"[i % 10];
    OneShotServer server(response);
    prefill();

    EXPECT_TRUE(http_get("127.0.0.1", server.listener.port, "index.html", out));
    server.join();
    EXPECT_EQ(server.request, "GET /index.html HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(text_of(out), "xy" + response + std::string(1, '\0'));
}

TEST_F(HttpGetTest, AServerThatSaysNothingGivesOnlyTheZero) {
    // A host name is looked up.
    OneShotServer server("");
    EXPECT_TRUE(http_get("localhost", server.listener.port, "", out));
    server.join();
    EXPECT_EQ(server.request, "GET / HTTP/1.0\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(text_of(out), std::string(1, '\0'));
}

TEST_F(HttpGetTest, AResetConnectionEndsTheReceiveWithALineButStillSucceeds) {
    OneShotServer server("", true);
    EXPECT_TRUE(http_get("127.0.0.1", server.listener.port, "a", out));
    server.join();
    EXPECT_EQ(text_of(out), std::string(1, '\0'));
    EXPECT_THAT(log.text(), HasSubstr("[HTTP] Client disconnected - bad recv " + std::to_string(ECONNRESET)));
}

TEST_F(HttpGetTest, NoConnectionLeavesTheOutputAlone) {
    const u16 refused = refused_port();
    const struct {
        const char *host;
        u32 port;
    } cases[] = {
        {"127.0.0.1", refused},
        {"127.0.0.1", 0},
        {"127.0.0.1", u32(0x10000 + refused)},
        {"no-such-host.invalid", 80},
    };
    for (const auto &c : cases) {
        log.writes.clear();
        prefill();
        const std::string before = text_of(out);
        EXPECT_FALSE(http_get(c.host, c.port, "x", out)) << c.host << ":" << c.port;
        EXPECT_EQ(text_of(out), before);
        EXPECT_THAT(log.text(), HasSubstr(std::string("[HTTP] Failed to connect to ") + c.host));
    }
}

TEST_F(HttpGetTest, LineBreaksInTheHostOrPathCannotAddHeaders) {
    LoopbackListener listener;
    EXPECT_FALSE(http_get("127.0.0.1", listener.port, "a HTTP/1.0\r\nX-Injected: 1\r\n\r\nGET /b", out));
    EXPECT_FALSE(http_get("127.0.0.1\nX: 1", listener.port, "a", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(listener.accept_peer(0)) << "no connection is made";
}

} // namespace
