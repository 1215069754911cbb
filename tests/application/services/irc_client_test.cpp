/*
 * Checks IrcClient in two ways: blocks of text handed straight to process_received, which needs no
 * socket, and a loopback connection on which the test plays the server. Received lines become
 * messages that poll_message hands out, while replies and queued lines gather in `outgoing` until
 * poll_send. Over the connection nothing moves unless the test polls, so it runs frames itself.
 */
#include "application/services/irc_client.h"
#include "services_test_support.h"

#include <gmock/gmock.h>
#include <thread>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

struct Message {
    u32 kind;
    std::string a, b, c;
    // With this and the output operator, gtest can compare whole lists of messages and print the
    // ones that differ.
    bool operator==(const Message &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Message &m) {
    return out << "{" << m.kind << ", '" << m.a << "', '" << m.b << "', '" << m.c << "'}";
}

class IrcClientTest : public testing::Test {
protected:
    // Runs before the first fixture is built, because the fixture creates its client as a member
    // and the client needs the allocators.
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    // Everything queued, in order; empties the queue.
    std::vector<Message> drain() {
        std::vector<Message> out;
        const IrcMessage *m;
        // The texts are copied at once, since the poll that finds no more messages also empties
        // the queue.
        while (client->poll_message(m))
            out.push_back({m->kind, m->a.c_str(), m->b.c_str(), m->c.c_str()});
        return out;
    }
    void receive(const std::string &block) { client->process_received(block.data(), u32(block.size())); }

    // Connects the client to the listener, takes the login off the wire and answers it with
    // `answer` (the welcome by default); the welcome's message is handled and drained.
    std::string connect(const char *nick = "me", const char *password = "",
                        const std::string &answer = ":s 001 me :Welcome\r\n", bool accepted = true) {
        EXPECT_TRUE(client->initialize());
        std::string login;
        // connect waits for the server's answer to the login, so the server's side needs its own
        // thread; on one thread both would wait for each other. `login` is read after the join and
        // so needs no lock.
        std::thread server_side([&] {
            if (!server.accept_peer()) return;
            // This text ends the USER line, which is the last one of the login.
            login = server.read_until("Cpp IRC Client\n");
            server.send_text(answer);
        });
        EXPECT_EQ(client->connect("127.0.0.1", server.port, nick, password), accepted);
        server_side.join();
        // Takes in what is left of the welcome, so that a test starts with an empty queue.
        client->poll_receive();
        drain();
        return login;
    }
    // Runs frames until `done` holds.
    bool frames_until(const std::function<bool()> &done) {
        return wait_until([&] {
            // Receiving comes first, so the reply to a PING goes out in the same frame.
            client->poll_receive();
            client->poll_send();
            return done();
        });
    }

    LogCapture log;
    LoopbackListener server;
    IrcClient *client = new IrcClient;

    void TearDown() override { delete client; }
};

} // namespace

TEST_F(IrcClientTest, LogsInWithTheNickMadeSafeAndThePasswordOnlyWhenThereIsOne) {
    // Spaces in the nick turn into underscores, since a space would end the parameter; the PASS
    // line is left out when the password is empty.
    struct Case {
        const char *nick, *password;
        std::string login;
    } cases[] = {
        // USER as RFC 2812 has it: user, mode, unused, real name.
        {"a b", "", "HELLO\nNICK a_b\nUSER a_b 8 * :Cpp IRC Client\n"},
        {"me", "pw", "HELLO\nPASS pw\nNICK me\nUSER me 8 * :Cpp IRC Client\n"},
        // Line breaks in the texts cannot start commands of their own.
        {"x\r\nQUIT", "p\nw", "HELLO\nPASS pw\nNICK xQUIT\nUSER xQUIT 8 * :Cpp IRC Client\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(connect(c.nick, c.password), c.login);
        EXPECT_TRUE(client->is_connected());
        client->disconnect();
        // Drops the old peer so that the next round's login comes in on a new connection.
        server.close_peer();
        EXPECT_FALSE(client->is_initialized()) << "a disconnect closes the socket";
    }
    EXPECT_THAT(log.text(), HasSubstr("[IRC Client] Disconnected from Server"));
}

TEST_F(IrcClientTest, QueuesReceivedLinesByTheirCommand) {
    // What the three texts hold depends on the kind: sender, target and text for a private
    // message, but channel, nick and reason for a kick. A prefix without a "!", such as a server
    // name, gives an empty sender.
    struct Case {
        std::string line;
        // An empty list means that the line is read and queues nothing, as for a 353 without its
        // "=".
        std::vector<Message> queued;
    } cases[] = {
        {":n!u@h PRIVMSG me :hello there", {{IRC_PRIVATE_MSG, "n", "me", "hello there"}}},
        {":n!u@h PRIVMSG #c :hi all", {{IRC_CHANNEL_MSG, "n", "#c", "hi all"}}},
        {":server.name PRIVMSG me :x", {{IRC_PRIVATE_MSG, "", "me", "x"}}},
        {":n!u@h JOIN #c", {{IRC_JOIN_MSG, "n", "#c", " joined "}}},
        {":n!u@h part #c", {{IRC_LEAVE_MSG, "n", "#c", " left "}}},
        {":op!u@h KICK #c n :flood", {{IRC_SYSTEM_MSG, "#c", "n", "flood"}}},
        {":s 353 me = #c :a b c", {{IRC_NAMES_MSG, "me", "#c", "a b c"}}},
        {":s 353 me #c :a b c", {}},
        {":s 322 me #c 5 :topic", {{IRC_LIST_MSG, "me", "5", "#c"}}},
        {":s 323 me :End of LIST", {{IRC_LIST_MSG, "me", "End of LIST", "CHANNELS_END"}}},
        {":s 323 me x :End", {}},
        {":s 401 me nobody :No such nick", {{IRC_SYSTEM_MSG, "me", "nobody", "No such nick"}}},
        // Every other reply is handed on with its code, not dropped.
        {":s 001 me :Welcome", {{IRC_SYSTEM_MSG, "me", "001", "Welcome"}}},
        {":s 005 me RFC2812 CHANTYPES=# :are supported",
         {{IRC_SYSTEM_MSG, "me", "005", "RFC2812 CHANTYPES=# are supported"}}},
        {":s 376 me :End of MOTD command", {{IRC_SYSTEM_MSG, "me", "376", "End of MOTD command"}}},
        {":s NOTICE me :hi", {}},
    };
    for (const Case &c : cases) {
        receive(c.line + "\r\n");
        // Draining here also keeps the messages of one case out of the next.
        EXPECT_EQ(drain(), c.queued) << c.line;
    }
    EXPECT_THAT(log.text(), HasSubstr("Sending names result"));
    // Lines that queue nothing must not count as parse errors either.
    EXPECT_THAT(log.text(), testing::Not(HasSubstr("Failed parsing")));
}

TEST_F(IrcClientTest, AnswersPingAndErrorAndStillReadsTheRestOfTheBlock) {
    receive("PING :irc.example.net\r\n:n!u@h PRIVMSG me :after ping\r\nERROR :Closing\r\n"
            ":n!u@h PRIVMSG me :after error\r\n");
    // The PING and the ERROR queue no message of their own, and neither stops the reading of the
    // lines after it.
    EXPECT_EQ(drain(), (std::vector<Message>{{IRC_PRIVATE_MSG, "n", "me", "after ping"},
                                             {IRC_PRIVATE_MSG, "n", "me", "after error"}}));
    // There is no connection here, so the reply stays in `outgoing`, where it can be read.
    EXPECT_EQ(std::string(client->outgoing.c_str()), "PONG irc.example.net\n");
    EXPECT_THAT(log.text(), HasSubstr("Sending PONG to irc.example.net"));
    EXPECT_THAT(log.text(), HasSubstr("Error to Closing"));
}

TEST_F(IrcClientTest, ANulByteInAPingDoesNotCutTheRepliesQueuedAfterIt) {
    const char block[] = "PING :a\0b\r\nPING :c\r\n";
    // The length is given because a plain C string would stop at the zero inside the block; the -
    // 1 leaves out the literal's own end.
    receive(std::string(block, sizeof block - 1));
    client->outgoing.append("\n"); // as the send poll does
    // Compared over its full length: a zero left in the buffer would hide all that follows from
    // c_str() alone. The byte is dropped, so "a\0b" is answered as "ab".
    EXPECT_EQ(std::string(client->outgoing.c_str(), client->outgoing.length()), "PONG ab\nPONG c\n\n");
}

TEST_F(IrcClientTest, PollMessageHandsOutEachMessageOnceAndThenEmptiesTheQueue) {
    receive(":a!u@h PRIVMSG me :1\r\n:b!u@h PRIVMSG me :2\r\n:c!u@h PRIVMSG me :3\r\n");
    const IrcMessage *m;
    std::string senders;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(client->poll_message(m));
        senders += m->a.c_str();
    }
    EXPECT_EQ(senders, "abc");
    // This poll finds nothing and empties the queue, and one on the empty queue also returns
    // false. A message that arrives later is handed out from the start again.
    EXPECT_FALSE(client->poll_message(m));
    EXPECT_EQ(client->messages.size(), 0u);
    EXPECT_FALSE(client->poll_message(m));
    receive(":d!u@h PRIVMSG me :4\r\n");
    ASSERT_TRUE(client->poll_message(m));
    EXPECT_STREQ(m->a.c_str(), "d");
}

TEST_F(IrcClientTest, FramesReceiveLinesSplitAcrossReadsAndSendEverythingQueuedAtOnce) {
    connect();
    server.send_text(":n!u@h PRIVMSG me :hel");
    std::vector<Message> got;
    // The cut line waits for its end; nothing half is queued meanwhile.
    frames_until([&] { return client->lines.pending_length > 0; });
    EXPECT_TRUE(drain().empty());
    server.send_text("lo\r\nPING :s\r\n");
    ASSERT_TRUE(frames_until([&] {
        for (Message &m : drain())
            got.push_back(m);
        return !got.empty() && client->outgoing.empty();
    }));
    EXPECT_EQ(got, (std::vector<Message>{{IRC_PRIVATE_MSG, "n", "me", "hello"}}));
    // The send adds one more line break after the queued lines, so an empty line marks the end of
    // what one poll sent.
    EXPECT_EQ(server.read_until("\n\n"), "PONG s\n\n");

    client->queue_line({"join ", "#a"});
    // The line break inside the text is removed, so QUIT goes out as part of the message and not
    // as a command.
    client->queue_line({"PRIVMSG #a :", "one\r\nQUIT"});
    client->poll_send();
    EXPECT_EQ(server.read_until("\n\n"), "join #a\nPRIVMSG #a :oneQUIT\n\n");
}

TEST_F(IrcClientTest, AServerThatClosesDisconnectsAndKeepsTheMessages) {
    connect();
    // Sent just before the close, so the client has to take in this line before it acts on the end
    // of the connection.
    server.send_text(":n!u@h PRIVMSG me :bye\r\n");
    server.close_peer();
    ASSERT_TRUE(frames_until([&] { return !client->is_connected(); }));
    EXPECT_FALSE(client->is_initialized());
    // Disconnecting closes the socket but leaves the queue, so the script can still read the last
    // words.
    EXPECT_EQ(drain(), (std::vector<Message>{{IRC_PRIVATE_MSG, "n", "me", "bye"}}));
}

TEST_F(IrcClientTest, FailedConnectsLeaveTheStateTheScriptExpects) {
    // Not initialized: nothing to connect with.
    EXPECT_FALSE(client->connect("127.0.0.1", server.port, "me", ""));
    EXPECT_THAT(log.text(), HasSubstr("Could not connect to 127.0.0.1:"));

    ASSERT_TRUE(client->initialize());
    // An empty host fails at the lookup, before the socket is used, so the next connect can go on
    // without another initialize.
    EXPECT_FALSE(client->connect("", server.port, "me", ""));
    EXPECT_THAT(log.text(), HasSubstr("IRC server could not be found"));
    EXPECT_TRUE(client->is_initialized()) << "an unknown host keeps the socket";

    EXPECT_FALSE(client->connect("127.0.0.1", refused_port(), "me", ""));
    EXPECT_FALSE(client->is_initialized()) << "a refused connect closes the socket";
    EXPECT_FALSE(client->is_connected());

    // A second connect while connected leaves the live connection alone.
    connect();
    // The second login must fail without touching the socket; the line sent below still reaches
    // the first peer.
    EXPECT_FALSE(client->connect("127.0.0.1", server.port, "other", ""));
    EXPECT_TRUE(client->is_connected());
    client->queue_line({"still here"});
    client->poll_send();
    EXPECT_EQ(server.read_until("\n\n"), "still here\n\n");
}

// The connect is done when the server has welcomed the login, not when the login was sent: a
// refusal (or a close) fails it with the server's reason.
TEST_F(IrcClientTest, ALoginTheServerRefusesFailsTheConnectWithItsReason) {
    // In the second case a NOTICE comes before the refusal. It is not an answer to the login, so
    // connect must read on to the 433.
    const struct {
        std::string answer, logged;
    } cases[] = {
        {":s 461 me USER :Syntax error\r\n", "Login refused by the server: 461 Syntax error"},
        {":s NOTICE * :checking\r\n:s 433 * me :Nickname already in use\r\n",
         "Login refused by the server: 433 Nickname already in use"},
        {"ERROR :Access denied: Bad password?\r\n",
         "Login refused by the server: ERROR Access denied: Bad password?"},
    };
    for (const auto &c : cases) {
        connect("me", "", c.answer, false);
        EXPECT_FALSE(client->is_connected()) << c.answer;
        // The log grows over the cases, so each one looks for a text that the others do not
        // produce.
        EXPECT_THAT(log.text(), HasSubstr(c.logged));
        server.close_peer();
    }
}

TEST_F(IrcClientTest, DestroyingTheClientClosesItsConnection) {
    connect();
    delete client;
    // Deleting a null pointer does nothing, so TearDown does not free the client a second time.
    client = nullptr;
    // Seen from the server's side, since the client is no longer there to ask.
    EXPECT_TRUE(server.peer_closed());
}
