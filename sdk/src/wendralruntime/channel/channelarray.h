#pragma once

#include "wendralruntime/channel/channel.h"

namespace Ostra {

class PositionOnPath;

// The channels of one path, in path order. Releasing the array releases them, last first.
class ChannelArray : public RefCountImpl {
public:
    ~ChannelArray() override;

    // The channel whose edges [first, first + gate count - 1] hold the aggregate path edge; -1 when
    // none. The scan stops at the first channel that starts after the edge.
    i32 GetChannelIdxFromAggregatePathEdgeIdx(u32 edgeIndex) const;
    // Every channel with the default display configuration, labelled with its index.
    void Display(DisplayListManager *manager) const;

    Array<Ptr<Channel>> m_channels;
};

// A section of a channel of an array, holding the array; invalid while it holds none (indices -1).
class ChannelSectionPtr {
public:
    // Takes the array when the channel exists and the section is at most its gate count; otherwise
    // becomes invalid. 1 on success, else 0.
    u32 Set(ChannelArray *array, u32 channelIndex, u32 sectionIndex);
    u32 SetFromAggregatePathEdgeIdx(ChannelArray *array, u32 edgeIndex);
    void Invalidate();
    bool IsValid() const { return m_channelArray.Get() != nullptr; }

    // The section under a position of a path carrying channels; invalid (false) without them.
    bool SetFromPositionOnPath(const PositionOnPath &position);
    // Follows a straight move from a point of the current section; false, unchanged, when it cannot.
    bool UpdateFromMove(const Vec3f &from, const Vec3f &to);
    // The section under the position, then followed to a point; invalid (false) when either fails.
    bool SetFromPositionOnPathAndPosition(const PositionOnPath &position, const Vec3f &point);

    Ptr<ChannelArray> m_channelArray;
    i32 m_channelIndex = -1;
    i32 m_sectionIndex = -1;
};

} // namespace Ostra
