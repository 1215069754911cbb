// Peer authentication: tickets over the direct channel, the service's validation, the grace
// periods, and rejection being final.
#include "steam/network/steam_authenticator.h"
#include "steam/network/steam_transport.h"
#include "steam_test_kit.h"
#include "steamlo/ops.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Runs one authenticator as ana, with ben as the usual peer. The helpers make ana the current
// Steam user around calls that may reach Steam, since the interfaces act for whichever user is
// current; ben is current only while his ticket is issued.
class SteamAuthenticatorTest : public testing::Test {
protected:
    SteamAuthenticatorTest() : ana(world.add_user("ana")), ben(world.add_user("ben")) {
        ScopedSteamUser scope(ana);
        transport.set_networking(SteamNetworking());
    }

    std::unique_ptr<SteamAuthenticator> make(PeerId peer) {
        ScopedSteamUser scope(ana);
        return std::make_unique<SteamAuthenticator>(transport, peer);
    }
    // A ticket ben's side would send: the type byte and a ticket the service issued to ben.
    std::vector<u8> ticket_from_ben() {
        ScopedSteamUser scope(ben);
        std::vector<u8> m(1 + 1024);
        m[0] = SteamAuthenticator::MESSAGE_TICKET;
        // The ticket is written behind the type byte and size receives its real length, so the
        // buffer of 1 + 1024 bytes is cut to 1 + size before it is sent.
        u32 size = 0;
        EXPECT_NE(SteamUser()->GetAuthSessionTicket(m.data() + 1, 1024, &size), 0u);
        m.resize(1 + size);
        return m;
    }
    void deliver(SteamAuthenticator &auth, const std::vector<u8> &m) {
        ScopedSteamUser scope(ana);
        auth.on_direct_message(m.data(), u32(m.size()));
    }
    void update(SteamAuthenticator &auth, float dt) {
        ScopedSteamUser scope(ana);
        auth.update(dt);
    }
    // Calls the result handler directly instead of waiting for a callback, so a test decides when
    // an answer comes and what it says. Response 0 is the OK; a who of 0 stands for ben, and the
    // chosen id fills both the user and the owner field.
    void validate(SteamAuthenticator &auth, i32 response, PeerId who = 0) {
        ValidateAuthTicketResponse_t r = {who ? who : ben.id, response, who ? who : ben.id};
        auth.on_validate_result(&r);
    }
    // Request sent, ben's ticket begun: waiting for the service's answer.
    std::unique_ptr<SteamAuthenticator> validating() {
        // The order matters: the update moves the authenticator from SEND_REQUEST to WAIT_TICKET,
        // and only there is a ticket taken up.
        auto auth = make(ben.id);
        update(*auth, 0.1f);
        EXPECT_EQ(auth->internal_state, SteamAuthenticator::WAIT_TICKET);
        deliver(*auth, ticket_from_ben());
        EXPECT_EQ(auth->internal_state, SteamAuthenticator::VALIDATING);
        return auth;
    }
    // Frames of `dt` up to `seconds`.
    void run(SteamAuthenticator &auth, float seconds, float dt = 0.5f) {
        // Steps of 0.5 add up exactly in a float, so 5.0 s gives 10 updates and 5.5 s gives 11.
        // Time passes only through these updates, not by a clock.
        for (float t = 0; t < seconds; t += dt)
            update(auth, dt);
    }

    // Declared first because ana and ben refer to users inside it; being destroyed last, it also
    // outlives the transport.
    SteamWorld world;
    steamlo::UserContext &ana, &ben;
    SteamTransport transport;
};

TEST_F(SteamAuthenticatorTest, GameServersAndTheOwnIdNeedNoTicket) {
    LogCapture log;
    const u64 server = world.add_game_server("dedicated", 0x0A000001, 27015, 27016).id;
    for (PeerId peer : {PeerId(server), PeerId(ana.id)}) {
        auto auth = make(peer);
        EXPECT_EQ(auth->state(), PacketAuthenticator::AUTHENTICATED);
        update(*auth, 0.1f);
    }
    // The whole list is compared, so the later calls to state and update must not log the decision
    // a second time.
    EXPECT_EQ(lines(log, "SteamAuthenticator"),
              (std::vector<std::string>{"No authentication of " + hex(server) + " is required (game server)",
                                        "No authentication of " + hex(ana.id) + " is required (self)"}));
    EXPECT_EQ(steamlo::hooks::call_count(ana.id, steamlo::OP_SEND_P2P), 0u) << "no ticket request went out";
}

TEST_F(SteamAuthenticatorTest, AFailureBeforeAcceptanceWaitsTenSecondsForAnOk) {
    struct Case {
        const char *name;
        bool ok_follows;
        u32 final_state;
    } cases[] = {{"ok after 5 s", true, PacketAuthenticator::AUTHENTICATED},
                 {"no ok", false, PacketAuthenticator::FAILED}};
    // Each case starts with a failure and runs 5 s, still inside the grace period, then another
    // 5.5 s. The total of 10.5 s passes the limit of ten, so without the OK at 5 s the peer ends
    // as FAILED.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto auth = validating();
        validate(*auth, steamlo::AUTH_USER_NOT_CONNECTED);
        EXPECT_EQ(auth->internal_state, SteamAuthenticator::FAILED_DELAYED);
        run(*auth, 5.0f);
        EXPECT_EQ(auth->state(), PacketAuthenticator::PENDING);
        if (c.ok_follows) validate(*auth, 0);
        run(*auth, 5.5f);
        EXPECT_EQ(auth->state(), c.final_state);
    }
}

TEST_F(SteamAuthenticatorTest, AFailureAfterAcceptanceIsIgnoredForTenSecondsThenRejectsAtOnce) {
    struct Case {
        float after;
        u32 state;
    } cases[] = {{5.0f, PacketAuthenticator::AUTHENTICATED}, {15.0f, PacketAuthenticator::FAILED}};
    // Here the ten seconds count from the acceptance. A cancelled ticket at 5 s leaves the peer
    // authenticated; at 15 s it rejects without a further update, which is why state is read
    // straight after validate.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.after);
        auto auth = validating();
        validate(*auth, 0);
        run(*auth, c.after);
        validate(*auth, steamlo::AUTH_TICKET_CANCELED);
        EXPECT_EQ(auth->state(), c.state);
    }
}

TEST_F(SteamAuthenticatorTest, RejectionIsFinalAndAnOkCountsOnlyForASessionThisSideBegan) {
    // Rejected after a failure past the grace period: a late OK changes nothing.
    auto rejected = validating();
    validate(*rejected, 0);
    // 22 updates of 0.5 s make 11 s, just past the ten in which a failure is ignored.
    run(*rejected, 11.0f);
    validate(*rejected, steamlo::AUTH_TICKET_CANCELED);
    ASSERT_EQ(rejected->state(), PacketAuthenticator::FAILED);
    validate(*rejected, 0);
    EXPECT_EQ(rejected->state(), PacketAuthenticator::FAILED);

    // An OK while this side still waits for the ticket, or after a failure that came before its
    // own session, is someone else's.
    auto waiting = make(ben.id);
    // This leaves the authenticator in WAIT_TICKET. No ticket is delivered to it, so this side
    // never begins a session of its own.
    update(*waiting, 0.1f);
    validate(*waiting, 0);
    EXPECT_EQ(waiting->state(), PacketAuthenticator::PENDING);
    validate(*waiting, steamlo::AUTH_USER_NOT_CONNECTED);
    // The failure before it has started the ten-second wait. If this OK counted, it would
    // authenticate a peer whose ticket was never checked here; instead the wait goes on and the
    // 10.5 s below run it out.
    validate(*waiting, 0);
    EXPECT_EQ(waiting->state(), PacketAuthenticator::PENDING);
    run(*waiting, 10.5f);
    EXPECT_EQ(waiting->state(), PacketAuthenticator::FAILED);

    // An answer about another peer does not count.
    auto other = validating();
    // The id belongs to neither ana nor ben, so the OK must leave ben's validation waiting.
    validate(*other, 0, ana.id + 1000);
    EXPECT_EQ(other->internal_state, SteamAuthenticator::VALIDATING);
}

TEST_F(SteamAuthenticatorTest, ATicketBeforeTheRequestIsIgnoredAndTheNextOneIsUsed) {
    auto auth = make(ben.id);
    // No update has run yet, so the request has not gone out and the state is still SEND_REQUEST.
    // The ticket is dropped, not kept for later, and ben has to send another after the request.
    deliver(*auth, ticket_from_ben());
    EXPECT_EQ(auth->internal_state, SteamAuthenticator::SEND_REQUEST);
    update(*auth, 0.1f);
    deliver(*auth, ticket_from_ben());
    EXPECT_EQ(auth->internal_state, SteamAuthenticator::VALIDATING);
}

TEST_F(SteamAuthenticatorTest, ARefusedTicketRejectsThePeerAtOnce) {
    LogCapture log;
    auto auth = make(ben.id);
    update(*auth, 0.1f);
    // Four bytes that the service never issued as a ticket. Beginning the session is refused on
    // the spot, so the rejection comes inside the message handler, without a validation callback
    // or a grace period.
    deliver(*auth, {SteamAuthenticator::MESSAGE_TICKET, 1, 2, 3, 4});
    EXPECT_EQ(auth->state(), PacketAuthenticator::FAILED);
    EXPECT_TRUE(has_line(log, "SteamAuthenticator",
                         "Steam refused to connect and authenticate " + hex(ben.id) + " with response 1"));
    {
        // The destructor makes Steam calls of its own, so the authenticator has to be destroyed
        // while ana is the current user; the call counts below are kept per user.
        ScopedSteamUser scope(ana);
        auth.reset();
    }
    EXPECT_EQ(steamlo::hooks::call_count(ana.id, steamlo::OP_END_AUTH_SESSION), 0u)
        << "no session was begun, so none is ended";
}

TEST_F(SteamAuthenticatorTest, DestructionEndsABegunSessionAndCancelsTheOwnTicket) {
    auto auth = validating();
    // Two tickets are now in play: ben's, for which this side began a session, and ana's own,
    // issued to answer this request. Destruction has to close both, each exactly once.
    deliver(*auth, {SteamAuthenticator::MESSAGE_TICKET_REQUEST});
    ASSERT_NE(auth->own_ticket, 0u);
    {
        ScopedSteamUser scope(ana);
        auth.reset();
    }
    EXPECT_EQ(steamlo::hooks::call_count(ana.id, steamlo::OP_END_AUTH_SESSION), 1u);
    EXPECT_EQ(steamlo::hooks::call_count(ana.id, steamlo::OP_CANCEL_AUTH_TICKET), 1u);
}

TEST_F(SteamAuthenticatorTest, AFailedTicketSendIsRetriedAtTheNextUpdate) {
    LogCapture log;
    auto auth = make(ben.id);
    // Only the next ticket fails. The request is then remembered in ticket_send_pending, and the
    // update can answer it without ben asking again.
    ASSERT_TRUE(steamlo::hooks::fail_next_ticket(ana.id));
    deliver(*auth, {SteamAuthenticator::MESSAGE_TICKET_REQUEST});
    EXPECT_EQ(auth->ticket_send_pending, 1);
    update(*auth, 0.1f);
    EXPECT_EQ(auth->ticket_send_pending, 0);
    EXPECT_NE(auth->own_ticket, 0u);
    EXPECT_TRUE(has_line(log, "SteamAuthenticator", "Sent ticket to " + hex(ben.id)));
}

TEST_F(SteamAuthenticatorTest, EmptyAndUnknownMessagesAreErrorsThatChangeNothing) {
    LogCapture log;
    auto auth = make(ben.id);
    update(*auth, 0.1f);
    // Zero bytes means there is not even a type byte to read, so the size has to be checked before
    // the first byte is looked at.
    deliver(*auth, {});
    deliver(*auth, {7});
    EXPECT_EQ(auth->internal_state, SteamAuthenticator::WAIT_TICKET);
    EXPECT_TRUE(has_line(log, "SteamAuthenticator", "Empty message from " + hex(ben.id)));
    EXPECT_TRUE(has_line(log, "SteamAuthenticator", "Unknown message 7"));
}

TEST_F(SteamAuthenticatorTest, AStateOutsideTheTableIsFatal) {
    auto auth = make(ben.id);
    auth->internal_state = 7;
    EXPECT_DEATH(auth->state(), "Missing authenticator state 7");
    EXPECT_DEATH(validate(*auth, 0), "Missing authenticator state 7");
    // EXPECT_DEATH runs its statement in a child process, so this process still holds state 7. A
    // valid state is put back before the authenticator is destroyed.
    auth->internal_state = SteamAuthenticator::SEND_REQUEST;
}

// Two players, each with a connection manager over its own client: tickets cross as direct
// messages, the service validates them, and only then does game data flow.
TEST(SteamAuthentication, TwoPlayersAuthenticateEachOtherBeforeGameDataFlows) {
    // The inner block makes both peers and the world go away before the shutdown at the end, while
    // the global allocators still exist.
    memory_globals::init();
    {
        TestClock clock;
        LogCapture log;
        SteamWorld world;
        steamlo::UserContext &ana = world.add_user("ana"), &ben = world.add_user("ben");
        SteamPeer a(ana), b(ben);
        const char hello[] = "hello";
        {
            ScopedSteamUser scope(ana);
            a.manager->ensure_endpoint(ben.id);
        }
        bool accepted = false;
        // At most 100 frames of 50 ms, or 5 s of simulated time. The clock and the frame's dt
        // advance by the same amount, so code that reads either one sees the same time.
        for (int frame = 0; frame < 100 && !accepted; ++frame) {
            clock.advance_ms(50);
            a.frame(0.05f);
            b.frame(0.05f);
            // Only ana asked for an endpoint. Ben's manager gets its authenticator once ana's
            // first message has reached it, so y can be null in the early frames.
            PacketAuthenticator *x = a.manager->authenticator(ben.id), *y = b.manager->authenticator(ana.id);
            accepted = x && y && x->state() == PacketAuthenticator::AUTHENTICATED &&
                       y->state() == PacketAuthenticator::AUTHENTICATED;
        }
        ASSERT_TRUE(accepted);
        EXPECT_TRUE(has_line(log, "SteamAuthenticator", "Authenticating " + hex(ben.id)));
        EXPECT_TRUE(
            has_line(log, "SteamAuthenticator", "Steam validation for " + hex(ana.id) + " with response 0"));
        EXPECT_TRUE(has_line(log, "Steam", "Accepted session request from " + hex(ana.id)));
        {
            ScopedSteamUser scope(ana);
            // sizeof counts the closing zero, so six bytes are sent.
            a.manager->send_reliable(ben.id, hello, sizeof hello);
        }
        auto delivered = [&] {
            for (const std::string &s : b.streams[ana.id])
                if (s.find("hello") != std::string::npos) return true;
            return false;
        };
        // Authentication is done, so 20 frames, one second, are enough for the data to cross.
        for (int frame = 0; frame < 20 && !delivered(); ++frame) {
            clock.advance_ms(50);
            a.frame(0.05f);
            b.frame(0.05f);
        }
        EXPECT_TRUE(delivered());
    }
    memory_globals::shutdown();
}

} // namespace

namespace {

TEST(SteamAuthentication, ARefusedTicketBreaksTheConnection) {
    memory_globals::init();
    {
        TestClock clock;
        LogCapture log;
        SteamWorld world;
        steamlo::UserContext &ana = world.add_user("ana"), &ben = world.add_user("ben");
        // Ben is only an id here, with no manager of his own, so no real ticket can arrive before
        // the forged one.
        SteamPeer a(ana);
        {
            ScopedSteamUser scope(ana);
            a.manager->ensure_endpoint(ben.id);
        }
        // This frame creates the authenticator's request. Without it the forged ticket would come
        // before the request and be ignored, not refused.
        a.frame(0.05f);
        PacketAuthenticator *auth = a.manager->authenticator(ben.id);
        ASSERT_NE(auth, nullptr);
        const u8 forged[] = {SteamAuthenticator::MESSAGE_TICKET, 9, 9, 9};
        {
            ScopedSteamUser scope(ana);
            auth->on_direct_message(forged, sizeof forged);
        }
        // The refusal only changes the authenticator. It takes another frame for the connection to
        // see the failed state and break.
        clock.advance_ms(50);
        a.frame(0.05f);
        EXPECT_TRUE(a.manager->is_broken(ben.id));
        EXPECT_TRUE(
            has_line(log, "SteamAuthenticator",
                     "Steam refused to connect and authenticate " + hex(ben.id) + " with response 1"));
        EXPECT_TRUE(
            has_line(log, "Connection", "Connection to " + hex(ben.id) + " broken by authenticator."));
    }
    memory_globals::shutdown();
}

} // namespace
