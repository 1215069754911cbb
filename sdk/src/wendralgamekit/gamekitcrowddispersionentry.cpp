/*
 * Counts expected arrivals per time bucket in a ring that can grow at both ends, and turns the
 * count in a bot's own bucket into a cost. Adding and removing both work out the bucket from the
 * arrival info, so a removal has to pass the info its addition used. m_firstBucketStart moves
 * whenever the front of the ring does, which keeps later lookups on the same buckets.
 */
#include "wendralgamekit/gamekitcrowddispersionentry.h"

#include <cmath>

namespace Ostra {

bool CrowdDispersionEntry::Reserve(uptr slots) {
    const uptr size = m_slots.GetSize();
    if (slots <= size) return true;
    Array<u32> grown;
    if (!grown.Resize(slots)) return false;
    // Unrolls the ring so that bucket k lands in slot k, which is why m_start can go back to 0
    // afterwards.
    for (u32 k = 0; k < m_used; ++k)
        grown[k] = m_slots[Slot(k)];
    m_slots = grown;
    if (m_slots.GetSize() != slots) return false;
    m_start = 0;
    return true;
}

bool CrowdDispersionEntry::Append(u32 count) {
    if (m_used == m_slots.GetSize() && !Reserve(m_used < 2 ? 4 : uptr(m_used) * 2)) return false;
    m_slots[Slot(m_used)] = count;
    ++m_used;
    return true;
}

bool CrowdDispersionEntry::Prepend(u32 count) {
    if (m_used == m_slots.GetSize() && !Reserve(m_used < 2 ? 4 : uptr(m_used) * 2)) return false;
    // Adding the size before taking 1 keeps the unsigned sum from wrapping: start 0 in 4 slots
    // becomes 3.
    m_start = u32((m_start + m_slots.GetSize() - 1) % m_slots.GetSize());
    m_slots[m_start] = count;
    ++m_used;
    return true;
}

bool CrowdDispersionEntry::BucketOffset(const BotArrivalInfo &info, float &time, float &d) const {
    if (!(info.m_speed > 0.0f)) return false;
    time = info.ArrivalTime(m_position);
    if (!std::isfinite(time)) return false;
    d = (time - m_firstBucketStart) / m_bucketDuration;
    return std::isfinite(d);
}

void CrowdDispersionEntry::AddArrival(const BotArrivalInfo &info) {
    float t = 0.0f;
    float d = 0.0f;
    if (!BucketOffset(info, t, d)) return;
    const float alignedStart = std::floor(t / m_bucketDuration) * m_bucketDuration;
    if (m_used == 0) {
        if (Append(1)) m_firstBucketStart = alignedStart;
        return;
    }
    if (d < 0.0f) {
        // Empty buckets between the new first one and the old bucket 0.
        const float gap = std::ceil(-d) - 1.0f;
        // With the first bucket at 10, duration 2 and arrival at 5, d is -2.5 and gap is 2: the
        // new bucket starts at 4, with 6 and 8 empty. The float test comes first because
        // converting a huge gap to u32 is undefined.
        if (gap >= float(MaxBuckets) || m_used + 1 + u32(gap) > MaxBuckets) return;
        const u32 n = u32(gap);
        // Reserving everything up front means no Prepend below can fail halfway and leave the ring
        // out of step with its start time.
        if (!Reserve(m_used + 1 + n)) return;
        for (u32 i = 0; i < n; ++i)
            Prepend(0);
        Prepend(1);
        m_firstBucketStart = alignedStart;
        return;
    }
    if (d >= float(MaxBuckets)) return;
    const u32 k = u32(d);
    if (k < m_used) {
        ++m_slots[Slot(k)];
        return;
    }
    while (m_used < k)
        if (!Append(0)) return;
    Append(1);
}

void CrowdDispersionEntry::RemoveArrival(const BotArrivalInfo &info) {
    float t = 0.0f;
    float d = 0.0f;
    if (m_used == 0 || !BucketOffset(info, t, d) || d < 0.0f || d >= float(m_used)) return;
    u32 &count = m_slots[Slot(u32(d))];
    if (count == 0) return;
    if (--count != 0) return;
    // Drops leading empty buckets only. Counts 0, 0, 3 starting at 4 with duration 2 become a
    // single 3 starting at 8.
    u32 empty = 0;
    while (empty < m_used && GetBucket(empty) == 0)
        ++empty;
    if (empty == 0) return;
    if (empty == m_used) {
        m_start = 0;
        m_used = 0;
    } else {
        m_start = Slot(empty);
        m_used -= empty;
    }
    m_firstBucketStart += float(empty) * m_bucketDuration;
}

u32 CrowdDispersionEntry::GetBucketIndex(const BotArrivalInfo &info) const {
    float t = 0.0f;
    float d = 0.0f;
    if (m_used == 0 || !BucketOffset(info, t, d) || d < 0.0f || d >= float(m_used)) return 0xFFFFFFFF;
    return u32(d);
}

float CrowdDispersionEntry::GetCostForBot(const BotArrivalInfo &info) const {
    const u32 k = GetBucketIndex(info);
    if (k == 0xFFFFFFFF) return 0.0f;
    // For example 3 arrivals, duration 2, speed 4 and length 12 cost 3 * 2 * 4 / 12 = 2.
    return float(GetBucket(k)) * m_bucketDuration * info.m_speed / m_length;
}

} // namespace Ostra
