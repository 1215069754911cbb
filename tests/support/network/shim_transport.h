#pragma once

#include "application/network/transport.h"
#include "foundation/os/clock.h"

#include <memory>
#include <vector>

namespace tarrowen::test {

// What one direction of a link does to the datagrams that cross it. Chances are per datagram.
struct Impairment {
    double loss = 0;
    double duplicate = 0; // a second copy, impaired on its own
    double corrupt = 0;   // one bit flipped
    // A datagram may be overtaken by at most this many later ones, and overtake as many earlier.
    u32 reorder_window = 0;
    u32 delay_ms = 0; // on the performance counter, so a test clock steps it
};

struct ImpairmentCounters {
    u64 entered = 0; // offered to the line (refused ones not counted)
    u64 lost = 0;
    u64 duplicated = 0;
    u64 corrupted = 0;
    u64 delivered = 0;
    u64 refused = 0; // above the MTU
};

// One impaired direction: datagrams wait in it until due, and leave in an order shuffled within
// the window. Seeded, so one seed and one sequence of calls give the same result byte for byte.
class ImpairedLine {
public:
    struct Datagram {
        PeerId peer;
        std::vector<u8> bytes;
        u64 due, priority, sequence;
    };

    ImpairedLine(const Impairment &impairment, u64 seed) : impairment(impairment), state(seed) {}

    void enter(PeerId peer, const u8 *bytes, u32 size) {
        ++counters.entered;
        if (chance(impairment.loss)) {
            ++counters.lost;
            return;
        }
        const u32 copies = chance(impairment.duplicate) ? 2 : 1;
        counters.duplicated += copies - 1;
        const u64 due =
            os::performance_counter() + u64(impairment.delay_ms) * os::performance_frequency() / 1000;
        for (u32 c = 0; c < copies; ++c) {
            Datagram d = {peer, std::vector<u8>(bytes, bytes + size), due, 0, next_sequence++};
            if (size && chance(impairment.corrupt)) {
                d.bytes[next() % size] ^= u8(1u << (next() % 8));
                ++counters.corrupted;
            }
            // Leaving in order of sequence + [0, window] bounds every move by the window.
            d.priority = d.sequence + next() % (u64(impairment.reorder_window) + 1);
            held.push_back(std::move(d));
        }
    }

    // The next datagram due now. Unless `flush`, only one that no later datagram may still overtake.
    bool take(Datagram &out, bool flush) {
        const u64 now = os::performance_counter();
        size_t best = held.size();
        for (size_t i = 0; i < held.size(); ++i) {
            if (held[i].due > now) continue;
            if (best == held.size() || held[i].priority < held[best].priority ||
                (held[i].priority == held[best].priority && held[i].sequence < held[best].sequence))
                best = i;
        }
        if (best == held.size() || (!flush && held[best].priority >= next_sequence)) return false;
        out = std::move(held[best]);
        held.erase(held.begin() + std::ptrdiff_t(best));
        ++counters.delivered;
        return true;
    }

    size_t waiting() const { return held.size(); }

    Impairment impairment;
    ImpairmentCounters counters;

private:
    // splitmix64: small, and the same on every platform.
    u64 next() {
        u64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    bool chance(double p) { return p > 0 && double(next() >> 11) * 0x1.0p-53 < p; }

    u64 state;
    u64 next_sequence = 0;
    std::vector<Datagram> held;
};

// A transport that impairs another: per direction loss, duplication, reordering, delay and
// corruption, and optionally a lower MTU. Sends leave for the inner transport once due and out of
// the reorder window, at the latest on the next `receive` or `pump`; received datagrams are all
// read from the inner transport on each `receive` and handed out as they come due. The direct
// channel passes untouched, as a reliable channel would.
class ShimTransport : public Transport {
public:
    ShimTransport(Transport &inner, u64 seed, const Impairment &send_side = {},
                  const Impairment &receive_side = {}, u32 mtu_limit = 0)
        : inner(inner), outgoing(send_side, seed), incoming(receive_side, seed ^ 0x5DEECE66Dull),
          mtu_limit(mtu_limit) {}

    bool can_talk_to(PeerId peer) override { return inner.can_talk_to(peer); }
    bool send(PeerId peer, const u8 *bytes, u32 size) override {
        if (!inner.can_talk_to(peer)) return false;
        if (size > mtu()) {
            ++outgoing.counters.refused;
            return false;
        }
        outgoing.enter(peer, bytes, size);
        release(false);
        return true; // a lost datagram is lost on the way, not refused
    }
    bool receive(const u8 *&bytes, u32 &size, PeerId &peer) override {
        current.reset();
        release(true);
        const u8 *b;
        u32 n;
        PeerId from;
        while (inner.receive(b, n, from))
            incoming.enter(from, b, n);
        ImpairedLine::Datagram d;
        if (!incoming.take(d, true)) return false;
        current.reset(new u8[d.bytes.size() + 1]);
        std::copy(d.bytes.begin(), d.bytes.end(), current.get());
        bytes = current.get();
        size = u32(d.bytes.size());
        peer = d.peer;
        return true;
    }
    void open_peer(PeerId peer) override { inner.open_peer(peer); }
    void remove_peer(PeerId peer) override { inner.remove_peer(peer); }
    PacketAuthenticator *create_packet_authenticator(Allocator &allocator, PeerId peer) override {
        return inner.create_packet_authenticator(allocator, peer);
    }
    bool send_direct(PeerId peer, const u8 *bytes, u32 size) override {
        return inner.send_direct(peer, bytes, size);
    }
    bool receive_direct(const u8 *&bytes, u32 &size, PeerId &peer) override {
        return inner.receive_direct(bytes, size, peer);
    }
    void set_send_buffer_size(u32 bytes) override { inner.set_send_buffer_size(bytes); }
    u32 mtu() override {
        const u32 m = inner.mtu();
        return mtu_limit && mtu_limit < m ? mtu_limit : m;
    }

    // Hands every due outgoing datagram to the inner transport.
    void pump() { release(true); }

    ImpairmentCounters &sent_counters() { return outgoing.counters; }
    ImpairmentCounters &received_counters() { return incoming.counters; }

    Transport &inner;
    ImpairedLine outgoing, incoming;
    u32 mtu_limit;

private:
    void release(bool flush) {
        ImpairedLine::Datagram d;
        while (outgoing.take(d, flush))
            inner.send(d.peer, d.bytes.data(), u32(d.bytes.size()));
    }

    std::unique_ptr<u8[]> current;
};

} // namespace tarrowen::test
