// Threads that keep an interface pointer keep their user: two peers send and read at once.
#include "support/steam/steam_world.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace tarrowen::test;
using namespace steamlo;

TEST(SteamloThreads, TwoPeersSendAndReadAtOnce) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("ben");
    ISteamNetworking *ana_net, *ben_net;
    {
        ScopedSteamUser scope(ana);
        ana_net = SteamNetworking();
        ana_net->AcceptP2PSessionWithUser(ben.id);
    }
    {
        ScopedSteamUser scope(ben);
        ben_net = SteamNetworking();
        ben_net->AcceptP2PSessionWithUser(ana.id);
    }
    constexpr u32 COUNT = 2000;
    // Each peer sends its numbers in order and reads the other's; a full queue is tried again.
    auto peer = [](ISteamNetworking *net, u64 other, std::atomic<u32> *received, bool *in_order) {
        u32 sent = 0, expected = 0;
        *in_order = true;
        while (sent < COUNT || expected < COUNT) {
            if (sent < COUNT && net->SendP2PPacket(other, &sent, 4, k_EP2PSendUnreliable, 4)) ++sent;
            u32 value, size;
            u64 from;
            while (net->ReadP2PPacket(&value, 4, &size, &from, 4)) {
                if (size != 4 || from != other || value != expected) *in_order = false;
                ++expected;
                received->store(expected);
            }
        }
    };
    std::atomic<u32> ana_got{0}, ben_got{0};
    bool ana_order = false, ben_order = false;
    std::thread a(peer, ana_net, ben.id, &ana_got, &ana_order);
    std::thread b(peer, ben_net, ana.id, &ben_got, &ben_order);
    a.join();
    b.join();
    EXPECT_EQ(ana_got.load(), COUNT);
    EXPECT_EQ(ben_got.load(), COUNT);
    EXPECT_TRUE(ana_order);
    EXPECT_TRUE(ben_order);
}
