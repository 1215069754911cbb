#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

// The cost of each NavTag layer for the bots and queries that carry it: a multiplier and whether
// the layer may be crossed, by layer id. A least form that stores and answers; the game kit's full
// table replaces it.
class NavTagLayerCostTable : public RefCountImpl {
public:
    struct Entry {
        i32 m_layer = -1;
        float m_costMultiplier = 1.0f;
        bool m_allowed = true;
    };

    void SetLayerCostMultiplier(i32 layer, float multiplier) { Find(layer).m_costMultiplier = multiplier; }
    void AllowLayer(i32 layer) { Find(layer).m_allowed = true; }
    void ForbidLayer(i32 layer) { Find(layer).m_allowed = false; }
    // Null when the layer has no entry.
    const Entry *Get(i32 layer) const {
        for (const Entry &e : m_entries)
            if (e.m_layer == layer) return &e;
        return nullptr;
    }

private:
    Entry &Find(i32 layer) {
        for (Entry &e : m_entries)
            if (e.m_layer == layer) return e;
        Entry added;
        added.m_layer = layer;
        m_entries.PushBack(added);
        return m_entries.Back();
    }

    Array<Entry> m_entries;
};

} // namespace Ostra
