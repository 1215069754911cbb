/*
 * Runs http_get against small loopback servers and checks the bytes appended to the output, the
 * returned bool and the HTTP log lines. The fixture installs short time limits before each test
 * and withdraws them afterwards. A server runs on its own thread and may store the request it read
 * in a plain member, so a test joins the thread before looking at it. Once a connection is made
 * the tests expect true, even when the exchange stalls or is reset; a failed connect or a line
 * break in the arguments gives false and leaves the output as it was.
 */
#include "application/network/http_get.h"
#include "application/services/services_test_support.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <string>
#include <thread>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

// Serves one request on a thread: reads it whole, then sends the response and closes, or resets
// the connection when asked to.
struct OneShotServer {
    // The thread starts in the constructor body, when every member already exists, so the lambda
    // can use listener and request through this.
    explicit OneShotServer(std::string response, bool reset = false) {
        thread = std::thread([this, response, reset] {
            if (!listener.accept_peer()) return;
            request = listener.read_until("\r\n\r\n");
            if (!response.empty()) listener.send_text(response);
            if (reset) {
                // Lingering for zero seconds makes close drop the connection with a reset instead
                // of an orderly end, so the client's receive fails with ECONNRESET rather than
                // returning 0.
                const linger abort_on_close = {1, 0};
                setsockopt(listener.peer, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
            }
            listener.close_peer();
        });
    }
    ~OneShotServer() { join(); }
    void join() {
        // The check lets a test join early to read request and the destructor call join again; a
        // second join on the same std::thread would throw.
        if (thread.joinable()) thread.join();
    }

    LoopbackListener listener;
    std::string request;
    std::thread thread;
};

std::string text_of(const Array<char> &a) {
    return std::string(a.begin(), a.end());
}

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class HttpGetTest : public testing::Test {
protected:
    // Short limits so that the time-out tests end quickly.
    void SetUp() override { set_http_get_limits(&limits); }
    // The limits were installed by address and die with the fixture, so the pointer has to be
    // withdrawn here.
    void TearDown() override { set_http_get_limits(nullptr); }
    // Milliseconds: 300 to connect, 200 for a receive, 700 for the whole exchange. Log lines and
    // time bounds in the tests repeat these numbers, so change them together.
    HttpGetLimits limits = {300, 200, 700};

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
    // The length 9 counts the inner zero (4 + 1 + 4); without it the string would stop after
    // "body".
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
        // Wider than a real port so that a case can hold 0x10000 + refused, which would turn into
        // the refused port if it were cut to 16 bits.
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
        // Taken afresh for each case because out is not emptied in between: it holds "xy", then
        // "xyxy", and so on.
        const std::string before = text_of(out);
        EXPECT_FALSE(http_get(c.host, c.port, "x", out)) << c.host << ":" << c.port;
        EXPECT_EQ(text_of(out), before);
        EXPECT_THAT(log.text(), HasSubstr(std::string("[HTTP] Failed to connect to ") + c.host));
    }
}

TEST_F(HttpGetTest, LineBreaksInTheHostOrPathCannotAddHeaders) {
    LoopbackListener listener;
    // Sent as it stands, this path would end the request line early, add a header and begin a
    // second request for /b.
    EXPECT_FALSE(http_get("127.0.0.1", listener.port, "a HTTP/1.0\r\nX-Injected: 1\r\n\r\nGET /b", out));
    EXPECT_FALSE(http_get("127.0.0.1\nX: 1", listener.port, "a", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(listener.accept_peer(0)) << "no connection is made";
}

TEST_F(HttpGetTest, AStalledServerIsCutOffByTheReceiveOrTheExchangeLimit) {
    // The trickling server's byte a tenth of a second is far inside its case's receive limit, so a
    // busy machine that wakes it late still shows the exchange limit. Only lower bounds on the
    // time: the log line says which limit ended the call.
    const struct {
        int send_every_ms; // 0: nothing at all
        u32 receive_ms;
        const char *line;
    } cases[] = {
        {0, 200, "No response from 127.0.0.1 within 200 ms"},
        {100, 5000, "No complete response from 127.0.0.1 within 700 ms"},
    };
    for (const auto &c : cases) {
        limits.receive_ms = c.receive_ms;
        log.writes.clear();
        out.clear();
        LoopbackListener listener;
        std::thread server([&] {
            if (!listener.accept_peer()) return;
            listener.read_until("\r\n\r\n");
            // Until the client gives up and closes (or resets).
            for (;;) {
                pollfd p = {listener.peer, POLLIN, 0};
                // Zero is the time-out: the trickling server then sends a byte, the silent one
                // waits another 5 s. Any other result means the client closed or reset, or poll
                // failed.
                if (poll(&p, 1, c.send_every_ms ? c.send_every_ms : 5000) != 0) break;
                // MSG_NOSIGNAL makes a write to a closed connection return an error; SIGPIPE would
                // otherwise end the whole test program.
                if (c.send_every_ms && send(listener.peer, "a", 1, MSG_NOSIGNAL) != 1) break;
            }
        });
        const Clock::time_point start = Clock::now();
        EXPECT_TRUE(http_get("127.0.0.1", listener.port, "x", out)) << c.line;
        const int took = elapsed_ms(start);
        // Joined before the assertion that can return early, since destroying a joinable
        // std::thread terminates the program and the thread uses listener by reference.
        server.join();
        EXPECT_EQ(log.channel_lines("HTTP"), std::vector<std::string>{c.line});
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), 0);
        if (c.send_every_ms) {
            EXPECT_GE(took, 650);
            // At a byte every 100 ms about six arrive within 700 ms; a size above 2 asks for two
            // of them and the closing zero.
            EXPECT_GT(out.size(), 2u) << "what arrived is kept";
        } else {
            EXPECT_GE(took, 150);
            EXPECT_EQ(text_of(out), std::string(1, '\0'));
        }
    }
}

TEST_F(HttpGetTest, AConnectWithoutAnswerEndsAtTheConnectLimit) {
    // A listener whose backlog is full drops further connection requests unanswered.
    int port = 0;
    const int listener = open_loopback_socket(1, port);
    ASSERT_GE(listener, 0);
    // Linux still queues one finished connection at a backlog of 0, so several fillers are used to
    // make sure the queue is full.
    listen(listener, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect that gets no answer would otherwise hold the test up
        // here.
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(u16(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        fillers.push_back(s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    prefill();

    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(http_get("127.0.0.1", u32(port), "x", out));
    const int took = elapsed_ms(start);
    EXPECT_GE(took, 250);
    EXPECT_EQ(text_of(out), "xy");
    EXPECT_EQ(log.channel_lines("HTTP"),
              std::vector<std::string>{"Failed to connect to 127.0.0.1: no answer within 300 ms"});
    for (int s : fillers)
        close(s);
    close(listener);
}

} // namespace
