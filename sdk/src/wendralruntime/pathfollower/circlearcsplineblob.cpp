/*
 * Converts a spline to and from its flat stored form. Writing copies the sections into an array
 * allocated in the blob; reading checks that this array lies within the given size before touching
 * the spline, then fills the sections one by one. The position on a spline has its own small blob,
 * which is only written here.
 */
#include "wendralruntime/pathfollower/circlearcsplineblob.h"

namespace Ostra {

void WriteCircleArcSplineSectionBlob(const CircleArcSplineSection &s, CircleArcSplineSectionBlob &b) {
    b.m_startPos = s.m_startPos;
    b.m_endPos = s.m_endPos;
    b.m_center = s.m_bubble.m_center;
    b.m_startTangent = s.m_startTangent;
    b.m_endTangent = s.m_endTangent;
    b.m_radius = s.m_bubble.m_radius;
    b.m_length = s.m_length;
    b.m_rotationDirection = s.m_bubble.m_rotationDirection;
    b.m_startChannelSectionIdx = s.m_startChannelSectionIdx;
    b.m_endChannelSectionIdx = s.m_endChannelSectionIdx;
}

void InitCircleArcSplineSectionFromBlob(CircleArcSplineSection &s, const CircleArcSplineSectionBlob &b) {
    s.m_startPos = b.m_startPos;
    s.m_endPos = b.m_endPos;
    s.m_bubble.m_center = b.m_center;
    s.m_startTangent = b.m_startTangent;
    s.m_endTangent = b.m_endTangent;
    s.m_bubble.m_radius = b.m_radius;
    s.m_bubble.m_rotationDirection = RotationDirection(b.m_rotationDirection);
    s.m_startChannelSectionIdx = b.m_startChannelSectionIdx;
    s.m_endChannelSectionIdx = b.m_endChannelSectionIdx;
    // The stored length is not read back; it is derived again from the fields just set, so it has
    // to come last.
    s.ComputeLength();
}

bool InitCircleArcSplineFromBlob(CircleArcSpline &spline, const CircleArcSplineBlob &blob, u32 size) {
    if (size < sizeof(CircleArcSplineBlob)) return false;
    const u32 count = blob.m_sections.m_count;
    if (count) {
        const uptr begin = uptr(&blob), end = begin + size;
        // The offset counts from its own address. The range test comes before end - first, which
        // would otherwise wrap around, and the product is taken in 64 bits so that a huge count
        // cannot overflow. One section in a blob of 12 bytes fails, as 72 bytes exceed what is
        // left.
        const uptr first = uptr(&blob.m_sections.m_offset) + uptr(iptr(blob.m_sections.m_offset));
        if (first < begin || first > end || u64(count) * sizeof(CircleArcSplineSectionBlob) > end - first ||
            first % alignof(CircleArcSplineSectionBlob) != 0)
            return false;
    }
    if (!spline.Resize(count)) return false;
    const CircleArcSplineSectionBlob *sections = count ? blob.m_sections.GetValues() : nullptr;
    for (u32 i = 0; i < count; ++i)
        InitCircleArcSplineSectionFromBlob(spline.GetSection(i), sections[i]);
    return true;
}

// The spline is held by reference and must outlive the build. Without an array from the allocation
// nothing is written.
void CircleArcSplineBlobBuilder::DoBuild() {
    const u32 count = m_spline.GetSectionCount();
    CircleArcSplineSectionBlob *sections =
        AllocArray(BlobField(GetRoot(), &CircleArcSplineBlob::m_sections), count);
    for (u32 i = 0; sections && i < count; ++i)
        WriteCircleArcSplineSectionBlob(m_spline.GetSection(i), sections[i]);
}

void PositionOnCircleArcSplineBlobBuilder::DoBuild() {
    PositionOnCircleArcSplineBlob *root = GetRoot();
    if (!root) return;
    root->m_visualDebugId = m_visualDebugId;
    root->m_position = m_position.m_position;
    root->m_tangent = m_position.m_tangent;
    root->m_sectionIdx = m_position.m_sectionIdx;
}

} // namespace Ostra
