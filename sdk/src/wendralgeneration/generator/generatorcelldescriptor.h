#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

// An inclusive box of pixels or integer coordinates, with its extents (max - min + 1).
struct GeneratorIntBox {
    i32 minX = 0, minY = 0, maxX = 0, maxY = 0;
};
struct GeneratorIntSize {
    i32 width = 0, height = 0;
};

// Where one cell lies in the generator's pixel grid and in integer coordinates: the cell itself and
// the cell enlarged by the overlap that its raster work covers. Thirty 4-byte fields, written in
// this order into intermediate files.
struct GeneratorCellDescriptor {
    i32 cellX = 0, cellY = 0;
    GeneratorIntBox cellPixelBox;
    GeneratorIntSize cellPixelSize;
    GeneratorIntBox enlargedPixelBox;
    GeneratorIntSize enlargedPixelSize;
    GeneratorIntBox cellCoordBox;
    GeneratorIntSize cellCoordSize;
    GeneratorIntBox enlargedCoordBox;
    GeneratorIntSize enlargedCoordSize;
    float cellBoxInMeters[4] = {0, 0, 0, 0}; // min x, min y, max x, max y

    // Cell (x, y) of cellSize pixels with an overlap of overlap pixels; coordsPerPixel integer
    // coordinates per pixel, each pixelSize / coordsPerPixel metres.
    void Compute(i32 x, i32 y, i32 coordsPerPixel, i32 cellSize, i32 overlap, float pixelSize);
};
static_assert(sizeof(GeneratorCellDescriptor) == 120);

} // namespace Ostra
