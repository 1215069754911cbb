// Meshes for the tests of the query instances of traverse logics that test something: a world
// over the test database, the cost-map logic's data reading it, and squares whose two triangles
// carry chosen NavTag words.
#pragma once

#include "navigation/queries/raymesh.h"
#include "navigation/support/costmaps.h"

#include "wendralruntime/plugin/navcostmaptraverselogic.h"
#include "wendralruntime/world/world.h"

#include <memory>
#include <vector>

namespace navtest {

class LogicMeshTest : public RayMeshTest {
protected:
    void SetUp() override {
        RayMeshTest::SetUp();
        world = std::make_unique<Ostra::World>();
        world->AddDatabase(database.get());
        data.m_world = world.get();
    }
    void TearDown() override {
        DetachCostMaps(maps);
        world.reset();
        RayMeshTest::TearDown();
    }
    // One square cell; triangle 0 (below the diagonal) and 1 carry the given NavTag words.
    void TaggedSquare(TestMesh &mesh, Ostra::u32 lower, Ostra::u32 upper, Ostra::i32 x = 0) {
        TestFloor &f = SquareCell(mesh, x, 0);
        f.navTags = {{lower}, {upper}};
        f.triangleNavTags = {0, 1};
    }
    void TaggedSquare(Ostra::u32 lower, Ostra::u32 upper) {
        TestMesh mesh;
        TaggedSquare(mesh, lower, upper);
        Activate(mesh);
    }

    std::unique_ptr<Ostra::World> world;
    wendral_plugin::NavCostMapTraverseLogicData data;
    std::vector<CostMapHolder> maps;
};

} // namespace navtest
