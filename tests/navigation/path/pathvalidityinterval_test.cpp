/*
 * Tests how a validity interval turns the stretch between its two bounds into a list of events,
 * and how the state of that list is read back. The bounds are placed first, then the build walks
 * the path's edges from lower to upper bound, and the event list is compared as pairs of type and
 * tag word. An event carries the NavTag of the stretch that ends at it, so the first event has
 * none. Successive nodes with the same NavTag are merged, and the last such decision can stay
 * pending after the build. The remaining tests call the type and merge helpers directly on states
 * set up by hand.
 */
#include "navigation/queries/raymesh.h"
#include "navigation/support/testpaths.h"

#include "wendralruntime/navgraph/blobs/navgraphblobbuilder.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/path/pathvalidityinterval.h"

#include <memory>
#include <vector>

using namespace Ostra;
using navtest::At;

namespace {

// Paths over square cells in a row with NavTag words, with edges of the given
// types.
class ValidityIntervalTest : public navtest::RayMeshTest {
protected:
    Ptr<Path> MakePath(const std::vector<Vec3f> &nodes, const std::vector<PathEdgeType> &edges) {
        return navtest::MakePath(database.get(), nodes, edges);
    }
    // Bounds on the first and the last node, events built.
    i32 Build(PathValidityInterval &interval, Path *path) {
        // Both bounds must be placed before the build, which reads them. The edge count serves as
        // the index of the last node.
        interval.m_lowerBound.InitOnPathNode(path, 0);
        interval.m_upperBound.InitOnPathNode(path, path->GetEdgeCount());
        // Gives 1 when the events reach the upper bound and 0 when an edge on the way cannot be
        // followed.
        return interval.BuildEventsFromLowerToUpperBound(path);
    }
    // Each event's type and the first word of its NavTag (0 without one).
    static std::vector<std::pair<i32, u32>> Events(const PathValidityInterval &interval) {
        std::vector<std::pair<i32, u32>> out;
        for (u32 i = 0; i < interval.m_eventList.GetEventCount(); ++i) {
            const PathEvent &e = interval.m_eventList.GetEvent(i);
            const NavTag *tag = e.m_navTag.GetNavTag();
            // A missing NavTag and one without words both give 0. The meshes and graph in these
            // tests use other words, so a 0 here stands for no NavTag.
            out.emplace_back(e.m_eventType, tag && tag->m_words.GetCount() ? tag->m_words.GetValues()[0] : 0);
        }
        return out;
    }
    using EventList = std::vector<std::pair<i32, u32>>;
};

TEST_F(ValidityIntervalTest, NavMeshStretchesKeepEventsOnlyWhereTheNavTagChanges) {
    // Cells are 32 pixels wide, so the NavTag changes at x = 64 (1 to 2) and x = 96 (2 to 3), and
    // the mesh ends at 128.
    TaggedRow({1, 1, 2, 3});
    {
        // One NavTag: the lower bound and the end only; the node in between is merged away.
        Ptr<Path> path =
            MakePath({At(4, 16), At(20, 16), At(40, 16)}, {PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh});
        PathValidityInterval interval;
        ASSERT_EQ(Build(interval, path.Get()), 1);
        EXPECT_EQ(Events(interval), (EventList{{6, 0}, {6, 1}}));
        // The build cannot know what follows the last event, so whether that one can be merged as
        // well is left open for the next step.
        EXPECT_TRUE(interval.m_mergePending);
        // Emptied before the interval is used again, so that the next list comes from one build
        // alone. The bounds have to be placed anew after it.
        interval.Clear();

        // An upper bound inside the last edge: the closing event moves onto it.
        interval.m_lowerBound.InitOnPathNode(path.Get(), 0);
        // x = 30 lies within edge 1, which runs from 20 to 40. Its far node is beyond the bound,
        // so the closing event must not stay there.
        interval.m_upperBound.InitOnPathEdge(path.Get(), At(30, 16), 1);
        ASSERT_EQ(interval.BuildEventsFromLowerToUpperBound(path.Get()), 1);
        EXPECT_EQ(Events(interval), (EventList{{6, 0}, {6, 1}}));
        EXPECT_TRUE(interval.m_eventList.GetLastEvent().m_positionOnPath == interval.m_upperBound);
        interval.Clear();
    }
    {
        // Two changes inside one edge, in path order, on that edge.
        Ptr<Path> path = MakePath({At(40, 16), At(120, 16)}, {PathEdgeType_OnNavMesh});
        PathValidityInterval interval;
        ASSERT_EQ(Build(interval, path.Get()), 1);
        // The edge from 40 to 120 crosses both changes. Word 1 belongs to the event at 64, 2 to
        // the one at 96 and 3 to the end, each for the stretch just left.
        EXPECT_EQ(Events(interval), (EventList{{6, 0}, {2, 1}, {2, 2}, {6, 3}}));
        const PathEvent &first = interval.m_eventList.GetEvent(1), &second = interval.m_eventList.GetEvent(2);
        EXPECT_EQ(first.m_positionOnPath.GetOnPathStatus(), OnPathStatus_OnPathEdge);
        EXPECT_NEAR(first.m_positionOnPath.GetPosition().x, At(64, 0).x, 1e-3f);
        EXPECT_NEAR(second.m_positionOnPath.GetPosition().x, At(96, 0).x, 1e-3f);
        interval.Clear();
    }
    {
        // The third navmesh edge runs off the mesh: 0, with the events of the first two.
        Ptr<Path> path = MakePath({At(16, 16), At(48, 16), At(80, 16), At(140, 16)},
                                  {PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh});
        PathValidityInterval interval;
        EXPECT_EQ(Build(interval, path.Get()), 0);
        // Node 1 at x = 48 is merged away, as the NavTag is 1 on both sides of it. The change at
        // 64 and node 2 at 80 remain. The last edge fails at 128, and the change at 96 on it
        // leaves no event.
        EXPECT_EQ(Events(interval), (EventList{{6, 0}, {2, 1}, {6, 2}}));
        interval.Clear();
    }
}

TEST_F(ValidityIntervalTest, EdgesOffTheMeshAndAlongGraphsMakeTheirEvents) {
    TaggedRow({1});
    NavGraphBlobBuilder builder;
    DynamicNavTag tag;
    // A word that differs from the mesh's 1, so the list shows whether an event took its NavTag
    // from the mesh or from the graph edge.
    tag.m_words.PushBack(7);
    // The vertices lie exactly where the path below has its nodes 1 and 2.
    builder.AddVertex(At(20, 16));
    builder.AddVertex(At(20, 28));
    builder.AddEdge(0, 1, tag);
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<NavGraphBlob>());
    NavGraph *graph = NavGraph::Create(builder.Build(*handler), nullptr);
    ASSERT_NE(graph, nullptr);
    graph->m_linkedIndex = 0;
    {
        Ptr<Path> path =
            MakePath({At(4, 16), At(20, 16), At(20, 28), At(20, 60)},
                     {PathEdgeType_OnNavMesh, PathEdgeType_OnNavGraph, PathEdgeType_FromNavGraphToOutside});
        // Path edge 1 is the graph edge from vertex 0 to its first neighbour, vertex 1. The build
        // needs all three values to find the edge's NavTag.
        path->EdgeNavGraphEdge(1).m_navGraph.Set(graph);
        path->EdgeNavGraphEdge(1).m_startVertexIndex = 0;
        path->EdgeNavGraphEdge(1).m_neighborNumber = 0;
        PathValidityInterval interval;
        ASSERT_EQ(Build(interval, path.Get()), 1);
        // The node before the graph edge is a vertex; the graph edge ends on one with its NavTag;
        // leaving the graph ends outside.
        EXPECT_EQ(Events(interval), (EventList{{6, 0}, {1, 1}, {1, 7}, {5, 0}}));
        // The last event is outside and has no NavTag, so there is nothing that a later event
        // could be merged with.
        EXPECT_FALSE(interval.m_mergePending);
    }
    {
        Ptr<Path> path = MakePath({At(4, 16), At(20, 16), At(40, 16)},
                                  {PathEdgeType_OnNavMesh, PathEdgeType_FromNavMeshToOutside});
        PathValidityInterval interval;
        ASSERT_EQ(Build(interval, path.Get()), 1);
        // Leaving the mesh keeps the event on node 1 with the mesh's NavTag, and the end outside
        // has none.
        EXPECT_EQ(Events(interval), (EventList{{6, 0}, {4, 1}, {5, 0}}));
        interval.Clear();
    }
    // Equal bounds are reported.
    Ptr<Path> path = MakePath({At(4, 16), At(20, 16)}, {PathEdgeType_OnNavMesh});
    PathValidityInterval interval;
    // Both bounds on node 1 leave no stretch between them. Only the message is checked here, not
    // the result of the build.
    interval.m_lowerBound.InitOnPathNode(path.Get(), 1);
    interval.m_upperBound.InitOnPathNode(path.Get(), 1);
    interval.BuildEventsFromLowerToUpperBound(path.Get());
    EXPECT_TRUE(log.Saw("Do not call this function in this case ! ["));
    interval.Clear();
    // The path with a handle on the graph went at the end of its block, so this gives back the
    // reference from creation.
    graph->Release();
}

// Holds edge 0 on the navmesh and varies the type of edge 1, then asks for the event type of node
// 1 in two ways: as a lower bound, and as the end of edge 0.
TEST_F(ValidityIntervalTest, EventTypesFollowTheEdgesAroundThem) {
    // Created without edge types, as the loop sets those of edges 0 and 1 for each case.
    Ptr<Path> path = MakePath({At(0, 0), At(1, 0), At(2, 0), At(3, 0)}, {});
    const struct {
        PathEdgeType next;
        PathEventType onNode, atEdgeEnd;
    } cases[] = {
        {PathEdgeType_OnNavMesh, PathEventType_OnNavMesh, PathEventType_OnNavMesh},
        {PathEdgeType_OnNavGraph, PathEventType_NavGraphVertex, PathEventType_NavGraphVertex},
        {PathEdgeType_FromNavGraphToOutside, PathEventType_NavGraphVertex, PathEventType_NavGraphVertex},
        {PathEdgeType_FromNavMeshToOutside, PathEventType_LeaveNavMesh, PathEventType_LeaveNavMesh},
        {PathEdgeType_FromOutsideToNavMesh, PathEventType_OutsideNavMesh, PathEventType_Undefined},
        {PathEdgeType_FromOutsideToNavGraph, PathEventType_OutsideNavMesh, PathEventType_Undefined},
        {PathEdgeType_OnNavGraphFromEdgeStart, PathEventType_OutsideNavMesh, PathEventType_Undefined},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.next));
        // Emptied for each case, so that a message from an earlier one cannot satisfy the check
        // below.
        log.seen.clear();
        path->SetEdgeType(0, PathEdgeType_OnNavMesh);
        path->SetEdgeType(1, c.next);
        PositionOnPath node;
        node.InitOnPathNode(path.Get(), 1);
        EXPECT_EQ(PathValidityInterval::ComputeLowerBoundEventType(path.Get(), node), c.onNode);
        EXPECT_EQ(PathValidityInterval::ComputeEventTypeAtEndOfNavMeshEdge(path.Get(), 0), c.atEdgeEnd);
        // Holds in both directions: the message must appear when the type is undefined and must be
        // absent otherwise. An edge that starts outside cannot follow one that ends on the
        // navmesh.
        EXPECT_EQ(log.Saw("This should never happen, for edges coming after edge on navMesh"),
                  c.atEdgeEnd == PathEventType_Undefined);
    }
    PositionOnPath inside;
    // Within an edge the type comes from the position's status, not from the edge that follows.
    inside.InitOnPathEdge(path.Get(), At(0.5f, 0), 0);
    EXPECT_EQ(PathValidityInterval::ComputeLowerBoundEventType(path.Get(), inside),
              PathEventType_InsideNavMeshEdge);
    // Edge 2 is the last of the path, so there is no next edge to look at and the end counts as on
    // the navmesh.
    EXPECT_EQ(PathValidityInterval::ComputeEventTypeAtEndOfNavMeshEdge(path.Get(), 2),
              PathEventType_OnNavMesh);
}

// Builds an interval by hand from a status and two events, to cover combinations without a mesh.
// The upper bound type depends on the validity status first, then on the last event's status in
// the list, then on whether that event is on the path's last node.
TEST_F(ValidityIntervalTest, UpperBoundTypeAndTheMergeOfANodeWithoutNavTag) {
    Ptr<Path> path =
        MakePath({At(0, 0), At(1, 0), At(2, 0)}, {PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh});
    PathValidityInterval interval;
    EXPECT_EQ(interval.GetUpperBoundType(), UpperBoundType_NotComputed);
    interval.m_validityStatus = 1;
    EXPECT_EQ(interval.GetUpperBoundType(), UpperBoundType_NoUpperBound); // no event
    // Two events are enough: the first stays on node 0, and the cases change only the second,
    // which is the last in the list.
    interval.m_eventList.PushBackDefaultEvent()->m_positionOnPath.InitOnPathNode(path.Get(), 0);
    PathEvent *last = interval.m_eventList.PushBackDefaultEvent();
    last->m_positionOnPath.InitOnPathNode(path.Get(), 1);
    const struct {
        i32 validity;
        PathEventStatusInList statusInList;
        u32 node;
        UpperBoundType type;
    } cases[] = {
        {1, PathEventStatusInList_ExtendableUpperBound, 1, UpperBoundType_Extendable},
        {1, PathEventStatusInList_FinalUpperBound, 1, UpperBoundType_Final},
        {1, PathEventStatusInList_FinalUpperBound, 2, UpperBoundType_PathEnd},
        {4, PathEventStatusInList_FinalUpperBound, 2, UpperBoundType_NoUpperBound},
        {9, PathEventStatusInList_FinalUpperBound, 2, UpperBoundType_NoUpperBound},
    };
    for (const auto &c : cases) {
        // With validity 1, a final event on node 1 gives Final and the same event on node 2, the
        // last node, gives PathEnd. With 4 or 9 that last event is no longer looked at as an upper
        // bound.
        interval.m_validityStatus = c.validity;
        interval.m_eventList.GetEvent(1).m_statusInList = c.statusInList;
        interval.m_eventList.GetEvent(1).m_positionOnPath.InitOnPathNode(path.Get(), c.node);
        EXPECT_EQ(interval.GetUpperBoundType(), c.type)
            << c.validity << " " << c.statusInList << " " << c.node;
    }

    // A pending merge into a node event without NavTag: reported, the event kept, nothing pending.
    interval.m_eventList.GetEvent(1).m_eventType = PathEventType_OnNavMesh;
    interval.m_mergePending = true;
    // Neither the event nor the argument has a NavTag, so there is nothing to compare. The flag is
    // still cleared, or the same merge would be tried again later.
    interval.MergeIfPending(PathEventNavTag());
    EXPECT_TRUE(log.Saw("a navTag interval cannot have a null pointer to the navTag. crash is coming...."));
    EXPECT_EQ(interval.m_eventList.GetEventCount(), 2u);
    EXPECT_FALSE(interval.m_mergePending);
    interval.Clear();
    EXPECT_EQ(interval.m_eventList.GetEventCount(), 0u);
    // Clearing resets the validity status along with the events. With the status still set, the
    // empty list would give NoUpperBound, as above.
    EXPECT_EQ(interval.GetUpperBoundType(), UpperBoundType_NotComputed);
}

} // namespace
