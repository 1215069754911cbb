#include "application/network/connection_manager_impl.h"

#include "application/network/bandwidth.h"
#include "application/network/connection_detail.h"
#include "application/network/connection_format.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/log.h"
#include "foundation/utility/random.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

using connection_detail::ull;

namespace {

void log_peer(const char *format, PeerId peer) {
    logging::log(LOG_INFO, connection_detail::CHANNEL, temp_printf(format, ull(peer)));
}

// N scratch buffers of the connection's size, end to end in one block. They are not cleared: every
// byte a datagram sends is written into them first (header, sections, messages), so a clear of
// the whole block on every transmit only cost time.
template <u32 N> void take_buffers(TempAllocator8192 &scratch, u8 *(&buffers)[N]) {
    u8 *block = static_cast<u8 *>(scratch.allocate(N * Connection::TAKE_BUFFER_SIZE, 16).pointer);
    for (u32 i = 0; i < N; ++i)
        buffers[i] = block + i * Connection::TAKE_BUFFER_SIZE;
}

void transmit_job(JobKernel *job) {
    const StreamReport *report = reinterpret_cast<const StreamReport *>(job->user_data);
    Connection **connections = static_cast<Connection **>(job->streams[0].pointer);
    TempAllocator8192 scratch;
    u8 *buffers[3];
    take_buffers(scratch, buffers);
    for (u32 i = 0; i < job->item_count; ++i)
        if (!connections[i]->broken) connections[i]->transmit(buffers, scratch, report);
}

} // namespace

ConnectionManager *ConnectionManager::create(Transport &transport, JobManager *jobs,
                                             u32 reliable_send_buffer_size, u32 reliable_receive_buffer_size,
                                             u8 explicit_connections, const NetworkMessageDef *messages,
                                             u32 message_count, u32 message_id_bits, Allocator *parent) {
    Allocator &a = memory_globals::default_allocator();
    void *p = a.allocate(sizeof(ConnectionManagerImpl), alignof(ConnectionManagerImpl)).pointer;
    if (!p) return nullptr;
    return new (p) ConnectionManagerImpl(parent ? *parent : a, transport, jobs, reliable_send_buffer_size,
                                         reliable_receive_buffer_size, explicit_connections, messages,
                                         message_count, message_id_bits);
}

void ConnectionManager::destroy(ConnectionManager *manager) {
    make_delete(memory_globals::default_allocator(), manager);
}

ConnectionManagerImpl::ConnectionManagerImpl(Allocator &parent, Transport &transport, JobManager *jobs,
                                             u32 reliable_send_buffer_size, u32 reliable_receive_buffer_size,
                                             u8 explicit_connections, const NetworkMessageDef *messages,
                                             u32 message_count, u32 message_id_bits)
    : allocator("connection", parent), jobs(jobs), transport(&transport), endpoints(allocator),
      bandwidth_table(nullptr), reliable_send_buffer_size(reliable_send_buffer_size),
      reliable_receive_buffer_size(reliable_receive_buffer_size), provider(nullptr),
      explicit_connections(explicit_connections), messages(messages), message_count(message_count),
      message_id_bits(message_id_bits), mtu_cap(0xFFFFFFFF) {
    transmit_kernel.function = transmit_job;
    transmit_kernel.name = "network_transmit";
    transmit_kernel.stream_count = 1;
    transmit_kernel.streams[0].stride = sizeof(Connection *);
    transmit_kernel.streams[0].kind = JOB_STREAM_PER_ITEM;
}

ConnectionManagerImpl::~ConnectionManagerImpl() {
    for (Connection *c : endpoints)
        make_delete(allocator, c);
    endpoints.set_capacity(0);
    if (bandwidth_table) make_delete(allocator, bandwidth_table);
}

u32 ConnectionManagerImpl::payload_limit() const {
    const u32 mtu = transport->mtu();
    const u32 capped = mtu_cap < mtu ? mtu_cap : mtu;
    const u32 limit = (capped > 576 ? capped : 576) - 60;
    return limit < connection_format::MAX_DATAGRAM_SIZE ? limit : connection_format::MAX_DATAGRAM_SIZE;
}

Connection *ConnectionManagerImpl::create_endpoint_for(PeerId peer, const char *reason) {
    log_peer(reason, peer);
    if (!transport->can_talk_to(peer)) {
        logging::log(LOG_INFO, connection_detail::CHANNEL,
                     "Endpoint not created, transport layer cannot talk to peer.");
        return nullptr;
    }
    transport->open_peer(peer);
    Connection *c =
        make_new<Connection>(allocator, allocator, peer, *transport, connection_settings,
                             reliable_send_buffer_size, reliable_receive_buffer_size, messages, message_count,
                             message_id_bits, fixed_seed ? fixed_seed++ : random_seed());
    c->provider = provider;
    c->payload_limit = payload_limit();
    endpoints.push_back(c);
    if (bandwidth_table) {
        bandwidth_table->add_peer(peer);
        c->set_bandwidth_table(bandwidth_table);
    }
    return c;
}

void ConnectionManagerImpl::destroy_endpoint_for(Connection *c, const char *reason) {
    const PeerId peer = c->peer;
    log_peer(reason, peer);
    for (u32 i = 0; i < endpoints.size(); ++i) {
        if (endpoints[i] != c) continue;
        for (u32 j = i + 1; j < endpoints.size(); ++j)
            endpoints[j - 1] = endpoints[j];
        endpoints.pop_back();
        break;
    }
    transport->remove_peer(peer);
    if (bandwidth_table) bandwidth_table->remove_peer(peer);
    make_delete(allocator, c);
}

// Games send many small messages a frame: their path is a look-up, checks and stores, and every
// other case (a new endpoint, a large message, a full queue) takes the general path as a tail call.
u32 ConnectionManagerImpl::send_reliable(PeerId peer, const void *bytes, u32 size) {
    Connection *c = find(peer);
    if (c && c->can_queue_inline(size)) return c->queue_inline(bytes, size);
    return send_reliable_general(peer, bytes, size);
}

u32 ConnectionManagerImpl::send_reliable_general(PeerId peer, const void *bytes, u32 size) {
    Connection *c = find_or_create(peer, "Creating endpoint %llx - reliable message sent");
    return c && !c->broken ? c->queue_reliable(bytes, size) : 0;
}

u32 ConnectionManagerImpl::packet_status(PeerId peer, u32 packet_id) {
    Connection *c = find(peer);
    return c && !c->broken ? c->packet_status(packet_id) : PACKET_OUT_OF_WINDOW;
}

u32 ConnectionManagerImpl::message_status(PeerId peer, u32 message_id) {
    Connection *c = find(peer);
    return c && !c->broken ? c->message_status(message_id) : MESSAGE_NO_CONNECTION;
}

void ConnectionManagerImpl::update(float dt) {
    for (Connection *c : endpoints)
        c->update(dt);
    if (bandwidth_table) bandwidth_table->adapt(dt);
}

void ConnectionManagerImpl::receive(const StreamHandler &handler, const StreamReport *report) {
    const u8 *bytes;
    u32 size;
    PeerId peer;
    while (transport->receive(bytes, size, peer)) {
        Connection *c = find_or_create(peer, "Creating endpoint %llx - inbound message");
        if (c && !c->broken) c->receive_datagram(handler, bytes, size, report);
    }
    while (transport->receive_direct(bytes, size, peer)) {
        Connection *c = find_or_create(peer, "Creating endpoint %llx - inbound message");
        if (!c || c->broken) continue;
        c->time_since_receive = 0;
        if (c->authenticator) c->authenticator->on_direct_message(bytes, size);
    }
}

void ConnectionManagerImpl::transmit(const StreamReport *report) {
    if (endpoints.empty()) return;
    transmit_kernel.streams[0].pointer = endpoints.data();
    transmit_kernel.item_count = endpoints.size();
    transmit_kernel.user_data = u64(reinterpret_cast<uintptr_t>(report));
    if (!jobs) {
        JobKernel job = transmit_kernel;
        transmit_job(&job);
        return;
    }
    jobs->wait(jobs->run_kernel(transmit_kernel, {0, 1, 1}));
}

void ConnectionManagerImpl::flush() {
    TempAllocator8192 scratch;
    u8 *buffers[2];
    take_buffers(scratch, buffers);
    for (Connection *c : endpoints)
        if (!c->broken) c->flush(buffers);
}

void ConnectionManagerImpl::handle_section(PeerId peer, u32 type, BitReader &reader,
                                           const StreamReport *report) {
    Connection *c = find_or_create(peer, "Creating endpoint %llx - connection packet");
    if (c && !c->broken)
        c->handle_section(type, reader, report);
    else
        connection_format::skip_section(type, reader, false);
}

void ConnectionManagerImpl::skip_section(u32 type, BitReader &reader, bool keep_payload) {
    connection_format::skip_section(type, reader, keep_payload);
}

u32 ConnectionManagerImpl::endpoint_id(PeerId peer) {
    Connection *c = find(peer);
    return c ? c->endpoint_id : 0xFFFFFFFF;
}

EndpointPeer ConnectionManagerImpl::peer_of_endpoint(u32 id) {
    for (Connection *c : endpoints)
        if (c->endpoint_id == id) return {true, c->peer};
    return {false, 0};
}

void ConnectionManagerImpl::ensure_endpoint(PeerId peer) {
    find_or_create(peer, "Creating endpoint %llx - ensure_endpoint");
}

void ConnectionManagerImpl::peers(Array<PeerId> &out) {
    for (Connection *c : endpoints)
        out.push_back(c->peer);
}

void ConnectionManagerImpl::create_endpoint(PeerId peer) {
    create_endpoint_for(peer, "Creating endpoint %llx - explicit request");
}

void ConnectionManagerImpl::destroy_endpoint(PeerId peer) {
    if (Connection *c = find(peer)) destroy_endpoint_for(c, "Destroying endpoint %llx - explicit request");
}

bool ConnectionManagerImpl::is_used(PeerId peer) {
    Connection *c = find(peer);
    return c && c->used;
}

bool ConnectionManagerImpl::is_broken(PeerId peer) {
    Connection *c = find(peer);
    return c && c->broken;
}

void ConnectionManagerImpl::set_broken(PeerId peer) {
    if (Connection *c = find(peer)) c->broken = 1;
}

void ConnectionManagerImpl::set_packet_data_provider(PacketDataProvider *p) {
    provider = p;
    for (Connection *c : endpoints)
        c->provider = p;
}

void ConnectionManagerImpl::collect_garbage(const Array<PeerId> &used) {
    for (Connection *c : endpoints) {
        c->used = 0;
        for (PeerId p : used)
            if (p == c->peer) c->used = 1;
    }
    if (explicit_connections) return;
    for (u32 i = 0; i < endpoints.size();) {
        Connection *c = endpoints[i];
        if (c->used) {
            ++i;
            continue;
        }
        if (!c->going_down) {
            log_peer("Endpoint %llx is going down", c->peer);
            c->going_down = 1;
        }
        bool collect = false;
        if (c->broken) {
            log_peer("Endpoint %llx garbage collected -- is broken", c->peer);
            collect = true;
        }
        if (c->send_buffer.sent_empty() && c->send_buffer.queue_empty()) {
            log_peer("Endpoint %llx garbage collected -- no more data to send", c->peer);
            collect = true;
        }
        if (c->going_down_time >= connection_settings.going_down_timeout) {
            log_peer("Endpoint %llx garbage collected -- going down timeout", c->peer);
            collect = true;
        }
        if (collect)
            destroy_endpoint_for(c, "Destroying endpoint %llx -- garbage collection");
        else
            ++i;
    }
}

float ConnectionManagerImpl::ping(PeerId peer) {
    Connection *c = find(peer);
    return c ? c->mean_round_trip() : 0;
}

float ConnectionManagerImpl::time_since_receive(PeerId peer) {
    Connection *c = find(peer);
    return c ? c->time_since_receive : 0;
}

float ConnectionManagerImpl::send_buffer_fill(PeerId peer) {
    Connection *c = find(peer);
    return c ? c->send_buffer_fill() : 0;
}

u32 ConnectionManagerImpl::reliable_send_buffer_left(PeerId peer) {
    Connection *c = find(peer);
    return c ? c->send_buffer_left() : 0;
}

PacketAuthenticator *ConnectionManagerImpl::authenticator(PeerId peer) {
    Connection *c = find(peer);
    return c ? c->authenticator : nullptr;
}

void ConnectionManagerImpl::enable_qos(float minimum, float initial, float total) {
    if (bandwidth_table) make_delete(allocator, bandwidth_table);
    bandwidth_table = make_new<BandwidthTable>(allocator, allocator, minimum, initial, total);
    for (Connection *c : endpoints) {
        bandwidth_table->add_peer(c->peer);
        c->set_bandwidth_table(bandwidth_table);
    }
}

void ConnectionManagerImpl::limit_mtu(u32 cap) {
    mtu_cap = cap;
    for (Connection *c : endpoints)
        c->payload_limit = payload_limit();
}

} // namespace tarrowen
