/*
 * Runs a source between the cell's Begin and End, calling End even when rasterising fails.
 */
#include "wendralgeneration/raster/rastersource.h"

#include "wendralgeneration/raster/rastercell.h"

namespace Ostra {

bool RasterSource::Run(RasterCell &cell, RasterSource &source) {
    cell.Begin();
    const bool rasterized = source.Rasterize();
    const bool ended = cell.End();
    return rasterized && ended;
}

} // namespace Ostra
