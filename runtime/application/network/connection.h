#pragma once

#include "application/network/byte_ring.h"
#include "application/network/packet_data_provider.h"
#include "application/network/reliable_send_buffer.h"
#include "application/network/transport.h"
#include "foundation/collection/array.h"

namespace tarrowen {

struct BandwidthTable;
struct BitReader;
struct BitWriter;
struct Mutex;
struct NetworkMessageDef;
struct TokenBucket;

// Timing of every connection of a manager, in seconds.
struct ConnectionSettings {
    float resend_time = 0.2f;        // no acknowledgement progress for this long: send all again
    float max_transmit_rate = 0.03f; // least time between two transmits
    float pong_timeout = 60.0f;      // no pong for this long: the connection breaks
    float ping_send_time = 1.0f;     // a ping is due this long after the last pong ...
    float ping_resend_time = 0.5f;   // ... and this long after the last ping
    float going_down_timeout = 1.0f; // an unused endpoint keeps its pending data this long
};

// Receives what a connection delivers: reliable parts in packet order, payloads as they come.
struct StreamHandler {
    void (*function)(void *context, PeerId peer, u32 packet_id, const u8 *bytes, u32 size,
                     float transit_delay);
    void *context;
};

// Receives byte streams for inspection (what was in a buffer that overflowed).
struct StreamReport {
    void (*function)(void *context, PeerId peer, const u8 *bytes, u32 size);
    void *context;
};

enum MessageStatus : u32 {
    MESSAGE_QUEUED = 0,
    MESSAGE_SENT = 1,
    MESSAGE_DELIVERED = 2,
    MESSAGE_NO_CONNECTION = 3,
    MESSAGE_OUT_OF_WINDOW = 4,
};

enum PacketStatus : u32 {
    PACKET_NOT_SENT = 0,
    PACKET_SENT = 1,
    PACKET_ACKNOWLEDGED = 2,
    PACKET_LOST = 3,
    PACKET_OUT_OF_WINDOW = 4,
};

// Serialises token buckets, bandwidth records, staged resends, session data writes and transport
// sends of every connection: transmits of different connections run on job workers at once.
Mutex &connection_lock();

// Everything this machine keeps for one remote peer: session ids, packet numbering, in-order
// exactly-once delivery of reliable parts, acknowledgements, resends, ping, loss and time-outs.
// Driven by the connection manager on the main thread, except `transmit`, which runs on a job
// worker.
class Connection {
public:
    enum : u32 {
        WINDOW = 4096, // ids tracked by the status tables and the pending list
        TAKE_BUFFER_SIZE = 1200,
        // A reliable message leaves in one datagram beside the header and control sections.
        RELIABLE_MARGIN = 58,
        // Staged nack resends leave room for the header and control sections of their datagram.
        STAGING_MARGIN = 72,
        NACK_THRESHOLD = 5,
        MAX_UNANSWERED_PINGS = 5,
        RECEIVE_RECORD_HEADER = 9, // u32 id, u8 valid, u32 size
    };

    struct PendingPacket {
        u32 packet_id;
        u8 has_data;
    };
    struct SentPing {
        u16 id;
        u32 datagrams_sent;
    };
    struct ReceivedPing {
        u16 id;
        u32 datagrams_received;
    };
    // Bytes per second slot over the last ten seconds.
    struct ByteCounter10 {
        u32 slots[10];
        float clock;
        u32 current() const { return u32(clock) % 10; }
        void advance(float dt);
        u32 sum_but_current() const;
    };

    // `seed` chooses the own session id; the manager passes a fresh random seed.
    Connection(Allocator &allocator, PeerId peer, Transport &transport, const ConnectionSettings &settings,
               u32 reliable_send_buffer_size, u32 reliable_receive_buffer_size,
               const NetworkMessageDef *messages, u32 message_count, u32 message_id_bits, u64 seed);
    ~Connection();
    Connection(const Connection &) = delete;
    // Endpoint ids count from 1 per process; tests start the count again.
    static void reset_endpoint_counter();
    Connection &operator=(const Connection &) = delete;

    // The message's id. A message that can never leave in one datagram is refused: nothing is
    // queued and 0 is returned. A full queue breaks the connection.
    // A queued message's status is its place in the queue; its entry in the status table is first
    // written when a datagram takes it.
    u32 queue_reliable(const void *bytes, u32 size) {
        if (size <= payload_limit - RELIABLE_MARGIN) {
            const u32 m = next_message_id;
            if (send_buffer.push(m, bytes, size)) {
                next_message_id = m + 1;
                return m;
            }
        }
        return queue_reliable_failed(size);
    }
    // `queue_reliable` for the common small message, split so that the manager's per-message path
    // is checks then stores: true when `queue_inline` would queue it.
    bool can_queue_inline(u32 size) const {
        return !broken && size + RELIABLE_MARGIN <= payload_limit && send_buffer.fits_inline(size);
    }
    u32 queue_inline(const void *bytes, u32 size) {
        const u32 m = next_message_id;
        send_buffer.push_inline(m, bytes, size);
        next_message_id = m + 1;
        return m;
    }
    u32 message_status(u32 message_id) const;
    u32 packet_status(u32 packet_id) const;

    void update(float dt);
    // `scratch` are three buffers of TAKE_BUFFER_SIZE bytes (the payload is built in the second, the
    // datagram in the third; the first is spare); `temporary` backs the provider's list.
    void transmit(u8 *const scratch[3], Allocator &temporary, const StreamReport *report);
    // Sends every queued reliable message now, ignoring the transmit timing and bucket A (the
    // datagrams are built in the second buffer).
    void flush(u8 *const scratch[2]);

    void receive_datagram(const StreamHandler &handler, const u8 *bytes, u32 size,
                          const StreamReport *report);
    // `reader` stands after the section's type byte; the section is consumed from it.
    void handle_section(u32 type, BitReader &reader, const StreamReport *report);
    void dump_receive_buffer(const StreamReport *report);
    void on_nack(u32 packet_id);

    void set_bandwidth_table(BandwidthTable *table);
    void set_rate(float bytes_per_second);
    // What the datagram being built may still take.
    u32 byte_allowance();
    void charge_reliable(u32 n);
    void charge_unreliable(u32 n);

    float mean_round_trip() const;
    float send_buffer_fill() const;
    u32 send_buffer_left() const;
    bool resend_due() const;
    bool awaits_ack() const;
    float resend_wait() const;
    bool nack_due() const;
    // Bytes of the sent packets not yet acknowledged, a record header each counted.
    u32 unacknowledged_bytes() const { return send_buffer.sent_bytes; }

    Allocator *allocator;
    PeerId peer;
    Transport *transport;
    const ConnectionSettings *settings;

    BandwidthTable *bandwidth_table;
    TokenBucket *bucket_a;
    TokenBucket *bucket_b;

    u32 next_message_id;
    u32 next_packet_id;
    u16 message_status_table[WINDOW];
    u32 last_packet_with_message;
    u32 last_message_sent;
    u32 payload_limit;

    // The datagram being built.
    u32 payload_offset;
    u32 reliable_size;
    u32 space_left;

    u8 staging[TAKE_BUFFER_SIZE];
    u32 staged_size;

    ReliableSendBuffer send_buffer; // queued messages and the unacknowledged sent packets
    u32 oldest_unacked;
    u32 next_packet_recorded;
    float time_since_ack_progress;
    ByteRing receive_buffer; // records {u32 packet id, u8 valid, u32 size, bytes}

    PacketDataProvider *provider;
    u32 remote_acked; // the peer's next expected packet id
    u32 next_expected;
    Array<PendingPacket> pending; // min-heap on the packet id
    u8 pending_marks[WINDOW];     // slot id mod WINDOW is held in `pending`

    const NetworkMessageDef *messages;
    u32 message_count;

    float session_request_timer;
    u8 own_session_id;
    u8 remote_session_id; // 0 until the peer told it
    u8 established;

    ByteCounter10 received_bytes;
    ByteCounter10 sent_bytes;
    float measured_rate; // kbit/s the peer reported receiving

    SentPing sent_pings[20];
    u16 last_ping_id;
    ReceivedPing received_pings[10];
    u16 received_ping_count;
    u8 unanswered_pings;
    float loss_ratio;

    u32 datagrams_sent;
    u32 datagrams_received;
    u8 ack_needed;
    float time_since_transmit;
    u8 packet_status_table[WINDOW];
    u32 packets_sent;
    u32 ack_cursor;
    u8 broken;
    u8 used;
    u32 nack_baseline;
    u32 expected_at_last_check;
    u8 ping_due;
    u8 pong_due;
    float time_since_ping;
    float time_since_pong;
    float time_since_receive;
    u64 ping_send_time;
    i32 round_trip_index;
    float round_trip[8];
    float clock_fraction;
    u16 clock; // milliseconds, wrapping
    u16 minimum_delay;
    u8 first_packet;
    PacketAuthenticator *authenticator;
    PacketUpdateList *update_list;
    u8 going_down;
    float going_down_time;
    u32 endpoint_id;
    u32 message_id_bits;
    u8 flushing;

private:
    enum SendResult { SEND_NOTHING, SEND_DONE, SEND_FAILED };

    // A message too large for any datagram, or a full queue (the record was not placed).
    u32 queue_reliable_failed(u32 size);

    SendResult send_packet(u8 *payload, u8 *datagram, const StreamReport *report);
    void write_control_sections(u8 *payload);
    // A ping or nack: the type and a 16-bit id.
    void write_short_section(u8 *payload, u32 type, u16 id);
    void write_staged_resends(u8 *payload);
    bool write_resends(u8 *payload);
    void write_session_data(u8 *payload, u32 budget, bool final);
    void take_reliable_messages(u8 *reliable);
    void take_from_queue(u8 *reliable, u32 limit, u32 budget);
    // Resend sections of every unacknowledged packet from the oldest on, as far as they fit;
    // `reached` is the first id not covered.
    bool write_resend_sections(BitWriter &writer, u32 &reached);
    void mark_lost(u32 first, u32 end);
    bool record_sent(u32 size);
    void send_datagram(const u8 *bytes, u32 size);
    void send_session_packet(u32 kind);
    void report_queue_overflow();
    void report_sent_packets(const StreamReport *report);

    void receive_session_datagram(const u8 *bytes, u32 size);
    void receive_data_datagram(const StreamHandler &handler, const u8 *bytes, u32 size,
                               const StreamReport *report);
    void apply_ack(u32 ack);
    // Keeps a packet for later: at most one entry per id, and only within the window ahead.
    bool can_hold(u32 packet_id) const;
    void hold(u32 packet_id, bool has_data);
    PendingPacket pop_pending();
    bool store_received(u32 packet_id, const u8 *bytes, u32 size);
    bool take_received(u32 packet_id, u8 *out, u32 &size);
    void drain_pending(const StreamHandler &handler, float delay);
    void decoding_error(const char *expression);
    void handle_pong(BitReader &reader);

    u8 take_buffer[TAKE_BUFFER_SIZE];
};

} // namespace tarrowen
