/*
 * Turns a raster cell into a blob and writes it as the cell's intermediate file. WriteIntermediate
 * hands the cell and the system's pixel metrics to a builder, builds into a new handler and passes
 * that on under a path made from the cell's coordinates. DoBuild fills the root, then the pixel
 * records, then the nav tags.
 */
#include "wendralgeneration/raster/rastercellblob.h"

#include "wendralgeneration/generator/cellintermediatepath.h"
#include "wendralgeneration/raster/rastercell.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/navmesh/blobs/navtagblobbuilder.h"

namespace Ostra {

void RasterCellBlobBuilder::DoBuild() {
    RasterCellBlob *root = GetRoot();
    // Root values are assigned only while writing; the array calls below run either way, with
    // counts taken from the cell alone.
    if (IsWriting()) {
        root->m_pixelSize = m_cell.GetPixelSize();
        root->m_metrics = m_metrics;
        root->m_descriptor = m_cell.GetDescriptor();
    }
    // A failed cell stores no pixels, though its tags still follow; otherwise a 3 x 2 cell gives 6
    // records.
    const u32 pixelCount = m_cell.HasFailed() ? 0 : u32(m_cell.GetWidth()) * u32(m_cell.GetHeight());
    RasterCellPixelBlob *pixels = AllocArray(BlobField(root, &RasterCellBlob::m_pixels), pixelCount);
    for (u32 p = 0; p < pixelCount; ++p) {
        RasterCellPixelBlob *pixel = BlobElement(pixels, p);
        const RasterCell::PixelList<float> &altitudes = m_cell.GetAltitudes(p);
        const RasterCell::PixelList<i32> &navTags = m_cell.GetNavTagIndices(p);
        CopyArray(BlobField(pixel, &RasterCellPixelBlob::m_altitudes), altitudes.m_values, altitudes.m_count);
        CopyArray(BlobField(pixel, &RasterCellPixelBlob::m_navTagIndices), navTags.m_values, navTags.m_count);
    }
    const Array<DynamicNavTag> *tags = m_cell.GetNavTags();
    const u32 tagCount = tags ? u32(tags->GetSize()) : 0;
    NavTag *navTags = AllocArray(BlobField(root, &RasterCellBlob::m_navTags), tagCount);
    for (u32 i = 0; i < tagCount; ++i) {
        NavTagBlobBuilder tag((*tags)[i]);
        BuildRecordWith(tag, BlobElement(navTags, i));
    }
}

bool RasterCell::WriteIntermediate(GeneratorSystem &system) const {
    // With no cells selected nothing is written, and that counts as success.
    if (!system.HasSelectedCells()) return true;
    RasterCellBlobBuilder builder(*this, system.GetPixelMetrics());
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<RasterCellBlob>());
    if (!handler || !builder.Build(*handler)) return false;
    const String path = CellIntermediatePath(m_descriptor.cellX, m_descriptor.cellY, "RasterCell");
    return GeneratorFileSystem::WriteBlobFile(system, path.CStr(), *handler, 1) != 0;
}

} // namespace Ostra
