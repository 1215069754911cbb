#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

class Database;
class NavData;

// What changed in a database during one update: per kind of change a cell box, a flag and a
// counter bumped once per set, and the NavData that came and went.
struct DatabaseChangeSet {
    enum Box : u32 {
        Box_NavDataNavMesh = 0,
        Box_DynamicFloor = 1,
        Box_NavMesh = 2,
        Box_NavGraph = 3,
        Box_AbstractGraph = 4,
        Box_General = 5,
        Box_Count = 6,
    };

    u32 m_navMeshCounter = 1;
    u32 m_navGraphCounter = 1;
    u32 m_abstractGraphCounter = 1;
    u32 m_generalCounter = 1;
    CellBox m_boxes[Box_Count];
    u8 m_flags[Box_Count] = {};
    Array<Ptr<NavData>> m_addedNavData;
    Array<Ptr<NavData>> m_removedNavData;

    void OnNavDataNavMeshChange(const CellBox &box);
    void OnDynamicFloorChange(const CellBox &box);
    void OnNavMeshChange(const CellBox &box);
    void OnNavGraphChange(const CellBox &box);
    void OnNavGraphChange();
    void OnAbstractGraphChange(const CellBox &box);
    void OnAbstractGraphChange();
    void OnGeneralChange(const CellBox &box);
    void OnGeneralChange();
    // Widens the box (when given), and bumps the counter the first time the flag is set.
    void WidenAndCount(const CellBox *box, u32 flag, u32 *counter);
    // Boxes emptied, flags cleared, NavData arrays emptied; the counters keep their values.
    void Reset();
    // The general box becomes the union of the navmesh, nav graph and abstract graph boxes.
    void ComputeGeneralBox();
    void MergeInto(DatabaseChangeSet &accumulated) const;
    bool IsSet(Box box) const { return m_flags[box] != 0; }
};

// Told of every change set a database publishes.
class DatabaseChangeListener : public RefCountImpl {
public:
    explicit DatabaseChangeListener(Database *database = nullptr) : m_database(database) {}
    virtual ~DatabaseChangeListener() = default;
    virtual void OnChange(const DatabaseChangeSet &changes) {}

    Database *m_database;
};

// Widens a box by another (nothing for an empty one) and recomputes its counts.
void WidenCellBox(CellBox &box, const CellBox &by);

} // namespace Ostra
