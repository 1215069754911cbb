/*
 * Checks the search for the stretch of a path whose intervals carry a wanted NavTag, starting from
 * a position on that path. The fixture builds a straight path and a list of events on its nodes;
 * ComputeEntryAndExit then sets m_entry and m_exit to the events around the run. The start
 * position and the manual interval both work on the event list of one PathValidityInterval, so
 * events must be in place before a start is located, and a start before a search. What happens
 * when a run touches the upper bound depends on whether that bound is the path's end, final or
 * extendable.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/navgraph/blobs/navgraphblobbuilder.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/pathfollower/manualcontrolinterval.h"

#include <memory>
#include <vector>

using namespace Ostra;

namespace {

// None is not a graph index: Intervals leaves such an event without a NavTag, and Search turns it
// into a null pointer.
constexpr i32 Wanted = 1, Other = 2, None = -1; // NavTag indices in the graph below

// A straight path of six nodes; events on its nodes, each interval's NavTag taken from a graph
// holding NavTag {5} (wanted) and {6}.
class ManualControlTest : public navtest::BaseSystemTest {
protected:
    // Members are destroyed in reverse order of declaration, after the destructor body, so the
    // handler declared first outlives the graph built on its blob.
    struct State {
        Ptr<BlobHandler> handler;
        NavGraph *graph = nullptr;
        Ptr<Path> path;
        PathValidityInterval interval;
        ManualControlInterval manual;
        PositionOnLivePath start;
        ~State() {
            // The events refer to the graph through their NavTags, so they are cleared before the
            // graph is released.
            interval.Clear();
            // Null if an ASSERT in SetUp returned before the graph was created.
            if (graph) graph->Release();
        }
    };
    void SetUp() override {
        BaseSystemTest::SetUp();
        s = std::make_unique<State>();
        NavGraphBlobBuilder builder;
        DynamicNavTag five, six;
        five.m_words.PushBack(5);
        six.m_words.PushBack(6);
        // The tests use Wanted and Other as graph indices, so the builder has to hand out exactly
        // 1 and 2.
        ASSERT_EQ(builder.AddNavTag(five), u32(Wanted));
        ASSERT_EQ(builder.AddNavTag(six), u32(Other));
        builder.AddVertex({0, 0, 0});
        s->handler.Adopt(new TypedBlobHandler<NavGraphBlob>());
        s->graph = NavGraph::Create(builder.Build(*s->handler), nullptr);
        s->graph->m_linkedIndex = 0;
        s->path = Path::CreatePath(6);
        for (u32 i = 0; i < 6; ++i) {
            // Node i sits at x = 4 * i, so edge 1 runs from 4 to 8 and edge 4 ends at 20. Six
            // nodes make five edges, hence the test on i below.
            s->path->NodePosition(i) = Vec3f{4.0f * float(i), 0, 0};
            if (i < 5) s->path->SetEdgeType(i, PathEdgeType_OnNavMesh);
        }
        // Both objects are given addresses inside s->interval, so Intervals can refill the events
        // without connecting them again.
        s->manual.SetValidityInterval(&s->interval);
        s->start.SetEventList(&s->interval.m_eventList);
    }
    void TearDown() override {
        s.reset();
        BaseSystemTest::TearDown();
    }
    // Events on nodes 0 .. tags.size(), interval i carrying tags[i]; the last event an upper bound
    // of the given status; the bounds on the first and the last event.
    void Intervals(const std::vector<i32> &tags, PathEventStatusInList upper) {
        PathValidityInterval &v = s->interval;
        // Empties the list first, since a test may call this a second time to replace its events.
        v.m_eventList.ResizeEvents(0);
        for (u32 i = 0; i <= tags.size(); ++i) {
            PathEvent *e = v.m_eventList.PushBackDefaultEvent();
            e->m_positionOnPath.InitOnPathNode(s->path.Get(), i);
            e->m_statusInList = i == 0 ? PathEventStatusInList_LowerBound : PathEventStatusInList_InList;
            // An interval's NavTag is stored on the event that ends it, so event i carries tags[i
            // - 1] and event 0 has none. With {Other, Wanted, Wanted}, the wanted run lies between
            // events 1 and 3.
            if (i > 0 && tags[i - 1] != None) {
                e->m_navTag.m_navGraph.Set(s->graph);
                e->m_navTag.m_navTagIdx = tags[i - 1];
            }
        }
        // Overwrites the InList status that the loop gave the last event.
        v.m_eventList.SetLastEventStatusInList(upper);
        v.m_lowerBound.InitOnPathNode(s->path.Get(), 0);
        v.m_upperBound.InitOnPathNode(s->path.Get(), u32(tags.size()));
        v.m_validityStatus = 1;
    }
    void StartAt(const Vec3f &point, u32 edge) {
        s->start.GetPositionOnPath().InitOnPathEdge(s->path.Get(), point, edge);
        // Looks the position up in the current event list, so Intervals must run before StartAt.
        s->start.ComputeEventIndex();
    }
    ManualControlSearchResult Search(i32 wanted) {
        // The typed pointer selects the NavTag overload even when it is null.
        const NavTag *tag = wanted == None ? nullptr : s->graph->GetNavTag(u32(wanted));
        return s->manual.ComputeEntryAndExit(tag, s->start);
    }
    u32 EntryIndex() const { return s->manual.m_entry.GetEventListIndex(); }
    u32 ExitIndex() const { return s->manual.m_exit.GetEventListIndex(); }

    std::unique_ptr<State> s;
};

TEST_F(ManualControlTest, TheRunOfTheWantedNavTagAroundTheStart) {
    // Intervals 1 and 2 are wanted, so the run spans events 1 to 3. The start at x = 10 lies on
    // edge 2, in the middle of it.
    Intervals({Other, Wanted, Wanted, Other, Other}, PathEventStatusInList_FinalUpperBound);
    // From inside the run's second interval: back to its first event, forward to its last.
    StartAt({10, 0, 0}, 2);
    EXPECT_EQ(Search(Wanted), ManualControlSearchResult_Found);
    EXPECT_EQ(EntryIndex(), 1u);
    EXPECT_EQ(ExitIndex(), 3u);
    EXPECT_EQ(s->manual.GetPositionStatus(s->manual.m_entry), ManualControlPositionStatus_Inside);
    // From before the run: forward to it.
    StartAt({1, 0, 0}, 0);
    EXPECT_EQ(Search(Wanted), ManualControlSearchResult_Found);
    EXPECT_EQ(EntryIndex(), 1u);
    // After the run: nothing up to the upper bound.
    StartAt({14, 0, 0}, 3);
    // x = 14 is in interval 3, past the run. The search does not turn back, and it leaves entry
    // and exit undefined instead of keeping the previous result.
    EXPECT_EQ(Search(Wanted), ManualControlSearchResult_NoInterval);
    EXPECT_EQ(s->manual.m_entry.GetOnEventListStatus(), OnEventListStatus_Undefined);
    EXPECT_EQ(s->manual.m_exit.GetPositionOnPath().GetOnPathStatus(), OnPathStatus_Undefined);
    // Not located: no search.
    s->start.Clear();
    EXPECT_EQ(Search(Wanted), ManualControlSearchResult_NoStart);
}

TEST_F(ManualControlTest, ARunReachingTheUpperBoundDependsOnItsType) {
    const struct {
        u32 intervals; // 5: the upper bound is the path's last node
        PathEventStatusInList upper;
        ManualControlSearchResult result;
        i32 validityAfter;
    } cases[] = {
        {5, PathEventStatusInList_FinalUpperBound, ManualControlSearchResult_Found, 1},
        {4, PathEventStatusInList_FinalUpperBound, ManualControlSearchResult_NoInterval, 1},
        {4, PathEventStatusInList_ExtendableUpperBound, ManualControlSearchResult_RecomputeValidity, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.intervals << " " << c.upper);
        std::vector<i32> tags(c.intervals, Wanted);
        tags[0] = Other;
        Intervals(tags, c.upper);
        // x = 6 is in interval 1, the first wanted one, so each case begins inside the run.
        StartAt({6, 0, 0}, 1);
        EXPECT_EQ(Search(Wanted), c.result);
        EXPECT_EQ(s->interval.m_validityStatus, c.validityAfter);
        if (c.result == ManualControlSearchResult_Found) {
            EXPECT_TRUE(s->manual.m_exit.IsOnUpperBound());
            EXPECT_EQ(s->manual.GetUpperBoundStatus(), ManualControlPositionStatus_Inside);
        } else if (c.result == ManualControlSearchResult_NoInterval) {
            EXPECT_EQ(s->manual.m_entry.GetOnEventListStatus(), OnEventListStatus_Undefined);
        } else {
            EXPECT_EQ(s->manual.GetUpperBoundStatus(), ManualControlPositionStatus_ExtendableEnd);
        }
    }
}

TEST_F(ManualControlTest, PositionAndUpperBoundStatus) {
    Intervals({Other, Wanted, Wanted, Wanted, Wanted}, PathEventStatusInList_FinalUpperBound);
    StartAt({6, 0, 0}, 1);
    ASSERT_EQ(Search(Wanted), ManualControlSearchResult_Found);
    EXPECT_EQ(s->manual.GetUpperBoundStatus(), ManualControlPositionStatus_Inside); // the path's end
    // The status is changed by hand after the search, with entry and events untouched, to show
    // that the validity status alone can decide the answer.
    s->interval.m_validityStatus = 8;
    EXPECT_EQ(s->manual.GetPositionStatus(s->manual.m_entry), ManualControlPositionStatus_Outside);
    s->interval.m_validityStatus = 0;
    EXPECT_EQ(s->manual.GetPositionStatus(s->manual.m_entry), ManualControlPositionStatus_NotComputed);
    // A status out of the table has no usable upper bound.
    s->interval.m_validityStatus = 9;
    EXPECT_EQ(s->manual.GetUpperBoundStatus(), ManualControlPositionStatus_Outside);
    EXPECT_TRUE(log.Saw("Unexpected UpperBoundType 2 ["));
    // Was not given a validity interval, which is reported as a status of its own.
    ManualControlInterval unbound;
    EXPECT_EQ(unbound.GetPositionStatus(s->start), ManualControlPositionStatus_NoValidityInterval);
}

TEST_F(ManualControlTest, BothNavTagFormsAgreeAndNullMatchesUntaggedIntervals) {
    Intervals({Wanted, None, None, Other, Wanted}, PathEventStatusInList_FinalUpperBound);
    StartAt({6, 0, 0}, 1);
    EXPECT_EQ(Search(None), ManualControlSearchResult_Found);
    // A null NavTag matches the untagged intervals 1 and 2, hence events 1 to 3.
    EXPECT_EQ(EntryIndex(), 1u);
    EXPECT_EQ(ExitIndex(), 3u);

    // Holds the same word as the graph's wanted NavTag, so the match is by content and not by
    // address.
    DynamicNavTag five;
    five.m_words.PushBack(5);
    StartAt({6, 0, 0}, 1);
    EXPECT_EQ(s->manual.ComputeEntryAndExit(&five, s->start), ManualControlSearchResult_Found);
    const u32 entry = EntryIndex(), exit = ExitIndex();
    StartAt({6, 0, 0}, 1);
    EXPECT_EQ(Search(Wanted), ManualControlSearchResult_Found);
    EXPECT_EQ(EntryIndex(), entry);
    EXPECT_EQ(ExitIndex(), exit);
    // Interval 0 is wanted too, but it lies behind the start at x = 6, so the search goes forward
    // to interval 4.
    EXPECT_EQ(entry, 4u); // the next run of {5}, up to the path's end
    // A bare nullptr would fit both pointer overloads; the cast picks the DynamicNavTag one.
    EXPECT_EQ(s->manual.ComputeEntryAndExit(static_cast<const DynamicNavTag *>(nullptr), s->start),
              ManualControlSearchResult_Found);
}

} // namespace

namespace {

TEST_F(ManualControlTest, AfterTheStretchGrewTheExitMovesToTheEndOfTheRun) {
    Intervals({Other, Wanted, Wanted}, PathEventStatusInList_ExtendableUpperBound);
    StartAt({6, 0, 0}, 1);
    ASSERT_EQ(Search(Wanted), ManualControlSearchResult_RecomputeValidity);
    // Event 3 is the extendable upper bound, so the exit waits there until the validated stretch
    // grows.
    EXPECT_EQ(ExitIndex(), 3u);
    // The stretch is validated further: the run goes on for one more interval.
    Intervals({Other, Wanted, Wanted, Wanted, Other}, PathEventStatusInList_FinalUpperBound);
    // The events were rebuilt, so the manual interval is brought up to date before it is extended.
    // This step alone keeps the exit at 3, though the run now goes further.
    s->manual.Update();
    EXPECT_EQ(EntryIndex(), 1u);
    EXPECT_EQ(ExitIndex(), 3u);
    s->manual.ExtendToNextEvent();
    // Event 4 ends the last wanted interval; the one after it carries Other, so the exit stops
    // there, short of the upper bound at event 5.
    EXPECT_EQ(ExitIndex(), 4u);
    EXPECT_EQ(s->manual.m_exit.GetOnEventListStatus(), OnEventListStatus_OnEvent);
}

} // namespace
