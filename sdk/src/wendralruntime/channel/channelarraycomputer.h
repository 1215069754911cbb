#pragma once

#include "wendralruntime/containers/array.h"

namespace Ostra {

class BubbleArray;
class Channel;
class ChannelArray;
class DiagonalStrip;
class Path;

// The steps that turn a path into a channel array, as the channel computation runs them.
class ChannelArrayComputer {
public:
    static bool BuildBubbleArray(const DiagonalStrip &strip, BubbleArray &bubbles);
    // The end of the run of navmesh edges from `first`, and the end of the run of other edges.
    static u32 NextChannelRange(const Path &path, u32 first);
    static u32 NextNonChannelRange(const Path &path, u32 first);
    // One gate per node of the path through the channel: nodes without a gate get a clamping gate
    // across the straight borders between their neighbouring gates.
    static bool AddClampingGates(const Path &channelPath, u32 channelIndex, Channel &channel);
    // Cuts the channel where it closes to zero width and appends the pieces; false for fewer than two
    // gates, or a zero-width gate just before the End gate.
    static bool SplitAtZeroWidthGates(const Channel &channel, u32 firstNodeIndex, ChannelArray &channelArray);
};

} // namespace Ostra
