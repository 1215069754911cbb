/*
 * Writes query blobs byte by byte, runs them through the display list builders and checks the
 * shapes, texts and colours that come out. RawBlob places values at fixed offsets, Draw hands the
 * bytes to the registry's builder for a type id, and a recording manager keeps the committed
 * lists, which come back in a Drawn. Each call of Draw has a server and manager of its own, so no
 * list carries over from one case to the next. The damaged blobs must make the call fail and leave
 * no list behind, not even a partial one. The last test also swaps a blob's byte order and back.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/blob/blobtypedescriptor.h"
#include "wendralruntime/path/livepathblob.h"
#include "wendralruntime/visualdebug/querydisplaylistbuilders.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cfloat>
#include <cstring>

using namespace Ostra;

namespace {

using QueryDisplayTest = navtest::BaseSystemTest;

// A query blob written by offsets, as the display builders read it.
struct RawBlob {
    std::vector<u8> b;
    // The bytes start as zero, so a field that a test does not write reads as 0 and an unwritten
    // array header as an empty array.
    explicit RawBlob(size_t size) : b(size, 0) {}
    // Copied with memcpy because an offset into a byte vector promises no alignment. The caller
    // keeps at + 4 within the blob's size.
    void U(size_t at, u32 v) { std::memcpy(&b[at], &v, 4); }
    void F(size_t at, float v) { std::memcpy(&b[at], &v, 4); }
    void V(size_t at, const Vec3f &v) {
        F(at, v.x);
        F(at + 4, v.y);
        F(at + 8, v.z);
    }
    // The {count, self-relative offset} header at `header` pointing at `target`.
    void Array(size_t header, u32 count, size_t target) {
        // The offset counts from its own field at header + 4, not from the header. For a header at
        // 56 and a target at 64 it is 64 - 60 = 4. The target is not checked against the size,
        // which lets the tests point an array past the end on purpose.
        U(header, count);
        U(header + 4, u32(i32(target) - i32(header + 4)));
    }
};

// What one Draw produced. Shapes looks at the first list only and gives 0 when nothing was
// committed, while Texts gathers from each list.
struct Drawn {
    bool result = false;
    std::vector<navtest::CommittedList> lists;
    size_t Shapes(u32 kind) const { return lists.empty() ? 0 : lists[0].ShapesOfKind(kind).size(); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto &l : lists)
            for (const auto &x : l.texts)
                t.push_back(x.text);
        return t;
    }
};

Drawn Draw(const QueryDisplayListBuilderRegistry &registry, BlobTypeId id, const RawBlob &blob) {
    navtest::RecordingVisualDebugServer server;
    navtest::RecordingDisplayListManager manager(&server);
    Drawn drawn;
    drawn.result = registry.DisplayQueryBlob(&manager, id, blob.b.data(), u32(blob.b.size()));
    // Copied out because the manager ends with this function.
    drawn.lists = manager.committed;
    return drawn;
}

template <typename T> BlobTypeId Id() {
    return BlobTypeTraits<T>::typeId;
}

// Where each query blob keeps its output array.
size_t OutputHeader(BlobTypeId id) {
    // Pairs of type id and header offset. The largest offset is 56, so a header of 8 bytes fits
    // any blob of 64 bytes or more; the ids given here come from the registry, whose fifteen are
    // the ones listed.
    const std::pair<BlobTypeId, size_t> headers[] = {
        {1537, 56}, {1547, 32}, {1538, 56}, {1539, 40}, {1540, 48}, {1541, 52}, {1542, 48}, {1543, 52},
        {1545, 40}, {1544, 36}, {1548, 44}, {1549, 32}, {1546, 52}, {1551, 40}, {1552, 32}};
    for (const auto &h : headers)
        if (h.first == id) return h.second;
    return 0;
}

// The A* blob: its output record right behind it, holding the result code.
RawBlob AStar(u32 result) {
    // 64 bytes of query, then 196 bytes of output. The output array counts bytes here, so its
    // count is the 196 of the record, and the result code is the record's first word at 64. The
    // start lies at 24 and the destination at 36, ten units along x.
    RawBlob q(64 + 196);
    q.F(16, 2.0f);
    q.V(24, {0, 0, 0});
    q.V(36, {10, 0, 0});
    q.Array(56, 196, 64);
    q.U(64, result);
    return q;
}

} // namespace

TEST_F(QueryDisplayTest, RegistryHoldsTheFifteenBuildersInOrder) {
    Ptr<QueryDisplayListBuilderRegistry> registry;
    registry.Adopt(new QueryDisplayListBuilderRegistry());
    // The order is not numeric, 1547 comes second, so the test compares the lookup by index with
    // the lookup by id for each entry.
    const u32 ids[] = {1537, 1547, 1538, 1539, 1540, 1541, 1542, 1543,
                       1545, 1544, 1548, 1549, 1546, 1551, 1552};
    ASSERT_EQ(registry->GetBuilderCount(), 15u);
    for (u32 i = 0; i < 15; ++i) {
        EXPECT_EQ(registry->GetBuilderTypeId(i), ids[i]);
        EXPECT_EQ(registry->Find(ids[i]), registry->GetBuilder(i));
        EXPECT_EQ(registry->GetBuilder(i)->GetParameterCount(), 0u);
    }
    // Ids next to and between the registered ones must find nothing: 1550 lies in the gap between
    // 1549 and 1551.
    EXPECT_EQ(registry->Find(1536), nullptr);
    EXPECT_EQ(registry->Find(1550), nullptr);
}

TEST_F(QueryDisplayTest, EmptyOutputDrawsNothingAndDamagedBlobsDrawNothingAndFail) {
    Ptr<QueryDisplayListBuilderRegistry> registry;
    registry.Adopt(new QueryDisplayListBuilderRegistry());
    for (u32 i = 0; i < registry->GetBuilderCount(); ++i) {
        const BlobTypeId id = registry->GetBuilderTypeId(i);
        SCOPED_TRACE(id);
        // With zero bytes throughout, the output count is 0. That is a valid query without a
        // result, so the call succeeds without committing a list.
        RawBlob empty(256);
        Drawn drawn = Draw(*registry, id, empty);
        EXPECT_TRUE(drawn.result);
        EXPECT_TRUE(drawn.lists.empty());

        // 8 bytes end before the smallest header offset, 32, so the output header itself cannot be
        // read.
        RawBlob tooShort(8);
        EXPECT_FALSE(Draw(*registry, id, tooShort).result);

        // The output array header pointed past the blob's end.
        RawBlob outside(256);
        // For id 1537 this writes 4096 - 60 = 4036 as the offset, far beyond the 256 bytes.
        outside.Array(OutputHeader(id), 1, 4096);
        drawn = Draw(*registry, id, outside);
        EXPECT_FALSE(drawn.result);
        EXPECT_TRUE(drawn.lists.empty());
    }
}

TEST_F(QueryDisplayTest, AStarCodes) {
    Ptr<QueryDisplayListBuilderRegistry> registry;
    registry.Adopt(new QueryDisplayListBuilderRegistry());
    struct Case {
        u32 result;
        size_t lines;
        const char *text;
    };
    // The cases cover a line alone, a line with a text, a text alone and neither. A null text
    // stands for no text at all.
    const Case cases[] = {
        {3, 1, nullptr},           {13, 1, "Start outside!"},
        {23, 1, "Query Canceled"}, {24, 0, "startPos=destPos, no Path computed"},
        {30, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        const Drawn drawn = Draw(*registry, 1537, AStar(c.result));
        EXPECT_TRUE(drawn.result);
        EXPECT_EQ(drawn.Shapes(DisplayShape_Line), c.lines);
        EXPECT_EQ(drawn.Texts(), c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{});
        // A code that draws nothing, such as 30, may leave no list, so the name and group are
        // checked only where there is one.
        if (!drawn.lists.empty()) {
            EXPECT_EQ(drawn.lists[0].name, "AStarQueryBlob");
            EXPECT_EQ(drawn.lists[0].group, "Queries");
        }
    }
    // A text at the destination stands one above it.
    const Drawn destination = Draw(*registry, 1537, AStar(15));
    ASSERT_EQ(destination.lists.size(), 1u);
    // The destination written by AStar is (10, 0, 0), so the text's x is 10 and its z is 0 + 1.
    EXPECT_EQ(destination.lists[0].texts[0].position.x, 10.0f);
    EXPECT_EQ(destination.lists[0].texts[0].position.z, 1.0f);
    EXPECT_EQ(destination.lists[0].texts[0].color, VisualColor(255, 0, 0));
}

TEST_F(QueryDisplayTest, AStarFoundPathDrawsNodesAndEdgesThenTheSecondPathInLime) {
    Ptr<QueryDisplayListBuilderRegistry> registry;
    registry.Adopt(new QueryDisplayListBuilderRegistry());
    // The query, the output record, three nodes of 12 bytes and then two more, 320 bytes in all.
    // The output count below takes in the 60 bytes of nodes as well, since they lie behind the
    // record as part of the output.
    RawBlob q(64 + 196 + 3 * 12 + 2 * 12);
    q.Array(56, 196 + 60, 64);
    q.U(64, 25);
    const size_t nodes = 64 + 196, second = nodes + 36;
    for (u32 k = 0; k < 3; ++k)
        q.V(nodes + 12 * k, {float(k), 0, 0});
    q.Array(64 + 140 + 12, 3, nodes);
    q.V(second, {0, 5, 0});
    q.V(second + 12, {1, 5, 0});
    q.Array(64 + 168 + 12, 2, second);
    const Drawn drawn = Draw(*registry, 1537, q);
    ASSERT_TRUE(drawn.result);
    ASSERT_EQ(drawn.lists.size(), 1u);
    // Three nodes and two nodes make 5 points. A path has one edge fewer than nodes, so there are
    // 2 + 1 = 3 lines, and index 2 is the second path's edge.
    EXPECT_EQ(drawn.Shapes(DisplayShape_Point), 5u);
    const auto lines = drawn.lists[0].ShapesOfKind(DisplayShape_Line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->color.m_lineColor, VisualColor(124, 252, 0));
    EXPECT_EQ(lines[2]->color.m_lineColor, VisualColor(0, 255, 0));

    // The second path's nodes past the end: nothing at all is drawn.
    q.Array(64 + 168 + 12, 200, second);
    // 200 nodes would need 2400 bytes from offset 296 of a 320 byte blob. The first path is still
    // intact, so a builder that drew it before checking the second would leave a list behind.
    const Drawn damaged = Draw(*registry, 1537, q);
    EXPECT_FALSE(damaged.result);
    EXPECT_TRUE(damaged.lists.empty());
}

TEST_F(QueryDisplayTest, InsidePosDrawsItsDirectionOnlyWhenGiven) {
    Ptr<QueryDisplayListBuilderRegistry> registry;
    registry.Adopt(new QueryDisplayListBuilderRegistry());
    for (bool direction : {false, true}) {
        RawBlob q(52 + 80);
        q.V(8, {1, 1, 0});
        // FLT_MAX in the direction marks it as not given; the box is drawn either way and only the
        // line goes away.
        q.F(20, direction ? 1.0f : FLT_MAX);
        q.F(24, direction ? 0.0f : FLT_MAX);
        q.F(32, 2.0f);
        q.Array(44, 1, 52);
        q.U(52, 2);
        const Drawn drawn = Draw(*registry, Id<InsidePosFromOutsidePosQueryBlob>(), q);
        ASSERT_TRUE(drawn.result);
        EXPECT_EQ(drawn.Shapes(DisplayShape_Box), 1u);
        const auto lines = drawn.lists[0].ShapesOfKind(DisplayShape_Line);
        ASSERT_EQ(lines.size(), direction ? 1u : 0u);
        // The line starts at x = 1 and its half size is 2, so it ends at 1 + 1 x 2 x 2 = 5.
        if (direction) EXPECT_EQ(lines[0]->params[3], 5.0f); // position + direction x 2 x half size
    }
}

TEST_F(QueryDisplayTest, RayCastAndDynamicOutput) {
    Ptr<QueryDisplayListBuilderRegistry> registry;
    registry.Adopt(new QueryDisplayListBuilderRegistry());
    // Three levels lie behind one another: the output record at 48, the dynamic output at 248 and
    // two sub-segments of 36 bytes at 288, which ends the blob at 360. Each is reached through an
    // array header in the one before, so the builder has to check the bounds at each step.
    RawBlob q(48 + 200 + 40 + 2 * 36);
    q.V(8, {0, 0, 0});
    q.F(20, 4.0f);
    q.Array(40, 1, 48);
    q.U(48, 10);
    q.V(48 + 144, {2, 0, 0});
    const size_t dynamic = 48 + 200, subsegments = dynamic + 40;
    q.Array(48 + 192, 1, dynamic);
    q.Array(dynamic + 16, 2, subsegments);
    const Drawn drawn = Draw(*registry, Id<RayCastQueryBlob>(), q);
    ASSERT_TRUE(drawn.result);
    EXPECT_EQ(drawn.Texts(), std::vector<std::string>{"Collision point"});
    EXPECT_EQ(drawn.Shapes(DisplayShape_Arrow), 1u);
    EXPECT_EQ(drawn.Shapes(DisplayShape_Triangle), 2u);
    const auto lines = drawn.lists[0].ShapesOfKind(DisplayShape_Line);
    ASSERT_EQ(lines.size(), 4u); // the ray, the marker, two sub-segments
    EXPECT_EQ(lines[2]->color.m_lineColor, VisualColor(255, 165, 0));
    EXPECT_EQ(lines[3]->color.m_lineColor, VisualColor(255, 255, 0));

    // Three sub-segments take 108 bytes and would end at 396, past the 360. The ray itself is
    // still readable but must not be drawn either.
    q.Array(dynamic + 16, 3, subsegments); // one sub-segment past the end
    const Drawn damaged = Draw(*registry, Id<RayCastQueryBlob>(), q);
    EXPECT_FALSE(damaged.result);
    EXPECT_TRUE(damaged.lists.empty());
}

TEST_F(QueryDisplayTest, DisabledBuilderLeavesItsListEmpty) {
    Ptr<QueryDisplayListBuilderRegistry> registry;
    registry.Adopt(new QueryDisplayListBuilderRegistry());
    registry->Find(1537)->SetEnabled(false);
    const Drawn drawn = Draw(*registry, 1537, AStar(3));
    EXPECT_TRUE(drawn.result);
    EXPECT_TRUE(drawn.lists.empty());
    // The same 8 bytes fail with an enabled builder; here the call succeeds because a disabled one
    // returns before it looks at them.
    RawBlob damaged(8);
    EXPECT_TRUE(Draw(*registry, 1537, damaged).result); // not read at all
}

TEST_F(QueryDisplayTest, PathBlobNodesAndSplitColours) {
    auto path = [](std::initializer_list<Vec3f> nodes) {
        // A node takes 16 bytes: the position in the first 12, the last 4 left at zero. The nodes
        // follow the PathBlob directly, and their array header sits at offset 12.
        RawBlob b(sizeof(PathBlob) + 16 * nodes.size());
        size_t at = sizeof(PathBlob);
        for (const Vec3f &n : nodes) {
            b.V(at, n);
            at += 16;
        }
        b.Array(12, u32(nodes.size()), sizeof(PathBlob));
        return b;
    };
    const VisualColor first(1, 2, 3), second(4, 5, 6), third(7, 8, 9);
    struct Case {
        const char *name;
        RawBlob blob;
        u32 mode;
        std::vector<VisualColor> lineColors;
        size_t points;
    };
    // Both splits lie on the edge from x = 1 to x = 2, at 1.5 and 1.75. They stay set in each
    // case; the mode alone decides how many are used: 0 none, 1 the first, 2 both.
    QueryPathDisplayConfig config;
    config.edgeColor = first;
    config.secondEdgeColor = second;
    config.thirdEdgeColor = third;
    config.hasFirstSplit = true;
    config.firstSplit = {1.5f, 0, 0};
    config.hasSecondSplit = true;
    config.secondSplit = {1.75f, 0, 0};
    // A split cuts its edge into two lines but adds no point. With four nodes and mode 1 the lines
    // are 0 to 1 and 1 to 1.5 in the first colour, then 1.5 to 2 and 2 to 3 in the second. Mode 2
    // cuts once more at 1.75, which gives five lines and still four points. One node has no edge,
    // so there is nothing to split.
    const Case cases[] = {
        {"one node", path({{0, 0, 0}}), 1, {}, 1},
        {"one colour", path({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), 0, {first, first}, 3},
        {"split on the second edge",
         path({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}),
         1,
         {first, first, second, second},
         4},
        {"two splits on one edge",
         path({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}),
         2,
         {first, first, second, third, third},
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        navtest::RecordingVisualDebugServer server;
        navtest::RecordingDisplayListManager manager(&server);
        config.mode = c.mode;
        {
            // The inner block ends the scope, and with it the list, before the test reads what the
            // manager committed.
            DisplayListScope scope(&manager, true);
            scope.SetNameAndGroup("Path", "Queries");
            EXPECT_TRUE(DisplayQueryPath(scope, *reinterpret_cast<const PathBlob *>(c.blob.b.data()),
                                         u32(c.blob.b.size()), config, true));
        }
        ASSERT_EQ(manager.committed.size(), 1u);
        EXPECT_EQ(manager.committed[0].ShapesOfKind(DisplayShape_Point).size(), c.points);
        std::vector<VisualColor> colors;
        for (const auto *line : manager.committed[0].ShapesOfKind(DisplayShape_Line))
            colors.push_back(line->color.m_lineColor);
        EXPECT_EQ(colors, c.lineColors);
    }
}

TEST_F(QueryDisplayTest, BestGraphVertexFoundPathIsItsPathBlobAndTravels) {
    Ptr<QueryDisplayListBuilderRegistry> registry;
    registry.Adopt(new QueryDisplayListBuilderRegistry());
    // 48 bytes of query, a record of 104 and two path nodes of 16. The output count is in bytes
    // and includes the nodes, 104 + 32 = 136.
    RawBlob q(48 + 104 + 2 * 16);
    q.Array(40, 104 + 32, 48);
    q.U(48, 20);
    const size_t nodes = 48 + 104;
    q.V(nodes, {0, 0, 0});
    q.U(nodes + 12, 0xFFFFFFFFu);
    q.V(nodes + 16, {4, 0, 0});
    // The path blob starts at 76 within the record, and the 12 is the place of the node header
    // inside a path blob, as in the test above. Its offset is relative to itself, so it stays
    // right inside the larger blob.
    q.Array(48 + 76 + 12, 2, nodes);
    const Drawn drawn = Draw(*registry, Id<BestGraphVertexPathFinderQueryBlob>(), q);
    ASSERT_TRUE(drawn.result);
    EXPECT_EQ(drawn.Shapes(DisplayShape_Point), 2u);
    ASSERT_EQ(drawn.Shapes(DisplayShape_Line), 1u);
    EXPECT_EQ(drawn.lists[0].ShapesOfKind(DisplayShape_Line)[0]->params[3], 4.0f);

    RawBlob swapped = q;
    const u32 size = u32(q.b.size());
    ASSERT_TRUE(SwapBlobOfType<BestGraphVertexPathFinderQueryBlob>(Endianness_NativeToForeign,
                                                                   swapped.b.data(), size));
    // Checked between the two swaps because the round trip alone would also pass if neither
    // direction touched the word. The 20 sits in byte 0 of a little-endian word and moves to byte
    // 3.
    EXPECT_EQ(swapped.b[48 + 3], 20); // the result word, swapped
    // The way back has to turn each count and offset to native order before following it, or it
    // would miss the nodes; comparing the whole vector shows that each byte returned to its place.
    ASSERT_TRUE(SwapBlobOfType<BestGraphVertexPathFinderQueryBlob>(Endianness_ForeignToNative,
                                                                   swapped.b.data(), size));
    EXPECT_EQ(swapped.b, q.b);
}
