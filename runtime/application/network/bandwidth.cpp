/*
 * Keeps one sending rate per peer and pulls the rates back into bounds when peers are added or
 * removed and when a peer's timer runs out.
 */
#include "application/network/bandwidth.h"

namespace tarrowen {

BandwidthTable::BandwidthTable(Allocator &a, float minimum, float initial, float total)
    : records(a), minimum_rate(minimum), initial_rate(initial), total_rate(total) {}

BandwidthRecord &BandwidthTable::record(PeerId peer) {
    const u32 i = records.find(peer);
    if (i != HASH_MAP_END) return records.entries[i].value;
    BandwidthRecord &r = records[peer];
    r = {float(ADJUST_INTERVAL), initial_rate, 0, 0, 0};
    return r;
}

void BandwidthTable::add_peer(PeerId peer) {
    records[peer] = {float(ADJUST_INTERVAL), initial_rate, 0, 0, 0};
    clamp_all();
}

void BandwidthTable::remove_peer(PeerId peer) {
    records.remove(peer);
    clamp_all();
}

// The minimum is applied last and wins: a total of 100 over 4 peers with a minimum of 40 gives
// each 40, above the share of 25. Callers loop over the records, so the count is not zero.
static void clamp(float &rate, const BandwidthTable &t) {
    const float share = t.total_rate / float(t.records.count);
    if (rate > share) rate = share;
    if (rate < t.minimum_rate) rate = t.minimum_rate;
}

void BandwidthTable::clamp_all() {
    for (auto &e : records)
        clamp(e.value.rate, *this);
}

void BandwidthTable::adapt(float dt) {
    for (auto &e : records) {
        BandwidthRecord &r = e.value;
        r.timer -= dt;
        if (r.timer >= 0) continue;
        r.timer = float(ADJUST_INTERVAL);
        // 0.952381 is 1 / 1.05, so one step down undoes one step up.
        if (r.valid) r.rate *= r.loss <= 0.1f ? 1.05f : 0.952381f;
        clamp(r.rate, *this);
    }
}

u32 BandwidthTable::socket_buffer_size() const {
    // 18.75 bytes per kbit/s: 1000 gives 18750, while 100 gives 1875 and is raised to 3600.
    const u32 size = u32(double(total_rate) * 1000.0 * 0.01875);
    return size > 65536 ? 65536 : size < 3600 ? 3600 : size;
}

} // namespace tarrowen
