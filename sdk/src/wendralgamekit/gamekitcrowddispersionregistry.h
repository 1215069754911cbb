#pragma once

#include "wendralgamekit/gamekitcrowddispersionentry.h"
#include "wendralruntime/containers/hashtable.h"

namespace Ostra {

class NavData;
class NavGraph;
class TagVolume;

// The world's smart objects taking part in crowd dispersion, by key. Registering a key twice keeps
// the first entry (result 1); a fresh registration gives 0, as does a refused one.
class CrowdDispersionRegistry : public RefCountImpl {
public:
    u32 RegisterTagVolume(TagVolume *volume, float length, u32 capacity, float bucketDuration);
    u32 RegisterTagVolumeWithEnds(TagVolume *volume, const Vec3f &a, const Vec3f &b, u32 capacity,
                                  float bucketDuration);
    void RegisterNavGraphEdges(NavData *navData, u32 capacity, float bucketDuration);
    u32 RegisterNavGraphEdge(NavGraph *graph, u32 vertexIdx, u32 edgeIdx, u32 capacity, float bucketDuration);

    CrowdDispersionEntry *Find(const SmartObjectKey &key) const {
        Ptr<CrowdDispersionEntry> *entry = m_entries.Find(key);
        return entry ? entry->Get() : nullptr;
    }
    template <typename F> void ForEach(F &&visit) const {
        m_entries.ForEach([&](const SmartObjectKey &, const Ptr<CrowdDispersionEntry> &e) { visit(*e); });
    }
    uptr GetCount() const { return m_entries.GetCount(); }

private:
    u32 Register(const SmartObjectKey &key, const Vec3f &position, float length, u32 capacity,
                 float bucketDuration);

    HashTable<SmartObjectKey, Ptr<CrowdDispersionEntry>, SmartObjectKey::Hasher, true> m_entries;
};

} // namespace Ostra
