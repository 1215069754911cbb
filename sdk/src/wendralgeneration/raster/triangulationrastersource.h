#pragma once

#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralgeneration/raster/rastersource.h"
#include "wendralgeneration/raster/singlestageraster.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class DynamicTriangulation;
class GeneratorSystem;

// A floor's triangulation into a raster cell whose pixels are grid cells of step pixels: each
// triangle's altitude range over each grid cell it touches becomes a span. Measures how far the
// triangulation lies from the ground it was built over.
class TriangulationRasterSource final : public RasterSource {
public:
    // triangles: the ones to rasterise, or null for all; gridBox: the raster cell's column box.
    TriangulationRasterSource(RasterCell &cell, const GeneratorSystem &system, i32 stepInPixels,
                              const DynamicTriangulation &triangulation, const GeneratorIntBox &gridBox,
                              const Array<u32> *triangles, const GeneratorCellDescriptor &descriptor);

    // False when the grid box is too large for the raster or the cell ran out of memory.
    bool Rasterize() override;

private:
    void RasterizeTriangle(class TriangleRasterizer &rasterizer, u32 triangle);

    RasterCell &m_cell;
    const GeneratorSystem &m_system;
    i32 m_step;
    const DynamicTriangulation &m_triangulation;
    GeneratorIntBox m_gridBox;
    const Array<u32> *m_triangles;
    const GeneratorCellDescriptor &m_descriptor;
    SingleStageRaster m_raster;
};

} // namespace Ostra
