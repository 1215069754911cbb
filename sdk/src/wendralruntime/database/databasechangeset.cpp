/*
 * Records what one update changed, as a box, a flag and in four cases a counter per kind of
 * change. Reports climb from the specific to the general: a dynamic floor change is also a navmesh
 * change, and that is also a general one. Reset starts the next set, and MergeInto folds a set
 * into a longer-running one.
 */
#include "wendralruntime/database/databasechangeset.h"

#include "wendralruntime/navdata/navdata.h"

namespace Ostra {

// Two opposite corners are enough to cover the other box.
void WidenCellBox(CellBox &box, const CellBox &by) {
    if (by.IsEmpty()) return;
    box.ExpandByPos(by.m_minX, by.m_minY);
    box.ExpandByPos(by.m_maxX, by.m_maxY);
}

namespace {
// Wraps from 0xFFFFFFFF to 1, so a counter starting at 1 does not come to 0.
void Bump(u32 &counter) {
    counter = counter == 0xFFFFFFFFu ? 1 : counter + 1;
}
} // namespace

void DatabaseChangeSet::WidenAndCount(const CellBox *box, u32 flag, u32 *counter) {
    if (box) WidenCellBox(m_boxes[flag], *box);
    // The box widens on each call that brings one, but the flag lets the counter move once per
    // set: two OnNavMeshChange calls take the navmesh and general counters from 1 to 2, not 3.
    if (m_flags[flag]) return;
    m_flags[flag] = 1;
    if (counter) Bump(*counter);
}

void DatabaseChangeSet::OnNavDataNavMeshChange(const CellBox &box) {
    WidenAndCount(&box, Box_NavDataNavMesh, nullptr);
    OnNavMeshChange(box);
}

void DatabaseChangeSet::OnDynamicFloorChange(const CellBox &box) {
    WidenAndCount(&box, Box_DynamicFloor, nullptr);
    OnNavMeshChange(box);
}

void DatabaseChangeSet::OnNavMeshChange(const CellBox &box) {
    WidenAndCount(&box, Box_NavMesh, &m_navMeshCounter);
    OnGeneralChange(box);
}

void DatabaseChangeSet::OnNavGraphChange(const CellBox &box) {
    WidenAndCount(&box, Box_NavGraph, &m_navGraphCounter);
    OnGeneralChange(box);
}

void DatabaseChangeSet::OnNavGraphChange() {
    // Without a box, the flag and counter still report the change while the recorded area stays as
    // it was.
    WidenAndCount(nullptr, Box_NavGraph, &m_navGraphCounter);
    OnGeneralChange();
}

void DatabaseChangeSet::OnAbstractGraphChange(const CellBox &box) {
    WidenAndCount(&box, Box_AbstractGraph, &m_abstractGraphCounter);
    OnGeneralChange(box);
}

void DatabaseChangeSet::OnAbstractGraphChange() {
    WidenAndCount(nullptr, Box_AbstractGraph, &m_abstractGraphCounter);
    OnGeneralChange();
}

void DatabaseChangeSet::OnGeneralChange(const CellBox &box) {
    WidenAndCount(&box, Box_General, &m_generalCounter);
}

void DatabaseChangeSet::OnGeneralChange() {
    WidenAndCount(nullptr, Box_General, &m_generalCounter);
}

void DatabaseChangeSet::Reset() {
    for (u32 b = 0; b < Box_Count; ++b) {
        m_boxes[b] = CellBox();
        m_flags[b] = 0;
    }
    m_addedNavData.ClearAndRelease();
    m_removedNavData.ClearAndRelease();
}

void DatabaseChangeSet::ComputeGeneralBox() {
    // The NavData navmesh and dynamic floor boxes can be left out, since their handlers widen the
    // navmesh box too.
    CellBox general;
    WidenCellBox(general, m_boxes[Box_NavMesh]);
    WidenCellBox(general, m_boxes[Box_NavGraph]);
    WidenCellBox(general, m_boxes[Box_AbstractGraph]);
    m_boxes[Box_General] = general;
}

void DatabaseChangeSet::MergeInto(DatabaseChangeSet &accumulated) const {
    // Counters are running values, so the latest ones are copied, not summed.
    accumulated.m_navMeshCounter = m_navMeshCounter;
    accumulated.m_navGraphCounter = m_navGraphCounter;
    accumulated.m_abstractGraphCounter = m_abstractGraphCounter;
    accumulated.m_generalCounter = m_generalCounter;
    for (u32 b = 0; b < Box_Count; ++b) {
        WidenCellBox(accumulated.m_boxes[b], m_boxes[b]);
        accumulated.m_flags[b] = accumulated.m_flags[b] | m_flags[b];
    }
    for (const Ptr<NavData> &n : m_addedNavData)
        accumulated.m_addedNavData.PushBack(n);
    for (const Ptr<NavData> &n : m_removedNavData)
        accumulated.m_removedNavData.PushBack(n);
}

} // namespace Ostra
