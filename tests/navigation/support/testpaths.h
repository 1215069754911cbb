// Paths and channels for the path-following tests.
#pragma once

#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/path/path.h"

#include <vector>

namespace navtest {

// Nodes joined by edges of the given types, on the database; the cell box made when it has metrics.
inline Ostra::Ptr<Ostra::Path> MakePath(Ostra::Database *database, const std::vector<Ostra::Vec3f> &nodes,
                                        const std::vector<Ostra::PathEdgeType> &edges) {
    Ostra::Ptr<Ostra::Path> path = Ostra::Path::CreatePath(Ostra::u32(nodes.size()));
    for (Ostra::u32 i = 0; i < nodes.size(); ++i)
        path->NodePosition(i) = nodes[i];
    for (Ostra::u32 i = 0; i < edges.size(); ++i)
        path->SetEdgeType(i, edges[i]);
    path->m_database = database;
    if (database && database->HasMetrics())
        path->ComputeNodeIntegerPositionsAndCellBox(database->m_genMetrics);
    return path;
}

// One channel over the path's first edge: a gate of the given type at each end, halfWidth to each
// side of the path along y.
inline void AddStraightChannel(Ostra::Path &path, float halfWidth,
                               Ostra::GateType first = Ostra::GateType_Start) {
    Ostra::Ptr<Ostra::Channel> channel;
    channel.Adopt(new Ostra::Channel());
    for (Ostra::u32 node = 0; node < 2; ++node) {
        const Ostra::Vec3f &at = path.GetNodePosition(node);
        Ostra::Gate gate;
        gate.m_type = node == 0 ? first : Ostra::GateType_End;
        gate.m_leftPos = Ostra::Vec3f{at.x, at.y + halfWidth, at.z};
        gate.m_pathPos = at;
        gate.m_rightPos = Ostra::Vec3f{at.x, at.y - halfWidth, at.z};
        channel->m_gates.PushBack(gate);
    }
    Ostra::Ptr<Ostra::ChannelArray> array;
    array.Adopt(new Ostra::ChannelArray());
    array->m_channels.PushBack(channel);
    path.m_channelArray = array.Get();
}

} // namespace navtest
