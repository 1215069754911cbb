/*
 * Checks the tools the network tests rest on: SimNetwork as a faithful carrier, ShimTransport as a
 * repeatable source of trouble on top of it, and TestClock for the delays. Most tests send
 * numbered datagrams through a shim, pump it so that held ones move on, and drain the receiver.
 * What arrived is then compared with the shim's own counters or with the order of sending.
 */
#include "support/network/shim_transport.h"
#include "support/network/sim_network.h"
#include "support/network/test_clock.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Holds a copy of the bytes, so deliveries can be compared after the transport has moved on to
// other datagrams.
struct Delivery {
    PeerId from;
    std::string bytes;
    bool operator==(const Delivery &o) const { return from == o.from && bytes == o.bytes; }
};

// Empties the ordinary queue of a transport in the order of arrival. Direct datagrams are not part
// of it and need receive_direct.
std::vector<Delivery> drain(Transport &t) {
    std::vector<Delivery> out;
    const u8 *bytes;
    u32 size;
    PeerId peer;
    while (t.receive(bytes, size, peer))
        out.push_back({peer, std::string(reinterpret_cast<const char *>(bytes), size)});
    return out;
}

// Passes on the transport's verdict: false means the datagram was refused. One that is accepted
// and then lost by a shim still gives true.
bool send_text(Transport &t, PeerId to, const std::string &text) {
    return t.send(to, reinterpret_cast<const u8 *>(text.data()), u32(text.size()));
}

// Datagrams numbered 0 .. count - 1, sent from peer 1 to peer 2 through a shim on the sender.
std::vector<Delivery> send_numbered(u64 seed, const Impairment &impairment, u32 count,
                                    ImpairmentCounters *counters = nullptr) {
    SimNetwork net;
    ShimTransport sender(net.transport(1), seed, impairment);
    Transport &receiver = net.transport(2);
    for (u32 i = 0; i < count; ++i)
        EXPECT_TRUE(send_text(sender, 2, std::to_string(i)));
    // The shim can hold datagrams back to reorder them, so without this the last ones could be
    // missing from the result.
    sender.pump();
    // Read after the pump, when the counters cover the whole run.
    if (counters) *counters = sender.sent_counters();
    return drain(receiver);
}

// The limit is tested on both sides of the edge: 101 bytes are refused at an MTU of 100 and 100
// bytes pass. The later drain finds just the accepted datagrams, so a refused one leaves nothing
// behind.
TEST(SimNetworkTest, DeliversInOrderFromTheSenderAndRefusesWhatTheContractForbids) {
    SimNetwork net(100);
    auto &a = net.transport(1);
    // Asking for the transport is what makes peer 2 known; 3 is never asked for.
    auto &b = net.transport(2);
    EXPECT_TRUE(a.can_talk_to(2));
    EXPECT_FALSE(a.can_talk_to(3));
    EXPECT_FALSE(send_text(a, 3, "x")) << "unknown peer";
    EXPECT_FALSE(send_text(a, 2, std::string(101, 'x'))) << "above the MTU";
    EXPECT_TRUE(send_text(a, 2, std::string(100, 'x')));
    EXPECT_TRUE(send_text(a, 2, "second"));
    EXPECT_TRUE(send_text(b, 1, "back"));
    const u8 *direct = reinterpret_cast<const u8 *>("direct");
    // Travels apart from the other datagrams: the drain of b below doesn't show it, and it is
    // still waiting afterwards.
    EXPECT_TRUE(a.send_direct(2, direct, 6));

    EXPECT_EQ(drain(b), (std::vector<Delivery>{{1, std::string(100, 'x')}, {1, "second"}}));
    EXPECT_EQ(drain(a), (std::vector<Delivery>{{2, "back"}}));
    const u8 *bytes;
    u32 size;
    PeerId peer;
    ASSERT_TRUE(b.receive_direct(bytes, size, peer));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), size), "direct");
    EXPECT_FALSE(b.receive_direct(bytes, size, peer));

    net.remove(2);
    EXPECT_FALSE(a.can_talk_to(2));
    EXPECT_FALSE(send_text(a, 2, "late"));
}

// Loss, duplicates, corruption and reordering are on together, since they must not disturb the
// repeatability of one another. The run with seed 43 guards against a shim that ignores its seed.
TEST(ShimTransportTest, OneSeedGivesTheSameDeliveryByteForByte) {
    Impairment rough;
    rough.loss = 0.1;
    rough.duplicate = 0.1;
    rough.corrupt = 0.2;
    rough.reorder_window = 4;
    const auto first = send_numbered(42, rough, 500);
    EXPECT_EQ(send_numbered(42, rough, 500), first);
    EXPECT_NE(send_numbered(43, rough, 500), first);
}

TEST(ShimTransportTest, LossDropsItsShare) {
    Impairment lossy;
    lossy.loss = 0.2;
    ImpairmentCounters c;
    const auto delivered = send_numbered(7, lossy, 10000, &c);
    // Of 10000 datagrams about 2000 should be lost; 1800 to 2200 are accepted. The seed is fixed,
    // so the result doesn't vary between runs.
    EXPECT_NEAR(double(c.lost) / 10000.0, 0.2, 0.02);
    EXPECT_EQ(delivered.size(), 10000 - c.lost);
    EXPECT_EQ(c.delivered, delivered.size());
}

TEST(ShimTransportTest, DuplicatesAndCorruptionAreCounted) {
    Impairment i;
    i.duplicate = 0.5;
    i.corrupt = 0.5;
    ImpairmentCounters c;
    const auto delivered = send_numbered(9, i, 1000, &c);
    // Nothing is lost here, and a corrupted datagram is still delivered, so only the duplicates
    // add to the 1000.
    EXPECT_EQ(delivered.size(), 1000 + c.duplicated);
    EXPECT_GT(c.duplicated, 0u);
    // Sent texts consist of digits, so any other character proves a change. The count may fall
    // short of the real one: flipping the lowest bit of '0' gives '1', which looks untouched.
    const size_t changed = std::count_if(delivered.begin(), delivered.end(), [](const Delivery &d) {
        return d.bytes.find_first_not_of("0123456789") != std::string::npos;
    });
    EXPECT_GT(changed, 0u);
    EXPECT_LE(changed, c.corrupted) << "a flipped bit may still give a digit";
}

TEST(ShimTransportTest, ReorderingStaysInsideTheWindow) {
    Impairment shuffled;
    shuffled.reorder_window = 8;
    const auto delivered = send_numbered(3, shuffled, 2000);
    ASSERT_EQ(delivered.size(), 2000u);
    int largest = 0;
    for (size_t at = 0; at < delivered.size(); ++at) {
        // The text is the position at sending and the index the position on arrival: number 12
        // arriving at place 9 has moved by 3. Early and late both count.
        const int moved = std::abs(std::stoi(delivered[at].bytes) - int(at));
        largest = std::max(largest, moved);
    }
    EXPECT_LE(largest, 8);
    EXPECT_GT(largest, 0) << "something moved";
}

TEST(ShimTransportTest, NothingArrivesBeforeTheDelayPasses) {
    TestClock clock;
    SimNetwork net;
    Impairment slow;
    slow.delay_ms = 50;
    // Delay on each side of one link: 50 ms on the way out, 50 more on the way in.
    ShimTransport a(net.transport(1), 1, slow), b(net.transport(2), 2, {}, slow);
    ASSERT_TRUE(send_text(a, 2, "late"));
    // One millisecond short of the delay, then exactly at it: the edge itself already counts as
    // passed.
    clock.advance_ms(49);
    a.pump();
    EXPECT_TRUE(drain(b).empty());
    clock.advance_ms(1);
    a.pump();
    EXPECT_TRUE(drain(b).empty()) << "now held by the receiving side";
    clock.advance_ms(49);
    EXPECT_TRUE(drain(b).empty());
    clock.advance_ms(1);
    // At 100 ms in total the second delay is over too. The receiving shim needs no pump; polling
    // it is enough.
    EXPECT_EQ(drain(b), (std::vector<Delivery>{{1, "late"}}));

    // The clock replaces the counter of the whole process, so giving it back is part of what has
    // to work.
    TestClock::reset();
    EXPECT_NE(os::performance_counter(), TestClock::now()) << "the system's counter is back";
}

// A shim can lower the limit of the transport below it but not raise it: 500 over 1200 gives 500,
// 5000 over 1200 gives 1200.
TEST(ShimTransportTest, AboveTheMtuIsRefused) {
    SimNetwork net(1200);
    ShimTransport limited(net.transport(1), 1, {}, {}, 500);
    // Makes peer 2 known, without which the datagram of 500 bytes would be refused as well.
    net.transport(2);
    EXPECT_EQ(limited.mtu(), 500u);
    EXPECT_FALSE(send_text(limited, 2, std::string(501, 'x')));
    EXPECT_TRUE(send_text(limited, 2, std::string(500, 'x')));
    EXPECT_FALSE(send_text(limited, 3, "x")) << "unknown peer";
    // Two of the three sends returned false but the counter stands at one, so it is not a count of
    // failed sends.
    EXPECT_EQ(limited.sent_counters().refused, 1u);
    ShimTransport wide(net.transport(1), 1, {}, {}, 5000);
    EXPECT_EQ(wide.mtu(), 1200u) << "never above the inner transport's";
    EXPECT_FALSE(send_text(wide, 2, std::string(1201, 'x')));
}

} // namespace
