/*
 * Declares the concrete manager: a flat list of connection pointers, together with the transport,
 * buffer sizes, message table and settings that belong to it. `find` scans the list and
 * `find_or_create` falls back to `create_endpoint_for` when the scan comes up empty. The job
 * manager and the transmit kernel are kept as members, so they last from one transmit to the next.
 */
#pragma once

#include "application/network/connection_manager.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/thread/job_kernel.h"

namespace tarrowen {

struct BandwidthTable;

// The connection manager: endpoints in creation order, searched linearly by peer.
class ConnectionManagerImpl final : public ConnectionManager {
public:
    ConnectionManagerImpl(Allocator &parent, Transport &transport, JobManager *jobs,
                          u32 reliable_send_buffer_size, u32 reliable_receive_buffer_size,
                          u8 explicit_connections, const NetworkMessageDef *messages, u32 message_count,
                          u32 message_id_bits);
    ~ConnectionManagerImpl() override;

    u32 send_reliable(PeerId peer, const void *bytes, u32 size) override;
    u32 packet_status(PeerId peer, u32 packet_id) override;
    u32 message_status(PeerId peer, u32 message_id) override;
    void update(float dt) override;
    void receive(const StreamHandler &handler, const StreamReport *report) override;
    void transmit(const StreamReport *report) override;
    void flush() override;
    void handle_section(PeerId peer, u32 type, BitReader &reader, const StreamReport *report) override;
    void skip_section(u32 type, BitReader &reader, bool keep_payload) override;
    u32 endpoint_id(PeerId peer) override;
    EndpointPeer peer_of_endpoint(u32 endpoint_id) override;
    void ensure_endpoint(PeerId peer) override;
    void peers(Array<PeerId> &out) override;
    void create_endpoint(PeerId peer) override;
    void destroy_endpoint(PeerId peer) override;
    bool is_used(PeerId peer) override;
    bool is_broken(PeerId peer) override;
    void set_broken(PeerId peer) override;
    void set_packet_data_provider(PacketDataProvider *provider) override;
    void collect_garbage(const Array<PeerId> &used) override;
    float ping(PeerId peer) override;
    float time_since_receive(PeerId peer) override;
    float send_buffer_fill(PeerId peer) override;
    u32 reliable_send_buffer_left(PeerId peer) override;
    PacketAuthenticator *authenticator(PeerId peer) override;
    void enable_qos(float minimum, float initial, float total) override;
    void limit_mtu(u32 cap) override;
    // Hands out the member itself, so a write through the pointer changes the manager's settings
    // at once; the pointer is good only while the manager lives.
    ConnectionSettings *settings() override { return &connection_settings; }
    void set_settings(const ConnectionSettings &s) override { connection_settings = s; }

    // `send_reliable` for every message its inline path does not queue.
    [[gnu::noinline]] u32 send_reliable_general(PeerId peer, const void *bytes, u32 size);
    // The first match wins, so the list must hold at most one connection per peer: a second one
    // would never be reached. Broken connections are returned too, since the flag is not tested
    // here.
    Connection *find(PeerId peer) {
        for (Connection *c : endpoints)
            if (c->peer == peer) return c;
        return nullptr;
    }
    // Null when the transport cannot reach the peer.
    Connection *find_or_create(PeerId peer, const char *reason) {
        // An existing endpoint is returned as it is, broken or not. `reason` is used only when a
        // new one has to be made.
        Connection *c = find(peer);
        return c ? c : create_endpoint_for(peer, reason);
    }
    Connection *create_endpoint_for(PeerId peer, const char *reason);
    void destroy_endpoint_for(Connection *connection, const char *reason);
    u32 payload_limit() const;

    // Members are built in declaration order and destroyed in reverse, so the allocator exists
    // before `endpoints` and outlives it. Keep it ahead of the array.
    ChildAllocator allocator;
    JobManager *jobs;
    Transport *transport;
    // Raw pointers: taking an entry out of the array does not free the connection it points to.
    Array<Connection *> endpoints;
    ConnectionSettings connection_settings;
    BandwidthTable *bandwidth_table;
    u32 reliable_send_buffer_size;
    u32 reliable_receive_buffer_size;
    PacketDataProvider *provider;
    JobKernel transmit_kernel;
    u8 explicit_connections;
    const NetworkMessageDef *messages;
    u32 message_count;
    u32 message_id_bits;
    u32 mtu_cap;
    // For tests: nonzero, the seed of the next new connection's own session id (then counted up)
    // instead of a fresh random one, so that a run repeats.
    u64 fixed_seed = 0;
};

} // namespace tarrowen
