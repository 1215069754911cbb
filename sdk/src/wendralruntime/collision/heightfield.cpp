/*
 * Answers whether a segment clears a terrain grid by walking the tiles under it and testing two
 * triangles in each. SetBlob checks a blob and derives the boxes, corners and counts that the
 * queries read; InitFromParameters builds a blob and reaches it through SetBlobHandler.
 * IsSegmentFree finds a first tile with EntryTile, then alternates TileHit and ExitSide until it
 * hits, leaves the grid or passes the end tile. Sides are numbered 0 to 3 for +x, +y, -x, -y
 * throughout, and the mesh and debug output split tiles as TileHit does.
 */
#include "wendralruntime/collision/heightfield.h"

#include "wendralruntime/collision/indexedmesh.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cmath>

namespace Ostra {

namespace {
Vec3f Sub(const Vec3f &a, const Vec3f &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3f Cross(const Vec3f &a, const Vec3f &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec3f &a, const Vec3f &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Positive when b points to the left of a, as (1, 0) and (0, 1) give 1; zero when they are
// parallel.
float Cross2(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}
bool IsFinite(const Vec3f &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Whether the segment crosses the triangle's plane strictly between its ends, inside the triangle
// (with a small tolerance on the edges). An end lying on the plane is no hit.
bool SegmentHitsTriangle(const Vec3f &a, const Vec3f &b, const Vec3f (&p)[3]) {
    // The normal is not normalised: da and db are distances scaled by its length, which cancels
    // out in t and leaves the signs alone.
    const Vec3f n = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
    const float da = Dot(Sub(a, p[0]), n);
    const float db = Dot(Sub(b, p[0]), n);
    if (da == 0.0f || db == 0.0f || (da > 0.0f) == (db > 0.0f)) return false;
    const float t = da / (da - db);
    // Rounding can bring t to 1 when db is tiny beside da, which would count a touch at b as a
    // hit. The negated form also turns a NaN into a miss.
    if (!(t < 1.0f)) return false;
    const Vec3f x{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
    // For a point in the plane the three edge products add up to Dot(n, n), so scaling by it makes
    // the tolerance relative: a point may lie outside an edge by 0.0001 of the triangle's height
    // over that edge, whatever its size.
    const float tolerance = -1e-4f * Dot(n, n);
    for (u32 k = 0; k < 3; ++k)
        if (!(Dot(Cross(Sub(p[k], x), Sub(p[(k + 1) % 3], x)), n) >= tolerance)) return false;
    return true;
}

// Largest altitude count whose bytes, together with the 32-byte header, still fit a u32 size.
constexpr u32 MaxAltitudeCount = (0xFFFFFFFFu - sizeof(HeightFieldBlob)) / sizeof(float);
} // namespace

void HeightField::Clear() {
    m_tileBox = Box2i();
    m_vertexBox = Box2i();
    m_tileCountX = m_tileCountY = m_rowLength = m_rowCount = 0;
    m_blob = nullptr;
    m_altitudes = nullptr;
    m_invTileSize = 0.0f;
    m_handler.Reset();
}

bool HeightField::InitFromParameters(u32 vertexCountX, u32 vertexCountY, float tileSize, float originX,
                                     float originY) {
    Clear();
    // Dividing avoids the u32 overflow that the product itself could have, and the zero tests
    // before it keep the division defined. A count of 1 gets past here but is refused by SetBlob.
    if (vertexCountX == 0 || vertexCountY == 0 || vertexCountX > MaxAltitudeCount / vertexCountY)
        return false;
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<HeightFieldBlob>());
    HeightFieldBlobBuilder builder(vertexCountX, vertexCountY, tileSize, originX, originY);
    if (!builder.Build(*handler)) return false;
    return SetBlobHandler(handler.Get());
}

bool HeightField::SetBlobHandler(BlobHandler *handler) {
    Ptr<BlobHandler> keep(handler); // the handler may be the one held now
    Clear();
    if (!handler ||
        !SetBlob(static_cast<const HeightFieldBlob *>(handler->GetBlob()), handler->GetDeepSize()))
        return false;
    // Stored only after SetBlob, whose own Clear resets m_handler.
    m_handler = keep;
    return true;
}

// Everything is checked on locals before the first member is written, so a refused blob leaves the
// field cleared, not half set.
bool HeightField::SetBlob(const HeightFieldBlob *blob, u32 deepSize) {
    Clear();
    if (!blob || deepSize < sizeof(HeightFieldBlob) ||
        !CheckNativeBlobOfType<HeightFieldBlob>(blob, deepSize))
        return false;
    const u32 nx = blob->m_vertexCountX;
    const u32 ny = blob->m_vertexCountY;
    const float size = blob->m_tileSize;
    const BlobBounds bounds{reinterpret_cast<const u8 *>(blob),
                            reinterpret_cast<const u8 *>(blob) + deepSize};
    const float *altitudes = bounds.Values(blob->m_altitudes);
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass against
    // any count.
    if (nx < 2 || ny < 2 || !std::isfinite(size) || !(size > 0.0f) || !altitudes ||
        u64(nx) * ny > blob->m_altitudes.GetCount())
        return false;
    const u32 tx = nx - 1;
    const u32 ty = ny - 1;
    if (!(tx > 1 || (tx == 1 && ty > 1))) return false; // a single tile is no field
    const float minX = blob->m_originX;
    const float minY = blob->m_originY;
    // Finite inputs can still overflow here: a tile size of 1e38 over four tiles exceeds the float
    // range, so the far corner is tested too.
    const float maxX = minX + float(tx) * size;
    const float maxY = minY + float(ty) * size;
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
        return false;

    m_blob = blob;
    m_altitudes = altitudes;
    m_invTileSize = 1.0f / size;
    m_tileCountX = tx;
    m_tileCountY = ty;
    // Both boxes take the last valid index: 5 vertices in a row give vertices 0 to 4 and tiles 0
    // to 3.
    m_tileBox = Box2i(0, 0, i32(tx) - 1, i32(ty) - 1);
    m_vertexBox = Box2i(0, 0, i32(nx) - 1, i32(ny) - 1);
    m_rowLength = nx;
    m_rowCount = ny;
    // Side s runs from corner s to corner s + 1, counter-clockwise. ExitSide orders a tile's
    // corners the same way and IsSegmentFree's step tables follow it, so the three must change
    // together.
    m_corners[0] = {maxX, minY};
    m_corners[1] = {maxX, maxY};
    m_corners[2] = {minX, maxY};
    m_corners[3] = {minX, minY};
    return true;
}

// Needs a set blob and does no range check; x and y may go up to the tile counts, one past the
// last tile.
Vec3f HeightField::GetVertex(u32 x, u32 y) const {
    return {m_blob->m_originX + float(x) * m_blob->m_tileSize,
            m_blob->m_originY + float(y) * m_blob->m_tileSize, GetAltitude(x, y)};
}

// The cast drops the fraction, so 2.7 gives tile 2 and -0.4 gives tile 0. A coordinate equal to
// the tile count has no tile, and a NaN fails the comparisons.
bool HeightField::TileOfPoint(float x, float y, i32 &tx, i32 &ty) const {
    const float fx = (x - m_blob->m_originX) * m_invTileSize;
    const float fy = (y - m_blob->m_originY) * m_invTileSize;
    // Checked before converting: the integer part must be a tile.
    if (!(fx > -1.0f && fx < float(m_tileCountX) && fy > -1.0f && fy < float(m_tileCountY))) return false;
    tx = i32(fx);
    ty = i32(fy);
    return m_tileBox.ContainsPos(tx, ty);
}

// Gives the tile under a with side -1, or else the border tile where the segment first meets the
// field's outline, with the side it comes in by. False when it does neither, as for a vertical
// segment off the grid.
bool HeightField::EntryTile(const Vec3f &a, const Vec3f &b, i32 &tx, i32 &ty, i32 &side) const {
    side = -1;
    if (TileOfPoint(a.x, a.y, tx, ty)) return true;
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    // Above any t accepted below, so the first crossing found always replaces it.
    float best = 2.0f;
    for (i32 s = 0; s < 4; ++s) {
        const Vec2f &p = m_corners[s];
        const Vec2f &q = m_corners[(s + 1) % 4];
        const float ex = q.x - p.x;
        const float ey = q.y - p.y;
        const float denom = Cross2(dx, dy, ex, ey);
        // Parallel to this side, or a segment with no horizontal extent: there is no single
        // crossing, and the division below would be by zero.
        if (denom == 0.0f) continue;
        // Solves a + t * d = p + u * e, with t running along the segment and u along the side;
        // both must lie in 0 to 1.
        const float t = Cross2(p.x - a.x, p.y - a.y, ex, ey) / denom;
        const float u = Cross2(p.x - a.x, p.y - a.y, dx, dy) / denom;
        if (t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f && t < best) {
            best = t;
            side = s;
        }
    }
    if (side < 0) return false;
    // A crossing on the +x side of a field 10 tiles wide gives fx = 10, which the clamp turns into
    // column 9.
    const float fx = (a.x + best * dx - m_blob->m_originX) * m_invTileSize;
    const float fy = (a.y + best * dy - m_blob->m_originY) * m_invTileSize;
    // On the border: clamped into the tile box (a NaN from overflowing coordinates goes to 0).
    tx = !(fx > 0.0f) ? 0 : fx >= float(m_tileCountX - 1) ? i32(m_tileCountX - 1) : i32(fx);
    ty = !(fy > 0.0f) ? 0 : fy >= float(m_tileCountY - 1) ? i32(m_tileCountY - 1) : i32(fy);
    return true;
}

// The tile is cut along the diagonal from (i + 1, j) to (i, j + 1). BuildTriangleMesh and
// SendVisualDebug repeat this cut, so a change here must be made there as well.
bool HeightField::TileHit(i32 tx, i32 ty, const Vec3f &a, const Vec3f &b) const {
    const u32 i = u32(tx);
    const u32 j = u32(ty);
    const Vec3f first[3] = {GetVertex(i + 1, j), GetVertex(i, j + 1), GetVertex(i, j)};
    const Vec3f second[3] = {GetVertex(i + 1, j), GetVertex(i + 1, j + 1), GetVertex(i, j + 1)};
    return SegmentHitsTriangle(a, b, first) || SegmentHitsTriangle(a, b, second);
}

// The side whose corners (in counter-clockwise order) lie right then left of the segment's line:
// the one it leaves the tile through. A corner on the line counts on either side, so that a segment
// running along a tile edge still moves on. -1 when it leaves through none (a vertical segment).
i32 HeightField::ExitSide(i32 tx, i32 ty, const Vec3f &a, const Vec3f &b, i32 entrySide) const {
    const float size = m_blob->m_tileSize;
    const float x0 = m_blob->m_originX + float(tx) * size;
    const float y0 = m_blob->m_originY + float(ty) * size;
    const Vec2f corners[4] = {{x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}, {x0, y0}};
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    float orientation[4];
    // Positive for a corner left of the line. In a unit tile at the origin, going +x from (0.5,
    // 0.5), corner 0 gets -0.5 and corner 1 gets 0.5, so side 0 is the exit.
    for (u32 k = 0; k < 4; ++k)
        orientation[k] = Cross2(dx, dy, corners[k].x - a.x, corners[k].y - a.y);
    for (i32 s = 0; s < 4; ++s) { // side s joins corners s and s + 1
        // Keeps the walk from stepping back into the tile it came from; -1 on a start inside the
        // grid excludes no side.
        if (s == entrySide) continue;
        const float from = orientation[s];
        const float to = orientation[(s + 1) % 4];
        if ((from < 0.0f && to >= 0.0f) || (from <= 0.0f && to > 0.0f)) return s;
    }
    return -1;
}

u32 HeightField::IsSegmentFree(const Vec3f &a, const Vec3f &b) const {
    // Comes before the blob test, so a non-finite end gives 0 even when no field is set.
    if (!IsFinite(a) || !IsFinite(b)) return 0;
    if (!m_blob) return 1;
    i32 tx, ty, side;
    if (!EntryTile(a, b, tx, ty, side)) return 1;
    i32 endX, endY;
    // With the end off the grid there is no end tile, and the walk goes on until a hit or the
    // border.
    const bool hasEnd = TileOfPoint(b.x, b.y, endX, endY);
    static const i32 stepX[4] = {1, 0, -1, 0};
    static const i32 stepY[4] = {0, 1, 0, -1};
    // A straight line crosses at most one tile per column and row boundary.
    for (u64 steps = u64(m_tileCountX) + m_tileCountY + 2; steps; --steps) {
        if (TileHit(tx, ty, a, b)) return 0;
        const i32 exit = ExitSide(tx, ty, a, b, side);
        if (exit < 0) return 1;
        const i32 nx = tx + stepX[exit];
        const i32 ny = ty + stepY[exit];
        if (!m_tileBox.ContainsPos(nx, ny)) return 1;
        if (hasEnd) {
            // ExitSide follows the endless line, so this is what stops the walk past b: from end
            // tile (3, 2) a step to (4, 2) raises the squared distance from 0 to 1.
            const i64 before = i64(tx - endX) * (tx - endX) + i64(ty - endY) * (ty - endY);
            const i64 after = i64(nx - endX) * (nx - endX) + i64(ny - endY) * (ny - endY);
            if (after > before) return 1;
        }
        tx = nx;
        ty = ny;
        // Leaving by +x (0) means entering the neighbour by -x (2).
        side = (exit + 2) % 4;
    }
    return 1;
}

// Appends to whatever the mesh already holds; it is not cleared first.
bool HeightField::BuildTriangleMesh(IndexedMesh &mesh) const {
    if (!m_blob) return false;
    for (u32 i = 0; i < m_tileCountX; ++i)
        for (u32 j = 0; j < m_tileCountY; ++j) {
            mesh.AddTriangle(GetVertex(i + 1, j), GetVertex(i, j + 1), GetVertex(i, j));
            mesh.AddTriangle(GetVertex(i + 1, j), GetVertex(i + 1, j + 1), GetVertex(i, j + 1));
        }
    return true;
}

// Building the mesh blob merges equal corners: a field of 3 by 2 vertices makes 4 triangles with
// 12 corners but writes 6 vertices.
bool HeightField::WriteObj(File *file) const {
    IndexedMesh mesh;
    if (!BuildTriangleMesh(mesh)) return false;
    TypedBlobHandler<IndexedMeshBlob> handler;
    const IndexedMeshBlob *blob = mesh.Build(handler);
    return blob && IndexedMeshBlob::WriteObj(*blob, file);
}

void HeightField::SendVisualDebug(DisplayListManager *manager) const {
    DisplayListScope scope(manager, m_blob != nullptr);
    scope.SetNameAndGroup("HeightFieldDisplayList", "HeightField");
    // The halves of a tile get different shades, so the diagonal shows.
    const VisualShapeColor first{VisualColor(120, 170, 90), VisualColor(60, 90, 40)};
    const VisualShapeColor second{VisualColor(100, 150, 70), VisualColor(60, 90, 40)};
    for (u32 j = 0; scope.IsOpen() && j < m_tileCountY; ++j)
        for (u32 i = 0; i < m_tileCountX; ++i) {
            scope.PushTriangle(GetVertex(i + 1, j), GetVertex(i, j + 1), GetVertex(i, j), first);
            scope.PushTriangle(GetVertex(i + 1, j), GetVertex(i + 1, j + 1), GetVertex(i, j + 1), second);
        }
}

} // namespace Ostra
