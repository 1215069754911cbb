/*
 * Fills the viewer's blobs for a point of interest and for the databases it is bound to. The
 * point's builder nests the binding's builder inside its own record, and both run in a counting
 * pass as well as in the writing pass.
 */
#include "wendralruntime/world/pointofinterestblob.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/world/databasebinding.h"
#include "wendralruntime/world/pointofinterest.h"

namespace Ostra {

void DatabaseBindingBlobBuilder::DoBuild() {
    const u32 count = m_binding ? m_binding->GetBoundDatabaseCount() : 0;
    u32 *indices = AllocArray(BlobField(GetRoot(), &DatabaseBindingBlob::m_databaseIndices), count);
    // Null when there is nothing to fill, as in the counting pass.
    if (!indices) return;
    for (u32 i = 0; i < count; ++i)
        if (const Database *database = m_binding->GetBoundDatabase(i)) indices[i] = database->m_databaseIndex;
}

void PointOfInterestBlobBuilder::DoBuild() {
    PointOfInterestBlob *root = GetRoot();
    const SpatializedPoint *point = m_point.GetSpatializedPoint();
    DatabaseBindingBlobBuilder binding(point ? point->GetDatabaseBinding() : nullptr);
    // Has to run before the IsWriting test, so that the nested index array is also counted.
    // Without a point the binding is null and the array gets a length of 0.
    BuildRecordWith(binding, BlobField(root, &PointOfInterestBlob::m_databaseBinding));
    if (!IsWriting()) return;
    if (point) root->m_position = point->GetPosition();
    root->m_poiType = m_point.GetPoiType();
    root->m_visualDebugId = m_point.GetRegistryIndex();
}

} // namespace Ostra
