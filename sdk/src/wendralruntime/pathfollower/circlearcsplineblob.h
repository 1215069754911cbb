#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/pathfollower/positiononcirclearcspline.h"

namespace Ostra {

// A section as stored; its bubble type is not.
struct CircleArcSplineSectionBlob {
    Vec3f m_startPos;
    Vec3f m_endPos;
    Vec3f m_center;
    Vec2f m_startTangent;
    Vec2f m_endTangent;
    float m_radius = 0.0f;
    float m_length = 0.0f;
    u32 m_rotationDirection = 0;
    u32 m_startChannelSectionIdx = 0;
    u32 m_endChannelSectionIdx = 0;
};
static_assert(sizeof(CircleArcSplineSectionBlob) == 72);

struct CircleArcSplineBlob {
    u32 m_visualDebugId = 0;
    BlobArray<CircleArcSplineSectionBlob> m_sections;
};
static_assert(sizeof(CircleArcSplineBlob) == 12);

struct PositionOnCircleArcSplineBlob {
    u32 m_visualDebugId = 0;
    Vec3f m_position;
    Vec2f m_tangent;
    u32 m_sectionIdx = 0;
};
static_assert(sizeof(PositionOnCircleArcSplineBlob) == 28);

void WriteCircleArcSplineSectionBlob(const CircleArcSplineSection &section, CircleArcSplineSectionBlob &blob);
// Every field but the length and the bubble type, then the length recomputed.
void InitCircleArcSplineSectionFromBlob(CircleArcSplineSection &section,
                                        const CircleArcSplineSectionBlob &blob);
// False, the spline unchanged, when the section array does not lie inside the blob's size bytes.
bool InitCircleArcSplineFromBlob(CircleArcSpline &spline, const CircleArcSplineBlob &blob, u32 size);

// The first word stays as the root's initial value (0): the owner's id goes with the position.
class CircleArcSplineBlobBuilder final : public BlobBuilder<CircleArcSplineBlob> {
public:
    explicit CircleArcSplineBlobBuilder(const CircleArcSpline &spline) : m_spline(spline) {}
    void DoBuild() override;

private:
    const CircleArcSpline &m_spline;
};

class PositionOnCircleArcSplineBlobBuilder final : public BlobBuilder<PositionOnCircleArcSplineBlob> {
public:
    PositionOnCircleArcSplineBlobBuilder(u32 visualDebugId, const PositionOnCircleArcSpline &position)
        : m_visualDebugId(visualDebugId), m_position(position) {}
    void DoBuild() override;

private:
    u32 m_visualDebugId;
    const PositionOnCircleArcSpline &m_position;
};

} // namespace Ostra
