/*
 * Packs a cell's navigation raster into a blob and writes it to the cell's intermediate file when
 * the run has selected cells. WriteIntermediate gives its builder a handler to build into, and
 * DoBuild lays out the root's fields and one pixel array per column.
 */
#include "wendralgeneration/navraster/navrastercellblob.h"

#include "wendralgeneration/generator/cellintermediatepath.h"
#include "wendralruntime/blob/blobhandler.h"

namespace Ostra {

void NavRasterCellBlobBuilder::DoBuild() {
    NavRasterCell *root = GetRoot();
    if (IsWriting()) {
        root->m_pixelSize = m_pixelSize;
        root->m_metrics = m_metrics;
        root->m_descriptor = m_cell.GetDescriptor();
    }
    // Allocation and copying run whether or not IsWriting holds; the root's plain fields are set
    // under it alone.
    const Array<NavRasterColumn> &columns = m_cell.GetColumns();
    BlobArray<NavRasterPixel> *out =
        AllocArray(BlobField(root, &NavRasterCell::m_columns), u32(columns.GetSize()));
    for (uptr c = 0; c < columns.GetSize(); ++c)
        CopyArray(BlobElement(out, c), columns[c].m_pixels, columns[c].m_count);
}

bool DynamicNavRasterCell::WriteIntermediate(GeneratorSystem &system) const {
    if (!system.HasSelectedCells()) return true;
    NavRasterCellBlobBuilder builder(*this, system.GetParameters().m_pixelSize, system.GetPixelMetrics());
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<NavRasterCell>());
    if (!handler || !builder.Build(*handler)) return false;
    const String path = CellIntermediatePath(m_descriptor.cellX, m_descriptor.cellY, "NavRasterCell");
    return GeneratorFileSystem::WriteBlobFile(system, path.CStr(), *handler, 1) != 0;
}

} // namespace Ostra
