/*
 * Keeps a cost multiplier per layer id whose sign says whether the layer may be used: 2.5 is
 * allowed, -2.5 is forbidden but remembers 2.5 for AllowLayer. For ids below 32 a bit in the mask
 * repeats that answer. SetEntry updates mask and list together, so changes to a single layer go
 * through it. A layer with no entry and no cleared bit is allowed.
 */
#include "wendralgamekit/gamekitnavtaglayercosttable.h"

#include "wendralruntime/log/log.h"

namespace Ostra {

namespace {
constexpr u32 NoLayer = 0xFFFFFFFF;
}

// The base is built afresh, so a copy does not take over the other table's reference count.
NavTagLayerCostTable::NavTagLayerCostTable(const NavTagLayerCostTable &other)
    : RefCountImpl(), m_allowedLayersMask(other.m_allowedLayersMask), m_entries(other.m_entries) {}

NavTagLayerCostTable &NavTagLayerCostTable::operator=(const NavTagLayerCostTable &other) {
    if (this == &other) return *this;
    m_allowedLayersMask = other.m_allowedLayersMask;
    m_entries = other.m_entries;
    return *this;
}

void NavTagLayerCostTable::Reset() {
    m_allowedLayersMask = 0xFFFFFFFF;
    m_entries.Clear();
}

const float *NavTagLayerCostTable::FindEntry(u32 layerId) const {
    for (const LayerCostEntry &e : m_entries)
        if (e.m_layerId == layerId) return &e.m_multiplier;
    return nullptr;
}

float *NavTagLayerCostTable::FindEntry(u32 layerId) {
    return const_cast<float *>(static_cast<const NavTagLayerCostTable *>(this)->FindEntry(layerId));
}

void NavTagLayerCostTable::SetEntry(u32 layerId, float value) {
    if (layerId < 32) {
        if (value > 0.0f)
            m_allowedLayersMask |= 1u << layerId;
        else
            m_allowedLayersMask &= ~(1u << layerId);
    }
    if (float *m = FindEntry(layerId)) {
        *m = value;
        return;
    }
    m_entries.PushBack(LayerCostEntry{layerId, value});
}

void NavTagLayerCostTable::SetLayerCostMultiplier(u32 layerId, float multiplier) {
    if (layerId == NoLayer) {
        if (multiplier != 1.0f)
            OSTRA_LOG_WARNING(
                "Cannot add LayerID OvUInt32MAXVAL since OvUInt32MAXVAL means no layer, and in that "
                "case layer cost multiplier will always be 1.0f");
        return;
    }
    // Zero is not stored but forbids the layer, so an earlier multiplier survives for AllowLayer.
    if (multiplier != 0.0f)
        SetEntry(layerId, multiplier);
    else
        ForbidLayer(layerId);
}

void NavTagLayerCostTable::ForbidLayer(u32 layerId) {
    if (layerId == NoLayer || MaskSays(layerId, false)) return;
    if (const float *m = FindEntry(layerId)) {
        if (*m > 0.0f) SetEntry(layerId, -*m);
        return;
    }
    // With no multiplier to remember, -1 makes a later AllowLayer give the neutral 1.
    SetEntry(layerId, -1.0f);
}

void NavTagLayerCostTable::AllowLayer(u32 layerId) {
    if (layerId == NoLayer || MaskSays(layerId, true)) return;
    const float *m = FindEntry(layerId);
    if (!m || *m > 0.0f) return;
    SetEntry(layerId, *m < 0.0f ? -*m : 1.0f);
}

bool NavTagLayerCostTable::GetLayerCostMultiplier(u32 layerId, float *multiplier) const {
    if (layerId == NoLayer) return true;
    if (layerId < 32) {
        if (MaskSays(layerId, false)) return false;
        // A caller that only wants yes or no gets its answer from the mask, without a list search.
        if (!multiplier) return true;
    }
    const float *m = FindEntry(layerId);
    // The caller's value is left untouched here, so it has to be set beforehand.
    if (!m) return true;
    if (*m <= 0.0f) return false;
    if (multiplier) *multiplier = *m;
    return true;
}

} // namespace Ostra
