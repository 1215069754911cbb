/*
 * Follows a query's variable-size output from its memory block to its recorded blob. A block is
 * sized from a set of counts and laid out in one piece; a collector gathers lists in working
 * memory buffers and copies them into the block held by a slot; a builder then writes the block
 * into a blob that can be byte-swapped and back. The floor's reference count is checked along the
 * way, because triangle handles in a block or a collector keep their floor alive. The tests build
 * on a floor whose count is 2 before they add any handle.
 */
#include "navigation/support/activemesh.h"
#include "navigation/support/databasetest.h"

#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/blobs/queryblobbuilder.h"
#include "wendralruntime/queries/blobs/queryblobswaps.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"

#include <cstring>
#include <vector>

namespace Ostra {
// A blob holding one output array, standing for the query blobs that carry outputs.
struct OutputHolderBlob {
    BlobArray<QueryDynamicOutputBlob> m_output;
};
template <> struct BlobTypeTraits<OutputHolderBlob> {
    static constexpr const char *name = "OutputHolderBlob";
    static constexpr BlobTypeId typeId = 0x00FE0000;
    static constexpr u32 version = 0;
    static constexpr bool swappable = true;
};
inline void SwapEndianness(BlobSwapper &swapper, OutputHolderBlob &blob) {
    // The cast works because the array is the first member, so the blob and the array share an
    // address. A field placed before it would break this.
    SwapQueryDynamicOutputBlobArray(swapper, reinterpret_cast<u8 *>(&blob));
}
} // namespace Ostra

using namespace Ostra;

namespace {

class OutputHolderBuilder final : public QueryBlobBuilder<OutputHolderBlob> {
public:
    explicit OutputHolderBuilder(QueryDynamicOutput *output) : m_output(output) {}
    void DoBuild() override {
        // The output goes into the root's array as an element, the same way a query blob would
        // carry it.
        WriteDynamicOutput(BlobField(GetRoot(), &OutputHolderBlob::m_output), m_output);
    }

private:
    QueryDynamicOutput *m_output;
};

class QueryDynamicOutputTest : public navtest::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        navtest::TestMesh mesh;
        navtest::TestFloor &f = mesh.AddFloor(1, 0);
        f.navTags = {{}, {3, 4, 5}};
        f.AddSquare(2, 4, 6, 8);
        // Triangle 0 uses tag 1, with the words 3, 4, 5, and triangle 1 uses the empty tag 0. The
        // blob test relies on triangle 0 having three words.
        f.triangleNavTags = {1, 0};
        image = mesh.Build();
        ASSERT_NE(navtest::InsertActiveElement(*database, image), nullptr);
        floor = navtest::ActiveFloor(*database, {1, 0});
    }
    navtest::BlobImage image;
    NavFloor *floor = nullptr;
};

TEST_F(QueryDynamicOutputTest, ABlockIsLaidOutInOnePieceWithUnfilledRecords) {
    QueryDynamicOutputCounts counts;
    counts.floors = 1;
    counts.triangles = 2;
    counts.navTagSubsegments = 3;
    counts.halfEdges = 4;
    counts.costMultiplierSubsegments = 6;
    counts.spatializedPoints = 5;
    counts.tagVolumes = 7;
    // The 120 bytes are the block's own header; each list then adds its count times its record
    // size. Six cost records take 168 bytes and end at 448, a multiple of 8, so no padding is
    // needed.
    EXPECT_EQ(QueryDynamicOutput::ComputeByteSize(counts),
              120u + 8 + 2 * 16 + 3 * 40 + 6 * 28 + 4 * 32 + 5 * 8 + 7 * 8);
    // Five records take 140 bytes from offset 280 and end at 420, so 4 bytes of padding bring the
    // half-edges to 424.
    counts.costMultiplierSubsegments = 5; // the half-edges after them start 8-aligned
    EXPECT_EQ(QueryDynamicOutput::ComputeByteSize(counts),
              120u + 8 + 2 * 16 + 3 * 40 + 5 * 28 + 4 + 4 * 32 + 5 * 8 + 7 * 8);

    QueryDynamicOutput *output = QueryDynamicOutput::Create(counts);
    ASSERT_NE(output, nullptr);
    const u8 *base = reinterpret_cast<const u8 *>(output);
    EXPECT_EQ(reinterpret_cast<const u8 *>(output->m_floors.m_first), base + 120);
    EXPECT_EQ(reinterpret_cast<const u8 *>(output->m_triangles.m_first), base + 128);
    EXPECT_EQ(reinterpret_cast<const u8 *>(output->m_costMultiplierSubsegments.m_first),
              base + 128 + 32 + 120);
    EXPECT_EQ(reinterpret_cast<const u8 *>(output->m_halfEdges.m_first), base + 280 + 140 + 4);
    // These checks read the last record of each list, which shows that the unfilled values reach
    // the end of the arrays.
    EXPECT_EQ(output->m_triangles[1].GetTriangleIndex(), 0xFFFFu);
    EXPECT_EQ(output->m_navTagSubsegments[2].m_end.z, FLT_MAX);
    EXPECT_EQ(output->m_halfEdges[3].m_halfEdge.GetHalfEdgeIndex(), 0x3FFFu);
    EXPECT_EQ(output->m_costMultiplierSubsegments[4].m_costMultiplier, -1.0f);
    EXPECT_FALSE(output->m_tagVolumes[6]);
    EXPECT_EQ(output->GetByteCapacity(), QueryDynamicOutput::ComputeByteSize(counts));

    output->m_triangles[0] = NavTrianglePtr(floor, 1);
    EXPECT_EQ(floor->m_refCount.load(), 3); // its record and this handle
    // Clear drops the references held by the records but keeps the block, which still needs its
    // own Release.
    output->Clear();
    EXPECT_TRUE(output->IsEmpty());
    EXPECT_EQ(floor->m_refCount.load(), 2);
    output->Release();
}

TEST_F(QueryDynamicOutputTest, CollectedListsAreCopiedIntoTheSlotsBlockReusingItWhenItIsBigEnough) {
    Ptr<QueryDynamicOutput> slot;
    WorkingMemory &memory = database->m_workingMemory;
    {
        // The collector gets the slot's address, not its block, so that a new block can be put
        // there when one is needed.
        QueryDynamicOutputCollector none(&slot);
        ASSERT_TRUE(none.Init(&memory, QueryDynamicOutputMode_None));
        QueryDynamicOutput::SetFromWorkingMemory(none);
        EXPECT_FALSE(slot); // nothing asked, nothing made
    }
    auto collect = [&](u32 triangles) {
        // The collector is local to the lambda, so its own triangle handles are gone when the
        // lambda returns. Otherwise the floor counts checked after each call would be too high.
        QueryDynamicOutputCollector collector(&slot);
        EXPECT_TRUE(collector.Init(&memory, QueryDynamicOutputMode_Triangles |
                                                QueryDynamicOutputMode_CostMultiplierSubsegments));
        for (u32 i = 0; i < triangles; ++i)
            collector.m_triangles.PushBack(NavTrianglePtr(floor, u16(i % 2)));
        CostMultiplierSubsegment cost;
        cost.m_costMultiplier = 2.5f;
        collector.m_costMultiplierSubsegments.PushBack(cost);
        QueryDynamicOutput::SetFromWorkingMemory(collector);
    };
    collect(3);
    ASSERT_TRUE(slot);
    QueryDynamicOutput *first = slot.Get();
    EXPECT_EQ(first->m_triangles.GetCount(), 3u);
    EXPECT_EQ(first->m_triangles[2].GetTriangleIndex(), 0u);
    EXPECT_EQ(first->m_costMultiplierSubsegments[0].m_costMultiplier, 2.5f);
    EXPECT_EQ(floor->m_refCount.load(), 2 + 3); // the collector's references went with its buffers

    collect(2); // fits: the same block
    EXPECT_EQ(slot.Get(), first);
    EXPECT_EQ(first->m_triangles.GetCount(), 2u);
    // The three handles of the previous fill were released when the block was refilled; had they
    // stayed, the count would exceed 4.
    EXPECT_EQ(floor->m_refCount.load(), 2 + 2);

    Ptr<QueryDynamicOutput> kept = slot; // a caller keeps the block
    // 40 triangles do not fit in a block made for 3, so the slot moves to a new block and gives up
    // its count on the old one.
    collect(40);
    EXPECT_NE(slot.Get(), first);
    EXPECT_EQ(slot->m_triangles.GetCount(), 40u);
    EXPECT_EQ(kept->m_triangles.GetCount(), 2u); // untouched
    EXPECT_EQ(kept->GetRefCount(), 1u);
    // The two blocks hold 2 and 40 handles on the floor, and dropping both brings it back to its
    // starting 2.
    kept.Reset();
    slot.Reset();
    EXPECT_EQ(floor->m_refCount.load(), 2);
}

TEST_F(QueryDynamicOutputTest, WithEveryBufferTakenAnySelectedListFailsTheCollector) {
    WorkingMemory &memory = database->m_workingMemory;
    // Once this loop has run, no buffer is left for a collector to take.
    for (u32 i = 0; i < WorkingMemory::BufferCount; ++i)
        memory.TakeFreeBuffer();
    Ptr<QueryDynamicOutput> slot;
    // The mode bits are tried one at a time, so no list's failure can hide behind another's.
    for (u32 bit : {0x04u, 0x08u, 0x10u, 0x20u, 0x40u, 0x80u}) {
        QueryDynamicOutputCollector collector(&slot);
        EXPECT_FALSE(collector.Init(&memory, bit)) << bit;
    }
    QueryDynamicOutputCollector collector(&slot);
    // With no list selected no buffer is needed, so Init succeeds even now.
    EXPECT_TRUE(collector.Init(&memory, QueryDynamicOutputMode_None));
}

// The built holder blob's bytes.
std::vector<u8> BuildHolder(QueryDynamicOutput *output, Ptr<BlobHandler> &handler) {
    // This replaces the blob the handler held before, so references into an earlier result must
    // not be used after a second call.
    handler.Adopt(new TypedBlobHandler<OutputHolderBlob>());
    OutputHolderBuilder builder(output);
    EXPECT_NE(builder.Build(*handler), nullptr);
    const u8 *bytes = static_cast<const u8 *>(handler->GetBlob());
    // The deep size covers the nested arrays as well as the root, so the copy can be compared with
    // the whole blob later.
    return std::vector<u8>(bytes, bytes + handler->GetDeepSize());
}

TEST_F(QueryDynamicOutputTest, TheBlobWritesFloorsTrianglesAndSubsegmentsAndSwapsBack) {
    Ptr<BlobHandler> handler;
    {
        QueryDynamicOutput *empty = QueryDynamicOutput::Create({});
        BuildHolder(empty, handler);
        empty->Release();
        const auto &holder = *static_cast<const OutputHolderBlob *>(handler->GetBlob());
        // An output without records still yields one array element, whose lists are all empty.
        ASSERT_EQ(holder.m_output.GetCount(), 1u);
        const QueryDynamicOutputBlob &blob = holder.m_output.GetValues()[0];
        EXPECT_EQ(blob.m_floors.GetCount() + blob.m_triangles.GetCount() +
                      blob.m_navTagSubsegments.GetCount() + blob.m_costMultiplierSubsegments.GetCount() +
                      blob.m_spatializedPoints.GetCount(),
                  0u);
    }

    navtest::TestFloor loose;
    loose.AddTriangleAt(4, 4, 12, 4, 8, 10);
    navtest::BlobImage looseBlob = navtest::TestMesh::BuildFloor(loose, 32);
    NavFloor *removed = navtest::CreateRuntimeFloor(looseBlob, *database); // in no cell

    QueryDynamicOutputCounts counts;
    counts.floors = 2;
    counts.triangles = 1;
    counts.navTagSubsegments = 1;
    counts.costMultiplierSubsegments = 1;
    counts.halfEdges = 1; // not recorded
    QueryDynamicOutput *output = QueryDynamicOutput::Create(counts);
    output->m_floors[0].Set(floor);
    output->m_floors[1].Set(removed);
    // This comes after Set, when the output's record holds a count of its own. The floor therefore
    // lives until the output is released, after the blob is built.
    removed->Release();
    output->m_triangles[0] = NavTrianglePtr(floor, 0);
    output->m_navTagSubsegments[0].m_triangle = NavTrianglePtr(floor, 0);
    output->m_navTagSubsegments[0].m_start = Vec3f{1, 2, 3};
    output->m_costMultiplierSubsegments[0].m_costMultiplier = 4.0f;
    const std::vector<u8> original = BuildHolder(output, handler);
    output->Release();

    const auto &holder = *static_cast<const OutputHolderBlob *>(handler->GetBlob());
    const QueryDynamicOutputBlob &blob = holder.m_output.GetValues()[0];
    ASSERT_EQ(blob.m_floors.GetCount(), 2u);
    const QueryFloorBlob &available = blob.m_floors.GetValues()[0];
    EXPECT_EQ(available.m_unavailable, 0u);
    EXPECT_EQ(available.m_cellX, 1);
    // Pixel 2 of cell 1: (2 * 128) * 0.01 + 4096 * 0.01.
    EXPECT_EQ(available.m_min.x, float(256) * 0.01f + float(4096) * 0.01f);
    // The square's top is at pixel 8, and 8 * 128 = 1024. The cell's y is 0, so no cell offset is
    // added.
    EXPECT_EQ(available.m_max.y, float(1024) * 0.01f);
    const QueryFloorBlob &gone = blob.m_floors.GetValues()[1];
    const QueryFloorBlob fresh;
    EXPECT_EQ(gone.m_unavailable, 1u);
    // A floor in no cell is written exactly like a default record, which is already marked
    // unavailable; none of its own data gets in.
    EXPECT_EQ(std::memcmp(&gone, &fresh, sizeof(fresh)), 0);
    ASSERT_EQ(blob.m_triangles.GetCount(), 1u);
    // Triangle 0 carries tag 1, so its three words are copied into the blob with it.
    EXPECT_EQ(blob.m_triangles.GetValues()[0].m_navTag.m_words.GetCount(), 3u);
    ASSERT_EQ(blob.m_navTagSubsegments.GetCount(), 1u);
    const QueryNavTagSubsegmentBlob &sub = blob.m_navTagSubsegments.GetValues()[0];
    EXPECT_EQ(sub.m_start.y, 2.0f);
    ASSERT_EQ(sub.m_navTag.m_words.GetCount(), 3u);
    EXPECT_EQ(sub.m_navTag.m_words.GetValues()[2], 5u);
    EXPECT_EQ(blob.m_costMultiplierSubsegments.GetValues()[0].m_costMultiplier, 4.0f);

    // Both swaps work on the handler's blob in place, so the comparison needs the copy taken
    // before them. The way back has to find the nested arrays from foreign-order data, and an
    // array missed in one direction alone would show up as different bytes.
    ASSERT_TRUE(handler->SwapBlob(Endianness_NativeToForeign));
    ASSERT_TRUE(handler->SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(handler->GetBlob(), original.data(), original.size()), 0);
}

} // namespace
