// The channel computation's steps, per traverse logic.
#pragma once

#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/channel/channelarraycomputer.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/utils/channelstripedgework.h"
#include "wendralruntime/queries/utils/channelwidenerwork.h"
#include "wendralruntime/queries/utils/computepath.h"
#include "wendralruntime/queries/utils/gatearraywork.h"
#include "wendralruntime/queries/utils/pathclampercontext.h"

#include <cmath>

namespace Ostra {

// Does one step per call, so the caller repeats it until IsFinal; further calls change nothing.
// The statistics go out once, in the call that reaches a final state.
template <typename TraverseLogic> void ChannelArrayComputer::Advance(WorkingMemory *workingMemory) {
    if (IsFinal()) return;
    {
        // The inner scope ends the timer before SendStats runs, which keeps the sending out of the
        // measured total.
        ChannelStatTimer total(m_stats.m_totalWithVisualDebug);
        Step<TraverseLogic>(workingMemory);
        // The raw path is tested because State_NoRawPath is also final and can be reached with a
        // null path.
        if (IsFinal() && m_rawPath) RemoveStripDisplayLists();
    }
    if (IsFinal() && m_visualDebug) SendStats();
}

// Runs the work of the current state and picks the next one. Each run of the raw path goes through
// strip, string pulling, gates and the two end polylines; the aggregate path and the widths follow
// for all channels together. Where NextRun or EndRun is called, the choice of the next state is
// left to it.
template <typename TraverseLogic> void ChannelArrayComputer::Step(WorkingMemory *workingMemory) {
    switch (m_state) {
    case State_Start: {
        // A path needs two nodes to have an edge to widen.
        if (!m_rawPath || m_rawPath->GetNodeCount() < 2) {
            m_state = State_NoRawPath;
            return;
        }
        // Runs are stored flat as pairs, the first node and the node after the last, and
        // CreateAggregatePath reads them back that way.
        m_nonChannelRuns.Clear();
        m_runStartNode = 0;
        m_runEndNode = 0;
        m_channelArray.Adopt(new ChannelArray());
        // Nowhere to put the channels: the result cannot be made.
        m_state = m_channelArray ? State_NextRun : State_AggregatePathFailed;
        if (m_channelArray && m_visualDebug) DisplayRawPath();
        return;
    }
    case State_NextRun:
        NextRun();
        return;
    case State_StripSetUp:
        m_diagonalStripComputer.m_radius = m_config.channelRadius();
        // The end node must be at least 1 here, since State_Start leaves it 0 and the unsigned
        // subtraction would wrap. A run held as 2 and 6 is passed as 2 and 5.
        m_diagonalStripComputer.Initialize(m_rawPath.Get(), m_runStartNode, u32(m_runEndNode) - 1,
                                           &m_diagonalStrip);
        m_bubbles.m_bubbles.Clear();
        m_state = State_Strip;
        return;
    case State_Strip:
        StepStrip<TraverseLogic>(workingMemory);
        return;
    case State_StringPulling: {
        u32 status;
        {
            ChannelStatTimer timer(m_stats.m_stringPuller);
            status = m_stringPuller.Advance(m_stringPullResult, 1);
        }
        if (m_visualDebug) DisplayStringPullResult();
        // While the puller is still running the state stays as it is, and the next call resumes
        // it.
        if (status == StringPuller::Status_Done) {
            m_state = State_NewChannel;
        } else if (status != StringPuller::Status_Running) {
            // Bubbles on a straight stretch of border, a few millimetres apart, give the tangents
            // between them a direction from rounding alone, and the puller may pivot on one the
            // string only grazes (its funnel then stays open past the last corner): the pull is
            // tried again without the bubbles their neighbours cover, while any are left to drop.
            if (m_bubbles.DropCoveredBubbles() == 0) {
                m_state = State_StringPullFailed;
                return;
            }
            // What the failed pull left must go before the puller starts over on the reduced
            // bubbles; the state stays State_StringPulling, so the next call advances the new
            // pull.
            m_stringPullResult.Clear();
            m_stringPuller.Initialize(&m_bubbles, m_visualDebug ? GetDisplayListManager() : nullptr,
                                      m_visualDebug);
        }
        return;
    }
    case State_NewChannel:
    case State_Gates:
        StepGates<TraverseLogic>(workingMemory);
        return;
    case State_PreChannelPolyline:
        m_state = ComputePolyline<TraverseLogic>(workingMemory, true) ? State_PostChannelPolyline
                                                                      : State_PreChannelPolylineFailed;
        return;
    case State_PostChannelPolyline:
        // The channel joins the array only after both polylines succeeded, so the array never
        // holds a half-made one. A failed PushBack ends in the same state as a failed polyline.
        if (!ComputePolyline<TraverseLogic>(workingMemory, false) ||
            !m_channelArray->m_channels.PushBack(m_currentChannel)) {
            m_state = State_PostChannelPolylineFailed;
            return;
        }
        EndRun();
        return;
    case State_AggregatePath: {
        bool done;
        {
            ChannelStatTimer timer(m_stats.m_createAggregatePath);
            done = CreateAggregatePath<TraverseLogic>(workingMemory);
        }
        m_state = done ? State_Widths : State_AggregatePathFailed;
        return;
    }
    case State_Widths: {
        // Done is set first and only a failing channel overwrites it, so an aggregate without
        // channels also ends as done.
        m_state = State_Done;
        // These are the channels of the aggregate, rebuilt by SplitAtZeroWidthGates, and not those
        // of m_channelArray.
        for (const Ptr<Channel> &channel : m_aggregatePath->m_channelArray->m_channels)
            if (!channel->ComputeWidths()) {
                m_state = State_WidthsFailed;
                return;
            }
        return;
    }
    default:
        return;
    }
}

// Advances the strip by one step and, once it is final, turns it into bubbles and starts the
// string puller on them.
template <typename TraverseLogic> void ChannelArrayComputer::StepStrip(WorkingMemory *workingMemory) {
    {
        ChannelStatTimer timer(m_stats.m_diagonalStripComputer);
        ChannelStripEdgeWork<TraverseLogic> work(workingMemory, GetDatabase(), m_traverseLogicData,
                                                 &m_stripCollector);
        m_diagonalStripComputer.Advance(m_stats, work);
        // The intervals are given back after every step, even when the strip is not finished, so
        // they are not carried over to the next call.
        m_stripCollector.ReleaseIntervals();
    }
    if (!m_diagonalStripComputer.IsFinal()) return;
    if (m_visualDebug) DisplayStrip();
    // The order matters: bubbles are built only from a strip that ended in State_Done.
    if (m_diagonalStripComputer.m_state != DiagonalStripComputer::State_Done ||
        !BuildBubbleArray(m_diagonalStrip, m_bubbles)) {
        m_state = State_StripFailed;
        return;
    }
    m_stringPullResult.Clear();
    // The puller is given the address of m_bubbles, so the array has to be filled before this
    // call.
    m_stringPuller.Initialize(&m_bubbles, m_visualDebug ? GetDisplayListManager() : nullptr, m_visualDebug);
    m_state = State_StringPulling;
    if (m_visualDebug) DisplayBubbles();
}

// The first call for a run creates the channel and sets up the gate computer, then goes straight
// on to its first advance; later calls only advance.
template <typename TraverseLogic> void ChannelArrayComputer::StepGates(WorkingMemory *workingMemory) {
    ChannelStatTimer timer(m_stats.m_gateArrayComputer);
    GateArrayComputer &gates = m_gateArrayComputer;
    if (m_state == State_NewChannel) {
        // The previous run's channel has already been pushed into m_channelArray, so the current
        // one can be replaced.
        m_currentChannel.Adopt(new Channel());
        if (!m_currentChannel) {
            m_state = State_GatesFailed;
            return;
        }
        // Init configures the widener from these.
        gates.m_config = m_config;
        gates.m_traverseLogicData = m_traverseLogicData;
        gates.m_display = m_visualDebug;
        gates.Init(GetDatabase(), &m_stringPullResult, m_currentChannel.Get());
        m_state = State_Gates;
    }
    gates.Advance<TraverseLogic>(workingMemory);
    if (!gates.IsFinal()) return;
    if (m_visualDebug) DisplayChannel();
    m_state = gates.m_status == GateArrayComputer::Status_Done ? State_PreChannelPolyline : State_GatesFailed;
}

// Encloses the area beyond one end of the channel: before its first gate when pre is true, after
// its last gate otherwise.
template <typename TraverseLogic>
bool ChannelArrayComputer::ComputePolyline(WorkingMemory *workingMemory, bool pre) {
    Channel *channel = m_currentChannel.Get();
    // Tested before the gates are read, as an empty channel has neither a first nor a last gate.
    if (!channel || channel->GetGateCount() == 0) return false;
    const Gate &gate = pre ? channel->GetGate(0) : channel->m_gates.Back();
    const Vec3f &l = gate.m_leftPos, &r = gate.m_rightPos;
    // A gate closed onto one point has nothing beyond it to enclose.
    if (l.x == r.x && l.y == r.y && l.z == r.z) return true;
    // Left and right are swapped for the first gate, because the area there lies behind the
    // channel and is seen in the opposite direction.
    return ComputeExtremityPolyline<TraverseLogic>(
        workingMemory, GetDatabase(), m_traverseLogicData, m_config.channelRadius(),
        m_config.borderSlopeAngle(), gate.m_pathPos, pre ? r : l, pre ? l : r,
        pre ? channel->m_preChannelPolyline : channel->m_postChannelPolyline);
}

// Builds the path through the channel from its first gate to its last, clamped on the NavMesh. The
// output is assigned only on success.
template <typename TraverseLogic>
bool ChannelArrayComputer::ComputeChannelPath(Database *database, WorkingMemory *workingMemory,
                                              const Channel &channel, Ptr<Path> &path) {
    // Also protects the index of the last gate below, which would wrap for a count of 0.
    if (channel.GetGateCount() == 0) {
        OSTRA_LOG_WARNING("There is no gate fir this channel, no channel Path can be created. Channel "
                          "Computation is aborted");
        return false;
    }
    QueryUtils utils(database, workingMemory, m_traverseLogicData);
    utils.SetPerformQueryStat(PerformQueryStat_Channel);
    if (!workingMemory->CreatePathFinderContexts()) return false;
    // This context belongs to the working memory and is shared with the path finder, so each exit
    // after InitFromChannel has to release its buffers.
    PathClamperContext &clamper = *workingMemory->GetPathClamperContext();
    // The path finder's ends on graph edges belong to its own path, not to this one.
    clamper.m_startNavGraphEdge.Invalidate();
    clamper.m_destNavGraphEdge.Invalidate();
    if (!clamper.InitFromChannel(workingMemory, database, channel, m_pathConstructionFlags)) {
        clamper.ReleaseWorkingMemory();
        return false;
    }
    // Sections are clamped one by one until m_currentNode reaches 0; a single failure abandons the
    // whole channel path.
    for (u32 work = 0; clamper.m_currentNode != 0;)
        if (clamper.ClampNextSection(utils, work) != PathClamperContext::Clamp_GoOn) {
            OSTRA_LOG_WARNING("We failed to clamp an edge of channelPath on the NavMesh");
            clamper.ReleaseWorkingMemory();
            return false;
        }
    Ptr<Path> built;
    const bool done =
        ComputePath<TraverseLogic>(utils, built, channel.GetGate(0).m_pathPos,
                                   channel.GetGate(channel.GetGateCount() - 1).m_pathPos, 100.0f, 100.0f);
    clamper.ReleaseWorkingMemory();
    if (!done) return false;
    path = built;
    return true;
}

// Joins the untouched runs of the raw path and the new channel paths into one path, in raw path
// order. m_aggregatePath is set at the very end, so a failure leaves it as it was.
template <typename TraverseLogic>
bool ChannelArrayComputer::CreateAggregatePath(WorkingMemory *workingMemory) {
    Database *database = GetDatabase();
    const Array<Ptr<Channel>> &channels = m_channelArray->m_channels;
    Array<Ptr<Path>> channelPaths;
    if (!channelPaths.Reserve(u32(channels.GetSize()))) return false;
    // All channel paths are made first, because the aggregate is created with a node count that
    // depends on their edges.
    for (u32 k = 0; k < channels.GetSize(); ++k) {
        Ptr<Path> path;
        if (!ComputeChannelPath<TraverseLogic>(database, workingMemory, *channels[k], path) ||
            !AddClampingGates(*path, k, *channels[k]) || !channelPaths.PushBack(path))
            return false;
    }

    const Path &raw = *m_rawPath;
    // Counts one node, plus the edges of every channel path, plus the nodes of every copied run. A
    // run stored as 0 and 3 with a channel path of 4 edges gives 1 + 4 + 3 = 8.
    u32 nodeCount = 1;
    for (const Ptr<Path> &path : channelPaths)
        nodeCount += path->GetEdgeCount();
    const u32 runCount = u32(m_nonChannelRuns.GetSize()) / 2;
    for (u32 i = 0; i < runCount; ++i)
        nodeCount += m_nonChannelRuns[2 * i + 1] - m_nonChannelRuns[2 * i];
    Ptr<Path> aggregate = Path::CreatePath(nodeCount);
    if (!aggregate) return false;
    aggregate->m_database = raw.m_database;
    aggregate->CellBoxToFill() = raw.GetCellBox();

    // Without a database the margin is 0 and the cell size unbounded: the defaults.
    DatabaseGenMetrics metrics;
    float margin = 0.0f;
    if (database) {
        if (!database->m_genMetrics.IsDefined())
            OSTRA_LOG_ERROR("You should insert at least a valid NavMesh first");
        metrics = database->m_genMetrics;
        margin = m_config.channelRadius();
    }
    Ptr<ChannelArray> array;
    array.Adopt(new ChannelArray());
    if (!array) return false;

    const bool altitudeFromGraph = (m_pathConstructionFlags & 1) != 0;
    u32 cursor = 0, run = 0;
    // Appends the next run at the cursor. The stored end is one past the last node, hence last -
    // 1.
    auto copyRun = [&]() {
        const u32 first = m_nonChannelRuns[2 * run], last = m_nonChannelRuns[2 * run + 1];
        ++run;
        return AppendRawPathNodes(raw, first, last - 1, *aggregate, cursor, altitudeFromGraph);
    };
    // A run starting at node 0 precedes the first channel. Otherwise the first run waits for
    // channel 0: a single run 5 to 8 is copied inside the loop. The count is tested first, so an
    // empty array is not read.
    if (runCount && m_nonChannelRuns[0] == 0 && !copyRun()) return false;
    for (u32 k = 0; k < channels.GetSize(); ++k) {
        const Channel &channel = *channels[k];
        // The split comes before the append, while the cursor is still the node at which this
        // channel's path begins in the aggregate.
        if (!SplitAtZeroWidthGates(channel, cursor, *array) ||
            !AppendChannelPath(*channelPaths[k], *aggregate, cursor, margin, metrics, altitudeFromGraph))
            return false;
        // The end polylines are not part of the path's nodes, so the cell box is extended for them
        // separately.
        if (!ExtendCellBox(channel.m_preChannelPolyline, aggregate->CellBoxToFill(), metrics) ||
            !ExtendCellBox(channel.m_postChannelPolyline, aggregate->CellBoxToFill(), metrics))
            return false;
        // At most one run follows each channel, which relies on the runs being stored in path
        // order.
        if (run < runCount && !copyRun()) return false;
    }

    // The length is measured in 3D over the finished nodes, joints included; a path of fewer than
    // two nodes gives 0.
    float distance = 0.0f;
    for (u32 i = 0; i + 1 < aggregate->GetNodeCount(); ++i) {
        const Vec3f &a = aggregate->GetNodePosition(i), &b = aggregate->GetNodePosition(i + 1);
        distance +=
            std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    }
    aggregate->m_channelArray = array;
    aggregate->m_pathDistance = distance;
    // The cost is carried over from the raw path, unlike the distance, which is measured anew.
    aggregate->m_pathCost = raw.m_pathCost;
    m_aggregatePath = aggregate;
    return true;
}

} // namespace Ostra
