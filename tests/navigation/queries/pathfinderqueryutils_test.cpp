// What the path finder's stages share: the refiner's corner order, the cost multiplier of a
// straight walk, and the drawings of the search, the shortest path and the refined list.
#include "navigation/queries/raymesh.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/queries/utils/astartraversalcontext.h"
#include "wendralruntime/queries/utils/pathfinderconfig.h"
#include "wendralruntime/queries/utils/pathfinderqueryutils.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"
#include "wendralruntime/world/world.h"

#include <cmath>

using namespace Ostra;

namespace {

class PathFinderQueryUtilsTest : public navtest::RayMeshTest {};

// The expected values follow 1 - cos x |cos|, where the angle lies between the directions to the
// two neighbours, seen from above. At 60 degrees that is 1 - 0.25 = 0.75, at 120 degrees 1.25. A
// neighbour at the node's own place has no direction and gets 3, above the 2 of a straight line,
// so it sorts behind every real corner.
TEST_F(PathFinderQueryUtilsTest, CornerPriorityFollowsTheTurn) {
    const float c60 = 0.5f, s60 = std::sqrt(3.0f) / 2;
    const struct {
        Vec3f previous, next;
        float priority;
    } cases[] = {
        {{-1, 0, 0}, {2, 0, 5}, 2.0f},              // straight on, whatever the altitude
        {{-1, 0, 0}, {-3, 0, 0}, 0.0f},             // turn-back
        {{-1, 0, 0}, {0, 4, 0}, 1.0f},              // right angle
        {{0, 0, 3}, {0, 4, 0}, 3.0f},               // a neighbour at the node's place
        {{1, 0, 0}, {c60, s60, 0}, 1 - c60 * c60},  // acute: 60 degrees
        {{1, 0, 0}, {-c60, s60, 0}, 1 + c60 * c60}, // obtuse: 120 degrees
    };
    for (const auto &c : cases) {
        // Node 1 is the corner. Its position is not set here, so the expected values count on a
        // new node lying at the origin. The neighbours are reached through m_previous and m_next,
        // not through their place in the array.
        RefinerNode nodes[3];
        nodes[0].m_position = c.previous;
        nodes[2].m_position = c.next;
        nodes[1].m_previous = 0;
        nodes[1].m_next = 2;
        PathFinderQueryUtils::ComputeCornerPriority(nodes, 1);
        EXPECT_NEAR(nodes[1].m_cornerPriority, c.priority, 1e-6f) << c.priority;
    }
}

// The heap holds node indices with the lowest priority on top, and each node records its own place
// in m_heapIndex. Every move within the heap has to update both.
TEST_F(PathFinderQueryUtilsTest, RefinerHeapKeepsTheSharpestCornerFirst) {
    WorkingMemArray<u16> heap;
    ASSERT_TRUE(heap.Init(&database->m_workingMemory));
    RefinerNode nodes[6];
    const float priorities[6] = {1.0f, 1.0f, 0.5f, 2.0f, 0.5f, 0.0f};
    for (u16 i = 0; i < 6; ++i)
        nodes[i].m_cornerPriority = priorities[i];
    ASSERT_TRUE(PathFinderQueryUtils::PushRefinerNode(heap, nodes, 0));
    ASSERT_TRUE(PathFinderQueryUtils::PushRefinerNode(heap, nodes, 1));
    EXPECT_EQ(heap[0], 0u); // an equal priority stays below its parent
    EXPECT_EQ(nodes[1].m_heapIndex, 1u);
    // Node 2 (0.5) rises above node 0, node 3 (2.0) stays where it is added, node 4 (0.5) passes
    // node 1 but stops below the equal node 2, and node 5 (0.0) climbs to the top. The order
    // becomes 5, 4, 2, 3, 1, 0.
    for (u16 i = 2; i < 6; ++i)
        ASSERT_TRUE(PathFinderQueryUtils::PushRefinerNode(heap, nodes, i));
    EXPECT_EQ(heap[0], 5u);
    for (u32 place = 0; place < heap.GetCount(); ++place) {
        EXPECT_EQ(nodes[heap[place]].m_heapIndex, place);
        // The root has no parent, and with an unsigned place (0 - 1) / 2 would wrap around to an
        // index far outside the heap.
        if (place) {
            EXPECT_LE(nodes[heap[(place - 1) / 2]].m_cornerPriority, nodes[heap[place]].m_cornerPriority);
        }
    }
    heap.ReleaseWorkingMemoryBuffer();
}

// A first or last part shorter than 0.01 does not count, unless it is the only part. When that
// leaves nothing, as with lengths 0.005 and 0.009, the result is -1, which differs from the 1
// returned for missing input.
TEST_F(PathFinderQueryUtilsTest, MaxCostMultiplierIgnoresShortEnds) {
    const struct {
        std::vector<std::pair<float, float>> parts; // length, multiplier
        float expected;
    } cases[] = {
        {{{1.0f, 1.0f}, {1.0f, 5.0f}, {1.0f, 2.0f}}, 5.0f},
        {{{2.0f, 3.0f}}, 3.0f},
        {{{0.001f, 1.0f}}, 1.0f},                               // alone, even short
        {{{0.005f, 9.0f}, {1.0f, 2.0f}, {0.005f, 8.0f}}, 2.0f}, // short ends ignored
        {{{0.005f, 9.0f}, {0.009f, 8.0f}}, -1.0f},
        {{{0.01f, 4.0f}, {0.005f, 8.0f}}, 4.0f}, // 0.01 is long enough
    };
    for (const auto &c : cases) {
        QueryDynamicOutputCounts counts;
        counts.costMultiplierSubsegments = u32(c.parts.size());
        QueryDynamicOutput *output = QueryDynamicOutput::Create(counts);
        ASSERT_NE(output, nullptr);
        // The parts are laid end to end along x, so a length exists only as the distance between
        // start and end. In the last case the 0.01 part comes first and runs from 0 to exactly
        // 0.01, so rounding in the running sum cannot push it below the limit.
        float x = 0.0f;
        for (u32 i = 0; i < c.parts.size(); ++i) {
            CostMultiplierSubsegment &s = output->m_costMultiplierSubsegments[i];
            s.m_start = Vec3f{x, 0.0f, 0.0f};
            x += c.parts[i].first;
            s.m_end = Vec3f{x, 0.0f, 0.0f};
            s.m_costMultiplier = c.parts[i].second;
        }
        EXPECT_EQ(PathFinderQueryUtils::GetMaxCostMultiplier(output), c.expected) << c.expected;
        // The block is held through a plain pointer, so its reference has to be given back by hand
        // in each round.
        output->Release();
    }
    EXPECT_EQ(PathFinderQueryUtils::GetMaxCostMultiplier(nullptr), 1.0f);
    EXPECT_TRUE(log.Saw("A valid queryDynamlicOutput must be passed to this function ["));
    // One triangle gives a real block with no cost multiplier parts, which tests the empty case
    // apart from the null one. Both log a message and fall back to 1.
    QueryDynamicOutputCounts one;
    one.triangles = 1;
    QueryDynamicOutput *none = QueryDynamicOutput::Create(one);
    EXPECT_EQ(PathFinderQueryUtils::GetMaxCostMultiplier(none), 1.0f);
    EXPECT_TRUE(log.Saw("A queryDynamlicOutput with at least one CostMultiplierSubSegment must be passed"));
    none->Release();
}

TEST_F(PathFinderQueryUtilsTest, DrawingsOfTheSearchAndTheRefinedList) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    World world;
    navtest::RecordingDisplayListManager manager;
    world.SetDisplayListManager(&manager);
    database->SetWorld(&world);
    WorkingMemory &memory = database->m_workingMemory;
    memory.CreatePathFinderContexts();
    AStarTraversalContext &c = *memory.GetAStarTraversalContext();
    PathFinderConfig config;
    config.Reset(database.get());
    ASSERT_TRUE(c.InitWorkingMemory(database.get(), &memory, config));
    // 0 <- 2 <- 1, and 3 reached from 0 but off the path.
    const Vec3f at[4] = {{0, 0, 0}, {4, 0, 1}, {2, 2, 0}, {0, 3, 0}};
    // Each entry is the index of the node's parent. Following them from node 1 gives 1, 2, 0, and
    // the invalid index marks the start of the search.
    const u32 parents[4] = {AstarNodeIndex_Invalid, 2, 0, 0};
    for (u32 i = 0; i < 4; ++i)
        c.m_nodes.PushBack(AStarNode(at[i], AstarNodeType_OnNavHalfEdge, 0, parents[i]));
    PathFinderQueryUtils utils(database.get(), &memory, nullptr);
    utils.DisplayPropagation("AstarQuery");

    ASSERT_EQ(manager.Named("Propagation").size(), 1u);
    const navtest::CommittedList &propagation = *manager.Named("Propagation")[0];
    EXPECT_EQ(propagation.group, "AstarQuery");
    EXPECT_TRUE(propagation.persistent);
    EXPECT_EQ(propagation.firstVisibility, 0u);
    // One shape for each node that has a parent: four nodes less the start. Node 1 is therefore
    // the first shape, and its end is drawn 0.01 above its altitude of 1.
    ASSERT_EQ(propagation.shapes.size(), 3u);
    EXPECT_TRUE(propagation.shapes[0].color.m_lineColor == VisualColor(255, 165, 0, 255) ||
                propagation.shapes[0].color.m_triangleColor == VisualColor(255, 165, 0, 255));
    EXPECT_FLOAT_EQ(propagation.shapes[0].params[5], 1.01f); // node 1 at altitude 1, raised

    // DisplayPropagation draws this list as well; nothing has called DisplayShortestPath yet.
    ASSERT_EQ(manager.Named("Shortest Path").size(), 1u);
    const navtest::CommittedList &shortest = *manager.Named("Shortest Path")[0];
    const auto lines = shortest.ShapesOfKind(DisplayShape_Line);
    // The path is walked back from node 1, so its last stretch is drawn first. Its ends, at
    // altitudes 0 and 1, are raised by 0.03, which keeps the path above the propagation shapes.
    // Node 3 is off the path and adds neither a line nor a point.
    ASSERT_EQ(lines.size(), 2u); // 2 -> 1, 0 -> 2
    EXPECT_FLOAT_EQ(lines[0]->params[2], 0.03f);
    EXPECT_FLOAT_EQ(lines[0]->params[5], 1.03f);
    EXPECT_EQ(shortest.ShapesOfKind(DisplayShape_Point).size(), 3u);

    // Without this the list committed earlier would still be found, and the check for an empty
    // result would fail.
    manager.committed.clear();
    utils.DisplayShortestPath("AstarQuery", 0); // the start has no parent
    EXPECT_TRUE(manager.Named("Shortest Path").empty());
    c.ReleaseWorkingMemory();

    // The list runs 2, 0, 1 and starts at the index passed in. Node 1 keeps its default m_next,
    // which has to end the list: three points joined by two lines.
    RefinerNode refined[3];
    refined[2].m_next = 0;
    refined[0].m_next = 1;
    utils.DisplayRefining("AstarQuery", refined, 2);
    ASSERT_EQ(manager.Named("Refining").size(), 1u);
    EXPECT_EQ(manager.Named("Refining")[0]->ShapesOfKind(DisplayShape_Point).size(), 3u);
    EXPECT_EQ(manager.Named("Refining")[0]->ShapesOfKind(DisplayShape_Line).size(), 2u);

    utils.DisplayNearestCorner("AstarQuery", Vec3f{1, 2, 3}, PathFinderQueryUtils::Corner_InnerCorner, 0.5f,
                               VisualColor(255, 0, 255, 255));
    utils.DisplayNearestCorner("AstarQuery", Vec3f{1, 2, 3}, PathFinderQueryUtils::Corner_NextNode, 2.0f,
                               VisualColor(255, 0, 255, 255));
    // Both calls commit a list under the same name, and the second does not replace the first. The
    // corner's name is padded to 11 characters, the length of "InnerCorner", so that the distances
    // line up, each with two decimals.
    const auto corners = manager.Named("Result - NearestCorner");
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_EQ(corners[0]->group, "AstarQuery");
    EXPECT_EQ(corners[0]->texts[0].text, "InnerCorner 0.50");
    EXPECT_EQ(corners[1]->texts[0].text, "NextNode    2.00");
    EXPECT_EQ(corners[0]->ShapesOfKind(DisplayShape_Point)[0]->params[3], 0.1f);
    // The world and the display manager are locals of this test, while the database belongs to the
    // fixture and outlives them, so it must not keep pointing at the world.
    database->SetWorld(nullptr);
}

} // namespace
