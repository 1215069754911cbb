#pragma once

#include "wendralgamekit/gamekithash.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/blobs/navtagblob.h"

#include <cmath>

namespace Ostra {

// A smart object as crowd dispersion knows it: NavTag words 0 (layer) and 1 (smart object), each
// 0xFFFFFFFF when the tag is shorter. Both absent is no smart object.
struct SmartObjectKey {
    u32 m_layerId = 0xFFFFFFFF;
    u32 m_smartObjectId = 0xFFFFFFFF;

    static SmartObjectKey FromWords(const u32 *words, u32 count) {
        SmartObjectKey key;
        if (count > 0) key.m_layerId = words[0];
        if (count > 1) key.m_smartObjectId = words[1];
        return key;
    }
    static SmartObjectKey FromNavTag(const NavTag *tag) {
        return tag ? FromWords(tag->m_words.GetValues(), tag->m_words.GetCount()) : SmartObjectKey();
    }
    bool IsValid() const { return m_layerId != 0xFFFFFFFF || m_smartObjectId != 0xFFFFFFFF; }
    bool operator==(const SmartObjectKey &o) const {
        return m_layerId == o.m_layerId && m_smartObjectId == o.m_smartObjectId;
    }

    // The key's eight bytes as they lie in memory, hashed from the last to the first.
    struct Hasher {
        static u64 Hash(const SmartObjectKey &key) {
            return GameKitHashBytes(5381, (u64(key.m_smartObjectId) << 32) | key.m_layerId, 8);
        }
    };
};

// Where a bot is and how fast it goes, for its expected arrival time at a smart object.
struct BotArrivalInfo {
    Vec3f m_position{0.0f, 0.0f, 0.0f};
    float m_speed = -1.0f;

    void Clear() { *this = BotArrivalInfo(); }
    float ArrivalTime(const Vec3f &at) const {
        const float dx = at.x - m_position.x;
        const float dy = at.y - m_position.y;
        return std::sqrt(dx * dx + dy * dy) * (1.0f / m_speed);
    }
};

} // namespace Ostra
