// Round trips measured by the ping thread against a second stand-in user that the test plays by
// hand, with the performance counter stepped by the test so that every sample is exact.
#include "foundation/config/global_allocators.h"
#include "foundation/os/clock.h"
#include "foundation/os/process.h"
#include "foundation/thread/thread_manager.h"
#include "steam/network/steam_ping_thread.h"
#include "steam/network/steam_transport.h"
#include "support/steam/steam_world.h"

#include <atomic>
#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

std::atomic<u64> counter_now{0};
u64 stepped_counter() {
    return counter_now.load();
}

class SteamPingThreadTest : public WithGlobalAllocators {
protected:
    SteamPingThreadTest() : ana(steam.add_user("ana")), bo(steam.add_user("bo")) {
        counter_now = 1000;
        os::set_performance_counter_override(stepped_counter);
        threads = std::make_unique<ThreadManager>(memory_globals::default_allocator(), "main");
        ScopedSteamUser as_ana(ana);
        ping = std::make_unique<SteamPingThread>(*threads, SteamNetworking());
        ScopedSteamUser as_bo(bo);
        SteamNetworking()->AcceptP2PSessionWithUser(ana.id);
    }
    ~SteamPingThreadTest() override {
        ping.reset();
        threads.reset();
        os::set_performance_counter_override(nullptr);
    }

    // Thread time `t`, then two whole loops of the thread so that it has acted on it. What the test
    // sends after that is timed at `t` (once `settle` has waited for it).
    void at(double t) {
        counter_now = 1000 + u64(t * double(os::performance_frequency()));
        settle();
    }
    void settle() {
        const u32 start = ping->passes.load();
        for (u32 spins = 0; ping->passes.load() < start + 2 && spins < 100000; ++spins)
            os::sleep_milliseconds(1);
        ASSERT_GE(ping->passes.load(), start + 2) << "the ping thread stopped";
    }

    // The pings waiting at bo, as their sequence numbers.
    std::vector<u32> pings_at_bo() {
        ScopedSteamUser as_bo(bo);
        std::vector<u32> out;
        u8 m[16];
        u32 size = 0;
        u64 from = 0;
        while (SteamNetworking()->ReadP2PPacket(m, sizeof m, &size, &from, SteamTransport::CHANNEL_PING)) {
            EXPECT_EQ(from, ana.id);
            EXPECT_EQ(size, 8u);
            EXPECT_EQ(m[0], 0) << "a ping";
            out.push_back(u32(m[4]) | u32(m[5]) << 8 | u32(m[6]) << 16 | u32(m[7]) << 24);
        }
        return out;
    }
    void send_from_bo(std::vector<u8> message) {
        ScopedSteamUser as_bo(bo);
        SteamNetworking()->SendP2PPacket(ana.id, message.data(), u32(message.size()), k_EP2PSendUnreliable,
                                         SteamTransport::CHANNEL_PING);
    }
    void pong(u32 sequence) { send_from_bo({1, 0, 0, 0, u8(sequence), 0, 0, 0}); }

    SteamWorld steam;
    steamlo::UserContext &ana, &bo;
    std::unique_ptr<ThreadManager> threads;
    std::unique_ptr<SteamPingThread> ping;
};

TEST_F(SteamPingThreadTest, SamplesKeepTheBestAnsweredRoundTripUntilFiveAreLost) {
    ping->add_peer(bo.id);
    ping->add_peer(bo.id);
    at(0.0);
    EXPECT_EQ(pings_at_bo(), std::vector<u32>{1}) << "one entry, pinged at its first pass";
    at(1.0);
    EXPECT_EQ(pings_at_bo(), std::vector<u32>{}) << "one ping per 2 seconds";
    at(1.25);
    pong(1);
    settle();
    EXPECT_FLOAT_EQ(ping->ping(bo.id), 1.25f);

    at(2.5); // ping 2 goes unanswered
    at(4.5); // ping 2 lost, ping 3 out
    EXPECT_EQ(pings_at_bo(), (std::vector<u32>{2, 3}));
    at(5.0);
    pong(2);
    pong(3);
    settle();
    EXPECT_FLOAT_EQ(ping->ping(bo.id), 0.5f) << "a lost ping between answered ones changes nothing, "
                                                "a late pong is ignored";
    at(5.1);
    send_from_bo({1, 0, 0, 0}); // too short to read
    send_from_bo({7, 0, 0, 0, 4, 0, 0, 0});
    settle();
    EXPECT_FLOAT_EQ(ping->ping(bo.id), 0.5f);

    for (double t = 7.0; t < 17.0; t += 2.0) {
        at(t);
        EXPECT_NE(ping->ping(bo.id), 0.0f) << "at " << t;
    }
    at(17.0);
    EXPECT_EQ(ping->ping(bo.id), 0.0f) << "five lost in a row";
    pong(u32(pings_at_bo().front()));
    at(17.5);
    EXPECT_EQ(ping->ping(bo.id), 0.0f) << "an old sequence";

    ping->remove_peer(12345);
    ping->remove_peer(bo.id);
    EXPECT_EQ(ping->ping(bo.id), 0.0f);
    EXPECT_EQ(ping->peers.size(), 0u);
}

TEST_F(SteamPingThreadTest, PingsFromAnyoneAreAnsweredAndSilentPeersStayAtZero) {
    const u64 silent = steam.add_user("cy").id;
    ping->add_peer(silent);
    for (double t = 0.0; t < 12.0; t += 2.0)
        at(t);
    EXPECT_EQ(ping->ping(silent), 0.0f);

    {
        ScopedSteamUser as_ana(ana); // what the network client's session callback does
        SteamNetworking()->AcceptP2PSessionWithUser(bo.id);
    }
    send_from_bo({0, 0, 0, 0, 0x34, 0x12, 0, 0});
    at(12.1);
    ScopedSteamUser as_bo(bo);
    u8 m[16];
    u32 size = 0;
    u64 from = 0;
    ASSERT_TRUE(SteamNetworking()->ReadP2PPacket(m, sizeof m, &size, &from, SteamTransport::CHANNEL_PING));
    EXPECT_EQ(from, ana.id);
    EXPECT_EQ(std::vector<u8>(m, m + size), (std::vector<u8>{1, 0, 0, 0, 0x34, 0x12, 0, 0}));
}

} // namespace
