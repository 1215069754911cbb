#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class SingleStageRaster;

// Rasterises one triangle at a time into a single-stage raster: every pixel that the closed
// triangle touches receives the lowest and highest altitude of the triangle over the closed pixel
// square. Those extremes lie at the vertices of the triangle clipped to the square, so three kinds
// of samples suffice: the triangle's vertices, the crossings of its edges with pixel lines, and the
// pixel corners inside it. Positions are integer coordinates, k to a pixel; integer arithmetic is
// exact for any 32-bit input.
class TriangleRasterizer {
public:
    // pixelSize: metres per pixel in x and y; altitudePixelSize: metres per 128 altitude units.
    TriangleRasterizer(float pixelSize, float altitudePixelSize, i32 coordsPerPixel,
                       SingleStageRaster &raster)
        : m_pixelSize(pixelSize), m_altitudeScale(double(altitudePixelSize) / 128.0), m_k(coordsPerPixel),
          m_kShift(coordsPerPixel > 0 && (coordsPerPixel & (coordsPerPixel - 1)) == 0
                       ? __builtin_ctz(u32(coordsPerPixel))
                       : -1),
          m_raster(raster) {}

    // vertices: x, y, altitude of each of the three vertices, in integer coordinates.
    void Rasterize(const i32 (&vertices)[3][3], i32 color);

    float GetPixelSize() const { return m_pixelSize; }
    i32 GetCoordsPerPixel() const { return m_k; }

private:
    // minX, maxX: the triangle's extent in x.
    template <typename Wide> void Sample(const i64 (&v)[3][3], i64 minX, i64 maxX);
    // Its phases: the pixels holding a vertex, the edges' crossings with the pixel lines, and the
    // pixel corners inside the triangle.
    template <typename Wide> void SampleVertices(const i64 (&v)[3][3]);
    template <typename Wide> void SampleEdgeCrossings(const i64 (&v)[3][3]);
    template <typename Wide> void SampleInsideCorners(const i64 (&v)[3][3], i64 minX, i64 maxX);

    float m_pixelSize;
    double m_altitudeScale;
    i32 m_k;
    i32 m_kShift; // log2 of m_k when a power of two, else -1
    SingleStageRaster &m_raster;
};

} // namespace Ostra
