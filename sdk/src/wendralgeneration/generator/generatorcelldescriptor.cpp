/*
 * Derives all boxes of a cell from its grid position in steps, each from the one before: cell
 * pixels, enlarged pixels, coordinates, then metres.
 */
#include "wendralgeneration/generator/generatorcelldescriptor.h"

namespace Ostra {

namespace {
// Both bounds belong to the box, hence the added 1: pixels 0 to 255 give a width of 256.
GeneratorIntSize SizeOf(const GeneratorIntBox &b) {
    return {b.maxX - b.minX + 1, b.maxY - b.minY + 1};
}
// The integer coordinates from the first pixel's lower corner to the last pixel's upper one.
GeneratorIntBox CoordBox(const GeneratorIntBox &pixels, i32 p) {
    // Adjacent cells share their edge coordinate: with p = 4, pixels 0 to 255 give 0 to 1024, and
    // the next cell starts at 1024. SizeOf then counts 1025 coordinates.
    return {pixels.minX * p, pixels.minY * p, (pixels.maxX + 1) * p, (pixels.maxY + 1) * p};
}
} // namespace

void GeneratorCellDescriptor::Compute(i32 x, i32 y, i32 coordsPerPixel, i32 cellSize, i32 overlap,
                                      float pixelSize) {
    cellX = x;
    cellY = y;
    cellPixelBox = {cellSize * x, cellSize * y, cellSize * (x + 1) - 1, cellSize * (y + 1) - 1};
    cellPixelSize = SizeOf(cellPixelBox);
    enlargedPixelBox = {cellPixelBox.minX - overlap, cellPixelBox.minY - overlap, cellPixelBox.maxX + overlap,
                        cellPixelBox.maxY + overlap};
    enlargedPixelSize = SizeOf(enlargedPixelBox);
    cellCoordBox = CoordBox(cellPixelBox, coordsPerPixel);
    cellCoordSize = SizeOf(cellCoordBox);
    enlargedCoordBox = CoordBox(enlargedPixelBox, coordsPerPixel);
    enlargedCoordSize = SizeOf(enlargedCoordBox);
    const float toMeters = pixelSize / float(coordsPerPixel);
    cellBoxInMeters[0] = float(cellCoordBox.minX) * toMeters;
    cellBoxInMeters[1] = float(cellCoordBox.minY) * toMeters;
    cellBoxInMeters[2] = float(cellCoordBox.maxX) * toMeters;
    cellBoxInMeters[3] = float(cellCoordBox.maxY) * toMeters;
}

} // namespace Ostra
