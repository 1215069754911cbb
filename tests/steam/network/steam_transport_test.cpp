// The transport over the stand-in: hooks see every channel-0 datagram and consumed ones never come
// out of `receive`; session errors refuse sends; the direct channel is read apart.
#include "steam/network/steam_transport.h"
#include "steam_test_kit.h"
#include "steamlo/ops.h"
#include "support/steam/steam_world.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// A receive hook that records what it is shown. The hook is a plain function, so the log to write
// to travels as its user data, and consume can be flipped between datagrams.
struct HookLog {
    std::vector<std::string> seen;
    bool consume = false;
    static bool hook(PeerId, const u8 *bytes, u32 size, void *user) {
        HookLog &log = *static_cast<HookLog *>(user);
        log.seen.emplace_back(reinterpret_cast<const char *>(bytes), size);
        return log.consume;
    }
    // Has the same signature as hook but another address, which is all the removal test needs from
    // it.
    static bool other(PeerId, const u8 *, u32, void *) { return false; }
};

// Two transports in one process, a for ana and b for ben. Each takes its interface while its own
// user is current and goes on acting for that user, so tests call a and b without a scope. Only
// ben accepts a session, so the traffic runs from ana to ben.
class SteamTransportTest : public testing::Test {
protected:
    SteamTransportTest() : ana(world.add_user("ana")), ben(world.add_user("ben")) {
        {
            ScopedSteamUser scope(ana);
            a.set_networking(SteamNetworking());
        }
        // Lasts to the end of the constructor, so the session below is accepted by ben too.
        ScopedSteamUser scope(ben);
        b.set_networking(SteamNetworking());
        SteamNetworking()->AcceptP2PSessionWithUser(ana.id);
    }

    void send_from_ana(const std::string &text, i32 channel = 0, EP2PSend type = k_EP2PSendUnreliable) {
        ScopedSteamUser scope(ana);
        ASSERT_TRUE(SteamNetworking()->SendP2PPacket(ben.id, text.data(), u32(text.size()), type, channel));
    }
    // Drains the transport until receive answers false. A consumed datagram does not end the loop
    // early, since receive passes over it and looks for the next one.
    std::vector<std::string> receive_all(SteamTransport &t) {
        std::vector<std::string> out;
        const u8 *bytes;
        u32 size;
        PeerId from;
        while (t.receive(bytes, size, from)) {
            EXPECT_EQ(from, ana.id);
            EXPECT_LE(size, 1200u);
            out.emplace_back(reinterpret_cast<const char *>(bytes), size);
        }
        return out;
    }

    SteamWorld world;
    steamlo::UserContext &ana, &ben;
    SteamTransport a, b;
};

TEST_F(SteamTransportTest, ConsumedDatagramsNeverComeOutAndEveryHookSeesEveryDatagram) {
    HookLog first, second;
    first.consume = true;
    ASSERT_TRUE(b.add_receive_hook(HookLog::hook, &first));
    ASSERT_TRUE(b.add_receive_hook(HookLog::hook, &second));
    for (const char *t : {"one", "two", "three"})
        send_from_ana(t);
    // The consumed datagrams are skipped inside one call, which then finds the queue empty.
    EXPECT_TRUE(receive_all(b).empty());
    EXPECT_EQ(first.seen, (std::vector<std::string>{"one", "two", "three"}));
    // The first hook's true must not cut the round short: had it done so, second.seen would be
    // empty here.
    EXPECT_EQ(second.seen, first.seen) << "a consuming hook does not hide the datagram from later hooks";

    // Now both hooks answer false, so the datagram has to reach the caller.
    first.consume = false;
    send_from_ana("four");
    EXPECT_EQ(receive_all(b), std::vector<std::string>{"four"});
}

TEST_F(SteamTransportTest, RemovingAMiddleHookMovesTheLastIntoItsPlace) {
    HookLog h[3];
    for (HookLog &l : h)
        ASSERT_TRUE(b.add_receive_hook(HookLog::hook, &l));
    // With h0, h1 and h2 in the table, removing index 1 copies h2 down from index 2, so hooks do
    // not keep their order after a removal.
    b.remove_receive_hook(HookLog::hook, &h[1]);
    ASSERT_EQ(b.hook_count, 2u);
    EXPECT_EQ(b.receive_hooks[0].user_data, &h[0]);
    EXPECT_EQ(b.receive_hooks[1].user_data, &h[2]);
    // A death test runs its statement in a child process, so the table here still holds h0 and h2
    // for the next check.
    EXPECT_DEATH(b.remove_receive_hook(HookLog::hook, &h[1]), "Receive hook not found");
    EXPECT_DEATH(b.remove_receive_hook(HookLog::other, &h[0]), "Receive hook not found")
        << "function and user data must both match";
}

TEST_F(SteamTransportTest, AFullHookTableRefusesTheNextHookWithAnError) {
    LogCapture log;
    HookLog h[SteamTransport::MAX_RECEIVE_HOOKS + 1];
    for (u32 i = 0; i < SteamTransport::MAX_RECEIVE_HOOKS; ++i)
        ASSERT_TRUE(b.add_receive_hook(HookLog::hook, &h[i]));
    // One hook more than the table holds: it must answer false, leave the count alone and log a
    // single line.
    EXPECT_FALSE(b.add_receive_hook(HookLog::hook, &h[SteamTransport::MAX_RECEIVE_HOOKS]));
    EXPECT_EQ(b.hook_count, u32(SteamTransport::MAX_RECEIVE_HOOKS));
    EXPECT_EQ(lines(log, "SteamTransport"), std::vector<std::string>{"All 10 receive hooks are in use"});
}

TEST_F(SteamTransportTest, ASessionErrorRefusesEverySendWithALine) {
    LogCapture log;
    // The error is set for the pair from ana to ben, which is the direction a sends in.
    ASSERT_TRUE(steamlo::hooks::p2p_session_error(ana.id, ben.id, steamlo::P2P_ERROR_TIMEOUT));
    const u8 byte = 1;
    EXPECT_FALSE(a.send(ben.id, &byte, 1));
    EXPECT_FALSE(a.send(ben.id, &byte, 1));
    // One line for each refused send: the second is neither silenced nor merged with the first.
    EXPECT_EQ(lines(log, "SteamTransport"),
              (std::vector<std::string>{"Session state error: 4", "Session state error: 4"}));
    EXPECT_TRUE(receive_all(b).empty()) << "nothing was sent";
}

TEST_F(SteamTransportTest, AnyPeerCanBeTalkedToOverA1200ByteMtu) {
    EXPECT_EQ(a.mtu(), 1200u);
    // Zero and all bits set are the two ends of the id range, and neither is treated as a special
    // value.
    for (PeerId p : {PeerId(0), PeerId(ben.id), ~PeerId(0)})
        EXPECT_TRUE(a.can_talk_to(p));
}

TEST_F(SteamTransportTest, OpenPeerSendsOneZeroByteOnItsOwnChannel) {
    a.open_peer(ben.id);
    ScopedSteamUser scope(ben);
    u8 buffer[16];
    u32 size = 0;
    u64 from = 0;
    // Read from the interface as ben, because the byte travels on CHANNEL_OPEN and not on the
    // channel the datagrams use.
    ASSERT_TRUE(
        SteamNetworking()->ReadP2PPacket(buffer, sizeof buffer, &size, &from, SteamTransport::CHANNEL_OPEN));
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(from, ana.id);
}

TEST_F(SteamTransportTest, DirectMessagesAndDatagramsAreReadApart) {
    const u8 direct[] = {'d'}, game[] = {'g', 'g'};
    ASSERT_TRUE(a.send_direct(ben.id, direct, 1));
    ASSERT_TRUE(a.send(ben.id, game, 2));
    const u8 *bytes;
    u32 size;
    PeerId from;
    ASSERT_TRUE(b.receive_direct(bytes, size, from));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), size), "d");
    // The game datagram is still waiting at this point, so false shows that the direct read does
    // not pick it up.
    EXPECT_FALSE(b.receive_direct(bytes, size, from));
    ASSERT_TRUE(b.receive(bytes, size, from));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), size), "gg");
    EXPECT_EQ(from, ana.id);
    EXPECT_FALSE(b.receive(bytes, size, from));
}

TEST_F(SteamTransportTest, WithoutAnInterfaceNothingIsSentAndEverythingAnswersFalse) {
    // Never given an interface through set_networking, unlike a and b.
    SteamTransport unset;
    const u8 byte = 0;
    const u8 *bytes;
    u32 size;
    PeerId from;
    EXPECT_FALSE(unset.send(ben.id, &byte, 1));
    EXPECT_FALSE(unset.send_direct(ben.id, &byte, 1));
    EXPECT_FALSE(unset.send_reliable(ben.id, &byte, 1));
    // These two have no result to check; what is tested is that they return at all without an
    // interface.
    unset.open_peer(ben.id);
    unset.remove_peer(ben.id);
    EXPECT_FALSE(unset.receive(bytes, size, from));
    EXPECT_FALSE(unset.receive_direct(bytes, size, from));
    EXPECT_EQ(steamlo::hooks::call_count(ana.id, steamlo::OP_SEND_P2P), 0u);
}

} // namespace
