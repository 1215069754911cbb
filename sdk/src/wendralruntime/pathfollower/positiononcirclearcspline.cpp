/*
 * Moves a point along a spline made of sections and measures distances between such points. The
 * section index, the section pointer and the distance on the section describe one place together,
 * and the world position and tangent are refreshed from them on each move. Moves within one
 * section return the distance they could not use, and Move and MoveBackward carry that rest into
 * the neighbouring section until it is used up or the spline ends. A position has to be
 * initialised on a spline before it can move; on an invalid one the moves do nothing and the
 * distance queries give zero or false.
 */
#include "wendralruntime/pathfollower/positiononcirclearcspline.h"

namespace Ostra {

bool PositionOnCircleArcSpline::IsValidOnSection() const {
    // Both ends belong to the section: on a length of 4, distances 0 and 4 are valid. A NaN
    // distance fails both comparisons.
    return m_section && m_distanceOnSection >= 0.0f && m_distanceOnSection <= m_section->m_length;
}

bool PositionOnCircleArcSpline::IsValid() const {
    return m_spline && !m_spline->IsEmpty() && m_sectionIdx < m_spline->GetSectionCount() &&
           IsValidOnSection();
}

void PositionOnCircleArcSpline::InitAtSplineStart(const CircleArcSpline *spline) {
    m_spline = spline;
    m_sectionIdx = 0;
    m_section = spline ? spline->FindSection(0) : nullptr;
    m_distanceOnSection = 0.0f;
    // Without a first section the position and tangent keep their earlier values, and IsValid
    // gives false.
    if (m_section) {
        m_position = m_section->m_startPos;
        m_tangent = m_section->ComputeTangentAt(m_position);
    }
}

// The section index is left alone, so a caller that changes section sets it as well.
void PositionOnCircleArcSpline::SetSection(const CircleArcSplineSection *section) {
    m_section = section;
    m_distanceOnSection = 0.0f;
    if (!section) return;
    m_position = section->m_startPos;
    m_tangent = section->ComputeTangentAt(m_position);
}

void PositionOnCircleArcSpline::SetSectionEnd(const CircleArcSplineSection *section) {
    m_section = section;
    if (!section) return;
    m_distanceOnSection = section->m_length;
    m_position = section->m_endPos;
    m_tangent = section->ComputeTangentAt(m_position);
}

// Distance, position and tangent are kept as they are, which holds only if the section at this
// index is the same on both splines.
void PositionOnCircleArcSpline::Repoint(const CircleArcSpline *spline) {
    m_spline = spline;
    m_section = spline ? spline->FindSection(m_sectionIdx) : nullptr;
}

// The spline must be set and the index in range; the callers check both.
void PositionOnCircleArcSpline::GoToSectionStart(u32 index) {
    m_sectionIdx = index;
    SetSection(&m_spline->GetSection(index));
}

float PositionOnCircleArcSpline::MoveOnSection(float d) {
    if (!IsValidOnSection()) return 0.0f;
    const float a = m_distanceOnSection + d;
    // At 8 on a length of 10, a move of 5 gives 13: the point stops at the end and 3 is returned.
    // A move that lands exactly on the end returns 0.
    if (a >= m_section->m_length) {
        SetSectionEnd(m_section);
        return a - m_section->m_length;
    }
    m_distanceOnSection = a;
    m_position = m_section->ComputePositionAtDistance(a, &m_tangent);
    return 0.0f;
}

float PositionOnCircleArcSpline::MoveBackwardOnSection(float d) {
    if (!IsValidOnSection()) return 0.0f;
    const float c = m_distanceOnSection - d;
    if (c >= 0.0f) {
        m_distanceOnSection = c;
        m_position = m_section->ComputePositionAtDistance(c, &m_tangent);
        return 0.0f;
    }
    SetSection(m_section);
    // At 2, a move back by 5 gives -3: the point stops at the start and 3 is returned.
    return -c;
}

void PositionOnCircleArcSpline::Move(float d) {
    if (!IsValid()) return;
    while (d > 0.0f) {
        d = MoveOnSection(d);
        // With lengths 4 and 6, a move of 5 from 3 leaves 4 at the first end and finishes 4 into
        // the second section. Past the last section the rest is dropped.
        if (d <= 0.0f || m_sectionIdx + 1 >= m_spline->GetSectionCount()) return;
        GoToSectionStart(m_sectionIdx + 1);
    }
}

void PositionOnCircleArcSpline::MoveBackward(float d) {
    if (!IsValid()) return;
    while (d > 0.0f) {
        d = MoveBackwardOnSection(d);
        if (d <= 0.0f || m_sectionIdx == 0) return;
        --m_sectionIdx;
        // The walk enters the previous section at its end, so the rest is taken off from there.
        SetSectionEnd(&m_spline->GetSection(m_sectionIdx));
    }
}

// On the last section the point goes to its end, and the result is still true.
bool PositionOnCircleArcSpline::GoToNextSection() {
    if (!IsValid()) return false;
    if (m_sectionIdx + 1 < m_spline->GetSectionCount())
        GoToSectionStart(m_sectionIdx + 1);
    else
        SetSectionEnd(m_section);
    return true;
}

// The search starts after the current section, even if that one is straight; when none is found
// the position does not change.
bool PositionOnCircleArcSpline::GoToNextStraightSection() {
    if (!IsValid()) return false;
    for (u32 i = m_sectionIdx + 1; i < m_spline->GetSectionCount(); ++i)
        if (m_spline->GetSection(i).IsStraight()) {
            GoToSectionStart(i);
            return true;
        }
    return false;
}

bool PositionOnCircleArcSpline::GoToNextArcSection() {
    if (!IsValid()) return false;
    for (u32 i = m_sectionIdx + 1; i < m_spline->GetSectionCount(); ++i)
        if (!m_spline->GetSection(i).IsStraight()) {
            GoToSectionStart(i);
            return true;
        }
    return false;
}

// On the third of sections of length 4, 6 and 5, at 2, the result is 2 + 4 + 6 = 12, and
// GetRemainingDistance gives 3.
float PositionOnCircleArcSpline::GetDistanceFromSplineStart() const {
    if (!IsValid()) return 0.0f;
    float d = m_distanceOnSection;
    for (u32 i = 0; i < m_sectionIdx; ++i)
        d += m_spline->GetSection(i).m_length;
    return d;
}

float PositionOnCircleArcSpline::GetRemainingDistance() const {
    if (!IsValid()) return 0.0f;
    float d = m_section->m_length - m_distanceOnSection;
    for (u32 i = m_sectionIdx + 1; i < m_spline->GetSectionCount(); ++i)
        d += m_spline->GetSection(i).m_length;
    return d;
}

bool PositionOnCircleArcSpline::ComputeDistanceTo(const PositionOnCircleArcSpline &other,
                                                  float &distance) const {
    if (!IsValid() || !other.IsValid() || m_spline != other.m_spline) return false;
    if (m_sectionIdx == other.m_sectionIdx) {
        distance = other.m_distanceOnSection - m_distanceOnSection;
        return true;
    }
    const bool forward = m_sectionIdx < other.m_sectionIdx;
    const PositionOnCircleArcSpline &from = forward ? *this : other;
    const PositionOnCircleArcSpline &to = forward ? other : *this;
    // The distance is summed from the earlier position to the later one. From 1 on a length of 4,
    // over a section of 6, to 2 on the next: 3 + 6 + 2 = 11, or -11 when asked from the other
    // side.
    float d = from.m_section->m_length - from.m_distanceOnSection;
    for (u32 i = from.m_sectionIdx + 1; i < to.m_sectionIdx; ++i)
        d += m_spline->GetSection(i).m_length;
    d += to.m_distanceOnSection;
    distance = forward ? d : -d;
    return true;
}

bool PositionOnCircleArcSpline::IsStrictlyBefore(const PositionOnCircleArcSpline &other) const {
    if (!IsValid() || !other.IsValid() || m_spline != other.m_spline) return false;
    if (m_sectionIdx == other.m_sectionIdx) return m_distanceOnSection < other.m_distanceOnSection;
    // The end of one section counts as before the start of the next, though the distance between
    // them is 0.
    return m_sectionIdx < other.m_sectionIdx;
}

} // namespace Ostra
