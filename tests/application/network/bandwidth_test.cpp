/*
 * Checks how a total rate in kbps becomes byte budgets for single connections. The table keeps a
 * rate per peer, limited by an equal share of the total and adjusted by reported loss; a bound
 * connection takes its peer's rate into two token buckets on update and reports its loss back.
 * Sending spends tokens: reliable data takes from bucket_a first, unreliable data from bucket_b,
 * each falling back on the other. The tests set rates, loss and tokens directly, so the expected
 * values can be worked out by hand.
 */
#include "connection_test_kit.h"

#include "application/network/bandwidth.h"

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

class Bandwidth : public ConnectionPair {};

TEST_F(Bandwidth, TheTotalIsSharedBetweenPeers) {
    BandwidthTable table(allocator, 32, 256, 1024);
    for (PeerId p = 1; p <= 4; ++p)
        table.add_peer(p);
    for (PeerId p = 1; p <= 4; ++p)
        EXPECT_EQ(table.record(p).rate, 256.0f);
    a->set_bandwidth_table(&table);
    ASSERT_TRUE(a->bucket_a && a->bucket_b);
    for (TokenBucket *bucket : {a->bucket_a, a->bucket_b}) {
        // 256 kbps is 32000 bytes per second, split evenly between the buckets. A new bucket
        // starts full.
        EXPECT_EQ(bucket->rate, 16000.0f);
        EXPECT_EQ(bucket->capacity, 16000.0f);
        EXPECT_EQ(bucket->value, 16000.0f);
    }
    for (PeerId p = 5; p <= 8; ++p)
        table.add_peer(p);
    for (PeerId p = 1; p <= 8; ++p)
        EXPECT_EQ(table.record(p).rate, 128.0f);
    a->update(0.5f); // the buckets follow the record; their capacity stays
    EXPECT_EQ(a->bucket_a->rate, 8000.0f);
    EXPECT_EQ(a->bucket_a->capacity, 16000.0f);

    table.remove_peer(8);
    EXPECT_EQ(table.records.count, 7u);
    a->set_bandwidth_table(nullptr);
    EXPECT_EQ(a->bucket_a, nullptr);
    EXPECT_EQ(a->byte_allowance(), a->payload_limit);
}

TEST_F(Bandwidth, SocketBufferHoldsAFewDatagramsOfTheTotal) {
    // The size is 0.15 s of the total rate, held between 3600 and 65536 bytes. 1024 kbps is 128000
    // bytes per second, giving 19200; 100 kbps would give 1875 and is raised; 8000 kbps would give
    // 150000 and is cut.
    struct Case {
        float total;
        u32 size;
        const char *line;
    } cases[] = {
        {1024, 19200,
         "Setting transport socket buffer size to 19200 for 1024.0 kbps, this may cause a buffer latency of "
         "0.150 s"},
        {100, 3600,
         "Setting transport socket buffer size to 3600 for 100.0 kbps, this may cause a buffer latency of "
         "0.288 s"},
        {8000, 65536,
         "Setting transport socket buffer size to 65536 for 8000.0 kbps, this may cause a buffer latency of "
         "0.066 s"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        BandwidthTable table(allocator, 32, 64, c.total);
        table.add_peer(2);
        a->set_bandwidth_table(&table);
        EXPECT_EQ(ta().send_buffer_sizes.back(), c.size);
        EXPECT_TRUE(logged(log, c.line)) << c.total;
        // Unbinds before the table, local to this pass of the loop, is destroyed.
        a->set_bandwidth_table(nullptr);
    }
}

TEST_F(Bandwidth, RatesAdaptToReportedLossEveryTenSeconds) {
    BandwidthTable table(allocator, 10, 100, 10000);
    for (PeerId p = 1; p <= 3; ++p)
        table.add_peer(p);
    table.record(1) = {10, 100, 0, 1, 0.05f};
    table.record(2) = {10, 100, 0, 1, 0.2f};
    table.record(3) = {10, 100, 0, 0, 0.9f}; // not answering its pings: loss not current
    table.adapt(9.5f);
    EXPECT_EQ(table.record(1).rate, 100.0f);
    // The first call leaves 0.5 s on the timers, this one runs them out. Loss 0.05 multiplies the
    // rate by 1.05, loss 0.2 divides it by 1.05.
    table.adapt(1.0f);
    EXPECT_FLOAT_EQ(table.record(1).rate, 105.0f);
    EXPECT_FLOAT_EQ(table.record(2).rate, 95.2381f);
    EXPECT_EQ(table.record(3).rate, 100.0f);
    EXPECT_EQ(table.record(1).timer, 10.0f);

    // Clamped into [minimum, total / peers] when adjusted.
    table.total_rate = 240;
    // The share is now 240 / 3 = 80. Record 3 is lifted to the minimum of 10 even though its loss
    // is not current.
    table.record(3).rate = 1;
    table.adapt(10.5f);
    EXPECT_EQ(table.record(1).rate, 80.0f);
    EXPECT_EQ(table.record(3).rate, 10.0f);
}

TEST_F(Bandwidth, ConnectionsReportLossOnlyWhileTheirPingsAreAnswered) {
    BandwidthTable table(allocator, 10, 100, 10000);
    a->set_bandwidth_table(&table);
    a->loss_ratio = 0.25f;
    a->update(0.1f);
    EXPECT_EQ(table.record(2).valid, 1);
    EXPECT_EQ(table.record(2).loss, 0.25f);
    a->unanswered_pings = 5;
    a->loss_ratio = 0.5f;
    a->update(0.1f);
    EXPECT_EQ(table.record(2).valid, 0);
    EXPECT_EQ(table.record(2).loss, 0.25f);
    a->set_bandwidth_table(nullptr);
}

TEST_F(Bandwidth, SlowRatesStartWithAFloorOfTokens) {
    a->set_rate(6000);
    EXPECT_EQ(a->bucket_a->capacity, 4096.0f);
    EXPECT_EQ(a->bucket_a->value, 4096.0f);
    EXPECT_EQ(a->bucket_b->rate, 3000.0f);
    a->bucket_a->value = 0;
    a->update(0.5f);
    // Half a second at 3000 per second. The next update would add 15000 and stops at the capacity.
    EXPECT_EQ(a->bucket_a->value, 1500.0f);
    a->update(5.0f);
    EXPECT_EQ(a->bucket_a->value, 4096.0f);
}

TEST_F(Bandwidth, AllowanceKeepsADatagramInReserveAndChargesTheRightBucket) {
    handshake();
    frame();
    a->set_rate(100000);
    const float limit = float(a->payload_limit);
    a->bucket_a->value = 100.5f;
    a->bucket_b->value = limit + 50;
    // Bucket B counts only above one full datagram: 100.5 + 50, rounded down. At 500 it is below
    // that reserve and adds nothing.
    EXPECT_EQ(a->byte_allowance(), 150u);
    a->bucket_b->value = 500;
    EXPECT_EQ(a->byte_allowance(), 100u);

    a->charge_reliable(120); // A first, the rest from B
    EXPECT_FLOAT_EQ(a->bucket_a->value, 0.5f);
    EXPECT_EQ(a->bucket_b->value, 480.0f);
    a->bucket_a->value = 50;
    a->charge_unreliable(490); // B first, the rest from A
    EXPECT_EQ(a->bucket_b->value, 0.0f);
    EXPECT_EQ(a->bucket_a->value, 40.0f);

    // The header comes from B when A cannot pay it, and goes back there when nothing is sent.
    FakeProvider provider;
    provider.queued = {std::string(2000, 'x')}; // due, but never fits
    a->provider = &provider;
    a->bucket_a->value = 7;
    a->bucket_b->value = limit + 100;
    a->update(0.0f);
    // With acks and pings cleared, the provider's message is the only reason left to build a
    // datagram.
    a->ack_needed = a->pong_due = a->ping_due = 0;
    a->time_since_pong = 0;
    const u32 sent = a->datagrams_sent;
    transmit(*a);
    EXPECT_EQ(a->datagrams_sent, sent);
    EXPECT_EQ(a->bucket_a->value, 7.0f);
    EXPECT_EQ(a->bucket_b->value, limit + 100);
    provider.queued = {"small"};
    transmit(*a);
    EXPECT_EQ(a->datagrams_sent, sent + 1);
    EXPECT_EQ(a->bucket_a->value, 7.0f);
    EXPECT_EQ(a->bucket_b->value, limit + 100 - 8 - 8); // header and message
    a->provider = nullptr;

    // Without 8 bytes in either bucket, no datagram is built.
    a->bucket_a->value = 7;
    // The 14 bytes together would cover the header, but it must come whole from one bucket.
    a->bucket_b->value = 7;
    a->ack_needed = 1;
    transmit(*a);
    EXPECT_EQ(a->datagrams_sent, sent + 1);
}

} // namespace
