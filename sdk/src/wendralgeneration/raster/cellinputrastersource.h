#pragma once

#include "wendralgeneration/raster/rastersource.h"
#include "wendralgeneration/raster/singlestageraster.h"
#include "wendralgeneration/raster/trianglerasterizer.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class GeneratorSystem;
struct InputCellBlob;
struct GeneratorInputTriangle;

// The input triangles of one cell into its raster cell: each triangle's altitude range per pixel
// becomes a span tagged with the triangle's tag index and the index of its input blob.
class CellInputRasterSource final : public RasterSource {
public:
    CellInputRasterSource(RasterCell &cell, const GeneratorSystem &system,
                          const Array<const InputCellBlob *> &inputs);

    // False when the cell's box is too large for the raster or the cell ran out of memory.
    bool Rasterize() override;

    bool HasSeveralNavTags() const { return m_hasSeveralNavTags; }

private:
    RasterCell &m_cell;
    const GeneratorSystem &m_system;
    const Array<const InputCellBlob *> &m_inputs;
    SingleStageRaster m_raster;
    bool m_hasSeveralNavTags = false;
};

// Adds every touched pixel of the raster's current triangle to the cell as a span.
void FlushRasterIntoCell(const SingleStageRaster &raster, RasterCell &cell);

} // namespace Ostra
