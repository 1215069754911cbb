/*
 * Drives one peer connection: its timers, its byte budget and the datagrams it sends. A steady
 * call of update advances the clocks and refills two token buckets, and transmit decides whether
 * anything is due and calls send_packet until nothing more can leave. Each datagram draws on the
 * allowance, the remaining space and the reliable send buffer, where bytes stay after sending so
 * that the timed resend or on_nack can send them again. Setting broken ends the work of update,
 * transmit and flush. The buckets, staging and transport sends are guarded by connection_lock,
 * which is taken again by code that already holds it.
 */
#include "application/network/connection.h"

#include "application/network/bandwidth.h"
#include "application/network/bit_stream.h"
#include "application/network/connection_detail.h"
#include "application/network/connection_format.h"
#include "application/network/game_session_config.h"
#include "foundation/os/clock.h"
#include "foundation/thread/mutex.h"
#include "foundation/utility/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace tarrowen {

using namespace connection_format;

namespace connection_detail {

const char *const CHANNEL = "Connection";

// Text beyond 511 characters is cut by vsnprintf, so longer reports go to logging::log directly.
void logf(u32 level, const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logging::log(level, CHANNEL, text);
}

} // namespace connection_detail

using connection_detail::after;
using connection_detail::logf;
using connection_detail::ull;

namespace {

// Atomic, so that connections built on different threads still draw different ids. The constructor
// increments first, which makes the first id 1.
std::atomic<u32> endpoint_counter{0};

// Buckets hold fractions of a byte, but only whole ones can be spent. Values below 1 give 0 before
// the cast, since converting a negative float to an unsigned type is undefined.
u32 whole(const TokenBucket *b) {
    return b->value >= 1 ? u32(b->value) : 0;
}

// Takes up to n whole bytes from the bucket; returns what is left to take.
u32 take_from(TokenBucket *b, u32 n) {
    // A null bucket pays nothing and hands the full amount back, which lets two calls be chained.
    // With 30.7 bytes in the first bucket and n at 100, it pays 30, keeps 0.7 and passes 70 on to
    // the second.
    if (!b || !n) return n;
    const u32 t = whole(b) < n ? whole(b) : n;
    b->value -= float(t);
    return n - t;
}

// Declared apart from its definition because GCC does not accept the attribute after the
// parameters of a definition. It makes the compiler check the arguments against the format.
void append_text(Array<char> &text, const char *format, ...) __attribute__((format(printf, 2, 3)));
void append_text(Array<char> &text, const char *format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, not the length it stored, so the copy also stops at
    // 159 characters. An error gives a negative n and copies nothing. The terminator is left out,
    // since more lines follow.
    for (int i = 0; i < n && i < int(sizeof line) - 1; ++i)
        text.push_back(line[i]);
}

u32 min3(u32 a, u32 b, u32 c) {
    const u32 m = a < b ? a : b;
    return m < c ? m : c;
}

} // namespace

// One mutex for all connections, built on the first call. It must be recursive: update holds it
// while set_rate locks it again, and take_reliable_messages does the same with byte_allowance and
// charge_reliable.
Mutex &connection_lock() {
    static Mutex m(4000);
    return m;
}

// Empties the slot of every second entered since the last call. Going from 3.9 to 6.2 clears slots
// 4, 5 and 6, so counts from ten seconds ago do not mix with new ones.
void Connection::ByteCounter10::advance(float dt) {
    const u32 old_second = u32(clock);
    clock += dt;
    const u32 new_second = u32(clock);
    if (new_second == old_second) return;
    // Ten steps already clear the whole ring, however long the pause was.
    const u32 steps = new_second - old_second < 10 ? new_second - old_second : 10;
    for (u32 i = 1; i <= steps; ++i)
        slots[(old_second + i) % 10] = 0;
}

// The current second is still filling and would make the sum jump about, so only the other nine
// slots count.
u32 Connection::ByteCounter10::sum_but_current() const {
    u32 sum = 0;
    for (u32 i = 0; i < 10; ++i)
        if (i != current()) sum += slots[i];
    return sum;
}

// The transport and settings are kept as pointers and must outlive the connection. A
// remote_session_id of 0 means that no session exists yet, and a round_trip_index of -1 that no
// round trip was measured.
Connection::Connection(Allocator &a, PeerId peer, Transport &transport, const ConnectionSettings &settings,
                       u32 reliable_send_buffer_size, u32 reliable_receive_buffer_size,
                       const NetworkMessageDef *messages, u32 message_count, u32 message_id_bits, u64 seed)
    : allocator(&a), peer(peer), transport(&transport), settings(&settings), bandwidth_table(nullptr),
      bucket_a(nullptr), bucket_b(nullptr), next_message_id(0), next_packet_id(0),
      last_packet_with_message(0), last_message_sent(0), payload_limit(0), payload_offset(0),
      reliable_size(0), space_left(0), staged_size(0), send_buffer(a, reliable_send_buffer_size),
      oldest_unacked(0), next_packet_recorded(0), time_since_ack_progress(0),
      receive_buffer(a, reliable_receive_buffer_size), provider(nullptr), remote_acked(0), next_expected(0),
      pending(a), messages(messages), message_count(message_count), session_request_timer(0),
      own_session_id(session_id_from_seed(seed)), remote_session_id(0),
      established(0), received_bytes{}, sent_bytes{}, measured_rate(0), sent_pings{},
      last_ping_id(0), received_pings{}, received_ping_count(0), unanswered_pings(0), loss_ratio(0),
      datagrams_sent(0), datagrams_received(0), ack_needed(0), time_since_transmit(0), packets_sent(0),
      ack_cursor(0), broken(0), used(1), nack_baseline(0), expected_at_last_check(0), ping_due(0),
      pong_due(0), time_since_ping(0), time_since_pong(0), time_since_receive(0), ping_send_time(0),
      round_trip_index(-1), round_trip{}, clock_fraction(0), clock(0), minimum_delay(0), first_packet(1),
      authenticator(nullptr), update_list(nullptr), going_down(0), going_down_time(0),
      endpoint_id(++endpoint_counter), message_id_bits(message_id_bits), flushing(0) {
    // The high bit marks a message that no packet has carried. Packet numbers are stored with 15
    // bits, so a real entry never has it set.
    for (u16 &s : message_status_table)
        s = 0x8000;
    memset(packet_status_table, 0, sizeof packet_status_table);
    memset(pending_marks, 0, sizeof pending_marks);
    const u32 mtu = transport.mtu();
    // The floor of 576 also keeps the subtraction from wrapping on a tiny mtu. An mtu of 1500
    // gives 1440 and one of 500 gives 516, each then capped at MAX_DATAGRAM_SIZE.
    const u32 limit = (mtu > 576 ? mtu : 576) - 60;
    payload_limit = limit < MAX_DATAGRAM_SIZE ? limit : MAX_DATAGRAM_SIZE;
    // May be null; transmit then does not wait for authentication.
    authenticator = transport.create_packet_authenticator(a, peer);
}

// Ids start again at 1 afterwards, so they are distinct only among connections built between two
// resets.
void Connection::reset_endpoint_counter() {
    endpoint_counter = 0;
}

// The authenticator and the buckets are owned here. The transport, settings, bandwidth table and
// provider are not, and are left alone.
Connection::~Connection() {
    if (authenticator) make_delete(*allocator, authenticator);
    if (bucket_a) allocator->deallocate(bucket_a);
    if (bucket_b) allocator->deallocate(bucket_b);
}

// Queueing and status ------------------------------------------------------------------------------

u32 Connection::queue_reliable_failed(u32 size) {
    // Messages leave the queue whole and in order: one that no datagram can carry would hold back
    // every message behind it for ever.
    if (size > payload_limit - RELIABLE_MARGIN) {
        logf(LOG_ERROR, "Reliable message of %u bytes refused: above the limit of %u bytes to %llx", size,
             payload_limit - RELIABLE_MARGIN, ull(peer));
        // A refusal uses up no message id and leaves the connection working, whereas the overflow
        // below breaks it.
        return 0;
    }
    // The record did not fit.
    const u32 m = next_message_id;
    // Logged before report_queue_overflow, which clears the queue whose size is printed here.
    logf(LOG_WARNING, "Reliable send queue overflow (%d) to %llx", int(send_buffer.queued_bytes), ull(peer));
    report_queue_overflow();
    broken = 1;
    next_message_id = m + 1;
    return m;
}

// Reads the size and at most the first 8 bytes of each queued record, groups them into two tables,
// logs the result and leaves the queue empty.
void Connection::report_queue_overflow() {
    struct Count {
        u32 key, count, size;
    };
    // Counting tables in key order: message indices of RPC records, first bytes of the others.
    Array<Count> rpc(*allocator), other(*allocator);
    // Keeps the table sorted by key through insertion. Adding key 7 to 2, 5, 9 stops at index 2,
    // appends a blank, moves 9 to index 3 and puts 7 in its place.
    auto add = [](Array<Count> &table, u32 key, u32 size) {
        u32 i = 0;
        while (i < table.size() && table[i].key < key)
            ++i;
        if (i < table.size() && table[i].key == key) {
            ++table[i].count;
            table[i].size += size;
            return;
        }
        table.push_back({0, 0, 0});
        // Runs from the back, so that each entry is copied before it is overwritten.
        for (u32 j = table.size() - 1; j > i; --j)
            table[j] = table[j - 1];
        table[i] = {key, 1, size};
    };
    // Queued bytes follow the sent ones in the stream, so the walk starts where the sent part
    // ends.
    u64 at = send_buffer.sent_end;
    u8 bytes[TAKE_BUFFER_SIZE];
    for (u32 i = 0; i < send_buffer.queued.count(); ++i) {
        const u32 size = send_buffer.queued.at(i).size;
        // An empty record has no kind byte to read. The walk stops there, and what was counted so
        // far is still reported.
        if (size == 0) {
            logf(LOG_WARNING, "Broken send queue to %llx", ull(peer));
            break;
        }
        // The message id follows the kind byte; the rest is not read.
        const u32 n = size < 8 ? size : 8;
        send_buffer.copy_out(at, bytes, n);
        at += size;
        if (bytes[0] == 0) {
            BitReader r(bytes, n);
            r.read_bits(8);
            // With no id bits configured, all RPC records are counted under index 0.
            add(rpc, message_id_bits ? r.read_bits(message_id_bits) : 0, size);
        } else {
            add(other, bytes[0], size);
        }
    }
    send_buffer.clear_queue();
    Array<char> text(*allocator);
    append_text(text, "MESSAGES:\n");
    for (const Count &c : rpc)
        append_text(text, "\t%s, count: %u, total size: %i bytes\n",
                    c.key < message_count ? messages[c.key].name : "<unknown>", c.count, int(c.size));
    append_text(text, "OTHER:\n");
    for (const Count &c : other)
        append_text(text, "\t%u, count: %u, total size: %i bytes\n", c.key, c.count, int(c.size));
    // append_text adds no terminator, and the log call needs one.
    text.push_back(0);
    logging::log(LOG_ERROR, connection_detail::CHANNEL, text.data());
}

// The window test comes first because the table has only WINDOW slots: the slot of an older
// message already belongs to a newer one.
u32 Connection::message_status(u32 m) const {
    if (m + WINDOW <= last_message_sent) return MESSAGE_OUT_OF_WINDOW;
    if (send_buffer.is_queued(m)) return MESSAGE_QUEUED;
    const u16 entry = message_status_table[m % WINDOW];
    if (entry & 0x8000) return MESSAGE_QUEUED; // never taken
    // The table holds only the low 15 bits of the packet id, so the full id is taken as the
    // nearest match to the last packet with a message. With that packet at 32770 (low bits 2) and
    // an entry of 32767, d is 32765, becomes -3, and gives packet 32767.
    i32 d = i32(entry) - i32(last_packet_with_message % 32768);
    if (d < -16384) d += 32768;
    if (d > 16384) d -= 32768;
    const u32 packet = last_packet_with_message + u32(d);
    // remote_acked is one past the last acknowledged packet, so only packets strictly before it
    // count as delivered.
    return after(remote_acked, packet) ? MESSAGE_DELIVERED : MESSAGE_SENT;
}

// The table is valid for the last WINDOW packets, from packets_sent - WINDOW to packets_sent - 1.
// Both range tests must pass before a slot is read.
u32 Connection::packet_status(u32 p) const {
    if (p >= packets_sent) return PACKET_NOT_SENT;
    if (packets_sent - p > WINDOW) return PACKET_OUT_OF_WINDOW;
    return packet_status_table[p % WINDOW];
}

float Connection::mean_round_trip() const {
    // Zero stands for no measurement yet; resend_wait then falls back on the plain setting.
    if (round_trip_index < 0) return 0;
    float sum = 0;
    for (float s : round_trip)
        sum += s;
    return sum / 8;
}

// Queued and unacknowledged bytes share one capacity, so both count. With a capacity of 1000, 300
// queued and 500 unacknowledged give 0.8, and anything above the capacity reports 1.
float Connection::send_buffer_fill() const {
    const u32 capacity = send_buffer.capacity;
    const u32 pending_bytes = send_buffer.queued_bytes + unacknowledged_bytes();
    if (pending_bytes > capacity) return 1;
    const float queue = float(pending_bytes) / float(capacity);
    const float sent = float(unacknowledged_bytes()) / float(capacity);
    return queue > sent ? queue : sent;
}

u32 Connection::send_buffer_left() const {
    const u32 capacity = send_buffer.capacity;
    const u32 pending_bytes = send_buffer.queued_bytes + unacknowledged_bytes();
    // Without this test the unsigned subtraction below would wrap to a huge amount of free space.
    if (pending_bytes > capacity) return 0;
    const u32 queue = capacity - pending_bytes;
    const u32 sent = capacity - unacknowledged_bytes();
    return queue < sent ? queue : sent;
}

// Writing resend sections or staging a resend restarts the timer too, so a full wait passes
// between attempts even when no acknowledgement arrives.
bool Connection::resend_due() const {
    return awaits_ack() && time_since_ack_progress > resend_wait();
}

// Any packet the peer has not acknowledged, with reliable bytes or without: one without holds back
// the reliable parts behind it at the receiver just the same, and its resend section is small.
bool Connection::awaits_ack() const {
    return !send_buffer.sent_empty() || next_packet_recorded != oldest_unacked;
}

// The setting, or sooner once a round trip is known: on a quiet link nothing else tells the sender
// that a datagram was lost, and a fixed wait far above the round trip made every loss cost it.
// A round trip and a transmit interval give the acknowledgement its time: it leaves in the peer's
// next transmit, as the pong that measured the round trip did.
float Connection::resend_wait() const {
    const float round_trip = mean_round_trip();
    if (round_trip <= 0) return settings->resend_time;
    // max_transmit_rate is a time between transmits, not a frequency. A mean round trip of 0.08 s
    // and an interval of 0.03 s give a wait of 0.11 s, unless resend_time is shorter.
    const float wait = round_trip + settings->max_transmit_rate;
    return wait < settings->resend_time ? wait : settings->resend_time;
}

// A new gap is reported at once: on a quiet link the five further packets the later reports wait
// for may never come. The same gap is reported again only after five more packets were held.
bool Connection::nack_due() const {
    return pending.size() > nack_baseline + (nack_baseline ? u32(NACK_THRESHOLD) : 0u);
}

// Update ---------------------------------------------------------------------------------------

void Connection::update(float dt) {
    // These two timers keep running on a broken connection; everything after the check for broken
    // stands still.
    if (going_down) going_down_time += dt;
    time_since_receive += dt;
    if (broken) return;
    if (authenticator) {
        authenticator->update(dt);
        if (authenticator->state() == PacketAuthenticator::FAILED) {
            logf(LOG_INFO, "Connection to %llx broken by authenticator.", ull(peer));
            broken = 1;
        }
    }
    if (bucket_a || bucket_b) {
        ScopedLock lock(connection_lock());
        for (TokenBucket *b : {bucket_a, bucket_b}) {
            if (!b) continue;
            // Unused allowance is saved only up to the capacity, which bounds the burst after a
            // quiet spell. At 2000 bytes per second, a step of 0.016 s adds 32 bytes.
            b->value += dt * b->rate;
            if (b->value > b->capacity) b->value = b->capacity;
        }
    }
    // Idle time does not count: the timer grows only while a packet is unacknowledged.
    if (awaits_ack()) time_since_ack_progress += dt;
    time_since_ping += dt;
    time_since_pong += dt;
    time_since_transmit += dt;
    // The clock counts whole milliseconds in 16 bits and carries the rest over. Two steps of 16.7
    // ms add 16 and then 17, leaving 0.4; dropping the fraction would make the clock run slow.
    const float a = dt * 1000 + clock_fraction;
    const u32 ms = u32(a);
    clock = u16(clock + ms);
    clock_fraction = a - float(ms);
    // Starts at 0, so the first transmit without a session sends its request at once.
    if (remote_session_id == 0) session_request_timer -= dt;
    received_bytes.advance(dt);
    sent_bytes.advance(dt);
    if (bandwidth_table) {
        ScopedLock lock(connection_lock());
        BandwidthRecord &r = bandwidth_table->record(peer);
        // Once too many pings went unanswered the loss figure is stale: the record keeps its old
        // value but is marked invalid.
        if (unanswered_pings < MAX_UNANSWERED_PINGS) {
            r.loss = loss_ratio;
            r.valid = 1;
        } else {
            r.valid = 0;
        }
        // One kilobit per second is 125 bytes per second, so a rate of 800 becomes 100000.
        set_rate(r.rate * 125);
    }
}

// Bandwidth ------------------------------------------------------------------------------------

void Connection::set_bandwidth_table(BandwidthTable *table) {
    ScopedLock lock(connection_lock());
    bandwidth_table = table;
    if (!table) {
        if (bucket_a) allocator->deallocate(bucket_a);
        if (bucket_b) allocator->deallocate(bucket_b);
        // Without buckets byte_allowance no longer limits sending. The pointers must be cleared
        // here, or the destructor would free them a second time.
        bucket_a = bucket_b = nullptr;
        return;
    }
    set_rate(table->record(peer).rate * 125);
    const u32 size = table->socket_buffer_size();
    // The latency is the time a full socket buffer takes to drain: 16000 bytes at 1000 kbps make
    // 0.128 s.
    logf(
        LOG_INFO,
        "Setting transport socket buffer size to %d for %.1f kbps, this may cause a buffer latency of %.3f s",
        int(size), double(table->total_rate), double(size) * 8 / (double(table->total_rate) * 1000));
    transport->set_send_buffer_size(size);
}

void Connection::set_rate(float r) {
    ScopedLock lock(connection_lock());
    const float half = r * 0.5f;
    // Existing buckets get only the new rate. Their saved bytes stay, so the call from every
    // update does not hand out a fresh burst.
    if (bucket_a && bucket_b) {
        bucket_a->rate = bucket_b->rate = half;
        return;
    }
    // One second of a bucket's share, but at least 4096 bytes. A rate of 100000 gives 50000 and a
    // rate of 2000 gives 4096. New buckets start full.
    const float capacity = half > 4096 ? half : 4096;
    for (TokenBucket **b : {&bucket_a, &bucket_b}) {
        if (!*b) *b = static_cast<TokenBucket *>(allocator->allocate(sizeof(TokenBucket), 4).pointer);
        **b = {capacity, capacity, half};
    }
}

// The bucket pointers change only on the main thread, never during a transmit: without buckets
// nothing shared is touched and the lock is not needed.
u32 Connection::byte_allowance() {
    if (flushing || !bucket_a || !bucket_b) return payload_limit;
    ScopedLock lock(connection_lock());
    // With a limit of 1200, A at 500 and B at 2000 allow 500 + 800 = 1300 bytes; with B at 1000
    // only A's 500 count.
    const u32 a = whole(bucket_a), b = whole(bucket_b);
    // B keeps one datagram's worth back from the allowance.
    return b > payload_limit ? a + (b - payload_limit) : a;
}

// Reliable bytes draw on A first and on B for the rest, while charge_unreliable goes the other way
// round. What neither bucket can pay is forgotten, so charging leaves no debt. During a flush only
// B pays.
void Connection::charge_reliable(u32 n) {
    if (!bucket_a && !bucket_b) return;
    ScopedLock lock(connection_lock());
    take_from(bucket_b, take_from(flushing ? nullptr : bucket_a, n));
}

void Connection::charge_unreliable(u32 n) {
    if (!bucket_a && !bucket_b) return;
    ScopedLock lock(connection_lock());
    take_from(flushing ? nullptr : bucket_a, take_from(bucket_b, n));
}

// Sending ------------------------------------------------------------------------------------------

void Connection::send_datagram(const u8 *bytes, u32 size) {
    // The lock is held across the transport call, so sends of different connections do not
    // overlap.
    ScopedLock lock(connection_lock());
    if (!transport->send(peer, bytes, size)) {
        logf(LOG_INFO, "Connection to %llx broken in transport layer.", ull(peer));
        broken = 1;
    }
    // Counted even when the transport refused the datagram; by then the connection is marked
    // broken.
    sent_bytes.slots[sent_bytes.current()] += size;
    ++datagrams_sent;
}

// Charges SESSION_DATAGRAM_SIZE although the content is two bytes. With too little allowance
// nothing is sent, and transmit restarts its request timer all the same.
void Connection::send_session_packet(u32 kind) {
    if (byte_allowance() < SESSION_DATAGRAM_SIZE) return;
    charge_unreliable(SESSION_DATAGRAM_SIZE);
    // The kind occupies the byte in which ordinary datagrams carry the receiver's session id.
    const u8 bytes[2] = {u8(kind), own_session_id};
    send_datagram(bytes, 2);
}

void Connection::transmit(u8 *const scratch[3], Allocator &temporary, const StreamReport *report) {
    if (broken) return;
    if (authenticator && authenticator->state() != PacketAuthenticator::AUTHENTICATED) return;
    float timeout = settings->pong_timeout;
    // Before the session exists the peer gets at least 20 seconds, even if pong_timeout is 5.
    if (remote_session_id == 0 && timeout < 20) timeout = 20;
    if (time_since_pong > timeout) {
        logf(LOG_WARNING, "Pong timeout for %llx", ull(peer));
        broken = 1;
        return;
    }
    if (remote_session_id == 0) {
        if (session_request_timer <= 0) {
            send_session_packet(SESSION_REQUEST);
            session_request_timer = settings->resend_time;
        }
        // Until the peer's session id is known nothing but requests may leave, as every other
        // datagram starts with that id.
        return;
    }
    if (time_since_transmit < settings->max_transmit_rate) return;
    time_since_transmit = 0;
    // Asks for a ping only if pongs have been absent for a while and the last ping has had its
    // time, so pings do not pile up.
    if (time_since_pong > settings->ping_send_time && time_since_ping > settings->ping_resend_time)
        ping_due = 1;
    // The first round trip is measured at once: the resend wait follows it (`resend_wait`).
    if (round_trip_index < 0 && (last_ping_id == 0 || time_since_ping > settings->resend_time)) ping_due = 1;
    bool has_data = false;
    if (provider) {
        // Built once and used by every send_packet of this transmit. It lives in the temporary
        // allocator, hence the reset to null at the end.
        update_list = provider->build_update_list(temporary, peer);
        has_data = provider->has_data(update_list, peer);
    }
    if (ping_due || has_data || pong_due || nack_due() || resend_due() || !send_buffer.queue_empty() ||
        ack_needed) {
        for (;;) {
            // The payload and datagram buffers must differ, since send_packet copies one into the
            // other.
            const SendResult r = send_packet(scratch[1], scratch[2], report);
            if (r == SEND_FAILED) broken = 1;
            // A send refused by the transport still returns SEND_DONE, so broken has to be tested
            // as well.
            if (r != SEND_DONE || broken) break;
        }
    }
    update_list = nullptr;
}

// Builds one datagram in order of urgency: control sections, resends, a share of session data,
// reliable messages, and session data again in what is left. Returns SEND_NOTHING if there is
// nothing to say or no bucket can pay for the header.
Connection::SendResult Connection::send_packet(u8 *payload, u8 *datagram, const StreamReport *report) {
    // Reliable messages go straight to their place behind the header; the payload follows them.
    u8 *reliable = datagram + DATAGRAM_HEADER_SIZE;
    payload_offset = 0;
    reliable_size = 0;
    space_left = payload_limit;
    TokenBucket *header_from = nullptr;
    if (bucket_a && bucket_b) {
        ScopedLock lock(connection_lock());
        // One bucket pays for the whole header, so that a refund can go back to the same one.
        if (whole(bucket_a) >= DATAGRAM_HEADER_SIZE)
            header_from = bucket_a;
        else if (whole(bucket_b) >= DATAGRAM_HEADER_SIZE)
            header_from = bucket_b;
        else
            return SEND_NOTHING;
        header_from->value -= float(DATAGRAM_HEADER_SIZE);
    }
    space_left -= DATAGRAM_HEADER_SIZE;

    write_control_sections(payload);
    write_staged_resends(payload);
    bool resends_fit = true;
    if (resend_due()) resends_fit = write_resends(payload);
    // New data waits while resends are still cut short by the space in this datagram.
    if (resends_fit) {
        // A tenth of the space goes to session data before the reliable messages, so a long queue
        // cannot crowd it out: of 1200 bytes left, 120.
        write_session_data(payload, space_left / 10, false);
        take_reliable_messages(reliable);
        write_session_data(payload, space_left, true);
    }

    // An acknowledgement owed justifies a bare header, which carries next_expected. Otherwise the
    // header bytes are refunded, or attempts with nothing to send would drain the bucket.
    if (reliable_size + payload_offset == 0 && !ack_needed) {
        if (header_from) {
            ScopedLock lock(connection_lock());
            header_from->value += float(DATAGRAM_HEADER_SIZE);
        }
        return SEND_NOTHING;
    }

    datagram[0] = remote_session_id;
    write_header(datagram + 1, {0, next_packet_id, next_expected, reliable_size, clock});
    // The payload is built in its own buffer because its place depends on the reliable size, which
    // is known only now.
    if (payload_offset) memcpy(reliable + reliable_size, payload, payload_offset);
    send_datagram(datagram, DATAGRAM_HEADER_SIZE + reliable_size + payload_offset);

    // Advances for packets without reliable bytes too, so that awaits_ack waits for them. They get
    // no record, and a resend describes them by their missing ids.
    ++next_packet_recorded;
    if (reliable_size && !record_sent(reliable_size)) {
        logf(LOG_WARNING, "Reliable send buffer overflow (%u+%u > %u) for %llx", reliable_size,
             unacknowledged_bytes(), send_buffer.capacity, ull(peer));
        if (report && report->function) report_sent_packets(report);
        return SEND_FAILED;
    }
    packet_status_table[next_packet_id % WINDOW] = PACKET_SENT;
    ++packets_sent;
    ++next_packet_id;
    ack_needed = 0;
    return SEND_DONE;
}

// The datagram's reliable part stays where it was queued; only its size is recorded.
bool Connection::record_sent(u32 size) {
    return send_buffer.record(next_packet_id, size);
}

void Connection::report_sent_packets(const StreamReport *report) {
    // Double the unacknowledged bytes leaves room for the section headers.
    const u32 capacity = 2 * unacknowledged_bytes();
    if (!capacity) return;
    u8 *scratch = static_cast<u8 *>(allocator->allocate(capacity, 4).pointer);
    BitWriter w(scratch, capacity);
    u32 reached;
    write_resend_sections(w, reached);
    // The bytes are freed right after this call, so the function must copy whatever it wants to
    // keep.
    report->function(report->context, peer, scratch, w.size());
    allocator->deallocate(scratch);
}

// A section that finds too little allowance or space is skipped with its flag still set, and so is
// tried again in a later datagram.
void Connection::write_control_sections(u8 *payload) {
    if (pong_due && byte_allowance() >= MAX_PONG_SIZE && space_left >= MAX_PONG_SIZE) {
        const ReceivedPing newest = received_pings[received_ping_count % 10];
        ReceivedPing chosen = newest;
        for (const ReceivedPing &e : received_pings) {
            // Both fields zero mark a slot that no ping has filled yet.
            if (e.id == 0 && e.datagrams_received == 0) continue;
            // Picks the oldest ping less than ten ids behind the newest: for newest 40, ids 31 to
            // 40 qualify. The 16-bit differences survive wraparound, as 65535 against 2 gives -3
            // and counts as older.
            if (i16(u16(e.id - chosen.id)) < 0 && i16(u16(e.id - newest.id + 10)) > 0) chosen = e;
        }
        BitWriter w(payload + payload_offset, space_left);
        w.write_bits(CONNECTION_SECTION_PONG, 8);
        write_varint(w, received_bytes.sum_but_current());
        // Datagrams received between the two pings. The pinging side keeps its sent count for each
        // id in sent_pings, which makes the two comparable.
        write_varint(w, newest.datagrams_received - chosen.datagrams_received);
        w.flush();
        w.write_u16(chosen.id);
        w.write_u16(newest.id);
        payload_offset += w.size();
        space_left -= w.size();
        charge_unreliable(w.size());
        pong_due = 0;
    }
    if (ping_due && byte_allowance() >= 3 && space_left >= 3) {
        ++last_ping_id;
        if (unanswered_pings < MAX_UNANSWERED_PINGS) ++unanswered_pings;
        write_short_section(payload, CONNECTION_SECTION_PING, last_ping_id);
        // The count excludes the datagram that carries this ping, since send_datagram raises it
        // later.
        sent_pings[last_ping_id % 20] = {last_ping_id, datagrams_sent};
        time_since_ping = 0;
        ping_send_time = os::performance_counter();
        ping_due = 0;
    }
    if (nack_due() && byte_allowance() >= 3 && space_left >= 3) {
        write_short_section(payload, CONNECTION_SECTION_NACK, u16(next_expected));
        nack_baseline = pending.size();
    }
}

// Writes three bytes with the id's high byte first. It checks nothing: callers make sure that 3
// bytes of allowance and space remain.
void Connection::write_short_section(u8 *payload, u32 type, u16 id) {
    u8 *out = payload + payload_offset;
    out[0] = u8(type);
    out[1] = u8(id >> 8);
    out[2] = u8(id);
    payload_offset += 3;
    space_left -= 3;
    charge_unreliable(3);
}

void Connection::write_staged_resends(u8 *payload) {
    if (!staged_size) return;
    ScopedLock lock(connection_lock());
    // Staged sections go as a whole or not at all, and only if the allowance covers all the space
    // left.
    if (staged_size && space_left <= byte_allowance() && staged_size <= space_left) {
        memcpy(payload + payload_offset, staging, staged_size);
        payload_offset += staged_size;
        space_left -= staged_size;
        charge_reliable(staged_size);
    }
    // Cleared even when nothing was copied. The packets stay in the send buffer until
    // acknowledged, so the timed resend still covers them.
    staged_size = 0;
}

bool Connection::write_resends(u8 *payload) {
    const u32 allowance = byte_allowance();
    BitWriter w(payload + payload_offset, space_left < allowance ? space_left : allowance);
    u32 reached;
    const bool all = write_resend_sections(w, reached);
    payload_offset += w.size();
    space_left -= w.size();
    charge_reliable(w.size());
    // Only the ids actually written become lost; those that did not fit keep their status.
    mark_lost(oldest_unacked, reached);
    return all;
}

// Covers every id from oldest_unacked to next_packet_recorded without a gap. For ids 5 to 9 with
// records 6 and 8 it writes range 5-6, record 6, range 7-8, record 8 and range 9-10, each range
// ending before its second id. Sets reached to the first id not covered.
bool Connection::write_resend_sections(BitWriter &w, u32 &reached) {
    const ReliableSendBuffer::EntryRing &sent = send_buffer.sent;
    u64 at = send_buffer.bytes.read_position;
    u32 record = 0, id = oldest_unacked;
    bool all = true;
    u8 bytes[TAKE_BUFFER_SIZE];
    while (id != next_packet_recorded) {
        const bool has = record < sent.count();
        const u32 record_id = has ? sent.at(record).id : 0;
        const u32 record_size = has ? sent.at(record).size : 0;
        if (has && record_id == id) {
            // A section is written whole or not at all; stopping here leaves reached at this id.
            if (w.capacity - w.size() < RESEND_BUFFER_SECTION_HEADER + record_size) {
                all = false;
                break;
            }
            w.write_bits(CONNECTION_SECTION_RESEND_BUFFER, 8);
            w.write_u16(u16(id));
            w.write_u16(u16(record_size));
            send_buffer.copy_out(at, bytes, record_size);
            w.write_bytes(bytes, record_size);
            at += record_size;
            ++record;
            ++id;
        } else if (has && after(id, record_id)) {
            at += record_size; // acknowledged already
            ++record;
        } else {
            if (w.capacity - w.size() < RESEND_SECTION_SIZE) {
                all = false;
                break;
            }
            // All ids up to the next record carried no reliable bytes, so one small section covers
            // them together.
            const u32 end = has ? record_id : next_packet_recorded;
            w.write_bits(CONNECTION_SECTION_RESEND, 8);
            w.write_u16(u16(id));
            w.write_u16(u16(end));
            id = end;
        }
    }
    reached = id;
    time_since_ack_progress = 0;
    return all;
}

// Ids older than the window share their slots with newer packets, so marking them would spoil the
// status of those.
void Connection::mark_lost(u32 first, u32 end) {
    // Only ids that were sent and are still inside the status window.
    if (packets_sent - first > WINDOW) first = packets_sent - WINDOW;
    for (u32 id = first; after(end, id); ++id) {
        if (!after(packets_sent, id)) break;
        packet_status_table[id % WINDOW] = PACKET_LOST;
    }
}

void Connection::write_session_data(u8 *payload, u32 budget, bool final) {
    if (!provider) return;
    ScopedLock lock(connection_lock());
    const u32 capacity = min3(budget, byte_allowance(), space_left);
    u32 n =
        provider->write_packet_data(peer, update_list, next_packet_id, payload + payload_offset, capacity);
    // A larger result would make space_left wrap below zero.
    if (n > capacity) n = capacity;
    payload_offset += n;
    space_left -= n;
    charge_unreliable(n);
    // Done only after the second call for a datagram, as the first must leave the provider's data
    // in place for it.
    if (final) provider->drop_unreliable(peer);
}

void Connection::take_reliable_messages(u8 *reliable) {
    if (send_buffer.queue_empty()) return;
    const u32 limit = payload_limit - RELIABLE_MARGIN;
    // Without buckets nothing shared is read or charged (`byte_allowance`), so no lock either.
    if (!bucket_a && !bucket_b) {
        take_from_queue(reliable, limit, space_left < limit ? space_left : limit);
        return;
    }
    ScopedLock lock(connection_lock());
    u32 budget = min3(limit, space_left, byte_allowance());
    // reliable_size is a running total, so the charge needs the difference.
    const u32 taken_before = reliable_size;
    take_from_queue(reliable, limit, budget);
    // One charge for all: bucket A first, then B, as message by message.
    charge_reliable(reliable_size - taken_before);
}

void Connection::take_from_queue(u8 *reliable, u32 limit, u32 budget) {
    // Only sizes are walked, in locals; the bytes of every message taken are copied out in one piece.
    const ReliableSendBuffer::EntryRing &queued = send_buffer.queued;
    const u16 packet = u16(next_packet_id & 0x7FFF);
    u32 at = queued.head, taken = 0;
    for (; at != queued.tail; ++at) {
        const ReliableSendBuffer::Entry e = queued.entries[at & queued.mask];
        // The first message that does not fit ends the walk, which keeps the order. With a budget
        // of 100 and sizes 60, 50 and 10, only the 60 leaves.
        if (e.size > budget) { // the budget is never above the limit
            if (e.size > limit) {
                // Queued under a larger payload limit: it can never leave, and would stall the queue.
                logf(LOG_ERROR, "Reliable message %u of %u bytes is above the limit of %u bytes to %llx",
                     e.id, e.size, limit, ull(peer));
                broken = 1;
            }
            break;
        }
        taken += e.size;
        budget -= e.size;
        message_status_table[e.id % WINDOW] = packet;
    }
    // With nothing taken, the entry before the head is not one of this packet's, and the last-sent
    // fields must stay as they are.
    if (at == queued.head) return;
    last_packet_with_message = next_packet_id;
    last_message_sent = queued.entries[(at - 1) & queued.mask].id;
    send_buffer.take(at - queued.head, taken);
    send_buffer.copy_taken(reliable_size, reliable + reliable_size, taken);
    space_left -= taken;
    reliable_size += taken;
}

// An acknowledgement owed goes too, alone when no message carries it: the peer's last message
// is often what made this side finish, and unacknowledged the peer would send it on to nobody.
void Connection::flush(u8 *const scratch[2]) {
    if (remote_session_id == 0 || (send_buffer.queue_empty() && !ack_needed) || broken) return;
    flushing = 1; // bucket A is left alone, and nothing limits the datagrams
    while ((!send_buffer.queue_empty() || ack_needed) && !broken) {
        payload_offset = 0;
        reliable_size = 0;
        space_left = payload_limit;
        u8 *datagram = scratch[1], *reliable = datagram + DATAGRAM_HEADER_SIZE;
        take_reliable_messages(reliable);
        // Nothing could be taken and no acknowledgement is owed, so another round would change
        // nothing.
        if (reliable_size == 0 && !ack_needed) break;
        datagram[0] = remote_session_id;
        write_header(datagram + 1, {0, next_packet_id, next_expected, reliable_size, clock});
        send_datagram(datagram, DATAGRAM_HEADER_SIZE + reliable_size);
        ++next_packet_recorded;
        if (reliable_size && !record_sent(reliable_size)) {
            logf(LOG_WARNING, "Reliable send buffer overflow (%d) for %llx", int(unacknowledged_bytes()),
                 ull(peer));
            break;
        }
        packet_status_table[next_packet_id % WINDOW] = PACKET_SENT;
        ++packets_sent;
        ++next_packet_id;
        // Without this the loop would go on sending bare acknowledgements.
        ack_needed = 0;
    }
    // Failures above leave the loop by break and not by return, so that this line is reached;
    // otherwise sending would stay unlimited.
    flushing = 0;
}

// Stages a resend of packet p for the next send_packet, behind any already staged. A report about
// an acknowledged packet is ignored, and one about a packet never sent is a decoding error.
void Connection::on_nack(u32 p) {
    if (after(remote_acked, p)) return;
    if (!after(packets_sent, p)) {
        decoding_error("_status_buffer.valid_lost(id)");
        return;
    }
    if (!after(oldest_unacked, p) && after(next_packet_recorded, p)) {
        ScopedLock lock(connection_lock());
        // Tested before subtracting, since the unsigned result would otherwise wrap. A room of 0
        // stages nothing.
        const u32 room =
            payload_limit > staged_size + STAGING_MARGIN ? payload_limit - staged_size - STAGING_MARGIN : 0;
        BitWriter w(staging + staged_size, room);
        const ReliableSendBuffer::EntryRing &sent = send_buffer.sent;
        u64 at = send_buffer.bytes.read_position;
        bool found = false;
        for (u32 record = 0; record < sent.count(); ++record) {
            const u32 id = sent.at(record).id;
            const u32 size = sent.at(record).size;
            if (id == p) {
                if (RESEND_BUFFER_SECTION_HEADER + size <= room) {
                    u8 bytes[TAKE_BUFFER_SIZE];
                    send_buffer.copy_out(at, bytes, size);
                    w.write_bits(CONNECTION_SECTION_RESEND_BUFFER, 8);
                    w.write_u16(u16(p));
                    w.write_u16(u16(size));
                    w.write_bytes(bytes, size);
                }
                // Set even if the record was too large to stage. The section below says that p
                // carried no reliable bytes, which would be false here and would lose them.
                found = true;
                break;
            }
            // Records lie in id order, so none for p can follow.
            if (after(id, p)) break;
            at += size;
        }
        if (!found && RESEND_SECTION_SIZE <= room) {
            w.write_bits(CONNECTION_SECTION_RESEND, 8);
            w.write_u16(u16(p));
            w.write_u16(u16(p + 1));
        }
        staged_size += w.size();
        time_since_ack_progress = 0;
    }
    if (after(packets_sent, p) && packets_sent - p <= WINDOW) packet_status_table[p % WINDOW] = PACKET_LOST;
}

} // namespace tarrowen
