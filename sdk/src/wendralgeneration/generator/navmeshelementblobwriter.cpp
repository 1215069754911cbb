/*
 * Packs a sector's cell blobs, GUIDs and generation parameters into one element blob. Arrays are
 * laid out in both builder passes, while plain fields are set only when writing.
 */
#include "wendralgeneration/generator/navmeshelementblobwriter.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/guidcompound.h"

namespace Ostra {

void NavMeshElementBlobWriter::DoBuild() {
    NavMeshElementBlob *root = GetRoot();
    const u32 n = u32(m_cells.GetSize());
    CopyArray(BlobField(root, &NavMeshElementBlob::m_guids), m_guids.m_guids.GetData(),
              u32(m_guids.m_guids.GetSize()));
    if (IsWriting()) {
        root->m_guidStamp = m_guids.m_timeStamp;
        root->m_reserved = m_reserved;
        const GeneratorParameters &p = m_system.GetParameters();
        NavMeshGenParameters &g = root->m_genParameters;
        g.m_entityRadius = p.m_entityRadius;
        g.m_entityHeight = p.m_entityHeight;
        g.m_stepMax = p.m_stepMax;
        g.m_slopeMax = p.m_slopeMax;
        g.m_altitudeTolerance = p.m_verticalAccuracy;
        // One pixel is split into 128 integer steps: a pixel size of 0.5 gives 0.00390625.
        g.m_integerPrecision = p.m_pixelSize / 128.0f;
        g.m_cellSizeInPixel = m_system.GetPixelMetrics().m_cellSizeInPixel;
        // A cell without a blob has no position and stays out of the box.
        Box2i box;
        for (const Ptr<BlobHandler> &cell : m_cells)
            if (const NavCellBlob *blob = cell ? static_cast<const NavCellBlob *>(cell->GetBlob()) : nullptr)
                box.ExpandByPos(blob->m_cellPos.x, blob->m_cellPos.y);
        root->m_cellBox = box;
    }
    // One reference per list entry, even for a cell without a blob, so positions here match those
    // in m_cells.
    BlobRef<NavCellBlob> *refs = AllocArray(BlobField(root, &NavMeshElementBlob::m_cells), n);
    for (u32 i = 0; i < n; ++i) {
        const BlobHandler *cell = m_cells[i].Get();
        BlobRef<NavCellBlob> *ref = BlobElement(refs, i);
        const u8 *bytes = cell ? static_cast<const u8 *>(cell->GetBlob()) : nullptr;
        // The deep size takes in the arrays behind the cell's root. A missing cell or blob is
        // copied as zero bytes.
        CopyArray(BlobField(ref, &BlobRef<NavCellBlob>::m_array), bytes, bytes ? cell->GetDeepSize() : 0);
    }
}

} // namespace Ostra
