#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/box3f.h"

namespace Ostra {

// A rotation given by its three columns (the local axes in world coordinates) and a translation.
struct Transform {
    Vec3f m_axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3f m_translation;

    Vec3f Apply(const Vec3f &p) const;
    // The ground outline of the local box once placed, closed and clockwise: a parallelogram when
    // an edge of the box is shorter than the threshold in plan or two edges are parallel in plan,
    // else the hexagon of its shadow. Always true.
    bool ComputeBoxFootprint(const Box3f &localBox, Array<Vec2f> &outline, float threshold) const;
    // The placed box's altitude range, then its footprint.
    bool ComputeBoxVerticalRangeAndFootprint(const Box3f &localBox, Array<Vec2f> &outline, float &minZ,
                                             float &maxZ, float threshold) const;
};

// A box given in local coordinates and placed by a transform.
struct OrientedBox {
    Transform m_transform;
    Box3f m_localBox;

    // The placed centre plus and minus the length of the half-extent vector on every axis.
    void ComputeLooseBounds(Box3f &bounds) const;
    // The local box grown by the margin on its six faces, then its footprint.
    bool ComputeEnlargedFootprint(float margin, float threshold, Array<Vec2f> &outline) const;
};
using TagVolumeBox = OrientedBox;

} // namespace Ostra
