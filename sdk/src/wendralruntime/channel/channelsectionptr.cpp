/*
 * Finds the channel section that holds a path position, then follows a move from there to a nearby
 * point. Section b has gate b - 1 behind it, so the indices run from 0 up to the gate count.
 */
#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/path/positiononpath.h"

namespace Ostra {

bool ChannelSectionPtr::SetFromPositionOnPath(const PositionOnPath &position) {
    Path *path = position.GetPath();
    ChannelArray *array = path ? path->m_channelArray.Get() : nullptr;
    if (!array) {
        Invalidate();
        return false;
    }
    // On the last node the edge passed is one past the last: 5 for a path of 5 edges.
    const u32 edge = position.GetOnPathStatus() == OnPathStatus_OnPathNode && position.IsOnLastNode()
                         ? path->GetEdgeCount()
                         : position.GetIndex();
    if (!SetFromAggregatePathEdgeIdx(array, edge)) return false;
    // Section 0 has no gate behind it to be on the wrong side of.
    const u32 b = u32(m_sectionIndex);
    // If the point has not passed gate b - 1, it still belongs to the section before: for b = 3,
    // gate 2 is tested and the result becomes 2.
    const Vec3f &p = position.GetPosition();
    if (b > 0 && !array->m_channels[uptr(m_channelIndex)]->IsOnOuterSideOfGate(Vec2f{p.x, p.y}, b - 1))
        m_sectionIndex = i32(b - 1);
    return true;
}

bool ChannelSectionPtr::UpdateFromMove(const Vec3f &from, const Vec3f &to) {
    ChannelArray *array = m_channelArray.Get();
    if (!array || m_channelIndex < 0 || uptr(m_channelIndex) >= array->m_channels.GetSize()) return false;
    const Channel &channel = *array->m_channels[uptr(m_channelIndex)];
    // An index equal to the gate count is valid: it is the section after the last gate.
    if (m_sectionIndex < 0 || u32(m_sectionIndex) > channel.GetGateCount()) return false;
    u32 section = 0;
    // The local result keeps the stored section unchanged when the move fails.
    if (!channel.GetSectionFromMove(Vec2f{from.x, from.y}, u32(m_sectionIndex), Vec2f{to.x, to.y}, section))
        return false;
    m_sectionIndex = i32(section);
    return true;
}

bool ChannelSectionPtr::SetFromPositionOnPathAndPosition(const PositionOnPath &position, const Vec3f &point) {
    if (SetFromPositionOnPath(position) && UpdateFromMove(position.GetPosition(), point)) return true;
    Invalidate();
    return false;
}

} // namespace Ostra
