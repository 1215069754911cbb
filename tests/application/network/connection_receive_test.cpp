/*
 * Feeds a connection hand-built datagrams and sections, then checks what it delivers, counts, logs
 * and answers. Crafted holds the header fields and the two body parts, datagram() turns them into
 * wire bytes, and the fixture hands those to b, whose decoded messages end up in db. Sections can
 * also go straight to b's section handler, with no datagram around them. Session ids and the
 * established flag are set directly, so no handshake runs first. Several tests preset or read the
 * connection's own counters and therefore depend on what those fields mean.
 */
#include "connection_test_kit.h"

#include "application/network/bandwidth.h"

using namespace tarrowen;
using namespace tarrowen::test;
using namespace tarrowen::connection_format;

namespace {

// Fields left out are zero or empty: {5, 0, "held", ""} is packet 5 with a four-byte reliable part
// and no payload.
struct Crafted {
    Crafted(u32 id = 0, u32 ack = 0, std::string reliable = "", std::string payload = "", u32 stamp = 0,
            u32 magic = 0, i32 reliable_size = -1)
        : id(id), ack(ack), reliable(reliable), payload(payload), stamp(stamp), magic(magic),
          reliable_size(reliable_size) {}
    u32 id, ack;
    std::string reliable, payload;
    u32 stamp, magic;
    i32 reliable_size; // the header's R when not the reliable part's size
};

// The session byte comes first, then the packed header, the reliable part and the payload.
// Overriding the reliable size makes the header disagree with the bytes behind it, such as 10
// declared and none present.
std::vector<u8> datagram(u8 session, const Crafted &c) {
    std::vector<u8> g(DATAGRAM_HEADER_SIZE);
    g[0] = session;
    const u32 r = c.reliable_size < 0 ? u32(c.reliable.size()) : u32(c.reliable_size);
    // The header takes magic, id, ack, size, stamp. Crafted has another order, with id first and
    // magic after the stamp.
    write_header(g.data() + 1, {c.magic, c.id, c.ack, r, c.stamp});
    g.insert(g.end(), c.reliable.begin(), c.reliable.end());
    g.insert(g.end(), c.payload.begin(), c.payload.end());
    return g;
}

// Built from iterators, so zero bytes stay in the string and count towards its size.
std::string section(std::initializer_list<u8> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// One established connection (own id 62, peer 1) fed with crafted datagrams.
class ConnectionReceiving : public ConnectionPair {
public:
    // b accepts data at once because it already holds an id for the other side. Without one it
    // would drop the datagram and answer with a session request.
    void SetUp() override {
        ConnectionPair::SetUp();
        b->remote_session_id = 61;
        b->established = 1;
    }
    void feed(const Crafted &c) { deliver(*b, db, datagram(62, c)); }
    // The message text carries the packet id, so the lists in db show which packets came out and
    // in what order.
    void feed_ids(std::initializer_list<u32> ids) {
        for (u32 id : ids)
            feed({id, 0, test_message(RELIABLE_KIND, "r" + std::to_string(id)),
                  test_message(UNRELIABLE_KIND, "u" + std::to_string(id))});
    }
    // The first byte is the section type and is passed separately; the reader starts behind it.
    // Packet ids inside sections take two bytes, high byte first.
    void section_to_b(const std::string &bytes) {
        BitReader r(bytes.data() + 1, u32(bytes.size() - 1));
        b->handle_section(u8(bytes[0]), r, nullptr);
    }
};

TEST_F(ConnectionReceiving, ReliablePartsComeOutInOrderAndPayloadsAtOnce) {
    // Packet 0 is missing, so the reliable parts of 1 and 2 are held, while their payloads do not
    // wait. Packet 0 then releases all three.
    feed_ids({1, 2});
    EXPECT_TRUE(db.reliable.empty());
    EXPECT_EQ(db.unreliable, (std::vector<std::string>{"u1", "u2"}));
    feed_ids({0});
    EXPECT_EQ(db.reliable, (std::vector<std::string>{"r0", "r1", "r2"}));
    EXPECT_EQ(db.unreliable, (std::vector<std::string>{"u1", "u2", "u0"}));

    // A duplicate: its payload again, its reliable part never.
    feed_ids({1, 2, 1});
    EXPECT_EQ(db.reliable.size(), 3u);
    EXPECT_EQ(db.unreliable.size(), 6u);
    EXPECT_EQ(b->next_expected, 3u);
    EXPECT_TRUE(b->receive_buffer.empty());
}

TEST_F(ConnectionReceiving, EveryDatagramIsCheckedAndCounted) {
    struct Case {
        const char *name;
        u8 session;
        Crafted crafted;
        std::vector<u8> raw; // used instead when not empty
        const char *line;
        bool breaks;
    };
    // Packet ids travel as 14 bits and are unwrapped near a reference. 10000 - 4096 = 5904 is
    // already too old. The old ack is 12288 on the wire; near 0 that means 12288 - 16384 = -4096,
    // printed as 4294963200.
    const Case cases[] = {
        {"wrong session",
         7,
         {},
         {},
         "Dropping packet with wrong session id (0x7 when it should be 0x3e) from 1",
         false},
        {"old id",
         62,
         {10000 - 4096, 0, "", "x"},
         {},
         "Dropping packet with too old id 5904 (compared to 10000) from 1",
         false},
        {"old ack",
         62,
         {10000, 0x3FFF & (0u - 4096)},
         {},
         "Dropping packet with too old ack 4294963200 (compared to 0) from 1",
         false},
        {"top bit", 62, {16380}, {}, "Expression (id & 0x80000000) == 0 failed", true},
        {"magic", 62, {10000, 0, "", "", 0, 1}, {}, "Expression magic == 0 failed", true},
        {"reliable past the end",
         62,
         {10000, 0, "", "", 0, 0, 10},
         {},
         "Expression unreliable_size >= 0 failed",
         true},
        {"short header", 62, {}, {62, 0, 0}, "Expression unreliable_size >= 0 failed", true},
        {"session datagram of 3", 0, {}, {0, 61, 0}, "Expression capacity_left(ns) == 0 failed", true},
        {"session datagram of 1", 0, {}, {1}, "Expression ns.error == 0 failed", true},
        {"ack beyond the packets sent",
         62,
         {10000, 5},
         {},
         "Expression _status_buffer.valid_ack(_remote_acked) failed",
         true},
        {"reliable part above the take buffer",
         62,
         {10000, 0, std::string(1250, 'r')},
         {},
         "Expression reliable_size <= TAKE_BUFFER_SIZE failed",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::unique_ptr<Connection> r = make(2, 1, 1);
        r->remote_session_id = 61;
        r->established = 1;
        // This is the reference for unwrapping. Near 2, the wire id 16380 becomes 0xFFFFFFFC,
        // which has the top bit set; near 10000 it would stay 16380 and miss that check.
        r->next_expected = r->expected_at_last_check = (std::string(c.name) == "top bit") ? 2 : 10000;
        Delivery d;
        d.connection = r.get();
        const std::vector<u8> g = c.raw.empty() ? datagram(c.session, c.crafted) : c.raw;
        deliver(*r, d, g);
        EXPECT_TRUE(logged(log, c.line)) << connection_lines(log).size();
        EXPECT_EQ(bool(r->broken), c.breaks);
        EXPECT_EQ(d.streams, 0u);
        // Dropped and connection-breaking datagrams still enter the packet and byte counts,
        // although no stream is handed over.
        EXPECT_EQ(r->datagrams_received, 1u);
        EXPECT_EQ(r->received_bytes.slots[r->received_bytes.current()], g.size());
    }
}

TEST_F(ConnectionReceiving, ResendRangesAdvanceAtTheNextDatagram) {
    b->next_expected = b->expected_at_last_check = 10;
    // The end is exclusive: 10 to 12 covers packets 10 and 11, so next_expected becomes 12, but
    // not before another datagram arrives.
    section_to_b(section({CONNECTION_SECTION_RESEND, 0, 10, 0, 12}));
    EXPECT_EQ(b->next_expected, 10u);
    feed({9}); // old: its reliable part is ignored, the held ids drain
    EXPECT_EQ(b->next_expected, 12u);
    EXPECT_TRUE(b->pending.empty());

    // An empty range, with its end equal to its start, breaks the connection.
    section_to_b(section({CONNECTION_SECTION_RESEND, 0, 14, 0, 14}));
    EXPECT_TRUE(b->broken);
}

TEST_F(ConnectionReceiving, RecordsTakenFromTheMiddleAreFreedAfterTheOnesBefore) {
    feed_ids({2, 1});
    const u32 both = b->receive_buffer.used();
    // Four calls are expected: r0, r1, r2 and the datagram's empty payload, since empty parts are
    // handed over too. The count is already 0 when r2 arrives, so its record is released before
    // the handler sees the stream.
    std::vector<u32> used_at_delivery;
    // The handler is a plain function pointer with a context, so the lambda cannot capture; Probe
    // carries its state.
    struct Probe {
        Connection *c;
        std::vector<u32> *used;
        Delivery *d;
    } probe{b.get(), &used_at_delivery, &db};
    StreamHandler h = {[](void *ctx, PeerId p, u32 id, const u8 *bytes, u32 size, float delay) {
                           Probe &pr = *static_cast<Probe *>(ctx);
                           pr.used->push_back(pr.c->receive_buffer.used());
                           Delivery::on_stream(pr.d, p, id, bytes, size, delay);
                       },
                       &probe};
    const std::vector<u8> g = datagram(62, {0, 0, test_message(RELIABLE_KIND, "r0"), ""});
    b->receive_datagram(h, g.data(), u32(g.size()), nullptr);
    EXPECT_EQ(db.reliable, (std::vector<std::string>{"r0", "r1", "r2"}));
    // r1 sat behind r2: taken, but its bytes stay until r2 goes.
    EXPECT_EQ(used_at_delivery, (std::vector<u32>{both, both, 0, 0}));
}

// A new gap is reported with the first packet held behind it (a quiet link may send no more), the
// same gap again only once six more are held.
TEST_F(ConnectionReceiving, AGapBringsANackAtOnceAndAgainAfterSixMoreHeld) {
    // With no minimum interval, each 10 ms step may send. Otherwise a nack could be held back and
    // the counts below would shift.
    settings.max_transmit_rate = 0;
    b->provider = nullptr;
    // Taking the datagrams empties the queue, so each call counts the nacks since the previous
    // one. The pattern matches a nack for packet 0, the first one missing.
    auto nacks = [&] {
        u32 n = 0;
        for (const Datagram &g : take(ta())) {
            const std::string payload(g.bytes.begin() + DATAGRAM_HEADER_SIZE, g.bytes.end());
            if (payload.find(section({CONNECTION_SECTION_NACK, 0, 0})) != std::string::npos) ++n;
        }
        return n;
    };
    auto hold = [&](std::initializer_list<u32> ids) {
        feed_ids(ids);
        b->update(0.01f);
        transmit(*b);
    };
    hold({2});
    EXPECT_EQ(nacks(), 1u);
    EXPECT_EQ(b->nack_baseline, 1u);
    // Six are now held, 6 - 1 = 5 more than at the last nack. Packet 8 makes it 7 - 1 = 6, which
    // triggers the next one.
    hold({3, 4, 5, 6, 7});
    EXPECT_EQ(nacks(), 0u); // not again until six more are held
    hold({8});
    EXPECT_EQ(nacks(), 1u);
    EXPECT_EQ(b->nack_baseline, 7u);
}

TEST_F(ConnectionReceiving, TransitDelayIsMeasuredAboveTheSmallestSeen) {
    // The stamps lie 5, 35, 2 and 12 ms back. The first sets the minimum, the second gives 35 - 5
    // = 30 ms, the third lowers the minimum to 2, and the fourth gives 12 - 2 = 10 ms.
    b->clock = 1000;
    feed({0, 0, "", test_message(UNRELIABLE_KIND, "a"), u32(1000 - 5)});
    feed({1, 0, "", test_message(UNRELIABLE_KIND, "b"), u32(1000 - 35)});
    feed({2, 0, "", test_message(UNRELIABLE_KIND, "c"), u32(1000 - 2)});
    feed({3, 0, "", test_message(UNRELIABLE_KIND, "d"), u32(1000 - 12)});
    // The reliable stream comes before the payload, so the odd indices belong to the payloads.
    ASSERT_EQ(db.delays.size(), 8u); // reliable and payload of each
    EXPECT_FLOAT_EQ(db.delays[1], 0.0f);
    EXPECT_FLOAT_EQ(db.delays[3], 0.03f);
    EXPECT_FLOAT_EQ(db.delays[5], 0.0f);  // a new minimum
    EXPECT_FLOAT_EQ(db.delays[7], 0.01f); // measured above it
}

std::string pong(u32 bytes, u32 packets, u16 older, u16 newest) {
    // Large enough for any values: the type and two varints of 37 bits make 82 bits, padded to 11
    // bytes, and the ids add 4.
    u8 out[16];
    BitWriter w(out, sizeof out);
    w.write_bits(CONNECTION_SECTION_PONG, 8);
    write_varint(w, bytes);
    write_varint(w, packets);
    // Pads to a whole byte, since the two ids start on a byte boundary.
    w.flush();
    w.write_u16(older);
    w.write_u16(newest);
    return std::string(reinterpret_cast<char *>(out), w.size());
}

TEST_F(ConnectionReceiving, PongsMeasureRoundTripLossAndRate) {
    // Each entry pairs a ping id with the datagrams sent by then, ten per ping. Ids 20 apart share
    // a slot.
    for (u16 id = 1; id <= 25; ++id) // ids 1 to 5 were overwritten by 21 to 25
        b->sent_pings[id % 20] = {id, u32(id) * 10};
    b->unanswered_pings = 3;
    b->loss_ratio = 0.3f;
    b->ping_send_time = TestClock::now();
    clock.advance_ms(80);
    // Ping 3's slot now holds ping 23, so no loss can be worked out, and the loss ratio and
    // unanswered count stay. Rate and round trip are still updated, the first sample filling the
    // whole round trip history.
    section_to_b(pong(112500, 7, 3, 25));
    EXPECT_FLOAT_EQ(b->loss_ratio, 0.3f);
    EXPECT_EQ(b->unanswered_pings, 3);
    EXPECT_FLOAT_EQ(b->measured_rate, 100.0f);
    for (float s : b->round_trip)
        EXPECT_NEAR(s, 0.08f, 1e-6);
    EXPECT_EQ(b->time_since_pong, 0.0f);

    clock.advance_ms(40);
    section_to_b(pong(0, 80, 10, 20)); // 100 datagrams sent between them, 80 arrived
    EXPECT_NEAR(b->loss_ratio, 0.2f, 1e-6);
    EXPECT_EQ(b->unanswered_pings, 0);
    // One of the eight samples is replaced. The new one is the 40 ms since the first pong, not the
    // 120 ms since ping_send_time was set.
    EXPECT_NEAR(b->mean_round_trip(), (7 * 0.08f + 0.04f) / 8, 1e-6);

    section_to_b(pong(0, 150, 10, 20)); // more arrived than were sent: no loss
    EXPECT_EQ(b->loss_ratio, 0.0f);

    LogCapture log;
    // Four bytes are the type, two one-byte varints and half of the older id.
    section_to_b(pong(0, 0, 10, 20).substr(0, 4));
    EXPECT_TRUE(b->broken);
    EXPECT_TRUE(logged(log, "Received a broken pong packet."));
    EXPECT_TRUE(logged(log, "Expression nbs.error == 0 failed"));
}

TEST_F(ConnectionReceiving, PingsAreAnsweredWithTheNewestAndAnOlderPing) {
    for (u16 id = 1; id <= 3; ++id) {
        // Pings 1, 2 and 3 arrive at 0, 10 and 20 datagrams received. The pong therefore reports
        // 20 - 0 = 20 packets, not the 30 counted by the time it is sent.
        section_to_b(section({CONNECTION_SECTION_PING, 0, u8(id)}));
        b->datagrams_received += 10;
    }
    EXPECT_TRUE(b->pong_due);
    b->received_bytes.slots[(b->received_bytes.current() + 1) % 10] = 4500;
    b->update(0.01f);
    transmit(*b);
    const std::vector<Datagram> sent = take(ta());
    ASSERT_EQ(sent.size(), 1u);
    const std::string payload(sent[0].bytes.begin() + DATAGRAM_HEADER_SIZE, sent[0].bytes.end());
    // Compares just the start of the payload, so other sections may follow the pong.
    EXPECT_EQ(payload.substr(0, pong(4500, 20, 1, 3).size()), pong(4500, 20, 1, 3));

    LogCapture log;
    // A ping cut short is logged and still makes a pong due, but it is not counted. Unlike a
    // broken pong, it leaves the connection up.
    b->pong_due = 0;
    section_to_b(section({CONNECTION_SECTION_PING, 0}));
    EXPECT_TRUE(b->pong_due);
    EXPECT_EQ(b->received_ping_count, 3);
    EXPECT_TRUE(logged(log, "Received a broken ping packet."));
    EXPECT_FALSE(b->broken);
}

// A peer that sends what no peer of ours would: memory stays bounded and nothing is written out of
// place.
TEST_F(ConnectionReceiving, HostilePeersCannotGrowTheHeldPackets) {
    struct Case {
        const char *name;
        void (*attack)(ConnectionReceiving &t);
        bool breaks;
        const char *line;
    };
    const Case cases[] = {
        {"resend range of 30000",
         [](ConnectionReceiving &t) {
             t.section_to_b(section({CONNECTION_SECTION_RESEND, 0, 1, u8(30001 >> 8), u8(30001 & 0xFF)}));
         },
         false, nullptr},
        {"one id ahead 10000 times",
         [](ConnectionReceiving &t) {
             for (int i = 0; i < 10000; ++i)
                 t.feed({5, 0, "held", ""});
         },
         false, nullptr},
        {"resend buffer larger than its datagram",
         [](ConnectionReceiving &t) {
             t.section_to_b(section({CONNECTION_SECTION_RESEND_BUFFER, 0, 3, 0, 200, 1, 2, 3}));
         },
         true, "Expression size <= nbs.remaining() failed"},
        {"resent part above the take buffer",
         [](ConnectionReceiving &t) {
             // All 1300 announced bytes are present, so the size check against the datagram passes
             // and the take buffer limit is what fails.
             std::string s =
                 section({CONNECTION_SECTION_RESEND_BUFFER, 0, 3, u8(1300 >> 8), u8(1300 & 0xFF)});
             t.section_to_b(s + std::string(1300, 'x'));
         },
         true, "Expression size <= TAKE_BUFFER_SIZE failed"},
        {"ids far ahead",
         [](ConnectionReceiving &t) {
             for (u32 id = 4097; id < 8000; id += 7)
                 t.feed({id, 0, "far", ""});
         },
         false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a new pair for each row, because a broken flag or held packets from the previous
        // row would spoil the checks.
        SetUp();
        LogCapture log;
        c.attack(*this);
        EXPECT_LE(b->pending.size(), u32(Connection::WINDOW));
        // The array may reserve more than it holds, so its capacity gets a looser bound than its
        // size.
        EXPECT_LE(b->pending.capacity(), 2 * u32(Connection::WINDOW) + 10);
        EXPECT_EQ(bool(b->broken), c.breaks);
        if (c.line) {
            EXPECT_TRUE(logged(log, c.line));
        }
    }
    // The repeated id held one entry and one record.
    SetUp();
    for (int i = 0; i < 100; ++i)
        feed({5, 0, "held", ""});
    EXPECT_EQ(b->pending.size(), 1u);
    EXPECT_EQ(b->receive_buffer.used(), Connection::RECEIVE_RECORD_HEADER + 4);
}

TEST_F(ConnectionReceiving, ReceiveBufferOverflowBreaksAndReportsTheBuffer) {
    LogCapture log;
    // A receive buffer of 64 bytes has room for one of the records below: 30 bytes of data take
    // 39, and a second record would need 78.
    std::unique_ptr<Connection> r = make(2, 1, 1, SEND_BUFFER, 64);
    r->remote_session_id = 61;
    r->established = 1;
    Delivery d;
    d.connection = r.get();
    std::string reported;
    StreamReport report = {[](void *ctx, PeerId, const u8 *bytes, u32 size) {
                               static_cast<std::string *>(ctx)->append(reinterpret_cast<const char *>(bytes),
                                                                       size);
                           },
                           &reported};
    // Packet 0 never arrives, so both parts have to be held.
    for (u32 id : {1u, 2u}) {
        const std::vector<u8> g = datagram(62, {id, 0, std::string(30, char('a' + id)), ""});
        r->receive_datagram(d.handler(), g.data(), u32(g.size()), &report);
    }
    EXPECT_TRUE(r->broken);
    EXPECT_TRUE(logged(log, "Reliable receive buffer overflow (39 + 30) from 1"));
    EXPECT_TRUE(logged(log, "Used part:\n"));
    // The report receives the data already held, without its record header, and not the part that
    // found no room.
    EXPECT_EQ(reported, std::string(30, 'b'));
}

} // namespace
