#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class BubbleArray;
class Channel;
class ChannelArray;
class DiagonalStrip;
struct DatabaseGenMetrics;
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

    // Copies the raw path's nodes first to last + 1 and edges first to last to the aggregated path from
    // the node counter, which ends on the last copied node. False when the aggregated path is too short.
    // With `altitudeFromGraph`, a copied node on a graph vertex linked to the mesh takes the altitude of
    // the linked triangle under it.
    static bool AppendRawPathNodes(const Path &rawPath, u32 first, u32 last, Path &aggregated,
                                   u32 &nodeCounter, bool altitudeFromGraph = false);
    // Copies the channel path after the node counter (its first node is the one already written, unless
    // the counter is 0) and widens the aggregated path's cell box over its nodes. False when the
    // aggregated path is too short or the channel path has no edge. Nodes are copied as above.
    static bool AppendChannelPath(const Path &channelPath, Path &aggregated, u32 &nodeCounter, float margin,
                                  const DatabaseGenMetrics &metrics, bool altitudeFromGraph = false);

    // The cell-box margin in integer coordinates. The value comes from script: it is kept within
    // [0, cell size] (NaN gives 0).
    static i32 ComputeIntegerMargin(float margin, const DatabaseGenMetrics &metrics);
    // Widens the aggregated path's box to a node's cell, and to the neighbouring cell when the node
    // lies on the box's edge within the margin of that side.
    static void WidenCellBoxForNode(CellBox &box, const WorldIntegerPos &node, i32 margin, i32 cellSize);
    // Merges the cells under the polyline's box, widened by 0.01 on every side. False without metrics.
    static bool ExtendCellBox(const Array<Vec2f> &polyline, CellBox &box, const DatabaseGenMetrics &metrics);
};

} // namespace Ostra
