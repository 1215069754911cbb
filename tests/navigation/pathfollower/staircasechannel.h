// Staircase corridors of 8-pixel blocks and the channel sections that hold a point.
#pragma once

#include "navigation/queries/raymesh.h"
#include "navigation/support/testmesh.h"

#include "navigation/support/testpaths.h"

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/channel/channelarraycomputer.h"
#include "wendralruntime/queries/astarqueryimpl.h"

#include <vector>

namespace navtest {

// A corridor in one cell from block (0, 0), one block right for each 'R' of the moves and one up for
// each 'U'; nodes gets the block centres, the raw path.
inline TestMesh StaircaseMesh(const char *moves, std::vector<Ostra::Vec3f> &nodes) {
    TestMesh mesh;
    TestFloor &f = mesh.AddFloor(0, 0);
    int x = 0, y = 0;
    nodes = {At(4, 4)};
    f.AddSquare(0, 0, 8, 8);
    for (const char *m = moves; *m; ++m) {
        (*m == 'R' ? x : y) += 8;
        f.AddSquare(x, y, x + 8, y + 8);
        nodes.push_back(At(float(x + 4), float(y + 4)));
    }
    return mesh;
}

// The section holding a point, searched from one end of the channel; that end when none does.
inline Ostra::u32 ChannelSectionOf(const Ostra::Channel &channel, const Ostra::Vec3f &p, bool fromEnd,
                                   bool *found = nullptr) {
    const Ostra::u32 n = channel.GetGateCount();
    for (Ostra::u32 k = 0; k <= n; ++k) {
        const Ostra::u32 s = fromEnd ? n - k : k;
        Ostra::u32 flags = 0;
        if (channel.IsInsideSection({p.x, p.y}, s, flags)) {
            if (found) *found = true;
            return s;
        }
    }
    if (found) *found = false;
    return fromEnd ? n : 0;
}

// The channels of a raw path over the nodes, computed at once (bounded); false unless done.
inline bool ComputeChannels(Ostra::ChannelArrayComputer &channels, Ostra::Database *database,
                            const std::vector<Ostra::Vec3f> &nodes, Ostra::Ptr<Ostra::Path> &raw) {
    raw = MakePath(database, nodes,
                   std::vector<Ostra::PathEdgeType>(nodes.size() - 1, Ostra::PathEdgeType_OnNavMesh));
    channels.Initialize(raw.Get(), 0xFFFFFFFF);
    for (Ostra::u32 i = 0; i < 4000 && !channels.IsFinal(); ++i)
        channels.Advance<Ostra::DefaultTraverseLogic>(&database->m_workingMemory);
    return channels.m_state == Ostra::ChannelArrayComputer::State_Done;
}

} // namespace navtest
