/*
 * Drives the IRC script module through Lua snippets and checks what reaches the client: the text
 * queued for sending, the messages polled back, and the life of an asynchronous connect token.
 * Received data is given straight to the client, except in the connect tests, which use loopback.
 * A queued connect makes progress only when a test calls `run_one_job`, so the state before and
 * after the job can be checked without races.
 */
#include "application/services/if_irc.h"

#include "application/services/irc_client.h"
#include "foundation/thread/job_manager.h"
#include "services_test_support.h"

#include <gmock/gmock.h>
#include <thread>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

// The module over a client and a job system without workers: queued connects run when the test
// says so, on its own thread.
class IrcModuleTest : public ServicesLuaTest {
protected:
    void SetUp() override {
        ServicesLuaTest::SetUp();
        pool = new ThreadPool(0, *threads);
        jobs = new JobManager(*pool);
        client = new IrcClient;
        script_interface_irc::load(*env, *jobs, *client);
        lua("Irc = tarrowen.Irc");
    }
    void TearDown() override {
        // Connects still queued are run before anything is torn down, since they work on the
        // client and the module's tokens. Unload comes next, while the client and job system it
        // was loaded with still exist; the pool goes after the job manager built on it.
        while (pool->run_one_job(false)) {
        }
        script_interface_irc::unload();
        delete client;
        delete jobs;
        delete pool;
        ServicesLuaTest::TearDown();
    }

    std::string outgoing() { return client->outgoing.c_str(); }

    ThreadPool *pool = nullptr;
    JobManager *jobs = nullptr;
    IrcClient *client = nullptr;
};

} // namespace

// Where the second argument is 5 the message goes to `#ulmgard`, while a string names the target.
// Line breaks are removed from text and channel alike, so `a\r\nQUIT :x` stays one message, `aQUIT
// :x`, and cannot start a second command.
TEST_F(IrcModuleTest, QueuesCommandsWithTheirDefaultsAndWithoutLineBreaks) {
    struct Case {
        const char *call;
        std::string queued;
    } cases[] = {
        {"Irc.send_message('hi', 5)", "PRIVMSG #ulmgard :hi\n"},
        {"Irc.send_message('hi', '#x')", "PRIVMSG #x :hi\n"},
        {"Irc.send_message()", ""},
        {"Irc.send_message('a\\r\\nQUIT :x', '#y\\n')", "PRIVMSG #y :aQUIT :x\n"},
        {"Irc.who('#c')", "NAMES #c\n"},
        {"Irc.who()", ""},
        {"Irc.list_channels()", "list\n"},
        {"assert(Irc.join_channel('#c') == true)", "join #c\n"},
        {"assert(Irc.leave_channel('#c\\r\\nJOIN #evil') == true)", "part #cJOIN #evil\n"},
    };
    for (const Case &c : cases) {
        // Emptied for each case, because queued text would otherwise add up and the comparison is
        // exact.
        client->outgoing.set_length(0);
        lua(c.call);
        EXPECT_EQ(outgoing(), c.queued) << c.call;
    }
}

TEST_F(IrcModuleTest, ChannelCommandsExplainWhyNothingWasQueued) {
    EXPECT_EQ(eval("select(2, Irc.join_channel(''))"), "Bad channel name provided: ");
    EXPECT_EQ(eval("select(2, Irc.leave_channel(nil))"), "No Channel name provided");
    // An explicit nil is answered with false and a reason, whereas a missing argument raises a Lua
    // error.
    EXPECT_EQ(eval("Irc.join_channel(nil)"), "false");
    EXPECT_THAT(run("Irc.join_channel()"), HasSubstr("bad argument #1"));
    EXPECT_EQ(outgoing(), "");
    EXPECT_THAT(run("Irc.connect('h', 1, 'n')"),
                HasSubstr("Irc.connect is deprecated, use Irc.connect_async instead"));
    // Four constants in one string: 0, 1, 5 and 7, the numbers scripts see as message kinds.
    EXPECT_EQ(eval("Irc.PRIVATE_MSG .. Irc.CHANNEL_MSG .. Irc.NAMES_MSG .. Irc.PARTY_MSG"), "0157");
}

TEST_F(IrcModuleTest, PollMessageGivesKindSenderTextAndTargetUntilTheQueueIsDone) {
    const std::string block = ":a!u@h PRIVMSG me :one\r\n:b!u@h PRIVMSG #c :two\r\n:c!u@h JOIN #c\r\n";
    client->process_received(block.data(), u32(block.size()));
    // Five polls for three messages: the last two return no values at all, so their tables are
    // empty and the lengths add up to 0.
    lua("polled = {}\n"
        "for i = 1, 5 do polled[i] = {Irc.poll_message()} end");
    EXPECT_EQ(eval("table.concat(polled[1], ',')"), "0,a,one,me");
    EXPECT_EQ(eval("table.concat(polled[2], ',')"), "1,b,two,#c");
    EXPECT_EQ(eval("table.concat(polled[3], ',')"), "3,c, joined ,#c");
    EXPECT_EQ(eval("#polled[4] + #polled[5]"), "0");
}

TEST_F(IrcModuleTest, ConnectsThroughAJobAndReleasesTheTokenOnlyWhenDone) {
    LoopbackListener server;
    lua("assert(Irc.initialize() and Irc.is_initialized())");
    const std::string connect =
        "token = Irc.connect_async_token('127.0.0.1', " + std::to_string(server.port) + ", 'a b')";
    lua(connect.c_str());
    // The status has two results, first whether the connect is done and then whether it succeeded.
    // As `eval` gives the first one, the success is read with `select(2, ...)`.
    EXPECT_EQ(eval("select('#', Irc.connect_async_status(token))"), "2");
    EXPECT_EQ(eval("Irc.connect_async_status(token)"), "false");
    EXPECT_THAT(run("Irc.release_token(token)"), HasSubstr("Task needs to be done before releasing it"));

    // The server welcomes the login while the job waits for it.
    std::string login;
    // The server needs its own thread because the job runs on the test's thread and blocks there
    // until the welcome arrives. If no peer is accepted, `login` stays empty and the comparison
    // below fails.
    std::thread server_side([&] {
        if (!server.accept_peer()) return;
        login = server.read_until("Client\n");
        server.send_text(":s 001 a_b :Welcome\r\n");
    });
    ASSERT_TRUE(pool->run_one_job(false)) << "the connect is queued as a job";
    // Joined before `login` is read, since the other thread writes it.
    server_side.join();
    EXPECT_EQ(eval("select(2, Irc.connect_async_status(token))"), "true");
    EXPECT_EQ(eval("Irc.is_connected()"), "true");
    // The nick `a b` was sent as `a_b`, because a space would split the parameter.
    EXPECT_EQ(login, "HELLO\nNICK a_b\nUSER a_b 8 * :Cpp IRC Client\n");

    lua("Irc.release_token(token)");
    EXPECT_THAT(run("Irc.release_token(token)"), HasSubstr("connect token expected"));
    lua("Irc.disconnect()");
    EXPECT_EQ(eval("Irc.is_connected() or Irc.is_initialized()"), "false");
}

TEST_F(IrcModuleTest, UnloadFreesTokensThatScriptsNeverReleased) {
    lua("Irc.initialize()\n"
        "token = Irc.connect_async_token('127.0.0.1', 1, 'n', 'pw')");
    // The connect runs to its failed end here, so the token is done but still unreleased when
    // unload has to free it.
    ASSERT_TRUE(pool->run_one_job(false));
    EXPECT_EQ(eval("select(2, Irc.connect_async_status(token))"), "false");
    const u64 before = memory_globals::default_allocator().used_size();
    script_interface_irc::unload();
    EXPECT_LT(memory_globals::default_allocator().used_size(), before);
    script_interface_irc::load(*env, *jobs, *client); // for the fixture's own unload
}
