#pragma once

#include "application/network/transport.h"
#include "foundation/collection/hash_map.h"

namespace tarrowen {

// Bytes a connection may still send: refilled by `rate` per second up to `capacity`.
struct TokenBucket {
    float value;
    float capacity;
    float rate; // bytes per second
};

// What quality of service knows of one peer. Rates are in kbit/s (125 bytes per second).
struct BandwidthRecord {
    float timer; // seconds to the next adjustment
    float rate;
    float measured_rate; // what the peer reports receiving from us; kept for inspection only
    u8 valid;            // the loss below is current (the peer answers its pings)
    float loss;
};

// The per-peer sending rates of one connection manager, sharing `total_rate` between its peers and
// adapting each to the loss its peer reports.
struct BandwidthTable {
    enum : u32 { ADJUST_INTERVAL = 10 };

    BandwidthTable(Allocator &allocator, float minimum_rate, float initial_rate, float total_rate);

    // The peer's record, made with the initial rate when missing.
    BandwidthRecord &record(PeerId peer);
    void add_peer(PeerId peer);
    void remove_peer(PeerId peer);
    // Every rate into [minimum, total / peers].
    void clamp_all();
    // Once per frame on the main thread: every ten seconds a peer with current loss figures goes
    // up 5% (loss at most 10%) or down by the same factor.
    void adapt(float dt);
    // Bytes of socket send buffer for the total rate: 150 ms of it, within [3600, 65536].
    u32 socket_buffer_size() const;

    HashMap<PeerId, BandwidthRecord> records;
    float minimum_rate;
    float initial_rate;
    float total_rate;
};

} // namespace tarrowen
