// Two users of one process, each over its own connection to a daemon served on a thread of the
// test: what one does the other sees, and a daemon that goes away leaves neutral answers.
#include "steamlo/daemon.h"
#include "steamlo/socket_backend.h"
#include "support/captured_log.h"
#include "support/steam/steam_world.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tarrowen::test;
using namespace steamlo;

namespace {

// Receives the lobby call results of one user. Both fields start at 0, which the tests read as no
// answer yet. The call results are members and are set with the object's own address, so an
// Answers must stay where it is while a call is pending.
struct Answers {
    void on_created(LobbyCreated_t *r, bool) { lobby = r->lobby; }
    void on_entered(LobbyEnter_t *r, bool) { entered = r->response; }
    SteamCallResult<Answers, LobbyCreated_t> create_call;
    SteamCallResult<Answers, LobbyEnter_t> join_call;
    u64 lobby = 0;
    u32 entered = 0;
};

// Runs a daemon on a second thread and connects this process to it through a socket in a private
// folder. Users made with connect share the daemon but not a connection. The daemon can be stopped
// and started again at the same path within a test.
class SteamloSocketTest : public ::testing::Test {
protected:
    SteamloSocketTest() {
        // A writable array, because mkdtemp fills in the name in place. It creates the folder with
        // mode 0700, which the daemon insists on.
        char folder[] = "/tmp/steamlo_socket_XXXXXX";
        EXPECT_NE(mkdtemp(folder), nullptr);
        dir = folder;
        path = dir + "/daemon.sock";
        start_daemon();
        // The daemon must already be open at this path, or there would be nothing to connect to.
        EXPECT_NE(start_socket(path.c_str()), nullptr);
    }
    void start_daemon() {
        char error[512] = {};
        daemon = std::make_unique<Daemon>();
        // Opened on the test's thread, so the socket exists and any error is reported before the
        // serving thread starts.
        EXPECT_TRUE(daemon->open(path.c_str(), nullptr, error, sizeof error)) << error;
        serving = std::thread([this] { daemon->run(); });
    }
    // The daemon is stopped before the client side, and the folder goes last: rmdir removes an
    // empty folder only, so the socket file must be gone by then.
    ~SteamloSocketTest() override {
        stop_daemon();
        steamlo::stop();
        rmdir(dir.c_str());
    }
    void stop_daemon() {
        // Tests stop the daemon themselves and the destructor calls this again; the second call
        // finds nothing to do.
        if (!daemon) return;
        daemon->stop();
        // The thread is still inside the daemon's run until it is joined, so the object may not be
        // destroyed earlier.
        serving.join();
        daemon.reset();
    }
    UserContext &connect(u32 account, const char *persona) {
        // An id of 0 means the daemon refused the user, as it does for an account that is already
        // connected.
        const u64 id = socket_backend()->connect_user(account, 480, persona, "english");
        EXPECT_NE(id, 0u) << persona;
        return *client()->open_user(id);
    }

    std::string dir, path;
    std::unique_ptr<Daemon> daemon;
    std::thread serving;
};

TEST_F(SteamloSocketTest, TwoConnectionsShareALobbyDatagramsAndTickets) {
    UserContext &host = connect(11, "host"), &guest = connect(12, "client");
    EXPECT_EQ(socket_backend()->connect_user(11, 480, "again", "english"), 0u) << "an account speaks once";
    Answers h, g;
    {
        ScopedSteamUser as(host);
        EXPECT_TRUE(SteamUser()->BLoggedOn());
        h.create_call.set(SteamMatchmaking()->CreateLobby(2, 4), &h, &Answers::on_created);
        // The result of CreateLobby arrives in here, through on_created; before this call h.lobby
        // is still 0.
        SteamAPI_RunCallbacks();
        ASSERT_NE(h.lobby, 0u);
        EXPECT_TRUE(SteamMatchmaking()->SetLobbyData(h.lobby, "game", "crates"));
    }
    {
        ScopedSteamUser as(guest);
        g.join_call.set(SteamMatchmaking()->JoinLobby(h.lobby), &g, &Answers::on_entered);
        SteamAPI_RunCallbacks();
        EXPECT_EQ(g.entered, 1u);
        EXPECT_STREQ(SteamMatchmaking()->GetLobbyData(h.lobby, "game"), "crates");
        EXPECT_EQ(SteamMatchmaking()->GetNumLobbyMembers(h.lobby), 2);
        SteamNetworking()->AcceptP2PSessionWithUser(host.id);
    }

    std::vector<u8> ticket(1024);
    u32 ticket_size = 0;
    {
        ScopedSteamUser as(host);
        // The channels are interleaved: 0 goes out on channel 0, then on channel 4, then 1 on
        // each, and so on.
        for (u8 i = 0; i < 3; ++i)
            for (int channel : {0, 4})
                EXPECT_TRUE(SteamNetworking()->SendP2PPacket(guest.id, &i, 1, k_EP2PSendReliable, channel));
        SteamUser()->GetAuthSessionTicket(ticket.data(), 1024, &ticket_size);
    }
    // Set up before BeginAuthSession, whose verdict comes later as a callback to the guest.
    CallbackLog<ValidateAuthTicketResponse_t> validated(guest);
    {
        ScopedSteamUser as(guest);
        // Channel 4 is read first although channel 0 was sent to first: each keeps its own order,
        // and reading one takes nothing from the other.
        for (int channel : {4, 0}) {
            std::vector<u8> got;
            u8 b = 0;
            u32 size = 0;
            u64 from = 0;
            while (SteamNetworking()->ReadP2PPacket(&b, 1, &size, &from, channel)) {
                EXPECT_EQ(from, host.id);
                got.push_back(b);
            }
            EXPECT_EQ(got, (std::vector<u8>{0, 1, 2})) << "channel " << channel;
        }
        // The 0 returned says that the check has begun; whether the ticket holds is told by the
        // callback in the next call.
        EXPECT_EQ(SteamUser()->BeginAuthSession(ticket.data(), i32(ticket_size), host.id), 0);
        SteamAPI_RunCallbacks();
    }
    {
        ScopedSteamUser as(host);
        for (u8 i = 0; i < 3; ++i)
            SteamNetworking()->SendP2PPacket(guest.id, &i, 1, k_EP2PSendReliable, 2);
    }
    {
        // The first read takes the channel's datagrams ahead; closing the session drops the rest.
        ScopedSteamUser as(guest);
        u8 got[2] = {};
        u32 size = 0;
        u64 from = 0;
        EXPECT_FALSE(SteamNetworking()->ReadP2PPacket(got, 1, &size, &from, 7)) << "another channel";
        ASSERT_TRUE(SteamNetworking()->ReadP2PPacket(got, 1, &size, &from, 2));
        EXPECT_EQ(got[0], 0);
        SteamNetworking()->CloseP2PSessionWithUser(host.id);
        // Datagrams 1 and 2 were never read, and closing the session has discarded them, including
        // any the client had already fetched.
        EXPECT_FALSE(SteamNetworking()->ReadP2PPacket(got, 1, &size, &from, 2));
        SteamNetworking()->AcceptP2PSessionWithUser(host.id);
    }
    ASSERT_EQ(validated.seen.size(), 1u);
    EXPECT_EQ(validated.seen[0].response, 0);

    // Both users are still open here. The calls below have to return empty answers instead of
    // waiting for a daemon that is gone.
    stop_daemon();
    ScopedSteamUser as(guest);
    EXPECT_FALSE(SteamUser()->BLoggedOn());
    EXPECT_EQ(SteamUser()->GetSteamID(), 0u);
    EXPECT_EQ(SteamMatchmaking()->GetNumLobbyMembers(h.lobby), 0);
    EXPECT_STREQ(SteamMatchmaking()->GetLobbyData(h.lobby, "game"), "");
    u8 b = 0;
    EXPECT_FALSE(SteamNetworking()->SendP2PPacket(host.id, &b, 1, k_EP2PSendReliable, 0));
    SteamAPI_RunCallbacks();
}

TEST_F(SteamloSocketTest, AUserWhoseConnectionGoesAwayLeavesEverything) {
    UserContext &host = connect(21, "host"), &guest = connect(22, "client");
    Answers h, g;
    std::vector<u8> ticket(1024);
    u32 ticket_size = 0;
    {
        ScopedSteamUser as(guest);
        // The guest creates the lobby this time, so that its leaving must also pass the ownership
        // on.
        g.create_call.set(SteamMatchmaking()->CreateLobby(2, 4), &g, &Answers::on_created);
        SteamAPI_RunCallbacks();
        SteamUser()->GetAuthSessionTicket(ticket.data(), 1024, &ticket_size);
    }
    // Both logs belong to the host, the one who is to be told of the guest's disappearance.
    CallbackLog<ValidateAuthTicketResponse_t> validated(host);
    CallbackLog<P2PSessionConnectFail_t> failed(host);
    {
        ScopedSteamUser as(host);
        h.join_call.set(SteamMatchmaking()->JoinLobby(g.lobby), &h, &Answers::on_entered);
        SteamAPI_RunCallbacks();
        EXPECT_EQ(SteamUser()->BeginAuthSession(ticket.data(), i32(ticket_size), guest.id), 0);
        SteamAPI_RunCallbacks();
    }
    // The guest's process goes: its connection closes.
    SocketBackend &b = *socket_backend();
    for (SocketBackend::Connection &c : b.connections)
        if (c.user == guest.id) {
            // The lock keeps other calls off the connection while its descriptor is closed.
            // Setting it to -1 matters as well: the system may give the old number to another
            // file.
            ScopedLock lock(c.lock);
            close(c.fd);
            c.fd = -1;
        }
    ScopedSteamUser as(host);
    u8 byte = 7;
    // Sleeps for at least 100000 * 100 microseconds, or 10 seconds, before giving up. The count is
    // checked again after the loop, which may have ended without reaching 1.
    for (int spins = 0; spins < 100000 && SteamMatchmaking()->GetNumLobbyMembers(g.lobby) != 1; ++spins)
        usleep(100); // the daemon notices the closed socket on its own thread
    EXPECT_EQ(SteamMatchmaking()->GetNumLobbyMembers(g.lobby), 1);
    EXPECT_EQ(SteamMatchmaking()->GetLobbyOwner(g.lobby), host.id);
    // Sending succeeds even though the guest is gone; the failure follows as a callback, recorded
    // in failed.
    EXPECT_TRUE(SteamNetworking()->SendP2PPacket(guest.id, &byte, 1, k_EP2PSendReliable, 0));
    SteamAPI_RunCallbacks();
    // The first entry is the answer to BeginAuthSession, the second the later withdrawal of the
    // ticket.
    ASSERT_EQ(validated.seen.size(), 2u);
    EXPECT_EQ(validated.seen[1].response, 6) << "the ticket is gone with its owner";
    ASSERT_EQ(failed.seen.size(), 1u);
    EXPECT_EQ(failed.seen[0].error, 1) << "1203: nobody there";
    // Makes the guest current inside the host's scope. The daemon still runs, so being logged off
    // comes from the guest's lost connection alone.
    ScopedSteamUser as_guest(guest);
    EXPECT_FALSE(SteamUser()->BLoggedOn());
}

// The daemon dies under a running game and comes back: the loss is logged once, when a call sees
// it; calls answer neutral values meanwhile, and the first call after the daemon is back says
// hello again as the same user, who is logged on again with nothing of what the old daemon held.
TEST_F(SteamloSocketTest, AUserComesBackToADaemonThatComesBack) {
    UserContext &host = connect(31, "host");
    socket_backend()->retry_seconds = 0; // every call may try: the test needs no clock
    ScopedSteamUser as(host);
    Answers h;
    h.create_call.set(SteamMatchmaking()->CreateLobby(2, 4), &h, &Answers::on_created);
    SteamAPI_RunCallbacks();
    ASSERT_NE(h.lobby, 0u);
    // Must begin before the daemon stops, or the line about the loss could be missed.
    CapturedLog log;
    stop_daemon();
    // Three calls meet the lost daemon, and the checks below expect a single line in the log.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(SteamUser()->BLoggedOn());
    char user[32];
    snprintf(user, sizeof user, "%llx", static_cast<unsigned long long>(host.id));
    const std::string gone = "The daemon at " + path + " is gone (user " + user + ")";
    EXPECT_TRUE(log.contains(gone)) << log.text;
    // First and last occurrence coincide when there is one. They would also coincide with none,
    // which the check before this rules out.
    EXPECT_EQ(log.text.find("is gone"), log.text.rfind("is gone")) << "once: " << log.text;
    start_daemon();
    // No explicit reconnect is made: this call finds the new daemon and introduces the user again
    // before it answers.
    EXPECT_TRUE(SteamUser()->BLoggedOn());
    EXPECT_EQ(SteamUser()->GetSteamID(), host.id);
    EXPECT_TRUE(log.contains("Connected again to the daemon at " + path)) << log.text;
    // start_daemon made a new Daemon object, which knows nothing of the lobby; the user's id is
    // what carries over.
    EXPECT_EQ(SteamMatchmaking()->GetNumLobbyMembers(h.lobby), 0) << "the old daemon's lobby is gone";
    // Lost again, it is logged again.
    stop_daemon();
    EXPECT_FALSE(SteamUser()->BLoggedOn());
    // Two different positions mean the second loss got a line of its own.
    EXPECT_NE(log.text.find("is gone"), log.text.rfind("is gone"));
}

TEST(SteamloSocketFolder, TheSocketsFolderMustBeClosedToOthers) {
    char folder[] = "/tmp/steamlo_folder_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // mkdtemp made the folder private; 0755 lets others read and enter it, which is what open must
    // refuse. The test needs no fixture, since the daemon never gets as far as serving.
    chmod(folder, 0755);
    char error[512] = {};
    Daemon d;
    EXPECT_FALSE(d.open((std::string(folder) + "/d.sock").c_str(), nullptr, error, sizeof error));
    EXPECT_NE(std::string(error).find("mode 0700"), std::string::npos) << error;
    rmdir(folder);
}

} // namespace
