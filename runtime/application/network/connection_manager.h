#pragma once

#include "application/network/connection.h"

namespace tarrowen {

class JobManager;
struct BitReader;
struct NetworkMessageDef;

// Where an endpoint id leads.
struct EndpointPeer {
    bool found;
    PeerId peer;
};

// One reliable connection per remote peer over one transport. Sessions, lobbies and the script
// bindings use only this interface; the slot order is part of it.
//
// An endpoint is made on demand (a send, a datagram or section from a new peer, or on request) and
// lives until it is destroyed on request or collected as unused. A broken endpoint stays until then,
// skipped by receive, transmit, flush and sections. Everything runs on the main thread; only
// `transmit` fans out to job workers, and returns when they are done.
class ConnectionManager {
public:
    // Allocated from the default allocator; null when that fails. Connections live on a child
    // allocator "connection" of `parent` (the default allocator when null). Without a job manager
    // transmits run on the caller.
    static ConnectionManager *create(Transport &transport, JobManager *jobs, u32 reliable_send_buffer_size,
                                     u32 reliable_receive_buffer_size, u8 explicit_connections,
                                     const NetworkMessageDef *messages, u32 message_count,
                                     u32 message_id_bits, Allocator *parent = nullptr);
    static void destroy(ConnectionManager *manager);

    virtual ~ConnectionManager() {}
    // The message id; 0 when the peer has no usable endpoint or the message was refused.
    virtual u32 send_reliable(PeerId peer, const void *bytes, u32 size) = 0;
    virtual u32 packet_status(PeerId peer, u32 packet_id) = 0;
    virtual u32 message_status(PeerId peer, u32 message_id) = 0;
    virtual void update(float dt) = 0;
    virtual void receive(const StreamHandler &handler, const StreamReport *report) = 0;
    virtual void transmit(const StreamReport *report) = 0;
    virtual void flush() = 0;
    virtual void handle_section(PeerId peer, u32 type, BitReader &reader, const StreamReport *report) = 0;
    virtual void skip_section(u32 type, BitReader &reader, bool keep_payload) = 0;
    virtual u32 endpoint_id(PeerId peer) = 0;
    virtual EndpointPeer peer_of_endpoint(u32 endpoint_id) = 0;
    virtual void ensure_endpoint(PeerId peer) = 0;
    virtual void peers(Array<PeerId> &out) = 0;
    // The caller makes sure the peer has no endpoint yet.
    virtual void create_endpoint(PeerId peer) = 0;
    // The caller makes sure the peer has one.
    virtual void destroy_endpoint(PeerId peer) = 0;
    virtual bool is_used(PeerId peer) = 0;
    virtual bool is_broken(PeerId peer) = 0;
    virtual void set_broken(PeerId peer) = 0;
    virtual void set_packet_data_provider(PacketDataProvider *provider) = 0;
    // `used` lists the peers still in use; the others go down and are destroyed once they have
    // nothing left to send, are broken, or went down too long ago.
    virtual void collect_garbage(const Array<PeerId> &used) = 0;
    virtual float ping(PeerId peer) = 0;
    virtual float time_since_receive(PeerId peer) = 0;
    virtual float send_buffer_fill(PeerId peer) = 0;
    virtual u32 reliable_send_buffer_left(PeerId peer) = 0;
    virtual PacketAuthenticator *authenticator(PeerId peer) = 0;
    // Rates in kbit/s.
    virtual void enable_qos(float minimum, float initial, float total) = 0;
    virtual void limit_mtu(u32 cap) = 0;
    virtual ConnectionSettings *settings() = 0;
    virtual void set_settings(const ConnectionSettings &settings) = 0;
};

} // namespace tarrowen
