#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/box3f.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

class Database;
class World;

// Flags of a tag volume's extent: how far its box reaches beyond its own altitudes.
enum TagVolumeExtentFlags : u32 {
    TagVolumeExtent_ToleranceUp = 1,
    TagVolumeExtent_ToleranceDown = 2,
    TagVolumeExtent_HeightDown = 4,
};

// What a tag volume covers in one database: its box grown by the database's metrics, and the cells
// of that box.
struct TagVolumeDatabaseExtent {
    Box3f m_box;
    CellBox m_cellBox;

    void Clear() { *this = TagVolumeDatabaseExtent(); }
    // Needs the database's metrics; a box or metric that is not finite leaves the extent empty.
    void ComputeDatabaseExtent(const Box3f &volumeBox, u32 flags, const Database &database);
};

// One extent per database of the world, in the world's order.
class TagVolumeDatabaseExtents {
public:
    ~TagVolumeDatabaseExtents() { Release(); }

    void SetWorld(World *world);
    void Reallocate();
    void Release();
    void FreeExtents() { m_extents.ClearAndRelease(); }
    // Empty for a database without navigation mesh.
    void Compute(const Box3f &volumeBox, u32 flags);

    World *GetWorld() const { return m_world; }
    const Array<TagVolumeDatabaseExtent> &GetExtents() const { return m_extents; }

private:
    World *m_world = nullptr;
    Array<TagVolumeDatabaseExtent> m_extents;
};

} // namespace Ostra
