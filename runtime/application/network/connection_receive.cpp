/*
 * Turns the datagrams and sections that arrive for one connection into stream handler calls, with
 * reliable parts in packet order. `receive_datagram` splits session handshakes from data, and the
 * data path settles the ack before it delivers or stores anything. A packet that comes early gets
 * an entry in the heap `pending` and its bytes go to `receive_buffer`; `drain_pending` brings the
 * two together once `next_expected` reaches it. `handle_section` fills the same two stores from
 * resends, which wait there until a data datagram runs the drain. A protocol error sets `broken`,
 * after which datagrams are ignored and sections only skipped.
 */
#include "application/network/connection.h"

#include "application/network/bandwidth.h"
#include "application/network/bit_stream.h"
#include "application/network/connection_detail.h"
#include "application/network/connection_format.h"
#include "foundation/os/clock.h"
#include "foundation/thread/mutex.h"
#include "foundation/utility/log.h"

#include <cstring>
#include <initializer_list>

// The receiving half of the connection: datagrams, held reliable parts and sections.
namespace tarrowen {

using namespace connection_format;
using connection_detail::after;
using connection_detail::logf;
using connection_detail::ull;

// Receiving ----------------------------------------------------------------------------------------

void Connection::decoding_error(const char *expression) {
    logf(LOG_ERROR, "Expression %s failed", expression);
    // Only marks the connection. The caller must still return, and the object stays in place.
    broken = 1;
}

void Connection::receive_datagram(const StreamHandler &handler, const u8 *bytes, u32 size,
                                  const StreamReport *report) {
    // An empty datagram has no first byte to choose a path by, and it does not reset the receive
    // timer.
    if (size == 0 || broken) return;
    time_since_receive = 0;
    // While authentication is unfinished the content is not parsed, but the timer above and the
    // counters below still move.
    if (!authenticator || authenticator->state() == PacketAuthenticator::AUTHENTICATED) {
        // First bytes 0 and 1 mean session datagrams. Any other value is read as the session id
        // this side gave out, so an own id below 2 could never match.
        if (bytes[0] < 2)
            receive_session_datagram(bytes, size);
        else
            receive_data_datagram(handler, bytes, size, report);
    }
    received_bytes.slots[received_bytes.current()] += size;
    ++datagrams_received;
}

void Connection::receive_session_datagram(const u8 *bytes, u32 size) {
    if (size < SESSION_DATAGRAM_SIZE) return decoding_error("ns.error == 0");
    if (size > SESSION_DATAGRAM_SIZE) return decoding_error("capacity_left(ns) == 0");
    // Once data has been accepted the pair of ids is settled: a late handshake neither changes it
    // nor gets a reply.
    if (established) {
        logf(LOG_INFO, "Ignoring session request from %llx while in session.", ull(peer));
        return;
    }
    // The first id seen is kept. A repeated request leaves it alone but is still answered below,
    // which makes up for a lost reply.
    if (remote_session_id == 0) {
        remote_session_id = bytes[1];
        logf(LOG_INFO, "New session id %u to %llx.", u32(remote_session_id), ull(peer));
    }
    if (bytes[0] == SESSION_REQUEST) send_session_packet(SESSION_REPLY);
}

void Connection::receive_data_datagram(const StreamHandler &handler, const u8 *bytes, u32 size,
                                       const StreamReport *report) {
    // A mismatch only drops the datagram and does not break the connection, as it may be left over
    // from an earlier session with the same peer.
    if (bytes[0] != own_session_id) {
        logf(LOG_INFO, "Dropping packet with wrong session id (%#02x when it should be %#02x) from %llx",
             u32(bytes[0]), u32(own_session_id), ull(peer));
        return;
    }
    if (remote_session_id == 0) {
        logf(LOG_INFO, "Dropping packet from %llx since remote session is unknown yet", ull(peer));
        send_session_packet(SESSION_REQUEST);
        return;
    }
    if (!established) {
        // The smaller id goes first so that both ends log the same pair: ids 9 and 4 give <4.9> on
        // either side.
        const u32 a = own_session_id < remote_session_id ? own_session_id : remote_session_id;
        const u32 b = own_session_id < remote_session_id ? remote_session_id : own_session_id;
        logf(LOG_INFO, "Established a connection <%u.%u> to %llx", a, b, ull(peer));
        established = 1;
    }

    BitReader ns(bytes + 1, size - 1);
    const Header h = read_header(ns);
    // Only the low 14 bits travel; the full id is rebuilt around `next_expected`. With 16390
    // expected, a wire value of 5 stands for 16384 + 5 = 16389.
    const u32 id = unwrap_id(h.packet_id, next_expected, 14);
    // The signed difference is positive for old ids and negative for ids ahead, so only packets a
    // whole window or more behind are dropped here.
    if (i32(next_expected - id) >= i32(WINDOW)) {
        logf(LOG_INFO, "Dropping packet with too old id %u (compared to %u) from %llx", id, next_expected,
             ull(peer));
        return;
    }
    if (id & 0x80000000) return decoding_error("(id & 0x80000000) == 0");
    const u32 ack = unwrap_id(h.ack, remote_acked, 14);
    if (i32(remote_acked - ack) >= i32(WINDOW)) {
        logf(LOG_INFO, "Dropping packet with too old ack %u (compared to %u) from %llx", ack, remote_acked,
             ull(peer));
        return;
    }
    // Tested after the two age checks, so a stale packet is dropped quietly and does not break the
    // connection.
    if (h.magic != 0) return decoding_error("magic == 0");
    // Computed in signed 64 bits: a datagram shorter than its header, or a reliable size beyond
    // its end, gives a negative number instead of wrapping to a huge one.
    const i64 unreliable_size = i64(size) - DATAGRAM_HEADER_SIZE - h.reliable_size;
    if (unreliable_size < 0) return decoding_error("unreliable_size >= 0");
    if (ns.failed()) return decoding_error("ns.error == 0");
    // A reliable part held back is copied out through the take buffer later: refuse it now.
    if (h.reliable_size > TAKE_BUFFER_SIZE) return decoding_error("reliable_size <= TAKE_BUFFER_SIZE");

    // Both times are cut to 16 bits, and the cast keeps the difference right across a wrap: clock
    // 10 minus stamp 65530 gives 16.
    const u16 raw = u16(clock - u16(h.time_stamp));
    float delay = 0;
    if (first_packet) {
        // The two clocks have an unknown offset, so the smallest difference seen serves as zero
        // and only the excess counts as delay. With a minimum of 5000, a raw value of 5040 gives
        // 0.04.
        minimum_delay = raw;
        first_packet = 0;
    } else {
        if (i16(u16(raw - minimum_delay)) < 0) minimum_delay = raw;
        delay = float(i16(u16(raw - minimum_delay))) * 0.001f;
    }
    // A packet with nothing but a header asks for no ack; otherwise two idle ends would answer
    // each other's acks forever.
    if (h.reliable_size > 0 || unreliable_size > 0) ack_needed = 1;

    if (after(ack, remote_acked)) {
        // Must come before `apply_ack`, which would otherwise move its cursors past packets that
        // were never sent.
        if (after(ack, packets_sent)) return decoding_error("_status_buffer.valid_ack(_remote_acked)");
        apply_ack(ack);
    }

    const u8 *reliable = bytes + DATAGRAM_HEADER_SIZE;
    if (id == next_expected) {
        handler.function(handler.context, peer, id, reliable, h.reliable_size, delay);
        ++next_expected;
    } else if (after(id, next_expected) && can_hold(id)) {
        // Store first, hold second. An id held without its bytes would be stepped over by the
        // drain and its data lost. A duplicate reaches neither, and only its unreliable part is
        // delivered.
        if (h.reliable_size > 0 && !store_received(id, reliable, h.reliable_size)) {
            logf(LOG_WARNING, "Reliable receive buffer overflow (%d + %d) from %llx",
                 int(receive_buffer.used()), int(h.reliable_size), ull(peer));
            dump_receive_buffer(report);
            broken = 1;
            return;
        }
        hold(id, h.reliable_size > 0);
    }
    // A packet that closes a gap releases those behind it: with 7 expected and 8 and 9 held, the
    // arrival of 7 delivers 7, 8 and 9 and leaves 10 expected.
    drain_pending(handler, delay);
    if (next_expected != expected_at_last_check) {
        nack_baseline = 0;
        expected_at_last_check = next_expected;
    }
    // Unreliable bytes go out last, after each reliable part that has become due, and also for
    // packets that came early or twice.
    handler.function(handler.context, peer, id, reliable + h.reliable_size, u32(unreliable_size), delay);
}

void Connection::apply_ack(u32 ack) {
    remote_acked = ack;
    u32 from = ack_cursor;
    // The status table has one slot per id modulo WINDOW. Slots of older ids have been reused by
    // newer packets and must not be marked on their behalf.
    if (packets_sent - from > WINDOW) from = packets_sent - WINDOW;
    // The ack itself is excluded, as it names the next packet the peer expects: cursor 9 and ack
    // 12 mark 9, 10 and 11. Only entries in the sent state change.
    for (u32 id = from; after(ack, id); ++id)
        if (packet_status_table[id % WINDOW] == PACKET_SENT)
            packet_status_table[id % WINDOW] = PACKET_ACKNOWLEDGED;
    ack_cursor = ack;
    // Not every packet has a record in the send buffer, so the front is popped only when its id
    // matches. This relies on the records being in id order.
    while (after(remote_acked, oldest_unacked)) {
        if (!send_buffer.sent_empty() && send_buffer.sent.front().id == oldest_unacked)
            send_buffer.pop_sent();
        ++oldest_unacked;
    }
    time_since_ack_progress = 0;
}

bool Connection::can_hold(u32 id) const {
    // `next_expected` itself qualifies, since a resend can bring the very packet waited for. The
    // window limit keeps ids that share a mark slot from being held together.
    return after(id, next_expected) || id == next_expected
               ? id - next_expected < WINDOW && !pending_marks[id % WINDOW]
               : false;
}

void Connection::hold(u32 id, bool has_data) {
    pending_marks[id % WINDOW] = 1;
    pending.push_back({id, u8(has_data)});
    // Sifts the new entry up a binary heap ordered by `after`, so the earliest id ends up at index
    // 0 even across a wrap.
    for (u32 i = pending.size() - 1; i > 0;) {
        const u32 parent = (i - 1) / 2;
        if (!after(pending[parent].packet_id, pending[i].packet_id)) break;
        const PendingPacket t = pending[i];
        pending[i] = pending[parent];
        pending[parent] = t;
        i = parent;
    }
}

Connection::PendingPacket Connection::pop_pending() {
    // The caller makes sure `pending` is not empty.
    const PendingPacket top = pending[0];
    // The last entry takes the root's place and sinks below any earlier child. With a single entry
    // this copies it onto itself and the pop empties the heap.
    pending[0] = pending.back();
    pending.pop_back();
    const u32 n = pending.size();
    for (u32 i = 0;;) {
        u32 smallest = i;
        const u32 l = 2 * i + 1, r = l + 1;
        if (l < n && after(pending[smallest].packet_id, pending[l].packet_id)) smallest = l;
        if (r < n && after(pending[smallest].packet_id, pending[r].packet_id)) smallest = r;
        if (smallest == i) break;
        const PendingPacket t = pending[i];
        pending[i] = pending[smallest];
        pending[smallest] = t;
        i = smallest;
    }
    // Frees the slot for the id one window later.
    pending_marks[top.packet_id % WINDOW] = 0;
    return top;
}

bool Connection::store_received(u32 id, const u8 *bytes, u32 size) {
    // The whole record is checked for room first, so a refused one leaves nothing half written in
    // the ring.
    if (receive_buffer.free_bytes() < RECEIVE_RECORD_HEADER + size) {
        receive_buffer.error = 1;
        return false;
    }
    // Record layout: id at offset 0, a byte at 4 that is 1 until the record is taken, payload size
    // at 5, then the payload.
    u8 header[RECEIVE_RECORD_HEADER];
    memcpy(header, &id, 4);
    header[4] = 1;
    memcpy(header + 5, &size, 4);
    receive_buffer.write(header, RECEIVE_RECORD_HEADER);
    receive_buffer.write(bytes, size);
    return true;
}

bool Connection::take_received(u32 id, u8 *out, u32 &size) {
    ByteRing &rb = receive_buffer;
    // The ring gives back space only at its front. Records taken from the middle are just flagged,
    // and this steps over them once they are leading.
    auto free_leading = [&rb] {
        while (!rb.empty()) {
            u8 valid;
            rb.peek(rb.read_position + 4, &valid, 1);
            if (valid) break;
            rb.read_position += RECEIVE_RECORD_HEADER + rb.peek_u32(rb.read_position + 5);
        }
    };
    free_leading();
    for (u64 at = rb.read_position; at < rb.write_position;) {
        u8 valid;
        rb.peek(at + 4, &valid, 1);
        const u32 n = rb.peek_u32(at + 5);
        if (valid && rb.peek_u32(at) == id) {
            size = n;
            // No bound is checked here: `out` must hold TAKE_BUFFER_SIZE bytes, and both callers
            // of `store_received` refuse anything larger.
            rb.peek(at + RECEIVE_RECORD_HEADER, out, n);
            if (at == rb.read_position) {
                rb.read_position += RECEIVE_RECORD_HEADER + n;
                // With 8, 9 and 10 stored, taking 9 only clears its flag; taking 8 then frees 8
                // and 9 together.
                free_leading();
            } else {
                const u8 taken = 0;
                rb.poke(at + 4, &taken, 1); // freed once every record before it is
            }
            return true;
        }
        at += RECEIVE_RECORD_HEADER + n;
    }
    return false;
}

void Connection::drain_pending(const StreamHandler &handler, float delay) {
    // Also removes entries that are already behind. If 7 is held from a resend and then arrives in
    // its own datagram, the held copy is taken out to free its space but not delivered again.
    while (!pending.empty() && !after(pending[0].packet_id, next_expected)) {
        const PendingPacket p = pop_pending();
        u32 size = 0;
        if (p.has_data && take_received(p.packet_id, take_buffer, size) && p.packet_id == next_expected)
            handler.function(handler.context, peer, p.packet_id, take_buffer, size, delay);
        // An entry without data still moves the count on, which is how packets with nothing to
        // repeat are passed.
        if (p.packet_id == next_expected) ++next_expected;
        // The handler may have broken the connection during the call.
        if (broken) return;
    }
}

void Connection::handle_section(u32 type, BitReader &nbs, const StreamReport *report) {
    if (broken) {
        // The section's bits must still be consumed, or the reader would not stand at the start of
        // the next section.
        skip_section(type, nbs, false);
        return;
    }
    switch (type) {
    case CONNECTION_SECTION_PING: {
        const u16 id = nbs.read_u16();
        if (nbs.failed()) {
            logf(LOG_WARNING, "Received a broken ping packet.");
        } else {
            ++received_ping_count;
            // Keeps the last ten pings, each with the datagram count at its arrival.
            received_pings[received_ping_count % 10] = {id, datagrams_received};
        }
        pong_due = 1;
        break;
    }
    case CONNECTION_SECTION_PONG:
        handle_pong(nbs);
        break;
    case CONNECTION_SECTION_NACK: {
        const u16 wire = nbs.read_u16();
        if (nbs.failed()) return decoding_error("nbs.error == 0");
        const u32 id = unwrap_id(wire, remote_acked, 16);
        // An id equal to `next_packet_id` passes; only one beyond it is an error.
        if (after(id, next_packet_id)) return decoding_error("packet <= _packet_id");
        on_nack(id);
        break;
    }
    case CONNECTION_SECTION_RESEND: {
        const u16 first_wire = nbs.read_u16();
        const u16 end_wire = nbs.read_u16();
        if (nbs.failed()) return decoding_error("nbs.error == 0");
        const u32 first = unwrap_id(first_wire, next_expected, 16);
        const u32 end = unwrap_id(end_wire, next_expected, 16);
        if (!after(end, first)) return decoding_error("end > begin");
        // Only the window ahead is held; the sender repeats what lies beyond.
        const u32 from = after(first, next_expected) ? first : next_expected;
        // Marks the half-open range as having no data to wait for: with 22 expected, a range of 20
        // to 24 holds 22 and 23.
        for (u32 id = from; after(end, id) && id - next_expected < WINDOW; ++id)
            if (can_hold(id)) hold(id, false);
        break;
    }
    case CONNECTION_SECTION_RESEND_BUFFER: {
        const u16 wire = nbs.read_u16();
        const u32 size = nbs.read_u16();
        if (nbs.failed()) return decoding_error("nbs.error == 0");
        // The payload is read straight from the reader's memory below, so its size must be proven
        // to fit first.
        if (size > nbs.remaining()) return decoding_error("size <= nbs.remaining()");
        if (size > TAKE_BUFFER_SIZE) return decoding_error("size <= TAKE_BUFFER_SIZE");
        const u32 id = unwrap_id(wire, next_expected, 16);
        if (can_hold(id)) {
            if (!store_received(id, nbs.current, size)) {
                logf(LOG_WARNING, "Reliable receive buffer overflow (%d + %d) from %llx.",
                     int(receive_buffer.used()), int(size), ull(peer));
                dump_receive_buffer(report);
                broken = 1;
            } else {
                hold(id, true);
            }
        }
        // Skipped in each case, stored or not, to leave the reader behind the payload.
        nbs.skip_bytes(size);
        break;
    }
    default:
        break;
    }
}

void Connection::handle_pong(BitReader &nbs) {
    const u32 bytes = read_varint(nbs);
    const u32 packets = read_varint(nbs);
    nbs.align();
    const u16 older = nbs.read_u16();
    const u16 newest = nbs.read_u16();
    if (nbs.failed()) {
        logf(LOG_WARNING, "Received a broken pong packet.");
        return decoding_error("nbs.error == 0");
    }
    measured_rate = float(bytes) / 1125.0f;
    if (i16(u16(older - newest)) < 0) {
        const SentPing *o = nullptr, *n = nullptr;
        for (const SentPing &e : sent_pings) {
            // Passes over unused slots, so that a ping id of 0 cannot match one of them.
            if (e.id == 0 && e.datagrams_sent == 0) continue;
            if (e.id == older) o = &e;
            if (e.id == newest) n = &e;
        }
        if (o && n) {
            unanswered_pings = 0;
            const u32 sent = n->datagrams_sent - o->datagrams_sent;
            // Compares what the peer counted between two pings with what was sent between them: 38
            // of 40 gives a loss of 0.05. The clamp covers counts higher than the number sent.
            float loss = sent ? 1.0f - float(packets) / float(sent) : 0.0f;
            loss_ratio = loss < 0 ? 0 : loss > 1 ? 1 : loss;
        }
    }
    const u64 now = os::performance_counter();
    const float sample = float(double(now - ping_send_time) / double(os::performance_frequency()));
    ping_send_time = now;
    // The first sample fills all eight slots, so no slot is left without a real measurement; later
    // samples replace them in turn.
    if (round_trip_index < 0) {
        for (float &s : round_trip)
            s = sample;
        round_trip_index = 0;
    } else {
        round_trip[round_trip_index] = sample;
        round_trip_index = (round_trip_index + 1) % 8;
    }
    if (bandwidth_table) {
        // The table belongs to the manager and not to this connection, hence the lock around the
        // write.
        ScopedLock lock(connection_lock());
        bandwidth_table->record(peer).measured_rate = measured_rate;
    }
    time_since_pong = 0;
}

void Connection::dump_receive_buffer(const StreamReport *report) {
    if (!report || !report->function || receive_buffer.empty()) return;
    ByteRing &rb = receive_buffer;
    // Payloads alone always fit in `used()` bytes, since that also counts the record headers.
    u8 *scratch = static_cast<u8 *>(allocator->allocate(rb.used(), 4).pointer);
    // Two passes over the same records, first those still waiting, then those taken but not yet
    // freed. The ring is only peeked at, so its state does not change.
    for (u8 wanted : {u8(1), u8(0)}) {
        u32 n = 0;
        for (u64 at = rb.read_position; at < rb.write_position;) {
            u8 valid;
            rb.peek(at + 4, &valid, 1);
            const u32 size = rb.peek_u32(at + 5);
            if (valid == wanted) {
                rb.peek(at + RECEIVE_RECORD_HEADER, scratch + n, size);
                n += size;
            }
            at += RECEIVE_RECORD_HEADER + size;
        }
        if (!n) continue;
        logging::log(LOG_INFO, connection_detail::CHANNEL, wanted ? "Used part:\n" : "Unused part:\n");
        report->function(report->context, peer, scratch, n);
    }
    allocator->deallocate(scratch);
}

} // namespace tarrowen
