/*
 * Runs the tag volumes through a temporary runtime world and carries the result back into the cell
 * blobs of m_element. RebuildCellBlobs reads the rebuilt floors from the runtime cells, so it has
 * to run after the first integration and before the volumes are removed. The removals are then
 * integrated too, while the private world still exists. The element blob is only the source for
 * that world; what gets replaced is entries of m_cells.
 */
#include "wendralgeneration/generator/generatortagvolumeintegrator.h"

#include "wendralgeneration/generator/generatorprivateworld.h"
#include "wendralgeneration/navmesh/navcellblobbuilders.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/navmesh/navmeshelement.h"
#include "wendralruntime/world/databasebinding.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

// Pairs runtime cell c with m_cells[c] and stops at the shorter of the two.
bool GeneratorTagVolumeIntegrator::RebuildCellBlobs(const NavMeshElement &element) {
    bool result = true;
    Array<BlobHandler *> floors;
    for (u32 c = 0; c < element.m_cellCount && c < m_element.m_cells.GetSize(); ++c) {
        const NavCell *cell = element.GetNavCell(c);
        const BlobHandler *own = m_element.m_cells[c].Get();
        const NavCellBlob *source =
            own && own->GetBlob() ? static_cast<const NavCellBlob *>(own->GetBlob()) : nullptr;
        // The builder receives the floors as a bare pointer without a count, so the array must
        // have one entry per floor of the source blob. A cell that does not match keeps its blob
        // and is not an error.
        if (!cell || !source || source->GetFloorCount() != cell->m_floorCount) continue;
        floors.Clear();
        bool any = false;
        // Floors that were not rebuilt stay in the array as null to keep the indices aligned: with
        // only floor 1 of 3 rebuilt it holds null, blob, null.
        for (u32 f = 0; f < cell->m_floorCount; ++f) {
            BlobHandler *rebuilt = cell->m_floors[f].m_rebuiltBlob.Get();
            any = any || (rebuilt && rebuilt->GetBlob());
            if (!floors.PushBack(rebuilt)) result = false;
        }
        // After a first failure result stays false, so later cells are skipped too; cells already
        // replaced keep their new blobs.
        if (!any || !result) continue;
        Ptr<BlobHandler> replacement;
        replacement.Adopt(new TypedBlobHandler<NavCellBlob>());
        if (!replacement ||
            !NavCellBlobWithDynamicFloorsBuilder(*source, floors.GetData()).Build(*replacement)) {
            result = false;
            continue;
        }
        // Only now may the old handler be let go, since the builder reads source out of its blob.
        m_element.m_cells[c] = replacement;
    }
    return result;
}

bool GeneratorTagVolumeIntegrator::IntegrateTagVolumes() {
    const BlobHandler *handler = m_element.m_navMeshElement.Get();
    const NavMeshElementBlob *blob =
        handler ? static_cast<const NavMeshElementBlob *>(handler->GetBlob()) : nullptr;
    if (!blob || blob->GetCellCount() == 0) return true;
    GeneratorPrivateWorld privateWorld(*m_element.m_navMeshElement);
    World *world = privateWorld.GetWorld();
    Database *database = privateWorld.GetDatabase();
    NavMeshElement *element = privateWorld.GetElement();
    bool result = true;
    {
        Array<Ptr<TagVolume>> volumes;
        if (!element) {
            result = false;
        } else {
            Ptr<DatabaseBinding> binding;
            binding.Adopt(new DatabaseBinding());
            if (binding) binding->AddDatabase(database);
            for (uptr i = 0; i < m_element.m_tagVolumes.GetSize(); ++i) {
                const GeneratorNavDataElementView::TagVolume &input = m_element.m_tagVolumes[i];
                // A copy, so that the input's own config never points at the private world, which
                // ends with this call.
                TagVolumeInitConfig config = input.m_config;
                config.m_world = world;
                // A binding that came with the input is kept; the others get the one that names
                // the private database.
                if (!config.m_databaseBinding) config.m_databaseBinding = binding;
                Ptr<TagVolume> volume;
                volume.Adopt(new TagVolume());
                // A volume of the input that cannot be made is left out; the others still go in.
                if (!volume || !volume->Init(config)) {
                    OSTRA_LOG_ERROR("The tag volume %u of sector [%s] was refused: it is skipped",
                                    unsigned(i), input.m_sectorName.CStr());
                    continue;
                }
                volume->AddToWorld();
                volumes.PushBack(volume);
            }
            // Integrated at once, because the rebuilt floors are read right after.
            if (DatabaseUpdateManager *manager = world->GetDatabaseUpdateManager())
                manager->IntegrateTagVolumesImmediate();

            result = RebuildCellBlobs(*element);
        }
        // Out again before the world goes, the last added first.
        for (uptr i = volumes.GetSize(); i-- > 0;)
            volumes[i]->RemoveFromWorld();
        // Also reached when the element was not loaded; volumes is empty then.
        if (DatabaseUpdateManager *manager = world ? world->GetDatabaseUpdateManager() : nullptr)
            manager->IntegrateTagVolumesImmediate();
        volumes.ClearAndRelease();
    }
    return result;
}

} // namespace Ostra
