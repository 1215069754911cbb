/*
 * Answers and edits crossing rules kept as one signed float per id: a positive value is the cost
 * multiplier, and zero or less forbids. An id that has no entry may be crossed.
 */
#include "wendralgamekit/gamekitsmartobjectcosttable.h"

#include "wendralruntime/log/log.h"

namespace Ostra {

namespace {
constexpr u32 NoSmartObject = 0xFFFFFFFF;
}

bool SmartObjectCostTable::GetCost(u32 id, float *multiplier) const {
    if (m_table.GetCount() == 0 || id == NoSmartObject) return true;
    const float *m = m_table.Find(id);
    if (!m) {
        OSTRA_LOG_ERROR("SmartObject with ID(%u) not found, it will be ignored", id);
        return true;
    }
    if (*m <= 0.0f) return false;
    if (multiplier) *multiplier = *m;
    return true;
}

void SmartObjectCostTable::SetCost(u32 id, float multiplier) {
    m_table.Insert(id, multiplier);
}

void SmartObjectCostTable::Unset(u32 id) {
    m_table.Remove(id);
}

// Flipping the sign brings back what Forbid kept: 2.5 forbidden is -2.5, and allowed again 2.5. A
// zero holds nothing to bring back, so it becomes 1.
void SmartObjectCostTable::Allow(u32 id) {
    if (id == NoSmartObject) return;
    float *m = m_table.Find(id);
    if (!m)
        m_table.Insert(id, 1.0f);
    else if (*m < 0.0f)
        *m = -*m;
    else if (*m == 0.0f)
        *m = 1.0f;
}

void SmartObjectCostTable::Forbid(u32 id) {
    if (id == NoSmartObject) return;
    float *m = m_table.Find(id);
    if (!m)
        m_table.Insert(id, -1.0f);
    else if (*m > 0.0f)
        *m = -*m;
}

} // namespace Ostra
