/*
 * Tests the blob that lists a database's nav data for visual debugging, and the run that builds
 * its visual geometry. Add puts nav data straight into m_inDatabase, with content from a loaded
 * mesh image or from placeholder blobs; ActiveDataBlobBuilder then writes one entry per named nav
 * data, with its strings, guid and content kind. The tests also check the blob's exact size and a
 * round trip through the other byte order.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordinggeometry.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/database/activedatablob.h"
#include "wendralruntime/database/database.h"

#include <cstring>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

class DatabaseVisualDebugTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        database = std::make_unique<Database>(nullptr, 3);
    }
    void TearDown() override {
        database.reset();
        navData.clear();
        BaseSystemTest::TearDown();
    }
    NavData *Add(const char *name, std::vector<BlobTypeId> kinds, std::vector<u8> *image = nullptr) {
        Ptr<NavData> data;
        data.Adopt(new NavData());
        if (image) {
            EXPECT_TRUE(data->LoadFromMemory(image->data(), image->size()));
        } else {
            Ptr<BlobAggregate> aggregate;
            aggregate.Adopt(new BlobAggregate());
            for (BlobTypeId kind : kinds) {
                Ptr<BlobHandler> handler;
                // Any kind other than a nav graph becomes an abstract graph. The cast to the base
                // gives both branches of the conditional a common type.
                handler.Adopt(kind == BlobTypeTraits<NavGraphBlob>::typeId
                                  ? static_cast<BlobHandler *>(new TypedBlobHandler<NavGraphBlob>())
                                  : new TypedBlobHandler<AbstractGraphBlob>());
                handler->SetExternalBlob(zeros, sizeof(zeros), sizeof(zeros)); // only counted here
                aggregate->AddBlobHandler(handler.Get());
            }
            data->SetBlobAggregate(aggregate.Get());
        }
        data->m_sectorDescriptor.m_sectorName = name;
        data->m_sectorDescriptor.m_generatorRelativeOutputDirectory = "out";
        // The status is not set here, so the tests that use Add empty m_inDatabase themselves at
        // their end.
        Database::PushNavData(database->m_inDatabase, data.Get());
        navData.push_back(data);
        return data.Get();
    }

    // Shared by the placeholder handlers; as a fixture member it outlives the nav data, which
    // TearDown clears.
    alignas(8) u8 zeros[256] = {};
    std::unique_ptr<Database> database;
    std::vector<Ptr<NavData>> navData;
};

std::string Text(const BlobArray<char> &a) {
    // An empty array has no terminator to stop at, so it gets its own marker, distinct from an
    // empty string.
    return a.GetCount() ? std::string(a.GetValues()) : std::string("<none>");
}

TEST_F(DatabaseVisualDebugTest, ListsNamedNavDataWithTheirContentKind) {
    navtest::TestMesh mesh;
    mesh.guids = {OvGuid(9, 8, 7, 6)};
    mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
    std::vector<u8> image = mesh.BuildAggregateImage();
    Add("Mesh", {}, &image);
    Add("", {BlobTypeTraits<NavGraphBlob>::typeId});
    Add("Abstract", {BlobTypeTraits<AbstractGraphBlob>::typeId});
    // The abstract graph comes first here, yet the expected kind is 1: a nav graph takes
    // precedence over it.
    Add("Graphs", {BlobTypeTraits<AbstractGraphBlob>::typeId, BlobTypeTraits<NavGraphBlob>::typeId});
    Add("Nothing", {});

    TypedBlobHandler<ActiveDataBlob> handler;
    ActiveDataBlobBuilder builder(*database);
    const ActiveDataBlob *blob = builder.Build(handler);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(handler.GetBlobTypeId(), 7u);
    EXPECT_EQ(blob->m_databaseIndex, 3u);
    // Five were added; the one without a name is left out, and the others keep their order.
    ASSERT_EQ(blob->m_entries.GetCount(), 4u);
    const ActiveDataEntryBlob *e = blob->m_entries.GetValues();
    const struct {
        const char *name;
        u8 kind;
    } expected[] = {{"Mesh", 0}, {"Abstract", 2}, {"Graphs", 1}, {"Nothing", 255}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(Text(e[i].m_sectorName), expected[i].name);
        EXPECT_EQ(e[i].m_sectorName.GetCount(), std::strlen(expected[i].name) + 1);
        EXPECT_EQ(Text(e[i].m_generatorRelativeOutputDirectory), "out");
        EXPECT_EQ(e[i].m_contentKind, expected[i].kind);
    }
    EXPECT_TRUE(e[0].m_guid == OvGuid(9, 8, 7, 6));
    // This one has no nav mesh, and its entry carries the invalid guid.
    EXPECT_TRUE(e[1].m_guid == OvGuid::GetInvalidGuid());
    // "Mesh" and its terminator take 8 bytes, "out" 4: each string is padded to whole words.
    EXPECT_EQ(handler.GetDeepSize(), 12u + 4 * 36 + (8 + 4) + (12 + 4) + (8 + 4) + (8 + 4));

    // SwapBlob changes what the handler holds, so the native bytes are copied first.
    const std::vector<u8> native(static_cast<const u8 *>(handler.GetBlob()),
                                 static_cast<const u8 *>(handler.GetBlob()) + handler.GetDeepSize());
    ASSERT_TRUE(handler.SwapBlob(Endianness_NativeToForeign));
    // The first word is the database index 3, seen here with its bytes reversed.
    EXPECT_EQ(LoadU32(handler.GetBlob()), 0x03000000u);
    ASSERT_TRUE(handler.SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(handler.GetBlob(), native.data(), native.size()), 0);
    database->m_inDatabase.Clear();
}

TEST_F(DatabaseVisualDebugTest, UnnamedNavDataLeaveAnEmptyList) {
    Add("", {});
    TypedBlobHandler<ActiveDataBlob> handler;
    ActiveDataBlobBuilder builder(*database);
    const ActiveDataBlob *blob = builder.Build(handler);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->m_entries.GetCount(), 0u);
    // An empty array has offset 0 and takes no room, so the blob is the 12-byte header alone.
    EXPECT_EQ(blob->m_entries.m_offset, 0);
    EXPECT_EQ(handler.GetDeepSize(), 12u);
    database->m_inDatabase.Clear();
}

TEST_F(DatabaseVisualDebugTest, VisualGeometryIsBuiltInOneCountedRunWhileHeld) {
    Ptr<navtest::RecordingVisualGeometry> geometry;
    geometry.Adopt(new navtest::RecordingVisualGeometry());
    database->BuildVisualGeometry(geometry.Get(), 0, 0);
    database->BuildVisualGeometry(nullptr, 0, 0);
    // The call with a null geometry does nothing, leaving the one build from the first call.
    EXPECT_EQ(geometry->builds, 1);
    EXPECT_EQ(geometry->calls.front(), 'B');
    EXPECT_EQ(geometry->calls.back(), 'E');
    EXPECT_EQ(geometry->Counted(), geometry->Received());
    // Back to the test's own reference: the database keeps none after the build.
    EXPECT_EQ(geometry->GetRefCount(), 1);
}

} // namespace
