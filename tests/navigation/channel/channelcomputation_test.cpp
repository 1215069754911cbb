// The channel computation driver over raw paths on test meshes, and the path finder's channel stage.
#include "navigation/queries/raymesh.h"
#include "navigation/support/recordingvisualdebug.h"
#include "navigation/support/testpaths.h"

#include "wendralruntime/queries/astarqueryimpl.h"
#include "wendralruntime/queries/trianglefromposquery.h"
#include "wendralruntime/queries/utils/channelarraywork.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <optional>
#include <random>
#include <vector>

using namespace Ostra;
using navtest::At;

namespace {

constexpr PathEdgeType G = PathEdgeType_OnNavGraph, M = PathEdgeType_OnNavMesh;

bool AllBuffersFree(const WorkingMemory &memory) {
    for (u32 i = 0; i < WorkingMemory::BufferCount; ++i)
        if (memory.GetBuffer(i).m_inUse) return false;
    return true;
}

float Width(const Gate &g) {
    return std::hypot(g.m_leftPos.x - g.m_rightPos.x, g.m_leftPos.y - g.m_rightPos.y);
}

class ChannelComputationTest : public navtest::RayMeshTest {
protected:
    // Its per-run storage comes from the library's heaps: it goes before the leak check.
    void TearDown() override {
        holder.reset();
        RayMeshTest::TearDown();
    }
    WorkingMemory *Memory() { return &database->m_workingMemory; }
    // An L-shaped corridor 8 pixels wide: along the bottom, then up the right side.
    void Corridor() {
        navtest::TestMesh mesh;
        navtest::TestFloor &f = mesh.AddFloor(0, 0);
        f.AddSquare(0, 0, 24, 8);
        f.AddSquare(24, 0, 32, 8);
        f.AddSquare(24, 8, 32, 32);
        Activate(mesh);
    }
    void OpenCell() {
        navtest::TestMesh mesh;
        SquareCell(mesh);
        Activate(mesh);
    }
    // Runs the computation to its end; the states after each call.
    std::vector<i32> Run(Path *raw, WorkingMemory *memory = nullptr, u32 maxCalls = 2000) {
        computer.Initialize(raw, 0xFFFFFFFF);
        std::vector<i32> states;
        for (u32 i = 0; i < maxCalls && !computer.IsFinal(); ++i) {
            computer.Advance<DefaultTraverseLogic>(memory ? memory : Memory());
            states.push_back(computer.m_state);
        }
        return states;
    }
    static u32 Calls(const std::vector<i32> &before, i32 state) {
        u32 n = 0;
        for (i32 s : before)
            n += s == state;
        return n;
    }
    bool OnTheMesh(const Vec3f &p) {
        TriangleFromPosQuery q;
        q.BindToDatabase(database.get());
        q.Initialize(p);
        q.PerformQuery();
        return q.GetResult() == TriangleFromPosResult_TriangleFound;
    }
    // Each channel opens with a Start gate, closes with an End gate, and its open gates are wider
    // than the configuration's narrowest, their ends on the navmesh.
    void ExpectWellFormed(const ChannelArray &channels) {
        for (const Ptr<Channel> &c : channels.m_channels) {
            ASSERT_GE(c->GetGateCount(), 2u);
            EXPECT_EQ(c->GetGate(0).m_type, u32(GateType_Start));
            EXPECT_EQ(c->GetGate(c->GetGateCount() - 1).m_type, u32(GateType_End));
            for (const Gate &g : c->m_gates) {
                if (!g.IsZeroWidth()) EXPECT_GT(Width(g), computer.m_config.minGateWidth());
                EXPECT_TRUE(OnTheMesh(g.m_leftPos) && OnTheMesh(g.m_rightPos))
                    << g.m_pathPos.x << " " << g.m_pathPos.y;
            }
        }
    }

    std::optional<ChannelArrayComputer> holder;
    ChannelArrayComputer &computer = holder.emplace();
};

} // namespace

TEST_F(ChannelComputationTest, RawPathOfFewerThanTwoNodesFailsAtTheFirstCall) {
    OpenCell();
    Ptr<Path> one = navtest::MakePath(database.get(), {At(4, 4)}, {});
    for (Path *raw : {static_cast<Path *>(nullptr), one.Get()}) {
        EXPECT_EQ(Run(raw), std::vector<i32>{ChannelArrayComputer::State_NoRawPath});
        computer.Clear();
        EXPECT_EQ(computer.m_rawPath.Get(), nullptr);
    }
}

// Graph edges alone: no channel, a copy of the raw path carrying an empty channel array. A database
// without a navmesh says so but builds the path.
TEST_F(ChannelComputationTest, GraphEdgesAloneGiveACopyWithAnEmptyChannelArray) {
    Database bare;
    for (Database *db : {database.get(), &bare}) {
        SCOPED_TRACE(db == &bare ? "no navmesh" : "navmesh");
        Ptr<Path> raw = navtest::MakePath(db, {At(2, 2), At(6, 2), At(6, 9)}, {G, G});
        raw->m_pathCost = 7.0f;
        const std::vector<i32> states = Run(raw.Get());
        ASSERT_EQ(computer.m_state, ChannelArrayComputer::State_Done);
        EXPECT_EQ(Calls(states, ChannelArrayComputer::State_Strip), 0u);
        const Path &aggregate = *computer.m_aggregatePath;
        ASSERT_EQ(aggregate.GetNodeCount(), 3u);
        for (u32 i = 0; i < 3; ++i)
            EXPECT_EQ(aggregate.GetNodePosition(i).y, raw->GetNodePosition(i).y) << i;
        EXPECT_EQ(aggregate.GetEdgeType(1), G);
        ASSERT_NE(aggregate.m_channelArray.Get(), nullptr);
        EXPECT_EQ(aggregate.m_channelArray->m_channels.GetSize(), 0u);
        EXPECT_EQ(aggregate.m_pathCost, 7.0f);
        EXPECT_NEAR(aggregate.m_pathDistance, 11 * navtest::Px, 1e-4f);
        EXPECT_EQ(log.Saw("You should insert at least a valid NavMesh first"), db == &bare);
        computer.Clear();
    }
}

TEST_F(ChannelComputationTest, NavMeshRunsBecomeChannelsInPathOrder) {
    OpenCell();
    struct Case {
        const char *name;
        std::vector<Vec3f> nodes;
        std::vector<PathEdgeType> edges;
        std::vector<u32> firstEdges; // of each channel in the aggregate path, at least
        bool exactFirstEdges;
    };
    const Case cases[] = {
        {"graph, navmesh, graph",
         {At(2, 16), At(5, 16), At(16, 18), At(27, 16), At(30, 16)},
         {G, M, M, G},
         {1, 0},
         true},
        {"navmesh, graph, navmesh",
         {At(3, 16), At(13, 16), At(19, 16), At(29, 16)},
         {M, G, M},
         {0, 2},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ptr<Path> raw = navtest::MakePath(database.get(), c.nodes, c.edges);
        Run(raw.Get());
        ASSERT_EQ(computer.m_state, ChannelArrayComputer::State_Done);
        const Path &aggregate = *computer.m_aggregatePath;
        const ChannelArray &channels = *aggregate.m_channelArray;
        const u32 expected = c.name[0] == 'g' ? 1u : 2u;
        ASSERT_EQ(channels.m_channels.GetSize(), expected);
        ExpectWellFormed(channels);
        // The raw path's ends, and its graph edges where they were.
        EXPECT_EQ(aggregate.GetNodePosition(0).x, c.nodes.front().x);
        EXPECT_EQ(aggregate.GetNodePosition(aggregate.GetNodeCount() - 1).x, c.nodes.back().x);
        EXPECT_EQ(aggregate.GetEdgeType(0), c.edges.front());
        EXPECT_EQ(aggregate.GetEdgeType(aggregate.GetEdgeCount() - 1), c.edges.back());
        const Channel &first = *channels.m_channels[0];
        EXPECT_EQ(first.m_firstAggregatePathEdgeIdx, c.firstEdges[0]);
        if (expected == 2) {
            const Channel &second = *channels.m_channels[1];
            EXPECT_GE(second.m_firstAggregatePathEdgeIdx, c.firstEdges[1]);
            EXPECT_EQ(aggregate.GetEdgeType(second.m_firstAggregatePathEdgeIdx - 1), G);
            EXPECT_LT(first.GetGate(first.GetGateCount() - 1).m_pathPos.x, second.GetGate(0).m_pathPos.x);
        }
        // One gate per node of each channel's stretch of the aggregate path.
        for (const Ptr<Channel> &ch : channels.m_channels)
            for (u32 g = 0; g < ch->GetGateCount(); ++g) {
                const Vec3f &node = aggregate.GetNodePosition(ch->m_firstAggregatePathEdgeIdx + g);
                EXPECT_NEAR(ch->GetGate(g).m_pathPos.x, node.x, 1e-4f) << g;
            }
        // Open space all round: extremity polylines on both sides, and the cell box covers them.
        EXPECT_GE(first.m_preChannelPolyline.GetSize(), 2u);
        EXPECT_GE(first.m_postChannelPolyline.GetSize(), 2u);
        computer.Clear();
        EXPECT_TRUE(AllBuffersFree(*Memory()));
    }
}

// The polyline states take the channel under construction: missing gates fail their side, a gate
// closed onto one point computes nothing for it.
TEST_F(ChannelComputationTest, ExtremityPolylinesOfTheCurrentChannel) {
    OpenCell();
    Ptr<Path> raw = navtest::MakePath(database.get(), {At(4, 16), At(28, 16)}, {M});
    auto gate = [](u32 type, float x, float half) {
        Gate g;
        g.m_type = type;
        g.m_pathPos = At(x, 16);
        g.m_leftPos = At(x, 16 + half);
        g.m_rightPos = At(x, 16 - half);
        return g;
    };
    struct Case {
        std::vector<Gate> gates;
        i32 from, to;
        size_t pre, post; // polyline points, at least
    };
    const Case cases[] = {
        {{},
         ChannelArrayComputer::State_PreChannelPolyline,
         ChannelArrayComputer::State_PreChannelPolylineFailed,
         0,
         0},
        {{},
         ChannelArrayComputer::State_PostChannelPolyline,
         ChannelArrayComputer::State_PostChannelPolylineFailed,
         0,
         0},
        {{gate(GateType_Start, 4, 0), gate(GateType_End, 28, 2)},
         ChannelArrayComputer::State_PreChannelPolyline,
         ChannelArrayComputer::State_PostChannelPolyline,
         0,
         0},
        {{gate(GateType_Start, 4, 2), gate(GateType_End, 28, 0)},
         ChannelArrayComputer::State_PostChannelPolyline,
         ChannelArrayComputer::State_AggregatePath,
         0,
         0},
        {{gate(GateType_Start, 4, 2), gate(GateType_End, 28, 2)},
         ChannelArrayComputer::State_PostChannelPolyline,
         ChannelArrayComputer::State_AggregatePath,
         0,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gates.size());
        computer.Initialize(raw.Get(), 0xFFFFFFFF);
        computer.Advance<DefaultTraverseLogic>(Memory()); // the channel array, and the run
        computer.m_runEndNode = 1;
        computer.m_currentChannel.Adopt(new Channel());
        for (const Gate &g : c.gates)
            computer.m_currentChannel->m_gates.PushBack(g);
        const Ptr<Channel> channel = computer.m_currentChannel;
        computer.m_state = c.from;
        computer.Advance<DefaultTraverseLogic>(Memory());
        EXPECT_EQ(computer.m_state, c.to);
        EXPECT_GE(channel->m_preChannelPolyline.GetSize(), c.pre);
        EXPECT_GE(channel->m_postChannelPolyline.GetSize(), c.post);
        if (c.gates.size() && c.gates[0].IsZeroWidth())
            EXPECT_EQ(channel->m_preChannelPolyline.GetSize(), 0u);
        if (c.gates.size() && c.gates[1].IsZeroWidth())
            EXPECT_EQ(channel->m_postChannelPolyline.GetSize(), 0u);
        // Appended once the last side is done.
        EXPECT_EQ(computer.m_channelArray->m_channels.GetSize(),
                  c.to == ChannelArrayComputer::State_AggregatePath ? 1u : 0u);
        computer.Clear();
    }
}

// A channel without a gate has no path: the warning, no read of its first gate, and the aggregate
// path fails.
TEST_F(ChannelComputationTest, AChannelWithoutGatesHasNoPath) {
    OpenCell();
    Ptr<Path> raw = navtest::MakePath(database.get(), {At(4, 16), At(28, 16)}, {M});
    computer.Initialize(raw.Get(), 0xFFFFFFFF);
    computer.Advance<DefaultTraverseLogic>(Memory());
    Ptr<Channel> empty;
    empty.Adopt(new Channel());
    computer.m_channelArray->m_channels.PushBack(empty);
    computer.m_state = ChannelArrayComputer::State_AggregatePath;
    computer.Advance<DefaultTraverseLogic>(Memory());
    EXPECT_EQ(computer.m_state, ChannelArrayComputer::State_AggregatePathFailed);
    EXPECT_TRUE(log.Saw("There is no gate fir this channel, no channel Path can be created. Channel "
                        "Computation is aborted"));
    EXPECT_EQ(computer.m_aggregatePath.Get(), nullptr);
    computer.Clear();
    EXPECT_TRUE(AllBuffersFree(*Memory()));
}

// A gate path position off the mesh cannot be joined to the next: the clamper refuses the channel.
TEST_F(ChannelComputationTest, AChannelPathThatCannotBeClampedFails) {
    Corridor();
    Ptr<Channel> channel;
    channel.Adopt(new Channel());
    for (const Vec3f &at : {At(2, 4), At(20, 20), At(28, 28)}) {
        Gate g;
        g.m_type = channel->GetGateCount() == 0 ? GateType_Start : GateType_End;
        g.m_pathPos = g.m_leftPos = g.m_rightPos = at;
        channel->m_gates.PushBack(g);
    }
    Ptr<Path> path;
    EXPECT_FALSE(computer.ComputeChannelPath<DefaultTraverseLogic>(database.get(), Memory(), *channel, path));
    EXPECT_EQ(path.Get(), nullptr);
    EXPECT_TRUE(AllBuffersFree(*Memory()));
}

// Time slicing: one raw-path edge per strip call, one pivot per puller call, one gate per call.
TEST_F(ChannelComputationTest, EachCallDoesOneBoundedPieceOfWork) {
    Corridor();
    Ptr<Path> raw = navtest::MakePath(
        database.get(), {At(2, 4), At(10, 4), At(20, 4), At(28, 4), At(28, 16), At(28, 29)}, {M, M, M, M, M});
    const std::vector<i32> states = Run(raw.Get());
    ASSERT_EQ(computer.m_state, ChannelArrayComputer::State_Done);
    EXPECT_GE(Calls(states, ChannelArrayComputer::State_Strip), raw->GetEdgeCount());
    const u32 pivots = u32(computer.m_stringPullResult.m_bubbles.GetSize());
    EXPECT_GE(Calls(states, ChannelArrayComputer::State_StringPulling) + 1, pivots - 1);
    const u32 definitions = computer.m_gateArrayComputer.m_definitionCount;
    EXPECT_GE(Calls(states, ChannelArrayComputer::State_Gates), definitions);
    ExpectWellFormed(*computer.m_aggregatePath->m_channelArray);
    // The stages' times add up within the whole.
    const ChannelArrayComputerStats &stats = computer.m_stats;
    EXPECT_EQ(stats.m_visualDebug, 0.0f);
    EXPECT_LE(stats.m_diagonalStripComputer + stats.m_stringPuller + stats.m_gateArrayComputer +
                  stats.m_createAggregatePath,
              stats.m_totalWithVisualDebug * 1.0001f + 1e-4f);
    EXPECT_EQ(stats.GetTotal(), stats.m_totalWithVisualDebug - stats.m_visualDebug);
}

// Whatever the working memory lets the computation reach, it ends in a final state and Clear gives
// every buffer back.
TEST_F(ChannelComputationTest, FailuresForLackOfWorkingMemoryGiveEveryBufferBack) {
    Corridor();
    Ptr<Path> raw = navtest::MakePath(database.get(), {At(2, 4), At(28, 4), At(28, 29)}, {M, M});
    std::vector<i32> finals;
    for (u32 limit : {1u, 1024u, 8192u, 20480u, 40960u, 81920u, 4194304u}) {
        SCOPED_TRACE(limit);
        WorkingMemory memory(limit, 1024);
        Run(raw.Get(), &memory);
        ASSERT_TRUE(computer.IsFinal());
        finals.push_back(computer.m_state);
        EXPECT_EQ(computer.m_state == ChannelArrayComputer::State_Done,
                  computer.m_aggregatePath.Get() != nullptr);
        computer.Clear();
        EXPECT_TRUE(AllBuffersFree(memory));
        EXPECT_EQ(computer.m_channelArray.Get(), nullptr);
        EXPECT_EQ(computer.m_currentChannel.Get(), nullptr);
    }
    EXPECT_NE(finals.front(), ChannelArrayComputer::State_Done);
    EXPECT_EQ(finals.back(), ChannelArrayComputer::State_Done);
}

// Visual debugging draws the raw path into its own list and measures its drawing apart; the strip's
// lists keep their ids from one computation to the next and are removed when it ends; its times
// go to the world's server under "Channel" once it ends.
TEST_F(ChannelComputationTest, DisplaysOnlyWithVisualDebug) {
    navtest::RecordingVisualDebugServer server;
    navtest::RecordingDisplayListManager manager(&server);
    World world(1);
    Database *db = world.GetDatabase(0);
    ASSERT_TRUE(db->SetupGenMetrics(navtest::TestMesh().parameters));
    navtest::TestMesh mesh;
    SquareCell(mesh);
    images.push_back(mesh.Build());
    ASSERT_NE(navtest::InsertActiveElement(*db, images.back()), nullptr);
    navtest::LinkActiveFloors(*db);
    DisplayListManager *own = world.GetDisplayListManager();
    world.SetDisplayListManager(&manager);
    world.SetVisualDebugServer(&server);
    Ptr<Path> raw = navtest::MakePath(db, {At(4, 16), At(16, 20), At(28, 16)}, {M, M});
    auto rawPathLists = [&] {
        u32 n = 0;
        for (const navtest::CommittedList &l : manager.committed)
            n += l.name == "RawPath" && l.group == "ChannelComputer";
        return n;
    };
    std::vector<i32> ids[2];
    for (bool visualDebug : {false, true, true}) {
        computer.Initialize(raw.Get(), 0xFFFFFFFF);
        computer.m_visualDebug = visualDebug;
        const size_t statsBefore = server.stats.size();
        for (u32 i = 0; i < 2000 && !computer.IsFinal(); ++i)
            computer.Advance<DefaultTraverseLogic>(&db->m_workingMemory);
        ASSERT_EQ(computer.m_state, ChannelArrayComputer::State_Done);
        computer.Advance<DefaultTraverseLogic>(&db->m_workingMemory); // a finished one sends nothing more
#ifdef WENDRAL_DEV
        ASSERT_EQ(server.stats.size() - statsBefore, visualDebug ? 9u : 0u);
        if (visualDebug) {
            const navtest::SetStat &first = server.stats[statsBefore], &last = server.stats.back();
            EXPECT_EQ(first.group, "Channel");
            EXPECT_EQ(first.name, "diagonalstripComputer");
            EXPECT_EQ(first.value, computer.m_stats.m_diagonalStripComputer);
            EXPECT_EQ(last.name, "total + visualDebug");
            EXPECT_EQ(last.value, computer.m_stats.m_totalWithVisualDebug);
        }
#endif
        EXPECT_EQ(computer.m_stats.m_visualDebug > 0.0f, visualDebug);
        if (visualDebug)
            ids[ids[0].empty() ? 0 : 1].assign(std::begin(computer.m_stripDisplayListIds.m_ids),
                                               std::end(computer.m_stripDisplayListIds.m_ids));
        computer.Clear();
    }
    EXPECT_EQ(rawPathLists(), 2u);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_NE(ids[0][0], -1);
    // Each computation's end removed the strip's lists it had drawn.
    u32 removed = 0;
    for (const navtest::SentBlob *b : server.OfType(BlobTypeTraits<DisplayListRemovalBlob>::typeId))
        removed += b->As<DisplayListRemovalBlob>().m_listId == ids[0][0];
    EXPECT_EQ(removed, 2u);
    world.SetVisualDebugServer(nullptr);
    world.SetDisplayListManager(own);
}

// The path finder's channel stage in the corridor: a path carrying its channels; with a bad
// configuration nothing runs.
TEST_F(ChannelComputationTest, PathFinderWithChannelsInTheCorridor) {
    Corridor();
    for (float tolerance : {0.5f, 10.0f}) {
        SCOPED_TRACE(tolerance);
        Ptr<AStarQuery<DefaultTraverseLogic>> q;
        q.Adopt(new AStarQuery<DefaultTraverseLogic>());
        q->BindToDatabase(database.get());
        q->Initialize(At(2, 4), At(28, 29));
        q->m_channelComputationMode = 1;
        q->m_channelConfig[ChannelComputerConfig::WideningTolerance] = tolerance;
        q->PerformQueryBlocking(nullptr);
        EXPECT_TRUE(AllBuffersFree(*Memory()));
        if (tolerance == 10.0f) {
            EXPECT_EQ(q->GetResult(), u32(AStarQueryResult_ChannelConfigError));
            EXPECT_EQ(q->GetProcessingCallCount(), 1u);
            continue;
        }
        ASSERT_EQ(q->GetResult(), u32(AStarQueryResult_PathFound));
        const Path &path = *q->GetPath();
        ASSERT_NE(path.m_channelArray.Get(), nullptr);
        const ChannelArray &channels = *path.m_channelArray;
        ASSERT_EQ(channels.m_channels.GetSize(), 1u);
        ExpectWellFormed(channels);
        // Widths were computed: every open gate sees some free space.
        for (const Gate &g : channels.m_channels[0]->m_gates)
            if (!g.IsZeroWidth()) EXPECT_GT(g.m_leftWidth + g.m_rightWidth, 0.0f);
        EXPECT_EQ(path.GetNodeCount(), channels.m_channels[0]->GetGateCount());
        // The working memory's context gave its results up to the query.
        const ChannelArrayComputer *context = Memory()->GetChannelContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->m_state, ChannelArrayComputer::State_Cleared);
        EXPECT_EQ(context->m_aggregatePath.Get(), nullptr);
    }
}

// Squares of four pixels with a fifth of them missing: corners of holes face each other across
// narrow gaps, where the strip once left opposite bubbles overlapping and the string pull failed.
TEST_F(ChannelComputationTest, HoledMeshRawPathsGetTheirChannels) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Vec3f> centres;
    navtest::TestMesh mesh;
    navtest::TestFloor &floor = mesh.AddFloor(0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            if (unit(random) < 0.2f) continue;
            floor.AddSquare(4 * x, 4 * y, 4 * x + 4, 4 * y + 4);
            centres.push_back(At(4.0f * float(x) + 2.0f, 4.0f * float(y) + 2.0f));
        }
    Activate(mesh);
    std::uniform_int_distribution<size_t> pick(0, centres.size() - 1);
    u32 found = 0, pullFailed = 0, done = 0;
    for (int pair = 0; pair < 200; ++pair) {
        const Vec3f &start = centres[pick(random)], &dest = centres[pick(random)];
        Ptr<AStarQuery<DefaultTraverseLogic>> q;
        q.Adopt(new AStarQuery<DefaultTraverseLogic>());
        q->BindToDatabase(database.get());
        q->Initialize(start, dest);
        q->m_propagationBoxExtent = 0.0f;
        q->PerformQueryBlocking(nullptr);
        if (q->GetResult() != AStarQueryResult_PathFound) continue;
        ++found;
        Ptr<Path> raw = q->GetPath();
        Run(raw.Get());
        pullFailed += computer.m_state == ChannelArrayComputer::State_StringPullFailed;
        if (computer.m_state == ChannelArrayComputer::State_Done) {
            ++done;
            ExpectWellFormed(*computer.m_aggregatePath->m_channelArray);
        }
        computer.Clear();
    }
    ASSERT_GT(found, 100u);
    EXPECT_EQ(pullFailed, 0u);
    EXPECT_EQ(done, found);
}

// Small holed meshes, each with a start and a destination whose raw path once ended without a
// channel ('#' a square of 4 pixels, '.' a hole; the top row is the highest y).
struct HoledCase {
    const char *name;
    std::vector<const char *> rows;
    Vec3f start, dest;
};

TEST_F(ChannelComputationTest, HoledMeshCasesGetTheirChannels) {
    // The channel benchmark's 16 x 16 squares.
    const std::vector<const char *> bench16 = {
        "###.#####.######", "################", "##..##..#.#.####", "#.##############",
        "#.######..###.##", "##########.#####", "###.###.##....##", "#.#.###.########",
        ".###############", "#####.##.#####.#", "..#..##...######", "###.############",
        ".#..####.##.####", ".#.###..#####.##", "#.####.#####.###", "...##.###.##.###"};
    const HoledCase cases[] = {
        // Two hole corners lie on one sweep line of the edge: the border jump between them has no
        // length, and nothing slides along it.
        {"corners on a sweep line", {".#..##", "#####.", ".#.###", "####.#"}, At(10, 10), At(18, 6)},
        // The string touches two nearly nested bubbles at a hole's corner; the turn between them
        // is a slight one the wrong way, once taken for a turn nearly all round, through the hole.
        {"nearly nested bubbles",
         {".##.####", ".#..####", "#####.##", ".#.###..", "####.###", "#.####.#", "#.##.###", "...##.##"},
         At(6, 22),
         At(30, 22)},
        // The Start gate's diagonal line runs exactly through a hole corner on each side: the cast
        // stops at the corner, and widening once pushed the ends back out past it, where the ray of
        // the pre-channel polyline could not follow (the benchmark's larger mesh, four cells).
        {"start gate through hole corners", bench16, At(30, 26), At(22, 34)},
        // After a turn's end gate the wall runs on, sloping towards the next corner; it ended within
        // the sweep's tolerance of the start gate line and was made parallel to the edge at the
        // next corner's distance, a border the width rules after a turn's end cannot widen from.
        {"left turn's end before a sloping wall", bench16, At(10, 26), At(54, 42)},
        {"right turn's start after a sloping wall", bench16, At(58, 38), At(14, 58)},
    };
    for (const HoledCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a database of its own: meshes activated together would share their cells.
        database = std::make_unique<Database>();
        database->SetupGenMetrics(navtest::TestMesh().parameters);
        // Squares of 4 pixels, eight to a cell side.
        navtest::TestMesh mesh;
        const int rows = int(c.rows.size()), cells = (rows + 7) / 8;
        for (int cy = 0; cy < cells; ++cy)
            for (int cx = 0; cx < cells; ++cx)
                mesh.AddFloor(cx, cy);
        for (int row = 0; row < rows; ++row)
            for (int x = 0; c.rows[row][x]; ++x) {
                if (c.rows[row][x] != '#') continue;
                const int px = 4 * x, py = 4 * (rows - 1 - row);
                navtest::TestFloor &floor = mesh.cells[size_t((py / 32) * cells + px / 32)].floors[0];
                floor.AddSquare(px % 32, py % 32, px % 32 + 4, py % 32 + 4);
            }
        Activate(mesh);
        Ptr<AStarQuery<DefaultTraverseLogic>> q;
        q.Adopt(new AStarQuery<DefaultTraverseLogic>());
        q->BindToDatabase(database.get());
        q->Initialize(c.start, c.dest);
        q->m_propagationBoxExtent = 0.0f;
        q->PerformQueryBlocking(nullptr);
        ASSERT_EQ(q->GetResult(), AStarQueryResult_PathFound);
        Run(q->GetPath());
        ASSERT_EQ(computer.m_state, ChannelArrayComputer::State_Done);
        ExpectWellFormed(*computer.m_aggregatePath->m_channelArray);
        computer.Clear();
    }
}
