#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/pathfollower/circlearcsplinesection.h"

namespace Ostra {

// An ordered array of sections meeting end to start: the trajectory a bot follows inside its
// channel.
class CircleArcSpline {
public:
    u32 GetSectionCount() const { return u32(m_sections.GetSize()); }
    bool IsEmpty() const { return m_sections.IsEmpty(); }
    CircleArcSplineSection &GetSection(u32 i) { return m_sections[i]; }
    const CircleArcSplineSection &GetSection(u32 i) const { return m_sections[i]; }
    // Null for an index past the sections.
    const CircleArcSplineSection *FindSection(u32 i) const {
        return i < GetSectionCount() ? &m_sections[i] : nullptr;
    }
    // The index of a section of this spline, or 0xFFFFFFFF.
    u32 IndexOf(const CircleArcSplineSection *section) const;

    // New sections are zero but for their channel section indices, which are 0xFFFFFFFF.
    bool Resize(u32 count);
    void Clear() { m_sections.Clear(); }
    void AppendSections(const CircleArcSplineSection *sections, u32 count);
    // Appends with merging at the junction: one arc of the same bubble, or two straights within
    // about 8 degrees, become one section.
    void AppendSpline(const CircleArcSpline &other);
    // Keeps the spline up to the point (kind: CircleArcPositionKind); false for an index past the
    // last section, the spline unchanged.
    bool CutEnd(const Vec3f &p, u32 sectionIdx, u32 kind, u32 channelSectionIdx);
    // Keeps the spline from the point on.
    bool CutStart(const Vec3f &p, u32 sectionIdx, u32 kind, u32 channelSectionIdx);
    // CutEnd, then CutStart only when that succeeded.
    bool Trim(const Vec3f &startPoint, u32 startIdx, u32 startKind, u32 startChannelSection,
              const Vec3f &endPoint, u32 endIdx, u32 endKind, u32 endChannelSection);
    void Display(const CircleArcSplineDisplayConfig &config, DisplayListScope *shapes,
                 DisplayListScope *markers, DisplayListScope *texts, DisplayListScope *details) const;

private:
    void KeepFirst(u32 count);
    void DropFirst(u32 count);

    Array<CircleArcSplineSection, StatId_MemGeneral, true> m_sections;
};

} // namespace Ostra
