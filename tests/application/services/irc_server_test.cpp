// The IRC client against a real server: ngircd, started by the test on the loopback interface
// (tools/install-deps.sh installs it). Two clients log in, join a channel and talk both ways.
#include "application/services/irc_client.h"
#include "services_test_support.h"
#include "support/test_file_system.h"

#include <csignal>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

const char *const NGIRCD = "/usr/sbin/ngircd";

// Owns copies of a polled message's strings, so the messages can be kept and searched after later
// polls.
struct Received {
    u32 kind;
    std::string a, b, c;
};

// One line per message, used to show in a failed expectation what did arrive.
std::string listed(const std::vector<Received> &got) {
    std::string out;
    for (const Received &r : got)
        out += std::to_string(r.kind) + " '" + r.a + "' '" + r.b + "' '" + r.c + "'\n";
    return out;
}

// ngircd in the foreground on 127.0.0.1 at a free port, its configuration in a folder of its own.
class IrcServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    void SetUp() override {
        ASSERT_EQ(access(NGIRCD, X_OK), 0) << "ngircd (tools/install-deps.sh installs it)";
        port = refused_port();
        const std::string config = folder.file("ngircd.conf");
        folder.write("ngircd.conf", "[Global]\nName = irc.test\nInfo = test server\nListen = 127.0.0.1\n"
                                    "Ports = " +
                                        std::to_string(port) + "\nPidFile = " + folder.file("ngircd.pid") +
                                        "\nMotdPhrase = hello\n[Options]\nPAM = no\nIdent = no\nDNS = no\n");
        // Empties the stdio buffers before the fork, so the child does not inherit a copy of
        // pending output.
        fflush(nullptr);
        server = fork();
        if (server == 0) {
            // Only the child runs this block. Its output goes to /dev/null to keep the server's
            // messages out of the test's output.
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // With `-n` the server does not detach, so the pid from `fork` stays the server's own
            // and `TearDown` can signal it.
            execl(NGIRCD, NGIRCD, "-n", "-f", config.c_str(), nullptr);
            // Reached only if `execl` failed. `_exit` ends the child without running the exit
            // handlers it inherited from the test process.
            _exit(127);
        }
        // Until it listens (bounded, should it never).
        ASSERT_TRUE(wait_until([&] {
            // Each try takes a new socket, as one whose connect failed cannot portably be used
            // again, and closes it whatever the outcome.
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool listening = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
            close(s);
            return listening;
        })) << "ngircd did not start";
    }
    void TearDown() override {
        for (IrcClient *c : clients)
            delete c;
        // The pid is -1 until a fork succeeds, and `kill(-1, ...)` would signal every process the
        // user may signal. The `waitpid` reaps the child, so the server has really ended before
        // the next test starts its own.
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }

    IrcClient &logged_in(const char *nick, bool accepted = true) {
        IrcClient *c = new IrcClient;
        // Listed before the connect, so a client whose login is refused is still polled and
        // deleted. The fixture owns it, and the returned reference is valid until `TearDown`.
        clients.push_back(c);
        EXPECT_TRUE(c->initialize());
        EXPECT_EQ(c->connect("127.0.0.1", port, nick, ""), accepted) << nick;
        return *c;
    }
    // Frames of every client until `client` has received a message `found` accepts.
    bool frames_until(IrcClient &client, std::vector<Received> &got,
                      const std::function<bool(const Received &)> &found) {
        // All clients are served, not just the awaited one: a line queued by bob reaches alice
        // only if bob's send is polled too.
        return wait_until([&] {
            for (IrcClient *c : clients) {
                c->poll_receive();
                c->poll_send();
            }
            const IrcMessage *m;
            while (client.poll_message(m))
                got.push_back({m->kind, m->a.c_str(), m->b.c_str(), m->c.c_str()});
            // Searches everything in `got`, including what earlier calls collected. A reply that
            // came together with the one awaited before, such as 376 right behind 001, is
            // therefore still found.
            for (const Received &r : got)
                if (found(r)) return true;
            return false;
        });
    }

    TempDirectory folder;
    u16 port = 0;
    pid_t server = -1;
    std::vector<IrcClient *> clients;
    LogCapture log;
};

TEST_F(IrcServerTest, TwoClientsLogInJoinAndTalkBothWays) {
    IrcClient &alice = logged_in("alice");
    IrcClient &bob = logged_in("bob");
    ASSERT_TRUE(alice.is_connected() && bob.is_connected()) << log.text();

    // Registration is done when the connect returns; its replies are handed on with their codes.
    std::vector<Received> to_alice, to_bob;
    EXPECT_TRUE(frames_until(alice, to_alice, [](const Received &r) {
        return r.kind == IRC_SYSTEM_MSG && r.b == "001" && r.a == "alice";
    }));
    // A server without a message of the day answers 422 instead of 376, and either one ends the
    // greeting.
    EXPECT_TRUE(frames_until(alice, to_alice, [](const Received &r) { return r.b == "376" || r.b == "422"; }))
        << "the end of the message of the day";

    alice.queue_line({"JOIN #ulmgard"});
    EXPECT_TRUE(frames_until(alice, to_alice, [](const Received &r) {
        return r.kind == IRC_JOIN_MSG && r.a == "alice" && r.b == "#ulmgard";
    })) << listed(to_alice);
    // Alice waits until she sees bob's join before she speaks, because a channel message goes only
    // to those already in the channel.
    bob.queue_line({"JOIN #ulmgard"});
    EXPECT_TRUE(frames_until(alice, to_alice, [](const Received &r) {
        return r.kind == IRC_JOIN_MSG && r.a == "bob" && r.b == "#ulmgard";
    })) << listed(to_alice);
    alice.queue_line({"PRIVMSG #ulmgard :", "hello from alice"});
    EXPECT_TRUE(frames_until(bob, to_bob, [](const Received &r) {
        return r.kind == IRC_CHANNEL_MSG && r.a == "alice" && r.b == "#ulmgard" && r.c == "hello from alice";
    }));
    // Addressed to a nick instead of a channel, so it must arrive with the private kind and
    // `alice` as its target.
    bob.queue_line({"PRIVMSG alice :", "hi back"});
    EXPECT_TRUE(frames_until(alice, to_alice, [](const Received &r) {
        return r.kind == IRC_PRIVATE_MSG && r.a == "bob" && r.b == "alice" && r.c == "hi back";
    }));
    // Covers every reply the server sent in this session, not just those the predicates looked
    // for.
    EXPECT_THAT(log.text(), testing::Not(HasSubstr("Failed parsing")));
}

TEST_F(IrcServerTest, ALoginTheServerRefusesIsReportedNotTakenForAConnection) {
    // This first client stays connected during the loop, which is what makes the second `alice` a
    // nick in use (433). `9lives` is refused as a nick for its leading digit (432).
    logged_in("alice");
    // A nick already in use, and one the server does not accept.
    for (const char *nick : {"alice", "9lives"}) {
        IrcClient &refused = logged_in(nick, false);
        EXPECT_FALSE(refused.is_connected()) << nick;
    }
    EXPECT_THAT(log.text(), HasSubstr("Login refused by the server: 433 "));
    EXPECT_THAT(log.text(), HasSubstr("Login refused by the server: 432 "));
}

} // namespace
