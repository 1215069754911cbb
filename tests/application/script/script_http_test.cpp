/*
 * Tests Http.get_uri against real sockets on the local machine. The call blocks the test's thread,
 * so a second thread plays the server: it accepts the client, reads the request up to the blank
 * line and answers in the way the test needs. The tests cover a normal answer, a slow one during
 * which the deadlock detector must be paused, one that stops halfway, and no connection at all.
 */
#include "application/network/http_get.h"
#include "application/script/if_http.h"
#include "application/services/services_test_support.h"
#include "foundation/thread/locked_test_allocator.h"
#include "support/detector_allocator.h"

#include <chrono>
#include <gmock/gmock.h>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

class HttpModuleTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        script_interface_http::load(*env);
        ASSERT_EQ(run("Http = tarrowen.Http"), "");
    }
    // The number of results and the first as text.
    std::string get_uri(u32 port) {
        // Packing the results into a table tells no result, 0:nil, from a single text, which
        // starts with 1: instead.
        const std::string code = "local r = {Http.get_uri('127.0.0.1', " + std::to_string(port) +
                                 ", 'index.html')} return #r .. ':' .. tostring(r[1])";
        const std::string error = run(code.c_str(), 1);
        return error.empty() ? pop_string() : "error: " + error;
    }

    LogCapture log;
};

TEST_F(HttpModuleTest, GetUriGivesTheResponseUpToItsFirstZero) {
    LoopbackListener listener;
    std::string request;
    std::thread server([&] {
        if (!listener.accept_peer()) return;
        request = listener.read_until("\r\n\r\n");
        // The length is given because the text has a zero inside: 29 characters plus the literal's
        // own ending zero make 30 bytes. Without it, the string would stop after hello.
        listener.send_text(std::string("HTTP/1.0 200 OK\r\n\r\nhello\0rest", 30));
        listener.close_peer();
    });
    const std::string result = get_uri(listener.port);
    // Joining first makes it certain that the server has finished writing request before it is
    // read.
    server.join();
    EXPECT_EQ(request, "GET /index.html HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(result, "1:HTTP/1.0 200 OK\r\n\r\nhello");
}

// A server that trickles its answer keeps the call blocked for as long as its own limits allow, past
// the deadlock time-out: the detector is paused for exactly that while.
TEST_F(HttpModuleTest, GetUriPausesTheDeadlockDetectorWhileItWaits) {
    LockedTestAllocator thread_allocator;
    ThreadManager threads(thread_allocator, "main");
    const error_handler::CrashServices saved = error_handler::crash_services();
    DetectorAllocator detector_allocator;
    // With a time-out of 1000 s the detector cannot strike during the test; the pause count is
    // watched instead.
    deadlock_detector::create_deadlock_detector(detector_allocator, threads, 1000);
    DeadlockDetector *detector = detector_allocator.detector();
    LoopbackListener listener;
    std::vector<u32> pause_counts;
    std::thread server([&] {
        if (!listener.accept_peer()) return;
        listener.read_until("\r\n\r\n");
        for (char c : std::string("HTTP/1.0 200 OK\r\n\r\nslow")) {
            // Read before each character is sent, while the client must still be waiting for it.
            // The answer has 23 characters, hence 23 readings.
            pause_counts.push_back(detector->pause_count.load());
            listener.send_text(std::string(1, c));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        listener.close_peer();
    });
    const std::string result = get_uri(listener.port);
    server.join();
    EXPECT_EQ(result, "1:HTTP/1.0 200 OK\r\n\r\nslow");
    ASSERT_EQ(pause_counts.size(), 23u);
    for (u32 count : pause_counts)
        EXPECT_EQ(count, 1u);
    EXPECT_EQ(detector->pause_count.load(), 0u) << "resumed after";
    // A refused connection takes another way out of the call, which has to undo the pause as well.
    EXPECT_EQ(get_uri(refused_port()), "0:nil");
    EXPECT_EQ(detector->pause_count.load(), 0u) << "resumed after a failed connect";
    deadlock_detector::destroy_deadlock_detector();
    error_handler::crash_services() = saved;
}

// A server that stops sending: what arrived, and "timeout", so that it is not taken for the answer.
TEST_F(HttpModuleTest, GetUriTellsATimeOutFromAShortAnswer) {
    // Short limits let the client give up soon, well within the server's wait of 5 s below.
    const HttpGetLimits limits = {300, 100, 2000};
    set_http_get_limits(&limits);
    LoopbackListener listener;
    std::thread server([&] {
        if (!listener.accept_peer()) return;
        listener.read_until("\r\n\r\n");
        listener.send_text("HTTP/1.0 200 OK\r\n");
        // Silent until the client gives up and closes.
        pollfd p = {listener.peer, POLLIN, 0};
        // Wakes when the client closes its end, or after 5 s at the latest, so the thread ends and
        // can be joined.
        poll(&p, 1, 5000);
        listener.close_peer();
    });
    // The get_uri helper shows only the first result, so this script reads both the text and the
    // reason.
    const std::string code = "local text, why = Http.get_uri('127.0.0.1', " + std::to_string(listener.port) +
                             ", 'x') return tostring(text) .. '|' .. tostring(why)";
    const std::string error = run(code.c_str(), 1);
    // Joined, and the limits put back, before the first assertion: a failing ASSERT returns at
    // once, which would destroy a running thread and leave the short limits to later tests.
    server.join();
    set_http_get_limits(nullptr);
    ASSERT_EQ(error, "");
    EXPECT_EQ(pop_string(), "HTTP/1.0 200 OK\r\n|timeout");
}

// 70000 is above 65535, the highest port, and gives no result, just like a refused connection. A
// port that is not a number is a script error instead.
TEST_F(HttpModuleTest, GetUriGivesNothingWithoutAConnection) {
    EXPECT_EQ(get_uri(refused_port()), "0:nil");
    EXPECT_EQ(get_uri(70000), "0:nil");
    EXPECT_THAT(log.text(), HasSubstr("[HTTP] Failed to connect to 127.0.0.1"));
    EXPECT_THAT(run("Http.get_uri('127.0.0.1', 'x', 'y')"), HasSubstr("number expected"));
}

} // namespace
