#include "connection_test_kit.h"

using namespace tarrowen;
using namespace tarrowen::test;
using namespace tarrowen::connection_format;

namespace {

std::string hex(const std::vector<u8> &bytes) {
    std::string s;
    char b[4];
    for (u8 v : bytes) {
        snprintf(b, sizeof b, "%02X ", v);
        s += b;
    }
    return s;
}

TEST(ConnectionFormat, HeaderIsSevenBytesLowBitsFirst) {
    u8 out[7];
    write_header(out, {0, 5, 3, 10, 0x1234});
    EXPECT_EQ(hex(std::vector<u8>(out, out + 7)), "0A 80 01 40 01 34 12 ");

    BitReader r(out, 7);
    const Header h = read_header(r);
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(h.magic, 0u);
    EXPECT_EQ(h.packet_id, 5u);
    EXPECT_EQ(h.ack, 3u);
    EXPECT_EQ(h.reliable_size, 10u);
    EXPECT_EQ(h.time_stamp, 0x1234u);
    EXPECT_EQ(r.remaining(), 0u);

    BitReader short_reader(out, 6);
    read_header(short_reader);
    EXPECT_TRUE(short_reader.failed()) << "six bytes hold no header";
}

TEST(ConnectionFormat, VarintGroups) {
    struct Case {
        u32 value;
        u32 bits;
        std::vector<u8> bytes; // as padded with 1-bits
    } cases[] = {
        {0, 8, {0x00}},          // one group (0, 0)
        {300, 16, {0x59, 0x04}}, // (1, 44) then (0, 2)
        {0xFFFFFFFF, 37, {}},    // five groups, the fifth of 4 bits
        {0x0FFFFFFF, 32, {}},    // four groups suffice for 28 bits
        {1u << 28, 37, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        u8 buffer[8];
        BitWriter w(buffer, sizeof buffer);
        write_varint(w, c.value);
        EXPECT_EQ(w.size() * 8 + w.bit_count, c.bits);
        w.flush();
        if (!c.bytes.empty()) {
            EXPECT_EQ(hex(std::vector<u8>(buffer, buffer + w.size())), hex(c.bytes));
        }
        BitReader r(buffer, w.size());
        EXPECT_EQ(read_varint(r), c.value);
        EXPECT_FALSE(r.failed());
    }
}

TEST(ConnectionFormat, VarintReaderStopsAfterFiveGroups) {
    const u8 all_ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    BitReader r(all_ones, sizeof all_ones);
    EXPECT_EQ(read_varint(r), 0xFFFFFFFFu);
    EXPECT_EQ(r.remaining(), 3u); // 37 bits read: the fifth byte is the current one
}

TEST(ConnectionFormat, UnwrapNearReference) {
    struct Case {
        u32 wire, reference, bits, expected;
    } cases[] = {
        {3, 16383, 14, 16387},
        {16380, 2, 14, 0xFFFFFFFC},
        {5, 5, 14, 5},
        {0xFFFF, 0x10000, 16, 0xFFFF},
        {1, 0xFFFF, 16, 0x10001},
        // Exactly half a window away stays on its side; one further goes round.
        {8192, 0, 14, 8192},
        {1808, 10000, 14, 1808},
        {1807, 10000, 14, 18191},
        {0x8000, 0x10000, 16, 0x18000},
        {0x8001, 0x10000, 16, 0x8001},
    };
    for (const Case &c : cases)
        EXPECT_EQ(unwrap_id(c.wire, c.reference, c.bits), c.expected) << c.wire << " near " << c.reference;
}

TEST(ConnectionFormat, SessionIdFromSeed) {
    EXPECT_EQ(session_id_from_seed(0), 61);
    EXPECT_EQ(session_id_from_seed(1), 62);
    EXPECT_EQ(session_id_from_seed(0x123456789ABCDEF0ull), 231);
    for (u64 s = 0; s < 5000; ++s) {
        const u8 id = session_id_from_seed(s * 0x9E3779B97F4A7C15ull);
        ASSERT_GE(id, 2);
    }
}

TEST(ConnectionFormat, SkipSectionPerType) {
    // pong: varints 300 and 0, padding, then two ids
    u8 pong[16];
    BitWriter w(pong, sizeof pong);
    write_varint(w, 300);
    write_varint(w, 0);
    w.flush();
    w.write_u16(7);
    w.write_u16(8);
    const u32 pong_size = w.size();

    struct Case {
        u32 type;
        std::vector<u8> bytes;
        bool keep;
        u32 consumed; // bytes, when not failed
        bool fails;
    } cases[] = {
        {CONNECTION_SECTION_INVALID, {1, 2, 3}, false, 0, false},
        {CONNECTION_SECTION_PING, {0, 1, 9}, false, 2, false},
        {CONNECTION_SECTION_PING, {0}, false, 0, true},
        {CONNECTION_SECTION_NACK, {0, 1}, false, 2, false},
        {CONNECTION_SECTION_RESEND, {0, 1, 0, 2, 5}, false, 4, false},
        {CONNECTION_SECTION_RESEND, {0, 1, 0}, false, 0, true},
        {CONNECTION_SECTION_PONG, std::vector<u8>(pong, pong + pong_size), false, pong_size, false},
        {CONNECTION_SECTION_PONG, std::vector<u8>(pong, pong + pong_size - 1), false, 0, true},
        {CONNECTION_SECTION_RESEND_BUFFER, {0, 4, 0, 2, 0xAA, 0xBB, 0xCC}, false, 6, false},
        {CONNECTION_SECTION_RESEND_BUFFER, {0, 4, 0, 2, 0xAA, 0xBB, 0xCC}, true, 4, false},
        {CONNECTION_SECTION_RESEND_BUFFER, {0, 4, 0, 3, 0xAA}, false, 0, true},
        {CONNECTION_SECTION_RESEND_BUFFER, {0, 4, 0}, true, 0, true},
        {7, {1, 2}, false, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " keep " << c.keep << " of " << c.bytes.size());
        BitReader r(c.bytes.data(), u32(c.bytes.size()));
        skip_section(c.type, r, c.keep);
        EXPECT_EQ(r.failed(), c.fails);
        if (!c.fails) {
            EXPECT_EQ(c.bytes.size() - r.remaining(), c.consumed);
        }
    }
}

// The header of a data datagram, and where its parts are.
struct Parsed {
    Header header;
    std::vector<u8> reliable, payload;
};
Parsed parse(const Datagram &g) {
    BitReader r(g.bytes.data() + 1, u32(g.bytes.size() - 1));
    Parsed p{read_header(r), {}, {}};
    EXPECT_FALSE(r.failed());
    EXPECT_LE(DATAGRAM_HEADER_SIZE + p.header.reliable_size, g.bytes.size());
    auto at = g.bytes.begin() + DATAGRAM_HEADER_SIZE;
    p.reliable.assign(at, at + p.header.reliable_size);
    p.payload.assign(at + p.header.reliable_size, g.bytes.end());
    return p;
}

class ConnectionSending : public ConnectionPair {};

TEST_F(ConnectionSending, HandshakeSendsRequestsUntilThePeerAnswers) {
    LogCapture log;
    settings.resend_time = 0.25f;
    EXPECT_EQ(a->own_session_id, 61);
    EXPECT_EQ(b->own_session_id, 62);
    a->queue_reliable("x", 1); // queued data does not leave before the peer's id is known
    for (int i = 0; i < 10; ++i) {
        a->update(0.1f);
        transmit(*a);
    }
    const std::vector<Datagram> sent = take(tb());
    ASSERT_EQ(sent.size(), 4u); // at 0.1, 0.4, 0.7 and 1.0 s
    for (const Datagram &g : sent)
        EXPECT_EQ(g.bytes, (std::vector<u8>{0, 61}));

    deliver(*b, db, {sent[0]});
    EXPECT_EQ(b->remote_session_id, 61);
    const std::vector<Datagram> reply = take(ta());
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].bytes, (std::vector<u8>{1, 62}));
    deliver(*a, da, reply);
    EXPECT_EQ(a->remote_session_id, 62);
    EXPECT_TRUE(take(tb()).empty()); // a reply is not answered

    // A known id is kept; a request is still answered until data arrives.
    deliver(*a, da, std::vector<u8>{0, 99});
    EXPECT_EQ(a->remote_session_id, 62);
    EXPECT_EQ(take(tb()).size(), 1u);

    a->update(0.1f);
    transmit(*a);
    deliver(*b, db, take(tb()));
    EXPECT_TRUE(b->established);
    deliver(*b, db, std::vector<u8>{0, 61});
    EXPECT_TRUE(take(ta()).empty());

    const std::vector<std::string> lines = connection_lines(log);
    const std::vector<std::string> expected = {"New session id 61 to 1.", "New session id 62 to 2.",
                                               "Established a connection <61.62> to 1",
                                               "Ignoring session request from 1 while in session."};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(db.reliable, std::vector<std::string>{}); // "x" was no test message: nothing decoded
}

TEST_F(ConnectionSending, DataBeforeTheSessionIsKnownIsAnsweredWithARequest) {
    LogCapture log;
    handshake();
    std::unique_ptr<Connection> fresh = make(3, 1, 5);
    Delivery d;
    d.connection = fresh.get();
    // A datagram addressed to the fresh connection's id, from a peer it has not heard of.
    std::vector<u8> g(DATAGRAM_HEADER_SIZE, 0);
    g[0] = fresh->own_session_id;
    deliver(*fresh, d, g);
    EXPECT_EQ(d.streams, 0u);
    const std::vector<Datagram> answer = take(ta());
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].bytes, (std::vector<u8>{0, fresh->own_session_id}));
    EXPECT_TRUE(logged(log, "Dropping packet from 1 since remote session is unknown yet"));
}

TEST_F(ConnectionSending, ReliableMessagesLeaveWholeInOrderAndReportTheirStatus) {
    handshake();
    std::vector<u32> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(
            a->queue_reliable(test_message(RELIABLE_KIND, std::string(400, char('a' + i))).data(), 403));
    EXPECT_EQ(ids, (std::vector<u32>{0, 1, 2}));
    for (u32 m : ids)
        EXPECT_EQ(a->message_status(m), MESSAGE_QUEUED);

    a->update(0.05f);
    transmit(*a);
    const std::vector<Datagram> sent = take(tb());
    ASSERT_EQ(sent.size(), 2u); // two fit into one datagram's reliable budget, the third follows
    for (const Datagram &g : sent) {
        const Parsed p = parse(g);
        EXPECT_EQ(g.bytes[0], b->own_session_id);
        EXPECT_LE(g.bytes.size(), a->payload_limit);
        EXPECT_EQ(p.reliable.size() % 403, 0u);
    }
    EXPECT_EQ(parse(sent[0]).header.reliable_size, 806u);
    for (u32 m : ids)
        EXPECT_EQ(a->message_status(m), MESSAGE_SENT);
    EXPECT_EQ(a->packet_status(a->packets_sent - 1), PACKET_SENT);

    deliver(*b, db, sent);
    EXPECT_EQ(db.reliable, (std::vector<std::string>{std::string(400, 'a'), std::string(400, 'b'),
                                                     std::string(400, 'c')}));
    frame();
    for (u32 m : ids)
        EXPECT_EQ(a->message_status(m), MESSAGE_DELIVERED);
    EXPECT_EQ(a->packet_status(a->packets_sent - 1), PACKET_ACKNOWLEDGED);
    EXPECT_EQ(a->packet_status(a->packets_sent), PACKET_NOT_SENT);
}

TEST_F(ConnectionSending, MessagesFarBehindAreOutOfWindow) {
    handshake();
    const std::string m = test_message(RELIABLE_KIND, "m");
    for (int batch = 0; batch < 5; ++batch) {
        for (int i = 0; i < 1000; ++i)
            a->queue_reliable(m.data(), u32(m.size()));
        for (int f = 0; f < 8; ++f)
            frame();
    }
    EXPECT_EQ(db.reliable.size(), 5000u);
    EXPECT_EQ(a->last_message_sent, 4999u);
    EXPECT_EQ(a->message_status(4999 - 4096), MESSAGE_OUT_OF_WINDOW);
    EXPECT_EQ(a->message_status(4999 - 4095), MESSAGE_DELIVERED);
}

// A delivered message keeps its status while a whole window of newer ones waits behind it, the
// newest sharing its status slot.
TEST_F(ConnectionSending, QueuedMessagesLeaveDeliveredOnesTheirStatus) {
    a = make(1, 2, 0, 1 << 16); // room for a window of messages
    da.connection = a.get();
    handshake();
    const std::string m = test_message(RELIABLE_KIND, "m");
    const u32 first = a->queue_reliable(m.data(), u32(m.size()));
    for (int f = 0; f < 8; ++f)
        frame();
    ASSERT_EQ(a->message_status(first), MESSAGE_DELIVERED);
    u32 last = first;
    for (u32 i = 0; i < Connection::WINDOW; ++i)
        last = a->queue_reliable(m.data(), u32(m.size()));
    ASSERT_EQ(last, first + Connection::WINDOW);
    ASSERT_FALSE(a->broken);
    EXPECT_EQ(a->message_status(first), MESSAGE_DELIVERED);
    EXPECT_EQ(a->message_status(first + 1), MESSAGE_QUEUED);
    EXPECT_EQ(a->message_status(last), MESSAGE_QUEUED);
}

TEST_F(ConnectionSending, NothingIsSentWithoutCauseOrWithinTheTransmitRate) {
    handshake();
    frame(); // answers whatever the handshake left due
    frame();
    const u32 before = a->datagrams_sent;
    a->update(0.05f);
    transmit(*a);
    EXPECT_EQ(a->datagrams_sent, before); // an empty datagram with nothing to acknowledge stays home

    settings.max_transmit_rate = 0.1f;
    a->update(0.2f);
    a->queue_reliable(test_message(RELIABLE_KIND, "r").data(), 4);
    transmit(*a);
    EXPECT_EQ(a->datagrams_sent, before + 1);
    a->queue_reliable(test_message(RELIABLE_KIND, "s").data(), 4);
    a->update(0.05f);
    transmit(*a);
    EXPECT_EQ(a->datagrams_sent, before + 1);
    a->update(0.06f);
    transmit(*a);
    EXPECT_EQ(a->datagrams_sent, before + 2);
}

TEST_F(ConnectionSending, PingsFollowTheSendAndResendTimes) {
    handshake();
    frame();
    // From here on nothing reaches a: no pong comes back.
    auto pings_sent = [&] {
        u32 n = 0;
        for (const Datagram &g : take(tb()))
            if (g.bytes.size() > DATAGRAM_HEADER_SIZE &&
                g.bytes[DATAGRAM_HEADER_SIZE] == CONNECTION_SECTION_PING)
                ++n;
        return n;
    };
    a->time_since_pong = 0;
    a->time_since_ping = 0;
    a->unanswered_pings = 0;
    u32 total = 0;
    std::vector<u32> at;
    for (int i = 1; i <= 24; ++i) { // 3 s in steps of 1/8
        a->update(0.125f);
        transmit(*a);
        if (pings_sent()) at.push_back(u32(i));
    }
    total = u32(at.size());
    // Due once more than 1 s passed without pong, then each time more than 0.5 s passed since.
    EXPECT_EQ(at, (std::vector<u32>{9, 14, 19, 24}));
    EXPECT_EQ(total, 4u);
    EXPECT_EQ(a->unanswered_pings, 4);
}

TEST_F(ConnectionSending, PongTimeoutIsAtLeastTwentySecondsBeforeTheSession) {
    LogCapture log;
    settings.pong_timeout = 5;
    for (int i = 0; i < 199; ++i) {
        a->update(0.1f);
        transmit(*a);
    }
    EXPECT_FALSE(a->broken); // 19.9 s
    for (int i = 0; i < 2; ++i) {
        a->update(0.1f);
        transmit(*a);
    }
    EXPECT_TRUE(a->broken);
    EXPECT_TRUE(logged(log, "Pong timeout for 2"));

    std::unique_ptr<Connection> c = make(1, 2, 9);
    c->remote_session_id = 62;
    for (int i = 0; i < 49; ++i) {
        c->update(0.1f);
        transmit(*c);
    }
    EXPECT_FALSE(c->broken);
    c->update(0.2f);
    transmit(*c);
    EXPECT_TRUE(c->broken);
}

TEST_F(ConnectionSending, QueueOverflowReportsWhatWasQueuedAndBreaks) {
    LogCapture log;
    NetworkMessageDef defs[2] = {};
    strcpy(defs[0].name, "first");
    strcpy(defs[1].name, "second");
    std::unique_ptr<Connection> c = make(1, 2, 0, 64, 64, defs, 2, 1);
    const u8 records[5][4] = {{0, 0, 1, 1}, {0, 1, 2, 2}, {0, 0, 3, 3}, {7, 9, 9, 9}, {0, 1, 4, 4}};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(c->queue_reliable(records[i], 4), i);
    EXPECT_FALSE(c->broken);
    EXPECT_EQ(c->queue_reliable(records[0], 4), 5u);
    EXPECT_TRUE(c->broken);
    EXPECT_EQ(c->next_message_id, 6u);
    EXPECT_TRUE(c->send_buffer.queue_empty());
    const std::vector<std::string> lines = connection_lines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Reliable send queue overflow (60) to 2");
    EXPECT_EQ(lines[1],
              "MESSAGES:\n\tfirst, count: 2, total size: 8 bytes\n\tsecond, count: 2, total size: 8 "
              "bytes\nOTHER:\n\t7, count: 1, total size: 4 bytes\n");
}

TEST_F(ConnectionSending, MessagesNoDatagramCanCarryAreRefusedOrBreakTheConnection) {
    LogCapture log;
    handshake();
    const u32 limit = a->payload_limit - Connection::RELIABLE_MARGIN;
    ASSERT_EQ(limit, 1082u); // 1200 MTU - 60 - 58
    std::string big = test_message(RELIABLE_KIND, std::string(limit - 3, 'b'));
    const u32 next = a->next_message_id;
    EXPECT_EQ(a->queue_reliable(big.data(), limit + 1), 0u);
    EXPECT_TRUE(a->send_buffer.queue_empty());
    EXPECT_EQ(a->next_message_id, next);
    EXPECT_TRUE(logged(log, "Reliable message of 1083 bytes refused: above the limit of 1082 bytes to 2"));
    EXPECT_FALSE(a->broken);

    EXPECT_EQ(a->queue_reliable(big.data(), limit), next);
    frame();
    EXPECT_EQ(db.reliable.size(), 1u);

    // Queued under a larger limit, it could never leave: the connection breaks instead of stalling.
    a->queue_reliable(big.data(), limit);
    a->payload_limit = 600;
    frame();
    EXPECT_TRUE(a->broken);
    EXPECT_TRUE(logged(log, "Reliable message " + std::to_string(next + 1) +
                                " of 1082 bytes is above the limit of 542 bytes to 2"));
}

TEST_F(ConnectionSending, UnacknowledgedPacketsAreResentAfterTheResendTime) {
    handshake();
    frame();
    FakeProvider provider;
    a->provider = &provider;
    const u32 first = a->next_packet_id;
    // Three lost datagrams: reliable, session data only, reliable.
    a->queue_reliable(test_message(RELIABLE_KIND, "one").data(), 6);
    a->update(0.05f);
    transmit(*a);
    provider.queued = {"u"};
    a->update(0.05f);
    transmit(*a);
    a->queue_reliable(test_message(RELIABLE_KIND, "two").data(), 6);
    a->update(0.05f);
    transmit(*a);
    EXPECT_EQ(take(tb()).size(), 3u);
    EXPECT_EQ(a->packet_status(first + 1), PACKET_SENT);

    a->update(0.2f); // 0.3 s without progress
    transmit(*a);
    const std::vector<Datagram> resent = take(tb());
    ASSERT_EQ(resent.size(), 1u);
    const Parsed p = parse(resent[0]);
    EXPECT_EQ(p.header.reliable_size, 0u);
    const std::string one = test_message(RELIABLE_KIND, "one"), two = test_message(RELIABLE_KIND, "two");
    // An earlier datagram that needed no acknowledgement may still be open: it is covered too.
    std::vector<u8> expected;
    if (a->oldest_unacked != first)
        expected = {CONNECTION_SECTION_RESEND, 0, u8(a->oldest_unacked), 0, u8(first)};
    for (u8 v : {u8(CONNECTION_SECTION_RESEND_BUFFER), u8(0), u8(first), u8(0), u8(6)})
        expected.push_back(v);
    expected.insert(expected.end(), one.begin(), one.end());
    for (u8 v : {u8(CONNECTION_SECTION_RESEND), u8(0), u8(first + 1), u8(0), u8(first + 2),
                 u8(CONNECTION_SECTION_RESEND_BUFFER), u8(0), u8(first + 2), u8(0), u8(6)})
        expected.push_back(v);
    expected.insert(expected.end(), two.begin(), two.end());
    EXPECT_EQ(hex(p.payload), hex(expected));
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(a->packet_status(first + i), PACKET_LOST);

    // The resend reaches b, which delivers both messages once, in order, with the next datagram.
    deliver(*b, db, resent);
    a->queue_reliable(test_message(RELIABLE_KIND, "three").data(), 8);
    frame();
    EXPECT_EQ(db.reliable, (std::vector<std::string>{"one", "two", "three"}));
    a->provider = nullptr;
}

TEST_F(ConnectionSending, NackStagesAResendOrBreaksForPacketsNotSent) {
    LogCapture log;
    handshake();
    frame();
    const u32 p = a->next_packet_id;
    a->queue_reliable(test_message(RELIABLE_KIND, "lost").data(), 7);
    a->update(0.05f);
    transmit(*a);
    take(tb());
    a->on_nack(p);
    EXPECT_EQ(a->packet_status(p), PACKET_LOST);
    ASSERT_EQ(a->staged_size, 5u + 7u);
    a->ack_needed = 1;
    a->update(0.01f);
    transmit(*a);
    const std::vector<Datagram> sent = take(tb());
    ASSERT_EQ(sent.size(), 1u);
    const Parsed parsed = parse(sent[0]);
    ASSERT_EQ(parsed.payload.size(), 12u);
    EXPECT_EQ(parsed.payload[0], CONNECTION_SECTION_RESEND_BUFFER);
    EXPECT_EQ(a->staged_size, 0u);
    deliver(*b, db, sent);
    EXPECT_TRUE(db.reliable.empty()); // held until the next datagram
    a->queue_reliable(test_message(RELIABLE_KIND, "next").data(), 7);
    frame();
    EXPECT_EQ(db.reliable, (std::vector<std::string>{"lost", "next"}));

    a->on_nack(a->packets_sent);
    EXPECT_TRUE(a->broken);
    EXPECT_TRUE(logged(log, "Expression _status_buffer.valid_lost(id) failed"));
}

TEST_F(ConnectionSending, FlushSendsEveryQueuedMessageAndStopsWhenTheSentBufferIsFull) {
    LogCapture log;
    handshake();
    frame();
    for (int i = 0; i < 5; ++i)
        a->queue_reliable(test_message(RELIABLE_KIND, std::string(900, char('0' + i))).data(), 903);
    u8 *s[2] = {scratch[0], scratch[1]};
    a->flush(s);
    EXPECT_TRUE(a->send_buffer.queue_empty());
    deliver(*b, db, take(tb()));
    ASSERT_EQ(db.reliable.size(), 5u);
    EXPECT_EQ(db.reliable[4], std::string(900, '4'));

    std::unique_ptr<Connection> c = make(1, 3, 4, 2048, 2048);
    net.transport(3);
    c->remote_session_id = 9;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2; ++i)
            c->queue_reliable(std::string(600, 'x').data(), 600);
        c->flush(s); // the first two stay unacknowledged
    }
    EXPECT_TRUE(logged(log, "Reliable send buffer overflow (1824) for 3"));
    EXPECT_EQ(c->packets_sent, 3u);
    EXPECT_FALSE(c->broken);
}

// A peer's last message is acknowledged on the way out, by a datagram of its own when nothing
// else is queued: the peer then knows it arrived and sends it no more.
TEST_F(ConnectionSending, FlushAcknowledgesWhatArrivedAlsoWithNothingQueued) {
    handshake();
    frame();
    b->queue_reliable(test_message(RELIABLE_KIND, "last").data(), 7);
    b->update(0.05f);
    transmit(*b);
    deliver(*a, da, take(ta()));
    ASSERT_EQ(da.reliable, (std::vector<std::string>{"last"}));
    ASSERT_GT(b->unacknowledged_bytes(), 0u);
    u8 *s[2] = {scratch[0], scratch[1]};
    a->flush(s);
    EXPECT_EQ(a->ack_needed, 0);
    deliver(*b, db, take(tb()));
    EXPECT_EQ(b->unacknowledged_bytes(), 0u);
    a->flush(s);
    EXPECT_TRUE(take(tb()).empty()) << "nothing is owed any more";
}

TEST_F(ConnectionSending, TransportRefusalBreaksTheConnection) {
    LogCapture log;
    handshake();
    net.remove(2);
    a->queue_reliable(test_message(RELIABLE_KIND, "gone").data(), 7);
    a->update(0.05f);
    transmit(*a);
    EXPECT_TRUE(a->broken);
    EXPECT_TRUE(logged(log, "Connection to 2 broken in transport layer."));
}

// The rings behind the sent and received packets: a write into an emptied ring lands at the front
// of its storage, positions still growing, so a link answered within each frame keeps to the same
// bytes; a write into a ring that holds bytes wraps around the end as before.
TEST_F(ConnectionSending, AnEmptiedPacketRingStartsOverAtTheFront) {
    ByteRing ring(memory_globals::default_allocator(), 10);
    const u8 first[7] = {1, 2, 3, 4, 5, 6, 7}, second[6] = {11, 12, 13, 14, 15, 16};
    u8 out[10] = {};
    ASSERT_TRUE(ring.write(first, 7));
    ring.read(out, 7);
    const u64 emptied_at = ring.write_position;
    ASSERT_TRUE(ring.write(second, 6));
    EXPECT_EQ(ring.used(), 6u);
    EXPECT_GT(ring.read_position, emptied_at) << "positions only grow";
    EXPECT_EQ(memcmp(ring.storage, second, 6), 0);

    // Not empty: the next bytes take offsets 6 to 9 and wrap to 0 and 1, past the two read.
    ring.read(out, 2);
    const u8 third[6] = {21, 22, 23, 24, 25, 26};
    ASSERT_TRUE(ring.write(third, 6));
    EXPECT_EQ(ring.storage[1], 26);
    ring.read(out, 10);
    const u8 want[10] = {13, 14, 15, 16, 21, 22, 23, 24, 25, 26};
    EXPECT_EQ(memcmp(out, want, 10), 0);
}

// The reliable bytes are written once, when queued: a packet's part and its resend read them where
// they lie, across the storage's end too; a packet the sent side cannot count gives its bytes up,
// the messages queued behind it moving down intact; an emptied buffer starts over at the front.
TEST_F(ConnectionSending, QueuedBytesServeThePacketAndItsResendsWhereTheyLie) {
    ReliableSendBuffer b(memory_globals::default_allocator(), 100); // 200 bytes of storage
    auto bytes = [](u8 first, u32 n) {
        std::vector<u8> v(n);
        for (u32 i = 0; i < n; ++i)
            v[i] = u8(first + i);
        return v;
    };
    auto push = [&](u32 id, u8 first, u32 n) { return b.push(id, bytes(first, n).data(), n); };
    auto taken = [&](u32 n) {
        std::vector<u8> out(n);
        b.copy_taken(0, out.data(), n);
        return out;
    };

    // Counted with a header each, as records: 20 + 8 and 24 + 8 leave 40, too few for 33 + 8.
    ASSERT_TRUE(push(0, 0, 20));
    ASSERT_TRUE(push(1, 20, 24));
    EXPECT_FALSE(push(2, 0, 33));
    EXPECT_EQ(b.queued_bytes, 60u);
    b.take(2, 44);
    EXPECT_EQ(taken(44), bytes(0, 44));
    ASSERT_TRUE(b.record(7, 44));
    EXPECT_EQ(b.sent_bytes, 52u);
    EXPECT_TRUE(b.queue_empty());

    ASSERT_TRUE(push(3, 100, 50));
    b.take(1, 50);
    EXPECT_FALSE(b.record(8, 50)) << "52 + 58 is past what the sent side counts";
    EXPECT_EQ(b.bytes.write_position, b.sent_end) << "the bytes of a packet not recorded are dropped";
    b.pop_sent(); // acknowledged: the buffer is empty
    EXPECT_EQ(b.write_offset, 0u);

    // Packets sent and acknowledged while the next message waits move the bytes on to offset 154.
    const u32 sizes[3] = {60, 30, 64};
    ASSERT_TRUE(push(4, 1, sizes[0]));
    for (u32 i = 0; i < 3; ++i) {
        b.take(1, sizes[i]);
        ASSERT_TRUE(b.record(9 + i, sizes[i]));
        if (i < 2) {
            ASSERT_TRUE(push(5 + i, u8(70 + 30 * i), sizes[i + 1]));
            b.pop_sent();
        }
    }
    EXPECT_EQ(b.write_offset, 154u);
    ASSERT_TRUE(push(7, 170, 21));
    ASSERT_TRUE(push(8, 30, 50));
    EXPECT_EQ(b.write_offset, 25u) << "25 bytes before the end, 25 after the wrap";

    // 72 + 29 is past 100: the 21 bytes go, the 50 behind them move down across the end.
    b.take(1, 21);
    EXPECT_FALSE(b.record(12, 21));
    EXPECT_EQ(b.write_offset, 4u);
    b.pop_sent();
    b.take(1, 50);
    EXPECT_EQ(taken(50), bytes(30, 50));
    ASSERT_TRUE(b.record(13, 50));
    std::vector<u8> resend(50);
    b.copy_out(b.sent_end - 50, resend.data(), 50);
    EXPECT_EQ(resend, bytes(30, 50));
    EXPECT_EQ(b.sent.count(), 1u);
    EXPECT_EQ(b.sent.front().id, 13u);
}

} // namespace
