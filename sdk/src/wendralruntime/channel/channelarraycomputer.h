#pragma once

#include "wendralruntime/channel/bubblearray.h"
#include "wendralruntime/channel/channelarraycomputerstats.h"
#include "wendralruntime/channel/diagonalstrip.h"
#include "wendralruntime/channel/diagonalstripcomputer.h"
#include "wendralruntime/channel/diagonalstripdisplay.h"
#include "wendralruntime/channel/edgebordercollector.h"
#include "wendralruntime/channel/gatearraycomputer.h"
#include "wendralruntime/channel/stringpuller.h"
#include "wendralruntime/channel/stringpullresult.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/world/botconfig.h"

namespace Ostra {

class Channel;
class ChannelArray;
class Database;
class DisplayListManager;
struct DatabaseGenMetrics;
class WorkingMemory;

// Turns a path finder's raw path into an aggregate path that carries the channels round its runs of
// navmesh edges, a bounded step per Advance: per run the diagonal strip, the string pull, the gates
// and the two extremity polylines; then the aggregate path and the gate widths. One per working
// memory, reused from one computation to the next; it keeps no path finder state.
class ChannelArrayComputer : public HeapAllocated {
public:
    enum State : i32 {
        State_Cleared = 0,
        State_Start = 1,
        State_NextRun = 2,
        State_StripSetUp = 3,
        State_Strip = 4,
        State_StringPulling = 6,
        State_NewChannel = 7,
        State_Gates = 8,
        State_PreChannelPolyline = 9,
        State_PostChannelPolyline = 10,
        State_AggregatePath = 11,
        State_Widths = 12,
        State_NoRawPath = 13,
        State_StripFailed = 14,
        State_StringPullFailed = 15,
        State_GatesFailed = 16,
        State_PreChannelPolylineFailed = 17,
        State_PostChannelPolylineFailed = 18,
        State_AggregatePathFailed = 19,
        State_WidthsFailed = 20,
        State_Done = 21,
    };

    ChannelArrayComputer() = default;
    ~ChannelArrayComputer();
    ChannelArrayComputer(const ChannelArrayComputer &) = delete;
    ChannelArrayComputer &operator=(const ChannelArrayComputer &) = delete;

    // Back to state 0: the statistics zeroed, every reference released, the per-run storage emptied
    // (it keeps its memory for the next computation).
    void Clear();
    // Clear, then the raw path (a reference taken) and the clamper's flag word; state 1. The caller
    // then sets the configuration, the traverse-logic data and the visual-debug switch.
    void Initialize(Path *rawPath, u32 pathConstructionFlags);
    // One bounded step; below 13 the caller calls again, 21 is success, 13 to 20 failures. Defined in
    // queries/utils/channelarraywork.h for each traverse logic.
    template <typename TraverseLogic> void Advance(WorkingMemory *workingMemory);
    bool IsFinal() const { return m_state > State_Widths; }

    // State 11: one clamped path per channel, then the aggregate path over them and the other runs.
    template <typename TraverseLogic> bool CreateAggregatePath(WorkingMemory *workingMemory);
    // The path through the channel's gates, clamped onto the navmesh; false (logged) on failure, the
    // clamper's working data released in every case.
    template <typename TraverseLogic>
    bool ComputeChannelPath(Database *database, WorkingMemory *workingMemory, const Channel &channel,
                            Ptr<Path> &path);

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

    ChannelComputerConfig m_config;
    void *m_traverseLogicData = nullptr;
    u32 m_pathConstructionFlags = 0xFFFFFFFF;
    Array<u32> m_nonChannelRuns; // first and last node of each run without a channel
    u32 m_runStartNode = 0;
    i32 m_runEndNode = 0;
    Ptr<Path> m_rawPath;
    Ptr<ChannelArray> m_channelArray;
    Ptr<Path> m_aggregatePath;
    i32 m_state = State_Cleared;
    Ptr<Channel> m_currentChannel;
    DiagonalStrip m_diagonalStrip;
    BubbleArray m_bubbles;
    StringPullResult m_stringPullResult;
    DiagonalStripComputer m_diagonalStripComputer;
    StringPuller m_stringPuller;
    GateArrayComputer m_gateArrayComputer;
    // The strip's border collector, kept from edge to edge for its pool; emptied after each step.
    EdgeBorderCollector m_stripCollector;
    bool m_visualDebug = false;
    ChannelArrayComputerStats m_stats;
    DiagonalStripDisplayListIds m_stripDisplayListIds;

private:
    template <typename TraverseLogic> void Step(WorkingMemory *workingMemory);
    template <typename TraverseLogic> void StepStrip(WorkingMemory *workingMemory);
    template <typename TraverseLogic> void StepGates(WorkingMemory *workingMemory);
    template <typename TraverseLogic> bool ComputePolyline(WorkingMemory *workingMemory, bool pre);
    void NextRun();
    void EndRun();
    Database *GetDatabase() const;
    // The raw path's world's manager; null without one.
    DisplayListManager *GetDisplayListManager() const;
    void DisplayRawPath();
    void DisplayStrip();
    void DisplayBubbles();
    void DisplayStringPullResult();
    void DisplayChannel();
    void RemoveStripDisplayLists();
    // The finished computation's times, under "Channel", to the world's connected visual-debug server.
    void SendStats() const;
};

} // namespace Ostra
