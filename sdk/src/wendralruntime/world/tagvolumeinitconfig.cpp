// The contour builders of the tag-volume init record.
#include "wendralruntime/database/database.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolumeblobs.h"

namespace Ostra {

namespace {
Vec2f Add(const Vec2f &a, const Vec2f &b) {
    return Vec2f{a.x + b.x, a.y + b.y};
}
} // namespace

// Replaces the contour and closes it when its ends differ. Null or empty input leaves the earlier
// contour in place.
void TagVolumeInitConfig::SetPoints(const Vec2f *points, u32 count) {
    if (!points || count == 0) return;
    m_points.Resize(count);
    for (u32 i = 0; i < count; ++i)
        m_points[i] = points[i];
    // The comparison is exact: four distinct corners become five points, while a contour that
    // already repeats its first point gains none.
    if (points[count - 1].x != points[0].x || points[count - 1].y != points[0].y)
        m_points.PushBack(points[0]);
}

void TagVolumeInitConfig::InitFromRectangle(const Vec2f &centre, const Vec2f &edgeU, const Vec2f &edgeV) {
    // The sign of the cross product tells which way the edges turn; swapping them when it is
    // negative keeps the contour clockwise. Edges (2,0) and (0,2) around the origin give 4 and the
    // corners (-1,-1), (-1,1), (1,1), (1,-1); passed the other way round they give -4, are
    // swapped, and yield the same corners.
    const bool keep = edgeU.x * edgeV.y - edgeU.y * edgeV.x >= 0.0f;
    const Vec2f u = keep ? edgeU : edgeV, v = keep ? edgeV : edgeU;
    const Vec2f start{centre.x - (u.x + v.x) / 2.0f, centre.y - (u.y + v.y) / 2.0f};
    const Vec2f points[5] = {start, Add(start, v), Add(Add(start, u), v), Add(start, u), start};
    m_points.Clear();
    for (const Vec2f &p : points)
        m_points.PushBack(p);
}

void TagVolumeInitConfig::InitFromHexagon(const Vec2f &centre, const Vec2f &a, const Vec2f &b,
                                          const Vec2f &c) {
    // Half the sum of the three edges leads from the centre back to the first corner. The outline
    // then follows a, b, c, -a, -b, -c and so closes on itself. Nothing is swapped here, so the
    // winding follows the order of the edges given.
    const Vec2f start{centre.x - (a.x + b.x + c.x) / 2.0f, centre.y - (a.y + b.y + c.y) / 2.0f};
    const Vec2f points[7] = {start,
                             Add(start, a),
                             Add(Add(start, a), b),
                             Add(Add(Add(start, a), b), c),
                             Add(Add(start, b), c),
                             Add(start, c),
                             start};
    m_points.Clear();
    for (const Vec2f &p : points)
        m_points.PushBack(p);
}

void TagVolumeInitConfig::InitFromOrientedBox(const Transform &transform, const Vec3f &centre,
                                              const Vec3f &half, const DatabaseBinding *binding) {
    float pixelSize = FLT_MAX;
    for (u32 i = 0; binding && i < binding->GetBoundDatabaseCount(); ++i) {
        const Database *database = binding->GetBoundDatabase(i);
        if (database && database->m_genMetrics.pixelSize < pixelSize)
            pixelSize = database->m_genMetrics.pixelSize;
    }
    // A quarter of the finest pixel size among the bound databases, so sizes of 0.5 and 0.2 give
    // 0.05. Without a binding or a usable database the tolerance is 0.01.
    const float tolerance = pixelSize == FLT_MAX ? 0.01f : pixelSize / 4.0f;
    Box3f box;
    box.m_min = Vec3f{centre.x - half.x, centre.y - half.y, centre.z - half.z};
    box.m_max = Vec3f{centre.x + half.x, centre.y + half.y, centre.z + half.z};
    Array<Vec2f> outline;
    transform.ComputeBoxVerticalRangeAndFootprint(box, outline, m_altitudeMin, m_altitudeMax, tolerance);
    SetPoints(outline.GetData(), u32(outline.GetSize()));
}

bool TagVolumeInitConfig::InitFromBlob(const TagVolumeBlob &blob, u32 deepSize) {
    const u8 *begin = reinterpret_cast<const u8 *>(&blob);
    const BlobBounds bounds{begin, begin + deepSize};
    if (!bounds.Contains(&blob, sizeof(TagVolumeBlob))) return false;
    const Vec2f *points = bounds.Values(blob.m_points);
    const u32 *words = bounds.Values(blob.m_navTag.m_words);
    // Both arrays are resolved before any member is written, so a refused blob leaves the config
    // as it was. An empty array needs no pointer.
    if ((blob.m_points.m_count != 0 && !points) || (blob.m_navTag.m_words.m_count != 0 && !words))
        return false;
    SetPoints(points, blob.m_points.m_count);
    // Only the box's vertical range is taken; its horizontal extent is implied by the points.
    m_altitudeMin = blob.m_box.m_min.z;
    m_altitudeMax = blob.m_box.m_max.z;
    m_navTag.m_words.Resize(blob.m_navTag.m_words.m_count);
    for (u32 i = 0; i < blob.m_navTag.m_words.m_count; ++i)
        m_navTag.m_words[i] = words[i];
    m_navTag.m_flags = blob.m_navTag.m_flags[0];
    m_navTag.SetColor(blob.m_navTag.m_flags[1], blob.m_navTag.m_flags[2], blob.m_navTag.m_flags[3]);
    m_altitudeExtension = blob.m_altitudeExtension;
    return true;
}

} // namespace Ostra
