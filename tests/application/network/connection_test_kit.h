#pragma once

#include "application/network/bit_stream.h"
#include "application/network/connection.h"
#include "application/network/connection_format.h"
#include "application/network/game_session_config.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log_capture.h"
#include "support/network/sim_network.h"
#include "support/network/test_clock.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {

// Test streams are records [kind][u16 length][bytes]; kinds 250 and above are connection sections.
enum : u8 { RELIABLE_KIND = 0x01, UNRELIABLE_KIND = 0x10 };

inline std::string test_message(u8 kind, const std::string &body) {
    std::string s(1, char(kind));
    s += char(body.size() >> 8);
    s += char(body.size() & 0xFF);
    return s + body;
}

// What one connection delivered, decoded the way a session's stream reader would.
struct Delivery {
    Connection *connection = nullptr;
    std::vector<std::string> reliable, unreliable;
    std::vector<u32> sections;   // section types met, in order
    std::vector<u32> stream_ids; // packet id of every stream handed over
    std::vector<float> delays;   // transit delay of every stream
    u32 streams = 0;
    bool walk_sections = true;

    StreamHandler handler() { return {&Delivery::on_stream, this}; }

    static void on_stream(void *context, PeerId, u32 packet_id, const u8 *bytes, u32 size, float delay) {
        Delivery &d = *static_cast<Delivery *>(context);
        ++d.streams;
        d.stream_ids.push_back(packet_id);
        d.delays.push_back(delay);
        BitReader r(bytes, size);
        while (r.remaining() && !r.failed()) {
            const u32 kind = r.read_bits(8);
            if (kind >= 250) {
                d.sections.push_back(kind);
                if (d.walk_sections)
                    d.connection->handle_section(kind, r, nullptr);
                else
                    connection_format::skip_section(kind, r, false);
                continue;
            }
            const u32 n = r.read_u16();
            if (r.failed() || n > r.remaining()) break;
            std::string body(reinterpret_cast<const char *>(r.current), n);
            r.skip_bytes(n);
            (kind == RELIABLE_KIND ? d.reliable : d.unreliable).push_back(body);
        }
    }
};

// Hands out unreliable test messages as session data.
struct FakeProvider : PacketDataProvider {
    std::vector<std::string> queued;
    u32 writes = 0, drops = 0;

    PacketUpdateList *build_update_list(Allocator &, PeerId) override { return nullptr; }
    bool has_data(PacketUpdateList *, PeerId) override { return !queued.empty(); }
    u32 write_packet_data(PeerId, PacketUpdateList *, u32, u8 *out, u32 capacity) override {
        ++writes;
        u32 n = 0;
        while (!queued.empty()) {
            const std::string m = test_message(UNRELIABLE_KIND, queued.front());
            if (n + m.size() > capacity) break;
            memcpy(out + n, m.data(), m.size());
            n += u32(m.size());
            queued.erase(queued.begin());
        }
        return n;
    }
    void drop_unreliable(PeerId) override { ++drops; }
};

// The texts logged on the connection channel, at any level, without stamp and label.
inline std::vector<std::string> connection_lines(const LogCapture &log) {
    std::vector<std::string> out;
    const std::string tag = "[Connection] ";
    for (const std::string &w : log.writes) {
        const size_t at = w.find(tag);
        if (at == std::string::npos || at > 24) continue;
        out.push_back(w.substr(at + tag.size(), w.size() - at - tag.size() - 1));
    }
    return out;
}

inline bool logged(const LogCapture &log, const std::string &line) {
    const std::vector<std::string> lines = connection_lines(log);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A datagram as it crossed the wire.
struct Datagram {
    PeerId from;
    std::vector<u8> bytes;
};

// Two connections, peers 1 and 2, over an in-memory network; every datagram that crosses is kept.
class ConnectionPair : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    enum : u32 { SEND_BUFFER = 16384, RECEIVE_BUFFER = 16384 };

    void SetUp() override {
        settings.max_transmit_rate = 0;
        a = make(1, 2, 0);
        b = make(2, 1, 1);
        da.connection = a.get();
        db.connection = b.get();
    }

    std::unique_ptr<Connection> make(PeerId self, PeerId other, u64 seed, u32 send = SEND_BUFFER,
                                     u32 receive = RECEIVE_BUFFER,
                                     const NetworkMessageDef *messages = nullptr, u32 message_count = 0,
                                     u32 bits = 0) {
        net.transport(self);
        return std::make_unique<Connection>(allocator, other, net.transport(self), settings, send, receive,
                                            messages, message_count, bits, seed);
    }

    SimNetwork::Endpoint &ta() { return net.transport(1); }
    SimNetwork::Endpoint &tb() { return net.transport(2); }

    void transmit(Connection &c) {
        u8 *s[3] = {scratch[0], scratch[1], scratch[2]};
        c.transmit(s, temporary, nullptr);
    }
    // Takes what waits in a transport's inbox, without delivering it.
    std::vector<Datagram> take(SimNetwork::Endpoint &t) {
        std::vector<Datagram> out;
        const u8 *bytes;
        u32 size;
        PeerId from;
        while (t.receive(bytes, size, from))
            out.push_back({from, std::vector<u8>(bytes, bytes + size)});
        return out;
    }
    void deliver(Connection &to, Delivery &d, const std::vector<Datagram> &datagrams) {
        for (const Datagram &g : datagrams)
            to.receive_datagram(d.handler(), g.bytes.data(), u32(g.bytes.size()), nullptr);
    }
    void deliver(Connection &to, Delivery &d, const std::vector<u8> &datagram) {
        to.receive_datagram(d.handler(), datagram.data(), u32(datagram.size()), nullptr);
    }
    // One frame for both sides: update, transmit, deliver everything at once.
    void frame(float dt = 0.05f) {
        clock.advance_ms(u64(dt * 1000));
        a->update(dt);
        b->update(dt);
        transmit(*a);
        transmit(*b);
        deliver(*b, db, take(tb()));
        deliver(*a, da, take(ta()));
    }
    void handshake() {
        // Session datagrams first; the first ping then establishes both sides.
        for (int i = 0; i < 40 && !(a->established && b->established); ++i)
            frame();
        ASSERT_TRUE(a->established && b->established);
    }

    LogCapture quiet; // tests that read the log install their own capture over it
    TestClock clock;
    TestAllocator allocator{"connection"};
    TestAllocator temporary;
    ConnectionSettings settings;
    SimNetwork net;
    std::unique_ptr<Connection> a, b;
    Delivery da, db;
    u8 scratch[3][Connection::TAKE_BUFFER_SIZE];
};

} // namespace tarrowen::test
