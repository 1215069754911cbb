/*
 * Drives the backend client end to end against a local HTTPS server and checks what went over the
 * wire and what the handlers were told. A test starts a client, queues requests on the dispatcher
 * and calls update, which hands them to the command thread; the handlers copy the answer into an
 * Outcome and count it, while the test thread polls that count. The server's record file tells
 * which requests arrived. Because teardown also answers pending requests, an Outcome has to
 * outlive the client that may still write to it.
 */
#include "backend_test_server.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/thread/command_thread.h"
#include "foundation/thread/thread_manager.h"
#include "support/captured_log.h"
#include "support/loopback_socket.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <thread>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

const char TITLE[] = "T1tle";

// What one request's handlers saw, copied out on the command thread.
struct Outcome {
    std::mutex lock;
    // Raised last in both handlers. The waiting test polls it without the lock, so once it sees
    // the new count the plain fields are already written.
    std::atomic<int> calls{0};
    bool success = false;
    i32 code = -1, error_code = -1;
    std::string status, error, message, data;
    bool keep_written = false;
    cJSON *written = nullptr;
    bool has_status = false, has_message = false;
};

// Takes ownership of the document and deletes it. A null document gives an empty string, because
// cJSON returns no text for it.
std::string print(cJSON *document) {
    char *text = cJSON_PrintUnformatted(document);
    std::string s = text ? text : "";
    cJSON_free(text);
    cJSON_Delete(document);
    return s;
}

void on_result(BackendRequest &request) {
    Outcome &o = *static_cast<Outcome *>(request.custom_data);
    std::lock_guard<std::mutex> l(o.lock);
    o.success = true;
    o.code = request.response.code;
    o.error_code = request.response.errorCode;
    o.has_message = request.response.errorMessage != nullptr;
    // print deletes its argument, so it gets a deep copy and the request's own tree stays intact.
    o.data = print(cJSON_Duplicate(request.response.data, 1));
    ++o.calls;
}

void on_error(const BackendResponse &r, void *custom) {
    Outcome &o = *static_cast<Outcome *>(custom);
    std::lock_guard<std::mutex> l(o.lock);
    o.code = r.code;
    o.error_code = r.errorCode;
    o.has_status = r.status != nullptr;
    o.status = r.status ? r.status : "";
    o.error = r.error ? r.error : "";
    o.has_message = r.errorMessage != nullptr;
    o.message = r.errorMessage ? r.errorMessage : "";
    // Printed by the test after the answer is gone, so its copies must stand on their own.
    if (o.keep_written) o.written = r.WriteJson();
    ++o.calls;
}

// A loopback port on which nothing listens.
int refused_port() {
    int port = 0;
    close(open_loopback_socket(0, port));
    return port;
}

// Generous: the answer over the 16 MiB cap takes a busy machine a minute under the sanitizers. The
// bound only ends a hung test.
bool wait_for(const std::atomic<int> &calls, int n) {
    // 300000 sleeps of at least 1 ms make the limit five minutes or more. The counter is read once
    // more after the loop, so an answer during the last sleep still counts.
    for (int i = 0; i < 300000 && calls.load() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return calls.load() >= n;
}

class BackendClientTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        memory_globals::init();
        folder = new TempDirectory();
        server = new BackendTestServer(folder->path, TITLE);
    }
    static void TearDownTestSuite() {
        // The server process goes before the folder that holds its CA and record, and the memory
        // globals go last.
        delete server;
        delete folder;
        memory_globals::shutdown();
    }
    void SetUp() override { threads = new ThreadManager(memory_globals::default_allocator(), "main"); }
    void TearDown() override {
        // The client was built on the thread manager, so it is deleted first. Tests that delete it
        // themselves set it to null, which makes this delete do nothing.
        delete client;
        delete threads;
    }
    void start(int port, const char *title = TITLE) {
        // The variables have to last just through the client's constructor; the route's destructor
        // unsets the port and CA when start returns.
        BackendTestRoute route(port, server->ca_file());
        client = new BackendClient(*threads, title);
    }
    // Sends one request to `path` and waits for its handler.
    void send(const char *path, Outcome &o) {
        cJSON *body = cJSON_CreateObject();
        cJSON_AddNumberToObject(body, "Sent", 1);
        backend::dispatcher()->add_request(path, body, on_result, nullptr, on_error, &o);
        // The caller keeps ownership of the body and may delete it as soon as add_request returns,
        // even though nothing has been sent yet.
        cJSON_Delete(body);
        backend::dispatcher()->update();
        if (wait_for(o.calls, 1)) return;
        // The client's teardown still performs the request: the outcome must outlive it.
        delete client;
        client = nullptr;
        FAIL() << path << ": no answer";
    }

    static TempDirectory *folder;
    static BackendTestServer *server;
    ThreadManager *threads = nullptr;
    BackendClient *client = nullptr;
};

TempDirectory *BackendClientTest::folder = nullptr;
BackendTestServer *BackendClientTest::server = nullptr;

TEST_F(BackendClientTest, PostsTheBodyWithTheFourHeadersInOrder) {
    start(server->port);
    const size_t before = server->requests().size();
    Outcome o;
    send("/envelope", o);
    const std::vector<std::string> seen = server->requests();
    ASSERT_EQ(seen.size(), before + 1);
    const std::string &r = seen.back();
    EXPECT_NE(r.find("\"line\": \"POST /envelope?sdk=Tarrowen_SDK HTTP/1.1\""), std::string::npos) << r;
    EXPECT_NE(r.find("[\"Host\", \"T1tle.playfabapi.com\"]"), std::string::npos) << r;
    // Each search starts where the previous header was found, so a header that comes too early
    // counts as missing. After a miss the offset stays put, and the remaining headers are still
    // checked. Other headers may stand in between.
    size_t at = 0;
    for (const char *header :
         {"[\"Accept\", \"application/json\"]", "[\"Content-Type\", \"application/json; charset=utf-8\"]",
          "[\"X-ReportErrorAsSuccess\", \"true\"]", "[\"X-PlayFabSDK\", \"Tarrowen_SDK\"]"}) {
        const size_t found = r.find(header, at);
        EXPECT_NE(found, std::string::npos) << header << " after offset " << at << " in " << r;
        if (found != std::string::npos) at = found;
    }
    // The record is itself JSON, so the body's line breaks, tabs and quotes appear escaped.
    // Unescaped, it is cJSON's indented form, not the compact one.
    EXPECT_NE(r.find("\"body\": \"{\\n\\t\\\"Sent\\\":\\t1\\n}\""), std::string::npos) << r;
    EXPECT_TRUE(o.success);
    EXPECT_EQ(o.data, "{\"value\":7}");
    EXPECT_EQ(o.error_code, 0);
    EXPECT_FALSE(o.has_message);
}

TEST_F(BackendClientTest, AnswersBecomeTheEnvelopeCases) {
    struct Case {
        const char *path;
        bool success;
        i32 code, error_code;
        const char *error;
        const char *status;  // null: none
        const char *message; // null: none
    } cases[] = {
        {"/error", false, 400, 1000, "InvalidParams", "BadRequest", "Invalid input parameters"},
        {"/no-message", false, 401, 1001, "", "Unauthorized", nullptr},
        {"/no-code", false, 0, 0, "", "OK", nullptr},
        {"/not-json", false, 200, 2, "Failed to parse PlayFab response", "<html>gateway</html>",
         "<html>gateway</html>"},
        {"/zero-byte", false, 200, 2, "Failed to parse PlayFab response",
         "{\"code\": 200, \"status\": \"OK\", \"data\": {}}", ""},
        {"/empty", false, 200, 2, "Failed to parse PlayFab response", nullptr, nullptr},
        {"/close", false, 408, 2, "Failed to contact server", "Failed to contact server",
         "Failed to contact server, curl error: "},
        {"/long", false, 200, 2, "Failed to contact server", "Failed to contact server",
         "Failed to contact server, curl error: "},
    };
    start(server->port);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Outcome o;
        ASSERT_NO_FATAL_FAILURE(send(c.path, o));
        EXPECT_EQ(o.success, c.success);
        EXPECT_EQ(o.calls.load(), 1);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.error_code, c.error_code);
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(o.has_status, c.status != nullptr);
        if (c.status) EXPECT_EQ(o.status, c.status);
        // An empty message and no message are different results: /zero-byte must deliver one of
        // length 0, /empty must deliver none. The flag keeps them apart, since both become an
        // empty std::string.
        EXPECT_EQ(o.has_message, c.message != nullptr);
        if (c.message) EXPECT_EQ(o.message, c.message);
    }
}

TEST_F(BackendClientTest, AnErrorEnvelopeIsWrittenWithItsOwnCopyOfTheDetails) {
    start(server->port);
    Outcome o;
    o.keep_written = true;
    send("/error", o);
    // Printed before TearDown deletes the client, because cJSON allocates through the client's
    // allocator while the client lives. print frees the tree as well.
    EXPECT_EQ(print(o.written),
              "{\"code\":400,\"errorCode\":1000,\"status\":\"BadRequest\",\"error\":\"InvalidParams\","
              "\"errorMessage\":\"Invalid input parameters\",\"errorDetails\":{\"SteamTicket\":"
              "[\"The SteamTicket field is required.\"]}}");
    BackendResponse none;
    EXPECT_EQ(print(none.WriteJson()), "{\"code\":0,\"errorCode\":0}");
}

TEST_F(BackendClientTest, TransfersThatCannotBeTrustedFailAsContactFailures) {
    // The other servers' certificates: one from a CA nobody trusts, one for another host.
    BackendTestServer untrusted(folder->path, TITLE, "untrusted");
    BackendTestServer wrong_name(folder->path, TITLE, "wrong-name");
    // The three server objects were given one folder, so requests() reads the same record path
    // whichever is asked.
    const size_t before = server->requests().size();
    // The envelope's message is fixed; the log gives curl's own reason for each.
    const std::pair<int, const char *> cases[] = {
        {refused_port(), "Failed to connect"},
        {untrusted.port, "SSL certificate problem"},
        {wrong_name.port, "matches target host name"},
    };
    for (const auto &[port, reason] : cases) {
        SCOPED_TRACE(port);
        CapturedLog log;
        start(port);
        Outcome o;
        ASSERT_NO_FATAL_FAILURE(send("/envelope", o));
        EXPECT_TRUE(log.contains("Failed to contact server https://")) << log.text;
        EXPECT_TRUE(log.contains(reason)) << log.text;
        EXPECT_FALSE(o.success);
        EXPECT_EQ(o.code, 408);
        EXPECT_EQ(o.error, "Failed to contact server");
        EXPECT_EQ(o.message, "Failed to contact server, curl error: ");
        delete client;
        client = nullptr;
    }
    EXPECT_EQ(server->requests().size(), before) << "no request got through";
}

TEST_F(BackendClientTest, ATitleIdOffLettersAndDigitsSendsNothing) {
    CapturedLog log;
    const size_t before = server->requests().size();
    // The title is refused while the client is constructed, before a request exists. Later
    // requests are still answered through on_error with code 408, so a caller is not left waiting.
    start(server->port, "evil.example.test/x");
    EXPECT_TRUE(log.contains("not made of letters and digits"));
    Outcome o;
    send("/envelope", o);
    EXPECT_EQ(o.code, 408);
    EXPECT_EQ(o.error, "Failed to contact server");
    EXPECT_EQ(server->requests().size(), before);
}

TEST_F(BackendClientTest, UpdateSendsInOrderAndTeardownFailsWhatIsPendingUnsent) {
    start(server->port);
    const size_t before = server->requests().size();
    Outcome first, second, never;
    cJSON *body = cJSON_CreateObject();
    backend::dispatcher()->add_request("/envelope", body, on_result, nullptr, on_error, &first);
    backend::dispatcher()->add_request("/error", body, on_result, nullptr, on_error, &second);
    EXPECT_EQ(server->requests().size(), before) << "nothing goes before update";
    backend::dispatcher()->update();
    // Both answers must be in before teardown, which would otherwise fail a request that is still
    // queued.
    ASSERT_TRUE(wait_for(first.calls, 1) && wait_for(second.calls, 1));
    backend::dispatcher()->add_request("/envelope", body, on_result, nullptr, on_error, &never);
    cJSON_Delete(body);
    // Teardown answers what update never handed over as a failed transfer, and sends it not.
    delete client;
    client = nullptr;
    EXPECT_TRUE(first.success);
    EXPECT_EQ(second.code, 400);
    // No wait is needed: the request has been answered by the time the client's destructor
    // returns.
    EXPECT_EQ(never.calls.load(), 1);
    EXPECT_EQ(never.error, "Failed to contact server");
    const std::vector<std::string> seen = server->requests();
    ASSERT_EQ(seen.size(), before + 2);
    EXPECT_NE(seen[before].find("POST /envelope"), std::string::npos);
    EXPECT_NE(seen[before + 1].find("POST /error"), std::string::npos);
    // The hooks went back to the defaults: cJSON no longer reaches the freed allocator.
    cJSON_Delete(cJSON_CreateString("after the client"));
}

// A backend that takes connections and never answers, on a loopback port of its own: it counts the
// connections and holds each until the client hangs up or HOLD_SECONDS pass, a bound far beyond
// what a teardown takes even on a loaded machine.
struct StalledServer {
    enum { HOLD_SECONDS = 20 };
    StalledServer() : listener(open_loopback_socket(8, port)), thread([this] { run(); }) {}
    ~StalledServer() {
        finish();
        close(listener);
    }
    // Stops taking connections once the one it holds is done.
    void finish() {
        stop = true;
        // A test may call finish before the destructor does; the joinable check keeps the second
        // call from joining again.
        if (thread.joinable()) thread.join();
    }
    void run() {
        while (!stop) {
            pollfd p = {listener, POLLIN, 0};
            if (poll(&p, 1, 10) != 1) continue;
            const int c = accept(listener, nullptr, nullptr);
            if (c < 0) continue;
            ++connections;
            // hold stands first so that it runs even after an earlier false. One connection that
            // outlasts its hold keeps the flag false for good.
            hung_up_first = hold(c) && hung_up_first;
            close(c);
        }
    }
    // True when the client closed before the hold ran out.
    bool hold(int c) {
        char bytes[4096];
        // With rounds of up to 10 ms the limit is 20 * 100 * 10 ms = 20 s. Bytes that arrive are
        // read and dropped, so the client's TLS handshake gets no reply. A recv result of 0 or
        // less means the client closed or the connection broke.
        for (int waited = 0; waited < HOLD_SECONDS * 100; ++waited) {
            pollfd p = {c, POLLIN, 0};
            if (poll(&p, 1, 10) == 1 && recv(c, bytes, sizeof bytes, 0) <= 0) return true;
        }
        return false;
    }
    bool wait_for_connection() const {
        for (int i = 0; i < 20000 && connections.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return connections.load() > 0;
    }

    // Declaration order matters: port becomes 0 first and is then filled while listener is
    // initialised. thread comes last, so run finds the socket and the flags ready.
    int port = 0;
    int listener;
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
    std::atomic<bool> hung_up_first{true};
    std::thread thread;
};

// Quitting while the backend stalls: teardown gives the transfer in flight up at once and fails the
// requests behind it unsent, each through its error callback, where it waited for every answer.
TEST_F(BackendClientTest, TeardownGivesAStalledTransferUpAndFailsTheQueuedOnesUnsent) {
    StalledServer stalled;
    ASSERT_GT(stalled.port, 0);
    start(stalled.port);
    Outcome in_flight, queued, pending;
    cJSON *body = cJSON_CreateObject();
    backend::dispatcher()->add_request("/envelope", body, on_result, nullptr, on_error, &in_flight);
    backend::dispatcher()->add_request("/envelope", body, on_result, nullptr, on_error, &queued);
    // The update falls between the adds to give three stages: the first request is being
    // transferred, the second is handed over but waits behind it, and the third is still with the
    // dispatcher.
    backend::dispatcher()->update();
    backend::dispatcher()->add_request("/envelope", body, on_result, nullptr, on_error, &pending);
    cJSON_Delete(body);
    // Without this wait, teardown could fail the first request before it connects, and the test
    // would not exercise a transfer in flight.
    ASSERT_TRUE(stalled.wait_for_connection());
    delete client;
    client = nullptr;
    for (Outcome *o : {&in_flight, &queued, &pending}) {
        EXPECT_EQ(o->calls.load(), 1);
        EXPECT_FALSE(o->success);
        EXPECT_EQ(o->code, 408);
        EXPECT_EQ(o->error, "Failed to contact server");
    }
    // Joins the server thread before the flag is read, so the result of the last hold is already
    // stored.
    stalled.finish();
    EXPECT_EQ(stalled.connections.load(), 1) << "only the request in flight was sent";
    EXPECT_TRUE(stalled.hung_up_first) << "the transfer in flight was waited out, not given up";
}

TEST_F(BackendClientTest, WithoutACommandThreadUpdateAnswersAsAFailedTransfer) {
    start(server->port);
    BackendDispatcher &d = *backend::dispatcher();
    // The command thread is destroyed through the client, which serves as its allocator. Clearing
    // the pointer afterwards keeps update and teardown from using the deleted object.
    make_delete(*static_cast<Allocator *>(client), d.thread);
    d.thread = nullptr;
    Outcome o;
    cJSON *body = cJSON_CreateObject();
    d.add_request("/envelope", body, on_result, nullptr, on_error, &o);
    cJSON_Delete(body);
    d.update();
    // The answer is given inside update itself, so the count can be checked without waiting.
    EXPECT_EQ(o.calls.load(), 1);
    EXPECT_EQ(o.code, 408);
    EXPECT_EQ(o.error, "Failed to contact server");
}

} // namespace
