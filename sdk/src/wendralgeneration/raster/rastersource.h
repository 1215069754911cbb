#pragma once

namespace Ostra {

class RasterCell;

// Something that rasterises triangles into a raster cell.
class RasterSource {
public:
    virtual ~RasterSource() = default;
    virtual bool Rasterize() = 0;

    // Begin, rasterise, End. False when rasterising fails or the cell could not hold the result.
    static bool Run(RasterCell &cell, RasterSource &source);
};

} // namespace Ostra
