#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/box3f.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/world/databasebinding.h"

namespace Ostra {

class Database;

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

// One extent per database of a bound list, in the list's order.
class TagVolumeDatabaseExtents {
public:
    ~TagVolumeDatabaseExtents() { Release(); }

    // Takes a reference to the list (the previous one released), one empty extent per database.
    void Bind(DatabaseBinding *binding);
    void Reallocate();
    void Release();
    void FreeExtents() { m_extents.ClearAndRelease(); }
    // Empty for a database without navigation mesh.
    void Compute(const Box3f &volumeBox, u32 flags);

    DatabaseBinding *GetBinding() const { return m_binding.Get(); }
    const Array<TagVolumeDatabaseExtent> &GetExtents() const { return m_extents; }
    // The extent in the database of that index in the world; null when the list does not bind it.
    const TagVolumeDatabaseExtent *GetExtentOfDatabase(u32 databaseIndexInWorld) const;
    TagVolumeDatabaseExtent *GetExtentOfDatabase(u32 databaseIndexInWorld) {
        return const_cast<TagVolumeDatabaseExtent *>(
            static_cast<const TagVolumeDatabaseExtents *>(this)->GetExtentOfDatabase(databaseIndexInWorld));
    }

private:
    Ptr<DatabaseBinding> m_binding;
    Array<TagVolumeDatabaseExtent> m_extents;
};

} // namespace Ostra
