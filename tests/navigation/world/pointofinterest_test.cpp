/*
 * Exercises points of interest and the per-queue debug output of a world against real World
 * objects. Points are built through one fixture helper, then listed, removed and cleared, with the
 * results read from the world's list, from each point's index and from the captured log. The
 * sending tests hand a recording server to DoSendVisualDebug and compare blob types, raw bytes at
 * fixed offsets and statistics. Expected offsets are written out as numbers, so a change of blob
 * layout shows up here.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/blobseeds.h"
#include "navigation/support/testworld.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/querysystem/queryqueueblob.h"
#include "wendralruntime/world/databasebinding.h"
#include "wendralruntime/world/pointofinterest.h"
#include "wendralruntime/world/pointofinterestblob.h"
#include "wendralruntime/world/world.h"

#include <string>
#include <vector>

using namespace Ostra;
using navtest::ArrayAt;
using navtest::FloatAt;
using navtest::TextAt;
using navtest::WordAt;

namespace {

class PointOfInterestTest : public navtest::BaseSystemTest {
protected:
    // Builds an initialised point that is not yet listed in the world; callers do that with
    // AddToWorld. The null default for the binding matters: in a two-database world such a point
    // reports both databases, while an empty DatabaseBinding reports none.
    Ptr<PointOfInterest> NewPoint(World *world, u32 poiType = 0, DatabaseBinding *binding = nullptr) {
        PointOfInterestInitConfig config;
        config.m_world = world;
        config.m_databaseBinding = binding;
        config.m_position = Vec3f{1.0f, 2.0f, 3.0f};
        config.m_height = 1.5f;
        config.m_poiType = poiType;
        Ptr<PointOfInterest> point;
        point.Adopt(new PointOfInterest());
        point->InitFromConfig(config);
        return point;
    }
    // Counts log entries that contain the text, adding one for each entry however often the text
    // occurs in it. An exact count of 1 therefore also catches a warning that is logged twice.
    int Count(const std::string &part) const {
        int n = 0;
        for (const auto &s : log.seen)
            n += s.second.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(PointOfInterestTest, ListingWarnsOnceAndARemovalMovesTheLastIntoTheSlot) {
    World world(1);
    Ptr<PointOfInterest> uninitialised;
    uninitialised.Adopt(new PointOfInterest());
    uninitialised->AddToWorld();
    // The searched text runs on into the bracket after AddToWorld, so it can't match the removal
    // message, which continues with "() or RemoveFromWorld()".
    EXPECT_EQ(Count("You must initialize the PointOfInterest before calling AddToWorld [pointofinterest"), 1);
    uninitialised->RemoveFromWorld();
    EXPECT_EQ(Count("before calling AddToWorld() or RemoveFromWorld() [pointofinterest"), 1);

    Ptr<PointOfInterest> a = NewPoint(&world), b = NewPoint(&world), c = NewPoint(&world);
    EXPECT_EQ(a->GetSpatializedPoint()->GetObjectType(), u32(SpatializedPointObjectType_PointOfInterest));
    EXPECT_EQ(a->GetSpatializedPoint()->GetHeight(), 1.5f);
    a->AddToWorld();
    // The second add must only warn; the list size of 3 below shows that it made no duplicate
    // entry.
    a->AddToWorld();
    EXPECT_EQ(Count("PointOfInterest has already been added to the world ["), 1);
    b->AddToWorld();
    c->AddToWorld();
    ASSERT_EQ(world.m_pointsOfInterest.GetSize(), 3u);
    // The list is a, b, c. Taking out index 0 moves the last entry, c, into the gap and leaves c,
    // b, so c's stored index has to change from 2 to 0.
    a->RemoveFromWorld();
    EXPECT_EQ(a->GetCollectionIndex(), -1);
    EXPECT_EQ(world.m_pointsOfInterest[0].Get(), c.Get());
    EXPECT_EQ(c->GetCollectionIndex(), 0);
    a->RemoveFromWorld(); // not listed: nothing
    world.RemoveAllElements();
    EXPECT_TRUE(world.m_pointsOfInterest.IsEmpty());
    // The test's own handles keep the points alive after the world has dropped them, so b can
    // still be asked for its index.
    EXPECT_EQ(b->GetCollectionIndex(), -1);
    EXPECT_EQ(b->Clear(), 0u);
    EXPECT_EQ(b->GetWorld(), nullptr);
    EXPECT_EQ(b->GetSpatializedPoint(), nullptr);
}

TEST_F(PointOfInterestTest, SendsByModeWithItsBindingIndices) {
    navtest::RecordingVisualDebugServer server;
    World world(2);
    Ptr<PointOfInterest> point = NewPoint(&world, 42);
    point->AddToWorld();
    // Each kind is paired with the exact blob types it sends, in order: none for Changes, 266 for
    // LevelChanged, then 266 and 272 for Everything.
    const struct {
        u32 kind;
        std::vector<BlobTypeId> types;
    } cases[] = {{WorldElement::SendKind_Changes, {}},
                 {WorldElement::SendKind_LevelChanged, {266}},
                 {WorldElement::SendKind_Everything, {266, 272}}};
    for (const auto &c : cases) {
        // Without this reset the blobs of the previous kind would be counted again.
        server.sent.clear();
        point->DoSendVisualDebug(&server, c.kind);
        std::vector<BlobTypeId> types;
        for (const navtest::SentBlob &blob : server.sent)
            types.push_back(blob.typeId);
        EXPECT_EQ(types, c.types) << c.kind;
    }
    const std::vector<u8> b =
        navtest::BuiltBlob<PointOfInterestBlob>(PointOfInterestBlobBuilder(*point), "point_of_interest");
    // A 28-byte head is followed by two 4-byte database indices, because the point has no binding
    // of its own and the world has two databases.
    ASSERT_EQ(b.size(), 28u + 8u);
    // The third float is z, 3.0 from NewPoint.
    EXPECT_EQ(FloatAt(b, 8), 3.0f);
    EXPECT_EQ(WordAt(b, 12), 42u);
    EXPECT_EQ(WordAt(b, 16), point->GetRegistryIndex());
    ASSERT_EQ(WordAt(b, 20), 2u);
    // The second array element, 4 bytes in, holds database index 1.
    EXPECT_EQ(WordAt(b, ArrayAt(b, 20) + 4), 1u);
    point->RemoveFromWorld();

    Ptr<DatabaseBinding> none;
    none.Adopt(new DatabaseBinding());
    Ptr<PointOfInterest> unbound = NewPoint(&world, 0, none.Get());
    const std::vector<u8> u = navtest::BuiltBlob<PointOfInterestBlob>(PointOfInterestBlobBuilder(*unbound));
    // With nothing bound only the 28-byte head remains, and both words of the array field are
    // zero.
    ASSERT_EQ(u.size(), 28u);
    EXPECT_EQ(WordAt(u, 20), 0u);
    EXPECT_EQ(WordAt(u, 24), 0u);
}

TEST_F(PointOfInterestTest, QueueArraySendsOneBlobAndOneStatisticGroupPerQueue) {
    navtest::RecordingVisualDebugServer server;
    World world(1);
    QueryQueueArray &array = *world.GetQueryQueueArrays()[0];
    ASSERT_EQ(array.GetQueueCount(), 4u);
    array.DoSendVisualDebug(&server, WorldElement::SendKind_Changes);
    const std::vector<const navtest::SentBlob *> blobs = server.OfType(277);
    ASSERT_EQ(blobs.size(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        const std::vector<u8> &b = blobs[i]->bytes;
        EXPECT_EQ(WordAt(b, 0), array.GetRegistryIndex());
        EXPECT_EQ(WordAt(b, 4), i);
        EXPECT_EQ(WordAt(b, 8), array.GetWorkerFlag());
        EXPECT_EQ(FloatAt(b, 12), array.GetQueue(i)->GetBudgetMs());
        EXPECT_EQ(WordAt(b, 16), array.GetQueue(i)->GetWorkingMemory().GetMemoryLimit());
        // Rules out the comparison above passing because both sides are zero.
        EXPECT_NE(WordAt(b, 16), 0u);
        EXPECT_EQ(TextAt(b, 20), array.GetQueue(i)->GetName().CStr());
    }
    // Four queues with four statistics each give 16 entries. They arrive queue by queue, so the
    // first four belong to queue 0 and share its group name.
    ASSERT_EQ(server.stats.size(), 16u);
    const std::string group = std::string(" SDK: 6. QueryQueue - ") + array.GetQueue(0)->GetName().CStr();
    const char *const names[] = {"NbQueriesPopped", "NbQueriesInQueue", "Budget (ms)",
                                 "Spent in Process (ms)"};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(server.stats[i].name, names[i]);
        EXPECT_EQ(server.stats[i].group, group);
    }
    EXPECT_EQ(server.stats[3].values.size(), 4u);
    TypedBlobHandler<QueryQueueBlob> handler;
    QueryQueueBlobBuilder builder(*array.GetQueue(1), 1, array.GetRegistryIndex(), array.GetWorkerFlag());
    ASSERT_NE(builder.Build(handler), nullptr);
    navtest::RoundTripped(handler, "query_queue");

    // Nothing is set for a viewer that is not there.
    server.stats.clear();
    server.SetConnected(false);
    array.DoSendVisualDebug(&server, WorldElement::SendKind_Changes);
    EXPECT_TRUE(server.stats.empty());
}

} // namespace
