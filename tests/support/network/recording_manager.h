#pragma once

#include "application/network/connection_format.h"
#include "application/network/connection_manager.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarrowen::test {

// A connection manager without connections: it records reliable sends, delivers the streams a
// test queues, and breaks peers on request. Enough to drive a session or the network object's
// stream walks message by message.
class RecordingManager : public ConnectionManager {
public:
    struct Sent {
        PeerId peer;
        std::string bytes;
    };
    struct Incoming {
        PeerId peer;
        std::string bytes;
        u32 packet_id;
    };

    void deliver(PeerId peer, const std::string &bytes, u32 packet_id = 0) {
        inbox.push_back({peer, bytes, packet_id});
    }
    // The messages sent to `peer` whose first byte is `type`.
    std::vector<std::string> sent_to(PeerId peer, u8 type) const {
        std::vector<std::string> out;
        for (const Sent &s : sent)
            if (s.peer == peer && !s.bytes.empty() && u8(s.bytes[0]) == type) out.push_back(s.bytes);
        return out;
    }

    u32 send_reliable(PeerId peer, const void *bytes, u32 size) override {
        sent.push_back({peer, std::string(static_cast<const char *>(bytes), size)});
        return u32(sent.size());
    }
    u32 packet_status(PeerId, u32 packet_id) override {
        const auto at = packet_states.find(packet_id);
        return at == packet_states.end() ? PACKET_NOT_SENT : at->second;
    }
    u32 message_status(PeerId, u32) override { return message_state; }
    void update(float) override { ++updates; }
    void receive(const StreamHandler &handler, const StreamReport *) override {
        std::vector<Incoming> now;
        now.swap(inbox);
        for (const Incoming &i : now)
            handler.function(handler.context, i.peer, i.packet_id,
                             reinterpret_cast<const u8 *>(i.bytes.data()), u32(i.bytes.size()), 0.0f);
    }
    void transmit(const StreamReport *) override { ++transmits; }
    void flush() override { ++flushes; }
    void handle_section(PeerId, u32 type, BitReader &reader, const StreamReport *) override {
        connection_format::skip_section(type, reader, false);
    }
    void skip_section(u32 type, BitReader &reader, bool keep_payload) override {
        connection_format::skip_section(type, reader, keep_payload);
    }
    u32 endpoint_id(PeerId peer) override { return endpoints.count(peer) ? 1 : 0; }
    EndpointPeer peer_of_endpoint(u32) override { return {false, 0}; }
    void ensure_endpoint(PeerId peer) override { endpoints.insert(peer); }
    void peers(Array<PeerId> &out) override {
        for (PeerId p : endpoints)
            out.push_back(p);
    }
    void create_endpoint(PeerId peer) override { endpoints.insert(peer); }
    void destroy_endpoint(PeerId peer) override { endpoints.erase(peer); }
    bool is_used(PeerId peer) override { return endpoints.count(peer) != 0; }
    bool is_broken(PeerId peer) override { return broken.count(peer) != 0; }
    void set_broken(PeerId peer) override { broken.insert(peer); }
    void set_packet_data_provider(PacketDataProvider *p) override { provider = p; }
    void collect_garbage(const Array<PeerId> &) override {}
    float ping(PeerId) override { return 0; }
    float time_since_receive(PeerId) override { return 0; }
    float send_buffer_fill(PeerId) override { return fill; }
    u32 reliable_send_buffer_left(PeerId) override { return 1u << 20; }
    PacketAuthenticator *authenticator(PeerId) override { return nullptr; }
    void enable_qos(float, float, float) override {}
    void limit_mtu(u32) override {}
    ConnectionSettings *settings() override { return &connection_settings; }
    void set_settings(const ConnectionSettings &s) override { connection_settings = s; }

    std::vector<Sent> sent;
    std::vector<Incoming> inbox;
    std::set<PeerId> broken, endpoints;
    PacketDataProvider *provider = nullptr;
    ConnectionSettings connection_settings;
    u32 updates = 0, transmits = 0, flushes = 0;
    // What the status questions answer: per packet id, for every reliable message, for every peer.
    std::map<u32, u32> packet_states;
    u32 message_state = MESSAGE_QUEUED;
    float fill = 0;
};

} // namespace tarrowen::test
