#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

// Per-layer crossing rule of NavTags (word 0 is the layer id): allowed with a cost multiplier,
// or forbidden. A forbidden layer keeps its multiplier negated so that allowing it restores it.
// Layers 0 to 31 also live in a bit mask, which answers their refusal with one test.
class NavTagLayerCostTable : public RefCountImpl {
public:
    struct LayerCostEntry {
        u32 m_layerId = 0xFFFFFFFF;
        float m_multiplier = 1.0f;
    };

    NavTagLayerCostTable() = default;
    NavTagLayerCostTable(const NavTagLayerCostTable &other);
    NavTagLayerCostTable &operator=(const NavTagLayerCostTable &other);

    void Reset();
    void SetLayerCostMultiplier(u32 layerId, float multiplier);
    void AllowLayer(u32 layerId);
    void ForbidLayer(u32 layerId);
    // Whether the layer may be crossed; writes its multiplier when an allowing entry has one.
    bool GetLayerCostMultiplier(u32 layerId, float *multiplier) const;
    float *FindEntry(u32 layerId);
    const float *FindEntry(u32 layerId) const;

    u32 GetAllowedLayersMask() const { return m_allowedLayersMask; }
    uptr GetEntryCount() const { return m_entries.GetSize(); }

private:
    void SetEntry(u32 layerId, float value);
    bool MaskSays(u32 layerId, bool allowed) const {
        return layerId < 32 && (((m_allowedLayersMask >> layerId) & 1u) != 0) == allowed;
    }

    u32 m_allowedLayersMask = 0xFFFFFFFF;
    Array<LayerCostEntry> m_entries;
};

} // namespace Ostra
