/*
 * Turns the input triangles of one cell into spans of its raster cell. Each triangle is drawn into
 * a scratch raster and then handed over as clipped pixel runs, so the two steps alternate for each
 * triangle. The raster cell takes spans only between its Begin and End, which the code here leaves
 * to the caller. A failure anywhere is recorded in the cell, and the loops stop at the next check.
 */
#include "wendralgeneration/raster/cellinputrastersource.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/inputcellblob.h"
#include "wendralgeneration/raster/rastercell.h"

namespace Ostra {

void FlushRasterIntoCell(const SingleStageRaster &raster, RasterCell &cell) {
    const GeneratorIntBox &box = cell.GetColumnBox();
    const i32 width = cell.GetWidth();
    raster.ForEachTouchedRun([&](i32 x, i32 y, const SingleStageRaster::Range *ranges, u32 count) {
        if (y < box.minY || y > box.maxY) return;
        // The run clipped to the box's columns.
        const i64 first = x > box.minX ? x : box.minX,
                  end = i64(x) + count < i64(box.maxX) + 1 ? i64(x) + count : i64(box.maxX) + 1;
        // Clipping keeps a run from spilling into the next row of the row-major index. With
        // columns 10 to 19, a run at x 8 of 5 pixels gives first 10 and end 13, so three ranges
        // are added, starting at ranges + 2.
        if (first >= end) return;
        cell.AddSpanRun(u32(y - box.minY) * u32(width) + u32(first - box.minX), ranges + (first - x),
                        u32(end - first), raster.GetColor(), raster.GetSecondValue());
    });
}

CellInputRasterSource::CellInputRasterSource(RasterCell &cell, const GeneratorSystem &system,
                                             const Array<const InputCellBlob *> &inputs)
    : m_cell(cell), m_system(system), m_inputs(inputs) {}

bool CellInputRasterSource::Rasterize() {
    const GeneratorCellDescriptor &d = m_cell.GetDescriptor();
    if (!m_raster.Init(d.enlargedPixelBox, d.enlargedPixelSize.width, d.enlargedPixelSize.height)) {
        m_cell.MarkFailed();
        return false;
    }
    const float pixelSize = m_system.GetParameters().m_pixelSize;
    TriangleRasterizer rasterizer(pixelSize, pixelSize, m_system.GetPixelMetrics().m_coordsPerPixel,
                                  m_raster);

    // The cell carries several tags when two non-exclusive triangles differ in tag.
    m_hasSeveralNavTags = false;
    const NavTag *reference = nullptr;
    for (uptr i = 0; i < m_inputs.GetSize() && !m_cell.HasFailed(); ++i) {
        m_raster.SetSecondValue(i32(i));
        const BlobArray<GeneratorInputTriangle> &triangles = m_inputs[i]->m_triangles;
        const GeneratorInputTriangle *t = triangles.GetValues();
        for (u32 j = 0; j < triangles.GetCount() && !m_cell.HasFailed(); ++j) {
            const NavTag &tag = t[j].m_navTag;
            if ((tag.m_flags[0] & 1) == 0) {
                // Comparing with the first non-exclusive tag is enough: if none differs from it,
                // they all agree.
                if (!reference)
                    reference = &tag;
                else if (!m_hasSeveralNavTags && !tag.IsEqual(*reference))
                    m_hasSeveralNavTags = true;
            }
            rasterizer.Rasterize(t[j].m_vertices, t[j].m_navTagIndex);
            // The flush must come before the next triangle is drawn, as the spans take their tag
            // index and blob index from the raster's current state.
            FlushRasterIntoCell(m_raster, m_cell);
        }
    }
    m_cell.SetHasSeveralNavTags(m_hasSeveralNavTags);
    m_raster.Release();
    return !m_cell.HasFailed();
}

} // namespace Ostra
