/*
 * Computes the eight corners of a box around a segment: ComputeFrame supplies the directions, and
 * Fill adds the offsets to both ends.
 */
#include "wendralruntime/visualsystem/segmentboxcorners.h"

#include "wendralruntime/visualsystem/visualgeometrybuilder.h"

namespace Ostra {

namespace {

// Writes the down face to c[0..3] and the up face to c[4..7], each going round as a - side, a +
// side, b + side, b - side. The ends are read again after corners are written, so a and b must not
// lie inside c.
void Fill(const Vec3f &a, const Vec3f &b, const Vec3f &side, const Vec3f &down, const Vec3f &up, Vec3f c[8]) {
    const Vec3f offsets[2] = {down, up};
    for (int face = 0; face < 2; ++face) {
        const Vec3f &o = offsets[face];
        Vec3f *f = c + 4 * face;
        f[0] = {a.x - side.x + o.x, a.y - side.y + o.y, a.z - side.z + o.z};
        f[1] = {a.x + side.x + o.x, a.y + side.y + o.y, a.z + side.z + o.z};
        f[2] = {b.x + side.x + o.x, b.y + side.y + o.y, b.z + side.z + o.z};
        f[3] = {b.x - side.x + o.x, b.y - side.y + o.y, b.z - side.z + o.z};
    }
}

} // namespace

bool SegmentBoxCorners(const Vec3f &a, const Vec3f &b, float r, Vec3f c[8]) {
    Vec3f d, u, v;
    if (!IVisualGeometryBuilder::ComputeFrame(a, b, d, u, v)) return false;
    Fill(a, b, {u.x * r, u.y * r, u.z * r}, {-v.x * r, -v.y * r, -v.z * r}, {v.x * r, v.y * r, v.z * r}, c);
    return true;
}

bool SegmentBoxCornersVertical(const Vec3f &a, const Vec3f &b, float s, float depth, float height,
                               Vec3f c[8]) {
    Vec3f d, u, v;
    if (!IVisualGeometryBuilder::ComputeFrame(a, b, d, u, v)) return false;
    // Only the sideways offset follows the frame here; both faces move straight along z, even for
    // a sloping segment.
    Fill(a, b, {u.x * s, u.y * s, u.z * s}, {0.0f, 0.0f, -depth}, {0.0f, 0.0f, height}, c);
    return true;
}

} // namespace Ostra
