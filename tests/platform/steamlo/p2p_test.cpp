// Peer-to-peer datagrams: per channel in order, a new sender held until accepted, and the limits
// that keep every queue and every read bounded.
#include "steamlo/core.h"
#include "support/steam/steam_world.h"

#include <gtest/gtest.h>
#include <string>

using namespace tarrowen::test;
using namespace steamlo;

namespace {

bool send(UserContext &from, u64 to, const std::string &text, i32 channel,
          EP2PSend type = k_EP2PSendReliable) {
    ScopedSteamUser scope(from);
    return SteamNetworking()->SendP2PPacket(to, text.data(), u32(text.size()), type, channel);
}

// The texts `to` reads from one channel until it is empty, each with its sender.
std::vector<std::pair<u64, std::string>> read_all(UserContext &to, i32 channel, u32 capacity = 1200) {
    ScopedSteamUser scope(to);
    std::vector<std::pair<u64, std::string>> out;
    std::vector<char> buffer(capacity + 1);
    u32 size;
    u64 sender;
    while (SteamNetworking()->ReadP2PPacket(buffer.data(), capacity, &size, &sender, channel)) {
        EXPECT_LE(size, capacity);
        out.push_back({sender, std::string(buffer.data(), size)});
    }
    return out;
}

void accept(UserContext &at, u64 remote) {
    ScopedSteamUser scope(at);
    EXPECT_TRUE(SteamNetworking()->AcceptP2PSessionWithUser(remote));
}

} // namespace

TEST(SteamloP2P, ChannelsKeepTheirOwnOrder) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("ben");
    accept(ben, ana.id);
    for (const char *t : {"a0", "a1", "a2"})
        ASSERT_TRUE(send(ana, ben.id, t, 0, k_EP2PSendUnreliable));
    ASSERT_TRUE(send(ana, ben.id, "b0", 1));
    ASSERT_TRUE(send(ana, ben.id, "a3", 0, k_EP2PSendUnreliableNoDelay));
    ASSERT_TRUE(send(ana, ben.id, "b1", 1));
    const auto one = read_all(ben, 1);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].second, "b0");
    EXPECT_EQ(one[1].second, "b1");
    EXPECT_EQ(one[0].first, ana.id) << "the sender is the calling user";
    const auto zero = read_all(ben, 0);
    ASSERT_EQ(zero.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(zero[i].second, "a" + std::to_string(i));
    EXPECT_TRUE(read_all(ana, 0).empty()) << "nothing came back to the sender";
}

TEST(SteamloP2P, NewSenderWaitsForAcceptanceAndAsksAgainAfterClose) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("ben");
    CallbackLog<P2PSessionRequest_t> requests(ben);
    ASSERT_TRUE(send(ana, ben.id, "first", 0));
    ASSERT_TRUE(send(ana, ben.id, "second", 0));
    EXPECT_TRUE(read_all(ben, 0).empty()) << "held until accepted";
    SteamWorld::run_callbacks(ben);
    ASSERT_EQ(requests.seen.size(), 1u) << "one request for the sender, not one per datagram";
    EXPECT_EQ(requests.seen[0].remote, ana.id);
    accept(ben, ana.id);
    const auto got = read_all(ben, 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].second, "first");
    // The answer needs no acceptance at ana: sending opened her side.
    ASSERT_TRUE(send(ben, ana.id, "answer", 0));
    EXPECT_EQ(read_all(ana, 0).size(), 1u);

    {
        ScopedSteamUser scope(ben);
        EXPECT_TRUE(SteamNetworking()->CloseP2PSessionWithUser(ana.id));
    }
    ASSERT_TRUE(send(ana, ben.id, "after close", 0));
    EXPECT_TRUE(read_all(ben, 0).empty());
    SteamWorld::run_callbacks(ben);
    EXPECT_EQ(requests.seen.size(), 2u) << "a closed session asks again";
}

TEST(SteamloP2P, SessionStateReportsAddressAndInjectedErrors) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &server = world.add_game_server("hall", 0x0A000005, 27015, 27016);
    ScopedSteamUser scope(ana);
    P2PSessionState_t state = {};
    EXPECT_FALSE(SteamNetworking()->GetP2PSessionState(server.id, &state)) << "no session yet";
    ASSERT_TRUE(SteamNetworking()->SendP2PPacket(server.id, "x", 1, k_EP2PSendReliable, 0));
    ASSERT_TRUE(SteamNetworking()->GetP2PSessionState(server.id, &state));
    EXPECT_EQ(state.connection_active, 1);
    EXPECT_EQ(state.m_eP2PSessionError, 0);
    EXPECT_EQ(state.remote_ip, 0x0A000005u);
    EXPECT_EQ(state.remote_port, 27015);
    hooks::p2p_session_error(ana.id, server.id, P2P_ERROR_TIMEOUT);
    ASSERT_TRUE(SteamNetworking()->GetP2PSessionState(server.id, &state));
    EXPECT_EQ(state.m_eP2PSessionError, P2P_ERROR_TIMEOUT);
}

TEST(SteamloP2P, SendToUnknownUserFailsTheSession) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    CallbackLog<P2PSessionConnectFail_t> failures(ana);
    const u64 nobody = make_steam_id(4242, ACCOUNT_INDIVIDUAL);
    EXPECT_TRUE(send(ana, nobody, "hello?", 0));
    SteamWorld::run_callbacks(ana);
    ASSERT_EQ(failures.seen.size(), 1u);
    EXPECT_EQ(failures.seen[0].remote, nobody);
    EXPECT_EQ(failures.seen[0].error, P2P_ERROR_NO_SUCH_USER);
    // The session's state says so until it is closed: a sender that asks sends no more.
    ScopedSteamUser scope(ana);
    P2PSessionState_t state = {};
    ASSERT_TRUE(SteamNetworking()->GetP2PSessionState(nobody, &state));
    EXPECT_EQ(state.m_eP2PSessionError, P2P_ERROR_NO_SUCH_USER);
    EXPECT_TRUE(SteamNetworking()->CloseP2PSessionWithUser(nobody));
    EXPECT_FALSE(SteamNetworking()->GetP2PSessionState(nobody, &state));
}

TEST(SteamloP2P, LimitsOfSizesAndQueues) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("ben");
    UserContext &cid = world.add_user("cid");
    accept(ben, ana.id);
    EXPECT_TRUE(send(ana, ben.id, std::string(1200, 'm'), 0));
    EXPECT_FALSE(send(ana, ben.id, std::string(1201, 'm'), 0)) << "over the datagram limit";
    EXPECT_FALSE(send(ana, ben.id, "x", 0, EP2PSend(3))) << "unknown send type";
    EXPECT_FALSE(send(ana, ben.id, "x", -1));
    EXPECT_FALSE(send(ana, ben.id, "x", 256));
    EXPECT_EQ(read_all(ben, 0).size(), 1u);

    // A read into a smaller buffer drops the datagram that does not fit and goes on.
    ASSERT_TRUE(send(ana, ben.id, std::string(20, 'L'), 4));
    ASSERT_TRUE(send(ana, ben.id, "fits", 4));
    const auto small = read_all(ben, 4, 8);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].second, "fits");

    // Unaccepted senders share a small queue; accepted traffic the whole inbox.
    u32 held = 0;
    while (send(cid, ben.id, "wait", 0))
        ++held;
    EXPECT_EQ(held, u32(MAX_UNACCEPTED));
    u32 accepted = 0;
    while (send(ana, ben.id, "in", 2))
        ++accepted;
    EXPECT_EQ(accepted + held, u32(MAX_INBOX));
    EXPECT_EQ(read_all(ben, 2).size(), accepted);
    EXPECT_TRUE(send(ana, ben.id, "room again", 2));
}
