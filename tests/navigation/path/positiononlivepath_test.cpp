#include "navigation/support/basesystemtest.h"
#include "navigation/support/testnavgraph.h"

#include "wendralruntime/path/positiononlivepath.h"

#include <memory>
#include <vector>

using namespace Ostra;

namespace {

// Nodes (0,0,0) (4,0,0) (4,4,0) (4,4,8): two navmesh edges, then a nav-graph edge.
Ptr<Path> Bend() {
    Ptr<Path> path = Path::CreatePath(4);
    const Vec3f nodes[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {4, 4, 8}};
    for (u32 i = 0; i < 4; ++i)
        path->NodePosition(i) = nodes[i];
    path->SetEdgeType(0, PathEdgeType_OnNavMesh);
    path->SetEdgeType(1, PathEdgeType_OnNavMesh);
    path->SetEdgeType(2, PathEdgeType_OnNavGraph);
    path->m_pathDistance = 16.0f;
    return path;
}

// Where an event or a position lies: a node, or a point of an edge.
struct Spot {
    i32 node = -1; // else on edge `edge` at `point`
    u32 edge = 0;
    Vec3f point{0, 0, 0};
};
Spot Node(i32 i) {
    return Spot{i, 0, {0, 0, 0}};
}
Spot OnEdge(u32 edge, Vec3f point) {
    return Spot{-1, edge, point};
}

class LivePathTest : public navtest::BaseSystemTest {
protected:
    // Everything the library allocates lives between the base system's start and stop.
    struct State {
        Ptr<Path> path = Bend();
        PathEventList list;
        PositionOnLivePath position;
    };
    void SetUp() override {
        BaseSystemTest::SetUp();
        state = std::make_unique<State>();
    }
    void TearDown() override {
        state.reset();
        BaseSystemTest::TearDown();
    }
    void Place(PositionOnPath &p, const Spot &s) {
        if (s.node >= 0)
            p.InitOnPathNode(state->path.Get(), u32(s.node));
        else
            p.InitOnPathEdge(state->path.Get(), s.point, s.edge);
    }
    // Events at the spots: the first the lower bound, the last the given upper bound, `stops` flagged.
    void Events(const std::vector<Spot> &spots,
                PathEventStatusInList upper = PathEventStatusInList_FinalUpperBound,
                std::vector<u32> stops = {}) {
        state->list.ResizeEvents(0);
        for (const Spot &s : spots) {
            PathEvent *e = state->list.PushBackDefaultEvent();
            ASSERT_NE(e, nullptr);
            Place(e->m_positionOnPath, s);
            e->m_statusInList = PathEventStatusInList_InList;
        }
        state->list.GetEvent(0).m_statusInList = PathEventStatusInList_LowerBound;
        if (spots.size() > 1) state->list.SetLastEventStatusInList(upper);
        for (u32 i : stops)
            state->list.GetEvent(i).m_stopFlag = 1;
        state->position.SetEventList(&state->list);
    }
    // Locates the position at the spot from scratch.
    void At(const Spot &s) {
        Place(state->position.GetPositionOnPath(), s);
        state->position.ComputeEventIndex();
    }
    void Expect(OnEventListStatus status, u32 index) {
        EXPECT_EQ(state->position.GetOnEventListStatus(), status);
        EXPECT_EQ(state->position.GetEventListIndex(), index);
    }

    std::unique_ptr<State> state;
};

TEST_F(LivePathTest, ComputeEventIndexLocatesBetweenTheBounds) {
    const u32 none = PositionOnLivePath::NoIndex;
    const struct {
        std::vector<Spot> events;
        Spot at;
        OnEventListStatus status;
        u32 index;
    } cases[] = {
        {{Node(0)}, Node(0), OnEventListStatus_Undefined, none},                         // one event
        {{Node(0), Node(3)}, Node(0), OnEventListStatus_OnEvent, 0},                     // on event 0
        {{Node(0), Node(3)}, OnEdge(0, {1, 0, 0}), OnEventListStatus_InsideInterval, 0}, //
        {{Node(0), Node(1), Node(3)}, Node(2), OnEventListStatus_InsideInterval, 1},     //
        {{Node(0), Node(1), Node(3)}, Node(3), OnEventListStatus_OnEvent, 2},            // the upper bound
        {{Node(1), Node(2)}, Node(0), OnEventListStatus_Undefined, none},                // before the lower
        {{Node(0), Node(2)}, OnEdge(2, {4, 4, 3}), OnEventListStatus_Undefined, none},   // beyond the upper
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.events.size() << " events, expected " << c.status << "/" << c.index);
        Events(c.events);
        At(c.at);
        Expect(c.status, c.index);
    }
    EXPECT_TRUE(log.seen.empty());

    // Moved forward past the upper bound, a located position is clamped onto it.
    Events({Node(0), Node(2)}, PathEventStatusInList_ExtendableUpperBound);
    At(Node(0));
    Place(state->position.GetPositionOnPath(), OnEdge(2, {4, 4, 3}));
    state->position.ComputeEventIndexForward();
    Expect(OnEventListStatus_OnEvent, 1);
    EXPECT_TRUE(state->position.GetPositionOnPath() == state->list.GetEvent(1).m_positionOnPath);
    // And back before the lower bound onto it.
    Events({Node(1), Node(3)});
    At(Node(2));
    Place(state->position.GetPositionOnPath(), Node(0));
    state->position.ComputeEventIndexBackward();
    Expect(OnEventListStatus_OnEvent, 0);
    EXPECT_TRUE(state->position.GetPositionOnPath() == state->list.GetEvent(0).m_positionOnPath);
}

TEST_F(LivePathTest, RelocationAfterMovesStopsOnStopEvents) {
    // Three events after the lower bound; the second of them stops moves.
    Events({Node(0), OnEdge(0, {2, 0, 0}), Node(1), OnEdge(1, {4, 2, 0}), Node(3)},
           PathEventStatusInList_FinalUpperBound, {2});
    At(Node(0));
    Place(state->position.GetPositionOnPath(), Node(2));
    state->position.UpdateEventIndexForwardUpToStopEvent();
    Expect(OnEventListStatus_OnEvent, 2);
    EXPECT_TRUE(state->position.GetPositionOnPath() == state->list.GetEvent(2).m_positionOnPath);

    // A move within one interval: from an event into the interval after it, then onto the next.
    At(OnEdge(1, {4, 2, 0}));
    Expect(OnEventListStatus_OnEvent, 3);
    Place(state->position.GetPositionOnPath(), OnEdge(2, {4, 4, 1}));
    state->position.UpdateEventIndexAfterMoveForward();
    Expect(OnEventListStatus_InsideInterval, 3);
    Place(state->position.GetPositionOnPath(), Node(3));
    state->position.UpdateEventIndexAfterMoveForward();
    Expect(OnEventListStatus_OnEvent, 4);
    // On the bounds the updates report and leave the position alone.
    state->position.UpdateEventIndexAfterMoveForward();
    Expect(OnEventListStatus_OnEvent, 4);
    EXPECT_TRUE(
        log.Saw("This PositionOnLivePath is on the last event, which means we should have not tried to "
                "move it forward"));
    At(Node(0));
    state->position.UpdateEventIndexAfterMoveBackward();
    Expect(OnEventListStatus_OnEvent, 0);
    EXPECT_TRUE(log.Saw("Error of index in path pathEventList"));
}

TEST_F(LivePathTest, EventAndIntervalMoves) {
    Events({Node(0), Node(1), Node(2)});
    At(Node(1)); // the event before the upper bound, on a node
    state->position.MoveForwardToNextInterval();
    Expect(OnEventListStatus_InsideInterval, 1);
    EXPECT_EQ(state->position.GetPositionOnPath().GetOnPathStatus(), OnPathStatus_OnPathEdge);
    EXPECT_EQ(state->position.GetPositionOnPath().GetIndex(), 1u);
    state->position.MoveForwardToNextInterval(); // from the last interval: onto the upper bound
    Expect(OnEventListStatus_OnEvent, 2);
    EXPECT_TRUE(state->position.IsOnUpperBound());
    EXPECT_TRUE(log.seen.empty());
    state->position.MoveForwardToNextInterval();
    EXPECT_TRUE(log.Saw("already to the last PathEvent, aka UpperBound"));

    state->position.MoveBackwardToPrevEvent();
    Expect(OnEventListStatus_OnEvent, 1);
    state->position.MoveBackwardToStopEvent(); // no stop: down to the lower bound
    EXPECT_TRUE(state->position.IsOnLowerBound());
    log.seen.clear();
    EXPECT_EQ(state->position.GetPreviousEventIndex(), PositionOnLivePath::NoIndex);
    EXPECT_TRUE(
        log.Saw("This PositionOnLivePath is on the first event, which means it cannot be moved to the "
                "first event. We should have not called this function ["));

    state->position.MoveForwardWhile(nullptr);
    EXPECT_TRUE(log.Saw("Cannot move the PositionOnPath ["));
    Expect(OnEventListStatus_OnEvent, 0);
    struct OneStep : IMovePositionOnPathPredicate {
        bool CanMoveForward(const PositionOnLivePath &p) override { return p.GetEventListIndex() < 1; }
        bool CanMoveBackward(const PositionOnLivePath &) override { return true; }
    } oneStep;
    state->position.MoveForwardWhile(&oneStep);
    Expect(OnEventListStatus_OnEvent, 1);
    state->position.MoveBackwardWhile(&oneStep);
    Expect(OnEventListStatus_OnEvent, 0);
}

TEST_F(LivePathTest, NavTagsOfTheSurroundingIntervals) {
    navtest::TestNavGraph graph({{1}, {0}});
    Events({Node(0), Node(2), Node(3)});
    state->list.GetEvent(2).m_navTag.m_navGraph.Set(graph.graph);
    state->list.GetEvent(2).m_navTag.m_navTagIdx = 0; // the graph's empty NavTag
    const NavTag *tag = graph.graph->GetNavTag(0);
    ASSERT_NE(tag, nullptr);

    At(Node(2));
    EXPECT_EQ(state->position.GetNavTagOfNextInterval(), tag);
    EXPECT_EQ(state->position.GetNavTagOfPreviousInterval(), nullptr); // event 1 has no NavTag
    At(OnEdge(2, {4, 4, 2}));
    EXPECT_EQ(state->position.GetNavTagOfNextInterval(), tag);
    EXPECT_EQ(state->position.GetNavTagOfPreviousInterval(), tag);
    At(Node(3));
    EXPECT_EQ(state->position.GetNavTagOfNextInterval(), nullptr); // the upper bound
    EXPECT_EQ(state->position.GetNavTagOfPreviousInterval(), tag);
    At(Node(0));
    EXPECT_EQ(state->position.GetNavTagOfPreviousInterval(), nullptr); // the lower bound
    EXPECT_TRUE(log.seen.empty());

    // The current event is copied without its NavTag.
    At(Node(3));
    const PathEvent current = state->position.GetCurrentEvent();
    EXPECT_EQ(current.m_statusInList, PathEventStatusInList_FinalUpperBound);
    EXPECT_EQ(current.m_navTag.m_navTagIdx, -1);
}

TEST_F(LivePathTest, ShrinkingTheListReleasesEachHolderOnce) {
    navtest::TestNavGraph graph({{1}, {0}});
    Events({Node(0), Node(1), Node(2), Node(3)});
    state->position = PositionOnLivePath();
    for (u32 i = 0; i < 4; ++i)
        state->list.GetEvent(i).m_navTag.m_navGraph.Set(graph.graph);
    const i32 pathCount = state->path->GetRefCount(), graphCount = graph.graph->m_refCount.load();
    state->list.ResizeEvents(1);
    EXPECT_EQ(state->path->GetRefCount(), pathCount - 3);
    EXPECT_EQ(graph.graph->m_refCount.load(), graphCount - 3);
    state->list.ResizeEvents(3);
    EXPECT_EQ(state->list.GetEvent(2).m_navTag.m_navTagIdx, -1);
    EXPECT_EQ(state->list.GetEvent(2).m_positionOnPath.GetIndex(), PositionOnPath::NoIndex);
}

} // namespace
