#pragma once

#include "wendralgamekit/gamekitsmartobjectkey.h"
#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

// One smart object taking part in crowd dispersion: how many bots may arrive in one time bucket,
// where it is, and a ring of arrival counts per bucket, bucket 0 starting at `m_firstBucketStart`.
class CrowdDispersionEntry : public RefCountImpl {
public:
    // Arrivals that would need more buckets than this are not counted.
    static constexpr u32 MaxBuckets = 4096;

    CrowdDispersionEntry(u32 capacity, const Vec3f &position, float length, float bucketDuration)
        : m_capacity(capacity), m_position(position), m_length(length), m_bucketDuration(bucketDuration) {}

    void AddArrival(const BotArrivalInfo &info);
    void RemoveArrival(const BotArrivalInfo &info);
    float GetCostForBot(const BotArrivalInfo &info) const;
    // The bucket of the bot's arrival, 0xFFFFFFFF when there is none.
    u32 GetBucketIndex(const BotArrivalInfo &info) const;

    u32 GetUsedBucketCount() const { return m_used; }
    u32 GetBucket(u32 k) const { return m_slots[Slot(k)]; }

    u32 m_capacity;
    Vec3f m_position;
    float m_length;
    float m_bucketDuration;
    float m_firstBucketStart = -1.0f;

private:
    // Arrival time from bucket 0 in buckets; false for a bot that never arrives.
    bool BucketOffset(const BotArrivalInfo &info, float &time, float &d) const;
    u32 Slot(u32 k) const { return u32((m_start + k) % m_slots.GetSize()); }
    bool Reserve(uptr slots);
    bool Append(u32 count);
    bool Prepend(u32 count);

    Array<u32> m_slots;
    u32 m_start = 0;
    u32 m_used = 0;
};

} // namespace Ostra
