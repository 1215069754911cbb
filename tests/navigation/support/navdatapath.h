// The runtime's A* path over one NavData, added alone to a fresh world's database.
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/world/world.h"

#include <gtest/gtest.h>

#include <vector>

namespace navtest {

// The path's nodes; none (with a failure) when the NavData does not load or no path is found.
inline std::vector<Ostra::Vec3f> PathOverNavData(Ostra::NavData &navData, const Ostra::Vec3f &from,
                                                 const Ostra::Vec3f &to) {
    using namespace Ostra;
    std::vector<Vec3f> nodes;
    World *world = new World(1);
    {
        EXPECT_TRUE(navData.Init(world->GetDatabase(0)));
        EXPECT_TRUE(navData.AddToDatabaseImmediate());
        Ptr<AStarQuery<DefaultTraverseLogic>> query;
        query.Adopt(new AStarQuery<DefaultTraverseLogic>());
        query->BindToDatabase(world->GetDatabase(0));
        query->Initialize(from, to);
        query->PerformQueryBlocking(nullptr);
        EXPECT_EQ(query->GetResult(), u32(AStarQueryResult_PathFound));
        for (u32 i = 0; query->GetPath() && i < query->GetPath()->GetNodeCount(); ++i)
            nodes.push_back(query->GetPath()->GetNodePosition(i));
        navData.RemoveFromDatabaseImmediate();
    }
    delete world;
    return nodes;
}

} // namespace navtest
