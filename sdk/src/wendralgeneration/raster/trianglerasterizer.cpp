#include "wendralgeneration/raster/trianglerasterizer.h"

#include "wendralgeneration/raster/singlestageraster.h"

namespace Ostra {

namespace {
using i128 = __int128;

// Coordinates up to this size keep every product of the edge arithmetic inside 64 bits.
constexpr i64 SmallCoordinate = i64(1) << 28;

template <typename W> W FloorDiv(W a, W b) {
    W q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

// The pixel holding position v, k positions to a pixel: a shift when k is 2^shift.
template <typename W> W PixelOf(W v, W k, i32 shift) {
    return shift >= 0 ? v >> shift : FloorDiv(v, k);
}

// The pixels sharing a position on one axis: the pixel holding it, and the one before when the
// position lies on the line between them.
template <typename W> void PixelsOf(W v, W k, i32 shift, i32 (&pixels)[2], u32 &count) {
    const W p = PixelOf(v, k, shift);
    pixels[0] = i32(p);
    count = v == p * k ? 2 : 1;
    pixels[1] = i32(p - 1);
}
} // namespace

void TriangleRasterizer::Rasterize(const i32 (&vertices)[3][3], i32 color) {
    m_raster.Reset();
    const i64 k = m_k;
    i64 v[3][3];
    for (u32 i = 0; i < 3; ++i)
        for (u32 a = 0; a < 3; ++a)
            v[i][a] = vertices[i][a];
    i64 lo[2], hi[2];
    for (u32 a = 0; a < 2; ++a) {
        lo[a] = v[0][a] < v[1][a] ? v[0][a] : v[1][a];
        lo[a] = lo[a] < v[2][a] ? lo[a] : v[2][a];
        hi[a] = v[0][a] > v[1][a] ? v[0][a] : v[1][a];
        hi[a] = hi[a] > v[2][a] ? hi[a] : v[2][a];
    }
    // A minimum on a pixel line also takes the pixel before it.
    const GeneratorIntBox pixels = {i32(PixelOf(lo[0] - 1, k, m_kShift)),
                                    i32(PixelOf(lo[1] - 1, k, m_kShift)), i32(PixelOf(hi[0], k, m_kShift)),
                                    i32(PixelOf(hi[1], k, m_kShift))};
    if (!m_raster.SetTouchedBox(pixels)) return;
    m_raster.SetColor(color);

    const i128 winding =
        i128(v[2][1] - v[0][1]) * (v[1][0] - v[0][0]) - i128(v[1][1] - v[0][1]) * (v[2][0] - v[0][0]);
    if (winding < 0)
        for (u32 a = 0; a < 3; ++a) {
            const i64 t = v[1][a];
            v[1][a] = v[2][a];
            v[2][a] = t;
        }
    const bool small = lo[0] >= -SmallCoordinate && lo[1] >= -SmallCoordinate && hi[0] <= SmallCoordinate &&
                       hi[1] <= SmallCoordinate;
    if (small)
        Sample<i64>(v, lo[0], hi[0]);
    else
        Sample<i128>(v, lo[0], hi[0]);
}

template <typename W> void TriangleRasterizer::Sample(const i64 (&v)[3][3], i64 minX, i64 maxX) {
    SampleVertices<W>(v);
    SampleEdgeCrossings<W>(v);
    SampleInsideCorners<W>(v, minX, maxX);
}

template <typename W> void TriangleRasterizer::SampleVertices(const i64 (&v)[3][3]) {
    const W k = m_k;
    const double scale = m_altitudeScale;
    // Vertices: every pixel whose closed square holds one.
    for (u32 i = 0; i < 3; ++i) {
        i32 px[2], py[2];
        u32 nx, ny;
        PixelsOf<W>(v[i][0], k, m_kShift, px, nx);
        PixelsOf<W>(v[i][1], k, m_kShift, py, ny);
        const float z = float(double(v[i][2]) * scale);
        if (nx == 2 && ny == 2) {
            m_raster.AddCornerSample(px[0], py[0], z);
            continue;
        }
        for (u32 a = 0; a < nx; ++a)
            for (u32 b = 0; b < ny; ++b)
                m_raster.AddSample(px[a], py[b], z);
    }
}

template <typename W> void TriangleRasterizer::SampleEdgeCrossings(const i64 (&v)[3][3]) {
    const W k = m_k;
    const double scale = m_altitudeScale;
    const GeneratorIntBox &box = m_raster.GetTouchedBox();
    // Edge crossings with the pixel lines, x-major lines first, then y-major.
    for (u32 major = 0; major < 2; ++major) {
        const u32 minor = 1 - major;
        const i32 boxMin = major == 0 ? box.minX : box.minY, boxMax = major == 0 ? box.maxX : box.maxY;
        for (u32 e = 0; e < 3; ++e) {
            const i64 *a = v[e], *b = v[(e + 1) % 3];
            if (a[major] == b[major]) continue;
            if (a[major] > b[major]) {
                const i64 *t = a;
                a = b;
                b = t;
            }
            const W mA = PixelOf<W>(a[major], k, m_kShift), mB = PixelOf<W>(b[major], k, m_kShift);
            // Line m is shared by pixels m - 1 and m: it matters while one of them is in the box.
            const W first = mA + 1 > W(boxMin) ? mA + 1 : W(boxMin);
            const W last = mB < W(boxMax) + 1 ? mB : W(boxMax) + 1;
            const W dMajor = W(b[major] - a[major]), dMinor = W(b[minor] - a[minor]);
            const W den = dMajor * k;
            if (first > last) continue;
            // The crossing's minor position is num / dMajor, its pixel q = floor(num / den) with the
            // remainder kept, so that each next line steps both exactly without a division.
            const W along0 = first * k - W(a[major]);
            const W num = W(a[minor]) * dMajor + dMinor * along0;
            W q = FloorDiv(num, den), rem = num - q * den;
            const W step = dMinor * k, stepQ = FloorDiv(step, den), stepRem = step - stepQ * den;
            const double zStep = double(b[2] - a[2]) / double(b[major] - a[major]);
            double z = double(a[2]) + double(along0) * zStep;
            const double zLine = zStep * double(m_k);
            for (W m = first; m <= last; ++m) {
                const float zm = float(z * scale);
                if (rem == 0) { // on a minor line too: a pixel corner
                    if (major == 0)
                        m_raster.AddCornerSample(i32(m), i32(q), zm);
                    else
                        m_raster.AddCornerSample(i32(q), i32(m), zm);
                } else if (major == 0) {
                    m_raster.AddRowPair(i32(m), i32(q), zm);
                } else {
                    m_raster.AddColumnPair(i32(q), i32(m), zm);
                }
                q += stepQ;
                rem += stepRem;
                if (rem >= den) {
                    rem -= den;
                    ++q;
                }
                z += zLine;
            }
        }
    }
}

template <typename W> void TriangleRasterizer::SampleInsideCorners(const i64 (&v)[3][3], i64 minX, i64 maxX) {
    const W k = m_k;
    const double scale = m_altitudeScale;
    const GeneratorIntBox &box = m_raster.GetTouchedBox();
    // Pixel corners inside the triangle, only when it has an area. The plane's altitude at a corner is
    // z0 + (A dX + B dY) / D, with D twice the area, all exact integers up to the division. Small
    // coordinates keep these products inside 64 bits even with 32-bit altitude differences.
    const W dx1 = v[1][0] - v[0][0], dy1 = v[1][1] - v[0][1], dz1 = v[1][2] - v[0][2];
    const W dx2 = v[2][0] - v[0][0], dy2 = v[2][1] - v[0][1], dz2 = v[2][2] - v[0][2];
    const W area = dx1 * dy2 - dy1 * dx2;
    if (area == 0) return;
    const double invArea = 1.0 / double(area);
    const double slopeX = double(dz1 * dy2 - dy1 * dz2) * invArea,
                 slopeY = double(dx1 * dz2 - dz1 * dx2) * invArea;
    // Edge a->b as a function of the point: (ax - x)(by - y) - (bx - x)(ay - y) = c + dx x + dy y,
    // inside the closed triangle when all three are >= 0.
    W edgeC[3], edgeX[3], edgeY[3];
    for (u32 e = 0; e < 3; ++e) {
        const i64 *a = v[e], *b = v[(e + 1) % 3];
        edgeC[e] = W(a[0]) * W(b[1]) - W(b[0]) * W(a[1]);
        edgeX[e] = W(a[1] - b[1]);
        edgeY[e] = W(b[0] - a[0]);
    }
    // Where the triangle runs past the box, its crossings there set no pixels: scan from the box side.
    const bool pastLeft = (minX < i64(box.minX) * m_k), pastRight = (maxX > (i64(box.maxX) + 1) * m_k);
    const i32 rows = box.maxY - box.minY + 1, width = box.maxX - box.minX + 1;
    float altitudes[SingleStageRaster::MaxSide + 1];
    for (i32 r = 0; r <= rows; ++r) { // line r lies between touched rows r - 1 and r
        i32 lo = pastLeft ? 0 : i32(0x7FFFFFFF), hi = pastRight ? width : -1;
        for (i32 row = r - 1; row <= r; ++row) {
            if (row < 0 || row >= rows) continue;
            const SingleStageRaster::Columns &columns = m_raster.GetTouchedColumns(u32(row));
            if (columns.m_first > columns.m_last) continue;
            lo = columns.m_first < lo ? columns.m_first : lo;
            hi = columns.m_last + 1 > hi ? columns.m_last + 1 : hi;
        }
        if (lo > hi) continue;
        // The inside corners of the line run from the first to the last corner found inside, scanning
        // in from both ends with the edge functions stepped a corner at a time.
        const W y = (W(box.minY) + r) * k, x0 = (W(box.minX) + lo) * k;
        W left[3], step[3];
        for (u32 e = 0; e < 3; ++e) {
            left[e] = edgeC[e] + edgeY[e] * y + edgeX[e] * x0;
            step[e] = edgeX[e] * k;
        }
        i32 first = lo;
        while (first <= hi && (left[0] < 0 || left[1] < 0 || left[2] < 0)) {
            ++first;
            for (u32 e = 0; e < 3; ++e)
                left[e] += step[e];
        }
        if (first > hi) continue;
        W right[3];
        for (u32 e = 0; e < 3; ++e)
            right[e] = left[e] + step[e] * W(hi - first);
        i32 last = hi;
        while (last > first && (right[0] < 0 || right[1] < 0 || right[2] < 0)) {
            --last;
            for (u32 e = 0; e < 3; ++e)
                right[e] -= step[e];
        }
        const double rowZ = double(v[0][2]) + slopeY * double(y - W(v[0][1]));
        const W firstX = (W(box.minX) + first) * k - W(v[0][0]);
        for (i32 c = first; c <= last; ++c)
            altitudes[c - first] = float((rowZ + slopeX * double(firstX + W(c - first) * k)) * scale);
        m_raster.AddCornerRun(box.minX + first, box.minY + r, altitudes, u32(last - first + 1));
    }
}

} // namespace Ostra
