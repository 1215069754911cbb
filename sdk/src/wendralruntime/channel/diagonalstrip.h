#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class DisplayListManager;
struct DiagonalStripDisplayConfig;
struct DiagonalStripDisplayListIds;

struct DiagonalStripCorner {
    enum Type : u32 { Type_None = 0, Type_Left = 3, Type_Right = 4 };

    Vec3f m_position;
    u32 m_type = Type_None;
    float m_radius = 0.0f; // of the bubble the string puller wraps around the corner
    Vec3f m_nearestOpposite;
    bool m_hasNearestOpposite = false;
};

// The corners of a corridor around a run of path edges, each on the left or the right border of
// the free space, every new corner making a triangle with the latest corner of each side. After a
// successful computation: two start corners, the sides, two end corners of different types.
class DiagonalStrip {
public:
    enum NearestOppositeResult : u32 {
        Nearest_Found = 0,
        Nearest_NoneInRange = 1,
        Nearest_StripExtremity = 2, // found, at corner 0 or at the last corner
        Nearest_NotApplicable = 3   // an extremity corner: its own position
    };

    u32 GetCount() const { return u32(m_corners.GetSize()); }
    DiagonalStripCorner &operator[](u32 i) { return m_corners[i]; }
    const DiagonalStripCorner &operator[](u32 i) const { return m_corners[i]; }

    // -1 (or an all-zero corner) when none: index out of range, or a corner without a type.
    i32 GetPrevCornerIdxOnSameSide(u32 idx) const;
    i32 GetNextCornerIdxOnSameSide(u32 idx) const;
    DiagonalStripCorner GetPrevCornerOnSameSide(u32 idx) const {
        return CornerAt(GetPrevCornerIdxOnSameSide(idx));
    }
    DiagonalStripCorner GetNextCornerOnSameSide(u32 idx) const {
        return CornerAt(GetNextCornerIdxOnSameSide(idx));
    }

    bool PushCorner(const Vec3f &position, u32 type, float radius);
    bool Resize(u32 count) { return m_corners.Resize(count); }
    void Clear() { m_corners.Resize(0); }
    void PopCorner() { m_corners.PopBack(); }

    // The nearest point of the opposite border within maxDist of the corner, walking the strip both
    // ways while the border stays visible from the corner.
    u32 ComputeNearestOpposite(u32 idx, float maxDist, Vec3f &out) const;

    // The eight lists of group "DiagonalStrip", persistent under the ids kept in `ids`.
    void Display(DisplayListManager *manager, const DiagonalStripDisplayConfig &config,
                 DiagonalStripDisplayListIds &ids) const;

private:
    DiagonalStripCorner CornerAt(i32 idx) const {
        return idx < 0 ? DiagonalStripCorner() : m_corners[u32(idx)];
    }
    // One direction of ComputeNearestOpposite: step +1 or -1.
    void WalkOpposite(u32 idx, i32 step, float maxDist, Vec3f &best, float &bestSquare) const;

    Array<DiagonalStripCorner> m_corners;
};

} // namespace Ostra
