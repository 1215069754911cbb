/*
 * Feeds a triangulation's triangles one at a time through a reusable single-stage raster into a
 * raster cell. Rasterize sizes the raster to the grid box and builds one rasteriser for the run,
 * then RasterizeTriangle shifts a triangle to absolute coordinates, draws it and flushes the
 * result. The cell carries the failure state: the loops test it before a triangle is drawn, and
 * the return value comes from it.
 */
#include "wendralgeneration/raster/triangulationrastersource.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/raster/cellinputrastersource.h"
#include "wendralgeneration/raster/rastercell.h"
#include "wendralgeneration/raster/trianglerasterizer.h"
#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"

namespace Ostra {

TriangulationRasterSource::TriangulationRasterSource(RasterCell &cell, const GeneratorSystem &system,
                                                     i32 stepInPixels,
                                                     const DynamicTriangulation &triangulation,
                                                     const GeneratorIntBox &gridBox,
                                                     const Array<u32> *triangles,
                                                     const GeneratorCellDescriptor &descriptor)
    : m_cell(cell), m_system(system), m_step(stepInPixels < 1 ? 1 : stepInPixels),
      m_triangulation(triangulation), m_gridBox(gridBox), m_triangles(triangles), m_descriptor(descriptor) {}

void TriangulationRasterSource::RasterizeTriangle(TriangleRasterizer &rasterizer, u32 triangle) {
    const i32 k = m_system.GetPixelMetrics().m_coordsPerPixel;
    DynamicTriangulation::Corner corners[3];
    m_triangulation.GetTriangleCoordinates(triangle, k, m_system.GetParameters().m_pixelSize, corners);
    // Absolute integer coordinates: the cell's pixel origin added.
    i32 vertices[3][3];
    for (u32 i = 0; i < 3; ++i) {
        // The corners are relative to the cell, while the grid box is absolute. With k 256 and
        // minX 10, a corner at x 5 becomes 5 + 2560 = 2565.
        vertices[i][0] = corners[i].x + m_descriptor.cellPixelBox.minX * k;
        vertices[i][1] = corners[i].y + m_descriptor.cellPixelBox.minY * k;
        vertices[i][2] = corners[i].altitude;
    }
    rasterizer.Rasterize(vertices, 0);
    // Flushing after each triangle keeps overlapping triangles as separate spans, where one shared
    // raster would merge their ranges.
    FlushRasterIntoCell(m_raster, m_cell);
}

bool TriangulationRasterSource::Rasterize() {
    // Both ends of the box are inclusive: 3 to 6 is 4 columns.
    const i32 width = m_gridBox.maxX - m_gridBox.minX + 1, height = m_gridBox.maxY - m_gridBox.minY + 1;
    if (!m_raster.Init(m_gridBox, width, height)) {
        m_cell.MarkFailed();
        return false;
    }
    const float pixelSize = m_system.GetParameters().m_pixelSize;
    // The step widens pixels in x and y and leaves altitude alone. With step 4 and 256 coordinates
    // per pixel, a raster pixel spans 1024 coordinates.
    TriangleRasterizer rasterizer(pixelSize * float(m_step), pixelSize,
                                  m_system.GetPixelMetrics().m_coordsPerPixel * m_step, m_raster);
    m_raster.SetSecondValue(0);
    if (m_triangles) {
        for (u32 t : *m_triangles)
            if (t < m_triangulation.GetTriangleCount() && !m_cell.HasFailed())
                RasterizeTriangle(rasterizer, t);
    } else {
        for (u32 t = 0; t < m_triangulation.GetTriangleCount() && !m_cell.HasFailed(); ++t)
            RasterizeTriangle(rasterizer, t);
    }
    m_raster.Release();
    return !m_cell.HasFailed();
}

} // namespace Ostra
