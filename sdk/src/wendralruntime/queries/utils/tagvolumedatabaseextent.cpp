/*
 * Turns a tag volume's box into the grown box and cell range it covers in each bound database.
 * Bind takes the list and sizes the extents to it, Compute then fills them, and lookups go from a
 * database's index in the world to its place in the list. An extent stays empty when its database,
 * metrics or box give no usable range.
 */
#include "wendralruntime/queries/utils/tagvolumedatabaseextent.h"

#include "wendralruntime/database/database.h"

#include <cmath>

namespace Ostra {

namespace {
bool IsFinite(const Vec3f &v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

void TagVolumeDatabaseExtent::ComputeDatabaseExtent(const Box3f &b, u32 flags, const Database &database) {
    Clear();
    const DatabaseGenMetrics &m = database.m_genMetrics;
    if (!m.IsDefined()) return;
    // With a pixel size of 0.5 and a radius of 0.5, the box grows by 1.5 on each horizontal side.
    const float margin = (m.pixelSize + m.entityRadius) * 1.5f;
    const float up = (flags & TagVolumeExtent_ToleranceUp) ? m.altitudeTolerance : 0.0f;
    float down = (flags & TagVolumeExtent_ToleranceDown) ? m.altitudeTolerance : 0.0f;
    // The downward parts add up: a tolerance of 0.5 and a height of 2 reach 2.5 lower.
    if (flags & TagVolumeExtent_HeightDown) down += m.entityHeight;
    Box3f grown;
    grown.m_min = Vec3f{b.m_min.x - margin, b.m_min.y - margin, b.m_min.z - down};
    grown.m_max = Vec3f{b.m_max.x + margin, b.m_max.y + margin, b.m_max.z + up};
    // An empty or damaged box, or unusable metrics, would turn into a meaningless cell range.
    if (!IsFinite(grown.m_min) || !IsFinite(grown.m_max)) return;
    WorldIntegerPos low, high;
    m.GetWorldIntegerPos(CoordPos64{m.WorldToInteger(grown.m_min.x), m.WorldToInteger(grown.m_min.y)}, low);
    m.GetWorldIntegerPos(CoordPos64{m.WorldToInteger(grown.m_max.x), m.WorldToInteger(grown.m_max.y)}, high);
    // Both boxes are written only past this test, so they are set together or stay empty together.
    if (low.m_cellPos.x == INT_MAX || high.m_cellPos.x == INT_MAX) return;
    m_box = grown;
    m_cellBox = CellBox(low.m_cellPos.x, low.m_cellPos.y, high.m_cellPos.x, high.m_cellPos.y);
}

void TagVolumeDatabaseExtents::Bind(DatabaseBinding *binding) {
    m_binding = binding;
    Reallocate();
}

void TagVolumeDatabaseExtents::Reallocate() {
    m_extents.ClearAndRelease();
    if (m_binding) m_extents.Resize(m_binding->GetBoundDatabaseCount());
}

void TagVolumeDatabaseExtents::Release() {
    FreeExtents();
    m_binding.Reset();
}

void TagVolumeDatabaseExtents::Compute(const Box3f &volumeBox, u32 flags) {
    for (uptr i = 0; i < m_extents.GetSize(); ++i) {
        const Database *database = m_binding ? m_binding->GetBoundDatabase(u32(i)) : nullptr;
        if (!database || !database->m_genMetrics.IsDefined())
            m_extents[i].Clear();
        else
            m_extents[i].ComputeDatabaseExtent(volumeBox, flags, *database);
    }
}

const TagVolumeDatabaseExtent *TagVolumeDatabaseExtents::GetExtentOfDatabase(u32 databaseIndexInWorld) const {
    const i32 position =
        m_binding ? m_binding->GetBoundDatabaseIdx(databaseIndexInWorld) : DatabaseBinding::NotBound;
    // The size is checked because FreeExtents empties the array while the binding stays.
    return position != DatabaseBinding::NotBound && u32(position) < m_extents.GetSize()
               ? &m_extents[u32(position)]
               : nullptr;
}

} // namespace Ostra
