// The remote-console client against a fake server on 127.0.0.1 that the test steps by hand: the
// opening message, the challenge login (its answer checked with OpenSSL), replies, denials and
// what a broken or hostile server sends.
#include "application/script/lua_test_support.h"
#include "foundation/memory/memory_globals.h"
#include "online/async_function.h"
#include "online/crypto.h"
#include "online/rcon/rcon_connection.h"
#include "online/script/if_rcon.h"
#include "support/captured_log.h"
#include "support/fake_rcon_server.h"

#include <atomic>
#include <thread>
#include <unistd.h>

namespace tarrowen::test {
namespace {

struct RConClientTest : LuaTest {
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    void SetUp() override {
        LuaTest::SetUp();
        load_rcon_api(*env, nullptr);
        ASSERT_TRUE(crypto::init());
        worker = make_new<AsyncFunction>(memory_globals::default_allocator(),
                                         memory_globals::default_allocator(), *threads);
        async_function_globals::instance = worker;
        ASSERT_EQ(run("R = trw.RConClient E = {} CB = {"
                      "rcon_accepted = function(self, c) E[#E + 1] = 'accepted' end,"
                      "rcon_denied = function(self, c) E[#E + 1] = 'denied' end,"
                      "rcon_disconnect = function(self, c) E[#E + 1] = 'disconnect' end,"
                      "rcon_reply = function(self, c, r, text) E[#E + 1] = 'reply ' .. (r - c) .. ' ' .. "
                      "text end}"),
                  "");
    }
    void TearDown() override {
        // The registry is the process's: this test's connections go.
        run("for _, id in ipairs(OPEN or {}) do R.close(id) end R.update(0, CB)");
        crypto::shutdown();
        async_function_globals::instance = nullptr;
        make_delete(memory_globals::default_allocator(), worker);
        make_delete(memory_globals::default_allocator(), threads);
        LuaTest::TearDown();
    }
    std::string eval(const std::string &code) { return run_chunk_for_text(*env, ("return " + code).c_str()); }
    // Connects to the fake server; the id in the global C.
    void connect(const char *password = "secret") {
        ASSERT_EQ(run(("C = R.connect('127.0.0.1', " + std::to_string(server.port) + ", '" + password +
                       "') OPEN = OPEN or {} OPEN[#OPEN + 1] = C")
                          .c_str()),
                  "");
    }
    // Updates (dt 0.01) and polls the server until `done` or the bound.
    template <typename F> void step_until(F done, float dt = 0.01f) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            ASSERT_EQ(run(("R.update(" + std::to_string(dt) + ", CB)").c_str()), "");
            server.poll();
            std::this_thread::yield();
        }
        ASSERT_TRUE(done());
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(run("R.update(0.01, CB)"), "");
            server.poll();
        }
    }
    // The id of the worker's newest queued item (0: none queued).
    u32 worker_last_id() {
        ScopedLock l(worker->queue_lock);
        return worker->items.empty() ? 0 : worker->items[worker->items.size() - 1].id;
    }
    std::string events() { return eval("table.concat(E, ';')"); }
    // Connected and past the opening message.
    void open() {
        if (server.client >= 0) server.drop_client();
        server.frames.clear();
        connect();
        step_until([&] { return !server.frames.empty(); });
    }

    ThreadManager *threads = make_new<ThreadManager>(memory_globals::default_allocator(),
                                                     memory_globals::default_allocator(), "main");
    AsyncFunction *worker = nullptr;
    FakeRConServer server;
    CapturedLog log;
};

} // namespace

TEST_F(RConClientTest, LoginByChallengeThenCommandsAndReplies) {
    EXPECT_EQ(eval("R.command(999999, 'x')"), "0") << "no such connection";
    open();
    const u32 id = u32(std::stoul(eval("C")));
    ASSERT_EQ(server.frames.size(), 1u);
    EXPECT_EQ(server.frames[0].type, 2u);
    EXPECT_EQ(server.frames[0].id, id);
    EXPECT_EQ(server.frames[0].body, "");

    server.send_raw(frame(7, 0, "too early"));
    const std::string salt = "pepper salt", data = std::string("0123456789abcdef0123456789ABCDEF");
    server.send_raw(frame(0, 10, "1000 " + hex(data) + " " + hex(salt) + " "));
    step_until([&] { return server.frames.size() == 2; });
    EXPECT_EQ(server.frames[1].type, 11u);
    EXPECT_EQ(server.frames[1].id, id);
    EXPECT_EQ(server.frames[1].body, expected_answer("secret", salt, 1000, data));
    EXPECT_TRUE(log.contains("Calculating result of challenge from RCON server."));
    EXPECT_TRUE(log.contains("Challenge result calculated"));

    server.send_raw(frame(5, 2, ""));
    step_until([&] { return events() == "accepted"; });
    EXPECT_EQ(eval("R.command(C, 'status') - C"), "1") << "one counter for connections and commands";
    step_until([&] { return server.frames.size() == 3; });
    EXPECT_EQ(server.frames[2].type, 2u);
    EXPECT_EQ(server.frames[2].id, id + 1);
    EXPECT_EQ(server.frames[2].body, "status");
    server.send_raw(frame(id + 1, 0, "all well") + frame(1, 99, "") +
                    frame(id + 1, 0, std::string("a\0b", 3)));
    step_until([&] { return events() == "accepted;reply 1 all well"; });
    steps(5);
    EXPECT_EQ(events(), "accepted;reply 1 all well")
        << "the early reply and the body with a zero byte dropped";
    EXPECT_TRUE(log.contains("Ignored unknown message type 99"));
    EXPECT_EQ(log.text.find("secret"), std::string::npos) << "the password is logged nowhere";
}

TEST_F(RConClientTest, DenialsClosesAndHostileServers) {
    struct Case {
        const char *name;
        std::string bytes; // sent after the opening message; empty: the server closes
        const char *events;
        const char *line;
    };
    const Case cases[] = {
        {"denied", frame(0xFFFFFFFF, 2, ""), "denied", nullptr},
        {"closed", "", "disconnect", nullptr},
        {"tiny size", std::string("\x05\0\0\0", 4) + std::string(12, 'x'), "disconnect",
         "sent a message of size 5"},
        {"huge size", std::string("\xff\xff\xff\xff", 4) + std::string(12, 'x'), "disconnect",
         "sent a message of size 4294967295"},
        {"greedy challenge", frame(0, 10, "20000000 00112233445566778899aabbccddeeff 00"), "disconnect",
         "asks for 20000000 iterations, above the limit of 10000000"},
        {"no iterations", frame(0, 10, "0 00112233445566778899aabbccddeeff 00"), "disconnect",
         "Failed to encrypt challenge."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run("E = {}");
        log.text.clear();
        open();
        if (c.bytes.empty())
            server.drop_client();
        else
            server.send_raw(c.bytes);
        step_until([&] { return events() == c.events; });
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line)) << log.text;
            if (std::string(c.line).find("size") != std::string::npos)
                EXPECT_TRUE(log.contains("127.0.0.1:" + std::to_string(server.port)));
        }
        steps(3);
        EXPECT_EQ(events(), c.events) << "nothing after the connection ended";
    }
}

TEST_F(RConClientTest, LimitsAndScriptErrors) {
    // Two spaces in the challenge make one field: ignored, so the login runs out of time.
    open();
    server.send_raw(frame(0, 10, "1000  0011 22"));
    steps(5);
    EXPECT_EQ(events(), "");
    EXPECT_FALSE(log.contains("Calculating result"));
    ASSERT_EQ(run("R.update(31, CB)"), "");
    EXPECT_EQ(events(), "disconnect");

    run("E = {}");
    open();
    ASSERT_EQ(run("R.command(C, string.rep('x', 1100))"), "");
    steps(1);
    EXPECT_EQ(events(), "disconnect");
    EXPECT_TRUE(log.contains("Send buffer overflow."));

    // A second challenge in the same receive cancels the pending job before its own goes in (ids
    // of one worker follow each other), so the first is released without ever being read.
    run("E = {}");
    open();
    server.send_raw(frame(0, 10, "1000 00112233445566778899aabbccddeeff 00") +
                    frame(0, 10, "1000 00112233445566778899aabbccddeeff 01"));
    step_until([&] { return worker_last_id() != 0; });
    const u32 replaced = worker_last_id() - 1;
    step_until([&] { return worker->is_released(replaced); });
    ASSERT_EQ(run("R.close(C) R.update(0.01, CB)"), "");

    // A close gives no callback and lets the pending challenge job go. The worker is kept busy
    // meanwhile, so the job is still pending (not done and read) when the client closes.
    run("E = {}");
    open();
    std::atomic<bool> hold{true};
    const u32 blocker = worker->submit(
        [](void *d) {
            while (static_cast<std::atomic<bool> *>(d)->load())
                usleep(1000);
        },
        &hold, [](void *) {});
    server.send_raw(frame(0, 10, "1000 00112233445566778899aabbccddeeff 00"));
    step_until([&] { return log.contains("Calculating result") && worker_last_id() != blocker; });
    const u32 job = worker_last_id();
    ASSERT_NE(job, blocker);
    ASSERT_FALSE(worker->is_done(job));
    ASSERT_EQ(run("R.close(C) R.update(0.01, CB)"), "");
    // Released only behind the blocker, so the item is still there to read.
    const AsyncFunctionItem *item = worker->find(job);
    ASSERT_TRUE(item && item->cancelled) << "the close cancelled the job";
    hold = false;
    worker->cancel(blocker);
    for (int i = 0; i < 5000 && !worker->is_released(job); ++i)
        usleep(1000);
    EXPECT_TRUE(worker->is_released(job)) << "the job was cancelled and released";
    EXPECT_EQ(events(), "");
    EXPECT_EQ(run("R.close(123456) R.update(0, CB)"), "");

    EXPECT_NE(run("R.connect('1.2.3', 5, 'x')").find("Invalid ip address 1.2.3"), std::string::npos);
    connect();
    server.drop_client();
    std::string error;
    for (int i = 0; i < 20000 && error.empty(); ++i)
        error = run("R.update(0.01, {})");
    EXPECT_NE(error.find("Missing callback function \"rcon_disconnect\""), std::string::npos) << error;
}

} // namespace tarrowen::test
